// Span stages that move components around in the working form: expansion to
// RGBA, swizzles, the base-format forcing of texture uploads, the selection
// of the target's components, and the clamps. Components are copied as
// 32-bit words, so every value (NaN, -0.0) passes bit for bit.
#include <cstring>

#include "pixel/span_stages.h"

namespace zticd {

namespace {

constexpr uint32_t kZero = 0x00000000u;
constexpr uint32_t kOne = 0x3F800000u;  // 1.0f

// Per pixel: N words in, M words out, f writing the output.
template <int N, int M, typename F>
inline void perPixel(const PixelTransfer* t, const void* in, void* out, F f) {
  const uint32_t* s = static_cast<const uint32_t*>(in);
  uint32_t* d = static_cast<uint32_t*>(out);
  uint32_t p[4];
  for (int32_t i = 0; i < t->spanPixels; ++i, s += N, d += M) {
    std::memcpy(p, s, N * sizeof(uint32_t));  // input and output may be the same span
    f(p, d);
  }
}

inline float averageRgb(const uint32_t* p) {
  float c[3];
  std::memcpy(c, p, sizeof c);
  return static_cast<float>((static_cast<double>(c[0]) + c[1] + c[2]) / 3.0);
}

inline uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

template <typename F>
inline void clampElements(const PixelTransfer* t, int32_t components, const void* in, void* out, F clamp) {
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  const int32_t n = t->spanPixels * components;
  for (int32_t i = 0; i < n; ++i) d[i] = clamp(s[i]);
}

// A NaN fails both tests and passes unchanged; -0.0 is not below 0.
inline float clampUnit(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }
inline float clampSignedUnit(float v) { return v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v); }

}  // namespace

#define PX_LAYOUT(name, n, m, body)                                                   \
  void name(GlContext*, PixelTransfer* t, const void* in, void* out) {                \
    perPixel<n, m>(t, in, out, [](const uint32_t* p, uint32_t* d) { body; });         \
  }

PX_LAYOUT(pxExpandRed, 1, 4, (d[0] = p[0], d[1] = kZero, d[2] = kZero, d[3] = kOne))
PX_LAYOUT(pxExpandGreen, 1, 4, (d[0] = kZero, d[1] = p[0], d[2] = kZero, d[3] = kOne))
PX_LAYOUT(pxExpandBlue, 1, 4, (d[0] = kZero, d[1] = kZero, d[2] = p[0], d[3] = kOne))
PX_LAYOUT(pxExpandAlpha, 1, 4, (d[0] = kZero, d[1] = kZero, d[2] = kZero, d[3] = p[0]))
PX_LAYOUT(pxExpandRg, 2, 4, (d[0] = p[0], d[1] = p[1], d[2] = kZero, d[3] = kOne))
PX_LAYOUT(pxExpandRgb, 3, 4, (d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = kOne))
PX_LAYOUT(pxExpandBgr, 3, 4, (d[0] = p[2], d[1] = p[1], d[2] = p[0], d[3] = kOne))
PX_LAYOUT(pxExpandLuminance, 1, 4, (d[0] = p[0], d[1] = p[0], d[2] = p[0], d[3] = kOne))
PX_LAYOUT(pxExpandLuminanceAlpha, 2, 4, (d[0] = p[0], d[1] = p[0], d[2] = p[0], d[3] = p[1]))
PX_LAYOUT(pxExpandIntensity, 1, 4, (d[0] = p[0], d[1] = p[0], d[2] = p[0], d[3] = p[0]))
PX_LAYOUT(pxZeroAlpha, 4, 4, (d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = kZero))
PX_LAYOUT(pxKeepRedOnly, 4, 4, (d[0] = p[0], d[1] = kZero, d[2] = kZero, d[3] = kOne))
PX_LAYOUT(pxKeepRedAlpha, 4, 4, (d[0] = p[0], d[1] = kZero, d[2] = kZero, d[3] = p[3]))

PX_LAYOUT(pxReverseRgba, 4, 4, (d[0] = p[3], d[1] = p[2], d[2] = p[1], d[3] = p[0]))
PX_LAYOUT(pxSwapRedBlue, 4, 4, (d[0] = p[2], d[1] = p[1], d[2] = p[0], d[3] = p[3]))

PX_LAYOUT(pxForceBaseRgb, 4, 4, (d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = kOne))
PX_LAYOUT(pxForceBaseAlpha, 4, 4, (d[0] = kZero, d[1] = kZero, d[2] = kZero, d[3] = p[3]))
PX_LAYOUT(pxForceBaseLuminance, 4, 4, (d[0] = p[0], d[1] = p[0], d[2] = p[0], d[3] = kOne))
PX_LAYOUT(pxForceBaseLuminanceAlpha, 4, 4, (d[0] = p[0], d[1] = p[0], d[2] = p[0], d[3] = p[3]))
PX_LAYOUT(pxForceBaseIntensity, 4, 4, (d[0] = p[0], d[1] = p[0], d[2] = p[0], d[3] = p[0]))

PX_LAYOUT(pxSelectRed, 4, 1, (d[0] = p[0]))
PX_LAYOUT(pxSelectGreen, 4, 1, (d[0] = p[1]))
PX_LAYOUT(pxSelectBlue, 4, 1, (d[0] = p[2]))
PX_LAYOUT(pxSelectAlpha, 4, 1, (d[0] = p[3]))
PX_LAYOUT(pxSelectRg, 4, 2, (d[0] = p[0], d[1] = p[1]))
PX_LAYOUT(pxSelectRgb, 4, 3, (d[0] = p[0], d[1] = p[1], d[2] = p[2]))
PX_LAYOUT(pxSelectBgr, 4, 3, (d[0] = p[2], d[1] = p[1], d[2] = p[0]))
PX_LAYOUT(pxSelectRedAlpha, 4, 2, (d[0] = p[0], d[1] = p[3]))
PX_LAYOUT(pxLuminanceFromRgbAverage, 4, 1, (d[0] = floatBits(averageRgb(p))))
PX_LAYOUT(pxLuminanceAlphaFromRgbAverage, 4, 2, (d[0] = floatBits(averageRgb(p)), d[1] = p[3]))
// One value of each (depth, stencil) pair.
PX_LAYOUT(pxSelectDepthOfPair, 2, 1, (d[0] = p[0]))
PX_LAYOUT(pxSelectStencilOfPair, 2, 1, (d[0] = p[1]))

#undef PX_LAYOUT

void pxClampUnitSource(GlContext*, PixelTransfer* t, const void* in, void* out) {
  clampElements(t, t->srcComponents, in, out, clampUnit);
}
namespace {
// clampUnit over n elements, with a 256-bit vector copy chosen at load.
__attribute__((target_clones("avx2", "default"))) void clampUnitElements(const float* s, float* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) d[i] = clampUnit(s[i]);
}
}  // namespace

void pxClampUnit(GlContext*, PixelTransfer* t, const void* in, void* out) {
  clampUnitElements(static_cast<const float*>(in), static_cast<float*>(out), t->spanPixels * t->targetComponents);
}
void pxClampSignedUnit(GlContext*, PixelTransfer* t, const void* in, void* out) {
  clampElements(t, t->targetComponents, in, out, clampSignedUnit);
}

bool pxScaleBiasNotIdentity(const float* scale4, const float* bias4) {
  for (int i = 0; i < 4; ++i)
    if (!(scale4[i] == 1.0f) || !(bias4[i] == 0.0f)) return true;
  return false;
}

}  // namespace zticd
