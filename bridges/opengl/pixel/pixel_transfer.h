// The pixel-transfer descriptor: one per context, describing the source and
// target of the rectangle being converted, their addressing, and the stage
// list that converts one span; with the request the span drivers hand to
// the pipeline builder, the three routine kinds and the addressing rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/records/pixel_transfer.h"

namespace zticd {

struct GlContext;
struct PixelTransfer;

// Component counts and format classes.
bool pxIsBlockType(int32_t type);
bool pxIsPackedType(int32_t type);
int32_t pxComponentCount(int32_t type, int32_t format);
int32_t pxFormatComponents(int32_t format);
bool pxIsIntegerFormat(int32_t format);

// Addressing of the two memory sides. The target's also resets
// clampAllowed to 1 and rawValues to 0.
void pxComputeSourceAddressing(PixelTransfer* t);
void pxComputeTargetAddressing(PixelTransfer* t);

// Pixel-store fields of a side from the context's unpack or pack block.
void pxInitUnpackState(PixelTransfer* t, GlContext* gc);
void pxInitPackState(PixelTransfer* t, GlContext* gc);

// The application's memory of a read of width x height pixels under the
// pack parameters: the first pixel of its first row, the bytes from one row
// to the next, and whether its bytes are written as computed (no swap).
void pxPackAddressing(const GlContext* gc, int32_t width, int32_t height, int32_t format, int32_t type, void* data,
                      uint8_t** first, int32_t* rowStride, bool* plain);

void pxInitFramebufferSource(PixelTransfer* t, GlContext* gc, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t format);
void pxSetSourceMemory(PixelTransfer* t, int32_t width, int32_t height, int32_t format, int32_t type,
                       const void* address);
void pxSetTargetMemory(PixelTransfer* t, int32_t format, int32_t type, void* address);
void pxSetTargetMemoryAt(PixelTransfer* t, int32_t format, int32_t type, int32_t firstPixel, void* address);
void pxSetSourceClientImage(PixelTransfer* t, GlContext* gc, int32_t width, int32_t height, int32_t format,
                            int32_t type, const void* address);
void pxSetTargetClientImage(PixelTransfer* t, GlContext* gc, int32_t format, int32_t type, void* address);

// Clears the descriptor part (everything before the span buffers).
void pxClearTransfer(PixelTransfer* t);
// Appends a stage; false, leaving the list as it was, when all slots are
// taken.
bool pxAppendStage(PixelTransfer* t, PxStageFn stage);
// True when spanPixels pixels of the given working size fit a span buffer
// and, for a picked or zoomed row, the run table.
bool pxSpanFits(const PixelTransfer* t, int32_t workingPixelBytes);
// Entry i of the zoom run table; 1 (the next group) outside the table.
int32_t pxZoomRun(const PixelTransfer* t, int32_t i);

}  // namespace zticd
