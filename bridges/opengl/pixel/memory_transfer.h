// Memory-to-memory transfers (texture uploads and downloads, imaging loads
// and reads): the routine list of the transfer, the padding of
// block-compressed images to whole bands of four rows, and the row loops;
// with the byte sizes of tightly packed images.
#pragma once

#include <cstdint>

#include "pixel/pixel_transfer.h"

namespace zticd {

void pxTransferImage(PixelTransfer* t, GlContext* gc, uint8_t applyTransfer);
void pxRunOneStageRows(GlContext* gc, PixelTransfer* t);
void pxRunTwoStageRows(GlContext* gc, PixelTransfer* t);
void pxRunStageChainRows(GlContext* gc, PixelTransfer* t);
using PxRowLoopFn = void (*)(GlContext* gc, PixelTransfer* t);
void pxRunImageSlices(GlContext* gc, PixelTransfer* t, PxRowLoopFn loop);

int32_t pxImageSize2D(int32_t format, int32_t type, int32_t width, int32_t height);
int32_t pxImageSize3D(int32_t format, int32_t type, int32_t width, int32_t height, int32_t depth);

}  // namespace zticd
