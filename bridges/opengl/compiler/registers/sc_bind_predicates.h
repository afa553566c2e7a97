// The first binding pass: the predicate registers (register file 1) get one
// of six hardware predicates each, the entry condition predicate 7; when
// they run out, spill code keeps the failed predicates in general registers
// and the pass colours again.
#pragma once

#include <cstdint>

#include "compiler/registers/sc_binding_graph.h"
#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScPredicateColours = 6;
constexpr uint32_t kScEntryConditionPredicate = 7;
constexpr uint32_t kScPackedLoadWord = 0x8243102A;   // bit extract from a packed spill register
constexpr uint32_t kScPackedClearWord = 0x824B1240;  // AND with a literal
constexpr uint32_t kScPackedInsertWord = 0x828F0B80; // bit insert
constexpr uint32_t kScPredicateSpillFlag = 0x4;      // workspace flag: rebuild file 0 before the second pass
constexpr uint32_t kScSpillBase = 0x15C0;            // the first spill register
constexpr uint32_t kScFirstReloadCode = 0x300C;

// 0, or the negative code of the failing step.
int32_t scBindRegistersFirst(ScCompileState* state);
// 0, 0x80004001 when a node failed, or out of memory.
int32_t scColourPredicateGraph(ScCompileState* state, ScBindGraph* graph);
// 1 when node (or its whole group) got a colour, 0 when none was free.
uint32_t scChoosePredicateRegister(ScCompileState* state, ScBindGraph* graph, uint32_t node);

// ---- spill code ----
// Mode 0: a general register per predicate; mode 1: sixteen to a register.
int32_t scSpillPredicates(ScCompileState* state, ScBindGraph* graph, uint32_t mode);
int32_t scInsertPredicateReload(ScCompileState* state, ScMachineInstr* use, uint32_t code, uint32_t location);
int32_t scInsertPackedPredicateLoad(ScCompileState* state, ScMachineInstr* use, uint32_t code, uint32_t location);
int32_t scInsertPackedPredicateStore(ScCompileState* state, ScMachineInstr* def, uint32_t temp, uint32_t location,
                                     uint32_t slot);

}  // namespace zticd
