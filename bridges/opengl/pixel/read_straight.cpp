// The reads the chip layer writes straight into the application's memory:
// the formats whose values come out of an 8-bit colour buffer unchanged when
// no transfer or imaging operation is on (each byte b reads as b, or as the
// float b / 255 of the shared table), and the pack addressing they take.
#include "pixel/read_straight.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "pixel/pixel_transfer.h"
#include "pixel/framebuffer_access.h"
#include "pixel/transfer_summary.h"

namespace zticd {

namespace {

constexpr uint32_t kImagingStages = kPxImagingColorTable | kPxImagingConvolution | kPxImagingPostConvScaleBias |
                                    kPxImagingPostConvColorTable | kPxImagingColorMatrix |
                                    kPxImagingPostMatrixScaleBias | kPxImagingPostMatrixColorTable |
                                    kPxImagingHistogram | kPxImagingMinmax;

struct StraightForm {
  uint32_t format, type;
  uint8_t floats, redFirst;
};
constexpr StraightForm kForms[] = {
    {GL_RGBA, GL_UNSIGNED_BYTE, 0, 1},
    {GL_BGRA, GL_UNSIGNED_BYTE, 0, 0},
    {GL_RGB, GL_FLOAT, 1, 1},
};

}  // namespace

bool pxPlanStraightRead(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type, void* pixels,
                        PxStraightRead* out) {
  if (!pixels || gc->pixel.store.packBufferBinding != 0 || width <= 0 || height <= 0) return false;
  const StraightForm* form = nullptr;
  for (const StraightForm& f : kForms)
    if (f.format == format && f.type == type) form = &f;
  if (!form) return false;
  const SwDrawableBuffers* buffers = pxReadBuffers(gc);
  if (!buffers) return false;
  pxComputeTransferState(gc);
  const TransferSummary& sum = gc->pixel.summary;
  if (sum.colorTransfer || (sum.imagingFlags & kImagingStages)) return false;
  bool plain = false;
  pxPackAddressing(gc, width, height, static_cast<int32_t>(format), static_cast<int32_t>(type), pixels, &out->firstRow,
                   &out->rowStride, &plain);
  // Rows that overlap (a row length below the width) take the path's
  // order, bottom row first: not written here.
  const int32_t pixelBytes = form->floats ? 12 : 4;
  if (!plain || out->rowStride < int64_t{width} * pixelBytes) return false;
  out->floats = form->floats;
  out->redFirst = form->redFirst;
  out->opaque = buffers->hasAlpha ? 0 : 1;
  out->byteToFloat = icdUbyteToFloatTable;
  return true;
}

}  // namespace zticd
