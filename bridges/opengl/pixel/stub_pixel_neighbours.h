// Stand-ins for what the pixel path uses of modules not built yet: the
// element-size table of the command queue, the shared byte-to-float table of
// the client driver's services, the read and draw drawable records, the
// display-list packed-images flag, and the colour-table stages of the
// imaging functions, and the do-nothing entry of the dispatch tables that
// serves as the bordered fetch of the block layouts. Each goes when its
// module lands.
#pragma once

#include <cstdint>

#include "globjects/texture_records.h"
#include "pixel/pixel_transfer.h"

namespace zticd {

// Bytes per element of a GL type or driver pixel type (per 4x4 block for
// the block codes); 0 for a type it does not know.
int32_t mtqPixelTypeBytes(int32_t type);

// Entry i = i x (1/255 rounded to single precision), rounded once.
extern float icdUbyteToFloatTable[256];

// The draw drawable's stencil and colour-index bit counts.
int32_t pxDrawStencilBits(const GlContext* gc);
int32_t pxDrawIndexBits(const GlContext* gc);
// The read drawable: height, and whether its rows are stored bottom-up
// (counts only for the window-system framebuffer).
int32_t pxReadDrawableHeight(const GlContext* gc);
bool pxReadDrawableBottomUp(const GlContext* gc);
// Non-zero while a display list whose images are stored tightly packed
// executes. No display list stores images yet; tests set it.
extern uint8_t pxStubPackedImages;
bool pxPackedImagesActive(const GlContext* gc);

// The three colour-table stages: no table is applied yet, the span passes
// unchanged (RGBA floats).
void pxColorTableStage(GlContext* gc, PixelTransfer* t, const void* in, void* out);
void pxPostConvColorTableStage(GlContext* gc, PixelTransfer* t, const void* in, void* out);
void pxPostMatrixColorTableStage(GlContext* gc, PixelTransfer* t, const void* in, void* out);
// Returns at once and touches nothing.
void nopArgBytes24(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y, int32_t x,
                   uint8_t* texel);

}  // namespace zticd
