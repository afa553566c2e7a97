// glBegin and glEnd: the dispatch copy in force, the entry check, the
// trimming of incomplete primitives, the batches kept open across pairs and
// the index lists of the modes drawn indexed.
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

TEST_F(ImmediateTest, TheCopyInForceFollowsBeginAndEnd) {
  GlContext* gc = current();
  const struct {
    const char* when;
    void (*call)();
    int copy;
  } steps[] = {
      {"outside", [] {}, kDispatchA},
      {"after glBegin", [] { zticd::glBegin(GL_TRIANGLES); }, kDispatchB},
      {"after a vertex", [] { zticd::glVertex3f(1, 2, 3); }, kDispatchB},
      {"after glEnd", [] { zticd::glEnd(); }, kDispatchA},
      {"after a second glBegin", [] { zticd::glBegin(GL_POINTS); }, kDispatchB},
      {"after its glEnd", [] { zticd::glEnd(); }, kDispatchA},
  };
  for (const auto& s : steps) {
    s.call();
    EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(s.copy)) << s.when;
    EXPECT_EQ(batch().currentTableHeader, gc->dispatch[s.copy].slots) << s.when;
  }
  EXPECT_EQ(takeError(), 0u);
  // Outside the pair the position calls are the outside copy's do-nothing
  // entries; inside they are the immediate ones.
  EXPECT_EQ(gc->dispatch[kDispatchA].slots[kGlSlotVertex3f], reinterpret_cast<GlProc>(&nopVertex3f));
  EXPECT_EQ(gc->dispatch[kDispatchB].slots[kGlSlotVertex3f], reinterpret_cast<GlProc>(&imVertex3f));
  EXPECT_EQ(gc->dispatch[kDispatchC].slots[kGlSlotVertex3f], reinterpret_cast<GlProc>(&cmpVertex3f));
  EXPECT_EQ(gc->dispatch[kDispatchA].slots[kGlSlotEnd], reinterpret_cast<GlProc>(&curEnd));
}

TEST_F(ImmediateTest, WhileAListIsCompiledOnlyTheTableInForceSwitches) {
  GlContext* gc = current();
  gc->listMode = GL_COMPILE;
  gcSetActiveDispatch(gc, kDispatchCompile);
  imBegin(GL_LINES);
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchCompile));
  EXPECT_EQ(batch().currentTableHeader, gc->dispatch[kDispatchB].slots);
  imEnd();
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchCompile));
  EXPECT_EQ(batch().currentTableHeader, gc->dispatch[kDispatchA].slots);
  gc->listMode = 0;
  gcSetActiveDispatch(gc, kDispatchA);
}

TEST_F(ImmediateTest, EntryCheckAndBeginEndErrors) {
  GlContext* gc = current();
  const struct {
    const char* what;
    bool insideBegin;
    void (*call)();
    uint32_t error;
  } rows[] = {
      {"glBegin inside glBegin", true, [] { zticd::glBegin(GL_POINTS); }, GL_INVALID_OPERATION},
      {"glLineWidth inside", true, [] { zticd::glLineWidth(2.0f); }, GL_INVALID_OPERATION},
      {"glShadeModel inside", true, [] { zticd::glShadeModel(GL_FLAT); }, GL_INVALID_OPERATION},
      {"glEnd outside", false, [] { zticd::glEnd(); }, GL_INVALID_OPERATION},
      {"mode 14", false, [] { zticd::glBegin(14); }, GL_INVALID_ENUM},
      {"mode 0xFFFFFFFF", false, [] { zticd::glBegin(0xFFFFFFFFu); }, GL_INVALID_ENUM},
      {"a vertex outside", false, [] { zticd::glVertex3f(1, 2, 3); }, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.insideBegin) zticd::glBegin(GL_TRIANGLES);
    const uint32_t state = batch().DeferredMode;
    const uint32_t offset = gc->activeDispatchOffset;
    r.call();
    EXPECT_EQ(takeError(), r.error);
    EXPECT_EQ(batch().DeferredMode, state);
    EXPECT_EQ(gc->activeDispatchOffset, offset);
    EXPECT_EQ(vertexCount(), 0u);
    if (r.insideBegin) zticd::glEnd();
    EXPECT_EQ(takeError(), 0u);
  }
  // The first error stays.
  gc->errorLatch = GL_INVALID_VALUE;
  zticd::glBegin(20);
  zticd::glEnd();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
}

// Vertices each mode keeps at glEnd when the primitive is incomplete.
TEST_F(ImmediateTest, EndTrimsIncompletePrimitives) {
  current();
  const struct {
    GLenum mode;
    int given;
    uint32_t kept;
  } rows[] = {
      {GL_POINTS, 1, 1},          {GL_POINTS, 5, 5},          {GL_LINES, 1, 0},
      {GL_LINES, 5, 4},           {GL_LINES, 6, 6},           {GL_LINE_LOOP, 1, 0},
      {GL_LINE_LOOP, 3, 3},       {GL_LINE_STRIP, 1, 0},      {GL_LINE_STRIP, 2, 2},
      {GL_TRIANGLES, 2, 0},       {GL_TRIANGLES, 7, 6},       {GL_TRIANGLES, 8, 6},
      {GL_TRIANGLE_STRIP, 2, 0},  {GL_TRIANGLE_STRIP, 5, 5},  {GL_TRIANGLE_FAN, 2, 0},
      {GL_TRIANGLE_FAN, 4, 4},    {GL_QUADS, 3, 0},           {GL_QUADS, 7, 4},
      {GL_QUADS, 9, 8},           {GL_QUAD_STRIP, 3, 0},      {GL_QUAD_STRIP, 5, 4},
      {GL_QUAD_STRIP, 6, 6},      {GL_POLYGON, 2, 0},         {GL_POLYGON, 5, 5},
      {GL_LINES_ADJACENCY, 3, 0}, {GL_LINES_ADJACENCY, 5, 5}, {GL_LINE_STRIP_ADJACENCY, 4, 4},
      {GL_TRIANGLES_ADJACENCY, 5, 0}, {GL_TRIANGLES_ADJACENCY, 7, 7}, {GL_TRIANGLE_STRIP_ADJACENCY, 6, 6},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << ", " << r.given << " vertices");
    const uint32_t before = draws();
    primitive(r.mode, r.given);
    zticd::glFlush();  // a state call draws a kept-open batch
    if (r.kept == 0) {
      EXPECT_EQ(draws(), before);
    } else {
      ASSERT_EQ(draws(), before + 1);
      EXPECT_EQ(lastDraw().vertexCount, r.kept);
      EXPECT_EQ(lastDraw().batchMode, r.mode);
    }
    EXPECT_EQ(batch().DeferredMode, kDeferredNone);
    EXPECT_EQ(vertexCount(), 0u);
  }
}

// Without the redundant-vertices setting every glEnd draws what it got.
TEST_F(ImmediateTest, WithoutTheSettingEveryEndDrawsUntrimmed) {
  current();
  hwSettings.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK = 0;
  for (GLenum mode : {GL_TRIANGLES, GL_LINES, GL_TRIANGLE_STRIP, GL_LINE_LOOP}) {
    const uint32_t before = draws();
    primitive(mode, 7);
    ASSERT_EQ(draws(), before + 1) << mode;
    EXPECT_EQ(lastDraw().vertexCount, 7u);
    EXPECT_EQ(lastDraw().indexed, 0);
    EXPECT_EQ(batch().DeferredMode, kDeferredNone);
  }
}

TEST_F(ImmediateTest, ListModesStayOpenAcrossPairsUntilAStateCall) {
  GlContext* gc = current();
  primitive(GL_TRIANGLES, 3);
  EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchA));
  primitive(GL_TRIANGLES, 3, 3);
  EXPECT_EQ(draws(), 0u);
  EXPECT_EQ(vertexCount(), 6u);
  EXPECT_EQ(batch().primitiveFirst, 6u);
  zticd::glShadeModel(GL_FLAT);
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 6u);
  EXPECT_EQ(lastDraw().mode, static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(word(lastDraw(), 5, 0), 5.0f);
  EXPECT_EQ(word(lastDraw(), 5, 2), 15.0f);
  EXPECT_EQ(batch().DeferredMode, kDeferredNone);
  // A different list mode flushes first; a strip mode that is not filled
  // flushes at its glEnd.
  primitive(GL_TRIANGLES, 3);
  primitive(GL_POINTS, 2);
  EXPECT_EQ(draws(), 2u);
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_TRIANGLES));
  zticd::glFlush();
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_POINTS));
  gc->bothFacesFilled = 0;
  primitive(GL_TRIANGLE_STRIP, 4);
  EXPECT_EQ(draws(), 4u);
  EXPECT_EQ(lastDraw().indexed, 0);
  EXPECT_EQ(batch().DeferredMode, kDeferredNone);
}

TEST_F(ImmediateTest, IndexListsOfTheIndexedModes) {
  current();
  const struct {
    GLenum mode;
    int vertices;
    uint32_t drawMode;
    std::vector<uint16_t> indices;
  } rows[] = {
      {GL_LINE_LOOP, 4, GL_LINES, {0, 1, 1, 2, 2, 3, 3, 0}},
      {GL_LINE_STRIP, 4, GL_LINES, {0, 1, 1, 2, 2, 3}},
      {GL_TRIANGLE_STRIP, 5, GL_TRIANGLES, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {GL_TRIANGLE_FAN, 5, GL_TRIANGLES, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {GL_QUAD_STRIP, 6, GL_TRIANGLES, {0, 1, 3, 2, 0, 3, 2, 3, 5, 4, 2, 5}},
      {GL_POLYGON, 5, GL_TRIANGLES, {1, 2, 0, 2, 3, 0, 3, 4, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode);
    primitive(r.mode, r.vertices);
    EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen) << "indexed primitives keep the batch open";
    zticd::glFlush();
    EXPECT_EQ(lastDraw().indexed, 1);
    EXPECT_EQ(lastDraw().mode, r.drawMode);
    EXPECT_EQ(indices(lastDraw()), r.indices);
  }
}

TEST_F(ImmediateTest, LinesJoinAStripAsIndicesUpTo199Vertices) {
  current();
  primitive(GL_LINES, 10);
  primitive(GL_LINE_STRIP, 3, 10);
  EXPECT_EQ(draws(), 0u);
  zticd::glFlush();
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 13u);
  EXPECT_EQ(lastDraw().mode, static_cast<uint32_t>(GL_LINES));
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_LINE_STRIP));
  EXPECT_EQ(indices(lastDraw()),
            (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 12}));
  // With 200 line vertices the lines are drawn first.
  primitive(GL_LINES, 200);
  primitive(GL_LINE_STRIP, 3);
  ASSERT_EQ(draws(), 2u);
  EXPECT_EQ(lastDraw().vertexCount, 200u);
  EXPECT_EQ(lastDraw().indexed, 0);
  // Triangles join a filled strip family the same way; lines do not.
  zticd::glFlush();
  primitive(GL_TRIANGLES, 3);
  primitive(GL_TRIANGLE_FAN, 4, 3);
  zticd::glFlush();
  EXPECT_EQ(indices(lastDraw()), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_TRIANGLE_STRIP));
  const uint32_t before = draws();
  primitive(GL_LINE_STRIP, 2);
  primitive(GL_TRIANGLE_STRIP, 3);
  EXPECT_EQ(draws(), before + 1) << "a line batch is drawn before triangles start";
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_LINE_STRIP));
  // A filled strip batch takes list primitives of its family as they are.
  zticd::glFlush();
  primitive(GL_TRIANGLE_STRIP, 4);
  primitive(GL_TRIANGLES, 3, 4);
  EXPECT_EQ(draws(), before + 2);
  zticd::glFlush();
  ASSERT_EQ(draws(), before + 3);
  EXPECT_EQ(indices(lastDraw()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
  EXPECT_EQ(batch().heldBack, 0u);
  EXPECT_EQ(batch().carriedCount, 0u);
}

// What the pipeline consumes decides which attributes a vertex must carry.
TEST_F(ImmediateTest, ConsumedAttributesFollowThePipelineState) {
  GlContext* gc = current();
  const struct {
    const char* what;
    void (*set)(GlContext*);
    uint32_t mask;
  } rows[] = {
      {"unlit", [](GlContext*) {}, 0x9},
      {"lit", [](GlContext* g) { g->enables.lighting = 1; }, 0x5},
      {"lit with colour material", [](GlContext* g) { g->enables.lighting = 1, g->enables.colorMaterial = 1; }, 0xD},
      {"unlit with colour sum", [](GlContext* g) { g->enables.colorSum = 1; }, 0x19},
      {"fog from the coordinate", [](GlContext* g) { g->enables.fog = 1, g->fogCoordSource = GL_FOG_COORDINATE; }, 0x29},
      {"fog from the depth", [](GlContext* g) { g->enables.fog = 1, g->fogCoordSource = GL_FRAGMENT_DEPTH; }, 0x9},
      {"units 0 and 7", [](GlContext* g) { g->enabledUnitsMask = 0x81; }, 0x8109},
      {"unit 8 has no attribute", [](GlContext* g) { g->enabledUnitsMask = 0x100; }, 0x9},
      {"unfilled polygons", [](GlContext* g) { g->bothFacesFilled = 0; }, 0x49},
      {"vertex program", [](GlContext* g) { g->enables.vertexProgram = 1, g->enabledUnitsMask = 1; }, 0},
      {"fragment program", [](GlContext* g) { g->enables.fragmentProgram = 1, g->enabledUnitsMask = 1; }, 0x9},
      {"feedback with texture", [](GlContext* g) { g->renderMode = GL_FEEDBACK, g->feedback.type = GL_3D_COLOR_TEXTURE; }, 0x109},
      {"feedback 4D", [](GlContext* g) { g->renderMode = GL_FEEDBACK, g->feedback.type = GL_4D_COLOR_TEXTURE; }, 0x109},
      {"feedback without texture", [](GlContext* g) { g->renderMode = GL_FEEDBACK, g->feedback.type = GL_3D_COLOR; }, 0x9},
      {"texture in render mode", [](GlContext* g) { g->feedback.type = GL_3D_COLOR_TEXTURE; }, 0x9},
      {"override", [](GlContext* g) { g->batch.consumedOverride = 1, g->batch.consumedOverrideMask = 0x1234; }, 0x1234},
  };
  const EnableGroup enables = gc->enables;
  const uint32_t fogSource = gc->fogCoordSource;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    gc->enables = enables;
    gc->enabledUnitsMask = 0;
    gc->bothFacesFilled = 1;
    gc->renderMode = GL_RENDER;
    gc->feedback.type = 0;
    gc->fogCoordSource = fogSource;
    batch().consumedOverride = 0;
    r.set(gc);
    EXPECT_EQ(vcGetConsumedAttributes(gc), r.mask);
    // A primitive start recomputes a stale mask and narrows it by the mode.
    gc->consumedAttributesStale = 1;
    zticd::glBegin(GL_POINTS);
    EXPECT_EQ(batch().consumedMask, r.mask);
    EXPECT_EQ(batch().completeMask, r.mask & ~0x40u);
    EXPECT_EQ(gc->consumedAttributesStale, 0);
    zticd::glEnd();
    zticd::glBegin(GL_TRIANGLES);
    EXPECT_EQ(batch().completeMask, r.mask) << "triangles keep the edge flag";
    zticd::glEnd();
  }
  // A stored override of 2 or more keeps the mask as it is.
  batch().consumedOverride = 2;
  batch().consumedMask = 0x77;
  vcGetConsumedAttributes(gc);
  EXPECT_EQ(batch().consumedMask, 0x77u);
  batch().consumedOverride = 0;
}

}  // namespace
}  // namespace zticd_test
