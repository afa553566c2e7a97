// The batch storage of the thread slots and the constant tables of the
// vertex layout.
#include <thread>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Walks one slot through its whole life: bound by make-current, released by lose-current, bound
// again by a second context, then freed. The storage pointer is taken once at the start, so the
// later comparisons with it show that the second context gets the same block and not a new one.
TEST_F(ImmediateTest, MakeCurrentBindsTheThreadSlotsStorage) {
  GlContext* gc = current();
  const VertexSlotStorage* storage = vcSlotStorage[0];
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(batch().vertexBuffer, storage->vertexData);
  EXPECT_EQ(batch().vertexStart, storage->vertexData);
  EXPECT_EQ(batch().vertexWrite, storage->vertexData);
  // The limit lies 0x200 (512) bytes before the end. A vertex that starts just below the limit
  // therefore still fits whole; the widest layout tested in this file, 115 words, takes 460 bytes.
  EXPECT_EQ(reinterpret_cast<const char*>(batch().vertexLimit) - reinterpret_cast<const char*>(storage->vertexData),
            0xFFD00);
  EXPECT_EQ(reinterpret_cast<const char*>(batch().vertexEnd) - reinterpret_cast<const char*>(storage->vertexData),
            0xFFF00);
  EXPECT_EQ(batch().indexBuffer, storage->indexList);
  EXPECT_EQ(batch().indexList, storage->indexList);
  EXPECT_EQ(vcEdgeFlags(batch()), storage->edgeFlags);
  // Without the vertex cache there is no record stream and no cache block.
  EXPECT_EQ(storage->records, nullptr);
  EXPECT_EQ(storage->firstCacheBlock, nullptr);
  EXPECT_EQ(batch().recordBuffer, nullptr);
  EXPECT_EQ(batch().beginDispatchHeader, gc->dispatch[kDispatchB].slots);
  EXPECT_EQ(gc->inBeginDispatchOffset, gcDispatchOffset(kDispatchB));

  // A second context on the same thread takes the same storage; losing
  // current leaves the slot's storage in place.
  ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
  // Only the context's own pointers are cleared here. The slot still owns the memory, so a batch
  // that kept its pointers would go on using storage that another context may now be filling.
  EXPECT_EQ(batch().vertexBuffer, nullptr);
  EXPECT_EQ(vcEdgeFlags(batch()), nullptr);
  GlContext* second = current();
  EXPECT_EQ(second->batch.vertexBuffer, storage->vertexData);
  EXPECT_EQ(vcSlotStorage[0], storage);
  ASSERT_EQ(second->procs.loseCurrent(second, 1), 1);
  // Freed only after the second context has lost current, because its batch pointed into this
  // block. From here on the local storage pointer dangles and must not be read.
  EXPECT_EQ(vcFreeSlotBuffers(0), 1);
  EXPECT_EQ(vcSlotStorage[0], nullptr);
  EXPECT_EQ(vcFreeSlotBuffers(0), 1) << "an empty slot frees nothing";
}

TEST_F(ImmediateTest, WithTheCacheTheSlotAlsoHoldsRecordsAndACacheBlock) {
  current(true);
  const VertexSlotStorage* storage = vcSlotStorage[0];
  ASSERT_NE(storage, nullptr);
  ASSERT_NE(storage->records, nullptr);
  ASSERT_NE(storage->firstCacheBlock, nullptr);
  EXPECT_EQ(batch().recordBuffer, storage->records);
  EXPECT_EQ(batch().recordStart, storage->records);
  EXPECT_EQ(batch().recordCursor, storage->records);
  EXPECT_EQ(batch().firstCacheBlock, storage->firstCacheBlock);
  EXPECT_EQ(storage->firstCacheBlock->lastUsed, -1);
  EXPECT_EQ(batch().cacheEntry, &storage->firstCacheBlock->entries[0]);
  EXPECT_EQ(batch().cacheEntryLimit, 2000u);
  EXPECT_EQ(batch().cacheMayGrow, 1);
}

// Gives each of two threads a current context and proves by the stored words that neither wrote
// into the other's slot. The flushed vertices of the first thread can still be checked afterwards
// because a flush leaves the words in the buffer.
TEST_F(ImmediateTest, TwoThreadsKeepTheirStorageApart) {
  GlContext* gc = current();
  primitive(GL_POINTS, 2);
  zticd::glFlush();
  GlContext* other = create();
  ASSERT_NE(other, nullptr);
  other->procs.setDrawables(other, &draw_, &draw_);
  // The context has to be current on the new thread itself, as that is what gives it slot 1. An
  // ASSERT failing in here leaves only the lambda, not the test.
  std::thread thread([&] {
    ztCurrentTeb.glContext = other;
    ASSERT_EQ(other->procs.makeCurrent(other, 1, nullptr), 1);
    zticd::glBegin(GL_POINTS);
    zticd::glVertex3f(7, 8, 9);
    zticd::glEnd();
    EXPECT_EQ(other->procs.loseCurrent(other, 0), 1);
    ztCurrentTeb.glContext = nullptr;
  });
  // The join comes before slot 1 is read, so the main thread never looks at the buffer while the
  // other one is writing it.
  thread.join();
  ASSERT_NE(vcSlotStorage[1], nullptr);
  EXPECT_NE(vcSlotStorage[1]->vertexData, vcSlotStorage[0]->vertexData);
  EXPECT_NE(vcSlotStorage[1]->edgeFlags, vcSlotStorage[0]->edgeFlags);
  float x;
  std::memcpy(&x, vcSlotStorage[1]->vertexData, 4);
  EXPECT_EQ(x, 7.0f) << "the other thread wrote into its own slot";
  // With a position of three words per vertex, word 3 is the x of the second vertex, which is 1.
  // Word 0 of the other slot is checked above against the 7 given on that thread.
  std::memcpy(&x, vcSlotStorage[0]->vertexData + 3, 4);
  EXPECT_EQ(x, 1.0f) << "this thread's vertices are untouched";
  EXPECT_EQ(gc->batch.vertexBuffer, vcSlotStorage[0]->vertexData);
  EXPECT_EQ(vcFreeSlotBuffers(1), 1);
  EXPECT_EQ(vcSlotStorage[1], nullptr);
  EXPECT_NE(vcSlotStorage[0], nullptr);
}

// Number of allocations still to succeed. Each call lowers it and it is not reset on failure, so
// after the first refusal the later calls are refused too.
int gAllocsBeforeFailure;
void* (*gRealCalloc)(GlContext*, uint32_t, uint32_t);
void* failingCalloc(GlContext* gc, uint32_t count, uint32_t size) {
  // The test uses the value before the decrement: with 1, the first call passes and leaves 0, and
  // the second returns null. With 0 the very first call fails.
  if (gAllocsBeforeFailure-- <= 0) return nullptr;
  return gRealCalloc(gc, count, size);
}

// Make-current still returns 1 when the storage can't be had; the failure shows only as a latched
// error and a null vertex buffer. Every entry point after it must cope with that null.
TEST_F(ImmediateTest, WithoutStorageTheContextReportsOutOfMemoryAndWritesNothing) {
  const struct {
    const char* what;
    int allocsBeforeFailure;  // the record, then vertex data, index list and edge flags
  } rows[] = {
      {"no storage record", 0},
      {"no vertex data", 1},
      {"no edge flags", 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    gRealCalloc = icdServiceTableTemplate.calloc;
    icdServiceTableTemplate.calloc = failingCalloc;
    // The count is right only as long as create() takes nothing through this hook: in the first
    // row even one such allocation would fail. Three successes cover the record, vertex data and
    // index list, so the edge flags are refused, and the part already allocated must not be bound.
    gAllocsBeforeFailure = r.allocsBeforeFailure;
    zticd::hwDisableVertexCaching = 1;
    GlContext* gc = create();
    ASSERT_NE(gc, nullptr);
    gc_ = gc;
    gc->errorLatch = 0;
    const int32_t made = bindAndMakeCurrent(gc, 5);
    icdServiceTableTemplate.calloc = gRealCalloc;
    EXPECT_EQ(made, 1);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(batch().vertexBuffer, nullptr);
    zticd::glBegin(GL_TRIANGLES);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(batch().DeferredMode, kDeferredNone);
    zticd::glVertex3f(1, 2, 3);
    zticd::glEnd();
    // The refused glBegin opened no primitive, so this glEnd has nothing to close and reports an
    // invalid operation.
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
    // A pending error stays the first one.
    gc->errorLatch = GL_INVALID_VALUE;
    ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
    ASSERT_EQ(bindAndMakeCurrent(gc, 5), 1);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    ASSERT_EQ(gc->procs.loseCurrent(gc, 1), 1);
    // Empties slot 5 so that the next row has to allocate again and meets its own failure point.
    vcFreeSlotBuffers(5);
  }
}

// The 8191st vertex is stored with its edge flag before the flush, so the
// flag array holds one more than the limit.
TEST_F(ImmediateTest, The8191stEdgeFlagStaysInsideTheArray) {
  current();
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(0, 0, 0);
  // The layout keeps edge flags from here on (as an edge-flag call would
  // have laid them out); the first vertex's flag is set.
  batch().primitiveLayout |= uint64_t{1} << kVcBitEdgeFlag;
  // The first vertex was stored before the layout had the edge-flag bit, so its flag is filled in
  // by hand.
  vcEdgeFlags(batch())[0] = 1;
  // Together with the vertex above this makes 8191. The flush draws 8190, which is 2730 whole
  // triangles, and the last vertex moves to the front of the new batch with x = 8190.
  for (int i = 1; i < 8191; ++i) zticd::glVertex3f(static_cast<float>(i), 0, 0);
  ASSERT_EQ(draws(), 1u);
  EXPECT_EQ(lastDraw().vertexCount, 8190u);
  EXPECT_EQ(lastDraw().attributeMask & (1u << kVcAttrEdgeFlag), 1u << kVcAttrEdgeFlag);
  ASSERT_EQ(vertexCount(), 1u);
  EXPECT_EQ(stored(0, 0), 8190.0f);
  EXPECT_EQ(batch().streams[kVcAttrEdgeFlag].count, 1u);
  EXPECT_EQ(vcEdgeFlags(batch())[0], 1) << "the carried vertex's flag, copied from entry 8190";
  zticd::glEnd();
  zticd::glFlush();
  EXPECT_EQ(batch().streams[kVcAttrEdgeFlag].count, 0u);
}

TEST_F(ImmediateTest, SlotNumbersOutsideTheTableHaveNoStorage) {
  GlContext* gc = current();
  // 256 is the first number past the table, whose last slot is 255.
  for (int32_t slot : {-1, 256, 1000}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(vcAllocSlotBuffers(slot, gc), 0);
    // Clears whatever the allocation attempt may have latched, so that the error read below is the
    // one from the bind.
    gc->errorLatch = 0;
    EXPECT_EQ(vcBindSlotBuffers(slot, gc), 0);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(vcFreeSlotBuffers(slot), 1);
  }
  EXPECT_EQ(batch().vertexBuffer, vcSlotStorage[0]->vertexData) << "the bound storage stays";
}

// A vertex never lands past the slot's vertex data, whatever the stride.
TEST_F(ImmediateTest, AWideFixedLayoutFlushesBeforeTheNextVertexWouldPassTheEnd) {
  GlContext* gc = current();
  const struct {
    uint32_t consumed;
    uint32_t stride;
    uint32_t drawn;
  } rows[] = {
      // Position 4, weight 4, normal 3, colour 4, secondary colour 3, fog 1,
      // eight texture units and sixteen generic attributes at 4: 2278
      // vertices of 460 bytes, and the next one would end 20 bytes past
      // 0xFFF00.
      {0xFFFFFF3Fu, 115, 2278},
      // Without the normal: 2340 vertices of 448 bytes end exactly at
      // 0xFFF00, and the 2340th is past the limit.
      {0xFFFFFF3Bu, 112, 2340},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.stride);
    batch().consumedOverride = 1;
    batch().consumedOverrideMask = r.consumed;
    gc->consumedAttributesStale = 1;
    const uint32_t before = draws();
    zticd::glBegin(GL_POINTS);
    zticd::glVertex3f(0, 0, 0);
    zticd::glVertex3f(1, 0, 0);
    zticd::glVertex2f(2, 0);  // rebuilds into the fixed layout
    ASSERT_EQ(batch().layoutFixed, 1);
    ASSERT_EQ(batch().stride, r.stride);
    // Three vertices are already in, so i starts at 3. The bound of 8191 ends the loop if no flush
    // ever comes, and the draw count below then fails.
    for (int i = 3; draws() == before && i < 8191; ++i) zticd::glVertex3f(static_cast<float>(i), 0, 0);
    ASSERT_EQ(draws(), before + 1);
    EXPECT_EQ(lastDraw().vertexCount, r.drawn);
    // The flush happens as the last fitting vertex is stored, not when the next one arrives, and
    // points carry nothing over, so the batch is empty.
    EXPECT_EQ(vertexCount(), 0u);
    zticd::glVertex3f(1, 2, 3);
    EXPECT_EQ(stored(0, 3), 1.0f);
    zticd::glEnd();
    zticd::glFlush();
  }
  batch().consumedOverride = 0;
}

TEST(VertexLayoutTables, LayoutBitsAttributesAndWidths) {
  // bit: attribute, words
  const uint8_t expected[kVcLayoutBitCount][2] = {
      {0, 2},  {0, 3},  {0, 4},  {3, 3},  {3, 4},  {3, 1},  {2, 3},  {8, 2},  {9, 2},  {10, 2},
      {11, 2}, {12, 2}, {13, 2}, {14, 2}, {15, 2}, {8, 3},  {9, 3},  {10, 3}, {11, 3}, {12, 3},
      {13, 3}, {14, 3}, {15, 3}, {8, 4},  {9, 4},  {10, 4}, {11, 4}, {12, 4}, {13, 4}, {14, 4},
      {15, 4}, {6, 0},  {4, 3},  {5, 1},  {16, 4}, {17, 4}, {18, 4}, {19, 4}, {20, 4}, {21, 4},
      {22, 4}, {23, 4}, {24, 4}, {25, 4}, {26, 4}, {27, 4}, {28, 4}, {29, 4}, {30, 4}, {31, 4},
  };
  for (int b = 0; b < kVcLayoutBitCount; ++b) {
    EXPECT_EQ(kVcBitAttribute[b], expected[b][0]) << b;
    EXPECT_EQ(kVcBitWords[b], expected[b][1]) << b;
    // vcLayoutBit must undo the two tables: bit 15 is attribute 8 with 3 words, and (8, 3) gives
    // 15 again. Two bits with the same pair would break this. The edge flag, bit 31, has 0 words
    // because its values lie in an array of their own, outside the vertex.
    EXPECT_EQ(vcLayoutBit(expected[b][0], expected[b][1]), b) << b;
  }
  EXPECT_EQ(vcLayoutBit(kVcAttrNormal, 4), -1);
  EXPECT_EQ(vcLayoutBit(kVcAttrColorIndex, 1), -1);
  EXPECT_EQ(vcLayoutBit(kVcAttrGeneric0, 3), -1);
  const uint8_t widths[kVcAttributeCount] = {4, 4, 3, 4, 3, 1, 1, 0, 4, 4, 4, 4, 4, 4, 4, 4,
                                             4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
  // The widest bit need not be the highest: attribute 3 has bits 3, 4 and 5 for 3, 4 and 1 words,
  // so its widest is 4. Attribute 7 has none and gives -1. Attribute 1 gives 50, one past the last
  // layout bit, so that value can't index the bit tables.
  const int8_t widest[kVcAttributeCount] = {2,  50, 6,  4,  32, 33, 31, -1, 23, 24, 25, 26, 27, 28, 29, 30,
                                            34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49};
  for (int a = 0; a < kVcAttributeCount; ++a) {
    EXPECT_EQ(kVcDefaultWidth[a], widths[a]) << a;
    EXPECT_EQ(kVcWidestBit[a], widest[a]) << a;
  }
  const struct {
    int attribute;
    uint64_t bits;
  } all[] = {{0, 0x7}, {1, 0}, {2, 0x40}, {3, 0x38}, {4, 0x100000000}, {5, 0x200000000}, {6, 0x80000000},
             {7, 0}, {8, 0x808080}, {15, 0x40404000}, {16, 0x400000000}, {31, 0x2000000000000}};
  for (const auto& r : all) EXPECT_EQ(kVcAttributeBits[r.attribute], r.bits) << r.attribute;
}

TEST(VertexLayoutTables, PerModeTables) {
  const struct {
    uint8_t minimum;
    bool edgeFlag;
    uint8_t flushAtEnd;
    uint8_t indexedDraw;
  } modes[kVcModeCount] = {
      {1, false, 0, 0}, {2, false, 0, 1}, {2, false, 1, 1}, {2, false, 1, 1}, {3, true, 0, 4},
      {3, false, 1, 4}, {3, false, 1, 4}, {4, true, 0, 7}, {4, false, 1, 4}, {3, true, 1, 4},
      {4, false, 1, 10}, {4, false, 1, 11}, {6, true, 1, 12}, {6, false, 1, 13},
  };
  for (int m = 0; m < kVcModeCount; ++m) {
    EXPECT_EQ(kVcModeMinimum[m], modes[m].minimum) << m;
    // 0xFFFFFFBF clears bit 6, the edge-flag attribute. Modes 4, 7, 9 and 12 keep it: triangles,
    // quads, polygons and triangles with adjacency.
    EXPECT_EQ(kVcModeAttributeMask[m], modes[m].edgeFlag ? 0xFFFFFFFFu : 0xFFFFFFBFu) << m;
    // Zero for points, lines, triangles and quads, whose primitives stand alone, so a following
    // glBegin can add to the same batch. The connected modes, such as strips and fans, have 1.
    EXPECT_EQ(kVcModeFlushAtEnd[m], modes[m].flushAtEnd) << m;
    EXPECT_EQ(kVcModeIndexedDraw[m], modes[m].indexedDraw) << m;
  }
}

}  // namespace
}  // namespace zticd_test
