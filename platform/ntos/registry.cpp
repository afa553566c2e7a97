// The kernel's registry calls (Zw*Key, Rtl*Registry*) over the process-wide
// registry store that the user-mode side shares. Key objects are named
// "\Registry\Machine\..." or "\Registry\User\..."; string data travels as
// UTF-16 here and is kept as 8-bit text in the store.
#include <algorithm>
#include <cstring>

#include "ntos_internal.h"
#include "registry_store.h"

namespace ztplat {

namespace {

struct KeyObject {
  NtosObjectHeader header;
  std::string path;  // normalised store path
};

void destroyKey(NtosObjectHeader* object) { delete reinterpret_cast<KeyObject*>(object); }

bool isStringType(ULONG type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool keyExists(const std::string& path) {
  if (path.find('\\') == std::string::npos) return !path.empty();  // a root key
  return regKeyExists(path);
}

// A zero-terminated wide string as UTF-8; an absent one is empty.
std::string optionalUtf8(PCWSTR text) { return text ? ntosUtf16ToUtf8(text, ntosWideLength(text)) : std::string(); }

// Resolves object attributes to a store path; empty when unusable.
std::string resolveAttributes(POBJECT_ATTRIBUTES attributes, NTSTATUS* status) {
  *status = STATUS_SUCCESS;
  if (!attributes || !attributes->ObjectName) {
    *status = STATUS_INVALID_PARAMETER;
    return std::string();
  }
  std::string name = ntosUnicodeStringToUtf8(attributes->ObjectName);
  if (attributes->RootDirectory) {
    NtosObjectHeader* root = ntosReferenceHandle(attributes->RootDirectory, NtosObjectKind::kKey);
    if (!root) {
      *status = STATUS_INVALID_HANDLE;
      return std::string();
    }
    std::string base = reinterpret_cast<KeyObject*>(root)->path;
    ntosDereferenceObject(root);
    if (name.empty()) return base;
    if (name[0] == '\\') {
      *status = STATUS_OBJECT_NAME_INVALID;
      return std::string();
    }
    return regNormalizeKey(base + "\\" + name);
  }
  if (name.size() < 9 || name[0] != '\\') {
    *status = STATUS_OBJECT_NAME_INVALID;
    return std::string();
  }
  std::string path = regNormalizeKey(name);
  if (path.empty() || (name.compare(1, 8, "Registry") != 0 && name.compare(1, 8, "REGISTRY") != 0 &&
                       name.compare(1, 8, "registry") != 0)) {
    *status = STATUS_OBJECT_NAME_NOT_FOUND;
    return std::string();
  }
  return path;
}

// The store path of an Rtl relative-to code and path; empty when unusable.
std::string resolveRelative(ULONG relativeTo, PCWSTR path, NTSTATUS* status) {
  *status = STATUS_SUCCESS;
  ULONG base = relativeTo & ~static_cast<ULONG>(RTL_REGISTRY_OPTIONAL);
  if (base & RTL_REGISTRY_HANDLE) {
    NtosObjectHeader* key = ntosReferenceHandle(reinterpret_cast<HANDLE>(const_cast<PWSTR>(path)), NtosObjectKind::kKey);
    if (!key) {
      *status = STATUS_INVALID_HANDLE;
      return std::string();
    }
    std::string result = reinterpret_cast<KeyObject*>(key)->path;
    ntosDereferenceObject(key);
    return result;
  }
  std::string text = optionalUtf8(path);
  const char* prefix = nullptr;
  switch (base) {
    case RTL_REGISTRY_ABSOLUTE: prefix = ""; break;
    case RTL_REGISTRY_SERVICES: prefix = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\"; break;
    case RTL_REGISTRY_CONTROL: prefix = "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\"; break;
    case RTL_REGISTRY_WINDOWS_NT: prefix = "\\Registry\\Machine\\Software\\Microsoft\\Windows NT\\CurrentVersion\\"; break;
    case RTL_REGISTRY_DEVICEMAP: prefix = "\\Registry\\Machine\\Hardware\\DeviceMap\\"; break;
    case RTL_REGISTRY_USER: prefix = "HKEY_CURRENT_USER\\"; break;
    default:
      *status = STATUS_INVALID_PARAMETER;
      return std::string();
  }
  if (base == RTL_REGISTRY_ABSOLUTE && (text.empty() || text[0] != '\\')) {
    *status = STATUS_OBJECT_NAME_INVALID;
    return std::string();
  }
  std::string result = regNormalizeKey(std::string(prefix) + text);
  if (result.empty()) *status = STATUS_OBJECT_NAME_NOT_FOUND;
  return result;
}

// Store bytes -> kernel bytes (UTF-16 for string types).
std::vector<uint8_t> toKernelData(const RegValue& value) {
  if (!isStringType(value.type)) return value.data;
  std::u16string wide = ntosUtf8ToUtf16(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()));
  std::vector<uint8_t> out(wide.size() * sizeof(WCHAR));
  std::memcpy(out.data(), wide.data(), out.size());
  return out;
}

void setFromKernel(const std::string& path, const std::string& name, ULONG type, const void* data, ULONG size) {
  if (isStringType(type)) {
    std::string text = ntosUtf16ToUtf8(static_cast<const WCHAR*>(data), size / sizeof(WCHAR));
    regSetValue(path, name, type, text.data(), text.size());
  } else {
    regSetValue(path, name, type, data, size);
  }
}

std::u16string toWide(const std::string& s) { return ntosUtf8ToUtf16(s); }

// Writes a record of `fixed` bytes built by `fill` followed by `tail` bytes;
// the kernel's too-small / overflow rules.
NTSTATUS writeInfo(void* info, ULONG length, PULONG resultLength, const std::vector<uint8_t>& record, ULONG fixed) {
  if (resultLength) *resultLength = static_cast<ULONG>(record.size());
  if (length < fixed || !info) return STATUS_BUFFER_TOO_SMALL;
  size_t n = std::min<size_t>(length, record.size());
  std::memcpy(info, record.data(), n);
  return n < record.size() ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
}

template <typename T>
void putAt(std::vector<uint8_t>& record, size_t offset, T value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}

void putBytes(std::vector<uint8_t>& record, size_t offset, const void* data, size_t n) {
  if (n) std::memcpy(record.data() + offset, data, n);
}

// A record of `fixed` bytes followed by a name: zero-filled, with the name's
// byte length at `nameLengthAt` and the name itself after the fixed part.
void putNamedRecord(std::vector<uint8_t>& record, ULONG fixed, size_t nameLengthAt, const std::u16string& wide,
                    ULONG nameBytes) {
  record.assign(fixed + nameBytes, 0);
  putAt<ULONG>(record, nameLengthAt, nameBytes);
  putBytes(record, fixed, wide.data(), nameBytes);
}

NTSTATUS keyInfo(const std::string& name, const std::string& path, KEY_INFORMATION_CLASS infoClass, void* info,
                 ULONG length, PULONG resultLength) {
  std::u16string wide = toWide(name);
  ULONG nameBytes = static_cast<ULONG>(wide.size() * sizeof(WCHAR));
  std::vector<uint8_t> record;
  ULONG fixed;
  switch (infoClass) {
    case KeyBasicInformation:
      fixed = offsetof(KEY_BASIC_INFORMATION, Name);
      putNamedRecord(record, fixed, offsetof(KEY_BASIC_INFORMATION, NameLength), wide, nameBytes);
      break;
    case KeyNodeInformation:
      fixed = offsetof(KEY_NODE_INFORMATION, Name);
      putNamedRecord(record, fixed, offsetof(KEY_NODE_INFORMATION, NameLength), wide, nameBytes);
      putAt<ULONG>(record, offsetof(KEY_NODE_INFORMATION, ClassOffset), 0xFFFFFFFFu);
      break;
    case KeyFullInformation: {
      fixed = offsetof(KEY_FULL_INFORMATION, Class);
      record.assign(fixed, 0);
      std::vector<std::string> subs = regSubKeys(path);
      std::vector<std::string> values = regValueNames(path);
      ULONG maxName = 0, maxValueName = 0, maxData = 0;
      for (const auto& s : subs) maxName = std::max<ULONG>(maxName, static_cast<ULONG>(toWide(s).size() * 2));
      for (const auto& v : values) {
        maxValueName = std::max<ULONG>(maxValueName, static_cast<ULONG>(toWide(v).size() * 2));
        RegValue value;
        if (regGetValue(path, v, &value)) maxData = std::max<ULONG>(maxData, static_cast<ULONG>(toKernelData(value).size()));
      }
      putAt<ULONG>(record, offsetof(KEY_FULL_INFORMATION, ClassOffset), 0xFFFFFFFFu);
      putAt<ULONG>(record, offsetof(KEY_FULL_INFORMATION, SubKeys), static_cast<ULONG>(subs.size()));
      putAt<ULONG>(record, offsetof(KEY_FULL_INFORMATION, MaxNameLen), maxName);
      putAt<ULONG>(record, offsetof(KEY_FULL_INFORMATION, Values), static_cast<ULONG>(values.size()));
      putAt<ULONG>(record, offsetof(KEY_FULL_INFORMATION, MaxValueNameLen), maxValueName);
      putAt<ULONG>(record, offsetof(KEY_FULL_INFORMATION, MaxValueDataLen), maxData);
      break;
    }
    default:
      return STATUS_INVALID_PARAMETER;
  }
  return writeInfo(info, length, resultLength, record, fixed);
}

NTSTATUS valueInfo(const std::string& name, const RegValue& value, KEY_VALUE_INFORMATION_CLASS infoClass, void* info,
                   ULONG length, PULONG resultLength) {
  std::u16string wide = toWide(name);
  ULONG nameBytes = static_cast<ULONG>(wide.size() * sizeof(WCHAR));
  std::vector<uint8_t> data = toKernelData(value);
  ULONG dataBytes = static_cast<ULONG>(data.size());
  std::vector<uint8_t> record;
  ULONG fixed;
  switch (infoClass) {
    case KeyValueBasicInformation:
      fixed = offsetof(KEY_VALUE_BASIC_INFORMATION, Name);
      putNamedRecord(record, fixed, offsetof(KEY_VALUE_BASIC_INFORMATION, NameLength), wide, nameBytes);
      putAt<ULONG>(record, offsetof(KEY_VALUE_BASIC_INFORMATION, Type), value.type);
      break;
    case KeyValueFullInformation: {
      fixed = offsetof(KEY_VALUE_FULL_INFORMATION, Name);
      ULONG dataOffset = (fixed + nameBytes + 3) & ~3u;
      record.assign(dataOffset + dataBytes, 0);
      putAt<ULONG>(record, offsetof(KEY_VALUE_FULL_INFORMATION, Type), value.type);
      putAt<ULONG>(record, offsetof(KEY_VALUE_FULL_INFORMATION, DataOffset), dataOffset);
      putAt<ULONG>(record, offsetof(KEY_VALUE_FULL_INFORMATION, DataLength), dataBytes);
      putAt<ULONG>(record, offsetof(KEY_VALUE_FULL_INFORMATION, NameLength), nameBytes);
      putBytes(record, fixed, wide.data(), nameBytes);
      putBytes(record, dataOffset, data.data(), dataBytes);
      break;
    }
    case KeyValuePartialInformation:
      fixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
      record.assign(fixed + dataBytes, 0);
      putAt<ULONG>(record, offsetof(KEY_VALUE_PARTIAL_INFORMATION, Type), value.type);
      putAt<ULONG>(record, offsetof(KEY_VALUE_PARTIAL_INFORMATION, DataLength), dataBytes);
      putBytes(record, fixed, data.data(), dataBytes);
      break;
    default:
      return STATUS_INVALID_PARAMETER;
  }
  return writeInfo(info, length, resultLength, record, fixed);
}

// The key of a handle; status set when the handle or the key is gone.
KeyObject* keyFromHandle(HANDLE handle, NTSTATUS* status) {
  NtosObjectHeader* object = ntosReferenceHandle(handle, NtosObjectKind::kKey);
  if (!object) {
    *status = STATUS_INVALID_HANDLE;
    return nullptr;
  }
  KeyObject* key = reinterpret_cast<KeyObject*>(object);
  if (!keyExists(key->path)) {
    ntosDereferenceObject(object);
    *status = STATUS_KEY_DELETED;
    return nullptr;
  }
  *status = STATUS_SUCCESS;
  return key;
}

struct KeyRef {
  KeyObject* key;
  ~KeyRef() {
    if (key) ntosDereferenceObject(&key->header);
  }
};

std::string valueNameOf(PUNICODE_STRING name) { return name ? ntosUnicodeStringToUtf8(name) : std::string(); }

HANDLE openKeyHandle(const std::string& path) {
  KeyObject* key = new KeyObject;
  key->header.kind = NtosObjectKind::kKey;
  key->header.references = 1;
  key->header.destroy = destroyKey;
  key->header.body = key;
  key->path = path;
  return ntosCreateHandle(&key->header);
}

// Creates the last component of a path whose parent exists.
NTSTATUS createOneLevel(const std::string& path, bool* created) {
  *created = false;
  if (keyExists(path)) return STATUS_SUCCESS;
  std::string parent = parentOf(path);
  if (parent.empty() || !keyExists(parent)) return STATUS_OBJECT_NAME_NOT_FOUND;
  *created = regCreateKey(path);
  return STATUS_SUCCESS;
}

NTSTATUS deliverDirect(PRTL_QUERY_REGISTRY_TABLE entry, ULONG type, const std::vector<uint8_t>& data) {
  if (entry->Flags & RTL_QUERY_REGISTRY_TYPECHECK) {
    ULONG expected = entry->DefaultType >> RTL_QUERY_REGISTRY_TYPECHECK_SHIFT;
    if (expected != type) return STATUS_OBJECT_TYPE_MISMATCH;
  }
  if (!entry->EntryContext) return STATUS_INVALID_PARAMETER;
  if (isStringType(type)) {
    PUNICODE_STRING s = static_cast<PUNICODE_STRING>(entry->EntryContext);
    size_t bytes = data.size();
    size_t textBytes = bytes;
    if (type != REG_MULTI_SZ && textBytes >= 2 && data[textBytes - 1] == 0 && data[textBytes - 2] == 0) textBytes -= 2;
    if (!s->Buffer) {
      s->Buffer = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, bytes + sizeof(WCHAR), 0x67727453));
      if (!s->Buffer) return STATUS_NO_MEMORY;
      s->MaximumLength = static_cast<USHORT>(bytes + sizeof(WCHAR));
    } else if (textBytes > s->MaximumLength) {
      return STATUS_BUFFER_TOO_SMALL;
    }
    std::memcpy(s->Buffer, data.data(), textBytes);
    s->Length = static_cast<USHORT>(textBytes);
    if (textBytes + sizeof(WCHAR) <= s->MaximumLength) s->Buffer[textBytes / sizeof(WCHAR)] = 0;
    return STATUS_SUCCESS;
  }
  if (data.size() <= sizeof(ULONG)) {
    std::memcpy(entry->EntryContext, data.data(), data.size());
    return STATUS_SUCCESS;
  }
  LONG declared;
  std::memcpy(&declared, entry->EntryContext, sizeof declared);
  if (declared >= 0 || data.size() > static_cast<size_t>(-static_cast<int64_t>(declared))) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(entry->EntryContext, data.data(), data.size());
  return STATUS_SUCCESS;
}

NTSTATUS deliver(PRTL_QUERY_REGISTRY_TABLE entry, const std::string& name, ULONG type, const std::vector<uint8_t>& data,
                 PVOID context) {
  if (entry->Flags & RTL_QUERY_REGISTRY_DIRECT) return deliverDirect(entry, type, data);
  if (!entry->QueryRoutine) return STATUS_SUCCESS;
  std::u16string wideName = toWide(name);
  wideName.push_back(0);
  PWSTR namePtr = reinterpret_cast<PWSTR>(wideName.data());
  if (type == REG_MULTI_SZ && !(entry->Flags & RTL_QUERY_REGISTRY_NOEXPAND)) {
    // One call per string of the list.
    const WCHAR* units = reinterpret_cast<const WCHAR*>(data.data());
    size_t count = data.size() / sizeof(WCHAR), start = 0;
    while (start < count && units[start]) {
      size_t end = start;
      while (end < count && units[end]) ++end;
      std::vector<WCHAR> one(units + start, units + end);
      one.push_back(0);
      NTSTATUS status = entry->QueryRoutine(namePtr, REG_SZ, one.data(), static_cast<ULONG>(one.size() * sizeof(WCHAR)),
                                            context, entry->EntryContext);
      if (!NT_SUCCESS(status)) return status;
      start = end + 1;
    }
    return STATUS_SUCCESS;
  }
  std::vector<uint8_t> copy = data;
  return entry->QueryRoutine(namePtr, type, copy.empty() ? nullptr : copy.data(), static_cast<ULONG>(copy.size()),
                             context, entry->EntryContext);
}

// Hands every value of a key to an entry, stopping at the first failure.
NTSTATUS deliverEveryValue(PRTL_QUERY_REGISTRY_TABLE entry, const std::string& key, PVOID context) {
  for (const std::string& name : regValueNames(key)) {
    RegValue value;
    if (!regGetValue(key, name, &value)) continue;
    NTSTATUS status = deliver(entry, name, value.type, toKernelData(value), context);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

}  // namespace

}  // namespace ztplat

using namespace ztplat;

NTSTATUS ZwOpenKey(PHANDLE keyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES attributes) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwOpenKey")) return STATUS_UNSUCCESSFUL;
  if (!keyHandle) return STATUS_INVALID_PARAMETER;
  NTSTATUS status;
  std::string path = resolveAttributes(attributes, &status);
  if (!NT_SUCCESS(status)) return status;
  if (!keyExists(path)) return STATUS_OBJECT_NAME_NOT_FOUND;
  *keyHandle = openKeyHandle(path);
  return STATUS_SUCCESS;
}

NTSTATUS ZwCreateKey(PHANDLE keyHandle, ACCESS_MASK, POBJECT_ATTRIBUTES attributes, ULONG, PUNICODE_STRING, ULONG,
                     PULONG disposition) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwCreateKey")) return STATUS_UNSUCCESSFUL;
  if (!keyHandle) return STATUS_INVALID_PARAMETER;
  NTSTATUS status;
  std::string path = resolveAttributes(attributes, &status);
  if (!NT_SUCCESS(status)) return status;
  bool created = false;
  status = createOneLevel(path, &created);
  if (!NT_SUCCESS(status)) return status;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *keyHandle = openKeyHandle(path);
  return STATUS_SUCCESS;
}

NTSTATUS ZwDeleteKey(HANDLE keyHandle) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwDeleteKey")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  KeyRef ref{keyFromHandle(keyHandle, &status)};
  if (!ref.key) return status;
  if (!regSubKeys(ref.key->path).empty()) return STATUS_CANNOT_DELETE;
  if (ref.key->path.find('\\') == std::string::npos) return STATUS_CANNOT_DELETE;  // a root key
  regDeleteKey(ref.key->path);
  return STATUS_SUCCESS;
}

NTSTATUS ZwFlushKey(HANDLE keyHandle) {
  NTSTATUS status;
  KeyRef ref{keyFromHandle(keyHandle, &status)};
  return status;
}

NTSTATUS ZwEnumerateKey(HANDLE keyHandle, ULONG index, KEY_INFORMATION_CLASS infoClass, PVOID info, ULONG length,
                        PULONG resultLength) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwEnumerateKey")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  KeyRef ref{keyFromHandle(keyHandle, &status)};
  if (!ref.key) return status;
  std::vector<std::string> subs = regSubKeys(ref.key->path);
  if (index >= subs.size()) return STATUS_NO_MORE_ENTRIES;
  return keyInfo(subs[index], ref.key->path + "\\" + subs[index], infoClass, info, length, resultLength);
}

NTSTATUS ZwQueryKey(HANDLE keyHandle, KEY_INFORMATION_CLASS infoClass, PVOID info, ULONG length, PULONG resultLength) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwQueryKey")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  KeyRef ref{keyFromHandle(keyHandle, &status)};
  if (!ref.key) return status;
  return keyInfo(lastComponent(ref.key->path), ref.key->path, infoClass, info, length, resultLength);
}

NTSTATUS ZwEnumerateValueKey(HANDLE keyHandle, ULONG index, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID info,
                             ULONG length, PULONG resultLength) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwEnumerateValueKey")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  KeyRef ref{keyFromHandle(keyHandle, &status)};
  if (!ref.key) return status;
  std::vector<std::string> names = regValueNames(ref.key->path);
  if (index >= names.size()) return STATUS_NO_MORE_ENTRIES;
  RegValue value;
  if (!regGetValue(ref.key->path, names[index], &value)) return STATUS_NO_MORE_ENTRIES;
  return valueInfo(names[index], value, infoClass, info, length, resultLength);
}

NTSTATUS ZwQueryValueKey(HANDLE keyHandle, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID info,
                         ULONG length, PULONG resultLength) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwQueryValueKey")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  KeyRef ref{keyFromHandle(keyHandle, &status)};
  if (!ref.key) return status;
  std::string name = valueNameOf(valueName);
  RegValue value;
  if (!regGetValue(ref.key->path, name, &value)) return STATUS_OBJECT_NAME_NOT_FOUND;
  return valueInfo(name, value, infoClass, info, length, resultLength);
}

NTSTATUS ZwSetValueKey(HANDLE keyHandle, PUNICODE_STRING valueName, ULONG, ULONG type, PVOID data, ULONG dataSize) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwSetValueKey")) return STATUS_UNSUCCESSFUL;
  if (!data && dataSize) return STATUS_INVALID_PARAMETER;
  NTSTATUS status;
  KeyRef ref{keyFromHandle(keyHandle, &status)};
  if (!ref.key) return status;
  setFromKernel(ref.key->path, valueNameOf(valueName), type, data, dataSize);
  return STATUS_SUCCESS;
}

NTSTATUS ZwDeleteValueKey(HANDLE keyHandle, PUNICODE_STRING valueName) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "ZwDeleteValueKey")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  KeyRef ref{keyFromHandle(keyHandle, &status)};
  if (!ref.key) return status;
  return regDeleteValue(ref.key->path, valueNameOf(valueName)) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS RtlCheckRegistryKey(ULONG relativeTo, PWSTR path) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "RtlCheckRegistryKey")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  std::string key = resolveRelative(relativeTo, path, &status);
  if (!NT_SUCCESS(status)) return status;
  return keyExists(key) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS RtlCreateRegistryKey(ULONG relativeTo, PWSTR path) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "RtlCreateRegistryKey")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  std::string key = resolveRelative(relativeTo, path, &status);
  if (!NT_SUCCESS(status)) return status;
  bool created;
  return createOneLevel(key, &created);
}

NTSTATUS RtlWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG valueType, PVOID valueData,
                               ULONG valueLength) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "RtlWriteRegistryValue")) return STATUS_UNSUCCESSFUL;
  if (!valueData && valueLength) return STATUS_INVALID_PARAMETER;
  NTSTATUS status;
  std::string key = resolveRelative(relativeTo, path, &status);
  if (!NT_SUCCESS(status)) return status;
  bool created;
  status = createOneLevel(key, &created);
  if (!NT_SUCCESS(status)) return status;
  std::string name = optionalUtf8(valueName);
  setFromKernel(key, name, valueType, valueData, valueLength);
  return STATUS_SUCCESS;
}

NTSTATUS RtlDeleteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "RtlDeleteRegistryValue")) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  std::string key = resolveRelative(relativeTo, path, &status);
  if (!NT_SUCCESS(status)) return status;
  if (!keyExists(key)) return STATUS_OBJECT_NAME_NOT_FOUND;
  std::string name = optionalUtf8(valueName);
  return regDeleteValue(key, name) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

NTSTATUS RtlQueryRegistryValues(ULONG relativeTo, PCWSTR path, PRTL_QUERY_REGISTRY_TABLE queryTable, PVOID context,
                                PVOID) {
  if (!ntosCheckIrql(PASSIVE_LEVEL, "RtlQueryRegistryValues")) return STATUS_UNSUCCESSFUL;
  if (!queryTable) return STATUS_INVALID_PARAMETER;
  NTSTATUS status;
  std::string base = resolveRelative(relativeTo, path, &status);
  if (!NT_SUCCESS(status)) return status;
  if (!keyExists(base)) return (relativeTo & RTL_REGISTRY_OPTIONAL) ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
  std::string current = base;
  for (PRTL_QUERY_REGISTRY_TABLE entry = queryTable; entry->QueryRoutine || entry->Name; ++entry) {
    if (entry->Flags & RTL_QUERY_REGISTRY_TOPKEY) current = base;
    if (entry->Flags & RTL_QUERY_REGISTRY_SUBKEY) {
      std::string sub = optionalUtf8(entry->Name);
      std::string candidate = regNormalizeKey(base + "\\" + sub);
      if (!keyExists(candidate)) {
        if (entry->Flags & RTL_QUERY_REGISTRY_REQUIRED) return STATUS_OBJECT_NAME_NOT_FOUND;
        continue;
      }
      current = candidate;
      if (!entry->QueryRoutine) continue;
      // A sub-key entry with a routine enumerates that key's values.
      status = deliverEveryValue(entry, current, context);
      if (!NT_SUCCESS(status)) return status;
      continue;
    }
    if (entry->Flags & RTL_QUERY_REGISTRY_NOVALUE) {
      if (entry->QueryRoutine) {
        status = entry->QueryRoutine(entry->Name, REG_NONE, nullptr, 0, context, entry->EntryContext);
        if (!NT_SUCCESS(status)) return status;
      }
      continue;
    }
    if (!entry->Name) {
      if (entry->Flags & RTL_QUERY_REGISTRY_DIRECT) return STATUS_INVALID_PARAMETER;
      status = deliverEveryValue(entry, current, context);
      if (!NT_SUCCESS(status)) return status;
      continue;
    }
    std::string name = ntosUtf16ToUtf8(entry->Name, ntosWideLength(entry->Name));
    RegValue value;
    if (regGetValue(current, name, &value)) {
      status = deliver(entry, name, value.type, toKernelData(value), context);
      if (!NT_SUCCESS(status)) return status;
      if (entry->Flags & RTL_QUERY_REGISTRY_DELETE) regDeleteValue(current, name);
    } else if (entry->Flags & RTL_QUERY_REGISTRY_REQUIRED) {
      return STATUS_OBJECT_NAME_NOT_FOUND;
    } else if ((entry->DefaultType & 0xFFFFFF) != REG_NONE) {
      ULONG type = entry->DefaultType & 0xFFFFFF;
      ULONG length = entry->DefaultLength;
      if (length == 0 && isStringType(type) && entry->DefaultData) {
        length = static_cast<ULONG>((ntosWideLength(static_cast<PCWSTR>(entry->DefaultData)) + 1) * sizeof(WCHAR));
      }
      std::vector<uint8_t> data;
      if (entry->DefaultData && length) {
        const uint8_t* p = static_cast<const uint8_t*>(entry->DefaultData);
        data.assign(p, p + length);
      }
      RTL_QUERY_REGISTRY_TABLE copy = *entry;
      copy.Flags &= ~static_cast<ULONG>(RTL_QUERY_REGISTRY_TYPECHECK);
      status = deliver(&copy, name, type, data, context);
      if (!NT_SUCCESS(status)) return status;
    }
  }
  return STATUS_SUCCESS;
}
