// Fixture of the vertex-batch tests: a context created and made current on
// this thread through the driver's own procedures, GL calls through the
// driver's client entry stubs, and the draws that the batch handed to the
// draw stand-in.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/context/gc_test_support.h"
#include "dispatch/gl_entry_decls.h"
#include "hw/hw_driver.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vertex_batch.h"

namespace zticd_test {

class ImmediateTest : public GlContextTest {
 protected:
  void SetUp() override {
    GlContextTest::SetUp();
    zticd::hwSettings.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK = 1;
    zticd::vcDrawLog.draws = 0;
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
    if (gc) EXPECT_EQ(bindAndMakeCurrent(gc, slot), 1);
    gc_ = gc;
    return gc;
  }

  zticd::VertexBatch& batch() { return gc_->batch; }
  uint32_t vertexCount() { return zticd::vcVertexCount(gc_->batch); }
  uint32_t draws() const { return zticd::vcDrawLog.draws; }
  // Draw k (0 the first one) of the stand-in's log.
  const zticd::VcDrawRecord& draw(uint32_t k) const {
    return zticd::vcDrawLog.records[k % zticd::kVcDrawLogDraws];
  }
  const zticd::VcDrawRecord& lastDraw() const { return draw(zticd::vcDrawLog.draws - 1); }
  std::vector<uint16_t> indices(const zticd::VcDrawRecord& r) const {
    return std::vector<uint16_t>(r.indices, r.indices + r.indexCount);
  }
  // Word w of vertex v of a draw, as a float.
  static float word(const zticd::VcDrawRecord& r, uint32_t v, uint32_t w) {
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
