// The copy of a compiled program's code into GPU memory: the words and the
// terminator as the kernel's memory holds them per program kind, the block
// kept and reused, grown for longer code, the address at a caller's cursor
// with its reference, and the failures that come back.
#include "ffshader/hwp_shader_code.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bridges/opengl/cil/cil_test_device.h"
#include "cil/alloc_thunks.h"
#include "compiler/driver/sc_compile.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;

class HwpShaderCode : public CilDeviceTest {
 protected:
  void SetUp() override {
    CilDeviceTest::SetUp();
    state.result = &entry;
  }
  void TearDown() override {
    if (entry.codeBlock.allocation) cilFreeGpuMemory(&entry.codeBlock, device.get());
    CilDeviceTest::TearDown();
  }
  void useCode(std::vector<uint64_t> words) {
    code = std::move(words);
    entry.code = code.data();
    entry.codeBytes = static_cast<uint32_t>(code.size() * 8);
  }
  // The block's dwords as the kernel's memory holds them.
  Words blockWords(uint32_t dwords) {
    const auto* m = reinterpret_cast<const uint32_t*>(memoryOf(&entry.codeBlock));
    return m ? Words(m, m + dwords) : Words();
  }
  ScCompileState state = {};
  ScCompiledShader entry = {};
  std::vector<uint64_t> code;
};

TEST_F(HwpShaderCode, TheCodeWordsAndTheTerminatorLandInTheBlockOfTheProgramKind) {
  struct Row {
    uint32_t programKind, bufferKind;
  };
  const Row rows[] = {{0xFFFF, 33}, {0xFFFE, 18}, {0xFFFD, 24}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bufferKind);
    if (entry.codeBlock.allocation) cilFreeGpuMemory(&entry.codeBlock, device.get());
    entry.codeBlock = {};
    state.kind = r.programKind;
    useCode({0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0x0000000200000001ull});
    kernel.createdAllocations.clear();
    kernel.lockFlags.clear();
    const size_t unlocks = kernel.unlocks.size();
    ASSERT_EQ(cilUploadShaderCode(device.get(), &state, nullptr), 0);
    ASSERT_EQ(kernel.createdAllocations.size(), 1u);
    ASSERT_NE(entry.codeBlock.allocation, nullptr);
    EXPECT_EQ(entry.codeBlock.classCode, r.bufferKind);
    EXPECT_EQ(entry.codeBlock.size, 32u);
    EXPECT_EQ(privateDataOf(&entry.codeBlock).flags & 0x1, 0x1u) << "CPU-visible";
    EXPECT_EQ(kernel.lockFlags, Words({0x182}));  // Discard, WriteOnly, NoExistingReference
    EXPECT_EQ(kernel.unlocks.size(), unlocks + 1);
    EXPECT_EQ(blockWords(8), (Words{0x89ABCDEF, 0x01234567, 0x76543210, 0xFEDCBA98, 0x00000001, 0x00000002,
                                    0xFFFFFFFF, 0xFFFFFFFF}));
  }
}

TEST_F(HwpShaderCode, ChangedCodeReusesTheBlockAndLongerCodeGetsANewOne) {
  state.kind = 0xFFFF;
  useCode({0x1111111122222222ull, 0x3333333344444444ull});
  ASSERT_EQ(cilUploadShaderCode(device.get(), &state, nullptr), 0);
  const SvcAllocation* first = entry.codeBlock.allocation;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(entry.codeBlock.size, 24u);

  // Same length, new words: rewritten in place.
  code[1] = 0x5555555566666666ull;
  entry.codeBlock.allocation->referenceState = 1;
  ASSERT_EQ(cilUploadShaderCode(device.get(), &state, nullptr), 0);
  EXPECT_EQ(entry.codeBlock.allocation, first);
  EXPECT_EQ(kernel.createdAllocations.size(), 1u);
  EXPECT_EQ(kernel.lockFlags.back(), 0x82u) << "referenced by the command buffer";
  EXPECT_EQ(blockWords(6), (Words{0x22222222, 0x11111111, 0x66666666, 0x55555555, 0xFFFFFFFF, 0xFFFFFFFF}));

  // Longer: the old block goes, a block of the new size holds the words.
  useCode({0x1ull, 0x2ull, 0x3ull, 0x4ull});
  ASSERT_EQ(cilUploadShaderCode(device.get(), &state, nullptr), 0);
  EXPECT_EQ(kernel.createdAllocations.size(), 2u);
  EXPECT_EQ(kernel.destroyedAllocations.size(), 1u);
  EXPECT_EQ(entry.codeBlock.size, 40u);
  EXPECT_EQ(blockWords(10), (Words{1, 0, 2, 0, 3, 0, 4, 0, 0xFFFFFFFF, 0xFFFFFFFF}));

  // No code: the terminator alone.
  entry.code = nullptr;
  ASSERT_EQ(cilUploadShaderCode(device.get(), &state, nullptr), 0);
  EXPECT_EQ(blockWords(2), (Words{0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST_F(HwpShaderCode, AtACallersCursorTheAddressFollowsWithItsReference) {
  struct Row {
    uint32_t programKind, driverId, slot;
  };
  const Row rows[] = {{0xFFFF, 33, 459}, {0xFFFE, 18, 80}, {0xFFFD, 24, 265}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.driverId);
    if (entry.codeBlock.allocation) cilFreeGpuMemory(&entry.codeBlock, device.get());
    entry.codeBlock = {};
    state.kind = r.programKind;
    useCode({0xABCDull});
    uint32_t* position = nullptr;
    CmSpaceRequest request = {0, 16, 1, 4, &position, {0, 0}};
    ASSERT_EQ(cmReserveSpace(&context, &request), 0);
    position[0] = 0x25000000;
    uint32_t* cursor = position + 1;
    ASSERT_EQ(cilUploadShaderCode(device.get(), &state, &cursor), 0);
    EXPECT_EQ(cursor, position + 2);
    EXPECT_EQ(position[1], entry.codeBlock.addressWord);
    CmSpaceRequest commit = {0, 2, 0, 0, nullptr, {0, 0}};
    ASSERT_EQ(cmCommitSpace(&context, &commit), 0);
    cmSubmitBuffer(&context);
    const RenderCall& call = kernel.renders.back();
    ASSERT_GE(call.patchCount, 1u);
    EXPECT_EQ(call.patches[call.patchCount - 1].DriverId, r.driverId);
    EXPECT_EQ(call.patches[call.patchCount - 1].PatchOffset, 4u);
    EXPECT_EQ(call.patches[call.patchCount - 1].Value, r.slot);
  }
}

TEST_F(HwpShaderCode, FailuresComeBackAndLeaveNoBlock) {
  state.kind = 0xFFFE;
  useCode({0x7ull});
  // A refused creation (tried once more after a submission).
  kernel.createAllocationStatuses = {static_cast<NTSTATUS>(0x8007000Eu), static_cast<NTSTATUS>(0x8007000Eu)};
  EXPECT_LT(cilUploadShaderCode(device.get(), &state, nullptr), 0);
  EXPECT_EQ(entry.codeBlock.allocation, nullptr);
  // A refused lock: the block stays for the next try.
  kernel.createAllocationStatuses.clear();
  kernel.lockStatuses = {static_cast<NTSTATUS>(0xC0000001u), static_cast<NTSTATUS>(0xC0000001u)};
  EXPECT_LT(cilUploadShaderCode(device.get(), &state, nullptr), 0);
  kernel.lockStatuses.clear();
  ASSERT_EQ(cilUploadShaderCode(device.get(), &state, nullptr), 0);
  EXPECT_EQ(blockWords(4), (Words{7, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
  // No output entry, no device record of the command manager: nothing made.
  const size_t created = kernel.createdAllocations.size();
  ScCompileState empty = {};
  EXPECT_LT(cilUploadShaderCode(device.get(), &empty, nullptr), 0);
  EXPECT_LT(cilUploadShaderCode(device.get(), nullptr, nullptr), 0);
  CilDevice bare = {};
  ScCompiledShader other = {};
  empty.result = &other;
  EXPECT_LT(cilUploadShaderCode(&bare, &empty, nullptr), 0);
  EXPECT_EQ(other.codeBlock.allocation, nullptr);
  EXPECT_EQ(kernel.createdAllocations.size(), created);
}

}  // namespace
}  // namespace zticd
