// The records that final assembly and the patch emitters share: the jump
// and state fixups of a program being patched, and the assembly context
// that lives in the compile state.
#pragma once

#include <cstdint>

namespace zticd {

// A jump of the program being patched: source index (bits 0-30) with its
// moved flag (bit 31); target index (bits 0-29) with its moved flag (bit
// 30) and the long form (bit 31: the whole low half holds the distance).
struct ScJumpFixup {
  uint32_t source;
  uint32_t target;
};
static_assert(sizeof(ScJumpFixup) == 8);
constexpr uint32_t kScFixupSourceMoved = 0x80000000;
constexpr uint32_t kScFixupSourceIndex = 0x7FFFFFFF;
constexpr uint32_t kScFixupTargetMoved = 0x40000000;
constexpr uint32_t kScFixupTargetLong = 0x80000000;
constexpr uint32_t kScFixupTargetIndex = 0x3FFFFFFF;

// Literal words of a variant that hold a GL state value, rewritten at draw
// time: the source mask names the value, then the first literal word, the
// number of consecutive words, a moved flag used while code moves, the unit
// or constant number, and the component or the signed-range flag.
struct ScStateFixup {
  uint32_t sourceMask;
  uint32_t codeIndex;
  uint32_t wordCount;
  uint32_t moved;
  uint32_t unit;
  uint32_t component;
};
static_assert(sizeof(ScStateFixup) == 24);

// The assembly context handed to every patch emitter.
struct ScPatchContext {
  uint32_t words;                 // instruction words in the code area so far
  uint32_t inputCount;            // vector registers
  uint32_t outputCount;
  uint32_t tempCount;
  uint32_t maxOutputRegister;     // scalar
  uint32_t clipDistanceRegister;
  uint32_t inputRegisterOffset;
  uint32_t addedInputRegister;
  uint32_t pointSizeOutput;
  uint32_t clipVertexOutput;
  uint32_t prologueAdded;
  uint32_t registerShift;
  uint32_t shiftBase;
  uint32_t outputShifted;
  ScJumpFixup* jumpFixups;
  uint32_t jumpFixupCount;
  uint32_t jumpFixupCapacity;
  uint32_t trackedIndex;
  uint32_t trackedRegister;
  uint32_t unused;
  uint32_t budget;                // words
  uint32_t featureMask;
  uint32_t fixupCount;            // state fixups to allocate
  uint64_t* scratch;              // budget words of save area, then the code area
};
static_assert(sizeof(ScPatchContext) == 104);

}  // namespace zticd
