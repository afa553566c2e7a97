// Software blending. Colours are four floats in colour-buffer units; the
// maxima and their reciprocals come from the drawable's front colour buffer.
#include "swrast/sw_blend.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>

#include "context/gl_context.h"

namespace zticd {

namespace {

// Full intensity per channel and its reciprocal, in the order red, green, blue, alpha. With a
// maximum of 255, a value of 51 times the reciprocal is 0.2.
struct Limits {
  float max[4];
  float inv[4];
};

SwContext* swOf(GlContext* gc) { return gc->swContext; }

Limits limitsOf(GlContext* gc) {
  const SwColorBuffer* b = swOf(gc)->blendLimits;
  // Without a limits buffer both are 1, so buffer units and normalised values coincide.
  if (!b) return {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
  return {{b->redMaxF, b->greenMaxF, b->blueMaxF, b->alphaMaxF},
          {b->redScaleInv, b->greenScaleInv, b->blueScaleInv, b->alphaScaleInv}};
}

// The stored colour handed to a kernel that never reads it.
const float kNoStored[4] = {0.0f, 0.0f, 0.0f, 0.0f};

// This reads the GL state, while the constant-colour factors and separateFactor read the software
// context's blendColor, so a change of the blend colour has to reach both places.
float constantAlpha(GlContext* gc) { return gc->fragment.blendColor[3]; }

// ---- source factors: r = s x factor ----

void sfZero(GlContext*, const float*, const float*, float* r) { r[0] = r[1] = r[2] = r[3] = 0.0f; }
void sfOne(GlContext*, const float* s, const float*, float* r) { std::copy(s, s + 4, r); }
// Scales alpha along with the colour channels.
void scaleAll(const float* v, float f, float* r) {
  for (int c = 0; c < 4; ++c) r[c] = v[c] * f;
}
// The factor is normalised but the result stays in buffer units: with a maximum of 255, red 200
// and alpha 51 give 200 x 0.2 = 40.
void sfSrcAlpha(GlContext* gc, const float* s, const float*, float* r) { scaleAll(s, s[3] * limitsOf(gc).inv[3], r); }
void sfOneMinusSrcAlpha(GlContext* gc, const float* s, const float*, float* r) {
  scaleAll(s, 1.0f - s[3] * limitsOf(gc).inv[3], r);
}
void sfDstAlpha(GlContext* gc, const float* s, const float* d, float* r) { scaleAll(s, d[3] * limitsOf(gc).inv[3], r); }
void sfOneMinusDstAlpha(GlContext* gc, const float* s, const float* d, float* r) {
  scaleAll(s, 1.0f - d[3] * limitsOf(gc).inv[3], r);
}
// Just the stored colour is normalised, so a stored channel at its maximum passes the source
// through unchanged.
void sfDstColor(GlContext* gc, const float* s, const float* d, float* r) {
  const Limits l = limitsOf(gc);
  for (int c = 0; c < 4; ++c) r[c] = s[c] * (d[c] * l.inv[c]);
}
void sfOneMinusDstColor(GlContext* gc, const float* s, const float* d, float* r) {
  const Limits l = limitsOf(gc);
  for (int c = 0; c < 4; ++c) r[c] = s[c] * (1.0f - d[c] * l.inv[c]);
}
// The source colour as a factor of itself (sfactor GL_SRC_COLOR).
void sfSrcColor(GlContext* gc, const float* s, const float*, float* r) {
  const Limits l = limitsOf(gc);
  for (int c = 0; c < 4; ++c) r[c] = s[c] * (s[c] * l.inv[c]);
}
void sfOneMinusSrcColor(GlContext* gc, const float* s, const float*, float* r) {
  const Limits l = limitsOf(gc);
  for (int c = 0; c < 4; ++c) r[c] = s[c] * (1.0f - s[c] * l.inv[c]);
}
void sfSaturate(GlContext* gc, const float* s, const float* d, float* r) {
  const Limits l = limitsOf(gc);
  // Source alpha 0.5 over stored alpha 0.75 gives min(0.5, 0.25) = 0.25. Alpha itself has factor 1
  // and is passed on as it is.
  const float f = std::min(s[3] * l.inv[3], 1.0f - d[3] * l.inv[3]);
  r[0] = s[0] * f, r[1] = s[1] * f, r[2] = s[2] * f, r[3] = s[3];
}
void sfConstantColor(GlContext* gc, const float* s, const float*, float* r) {
  // The constant colour is multiplied in without the reciprocals, so it is expected in normalised
  // form, not in buffer units.
  const float* k = swOf(gc)->blendColor;
  for (int c = 0; c < 4; ++c) r[c] = s[c] * k[c];
}
void sfOneMinusConstantColor(GlContext* gc, const float* s, const float*, float* r) {
  const float* k = swOf(gc)->blendColor;
  for (int c = 0; c < 4; ++c) r[c] = s[c] * (1.0f - k[c]);
}
void sfConstantAlpha(GlContext* gc, const float* s, const float*, float* r) { scaleAll(s, constantAlpha(gc), r); }
void sfOneMinusConstantAlpha(GlContext* gc, const float* s, const float*, float* r) {
  scaleAll(s, 1.0f - constantAlpha(gc), r);
}

// ---- destination factors: t = d x factor, then the equation ----

bool minOrMax(GlContext* gc) {
  // Compares the installed function, so blendEquation has to be set before a destination factor
  // runs.
  const SwBlendPixelFn e = swOf(gc)->blendEquation;
  return e == swBlendEqMin || e == swBlendEqMax;
}

template <void (*Term)(GlContext*, const float*, const float*, float*)>
void dfactor(GlContext* gc, const float* s, const float* d, float* r) {
  // On entry r already holds the source term, so the source factor must have run first. The
  // destination term is built in t and the equation combines both in place, which works because
  // the equations handle each channel on its own.
  SwContext* sw = swOf(gc);
  // GL ignores the factors for MIN and MAX, so the equation gets the unscaled colours and
  // overwrites the source term in r.
  if (minOrMax(gc)) {
    sw->blendEquation(gc, s, d, r);
    return;
  }
  float t[4];
  Term(gc, s, d, t);
  sw->blendEquation(gc, r, t, r);
}

void tZero(GlContext*, const float*, const float*, float* t) { t[0] = t[1] = t[2] = t[3] = 0.0f; }
void tOne(GlContext*, const float*, const float* d, float* t) { std::copy(d, d + 4, t); }
void tSrcColor(GlContext* gc, const float* s, const float* d, float* t) {
  const Limits l = limitsOf(gc);
  for (int c = 0; c < 4; ++c) t[c] = d[c] * (s[c] * l.inv[c]);
}
void tOneMinusSrcColor(GlContext* gc, const float* s, const float* d, float* t) {
  const Limits l = limitsOf(gc);
  for (int c = 0; c < 4; ++c) t[c] = d[c] * (1.0f - s[c] * l.inv[c]);
}
void tSrcAlpha(GlContext* gc, const float* s, const float* d, float* t) { scaleAll(d, s[3] * limitsOf(gc).inv[3], t); }
void tOneMinusSrcAlpha(GlContext* gc, const float* s, const float* d, float* t) {
  scaleAll(d, 1.0f - s[3] * limitsOf(gc).inv[3], t);
}
void tDstAlpha(GlContext* gc, const float*, const float* d, float* t) { scaleAll(d, d[3] * limitsOf(gc).inv[3], t); }
void tOneMinusDstAlpha(GlContext* gc, const float*, const float* d, float* t) {
  scaleAll(d, 1.0f - d[3] * limitsOf(gc).inv[3], t);
}
void tDstColor(GlContext* gc, const float*, const float* d, float* t) {
  const Limits l = limitsOf(gc);
  // The stored colour scales itself: 128 with a maximum of 255 gives about 64.
  for (int c = 0; c < 4; ++c) t[c] = d[c] * (d[c] * l.inv[c]);
}
void tOneMinusDstColor(GlContext* gc, const float*, const float* d, float* t) {
  const Limits l = limitsOf(gc);
  for (int c = 0; c < 4; ++c) t[c] = d[c] * (1.0f - d[c] * l.inv[c]);
}
void tSaturate(GlContext* gc, const float* s, const float* d, float* t) {
  const Limits l = limitsOf(gc);
  // Same factor as in sfSaturate, here applied to the stored colour; alpha again keeps factor 1.
  const float f = std::min(s[3] * l.inv[3], 1.0f - d[3] * l.inv[3]);
  t[0] = d[0] * f, t[1] = d[1] * f, t[2] = d[2] * f, t[3] = d[3];
}
void tConstantColor(GlContext* gc, const float*, const float* d, float* t) {
  const float* k = swOf(gc)->blendColor;
  for (int c = 0; c < 4; ++c) t[c] = d[c] * k[c];
}
void tOneMinusConstantColor(GlContext* gc, const float*, const float* d, float* t) {
  const float* k = swOf(gc)->blendColor;
  for (int c = 0; c < 4; ++c) t[c] = d[c] * (1.0f - k[c]);
}
void tConstantAlpha(GlContext* gc, const float*, const float* d, float* t) { scaleAll(d, constantAlpha(gc), t); }
void tOneMinusConstantAlpha(GlContext* gc, const float*, const float* d, float* t) {
  scaleAll(d, 1.0f - constantAlpha(gc), t);
}

SwBlendPixelFn sourceFactor(uint32_t f) {
  switch (f) {
    case GL_ZERO: return sfZero;
    case GL_ONE: return sfOne;
    case GL_SRC_COLOR: return sfSrcColor;
    case GL_ONE_MINUS_SRC_COLOR: return sfOneMinusSrcColor;
    case GL_SRC_ALPHA: return sfSrcAlpha;
    case GL_ONE_MINUS_SRC_ALPHA: return sfOneMinusSrcAlpha;
    case GL_DST_ALPHA: return sfDstAlpha;
    case GL_ONE_MINUS_DST_ALPHA: return sfOneMinusDstAlpha;
    case GL_DST_COLOR: return sfDstColor;
    case GL_ONE_MINUS_DST_COLOR: return sfOneMinusDstColor;
    case GL_SRC_ALPHA_SATURATE: return sfSaturate;
    case GL_CONSTANT_COLOR: return sfConstantColor;
    case GL_ONE_MINUS_CONSTANT_COLOR: return sfOneMinusConstantColor;
    case GL_CONSTANT_ALPHA: return sfConstantAlpha;
    case GL_ONE_MINUS_CONSTANT_ALPHA: return sfOneMinusConstantAlpha;
    // An unknown source factor counts as ONE and an unknown destination factor as ZERO. With the
    // additive equation, that pair writes the source colour unchanged.
    default: return sfOne;
  }
}

SwBlendPixelFn storedFactor(uint32_t f) {
  switch (f) {
    case GL_ZERO: return dfactor<tZero>;
    case GL_ONE: return dfactor<tOne>;
    case GL_SRC_COLOR: return dfactor<tSrcColor>;
    case GL_ONE_MINUS_SRC_COLOR: return dfactor<tOneMinusSrcColor>;
    case GL_SRC_ALPHA: return dfactor<tSrcAlpha>;
    case GL_ONE_MINUS_SRC_ALPHA: return dfactor<tOneMinusSrcAlpha>;
    case GL_DST_ALPHA: return dfactor<tDstAlpha>;
    case GL_ONE_MINUS_DST_ALPHA: return dfactor<tOneMinusDstAlpha>;
    case GL_DST_COLOR: return dfactor<tDstColor>;
    case GL_ONE_MINUS_DST_COLOR: return dfactor<tOneMinusDstColor>;
    case GL_SRC_ALPHA_SATURATE: return dfactor<tSaturate>;
    case GL_CONSTANT_COLOR: return dfactor<tConstantColor>;
    case GL_ONE_MINUS_CONSTANT_COLOR: return dfactor<tOneMinusConstantColor>;
    case GL_CONSTANT_ALPHA: return dfactor<tConstantAlpha>;
    case GL_ONE_MINUS_CONSTANT_ALPHA: return dfactor<tOneMinusConstantAlpha>;
    default: return dfactor<tZero>;
  }
}

SwBlendPixelFn equationOf(uint32_t e) {
  switch (e) {
    case GL_FUNC_SUBTRACT: return swBlendEqSubtract;
    case GL_FUNC_REVERSE_SUBTRACT: return swBlendEqReverseSubtract;
    case GL_MIN: return swBlendEqMin;
    case GL_MAX: return swBlendEqMax;
    // Covers GL_FUNC_ADD as well as any unknown value.
    default: return swBlendEqAdd;
  }
}

// Normalised factor of the separate-factor kernel for channel c (3 = alpha);
// sn and dn are the normalised source and stored colours.
float separateFactor(GlContext* gc, uint32_t f, int c, const float* sn, const float* dn) {
  // The alphas serve all four channels, whereas the colour factors below index by channel; for c =
  // 3 these coincide.
  const float a = sn[3], b = dn[3];
  const float* k = swOf(gc)->blendColor;
  const bool alpha = c == 3;
  switch (f) {
    case GL_ZERO: return 0.0f;
    case GL_ONE: return 1.0f;
    case GL_SRC_COLOR: return sn[c];
    case GL_ONE_MINUS_SRC_COLOR: return 1.0f - sn[c];
    case GL_SRC_ALPHA: return a;
    case GL_ONE_MINUS_SRC_ALPHA: return 1.0f - a;
    case GL_DST_ALPHA: return b;
    case GL_ONE_MINUS_DST_ALPHA: return 1.0f - b;
    case GL_DST_COLOR: return dn[c];
    case GL_ONE_MINUS_DST_COLOR: return 1.0f - dn[c];
    // The saturate factor is 1 for alpha, as in sfSaturate.
    case GL_SRC_ALPHA_SATURATE: return alpha ? 1.0f : std::min(a, 1.0f - b);
    case GL_CONSTANT_COLOR: return k[c];
    case GL_ONE_MINUS_CONSTANT_COLOR: return 1.0f - k[c];
    case GL_CONSTANT_ALPHA: return k[3];
    case GL_ONE_MINUS_CONSTANT_ALPHA: return 1.0f - k[3];
    default: return 0.0f;
  }
}

void normalise(const Limits& l, const float* v, float* n) {
  for (int c = 0; c < 4; ++c) n[c] = v[c] * l.inv[c];
}

// Names the source factors that need the framebuffer's colour. swChooseBlend skips the read for
// others, so a new factor that looks at the stored colour must be added here or it will be given
// zeros.
bool readsStoredAsSource(uint32_t f) {
  return f == GL_DST_COLOR || f == GL_ONE_MINUS_DST_COLOR || f == GL_DST_ALPHA || f == GL_ONE_MINUS_DST_ALPHA ||
         f == GL_SRC_ALPHA_SATURATE;
}

}  // namespace

// Leaves the output as the caller had it; installed as the kernel when blending is off.
void nopArgBytes16(GlContext*, const float*, const float*, float*) {}

// ---- equations ----

void swBlendEqAdd(GlContext*, const float* s, const float* t, float* r) {
  // The equations do not limit their result; that is up to the kernel calling them. r may be the
  // same array as s or t.
  for (int c = 0; c < 4; ++c) r[c] = s[c] + t[c];
}
void swBlendEqSubtract(GlContext*, const float* s, const float* t, float* r) {
  for (int c = 0; c < 4; ++c) r[c] = s[c] - t[c];
}
void swBlendEqReverseSubtract(GlContext*, const float* s, const float* t, float* r) {
  // The operands trade places compared with the plain subtraction: stored term minus source term.
  for (int c = 0; c < 4; ++c) r[c] = t[c] - s[c];
}
void swBlendEqMin(GlContext*, const float* s, const float* t, float* r) {
  for (int c = 0; c < 4; ++c) r[c] = std::min(s[c], t[c]);
}
void swBlendEqMax(GlContext*, const float* s, const float* t, float* r) {
  for (int c = 0; c < 4; ++c) r[c] = std::max(s[c], t[c]);
}

// ---- kernels ----

void swBlendGeneralNoClamp(GlContext* gc, const float* s, const float* d, float* r) {
  SwContext* sw = swOf(gc);
  // The order matters: the first call leaves the source term in r, and the second reads it from
  // there and applies the equation.
  sw->blendSfactor(gc, s, d, r);
  sw->blendDfactor(gc, s, d, r);
}

void swBlendGeneral(GlContext* gc, const float* s, const float* d, float* r) {
  swBlendGeneralNoClamp(gc, s, d, r);
  const Limits l = limitsOf(gc);
  // Limits the upper end: terms of 200 and 100 with a maximum of 255 give 255.
  for (int c = 0; c < 4; ++c) r[c] = std::min(r[c], l.max[c]);
}

void swBlendSrcAlphaZero(GlContext* gc, const float* s, const float*, float* r) {
  // The stored colour takes no part, and a source within range cannot leave it when scaled by an
  // alpha of at most 1, so no limit is applied.
  scaleAll(s, s[3] * limitsOf(gc).inv[3], r);
}

void swBlendSrcAlphaOne(GlContext* gc, const float* s, const float* d, float* r) {
  const Limits l = limitsOf(gc);
  const float a = s[3] * l.inv[3];
  // The stored colour is added at full weight, so the sum can pass the maximum: 200 x 0.5 + 180 =
  // 280 becomes 255.
  for (int c = 0; c < 4; ++c) r[c] = std::min(s[c] * a + d[c], l.max[c]);
}

void swBlendSrcAlphaOneMinusSrcAlpha(GlContext* gc, const float* s, const float* d, float* r) {
  const float a = s[3] * limitsOf(gc).inv[3];
  // The weights add up to 1, so for alpha within range the result lies between the two colours and
  // needs no limit. Source 255 over stored 0 at alpha 0.2 gives 51.
  for (int c = 0; c < 4; ++c) r[c] = s[c] * a + d[c] * (1.0f - a);
}

void swBlendOneMinusSrcAlphaSrcAlpha(GlContext* gc, const float* s, const float* d, float* r) {
  const float a = s[3] * limitsOf(gc).inv[3];
  // The same mix with the weights exchanged: source 255 over stored 0 at alpha 0.2 gives 204.
  for (int c = 0; c < 4; ++c) r[c] = d[c] * a + s[c] * (1.0f - a);
}

namespace {
// One term of the separate-factor kernel: the normalised colour `own` (0 the
// source, 1 the stored colour) times its RGB and alpha factors.
void separateTerm(GlContext* gc, const float* s, const float* d, float* r, int own, uint32_t rgb, uint32_t alpha) {
  // Unlike the single-factor functions above, this leaves its result normalised; swBlendSeparate
  // scales it back to buffer units.
  const Limits l = limitsOf(gc);
  float sn[4], dn[4];
  normalise(l, s, sn);
  normalise(l, d, dn);
  const float* v = own ? dn : sn;
  for (int c = 0; c < 4; ++c) r[c] = v[c] * separateFactor(gc, c == 3 ? alpha : rgb, c, sn, dn);
}
}  // namespace

void swBlendSeparateSourceTerm(GlContext* gc, const float* s, const float* d, float* r) {
  separateTerm(gc, s, d, r, 0, gc->fragment.blendSrcRgb, gc->fragment.blendSrcAlpha);
}

void swBlendSeparateStoredTerm(GlContext* gc, const float* s, const float* d, float* r) {
  // Returns the bare term, whereas dfactor also applies the equation. It therefore belongs with
  // swBlendSeparate, which applies the equation itself, and not with swBlendGeneral.
  separateTerm(gc, s, d, r, 1, gc->fragment.blendDstRgb, gc->fragment.blendDstAlpha);
}

void swBlendSeparate(GlContext* gc, const float* s, const float* d, float* r) {
  SwContext* sw = swOf(gc);
  const Limits l = limitsOf(gc);
  // MIN and MAX skip the factors here too, but compare normalised colours so that the scaling at
  // the end suits both branches.
  if (sw->blendEquation == swBlendEqMin || sw->blendEquation == swBlendEqMax) {
    float sn[4], dn[4];
    normalise(l, s, sn);
    normalise(l, d, dn);
    sw->blendEquation(gc, sn, dn, r);
  } else {
    float t[4];
    sw->blendSfactor(gc, s, d, r);
    sw->blendDfactor(gc, s, d, t);
    sw->blendEquation(gc, r, t, r);
  }
  for (int c = 0; c < 4; ++c) {
    // Both ends are clamped before scaling back: 0.25 - 0.5 = -0.25 becomes 0, and 1.2 becomes the
    // channel maximum.
    const float v = std::clamp(r[c], 0.0f, 1.0f) * l.max[c];
    r[c] = std::min(v, l.max[c]);
  }
}

// ---- per-fragment entries ----

void swBlendFragmentWithStored(GlContext* gc, SwColorBuffer* b, const SwFragment* f, float* out) {
  float d[4];
  b->readPixel[0](gc, b, f->x, f->y, d);
  // The kernel reads four floats starting at red, so the fragment's green, blue and alpha must
  // follow it directly in memory.
  swOf(gc)->blendKernel(gc, &f->red, d, out);
}

void swBlendFragmentNoStored(GlContext* gc, SwColorBuffer*, const SwFragment* f, float* out) {
  // Valid just for kernels whose result does not depend on the stored colour; swChooseBlend makes
  // that decision.
  swOf(gc)->blendKernel(gc, &f->red, kNoStored, out);
}

// ---- choice ----

void swChooseBlend(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const FragmentState& fs = gc->fragment;
  const uint32_t sRgb = fs.blendSrcRgb, dRgb = fs.blendDstRgb, sA = fs.blendSrcAlpha, dA = fs.blendDstAlpha;
  const uint32_t e = fs.blendEquationRgb;
  // The choice is cached in the context, so it has to be made again when the blend state or the
  // draw device changes. Without a device the limits are null and limitsOf falls back to ones.
  sw->blendLimits = gc->drawDevice ? swColorObject(gc->drawDevice, kSwBufferFront) : nullptr;
  sw->blendEquation = equationOf(e);
  // Different factors for RGB and alpha go to the separate kernel, which normalises the stored
  // colour in every case and so needs it read. Below this point the RGB factors speak for alpha as
  // well.
  if (sRgb != sA || dRgb != dA) {
    sw->blendFragment = swBlendFragmentWithStored;
    sw->blendKernel = swBlendSeparate;
    sw->blendSfactor = swBlendSeparateSourceTerm;
    sw->blendDfactor = swBlendSeparateStoredTerm;
    return;
  }
  // Avoids a framebuffer read where the result cannot depend on it: ONE and ZERO with the additive
  // equation need none, but MIN with the same factors does, since it ignores them.
  const bool stored = e == GL_MIN || e == GL_MAX || dRgb != GL_ZERO || readsStoredAsSource(sRgb);
  sw->blendFragment = stored ? swBlendFragmentWithStored : swBlendFragmentNoStored;
  if (!gc->enables.blend[0]) {
    sw->blendKernel = nopArgBytes16;
    return;
  }
  // These common pairs have kernels that do the whole sum in one call. They do not use
  // blendSfactor and blendDfactor, which keep their earlier values here.
  if (e == GL_FUNC_ADD && sRgb == GL_SRC_ALPHA) {
    if (dRgb == GL_ZERO) { sw->blendKernel = swBlendSrcAlphaZero; return; }
    if (dRgb == GL_ONE) { sw->blendKernel = swBlendSrcAlphaOne; return; }
    if (dRgb == GL_ONE_MINUS_SRC_ALPHA) { sw->blendKernel = swBlendSrcAlphaOneMinusSrcAlpha; return; }
  }
  if (e == GL_FUNC_ADD && sRgb == GL_ONE_MINUS_SRC_ALPHA && dRgb == GL_SRC_ALPHA) {
    sw->blendKernel = swBlendOneMinusSrcAlphaSrcAlpha;
    return;
  }
  // Chooses whether the general kernel limits its sum. With destination factor
  // ONE_MINUS_SRC_COLOR, for example, normalised source 0.8 and stored 0.5 give at most 0.8 + 0.5
  // x 0.2 = 0.9, so no limit is needed.
  const bool noClamp = dRgb == GL_ONE_MINUS_SRC_COLOR || dRgb == GL_ZERO || sRgb == GL_ONE_MINUS_DST_ALPHA ||
                       sRgb == GL_ZERO || (sRgb == GL_DST_ALPHA && dRgb == GL_ONE_MINUS_DST_ALPHA) ||
                       (sRgb == GL_ONE_MINUS_DST_ALPHA && dRgb == GL_DST_ALPHA);
  sw->blendKernel = noClamp ? swBlendGeneralNoClamp : swBlendGeneral;
  sw->blendSfactor = sourceFactor(sRgb);
  sw->blendDfactor = storedFactor(dRgb);
}

}  // namespace zticd
