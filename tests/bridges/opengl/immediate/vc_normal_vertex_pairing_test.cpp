// The normal-and-vertex pairing with the vertex cache on: a normal latched
// between primitives pairs glVertex3fv of the in-Begin and comparing copies,
// flat-shaded triangles stay one batch of fused records that is recorded
// and replayed; every guard ends the pairing and passes its call on; a
// lighting change or the cache off leaves the plain entries; a wide fixed
// layout is flushed before a vertex could pass the end of the vertex data.
#include <cstring>
#include <cmath>
#include <functional>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using zticd::GlProc;
using zticd::VcCacheEntry;
using zticd::VcStreamRecord;

template <typename F>
GlProc proc(F* f) {
  return reinterpret_cast<GlProc>(f);
}

class PairingTest : public ImmediateTest {
 protected:
  void SetUp() override {
    ImmediateTest::SetUp();
    current(true);
    ASSERT_EQ(batch().vertexCacheOn, 1);
    zticd::glEnable(GL_LIGHTING);
    // The next glBegin works out that normals are consumed.
    zticd::glBegin(GL_POINTS);
    zticd::glEnd();
    zticd::glFlush();
  }
  GlProc* inBegin() { return gc_->dispatch[zticd::kDispatchB].slots; }
  GlProc* comparing() { return gc_->dispatch[zticd::kDispatchC].slots; }
  void swap() {
    zticd::glFlush();
    gc_->procs.notify(gc_, zticd::kGcChangeSwap, 1);
  }
  VcCacheEntry& entry(int i) { return batch().firstCacheBlock->entries[i]; }
  // Ten flat-shaded triangles: triangle t has the normal (0, 0, t + 1) given
  // before its glBegin, and vertex v of the frame is at (v, 2v, 0.5).
  void flatTriangles(int changedTriangle = -1, float changedNz = 0.0f) {
    for (int t = 0; t < 10; ++t) {
      zticd::glNormal3f(0.0f, 0.0f, t == changedTriangle ? changedNz : t + 1.0f);
      zticd::glBegin(GL_TRIANGLES);
      for (int k = 0; k < 3; ++k) {
        const float p[3] = {static_cast<float>(3 * t + k), 2.0f * (3 * t + k), 0.5f};
        zticd::glVertex3fv(p);
      }
      zticd::glEnd();
    }
  }
};

TEST_F(PairingTest, ALatchedNormalPairsBothCopiesAndFlatTrianglesStayOneFusedBatch) {
  // The latch pairs both copies: the fused entries and the guards.
  zticd::glNormal3f(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::vcRecNormalVertex3fv));
  EXPECT_EQ(comparing()[zticd::kGlSlotVertex3fv], proc(&zticd::vcCmpNormalVertex3fv));
  const struct {
    int slot;
    GlProc rec, cmp;
  } kGuards[] = {
      {zticd::kGlSlotNormal3b, proc(&zticd::recGuardNormal3b), proc(&zticd::cmpGuardNormal3b)},
      {zticd::kGlSlotNormal3fv, proc(&zticd::recGuardNormal3fv), proc(&zticd::cmpGuardNormal3fv)},
      {zticd::kGlSlotNormal3sv, proc(&zticd::recGuardNormal3sv), proc(&zticd::cmpGuardNormal3sv)},
      {zticd::kGlSlotVertex3d, proc(&zticd::recGuardVertex3d), proc(&zticd::cmpGuardVertex3d)},
      {zticd::kGlSlotVertex3f, proc(&zticd::recGuardVertex3f), proc(&zticd::cmpGuardVertex3f)},
      {zticd::kGlSlotVertex3sv, proc(&zticd::recGuardVertex3sv), proc(&zticd::cmpGuardVertex3sv)},
  };
  for (const auto& g : kGuards) {
    EXPECT_EQ(inBegin()[g.slot], g.rec) << g.slot;
    EXPECT_EQ(comparing()[g.slot], g.cmp) << g.slot;
  }
  // The two- and four-component slots are never taken over.
  EXPECT_EQ(inBegin()[zticd::kGlSlotVertex2fv], proc(&zticd::recVertex2fv));
  EXPECT_EQ(inBegin()[zticd::kGlSlotVertex4fv], proc(&zticd::recVertex4fv));

  // Frame 1: nothing is drawn between the triangles; each vertex carries its
  // triangle's normal before its position, six words a vertex.
  flatTriangles();
  EXPECT_EQ(draws(), 0u);
  ASSERT_EQ(vertexCount(), 30u);
  EXPECT_EQ(batch().stride, 6u);
  EXPECT_EQ(batch().signature, (uint64_t{6} << 6) | 1u);
  EXPECT_EQ(batch().streams[zticd::kVcAttrNormal].offset, 0u);
  EXPECT_EQ(batch().streams[zticd::kVcAttrNormal].components, 3u);
  EXPECT_EQ(batch().streams[zticd::kVcAttrPosition].offset, 3u);
  EXPECT_EQ(batch().streams[zticd::kVcAttrPosition].components, 3u);
  for (uint32_t v = 0; v < 30; ++v) {
    EXPECT_EQ(stored(v, 2), static_cast<float>(v / 3 + 1)) << v;
    EXPECT_EQ(stored(v, 3), static_cast<float>(v)) << v;
    EXPECT_EQ(stored(v, 5), 0.5f) << v;
  }
  // One glBegin (16 + 4), three fused records and one glEnd per triangle;
  // a fused record holds the normal's word offset and the caller's array.
  ASSERT_GE(batch().recordCursor - batch().recordStart, 50);
  const VcStreamRecord* r = batch().recordCursor - 50;
  for (int t = 0; t < 10; ++t) {
    EXPECT_EQ(r[5 * t].opcode, 20u) << t;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r[5 * t + 1 + k].opcode, 1074u) << t;
      EXPECT_EQ(r[5 * t + 1 + k].offset, 6u * (3 * t + k)) << t;
      EXPECT_EQ(r[5 * t + 1 + k].extra, 0u);
    }
    EXPECT_EQ(r[5 * t + 4].opcode, 26u) << t;
  }
  swap();
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 30u);
  EXPECT_EQ(word(lastDraw(), 29, 2), 10.0f);
  EXPECT_EQ(word(lastDraw(), 29, 3), 29.0f);

  // Frame 2 records the batch; frame 3 replays it through the comparing
  // fused entry and draws the same vertices.
  flatTriangles();
  swap();
  ASSERT_EQ(entry(0).state, 4u);
  EXPECT_EQ(entry(0).records[1].opcode, 1074u);
  EXPECT_EQ(entry(0).records[50].opcode, 27u);
  flatTriangles();
  EXPECT_EQ(batch().comparing, 1);
  EXPECT_EQ(draws(), 2u);
  swap();
  ASSERT_EQ(draws(), 3u);
  EXPECT_EQ(batch().statusFlags & 0x8u, 0x8u);
  EXPECT_EQ(lastDraw().vertexCount, 30u);
  EXPECT_EQ(word(lastDraw(), 15, 2), 6.0f);

  // Frame 4: triangle 5's normal differs in one bit: a miss at its first
  // vertex; the re-issued vertices are recorded with the new normal.
  const float changed = std::nextafter(6.0f, 7.0f);
  flatTriangles(5, changed);
  EXPECT_EQ(batch().comparing, 0);
  EXPECT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::vcRecNormalVertex3fv));
  swap();
  EXPECT_EQ(lastDraw().vertexCount, 30u);
  EXPECT_EQ(word(lastDraw(), 14, 2), 5.0f);
  for (uint32_t v = 15; v < 18; ++v) EXPECT_EQ(word(lastDraw(), v, 2), changed) << v;
  EXPECT_EQ(word(lastDraw(), 18, 2), 7.0f);
  EXPECT_EQ(entry(0).state, 2u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PairingTest, AFusedVertexCompletesWhatItOmitsFromThePreviousVertex) {
  // Polygon mode GL_LINE and colour material: the flags of triangles and
  // the colour are consumed as well.
  zticd::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  zticd::glEnable(GL_COLOR_MATERIAL);
  zticd::glNormal3f(0.0f, 0.0f, 1.0f);
  zticd::glBegin(GL_TRIANGLES);
  ASSERT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::vcRecNormalVertex3fv));
  zticd::glColor3f(0.25f, 0.5f, 0.75f);
  zticd::glEdgeFlag(GL_FALSE);
  const float p[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  zticd::glVertex3fv(p[0]);  // laid out: colour, normal, position
  EXPECT_EQ(batch().stride, 9u);
  // Colour (bit 3), edge flag (31), then normal (6) and position (1).
  EXPECT_EQ(batch().signature, 913793u);
  zticd::glVertex3fv(p[1]);  // colour and flag from vertex 0
  zticd::glEdgeFlag(GL_TRUE);
  zticd::glVertex3fv(p[2]);
  zticd::glVertex3fv(p[3]);  // the flag from vertex 2
  ASSERT_EQ(vertexCount(), 4u);
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(stored(v, 0), 0.25f) << v;
    EXPECT_EQ(stored(v, 2), 0.75f) << v;
    EXPECT_EQ(stored(v, 5), 1.0f) << v;
    EXPECT_EQ(stored(v, 6), p[v][0]) << v;
  }
  const uint8_t* flags = zticd::vcEdgeFlags(batch());
  EXPECT_EQ(flags[0], 0u);
  EXPECT_EQ(flags[1], 0u);
  EXPECT_EQ(flags[2], 1u);
  EXPECT_EQ(flags[3], 1u);
  // Four fused records at the normal's word of each vertex.
  const VcStreamRecord* r = batch().recordCursor - 4;
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(r[v].opcode, 1074u);
    EXPECT_EQ(r[v].offset, 9u * v + 3u);
    EXPECT_EQ(r[v].pointer, p[v]);
  }
  zticd::glEnd();
  zticd::glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  zticd::glDisable(GL_COLOR_MATERIAL);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PairingTest, AReplayedPositionDifferenceMissesAfterTheNormalMatched) {
  for (int f = 0; f < 2; ++f) {
    flatTriangles();
    swap();
  }
  ASSERT_EQ(entry(0).state, 4u);
  // Triangle 0: its normal matches at vertex 0; vertex 1's position differs.
  zticd::glNormal3f(0.0f, 0.0f, 1.0f);
  zticd::glBegin(GL_TRIANGLES);
  const float p0[3] = {0.0f, 0.0f, 0.5f};
  const float p1[3] = {1.0f, 2.0f, -0.5f};
  const float p2[3] = {2.0f, 4.0f, 0.5f};
  zticd::glVertex3fv(p0);
  EXPECT_EQ(batch().comparing, 1);
  EXPECT_EQ(batch().pendingStateFlags & zticd::kGcPendingCurrentNormal, 0)
      << "a matched normal is no longer pending";
  zticd::glVertex3fv(p1);
  EXPECT_EQ(batch().comparing, 0);
  zticd::glVertex3fv(p2);
  zticd::glEnd();
  zticd::glFlush();
  ASSERT_EQ(lastDraw().vertexCount, 3u);
  EXPECT_EQ(word(lastDraw(), 1, 2), 1.0f) << "the latched normal went into the re-issued vertex";
  EXPECT_EQ(word(lastDraw(), 1, 5), -0.5f);
  EXPECT_EQ(word(lastDraw(), 2, 2), 1.0f);
  EXPECT_EQ(takeError(), 0u);
}

// The replay compares all three words of the normal and of the position.
TEST_F(PairingTest, AReplayComparesEveryWordOfNormalAndPosition) {
  const struct {
    const char* what;
    int word;  // 0-2 position x, y, z of vertex 4; 3 the normal's z of triangle 1; -1 nothing
    bool hits;
  } cases[] = {
      {"the same", -1, true},
      {"x one step off", 0, false},
      {"y one step off", 1, false},
      {"z one step off", 2, false},
      {"normal z one step off", 3, false},
  };
  auto frame = [](int changed) {
    for (int t = 0; t < 10; ++t) {
      const float nz = 0.1f * (t + 1);
      zticd::glNormal3f(0.1f, 0.2f, changed == 3 && t == 1 ? std::nextafter(nz, 1.0f) : nz);
      zticd::glBegin(GL_TRIANGLES);
      for (int k = 0; k < 3; ++k) {
        const int v = 3 * t + k;
        float p[3] = {0.1f + v, 0.2f * v, 0.3f};
        if (v == 4 && changed >= 0 && changed < 3) p[changed] = std::nextafter(p[changed], 10.0f);
        zticd::glVertex3fv(p);
      }
      zticd::glEnd();
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zticd::gcResetVertexCache(gc_);
    zticd::vcStartBatch(gc_, batch().vertexCacheAllowed);
    frame(-1);
    swap();
    frame(-1);
    swap();
    ASSERT_EQ(entry(0).state, 4u);
    frame(c.word);
    EXPECT_EQ(batch().comparing, c.hits ? 1 : 0);
    swap();
    EXPECT_EQ(lastDraw().vertexCount, 30u);
    EXPECT_EQ(word(lastDraw(), 4, 3), c.word == 0 ? std::nextafter(4.1f, 10.0f) : 4.1f);
    EXPECT_EQ(word(lastDraw(), 4, 5), c.word == 2 ? std::nextafter(0.3f, 10.0f) : 0.3f);
  }
}

TEST_F(PairingTest, FusedVerticesFlushAfter8190) {
  zticd::glNormal3f(0.0f, 0.0f, 1.0f);
  zticd::glBegin(GL_POINTS);
  ASSERT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::vcRecNormalVertex3fv));
  const uint32_t before = draws();
  const float p[3] = {1.0f, 2.0f, 3.0f};
  for (int i = 0; i < 8190; ++i) zticd::glVertex3fv(p);
  EXPECT_EQ(draws(), before) << "8190 vertices fit";
  zticd::glVertex3fv(p);
  ASSERT_EQ(draws(), before + 1);
  EXPECT_EQ(lastDraw().vertexCount, 8191u);
  EXPECT_EQ(lastDraw().stride, 6u);
  EXPECT_EQ(word(lastDraw(), 8190, 2), 1.0f);
  EXPECT_EQ(word(lastDraw(), 8190, 5), 3.0f);
  zticd::glEnd();
  zticd::glFlush();
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PairingTest, AReplayedPairedPrimitivePointsTheFastEntriesAtTheFusedOnes) {
  ASSERT_EQ(zticd::gcFastEntryAllowance, 1u);
  for (int f = 0; f < 2; ++f) {
    flatTriangles();
    swap();
  }
  ASSERT_EQ(entry(0).state, 4u);
  void* const* fast = ztCurrentTeb.glDispatchTable;
  zticd::glNormal3f(0.0f, 0.0f, 1.0f);
  zticd::glBegin(GL_TRIANGLES);
  ASSERT_EQ(batch().comparing, 1);
  EXPECT_EQ(fast[51], reinterpret_cast<void*>(&zticd::cmpGuardNormal3fv));
  EXPECT_EQ(fast[99], reinterpret_cast<void*>(&zticd::vcCmpNormalVertex3fv));
  // A plain position form: the guard unpairs the comparing copy, and the
  // plain comparing entry then misses the fused record, which ends the
  // replay and gives the fast entries their plain stubs back.
  void* const next = fast[100];
  zticd::glVertex3f(0.0f, 0.0f, 0.5f);
  EXPECT_EQ(fast[100], next) << "only the glNormal3fv and glVertex3fv entries change";
  EXPECT_EQ(comparing()[zticd::kGlSlotVertex3fv], proc(&zticd::cmpVertex3fv));
  EXPECT_EQ(batch().comparing, 0);
  EXPECT_EQ(fast[51], reinterpret_cast<void*>(&zticd::glNormal3fv));
  EXPECT_EQ(fast[99], reinterpret_cast<void*>(&zticd::glVertex3fv));
  zticd::glEnd();
  swap();
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PairingTest, AFusedVertexMeetingTheEndOfASplitBatchGoesOnInTheNext) {
  // 8195 points of one normal: a batch of 8191 ends inside the primitive,
  // the rest follows in a second batch.
  auto frame = [] {
    zticd::glNormal3f(0.0f, 0.0f, 1.0f);
    zticd::glBegin(GL_POINTS);
    for (int i = 0; i < 8195; ++i) {
      const float p[3] = {static_cast<float>(i), 0.5f, 0.25f};
      zticd::glVertex3fv(p);
    }
    zticd::glEnd();
  };
  for (int f = 0; f < 2; ++f) {
    frame();
    swap();
  }
  ASSERT_EQ(entry(0).state, 4u);
  ASSERT_EQ(entry(0).vertexCount, 8191u);
  const uint32_t before = draws();
  frame();
  swap();
  ASSERT_EQ(draws(), before + 2);
  EXPECT_EQ(draw(before).vertexCount, 8191u);
  EXPECT_EQ(word(draw(before), 8190, 3), 8190.0f);
  EXPECT_EQ(lastDraw().vertexCount, 4u);
  EXPECT_EQ(word(lastDraw(), 3, 3), 8194.0f);
  EXPECT_EQ(word(lastDraw(), 3, 2), 1.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PairingTest, EveryGuardEndsThePairingAndPassesItsCallOn) {
  const GLbyte b3[3] = {0, 127, 0};
  const GLdouble d3[3] = {0.0, 1.0, 0.0};
  const GLfloat f3[3] = {0.0f, 1.0f, 0.0f};
  const GLint i3[3] = {0, 2147483647, 0};
  const GLshort s3[3] = {0, 32767, 0};
  struct Case {
    const char* name;
    int slot;
    std::function<void()> call;
    GlProc after;     // what the guard's own slot holds afterwards
    bool normal;      // the call gave a normal (1.0 in y) rather than a position
  };
  const Case kCases[] = {
      {"Normal3b", zticd::kGlSlotNormal3b, [] { zticd::glNormal3b(0, 127, 0); }, proc(&zticd::recNormal3b), true},
      {"Normal3bv", zticd::kGlSlotNormal3bv, [&] { zticd::glNormal3bv(b3); }, proc(&zticd::recNormal3bv), true},
      {"Normal3d", zticd::kGlSlotNormal3d, [] { zticd::glNormal3d(0, 1, 0); }, proc(&zticd::recNormal3d), true},
      {"Normal3dv", zticd::kGlSlotNormal3dv, [&] { zticd::glNormal3dv(d3); }, proc(&zticd::recNormal3dv), true},
      {"Normal3f", zticd::kGlSlotNormal3f, [] { zticd::glNormal3f(0, 1, 0); }, proc(&zticd::recNormal3f), true},
      {"Normal3fv", zticd::kGlSlotNormal3fv, [&] { zticd::glNormal3fv(f3); }, proc(&zticd::recNormal3fv), true},
      {"Normal3i", zticd::kGlSlotNormal3i, [] { zticd::glNormal3i(0, 2147483647, 0); }, proc(&zticd::recNormal3i),
       true},
      {"Normal3iv", zticd::kGlSlotNormal3iv, [&] { zticd::glNormal3iv(i3); }, proc(&zticd::recNormal3iv), true},
      {"Normal3s", zticd::kGlSlotNormal3s, [] { zticd::glNormal3s(0, 32767, 0); }, proc(&zticd::recNormal3s), true},
      {"Normal3sv", zticd::kGlSlotNormal3sv, [&] { zticd::glNormal3sv(s3); }, proc(&zticd::recNormal3sv), true},
      {"Vertex3d", zticd::kGlSlotVertex3d, [] { zticd::glVertex3d(5, 6, 7); }, proc(&zticd::recGuardVertex3d), false},
      {"Vertex3dv", zticd::kGlSlotVertex3dv, [] { const GLdouble v[3] = {5, 6, 7}; zticd::glVertex3dv(v); },
       proc(&zticd::recGuardVertex3dv), false},
      {"Vertex3f", zticd::kGlSlotVertex3f, [] { zticd::glVertex3f(5, 6, 7); }, proc(&zticd::recGuardVertex3f), false},
      {"Vertex3i", zticd::kGlSlotVertex3i, [] { zticd::glVertex3i(5, 6, 7); }, proc(&zticd::recGuardVertex3i), false},
      {"Vertex3iv", zticd::kGlSlotVertex3iv, [] { const GLint v[3] = {5, 6, 7}; zticd::glVertex3iv(v); },
       proc(&zticd::recGuardVertex3iv), false},
      {"Vertex3s", zticd::kGlSlotVertex3s, [] { zticd::glVertex3s(5, 6, 7); }, proc(&zticd::recGuardVertex3s), false},
      {"Vertex3sv", zticd::kGlSlotVertex3sv, [] { const GLshort v[3] = {5, 6, 7}; zticd::glVertex3sv(v); },
       proc(&zticd::recGuardVertex3sv), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    zticd::glNormal3f(0.0f, 0.0f, -1.0f);
    ASSERT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::vcRecNormalVertex3fv));
    zticd::glBegin(GL_POINTS);
    const float first[3] = {1.0f, 1.0f, 1.0f};
    zticd::glVertex3fv(first);  // fused: normal (0, 0, -1)
    VcStreamRecord* from = batch().recordCursor;
    c.call();
    EXPECT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::recVertex3fv));
    EXPECT_EQ(inBegin()[c.slot], c.after);
    if (c.normal) {
      // A normal inside the primitive: a 1030 record, then a plain
      // position record for the next glVertex3fv.
      const float next[3] = {2.0f, 2.0f, 2.0f};
      zticd::glVertex3fv(next);
      ASSERT_EQ(batch().recordCursor - from, 2);
      EXPECT_EQ(from[0].opcode, 1030u);
      EXPECT_EQ(from[1].opcode, 1025u);
      EXPECT_EQ(stored(1, 1), 1.0f);
      EXPECT_LT(stored(1, 2), 0.01f) << "not the latched normal";
      EXPECT_GE(stored(1, 2), 0.0f);
    } else {
      // The position went through the plain entry with the normal
      // completed from the previous vertex.
      ASSERT_EQ(batch().recordCursor - from, 1);
      EXPECT_EQ(from[0].opcode, 1025u);
      EXPECT_EQ(stored(1, 2), -1.0f);
      EXPECT_EQ(stored(1, 3), 5.0f);
      EXPECT_EQ(stored(1, 5), 7.0f);
    }
    zticd::glEnd();
    swap();
  }
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PairingTest, AComparingGuardUnpairsTheReplayAndTheNormalIsRecordedInItsVertex) {
  for (int f = 0; f < 2; ++f) {
    flatTriangles();
    swap();
  }
  ASSERT_EQ(entry(0).state, 4u);
  zticd::glNormal3f(0.0f, 0.0f, 1.0f);
  zticd::glBegin(GL_TRIANGLES);
  const float p0[3] = {0.0f, 0.0f, 0.5f};
  zticd::glVertex3fv(p0);
  ASSERT_EQ(batch().comparing, 1);
  ASSERT_EQ(comparing()[zticd::kGlSlotNormal3f], proc(&zticd::cmpGuardNormal3f));
  // A normal inside the replayed primitive: the guard puts the plain
  // comparing entries back, the normal misses its fused record and is
  // recorded into the vertex being built; the rest take the plain entry.
  zticd::glNormal3f(1.0f, 0.0f, 0.0f);
  EXPECT_EQ(comparing()[zticd::kGlSlotVertex3fv], proc(&zticd::cmpVertex3fv));
  EXPECT_EQ(comparing()[zticd::kGlSlotNormal3f], proc(&zticd::cmpNormal3f));
  EXPECT_EQ(batch().comparing, 0);
  EXPECT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::recVertex3fv));
  const float p1[3] = {1.0f, 2.0f, 0.5f};
  const float p2[3] = {2.0f, 4.0f, 0.5f};
  zticd::glVertex3fv(p1);
  zticd::glVertex3fv(p2);
  zticd::glEnd();
  zticd::glFlush();
  ASSERT_EQ(lastDraw().vertexCount, 3u);
  EXPECT_EQ(word(lastDraw(), 0, 2), 1.0f);
  EXPECT_EQ(word(lastDraw(), 1, 0), 1.0f);
  EXPECT_EQ(word(lastDraw(), 2, 0), 1.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PairingTest, PlainPositionFormsDrawAtEachTriangleAndLightingOffUnpairs) {
  // glVertex3f instead of glVertex3fv: the guard unpairs at the first call;
  // the vertices carry no normal and each new normal draws the batch kept
  // open before the next triangle.
  for (int t = 0; t < 3; ++t) {
    zticd::glNormal3f(0.0f, 0.0f, t + 1.0f);
    zticd::glBegin(GL_TRIANGLES);
    for (int k = 0; k < 3; ++k) zticd::glVertex3f(static_cast<float>(k), 0.0f, 0.0f);
    zticd::glEnd();
  }
  EXPECT_EQ(draws(), 2u);
  zticd::glFlush();
  ASSERT_EQ(draws(), 3u);
  EXPECT_EQ(lastDraw().stride, 3u);
  EXPECT_EQ(gc_->currentNormal[2], 3.0f);
  EXPECT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::recVertex3fv));

  // Lighting off while paired: the next glBegin gives both copies their
  // plain glVertex3fv back.
  zticd::glNormal3f(0.0f, 1.0f, 0.0f);
  ASSERT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::vcRecNormalVertex3fv));
  zticd::glDisable(GL_LIGHTING);
  zticd::glBegin(GL_POINTS);
  EXPECT_EQ(inBegin()[zticd::kGlSlotVertex3fv], proc(&zticd::recVertex3fv));
  EXPECT_EQ(comparing()[zticd::kGlSlotVertex3fv], proc(&zticd::cmpVertex3fv));
  zticd::glEnd();
}

TEST_F(ImmediateTest, WithTheCacheOffANormalNeverPairsTheInBeginCopy) {
  current(false);
  zticd::glEnable(GL_LIGHTING);
  zticd::glBegin(GL_POINTS);
  zticd::glEnd();
  EXPECT_NE(batch().consumedMask & 0x4u, 0u);
  zticd::glNormal3f(0.0f, 0.0f, 1.0f);
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotVertex3fv], proc(&zticd::imVertex3fv));
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotNormal3f], proc(&zticd::imNormal3f));
}

TEST_F(PairingTest, AWideFixedLayoutIsFlushedBeforeAVertexCouldPassTheEndOfTheVertexData) {
  // Every attribute with immediate storage consumed: the fixed layout of a
  // rebuilt primitive is 4 + 3 + 4 + 3 + 1 + 8 x 4 + 16 x 4 = 111 words, so
  // two vertices need more than the 512 bytes the limit leaves.
  batch().consumedOverride = 1;
  batch().consumedOverrideMask = 0xFFFFFF3Du;
  gc_->consumedAttributesStale = 1;
  zticd::glNormal3f(0.5f, 0.0f, 1.0f);
  zticd::glBegin(GL_POINTS);
  zticd::glColor3f(1.0f, 0.0f, 0.0f);
  const float p[3] = {1.0f, 2.0f, 3.0f};
  zticd::glVertex3fv(p);
  zticd::glColor4ub(0, 255, 0, 255);  // another colour form: the layout is rebuilt
  ASSERT_EQ(batch().layoutFixed, 1);
  ASSERT_EQ(batch().stride, 111u);
  const uint32_t* end = batch().vertexEnd;
  uint32_t flushes = draws();
  for (int i = 0; i < 3000; ++i) {
    zticd::glVertex3fv(p);
    const zticd::AttributeStream& pos = batch().streams[zticd::kVcAttrPosition];
    // The vertex just stored and the next one both lie inside the storage.
    ASSERT_LE(pos.last - pos.offset + 2 * batch().stride, end) << i;
    if (draws() != flushes) break;
  }
  EXPECT_GT(draws(), flushes) << "the batch was flushed before the end of its storage";
  // 262080 words of vertex data: vertex 2360 at 111 words each is the first
  // after which a second one would not fit.
  EXPECT_EQ(lastDraw().vertexCount, 2361u);
  // The fixed layout: position (x, y, z, 1), then the normal.
  EXPECT_EQ(word(lastDraw(), 5, 2), 3.0f);
  EXPECT_EQ(word(lastDraw(), 5, 3), 1.0f);
  EXPECT_EQ(word(lastDraw(), 5, 4), 0.5f);
  EXPECT_EQ(word(lastDraw(), 5, 6), 1.0f);
  // Points carry nothing: the next vertex is the first of the restarted
  // primitive and lays out normal and position anew.
  ASSERT_EQ(vertexCount(), 0u);
  zticd::glVertex3fv(p);
  EXPECT_EQ(batch().stride, 6u);
  EXPECT_EQ(batch().streams[zticd::kVcAttrNormal].offset, 0u);
  EXPECT_EQ(batch().streams[zticd::kVcAttrPosition].offset, 3u);
  EXPECT_EQ(stored(0, 0), 0.5f);
  EXPECT_EQ(stored(0, 2), 1.0f);
  EXPECT_EQ(stored(0, 5), 3.0f);
  zticd::glEnd();
  batch().consumedOverride = 0;
  zticd::glFlush();
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
}  // namespace zticd_test
