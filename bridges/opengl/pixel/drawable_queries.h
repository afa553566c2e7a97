// What the pixel path reads of the context's read and draw drawables: their
// sizes, their row order and the draw drawable's stencil and colour-index
// bit counts.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// The draw drawable's stencil and colour-index bit counts (the context's
// visual while no drawable is attached).
int32_t pxDrawStencilBits(const GlContext* gc);
int32_t pxDrawIndexBits(const GlContext* gc);
// The read drawable's height and width (0 without one), and whether its
// rows are stored bottom-up (counts only for the window-system framebuffer).
int32_t pxReadDrawableHeight(const GlContext* gc);
int32_t pxReadDrawableWidth(const GlContext* gc);
bool pxReadDrawableBottomUp(const GlContext* gc);
// The draw drawable's rows run downward (window-system framebuffer only).
bool pxDrawDrawableBottomUp(const GlContext* gc);

}  // namespace zticd
