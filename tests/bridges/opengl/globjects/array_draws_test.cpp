// Array draws through the runtime: what each draw hands the draw path (mode,
// index count, vertex range, indices, instance count), the refused calls
// as a table, the mode minimums and count rounding, the validators and the
// routines they leave in the slots, the merged multi-draw with its bounded
// index list, the per-vertex fallback and glArrayElement's attribute walk.
#include "gl_state_support.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <functional>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "globjects/client_arrays.h"
#include "array_draw_recorder.h"
#include "immediate/vc_draw_paths.h"

namespace {

using array_draw_recorder::Call;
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
    *drawLog_ = array_draw_recorder::Record{};
    array_draw_recorder::install(gc_, drawLog_);
    // Without the vertex cache the draws keep the generic routines, which
    // hand every draw to the draw path (the copying fast paths need it).
    gc_->batch.vertexCacheAllowed = 0;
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

  int draws() const { return drawLog_->draws; }
  const array_draw_recorder::Call& last() const {
    return drawLog_->calls[(drawLog_->draws - 1) % array_draw_recorder::kLog];
  }
  const array_draw_recorder::Call& call(int k) const { return drawLog_->calls[k % array_draw_recorder::kLog]; }
  const GlProc* outside() const { return gc_->dispatch[zticd::kDispatchA].slots; }

  float positions_[64 * 3] = {};
  array_draw_recorder::Record recorded_ = {};
  array_draw_recorder::Record* drawLog_ = &recorded_;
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
  // A primcount of -1 is GL_INVALID_VALUE; 0 is no error. Neither draws.
  const int before = draws();
  multiArrays_(GL_POINTS, firsts, counts, -1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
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
  drawLog_->draws = 1;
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
  // A choice of the routines rewrites the glArrayElement routine the draws
  // leave alone: a cleared one shows whether the choice ran.
  zticd::ArrayElementProc& chosenElement = gc_->clientArrays.chosen.arrayElement;
  chosenElement = nullptr;
  glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_NE(chosenElement, nullptr);
  EXPECT_EQ(gc_->clientArrays.inForce->activeMask, 0x9u);  // no edge flag after GL_POINTS
  EXPECT_EQ(gc_->clientArrays.dirty, 0u);
  EXPECT_EQ(gc_->arrayStreamsReusable, 0);  // the active set changed
  // A changed pointer alone chooses nothing again.
  glVertexPointer(3, GL_FLOAT, 0, positions_ + 3);
  gc_->drawDescription.bufferCount = 0;  // nothing described to compare
  chosenElement = nullptr;
  glDrawArrays(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(chosenElement, nullptr);
  EXPECT_EQ(gc_->arrayStreamsReusable, 1);
  // The element validator takes its own mode: triangles keep the edge flag.
  glDisableClientState(GL_COLOR_ARRAY);
  static const uint8_t bytes[3] = {0, 1, 2};
  glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, bytes);
  EXPECT_EQ(gc_->clientArrays.inForce->activeMask, 0x41u);
  EXPECT_NE(chosenElement, nullptr);
  EXPECT_EQ(outside()[zticd::kGlSlotDrawElements], entry("_ZN5zticd14imDrawElementsEjijPKv"));
  EXPECT_EQ(takeError(), 0u);
  // glArrayElement's validator replaces the slot of the copy it ran from
  // (by the batch's points mode only the float3 position is active).
  glArrayElement(0);
  EXPECT_EQ(outside()[zticd::kGlSlotArrayElement], entry("_ZN5zticd21gcArrayElementVertex3Ei"));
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
    EXPECT_EQ(std::vector<uint32_t>(drawLog_->indexCopy, drawLog_->indexCopy + c.indices.size()), c.indices);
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

// What the attribute entries were handed: the entries whose current values
// this module does not keep, and the positions, with the current colour as
// it stood when each position arrived.
void put(float* at, std::initializer_list<float> values) { std::copy(values.begin(), values.end(), at); }

struct Seen {
  GLfloat secondary[3];
  GLfloat fog;
  GLboolean edge;
  GLfloat position[8][4];
  GLfloat colorAtPosition[4];
  int slot[8];  // the position entry each position came through
  int positions;
};
Seen seen;
zticd::GlContext* seenContext = nullptr;

template <int Slot, int N>
void seePosition(const GLfloat* p) {
  if (seen.positions < 8) {
    std::copy(p, p + N, seen.position[seen.positions]);
    seen.slot[seen.positions] = Slot;
  }
  // The current colour, or the one held back while colour is read per vertex.
  std::copy(seenContext->batch.pendingColor, seenContext->batch.pendingColor + 4, seen.colorAtPosition);
  ++seen.positions;
}

// Watches the position and the three unkept entries in every copy glArrayElement
// may run from; the destructor puts the entries back.
class EntryWatch {
 public:
  explicit EntryWatch(zticd::GlContext* gc) : gc_(gc) {
    seenContext = gc;
    seen = Seen{{-1, -1, -1}, -1, 7, {}, {}, {}, 0};
    for (int copy = 0; copy < 3; ++copy) {
      zticd::GlProc* s = gc->dispatch[copy].slots;
      for (int k = 0; k < kSlots; ++k) saved_[copy][k] = s[kSlot[k]];
      s[zticd::kGlSlotVertex2fv] = reinterpret_cast<zticd::GlProc>(&seePosition<zticd::kGlSlotVertex2fv, 2>);
      s[zticd::kGlSlotVertex3fv] = reinterpret_cast<zticd::GlProc>(&seePosition<zticd::kGlSlotVertex3fv, 3>);
      s[zticd::kGlSlotVertex4fv] = reinterpret_cast<zticd::GlProc>(&seePosition<zticd::kGlSlotVertex4fv, 4>);
      s[zticd::kGlSlotSecondaryColor3fv] =
          reinterpret_cast<zticd::GlProc>(+[](const GLfloat* p) { std::copy(p, p + 3, seen.secondary); });
      s[zticd::kGlSlotFogCoordfv] = reinterpret_cast<zticd::GlProc>(+[](const GLfloat* p) { seen.fog = *p; });
      s[zticd::kGlSlotEdgeFlag] = reinterpret_cast<zticd::GlProc>(+[](GLboolean e) { seen.edge = e; });
    }
  }
  ~EntryWatch() {
    for (int copy = 0; copy < 3; ++copy)
      for (int k = 0; k < kSlots; ++k) gc_->dispatch[copy].slots[kSlot[k]] = saved_[copy][k];
  }

 private:
  static constexpr int kSlots = 6;
  static constexpr int kSlot[kSlots] = {zticd::kGlSlotVertex2fv,         zticd::kGlSlotVertex3fv,
                                        zticd::kGlSlotVertex4fv,         zticd::kGlSlotSecondaryColor3fv,
                                        zticd::kGlSlotFogCoordfv,        zticd::kGlSlotEdgeFlag};
  zticd::GlContext* gc_;
  zticd::GlProc saved_[3][kSlots];
};

TEST_F(ArrayDrawsTest, ADrawThePathCannotDescribeGoesVertexByVertex) {
  for (int i = 0; i < 16; ++i) positions_[3 * i] = static_cast<float>(i);
  EntryWatch watch(gc_);
  drawLog_->fallbackNext = 1;
  glDrawArrays(GL_TRIANGLES, 3, 4);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(draws(), 0);
  EXPECT_EQ(gc_->clientArrays.draw.fallback, 0);
  ASSERT_EQ(seen.positions, 3);  // the rounded count
  EXPECT_EQ(seen.position[0][0], 3.0f);
  EXPECT_EQ(seen.position[1][0], 4.0f);
  EXPECT_EQ(seen.position[2][0], 5.0f);
  EXPECT_EQ(gc_->batch.DeferredMode == zticd::kDeferredInBegin, false);
  // Indexed: each index read as its type.
  static const uint16_t shorts[3] = {9, 4, 7};
  drawLog_->fallbackNext = 1;
  glDrawElements(GL_POINTS, 3, GL_UNSIGNED_SHORT, shorts);
  ASSERT_EQ(seen.positions, 6);
  EXPECT_EQ(seen.position[3][0], 9.0f);
  EXPECT_EQ(seen.position[4][0], 4.0f);
  EXPECT_EQ(seen.position[5][0], 7.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ArrayDrawsTest, ArrayElementCallsTheAttributeEntriesAndThePositionLast) {
  using PointerFn = void(APIENTRY*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
  // Element 5 of a colour, a normal, texture set 3, generic attribute 2 and
  // the position.
  static float colors[6][4], normals[6][3], texCoords[6][2], generic[6][4];
  put(colors[5], {0.25f, 0.5f, 0.75f, 1.0f});
  put(normals[5], {0.0f, 0.0f, 1.0f});
  put(texCoords[5], {2.0f, 3.0f});
  put(generic[5], {4.0f, 5.0f, 6.0f, 7.0f});
  put(positions_ + 15, {0.1f, 0.2f, 0.3f});
  glColorPointer(4, GL_FLOAT, 0, colors);
  glEnableClientState(GL_COLOR_ARRAY);
  glNormalPointer(GL_FLOAT, 0, normals);
  glEnableClientState(GL_NORMAL_ARRAY);
  proc<void(APIENTRY*)(GLenum)>("glClientActiveTexture")(GL_TEXTURE3);
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  proc<void(APIENTRY*)(GLenum)>("glClientActiveTexture")(GL_TEXTURE0);
  proc<PointerFn>("glVertexAttribPointer")(2, 4, GL_FLOAT, GL_FALSE, 0, generic);
  proc<void(APIENTRY*)(GLuint)>("glEnableVertexAttribArray")(2);
  ASSERT_EQ(takeError(), 0u);
  {
    EntryWatch watch(gc_);
    glArrayElement(5);
    EXPECT_EQ(takeError(), 0u);
    ASSERT_EQ(seen.positions, 1);
    EXPECT_EQ(std::vector<float>(seen.position[0], seen.position[0] + 3), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    // The colour had arrived before the position.
    EXPECT_EQ(seen.colorAtPosition[1], 0.5f);
  }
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
  // A fetch error ends the call before any entry: the normal array (the
  // first one fetched) in a buffer the application has mapped.
  colors[1][0] = 0.0f;
  GLuint buffer = 0;
  proc<void(APIENTRY*)(GLsizei, GLuint*)>("glGenBuffers")(1, &buffer);
  proc<void(APIENTRY*)(GLenum, GLuint)>("glBindBuffer")(GL_ARRAY_BUFFER, buffer);
  glNormalPointer(GL_FLOAT, 0, nullptr);
  proc<void*(APIENTRY*)(GLenum, GLenum)>("glMapBuffer")(GL_ARRAY_BUFFER, GL_READ_ONLY);
  ASSERT_EQ(takeError(), 0u);
  glArrayElement(1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  glGetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_EQ(color[0], 0.25f);
  proc<GLboolean(APIENTRY*)(GLenum)>("glUnmapBuffer")(GL_ARRAY_BUFFER);
  proc<void(APIENTRY*)(GLenum, GLuint)>("glBindBuffer")(GL_ARRAY_BUFFER, 0);
  proc<void(APIENTRY*)(GLsizei, const GLuint*)>("glDeleteBuffers")(1, &buffer);
  takeError();
}

TEST_F(ArrayDrawsTest, EachArrayReachesItsAttributeEntry) {
  using SecondaryFn = void(APIENTRY*)(GLint, GLenum, GLsizei, const void*);
  using FogFn = void(APIENTRY*)(GLenum, GLsizei, const void*);
  using AttribFn = void(APIENTRY*)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
  using UnitFn = void(APIENTRY*)(GLenum);
  using IndexFn = void(APIENTRY*)(GLuint);
  const auto secondaryPointer = proc<SecondaryFn>("glSecondaryColorPointer");
  const auto fogPointer = proc<FogFn>("glFogCoordPointer");
  const auto attribPointer = proc<AttribFn>("glVertexAttribPointer");
  const auto clientActive = proc<UnitFn>("glClientActiveTexture");
  const auto enableAttrib = proc<IndexFn>("glEnableVertexAttribArray");
  const auto disableAttrib = proc<IndexFn>("glDisableVertexAttribArray");
  static const float v[4] = {0.5f, 0.25f, 0.125f, 2.0f};
  static const uint8_t edge[1] = {0};
  auto texCoords = [clientActive](GLenum unit, GLint size) {
    clientActive(unit);
    glTexCoordPointer(size, GL_FLOAT, 0, v);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    clientActive(GL_TEXTURE0);
  };
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<void(zticd::GlContext*)> check;
  };
  const Case cases[] = {
      {"colour 3", [] { glColorPointer(3, GL_FLOAT, 0, v); glEnableClientState(GL_COLOR_ARRAY); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentColor[2], 0.125f); EXPECT_EQ(gc->currentColor[3], 1.0f); }},
      {"colour 4", [] { glColorPointer(4, GL_FLOAT, 0, v); glEnableClientState(GL_COLOR_ARRAY); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentColor[3], 2.0f); }},
      {"normal", [] { glNormalPointer(GL_FLOAT, 0, v); glEnableClientState(GL_NORMAL_ARRAY); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentNormal[1], 0.25f); }},
      {"texture 0 size 2", [&] { texCoords(GL_TEXTURE0, 2); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[0][1], 0.25f); EXPECT_EQ(gc->currentTexCoords[0][2], 0.0f); }},
      {"texture 0 size 1", [&] { texCoords(GL_TEXTURE0, 1); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[0][0], 0.5f); EXPECT_EQ(gc->currentTexCoords[0][1], 0.0f); }},
      {"texture 0 size 3", [&] { texCoords(GL_TEXTURE0, 3); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[0][2], 0.125f); EXPECT_EQ(gc->currentTexCoords[0][3], 1.0f); }},
      {"texture 0 size 4", [&] { texCoords(GL_TEXTURE0, 4); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[0][3], 2.0f); }},
      {"texture 1 size 2", [&] { texCoords(GL_TEXTURE1, 2); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[1][0], 0.5f); EXPECT_EQ(gc->currentTexCoords[0][0], 0.0f); }},
      {"texture 7 size 3", [&] { texCoords(GL_TEXTURE7, 3); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[7][2], 0.125f); }},
      {"texture 7 size 4", [&] { texCoords(GL_TEXTURE7, 4); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentTexCoords[7][3], 2.0f); }},
      {"secondary colour", [&] { secondaryPointer(3, GL_FLOAT, 0, v); glEnableClientState(GL_SECONDARY_COLOR_ARRAY); },
       [](zticd::GlContext*) { EXPECT_EQ(seen.secondary[2], 0.125f); }},
      {"fog coordinate", [&] { fogPointer(GL_FLOAT, 0, v); glEnableClientState(GL_FOG_COORD_ARRAY); },
       [](zticd::GlContext*) { EXPECT_EQ(seen.fog, 0.5f); }},
      {"generic 15", [&] { attribPointer(15, 4, GL_FLOAT, GL_FALSE, 0, v); enableAttrib(15); },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentGenericAttribs[15][3], 2.0f); }},
      {"edge flag", [] { glEdgeFlagPointer(0, edge); glEnableClientState(GL_EDGE_FLAG_ARRAY); },
       [](zticd::GlContext*) { EXPECT_EQ(seen.edge, 0); }},
      // A byte colour reaches the packed entry as one word of four bytes.
      {"packed colour", [] {
         static const uint8_t rgba[4] = {255, 0, 51, 255};
         glColorPointer(4, GL_UNSIGNED_BYTE, 0, rgba);
         glEnableClientState(GL_COLOR_ARRAY);
       },
       [](zticd::GlContext* gc) { EXPECT_EQ(gc->currentColor[0], 1.0f); EXPECT_FLOAT_EQ(gc->currentColor[2], 0.2f); }},
  };
  auto reset = [&] {
    for (GLenum a : {GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_SECONDARY_COLOR_ARRAY, GL_FOG_COORD_ARRAY, GL_EDGE_FLAG_ARRAY})
      glDisableClientState(a);
    for (GLenum unit = GL_TEXTURE0; unit <= GL_TEXTURE7; ++unit) {
      clientActive(unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    clientActive(GL_TEXTURE0);
    disableAttrib(15);
    // Every current value back to a known start.
    glColor4f(0, 0, 0, 0);
    glNormal3f(0, 0, 0);
    glEdgeFlag(GL_TRUE);
    for (GLenum unit = GL_TEXTURE0; unit <= GL_TEXTURE7; ++unit)
      proc<void(APIENTRY*)(GLenum, GLfloat, GLfloat, GLfloat, GLfloat)>("glMultiTexCoord4f")(unit, 0, 0, 0, 0);
  };
  // The position after every group reads its own values: each group moved
  // the value cursor by its own size. A four-float position has no
  // specialised routine, so the generic walk over every enabled array runs.
  put(positions_, {7.0f, 8.0f, 9.0f});
  glVertexPointer(4, GL_FLOAT, 0, positions_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    c.set();
    ASSERT_EQ(takeError(), 0u);
    EntryWatch watch(gc_);
    glArrayElement(0);
    ASSERT_EQ(takeError(), 0u);
    GLfloat flush[4];
    glGetFloatv(GL_CURRENT_COLOR, flush);  // applies held-back values
    c.check(gc_);
    ASSERT_EQ(seen.positions, 1);
    EXPECT_EQ(std::vector<float>(seen.position[0], seen.position[0] + 3), (std::vector<float>{7.0f, 8.0f, 9.0f}));
  }
  reset();
  // The position entry of its size, once.
  struct Position {
    GLint size;
    int slot;
  };
  const Position positions[] = {{2, zticd::kGlSlotVertex2fv}, {3, zticd::kGlSlotVertex3fv}, {4, zticd::kGlSlotVertex4fv}};
  for (const Position& p : positions) {
    SCOPED_TRACE(p.size);
    glVertexPointer(p.size, GL_FLOAT, 0, positions_);
    EntryWatch watch(gc_);
    glArrayElement(0);
    ASSERT_EQ(seen.positions, 1);
    EXPECT_EQ(seen.slot[0], p.slot);
  }
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
