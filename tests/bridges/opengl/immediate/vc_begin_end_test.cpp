// glBegin and glEnd: the dispatch copy in force, the entry check, the
// trimming of incomplete primitives, the batches kept open across pairs and
// the index lists of the modes drawn indexed.
#include "immediate_test_support.h"

#include "glcore/state_neighbours.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Runs one sequence of calls and checks after each which dispatch copy is in force. The steps
// share state, so their order is part of the test: the vertex step only makes sense after the
// glBegin before it, and the second pair shows that glEnd left the context ready for another
// glBegin.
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
    // The copy in force is recorded in two places, as an offset in the context and as a table
    // pointer in the batch. Outside list compilation both must name the same copy, so each step
    // compares them separately.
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

// While a display list is compiled the two records part. The context's offset stays on the compile
// copy through the whole pair, and only the batch's table pointer moves to copy B at the begin and
// back to A at the end.
TEST_F(ImmediateTest, WhileAListIsCompiledOnlyTheTableInForceSwitches) {
  GlContext* gc = current();
  gc->listMode = GL_COMPILE;
  gcSetActiveDispatch(gc, kDispatchCompile);
  // The immediate entries are called directly rather than through glBegin and glEnd, so the result
  // does not depend on what the compile copy holds in those slots.
  imBegin(GL_LINES);
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchCompile));
  EXPECT_EQ(batch().currentTableHeader, gc->dispatch[kDispatchB].slots);
  imEnd();
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchCompile));
  EXPECT_EQ(batch().currentTableHeader, gc->dispatch[kDispatchA].slots);
  gc->listMode = 0;
  gcSetActiveDispatch(gc, kDispatchA);
}

// Each rejected call must set its error and change nothing else: the deferred mode, the dispatch
// offset and the vertex count are compared with their values from just before the call. A vertex
// outside a pair is the exception among the rows, being ignored without an error.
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
    // The pair is opened before the two snapshots are taken, so that they describe the state
    // inside it. Taken earlier, they would differ through this glBegin alone.
    if (r.insideBegin) zticd::glBegin(GL_TRIANGLES);
    const uint32_t state = batch().DeferredMode;
    const uint32_t offset = gc->activeDispatchOffset;
    r.call();
    EXPECT_EQ(takeError(), r.error);
    EXPECT_EQ(batch().DeferredMode, state);
    EXPECT_EQ(gc->activeDispatchOffset, offset);
    EXPECT_EQ(vertexCount(), 0u);
    // A rejected call inside the pair must leave the primitive open, so this glEnd has to succeed.
    // The check after it would find GL_INVALID_OPERATION if the failed call had closed the pair.
    if (r.insideBegin) zticd::glEnd();
    EXPECT_EQ(takeError(), 0u);
  }
  // The first error stays.
  gc->errorLatch = GL_INVALID_VALUE;
  // On their own these two calls would give GL_INVALID_ENUM, because 20 is no primitive mode, and
  // GL_INVALID_OPERATION, because nothing was opened. Neither may replace the GL_INVALID_VALUE
  // already latched.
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
    // List modes are cut to whole primitives: 8 triangle vertices keep 8 - 8 % 3 = 6, and 7 quad
    // vertices keep 4. Strips, fans, loops and polygons keep everything from their minimum
    // upwards, except that a quad strip also drops an odd last vertex, 5 becoming 4. Adjacency
    // modes are dropped below their minimum but not cut to a multiple, so 5 line-adjacency
    // vertices stay 5.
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
    // With nothing kept there must be no draw at all, not a draw of zero vertices.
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
// The dropped vertices leave every stream: the current values come from the
// last vertex that stays.
TEST_F(ImmediateTest, TrimmedVerticesLeaveTheCurrentValues) {
  GlContext* gc = current();
  const struct {
    GLenum mode;
    int given;
    // This is the colour of the last vertex that survives trimming. Four vertices given as
    // triangles lose number 3, so the current colour is that of number 2, blue; three given as
    // lines lose number 2, which leaves the green of number 1.
    float expected[4];
  } rows[] = {
      {GL_TRIANGLES, 4, {0.0f, 0.0f, 1.0f, 1.0f}},
      {GL_TRIANGLES, 3, {0.0f, 0.0f, 1.0f, 1.0f}},
      {GL_LINES, 3, {0.0f, 1.0f, 0.0f, 1.0f}},
      {GL_QUADS, 4, {1.0f, 1.0f, 1.0f, 1.0f}},
  };
  const float colours[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode << ", " << r.given << " vertices");
    // Grey occurs in no row's expected colour, so a current colour that was never updated from the
    // batch fails the comparison.
    zticd::glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    zticd::glBegin(r.mode);
    for (int i = 0; i < r.given; ++i) {
      zticd::glColor4f(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
      zticd::glVertex3f(static_cast<float>(i), 0.0f, 0.0f);
    }
    zticd::glEnd();
    zticd::glFlush();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(gc->currentColor[k], r.expected[k]) << k;
  }
}

// A flush in the middle of a primitive empties the batch but keeps its layout. The write pointer
// and layout base return to the start of the buffer, and the position stream's first pointer to
// the start plus the stream's unchanged offset.
TEST_F(ImmediateTest, ADeferredFlushRestartsTheBatchAndItsCounter) {
  GlContext* gc = current();
  zticd::glBegin(GL_TRIANGLES);
  for (int i = 0; i < 4; ++i) zticd::glVertex3f(static_cast<float>(i), 0.0f, 0.0f);
  // An arbitrary non-zero count is planted so that the reset to zero can be seen.
  gc->primitiveDrawnCount = 77;
  const uint32_t flushes = gcStateNeighbourCalls.flushPrimitiveBatch;
  vcFlushDeferredBatch(gc);
  EXPECT_EQ(gcStateNeighbourCalls.flushPrimitiveBatch, flushes + 1);
  EXPECT_EQ(gc->primitiveDrawnCount, 0u);
  EXPECT_EQ(vertexCount(), 0u);
  EXPECT_EQ(batch().vertexWrite, batch().vertexBuffer);
  EXPECT_EQ(batch().layoutBase, batch().vertexBuffer);
  const AttributeStream& p = batch().streams[kVcAttrPosition];
  EXPECT_EQ(p.first, batch().vertexBuffer + p.offset);
  EXPECT_EQ(p.count, 0u);
  EXPECT_EQ(batch().DeferredMode, kDeferredInBegin) << "the primitive stays open";
  zticd::glEnd();
}

TEST_F(ImmediateTest, WithoutTheSettingEveryEndDrawsUntrimmed) {
  current();
  // Seven vertices are incomplete for both triangles and lines, yet with this setting off all
  // seven are drawn. The strip and the loop are drawn without an index list as well, and nothing
  // stays open after glEnd.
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
  // The third argument numbers the vertices on from 3, so the joined batch holds vertices 0 to 5
  // and vertex 5 lies at (5, 10, 15). The checks after the flush read its x and z to show that the
  // second pair was appended and did not overwrite the first.
  primitive(GL_TRIANGLES, 3, 3);
  EXPECT_EQ(draws(), 0u);
  EXPECT_EQ(vertexCount(), 6u);
  // After a glEnd that keeps the batch open, this index stands just past the vertices stored so
  // far, where the next joining primitive begins.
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
  // Points cannot join the triangles, so the second draw happens at this pair's glBegin, while the
  // points themselves wait for the glFlush that follows.
  primitive(GL_POINTS, 2);
  EXPECT_EQ(draws(), 2u);
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_TRIANGLES));
  zticd::glFlush();
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_POINTS));
  // With polygons not filled the strip is neither turned into triangle indices nor kept open. Its
  // glEnd makes the fourth draw of the test: two triangle batches, the points and this strip.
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
    // In a strip every second triangle swaps its first two vertices to keep the winding, hence 2,
    // 1, 3 after 0, 1, 2. Triangles end in the vertex whose colour GL uses for flat shading: both
    // halves of the first strip quad end in 3, and polygon triangles end in 0, since a polygon
    // takes the colour of its first vertex.
    std::vector<uint16_t> indices;
  } rows[] = {
      {GL_LINE_LOOP, 4, GL_LINES, {0, 1, 1, 2, 2, 3, 3, 0}},
      {GL_LINE_STRIP, 4, GL_LINES, {0, 1, 1, 2, 2, 3}},
      {GL_LINE_STRIP, 2, GL_LINES, {0, 1}},
      {GL_LINE_LOOP, 2, GL_LINES, {0, 1, 1, 0}},
      {GL_TRIANGLE_STRIP, 5, GL_TRIANGLES, {0, 1, 2, 2, 1, 3, 2, 3, 4}},
      {GL_TRIANGLE_FAN, 5, GL_TRIANGLES, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {GL_QUAD_STRIP, 6, GL_TRIANGLES, {0, 1, 3, 2, 0, 3, 2, 3, 5, 4, 2, 5}},
      {GL_POLYGON, 5, GL_TRIANGLES, {1, 2, 0, 2, 3, 0, 3, 4, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode);
    primitive(r.mode, r.vertices);
    // This is checked before the flush, because glFlush draws the batch and closes it.
    EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen) << "indexed primitives keep the batch open";
    zticd::glFlush();
    EXPECT_EQ(lastDraw().indexed, 1);
    EXPECT_EQ(lastDraw().mode, r.drawMode);
    EXPECT_EQ(indices(lastDraw()), r.indices);
  }
}

// A triangle-family primitive joining a filled list batch turns the list
// into indices first: each quad as (a, b, d), (b, c, d), triangles as they
// come; the joining fan or strip follows with its own triangles.
TEST_F(ImmediateTest, AListBatchJoinedByAFanOrStripBecomesTriangleIndices) {
  current();
  const struct {
    GLenum first;
    int vertices;
    GLenum second;
    int secondVertices;
    // The indices count from the start of the batch, not of the primitive. After 8 quad vertices
    // the fan's centre is 8, giving 8, 9, 10 and 8, 10, 11; after 6 triangle vertices the strip
    // gives 6, 7, 8 and 8, 7, 9.
    std::vector<uint16_t> indices;
  } rows[] = {
      {GL_QUADS, 8, GL_TRIANGLE_FAN, 4, {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7, 8, 9, 10, 8, 10, 11}},
      {GL_TRIANGLES, 6, GL_TRIANGLE_STRIP, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 9}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.first << " then " << r.second);
    primitive(r.first, r.vertices);
    primitive(r.second, r.secondVertices, r.vertices);
    // The count is taken after both primitives, so a draw made too early at the second glBegin
    // would not show in it. The vertex count checked below does show it: it must be the sum of
    // both, 8 + 4 = 12 in the first row.
    const uint32_t before = draws();
    zticd::glFlush();
    ASSERT_EQ(draws(), before + 1);
    EXPECT_EQ(lastDraw().vertexCount, static_cast<uint32_t>(r.vertices + r.secondVertices));
    EXPECT_EQ(lastDraw().indexed, 1);
    EXPECT_EQ(lastDraw().mode, static_cast<uint32_t>(GL_TRIANGLES));
    EXPECT_EQ(indices(lastDraw()), r.indices);
  }
}

TEST_F(ImmediateTest, LinesJoinAStripAsIndicesUpTo199Vertices) {
  current();
  // Ten line vertices become indices 0 to 9 as they are, and the strip of three adds 10, 11 and
  // 11, 12: 13 vertices and 14 indices in one draw.
  primitive(GL_LINES, 10);
  primitive(GL_LINE_STRIP, 3, 10);
  EXPECT_EQ(draws(), 0u);
  zticd::glFlush();
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 13u);
  EXPECT_EQ(lastDraw().mode, static_cast<uint32_t>(GL_LINES));
  // Joining changes the batch's own mode to that of the strip family, while the mode handed to the
  // draw is GL_LINES because strips are expanded into separate segments.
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
  // The batch mode names the family rather than the primitive that joined: a fan was added, yet
  // the batch counts as a triangle strip.
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_TRIANGLE_STRIP));
  const uint32_t before = draws();
  primitive(GL_LINE_STRIP, 2);
  primitive(GL_TRIANGLE_STRIP, 3);
  EXPECT_EQ(draws(), before + 1) << "a line batch is drawn before triangles start";
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_LINE_STRIP));
  // A filled strip batch takes list primitives of its family as they are.
  zticd::glFlush();
  // The flush before this drew the pending triangle strip, which is the second draw since the
  // count was saved. This strip and the triangles after it must add none until the next flush
  // makes the third.
  primitive(GL_TRIANGLE_STRIP, 4);
  primitive(GL_TRIANGLES, 3, 4);
  EXPECT_EQ(draws(), before + 2);
  zticd::glFlush();
  ASSERT_EQ(draws(), before + 3);
  EXPECT_EQ(indices(lastDraw()), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3, 4, 5, 6}));
  EXPECT_EQ(batch().heldBack, 0u);
  EXPECT_EQ(batch().carriedCount, 0u);
}

// Unit u generates coordinate c in mode m, and the unit is enabled.
void texGen(GlContext* gc, int u, int c, uint32_t m) {
  // The unit's bit is added and other units keep theirs. A row that needs the unit disabled
  // therefore sets the mask after calling this. The shift is done in 64 bits to match the mask.
  gc->enabledUnitsMask |= uint64_t{1} << u;
  gc->enables.units[u].texGen[c] = 1;
  gc->textureUnits[u].texGen[c].mode = m;
}

// A linked GLSL program in use with the given stages and the attribute
// slots and fragment-stage inputs its link left.
void glsl(GlContext* gc, uint8_t vertex, uint8_t fragment, uint32_t attributeSlots, uint32_t fragmentInputs) {
  // The context keeps a pointer to this object after the function returns, so it must outlive the
  // call. There is only one, cleared and refilled each time, so a second call also changes the
  // program set by the first.
  static GlslProgramObject program;
  program = {};
  program.attributeSlotMask = attributeSlots;
  program.inputMask = fragmentInputs;
  gc->glslInUse = {&program, vertex, 0, fragment};
}

// Which primitives a kept-open batch takes in: a list batch of up to 199
// vertices becomes indices, a strip-family batch takes the triangle family;
// lines never join triangles and adjacency modes never join a strip batch.
TEST_F(ImmediateTest, AKeptOpenBatchJoinsWithinItsFamilyAndLimit) {
  GlContext* gc = current();
  const struct {
    GLenum first;
    // The counts lie on either side of the 199 limit as closely as whole primitives allow: 198 and
    // 201 for triangles, 196 and 200 for quads, 198 and 200 for lines.
    int vertices;
    GLenum second;
    int secondVertices;
    bool filled;
    bool joins;
  } rows[] = {
      {GL_TRIANGLES, 198, GL_TRIANGLE_STRIP, 3, true, true},
      {GL_TRIANGLES, 201, GL_TRIANGLE_STRIP, 3, true, false},
      {GL_QUADS, 196, GL_TRIANGLE_FAN, 3, true, true},
      {GL_QUADS, 200, GL_TRIANGLE_FAN, 3, true, false},
      {GL_TRIANGLES, 3, GL_POLYGON, 3, false, false},
      {GL_TRIANGLE_STRIP, 4, GL_QUADS, 4, true, true},
      {GL_TRIANGLE_FAN, 4, GL_TRIANGLES, 3, true, true},
      {GL_POLYGON, 4, GL_QUAD_STRIP, 4, true, true},
      {GL_QUAD_STRIP, 4, GL_TRIANGLES, 3, true, true},
      {GL_TRIANGLE_STRIP, 4, GL_TRIANGLES_ADJACENCY, 6, true, false},
      {GL_TRIANGLE_STRIP, 4, GL_LINES, 2, true, false},
      {GL_LINE_STRIP, 3, GL_TRIANGLES, 3, true, false},
      {GL_LINE_LOOP, 3, GL_LINES, 2, true, true},
      {GL_LINE_STRIP, 3, GL_LINE_LOOP, 3, true, true},
      {GL_LINES, 198, GL_LINE_LOOP, 3, true, true},
      {GL_LINES, 200, GL_LINE_STRIP, 3, true, false},
      {GL_LINES, 4, GL_TRIANGLES, 3, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.first << " x " << r.vertices << " then " << r.second);
    gc->bothFacesFilled = r.filled ? 1 : 0;
    primitive(r.first, r.vertices);
    const uint32_t before = draws();
    // The second primitive is opened by hand because the decision to join falls in glBegin. The
    // draw count has to be read before any vertex of the new primitive arrives.
    zticd::glBegin(r.second);
    EXPECT_EQ(draws(), before + (r.joins ? 0u : 1u)) << "the kept-open batch is drawn first";
    for (int i = r.vertices; i < r.vertices + r.secondVertices; ++i)
      zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
    zticd::glEnd();
    zticd::glFlush();
    if (r.joins) EXPECT_EQ(lastDraw().vertexCount, static_cast<uint32_t>(r.vertices + r.secondVertices));
  }
  gc->bothFacesFilled = 1;
}

// A colour mask held back while a batch is kept open: the next glBegin draws
// the batch, applies the mask and starts its primitive afresh.
TEST_F(ImmediateTest, AHeldBackColourMaskMakesTheNextBeginStartAfresh) {
  GlContext* gc = current();
  primitive(GL_TRIANGLE_STRIP, 4);
  // Unlike glShadeModel, which draws a kept-open batch at once, this call leaves the batch open
  // and only marks the change in the pending flags, as bit 0x10.
  zticd::glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
  ASSERT_EQ(batch().DeferredMode, kDeferredImmediateOpen) << "the mask is held back";
  ASSERT_NE(batch().pendingStateFlags & 0x10u, 0u);
  const uint32_t before = draws();
  zticd::glBegin(GL_LINES);
  EXPECT_EQ(draws(), before + 1);
  EXPECT_EQ(batch().pendingStateFlags & 0x10u, 0u);
  // The batch now belongs to the new primitive: its mode is GL_LINES and the index list of the
  // expanded strip is gone. The two vertices that follow are then drawn alone.
  EXPECT_EQ(batch().batchMode, static_cast<uint32_t>(GL_LINES));
  EXPECT_EQ(batch().indexed, 0);
  zticd::glVertex3f(0.0f, 0.0f, 0.0f);
  zticd::glVertex3f(1.0f, 0.0f, 0.0f);
  zticd::glEnd();
  zticd::glFlush();
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_LINES));
  EXPECT_EQ(lastDraw().vertexCount, 2u);
  zticd::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  (void)gc;
}

// What the pipeline consumes decides which attributes a vertex must carry.
TEST_F(ImmediateTest, ConsumedAttributesFollowThePipelineState) {
  GlContext* gc = current();
  const struct {
    const char* what;
    void (*set)(GlContext*);
    // The rows show the bits: 0x1 position, 0x4 normal, 0x8 colour, 0x10 secondary colour, 0x20
    // fog coordinate, 0x40 edge flag, and 0x100 shifted left by the unit for the coordinates of
    // units 0 to 7. Units 0 and 7 thus add 0x100 and 0x8000 to the unlit 0x9, giving 0x8109.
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
      // A bound ARB program's inputs: position, colour and texture coordinate
      // 0 in place of the fixed-function set; a fragment program's texture
      // coordinates 0 and 1 in place of the enabled units.
      {"vertex program reading three inputs",
       [](GlContext* g) { g->enables.vertexProgram = 1, g->enables.lighting = 1, g->arb.current[0]->inputUsage = 0x109; },
       0x109},
      {"fragment program reading two coordinates",
       [](GlContext* g) { g->enables.fragmentProgram = 1, g->enabledUnitsMask = 4, g->arb.current[1]->inputUsage = 0x300; },
       0x309},
      {"both programs", [](GlContext* g) {
         g->enables.vertexProgram = 1, g->enables.fragmentProgram = 1;
         // The vertex program's inputs decide alone: the coordinates 0x300 read by the fragment
         // program add nothing to 0x5.
         g->arb.current[0]->inputUsage = 0x5, g->arb.current[1]->inputUsage = 0x300;
       }, 0x5},
      {"feedback with texture", [](GlContext* g) { g->renderMode = GL_FEEDBACK, g->feedback.type = GL_3D_COLOR_TEXTURE; }, 0x109},
      {"feedback 4D", [](GlContext* g) { g->renderMode = GL_FEEDBACK, g->feedback.type = GL_4D_COLOR_TEXTURE; }, 0x109},
      {"feedback without texture", [](GlContext* g) { g->renderMode = GL_FEEDBACK, g->feedback.type = GL_3D_COLOR; }, 0x9},
      {"texture in render mode", [](GlContext* g) { g->feedback.type = GL_3D_COLOR_TEXTURE; }, 0x9},
      {"override", [](GlContext* g) { g->batch.consumedOverride = 1, g->batch.consumedOverrideMask = 0x1234; }, 0x1234},
      // Coordinates generated from the normal consume it.
      {"sphere map on S", [](GlContext* g) { texGen(g, 0, 0, GL_SPHERE_MAP); }, 0x10D},
      {"normal map on T", [](GlContext* g) { texGen(g, 0, 1, GL_NORMAL_MAP); }, 0x10D},
      {"reflection map on R", [](GlContext* g) { texGen(g, 0, 2, GL_REFLECTION_MAP); }, 0x10D},
      {"reflection map on S", [](GlContext* g) { texGen(g, 0, 0, GL_REFLECTION_MAP); }, 0x10D},
      {"sphere map on R", [](GlContext* g) { texGen(g, 0, 2, GL_SPHERE_MAP); }, 0x109},
      {"normal map on Q", [](GlContext* g) { texGen(g, 0, 3, GL_NORMAL_MAP); }, 0x109},
      {"eye linear on S", [](GlContext* g) { texGen(g, 0, 0, GL_EYE_LINEAR); }, 0x109},
      {"sphere map switched off", [](GlContext* g) { texGen(g, 0, 0, GL_SPHERE_MAP), g->enables.units[0].texGen[0] = 0; }, 0x109},
      {"sphere map on unit 3", [](GlContext* g) { texGen(g, 3, 1, GL_SPHERE_MAP); }, 0x80D},
      {"sphere map on a disabled unit", [](GlContext* g) { texGen(g, 1, 0, GL_SPHERE_MAP), g->enabledUnitsMask = 1; }, 0x109},
      {"sphere map under a fragment program", [](GlContext* g) { texGen(g, 0, 0, GL_SPHERE_MAP), g->enables.fragmentProgram = 1; }, 0x9},
      // A GLSL vertex stage's attribute slots (position, secondary colour,
      // fog coordinate, generic 6) in place of the fixed-function set and
      // the enabled units; a fragment stage's texture-coordinate inputs (unit
      // 1 beside the colours) in place of the enabled units.
      {"GLSL vertex stage", [](GlContext* g) {
         // Lighting and unit 0 are switched on to show that they no longer count once a vertex
         // stage is in use. Fixed-function state would have given 0x105.
         glsl(g, 1, 0, 0x00400031, 0), g->enables.lighting = 1, g->enabledUnitsMask = 1;
       }, 0x00400031},
      {"GLSL vertex stage over an ARB vertex program", [](GlContext* g) {
         glsl(g, 1, 0, 0x80000001, 0), g->enables.vertexProgram = 1, g->arb.current[0]->inputUsage = 0x109;
       }, 0x80000001},
      {"GLSL fragment stage alone", [](GlContext* g) { glsl(g, 0, 1, 0xFFFF, 0x0218), g->enabledUnitsMask = 1; }, 0x209},
      {"GLSL fragment stage over an ARB fragment program", [](GlContext* g) {
         // Only the texture-coordinate bits of the fragment inputs are taken over. Of 0x218 that
         // is 0x200, which joins the fixed-function 0x9 to make 0x209; the secondary colour bit
         // 0x10 is not added, nor is the ARB program's 0x100.
         glsl(g, 0, 1, 0, 0x0218), g->enables.fragmentProgram = 1, g->arb.current[1]->inputUsage = 0x100;
       }, 0x209},
      {"GLSL fragment stage, a sphere map on its unit", [](GlContext* g) {
         glsl(g, 0, 1, 0, 0x0200), texGen(g, 1, 0, GL_SPHERE_MAP);
       }, 0x20D},
      {"GLSL both stages, a sphere map on the fragment stage's unit", [](GlContext* g) {
         // The fragment stage reads unit 1, whose sphere map needs the normal, so 0x4 joins the
         // vertex stage's 0x1. The coordinate bit 0x200 stays out, because the vertex stage's
         // slots decide which attributes are read. In the next row the generating unit is not
         // read, and the normal is not needed.
         glsl(g, 1, 1, 0x1, 0x0200), texGen(g, 1, 0, GL_SPHERE_MAP);
       }, 0x5},
      {"GLSL both stages, a sphere map on another unit", [](GlContext* g) {
         glsl(g, 1, 1, 0x1, 0x0200), texGen(g, 0, 0, GL_SPHERE_MAP);
       }, 0x1},
      {"GLSL program without stages", [](GlContext* g) { glsl(g, 0, 0, 0xFFFF, 0x0200), g->enabledUnitsMask = 1; }, 0x109},
  };
  // Rows change the enables freely, so the whole group is saved and put back before each one. The
  // generation modes that texGen writes lie outside the group and stay behind, which does no harm
  // while their enable flags are off.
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
    gc->arb.current[0]->inputUsage = gc->arb.current[1]->inputUsage = 0;
    gc->glslInUse = {};
    r.set(gc);
    EXPECT_EQ(vcGetConsumedAttributes(gc), r.mask);
    // A primitive start recomputes a stale mask and narrows it by the mode.
    gc->consumedAttributesStale = 1;
    // The stale flag set just before makes this glBegin recompute the stored mask. Points have no
    // edges, so the mask a complete vertex must fill loses 0x40: the unfilled row gives 0x49 as
    // consumed but 0x9 as complete.
    zticd::glBegin(GL_POINTS);
    EXPECT_EQ(batch().consumedMask, r.mask);
    EXPECT_EQ(batch().completeMask, r.mask & ~0x40u);
    EXPECT_EQ(gc->consumedAttributesStale, 0);
    zticd::glEnd();
    // No recomputation is asked for here. The complete mask is derived again from the stored one
    // at this glBegin, so the bit that the points dropped returns for triangles.
    zticd::glBegin(GL_TRIANGLES);
    EXPECT_EQ(batch().completeMask, r.mask) << "triangles keep the edge flag";
    zticd::glEnd();
  }
  // The loop resets at the start of a row, not at its end, so what the last row set is cleared
  // here.
  gc->arb.current[0]->inputUsage = gc->arb.current[1]->inputUsage = 0;
  gc->glslInUse = {};
  // A stored override of 2 or more keeps the mask as it is.
  batch().consumedOverride = 2;
  // A recognisable mask is planted, and the return value of the call below is ignored because only
  // the stored mask matters. An override of 1 would replace the mask with the override mask, as
  // the 0x1234 row shows; 2 must leave 0x77 alone.
  batch().consumedMask = 0x77;
  vcGetConsumedAttributes(gc);
  EXPECT_EQ(batch().consumedMask, 0x77u);
  batch().consumedOverride = 0;
}

}  // namespace
}  // namespace zticd_test
