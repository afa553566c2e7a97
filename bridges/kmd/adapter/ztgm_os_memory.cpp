// Memory descriptor lists, contiguous memory, I/O-space and user-mode
// mappings, and the user-mode shared buffers of the OS service layer.
#include "adapter_context.h"
#include "debug_print.h"
#include "ztgm_os.h"

PMDL ZtgmAllocatePagesForMdl(LONGLONG lowest, LONGLONG highest, LONGLONG skip, SIZE_T bytes) {
  PHYSICAL_ADDRESS low, high, skipBytes;
  low.QuadPart = lowest;
  high.QuadPart = highest;
  skipBytes.QuadPart = skip;
  return MmAllocatePagesForMdl(low, high, skipBytes, bytes);
}

void ZtgmFreePagesFromMdl(PMDL mdl) {
  if (!mdl) return;
  MmFreePagesFromMdl(mdl);
  ExFreePool(mdl);
}

PVOID ZtgmAllocateContiguousMemory(AdapterContext*, SIZE_T size, LONGLONG lowest, LONGLONG highest, LONGLONG boundary,
                                   ULONG cachingType) {
  if (cachingType >= MmMaximumCacheType) return nullptr;
  PHYSICAL_ADDRESS low, high, multiple;
  low.QuadPart = lowest;
  high.QuadPart = highest;
  multiple.QuadPart = boundary;
  return MmAllocateContiguousMemorySpecifyCache(size, low, high, multiple, static_cast<MEMORY_CACHING_TYPE>(cachingType));
}

void ZtgmFreeContiguousMemory(AdapterContext*, PVOID address, SIZE_T size, ULONG cachingType) {
  if (cachingType >= MmMaximumCacheType || !address) return;
  MmFreeContiguousMemorySpecifyCache(address, size, static_cast<MEMORY_CACHING_TYPE>(cachingType));
}

LONGLONG ZtgmGetPhysicalAddress(PVOID address) { return MmGetPhysicalAddress(address).QuadPart; }

LONGLONG ZtgmGetPhysicalAddressOf(PVOID address) { return ZtgmGetPhysicalAddress(address); }

PVOID ZtgmMapIoSpace(LONGLONG physical, SIZE_T size, ULONG cachingType) {
  if (cachingType >= MmMaximumCacheType) return nullptr;
  PHYSICAL_ADDRESS address;
  address.QuadPart = physical;
  return MmMapIoSpace(address, size, static_cast<MEMORY_CACHING_TYPE>(cachingType));
}

void ZtgmUnmapIoSpace(PVOID address, SIZE_T size) {
  if (address) MmUnmapIoSpace(address, size);
}

PVOID ZtgmMapLockedPages(PMDL mdl, PVOID requestedAddress, KPROCESSOR_MODE accessMode, ULONG cachingType) {
  if (!mdl || cachingType >= MmMaximumCacheType) return nullptr;
  try {
    // No bug check on failure: a failed mapping comes back as null.
    return MmMapLockedPagesSpecifyCache(mdl, accessMode, static_cast<MEMORY_CACHING_TYPE>(cachingType),
                                        requestedAddress, FALSE, HighPagePriority);
  } catch (const NtosRaisedStatus&) {
    return nullptr;
  }
}

PVOID ZtgmMapBufferToUserSpace(PVOID buffer, PVOID requestedAddress, ULONG length, PMDL* mdlOut) {
  if (mdlOut) *mdlOut = nullptr;
  PMDL mdl = IoAllocateMdl(buffer, length, FALSE, FALSE, nullptr);
  if (!mdl) {
    DbgPrint("ZtgmMapBufferToUserSpace failed to allocate MDL!\n");
    return nullptr;
  }
  try {
    MmProbeAndLockPages(mdl, KernelMode, IoWriteAccess);
  } catch (const NtosRaisedStatus&) {
    IoFreeMdl(mdl);
    return nullptr;
  }
  PVOID user = ZtgmMapLockedPages(mdl, requestedAddress, UserMode, MmCached);
  if (!user) {
    MmUnlockPages(mdl);
    IoFreeMdl(mdl);
    return nullptr;
  }
  if (mdlOut) *mdlOut = mdl;
  return user;
}

void ZtgmUnmapBufferFromUserSpace(PVOID userAddress, PMDL mdl) {
  if (!userAddress || !mdl) return;
  MmUnmapLockedPages(userAddress, mdl);
  MmUnlockPages(mdl);
  IoFreeMdl(mdl);
}

// ------------------------------------------------------------------ user-mode shared buffers
//
// The request travels to and from user mode, so nothing in it is trusted:
// mapping requests must lie inside one of the adapter's own memory ranges,
// and a free names its buffer only by the handle and caller tag this layer
// gave out. Every pointer stays in the kernel-side table below.

namespace {

enum : uint32_t {
  kWordTagOrHandle = 0,
  kWordKindOrSize = 1,
  kWordSizeOrKernel = 2,
  kWordUserOrTag = 3,
  kWordPhysicalOrKind = 4,
  kWordUserAddress = 5,
};

ZtgmUserBuffer g_userBuffers[ZTGM_USER_BUFFER_MAX];
uint32_t g_userBufferGeneration[ZTGM_USER_BUFFER_MAX];
KSPIN_LOCK g_userBufferLock;

uint32_t makeHandle(uint32_t index) { return (g_userBufferGeneration[index] << 8) | (index + 1); }

// The slot a handle names, or -1 for a stale, foreign or malformed handle.
int slotOfHandle(uint32_t handle) {
  const uint32_t index = (handle & 0xFF) - 1;
  if ((handle & 0xFF) == 0 || index >= ZTGM_USER_BUFFER_MAX) return -1;
  if (!g_userBuffers[index].InUse || makeHandle(index) != handle) return -1;
  return static_cast<int>(index);
}

int claimSlot() {
  KIRQL old;
  KeAcquireSpinLock(&g_userBufferLock, &old);
  int found = -1;
  for (uint32_t i = 0; i < ZTGM_USER_BUFFER_MAX; ++i) {
    if (!g_userBuffers[i].InUse) {
      g_userBuffers[i] = ZtgmUserBuffer{};
      g_userBuffers[i].InUse = 1;
      g_userBufferGeneration[i] = (g_userBufferGeneration[i] + 1) & 0xFFFFFF;
      found = static_cast<int>(i);
      break;
    }
  }
  KeReleaseSpinLock(&g_userBufferLock, old);
  return found;
}

void releaseSlot(int index) {
  KIRQL old;
  KeAcquireSpinLock(&g_userBufferLock, &old);
  g_userBuffers[index] = ZtgmUserBuffer{};
  KeReleaseSpinLock(&g_userBufferLock, old);
}

// True when [physical, physical + size) lies inside one memory range of the
// adapter's translated resources.
bool rangeBelongsToAdapter(AdapterContext* adapter, uint64_t physical, uint64_t size) {
  if (!adapter || !adapter->deviceInfo || !adapter->deviceInfo->TranslatedResourceList) return false;
  const CM_RESOURCE_LIST* list = adapter->deviceInfo->TranslatedResourceList;
  if (list->Count == 0) return false;
  const CM_PARTIAL_RESOURCE_LIST& partial = list->List[0].PartialResourceList;
  if (size == 0 || physical > UINT64_MAX - size) return false;
  const uint64_t end = physical + size;
  for (ULONG i = 0; i < partial.Count; ++i) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = partial.PartialDescriptors[i];
    if (d.Type != CmResourceTypeMemory || d.u.Memory.Start.QuadPart < 0) continue;
    const uint64_t start = static_cast<uint64_t>(d.u.Memory.Start.QuadPart);
    const uint64_t limit = start + d.u.Memory.Length;
    if (physical >= start && end <= limit) return true;
  }
  return false;
}

void releaseKernelSide(ZtgmUserBuffer* b) {
  if (!b->KernelAddress) return;
  if (b->Kind == ZTGM_USER_BUFFER_ALLOCATE) {
    MmFreeContiguousMemorySpecifyCache(b->KernelAddress, b->Size, MmCached);
  } else {
    MmUnmapIoSpace(b->KernelAddress, b->Size);
  }
  b->KernelAddress = nullptr;
}

}  // namespace

NTSTATUS ZtgmAllocUserModeBuffer(AdapterContext* adapter, ZtgmUserBufferRequest* request) {
  if (!request) return 87;
  uint32_t* w = request->Words;
  const uint32_t tag = w[kWordTagOrHandle];
  const uint32_t kind = w[kWordKindOrSize];
  const uint32_t size = w[kWordSizeOrKernel];
  const uint32_t requestedUser = w[kWordUserOrTag];
  const uint32_t physical = w[kWordPhysicalOrKind];
  // A zero tag could never be freed again, so it is refused up front.
  if (size == 0 || tag == 0) return 87;

  PVOID kernel = nullptr;
  uint32_t used = size;
  if (kind == ZTGM_USER_BUFFER_ALLOCATE) {
    if (physical != 0) return 87;
    used = ZtgmRoundUpToPage(size);
    if (used == 0) return 87;
    PHYSICAL_ADDRESS low, high, boundary;
    low.QuadPart = 0;
    high.QuadPart = 0xFFFFFFFFLL;
    boundary.QuadPart = 0;
    kernel = MmAllocateContiguousMemorySpecifyCache(used, low, high, boundary, MmCached);
    if (!kernel) return 8;
  } else if (kind == ZTGM_USER_BUFFER_MAP_UNCACHED || kind == ZTGM_USER_BUFFER_MAP_WRITE_COMBINED) {
    if (physical == 0 || !rangeBelongsToAdapter(adapter, physical, size)) {
      ZtgmDebugPrint(0, "ZtgmAllocUserModeBuffer: physical range 0x%08x+0x%x is not the adapter's\n", physical, size);
      return 87;
    }
    kernel = ZtgmMapIoSpace(physical, size, kind == ZTGM_USER_BUFFER_MAP_UNCACHED ? MmNonCached : MmWriteCombined);
    if (!kernel) return 8;
  } else {
    return 87;
  }

  const int slot = claimSlot();
  ZtgmUserBuffer scratch{};
  ZtgmUserBuffer* b = slot >= 0 ? &g_userBuffers[slot] : &scratch;
  b->Kind = kind;
  b->Size = used;
  b->KernelAddress = kernel;
  if (slot < 0) {
    releaseKernelSide(b);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  b->CallerTag = tag;
  b->Adapter = adapter;
  b->Process = PsGetCurrentProcessId();

  PMDL mdl = nullptr;
  PVOID user = ZtgmMapBufferToUserSpace(kernel, reinterpret_cast<PVOID>(static_cast<uintptr_t>(requestedUser)), used, &mdl);
  w[kWordTagOrHandle] = 0;
  w[kWordKindOrSize] = used;
  w[kWordSizeOrKernel] = 0;  // the kernel address stays in the kernel record
  w[kWordUserOrTag] = tag;
  w[kWordPhysicalOrKind] = kind;
  w[kWordUserAddress] = 0;
  // Word 5 carries the user address in 32 bits: a view above 4 GB would
  // reach user mode cut short, so it counts as a failed mapping.
  if (user && reinterpret_cast<uintptr_t>(user) > 0xFFFFFFFFu) {
    ZtgmUnmapBufferFromUserSpace(user, mdl);
    user = nullptr;
  }
  if (!user) {
    // Nothing is left behind that the caller could not free.
    releaseKernelSide(b);
    releaseSlot(slot);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  b->UserAddress = user;
  b->Mdl = mdl;
  w[kWordTagOrHandle] = makeHandle(static_cast<uint32_t>(slot));
  w[kWordUserAddress] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmFreeUserModeBuffer(AdapterContext* adapter, ZtgmUserBufferRequest* request) {
  if (!request || request->Words[kWordUserOrTag] == 0) return 87;
  const int slot = slotOfHandle(request->Words[kWordTagOrHandle]);
  if (slot < 0) return 87;
  ZtgmUserBuffer* b = &g_userBuffers[slot];
  // Only the adapter and process that own the buffer, naming its tag, free it.
  if (b->Adapter != adapter || b->CallerTag != request->Words[kWordUserOrTag] || b->Process != PsGetCurrentProcessId()) {
    return 87;
  }
  if (b->UserAddress && b->Mdl) ZtgmUnmapBufferFromUserSpace(b->UserAddress, b->Mdl);
  b->UserAddress = nullptr;
  b->Mdl = nullptr;
  releaseKernelSide(b);
  releaseSlot(slot);
  return STATUS_SUCCESS;
}

const ZtgmUserBuffer* ZtgmFindUserModeBuffer(uint32_t handle) {
  const int slot = slotOfHandle(handle);
  return slot < 0 ? nullptr : &g_userBuffers[slot];
}

void ZtgmReleaseUserModeBuffers(AdapterContext* adapter) {
  for (uint32_t i = 0; i < ZTGM_USER_BUFFER_MAX; ++i) {
    ZtgmUserBuffer* b = &g_userBuffers[i];
    if (!b->InUse || b->Adapter != adapter) continue;
    if (b->UserAddress && b->Mdl) ZtgmUnmapBufferFromUserSpace(b->UserAddress, b->Mdl);
    releaseKernelSide(b);
    releaseSlot(static_cast<int>(i));
  }
}
