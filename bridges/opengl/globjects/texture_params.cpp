// Texture parameters: the six glTexParameter forms, which store a sampler
// parameter in the object bound on the active unit and in the working slot
// of every unit of this context that binds it, and the queries
// glGetTexParameter (four forms) and glGetTexLevelParameter (two forms).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdint>

#include "glcore/state_queries.h"
#include "glcore/state_neighbours.h"
#include "globjects/texture_objects.h"
#include "pixel/texture_formats.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd {

namespace {

// Scale between integer border colours and floats. imTexParameteriv stores (2c + 1) / (2^32 - 1)
// and imGetTexParameteriv inverts it, so 2147483647 becomes 1.0 and reads back as 2147483647. Both
// sides must use the same constant or round trips drift.
constexpr double kUintRange = 4294967295.0;  // 2^32 - 1
// Equals no enum the parameter checks accept, so a bad float ends in their GL_INVALID_ENUM branch
// without a separate error path.
constexpr uint32_t kNotAnEnum = 0xFFFFFFFFu;

// How a setter's values reach the parameter block.
enum class Values {
  // Passed by the fv, f, i and iv setters; the Iiv and Iuiv setters pass kUnclamped.
  kFloats,     // unchanged floats; the border colour clamped
  kUnclamped,  // converted integers; the border colour not clamped
};

// An enum given as a float: truncated toward zero; values no enum can have
// become kNotAnEnum.
uint32_t enumOf(float v) {
  // Written as a negated range so that a NaN, which fails every comparison, is refused too. -0.5
  // passes and truncates to 0. The upper bound is exclusive because 2^32 itself does not fit in
  // the result.
  if (!(v > -1.0f && v < 4294967296.0f)) return kNotAnEnum;
  return static_cast<uint32_t>(static_cast<int64_t>(v));
}

// A level given as a float, truncated toward zero and held in the int range.
int64_t integerOf(float v) {
  // A NaN counts as 0, so it stores level 0 instead of being refused.
  if (v != v) return 0;
  // As a float this literal is 2^31, one past INT32_MAX. The largest float below it is 2147483520,
  // so what gets past this test fits in an int32_t.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int64_t>(v);
}

// A NaN fails both comparisons and comes back unchanged.
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The sampler parameters: change bit of each pname, -1 for none.
int parameterBit(GLenum pname) {
  // The pnames here are the same set that storeParameter accepts, so setParameter never marks a
  // unit with -1. A new parameter needs a bit here, a case in storeParameter and a case in
  // setParameter's slot switch.
  switch (pname) {
    case GL_TEXTURE_WRAP_S: return 32;
    case GL_TEXTURE_WRAP_T: return 33;
    case GL_TEXTURE_WRAP_R: return 34;
    case GL_TEXTURE_MIN_FILTER: return 35;
    case GL_TEXTURE_MAG_FILTER: return 36;
    case GL_TEXTURE_BORDER_COLOR: return 37;
    case GL_TEXTURE_PRIORITY: return 38;
    case GL_TEXTURE_MIN_LOD: return 39;
    case GL_TEXTURE_MAX_LOD: return 40;
    case GL_TEXTURE_BASE_LEVEL: return 41;
    case GL_TEXTURE_MAX_LEVEL: return 42;
    case GL_TEXTURE_LOD_BIAS: return 43;
    case GL_DEPTH_TEXTURE_MODE: return 44;
    case GL_TEXTURE_COMPARE_MODE: return 45;
    case GL_TEXTURE_COMPARE_FUNC: return 46;
    case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB: return 47;
    case GL_GENERATE_MIPMAP: return 48;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: return 49;
    default: return -1;
  }
}

// The seven targets of the parameter calls (GL_TEXTURE_BUFFER has none).
int32_t parameterKind(GLenum target, bool withArrays) {
  // An unknown target is already -1 and falls through both tests unchanged, so callers need only
  // test for a negative kind.
  const int32_t kind = gcTextureKindOfTarget(target);
  if (kind == kTextureBuffer) return -1;
  // Only the Iiv and Iuiv setters pass false; for them an array target ends as GL_INVALID_ENUM.
  // The other four setters and the queries accept arrays.
  if (!withArrays && (kind == kTexture1DArray || kind == kTexture2DArray)) return -1;
  return kind;
}

// A limit of zero or less means that none has been set, and the default of 2.0 applies.
float anisotropyLimit(const GlContext* gc) {
  return gc->limits.maxTextureMaxAnisotropy > 0.0f ? gc->limits.maxTextureMaxAnisotropy : kMaxAnisotropyDefault;
}

// Besides the mode itself, the answer depends on the texture kind: rectangle textures cannot
// repeat, so GL_REPEAT on one is GL_INVALID_ENUM while GL_CLAMP_TO_EDGE is accepted for every
// kind.
uint32_t checkWrap(const GlContext* gc, int32_t kind, uint32_t mode) {
  switch (mode) {
    case GL_CLAMP_TO_EDGE: return GL_NO_ERROR;
    case GL_CLAMP:
    case GL_CLAMP_TO_BORDER: return gc->forwardCompatible ? GL_INVALID_OPERATION : GL_NO_ERROR;
    case GL_REPEAT:
    case GL_MIRRORED_REPEAT: return kind == kTextureRectangle ? GL_INVALID_ENUM : GL_NO_ERROR;
    default: return GL_INVALID_ENUM;
  }
}

// Rectangle textures have a single level, so the four mipmap filters are refused for them with the
// same error as an unknown filter.
uint32_t checkMinFilter(int32_t kind, uint32_t filter) {
  switch (filter) {
    case GL_NEAREST:
    case GL_LINEAR: return GL_NO_ERROR;
    case GL_NEAREST_MIPMAP_NEAREST:
    case GL_LINEAR_MIPMAP_NEAREST:
    case GL_NEAREST_MIPMAP_LINEAR:
    case GL_LINEAR_MIPMAP_LINEAR: return kind == kTextureRectangle ? GL_INVALID_ENUM : GL_NO_ERROR;
    default: return GL_INVALID_ENUM;
  }
}

// Checks v (four values for the border colour) and stores the parameter in
// p; the GL error of a refused value, GL_NO_ERROR when stored.
uint32_t storeParameter(const GlContext* gc, int32_t kind, GLenum pname, const float* v, Values how,
                        TextureParams& p) {
  // Every case checks before it writes, so a refused value leaves p as it was. v must hold four
  // readable values for GL_TEXTURE_BORDER_COLOR and one for the other pnames.
  switch (pname) {
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R: {
      const uint32_t mode = enumOf(v[0]);
      if (uint32_t e = checkWrap(gc, kind, mode)) return e;
      (pname == GL_TEXTURE_WRAP_S ? p.wrapS : pname == GL_TEXTURE_WRAP_T ? p.wrapT : p.wrapR) = mode;
      return GL_NO_ERROR;
    }
    case GL_TEXTURE_MIN_FILTER: {
      const uint32_t f = enumOf(v[0]);
      if (uint32_t e = checkMinFilter(kind, f)) return e;
      p.minFilter = f;
      return GL_NO_ERROR;
    }
    case GL_TEXTURE_MAG_FILTER: {
      const uint32_t f = enumOf(v[0]);
      if (f != GL_NEAREST && f != GL_LINEAR) return GL_INVALID_ENUM;
      p.magFilter = f;
      return GL_NO_ERROR;
    }
    case GL_TEXTURE_BORDER_COLOR:
      // With kUnclamped an integer border of 300 or -5 is kept as 300.0 or -5.0, which integer
      // textures need; with kFloats the same values become 1.0 and 0.0.
      for (int k = 0; k < 4; ++k) p.borderColor[k] = how == Values::kFloats ? clamp01(v[k]) : v[k];
      return GL_NO_ERROR;
    case GL_TEXTURE_PRIORITY: p.priority = clamp01(v[0]); return GL_NO_ERROR;
    case GL_TEXTURE_MIN_LOD: p.minLod = v[0]; return GL_NO_ERROR;
    case GL_TEXTURE_MAX_LOD: p.maxLod = v[0]; return GL_NO_ERROR;
    case GL_TEXTURE_BASE_LEVEL:
    case GL_TEXTURE_MAX_LEVEL: {
      const int64_t level = integerOf(v[0]);
      // Only negative levels are refused. There is no upper bound, so a maximum level of 1000 is
      // stored as given. The fraction is gone by now: -0.5 counts as level 0 and passes.
      if (level < 0) return GL_INVALID_VALUE;
      (pname == GL_TEXTURE_BASE_LEVEL ? p.baseLevel : p.maxLevel) = static_cast<int32_t>(level);
      return GL_NO_ERROR;
    }
    case GL_TEXTURE_LOD_BIAS: p.lodBias = v[0]; return GL_NO_ERROR;
    case GL_DEPTH_TEXTURE_MODE: {
      const uint32_t m = enumOf(v[0]);
      if (m != GL_LUMINANCE && m != GL_INTENSITY && m != GL_ALPHA && m != GL_RED) return GL_INVALID_ENUM;
      p.depthTextureMode = m;
      return GL_NO_ERROR;
    }
    case GL_TEXTURE_COMPARE_MODE: {
      const uint32_t m = enumOf(v[0]);
      if (m != GL_NONE && m != GL_COMPARE_R_TO_TEXTURE) return GL_INVALID_ENUM;
      p.compareMode = m;
      return GL_NO_ERROR;
    }
    case GL_TEXTURE_COMPARE_FUNC: {
      const uint32_t f = enumOf(v[0]);
      // The eight comparison functions have consecutive enum values from GL_NEVER to GL_ALWAYS, so
      // a range test covers them, and kNotAnEnum lies above the range.
      if (f < GL_NEVER || f > GL_ALWAYS) return GL_INVALID_ENUM;
      p.compareFunc = f;
      return GL_NO_ERROR;
    }
    case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB: p.compareFailValue = clamp01(v[0]); return GL_NO_ERROR;
    case GL_GENERATE_MIPMAP: {
      // Only the low byte of the truncated value decides: 1 gives 1, 256 gives 0, while 2 and -1
      // (low byte 255) are refused.
      const uint8_t low = static_cast<uint8_t>(static_cast<uint64_t>(integerOf(v[0])) & 0xFF);
      if (low > 1) return GL_INVALID_ENUM;
      p.generateMipmap = low;
      return GL_NO_ERROR;
    }
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: {
      // Negated so that a NaN is refused along with values below 1.
      if (!(v[0] >= 1.0f)) return GL_INVALID_VALUE;
      const float limit = anisotropyLimit(gc);
      // A value above the limit is not an error but is lowered to it: with a limit of 16, a
      // request for 32 stores 16.
      p.maxAnisotropy = v[0] > limit ? limit : v[0];
      return GL_NO_ERROR;
    }
    default: return GL_INVALID_ENUM;
  }
}

// Steps from the target check on, shared by the six setters.
void setParameter(GlContext* gc, GLenum target, GLenum pname, const float* v, Values how, bool withArrays) {
  // A bad target is reported before anything is flushed, locked or stored, and it wins over a bad
  // pname, which storeParameter finds later.
  const int32_t kind = parameterKind(target, withArrays);
  if (kind < 0) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Runs before the parameters change, so whatever the flush reads from the object is still the
  // old state.
  gcFlushDeferred(gc);
  // The active unit only selects the object; the loop below then updates each unit of this context
  // where that object is bound, active or not.
  TextureObject* t = gcBoundTexture(gc, kind);
  const int bit = parameterBit(pname);
  // The object may be bound in contexts on other threads: its block and
  // stamp change under the lock of the shared names.
  gcLockTextureNames(gc);
  // The store happens once per matching unit, not once per call. With the object on units 0 and 3,
  // the first pass changes the block and the second stores the same value again, so the stamp
  // rises by two. A refused value reaches the error branch once per matching unit.
  for (const TextureUserNode* node = t->units; node; node = node->next) {
    const uintptr_t u = node->item;
    // The range test must come first, since it guards the array index. A node alone does not prove
    // that this context's unit binds t, so the binding is compared as well; without that, the slot
    // of a different texture could be overwritten.
    if (u >= kTextureUnits || gc->textureBindings[u].objects[kind] != t) continue;
    // The old filters are saved before the block is replaced, because the change tests below
    // compare against them.
    const uint32_t oldMin = t->params.minFilter;
    const uint32_t oldMag = t->params.magFilter;
    // The value is checked and stored in a copy, which replaces the object's block only on
    // success.
    TextureParams next = t->params;
    if (uint32_t e = storeParameter(gc, kind, pname, v, how, next)) {
      gcSetContextError(gc, e);
      continue;
    }
    t->params = next;
    // The slot is the unit's own copy of the parameters and may differ from the object's in other
    // fields, so the whole block is not copied over it.
    TextureParams& slot = gc->textureUnits[u].slots[kind].params;
    switch (pname) {  // only the field of this parameter changes in the slot
      case GL_TEXTURE_WRAP_S: slot.wrapS = next.wrapS; break;
      case GL_TEXTURE_WRAP_T: slot.wrapT = next.wrapT; break;
      case GL_TEXTURE_WRAP_R: slot.wrapR = next.wrapR; break;
      case GL_TEXTURE_MIN_FILTER: slot.minFilter = next.minFilter; break;
      case GL_TEXTURE_MAG_FILTER: slot.magFilter = next.magFilter; break;
      case GL_TEXTURE_BORDER_COLOR:
        for (int k = 0; k < 4; ++k) slot.borderColor[k] = next.borderColor[k];
        break;
      case GL_TEXTURE_PRIORITY: slot.priority = next.priority; break;
      case GL_TEXTURE_MIN_LOD: slot.minLod = next.minLod; break;
      case GL_TEXTURE_MAX_LOD: slot.maxLod = next.maxLod; break;
      case GL_TEXTURE_BASE_LEVEL: slot.baseLevel = next.baseLevel; break;
      case GL_TEXTURE_MAX_LEVEL: slot.maxLevel = next.maxLevel; break;
      case GL_TEXTURE_LOD_BIAS: slot.lodBias = next.lodBias; break;
      case GL_DEPTH_TEXTURE_MODE: slot.depthTextureMode = next.depthTextureMode; break;
      case GL_TEXTURE_COMPARE_MODE: slot.compareMode = next.compareMode; break;
      case GL_TEXTURE_COMPARE_FUNC: slot.compareFunc = next.compareFunc; break;
      case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB: slot.compareFailValue = next.compareFailValue; break;
      case GL_GENERATE_MIPMAP: slot.generateMipmap = next.generateMipmap; break;
      // Stands for GL_TEXTURE_MAX_ANISOTROPY_EXT alone: storeParameter has refused unknown pnames
      // by now. A new parameter without its own case would land here and leave its slot field
      // stale.
      default: slot.maxAnisotropy = next.maxAnisotropy; break;
    }
    gcMarkTextureUnit(gc, static_cast<uint32_t>(u), bit);
    const bool minChanged = pname == GL_TEXTURE_MIN_FILTER && next.minFilter != oldMin;
    // The completeness rule reads the mag filter of integer textures, so a
    // change of it also forgets the cached answer.
    const bool magChanged = pname == GL_TEXTURE_MAG_FILTER && next.magFilter != oldMag;
    // Must follow the assignment to t->params, since the function gets nothing but the object. A
    // level pname triggers it even when the value is unchanged; the minification filter does so
    // only on a real change.
    if (minChanged || pname == GL_TEXTURE_BASE_LEVEL || pname == GL_TEXTURE_MAX_LEVEL) gcUpdateEffectiveMaxLevel(t);
    if (minChanged || magChanged || pname == GL_TEXTURE_BASE_LEVEL || pname == GL_TEXTURE_MAX_LEVEL)
      t->flags &= ~(kTextureCompletenessKnown | kTextureComplete);
    // Rises on every accepted store, even when the value equals the old one.
    ++t->changeStamp;
  }
  gcUnlockTextureNames(gc);
}

// The scalar setters refuse the border colour and, in a forward-compatible
// context, the legacy pnames before anything else happens.
bool scalarPnameAccepted(GlContext* gc, GLenum pname) {
  // This refusal also protects memory: the scalar setters pass the address of a single float, and
  // storeParameter would read four for the border colour. It runs before the target check, so a
  // bad pname is reported ahead of a bad target.
  if (parameterBit(pname) < 0 || pname == GL_TEXTURE_BORDER_COLOR) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return false;
  }
  if (gc->forwardCompatible && (pname == GL_TEXTURE_PRIORITY || pname == GL_GENERATE_MIPMAP)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return false;
  }
  return true;
}

// ---- queries ----

enum class Shape { kScalar, kBorder };

// Result shared by the four parameter queries. A double holds every float, int32_t and uint32_t
// exactly, so each query rounds or truncates only once, in its own conversion. count is 1 or 4,
// and shape tells imGetTexParameteriv when to undo the border scaling. The contents count only
// when gatherParameter returned true.
struct ParameterValues {
  double v[4];
  int count;
  Shape shape;
};

// The values of a parameter query; false when refused (error recorded).
bool gatherParameter(GlContext* gc, GLenum target, GLenum pname, ParameterValues* out) {
  if (!gcOutsideBegin(gc)) return false;
  const bool clamped = gcIsFragmentColorClamped(gc);
  const int32_t kind = parameterKind(target, true);
  if (kind < 0) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return false;
  }
  TextureObject* t = gcBoundTexture(gc, kind);
  const TextureParams& p = t->params;
  out->count = 1;
  out->shape = Shape::kScalar;
  // An alias of the first output value; the scalar cases below write through it.
  double& v = out->v[0];
  switch (pname) {
    case GL_TEXTURE_BORDER_COLOR:
      out->count = 4;
      out->shape = Shape::kBorder;
      // Clamping on read does not touch the stored colour: a border component of 300.0 reads as
      // 1.0 while fragment colour clamping is on and as 300.0 once it is off.
      for (int k = 0; k < 4; ++k) out->v[k] = clamped ? clamp01(p.borderColor[k]) : p.borderColor[k];
      return true;
    case GL_TEXTURE_MAG_FILTER: v = p.magFilter; return true;
    case GL_TEXTURE_MIN_FILTER: v = p.minFilter; return true;
    case GL_TEXTURE_WRAP_S: v = p.wrapS; return true;
    case GL_TEXTURE_WRAP_T: v = p.wrapT; return true;
    case GL_TEXTURE_WRAP_R: v = p.wrapR; return true;
    case GL_DEPTH_TEXTURE_MODE: v = p.depthTextureMode; return true;
    case GL_TEXTURE_COMPARE_MODE: v = p.compareMode; return true;
    case GL_TEXTURE_COMPARE_FUNC: v = p.compareFunc; return true;
    case GL_TEXTURE_PRIORITY:
    case GL_GENERATE_MIPMAP:
      if (gc->forwardCompatible) {
        gcSetContextError(gc, GL_INVALID_OPERATION);
        return false;
      }
      v = pname == GL_TEXTURE_PRIORITY ? double{p.priority} : double{p.generateMipmap ? 1.0 : 0.0};
      return true;
    // The one value not taken from the parameter block: the back end is asked and its answer
    // reduced to 0 or 1.
    case GL_TEXTURE_RESIDENT: v = gc->hw.getTexParameter(gc, t) ? 1.0 : 0.0; return true;
    case GL_TEXTURE_MIN_LOD: v = p.minLod; return true;
    case GL_TEXTURE_MAX_LOD: v = p.maxLod; return true;
    case GL_TEXTURE_LOD_BIAS: v = p.lodBias; return true;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: v = p.maxAnisotropy; return true;
    case GL_TEXTURE_BASE_LEVEL: v = p.baseLevel; return true;
    case GL_TEXTURE_MAX_LEVEL: v = p.maxLevel; return true;
    default: gcSetContextError(gc, GL_INVALID_ENUM); return false;
  }
}

int32_t truncateToInt(double v) {
  if (v != v) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Negative values wrap instead of being held at 0: -1.0 gives 0xFFFFFFFF, so a border set to -1
// through imTexParameterIiv keeps its bit pattern. The 9.2e18 bound lies just inside the int64_t
// range and keeps the cast defined; NaN and anything beyond the bound give 0.
uint32_t truncateLow32(double v) {
  if (v != v || v >= 9.2e18 || v <= -9.2e18) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v)));
}

// ---- level queries ----

// The format record's channel of a size or type pname.
int32_t channelOf(GLenum pname) {
  // The result indexes both channelBits and componentType. The default serves
  // GL_TEXTURE_SHARED_SIZE, which works only because levelValue filters the pnames before calling.
  switch (pname) {
    case GL_TEXTURE_RED_SIZE:
    case GL_TEXTURE_RED_TYPE: return kTexRed;
    case GL_TEXTURE_GREEN_SIZE:
    case GL_TEXTURE_GREEN_TYPE: return kTexGreen;
    case GL_TEXTURE_BLUE_SIZE:
    case GL_TEXTURE_BLUE_TYPE: return kTexBlue;
    case GL_TEXTURE_ALPHA_SIZE:
    case GL_TEXTURE_ALPHA_TYPE: return kTexAlpha;
    case GL_TEXTURE_DEPTH_SIZE:
    case GL_TEXTURE_DEPTH_TYPE: return kTexDepth;
    case GL_TEXTURE_STENCIL_SIZE: return kTexStencil;
    case GL_TEXTURE_LUMINANCE_SIZE:
    case GL_TEXTURE_LUMINANCE_TYPE: return kTexLuminance;
    case GL_TEXTURE_INTENSITY_SIZE:
    case GL_TEXTURE_INTENSITY_TYPE: return kTexIntensity;
    default: return kTexSharedExponent;
  }
}

TextureObject* levelQueryObject(GlContext* gc, GLenum target, int32_t* face) {
  *face = 0;
  switch (target) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_RECTANGLE:
    case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY: return gcBoundTexture(gc, gcTextureKindOfTarget(target));
    // Proxy targets answer from objects embedded in the context, one per kind, and do not depend
    // on the active unit.
    case GL_PROXY_TEXTURE_1D: return &gc->proxyTextures[kTexture1D];
    case GL_PROXY_TEXTURE_2D: return &gc->proxyTextures[kTexture2D];
    case GL_PROXY_TEXTURE_3D: return &gc->proxyTextures[kTexture3D];
    case GL_PROXY_TEXTURE_CUBE_MAP: return &gc->proxyTextures[kTextureCubeMap];
    case GL_PROXY_TEXTURE_RECTANGLE: return &gc->proxyTextures[kTextureRectangle];
    case GL_PROXY_TEXTURE_1D_ARRAY: return &gc->proxyTextures[kTexture1DArray];
    case GL_PROXY_TEXTURE_2D_ARRAY: return &gc->proxyTextures[kTexture2DArray];
    default:
      // The six face enums are consecutive, so the difference is the face index: positive X is 0,
      // negative X is 1 and negative Z is 5. GL_TEXTURE_CUBE_MAP itself names no single image and
      // falls through to null.
      if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
        *face = static_cast<int32_t>(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
        return gcBoundTexture(gc, kTextureCubeMap);
      }
      return nullptr;
  }
}

bool levelValue(GlContext* gc, GLenum target, GLint level, GLenum pname, int32_t* out) {
  if (!gcOutsideBegin(gc)) return false;
  // The level is checked before the target, so a call with both wrong records GL_INVALID_VALUE.
  // With a limit of 13, levels 0 to 12 pass.
  if (level < 0 || level > gcTextureLevelLimit(gc) - 1) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return false;
  }
  int32_t face = 0;
  const TextureObject* t = levelQueryObject(gc, target, &face);
  if (!t) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return false;
  }
  // The context's limit does not bound this object's arrays, so its own counts are tested before
  // levels[face][level] is read.
  if (!t->levels || level >= t->levelCount || face >= t->faceCount) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return false;
  }
  const TextureLevel& l = t->levels[face][level];
  switch (pname) {
    case GL_TEXTURE_WIDTH: *out = l.width; return true;
    case GL_TEXTURE_HEIGHT: *out = l.height; return true;
    case GL_TEXTURE_DEPTH: *out = l.depth; return true;
    case GL_TEXTURE_INTERNAL_FORMAT: *out = static_cast<int32_t>(l.internalFormat); return true;
    case GL_TEXTURE_BORDER: *out = l.border; return true;
    // A level without a format record, such as one never given an image, reports 0 bits and,
    // below, type 0, not an error.
    case GL_TEXTURE_RED_SIZE:
    case GL_TEXTURE_GREEN_SIZE:
    case GL_TEXTURE_BLUE_SIZE:
    case GL_TEXTURE_ALPHA_SIZE:
    case GL_TEXTURE_LUMINANCE_SIZE:
    case GL_TEXTURE_INTENSITY_SIZE:
    case GL_TEXTURE_DEPTH_SIZE:
    case GL_TEXTURE_STENCIL_SIZE:
    case GL_TEXTURE_SHARED_SIZE:
      *out = l.formatInfo ? static_cast<int32_t>(l.formatInfo->channelBits[channelOf(pname)]) : 0;
      return true;
    case GL_TEXTURE_RED_TYPE:
    case GL_TEXTURE_GREEN_TYPE:
    case GL_TEXTURE_BLUE_TYPE:
    case GL_TEXTURE_ALPHA_TYPE:
    case GL_TEXTURE_LUMINANCE_TYPE:
    case GL_TEXTURE_INTENSITY_TYPE:
    case GL_TEXTURE_DEPTH_TYPE:
      *out = l.formatInfo ? static_cast<int32_t>(l.formatInfo->componentType[channelOf(pname)]) : 0;
      return true;
    case GL_TEXTURE_COMPRESSED: *out = l.compressed ? 1 : 0; return true;
    case GL_TEXTURE_COMPRESSED_IMAGE_SIZE:
      // An uncompressed image has no compressed size, so the query is an error and not an answer
      // of 0.
      if (!l.compressed || target == GL_PROXY_TEXTURE_1D || target == GL_PROXY_TEXTURE_2D ||
          target == GL_PROXY_TEXTURE_3D || target == GL_PROXY_TEXTURE_RECTANGLE || target == GL_PROXY_TEXTURE_CUBE_MAP) {
        gcSetContextError(gc, GL_INVALID_OPERATION);
        return false;
      }
      *out = l.compressedSize;
      return true;
    default: gcSetContextError(gc, GL_INVALID_ENUM); return false;
  }
}

}  // namespace

// ---- setters ----

void imTexParameterfv(GLenum target, GLenum pname, const GLfloat* params) {
  // The guard is taken before the first check and held until return, so it covers the whole
  // update. The pname is not checked here; setParameter rejects an unknown one after the target.
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  setParameter(gc, target, pname, params, Values::kFloats, true);
}

void imTexParameterf(GLenum target, GLenum pname, GLfloat param) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc) || !scalarPnameAccepted(gc, pname)) return;
  setParameter(gc, target, pname, &param, Values::kFloats, true);
}

void imTexParameteri(GLenum target, GLenum pname, GLint param) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc) || !scalarPnameAccepted(gc, pname)) return;
  // Texture enums are far below 2^24 and survive the trip through float exactly. Larger integers
  // may round: a level of 16777217 is stored as 16777216.
  const float v = static_cast<float>(param);
  setParameter(gc, target, pname, &v, Values::kFloats, true);
}

void imTexParameteriv(GLenum target, GLenum pname, const GLint* params) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  // Only one integer is read unless the pname is the border colour, because the caller need not
  // supply more for the other parameters.
  float v[4] = {static_cast<float>(params[0]), 0.0f, 0.0f, 0.0f};
  if (pname == GL_TEXTURE_BORDER_COLOR)
    for (int k = 0; k < 4; ++k) v[k] = static_cast<float>((2.0 * params[k] + 1.0) / kUintRange);
  setParameter(gc, target, pname, v, Values::kFloats, true);
}

void imTexParameterIiv(GLenum target, GLenum pname, const GLint* params) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  const int n = pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
  float v[4] = {};
  // No scaling, unlike imTexParameteriv: a border component of 255 is stored as 255.0. Magnitudes
  // above 2^24 may round to the nearest float.
  for (int k = 0; k < n; ++k) v[k] = static_cast<float>(params[k]);
  setParameter(gc, target, pname, v, Values::kUnclamped, false);
}

void imTexParameterIuiv(GLenum target, GLenum pname, const GLuint* params) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  const int n = pname == GL_TEXTURE_BORDER_COLOR ? 4 : 1;
  float v[4] = {};
  // As in the signed form, but large values stay positive: 4294967295 rounds to 4294967296.0,
  // where the signed form would see -1.
  for (int k = 0; k < n; ++k) v[k] = static_cast<float>(params[k]);
  setParameter(gc, target, pname, v, Values::kUnclamped, false);
}

// ---- queries ----

void imGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params) {
  ParameterValues pv;
  // A refused query leaves the caller's array untouched, as in the other three forms.
  if (!gatherParameter(gcCurrent(), target, pname, &pv)) return;
  for (int k = 0; k < pv.count; ++k) params[k] = static_cast<float>(pv.v[k]);
}

void imGetTexParameteriv(GLenum target, GLenum pname, GLint* params) {
  ParameterValues pv;
  if (!gatherParameter(gcCurrent(), target, pname, &pv)) return;
  // Only the border colour is rescaled: 0.5 gives (2147483647.5 - 1) / 2, truncated to 1073741823,
  // and 0.0 gives -0.5, truncated to 0. Other values are just truncated, so a LOD bias of 1.75
  // reads as 1.
  for (int k = 0; k < pv.count; ++k)
    params[k] = pv.shape == Shape::kBorder ? truncateToInt((pv.v[k] * kUintRange - 1.0) / 2.0) : truncateToInt(pv.v[k]);
}

void imGetTexParameterIiv(GLenum target, GLenum pname, GLint* params) {
  ParameterValues pv;
  if (!gatherParameter(gcCurrent(), target, pname, &pv)) return;
  // The border colour comes back without rescaling, matching how imTexParameterIiv stored it:
  // 300.0 reads as 300.
  for (int k = 0; k < pv.count; ++k) params[k] = truncateToInt(pv.v[k]);
}

void imGetTexParameterIuiv(GLenum target, GLenum pname, GLuint* params) {
  ParameterValues pv;
  if (!gatherParameter(gcCurrent(), target, pname, &pv)) return;
  for (int k = 0; k < pv.count; ++k) params[k] = truncateLow32(pv.v[k]);
}

void imGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat* params) {
  int32_t v;
  // v is set only when levelValue succeeds, so a refused query must not write to the caller.
  // Integers above 2^24, such as a very large compressed size, may round in the float form.
  if (levelValue(gcCurrent(), target, level, pname, &v)) *params = static_cast<float>(v);
}

void imGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) {
  int32_t v;
  if (levelValue(gcCurrent(), target, level, pname, &v)) *params = v;
}

// The counters' view of the texture in use on the active unit.
uint32_t texActiveUnitParameter(GlContext* gc, uint32_t pname) {
  // Reads the unit's effective texture, which can be null; the result is then 0, which is no
  // filter enum.
  const TextureObject* t = gc->textureBindings[gc->activeTextureUnit].effectiveTexture;
  if (!t) return 0;
  // Any pname other than GL_TEXTURE_MIN_FILTER answers with the magnification filter; no error is
  // recorded.
  return pname == GL_TEXTURE_MIN_FILTER ? t->params.minFilter : t->params.magFilter;
}

// A result of 0.0 means that the unit has no effective texture. The setters cannot store 0.0,
// since they refuse values below 1 and lower larger ones only to a positive limit.
float texActiveUnitMaxAnisotropy(GlContext* gc) {
  const TextureObject* t = gc->textureBindings[gc->activeTextureUnit].effectiveTexture;
  return t ? t->params.maxAnisotropy : 0.0f;
}

}  // namespace zticd
