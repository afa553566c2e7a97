// Stand-ins of the neighbours the control code calls (see stub_control_neighbours.h):
// each records its call and answers a failure; none reports work it did not
// do. The code that builds a neighbour deletes its stand-in here.
#include "adapter/adapter_lifecycle.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"

BOOLEAN ZtgmGetViewCurrentTiming(AdapterContext*, uint32_t, uint32_t*) {
  ZtgmStubRecord("ZtgmGetViewCurrentTiming");
  return FALSE;
}
// No output reports HD audio or a monitor-switch record
// until the display code keeps them; a test may choose the answers.
BOOLEAN ZtgmDeviceHasHdAudio(AdapterContext*, uint32_t) {
  ZtgmStubRecord("ZtgmDeviceHasHdAudio");
  return static_cast<BOOLEAN>(ZtgmStubResult("ZtgmDeviceHasHdAudio", FALSE));
}
BOOLEAN ZtgmDeviceHasMonitorSwitch(AdapterContext*, uint32_t) {
  ZtgmStubRecord("ZtgmDeviceHasMonitorSwitch");
  return static_cast<BOOLEAN>(ZtgmStubResult("ZtgmDeviceHasMonitorSwitch", FALSE));
}

