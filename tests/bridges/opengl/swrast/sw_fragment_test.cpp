// The span stages with literal spans: scissor in x, stipple, stencil and
// depth (with the 32-pixel re-synchronisation of the depth walk), alpha
// test ahead of the tests, colour sum, both-buffer store, and fog.
#include <cmath>

#include "sw_span_support.h"
#include "swrast/sw_fragment.h"

namespace zticd {
namespace {

using SwStages = SwSpanFixture;

// Span colours are in colour-buffer units, 0 to 255 per channel, not 0 to 1. Stored as 0xAARRGGBB,
// this one reads back as 0xFFFF0000.
const float kRed[4] = {255.0f, 0.0f, 0.0f, 255.0f};

TEST_F(SwStages, ScissorCutsTheSpanAndKeepsPixelsOutsideTheBox) {
  gc->enables.scissorTest = 1;
  // The box is x, y, width, height, so its right edge is exclusive: 2 + 3 = 5, and a span starting
  // at column 5 draws nothing.
  gc->scissor = {2, 0, 3, 4};  // columns 2 .. 4
  validate();
  // A non-zero background tells an untouched pixel from one written as 0.
  fill(kSurfFrontLeft, 0x11111111);
  runSpan(0, 1, 7, kRed);
  const uint32_t want[7] = {0x11111111, 0x11111111, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0x11111111, 0x11111111};
  for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(word(kSurfFrontLeft, x, 1), want[x]) << x;
  // Wholly left of the box, and starting at its right edge: nothing.
  runSpan(0, 2, 2, kRed);
  runSpan(5, 2, 3, kRed);
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(word(kSurfFrontLeft, x, 2), 0x11111111u) << x;
}

TEST_F(SwStages, StippleRowRotatedByTheSpanStart) {
  gc->enables.polygonStipple = 1;
  for (int i = 0; i < 128; ++i) gc->polygonStipple[i] = 0;
  // Each stipple row takes 4 bytes, so row 1 starts at byte 4. The pattern is tied to window
  // columns, not to the start of the span: the span over columns 1 to 40 lights 2, 32 and 34,
  // while column 0 lies before it.
  gc->polygonStipple[4 * 1] = 0x05;  // row 1: columns 0 and 2 of each 32 (first byte, low bits)
  validate();
  runSpan(1, 1, 40, kRed);
  for (int32_t x = 1; x < 41; ++x) {
    const bool on = (x % 32) == 0 || (x % 32) == 2;
    EXPECT_EQ(word(kSurfFrontLeft, x, 1), on ? 0xFFFF0000u : 0u) << x;
  }
  runSpan(0, 0, 64, kRed);  // row 0 has no bit: the span is rejected
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(word(kSurfFrontLeft, x, 0), 0u) << x;
}

TEST_F(SwStages, MaskedStagesAfterScissorAndStippleSkipDeadPixels) {
  gc->enables.scissorTest = 1;
  gc->scissor = {2, 0, 100, 4};  // columns 2 .. 101
  gc->enables.polygonStipple = 1;
  // 0x55 sets bits 0, 2, 4 and 6 of every byte. Together with the scissor from column 2, only
  // pixels 2, 4 and 6 of the eight stay live, and only they may reach the stencil buffer.
  for (int i = 0; i < 128; ++i) gc->polygonStipple[i] = 0x55;  // even columns
  gc->enables.stencilTest = 1;
  gc->fragment.effectiveStencil[0] = {GL_ALWAYS, 9, 0xFF, GL_KEEP, GL_KEEP, GL_REPLACE, 0xFF};
  validate();
  runSpan(0, 0, 8, kRed);
  const uint8_t stencil[8] = {0, 0, 9, 0, 9, 0, 9, 0};
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(pixel(kSurfStencil, x, 0)[0], stencil[x]) << x;
    EXPECT_EQ(word(kSurfFrontLeft, x, 0), stencil[x] ? 0xFFFF0000u : 0u) << x;
  }
  // The stencil test itself rejecting every live pixel ends the span.
  gc->fragment.effectiveStencil[0] = {GL_EQUAL, 1, 0xFF, GL_INCR, GL_KEEP, GL_KEEP, 0xFF};
  validate();
  fill(kSurfFrontLeft, 0);
  // Row 1 still holds stencil 0, so GL_EQUAL to 1 fails at each live pixel and the fail operation
  // GL_INCR leaves 1 there. Pixels already dead from scissor or stipple must stay 0, which shows
  // that they do not count as stencil failures.
  runSpan(0, 1, 8, kRed);
  const uint8_t after[8] = {0, 0, 1, 0, 1, 0, 1, 0};
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(pixel(kSurfStencil, x, 1)[0], after[x]) << x;
    EXPECT_EQ(word(kSurfFrontLeft, x, 1), 0u) << x;
  }
  EXPECT_EQ(sw->spanAllRejected, 1);
}

TEST_F(SwStages, MaskedDepthTestBeyondTheFirstMaskWord) {
  gc->enables.scissorTest = 1;
  // Column 40 lies in the second group of 32 pixels, so the first group is wholly dead and the
  // second starts with 8 dead pixels. The depth test has to step over both.
  gc->scissor = {40, 0, 100, 4};
  gc->enables.depthTest = 1;
  gc->depthFunc = GL_LESS;
  validate();
  fill(kSurfDepth, 0x00FFFFFF);
  runSpan(0, 0, 64, kRed, 5u << 8);
  for (int32_t x : {0, 39}) EXPECT_EQ(word(kSurfFrontLeft, x, 0), 0u) << x;
  for (int32_t x : {40, 47, 63}) {
    EXPECT_EQ(word(kSurfFrontLeft, x, 0), 0xFFFF0000u) << x;
    EXPECT_EQ(word(kSurfDepth, x, 0) & 0xFFFFFF, 5u) << x;
  }
  // Depth 5 would pass GL_LESS here too, so the unchanged far value proves that column 39 was
  // masked and never tested.
  EXPECT_EQ(word(kSurfDepth, 39, 0) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(SwStages, DepthWalkResynchronisesEvery32Pixels) {
  gc->enables.depthTest = 1;
  gc->depthFunc = GL_LESS;
  validate();
  fill(kSurfDepth, 0x00FFFFFF);
  // Depth 1000 and 3.5 per pixel in 24.8 fixed point: 3 per pixel inside a
  // group, 112 per group of 32.
  runSpan(0, 1, 2048, kRed, 1000u << 8, 0x380);
  // Pixel 2047 is 63 whole groups plus 31 pixels: 1000 + 63 x 112 + 31 x 3 = 8149. Stepping by an
  // exact 3.5 would give 8164, and pixel 31 would be 1108 instead of 1093.
  const struct { int32_t x; uint32_t z; } want[] = {{0, 1000}, {1, 1003}, {31, 1093}, {32, 1112}, {33, 1115},
                                                     {64, 1224}, {2047, 8149}};
  for (const auto& w : want) EXPECT_EQ(word(kSurfDepth, w.x, 1) & 0xFFFFFF, w.z) << w.x;
  EXPECT_EQ(word(kSurfFrontLeft, 2047, 1), 0xFFFF0000u);
  // A second span behind the first fails where it is farther.
  const float blue[4] = {0.0f, 0.0f, 255.0f, 255.0f};
  // The constant depth 1100 is farther than pixels 0 to 31, which hold 1000 to 1093, and nearer
  // than pixel 32, which holds 1112. Only the last pixel turns blue and takes the new depth.
  runSpan(0, 1, 33, blue, 1100u << 8, 0);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 1), 0xFFFF0000u);
  EXPECT_EQ(word(kSurfFrontLeft, 32, 1), 0xFF0000FFu);
  EXPECT_EQ(word(kSurfDepth, 32, 1) & 0xFFFFFF, 1100u);
  EXPECT_EQ(word(kSurfDepth, 31, 1) & 0xFFFFFF, 1093u);
}

TEST_F(SwStages, DepthFunctionNeverDrawsNothingAndTouchesNothing) {
  gc->enables.depthTest = 1;
  gc->depthFunc = GL_NEVER;
  // Stencil has to be off for the whole span to be dropped: with it on, a depth failure could
  // still change the stencil buffer.
  gc->enables.stencilTest = 0;
  validate();
  EXPECT_EQ(sw->spanRunner, nopArgBytes0);
  fill(kSurfDepth, 0x00FFFFFF);
  runSpan(0, 0, 4, kRed, 5u << 8);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 0), 0u);
  EXPECT_EQ(word(kSurfDepth, 0, 0), 0x00FFFFFFu);
}

// Each row sets up four pixels that differ in stored stencil and depth, and checks the stencil
// value and colour left behind. A stored 1 passes GL_EQUAL and is inverted to 0xFE; a stored 0 or
// 2 fails and becomes 0. With the depth test on, the incoming depth 10 fails against a stored 0,
// so that pixel's stencil goes from 1 to 2 and its colour stays clear.
TEST_F(SwStages, StencilOpsPerOutcome) {
  struct Row {
    const char* what;
    uint8_t depthTest;
    uint8_t stored[4];
    uint32_t depth[4];
    uint8_t stencil[4];
    uint32_t color[4];
  };
  // Stencil GL_EQUAL to 1; fail -> GL_ZERO, depth fail -> GL_INCR, pass -> GL_REPLACE with ref 1 -> GL_INVERT.
  const Row rows[] = {
      {"stencil only", 0, {1, 0, 1, 2}, {0, 0, 0, 0}, {0xFE, 0x00, 0xFE, 0x00}, {0xFFFF0000, 0, 0xFFFF0000, 0}},
      {"stencil and depth", 1, {1, 1, 0, 1}, {0xFFFFFF, 0, 0xFFFFFF, 0}, {0xFE, 0x02, 0x00, 0x02},
       {0xFFFF0000, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    gc->enables.stencilTest = 1;
    gc->enables.depthTest = r.depthTest;
    gc->depthFunc = GL_LESS;
    gc->fragment.effectiveStencil[0] = {GL_EQUAL, 1, 0xFF, GL_ZERO, GL_INCR, GL_INVERT, 0xFF};
    validate();
    fill(kSurfFrontLeft, 0);
    for (int32_t x = 0; x < 4; ++x) {
      setPixel(kSurfStencil, x, 0, {r.stored[x]});
      const uint32_t z = r.depth[x];
      // The 24-bit depth goes in low byte first, with the top byte of the word left 0.
      setPixel(kSurfDepth, x, 0, {uint8_t(z), uint8_t(z >> 8), uint8_t(z >> 16), 0});
    }
    runSpan(0, 0, 4, kRed, 10u << 8);
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(pixel(kSurfStencil, x, 0)[0], r.stencil[x]) << x;
      EXPECT_EQ(word(kSurfFrontLeft, x, 0), r.color[x]) << x;
    }
  }
}

TEST_F(SwStages, AlphaTestRunsBeforeStencilAndDepth) {
  gc->enables.alphaTest = 1;
  gc->fragment.alphaFunc = GL_GREATER;
  gc->fragment.alphaRef = 0.5f;
  gc->enables.stencilTest = 1;
  gc->fragment.effectiveStencil[0] = {GL_ALWAYS, 7, 0xFF, GL_KEEP, GL_KEEP, GL_REPLACE, 0xFF};
  validate();
  // Alpha 100 is about 0.39 of the maximum and fails against 0.5. The stencil function is
  // GL_ALWAYS with GL_REPLACE, so a pixel reaching that stage would store 7; a stencil still at 0
  // shows that the alpha test came first.
  const float dim[4] = {255.0f, 0.0f, 0.0f, 100.0f};
  runSpan(0, 0, 3, dim);
  for (int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(pixel(kSurfStencil, x, 0)[0], 0) << x;
    EXPECT_EQ(word(kSurfFrontLeft, x, 0), 0u) << x;
  }
  const float bright[4] = {255.0f, 0.0f, 0.0f, 200.0f};
  runSpan(0, 0, 3, bright);
  EXPECT_EQ(pixel(kSurfStencil, 1, 0)[0], 7);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 0), 0xC8FF0000u);
  // An alpha above the maximum tests as the top entry of the table.
  const float over[4] = {255.0f, 0.0f, 0.0f, 400.0f};
  runSpan(0, 1, 3, over);
  EXPECT_EQ(pixel(kSurfStencil, 2, 1)[0], 7);
}

TEST_F(SwStages, SmoothSeparateSpecularSumsAndClampsColourNotAlpha) {
  gc->shadeModel = GL_SMOOTH;
  gc->lighting.colorControl = GL_SEPARATE_SPECULAR_COLOR;
  validate();
  lockAll();
  // The span state is filled in by hand because both colours need a step per pixel. Index 0 is the
  // primary colour and index 1 the secondary one. The secondary alpha of 250 would push the first
  // pixel's alpha of 50 to the 255 limit if it were summed.
  sw->spanX = 0, sw->spanY = 0, sw->spanLength = 3;
  const float primary[4] = {100.0f, 10.0f, 0.0f, 50.0f}, pdx[4] = {50.0f, 0.0f, 0.0f, 100.0f};
  const float second[4] = {100.0f, 5.0f, 1.0f, 250.0f}, sdx[4] = {20.0f, 0.0f, 0.0f, 0.0f};
  std::memcpy(sw->spanColor[0], primary, 16), std::memcpy(sw->colorDx[0], pdx, 16);
  std::memcpy(sw->spanColor[1], second, 16), std::memcpy(sw->colorDx[1], sdx, 16);
  sw->spanColorBuffer = sw->drawBuffer;
  sw->spanRunner(gc.get());
  unlockAll();
  // red 200, 270 -> 255, 340 -> 255; alpha 50, 150, 250 unsummed.
  EXPECT_EQ(word(kSurfFrontLeft, 0, 0), 0x32C80F01u);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 0), 0x96FF0F01u);
  EXPECT_EQ(word(kSurfFrontLeft, 2, 0), 0xFAFF0F01u);
}

TEST_F(SwStages, FrontAndBackStoreTheSameIncomingColours) {
  gc->drawBuffer = GL_LEFT;  // GL_FRONT_AND_BACK as the GL core keeps it on a mono window
  gc->enables.blend[0] = 1;
  gc->fragment.blendSrcRgb = gc->fragment.blendSrcAlpha = GL_ONE;
  gc->fragment.blendDstRgb = gc->fragment.blendDstAlpha = GL_ONE;
  validate();
  // The two backgrounds differ so that each buffer must blend the original incoming 1 with its own
  // contents: 0x10 + 1 and 0x20 + 1. If the front's blended result were passed on, the back would
  // hold 0x31.
  fill(kSurfFrontLeft, 0x00000010);
  fill(kSurfBackLeft, 0x00000020);
  const float c[4] = {0.0f, 0.0f, 1.0f, 0.0f};
  runSpan(0, 0, 2, c);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 0), 0x00000011u);
  EXPECT_EQ(word(kSurfBackLeft, 1, 0), 0x00000021u);
}

TEST_F(SwStages, FogFactorPerMode) {
  struct Row {
    uint32_t mode;
    float density, start, end, z, f;
  };
  // Linear fog is (end - |z|) / (end - start), clamped to 0 to 1: z = 12 gives -0.25, so 0, and z
  // = -6 gives 4 / 8 = 0.5, where a signed z would clamp to 1. GL_EXP2 squares density times z, so
  // 1 x 2 gives e^-4. A mode that is none of the three yields 0.
  const Row rows[] = {
      {GL_LINEAR, 1.0f, 2.0f, 10.0f, 12.0f, 0.0f}, {GL_LINEAR, 1.0f, 2.0f, 10.0f, 1.0f, 1.0f},
      {GL_LINEAR, 1.0f, 2.0f, 10.0f, -6.0f, 0.5f}, {GL_EXP, 0.0f, 0.0f, 1.0f, 5.0f, 1.0f},
      {GL_EXP, 0.5f, 0.0f, 1.0f, 2.0f, 0.36787945f}, {GL_EXP2, 0.5f, 0.0f, 1.0f, 2.0f, 0.36787945f},
      {GL_EXP2, 1.0f, 0.0f, 1.0f, 2.0f, 0.018315639f}, {0, 1.0f, 0.0f, 1.0f, 2.0f, 0.0f},
  };
  for (const Row& r : rows) {
    gc->fogMode = r.mode, gc->fogDensity = r.density, gc->fogStart = r.start, gc->fogEnd = r.end;
    EXPECT_NEAR(swFogFactor(gc.get(), r.z), r.f, 1e-6) << r.mode << " " << r.z;
  }
  // Colour-buffer units mix in the fog colour scaled; fragment units unscaled.
  gc->fogColor[0] = 1.0f, gc->fogColor[1] = 0.5f, gc->fogColor[2] = 0.0f, gc->fogColor[3] = 0.25f;
  gc->fogMode = GL_LINEAR, gc->fogStart = 0.0f, gc->fogEnd = 4.0f;
  validate();
  const float in[4] = {0.0f, 100.0f, 200.0f, 77.0f};
  float out[4];
  swFogColor(gc.get(), 1.0f, in, out);  // f = 0.75
  // Red is 0.75 x 0 + 0.25 x 255 = 63.75. Alpha passes through as 77; the fog colour's own alpha
  // of 0.25 plays no part.
  EXPECT_FLOAT_EQ(out[0], 63.75f);
  EXPECT_FLOAT_EQ(out[1], 75.0f + 31.875f);
  EXPECT_FLOAT_EQ(out[2], 150.0f);
  EXPECT_FLOAT_EQ(out[3], 77.0f);
  float frag[4] = {0.0f, 1.0f, 0.5f, 0.3f};
  // This variant works in place, overwriting the fragment. Green is 0.25 x 1 + 0.75 x 0.5 = 0.625,
  // and alpha again stays as it was.
  swFogFragment(gc.get(), frag, -3.0f);  // f = 0.25
  EXPECT_FLOAT_EQ(frag[0], 0.75f);
  EXPECT_FLOAT_EQ(frag[1], 0.625f);
  EXPECT_FLOAT_EQ(frag[2], 0.125f);
  EXPECT_FLOAT_EQ(frag[3], 0.3f);
}

}  // namespace
}  // namespace zticd
