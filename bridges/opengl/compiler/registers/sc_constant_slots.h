// Component slots of the constant file: slot s = 64 x group + 4 x register
// within the group + component, over the 16 constant groups. Passes that
// need a literal value in the constant file look for a slot that holds it
// already, else take a free one and store the value.
#pragma once

#include <cstdint>

namespace zticd {

struct ScCompileState;

constexpr uint32_t kScConstantSlots = 1024;

void scMarkConstantSlot(uint32_t slot, ScCompileState* state);
void scSetConstantSlotValue(uint32_t slot, ScCompileState* state, uint32_t value);
// -1 when every group is full, or (geometry programs under option word C
// bits 0x300) when the first free slot lies above 255.
int32_t scFindFreeConstantSlot(ScCompileState* state);
// The first defined, not deferred slot holding exactly this bit pattern; -1.
int32_t scFindConstantSlotByValue(ScCompileState* state, uint32_t value);

}  // namespace zticd
