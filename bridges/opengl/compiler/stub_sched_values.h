// Stand-ins for what the scheduler reads of the general-register value
// tables, until those tables are built: the number of values live at a
// block's start and the change in live values when an instruction issues.
// They steer only the choice among ready instructions (the register-
// pressure tier), never whether an order is legal: each answers 0, so the
// issue loop stays in its first tier and schedules by priority alone.
// Replaced by the register-pressure estimate over the value tables.
#pragma once

#include <cstdint>

namespace zticd {

struct ScCompileState;
struct ScMachineInstr;
struct ScScheduleState;

// 0 into *liveCount; 0.
int32_t scCountLiveValues(ScCompileState* state, uint32_t function, uint32_t block, uint32_t* liveCount);
// 0.
int32_t scPressureDelta(ScCompileState* state, const ScMachineInstr* instr, int32_t step);
// 0.
int32_t scSuccessorPressure(int32_t node, const ScScheduleState* state);

}  // namespace zticd
