// The raster position from the processed vertex: the back end ran the point
// through the vertex stage in force (lighting, texture coordinates, fog or a
// program) and left it as the software rasteriser's one-vertex batch.
#include "swrast/sw_raster_position.h"

#include <cmath>
#include <cstring>

#include <GL/gl.h>

#include "context/gl_context.h"
#include "glcore/raster_position.h"
#include "swrast/sw_context.h"
#include "swrast/sw_primitives.h"
#include "swrast/sw_vertex.h"

namespace zticd {

namespace {

// The clip coordinates back from the window position the batch holds (the
// batch keeps no clip-space copy): the viewport and depth-range mapping
// undone and multiplied by w.
void clipFromWindow(const GlContext* gc, float x, float glY, float z, float w, float* clip) {
  const GcRect& v = gc->viewport;
  const float halfWidth = static_cast<float>(v.width) / 2.0f;
  const float halfHeight = static_cast<float>(v.height) / 2.0f;
  const float n = gc->depthRange[0], f = gc->depthRange[1];
  const float halfDepth = (f - n) / 2.0f;
  clip[0] = halfWidth != 0.0f ? (x - (static_cast<float>(v.x) + halfWidth)) / halfWidth * w : 0.0f;
  clip[1] = halfHeight != 0.0f ? (glY - (static_cast<float>(v.y) + halfHeight)) / halfHeight * w : 0.0f;
  clip[2] = halfDepth != 0.0f ? (z - (n + f) / 2.0f) / halfDepth * w : 0.0f;
  clip[3] = w;
}

}  // namespace

void swSetRasterPosFromVertex(GlContext* gc) {
  SwContext* sw = gc->swContext;
  RasterPosition& rp = gc->rasterPos;
  if (sw->allClippedOut) {
    rp.valid = 0;
    return;
  }
  SwVertex v;
  swFetchVertex(gc, swBatchVertex(sw, 0), &v, 0);
  // The batch's window y may have been turned for a top-down surface; the
  // raster position keeps GL window y in its own stored form.
  const float glY = sw->yFlipped ? sw->flipHeight - v.y : v.y;
  clipFromWindow(gc, v.x, glY, v.z, v.w, rp.clipPosition);
  rp.windowPosition[0] = v.x;
  rp.windowPosition[1] = gcRasterYFlipped(gc) ? gcRasterFlipHeight(gc) - glY : glY;
  rp.windowPosition[2] = v.z;
  rp.windowPosition[3] = v.invW;
  rp.clipW = v.w;
  const SwBatchAttributes& a = sw->attributes;
  if (a.present[kSwAttrColor]) {
    rp.colorSlot = rp.color;
    std::memcpy(rp.color, v.frontColor, sizeof rp.color);
    std::memcpy(rp.backColor, v.backColor, sizeof rp.backColor);
  }
  rp.secondaryColorSlot = rp.secondaryColor;
  std::memcpy(rp.secondaryColor, v.frontSecondaryColor, sizeof rp.secondaryColor);
  std::memcpy(rp.backSecondaryColor, v.backSecondaryColor, sizeof rp.backSecondaryColor);
  if (a.present[kSwAttrPointSize]) rp.pointSize = v.pointSize;
  // From the fragment depth the vertex stage gives eye z, whose sign the
  // fog factor drops: the raster distance is its magnitude. A fog
  // coordinate is kept as given.
  if (a.present[kSwAttrFog] && sw->fetchFog)
    rp.distance = gc->fogCoordSource == GL_FOG_COORDINATE ? v.fogCoord : std::fabs(v.fogCoord);
  const uint32_t sets = a.textureSets < kGcRasterTexCoordSets ? a.textureSets : kGcRasterTexCoordSets;
  for (uint32_t u = 0; u < sets; ++u) std::memcpy(rp.texCoords[u], v.texCoord[u], sizeof rp.texCoords[u]);
  rp.flags = 0;
  rp.valid = 1;
  if (gc->renderMode == GL_SELECT && sw->pointRoutine) sw->pointRoutine(gc, &v);
}

}  // namespace zticd
