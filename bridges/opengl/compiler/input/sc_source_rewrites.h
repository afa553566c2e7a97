// Source-level rewrites before translation: in model-4 programs a division
// by a square root becomes a multiplication by the reciprocal square root;
// in models 1-3 NRM expands into DP3, RSQ and MUL and SUB becomes ADD with
// a negated operand; then like operations are regrouped so that operands
// of one component combine first (sc_source_reassociation.h).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Does source k of the instruction read the register (number, type) in
// one of the components? Every selector counts, and a relatively addressed
// source of the type reads it all. scReadsRegister asks it of every source.
bool scSourceReadsRegister(const ScInstr* instr, uint32_t k, uint32_t components, uint32_t number, uint32_t type);
bool scReadsRegister(const ScInstr* instr, uint32_t components, uint32_t number, uint32_t type);

// Is the register's value (the given components, less those `instr`
// itself writes) read after `instr`? 0 when the rest of the block
// overwrites it first, 1 when a read follows; at the block's end 255 for a
// program of several functions or inside a loop, 0 for a program of one
// code block, else 1 when a later block of function 0 reads it. The
// workspace's loop depth tells whether the block lies inside a loop.
uint32_t scIsReadLater(const ScInstr* instr, uint32_t components, const ScCompileState* state,
                       const ScInstr* blockEnd, uint32_t registerNumber, uint32_t registerType);
// Calls `visit` for every code block that is not removed, keeping the
// workspace's loop depth (cleared before, restored after); stops at the
// first non-zero answer and returns it.
int32_t scForEachSourceBlock(ScCompileState* state, int32_t (*visit)(ScCompileState*, ScBlock*, void*), void* context);
// 0 or out of memory.
int32_t scRewriteSqrtDiv(ScCompileState* state);
int32_t scExpandNrmAndSub(ScCompileState* state);
int32_t scRewriteTwoSourceOps(ScCompileState* state);

}  // namespace zticd
