// The glSecondaryColor3 calls: the three floats each form makes, read back
// as the current secondary colour outside glBegin/glEnd and as the words of
// the vertex inside; the layout paths of the immediate variant; the records
// of the recording one; the comparing one against its records; the
// kept-open batch of the current-value one; and recorded frames replayed
// with the same draw as without the vertex cache.
#include <cmath>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

constexpr uint32_t kSecondary = 1u << 4;
constexpr uint32_t kOne = 0x3F800000;

const GLbyte kB3[3] = {-128, 0, 127};
const GLubyte kUb3[3] = {255, 128, 0};
const GLshort kS3[3] = {-32768, 0, 32767};
const GLushort kUs3[3] = {65535, 0, 1};
const GLint kI3[3] = {-2147483647 - 1, 0, 2147483647};
const GLuint kUi3[3] = {0xFFFFFFFFu, 0x80000000u, 0};
const GLdouble kD3[3] = {0.1, -2.5, 1e300};
const GLfloat kF3[3] = {0.5f, -0.0f, 2.0f};

struct Form {
  const char* name;
  void (*call)();
  uint32_t words[3];
  const void* array;  // the caller's array a record names, else null
};

const Form kForms[] = {
    {"glSecondaryColor3b", [] { zticd::glSecondaryColor3b(-128, 0, 127); }, {0xBF800000, 0x3B808081, kOne}, nullptr},
    {"glSecondaryColor3bv", [] { zticd::glSecondaryColor3bv(kB3); }, {0xBF800000, 0x3B808081, kOne}, nullptr},
    {"glSecondaryColor3ub", [] { zticd::glSecondaryColor3ub(255, 128, 0); }, {kOne, 0x3F008081, 0}, nullptr},
    {"glSecondaryColor3ubv", [] { zticd::glSecondaryColor3ubv(kUb3); }, {kOne, 0x3F008081, 0}, nullptr},
    {"glSecondaryColor3s", [] { zticd::glSecondaryColor3s(-32768, 0, 32767); }, {0xBF800000, 0x37800080, kOne},
     nullptr},
    {"glSecondaryColor3sv", [] { zticd::glSecondaryColor3sv(kS3); }, {0xBF800000, 0x37800080, kOne}, nullptr},
    {"glSecondaryColor3us", [] { zticd::glSecondaryColor3us(65535, 0, 1); }, {kOne, 0, 0x37800080}, nullptr},
    {"glSecondaryColor3usv", [] { zticd::glSecondaryColor3usv(kUs3); }, {kOne, 0, 0x37800080}, nullptr},
    {"glSecondaryColor3i", [] { zticd::glSecondaryColor3i(-2147483647 - 1, 0, 2147483647); },
     {0xBF800000, 0x2F800000, kOne}, nullptr},
    {"glSecondaryColor3iv", [] { zticd::glSecondaryColor3iv(kI3); }, {0xBF800000, 0x2F800000, kOne}, nullptr},
    {"glSecondaryColor3ui", [] { zticd::glSecondaryColor3ui(0xFFFFFFFFu, 0x80000000u, 0); },
     {kOne, 0x3F000000, 0}, nullptr},
    {"glSecondaryColor3uiv", [] { zticd::glSecondaryColor3uiv(kUi3); }, {kOne, 0x3F000000, 0}, nullptr},
    {"glSecondaryColor3d", [] { zticd::glSecondaryColor3d(0.1, -2.5, 1e300); }, {0x3DCCCCCD, 0xC0200000, 0x7F800000},
     nullptr},
    {"glSecondaryColor3dv", [] { zticd::glSecondaryColor3dv(kD3); }, {0x3DCCCCCD, 0xC0200000, 0x7F800000}, nullptr},
    {"glSecondaryColor3f", [] { zticd::glSecondaryColor3f(0.5f, -0.0f, 2.0f); }, {0x3F000000, 0x80000000, 0x40000000},
     nullptr},
    {"glSecondaryColor3fv", [] { zticd::glSecondaryColor3fv(kF3); }, {0x3F000000, 0x80000000, 0x40000000}, kF3},
};

class SecondaryColourTest : public ImmediateTest {
 protected:
  void expectCurrent(const uint32_t (&words)[3]) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(gc_->currentSecondaryColor[k]), words[k]) << k;
    EXPECT_EQ(gc_->currentSecondaryColor[3], 1.0f) << "the fourth component";
    GLfloat got[4] = {9, 9, 9, 9};
    zticd::glGetFloatv(GL_CURRENT_SECONDARY_COLOR, got);
    EXPECT_EQ(takeError(), 0u);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(got[k]), words[k]) << "queried " << k;
  }
  void resetCurrent() {
    const float black[4] = {0, 0, 0, 1};
    std::memcpy(gc_->currentSecondaryColor, black, sizeof black);
  }
};

// Outside glBegin/glEnd (current value), inside with the secondary colour
// read per vertex (the vertex's words, current again after the draw); the
// same with the vertex cache on and off.
class SecondaryColourFormsTest : public SecondaryColourTest, public testing::WithParamInterface<bool> {};

TEST_P(SecondaryColourFormsTest, EveryFormStoresItsThreeFloatsInsideAndOutsideBeginEnd) {
  const bool cache = GetParam();
  current(cache);
  ASSERT_EQ(batch().vertexCacheOn, cache ? 1 : 0);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    resetCurrent();
    batch().consumedMask = 0x1;
    f.call();
    expectCurrent(f.words);
    resetCurrent();
    batch().consumedMask = 0x1 | kSecondary;
    zticd::glBegin(GL_POINTS);
    f.call();
    zticd::glVertex3f(1, 2, 3);
    ASSERT_EQ(batch().stride, 6u);
    EXPECT_EQ(batch().streams[kVcAttrSecondaryColor].offset, 0u);
    EXPECT_EQ(batch().streams[kVcAttrSecondaryColor].components, 3u);
    EXPECT_EQ(batch().primitiveLayout, (uint64_t{1} << 32) | 2u);
    EXPECT_EQ(batch().signature, (uint64_t{32} << 6) | 1u);
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(batch().vertexStart[w], f.words[w]) << w;
    EXPECT_EQ(bits(gc_->currentSecondaryColor[0]), 0u) << "not current before the draw";
    zticd::glEnd();
    zticd::glFlush();
    ASSERT_GT(draws(), 0u);
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(lastDraw().words[w], f.words[w]) << "drawn " << w;
    expectCurrent(f.words);
  }
}

INSTANTIATE_TEST_SUITE_P(CacheOffAndOn, SecondaryColourFormsTest, testing::Values(false, true));

// The layout paths inside glBegin/glEnd.
TEST_F(SecondaryColourTest, TheSecondaryColourJoinsTheLayoutOnlyWhereItIsRead) {
  GlContext* gc = current();
  // Not read: the current value only; the layout keeps its stride.
  batch().consumedMask = 0x1;
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(0, 0, 0);
  zticd::glSecondaryColor3f(0.25f, 0.5f, 0.75f);
  zticd::glVertex3f(1, 0, 0);
  EXPECT_EQ(batch().stride, 3u);
  EXPECT_EQ(batch().primitiveLayout, 2u);
  EXPECT_EQ(gc->currentSecondaryColor[2], 0.75f);
  EXPECT_EQ(gc->currentSecondaryColor[3], 1.0f);
  zticd::glVertex3f(2, 0, 0);
  zticd::glEnd();
  zticd::glFlush();

  // Read, first primitive of an empty batch: no restart; two values before
  // a vertex leave the second.
  batch().consumedMask = 0x1 | kSecondary;
  const uint32_t before = draws();
  zticd::glBegin(GL_POINTS);
  zticd::glSecondaryColor3f(1, 0, 0);
  zticd::glVertex3f(1, 2, 3);
  zticd::glSecondaryColor3f(0, 1, 0);
  zticd::glSecondaryColor3ub(0, 0, 255);
  zticd::glVertex3f(4, 5, 6);
  EXPECT_EQ(draws(), before);
  ASSERT_EQ(vertexCount(), 2u);
  EXPECT_EQ(stored(1, 0), 0.0f);
  EXPECT_EQ(stored(1, 1), 0.0f);
  EXPECT_EQ(stored(1, 2), 1.0f);
  zticd::glEnd();
  zticd::glFlush();
  // A later primitive of a batch with vertices: restarted with the new
  // layout (the points drawn first).
  batch().consumedMask = 0x1;
  zticd::glBegin(GL_POINTS);
  zticd::glVertex3f(7, 8, 9);
  zticd::glEnd();
  EXPECT_EQ(batch().stride, 3u);
  batch().consumedMask = 0x1 | kSecondary;
  zticd::glBegin(GL_POINTS);
  EXPECT_EQ(batch().primitiveFirst, vertexCount());
  ASSERT_NE(vertexCount(), 0u);
  const uint32_t beforeRestart = draws();
  zticd::glSecondaryColor3f(0.5f, 0.5f, 0.5f);
  EXPECT_EQ(draws(), beforeRestart + 1) << "restarted";
  EXPECT_EQ(vertexCount(), 0u);
  EXPECT_EQ(batch().primitiveLayout, uint64_t{1} << 32);
  zticd::glVertex3f(1, 1, 1);
  zticd::glEnd();
  zticd::glFlush();

  // First value after the primitive's first vertex, with a layout: every
  // vertex of the primitive gains the stream; the new value goes to the
  // next vertex.
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(0, 0, 0);
  zticd::glSecondaryColor3f(0.25f, 0.25f, 0.25f);
  zticd::glVertex3f(1, 0, 0);
  zticd::glVertex3f(2, 0, 0);
  ASSERT_EQ(batch().stride, 6u);
  EXPECT_NE(batch().primitiveLayout & (uint64_t{1} << 32), 0u);
  const uint32_t offset = batch().streams[kVcAttrSecondaryColor].offset;
  EXPECT_EQ(stored(1, offset), 0.25f);
  EXPECT_EQ(stored(2, offset + 2), 0.25f);
  zticd::glEnd();
  zticd::glFlush();
  EXPECT_EQ(gc->currentSecondaryColor[0], 0.25f);
  EXPECT_EQ(gc->currentSecondaryColor[3], 1.0f);
  EXPECT_EQ(takeError(), 0u);
}

// Outside glBegin/glEnd with a kept-open batch that reads the secondary
// colour: an unchanged value (as floats) leaves it open, unless the batch
// started with a secondary colour of its own.
TEST_F(SecondaryColourTest, AKeptOpenBatchIsFlushedOnlyByAChangedColour) {
  GlContext* gc = current();
  const struct {
    const char* what;
    float current[3];
    float given[3];
    uint32_t startMask;
    bool flushed;
  } rows[] = {
      {"same colour", {0.5f, 0.25f, 0.75f}, {0.5f, 0.25f, 0.75f}, 0, false},
      {"-0.0 for +0.0", {0.5f, 0.0f, 0.75f}, {0.5f, -0.0f, 0.75f}, 0, false},
      {"another red", {0.5f, 0.25f, 0.75f}, {0.625f, 0.25f, 0.75f}, 0, true},
      {"another green", {0.5f, 0.25f, 0.75f}, {0.5f, 0.375f, 0.75f}, 0, true},
      {"another blue", {0.5f, 0.25f, 0.75f}, {0.5f, 0.25f, 1}, 0, true},
      {"a NaN", {0.5f, 0.25f, NAN}, {0.5f, 0.25f, NAN}, 0, true},
      {"same colour, the batch started with one", {0.5f, 0.25f, 0.75f}, {0.5f, 0.25f, 0.75f}, kSecondary, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    primitive(GL_TRIANGLES, 3);
    ASSERT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
    batch().consumedMask |= kSecondary;
    batch().previousAttributeMask = r.startMask;
    std::memcpy(gc->currentSecondaryColor, r.current, sizeof r.current);
    const uint32_t before = draws();
    zticd::glSecondaryColor3fv(r.given);
    EXPECT_EQ(draws(), before + (r.flushed ? 1 : 0));
    EXPECT_EQ(batch().DeferredMode, r.flushed ? kDeferredNone : kDeferredImmediateOpen);
    EXPECT_EQ(bits(gc->currentSecondaryColor[2]), bits(r.flushed ? r.given[2] : r.current[2]));
    EXPECT_EQ(gc->currentSecondaryColor[3], 1.0f);
    zticd::glFlush();
  }
  // Not read: current at once, the batch stays open.
  primitive(GL_TRIANGLES, 3);
  batch().consumedMask &= ~kSecondary;
  zticd::glSecondaryColor3ub(0, 255, 0);
  EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  EXPECT_EQ(gc->currentSecondaryColor[1], 1.0f);
  zticd::glFlush();
}

// The recording variant: one record {1056, offset, pointer} per value stored
// in the stream, the two of one vertex at the same offset; the caller's
// array for glSecondaryColor3fv, the call's own copy for the others.
TEST_F(SecondaryColourTest, RecordingFormsAppendOneRecordPerStoredValue) {
  current(true);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    batch().consumedMask = 0x1 | kSecondary;
    zticd::glBegin(GL_POINTS);
    f.call();
    zticd::glVertex3f(1, 2, 3);
    f.call();
    f.call();
    zticd::glVertex3f(4, 5, 6);
    const VcStreamRecord* r = batch().recordStart;
    ASSERT_EQ(batch().recordCursor - r, 6);
    const struct {
      uint32_t opcode, offset;
    } expected[6] = {{16, 0}, {1056, 0}, {1025, 3}, {1056, 6}, {1056, 6}, {1025, 9}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(r[i].opcode, expected[i].opcode) << i;
      EXPECT_EQ(r[i].offset, expected[i].offset) << i;
    }
    for (int i : {1, 3, 4}) {
      if (f.array) {
        EXPECT_EQ(r[i].pointer, f.array) << i;
      } else {
        EXPECT_NE(r[i].pointer, nullptr) << i;
      }
    }
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(batch().vertexStart[6 + w], f.words[w]) << w;
    zticd::glEnd();
    zticd::glFlush();
  }
  // Not read per vertex, or first given after a vertex: no record.
  for (uint32_t consumed : {0x1u, 0x1u | kSecondary}) {
    SCOPED_TRACE(consumed);
    batch().consumedMask = consumed;
    zticd::glBegin(GL_TRIANGLES);
    zticd::glVertex3f(1, 2, 3);
    const ptrdiff_t records = batch().recordCursor - batch().recordStart;
    zticd::glSecondaryColor3f(0.5f, 0.5f, 0.5f);
    for (const VcStreamRecord* r = batch().recordStart + records; r < batch().recordCursor; ++r)
      EXPECT_NE(r->opcode, 1056u);
    zticd::glVertex3f(4, 5, 6);
    zticd::glVertex3f(7, 8, 9);
    zticd::glEnd();
    zticd::glFlush();
  }
  EXPECT_EQ(takeError(), 0u);
}

// Recorded: glSecondaryColor3f(1, 0, 0.5) at offset 0, glSecondaryColor3fv
// of kReplayArray at 3, then the end marker.
const GLfloat kReplayArray[3] = {0.25f, 0.5f, 0.75f};
const uint32_t kReplayData[6] = {kOne, 0, 0x3F000000, 0x3E800000, 0x3F000000, 0x3F400000};
const VcStreamRecord kReplayRecords[] = {
    {1056, 0, nullptr, 0}, {1056, 3, kReplayArray, 0}, {kVcOpcodeEndOfBatch, 0, nullptr, 0}};

class SecondaryColourReplayTest : public SecondaryColourTest {
 protected:
  void replayAt(int record) {
    batch().recordStart = const_cast<VcStreamRecord*>(kReplayRecords + record);
    batch().cacheEntry = nullptr;
    vcReplayCursor = kReplayRecords + record;
    vcRecordedVertexData = kReplayData;
    batch().comparing = 1;
  }
  void TearDown() override {
    vcReplayCursor = nullptr;
    vcRecordedVertexData = nullptr;
    SecondaryColourTest::TearDown();
  }
};

// A match only moves the cursor; any other bit misses and the call is
// carried out again as glSecondaryColor3fv through the table in force. Off
// the record a colour that is not read becomes current and the replay goes
// on; the end marker ends the replay.
TEST_F(SecondaryColourReplayTest, AReplayedColourMatchesBitForBitOrMisses) {
  GlContext* gc = current();
  const struct {
    const char* name;
    uint32_t consumed;
    int record;
    void (*call)();
    bool hit, reissued;
    uint32_t words[3];  // the colour stored or made current off the record
  } rows[] = {
      {"glSecondaryColor3f as recorded", 0x11, 0, [] { cmpSecondaryColor3f(1, 0, 0.5f); }, true, false, {}},
      {"glSecondaryColor3d rounding to it", 0x11, 0, [] { cmpSecondaryColor3d(1.0, 0.0, 0.5); }, true, false, {}},
      {"glSecondaryColor3ui converting to it", 0x11, 0,
       [] { cmpSecondaryColor3ui(0xFFFFFFFFu, 0, 0x80000000u); }, true, false, {}},
      {"glSecondaryColor3ubv (255, 0, 128)", 0x11, 0,
       [] { const GLubyte c[3] = {255, 0, 128}; cmpSecondaryColor3ubv(c); }, false, true, {kOne, 0, 0x3F008081}},
      {"glSecondaryColor3f with -0.0", 0x11, 0, [] { cmpSecondaryColor3f(1, -0.0f, 0.5f); }, false, true,
       {kOne, 0x80000000, 0x3F000000}},
      {"glSecondaryColor3fv the recorded array", 0x11, 1, [] { cmpSecondaryColor3fv(kReplayArray); }, true, false, {}},
      {"glSecondaryColor3fv same values", 0x11, 1,
       [] { const GLfloat c[3] = {0.25f, 0.5f, 0.75f}; cmpSecondaryColor3fv(c); }, true, false, {}},
      {"glSecondaryColor3s other values", 0x11, 1, [] { cmpSecondaryColor3s(0, 0, 0); }, false, true,
       {0x37800080, 0x37800080, 0x37800080}},
      {"not read: current, the replay goes on", 0x1, 0, [] { cmpSecondaryColor3b(127, 127, -128); }, false, false,
       {kOne, kOne, 0xBF800000}},
      {"the end marker", 0x11, 2, [] { cmpSecondaryColor3f(1, 0, 0.5f); }, false, true, {kOne, 0, 0x3F000000}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    resetCurrent();
    batch().consumedMask = row.consumed;
    zticd::glBegin(GL_POINTS);
    replayAt(row.record);
    row.call();
    if (row.hit) {
      EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record + 1);
      EXPECT_EQ(batch().comparing, 1);
      EXPECT_EQ(batch().primitiveLayout, 0u) << "nothing stored";
    } else if (!row.reissued) {
      EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record) << "the cursor stays";
      EXPECT_EQ(batch().comparing, 1);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(gc->currentSecondaryColor[k]), row.words[k]) << k;
      EXPECT_EQ(gc->currentSecondaryColor[3], 1.0f);
    } else {
      EXPECT_EQ(batch().comparing, 0) << "the replay ended";
      ASSERT_EQ(batch().streams[kVcAttrSecondaryColor].components, 3u);
      for (uint32_t w = 0; w < 3; ++w)
        EXPECT_EQ(batch().streams[kVcAttrSecondaryColor].first[w], row.words[w]) << w;
    }
    batch().comparing = 0;
    zticd::glEnd();
    zticd::glFlush();
  }
}

// ---- recorded and replayed frames ----

// One batch of 36 triangle vertices, vertex i with the secondary colour of
// form i % 16 (a changed colour at vertex 20 in the last frame).
void secondaryFrame(bool change) {
  zticd::glBegin(GL_TRIANGLES);
  for (int i = 0; i < 36; ++i) {
    if (change && i == 20) {
      zticd::glSecondaryColor3f(0.125f, 0.125f, 0.125f);
    } else {
      kForms[i % 16].call();
    }
    zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
  }
  zticd::glEnd();
}

// The draw of that frame: the words of every form, 0.125 at vertex 20 when
// it changed.
void expectSecondaryFrameDrawn(const VcDrawRecord& d, bool change) {
  ASSERT_EQ(d.vertexCount, 36u);
  ASSERT_EQ(d.stride, 6u);
  for (uint32_t v = 0; v < 36; ++v) {
    for (uint32_t w = 0; w < 3; ++w) {
      const uint32_t expected = change && v == 20 ? 0x3E000000 : kForms[v % 16].words[w];
      EXPECT_EQ(d.words[v * 6 + w], expected) << "vertex " << v << " word " << w;
    }
    float y;
    std::memcpy(&y, &d.words[v * 6 + 4], 4);
    EXPECT_EQ(y, 2.0f * v);
  }
}

TEST_F(SecondaryColourTest, AFrameOfEveryFormIsDrawnWithItsWordsWithoutTheCache) {
  current(false);
  batch().consumedOverride = 1;
  batch().consumedOverrideMask = 0x11;
  batch().consumedMask = 0x11;
  for (bool change : {false, true}) {
    SCOPED_TRACE(change);
    const uint32_t before = draws();
    secondaryFrame(change);
    zticd::glFlush();
    ASSERT_EQ(draws(), before + 1);
    expectSecondaryFrameDrawn(lastDraw(), change);
  }
}

// With the cache: frame 1 keys the batch, frame 2 records it, frame 3
// replays every form without a miss and draws the kept copy, with the same
// words as without the cache; a changed colour misses and is drawn.
TEST_F(SecondaryColourTest, AFrameOfEveryFormReplaysAndDrawsAsWithoutTheCache) {
  GlContext* gc = current(true);
  ASSERT_EQ(batch().vertexCacheOn, 1);
  batch().consumedOverride = 1;
  batch().consumedOverrideMask = 0x11;
  batch().consumedMask = 0x11;
  auto swap = [gc] {
    zticd::glFlush();
    gc->procs.notify(gc, kGcChangeSwap, 1);
  };
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "changed in frame 3" : "unchanged");
    gcResetVertexCache(gc);
    vcStartBatch(gc, batch().vertexCacheAllowed);
    secondaryFrame(false);
    swap();
    secondaryFrame(false);
    swap();
    const VcCacheEntry& e = batch().firstCacheBlock->entries[0];
    ASSERT_EQ(e.state, 4u);
    ASSERT_EQ(e.recordBytes / sizeof(VcStreamRecord), 1u + 36 * 2 + 2);
    EXPECT_EQ(e.records[1].opcode, 1056u);
    EXPECT_EQ(e.records[2].opcode, 1025u);
    EXPECT_EQ(e.records[2].offset, 3u);
    EXPECT_EQ(e.records[41].opcode, 1056u);
    EXPECT_EQ(e.records[41].offset, 20u * 6);
    ASSERT_EQ(batch().comparing, 1) << "frame 3 replays";
    const uint32_t before = draws();
    secondaryFrame(change);
    EXPECT_EQ(batch().comparing, change ? 0 : 1);
    swap();
    ASSERT_EQ(draws(), before + 1);
    expectSecondaryFrameDrawn(lastDraw(), change);
    if (!change) EXPECT_EQ(gc->drawDescription.buffers[0].vertexBuffer, e.vertexBuffer) << "the kept buffer";
    EXPECT_EQ(batch().firstCacheBlock->entries[0].state, change ? 2u : 4u) << "a miss keys the entry again";
  }
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
}  // namespace zticd_test
