// Stand-in for the software rasteriser's raster-position procedure and the
// back end's processing of the raster point: the point goes through the
// modelview and projection matrices, the user clip planes and the viewport on
// the processor. No lighting, texture-coordinate generation or program is
// run: the raster colours are the current ones.
#include "immediate/stub_raster_capture.h"

#include <cstring>

#include <GL/gl.h>

#include "context/gl_context.h"
#include "glcore/matrix_routines.h"
#include "glcore/render_mode.h"
#include "immediate/vc_raster_position.h"

namespace zticd {

int32_t swRasterPosCalls = 0;

void swRasterPos(GlContext* gc, const float* p) {
  ++swRasterPosCalls;
  RasterPosition& rp = gc->rasterPos;
  float eye[4];
  float k[4];
  gcTransformPoint4(p, gc->transform.modelview.top->matrix.m, eye);
  gcTransformPoint4(p, gc->transform.modelview.top->composite.m, k);
  const float negW = -k[3];
  bool outside = k[0] > k[3] || negW > k[0] || k[1] > k[3] || negW > k[1] || k[2] > k[3] || negW > k[2];
  for (int i = 0; i < kGcClipPlanes; ++i) {
    if (!(gc->enables.clipPlanes & (1u << i))) continue;
    const float* e = gc->clipPlanes[i];
    if (e[0] * eye[0] + e[1] * eye[1] + e[2] * eye[2] + e[3] * eye[3] < 0.0f) outside = true;
  }
  if (outside) {
    rp.valid = 0;
    return;
  }
  vcViewportMapRasterPos(gc, k, rp.windowPosition);
  rp.clipW = 1.0f / rp.windowPosition[3];
  rp.colorSlot = rp.color;
  rp.secondaryColorSlot = rp.secondaryColor;
  std::memcpy(rp.color, gc->currentColor, sizeof rp.color);
  std::memcpy(rp.backColor, gc->currentColor, sizeof rp.backColor);
  std::memcpy(rp.secondaryColor, gc->currentSecondaryColor, sizeof rp.secondaryColor);
  std::memcpy(rp.backSecondaryColor, gc->currentSecondaryColor, sizeof rp.backSecondaryColor);
  rp.pointSize = vcRasterPointSize(gc);
  rp.distance = vcRasterDistance(gc, eye);
  vcSetRasterTexCoords(gc);
  std::memcpy(rp.clipPosition, k, sizeof rp.clipPosition);
  rp.flags = 0;
  rp.valid = 1;
  if (gc->renderMode == GL_SELECT) gcSelectUpdateHitDepth(gc, rp.windowPosition[2]);
}

}  // namespace zticd
