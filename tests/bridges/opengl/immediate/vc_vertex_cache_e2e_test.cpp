// The vertex cache on a GL context of the adapter the process opened over
// the built kernel driver: a frame drawn three times with a buffer swap
// between reaches the chip with the same draw each time, the third time
// from the buffer kept at the recording with no vertex upload; a changed
// vertex in a later frame misses and the chip fetches the new value.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_driver.h"
#include "hw/draw/hw_draw_slots.h"
#include "immediate/vertex_batch.h"

namespace zticd_test {
namespace {

// The draw records given to the back end's release slot (32), passed on to
// the back end's own release.
std::vector<void*> gReleasedDrawObjects;
void recordingArrayHook(void* record, uintptr_t argument) {
  gReleasedDrawObjects.push_back(record);
  zticd::hwCallArrayHook(record, argument);
}

class VcVertexCacheE2eTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(gc_->batch.vertexCacheOn, 1u);
  }
  // A cleared frame with 36 triangle vertices at (i / 36, (i % 6) / 6, 0.5), vertex `changed`
  // with x = value.
  void frame(int changed = -1, float value = 0.0f) {
    zticd::glClear(GL_COLOR_BUFFER_BIT);
    zticd::glBegin(GL_TRIANGLES);
    for (int i = 0; i < 36; ++i)
      zticd::glVertex3f(i == changed ? value : i / 36.0f, (i % 6) / 6.0f, 0.5f);
    zticd::glEnd();
  }
  // Submits the frame, runs the chip, swaps; the frame's draws.
  std::vector<ProbeDraw> endFrame() {
    zticd::glFlush();
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
    std::vector<ProbeDraw> draws = probeDraws();
    probeClearChipLogs();
    gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
    gcApplyPendingChanges(gc_);  // as the next draw does
    return draws;
  }
  HwBuffer* ring() { return hwOpenAdapters[0]->info->streamBuffers[0]->vertexBuffer; }
  // x of vertex v of the last draw's stream 0 as the chip fetches it.
  float fetchedX(uint32_t v) {
    const uint64_t at = addressOf(ring()) + probeChipRegister(23, 64) + uint64_t{v} * (probeChipRegister(23, 80) & 0xFFF) +
                        hw_->elementOffsets[0];
    float x = 0.0f;
    EXPECT_TRUE(probeChipRead(at, &x, 4));
    return x;
  }
};

TEST_F(VcVertexCacheE2eTest, AFrameDrawnThreeTimesIsReplayedFromTheKeptBufferWithTheSameDraw) {
  frame();
  // The clear's draw, then the triangles: the sequential triangles packet.
  const std::vector<ProbeDraw> first = endFrame();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].word, 0x8900000Cu);
  EXPECT_EQ(first[1].count, 36u);
  const zticd::VcCacheEntry& e = gc_->batch.firstCacheBlock->entries[0];
  EXPECT_EQ(e.state, 2u);

  // Frame 2 records the batch: the back end keeps a buffer for it.
  frame();
  const std::vector<ProbeDraw> second = endFrame();
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[1].word, first[1].word);
  EXPECT_EQ(second[1].count, 36u);
  ASSERT_EQ(e.state, 4u);
  ASSERT_NE(e.vertexBuffer, nullptr);
  ASSERT_NE(*e.vertexBuffer, nullptr);
  ASSERT_NE(e.drawObject, nullptr);

  // Frame 3 replays by comparison: the same draw, fetched from the kept
  // buffer, and nothing written into the streaming ring.
  const uint32_t ringCursor = ring()->writeCursor;
  frame();
  EXPECT_EQ(gc_->batch.comparing, 1);
  const std::vector<ProbeDraw> third = endFrame();
  ASSERT_EQ(third.size(), 2u);
  EXPECT_EQ(third[1].word, first[1].word);
  EXPECT_EQ(third[1].start, first[1].start);
  EXPECT_EQ(third[1].count, 36u);
  EXPECT_EQ(ring()->writeCursor, ringCursor);
  EXPECT_EQ(reg(third[1], 23, 48), static_cast<uint32_t>(addressOf(*e.vertexBuffer)));
  std::vector<float> kept(36 * 3);
  ASSERT_TRUE(probeChipRead(addressOf(*e.vertexBuffer), kept.data(), 36 * 12));
  for (int i = 0; i < 36; ++i) {
    EXPECT_EQ(kept[i * 3], i / 36.0f) << i;
    EXPECT_EQ(kept[i * 3 + 2], 0.5f) << i;
  }
  EXPECT_NE(*e.drawObject, nullptr);  // kept for the next replays
  EXPECT_EQ(gc_->batch.statusFlags & 0x8u, 0x8u);

  // A changed vertex misses: drawn through the ring with the new value.
  // The entry is keyed again: its draw record goes back through the back
  // end's release slot.
  void* const record = *e.drawObject;
  gReleasedDrawObjects.clear();
  const auto backEndHook = gc_->hw.callArrayHook;
  gc_->hw.callArrayHook = recordingArrayHook;
  frame(7, 0.875f);
  EXPECT_EQ(gc_->batch.comparing, 0);
  const std::vector<ProbeDraw> fourth = endFrame();
  gc_->hw.callArrayHook = backEndHook;
  EXPECT_EQ(gReleasedDrawObjects, std::vector<void*>{record});
  EXPECT_EQ(e.drawObject, nullptr);
  ASSERT_EQ(fourth.size(), 2u);
  EXPECT_EQ(fourth[1].count, 36u);
  EXPECT_EQ(fetchedX(7), 0.875f);
  EXPECT_EQ(fetchedX(6), 6 / 36.0f);
  EXPECT_EQ(e.state, 2u);
  EXPECT_EQ(gc_->errorLatch, 0u);
}

// A frame of nothing but the cached triangles: from the third frame on the
// buffer the kernel takes holds the opening words and the replayed draw
// alone, and the chip still receives the draw every frame. The context was
// made current twice before the first draw, as a program that calls
// wglMakeCurrent again does.
TEST_F(VcVertexCacheE2eTest, AReplayedDrawAloneInItsBufferReachesTheChipEveryFrame) {
  struct Frame {
    const char* name;
    uint32_t state;  // of the cache entry after the frame
    int comparing;   // while the frame is drawn
  };
  static const Frame kFrames[] = {
      {"first: keyed", 2, 0},
      {"second: recorded", 4, 0},
      {"third: replayed", 4, 1},
      {"fourth: replayed", 4, 1},
  };
  for (const Frame& f : kFrames) {
    SCOPED_TRACE(f.name);
    zticd::glBegin(GL_TRIANGLES);
    for (int i = 0; i < 36; ++i) zticd::glVertex3f(i / 36.0f, (i % 6) / 6.0f, 0.5f);
    zticd::glEnd();
    EXPECT_EQ(gc_->batch.comparing, f.comparing);
    const std::vector<ProbeDraw> draws = endFrame();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].word, 0x8900000Cu);
    EXPECT_EQ(draws[0].count, 36u);
    EXPECT_EQ(gc_->batch.firstCacheBlock->entries[0].state, f.state);
  }
  EXPECT_EQ(gc_->errorLatch, 0u);
}

}  // namespace
}  // namespace zticd_test
