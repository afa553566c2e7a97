// The glFogCoord calls: the float each form makes, read back as the current
// fog coordinate outside glBegin/glEnd and as the word of the vertex inside;
// the layout paths of the immediate variant; the records of the recording
// one; the comparing one against its records; the kept-open batch of the
// current-value one; and recorded frames replayed with the same draw as
// without the vertex cache.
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

constexpr uint32_t kFog = 1u << 5;
const GLfloat kFv = -0.0f;
const GLdouble kDv[2] = {-1e300, 7.0};

struct Form {
  const char* name;
  void (*call)();
  uint32_t word;
  const void* array;  // the caller's float a record names, else null
};

const Form kForms[] = {
    {"glFogCoordf", [] { zticd::glFogCoordf(2.0f); }, 0x40000000, nullptr},
    {"glFogCoordfv", [] { zticd::glFogCoordfv(&kFv); }, 0x80000000, &kFv},
    {"glFogCoordd", [] { zticd::glFogCoordd(0.1); }, 0x3DCCCCCD, nullptr},
    {"glFogCoorddv", [] { zticd::glFogCoorddv(kDv); }, 0xFF800000, nullptr},
};

class FogCoordTest : public ImmediateTest {
 protected:
  void expectCurrent(uint32_t word) {
    EXPECT_EQ(bits(gc_->currentFogCoord), word);
    GLfloat got[2] = {9, 9};
    zticd::glGetFloatv(GL_CURRENT_FOG_COORD, got);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(bits(got[0]), word) << "queried";
    EXPECT_EQ(got[1], 9.0f) << "one value";
  }
};

// Outside glBegin/glEnd (current value), inside with the fog coordinate
// read per vertex (the vertex's word, current again after the draw); the
// same with the vertex cache on and off.
class FogCoordFormsTest : public FogCoordTest, public testing::WithParamInterface<bool> {};

TEST_P(FogCoordFormsTest, EveryFormStoresItsFloatInsideAndOutsideBeginEnd) {
  const bool cache = GetParam();
  current(cache);
  ASSERT_EQ(batch().vertexCacheOn, cache ? 1 : 0);
  expectCurrent(0);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    gc_->currentFogCoord = 5.0f;
    batch().consumedMask = 0x1;
    f.call();
    expectCurrent(f.word);
    gc_->currentFogCoord = 5.0f;
    batch().consumedMask = 0x1 | kFog;
    zticd::glBegin(GL_POINTS);
    f.call();
    zticd::glVertex3f(1, 2, 3);
    ASSERT_EQ(batch().stride, 4u);
    EXPECT_EQ(batch().streams[kVcAttrFogCoord].offset, 0u);
    EXPECT_EQ(batch().streams[kVcAttrFogCoord].components, 1u);
    EXPECT_EQ(batch().primitiveLayout, (uint64_t{1} << 33) | 2u);
    EXPECT_EQ(batch().signature, (uint64_t{33} << 6) | 1u);
    EXPECT_EQ(batch().vertexStart[0], f.word);
    EXPECT_EQ(gc_->currentFogCoord, 5.0f) << "not current before the draw";
    zticd::glEnd();
    zticd::glFlush();
    ASSERT_GT(draws(), 0u);
    EXPECT_EQ(lastDraw().words[0], f.word) << "drawn";
    expectCurrent(f.word);
  }
}

INSTANTIATE_TEST_SUITE_P(CacheOffAndOn, FogCoordFormsTest, testing::Values(false, true));

// The layout paths inside glBegin/glEnd.
TEST_F(FogCoordTest, TheFogCoordinateJoinsTheLayoutOnlyWhereItIsRead) {
  GlContext* gc = current();
  // Not read: the current value only.
  batch().consumedMask = 0x1;
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(0, 0, 0);
  zticd::glFogCoordf(2.0f);
  zticd::glVertex3f(1, 0, 0);
  EXPECT_EQ(batch().stride, 3u);
  EXPECT_EQ(gc->currentFogCoord, 2.0f);
  zticd::glVertex3f(2, 0, 0);
  zticd::glEnd();
  zticd::glFlush();

  // Read: laid out before the first vertex; two values for a vertex store
  // once, the second winning.
  batch().consumedMask = 0x1 | kFog;
  zticd::glBegin(GL_POINTS);
  zticd::glFogCoordf(1.0f);
  EXPECT_EQ(batch().vertexWrite - batch().layoutBase, 1) << "the layout cursor moved on by one word";
  zticd::glVertex3f(1, 2, 3);
  zticd::glFogCoordf(3.0f);
  zticd::glFogCoordd(4.0);
  zticd::glVertex3f(4, 5, 6);
  ASSERT_EQ(vertexCount(), 2u);
  EXPECT_EQ(stored(0, 0), 1.0f);
  EXPECT_EQ(stored(1, 0), 4.0f);
  zticd::glEnd();
  zticd::glFlush();
  EXPECT_EQ(gc->currentFogCoord, 4.0f) << "the last vertex's value";

  // First value after the primitive's first vertex with a layout: every
  // vertex gains one float, whatever the current value.
  gc->currentFogCoord = 9.0f;
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(0, 0, 0);
  zticd::glFogCoordf(0.5f);
  zticd::glVertex3f(1, 0, 0);
  ASSERT_EQ(batch().stride, 4u);
  const uint32_t offset = batch().streams[kVcAttrFogCoord].offset;
  EXPECT_EQ(stored(0, offset), 9.0f) << "the first vertex keeps the current value";
  EXPECT_EQ(stored(1, offset), 0.5f);
  zticd::glVertex3f(2, 0, 0);
  zticd::glEnd();
  zticd::glFlush();
  EXPECT_EQ(takeError(), 0u);
}

// Outside glBegin/glEnd with a kept-open batch that reads the fog
// coordinate: an unchanged value (as a float) leaves it open, unless the
// batch started with a fog coordinate of its own.
TEST_F(FogCoordTest, AKeptOpenBatchIsFlushedOnlyByAChangedValue) {
  GlContext* gc = current();
  const struct {
    const char* what;
    float current, given;
    uint32_t startMask;
    bool flushed;
  } rows[] = {
      {"same value", 0.5f, 0.5f, 0, false},
      {"-0.0 for +0.0", 0.0f, -0.0f, 0, false},
      {"another value", 0.5f, 0.75f, 0, true},
      {"a NaN", NAN, NAN, 0, true},
      {"same value, the batch started with one", 0.5f, 0.5f, kFog, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    primitive(GL_TRIANGLES, 3);
    ASSERT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
    batch().consumedMask |= kFog;
    batch().previousAttributeMask = r.startMask;
    gc->currentFogCoord = r.current;
    const uint32_t before = draws();
    zticd::glFogCoordfv(&r.given);
    EXPECT_EQ(draws(), before + (r.flushed ? 1 : 0));
    EXPECT_EQ(bits(gc->currentFogCoord), bits(r.flushed ? r.given : r.current));
    zticd::glFlush();
  }
  primitive(GL_TRIANGLES, 3);
  batch().consumedMask &= ~kFog;
  zticd::glFogCoordd(3.0);
  EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  EXPECT_EQ(gc->currentFogCoord, 3.0f);
  zticd::glFlush();
}

// The recording variant: one record {1057, offset, pointer} per value stored
// in the stream; the caller's float for glFogCoordfv, the call's own float
// for the others; none where the value does not go into the stream.
TEST_F(FogCoordTest, RecordingFormsAppendOneRecordPerStoredValue) {
  current(true);
  for (const Form& f : kForms) {
    SCOPED_TRACE(f.name);
    batch().consumedMask = 0x1 | kFog;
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
    } expected[6] = {{16, 0}, {1057, 0}, {1025, 1}, {1057, 4}, {1057, 4}, {1025, 5}};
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
    EXPECT_EQ(batch().vertexStart[4], f.word);
    zticd::glEnd();
    zticd::glFlush();
  }
  for (uint32_t consumed : {0x1u, 0x1u | kFog}) {
    SCOPED_TRACE(consumed);
    batch().consumedMask = consumed;
    zticd::glBegin(GL_TRIANGLES);
    zticd::glVertex3f(1, 2, 3);
    const ptrdiff_t records = batch().recordCursor - batch().recordStart;
    zticd::glFogCoordf(0.5f);
    for (const VcStreamRecord* r = batch().recordStart + records; r < batch().recordCursor; ++r)
      EXPECT_NE(r->opcode, 1057u);
    zticd::glVertex3f(4, 5, 6);
    zticd::glVertex3f(7, 8, 9);
    zticd::glEnd();
    zticd::glFlush();
  }
  EXPECT_EQ(takeError(), 0u);
}

// Recorded: glFogCoordf(0.0) at offset 0, glFogCoordfv of kReplayFloat at 1,
// then the end marker.
const GLfloat kReplayFloat = 0.25f;
const uint32_t kReplayData[2] = {0, 0x3E800000};
const VcStreamRecord kReplayRecords[] = {
    {1057, 0, nullptr, 0}, {1057, 1, &kReplayFloat, 0}, {kVcOpcodeEndOfBatch, 0, nullptr, 0}};

class FogCoordReplayTest : public FogCoordTest {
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
    FogCoordTest::TearDown();
  }
};

TEST_F(FogCoordReplayTest, AReplayedValueMatchesBitForBitOrMisses) {
  GlContext* gc = current();
  const struct {
    const char* name;
    uint32_t consumed;
    int record;
    void (*call)();
    bool hit, reissued;
    uint32_t word;  // the value stored or made current off the record
  } rows[] = {
      {"glFogCoordf as recorded", 0x21, 0, [] { cmpFogCoordf(0.0f); }, true, false, 0},
      {"glFogCoordd rounding to it", 0x21, 0, [] { cmpFogCoordd(1e-60); }, true, false, 0},
      {"glFogCoordf -0.0 for +0.0", 0x21, 0, [] { cmpFogCoordf(-0.0f); }, false, true, 0x80000000},
      {"glFogCoorddv another value", 0x21, 0, [] { const GLdouble d = 0.1; cmpFogCoorddv(&d); }, false, true,
       0x3DCCCCCD},
      {"glFogCoordfv the recorded float", 0x21, 1, [] { cmpFogCoordfv(&kReplayFloat); }, true, false, 0},
      {"glFogCoordfv the same value elsewhere", 0x21, 1, [] { const GLfloat f = 0.25f; cmpFogCoordfv(&f); }, true,
       false, 0},
      {"not read: current, the replay goes on", 0x1, 0, [] { cmpFogCoordf(2.0f); }, false, false, 0x40000000},
      {"the end marker", 0x21, 2, [] { cmpFogCoordf(0.0f); }, false, true, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    gc->currentFogCoord = 7.0f;
    batch().consumedMask = row.consumed;
    zticd::glBegin(GL_POINTS);
    replayAt(row.record);
    row.call();
    if (row.hit) {
      EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record + 1);
      EXPECT_EQ(batch().comparing, 1);
      EXPECT_EQ(batch().primitiveLayout, 0u) << "nothing stored";
      EXPECT_EQ(gc->currentFogCoord, 7.0f);
    } else if (!row.reissued) {
      EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record) << "the cursor stays";
      EXPECT_EQ(batch().comparing, 1);
      EXPECT_EQ(bits(gc->currentFogCoord), row.word);
    } else {
      EXPECT_EQ(batch().comparing, 0) << "the replay ended";
      ASSERT_EQ(batch().streams[kVcAttrFogCoord].components, 1u);
      EXPECT_EQ(batch().streams[kVcAttrFogCoord].first[0], row.word);
    }
    batch().comparing = 0;
    zticd::glEnd();
    zticd::glFlush();
  }
}

// ---- recorded and replayed frames ----

// One batch of 36 triangle vertices, vertex i with the fog coordinate of
// form i % 4 (a changed value at vertex 20 in the last frame).
void fogFrame(bool change) {
  zticd::glBegin(GL_TRIANGLES);
  for (int i = 0; i < 36; ++i) {
    if (change && i == 20) {
      zticd::glFogCoordf(0.125f);
    } else {
      kForms[i % 4].call();
    }
    zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
  }
  zticd::glEnd();
}

void expectFogFrameDrawn(const VcDrawRecord& d, bool change) {
  ASSERT_EQ(d.vertexCount, 36u);
  ASSERT_EQ(d.stride, 4u);
  for (uint32_t v = 0; v < 36; ++v) {
    EXPECT_EQ(d.words[v * 4], change && v == 20 ? 0x3E000000u : kForms[v % 4].word) << "vertex " << v;
    float y;
    std::memcpy(&y, &d.words[v * 4 + 2], 4);
    EXPECT_EQ(y, 2.0f * v);
  }
}

TEST_F(FogCoordTest, AFrameOfEveryFormIsDrawnWithItsWordsWithoutTheCache) {
  current(false);
  batch().consumedOverride = 1;
  batch().consumedOverrideMask = 0x21;
  batch().consumedMask = 0x21;
  for (bool change : {false, true}) {
    SCOPED_TRACE(change);
    const uint32_t before = draws();
    fogFrame(change);
    zticd::glFlush();
    ASSERT_EQ(draws(), before + 1);
    expectFogFrameDrawn(lastDraw(), change);
  }
}

TEST_F(FogCoordTest, AFrameOfEveryFormReplaysAndDrawsAsWithoutTheCache) {
  GlContext* gc = current(true);
  ASSERT_EQ(batch().vertexCacheOn, 1);
  batch().consumedOverride = 1;
  batch().consumedOverrideMask = 0x21;
  batch().consumedMask = 0x21;
  auto swap = [gc] {
    zticd::glFlush();
    gc->procs.notify(gc, kGcChangeSwap, 1);
  };
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "changed in frame 3" : "unchanged");
    gcResetVertexCache(gc);
    vcStartBatch(gc, batch().vertexCacheAllowed);
    fogFrame(false);
    swap();
    fogFrame(false);
    swap();
    const VcCacheEntry& e = batch().firstCacheBlock->entries[0];
    ASSERT_EQ(e.state, 4u);
    ASSERT_EQ(e.recordBytes / sizeof(VcStreamRecord), 1u + 36 * 2 + 2);
    EXPECT_EQ(e.records[1].opcode, 1057u);
    EXPECT_EQ(e.records[2].opcode, 1025u);
    EXPECT_EQ(e.records[2].offset, 1u);
    EXPECT_EQ(e.records[41].opcode, 1057u);
    EXPECT_EQ(e.records[41].offset, 20u * 4);
    ASSERT_EQ(batch().comparing, 1) << "frame 3 replays";
    const uint32_t before = draws();
    fogFrame(change);
    EXPECT_EQ(batch().comparing, change ? 0 : 1);
    swap();
    ASSERT_EQ(draws(), before + 1);
    expectFogFrameDrawn(lastDraw(), change);
    if (!change) EXPECT_EQ(gc->drawDescription.buffers[0].vertexBuffer, e.vertexBuffer) << "the kept buffer";
    EXPECT_EQ(batch().firstCacheBlock->entries[0].state, change ? 2u : 4u);
  }
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
}  // namespace zticd_test
