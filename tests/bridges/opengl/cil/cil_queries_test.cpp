// Queries over the query pool: counter-select words, begin and end packets,
// the device fence, read-back on one and two GPUs, event queries and
// conditional rendering.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cil/cil_queries.h"
#include "cil/cil_slot_pool.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;
// This is E_FAIL, which a call returns when the command buffer has no room for its packet.
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u);

// The tests play the GPU's part by writing results straight into slot memory. In a GPU's 32 bytes,
// a counter query keeps its begin value at 0, its end value at 16 and a completion word at 28,
// while an event query uses the word at 16 for its fence.
class CilQueries : public CilDeviceTest {
 protected:
  void TearDown() override {
    // The pool has to go while the device and context still exist, so this runs before the base
    // teardown. A test that made no pool leaves the pointer null.
    if (device->queryPool) cilSlotPoolDestroy(device.get(), &device->queryPool);
    CilDeviceTest::TearDown();
  }
  // Host view of a GPU's 32 bytes of a query's slot.
  uint8_t* slotOf(const CilQuery& q, uint32_t gpu = 0) {
    CilSlotPool* pool = device->queryPool;
    // With two GPUs a slot takes 64 bytes, so slot 1 of GPU 1 starts at 64 + 32 = 96 in its block.
    return memoryOf(&pool->blocks[q.slotBlock]->allocation) + q.slotIndex * pool->slotBytes + gpu * 32;
  }
  // The device's own slot receives the device fence in its first word; writing that word imitates
  // the fence landing.
  uint8_t* deviceSlot(uint32_t gpu = 0) {
    CilSlotPool* pool = device->queryPool;
    return memoryOf(&pool->blocks[device->deviceSlotBlock]->allocation) +
           device->deviceSlotIndex * pool->slotBytes + gpu * 32;
  }
  static void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
  static void put64(uint8_t* at, uint64_t v) { std::memcpy(at, &v, 8); }
  static uint32_t get32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
  }
  Words flushWords() {
    cmSubmitBuffer(&context);
    return submitted();
  }
};

TEST_F(CilQueries, PoolAndCounterSelectWords) {
  struct Row {
    uint32_t type, word, word14;
  };
  // Columns are query type, the word on class 16 and the word on class 14. Type 0 is the event
  // query, which selects no counter.
  const Row rows[] = {
      {0, 0, 0},
      {1, 0x510B5800, 0x51015800},  {2, 0x51005800, 0x51005800},  {3, 0x51005800, 0x51005800},
      {4, 0x510B5800, 0x51015800},  {5, 0x510D2C00, 0x51032C00},  {6, 0x51072C00, 0x51022C00},
      {7, 0x51082C00, 0x510A2C00},  {8, 0x51025C00, 0x51055C00},  {9, 0x51035C00, 0x51065C00},
      {10, 0x51042800, 0x51072800}, {11, 0x51052800, 0x51082800}, {12, 0x51062C00, 0x51092C00},
      {13, 0x51090C00, 0x510B0C00}, {14, 0x510A0C00, 0x510C0C00}, {15, 0x510C2400, 0x510D2000},
  };
  for (uint32_t chipClass : {16u, 14u}) {
    SCOPED_TRACE(chipClass);
    useClass(chipClass);
    // The second pass still holds the pool made for class 16, and the fence header is chosen when
    // the pool is initialised, so the pool is rebuilt for class 14.
    if (device->queryPool) cilSlotPoolDestroy(device.get(), &device->queryPool);
    // Non-zero seeds make the zero checks below prove that initialising the pool resets both
    // counters.
    device->queryFence = device->querySequence = 5;
    ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
    EXPECT_EQ(device->queryPool->slotsPerBlock, 128u);
    EXPECT_EQ(device->fenceWriteHeader, chipClass == 14 ? 0x43005801u : 0x43000001u);
    EXPECT_EQ(device->queryFence, 0u);
    EXPECT_EQ(device->querySequence, 0u);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.type);
      CilQuery q;
      ASSERT_EQ(cilInitQuery(device.get(), r.type, 0x7, &q), 0);
      EXPECT_EQ(q.counterSelect, chipClass == 14 ? r.word14 : r.word);
      // The state word goes out ahead of each counter packet on class 14, so only types with a
      // counter have one.
      EXPECT_EQ(q.stateWord, chipClass == 14 && r.type ? 0x2000u : 0u);
      EXPECT_EQ(q.flags, 0x1u);  // the state bits are not taken
      EXPECT_EQ(q.gpuMask, 1u);
      cilReleaseQuerySlot(device.get(), &q);
    }
  }
  // Entries per block follow the GPU count: 32 bytes per GPU.
  cilSlotPoolDestroy(device.get(), &device->queryPool);
  // The slot size is fixed when the pool is made, so the GPU count changes between pools: 4096 /
  // (2 x 32) = 64 slots.
  device->gpuCount = 2;
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  EXPECT_EQ(device->queryPool->slotsPerBlock, 64u);
}

TEST_F(CilQueries, OcclusionQueryOnOneGpu) {
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(device.get(), 4, 0, &q), 0);
  EXPECT_EQ(q.slotIndex, 1u);  // slot 0 is the device's own
  device->querySequence = 0x403;  // low 10 bits: 3
  put32(slotOf(q) + 28, 0xDEAD);  // stale
  ASSERT_EQ(cilBeginQuery(device.get(), &q), 0);
  EXPECT_EQ(get32(slotOf(q) + 28), 0u);  // cleared for the new result
  EXPECT_EQ(q.sequence, 3u);
  // The device counter advances unmasked; only the query's copy is cut to 10 bits.
  EXPECT_EQ(device->querySequence, 0x404u);
  // Flag 0x2 alone means begun and 0x4 alone means ended; both together mean the result has been
  // read.
  EXPECT_EQ(q.flags, 0x2u);
  ASSERT_EQ(cilEndQuery(device.get(), &q), 0);
  EXPECT_EQ(q.flags, 0x4u);
  // Begin sets 0x200000 in the select word 0x510B5800 and end sets 0x600000, each with sequence 3
  // in the low bits. Both occlusion packets carry the slot's start, 32, whereas the other counter
  // types end 16 bytes further on.
  EXPECT_EQ(flushWords(), (Words{0x512B5803, 32, 0x516B5803, 32}));
  const RenderCall& r = kernel.renders.back();
  ASSERT_EQ(r.patchCount, 2u);
  EXPECT_EQ(r.patches[0].DriverId, 100u);
  // Patch offsets count bytes, so the two address words, dwords 1 and 3, are at 4 and 12.
  EXPECT_EQ(r.patches[0].PatchOffset, 4u);
  EXPECT_EQ(r.patches[0].AllocationOffset, 32u);
  EXPECT_EQ(r.patches[1].PatchOffset, 12u);

  EXPECT_EQ(cilGetQueryData(device.get(), &q), 1u);
  put64(slotOf(q), 1000);
  put64(slotOf(q) + 16, 1600);
  put32(slotOf(q) + 28, 1);
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 0u);
  EXPECT_EQ(q.results[0].begin, 1000u);
  EXPECT_EQ(q.results[0].end, 1600u);
  EXPECT_EQ(q.flags, 0x6u);
  EXPECT_EQ(get32(slotOf(q) + 28), 0u);
  // The completion word is already back to 0 here, so this answer must come from the query's flags
  // and not from the slot.
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 0u);  // read once; stays read
}

TEST_F(CilQueries, QueryBegunTwiceWaitsForTheDeviceFence) {
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(device.get(), 2, 0, &q), 0);
  device->queryFence = 0x80000005;
  ASSERT_EQ(cilBeginQuery(device.get(), &q), 0);
  put64(slotOf(q), 77);  // the first begin landed
  // A second begin without an end adds flag 0x8 to 0x2, and the slot is left alone because the
  // first begin may already have written there.
  ASSERT_EQ(cilBeginQuery(device.get(), &q), 0);
  EXPECT_EQ(q.flags, 0xAu);
  EXPECT_EQ(get32(slotOf(q)), 77u);  // not cleared while begun
  ASSERT_EQ(cilEndQuery(device.get(), &q), 0);
  // Ending such a query takes the current device fence value and then advances the counter. The
  // fence packet follows the end packet and targets address 0, the device's slot.
  EXPECT_EQ(q.fenceNumber, 0x80000005u);
  EXPECT_EQ(device->queryFence, 0x80000006u);
  EXPECT_EQ(flushWords(),
            (Words{0x51005800, 32, 0x51005800, 32, 0x51005800, 48, 0x43000001, 0, 0x80000005, 0}));

  put32(slotOf(q) + 28, 1);
  put32(deviceSlot(), 0x80000004);  // not yet
  // The completion word is set, but with 0x8 pending the result also has to wait until the device
  // fence reaches the query's number.
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 1u);
  put32(deviceSlot(), 0x80000005);
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 0u);
  EXPECT_EQ(q.flags, 0x6u);  // the wait is over
}

TEST_F(CilQueries, TwoGpusAreDoneOnlyWhenBothCompleted) {
  device->gpuCount = 2;
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(device.get(), 7, 0, &q), 0);
  EXPECT_EQ(q.gpuMask, 3u);
  // Marks the query as ended by hand, so read-back is tested without sending any packets.
  q.flags = 0x4;
  put64(slotOf(q, 0), 1);
  put64(slotOf(q, 0) + 16, 11);
  put32(slotOf(q, 0) + 28, 1);
  // GPU 1 has not set its completion word, so one finished GPU out of mask 3 is not enough.
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 1u);
  put64(slotOf(q, 1), 2);
  put64(slotOf(q, 1) + 16, 22);
  put32(slotOf(q, 1) + 28, 1);
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 0u);
  EXPECT_EQ(q.results[0].end, 11u);
  EXPECT_EQ(q.results[1].begin, 2u);
  EXPECT_EQ(q.results[1].end, 22u);
}

TEST_F(CilQueries, EventQueryPassesWhenItsFenceLands) {
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(device.get(), 0, 0, &q), 0);
  device->queryFence = 9;
  // An event query needs no begin; its end only writes a fence value to the slot, at 32 + 16 = 48.
  ASSERT_EQ(cilEndQuery(device.get(), &q), 0);
  EXPECT_EQ(q.sequence, 9u);
  EXPECT_EQ(device->queryFence, 10u);
  EXPECT_EQ(get32(slotOf(q) + 16), 8u);  // the previous value, so nothing stale passes
  EXPECT_EQ(flushWords(), (Words{0x43000001, 48, 9, 0}));
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 1u);
  EXPECT_EQ(q.results[0].begin, 0u);
  put32(slotOf(q) + 16, 9);
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 0u);
  // For an event query the begin result serves as a passed flag, 0 or 1, and not as a counter.
  EXPECT_EQ(q.results[0].begin, 1u);
  EXPECT_EQ(q.flags & 0x6, 0x6u);
}

TEST_F(CilQueries, OnDemandPoolIsUnmappedAfterReading) {
  // The setting has to be in place before the pool is initialised for its blocks to be mapped on
  // demand.
  readSettings({{"ZTGDW_DefaultPoolSettings", 1}});
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(device.get(), 4, 0, &q), 0);
  ASSERT_EQ(cilBeginQuery(device.get(), &q), 0);
  ASSERT_EQ(cilEndQuery(device.get(), &q), 0);
  EXPECT_EQ(device->queryPool->blocks[0]->mapped, nullptr);
  put32(slotOf(q) + 28, 1);
  EXPECT_EQ(cilGetQueryData(device.get(), &q), 0u);
  EXPECT_EQ(device->queryPool->blocks[0]->mapped, nullptr);
  // Each mapping made to clear or read a slot must be paired with an unlock, or the counts would
  // differ.
  EXPECT_EQ(kernel.locks.size(), kernel.unlocks.size());
}

TEST_F(CilQueries, Class14PacketsFollowTheQueryState) {
  useClass(14);
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(device.get(), 6, 0, &q), 0);
  // Begin and end each take a new fence value, 1 and then 2, so the waits of one packet cannot be
  // met by the fences of the other.
  ASSERT_EQ(cilBeginQuery(device.get(), &q), 0);
  ASSERT_EQ(cilEndQuery(device.get(), &q), 0);
  // The state word's counter selection, fenced on engines 5, 9 and 8, ahead
  // of each counter packet.
  EXPECT_EQ(flushWords(), (Words{0x25007480, 0x2000,     0x44020001, 0x44030001, 0x440A0001, 0x440B0001,
                                 0x440C0001, 0x440D0001, 0x51022C00, 32,         0x25007480, 0x2000,
                                 0x44020002, 0x44030002, 0x440A0002, 0x440B0002, 0x440C0002, 0x440D0002,
                                 0x51022C00, 48}));
}

TEST_F(CilQueries, ConditionalRendering) {
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(device.get(), 4, kCilQueryNoWait, &q), 0);
  q.counterSelect = 0x516B5800;
  // Conditional rendering reports success as 1, unlike query begin and end, which return 0.
  EXPECT_EQ(cilBeginConditionalRender(&q, device.get()), 1);
  EXPECT_EQ(device->predicateActive, 1u);
  EXPECT_EQ(cilEndConditionalRender(&q, device.get()), 1);
  EXPECT_EQ(device->predicateActive, 0u);
  // Clearing the flags drops no-wait, so the next begin packet lacks bit 0x100000: 0x518B1400
  // instead of 0x519B1400.
  q.flags = 0;
  EXPECT_EQ(cilBeginConditionalRender(&q, device.get()), 1);
  EXPECT_EQ(flushWords(), (Words{0x519B1400, 0, 0x51DB1400, 0, 0x518B1400, 0}));
}

TEST_F(CilQueries, NoRoomInTheCommandBuffer) {
  ASSERT_EQ(cilInitQueryPool(4096, device.get()), 0);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(device.get(), 4, 0, &q), 0);
  const uint32_t size = context.engines[0].bufferSize;
  context.engines[0].bufferSize = 13;  // 2 dwords fit beside what is kept back, 9 never
  EXPECT_EQ(cilBeginQuery(device.get(), &q), kFail);
  EXPECT_EQ(cilBeginConditionalRender(&q, device.get()), 1);  // two dwords still fit
  context.engines[0].bufferSize = 12;
  EXPECT_EQ(cilEndConditionalRender(&q, device.get()), kFail);
  // A failed end leaves the predicate marked active, since no packet was written to switch it off.
  EXPECT_EQ(device->predicateActive, 1u);
  context.engines[0].bufferSize = size;
}

}  // namespace
}  // namespace zticd
