// Blending at literal colours in colour-buffer units of a 32-bit buffer
// (every maximum 255): every equation and factor, the separate-factor
// path, the blend colour as validation clamps it, and a blended store.
#include "sw_span_support.h"
#include "swrast/sw_blend.h"

namespace zticd {
namespace {

// The tests put blend state through validation and then look at what it produced: the kernel
// called on two literal colours, the fragment routine chosen, or a whole span written to the front
// surface. Colours are R, G, B, A in 0 .. 255 while factors work on the fraction, so an alpha of
// 127.5 weighs 0.5.
class SwBlend : public SwSpanFixture {
 protected:
  // One equation serves colour and alpha alike, so the separate path is reached through alpha
  // factors that differ from the colour ones. validate() comes last because the kernel is chosen
  // from the state at validation, not when it is called.
  void state(uint32_t eq, uint32_t sRgb, uint32_t dRgb, uint32_t sA, uint32_t dA) {
    FragmentState& f = gc->fragment;
    f.blendEquationRgb = f.blendEquationAlpha = eq;
    f.blendSrcRgb = sRgb, f.blendDstRgb = dRgb, f.blendSrcAlpha = sA, f.blendDstAlpha = dA;
    gc->enables.blend[0] = 1;
    validate();
  }
};

// s is the incoming colour, d the stored one and r the wanted result. r may be negative, since
// with equal colour and alpha factors a difference is not clamped at 0.
struct BlendRow {
  uint32_t eq, sRgb, dRgb, sA, dA;
  float s[4], d[4], r[4];
};

TEST_F(SwBlend, EveryEquationAndFactorAtLiteralColours) {
  // Unequal constants tell the channels apart, and constant colour from constant alpha: sources of
  // 100 over 200 give 150, 175, 100, 175 under GL_CONSTANT_COLOR and its complement, but 175 in
  // every channel under GL_CONSTANT_ALPHA.
  for (int i = 0; i < 4; ++i) gc->fragment.blendColor[i] = i == 0 ? 0.5f : i == 1 ? 0.25f : i == 2 ? 1.0f : 0.25f;
  // Sums stop at 255: 200 x 1 + 100 gives 255. The saturate factor is the smaller of source alpha
  // and one minus stored alpha, min(0.8, 0.5) = 0.5, so 100 x 0.5 + 50 = 100, while alpha itself
  // takes factor 1. Subtraction depends on the path: 100 - 160 stays -60 with equal factors, but
  // with separate ones 50 - 100 becomes 0. GL_MAX and GL_MIN ignore the factors.
  const BlendRow rows[] = {
      // the four direct kernels
      {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
       {200, 100, 0, 127.5f}, {0, 100, 200, 255}, {100, 100, 100, 191.25f}},
      {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE, {200, 200, 200, 255}, {100, 0, 100, 100},
       {255, 200, 255, 255}},
      {GL_FUNC_ADD, GL_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA, GL_ZERO, {200, 100, 50, 51}, {9, 9, 9, 9},
       {40, 20, 10, 10.2f}},
      {GL_FUNC_ADD, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, {200, 100, 0, 51},
       {0, 100, 200, 255}, {160, 100, 40, 91.8f}},
      // general kernels
      {GL_FUNC_ADD, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
       {100, 100, 100, 51}, {200, 200, 200, 255}, {240, 240, 240, 244.8f}},
      {GL_FUNC_ADD, GL_SRC_ALPHA_SATURATE, GL_ONE, GL_SRC_ALPHA_SATURATE, GL_ONE, {100, 100, 100, 204},
       {50, 50, 50, 127.5f}, {100, 100, 100, 255}},
      {GL_FUNC_ADD, GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, GL_ZERO, {10, 20, 30, 40}, {255, 255, 255, 255},
       {10, 20, 30, 40}},
      {GL_FUNC_ADD, GL_ONE_MINUS_DST_COLOR, GL_ONE, GL_ONE_MINUS_DST_COLOR, GL_ONE, {100, 100, 100, 100},
       {51, 0, 255, 0}, {131, 100, 255, 100}},
      {GL_FUNC_ADD, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA,
       {200, 200, 200, 200}, {100, 100, 100, 51}, {120, 120, 120, 80.8f}},
      {GL_FUNC_ADD, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_ALPHA,
       {200, 200, 200, 200}, {100, 100, 100, 51}, {180, 180, 180, 170.2f}},
      {GL_FUNC_ADD, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
       {255, 127.5f, 0, 255}, {100, 100, 100, 100}, {255, 113.75f, 100, 255}},
      {GL_FUNC_ADD, GL_ZERO, GL_SRC_COLOR, GL_ZERO, GL_SRC_COLOR, {51, 255, 0, 255}, {100, 100, 100, 100},
       {20, 100, 0, 100}},
      {GL_FUNC_ADD, GL_ONE, GL_DST_COLOR, GL_ONE, GL_DST_COLOR, {10, 10, 10, 10}, {255, 51, 0, 0},
       {255, 20.2f, 10, 10}},
      {GL_FUNC_ADD, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR,
       {100, 100, 100, 100}, {200, 200, 200, 200}, {150, 175, 100, 175}},
      {GL_FUNC_ADD, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA,
       {100, 100, 100, 100}, {200, 200, 200, 200}, {175, 175, 175, 175}},
      {GL_FUNC_ADD, GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA, GL_CONSTANT_ALPHA,
       {100, 100, 100, 100}, {200, 200, 200, 200}, {125, 125, 125, 125}},
      {GL_FUNC_ADD, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_COLOR,
       {100, 100, 100, 100}, {200, 200, 200, 200}, {150, 125, 200, 125}},
      // the other equations
      {GL_FUNC_SUBTRACT, GL_ONE, GL_ONE, GL_ONE, GL_ONE, {100, 100, 100, 100}, {30, 40, 50, 160},
       {70, 60, 50, -60}},
      {GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_ONE, GL_ONE, GL_ONE, {100, 50, 0, 0}, {50, 100, 0, 0}, {-50, 50, 0, 0}},
      {GL_MAX, GL_ZERO, GL_ZERO, GL_ZERO, GL_ZERO, {10, 200, 30, 40}, {20, 100, 30, 50}, {20, 200, 30, 50}},
      {GL_MIN, GL_ONE, GL_ONE, GL_ONE, GL_ONE, {30, 200, 30, 40}, {20, 100, 30, 50}, {20, 100, 30, 40}},
      // stored-colour factors that the GL accepts as dfactor
      {GL_FUNC_ADD, GL_ZERO, GL_ONE_MINUS_DST_COLOR, GL_ZERO, GL_ONE_MINUS_DST_COLOR, {9, 9, 9, 9},
       {51, 255, 0, 255}, {40.8f, 0, 0, 0}},
      {GL_FUNC_ADD, GL_ZERO, GL_DST_COLOR, GL_ZERO, GL_DST_COLOR, {9, 9, 9, 9}, {51, 255, 0, 255},
       {10.2f, 255, 0, 255}},
      {GL_FUNC_ADD, GL_ONE, GL_SRC_ALPHA_SATURATE, GL_ONE, GL_SRC_ALPHA_SATURATE, {10, 10, 10, 204},
       {100, 100, 100, 127.5f}, {60, 60, 60, 255}},
      // separate factors: normalised, clamped to 0 .. maximum
      {GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_ONE, GL_ZERO, GL_ONE, {100, 50, 0, 80}, {50, 100, 0, 60},
       {0, 50, 0, 60}},
      {GL_MAX, GL_ZERO, GL_ZERO, GL_ONE, GL_ZERO, {10, 200, 30, 40}, {20, 100, 30, 50}, {20, 200, 30, 50}},
      {GL_FUNC_ADD, GL_SRC_COLOR, GL_ONE, GL_ONE, GL_SRC_ALPHA_SATURATE, {255, 127.5f, 0, 51}, {0, 51, 255, 102},
       {255, 114.75f, 255, 153}},
      {GL_FUNC_ADD, GL_SRC_ALPHA_SATURATE, GL_ZERO, GL_SRC_ALPHA_SATURATE, GL_CONSTANT_COLOR, {100, 100, 100, 204},
       {50, 50, 50, 127.5f}, {50, 50, 50, 235.875f}},
      {GL_FUNC_SUBTRACT, GL_CONSTANT_ALPHA, GL_DST_COLOR, GL_ONE, GL_ONE_MINUS_DST_ALPHA, {255, 255, 255, 255},
       {51, 255, 0, 0}, {53.55f, 0, 63.75f, 255}},
  };
  for (const BlendRow& r : rows) {
    state(r.eq, r.sRgb, r.dRgb, r.sA, r.dA);
    // No row expects -1, so a channel that the kernel leaves unwritten shows up as a mismatch.
    float out[4] = {-1, -1, -1, -1};
    sw->blendKernel(gc.get(), r.s, r.d, out);
    for (int c = 0; c < 4; ++c) {
      const float want = r.r[c];
      // Factors such as 51 / 255 are not exact in binary, hence a tolerance instead of equality.
      // The enums print in hex, as GL headers list them.
      EXPECT_NEAR(out[c], want, 2e-3) << std::hex << r.eq << " " << r.sRgb << " " << r.dRgb << " " << r.sA << " "
                                      << r.dA << std::dec << " channel " << c;
    }
  }
}

// Validation keeps a clamped copy beside the blend colour of the state, and the path decides which
// one is read. The last two cases differ only in the source alpha factor, which moves the blend to
// the separate path and halves the result.
TEST_F(SwBlend, BlendColourAboveOneWithClampedColours) {
  for (float& c : gc->fragment.blendColor) c = 2.0f;
  // A source of 50 keeps the doubled result at 100, well under 255, so saturation cannot hide
  // which constant was used.
  const float s[4] = {50, 50, 50, 50}, d[4] = {0, 0, 0, 0};
  float out[4];
  state(GL_FUNC_ADD, GL_CONSTANT_COLOR, GL_ZERO, GL_CONSTANT_COLOR, GL_ZERO);
  sw->blendKernel(gc.get(), s, d, out);
  EXPECT_FLOAT_EQ(out[0], 50.0f);  // the clamped copy: 1
  state(GL_FUNC_ADD, GL_CONSTANT_ALPHA, GL_ZERO, GL_CONSTANT_ALPHA, GL_ZERO);
  sw->blendKernel(gc.get(), s, d, out);
  EXPECT_FLOAT_EQ(out[0], 100.0f);  // the state's alpha: 2
  state(GL_FUNC_ADD, GL_CONSTANT_ALPHA, GL_ZERO, GL_ONE, GL_ZERO);
  sw->blendKernel(gc.get(), s, d, out);
  EXPECT_FLOAT_EQ(out[0], 50.0f);  // separate: the clamped copy
}

TEST_F(SwBlend, StoredColourReadOnlyWhenAFactorNeedsIt) {
  struct Row {
    uint32_t eq, s, d;
    // True when the result depends on the framebuffer. GL_MAX needs the stored colour even with a
    // zero destination factor, and GL_SRC_ALPHA_SATURATE needs the stored alpha.
    bool stored;
  } rows[] = {{GL_FUNC_ADD, GL_SRC_ALPHA, GL_ZERO, false}, {GL_FUNC_ADD, GL_ONE, GL_ZERO, false},
              {GL_FUNC_ADD, GL_DST_ALPHA, GL_ZERO, true},  {GL_FUNC_ADD, GL_SRC_ALPHA_SATURATE, GL_ZERO, true},
              {GL_MAX, GL_ONE, GL_ZERO, true},             {GL_FUNC_ADD, GL_ONE, GL_ONE, true}};
  for (const Row& r : rows) {
    state(r.eq, r.s, r.d, r.s, r.d);
    // The choice is checked by comparing routine addresses; nothing is drawn.
    EXPECT_EQ(sw->blendFragment == swBlendFragmentWithStored, r.stored) << std::hex << r.eq << " " << r.s;
  }
  gc->enables.blend[0] = 0;
  // The enable was changed directly, so the dirty words are set by hand for validation to take it
  // up.
  gc->dirty.sw.words[1] = 0xF0, gc->dirty.sw.words[0] = 2;
  swValidateState(gc.get());
  EXPECT_EQ(sw->blendKernel, nopArgBytes16);
}

TEST_F(SwBlend, BlendedSpanStoresTheAverageOfSourceAndStored) {
  state(GL_FUNC_ADD, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  fill(kSurfFrontLeft, 0xFF0000C8);  // blue 200, alpha 255
  // Alpha 127.5 is half of 255, so source and stored colour weigh equally.
  const float half[4] = {100.0f, 0.0f, 0.0f, 127.5f};
  runSpan(0, 0, 3, half);
  // red 50, blue 100, alpha 191.25 -> 191
  EXPECT_EQ(word(kSurfFrontLeft, 0, 0), 0xBF320064u);
  EXPECT_EQ(word(kSurfFrontLeft, 2, 0), 0xBF320064u);
  // The span is three pixels long, so the fourth must keep its fill.
  EXPECT_EQ(word(kSurfFrontLeft, 3, 0), 0xFF0000C8u);
}

}  // namespace
}  // namespace zticd
