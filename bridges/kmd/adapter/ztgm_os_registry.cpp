// Kernel registry services of the OS service layer, with the whole-tree copy,
// move and delete.
#include "ztgm_os.h"

#include <cstring>

namespace {

constexpr ULONG kBasicInfoNameOffset = 16;  // Name of KEY_BASIC_INFORMATION

// Asks for a record of the given class at an index, in two steps (size, then
// a zeroed non-paged block of that size). *out is the block or null.
// Result: STATUS_SUCCESS with a block, STATUS_NO_MORE_ENTRIES at the end,
// or the failure.
template <typename Query>
NTSTATUS queryTwoStep(Query query, PVOID* out, ULONG* outLength) {
  *out = nullptr;
  ULONG needed = 0;
  NTSTATUS status = query(nullptr, 0, &needed);
  if (status == STATUS_NO_MORE_ENTRIES) return status;
  if (status != STATUS_BUFFER_TOO_SMALL && status != STATUS_BUFFER_OVERFLOW) return status;
  PVOID block = ZtgmAllocPool(ZTGM_POOL_NONPAGED, needed, ZTGM_POOL_TAG);
  if (!block) return STATUS_INSUFFICIENT_RESOURCES;
  ULONG got = 0;
  status = query(block, needed, &got);
  if (!NT_SUCCESS(status)) {
    ZtgmFreePoolBlock(block);
    return status;
  }
  *out = block;
  *outLength = got;
  return needed == got ? STATUS_SUCCESS : STATUS_INFO_LENGTH_MISMATCH;
}

// A zero-terminated copy of a counted name, in a counted string.
NTSTATUS makeName(const WCHAR* name, ULONG nameBytes, UNICODE_STRING* out) {
  if (nameBytes > 0xFFFC) return STATUS_INVALID_PARAMETER;
  PWSTR copy = static_cast<PWSTR>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, nameBytes + sizeof(WCHAR), ZTGM_POOL_TAG));
  if (!copy) return STATUS_INSUFFICIENT_RESOURCES;
  RtlCopyMemory(copy, name, nameBytes);
  out->Buffer = copy;
  out->Length = static_cast<USHORT>(nameBytes);
  out->MaximumLength = static_cast<USHORT>(nameBytes + sizeof(WCHAR));
  return STATUS_SUCCESS;
}

NTSTATUS openRelative(PHANDLE key, HANDLE root, PUNICODE_STRING name, ACCESS_MASK access) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, name, ZTGM_KEY_ATTRIBUTES, root, nullptr);
  return ZwOpenKey(key, access, &attributes);
}

NTSTATUS createRelative(PHANDLE key, HANDLE root, PUNICODE_STRING name, ACCESS_MASK access, PULONG disposition) {
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, name, ZTGM_KEY_ATTRIBUTES, root, nullptr);
  return ZwCreateKey(key, access, &attributes, 0, nullptr, REG_OPTION_NON_VOLATILE, disposition);
}

// One sub-key record of a key, asked for in two steps (see queryTwoStep).
NTSTATUS enumerateKeyTwoStep(HANDLE key, ULONG index, KEY_INFORMATION_CLASS infoClass, PVOID* out, ULONG* outLength) {
  return queryTwoStep(
      [&](PVOID buffer, ULONG size, PULONG result) {
        return ZwEnumerateKey(key, index, infoClass, buffer, size, result);
      },
      out, outLength);
}

// Takes the name out of a sub-key record of `length` bytes into a counted
// string, then frees the record. A name that runs past the record is refused.
template <typename Info>
NTSTATUS takeRecordName(PVOID block, ULONG length, UNICODE_STRING* name) {
  const Info* info = static_cast<const Info*>(block);
  NTSTATUS status = offsetof(Info, Name) + info->NameLength > length ? STATUS_INFO_LENGTH_MISMATCH
                                                                      : makeName(info->Name, info->NameLength, name);
  ZtgmFreePoolBlock(block);
  return status;
}

}  // namespace

POBJECT_ATTRIBUTES ZtgmInitObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name) {
  attributes->Length = 24;
  attributes->RootDirectory = nullptr;
  attributes->Attributes = ZTGM_KEY_ATTRIBUTES;
  attributes->ObjectName = name;
  attributes->SecurityDescriptor = nullptr;
  attributes->SecurityQualityOfService = nullptr;
  return attributes;
}

BOOLEAN ZtgmOpenKey(PHANDLE key, POBJECT_ATTRIBUTES attributes) {
  return ZwOpenKey(key, KEY_ALL_ACCESS, attributes) == STATUS_SUCCESS ? TRUE : FALSE;
}

BOOLEAN ZtgmCreateKey(PHANDLE key, POBJECT_ATTRIBUTES attributes) {
  return ZwCreateKey(key, KEY_ALL_ACCESS, attributes, 0, nullptr, 0, nullptr) == STATUS_SUCCESS ? TRUE : FALSE;
}

BOOLEAN ZtgmCloseKey(HANDLE key) { return ZwClose(key) == STATUS_SUCCESS ? TRUE : FALSE; }

BOOLEAN ZtgmEnumerateKey(HANDLE key, ULONG index, PVOID buffer, ULONG length, PWSTR* name) {
  ULONG result = 0;
  if (ZwEnumerateKey(key, index, KeyBasicInformation, buffer, length, &result) != STATUS_SUCCESS) return FALSE;
  if (name) *name = reinterpret_cast<PWSTR>(static_cast<PUCHAR>(buffer) + kBasicInfoNameOffset);
  return TRUE;
}

BOOLEAN ZtgmSubkeyName(const WCHAR* path, ULONG index, WCHAR* name, uint32_t chars) {
  UNICODE_STRING keyName;
  RtlInitUnicodeString(&keyName, path);
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &keyName);
  HANDLE key = nullptr;
  if (!NT_SUCCESS(ZwOpenKey(&key, KEY_READ, &attributes))) return FALSE;
  alignas(8) uint8_t info[sizeof(KEY_BASIC_INFORMATION) + 64 * sizeof(WCHAR)];
  ULONG got = 0;
  const NTSTATUS st = ZwEnumerateKey(key, index, KeyBasicInformation, info, sizeof(info), &got);
  ZwClose(key);
  if (!NT_SUCCESS(st)) return FALSE;
  const auto* b = reinterpret_cast<const KEY_BASIC_INFORMATION*>(info);
  const uint32_t n = b->NameLength / sizeof(WCHAR);
  if (n + 1 > chars) return FALSE;
  std::memcpy(name, b->Name, n * sizeof(WCHAR));
  name[n] = 0;
  return TRUE;
}

void ZtgmAppendWide(WCHAR* to, uint32_t chars, const char16_t* from) {
  uint32_t n = 0;
  while (n < chars && to[n]) ++n;
  for (uint32_t i = 0; from[i] && n + 1 < chars; ++i) to[n++] = from[i];
  if (n < chars) to[n] = 0;
}

NTSTATUS ZtgmCheckRegistryKey(ULONG relativeTo, PWSTR path) { return RtlCheckRegistryKey(relativeTo, path); }

NTSTATUS ZtgmCreateRegistryKey(ULONG relativeTo, PWSTR path) { return RtlCreateRegistryKey(relativeTo, path); }

NTSTATUS ZtgmDeleteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName) {
  return RtlDeleteRegistryValue(relativeTo, path, valueName);
}

NTSTATUS ZtgmQueryValueKey(HANDLE key, PUNICODE_STRING valueName, KEY_VALUE_INFORMATION_CLASS infoClass, PVOID buffer,
                           ULONG length, PULONG resultLength) {
  return ZwQueryValueKey(key, valueName, infoClass, buffer, length, resultLength);
}

NTSTATUS ZtgmWriteRegistryValue(ULONG relativeTo, PCWSTR path, PCWSTR valueName, ULONG type, PVOID data, ULONG length) {
  return RtlWriteRegistryValue(relativeTo, path, valueName, type, data, length);
}

NTSTATUS ZtgmWriteRegistryDword(PCWSTR path, PCWSTR valueName, PULONG value) {
  if (!value) return STATUS_INVALID_PARAMETER;
  return RtlWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, path, valueName, REG_DWORD, value, sizeof(ULONG));
}

BOOLEAN ZtgmSetRegistryDword(PCWSTR path, PCWSTR valueName, PULONG value) {
  return ZtgmWriteRegistryDword(path, valueName, value) == STATUS_SUCCESS ? TRUE : FALSE;
}

NTSTATUS ZtgmCopyRegistryValues(HANDLE source, HANDLE target) {
  for (ULONG index = 0;; ++index) {
    PVOID block = nullptr;
    ULONG length = 0;
    NTSTATUS status = queryTwoStep(
        [&](PVOID buffer, ULONG size, PULONG result) {
          return ZwEnumerateValueKey(source, index, KeyValueFullInformation, buffer, size, result);
        },
        &block, &length);
    if (status == STATUS_NO_MORE_ENTRIES) return STATUS_SUCCESS;
    if (status == STATUS_INFO_LENGTH_MISMATCH) {
      // The value changed between the two queries: stop here.
      ZtgmFreePoolBlock(block);
      return STATUS_SUCCESS;
    }
    if (!NT_SUCCESS(status)) return status;
    const KEY_VALUE_FULL_INFORMATION* info = static_cast<const KEY_VALUE_FULL_INFORMATION*>(block);
    const ULONG nameEnd = offsetof(KEY_VALUE_FULL_INFORMATION, Name) + info->NameLength;
    // The record must hold the name and the data it describes.
    if (nameEnd > length || info->DataOffset > length || info->DataLength > length - info->DataOffset) {
      ZtgmFreePoolBlock(block);
      return STATUS_INFO_LENGTH_MISMATCH;
    }
    UNICODE_STRING name;
    status = makeName(info->Name, info->NameLength, &name);
    if (NT_SUCCESS(status)) {
      status = ZwSetValueKey(target, &name, 0, info->Type, static_cast<PUCHAR>(block) + info->DataOffset,
                             info->DataLength);
      ZtgmFreePoolBlock(name.Buffer);
    }
    ZtgmFreePoolBlock(block);
    if (!NT_SUCCESS(status)) return status;
  }
}

NTSTATUS ZtgmCopyRegistryTree(HANDLE source, HANDLE target) {
  NTSTATUS status = ZtgmCopyRegistryValues(source, target);
  if (!NT_SUCCESS(status)) return status;
  for (ULONG index = 0;; ++index) {
    PVOID block = nullptr;
    ULONG length = 0;
    status = enumerateKeyTwoStep(source, index, KeyNodeInformation, &block, &length);
    if (status == STATUS_NO_MORE_ENTRIES) return STATUS_SUCCESS;
    if (status == STATUS_INFO_LENGTH_MISMATCH) {
      ZtgmFreePoolBlock(block);
      return STATUS_SUCCESS;
    }
    if (!NT_SUCCESS(status)) return status;
    UNICODE_STRING name;
    status = takeRecordName<KEY_NODE_INFORMATION>(block, length, &name);
    if (!NT_SUCCESS(status)) return status;
    HANDLE targetChild = nullptr, sourceChild = nullptr;
    status = createRelative(&targetChild, target, &name, KEY_WRITE | KEY_READ, nullptr);
    if (NT_SUCCESS(status)) status = openRelative(&sourceChild, source, &name, KEY_READ);
    if (NT_SUCCESS(status)) status = ZtgmCopyRegistryTree(sourceChild, targetChild);
    if (sourceChild) ZwClose(sourceChild);
    if (targetChild) ZwClose(targetChild);
    ZtgmFreePoolBlock(name.Buffer);
    if (!NT_SUCCESS(status)) return status;
  }
}

NTSTATUS ZtgmDeleteRegistryTree(HANDLE key) {
  for (;;) {
    PVOID block = nullptr;
    ULONG length = 0;
    NTSTATUS status = enumerateKeyTwoStep(key, 0, KeyBasicInformation, &block, &length);
    if (status == STATUS_NO_MORE_ENTRIES) break;
    if (!NT_SUCCESS(status)) {
      ZtgmFreePoolBlock(block);
      return status;
    }
    UNICODE_STRING name;
    status = takeRecordName<KEY_BASIC_INFORMATION>(block, length, &name);
    if (!NT_SUCCESS(status)) return status;
    HANDLE child = nullptr;
    status = openRelative(&child, key, &name, KEY_ALL_ACCESS);
    ZtgmFreePoolBlock(name.Buffer);
    if (!NT_SUCCESS(status)) return status;
    status = ZtgmDeleteRegistryTree(child);
    ZwClose(child);
    // A sub-key that cannot be deleted would be taken again for ever.
    if (!NT_SUCCESS(status)) return status;
  }
  return ZwDeleteKey(key);
}

NTSTATUS ZtgmMoveRegistryKey(PUNICODE_STRING oldName, PUNICODE_STRING newName, HANDLE root) {
  HANDLE oldKey = nullptr, newKey = nullptr;
  NTSTATUS status = openRelative(&oldKey, root, oldName, KEY_ALL_ACCESS);
  if (!NT_SUCCESS(status)) return status;
  ULONG disposition = 0;
  status = createRelative(&newKey, root, newName, KEY_ALL_ACCESS, &disposition);
  if (NT_SUCCESS(status) && disposition == REG_OPENED_EXISTING_KEY) {
    status = ZtgmDeleteRegistryTree(newKey);
    ZwClose(newKey);
    newKey = nullptr;
    if (NT_SUCCESS(status)) status = createRelative(&newKey, root, newName, KEY_ALL_ACCESS, &disposition);
  }
  if (NT_SUCCESS(status)) {
    status = ZtgmCopyRegistryTree(oldKey, newKey);
    if (NT_SUCCESS(status)) status = ZtgmDeleteRegistryTree(oldKey);
  }
  if (newKey) ZwClose(newKey);
  ZwClose(oldKey);
  return status;
}
