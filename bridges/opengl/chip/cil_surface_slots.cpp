// Hardware surface slots, the pipeline drain, use counts and the per-draw
// submissions.
//
// Resource fields as the slots read them: the colour group is the colour
// companion record (its table the compression data, its sample resource the
// auxiliary resource), the depth group the depth companion record (its table
// the companion allocation, its sample resource the shadow, its stencil
// resource the partner, its sample pattern the stencil word); either group's
// coverage is the range a slot covers; the layout flags are the derived
// flags and the sample count the multisample mode.
#include "chip/cil_surface_slots.h"

#include <bit>

#include "cil/cil_packets.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"
#include "cil/os/os_lock.h"

namespace zticd {

namespace {

constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);
constexpr uint32_t kReleaseDwords = 131;
constexpr uint32_t kOnePerSubresource = 0x4000;
constexpr uint32_t kSubCompressed = 0x2;
constexpr uint32_t kSlotLockFamily = 0xA0000;

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }

bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }

uint64_t* usedMask(CilDevice* device) {
  return device->surfaceSlotUsedMask ? device->surfaceSlotUsedMask : &device->surfaceSlotsUsed;
}

void lockSlots(CilDevice* device) {
  if (device->clientKind == kSlotLockFamily) osSpinLockAcquire(&device->surfaceSlotLock);
}
void unlockSlots(CilDevice* device) {
  if (device->clientKind == kSlotLockFamily) osSpinLockRelease(&device->surfaceSlotLock);
}

// The allocation record that holds subresource n.
CilAllocRecord* recordOf(const CilResource* r, uint32_t n) {
  if (!r->allocations) return nullptr;
  if ((r->usage & kOnePerSubresource) && r->subresources && n < r->subresourceCount) {
    const uint32_t index = (r->subresources[n].flags >> kCilSubAllocationShift) & kCilSubAllocationMask;
    if (index < r->allocationRecordCount) return &r->allocations[index];
  }
  return &r->allocations[0];
}

bool hasRange(const CilResource* r) { return r && (r->colourGroup || r->depthGroup); }

// The bytes a slot covers beyond its first: the companion record's range,
// -1 when the resource has none.
uint32_t rangeOf(const CilResource* r) {
  if (r->colourGroup) return r->colourGroup->autoClearCoverage;
  if (r->depthGroup) return r->depthGroup->autoClearCoverage;
  return 0xFFFFFFFFu;
}

CilAllocRecord* companionOf(const CilResource* r) {
  if (r->colourGroup && r->colourGroup->autoClear) return r->colourGroup->autoClear;
  if (r->depthGroup) return r->depthGroup->autoClear;
  return nullptr;
}

// The record's entry for the device, claimed when it has none; null when
// every entry belongs to another device.
CilAllocInstance* entryFor(CilAllocRecord* record, uint32_t deviceId, bool claim) {
  const auto id = static_cast<int32_t>(deviceId);
  for (uint32_t k = 0; record->instances && k < record->instanceCount; ++k)
    if (record->instances[k].value == id) return &record->instances[k];
  if (!claim) return nullptr;
  for (uint32_t k = 0; record->instances && k < record->instanceCount; ++k) {
    CilAllocInstance& e = record->instances[k];
    if (e.value == kCilSlotEntryFree || e.value == -1) {
      e = {kCilNoSurfaceSlot, id};
      return &e;
    }
  }
  return nullptr;
}

uint64_t usableSlots(const CilDevice* device, const CilAllocRecord* record) {
  uint64_t usable;
  switch (cilChipClassOf(device)) {
    case kCilChipClass13: usable = (uint64_t{1} << 48) - 1; break;
    case kCilChipClass14: usable = (uint64_t{1} << 31) - 1; break;
    default: usable = (uint64_t{1} << 47) - 1; break;
  }
  if (!(record->slotFlags & kCilAllocSlotsLow)) usable &= ~uint64_t{3};
  return usable;
}

// Takes slot s from its owner: used bit, the owner's entry and the owner
// table cleared, the slot's patch locations dropped and its fourth
// register zeroed.
void dropSlot(CilDevice* device, uint32_t s, uint32_t** cursor, bool secondRef) {
  const uint64_t bit = uint64_t{1} << s;
  *usedMask(device) &= ~bit;
  if (CilAllocRecord* owner = device->surfaceSlotOwners[s])
    if (CilAllocInstance* e = entryFor(owner, device->deviceIndex, false)) e->state = kCilNoSurfaceSlot;
  device->surfaceSlotOwners[s] = nullptr;
  CmContext* context = device->cmContext;
  uint32_t* location = *cursor;
  cilAddFencePatchLocations(context, location, s);
  cmAddPatchRef(context, 57, location, s);
  if (secondRef) cmAddPatchRef(context, 60, location, s);
  put(cursor, cmMakeRegWriteHeader24(1, 1, 2, 4 * s + 3).header);
  put(cursor, 0);
}

// A free usable slot, or one taken from an idle owner after a full drain;
// -1 when every usable slot stays busy.
int32_t allocateSlot(CilDevice* device, CilAllocRecord* record, uint32_t** cursor) {
  const bool c14 = isClass14(device);
  const uint64_t usable = usableSlots(device, record);
  lockSlots(device);
  const uint64_t free = ~*usedMask(device) & usable;
  int32_t slot = -1;
  if (free) {
    slot = std::countr_zero(free);
  } else {
    cilEmitPipelineDrain(device, 1, cursor);
    for (uint32_t s = 0; s < device->surfaceSlotCount && s < kCilBoundSlotCount; ++s) {
      CilAllocRecord* owner = device->surfaceSlotOwners[s];
      if (!owner || (owner->resource && cilInUse(owner->resource))) continue;
      if (slot < 0 && (usable & (uint64_t{1} << s))) {
        if (CilAllocInstance* e = entryFor(owner, device->deviceIndex, false)) e->state = kCilNoSurfaceSlot;
        slot = static_cast<int32_t>(s);
      } else {
        dropSlot(device, s, cursor, c14);
      }
    }
  }
  if (slot >= 0) {
    const uint64_t bit = uint64_t{1} << slot;
    *usedMask(device) |= bit;
  }
  unlockSlots(device);
  return slot;
}

// Steps 2-5 shared by both forms: the record's slot (claimed or allocated),
// its owner and write bit; -1 when the allocation goes without a slot.
int32_t slotFor(CilDevice* device, CilAllocRecord* record, uint32_t write, uint32_t** cursor) {
  CilAllocInstance* entry = entryFor(record, device->deviceIndex, true);
  if (!entry) return -1;
  int32_t slot = entry->state == kCilNoSurfaceSlot ? -1 : entry->state;
  if (slot < 0) {
    slot = allocateSlot(device, record, cursor);
    if (slot < 0) return -1;
  }
  const uint64_t bit = uint64_t{1} << slot;
  entry->state = static_cast<uint8_t>(slot);
  device->surfaceSlotOwners[slot] = record;
  if (write)
    device->surfaceSlotWriteMask |= bit;
  else
    device->surfaceSlotWriteMask &= ~bit;
  return slot;
}

uint32_t fenceOffset(const CilResource* r, const CilAllocRecord* companion, uint32_t n, uint32_t write) {
  if (!companion) return 0;
  uint32_t f = write ? companion->size / 2 : 0;
  if ((r->usage & kOnePerSubresource) && companion->entries && n < r->subresourceCount) f += companion->entries[n].offset;
  return f;
}

void referenceSlot(CilDevice* device, uint32_t* packet, CilAllocRecord* record, CilAllocRecord* companion,
                   uint32_t slot, uint32_t range, uint32_t f) {
  CmContext* context = device->cmContext;
  if (record->allocation) {
    static constexpr uint32_t kKinds[2] = {58, 59};
    static constexpr uint32_t kDwords[2] = {1, 2};
    cmAddAllocationRefPair(context, kKinds, packet, record->allocation, slot, 2, 0, range + 1, kDwords);
  }
  if (companion && companion->allocation) cmAddAllocationRef(context, 57, packet, companion->allocation, slot, 1, f, 3);
}

uint32_t subresourceFlags(const CilResource* r, uint32_t n) {
  return r->subresources && n < r->subresourceCount ? r->subresources[n].flags : 0;
}

}  // namespace

uint32_t cilSurfaceSlotCountFor(uint32_t chipClass) {
  switch (chipClass) {
    case kCilChipClass13: return 48;
    case kCilChipClass14: return 31;
    default: return 47;
  }
}

int cilBindSurfaceSlot(CilDevice* device, CilResource* r, uint32_t n, uint32_t write, uint32_t** cursor) {
  if (isClass14(device)) return cilBindSurfaceSlotClass14(device, r, n, write, cursor);
  CilAllocRecord* record = recordOf(r, n);
  if (!record) return 0;
  const int32_t s = slotFor(device, record, write, cursor);
  if (s < 0) return 0;
  const auto slot = static_cast<uint32_t>(s);
  CilAllocRecord* companion = companionOf(r);
  const uint32_t f = fenceOffset(r, companion, n, write);
  const uint32_t range = rangeOf(r);
  uint32_t* packet = *cursor;
  referenceSlot(device, packet, record, companion, slot, range, f);
  const uint32_t address = record->addressWord;
  const uint32_t companionAddress = companion ? companion->addressWord : 0;
  put(cursor, 0x25030800u | (slot & 0x3F) << 4);
  put(cursor, address & ~0x3FFFu);
  put(cursor, (address + range + 0x3FFF) & ~0x3FFFu);
  put(cursor, (companionAddress + f) & ~0xFu);
  put(cursor, 1u | ((subresourceFlags(r, n) >> 8) & 1) << 1);
  return 0;
}

int cilBindSurfaceSlotClass14(CilDevice* device, CilResource* r, uint32_t n, uint32_t write, uint32_t** cursor) {
  if (!(subresourceFlags(r, n) & kSubCompressed)) return 0;
  CilAllocRecord* record = recordOf(r, n);
  if (!record) return 0;
  const int32_t s = slotFor(device, record, write, cursor);
  if (s < 0) return 0;
  const auto slot = static_cast<uint32_t>(s);
  CilAllocRecord* companion = companionOf(r);
  const uint32_t f = fenceOffset(r, companion, n, write);
  const uint32_t range = rangeOf(r);
  uint32_t* packet = *cursor;
  referenceSlot(device, packet, record, companion, slot, range, f);
  if (record->allocation) cmAddAllocationRef(device->cmContext, 60, packet, record->allocation, slot, 1, 0, 4);
  const uint32_t address = record->addressWord;
  const uint32_t stencilWord = r->depthGroup ? r->depthGroup->samplePattern & 3 : 0;
  const uint32_t mode = r->sampleCount < 9 ? kCilSampleModeIndex[r->sampleCount] : 0;
  const uint64_t companionAddress = companion ? uint64_t{companion->addressWord} + f : f;
  put(cursor, 0x25030800u | (slot & 0x3F) << 4);
  put(cursor, (address & 0xFFFFC000u) | stencilWord | ((r->layout >> 1) & 1) << 2 | (mode & 7) << 3);
  put(cursor, (address + range + 0x3FFF) & 0xFFFFC000u);
  put(cursor, static_cast<uint32_t>(companionAddress >> 4));
  put(cursor, 1u | ((subresourceFlags(r, n) >> 8) & 1) << 1);
  return 0;
}

void cilCollectResourceSlots(CilDevice* device, const CilResource* r, uint64_t* mask) {
  auto addRecord = [device, mask](const CilAllocRecord* record) {
    if (!record) return;
    for (uint32_t s = 0; s < kCilBoundSlotCount; ++s)
      if (device->surfaceSlotOwners[s] == record) *mask |= uint64_t{1} << s;
  };
  auto addFirst = [&addRecord](const CilResource* other) {
    if (hasRange(other) && other->allocations) addRecord(&other->allocations[0]);
  };
  if (hasRange(r) && r->allocations) {
    if (r->usage & kOnePerSubresource) {
      const uint32_t n = r->allocationRecordCount ? r->allocationRecordCount : 1;
      for (uint32_t i = 0; i < n; ++i) addRecord(&r->allocations[i]);
    } else {
      addRecord(&r->allocations[0]);
    }
  }
  if ((r->layout & 0x2) || (r->state & 0x800000)) {
    const CilResource* aux = r->colourGroup ? r->colourGroup->samples : r->depthGroup ? r->depthGroup->samples : nullptr;
    addFirst(aux);
  }
  if ((r->usage & kCilUsageDepth) && r->depthGroup && r->depthGroup->stencil) {
    const CilResource* partner = r->depthGroup->stencil;
    addFirst(partner);
    if (partner->depthGroup) addFirst(partner->depthGroup->samples);
  }
}

namespace {

// Slots owned by one of the resource's own allocation records, or by a
// record (a companion's) that names the resource as its owner.
void addOwnRecords(const CilDevice* device, const CilResource* r, uint64_t* mask) {
  const uint32_t n = r->allocations ? (r->allocationRecordCount ? r->allocationRecordCount : 1) : 0;
  for (uint32_t s = 0; s < kCilBoundSlotCount; ++s) {
    const CilAllocRecord* owner = device->surfaceSlotOwners[s];
    if (!owner) continue;
    if (owner->resource == r || (n && owner >= r->allocations && owner < r->allocations + n))
      *mask |= uint64_t{1} << s;
  }
}

// Drops the slots `collect` finds, after a full drain, under the slot lock
// (collected again under it on the locking family).
int releaseSlots(CilDevice* device, CilResource* r, void (*collect)(CilDevice*, const CilResource*, uint64_t*)) {
  uint64_t mask = 0;
  collect(device, r, &mask);
  if (!mask) return kFail;
  CmContext* context = device->cmContext;
  uint32_t* start = nullptr;
  CmSpaceRequest request = {0, kReleaseDwords, 0, 0, &start, {0, 0}};
  if (cmReserveSpace(context, &request) < 0) return kFail;
  uint32_t* cursor = start;
  lockSlots(device);
  if (device->clientKind == kSlotLockFamily) {
    mask = 0;
    collect(device, r, &mask);
  }
  if (mask) {
    cilEmitPipelineDrain(device, 1, &cursor);
    for (uint64_t left = mask; left; left &= left - 1) {
      const auto s = static_cast<uint32_t>(std::countr_zero(left));
      dropSlot(device, s, &cursor, true);
      device->surfaceSlotWriteMask &= ~(uint64_t{1} << s);
    }
  }
  unlockSlots(device);
  CmSpaceRequest commit = {0, static_cast<uint32_t>(cursor - start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(context, &commit);
  return 0;
}

}  // namespace

int cilReleaseSurfaceSlots(CilDevice* device, CilResource* r) { return releaseSlots(device, r, cilCollectResourceSlots); }

int cilReleaseResourceSlots(CilDevice* device, CilResource* r) {
  return releaseSlots(device, r, [](CilDevice* d, const CilResource* resource, uint64_t* mask) {
    cilCollectResourceSlots(d, resource, mask);
    // The resource's own records and those of the companions that go with
    // it: the samples of its colour or depth group and its stencil partner.
    addOwnRecords(d, resource, mask);
    const CilResource* partner = resource->depthGroup ? resource->depthGroup->stencil : nullptr;
    const CilResource* others[4] = {resource->colourGroup ? resource->colourGroup->samples : nullptr,
                                    resource->depthGroup ? resource->depthGroup->samples : nullptr, partner,
                                    partner && partner->depthGroup ? partner->depthGroup->samples : nullptr};
    for (const CilResource* other : others)
      if (other) addOwnRecords(d, other, mask);
  });
}

void cilEmitPipelineDrain(CilDevice* device, uint32_t full, uint32_t** cursor) {
  const bool c14 = isClass14(device);
  const uint32_t* w = device->controlWords;
  auto bump = [device](uint32_t engine) { device->flushValue[engine] = ++device->fenceValue[engine]; };
  auto plainFlush = [device, cursor](uint32_t engine) {
    put(cursor, 0x18040000);
    device->flushPending &= ~(1u << engine);
  };
  auto wait14AndFlush = [device, cursor](uint32_t engine) {
    cilEmitEngineWaitClass14(device, engine, cursor);
    cilEmitEngineFlushClass14(device, engine, cursor);
  };

  cilEmitPendingSync(device, cursor);
  put(cursor, w[25]);  // 0x54001808
  put(cursor, w[28]);  // 0x54001C03
  put(cursor, w[26]);  // 0x54001C04
  if (c14) {
    bump(3);
    wait14AndFlush(3);
    bump(4);
    wait14AndFlush(4);
  }
  put(cursor, w[30]);  // 0x54005803
  if (c14) {
    bump(5);
    wait14AndFlush(5);
  } else {
    cilEmitEngineWait(device, 5, cursor);
    plainFlush(5);
  }
  if (full) {
    if (c14) {
      bump(6);
      wait14AndFlush(6);
      bump(8);
      wait14AndFlush(8);
    } else {
      plainFlush(6);
      cilEmitEngineWait(device, 8, cursor);
      plainFlush(8);
    }
  }
  put(cursor, w[32]);  // 0x54000802
  put(cursor, w[33]);  // 0x54000801
  if (c14) {
    bump(5);
    wait14AndFlush(5);
    bump(8);
    wait14AndFlush(8);
  } else {
    cilEmitEngineWait(device, 8, cursor);
    plainFlush(8);
  }
}

void cilAdjustUseCount(CilResource* r, uint32_t up) {
  auto adjust = [up](CilResource* other) {
    if (!other) return;
    if (up)
      cilAddUse(other);
    else
      cilDropUse(other);
  };
  if (r->colourGroup) {
    adjust(r);
    adjust(r->colourGroup->samples);
  }
  if (CilDepthGroup* shadow = r->depthGroup) {
    adjust(r);
    adjust(shadow->samples);
    adjust(shadow->stencil);
    if (shadow->stencil && shadow->stencil->depthGroup) adjust(shadow->stencil->depthGroup->samples);
  }
}

int cilSubmitPerDraw(CilDevice* device) {
  if (device->settings.ZTGDW_KickOffPerDraw) cmSubmitBuffer(device->cmContext);
  if (device->settings.ZTGDW_WaitChipIdlePerDraw) cilFlushAndSubmit(device);
  return 0;
}

int cilNoteCommandBufferRefill(CilDevice* device, uint32_t engineMask) {
  // Words 0-1 and 2-3 hold the two base words of engines 0 and 1, words 4-5
  // and 6-7 their running copies, in the same order.
  for (uint32_t e = 0; e < 2; ++e) {
    if (!(engineMask & (1u << e))) continue;
    device->engineWords[4 + e] = device->engineWords[e];
    device->engineWords[6 + e] = device->engineWords[2 + e];
  }
  ++device->refillCount;
  return 0;
}

}  // namespace zticd
