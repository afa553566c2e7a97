// The glDrawPixels fast path: unsigned-byte RGB and RGBA images at unit
// zoom (either sign) into a 16-bit colour buffer without per-fragment
// operations, written straight into the buffer's pixels with no stage
// chain, no float conversion and no per-fragment call: plain RGB, RGB
// dithered through the 4x4 matrix, and four-byte colour through the
// buffer's alpha-test table.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "swrast/pixel_rect_setup.h"
#include "swrast/sw_buffers.h"
#include "swrast/sw_context.h"
#include "swrast/sw_pixel_rect.h"

namespace zticd {

namespace {

// The rasterFlags that rule the fast path out: depth test, texturing,
// polygon stipple, stencil test, logic op, blending, a colour mask, and a
// software primitive or bitmap drawn before.
constexpr uint32_t kSwFastPathExcluded = 0x4009BC;

int32_t bitCount(uint32_t v) {
  int32_t n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// Channel widths and shifts of the buffer, red, green, blue.
struct Channels {
  int32_t bits[3];
  int32_t shift[3];
};

Channels channelsOf(const SwColorBuffer* b) {
  return {{bitCount(static_cast<uint32_t>(b->redMax)), bitCount(static_cast<uint32_t>(b->greenMax)),
           bitCount(static_cast<uint32_t>(b->blueMax))},
          {b->redShift, b->greenShift, b->blueShift}};
}

uint16_t* pixelAt(SwColorBuffer* b, int32_t column, int32_t row) {
  return reinterpret_cast<uint16_t*>(
      b->base + (static_cast<ptrdiff_t>(row + b->originY) * b->pitchPixels + b->originX + column) * b->bytesPerPixel);
}

uint16_t plainPixel(const Channels& c, const uint8_t* v) {
  uint32_t p = 0;
  for (int k = 0; k < 3; ++k) p |= (static_cast<uint32_t>(v[k]) >> (8 - c.bits[k])) << c.shift[k];
  return static_cast<uint16_t>(p);
}

// Walks the clipped rectangle: fn(client pixel, window column, window row).
template <typename Fn>
void walk(const PixelTransfer* t, int32_t pixelBytes, Fn fn) {
  const uint8_t* row = t->srcAddress;
  int32_t y = t->targetRow;
  const int32_t rowStep = t->zoomY > 0.0f ? 1 : -1;
  const int32_t columnStep = t->zoomX > 0.0f ? 1 : -1;
  for (int32_t r = 0; r < t->targetRowsLeft; ++r, y += rowStep, row += t->srcRowStride) {
    const uint8_t* p = row;
    int32_t x = t->targetFirstColumn;
    for (int32_t i = 0; i < t->targetColumnCount; ++i, x += columnStep, p += pixelBytes) fn(p, x, y);
  }
}

}  // namespace

void swDrawPixelsRgb16(GlContext* gc, PixelTransfer* t) {
  SwColorBuffer* b = gc->swContext->drawBuffer;
  const Channels c = channelsOf(b);
  walk(t, 3, [&](const uint8_t* p, int32_t x, int32_t y) {
    const uint16_t v = plainPixel(c, p);
    std::memcpy(pixelAt(b, x, y), &v, 2);
  });
}

void swDrawPixelsRgbDithered16(GlContext* gc, PixelTransfer* t) {
  SwColorBuffer* b = gc->swContext->drawBuffer;
  const Channels c = channelsOf(b);
  walk(t, 3, [&](const uint8_t* p, int32_t x, int32_t y) {
    const uint32_t d = swDitherMatrix[(y & 3) * 4 + (x & 3)];
    uint32_t v = 0;
    for (int k = 0; k < 3; ++k) {
      const uint32_t s = p[k];
      v |= (((s << c.bits[k]) + d - s) >> 8) << c.shift[k];
    }
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(pixelAt(b, x, y), &w, 2);
  });
}

void swDrawPixelsAlphaTested16(GlContext* gc, PixelTransfer* t) {
  SwColorBuffer* b = gc->swContext->drawBuffer;
  const Channels c = channelsOf(b);
  // Byte positions of red, green, blue and alpha in a client pixel.
  int32_t at[4] = {0, 1, 2, 3};
  if (t->srcFormat == GL_BGRA) at[0] = 2, at[1] = 1, at[2] = 0, at[3] = 3;
  if (t->srcFormat == GL_ABGR_EXT) at[0] = 3, at[1] = 2, at[2] = 1, at[3] = 0;
  // The alpha-test table of the drawable (kept on its front buffer), one
  // entry per alpha byte.
  const SwColorBuffer* front = swColorObject(gc->drawDevice, kSwBufferFront);
  const uint8_t* table = front ? front->alphaTestTable : nullptr;
  const int32_t last = gc->swContext->alphaTableSize - 1;
  walk(t, 4, [&](const uint8_t* p, int32_t x, int32_t y) {
    const int32_t a = p[at[3]] < last ? p[at[3]] : last;
    if (!table || !table[a]) return;
    const uint8_t rgb[3] = {p[at[0]], p[at[1]], p[at[2]]};
    const uint16_t v = plainPixel(c, rgb);
    std::memcpy(pixelAt(b, x, y), &v, 2);
  });
}

bool swDrawPixelsFast(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
  SwContext* sw = gc->swContext;
  const PixelTransferState& x = gc->pixel.transfer;
  const uint32_t flags = sw->rasterFlags;
  if (type != GL_UNSIGNED_BYTE || (flags & kSwFastPathExcluded) != 0) return false;
  if ((x.zoomX != 1.0f && x.zoomX != -1.0f) || (x.zoomY != 1.0f && x.zoomY != -1.0f)) return false;
  if (x.mapColor || x.indexShift != 0 || x.indexOffset != 0) return false;
  for (int c = 0; c < 4; ++c)
    if (x.scale[c] != 1.0f || x.bias[c] != 0.0f) return false;
  PixelTransfer* t = &gc->pixel.transferDescriptor;
  swClearPixelTransfer(t);
  swSetupDrawPixelsTransfer(gc, t, width, height, format, type, pixels);
  if (!swClipZoomedRect(gc, t)) return true;  // nothing of it inside: drawn
  pxComputeSourceAddressing(t);
  SwColorBuffer* b = sw->drawBuffer;
  if (!b || b->bytesPerPixel != 2) return false;
  const bool dither = (flags & RF_DITHER) != 0, alphaTest = (flags & RF_ALPHA_TEST) != 0;
  const SwColorBuffer* front = swColorObject(gc->drawDevice, kSwBufferFront);
  if (!dither && alphaTest && (format == GL_RGBA || format == GL_BGRA || format == GL_ABGR_EXT) && front &&
      front->alphaTestTable) {
    swDrawPixelsAlphaTested16(gc, t);
  } else if (!dither && !alphaTest && format == GL_RGB) {
    swDrawPixelsRgb16(gc, t);
  } else if (dither && !alphaTest && format == GL_RGB) {
    swDrawPixelsRgbDithered16(gc, t);
  } else {
    return false;
  }
  return true;
}

}  // namespace zticd
