// The line rasterisers. A segment is one run of pixels along its major axis
// stepped with a 1.31 fixed-point error term; the set-up places the run and
// the values along it, and the line's stage list tests, shades, textures
// and stores its pixels. The vertices' z and colours are scaled to buffer
// units for the call and restored.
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

// Copies a run's first pixel, steps and error term into the line fields.
void storeRun(SwContext* sw, const Run& r) {
  sw->lineX = r.x, sw->lineY = r.y;
  sw->lineAxialStepX = r.axialX, sw->lineAxialStepY = r.axialY;
  sw->lineDiagStepX = r.diagX, sw->lineDiagStepY = r.diagY;
  sw->lineError = r.error;
  sw->lineErrorStep = r.errorStep;
  sw->lineYMajor = r.yMajor ? 1 : 0;
  sw->linePixelCount = r.count;
  sw->lineStartOffset = r.startOffset;
  sw->lineMajorDelta = r.majorDelta;
}

// Depth, colours and texture coordinates at the first pixel and their
// change per pixel along the segment, t pixels past the first vertex.
// With exactStep the first depth takes the unrounded step (aliased lines),
// else the truncated one (antialiased lines).
void setUpValues(GlContext* gc, SwVertex* v0, SwVertex* v1, float inv, float t, bool exactStep) {
  SwContext* sw = gc->swContext;
  const uint32_t flags = sw->rasterFlags;
  if (flags & RF_DEPTH_TEST_B) {
    const float dz = inv * (v1->z - v0->z);
    sw->zDx = static_cast<int32_t>(dz);
    const float first = (exactStep ? dz : static_cast<float>(sw->zDx)) * t + v0->z;
    sw->spanZ = static_cast<uint32_t>(static_cast<int64_t>(first * 0.5f) * 2);
    sw->zDx32 = static_cast<int32_t>(static_cast<uint32_t>(sw->zDx) << 5);
  }
  const bool smooth = (flags & RF_SMOOTH) != 0;
  static const float kNone[4] = {0, 0, 0, 0};
  for (int set = 0; set < 2; ++set) {
    const float* c0 = set ? v0->secondaryColor : v0->color;
    const float* c1 = set ? v1->secondaryColor : v1->color;
    if (!c0) c0 = kNone;
    if (!c1) c1 = kNone;
    for (int i = 0; i < 4; ++i) {
      sw->spanColor[set][i] = smooth ? c0[i] : c1[i];
      sw->colorDx[set][i] = smooth ? inv * (c1[i] - c0[i]) : 0.0f;
    }
  }
  if (!(flags & RF_TEXTURE)) return;
  const uint64_t units = gc->enabledUnitsMask;
  for (int32_t u = 0; u < kSwTextureUnits; ++u) {
    if (!(units >> u & 1)) continue;
    float a[4], b[4];
    const float ka = (flags & RF_TEXTURE_B) ? v0->invW : 1.0f, kb = (flags & RF_TEXTURE_B) ? v1->invW : 1.0f;
    for (int i = 0; i < 4; ++i) a[i] = v0->texCoord[u][i] * ka, b[i] = v1->texCoord[u][i] * kb;
    SwSpanTexUnit& rec = sw->spanTex[u];
    float* d = sw->texDx[u];
    float* start = &rec.s;
    for (int i = 0; i < 4; ++i) d[i] = inv * (b[i] - a[i]), start[i] = a[i] + d[i] * t;
    float rho0 = 0.0f, rho1 = 0.0f;
    if (sw->texRhoSquaredLine[u]) {
      rho0 = sw->texRhoSquaredLine[u](gc, v0, v1, a, u) * a[3];
      rho1 = sw->texRhoSquaredLine[u](gc, v0, v1, b, u) * b[3];
    }
    d[4] = inv * (rho1 - rho0);
    rec.rhoSquared = rho0 + d[4] * t;
  }
}

// Runs the line's stages over its run, in pieces of at most 2048 pixels
// that carry the position, error term and values on.
void runLine(GlContext* gc) {
  SwContext* sw = gc->swContext;
  int32_t remaining = sw->linePixelCount;
  while (remaining > 0) {
    const int32_t n = std::min(remaining, kSwMaxSpan);
    const int32_t x = sw->lineX, y = sw->lineY;
    SwSpanTexUnit tex[kSwTextureUnits];
    std::memcpy(tex, sw->spanTex, sizeof tex);
    sw->spanLength = n;
    sw->lineSpanRunner(gc);
    remaining -= n;
    if (remaining <= 0) break;
    Run r;
    r.x = x, r.y = y, r.error = sw->lineError, r.errorStep = sw->lineErrorStep;
    r.axialX = sw->lineAxialStepX, r.axialY = sw->lineAxialStepY, r.diagX = sw->lineDiagStepX, r.diagY = sw->lineDiagStepY;
    for (int32_t i = 0; i < n; ++i) r.step();
    sw->lineX = r.x, sw->lineY = r.y, sw->lineError = r.error;
    const float k = static_cast<float>(n);
    sw->spanZ += static_cast<uint32_t>(sw->zDx) * static_cast<uint32_t>(n);
    for (int set = 0; set < 2; ++set)
      for (int i = 0; i < 4; ++i) sw->spanColor[set][i] += sw->colorDx[set][i] * k;
    for (int32_t u = 0; u < kSwTextureUnits; ++u) {
      float* v = &tex[u].s;
      for (int i = 0; i < 5; ++i) v[i] += sw->texDx[u][i] * k;
    }
    std::memcpy(sw->spanTex, tex, sizeof tex);
  }
}

// Restarts the stipple at the first segment of a strip or independent line.
void restartStipple(SwContext* sw) {
  if (sw->stippleContinues) return;
  sw->stippleBit = 0, sw->stippleRepeat = 0, sw->stippleContinues = 1;
}

}  // namespace

void swLine(GlContext* gc, SwVertex* v0, SwVertex* v1) {
  SwContext* sw = gc->swContext;
  const int32_t runs = std::max<int32_t>(gc->lineWidthInteger, 1);
  Run run;
  setUpLine(v0, v1, runs, run);
  if (run.count == 0) return;
  ScaledSegment scaled(sw, v0, v1);
  storeRun(sw, run);
  sw->lineRuns = runs;
  sw->lineVertex0 = v0, sw->lineVertex1 = v1;
  setUpValues(gc, v0, v1, 1.0f / run.majorDelta, run.startOffset, true);
  if (sw->rasterFlags & RF_LINE_STIPPLE) restartStipple(sw);
  runLine(gc);
}

void swSmoothLine(GlContext* gc, SwVertex* v0, SwVertex* v1) {
  SwContext* sw = gc->swContext;
  // Pixel centres lie at half integers: both points move by -0.5.
  const float x0 = v0->x - 0.5f, y0 = v0->y - 0.5f;
  const float dx = v1->x - v0->x, dy = v1->y - v0->y;
  if (dx == 0.0f && dy == 0.0f) return;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float dirX = dx / length, dirY = dy / length;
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
  storeRun(sw, r);
  sw->lineRuns = runs;
  sw->lineVertex0 = v0, sw->lineVertex1 = v1;
  sw->smoothLineLength = length;
  sw->lineDirection[0] = dirX, sw->lineDirection[1] = dirY;
  sw->lineNormal[0] = -dirY, sw->lineNormal[1] = dirX;
  sw->lineOriginX = v0->x, sw->lineOriginY = v0->y;
  sw->lineCoreHalfWidth = w * 0.5f - 0.5f;
  setUpValues(gc, v0, v1, 1.0f / r.majorDelta, r.startOffset, false);
  const bool stipple = (sw->rasterFlags & RF_LINE_STIPPLE) != 0;
  const int32_t factor = std::max<int32_t>(gc->lineStippleRepeat, 1);
  if (stipple) {
    restartStipple(sw);
    sw->lineStipplePhase = static_cast<float>(factor * sw->stippleBit + sw->stippleRepeat) - 0.5f;
    sw->lineStippleInvRepeat = 1.0f / static_cast<float>(factor);
  }
  // Along distance of a pixel centre from the unmoved first vertex.
  auto alongOf = [&](const Run& p) {
    return (static_cast<float>(p.x) + 0.5f - v0->x) * dirX + (static_cast<float>(p.y) + 0.5f - v0->y) * dirY;
  };
  SwSpanTexUnit tex[kSwTextureUnits];
  std::memcpy(tex, sw->spanTex, sizeof tex);
  const uint32_t z = sw->spanZ;
  float colors[2][4];
  std::memcpy(colors, sw->spanColor, sizeof colors);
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
    sw->lineX = p.x, sw->lineY = p.y, sw->lineError = p.error;
    sw->linePixelCount = r.count;
    std::memcpy(sw->spanTex, tex, sizeof tex);
    std::memcpy(sw->spanColor, colors, sizeof colors);
    sw->spanZ = z;
    runLine(gc);
    if (r.yMajor) ++r.x; else ++r.y;
  }
  if (stipple) {
    const int32_t total = sw->stippleRepeat + static_cast<int32_t>(std::ceil(length));
    sw->stippleBit = (sw->stippleBit + total / factor) & 15;
    sw->stippleRepeat = total % factor;
  }
}

}  // namespace zticd
