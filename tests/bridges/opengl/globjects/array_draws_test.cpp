// Array draws through the runtime: what each draw hands the draw path (mode,
// index count, vertex range, indices, instance count), the refused calls
// as a table, the mode minimums and count rounding, the validators and the
// routines they leave in the slots, the merged multi-draw with its bounded
// index list, the per-vertex fallback and glArrayElement's attribute walk.
#include "gl_state_support.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "globjects/client_arrays.h"
#include "array_draw_recorder.h"
#include "globjects/stub_array_draw_paths.h"
#include "immediate/vc_draw_paths.h"

namespace {

using zticd::ArrayDrawStandInCall;
using zticd::GlProc;

using RangeFn = void(APIENTRY*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*);
using MultiArraysFn = void(APIENTRY*)(GLenum, const GLint*, const GLsizei*, GLsizei);
using MultiElementsFn = void(APIENTRY*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei);
using ArraysInstancedFn = void(APIENTRY*)(GLenum, GLint, GLsizei, GLsizei);
using ElementsInstancedFn = void(APIENTRY*)(GLenum, GLsizei, GLenum, const void*, GLsizei);
using LockFn = void(APIENTRY*)(GLint, GLsizei);
using UnlockFn = void(APIENTRY*)();

// A routine of the driver, by its mangled name.
GlProc entry(const char* symbol) { return reinterpret_cast<GlProc>(driverSymbol(symbol)); }

// The context's allocator with large blocks from the C library (the
// driver's heap is small in the tests) and a switch that refuses them.
struct LargeBlocks {
  void* (*alloc)(zticd::GlContext*, uint32_t);
  void (*free)(zticd::GlContext*, void*);
  std::vector<void*> live;
  uint32_t largest;
  bool refuse;
};
LargeBlocks large;
void* largeAlloc(zticd::GlContext* gc, uint32_t bytes) {
  if (bytes < 0x100000) return large.alloc(gc, bytes);
  large.largest = bytes > large.largest ? bytes : large.largest;
  if (large.refuse) return nullptr;
  void* p = std::malloc(bytes);
  large.live.push_back(p);
  return p;
}
void largeFree(zticd::GlContext* gc, void* p) {
  for (auto it = large.live.begin(); it != large.live.end(); ++it)
    if (*it == p) return large.live.erase(it), std::free(p);
  large.free(gc, p);
}

class ArrayDrawsTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    standIn_ = static_cast<zticd::ArrayDrawStandIn*>(driverSymbol("_ZN5zticd18gcArrayDrawStandInE"));
    ASSERT_NE(standIn_, nullptr);
    *standIn_ = zticd::ArrayDrawStandIn{};
    array_draw_recorder::install(gc_, standIn_);
    range_ = proc<RangeFn>("glDrawRangeElements");
    multiArrays_ = proc<MultiArraysFn>("glMultiDrawArrays");
    multiElements_ = proc<MultiElementsFn>("glMultiDrawElements");
    arraysInstanced_ = proc<ArraysInstancedFn>("glDrawArraysInstancedARB");
    elementsInstanced_ = proc<ElementsInstancedFn>("glDrawElementsInstancedARB");
    lock_ = proc<LockFn>("glLockArraysEXT");
    unlock_ = proc<UnlockFn>("glUnlockArraysEXT");
    glVertexPointer(3, GL_FLOAT, 0, positions_);
    glEnableClientState(GL_VERTEX_ARRAY);
    ASSERT_EQ(takeError(), 0u);
  }

  int draws() const { return standIn_->draws; }
  const ArrayDrawStandInCall& last() const {
    return standIn_->calls[(standIn_->draws - 1) % zticd::kArrayDrawStandInLog];
  }
  const ArrayDrawStandInCall& call(int k) const { return standIn_->calls[k % zticd::kArrayDrawStandInLog]; }
  const GlProc* outside() const { return gc_->dispatch[zticd::kDispatchA].slots; }

  float positions_[64 * 3] = {};
  zticd::ArrayDrawStandIn* standIn_ = nullptr;
  RangeFn range_ = nullptr;
  MultiArraysFn multiArrays_ = nullptr;
  MultiElementsFn multiElements_ = nullptr;
  ArraysInstancedFn arraysInstanced_ = nullptr;
  ElementsInstancedFn elementsInstanced_ = nullptr;
  LockFn lock_ = nullptr;
  UnlockFn unlock_ = nullptr;
};

TEST_F(ArrayDrawsTest, DrawArraysHandsTheRoundedRangeToTheDrawPath) {
  struct Case {
    GLenum mode;
    GLint first;
    GLsizei count;
    uint32_t end;  // 0: nothing drawn
  };
  const Case cases[] = {
      {GL_POINTS, 2, 1, 3},          {GL_POINTS, 0, 0, 0},           {GL_LINES, 0, 5, 4},
      {GL_LINES, 0, 1, 0},           {GL_LINE_LOOP, 1, 2, 3},        {GL_LINE_STRIP, 0, 3, 3},
      {GL_TRIANGLES, 0, 5, 3},       {GL_TRIANGLES, 0, 2, 0},        {GL_TRIANGLE_STRIP, 4, 5, 9},
      {GL_TRIANGLE_FAN, 0, 4, 4},    {GL_QUADS, 0, 7, 4},            {GL_QUADS, 0, 3, 0},
      {GL_QUAD_STRIP, 0, 7, 6},      {GL_POLYGON, 0, 3, 3},          {GL_LINES_ADJACENCY, 0, 5, 5},
      {GL_LINES_ADJACENCY, 0, 3, 0}, {GL_LINE_STRIP_ADJACENCY, 0, 5, 5}, {GL_TRIANGLES_ADJACENCY, 0, 7, 7},
      {GL_TRIANGLES_ADJACENCY, 0, 5, 0}, {GL_TRIANGLE_STRIP_ADJACENCY, 0, 6, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " count " << c.count);
    const int before = draws();
    openBatch();
    glDrawArrays(c.mode, c.first, c.count);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_FALSE(batchOpen());  // flushed even when nothing is drawn
    if (c.end == 0) {
      EXPECT_EQ(draws(), before);
      continue;
    }
    ASSERT_EQ(draws(), before + 1);
    EXPECT_EQ(last().mode, c.mode);
    EXPECT_EQ(last().indexCount, 0u);
    EXPECT_EQ(last().first, static_cast<uint32_t>(c.first));
    EXPECT_EQ(last().end, c.end);
    EXPECT_EQ(last().instanceCount, 1u);
  }
  // The validator left the generic routine in the slot.
  EXPECT_EQ(outside()[zticd::kGlSlotDrawArrays], entry("_ZN5zticd12imDrawArraysEjii"));
}

TEST_F(ArrayDrawsTest, RefusedDrawsRecordTheirErrorAndFlushNothing) {
  static const uint16_t indices[4] = {0, 1, 2, 3};
  const GLint firsts[2] = {0, 3};
  const GLsizei counts[2] = {3, 3};
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  const Case cases[] = {
      {"first -1 before mode 14", [] { glDrawArrays(14, -1, 3); }, GL_INVALID_VALUE},
      {"negative count", [] { glDrawArrays(GL_TRIANGLES, 0, -3); }, GL_INVALID_VALUE},
      {"mode 14", [] { glDrawArrays(14, 0, 3); }, GL_INVALID_ENUM},
      {"elements: type before count", [] { glDrawElements(GL_POINTS, -1, GL_FLOAT, indices); }, GL_INVALID_ENUM},
      {"elements: negative count", [] { glDrawElements(GL_POINTS, -1, GL_UNSIGNED_SHORT, indices); },
       GL_INVALID_VALUE},
      {"elements: mode 14", [] { glDrawElements(14, 4, GL_UNSIGNED_SHORT, indices); }, GL_INVALID_ENUM},
      {"range: start above end", [this] { range_(GL_POINTS, 5, 4, 4, GL_UNSIGNED_SHORT, indices); },
       GL_INVALID_VALUE},
      {"range: bad type", [this] { range_(GL_POINTS, 0, 4, 4, GL_SHORT, indices); }, GL_INVALID_ENUM},
      {"instanced: negative primcount", [this] { arraysInstanced_(GL_POINTS, 0, 3, -1); }, GL_INVALID_VALUE},
      {"instanced elements: mode 14", [this] { elementsInstanced_(14, 4, GL_UNSIGNED_SHORT, indices, 2); },
       GL_INVALID_ENUM},
      {"multi-draw: a refused sub-draw", [&] { multiArrays_(GL_POLYGON, firsts, counts, 2); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = draws();
    openBatch();
    c.call();
    EXPECT_EQ(takeError(), c.error);
    if (c.error) {
      EXPECT_TRUE(batchOpen());
      EXPECT_EQ(draws(), before);
    }
    gc_->batch.DeferredMode = zticd::kDeferredNone;
  }
  // Inside glBegin/glEnd the in-Begin copies refuse every draw.
  glBegin(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, 1);
  const uint32_t arraysError = takeError();
  multiArrays_(GL_POINTS, firsts, counts, 2);
  const uint32_t multiError = takeError();
  glEnd();
  EXPECT_EQ(arraysError, static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(multiError, static_cast<uint32_t>(GL_INVALID_OPERATION));
  // A primcount of -1 or 0 draws nothing and is no error.
  const int before = draws();
  multiArrays_(GL_POINTS, firsts, counts, -1);
  multiArrays_(GL_TRIANGLES, firsts, counts, 0);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draws(), before);
}

TEST_F(ArrayDrawsTest, IndexedDrawsPassTheirIndicesAndTheKnownRange) {
  static const uint16_t shorts[5] = {4, 3, 2, 1, 0};
  static const uint8_t bytes[3] = {2, 1, 0};
  // Without a lock the range is unknown: first and end are both 0.
  glDrawElements(GL_TRIANGLES, 5, GL_UNSIGNED_SHORT, shorts);
  ASSERT_EQ(draws(), 1);
  EXPECT_EQ(last().mode, static_cast<uint32_t>(GL_TRIANGLES));
  EXPECT_EQ(last().indexCount, 3u);
  EXPECT_EQ(last().indexType, static_cast<uint32_t>(GL_UNSIGNED_SHORT));
  EXPECT_EQ(last().indices, shorts);
  EXPECT_EQ(last().first, 0u);
  EXPECT_EQ(last().end, 0u);
  // A lock of (2, 5) is the range 2 to 7.
  lock_(2, 5);
  glDrawElements(GL_POINTS, 5, GL_UNSIGNED_SHORT, shorts);
  EXPECT_EQ(last().first, 2u);
  EXPECT_EQ(last().end, 7u);
  unlock_();
  glDrawElements(GL_POINTS, 3, GL_UNSIGNED_BYTE, bytes);
  EXPECT_EQ(last().first, 0u);
  EXPECT_EQ(last().end, 0u);
  EXPECT_EQ(last().indexType, static_cast<uint32_t>(GL_UNSIGNED_BYTE));
  // A range passes end + 1; start equal to end is accepted.
  static const uint32_t words[5] = {3, 4, 5, 6, 9};
  range_(GL_LINES, 3, 9, 5, GL_UNSIGNED_INT, words);
  EXPECT_EQ(last().mode, static_cast<uint32_t>(GL_LINES));
  EXPECT_EQ(last().indexCount, 4u);
  EXPECT_EQ(last().first, 3u);
  EXPECT_EQ(last().end, 10u);
  EXPECT_EQ(last().indexType, static_cast<uint32_t>(GL_UNSIGNED_INT));
  range_(GL_POINTS, 4, 4, 1, GL_UNSIGNED_SHORT, shorts);
  EXPECT_EQ(last().first, 4u);
  EXPECT_EQ(last().end, 5u);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draws(), 5);
  // The multi-draw of elements draws each sub-draw with a positive count.
  const GLsizei counts[3] = {2, 0, 3};
  const void* lists[3] = {shorts, bytes, bytes};
  multiElements_(GL_POINTS, counts, GL_UNSIGNED_BYTE, lists, 3);
  ASSERT_EQ(draws(), 7);
  EXPECT_EQ(call(5).indexCount, 2u);
  EXPECT_EQ(call(5).indices, shorts);
  EXPECT_EQ(call(6).indexCount, 3u);
  EXPECT_EQ(call(6).indices, bytes);
}

TEST_F(ArrayDrawsTest, InstancedDrawsSetTheInstanceCountForTheDrawOnly) {
  static const uint16_t shorts[4] = {0, 1, 2, 3};
  openBatch();
  elementsInstanced_(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, shorts, 0);
  EXPECT_FALSE(batchOpen());
  EXPECT_EQ(draws(), 0);
  elementsInstanced_(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, shorts, 3);
  ASSERT_EQ(draws(), 1);
  EXPECT_EQ(last().instanceCount, 3u);
  EXPECT_EQ(last().indexCount, 3u);
  EXPECT_EQ(gc_->instanceCount, 1u);
  elementsInstanced_(GL_POINTS, 2, GL_UNSIGNED_SHORT, shorts, 1);
  ASSERT_EQ(draws(), 2);
  EXPECT_EQ(last().instanceCount, 1u);
  EXPECT_EQ(last().indexCount, 2u);
  arraysInstanced_(GL_POINTS, 0, 1, 1);
  ASSERT_EQ(draws(), 3);
  arraysInstanced_(GL_POINTS, 0, 1, 0);
  ASSERT_EQ(draws(), 3);
  standIn_->draws = 1;
  arraysInstanced_(GL_POINTS, 1, 4, 2);
  ASSERT_EQ(draws(), 2);
  EXPECT_EQ(last().instanceCount, 2u);
  EXPECT_EQ(last().indexCount, 0u);
  EXPECT_EQ(last().indices, nullptr);
  EXPECT_EQ(last().indexType, 0u);
  EXPECT_EQ(last().first, 1u);
  EXPECT_EQ(last().end, 5u);
  EXPECT_EQ(gc_->instanceCount, 1u);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArrayDrawsTest, ValidationFindsTheActiveArraysByTheLastBeginMode) {
  bool edge = false;
  glEdgeFlagPointer(0, &edge);
  glEnableClientState(GL_EDGE_FLAG_ARRAY);
  glColorPointer(4, GL_FLOAT, 0, positions_);
  glEnableClientState(GL_COLOR_ARRAY);
  glPolygonMode(GL_FRONT, GL_LINE);  // the pipeline consumes edge flags
  glBegin(GL_POINTS);
  glEnd();
  const int selections = standIn_->selections;
  glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(standIn_->selections, selections + 1);
  EXPECT_EQ(gc_->clientArrays.inForce->activeMask, 0x9u);  // no edge flag after GL_POINTS
  EXPECT_EQ(gc_->clientArrays.dirty, 0u);
  EXPECT_EQ(gc_->arrayStreamsReusable, 0);  // the active set changed
  // A changed pointer alone chooses nothing again.
  glVertexPointer(3, GL_FLOAT, 0, positions_ + 3);
  gc_->drawDescription.bufferCount = 0;  // nothing described to compare
  glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(standIn_->selections, selections + 1);
  EXPECT_EQ(gc_->arrayStreamsReusable, 1);
  // The element validator takes its own mode: triangles keep the edge flag.
  glDisableClientState(GL_COLOR_ARRAY);
  static const uint8_t bytes[3] = {0, 1, 2};
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, bytes);
  EXPECT_EQ(gc_->clientArrays.inForce->activeMask, 0x41u);
  EXPECT_EQ(standIn_->selections, selections + 2);
  EXPECT_EQ(outside()[zticd::kGlSlotDrawElements], entry("_ZN5zticd14imDrawElementsEjijPKv"));
  EXPECT_EQ(takeError(), 0u);
  // glArrayElement's validator replaces the slot of the copy it ran from.
  glArrayElement(0);
  EXPECT_EQ(outside()[zticd::kGlSlotArrayElement], entry("_ZN5zticd14imArrayElementEi"));
  EXPECT_EQ(gc_->dispatch[zticd::kDispatchB].slots[zticd::kGlSlotArrayElement],
            entry("_ZN5zticd28gcValidateArraysArrayElementEi"));
}

TEST_F(ArrayDrawsTest, ChangedPointersKeepTheStreamsOnlyWhileTheyMatchTheDescription) {
  // The draw path described one record: the position at 0x100 in client
  // memory and the colour 12 bytes further.
  glColorPointer(3, GL_FLOAT, 24, reinterpret_cast<const void*>(0x10C));
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 24, reinterpret_cast<const void*>(0x100));
  glDrawArrays(GL_POINTS, 0, 1);
  // Each draw describes its own streams: the described record is set again
  // before each check.
  auto describe = [this] {
    zticd::DrawDescription& d = gc_->drawDescription;
    d.bufferCount = 1;
    d.buffers[0].streamCount = 2;
    d.buffers[0].streams[0].attribute = 0;
    d.buffers[0].streams[0].offset = 0x100;
    d.buffers[0].streams[1].attribute = 3;
    d.buffers[0].streams[1].offset = 0x10C;
  };
  struct Step {
    const char* what;
    uintptr_t position;
    uintptr_t color;
    uint8_t reusable;
  };
  const Step steps[] = {
      {"the same pointers set again", 0x100, 0x10C, 1},
      {"the colour moved", 0x100, 0x110, 0},
      {"back as described", 0x100, 0x10C, 1},
      {"the position moved", 0x104, 0x10C, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    glVertexPointer(3, GL_FLOAT, 24, reinterpret_cast<const void*>(s.position));
    glColorPointer(3, GL_FLOAT, 24, reinterpret_cast<const void*>(s.color));
    gc_->clientArrays.dirty |= 0x8;  // a pointer was set since the last draw
    describe();
    glDrawArrays(GL_POINTS, 0, 1);
    EXPECT_EQ(gc_->arrayStreamsReusable, s.reusable);
    EXPECT_EQ(gc_->clientArrays.dirtySeen, 0u);
  }
  // The colour now lies in a buffer object at the described offset.
  proc<void(APIENTRY*)(GLenum, GLuint)>("glBindBuffer")(GL_ARRAY_BUFFER, 3);
  glVertexPointer(3, GL_FLOAT, 24, reinterpret_cast<const void*>(0x100));
  glColorPointer(3, GL_FLOAT, 24, reinterpret_cast<const void*>(0x10C));
  proc<void(APIENTRY*)(GLenum, GLuint)>("glBindBuffer")(GL_ARRAY_BUFFER, 0);
  glDrawArrays(GL_POINTS, 0, 1);  // a layout change: never reusable
  EXPECT_EQ(gc_->arrayStreamsReusable, 0);
  glVertexPointer(3, GL_FLOAT, 24, reinterpret_cast<const void*>(0x100));
  gc_->clientArrays.dirty |= 0x8;
  describe();
  glDrawArrays(GL_POINTS, 0, 1);
  EXPECT_EQ(gc_->arrayStreamsReusable, 0);  // the record's buffers differ
  gc_->drawDescription = zticd::DrawDescription{};
}

TEST_F(ArrayDrawsTest, MergedMultiDrawsBecomeOneListOfIndependentPrimitives) {
  struct Case {
    GLenum mode;
    std::vector<GLint> first;
    std::vector<GLsizei> count;
    GLenum drawn;
    std::vector<uint32_t> indices;
  };
  const Case cases[] = {
      {GL_LINE_STRIP, {0, 10}, {3, 2}, GL_LINES, {0, 1, 1, 2, 10, 11}},
      {GL_POINTS, {4, 0}, {2, 0}, GL_POINTS, {4, 5}},
      {GL_LINES, {0, 7}, {3, 2}, GL_LINES, {0, 1, 7, 8}},
      {GL_LINE_LOOP, {0, 5}, {3, 1}, GL_LINES, {0, 1, 1, 2, 2, 0}},
      {GL_TRIANGLES, {0, 9}, {4, 3}, GL_TRIANGLES, {0, 1, 2, 9, 10, 11}},
      {GL_TRIANGLE_STRIP, {0, 20}, {4, 2}, GL_TRIANGLES, {0, 1, 2, 1, 3, 2}},
      {GL_TRIANGLE_FAN, {3, 0}, {4, 2}, GL_TRIANGLES, {3, 4, 5, 3, 5, 6}},
      {GL_QUADS, {0, 8}, {5, 4}, GL_QUADS, {0, 1, 2, 3, 8, 9, 10, 11}},
      {GL_QUAD_STRIP, {0, 30}, {7, 3}, GL_QUADS, {0, 1, 3, 2, 2, 3, 5, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const int before = draws();
    multiArrays_(c.mode, c.first.data(), c.count.data(), static_cast<GLsizei>(c.first.size()));
    EXPECT_EQ(takeError(), 0u);
    ASSERT_EQ(draws(), before + 1);
    EXPECT_EQ(last().mode, c.drawn);
    EXPECT_EQ(last().indexType, static_cast<uint32_t>(GL_UNSIGNED_INT));
    ASSERT_EQ(last().indexCount, c.indices.size());
    EXPECT_EQ(std::vector<uint32_t>(standIn_->indexCopy, standIn_->indexCopy + c.indices.size()), c.indices);
  }
  // One sub-draw, and the modes above GL_QUAD_STRIP, go through the slot
  // one by one.
  const GLint first[2] = {0, 6};
  const GLsizei count[2] = {5, 4};
  int before = draws();
  multiArrays_(GL_TRIANGLE_STRIP, first, count, 1);
  ASSERT_EQ(draws(), before + 1);
  EXPECT_EQ(last().indexCount, 0u);
  EXPECT_EQ(last().end, 5u);
  before = draws();
  multiArrays_(GL_POLYGON, first, count, 2);
  multiArrays_(GL_LINES_ADJACENCY, first, count, 2);
  ASSERT_EQ(draws(), before + 4);
  EXPECT_EQ(call(before + 1).first, 6u);
  EXPECT_EQ(call(before + 1).end, 10u);
  EXPECT_EQ(call(before + 3).mode, static_cast<uint32_t>(GL_LINES_ADJACENCY));
}

TEST_F(ArrayDrawsTest, MergedMultiDrawsThatOverflowTheListDrawOneByOne) {
  // Two line loops of 262,081 vertices need 1,048,324 indices (each pair of
  // the loop counts twice): four more than the list holds. They are drawn separately and nothing is written past
  // the list.
  const GLint first[2] = {0, 0};
  GLsizei count[2] = {262081, 262081};
  int before = draws();
  multiArrays_(GL_LINE_LOOP, first, count, 2);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_EQ(draws(), before + 2);
  EXPECT_EQ(call(before).mode, static_cast<uint32_t>(GL_LINE_LOOP));
  EXPECT_EQ(call(before).indexCount, 0u);
  EXPECT_EQ(call(before).end, 262081u);
  // Exactly 1,048,320 indices still fit one list, which holds no more than
  // they need; without the list the sub-draws go one by one.
  large = LargeBlocks{gc_->services.alloc, gc_->services.free, {}, 0, false};
  gc_->services.alloc = largeAlloc;
  gc_->services.free = largeFree;
  count[0] = count[1] = 262080;
  before = draws();
  multiArrays_(GL_LINE_LOOP, first, count, 2);
  ASSERT_EQ(draws(), before + 1);
  EXPECT_EQ(last().mode, static_cast<uint32_t>(GL_LINES));
  EXPECT_EQ(last().indexCount, 1048320u);
  EXPECT_EQ(large.largest, 4193280u);
  EXPECT_TRUE(large.live.empty());  // freed after the draw
  count[0] = count[1] = 1000;
  large.largest = 0;
  multiArrays_(GL_LINE_LOOP, first, count, 2);
  EXPECT_EQ(last().indexCount, 4000u);
  EXPECT_EQ(large.largest, 0u);  // 16,000 bytes, not the whole list
  large.refuse = true;
  count[0] = count[1] = 262080;
  before = draws();
  multiArrays_(GL_LINE_LOOP, first, count, 2);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_EQ(draws(), before + 2);
  EXPECT_EQ(last().mode, static_cast<uint32_t>(GL_LINE_LOOP));
  gc_->services.alloc = large.alloc;
  gc_->services.free = large.free;
  // A negative first vertex is refused by the single draw, as unmerged.
  const GLint negative[2] = {-1, 0};
  const GLsizei small[2] = {3, 3};
  before = draws();
  multiArrays_(GL_TRIANGLES, negative, small, 2);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  ASSERT_EQ(draws(), before + 1);
  EXPECT_EQ(last().end, 3u);
}

TEST_F(ArrayDrawsTest, ADrawThePathCannotDescribeGoesVertexByVertex) {
  standIn_->fallbackNext = 1;
  glDrawArrays(GL_TRIANGLES, 3, 4);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draws(), 0);
  EXPECT_EQ(gc_->clientArrays.draw.fallback, 0);
  ASSERT_EQ(standIn_->fetches, 3);  // the rounded count
  EXPECT_EQ(standIn_->fetched[0], 3);
  EXPECT_EQ(standIn_->fetched[2], 5);
  EXPECT_EQ(gc_->batch.DeferredMode == zticd::kDeferredInBegin, false);
  // Indexed: each index read as its type.
  static const uint16_t shorts[3] = {9, 4, 7};
  standIn_->fallbackNext = 1;
  glDrawElements(GL_POINTS, 3, GL_UNSIGNED_SHORT, shorts);
  ASSERT_EQ(standIn_->fetches, 6);
  EXPECT_EQ(standIn_->fetched[3], 9);
  EXPECT_EQ(standIn_->fetched[4], 4);
  EXPECT_EQ(standIn_->fetched[5], 7);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArrayDrawsTest, ArrayElementCallsTheAttributeEntriesAndThePositionLast) {
  // Colour, normal, texture set 3, generic 2, then the position ends the walk.
  const uint32_t ops[] = {0x404, 0x406, 0x40A, 0x424, 0x401, 0x403};
  const float values[] = {0.25f, 0.5f, 0.75f, 1.0f,  0.0f, 0.0f, 1.0f,  2.0f, 3.0f,
                          4.0f,  5.0f, 6.0f,  7.0f,  9.0f, 8.0f, 7.0f,  0.1f, 0.2f, 0.3f};
  std::copy(std::begin(ops), std::end(ops), standIn_->opcodes);
  std::copy(std::begin(values), std::end(values), standIn_->values);
  glArrayElement(5);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_EQ(standIn_->fetches, 1);
  EXPECT_EQ(standIn_->fetched[0], 5);
  GLfloat color[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  GLfloat normal[3] = {};
  glGetFloatv(GL_CURRENT_NORMAL, normal);
  EXPECT_EQ(normal[2], 1.0f);
  EXPECT_EQ(gc_->currentTexCoords[3][0], 2.0f);
  EXPECT_EQ(gc_->currentTexCoords[3][1], 3.0f);
  EXPECT_EQ(gc_->currentGenericAttribs[2][0], 4.0f);
  EXPECT_EQ(gc_->currentGenericAttribs[2][3], 7.0f);
  // The colour after the position is never set.
  EXPECT_NE(color[0], 0.1f);
  // A fetch error ends the call before any entry.
  standIn_->fetchResult = GL_INVALID_OPERATION;
  standIn_->values[0] = 0.0f;
  glArrayElement(1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(color[0], 0.25f);
}

struct Seen {
  GLfloat secondary[3];
  GLfloat fog;
  GLboolean edge;
  const GLfloat* position;
  int positions;
};
Seen seen;

TEST_F(ArrayDrawsTest, EachOpcodeReachesItsAttributeEntry) {
  struct Case {
    uint32_t op;
    std::function<void(zticd::GlContext*)> check;
  };
  const float v[4] = {0.5f, 0.25f, 0.125f, 2.0f};
  const Case cases[] = {
      {0x403, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentColor[2], 0.125f); EXPECT_EQ(gc->currentColor[3], 1.0f); }},
      {0x404, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentColor[3], 2.0f); }},
      {0x406, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentNormal[1], 0.25f); }},
      {0x407, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[0][1], 0.25f); EXPECT_EQ(gc->currentTexCoords[0][2], 0.0f); }},
      {0x40F, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[0][2], 0.125f); EXPECT_EQ(gc->currentTexCoords[0][3], 1.0f); }},
      {0x417, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[0][3], 2.0f); }},
      {0x408, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[1][0], 0.5f); }},
      {0x416, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[7][2], 0.125f); }},
      {0x41E, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[7][3], 2.0f); }},
      {0x420, [](zticd::GlContext*) { EXPECT_EQ(seen.secondary[2], 0.125f); }},
      {0x421, [](zticd::GlContext*) { EXPECT_EQ(seen.fog, 0.5f); }},
      {0x431, [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentGenericAttribs[15][3], 2.0f); }},
      {0x41F, [](zticd::GlContext*) { EXPECT_EQ(seen.edge, 0); }},
  };
  // The entries whose current values this module does not keep record
  // what they were given.
  zticd::GlProc* a = gc_->dispatch[zticd::kDispatchA].slots;
  const zticd::GlProc saved[3] = {a[zticd::kGlSlotSecondaryColor3fv], a[zticd::kGlSlotFogCoordfv],
                                  a[zticd::kGlSlotEdgeFlag]};
  a[zticd::kGlSlotSecondaryColor3fv] = reinterpret_cast<zticd::GlProc>(+[](const GLfloat* p) {
    std::copy(p, p + 3, seen.secondary);
  });
  a[zticd::kGlSlotFogCoordfv] = reinterpret_cast<zticd::GlProc>(+[](const GLfloat* p) { seen.fog = *p; });
  a[zticd::kGlSlotEdgeFlag] = reinterpret_cast<zticd::GlProc>(+[](GLboolean e) { seen.edge = e; });
  seen = Seen{{-1, -1, -1}, -1, 7, nullptr, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    // Every current value back to a known start first.
    glColor4f(0, 0, 0, 0);
    glNormal3f(0, 0, 0);
    glEdgeFlag(GL_TRUE);
    *standIn_ = zticd::ArrayDrawStandIn{};
    standIn_->opcodes[0] = c.op;
    std::copy(std::begin(v), std::end(v), standIn_->values);
    standIn_->edgeFlag = 0;
    glArrayElement(0);
    ASSERT_EQ(takeError(), 0u);
    GLfloat flush[4];
    glGetFloatv(GL_CURRENT_COLOR, flush);  // applies held-back values
    c.check(gc_);
  }
  // A packed colour is one word of four bytes.
  *standIn_ = zticd::ArrayDrawStandIn{};
  standIn_->opcodes[0] = 0x405;
  standIn_->opcodes[1] = 0x420;
  const uint8_t rgba[4] = {255, 0, 51, 255};
  std::memcpy(&standIn_->values[0], rgba, 4);
  standIn_->values[1] = 0.75f;
  glArrayElement(0);
  GLfloat color[4] = {};
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(color[0], 1.0f);
  EXPECT_FLOAT_EQ(color[2], 0.2f);
  EXPECT_EQ(seen.secondary[0], 0.75f);

  // Each value group is followed by the next: a fog coordinate after it
  // reads the value that comes after the group's own.
  struct Chain {
    uint32_t op;
    float fog;  // values[n] for a group of n values
  };
  const float w[5] = {0.5f, 0.25f, 0.125f, 2.0f, 8.0f};
  const Chain chains[] = {{0x403, 2.0f}, {0x404, 8.0f}, {0x405, 0.25f}, {0x406, 2.0f}, {0x407, 0.125f},
                          {0x40F, 2.0f}, {0x417, 8.0f}, {0x409, 0.125f}, {0x411, 2.0f}, {0x419, 8.0f},
                          {0x41F, 0.5f}, {0x420, 2.0f}, {0x421, 0.25f}, {0x425, 8.0f}};
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.op);
    *standIn_ = zticd::ArrayDrawStandIn{};
    standIn_->opcodes[0] = c.op;
    standIn_->opcodes[1] = 0x421;
    std::copy(std::begin(w), std::end(w), standIn_->values);
    seen.fog = -1;
    glArrayElement(0);
    EXPECT_EQ(seen.fog, c.fog);
  }
  // The position entry of its size ends the walk.
  struct Position {
    uint32_t op;
    int slot;
    int components;
  };
  const Position positions[] = {{0x400, zticd::kGlSlotVertex2fv, 2},
                                {0x401, zticd::kGlSlotVertex3fv, 3},
                                {0x402, zticd::kGlSlotVertex4fv, 4}};
  for (const Position& p : positions) {
    SCOPED_TRACE(p.op);
    const zticd::GlProc before = a[p.slot];
    a[p.slot] = reinterpret_cast<zticd::GlProc>(+[](const GLfloat* q) { seen.position = q; ++seen.positions; });
    *standIn_ = zticd::ArrayDrawStandIn{};
    standIn_->opcodes[0] = p.op;
    standIn_->opcodes[1] = 0x421;
    seen.positions = 0;
    seen.fog = -1;
    glArrayElement(0);
    a[p.slot] = before;
    EXPECT_EQ(seen.positions, 1);
    EXPECT_EQ(seen.fog, -1.0f);  // nothing after the position
  }
  a[zticd::kGlSlotSecondaryColor3fv] = saved[0];
  a[zticd::kGlSlotFogCoordfv] = saved[1];
  a[zticd::kGlSlotEdgeFlag] = saved[2];
}

}  // namespace
