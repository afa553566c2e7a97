// Releasing an adapter's share of a thread slot at thread detach: the
// process's threads end at the same time and each releases its own slot, so
// the release runs on several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "hw/hw_driver.h"
#include "hw/stub_hw_adapter_neighbours.h"

namespace zticd {
namespace {

TEST(HwThreadSlot, ThreadsReleasingTheirSlotsAtOnceReleaseTheStreamBuffersOfEach) {
  auto adapter = std::make_unique<AdapterRecord>();
  auto info = std::make_unique<AdapterInfo>();
  adapter->info = info.get();
  hwAdapterNeighbourCalls = {};

  // Slots outside the table, and an adapter without its info, release nothing.
  hwReleaseThreadSlot(adapter.get(), -1);
  hwReleaseThreadSlot(adapter.get(), kMaxThreadSlots);
  AdapterRecord unopened = {};
  hwReleaseThreadSlot(&unopened, 3);
  hwReleaseThreadSlot(nullptr, 3);
  EXPECT_TRUE(hwAdapterNeighbourCalls.streamBufferReleases.empty());

  constexpr int kThreads = 8;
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

  std::map<int32_t, int> released;
  for (int32_t slot : hwAdapterNeighbourCalls.streamBufferReleases) ++released[slot];
  EXPECT_EQ(hwAdapterNeighbourCalls.streamBufferReleases.size(), 3200u);
  EXPECT_EQ(released, (std::map<int32_t, int>{
                          {0, 400}, {1, 400}, {2, 400}, {3, 400}, {4, 400}, {5, 400}, {6, 400}, {7, 400}}));
  hwAdapterNeighbourCalls = {};
}

}  // namespace
}  // namespace zticd
