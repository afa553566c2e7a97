// Neighbour steps that adapter opening and closing call before their own
// owners land: the command contexts and the device set-up of the hardware
// context, page tracking, stream buffers, the device's post-open set-up and
// the adapter operations of later work. Each stand-in records its call; the
// command-context and device stand-ins do the least real work the adapter
// needs (kernel contexts, a chip-interface device), so that the kernel
// objects of an opened adapter exist.
#pragma once

#include <cstdint>
#include <vector>

#include "hw/hw_driver.h"

namespace zticd {

struct HwAdapterNeighbourCalls {
  std::vector<uint32_t> cmCreates;  // command-context indices
  std::vector<uint32_t> cmDestroys;
  std::vector<HwContextHead*> deviceSetups;
  std::vector<HwContextHead*> memoryFrees;
  std::vector<HwContextHead*> featureDecisions;
  std::vector<CmContext*> timestampInstalls;
  std::vector<CmContext*> timestampRemovals;
  std::vector<CilDevice*> postOpens;
  std::vector<uint32_t> postOpenEngineMasks;  // the command context's mask during the call
  std::vector<int32_t> streamBufferReleases;  // thread slots
};
extern HwAdapterNeighbourCalls hwAdapterNeighbourCalls;

// The chip-interface device's set-up once its adapter is ready.
void cilDevicePostOpen(CilDevice* device);

// Stream buffers of a thread slot.
void hwReleaseStreamBuffers(AdapterRecord* adapter, int32_t threadSlot);

// Adapter operations of later work.
uint32_t hwChooseTextureFormat(GlContext* gc, uint32_t internalFormat, uint32_t format, uint32_t type);
BOOL hwCreateDrawableSurfaces(GlContext* gc, DrawableDevice* device);

}  // namespace zticd
