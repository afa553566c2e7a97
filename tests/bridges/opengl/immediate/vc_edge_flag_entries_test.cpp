// glEdgeFlag and glEdgeFlagv: the current flag outside glBegin/glEnd and
// while the flag is not consumed, read back through glGetBooleanv; the
// batch's byte array while polygon mode GL_LINE consumes it in the modes
// that keep flags; the flag in the middle of a primitive; a kept-open batch
// and the current flag; every flag during a replay is a miss.
#include <array>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

constexpr uint64_t kEdgeBit = uint64_t{1} << 31;

class EdgeFlagTest : public ImmediateTest {
 protected:
  GLboolean queried() {
    GLboolean b = 7;
    zticd::glGetBooleanv(GL_EDGE_FLAG, &b);
    return b;
  }
  const uint8_t* flags() { return zticd::vcEdgeFlags(batch()); }
  void lines() {
    zticd::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The next glBegin works out that edge flags are consumed.
    zticd::glBegin(GL_POINTS);
    zticd::glEnd();
    zticd::glFlush();
  }
};

TEST_F(EdgeFlagTest, TheFlagIsTheByteGivenAndReadsBackInsideAndOutsideBeginEnd) {
  for (bool cache : {false, true}) {
    SCOPED_TRACE(cache ? "cache on" : "cache off");
    zticd::GlContext* gc = current(cache);
    EXPECT_EQ(gc->currentEdgeFlag, 1u) << "TRUE at creation";
    EXPECT_EQ(queried(), GL_TRUE);
    struct Case {
      bool inside, vector;
      GLboolean flag;
      uint8_t stored;
      GLboolean read;
    };
    const Case kCases[] = {
        {false, false, GL_FALSE, 0, GL_FALSE},
        {false, true, 2, 2, GL_TRUE},  // the byte as given, not 1
        {false, false, GL_TRUE, 1, GL_TRUE},
        {true, false, GL_FALSE, 0, GL_FALSE},  // both faces filled: not consumed
        {true, true, 0xFF, 0xFF, GL_TRUE},
        {true, true, GL_FALSE, 0, GL_FALSE},
    };
    for (const Case& c : kCases) {
      if (c.inside) {
        zticd::glBegin(GL_TRIANGLES);
        zticd::glVertex3f(0, 0, 0);
      }
      if (c.vector) {
        zticd::glEdgeFlagv(&c.flag);
      } else {
        zticd::glEdgeFlag(c.flag);
      }
      EXPECT_EQ(gc->currentEdgeFlag, c.stored) << int(c.flag);
      if (c.inside) {
        EXPECT_EQ(batch().primitiveLayout & kEdgeBit, 0u) << "the batch is not touched";
        zticd::glVertex3f(1, 0, 0);
        zticd::glVertex3f(0, 1, 0);
        zticd::glEnd();
      }
      EXPECT_EQ(queried(), c.read) << int(c.flag);
      EXPECT_EQ(takeError(), 0u);
    }
    zticd::glFlush();
  }
}

TEST_F(EdgeFlagTest, PolygonModeLineKeepsTheFlagsOfTrianglesQuadsAndPolygonsOnly) {
  current();
  lines();
  // GL_TRIANGLE_STRIP keeps no flags: the current flag only.
  zticd::glBegin(GL_TRIANGLE_STRIP);
  zticd::glEdgeFlag(GL_FALSE);
  EXPECT_EQ(batch().primitiveLayout, 0u);
  EXPECT_EQ(gc_->currentEdgeFlag, 0u);
  zticd::glVertex3f(0, 0, 0);
  zticd::glEnd();
  zticd::glEdgeFlag(GL_TRUE);
  zticd::glFlush();
  const uint32_t before = draws();

  // GL_TRIANGLES: the flag before the first vertex joins the layout and
  // the signature, the vertex stays three words; one byte per vertex.
  zticd::glBegin(GL_TRIANGLES);
  zticd::glEdgeFlag(GL_FALSE);
  EXPECT_EQ(batch().primitiveLayout, kEdgeBit);
  EXPECT_EQ(batch().signature, 31u);
  EXPECT_EQ(gc_->currentEdgeFlag, 1u);
  zticd::glVertex3f(0, 0, 0);
  EXPECT_EQ(batch().stride, 3u);
  EXPECT_EQ(batch().signature, (31u << 6) | 1u);
  zticd::glEdgeFlag(2);
  zticd::glVertex3f(1, 0, 0);
  zticd::glVertex3f(0, 1, 0);  // completed from the previous vertex
  zticd::glEdgeFlagv(std::array<GLboolean, 1>{GL_TRUE}.data());
  zticd::glEdgeFlag(GL_FALSE);  // a second flag for one vertex replaces the first
  zticd::glVertex3f(1, 1, 0);
  zticd::glVertex3f(2, 1, 0);
  zticd::glVertex3f(2, 2, 0);
  const std::array<uint8_t, 6> kStored = {0, 2, 2, 0, 0, 0};
  for (uint32_t v = 0; v < 6; ++v) EXPECT_EQ(flags()[v], kStored[v]) << v;
  zticd::glEnd();
  zticd::glFlush();
  ASSERT_EQ(draws(), before + 1);
  EXPECT_EQ(lastDraw().vertexCount, 6u);
  EXPECT_EQ(lastDraw().stride, 3u);
  ASSERT_EQ(lastDraw().edgeFlagsGiven, 1u);
  for (uint32_t v = 0; v < 6; ++v) EXPECT_EQ(lastDraw().edgeFlags[v], kStored[v]) << v;
  EXPECT_EQ(gc_->currentEdgeFlag, 0u) << "the last vertex's flag became current";
  EXPECT_EQ(queried(), GL_FALSE);

  // Without flags for the primitive's vertices the array is left out.
  zticd::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  primitive(GL_TRIANGLES, 3);
  zticd::glFlush();
  EXPECT_EQ(lastDraw().edgeFlagsGiven, 0u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(EdgeFlagTest, AFlagInTheMiddleOfAPrimitiveAndBeforeALaterPrimitive) {
  current();
  lines();
  struct Case {
    const char* name;
    GLboolean flag;
    uint8_t fixed;  // the primitive moved to separate streams
  };
  const Case kCases[] = {{"same as current", GL_TRUE, 0}, {"different", GL_FALSE, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zticd::glEdgeFlag(GL_TRUE);
    zticd::glBegin(GL_TRIANGLES);
    zticd::glVertex3f(0, 0, 0);
    zticd::glVertex3f(1, 0, 0);
    zticd::glEdgeFlag(c.flag);
    EXPECT_EQ(batch().layoutFixed, c.fixed);
    if (c.fixed) {
      EXPECT_EQ(batch().streams[zticd::kVcAttrEdgeFlag].count, 3u);
      zticd::glEdgeFlag(5);  // the second flag for the same vertex
      EXPECT_EQ(batch().streams[zticd::kVcAttrEdgeFlag].count, 3u);
    }
    zticd::glVertex3f(0, 1, 0);
    zticd::glEnd();
    zticd::glFlush();
    const VcDrawRecord& d = lastDraw();
    ASSERT_EQ(d.vertexCount, 3u);
    EXPECT_EQ(d.edgeFlagsGiven, c.fixed);
    if (c.fixed) {
      EXPECT_EQ(d.edgeFlags[0], 1u);
      EXPECT_EQ(d.edgeFlags[1], 1u);
      EXPECT_EQ(d.edgeFlags[2], 5u);
    }
  }

  // Before the first vertex of a later primitive: the batch is drawn first.
  zticd::glEdgeFlag(GL_TRUE);
  primitive(GL_TRIANGLES, 3);
  ASSERT_EQ(batch().DeferredMode, zticd::kDeferredImmediateOpen);
  const uint32_t before = draws();
  zticd::glBegin(GL_TRIANGLES);
  zticd::glEdgeFlag(GL_FALSE);
  EXPECT_EQ(draws(), before + 1);
  EXPECT_EQ(vertexCount(), 0u);
  EXPECT_EQ(flags()[0], 0u);
  EXPECT_EQ(batch().primitiveLayout, kEdgeBit);
  zticd::glEnd();
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(EdgeFlagTest, AKeptOpenBatchStaysOpenForTheCurrentFlagAndIsDrawnForAnother) {
  current();
  // Both faces filled: the flag is not consumed and never draws the batch.
  primitive(GL_TRIANGLES, 3);
  ASSERT_EQ(batch().DeferredMode, zticd::kDeferredImmediateOpen);
  zticd::glEdgeFlag(GL_FALSE);
  EXPECT_EQ(batch().DeferredMode, zticd::kDeferredImmediateOpen);
  EXPECT_EQ(draws(), 0u);
  EXPECT_EQ(gc_->currentEdgeFlag, 0u);
  zticd::glEdgeFlag(GL_TRUE);
  lines();
  primitive(GL_POINTS, 2);
  ASSERT_EQ(batch().DeferredMode, zticd::kDeferredImmediateOpen);
  const uint32_t before = draws();
  zticd::glEdgeFlag(GL_TRUE);
  EXPECT_EQ(batch().DeferredMode, zticd::kDeferredImmediateOpen);
  EXPECT_EQ(draws(), before);
  zticd::glEdgeFlag(GL_FALSE);
  EXPECT_EQ(draws(), before + 1);
  EXPECT_EQ(gc_->currentEdgeFlag, 0u);
  // A pending display-list batch is drawn before the flag is taken.
  batch().DeferredMode = zticd::kDeferredListBatch;
  const int32_t listFlushes = zticd::gcNeighbourCalls.flushPendingListBatch;
  zticd::glEdgeFlag(GL_TRUE);
  EXPECT_EQ(zticd::gcNeighbourCalls.flushPendingListBatch, listFlushes + 1);
  EXPECT_EQ(gc_->currentEdgeFlag, 1u);
}

TEST_F(EdgeFlagTest, EveryFlagDuringAReplayIsAMissAndTheFrameIsDrawnTheSame) {
  current(true);
  auto frame = [] {
    zticd::glBegin(GL_TRIANGLES);
    for (int i = 0; i < 36; ++i) {
      if (i == 10) zticd::glEdgeFlag(GL_FALSE);  // filled: not consumed, not recorded
      zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
    }
    zticd::glEnd();
  };
  auto swap = [&] {
    zticd::glFlush();
    gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
  };
  for (int f = 0; f < 2; ++f) {
    frame();
    swap();
  }
  const VcDrawRecord recorded = lastDraw();
  ASSERT_EQ(batch().firstCacheBlock->entries[0].state, 4u);
  zticd::glEdgeFlag(GL_TRUE);
  zticd::glBegin(GL_TRIANGLES);
  ASSERT_EQ(batch().comparing, 1);
  for (int i = 0; i < 10; ++i) zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
  zticd::glEdgeFlag(GL_FALSE);
  EXPECT_EQ(batch().comparing, 0);
  EXPECT_EQ(batch().missed, 1);
  EXPECT_EQ(gc_->currentEdgeFlag, 0u) << "carried out by the variant now in force";
  for (int i = 10; i < 36; ++i) zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
  zticd::glEnd();
  swap();
  const VcDrawRecord& d = lastDraw();
  ASSERT_EQ(d.vertexCount, 36u);
  EXPECT_EQ(d.stride, recorded.stride);
  EXPECT_EQ(std::memcmp(d.words, recorded.words, 36 * 3 * 4), 0);
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
}  // namespace zticd_test
