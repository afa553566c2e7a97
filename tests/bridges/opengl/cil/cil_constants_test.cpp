// Constant buffers and their upload: buffer kinds by stage, the resource
// update for small constants, the locked copy for large ones, the packets
// in room of their own or at a caller's cursor.
#include <gtest/gtest.h>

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
  use(0xFFFF, 512);
  block.gpuPendingMask = 1;
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  ASSERT_EQ(cilNeighbourCalls.updates.size(), 1u);
  const CilUpdateRequest& u = cilNeighbourCalls.updates[0];
  EXPECT_EQ(u.target, &block.allocation);
  EXPECT_EQ(u.offset, 0u);
  EXPECT_EQ(u.flags, 0x10Du);
  EXPECT_EQ(u.source, data.data());
  EXPECT_EQ(u.size, 512u);
  EXPECT_EQ(cilNeighbourCalls.constantPackets, Words({12}));
  EXPECT_EQ(block.gpuPendingMask, 0u);
  cmSubmitBuffer(&context);
  EXPECT_EQ(submitted(), Words({0x5C0C0200}));  // the constant-packet writer's marker

  // Clean and allocated: nothing more happens.
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  EXPECT_EQ(cilNeighbourCalls.updates.size(), 1u);
  EXPECT_EQ(kernel.createdAllocations.size(), 1u);

  use(0xFFFE, 64);
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  EXPECT_EQ(cilNeighbourCalls.updates.back().flags, 0x10Au);
  EXPECT_EQ(cilNeighbourCalls.constantPackets.back(), 3u);
}

TEST_F(CilConstants, LargeConstantsAreCopiedThroughALock) {
  use(0x0003, 16388);
  ASSERT_EQ(cilUploadConstants(device.get(), &block, nullptr), 0);
  EXPECT_TRUE(cilNeighbourCalls.updates.empty());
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
      {0xFFFF, 0x25003438, 33, 0x5C0C0040},
      {0xFFFE, 0x25002948, 18, 0x5C030040},
      {0x0001, 0x25002A78, 24, 0x5C030040},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.driverId);
    use(r.typeWord, 64);
    uint32_t* position = nullptr;
    CmSpaceRequest request = {0, 16, 1, 2, &position, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    uint32_t* cursor = position;
    ASSERT_EQ(cilUploadConstants(device.get(), &block, &cursor), 0);
    EXPECT_EQ(cilNeighbourCalls.updateCursors.back(), 1u);
    ASSERT_EQ(cursor - position, 3);
    EXPECT_EQ(Words(position, cursor), (Words{r.packet, r.header, 0}));
    CmSpaceRequest commit = {0, 3, 0, 0, nullptr, {0, 0}};
    ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
    cmSubmitBuffer(&context);
    const RenderCall& call = kernel.renders.back();
    ASSERT_EQ(call.patchCount, 1u);
    EXPECT_EQ(call.patches[0].DriverId, r.driverId);
    EXPECT_EQ(call.patches[0].PatchOffset, 8u);
  }
}

TEST_F(CilConstants, FailuresComeBack) {
  use(0xFFFF, 64);
  // (a refused creation is tried once more after a submission)
  kernel.createAllocationStatuses = {static_cast<NTSTATUS>(0x8007000Eu), static_cast<NTSTATUS>(0x8007000Eu)};
  EXPECT_EQ(cilUploadConstants(device.get(), &block, nullptr), static_cast<HRESULT>(0x8007000Eu));
  cilNeighbourCalls.updateStatus = static_cast<HRESULT>(0x80004005u);
  EXPECT_EQ(cilUploadConstants(device.get(), &block, nullptr), static_cast<HRESULT>(0x80004005u));
  EXPECT_EQ(block.dirty, 1u);  // still owed
  EXPECT_TRUE(cilNeighbourCalls.constantPackets.empty());
  cilNeighbourCalls.updateStatus = 0;
  const uint32_t size = context.engines[0].bufferSize;
  context.engines[0].bufferSize = 20;  // 28 + 3 dwords never fit
  EXPECT_EQ(cilUploadConstants(device.get(), &block, nullptr), static_cast<HRESULT>(0x80004005u));
  context.engines[0].bufferSize = size;
}

}  // namespace
}  // namespace zticd
