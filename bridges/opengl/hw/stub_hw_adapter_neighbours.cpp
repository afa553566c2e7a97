// STAND-INS for the neighbour steps of adapter opening and closing; see the
// header. Each definition goes when its owner lands.
#include "hw/stub_hw_adapter_neighbours.h"

#include <cstring>

#include "cil/cil_device_create.h"
#include "cil/os_memory.h"
#include "hw/hw_profiles.h"
#include "umd_private_adapter_info.h"

namespace zticd {

HwAdapterNeighbourCalls hwAdapterNeighbourCalls;

void cilDevicePostOpen(CilDevice* device) {
  hwAdapterNeighbourCalls.postOpens.push_back(device);
  hwAdapterNeighbourCalls.postOpenEngineMasks.push_back(device->cmContext ? device->cmContext->engineMask : 0);
}

void hwReleaseStreamBuffers(AdapterRecord*, int32_t threadSlot) {
  hwAdapterNeighbourCalls.streamBufferReleases.push_back(threadSlot);
}

uint32_t hwChooseTextureFormat(GlContext*, uint32_t, uint32_t, uint32_t) { return 0; }
BOOL hwCreateDrawableSurfaces(GlContext*, DrawableDevice*) { return FALSE; }

}  // namespace zticd
