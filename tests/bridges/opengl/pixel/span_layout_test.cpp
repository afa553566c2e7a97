// Every format through the general path: bytes unpacked, expanded to RGBA,
// then narrowed back to the format's components and packed; with the
// adjustment, forcing, selection and clamp stages on literal pixels.
#include <cmath>

#include "pixel/span_stages.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

// A quiet NaN with its lowest mantissa bit set as well, so its bits differ from the plain quiet
// NaN 0x7FC00000. The expected tables repeat it wherever a stage has to hand a NaN through
// untouched.
const float kNan = floatOf(0x7FC00001u);

// One row drives a closed loop: source goes through unpack and expand to reach rgba, then through
// select and pack to reach source again. A row therefore needs bytes that survive the trip
// exactly. Rows set expand and select together or leave both null.
struct FormatCase {
  const char* what;
  PxStageFn unpack, expand, select, pack;  // expand and select may be null (RGBA)
  // Elements per pixel in the client format. It sizes the unpacked and narrowed buffers (2 pixels
  // times components) and is passed to the unpack, expand and pack stages, while select is told 4
  // because it reads RGBA.
  int32_t components;
  // Wider elements are listed low byte first: 0x00, 0x80 is the short -32768 and 0xFF, 0x7F is
  // 32767.
  std::vector<uint8_t> source;  // two pixels
  // Eight floats, the state between expand and select.
  std::vector<float> rgba;
};

// Expansion fills absent colours with 0 and absent alpha with 1, luminance is copied to three
// channels and intensity to four. Narrowing either of those reads red back. GL_BGR {0, 128, 255}
// gives red 255/255 = 1, green 128/255 = 0.50196 and blue 0. The integer rows use raw stages, so 7
// stays 7.0, yet the filled alpha is still 1. Swapping red with blue and reversing RGBA undo
// themselves, so those rows name the same stage twice.
const FormatCase kFormats[] = {
    {"GL_RED", pxUnpackUbyte, pxExpandRed, pxSelectRed, pxPackUbyte, 1, {0, 255},
     {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f}},
    {"GL_GREEN", pxUnpackUbyte, pxExpandGreen, pxSelectGreen, pxPackUbyte, 1, {128, 1},
     {0.0f, 0.501960814f, 0.0f, 1.0f, 0.0f, 0.00392156886f, 0.0f, 1.0f}},
    {"GL_BLUE", pxUnpackUbyte, pxExpandBlue, pxSelectBlue, pxPackUbyte, 1, {1, 254},
     {0.0f, 0.0f, 0.00392156886f, 1.0f, 0.0f, 0.0f, 0.996078491f, 1.0f}},
    {"GL_ALPHA", pxUnpackUbyte, pxExpandAlpha, pxSelectAlpha, pxPackUbyte, 1, {254, 0},
     {0.0f, 0.0f, 0.0f, 0.996078491f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {"GL_RG", pxUnpackUbyte, pxExpandRg, pxSelectRg, pxPackUbyte, 2, {255, 128, 0, 1},
     {1.0f, 0.501960814f, 0.0f, 1.0f, 0.0f, 0.00392156886f, 0.0f, 1.0f}},
    {"GL_RGB", pxUnpackUbyte, pxExpandRgb, pxSelectRgb, pxPackUbyte, 3, {0, 128, 255, 254, 1, 0},
     {0.0f, 0.501960814f, 1.0f, 1.0f, 0.996078491f, 0.00392156886f, 0.0f, 1.0f}},
    {"GL_BGR", pxUnpackUbyte, pxExpandBgr, pxSelectBgr, pxPackUbyte, 3, {0, 128, 255, 254, 1, 0},
     {1.0f, 0.501960814f, 0.0f, 1.0f, 0.0f, 0.00392156886f, 0.996078491f, 1.0f}},
    {"GL_RGBA", pxUnpackUbyte, nullptr, nullptr, pxPackUbyte, 4, {1, 128, 254, 255, 0, 1, 2, 3},
     {0.00392156886f, 0.501960814f, 0.996078491f, 1.0f, 0.0f, 0.00392156886f, 0.00784313772f, 0.011764707f}},
    {"GL_BGRA", pxUnpackUbyte, pxSwapRedBlue, pxSwapRedBlue, pxPackUbyte, 4, {255, 0, 1, 128, 0, 1, 254, 255},
     {0.00392156886f, 0.0f, 1.0f, 0.501960814f, 0.996078491f, 0.00392156886f, 0.0f, 1.0f}},
    {"GL_ABGR_EXT", pxUnpackUbyte, pxReverseRgba, pxReverseRgba, pxPackUbyte, 4, {128, 1, 0, 255, 0, 1, 254, 255},
     {1.0f, 0.0f, 0.00392156886f, 0.501960814f, 1.0f, 0.996078491f, 0.00392156886f, 0.0f}},
    {"GL_LUMINANCE", pxUnpackUbyte, pxExpandLuminance, pxSelectRed, pxPackUbyte, 1, {128, 255},
     {0.501960814f, 0.501960814f, 0.501960814f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {"GL_LUMINANCE_ALPHA", pxUnpackUbyte, pxExpandLuminanceAlpha, pxSelectRedAlpha, pxPackUbyte, 2, {255, 1, 0, 254},
     {1.0f, 1.0f, 1.0f, 0.00392156886f, 0.0f, 0.0f, 0.0f, 0.996078491f}},
    {"GL_INTENSITY", pxUnpackUbyte, pxExpandIntensity, pxSelectRed, pxPackUbyte, 1, {254, 0},
     {0.996078491f, 0.996078491f, 0.996078491f, 0.996078491f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {"GL_RED_INTEGER", pxUnpackUbyteRaw, pxExpandRed, pxSelectRed, pxPackUbyteRaw, 1, {7, 255},
     {7.0f, 0.0f, 0.0f, 1.0f, 255.0f, 0.0f, 0.0f, 1.0f}},
    {"GL_GREEN_INTEGER", pxUnpackShortRaw, pxExpandGreen, pxSelectGreen, pxPackShortsRawNoTransfer, 1,
     {0x00, 0x80, 0xFF, 0x7F}, {0.0f, -32768.0f, 0.0f, 1.0f, 0.0f, 32767.0f, 0.0f, 1.0f}},
    {"GL_BLUE_INTEGER", pxUnpackUbyteRaw, pxExpandBlue, pxSelectBlue, pxPackUbyteRaw, 1, {3, 4},
     {0.0f, 0.0f, 3.0f, 1.0f, 0.0f, 0.0f, 4.0f, 1.0f}},
    {"GL_ALPHA_INTEGER", pxUnpackUbyteRaw, pxExpandAlpha, pxSelectAlpha, pxPackUbyteRaw, 1, {9, 0},
     {0.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {"GL_RG_INTEGER", pxUnpackUbyteRaw, pxExpandRg, pxSelectRg, pxPackUbyteRaw, 2, {3, 250, 0, 1},
     {3.0f, 250.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
    {"GL_RGB_INTEGER", pxUnpackByteRaw, pxExpandRgb, pxSelectRgb, pxPackBytesRawNoTransfer, 3,
     {0x80, 0xFF, 0x7F, 1, 2, 3}, {-128.0f, -1.0f, 127.0f, 1.0f, 1.0f, 2.0f, 3.0f, 1.0f}},
    {"GL_BGR_INTEGER", pxUnpackUbyteRaw, pxExpandBgr, pxSelectBgr, pxPackUbyteRaw, 3, {1, 2, 3, 4, 5, 6},
     {3.0f, 2.0f, 1.0f, 1.0f, 6.0f, 5.0f, 4.0f, 1.0f}},
    {"GL_RGBA_INTEGER", pxUnpackUbyteRaw, nullptr, nullptr, pxPackUbyteRaw, 4, {1, 2, 3, 4, 250, 251, 252, 253},
     {1.0f, 2.0f, 3.0f, 4.0f, 250.0f, 251.0f, 252.0f, 253.0f}},
    {"GL_BGRA_INTEGER", pxUnpackUbyteRaw, pxSwapRedBlue, pxSwapRedBlue, pxPackUbyteRaw, 4, {1, 2, 3, 4, 5, 6, 7, 8},
     {3.0f, 2.0f, 1.0f, 4.0f, 7.0f, 6.0f, 5.0f, 8.0f}},
    {"GL_LUMINANCE_INTEGER", pxUnpackUbyteRaw, pxExpandLuminance, pxSelectRed, pxPackUbyteRaw, 1, {6, 0},
     {6.0f, 6.0f, 6.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
    {"GL_LUMINANCE_ALPHA_INTEGER", pxUnpackUbyteRaw, pxExpandLuminanceAlpha, pxSelectRedAlpha, pxPackUbyteRaw, 2,
     {6, 7, 8, 9}, {6.0f, 6.0f, 6.0f, 7.0f, 8.0f, 8.0f, 8.0f, 9.0f}},
    {"intensity integer", pxUnpackUbyteRaw, pxExpandIntensity, pxSelectRed, pxPackUbyteRaw, 1, {5, 200},
     {5.0f, 5.0f, 5.0f, 5.0f, 200.0f, 200.0f, 200.0f, 200.0f}},
};

// Checks the halfway RGBA values as well as the final bytes, since an expand and a select that
// were wrong in matching ways would still give the source back.
TEST_F(PixelFixture, EveryFormatExpandsToRgbaAndNarrowsBack) {
  for (const FormatCase& c : kFormats) {
    std::vector<float> working = runFloats(c.unpack, c.source.data(), 2, c.components, 2 * c.components);
    // Without an expand stage the row has four components, so working already holds the eight RGBA
    // floats.
    std::vector<float> rgba = c.expand ? runFloats(c.expand, working.data(), 2, c.components, 8) : working;
    expectBits(rgba, c.rgba, c.what);
    // Select reads 4 components a pixel and writes c.components, so GL_RG turns 8 floats into 4.
    std::vector<float> narrowed = c.select ? runFloats(c.select, rgba.data(), 2, 4, 2 * c.components) : rgba;
    // The output is exactly as long as the source, which lets the whole vectors be compared.
    const std::vector<uint8_t> packed = run(c.pack, narrowed.data(), 2, c.components, c.source.size());
    EXPECT_EQ(packed, c.source) << c.what;
  }
}

// A stage that reads RGBA and writes outComponents floats a pixel; out holds two pixels of them.
struct RgbaCase {
  const char* what;
  PxStageFn stage;
  int32_t outComponents;
  std::vector<float> out;
};

TEST_F(PixelFixture, AdjustmentsForcingAndSelectionOnOnePixel) {
  // The second pixel carries -0.0, a NaN, a value above 1 and one below 0. These stages only move,
  // copy or replace channels, so such values must arrive unclamped and with their sign: forcing
  // luminance spreads -0.0 over three channels as -0.0.
  const std::vector<float> in = {0.25f, 0.5f, 0.75f, 0.125f, -0.0f, kNan, 2.0f, -1.0f};
  const RgbaCase cases[] = {
      {"zero alpha", pxZeroAlpha, 4, {0.25f, 0.5f, 0.75f, 0.0f, -0.0f, kNan, 2.0f, 0.0f}},
      {"keep red only", pxKeepRedOnly, 4, {0.25f, 0.0f, 0.0f, 1.0f, -0.0f, 0.0f, 0.0f, 1.0f}},
      {"keep red and alpha", pxKeepRedAlpha, 4, {0.25f, 0.0f, 0.0f, 0.125f, -0.0f, 0.0f, 0.0f, -1.0f}},
      {"reverse", pxReverseRgba, 4, {0.125f, 0.75f, 0.5f, 0.25f, -1.0f, 2.0f, kNan, -0.0f}},
      {"swap red and blue", pxSwapRedBlue, 4, {0.75f, 0.5f, 0.25f, 0.125f, 2.0f, kNan, -0.0f, -1.0f}},
      {"force RGB", pxForceBaseRgb, 4, {0.25f, 0.5f, 0.75f, 1.0f, -0.0f, kNan, 2.0f, 1.0f}},
      {"force alpha", pxForceBaseAlpha, 4, {0.0f, 0.0f, 0.0f, 0.125f, 0.0f, 0.0f, 0.0f, -1.0f}},
      {"force luminance", pxForceBaseLuminance, 4, {0.25f, 0.25f, 0.25f, 1.0f, -0.0f, -0.0f, -0.0f, 1.0f}},
      {"force luminance alpha", pxForceBaseLuminanceAlpha, 4,
       {0.25f, 0.25f, 0.25f, 0.125f, -0.0f, -0.0f, -0.0f, -1.0f}},
      {"force intensity", pxForceBaseIntensity, 4, {0.25f, 0.25f, 0.25f, 0.25f, -0.0f, -0.0f, -0.0f, -0.0f}},
      {"select red", pxSelectRed, 1, {0.25f, -0.0f}},
      {"select green", pxSelectGreen, 1, {0.5f, kNan}},
      {"select blue", pxSelectBlue, 1, {0.75f, 2.0f}},
      {"select alpha", pxSelectAlpha, 1, {0.125f, -1.0f}},
      {"select RG", pxSelectRg, 2, {0.25f, 0.5f, -0.0f, kNan}},
      {"select RGB", pxSelectRgb, 3, {0.25f, 0.5f, 0.75f, -0.0f, kNan, 2.0f}},
      {"select BGR", pxSelectBgr, 3, {0.75f, 0.5f, 0.25f, 2.0f, kNan, -0.0f}},
      {"select red and alpha", pxSelectRedAlpha, 2, {0.25f, 0.125f, -0.0f, -1.0f}},
  };
  // The result length follows the case: select RGB gives 2 * 3 = 6 floats, the four-channel stages
  // give 8.
  for (const RgbaCase& c : cases) expectBits(runFloats(c.stage, in.data(), 2, 4, 2 * c.outComponents), c.out, c.what);
}

// Depth or stencil alone from (depth, stencil) pairs: one word a pixel.
TEST_F(PixelFixture, ADepthOrStencilTargetTakesOneValueOfEachPair) {
  // Two pixels, interleaved as depth, stencil, depth, stencil.
  const float pairs[4] = {0.25f, 5.0f, 0.75f, 9.0f};
  // Three floats are requested for two pixels. The third must still hold the 0xCD fill, which
  // shows that the stage writes one word a pixel and not a pair.
  EXPECT_EQ(runFloats(pxSelectDepthOfPair, pairs, 2, 1, 3), (std::vector<float>{0.25f, 0.75f, floatOf(0xCDCDCDCDu)}));
  EXPECT_EQ(runFloats(pxSelectStencilOfPair, pairs, 2, 1, 3), (std::vector<float>{5.0f, 9.0f, floatOf(0xCDCDCDCDu)}));
}

// For the first pixel (1.0 + 0.5 + 0.0) / 3 = 0.5, where a sum would give 1.5. The alpha variant
// writes luminance then alpha, and alpha passes through unchanged.
TEST_F(PixelFixture, ReadLuminanceIsTheAverageNotTheSum) {
  const float in[8] = {1.0f, 0.5f, 0.0f, 0.3f, 0.1f, 0.2f, 0.3f, 1.0f};
  expectBits(runFloats(pxLuminanceFromRgbAverage, in, 2, 4, 2), {0.5f, 0.200000003f}, "luminance");
  expectBits(runFloats(pxLuminanceAlphaFromRgbAverage, in, 2, 4, 4), {0.5f, 0.3f, 0.200000003f, 1.0f},
             "luminance alpha");
}

TEST_F(PixelFixture, ClampsLeaveNanAndNegativeZero) {
  // Six floats, read as two pixels of three components. NaN and -0.0 must come out bit for bit, so
  // a clamp may replace a value only when it really lies beyond a limit.
  const float in[6] = {1.5f, -0.5f, kNan, -0.0f, 0.25f, -2.0f};
  struct Case {
    const char* what;
    PxStageFn stage;
    // One count is 3 and the other 1, so a stage that took its length from the wrong one would
    // convert 2 floats instead of 6.
    int32_t srcComponents, targetComponents;
    std::vector<float> out;
  } cases[] = {
      {"unit, target components", pxClampUnit, 1, 3, {1.0f, 0.0f, kNan, -0.0f, 0.25f, 0.0f}},
      {"unit, source components", pxClampUnitSource, 3, 1, {1.0f, 0.0f, kNan, -0.0f, 0.25f, 0.0f}},
      {"signed unit", pxClampSignedUnit, 1, 3, {1.0f, -0.5f, kNan, -0.0f, 0.25f, -1.0f}},
  };
  for (const Case& c : cases) {
    // The stage is called directly here, so the span length and both component counts have to be
    // set on the transfer state first.
    t->spanPixels = 2;
    t->srcComponents = c.srcComponents;
    t->targetComponents = c.targetComponents;
    // Six results and one guard float; the guard must still be 9.0 after the call.
    std::vector<float> out(7, 9.0f);
    c.stage(gc.get(), t.get(), in, out.data());
    expectBits(std::vector<float>(out.begin(), out.begin() + 6), c.out, c.what);
    EXPECT_EQ(out[6], 9.0f) << c.what;
  }
}

// Needs no fixture, as the function takes only the two arrays.
TEST(PixelScaleBias, IdentityUnlessAScaleOrBiasDiffers) {
  const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // -0.0 compares equal to 0.0, so this bias still counts as identity.
  const float negZero[4] = {0.0f, -0.0f, 0.0f, 0.0f};
  // A NaN compares unequal to 1 and to 0, so it must be reported as a difference and not skipped.
  const float nanScale[4] = {1.0f, 1.0f, 1.0f, kNan};
  const float nanBias[4] = {0.0f, kNan, 0.0f, 0.0f};
  // Only the last component differs here and only the first in redBias, so a check that stops
  // short at either end fails.
  const float alphaScale[4] = {1.0f, 1.0f, 1.0f, 0.5f};
  const float redBias[4] = {0.25f, 0.0f, 0.0f, 0.0f};
  EXPECT_FALSE(pxScaleBiasNotIdentity(one, zero));
  EXPECT_FALSE(pxScaleBiasNotIdentity(one, negZero));
  EXPECT_TRUE(pxScaleBiasNotIdentity(nanScale, zero));
  EXPECT_TRUE(pxScaleBiasNotIdentity(one, nanBias));
  EXPECT_TRUE(pxScaleBiasNotIdentity(alphaScale, zero));
  EXPECT_TRUE(pxScaleBiasNotIdentity(one, redBias));
}

}  // namespace
}  // namespace zticd
