// glWindowPos*: the raster position given directly in window coordinates,
// with no transformation, lighting or clipping; always valid.
#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "glcore/render_mode.h"
#include "immediate/vc_raster_position.h"

namespace zticd {

namespace {

void windowPos(float x, float y, float z) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (!vcSettleBatchForRasterCall(gc)) return;
  RasterPosition& rp = gc->rasterPos;
  const float n = gc->depthRange[0];
  const float f = gc->depthRange[1];
  rp.windowPosition[0] = x;
  rp.windowPosition[1] = vcStoredWindowY(gc, y);
  const float wz = z <= 0.0f ? n : z >= 1.0f ? f : n * (1.0f - z) + f * z;
  rp.windowPosition[2] = wz;
  // A window position has clip w 1; clip z is recomputed so that the clip
  // coordinates map onto the new window z.
  rp.clipPosition[3] = 1.0f;
  rp.windowPosition[3] = 1.0f;
  rp.clipW = 1.0f;
  rp.clipPosition[2] = (wz - (n + f) / 2.0f) / ((f - n) / 2.0f * (1.0f / rp.clipPosition[3]));
  rp.distance = gc->fogCoordSource == GL_FOG_COORDINATE ? gc->currentFogCoord : 0.0f;
  if (b.pendingStateFlags & kGcPendingCurrentColor) vcApplyPendingCurrentValues(gc);
  if (gc->visual.rgbaMode) {
    float* slot = rp.colorSlot == rp.backColor ? rp.backColor : rp.color;
    std::memcpy(slot, gc->currentColor, sizeof rp.color);
  } else {
    rp.colorIndex = gc->currentIndex;
  }
  float* secondary = rp.secondaryColorSlot == rp.backSecondaryColor ? rp.backSecondaryColor : rp.secondaryColor;
  std::memcpy(secondary, gc->currentSecondaryColor, sizeof rp.secondaryColor);
  std::memcpy(rp.texCoords, gc->currentTexCoords, sizeof rp.texCoords);
  rp.valid = 1;
  if (gc->renderMode == GL_SELECT) gcSelectUpdateHitDepth(gc, wz);
}

template <typename T>
void windowPos3(T x, T y, T z) {
  windowPos(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}

}  // namespace

void imWindowPos2d(GLdouble x, GLdouble y) { windowPos3<GLdouble>(x, y, 0.0); }
void imWindowPos2dv(const GLdouble* v) { windowPos3<GLdouble>(v[0], v[1], 0.0); }
void imWindowPos2f(GLfloat x, GLfloat y) { windowPos3<GLfloat>(x, y, 0.0f); }
void imWindowPos2fv(const GLfloat* v) { windowPos3<GLfloat>(v[0], v[1], 0.0f); }
void imWindowPos2i(GLint x, GLint y) { windowPos3<GLint>(x, y, 0); }
void imWindowPos2iv(const GLint* v) { windowPos3<GLint>(v[0], v[1], 0); }
void imWindowPos2s(GLshort x, GLshort y) { windowPos3<GLshort>(x, y, 0); }
void imWindowPos2sv(const GLshort* v) { windowPos3<GLshort>(v[0], v[1], 0); }
void imWindowPos3d(GLdouble x, GLdouble y, GLdouble z) { windowPos3<GLdouble>(x, y, z); }
void imWindowPos3dv(const GLdouble* v) { windowPos3<GLdouble>(v[0], v[1], v[2]); }
void imWindowPos3f(GLfloat x, GLfloat y, GLfloat z) { windowPos3<GLfloat>(x, y, z); }
void imWindowPos3fv(const GLfloat* v) { windowPos3<GLfloat>(v[0], v[1], v[2]); }
void imWindowPos3i(GLint x, GLint y, GLint z) { windowPos3<GLint>(x, y, z); }
void imWindowPos3iv(const GLint* v) { windowPos3<GLint>(v[0], v[1], v[2]); }
void imWindowPos3s(GLshort x, GLshort y, GLshort z) { windowPos3<GLshort>(x, y, z); }
void imWindowPos3sv(const GLshort* v) { windowPos3<GLshort>(v[0], v[1], v[2]); }

}  // namespace zticd
