// The advapi32 registry functions over the process-wide store. Opened keys
// are handles into a table of key paths; the predefined roots are fixed.
#include <base/registry_store.h>

#include <cstring>
#include <unordered_map>

#include "win32_internal.h"

namespace ztwin {

namespace {

constexpr uintptr_t kFirstKeyHandle = 0x2000;
constexpr REGSAM kAllKeyRights = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS;
// Generic rights as a key understands them.
constexpr REGSAM kGenericRead = 0x80000000u;
constexpr REGSAM kGenericWrite = 0x40000000u;
constexpr REGSAM kGenericAll = 0x10000000u;
constexpr REGSAM kMaximumAllowed = 0x02000000u;

struct OpenKey {
  std::string path;
  REGSAM rights;
};

struct KeyTable {
  std::mutex lock;
  uintptr_t next = kFirstKeyHandle;
  std::unordered_map<uintptr_t, OpenKey> keys;
};

KeyTable& keyTable() {
  static KeyTable* t = new KeyTable;  // never destroyed: threads may outlive main
  return *t;
}

REGSAM effectiveRights(REGSAM access) {
  REGSAM rights = access & kAllKeyRights;
  if (access & (kGenericRead)) rights |= KEY_READ & kAllKeyRights;
  if (access & (kGenericWrite)) rights |= KEY_WRITE & kAllKeyRights;
  if (access & (kGenericAll | kMaximumAllowed)) rights |= kAllKeyRights;
  return rights;
}

bool resolveKey(HKEY key, OpenKey* out) {
  static const struct {
    HKEY key;
    const char* name;
  } kRoots[] = {
      {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"}, {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
      {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"}, {HKEY_USERS, "HKEY_USERS"},
      {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
  };
  for (const auto& root : kRoots) {
    if (root.key == key) {
      *out = OpenKey{root.name, kAllKeyRights};
      return true;
    }
  }
  KeyTable& t = keyTable();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.keys.find(reinterpret_cast<uintptr_t>(key));
  if (it == t.keys.end()) return false;
  *out = it->second;
  return true;
}

HKEY insertKey(std::string path, REGSAM rights) {
  KeyTable& t = keyTable();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  t.keys.emplace(value, OpenKey{std::move(path), rights});
  return reinterpret_cast<HKEY>(value);
}

std::string childPath(const std::string& parent, LPCSTR subKey) {
  if (!subKey || !*subKey) return parent;
  return ztplat::regNormalizeKey(parent + "\\" + subKey);
}

// Copies a value out with the Windows size rules. data may be null for a
// size-only query; a short buffer gets ERROR_MORE_DATA and stays untouched.
LSTATUS copyValue(const ztplat::RegValue& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  DWORD needed = static_cast<DWORD>(value.data.size());
  if (type) *type = value.type;
  if (!data) {
    if (size) *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (needed) std::memcpy(data, value.data.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

// Copies a name for the enumeration functions: *size counts characters with
// the terminator on input and without it on success.
LSTATUS copyName(const std::string& name, LPSTR buffer, LPDWORD size) {
  if (!buffer || !size) return ERROR_INVALID_PARAMETER;
  if (*size <= name.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *size = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

}  // namespace ztwin

using namespace ztwin;

extern "C" {

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  OpenKey parent;
  if (!resolveKey(key, &parent)) return ERROR_INVALID_HANDLE;
  std::string path = childPath(parent.path, subKey);
  if (path.empty() || !ztplat::regKeyExists(path)) return ERROR_FILE_NOT_FOUND;
  *result = insertKey(std::move(path), effectiveRights(access));
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyA(HKEY key, LPCSTR subKey, PHKEY result) {
  return RegOpenKeyExA(key, subKey, 0, kMaximumAllowed, result);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES,
                               PHKEY result, LPDWORD disposition) {
  if (!result || !subKey) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  OpenKey parent;
  if (!resolveKey(key, &parent)) return ERROR_INVALID_HANDLE;
  std::string path = childPath(parent.path, subKey);
  if (path.empty()) return ERROR_INVALID_PARAMETER;
  bool exists = ztplat::regKeyExists(path);
  if (!exists) {
    if (!(parent.rights & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    ztplat::regCreateKey(path);
  }
  if (disposition) *disposition = exists ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = insertKey(std::move(path), effectiveRights(access));
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  if (!resolveKey(key, &open)) return ERROR_INVALID_HANDLE;
  if (!(open.rights & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  ztplat::RegValue value;
  if (!ztplat::regGetValue(open.path, name ? name : "", &value)) return ERROR_FILE_NOT_FOUND;
  return copyValue(value, type, data, size);
}

LSTATUS WINAPI RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  if (!resolveKey(key, &open)) return ERROR_INVALID_HANDLE;
  if (!(open.rights & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!ztplat::regKeyExists(open.path)) return ERROR_FILE_NOT_FOUND;  // deleted while open
  ztplat::regSetValue(open.path, name ? name : "", type, data, size);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegDeleteValueA(HKEY key, LPCSTR name) {
  OpenKey open;
  if (!resolveKey(key, &open)) return ERROR_INVALID_HANDLE;
  if (!(open.rights & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return ztplat::regDeleteValue(open.path, name ? name : "") ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LSTATUS WINAPI RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPSTR className,
                             LPDWORD classSize, void*) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  if (!resolveKey(key, &open)) return ERROR_INVALID_HANDLE;
  if (!(open.rights & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  std::vector<std::string> names = ztplat::regSubKeys(open.path);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  LSTATUS status = copyName(names[index], name, nameSize);
  if (status != ERROR_SUCCESS) return status;
  // Keys have no class names here.
  if (className && classSize && *classSize) className[0] = 0;
  if (classSize) *classSize = 0;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved, LPDWORD type,
                             LPBYTE data, LPDWORD dataSize) {
  if (reserved) return ERROR_INVALID_PARAMETER;
  OpenKey open;
  if (!resolveKey(key, &open)) return ERROR_INVALID_HANDLE;
  if (!(open.rights & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::vector<std::string> names = ztplat::regValueNames(open.path);
  if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
  ztplat::RegValue value;
  if (!ztplat::regGetValue(open.path, names[index], &value)) return ERROR_NO_MORE_ITEMS;  // removed meanwhile
  LSTATUS status = copyName(names[index], name, nameSize);
  if (status != ERROR_SUCCESS) return status;
  return copyValue(value, type, data, dataSize);
}

LSTATUS WINAPI RegCloseKey(HKEY key) {
  OpenKey open;
  if (!resolveKey(key, &open)) return ERROR_INVALID_HANDLE;
  KeyTable& t = keyTable();
  std::lock_guard<std::mutex> guard(t.lock);
  t.keys.erase(reinterpret_cast<uintptr_t>(key));  // the predefined roots are not in the table
  return ERROR_SUCCESS;
}

}  // extern "C"
