// Small helpers of the scene programs that check GL's defined results
// through opengl32: a pixel-space viewport, one pixel read back, and the
// comparison of two colours that may differ by a rounding step.
#pragma once

#include <cstdint>

#include "gl_state_support.h"

// A 64 x 64 viewport whose vertex coordinates are window pixels, depth
// from -1 (window depth 0) to 1 (window depth 1), cleared to black.
inline void pixelSpace64() {
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, 1, -1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

// One pixel as a little-endian RGBA word; 0xEEEEEEEE when nothing was read.
inline uint32_t rgbaAt(int x, int y) {
  uint32_t p = 0xEEEEEEEEu;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &p);
  return p;
}

// Whether each channel of two RGBA words differs by at most one.
inline bool nearRgba(uint32_t a, uint32_t b) {
  for (int k = 0; k < 4; ++k) {
    const int x = static_cast<int>(a >> (8 * k) & 0xFF), y = static_cast<int>(b >> (8 * k) & 0xFF);
    if (x - y > 1 || y - x > 1) return false;
  }
  return true;
}
