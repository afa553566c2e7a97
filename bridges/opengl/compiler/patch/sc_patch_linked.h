// The linked state of a vertex program: the per-unit output computations
// that the back end links to it (constants and, per texture unit, a short
// list of instructions), and the emitter that appends them to the program.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

// Source types of a linked instruction.
constexpr uint32_t kScLinkedInput = 1;            // an input of the linked state: a vertex output
constexpr uint32_t kScLinkedConstant = 2;         // a constant of the linked state
constexpr uint32_t kScLinkedWindowPosition = 17;  // the window position
constexpr uint32_t kScLinkedImmediate = 37;       // four values of its own

struct ScLinkedSource {
  uint32_t type;
  uint32_t index;        // constant register, or the input's usage index
  uint32_t usage;        // of an input
  uint32_t modifier;     // 0 none, 1 negate, 11 absolute, 12 negated absolute
  uint8_t swizzle[4];    // the component read for each written component
  float immediate[4];
};
static_assert(sizeof(ScLinkedSource) == 36);

// Instruction ids: 1 and 182 move, 2 and 128 add, 4 and 178 multiply-add,
// 5 and 184 multiply; the result goes to the written components of the
// unit's output.
struct ScLinkedInstruction {
  uint32_t id;
  uint32_t writeMask;
  ScLinkedSource source[3];
};
static_assert(sizeof(ScLinkedInstruction) == 116);

struct ScLinkedUnit {
  uint32_t unit;
  uint32_t inUse;
  uint32_t outputIndex;  // the output index the unit's input record takes (12 + unit)
  uint32_t count;
  const ScLinkedInstruction* list;
};
static_assert(sizeof(ScLinkedUnit) == 24);

// A constant: the use word (bit 0 read, bits 1-10 the register its literals
// were loaded into, bits 11-14 the components read), which components the
// group defines (bit c) and their values.
struct ScLinkedConstant {
  uint32_t use;
  uint32_t defined;
  float value[4];
};
static_assert(sizeof(ScLinkedConstant) == 24);

struct ScLinkedRecords {
  uint32_t constantCount;
  uint32_t unitCount;
  ScLinkedConstant* constants;
  ScLinkedUnit* units;
};
static_assert(sizeof(ScLinkedRecords) == 24);

// Vertex slot 7.
int32_t scEmitLinkedStateOutputs(ScFinalizeContext* context, ScCompileState* state, ScPatchContext* patch,
                                 uint32_t slot);

}  // namespace zticd
