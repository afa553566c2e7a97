// Recording stand-ins of the chip rendering layer's device set-up calls.
#include "cil/stub_cil_device_neighbours.h"

#include "cil/cil_device.h"

namespace zticd {

CilDeviceNeighbourCalls cilDeviceNeighbourCalls;

void cilSetupRenderDevice(CilDevice* device) { cilDeviceNeighbourCalls.renderSetups.push_back(device); }

}  // namespace zticd
