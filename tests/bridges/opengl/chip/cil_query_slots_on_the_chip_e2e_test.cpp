// Counter slots on the built kernel driver and the chip: the dump packets of
// a counter and a register snapshot carry the counter pool block's GPU
// address plus each dump's offset once the kernel driver patched them, the
// chip runs them, and the read-back locks the block through the kernel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "cil/cil_device.h"
#include "cil/cil_packets.h"
#include "chip/cil_query_slots.h"
#include "cil/cil_slot_pool.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

class CilQuerySlotsOnTheChip : public AllocKernelTest {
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
    probeClearChipLogs();
  }
  void TearDown() override {
    if (device.counterPool) cilSlotPoolDestroy(&device, &device.counterPool);
    AllocKernelTest::TearDown();
  }
  Words lastDma() {
    const std::vector<KernelSubmission> all = probeSubmissions();
    const KernelSubmission& s = all.back();
    EXPECT_EQ(s.patchStatus, 0);
    Words w(s.dma.size() / 4);
    std::memcpy(w.data(), s.dma.data(), w.size() * 4);
    return w;
  }
  CilChipClassRecord chip = {};
  CilDevice device = {};
};

TEST_F(CilQuerySlotsOnTheChip, DumpAddressesArePatchedToTheSlotsArea) {
  CilQuerySlot first = {}, second = {};
  ASSERT_EQ(cilAllocQuerySlot(&first, &device, 0x508), 0);
  ASSERT_EQ(cilAllocQuerySlot(&second, &device, 36), 0);
  ASSERT_EQ(second.dataIndex, 1u);
  device.snapshotKind = 0;
  ASSERT_EQ(cilEmitCounterSnapshot(&device, &first, nullptr), 0);
  ASSERT_EQ(cilEmitRegisterSnapshot(&device, &second, nullptr), 0);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  const SvcAllocation* block = device.counterPool->blocks[0]->allocation.allocation;
  const uint64_t base = probeAllocationAddress(block->kernelHandle);
  ASSERT_NE(base, 0u);
  ASSERT_LT(base + 1024, 0x100000000ull);
  const uint32_t a = static_cast<uint32_t>(base);

  // Every dump header is followed by the patched address.
  const Words dma = lastDma();
  std::vector<std::pair<uint32_t, uint32_t>> dumps;
  for (size_t i = 4; i + 1 < dma.size(); ++i)
    if ((dma[i] >> 24) == 0x4d) dumps.push_back({dma[i], dma[i + 1]}), ++i;
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {
      {0x4d002940, a}, {0x4d002680, a + 256}, {0x4d002520, a + 296}, {0x4d012800, a + 512}};
  EXPECT_EQ(dumps, expected);

  EXPECT_GT(probeRunChip(), 0u);
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;
}

TEST_F(CilQuerySlotsOnTheChip, ReadBackThroughTheKernelLock) {
  CilQuerySlot slot = {};
  ASSERT_EQ(cilAllocQuerySlot(&slot, &device, 0), 0);
  ASSERT_EQ(cilAllocQuerySlot(&slot, &device, 0), 0);  // the second area
  ASSERT_EQ(slot.dataIndex, 1u);
  MmLockRequest lock = {};
  lock.allocation = device.counterPool->blocks[0]->allocation.allocation;
  ASSERT_EQ(mmLock(&context, &lock), 0);
  auto* bytes = static_cast<uint8_t*>(lock.cpuAddress);
  ASSERT_NE(bytes, nullptr);
  for (uint32_t i = 0; i < 1024; ++i) bytes[i] = static_cast<uint8_t>(i ^ 0x5A);
  SvcAllocation* one = lock.allocation;
  MmUnlockRequest unlock = {1, &one};
  ASSERT_EQ(mmUnlock(&context, &unlock), 0);

  const uint32_t locks = kernelCalls.lock;
  ASSERT_EQ(cilReadQuerySlot(&device, &slot), 0);
  EXPECT_EQ(slot.resultReady, 1u);
  EXPECT_GT(kernelCalls.lock, locks);
  for (uint32_t i = 0; i < 512; ++i) ASSERT_EQ(slot.results[0][i], static_cast<uint8_t>((512 + i) ^ 0x5A)) << i;
  const uint32_t after = kernelCalls.lock;
  ASSERT_EQ(cilReadQuerySlot(&device, &slot), 0);
  EXPECT_EQ(kernelCalls.lock, after);  // the second read copies nothing
}

}  // namespace
}  // namespace zticd
