// Clipping: primitives rejected, accepted or clipped by their clip codes,
// and the vertices the clipper makes on the six planes and the user planes
// for literal batches (viewport 0, 0, 100, 100, depth range 0 to 1, so a
// clip-space x of -1 is window x 0 and 1 is window x 100).
#include <cmath>

#include "glcore/matrix_routines.h"

#include "sw_batch_support.h"

namespace zticd {
namespace {

class SwClip : public SwBatchFixture {
 protected:
  SwClip() {
    gc->viewport = {0, 0, 100, 100};
    gc->depthRange[0] = 0.0f, gc->depthRange[1] = 1.0f;
    swUpdateViewportTransform(sw->workArea, gc.get());
  }
  // The window x and y of each vertex of each call.
  static std::vector<std::vector<float>> xy(const std::vector<SwCall>& calls) {
    std::vector<std::vector<float>> out;
    for (const SwCall& c : calls) {
      std::vector<float> v;
      for (size_t i = 0; i < c.x.size(); ++i) v.push_back(c.x[i]), v.push_back(c.y[i]);
      out.push_back(v);
    }
    return out;
  }
  static std::vector<std::vector<int32_t>> flags(const std::vector<SwCall>& calls) {
    std::vector<std::vector<int32_t>> out;
    for (const SwCall& c : calls) out.push_back(c.edge);
    return out;
  }
};

using XY = std::vector<std::vector<float>>;
using Flags = std::vector<std::vector<int32_t>>;

TEST_F(SwClip, PrimitivesAreRejectedAcceptedOrClippedByTheirCodes) {
  struct Row {
    const char* what;
    std::vector<uint32_t> codes;
    size_t calls;
  };
  // Vertices at window (-50, 50), (150, 50), (50, 100): left, right, inside.
  const Row rows[] = {
      {"all left of the volume: rejected", {0x1, 0x1, 0x3}, 0},
      {"left, right, inside: clipped into three triangles", {0x1, 0x2, 0x0}, 3},
      {"inside: drawn as it is", {0x0, 0x0, 0x0}, 1},
      {"the clipper's new-vertex bit plays no part", {0x1000000, 0x0, 0x0}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint32_t> codes = row.codes;
    codes.push_back(0);  // one more vertex inside, so the batch is never wholly out
    positions({{-50, 50}, {150, 50}, {50, 100}, {50, 50}}, codes);
    const std::vector<SwCall> got = draw(GL_TRIANGLES);
    EXPECT_EQ(got.size(), row.calls);
    if (row.calls == 1) EXPECT_EQ(xy(got), (XY{{-50, 50, 150, 50, 50, 100}}));
  }
  // A point with a code is not drawn; one with code 0 is.
  positions({{-50, 50}, {50, 50}}, {0x1, 0});
  EXPECT_EQ(xy(draw(GL_POINTS)), (XY{{50, 50}}));
}

TEST_F(SwClip, ALineIsCutWhereItCrossesAPlane) {
  // From window (-50, 50) (clip x -2) to (50, 50) (clip x 0): the left plane
  // cuts it at window x 0, halfway; the colour is interpolated (red 0 to 0.1).
  positions({{-50, 50}, {50, 50}}, {0x1, 0});
  std::vector<SwCall> got = draw(GL_LINES);
  EXPECT_EQ(xy(got), (XY{{0, 50, 50, 50}}));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_FLOAT_EQ(got[0].red[0], 0.05f);
  EXPECT_EQ(got[0].provoking, 50.0f) << "the second vertex";
  // A vertex on the plane is inside: the line from it outward keeps one point.
  positions({{0, 50}, {-50, 50}}, {0, 0x1});
  EXPECT_EQ(xy(draw(GL_LINES)), (XY{{0, 50, 0, 50}}));
  // Both ends beyond the same plane: the clipper appends nothing.
  SwWorkArea* wa = sw->workArea;
  positions({{-50, 50}, {-20, 50}, {50, 50}}, {0x1, 0x1, 0});
  draw(GL_LINES);
  wa->clipVertexCount = wa->clipIndexCount = 0;
  EXPECT_EQ(swClipLine(wa, 0, 1), 0u);
  EXPECT_EQ(wa->clipVertexCount, 0u);
  EXPECT_EQ(wa->clipIndexCount, 0u);
  // Top and right at once (window (150, 150) to (50, 50)): cut on both.
  positions({{150, 150}, {50, 50}}, {0x6, 0});
  EXPECT_EQ(xy(draw(GL_LINE_STRIP)), (XY{{100, 100, 50, 50}}));
}

// A loop (20, 20), (150, 20) right of the volume, (20, 80): both lines
// through the outside vertex are cut at x = 100 ((100, 20) and
// (100, 43.0769)), and the loop closes with the whole line from its last
// vertex back to its first. The indexed form draws the same lines.
TEST_F(SwClip, AClippedLineLoopClosesOnItsFirstVertex) {
  const XY want = {{20, 20, 100, 20}, {100, 43.0769234f, 20, 80}, {20, 80, 20, 20}};
  positions({{20, 20}, {150, 20}, {20, 80}}, {0, 0x2, 0});
  std::vector<SwCall> got = draw(GL_LINE_LOOP);
  ASSERT_EQ(got.size(), 3u);
  for (size_t k = 0; k < 3; ++k)
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(xy(got)[k][i], want[k][i]) << k << ", " << i;
  indexed(std::vector<uint16_t>{0, 1, 2}, GL_UNSIGNED_SHORT);
  got = draw(GL_LINE_LOOP);
  ASSERT_EQ(got.size(), 3u);
  for (size_t k = 0; k < 3; ++k)
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(xy(got)[k][i], want[k][i]) << "indexed " << k << ", " << i;
  // The same vertices as a strip, indexed and plain: no closing line.
  for (const bool viaIndices : {true, false}) {
    SCOPED_TRACE(viaIndices ? "indexed strip" : "strip");
    positions({{20, 20}, {150, 20}, {20, 80}}, {0, 0x2, 0});
    if (viaIndices) indexed(std::vector<uint16_t>{0, 1, 2}, GL_UNSIGNED_SHORT);
    got = draw(GL_LINE_STRIP);
    ASSERT_EQ(got.size(), 2u);
    for (size_t k = 0; k < 2; ++k)
      for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(xy(got)[k][i], want[k][i]) << k << ", " << i;
  }
}

TEST_F(SwClip, ClippedVerticesCarryTheirInterpolatedTextureCoordinates) {
  // Position, colour and one set of s, t (layout 0x144, 40 bytes): s 0 to 1
  // and t 2 to 4 along a line cut halfway by the left plane.
  floats = {-50, 50, 0.5f, 1, 0, 0.5f, 0.25f, 1, 0, 2, 50, 50, 0.5f, 1, 0.1f, 0.5f, 0.25f, 1, 1, 4};
  SwVertexInput& in = gc->swInput;
  std::memset(in.present, 0, sizeof in.present);
  in.present[1] = 1, in.offsets[1] = 16;
  in.present[6] = 1, in.offsets[6] = 32, in.textureComponents[0] = 2;
  in.stride = 40;
  in.layoutFlags = 0x144;
  setCodes({0x1, 0}, 2);
  draw(GL_LINES);
  const float* out = reinterpret_cast<const float*>(sw->workArea->clipOutputVertices);
  EXPECT_EQ(std::vector<float>(out, out + 10), (std::vector<float>{0, 50, 0.5f, 1, 0.05f, 0.5f, 0.25f, 1, 0.5f, 3}));
  EXPECT_EQ(std::vector<float>(out + 10, out + 20), (std::vector<float>{50, 50, 0.5f, 1, 0.1f, 0.5f, 0.25f, 1, 1, 4}));
}

// Two-sided lighting: a clipped triangle carries its back colours through the
// cut; a clipped line does not (its back colour slots take the front colour).
TEST_F(SwClip, BackColoursGoThroughTheClipForTrianglesOnly) {
  gc->enables.lighting = 1, gc->lighting.twoSide = 1;
  // Position, colour (red 0 or 0.2) and back colour (blue 0 or 0.8), 48 bytes.
  floats = {-50, 50, 0.5f, 1, 0, 0, 0, 1, 0, 0, 0, 1,       //
            50,  0,  0.5f, 1, 0.2f, 0, 0, 1, 0, 0, 0.8f, 1,  //
            50,  100, 0.5f, 1, 0.2f, 0, 0, 1, 0, 0, 0.8f, 1};
  SwVertexInput& in = gc->swInput;
  std::memset(in.present, 0, sizeof in.present);
  in.present[1] = 1, in.offsets[1] = 16;
  in.present[3] = 1, in.offsets[3] = 32;
  in.stride = 48;
  in.layoutFlags = 0x44;
  setCodes({0x1, 0, 0}, 3);
  draw(GL_TRIANGLES);
  const float* out = reinterpret_cast<const float*>(sw->workArea->clipOutputVertices);
  // The second output vertex is the cut halfway from (50, 100) to (-50, 50).
  EXPECT_EQ(std::vector<float>(out + 12, out + 24),
            (std::vector<float>{0, 75, 0.5f, 1, 0.1f, 0, 0, 1, 0, 0, 0.4f, 1}));
  draw(GL_TRIANGLE_STRIP);
  EXPECT_EQ(std::vector<float>(out + 12, out + 24),
            (std::vector<float>{0, 75, 0.5f, 1, 0.1f, 0, 0, 1, 0, 0, 0.4f, 1}));
  draw(GL_LINES);
  EXPECT_EQ(std::vector<float>(out, out + 12), (std::vector<float>{0, 25, 0.5f, 1, 0.1f, 0, 0, 1, 0.1f, 0, 0, 1}));
}

// The user planes through a projection: x_clip = 2 x + w, so with N the
// normalised X = x + w, Y = (y + w) / 2, Z = (z + w) / 2 and the eye-space
// plane x + y + 0.5 w becomes X + 2Y - 1.5W.
TEST_F(SwClip, UserPlanesAreCarriedThroughTheProjection) {
  MatrixRecord projection = {};
  gcMatrixIdentity(&projection.matrix);
  projection.matrix.m[0] = 2.0f;
  projection.matrix.m[12] = 1.0f;
  gc->transform.projection.top = &projection;
  gc->enables.clipPlanes = 0x2;
  gc->clipPlanes[1][0] = 1.0f, gc->clipPlanes[1][1] = 1.0f, gc->clipPlanes[1][3] = 0.5f;
  SwWorkArea* wa = sw->workArea;
  wa->clipPlanesDirty = 1;
  swUpdateClipPlanes(gc.get(), wa);
  gc->transform.projection.top = nullptr;
  EXPECT_EQ(std::vector<float>(wa->userPlanes[1], wa->userPlanes[1] + 4), std::vector<float>({1, 2, 0, -1.5f}));
  // Clip-space inverse kept for the next change of the planes only.
  wa->clipPlanesChanged = 0x2;
  gc->clipPlanes[1][3] = 0.0f;
  swUpdateClipPlanes(gc.get(), wa);
  EXPECT_EQ(std::vector<float>(wa->userPlanes[1], wa->userPlanes[1] + 4), std::vector<float>({1, 2, 0, -2}));
}

TEST_F(SwClip, ALineCrossingAUserPlaneEndsOnIt) {
  // The eye-space plane x >= 0 with no projection.
  gc->enables.clipPlanes = 0x1;
  gc->clipPlanes[0][0] = 1.0f;
  SwWorkArea* wa = sw->workArea;
  wa->clipPlanesDirty = 1;
  swUpdateClipPlanes(gc.get(), wa);
  EXPECT_EQ(std::vector<float>(wa->userPlanes[0], wa->userPlanes[0] + 4), std::vector<float>({2, 0, 0, -1}));
  positions({{25, 50}, {75, 50}}, {0x40, 0});
  const std::vector<SwCall> got = draw(GL_LINES);
  EXPECT_EQ(xy(got), (XY{{50, 50, 75, 50}}));
  // Its distance to the plane at the new end is 0: clip x 0.
  ASSERT_EQ(got.size(), 1u);
}

TEST_F(SwClip, ATriangleCutByTheLeftPlaneBecomesAFan) {
  // (-50, 50) is outside; the cuts lie halfway along its two edges.
  positions({{-50, 50}, {50, 0}, {50, 100}}, {0x1, 0, 0});
  std::vector<SwCall> got = draw(GL_TRIANGLES);
  EXPECT_EQ(xy(got), (XY{{50, 100, 0, 75, 0, 25}, {50, 100, 0, 25, 50, 0}}));
  EXPECT_EQ(flags(got), (Flags{{1, 1, 1}, {1, 1, 1}})) << "filled: every edge flag 1";
  // The same outline: only the triangle's own (shortened) edges.
  gc->polygonFrontMode = GL_LINE;
  got = draw(GL_TRIANGLES);
  EXPECT_EQ(xy(got), (XY{{50, 100, 0, 75, 0, 25}, {50, 100, 0, 25, 50, 0}}));
  EXPECT_EQ(flags(got), (Flags{{1, 0, 0}, {0, 1, 1}}));
  // Flat shading: every clipped vertex takes the provoking vertex's colour.
  gc->polygonFrontMode = GL_FILL;
  gc->shadeModel = GL_FLAT;
  got = draw(GL_TRIANGLES);
  for (const SwCall& c : got) EXPECT_EQ(c.red, (std::vector<float>{0.2f, 0.2f, 0.2f}));
  // A quad that crosses the plane is clipped as one polygon.
  gc->shadeModel = GL_SMOOTH;
  positions({{-50, 0}, {50, 0}, {50, 100}, {-50, 100}}, {0x1, 0, 0, 0x1});
  EXPECT_EQ(xy(draw(GL_QUADS)), (XY{{0, 0, 50, 0, 50, 100}, {0, 0, 50, 100, 0, 100}}));
  // Outlined, the quad shows its shortened sides and not the cut.
  gc->polygonFrontMode = GL_LINE;
  const std::vector<SwCall> quadOutline = draw(GL_QUADS);
  EXPECT_EQ(xy(quadOutline), (XY{{0, 0, 50, 0, 50, 100}, {0, 0, 50, 100, 0, 100}}));
  EXPECT_EQ(flags(quadOutline), (Flags{{1, 1, 0}, {0, 1, 0}}));
  gc->polygonFrontMode = GL_FILL;
  // A quad strip of four that crosses a plane: one clipped quad, the same one.
  positions({{-50, 0}, {50, 0}, {-50, 100}, {50, 100}}, {0x1, 0, 0x1, 0});
  EXPECT_EQ(xy(draw(GL_QUAD_STRIP)), (XY{{0, 0, 50, 0, 50, 100}, {0, 0, 50, 100, 0, 100}}));
  // Outlined, the strip's quad shows its shortened sides and not the cut.
  gc->polygonFrontMode = GL_LINE;
  const std::vector<SwCall> outline = draw(GL_QUAD_STRIP);
  EXPECT_EQ(xy(outline), (XY{{0, 0, 50, 0, 50, 100}, {0, 0, 50, 100, 0, 100}}));
  EXPECT_EQ(flags(outline), (Flags{{1, 1, 0}, {0, 1, 0}}));
  gc->polygonFrontMode = GL_FILL;
  // Six vertices of strip: both quads are clipped and drawn.
  positions({{-50, 0}, {50, 0}, {-50, 50}, {50, 50}, {-50, 100}, {50, 100}}, {0x1, 0, 0x1, 0, 0x1, 0});
  EXPECT_EQ(xy(draw(GL_QUAD_STRIP)),
            (XY{{0, 0, 50, 0, 50, 50}, {0, 0, 50, 50, 0, 50}, {0, 50, 50, 50, 50, 100}, {0, 50, 50, 100, 0, 100}}));
}

TEST_F(SwClip, FlatShadedStripPiecesTakeTheColourOfTheirTriangle) {
  gc->shadeModel = GL_FLAT;
  positions({{-50, 0}, {50, 0}, {-50, 100}, {50, 100}}, {0x1, 0, 0x1, 0});
  const std::vector<SwCall> got = draw(GL_TRIANGLE_STRIP);
  ASSERT_FALSE(got.empty());
  // Triangle 0 provokes with V2 (red 0.2), triangle 1 with V3 (red 0.3).
  std::vector<float> reds;
  for (const SwCall& c : got) reds.push_back(c.red[0]);
  EXPECT_EQ(reds.front(), 0.2f);
  EXPECT_FLOAT_EQ(reds.back(), 0.3f);
}

TEST_F(SwClip, AnIndexedOutlineIsThePlainOne) {
  gc->polygonFrontMode = GL_LINE;
  positions({{-50, 50}, {50, 0}, {100, 50}, {50, 100}, {0, 90}}, {0x1, 0, 0, 0, 0});
  edgeFlags({1, 1, 0, 1, 1});
  const std::vector<SwCall> plain = draw(GL_POLYGON);
  indexed(std::vector<uint16_t>{0, 1, 2, 3, 4}, GL_UNSIGNED_SHORT);
  const std::vector<SwCall> viaIndices = draw(GL_POLYGON);
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(xy(viaIndices), xy(plain));
  EXPECT_EQ(flags(viaIndices), flags(plain));
  // The first fan triangle is clipped: its inner edge (V2 to V0) is not drawn.
  EXPECT_EQ(flags(plain).front(), (std::vector<int32_t>{0, 0, 0}));
}

// The clipper from clip-space positions: the W = 0 rule, the depth clamp and
// a depth range of no extent.
TEST_F(SwClip, ClipSpaceInputWindowDepthAndTheWZeroRule) {
  SwWorkArea* wa = sw->workArea;
  positions({{0, 0}, {0, 0}, {0, 0}});
  ASSERT_TRUE(swBindVertexBatch(gc.get()));
  auto setUp = [&](const std::vector<uint32_t>& codes, const float* clipSpace) {
    clip = codes;
    sw->clipCodes = clip.data();
    wa->clipVertexCount = wa->clipIndexCount = 0;
    wa->layout = 0x44, wa->strideFloats = 8, wa->batchVertices = reinterpret_cast<uint8_t*>(floats.data());
    wa->batchClipCodes = clip.data(), wa->batchClipSpace = clipSpace, wa->attributes = &sw->attributes;
    wa->flatShading = 0, wa->twoSided = 0, wa->yFlipped = 0, wa->userPlaneMask = 0;
  };
  auto vertex = [&](uint32_t k) {
    const float* f = reinterpret_cast<const float*>(wa->clipOutputVertices) + 8 * k;
    return std::vector<float>(f, f + 4);
  };
  // (0, 0, 0, 1) and (0.5, 0, 0, 1) inside, (-1, 0.5, 0, 0) left with W 0:
  // the inside vertices stand in for the crossings.
  const float wZero[12] = {0, 0, 0, 1, 0.5f, 0, 0, 1, -1, 0.5f, 0, 0};
  setUp({0, 0, 0x1}, wZero);
  EXPECT_EQ(swClipTriangle(wa, 0, 1, 2, 0, 0), 4u);
  EXPECT_EQ(vertex(0), (std::vector<float>{50, 50, 0.5f, 1}));
  EXPECT_EQ(vertex(1), (std::vector<float>{50, 50, 0.5f, 1}));
  EXPECT_EQ(vertex(2), (std::vector<float>{75, 50, 0.5f, 1}));
  EXPECT_EQ(vertex(3), (std::vector<float>{75, 50, 0.5f, 1}));
  EXPECT_EQ(wa->newVertexCount, 0u) << "no vertex was made";
  // A line from the far plane into the volume, beyond the left plane at its
  // start, with the depth range 0 to 2: window z stays within 0 to 1.
  gc->depthRange[1] = 2.0f;
  swUpdateViewportTransform(wa, gc.get());
  const float deep[8] = {-3, 0, 1, 1, 1, 0, 1, 1};
  setUp({0x1, 0}, deep);
  EXPECT_EQ(swClipLine(wa, 0, 1), 2u);
  EXPECT_EQ(vertex(0), (std::vector<float>{0, 50, 1, 1}));
  EXPECT_EQ(vertex(1), (std::vector<float>{100, 50, 1, 1}));
  EXPECT_EQ(wa->clipOutputIndices[0], 0u);
  EXPECT_EQ(wa->clipOutputIndices[1], 1u);
  // Far equal to near: normalised Z from window z takes the largest float as
  // the reciprocal of the depth scale, so z at the depth comes back as it.
  gc->depthRange[0] = gc->depthRange[1] = 0.5f;
  swUpdateViewportTransform(wa, gc.get());
  positions({{-50, 50, 0.5f}, {50, 50, 0.5f}}, {0x1, 0});
  const std::vector<SwCall> got = draw(GL_LINES);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(xy(got), (XY{{0, 50, 50, 50}}));
  const float* z = reinterpret_cast<const float*>(wa->clipOutputVertices) + 2;
  EXPECT_EQ(*z, 0.5f);
}

// After the near cut the new vertices are coded and the planes to visit are
// those of the cut polygon: a plane only the removed vertex was beyond is
// skipped, one a surviving vertex is beyond is visited (user planes too).
TEST_F(SwClip, TheNearCutCodesItsNewVertices) {
  SwWorkArea* wa = sw->workArea;
  // Clip space: A (0, 0, -2, 1) behind the near plane, B (0, 0, 0, 1),
  // C (0, 1.5, 0, 1) above the volume (window y 125) whatever its code says.
  const float cs[12] = {0, 0, -2, 1, 0, 0, 0, 1, 0, 1.5f, 0, 1};
  positions({{0, 0}, {0, 0}, {0, 0}});
  ASSERT_TRUE(swBindVertexBatch(gc.get()));
  wa->layout = 0x44, wa->strideFloats = 8, wa->batchVertices = reinterpret_cast<uint8_t*>(floats.data());
  wa->batchClipSpace = cs, wa->attributes = &sw->attributes;
  wa->flatShading = 0, wa->twoSided = 0, wa->yFlipped = 0;
  // User plane 0: Y <= W, which C lies beyond and the near cut's vertices not.
  wa->userPlanes[0][0] = 0, wa->userPlanes[0][1] = -1, wa->userPlanes[0][2] = 0, wa->userPlanes[0][3] = 1;
  struct Row {
    const char* what;
    uint32_t userPlanes;
    std::vector<uint32_t> codes;
    uint32_t n;
    float highestY;
  };
  const Row rows[] = {
      {"the top bit only on A: top is skipped", 0, {0x14, 0, 0}, 4, 125},
      {"the top bit on C: top is visited", 0, {0x14, 0, 0x4}, 5, 100},
      {"the user plane's bit only on A: skipped", 1, {0x50, 0, 0}, 4, 125},
      {"the user plane's bit on C: visited", 1, {0x10, 0, 0x40}, 5, 100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    clip = row.codes;
    wa->userPlaneMask = row.userPlanes;
    wa->batchClipCodes = clip.data();
    wa->clipVertexCount = wa->clipIndexCount = 0;
    EXPECT_EQ(swClipTriangle(wa, 0, 1, 2, 0, 0), row.n);
    float highest = -1;
    for (uint32_t k = 0; k < wa->clipVertexCount; ++k) {
      const float* v = reinterpret_cast<const float*>(wa->clipOutputVertices) + 8 * k;
      highest = v[1] > highest ? v[1] : highest;
      EXPECT_GE(v[2], 0.0f) << k;
    }
    EXPECT_FLOAT_EQ(highest, row.highestY);
  }
  // Two vertices behind the near plane: the cut leaves a triangle.
  const float two[12] = {0, 0, -2, 1, 0.5f, 0, -2, 1, 0, 0, 0, 1};
  wa->batchClipSpace = two;
  clip = {0x10, 0x10, 0};
  wa->batchClipCodes = clip.data();
  wa->userPlaneMask = 0;
  wa->clipVertexCount = wa->clipIndexCount = 0;
  EXPECT_EQ(swClipTriangle(wa, 0, 1, 2, 0, 0), 3u);
  EXPECT_EQ(wa->clipIndexCount, 3u);
}

}  // namespace
}  // namespace zticd
