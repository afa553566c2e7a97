// Query slots of the performance counters: counter and register snapshots
// dumped into a slot's data area, the counter selection, the read-back and
// the counter escape.
#include "chip/cil_query_slots.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "cil/alloc_manager.h"
#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cil_slot_pool.h"
#include "cil/cm_context.h"
#include "cil/os/os_escape.h"

namespace zticd {

namespace {

// Turns performance-counter queries into packets and reads their answers back from memory. A slot
// is first allocated in a pool that the device holds, then a snapshot writes dump packets aimed at
// the slot's area, and the read copies that area into the slot; freeing gives the place back. The
// slot's mode selects what is dumped, while the device remembers the last mode emitted so that
// selection words are written when it changes. Snapshots clear resultReady and a successful read
// sets it, so a second read returns at once with the copy already held.
constexpr uint32_t kDumpDriverId = 100;
constexpr uint32_t kDumpDriverIdClass14 = 161;
constexpr uint32_t kWriteFlag = 1;
constexpr uint32_t kFlush = 0x18040000;
constexpr uint32_t kCounterDwords = 160;
constexpr uint32_t kCounterDwordsClass14 = 166;
constexpr uint32_t kRegisterDwords = 50;
// The largest pair of lists, kL1 with kL2, makes 8 + 6 = 14 dumps, each with one allocation
// reference.
constexpr uint32_t kMaxDumps = 16;
constexpr uint32_t kSecondHalf = 256;
constexpr uint32_t kModeAlternative = 0x400;
constexpr uint32_t kSnapshotKind66 = 66;

inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }
bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }
uint32_t gpusOf(const CilDevice* device) { return device->gpuCount > kCilMaxGpus ? kCilMaxGpus : device->gpuCount; }

// slot counts steps of eight bytes within a half. The highest in the tables, 28, begins at byte
// 224 and so stays below the second half at 256.
struct DumpEntry {
  uint32_t group, unit, slot;
};
struct DumpList {
  const DumpEntry* entries;
  uint32_t count;
};

constexpr DumpEntry kL1[] = {{10, 10, 0}, {3, 3, 2},   {4, 4, 5},     {5, 5, 6},
                             {6, 6, 13},  {7, 7, 18}, {22, 22, 22}, {2, 2, 26}};
constexpr DumpEntry kL2[] = {{9, 20, 0}, {9, 9, 2}, {17, 17, 4}, {21, 21, 8}, {18, 18, 16}, {22, 13, 28}};
constexpr DumpEntry kL3[] = {{10, 10, 0}, {3, 3, 6},   {4, 4, 9},     {5, 5, 12},
                             {6, 6, 15},  {7, 7, 18}, {22, 22, 21}, {2, 2, 24}};
constexpr DumpEntry kL4[] = {{9, 20, 0}, {9, 9, 3}, {21, 21, 9}, {17, 17, 12}, {18, 18, 15}, {13, 13, 21}};
constexpr DumpEntry kL5[] = {{10, 10, 0}, {3, 3, 8}, {4, 4, 10}, {7, 7, 12}, {6, 6, 14}, {22, 22, 18}};
constexpr DumpEntry kL6[] = {{9, 9, 0}, {18, 18, 8}, {21, 21, 26}, {22, 0, 28}};
constexpr DumpEntry kL7[] = {{3, 3, 0}, {4, 4, 9}, {5, 3, 11}};
constexpr DumpEntry kL8[] = {{3, 3, 0}, {3, 4, 6}, {5, 3, 12}};
constexpr DumpEntry kL9[] = {{21, 21, 0}, {17, 17, 8}};
constexpr DumpEntry kL10[] = {{21, 21, 0}, {17, 17, 16}};
constexpr DumpEntry kL11[] = {{9, 20, 0}, {9, 9, 5}};
constexpr DumpEntry kL12[] = {{9, 20, 0}, {9, 9, 8}};
constexpr DumpEntry kS10[] = {{10, 10, 0}};
constexpr DumpEntry kS7[] = {{7, 7, 0}};
constexpr DumpEntry kS6[] = {{6, 6, 0}};
constexpr DumpEntry kS2[] = {{2, 2, 0}};
constexpr DumpEntry kS13[] = {{13, 13, 0}};
constexpr DumpEntry kS22[] = {{22, 22, 0}};
constexpr DumpEntry kS18[] = {{18, 18, 0}};
constexpr DumpEntry kS21[] = {{21, 0, 0}};

#define LIST(a) DumpList{a, sizeof(a) / sizeof(a[0])}
constexpr DumpList kNone = {nullptr, 0};

// first lands at the start of the area, second 256 bytes on; kNone in either writes nothing for
// that half.
struct SetRow {
  DumpList first, second;
};
// Sets 0-7, rows 0-3; set 0 selects nothing.
constexpr SetRow kSets[8][4] = {
    {},
    {{LIST(kL1), LIST(kL2)}, {LIST(kL3), LIST(kL4)}, {LIST(kL5), LIST(kL6)}, {kNone, kNone}},
    {{LIST(kS10), LIST(kL11)}, {kNone, kNone}, {LIST(kS10), LIST(kL12)}, {kNone, kNone}},
    {{LIST(kL7), LIST(kL9)}, {kNone, kNone}, {LIST(kL8), LIST(kL10)}, {kNone, kNone}},
    {{LIST(kS6), LIST(kS18)}, {kNone, LIST(kS18)}, {LIST(kS6), LIST(kS18)}, {kNone, kNone}},
    {{LIST(kS7), LIST(kS13)}, {kNone, kNone}, {LIST(kS7), LIST(kS13)}, {kNone, kNone}},
    {{LIST(kS22), LIST(kS21)}, {kNone, kNone}, {LIST(kS22), LIST(kS21)}, {kNone, LIST(kS21)}},
    {{LIST(kS2), kNone}, {LIST(kS2), kNone}, {LIST(kS2), kNone}, {LIST(kS2), kNone}},
};
#undef LIST

// A row is split when used: words 0-3 come from the row of the first half, words 4-7 from that of
// the second, and the two rows may differ.
constexpr uint32_t kSelectA[4][8] = {
    {0x00820020, 0x018600a5, 0x02b2022d, 0x03fa0336, 0x00620020, 0x00e401e8, 0x00000370, 0x000003fc},
    {0x010600a0, 0x01cc0169, 0x0292022f, 0x03f802f5, 0x01030040, 0x01cc0169, 0x0000028f, 0x000003f5},
    {0x012800e0, 0x0000016a, 0x01ac022e, 0x000003f2, 0x00e00000, 0x0000037a, 0x00000328, 0x03fc0000},
    {0, 0, 0, 0, 0, 0, 0, 0},
};
constexpr uint32_t kSelectB[4][8] = {
    {0x010003e0, 0x03eb0149, 0x03e003e0, 0x03e003c0, 0x03e50080, 0x03e800e0, 0x000003e0, 0x03e00320},
    {0, 0, 0, 0x03e00000, 0, 0, 0x000003e0, 0},
    {0x00a003e0, 0x03ec0166, 0x03e003e0, 0x03e003e0, 0x01a800e0, 0x03f001e0, 0x000003e0, 0x03e003e0},
    {0, 0, 0, 0x03e00000, 0, 0, 0, 0x03e00000},
};

// Class 14: the registers a mode field dumps in each half; -1 none.
struct Class14Dump {
  // field is the 5-bit mode field of its half. A row with -1 twice is found by the lookup but
  // dumps nothing, just as a field without a row does.
  uint32_t half, field;
  int32_t a, b;
};
constexpr Class14Dump kClass14Dumps[] = {
    {0, 0, 3, 4},    {0, 2, 3, 4},    {0, 4, 5, -1},   {0, 6, 5, -1},   {0, 8, 6, 7},    {0, 10, 6, 7},
    {0, 12, 6, 7},   {0, 14, 6, 7},   {0, 16, 22, -1}, {0, 18, 22, -1}, {0, 20, 2, -1},  {0, 21, 2, -1},
    {0, 22, 2, -1},  {1, 0, 20, 8},   {1, 2, 20, 8},   {1, 4, 17, 21},  {1, 6, 17, 21},  {1, 8, 18, -1},
    {1, 9, 18, -1},  {1, 10, 18, -1}, {1, 12, -1, -1}, {1, 14, -1, -1}, {1, 16, 35, -1}, {1, 18, 35, -1},
    {1, 20, 36, -1}, {1, 22, 36, -1}, {1, 26, 37, -1},
};
static_assert(sizeof(kClass14Dumps) / sizeof(kClass14Dumps[0]) == 27);

const Class14Dump* class14Dump(uint32_t half, uint32_t field) {
  for (const Class14Dump& d : kClass14Dumps)
    if (d.half == half && d.field == field) return &d;
  return nullptr;
}

// The counter pool: the device's query-pool records with a 512-byte area per GPU.
CilSlotPool* counterPool(CilDevice* device) {
  if (!device->counterPool) {
    // More GPUs make a block larger, not richer in slots: the slot count is the bytes per GPU over
    // the area size. A GPU count of 0 is taken as 1.
    const uint32_t gpus = gpusOf(device) ? gpusOf(device) : 1;
    device->counterPool =
        cilSlotPoolCreate(kCilCounterPoolBytesPerGpu * gpus, kCilCounterPoolBytesPerGpu / kCilCounterAreaBytes);
  }
  return device->counterPool;
}

// Rejects a slot whose entryIndex is -1, which marks one that was freed or whose allocation
// failed. The sign is tested before the cast to unsigned.
bool slotValid(const CilDevice* device, const CilQuerySlot* slot) {
  const CilSlotPool* pool = device->counterPool;
  return pool && slot->entryIndex >= 0 && static_cast<uint32_t>(slot->entryIndex) < pool->blockCount &&
         slot->dataIndex < pool->slotsPerBlock;
}

SvcAllocation* entryAllocation(const CilDevice* device, const CilQuerySlot* slot) {
  return device->counterPool->blocks[slot->entryIndex]->allocation.allocation;
}

uint32_t dataOffset(const CilDevice* device, const CilQuerySlot* slot) {
  return device->counterPool->slotBytes * slot->dataIndex;
}

// Lets a call without a cursor write into space of its own.
struct Space {
  uint32_t* start = nullptr;
  uint32_t* own = nullptr;
  uint32_t** at = nullptr;
};

// A caller's cursor means the caller's own reservation, and nothing is reserved or committed here;
// closeSpace must be given the same cursor to take the same side.
HRESULT openSpace(CilDevice* device, uint32_t** cursor, uint32_t dwords, uint32_t references, Space* space) {
  if (cursor) {
    space->at = cursor;
    return 0;
  }
  CmSpaceRequest request = {0, dwords, references, references, &space->own, {0, 0}};
  if (!device->cmContext || cmReserveSpace(device->cmContext, &request) < 0 || !space->own) return kCilFail;
  space->start = space->own;
  space->at = &space->own;
  return 0;
}

void closeSpace(CilDevice* device, uint32_t** cursor, Space* space) {
  if (cursor) return;
  CmSpaceRequest commit = {0, static_cast<uint32_t>(space->own - space->start), 0, 0, nullptr, {0, 0}};
  cmCommitSpace(device->cmContext, &commit);
}

void dump(CilDevice* device, SvcAllocation* allocation, uint32_t driverId, uint32_t header, uint32_t offset,
          uint32_t** at) {
  // The reference takes the position of the header word, so it has to be made before the two words
  // are put.
  cmAddAllocationRef(device->cmContext, driverId, *at, allocation, 0, kWriteFlag, offset, 1);
  put(at, header);
  put(at, offset);
}

void dumpList(CilDevice* device, SvcAllocation* allocation, const DumpList& list, uint32_t base, uint32_t** at) {
  for (uint32_t i = 0; i < list.count; ++i) {
    const DumpEntry& e = list.entries[i];
    // Entry {3, 3, 2} gives the header 0x4D000C60 and an offset of base + 16.
    dump(device, allocation, kDumpDriverId, 0x4d000000u | e.group << 10 | e.unit << 5, base + e.slot * 8, at);
  }
}

// Next fence of the engine, its wait and its flush (class 14).
void fenceClass14(CilDevice* device, uint32_t engine, uint32_t** at) {
  device->flushValue[engine] = ++device->fenceValue[engine];
  cilEmitEngineWaitClass14(device, engine, at);
  cilEmitEngineFlushClass14(device, engine, at);
}

void waitAndFlush(CilDevice* device, uint32_t engine, uint32_t** at) {
  cilEmitEngineWait(device, engine, at);
  put(at, kFlush);
  // The flush is written directly, so its pending bit is cleared here as well.
  device->flushPending &= ~(1u << engine);
}

constexpr uint32_t kSyncEngines[] = {5, 9, 8};

}  // namespace

// Overwrites entryIndex without freeing, so a slot still in use has to be freed first. The index
// stays -1 when no pool or place can be had, which makes a later free do nothing.
HRESULT cilAllocQuerySlot(CilQuerySlot* slot, CilDevice* device, uint32_t mode) {
  slot->mode = mode;
  slot->entryIndex = -1;
  // A slot object used again must not pass off its last results as new.
  slot->resultReady = 0;
  CilSlotPool* pool = counterPool(device);
  if (!pool) return kCilOutOfMemory;
  uint32_t entry = 0, index = 0;
  const HRESULT status = cilSlotAlloc(device, pool, &entry, &index);
  if (status < 0) return status;
  slot->entryIndex = static_cast<int32_t>(entry);
  slot->dataIndex = index;
  return status;
}

void cilFreeQuerySlot(CilDevice* device, CilQuerySlot* slot) {
  if (slot->entryIndex < 0) return;
  cilSlotFree(device->counterPool, static_cast<uint32_t>(slot->entryIndex), slot->dataIndex);
  slot->entryIndex = -1;
}

void cilEmitCounterSelection(uint32_t** cursor, CilDevice* device, uint32_t mode) {
  if (isClass14(device)) {
    put(cursor, 0x25007480);
    // A first-half field of 20 to 23 gets kModeAlternative added: 0x15 is written as 0x415.
    put(cursor, mode + ((mode & 0x1c) == 0x14 ? kModeAlternative : 0));
    for (uint32_t engine : kSyncEngines) fenceClass14(device, engine, cursor);
    return;
  }
  const uint32_t(*table)[8] = (mode & kModeAlternative) ? kSelectB : kSelectA;
  // Mode 0x62E has bit 10 set and so reads kSelectB: row 2 (bits 0-1) for the first four words,
  // row 1 (bits 5-6) for the last four.
  const uint32_t* first = table[mode & 3];
  const uint32_t* second = table[(mode >> 5) & 3];
  put(cursor, 0x25087400);
  for (uint32_t i = 0; i < 4; ++i) put(cursor, first[i]);
  for (uint32_t i = 4; i < 8; ++i) put(cursor, second[i]);
  put(cursor, mode);
  for (uint32_t engine : kSyncEngines) waitAndFlush(device, engine, cursor);
}

// Writes the selection if the mode changed, then the dumps of both halves, then the waits and
// flushes that close them. With a null cursor it reserves and commits space itself; otherwise the
// caller's space has to be large enough for all of it.
HRESULT cilEmitCounterSnapshot(CilDevice* device, CilQuerySlot* slot, uint32_t** cursor) {
  if (!slotValid(device, slot)) return kCilFail;
  const bool c14 = isClass14(device);
  Space space;
  if (openSpace(device, cursor, c14 ? kCounterDwordsClass14 : kCounterDwords, kMaxDumps, &space) < 0)
    return kCilFail;
  uint32_t** at = space.at;
  SvcAllocation* allocation = entryAllocation(device, slot);
  uint32_t offset = dataOffset(device, slot);
  const uint32_t mode = slot->mode;
  // With several GPUs the lowest set bit of engineMask picks the area, so mask 2 moves the offset
  // on by one area. A zero mask is tested for, as countr_zero would give 32.
  if (!c14 && gpusOf(device) > 1 && device->cmContext && device->cmContext->engineMask)
    offset += static_cast<uint32_t>(std::countr_zero(device->cmContext->engineMask)) * kCilCounterAreaBytes;

  if (mode != device->counterMode) {
    device->counterMode = mode;
    cilEmitCounterSelection(at, device, mode);
  }
  if (c14) {
    for (uint32_t half = 0; half < 2; ++half) {
      // Bits 0-4 describe the first half, bits 5-9 the second.
      const Class14Dump* d = class14Dump(half, (mode >> (5 * half)) & 0x1f);
      if (!d) continue;
      // For offsets that are multiples of 16 this rounds up to 64: 16 becomes 64, while 256 stays
      // 256.
      const uint32_t o = ((offset + half * kSecondHalf) + 48) & ~0x30u;
      for (int32_t reg : {d->a, d->b}) {
        if (reg < 0) continue;
        dump(device, allocation, kDumpDriverIdClass14,
             0x4d140000u | static_cast<uint32_t>(reg) << 10 | half << 2 | half, o, at);
      }
    }
    for (uint32_t engine : kSyncEngines) fenceClass14(device, engine, at);
  } else {
    const bool alternative = mode & kModeAlternative;
    // Without bit 10 both halves use set 1. Mode 0x62E takes set 3 (bits 2-4), row 2 for the first
    // half, hence kL8, and set 4 (bits 7-9), row 1 for the second, hence kS18.
    const uint32_t firstSet = alternative ? (mode >> 2) & 7 : 1;
    const uint32_t secondSet = alternative ? (mode >> 7) & 7 : 1;
    dumpList(device, allocation, kSets[firstSet][mode & 3].first, offset, at);
    dumpList(device, allocation, kSets[secondSet][(mode >> 5) & 3].second, offset + kSecondHalf, at);
    waitAndFlush(device, 5, at);
    waitAndFlush(device, 8, at);
    device->waitPending &= ~0x120u;
  }
  slot->resultReady = 0;
  closeSpace(device, cursor, &space);
  return 0;
}

// Writes a single dump at the start of the slot's area, with no step per GPU. The slot's mode is
// compared with snapshotKind, which is kept apart from counterMode, so the two kinds of snapshot
// do not disturb each other's state.
HRESULT cilEmitRegisterSnapshot(CilDevice* device, CilQuerySlot* slot, uint32_t** cursor) {
  if (!slotValid(device, slot)) return kCilFail;
  Space space;
  if (openSpace(device, cursor, kRegisterDwords, 1, &space) < 0) return kCilFail;
  uint32_t** at = space.at;
  if (slot->mode != device->snapshotKind) {
    device->snapshotKind = slot->mode;
    put(at, slot->mode == kSnapshotKind66 ? 0x4810a800u : 0x4800a800u);
  }
  dump(device, entryAllocation(device, slot), kDumpDriverId, 0x4d012800, dataOffset(device, slot), at);
  for (uint32_t engine : {6u, 8u}) {
    cilEmitEngineWait(device, engine, at);
    if (isClass14(device)) {
      cilEmitEngineFlushClass14(device, engine, at);
    } else {
      put(at, kFlush);
      device->flushPending &= ~(1u << engine);
    }
  }
  slot->resultReady = 0;
  closeSpace(device, cursor, &space);
  return 0;
}

// A lock that succeeds without giving an address still reaches the unlock, and the failure is
// reported after it. The slot is marked ready only when both calls succeeded and the data was
// copied.
HRESULT cilReadQuerySlot(CilDevice* device, CilQuerySlot* slot) {
  if (slot->resultReady) return 0;
  if (!slotValid(device, slot)) return kCilFail;
  MmLockRequest lock = {};
  lock.allocation = entryAllocation(device, slot);
  HRESULT status = mmLock(device->cmContext, &lock);
  if (status < 0) return status;
  if (!lock.cpuAddress) status = kCilFail;
  const uint8_t* area = static_cast<const uint8_t*>(lock.cpuAddress);
  const uint32_t offset = dataOffset(device, slot);
  if (area && gpusOf(device) <= 1) {
    std::memcpy(slot->results[0], area + offset, kCilCounterAreaBytes);
  } else if (area) {
    const uint32_t mask = device->cmContext->engineMask;
    // GPUs outside engineMask are skipped, and their results keep what they held before.
    for (uint32_t k = 0; k < gpusOf(device); ++k)
      if (mask & (1u << k))
        std::memcpy(slot->results[k], area + offset + k * kCilCounterAreaBytes, kCilCounterAreaBytes);
  }
  MmUnlockRequest unlock = {1, &lock.allocation};
  const HRESULT unlocked = mmUnlock(device->cmContext, &unlock);
  if (status < 0) return status;
  if (unlocked < 0) return unlocked;
  slot->resultReady = 1;
  return 0;
}

HRESULT cilPerfCounterEscape(CilDevice* device, uint8_t* results, uint32_t request) {
  cmSubmitBuffer(device->cmContext);
  UmdEscape520 escape = {};
  escape.request = request;
  EscapeRequest send = {device->cmContext, 0, 0, &escape, sizeof(escape)};
  const NTSTATUS status = osEscape(&send);
  // Copied whatever the status says, so the caller has to test the status before using it. results
  // must have room for the full answer.
  std::memcpy(results, escape.answer, sizeof(escape.answer));
  return status;
}

}  // namespace zticd
