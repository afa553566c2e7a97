// Neighbour steps that adapter opening and closing call before their own
// owners land: the adapter operations of later work.
#pragma once

#include <cstdint>

#include "hw/hw_driver.h"

namespace zticd {

// Adapter operations of later work.
uint32_t hwChooseTextureFormat(GlContext* gc, uint32_t internalFormat, uint32_t format, uint32_t type);
BOOL hwCreateDrawableSurfaces(GlContext* gc, DrawableDevice* device);

}  // namespace zticd
