// Fixture of the vertex-batch tests: a context created and made current on
// this thread through the driver's own procedures, GL calls through the
// driver's client entry stubs, and the draws that reached the back end's
// draw slots, as the slots read them from the context's draw description.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/context/gc_test_support.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/device/hw_driver.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_draw_paths.h"
#include "immediate/vertex_batch.h"

namespace zticd_test {

// One draw as the back end's draw slots were handed it: the mode of the
// preparation slot, the description's counts and layout, its vertex words
// and indices, and the batch's own mode and layout at the time.
constexpr int kVcDrawLogDraws = 4;
struct VcDrawRecord {
  uint32_t mode;  // the mode the back end is asked to draw
  uint32_t batchMode;
  uint8_t indexed;
  uint32_t vertexCount;
  uint32_t indexCount;
  uint32_t stride;  // words per vertex
  uint32_t attributeMask;
  uint64_t layoutMask;
  uint64_t signature;
  uint32_t words[zticd::kVcVertexDataBytes / 4];  // vertexCount x stride words
  uint16_t indices[zticd::kVcIndexBytes / 2];
  uint8_t edgeFlagsGiven;  // the description carried an edge-flag array
  uint8_t edgeFlags[zticd::kVcEdgeFlagBytes];  // vertexCount bytes
};
struct VcDrawLog {
  uint32_t draws;
  uint32_t pendingMode;  // the preparation slot's mode
  VcDrawRecord records[kVcDrawLogDraws];  // draw k is in records[k % kVcDrawLogDraws]
};
inline VcDrawLog vcDrawLog = {};

// The draw slots of a context that has no back end: the preparation notes
// the mode, the draw routine copies what the description holds.
inline void recordPrepareDraw(zticd::GlContext*, uint32_t mode) { vcDrawLog.pendingMode = mode; }
inline void recordDraw(zticd::GlContext* gc) {
  const zticd::DrawDescription& d = gc->drawDescription;
  const zticd::VertexBatch& b = gc->batch;
  VcDrawRecord& r = vcDrawLog.records[vcDrawLog.draws % kVcDrawLogDraws];
  ++vcDrawLog.draws;
  r.mode = vcDrawLog.pendingMode;
  r.batchMode = b.batchMode;
  r.indexed = b.indexed;
  r.layoutMask = b.layoutMask;
  r.vertexCount = d.vertexCount;
  r.indexCount = d.indexCount;
  r.stride = d.bufferCount ? d.buffers[0].stride / 4 : 0;
  r.attributeMask = d.attributeMask;
  r.signature = d.signature;
  uint64_t words = uint64_t{r.vertexCount} * r.stride;
  if (words > sizeof r.words / 4) words = sizeof r.words / 4;
  if (d.bufferCount && d.buffers[0].data) std::memcpy(r.words, d.buffers[0].data, words * 4);
  const uint32_t indices = r.indexCount < sizeof r.indices / 2 ? r.indexCount : sizeof r.indices / 2;
  if (d.indexPointer) std::memcpy(r.indices, d.indexPointer, indices * 2);
  r.edgeFlagsGiven = d.edgeFlags != nullptr;
  if (d.edgeFlags)
    std::memcpy(r.edgeFlags, d.edgeFlags, r.vertexCount < sizeof r.edgeFlags ? r.vertexCount : sizeof r.edgeFlags);
}

class ImmediateTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    zticd::hwSettings.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK = 1;
    vcDrawLog.draws = 0;
  }
  void TearDown() override {
    zticd::hwDisableVertexCaching = 0;
    GlContextTest::TearDown();
  }

  // A current context; the vertex cache off unless asked for.
  zticd::GlContext* current(bool cache = false, int32_t slot = 0) {
    zticd::hwDisableVertexCaching = cache ? 0 : 1;
    zticd::GlContext* gc = create();
    EXPECT_NE(gc, nullptr);
    if (gc) {
      gc->hw.device.prepareDraw = recordPrepareDraw;
      gc->hw.device.drawEncoder = recordDraw;
      EXPECT_EQ(bindAndMakeCurrent(gc, slot), 1);
    }
    gc_ = gc;
    return gc;
  }

  zticd::VertexBatch& batch() { return gc_->batch; }
  uint32_t vertexCount() { return zticd::vcVertexCount(gc_->batch); }
  uint32_t draws() const { return vcDrawLog.draws; }
  // Draw k (0 the first one) of the stand-in's log.
  const VcDrawRecord& draw(uint32_t k) const { return vcDrawLog.records[k % kVcDrawLogDraws]; }
  const VcDrawRecord& lastDraw() const { return draw(vcDrawLog.draws - 1); }
  std::vector<uint16_t> indices(const VcDrawRecord& r) const {
    return std::vector<uint16_t>(r.indices, r.indices + r.indexCount);
  }
  // Word w of vertex v of a draw, as a float.
  static float word(const VcDrawRecord& r, uint32_t v, uint32_t w) {
    float f;
    std::memcpy(&f, &r.words[v * r.stride + w], 4);
    return f;
  }
  // Word w of vertex v in the batch's storage.
  float stored(uint32_t v, uint32_t w) {
    float f;
    std::memcpy(&f, gc_->batch.vertexStart + v * gc_->batch.stride + w, 4);
    return f;
  }
  uint32_t takeError() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  // The vertices of one primitive: vertex i at (i, 2i, 3i).
  void primitive(GLenum mode, int vertices, int first = 0) {
    zticd::glBegin(mode);
    for (int i = first; i < first + vertices; ++i)
      zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
    zticd::glEnd();
  }

  zticd::GlContext* gc_ = nullptr;
};

}  // namespace zticd_test
