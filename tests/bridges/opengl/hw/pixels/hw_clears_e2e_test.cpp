// Clears on a GL context of the adapter the process opened over the built
// kernel driver: glClear, glClearBuffer* and the accumulation clear reach
// the chip layer's view clear with the bound views, and the surface bytes
// read back hold the packed clear values.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cil/cil_resource_create.h"
#include "cil/cil_resource_destroy.h"
#include "cil/cil_resource_lock.h"
#include "chip/cil_views.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/pixels/hw_clears.h"
#include "hw/surfaces/stub_hw_surface_neighbours.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "bridges/opengl/hw/hw_test_surfaces.h"

namespace zticd_test {
namespace {

class HwClearsTest : public HwDrawTest {
 protected:
  void SetUp() override {
    adapterValues_ = {{"ZTGDW_UseCPUClearViews", 1}};
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    hwResetSurfaceStubs();
    ASSERT_EQ(hw_->device.settings.ZTGDW_UseCPUClearViews, 1u);
  }
  void TearDown() override {
    if (hw_) {
      for (int t = 0; t < 8; ++t) hw_->colorTargetViews[t] = nullptr;
      hw_->depthStencilView = hw_->stencilView = nullptr;
      for (auto& s : surfaces_) cilDestroyResource(&hw_->device, s->r());
    }
    hwResetSurfaceStubs();
    HwDrawTest::TearDown();
  }
  TestSurface* make(uint32_t format, uint32_t bits, uint32_t usage, uint32_t layout, uint32_t kind) {
    surfaces_.push_back(makeTestSurface(&hw_->device, 16, 8, format, bits, usage, layout, kind));
    return surfaces_.back().get();
  }
  TestSurface* colour(uint32_t slot, uint32_t drawBuffer, uint32_t format = 28) {
    TestSurface* s = make(format, format == 2 ? 128 : format == 10 ? 64 : 32, kCilUsageColour | kCilUsageTexture, 0,
                          kCilViewRenderTarget);
    hw_->colorTargetViews[slot] = &s->view;
    hw_->targetDrawBuffer[slot] = drawBuffer;
    return s;
  }
  // A depth surface (its memory starts zeroed; the chip layer keeps its
  // clear value as a 32-bit float) that also serves as the stencil target:
  // the stencil clear shows in the cleared mask and, on the 3D path, in the
  // command words.
  TestSurface* depth() {
    TestSurface* s = make(20, 32, kCilUsageDepth, 4u << 19, kCilViewDepthStencil);
    hw_->depthStencilView = &s->view;
    hw_->separateStencil = 0;
    return s;
  }
  std::vector<uint32_t> row(TestSurface* s, uint32_t y = 0, uint32_t words = 16) {
    return readRow(&hw_->device, s, y, words);
  }
  void fill(TestSurface* s, uint32_t value) { fillSurface(&hw_->device, s, value); }
  std::vector<std::unique_ptr<TestSurface>> surfaces_;
};

std::vector<uint32_t> all(uint32_t v, size_t n = 16) { return std::vector<uint32_t>(n, v); }

TEST_F(HwClearsTest, GlClearWritesThePackedColourDepthAndStencilIntoTheBoundSurfaces) {
  TestSurface* c = colour(0, 0);
  TestSurface* z = depth();
  fill(c, 0x11111111);
  imClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  imClearDepth(1.0);
  imClearStencil(0x15A);
  imClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  EXPECT_EQ(row(c), all(0xFF007FFF));
  EXPECT_EQ(row(c, 7), all(0xFF007FFF));
  EXPECT_EQ(row(z), all(0x3F800000));
  EXPECT_EQ(hw_->clearedTargets, 0x1u);
  EXPECT_EQ(hw_->clearedMask, 0x6u);
}

TEST_F(HwClearsTest, MasksScissorAndDrawBufferChooseWhatIsWritten) {
  struct Row {
    const char* name;
    void (*setup)();
    uint32_t mask;
    uint32_t colourAt00, colourAt07;
    uint32_t depth;
    uint32_t clearedMask;
  };
  const Row rows[] = {
      {"everything", [] {}, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 0xFFFFFFFF, 0xFFFFFFFF,
       0x3F800000, 0x6},
      {"depth write mask off", [] { imDepthMask(GL_FALSE); }, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 0x11111111,
       0x11111111, 0, 0x4},
      {"stencil write mask off", [] { imStencilMask(0); }, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 0x11111111,
       0x11111111, 0x3F800000, 0x2},
      {"scissor: rows 6 and 7 of the upside-down window", [] {
         imEnable(GL_SCISSOR_TEST);
         imScissor(0, 0, 16, 2);
       }, GL_COLOR_BUFFER_BIT, 0x11111111, 0xFFFFFFFF, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int t = 0; t < 8; ++t) hw_->colorTargetViews[t] = nullptr;
    TestSurface* c = colour(0, 0);
    TestSurface* second = colour(1, 0);
    TestSurface* z = depth();
    fill(c, 0x11111111);
    fill(second, 0x11111111);
    hw_->clearedMask = 0;
    imColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    imDepthMask(GL_TRUE);
    imStencilMask(0xFF);
    imDisable(GL_SCISSOR_TEST);
    imClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    imClearDepth(1.0);
    imClearStencil(0x5A);
    row.setup();
    imClear(row.mask);
    EXPECT_EQ(this->row(c)[0], row.colourAt00);
    EXPECT_EQ(this->row(c, 7)[3], row.colourAt07);
    EXPECT_EQ(this->row(second, 7)[0], row.colourAt07);
    EXPECT_EQ(this->row(z)[5], row.depth);
    EXPECT_EQ(hw_->clearedMask, row.clearedMask);
  }
}

TEST_F(HwClearsTest, ClearBufferClearsOnlyItsDrawBufferAndItsKind) {
  struct Row {
    const char* name;
    void (*clear)();
    uint32_t first, second, depth;
    uint32_t clearedMask;
  };
  const Row rows[] = {
      {"fv colour, draw buffer 1",
       [] {
         const GLfloat v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
         imClearBufferiv(GL_COLOR, 1, reinterpret_cast<const GLint*>(v));  // glClearBufferfv shares the slot
       },
       0x11111111, 0xFFFF0000, 0, 0},
      {"iv colour, draw buffer 0",
       [] {
         const GLint v[4] = {0, 0x3F800000, 0, 0};
         imClearBufferiv(GL_COLOR, 0, v);
       },
       0x0000FF00, 0x11111111, 0, 0},
      {"fv depth", [] {
         const GLfloat v = 0.5f;
         imClearBufferiv(GL_DEPTH, 0, reinterpret_cast<const GLint*>(&v));
       }, 0x11111111, 0x11111111, 0x3F000000, 0x2},
      {"iv stencil", [] {
         const GLint v = 0x1C3;
         imClearBufferiv(GL_STENCIL, 0, &v);
       }, 0x11111111, 0x11111111, 0, 0x4},
      {"fi depth and stencil", [] { imClearBufferfi(GL_DEPTH_STENCIL, 0, 1.0f, 7); }, 0x11111111, 0x11111111,
       0x3F800000, 0x6},
      {"depth-stencil through the vector entry does nothing", [] {
         const GLfloat v = 0.0f;
         imClearBufferiv(GL_DEPTH_STENCIL, 0, reinterpret_cast<const GLint*>(&v));
       }, 0x11111111, 0x11111111, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int t = 0; t < 8; ++t) hw_->colorTargetViews[t] = nullptr;
    TestSurface* first = colour(0, 0);
    TestSurface* second = colour(1, 1);
    TestSurface* z = depth();
    fill(first, 0x11111111);
    fill(second, 0x11111111);
    hw_->clearedMask = 0;
    row.clear();
    EXPECT_EQ(this->row(first)[2], row.first);
    EXPECT_EQ(this->row(second)[2], row.second);
    EXPECT_EQ(this->row(z)[2], row.depth);
    EXPECT_EQ(hw_->clearedMask, row.clearedMask);
  }
  // The back end ignores a buffer it does not clear.
  const float v[4] = {1, 1, 1, 1};
  hwClearBuffer(gc_, GL_DEPTH_STENCIL, 0, v);
}

TEST_F(HwClearsTest, AccumulationClearWritesFloatsOrHalvesOfTheAccumulationClearColour) {
  struct Row {
    uint32_t format;
    std::vector<uint32_t> words;  // the first pixel (GL keeps the colour in [-1, 1])
  };
  const Row rows[] = {
      {2, {0x3F800000, 0xBF000000, 0, 0x3F800000}},
      {10, {0xB8003C00, 0x3C000000}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    TestSurface* accum = make(row.format, row.format == 2 ? 128 : 64, kCilUsageColour | kCilUsageTexture, 0,
                              kCilViewRenderTarget);
    fill(accum, 0x11111111);
    imClearAccum(1.0f, -0.5f, 0.0f, 2.0f);
    hwClearAccumulation(gc_, hw_, &accum->view);
    EXPECT_EQ(this->row(accum, 3, static_cast<uint32_t>(row.words.size())), row.words);
  }
  // A drawable without an accumulation buffer has nothing to clear.
  ASSERT_EQ(gc_->drawDevice ? gc_->drawDevice->accumFormat : 0u, 0u);
  gc_->hw.clear(gc_, GL_ACCUM_BUFFER_BIT);
  EXPECT_EQ(gc_->errorLatch, 0u);
}

// A depth or stencil clear may leave a fast clear in the surface's slice
// records: the next draw runs the depth/stencil refresh, which loads it. A
// colour clear leaves the refresh alone.
TEST_F(HwClearsTest, ADepthOrStencilClearAsksTheNextDrawToRefreshDepthAndStencil) {
  colour(0, 0);
  depth();
  struct Case {
    GLbitfield mask;
    uint8_t pending;
  };
  const Case cases[] = {{GL_COLOR_BUFFER_BIT, 0}, {GL_DEPTH_BUFFER_BIT, 1}, {GL_STENCIL_BUFFER_BIT, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    hw_->depthStencilRefreshPending = 0;
    imClear(c.mask);
    EXPECT_EQ(hw_->depthStencilRefreshPending, c.pending);
  }
}

// Without the CPU clear, the clear goes to the chip as a 3D-engine clear:
// the command words carry the packed colour and the draw trigger, and the
// chip's clear leaves the colour in every pixel of the surface.
TEST_F(HwClearsTest, ThreeDClearCarriesThePackedColourToTheChip) {
  hw_->device.settings.ZTGDW_UseCPUClearViews = 0;
  TestSurface* c = colour(0, 0);
  imClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  gc_->hw.flush(gc_);
  const std::vector<uint32_t> words = submittedWords();
  EXPECT_LT(find(words, {0x24035924, 0xFF007FFF, 0xFF007FFF, 0xFF007FFF, 0xFF007FFF}), words.size());
  EXPECT_LT(find(words, {0xd4401001}), words.size());
  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  EXPECT_EQ(row(c, 0), all(0xFF007FFF));
  EXPECT_EQ(row(c, 7), all(0xFF007FFF));
}

}  // namespace
}  // namespace zticd_test
