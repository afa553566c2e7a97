// Constant buffers and their upload: buffer kinds by stage, the resource
// update for small constants, the locked copy for large ones, the packets
// in room of their own or at a caller's cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cil/cil_constants.h"
#include "cil/cil_slot_pool.h"
#include "cil_test_device.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

class CilConstants : public CilDeviceTest {
 protected:
  void TearDown() override {
    if (block.allocation.allocation) cilFreeGpuMemory(&block.allocation, device.get());
    CilDeviceTest::TearDown();
  }
  void use(uint32_t typeWord, uint32_t size) {
    if (block.allocation.allocation) cilFreeGpuMemory(&block.allocation, device.get());
    data.assign(size / 4, 0);
    for (uint32_t i = 0; i < size / 4; ++i) data[i] = 0xC0000000 + i;
    block = {};
    block.typeWord = typeWord;
    block.data = data.data();
    block.size = size;
    block.dirty = 1;
  }
  CilConstantBlock block = {};
  Words data;
};

TEST_F(CilConstants, BufferKindsAndFlagsByStage) {
  struct Row {
    uint32_t typeWord, size, flags, kind;
  };
  const Row rows[] = {
      {0xFFFF, 256, 0x46, 33},  {0xFFFE, 16384, 0x46, 18}, {0x0003, 64, 0x46, 24},
      {0xFFFF, 16388, 0x56, 33},  // above 16 KB: never sub-allocated
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << r.typeWord << " " << std::dec << r.size);
    use(r.typeWord, r.size);
    kernel.createdAllocations.clear();
    ASSERT_EQ(cilAllocConstantBuffer(&block, device.get()), 0);
    ASSERT_EQ(kernel.createdAllocations.size(), 1u);
    ASSERT_NE(block.allocation.allocation, nullptr);
    EXPECT_EQ(block.allocation.allocation->kernelHandle, kernel.createdAllocations[0]);
    EXPECT_EQ(block.allocation.size, r.size + 8);
    EXPECT_EQ(block.allocation.classCode, r.kind);
    EXPECT_EQ(block.allocation.resource, nullptr);
    const AllocationPrivateData p = privateDataOf(&block.allocation);
    EXPECT_EQ(p.size, r.size + 8);
    EXPECT_EQ(p.driverFlags & 0x180, (r.flags & 0x6) << 6);  // request bits 1-2 become driver bits 7-8
    EXPECT_EQ(p.flags & 0x1, 0x1u);  // CPU-visible: large constants are copied in through a lock
  }
}

TEST_F(CilConstants, SmallConstantsGoThroughTheResourceUpdate) {
  device->inlineUploadLimit = 0x10000;
  use(0xFFFF, 512);
  block.gpuPendingMask = 1;
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  EXPECT_EQ(block.gpuPendingMask, 0u);
  cmSubmitBuffer(&context);
  // Pixel constants (update kind 13) go as 2D host data: 128 dwords in one
  // row, then the engine-5 wait and flush and the invalidation of unit 12
  // (over the whole allocation while its address is the kernel's to patch).
  Words words = submitted();
  ASSERT_GE(words.size(), 5u + 6 + 128);
  EXPECT_EQ(Words(words.begin(), words.begin() + 2), Words({0x25000424, 0}));
  EXPECT_EQ(words[2], 0x25016830u);
  EXPECT_EQ(Words(words.begin() + 7, words.begin() + 11), Words({0x11CC2600, 0, 0x2080, 0x14000080}));
  EXPECT_EQ(Words(words.begin() + 11, words.begin() + 11 + 128), data);
  EXPECT_EQ(block.allocation.addressWord, 0u);
  EXPECT_EQ(Words(words.end() - 8, words.end()), Words({0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56003418, 0, 0}));

  // Clean and allocated: nothing more happens.
  const size_t renders = kernel.renders.size();
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  cmSubmitBuffer(&context);
  EXPECT_EQ(kernel.renders.size(), renders);
  EXPECT_EQ(kernel.createdAllocations.size(), 1u);

  // Vertex constants (kind 10): the inline memory write, between the 3D
  // engine's synchronisation.
  use(0xFFFE, 64);
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  cmSubmitBuffer(&context);
  words = submitted();
  const auto header = std::find(words.begin(), words.end(), 0x4144000Fu);
  ASSERT_NE(header, words.end());
  EXPECT_EQ(Words(header + 2, header + 18), data);
  EXPECT_EQ(Words(words.begin(), words.begin() + 5), Words({0x55000008, 1, 0x55360004, 1, 0x18040000}));
  EXPECT_EQ(Words(words.end() - 3, words.end()), Words({0x56002818, 0, 0})) << "unit 3";
}

TEST_F(CilConstants, LargeConstantsAreCopiedThroughALock) {
  use(0x0003, 16388);
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  cmSubmitBuffer(&context);
  EXPECT_EQ(submitted(), Words({0x55000008, 1, 0x55360004, 1, 0x18040000, 0x56002818, 0, 0}))
      << "the invalidation only: no update commands";
  EXPECT_EQ(kernel.lockFlags, Words({0x182}));  // Discard, WriteOnly, NoExistingReference
  EXPECT_EQ(kernel.unlocks.size(), 1u);
  const uint8_t* memory = memoryOf(&block.allocation);
  EXPECT_EQ(std::memcmp(memory, data.data(), 16388), 0);
  EXPECT_EQ(Words(reinterpret_cast<const uint32_t*>(memory + 16388), reinterpret_cast<const uint32_t*>(memory + 16396)),
            Words({0xFFFFFFFF, 0xFFFFFFFF}));
  // Referenced by the command buffer: no NoExistingReference.
  block.dirty = 1;
  block.allocation.allocation->referenceState = 1;
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  EXPECT_EQ(kernel.lockFlags.back(), 0x82u);
}

TEST_F(CilConstants, AtACallersCursorTheAddressRegisterFollows) {
  struct Row {
    uint32_t typeWord, header, driverId, packet;
  };
  const Row rows[] = {
      {0xFFFF, 0x25003438, 33, 0x56003418},
      {0xFFFE, 0x25002948, 18, 0x56002818},
      {0x0001, 0x25002A78, 24, 0x56002818},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.driverId);
    use(r.typeWord, 64);
    device->inlineUploadLimit = 0x10000;
    uint32_t* position = nullptr;
    CmSpaceRequest request = {0, 200, 1, 4, &position, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    uint32_t* cursor = position;
    ASSERT_EQ(cilUploadConstants(device.get(), &block, &cursor), 0);
    // The update's words at the cursor, then the packet and the register.
    const Words written(position, cursor);
    ASSERT_GE(written.size(), 10u);
    EXPECT_EQ(Words(written.end() - 10, written.end()),
              (Words{0x55000008, 1, 0x55360004, 1, 0x18040000, r.packet, 0, 0, r.header, 0}));
    const uint32_t dwords = static_cast<uint32_t>(cursor - position);
    CmSpaceRequest commit = {0, dwords, 0, 0, nullptr, {0, 0}};
    ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
    cmSubmitBuffer(&context);
    const RenderCall& call = kernel.renders.back();
    ASSERT_GE(call.patchCount, 1u);
    EXPECT_EQ(call.patches[call.patchCount - 1].DriverId, r.driverId);
    EXPECT_EQ(call.patches[call.patchCount - 1].PatchOffset, (dwords - 1) * 4);
  }
}

TEST_F(CilConstants, FailuresComeBack) {
  use(0xFFFF, 64);
  // (a refused creation is tried once more after a submission)
  kernel.createAllocationStatuses = {static_cast<NTSTATUS>(0x8007000Eu), static_cast<NTSTATUS>(0x8007000Eu)};
  EXPECT_EQ(cilUploadConstants(device.get(), &block, nullptr), static_cast<HRESULT>(0x8007000Eu));
  // The update's staging allocation refused (no inline room): still owed.
  ASSERT_EQ(cilAllocConstantBuffer(&block, device.get()), 0);
  kernel.createAllocationStatuses = {static_cast<NTSTATUS>(0x8007000Eu), static_cast<NTSTATUS>(0x8007000Eu)};
  const uint32_t* before = context.engines[0].cursor;
  EXPECT_EQ(cilUploadConstants(device.get(), &block, nullptr), static_cast<HRESULT>(0x8007000Eu));
  EXPECT_EQ(block.dirty, 1u);  // still owed
  EXPECT_EQ(context.engines[0].cursor, before) << "no packets";
  device->inlineUploadLimit = 0x10000;
  const uint32_t size = context.engines[0].bufferSize;
  context.engines[0].bufferSize = 20;  // 28 + 3 dwords never fit
  EXPECT_EQ(cilUploadConstants(device.get(), &block, nullptr), static_cast<HRESULT>(0x80004005u));
  context.engines[0].bufferSize = size;
}

}  // namespace
}  // namespace zticd
