// Feedback and selection: the feedback records of every feedback type with
// the values GL defines, the tokens of lines, polygons and pixel
// operations, the overflow of a full buffer, and the selection hits with
// their depth ranges, through the routines alone and through the primitive
// assembly of literal batches.
#include "sw_batch_support.h"
#include "swrast/sw_feedback.h"
#include "swrast/sw_polygon.h"
#include "swrast/sw_line.h"
#include "swrast/sw_point.h"

namespace zticd {
namespace {

class SwFeedback : public SwBatchFixture {
 protected:
  SwFeedback() {
    feedback(GL_3D, 64);
    gc->selection.minDepth = 1.0f, gc->selection.maxDepth = 0.0f;
    gc->frontFace = GL_CCW;
    gc->cullFaceMode = GL_BACK;
  }
  void feedback(uint32_t type, int32_t size) {
    buffer.assign(64, -7.0f);
    gc->feedback = {};
    gc->feedback.start = gc->feedback.write = buffer.data();
    gc->feedback.size = size;
    gc->feedback.type = type;
  }
  std::vector<float> written() const {
    return std::vector<float>(static_cast<const float*>(buffer.data()), static_cast<const float*>(gc->feedback.write));
  }
  static SwVertex vertex(float x, float y, float z, float red = 0.0f) {
    SwVertex v = {};
    v.x = x, v.y = y, v.z = z, v.invW = 0.5f, v.w = 2.0f;
    v.color = v.frontColor;
    v.secondaryColor = v.frontSecondaryColor;
    const float front[4] = {red, 0.2f, 0.3f, 0.4f}, back[4] = {0.9f, 0.8f, 0.7f, 0.6f}, tex[4] = {1, 2, 3, 4};
    std::memcpy(v.frontColor, front, 16);
    std::memcpy(v.backColor, back, 16);
    std::memcpy(v.texCoord[0], tex, 16);
    v.edgeFlag = 1;
    return v;
  }
  // The selectors as validation runs them, for the current render mode.
  void choose() {
    swChoosePointRoutine(gc.get());
    swChooseLineRoutine(gc.get());
    swChoosePolygonRoutine(gc.get());
  }
  // A batch through the assembly with the render mode's own routines, chosen
  // as the validation chooses them before the batch is bound.
  void drawChosen(uint32_t mode) {
    choose();
    gc->swHooks.prepareDraw(gc.get(), mode);
    gc->swHooks.drawEncoder(gc.get());
  }
  std::vector<float> buffer;
};

TEST_F(SwFeedback, APointHasTheRecordOfItsFeedbackType) {
  struct Row {
    uint32_t type;
    std::vector<float> want;
  };
  const Row rows[] = {
      {0x600, {1793, 10, 20}},
      {0x601, {1793, 10, 20, 0.5f}},
      {0x602, {1793, 10, 20, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f}},
      {0x603, {1793, 10, 20, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4}},
      {0x604, {1793, 10, 20, 0.5f, 2, 0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4}},
      {0x605, {1793}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    feedback(row.type, 64);
    SwVertex v = vertex(10, 20, 0.5f, 0.1f);
    swFeedbackPoint(gc.get(), &v);
    EXPECT_EQ(written(), row.want);
  }
  // The pixel operations' tokens with the raster vertex.
  feedback(GL_2D, 64);
  SwVertex r = vertex(3, 4, 0);
  swFeedbackDrawPixels(gc.get(), &r);
  swFeedbackCopyPixels(gc.get(), &r);
  swFeedbackBitmap(gc.get(), &r);
  EXPECT_EQ(written(), (std::vector<float>{1797, 3, 4, 1798, 3, 4, 1796, 3, 4}));
}

TEST_F(SwFeedback, AFullBufferStoresWhatFitsAndThenNothing) {
  feedback(GL_3D_COLOR, 5);
  SwVertex v = vertex(10, 20, 0.5f, 0.1f);
  swFeedbackPoint(gc.get(), &v);
  EXPECT_EQ(written(), (std::vector<float>{1793, 10, 20, 0.5f, 0.1f}));
  EXPECT_EQ(gc->feedback.overflow, 1);
  EXPECT_EQ(buffer[5], -7.0f);
  // A window y on a drawable whose rows run top first is turned back.
  feedback(GL_2D, 64);
  sw->yFlipped = 1, sw->flipHeight = 480;
  SwVertex w = vertex(0, 30, 0);
  swFeedbackPoint(gc.get(), &w);
  EXPECT_EQ(written(), (std::vector<float>{1793, 0, 450}));
}

TEST_F(SwFeedback, LinesWriteAResetTokenAfterAStippleRestart) {
  feedback(GL_2D, 64);
  numbered(3);
  drawChosen(GL_LINE_STRIP);
  EXPECT_EQ(written(), (std::vector<float>{1799, 0, 10, 1, 11, 1794, 1, 11, 2, 12}));
  // Independent lines restart at every segment.
  feedback(GL_2D, 64);
  numbered(4);
  drawChosen(GL_LINES);
  EXPECT_EQ(written(), (std::vector<float>{1799, 0, 10, 1, 11, 1799, 2, 12, 3, 13}));
  // A flat-shaded line takes its second vertex's colour for both.
  feedback(GL_3D_COLOR, 64);
  gc->shadeModel = GL_FLAT;
  sw->stippleContinues = 1;
  SwVertex a = vertex(0, 0, 0, 0.25f), b = vertex(1, 1, 1, 0.75f);
  swFeedbackLine(gc.get(), &a, &b);
  EXPECT_EQ(written(), (std::vector<float>{1794, 0, 0, 0, 0.75f, 0.2f, 0.3f, 0.4f, 1, 1, 1, 0.75f, 0.2f, 0.3f, 0.4f}));
  EXPECT_EQ(a.color, a.frontColor) << "restored";
}

TEST_F(SwFeedback, TrianglesByFaceAndPolygonMode) {
  feedback(GL_3D_COLOR, 64);
  choose();
  SwVertex a = vertex(0, 0, 0.1f, 0.1f), b = vertex(1, 0, 0.2f, 0.2f), c = vertex(0, 1, 0.3f, 0.3f);
  // Smooth: each vertex's own colour.
  sw->provokingVertex = &c;
  swFeedbackTriangle(gc.get(), &a, &b, &c);
  std::vector<float> want = {1795, 3};
  for (const SwVertex* v : {&a, &b, &c}) want.insert(want.end(), {v->x, v->y, v->z, v->z, 0.2f, 0.3f, 0.4f});
  EXPECT_EQ(written(), want);
  // Flat: the provoking vertex's colour three times.
  feedback(GL_3D_COLOR, 64);
  gc->shadeModel = GL_FLAT;
  swFeedbackTriangle(gc.get(), &a, &b, &c);
  want = {1795, 3};
  for (const SwVertex* v : {&a, &b, &c}) want.insert(want.end(), {v->x, v->y, v->z, 0.3f, 0.2f, 0.3f, 0.4f});
  EXPECT_EQ(written(), want);
  EXPECT_EQ(a.color, a.frontColor);
  EXPECT_EQ(c.color, c.frontColor);
  // Back-facing (clockwise) with back faces culled: nothing.
  gc->shadeModel = GL_SMOOTH;
  gc->enables.cullFace = 1;
  sw->rasterFlags |= RF_CULL_FACE;
  choose();
  feedback(GL_2D, 64);
  swFeedbackTriangle(gc.get(), &a, &c, &b);
  EXPECT_TRUE(written().empty());
  // Two-sided lighting, culling the front: the back face's colours.
  gc->cullFaceMode = GL_FRONT;
  sw->rasterFlags |= RF_TWO_SIDE;
  choose();
  feedback(GL_3D_COLOR, 64);
  swFeedbackTriangle(gc.get(), &a, &c, &b);
  ASSERT_EQ(written().size(), 23u);
  EXPECT_EQ(std::vector<float>(buffer.begin() + 5, buffer.begin() + 9), (std::vector<float>{0.9f, 0.8f, 0.7f, 0.6f}));
  swFeedbackTriangle(gc.get(), &a, &b, &c);
  EXPECT_EQ(written().size(), 23u) << "the front face is culled";
  SwVertex d = vertex(2, 0, 0), e = vertex(4, 0, 0);
  swFeedbackTriangle(gc.get(), &a, &d, &e);
  EXPECT_EQ(written().size(), 23u) << "no area: the face of a positive area, culled";
  // Culling both faces writes nothing for any triangle.
  gc->cullFaceMode = GL_FRONT_AND_BACK;
  choose();
  feedback(GL_2D, 64);
  sw->polygonRoutine(gc.get(), &a, &b, &c);
  sw->polygonRoutine(gc.get(), &a, &c, &b);
  EXPECT_TRUE(written().empty());
  // Point mode: the vertices whose edge flag is set.
  gc->enables.cullFace = 0;
  sw->rasterFlags &= ~RF_CULL_FACE;
  gc->polygonFrontMode = GL_POINT;
  choose();
  b.edgeFlag = 0;
  swFeedbackTriangle(gc.get(), &a, &b, &c);
  EXPECT_EQ(written(), (std::vector<float>{1793, 0, 0, 1793, 0, 1}));
}

TEST_F(SwFeedback, AnOutlinedQuadWritesItsFourSidesAndNoDiagonal) {
  feedback(GL_2D, 64);
  gc->polygonFrontMode = GL_LINE;
  positions({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  drawChosen(GL_QUADS);
  EXPECT_EQ(written(), (std::vector<float>{1799, 0, 0, 10, 0, 1794, 0, 10, 0, 0, 1794, 10, 0, 10, 10, 1794, 10, 10,
                                           0, 10}));
  // Filled, a polygon of five gives one polygon record per fan triangle.
  feedback(GL_2D, 64);
  gc->polygonFrontMode = GL_FILL;
  positions({{0, 0}, {10, 0}, {12, 5}, {5, 12}, {0, 10}});
  drawChosen(GL_POLYGON);
  EXPECT_EQ(written(), (std::vector<float>{1795, 3, 0, 0, 10, 0, 12, 5, 1795, 3, 0, 0, 12, 5, 5, 12,  //
                                           1795, 3, 0, 0, 5, 12, 0, 10}));
}

// Through the clipped routines: a clipped line strip restarts the stipple
// once; an outlined quad strip with a clipped vertex starts with a reset;
// an accepted outlined quad of a clipped batch hides its diagonal.
TEST_F(SwFeedback, ClippedBatchesWriteTheSameTokens) {
  gc->viewport = {0, 0, 100, 100};
  gc->depthRange[1] = 1.0f;
  swUpdateViewportTransform(sw->workArea, gc.get());
  feedback(GL_2D, 64);
  positions({{-50, 50}, {50, 50}, {50, 90}}, {0x1, 0, 0});
  drawChosen(GL_LINE_STRIP);
  EXPECT_EQ(written(), (std::vector<float>{1799, 0, 50, 50, 50, 1794, 50, 50, 50, 90}));
  feedback(GL_2D, 64);
  gc->polygonFrontMode = GL_LINE;
  sw->stippleContinues = 1;
  positions({{-50, 0}, {50, 0}, {-50, 100}, {50, 100}}, {0x1, 0, 0x1, 0});
  drawChosen(GL_QUAD_STRIP);
  ASSERT_FALSE(written().empty());
  EXPECT_EQ(written()[0], 1799.0f);
  // The first quad is inside, the second (with its clip bit) is rejected.
  feedback(GL_2D, 64);
  positions({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {-50, 0}, {-60, 0}, {-60, 10}, {-50, 10}}, {0, 0, 0, 0, 1, 1, 1, 1});
  drawChosen(GL_QUADS);
  EXPECT_EQ(written(), (std::vector<float>{1799, 0, 0, 10, 0, 1794, 0, 10, 0, 0, 1794, 10, 0, 10, 10, 1794, 10, 10,
                                           0, 10}));
}

// On a window whose rows run top first the vertex path may leave y as GL
// has it: the faces follow the batch's own orientation.
TEST_F(SwFeedback, FacesFollowTheBatchsOrientation) {
  device->yInverted = 1;
  gc->enables.cullFace = 1;
  sw->rasterFlags |= RF_CULL_FACE;
  feedback(GL_2D, 64);
  positions({{0, 0}, {10, 0}, {0, 10}});  // counter-clockwise in GL window y
  drawChosen(GL_TRIANGLES);
  EXPECT_EQ(written(), (std::vector<float>{1795, 3, 0, 0, 10, 0, 0, 10})) << "front: kept";
  feedback(GL_2D, 64);
  gc->swInput.windowYFlipped = 1, gc->swInput.windowFlipHeight = 10;
  positions({{0, 10}, {10, 10}, {0, 0}});  // the same triangle with y turned
  drawChosen(GL_TRIANGLES);
  EXPECT_EQ(written(), (std::vector<float>{1795, 3, 0, 0, 10, 0, 0, 10})) << "turned back for the record";
  feedback(GL_2D, 64);
  positions({{0, 10}, {0, 0}, {10, 10}});
  drawChosen(GL_TRIANGLES);
  EXPECT_TRUE(written().empty()) << "clockwise: culled";
}

TEST_F(SwFeedback, SelectionWidensTheHitsDepthRange) {
  gc->renderMode = GL_SELECT;
  choose();
  SwVertex p = vertex(0, 0, 0.5f), q = vertex(1, 0, 0.25f), r = vertex(0, 1, 0.75f);
  sw->pointRoutine(gc.get(), &p);
  EXPECT_EQ(gc->selection.hit, 1);
  EXPECT_EQ(gc->selection.minDepth, 0.5f);
  EXPECT_EQ(gc->selection.maxDepth, 0.5f);
  sw->lineRoutine(gc.get(), &q, &r);
  EXPECT_EQ(gc->selection.minDepth, 0.25f);
  EXPECT_EQ(gc->selection.maxDepth, 0.75f);
  // Culling: (0, 0), (1, 0), (0, 1) is front-facing for GL_CCW on a drawable
  // whose rows follow GL window y.
  struct Row {
    const char* what;
    uint32_t cull, frontFace;
    uint8_t flipped;
    bool reversed, hit;
  };
  const Row rows[] = {
      {"counter-clockwise, back faces culled", GL_BACK, GL_CCW, 0, false, true},
      {"clockwise, back faces culled", GL_BACK, GL_CCW, 0, true, false},
      {"front faces culled", GL_FRONT, GL_CCW, 0, false, false},
      {"front face clockwise", GL_BACK, GL_CW, 0, false, false},
      {"rows top first: the order turns", GL_BACK, GL_CCW, 1, true, true},
      {"both faces culled", GL_FRONT_AND_BACK, GL_CCW, 0, false, false},
  };
  gc->enables.cullFace = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    gc->selection.hit = 0;
    gc->cullFaceMode = row.cull, gc->frontFace = row.frontFace;
    sw->yFlipped = row.flipped;
    SwVertex a = vertex(0, 0, 0.1f), b = vertex(1, 0, 0.2f), c = vertex(0, 1, 0.3f);
    if (row.reversed) swSelectTriangle(gc.get(), &a, &c, &b);
    else swSelectTriangle(gc.get(), &a, &b, &c);
    EXPECT_EQ(gc->selection.hit, row.hit ? 1 : 0);
  }
  EXPECT_EQ(gc->selection.minDepth, 0.1f);
}

}  // namespace
}  // namespace zticd
