// Per-fragment tests and framebuffer-write state of a GL context: stencil,
// alpha, blend, logic op, clear values, colour masks, colour clamping,
// sample coverage and the window-system draw and read buffers. The depth
// function, depth write mask, clear depth, clear accumulation colour, index
// mask, hints and the last glDrawBuffer / glReadBuffer arguments are fields
// of the context record itself.
#pragma once

#include <cstdint>

#include "context/records/fragment_state.h"

namespace zticd {

struct GlContext;

// Context creation: blend, alpha, logic op, clear colour, colour masks,
// clamps, the draw buffer and the raster-position defaults.
int32_t gcInitFragmentState(GlContext* gc);
// Context creation: both stencil faces and their copies.
int32_t gcInitStencilState(GlContext* gc);

}  // namespace zticd
