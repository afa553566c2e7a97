// glRasterPos*: the raster position from an object-space point. The plain
// fixed-function case maps the point here; every other case describes a
// one-point draw, validates state as a draw does and lets the vertex stage
// in force set the raster position between the back end's raster-position
// calls.
#include "immediate/vc_raster_position.h"

#include <cmath>
#include <cstring>

#include <GL/gl.h>
#include <GL/glext.h>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "glcore/matrix_routines.h"
#include "glcore/raster_position.h"
#include "globjects/framebuffer_objects.h"
#include "immediate/vertex_batch.h"

namespace zticd {

// A flip, not an offset: with a height of 600, y = 10 becomes 590, and a second call would turn it
// back to 10. Apply it once to each value.
float vcStoredWindowY(const GlContext* gc, float y) {
  return gcRasterYFlipped(gc) ? gcRasterFlipHeight(gc) - y : y;
}

float vcRasterDistance(const GlContext* gc, const float* eye) {
  // The fog coordinate is returned as it stands and eye is not read. Otherwise only x, y and z
  // count: (2, 3, 6) gives 7.
  if (gc->fogCoordSource == GL_FOG_COORDINATE) return gc->currentFogCoord;
  return std::sqrt(eye[0] * eye[0] + eye[1] * eye[1] + eye[2] * eye[2]);
}

void vcSetRasterTexCoords(GlContext* gc) {
  for (int u = 0; u < kGcRasterTexCoordSets; ++u) {
    const MatrixRecord* top = gc->transform.texture[u].top;
    // A unit without a texture matrix takes its current coordinates unchanged, as if through an
    // identity matrix.
    if (top) gcTransformPoint4(gc->currentTexCoords[u], top->matrix.m, gc->rasterPos.texCoords[u]);
    else std::memcpy(gc->rasterPos.texCoords[u], gc->currentTexCoords[u], sizeof gc->rasterPos.texCoords[u]);
  }
}

float vcRasterPointSize(const GlContext* gc) {
  // All three conditions are needed: the enable alone does not count on a drawable with one sample
  // or none. Without multisampling the rounded size is used.
  const bool multisampled = gc->enables.multisample && gc->visual.sampleBuffers != 0 && gc->visual.samples > 1;
  float size = multisampled ? gc->pointSize : gc->pointSizeRounded;
  // Written as a negated test so that a NaN size also falls to the maximum. The minimum is applied
  // last and wins if the two limits cross.
  if (!(size < gc->pointSizeMax)) size = gc->pointSizeMax;
  if (!(gc->pointSizeMin < size)) size = gc->pointSizeMin;
  return size;
}

// k[3] must not be zero. With a 640 x 480 viewport at the origin and depth range 0 to 1, k = (1,
// 0, 0, 2) gives r = 0.5, x = 480, y = 240 before any flip, and z = 0.5.
void vcViewportMapRasterPos(GlContext* gc, const float* k, float* out) {
  const GcRect& v = gc->viewport;
  const float n = gc->depthRange[0];
  const float f = gc->depthRange[1];
  const float r = 1.0f / k[3];
  const float halfWidth = static_cast<float>(v.width) / 2.0f;
  const float halfHeight = static_cast<float>(v.height) / 2.0f;
  const float farMinusNear = f - n;
  const float nearPlusFar = n + f;
  out[0] = k[0] * halfWidth * r + (static_cast<float>(v.x) + halfWidth);
  // The flip comes after the viewport's origin is added, since it mirrors the whole window
  // coordinate.
  out[1] = vcStoredWindowY(gc, k[1] * halfHeight * r + (static_cast<float>(v.y) + halfHeight));
  out[2] = k[2] * (farMinusNear / 2.0f) * r + nearPlusFar / 2.0f;
  out[3] = r;
}

void vcSetRasterPosFast(const float* p, GlContext* gc) {
  RasterPosition& rp = gc->rasterPos;
  float k[4];
  gcTransformPoint4(p, gc->transform.modelview.top->composite.m, k);
  const float negW = -k[3];
  // Keeps a point only if x, y and z lie within -w to w, borders included. A negative w always
  // fails: with w = -1, x would have to be at most -1 and at least 1.
  if (k[0] > k[3] || negW > k[0] || k[1] > k[3] || negW > k[1] || k[2] > k[3] || negW > k[2]) {
    // Only the valid flag changes for a clipped point; the other fields keep the values of the
    // earlier raster position.
    rp.valid = 0;
    return;
  }
  vcViewportMapRasterPos(gc, k, rp.windowPosition);
  // The mapping leaves 1 / w in the fourth component, so inverting it gives clip w back.
  rp.clipW = 1.0f / rp.windowPosition[3];
  std::memcpy(rp.color, gc->currentColor, sizeof rp.color);
  // No lighting runs on this path, so front and back take the same current colours.
  std::memcpy(rp.backColor, gc->currentColor, sizeof rp.backColor);
  std::memcpy(rp.secondaryColor, gc->currentSecondaryColor, sizeof rp.secondaryColor);
  std::memcpy(rp.backSecondaryColor, gc->currentSecondaryColor, sizeof rp.backSecondaryColor);
  rp.pointSize = vcRasterPointSize(gc);
  // The texture coordinates and the distance follow the point as well, so
  // that neither is left from an earlier raster position.
  float eye[4];
  // The distance is measured in eye space, so p goes through the modelview matrix alone; k already
  // includes the projection.
  gcTransformPoint4(p, gc->transform.modelview.top->matrix.m, eye);
  rp.distance = vcRasterDistance(gc, eye);
  vcSetRasterTexCoords(gc);
  std::memcpy(rp.clipPosition, k, sizeof rp.clipPosition);
  rp.flags = 0;
  rp.valid = 1;
}

// On false the error is already recorded, and the caller has only to return. Any other mode goes
// through with nothing to draw.
bool vcSettleBatchForRasterCall(GlContext* gc) {
  switch (gc->batch.DeferredMode) {
    case kDeferredInBegin:
      gcSetContextError(gc, GL_INVALID_OPERATION);
      return false;
    case kDeferredListBatch:
      dlFlushPendingBatch(gc);
      break;
    case kDeferredImmediateOpen:
      vcFlushBatch(gc);
      break;
    default:
      break;
  }
  return true;
}

namespace {

// The one-point draw of the full vertex pipeline, position p from the stack.
void describeRasterPoint(GlContext* gc, const float* p) {
  VertexBatch& b = gc->batch;
  // Must come before consumedMask is read below, or the point would be described with the
  // attributes of an earlier state.
  if (gc->consumedAttributesStale) {
    vcComputeConsumedAttributes(gc);
    gc->consumedAttributesStale = 0;
  }
  const uint32_t m = b.consumedMask & kVcModeAttributeMask[GL_POINTS];
  b.completeMask = m;
  DrawDescription& d = gc->drawDescription;
  // Every consumed attribute but the position is constant over the single vertex, so it needs no
  // stream.
  d.constantMask = m & ~((1u << kVcAttrPosition) | (1u << kVcAttrEdgeFlag));
  d.attributeMask = 1u << kVcAttrPosition;
  d.indexType = 0;
  d.indexPointer = nullptr;
  d.indexBuffer = nullptr;
  d.indexOffset = 0;
  d.indexCount = 0;
  d.firstVertex = 0;
  d.vertexCount = 1;
  d.edgeFlags = nullptr;
  d.kind = kDrawKindImmediate;
  d.drawObject = nullptr;
  d.allInBuffers = 0;
  // The description of the last array draw is overwritten here, so its streams must not be taken
  // up again.
  gc->arrayStreamsReusable = 0;
  // The primitive state is marked dirty only when the mode really changes, which spares a
  // validation when raster positions follow one another.
  if (gc->lastPrimitiveMode != GL_POINTS) {
    gcDirtyMark(gc->dirty.gl, 2, kGcDirty2SplitBatchPrimitive);
    gc->lastPrimitiveMode = GL_POINTS;
  }
  d.bufferCount = 1;
  DrawBufferRecord& r = d.buffers[0];
  r.streamCount = 1;
  r.streams[0] = StreamDescriptor{0, kVcAttrPosition, 0, 4, 16, GL_FLOAT, 0, 0};
  r.stride = 16;
  // The point is referenced, not copied, so p must stay alive until the back end has finished with
  // it.
  r.data = p;
  r.vertexBuffer = nullptr;
}

void rasterPos(const float* p) {
  GlContext* gc = gcCurrent();
  VertexBatch& b = gc->batch;
  if (!vcSettleBatchForRasterCall(gc)) return;
  // Comes after the open batch is settled, so that its vertices are drawn before the values
  // change, and before the fast path copies the current colours.
  if (b.pendingStateFlags != 0) vcApplyPendingCurrentValues(gc);
  const EnableGroup& e = gc->enables;
  const float* a = gc->pointDistanceAttenuation;
  // The fast path does no lighting, fog, clip planes, shaders, point attenuation or texturing, so
  // each must be off. Attenuation (1, 0, 0) leaves the size alone. Selection and feedback modes
  // also take the full path.
  const bool plain = gc->glslInUse.program == nullptr && !e.vertexProgram && !e.vertexShaderExt && !e.lighting &&
                     e.clipPlanes == 0 && !e.fog && a[0] == 1.0f && a[1] == 0.0f && a[2] == 0.0f &&
                     gc->enabledUnitsMask == 0 && gc->renderMode == GL_RENDER;
  if (plain) {
    vcSetRasterPosFast(p, gc);
    return;
  }
  describeRasterPoint(gc, p);
  // The order matters: the framebuffer and pending changes are settled before the dirty words are
  // tested, and the incomplete flag is read only after that.
  gcValidateFramebuffer(gc);
  gcApplyPendingChanges(gc);
  gc->hw.copyTexNotify(gc);
  if (gc->dirty.gl.words[0] != 0) gcValidateState(gc);
  // Leaves before rasterPosBegin, so the begin and end calls stay paired.
  if (gc->flags & kGcFlagFramebufferIncomplete) return;
  // The back end processes the point and makes the software set active,
  // whose raster-position procedure sets the position from the result.
  gc->hw.rasterPosBegin(gc);
  gc->deviceProcs->spare1(gc, 0);
  gc->hw.rasterPosEnd(gc);
}

// The array lives on this frame until rasterPos returns, which covers the whole draw that points
// to it.
template <typename T>
void rasterPos4(T x, T y, T z, T w) {
  const float p[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
  rasterPos(p);
}

}  // namespace

// Two-coordinate forms lie in the plane z = 0 with w = 1.
void imRasterPos2d(GLdouble x, GLdouble y) { rasterPos4<GLdouble>(x, y, 0.0, 1.0); }
void imRasterPos2dv(const GLdouble* v) { rasterPos4<GLdouble>(v[0], v[1], 0.0, 1.0); }
void imRasterPos2f(GLfloat x, GLfloat y) { rasterPos4<GLfloat>(x, y, 0.0f, 1.0f); }
void imRasterPos2fv(const GLfloat* v) { rasterPos4<GLfloat>(v[0], v[1], 0.0f, 1.0f); }
// Integer coordinates are taken at face value, not normalised as integer normals are: 5 becomes
// 5.0. Beyond 2^24 the float rounds, so 16777217 becomes 16777216.
void imRasterPos2i(GLint x, GLint y) { rasterPos4<GLint>(x, y, 0, 1); }
void imRasterPos2iv(const GLint* v) { rasterPos4<GLint>(v[0], v[1], 0, 1); }
void imRasterPos2s(GLshort x, GLshort y) { rasterPos4<GLshort>(x, y, 0, 1); }
void imRasterPos2sv(const GLshort* v) { rasterPos4<GLshort>(v[0], v[1], 0, 1); }
// Three-coordinate forms supply w = 1. Doubles are narrowed to float before any matrix is applied.
void imRasterPos3d(GLdouble x, GLdouble y, GLdouble z) { rasterPos4<GLdouble>(x, y, z, 1.0); }
void imRasterPos3dv(const GLdouble* v) { rasterPos4<GLdouble>(v[0], v[1], v[2], 1.0); }
void imRasterPos3f(GLfloat x, GLfloat y, GLfloat z) { rasterPos4<GLfloat>(x, y, z, 1.0f); }
void imRasterPos3fv(const GLfloat* v) { rasterPos4<GLfloat>(v[0], v[1], v[2], 1.0f); }
void imRasterPos3i(GLint x, GLint y, GLint z) { rasterPos4<GLint>(x, y, z, 1); }
void imRasterPos3iv(const GLint* v) { rasterPos4<GLint>(v[0], v[1], v[2], 1); }
void imRasterPos3s(GLshort x, GLshort y, GLshort z) { rasterPos4<GLshort>(x, y, z, 1); }
void imRasterPos3sv(const GLshort* v) { rasterPos4<GLshort>(v[0], v[1], v[2], 1); }
// w is passed on and not divided out here: (2, 4, 0, 2) reaches the same window position as (1, 2,
// 0, 1).
void imRasterPos4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w) { rasterPos4<GLdouble>(x, y, z, w); }
void imRasterPos4dv(const GLdouble* v) { rasterPos4<GLdouble>(v[0], v[1], v[2], v[3]); }
void imRasterPos4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { rasterPos4<GLfloat>(x, y, z, w); }
// The caller's array is read in place.
void imRasterPos4fv(const GLfloat* v) { rasterPos(v); }
void imRasterPos4i(GLint x, GLint y, GLint z, GLint w) { rasterPos4<GLint>(x, y, z, w); }
void imRasterPos4iv(const GLint* v) { rasterPos4<GLint>(v[0], v[1], v[2], v[3]); }
void imRasterPos4s(GLshort x, GLshort y, GLshort z, GLshort w) { rasterPos4<GLshort>(x, y, z, w); }
// Shorts convert to float exactly. As in all the vector forms, the array must hold as many values
// as the name says.
void imRasterPos4sv(const GLshort* v) { rasterPos4<GLshort>(v[0], v[1], v[2], v[3]); }

}  // namespace zticd
