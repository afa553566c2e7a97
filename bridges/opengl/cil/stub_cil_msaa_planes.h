// The clear of a depth-stencil view that attaching and detaching depth
// planes make through the view clear (cilClearViews), until its descriptor
// carries a depth-stencil view and the depth and stencil values.
// stub_cil_msaa_planes.cpp records the calls; tests read and clear the
// record and may make a call fail.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "cil/cil_device.h"

namespace zticd {

struct CilViewDesc;
struct CilResource;

struct CilDepthViewClear {
  CilViewDesc* view;
  uint32_t flags;        // 0x2 depth, 0x4 stencil, 0x20, 0x40, 0x40000
  uint32_t depthBits;    // the depth plane's clear value
  uint32_t depth;        // the clear value of its first-level companion
  uint32_t stencilByte;
};
HRESULT cilClearDepthView(CilDevice* device, const CilDepthViewClear* clear);

struct CilMsaaPlaneNeighbourCalls {
  struct Clear {
    CilResource* resource;
    uint32_t subresource;
    uint32_t sliceCount;
    uint32_t flags;
    uint32_t depthBits;
    uint32_t depth;
    uint32_t stencilByte;
    uint32_t viewPaired;  // bit 0 of the view's flags word
  };
  std::vector<Clear> depthClears;
  HRESULT depthClearStatus = 0;
};
extern CilMsaaPlaneNeighbourCalls cilMsaaPlaneNeighbourCalls;

}  // namespace zticd
