// Stand-ins of the neighbours the control code calls (see stub_control_neighbours.h):
// each records its call and answers a failure; none reports work it did not
// do. The code that builds a neighbour deletes its stand-in here.
#include "adapter/adapter_lifecycle.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"

namespace {
constexpr uint32_t kNotDone = kIoInvalidFunction;
}  // namespace

BOOLEAN ZtgmGetViewCurrentTiming(AdapterContext*, uint32_t, uint32_t*) {
  ZtgmStubRecord("ZtgmGetViewCurrentTiming");
  return FALSE;
}
// The monitor query's answers come from the monitor configuration; until
// that lands a test may answer through a function of its own.
uint32_t ZtgmQueryPackedPixelMonitorInfo(AdapterContext*, const uint32_t* input, uint32_t* output) {
  ZtgmStubRecord("ZtgmQueryPackedPixelMonitorInfo");
  using Answer = uint32_t (*)(const uint32_t* input, uint32_t* output);
  const auto answer =
      reinterpret_cast<Answer>(static_cast<intptr_t>(ZtgmStubResult("ZtgmQueryPackedPixelMonitorInfo", 0)));
  return answer ? answer(input, output) : kNotDone;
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

