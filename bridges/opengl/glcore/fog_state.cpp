// Fog parameters.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "glcore/enables.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// Gives the current context, or null when gcOutsideBegin refuses the call. Each entry point below
// then returns with the fog state untouched.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

// A float enum argument truncated to an integer; out-of-range values give 0,
// which is no valid enum.
inline GLenum enumOf(float value) {
  // The range is tested before the cast because converting an out-of-range float to an unsigned
  // integer is undefined. NaN fails both comparisons and also ends as 0.
  return (value >= 0.0f && value < 4294967296.0f) ? static_cast<GLenum>(value) : 0;
}

// The enums from GL_FOG_INDEX to GL_FOG_COLOR are contiguous, so one range test covers six names.
inline bool isFogPname(GLenum pname) {
  return (pname >= GL_FOG_INDEX && pname <= GL_FOG_COLOR) || pname == GL_FOG_COORDINATE_SOURCE;
}

// Reads four values from v for GL_FOG_COLOR and one for the other names.
void fogParameter(GlContext* gc, GLenum pname, const GLfloat* v) {
  if (!isFogPname(pname)) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (pname == GL_FOG_MODE) {
    const GLenum mode = enumOf(v[0]);
    if (mode != GL_EXP && mode != GL_EXP2 && mode != GL_LINEAR) return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  // Deferred work has to go out before a parameter changes, or it would be drawn with the new fog.
  gcFlushDeferred(gc);
  switch (pname) {
    case GL_FOG_INDEX: {
      // Masked to the visual's index bits; a visual without them keeps 0.
      const uint32_t bits = gc->visual.rgbaMode ? 0 : gc->visual.colorBits;
      // A shift by 32 is undefined, hence the separate case. Eight index bits give 0xFF, and an
      // RGBA visual gives 0.
      const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
      const double value = v[0];
      // Going through a signed 64-bit integer lets negative values wrap: with eight bits, -1
      // becomes 255 and 300 becomes 44.
      const int64_t index = (value > -9.2e18 && value < 9.2e18) ? static_cast<int64_t>(value) : 0;
      gc->fogIndex = static_cast<float>(static_cast<uint32_t>(index) & mask);
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2FogIndex);
      return;
    }
    case GL_FOG_DENSITY:
      if (v[0] < 0.0f) return gcSetContextError(gc, GL_INVALID_VALUE);
      gc->fogDensity = v[0];
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2FogDensity);
      return;
    case GL_FOG_START:
      gc->fogStart = v[0];
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2FogStart);
      return;
    case GL_FOG_END:
      gc->fogEnd = v[0];
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2FogEnd);
      return;
    case GL_FOG_MODE:
      gc->fogMode = enumOf(v[0]);
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2FogMode);
      return;
    case GL_FOG_COLOR:
      std::memcpy(gc->fogColor, v, sizeof gc->fogColor);
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2FogColor);
      return;
    default: {  // GL_FOG_COORDINATE_SOURCE
      const GLenum source = enumOf(v[0]);
      if (source != GL_FOG_COORDINATE && source != GL_FRAGMENT_DEPTH) return gcSetContextError(gc, GL_INVALID_ENUM);
      gc->fogCoordSource = source;
      gcDirtyMark(gc->dirty.gl, 2, kGcDirty2FogCoordSource);
      gcInvalidateArrayPaths(gc);
      return;
    }
  }
}

}  // namespace

void imFogfv(GLenum pname, const GLfloat* params) {
  GlContext* gc = enter();
  if (!gc) return;
  fogParameter(gc, pname, params);
}

void imFogf(GLenum pname, GLfloat param) {
  GlContext* gc = enter();
  if (!gc) return;
  // A colour needs four values, and fogParameter would read past the single param.
  if (pname == GL_FOG_COLOR) return gcSetContextError(gc, GL_INVALID_ENUM);
  fogParameter(gc, pname, &param);
}

void imFogiv(GLenum pname, const GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  GLfloat v[4] = {};
  // Maps the full signed range onto [-1, 1]: 2147483647 gives 1 and -2147483648 gives -1. The
  // arithmetic is in double because a float cannot hold these integers exactly.
  if (pname == GL_FOG_COLOR)
    for (int i = 0; i < 4; ++i) v[i] = static_cast<float>((2.0 * params[i] + 1.0) / 4294967295.0);
  else
    v[0] = static_cast<GLfloat>(params[0]);
  fogParameter(gc, pname, v);
}

void imFogi(GLenum pname, GLint param) { imFogf(pname, static_cast<GLfloat>(param)); }

}  // namespace zticd
