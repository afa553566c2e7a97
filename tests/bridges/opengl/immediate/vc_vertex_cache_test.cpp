// The vertex cache on a context with the draw-slot stand-in: frames drawn
// the same way are keyed, recorded and then replayed by comparison; a
// changed value misses and is drawn; the record and offset limits flush the
// batch; the setting, a cache that never hits and a second bound context
// turn it off; copy and block allocations that fail lose nothing.
#include <cmath>

#include "icd/wgl_make_current.h"
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using zticd::VcCacheEntry;
using zticd::VcStreamRecord;

constexpr uint32_t kOutOfMemory = 0x505;

class VcVertexCacheTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    current(true);
    ASSERT_EQ(batch().vertexCacheOn, 1);
    ASSERT_NE(batch().firstCacheBlock, nullptr);
  }
  // Batch k of a frame: 36 triangle vertices at (i + k, 2i, 3i), drawn at
  // the glEnd of its primitive.
  static float x(int i, int k) { return static_cast<float>(i + k); }
  void triangles(int k, int changed = -1, float value = 0.0f, int n = 36) {
    zticd::glBegin(GL_TRIANGLES);
    for (int i = 0; i < n; ++i)
      zticd::glVertex3f(i == changed ? value : x(i, k), 2.0f * i, 3.0f * i);
    zticd::glEnd();
  }
  // The end of a frame: what is kept open is drawn, then the buffers swap.
  void swap() {
    zticd::glFlush();
    gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
  }
  // Empties the cache and starts the frame position at entry 0 again.
  void resetCache() {
    zticd::gcResetVertexCache(gc_);
    zticd::vcStartBatch(gc_, batch().vertexCacheAllowed);
  }
  VcCacheEntry& entry(int i) { return batch().firstCacheBlock->entries[i]; }
  std::vector<uint16_t> opcodes(const VcCacheEntry& e) {
    std::vector<uint16_t> out;
    for (uint32_t i = 0; i < e.recordBytes / sizeof(VcStreamRecord); ++i) out.push_back(e.records[i].opcode);
    return out;
  }
};

TEST_F(VcVertexCacheTest, AFrameDrawnThreeTimesIsKeyedThenRecordedThenReplayed) {
  // Frame 1 keys batch 0: its mode, counts and two sample words.
  triangles(0);
  swap();
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(entry(0).state, 2u);
  EXPECT_EQ(entry(0).mode, static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(entry(0).vertexCount, 36u);
  EXPECT_EQ(entry(0).firstWord, 0x00000000u);   // x of vertex 0: 0.0f
  EXPECT_EQ(entry(0).sampleWord, 0x428C0000u);  // y of vertex 35: 70.0f
  EXPECT_EQ(batch().statusFlags, 0x2u);
  const std::vector<uint32_t> frame1(draw(0).words, draw(0).words + 36 * 3);

  // Frame 2 records it: glBegin of GL_TRIANGLES (16 + 4), 36 positions of
  // three floats (1024 + 1), glEnd (26) and the end record (27).
  triangles(0);
  swap();
  ASSERT_EQ(draws(), 2u);
  const VcCacheEntry& e = entry(0);
  EXPECT_EQ(e.state, 4u);
  EXPECT_EQ(e.frame, 2u);
  EXPECT_EQ(e.stride, 3u);
  EXPECT_EQ(e.recordBytes, 39u * 24u);
  EXPECT_EQ(e.vertexBytes, 36u * 12u);
  EXPECT_EQ(batch().cacheBytes, 39u * 24u + 36u * 12u);
  std::vector<uint16_t> expected = {20};
  for (int i = 0; i < 36; ++i) expected.push_back(1025);
  expected.push_back(26);
  expected.push_back(27);
  EXPECT_EQ(opcodes(e), expected);
  EXPECT_EQ(e.records[36].offset, 35u * 3u);  // the last position's word
  EXPECT_EQ(e.records[38].offset, 36u * 3u);  // the end: all the vertex data
  EXPECT_EQ(batch().statusFlags, 0x6u);
  // The frame step set the replay of entry 0 up for frame 3.
  EXPECT_EQ(batch().comparing, 1);
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotBegin],
            reinterpret_cast<zticd::GlProc>(&zticd::vcBeginReplay));

  // Frame 3 compares every call and draws the kept copy through the
  // entry's handles: the same draw. Inside the replayed primitive the
  // thread's fast entries name the comparing entry points.
  ASSERT_EQ(zticd::gcFastEntryAllowance, 1u);
  zticd::glBegin(GL_TRIANGLES);
  void* const* fast = ztCurrentTeb.glDispatchTable;
  EXPECT_EQ(fast[2], reinterpret_cast<void*>(&zticd::cmpBegin));
  EXPECT_EQ(fast[37], reinterpret_cast<void*>(&zticd::cmpEnd));
  EXPECT_EQ(fast[51], reinterpret_cast<void*>(&zticd::cmpNormal3fv));
  EXPECT_EQ(fast[99], reinterpret_cast<void*>(&zticd::cmpVertex3fv));
  EXPECT_EQ(fast[8], reinterpret_cast<void*>(&zticd::cmpColor3fv));
  EXPECT_EQ(fast[29], reinterpret_cast<void*>(&zticd::cmpColor4ub));
  EXPECT_EQ(fast[67], reinterpret_cast<void*>(&zticd::cmpTexCoord2fv));
  for (int i = 0; i < 36; ++i) zticd::glVertex3f(x(i, 0), 2.0f * i, 3.0f * i);
  zticd::glEnd();
  EXPECT_EQ(batch().comparing, 1);
  EXPECT_EQ(draws(), 2u);
  swap();
  ASSERT_EQ(draws(), 3u);
  EXPECT_EQ(lastDraw().vertexCount, 36u);
  EXPECT_EQ(std::vector<uint32_t>(lastDraw().words, lastDraw().words + 36 * 3), frame1);
  EXPECT_EQ(gc_->drawDescription.buffers[0].vertexBuffer, e.vertexBuffer);
  EXPECT_NE(e.vertexBuffer, nullptr);
  EXPECT_EQ(batch().statusFlags & 0x8u, 0x8u);
  EXPECT_EQ(batch().lastReplayFrame, 3u);
  EXPECT_EQ(batch().vertexCacheOn, 1);
  EXPECT_EQ(takeError(), 0u);
  // The replay is over: the plain entry stubs again, but for glBegin, which
  // the frame end pointed at the replay of frame 4.
  EXPECT_EQ(fast[2], reinterpret_cast<void*>(&zticd::vcBeginReplay));
  EXPECT_EQ(fast[37], reinterpret_cast<void*>(&zticd::glEnd));
  EXPECT_EQ(fast[99], reinterpret_cast<void*>(&zticd::glVertex3fv));
}

uint32_t gAvailable = 0;
uint32_t availableMemory(int kind) { return kind == 1 ? gAvailable : 0; }

TEST_F(VcVertexCacheTest, OverTheBudgetOrUnderOneMegabyteFreeTheEntryIsDroppedAndTheLimitFreezes) {
  const struct {
    const char* what;
    uint32_t budget;
    uint32_t available;  // bytes of physical memory
  } cases[] = {
      {"over the budget", 100, 0x40000000},
      {"under 1 MB free", 0x10000000, 0xFFFFF},
  };
  auto* const query = gc_->services.queryMemoryStatus;
  const uint32_t budget = gc_->services.adapter->vertexCacheBudget;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    resetCache();
    gc_->services.adapter->vertexCacheBudget = c.budget;
    gAvailable = c.available;
    gc_->services.queryMemoryStatus = availableMemory;
    for (int frame = 0; frame < 3; ++frame) {
      triangles(0);
      zticd::glFlush();
      triangles(1);
      swap();
    }
    EXPECT_EQ(entry(0).state, 16u);
    EXPECT_EQ(entry(0).records, nullptr);
    EXPECT_EQ(entry(0).vertices, nullptr);
    EXPECT_EQ(batch().cacheBytes, 0u);
    EXPECT_EQ(batch().cacheEntryLimit, 1u);
    EXPECT_EQ(batch().cacheMayGrow, 0);
    EXPECT_EQ(entry(1).state, 2u) << "batch 1 is past the frozen limit";
    EXPECT_EQ(batch().comparing, 0);
    EXPECT_EQ(takeError(), 0u);
  }
  gc_->services.queryMemoryStatus = query;
  gc_->services.adapter->vertexCacheBudget = budget;
}

TEST_F(VcVertexCacheTest, AChangedValueInTheReplayMissesAndIsDrawnFromTheMatchedPrefixAndTheRest) {
  struct Case {
    const char* what;
    int changed;   // vertex whose x changes in frame 3
    float value;
  } cases[] = {
      {"first vertex", 0, 100.0f},
      {"middle vertex", 20, -7.5f},
      {"last vertex", 35, 0.25f},
      {"negative zero for zero", 0, -0.0f},  // compared bit for bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetCache();
    triangles(0);
    swap();
    triangles(0);
    swap();
    ASSERT_EQ(entry(0).state, 4u);
    ASSERT_EQ(batch().comparing, 1);
    const uint32_t before = draws();
    triangles(0, c.changed, c.value);
    EXPECT_EQ(batch().comparing, 0);
    swap();
    ASSERT_EQ(draws(), before + 1);
    EXPECT_EQ(lastDraw().vertexCount, 36u);
    for (int i = 0; i < 36; ++i) {
      const float want = i == c.changed ? c.value : x(i, 0);
      EXPECT_EQ(std::signbit(word(lastDraw(), i, 0)), std::signbit(want)) << i;
      EXPECT_EQ(word(lastDraw(), i, 0), want) << i;
      EXPECT_EQ(word(lastDraw(), i, 2), 3.0f * i) << i;
    }
    // The miss re-keyed the entry at its draw: keyed again, not replayed.
    EXPECT_EQ(entry(0).state, 2u);
    EXPECT_EQ(batch().comparing, 0);
    EXPECT_EQ(gc_->dispatch[zticd::kDispatchA].slots[zticd::kGlSlotBegin],
              reinterpret_cast<zticd::GlProc>(&zticd::curBegin));
  }
  // Another mode than the recorded one misses at its glBegin.
  resetCache();
  triangles(0);
  swap();
  triangles(0);
  swap();
  ASSERT_EQ(batch().comparing, 1);
  primitive(GL_POINTS, 36);
  EXPECT_EQ(batch().comparing, 0);
  swap();
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_POINTS));
  EXPECT_EQ(lastDraw().vertexCount, 36u);
  EXPECT_EQ(word(lastDraw(), 35, 0), 35.0f);
}

TEST_F(VcVertexCacheTest, AGlBeginWhoseFlushStartsAReplayComparesFromItsFirstRecord) {
  // Each frame: 36 triangles kept open, then 36 points whose glBegin draws
  // them. Frame 3 changes vertex 5 of the triangles: they miss, and the
  // points' glBegin starts the replay of entry 1 and goes on comparing.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    triangles(0, frame == 2 ? 5 : -1, 55.0f);
    if (frame == 2) EXPECT_EQ(batch().comparing, 0) << "the triangles missed";
    zticd::glBegin(GL_POINTS);
    if (frame == 2) {
      ASSERT_EQ(entry(1).state, 4u);
      EXPECT_EQ(batch().comparing, 1);
      EXPECT_EQ(zticd::vcReplayCursor, entry(1).records + 1);
      EXPECT_EQ(batch().vertexStart, entry(1).vertices);
    }
    for (int i = 0; i < 36; ++i) zticd::glVertex3f(static_cast<float>(i), 1.0f, 2.0f);
    zticd::glEnd();
    if (frame == 2) EXPECT_EQ(batch().comparing, 1) << "the points hit";
    swap();
  }
  EXPECT_EQ(lastDraw().batchMode, static_cast<uint32_t>(GL_POINTS));
  EXPECT_EQ(lastDraw().vertexCount, 36u);
  EXPECT_EQ(word(lastDraw(), 35, 0), 35.0f);
  EXPECT_EQ(entry(1).state, 4u) << "still a recorded entry";
}

TEST_F(VcVertexCacheTest, EmptyPairsAreSkippedAndABatchLeftOutIsFoundAtTheNextPosition) {
  // Recorded with an empty pair of points ahead of the triangles; the
  // second batch has 42 vertices.
  for (int frame = 0; frame < 2; ++frame) {
    zticd::glBegin(GL_POINTS);
    zticd::glEnd();
    triangles(0);
    zticd::glFlush();
    triangles(1, -1, 0.0f, 42);
    swap();
  }
  ASSERT_EQ(entry(0).state, 4u);
  ASSERT_EQ(entry(1).state, 4u);
  EXPECT_EQ(entry(0).records[0].opcode, 16u);
  EXPECT_EQ(entry(0).records[1].opcode, 26u);
  EXPECT_EQ(entry(0).records[2].opcode, 20u);
  // Frame 3 leaves the empty pair out: the replay skips it and hits.
  const uint32_t before = draws();
  triangles(0);
  EXPECT_EQ(batch().comparing, 1);
  zticd::glFlush();
  EXPECT_EQ(draws(), before + 1);
  EXPECT_EQ(batch().frameFlags & 0x8u, 0x8u);
  // The second batch replays as entry 1.
  triangles(1, -1, 0.0f, 42);
  EXPECT_EQ(batch().comparing, 1);
  swap();
  EXPECT_EQ(draws(), before + 2);
  EXPECT_EQ(lastDraw().vertexCount, 42u);
  EXPECT_EQ(word(lastDraw(), 0, 0), 1.0f);
  // Frame 4 leaves the first batch out: the second one misses entry 0 and
  // is found one position later, and the frame goes on after it.
  triangles(1, -1, 0.0f, 42);
  EXPECT_EQ(batch().comparing, 0);
  zticd::glFlush();
  EXPECT_EQ(batch().frameFlags & 0x8u, 0x8u);
  EXPECT_EQ(batch().frameBatches, 2u);
  EXPECT_EQ(batch().cacheEntry, &entry(2));
  EXPECT_EQ(entry(1).state, 4u);
  EXPECT_EQ(lastDraw().vertexCount, 42u);
}

TEST_F(VcVertexCacheTest, APrimitiveSplitByAFullBatchIsReplayedAcrossBothBatches) {
  // 9000 line-strip vertices: batch 0 ends at the full batch (8191
  // vertices drawn, the last carried), batch 1 holds the carried vertex and
  // the rest (810).
  auto strip = [] {
    zticd::glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 9000; ++i) zticd::glVertex3f(static_cast<float>(i), 1.0f, 0.0f);
    zticd::glEnd();
  };
  strip();
  swap();
  ASSERT_EQ(draws(), 2u);
  EXPECT_EQ(draw(0).vertexCount, 8191u);
  EXPECT_EQ(draw(1).vertexCount, 810u);
  const uint32_t indices[2] = {draw(0).indexCount, draw(1).indexCount};
  strip();
  swap();
  ASSERT_EQ(entry(0).state, 4u);
  ASSERT_EQ(entry(1).state, 4u);
  // The end record covers the vertices held back with the drawn ones.
  EXPECT_EQ(entry(0).vertexCount, 8191u);
  EXPECT_EQ(entry(0).carriedCount, 1u);
  EXPECT_EQ(entry(0).carriedVertex[0], 8190u);
  EXPECT_EQ(entry(1).carriedMode, static_cast<uint32_t>(GL_LINE_STRIP));
  EXPECT_EQ(entry(1).records[0].opcode, 1025u) << "batch 1 starts inside the primitive";
  EXPECT_EQ(entry(1).records[0].offset, 3u);
  // Frame 3: both batches are compared and drawn from their copies.
  strip();
  EXPECT_EQ(batch().comparing, 1);
  swap();
  ASSERT_EQ(draws(), 6u);
  EXPECT_EQ(draw(4).vertexCount, 8191u);
  EXPECT_EQ(draw(4).indexCount, indices[0]);
  EXPECT_EQ(word(draw(4), 8190, 0), 8190.0f);
  EXPECT_EQ(draw(5).vertexCount, 810u);
  EXPECT_EQ(draw(5).indexCount, indices[1]);
  EXPECT_EQ(word(draw(5), 0, 0), 8190.0f);
  EXPECT_EQ(word(draw(5), 809, 0), 8999.0f);
  EXPECT_EQ(batch().statusFlags & 0x8u, 0x8u);
}

TEST_F(VcVertexCacheTest, AReplayEndingInsideAPrimitiveCarriesItsVerticesIntoTheNextBatch) {
  // Batch 1 differs between frames 1 and 2 and is never recorded; batch 0
  // is. In frame 3 the end of batch 0's replay comes at vertex 8191, inside
  // the strip: its carried vertex starts the ordinary batch 1.
  auto strip = [](float lastY) {
    zticd::glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 9000; ++i) zticd::glVertex3f(static_cast<float>(i), i == 8999 ? lastY : 1.0f, 0.0f);
    zticd::glEnd();
  };
  strip(1.0f);
  swap();
  strip(2.0f);  // batch 1's sample word differs
  swap();
  ASSERT_EQ(entry(0).state, 4u);
  ASSERT_EQ(entry(1).state, 2u);
  strip(1.0f);
  EXPECT_EQ(batch().comparing, 0);
  swap();
  ASSERT_EQ(draws(), 6u);
  EXPECT_EQ(draw(4).vertexCount, 8191u);
  EXPECT_EQ(draw(5).vertexCount, 810u);
  EXPECT_EQ(word(draw(5), 0, 0), 8190.0f);
  EXPECT_EQ(word(draw(5), 1, 0), 8191.0f);
  EXPECT_EQ(word(draw(5), 809, 0), 8999.0f);
  EXPECT_EQ(draw(5).indexCount, 2u * 810u - 2u);
}

TEST_F(VcVertexCacheTest, AMissInABatchThatStartedInsideAPrimitiveKeepsWhatItMatched) {
  // Batch 1 starts with the strip's carried vertex; in frame 3 a normal
  // arrives after its first recorded vertex (8191), where none was
  // recorded: the miss keeps the carried and the matched vertex.
  zticd::glEnable(GL_LIGHTING);
  auto strip = [](bool normal) {
    zticd::glBegin(GL_LINE_STRIP);
    for (int i = 0; i < 9000; ++i) {
      if (normal && i == 8192) zticd::glNormal3f(0.0f, 1.0f, 0.0f);
      zticd::glVertex3f(static_cast<float>(i), 1.0f, 0.0f);
    }
    zticd::glEnd();
  };
  strip(false);
  swap();
  strip(false);
  swap();
  ASSERT_EQ(entry(1).state, 4u);
  strip(true);
  EXPECT_EQ(batch().comparing, 0);
  swap();
  zticd::glDisable(GL_LIGHTING);
  ASSERT_GE(draws(), 6u);
  // Batch 1's vertices: 8190 (carried), 8191 (matched), then the rest.
  uint32_t total = 0;
  for (uint32_t k = 5; k < draws(); ++k) total += draw(k).vertexCount;
  EXPECT_EQ(word(draw(5), 0, 0), 8190.0f);
  EXPECT_EQ(word(draw(5), 1, 0), 8191.0f);
  EXPECT_GE(total, 810u);
  EXPECT_EQ(word(lastDraw(), lastDraw().vertexCount - 1, 0), 8999.0f);
}

TEST_F(VcVertexCacheTest, AMissAfterCompletePrimitivesKeepsTheirIndices) {
  // One batch drawn through its index list: 3 quads (18 indices), joined by
  // two fans of 30 vertices (84 each). Frame 3 changes vertex 10 of the
  // second fan: the quads' and the first fan's 102 indices come from the
  // entry, the second fan's are built again.
  auto scene = [](float changed) {
    zticd::glBegin(GL_QUADS);
    for (int i = 0; i < 12; ++i) zticd::glVertex3f(static_cast<float>(i), 0.0f, 0.0f);
    zticd::glEnd();
    for (int f = 0; f < 2; ++f) {
      zticd::glBegin(GL_TRIANGLE_FAN);
      for (int i = 0; i < 30; ++i)
        zticd::glVertex3f(f == 1 && i == 10 ? changed : static_cast<float>(i), 1.0f + f, 0.0f);
      zticd::glEnd();
    }
  };
  scene(10.0f);
  swap();
  ASSERT_EQ(lastDraw().indexCount, 18u + 84u + 84u);
  const std::vector<uint16_t> recorded = indices(lastDraw());
  scene(10.0f);
  swap();
  ASSERT_EQ(entry(0).state, 4u);
  ASSERT_EQ(entry(0).indexCount, 186u);
  scene(-3.0f);
  EXPECT_EQ(batch().comparing, 0);
  swap();
  EXPECT_EQ(lastDraw().vertexCount, 72u);
  EXPECT_EQ(lastDraw().indexCount, 186u);
  EXPECT_EQ(indices(lastDraw()), recorded);
  EXPECT_EQ(word(lastDraw(), 52, 0), -3.0f);
}

TEST_F(VcVertexCacheTest, GlBeginRecordsOfEveryModeHaveTheirOwnOpcode) {
  // Modes 0-9 at 16 + mode; the adjacency modes 10-13 at 28-31, clear of
  // glEnd (26) and the end of the batch (27).
  const uint32_t expected[14] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 29, 30, 31};
  for (uint32_t mode = 0; mode < 14; ++mode) {
    EXPECT_EQ(zticd::vcBeginOpcode(mode), expected[mode]) << mode;
    EXPECT_EQ(zticd::vcBeginRecordMode(expected[mode]), static_cast<int32_t>(mode)) << mode;
    zticd::glBegin(mode);
    EXPECT_EQ(batch().recordStart[batch().recordCursor - batch().recordStart - 1].opcode, expected[mode]) << mode;
    zticd::glEnd();
  }
  for (uint32_t other : {26u, 27u, 0x400u, 0x100u}) EXPECT_EQ(zticd::vcBeginRecordMode(other), -1) << other;
  EXPECT_EQ(takeError(), 0u);
  // While a batch is replayed, mode 13 is compared with its record (31) and
  // mode 14 is GL_INVALID_ENUM at both glBegin entries.
  triangles(0);
  swap();
  triangles(0);
  swap();
  ASSERT_EQ(batch().comparing, 1);
  zticd::vcBeginReplay(14);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(batch().comparing, 1);
  const VcStreamRecord records[] = {{31, 0, nullptr, 0}, {27, 0, nullptr, 0}};
  const VcStreamRecord* saved = zticd::vcReplayCursor;
  zticd::vcReplayCursor = records;
  zticd::cmpBegin(14);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
  EXPECT_EQ(zticd::vcReplayCursor, records);
  zticd::cmpBegin(13);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(zticd::vcReplayCursor, records + 1);
  EXPECT_EQ(batch().DeferredMode, zticd::kDeferredInBegin);
  EXPECT_EQ(batch().primitiveMode, 13u);
  batch().DeferredMode = zticd::kDeferredNone;
  zticd::vcReplayCursor = saved;
}

TEST_F(VcVertexCacheTest, TheRecordAreaAndTheSixteenBitOffsetsAreFlushedBeforeTheyFill) {
  // 0xEFF10 bytes of 24-byte records: 40950. With five normals and a
  // position per vertex (six records) the batch is drawn as soon as fewer
  // than 128 records are left: after vertex 6804 (1 + 6 x 6804 = 40825).
  EXPECT_EQ(zticd::kVcRecordCapacity, 40950u);
  zticd::glEnable(GL_LIGHTING);
  zticd::glBegin(GL_POINTS);
  for (int i = 0; i < 7000; ++i) {
    for (int n = 0; n < 5; ++n) zticd::glNormal3f(0.0f, 0.0f, static_cast<float>(n));
    zticd::glVertex3f(static_cast<float>(i), 0.0f, 0.0f);
  }
  EXPECT_EQ(draws(), 1u);
  EXPECT_EQ(draw(0).vertexCount, 6804u);
  EXPECT_EQ(batch().recording, 1);
  EXPECT_EQ(vertexCount(), 7000u - 6804u);
  zticd::glEnd();
  zticd::glDisable(GL_LIGHTING);
  zticd::glFlush();

  // Offsets: a position recorded at word 65400 is kept; one past it flushes
  // the batch right after it is stored and recorded.
  const uint32_t drawn = draws();
  zticd::glBegin(GL_POINTS);
  zticd::glVertex4f(0.0f, 0.0f, 0.0f, 1.0f);
  batch().streams[zticd::kVcAttrPosition].last = batch().vertexStart + 65392;
  zticd::glVertex4f(1.0f, 0.0f, 0.0f, 1.0f);  // at 65396
  EXPECT_EQ(draws(), drawn);
  zticd::glVertex4f(2.0f, 0.0f, 0.0f, 1.0f);  // at 65400
  EXPECT_EQ(draws(), drawn);
  EXPECT_EQ(batch().recordCursor[-1].offset, 65400u);
  zticd::glVertex4f(3.0f, 0.0f, 0.0f, 1.0f);  // at 65404: flushed
  EXPECT_EQ(draws(), drawn + 1);
  EXPECT_EQ(draw(drawn).vertexCount, 4u);
  EXPECT_EQ(vertexCount(), 0u);
  zticd::glEnd();
}

TEST_F(VcVertexCacheTest, NormalsAreRecordedInTheLayoutAndComparedBitForBit) {
  zticd::glEnable(GL_LIGHTING);
  auto lit = [](float nz) {
    zticd::glBegin(GL_TRIANGLES);
    for (int i = 0; i < 30; ++i) {
      zticd::glNormal3f(0.0f, 1.0f, i == 29 ? nz : 0.5f);
      zticd::glVertex3f(static_cast<float>(i), 0.0f, 0.0f);
    }
    zticd::glEnd();
  };
  lit(0.5f);
  swap();
  lit(0.5f);
  swap();
  const VcCacheEntry& e = entry(0);
  ASSERT_EQ(e.state, 4u);
  // glBegin, then a normal (1024 + 6) and a position per vertex: the normal
  // laid out first, at word 0, its position after it.
  EXPECT_EQ(e.records[1].opcode, 1030u);
  EXPECT_EQ(e.records[1].offset, 0u);
  EXPECT_EQ(e.records[2].opcode, 1025u);
  EXPECT_EQ(e.records[2].offset, 3u);
  EXPECT_EQ(e.records[3].opcode, 1030u);
  EXPECT_EQ(e.records[3].offset, 6u);
  EXPECT_EQ(e.stride, 6u);
  // The same normals hit; a normal of -0.0 for 0.5 in the last vertex
  // misses and is drawn.
  gc_->currentNormal[2] = 9.0f;
  lit(0.5f);
  EXPECT_EQ(batch().comparing, 1);
  swap();
  EXPECT_EQ(batch().statusFlags & 0x8u, 0x8u);
  // The replayed batch's last normal became current, from the entry's copy.
  EXPECT_EQ(gc_->currentNormal[1], 1.0f);
  EXPECT_EQ(gc_->currentNormal[2], 0.5f);
  lit(-0.0f);
  EXPECT_EQ(batch().comparing, 0);
  swap();
  EXPECT_EQ(lastDraw().vertexCount, 30u);
  EXPECT_EQ(word(lastDraw(), 28, 2), 0.5f);
  EXPECT_TRUE(std::signbit(word(lastDraw(), 29, 2)));
  EXPECT_EQ(entry(0).state, 2u);

  // Two normals for one vertex: two records at the same word. With lighting
  // off the normal is not consumed: no record, the current normal changes.
  zticd::glBegin(GL_POINTS);
  zticd::VcStreamRecord* from = batch().recordCursor;
  zticd::glNormal3f(1.0f, 0.0f, 0.0f);
  zticd::glNormal3f(0.0f, 0.0f, 1.0f);
  zticd::glVertex3f(0.0f, 0.0f, 0.0f);
  ASSERT_EQ(batch().recordCursor - from, 3);
  EXPECT_EQ(from[0].opcode, 1030u);
  EXPECT_EQ(from[1].opcode, 1030u);
  EXPECT_EQ(from[0].offset, from[1].offset);
  zticd::glEnd();
  zticd::glFlush();
  zticd::glDisable(GL_LIGHTING);
  zticd::glBegin(GL_POINTS);
  from = batch().recordCursor;
  zticd::glNormal3f(0.0f, -1.0f, 0.0f);
  EXPECT_EQ(batch().recordCursor, from);
  EXPECT_EQ(gc_->currentNormal[1], -1.0f);
  zticd::glEnd();
}

TEST_F(VcVertexCacheTest, ANormalBetweenReplayedPrimitivesIsLatched) {
  zticd::glEnable(GL_LIGHTING);
  auto frame = [&] {
    triangles(0);
    triangles(0);
  };
  frame();
  swap();
  frame();
  swap();
  ASSERT_EQ(batch().comparing, 1);
  triangles(0);
  ASSERT_EQ(batch().comparing, 1);
  ASSERT_EQ(batch().DeferredMode, zticd::kDeferredImmediateOpen);
  zticd::glNormal3f(0.0f, 0.0f, -1.0f);
  EXPECT_EQ(batch().comparing, 1);
  EXPECT_EQ(batch().pendingStateFlags & zticd::kGcPendingCurrentNormal, zticd::kGcPendingCurrentNormal);
  EXPECT_EQ(batch().pendingNormal[2], -1.0f);
  zticd::glDisable(GL_LIGHTING);
  swap();
}

TEST_F(ImmediateTest, TheSettingTurnsTheVertexCacheOff) {
  // Immediate variants, no records, nothing kept.
  {
    current(false);
    EXPECT_EQ(batch().vertexCacheOn, 0);
    EXPECT_EQ(batch().recordBuffer, nullptr);
    EXPECT_EQ(batch().firstCacheBlock, nullptr);
    EXPECT_EQ(gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotVertex3f],
              reinterpret_cast<zticd::GlProc>(&zticd::imVertex3f));
    for (int f = 0; f < 3; ++f) {
      primitive(GL_TRIANGLES, 36);
      zticd::glFlush();
      gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
    }
    EXPECT_EQ(draws(), 3u);
    EXPECT_EQ(batch().comparing, 0);
    EXPECT_EQ(batch().recordCursor, nullptr);
  }
}

TEST_F(VcVertexCacheTest, FourFramesWithBatchesAndNoHitGiveTheCacheUp) {
  // A frame that never repeats: given up at the fourth frame end.
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(batch().vertexCacheOn, 1) << f;
    triangles(f);
    swap();
  }
  EXPECT_EQ(batch().vertexCacheOn, 0);
  EXPECT_EQ(batch().vertexCacheAllowed, 0);
  EXPECT_EQ(batch().firstCacheBlock, nullptr);
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotVertex3f],
            reinterpret_cast<zticd::GlProc>(&zticd::imVertex3f));
  triangles(0);
  swap();
  EXPECT_EQ(draws(), 5u);
  EXPECT_EQ(batch().vertexCacheOn, 0);
}

TEST_F(VcVertexCacheTest, ASecondBoundContextTurnsTheCacheOffAtItsMakeCurrent) {
  const int32_t bound = zticd::icdMakeCurrentCount;
  zticd::icdMakeCurrentCount = 2;
  EXPECT_EQ(zticd::vcBoundContextCount(), 2u);
  ASSERT_EQ(gc_->procs.loseCurrent(gc_, 1), 1);
  ASSERT_EQ(bindAndMakeCurrent(gc_), 1);
  EXPECT_EQ(batch().vertexCacheOn, 0);
  EXPECT_EQ(batch().firstCacheBlock, nullptr);
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotVertex3f],
            reinterpret_cast<zticd::GlProc>(&zticd::imVertex3f));
  zticd::icdMakeCurrentCount = bound;
}

int gFailAllocs = 0;
void* (*gRealAlloc)(zticd::GlContext*, uint32_t) = nullptr;
void* (*gRealCalloc)(zticd::GlContext*, uint32_t, uint32_t) = nullptr;
void* failingAlloc(zticd::GlContext* gc, uint32_t bytes) { return gFailAllocs ? nullptr : gRealAlloc(gc, bytes); }
void* failingCalloc(zticd::GlContext* gc, uint32_t n, uint32_t size) {
  return gFailAllocs ? nullptr : gRealCalloc(gc, n, size);
}

TEST_F(VcVertexCacheTest, FailedAllocationsKeepTheBatchAndWriteThroughNoMissingBlock) {
  gRealAlloc = gc_->services.alloc;
  gRealCalloc = gc_->services.calloc;
  gc_->services.alloc = failingAlloc;
  gc_->services.calloc = failingCalloc;
  // The copies of the recording cannot be had: GL_OUT_OF_MEMORY, the entry
  // stays keyed with no copy, the batch is drawn.
  triangles(0);
  swap();
  gFailAllocs = 1;
  triangles(0);
  zticd::glFlush();
  gFailAllocs = 0;
  swap();
  EXPECT_EQ(takeError(), kOutOfMemory);
  EXPECT_EQ(draws(), 2u);
  EXPECT_EQ(lastDraw().vertexCount, 36u);
  EXPECT_EQ(entry(0).state, 2u);
  EXPECT_EQ(entry(0).records, nullptr);
  EXPECT_EQ(batch().cacheBytes, 0u);
  EXPECT_EQ(batch().comparing, 0);
  // The next frame records it.
  triangles(0);
  swap();
  EXPECT_EQ(entry(0).state, 4u);

  // 2001 batches in a frame when no further block can be had: the limit
  // stays at 2000, every batch is drawn.
  resetCache();
  gFailAllocs = 1;
  const uint32_t before = draws();
  for (int k = 0; k < 2001; ++k) {
    triangles(k);
    zticd::glFlush();
  }
  gFailAllocs = 0;
  EXPECT_EQ(draws(), before + 2001);
  EXPECT_EQ(batch().firstCacheBlock->next, nullptr);
  EXPECT_EQ(batch().cacheEntryLimit, 2000u);
  EXPECT_EQ(batch().frameBatches, 2000u);
  EXPECT_EQ(batch().cacheEntry, nullptr);
  EXPECT_EQ(takeError(), 0u);
  swap();
  gc_->services.alloc = gRealAlloc;
  gc_->services.calloc = gRealCalloc;
}

}  // namespace
}  // namespace zticd_test
