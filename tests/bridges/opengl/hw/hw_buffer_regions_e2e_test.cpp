// Buffer regions of a window drawable on a GL context of the adapter: the
// WGL buffer-region calls reach the back end, which keeps each buffer of a
// region in a render surface of its kind and copies between it and the
// drawable's surfaces.
#include <gtest/gtest.h>

#include <vector>

#include "globjects/buffer_regions.h"
#include "hw/hw_buffer_regions.h"
#include "hw/stub_hw_surface_neighbours.h"
#include "hw_draw_fixture.h"

namespace zticd_test {
namespace {

constexpr uint32_t kFrontRendering = 0x80;

class HwBufferRegionsTest : public HwDrawTest {
 protected:
  void SetUp() override {
    HwDrawTest::SetUp();
    hwResetSurfaceStubs();
    draw_.regionList = &regions_;
    draw_.visual.haveStencil = 1;
    draw_.lastWidth = 64;
    draw_.lastHeight = 32;
    draw_.surfaceBuffers[kSurfFrontLeft].surface = &front_;
    draw_.surfaceBuffers[kSurfBackLeft].surface = &back_;
    draw_.surfaceBuffers[kSurfDepth].surface = &depth_;
    draw_.surfaceBuffers[kSurfStencil].surface = &stencil_;
  }
  void TearDown() override {
    while (regions_.first) gcDeleteBufferRegion(gc_, regions_.first->id);
    EXPECT_EQ(hwSurfaceStubs.liveSurfaces, 0u);
    hwResetSurfaceStubs();
    HwDrawTest::TearDown();
  }
  // The copies recorded since the last reset: source, target, rectangles.
  std::vector<HwSurfaceNeighbourCall> copies() {
    std::vector<HwSurfaceNeighbourCall> out;
    for (const HwSurfaceNeighbourCall& c : hwSurfaceNeighbourCalls)
      if (c.name == "hwCopySurfaceRect") out.push_back(c);
    return out;
  }
  static std::vector<LONG> r(const RECT& x) { return {x.left, x.top, x.right, x.bottom}; }
  const SurfaceBufferDesc* descOf(uint32_t id, int kind) {
    for (BufferRegion* g = regions_.first; g; g = g->next)
      if (g->id == id) {
        const SurfaceBufferDesc* d;
        std::memcpy(&d, g->buffers[kind].backEnd, sizeof d);
        return d;
      }
    return nullptr;
  }
  BufferRegionList regions_ = {};
  HwSurface front_ = {}, back_ = {}, depth_ = {}, stencil_ = {};
};

TEST_F(HwBufferRegionsTest, ARegionKeepsOneSurfaceOfItsKindPerBufferOfItsMask) {
  struct Row {
    uint32_t type;
    std::vector<uint32_t> kinds;
  };
  const Row rows[] = {
      {0x1, {2}},
      {0x2, {2}},
      {0x4, {3}},
      {0x8, {8}},
      {0xF, {2, 2, 3, 8}},
      {0xC, {3, 8}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    hwResetSurfaceStubs();
    const uint32_t id = gcCreateBufferRegion(gc_, row.type);
    ASSERT_NE(id, 0u);
    std::vector<uint32_t> kinds;
    for (const HwSurfaceNeighbourCall& c : hwSurfaceNeighbourCalls) {
      EXPECT_EQ(c.name, "hwCreateRenderSurface");
      const auto* d = static_cast<const SurfaceBufferDesc*>(c.first);
      EXPECT_EQ(d->width, 64u);
      EXPECT_EQ(d->height, 32u);
      kinds.push_back(c.word);
    }
    EXPECT_EQ(kinds, row.kinds);
    EXPECT_EQ(hwSurfaceStubs.liveSurfaces, row.kinds.size());
    gcDeleteBufferRegion(gc_, id);
    EXPECT_EQ(hwSurfaceStubs.liveSurfaces, 0u);
  }
}

TEST_F(HwBufferRegionsTest, SaveAndRestoreCopyEachBufferBetweenTheDrawableAndTheRegion) {
  const uint32_t id = gcCreateBufferRegion(gc_, 0xF);
  ASSERT_NE(id, 0u);
  const HwSurface* region[4] = {descOf(id, 0)->surface, descOf(id, 1)->surface, descOf(id, 2)->surface,
                                descOf(id, 3)->surface};
  hwResetSurfaceStubs();
  hwSurfaceStubs.liveSurfaces = 4;
  // GL window rectangle (4, 2) 10 x 6 of a 32-row drawable: rows 24-30 top-down.
  ASSERT_TRUE(gcSaveBufferRegion(gc_, id, 4, 2, 10, 6));
  std::vector<HwSurfaceNeighbourCall> c = copies();
  ASSERT_EQ(c.size(), 4u);
  const HwSurface* drawable[4] = {&back_, &back_, &depth_, &stencil_};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(c[k].first, drawable[k]);
    EXPECT_EQ(c[k].second, region[k]);
    EXPECT_EQ(r(c[k].source), (std::vector<LONG>{4, 24, 14, 30}));
    EXPECT_EQ(r(c[k].target), (std::vector<LONG>{4, 24, 14, 30}));
  }

  // Restored at (20, 10): region to drawable, and the depth surface no
  // longer holds what a clear made.
  hwSurfaceNeighbourCalls.clear();
  hw_->depthContentsValid = 1;
  ASSERT_TRUE(gcRestoreBufferRegion(gc_, id, 20, 10, 10, 6, 4, 2));
  c = copies();
  ASSERT_EQ(c.size(), 4u);
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(c[k].first, region[k]);
    EXPECT_EQ(c[k].second, drawable[k]);
    EXPECT_EQ(r(c[k].source), (std::vector<LONG>{4, 24, 14, 30}));
    EXPECT_EQ(r(c[k].target), (std::vector<LONG>{20, 16, 30, 22}));
  }
  EXPECT_EQ(hw_->depthContentsValid, 0);
}

TEST_F(HwBufferRegionsTest, TheDrawnColourBufferIsTheFrontWhileRenderingToTheFront) {
  const uint32_t id = gcCreateBufferRegion(gc_, 0x1);
  ASSERT_NE(id, 0u);
  hwSurfaceNeighbourCalls.clear();
  gc_->flags |= kFrontRendering;
  ASSERT_TRUE(gcSaveBufferRegion(gc_, id, 0, 0, 8, 8));
  gc_->flags &= ~kFrontRendering;
  ASSERT_TRUE(gcSaveBufferRegion(gc_, id, 0, 0, 8, 8));
  const std::vector<HwSurfaceNeighbourCall> c = copies();
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].first, &front_);
  EXPECT_EQ(c[1].first, &back_);
  // Without a depth buffer in the region the depth contents stay valid.
  hw_->depthContentsValid = 1;
  ASSERT_TRUE(gcRestoreBufferRegion(gc_, id, 0, 0, 8, 8, 0, 0));
  EXPECT_EQ(hw_->depthContentsValid, 1);
}

TEST_F(HwBufferRegionsTest, AFailedSurfaceCreationFailsTheRegionAndLeavesNothing) {
  hwSurfaceStubs.createFailsAt = 3;  // the depth surface
  EXPECT_EQ(gcCreateBufferRegion(gc_, 0xF), 0u);
  EXPECT_EQ(regions_.first, nullptr);
  // The two colour surfaces made before the failure are destroyed at once:
  // the GL side frees the failed region without deleting it.
  EXPECT_EQ(hwSurfaceStubs.liveSurfaces, 0u);
  std::vector<std::string> names = hwSurfaceNeighbourNames();
  EXPECT_EQ(names, (std::vector<std::string>{"hwCreateRenderSurface", "hwCreateRenderSurface",
                                             "hwCreateRenderSurface", "hwDestroyRenderSurface",
                                             "hwDestroyRenderSurface"}));
  EXPECT_EQ(hwSurfaceNeighbourCalls[3].word, 2u);
  EXPECT_EQ(hwSurfaceNeighbourCalls[4].word, 2u);
}

}  // namespace
}  // namespace zticd_test
