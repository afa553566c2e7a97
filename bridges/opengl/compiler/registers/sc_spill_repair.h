// Spill repair of the second binding pass: each range left without a
// register lives in a scratch slot, stored after every definition and
// loaded into a component of the scratch register before every read.
#pragma once

#include <cstdint>

#include "compiler/registers/sc_binding_graph.h"
#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScFirstSpillSlot = 4;       // slots 0-3 are the group evictions'
constexpr uint32_t kScMaxGroupScratchEntries = 12;

// The scratch codes of one instruction group's register codes.
struct ScGroupScratchEntry {
  uint32_t code;
  int32_t scratch;        // -1 until chosen
  uint32_t position;      // the group instruction that noted it last
  uint32_t kind;          // 0 plain, 1 written, 2 beside a bound operand, 3 with another code, 4 alone
  uint8_t forbidden[4];   // lanes it may not take
  int32_t partners[4];    // entry indices, -1 none
  uint32_t partnerCount;
};
static_assert(sizeof(ScGroupScratchEntry) == 40);
struct ScGroupScratchMap {
  ScMachineInstr* head;
  ScGroupScratchEntry entries[kScMaxGroupScratchEntries];
  uint32_t count;
  uint32_t pad0;
  ScGroupScratchMap* next;
};
static_assert(sizeof(ScGroupScratchMap) == 8 + 40 * kScMaxGroupScratchEntries + 8 + 8);

// 0, or 0x8007000e when memory runs out.
int32_t scRepairSpills(ScCompileState* state, ScBindGraph* graph);
// Fills the map of the group at `head`; 0 or 0x8007000e.
int32_t scAssignGroupScratch(ScCompileState* state, ScMachineInstr* head, ScGroupScratchMap* map);
// A scratch store of `code` into `slot` and a fixed stall before `instr`;
// the store, or null when memory runs out.
ScMachineInstr* scInsertScratchStore(ScCompileState* state, uint32_t slot, uint32_t code, ScMachineInstr* instr);
// A scratch load of `slot` into `code` after `instr`; the load, or null.
ScMachineInstr* scInsertScratchLoad(ScMachineInstr* instr, ScCompileState* state, uint32_t slot, uint32_t code);
// 1 when the block ends the program (control kind 21) and no emit follows
// the instruction in it.
uint32_t scIsLastUnitReadFree(const ScMachineInstr* instr, ScCompileState* state);
// The entry of `code`, appended as kind 0 when missing; -1 when full.
int32_t scFindSlotEntry(ScGroupScratchMap* map, uint32_t code);
// Notes a use of `code` of `kind` at `position` (partner: the other code's
// entry for kind 3, the forbidden lane for kind 2).
void scNoteSlotUse(ScGroupScratchMap* map, uint32_t code, uint32_t kind, uint32_t position, int32_t partner);
// The smallest component code not among `seen` (with a lane not forbidden).
uint32_t scPickEvictionSlotA(const int32_t seen[12], const uint8_t forbidden[4]);
uint32_t scPickEvictionSlotB(const int32_t seen[12]);

}  // namespace zticd
