// Mipmap generation on the GPU: the resolve mode's downsampling pass, which
// halves a whole tiled level per register-programmed operation, or one
// filtered 3D-engine blit per level, array slice and depth slice.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "chip/cil_views.h"

namespace zticd {

struct CilMipRequest {
  const CilViewDesc* view;  // resource, first subresource, mip count, array size, format
  uint32_t filter;          // the blit filter; 2 and 3 allow the downsampling pass
};

int cilGenerateMips(CilDevice* device, const CilMipRequest* request);
int cilGenerateMipsDownsample(CilDevice* device, const CilMipRequest* request);
int cilGenerateMips3D(CilDevice* device, const CilMipRequest* request);

}  // namespace zticd
