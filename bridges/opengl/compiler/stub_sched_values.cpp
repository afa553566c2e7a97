// Stand-ins for the register-pressure estimate (see stub_sched_values.h).
#include "compiler/stub_sched_values.h"

namespace zticd {

int32_t scCountLiveValues(ScCompileState*, uint32_t, uint32_t, uint32_t* liveCount) {
  *liveCount = 0;
  return 0;
}

int32_t scPressureDelta(ScCompileState*, const ScMachineInstr*, int32_t) { return 0; }

int32_t scSuccessorPressure(int32_t, const ScScheduleState*) { return 0; }

}  // namespace zticd
