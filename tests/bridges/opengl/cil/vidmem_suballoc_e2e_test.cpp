// The video-memory sub-allocator over the built kernel driver: block kinds,
// pools that grow by eight, blocks reused only once their fence has passed,
// locks that wait or refuse, renaming by Discard, trimming, the reserved
// range, and the index-linked list its records live in.
#include <atomic>
#include <thread>

#include "alloc_kernel_fixture.h"
#include "base/virtual_clock.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

TEST(IndexList, RingsTakeInsertUnlinkAndGrowByDoubling) {
  ztplat::win32Reset();
  ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
  OsIndexList* list = osIndexListCreate(16, 2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->usedHead, -1);
  const int32_t a = osIndexListTake(list);
  const int32_t b = osIndexListTake(list);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(list->freeHead, -1);
  osIndexListInsert(list, a);
  osIndexListInsert(list, b);  // becomes the head, before a
  EXPECT_EQ(list->usedHead, b);
  EXPECT_EQ(list->used, 2u);
  auto links = [&](int32_t i) { return *static_cast<OsIndexLinks*>(osIndexListEntry(list, i)); };
  EXPECT_EQ(links(b).next, a);
  EXPECT_EQ(links(a).next, b);
  // A third take doubles the capacity; the entries keep their contents.
  static_cast<uint32_t*>(osIndexListEntry(list, a))[2] = 0xABCD;
  const int32_t c = osIndexListTake(list);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(list->capacity, 4u);
  EXPECT_EQ(static_cast<uint32_t*>(osIndexListEntry(list, a))[2], 0xABCDu);
  osIndexListInsert(list, c);
  EXPECT_EQ(osIndexListUnlink(c, list), b);  // the head moves to its successor
  EXPECT_EQ(list->freeHead, c);
  EXPECT_EQ(osIndexListUnlink(a, list), b);
  EXPECT_EQ(osIndexListUnlink(b, list), -1);
  EXPECT_EQ(list->used, 0u);
  // A taken entry comes back zeroed.
  const int32_t again = osIndexListTake(list);
  EXPECT_EQ(again, b);
  EXPECT_EQ(static_cast<uint32_t*>(osIndexListEntry(list, again))[2], 0u);
  osIndexListDestroy(list);

  osDebugOutputEnabled = 1;
  ztplat::win32TakeDebugOutput();
  EXPECT_EQ(osIndexListCreate(16, 0), nullptr);
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "CIL_OS: Invalid SizeInBytes passed to osAllocMem\r\n");
  osDebugOutputEnabled = 0;
  ztplat::win32FailHeapAlloc(2);  // the entry array
  EXPECT_EQ(osIndexListCreate(16, 8), nullptr);
  osDestroyHeap();
}

AllocationPrivateData privateData(uint32_t sets, uint32_t size, uint32_t priority = 0x28000000) {
  AllocationPrivateData p = {};
  p.readSegmentSet = p.writeSegmentSet = sets;
  p.size = size;
  p.alignment = 64;
  p.priority = priority;
  p.preferredSegment = sets == 2 ? 0x22 : 0x21;
  p.evictionSegmentSet = 2;
  p.maxRenamingListLength = 16;
  if (sets == 2) p.flags = 1;  // CPU-visible
  return p;
}

TEST(BlockKinds, ChosenFromTheSegmentSetsFlagsAndRequest) {
  const struct {
    uint32_t sets, driverFlags, flags, priority, request, kind;
  } rows[] = {
      {1, 0x400, 0, 0x28000000, 0, 5},  {1, 0, 0, 0x9FFFFFFF, 0, 1},     {1, 0, 0, 0xA0000000, 0, 2},
      {2, 0x400, 0, 0, 0, 6},           {2, 0, 0x20000, 0, 0, 7},         {2, 0, 0, 0xA0001000, 0, 0},
      {3, 0, 0, 0x78000000, 0, 3},      {3, 0, 0, 0xA0000000, 0, 4},      {4, 0, 0, 0, 0, 9},
      {2, 0, 0, 0, 1, 9},               {1, 0, 1, 0, 0, 9},               {2, 0, 1, 0, 0, 0},
      {3, 0, 4, 0, 0, 9},               {2, 0, 0x20004, 0, 0, 7},         {3, 0, 0, 0, 2, 8},
      {4, 0, 0, 0, 2, 9},               {1, 0, 0, 0, 3, 9},
  };
  for (const auto& r : rows) {
    AllocationPrivateData p = {};
    p.readSegmentSet = r.sets;
    p.driverFlags = r.driverFlags;
    p.flags = r.flags;
    p.priority = r.priority;
    EXPECT_EQ(mmHeapChooseBlockKind(&p, r.request), r.kind)
        << r.sets << " " << r.driverFlags << " " << r.flags << " " << r.priority << " " << r.request;
  }
}

class SubAllocator : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    ASSERT_EQ(mmCreateHeap(&context), 1u);
    heap = record.subAllocator;
    ASSERT_NE(heap, nullptr);
  }
  void TearDown() override {
    EXPECT_EQ(mmHeapDestroy(heap, &context), 0);
    EXPECT_EQ(liveHandles(), baseHandles) << "nothing of the heap is left";
    AllocKernelTest::TearDown();
  }
  int32_t alloc(AllocationPrivateData* data, uint32_t flags = 0, MmHeapBlockRequest* out = nullptr) {
    MmHeapBlockRequest request = {};
    request.privateData = data;
    request.flags = flags;
    if (mmHeapAllocBlock(&context, heap, &request) != 0) return -1;
    if (out) *out = request;
    return request.blockIndex;
  }
  MmHeap* heap = nullptr;
};

TEST_F(SubAllocator, PoolsGrowByEightWithinSixteenKilobytesAndFourMegabytes) {
  AllocationPrivateData small = privateData(1, 0x400);
  const int32_t first = alloc(&small);
  ASSERT_GT(first, 0);
  const MmHeapBlock* b = mmHeapBlock(heap, first);
  EXPECT_EQ(b->kind, 1u);
  EXPECT_EQ(kernelSize(b->kernelHandle), 0x4000u);  // 8 x 1 KB is below the 16 KB floor
  const D3DKMT_HANDLE firstPool = b->kernelHandle;
  // Three more 4 KB ranges fill the pool; the fifth block opens a pool of
  // eight times the first pool's size.
  int32_t blocks[4] = {first};
  for (int i = 1; i < 4; ++i) {
    blocks[i] = alloc(&small);
    EXPECT_EQ(mmHeapBlock(heap, blocks[i])->kernelHandle, firstPool);
    EXPECT_EQ(mmHeapBlock(heap, blocks[i])->offset, 0x1000u * i);
  }
  const int32_t fifth = alloc(&small);
  EXPECT_NE(mmHeapBlock(heap, fifth)->kernelHandle, firstPool);
  EXPECT_EQ(kernelSize(mmHeapBlock(heap, fifth)->kernelHandle), 0x20000u);
  // A 3 MB request: eight times as much is clamped to 4 MB.
  AllocationPrivateData big = privateData(1, 0x300000);
  const int32_t large = alloc(&big);
  EXPECT_EQ(kernelSize(mmHeapBlock(heap, large)->kernelHandle), 0x400000u);

  // Another kind starts from its own base: 4 KB gives 32 KB.
  AllocationPrivateData visible = privateData(2, 0x1000);
  const int32_t kind0 = alloc(&visible);
  EXPECT_EQ(mmHeapBlock(heap, kind0)->kind, 0u);
  EXPECT_EQ(kernelSize(mmHeapBlock(heap, kind0)->kernelHandle), 0x8000u);
  EXPECT_NE(heap->pools[0]->next->cpuAddress, nullptr) << "kind 0 pools stay mapped";
}

TEST_F(SubAllocator, ABlockIsReusedOnlyAfterItsFencePasses) {
  AllocationPrivateData data = privateData(2, 0x4000);
  const int32_t only = alloc(&data);  // a 128 KB pool: eight 16 KB blocks
  int32_t other = 0;
  for (int i = 1; i < 8; ++i) other = alloc(&data);
  EXPECT_EQ(mmHeapBlock(heap, other)->kernelHandle, mmHeapBlock(heap, only)->kernelHandle);
  const D3DKMT_HANDLE pool = mmHeapBlock(heap, only)->kernelHandle;
  const uint32_t offset = mmHeapBlock(heap, only)->offset;
  testFences.completed[0] = 9;
  mmHeapMarkBlockFence(ownerId(), &context, heap, only, 10);
  EXPECT_EQ(mmHeapFreeBlock(only, &context, heap), 0);
  EXPECT_EQ(heap->pools[0]->next->ranges->waitingCount, 1u);

  // Fence 9 of 10: the busy range stays; the next block comes from a new pool.
  const int32_t next = alloc(&data);
  EXPECT_NE(mmHeapBlock(heap, next)->kernelHandle, pool);
  mmHeapFreeBlock(next, &context, heap);

  // The GPU passes 10: the same range is handed out again.
  testFences.completed[0] = 10;
  AllocationPrivateData again = privateData(2, 0x4000);
  int32_t reused = -1;
  for (int i = 0; i < 3 && reused < 0; ++i) {
    const int32_t b = alloc(&again);
    if (mmHeapBlock(heap, b)->kernelHandle == pool && mmHeapBlock(heap, b)->offset == offset) reused = b;
  }
  EXPECT_GT(reused, 0);

  // A use recorded by a context that no longer stands at its owner id is stale.
  testFences.completed[0] = 0;
  mmHeapMarkBlockFence(ownerId(), &context, heap, other, 50);
  testContextTable[ownerId()] = nullptr;
  MmHeapLockRequest lock = {other, 0, 0, nullptr, kLockDonotWait, nullptr, 0};
  EXPECT_EQ(mmHeapLockBlock(&context, heap, &lock), 0);
}

TEST_F(SubAllocator, LocksOfBusyBlocksRefuseWaitOrRename) {
  AllocationPrivateData data = privateData(2, 0x1000);
  const int32_t block = alloc(&data);
  testFences.completed[0] = 4;
  mmHeapMarkBlockFence(ownerId(), &context, heap, block, 5);

  MmHeapLockRequest lock = {block, 0, 0, nullptr, kLockDonotWait, nullptr, 0};
  EXPECT_EQ(mmHeapLockBlock(&context, heap, &lock), static_cast<HRESULT>(0x8876021C));
  lock = {block, 0, 0, nullptr, kLockDonotWait | kLockIgnoreSync, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context, heap, &lock), 0);
  const MmHeapBlock* b = mmHeapBlock(heap, block);
  EXPECT_EQ(lock.cpuAddress, b->pool->cpuAddress + b->offset);
  EXPECT_EQ(lock.listIndexArray, b->pool->listIndexArray);
  EXPECT_EQ(b->lockCount, 1u);

  // A blocking lock polls: twenty waits of 100 us, then 1 ms each, until
  // the fence passes (here at the 25th read).
  testFences.completed[0] = 4 - 24;
  testFences.stepPerRead = 1;
  testFences.reads = 0;
  const uint64_t start = ztplat::clockNow();
  lock = {block, 0, 0, nullptr, 0, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context, heap, &lock), 0);
  const uint64_t waited = ztplat::clockNow() - start;
  EXPECT_EQ(testFences.reads, 26u);
  EXPECT_GE(waited, (20 * 100 + 5 * 1000) * 10u);
  EXPECT_LT(waited, (20 * 100 + 6 * 1000) * 10u);
  testFences.stepPerRead = 0;

  // Discard of a busy block: new storage, the old block chained until the
  // next fence mark frees it.
  testFences.completed[0] = 0;
  mmHeapMarkBlockFence(ownerId(), &context, heap, block, 7);
  lock = {block, 0, 0, nullptr, kLockDiscard, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context, heap, &lock), 0);
  const int32_t renamed = lock.blockIndex;
  EXPECT_NE(renamed, block);
  EXPECT_NE(lock.offset, mmHeapBlock(heap, block)->offset);
  EXPECT_EQ(mmHeapBlock(heap, renamed)->chained, block);
  EXPECT_EQ(mmHeapBlock(heap, renamed)->privateRecord->renameCount, 1u);
  mmHeapMarkBlockFence(ownerId(), &context, heap, renamed, 8);
  EXPECT_EQ(mmHeapBlock(heap, renamed)->chained, 0);
  EXPECT_EQ(mmHeapBlock(heap, renamed)->privateRecord->renameCount, 0u);

  // With a renaming limit of 1 the third outstanding copy is refused.
  AllocationPrivateData limited = privateData(2, 0x1000);
  limited.maxRenamingListLength = 1;
  int32_t current = alloc(&limited);
  mmHeapMarkBlockFence(ownerId(), &context, heap, current, 9);
  HRESULT status = 0;
  uint32_t renames = 0;
  for (; renames < 4; ++renames) {
    lock = {current, 0, 0, nullptr, kLockDiscard, nullptr, 0};
    status = mmHeapLockBlock(&context, heap, &lock);
    if (status != 0) break;
    current = lock.blockIndex;
    mmHeapBlock(heap, current)->chained = 0;  // keep the older copies outstanding
    mmHeapMarkBlockFence(ownerId(), &context, heap, current, 9);
  }
  EXPECT_EQ(renames, 2u);
  EXPECT_EQ(status, static_cast<HRESULT>(0x8876021C));
}

TEST_F(SubAllocator, AnEmptiedPoolGoesOnlyAfterItsFencesPassAndATrim) {
  AllocationPrivateData data = privateData(1, 0x2000);
  const int32_t block = alloc(&data);
  const D3DKMT_HANDLE pool = mmHeapBlock(heap, block)->kernelHandle;
  testFences.completed[0] = 1;
  mmHeapMarkBlockFence(ownerId(), &context, heap, block, 2);
  mmHeapFreeBlock(block, &context, heap);
  EXPECT_EQ(mmHeapTrimPools(&context, heap, 1), 0);
  EXPECT_NE(kernelSize(pool), 0u) << "still busy";
  testFences.completed[0] = 2;
  EXPECT_NE(kernelSize(pool), 0u) << "no trim yet";
  EXPECT_EQ(mmHeapTrimPools(&context, heap, 1), 0);
  EXPECT_EQ(kernelSize(pool), 0u);
  EXPECT_EQ(heap->pools[1]->next, heap->pools[1]);
}

TEST_F(SubAllocator, KindsFiveSixAndNineGetAnAllocationOfTheirOwn) {
  const struct {
    uint32_t sets, driverFlags, request;
  } rows[] = {{1, 0x400, 0}, {2, 0x400, 0}, {3, 0, 1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.sets);
    AllocationPrivateData data = privateData(r.sets, 0x1800);
    data.driverFlags = r.driverFlags;
    MmHeapBlockRequest out = {};
    const int32_t block = alloc(&data, r.request, &out);
    ASSERT_GT(block, 0);
    EXPECT_EQ(mmHeapBlock(heap, block)->kind, 9u);
    EXPECT_EQ(out.offset, 0u);
    EXPECT_EQ(out.listIndexArray, nullptr);
    EXPECT_EQ(kernelSize(out.kernelHandle), 0x1800u);
    EXPECT_EQ(mmHeapFreeBlock(block, &context, heap), 0);
    EXPECT_EQ(kernelSize(out.kernelHandle), 0u);
  }
}

TEST_F(SubAllocator, FailuresLeaveNoBlockRangeOrKernelAllocation) {
  AllocationPrivateData data = privateData(2, 0x1000);
  const uint32_t handles = liveHandles();
  // The pool's kernel allocation (both tries), its lock, the DLL heap.
  auto failBoth = [](D3DKMT_CREATEALLOCATION*) -> NTSTATUS { return static_cast<NTSTATUS>(0xC0000017); };
  osKernelThunks.D3DKMTCreateAllocation = failBoth;
  EXPECT_EQ(alloc(&data), -1);
  osKernelThunks.D3DKMTCreateAllocation = countedCreate;
  EXPECT_EQ(heap->blocks->used, 0u);
  EXPECT_EQ(heap->pools[0]->next, heap->pools[0]);
  kernelCalls.failLockAt = kernelCalls.lock + 1;
  EXPECT_EQ(alloc(&data), -1);
  EXPECT_EQ(heap->pools[0]->next, heap->pools[0]);
  EXPECT_EQ(liveHandles(), handles);
  for (uint32_t n = 1; n <= 6; ++n) {
    ztplat::win32FailHeapAlloc(n);
    const int32_t block = alloc(&data);
    ztplat::win32FailHeapAlloc(0);
    if (block > 0) mmHeapFreeBlock(block, &context, heap);
    EXPECT_EQ(heap->blocks->used, 0u) << n;
  }
}

TEST_F(SubAllocator, ABlockingLockGivesUpAfterAboutThirtySeconds) {
  AllocationPrivateData data = privateData(2, 0x1000);
  const int32_t block = alloc(&data);
  mmHeapMarkBlockFence(ownerId(), &context, heap, block, 5);  // the GPU never gets there
  // Time runs on while the lock waits.
  std::atomic<bool> waiting{true};
  std::thread clock([&] {
    while (waiting) ztplat::clockAdvance(2000);
  });
  testFences.reads = 0;
  const uint64_t start = ztplat::clockNow();
  MmHeapLockRequest lock = {block, 0, 0, nullptr, 0, nullptr, 0};
  const HRESULT status = mmHeapLockBlock(&context, heap, &lock);
  waiting = false;
  clock.join();
  EXPECT_EQ(status, static_cast<HRESULT>(0x8876021C));
  EXPECT_EQ(testFences.reads, 20u + 29998u + 1u) << "20 polls of 1, then polls of 10 up to 300,000";
  EXPECT_GE(ztplat::clockNow() - start, 30ull * ztplat::kClockTicksPerSecond);
  EXPECT_EQ(mmHeapBlock(heap, block)->lockCount, 0u);
}

class ReservedRange : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    SubAllocatorCallbacks callbacks = {};
    callbacks.fillPoolData = amiKMInitPoolAllocationData;
    callbacks.createAllocation = amiKMCreateAllocation;
    callbacks.destroyAllocation = amiKMDestroyAllocation;
    callbacks.lockAllocation = amiKMLockAllocation;
    callbacks.unlockAllocation = amiKMUnlockAllocation;
    callbacks.fenceCompleted = [](uintptr_t, uint32_t) -> uint64_t { return testFences.completed[0]; };
    callbacks.contextTable = [](uintptr_t, uint32_t* count) -> const uintptr_t* {
      *count = 512;
      return reinterpret_cast<const uintptr_t*>(testContextTable);
    };
    callbacks.reservedCpuAddress = range;
    callbacks.reservedSize = sizeof(range);
    callbacks.reservedGpuAddress = 0x40000000;
    ASSERT_EQ(mmHeapCreate(&context, &callbacks, &heap), 0);
    record.subAllocator = heap;
  }
  void TearDown() override {
    EXPECT_EQ(mmHeapDestroy(heap, &context), 0);
    AllocKernelTest::TearDown();
  }
  alignas(4096) uint8_t range[0x4000];
  MmHeap* heap = nullptr;
};

TEST_F(ReservedRange, BlocksComeFromTheRangeUntilItIsFullThenStandAlone) {
  AllocationPrivateData a = privateData(2, 0x3000);
  MmHeapBlockRequest out = {};
  out.privateData = &a;
  out.flags = kMmBlockReserved;
  ASSERT_EQ(mmHeapAllocBlock(&context, heap, &out), 0);
  EXPECT_EQ(mmHeapBlock(heap, out.blockIndex)->kind, 8u);
  EXPECT_EQ(out.reservedGpuBase, 0x40000000u);
  EXPECT_EQ(out.kernelHandle, 0u);
  MmHeapLockRequest lock = {out.blockIndex, 0, 0, nullptr, kLockDonotWait, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context, heap, &lock), 0);
  EXPECT_EQ(lock.reserved, 1u);
  EXPECT_EQ(lock.cpuAddress, range + out.offset);

  // 8 KB more do not fit in the 4 KB left: a kernel allocation of its own.
  AllocationPrivateData b = privateData(2, 0x2000);
  MmHeapBlockRequest second = {};
  second.privateData = &b;
  second.flags = kMmBlockReserved;
  ASSERT_EQ(mmHeapAllocBlock(&context, heap, &second), 0);
  EXPECT_EQ(mmHeapBlock(heap, second.blockIndex)->kind, 9u);
  EXPECT_EQ(second.reservedGpuBase, 0u);
  EXPECT_EQ(kernelSize(second.kernelHandle), 0x2000u);
  EXPECT_EQ(mmHeapFreeBlock(second.blockIndex, &context, heap), 0);
  EXPECT_EQ(mmHeapFreeBlock(out.blockIndex, &context, heap), 0);
}

}  // namespace
}  // namespace zticd
