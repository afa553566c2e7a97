// Registry access of the client driver: the adapter key of the primary
// display device, settings reads under it, and the service value UMAICDName.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

// Capacity of the adapter key text, terminator included.
constexpr uint32_t kOsAdapterKeySize = 128;
// Values whose name begins with this prefix are strings of this many bytes;
// all others are 4-byte DWORDs. Only the stored size decides, not the type.
constexpr char kOsStringValuePrefix[] = "ZTGSZ";
constexpr uint32_t kOsStringValueSize = 260;

// Process-wide UMA flag: set by the kernel-device opening when UMAICDName is
// present; read by the display-list storage choice.
extern uint32_t osUmaFlag;

// The registry path of the primary display device as display-device
// enumeration reports it (the "device key", e.g.
// "\Registry\Machine\System\CurrentControlSet\Control\Video\{...}\0000").
// The first device, in enumeration order, whose state flags mark it primary;
// false when there is none or its key does not fit (an empty key fits).
bool osQueryPrimaryDisplayDeviceKey(char* deviceKey, uint32_t size);

// The primary display device's key, lower-cased, without a leading
// "\registry\machine\", for opening under HKEY_LOCAL_MACHINE. 1 when a device
// is primary (also when its key is empty), or 0 with an empty key text when
// none is.
uint32_t osGetAdapterRegistryKey(char (&key)[kOsAdapterKeySize]);

// Reads one value under the adapter key into `data` (260 bytes for "ZTGSZ"
// names, else 4). 1 when found with a nonzero size that fits, else 0; `data`
// is written only on success.
uint32_t osReadRegistryValue(const char* name, void* data);

// The settings read: 0 when the value was found and stored in *out, 1 when
// not (the caller's default stays). A null out pointer returns 1.
uint32_t osReadRegistryDword(void* out, const char* name);
// The same with a wide name (converted to ANSI first).
uint32_t osReadRegistryDword(void* out, const wchar_t* name);

// Reads a REG_BINARY value of exactly `size` bytes (1 to 260) under the
// adapter key into `data`. 1 on success; 0 when the value is absent, of
// another type or of another size, and `data` is then left alone. When not
// null, *storedSize receives the stored size of a REG_BINARY value (0 for an
// absent value or one of another type), so a caller can say why it refused.
uint32_t osReadRegistryBinary(const char* name, void* data, uint32_t size, uint32_t* storedSize);

// Reads HKLM "SYSTEM\CurrentControlSet\Services\ZTGMAMM" value UMAICDName
// into a 260-byte buffer. 0 when present and not empty, 1 otherwise.
uint32_t osReadIcdServiceName(char* buffer);

}  // namespace zticd
