// The OS layer's private heap: creation, zero-filled blocks, result codes,
// array growth and the debug message for invalid sizes.
#include <gtest/gtest.h>

#include <cstring>

#include "cil/os/os_debug.h"
#include "cil/os/os_memory.h"
#include "win32/win32_control.h"

using namespace zticd;

namespace {

class OsMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    ztplat::win32TakeDebugOutput();
  }
  void TearDown() override {
    osDebugOutputEnabled = 0;
    osDestroyHeap();
  }
};

TEST(OsHeapLifecycle, RequestFillsSlotAndFailureLeavesNoHeap) {
  ztplat::win32Reset();
  HANDLE slot = nullptr;
  OsHeapRequest request{1, 0x40000, 0, &slot};
  ASSERT_EQ(osCreateHeap(&request), kOsMemOk);
  EXPECT_NE(osDllHeap, nullptr);
  EXPECT_EQ(slot, osDllHeap);

  // A second creation keeps the heap that holds the process's blocks.
  void* block = nullptr;
  ASSERT_EQ(osAllocMem(16, 0, &block), kOsMemOk);
  HANDLE again = nullptr;
  OsHeapRequest second{0, 0x1000, 0, &again};
  EXPECT_EQ(osCreateHeap(&second), kOsMemOk);
  EXPECT_EQ(again, slot);
  EXPECT_EQ(osFreeMem(block), kOsMemOk);
  osDestroyHeap();
  EXPECT_EQ(osDllHeap, nullptr);

  ztplat::win32FailHeapCreate(1);
  EXPECT_EQ(osCreateHeap(nullptr), kOsMemOutOfMemory);
  EXPECT_EQ(osDllHeap, nullptr);
  // Without a heap nothing is handed out and nothing crashes.
  block = reinterpret_cast<void*>(1);
  EXPECT_EQ(osAllocMem(8, 0, &block), kOsMemOutOfMemory);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(osFreeMem(nullptr), kOsMemOk);
}

using AllocProc = uint32_t (*)(uint32_t, uint32_t, void**);

TEST_F(OsMemoryTest, BothAllocatorsShareTheResultCodes) {
  const struct {
    const char* name;
    AllocProc alloc;
  } allocators[] = {{"osAllocMem", osAllocMem}, {"osAllocPoolMem", osAllocPoolMem}};
  for (const auto& a : allocators) {
    SCOPED_TRACE(a.name);
    // Size 0: result 1, out pointer untouched, message only with debug on.
    void* sentinel = reinterpret_cast<void*>(0x1234);
    void* out = sentinel;
    EXPECT_EQ(a.alloc(0, 0, &out), kOsMemInvalidSize);
    EXPECT_EQ(out, sentinel);
    EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");
    osDebugOutputEnabled = 1;
    osLogFirstWrite = 0;
    EXPECT_EQ(a.alloc(0, 0, &out), kOsMemInvalidSize);
    osDebugOutputEnabled = 0;
    EXPECT_EQ(ztplat::win32TakeDebugOutput(), "CIL_OS: Invalid SizeInBytes passed to osAllocMem\r\n");

    // A block is zero-filled even where the heap had data before.
    ASSERT_EQ(a.alloc(256, 0, &out), kOsMemOk);
    std::memset(out, 0xAB, 256);
    osFreeMem(out);
    ASSERT_EQ(a.alloc(256, 0, &out), kOsMemOk);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<uint8_t*>(out)[i], 0) << i;
    osFreeMem(out);

    // Exhaustion: result 3 with a null block and no message.
    osDebugOutputEnabled = 1;
    ztplat::win32FailHeapAlloc(1);
    out = sentinel;
    EXPECT_EQ(a.alloc(64, 0, &out), kOsMemOutOfMemory);
    EXPECT_EQ(out, nullptr);
    osDebugOutputEnabled = 0;
    EXPECT_EQ(ztplat::win32TakeDebugOutput(), "");
  }
}

TEST_F(OsMemoryTest, GrowArrayCopiesAndKeepsOldStateOnFailure) {
  // Empty array: a new block, nothing copied.
  uint32_t* array = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(osGrowArray(reinterpret_cast<void**>(&array), &count, 3, sizeof(uint32_t)), kOsMemOk);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(count, 3u);
  array[0] = 7;
  array[1] = 8;
  array[2] = 9;

  ASSERT_EQ(osGrowArray(reinterpret_cast<void**>(&array), &count, 2, sizeof(uint32_t)), kOsMemOk);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(array[0], 7u);
  EXPECT_EQ(array[2], 9u);
  EXPECT_EQ(array[3], 0u);
  EXPECT_EQ(array[4], 0u);

  // Out of memory: array and count unchanged.
  uint32_t* before = array;
  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(osGrowArray(reinterpret_cast<void**>(&array), &count, 1, sizeof(uint32_t)), kOsMemOutOfMemory);
  EXPECT_EQ(array, before);
  EXPECT_EQ(count, 5u);
  // A byte size beyond 32 bits cannot be had either.
  EXPECT_EQ(osGrowArray(reinterpret_cast<void**>(&array), &count, 0x7FFFFFFF, 16), kOsMemOutOfMemory);
  EXPECT_EQ(array, before);
  EXPECT_EQ(array[1], 8u);

  // A new size of 0 bytes is refused.
  void* empty = nullptr;
  uint32_t emptyCount = 0;
  EXPECT_EQ(osGrowArray(&empty, &emptyCount, 0, 4), kOsMemInvalidSize);
  EXPECT_EQ(osGrowArray(&empty, &emptyCount, 4, 0), kOsMemInvalidSize);
  EXPECT_EQ(empty, nullptr);
  osFreeMem(array);
}

TEST_F(OsMemoryTest, FreeUserMemIgnoresNull) {
  EXPECT_EQ(osFreeUserMem(nullptr), kOsMemOk);
  void* block = nullptr;
  ASSERT_EQ(osAllocMem(32, 0, &block), kOsMemOk);
  EXPECT_EQ(osFreeUserMem(block), kOsMemOk);
}

}  // namespace
