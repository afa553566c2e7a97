// Surface sync after a GPU write into a buffer resource: the engine-5 wait
// and flush, the address ranges of the resource's bound buffer slots, the
// texture cache invalidation and, with more than one GPU, the stale mask of
// the other GPUs' copies.
#include <bit>

#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_neighbours.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

// In cilEmitSurfaceSync, bit 0x1 is dropped on entry, before the early returns, so resources that
// need no packets lose it too. Bit 0x8 is dropped and both bits of 0x14 are set on the last line,
// once the packets and the per-GPU record are done.
constexpr uint32_t kStateUnsynced = 0x1;
constexpr uint32_t kStateSlotsBound = 0x8;
constexpr uint32_t kStateSynced = 0x14;
constexpr uint32_t kStateBoxFiltered = 0x200000;
constexpr uint32_t kStateBoxFilterDone = 0x600000;
constexpr uint32_t kStateCompanionsAntiAliased = 0x800000;
constexpr uint32_t kUsageTexture = 0x8;
constexpr uint32_t kUsageBuffer20 = 0x20;
constexpr uint32_t kUsageBuffer40 = 0x40;
constexpr uint32_t kPlacementSystem = 1;
constexpr uint32_t kSyncDwords = 64;
constexpr uint32_t kSlotLockFamily = 0xA0000;
constexpr uint32_t kSampleDescriptionOwn = 0x80;
constexpr uint32_t kFenceEngine = 5;

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }
bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }

uint32_t regHeader(uint32_t group, uint32_t index) { return cmMakeRegWriteHeader24(1, 1, group, index).header; }

// The allocation of the texture cache invalidation: the resource's own, or
// on family 0xA0000 that of a paired surface's auxiliary resource.
const CilAllocRecord* invalidationRecord(const CilDevice* device, const CilResource* b) {
  // A colour group ends the search even when its samples pointer is null; the depth group is
  // looked at only without a colour group. If the chosen resource is missing or has no
  // allocations, the resource's own first record is used, which may itself be null.
  if (device->clientKind == kSlotLockFamily && (b->layout & 0x2) && !(b->state & kStateCompanionsAntiAliased) &&
      !(b->sampleQuality & kSampleDescriptionOwn)) {
    const CilResource* aux = b->colourGroup ? b->colourGroup->samples : b->depthGroup ? b->depthGroup->samples : nullptr;
    if (aux && aux->allocations) return &aux->allocations[0];
  }
  return b->allocations;
}

}  // namespace

// With a cursor the words go in at the caller's position and the caller does the committing. With
// a null cursor the function reserves and commits its own space.
void cilEmitSurfaceSync(CilDevice* device, CilResource* b, uint32_t** cursor, uint32_t markOthers) {
  if (!b) return;
  b->state &= ~kStateUnsynced;
  if (device->settings.ZTGDW_D3D_BoxFilterCheck && (b->usage & kUsageTexture) && (b->state & kStateBoxFiltered))
    b->state |= kStateBoxFilterDone;
  if (b->placement == kPlacementSystem || !(b->usage & (kUsageTexture | kUsageBuffer20 | kUsageBuffer40))) return;
  CmContext* context = device->cmContext;
  if (!context) return;

  uint32_t* own = nullptr;
  uint32_t* start = nullptr;
  uint32_t** at = cursor;
  if (!cursor) {
    const uint32_t patches = (b->state & kStateSlotsBound) ? 34 : 2;
    CmSpaceRequest request = {0, kSyncDwords, 1, patches, &own, {0, 0}};
    if (cmReserveSpace(context, &request) < 0 || !own) return;
    start = own;
    // From here put advances own itself through at, which is why own - start gives the dword count
    // to commit at the end.
    at = &own;
  }

  if (isClass14(device)) {
    device->flushValue[kFenceEngine] = ++device->fenceValue[kFenceEngine];
    cilEmitEngineWait(device, kFenceEngine, at);
    cilEmitEngineFlushClass14(device, kFenceEngine, at);
  } else {
    cilEmitEngineWait(device, kFenceEngine, at);
    put(at, 0x18040000);
    // 0x20 is 1 << 5, the bit of engine 5: the flush word just written settles that engine's
    // pending flush.
    device->flushPending &= ~0x20u;
  }

  const CilAllocRecord* first = b->allocations;
  SvcAllocation* allocation = first ? first->allocation : nullptr;
  const uint32_t address = first ? first->addressWord : 0;
  const uint32_t size = first ? first->size : 0;
  const uint32_t mask = b->bindingMasks[0];
  const bool slotsBound = (b->state & kStateSlotsBound) && mask;
  if ((b->usage & kUsageBuffer20) && first) {
    if (slotsBound) {
      // Clearing the lowest set bit on each turn visits just the bound slots: a mask of 0x5 gives
      // i = 0, then i = 2.
      for (uint32_t bits = mask; bits; bits &= bits - 1) {
        const auto i = static_cast<uint32_t>(std::countr_zero(bits));
        static const uint32_t kKinds[2] = {14, 15};
        static const uint32_t kDwords[2] = {1, 3};
        // The references must be added before the words, because *at is the packet's start. Dwords
        // 1 and 3 counted from there are the start address and the end address, each behind its
        // register header.
        cmAddAllocationRefPair(context, kKinds, *at, allocation, i, 3, 0, size, kDwords);
        // The registers lie in two banks of 16. Start addresses use 48 to 63 and then 168 upward,
        // end addresses 88 to 103 and then 208 upward, so slot 15 gets 63 and 103 while slot 16
        // gets 168 and 208.
        put(at, regHeader(23, i < 16 ? 48 + i : 152 + i));
        put(at, address);
        put(at, regHeader(23, i < 16 ? 88 + i : 192 + i));
        put(at, address + size - 1);
      }
    }
    static const uint32_t kRangeKinds[2] = {62, 63};
    static const uint32_t kRangeDwords[2] = {1, 2};
    cmAddAllocationRefPair(context, kRangeKinds, *at, allocation, 0, 2, 0, size + 1, kRangeDwords);
    put(at, device->controlWords[0]);  // 0x56002820
    put(at, address & ~0xFFu);
    put(at, 0);
  }
  if ((b->usage & kUsageBuffer40) && slotsBound && first) {
    static const uint32_t kKinds[2] = {16, 17};
    static const uint32_t kDwords[2] = {1, 3};
    cmAddAllocationRefPair(context, kKinds, *at, allocation, 0, 3, 0, size, kDwords);
    put(at, regHeader(23, 3));
    put(at, address);
    put(at, regHeader(23, 104));
    put(at, address + size - 1);
  }
  if (b->usage & kUsageTexture) {
    const CilAllocRecord* record = invalidationRecord(device, b);
    put(at, device->controlWords[19]);  // 0x55004802
    // Here the control word is already written, so the packet starts at *at - 1 and the address is
    // dword 1. Without a record an address of 0 still follows, which keeps the packet two words
    // long.
    if (record && record->allocation) cmAddAllocationRef(context, 100, *at - 1, record->allocation, 0, 0, 0, 1);
    put(at, record ? record->addressWord : 0);
  }

  if (!cursor) {
    CmSpaceRequest commit = {0, static_cast<uint32_t>(own - start), 0, 0, nullptr, {0, 0}};
    cmCommitSpace(context, &commit);
  }

  if (device->gpuCount > 1 && (b->usage & (kUsageTexture | kUsageBuffer20)) && b->perGpu) {
    CilPerGpuRecord& record = b->perGpu[0];
    const auto current = static_cast<uint16_t>(context->engineMask);
    record.staleMask = static_cast<uint16_t>(record.staleMask & ~current);
    // With two GPUs and a current mask of 1, the other copies are ((1 << 2) - 1) & ~1 = 2. When
    // markOthers is 0, the current GPU's bit is cleared and the others stay as they were.
    if (markOthers) record.staleMask |= static_cast<uint16_t>(((1u << device->gpuCount) - 1) & ~current);
    // A resource with stale copies has to be on the per-GPU list. If it can't be entered, the
    // function leaves before the state changes, so the slots-bound bit stays set.
    if (record.staleMask && !(record.flags & kCilPerGpuListed) && cilEnterPerGpuList(device, b) < 0) return;
  }
  b->state = (b->state & ~kStateSlotsBound) | kStateSynced;
}

}  // namespace zticd
