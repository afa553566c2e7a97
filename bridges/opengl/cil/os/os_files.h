// File calls of the OS layer. Paths are ANSI strings: the stand-in Win32
// layer resolves them inside its file sandbox.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

constexpr HRESULT kOsFileFail = static_cast<HRESULT>(0x80004005u);
// Longest module path accepted, in characters without the terminator.
constexpr uint32_t kOsMaxModulePath = 511;
// Directory and name of a system-directory file must stay below this length.
constexpr uint32_t kOsMaxSystemFilePath = 128;

// Reads the whole file that lies beside the running program's executable into
// a block of exactly its size (from the DLL heap; free with osFreeMem).
// 0 with buffer and size, or kOsFileFail with null and 0 (also for an empty
// or missing file).
HRESULT osReadModuleDirFile(const char* fileName, void** buffer, uint32_t* size);
// The same for a file in the Windows system directory.
HRESULT osReadSystemDirFile(const char* fileName, uint32_t* size, void** buffer);
// The same, refusing (unread) a file longer than `maxSize` bytes.
HRESULT osReadSystemDirFileAtMost(const char* fileName, uint32_t maxSize, uint32_t* size, void** buffer);

// Adds to *offset the bytes the running program's module path needs in a
// record (path length + 2: the directory and the file name, each terminated).
// With a record: zeroes the record up to the new offset, writes the directory
// (with its final backslash) at the old offset and the file name behind it,
// and stores their addresses in *fileNameField and *directoryField (fields of
// the caller's record). 0, or kOsFileFail when the path is unavailable or
// longer than kOsMaxModulePath characters.
HRESULT osGetModulePath(uint32_t* offset, void* record, char** fileNameField, char** directoryField);

// Splits the path at its last backslash and sets *found to 1 when the file
// exists in that directory, else 0. Returns 0.
HRESULT osSearchPath(const char* path, uint32_t* found);

// The low 32 bits of the file's size; 0 when the file does not exist.
uint32_t osGetFileSize(const char* fileName);

// With append set, writes the text behind the end of the existing file;
// otherwise creates the file anew. 1 on success, 0 when the file cannot be
// opened or written.
uint32_t osAppendToFile(uint32_t append, const char* fileName, const char* text);

}  // namespace zticd
