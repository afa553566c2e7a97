// Finding and taking component slots of the constant groups.
#include "compiler/registers/sc_constant_slots.h"

#include <bit>

#include "compiler/driver/sc_compile.h"

namespace zticd {

namespace {

constexpr uint32_t kGeometryLowSlotsOnly = 0x300;  // option word C
constexpr uint32_t kLowSlotLimit = 255;

// The group index wraps at 16, so an unchecked -1 from the find functions would land on slot 1023
// instead of failing.
ScConstantGroup& groupOf(ScCompileState* s, uint32_t slot) { return s->constantGroups[(slot >> 6) & 15]; }
uint64_t bitOf(uint32_t slot) { return uint64_t{1} << (slot & 63); }

}  // namespace

// Reserves the slot without giving it a value: the free search passes over it, and the search by
// value cannot match it.
void scMarkConstantSlot(uint32_t slot, ScCompileState* s) { groupOf(s, slot).allocatedMask |= bitOf(slot); }

void scSetConstantSlotValue(uint32_t slot, ScCompileState* s, uint32_t value) {
  ScConstantGroup& g = groupOf(s, slot);
  g.definedMask |= bitOf(slot);
  g.values[slot & 63] = value;
}

int32_t scFindFreeConstantSlot(ScCompileState* s) {
  const bool lowOnly = (s->modeFlags & kScModeVector) && (s->options->optionsC & kGeometryLowSlotsOnly);
  for (uint32_t group = 0; group < kScConstantGroups; ++group) {
    // Either mask makes a slot taken, since storing a value sets only definedMask.
    const uint64_t taken = s->constantGroups[group].allocatedMask | s->constantGroups[group].definedMask;
    if (taken == ~uint64_t{0}) continue;
    const uint32_t low = static_cast<uint32_t>(taken), high = static_cast<uint32_t>(taken >> 32);
    // With group 2, a full low half and high = 0x7, this gives 128 + 32 + 3 = 163.
    const uint32_t slot = 64 * group + (low != ~0u ? std::countr_one(low) : 32 + std::countr_one(high));
    // Groups are scanned upwards, so once the lowest free slot exceeds 255 no later one can fit.
    return lowOnly && slot > kLowSlotLimit ? -1 : static_cast<int32_t>(slot);
  }
  return -1;
}

int32_t scFindConstantSlotByValue(ScCompileState* s, uint32_t value) {
  for (uint32_t group = 0; group < kScConstantGroups; ++group) {
    const ScConstantGroup& g = s->constantGroups[group];
    if (g.definedMask == 0) continue;
    for (uint32_t i = 0; i < 64; ++i) {
      const uint64_t bit = uint64_t{1} << i;
      if ((g.definedMask & bit) && !(g.deferredMask & bit) && g.values[i] == value)
        return static_cast<int32_t>(64 * group + i);
    }
  }
  return -1;
}

}  // namespace zticd
