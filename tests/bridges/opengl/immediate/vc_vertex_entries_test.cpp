// The 24 position calls: conversion at entry, the layout bit of each width,
// the vertex completed from the previous one, nothing outside glBegin/glEnd,
// and the recording and comparing variants.
#include <cmath>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Runs the position calls through one table of stored values and checks the batch they build:
// component count, conversion to float, stride and layout bit. The batch is inspected between
// glBegin and glEnd, and most tests then end and flush so the next primitive starts from a fresh
// layout. Further tests cover a vertex that leaves out its colour, calls outside a primitive, and
// the record stream. The last test replays such records through the comparing calls, steering the
// global replay cursor by hand.
struct Form {
  const char* name;
  void (*call)();
  uint32_t words;
  float expected[4];
};

// Every form with the values it stores.
const GLdouble kD[4] = {0.1, -2.5, 3.0, 4.0};
// These values are exact in binary floating point, so the tests can compare with EXPECT_EQ and
// need no tolerance.
const GLfloat kF[4] = {1.5f, -2.0f, 3.25f, 4.0f};
// 16777217 is 2^24 + 1, which a float cannot hold. It lies halfway between two floats and rounds
// to the even one, hence 16777216.0f in the table.
const GLint kI[4] = {16777217, -7, 0, 9};
// The extremes of a short show that the values are converted as they are and not normalised:
// -32768 becomes -32768.0f, not -1.0f.
const GLshort kS[4] = {-32768, 32767, 5, -1};
// The double 0.1 and the float 0.1f differ, so the expected value must be the float that the
// conversion yields.
const float k01 = 0.1f;
// The lambdas capture nothing, which lets them convert to plain function pointers; they reach the
// arguments through the namespace-scope arrays. Where a form has fewer than four components, the
// rest of expected is zero and is not read.
const Form kForms[] = {
    {"glVertex2d", [] { zticd::glVertex2d(kD[0], kD[1]); }, 2, {k01, -2.5f}},
    {"glVertex2dv", [] { zticd::glVertex2dv(kD); }, 2, {k01, -2.5f}},
    {"glVertex2f", [] { zticd::glVertex2f(kF[0], kF[1]); }, 2, {1.5f, -2.0f}},
    {"glVertex2fv", [] { zticd::glVertex2fv(kF); }, 2, {1.5f, -2.0f}},
    {"glVertex2i", [] { zticd::glVertex2i(kI[0], kI[1]); }, 2, {16777216.0f, -7.0f}},
    {"glVertex2iv", [] { zticd::glVertex2iv(kI); }, 2, {16777216.0f, -7.0f}},
    {"glVertex2s", [] { zticd::glVertex2s(kS[0], kS[1]); }, 2, {-32768.0f, 32767.0f}},
    {"glVertex2sv", [] { zticd::glVertex2sv(kS); }, 2, {-32768.0f, 32767.0f}},
    {"glVertex3d", [] { zticd::glVertex3d(kD[0], kD[1], kD[2]); }, 3, {k01, -2.5f, 3.0f}},
    {"glVertex3dv", [] { zticd::glVertex3dv(kD); }, 3, {k01, -2.5f, 3.0f}},
    {"glVertex3f", [] { zticd::glVertex3f(kF[0], kF[1], kF[2]); }, 3, {1.5f, -2.0f, 3.25f}},
    {"glVertex3fv", [] { zticd::glVertex3fv(kF); }, 3, {1.5f, -2.0f, 3.25f}},
    {"glVertex3i", [] { zticd::glVertex3i(kI[0], kI[1], kI[2]); }, 3, {16777216.0f, -7.0f, 0.0f}},
    {"glVertex3iv", [] { zticd::glVertex3iv(kI); }, 3, {16777216.0f, -7.0f, 0.0f}},
    {"glVertex3s", [] { zticd::glVertex3s(kS[0], kS[1], kS[2]); }, 3, {-32768.0f, 32767.0f, 5.0f}},
    {"glVertex3sv", [] { zticd::glVertex3sv(kS); }, 3, {-32768.0f, 32767.0f, 5.0f}},
    {"glVertex4d", [] { zticd::glVertex4d(kD[0], kD[1], kD[2], kD[3]); }, 4, {k01, -2.5f, 3.0f, 4.0f}},
    {"glVertex4dv", [] { zticd::glVertex4dv(kD); }, 4, {k01, -2.5f, 3.0f, 4.0f}},
    {"glVertex4f", [] { zticd::glVertex4f(kF[0], kF[1], kF[2], kF[3]); }, 4, {1.5f, -2.0f, 3.25f, 4.0f}},
    {"glVertex4fv", [] { zticd::glVertex4fv(kF); }, 4, {1.5f, -2.0f, 3.25f, 4.0f}},
    {"glVertex4i", [] { zticd::glVertex4i(kI[0], kI[1], kI[2], kI[3]); }, 4, {16777216.0f, -7.0f, 0.0f, 9.0f}},
    {"glVertex4iv", [] { zticd::glVertex4iv(kI); }, 4, {16777216.0f, -7.0f, 0.0f, 9.0f}},
    {"glVertex4s", [] { zticd::glVertex4s(kS[0], kS[1], kS[2], kS[3]); }, 4, {-32768.0f, 32767.0f, 5.0f, -1.0f}},
    {"glVertex4sv", [] { zticd::glVertex4sv(kS); }, 4, {-32768.0f, 32767.0f, 5.0f, -1.0f}},
};

// positionsOnly replaces the whole mask, so a test that wants another attribute consumed must add
// its bit afterwards, as the offset test does with the colour.
class VertexEntryTest : public ImmediateTest {
 protected:
  // The colour is not consumed, so a position alone makes the vertex.
  void positionsOnly() { batch().consumedMask = 1u << kVcAttrPosition; }
};

TEST_F(VertexEntryTest, EveryFormConvertsAndStoresItsComponents) {
  current();
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    zticd::glBegin(GL_POINTS);
    f.call();
    // The second vertex lies one stride after the first, so reading it back also proves that the
    // stride is right.
    f.call();
    ASSERT_EQ(vertexCount(), 2u);
    EXPECT_EQ(batch().stride, f.words);
    // Two, three and four components give bits 0, 1 and 2, so the layout is 1, 2 or 4, while the
    // signature checked next is the bit's index.
    EXPECT_EQ(batch().primitiveLayout, uint64_t{1} << (f.words - 2));
    EXPECT_EQ(batch().signature, f.words - 2);
    EXPECT_EQ(batch().pendingLayout, 0u);
    for (uint32_t v = 0; v < 2; ++v)
      for (uint32_t w = 0; w < f.words; ++w) EXPECT_EQ(stored(v, w), f.expected[w]) << v << " " << w;
    zticd::glEnd();
    // The flush hands over the finished batch, so lastDraw can be read and the next form, perhaps
    // of another width, does not join it.
    zticd::glFlush();
    EXPECT_EQ(lastDraw().vertexCount, 2u);
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(VertexEntryTest, OutsideBeginEndEveryFormDoesNothing) {
  GlContext* gc = current();
  primitive(GL_TRIANGLES, 3);  // a kept-open batch
  const uint32_t count = vertexCount();
  // The write pointer is kept beside the count because a stray call could store words without
  // counting a vertex.
  const uint32_t* write = batch().vertexWrite;
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    f.call();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(vertexCount(), count);
    EXPECT_EQ(batch().vertexWrite, write);
    EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
    // The open batch must not be flushed either: a call outside a primitive leaves it waiting as
    // it was.
    EXPECT_EQ(draws(), 0u);
  }
  // The calls must not have switched the dispatch table.
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchA));
}

TEST_F(VertexEntryTest, AVertexOmittingAnAttributeRepeatsThePreviousValue) {
  GlContext* gc = current();
  zticd::glBegin(GL_POINTS);
  zticd::glColor4f(0.5f, 0.25f, 0.125f, 1.0f);
  zticd::glVertex3f(1, 2, 3);
  zticd::glVertex3f(4, 5, 6);
  zticd::glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  zticd::glVertex3f(7, 8, 9);
  zticd::glVertex3f(10, 11, 12);
  const float colours[4][4] = {
      {0.5f, 0.25f, 0.125f, 1.0f}, {0.5f, 0.25f, 0.125f, 1.0f}, {1, 0, 0, 1}, {1, 0, 0, 1}};
  ASSERT_EQ(vertexCount(), 4u);
  // Four colour words come first and three position words follow, so x is word 4 and runs 1, 4, 7,
  // 10 over the vertices.
  EXPECT_EQ(batch().stride, 7u);
  for (uint32_t v = 0; v < 4; ++v) {
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(stored(v, w), colours[v][w]) << v;
    EXPECT_EQ(stored(v, 4), 1.0f + 3 * v);
  }
  // Filling in the colour from the previous vertex leaves the layout open to change; the
  // deferred-colour test shows the path that sets this to 1.
  EXPECT_EQ(batch().layoutFixed, 0);
  zticd::glEnd();
  zticd::glFlush();
  // After a full batch carried nothing, a vertex without a colour takes the
  // current one: the last drawn vertex's.
  zticd::glBegin(GL_POINTS);
  zticd::glColor4f(0.0f, 0.5f, 0.0f, 1.0f);
  // Vertex 8191 fills the batch and sends it off. Points carry no vertex over, so the count is
  // back at 0 and there is no previous vertex to copy from.
  for (int i = 0; i < 8191; ++i) zticd::glVertex3f(static_cast<float>(i), 0, 0);
  ASSERT_EQ(vertexCount(), 0u);
  EXPECT_EQ(gc->currentColor[1], 0.5f);
  // Changed directly in the context so that the two sources differ: 0.75 can come from the current
  // colour alone, while the last drawn vertex had 0.5.
  gc->currentColor[1] = 0.75f;
  zticd::glVertex3f(1, 1, 1);
  EXPECT_EQ(stored(0, 1), 0.75f);
  zticd::glEnd();
}

TEST_F(VertexEntryTest, APackedColourMissingFromAVertexIsPackedFromTheCurrentColour) {
  // Red is the lowest byte and alpha the highest. In the first row 0.5 * 255 = 127.5 rounds to
  // 128, the 0x80 in the second byte; in the last, 0.25 * 255 = 63.75 gives 0x40.
  const struct {
    float colour[4];
    uint32_t word;
  } rows[] = {
      {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFF0080FFu},
      {{1.5f, 0.0f, 0.0f, 0.0f}, 0x000000FFu},  // clamped to 1.0 first, not wrapped round to 127
      {{-0.5f, 2.0f, NAN, 1.0f}, 0xFF00FF00u},  // below 0 and a NaN give 0
      {{0.0f, 0.0f, 1.0f, 0.25f}, 0x40FF0000u},
  };
  for (const auto& r : rows) EXPECT_EQ(vcPackColor(r.colour), r.word) << std::hex << r.word;
}

TEST_F(VertexEntryTest, ADeferredColourSendsTheVertexToTheLayoutChange) {
  current();
  zticd::glBegin(GL_POINTS);
  zticd::glColor3f(0.5f, 0.5f, 0.5f);
  zticd::glVertex3f(1, 2, 3);
  // Raised by hand to stand for a colour that is latched but not yet current.
  batch().pendingStateFlags |= kGcPendingCurrentColor;
  zticd::glVertex3f(4, 5, 6);
  EXPECT_EQ(batch().layoutFixed, 1) << "not completed from the previous vertex";
  EXPECT_EQ(vertexCount(), 2u);
  // The position now starts at word 0, where the previous-vertex test finds the colour. Word 3 is
  // 1.0, the default w of a three-component call, and not a 0.5 from the colour.
  EXPECT_EQ(stored(1, 0), 4.0f);
  EXPECT_EQ(stored(1, 3), 1.0f);
  batch().pendingStateFlags = 0;
  zticd::glEnd();
}

TEST_F(VertexEntryTest, RecordingStoresOneRecordPerPosition) {
  current(true);
  ASSERT_EQ(batch().vertexCacheOn, 1);
  positionsOnly();
  const GLfloat p[3] = {1, 2, 3};
  zticd::glBegin(GL_LINES);
  zticd::glVertex3fv(p);
  zticd::glVertex3f(4, 5, 6);
  const VcStreamRecord* r = batch().recordStart;
  // One record for glBegin and one for each of the two vertices.
  ASSERT_EQ(batch().recordCursor - r, 3);
  // The glBegin opcode carries the mode: GL_LINES is 1, so 17 is expected.
  EXPECT_EQ(r[0].opcode, 16u + GL_LINES);
  EXPECT_EQ(r[1].opcode, 1025u);
  EXPECT_EQ(r[1].offset, 0u);
  EXPECT_EQ(r[1].pointer, p) << "the caller's array for the float-pointer form";
  EXPECT_EQ(r[2].opcode, 1025u);
  // Offsets count words, not bytes or vertices: the second position follows the three words of the
  // first.
  EXPECT_EQ(r[2].offset, 3u);
  // A call by value has no caller's array, yet its record still needs some non-null pointer.
  EXPECT_NE(r[2].pointer, nullptr);
  // Widening the primitive drops its records, its glBegin record included,
  // and the widened vertices record nothing.
  zticd::glVertex2f(7, 8);
  EXPECT_EQ(batch().recordCursor, batch().recordStart);
  EXPECT_EQ(batch().recording, 0);
  zticd::glVertex2f(9, 10);
  EXPECT_EQ(batch().recordCursor, batch().recordStart);
  zticd::glEnd();
}

TEST_F(VertexEntryTest, ARecordPastOffset65400FlushesTheBatch) {
  current(true);
  positionsOnly();
  zticd::glBegin(GL_POINTS);
  // Three words a vertex: 8190 vertices stay far below the offset limit.
  for (int i = 0; i < 8190; ++i) zticd::glVertex3f(0, 0, 0);
  // The last position lies at word 8189 * 3 = 24567, and 8190 vertices are one short of the 8191
  // that fill a batch of points.
  EXPECT_EQ(draws(), 0u);
  zticd::glEnd();
  zticd::glFlush();
  // Eight words a vertex (colour, then position): the position of vertex
  // 8174 lies at 65396, that of vertex 8175 at 65404.
  batch().consumedMask |= 1u << kVcAttrColor;
  zticd::glBegin(GL_POINTS);
  // The flush above has already drawn once, so the checks below count from here.
  const uint32_t before = draws();
  // Ends with vertex 8174, whose position at 8174 * 8 + 4 = 65396 is still within the limit.
  for (int i = 0; i < 8175; ++i) {
    imColor4f(1, 1, 1, 1);  // the immediate form; its recording form is not at hand
    zticd::glVertex4f(0, 0, 0, 1);
  }
  EXPECT_EQ(batch().stride, 8u);
  EXPECT_EQ(draws(), before);
  imColor4f(1, 1, 1, 1);
  zticd::glVertex4f(0, 0, 0, 1);
  ASSERT_EQ(draws(), before + 1);
  // Vertex 8175 passes the limit at 65404 but is stored before the flush, so the draw holds
  // vertices 0 to 8175.
  EXPECT_EQ(lastDraw().vertexCount, 8176u);
  zticd::glEnd();
}

// The comparing variant against a recorded batch.
TEST_F(VertexEntryTest, ComparingMatchesRecordedValuesAndReissuesAMiss) {
  GlContext* gc = current();
  static const float data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // The records hold null pointers, so a match has to rest on the values in data. Offsets 0, 3 and
  // 6 index its words: two three-component positions, then one of two components.
  static const VcStreamRecord records[] = {
      {1025, 0, nullptr, 0}, {1025, 3, nullptr, 0}, {1024, 6, nullptr, 0}, {kVcOpcodeEndOfBatch, 0, nullptr, 0}};
  // The last row repeats the first two recorded values but with another width, so equal values are
  // not enough for a hit.
  const struct {
    const char* what;
    void (*call)();
    bool hit;
  } rows[] = {
      {"glVertex3f with the recorded values", [] { cmpVertex3f(1, 2, 3); }, true},
      {"glVertex3d converting to them", [] { cmpVertex3d(1.0, 2.0, 3.0); }, true},
      {"glVertex3fv with other values", [] { const GLfloat v[3] = {1, 2, 4}; cmpVertex3fv(v); }, false},
      {"glVertex2f where three were recorded", [] { cmpVertex2f(1, 2); }, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // Set again for each row, because a hit moves the cursor on and a miss ends the comparison.
    vcReplayCursor = records;
    vcRecordedVertexData = reinterpret_cast<const uint32_t*>(data);
    batch().comparing = 1;
    zticd::glBegin(GL_POINTS);
    batch().recordStart = const_cast<VcStreamRecord*>(records);  // the replayed batch's records
    const uint32_t count = vertexCount();
    r.call();
    if (r.hit) {
      // A hit consumes one record and stores no vertex, since the recorded batch already holds it.
      EXPECT_EQ(vcReplayCursor, records + 1);
      EXPECT_EQ(vertexCount(), count);
      EXPECT_EQ(batch().comparing, 1);
    } else {
      EXPECT_EQ(batch().comparing, 0) << "the miss handling ran";
      EXPECT_EQ(vertexCount(), count + 1) << "the call was re-issued through the table in force";
    }
    // A hit leaves comparing on; it is switched off here so that glEnd and glFlush run as for an
    // ordinary batch.
    batch().comparing = 0;
    zticd::glEnd();
    zticd::glFlush();
  }
  // A position met by the end-of-batch marker finishes the replay and is
  // then executed.
  vcReplayCursor = records + 3;
  vcRecordedVertexData = reinterpret_cast<const uint32_t*>(data);
  zticd::glBegin(GL_POINTS);
  cmpVertex4f(0, 0, 0, 1);
  EXPECT_EQ(vertexCount(), 1u);
  zticd::glEnd();
  // The cursor and the data pointer are globals that outlive the test, so they are cleared for the
  // tests that follow.
  vcReplayCursor = nullptr;
  vcRecordedVertexData = nullptr;
  EXPECT_EQ(gcCurrentContext(), gc);
}

}  // namespace
}  // namespace zticd_test
