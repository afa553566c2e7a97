// GPU slot pools: blocks and slots, mapping at once or on demand, failures,
// destruction; the touch of allocations, the fence test and the upload ring.
#include <gtest/gtest.h>

#include <vector>

#include "cil/cil_queries.h"
#include "cil/cil_slot_pool.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

using Ids = std::vector<uint32_t>;

class CilSlotPools : public CilDeviceTest {
 protected:
  void TearDown() override {
    if (pool) cilSlotPoolDestroy(device.get(), &pool);
    CilDeviceTest::TearDown();
  }
  CilSlotPool* pool = nullptr;
};

TEST_F(CilSlotPools, SlotsComeFromBlocksOfOneAllocationEach) {
  pool = cilSlotPoolCreate(256, 4);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->slotBytes, 64u);
  EXPECT_EQ(pool->currentBlock, -1);
  struct Row {
    uint32_t block, slot, offset;
  };
  const Row rows[] = {{0, 0, 0}, {0, 1, 64}, {0, 2, 128}, {0, 3, 192}, {1, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.offset);
    uint32_t b = 9, s = 9;
    ASSERT_EQ(cilSlotAlloc(device.get(), pool, &b, &s), 0);
    EXPECT_EQ(b, r.block);
    EXPECT_EQ(s, r.slot);
    EXPECT_EQ(pool->currentBlock, static_cast<int32_t>(r.block));
    uint8_t* address = nullptr;
    EXPECT_EQ(cilSlotAddress(device.get(), pool, b, s, &address), memoryOf(&pool->blocks[b]->allocation) + r.offset);
    EXPECT_EQ(address, memoryOf(&pool->blocks[b]->allocation) + r.offset);
  }
  // Each block is one dedicated, CPU-visible kernel allocation of 256 bytes
  // in segment 2, buffer kind 100, driver bits 1-2 of the request flags 0x56.
  ASSERT_EQ(kernel.createdAllocations.size(), 2u);
  for (uint32_t b = 0; b < 2; ++b) {
    const CilAllocRecord& r = pool->blocks[b]->allocation;
    ASSERT_NE(r.allocation, nullptr);
    EXPECT_EQ(r.allocation->kernelHandle, kernel.createdAllocations[b]);
    EXPECT_EQ(r.allocation->subAllocated, 0u);
    EXPECT_EQ(r.size, 256u);
    EXPECT_EQ(r.classCode, 100u);
    EXPECT_EQ(r.resource, nullptr);
    const AllocationPrivateData data = privateDataOf(&r);
    EXPECT_EQ(data.size, 256u);
    EXPECT_EQ(data.readSegmentSet, 2u);
    EXPECT_EQ(data.writeSegmentSet, 2u);
    EXPECT_EQ(data.driverFlags & 0x180, 0x180u);
    EXPECT_EQ(data.flags & 0x1, 0x1u);  // CPU-visible: the CPU maps the block
  }
  // Mapped at once when the pool settings are not 1; unmapping is for the
  // on-demand form only.
  EXPECT_EQ(kernel.locks.size(), 2u);
  uint8_t* address = pool->blocks[0]->mapped;
  cilSlotUnmap(pool, device.get(), 0, &address);
  EXPECT_NE(pool->blocks[0]->mapped, nullptr);
  EXPECT_NE(address, nullptr);

  // Blocks are searched in ring order from the current one: block 1 fills
  // up first, then block 0's freed slot is handed out again.
  cilSlotFree(pool, 0, 2);
  const Row next[] = {{1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {0, 2, 0}};
  for (const Row& r : next) {
    uint32_t b = 9, s = 9;
    ASSERT_EQ(cilSlotAlloc(device.get(), pool, &b, &s), 0);
    EXPECT_EQ(b, r.block);
    EXPECT_EQ(s, r.slot);
  }
  EXPECT_EQ(kernel.createdAllocations.size(), 2u);

  const Ids ids = {pool->blocks[0]->allocation.allocation->kernelHandle,
                   pool->blocks[1]->allocation.allocation->kernelHandle};
  EXPECT_EQ(cilSlotPoolDestroy(device.get(), &pool), 0);
  EXPECT_EQ(pool, nullptr);
  EXPECT_EQ(kernel.unlocks, ids);
  EXPECT_EQ(destroyedHandles(), ids);
  EXPECT_TRUE(kernel.allocations.empty());
}

TEST_F(CilSlotPools, OneSlotPerBlockTakesANewBlockForEverySlot) {
  pool = cilSlotPoolCreate(512, 1);
  ASSERT_NE(pool, nullptr);
  for (uint32_t i = 0; i < 20; ++i) {  // past the first 16 block entries
    uint32_t b = 99, s = 99;
    ASSERT_EQ(cilSlotAlloc(device.get(), pool, &b, &s), 0);
    EXPECT_EQ(b, i);
    EXPECT_EQ(s, 0u);
  }
  EXPECT_EQ(kernel.createdAllocations.size(), 20u);
  EXPECT_EQ(cilSlotPoolCreate(512, 0), nullptr);
}

TEST_F(CilSlotPools, OnDemandPoolsMapOnlyWhileAnAddressIsAsked) {
  readSettings({{"ZTGDW_DefaultPoolSettings", 1}});
  pool = cilSlotPoolCreate(128, 2);
  uint32_t b = 9, s = 9;
  ASSERT_EQ(cilSlotAlloc(device.get(), pool, &b, &s), 0);
  EXPECT_TRUE(kernel.locks.empty());
  EXPECT_EQ(pool->blocks[0]->mapped, nullptr);
  ASSERT_EQ(cilSlotAlloc(device.get(), pool, &b, &s), 0);
  uint8_t* address = nullptr;
  ASSERT_NE(cilSlotAddress(device.get(), pool, b, s, &address), nullptr);
  EXPECT_EQ(address, memoryOf(&pool->blocks[0]->allocation) + 64);
  EXPECT_EQ(kernel.locks.size(), 1u);
  cilSlotUnmap(pool, device.get(), b, &address);
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(pool->blocks[0]->mapped, nullptr);
  EXPECT_EQ(kernel.unlocks.size(), 1u);
  // A block that cannot be mapped gives no address.
  kernel.lockStatuses = {static_cast<NTSTATUS>(0xC0000017u)};
  EXPECT_EQ(cilSlotAddress(device.get(), pool, b, s, &address), nullptr);
  EXPECT_EQ(address, nullptr);
  // Nor does a block or slot the pool does not have.
  EXPECT_EQ(cilSlotAddress(device.get(), pool, 1, 0, &address), nullptr);
  EXPECT_EQ(cilSlotAddress(device.get(), pool, 0, 2, &address), nullptr);
}

TEST_F(CilSlotPools, FailuresComeBackUnchanged) {
  struct Row {
    const char* name;
    HRESULT allocStatus, lockStatus;
    uint32_t frees;
  };
  const Row rows[] = {
      {"allocation refused", static_cast<HRESULT>(0x8007000Eu), 0, 0},
      {"lock refused", 0, static_cast<HRESULT>(0xC01E0005u), 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    kernel.destroyedAllocations.clear();
    // A refused creation is tried once more after a submission.
    if (r.allocStatus) kernel.createAllocationStatuses = {r.allocStatus, r.allocStatus};
    if (r.lockStatus) kernel.lockStatuses = {r.lockStatus};
    pool = cilSlotPoolCreate(64, 2);
    uint32_t b = 9, s = 9;
    EXPECT_EQ(cilSlotAlloc(device.get(), pool, &b, &s), r.allocStatus ? r.allocStatus : r.lockStatus);
    EXPECT_EQ(pool->blockCount, 0u);
    EXPECT_EQ(pool->currentBlock, -1);
    EXPECT_EQ(kernel.destroyedAllocations.size(), r.frees);  // no GPU memory left behind
    EXPECT_TRUE(kernel.allocations.empty());
    cilSlotPoolDestroy(device.get(), &pool);
  }
}

TEST_F(CilSlotPools, TouchLocksAndUnlocksEveryAllocationInTurn) {
  pool = cilSlotPoolCreate(64, 1);
  uint32_t b, s;
  ASSERT_EQ(cilSlotAlloc(device.get(), pool, &b, &s), 0);
  ASSERT_EQ(cilSlotAlloc(device.get(), pool, &b, &s), 0);
  kernel.locks.clear();
  kernel.lockFlags.clear();
  CilAllocRecord records[3] = {pool->blocks[0]->allocation, {}, pool->blocks[1]->allocation};
  const Ids ids = {records[0].allocation->kernelHandle, records[2].allocation->kernelHandle};
  EXPECT_EQ(cilTouchAllocations(device.get(), records, 0), 0);
  EXPECT_EQ(cilTouchAllocations(device.get(), records + 1, 1), 0);  // nothing held
  EXPECT_TRUE(kernel.locks.empty());
  kernel.unlocks.clear();
  EXPECT_EQ(cilTouchAllocations(device.get(), records, 3), 0);
  EXPECT_EQ(kernel.locks, ids);
  EXPECT_EQ(kernel.lockFlags, Ids({0x10, 0x10}));
  EXPECT_EQ(kernel.unlocks, ids);
  kernel.locks.clear();
  kernel.lockStatuses = {static_cast<NTSTATUS>(0xC01E0005u)};
  EXPECT_EQ(cilTouchAllocations(device.get(), records, 3), static_cast<HRESULT>(0xC01E0005u));
  EXPECT_EQ(kernel.locks.size(), 1u);  // stops at the first failure
}

TEST_F(CilSlotPools, FenceReachedComparesSixtyFourBits) {
  CilSyncObject* fence = nullptr;
  ASSERT_EQ(cilCreateSyncObject(device.get(), &fence, 0), 0);
  *fence->mapped = 0x0000000200000005ull;
  struct Row {
    uint32_t low, high, reached;
  };
  const Row rows[] = {{5, 2, 1}, {4, 2, 1}, {6, 2, 0}, {0xFFFFFFFF, 1, 1}, {0, 3, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.high << ":" << r.low);
    EXPECT_EQ(cilFenceReached(device.get(), fence, r.low, r.high), r.reached);
  }
  EXPECT_EQ(cilFenceReached(device.get(), nullptr, 0, 0), 0u);  // a failed read
  EXPECT_EQ(cilDestroySyncObject(device.get(), fence), 0);
}

TEST_F(CilSlotPools, UploadRingIsNeverEnabled) {
  CilUploadRequest request = {4096, 0};
  EXPECT_EQ(cilUploadRingAlloc(device.get(), &request), static_cast<HRESULT>(0x80004005u));
  request.size = 0;
  EXPECT_EQ(cilUploadRingAlloc(device.get(), &request), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(cilUploadRingClose(device.get()), static_cast<HRESULT>(0x80004005u));
}

}  // namespace
}  // namespace zticd
