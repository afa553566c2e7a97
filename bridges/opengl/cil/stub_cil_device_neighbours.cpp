// Recording stand-ins of the chip rendering layer's device set-up calls.
#include "cil/stub_cil_device_neighbours.h"

#include "cil/cil_device.h"

namespace zticd {

CilDeviceNeighbourCalls cilDeviceNeighbourCalls;

// The first calls since the last reset, in storage taken once: a long
// program does not grow the list.
void cilSetupRenderDevice(CilDevice* device) {
  if (cilDeviceNeighbourCalls.renderSetups.size() < 4096) {
    cilDeviceNeighbourCalls.renderSetups.reserve(4096);
    cilDeviceNeighbourCalls.renderSetups.push_back(device);
  }
}

}  // namespace zticd
