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

// Two threads' contexts filling and drawing small buffers whose storage
// goes round between them chain older copies faster than either context's
// submissions free them. Once the renaming limit refuses a Discard lock, the
// lock after the submission names no existing reference: it frees the chain
// and gets its storage, even while the block is busy.
TEST_F(SubAllocator, TheRetryAfterTheRenamingLimitFreesTheChainAndGetsNewStorage) {
  AllocationPrivateData limited = privateData(2, 0x1000);
  limited.maxRenamingListLength = 1;
  int32_t current = alloc(&limited);
  ASSERT_GT(current, 0);
  const uint32_t usedBefore = heap->blocks->used;
  MmHeapLockRequest lock = {};
  for (int i = 0; i < 2; ++i) {
    lock = {current, 0, 0, nullptr, kLockDiscard, nullptr, 0};
    ASSERT_EQ(mmHeapLockBlock(&context, heap, &lock), 0) << i;
    current = lock.blockIndex;
  }
  EXPECT_EQ(mmHeapBlock(heap, current)->privateRecord->renameCount, 2u);
  EXPECT_EQ(heap->blocks->used, usedBefore + 2);
  lock = {current, 0, 0, nullptr, kLockDiscard, nullptr, 0};
  EXPECT_EQ(mmHeapLockBlock(&context, heap, &lock), static_cast<HRESULT>(0x8876021C));

  // The chip still reads the newest copy (a use at fence 9, not passed).
  testFences.completed[0] = 0;
  osFencedBlockRecordUse(mmHeapBlock(heap, current)->range, ownerId(), 9, reinterpret_cast<uintptr_t>(&context));
  lock = {current, 0, 0, nullptr, kLockDiscard | kLockNoExistingReference, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context, heap, &lock), 0);
  EXPECT_NE(lock.blockIndex, current);
  EXPECT_EQ(mmHeapBlock(heap, lock.blockIndex)->chained, 0);
  EXPECT_EQ(mmHeapBlock(heap, lock.blockIndex)->privateRecord->renameCount, 0u);
  EXPECT_EQ(heap->blocks->used, usedBefore) << "the three older copies went back";
  EXPECT_EQ(mmHeapFreeBlock(lock.blockIndex, &context, heap), 0);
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

// The every-sixteenth-free trim: a pool whose only block was freed busy and
// whose fence has since passed goes with the sixteenth pooled free of its
// kind, not the fifteenth.
TEST_F(SubAllocator, EverySixteenthFreeTrimsTheFreedBlocksKind) {
  ASSERT_EQ(heap->freeCounter, 0u);
  AllocationPrivateData small = privateData(1, 0x2000);  // kind 1: a 64 KB pool
  const int32_t a = alloc(&small);
  ASSERT_GT(a, 0);
  const D3DKMT_HANDLE p = mmHeapBlock(heap, a)->kernelHandle;
  // Two blocks too large for that pool open a second pool of kind 1.
  AllocationPrivateData large = privateData(1, 0x10000);
  const int32_t x = alloc(&large);
  const int32_t y = alloc(&large);
  ASSERT_GT(x, 0);
  ASSERT_GT(y, 0);
  const D3DKMT_HANDLE q = mmHeapBlock(heap, x)->kernelHandle;
  ASSERT_NE(q, p);
  ASSERT_EQ(mmHeapBlock(heap, y)->kernelHandle, q);
  testFences.completed[0] = 1;
  mmHeapMarkBlockFence(ownerId(), &context, heap, a, 2);
  ASSERT_EQ(mmHeapFreeBlock(a, &context, heap), 0);  // free 1: waits for fence 2
  testFences.completed[0] = 2;
  // Frees 2 to 14: blocks of kind 0.
  AllocationPrivateData other = privateData(2, 0x1000);
  for (int i = 2; i <= 14; ++i) {
    const int32_t b = alloc(&other);
    ASSERT_GT(b, 0);
    ASSERT_EQ(mmHeapFreeBlock(b, &context, heap), 0);
  }
  EXPECT_EQ(heap->freeCounter, 14u);
  ASSERT_EQ(mmHeapFreeBlock(x, &context, heap), 0);  // free 15 (kind 1): no trim
  EXPECT_NE(kernelSize(p), 0u) << "trimmed at the fifteenth free";
  ASSERT_EQ(mmHeapFreeBlock(y, &context, heap), 0);  // free 16 (kind 1): trim
  EXPECT_EQ(kernelSize(p), 0u) << "not trimmed at the sixteenth free";
  // The other pool freed nothing in the trim (its blocks were idle): it stays.
  EXPECT_NE(kernelSize(q), 0u);
  EXPECT_EQ(heap->freeCounter, 16u);
}

// A pool is locked once, with DonotWait and IgnoreSync (0x0C), at its first
// block lock (here kind 3, CPU-visible); kind 0 at its creation.
TEST_F(SubAllocator, PoolsAreLockedWithDonotWaitAndIgnoreSync) {
  AllocationPrivateData data = privateData(3, 0x1000);
  const int32_t block = alloc(&data);
  const uint32_t before = kernelCalls.lock;
  MmHeapLockRequest lock = {block, 0, 0, nullptr, 0, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context, heap, &lock), 0);
  EXPECT_EQ(kernelCalls.lock, before + 1);
  EXPECT_EQ(kernelCalls.lastLockFlags, 0x0Cu);
  lock = {block, 0, 0, nullptr, 0, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context, heap, &lock), 0);
  EXPECT_EQ(kernelCalls.lock, before + 1) << "the pool stays locked";
  MmHeapPool* pool = mmHeapBlock(heap, block)->pool;
  EXPECT_EQ(pool->lockCount, 2u);
  // Unlocking is the allocation manager's: here by hand, as its last unlock would.
  ASSERT_EQ(heap->callbacks.unlockAllocation(&context, pool->kernelHandle), 0);
  pool->lockCount = 0;
  mmHeapBlock(heap, block)->lockCount = 0;
  AllocationPrivateData zero = privateData(2, 0x1000);
  ASSERT_GT(alloc(&zero), 0);
  EXPECT_EQ(kernelCalls.lock, before + 2);
  EXPECT_EQ(kernelCalls.lastLockFlags, 0x0Cu);
}

// A sub-allocator over callbacks of the test's own: handles counted up from
// 0x100, a lock that may hand back a new handle, and destructions that fail
// on demand.
struct FakeKernelCalls {
  D3DKMT_HANDLE nextHandle = 0x100;
  D3DKMT_HANDLE renameTo = 0;  // a lock hands this handle back when set
  std::vector<D3DKMT_HANDLE> destroyed;
  std::vector<uint32_t> lockFlags;
  std::vector<NTSTATUS> destroyStatus;  // front first; empty: success
  uint64_t fence = 0;
};
FakeKernelCalls fakeCalls;
uintptr_t fakeTable[kMmOwnerIds];

class SubAllocatorOverCallbacks : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::win32Reset();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    fakeCalls = {};
    std::memset(fakeTable, 0, sizeof fakeTable);
    fakeTable[kOwner] = reinterpret_cast<uintptr_t>(&context_);
    SubAllocatorCallbacks cb = {};
    cb.fillPoolData = [](CmContext*, uint32_t, uint32_t size, AllocationPrivateData* data) {
      *data = {};
      data->size = size;
    };
    cb.createAllocation = [](CmContext*, AllocationPrivateData*, D3DKMT_HANDLE* handle) -> NTSTATUS {
      *handle = fakeCalls.nextHandle++;
      return 0;
    };
    cb.destroyAllocation = [](CmContext*, D3DKMT_HANDLE handle) -> NTSTATUS {
      fakeCalls.destroyed.push_back(handle);
      if (fakeCalls.destroyStatus.empty()) return 0;
      const NTSTATUS status = fakeCalls.destroyStatus.front();
      fakeCalls.destroyStatus.erase(fakeCalls.destroyStatus.begin());
      return status;
    };
    cb.lockAllocation = [](CmContext*, AmLockRequest* request) -> NTSTATUS {
      fakeCalls.lockFlags.push_back(request->flags);
      if (fakeCalls.renameTo) request->handle = fakeCalls.renameTo;
      static uint8_t memory[0x100000];
      request->cpuAddress = memory;
      return 0;
    };
    cb.unlockAllocation = [](CmContext*, D3DKMT_HANDLE) -> NTSTATUS { return 0; };
    cb.fenceCompleted = [](uintptr_t, uint32_t) -> uint64_t { return fakeCalls.fence; };
    cb.contextTable = [](uintptr_t, uint32_t* count) -> const uintptr_t* {
      *count = kMmOwnerIds;
      return fakeTable;
    };
    ASSERT_EQ(mmHeapCreate(&context_, &cb, &heap_), 0);
  }
  void TearDown() override {
    if (heap_) EXPECT_EQ(mmHeapDestroy(heap_, &context_), 0);
    osDestroyHeap();
  }
  int32_t alloc(AllocationPrivateData* data, uint32_t flags = 0) {
    MmHeapBlockRequest request = {};
    request.privateData = data;
    request.flags = flags;
    if (mmHeapAllocBlock(&context_, heap_, &request) != 0) return -1;
    return request.blockIndex;
  }
  static constexpr uint32_t kOwner = 10;
  CmContext context_ = {};
  MmHeap* heap_ = nullptr;
};

TEST_F(SubAllocatorOverCallbacks, ADiscardLockOfADedicatedBlockThatGetsANewHandleTakesANewBlock) {
  for (const bool noReference : {false, true}) {
    SCOPED_TRACE(noReference ? "NoExistingReference" : "chained");
    AllocationPrivateData data = privateData(4, 0x3000);  // kind 9
    const int32_t old = alloc(&data);
    ASSERT_GT(old, 0);
    ASSERT_EQ(mmHeapBlock(heap_, old)->kind, 9u);
    const D3DKMT_HANDLE oldHandle = mmHeapBlock(heap_, old)->kernelHandle;
    int32_t group = 0;
    ASSERT_EQ(mmHeapGroupCreate(heap_, &group), 0);
    ASSERT_EQ(mmHeapGroupAddBlock(heap_, group, old), 0);
    const uint32_t used = heap_->blocks->used;
    fakeCalls.renameTo = 0x7777;
    const uint32_t flags = kLockDiscard | (noReference ? kLockNoExistingReference : 0);
    MmHeapLockRequest lock = {old, 0, 0, nullptr, flags, nullptr, 0};
    ASSERT_EQ(mmHeapLockBlock(&context_, heap_, &lock), 0);
    fakeCalls.renameTo = 0;
    EXPECT_EQ(fakeCalls.lockFlags.back(), flags);
    const int32_t fresh = lock.blockIndex;
    EXPECT_NE(fresh, old);
    const MmHeapBlock* b = mmHeapBlock(heap_, fresh);
    EXPECT_EQ(b->kind, 9u);
    EXPECT_EQ(b->kernelHandle, 0x7777u);
    EXPECT_EQ(lock.kernelHandle, 0x7777u);
    EXPECT_EQ(lock.offset, 0u);
    EXPECT_EQ(lock.listIndexArray, nullptr);
    EXPECT_NE(lock.cpuAddress, nullptr);
    EXPECT_EQ(b->group, group) << "in the same group";
    uint32_t capacity = 4;
    int32_t members[4] = {};
    ASSERT_EQ(mmHeapGroupListBlocks(heap_, group, &capacity, members), 0);
    ASSERT_EQ(capacity, 1u);
    EXPECT_EQ(members[0], fresh);
    // The kernel owns the older copy of a dedicated allocation: never destroyed here.
    EXPECT_TRUE(fakeCalls.destroyed.empty());
    if (noReference) {
      EXPECT_EQ(b->chained, 0);
      EXPECT_EQ(heap_->blocks->used, used) << "the old block went at once";
    } else {
      EXPECT_EQ(b->chained, old);
      EXPECT_EQ(heap_->blocks->used, used + 1);
      EXPECT_EQ(mmHeapBlock(heap_, old)->kernelHandle, oldHandle);
    }
    ASSERT_EQ(mmHeapGroupRemoveBlock(heap_, group, fresh), 0);
    ASSERT_EQ(mmHeapGroupDestroy(heap_, group), 0);
    ASSERT_EQ(mmHeapFreeBlock(fresh, &context_, heap_), 0);
    EXPECT_EQ(fakeCalls.destroyed, std::vector<D3DKMT_HANDLE>{0x7777});
    EXPECT_EQ(heap_->blocks->used, used - 1);
    fakeCalls.destroyed.clear();
  }
}

TEST_F(SubAllocatorOverCallbacks, DiscardWithNoExistingReferenceKeepsAnIdleBlockAndReplacesABusyOne) {
  AllocationPrivateData data = privateData(1, 0x1000);
  const int32_t block = alloc(&data);
  ASSERT_GT(block, 0);
  const uint32_t offset = mmHeapBlock(heap_, block)->offset;
  // Idle: the same block, nothing renamed.
  MmHeapLockRequest lock = {block, 0, 0, nullptr, kLockDiscard | kLockNoExistingReference, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context_, heap_, &lock), 0);
  EXPECT_EQ(lock.blockIndex, block);
  EXPECT_EQ(lock.offset, offset);
  EXPECT_EQ(mmHeapBlock(heap_, block)->privateRecord->renameCount, 0u);
  // Busy: a new block, the old one freed at once instead of chained.
  fakeCalls.fence = 3;
  mmHeapMarkBlockFence(kOwner, &context_, heap_, block, 4);
  const uint32_t used = heap_->blocks->used;
  lock = {block, 0, 0, nullptr, kLockDiscard | kLockNoExistingReference, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context_, heap_, &lock), 0);
  EXPECT_NE(lock.blockIndex, block);
  EXPECT_NE(lock.offset, offset);
  EXPECT_EQ(mmHeapBlock(heap_, lock.blockIndex)->chained, 0);
  EXPECT_EQ(heap_->blocks->used, used);
  // Without NoExistingReference the busy block is chained.
  const int32_t current = lock.blockIndex;
  mmHeapMarkBlockFence(kOwner, &context_, heap_, current, 5);
  lock = {current, 0, 0, nullptr, kLockDiscard, nullptr, 0};
  ASSERT_EQ(mmHeapLockBlock(&context_, heap_, &lock), 0);
  EXPECT_EQ(mmHeapBlock(heap_, lock.blockIndex)->chained, current);
  EXPECT_EQ(mmHeapFreeBlock(lock.blockIndex, &context_, heap_), 0);
}

TEST_F(SubAllocatorOverCallbacks, GroupsReportTooSmallAnArrayAndRefuseToGoWhileNotEmpty) {
  int32_t group = 0;
  ASSERT_EQ(mmHeapGroupCreate(heap_, &group), 0);
  AllocationPrivateData data = privateData(1, 0x1000);
  const int32_t a = alloc(&data);
  const int32_t b = alloc(&data);
  ASSERT_EQ(mmHeapGroupAddBlock(heap_, group, a), 0);
  ASSERT_EQ(mmHeapGroupAddBlock(heap_, group, b), 0);
  uint32_t capacity = 1;
  int32_t members[2] = {-5, -5};
  EXPECT_EQ(mmHeapGroupListBlocks(heap_, group, &capacity, members), static_cast<HRESULT>(0x8007000E));
  EXPECT_EQ(capacity, 2u);
  EXPECT_EQ(members[0], -5) << "nothing written";
  capacity = 2;
  ASSERT_EQ(mmHeapGroupListBlocks(heap_, group, &capacity, members), 0);
  EXPECT_EQ(capacity, 2u);
  EXPECT_EQ(std::min(members[0], members[1]), std::min(a, b));
  EXPECT_EQ(std::max(members[0], members[1]), std::max(a, b));
  EXPECT_EQ(mmHeapGroupDestroy(heap_, group), static_cast<HRESULT>(0x80004005));
  ASSERT_EQ(mmHeapGroupRemoveBlock(heap_, group, a), 0);
  EXPECT_EQ(mmHeapGroupDestroy(heap_, group), static_cast<HRESULT>(0x80004005));
  ASSERT_EQ(mmHeapGroupRemoveBlock(heap_, group, b), 0);
  EXPECT_EQ(mmHeapGroupDestroy(heap_, group), 0);
  EXPECT_EQ(mmHeapFreeBlock(a, &context_, heap_), 0);
  EXPECT_EQ(mmHeapFreeBlock(b, &context_, heap_), 0);
}

TEST_F(SubAllocatorOverCallbacks, DestroyingTheHeapReturnsTheFirstFailureAndStillReleasesEveryPool) {
  AllocationPrivateData kind1 = privateData(1, 0x1000);
  AllocationPrivateData kind3 = privateData(3, 0x1000);
  ASSERT_GT(alloc(&kind1), 0);
  ASSERT_GT(alloc(&kind3), 0);
  fakeCalls.destroyStatus = {static_cast<NTSTATUS>(0xC0000001), static_cast<NTSTATUS>(0xC0000002)};
  EXPECT_EQ(mmHeapDestroy(heap_, &context_), static_cast<HRESULT>(0xC0000001));
  heap_ = nullptr;
  EXPECT_EQ(fakeCalls.destroyed.size(), 2u) << "both pools' allocations destroyed";
}

// Creation: an empty list head for kinds 0 to 4 and 7, none for kinds 5 and
// 6 (no callbacks here) and 9 (dedicated), and none for kind 8 without a
// reserved range; index 0 of both lists is taken.
TEST_F(SubAllocatorOverCallbacks, CreationMakesAHeadForEveryPooledKind) {
  for (uint32_t kind = 0; kind < 10; ++kind) {
    SCOPED_TRACE(kind);
    const bool head = kind <= 4 || kind == 7;
    ASSERT_EQ(heap_->pools[kind] != nullptr, head);
    if (!head) continue;
    EXPECT_EQ(heap_->pools[kind]->kind, kind);
    EXPECT_EQ(heap_->pools[kind]->next, heap_->pools[kind]);
    EXPECT_EQ(heap_->pools[kind]->size, 0u);
    EXPECT_EQ(heap_->pools[kind]->listIndexArray[15], -1);
  }
  EXPECT_EQ(heap_->blocks->used, 0u);
  EXPECT_EQ(heap_->blocks->capacity, 512u);
  EXPECT_EQ(heap_->groups->capacity, 512u);
  EXPECT_NE(heap_->blocks->freeHead, 0) << "index 0 names no block";
  EXPECT_EQ(heap_->freeCounter, 0u);
}

}  // namespace
}  // namespace zticd
