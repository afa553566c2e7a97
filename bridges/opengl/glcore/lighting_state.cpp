// Lights, light model, colour material and materials.
#include "glcore/lighting_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "glcore/matrix_routines.h"
#include "glcore/split_primitive.h"
#include "glcore/state_neighbours.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// Both limits are inclusive: 128 itself is stored, anything above it raises GL_INVALID_VALUE.
constexpr float kMaxSpotExponent = 128.0f;
constexpr float kMaxShininess = 128.0f;

// Yields null when the call may not run at this point, and the entry points then return with no
// state touched. The material entry points call gcCurrent directly instead, because they are legal
// between glBegin and glEnd.
inline GlContext* enter() {
  GlContext* gc = gcCurrent();
  return gcOutsideBegin(gc) ? gc : nullptr;
}

// An integer colour component mapped onto [-1, 1].
inline float intColor(GLint c) { return static_cast<float>((2.0 * c + 1.0) / 4294967295.0); }

inline bool lightExists(GlContext* gc, GLenum light) {
  // The subtraction is unsigned, so an enum below GL_LIGHT0 wraps to a huge number and fails too:
  // 0x3FFF - 0x4000 gives 0xFFFFFFFF. The second test keeps the index inside the lights array even
  // if the context limit were larger.
  return light - GL_LIGHT0 < static_cast<uint32_t>(gc->limits.maxLights) && light - GL_LIGHT0 < kGcLights;
}

// Relies on GL_AMBIENT, GL_DIFFUSE and GL_SPECULAR being consecutive enum values.
inline bool isColorPname(GLenum pname) { return pname >= GL_AMBIENT && pname <= GL_SPECULAR; }

// Common end of all glLight forms. The caller has already checked the light, since it is used as
// an array index here, and v must hold four floats for colours and the position, three for the
// spot direction and one for the rest. A refused value returns before anything is stored or marked
// dirty.
void lightParameter(GlContext* gc, GLenum light, GLenum pname, const GLfloat* v) {
  gcFlushDeferred(gc);
  const int index = static_cast<int>(light - GL_LIGHT0);
  LightRecord& l = gc->lighting.lights[index];
  uint32_t bit = 0;
  switch (pname) {
    case GL_AMBIENT: std::memcpy(l.ambient, v, sizeof l.ambient); bit = kGcDirtyLightAmbient; break;
    case GL_DIFFUSE: std::memcpy(l.diffuse, v, sizeof l.diffuse); bit = kGcDirtyLightDiffuse; break;
    case GL_SPECULAR: std::memcpy(l.specular, v, sizeof l.specular); bit = kGcDirtyLightSpecular; break;
    case GL_POSITION: {
      std::memcpy(l.position, v, sizeof l.position);
      MatrixRecord* top = gc->transform.modelview.top;
      // The position is taken to eye space with the modelview matrix current at this call, so
      // later matrix changes do not move the light. A nonzero w means a point, which the whole
      // matrix transforms, translation included.
      if (v[3] != 0.0f) {
        gcTransformPoint4(v, top->matrix.m, l.eyePosition);
      } else if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) {
        const float direction[4] = {v[0], v[1], v[2], 0.0f};
        // With w zero the light is a direction and goes through the inverse-based routine instead
        // of the point transform. Setting w back to 0 afterwards keeps the light directional.
        gcTransformByInverse(gc, top, direction, l.eyePosition, true);
        l.eyePosition[3] = 0.0f;
      } else {
        // An all-zero vector names no direction, so the eye-space z axis stands in for it,
        // untransformed. That is also the eye position every light starts with.
        const float zAxis[4] = {0.0f, 0.0f, 1.0f, 0.0f};
        std::memcpy(l.eyePosition, zAxis, sizeof zAxis);
      }
      bit = kGcDirtyLightPosition;
      break;
    }
    case GL_SPOT_DIRECTION: {
      // A w of 0 keeps translation out of the result: under a modelview that only translates by
      // (5, 0, 0), the direction (0, 0, -1) stays (0, 0, -1). Only three values are read from v.
      const float direction[4] = {v[0], v[1], v[2], 0.0f};
      float eye[4];
      gcTransformPoint4(direction, gc->transform.modelview.top->matrix.m, eye);
      eye[3] = 0.0f;
      // The unnormalised eye direction is kept beside the unit one because glGetLight returns it.
      std::memcpy(l.eyeSpotDirection, eye, sizeof eye);
      gcNormalize3(l.eyeSpotDirectionNormalized, eye);
      l.eyeSpotDirectionNormalized[3] = 0.0f;
      bit = kGcDirtyLightSpotDirection;
      break;
    }
    case GL_SPOT_EXPONENT:
      if (v[0] < 0.0f || v[0] > kMaxSpotExponent) return gcSetContextError(gc, GL_INVALID_VALUE);
      l.spotExponent = v[0];
      bit = kGcDirtyLightSpotExponent;
      break;
    case GL_SPOT_CUTOFF:
      // 180 is the one legal value above 90 and means no cone at all, so 90 and 180 pass while 120
      // is refused.
      if (v[0] != 180.0f && (v[0] < 0.0f || v[0] > 90.0f)) return gcSetContextError(gc, GL_INVALID_VALUE);
      l.spotCutoff = v[0];
      bit = kGcDirtyLightSpotCutoff;
      break;
    case GL_CONSTANT_ATTENUATION:
      if (v[0] < 0.0f) return gcSetContextError(gc, GL_INVALID_VALUE);
      l.constantAttenuation = v[0];
      bit = kGcDirtyLightConstantAttenuation;
      break;
    case GL_LINEAR_ATTENUATION:
      if (v[0] < 0.0f) return gcSetContextError(gc, GL_INVALID_VALUE);
      l.linearAttenuation = v[0];
      bit = kGcDirtyLightLinearAttenuation;
      break;
    case GL_QUADRATIC_ATTENUATION:
      if (v[0] < 0.0f) return gcSetContextError(gc, GL_INVALID_VALUE);
      l.quadraticAttenuation = v[0];
      bit = kGcDirtyLightQuadraticAttenuation;
      break;
    default:
      return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  // Reached only after a value was stored. The mark is set even if the new value equals the old
  // one.
  gcDirtyMarkLight(gc->dirty.gl, index, bit);
}

// Reads four floats from v for GL_LIGHT_MODEL_AMBIENT and one for the other names. Each case marks
// its own bit in dirty word 4.
void lightModelParameter(GlContext* gc, GLenum pname, const GLfloat* v) {
  gcFlushDeferred(gc);
  LightingState& s = gc->lighting;
  switch (pname) {
    case GL_LIGHT_MODEL_LOCAL_VIEWER:
      // Any nonzero value turns the switch on, so 0.5 and -1 both store 1.
      s.localViewer = v[0] != 0.0f ? 1 : 0;
      gcDirtyMark(gc->dirty.gl, 4, kGcDirty4LightModelLocalViewer);
      return;
    case GL_LIGHT_MODEL_TWO_SIDE:
      s.twoSide = v[0] != 0.0f ? 1 : 0;
      gcDirtyMark(gc->dirty.gl, 4, kGcDirty4LightModelTwoSide);
      return;
    case GL_LIGHT_MODEL_AMBIENT:
      std::memcpy(s.modelAmbient, v, sizeof s.modelAmbient);
      gcDirtyMark(gc->dirty.gl, 4, kGcDirty4LightModelAmbient);
      return;
    case GL_LIGHT_MODEL_COLOR_CONTROL: {
      // Out-of-range values (NaN, huge) are no valid enum either.
      const double value = v[0];
      // The range test has to come before the cast, because converting a float outside the target
      // range to an unsigned integer is undefined in C++. The fallback 0 matches neither accepted
      // enum and so ends in the error below.
      const GLenum control = (value >= 0.0 && value < 4294967296.0) ? static_cast<GLenum>(value) : 0;
      if (control != GL_SINGLE_COLOR && control != GL_SEPARATE_SPECULAR_COLOR)
        return gcSetContextError(gc, GL_INVALID_ENUM);
      s.colorControl = control;
      gcDirtyMark(gc->dirty.gl, 4, kGcDirty4LightModelColorControl);
      return;
    }
    default:
      gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

// The names that take a single value. The scalar entry points accept no others, since
// GL_LIGHT_MODEL_AMBIENT would make lightModelParameter read four floats from the address of one.
inline bool isScalarModelPname(GLenum p) {
  return p == GL_LIGHT_MODEL_LOCAL_VIEWER || p == GL_LIGHT_MODEL_TWO_SIDE || p == GL_LIGHT_MODEL_COLOR_CONTROL;
}

// Material dirty masks of word 4.
uint32_t materialFaceMask(GLenum face) {
  // Each face owns six adjacent bits, one per material property: bits 6 to 11 for the front, 12 to
  // 17 for the back. Zero means the face is not valid, and gcSetMaterial relies on that.
  switch (face) {
    case GL_FRONT: return 0xFC0;
    case GL_BACK: return 0x3F000;
    case GL_FRONT_AND_BACK: return 0x3FFC0;
    default: return 0;
  }
}

// Gives the bits of both faces; gcSetMaterial narrows them with the face mask. Zero marks a name
// that is no material property.
uint32_t materialParameterMask(GLenum pname) {
  switch (pname) {
    case GL_AMBIENT: return kGcDirty4FrontAmbient | kGcDirty4BackAmbient;
    case GL_DIFFUSE: return kGcDirty4FrontDiffuse | kGcDirty4BackDiffuse;
    case GL_SPECULAR: return kGcDirty4FrontSpecular | kGcDirty4BackSpecular;
    case GL_EMISSION: return kGcDirty4FrontEmission | kGcDirty4BackEmission;
    case GL_SHININESS: return kGcDirty4FrontShininess | kGcDirty4BackShininess;
    case GL_AMBIENT_AND_DIFFUSE:
      return kGcDirty4FrontAmbient | kGcDirty4BackAmbient | kGcDirty4FrontDiffuse | kGcDirty4BackDiffuse;
    case GL_COLOR_INDEXES: return kGcDirty4FrontColorIndexes | kGcDirty4BackColorIndexes;
    default: return 0;
  }
}

void storeMaterial(MaterialRecord& m, GLenum pname, const GLfloat* v) {
  switch (pname) {
    case GL_AMBIENT: std::memcpy(m.ambient, v, sizeof m.ambient); break;
    case GL_DIFFUSE: std::memcpy(m.diffuse, v, sizeof m.diffuse); break;
    case GL_SPECULAR: std::memcpy(m.specular, v, sizeof m.specular); break;
    case GL_EMISSION: std::memcpy(m.emission, v, sizeof m.emission); break;
    case GL_SHININESS:
      m.shininess = v[0] < 0.0f ? 0.0f : v[0] > kMaxShininess ? kMaxShininess : v[0];
      break;
    case GL_AMBIENT_AND_DIFFUSE:
      std::memcpy(m.ambient, v, sizeof m.ambient);
      std::memcpy(m.diffuse, v, sizeof m.diffuse);
      break;
    case GL_COLOR_INDEXES: std::memcpy(m.colorIndexes, v, sizeof m.colorIndexes); break;
    default: break;
  }
}

// Material calls are legal inside glBegin/glEnd; with lighting on the
// vertices gathered so far are drawn with the old material first.
void materialFlush(GlContext* gc) {
  // With lighting off the material does not affect the gathered vertices, so the batch can go on
  // growing.
  if (!gc->enables.lighting) return;
  // Vertices may be waiting in one of several batching paths, and each has its own flush.
  switch (gc->batch.DeferredMode) {
    case kDeferredInBegin: gcFlushPrimitiveBatch(gc, false); break;
    case kDeferredListBatch: dlFlushPendingBatch(gc); break;
    case kDeferredImmediateOpen: vcFlushBatch(gc); break;
    default: break;
  }
}

// Common path of the vector forms. While colour material is on, a property that follows the
// current colour is left alone and the call has no effect on it. With the default tracking of
// ambient and diffuse on both faces, setting the front GL_AMBIENT is dropped, while GL_SPECULAR is
// stored.
void materialVector(GLenum face, GLenum pname, const GLfloat* v) {
  GlContext* gc = gcCurrent();
  materialFlush(gc);
  if (gc->enables.colorMaterial && gcColorMaterialTracks(gc, pname, face)) return;
  gcSetMaterial(gc, face, pname, v);
}

// Converts the integer vector forms: colours onto [-1, 1], the rest as
// integers. count values are read.
void convertLightValues(GLenum pname, const GLint* in, GLfloat* out, bool colour) {
  // The count matches what the application must supply for the name, so a pointer to a single
  // integer is not read past its end.
  const int count = colour ? 4 : pname == GL_POSITION ? 4 : pname == GL_SPOT_DIRECTION ? 3 : 1;
  for (int i = 0; i < count; ++i) out[i] = colour ? intColor(in[i]) : static_cast<float>(in[i]);
}

}  // namespace

// --- lights ----------------------------------------------------------------

void imLightfv(GLenum light, GLenum pname, const GLfloat* params) {
  GlContext* gc = enter();
  if (!gc) return;
  // Only the light is checked here; an unknown pname falls to the default case of lightParameter.
  if (!lightExists(gc, light)) return gcSetContextError(gc, GL_INVALID_ENUM);
  lightParameter(gc, light, pname, params);
}

void imLightf(GLenum light, GLenum pname, GLfloat param) {
  GlContext* gc = enter();
  if (!gc) return;
  // The enums from GL_SPOT_EXPONENT to GL_QUADRATIC_ATTENUATION are consecutive and all scalar.
  // Letting a vector name through would read beyond the single float param.
  if (pname < GL_SPOT_EXPONENT || pname > GL_QUADRATIC_ATTENUATION || !lightExists(gc, light))
    return gcSetContextError(gc, GL_INVALID_ENUM);
  lightParameter(gc, light, pname, &param);
}

void imLightiv(GLenum light, GLenum pname, const GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  if (pname < GL_AMBIENT || pname > GL_QUADRATIC_ATTENUATION || !lightExists(gc, light))
    return gcSetContextError(gc, GL_INVALID_ENUM);
  GLfloat v[4] = {};
  // Colours use the full integer range: 2147483647 becomes 1.0 and -2147483648 becomes -1.0, while
  // 0 lands a hair above zero. Positions, directions and scalars keep their numeric value.
  convertLightValues(pname, params, v, isColorPname(pname));
  lightParameter(gc, light, pname, v);
}

void imLighti(GLenum light, GLenum pname, GLint param) { imLightf(light, pname, static_cast<GLfloat>(param)); }

// --- light model -------------------------------------------------------------

void imLightModelfv(GLenum pname, const GLfloat* params) {
  GlContext* gc = enter();
  if (!gc) return;
  lightModelParameter(gc, pname, params);
}

void imLightModelf(GLenum pname, GLfloat param) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isScalarModelPname(pname)) return gcSetContextError(gc, GL_INVALID_ENUM);
  lightModelParameter(gc, pname, &param);
}

void imLightModeliv(GLenum pname, const GLint* params) {
  GlContext* gc = enter();
  if (!gc) return;
  if (!isScalarModelPname(pname) && pname != GL_LIGHT_MODEL_AMBIENT) return gcSetContextError(gc, GL_INVALID_ENUM);
  GLfloat v[4] = {};
  if (pname == GL_LIGHT_MODEL_AMBIENT)
    for (int i = 0; i < 4; ++i) v[i] = intColor(params[i]);
  else
    v[0] = static_cast<GLfloat>(params[0]);
  lightModelParameter(gc, pname, v);
}

// Passing the colour control enum as a float loses nothing: GL_SEPARATE_SPECULAR_COLOR is 33274,
// well below 2^24, up to which a float holds every integer exactly.
void imLightModeli(GLenum pname, GLint param) { imLightModelf(pname, static_cast<GLfloat>(param)); }

// --- colour material -----------------------------------------------------------

void imColorMaterial(GLenum face, GLenum mode) {
  GlContext* gc = enter();
  if (!gc) return;
  const bool faceOk = face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK;
  const bool modeOk = mode == GL_AMBIENT || mode == GL_DIFFUSE || mode == GL_SPECULAR || mode == GL_EMISSION ||
                      mode == GL_AMBIENT_AND_DIFFUSE;
  // Both arguments are checked before the flush, so a refused call changes no state.
  if (!faceOk || !modeOk) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  LightingState& s = gc->lighting;
  // A current colour still pending belongs to the old face and mode, so it must reach the material
  // before those fields are overwritten. If diffuse was tracked, red was set and the mode now
  // becomes specular, red is stored in diffuse here and in specular further down.
  if (gc->enables.colorMaterial && (gc->batch.pendingStateFlags & kGcPendingCurrentColor)) {
    vcApplyPendingCurrentValues(gc);
    gc->batch.pendingStateFlags &= static_cast<uint16_t>(~kGcPendingCurrentColor);
    gcSetMaterial(gc, s.colorMaterialFace, s.colorMaterialMode, gc->currentColor);
  }
  s.colorMaterialFace = face;
  s.colorMaterialMode = mode;
  // The newly tracked property takes the current colour at once rather than at the next colour
  // change.
  if (gc->enables.colorMaterial) gcSetMaterial(gc, face, mode, gc->currentColor);
  gcDirtyMark(gc->dirty.gl, 4, kGcDirty4ColorMaterial);
}

bool gcColorMaterialTracks(GlContext* gc, GLenum pname, GLenum face) {
  const LightingState& s = gc->lighting;
  // Shininess can never be tracked, as glColorMaterial does not accept it as a mode.
  if (pname == GL_SHININESS) return false;
  if (face != s.colorMaterialFace && s.colorMaterialFace != GL_FRONT_AND_BACK) return false;
  return pname == s.colorMaterialMode ||
         (s.colorMaterialMode == GL_AMBIENT_AND_DIFFUSE && (pname == GL_AMBIENT || pname == GL_DIFFUSE));
}

// --- materials -------------------------------------------------------------------

void gcSetMaterial(GlContext* gc, GLenum face, GLenum pname, const GLfloat* values) {
  // Shared by the glMaterial calls and colour tracking. It does no flush itself, so callers must
  // first send out vertices that need the old material. All checks come before the first store, so
  // an error leaves both faces as they were.
  const uint32_t faceMask = materialFaceMask(face);
  if (!faceMask) return gcSetContextError(gc, GL_INVALID_ENUM);
  const uint32_t parameterMask = materialParameterMask(pname);
  if (!parameterMask) return gcSetContextError(gc, GL_INVALID_ENUM);
  // A shininess outside [0, 128] is refused, not clamped.
  if (pname == GL_SHININESS && !(values[0] >= 0.0f && values[0] <= kMaxShininess))
    return gcSetContextError(gc, GL_INVALID_VALUE);
  // The face is known to be valid here, so these two tests let GL_FRONT_AND_BACK through to both
  // records.
  if (face != GL_BACK) storeMaterial(gc->lighting.front, pname, values);
  if (face != GL_FRONT) storeMaterial(gc->lighting.back, pname, values);
  // The intersection leaves just the changed bits: GL_FRONT with GL_AMBIENT_AND_DIFFUSE picks the
  // two front bits out of four.
  gcDirtyMark(gc->dirty.gl, 4, faceMask & parameterMask);
}

void imMaterialfv(GLenum face, GLenum pname, const GLfloat* params) { materialVector(face, pname, params); }

void imMaterialiv(GLenum face, GLenum pname, const GLint* params) {
  GLfloat v[4] = {};
  const bool colour = pname == GL_AMBIENT || pname == GL_DIFFUSE || pname == GL_SPECULAR || pname == GL_EMISSION ||
                      pname == GL_AMBIENT_AND_DIFFUSE;
  // Colour indexes are three plain numbers and are not mapped onto [-1, 1]; shininess is one.
  const int count = colour ? 4 : pname == GL_COLOR_INDEXES ? 3 : 1;
  for (int i = 0; i < count; ++i) v[i] = colour ? intColor(params[i]) : static_cast<float>(params[i]);
  materialVector(face, pname, v);
}

void imMaterialf(GLenum face, GLenum pname, GLfloat param) {
  GlContext* gc = gcCurrent();
  materialFlush(gc);
  // Shininess is the only scalar material property. Since it is never tracked by colour material,
  // the call goes to gcSetMaterial without the tracking test.
  if (pname != GL_SHININESS) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcSetMaterial(gc, face, pname, &param);
}

void imMateriali(GLenum face, GLenum pname, GLint param) { imMaterialf(face, pname, static_cast<GLfloat>(param)); }

// --- defaults ------------------------------------------------------------------------

int32_t gcInitLightingState(GlContext* gc) {
  // Writes the OpenGL initial values straight into the records, with no flush and no dirty marks.
  LightingState& s = gc->lighting;
  const MaterialRecord material = {{0.2f, 0.2f, 0.2f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}, {0, 0, 0, 1.0f},
                                   {0, 0, 0, 1.0f}, 0.0f, {0.0f, 1.0f, 1.0f}};
  s.front = s.back = material;
  const float modelAmbient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  std::memcpy(s.modelAmbient, modelAmbient, sizeof modelAmbient);
  s.localViewer = s.twoSide = 0;
  s.colorControl = GL_SINGLE_COLOR;
  s.colorMaterialFace = GL_FRONT_AND_BACK;
  s.colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  // Fills every record in the array, whatever number of lights the context limit allows.
  for (int i = 0; i < kGcLights; ++i) {
    LightRecord& l = s.lights[i];
    const float black[4] = {0, 0, 0, 1.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float position[4] = {0, 0, 1.0f, 0};
    const float spot[4] = {0, 0, -1.0f, 0};
    std::memcpy(l.ambient, black, sizeof black);
    // Only light 0 starts with white diffuse and specular; the others are black and add no such
    // light until the application sets their colours.
    std::memcpy(l.diffuse, i == 0 ? white : black, sizeof black);
    std::memcpy(l.specular, i == 0 ? white : black, sizeof black);
    std::memcpy(l.position, position, sizeof position);
    // The eye-space copies equal the object-space defaults, as they would under an identity
    // modelview matrix.
    std::memcpy(l.eyePosition, position, sizeof position);
    std::memcpy(l.eyeSpotDirection, spot, sizeof spot);
    std::memcpy(l.eyeSpotDirectionNormalized, spot, sizeof spot);
    l.spotExponent = 0.0f;
    l.spotCutoff = 180.0f;
    l.constantAttenuation = 1.0f;
    l.linearAttenuation = l.quadraticAttenuation = 0.0f;
  }
  return 1;
}

}  // namespace zticd
