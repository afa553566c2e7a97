// Kernel pool, memory copies and counted strings of the OS service layer.
#include "ztgm_os.h"

PVOID ZtgmAllocPool(ULONG poolType, SIZE_T size, ULONG tag) {
  POOL_TYPE type;
  if (poolType == ZTGM_POOL_NONPAGED) {
    type = NonPagedPool;
  } else if (poolType == ZTGM_POOL_PAGED) {
    type = PagedPool;
  } else {
    return nullptr;
  }
  PVOID block = ExAllocatePoolWithTag(type, size, tag);
  if (block) RtlZeroMemory(block, size);
  return block;
}

void ZtgmFreePoolBlock(PVOID block) {
  if (block) ExFreePool(block);
}

void ZtgmFreePool(PVOID block) { ZtgmFreePoolBlock(block); }

PVOID ZtgmAllocateNameBuffer(PULONG size) {
  if (size) *size = ZTGM_NAME_BUFFER_SIZE;
  return ExAllocatePoolWithTag(PagedPool, ZTGM_NAME_BUFFER_SIZE, ZTGM_NAME_BUFFER_TAG);
}

PVOID ZtgmCopyMemory(PVOID target, const void* source, SIZE_T bytes) {
  if (bytes) RtlCopyMemory(target, source, bytes);
  return target;
}

ULONG ZtgmRoundUpToPage(ULONG size) {
  // A size within the last page of the 32-bit range cannot be rounded up; it
  // gives 0 (which every caller treats as an unusable size) instead of
  // wrapping to a small value.
  if (size > 0xFFFFFFFFu - (ZTGM_PAGE_SIZE - 1)) return 0;
  return (size + ZTGM_PAGE_SIZE - 1) & ~(ZTGM_PAGE_SIZE - 1);
}

void ZtgmInitUnicodeString(PUNICODE_STRING string, PCWSTR text) { RtlInitUnicodeString(string, text); }

void ZtgmCopyUnicodeString(PUNICODE_STRING target, PCUNICODE_STRING source) { RtlCopyUnicodeString(target, source); }

PUNICODE_STRING ZtgmInitCountedString(PUNICODE_STRING string, PWSTR buffer, USHORT maximumBytes) {
  string->Length = 0;
  string->MaximumLength = maximumBytes;
  string->Buffer = buffer;
  return string;
}

NTSTATUS ZtgmAppendCountedString(PUNICODE_STRING target, PCUNICODE_STRING source) {
  if (!target || !source || !target->Buffer || !source->Buffer) return STATUS_INVALID_PARAMETER;
  const ULONG total = ULONG{target->Length} + source->Length;
  if (target->MaximumLength < total) return STATUS_BUFFER_OVERFLOW;
  if (source->Length) {
    RtlMoveMemory(reinterpret_cast<PUCHAR>(target->Buffer) + target->Length, source->Buffer, source->Length);
  }
  target->Length = static_cast<USHORT>(total);
  return STATUS_SUCCESS;
}
