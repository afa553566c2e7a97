// Link-time doubles of blit entries for unit tests that look at one blit
// path at a time. A test program that links cil_link_doubles.cpp and wraps
// an entry (zt_wrap_cil_entries in this folder's CMakeLists.txt) has every
// call of that entry recorded and answered here instead of running it.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "chip/cil_blt.h"
#include "chip/cil_resolve.h"

namespace zticd {

struct CilLinkDoubles {
  // cilBlt
  std::vector<CilBltDesc> blts;
  int bltStatus = 0;
  // cilBlt3d
  std::vector<CilBltDesc> blt3ds;
  HRESULT blt3dStatus = 0;
  // cilBltDispatch
  std::vector<CilBltDesc> dispatches;
  int dispatchStatus = 0;
  // cilBltSubresourceRegion; failFirst calls answer 0x80004005 first.
  std::vector<CilBltDesc> regionBlts;
  int regionStatus = 0;
  uint32_t regionFailFirst = 0;
  // The packet upload paths.
  bool inlineAccepts = false;
  bool tiledAccepts = false;
  HRESULT inlineStatus = 0;
  HRESULT tiledStatus = 0;
  std::vector<CilBltDesc> inlineBlits;
  std::vector<CilBltDesc> tiledWrites;
  // cilDestroyStagingResource: the resources handed back (not destroyed).
  std::vector<CilResource*> stagingReleased;
  // cilResolveColorSubresource: the requests as they came (the rectangle
  // pointer not followed).
  std::vector<CilResolveRequest> colourResolves;
  HRESULT colourResolveStatus = 0;
  // The rectangles of those with code bit 0x400, copied as they came.
  std::vector<CilRect> colourResolveRects;
  // cilResolveDepthSubresource, likewise.
  std::vector<CilResolveRequest> depthResolves;
  HRESULT depthResolveStatus = 0;
  // cilClearViews: the first colour view, flags and first packed colour of
  // each descriptor handed over, and what its depth-stencil view named then
  // (its resource, subresource, slice count and paired bit) with the depth
  // and stencil values.
  struct Clear {
    const void* colourView;
    uint32_t flags;
    uint32_t writeMask;
    uint32_t packed[4];
    CilResource* depthResource;
    uint32_t depthSubresource, depthSliceCount, depthViewPaired;
    uint32_t depthBits;
    uint32_t depth;  // the float's bits
    uint32_t stencilByte;
  };
  std::vector<Clear> clears;
  HRESULT clearStatus = 0;
  // cilFillClearState: the arguments of each call.
  struct Fill {
    uint32_t subresource, start, size;
    CilAllocRecord* companion;
    uint32_t slice, count, byteOffset, whole;
    uint32_t** cursor;
  };
  std::vector<Fill> clearStateFills;
  // cilPrepareResourceForUse: the views as they came, and the answer.
  std::vector<const void*> prepares;
  HRESULT prepareStatus = 0;
};

extern CilLinkDoubles cilLinkDoubles;

}  // namespace zticd
