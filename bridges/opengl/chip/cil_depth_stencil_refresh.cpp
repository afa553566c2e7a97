// The depth/stencil refresh after a depth or stencil binding.
#include "chip/cil_depth_stencil_refresh.h"

#include "chip/cil_fast_clear.h"
#include "cil/cil_resource.h"

namespace zticd {

namespace {

// The stencil surface a depth-stencil view's resource carries: itself when
// it holds stencil, else the partner of its depth group.
const CilResource* stencilSurfaceOf(const CilResource* r) {
  if (!r) return nullptr;
  if (r->usage & kCilUsageStencil) return r;
  return r->depthGroup ? r->depthGroup->stencil : nullptr;
}

}  // namespace

void cilRefreshDepthStencil(CilDevice* device, CilViewDesc* depth, CilViewDesc* stencil, uint32_t** cursor) {
  if (!device || !cursor) return;
  if (depth && depth->resource) cilBindDepthStencilFastClear(device, depth, cursor);
  if (!stencil || !stencil->resource) return;
  if (depth && depth->resource && stencilSurfaceOf(depth->resource) == stencil->resource) return;
  cilBindDepthStencilFastClear(device, stencil, cursor);
}

}  // namespace zticd
