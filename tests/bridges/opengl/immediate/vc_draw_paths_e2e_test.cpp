// The draw paths on a GL context of the adapter the process opened over the
// built kernel driver: a glBegin/glEnd triangle and a client-array draw go
// through validation, the stream description and the back end's draw slots
// to the chip, whose draw log and register file show what it fetched.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/device/hw_driver.h"
#include "globjects/client_arrays.h"
#include "immediate/vc_draw_paths.h"

namespace zticd_test {
namespace {

// The back end's validateState, counted on the way through.
int gValidations = 0;
HwProc gBackEndValidate = nullptr;
void countingValidate(GlContext* gc) {
  ++gValidations;
  gBackEndValidate(gc);
}

class VcDrawPathsE2eTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    // The batch is built by the immediate variants: the cache goes off as
    // when a second thread starts drawing.
    gc_->procs.notify(gc_, kGcChangeSwap, 0);
    gcApplyPendingChanges(gc_);
    ASSERT_EQ(gc_->batch.vertexCacheOn, 0u);
    gValidations = 0;
    gBackEndValidate = gc_->hw.validateState;
    gc_->hw.validateState = countingValidate;
    gc_->clientArrays.draw = {};
  }
  void TearDown() override {
    gc_->clientArrays.draw = {};
    HwDrawTest::TearDown();
  }
  // Submits what was recorded and runs the chip.
  void flushAndRun() {
    zticd::glFlush();
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    ASSERT_EQ(probeChipStatus(&text), 0u) << text;
  }
  // Vertex v of the last draw's stream 0 as the chip fetches it: from the
  // stream's base plus offset, at the stride of its stride register, the
  // floats of an element at its offset in the vertex.
  std::vector<float> fetched(uint32_t v, uint32_t elementOffset, uint32_t floats) {
    HwStreamBufferPair* pair = hwOpenAdapters[0]->info->streamBuffers[0];
    const uint64_t base = addressOf(pair->vertexBuffer);
    EXPECT_EQ(probeChipRegister(23, 48), static_cast<uint32_t>(base));
    const uint64_t at = base + probeChipRegister(23, 64) + uint64_t{v} * (probeChipRegister(23, 80) & 0xFFF) + elementOffset;
    std::vector<float> out(floats);
    EXPECT_TRUE(probeChipRead(at, out.data(), floats * 4));
    return out;
  }
};

struct ColouredVertex {
  float position[3];
  float colour[3];
};
const ColouredVertex kTriangle[3] = {
    {{0.0f, 0.0f, 0.5f}, {1.0f, 0.0f, 0.0f}},
    {{1.0f, 0.0f, 0.5f}, {0.0f, 1.0f, 0.0f}},
    {{0.0f, 1.0f, 0.5f}, {0.0f, 0.0f, 1.0f}},
};

TEST_F(VcDrawPathsE2eTest, BeginEndTriangleReachesTheChipWithItsPositionsAndColours) {
  zticd::glBegin(GL_TRIANGLES);
  for (const ColouredVertex& v : kTriangle) {
    zticd::glColor3f(v.colour[0], v.colour[1], v.colour[2]);
    zticd::glVertex3f(v.position[0], v.position[1], v.position[2]);
  }
  zticd::glEnd();
  EXPECT_TRUE(probeDraws().empty());
  flushAndRun();

  // One draw: the sequential triangles packet, three vertices from 0.
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].word, 0x8900000Cu);
  EXPECT_EQ(draws[0].start, 0u);
  EXPECT_EQ(draws[0].count, 3u);
  // Position (element 0) and colour (element 3) both come from stream 0.
  EXPECT_EQ(hw_->streamFormats[0].format & 0xF, 0u);
  EXPECT_EQ(hw_->streamFormats[3].format & 0xF, 0u);
  for (uint32_t v = 0; v < 3; ++v) {
    const std::vector<float> p = fetched(v, hw_->elementOffsets[hw_->attributeElements[0]], 3);
    const std::vector<float> c = fetched(v, hw_->elementOffsets[hw_->attributeElements[3]], 3);
    EXPECT_EQ(p, std::vector<float>(kTriangle[v].position, kTriangle[v].position + 3)) << v;
    EXPECT_EQ(c, std::vector<float>(kTriangle[v].colour, kTriangle[v].colour + 3)) << v;
  }
  EXPECT_EQ(gValidations, 1);
}

TEST_F(VcDrawPathsE2eTest, StateChangeBetweenDrawsValidatesOncePerDrawAndARevertedChangeNotAtAll) {
  auto triangle = [] {
    zticd::glBegin(GL_TRIANGLES);
    for (const ColouredVertex& v : kTriangle) zticd::glVertex3f(v.position[0], v.position[1], v.position[2]);
    zticd::glEnd();
  };
  triangle();
  // The setter draws the batch kept open first, then marks the shade model.
  zticd::glShadeModel(GL_FLAT);
  EXPECT_EQ(gValidations, 1);
  EXPECT_NE(gc_->dirty.gl.words[4] & 0x1u, 0u);
  triangle();
  flushAndRun();
  EXPECT_EQ(probeDraws().size(), 2u);
  EXPECT_EQ(gValidations, 2);
  EXPECT_EQ(gc_->dirty.gl.words[0], 0u);
  // There and back again before the next draw: the shadow drops the bit and
  // the back end is not called.
  zticd::glShadeModel(GL_SMOOTH);
  zticd::glShadeModel(GL_FLAT);
  triangle();
  flushAndRun();
  EXPECT_EQ(gValidations, 2);
  EXPECT_EQ(probeDraws().size(), 3u);
}

TEST_F(VcDrawPathsE2eTest, DrawArraysOfClientArraysReachesTheChipWithTheirPositionsAndColours) {
  zticd::glVertexPointer(3, GL_FLOAT, sizeof(ColouredVertex), kTriangle[0].position);
  zticd::glColorPointer(3, GL_FLOAT, sizeof(ColouredVertex), kTriangle[0].colour);
  zticd::glEnableClientState(GL_VERTEX_ARRAY);
  zticd::glEnableClientState(GL_COLOR_ARRAY);
  zticd::glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(gc_->errorLatch, 0u);
  EXPECT_EQ(gc_->clientArrays.draw.fallback, 0);
  // Both arrays lie within one stride: one buffer record, offsets 0 and 12.
  const DrawDescription& d = gc_->drawDescription;
  ASSERT_EQ(d.bufferCount, 1u);
  ASSERT_EQ(d.buffers[0].streamCount, 2u);
  EXPECT_EQ(d.buffers[0].streams[0].offset, 0);
  EXPECT_EQ(d.buffers[0].streams[1].offset, 12);
  EXPECT_EQ(d.buffers[0].stride, 24u);
  flushAndRun();

  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].word, 0x8900000Cu);
  EXPECT_EQ(draws[0].count, 3u);
  for (uint32_t v = 0; v < 3; ++v) {
    EXPECT_EQ(fetched(v, hw_->elementOffsets[hw_->attributeElements[0]], 3),
              std::vector<float>(kTriangle[v].position, kTriangle[v].position + 3))
        << v;
    EXPECT_EQ(fetched(v, hw_->elementOffsets[hw_->attributeElements[3]], 3), std::vector<float>(kTriangle[v].colour, kTriangle[v].colour + 3))
        << v;
  }
  EXPECT_EQ(gValidations, 1);
}

}  // namespace
}  // namespace zticd_test
