// The list operations of the instruction representation: creating, copying,
// comparing, inserting, moving and removing instructions while function and
// block boundaries, branch links and use counts stay consistent. A cursor is
// the caller's variable holding the current instruction; insertion moves it
// to the new one.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// ---- source level ----
// A zeroed instruction from the pool, or null when the pool cannot grow.
ScInstr* scNewInstr(ScCompileState* state);
// Links `instr` (a new one when null) before (before = 1) or after (0) the
// cursor's instruction; 0 or out of memory.
int32_t scInsertInstr(ScInstr* instr, ScCompileState* state, ScInstr** cursor, uint32_t before);
// Unlinks it from its neighbours; its next instruction.
ScInstr* scUnlinkInstr(ScInstr* instr);
void scCopyInstrContent(ScInstr* target, const ScInstr* source);
uint32_t scSameOperand(const ScOperand* a, const ScOperand* b);
uint32_t scSameOperandExact(const ScOperand* a, const ScOperand* b);

// ---- machine level ----
void scResetMachineInstr(ScMachineInstr* instr);
int32_t scInsertMachineInstr(ScCompileState* state, ScMachineInstr* instr, ScMachineInstr** cursor, uint32_t before);
int32_t scInsertMachineInstrInBlock(ScCompileState* state, ScMachineInstr** cursor, uint32_t before);
void scCopyMachineInstr(ScMachineInstr* target, const ScMachineInstr* source);
void scReplaceBlockBoundary(ScCompileState* state, uint32_t function, ScMachineInstr* instr, ScBlock* giving,
                            ScBlock* receiving, ScMachineInstr* anchor);
ScMachineInstr* scRedirectBlockRefs(ScCompileState* state, uint32_t function, uint32_t block, ScMachineInstr* from,
                                    ScMachineInstr* to);
// Removes it from its function and block; its previous instruction.
ScMachineInstr* scRemoveMachineInstr(uint32_t function, ScMachineInstr* instr, ScCompileState* state, uint32_t block);
void scReplaceFirstInstr(ScCompileState* state, ScMachineInstr* from, ScMachineInstr* to);
int32_t scCountBetweenInstrs(ScCompileState* state, const ScMachineInstr* a, const ScMachineInstr* b);
// -1 for none or a never-taken flow word (operation 6144-7167, condition
// 0); else the decremented use count.
int32_t scDecrementUseCount(ScMachineInstr* instr);

// ---- call edges ----
// Index of a new edge record, or -1 when the table cannot grow.
int32_t scNewCallEdge(ScCompileState* state);
// (b, block, value) at the head of a's callees, (a, block, value) at the
// head of b's callers; the second record's index, or -1.
int32_t scAddBlockEdge(ScCompileState* state, uint32_t a, uint32_t b, uint32_t block, uint32_t value);

}  // namespace zticd
