// Lines drawn through the back end's hand-over (a batch of window-space
// vertices and the pending draw) and read back from the colour buffer: the
// diamond-exit rule, the major axis, wide lines and the line stipple.
#include <string>

#include "sw_span_support.h"
#include "swrast/sw_line.h"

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

}  // namespace
}  // namespace zticd
