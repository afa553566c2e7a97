// Releasing an adapter's share of a thread slot at thread detach: the
// process's threads end at the same time and each releases its own slot, so
// the release runs on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "cil/os/os_memory.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_driver.h"

namespace zticd {
namespace {

TEST(HwThreadSlot, ThreadsReleasingTheirSlotsAtOnceReleaseTheStreamBuffersOfEach) {
  ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  auto adapter = std::make_unique<AdapterRecord>();
  auto info = std::make_unique<AdapterInfo>();
  adapter->info = info.get();
  constexpr int kThreads = 8;
  // Each slot holds a pair record (its buffers were never made); slot 9
  // holds one that nothing releases.
  for (int slot : {0, 1, 2, 3, 4, 5, 6, 7, 9}) {
    void* block = nullptr;
    ASSERT_EQ(osAllocMem(sizeof(HwStreamBufferPair), 0, &block), kOsMemOk);
    std::memset(block, 0, sizeof(HwStreamBufferPair));
    info->streamBuffers[slot] = static_cast<HwStreamBufferPair*>(block);
  }

  // Slots outside the table, and an adapter without its info, release nothing.
  hwReleaseThreadSlot(adapter.get(), -1);
  hwReleaseThreadSlot(adapter.get(), kMaxThreadSlots);
  AdapterRecord unopened = {};
  hwReleaseThreadSlot(&unopened, 3);
  hwReleaseThreadSlot(nullptr, 3);
  for (int slot = 0; slot < kThreads; ++slot) EXPECT_NE(info->streamBuffers[slot], nullptr) << slot;

  constexpr int kRounds = 400;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int slot = 0; slot < kThreads; ++slot) {
    threads.emplace_back([&adapter, &ready, slot] {
      // All start together, as threads leaving at once do.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) hwReleaseThreadSlot(adapter.get(), slot);
    });
  }
  for (std::thread& t : threads) t.join();

  // Each thread's pair went back to the heap once; the others' stay.
  for (int slot = 0; slot < kThreads; ++slot) EXPECT_EQ(info->streamBuffers[slot], nullptr) << slot;
  ASSERT_NE(info->streamBuffers[9], nullptr);
  hwReleaseThreadSlot(adapter.get(), 9);
  EXPECT_EQ(info->streamBuffers[9], nullptr);
  osDestroyHeap();
}

}  // namespace
}  // namespace zticd
