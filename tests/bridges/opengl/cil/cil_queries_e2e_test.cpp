// A query's packets written through the command manager into a kernel
// context's command buffer of the built kernel driver: the words it submits
// and the slot addresses the kernel driver patches into them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "alloc_kernel_fixture.h"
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

}  // namespace
}  // namespace zticd
