// Span stages. The rasterisers fill the span record of the SwContext and
// call spanRunner, which walks the stage list chosen at validation. Each
// test stage exists unmasked (every pixel still alive, the stage writes the
// whole mask when it rejects one) and masked (honours spanMask).
#include "swrast/sw_fragment.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "context/drawable_device.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

// Carries one span of pixels through clipping, stippling, tests, shading, texturing and storing.
// swChooseFragmentStages has to run first: it fills two parallel stage lists from rasterFlags and
// picks the runner. The runner follows the unmasked list until a stage returns nonzero, which
// means that spanMask now counts or that spanAllRejected is set. In the first case it goes on with
// the next index of the masked list, where nonzero means that no pixel is left. Colours travel
// between stages in workBuffer, and the store stage hands the span to spanColorBuffer.
SwContext* swOf(GlContext* gc) { return gc->swContext; }

// One bit per pixel, lowest bit first: pixel 37 is bit 5 of word 1.
bool alive(const uint32_t* mask, int32_t i) { return (mask[i >> 5] >> (i & 31)) & 1u; }
void kill(uint32_t* mask, int32_t i) { mask[i >> 5] &= ~(1u << (i & 31)); }

void fillMask(uint32_t* mask, int32_t n) {
  // Rounds up to whole words, so 33 pixels fill two. Bits past n are set too, which is why counts
  // must stop at n.
  const int32_t words = (n + 31) >> 5;
  for (int32_t w = 0; w < words; ++w) mask[w] = ~0u;
}

// Result of an unmasked test stage after `failed` of n pixels failed.
uint8_t unmaskedResult(SwContext* sw, int32_t failed, int32_t n) {
  // Zero keeps the runner on the unmasked list, where later stages ignore the mask.
  if (failed == n) sw->spanAllRejected = 1;
  return failed ? 1 : 0;
}

int32_t deadCount(const uint32_t* mask, int32_t n) {
  int32_t dead = 0;
  for (int32_t i = 0; i < n; ++i) dead += alive(mask, i) ? 0 : 1;
  return dead;
}

// Recounts the whole mask, because earlier stages may have killed pixels as well. Partial loss
// returns 0, so that the masked list runs on.
uint8_t maskedResult(SwContext* sw, const uint32_t* mask, int32_t n) {
  if (deadCount(mask, n) == n) {
    sw->spanAllRejected = 1;
    return 1;
  }
  return 0;
}

SwDepthBuffer* depthOf(GlContext* gc) { return gc->drawDevice ? swDepthObject(gc->drawDevice) : nullptr; }
SwStencilBuffer* stencilOf(GlContext* gc) { return gc->drawDevice ? swStencilObject(gc->drawDevice) : nullptr; }

// The depth walk: values in groups of 32, re-derived from the fixed-point
// start at each group. Visit(i, value, pixel) returns false to stop.
template <typename Visit>
void walkDepth(GlContext* gc, Visit visit) {
  SwContext* sw = swOf(gc);
  const SwDepthBuffer* d = depthOf(gc);
  const int32_t shift = d->depthShift;
  // The shifted step loses its fraction, so v drifts within a group. With shift 8 and zDx 384 the
  // step is 1 and v gains 32 over 32 pixels, where the exact gain is 48; the next group starts
  // from the exact value if zDx32 is 32 times zDx.
  const int32_t step = sw->zDx >> shift;
  uint32_t z = sw->spanZ;
  uint8_t* p = sw->depthPixelAddr;
  const int32_t n = sw->spanLength;
  for (int32_t g = 0; g < n; g += 32) {
    // The bias is added after the shift, so it counts in units of the stored depth.
    uint32_t v = (z >> shift) + static_cast<uint32_t>(d->depthBias);
    const int32_t end = std::min(n, g + 32);
    for (int32_t i = g; i < end; ++i) {
      // Dead pixels are visited too, which keeps v and p in step with i; masked visitors skip them
      // on their own.
      visit(i, v, p);
      v += static_cast<uint32_t>(step);
      p += d->bytesPerPixel;
    }
    // Unsigned wraparound makes negative slopes work.
    z += static_cast<uint32_t>(sw->zDx32);
  }
}

template <bool Masked>
uint8_t depthTest(GlContext* gc) {
  SwContext* sw = swOf(gc);
  uint32_t* mask = sw->spanMask;
  const int32_t n = sw->spanLength;
  // The mask still holds bits of an earlier span, and kill can only clear bits, so it must start
  // full.
  if (!Masked) fillMask(mask, n);
  int32_t failed = 0;
  walkDepth(gc, [&](int32_t i, uint32_t v, uint8_t* p) {
    if (Masked && !alive(mask, i)) return;
    if (!sw->depthTestPixel(gc, v, p)) kill(mask, i), ++failed;
  });
  return Masked ? maskedResult(sw, mask, n) : unmaskedResult(sw, failed, n);
}

template <bool Masked>
uint8_t stencilDepthTest(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const SwStencilBuffer* s = stencilOf(gc);
  uint32_t* mask = sw->spanMask;
  const int32_t n = sw->spanLength;
  if (!Masked) fillMask(mask, n);
  uint8_t* sp = sw->stencilPixelAddr;
  int32_t failed = 0;
  walkDepth(gc, [&](int32_t i, uint32_t v, uint8_t* p) {
    uint8_t* st = sp + static_cast<ptrdiff_t>(i) * s->bytesPerPixel;
    // A pixel that failed the stencil test already had its fail table applied; skipping it
    // prevents a second update.
    if (Masked && !alive(mask, i)) return;
    // Both outcomes rewrite the stencil byte through a table indexed by its old value, but just
    // the failing one kills the pixel.
    if (sw->depthTestPixel(gc, v, p)) {
      *st = s->depthPassTable[*st];
    } else {
      *st = s->depthFailTable[*st];
      kill(mask, i), ++failed;
    }
  });
  return Masked ? maskedResult(sw, mask, n) : unmaskedResult(sw, failed, n);
}

template <bool Masked>
uint8_t stencilTest(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const SwStencilBuffer* s = stencilOf(gc);
  uint32_t* mask = sw->spanMask;
  const int32_t n = sw->spanLength;
  if (!Masked) fillMask(mask, n);
  const uint32_t valueMask = gc->fragment.effectiveStencil[0].valueMask & 0xFF;
  uint8_t* p = sw->stencilPixelAddr;
  int32_t failed = 0;
  for (int32_t i = 0; i < n; ++i, p += s->bytesPerPixel) {
    if (Masked && !alive(mask, i)) continue;
    const uint8_t v = *p;
    const uint8_t index = Masked ? static_cast<uint8_t>(v & valueMask) : v;
    // Passing pixels keep their stencil value here, since their update depends on the depth result
    // and is left to the stage that follows.
    if (!s->stencilTestTable[index]) {
      *p = s->stencilFailTable[v];
      kill(mask, i), ++failed;
    }
  }
  return Masked ? maskedResult(sw, mask, n) : unmaskedResult(sw, failed, n);
}

// Stands in for the depth stage when depth testing is off: surviving pixels count as depth passes.
// It kills nothing, so it returns 0 and the runner stays on its list.
template <bool Masked>
uint8_t stencilDepthPass(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const SwStencilBuffer* s = stencilOf(gc);
  uint8_t* p = sw->stencilPixelAddr;
  for (int32_t i = 0; i < sw->spanLength; ++i, p += s->bytesPerPixel) {
    if (Masked && !alive(sw->spanMask, i)) continue;
    *p = s->depthPassTable[*p];
  }
  return 0;
}

template <bool Masked>
uint8_t alphaTest(GlContext* gc) {
  SwContext* sw = swOf(gc);
  // The table comes from the front buffer, whichever buffer is drawn to. Without a table each
  // pixel passes.
  const SwColorBuffer* front = swColorObject(gc->drawDevice, kSwBufferFront);
  const uint8_t* table = front ? front->alphaTestTable : nullptr;
  uint32_t* mask = sw->spanMask;
  const int32_t n = sw->spanLength;
  if (!Masked) fillMask(mask, n);
  if (!table) return 0;
  const float* c = sw->workBuffer[0];
  int32_t failed = 0;
  for (int32_t i = 0; i < n; ++i, c += 4) {
    if (Masked && !alive(mask, i)) continue;
    int32_t index = static_cast<int32_t>(c[3] * sw->alphaTableScale);
    // With scale 255 and size 256, a value of 0.5 gives index 127. The clamp keeps values outside
    // the range within the table.
    index = std::clamp(index, 0, sw->alphaTableSize - 1);
    if (!table[index]) kill(mask, i), ++failed;
  }
  return Masked ? maskedResult(sw, mask, n) : unmaskedResult(sw, failed, n);
}

// The second set is the separate specular colour, held in workBuffer[1] until swSpanColorSum adds
// it.
int32_t colorSets(const SwContext* sw) { return (sw->rasterFlags & RF_SEPARATE_SPECULAR) ? 2 : 1; }

// Appends the stencil and depth tests; false when nothing can pass (the
// runner is then the no-op body).
bool appendTests(GlContext* gc, int32_t& k) {
  SwContext* sw = swOf(gc);
  const uint32_t f = sw->rasterFlags;
  if (f & RF_STENCIL_TEST) {
    // Both lists are written at the same k before it advances; the runner relies on equal indices
    // when it changes lists.
    sw->spanStages[k] = swSpanStencilTest, sw->spanStagesMasked[k++] = swSpanStencilTestMasked;
    if (f & RF_DEPTH_TEST)
      sw->spanStages[k] = swSpanStencilDepthTest, sw->spanStagesMasked[k++] = swSpanStencilDepthTestMasked;
    else
      sw->spanStages[k] = swSpanStencilDepthPass, sw->spanStagesMasked[k++] = swSpanStencilDepthPassMasked;
  } else if (f & RF_DEPTH_TEST) {
    // This shortcut holds only without a stencil test, because failing depth tests still have to
    // update the stencil.
    if (gc->depthFunc == GL_NEVER) return false;
    sw->spanStages[k] = swSpanDepthTest, sw->spanStagesMasked[k++] = swSpanDepthTestMasked;
  }
  return true;
}

// Runs stages [from, to) of a list; returns the index of the first stage
// with a nonzero result, or `to`.
int32_t runStages(GlContext* gc, SwSpanStageFn* list, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i)
    if (list[i](gc)) return i;
  return to;
}

}  // namespace

void swChooseFragmentStages(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const uint32_t f = sw->rasterFlags;
  int32_t k = 0;
  bool twoBuffers = false;
  // Clipping can only be stage 0, and the masked list is entered at index 1 or later, so its null
  // entry is never called.
  if (f & RF_CLIP_TO_WINDOW) sw->spanStages[k] = swSpanClipX, sw->spanStagesMasked[k++] = nullptr;
  if (f & RF_POLYGON_STIPPLE) sw->spanStages[k] = swSpanStipple, sw->spanStagesMasked[k++] = swSpanStippleMasked;
  // Without an alpha test the tests run before shading, so a fully rejected span costs no colour
  // work. With one they wait, because alpha is known only after texturing and an alpha-failed
  // pixel must not change the stencil.
  if (!(f & RF_ALPHA_TEST) && !appendTests(gc, k)) {
    sw->spanRunner = nopArgBytes0;
    return;
  }
  const SwSpanStageFn shade = (f & RF_SMOOTH) ? swSpanShadeSmooth : swSpanShadeFlat;
  // Shading fills dead pixels as well, so one function serves both lists.
  sw->spanStages[k] = shade, sw->spanStagesMasked[k++] = shade;
  if (f & RF_TEXTURE) sw->spanStages[k] = swSpanTexture, sw->spanStagesMasked[k++] = swSpanTextureMasked;
  // Comes after texturing, so that the textures do not affect the specular colour.
  if (f & RF_SEPARATE_SPECULAR) sw->spanStages[k] = swSpanColorSum, sw->spanStagesMasked[k++] = swSpanColorSum;
  if (f & RF_ALPHA_TEST) {
    sw->spanStages[k] = swSpanAlphaTest, sw->spanStagesMasked[k++] = swSpanAlphaTestMasked;
    if (!appendTests(gc, k)) {
      sw->spanRunner = nopArgBytes0;
      return;
    }
  }
  const DrawableDevice* d = gc->drawDevice;
  // The GL core keeps GL_FRONT_AND_BACK of a mono double-buffered drawable as GL_LEFT.
  if (d && d->visual.doubleBuffer && (gc->drawBuffer == GL_FRONT_AND_BACK || gc->drawBuffer == GL_LEFT)) {
    // Splits the list: stages before this index run once per span, those from it on run once per
    // buffer.
    sw->spanColorStageIndex = k;
    twoBuffers = true;
  }
  sw->spanStages[k] = swSpanStore, sw->spanStagesMasked[k++] = swSpanStoreMasked;
  sw->spanStageCount = k;
  if (twoBuffers) {
    sw->spanRunner = swRunSpanStagesTwoBuffers;
  } else {
    sw->spanRunner = swRunSpanStages;
    sw->spanColorStageIndex = k;
  }
}

void swRunSpanStages(GlContext* gc) {
  SwContext* sw = swOf(gc);
  // The flag is only ever set by stages, so each span must clear it.
  sw->spanAllRejected = 0;
  const int32_t n = sw->spanStageCount;
  const int32_t k = runStages(gc, sw->spanStages, 0, n);
  // With four stages and a partial depth failure at index 1, masked stages 2 and 3 follow. Nothing
  // is left to run once the last index is reached.
  if (k >= n - 1 || sw->spanAllRejected) return;
  runStages(gc, sw->spanStagesMasked, k + 1, n);
}

void swRunSpanStagesTwoBuffers(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const int32_t m = sw->spanColorStageIndex, n = sw->spanStageCount;
  sw->spanAllRejected = 0;
  SwSpanStageFn* list = sw->spanStages;
  const int32_t k = runStages(gc, list, 0, m);
  if (k < m) {
    if (sw->spanAllRejected) return;
    list = sw->spanStagesMasked;
    // Stopping short of m means that no pixel survived, so neither buffer is written.
    if (runStages(gc, list, k + 1, m) < m) return;
  }
  const size_t bytes = static_cast<size_t>(sw->spanLength) * 4 * sizeof(float);
  // A store may change workBuffer in place, so the second buffer starts from a saved copy of the
  // colours.
  std::memcpy(sw->spanSaveArea, sw->workBuffer[0], bytes);
  sw->spanColorBuffer = swColorObject(gc->drawDevice, kSwBufferFront);
  if (sw->spanColorBuffer)
    for (int32_t i = m; i < n; ++i) list[i](gc);
  std::memcpy(sw->workBuffer[0], sw->spanSaveArea, bytes);
  sw->spanColorBuffer = swColorObject(gc->drawDevice, kSwBufferBack);
  if (sw->spanColorBuffer)
    for (int32_t i = m; i < n; ++i) list[i](gc);
}

uint8_t swSpanClipX(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const int32_t x0 = gc->scissorRect.x0, x1 = gc->scissorRect.x1;
  const int32_t x = sw->spanX;
  int32_t n = sw->spanLength;
  // The scissor range is half open: x1 itself lies outside.
  if (x >= x0 && x + n <= x1) return 0;
  if (x0 >= x + n || x >= x1) {
    sw->spanAllRejected = 1;
    return 1;
  }
  // The right side is cut by shortening the span, which needs no mask.
  if (x + n > x1) n = x1 - x, sw->spanLength = n;
  // Moving the start would mean stepping depth, colour and texture values along, so left pixels
  // are masked instead. For x 5, length 10 and range 8 to 12, the length becomes 7 and pixels 0 to
  // 2 die, leaving x 8 to 11.
  if (x < x0) {
    fillMask(sw->spanMask, n);
    for (int32_t i = 0; i < x0 - x; ++i) kill(sw->spanMask, i);
    return 1;
  }
  return 0;
}

namespace {
uint32_t stippleWord(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const DrawableDevice* d = gc->drawDevice;
  const int32_t y = sw->spanY;
  const bool flipped = d && d->yInverted && gc->drawFramebufferName == 0;
  // For the inverted window framebuffer the row counts from the other end: height 100 and y 0 give
  // row 99 & 31 = 3.
  const int32_t row = flipped ? ((d->lastHeight - y - 1) & 31) : (y & 31);
  const uint32_t w = sw->polygonStipple[row];
  const uint32_t r = static_cast<uint32_t>(sw->spanX) & 31;
  // Rotates the row so that bit 0 belongs to the span's first pixel; at spanX 35 that is pattern
  // bit 3. A zero rotation is kept apart because shifting by 32 is undefined.
  return r ? (w >> r) | (w << (32 - r)) : w;
}
}  // namespace

uint8_t swSpanStipple(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const uint32_t w = stippleWord(gc);
  if (!w) {
    sw->spanAllRejected = 1;
    return 1;
  }
  const int32_t words = (sw->spanLength - 1) / 32 + 1;
  // The pattern repeats every 32 pixels, so the same word fits each mask word.
  for (int32_t i = 0; i < words; ++i) sw->spanMask[i] = w;
  // Returns 1 even for a full pattern, since later stages must now honour the mask.
  return 1;
}

uint8_t swSpanStippleMasked(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const uint32_t w = stippleWord(gc);
  if (!w) {
    sw->spanAllRejected = 1;
    return 1;
  }
  const int32_t words = (sw->spanLength - 1) / 32 + 1;
  // The AND keeps pixels dead that clipping has already removed.
  for (int32_t i = 0; i < words; ++i) sw->spanMask[i] &= w;
  return 0;
}

uint8_t swSpanStencilTest(GlContext* gc) { return stencilTest<false>(gc); }
uint8_t swSpanStencilTestMasked(GlContext* gc) { return stencilTest<true>(gc); }
uint8_t swSpanDepthTest(GlContext* gc) { return depthTest<false>(gc); }
uint8_t swSpanDepthTestMasked(GlContext* gc) { return depthTest<true>(gc); }
uint8_t swSpanStencilDepthTest(GlContext* gc) { return stencilDepthTest<false>(gc); }
uint8_t swSpanStencilDepthTestMasked(GlContext* gc) { return stencilDepthTest<true>(gc); }
uint8_t swSpanStencilDepthPass(GlContext* gc) { return stencilDepthPass<false>(gc); }
uint8_t swSpanStencilDepthPassMasked(GlContext* gc) { return stencilDepthPass<true>(gc); }
uint8_t swSpanAlphaTest(GlContext* gc) { return alphaTest<false>(gc); }
uint8_t swSpanAlphaTestMasked(GlContext* gc) { return alphaTest<true>(gc); }

uint8_t swSpanShadeSmooth(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const int32_t sets = colorSets(sw), n = sw->spanLength;
  for (int32_t k = 0; k < sets; ++k) {
    // Stepping works on a copy, so spanColor still holds the start colour afterwards.
    float c[4] = {sw->spanColor[k][0], sw->spanColor[k][1], sw->spanColor[k][2], sw->spanColor[k][3]};
    const float* dx = sw->colorDx[k];
    float* out = sw->workBuffer[k];
    for (int32_t i = 0; i < n; ++i, out += 4) {
      out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = c[3];
      c[0] += dx[0], c[1] += dx[1], c[2] += dx[2], c[3] += dx[3];
    }
  }
  return 0;
}

uint8_t swSpanShadeFlat(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const int32_t sets = colorSets(sw), n = sw->spanLength;
  for (int32_t k = 0; k < sets; ++k) {
    const float* c = sw->spanColor[k];
    float* out = sw->workBuffer[k];
    for (int32_t i = 0; i < n; ++i, out += 4) out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = c[3];
  }
  return 0;
}

namespace {

// The texturing walk: per pixel the incoming colour is kept as the primary
// colour, every enabled unit's coordinates are projected (dead pixels of the
// masked form get zeros) and stepped, then each unit's routine runs.
template <bool Masked>
uint8_t textureSpan(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const uint64_t units = gc->enabledUnitsMask;
  float* c = sw->workBuffer[0];
  for (int32_t i = 0; i < sw->spanLength; ++i, c += 4) {
    // Each unit's routine gets the running colour c, which earlier units may have changed, along
    // with this untouched original.
    const float primary[4] = {c[0], c[1], c[2], c[3]};
    const bool live = !Masked || alive(sw->spanMask, i);
    for (int32_t u = 0; u < kSwTextureUnits; ++u) {
      if (!(units >> u & 1)) continue;
      SwSpanTexUnit& r = sw->spanTex[u];
      uint32_t qBits;
      std::memcpy(&qBits, &r.q, sizeof qBits);
      // q below about 5.9e-39, zero or negative projects to zeros.
      if (live && qBits >= 0x3FFFFFu && qBits < 0x80000000u) {
        // Division by q: s 2 and q 4 project to 0.5.
        const float w = 1.0f / r.q;
        r.projS = r.s * w, r.projT = r.t * w, r.projR = r.r * w, r.projRhoSquared = r.rhoSquared * w;
      } else {
        r.projS = r.projT = r.projR = r.projRhoSquared = 0.0f;
      }
      r.texelCached = 0;
      const float* d = sw->texDx[u];
      // Dead pixels step too, or later live ones would get wrong coordinates. The start values are
      // used up, so spanTex must be set anew for each span.
      r.s += d[0], r.t += d[1], r.r += d[2], r.q += d[3], r.rhoSquared += d[4];
    }
    // A separate loop, so that all enabled units are projected before the first routine runs. A
    // unit without a routine leaves the colour as it is.
    for (int32_t u = 0; u < kSwTextureUnits; ++u) {
      if (!(units >> u & 1) || !sw->texUnitRoutine[u]) continue;
      const SwSpanTexUnit& r = sw->spanTex[u];
      // A copy, so a routine can alter the coordinates without touching spanTex.
      float str[3] = {r.projS, r.projT, r.projR};
      sw->texUnitRoutine[u](gc, c, primary, str, r.projRhoSquared, u);
    }
  }
  return 0;
}

}  // namespace

uint8_t swSpanTexture(GlContext* gc) { return textureSpan<false>(gc); }
uint8_t swSpanTextureMasked(GlContext* gc) { return textureSpan<true>(gc); }

uint8_t swSpanColorSum(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const SwColorBuffer* b = sw->drawBuffer;
  // Sums are capped at the buffer's channel maxima, or at 1 without a buffer. Alpha is not summed.
  const float mr = b ? b->redMaxF : 1.0f, mg = b ? b->greenMaxF : 1.0f, mb = b ? b->blueMaxF : 1.0f;
  float* p = sw->workBuffer[0];
  const float* s = sw->workBuffer[1];
  const int32_t n = sw->spanLength;
  int32_t i = 0;
  // Four pixels per round, with the rest below: 10 pixels make two rounds and two single steps.
  for (; i + 4 <= n; i += 4, p += 16, s += 16) {
    for (int j = 0; j < 16; j += 4) {
      p[j] = std::min(p[j] + s[j], mr);
      p[j + 1] = std::min(p[j + 1] + s[j + 1], mg);
      p[j + 2] = std::min(p[j + 2] + s[j + 2], mb);
    }
  }
  for (; i < n; ++i, p += 4, s += 4) {
    p[0] = std::min(p[0] + s[0], mr);
    p[1] = std::min(p[1] + s[1], mg);
    p[2] = std::min(p[2] + s[2], mb);
  }
  return 0;
}

uint8_t swSpanStore(GlContext* gc) {
  SwColorBuffer* b = swOf(gc)->spanColorBuffer;
  // A missing buffer or store routine drops the span silently.
  if (b && b->storeSpan) b->storeSpan(gc);
  return 0;
}

uint8_t swSpanStoreMasked(GlContext* gc) {
  SwColorBuffer* b = swOf(gc)->spanColorBuffer;
  if (b && b->storeSpanMasked) b->storeSpanMasked(gc);
  return 0;
}

float swFogFactor(GlContext* gc, float zIn) {
  // The sign of z does not matter; only its distance from zero counts.
  const long double z = std::fabs(zIn);
  const long double e = static_cast<double>(2.7182817f);
  const long double density = gc->fogDensity;
  float f;
  switch (gc->fogMode) {
    case GL_EXP: f = static_cast<float>(std::pow(e, -(density * z))); break;
    // The exponent is the square of density times z: density 0.5 and z 4 give e^-4, about 0.018,
    // against e^-2, about 0.135, for GL_EXP.
    case GL_EXP2: f = static_cast<float>(std::pow(e, -(density * z * density * z))); break;
    case GL_LINEAR:
      // Start 10, end 50 and z 20 give 0.75. Depths before the start or past the end leave 0 to 1
      // and are clamped below.
      f = static_cast<float>((static_cast<long double>(gc->fogEnd) - z) /
                             (static_cast<long double>(gc->fogEnd) - gc->fogStart));
      break;
    // An unknown mode yields 0, which is full fog.
    default: return 0.0f;
  }
  return std::clamp(f, 0.0f, 1.0f);
}

void swFogFragment(GlContext* gc, float* color, float z) {
  const float f = swFogFactor(gc, z);
  const float* fog = swOf(gc)->fogColor;
  // A factor of 1 keeps the colour and 0 replaces it with fog; alpha stays unchanged.
  for (int c = 0; c < 3; ++c) color[c] = color[c] * f + (1.0f - f) * fog[c];
}

void swFogColor(GlContext* gc, float z, const float* in, float* out) {
  const SwContext* sw = swOf(gc);
  const float f = swFogFactor(gc, z);
  const float* fog = sw->fogColor;
  // The input is already in buffer scale but the fog colour is not, so only the fog term is
  // scaled: 200 at factor 0.75 with fog 1 and scale 255 gives 150 + 63.75 = 213.75. Each channel
  // reads only its own input, so in and out may be the same array.
  out[0] = in[0] * f + fog[0] * (1.0f - f) * sw->redScale;
  out[1] = in[1] * f + fog[1] * (1.0f - f) * sw->greenScale;
  out[2] = in[2] * f + fog[2] * (1.0f - f) * sw->blueScale;
  out[3] = in[3];
}

}  // namespace zticd
