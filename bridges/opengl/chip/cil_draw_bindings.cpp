// Draw-time address registers and the per-draw counter packet.
//
// Resource fields as the surface-slot registers read them: the depth group
// is the depth companion record (its sample pattern the companion mode), the
// layout flags the derived flags and the sample count the multisample mode.
#include "chip/cil_draw_bindings.h"

#include "cil/cil_packets.h"
#include "chip/cil_views.h"
#include "cil/cm_context.h"

namespace zticd {

namespace {

// Turns the back end's binding table into register packets ahead of a draw. The constant run
// tables pair register blocks with the kinds that fill them, and emitRuns hands their rows to
// cilEmitAddressRun, so a table's order is its order in the stream. cilEmitDrawBindings puts the
// synchronisation first, then the tables with control words between them, then the surface slots.
// The cursor passes from one emitter to the next, and an address emitter that finds nothing bound
// hands it back unmoved.
inline void put(uint32_t** cursor, uint32_t word) { *(*cursor)++ = word; }

bool isClass14(const CilDevice* device) { return cilChipClassOf(device) == kCilChipClass14; }

// One row is one call of cilEmitAddressRun. A kind that spans two register blocks takes two rows:
// kind 14 has entries 0 to 15 at 0x5cc0 and, with first = 16, entries 16 to 31 at 0x5ea0.
struct Run {
  uint32_t group, reg, kind, first, count, write;
};

// Runs 1-24 (15-17 only on chip class 14), 25-27 and 28-29.
constexpr Run kFirstRuns[] = {
    {23, 0x5cc0, 14, 0, 16, 0},  {23, 0x5d60, 15, 0, 16, 0}, {23, 0x5ea0, 14, 16, 16, 0},
    {23, 0x5f40, 15, 16, 16, 0}, {23, 0x5c0c, 16, 0, 1, 0},  {23, 0x5da0, 17, 0, 1, 0},
    {10, 0x2948, 18, 0, 1, 0},   {10, 0x29e0, 19, 0, 8, 0},  {10, 0x2a00, 21, 0, 16, 0},
    {10, 0x2950, 22, 0, 16, 0},  {10, 0x2a78, 24, 0, 1, 0},  {10, 0x2b10, 25, 0, 8, 0},
    {10, 0x2b30, 27, 0, 16, 0},  {10, 0x2a80, 28, 0, 16, 0},
};
constexpr Run kClass14Runs[] = {{14, 0x3900, 23, 0, 1, 0}, {14, 0x3a00, 29, 0, 1, 0}, {17, 0x4650, 38, 0, 1, 0}};
constexpr Run kSecondRuns[] = {
    {11, 0x2c14, 31, 0, 4, 1}, {13, 0x3438, 33, 0, 1, 0},  {13, 0x34b0, 34, 0, 8, 0}, {13, 0x34d0, 36, 0, 16, 0},
    {13, 0x3440, 37, 0, 16, 0}, {22, 0x587c, 48, 0, 8, 1}, {22, 0x58bc, 49, 0, 8, 1},
};
constexpr Run kTargetRuns[] = {{7, 0x1c2c, 50, 0, 1, 1}, {7, 0x1c1c, 52, 0, 1, 1}, {6, 0x181c, 54, 0, 1, 1}};
constexpr Run kLastRuns[] = {{22, 0x591c, 55, 0, 1, 1}, {10, 0x2ba0, 56, 0, 1, 1}};

template <size_t N>
void emitRuns(CilDevice* device, const CilBindingEntry* table, uint32_t** cursor, const Run (&runs)[N]) {
  for (const Run& r : runs)
    *cursor = cilEmitAddressRun(device, table, *cursor, r.group, r.reg, r.kind, r.first, r.count, r.write);
}

const CilBindingEntry& entryOf(const CilBindingEntry* table, uint32_t kind, uint32_t index) {
  return table[cmSlotBase(kind) + index];
}

}  // namespace

// The entries are written before the header, because the header's count depends on the last bound
// one. The stream therefore needs room for count + 1 dwords even when fewer are kept; the next
// packet overwrites what lies past the returned cursor.
uint32_t* cilEmitAddressRun(CilDevice* device, const CilBindingEntry* table, uint32_t* cursor, uint32_t group,
                            uint32_t reg, uint32_t kind, uint32_t first, uint32_t count, uint32_t write) {
  uint32_t last = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const CilBindingEntry& e = entryOf(table, kind, first + i);
    uint32_t value = 0;
    // An entry with a record counts as bound even while its address is zero. Empty entries before
    // it go out as zeros to hold their registers' places.
    if (const CilAllocRecord* a = e.allocation) {
      if (a->addressWord) {
        value = a->addressWord + e.offset;
      } else if (a->allocation) {
        // The dword itself stays zero, and i + 1 is its distance from the header.
        cmAddAllocationRef(device->cmContext, kind, cursor, a->allocation, first + i, write, e.offset, i + 1);
      }
      last = i + 1;
    }
    cursor[i + 1] = value;
  }
  if (last == 0) return cursor;
  // With group 23, reg 0x5cc0 and entries 0 and 2 bound, last is 3 and the header is 0x25025CC0:
  // the count less one from bit 16 up, the register address below.
  cursor[0] = 0x25000000u | (last - 1) << 16 | (group & 0x1F) << 10 | (reg & 0x3FC);
  return cursor + last + 1;
}

uint32_t* cilEmitAddressWithBits(uint32_t kind, uint32_t slotIndex, CilDevice* device, const CilBindingEntry* table,
                                 uint32_t* cursor, uint32_t registerIndex, uint32_t bits) {
  const CilBindingEntry& e = entryOf(table, kind, slotIndex);
  const CilAllocRecord* a = e.allocation;
  if (!a) return cursor;
  uint32_t value = bits;
  if (a->addressWord)
    value = a->addressWord + e.offset;
  else if (a->allocation)
    cmAddAllocationRef(device->cmContext, kind, cursor, a->allocation, slotIndex, 1, e.offset, 1);
  cursor[0] = 0x25000800u | (registerIndex & 0xFF) << 2;
  cursor[1] = value;
  return cursor + 2;
}

void cilEmitDrawBindings(CilDevice* device, const CilBindingEntry* table, uint32_t** cursor) {
  const uint32_t* w = device->controlWords;
  const bool c14 = isClass14(device);
  if (device->syncPending) {
    if (c14) {
      put(cursor, w[31]);  // 0x54005808
      put(cursor, w[29]);  // 0x54001C40
    } else {
      device->flushValue[1] = ++device->fenceValue[1];
      cilEmitEngineWait(device, 1, cursor);
      cilEmitEngineFlush(device, 1, cursor);
    }
  }
  emitRuns(device, table, cursor, kFirstRuns);
  if (c14) emitRuns(device, table, cursor, kClass14Runs);
  emitRuns(device, table, cursor, kSecondRuns);
  put(cursor, w[21]);  // 0x54001408
  put(cursor, w[24]);  // 0x54001803
  put(cursor, w[25]);  // 0x54001808
  put(cursor, w[28]);  // 0x54001C03
  emitRuns(device, table, cursor, kTargetRuns);
  put(cursor, w[26]);  // 0x54001C04
  put(cursor, w[22]);  // 0x54001804
  emitRuns(device, table, cursor, kLastRuns);

  for (uint32_t i = 0; i < device->surfaceSlotCount && i < kCilBoundSlotCount; ++i) {
    const uint32_t reg = 0x800 + 16 * i;
    if (c14) {
      const CilAllocRecord* owner = device->surfaceSlotOwners[i];
      const CilResource* r = owner ? owner->resource : nullptr;
      uint32_t bits = 0;
      if (owner) {
        *cursor = cilEmitAddressRun(device, table, *cursor, 2, reg + 8, 57, i, 1, 1);
        if (r && r->depthGroup) {
          // Sample counts above 8 fall back to mode 0, which keeps the table lookup in range. Mode
          // 2 with layout bit 1 set and pattern 1 gives 2 << 3 | 4 | 1 = 21.
          const uint32_t mode = r->sampleCount < 9 ? kCilSampleModeIndex[r->sampleCount] : 0;
          bits = (mode & 7) << 3 | ((r->layout >> 1) & 1) << 2 | (r->depthGroup->samplePattern & 3);
        }
      }
      *cursor = cilEmitAddressWithBits(58, i, device, table, *cursor, (reg & 0x3FF) >> 2, bits);
      uint32_t last = 0;
      if (r) last = (r->subresources && (r->subresources[0].flags & 0x100)) ? 3 : 1;
      *cursor = cilEmitAddressWithBits(60, i, device, table, *cursor, ((reg + 0xC) & 0x3FF) >> 2, last);
    } else {
      *cursor = cilEmitAddressRun(device, table, *cursor, 2, reg, 58, i, 1, 1);
      *cursor = cilEmitAddressRun(device, table, *cursor, 2, reg + 8, 57, i, 1, 1);
    }
    *cursor = cilEmitAddressRun(device, table, *cursor, 2, reg + 4, 59, i, 1, 1);
  }
}

void cilEmitPerDrawCounter(CilDevice* device, uint32_t** cursor) {
  if (!device->settings.ZTGDW_SendPerDrawCounter) return;
  put(cursor, isClass14(device) ? 0x43005801u : 0x43000001u);
  put(cursor, 8);
  // The packet carries the low 32 bits of the counter as it stood before this draw's increment.
  put(cursor, static_cast<uint32_t>(device->perDrawCounter));
  put(cursor, 0xFFFFFFFFu);
  ++device->perDrawCounter;
}

}  // namespace zticd
