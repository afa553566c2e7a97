// Neighbour steps that adapter opening and closing call before their own
// owners land: stream buffers and the adapter operations of later work. Each
// stand-in records its call.
#pragma once

#include <cstdint>
#include <vector>

#include "hw/hw_driver.h"

namespace zticd {

struct HwAdapterNeighbourCalls {
  std::vector<int32_t> streamBufferReleases;  // thread slots
};
extern HwAdapterNeighbourCalls hwAdapterNeighbourCalls;

// Stream buffers of a thread slot.
void hwReleaseStreamBuffers(AdapterRecord* adapter, int32_t threadSlot);

// Adapter operations of later work.
uint32_t hwChooseTextureFormat(GlContext* gc, uint32_t internalFormat, uint32_t format, uint32_t type);
BOOL hwCreateDrawableSurfaces(GlContext* gc, DrawableDevice* device);

}  // namespace zticd
