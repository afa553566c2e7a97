// Bringing compressed or fast-cleared subresources back to plain pixels
// before something that does not understand that form reads or partly
// overwrites them: the decision per subresource, the colour resolve and the
// depth-stencil resolve.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

struct CilRect {
  int32_t left, top, right, bottom;
};

// Callers zero-fill the request.
struct CilResolveRequest {
  uint32_t code;
  CilResource* resource;
  uint32_t subresource;
  const CilRect* rect;  // with code 0x400 only
};

enum : uint32_t {
  kCilResolveMarkResolved = 0x1,
  kCilResolveDepthShadow = 0x2,
  kCilResolveStencilShadow = 0x4,
  kCilResolveExpandSlices = 0x8,
  kCilResolveExpandDepth = 0x10,
  kCilResolveExpandStencil = 0x20,
  kCilResolveFirstPlane = 0x40,  // depth: from the shadow into the resource
  kCilResolveSecondPlane = 0x80,
  kCilResolveForWrite = 0x100,
  kCilResolveAuxPending = 0x200,
  kCilResolveRect = 0x400,
};

// Slice clear flags.
constexpr uint32_t kCilSliceFastClear = 0x1;
constexpr uint32_t kCilSliceExpanded = 0x2;

HRESULT cilResolveColorSubresource(CilDevice* device, CilResolveRequest* request, uint32_t** cursor);
HRESULT cilResolveDepthSubresource(CilDevice* device, CilResolveRequest* request, uint32_t** cursor);
// Decides and runs the resolve a subresource needs before a read (write 0)
// or a write (1); also declared with the resource calls.
HRESULT cilResolveSubresource(CilDevice* device, CilResource* resource, uint32_t subresource, uint32_t write);

}  // namespace zticd
