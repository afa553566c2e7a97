// Registry access of the client driver.
#include "os_registry.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "os_memory.h"
#include "os_tags.h"

namespace zticd {

uint32_t osUmaFlag = 0;

namespace {

constexpr char kMachinePrefix[] = "\\registry\\machine\\";
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\ZTGMAMM";
constexpr char kServiceValue[] = "UMAICDName";
constexpr size_t kStackNameSize = 256;

// Queries one value of an open key into a scratch buffer of `capacity` bytes;
// copies it to `data` only when the query succeeds with a nonzero size.
bool queryValue(HKEY key, const char* name, void* data, uint32_t capacity) {
  uint8_t scratch[kOsStringValueSize];
  DWORD size = capacity;
  DWORD type = 0;
  const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, scratch, &size);
  if (status != ERROR_SUCCESS || size == 0 || size > capacity) return false;
  std::memcpy(data, scratch, size);
  return true;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool osQueryPrimaryDisplayDeviceKey(char* deviceKey, uint32_t size) {
  if (!deviceKey || size == 0) return false;
  deviceKey[0] = '\0';
  DISPLAY_DEVICEA device;
  for (DWORD index = 0;; ++index) {
    device = {};
    device.cb = sizeof(device);
    if (!EnumDisplayDevicesA(nullptr, index, &device, 0)) return false;
    if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) break;
  }
  const size_t length = strnlen(device.DeviceKey, sizeof(device.DeviceKey));
  // An empty key still names the primary device; opening it fails later, so
  // every setting keeps its default.
  if (length + 1 > size || length >= kOsAdapterKeySize) return false;
  std::memcpy(deviceKey, device.DeviceKey, length);
  deviceKey[length] = '\0';
  return true;
}

uint32_t osGetAdapterRegistryKey(char (&key)[kOsAdapterKeySize]) {
  key[0] = '\0';
  char deviceKey[kOsAdapterKeySize];
  if (!osQueryPrimaryDisplayDeviceKey(deviceKey, sizeof(deviceKey))) return 0;
  size_t length = strnlen(deviceKey, sizeof(deviceKey) - 1);
  for (size_t i = 0; i < length; ++i) deviceKey[i] = lowerAscii(deviceKey[i]);
  const size_t prefixLength = sizeof(kMachinePrefix) - 1;
  const char* start = deviceKey;
  if (length >= prefixLength && std::memcmp(deviceKey, kMachinePrefix, prefixLength) == 0) {
    start += prefixLength;
    length -= prefixLength;
  }
  std::memcpy(key, start, length);
  key[length] = '\0';
  return 1;
}

uint32_t osReadRegistryValue(const char* name, void* data) {
  if (!name || !data) return 0;
  char keyText[kOsAdapterKeySize];
  osGetAdapterRegistryKey(keyText);
  HKEY key = nullptr;
  // With no primary device the key text is empty and nothing is opened, so
  // every setting keeps its default.
  if (keyText[0] == '\0' || RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyText, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return 0;
  }
  const bool isString = std::strncmp(name, kOsStringValuePrefix, sizeof(kOsStringValuePrefix) - 1) == 0;
  const bool found = queryValue(key, name, data, isString ? kOsStringValueSize : 4);
  RegCloseKey(key);
  return found ? 1 : 0;
}

uint32_t osReadRegistryDword(void* out, const char* name) {
  if (!out || !name) return 1;
  return osReadRegistryValue(name, out) ? 0 : 1;
}

uint32_t osReadRegistryDword(void* out, const wchar_t* name) {
  if (!out || !name) return 1;
  // Short names convert on the stack; longer ones through a heap block.
  const size_t length = std::wcslen(name);
  char stackName[kStackNameSize];
  char* ansi = stackName;
  if (length + 1 > kStackNameSize) {
    const size_t bytes = length * MB_LEN_MAX + 1;
    if (bytes > 0xFFFFFFFFu) return 1;
    void* block = nullptr;
    if (osAllocMem(static_cast<uint32_t>(bytes), kOsTagPool, &block) != kOsMemOk) return 1;
    ansi = static_cast<char*>(block);
  }
  const size_t capacity = ansi == stackName ? sizeof(stackName) : length * MB_LEN_MAX + 1;
  const size_t converted = std::wcstombs(ansi, name, capacity);
  uint32_t result = 1;
  if (converted != static_cast<size_t>(-1) && converted < capacity) {
    ansi[converted] = '\0';
    result = osReadRegistryValue(ansi, out) ? 0 : 1;
  }
  if (ansi != stackName) osFreeMem(ansi);
  return result;
}

uint32_t osReadRegistryBinary(const char* name, void* data, uint32_t size, uint32_t* storedSize) {
  if (storedSize) *storedSize = 0;
  if (!name || !data || size == 0 || size > kOsStringValueSize) return 0;
  char keyText[kOsAdapterKeySize];
  osGetAdapterRegistryKey(keyText);
  HKEY key = nullptr;
  if (keyText[0] == '\0' || RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyText, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return 0;
  }
  // Type and size first: a value of another type or size is refused before
  // any of its bytes are read.
  DWORD type = 0;
  DWORD stored = 0;
  bool found = RegQueryValueExA(key, name, nullptr, &type, nullptr, &stored) == ERROR_SUCCESS && type == REG_BINARY;
  if (found && storedSize) *storedSize = stored;
  uint8_t scratch[kOsStringValueSize];
  if (found && stored == size) {
    DWORD got = size;
    found = RegQueryValueExA(key, name, nullptr, &type, scratch, &got) == ERROR_SUCCESS && type == REG_BINARY &&
            got == size;
    if (found) std::memcpy(data, scratch, size);
  } else {
    found = false;
  }
  RegCloseKey(key);
  // The value may be key material: leave no copy of it on the stack.
  volatile uint8_t* wipe = scratch;
  for (uint32_t i = 0; i < size; ++i) wipe[i] = 0;
  return found ? 1 : 0;
}

uint32_t osReadIcdServiceName(char* buffer) {
  if (!buffer) return 1;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServiceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  const bool found = queryValue(key, kServiceValue, buffer, kOsStringValueSize);
  RegCloseKey(key);
  // A stored empty string still has its terminator; it is empty all the same.
  return (found && buffer[0] != '\0') ? 0 : 1;
}

}  // namespace zticd
