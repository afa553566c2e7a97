// The current raster position of a GL context (glRasterPos, glWindowPos,
// glBitmap and the pixel operations use it).
#pragma once

#include <cstdint>

namespace zticd {

constexpr int kGcRasterTexCoordSets = 8;

struct RasterPosition {
  float clipPosition[4];
  float windowPosition[4];  // x, y, z and w
  uint8_t valid;
  float distance;
  float color[4];
  float secondaryColor[4];
  float colorIndex;
  float texCoords[kGcRasterTexCoordSets][4];
};

}  // namespace zticd
