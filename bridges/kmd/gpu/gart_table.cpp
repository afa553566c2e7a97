// The GART entries of one adapter: entry format, the single-adapter map and
// unmap operations of the paging code, the table set-up of the device that
// owns its table, the GART memory size and the entry address lookup.
#include <cstring>

#include "adapter/adapter_lifecycle.h"
#include "adapter/vram_layout.h"
#include "gpu/gart_buffers.h"

namespace {

constexpr uint32_t kChipIntegrated = 14;
constexpr uint32_t kEntryPageBits = 0xFFFFF0;
constexpr uint32_t kFamilyEntryAddress1 = 0x900F;
constexpr uint32_t kFamilyEntryAddress2 = 0x6122;

// A range of system-memory entries inside the table.
bool rangeInside(const AdapterGartState& gart, uint32_t first, uint32_t count) {
  return gart.table && first <= gart.entryCount && count <= gart.entryCount - first;
}

void writeEntries(AdapterContext* adapter, const PFN_NUMBER* pfns, uint32_t pages, uint32_t first, bool coherent) {
  AdapterGartState& gart = adapter->gart;
  const uint32_t ending = ZtgmGartEntryEnding(adapter, coherent);
  const bool force = (adapter->featureFlags & kGartForceWriteFlag) != 0;
  volatile uint32_t* table = gart.table + ZtgmGartLocalOffset(adapter);
  ZtgmAcquireGartLock(adapter, &adapter->gartLockWord);
  for (uint32_t k = 0; k < pages; ++k) {
    const uint32_t i = first + k;
    const uint32_t entry = (static_cast<uint32_t>(pfns[k] << 4) & kEntryPageBits) | ending;
    table[i] = entry;
    for (uint32_t attempt = 1; force && attempt < kGartForceWriteAttempts && table[i] != entry; ++attempt) table[i] = entry;
    if (gart.shadow) gart.shadow[i] = entry;
    if (gart.inUse && !gart.inUse[i]) {
      gart.inUse[i] = 1;
      ++gart.usedCount;
      --gart.freeCount;
    }
  }
  adapter->flags |= kAdapterFlagGartChanged;
  ZtgmReleaseGartLock(&adapter->gartLockWord);
}

}  // namespace

uint32_t ZtgmGartEntryEnding(const AdapterContext* adapter, bool coherent) {
  if (adapter->genericChipId == kChipIntegrated) {
    return (coherent || (adapter->featureFlags & kGartForceWriteFlag)) ? kGartEntryValid | kGartEntryAttribute
                                                                    : kGartEntryValid;
  }
  return coherent ? kGartEntryValid : kGartEntryValid | kGartEntryAttribute;
}

uint32_t ZtgmGartLocalOffset(const AdapterContext* adapter) {
  return adapter->genericChipId == kChipIntegrated ? adapter->videoMemorySize / kGartPageBytes : 0;
}

BOOLEAN ZtgmGartMapMdlPages(AdapterContext* adapter, PMDL mdl, uint32_t pages, uint32_t* firstEntry, BOOLEAN coherent) {
  if (!adapter || !mdl || !firstEntry) return FALSE;
  return ZtgmMapApertureSegmentPages(adapter, mdl, pages, *firstEntry, 0, coherent);
}

BOOLEAN ZtgmMapApertureSegmentPages(AdapterContext* adapter, PMDL mdl, uint32_t pages, uint32_t firstEntry,
                                    uint32_t firstMdlPage, BOOLEAN coherent) {
  if (!adapter || !mdl || !rangeInside(adapter->gart, firstEntry, pages)) return FALSE;
  const uint32_t mdlPages = ADDRESS_AND_SIZE_TO_SPAN_PAGES(MmGetMdlVirtualAddress(mdl), MmGetMdlByteCount(mdl));
  if (firstMdlPage > mdlPages || pages > mdlPages - firstMdlPage) return FALSE;
  writeEntries(adapter, MmGetMdlPfnArray(mdl) + firstMdlPage, pages, firstEntry, coherent != FALSE);
  return TRUE;
}

BOOLEAN ZtgmUnmapApertureSegmentPages(AdapterContext* adapter, uint32_t pages, uint32_t firstEntry,
                                      uint64_t dummyPhysical, uint32_t highBits) {
  if (!adapter || !rangeInside(adapter->gart, firstEntry, pages)) return FALSE;
  AdapterGartState& gart = adapter->gart;
  uint32_t value;
  if (dummyPhysical) {
    value = (static_cast<uint32_t>(dummyPhysical / kGartPageBytes) & kGartPageMask) * 16 + kGartEntryValid;
    value |= (highBits & 0xF) << 24;
  } else {
    value = (static_cast<uint32_t>(gart.dummyPagePhysical / kGartPageBytes) & kGartPageMask) * 16 + kGartEntryValid;
  }
  volatile uint32_t* table = gart.table + ZtgmGartLocalOffset(adapter);
  ZtgmAcquireGartLock(adapter, &adapter->gartLockWord);
  for (uint32_t k = 0; k < pages; ++k) {
    const uint32_t i = firstEntry + k;
    table[i] = value;
    if (gart.shadow) gart.shadow[i] = value;
    if (gart.inUse && gart.inUse[i]) {
      gart.inUse[i] = 0;
      --gart.usedCount;
      ++gart.freeCount;
    }
  }
  ZtgmReleaseGartLock(&adapter->gartLockWord);
  return TRUE;
}

// The table of the device that owns it: the GART service's set-up with
// every entry and per-entry word cleared, and the AGP memory limit derived
// from the entry count.
BOOLEAN ZtgmInitGartTable(AdapterContext* adapter) {
  AdapterGartState& gart = adapter->gart;
  if (!ZtgmInitGartService(adapter)) return FALSE;
  const uint32_t prefix = ZtgmGartLocalOffset(adapter);
  for (uint32_t i = 0; i < gart.entryCount; ++i) {
    gart.table[prefix + i] = 0;
    gart.inUse[i] = 0;
    gart.initialShadow[i] = 0;
    gart.shadow[i] = 0;
  }
  gart.takenFromTop = 0;
  gart.maxAgpMemoryMb = (gart.entryCount >> 8) & 0xFFF;
  return TRUE;
}

// The aperture's size in MB is what the GART code later reserves for it.
// The table goes where the memory layout put it.
void ZtgmInitGartAperture(AdapterContext* adapter) {
  adapter->gartMemoryMb = ZtgmComputeGartMemorySize(adapter);
  adapter->gart.tablePhysical = adapter->gartTablePhysical;
  adapter->gart.tableSize = adapter->gartTableSize;
  adapter->gart.extraAreaSize = adapter->pageTableSize;  // the peer area behind the table
  adapter->gart.takenFromTop = 0;
  const BOOLEAN ready =
      adapter->familyDeviceId == kFamilyOwnGartTable ? ZtgmInitGartTable(adapter) : ZtgmInitGartService(adapter);
  if (!ready) {
    ZTG_PRINT(0, "ZtgmInitGartAperture: the GART table could not be set up!\n");
    return;
  }
  // The live table that a power transition saves and restores: the
  // system-memory entries, which start at the aperture base.
  adapter->gartEntries = adapter->gart.table;
  adapter->gartPageCount = adapter->gart.entryCount;
  adapter->apertureBase = adapter->videoMemorySize;
}

// GART memory in MB: half of the system memory above 512 MB, at least 64,
// in steps of 4, at most 3072.
ULONG ZtgmComputeGartMemorySize(AdapterContext* adapter) {
  uint64_t bytes = adapter->systemMemorySize;
  // The adapter keeps the low 32 bits; larger systems count in full.
  if (adapter->deviceInfo && static_cast<uint64_t>(adapter->deviceInfo->SystemMemorySize.QuadPart) >> 32)
    bytes = static_cast<uint64_t>(adapter->deviceInfo->SystemMemorySize.QuadPart);
  const uint64_t mb = bytes >> 20;
  uint64_t size = mb < 640 ? 64 : (mb - 512) / 2;
  size = (size + 3) & ~uint64_t{3};
  if (size > 3072) size = 3072;
  return static_cast<ULONG>(size);
}

BOOLEAN ZtgmGetGartEntryAddress(AdapterContext* adapter, uint32_t entry, uint64_t* address) {
  if (!adapter || !address) return FALSE;
  if (adapter->familyDeviceId != kFamilyEntryAddress1 && adapter->familyDeviceId != kFamilyEntryAddress2) return FALSE;
  const AdapterGartState& gart = adapter->gart;
  if (!gart.shadow || entry >= gart.entryCount) return FALSE;
  *address = static_cast<uint64_t>(gart.shadow[entry] & ~0xFu) << 8;
  return TRUE;
}
