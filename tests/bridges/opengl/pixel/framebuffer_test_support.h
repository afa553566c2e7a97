// A small framebuffer for the write and read stages: an 8 x 8 colour
// surface of (B, G, R, A) bytes, a 32-bit depth surface with a 24-bit value
// in bits 8-31 and an 8-bit stencil surface, bound as the context's draw and
// read buffers; a fragment log beside the stand-in's fragment store.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "pixel/framebuffer_stages.h"
#include "surface_access_support.h"
#include "pixel_test_support.h"

namespace zticd {

inline std::vector<SwFragment> gFragments;

class FramebufferFixture : public PixelFixture {
 protected:
  static constexpr int kSize = 8;
  FramebufferFixture() {
    std::memset(color, 0, sizeof color);
    std::memset(depthWords, 0, sizeof depthWords);
    std::memset(stencil, 0, sizeof stencil);
    pxTestColorOverSurface(&colorAccess, color, kSize * 4);
    buffers = SwDrawableBuffers{};
    buffers.hasAlpha = 1;
    buffers.stencilBits = 8;
    pxTestDepthOverSurface(&buffers.depth, depthWords, kSize * 4, 24);
    pxTestStencilOverSurface(&buffers.stencil, stencil, kSize);
    pxTestBind(gc.get(), &colorAccess, &colorAccess, &buffers, &buffers, logAndStore);
    gFragments.clear();
    t->targetRowStep = t->targetColumnStep = 1;
  }
  ~FramebufferFixture() override { pxTestUnbind(gc.get()); }

  static void logAndStore(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f) {
    gFragments.push_back(*f);
    pxTestStoreFragment(gc, a, f);
  }

  // The surface's red bytes as letters: 51 A, 102 B, 153 C, 204 D, 0 '.'.
  std::string redGrid(int rows, int cols) const {
    std::string out;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < cols; ++x) {
        const uint8_t r = color[y][x][2];
        out += r == 0 ? '.' : (r % 51 == 0 && r <= 204 ? static_cast<char>('A' + r / 51 - 1) : '?');
      }
      out += '\n';
    }
    return out;
  }

  uint8_t color[kSize][kSize][4];
  uint32_t depthWords[kSize][kSize];
  uint8_t stencil[kSize][kSize];
  SwColorBufferAccess colorAccess;
  SwDrawableBuffers buffers;
};

}  // namespace zticd
