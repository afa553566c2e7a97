// Allocation and patch lists: the reference callbacks in their cached form
// (context indices 0-3, indices kept in the allocation) and their searching
// form, plain patch locations, and the slot tables of the bound context.
#include "cm_context.h"

namespace zticd {

namespace {

// Records which allocations the current engine's buffer uses and which of its dwords the kernel
// must patch. Each reference goes through one shared step that finds or adds the allocation in the
// reference table and the kernel's allocation list and updates the slot tables; a patch entry may
// follow. The cached and searching forms differ in how they find existing entries and in whether
// they store the indices back. Index 0 stands for absent throughout, and a return of 1 means no
// entry was added.
constexpr uint32_t kSlotMask = 0xFFFFFF;

constexpr uint32_t slotRangeSize(uint32_t kind) {
  switch (kind) {
    case 14: case 15: return 32;
    case 19: case 25: case 34: case 46: case 48: case 49: return 8;
    case 20: case 26: case 35: return 128;
    case 21: case 22: case 23: case 27: case 28: case 29: case 36: case 37: case 38: case 44: case 45: return 16;
    case 30: case 31: case 76: case 77: case 78: case 79: return 4;
    case 57: case 58: case 59: return 48;
    case 60: return 36;
    default: return 1;
  }
}

struct SlotBases {
  uint32_t base[kCmSlotKinds];
};

// A running sum gives each driver id its own stretch of slot values: ids 0 to 13 take one each, so
// 14 starts at 14, 15 at 46 and 16 at 78.
constexpr SlotBases buildSlotBases() {
  SlotBases b{};
  for (uint32_t k = 1; k < kCmSlotKinds; ++k) b.base[k] = b.base[k - 1] + slotRangeSize(k - 1);
  return b;
}

constexpr SlotBases kSlotBases = buildSlotBases();

CmEngine& current(CmContext* context) { return context->engines[context->currentEngine]; }

// The offset counts bytes from `patchBase`, not from the command buffer's base, and is rounded
// down to a dword.
uint32_t patchOffset(const CmEngine& e, const uint32_t* location) {
  const uintptr_t delta = reinterpret_cast<uintptr_t>(location) - reinterpret_cast<uintptr_t>(e.patchBase);
  return static_cast<uint32_t>(delta) & ~3u;
}

// Updates the tables of all the context's engines, not just the current one; a missing or disabled
// table, or a slot beyond its end, is passed over.
void recordSlots(CmContext* context, const CmReference* r) {
  for (uint32_t i = 0; i < context->engineCount; ++i) {
    CmSlotTable* t = context->engines[i].slotTable;
    const uint32_t slot = r->slot & kSlotMask;
    if (!t || !t->enabled || !t->entries || slot >= t->count) continue;
    t->entries[slot].allocation = r->allocation;
    t->entries[slot].allocationOffset = r->allocationOffset;
  }
}

void clearSlots(CmContext* context, uint32_t slotValue) {
  const uint32_t slot = slotValue & kSlotMask;
  for (uint32_t i = 0; i < context->engineCount; ++i) {
    CmSlotTable* t = context->engines[i].slotTable;
    if (!t || !t->enabled || !t->entries || slot >= t->count) continue;
    t->entries[slot].allocation = nullptr;
    t->entries[slot].allocationOffset = 0;
  }
}

// Where an allocation stands in the reference table and the allocation
// list of the current engine: an index, or 0 when absent.
struct Lookup {
  uint32_t reference;
  uint32_t list;
};

// Valid only for context indices 0 to 3, the size of the per-allocation arrays. A stored -1 fails
// the tests for a positive index and comes back as 0.
Lookup findCached(CmContext* context, const SvcAllocation* a) {
  const uint32_t ci = context->contextIndex;
  Lookup l = {0, 0};
  const int32_t reference = svcIndexSlot(a->referenceIndex, ci);
  // This array can be shared by a whole pool, so two blocks may have separate reference entries
  // but one allocation-list entry.
  const int32_t list = a->listIndexArray ? svcIndexSlot(a->listIndexArray, ci) : 0;
  if (reference > 0) l.reference = static_cast<uint32_t>(reference);
  if (list > 0) l.list = static_cast<uint32_t>(list);
  return l;
}

Lookup findSearching(CmContext* context, const SvcAllocation* a) {
  const CmEngine& e = current(context);
  Lookup l = {0, 0};
  for (uint32_t i = 1; i < e.referenceCount; ++i) {
    // The id is compared too, so an entry left by another allocation at the same address does not
    // match.
    if (e.referenceTable[i].allocation == a && e.referenceTable[i].allocationId == a->allocationId) {
      l.reference = i;
      break;
    }
  }
  for (uint32_t i = 1; i < e.allocationCount; ++i) {
    // The list is matched by kernel handle, so blocks within one kernel allocation find the same
    // entry.
    if (e.allocationList[i].hAllocation == a->kernelHandle) {
      l.list = i;
      break;
    }
  }
  return l;
}

// Steps shared by every reference: the reference table, the slot tables
// and the allocation list. Refuses (1) before changing anything when a list
// the reference needs is full; `patches` is the patch entries it will add.
uint32_t listReference(CmContext* context, const CmReference* r, bool cached, uint32_t patches, Lookup* out,
                       bool* newlyListed) {
  CmEngine& e = current(context);
  SvcAllocation* a = r->allocation;
  Lookup l = cached ? findCached(context, a) : findSearching(context, a);
  const bool listed = !a->unlisted;
  // The reference table has as many entries as the allocation list, hence the same limit. An
  // unlisted allocation needs only a reference entry. With 99 of 100 patches used, one more fits;
  // at 100 it is refused.
  if ((l.reference == 0 && e.referenceCount >= e.allocationListSize) ||
      (listed && l.list == 0 && e.allocationCount >= e.allocationListSize) ||
      (listed && e.patchCount + patches > e.patchListSize)) {
    return 1;
  }
  const bool writes = (r->flags & 1) != 0;
  if (l.reference == 0) {
    l.reference = e.referenceCount++;
    e.referenceTable[l.reference] = {a, a->allocationId, a->listIndexArray, 0};
    // Counted once for each new table entry, not for each reference to the allocation.
    InterlockedIncrement(&a->holders);
    if (cached) svcSetIndexSlot(a->referenceIndex, context->contextIndex, static_cast<int32_t>(l.reference));
    svcMarkReferenced(a, writes ? 3 : 1);
  }
  // Done for unlisted allocations too, although they get no list or patch entry.
  recordSlots(context, r);
  *newlyListed = false;
  if (listed) {
    if (l.list == 0) {
      l.list = e.allocationCount++;
      e.allocationList[l.list] = {a->kernelHandle, r->flags & 1};
      --e.allocationRoom;
      if (cached && a->listIndexArray)
        svcSetIndexSlot(a->listIndexArray, context->contextIndex, static_cast<int32_t>(l.list));
      *newlyListed = true;
    } else if (writes) {
      // An entry first listed for reading is raised to writing; a later read does not lower it
      // again.
      e.allocationList[l.list].Value |= 1;
      svcSetReferenceState(a, 3);
    }
  }
  *out = l;
  return 0;
}

void appendPatch(CmEngine& e, const PatchLocation& p, uint32_t shadow) {
  // The shadow entry must use the same index as the patch, so it is stored before the count moves
  // on.
  e.patchShadow[e.patchCount] = shadow;
  e.patchList[e.patchCount++] = p;
  --e.patchRoom;
}

uint32_t referenceAllocation(CmContext* context, const CmReference* r, bool cached) {
  if (!r->allocation) return cmAddPatchLocation(context, r);
  Lookup l;
  bool newlyListed;
  if (listReference(context, r, cached, 1, &l, &newlyListed)) return 1;
  // The allocation is now in the reference table, but with no list entry there is nothing for a
  // patch to point to.
  if (r->allocation->unlisted) return 0;
  CmEngine& e = current(context);
  // The marker passes through unchanged, since adding a base would wrap it into an ordinary
  // offset. Otherwise base 0x1000 and offset 0x40 give 0x1040.
  const uint32_t offset =
      r->allocationOffset == kCmNoOffset ? kCmNoOffset : r->allocation->baseOffset + r->allocationOffset;
  appendPatch(e, {l.list, r->slot, r->driverId, offset, patchOffset(e, r->location), e.splitOffset}, l.reference);
  return 0;
}

// Lists an allocation without a dword to patch. The stamp is renewed on every call, but the
// zero-offset patch entry is added only when the allocation is newly listed, so repeated calls use
// no more entries.
uint32_t listAllocation(CmContext* context, const CmReference* r, bool cached) {
  if (!r->allocation) return 1;
  Lookup l;
  bool newlyListed;
  if (listReference(context, r, cached, 1, &l, &newlyListed)) return 1;
  CmEngine& e = current(context);
  e.referenceTable[l.reference].stamp = e.stamp;
  if (newlyListed) appendPatch(e, {l.list, r->slot, r->driverId, 0, 0, 0}, l.reference);
  return 0;
}

}  // namespace

uint32_t cmReferenceAllocationCached(CmContext* context, const CmReference* reference) {
  return referenceAllocation(context, reference, true);
}
uint32_t cmReferenceAllocationSearch(CmContext* context, const CmReference* reference) {
  return referenceAllocation(context, reference, false);
}
uint32_t cmListAllocationCached(CmContext* context, const CmReference* reference) {
  return listAllocation(context, reference, true);
}
uint32_t cmListAllocationSearch(CmContext* context, const CmReference* reference) {
  return listAllocation(context, reference, false);
}

uint32_t cmAddPatchLocation(CmContext* context, const CmReference* reference) {
  CmEngine& e = current(context);
  // This path does not go through listReference, so it needs its own check for a full list.
  if (e.patchCount >= e.patchListSize) return 1;
  appendPatch(e, {0, reference->slot & kSlotMask, reference->driverId, 0, patchOffset(e, reference->location),
                  e.splitOffset},
              0);
  // Follows the check, so a refused call leaves the slot tables as they were.
  clearSlots(context, reference->slot);
  return 0;
}

// Id 100 starts at slot 944; an id outside the table gives 0.
uint32_t cmSlotBase(uint32_t driverId) { return driverId < kCmSlotKinds ? kSlotBases.base[driverId] : 0; }

// Goes through the context's callback, so the caller need not know which lookup form the context
// uses. `dwordIndex` counts from `base`, normally the start of the packet.
uint32_t cmAddAllocationRef(CmContext* context, uint32_t driverId, uint32_t* base, SvcAllocation* allocation,
                            uint32_t slot, uint32_t flags, uint32_t allocationOffset, uint32_t dwordIndex) {
  const CmReference r = {0, allocation, flags, cmSlotBase(driverId) + slot, driverId, allocationOffset,
                         base + dwordIndex};
  return context->referenceAllocation(context, &r);
}

uint32_t cmAddAllocationRefPair(CmContext* context, const uint32_t driverIds[2], uint32_t* base,
                                SvcAllocation* allocation, uint32_t slot, uint32_t flags, uint32_t allocationOffset,
                                uint32_t extent, const uint32_t dwordIndices[2]) {
  const uint32_t first =
      cmAddAllocationRef(context, driverIds[0], base, allocation, slot, flags, allocationOffset, dwordIndices[0]);
  // The last byte is inclusive: offset 0x100 and extent 0x40 give 0x13F, so the extent must be at
  // least 1. The call is made even if the first was refused, and either failure shows in the
  // result.
  const uint32_t last = cmAddAllocationRef(context, driverIds[1], base, allocation, slot, flags,
                                           allocationOffset + extent - 1, dwordIndices[1]);
  return first | last;
}

uint32_t cmAddPatchRef(CmContext* context, uint32_t driverId, uint32_t* location, uint32_t slot) {
  const CmReference r = {0, nullptr, 0, (cmSlotBase(driverId) + slot) & kSlotMask, driverId, 0, location};
  return cmAddPatchLocation(context, &r);
}

// Removes the pointer from every slot of both engines' tables, disabled ones included, because one
// allocation can occupy several slots. The reference, allocation and patch lists are left alone.
void cmForgetAllocation(CmContext* context, const SvcAllocation* allocation) {
  for (uint32_t i = 0; i < 2; ++i) {
    CmSlotTable* t = context->engines[i].slotTable;
    if (!t || !t->entries) continue;
    for (uint32_t s = 0; s < t->count; ++s) {
      if (t->entries[s].allocation != allocation) continue;
      t->entries[s].allocation = nullptr;
      t->entries[s].allocationOffset = 0;
    }
  }
}

}  // namespace zticd
