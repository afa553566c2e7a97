// The texture environment of the active unit (glTexEnv, four forms, with
// glGetTexEnv) and its texture-coordinate generation (glTexGen, six forms,
// with glGetTexGen, three forms). Every field has its own change bit.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "glcore/enables.h"
#include "glcore/matrix_routines.h"
#include "glcore/state_queries.h"
#include "globjects/texture_objects.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

constexpr double kUintRange = 4294967295.0;  // 2^32 - 1
// Stands for a float that cannot be an enumerant. None of the accepted values below equals it, so
// where an enumerant is expected it ends as GL_INVALID_ENUM.
constexpr uint32_t kNotAnEnum = 0xFFFFFFFFu;

// Bit numbers handed to gcMarkTextureUnit. Several fields take a run of bits counted up from the
// first: coordinates S to Q use 9 to 12, RGB sources 17 to 19, alpha sources 20 to 22, RGB
// operands 23 to 25 and alpha operands 26 to 28. A new bit must not land inside a run.
constexpr int kBitLodBias = 4;
constexpr int kBitTexGenS = 9;
constexpr int kBitEnvMode = 13;
constexpr int kBitEnvColor = 14;
constexpr int kBitCombineAlpha = 15;
constexpr int kBitCombineRgb = 16;
constexpr int kBitSourceRgb0 = 17;
constexpr int kBitSourceAlpha0 = 20;
constexpr int kBitOperandRgb0 = 23;
constexpr int kBitOperandAlpha0 = 26;
constexpr int kBitRgbScale = 29;
constexpr int kBitAlphaScale = 30;
constexpr int kBitCoordReplace = 31;

// Enumerants arrive as floats because the setters share one float path. The fraction is cut off,
// so 8448.7 gives 8448 (GL_MODULATE). The condition is written so that NaN fails it too, and it
// keeps the cast within the range of uint32_t.
uint32_t enumOf(float v) {
  if (!(v > -1.0f && v < 4294967296.0f)) return kNotAnEnum;
  return static_cast<uint32_t>(static_cast<int64_t>(v));
}

// Converts with saturation, because casting a double outside the int64_t range is undefined. The
// limits lie a little inside 2^63 (about 9.223e18), and NaN becomes 0.
int64_t integerOf(double v) {
  if (v != v) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Keeps the cast defined for the integer queries: 3e9 gives INT32_MAX, -3e9 gives INT32_MIN and
// NaN gives 0.
int32_t truncateToInt(double v) {
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// One list serves both combiners. The dot-product modes pass only with withDot3, which
// envValueAccepted sets for GL_COMBINE_RGB and clears for GL_COMBINE_ALPHA.
bool isCombineMode(uint32_t m, bool withDot3) {
  switch (m) {
    case GL_REPLACE:
    case GL_MODULATE:
    case GL_ADD:
    case GL_ADD_SIGNED:
    case GL_INTERPOLATE:
    case GL_SUBTRACT:
    case GL_MODULATE_ADD_ATI:
    case GL_MODULATE_SIGNED_ADD_ATI:
    case GL_MODULATE_SUBTRACT_ATI: return true;
    case GL_DOT3_RGB:
    case GL_DOT3_RGBA:
    case GL_DOT3_RGB_EXT:
    case GL_DOT3_RGBA_EXT: return withDot3;
    default: return false;
  }
}

// Besides the named sources, a combiner may read the texture of units 0 to 7 directly; the range
// test relies on the GL_TEXTURE enumerants being consecutive.
bool isCombineSource(uint32_t s) {
  switch (s) {
    case GL_ZERO:
    case GL_ONE:
    case GL_TEXTURE:
    case GL_CONSTANT:
    case GL_PRIMARY_COLOR:
    case GL_PREVIOUS: return true;
    default: return s >= GL_TEXTURE0 && s <= GL_TEXTURE7;
  }
}

// One environment field: where it is stored and its change bit.
enum class EnvField { kMode, kColor, kCombineRgb, kCombineAlpha, kSource, kOperand, kRgbScale, kAlphaScale, kLodBias,
                      kCoordReplace };

// envTarget fills this once per call, and setEnv and gatherEnv both switch on the field. A new
// field therefore needs an entry in envTarget, a case in both switches and, if its values are
// restricted, a rule in envValueAccepted.
struct EnvTarget {
  EnvField field;
  // RGB and alpha arguments interleave: argument k sits at 2k for RGB and at 2k + 1 for alpha, so
  // the low bit tells the two apart.
  int index;  // sources and operands: 0 to 5
  int bit;
};

// The field of a (target, pname) pair; false for any other pair.
bool envTarget(GLenum target, GLenum pname, EnvTarget* out) {
  // The filter control and point sprite targets take one pname apiece. They are settled first, so
  // the pname switch below can assume GL_TEXTURE_ENV.
  if (target == GL_TEXTURE_FILTER_CONTROL) {
    if (pname != GL_TEXTURE_LOD_BIAS) return false;
    *out = {EnvField::kLodBias, 0, kBitLodBias};
    return true;
  }
  if (target == GL_POINT_SPRITE) {
    if (pname != GL_COORD_REPLACE) return false;
    *out = {EnvField::kCoordReplace, 0, kBitCoordReplace};
    return true;
  }
  if (target != GL_TEXTURE_ENV) return false;
  switch (pname) {
    case GL_TEXTURE_ENV_MODE: *out = {EnvField::kMode, 0, kBitEnvMode}; return true;
    case GL_TEXTURE_ENV_COLOR: *out = {EnvField::kColor, 0, kBitEnvColor}; return true;
    case GL_COMBINE_RGB: *out = {EnvField::kCombineRgb, 0, kBitCombineRgb}; return true;
    case GL_COMBINE_ALPHA: *out = {EnvField::kCombineAlpha, 0, kBitCombineAlpha}; return true;
    case GL_RGB_SCALE: *out = {EnvField::kRgbScale, 0, kBitRgbScale}; return true;
    case GL_ALPHA_SCALE: *out = {EnvField::kAlphaScale, 0, kBitAlphaScale}; return true;
    default: break;
  }
  // The three arguments of a family have consecutive enumerants, so the distance from the first is
  // the argument number k.
  if (pname >= GL_SOURCE0_RGB && pname <= GL_SOURCE2_RGB) {
    const int k = static_cast<int>(pname - GL_SOURCE0_RGB);
    *out = {EnvField::kSource, 2 * k, kBitSourceRgb0 + k};
    return true;
  }
  // GL_SOURCE1_ALPHA, for example, gives k = 1, hence index 3 and change bit 21.
  if (pname >= GL_SOURCE0_ALPHA && pname <= GL_SOURCE2_ALPHA) {
    const int k = static_cast<int>(pname - GL_SOURCE0_ALPHA);
    *out = {EnvField::kSource, 2 * k + 1, kBitSourceAlpha0 + k};
    return true;
  }
  // GL_OPERAND2_RGB, for example, gives k = 2, hence index 4 and change bit 25.
  if (pname >= GL_OPERAND0_RGB && pname <= GL_OPERAND2_RGB) {
    const int k = static_cast<int>(pname - GL_OPERAND0_RGB);
    *out = {EnvField::kOperand, 2 * k, kBitOperandRgb0 + k};
    return true;
  }
  if (pname >= GL_OPERAND0_ALPHA && pname <= GL_OPERAND2_ALPHA) {
    const int k = static_cast<int>(pname - GL_OPERAND0_ALPHA);
    *out = {EnvField::kOperand, 2 * k + 1, kBitOperandAlpha0 + k};
    return true;
  }
  return false;
}

// Looks at the first value alone, as the restricted fields hold a single enumerant.
bool envValueAccepted(const EnvTarget& f, const float* v) {
  const uint32_t e = enumOf(v[0]);
  switch (f.field) {
    case EnvField::kMode:
      return e == GL_ADD || e == GL_BLEND || e == GL_REPLACE || e == GL_MODULATE || e == GL_DECAL || e == GL_COMBINE;
    case EnvField::kCombineRgb: return isCombineMode(e, true);
    case EnvField::kCombineAlpha: return isCombineMode(e, false);
    case EnvField::kSource: return isCombineSource(e);
    // An alpha operand can read only an alpha. An RGB operand, which has an even index, may also
    // read a colour.
    case EnvField::kOperand:
      if (e == GL_SRC_ALPHA || e == GL_ONE_MINUS_SRC_ALPHA) return true;
      return (f.index & 1) == 0 && (e == GL_SRC_COLOR || e == GL_ONE_MINUS_SRC_COLOR);
    default: return true;
  }
}

// Steps 3 to 5 of the environment setters: check, flush, store and mark.
void setEnv(GlContext* gc, GLenum target, GLenum pname, const float* v) {
  // Both checks come before the flush and the store, so a refused call leaves the unit unchanged
  // and costs no flush.
  EnvTarget f;
  if (!envTarget(target, pname, &f) || !envValueAccepted(f, v)) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Work still deferred was issued under the old environment, so it has to go out before the
  // fields change.
  gcFlushDeferred(gc);
  const uint32_t unit = gc->activeTextureUnit;
  TextureUnitState& u = gc->textureUnits[unit];
  switch (f.field) {
    case EnvField::kMode: u.envMode = enumOf(v[0]); break;
    // The colour is stored as given, without clamping; gatherEnv clamps it when it is read back,
    // if clamping is on.
    case EnvField::kColor:
      for (int k = 0; k < 4; ++k) u.envColor[k] = v[k];
      break;
    case EnvField::kCombineRgb: u.combineRgb = enumOf(v[0]); break;
    case EnvField::kCombineAlpha: u.combineAlpha = enumOf(v[0]); break;
    case EnvField::kSource: u.sources[f.index] = enumOf(v[0]); break;
    case EnvField::kOperand: u.operands[f.index] = enumOf(v[0]); break;
    case EnvField::kRgbScale: u.rgbScale = v[0]; break;
    case EnvField::kAlphaScale: u.alphaScale = v[0]; break;
    case EnvField::kLodBias: u.lodBias = v[0]; break;
    // Keeps the low byte of the truncated value, so 1.0 stores 1 and 0.0 stores 0. The query
    // reports a non-zero byte as 1.
    case EnvField::kCoordReplace: u.coordReplace = static_cast<uint8_t>(static_cast<uint64_t>(integerOf(v[0])) & 0xFF); break;
  }
  gcMarkTextureUnit(gc, unit, f.bit);
}

// Step 1 and 2 of every environment setter; false when refused.
bool envEntry(GlContext* gc, GLenum target) {
  if (!gcOutsideBegin(gc)) return false;
  // A forward-compatible context refuses the fixed-function environment target here, before pname
  // is examined; the other targets go on to setEnv.
  if (gc->forwardCompatible && target == GL_TEXTURE_ENV) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return false;
  }
  return true;
}

// The environment values of a query pair: 4 for the colour, else 1.
int gatherEnv(GlContext* gc, GLenum target, GLenum pname, double* out) {
  // A return of 0 means that nothing was written to out, and the callers then leave the client's
  // array alone.
  if (!gcOutsideBegin(gc)) return 0;
  const bool clamped = gcIsFragmentColorClamped(gc);
  EnvTarget f;
  if (!envTarget(target, pname, &f)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return 0;
  }
  // The values go out as doubles, which hold a 32-bit enumerant and a float exactly, so the float
  // and integer queries can share this routine.
  const TextureUnitState& u = gc->textureUnits[gc->activeTextureUnit];
  switch (f.field) {
    case EnvField::kColor:
      for (int k = 0; k < 4; ++k) {
        // Clamping affects the reported value and not the stored one: a component of 1.5 reads as
        // 1.0 while clamping is on and as 1.5 once it is off.
        const float c = u.envColor[k];
        out[k] = clamped ? (c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c)) : c;
      }
      return 4;
    case EnvField::kMode: out[0] = u.envMode; return 1;
    case EnvField::kCombineRgb: out[0] = u.combineRgb; return 1;
    case EnvField::kCombineAlpha: out[0] = u.combineAlpha; return 1;
    case EnvField::kSource: out[0] = u.sources[f.index]; return 1;
    case EnvField::kOperand: out[0] = u.operands[f.index]; return 1;
    case EnvField::kRgbScale: out[0] = u.rgbScale; return 1;
    case EnvField::kAlphaScale: out[0] = u.alphaScale; return 1;
    case EnvField::kLodBias: out[0] = u.lodBias; return 1;
    case EnvField::kCoordReplace: out[0] = u.coordReplace ? 1.0 : 0.0; return 1;
  }
  return 0;
}

// ---- coordinate generation ----

int texGenCoordIndex(GLenum coord) {
  // The index selects the TexGenCoord record and is also added to kBitTexGenS, so the order S, T,
  // R, Q has to match the order of the change bits.
  switch (coord) {
    case GL_S: return 0;
    case GL_T: return 1;
    case GL_R: return 2;
    case GL_Q: return 3;
    default: return -1;
  }
}

// An unknown pname counts as 0 values, so convertGen reads nothing from the client's array and
// setTexGen or its caller is left to report the error.
int texGenValueCount(GLenum pname) {
  if (pname == GL_OBJECT_PLANE || pname == GL_EYE_PLANE) return 4;
  return pname == GL_TEXTURE_GEN_MODE ? 1 : 0;
}

// A sphere map yields only S and T, and the normal and reflection maps yield S, T and R; the
// linear modes work for all four coordinates.
bool texGenModeAccepted(int coord, uint32_t mode) {
  switch (mode) {
    case GL_OBJECT_LINEAR:
    case GL_EYE_LINEAR: return true;
    case GL_SPHERE_MAP: return coord <= 1;
    case GL_NORMAL_MAP:
    case GL_REFLECTION_MAP: return coord <= 2;
    default: return false;
  }
}

// Steps 3 to 6 of the coordinate-generation setters; v holds the values
// already converted to float.
void setTexGen(GlContext* gc, GLenum coord, GLenum pname, const float* v) {
  // Coordinate generation exists only on the units with texture
  // coordinates.
  if (gc->activeTextureUnit >= static_cast<uint32_t>(gc->limits.maxTextureCoords))
    return gcSetContextError(gc, GL_INVALID_OPERATION);
  // The flush, the mark and the invalidation come before pname and the mode are checked. A call
  // refused in the switch below has already made them, but the stored values stay as they were.
  gcFlushDeferred(gc);
  const int c = texGenCoordIndex(coord);
  if (c < 0) return gcSetContextError(gc, GL_INVALID_ENUM);
  const uint32_t unit = gc->activeTextureUnit;
  gcMarkTextureUnit(gc, unit, kBitTexGenS + c);
  // What the pipeline consumes may change: the array paths revalidate (the
  // fourth coordinate never feeds them).
  if (c < 3) gcInvalidateArrayPaths(gc);
  TexGenCoord& g = gc->textureUnits[unit].texGen[c];
  switch (pname) {
    case GL_TEXTURE_GEN_MODE: {
      // The range is tested before narrowing to 32 bits. Otherwise 4294976512.0, which is 2^32 +
      // 9216, would narrow to 9216 and pass as GL_EYE_LINEAR.
      const int64_t m = integerOf(v[0]);
      if (m < 0 || m > 0xFFFFFFFF || !texGenModeAccepted(c, static_cast<uint32_t>(m)))
        return gcSetContextError(gc, GL_INVALID_ENUM);
      g.mode = static_cast<uint32_t>(m);
      return;
    }
    case GL_OBJECT_PLANE:
      for (int k = 0; k < 4; ++k) g.objectPlane[k] = v[k];
      return;
    case GL_EYE_PLANE: {
      // Kept in eye space: the plane times the inverse of the modelview of
      // this moment.
      MatrixRecord* mv = gc->transform.modelview.top;
      // The inverse is cached in the matrix record and computed only when marked stale, so several
      // eye planes set under one modelview share a single inversion.
      if (mv->inverseStale) {
        gc->transform.matrixInvert(&mv->inverseTranspose, &mv->matrix);
        mv->inverseStale = 0;
      }
      // The plane is transformed now and not at draw time, so later changes of the modelview do
      // not move it. A query returns this transformed plane and not the values the client passed.
      gcTransformPoint4(v, mv->inverseTranspose.m, g.eyePlane);
      return;
    }
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

// The values of a coordinate-generation query; 0 when refused.
int gatherTexGen(GlContext* gc, GLenum coord, GLenum pname, double* out) {
  if (!gcOutsideBegin(gc)) return 0;
  // The same limit as in setTexGen: units past the last set of texture coordinates have no
  // generation state to report.
  if (gc->activeTextureUnit >= static_cast<uint32_t>(gc->limits.maxTextureCoords)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return 0;
  }
  const int c = texGenCoordIndex(coord);
  if (c < 0) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return 0;
  }
  const TexGenCoord& g = gc->textureUnits[gc->activeTextureUnit].texGen[c];
  switch (pname) {
    case GL_TEXTURE_GEN_MODE: out[0] = g.mode; return 1;
    case GL_OBJECT_PLANE:
      for (int k = 0; k < 4; ++k) out[k] = g.objectPlane[k];
      return 4;
    case GL_EYE_PLANE:
      for (int k = 0; k < 4; ++k) out[k] = g.eyePlane[k];
      return 4;
    default: gcSetContextError(gc, GL_INVALID_ENUM); return 0;
  }
}

// Reads just as many elements as pname takes. A client that sets a mode may pass a pointer to a
// single value, and reading four would run past it.
template <typename T>
void convertGen(const T* in, GLenum pname, float* v) {
  const int n = texGenValueCount(pname);
  for (int k = 0; k < n; ++k) v[k] = static_cast<float>(in[k]);
}

}  // namespace

// ---- environment ----

void imTexEnvfv(GLenum target, GLenum pname, const GLfloat* params) {
  // Hands the client's pointer on unchanged: setEnv reads four floats for the colour and one for
  // any other field.
  GlContext* gc = gcCurrent();
  if (!envEntry(gc, target)) return;
  setEnv(gc, target, pname, params);
}

void imTexEnvf(GLenum target, GLenum pname, GLfloat param) {
  GlContext* gc = gcCurrent();
  if (!envEntry(gc, target)) return;
  if (gc->forwardCompatible && target == GL_TEXTURE_FILTER_CONTROL && pname == GL_TEXTURE_LOD_BIAS)
    return gcSetContextError(gc, GL_INVALID_OPERATION);
  // The colour needs four components, and setEnv would read past the single param, so the scalar
  // forms must refuse it here.
  if (pname == GL_TEXTURE_ENV_COLOR) return gcSetContextError(gc, GL_INVALID_ENUM);
  setEnv(gc, target, pname, &param);
}

void imTexEnvi(GLenum target, GLenum pname, GLint param) {
  GlContext* gc = gcCurrent();
  if (!envEntry(gc, target)) return;
  if (pname == GL_TEXTURE_ENV_COLOR) return gcSetContextError(gc, GL_INVALID_ENUM);
  // GL enumerants are far below 2^24, up to which a float holds every integer, so a mode survives
  // the conversion exactly.
  const float v = static_cast<float>(param);
  setEnv(gc, target, pname, &v);
}

void imTexEnviv(GLenum target, GLenum pname, const GLint* params) {
  GlContext* gc = gcCurrent();
  if (!envEntry(gc, target)) return;
  // One element is read for an ordinary pname, since the client's array may hold no more; the
  // colour alone reads four.
  float v[4] = {static_cast<float>(params[0]), 0.0f, 0.0f, 0.0f};
  // Maps the whole signed range onto -1 to 1: INT32_MAX gives 4294967295 / 4294967295 = 1 and
  // INT32_MIN gives -4294967295 / 4294967295 = -1. The double arithmetic keeps 2c + 1 from
  // overflowing.
  if (pname == GL_TEXTURE_ENV_COLOR)
    for (int k = 0; k < 4; ++k) v[k] = static_cast<float>((2.0 * params[k] + 1.0) / kUintRange);
  setEnv(gc, target, pname, v);
}

void imGetTexEnvfv(GLenum target, GLenum pname, GLfloat* params) {
  double v[4];
  const int n = gatherEnv(gcCurrent(), target, pname, v);
  // A refused query returns 0 values, so params keeps its old contents.
  for (int k = 0; k < n; ++k) params[k] = static_cast<float>(v[k]);
}

void imGetTexEnviv(GLenum target, GLenum pname, GLint* params) {
  double v[4];
  const int n = gatherEnv(gcCurrent(), target, pname, v);
  for (int k = 0; k < n; ++k) params[k] = truncateToInt(v[k]);
}

// ---- coordinate generation ----

void imTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // Zeroed first, because convertGen leaves v untouched for an unknown pname and setTexGen still
  // receives the array.
  float v[4] = {};
  convertGen(params, pname, v);
  setTexGen(gc, coord, pname, v);
}

void imTexGendv(GLenum coord, GLenum pname, const GLdouble* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  float v[4] = {};
  // Planes are kept in single precision, so the double form loses its extra digits here.
  convertGen(params, pname, v);
  setTexGen(gc, coord, pname, v);
}

void imTexGeniv(GLenum coord, GLenum pname, const GLint* params) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  float v[4] = {};
  // Integers are converted by value, without the scaling that imTexEnviv applies to a colour.
  convertGen(params, pname, v);
  setTexGen(gc, coord, pname, v);
}

void imTexGenf(GLenum coord, GLenum pname, GLfloat param) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  // The planes need four values, and setTexGen would read past the single param; the scalar forms
  // therefore set the mode and nothing else.
  if (pname != GL_TEXTURE_GEN_MODE) return gcSetContextError(gc, GL_INVALID_ENUM);
  setTexGen(gc, coord, pname, &param);
}

void imTexGend(GLenum coord, GLenum pname, GLdouble param) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (pname != GL_TEXTURE_GEN_MODE) return gcSetContextError(gc, GL_INVALID_ENUM);
  // The mode passes through a float like the vector forms, so that one setter can serve all six.
  const float v = static_cast<float>(param);
  setTexGen(gc, coord, pname, &v);
}

void imTexGeni(GLenum coord, GLenum pname, GLint param) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (pname != GL_TEXTURE_GEN_MODE) return gcSetContextError(gc, GL_INVALID_ENUM);
  const float v = static_cast<float>(param);
  setTexGen(gc, coord, pname, &v);
}

void imGetTexGenfv(GLenum coord, GLenum pname, GLfloat* params) {
  double v[4];
  const int n = gatherTexGen(gcCurrent(), coord, pname, v);
  for (int k = 0; k < n; ++k) params[k] = static_cast<float>(v[k]);
}

void imGetTexGendv(GLenum coord, GLenum pname, GLdouble* params) {
  double v[4];
  const int n = gatherTexGen(gcCurrent(), coord, pname, v);
  // Needs no conversion: gatherTexGen already delivers doubles, widened from the stored floats.
  for (int k = 0; k < n; ++k) params[k] = v[k];
}

void imGetTexGeniv(GLenum coord, GLenum pname, GLint* params) {
  double v[4];
  const int n = gatherTexGen(gcCurrent(), coord, pname, v);
  for (int k = 0; k < n; ++k) params[k] = truncateToInt(v[k]);
}

}  // namespace zticd
