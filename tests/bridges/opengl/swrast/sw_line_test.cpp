// Lines drawn through the back end's hand-over (a batch of window-space
// vertices and the pending draw) and read back from the colour buffer: the
// diamond-exit rule, the major axis, wide lines and the line stipple.
#include <string>

#include "sw_span_support.h"
#include "globjects/texture_images.h"
#include "globjects/texture_objects.h"
#include "pixel/texture_formats.h"
#include "swrast/sw_fragment.h"
#include "swrast/sw_line.h"
#include "swrast/sw_texture_sample.h"

namespace zticd {
namespace {

using Picture = std::vector<std::string>;

class SwLineDraw : public SwSpanFixture {
 protected:
  // Vertices of x, y, z, red (layout: position, colour R, 0, 0, 1).
  void batch(const std::vector<std::vector<float>>& v) {
    floats.clear();
    for (const std::vector<float>& p : v) floats.insert(floats.end(), {p[0], p[1], p[2], 1, p[3], 0, 0, 1});
    SwVertexInput& in = gc->swInput;
    in.layoutFlags = 0x44;
    std::memset(in.present, 0, sizeof in.present);
    in.present[1] = 1, in.offsets[1] = 16;
    in.stride = 32;
    const uint32_t n = static_cast<uint32_t>(v.size());
    clip.assign(n, 0);
    in.vertices = reinterpret_cast<uint8_t*>(floats.data());
    in.clipCodes = clip.data();
    in.count = n;
    in.clipAnd = in.clipOr = 0;
    in.ready = 1;
  }
  void draw(uint32_t mode) {
    validate();
    gc->swHooks.prepareDraw(gc.get(), mode);
    gc->swHooks.drawEncoder(gc.get());
  }
  void width(int32_t w) {
    gc->lineWidth = gc->lineWidthSmooth = static_cast<float>(w);
    gc->lineWidthInteger = w;
  }
  // Columns x0 .. x0+cols-1, rows y0 .. y0+rows-1: 'X' where red is set.
  Picture picture(int32_t x0, int32_t y0, int32_t cols, int32_t rows) {
    Picture out;
    for (int32_t y = y0; y < y0 + rows; ++y) {
      std::string line;
      for (int32_t x = x0; x < x0 + cols; ++x) line += (word(kSurfFrontLeft, x, y) & 0xFF0000) ? 'X' : '.';
      out.push_back(line);
    }
    return out;
  }
  // Vertices of x, y, r, g, b, fog coordinate, s (layout: position, colour
  // with alpha 1, fog, texture set 0 of s, 0, 0, 1).
  void batchFogTex(const std::vector<std::vector<float>>& v) {
    batch({{0, 0, 0, 0}});
    floats.clear();
    for (const std::vector<float>& p : v)
      floats.insert(floats.end(), {p[0], p[1], 0, 1, p[2], p[3], p[4], 1, p[5], p[6], 0, 0, 1});
    SwVertexInput& in = gc->swInput;
    in.present[5] = 1, in.offsets[5] = 32;
    in.present[6] = 1, in.offsets[6] = 36, in.textureComponents[0] = 4;
    in.stride = 52;
    const uint32_t n = static_cast<uint32_t>(v.size());
    clip.assign(n, 0);
    in.vertices = reinterpret_cast<uint8_t*>(floats.data());
    in.clipCodes = clip.data();
    in.count = n;
  }
  std::vector<float> floats;
  std::vector<uint32_t> clip;
};

TEST_F(SwLineDraw, PixelsWhoseDiamondTheSegmentLeavesAreDrawn) {
  struct Row {
    const char* what;
    int32_t w;
    std::vector<std::vector<float>> v;
    Picture want;  // columns 8..15, rows 0..6
  };
  const Row rows[] = {
      {"both ends in one diamond", 1, {{10.1f, 5.1f, 0, 1}, {10.3f, 5.2f, 0, 1}},
       {"........", "........", "........", "........", "........", "........", "........"}},
      {"horizontal 10.2 .. 13.2: columns 9 .. 11", 1, {{10.2f, 5, 0, 1}, {13.2f, 5, 0, 1}},
       {"........", "........", "........", "........", ".XXX....", "........", "........"}},
      {"the same leftwards: columns 12 .. 10", 1, {{13.2f, 5, 0, 1}, {10.2f, 5, 0, 1}},
       {"........", "........", "........", "........", "..XXX...", "........", "........"}},
      {"45 degrees is y-major", 1, {{10, 2, 0, 1}, {14, 6, 0, 1}},
       {"........", ".X......", "..X.....", "...X....", "....X...", "........", "........"}},
      {"shallow slope steps its row on the carry", 1, {{8.5f, 1, 0, 1}, {16.5f, 3, 0, 1}},
       {"XX......", "..XXXX..", "......XX", "........", "........", "........", "........"}},
      {"the same slope leftwards starts half a pixel back", 1, {{16.5f, 3, 0, 1}, {8.5f, 1, 0, 1}},
       {".X......", "..XXXX..", "......XX", "........", "........", "........", "........"}},
      {"width 3: rows from trunc(y - 1.5)", 3, {{10.2f, 5, 0, 1}, {13.2f, 5, 0, 1}},
       {"........", "........", "........", ".XXX....", ".XXX....", ".XXX....", "........"}},
      {"width 2 of a y-major line: two columns, rows 1 .. 3", 2, {{12, 1.5f, 0, 1}, {12, 4.5f, 0, 1}},
       {"........", "...XX...", "...XX...", "...XX...", "........", "........", "........"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fill(kSurfFrontLeft, 0);
    width(r.w);
    batch(r.v);
    draw(GL_LINES);
    EXPECT_EQ(picture(8, 0, 8, 7), r.want);
  }
}

TEST_F(SwLineDraw, StippleContinuesAlongAStripAndRestartsPerIndependentSegment) {
  gc->enables.lineStipple = 1;
  gc->lineStipplePattern = 0x00FF, gc->lineStippleRepeat = 2;
  struct Row {
    const char* what;
    uint32_t mode;
    std::vector<std::vector<float>> v;
    int32_t w;
    Picture want;  // columns 0..19, rows 6..8
  };
  const std::vector<float> a = {0.5f, 8, 0, 1}, b = {10.5f, 8, 0, 1}, c = {20.5f, 8, 0, 1};
  const Row rows[] = {
      {"strip: the second segment goes on at pixel 10", GL_LINE_STRIP, {a, b, c}, 1,
       {"....................", "XXXXXXXXXXXXXXXX....", "...................."}},
      {"independent segments restart", GL_LINES, {a, b, b, c}, 1,
       {"....................", "XXXXXXXXXXXXXXXXXXXX", "...................."}},
      {"a wide line applies one mask to every run", GL_LINES, {a, c}, 2,
       {"....................", "XXXXXXXXXXXXXXXX....", "XXXXXXXXXXXXXXXX...."}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fill(kSurfFrontLeft, 0);
    width(r.w);
    batch(r.v);
    draw(r.mode);
    EXPECT_EQ(picture(0, 6, 20, 3), r.want);
  }
}

TEST_F(SwLineDraw, SmoothShadingStepsTheColourFromTheFirstVertex) {
  gc->shadeModel = GL_SMOOTH;
  // Columns 0 .. 3 at row 4; red 0 at the first vertex, 1 at the second,
  // 0.25 per pixel from the first vertex's value (not advanced by the
  // start offset of 0.5).
  batch({{0.5f, 5, 0, 0}, {4.5f, 5, 0, 1}});
  draw(GL_LINES);
  const uint32_t want[4] = {0x00, 0x40, 0x80, 0xBF};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ((word(kSurfFrontLeft, x, 4) >> 16) & 0xFF, want[x]) << x;
  EXPECT_EQ(word(kSurfFrontLeft, 4, 4), 0u);
  // A strip shares its middle vertex: its colour is back in colour units for
  // the second segment, which runs from 1 down to 0.5 over columns 4 .. 7.
  fill(kSurfFrontLeft, 0);
  batch({{0.5f, 5, 0, 0}, {4.5f, 5, 0, 1}, {8.5f, 5, 0, 0.5f}});
  draw(GL_LINE_STRIP);
  const uint32_t strip[8] = {0x00, 0x40, 0x80, 0xBF, 0xFF, 0xDF, 0xBF, 0x9F};
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ((word(kSurfFrontLeft, x, 4) >> 16) & 0xFF, strip[x]) << x;
  // Flat shading takes the second vertex's colour.
  gc->shadeModel = GL_FLAT;
  fill(kSurfFrontLeft, 0);
  batch({{0.5f, 5, 0, 0.5f}, {4.5f, 5, 0, 1}});
  draw(GL_LINES);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 4), 0xFFFF0000u);
  // The closing segment of a loop ends at the first vertex, whose colour
  // (red 0.5, in colour units again) it takes.
  fill(kSurfFrontLeft, 0);
  batch({{0.5f, 5, 0, 0.5f}, {4.5f, 5, 0, 1}, {0.5f, 10, 0, 1}});
  draw(GL_LINE_LOOP);
  for (int32_t y = 6; y < 9; ++y) EXPECT_EQ((word(kSurfFrontLeft, 0, y) >> 16) & 0xFF, 0x80u) << y;
}

TEST_F(SwLineDraw, DepthIsSteppedAlongTheLineAndTested) {
  gc->enables.depthTest = 1;
  gc->depthWriteMask = 1;
  struct Row {
    uint32_t func;
    uint32_t want[4];  // red of columns 0 .. 3 at row 4
  };
  // A level line at depth 0.5 (red 1), then a sloped one in depth from 0
  // to 1 (red 0.5): it is nearer at columns 0 and 1 only.
  const Row rows[] = {{GL_LESS, {0x80, 0x80, 0xFF, 0xFF}}, {GL_GREATER, {0xFF, 0xFF, 0x80, 0x80}}};
  for (const Row& r : rows) {
    fill(kSurfFrontLeft, 0);
    gc->depthFunc = GL_ALWAYS;
    batch({{0.5f, 5, 0.5f, 1}, {4.5f, 5, 0.5f, 1}});
    draw(GL_LINES);
    gc->depthFunc = r.func;
    batch({{0.5f, 5, 0, 0.5f}, {4.5f, 5, 1, 0.5f}});
    draw(GL_LINES);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ((word(kSurfFrontLeft, x, 4) >> 16) & 0xFF, r.want[x]) << r.func << " " << x;
  }
}

TEST_F(SwLineDraw, SmoothLineScalesAlphaByCoverageNearItsEnds) {
  gc->enables.lineSmooth = 1;
  struct Row {
    const char* what;
    std::vector<std::vector<float>> v;
    int32_t row;
    uint32_t alpha[8];  // columns 0 .. 7 of the row; the rows beside it stay empty
  };
  const Row rows[] = {
      // Centres (2.5, 5.5) .. (6.5, 5.5): the end pixels are half covered.
      {"horizontal, width 1", {{2.5f, 5.5f, 0, 1}, {6.5f, 5.5f, 0, 1}}, 5, {0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x80, 0}},
      // Shorter than a pixel (0.5 long): the pixel at the first end is half
      // covered, the next one lies a whole pixel beyond the second end.
      {"shorter than a pixel", {{2.5f, 5.5f, 0, 1}, {3.0f, 5.5f, 0, 1}}, 5, {0, 0, 0x80, 0, 0, 0, 0, 0}},
      // Width 2 reaches half a pixel beyond the centre row on either side.
      {"width 2: rows beside half covered", {{2.5f, 5.5f, 0, 1}, {6.5f, 5.5f, 0, 1}}, 5, {0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x80, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fill(kSurfFrontLeft, 0);
    const bool wide = r.what[0] == 'w';
    width(wide ? 2 : 1);
    batch(r.v);
    draw(GL_LINES);
    for (int32_t x = 0; x < 8; ++x) {
      EXPECT_EQ(word(kSurfFrontLeft, x, r.row) >> 24, r.alpha[x]) << x;
      // Beside the centre row: across 1, h 0.5: coverage 0.5 of the centre's.
      const uint32_t beside = wide ? (r.alpha[x] == 0xFF ? 0x80u : r.alpha[x] ? 0x40u : 0u) : 0u;
      EXPECT_EQ(word(kSurfFrontLeft, x, r.row - 1) >> 24, beside) << x;
      EXPECT_EQ(word(kSurfFrontLeft, x, r.row + 1) >> 24, beside) << x;
      EXPECT_EQ(word(kSurfFrontLeft, x, r.row + 2), 0u) << x;
    }
  }
}

TEST_F(SwLineDraw, TheStageListsFollowTheState) {
  using Stages = std::vector<SwSpanStageFn>;
  struct Row {
    const char* what;
    void (*set)(GlContext* gc);
    Stages plain, masked;
    int32_t firstRun, writer, count;
    SwContextFn runDone, runDoneWide;
  };
  const SwContextFn nop = nopArgBytes0;
  const Row rows[] = {
      {"nothing on", [](GlContext*) {}, {swSpanShadeFlat, swLineWriteStage}, {swSpanShadeFlat, swLineWriteStageMasked},
       2, 2, 2, nop, nullptr},
      {"stippled, depth, smooth, textured, alpha-tested, wide",
       [](GlContext* g) {
         g->enables.lineStipple = 1, g->lineStipplePattern = 0x0F0F, g->enables.depthTest = 1;
         g->shadeModel = GL_SMOOTH, g->enables.alphaTest = 1, g->enabledUnitsMask = 1;
         g->lineWidthInteger = 3;
       },
       {swLineStippleStage, swLineDepthStage, swSpanShadeSmooth, swSpanTexture, swSpanAlphaTest, swLineWriteStage},
       {nullptr, swLineDepthStageMasked, swSpanShadeSmooth, swSpanTextureMasked, swSpanAlphaTestMasked,
        swLineWriteStageMasked},
       1, 6, 6, swRunWideLine, nop},
      {"smooth with stencil, depth and separate specular",
       [](GlContext* g) {
         g->enables.lineSmooth = 1, g->enables.lineStipple = 1, g->lineStipplePattern = 0x0F0F;
         g->enables.stencilTest = 1, g->enables.depthTest = 1;
         g->lighting.colorControl = GL_SEPARATE_SPECULAR_COLOR;
       },
       {swSpanShadeFlat, swLineCoverageStage, swSpanColorSum, swLineStencilStage, swLineStencilDepthStage,
        swLineWriteStage},
       {swSpanShadeFlat, swLineCoverageStageMasked, swSpanColorSum, swLineStencilStageMasked,
        swLineStencilDepthStageMasked, swLineWriteStageMasked},
       6, 6, 6, nop, nullptr},
      {"stencil without depth", [](GlContext* g) { g->enables.stencilTest = 1; },
       {swLineStencilStage, swLineStencilPassStage, swSpanShadeFlat, swLineWriteStage},
       {swLineStencilStageMasked, swLineStencilPassStageMasked, swSpanShadeFlat, swLineWriteStageMasked}, 4, 4, 4,
       nop, nullptr},
      {"front and back", [](GlContext* g) { g->drawBuffer = GL_FRONT_AND_BACK; },
       {swSpanShadeFlat, swLineWriteStage}, {swSpanShadeFlat, swLineWriteStageMasked}, 1, 1, 2,
       swWriteLineFrontAndBack, nullptr},
      {"front and back, wide",
       [](GlContext* g) { g->drawBuffer = GL_FRONT_AND_BACK, g->lineWidthInteger = 2; },
       {swSpanShadeFlat, swLineWriteStage}, {swSpanShadeFlat, swLineWriteStageMasked}, 0, 1, 2, swRunWideLine,
       swWriteLineFrontAndBack},
  };
  for (const Row& r : rows) {
    r.set(gc.get());
    validate();
    EXPECT_EQ(sw->lineStageCount, r.count) << r.what;
    EXPECT_EQ(sw->lineFirstRunStage, r.firstRun) << r.what;
    EXPECT_EQ(sw->lineWriterIndex, r.writer) << r.what;
    EXPECT_EQ(Stages(sw->lineStages, sw->lineStages + sw->lineStageCount), r.plain) << r.what;
    EXPECT_EQ(Stages(sw->lineStagesMasked, sw->lineStagesMasked + sw->lineStageCount), r.masked) << r.what;
    EXPECT_EQ(sw->lineRunDone, r.runDone) << r.what;
    if (r.runDoneWide) EXPECT_EQ(sw->lineRunDoneWide, r.runDoneWide) << r.what;
    EXPECT_EQ(sw->lineSpanRunner, &swRunLineStages) << r.what;
    gc->enables.lineStipple = gc->enables.depthTest = gc->enables.alphaTest = gc->enables.lineSmooth = 0;
    gc->enables.stencilTest = 0, gc->enabledUnitsMask = 0, gc->lineWidthInteger = 1, gc->shadeModel = GL_FLAT;
    gc->lighting.colorControl = GL_SINGLE_COLOR, gc->drawBuffer = GL_FRONT;
  }
  gc->enables.depthTest = 1, gc->depthFunc = GL_NEVER;
  validate();
  EXPECT_EQ(sw->lineSpanRunner, &nopArgBytes0) << "depth never passes";
}

TEST_F(SwLineDraw, FogMixesTheVertexColoursBeforeTheyAreStepped) {
  gc->enables.fog = 1;
  gc->fogMode = GL_LINEAR, gc->fogStart = 0, gc->fogEnd = 2;
  gc->fogColor[0] = 0, gc->fogColor[1] = 0, gc->fogColor[2] = 1, gc->fogColor[3] = 1;
  struct Row {
    uint32_t shade;
    uint32_t want[5];  // columns 10 .. 14 of row 5
  };
  // Red at fog coordinate 0 (f = 1) to red at 2 (f = 0: the fog colour).
  // Flat first: smooth shading once seen keeps the smooth wrapper.
  const Row rows[] = {
      {GL_FLAT, {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu}},
      {GL_SMOOTH, {0xFFFF0000u, 0xFFCC0033u, 0xFF990066u, 0xFF660099u, 0xFF3300CCu}},
  };
  for (const Row& r : rows) {
    fill(kSurfFrontLeft, 0);
    gc->shadeModel = r.shade;
    batchFogTex({{10.5f, 5.5f, 1, 0, 0, 0, 0}, {15.5f, 5.5f, 1, 0, 0, 2, 0}});
    draw(GL_LINES);
    EXPECT_EQ(sw->lineRoutine, r.shade == GL_SMOOTH ? &swFogLineSmooth : &swFogLineFlat);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(word(kSurfFrontLeft, 10 + i, 5), r.want[i]) << r.shade << " " << i;
    EXPECT_EQ(word(kSurfFrontLeft, 15, 5), 0u);
  }
}

TEST_F(SwLineDraw, TexturedLinesStepTheirCoordinatesPerPixel) {
  gcInitTextureParamDefaults(gc.get());
  TextureObject t;
  ASSERT_TRUE(gcInitTextureObject(kTexture1D, gc.get(), &t, 1));
  ASSERT_TRUE(gcSetTextureLevel(gc.get(), &t, 0, 0, pxTextureFormatId(GL_RGBA8, false), GL_RGBA8, 4, 1, 1, 0, false));
  const uint8_t texels[16] = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255};
  std::memcpy(t.levels[0][0].storage, texels, sizeof texels);
  t.params.minFilter = t.params.magFilter = GL_NEAREST;
  gc->textureBindings[0].effectiveTexture = &t;
  gc->textureUnits[0].effectiveTarget = 1;
  gc->textureUnits[0].envMode = GL_REPLACE;
  gc->enabledUnitsMask = 1;
  // s from 0 to 1.25 over five pixels; the first pixel is evaluated half a
  // pixel in: s = 0.125, 0.375, .. in texels 0.5, 1.5, .. with repeat.
  batchFogTex({{10.5f, 5.5f, 1, 1, 1, 0, 0}, {15.5f, 5.5f, 1, 1, 1, 0, 1.25f}});
  draw(GL_LINES);
  const uint32_t want[5] = {10, 20, 30, 40, 10};
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(word(kSurfFrontLeft, 10 + i, 5), 0xFF000000u | want[i] << 16) << i;
  gc->textureBindings[0].effectiveTexture = nullptr;
  gcFreeEmbeddedTexture(gc.get(), &t);
}

TEST_F(SwLineDraw, StencilAndBothBuffersTakeTheRunsPixels) {
  // Stencil 1 under columns 11 and 13 only; the test passes on 1 and the
  // pass increments.
  for (int32_t x = 0; x < 20; ++x) setPixel(kSurfStencil, x, 5, {static_cast<uint8_t>(x == 11 || x == 13 ? 1 : 0)});
  gc->enables.stencilTest = 1;
  gc->fragment.effectiveStencil[0] = {GL_EQUAL, 1, 0xFF, GL_KEEP, GL_KEEP, GL_INCR, 0xFF};
  batch({{10.5f, 5.5f, 0, 1}, {15.5f, 5.5f, 0, 1}});
  draw(GL_LINES);
  EXPECT_EQ(picture(10, 5, 6, 1), (Picture{".X.X.."}));
  EXPECT_EQ(pixel(kSurfStencil, 11, 5), (std::vector<uint8_t>{2}));
  EXPECT_EQ(pixel(kSurfStencil, 12, 5), (std::vector<uint8_t>{0}));
  // With the depth test: a passing pixel takes the depth-pass operation, a
  // failing one the depth-fail operation and is not drawn.
  gc->enables.depthTest = 1;
  gc->fragment.effectiveStencil[0] = {GL_ALWAYS, 1, 0xFF, GL_KEEP, GL_INVERT, GL_INCR, 0xFF};
  struct Row {
    uint32_t depthFunc;
    uint8_t stencil;  // from 0
    const char* picture;
  };
  const Row rows[] = {{GL_ALWAYS, 1, "XXX..."}, {GL_NEVER, 0xFF, "......"}};
  for (const Row& r : rows) {
    fill(kSurfFrontLeft, 0);
    for (int32_t x = 0; x < 20; ++x) setPixel(kSurfStencil, x, 6, {0});
    gc->depthFunc = r.depthFunc;
    batch({{10.5f, 6.5f, 0, 1}, {13.5f, 6.5f, 0, 1}});
    draw(GL_LINES);
    EXPECT_EQ(picture(10, 6, 6, 1), (Picture{r.picture})) << r.depthFunc;
    for (int32_t x = 10; x < 13; ++x) EXPECT_EQ(pixel(kSurfStencil, x, 6)[0], r.stencil) << r.depthFunc << " " << x;
    EXPECT_EQ(pixel(kSurfStencil, 13, 6)[0], 0) << r.depthFunc;
  }
  gc->enables.depthTest = 0;
  gc->enables.stencilTest = 0;
  // Front and back with additive blending: each buffer adds to its own pixels.
  fill(kSurfFrontLeft, 0x10);
  fill(kSurfBackLeft, 0x20);
  gc->drawBuffer = GL_FRONT_AND_BACK;
  gc->enables.blend[0] = 1;
  gc->fragment.blendDstRgb = gc->fragment.blendDstAlpha = GL_ONE;
  batch({{10.5f, 5.5f, 0, 1}, {12.5f, 5.5f, 0, 1}});
  draw(GL_LINES);
  for (int32_t x = 10; x < 12; ++x) {
    EXPECT_EQ(word(kSurfFrontLeft, x, 5), 0xFFFF0010u) << x;
    EXPECT_EQ(word(kSurfBackLeft, x, 5), 0xFFFF0020u) << x;
  }
  EXPECT_EQ(word(kSurfFrontLeft, 12, 5), 0x10u);
}

TEST_F(SwLineDraw, StippledPixelsAreNeitherStencilTestedNorWritten) {
  // Pattern 0x0F0F: pixels 0-3 and 8-11 on. Stencil 1 under even columns;
  // the test passes on 1, a failure increments.
  for (int32_t x = 0; x < 16; ++x) setPixel(kSurfStencil, x, 4, {static_cast<uint8_t>(x % 2 == 0 ? 1 : 0)});
  gc->enables.lineStipple = 1;
  gc->lineStipplePattern = 0x0F0F;
  gc->lineStippleRepeat = 1;
  gc->enables.stencilTest = 1;
  gc->fragment.effectiveStencil[0] = {GL_EQUAL, 1, 0xFF, GL_INCR, GL_KEEP, GL_KEEP, 0xFF};
  batch({{0.5f, 5, 0, 1}, {12.5f, 5, 0, 1}});
  draw(GL_LINES);
  EXPECT_EQ(picture(0, 4, 13, 1), (Picture{"X.X.....X.X.."}));
  const uint8_t stencil[12] = {1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 1};
  for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(pixel(kSurfStencil, x, 4)[0], stencil[x]) << x;
}

TEST_F(SwLineDraw, SmoothStippledLinesBlendTheTwoBitsUnderEachPixel) {
  // Pattern 0xF0F0 (bits 4-7 and 12-15 on), factor 1, from (2.5, 5.5) to
  // (10.5, 5.5): pixel 2 + n lies at along n, phase n - 0.5 between bits
  // n - 1 and n; the last pixel also loses half to the end.
  gc->enables.lineSmooth = 1;
  width(1);
  gc->enables.lineStipple = 1;
  gc->lineStipplePattern = 0xF0F0;
  gc->lineStippleRepeat = 1;
  batch({{2.5f, 5.5f, 0, 1}, {10.5f, 5.5f, 0, 1}});
  draw(GL_LINES);
  const uint32_t alpha[10] = {0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF};
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(word(kSurfFrontLeft, x, 5) >> 24, alpha[x]) << x;
  EXPECT_EQ(word(kSurfFrontLeft, 10, 5) >> 24, 0x40u);
  EXPECT_EQ(sw->stippleBit, 8) << "eight pixels of length move the pattern on";
  EXPECT_EQ(sw->stippleRepeat, 0);
}

TEST_F(SwLineDraw, RunsLongerThanASpanArePiecedAndKeptInTheWindow) {
  // 3101 pixels from column -501 on, handed over unclipped: only the
  // window's 2048 columns are written, in pieces of at most 2048 pixels.
  gc->shadeModel = GL_SMOOTH;
  batch({{-500.5f, 5.5f, 0, 1}, {2600.5f, 5.5f, 0, 1}});
  draw(GL_LINES);
  int32_t written = 0;
  for (int32_t x = 0; x < kWidth; ++x) written += word(kSurfFrontLeft, x, 5) == 0xFFFF0000u;
  EXPECT_EQ(written, kWidth);
  // A wide line along the top row and a wide y-major one along the first
  // column reach past the window: the rows and columns inside are drawn.
  fill(kSurfFrontLeft, 0);
  width(3);
  batch({{4.5f, 0.5f, 0, 1}, {8.5f, 0.5f, 0, 1}, {0.5f, 6.5f, 0, 1}, {0.5f, 10.5f, 0, 1}});
  draw(GL_LINES);
  EXPECT_EQ(picture(0, 0, 9, 2), (Picture{"....XXXX.", "....XXXX."}));
  EXPECT_EQ(picture(0, 6, 3, 4), (Picture{"XX.", "XX.", "XX.", "XX."}));
}

}  // namespace
}  // namespace zticd
