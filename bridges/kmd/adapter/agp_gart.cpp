// GART set-up, mapping and unmapping of pages for paging transfers, kept in
// step on every adapter of a linked chain.
#include "agp_gart.h"

#include <cstring>

#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "gpu/gart_buffers.h"

namespace {

constexpr uint32_t kPageSize = 4096;
constexpr uint32_t kChipIntegrated = 14;
constexpr uint32_t kFamilyIntegrated = 0x6122;
constexpr NTSTATUS kRegInvalidParameter = 87;

// Entries in front of the system-memory entries: the local video memory on
// the integrated chip, none elsewhere.
uint32_t localPrefix(const AdapterContext* adapter) {
  return adapter->genericChipId == kChipIntegrated ? adapter->videoMemorySize / kPageSize : 0;
}

uint32_t dummyEntry(const AdapterGartState& gart) {
  if (!gart.dummyPage) return 0;
  return static_cast<uint32_t>((MmGetMdlPfnArray(gart.dummyPage)[0] & kGartPageMask) * 16 + kGartEntryValid);
}

void freeArrays(AdapterGartState& gart) {
  uint32_t** arrays[] = {&gart.inUse, &gart.initialShadow, &gart.shadow};
  for (uint32_t** array : arrays) {
    ZtgmFreePool(*array);
    *array = nullptr;
  }
}

// A range of managed entries; false when any part lies outside the table.
bool rangeInside(const AdapterGartState& gart, uint32_t first, uint32_t count) {
  return gart.ready && first <= gart.entryCount && count <= gart.entryCount - first;
}

// Started adapters of the chain that share the caller's group and whose
// GART is ready.
template <typename Fn>
void forEachChainMember(AdapterContext* adapter, Fn fn) {
  bool callerSeen = false;
  for (AdapterContext* member = AdapterChain.head; member; member = member->chainNext) {
    if (member->chainGroupId != adapter->chainGroupId || !member->gart.ready) continue;
    callerSeen |= member == adapter;
    fn(member);
  }
  if (!callerSeen) fn(adapter);
}

}  // namespace

NTSTATUS ZtgmRegQueryDwordCallback(HANDLE, PVOID context, PCWSTR, PVOID data, ULONG length) {
  if (length != sizeof(ULONG) || !context || !data) return kRegInvalidParameter;
  std::memcpy(context, data, sizeof(ULONG));
  return STATUS_SUCCESS;
}

BOOLEAN ZtgmInitGartService(AdapterContext* adapter) {
  AdapterGartState& gart = adapter->gart;
  ZtgmEnableLinearAddressing(adapter);

  // Entries the table holds behind the local prefix.
  const uint32_t tableEntries = gart.tableSize / 4;
  const uint32_t prefix = localPrefix(adapter);
  const uint32_t capacity = tableEntries > prefix ? tableEntries - prefix : 0;
  uint32_t count = 0;
  if (adapter->familyDeviceId == kFamilyIntegrated) {
    const uint32_t local = adapter->videoMemorySize / kPageSize;
    count = tableEntries > local ? tableEntries - local : 0;
  } else {
    count = tableEntries;
  }
  ULONG maxPages = 0;
  if (ZtgmRegQueryValue(adapter, ZT_WSTR("MaxAGPPages"), FALSE, ZtgmRegQueryDwordCallback, &maxPages) == 0) {
    count = maxPages;
  }
  // Never more entries than the table holds.
  if (count > capacity) count = capacity;
  gart.entryCount = count;
  gart.agpSizeMb = static_cast<uint32_t>((static_cast<uint64_t>(count) * kPageSize) >> 20);
  adapter->gartMemoryMb = gart.agpSizeMb;

  ZtgmFreeGartService(adapter);
  const SIZE_T bytes = static_cast<SIZE_T>(count) * sizeof(uint32_t);
  uint32_t** arrays[] = {&gart.inUse, &gart.initialShadow, &gart.shadow};
  for (uint32_t** array : arrays) {
    *array = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, bytes ? bytes : sizeof(uint32_t), ZTGM_POOL_TAG));
    if (!*array) {
      freeArrays(gart);
      return FALSE;
    }
  }

  LONGLONG physical = static_cast<LONGLONG>(gart.tablePhysical);
  ULONG length = gart.tableSize + gart.extraAreaSize;
  if (gart.useFrameBufferLocation) {
    physical = static_cast<LONGLONG>(adapter->apertureAddress + gart.frameBufferOffset);
    length = gart.tableSize;
  }
  UCHAR flags = gart.mapFlags;
  PVOID mapped = nullptr;
  if (!NT_SUCCESS(ZtgmMapMemory(adapter, physical, &length, &flags, &mapped)) || !mapped) {
    freeArrays(gart);
    return FALSE;
  }
  gart.table = static_cast<uint32_t*>(mapped);

  gart.freeCount = count;
  gart.usedCount = 0;
  std::memset(gart.counters, 0, sizeof(gart.counters));

  if (adapter->genericChipId == kChipIntegrated) {
    const uint32_t base = static_cast<uint32_t>(adapter->apertureAddress / kPageSize);
    for (uint32_t i = 0; i < prefix; ++i) gart.table[i] = (base + i) * 16 + kGartEntryValid;
  }
  const uint32_t dummy = dummyEntry(gart);
  for (uint32_t i = 0; i < count; ++i) {
    gart.inUse[i] = 0;
    gart.table[prefix + i] = dummy;
    gart.initialShadow[i] = dummy;
    gart.shadow[i] = dummy;
  }
  gart.ready = 1;
  return TRUE;
}

void ZtgmFreeGartService(AdapterContext* adapter) {
  AdapterGartState& gart = adapter->gart;
  gart.ready = 0;
  if (adapter->gartEntries == gart.table) adapter->gartEntries = nullptr;
  if (gart.table) {
    ZtgmUnmapMemory(adapter, gart.table);
    gart.table = nullptr;
  }
  freeArrays(gart);
}

BOOLEAN ZtgmGartMapPages(AdapterContext* adapter, PMDL mdl, ULONG pageCount, PULONG firstEntry, ULONG attribute) {
  if (!adapter || !mdl || !firstEntry) return FALSE;
  const uint32_t first = *firstEntry;
  if (!rangeInside(adapter->gart, first, pageCount)) return FALSE;
  const uint32_t bits = ZtgmGartEntryEnding(adapter, attribute != 0);
  const bool force = (adapter->featureFlags & kGartForceWriteFlag) != 0;
  const PPFN_NUMBER pages = MmGetMdlPfnArray(mdl);

  ZtgmAcquireGartLock(adapter, &adapter->gartLockWord);
  forEachChainMember(adapter, [&](AdapterContext* member) {
    AdapterGartState& gart = member->gart;
    if (!rangeInside(gart, first, pageCount)) return;
    volatile uint32_t* table = gart.table + localPrefix(member);
    for (uint32_t k = 0; k < pageCount; ++k) {
      const uint32_t entry = static_cast<uint32_t>((pages[k] & kGartPageMask) * 16) + bits;
      table[first + k] = entry;
      for (uint32_t attempt = 1; force && attempt < kGartForceWriteAttempts && table[first + k] != entry; ++attempt) {
        table[first + k] = entry;
      }
      gart.shadow[first + k] = entry;
      if (!gart.inUse[first + k]) {
        gart.inUse[first + k] = 1;
        ++gart.usedCount;
        --gart.freeCount;
      }
    }
    member->flags |= kAdapterFlagGartChanged;
  });
  ZtgmReleaseGartLock(&adapter->gartLockWord);
  return TRUE;
}

BOOLEAN ZtgmGartUnmapPages(AdapterContext* adapter, ULONG pageCount, ULONG firstEntry, ULONGLONG physical,
                           UCHAR extraAttribute) {
  if (!adapter || !rangeInside(adapter->gart, firstEntry, pageCount)) return FALSE;
  ZtgmAcquireGartLock(adapter, &adapter->gartLockWord);
  const uint64_t page = (physical ? physical : adapter->gart.dummyPagePhysical) / kPageSize;
  uint32_t value = static_cast<uint32_t>(page & kGartPageMask) * 16 + kGartEntryValid;
  if (physical) value += static_cast<uint32_t>(extraAttribute) << 24;
  forEachChainMember(adapter, [&](AdapterContext* member) {
    AdapterGartState& gart = member->gart;
    if (!rangeInside(gart, firstEntry, pageCount)) return;
    uint32_t* table = gart.table + localPrefix(member);
    for (uint32_t k = 0; k < pageCount; ++k) {
      const uint32_t i = firstEntry + k;
      table[i] = value;
      gart.shadow[i] = value;
      // Only entries that were mapped go back to the free count.
      if (gart.inUse[i]) {
        gart.inUse[i] = 0;
        --gart.usedCount;
        ++gart.freeCount;
      }
    }
  });
  ZtgmReleaseGartLock(&adapter->gartLockWord);
  return TRUE;
}
