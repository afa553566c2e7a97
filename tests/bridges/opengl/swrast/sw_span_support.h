// A software context on a double-buffered window of 2048 x 16 pixels, with
// 32-bit colour (alpha in the top byte), a 24-bit depth buffer and an 8-bit
// stencil buffer, its state validated as a draw validates it.
#pragma once

#include <cstring>

#include "sw_test_support.h"

namespace zticd {

// The per-fragment state of a context that passes every fragment: stencil
// and alpha functions GL_ALWAYS, blending that keeps the source, fixed-point
// clamping.
inline void swSpanFragmentState(GlContext* gc) {
  gc->fragment.effectiveStencil[0] = {GL_ALWAYS, 0, 0xFF, GL_KEEP, GL_KEEP, GL_KEEP, 0xFF};
  gc->fragment.alphaFunc = GL_ALWAYS;
  gc->fragment.blendEquationRgb = gc->fragment.blendEquationAlpha = GL_FUNC_ADD;
  gc->fragment.blendSrcRgb = gc->fragment.blendSrcAlpha = GL_ONE;
  gc->fragment.blendDstRgb = gc->fragment.blendDstAlpha = GL_ZERO;
  gc->fragment.fragmentClamp = GL_FIXED_ONLY_ARB;
}

class SwSpanFixture : public SwFixture {
 protected:
  SwSpanFixture() {
    kWidth = 2048, kHeight = 16, kPitchPixels = 2048;
    device->lastWidth = kWidth, device->lastHeight = kHeight;
    windowVisual(24, true, 1);
    swSpanFragmentState(gc.get());
    gc->shadeModel = GL_FLAT;
    gc->frontFace = GL_CCW;
    gc->cullFaceMode = GL_BACK;
    gc->polygonFrontMode = gc->polygonBackMode = GL_FILL;
    gc->fogMode = GL_EXP;
    gc->fogDensity = 1.0f;
    gc->fogEnd = 1.0f;
    gc->viewport = {0, 0, kWidth, kHeight};
    install();
    gc->scissor = {0, 0, kWidth, kHeight};
    gcUpdateScissorRect(gc.get());
  }
  // Marks the fragment, primitive, lighting and buffer words of the dirty
  // record and validates, as the first draw after a state change does.
  void validate() {
    for (int w : {1, 2, 4, 7}) {
      gc->dirty.sw.words[w] = 0xFFFFFFFF;
      gc->dirty.sw.words[0] |= 1u << w;
    }
    swValidateState(gc.get());
  }
  void lockAll() {
    swLockBuffer(GL_RGBA, gc.get(), false);
    swLockBuffer(GL_DEPTH_COMPONENT, gc.get(), false);
    swLockBuffer(GL_STENCIL_INDEX, gc.get(), false);
  }
  void unlockAll() {
    swUnlockBuffer(GL_RGBA, gc.get(), false);
    swUnlockBuffer(GL_DEPTH_COMPONENT, gc.get(), false);
    swUnlockBuffer(GL_STENCIL_INDEX, gc.get(), false);
  }
  // Hands one span to the runner as a rasteriser does: flat colour, depth
  // start and step in fixed point, the depth and stencil addresses of its
  // first pixel.
  void runSpan(int32_t x, int32_t y, int32_t n, const float* color, uint32_t z = 0, int32_t zDx = 0) {
    lockAll();
    sw->spanX = x, sw->spanY = y, sw->spanLength = n;
    std::memcpy(sw->spanColor[0], color, sizeof(float) * 4);
    std::memset(sw->colorDx, 0, sizeof sw->colorDx);
    sw->spanZ = z, sw->zDx = zDx, sw->zDx32 = zDx << 5;
    SwDepthBuffer* d = swDepthObject(device.get());
    SwStencilBuffer* s = swStencilObject(device.get());
    sw->depthPixelAddr = d->base + (static_cast<ptrdiff_t>(y) * d->pitchPixels + x) * d->bytesPerPixel;
    sw->stencilPixelAddr = s->base + (static_cast<ptrdiff_t>(y) * s->pitchPixels + x) * s->bytesPerPixel;
    sw->spanColorBuffer = sw->drawBuffer;
    sw->spanRunner(gc.get());
    unlockAll();
  }
  uint32_t word(int surface, int32_t x, int32_t y) {
    const std::vector<uint8_t> b = pixel(surface, x, y);
    uint32_t v = 0;
    for (size_t i = 0; i < b.size(); ++i) v |= static_cast<uint32_t>(b[i]) << (8 * i);
    return v;
  }
  void fill(int surface, uint32_t v) {
    const uint32_t bpp = device->surfaceBuffers[surface].bytesPerPixel;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        std::vector<uint8_t> b(bpp);
        for (uint32_t i = 0; i < bpp; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
        setPixel(surface, x, y, b);
      }
  }
};

}  // namespace zticd
