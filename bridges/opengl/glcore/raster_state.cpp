// Rasterisation state of points, lines and polygons, and the shade model.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "glcore/enables.h"
#include "glcore/raster_state.h"
#include "glcore/state_neighbours.h"
#include "globjects/line_width_viewport.h"
#include "globjects/pixel_buffer_ranges.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "pixel/client_images.h"

namespace zticd {

namespace {

// Holds the setters for point, line and polygon state and for the shade model. A typical setter
// passes enter(), checks its arguments, returns early when the value is unchanged, flushes
// deferred work so that it is drawn with the old state, then stores the value and marks a dirty
// bit for later validation. The point parameters flush before checking, and imPolygonMode has no
// early return. Values derived from a setting, such as rounded widths or bothFacesFilled, are
// refreshed in the same call, and gcInitPolygonState must start them out consistent.
constexpr int kStippleSide = 32;

// Begin/End refused; then the argument checks run before any flush.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

inline bool isFace(GLenum face) { return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK; }

// The primitives whose neighbouring triangles or quads share vertices, plus polygons.
// imPolygonMode uses it to decide whether an open batch depends on the fill state.
bool isStripPrimitive(uint32_t mode) {
  return mode == GL_TRIANGLE_STRIP || mode == GL_TRIANGLE_FAN || mode == GL_QUAD_STRIP || mode == GL_POLYGON;
}

// The point parameters flush first and check afterwards; pname and value
// arrive as floats (the integer forms convert theirs). count is 1 for the
// scalar forms.
void pointParameter(GLenum pname, const GLfloat* values, int count) {
  GlContext* gc = enter();
  if (!gc) return;
  gcFlushDeferred(gc);
  const float value = values[0];
  // Two exits are used below: a case that breaks reaches the GL_INVALID_VALUE at the end, while a
  // case that returns has either stored its value or recorded its own error. A new case that
  // forgets to return would report an error after succeeding.
  switch (pname) {
    case GL_POINT_SIZE_MIN:
      if (value < 0.0f) break;
      // Raised to the smallest supported size but not checked against pointSizeMax. With a
      // supported range of 1 to 64, a request of 0.5 is stored as 1.
      gc->pointSizeMin = value > gc->limits.pointSizeRange[0] ? value : gc->limits.pointSizeRange[0];
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PointSizeMin);
      return;
    case GL_POINT_SIZE_MAX:
      if (value < 0.0f) break;
      // The mirror image of the minimum: with a supported range of 1 to 64, a request of 100 is
      // stored as 64, without an error.
      gc->pointSizeMax = value < gc->limits.pointSizeRange[1] ? value : gc->limits.pointSizeRange[1];
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PointSizeMax);
      return;
    case GL_POINT_FADE_THRESHOLD_SIZE:
      if (value < 0.0f) break;
      gc->pointFadeThreshold = value;
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PointFadeThreshold);
      return;
    case GL_POINT_DISTANCE_ATTENUATION:
      // The attenuation is a vector of three coefficients, so the scalar entry points, which pass
      // a count of 1, cannot set it.
      if (count != 3) {
        gcSetContextError(gc, GL_INVALID_ENUM);
        return;
      }
      std::memcpy(gc->pointDistanceAttenuation, values, sizeof(gc->pointDistanceAttenuation));
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PointDistanceAttenuation);
      return;
    case GL_POINT_SPRITE_COORD_ORIGIN: {
      // The enum travels as a float. Both legal values, 36001 and 36002, lie far below 2^24, so
      // the conversion there and back is exact.
      const GLenum origin = static_cast<GLenum>(static_cast<GLint>(value));
      if (origin != GL_LOWER_LEFT && origin != GL_UPPER_LEFT) break;
      gc->pointSpriteOrigin = origin;
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PointSpriteOrigin);
      return;
    }
    default:
      gcSetContextError(gc, GL_INVALID_ENUM);
      return;
  }
  gcSetContextError(gc, GL_INVALID_VALUE);
}

// The integer forms: GL_POINT_SPRITE_COORD_ORIGIN keeps its enum exactly.
void pointParameterInt(GLenum pname, const GLint* values, int count) {
  // Only the first value is read unconditionally; a scalar caller passes the address of a single
  // integer, so reading further would run past it.
  GLfloat f[3] = {static_cast<GLfloat>(values[0]), 0.0f, 0.0f};
  if (count == 3) {
    f[1] = static_cast<GLfloat>(values[1]);
    f[2] = static_cast<GLfloat>(values[2]);
  }
  pointParameter(pname, f, count);
}

}  // namespace

void imPointSize(GLfloat size) {
  GlContext* gc = enter();
  if (!gc) return;
  // Zero is refused as well as negative sizes. The size is not clamped to the supported range
  // here; pointSize keeps what the application asked for.
  if (size <= 0.0f) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (gc->pointSize == size) return;
  gcFlushDeferred(gc);
  gc->pointSize = size;
  // Adding 0.5 and truncating rounds to the nearest whole size: 2.4 gives 2 and 2.5 gives 3.
  gc->pointSizeRounded = static_cast<float>(static_cast<int32_t>(size + 0.5f));
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PointSize);
}

void imPointParameterf(GLenum pname, GLfloat param) { pointParameter(pname, &param, 1); }

// The count follows from pname, so three floats are read only for the attenuation and one for
// everything else, as the caller's array may be no longer than that.
void imPointParameterfv(GLenum pname, const GLfloat* params) {
  pointParameter(pname, params, pname == GL_POINT_DISTANCE_ATTENUATION ? 3 : 1);
}

void imPointParameteri(GLenum pname, GLint param) { pointParameterInt(pname, &param, 1); }

void imPointParameteriv(GLenum pname, const GLint* params) {
  pointParameterInt(pname, params, pname == GL_POINT_DISTANCE_ATTENUATION ? 3 : 1);
}

void imLineWidth(GLfloat width) {
  GlContext* gc = enter();
  if (!gc) return;
  // Forward-compatible contexts have no wide lines: there 1.0 is accepted and 1.5 is an error.
  if (width <= 0.0f || (gc->forwardCompatible && width > 1.0f)) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return;
  }
  if (gc->lineWidth == width) return;
  gcFlushDeferred(gc);
  gc->lineWidth = width;
  // Widths below 1 become 1, since plain rounding would turn 0.3 into 0 and the line would vanish;
  // 2.5 becomes 3. The smooth width is derived separately from the limits, and lineWidth keeps the
  // requested value.
  gc->lineWidthInteger = width < 1.0f ? 1 : static_cast<int32_t>(width + 0.5f);
  gc->lineWidthSmooth = gcClampLineWidth(&gc->limits, width);
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2LineWidth);
}

// Besides storing the stipple, this keeps the kGcFragLineStipple bit in step: it is set only while
// stippling is enabled and the pattern is not 0xFFFF. A change of pattern alone can therefore
// switch the bit.
void imLineStipple(GLint factor, GLushort pattern) {
  GlContext* gc = enter();
  if (!gc) return;
  // An out-of-range factor is clamped, not refused. This precedes the comparison, so a factor of 0
  // counts as unchanged when 1 is stored with the same pattern.
  if (factor < 1) factor = 1;
  if (factor > 255) factor = 255;
  if (gc->lineStippleRepeat == factor && gc->lineStipplePattern == pattern) return;
  gcFlushDeferred(gc);
  gc->lineStippleRepeat = factor;
  gc->lineStipplePattern = pattern;
  // A solid pattern costs nothing in the rasteriser even while enabled.
  if (gc->enables.lineStipple && pattern != 0xFFFF) gc->pendingFragmentEnables |= kGcFragLineStipple;
  else gc->pendingFragmentEnables &= ~kGcFragLineStipple;
  // The pending bits were only edited above; this call carries them over, so it has to follow both
  // branches.
  gcSyncPendingFragmentEnables(gc);
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2LineStipple);
}

void imPolygonMode(GLenum face, GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  // Separate modes for front and back do not exist in a forward-compatible context, so only
  // GL_FRONT_AND_BACK gets past this test.
  if (gc->forwardCompatible && (face == GL_FRONT || face == GL_BACK)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return;
  }
  if (!isFace(face) || (mode != GL_POINT && mode != GL_LINE && mode != GL_FILL)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  gcFlushDeferred(gc);
  // Each test excludes the opposite face, so GL_FRONT_AND_BACK passes both and sets both modes.
  if (face != GL_BACK) gc->polygonFrontMode = mode;
  if (face != GL_FRONT) gc->polygonBackMode = mode;
  // One face is enough to clear it: front GL_LINE with back GL_FILL gives 0. Computed after both
  // stores, because a call for one face leaves the other as it was.
  gc->bothFacesFilled = (gc->polygonFrontMode == GL_FILL && gc->polygonBackMode == GL_FILL) ? 1 : 0;
  VertexBatch& batch = gc->batch;
  // A cached batch of strip-like primitives remembers whether it was begun for filled drawing. If
  // that answer has changed, a new batch is started with the cache setting kept; a switch from
  // GL_LINE to GL_POINT leaves it alone.
  if (batch.vertexCacheOn && isStripPrimitive(batch.primitiveMode)) {
    const uint8_t filled = gc->bothFacesFilled ? 1 : 0;
    if (filled != batch.filledPrimitive) vcStartBatch(gc, batch.vertexCacheOn);
  }
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PolygonMode);
  // The polygon mode also affects which array drawing path applies, so the chosen paths have to be
  // picked again.
  gcInvalidateArrayPaths(gc);
}

void imCullFace(GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isFace(mode)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (gc->cullFaceMode == mode) return;
  gcFlushDeferred(gc);
  gc->cullFaceMode = mode;
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2CullFaceMode);
}

void imFrontFace(GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  if (mode != GL_CW && mode != GL_CCW) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (gc->frontFace == mode) return;
  gcFlushDeferred(gc);
  gc->frontFace = mode;
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2FrontFace);
}

void imPolygonStipple(const GLubyte* mask) {
  GlContext* gc = enter();
  if (!gc) return;
  // With an unpack buffer bound, mask is an offset into it.
  PixelBufferRange range;
  // The number of bytes the 32 by 32 bitmap takes up in the caller's memory under the current
  // unpack state, needed to check the range before it is read.
  const uint64_t bytes = gcPixelImageExtent(gc, false, kStippleSide, kStippleSide, 1, GL_COLOR_INDEX, GL_BITMAP);
  if (!gcOpenPixelBufferRange(gc, false, mask, bytes, &range)) return;
  uint8_t pattern[kGcPolygonStippleBytes];
  // Unpacked into a local copy first, so that the source range can be closed before any return
  // below and the comparison sees the same layout as the stored pattern.
  pxCopyClientImage(gc, kStippleSide, kStippleSide, 1, GL_COLOR_INDEX, GL_BITMAP, range.data, pattern);
  gcClosePixelBufferRange(gc, &range);
  if (std::memcmp(pattern, gc->polygonStipple, sizeof(pattern)) == 0) return;
  gcFlushDeferred(gc);
  std::memcpy(gc->polygonStipple, pattern, sizeof(pattern));
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PolygonStipple);
}

void imPolygonOffset(GLfloat factor, GLfloat units) {
  GlContext* gc = enter();
  if (!gc) return;
  // Both values must match to skip the update. Any sign or size is accepted, so there is no error
  // path.
  if (gc->polygonOffsetFactor == factor && gc->polygonOffsetUnits == units) return;
  gcFlushDeferred(gc);
  gc->polygonOffsetFactor = factor;
  gc->polygonOffsetUnits = units;
  gcDirtyMark(gc->dirty.gl, 2, kGcDirty2PolygonOffset);
}

void imShadeModel(GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  if (mode != GL_FLAT && mode != GL_SMOOTH) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  if (gc->shadeModel == mode) return;
  gcFlushDeferred(gc);
  gc->shadeModel = mode;
  // Marked in dirty group 4, while the other setters here use group 2.
  gcDirtyMark(gc->dirty.gl, 4, kGcDirty4ShadeModel);
}

// Point and line defaults beyond the core ones, and the polygon defaults.
int32_t gcInitPolygonState(GlContext* gc) {
  gc->pointSizeRounded = 1.0f;
  // Reads the context's limits, so those must be filled in before this function runs.
  gc->lineWidthSmooth = gcClampLineWidth(&gc->limits, 1.0f);
  gc->lineWidthInteger = 1;
  gc->polygonFrontMode = GL_FILL;
  gc->polygonBackMode = GL_FILL;
  // Must agree with the two fill modes set just above, as imPolygonMode would compute it.
  gc->bothFacesFilled = 1;
  gc->cullFaceMode = GL_BACK;
  gc->frontFace = GL_CCW;
  gc->polygonOffsetFactor = 0.0f;
  gc->polygonOffsetUnits = 0.0f;
  gc->polygonOffsetExtra = 0.0f;
  // With every bit set, the stipple lets all pixels through.
  std::memset(gc->polygonStipple, 0xFF, sizeof(gc->polygonStipple));
  gc->currentEdgeFlag = 1;
  // The shade model belongs to the lighting group; it starts smooth.
  gc->shadeModel = GL_SMOOTH;
  return 1;
}

}  // namespace zticd
