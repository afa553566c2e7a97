// Recording stand-ins of the chip rendering layer's device set-up calls.
#include "cil/stub_cil_device_neighbours.h"

#include "cil/cil_device.h"

namespace zticd {

CilDeviceNeighbourCalls cilDeviceNeighbourCalls;

void cilFillChipCaps(CilChipCaps* caps, CilDevice* device) {
  cilDeviceNeighbourCalls.capsFills.push_back({caps, device});
}

// Marker content: the image's first dword, then every bit set, so that the
// caller's changes to it show.
void cilBuildDefaultStateImage(uint32_t* image, uint32_t chipClass) {
  cilDeviceNeighbourCalls.stateImages.push_back({image, chipClass});
  image[0] = 0x54005803;
  for (uint32_t i = 1; i < kCilDefaultStateImageDwords; ++i) image[i] = 0xFFFFFFFF;
}

void cilSetupRenderDevice(CilDevice* device) { cilDeviceNeighbourCalls.renderSetups.push_back(device); }

}  // namespace zticd
