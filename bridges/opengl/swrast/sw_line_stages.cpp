// The line stage lists: the choice of the stages a run goes through, the
// runners (plain, wide and front-and-back) and the stages that are the
// line's own: stipple, window clip, stencil, depth, coverage and the
// writer. Every stage walks the run itself from (lineX, lineY) with the
// error term; the shading, texturing, colour-sum and alpha-test stages are
// the span stages, which step their values once per line pixel.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "swrast/sw_feedback.h"
#include "swrast/sw_fragment.h"
#include "swrast/sw_line.h"

namespace zticd {

namespace {

SwContext* swOf(GlContext* gc) { return gc->swContext; }

// Pixel i sits in word i >> 5 at bit i & 31, so pixel 37 is bit 5 of word 1. A set bit means the
// pixel is still to be drawn.
bool alive(const uint32_t* mask, int32_t i) { return (mask[i >> 5] >> (i & 31)) & 1u; }
void kill(uint32_t* mask, int32_t i) { mask[i >> 5] &= ~(1u << (i & 31)); }

// The pixel position along the run.
struct LineWalk {
  const SwContext* sw;
  int32_t x, y;
  uint32_t error;
  // Copies the start pixel and error term, so a walk leaves the context's own position unchanged
  // and the next stage begins again at the same first pixel.
  explicit LineWalk(const SwContext* s) : sw(s), x(s->lineX), y(s->lineY), error(s->lineError) {}
  void step() {
    // The error is a 31-bit fraction of a minor step and bit 31 is its carry. With a step of
    // 0x40000000 from error 0, the first sum is 0x40000000 (axial move) and the second 0x80000000
    // (diagonal move, error back to 0). A step of 0x80000000, slope 1, carries at each pixel
    // because the error stays below 2^31.
    const uint32_t sum = error + static_cast<uint32_t>(sw->lineErrorStep);
    if (sum & 0x80000000u) {
      error = sum & 0x7FFFFFFFu;
      x += sw->lineDiagStepX, y += sw->lineDiagStepY;
    } else {
      error = sum;
      x += sw->lineAxialStepX, y += sw->lineAxialStepY;
    }
  }
};

// One test stage: keep(i, x, y) false rejects pixel i. The unmasked form
// returns 1 when it rejected any pixel (the mask then holds the run), the
// masked form 1 when no pixel is left.
template <bool Masked, typename Keep>
uint8_t testRun(GlContext* gc, Keep keep) {
  // Stages differ just in their keep callback, which may also have side effects such as updating
  // the stencil or the stipple counters. It is called once per pixel in run order, and in the
  // masked form not at all for pixels already rejected.
  SwContext* sw = swOf(gc);
  uint32_t* mask = sw->spanMask;
  const int32_t n = sw->spanLength;
  // The unmasked form owns the mask's initial state: it sets whole words, so 33 pixels fill two
  // words and the bits past the run's end stay set. Consumers must therefore bound their loops by
  // spanLength.
  if (!Masked)
    for (int32_t w = 0; w < (n + 31) >> 5; ++w) mask[w] = ~0u;
  int32_t rejected = 0, live = 0;
  LineWalk p(sw);
  for (int32_t i = 0; i < n; ++i, p.step()) {
    // The continue still reaches p.step() in the loop header; a rejected pixel must advance the
    // walk or later pixels would land in the wrong place.
    if (Masked && !alive(mask, i)) continue;
    if (keep(i, p.x, p.y)) {
      ++live;
    } else {
      kill(mask, i);
      ++rejected;
    }
  }
  // The unmasked return value is 1 for both a partial and a total rejection. This flag is what
  // lets runRange tell them apart and stop.
  if (live == 0) sw->spanAllRejected = 1;
  return Masked ? (live == 0 ? 1 : 0) : (rejected ? 1 : 0);
}

// The rectangle is half open: x0 and y0 are inside, x1 and y1 are outside.
bool inClip(const GlContext* gc, int32_t x, int32_t y) {
  const ScissorRect& r = gc->scissorRect;
  return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

SwStencilBuffer* stencilOf(GlContext* gc) { return gc->drawDevice ? swStencilObject(gc->drawDevice) : nullptr; }
SwDepthBuffer* depthOf(GlContext* gc) { return gc->drawDevice ? swDepthObject(gc->drawDevice) : nullptr; }

// Yields null outside the buffer, which callers take as "no stencil to touch". The address is
// computed from x and y themselves, not relative to the origin, and y is widened before the
// multiplication so that large buffers do not overflow 32 bits.
uint8_t* stencilAt(SwStencilBuffer* s, int32_t x, int32_t y) {
  if (x < s->originX || x >= s->width || y < s->originY || y >= s->height) return nullptr;
  return s->base + (static_cast<ptrdiff_t>(y) * s->pitchPixels + x) * s->bytesPerPixel;
}

// The depth value of pixel i: re-derived from the fixed-point start at every
// group of 32 pixels.
uint32_t depthValue(const SwContext* sw, const SwDepthBuffer* d, int32_t i) {
  // Pixel 70 is two group steps plus six single steps. The group start is summed at full precision
  // and then shifted, while the single step loses its low bits in the shift, so that rounding
  // error builds up over 31 pixels at most. The unsigned sum wraps, which lets a negative zDx32
  // count downwards.
  const uint32_t group = sw->spanZ + static_cast<uint32_t>(sw->zDx32) * static_cast<uint32_t>(i >> 5);
  const uint32_t first = (group >> d->depthShift) + static_cast<uint32_t>(d->depthBias);
  return first + static_cast<uint32_t>((sw->zDx >> d->depthShift) * (i & 31));
}

// Makes no bounds check, unlike stencilAt. The depth stages call inClip first and must keep doing
// so.
uint8_t* depthAt(const SwDepthBuffer* d, int32_t x, int32_t y) {
  return d->base + (static_cast<ptrdiff_t>(y) * d->pitchPixels + x) * d->bytesPerPixel;
}

template <bool Masked>
uint8_t stipple(GlContext* gc) {
  // The counters live in the context, so the pattern carries on from where the previous run left
  // it. Each pixel reached here uses up a pattern position, which is why this stage runs before
  // the clip: clipped pixels must count too.
  SwContext* sw = swOf(gc);
  const uint16_t pattern = gc->lineStipplePattern;
  const int32_t factor = std::max<int32_t>(gc->lineStippleRepeat, 1);
  return testRun<Masked>(gc, [&](int32_t, int32_t, int32_t) {
    const bool on = (pattern >> sw->stippleBit) & 1;
    // With a factor of 3, pixels 0 to 2 read bit 0 and pixels 3 to 5 read bit 1; after 48 pixels
    // the 16-bit pattern starts again.
    if (++sw->stippleRepeat >= factor) sw->stippleRepeat = 0, sw->stippleBit = (sw->stippleBit + 1) & 15;
    return on;
  });
}

template <bool Masked>
uint8_t clip(GlContext* gc) {
  return testRun<Masked>(gc, [&](int32_t, int32_t x, int32_t y) { return inClip(gc, x, y); });
}

template <bool Masked>
uint8_t stencil(GlContext* gc) {
  SwStencilBuffer* s = stencilOf(gc);
  // Lines have no facing, so entry 0 is used. The 0xFF keeps the table index within a byte.
  const uint32_t valueMask = gc->fragment.effectiveStencil[0].valueMask & 0xFF;
  return testRun<Masked>(gc, [&](int32_t, int32_t x, int32_t y) {
    uint8_t* p = stencilAt(s, x, y);
    // A pixel outside the stencil buffer passes here with nothing written; the writer still
    // applies the window clip to it.
    if (!p) return true;
    // The comparison is a lookup by the masked stored value, whereas the update tables are indexed
    // by the full stored value.
    if (s->stencilTestTable[*p & valueMask]) return true;
    *p = s->stencilFailTable[*p];
    return false;
  });
}

template <bool Masked>
uint8_t stencilDepth(GlContext* gc) {
  SwContext* sw = swOf(gc);
  SwStencilBuffer* s = stencilOf(gc);
  const SwDepthBuffer* d = depthOf(gc);
  return testRun<Masked>(gc, [&](int32_t i, int32_t x, int32_t y) {
    // Must come before the depth test, since depthAt would otherwise form an address outside the
    // buffer.
    if (!inClip(gc, x, y)) return false;
    uint8_t* p = stencilAt(s, x, y);
    const bool pass = sw->depthTestPixel(gc, depthValue(sw, d, i), depthAt(d, x, y)) != 0;
    // Pixels that failed the stencil test were rejected by the stage before, so just the
    // depth-pass and depth-fail updates remain to be chosen here.
    if (p) *p = pass ? s->depthPassTable[*p] : s->depthFailTable[*p];
    return pass;
  });
}

template <bool Masked>
uint8_t stencilPass(GlContext* gc) {
  SwStencilBuffer* s = stencilOf(gc);
  // Without a depth test, a fragment that passed the stencil counts as passing depth as well. The
  // callback rejects nothing and the result of testRun is dropped, so the stage never changes
  // whether the mask is in force.
  testRun<Masked>(gc, [&](int32_t, int32_t x, int32_t y) {
    if (uint8_t* p = stencilAt(s, x, y)) *p = s->depthPassTable[*p];
    return true;
  });
  return 0;
}

template <bool Masked>
uint8_t depth(GlContext* gc) {
  SwContext* sw = swOf(gc);
  const SwDepthBuffer* d = depthOf(gc);
  return testRun<Masked>(gc, [&](int32_t i, int32_t x, int32_t y) {
    // The && order matters: the clip check guards the depth address.
    return inClip(gc, x, y) && sw->depthTestPixel(gc, depthValue(sw, d, i), depthAt(d, x, y)) != 0;
  });
}

// Coverage of an antialiased line's pixel from its along and across
// distances and the stipple phase; the alpha is scaled by it.
template <bool Masked>
uint8_t coverage(GlContext* gc) {
  SwContext* sw = swOf(gc);
  // The line has full coverage up to h from its centre and fades to zero over one more pixel. With
  // h = 1, a pixel 1.25 away gets 0.75.
  const float length = sw->smoothLineLength, h = sw->lineCoreHalfWidth;
  const bool stippled = (sw->rasterFlags & RF_LINE_STIPPLE) != 0;
  const uint16_t pattern = gc->lineStipplePattern;
  const int32_t factor = std::max<int32_t>(gc->lineStippleRepeat, 1);
  const float* dir = sw->lineDirection;
  const float* normal = sw->lineNormal;
  float* colors = sw->workBuffer[0];
  return testRun<Masked>(gc, [&](int32_t i, int32_t x, int32_t y) {
    const float ex = static_cast<float>(x) + 0.5f - sw->lineOriginX;
    const float ey = static_cast<float>(y) + 0.5f - sw->lineOriginY;
    const float along = ex * dir[0] + ey * dir[1];
    const float across = std::fabs(ex * normal[0] + ey * normal[1]);
    float c = across <= h ? 1.0f : 1.0f - (across - h);
    // Each end is a one-pixel ramp centred on the end point: along = -0.5 gives 0, along = 0 gives
    // 0.5 and along = 0.5 gives 1. A segment shorter than one pixel can have both ramps apply to
    // the same pixel.
    if (along < 0.5f) c *= along + 0.5f;
    if (along > length - 0.5f) c *= length + 0.5f - along;
    if (stippled) {
      // Before the first half pixel the position is held constant, so the start ramp does not read
      // pattern positions ahead of the line's start.
      const float q = along <= 0.5f ? sw->lineStipplePhase + 0.5f : along + sw->lineStipplePhase;
      const float k = std::floor(q), f = q - k;
      const int32_t n = static_cast<int32_t>(k);
      const float b0 = static_cast<float>((pattern >> ((n / factor) & 15)) & 1);
      const float b1 = static_cast<float>((pattern >> (((n + 1) / factor) & 15)) & 1);
      // Blends the bits of two neighbouring pattern positions by distance. With a phase of -0.5
      // and along = 2.25, q is 1.75, so position 1 weighs 0.25 and position 2 weighs 0.75.
      c *= b0 * (1.0f - f) + b1 * f;
    }
    if (c <= 0.0f) return false;
    // The work buffer holds four floats per pixel with alpha last. Scaling it here means the
    // shading stage must already have filled the buffer.
    colors[4 * i + 3] *= c;
    return true;
  });
}

template <bool Masked>
uint8_t writeRun(GlContext* gc) {
  SwContext* sw = swOf(gc);
  SwColorBuffer* b = sw->spanColorBuffer;
  // With no buffer or no pixel writer the run is dropped quietly, and 0 is returned as on a normal
  // finish.
  if (!b || !b->writePixel) return 0;
  const SwDepthBuffer* d = depthOf(gc);
  const float* c = sw->workBuffer[0];
  LineWalk p(sw);
  SwFragment f;
  // Position and colour pointer advance together in the loop header, so the two continue
  // statements below keep them in step.
  for (int32_t i = 0; i < sw->spanLength; ++i, p.step(), c += 4) {
    if (Masked && !alive(sw->spanMask, i)) continue;
    // Wide and antialiased runs reach past the clipped vertices.
    if (!inClip(gc, p.x, p.y)) continue;
    f.x = p.x, f.y = p.y;
    f.z = d ? depthValue(sw, d, i) : 0;
    f.red = c[0], f.green = c[1], f.blue = c[2], f.alpha = c[3];
    b->writePixel(gc, b, &f);
  }
  return 0;
}

// Runs stages [from, to) under the stage protocol; false when the run
// ended (every pixel rejected). `masked` says whether the mask is in force.
bool runRange(GlContext* gc, int32_t from, int32_t to, bool& masked) {
  // An unmasked stage that rejects some pixels switches the rest of the range to the masked list.
  // If stage 0 rejects 3 of 10 pixels, stage 1 is taken from lineStagesMasked. The switch is never
  // undone here, and the caller reads masked afterwards to pick the matching follow-up.
  SwContext* sw = swOf(gc);
  for (int32_t i = from; i < to; ++i) {
    if (!masked) {
      if (sw->lineStages[i](gc)) {
        if (sw->spanAllRejected) return false;
        masked = true;
      }
    } else if (sw->lineStagesMasked[i](gc)) {
      return false;
    }
  }
  return true;
}

// Runs the writer part once per colour buffer with the same incoming colours.
void frontAndBack(GlContext* gc, bool masked) {
  SwContext* sw = swOf(gc);
  const size_t bytes = static_cast<size_t>(sw->spanLength) * 4 * sizeof(float);
  // Colours and mask are saved before the first pass and put back before the second, so nothing a
  // stage does to them for the front buffer reaches the back buffer.
  std::memcpy(sw->spanSaveArea, sw->workBuffer[0], bytes);
  std::memcpy(sw->lineMaskSave, sw->spanMask, sizeof sw->lineMaskSave);
  SwSpanStageFn* list = masked ? sw->lineStagesMasked : sw->lineStages;
  sw->spanColorBuffer = swColorObject(gc->drawDevice, kSwBufferFront);
  for (int32_t i = sw->lineWriterIndex; i < sw->lineStageCount; ++i) list[i](gc);
  std::memcpy(sw->workBuffer[0], sw->spanSaveArea, bytes);
  std::memcpy(sw->spanMask, sw->lineMaskSave, sizeof sw->lineMaskSave);
  // The context is left pointing at the back buffer; swRunLineStages resets it at the start of the
  // next line.
  sw->spanColorBuffer = swColorObject(gc->drawDevice, kSwBufferBack);
  for (int32_t i = sw->lineWriterIndex; i < sw->lineStageCount; ++i) list[i](gc);
}

// Shifts the start one pixel across the line and leaves the error term alone, so parallel runs
// share the same staircase. The context's start position is altered for good, so it has to be set
// again for each segment.
void nextRun(SwContext* sw) {
  if (sw->lineYMajor) ++sw->lineX;
  else ++sw->lineY;
}

}  // namespace

uint8_t swLineStippleStage(GlContext* gc) { return stipple<false>(gc); }
uint8_t swLineClipStage(GlContext* gc) { return clip<false>(gc); }
uint8_t swLineClipStageMasked(GlContext* gc) { return clip<true>(gc); }
uint8_t swLineStencilStage(GlContext* gc) { return stencil<false>(gc); }
uint8_t swLineStencilStageMasked(GlContext* gc) { return stencil<true>(gc); }
uint8_t swLineStencilDepthStage(GlContext* gc) { return stencilDepth<false>(gc); }
uint8_t swLineStencilDepthStageMasked(GlContext* gc) { return stencilDepth<true>(gc); }
uint8_t swLineStencilPassStage(GlContext* gc) { return stencilPass<false>(gc); }
uint8_t swLineStencilPassStageMasked(GlContext* gc) { return stencilPass<true>(gc); }
uint8_t swLineDepthStage(GlContext* gc) { return depth<false>(gc); }
uint8_t swLineDepthStageMasked(GlContext* gc) { return depth<true>(gc); }
uint8_t swLineCoverageStage(GlContext* gc) { return coverage<false>(gc); }
uint8_t swLineCoverageStageMasked(GlContext* gc) { return coverage<true>(gc); }
uint8_t swLineWriteStage(GlContext* gc) { return writeRun<false>(gc); }
uint8_t swLineWriteStageMasked(GlContext* gc) { return writeRun<true>(gc); }

void swRunLineStages(GlContext* gc) {
  SwContext* sw = swOf(gc);
  // For a thin line the range below holds all stages up to the writer index. For a wide line it
  // holds at most the stipple, and the chosen run-done function then repeats the remaining stages
  // per run.
  sw->spanColorBuffer = sw->drawBuffer;
  sw->spanAllRejected = 0;
  bool masked = false;
  if (!runRange(gc, 0, sw->lineFirstRunStage, masked)) return;
  (masked ? sw->lineRunDoneMasked : sw->lineRunDone)(gc);
}

void swRunWideLine(GlContext* gc) {
  SwContext* sw = swOf(gc);
  // The texture state is restored before each run so that all parallel runs begin with the same
  // values, whatever the texture stage advanced.
  SwSpanTexUnit start[kSwTextureUnits];
  std::memcpy(start, sw->spanTex, sizeof start);
  for (int32_t k = 0; k < sw->lineRuns; ++k, nextRun(sw)) {
    std::memcpy(sw->spanTex, start, sizeof start);
    bool masked = false;
    const bool done = runRange(gc, sw->lineFirstRunStage, sw->lineWriterIndex, masked);
    // A fully rejected run leaves this flag set. Without the reset, a later run that loses just a
    // few pixels would be taken for fully rejected in runRange.
    sw->spanAllRejected = 0;
    if (done) (masked ? sw->lineRunDoneWideMasked : sw->lineRunDoneWide)(gc);
  }
}

void swRunWideLineMasked(GlContext* gc) {
  SwContext* sw = swOf(gc);
  uint32_t saved[kSwSpanMaskBytes / 4];
  // The mask on entry is the stipple's result, shared by all runs. Each run's tests clear further
  // bits, so it is restored per run to keep one run's rejections out of the next.
  std::memcpy(saved, sw->spanMask, sizeof saved);
  SwSpanTexUnit start[kSwTextureUnits];
  std::memcpy(start, sw->spanTex, sizeof start);
  for (int32_t k = 0; k < sw->lineRuns; ++k, nextRun(sw)) {
    std::memcpy(sw->spanMask, saved, sizeof saved);
    std::memcpy(sw->spanTex, start, sizeof start);
    // Starting masked makes runRange use the masked list from the first stage; an unmasked test
    // would refill the mask and lose the stipple.
    bool masked = true;
    const bool done = runRange(gc, sw->lineFirstRunStage, sw->lineWriterIndex, masked);
    sw->spanAllRejected = 0;
    if (done) sw->lineRunDoneWideMasked(gc);
  }
}

void swWriteLineFrontAndBack(GlContext* gc) { frontAndBack(gc, false); }
void swWriteLineFrontAndBackMasked(GlContext* gc) { frontAndBack(gc, true); }

void swChooseLineStages(GlContext* gc) {
  // The lists are a snapshot of the flags, line width, depth function and draw buffer, so a change
  // to one of these needs a new choice before the next line. At most nine stages are added, and
  // add does not check the arrays' size.
  SwContext* sw = swOf(gc);
  const uint32_t f = sw->rasterFlags;
  const bool smooth = gc->enables.lineSmooth != 0;
  const bool wide = !smooth && std::max<int32_t>(gc->lineWidthInteger, 1) > 1;
  int32_t k = 0;
  auto add = [&](SwSpanStageFn plain, SwSpanStageFn masked) {
    sw->lineStages[k] = plain, sw->lineStagesMasked[k++] = masked;
  };
  // False when the depth function passes nothing: the runner draws nothing.
  auto tests = [&]() {
    if (f & RF_STENCIL_TEST) {
      add(swLineStencilStage, swLineStencilStageMasked);
      if (f & RF_DEPTH_TEST)
        add(swLineStencilDepthStage, swLineStencilDepthStageMasked);
      else
        add(swLineStencilPassStage, swLineStencilPassStageMasked);
    } else if (f & RF_DEPTH_TEST) {
      // This shortcut applies without stencil alone. With stencil on, a depth function that passes
      // nothing must still run, because the failing pixels update the stencil buffer.
      if (gc->depthFunc == GL_NEVER) return false;
      add(swLineDepthStage, swLineDepthStageMasked);
    }
    return true;
  };
  // The masked entry can be null because this is the first stage and a line starts unmasked.
  // Antialiased lines take their stipple in the coverage stage instead.
  if (!smooth && (f & RF_LINE_STIPPLE)) add(swLineStippleStage, nullptr);
  // Marks where the per-run part begins. The stipple lies before it, so a wide line advances the
  // pattern once per segment and not once per run.
  sw->lineFirstRunStage = k;
  if (f & RF_CLIP_TO_WINDOW) add(swLineClipStage, swLineClipStageMasked);
  if (!smooth && !tests()) {
    sw->lineSpanRunner = nopArgBytes0;
    return;
  }
  const SwSpanStageFn shade = (f & RF_SMOOTH) ? swSpanShadeSmooth : swSpanShadeFlat;
  add(shade, shade);
  if (f & RF_TEXTURE) add(swSpanTexture, swSpanTextureMasked);
  if (smooth) add(swLineCoverageStage, swLineCoverageStageMasked);
  if (f & RF_SEPARATE_SPECULAR) add(swSpanColorSum, swSpanColorSum);
  // Antialiased lines test after coverage, so pixels with zero coverage are already rejected and
  // leave depth and stencil untouched.
  if (smooth && !tests()) {
    sw->lineSpanRunner = nopArgBytes0;
    return;
  }
  if (f & RF_ALPHA_TEST) add(swSpanAlphaTest, swSpanAlphaTestMasked);
  const DrawableDevice* d = gc->drawDevice;
  const bool frontBack =
      d && d->visual.doubleBuffer && (gc->drawBuffer == GL_FRONT_AND_BACK || gc->drawBuffer == GL_LEFT);
  sw->lineWriterIndex = k;
  add(swLineWriteStage, swLineWriteStageMasked);
  sw->lineStageCount = k;
  const SwContextFn done = frontBack ? swWriteLineFrontAndBack : nopArgBytes0;
  const SwContextFn doneMasked = frontBack ? swWriteLineFrontAndBackMasked : nopArgBytes0;
  // For flat, depth-tested lines the list is depth 0, shade 1, write 2, count 3. With one target
  // the index becomes 3 and the write runs as an ordinary stage; for front and back it stays 2, so
  // the range stops short and frontAndBack runs the write twice.
  if (!frontBack) sw->lineWriterIndex = sw->lineStageCount;
  if (wide) {
    sw->lineRunDone = swRunWideLine, sw->lineRunDoneMasked = swRunWideLineMasked;
    sw->lineRunDoneWide = done, sw->lineRunDoneWideMasked = doneMasked;
  } else {
    sw->lineRunDone = done, sw->lineRunDoneMasked = doneMasked;
    // A thin line has no repeated part, so the first range is stretched up to the writer index.
    // This must follow the adjustment of that index above.
    sw->lineFirstRunStage = sw->lineWriterIndex;
  }
  sw->lineSpanRunner = swRunLineStages;
}

void swChooseLineRoutine(GlContext* gc) {
  SwContext* sw = swOf(gc);
  // Feedback and selection return early: they use neither the stage lists nor the fog wrapper.
  if (gc->renderMode == GL_FEEDBACK) {
    sw->lineRoutine = sw->lineRoutineUnfogged = swFeedbackLine;
    return;
  }
  if (gc->renderMode == GL_SELECT) {
    sw->lineRoutine = sw->lineRoutineUnfogged = swSelectLine;
    return;
  }
  sw->lineRoutine = gc->enables.lineSmooth ? swSmoothLine : swLine;
  swChooseLineStages(gc);
  // Must be stored before the fog wrapper replaces lineRoutine. The wrapper calls
  // lineRoutineUnfogged, and would call itself without end if it found its own address there.
  sw->lineRoutineUnfogged = sw->lineRoutine;
  if (sw->rasterFlags & RF_FOG) sw->lineRoutine = (sw->rasterFlags & RF_SMOOTH_SEEN) ? swFogLineSmooth : swFogLineFlat;
}

namespace {

// The vertex colours are still in 0..1 units here (the line scales them),
// so the fog colour is mixed in unscaled.
template <bool Smooth>
void fogLine(GlContext* gc, SwVertex* a, SwVertex* b) {
  SwContext* sw = swOf(gc);
  // Without a recorded provoking vertex the second one serves. Its colour pointer is read before a
  // and b are redirected, as it may be either of them.
  SwVertex* pv = sw->provokingVertex ? sw->provokingVertex : b;
  float* saved[2] = {a->color, b->color};
  float* savedProvoking = pv->color;
  float fogged[2][4];
  SwVertex* v[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    // In flat mode both ends start from the provoking colour, yet each is fogged by its own fog
    // coordinate. Fog is thus computed at the vertices, not per pixel.
    std::memcpy(fogged[i], Smooth ? v[i]->color : pv->color, sizeof fogged[i]);
    swFogFragment(gc, fogged[i], v[i]->fogCoord);
  }
  // The vertices point at arrays on this stack frame just for the call below, so the shared vertex
  // colours stay unmodified and the pointers must be put back before returning.
  a->color = fogged[0];
  if (b != a) b->color = fogged[1];
  // Flat shading reads the provoking vertex: it carries its own fogged colour.
  float provokingFogged[4];
  if (pv != a && pv != b) {
    std::memcpy(provokingFogged, savedProvoking, sizeof provokingFogged);
    swFogFragment(gc, provokingFogged, pv->fogCoord);
    pv->color = provokingFogged;
  }
  sw->lineRoutineUnfogged(gc, a, b);
  a->color = saved[0], b->color = saved[1];
  // When pv is a or b this stores the same pointer a second time, which is harmless.
  pv->color = savedProvoking;
}

}  // namespace

void swFogLineFlat(GlContext* gc, SwVertex* a, SwVertex* b) { fogLine<false>(gc, a, b); }
void swFogLineSmooth(GlContext* gc, SwVertex* a, SwVertex* b) { fogLine<true>(gc, a, b); }

}  // namespace zticd
