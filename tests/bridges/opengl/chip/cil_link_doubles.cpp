// The doubles of cil_link_doubles.h, under the linker's wrapped names.
#include "cil_link_doubles.h"

#include <cstring>

#include "chip/cil_clear_views.h"
#include "chip/cil_fast_clear.h"

namespace zticd {

CilLinkDoubles cilLinkDoubles = {};

}  // namespace zticd

using zticd::CilBltDesc;
using zticd::CilDevice;
using zticd::CilResolveRequest;
using zticd::CilResource;
using zticd::cilLinkDoubles;

extern "C" {

HRESULT __wrap__ZN5zticd13cilClearViewsEPNS_9CilDeviceEPKNS_12CilClearDescE(CilDevice*,
                                                                          const zticd::CilClearDesc* desc) {
  zticd::CilLinkDoubles::Clear c = {desc->colorViews[0], desc->flags, desc->writeMasks[0], {}, nullptr, 0, 0, 0,
                                     desc->depthBits, 0, desc->stencilByte};
  std::memcpy(c.packed, desc->packedColors[0], sizeof(c.packed));
  std::memcpy(&c.depth, &desc->depth, sizeof(c.depth));
  if (const zticd::CilViewDesc* v = desc->depthView) {
    c.depthResource = v->resource;
    c.depthSubresource = v->subresource;
    c.depthSliceCount = v->sliceCount;
    c.depthViewPaired = v->words[0] & 1;
  }
  cilLinkDoubles.clears.push_back(c);
  return cilLinkDoubles.clearStatus;
}

HRESULT __wrap__ZN5zticd17cilFillClearStateEjjjPKNS_17CilClearStateFillE(uint32_t subresource, uint32_t start,
                                                                        uint32_t size,
                                                                        const zticd::CilClearStateFill* fill) {
  cilLinkDoubles.clearStateFills.push_back({subresource, start, size, fill->companion, fill->slice, fill->count,
                                            fill->byteOffset, fill->whole, fill->cursor});
  return 0;
}

HRESULT __wrap__ZN5zticd24cilPrepareResourceForUseEPNS_9CilDeviceEPKNS_11CilViewDescEPPj(CilDevice*,
                                                                                  const zticd::CilViewDesc* view,
                                                                                  uint32_t**) {
  cilLinkDoubles.prepares.push_back(view);
  return cilLinkDoubles.prepareStatus;
}

int __wrap__ZN5zticd6cilBltEPNS_9CilDeviceEPKNS_10CilBltDescE(CilDevice*, const CilBltDesc* desc) {
  cilLinkDoubles.blts.push_back(*desc);
  return cilLinkDoubles.bltStatus;
}

HRESULT __wrap__ZN5zticd8cilBlt3dEPNS_9CilDeviceEPKNS_10CilBltDescE(CilDevice*, const CilBltDesc* desc) {
  cilLinkDoubles.blt3ds.push_back(*desc);
  return cilLinkDoubles.blt3dStatus;
}

int __wrap__ZN5zticd14cilBltDispatchEPNS_9CilDeviceEPKNS_10CilBltDescE(CilDevice*, const CilBltDesc* desc) {
  cilLinkDoubles.dispatches.push_back(*desc);
  return cilLinkDoubles.dispatchStatus;
}

int __wrap__ZN5zticd23cilBltSubresourceRegionEPKNS_10CilBltDescEPNS_9CilDeviceE(const CilBltDesc* desc, CilDevice*) {
  cilLinkDoubles.regionBlts.push_back(*desc);
  if (cilLinkDoubles.regionFailFirst) {
    --cilLinkDoubles.regionFailFirst;
    return static_cast<int>(0x80004005u);
  }
  return cilLinkDoubles.regionStatus;
}

bool __wrap__ZN5zticd16cilCanInlineBlitEPKNS_10CilBltDescEPKNS_9CilDeviceE(const CilBltDesc*, const CilDevice*) {
  return cilLinkDoubles.inlineAccepts;
}

HRESULT __wrap__ZN5zticd13cilInlineBlitEPNS_9CilDeviceEPKNS_10CilBltDescE(CilDevice*, const CilBltDesc* desc) {
  cilLinkDoubles.inlineBlits.push_back(*desc);
  return cilLinkDoubles.inlineStatus;
}

bool __wrap__ZN5zticd16cilCanTiledWriteEPKNS_10CilBltDescEPKNS_9CilDeviceE(const CilBltDesc*, const CilDevice*) {
  return cilLinkDoubles.tiledAccepts;
}

HRESULT __wrap__ZN5zticd13cilTiledWriteEPNS_9CilDeviceEPKNS_10CilBltDescE(CilDevice*, const CilBltDesc* desc) {
  cilLinkDoubles.tiledWrites.push_back(*desc);
  return cilLinkDoubles.tiledStatus;
}

int __wrap__ZN5zticd25cilDestroyStagingResourceEPNS_9CilDeviceEPNS_11CilResourceE(CilDevice*, CilResource* r) {
  cilLinkDoubles.stagingReleased.push_back(r);
  return 0;
}

HRESULT __wrap__ZN5zticd26cilResolveColorSubresourceEPNS_9CilDeviceEPNS_17CilResolveRequestEPPj(
    CilDevice*, CilResolveRequest* request, uint32_t**) {
  cilLinkDoubles.colourResolves.push_back(*request);
  if ((request->code & 0x400) && request->rect) cilLinkDoubles.colourResolveRects.push_back(*request->rect);
  return cilLinkDoubles.colourResolveStatus;
}

HRESULT __wrap__ZN5zticd26cilResolveDepthSubresourceEPNS_9CilDeviceEPNS_17CilResolveRequestEPPj(
    CilDevice*, CilResolveRequest* request, uint32_t**) {
  cilLinkDoubles.depthResolves.push_back(*request);
  return cilLinkDoubles.depthResolveStatus;
}

}  // extern "C"
