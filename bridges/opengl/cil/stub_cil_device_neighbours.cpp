// Recording stand-ins of the chip rendering layer's device set-up calls.
#include "cil/stub_cil_device_neighbours.h"

namespace zticd {

CilDeviceNeighbourCalls cilDeviceNeighbourCalls;

void cilFillChipCaps(CilChipCaps* caps, CilDevice* device) {
  cilDeviceNeighbourCalls.capsFills.push_back({caps, device});
}

void cilSetupRenderDevice(CilDevice* device) { cilDeviceNeighbourCalls.renderSetups.push_back(device); }

}  // namespace zticd
