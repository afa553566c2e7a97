// The span drivers: a transfer with the framebuffer on one side builds its
// routine list once and runs one span loop over the rectangle, row by row;
// with the zoomed-row run table and the two-pass copy of overlapping
// rectangles.
#pragma once

#include <cstdint>

#include "pixel/pixel_transfer.h"

namespace zticd {

void pxDrawPixels(int32_t targetKind, PixelTransfer* t, GlContext* gc);
void pxReadPixels(int32_t sourceKind, PixelTransfer* t, GlContext* gc);
void pxCopyPixels(PixelTransfer* t, GlContext* gc);
void pxCopyPixelsToTexture(PixelTransfer* t, GlContext* gc);
void pxComputeZoomRuns(PixelTransfer* t);

// The loops, by stage count (0, 1, 2, more) and the delayed form.
#define PX_LOOP(name) void name(GlContext* gc, PixelTransfer* t)
PX_LOOP(pxDrawSpans0);
PX_LOOP(pxDrawSpans1);
PX_LOOP(pxDrawSpans2);
PX_LOOP(pxDrawSpansN);
PX_LOOP(pxDrawSpansDelayed);
PX_LOOP(pxReadSpans0);
PX_LOOP(pxReadSpans1);
PX_LOOP(pxReadSpans2);
PX_LOOP(pxReadSpansN);
PX_LOOP(pxReadSpansDelayed);
PX_LOOP(pxCopySpans0);
PX_LOOP(pxCopySpans1);
PX_LOOP(pxCopySpans2);
PX_LOOP(pxCopySpansN);
PX_LOOP(pxCopySpansDelayed);
#undef PX_LOOP
void pxCopySpansOverlapped(GlContext* gc, PixelTransfer* t, int32_t stageCount);

}  // namespace zticd
