// Dirty-state words of a GL context. Every state setter records what it
// changed here; state validation turns the marked groups into derived state
// and back-end calls before the next draw, clear or pixel operation, and is
// the only code that clears the words.
//
// Summary rule: a bit of word k (1..8) always comes with bit 1 << k of word 0
// on the same side (GL or software). A texture unit's words set bit 0x200 of
// word 0 and the unit's bit in the side's unit mask; a light's word sets bit i
// of word 5 (which in turn sets 0x20 in word 0).
#pragma once

#include <cstdint>

#include "context/records/dirty_state.h"

namespace zticd {

// Marks everything: all words all ones, except word 6 of each side, which
// gets only the equation and enable bits of the clip planes that exist, and
// word 5 and the light words, which get only the lights that exist (at most
// kGcDirtyLights).
void gcMarkAllStateDirty(GcDirtyState& state, int clipPlaneCount, int lightCount = kGcDirtyLights);
// Empties both sides (the validation does this once it has consumed them).
void gcClearDirty(GcDirtyState& state);
// Whether every set bit has its summary bit (a check for tests and debug).
bool gcDirtySummaryConsistent(const GcDirtyState& state);

}  // namespace zticd
