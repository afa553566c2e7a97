// The light and material queries: glGetLightfv/iv and glGetMaterialfv/iv.
// They read the state as it is (no flush) and also run at once while a
// display list is compiled.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>

#include "glcore/lighting_state.h"
#include "glcore/state_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// Where a light or material value lives: its floats and whether they are a
// colour (the integer forms map colours from [-1, 1] onto the integer range).
struct QueryValues {
  const float* values;
  int32_t count;
  bool colour;
};

QueryValues lightValues(const LightRecord& l, GLenum pname) {
  switch (pname) {
    case GL_AMBIENT: return {l.ambient, 4, true};
    case GL_DIFFUSE: return {l.diffuse, 4, true};
    case GL_SPECULAR: return {l.specular, 4, true};
    case GL_POSITION: return {l.eyePosition, 4, false};
    case GL_SPOT_DIRECTION: return {l.eyeSpotDirection, 3, false};
    case GL_SPOT_EXPONENT: return {&l.spotExponent, 1, false};
    case GL_SPOT_CUTOFF: return {&l.spotCutoff, 1, false};
    case GL_CONSTANT_ATTENUATION: return {&l.constantAttenuation, 1, false};
    case GL_LINEAR_ATTENUATION: return {&l.linearAttenuation, 1, false};
    case GL_QUADRATIC_ATTENUATION: return {&l.quadraticAttenuation, 1, false};
    default: return {nullptr, 0, false};
  }
}

QueryValues materialValues(const MaterialRecord& m, GLenum pname) {
  switch (pname) {
    case GL_AMBIENT: return {m.ambient, 4, true};
    case GL_DIFFUSE: return {m.diffuse, 4, true};
    case GL_SPECULAR: return {m.specular, 4, true};
    case GL_EMISSION: return {m.emission, 4, true};
    case GL_SHININESS: return {&m.shininess, 1, false};
    case GL_COLOR_INDEXES: return {m.colorIndexes, 3, false};
    default: return {nullptr, 0, false};
  }
}

// A colour component c as an integer: the truncation of (c * (2^32 - 1) - 1) / 2.
// Components outside [-1, 1] are held at the ends of the integer range.
GLint colourToInt(float c) {
  const double v = (static_cast<double>(c) * 4294967295.0 - 1.0) / 2.0;
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<GLint>(v);
}

void writeIntegers(const QueryValues& q, GLint* out) {
  if (q.colour) {
    for (int32_t i = 0; i < q.count; ++i) out[i] = colourToInt(q.values[i]);
  } else {
    gcConvertQueryValues(q.values, out, kGcQuerySourceFloat, q.count, kGcQueryOutputInteger);
  }
}

// The light record of a query, or null with GL_INVALID_ENUM recorded.
const LightRecord* queriedLight(GlContext* gc, GLenum light, GLenum pname, QueryValues* q) {
  const uint32_t index = light - GL_LIGHT0;
  if (index >= static_cast<uint32_t>(gc->limits.maxLights) || index >= kGcLights || pname < GL_AMBIENT ||
      pname > GL_QUADRATIC_ATTENUATION) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  const LightRecord* l = &gc->lighting.lights[index];
  *q = lightValues(*l, pname);
  return l;
}

const MaterialRecord* queriedMaterial(GlContext* gc, GLenum face, GLenum pname, QueryValues* q) {
  const MaterialRecord* m = face == GL_FRONT ? &gc->lighting.front : face == GL_BACK ? &gc->lighting.back : nullptr;
  if (m) *q = materialValues(*m, pname);
  if (!m || !q->values) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  return m;
}

}  // namespace

void imGetLightfv(GLenum light, GLenum pname, GLfloat* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  QueryValues q;
  if (!queriedLight(gc, light, pname, &q)) return;
  std::memcpy(params, q.values, q.count * sizeof(float));
}

void imGetLightiv(GLenum light, GLenum pname, GLint* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  QueryValues q;
  if (!queriedLight(gc, light, pname, &q)) return;
  writeIntegers(q, params);
}

void imGetMaterialfv(GLenum face, GLenum pname, GLfloat* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  QueryValues q;
  if (!queriedMaterial(gc, face, pname, &q)) return;
  std::memcpy(params, q.values, q.count * sizeof(float));
}

void imGetMaterialiv(GLenum face, GLenum pname, GLint* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  QueryValues q;
  if (!queriedMaterial(gc, face, pname, &q)) return;
  writeIntegers(q, params);
}

}  // namespace zticd
