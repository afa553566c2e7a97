// The late rewriting passes over the machine instructions: each replaces one
// shape the chip cannot execute as it stands (indexed reads with a special
// source, special-register results, modified indexed sources, swizzled
// indexed reads of the vector form, modified operands of the conditional
// select, trivial jumps) by moves through new copy registers.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Machine words the passes look for and insert.
constexpr uint32_t kScCopyMoveWord = 0xD003132A;
constexpr uint32_t kScIndexedReadWord = 0x8242903B;
constexpr uint32_t kScIndexedWriteWord = 0x8243503A;
constexpr uint32_t kScSelectWord = 0x82070300;
constexpr uint32_t kScAlwaysJumpWord = 0x80201F90;
constexpr uint32_t kScAlwaysCondition = 7;
constexpr uint32_t kScBlockSkipped = 0x8;      // the block holds nothing to run
constexpr uint32_t kScBlockJumpTarget = 0x800;  // an unconditional jump lands here
constexpr uint32_t kScJumpMark = 0x10;          // second-flags bit of a kept jump
constexpr uint32_t kScSpecialRegisterResult = 0x100000;  // flag bit 20

// A new copy register (the counter itself in vector form, 4 x counter -
// 69120 in scalar form).
uint32_t scNewCopyRegister(ScCompileState* state);

// 0, or 0x8007000e when the pool is exhausted (what was inserted stays).
int32_t scExpandFlaggedSourceOps(ScCompileState* state);
int32_t scInsertResultCopies(ScCompileState* state);
int32_t scSplitIndexedSources(ScCompileState* state);
int32_t scSplitIndexedSourcesCompat(ScCompileState* state);
int32_t scSplitIndexedSourcesAlu(ScCompileState* state);
// The function count.
uint32_t scSimplifyJumps(ScCompileState* state);

}  // namespace zticd
