// Points drawn through the back end's hand-over (a batch of window-space
// vertices and the pending draw) and read back from the colour buffer:
// size-1 points, sized squares and smooth discs.
#include <string>

#include "sw_span_support.h"
#include "swrast/sw_point.h"

namespace zticd {
namespace {

class SwPointDraw : public SwSpanFixture {
 protected:
  // Vertices of x, y, point size and, with a fourth value, a fog coordinate
  // (layout: position, point size, colour red with the given alpha, fog).
  void batch(const std::vector<std::vector<float>>& v, float alpha = 1.0f) {
    floats.clear();
    const bool fog = v[0].size() > 3;
    for (const std::vector<float>& p : v) {
      floats.insert(floats.end(), {p[0], p[1], 0, 1, p[2], 1, 0, 0, alpha});
      if (fog) floats.push_back(p[3]);
      if (p.size() > 4) floats.insert(floats.end(), {p[4], p[4], 0, 0});
    }
    SwVertexInput& in = gc->swInput;
    in.layoutFlags = 0x44;
    std::memset(in.present, 0, sizeof in.present);
    in.present[0] = 1, in.offsets[0] = 16;
    in.present[1] = 1, in.offsets[1] = 20;
    if (fog) in.present[5] = 1, in.offsets[5] = 36;
    in.stride = fog ? 40 : 36;
    // A fifth value: a secondary colour of that red and green.
    if (v[0].size() > 4) in.present[2] = 1, in.offsets[2] = 40, in.stride = 56;
    const uint32_t n = static_cast<uint32_t>(v.size());
    clip.assign(n, 0);
    in.vertices = reinterpret_cast<uint8_t*>(floats.data());
    in.clipCodes = clip.data();
    in.count = n;
    in.clipAnd = in.clipOr = 0;
    in.ready = 1;
  }
  void draw() {
    validate();
    gc->swHooks.prepareDraw(gc.get(), GL_POINTS);
    gc->swHooks.drawEncoder(gc.get());
  }
  // Columns x0 .. x0+5, rows y0 .. y0+5: 'X' where red is set.
  std::vector<std::string> picture(int32_t x0, int32_t y0) {
    std::vector<std::string> out;
    for (int32_t y = y0; y < y0 + 6; ++y) {
      std::string line;
      for (int32_t x = x0; x < x0 + 6; ++x) line += (word(kSurfFrontLeft, x, y) & 0xFF0000) ? 'X' : '.';
      out.push_back(line);
    }
    return out;
  }
  std::vector<float> floats;
  std::vector<uint32_t> clip;
};

using Picture = std::vector<std::string>;

TEST_F(SwPointDraw, SizesCoverTheirSquares) {
  struct Row {
    float glSize, vertexSize;
    Picture want;  // columns 8..13, rows 2..7
  };
  const Row rows[] = {
      {1.0f, 1.0f, {"......", "......", "......", "..X...", "......", "......"}},
      // GL size 1 draws one fragment whatever the vertex carries.
      {1.0f, 3.0f, {"......", "......", "......", "..X...", "......", "......"}},
      {2.0f, 2.0f, {"......", "......", ".XX...", ".XX...", "......", "......"}},
      {3.0f, 3.0f, {"......", ".XXX..", ".XXX..", ".XXX..", "......", "......"}},
      {4.0f, 4.0f, {"......", "XXXX..", "XXXX..", "XXXX..", "XXXX..", "......"}},
      {0.4f, 0.4f, {"......", "......", "......", "......", "......", "......"}},
  };
  for (const Row& r : rows) {
    fill(kSurfFrontLeft, 0);
    gc->pointSize = r.glSize;
    batch({{10.7f, 5.2f, r.vertexSize}});
    draw();
    EXPECT_EQ(picture(8, 2), r.want) << r.glSize << " " << r.vertexSize;
  }
}

TEST_F(SwPointDraw, SizedPointIsClippedToTheWindow) {
  fill(kSurfFrontLeft, 0);
  gc->pointSize = 3.0f;
  gc->enables.scissorTest = 1;
  gc->scissor = {0, 0, 10, 16};
  gcUpdateScissorRect(gc.get());
  batch({{10.5f, 5.5f, 3.0f}});
  draw();
  EXPECT_EQ(picture(8, 3), (Picture{"......", ".X....", ".X....", ".X....", "......", "......"}));
}

TEST_F(SwPointDraw, SmoothPointScalesAlphaBySamplesInside) {
  gc->enables.pointSmooth = 1;
  gc->pointSize = 1.0f;
  struct Row {
    float x, y;
    int32_t px[4][2];
    uint32_t alpha;  // 0xFF x covered share, as the buffer stores it
  };
  // 12 of 16 samples: 0.75 x 255 = 191.25; 3 of 16: 0.1875 x 255 = 47.8.
  const Row rows[] = {
      {10.5f, 5.5f, {{10, 5}, {10, 5}, {10, 5}, {10, 5}}, 0xBF},
      {10.0f, 5.0f, {{9, 4}, {10, 4}, {9, 5}, {10, 5}}, 0x30},
  };
  for (const Row& r : rows) {
    fill(kSurfFrontLeft, 0);
    batch({{r.x, r.y, 1.0f}});
    draw();
    int written = 0;
    for (int32_t y = 2; y < 9; ++y)
      for (int32_t x = 7; x < 13; ++x) written += word(kSurfFrontLeft, x, y) != 0;
    EXPECT_EQ(written, r.px[0][0] == r.px[1][0] ? 1 : 4) << r.x;
    for (const auto& p : r.px) EXPECT_EQ(word(kSurfFrontLeft, p[0], p[1]), (r.alpha << 24) | 0xFF0000u) << r.x;
  }
}

TEST_F(SwPointDraw, AliasedPointsAreFoggedAndSmoothPointsAreNot) {
  gc->enables.fog = 1;
  gc->fogMode = GL_LINEAR, gc->fogStart = 0.0f, gc->fogEnd = 4.0f;  // f = 0.5 at fog coordinate 2
  gc->fogColor[0] = 0.0f, gc->fogColor[1] = 0.0f, gc->fogColor[2] = 1.0f, gc->fogColor[3] = 1.0f;
  struct Row {
    float size;
    uint8_t smooth;
    uint32_t want;  // pixel (10, 5)
  };
  const Row rows[] = {{1.0f, 0, 0xFF800080u}, {2.0f, 0, 0xFF800080u}, {1.0f, 1, 0xBFFF0000u}};
  for (const Row& r : rows) {
    fill(kSurfFrontLeft, 0);
    gc->pointSize = r.size;
    gc->enables.pointSmooth = r.smooth;
    batch({{10.5f, 5.5f, r.size, 2.0f}});
    draw();
    EXPECT_EQ(word(kSurfFrontLeft, 10, 5), r.want) << r.size << " " << int(r.smooth);
  }
}

TEST_F(SwPointDraw, SeparateSpecularAddsTheSecondaryColourClamped) {
  gc->lighting.colorControl = GL_SEPARATE_SPECULAR_COLOR;
  for (float size : {1.0f, 2.0f}) {
    fill(kSurfFrontLeft, 0);
    gc->pointSize = size;
    // Red 1 + 0.5 stays 1; green 0 + 0.5 = 0x80. A second draw sees the
    // same colours: the vertex was restored.
    batch({{10.5f, 5.5f, size, 0, 0.5f}, {12.5f, 5.5f, size, 0, 0.5f}});
    draw();
    EXPECT_EQ(word(kSurfFrontLeft, 10, 5), 0xFFFF8000u) << size;
    EXPECT_EQ(word(kSurfFrontLeft, 12, 5), 0xFFFF8000u) << size;
  }
}

}  // namespace
}  // namespace zticd
