// Layout changes inside a batch: a new attribute before the open primitive's
// first vertex restarts the batch, one in the middle of a primitive is
// appended to its vertices, and values that do not fit rebuild the layout
// into the fixed form.
#include "glcore/split_primitive.h"
#include "glcore/state_neighbours.h"
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Vertex i is stored as six words, the colour and then i, 2i, 3i, so a position read back from a
// draw tells which vertex it belongs to.
void colouredTriangle(int first) {
  zticd::glBegin(GL_TRIANGLES);
  for (int i = first; i < first + 3; ++i) {
    zticd::glColor3f(0.5f, 0.25f, 0.125f);
    zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
  }
  zticd::glEnd();
}

TEST_F(ImmediateTest, ANewAttributeBeforeTheFirstVertexRestartsTheBatch) {
  GlContext* gc = current();
  zticd::glEnable(GL_TEXTURE_2D);
  ASSERT_EQ(gc->enabledUnitsMask & 1u, 1u);
  colouredTriangle(0);
  colouredTriangle(3);
  // The signature packs the layout bit numbers six bits apiece, in the order the attributes came,
  // with the latest lowest: colour 3 and position 1 give 3 * 64 + 1 = 193.
  EXPECT_EQ(batch().signature, (uint64_t{3} << 6) | 1) << "colour, then position";
  zticd::glBegin(GL_TRIANGLES);
  zticd::glTexCoord2f(0.75f, 0.25f);
  // The open primitive has no vertex yet, so nothing of it needs converting: the two finished
  // triangles go out in their old six-word layout and the batch starts over with the texture
  // coordinate first.
  ASSERT_EQ(draws(), 1u) << "the two earlier primitives are drawn";
  EXPECT_EQ(lastDraw().vertexCount, 6u);
  EXPECT_EQ(lastDraw().stride, 6u);
  EXPECT_EQ(word(lastDraw(), 5, 0), 0.5f);
  // Word 3 follows the three colour words, so it is x of vertex 5.
  EXPECT_EQ(word(lastDraw(), 5, 3), 5.0f);
  zticd::glColor3f(1.0f, 0.0f, 0.5f);
  zticd::glVertex3f(9.0f, 8.0f, 7.0f);
  EXPECT_EQ(vertexCount(), 1u);
  EXPECT_EQ(batch().primitiveFirst, 0u);
  EXPECT_EQ(batch().stride, 8u);
  // The mask holds the same set as the signature but not its order: bit 7 is the two-word texture
  // coordinate, bit 3 the three-word colour, bit 1 the three-word position. Their widths add up to
  // the stride, 2 + 3 + 3 = 8.
  EXPECT_EQ(batch().primitiveLayout, (uint64_t{1} << 7) | (uint64_t{1} << 3) | (uint64_t{1} << 1));
  // Texture coordinate, colour and position in the order they came.
  const float expected[8] = {0.75f, 0.25f, 1.0f, 0.0f, 0.5f, 9.0f, 8.0f, 7.0f};
  for (uint32_t w = 0; w < 8; ++w) EXPECT_EQ(stored(0, w), expected[w]) << w;
  EXPECT_EQ(batch().signature, (((uint64_t{7} << 6) | 3) << 6) | 1);
  zticd::glEnd();
}

TEST_F(ImmediateTest, TheOpenPrimitivesBeginRecordHeadsTheRestartedRecordStream) {
  GlContext* gc = current(true);
  ASSERT_NE(batch().recordBuffer, nullptr);
  // The texture coordinate is marked as consumed by hand here, where the test before enables
  // GL_TEXTURE_2D instead.
  batch().consumedMask |= 1u << kVcAttrTexCoord0;
  primitive(GL_TRIANGLES, 3);
  // The immediate forms: their recording forms are not at hand.
  zticd::glBegin(GL_TRIANGLES);
  // Nothing may be drawn up to this point, or the draw counted next could not be put down to
  // imTexCoord2f.
  ASSERT_EQ(draws(), 0u);
  imTexCoord2f(0.5f, 0.5f);
  ASSERT_EQ(draws(), 1u) << "a new attribute before the first vertex draws the earlier primitive";
  const VcStreamRecord* r = batch().recordStart;
  // The restart drops the records of the drawn triangle but must keep the one for the glBegin
  // still open; without it the new stream would hold vertices of no primitive.
  ASSERT_EQ(batch().recordCursor - r, 1);
  EXPECT_EQ(r[0].opcode, 16u + GL_TRIANGLES);
  EXPECT_EQ(r[0].offset, 0u);
  // Another form of a value given for the coming vertex restarts an empty
  // batch as well: the other values move, each with its record.
  imColor3f(1.0f, 0.5f, 0.25f);
  const float tex[4] = {0.25f, 0.75f, 0.5f, 1.0f};
  // The three-word form replaces the two-word one given above. The mask names the other forms of
  // the attribute, two and four words, and the last argument is its widest form.
  vcWriteAttribute(gc, kVcAttrTexCoord0, kVcBitTexCoord3, reinterpret_cast<const uint32_t*>(tex), 3, tex,
                   (uint64_t{1} << kVcBitTexCoord2) | (uint64_t{1} << kVcBitTexCoord4), kVcBitTexCoord4);
  r = batch().recordStart;
  // The two records are the begin and the colour; this direct vcWriteAttribute call adds none of
  // its own. With the old texture coordinate gone, the colour moves to word 0 and the new
  // coordinate follows at word 3.
  ASSERT_EQ(batch().recordCursor - r, 2);
  EXPECT_EQ(r[0].opcode, 16u + GL_TRIANGLES);
  EXPECT_EQ(r[1].opcode, 0x403u);
  EXPECT_EQ(r[1].offset, 0u);
  EXPECT_EQ(batch().streams[kVcAttrColor].offset, 0u);
  EXPECT_EQ(batch().streams[kVcAttrTexCoord0].offset, 3u);
  EXPECT_EQ(batch().pendingLayout, (uint64_t{1} << kVcBitColor3) | (uint64_t{1} << kVcBitTexCoord3));
  zticd::glVertex3f(1, 2, 3);
  const float expected[9] = {1.0f, 0.5f, 0.25f, 0.25f, 0.75f, 0.5f, 1, 2, 3};
  for (uint32_t w = 0; w < 9; ++w) EXPECT_EQ(stored(0, w), expected[w]) << w;
  EXPECT_EQ(batch().recordCursor[-1].opcode, 0x401u);
  // The position comes after three colour words and three texture words, so its record points at
  // word 6.
  EXPECT_EQ(batch().recordCursor[-1].offset, 6u);
  zticd::glEnd();
}

TEST_F(ImmediateTest, AnAttributeInTheMiddleOfAPrimitiveIsAppendedToItsVertices) {
  GlContext* gc = current();
  // Vertices stored before the colour call must keep the colour that was current then. A missing
  // fourth word reads as alpha 1, so three words are enough when the current alpha is 1. With
  // alpha 0.5 the older vertices need a fourth word, and the new vertex gets alpha 1 in it because
  // glColor3f implies that.
  const struct {
    const char* what;
    float currentAlpha;
    uint32_t width;         // words the new colour stream takes
    uint64_t layoutBit;
    float storedAlpha[2];   // alpha words of the earlier vertices and of the new one, 0 when none
  } rows[] = {
      {"current colour has the default alpha", 1.0f, 3, kVcBitColor3, {0, 0}},
      {"current alpha 0.5: the four-word form", 0.5f, 4, kVcBitColor4, {0.5f, 1.0f}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const float current[4] = {0.0f, 1.0f, 0.5f, r.currentAlpha};
    // Set again on each pass, because the pass before ends with its own last colour as the current
    // one.
    std::memcpy(gc->currentColor, current, sizeof current);
    const uint32_t before = draws();
    // This finished triangle must be drawn in the old layout, while the two vertices of the open
    // one are carried over. Both outcomes are checked after the colour call.
    primitive(GL_TRIANGLES, 3);
    zticd::glBegin(GL_TRIANGLES);
    zticd::glVertex3f(3, 6, 9);
    zticd::glVertex3f(4, 8, 12);
    zticd::glColor3f(0.25f, 0.5f, 0.75f);
    ASSERT_EQ(draws(), before + 1) << "the earlier primitive is drawn";
    EXPECT_EQ(lastDraw().vertexCount, 3u);
    EXPECT_EQ(vertexCount(), 2u);
    EXPECT_EQ(batch().stride, 3 + r.width);
    EXPECT_EQ(batch().layoutMask, (uint64_t{1} << 1) | (uint64_t{1} << r.layoutBit));
    EXPECT_EQ(batch().recording, 0);
    zticd::glVertex3f(5, 10, 15);
    EXPECT_EQ(vertexCount(), 3u);
    for (uint32_t v = 0; v < 2; ++v) {
      // The new stream goes behind the position, so words 0 to 2 stay as they were and the colour
      // starts at word 3. The earlier vertices show the old current colour 0, 1, 0.5 and not the
      // 0.25, 0.5, 0.75 just given.
      EXPECT_EQ(stored(v, 0), 3.0f + v);
      EXPECT_EQ(stored(v, 3), 0.0f);
      EXPECT_EQ(stored(v, 4), 1.0f);
      EXPECT_EQ(stored(v, 5), 0.5f);
      if (r.width == 4) EXPECT_EQ(stored(v, 6), r.storedAlpha[0]);
    }
    EXPECT_EQ(stored(2, 2), 15.0f);
    EXPECT_EQ(stored(2, 3), 0.25f);
    EXPECT_EQ(stored(2, 5), 0.75f);
    if (r.width == 4) EXPECT_EQ(stored(2, 6), r.storedAlpha[1]);
    zticd::glEnd();
    zticd::glFlush();
    EXPECT_EQ(lastDraw().vertexCount, 3u);
    // The batch's last colour became current.
    EXPECT_EQ(gc->currentColor[0], 0.25f);
  }
}

TEST_F(ImmediateTest, ValuesThatDoNotFitRebuildTheLayoutOnce) {
  GlContext* gc = current();
  zticd::glBegin(GL_TRIANGLES);
  zticd::glColor3f(0.5f, 0.25f, 0.125f);
  zticd::glVertex3f(1, 2, 3);
  zticd::glColor3f(0.5f, 0.25f, 0.125f);
  zticd::glVertex3f(4, 5, 6);
  // Two vertices already hold a three-word colour, so a four-word one has no place in the layout.
  // The rebuild also puts the position first: 0.5, 0.25, 0.125, 1, 2, 3 becomes 1, 2, 3, 1, 0.5,
  // 0.25, 0.125, 1.
  zticd::glColor4f(0.0f, 1.0f, 0.0f, 0.5f);  // another form of a laid-out attribute
  EXPECT_EQ(batch().layoutFixed, 1);
  EXPECT_EQ(batch().primitiveLayout, 0u);
  // 0x14 is bit 2 for the position and bit 4 for the colour. The signature just below names them
  // in that order, 2 * 64 + 4.
  EXPECT_EQ(batch().layoutMask, 0x14u) << "four-word position and colour";
  EXPECT_EQ(batch().stride, 8u);
  EXPECT_EQ(batch().signature, (uint64_t{2} << 6) | 4);
  EXPECT_EQ(batch().pendingLayout, uint64_t{1} << kVcBitColor4) << "the given colour, at its widest bit";
  EXPECT_EQ(batch().recording, 0);
  // With four words for each attribute, positions of other widths fit without another rebuild; the
  // missing z is filled with 0 and the missing w with 1.
  zticd::glVertex2f(7, 8);
  zticd::glVertex4f(9, 10, 11, 12);  // repeats the colour of the vertex before
  const float expected[4][8] = {
      {1, 2, 3, 1, 0.5f, 0.25f, 0.125f, 1},
      {4, 5, 6, 1, 0.5f, 0.25f, 0.125f, 1},
      {7, 8, 0, 1, 0, 1, 0, 0.5f},
      {9, 10, 11, 12, 0, 1, 0, 0.5f},
  };
  ASSERT_EQ(vertexCount(), 4u);
  for (uint32_t v = 0; v < 4; ++v)
    for (uint32_t w = 0; w < 8; ++w) EXPECT_EQ(stored(v, w), expected[v][w]) << v << " " << w;
  zticd::glEnd();
  ASSERT_EQ(draws(), 1u) << "a fixed layout ends its batch at glEnd";
  EXPECT_EQ(lastDraw().vertexCount, 3u) << "the fourth vertex starts an incomplete triangle";
  EXPECT_EQ(lastDraw().attributeMask, (1u << kVcAttrPosition) | (1u << kVcAttrColor));
  // The fixed form lasts for one batch, so the next one can settle on a tighter layout again.
  EXPECT_EQ(batch().layoutFixed, 0);
  EXPECT_EQ(gc->currentColor[3], 0.5f);
}

TEST_F(ImmediateTest, AFixedLayoutKeepsTheEdgeFlagsOfUnfilledTriangles) {
  GlContext* gc = current();
  // These must be set before glBegin, where the consumed attributes are worked out; the assertion
  // after it confirms that edge flags are among them. The flag is 0 because GL starts with it
  // true, so a default slipping in would show.
  gc->bothFacesFilled = 0;
  gc->consumedAttributesStale = 1;
  gc->currentEdgeFlag = 0;
  zticd::glBegin(GL_TRIANGLES);
  ASSERT_EQ(batch().completeMask & (1u << kVcAttrEdgeFlag), 1u << kVcAttrEdgeFlag);
  zticd::glVertex3f(1, 2, 3);
  zticd::glVertex3f(4, 5, 6);
  // A two-word position after three-word ones forces the rebuild, with two vertices and their
  // flags already stored.
  zticd::glVertex2f(7, 8);
  EXPECT_EQ(batch().layoutFixed, 1);
  EXPECT_EQ(batch().layoutMask, (uint64_t{1} << kVcBitEdgeFlag) | 0x14u);
  zticd::glVertex3f(9, 10, 11);
  ASSERT_EQ(vertexCount(), 4u);
  // Two flags come from before the rebuild, one from the vertex that caused it and one from the
  // vertex after, so the flags stay in step with the vertices.
  EXPECT_EQ(batch().streams[kVcAttrEdgeFlag].count, 4u) << "one flag per vertex";
  for (int v = 0; v < 4; ++v) EXPECT_EQ(vcEdgeFlags(batch())[v], 0) << v;
  zticd::glEnd();
  EXPECT_EQ(lastDraw().attributeMask & (1u << kVcAttrEdgeFlag), 1u << kVcAttrEdgeFlag);
}

TEST_F(ImmediateTest, ValuesGivenForTheComingVertexSurviveAnAppendedAttribute) {
  GlContext* gc = current();
  zticd::glEnable(GL_TEXTURE_2D);
  ASSERT_EQ(gc->enabledUnitsMask & 1u, 1u);
  zticd::glBegin(GL_TRIANGLES);
  zticd::glColor3f(0.5f, 0.5f, 0.5f);
  zticd::glVertex3f(1, 2, 3);
  // This colour belongs to no stored vertex yet. The append that follows has to move it along with
  // the finished vertex, or the second vertex would repeat 0.5, 0.5, 0.5.
  zticd::glColor3f(0.25f, 0.75f, 1.0f);  // for the coming vertex
  zticd::glTexCoord2f(0.125f, 0.625f);   // appended to every vertex
  EXPECT_EQ(batch().stride, 8u);
  zticd::glVertex3f(4, 5, 6);
  // The first vertex gets 0, 0, the current texture coordinate from before the call. The appended
  // pair sits at words 6 and 7, behind colour and position.
  const float expected[2][8] = {
      {0.5f, 0.5f, 0.5f, 1, 2, 3, 0, 0},
      {0.25f, 0.75f, 1.0f, 4, 5, 6, 0.125f, 0.625f},
  };
  ASSERT_EQ(vertexCount(), 2u);
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t w = 0; w < 8; ++w) EXPECT_EQ(stored(v, w), expected[v][w]) << v << " " << w;
  zticd::glEnd();
}

TEST_F(ImmediateTest, APackedColourOfTheLastVertexBecomesCurrentAsFloats) {
  GlContext* gc = current();
  zticd::glBegin(GL_POINTS);
  const uint32_t packed = 0x80FF40C0u;  // R 0xC0, G 0x40, B 0xFF, A 0x80
  const float full[4] = {192 / 255.0f, 64 / 255.0f, 1.0f, 128 / 255.0f};
  // One packed word goes into the vertex while the four floats are passed beside it. The other two
  // colour forms are named as alternatives, the four-word one as the widest.
  vcWriteAttribute(gc, kVcAttrColor, kVcBitColorPacked, &packed, 1, full,
                   (uint64_t{1} << kVcBitColor3) | (uint64_t{1} << kVcBitColor4), kVcBitColor4);
  zticd::glVertex3f(1, 2, 3);
  // One packed colour word and three position words.
  EXPECT_EQ(batch().stride, 4u);
  zticd::glEnd();
  zticd::glFlush();
  // The current colour is kept as floats, so the packed word has to be taken apart byte by byte,
  // red from the lowest, when the batch ends. Equality with the table entries is exact.
  const float expected[4] = {gcUnitFloat255[0xC0], gcUnitFloat255[0x40], gcUnitFloat255[0xFF], gcUnitFloat255[0x80]};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gc->currentColor[i], expected[i]) << i;
  EXPECT_EQ(gc->currentColor[2], 1.0f);
}

TEST_F(ImmediateTest, APositionOfAnotherWidthWidensThePrimitive) {
  current();
  const struct {
    const char* what;
    void (*call)();
    float expected[4];
  } rows[] = {
      {"glVertex2f", [] { zticd::glVertex2f(7, 8); }, {7, 8, 0, 1}},
      {"glVertex4f", [] { zticd::glVertex4f(7, 8, 9, 2); }, {7, 8, 9, 2}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    zticd::glBegin(GL_POINTS);
    zticd::glVertex3f(1, 2, 3);
    // The stored vertex has three position words, so both a narrower and a wider position lead to
    // the rebuild. The vertex already there gains w = 1.
    r.call();
    EXPECT_EQ(batch().layoutFixed, 1);
    ASSERT_EQ(vertexCount(), 2u);
    const uint32_t stride = batch().stride;
    // No colour was given in this primitive, yet the fixed form makes room for it and fills it in
    // for both vertices.
    EXPECT_EQ(stride, 8u) << "position and colour at four words";
    const float first[4] = {1, 2, 3, 1};
    for (uint32_t w = 0; w < 4; ++w) {
      EXPECT_EQ(stored(0, w), first[w]);
      EXPECT_EQ(stored(1, w), r.expected[w]);
      EXPECT_EQ(stored(1, 4 + w), stored(0, 4 + w)) << "the colour is filled from the current one";
    }
    EXPECT_EQ(stored(0, 4), 1.0f);
    zticd::glEnd();
  }
}

// Re-packing a long primitive into a wide layout would pass the end of the
// vertex data: the gathered vertices are drawn first, as a full batch would
// draw them, and only those the primitive still needs are re-packed.
TEST_F(ImmediateTest, AWideRepackDrawsTheGatheredVerticesFirst) {
  GlContext* gc = current();
  // Points need nothing from before. The strip of 3001 draws 3000 vertices, which is 2998
  // triangles; the next one is 2998, 2999, 3000, and after an even number of triangles the winding
  // carries on unchanged. The fan keeps its centre 0 and the last rim vertex 2999.
  const struct {
    GLenum mode;
    int gathered;
    uint32_t drawn;
    std::vector<float> kept;  // x of the re-packed vertices before the new one
  } rows[] = {
      {GL_POINTS, 3000, 3000, {}},
      {GL_TRIANGLE_STRIP, 3001, 3000, {2998, 2999, 3000}},
      {GL_TRIANGLE_FAN, 3000, 3000, {0, 2999}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << r.mode);
    batch().consumedOverride = 1;
    // At three words a vertex, 3000 vertices take 9000 words; at 115 they would take 345000, which
    // is what makes drawing before the re-pack necessary.
    batch().consumedOverrideMask = 0xFFFFFF3Fu;  // 115 words a vertex once fixed
    gc->consumedAttributesStale = 1;
    const uint32_t before = draws();
    zticd::glBegin(r.mode);
    for (int i = 0; i < r.gathered; ++i) zticd::glVertex3f(static_cast<float>(i), 0, 0);
    zticd::glVertex2f(-1, -2);  // another width: the layout is rebuilt
    ASSERT_EQ(draws(), before + 1);
    EXPECT_EQ(lastDraw().vertexCount, r.drawn);
    EXPECT_EQ(batch().layoutFixed, 1);
    EXPECT_EQ(batch().stride, 115u);
    // The kept vertices and the two-word one that caused the rebuild.
    ASSERT_EQ(vertexCount(), r.kept.size() + 1);
    for (uint32_t v = 0; v < r.kept.size(); ++v) {
      EXPECT_EQ(stored(v, 0), r.kept[v]) << v;
      EXPECT_EQ(stored(v, 3), 1.0f) << v;
    }
    const uint32_t last = static_cast<uint32_t>(r.kept.size());
    EXPECT_EQ(stored(last, 0), -1.0f);
    EXPECT_EQ(stored(last, 2), 0.0f);
    EXPECT_EQ(stored(last, 3), 1.0f);
    zticd::glEnd();
    zticd::glFlush();
  }
  batch().consumedOverride = 0;
}

void* refuseAlloc(GlContext*, uint32_t) { return nullptr; }

TEST_F(ImmediateTest, WithoutRoomForTheCopyTheOpenPrimitiveStartsAgain) {
  GlContext* gc = current();
  primitive(GL_TRIANGLES, 3);
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(3, 6, 9);
  // The refusal covers just the colour call, whose append needs memory to copy the gathered
  // vertex. The counting allocator is put back at once so that the rest of the test runs normally.
  gc->services.alloc = refuseAlloc;
  zticd::glColor3f(0.25f, 0.5f, 0.75f);
  gc->services.alloc = countingAlloc;
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 3u);
  EXPECT_EQ(vertexCount(), 0u) << "the gathered vertex is given up";
  zticd::glVertex3f(4, 8, 12);
  ASSERT_EQ(vertexCount(), 1u);
  // The batch restarted empty, so the colour leads and x is at word 3. A successful append would
  // have left the position in front.
  EXPECT_EQ(batch().stride, 6u);
  EXPECT_EQ(stored(0, 0), 0.25f);
  EXPECT_EQ(stored(0, 3), 4.0f);
  zticd::glEnd();
}

TEST_F(ImmediateTest, InDeferredModeOnlyTheVertexBeingBuiltIsKept) {
  GlContext* gc = current();
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(1, 2, 3);
  zticd::glVertex3f(4, 5, 6);
  // A reference into the dispatch table: assigning to it swaps the live End entry, which is how
  // this test brings about deferred mode.
  GlProc& end = gc->dispatch[kDispatchB].slots[kGlSlotEnd];
  const GlProc saved = end;
  end = reinterpret_cast<GlProc>(&gcEndAfterBatchFlush);
  // The counter may already hold earlier calls, so the test compares against its value just before
  // the colour call.
  const int32_t flushes = gcStateNeighbourCalls.flushPrimitiveBatch;
  zticd::glColor3f(0.25f, 0.5f, 0.75f);
  EXPECT_EQ(gcStateNeighbourCalls.flushPrimitiveBatch, flushes + 1);
  EXPECT_EQ(draws(), 0u) << "the primitive flush drew the gathered vertices";
  EXPECT_EQ(vertexCount(), 0u);
  zticd::glVertex3f(7, 8, 9);
  EXPECT_EQ(vertexCount(), 1u);
  // The position still comes first and the colour follows at word 3, unlike the restart after a
  // refused allocation, where the colour leads.
  EXPECT_EQ(stored(0, 0), 7.0f);
  EXPECT_EQ(stored(0, 3), 0.25f);
  // The ordinary End entry must be back before glEnd closes the primitive, and before another test
  // uses the table.
  end = saved;
  zticd::glEnd();
}

}  // namespace
}  // namespace zticd_test
