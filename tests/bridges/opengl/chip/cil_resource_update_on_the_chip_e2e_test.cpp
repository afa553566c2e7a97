// Resource data updates on the built kernel driver and the chip: a byte
// pattern written inline and one staged through a staging allocation and
// the copy engine both land in a video-memory allocation, and the staging
// allocation outlives the buffer that copies from it until that buffer's
// fence has passed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/cil/alloc_kernel_fixture.h"
#include "cil/cil_device.h"
#include "cil/cil_device_open.h"
#include "cil/cil_packets.h"
#include "chip/cil_register_defaults.h"
#include "cil/cil_resource_destroy.h"
#include "chip/cil_resource_update.h"

namespace zticd {
namespace {

class CilResourceUpdateOnTheChip : public AllocKernelTest {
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
    CilAllocDesc desc = {0x10000, kCilDefaultBufferFlags, 0, kCilDeviceBufferKind, nullptr, &target, 1, 0};
    ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    probeClearChipLogs();
  }
  void TearDown() override {
    cilRetireResources(&device, 1);
    if (target.allocation) cilFreeGpuMemory(&target, &device);
    AllocKernelTest::TearDown();
  }
  static std::vector<uint8_t> pattern(uint32_t size, uint32_t seed) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + seed) ^ (i >> 8));
    return bytes;
  }
  std::vector<uint8_t> readBack(uint32_t offset, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    const uint64_t address = probeAllocationAddress(target.allocation->kernelHandle);
    EXPECT_TRUE(probeChipRead(address + offset, bytes.data(), size));
    return bytes;
  }
  void runToCompletion() {
    ASSERT_EQ(cmSubmitBuffer(&context), 0);
    ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
    EXPECT_GT(probeRunChip(), 0u);
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }

  CilChipClassRecord chip = {};
  CilDevice device = {};
  CilAllocRecord target = {};
};

TEST_F(CilResourceUpdateOnTheChip, InlineAndStagedUploadsReadBackEqual) {
  struct Row {
    const char* name;
    uint32_t chipClass;
    uint32_t inlineLimit;
    uint32_t offset, size;
    uint32_t creates;  // staging allocations made
  };
  // Staged copies use the copy engine's dword form on chip class 14.
  const Row rows[] = {
      {"inline, one packet", 16, 0x10000, 64, 1024, 0},
      {"inline, two packets", 16, 0x10000, 4096, 4104, 0},
      {"staged through the copy engine", 14, 0, 128, 20000, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    chip.chipClass = r.chipClass;
    cilFillControlWords(&device);
    device.inlineUploadLimit = r.inlineLimit;
    const std::vector<uint8_t> bytes = pattern(r.size, r.offset);
    CilUpdateRequest q = {};
    q.target = &target;
    q.targetOffset = r.offset;
    q.source = bytes.data();
    q.byteCount = r.size;
    const uint32_t creates = kernelCalls.create;
    ASSERT_EQ(cilUpdateResourceData(&q, &device, nullptr), 0);
    EXPECT_EQ(kernelCalls.create - creates, r.creates);
    EXPECT_EQ(q.staging, nullptr);
    runToCompletion();
    EXPECT_EQ(readBack(r.offset, r.size), bytes);
  }
}

// The staging allocation is released only once the chip has passed the
// fence of the buffer that copies from it.
TEST_F(CilResourceUpdateOnTheChip, TheStagingAllocationWaitsForTheCopysFence) {
  chip.chipClass = kCilChipClass14;
  cilFillControlWords(&device);
  const std::vector<uint8_t> bytes = pattern(9000, 3);
  CilUpdateRequest q = {};
  q.target = &target;
  q.source = bytes.data();
  q.byteCount = 9000;
  const uint32_t creates = kernelCalls.create;
  ASSERT_EQ(cilUpdateResourceData(&q, &device, nullptr), 0);
  ASSERT_EQ(kernelCalls.create, creates + 1);
  const uint32_t destroys = kernelCalls.destroy;
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  const uint64_t fence = context.fenceValues[0];
  EXPECT_EQ(kernelCalls.destroy, destroys) << "still ahead of the chip";

  // Another allocation made meanwhile cannot take the staging memory.
  testFences.completed[0] = fence - 1;
  EXPECT_EQ(cilRetireResources(&device, 0), 1u);
  EXPECT_EQ(kernelCalls.destroy, destroys);
  EXPECT_GT(probeRunChip(), 0u);
  EXPECT_EQ(readBack(0, 9000), bytes);

  testFences.completed[0] = fence;
  EXPECT_EQ(cilRetireResources(&device, 0), 0u);
  EXPECT_EQ(kernelCalls.destroy, destroys + 1);
}

}  // namespace
}  // namespace zticd
