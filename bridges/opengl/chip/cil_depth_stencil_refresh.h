// The depth/stencil refresh the back end runs after it has written a depth
// or stencil binding: the bound surfaces' fast-clear enables and clear
// values are loaded into the depth unit, so that a draw reads a pending
// fast clear as its clear value.
#pragma once

#include <cstdint>

namespace zticd {

struct CilDevice;
struct CilViewDesc;

// `depth` is the depth-stencil view (or null), `stencil` the separate
// stencil view (or null). A stencil view whose surface is not the depth
// view's own stencil surface is refreshed on its own.
void cilRefreshDepthStencil(CilDevice* device, CilViewDesc* depth, CilViewDesc* stencil, uint32_t** cursor);

}  // namespace zticd
