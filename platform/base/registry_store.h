// One registry for the whole process, shared by the user-mode (advapi32) and
// kernel-mode (Rtl*/Zw*) stand-ins. At first use it is loaded from the
// machine's registry file, "registry.txt" at the sandbox root (absent: an
// empty registry), with the text file that the environment variable
// ZT_REGISTRY names laid over it (its values add to and replace the
// machine's).
//
// Key paths are backslash-separated and start with a root name
// ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", ...). Key and value names
// compare without regard to ASCII case. The kernel's "\Registry\Machine\..."
// form is accepted too and means HKEY_LOCAL_MACHINE.
//
// File format (one item a line; '#' or ';' starts a comment line):
//   [HKEY_LOCAL_MACHINE\Software\Generic\OpenGL]
//   "ErrorLog"=dword:00000001
//   "Name"="some text"            (REG_SZ; \\ and \" escape inside quotes)
//   "Blob"=hex:01,02,ff           (REG_BINARY)
//   "Big"=qword:0000000100000000  (REG_QWORD)
//   @=...                         (the key's default value, empty name)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

// The machine's registry file at the sandbox root.
constexpr const char* kInstalledRegistryFile = "registry.txt";

struct RegValue {
  uint32_t type = 0;           // REG_* code
  std::vector<uint8_t> data;   // raw bytes as stored (REG_SZ includes the NUL)
};

// Loads (or reloads) the store from a file, replacing what it held.
// Returns false and leaves an empty store when the file cannot be parsed;
// errorOut then says which line failed.
ZTPLAT_API bool regLoadFile(const std::string& path, std::string* errorOut = nullptr);
// Loads the machine's registry and the ZT_REGISTRY file over it on first
// use; later calls do nothing.
ZTPLAT_API void regEnsureLoaded();
// Empties the store (tests).
ZTPLAT_API void regReset();
// Writes the store in the file format above.
ZTPLAT_API std::string regSerialize();

// Normalises a key path: kernel form to root form, collapses separators.
ZTPLAT_API std::string regNormalizeKey(std::string_view keyPath);

ZTPLAT_API bool regKeyExists(std::string_view keyPath);
// Creates the key and its parents; returns true when it was newly created.
ZTPLAT_API bool regCreateKey(std::string_view keyPath);
ZTPLAT_API bool regDeleteKey(std::string_view keyPath);
ZTPLAT_API bool regGetValue(std::string_view keyPath, std::string_view name, RegValue* out);
ZTPLAT_API void regSetValue(std::string_view keyPath, std::string_view name, uint32_t type, const void* data, size_t size);
ZTPLAT_API bool regDeleteValue(std::string_view keyPath, std::string_view name);
// Direct child key names and value names, in insertion order.
ZTPLAT_API std::vector<std::string> regSubKeys(std::string_view keyPath);
ZTPLAT_API std::vector<std::string> regValueNames(std::string_view keyPath);

// Convenience for tests and tools.
ZTPLAT_API void regSetDword(std::string_view keyPath, std::string_view name, uint32_t value);
ZTPLAT_API void regSetString(std::string_view keyPath, std::string_view name, std::string_view value);

}  // namespace ztplat
