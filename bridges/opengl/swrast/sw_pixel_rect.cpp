// glDrawPixels, glReadPixels and glCopyPixels of RGBA colour on the
// software buffers: unsigned-byte and float images in client memory under
// the default pixel store, drawn at the raster position with the pixel zoom
// through the context's colour writer one image row at a time, read back
// from the read colour buffer, and copied within the buffers row by row in
// the order that reads every source row before a write reaches it.
// Other formats, types, pixel-store settings and rows wider than one work
// buffer are declined: GL_OUT_OF_MEMORY and a false result.
#include <GL/gl.h>

#include <cmath>

#include "context/gl_context.h"
#include "glcore/pixel_ops.h"
#include "swrast/sw_buffers.h"
#include "swrast/sw_context.h"
#include "swrast/sw_validate.h"

namespace zticd {

namespace {

// Pixels of one row the context's second work buffer holds as four floats.
constexpr int32_t kRowPixels = static_cast<int32_t>(kSwWorkBufferBytes / (4 * sizeof(float)));

uint8_t declined(GlContext* gc) {
  gcSetContextError(gc, GL_OUT_OF_MEMORY);
  return 0;
}

// RGBA colour of unsigned bytes or floats, tightly packed rows.
bool plainRgba(uint32_t format, uint32_t type) {
  return format == GL_RGBA && (type == GL_UNSIGNED_BYTE || type == GL_FLOAT);
}

// One client pixel in 0 to 1.
void clientPixel(const void* pixels, uint32_t type, int32_t index, float* out) {
  if (type == GL_UNSIGNED_BYTE) {
    const uint8_t* p = static_cast<const uint8_t*>(pixels) + 4 * index;
    for (int c = 0; c < 4; ++c) out[c] = static_cast<float>(p[c]) / 255.0f;
  } else {
    const float* p = static_cast<const float*>(pixels) + 4 * index;
    for (int c = 0; c < 4; ++c) out[c] = p[c] < 0.0f ? 0.0f : p[c] > 1.0f ? 1.0f : p[c];
  }
}

// The window columns [first, end) a source column covers under zoom z > 0
// starting at p: the pixels whose centres lie in [p + i z, p + (i + 1) z).
void zoomedSpan(float p, float z, int32_t i, int32_t* first, int32_t* end) {
  const float a = p + static_cast<float>(i) * z;
  const float b = p + static_cast<float>(i + 1) * z;
  *first = static_cast<int32_t>(std::ceil(a - 0.5f));
  *end = static_cast<int32_t>(std::ceil(b - 0.5f));
}

// Writes one image row of `width` colours (0 to 1, four floats each; a
// negative red marks a pixel with nothing to write) as image row `row` of
// `height` rows at (px, py) under the zoom, clipped to the buffer.
void drawZoomedRow(GlContext* gc, SwColorBuffer* b, SwFragment* f, const float* colours, int32_t width, int32_t row,
                   int32_t height, float px, float py, float zx, float zy) {
  SwContext* sw = gc->swContext;
  const float scale[4] = {b->redMaxF, b->greenMaxF, b->blueMaxF, b->alphaMaxF};
  const float azx = std::fabs(zx), azy = std::fabs(zy);
  int32_t y0, y1;
  zoomedSpan(zy > 0.0f ? py : py - static_cast<float>(height) * azy, azy, zy > 0.0f ? row : height - 1 - row, &y0, &y1);
  if (y0 < 0) y0 = 0;
  if (y1 > b->height) y1 = b->height;
  if (y0 >= y1) return;
  for (int32_t col = 0; col < width; ++col) {
    const float* c = colours + 4 * col;
    if (c[0] < 0.0f) continue;
    int32_t x0, x1;
    zoomedSpan(zx > 0.0f ? px : px - static_cast<float>(width) * azx, azx, zx > 0.0f ? col : width - 1 - col, &x0, &x1);
    if (x0 < 0) x0 = 0;
    if (x1 > b->width) x1 = b->width;
    for (int k = 0; k < 4; ++k) (&f->red)[k] = c[k] * scale[k];
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        f->x = x, f->y = y;
        sw->colorSpanWriter(gc, b, f);
      }
  }
}

// Locks the draw colour buffer; false (and nothing locked) when the
// context has none to write.
bool lockDrawColour(GlContext* gc) {
  SwContext* sw = gc->swContext;
  SwColorBuffer* b = sw->drawBuffer;
  if (!b || !sw->colorSpanWriter) return false;
  swLockBuffer(GL_RGBA, gc, false);
  if (b->base) return true;
  swUnlockBuffer(GL_RGBA, gc, false);
  return false;
}

}  // namespace

uint8_t swDrawPixels(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type, const void* pixels) {
  ++gcPixelPathCalls.swDraw;
  if (gc->renderMode == GL_SELECT) return 1;
  SwContext* sw = gc->swContext;
  const PixelStoreRecord& u = gc->pixel.store.unpack;
  // An image in a pixel unpack buffer is an offset, not an address: declined.
  if (!sw || gc->renderMode != GL_RENDER || !plainRgba(format, type) || !pixels ||
      gc->pixel.store.unpackBufferBinding != 0 || u.rowLength != 0 || u.skipRows != 0 || u.skipPixels != 0 ||
      u.swapBytes != 0)
    return declined(gc);
  if (gc->dirty.sw.words[0]) swValidateState(gc);
  const float zx = gc->pixel.transfer.zoomX, zy = gc->pixel.transfer.zoomY;
  if (zx == 0.0f || zy == 0.0f || width <= 0 || height <= 0) return 1;
  if (width > kRowPixels || !lockDrawColour(gc)) return declined(gc);
  SwColorBuffer* b = sw->drawBuffer;
  SwFragment f = {};
  f.z = static_cast<uint32_t>(gc->rasterPos.windowPosition[2] * sw->depthScale);
  float* rowColours = sw->workBuffer[1];
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t col = 0; col < width; ++col) clientPixel(pixels, type, row * width + col, rowColours + 4 * col);
    drawZoomedRow(gc, b, &f, rowColours, width, row, height, gc->rasterPos.windowPosition[0],
                  gc->rasterPos.windowPosition[1], zx, zy);
  }
  swUnlockBuffer(GL_RGBA, gc, false);
  return 1;
}

uint8_t swReadPixels(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type,
                     void* pixels) {
  ++gcPixelPathCalls.swRead;
  SwContext* sw = gc->swContext;
  const PixelStoreRecord& p = gc->pixel.store.pack;
  if (!sw || !plainRgba(format, type) || !pixels || gc->pixel.store.packBufferBinding != 0 || p.rowLength != 0 ||
      p.skipRows != 0 || p.skipPixels != 0 || p.swapBytes != 0)
    return declined(gc);
  if (gc->dirty.sw.words[0]) swValidateState(gc);
  SwColorBuffer* b = sw->readBuffer;
  if (!b || !b->readPixel[0]) return declined(gc);
  swLockBuffer(GL_RGBA, gc, true);
  if (!b->base) {
    swUnlockBuffer(GL_RGBA, gc, true);
    return declined(gc);
  }
  const float inv[4] = {b->redScaleInv, b->greenScaleInv, b->blueScaleInv, b->alphaScaleInv};
  for (int32_t row = 0; row < height; ++row)
    for (int32_t col = 0; col < width; ++col) {
      const int32_t sx = x + col, sy = y + row;
      // Pixels outside the buffer leave the client's memory as it was.
      if (sx < 0 || sy < 0 || sx >= b->width || sy >= b->height) continue;
      float c[4];
      b->readPixel[0](gc, b, sx, sy, c);
      const int32_t i = row * width + col;
      for (int k = 0; k < 4; ++k) {
        float v = c[k] * inv[k];
        if (k == 3 && b->alphaMaxF == 0.0f) v = 1.0f;
        v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        if (type == GL_UNSIGNED_BYTE)
          static_cast<uint8_t*>(pixels)[4 * i + k] = static_cast<uint8_t>(v * 255.0f + 0.5f);
        else
          static_cast<float*>(pixels)[4 * i + k] = v;
      }
    }
  swUnlockBuffer(GL_RGBA, gc, true);
  return 1;
}

uint8_t swCopyPixels(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format) {
  ++gcPixelPathCalls.swCopy;
  if (gc->renderMode == GL_SELECT) return 1;
  SwContext* sw = gc->swContext;
  if (!sw || gc->renderMode != GL_RENDER || format != GL_RGBA || width > kRowPixels) return declined(gc);
  if (gc->dirty.sw.words[0]) swValidateState(gc);
  const float zx = gc->pixel.transfer.zoomX, zy = gc->pixel.transfer.zoomY;
  if (zx == 0.0f || zy == 0.0f || width <= 0 || height <= 0) return 1;
  const float px = gc->rasterPos.windowPosition[0], py = gc->rasterPos.windowPosition[1];
  // Rows are staged whole, so columns may overlap freely; with one target
  // row per source row, walking away from the target keeps every source row
  // unwritten until it is read. Other zooms of overlapping rectangles would
  // need a split plan and are declined.
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const float left = zx > 0.0f ? px : px - w * -zx, bottom = zy > 0.0f ? py : py - h * -zy;
  const bool overlap = left < static_cast<float>(x) + w && left + w * std::fabs(zx) > static_cast<float>(x) &&
                       bottom < static_cast<float>(y) + h && bottom + h * std::fabs(zy) > static_cast<float>(y);
  if (overlap && zy != 1.0f) return declined(gc);
  SwColorBuffer* src = sw->readBuffer;
  if (!src || !src->readPixel[0] || !lockDrawColour(gc)) return declined(gc);
  swLockBuffer(GL_RGBA, gc, true);
  if (!src->base) {
    swUnlockBuffer(GL_RGBA, gc, true);
    swUnlockBuffer(GL_RGBA, gc, false);
    return declined(gc);
  }
  SwColorBuffer* b = sw->drawBuffer;
  SwFragment f = {};
  f.z = static_cast<uint32_t>(gc->rasterPos.windowPosition[2] * sw->depthScale);
  const float inv[4] = {src->redScaleInv, src->greenScaleInv, src->blueScaleInv, src->alphaScaleInv};
  float* rowColours = sw->workBuffer[1];
  const bool downward = py > static_cast<float>(y);
  for (int32_t i = 0; i < height; ++i) {
    const int32_t row = downward ? height - 1 - i : i;
    const int32_t sy = y + row;
    for (int32_t col = 0; col < width; ++col) {
      float* c = rowColours + 4 * col;
      const int32_t sx = x + col;
      if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) {
        c[0] = -1.0f;  // nothing of the source there
        continue;
      }
      src->readPixel[0](gc, src, sx, sy, c);
      for (int k = 0; k < 4; ++k) c[k] *= inv[k];
    }
    drawZoomedRow(gc, b, &f, rowColours, width, row, height, px, py, zx, zy);
  }
  swUnlockBuffer(GL_RGBA, gc, true);
  swUnlockBuffer(GL_RGBA, gc, false);
  return 1;
}

}  // namespace zticd
