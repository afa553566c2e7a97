// Texture sampling: the routine choice per unit, the level-of-detail record
// of a texture, the unit routines that pick the filter from rhoSquared (the
// square of the texels per pixel), the filters with their mipmap level
// choice and the texel routines with the wrap modes. Texels travel as four
// bytes red, green, blue, alpha as the level's fetch routine writes them.
#include "swrast/sw_texture_sample.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "context/gl_context.h"

namespace zticd {

namespace {

// The largest finite float. lodRhoSquared returns it where the square would leave the float range:
// 2^64 squared is 2^128, which a float cannot hold.
constexpr float kFloatMax = 3.4028235e38f;

// The pointer is null until swChooseTextureRoutines has made the record, and again after
// swReleaseTextureCopy. The callers read through it without a test, so that choice must have run
// for the texture before it is sampled.
TexLodRecord* lodOf(const TextureObject* t) { return static_cast<TexLodRecord*>(t->swTexture); }

// The face-0 record of a level, or null when the object has none.
const TextureLevel* levelOf(const TextureObject* t, int32_t level) {
  // Callers pass base levels and computed levels without checking them first. A level outside the
  // object's range comes back as null, which they must handle.
  if (!t->levels || level < 0 || level >= t->levelCount) return nullptr;
  return &t->levels[0][level];
}

// A negative base level counts as 0. There is no upper limit here: a base level past the last one
// makes levelOf return null.
int32_t baseLevelOf(const TextureObject* t) { return std::max(t->params.baseLevel, 0); }

// (2^lod)^2, or the largest float of the lod's sign beyond +-63.
float lodRhoSquared(float lod) {
  // The OpenGL default limits of -1000 and 1000 end here and become bounds that no finite
  // rhoSquared can pass. Nearer values are squared to match rhoSquared: a lod of 2 gives 4 x 4 =
  // 16, a lod of -1 gives 0.25.
  if (std::fabs(lod) > 63.0f) return lod > 0.0f ? kFloatMax : -kFloatMax;
  const float scale = static_cast<float>(std::pow(2.0, static_cast<double>(lod)));
  return scale * scale;
}

bool isMipmapFilter(uint32_t f) { return f != GL_NEAREST && f != GL_LINEAR; }

// Brings the limits in line with the current texture parameters. maxLevelNumber is an input: it is
// set when the record is made and must hold a valid value before this call.
void refreshLodRecord(TexLodRecord* rec, const TextureObject* t) {
  const TextureParams& p = t->params;
  rec->minRhoSquared = lodRhoSquared(p.minLod);
  rec->maxRhoSquared = lodRhoSquared(p.maxLod);
  const float base = static_cast<float>(p.baseLevel);
  // std::clamp needs a lower bound that is not above the upper one, hence the max of base and
  // maxLevel. With base 0, maxLod and maxLevel 1000 and maxLevelNumber 8, this line gives 1000 and
  // the next cuts it to 8. A fraction survives: maxLod 2.5 gives 2.5.
  float usable = std::clamp(base + p.maxLod, base, std::max(base, static_cast<float>(p.maxLevel)));
  usable = std::clamp(usable, 0.0f, static_cast<float>(rec->maxLevelNumber));
  rec->maxUsableLevel = usable;
  const uint32_t m = p.minFilter, M = p.magFilter;
  // The boundary is compared with rhoSquared, so 2.0 stands for a level of detail of 0.5 and 1.0
  // for 0. When two plain filters are equal nothing is written, because swTexSampleSingleFilter
  // does not read the field.
  if (isMipmapFilter(m))
    rec->magMinBoundary =
        (M == GL_LINEAR && (m == GL_NEAREST_MIPMAP_NEAREST || m == GL_NEAREST_MIPMAP_LINEAR)) ? 2.0f : 1.0f;
  else if (m != M)
    rec->magMinBoundary = 1.0f;
}

// The number of the last level in a full mipmap chain: a 256 by 64 level gives 8, the level of one
// texel. A missing level gives 0.
int32_t largestLog2(const TextureLevel* l) {
  return l ? std::max({l->log2Width, l->log2Height, l->log2Depth}) : 0;
}

// GL_NEAREST has no case of its own and takes the default, as does any value not listed.
SwTexFilterFn filterFor(uint32_t f) {
  switch (f) {
    case GL_LINEAR: return swTexFilterLinear;
    case GL_NEAREST_MIPMAP_NEAREST: return swTexFilterNearestMipmapNearest;
    case GL_LINEAR_MIPMAP_NEAREST: return swTexFilterLinearMipmapNearest;
    case GL_NEAREST_MIPMAP_LINEAR: return swTexFilterNearestMipmapLinear;
    case GL_LINEAR_MIPMAP_LINEAR: return swTexFilterLinearMipmapLinear;
    default: return swTexFilterNearest;
  }
}

// Reads the texel of level l at (k, j, i) through the level's fetch routine.
inline void fetch(const TextureObject* t, const TextureLevel* l, int32_t k, int32_t j, int32_t i, uint8_t* out) {
  // The indices can be -1 or the axis size, from the border wrap and from the second texel of a
  // linear pair, so the level's routine has to answer those too.
  l->fetch(l, t, k, j, i, out);
}

// Scales the coordinates to the level's size and calls the texel routine.
void sampleLevel(const TextureObject* t, int32_t level, SwTexFetchFn texelRoutine, float* str, uint8_t* texel) {
  const TextureLevel* l = levelOf(t, level);
  // A level that is missing or has no fetch routine leaves texel as it was. The callers therefore
  // fill texel before they sample.
  if (!l || !l->fetch) return;
  // The scaling happens in the caller's array: s = 0.25 on a level 64 wide becomes 16. A second
  // call with the same array would scale twice, so whoever samples two levels must pass a copy to
  // one of them.
  str[0] *= l->innerWidthF;
  str[1] *= l->innerHeightF;
  str[2] *= l->innerDepthF;
  texelRoutine(t, l, str, texel);
}

// The slots already match the texture's dimension, so the filters need to decide just between
// nearest and linear.
SwTexFetchFn texelRoutineOf(GlContext* gc, int32_t unit, bool linear) {
  SwContext* sw = gc->swContext;
  return linear ? sw->texFetchLinear[unit] : sw->texFetchNearest[unit];
}

// The level of a *_MIPMAP_NEAREST filter.
int32_t nearestLevel(const TextureObject* t, float lambda) {
  const int32_t base = baseLevelOf(t);
  // Up to half a level of minification stays on the base level, which also catches negative values
  // from the bias.
  if (lambda <= 0.5f) return base;
  const float usable = lodOf(t)->maxUsableLevel;
  const float d = static_cast<float>(base) + lambda;
  // Rounds to the nearest level with halves going down: for base 0, d = 1.5 gives ceil(2.0) - 1 =
  // 1 and d = 1.6 gives 2. The min matters when usable has a fraction: with usable 2.5, d = 2.9
  // rounds to 3 but must stay at 2.
  if (d <= usable + 0.5f) return std::min(static_cast<int32_t>(std::ceil(d + 0.5f)) - 1, static_cast<int32_t>(usable));
  return static_cast<int32_t>(usable);
}

void mipmapNearest(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel, int32_t unit,
                   bool linear) {
  sampleLevel(t, nearestLevel(t, lambda), texelRoutineOf(gc, unit, linear), str, texel);
}

// Two levels blended by the fraction of d, or the highest usable one alone.
void mipmapLinear(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel, int32_t unit,
                  bool linear) {
  const SwTexFetchFn routine = texelRoutineOf(gc, unit, linear);
  const float base = static_cast<float>(baseLevelOf(t));
  const float usable = lodOf(t)->maxUsableLevel;
  // A negative lambda, possible through the bias, is held at the base level.
  const float d = std::max(base + lambda, base);
  // At or beyond the limit there is no further level to blend with. Below it, f + 1 cannot pass
  // maxLevelNumber, because usable does not exceed that whole number.
  if (d >= usable) {
    sampleLevel(t, static_cast<int32_t>(usable), routine, str, texel);
    return;
  }
  // For d = 2.25 this gives level 2 and w = 0.25, so level 2 counts for three quarters and level 3
  // for one quarter.
  const int32_t f = static_cast<int32_t>(std::floor(d));
  const float w = d - static_cast<float>(f);
  uint8_t a[4], b[4];
  // Both start from the caller's bytes, so a level that sampleLevel skips adds those instead of
  // uninitialised memory.
  std::memcpy(a, texel, 4), std::memcpy(b, texel, 4);
  // sampleLevel scales its coordinates in place, so the first level works on a copy and the second
  // on the still unscaled str.
  float first[3] = {str[0], str[1], str[2]};
  sampleLevel(t, f, routine, first, a);
  sampleLevel(t, f + 1, routine, str, b);
  const TextureLevel* l = levelOf(t, f);
  const uint32_t channels = swTexChannelsOf(l ? l->baseFormat : GL_RGBA);
  // Channels the base format does not carry keep the caller's bytes. The blend is truncated, not
  // rounded: 100 and 50 with w = 0.25 give 87.5, stored as 87.
  for (int c = 0; c < 4; ++c)
    if (channels >> c & 1)
      texel[c] = static_cast<uint8_t>(static_cast<int32_t>((1.0f - w) * static_cast<float>(a[c]) +
                                                           w * static_cast<float>(b[c])));
}

// The weighted sum of up to eight texels, per carried channel, truncated.
void blendTexels(const uint8_t (*texels)[4], const float* weights, int count, uint32_t channels, uint8_t* out) {
  // The callers' weights sum to 1 up to float error, so the sum stays in the range of a byte.
  // Channels outside the mask keep what out held: weights 0.75 and 0.25 on bytes 10 and 20 give
  // 12.5, stored as 12.
  for (int c = 0; c < 4; ++c) {
    if (!(channels >> c & 1)) continue;
    float sum = 0.0f;
    for (int k = 0; k < count; ++k) sum += weights[k] * static_cast<float>(texels[k][c]);
    out[c] = static_cast<uint8_t>(static_cast<int32_t>(sum));
  }
}

void zeroProjection(float* v) {
  for (int i = 0; i < 4; ++i) v[i] = 0.0f;
}

}  // namespace

// ---- the choice ----

void swChooseTextureRoutines(GlContext* gc) {
  SwContext* sw = gc->swContext;
  for (int32_t u = 0; u < kSwTextureUnits; ++u) {
    TextureObject* t = gc->textureBindings[u].effectiveTexture;
    // Null routine slots mark the unit as untextured, and swTextureFragment skips it. The other
    // slots keep their old values and must not be used for such a unit.
    if (!t) {
      sw->texUnitRoutine[u] = sw->texFragmentRoutine[u] = nullptr;
      continue;
    }
    const TextureLevel* base = levelOf(t, baseLevelOf(t));
    if (!t->swTexture) {
      auto* rec = static_cast<TexLodRecord*>(gc->services.calloc(gc, 1, sizeof(TexLodRecord)));
      if (!rec) {
        // Without its record the unit cannot choose a level: it is left untextured.
        sw->texUnitRoutine[u] = sw->texFragmentRoutine[u] = nullptr;
        continue;
      }
      // Taken from the base level as it stands at this moment. Later calls find the record and
      // keep the number until swReleaseTextureCopy drops it.
      rec->maxLevelNumber = largestLog2(base);
      t->swTexture = rec;
    }
    TexLodRecord* rec = lodOf(t);
    // Done on each call, since the filters, lod limits and level range may have changed since the
    // last one.
    refreshLodRecord(rec, t);
    sw->texRhoSquaredLine[u] = swTexRhoSquaredLine;
    sw->texRhoSquaredPolygon[u] = swTexRhoSquaredPolygon;
    const uint32_t m = t->params.minFilter, M = t->params.magFilter;
    SwTexUnitFn routine;
    // With one filter for both directions the scale of the texture does not matter. The routine
    // ignores rhoSquared, and the slots set just above are replaced by ones that return 0 without
    // computing anything.
    if (!isMipmapFilter(m) && m == M) {
      routine = swTexSampleSingleFilter;
      sw->texRhoSquaredLine[u] = swTexRhoSquaredZeroLine;
      sw->texRhoSquaredPolygon[u] = swTexRhoSquaredZeroPolygon;
    } else if (!isMipmapFilter(m)) {
      routine = swTexSampleMinMag;
    } else {
      routine = swTexSampleMipmap;
    }
    const TextureUnitState& unit = gc->textureUnits[u];
    // A texture without a base level passes format 0 to the lookup.
    sw->texEnvRoutine[u] = swTexEnvFor(unit.envMode, base ? base->baseFormat : 0);
    switch (unit.effectiveTarget) {
      case 1: sw->texFetchNearest[u] = swTexFetchNearest1D, sw->texFetchLinear[u] = swTexFetchLinear1D; break;
      case 3: sw->texFetchNearest[u] = swTexFetchNearest3D, sw->texFetchLinear[u] = swTexFetchLinear3D; break;
      // A cube map is sampled from its first face with s and t; other
      // classes (rectangles) take the two-dimensional pair too.
      default: sw->texFetchNearest[u] = swTexFetchNearest2D, sw->texFetchLinear[u] = swTexFetchLinear2D; break;
    }
    sw->texMinFilter[u] = filterFor(m);
    // Magnification has just two filters; anything but GL_LINEAR is sampled as nearest.
    sw->texMagFilter[u] = M == GL_LINEAR ? swTexFilterLinear : swTexFilterNearest;
    sw->texUnitRoutine[u] = sw->texFragmentRoutine[u] = routine;
  }
}

void swReleaseTextureCopy(GlContext* gc, TextureObject* texture) {
  gc->services.free(gc, texture->swTexture);
  // The null makes the next swChooseTextureRoutines build a new record and read the base level's
  // size again.
  texture->swTexture = nullptr;
}

// ---- per fragment ----

float swTexLambda(float rhoSquared) {
  // Approximates half the base-2 logarithm by a straight line around a power of two; the half is
  // there because rhoSquared is a square. For 6, k is 2 and p is 4, giving 0.5 x (2 + 0.5) = 1.25.
  // Rounding first can pick the power above: 3.6 becomes 4 and gives 0.5 x (2 - 0.1) = 0.95.
  const float n = std::nearbyint(rhoSquared);
  const int32_t k = n > 1.0f ? std::ilogb(n) : 0;
  const float p = std::ldexp(1.0f, k);
  return 0.5f * (static_cast<float>(k) + (rhoSquared - p) / p);
}

void swTexSampleSingleFilter(GlContext* gc, float* color, const float* primary, float* str, float, int32_t unit) {
  SwContext* sw = gc->swContext;
  const TextureObject* t = gc->textureBindings[unit].effectiveTexture;
  // Zeroed so that a missing level yields zero bytes for the environment instead of stack
  // contents.
  uint8_t texel[4] = {0, 0, 0, 0};
  // Either filter slot would do, since this routine is chosen when the two filters are equal.
  sw->texMagFilter[unit](gc, t, 0.0f, str, texel, unit);
  sw->texEnvRoutine[unit](gc, color, primary, texel, unit);
}

namespace {

// Clamps rhoSquared by the texture's limits and minifies above the
// boundary (with the level of detail and the unit's bias when mipmapped),
// else magnifies; then applies the environment.
void sampleByRho(GlContext* gc, float* color, const float* primary, float* str, float rhoSquared, int32_t unit,
                 bool mipmapped) {
  SwContext* sw = gc->swContext;
  const TextureObject* t = gc->textureBindings[unit].effectiveTexture;
  const TexLodRecord* rec = lodOf(t);
  // The inner max keeps the bounds in order when minLod is above maxLod; the lower limit then
  // wins.
  const float rho = std::clamp(rhoSquared, rec->minRhoSquared, std::max(rec->minRhoSquared, rec->maxRhoSquared));
  uint8_t texel[4] = {0, 0, 0, 0};
  if (rho > rec->magMinBoundary) {
    // The bias comes in after the clamp and after the choice of minification, so it moves the
    // level but cannot switch to the magnification filter. The mipmap filters themselves hold the
    // result between the base and the highest usable level.
    const float lambda = mipmapped ? swTexLambda(rho) + gc->textureUnits[unit].lodBias : 0.0f;
    sw->texMinFilter[unit](gc, t, lambda, str, texel, unit);
  } else {
    sw->texMagFilter[unit](gc, t, 0.0f, str, texel, unit);
  }
  sw->texEnvRoutine[unit](gc, color, primary, texel, unit);
}

}  // namespace

void swTexSampleMinMag(GlContext* gc, float* color, const float* primary, float* str, float rhoSquared,
                       int32_t unit) {
  sampleByRho(gc, color, primary, str, rhoSquared, unit, false);
}

void swTexSampleMipmap(GlContext* gc, float* color, const float* primary, float* str, float rhoSquared,
                       int32_t unit) {
  sampleByRho(gc, color, primary, str, rhoSquared, unit, true);
}

// ---- filters ----

void swTexFilterNearest(GlContext* gc, const TextureObject* t, float, float* str, uint8_t* texel, int32_t unit) {
  sampleLevel(t, baseLevelOf(t), texelRoutineOf(gc, unit, false), str, texel);
}

void swTexFilterLinear(GlContext* gc, const TextureObject* t, float, float* str, uint8_t* texel, int32_t unit) {
  sampleLevel(t, baseLevelOf(t), texelRoutineOf(gc, unit, true), str, texel);
}

void swTexFilterNearestMipmapNearest(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel,
                                     int32_t unit) {
  mipmapNearest(gc, t, lambda, str, texel, unit, false);
}

void swTexFilterLinearMipmapNearest(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel,
                                    int32_t unit) {
  mipmapNearest(gc, t, lambda, str, texel, unit, true);
}

void swTexFilterNearestMipmapLinear(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel,
                                    int32_t unit) {
  mipmapLinear(gc, t, lambda, str, texel, unit, false);
}

void swTexFilterLinearMipmapLinear(GlContext* gc, const TextureObject* t, float lambda, float* str, uint8_t* texel,
                                   int32_t unit) {
  mipmapLinear(gc, t, lambda, str, texel, unit, true);
}

// ---- wrap modes and texel routines ----

int32_t swTexNearestIndex(uint32_t wrap, float c, int32_t n) {
  const float size = static_cast<float>(n);
  switch (wrap) {
    // The mask needs n to be a power of two. Floor comes first so that negative coordinates wrap
    // properly: with n = 8, -0.25 floors to -1, and -1 & 7 is texel 7.
    case GL_REPEAT: return static_cast<int32_t>(std::floor(c)) & (n - 1);
    case GL_CLAMP_TO_EDGE:
      if (c <= 0.5f) return 0;
      if (c >= size - 0.5f) return n - 1;
      return static_cast<int32_t>(std::floor(c));
    case GL_CLAMP_TO_BORDER:
      // The results -1 and n name the border on either side. With n = 8, a c of -0.2 floors to -1
      // and 8.3 floors to 8, so the border begins right at the texture's edge.
      if (c <= -0.5f) return -1;
      if (c >= size + 0.5f) return n;
      return static_cast<int32_t>(std::floor(c));
    case GL_MIRRORED_REPEAT: {
      const float u = c / size;
      const float p = std::floor(u);
      float f = u - p;
      // Odd periods run backwards, negative ones included. With n = 4 and c = 5.5, u is 1.375, so
      // f turns from 0.375 into 0.625 and the texel is floor(2.5) = 2.
      if (static_cast<int64_t>(p) & 1) f = 1.0f - f;
      // f reaches 1 at the mirrored edge: that is still the last texel.
      return std::min(static_cast<int32_t>(std::floor(size * f)), n - 1);
    }
    // GL_CLAMP and any other mode stop at the first and last texel, so a nearest sample does not
    // reach the border.
    default:
      if (c <= 0.0f) return 0;
      if (c >= size) return n - 1;
      return static_cast<int32_t>(std::floor(c));
  }
}

void swTexLinearPair(uint32_t wrap, float c, int32_t n, int32_t* i0, int32_t* i1, float* weight) {
  const float size = static_cast<float>(n);
  switch (wrap) {
    case GL_REPEAT: break;
    // At the upper limit i0 is n - 1 and i1 is n with weight 0, so the texel outside is fetched
    // but adds nothing.
    case GL_CLAMP_TO_EDGE: c = std::clamp(c, 0.5f, size - 0.5f); break;
    case GL_CLAMP_TO_BORDER: c = std::clamp(c, -0.5f, size + 0.5f); break;
    case GL_MIRRORED_REPEAT: {
      const float u = c / size;
      const float p = std::floor(u);
      float f = u - p;
      if (static_cast<int64_t>(p) & 1) f = 1.0f - f;
      c = size * f;
      break;
    }
    // Clamping to the edge itself allows half a texel of border: c = 0 gives indices -1 and 0 with
    // weight 0.5.
    default: c = std::clamp(c, 0.0f, size); break;
  }
  // Texel centres lie at half units, so the shift makes whole numbers fall on centres. For c =
  // 3.25 the pair is 2 and 3 with weight 0.75.
  const float shifted = c - 0.5f;
  const float first = std::floor(shifted);
  *weight = shifted - first;
  *i0 = static_cast<int32_t>(first);
  *i1 = *i0 + 1;
  // Wraps the pair across the seam: with n = 8 and c = 0.25 the indices -1 and 0 become 7 and 0.
  // As in swTexNearestIndex, n must be a power of two.
  if (wrap == GL_REPEAT) *i0 &= n - 1, *i1 &= n - 1;
}

void swTexFetchNearest1D(const TextureObject* t, const TextureLevel* l, const float* str, uint8_t* texel) {
  fetch(t, l, 0, 0, swTexNearestIndex(t->params.wrapS, str[0], l->innerWidth), texel);
}

void swTexFetchNearest2D(const TextureObject* t, const TextureLevel* l, const float* str, uint8_t* texel) {
  const int32_t i = swTexNearestIndex(t->params.wrapS, str[0], l->innerWidth);
  const int32_t j = swTexNearestIndex(t->params.wrapT, str[1], l->innerHeight);
  fetch(t, l, 0, j, i, texel);
}

void swTexFetchNearest3D(const TextureObject* t, const TextureLevel* l, const float* str, uint8_t* texel) {
  const int32_t i = swTexNearestIndex(t->params.wrapS, str[0], l->innerWidth);
  const int32_t j = swTexNearestIndex(t->params.wrapT, str[1], l->innerHeight);
  const int32_t k = swTexNearestIndex(t->params.wrapR, str[2], l->innerDepth);
  fetch(t, l, k, j, i, texel);
}

void swTexFetchLinear1D(const TextureObject* t, const TextureLevel* l, const float* str, uint8_t* texel) {
  int32_t i0, i1;
  float a;
  swTexLinearPair(t->params.wrapS, str[0], l->innerWidth, &i0, &i1, &a);
  uint8_t texels[2][4] = {};
  fetch(t, l, 0, 0, i0, texels[0]);
  fetch(t, l, 0, 0, i1, texels[1]);
  const float w[2] = {1.0f - a, a};
  blendTexels(texels, w, 2, swTexChannelsOf(l->baseFormat), texel);
}

void swTexFetchLinear2D(const TextureObject* t, const TextureLevel* l, const float* str, uint8_t* texel) {
  int32_t i0, i1, j0, j1;
  float a, b;
  swTexLinearPair(t->params.wrapS, str[0], l->innerWidth, &i0, &i1, &a);
  swTexLinearPair(t->params.wrapT, str[1], l->innerHeight, &j0, &j1, &b);
  uint8_t texels[4][4] = {};
  fetch(t, l, 0, j0, i0, texels[0]);
  fetch(t, l, 0, j0, i1, texels[1]);
  fetch(t, l, 0, j1, i0, texels[2]);
  fetch(t, l, 0, j1, i1, texels[3]);
  // The order has to match the fetches above: i0 and i1 on row j0, then on row j1. With a = 0.25
  // and b = 0.5 the weights are 0.375, 0.125, 0.375 and 0.125.
  const float w[4] = {(1.0f - a) * (1.0f - b), a * (1.0f - b), (1.0f - a) * b, a * b};
  blendTexels(texels, w, 4, swTexChannelsOf(l->baseFormat), texel);
}

void swTexFetchLinear3D(const TextureObject* t, const TextureLevel* l, const float* str, uint8_t* texel) {
  int32_t i[2], j[2], k[2];
  float a, b, c;
  swTexLinearPair(t->params.wrapS, str[0], l->innerWidth, &i[0], &i[1], &a);
  swTexLinearPair(t->params.wrapT, str[1], l->innerHeight, &j[0], &j[1], &b);
  swTexLinearPair(t->params.wrapR, str[2], l->innerDepth, &k[0], &k[1], &c);
  uint8_t texels[8][4] = {};
  float w[8];
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) {
        // Bit 0 of n picks the column, bit 1 the row and bit 2 the slice, which keeps texel and
        // weight at the same index.
        const int n = z * 4 + y * 2 + x;
        fetch(t, l, k[z], j[y], i[x], texels[n]);
        w[n] = (x ? a : 1.0f - a) * (y ? b : 1.0f - b) * (z ? c : 1.0f - c);
      }
  blendTexels(texels, w, 8, swTexChannelsOf(l->baseFormat), texel);
}

uint32_t swTexChannelsOf(uint32_t baseFormat) {
  // Bit 0 is red and bit 3 alpha. Single-value formats are held in byte 0 alone, so 0x9 means byte
  // 0 and alpha. An unknown format, 0 included, counts as carrying all four.
  switch (baseFormat) {
    case GL_ALPHA: return 0x8;
    case GL_LUMINANCE: case GL_INTENSITY: case GL_RED: return 0x1;
    case GL_LUMINANCE_ALPHA: return 0x9;
    case GL_RG: return 0x3;
    case GL_RGB: return 0x7;
    default: return 0xF;
  }
}

// ---- level of detail ----

float swTexRhoSquaredPolygon(GlContext* gc, const SwTexGradient* g, const float* v, int32_t unit) {
  const TextureObject* t = gc->textureBindings[unit].effectiveTexture;
  const TextureLevel* l = t ? levelOf(t, baseLevelOf(t)) : nullptr;
  if (!l) return 0.0f;
  const uint32_t target = gc->textureUnits[unit].effectiveTarget;
  const bool deep = target != 1 && target != 2;
  // wx and wy are 0 for one- and two-dimensional textures.
  const float size[3] = {l->innerWidthF, l->innerHeightF, deep ? l->innerDepthF : 0.0f};
  float sums[2] = {0.0f, 0.0f};
  for (int axis = 0; axis < 2; ++axis) {
    const float* d = axis ? g->dy : g->dx;
    for (int c = 0; c < 3; ++c) {
      // The difference between the projected coordinate one pixel ahead and one pixel behind.
      // Dividing each end by its own q keeps the perspective.
      const float e = size[c] * ((v[c] + d[c]) / (v[3] + d[3]) - (v[c] - d[c]) / (v[3] - d[3]));
      sums[axis] += e * e;
    }
  }
  // The differences span two pixels, so their squares are four times too large. A step of 1/64 per
  // pixel on a width of 256 with q = 1 gives 8, squared 64, and a result of 16: four texels per
  // pixel. The faster axis decides.
  return 0.25f * std::max(sums[0], sums[1]);
}

float swTexRhoSquaredLine(GlContext* gc, const SwVertex* a, const SwVertex* b, const float* c, int32_t unit) {
  const TextureObject* t = gc->textureBindings[unit].effectiveTexture;
  const TextureLevel* l = t ? levelOf(t, baseLevelOf(t)) : nullptr;
  if (!l) return 0.0f;
  const float dx = b->x - a->x, dy = b->y - a->y;
  const float lengthSquared = dx * dx + dy * dy;
  const float ds = ((b->texCoord[unit][0] - a->texCoord[unit][0]) - c[0]) / c[3];
  const float dt = ((b->texCoord[unit][1] - a->texCoord[unit][1]) - c[1]) / c[3];
  const float us = l->innerWidthF * ds, vt = l->innerHeightF * dt;
  return (us * us + vt * vt) / lengthSquared;
}

float swTexRhoSquaredZeroPolygon(GlContext*, const SwTexGradient*, const float*, int32_t) { return 0.0f; }
float swTexRhoSquaredZeroLine(GlContext*, const SwVertex*, const SwVertex*, const float*, int32_t) { return 0.0f; }

// ---- a point's fragment ----

void swTextureFragment(GlContext* gc, const float (*coords)[4], const SwTexUnitFn* routines, float* color,
                       float rhoSquared) {
  SwContext* sw = gc->swContext;
  const uint64_t units = gc->enabledUnitsMask;
  // Copied before any unit runs, because the routines write to color while later units still need
  // the original colour.
  const float primary[4] = {color[0], color[1], color[2], color[3]};
  // All units are projected before the first one is sampled, since an environment can ask for
  // another unit's texel through swTexCrossbarTexel.
  for (int32_t u = 0; u < kSwTextureUnits; ++u) {
    if (!(units >> u & 1)) continue;
    SwSpanTexUnit& rec = sw->spanTex[u];
    const float* c = coords[u];
    float p[4] = {c[0] / c[3], c[1] / c[3], c[2] / c[3], rhoSquared};
    // A q of zero has no projection. The quotients are discarded and rhoSquared is cleared with
    // them.
    if (!(c[3] != 0.0f)) zeroProjection(p);
    rec.projS = p[0], rec.projT = p[1], rec.projR = p[2], rec.projRhoSquared = p[3];
    // Drops the texel kept from the previous fragment, which belongs to other coordinates.
    rec.texelCached = 0;
  }
  for (int32_t u = 0; u < kSwTextureUnits; ++u) {
    if (!(units >> u & 1) || !routines[u]) continue;
    const SwSpanTexUnit& rec = sw->spanTex[u];
    // A copy, because sampling scales the coordinates in place and the record must keep the
    // unscaled ones.
    float str[3] = {rec.projS, rec.projT, rec.projR};
    routines[u](gc, color, primary, str, rec.projRhoSquared, u);
  }
}

void swTexturePointFragment(GlContext* gc, const SwVertex* v, float* color, float rhoSquared) {
  swTextureFragment(gc, v->texCoord, gc->swContext->texUnitRoutine, color, rhoSquared);
}

}  // namespace zticd
