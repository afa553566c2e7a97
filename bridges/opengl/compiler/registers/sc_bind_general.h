// The second binding pass: every range of register file 0 (temporaries,
// interface and indexable-array registers) gets a component code
// 4 x register + component, written into the instructions; ranges left
// without one are repaired with scratch spill code.
#pragma once

#include <cstdint>

#include "compiler/registers/sc_binding_graph.h"
#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScGeneralColours = 63;   // registers of four components
constexpr uint32_t kScGeometryColours = 15;  // in geometry programs
constexpr uint32_t kScBoundOperandKind = 16; // a bound general-register component code
constexpr uint32_t kScSplitStackEntries = 128;
constexpr uint32_t kScHasArraysFlag = 0x100;     // compile-state flag word: the program has indexable arrays
constexpr uint32_t kScAssignOutputsFlag = 0x80;  // compile-state flag word

inline bool scIsGeometryProgram(const ScCompileState* s) { return s->version >> 16 == kScKindGeometry; }
inline bool scInInputBlock(uint32_t code) { return code >= kScInputMapBase && code < kScOutputMapBase; }
inline bool scInOutputBlock(uint32_t code) { return code >= kScOutputMapBase && code < kScIndexableArrayBase; }

// 0 on success (also when spill repair ran), else the negative code.
int32_t scBindRegistersSecond(ScCompileState* state);
// 0 when every node got a colour or a split, 0x80004001 when nodes failed,
// 0x8007000e when memory ran out.
int32_t scColourRegisterGraph(ScCompileState* state, ScBindGraph* graph, uint32_t colours);
// Outputs that only copy one input register take that input's registers.
void scShareOutputWithInput(ScCompileState* state, ScBindGraph* graph);
// 1 when the output copy table names a component of input register `reg`.
uint32_t scIsInputUsedByOutputTable(ScCompileState* state, uint32_t reg);
// Writes `colour` into the results and sources of the range's instructions.
void scBindRangeOperands(ScCompileState* state, uint32_t range, uint32_t colour);

// ---- register choice ----
// 1 coloured; 0 with *split 0 failed; 0 with *split 1: split node *node.
// *node -1 is the marker of the input-mapped array.
uint32_t scChooseRegister(ScCompileState* state, ScBindGraph* graph, int32_t* node, uint32_t colours,
                          uint32_t* split);
// 1 when the input node got a colour, 0 when a split is needed.
uint32_t scChooseInputRegister(ScCompileState* state, ScBindGraph* graph, uint32_t node, uint32_t code);
// The lowest multiple of 4 below 256 where 4 x count codes are free of the
// colours of every node that interferes with a node of the array; 256 none.
uint32_t scFindFreeRegisterBlock(const ScBindGraph* graph, const ScBindArray* array, uint32_t count);
uint32_t scRegisterBlockIsFree(uint32_t start, const uint32_t mask[8], uint32_t count);
// The input-map entry of input register number `reg` (registers from 32
// through the input records).
uint32_t scInputMapEntryOf(const ScCompileState* state, uint32_t reg);

// ---- live-range splitting ----
// A copy of the range's register before the chosen read; the new node,
// 0x8007000e when memory runs out, or kScCannotSplit when there is no read
// to copy before (a split copy whose only read is the one it was made for)
// or the graph has no room left: the program's operands cannot be placed.
constexpr int32_t kScCannotSplit = static_cast<int32_t>(0x80004005);
int32_t scSplitRange(ScCompileState* state, ScBindGraph* graph, uint32_t range);
// For each of up to four member nodes (-1 none): clears flag bit 25 and
// expands into one instruction per component every instruction with extra
// components that defines an entry of its range, and every such reader of
// those entries, except texture and interpolation operations; when none of
// those was met the members stop being grouped. 0 or out of memory.
int32_t scExpandGroupInstructions(ScCompileState* state, ScBindGraph* graph, const int32_t members[4]);
// Expands `instr` (extra-component count n, not a texture or
// interpolation operation) into n + 1 instructions of one component each,
// moving the entries it defines and the links it reads at component j to
// the copy for j; a guarded instruction's copies run under the predicate
// register its guard was bound to. 0 or out of memory.
int32_t scExpandMachineInstr(ScCompileState* state, ScMachineInstr* instr);
// The use link before whose instruction the copy goes (-1 none), and in
// geometry programs the components that instruction reads of the range.
int32_t scChooseSplitUse(int32_t range, ScCompileState* state, const ScBindGraph* graph, uint32_t* mask);
// The components source `position` reads for the lanes of the write mask.
uint32_t scComponentsReadBySource(uint32_t position, const ScMachineInstr* instr);

}  // namespace zticd
