// The texture-coordinate calls: conversions and defaults of every form read
// back as the current coordinates, the unit decode of the glMultiTexCoord
// forms, the kept-open batch outside glBegin/glEnd, the writes into the
// vertex being built, the records of the recording variant and the replay
// checks of the comparing variant.
#include <cmath>
#include <limits>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Exercises the texture-coordinate calls mostly through tables whose rows pair a captureless
// lambda making one call with the state expected after it. The tests plant masks, current values
// and errors straight into the context record, make the call, then read back the record, the batch
// or the record stream. An immediate context, a recording one from current(true) and a replay
// armed by replayAt() give the three settings. The four constant arrays feed several tables, so
// changing one element changes expectations in more than one test. Throughout, unit n is bit 8 + n
// of the consumed mask.
const GLdouble kD[4] = {0.1, -1e300, 3.0, -0.0};
const GLfloat kF[4] = {1.5f, std::numeric_limits<float>::infinity(), -0.0f, 4.0f};
// 16777217 is 2^24 + 1, the first positive integer a float cannot hold, so it must arrive as
// 16777216. The minimum is written as a subtraction because 2147483648 does not fit an int
// literal. 2147483647 rounds up to 2147483648.0f.
const GLint kI[4] = {16777217, -2147483647 - 1, 2147483647, 0};
// Both ends of the short range: they must arrive as -32768 and 32767, unscaled, since texture
// coordinates are not normalised to -1..1.
const GLshort kS[4] = {-32768, 32767, 0, -1};
const float kInf = std::numeric_limits<float>::infinity();

struct Form {
  const char* name;
  // A plain function pointer, so a row's lambda may not capture; it can name only constants and
  // objects with static storage.
  void (*call)();
  float expected[4];
};

const Form kCurrentForms[] = {
    {"glTexCoord1d", [] { zticd::glTexCoord1d(kD[0]); }, {0.1f, 0, 0, 1}},
    {"glTexCoord2dv", [] { zticd::glTexCoord2dv(kD); }, {0.1f, -kInf, 0, 1}},
    {"glTexCoord3d", [] { zticd::glTexCoord3d(kD[0], kD[1], kD[2]); }, {0.1f, -kInf, 3, 1}},
    {"glTexCoord4dv", [] { zticd::glTexCoord4dv(kD); }, {0.1f, -kInf, 3, -0.0f}},
    {"glTexCoord1fv", [] { zticd::glTexCoord1fv(kF); }, {1.5f, 0, 0, 1}},
    {"glTexCoord2f", [] { zticd::glTexCoord2f(kF[0], kF[1]); }, {1.5f, kInf, 0, 1}},
    {"glTexCoord3fv", [] { zticd::glTexCoord3fv(kF); }, {1.5f, kInf, -0.0f, 1}},
    {"glTexCoord4f", [] { zticd::glTexCoord4f(kF[0], kF[1], kF[2], kF[3]); }, {1.5f, kInf, -0.0f, 4}},
    {"glTexCoord1i", [] { zticd::glTexCoord1i(kI[0]); }, {16777216.0f, 0, 0, 1}},
    {"glTexCoord2iv", [] { zticd::glTexCoord2iv(kI); }, {16777216.0f, -2147483648.0f, 0, 1}},
    {"glTexCoord3i", [] { zticd::glTexCoord3i(kI[0], kI[1], kI[2]); }, {16777216.0f, -2147483648.0f, 2147483648.0f, 1}},
    {"glTexCoord4iv", [] { zticd::glTexCoord4iv(kI); }, {16777216.0f, -2147483648.0f, 2147483648.0f, 0}},
    {"glTexCoord1sv", [] { zticd::glTexCoord1sv(kS); }, {-32768.0f, 0, 0, 1}},
    {"glTexCoord2s", [] { zticd::glTexCoord2s(kS[0], kS[1]); }, {-32768.0f, 32767.0f, 0, 1}},
    {"glTexCoord3sv", [] { zticd::glTexCoord3sv(kS); }, {-32768.0f, 32767.0f, 0, 1}},
    {"glTexCoord4s", [] { zticd::glTexCoord4s(kS[0], kS[1], kS[2], kS[3]); }, {-32768.0f, 32767.0f, 0, -1}},
    {"glTexCoord4f NaN and -inf", [] { zticd::glTexCoord4f(std::nanf(""), -kInf, 1e-45f, -3.4028235e38f); },
     {std::nanf(""), -kInf, 1e-45f, -3.4028235e38f}},
    {"glTexCoord2d NaN and 1e300", [] { zticd::glTexCoord2d(std::nan(""), 1e300); }, {std::nanf(""), kInf, 0, 1}},
};

class TexCoordTest : public ImmediateTest {
 protected:
  // The unit's current coordinates as glGetFloatv reports them (the unit is
  // selected in the record: glActiveTexture comes with the texture objects).
  void currentCoords(GLenum unit, float out[4]) {
    // The unit is written as an index, not an enum: GL_TEXTURE7 becomes 7. It goes back to 0 after
    // the query, so a caller that had selected another unit would lose its selection.
    gc_->activeTextureUnit = unit - GL_TEXTURE0;
    zticd::glGetFloatv(GL_CURRENT_TEXTURE_COORDS, out);
    gc_->activeTextureUnit = 0;
  }
  // Compares representations, not values: == would accept -0.0 for 0.0 and reject a NaN against
  // itself, and the tables need the opposite in both cases.
  static bool sameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }
};

TEST_F(TexCoordTest, EveryFormSetsTheCurrentCoordinatesWithDefaults) {
  current();
  for (const Form& f : kCurrentForms) {
    SCOPED_TRACE(f.name);
    // 9 occurs in no expected row, so a component the call forgets to write shows up instead of
    // passing on what the previous row left.
    const float reset[4] = {9, 9, 9, 9};
    std::memcpy(gc_->currentTexCoords[0], reset, sizeof reset);
    f.call();
    float got[4];
    currentCoords(GL_TEXTURE0, got);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameBits(got[i], f.expected[i])) << i << ": " << got[i];
    EXPECT_EQ(takeError(), 0u);
  }
}

// Unit 7 appears twice without a reset between: the second row must replace (1.5, inf, 0, 1) by
// (0.1, -inf, 3, -0.0). All four components differ, so a write that is left out still fails.
TEST_F(TexCoordTest, MultiTexCoordFormsReachUnitsZeroToSeven) {
  current();
  const struct {
    const char* name;
    void (*call)();
    GLenum unit;
    float expected[4];
  } rows[] = {
      {"glMultiTexCoord1s unit 0", [] { zticd::glMultiTexCoord1s(GL_TEXTURE0, 5); }, GL_TEXTURE0, {5, 0, 0, 1}},
      {"glMultiTexCoord2fv unit 7", [] { zticd::glMultiTexCoord2fv(GL_TEXTURE7, kF); }, GL_TEXTURE7, {1.5f, kInf, 0, 1}},
      {"glMultiTexCoord3i unit 3", [] { zticd::glMultiTexCoord3i(GL_TEXTURE3, 1, 2, 3); }, GL_TEXTURE3, {1, 2, 3, 1}},
      {"glMultiTexCoord4dv unit 7", [] { zticd::glMultiTexCoord4dv(GL_TEXTURE7, kD); }, GL_TEXTURE7, {0.1f, -kInf, 3, -0.0f}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    r.call();
    float got[4];
    currentCoords(r.unit, got);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(sameBits(got[i], r.expected[i])) << i << ": " << got[i];
    EXPECT_EQ(takeError(), 0u);
  }
  // A NaN is stored as it is.
  zticd::glMultiTexCoord1f(GL_TEXTURE5, std::nanf(""));
  EXPECT_TRUE(std::isnan(gc_->currentTexCoords[5][0]));
}

// The targets lie one step outside each end of the range. GL_TEXTURE0 is 0x84C0, so a decode that
// kept only the low three bits would take 0x84C8 for unit 0 and 0x84BF for unit 7; the enum has to
// be range-checked first.
TEST_F(TexCoordTest, TargetsOutsideTheEightUnitsAreRefused) {
  GlContext* gc = current();
  const struct {
    const char* what;
    void (*call)();
  } rows[] = {
      {"GL_TEXTURE8, current value", [] { zticd::glMultiTexCoord2f(GL_TEXTURE0 + 8, 1, 2); }},
      {"below GL_TEXTURE0, current value", [] { zticd::glMultiTexCoord4fv(GL_TEXTURE0 - 1, kF); }},
      {"GL_TEXTURE8 inside glBegin", [] {
         zticd::glBegin(GL_POINTS);
         zticd::glMultiTexCoord2f(GL_TEXTURE0 + 8, 1, 2);
       }},
  };
  // A snapshot of all eight units, not just the one named, so a refused call that wrote to a
  // wrongly decoded unit is caught as well. It is compared as bytes, which also holds if a value
  // were a NaN.
  float before[8][4];
  std::memcpy(before, gc->currentTexCoords, sizeof before);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    gc->batch.DeferredMode = kDeferredNone;
    r.call();
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
    EXPECT_EQ(std::memcmp(before, gc->currentTexCoords, sizeof before), 0);
    // A refused target must not ask for a layout change either; otherwise the next vertex would
    // grow a coordinate nobody supplied.
    EXPECT_EQ(batch().pendingLayout, 0u);
    // Only the glBegin row is still inside a primitive here; it has to end before the batch mode
    // is overwritten below.
    if (batch().DeferredMode == kDeferredInBegin) zticd::glEnd();
    // A pending error stays; a pending list batch is not drawn.
    gc->errorLatch = GL_INVALID_VALUE;
    // The mode is forced by hand with no real list batch behind it. The flush counter then shows
    // that the target is checked before pending work is flushed, and the mode is put back to none
    // before the next row.
    batch().DeferredMode = kDeferredListBatch;
    const int32_t listFlushes = gcNeighbourCalls.flushPendingListBatch;
    zticd::glMultiTexCoord1f(GL_TEXTURE0 + 9, 1);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    EXPECT_EQ(gcNeighbourCalls.flushPendingListBatch, listFlushes);
    batch().DeferredMode = kDeferredNone;
  }
}

// Outside glBegin/glEnd a kept-open batch survives a value it already has.
TEST_F(TexCoordTest, AKeptOpenBatchIsFlushedOnlyByAChangedConsumedValue) {
  GlContext* gc = current();
  const struct {
    const char* what;
    uint32_t consumed;         // consumed-attribute bits
    uint32_t previous;         // the batch-start attribute mask
    float current[4];
    void (*call)();
    bool flushed;
    float stored[4];
  } rows[] = {
      {"same value", 0x109, 0, {1, 2, 0, 1}, [] { zticd::glTexCoord2f(1, 2); }, false, {1, 2, 0, 1}},
      {"another value", 0x109, 0, {1, 2, 0, 1}, [] { zticd::glTexCoord2f(1, 3); }, true, {1, 3, 0, 1}},
      {"same value, unit in the last batch", 0x109, 0x100, {1, 2, 0, 1}, [] { zticd::glTexCoord2f(1, 2); }, true,
       {1, 2, 0, 1}},
      {"-0.0 against +0.0", 0x109, 0, {0, 2, 0, 1}, [] { zticd::glTexCoord2f(-0.0f, 2); }, false, {0, 2, 0, 1}},
      {"a NaN", 0x109, 0, {1, 2, 0, 1}, [] { zticd::glTexCoord2f(std::nanf(""), 2); }, true, {NAN, 2, 0, 1}},
      {"unit 3 not consumed", 0x109, 0, {1, 2, 0, 1}, [] { zticd::glMultiTexCoord2f(GL_TEXTURE3, 5, 6); }, false,
       {5, 6, 0, 1}},
      {"unit 0 not consumed", 0x9, 0, {1, 2, 0, 1}, [] { zticd::glTexCoord2f(7, 8); }, false, {7, 8, 0, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    primitive(GL_TRIANGLES, 3);
    // The precondition of every row: without an open batch, a row expecting no flush would pass
    // without testing anything.
    ASSERT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
    // The masks and the current value are planted after the primitive and directly in the record,
    // because setting them through GL calls could itself flush the batch under test.
    batch().consumedMask = r.consumed;
    batch().previousAttributeMask = r.previous;
    std::memcpy(gc->currentTexCoords[0], r.current, sizeof r.current);
    const uint32_t before = draws();
    r.call();
    EXPECT_EQ(draws(), before + (r.flushed ? 1 : 0));
    EXPECT_EQ(batch().DeferredMode, r.flushed ? kDeferredNone : kDeferredImmediateOpen);
    // The unit to inspect is picked by the row's text, so renaming that row without changing this
    // string would make the check read unit 0.
    const float* stored = std::strcmp(r.what, "unit 3 not consumed") == 0 ? gc->currentTexCoords[3]
                                                                            : gc->currentTexCoords[0];
    for (int i = 0; i < 4; ++i) {
      // A NaN is accepted whatever its payload; other values must match to the bit, which is what
      // tells a kept +0.0 from a stored -0.0.
      if (std::isnan(r.stored[i])) EXPECT_TRUE(std::isnan(stored[i])) << i;
      else EXPECT_TRUE(sameBits(stored[i], r.stored[i])) << i << ": " << stored[i];
    }
    // Rows that did not flush leave their batch open; it is drawn here so that the next row starts
    // with a batch of its own.
    zticd::glFlush();
  }
  // A pending display-list batch is drawn first, even for an equal value.
  batch().DeferredMode = kDeferredListBatch;
  const int32_t listFlushes = gcNeighbourCalls.flushPendingListBatch;
  // Passing the current array itself makes the value equal by construction, so only the pending
  // list batch can be the cause of the flush.
  zticd::glTexCoord4fv(gc->currentTexCoords[0]);
  EXPECT_EQ(gcNeighbourCalls.flushPendingListBatch, listFlushes + 1);
}

TEST_F(TexCoordTest, InsideBeginEndTheValueGoesToTheVertexBeingBuilt) {
  GlContext* gc = current();
  // Bits 0, 3 and 8: position, colour and unit 0.
  batch().consumedMask = 0x109;
  zticd::glBegin(GL_POINTS);
  zticd::glTexCoord2f(0.25f, 0.5f);
  // The coordinate comes before any vertex, so it opens the layout. The signature is 7, the
  // two-coordinate opcode 0x407 less 0x400, and two words have been written.
  EXPECT_EQ(batch().primitiveLayout, uint64_t{1} << 7);
  EXPECT_EQ(batch().signature, 7u);
  EXPECT_EQ(batch().vertexWrite - batch().layoutBase, 2);
  zticd::glTexCoord2f(0.75f, 1.0f);  // overwrites the first for the same vertex
  zticd::glVertex3f(1, 2, 3);
  zticd::glTexCoord1f(4.0f);  // a one-coordinate form stores (s, 0)
  zticd::glVertex3f(4, 5, 6);
  // Four components do not fit the two-word stream chosen by the first call. The batch moves to a
  // fixed layout, and the two vertices already stored must be widened from (s, t) to (s, t, 0, 1)
  // without losing their values.
  zticd::glMultiTexCoord4f(GL_TEXTURE0, 8, 9, 0, 1);  // the other form: the layout is rebuilt
  zticd::glVertex3f(7, 8, 9);
  ASSERT_EQ(vertexCount(), 3u);
  EXPECT_EQ(batch().layoutFixed, 1);
  // Fixed layout: position 4, colour 4, unit 0 at 4.
  ASSERT_EQ(batch().stride, 12u);
  const float tex[3][4] = {{0.75f, 1.0f, 0, 1}, {4, 0, 0, 1}, {8, 9, 0, 1}};
  for (uint32_t v = 0; v < 3; ++v)
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(stored(v, 8 + w), tex[v][w]) << v << " " << w;
  zticd::glEnd();
  EXPECT_EQ(gc->currentTexCoords[0][0], 8.0f) << "the last vertex's coordinates became current";

  // A unit that is not consumed changes its current value only.
  zticd::glBegin(GL_POINTS);
  // A vertex first, so that there is a layout in force to compare. Unit 6 would be bit 14, which
  // 0x109 lacks.
  zticd::glVertex3f(1, 2, 3);
  const uint64_t layout = batch().primitiveLayout;
  zticd::glMultiTexCoord3f(GL_TEXTURE6, 1, 2, 3);
  EXPECT_EQ(batch().primitiveLayout, layout);
  EXPECT_EQ(batch().pendingLayout, 0u);
  EXPECT_EQ(gc->currentTexCoords[6][2], 3.0f);
  EXPECT_EQ(gc->currentTexCoords[6][3], 1.0f);
  zticd::glEnd();
}

// The earlier vertex must receive the current coordinates, so the stream has to be wide enough for
// them. With r = 0 and q = 1 two words suffice and the stride is 3 + 2 = 5; q = 2 cannot be left
// to the default, so four words are taken and the stride is 7. The narrow row has to run first: it
// checks that the earlier vertex's t is 0, and each primitive leaves its own coordinates current.
TEST_F(TexCoordTest, AFirstCoordinateMidPrimitiveTakesTheWidthTheCurrentValueNeeds) {
  GlContext* gc = current();
  const struct {
    float currentQ;
    uint32_t stride;
    float stored[4];
  } rows[] = {
      {1.0f, 5, {0.5f, 0.25f, 0, 0}},
      {2.0f, 7, {0.5f, 0.25f, 0, 1}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.currentQ);
    batch().consumedMask = 0x101;
    gc->currentTexCoords[0][2] = 0.0f;
    gc->currentTexCoords[0][3] = r.currentQ;
    zticd::glBegin(GL_POINTS);
    zticd::glVertex3f(1, 2, 3);
    zticd::glTexCoord2f(0.5f, 0.25f);
    EXPECT_EQ(batch().stride, r.stride);
    zticd::glVertex3f(4, 5, 6);
    for (uint32_t w = 0; w + 3 < r.stride; ++w) EXPECT_EQ(stored(1, 3 + w), r.stored[w]) << w;
    // The last word of the first vertex: word 4, its t, for stride 5, and word 6, its q, for
    // stride 7.
    EXPECT_EQ(stored(0, 3 + (r.stride - 3) - 1), r.stride == 5 ? 0.0f : r.currentQ)
        << "the earlier vertex took the current value";
    zticd::glEnd();
    zticd::glFlush();
  }
}

// ---- the recording variant ----

// Every shape of form: the record's opcode (0x407 + unit for one or two
// coordinates, 0x40F + unit for three, 0x417 + unit for four), the words
// stored, and whether the record names the caller's array (the float
// vectors of two to four coordinates) or the call's own copy.
const struct {
  const char* name;
  void (*call)();
  uint32_t unit;
  // Opcode bases are eight apart, one slot per unit: two coordinates on unit 7 give 0x407 + 7 =
  // 0x40E, four on unit 5 give 0x417 + 5 = 0x41C.
  uint32_t opcode;
  uint32_t words;
  float expected[4];
  const void* array;  // the array passed, if any
  // True only when the array already holds exactly the words stored. glTexCoord1fv is false
  // although it takes floats, because it stores (s, 0) and the 0 is not the caller's; the double,
  // int and short vectors are false because their values are converted.
  bool client;
} kRecordForms[] = {
    {"glTexCoord1d", [] { zticd::glTexCoord1d(kD[0]); }, 0, 0x407, 2, {0.1f, 0}, nullptr, false},
    {"glTexCoord1fv", [] { zticd::glTexCoord1fv(kF); }, 0, 0x407, 2, {1.5f, 0}, kF, false},
    {"glTexCoord1i", [] { zticd::glTexCoord1i(kI[0]); }, 0, 0x407, 2, {16777216.0f, 0}, nullptr, false},
    {"glTexCoord1sv", [] { zticd::glTexCoord1sv(kS); }, 0, 0x407, 2, {-32768.0f, 0}, kS, false},
    {"glTexCoord2f", [] { zticd::glTexCoord2f(kF[0], kF[1]); }, 0, 0x407, 2, {1.5f, kInf}, nullptr, false},
    {"glTexCoord2fv", [] { zticd::glTexCoord2fv(kF); }, 0, 0x407, 2, {1.5f, kInf}, kF, true},
    {"glTexCoord2dv", [] { zticd::glTexCoord2dv(kD); }, 0, 0x407, 2, {0.1f, -kInf}, kD, false},
    {"glTexCoord2s", [] { zticd::glTexCoord2s(kS[0], kS[1]); }, 0, 0x407, 2, {-32768.0f, 32767.0f}, nullptr, false},
    {"glTexCoord3fv", [] { zticd::glTexCoord3fv(kF); }, 0, 0x40F, 3, {1.5f, kInf, -0.0f}, kF, true},
    {"glTexCoord3i", [] { zticd::glTexCoord3i(kI[0], kI[1], kI[2]); }, 0, 0x40F, 3,
     {16777216.0f, -2147483648.0f, 2147483648.0f}, nullptr, false},
    {"glTexCoord4fv", [] { zticd::glTexCoord4fv(kF); }, 0, 0x417, 4, {1.5f, kInf, -0.0f, 4}, kF, true},
    {"glTexCoord4d", [] { zticd::glTexCoord4d(kD[0], kD[1], kD[2], kD[3]); }, 0, 0x417, 4, {0.1f, -kInf, 3, -0.0f},
     nullptr, false},
    {"glMultiTexCoord2fv unit 7", [] { zticd::glMultiTexCoord2fv(GL_TEXTURE7, kF); }, 7, 0x40E, 2, {1.5f, kInf}, kF,
     true},
    {"glMultiTexCoord3fv unit 2", [] { zticd::glMultiTexCoord3fv(GL_TEXTURE2, kF); }, 2, 0x411, 3,
     {1.5f, kInf, -0.0f}, kF, true},
    {"glMultiTexCoord1s unit 3", [] { zticd::glMultiTexCoord1s(GL_TEXTURE3, 5); }, 3, 0x40A, 2, {5, 0}, nullptr, false},
    {"glMultiTexCoord4iv unit 5", [] { zticd::glMultiTexCoord4iv(GL_TEXTURE5, kI); }, 5, 0x41C, 4,
     {16777216.0f, -2147483648.0f, 2147483648.0f, 0}, kI, false},
};

// A coordinate laid out before the first vertex and one given twice for the
// second vertex: one record per call, the two of the second vertex at the
// same offset.
TEST_F(TexCoordTest, RecordingFormsAppendOneRecordPerStoredValue) {
  current(true);
  ASSERT_EQ(batch().vertexCacheOn, 1);
  for (const auto& f : kRecordForms) {
    SCOPED_TRACE(f.name);
    // Reads position and this row's unit only, so the stride is the coordinate's words plus three.
    // The shift binds before the or: unit 7 gives 0x8001.
    batch().consumedMask = 0x1 | 1u << (8 + f.unit);
    zticd::glBegin(GL_POINTS);
    f.call();
    zticd::glVertex3f(1, 2, 3);
    f.call();
    f.call();
    zticd::glVertex3f(4, 5, 6);
    const uint32_t stride = f.words + 3;
    ASSERT_EQ(batch().stride, stride);
    // Six bits per attribute, the first one highest: 0x407 followed by a position gives (7 << 6) |
    // 1.
    EXPECT_EQ(batch().signature, (uint64_t{f.opcode - 0x400} << 6) | 1) << "the unit's stream, then the position";
    const VcStreamRecord* r = batch().recordStart;
    ASSERT_EQ(batch().recordCursor - r, 6);
    // In order: the glBegin record, the first coordinate, the first position, the two coordinates
    // of the second vertex and its position. With two words the stride is 5 and the offsets are 0,
    // 0, 2, 5, 5, 7. The repeated coordinate overwrites its words but keeps a record of its own,
    // since a replay meets both calls.
    const struct {
      uint32_t opcode, offset;
    } expected[6] = {{16, 0}, {f.opcode, 0}, {1025, f.words}, {f.opcode, stride}, {f.opcode, stride},
                     {1025, stride + f.words}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(r[i].opcode, expected[i].opcode) << i;
      EXPECT_EQ(r[i].offset, expected[i].offset) << i;
    }
    // The three coordinate records among the six.
    for (int i : {1, 3, 4}) {
      if (f.client) {
        EXPECT_EQ(r[i].pointer, f.array) << i << ": the caller's array";
      } else {
        EXPECT_NE(r[i].pointer, nullptr) << i << ": the call's own copy";
        EXPECT_NE(r[i].pointer, f.array) << i;
      }
      EXPECT_EQ(r[i].extra, 0u) << i << ": no page tracking, no page state";
    }
    for (uint32_t v = 0; v < 2; ++v)
      for (uint32_t w = 0; w < f.words; ++w) EXPECT_TRUE(sameBits(stored(v, w), f.expected[w])) << v << " " << w;
    zticd::glEnd();
    zticd::glFlush();
    EXPECT_EQ(takeError(), 0u);
  }
}

// No record for a refused target, a unit the pipeline does not read, or a
// first coordinate in a primitive that already has vertices.
TEST_F(TexCoordTest, RecordingOutsideTheUnitsStreamRecordsNothing) {
  GlContext* gc = current(true);
  const struct {
    const char* name;
    uint32_t consumed;
    bool vertexFirst;
    void (*call)();
    uint32_t error;
  } rows[] = {
      {"GL_TEXTURE0 + 8", 0x101, false, [] { zticd::glMultiTexCoord4f(GL_TEXTURE0 + 8, 1, 2, 3, 4); },
       GL_INVALID_ENUM},
      {"unit 6 not read", 0x101, false, [] { zticd::glMultiTexCoord3f(GL_TEXTURE6, 1, 2, 3); }, 0},
      {"first coordinate after a vertex", 0x101, true, [] { zticd::glTexCoord2f(1, 2); }, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    batch().consumedMask = row.consumed;
    zticd::glBegin(GL_POINTS);
    if (row.vertexFirst) zticd::glVertex3f(1, 2, 3);
    // Counted after glBegin and the optional vertex, so only what the tested call adds or removes
    // is measured.
    const ptrdiff_t records = batch().recordCursor - batch().recordStart;
    row.call();
    EXPECT_EQ(takeError(), row.error);
    // Fewer records are allowed, since the call may give up the recording; more are not.
    EXPECT_LE(batch().recordCursor - batch().recordStart, records);
    // 0x407 to 0x41E covers the three widths on all eight units: the last is 0x417 + 7.
    for (const VcStreamRecord* r = batch().recordStart; r < batch().recordCursor; ++r)
      EXPECT_TRUE(r->opcode < 0x407 || r->opcode > 0x41E) << "a coordinate record at " << (r - batch().recordStart);
    zticd::glEnd();
    zticd::glFlush();
  }
  EXPECT_EQ(gc->currentTexCoords[6][2], 3.0f) << "the unit not read took the value as current";
}

// ---- the comparing variant ----

// Recorded: glTexCoord2f(0.25, 0.5) at 0, glTexCoord3f(1, 2, 3) at 2,
// glMultiTexCoord4f(GL_TEXTURE2, 1, 2, 3, 4) at 5, glTexCoord2fv(0.5, 0) at
// 9, then the end marker.
const GLfloat kReplayST[2] = {0.5f, 0.0f};
// Eleven words, packed without gaps: 2 + 3 + 4 + 2. The offsets in the records below are the
// running sums 0, 2, 5 and 9, so a changed width moves each later offset.
const float kReplayData[11] = {0.25f, 0.5f, 1, 2, 3, 1, 2, 3, 4, 0.5f, 0};
// Only the fourth record names an array, which lets a row pass that same pointer back. 0x419 is
// the four-coordinate base 0x417 plus unit 2.
const VcStreamRecord kReplayRecords[] = {{0x407, 0, nullptr, 0},
                                         {0x40F, 2, nullptr, 0},
                                         {0x419, 5, nullptr, 0},
                                         {0x407, 9, kReplayST, 0},
                                         {kVcOpcodeEndOfBatch, 0, nullptr, 0}};

class TexCoordReplayTest : public TexCoordTest {
 protected:
  // A replay of the records from `record` on, over the recorded vertex
  // data: a miss then hands back an empty batch.
  void replayAt(int record) {
    // The start and the cursor are the same record, so nothing counts as already matched. The cast
    // only fits the pointer type: the table is const and must not be written through it.
    batch().recordStart = const_cast<VcStreamRecord*>(kReplayRecords + record);
    batch().cacheEntry = nullptr;
    vcReplayCursor = kReplayRecords + record;
    vcRecordedVertexData = reinterpret_cast<const uint32_t*>(kReplayData);
    // Tests that open a primitive call this after glBegin, because the record under the cursor is
    // a coordinate and not a glBegin.
    batch().comparing = 1;
  }
  void TearDown() override {
    // The cursor and the data pointer are globals that outlive the fixture, so they are cleared
    // before the base class tears down.
    vcReplayCursor = nullptr;
    vcRecordedVertexData = nullptr;
    TexCoordTest::TearDown();
  }
};

// Inside glBegin/glEnd with every unit read: a match only moves the cursor;
// a difference of opcode (form or unit) or of any bit misses, and the call
// is carried out again through the table in force (here the immediate one):
// the value lands in the unit's stream.
TEST_F(TexCoordReplayTest, AReplayedCoordinateMatchesItsRecordBitForBitOrMisses) {
  current();
  // Static so that a captureless lambda can name it; an automatic array would need a capture, and
  // the lambda would no longer convert to a function pointer.
  static const GLshort s4[4] = {1, 2, 3, 4};
  const struct {
    const char* name;
    int record;
    void (*call)();
    bool hit;
    // Zero in the rows that hit, where nothing is re-issued and these fields are not read.
    uint32_t unit, words;  // the re-issued value in the batch
    float expected[4];
  } rows[] = {
      {"glTexCoord2f as recorded", 0, [] { cmpTexCoord2f(0.25f, 0.5f); }, true, 0, 0, {}},
      {"glTexCoord2d rounding to it", 0, [] { cmpTexCoord2d(0.25, 0.5); }, true, 0, 0, {}},
      {"glMultiTexCoord2fv unit 0", 0, [] { const GLfloat v[2] = {0.25f, 0.5f}; cmpMultiTexCoord2fv(GL_TEXTURE0, v); },
       true, 0, 0, {}},
      {"glMultiTexCoord2f unit 1", 0, [] { cmpMultiTexCoord2f(GL_TEXTURE1, 0.25f, 0.5f); }, false, 1, 2, {0.25f, 0.5f}},
      {"glTexCoord2f with the last bit changed", 0, [] { cmpTexCoord2f(0.25f, 0.50000006f); }, false, 0, 2,
       {0.25f, 0.50000006f}},
      {"glTexCoord3i", 1, [] { cmpTexCoord3i(1, 2, 3); }, true, 0, 0, {}},
      {"glTexCoord3f with another r", 1, [] { cmpTexCoord3f(1, 2, 4); }, false, 0, 3, {1, 2, 4}},
      {"glTexCoord2f where three were recorded", 1, [] { cmpTexCoord2f(1, 2); }, false, 0, 2, {1, 2}},
      {"glMultiTexCoord4sv unit 2", 2, [] { cmpMultiTexCoord4sv(GL_TEXTURE2, s4); }, true, 0, 0, {}},
      {"glTexCoord4s on unit 0", 2, [] { cmpTexCoord4s(1, 2, 3, 4); }, false, 0, 4, {1, 2, 3, 4}},
      {"glTexCoord1f compares (s, 0)", 3, [] { cmpTexCoord1f(0.5f); }, true, 0, 0, {}},
      {"glTexCoord2fv the recorded array", 3, [] { cmpTexCoord2fv(kReplayST); }, true, 0, 0, {}},
      {"glTexCoord2f with -0.0", 3, [] { cmpTexCoord2f(0.5f, -0.0f); }, false, 0, 2, {0.5f, -0.0f}},
      {"glMultiTexCoord1dv unit 0, other s", 3, [] { const GLdouble d[1] = {2.0}; cmpMultiTexCoord1dv(GL_TEXTURE0, d); },
       false, 0, 2, {2, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Position and all eight units, so a miss is caused by the record and not by a unit that is
    // not read. Unlike the kept-open batch, the replay tells -0.0 from 0.0, and 0.50000006f, the
    // next float after 0.5, is already a difference.
    batch().consumedMask = 0xFF01;
    zticd::glBegin(GL_POINTS);
    replayAt(row.record);
    row.call();
    if (row.hit) {
      EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record + 1);
      EXPECT_EQ(batch().comparing, 1);
      EXPECT_EQ(batch().primitiveLayout, 0u) << "nothing stored";
    } else {
      EXPECT_EQ(batch().comparing, 0) << "the miss handling ran";
      const AttributeStream& st = batch().streams[kVcAttrTexCoord0 + row.unit];
      // Asserted before the loop, which reads that many words from the stream.
      ASSERT_EQ(st.components, row.words);
      for (uint32_t w = 0; w < row.words; ++w) {
        float f;
        std::memcpy(&f, st.first + w, 4);
        EXPECT_TRUE(sameBits(f, row.expected[w])) << w << ": " << f;
      }
    }
    // A hit leaves the replay on; it is switched off by hand so that glEnd and glFlush do not run
    // with the hand-made records in force.
    batch().comparing = 0;
    zticd::glEnd();
    zticd::glFlush();
    EXPECT_EQ(takeError(), 0u);
  }
}

// A unit the pipeline does not read takes the value as current and the
// replay goes on, unless the recording has ended; a refused target changes
// nothing; between the primitives a unit that is read misses like inside.
TEST_F(TexCoordReplayTest, OffTheRecordAUnitNotReadTakesTheCurrentValue) {
  GlContext* gc = current();
  const struct {
    const char* name;
    uint32_t consumed;
    bool inBegin;
    int record;
    void (*call)();
    uint32_t error;
    bool left;  // the replay was left (and the call carried out)
    bool current;  // unit 1 holds (7, 8, 0, 1)
  } rows[] = {
      {"unit 1 not read", 0x1, true, 0, [] { cmpMultiTexCoord2f(GL_TEXTURE1, 7, 8); }, 0, false, true},
      {"unit 1 not read, end marker", 0x1, true, 4, [] { cmpMultiTexCoord2f(GL_TEXTURE1, 7, 8); }, 0, true, true},
      {"GL_TEXTURE0 + 8", 0x1, true, 0, [] { cmpMultiTexCoord2f(GL_TEXTURE0 + 8, 7, 8); }, GL_INVALID_ENUM, false,
       false},
      {"GL_TEXTURE0 + 8 at the end marker", 0x1, true, 4, [] { cmpMultiTexCoord2f(GL_TEXTURE0 + 8, 7, 8); },
       GL_INVALID_ENUM, false, false},
      {"unit 1 read, between primitives", 0x201, false, 0,
       [] { const GLfloat v[2] = {7, 8}; cmpMultiTexCoord2fv(GL_TEXTURE1, v); }, 0, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    batch().consumedMask = row.consumed;
    // Differs from (7, 8, 0, 1) in every component, so a partial write matches neither of the two
    // accepted outcomes.
    const float before[4] = {9, 9, 9, 9};
    std::memcpy(gc->currentTexCoords[1], before, sizeof before);
    if (row.inBegin) zticd::glBegin(GL_POINTS);
    replayAt(row.record);
    row.call();
    EXPECT_EQ(takeError(), row.error);
    if (!row.left) EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record) << "the cursor stays";
    EXPECT_EQ(batch().comparing, row.left ? 0 : 1);
    const float seven[4] = {7, 8, 0, 1};
    EXPECT_EQ(std::memcmp(gc->currentTexCoords[1], row.current ? seven : before, 16), 0);
    // Even where the replay was left, the value went to the current state and not into a batch
    // layout.
    EXPECT_EQ(batch().primitiveLayout, 0u);
    batch().comparing = 0;
    if (row.inBegin) zticd::glEnd();
    zticd::glFlush();
  }
}

}  // namespace
}  // namespace zticd_test
