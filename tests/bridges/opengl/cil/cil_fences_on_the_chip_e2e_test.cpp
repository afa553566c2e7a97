// The chip-interface layer's fences and event queries over the built kernel
// driver and the chip: a pipeline flush and the sync-object write that ends
// every submitted buffer run on the chip, the fence test sees the value once
// the chip has run, and an event query's slot is written by the chip.
// Nothing completes before the chip runs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "alloc_kernel_fixture.h"
#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cil_queries.h"
#include "cil/cil_slot_pool.h"
#include "cil/os/os_lock.h"

namespace zticd {
namespace {

CilDevice* fencedDevice = nullptr;

// The back end's fence hooks over a sync object of the device.
void emitSyncFence(CmContext*, void* fence, uint32_t low, uint32_t high, uint32_t** cursor) {
  EXPECT_EQ(cilEmitSyncWrite(fencedDevice, static_cast<CilSyncObject*>(fence), low, high, cursor), 0);
}
uint64_t syncFenceCompleted(CmContext*, void* fence) {
  uint64_t value = 0;
  cilReadSyncObject(fencedDevice, static_cast<CilSyncObject*>(fence), &value);
  return value;
}

class CilFencesOnTheChip : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    probePointChipAtGart();
    openCommandBuffer();
    device.cmContext = &context;
    device.chipClass = &chip;
    device.gpuCount = 1;
    chip.chipClass = kCilChipClass16;
    cilFillControlWords(&device);
    fencedDevice = &device;
  }
  void TearDown() override {
    context.fenceObjects[0] = nullptr;
    if (sync) cilDestroySyncObject(&device, sync);
    if (device.queryPool) cilSlotPoolDestroy(&device, &device.queryPool);
    fencedDevice = nullptr;
    AllocKernelTest::TearDown();
  }
  // Two register writes the chip runs.
  void queueRegisterWrites(uint32_t value) {
    uint32_t* p = nullptr;
    CmSpaceRequest request = {0, 4, 0, 0, &p, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    const uint32_t words[4] = {0x24000100, value, 0x24000104, value + 1};
    std::memcpy(p, words, sizeof(words));
    ASSERT_EQ(cmCommitSpace(&context, &request), 0);
  }

  CilChipClassRecord chip = {};
  CilDevice device = {};
  CilSyncObject* sync = nullptr;
};

TEST_F(CilFencesOnTheChip, EachBuffersSyncWriteLandsWhenTheChipRunsAndTheFenceTestSeesIt) {
  ASSERT_EQ(cilCreateSyncObject(&device, &sync, 0), 0);
  ASSERT_NE(sync->mapped, nullptr);
  context.fenceObjects[0] = sync;
  context.fenceEmit = emitSyncFence;
  context.fenceCompleted = syncFenceCompleted;
  const uint64_t address = probeAllocationAddress(sync->allocation.allocation->kernelHandle);
  ASSERT_NE(address, 0u);

  for (uint32_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    queueRegisterWrites(0x100 * round);
    ASSERT_EQ(cilEmitPipelineFlush(&device, nullptr), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    ASSERT_EQ(context.fenceValues[0], round);
    // Behind the opening dwords: the register writes, the pipeline flush
    // (its control words and the waits and flushes of engines 5 and 8), and
    // the sync write with the value's address as the kernel driver patched it.
    const KernelSubmission s = probeSubmissions().back();
    ASSERT_EQ(s.patchStatus, 0);
    const std::vector<uint32_t> expected = {
        0x24000100, 0x100 * round, 0x24000104, 0x100 * round + 1,
        0x54001408, 0x54001803, 0x54001804, 0x54001808, 0x54001C03, 0x54001C04, 0x54005803,
        0x55000008, 1, 0x55360004, 1, 0x18040000, 0x54000802, 0x54000801,
        0x55000008, 8, 0x55220004, 8, 0x18040000,
        0x43000001, static_cast<uint32_t>(address), round, 0};
    ASSERT_GE(s.dma.size(), 16 + expected.size() * 4);
    std::vector<uint32_t> words(expected.size());
    std::memcpy(words.data(), s.dma.data() + 16, words.size() * 4);
    EXPECT_EQ(words, expected);

    EXPECT_EQ(cilFenceReached(&device, sync, round, 0), 0u) << "the chip has not run yet";
    EXPECT_EQ(cilFenceReached(&device, sync, round - 1, 0), 1u);
    EXPECT_GT(probeRunChip(), 0u);
    EXPECT_EQ(probeCompletedFence(), probeSubmittedFence()) << "the kernel's own fence completed too";
    EXPECT_EQ(cilFenceReached(&device, sync, round, 0), 1u);
    EXPECT_EQ(cilFenceReached(&device, sync, round + 1, 0), 0u);
    EXPECT_EQ(cilFenceReached(&device, sync, round, 1), 0u) << "the high word takes part";
    EXPECT_EQ(syncFenceCompleted(&context, sync), round);
  }
}

// A client that waits for a fence the way the sub-allocator does, polling
// the clock in steps of 100 microseconds, sees it land without anyone
// running the chip for it: the graphics kernel runs the adapter's queued
// work once a virtual millisecond of polling has passed, no sooner.
TEST_F(CilFencesOnTheChip, TheChipRunsTheBufferWhileTheClientPollsTheClock) {
  ASSERT_EQ(cilCreateSyncObject(&device, &sync, 0), 0);
  context.fenceObjects[0] = sync;
  context.fenceEmit = emitSyncFence;
  context.fenceCompleted = syncFenceCompleted;
  for (uint32_t round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    queueRegisterWrites(0x200 * round);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    EXPECT_EQ(cilFenceReached(&device, sync, round, 0), 0u) << "nothing ran at the submission";
    uint32_t polls = 0;
    while (!cilFenceReached(&device, sync, round, 0) && polls < 100) {
      osWaitMicroseconds(100);
      ++polls;
    }
    EXPECT_GE(polls, 1u);
    EXPECT_LE(polls, 11u) << "within a millisecond of polling";
    EXPECT_EQ(syncFenceCompleted(&context, sync), round);
    EXPECT_EQ(probeCompletedFence(), probeSubmittedFence()) << "the kernel's fence completed through its DPC";
  }
}

// An event query is begun and ended by two fence writes into its slot: it
// reads as busy until the chip has written the end value.
TEST_F(CilFencesOnTheChip, AnEventQueryCompletesOnceTheChipHasWrittenItsSlot) {
  ASSERT_EQ(cilInitQueryPool(4096, &device), 0);
  device.queryFence = 0x20;  // a fence number the zeroed slot does not hold
  CilQuery q;
  ASSERT_EQ(cilInitQuery(&device, 0, 0, &q), 0);
  ASSERT_EQ(cilBeginQuery(&device, &q), 0);
  ASSERT_EQ(cilEndQuery(&device, &q), 0);
  EXPECT_EQ(q.sequence, 0x20u);
  EXPECT_EQ(device.queryFence, 0x21u);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(probeSubmissions().back().patchStatus, 0);

  EXPECT_EQ(cilGetQueryData(&device, &q), 1u);
  EXPECT_EQ(q.flags & 0x6u, 0x4u);
  EXPECT_GT(probeRunChip(), 0u);
  EXPECT_EQ(cilGetQueryData(&device, &q), 0u);
  EXPECT_EQ(q.flags & 0x6u, 0x6u);
  EXPECT_EQ(q.results[0].begin, 1u) << "passed";
  EXPECT_EQ(cilGetQueryData(&device, &q), 0u) << "a read result stays read";
  cilReleaseQuerySlot(&device, &q);
}

// Occlusion queries (type 4) on the chip: the begin and end counter words
// reach the chip with the slot's address patched in, the query is busy until
// the chip has run, and then holds the chip's sample count. The chip's count
// runs on from row to row; a query begun twice also waits for the device
// fence its end writes.
TEST_F(CilFencesOnTheChip, AnOcclusionQueryReadsTheSamplesTheChipCounted) {
  ASSERT_EQ(cilInitQueryPool(4096, &device), 0);
  device.queryFence = 0x20;  // a fence number the zeroed device slot does not hold
  const uint64_t pool = probeAllocationAddress(device.queryPool->blocks[0]->allocation.allocation->kernelHandle);
  ASSERT_NE(pool, 0u);
  const uint32_t deviceSlot = static_cast<uint32_t>(pool) + device.deviceSlotIndex * 32;
  struct Case {
    const char* name;
    uint64_t samples;
    uint32_t begins;
    std::vector<uint32_t> words;  // S: the query's slot address, D: the device slot's
    CilQueryResult result;
  };
  constexpr uint32_t S = 0xA0000000, D = 0xD0000000;
  const std::vector<Case> cases = {
      {"begin and end", 7, 1, {0x512B5800, S, 0x516B5800, S}, {0, 7}},
      {"begun twice", 3, 2, {0x512B5801, S, 0x512B5802, S, 0x516B5802, S, 0x43000001, D, 0x20, 0}, {7, 10}},
      {"no samples passed", 0, 1, {0x512B5803, S, 0x516B5803, S}, {10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    probeSetChipSamples(c.samples);
    CilQuery q;
    ASSERT_EQ(cilInitQuery(&device, 4, 0, &q), 0);
    for (uint32_t i = 0; i < c.begins; ++i) ASSERT_EQ(cilBeginQuery(&device, &q), 0);
    ASSERT_EQ(cilEndQuery(&device, &q), 0);
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    const KernelSubmission s = probeSubmissions().back();
    ASSERT_EQ(s.patchStatus, 0);
    const uint32_t slot = static_cast<uint32_t>(pool) + q.slotIndex * 32;
    std::vector<uint32_t> expected = c.words;
    for (uint32_t& w : expected) w = w == S ? slot : w == D ? deviceSlot : w;
    ASSERT_GE(s.dma.size(), 16 + expected.size() * 4);
    std::vector<uint32_t> words(expected.size());
    std::memcpy(words.data(), s.dma.data() + 16, words.size() * 4);
    EXPECT_EQ(words, expected);

    EXPECT_EQ(cilGetQueryData(&device, &q), 1u) << "the chip has not run yet";
    EXPECT_GT(probeRunChip(), 0u);
    EXPECT_EQ(cilGetQueryData(&device, &q), 0u);
    EXPECT_EQ(q.flags & 0xEu, 0x6u) << "read, and no longer waiting for the device fence";
    EXPECT_EQ(q.results[0].begin, c.result.begin);
    EXPECT_EQ(q.results[0].end, c.result.end);
    cilReleaseQuerySlot(&device, &q);
  }
}

}  // namespace
}  // namespace zticd
