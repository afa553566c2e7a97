// The chip-interface layer over the built kernel driver: a query's packets
// written through the command manager into a kernel context's command buffer
// (the words it submits and the slot addresses the kernel driver patches
// into them), and large constants copied in through a lock.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "alloc_kernel_fixture.h"
#include "cil/cil_constants.h"
#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "cil/cil_queries.h"
#include "cil/cil_slot_pool.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

class CilQueriesOnTheKernel : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    openCommandBuffer();
    device.cmContext = &context;
    device.chipClass = &chip;
    device.gpuCount = 1;
    chip.chipClass = kCilChipClass16;
    cilFillControlWords(&device);
  }
  void TearDown() override {
    if (device.queryPool) cilSlotPoolDestroy(&device, &device.queryPool);
    AllocKernelTest::TearDown();
  }
  CilChipClassRecord chip = {};
  CilDevice device = {};
};

TEST_F(CilQueriesOnTheKernel, OcclusionQueryPacketsReachTheKernelWithTheSlotAddressPatchedIn) {
  // The pool's first block is created and mapped at once: the kernel locks
  // it only because it is CPU-visible.
  ASSERT_EQ(cilInitQueryPool(4096, &device), 0);
  EXPECT_EQ(kernelCalls.lock, 1u);
  CilQuery q;
  ASSERT_EQ(cilInitQuery(&device, 4, 0, &q), 0);
  ASSERT_EQ(q.slotIndex, 1u);  // slot 0 is the device's own
  device.querySequence = 0x403;  // low 10 bits: 3, in the packets' low bits
  ASSERT_EQ(cilBeginQuery(&device, &q), 0);
  ASSERT_EQ(cilEndQuery(&device, &q), 0);
  EXPECT_EQ(q.flags, 0x4u);

  // The slot block is a dedicated kernel allocation of its own.
  const SvcAllocation* block = device.queryPool->blocks[q.slotBlock]->allocation.allocation;
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->subAllocated, 0u);
  const D3DKMT_HANDLE handle = block->kernelHandle;
  EXPECT_EQ(kernelSize(handle), 4096u);

  const size_t before = probeSubmissions().size();
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  const std::vector<KernelSubmission> submissions = probeSubmissions();
  ASSERT_EQ(submissions.size(), before + 1);
  const KernelSubmission& s = submissions.back();
  EXPECT_EQ(s.renderStatus, 0);
  EXPECT_EQ(s.patchStatus, 0);
  // Behind the four opening dwords (which the kernel driver consumes): the
  // begin and end packets, each with the address of the query's slot (32
  // bytes into the block) patched in.
  ASSERT_GE(s.dma.size(), 32u);
  Words dma(8);
  std::memcpy(dma.data(), s.dma.data(), 32);
  const uint64_t address = probeAllocationAddress(handle);
  ASSERT_NE(address, 0u);
  ASSERT_LT(address + 32, 0x100000000ull);
  const uint32_t slot = static_cast<uint32_t>(address + 32);
  EXPECT_EQ(Words(dma.begin() + 4, dma.end()), (Words{0x512B5803, slot, 0x516B5803, slot}));
}

// Constants above 16 KB are copied in through a lock of their own buffer:
// the kernel driver grants it, and the bytes land in the allocation.
TEST_F(CilQueriesOnTheKernel, LargeConstantsAreCopiedIntoAKernelAllocation) {
  for (uint32_t type : {0xFFFFu, 0xFFFEu, 0x0003u}) {
    SCOPED_TRACE(type);
    Words data(16388 / 4);
    for (uint32_t i = 0; i < data.size(); ++i) data[i] = 0xC0000000 + i;
    CilConstantBlock block = {};
    block.typeWord = type;
    block.data = data.data();
    block.size = 16388;
    block.dirty = 1;
    const uint32_t locks = kernelCalls.lock;
    ASSERT_EQ(cilUploadConstants(&device, &block, nullptr), 0);
    EXPECT_EQ(kernelCalls.lock, locks + 1);
    ASSERT_NE(block.allocation.allocation, nullptr);
    EXPECT_EQ(kernelSize(block.allocation.allocation->kernelHandle), 16396u);
    MmLockRequest lock = {};
    lock.allocation = block.allocation.allocation;
    ASSERT_EQ(mmLock(&context, &lock), 0);
    ASSERT_NE(lock.cpuAddress, nullptr);
    EXPECT_EQ(std::memcmp(lock.cpuAddress, data.data(), 16388), 0);
    SvcAllocation* one = block.allocation.allocation;
    MmUnlockRequest unlock = {1, &one};
    EXPECT_EQ(mmUnlock(&context, &unlock), 0);
    EXPECT_EQ(cilFreeGpuMemory(&block.allocation, &device), 0);
  }
}

}  // namespace
}  // namespace zticd
