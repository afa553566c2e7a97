// The scratch storage accesses of spill code: the store and load words,
// and the removal of a load that reloads what the scratch register holds.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScScratchStoreWord = 0x8242903B;
constexpr uint32_t kScScratchLoadWord = 0x8243503A;
constexpr uint32_t kScScratchBase = 252;          // register 63's component codes
constexpr uint32_t kScGeometryScratchBase = 60;   // register 15's, in geometry programs
constexpr uint32_t kScTrackedScratchCodes = 8;

// The first component code of the scratch register.
inline uint32_t scScratchBaseOf(const ScCompileState* s) {
  return s->version >> 16 == kScKindGeometry ? kScGeometryScratchBase : kScScratchBase;
}

// Per block, a scratch load of the slot the register was last loaded from
// (no store from the register between them) is removed.
void scRemoveRepeatedScratchLoads(ScCompileState* state);

}  // namespace zticd
