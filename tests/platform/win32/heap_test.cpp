/*
 * Checks the Win32 heap calls on private heaps and on the process heap: sizes, zeroing,
 * reallocation, size limits, failures ordered in advance, and handles or blocks that do not belong
 * together. After a refused reallocation the size or contents of the block are read again, because
 * the caller still owns it. The ordered failures are armed with a number and count down over later
 * calls, so the number of calls made after arming matters.
 */
#include <cstring>

#include "win32_fixture.h"

namespace {

using Win32Heap = Win32Test;

TEST_F(Win32Heap, ZeroingReallocAndSize) {
  // The first number is the initial size; a maximum of 0 means that the heap may grow.
  HANDLE heap = HeapCreate(HEAP_CREATE_ENABLE_EXECUTE, 0x40000, 0);
  ASSERT_NE(heap, nullptr);
  auto* p = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  // The size that was asked for, without any rounding up.
  EXPECT_EQ(HeapSize(heap, 0, p), 100u);
  // A value other than zero, so that kept bytes and newly zeroed ones can be told apart after the
  // block grows.
  std::memset(p, 0xAB, 100);

  // The flag zeroes just the added bytes: 0 to 99 keep 0xAB and 100 to 299 become 0. The block may
  // move, so p is not used after this.
  auto* q = static_cast<uint8_t*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, 300));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, q), 300u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(q[i], 0xAB);
  for (int i = 100; i < 300; ++i) ASSERT_EQ(q[i], 0);

  q = static_cast<uint8_t*>(HeapReAlloc(heap, 0, q, 10));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[9], 0xAB);
  // In place: shrinking works, growing fails and keeps the block.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 4), q);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, q, 400), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, q), 4u);

  // A request for no bytes still gives a real block with a size of 0, which has to be freed like
  // another.
  void* empty = HeapAlloc(heap, 0, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(HeapSize(heap, 0, empty), 0u);
  EXPECT_TRUE(HeapFree(heap, 0, empty));
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  // Destroying frees every block still allocated (the leak checker sees it).
  HeapAlloc(heap, 0, 64);
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST_F(Win32Heap, InjectedFailuresHitExactlyTheCountedCall) {
  HANDLE heap = GetProcessHeap();
  void* block = HeapAlloc(heap, 0, 8);
  struct Case {
    const char* name;
    void (*arm)(uint32_t);
    // The lambdas below capture nothing and so convert to plain function pointers; heap and block
    // therefore arrive as arguments. Each makes the counted call exactly once, which keeps the
    // count in step with the loop.
    bool (*call)(HANDLE heap, void* block);  // true when it succeeded
  } cases[] = {
      {"HeapAlloc", ztplat::win32FailHeapAlloc,
       [](HANDLE h, void*) {
         // On the injected failure p is null, and freeing null is allowed.
         void* p = HeapAlloc(h, 0, 16);
         HeapFree(h, 0, p);
         return p != nullptr;
       }},
      {"HeapCreate", ztplat::win32FailHeapCreate,
       [](HANDLE, void*) {
         HANDLE h = HeapCreate(0, 0, 0);
         if (h) HeapDestroy(h);
         return h != nullptr;
       }},
      {"HeapReAlloc", ztplat::win32FailHeapReAlloc,
       [](HANDLE h, void* b) { return HeapReAlloc(h, HEAP_REALLOC_IN_PLACE_ONLY, b, 8) != nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 3 means the third call from now: two succeed, the third fails, and the fourth shows that the
    // failure was used up.
    c.arm(3);
    EXPECT_TRUE(c.call(heap, block));
    EXPECT_TRUE(c.call(heap, block));
    EXPECT_FALSE(c.call(heap, block));
    EXPECT_TRUE(c.call(heap, block));  // one failure per arming
  }
  // The block survived the failed reallocation.
  EXPECT_EQ(HeapSize(heap, 0, block), 8u);
  EXPECT_TRUE(HeapFree(heap, 0, block));
}

TEST_F(Win32Heap, FailedReallocKeepsTheOldContents) {
  HANDLE heap = GetProcessHeap();
  auto* p = static_cast<char*>(HeapAlloc(heap, 0, 6));
  std::memcpy(p, "hello", 6);
  ztplat::win32FailHeapReAlloc(1);
  // The result is not assigned to p; on failure that would lose the pointer to a block that is
  // still allocated.
  EXPECT_EQ(HeapReAlloc(heap, 0, p, 1000), nullptr);
  EXPECT_STREQ(p, "hello");
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST_F(Win32Heap, LimitsExceptionsAndBadArguments) {
  // A heap with a maximum refuses what does not fit, and takes it again
  // once space is freed.
  HANDLE small = HeapCreate(0, 0, 1000);
  void* a = HeapAlloc(small, 0, 600);
  ASSERT_NE(a, nullptr);
  // 600 + 600 exceeds the maximum of 1000, though either block alone fits.
  EXPECT_EQ(HeapAlloc(small, 0, 600), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  HeapFree(small, 0, a);
  EXPECT_NE(HeapAlloc(small, 0, 600), nullptr);

  // HEAP_GENERATE_EXCEPTIONS raises instead of returning null.
  HANDLE raising = HeapCreate(HEAP_GENERATE_EXCEPTIONS, 0, 100);
  // 200 bytes cannot fit under the maximum of 100. Reaching ADD_FAILURE means that the call
  // returned instead of raising.
  try {
    HeapAlloc(raising, 0, 200);
    ADD_FAILURE() << "no exception";
  } catch (const ZtSehException& e) {
    EXPECT_EQ(e.code, STATUS_NO_MEMORY);
  }

  // Blocks of another heap, destroyed heaps and foreign handles fail cleanly.
  void* other = HeapAlloc(GetProcessHeap(), 0, 8);
  EXPECT_FALSE(HeapFree(small, 0, other));
  // The error value is -1 because 0 is a valid size, that of an empty block.
  EXPECT_EQ(HeapSize(small, 0, other), static_cast<SIZE_T>(-1));
  // The refused free above left the block intact, so its own heap can still release it.
  EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, other));
  EXPECT_TRUE(HeapDestroy(small));
  EXPECT_TRUE(HeapDestroy(raising));
  // The old handle value has to be recognised as ended; the address of a local variable below must
  // be refused in the same way.
  EXPECT_EQ(HeapAlloc(small, 0, 8), nullptr);
  EXPECT_FALSE(HeapDestroy(small));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
  int local = 0;
  EXPECT_EQ(HeapAlloc(&local, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
