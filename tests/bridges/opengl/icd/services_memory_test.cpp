// The memory services of the service table and of the drawables: zero-filled
// blocks of the DLL heap, the zero-size and overflow rules, and reallocation
// that never loses the old block.
#include <gtest/gtest.h>

#include <cstring>

#include "cil/os/os_memory.h"
#include "context/icd_services.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

class ServiceMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  }
  void TearDown() override {
    osDestroyHeap();
    ztplat::win32Reset();
  }
  static bool allZero(const void* block, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    for (size_t i = 0; i < bytes; ++i)
      if (p[i]) return false;
    return true;
  }
};

// The services as a GL context reaches them and as a drawable does.
struct MemoryServices {
  const char* name;
  void* (*alloc)(uint32_t);
  void* (*calloc)(uint32_t, uint32_t);
  void* (*realloc)(void*, uint32_t);
  void (*free)(void*);
};

// Both sets run through the same tests. The table's functions take a leading context argument,
// passed here as null; the captureless lambdas drop it so they convert to the plain function
// pointers that the drawable functions already match.
const MemoryServices kServiceSets[] = {
    {"service table", [](uint32_t n) { return icdServiceTableTemplate.alloc(nullptr, n); },
     [](uint32_t c, uint32_t s) { return icdServiceTableTemplate.calloc(nullptr, c, s); },
     [](void* b, uint32_t n) { return icdServiceTableTemplate.realloc(nullptr, b, n); },
     [](void* b) { icdServiceTableTemplate.free(nullptr, b); }},
    {"drawable services", icdDrawableAlloc, icdDrawableCalloc, icdDrawableRealloc, icdDrawableFree},
};

TEST_F(ServiceMemoryTest, AllocAndCallocGiveZeroedBlocksOrNothing) {
  struct CallocCase {
    uint32_t count, size;
    bool succeeds;
  };
  // A zero count or size gives null, as does a product that does not fit in 32 bits. 0xFFFFFFFF x
  // 2 would wrap to 0xFFFFFFFE and 2 x 0x80000000 to 0, so an unchecked product would yield a
  // block of the wrong size or none. 0x8000 x 0x10 is 0x80000 bytes and must succeed.
  const CallocCase callocCases[] = {
      {0, 16, false},           {16, 0, false},           {0, 0, false},
      {3, 5, true},             {1, 1, true},             {0x10000, 0x10000, false},  // exactly 2^32
      {0xFFFFFFFF, 2, false},   {2, 0x80000000, false},   {0x8000, 0x10, true},
  };
  for (const MemoryServices& services : kServiceSets) {
    SCOPED_TRACE(services.name);
    EXPECT_EQ(services.alloc(0), nullptr);
    void* block = services.alloc(40);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, 40));
    EXPECT_GE(HeapSize(osDllHeap, 0, block), 40u);
    services.free(block);
    services.free(nullptr);

    for (const CallocCase& c : callocCases) {
      SCOPED_TRACE(::testing::Message() << c.count << " x " << c.size);
      void* array = services.calloc(c.count, c.size);
      EXPECT_EQ(array != nullptr, c.succeeds);
      if (array) {
        // Widened before multiplying, so the expected size is not itself subject to 32-bit
        // wrapping.
        size_t bytes = static_cast<size_t>(c.count) * c.size;
        EXPECT_GE(HeapSize(osDllHeap, 0, array), bytes);
        EXPECT_TRUE(allZero(array, bytes));
        services.free(array);
      }
    }
  }
}

TEST_F(ServiceMemoryTest, ReallocKeepsContentsAndZeroFillsGrowth) {
  for (const MemoryServices& services : kServiceSets) {
    SCOPED_TRACE(services.name);
    EXPECT_EQ(services.realloc(nullptr, 0), nullptr);

    // With a null block, realloc acts as alloc and the new bytes are zeroed.
    uint8_t* block = static_cast<uint8_t*>(services.realloc(nullptr, 8));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, 8));
    // A non-zero fill tells kept bytes from zeroed ones: after growing to 64, the first 8 must
    // still be 0xA5 and the other 56 must be 0.
    memset(block, 0xA5, 8);

    uint8_t* grown = static_cast<uint8_t*>(services.realloc(block, 64));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(grown[i], 0xA5) << i;
    EXPECT_TRUE(allZero(grown + 8, 56));

    memset(grown, 0x3C, 64);
    // From here only the returned pointer is valid; a successful realloc may have moved the block.
    uint8_t* shrunk = static_cast<uint8_t*>(services.realloc(grown, 4));
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shrunk[i], 0x3C) << i;

    EXPECT_EQ(services.realloc(shrunk, 0), nullptr);  // frees the block
  }
}

TEST_F(ServiceMemoryTest, FailedReallocLeavesTheOldBlockAsItWas) {
  for (const MemoryServices& services : kServiceSets) {
    SCOPED_TRACE(services.name);
    uint8_t* block = static_cast<uint8_t*>(services.alloc(16));
    ASSERT_NE(block, nullptr);
    // The values 1 to 16 are distinct and non-zero, so a block that was cleared, shifted or partly
    // overwritten shows up.
    for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(i + 1);

    // The allocation failure makes the growth to 256 bytes return null. The caller still owns the
    // old block, which is why its contents and heap size are checked and it is freed at the end.
    ztplat::win32FailHeapAlloc(1);
    EXPECT_EQ(services.realloc(block, 256), nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], i + 1) << i;
    EXPECT_GE(HeapSize(osDllHeap, 0, block), 16u);

    // Armed again so that calloc meets a failure of its own; 4 x 4 is otherwise a valid request.
    ztplat::win32FailHeapAlloc(1);
    EXPECT_EQ(services.calloc(4, 4), nullptr);
    services.free(block);
  }
}

TEST_F(ServiceMemoryTest, MemoryStatusByKind) {
  MEMORYSTATUS status = {};
  status.dwMemoryLoad = 42;
  status.dwTotalPhys = 0x80000000;
  status.dwAvailPhys = 0x10000000;
  // The low 32 bits of this value are all zero, so plain truncation would report 0. The expected
  // answer for kind 2 is the clamped 0xFFFFFFFF. SIZE_T is needed because shifting an int by 32 is
  // undefined.
  status.dwTotalVirtual = SIZE_T{0x7FF} << 32;  // beyond 32 bits
  status.dwAvailVirtual = 0x20000000;
  ztplat::win32SetMemoryStatus(status);
  struct {
    int kind;
    uint32_t value;
  } const cases[] = {
      {0, 0x80000000u}, {1, 0x10000000u}, {2, 0xFFFFFFFFu}, {3, 0x20000000u}, {4, 42u}, {5, 0u}, {-1, 0u},
  };
  // Kinds 0 to 3 select the four sizes and 4 the load percentage; 5 and -1 check that a kind just
  // outside that range on either side gives 0.
  for (const auto& c : cases) EXPECT_EQ(icdServiceTableTemplate.queryMemoryStatus(c.kind), c.value) << c.kind;
}

}  // namespace
}  // namespace zticd
