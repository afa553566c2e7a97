// The line rasterisers. A segment is one run of pixels along its major axis
// stepped with a 1.31 fixed-point error term; every pixel becomes a
// fragment for the colour writer, which tests and stores it. The vertices'
// z and colours are scaled to buffer units for the call and restored.
#include "swrast/sw_line.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "context/gl_context.h"
#include "swrast/sw_feedback.h"
#include "swrast/sw_fragment.h"

namespace zticd {

namespace {

constexpr double kFracOne = 2147483648.0;  // 2^31

// The colours and depths of both vertices saved and scaled for one segment.
struct ScaledSegment {
  SwVertex* v[2];
  float z[2];
  float* at[4];
  float saved[4][4];
  int count = 0;
  ScaledSegment(SwContext* sw, SwVertex* a, SwVertex* b) : v{a, b}, z{a->z, b->z} {
    const float k[4] = {sw->redScale, sw->greenScale, sw->blueScale, sw->alphaScale};
    a->z *= sw->depthScale;
    if (b != a) b->z *= sw->depthScale;
    for (SwVertex* p : v)
      for (float* c : {p->color, p->secondaryColor}) scale(c, k);
  }
  void scale(float* c, const float* k) {
    if (!c) return;
    for (int i = 0; i < count; ++i)
      if (at[i] == c) return;
    at[count] = c;
    std::memcpy(saved[count++], c, sizeof(float) * 4);
    for (int i = 0; i < 4; ++i) c[i] *= k[i];
  }
  ~ScaledSegment() {
    for (int i = count - 1; i >= 0; --i) std::memcpy(at[i], saved[i], sizeof(float) * 4);
    v[0]->z = z[0], v[1]->z = z[1];
  }
};

// Nearest integer, halves away from zero.
int32_t roundAway(float p) { return static_cast<int32_t>(p >= 0.0f ? p + 0.5f : p - 0.5f); }

// One run along the major axis: first pixel, steps and error term.
struct Run {
  int32_t x, y;
  int32_t axialX, axialY, diagX, diagY;
  uint32_t error;
  int32_t errorStep;
  int32_t count;
  bool yMajor;
  float startOffset, majorDelta;
  void step() {
    const uint32_t sum = error + static_cast<uint32_t>(errorStep);
    if (sum & 0x80000000u) {
      error = sum & 0x7FFFFFFFu;
      x += diagX, y += diagY;
    } else {
      error = sum;
      x += axialX, y += axialY;
    }
  }
};

// Places the first pixel at major coordinate first and minor coordinate
// m, with its steps and error term.
void placeRun(Run& r, int32_t first, int32_t majorStep, float m, float slope, float minorDelta) {
  const int32_t minorStep = minorDelta > 0.0f ? 1 : minorDelta < 0.0f ? -1 : 0;
  // Floor rather than truncation keeps the error term in 0 .. 2^31 - 1
  // for runs that start left of or above the origin.
  const float whole = std::floor(m);
  r.error = static_cast<uint32_t>(static_cast<int32_t>((m - whole) * kFracOne));
  // A slope of exactly 1 is 2^31, which wraps to the step that always carries.
  r.errorStep = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(slope) * kFracOne)));
  const int32_t minor = static_cast<int32_t>(whole);
  if (r.yMajor) {
    r.x = minor, r.y = first;
    r.axialX = 0, r.axialY = majorStep, r.diagX = minorStep, r.diagY = majorStep;
  } else {
    r.x = first, r.y = minor;
    r.axialX = majorStep, r.axialY = 0, r.diagX = majorStep, r.diagY = minorStep;
  }
}

// The aliased set-up: first and end pixel by the diamond-exit rule on the
// major axis, the minor position of the first run at its lower edge.
void setUpLine(const SwVertex* v0, const SwVertex* v1, int32_t runs, Run& r) {
  const float dx = v1->x - v0->x, dy = v1->y - v0->y;
  r.count = 0;
  if (dx == 0.0f && dy == 0.0f) return;
  r.yMajor = std::fabs(dy) >= std::fabs(dx);
  // Major (a) and minor (b) coordinates of both points.
  const float a0 = r.yMajor ? v0->y : v0->x, b0 = r.yMajor ? v0->x : v0->y;
  const float a1 = r.yMajor ? v1->y : v1->x, b1 = r.yMajor ? v1->x : v1->y;
  const float da = a1 - a0, db = b1 - b0;
  const int32_t ca0 = roundAway(a0), cb0 = roundAway(b0), ca1 = roundAway(a1), cb1 = roundAway(b1);
  const float fa0 = a0 - static_cast<float>(ca0), fb0 = std::fabs(b0 - static_cast<float>(cb0));
  const float fa1 = a1 - static_cast<float>(ca1), fb1 = std::fabs(b1 - static_cast<float>(cb1));
  int32_t first, majorStep;
  if (da > 0.0f) {
    first = fa0 + fb0 > 0.5f ? ca0 : ca0 - 1;
    const int32_t end = fa1 + fb1 > 0.5f ? ca1 : ca1 - 1;
    r.count = end - first;
    r.startOffset = (static_cast<float>(first) + 1.0f) - a0;
    majorStep = 1;
  } else {
    first = fb0 - fa0 > 0.5f ? ca0 - 2 : ca0 - 1;
    const int32_t end = fb1 - fa1 > 0.5f ? ca1 - 2 : ca1 - 1;
    r.count = first - end;
    r.startOffset = (a0 - static_cast<float>(first)) - 1.0f;
    majorStep = -1;
  }
  if (r.count <= 0) {
    r.count = 0;
    return;
  }
  r.majorDelta = std::fabs(da);
  const float slope = db / r.majorDelta;
  placeRun(r, first, majorStep, b0 + slope * r.startOffset - static_cast<float>(runs) * 0.5f, slope, db);
}

// Colour and depth along the segment: start values and per-pixel steps.
struct Shade {
  float color[4], dColor[4];
  float secondary[4], dSecondary[4];
  bool sum;
  int64_t z;
  int64_t dz;
  float maxF[3];
};

void setUpShade(GlContext* gc, const SwVertex* v0, const SwVertex* v1, float inv, float t, Shade& s) {
  SwContext* sw = gc->swContext;
  const float dz = inv * (v1->z - v0->z);
  s.z = static_cast<int64_t>((dz * t + v0->z) * 0.5f) * 2;
  s.dz = static_cast<int64_t>(dz);
  s.sum = (sw->rasterFlags & RF_SEPARATE_SPECULAR) && v0->secondaryColor && v1->secondaryColor && sw->drawBuffer;
  const bool smooth = (sw->rasterFlags & RF_SMOOTH) != 0;
  for (int i = 0; i < 4; ++i) {
    s.color[i] = smooth ? v0->color[i] : v1->color[i];
    s.dColor[i] = smooth ? inv * (v1->color[i] - v0->color[i]) : 0.0f;
    if (s.sum) {
      s.secondary[i] = smooth ? v0->secondaryColor[i] : v1->secondaryColor[i];
      s.dSecondary[i] = smooth ? inv * (v1->secondaryColor[i] - v0->secondaryColor[i]) : 0.0f;
    }
  }
  if (s.sum) s.maxF[0] = sw->drawBuffer->redMaxF, s.maxF[1] = sw->drawBuffer->greenMaxF, s.maxF[2] = sw->drawBuffer->blueMaxF;
}

// The fragment of pixel i of a run at (x, y).
void shadeFragment(const Shade& s, int32_t i, int32_t x, int32_t y, SwFragment& f) {
  const float k = static_cast<float>(i);
  f.x = x, f.y = y;
  f.z = static_cast<uint32_t>(s.z + s.dz * i);
  float c[4];
  for (int j = 0; j < 4; ++j) c[j] = s.color[j] + s.dColor[j] * k;
  if (s.sum)
    for (int j = 0; j < 3; ++j) c[j] = std::min(c[j] + s.secondary[j] + s.dSecondary[j] * k, s.maxF[j]);
  f.red = c[0], f.green = c[1], f.blue = c[2], f.alpha = c[3];
}

bool insideWindow(const GlContext* gc, int32_t x, int32_t y) {
  const ScissorRect& r = gc->scissorRect;
  return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// Restarts the stipple at the first segment of a strip or independent line.
void restartStipple(SwContext* sw) {
  if (sw->stippleContinues) return;
  sw->stippleBit = 0, sw->stippleRepeat = 0, sw->stippleContinues = 1;
}

}  // namespace

void swChooseLineRoutine(GlContext* gc) {
  SwContext* sw = gc->swContext;
  if (gc->renderMode == GL_FEEDBACK) {
    sw->lineRoutine = swFeedbackLine;
  } else if (gc->renderMode == GL_SELECT) {
    sw->lineRoutine = swSelectLine;
  } else {
    sw->lineRoutine = gc->enables.lineSmooth ? swSmoothLine : swLine;
  }
  sw->lineRoutineUnfogged = sw->lineRoutine;
}

void swLine(GlContext* gc, SwVertex* v0, SwVertex* v1) {
  SwContext* sw = gc->swContext;
  const int32_t runs = std::max<int32_t>(gc->lineWidthInteger, 1);
  Run run;
  setUpLine(v0, v1, runs, run);
  if (run.count == 0) return;
  ScaledSegment scaled(sw, v0, v1);
  Shade shade;
  setUpShade(gc, v0, v1, 1.0f / run.majorDelta, run.startOffset, shade);
  // The stipple is decided once per segment and applies to every run.
  const bool stipple = (sw->rasterFlags & RF_LINE_STIPPLE) != 0;
  const int32_t factor = std::max<int32_t>(gc->lineStippleRepeat, 1);
  const uint16_t pattern = gc->lineStipplePattern;
  if (stipple) restartStipple(sw);
  const int32_t bit0 = sw->stippleBit, repeat0 = sw->stippleRepeat;
  SwFragment f;
  for (int32_t k = 0; k < runs; ++k) {
    Run r = run;
    if (r.yMajor) r.x += k; else r.y += k;
    int32_t bit = bit0, repeat = repeat0;
    for (int32_t i = 0; i < r.count; ++i, r.step()) {
      bool alive = true;
      if (stipple) {
        alive = (pattern >> bit) & 1;
        if (++repeat == factor) repeat = 0, bit = (bit + 1) & 15;
      }
      if (!alive || !insideWindow(gc, r.x, r.y)) continue;
      shadeFragment(shade, i, r.x, r.y, f);
      sw->colorSpanWriter(gc, sw->drawBuffer, &f);
    }
    if (k == runs - 1 && stipple) sw->stippleBit = bit, sw->stippleRepeat = repeat;
  }
}

void swSmoothLine(GlContext* gc, SwVertex* v0, SwVertex* v1) {
  SwContext* sw = gc->swContext;
  // Pixel centres lie at half integers: both points move by -0.5.
  const float x0 = v0->x - 0.5f, y0 = v0->y - 0.5f;
  const float dx = v1->x - v0->x, dy = v1->y - v0->y;
  if (dx == 0.0f && dy == 0.0f) return;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float dirX = dx / length, dirY = dy / length;
  const float normX = -dirY, normY = dirX;
  const float w = gc->lineWidthSmooth;
  Run r;
  r.yMajor = std::fabs(dy) >= std::fabs(dx);
  const float da = r.yMajor ? dy : dx, db = r.yMajor ? dx : dy;
  const float a0 = r.yMajor ? y0 : x0, b0 = r.yMajor ? x0 : y0;
  r.majorDelta = std::fabs(da);
  r.count = static_cast<int32_t>(std::ceil(r.majorDelta)) + 1;
  const float across = std::ceil(w * length / r.majorDelta);
  const int32_t runs = static_cast<int32_t>(across) + 1;
  const int32_t majorStep = da > 0.0f ? 1 : -1;
  const int32_t major = static_cast<int32_t>(a0);
  r.startOffset = (static_cast<float>(major) + 0.5f - a0) * static_cast<float>(majorStep);
  const float slope = db / r.majorDelta;
  placeRun(r, major, majorStep, b0 + slope * r.startOffset - across * 0.5f, slope, db);
  ScaledSegment scaled(sw, v0, v1);
  Shade shade;
  setUpShade(gc, v0, v1, 1.0f / r.majorDelta, r.startOffset, shade);
  const bool stipple = (sw->rasterFlags & RF_LINE_STIPPLE) != 0;
  const int32_t factor = std::max<int32_t>(gc->lineStippleRepeat, 1);
  const uint16_t pattern = gc->lineStipplePattern;
  if (stipple) restartStipple(sw);
  const float phase = static_cast<float>(factor * sw->stippleBit + sw->stippleRepeat) - 0.5f;
  const float h = w * 0.5f - 0.5f;
  // Along and across distances of a pixel centre from the unmoved first vertex.
  auto alongOf = [&](const Run& p) {
    return (static_cast<float>(p.x) + 0.5f - v0->x) * dirX + (static_cast<float>(p.y) + 0.5f - v0->y) * dirY;
  };
  auto acrossOf = [&](const Run& p) {
    return (static_cast<float>(p.x) + 0.5f - v0->x) * normX + (static_cast<float>(p.y) + 0.5f - v0->y) * normY;
  };
  SwFragment f;
  for (int32_t k = 0; k < runs; ++k) {
    Run p = r;
    // Back to the first pixel whose along distance exceeds -0.5.
    while (alongOf(p) > -0.5f) {
      const uint32_t sum = p.error - static_cast<uint32_t>(p.errorStep);
      if (sum & 0x80000000u) {
        p.error = sum & 0x7FFFFFFFu;
        p.x -= p.diagX, p.y -= p.diagY;
      } else {
        p.error = sum;
        p.x -= p.axialX, p.y -= p.axialY;
      }
    }
    while (alongOf(p) <= -0.5f) p.step();
    for (int32_t i = 0; i < p.count; ++i, p.step()) {
      const float along = alongOf(p);
      const float off = std::fabs(acrossOf(p));
      float c = off <= h ? 1.0f : 1.0f - (off - h);
      if (along < 0.5f) c *= along + 0.5f;
      if (along > length - 0.5f) c *= length + 0.5f - along;
      if (stipple) {
        const float q = along <= 0.5f ? phase + 0.5f : along + phase;
        const float kq = std::floor(q), fq = q - kq;
        const int32_t n = static_cast<int32_t>(kq);
        const float b0s = static_cast<float>((pattern >> ((n / factor) & 15)) & 1);
        const float b1s = static_cast<float>((pattern >> (((n + 1) / factor) & 15)) & 1);
        c *= b0s * (1.0f - fq) + b1s * fq;
      }
      if (c <= 0.0f || !insideWindow(gc, p.x, p.y)) continue;
      shadeFragment(shade, i, p.x, p.y, f);
      f.alpha *= c;
      sw->colorSpanWriter(gc, sw->drawBuffer, &f);
    }
    if (r.yMajor) ++r.x; else ++r.y;
  }
  if (stipple) {
    const int32_t total = sw->stippleRepeat + static_cast<int32_t>(std::ceil(length));
    sw->stippleBit = (sw->stippleBit + total / factor) & 15;
    sw->stippleRepeat = total % factor;
  }
}

}  // namespace zticd
