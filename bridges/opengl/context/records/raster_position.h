// The current raster position of a GL context (glRasterPos, glWindowPos,
// glBitmap and the pixel operations use it).
// The records the GL context holds; the functions are declared in
// "glcore/raster_position.h".
#pragma once

#include <cstdint>

namespace zticd {

constexpr int kGcRasterTexCoordSets = 8;

// The clip coordinates, then the raster vertex in the software rasteriser's
// vertex layout, then the valid flag. Window y is kept in its stored form:
// drawable height - y on the window-system framebuffer of a drawable whose
// rows run top-down, y as computed otherwise.
struct RasterPosition {
  float clipPosition[4];
  float windowPosition[4];  // window x, y and z, and 1 / clip w
  float clipW;              // the fourth component of GL_CURRENT_RASTER_POSITION
  // The colour and secondary-colour slots in use; the raster position keeps
  // them on the front slots. They only select a slot and are never read
  // through (a copied record keeps the other record's addresses).
  const float* colorSlot;
  const float* secondaryColorSlot;
  float color[4];  // front colour
  float backColor[4];
  float secondaryColor[4];  // front secondary colour
  float backSecondaryColor[4];
  float texCoords[kGcRasterTexCoordSets][4];
  float distance;  // the fog value
  float pointSize;
  float colorIndex;
  uint32_t flags;  // cleared whenever the raster position is set
  uint8_t valid;
};

struct GlContext;

}  // namespace zticd
