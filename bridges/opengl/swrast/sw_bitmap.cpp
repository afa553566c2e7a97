// glBitmap on the software buffers: the bitmap, repacked into tight rows
// when the unpack state asks for it, is drawn pixel by pixel at the raster
// position in the raster colour (with the secondary colour added under
// separate specular, and fog), each set bit inside the window clip
// rectangle becoming one fragment for the context's colour writer. The
// raster position's advance by the bitmap's move is the GL side's.
#include <GL/gl.h>

#include "context/gl_context.h"
#include "glcore/pixel_ops.h"
#include "glcore/raster_position.h"
#include "globjects/buffer_objects.h"
#include "pixel/client_images.h"
#include "swrast/sw_buffers.h"
#include "swrast/sw_context.h"
#include "swrast/sw_feedback.h"
#include "swrast/sw_fragment.h"
#include "swrast/sw_pixel_rect.h"

namespace zticd {

namespace {

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The unpack state leaves client bitmaps as they are: tight rows, first
// pixel in the top bit.
bool plainUnpack(const PixelStoreRecord& u) {
  return u.alignment == 1 && u.lsbFirst == 0 && u.rowLength == 0 && u.skipRows == 0 && u.skipPixels == 0;
}

// The fragment colour of a bitmap in colour-buffer units.
void bitmapColor(GlContext* gc, const SwColorBuffer* b, float* out) {
  SwContext* sw = gc->swContext;
  const RasterPosition& r = gc->rasterPos;
  for (int c = 0; c < 4; ++c) out[c] = r.color[c];
  if (sw->rasterFlags & RF_SEPARATE_SPECULAR)
    for (int c = 0; c < 3; ++c) out[c] += r.secondaryColor[c];
  if (gc->enables.fog) swFogFragment(gc, out, r.distance);
  if (!sw->floatColorBuffer)
    for (int c = 0; c < 4; ++c) out[c] = clamp01(out[c]);
  out[0] *= b->redMaxF, out[1] *= b->greenMaxF, out[2] *= b->blueMaxF, out[3] *= b->alphaMaxF;
}

}  // namespace

void swDrawBitmapBits(GlContext* gc, const SwBitmapDesc* bm) {
  SwContext* sw = gc->swContext;
  if (!gc->rasterPos.valid || gc->renderMode == GL_SELECT) return;
  if (gc->renderMode == GL_FEEDBACK) return swFeedbackRasterToken(gc, swFeedbackBitmap);
  if (gc->renderMode != GL_RENDER) return;
  sw->rasterFlags |= RF_PRIMITIVE;
  const uint32_t m = sw->lockMask;
  swLockBuffer(GL_RGBA, gc, false);
  if (m & kSwLockDepth) swLockBuffer(GL_DEPTH_COMPONENT, gc, false);
  if (m & kSwLockStencil) swLockBuffer(GL_STENCIL_INDEX, gc, false);
  SwColorBuffer* b = sw->drawBuffer;
  if (b && b->base && sw->colorSpanWriter) {
    SwFragment f{};
    bitmapColor(gc, b, &f.red);
    const float* p = gc->rasterPos.windowPosition;
    const int32_t x0 = swTruncToInt(p[0] - bm->xorig);
    int32_t y0, step;
    if (gcRasterYFlipped(gc)) {
      const float h = gcRasterFlipHeight(gc);
      y0 = swTruncToInt(h) - swTruncToInt(h - p[1] - bm->yorig) - 1;
      step = -1;
    } else {
      y0 = swTruncToInt(p[1] - bm->yorig);
      step = 1;
    }
    f.z = static_cast<uint32_t>(static_cast<int64_t>(sw->depthScale * p[2]));
    const ScissorRect& w = gc->scissorRect;
    const int32_t rowBytes = (bm->width + 7) / 8;
    for (int32_t row = 0; row < bm->height; ++row) {
      const int32_t y = y0 + step * row;
      if (y < w.y0 || y >= w.y1) continue;
      const uint8_t* bits = bm->bits + static_cast<ptrdiff_t>(row) * rowBytes;
      for (int32_t col = 0; col < bm->width; ++col) {
        if (!(bits[col >> 3] & (0x80 >> (col & 7)))) continue;
        const int32_t x = x0 + col;
        if (x < w.x0 || x >= w.x1) continue;
        f.x = x, f.y = y;
        sw->colorSpanWriter(gc, b, &f);
      }
    }
  }
  if (m & kSwLockStencil) swUnlockBuffer(GL_STENCIL_INDEX, gc, false);
  if (m & kSwLockDepth) swUnlockBuffer(GL_DEPTH_COMPONENT, gc, false);
  swUnlockBuffer(GL_RGBA, gc, false);
}

void swRunBitmap(GlContext* gc, int32_t width, int32_t height, float xorig, float yorig, float xmove, float ymove,
                 const uint8_t* bitmap) {
  if (height <= 0) return;
  SwBitmapDesc bm{width, height, xorig, yorig, xmove, ymove, bitmap};
  if (plainUnpack(gc->pixel.store.unpack)) return swDrawBitmapBits(gc, &bm);
  const uint32_t bytes = static_cast<uint32_t>((width + 7) / 8) * static_cast<uint32_t>(height);
  uint8_t* packed = static_cast<uint8_t*>(gc->services.alloc(gc, bytes));
  if (!packed) return;  // nothing drawn
  pxCopyClientImage2D(gc, width, height, GL_COLOR_INDEX, GL_BITMAP, bitmap, packed);
  bm.bits = packed;
  swDrawBitmapBits(gc, &bm);
  gc->services.free(gc, packed);
}

void swBitmap(GlContext* gc, int32_t width, int32_t height, float xorig, float yorig, float xmove, float ymove,
              const uint8_t* bitmap, void* unpackBuffer) {
  ++gcPixelPathCalls.swBitmap;
  if (!gc->swContext || width < 1) return;
  swRevalidate(gc);
  if (unpackBuffer) {
    // The bitmap is an offset into the buffer; its bytes are read from the
    // buffer's current shadow copy (the GL side checked the range).
    const auto* b = static_cast<const BufferObject*>(unpackBuffer);
    if (!b->shadow || !b->shadowCurrent) return;
    bitmap = b->shadow + reinterpret_cast<uintptr_t>(bitmap);
  }
  if (!bitmap) return;
  swRunBitmap(gc, width, height, xorig, yorig, xmove, ymove, bitmap);
}

}  // namespace zticd
