// Triangles drawn through the back end's hand-over (a batch of window-space
// vertices, the draw slot and the pending draw) and read back from the
// colour buffer: the sampling rule, shading, depth, culling, the polygon
// modes and the row order of the drawable.
#include <string>

#include "sw_span_support.h"
#include "swrast/sw_polygon.h"

namespace zticd {
namespace {

class SwPolygon : public SwSpanFixture {
 protected:
  // A batch of position-and-colour vertices (layout 0x44, 32 bytes each):
  // x, y, z, then R, G, B, A; with an eighth value, a fog coordinate after them.
  void batch(const std::vector<std::vector<float>>& v) {
    floats.clear();
    const bool fog = v[0].size() > 7;
    for (const std::vector<float>& p : v) {
      floats.insert(floats.end(), {p[0], p[1], p[2], 1.0f});
      floats.insert(floats.end(), {p[3], p[4], p[5], p[6]});
      if (fog) floats.push_back(p[7]);
    }
    SwVertexInput& in = gc->swInput;
    in.layoutFlags = 0x44;
    std::memset(in.present, 0, sizeof in.present);
    in.present[1] = 1;
    in.offsets[1] = 16;
    in.stride = fog ? 36 : 32;
    if (fog) in.present[5] = 1, in.offsets[5] = 32;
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
  // Rows 0 .. rows-1, columns 0 .. cols-1 of the front buffer: 'X' where
  // red is set, '.' elsewhere.
  std::vector<std::string> picture(int32_t cols, int32_t rows) {
    std::vector<std::string> out;
    for (int32_t y = 0; y < rows; ++y) {
      std::string line;
      for (int32_t x = 0; x < cols; ++x) line += (word(kSurfFrontLeft, x, y) & 0xFF0000) ? 'X' : '.';
      out.push_back(line);
    }
    return out;
  }
  std::vector<float> floats;
  std::vector<uint32_t> clip;
};

using Picture = std::vector<std::string>;

TEST_F(SwPolygon, PixelsWhoseCornerPointLiesInsideAreDrawn) {
  struct Row {
    const char* what;
    std::vector<std::vector<float>> v;
    Picture want;
  };
  const Row rows[] = {
      {"right triangle on whole pixels",
       {{0, 0, 0, 1, 0, 0, 1}, {4, 0, 0, 1, 0, 0, 1}, {0, 4, 0, 1, 0, 0, 1}},
       {"XXX...", "XX....", "X.....", "......", "......"}},
      {"left edge exactly on a column is not drawn, right edge is",
       {{1, 0, 0, 1, 0, 0, 1}, {5, 4, 0, 1, 0, 0, 1}, {1, 4, 0, 1, 0, 0, 1}},
       {".X....", ".XX...", ".XXX..", ".XXXX.", "......"}},
      {"fractional vertices",
       {{0.5f, 0.5f, 0, 1, 0, 0, 1}, {5.5f, 0.5f, 0, 1, 0, 0, 1}, {0.5f, 3.5f, 0, 1, 0, 0, 1}},
       {"XXXX..", "XXX...", "X.....", "......", "......"}},
      {"right edge of positive fractional slope",
       {{0, 0, 0, 1, 0, 0, 1}, {3, 4, 0, 1, 0, 0, 1}, {0, 4, 0, 1, 0, 0, 1}},
       {"......", "X.....", "XX....", "XXX...", "......"}},
      {"all vertices in one row draw nothing",
       {{0, 1.2f, 0, 1, 0, 0, 1}, {5, 1.9f, 0, 1, 0, 0, 1}, {2, 1.5f, 0, 1, 0, 0, 1}},
       {"......", "......", "......", "......", "......"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fill(kSurfFrontLeft, 0);
    batch(r.v);
    draw(GL_TRIANGLES);
    EXPECT_EQ(picture(6, 5), r.want);
  }
}

TEST_F(SwPolygon, SmoothColourAndDepthAtTheSamplePoints) {
  gc->shadeModel = GL_SMOOTH;
  gc->enables.depthTest = 1;
  gc->depthFunc = GL_LESS;
  fill(kSurfDepth, 0x00FFFFFF);
  // Red falls from 1 at the top to 0 at row 4; depth rises from 0 to 0.5.
  batch({{1, 0, 0, 1, 0, 0, 1}, {5, 4, 0.5f, 0, 0, 0, 1}, {1, 4, 0.5f, 0, 0, 0, 1}});
  draw(GL_TRIANGLES);
  // Row y is sampled at y + 1: red 0.75, 0.5, 0.25, 0 of 255, rounded.
  EXPECT_EQ(word(kSurfFrontLeft, 1, 0), 0xFFBF0000u);
  EXPECT_EQ(word(kSurfFrontLeft, 2, 1), 0xFF800000u);
  EXPECT_EQ(word(kSurfFrontLeft, 3, 2), 0xFF400000u);
  EXPECT_EQ(word(kSurfFrontLeft, 4, 3), 0xFF000000u);
  // Depth 0.125 and 0.5 of the 24-bit range (rounded to even in fixed point).
  EXPECT_NEAR(static_cast<double>(word(kSurfDepth, 1, 0) & 0xFFFFFF), 0x1FFFFF, 2.0);
  EXPECT_NEAR(static_cast<double>(word(kSurfDepth, 4, 3) & 0xFFFFFF), 0x7FFFFF, 2.0);
  // A nearer flat triangle over it wins only where it is nearer.
  gc->shadeModel = GL_FLAT;
  batch({{0, 0, 0.25f, 0, 0, 1, 1}, {6, 0, 0.25f, 0, 0, 1, 1}, {0, 6, 0.25f, 0, 0, 1, 1}});
  draw(GL_TRIANGLES);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 0), 0xFFBF0000u);  // depth 0.125 stays
  EXPECT_EQ(word(kSurfFrontLeft, 1, 2), 0xFF0000FFu);  // depth 0.375 is replaced
}

TEST_F(SwPolygon, ColourAcrossARowStartsAtTheFirstSamplePoint) {
  gc->shadeModel = GL_SMOOTH;
  batch({{0, 0, 0, 0, 0, 0, 1}, {8, 0, 0, 1, 0, 0, 1}, {0, 8, 0, 0, 0, 0, 1}});
  draw(GL_TRIANGLES);
  // Red is x / 8, pixel x of row 0 sampled at x + 1.
  EXPECT_EQ(word(kSurfFrontLeft, 0, 0), 0xFF200000u);
  EXPECT_EQ(word(kSurfFrontLeft, 2, 0), 0xFF600000u);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 3), 0xFF400000u);
}

TEST_F(SwPolygon, FogMixesTheFogColourIntoVertexColours) {
  gc->enables.fog = 1;
  gc->fogMode = GL_LINEAR, gc->fogStart = 0.0f, gc->fogEnd = 4.0f;  // f = 0.5 at fog coordinate 2
  gc->fogColor[0] = 0.0f, gc->fogColor[1] = 0.0f, gc->fogColor[2] = 1.0f, gc->fogColor[3] = 1.0f;
  for (uint32_t shade : {GL_FLAT, GL_SMOOTH}) {
    SCOPED_TRACE(shade);
    gc->shadeModel = shade;
    fill(kSurfFrontLeft, 0);
    batch({{0, 0, 0, 1, 0, 0, 1, 2}, {4, 0, 0, 1, 0, 0, 1, 2}, {0, 4, 0, 1, 0, 0, 1, -2}});
    draw(GL_TRIANGLES);
    EXPECT_EQ(word(kSurfFrontLeft, 0, 0), 0xFF800080u);
    EXPECT_EQ(word(kSurfFrontLeft, 0, 2), 0xFF800080u);
  }
}

TEST_F(SwPolygon, FaceCullingAndPolygonModes) {
  // On a drawable whose rows follow GL window y, (0, 0), (0, 4), (4, 0) is
  // clockwise: a back face under GL_CCW.
  const std::vector<std::vector<float>> tri = {
      {0, 0, 0, 1, 0, 0, 1}, {0, 4, 0, 1, 0, 0, 1}, {4, 0, 0, 1, 0, 0, 1}};
  struct Row {
    const char* what;
    uint8_t cull;
    uint32_t cullMode, frontFace;
    bool drawn;
  } rows[] = {{"no culling", 0, GL_BACK, GL_CCW, true},
              {"back culled, front is ccw", 1, GL_BACK, GL_CCW, false},
              {"front culled, front is ccw", 1, GL_FRONT, GL_CCW, true},
              {"back culled, front is cw", 1, GL_BACK, GL_CW, true},
              {"both culled", 1, GL_FRONT_AND_BACK, GL_CCW, false}};
  // The same corners in the other order are counter-clockwise: a front face.
  gc->enables.cullFace = 1, gc->cullFaceMode = GL_BACK, gc->frontFace = GL_CCW;
  batch({tri[0], tri[2], tri[1]});
  draw(GL_TRIANGLES);
  EXPECT_NE(word(kSurfFrontLeft, 0, 0), 0u);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    fill(kSurfFrontLeft, 0);
    gc->enables.cullFace = r.cull, gc->cullFaceMode = r.cullMode, gc->frontFace = r.frontFace;
    batch(tri);
    draw(GL_TRIANGLES);
    EXPECT_EQ(word(kSurfFrontLeft, 0, 0) != 0, r.drawn);
  }
  // GL_LINE and GL_POINT hand the edges and corners to the line and point
  // routines (not the fill).
  gc->enables.cullFace = 0;
  gc->polygonFrontMode = gc->polygonBackMode = GL_LINE;
  fill(kSurfFrontLeft, 0);
  batch(tri);
  draw(GL_TRIANGLES);
  // Only the sloped edge reaches the window: (2, 0), (1, 1), (0, 2); the
  // others lie on row and column -1.
  EXPECT_EQ(picture(4, 4), (Picture{"..X.", ".X..", "X...", "...."}));
}

TEST_F(SwPolygon, ACullFaceChangeAloneChoosesTheFaceToDiscard) {
  validate();
  EXPECT_EQ(sw->cullFaceSel, 2);
  gc->enables.cullFace = 1, gc->cullFaceMode = GL_FRONT;
  gc->dirty.sw.words[2] |= 0x400, gc->dirty.sw.words[0] |= 1u << 2;
  swValidateState(gc.get());
  EXPECT_EQ(sw->cullFaceSel, 0);
}

TEST_F(SwPolygon, TurnedBatchOnAnInvertedDrawableKeepsItsFacesAndRows) {
  // Rows run against GL window y; the back end turned the batch's y into
  // 16 - y. The GL triangle (0, 0), (4, 0), (0, 2) at the bottom of the
  // window, counter-clockwise there, is a front face in the bottom rows.
  device->yInverted = 1;
  gc->enables.cullFace = 1, gc->cullFaceMode = GL_BACK, gc->frontFace = GL_CCW;
  batch({{0, 16, 0, 1, 0, 0, 1}, {4, 16, 0, 1, 0, 0, 1}, {0, 14, 0, 1, 0, 0, 1}});
  gc->swInput.windowYFlipped = 1;
  gc->swInput.windowFlipHeight = 16.0f;
  draw(GL_TRIANGLES);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 15), 0xFFFF0000u);
  EXPECT_EQ(word(kSurfFrontLeft, 2, 15), 0xFFFF0000u);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 14), 0xFFFF0000u);
  EXPECT_EQ(word(kSurfFrontLeft, 2, 14), 0u);
  for (int32_t y = 0; y < 14; ++y) EXPECT_EQ(word(kSurfFrontLeft, 0, y), 0u) << y;
}

TEST_F(SwPolygon, SmoothPolygonScalesFringeAlphaByCoverage) {
  gc->enables.polygonSmooth = 1;
  gc->limits.subpixelBits = 3;  // vertices snapped to eighths of a pixel
  batch({{0, 0, 0, 1, 0, 0, 1}, {4, 0, 0, 1, 0, 0, 1}, {0, 4, 0, 1, 0, 0, 1}});
  draw(GL_TRIANGLES);
  // Alpha bytes of rows 0 .. 4, columns 0 .. 4: interior pixels whole,
  // the diagonal 6 of 16 sub-samples (0.375 x 255 = 95.6), beyond it none.
  const uint8_t want[5][5] = {{0xFF, 0xFF, 0xFF, 0x60, 0},
                              {0xFF, 0xFF, 0x60, 0, 0},
                              {0xFF, 0x60, 0, 0, 0},
                              {0x60, 0, 0, 0, 0},
                              {0, 0, 0, 0, 0}};
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 5; ++x) {
      const uint32_t w = word(kSurfFrontLeft, x, y);
      EXPECT_EQ(w >> 24, want[y][x]) << x << "," << y;
      EXPECT_EQ((w >> 16) & 0xFF, want[y][x] ? 0xFFu : 0u) << x << "," << y;
    }
  // A triangle that covers no sub-sample becomes a point at its centroid.
  // A triangle that covers no sub-sample becomes a point at its centroid
  // (1/3, 1/3): the point routine in force (here aliased, size 1) writes
  // pixel (0, 0) and nothing beside it.
  fill(kSurfFrontLeft, 0);
  gc->pointSize = 1.0f;
  batch({{0.25f, 0.25f, 0, 1, 0, 0, 1}, {0.5f, 0.25f, 0, 1, 0, 0, 1}, {0.25f, 0.5f, 0, 1, 0, 0, 1}});
  draw(GL_TRIANGLES);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 0), 0u);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 1), 0u);
}

TEST_F(SwPolygon, SpanOf2048PixelsAndScissorRows) {
  gc->enables.scissorTest = 1;
  gc->scissor = {0, 1, 2048, 2};  // rows 1 and 2
  batch({{0, 0, 0, 1, 0, 0, 1}, {2048, 0, 0, 1, 0, 0, 1}, {0, 8, 0, 1, 0, 0, 1},
         {2048, 0, 0, 1, 0, 0, 1}, {2048, 8, 0, 1, 0, 0, 1}, {0, 8, 0, 1, 0, 0, 1}});
  draw(GL_TRIANGLES);
  for (int32_t x : {0, 1, 31, 32, 1024, 2047}) {
    EXPECT_EQ(word(kSurfFrontLeft, x, 0), 0u) << x;
    EXPECT_EQ(word(kSurfFrontLeft, x, 1), 0xFFFF0000u) << x;
    EXPECT_EQ(word(kSurfFrontLeft, x, 2), 0xFFFF0000u) << x;
    EXPECT_EQ(word(kSurfFrontLeft, x, 3), 0u) << x;
  }
}

}  // namespace
}  // namespace zticd
