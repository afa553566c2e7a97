// Texture environments: what a unit's texel does to the fragment colour,
// one routine per mode and base format, and the combiner with its sources,
// operands and the crossbar to the other units' texels. Colours are in
// colour-buffer units; texel bytes become 0..1 through byteToUnitTable.
// Nothing is clamped here except by the combiner's scales: the pixel
// writer clamps when it stores.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "context/gl_context.h"
#include "swrast/sw_texture_sample.h"

namespace zticd {

namespace {

// A routine chosen by swTexEnvFor from the unit's mode and its texture's base format rewrites the
// fragment colour F in place. Modulating multiplies by 0..1 factors and needs no channel maxima,
// while the other modes use maximaOf to bring the texel or the environment colour to the buffer's
// scale. GL_COMBINE goes to swTexEnvCombine, which gathers its arguments through sourceOf before
// it writes F and can read other units' texels, cached in the SwContext by swTexCrossbarTexel. F
// carries one unit's result to the next, so the order in which units run matters.
constexpr float kByteUnit = 1.0f / 255.0f;

struct ByteTable {
  float v[256];
  constexpr ByteTable() : v() {
    // Entry 255 rounds to exactly 1.0f, so a full texel byte leaves a modulated channel unchanged;
    // byte 51 gives about 0.2.
    for (int b = 0; b < 256; ++b) v[b] = static_cast<float>(b) * kByteUnit;
  }
};
constexpr ByteTable kByteTable;

}  // namespace

// The entries are constant expressions read from kByteTable, so the array is filled before any
// dynamic initialiser runs. The macros expand 0, 64, 128 and 192 into the 256 indices in order.
const float byteToUnitTable[256] = {
#define ZT_B(b) kByteTable.v[b]
#define ZT_B4(b) ZT_B(b), ZT_B(b + 1), ZT_B(b + 2), ZT_B(b + 3)
#define ZT_B16(b) ZT_B4(b), ZT_B4(b + 4), ZT_B4(b + 8), ZT_B4(b + 12)
#define ZT_B64(b) ZT_B16(b), ZT_B16(b + 16), ZT_B16(b + 32), ZT_B16(b + 48)
    ZT_B64(0), ZT_B64(64), ZT_B64(128), ZT_B64(192)
#undef ZT_B64
#undef ZT_B16
#undef ZT_B4
#undef ZT_B
};

namespace {

inline float t(uint8_t b) { return byteToUnitTable[b]; }

// The base format of a texture's base level (GL_RGBA without one).
uint32_t baseFormatOf(const TextureObject* tex) {
  // A negative base level counts as 0, and one at or past levelCount falls back to GL_RGBA below,
  // so the level array is not read outside its count.
  const int32_t base = std::max(tex->params.baseLevel, 0);
  return tex->levels && base < tex->levelCount ? tex->levels[0][base].baseFormat : GL_RGBA;
}

// The draw buffer's channel maxima M and their reciprocals.
struct Maxima {
  float m[4];
  float inv[4];
};

Maxima maximaOf(GlContext* gc) {
  const SwColorBuffer* b = gc->swContext->drawBuffer;
  // Without a draw buffer the maxima are 1, which makes colour-buffer units the same as 0..1 and
  // keeps the reciprocals finite.
  if (!b) return {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  return {{b->redMaxF, b->greenMaxF, b->blueMaxF, b->alphaMaxF},
          {b->redScaleInv, b->greenScaleInv, b->blueScaleInv, b->alphaScaleInv}};
}

// E: the unit's environment colour in colour-buffer units.
void envColorOf(GlContext* gc, int32_t unit, const Maxima& M, float* e) {
  const float* c = gc->swContext->texEnvColor[unit];
  // The stored colour is 0..1: a component of 0.2 becomes 51 where the channel maximum is 255.
  for (int i = 0; i < 4; ++i) e[i] = c[i] * M.m[i];
}

void modulateChannels(float* F, const uint8_t* texel, int first, int last) {
  // Both ends are included, so 0, 2 covers RGB and leaves alpha alone. The factor has no unit, so
  // F stays in buffer units.
  for (int i = first; i <= last; ++i) F[i] *= t(texel[i]);
}

// value is the 0..1 weight and e must already be in buffer units. With F = 100, e = 255 and value
// = 0.2 the result is 80 + 51 = 131; 0 keeps F and 1 gives e.
void blendChannel(float* F, float value, float e, int i) { F[i] = F[i] * (1.0f - value) + e * value; }

}  // namespace

// Stands wherever a mode and format leave the fragment as it is, so callers get a callable routine
// and not a null pointer.
void nopArgBytes20(GlContext*, float*, const float*, const uint8_t*, int32_t) {}

// ---- GL_MODULATE (GL_ALPHA serves GL_ADD and GL_BLEND too) ----

void swTexEnvModulateAlpha(GlContext*, float* F, const float*, const uint8_t* texel, int32_t) {
  // A GL_ALPHA texture has no colour, so RGB passes through. The sampler's alpha is in byte 3 for
  // this format too.
  F[3] *= t(texel[3]);
}
void swTexEnvModulateLuminance(GlContext*, float* F, const float*, const uint8_t* texel, int32_t) {
  // Luminance is read from byte 0 and applied to the three colour channels alike.
  const float l = t(texel[0]);
  F[0] *= l, F[1] *= l, F[2] *= l;
}
void swTexEnvModulateLuminanceAlpha(GlContext* gc, float* F, const float* p, const uint8_t* texel, int32_t u) {
  swTexEnvModulateLuminance(gc, F, p, texel, u);
  F[3] *= t(texel[3]);
}
void swTexEnvModulateIntensity(GlContext*, float* F, const float*, const uint8_t* texel, int32_t) {
  const float i = t(texel[0]);
  // Intensity stands for alpha as well as colour, so unlike luminance it runs over four channels.
  for (int c = 0; c < 4; ++c) F[c] *= i;
}
void swTexEnvModulateRgb(GlContext*, float* F, const float*, const uint8_t* texel, int32_t) {
  modulateChannels(F, texel, 0, 2);
}
void swTexEnvModulateRgba(GlContext*, float* F, const float*, const uint8_t* texel, int32_t) {
  modulateChannels(F, texel, 0, 3);
}
void swTexEnvModulateRed(GlContext*, float* F, const float*, const uint8_t* texel, int32_t) {
  modulateChannels(F, texel, 0, 0);
}
void swTexEnvModulateRg(GlContext*, float* F, const float*, const uint8_t* texel, int32_t) {
  modulateChannels(F, texel, 0, 1);
}

// ---- GL_ADD ----

void swTexEnvAddLuminance(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  const float l = t(texel[0]);
  // The 0..1 texel value must be scaled before it is added to F: byte 51 adds 51 at a maximum of
  // 255. The sum may pass the maximum.
  for (int c = 0; c < 3; ++c) F[c] += l * M.m[c];
}
void swTexEnvAddLuminanceAlpha(GlContext* gc, float* F, const float* p, const uint8_t* texel, int32_t u) {
  swTexEnvAddLuminance(gc, F, p, texel, u);
  // In GL_ADD only the colours are added; a separate texture alpha still multiplies the fragment's
  // alpha.
  F[3] *= t(texel[3]);
}
void swTexEnvAddIntensity(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  const float i = t(texel[0]);
  // Intensity is the exception in this mode: its alpha is added too, scaled by the alpha maximum.
  for (int c = 0; c < 4; ++c) F[c] += i * M.m[c];
}
void swTexEnvAddRgb(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  for (int c = 0; c < 3; ++c) F[c] += t(texel[c]) * M.m[c];
}
void swTexEnvAddRgba(GlContext* gc, float* F, const float* p, const uint8_t* texel, int32_t u) {
  swTexEnvAddRgb(gc, F, p, texel, u);
  F[3] *= t(texel[3]);
}
void swTexEnvAddRed(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  F[0] += t(texel[0]) * maximaOf(gc).m[0];
}
void swTexEnvAddRg(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  for (int c = 0; c < 2; ++c) F[c] += t(texel[c]) * M.m[c];
}

// ---- GL_BLEND ----

void swTexEnvBlendLuminance(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t u) {
  float e[4];
  envColorOf(gc, u, maximaOf(gc), e);
  const float l = t(texel[0]);
  // The texel is the weight between the fragment and the environment colour, not a colour of its
  // own; alpha is left alone.
  for (int c = 0; c < 3; ++c) blendChannel(F, l, e[c], c);
}
void swTexEnvBlendLuminanceAlpha(GlContext* gc, float* F, const float* p, const uint8_t* texel, int32_t u) {
  swTexEnvBlendLuminance(gc, F, p, texel, u);
  // Alpha is modulated, not blended, so the environment colour's alpha plays no part here.
  F[3] *= t(texel[3]);
}
void swTexEnvBlendIntensity(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t u) {
  float e[4];
  envColorOf(gc, u, maximaOf(gc), e);
  const float i = t(texel[0]);
  // With intensity, alpha is blended as well, towards e[3].
  for (int c = 0; c < 4; ++c) blendChannel(F, i, e[c], c);
}
void swTexEnvBlendRgb(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t u) {
  float e[4];
  envColorOf(gc, u, maximaOf(gc), e);
  // Each channel has its own weight, so a texel of 255, 0, 0 takes red from the environment colour
  // and keeps the fragment's green and blue.
  for (int c = 0; c < 3; ++c) blendChannel(F, t(texel[c]), e[c], c);
}
void swTexEnvBlendRgba(GlContext* gc, float* F, const float* p, const uint8_t* texel, int32_t u) {
  swTexEnvBlendRgb(gc, F, p, texel, u);
  F[3] *= t(texel[3]);
}
void swTexEnvBlendRed(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t u) {
  float e[4];
  envColorOf(gc, u, maximaOf(gc), e);
  blendChannel(F, t(texel[0]), e[0], 0);
}
void swTexEnvBlendRg(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t u) {
  float e[4];
  envColorOf(gc, u, maximaOf(gc), e);
  for (int c = 0; c < 2; ++c) blendChannel(F, t(texel[c]), e[c], c);
}

// ---- GL_REPLACE (and GL_DECAL of GL_RGB, GL_RED, GL_RG) ----

void swTexEnvReplaceAlpha(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  // RGB keeps the fragment's value, since the texture supplies only alpha.
  F[3] = t(texel[3]) * maximaOf(gc).m[3];
}
void swTexEnvReplaceLuminance(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  const float l = t(texel[0]);
  for (int c = 0; c < 3; ++c) F[c] = l * M.m[c];
}
void swTexEnvReplaceLuminanceAlpha(GlContext* gc, float* F, const float* p, const uint8_t* texel, int32_t u) {
  swTexEnvReplaceLuminance(gc, F, p, texel, u);
  F[3] = t(texel[3]) * maximaOf(gc).m[3];
}
void swTexEnvReplaceIntensity(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  const float i = t(texel[0]);
  for (int c = 0; c < 4; ++c) F[c] = i * M.m[c];
}
void swTexEnvReplaceRgb(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  // F[3] is not written: a format without alpha keeps the fragment's.
  for (int c = 0; c < 3; ++c) F[c] = t(texel[c]) * M.m[c];
}
void swTexEnvReplaceRgba(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  for (int c = 0; c < 4; ++c) F[c] = t(texel[c]) * M.m[c];
}
void swTexEnvReplaceRed(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  F[0] = t(texel[0]) * maximaOf(gc).m[0];
}
void swTexEnvReplaceRg(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  for (int c = 0; c < 2; ++c) F[c] = t(texel[c]) * M.m[c];
}

// ---- GL_DECAL of GL_RGBA ----

void swTexEnvDecalRgba(GlContext* gc, float* F, const float*, const uint8_t* texel, int32_t) {
  const Maxima M = maximaOf(gc);
  const float a = t(texel[3]);
  // Texture alpha is the weight, and F[3] stays as it was. With alpha byte 51, a texel channel of
  // 255, a maximum of 255 and F = 100 the result is 51 + 80 = 131.
  for (int c = 0; c < 3; ++c) F[c] = t(texel[c]) * a * M.m[c] + (1.0f - a) * F[c];
}

namespace {

// Columns of the environment table.
int32_t formatColumn(uint32_t baseFormat) {
  switch (baseFormat) {
    case GL_ALPHA: return 0;
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_INTENSITY: return 3;
    case GL_RGB: return 4;
    // Colour-index textures share the GL_RGBA column.
    case GL_RGBA: case GL_COLOR_INDEX: return 5;
    case GL_RED: return 6;
    case GL_RG: return 7;
    default: return -1;
  }
}

// Rows follow the numbers set in swTexEnvFor and columns those of formatColumn, so a change to one
// needs the same change here. GL_DECAL does nothing for the alpha, luminance and intensity
// formats.
constexpr SwTexEnvFn kEnvTable[5][8] = {
    {swTexEnvModulateAlpha, swTexEnvModulateLuminance, swTexEnvModulateLuminanceAlpha, swTexEnvModulateIntensity,
     swTexEnvModulateRgb, swTexEnvModulateRgba, swTexEnvModulateRed, swTexEnvModulateRg},
    {swTexEnvModulateAlpha, swTexEnvAddLuminance, swTexEnvAddLuminanceAlpha, swTexEnvAddIntensity, swTexEnvAddRgb,
     swTexEnvAddRgba, swTexEnvAddRed, swTexEnvAddRg},
    {swTexEnvModulateAlpha, swTexEnvBlendLuminance, swTexEnvBlendLuminanceAlpha, swTexEnvBlendIntensity,
     swTexEnvBlendRgb, swTexEnvBlendRgba, swTexEnvBlendRed, swTexEnvBlendRg},
    {swTexEnvReplaceAlpha, swTexEnvReplaceLuminance, swTexEnvReplaceLuminanceAlpha, swTexEnvReplaceIntensity,
     swTexEnvReplaceRgb, swTexEnvReplaceRgba, swTexEnvReplaceRed, swTexEnvReplaceRg},
    {nopArgBytes20, nopArgBytes20, nopArgBytes20, nopArgBytes20, swTexEnvReplaceRgb, swTexEnvDecalRgba,
     swTexEnvReplaceRed, swTexEnvReplaceRg},
};

}  // namespace

// GL_COMBINE returns before the format lookup because the combiner reads the format of each source
// itself. An unknown mode or format yields the routine that changes nothing. For example, GL_BLEND
// with GL_RG is row 2, column 7: swTexEnvBlendRg.
SwTexEnvFn swTexEnvFor(uint32_t mode, uint32_t baseFormat) {
  int32_t row;
  switch (mode) {
    case GL_MODULATE: row = 0; break;
    case GL_ADD: row = 1; break;
    case GL_BLEND: row = 2; break;
    case GL_REPLACE: row = 3; break;
    case GL_DECAL: row = 4; break;
    case GL_COMBINE: return swTexEnvCombine;
    default: return nopArgBytes20;
  }
  const int32_t column = formatColumn(baseFormat);
  return column < 0 ? nopArgBytes20 : kEnvTable[row][column];
}

// ---- GL_COMBINE ----

const uint8_t* swTexCrossbarTexel(GlContext* gc, int32_t n) {
  SwContext* sw = gc->swContext;
  SwSpanTexUnit& rec = sw->spanTex[n];
  // Only the low byte counts as the flag. Once it is set, further calls return the stored texel
  // without sampling, until something outside this function clears it.
  if (!(rec.texelCached & 0xFF)) {
    const TextureObject* tex = gc->textureBindings[n].effectiveTexture;
    float str[3] = {rec.projS, rec.projT, rec.projR};
    // Cleared first, so a channel the filter does not write reads as 0.
    std::memset(rec.cachedTexel, 0, 4);
    // The magnification filter is used whatever the unit's minification, with 0 as the level of
    // detail. The caller must already have checked that unit n has a texture, as sourceOf does.
    sw->texMagFilter[n](gc, tex, 0.0f, str, rec.cachedTexel, n);
    rec.texelCached = 1;
  }
  return rec.cachedTexel;
}

namespace {

// One source as the combiner sees it: RGB and alpha in colour-buffer units,
// the alpha as 0..1 for the RGB operands that read it, and the colour-index
// flag that keeps colour and alpha arguments at 0.
struct Source {
  float rgb[3];
  float alpha;
  float unitAlpha;
  bool colorIndex;
};

void textureSource(const uint8_t* texel, uint32_t base, const Maxima& M, Source* s) {
  // These formats keep their single colour value in byte 0, which is spread over RGB; a GL_ALPHA
  // texture gives black.
  const bool luminance = base == GL_LUMINANCE || base == GL_LUMINANCE_ALPHA || base == GL_INTENSITY;
  for (int c = 0; c < 3; ++c) {
    const float v = base == GL_ALPHA ? 0.0f : t(luminance ? texel[0] : texel[c]);
    s->rgb[c] = v * M.m[c];
  }
  float a;  // the alpha argument's value as 0..1
  // Formats without alpha count as opaque, and intensity uses its one value for alpha too.
  if (base == GL_LUMINANCE || base == GL_RGB)
    a = 1.0f;
  else if (base == GL_INTENSITY)
    a = t(texel[0]);
  else
    a = t(texel[3]);
  s->alpha = a * M.m[3];
  // An index has no alpha: the RGB operands that read alpha see 1, while alphaArgument returns 0
  // because of the flag.
  s->unitAlpha = (base == GL_COLOR_INDEX) ? 1.0f : a;
  s->colorIndex = base == GL_COLOR_INDEX;
}

void colorSource(const float* c, const Maxima& M, Source* s) {
  for (int i = 0; i < 3; ++i) s->rgb[i] = c[i];
  s->alpha = c[3];
  // Back to 0..1, as an RGB operand may apply this alpha to channels with other maxima: 51 * (1 /
  // 255) is about 0.2.
  s->unitAlpha = c[3] * M.inv[3];
  s->colorIndex = false;
}

// False when the source is a crossbar unit without a texture.
bool sourceOf(GlContext* gc, uint32_t source, const float* F, const float* primary, const uint8_t* texel,
              int32_t unit, const Maxima& M, Source* s) {
  SwContext* sw = gc->swContext;
  switch (source) {
    case GL_TEXTURE: {
      const TextureObject* tex = gc->textureBindings[unit].effectiveTexture;
      // Without a bound texture the texel passed in is still used, read as GL_RGBA.
      textureSource(texel, tex ? baseFormatOf(tex) : GL_RGBA, M, s);
      return true;
    }
    case GL_CONSTANT: {
      float e[4];
      envColorOf(gc, unit, M, e);
      for (int i = 0; i < 3; ++i) s->rgb[i] = e[i];
      s->alpha = e[3];
      // Taken from the stored 0..1 colour directly, with no scaling up and back.
      s->unitAlpha = sw->texEnvColor[unit][3];
      s->colorIndex = false;
      return true;
    }
    case GL_PRIMARY_COLOR: colorSource(primary, M, s); return true;
    // Unit 0 has no unit before it, so GL_PREVIOUS means the primary colour there.
    case GL_PREVIOUS: colorSource(unit == 0 ? primary : F, M, s); return true;
    default: break;
  }
  // GL_TEXTURE0 + n names unit n. A value outside the units is treated like GL_PREVIOUS and not as
  // an error.
  const int32_t n = static_cast<int32_t>(source) - GL_TEXTURE0;
  if (n < 0 || n >= kSwTextureUnits) {
    colorSource(unit == 0 ? primary : F, M, s);
    return true;
  }
  const TextureObject* tex = gc->textureBindings[n].effectiveTexture;
  // The unit must have a texture, a routine and its enable bit. The shift binds tighter than the
  // mask, so this tests bit n.
  if (!tex || !sw->texUnitRoutine[n] || !(gc->enabledUnitsMask >> n & 1)) return false;
  textureSource(swTexCrossbarTexel(gc, n), baseFormatOf(tex), M, s);
  return true;
}

void rgbArgument(const Source& s, uint32_t operand, const Maxima& M, float* out) {
  for (int c = 0; c < 3; ++c) {
    float v;
    switch (operand) {
      // An index source gives 0 for the colour and for its complement alike, so the complement is
      // not the full maximum.
      case GL_ONE_MINUS_SRC_COLOR: v = s.colorIndex ? 0.0f : M.m[c] - s.rgb[c]; break;
      // Alpha is rescaled by each colour channel's own maximum, which differs from the alpha
      // maximum in buffers with uneven channel widths.
      case GL_SRC_ALPHA: v = s.unitAlpha * M.m[c]; break;
      case GL_ONE_MINUS_SRC_ALPHA: v = M.m[c] - s.unitAlpha * M.m[c]; break;
      default: v = s.colorIndex ? 0.0f : s.rgb[c]; break;
    }
    out[c] = v;
  }
}

float alphaArgument(const Source& s, uint32_t operand, const Maxima& M) {
  if (s.colorIndex) return 0.0f;
  return operand == GL_ONE_MINUS_SRC_ALPHA ? M.m[3] - s.alpha : s.alpha;
}

int argumentCount(uint32_t function) {
  switch (function) {
    case GL_REPLACE: return 1;
    case GL_MODULATE: case GL_ADD: case GL_ADD_SIGNED: case GL_SUBTRACT: return 2;
    case GL_INTERPOLATE: return 3;
    // With no arguments no source is read; combine then returns false and the channel keeps its
    // value.
    default: return 0;
  }
}

// The combine function on one channel; false for an unknown function.
bool combine(uint32_t function, const float* a, float m, float inv, float* out) {
  switch (function) {
    case GL_REPLACE: *out = a[0]; return true;
    // A product of two values in buffer units is too large by one maximum, which inv takes out:
    // 255 * 128 / 255 = 128.
    case GL_MODULATE: *out = a[0] * a[1] * inv; return true;
    case GL_ADD: *out = a[0] + a[1]; return true;
    // The bias of one half is in buffer units too, 127.5 for a maximum of 255.
    case GL_ADD_SIGNED: *out = a[0] + a[1] - 0.5f * m; return true;
    case GL_SUBTRACT: *out = a[0] - a[1]; return true;
    // Only the weight a[2] is brought to 0..1. With 200, 100 and a weight of 51 at a maximum of
    // 255 this is 100 + 0.2 * 100 = 120.
    case GL_INTERPOLATE: *out = a[1] + inv * a[2] * (a[0] - a[1]); return true;
    default: return false;
  }
}

}  // namespace

void swTexEnvCombine(GlContext* gc, float* F, const float* primary, const uint8_t* texel, int32_t unit) {
  const TextureUnitState& env = gc->textureUnits[unit];
  const Maxima M = maximaOf(gc);
  float rgbArgs[3][3] = {};  // [argument][channel]
  float alphaArgs[3] = {};
  const int rgbCount = argumentCount(env.combineRgb), alphaCount = argumentCount(env.combineAlpha);
  for (int k = 0; k < 3; ++k) {
    Source s;
    if (k < rgbCount) {
      // Sources and operands alternate, RGB at even places and alpha at odd: argument 1 uses
      // entries 2 and 3. A failing source returns before F is written, so the unit leaves the
      // whole colour as it was.
      if (!sourceOf(gc, env.sources[2 * k], F, primary, texel, unit, M, &s)) return;
      rgbArgument(s, env.operands[2 * k], M, rgbArgs[k]);
    }
    if (k < alphaCount) {
      if (!sourceOf(gc, env.sources[2 * k + 1], F, primary, texel, unit, M, &s)) return;
      alphaArgs[k] = alphaArgument(s, env.operands[2 * k + 1], M);
    }
  }
  float rgb[3];
  bool rgbDone = true;
  for (int c = 0; c < 3; ++c) {
    const float a[3] = {rgbArgs[0][c], rgbArgs[1][c], rgbArgs[2][c]};
    // combine stands left of && so that it runs for each channel whatever the earlier results.
    rgbDone = combine(env.combineRgb, a, M.m[c], M.inv[c], &rgb[c]) && rgbDone;
  }
  float alpha;
  const bool alphaDone = combine(env.combineAlpha, alphaArgs, M.m[3], M.inv[3], &alpha);
  if (rgbDone) {
    // Only a scale other than 1 clamps, and only from above: 200 * 2 = 400 becomes 255, while a
    // negative difference stays negative.
    for (int c = 0; c < 3; ++c) F[c] = env.rgbScale != 1.0f ? std::min(rgb[c] * env.rgbScale, M.m[c]) : rgb[c];
  }
  // RGB and alpha are stored independently, so an unknown function in one does not hold back the
  // other; alpha is read only when it was set.
  if (alphaDone) F[3] = env.alphaScale != 1.0f ? std::min(alpha * env.alphaScale, M.m[3]) : alpha;
}

}  // namespace zticd
