// The final layout of the machine instructions, right before encoding: the
// index register saved and restored around instructions that overwrite it,
// the slots of the save and array records relocated, the returns of a model-4
// main body turned into jumps to the program end, and per block the waits
// compacted (no-op moves folded into them, filler waits after sample groups
// settled, transcendental operations given their extra wait) and the runs
// between texture operations and the loop ends marked.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScWaitWord = 0x80201FF0;
constexpr uint32_t kScFillerWait = 0x20000000;   // flag bit 29: the count is still to be settled
constexpr uint32_t kScIndexLoadWord = 0x8242103C;
constexpr uint32_t kScLoopEndWord = 0x81021D00;
constexpr uint32_t kScTextureSetupWord = 0x80021FA0;
constexpr uint32_t kScMoveWord = 0x8003102F;
constexpr uint32_t kScWaitLimit = 5;             // a merged count, or 10 after an index load
constexpr uint32_t kScReadDistance = 6;          // slots between a sample's write and a read

bool scIsWait(const ScMachineInstr* instr);
// Slots an instruction occupies: a wait of count n n + 1, a texture-class
// operation (or a word with bit 15) 1, any other its scalar component + 1.
uint32_t scInstrSlots(const ScMachineInstr* instr);
bool scIsTextureClass(const ScMachineInstr* instr);

// 0, 0x8007000e when the pool is exhausted, or 0x80004005 when an index
// register to save has no operand field yet (it cannot be saved).
int32_t scLayoutInstructionGroups(ScCompileState* state);
int32_t scCompactBlockWaits(ScCompileState* state, uint32_t function, uint32_t block);
void scMarkBlockRuns(ScCompileState* state, uint32_t function, uint32_t block);
// True when the move was folded (the block is then done for this run).
bool scFoldNoOpMove(ScMachineInstr* instr, ScCompileState* state, uint32_t function, uint32_t block);
int32_t scResolveSampleWait(ScCompileState* state, uint32_t function, uint32_t block, ScMachineInstr* wait);
int32_t scResolveSampleSpecialSource(ScCompileState* state, ScMachineInstr* sample);

}  // namespace zticd
