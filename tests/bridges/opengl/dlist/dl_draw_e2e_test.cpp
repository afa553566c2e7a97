// Display lists on a GL context of the adapter the process opened over the
// built kernel driver: a list that draws a quad, called directly and from
// another list, reaches the chip as the same draw the quad makes when it is
// drawn outside a list, with its vertices where the chip fetches them; on a
// window, the list leaves the pixels the quad drawn outside a list leaves,
// read back with glReadPixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "bridges/opengl/hw/hw_window_context_fixture.h"
#include "dispatch/gl_entry_decls.h"

namespace zticd_test {
namespace {

class DlDrawE2eTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    // The batches are built by the immediate variants, as with the cache off.
    gc_->procs.notify(gc_, kGcChangeSwap, 0);
    gcApplyPendingChanges(gc_);
    ASSERT_EQ(gc_->batch.vertexCacheOn, 0u);
  }
  void flushAndRun() {
    zticd::glFlush();
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  }
  // Vertex v of the last draw's stream 0, as the chip fetches it.
  std::vector<float> fetched(uint32_t v) {
    HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
    const uint64_t base = addressOf(pair->vertexBuffer);
    const uint64_t at = base + probeChipRegister(23, 64) + uint64_t{v} * (probeChipRegister(23, 80) & 0xFFF) +
                        hw_->elementOffsets[0];
    std::vector<float> out(3);
    EXPECT_TRUE(probeChipRead(at, out.data(), 12));
    return out;
  }
  static void quad() {
    zticd::glBegin(GL_QUADS);
    for (const float* v : kQuad) zticd::glVertex3f(v[0], v[1], v[2]);
    zticd::glEnd();
  }
  static constexpr float kQuad[4][3] = {
      {-0.5f, -0.5f, 0.25f}, {0.5f, -0.5f, 0.25f}, {0.5f, 0.5f, 0.25f}, {-0.5f, 0.5f, 0.25f}};
};

TEST_F(DlDrawE2eTest, AQuadListDrawsAsTheQuadDoesWhenCalledAndFromAnotherList) {
  // The quad outside a list, for the draw it makes.
  quad();
  flushAndRun();
  const std::vector<ProbeDraw> direct = probeDraws();
  ASSERT_EQ(direct.size(), 1u);
  probeClearChipLogs();

  zticd::glNewList(1, GL_COMPILE);
  quad();
  zticd::glEndList();
  zticd::glNewList(2, GL_COMPILE);
  zticd::glCallList(1);
  zticd::glEndList();
  EXPECT_EQ(gc_->errorLatch, 0u);
  zticd::glFlush();
  probeRunChip();
  EXPECT_TRUE(probeDraws().empty()) << "compiling draws nothing";

  for (GLuint list : {1u, 2u}) {
    SCOPED_TRACE(list);
    probeClearChipLogs();
    zticd::glCallList(list);
    flushAndRun();
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].word, direct[0].word);
    EXPECT_EQ(draws[0].start, direct[0].start);
    EXPECT_EQ(draws[0].count, direct[0].count);
    EXPECT_EQ(draws[0].indices, direct[0].indices);
    for (uint32_t v = 0; v < 4; ++v) EXPECT_EQ(fetched(v), std::vector<float>(kQuad[v], kQuad[v] + 3)) << v;
  }
  EXPECT_EQ(gc_->errorLatch, 0u);
}

// The same quad on the 16 x 8 window, in the colour (0.2, 0.4, 0.8, 1) the
// list sets itself, read back after each draw.
class DlPixelsE2eTest : public HwWindowContextTest {
 protected:
  void SetUp() override {
    chipAtGart_ = true;  // the chip runs the submitted buffers
    HwWindowContextTest::SetUp();
    if (HasFatalFailure()) return;
    zticd::glFinish();
    runChip();
  }
  void runChip() {
    for (int i = 0; i < 16 && probeCompletedFence() != probeSubmittedFence(); ++i) probeRunChip();
    std::string status;
    EXPECT_EQ(probeChipStatus(&status), 0u) << status;
  }
  // The window cleared to green, `draw` run, the pixels read back (RGBA
  // bytes, row 0 at the bottom).
  std::vector<uint32_t> drawOnGreen(void (*draw)()) {
    zticd::glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    zticd::glClear(GL_COLOR_BUFFER_BIT);
    draw();
    zticd::glFinish();
    runChip();
    std::vector<uint32_t> pixels(16 * 8, 0xEEEEEEEEu);
    zticd::glReadPixels(0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  static void colouredQuad() {
    zticd::glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
    zticd::glBegin(GL_QUADS);
    zticd::glVertex3f(-0.5f, -0.5f, 0.25f);
    zticd::glVertex3f(0.5f, -0.5f, 0.25f);
    zticd::glVertex3f(0.5f, 0.5f, 0.25f);
    zticd::glVertex3f(-0.5f, 0.5f, 0.25f);
    zticd::glEnd();
  }
};

// The quad covers window x 4 to 12 and y 2 to 6: pixels (4..11, 2..5) are
// (51, 102, 204, 255), the others keep the green clear. The list calls come
// after the current colour was set to white, so a list that lost its own
// colour command shows white.
TEST_F(DlPixelsE2eTest, AQuadListLeavesTheQuadsPixelsWhenCalledAndFromAnotherList) {
  std::vector<uint32_t> want(16 * 8, 0xFF00FF00u);
  for (int y = 2; y < 6; ++y)
    for (int x = 4; x < 12; ++x) want[16 * y + x] = 0xFFCC6633u;
  EXPECT_EQ(drawOnGreen(colouredQuad), want) << "the quad outside a list";

  zticd::glNewList(1, GL_COMPILE);
  colouredQuad();
  zticd::glEndList();
  zticd::glNewList(2, GL_COMPILE);
  zticd::glCallList(1);
  zticd::glEndList();
  EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  std::vector<uint32_t> green(16 * 8, 0xFF00FF00u);
  EXPECT_EQ(drawOnGreen([] {}), green) << "compiling drew nothing";

  const struct {
    const char* what;
    void (*draw)();
  } cases[] = {
      {"list 1 called", [] { zticd::glCallList(1); }},
      {"list 2 calling list 1", [] { zticd::glCallList(2); }},
      {"both through glCallLists", [] {
         const GLubyte names[2] = {1, 2};
         zticd::glCallLists(2, GL_UNSIGNED_BYTE, names);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zticd::glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(drawOnGreen(c.draw), want);
    EXPECT_EQ(latched(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
}  // namespace zticd_test
