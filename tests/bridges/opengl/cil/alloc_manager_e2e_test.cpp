// The allocation manager over the built kernel driver: resources of heap
// blocks and of dedicated allocations, deferred destruction while the
// current buffer references an allocation, Discard locks that move storage,
// the shared lock count across threads, failures that leave nothing, the
// shared primary, the chip-interface layer's own GPU buffers, and what
// another context's open buffer still uses.
#include <thread>

#include "alloc_kernel_fixture.h"
#include "chip_fence_hooks.h"
#include "win32/win32_control.h"

namespace zticd {
namespace {

// Builds the private data for one allocation from a segment mask: 1 and 2 name a single segment
// and 3 allows both. The mask also picks the preferred segment, and any mask other than 1 sets the
// CPU-visible flag, so data that a test wants to lock needs segment 2 in its mask.
AllocationPrivateData blockData(uint32_t sets, uint32_t size) {
  AllocationPrivateData p = {};
  p.readSegmentSet = p.writeSegmentSet = sets;
  p.size = size;
  p.alignment = 256;
  p.priority = 0x28000000;
  p.preferredSegment = sets == 1 ? 0x21 : (sets == 2 ? 0x22 : 0x8A1);
  p.evictionSegmentSet = 2;
  p.maxRenamingListLength = 16;
  p.flags = sets == 1 ? 0 : 1;  // CPU-visible outside segment 1
  return p;
}

const ResourcePrivateData kMarker = {kResourcePrivateMarker, 0};

// The fixture leaves the sub-allocator out until a test calls useHeap, so the same helpers serve
// heap blocks and plain kernel allocations. The context's shared block points at a counter held
// here, which lets tests read the lock count directly. At the end the number of live kernel
// handles must be back at its starting value, so each test has to free what it creates.
class AllocManager : public AllocKernelTest {
 protected:
  void SetUp() override {
    AllocKernelTest::SetUp();
    context.sharedBlock = reinterpret_cast<uint32_t*>(const_cast<LONG*>(&shared.lock));
  }
  void TearDown() override {
    // The heap goes first because its pools are kernel allocations that can outlive the blocks in
    // them, and they would otherwise show up in the handle count. A test that destroys the heap
    // itself must clear record.subAllocator, or it would be destroyed twice here.
    if (record.subAllocator) EXPECT_EQ(mmHeapDestroy(record.subAllocator, &context), 0);
    EXPECT_EQ(liveHandles(), baseHandles);
    AllocKernelTest::TearDown();
  }
  void useHeap() {
    ASSERT_EQ(mmCreateHeap(&context), 1u);
    // The heap belongs to the adapter record, and this member is only a shortcut to it. It has to
    // be refreshed whenever a test replaces the heap.
    heap = record.subAllocator;
  }
  // A one-GPU device of the chip-interface layer on the test's command
  // context, with 256 MB of video memory.
  CilDevice layerDevice() {
    // The class record is a member because the returned device keeps a pointer to it, which must
    // outlive this call.
    chip_ = {};
    chip_.memorySize = 0x10000000;
    CilDevice device = {};
    device.cmContext = &context;
    device.gpuCount = 1;
    device.chipClass = &chip_;
    return device;
  }
  CilChipClassRecord chip_ = {};
  // Creates `count` allocations of the given data for the resource (or none).
  HRESULT create(SvcResource* resource, AllocationPrivateData* data, uint32_t count, MmAllocationEntry* entries) {
    // Each entry starts without an allocation and mmAlloc fills it in, so the caller finds the
    // results in entries. With a null resource the allocations stand alone and are freed by list
    // instead of through a resource. The 152 is the size passed for each private data block.
    for (uint32_t i = 0; i < count; ++i) entries[i] = {nullptr, nullptr, 0, &data[i], 152};
    MmAllocRequest request = {resource, &kMarker, 8, count, entries, 0, 0};
    return mmAlloc(&context, &request);
  }
  uint32_t poolCount() const {
    uint32_t count = 0;
    // Each list is a ring with a head that is not itself a pool, so the walk starts behind the
    // head and ends on returning to it. Reserved heads are left out.
    for (MmHeapPool* head : heap->pools) {
      if (!head || head->kind == kMmKindReserved) continue;
      for (MmHeapPool* pool = head->next; pool != head; pool = pool->next) ++count;
    }
    return count;
  }
  MmHeap* heap = nullptr;
  MmSharedLockCounter shared = {};
};

TEST_F(AllocManager, AResourceOfHeapBlocksAndOneLargeAllocation) {
  useHeap();
  // The first two sizes fit into pools, while the third, 5 MB, is above the 4 MB limit. The
  // segment masks differ on purpose, to show that the first entry decides for the whole resource.
  AllocationPrivateData data[3] = {blockData(3, 0x1000), blockData(2, 0x2000), blockData(1, 0x500000)};
  MmAllocationEntry entries[3];
  SvcResource resource = {};
  ASSERT_EQ(create(&resource, data, 3, entries), 0);
  EXPECT_EQ(resource.context, &context);
  EXPECT_NE(resource.handle, 0u) << "the group index";
  SvcAllocation* a = resource.allocations;
  // The resource's chain is walked in step with the entries, which also proves that the chain
  // keeps the order of the request.
  for (uint32_t i = 0; i < 3; ++i, a = a->next) {
    SCOPED_TRACE(i);
    ASSERT_EQ(a, entries[i].allocation);
    EXPECT_EQ(a->resource, &resource);
    EXPECT_EQ(a->subAllocated, 1);
    EXPECT_EQ(a->segmentSet, 3u) << "the first entry's read-segment set";
    // An index of -1 means that no open buffer lists the allocation.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->listIndex[k], -1);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(a->referenceIndex[k], -1);
    const MmHeapBlock* block = mmHeapBlock(heap, static_cast<int32_t>(a->allocationId));
    EXPECT_EQ(a->kernelHandle, block->kernelHandle);
    EXPECT_EQ(a->baseOffset, block->offset);
    EXPECT_EQ(block->group, static_cast<int32_t>(resource.handle));
    if (i < 2) {
      // Blocks of one pool share a kernel handle, so they also share the pool's index array: a
      // buffer lists the handle once, whichever block it uses. The dedicated allocation below has
      // a handle of its own and points at its own array.
      EXPECT_EQ(a->listIndexArray, block->pool->listIndexArray);
      EXPECT_EQ(kernelSize(a->kernelHandle), 0x8000u * (i + 1)) << "eight times the request";
    } else {
      // More than 4 MB is never sub-allocated.
      EXPECT_EQ(block->kind, 9u);
      EXPECT_EQ(a->listIndexArray, a->listIndex);
      EXPECT_EQ(kernelSize(a->kernelHandle), 0x500000u);
    }
  }
  // The handle is saved now because the allocation's record cannot be read after mmFree.
  const D3DKMT_HANDLE large = entries[2].allocation->kernelHandle;
  // The bound slot table names the three allocations and one other.
  SvcAllocation other = {};
  // The entry for other sits between those that will be freed, so clearing too much would show as
  // well as clearing too little.
  CmSlotEntry slots[4] = {{entries[0].allocation, 0x10, {1, 2}},
                          {&other, 0x20, {3, 4}},
                          {entries[1].allocation, 0x30, {5, 6}},
                          {entries[2].allocation, 0x40, {7, 8}}};
  CmSlotTable slotTable = {slots, 4, 1, 0};
  context.engines[0].slotTable = &slotTable;
  MmFreeRequest free = {&resource, 0, nullptr};
  EXPECT_EQ(mmFree(&context, &free), 0);
  // The table lives on this test's stack, so the context must let go of it before the test ends.
  context.engines[0].slotTable = nullptr;
  EXPECT_EQ(resource.allocations, nullptr);
  EXPECT_EQ(resource.handle, 0u);
  EXPECT_EQ(kernelSize(large), 0u);
  EXPECT_EQ(heap->blocks->used, 0u);
  EXPECT_EQ(heap->groups->used, 0u);
  // Each destroyed allocation is forgotten by the command manager's slots.
  for (const uint32_t s : {0u, 2u, 3u}) {
    EXPECT_EQ(slots[s].allocation, nullptr) << s;
    EXPECT_EQ(slots[s].allocationOffset, 0u) << s;
  }
  EXPECT_EQ(slots[1].allocation, &other);
  EXPECT_EQ(slots[1].allocationOffset, 0x20u);
}

TEST_F(AllocManager, WithoutASubAllocatorEachAllocationIsTheKernels) {
  AllocationPrivateData data[2] = {blockData(2, 0x3000), blockData(1, 0x1000)};
  MmAllocationEntry entries[2];
  SvcResource resource = {};
  ASSERT_EQ(create(&resource, data, 2, entries), 0);
  EXPECT_NE(resource.handle, 0u) << "the kernel resource";
  for (uint32_t i = 0; i < 2; ++i) {
    SvcAllocation* a = entries[i].allocation;
    EXPECT_EQ(a->subAllocated, 0);
    // Without a heap the id is the kernel handle itself, while with a heap it is the index of a
    // block.
    EXPECT_EQ(a->kernelHandle, a->allocationId);
    EXPECT_EQ(a->baseOffset, 0u);
    EXPECT_EQ(a->listIndexArray, a->listIndex);
    EXPECT_EQ(kernelSize(a->kernelHandle), data[i].size);
  }
  const D3DKMT_HANDLE first = entries[0].allocation->kernelHandle;
  // Re-creating keeps the ids and makes nothing new.
  const uint32_t creates = kernelCalls.create;
  // An entry that already names an allocation yields a second record with the same id, and the
  // create count stays where it was.
  MmAllocationEntry again = {entries[0].allocation, nullptr, 0, &data[0], 152};
  SvcResource other = {};
  MmAllocRequest recreate = {&other, &kMarker, 8, 1, &again, 0, 0};
  ASSERT_EQ(mmAlloc(&context, &recreate), 0);
  EXPECT_EQ(kernelCalls.create, creates);
  EXPECT_EQ(again.allocation->allocationId, first);
  EXPECT_NE(again.allocation, entries[0].allocation);
  // Only the record is released here. The kernel allocation still belongs to the first resource,
  // and destroying it through this record as well would free it twice.
  osFreeMem(again.allocation);

  MmFreeRequest free = {&resource, 0, nullptr};
  EXPECT_EQ(mmFree(&context, &free), 0);
  EXPECT_EQ(kernelSize(first), 0u);
}

TEST_F(AllocManager, AReferencedAllocationIsDestroyedOnlyAfterTheSubmission) {
  useHeap();
  // The two indices take different paths. An index below 4 has its own place in the allocation's
  // index array, while for a higher one the manager has to look through the engine's reference
  // table.
  for (uint32_t index : {2u, 6u}) {
    SCOPED_TRACE(index);
    context.contextIndex = index;
    AllocationPrivateData data[2] = {blockData(2, 0x1000), blockData(2, 0x600000)};
    MmAllocationEntry entries[2];
    ASSERT_EQ(create(nullptr, data, 2, entries), 0);
    SvcAllocation* pooled = entries[0].allocation;
    SvcAllocation* large = entries[1].allocation;
    // Both are in engine 0's current buffer.
    CmReferenceEntry table[3] = {{}, {pooled, pooled->allocationId, nullptr, 0}, {large, large->allocationId, nullptr, 0}};
    if (index < 4) {
      pooled->listIndexArray[index] = 1;
      large->listIndexArray[index] = 2;
    } else {
      context.engines[0].referenceTable = table;
      context.engines[0].referenceCount = 3;
    }
    const D3DKMT_HANDLE largeHandle = large->kernelHandle;
    SvcAllocation* both[2] = {pooled, large};
    MmFreeRequest free = {nullptr, 2, both};
    EXPECT_EQ(mmFree(&context, &free), 0);
    // Both allocations move to the deferred list in the order they were passed, linked through
    // next. Nothing is destroyed yet, so both blocks still count as used.
    EXPECT_EQ(context.engines[0].deferredAllocations, pooled);
    EXPECT_EQ(pooled->next, large);
    EXPECT_EQ(kernelSize(largeHandle), 0x600000u) << "not destroyed before the submission";
    EXPECT_EQ(heap->blocks->used, 2u);

    // The submission releases the references, then destroys the list.
    if (index < 4) {
      // The test plays the part of the submission. The references have to go before the second
      // mmFree, since otherwise it would only defer the allocations again.
      pooled->listIndexArray[index] = -1;
      large->listIndexArray[index] = -1;
    } else {
      context.engines[0].referenceCount = 1;
    }
    // The list is read out before its head is cleared, because mmFree takes an array and the chain
    // would otherwise be lost.
    SvcAllocation* deferred[2] = {context.engines[0].deferredAllocations, context.engines[0].deferredAllocations->next};
    context.engines[0].deferredAllocations = nullptr;
    MmFreeRequest later = {nullptr, 2, deferred};
    EXPECT_EQ(mmFree(&context, &later), 0);
    EXPECT_EQ(kernelSize(largeHandle), 0u);
    EXPECT_EQ(heap->blocks->used, 0u);
  }

  // A referenced resource is copied onto the deferred list whole.
  context.contextIndex = 1;
  AllocationPrivateData data = blockData(2, 0x1000);
  MmAllocationEntry entry;
  SvcResource resource = {};
  ASSERT_EQ(create(&resource, &data, 1, &entry), 0);
  const uint32_t group = resource.handle;
  entry.allocation->listIndexArray[1] = 1;
  MmFreeRequest free = {&resource, 0, nullptr};
  EXPECT_EQ(mmFree(&context, &free), 0);
  EXPECT_EQ(resource.handle, 0u);
  EXPECT_EQ(resource.allocations, nullptr);
  // The caller's resource is emptied at once and may go out of scope, so the list holds a copy of
  // it. The allocation's back pointer has to follow to the copy, since the caller's record is no
  // longer its owner.
  SvcResource* copy = context.engines[0].deferredResources;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->handle, group);
  EXPECT_EQ(copy->allocations, entry.allocation);
  EXPECT_EQ(entry.allocation->resource, copy);
  EXPECT_EQ(heap->blocks->used, 1u);
  entry.allocation->listIndexArray[1] = -1;
  context.engines[0].deferredResources = nullptr;
  MmFreeRequest later = {copy, 0, nullptr};
  EXPECT_EQ(mmFree(&context, &later), 0);
  // mmFree releases what the resource contains but not the copied record, so whoever empties the
  // deferred list frees the copy as well.
  osFreeMem(copy);
  EXPECT_EQ(heap->blocks->used, 0u);
  EXPECT_EQ(heap->groups->used, 0u);
}

TEST_F(AllocManager, AnAllocationOnlyTheSecondEnginesBufferUsesWaitsForThatEngine) {
  useHeap();
  context.engineCount = 2;
  for (uint32_t index : {2u, 6u}) {
    SCOPED_TRACE(index);
    context.contextIndex = index;
    AllocationPrivateData data = blockData(2, 0x600000);
    MmAllocationEntry entry;
    ASSERT_EQ(create(nullptr, &data, 1, &entry), 0);
    SvcAllocation* large = entry.allocation;
    const D3DKMT_HANDLE handle = large->kernelHandle;
    // Engine 0's buffer is empty; engine 1's lists the allocation.
    CmReferenceEntry table[2] = {{}, {large, large->allocationId, nullptr, 0}};
    context.engines[1].referenceTable = table;
    context.engines[1].referenceCount = 2;
    if (index < 4) large->listIndexArray[index] = 1;
    MmFreeRequest free = {nullptr, 1, &large};
    EXPECT_EQ(mmFree(&context, &free), 0);
    EXPECT_EQ(kernelSize(handle), 0x600000u) << "engine 1's buffer still uses it";
    EXPECT_EQ(context.engines[0].deferredAllocations, nullptr);
    ASSERT_EQ(context.engines[1].deferredAllocations, large);

    // The same for a resource.
    AllocationPrivateData more = blockData(2, 0x600000);
    MmAllocationEntry member;
    SvcResource resource = {};
    ASSERT_EQ(create(&resource, &more, 1, &member), 0);
    const D3DKMT_HANDLE memberHandle = member.allocation->kernelHandle;
    // The new table repeats the first allocation, because its reference is still open while the
    // resource is added as a second user.
    CmReferenceEntry both[3] = {{}, table[1], {member.allocation, member.allocation->allocationId, nullptr, 0}};
    context.engines[1].referenceTable = both;
    context.engines[1].referenceCount = 3;
    if (index < 4) member.allocation->listIndexArray[index] = 2;
    MmFreeRequest freeResource = {&resource, 0, nullptr};
    EXPECT_EQ(mmFree(&context, &freeResource), 0);
    EXPECT_EQ(kernelSize(memberHandle), 0x600000u);
    EXPECT_EQ(context.engines[0].deferredResources, nullptr);
    SvcResource* copy = context.engines[1].deferredResources;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->allocations, member.allocation);

    // Engine 1's submission releases the references and destroys both.
    if (index < 4) {
      large->listIndexArray[index] = -1;
      member.allocation->listIndexArray[index] = -1;
    }
    // References and list heads are cleared before the two frees, so that these destroy at once.
    // Dropping the table pointer also matters because both tables end with this loop pass.
    context.engines[1].referenceCount = 1;
    context.engines[1].referenceTable = nullptr;
    context.engines[1].deferredAllocations = nullptr;
    context.engines[1].deferredResources = nullptr;
    MmFreeRequest later = {nullptr, 1, &large};
    EXPECT_EQ(mmFree(&context, &later), 0);
    MmFreeRequest laterResource = {copy, 0, nullptr};
    EXPECT_EQ(mmFree(&context, &laterResource), 0);
    osFreeMem(copy);
    EXPECT_EQ(kernelSize(handle), 0u);
    EXPECT_EQ(kernelSize(memberHandle), 0u);
  }
  // Engine 1 was switched on for this test alone, so the count is put back before TearDown works
  // with the context.
  context.engineCount = 1;
}

TEST_F(AllocManager, ADiscardLockOfABusyBlockMovesItsStorage) {
  useHeap();
  AllocationPrivateData data = blockData(2, 0x1000);
  MmAllocationEntry entry;
  SvcResource resource = {};
  ASSERT_EQ(create(&resource, &data, 1, &entry), 0);
  SvcAllocation* a = entry.allocation;
  MmLockRequest lock = {};
  lock.allocation = a;
  ASSERT_EQ(mmLock(&context, &lock), 0);
  uint8_t* first = static_cast<uint8_t*>(lock.cpuAddress);
  ASSERT_NE(first, nullptr);
  // No fence is pending and no Discard is asked for, so the first lock keeps the storage. The byte
  // written next marks the old block for the check further down.
  EXPECT_EQ(lock.storageChanged, 0u);
  first[0] = 0x5A;
  SvcAllocation* one = a;
  MmUnlockRequest unlock = {1, &one};
  EXPECT_EQ(mmUnlock(&context, &unlock), 0);

  // The GPU is still using it at fence 3.
  const uint32_t oldId = a->allocationId;
  const uint32_t oldOffset = a->baseOffset;
  // The test's completed fence is still 0, so marking the block with 3 makes it busy.
  mmHeapMarkBlockFence(ownerId(), &context, heap, static_cast<int32_t>(oldId), 3);
  // The two made-up indices stand for references to the old storage. The new storage is in no
  // buffer yet, so the lock must set them back to -1.
  a->listIndex[0] = 4;
  a->referenceIndex[3] = 4;
  lock = {};
  lock.allocation = a;
  lock.flags = kLockDiscard;
  ASSERT_EQ(mmLock(&context, &lock), 0);
  EXPECT_EQ(lock.storageChanged, 1u);
  EXPECT_NE(a->allocationId, oldId);
  EXPECT_NE(a->baseOffset, oldOffset);
  EXPECT_NE(lock.cpuAddress, first);
  EXPECT_EQ(a->listIndex[0], -1);
  EXPECT_EQ(a->referenceIndex[3], -1);
  // The new block takes over the resource's group, so freeing the resource by its group still
  // finds it.
  EXPECT_EQ(mmHeapBlock(heap, static_cast<int32_t>(a->allocationId))->group, static_cast<int32_t>(resource.handle));
  EXPECT_EQ(first[0], 0x5A) << "the GPU's copy is untouched";
  EXPECT_EQ(mmUnlock(&context, &unlock), 0);
  EXPECT_EQ(shared.count, 0);

  MmFreeRequest free = {&resource, 0, nullptr};
  EXPECT_EQ(mmFree(&context, &free), 0);
  // The older block's range waits for fence 3, so the fence is moved there before the pools are
  // trimmed.
  testFences.completed[0] = 3;
  mmHeapTrimPools(&context, heap, 0);
  EXPECT_EQ(heap->blocks->used, 0u) << "the chained older block went with the resource";
}

TEST_F(AllocManager, LockCountsStayBalancedAcrossThreads) {
  useHeap();
  AllocationPrivateData data[4] = {blockData(3, 0x1000), blockData(3, 0x1000), blockData(2, 0x1000),
                                   blockData(2, 0x1000)};
  MmAllocationEntry entries[4];
  ASSERT_EQ(create(nullptr, data, 4, entries), 0);
  // Two entries asked for segment 2 only, but the set of the first entry applies to the whole
  // request.
  for (auto& e : entries) EXPECT_EQ(e.allocation->segmentSet, 3u);
  // A dedicated allocation on the side: the kernel's lock.
  AllocationPrivateData own = blockData(3, 0x1000);
  MmAllocationEntry ownEntry = {nullptr, nullptr, 0, &own, 152};
  // The last field asks for an allocation outside the pools even though its size would fit into
  // one.
  MmAllocRequest dedicated = {nullptr, &kMarker, 8, 1, &ownEntry, 0, 1};
  ASSERT_EQ(mmAlloc(&context, &dedicated), 0);

  MmLockRequest held = {};
  held.allocation = entries[0].allocation;
  // This lock stays held while the threads run, so the shared count must come back to exactly 1
  // and not to 0. A lost or doubled update in any thread would shift it.
  ASSERT_EQ(mmLock(&context, &held), 0);
  EXPECT_EQ(shared.count, 1);

  // Each pass locks, writes and unlocks, so the thread holds no lock between passes. The write
  // goes through a volatile pointer so that the compiler cannot drop it.
  auto worker = [&](SvcAllocation* a) {
    for (int i = 0; i < 200; ++i) {
      MmLockRequest lock = {};
      lock.allocation = a;
      if (mmLock(&context, &lock) != 0) return;
      static_cast<volatile uint8_t*>(lock.cpuAddress)[0] = static_cast<uint8_t>(i);
      SvcAllocation* one = a;
      MmUnlockRequest unlock = {1, &one};
      if (mmUnlock(&context, &unlock) != 0) return;
    }
  };
  // Three threads work on heap blocks and the fourth on the dedicated allocation, which brings
  // both lock paths to the shared counter at the same time.
  std::thread t1(worker, entries[1].allocation);
  std::thread t2(worker, entries[2].allocation);
  std::thread t3(worker, entries[3].allocation);
  std::thread t4(worker, ownEntry.allocation);
  t1.join();
  t2.join();
  t3.join();
  t4.join();
  EXPECT_EQ(shared.count, 1);
  EXPECT_EQ(shared.lock, 0);
  SvcAllocation* one = entries[0].allocation;
  MmUnlockRequest unlock = {1, &one};
  EXPECT_EQ(mmUnlock(&context, &unlock), 0);
  EXPECT_EQ(shared.count, 0);
  // A pool counts the locks of its blocks. With the held lock returned as well, both the block's
  // count and the pool's must be zero.
  const MmHeapBlock* block = mmHeapBlock(heap, static_cast<int32_t>(entries[1].allocation->allocationId));
  EXPECT_EQ(block->lockCount, 0u);
  EXPECT_EQ(block->pool->lockCount, 0u) << "the pool's kernel lock went with the last block's";

  SvcAllocation* all[5] = {entries[0].allocation, entries[1].allocation, entries[2].allocation,
                           entries[3].allocation, nullptr};
  MmFreeRequest free = {nullptr, 4, all};
  EXPECT_EQ(mmFree(&context, &free), 0);
  all[0] = ownEntry.allocation;
  MmFreeRequest freeOwn = {nullptr, 1, all};
  EXPECT_EQ(mmFree(&context, &freeOwn), 0);
}

TEST_F(AllocManager, AFailureAtAnyStepLeavesNothingBehind) {
  for (bool sub : {true, false}) {
    SCOPED_TRACE(sub ? "heap blocks" : "kernel allocations");
    if (sub) useHeap();
    // The DLL heap's allocations, one by one.
    for (uint32_t n = 1; n <= 12; ++n) {
      // Counting past the number of heap allocations that create makes is harmless: the failure
      // then does not occur, create succeeds, and the branch below frees the result.
      SCOPED_TRACE(n);
      AllocationPrivateData data[3] = {blockData(2, 0x1000), blockData(1, 0x2000), blockData(3, 0x500000)};
      MmAllocationEntry entries[3];
      SvcResource resource = {};
      ztplat::win32FailHeapAlloc(n);
      const HRESULT status = create(&resource, data, 3, entries);
      // The injected failure is switched off before anything else runs, so that it cannot strike
      // during the cleanup or the checks.
      ztplat::win32FailHeapAlloc(0);
      if (status == 0) {
        MmFreeRequest free = {&resource, 0, nullptr};
        EXPECT_EQ(mmFree(&context, &free), 0);
      } else {
        EXPECT_EQ(status, static_cast<HRESULT>(0x8007000E));
        EXPECT_EQ(resource.allocations, nullptr);
        EXPECT_EQ(resource.handle, 0u);
      }
      if (sub) {
        EXPECT_EQ(heap->blocks->used, 0u);
        EXPECT_EQ(heap->groups->used, 0u);
      }
      // Without a heap there are no pools that could stay behind, so the handle count must be back
      // at once.
      if (!sub) EXPECT_EQ(liveHandles(), baseHandles);
    }
    // The kernel's creates, one by one (each failing twice, so the retry fails too).
    for (uint32_t n = 1; n <= 3; ++n) {
      SCOPED_TRACE(n);
      // Each round needs an empty heap. Pools left over from the round before would satisfy the
      // request without a kernel create, and the chosen call would not come up.
      if (sub) {
        mmHeapDestroy(heap, &context);
        record.subAllocator = nullptr;
        useHeap();
      }
      const uint32_t handles = liveHandles();
      AllocationPrivateData data[3] = {blockData(2, 0x1000), blockData(1, 0x2000), blockData(3, 0x500000)};
      MmAllocationEntry entries[3];
      SvcResource resource = {};
      // The replacement thunk is a plain function pointer, so its lambda cannot capture anything.
      // A static variable is visible to it without a capture.
      static uint32_t failFrom;
      // With 10 creates counted so far and n at 2, calls 12 and 13 fail: call 11 makes the first
      // pool, 12 is the second try at something new, and 13 is its retry.
      failFrom = kernelCalls.create + n;  // that create and its retry
      osKernelThunks.D3DKMTCreateAllocation = [](D3DKMT_CREATEALLOCATION* args) -> NTSTATUS {
        ++kernelCalls.create;
        if (kernelCalls.create >= failFrom && kernelCalls.create < failFrom + 2) return static_cast<NTSTATUS>(0xC0000017);
        return kernelCalls.real.D3DKMTCreateAllocation(args);
      };
      const HRESULT status = create(&resource, data, 3, entries);
      osKernelThunks.D3DKMTCreateAllocation = countedCreate;
      // A pool that cannot be had is out of memory; the kernel's own status
      // comes back for an allocation of its own.
      EXPECT_EQ(status, static_cast<HRESULT>(sub && n < 3 ? 0x8007000E : 0xC0000017));
      EXPECT_EQ(resource.allocations, nullptr);
      if (sub) {
        EXPECT_EQ(heap->blocks->used, 0u);
        EXPECT_EQ(heap->groups->used, 0u);
      }
      EXPECT_EQ(liveHandles(), handles + (sub ? poolCount() : 0)) << "only the pools made stay, for reuse";
      if (!sub) break;
    }
    if (sub) {
      // The next pass runs without a sub-allocator, so the heap is destroyed and the record
      // cleared. TearDown then sees a null pointer and skips its own destroy.
      EXPECT_EQ(mmHeapDestroy(heap, &context), 0);
      record.subAllocator = nullptr;
      heap = nullptr;
    }
    EXPECT_EQ(liveHandles(), baseHandles);
  }
}

TEST_F(AllocManager, SharedResourcesOpenAndAMissingPrimaryOpensNothing) {
  osDebugOutputEnabled = 1;
  // Reading the debug output also empties it, so text from earlier steps cannot mix with the
  // message compared below.
  ztplat::win32TakeDebugOutput();
  MmOpenRequest request = {};
  EXPECT_LT(mmAllocPrimary(&context, &request), 0) << "the primary's handle is not served here";
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "mmAllocPrimary : get shared primary handle failed!\n");

  const uint32_t handles = liveHandles();
  osKernelThunks.D3DKMTGetSharedPrimaryHandle = [](const VOID* args) -> NTSTATUS {
    static_cast<uint32_t*>(const_cast<VOID*>(args))[2] = 0;
    return 0;
  };
  request = {};
  EXPECT_EQ(mmAllocPrimary(&context, &request), 0);
  EXPECT_EQ(request.allocationInfos, nullptr);
  EXPECT_EQ(request.resourceHandle, 0u);
  EXPECT_EQ(liveHandles(), handles);

  // A shared resource made on the device opens by its handle.
  AllocationPrivateData data[2] = {blockData(2, 0x1000), blockData(2, 0x2000)};
  D3DDDI_ALLOCATIONINFO infos[2] = {};
  for (int i = 0; i < 2; ++i) {
    infos[i].pPrivateDriverData = &data[i];
    infos[i].PrivateDriverDataSize = 152;
  }
  D3DKMT_CREATEALLOCATION create = {};
  create.hDevice = record.hDevice;
  create.pPrivateDriverData = &kMarker;
  create.PrivateDriverDataSize = 8;
  create.NumAllocations = 2;
  create.pAllocationInfo = infos;
  create.Flags = D3DKMT_CREATEALLOCATION_CREATE_RESOURCE | D3DKMT_CREATEALLOCATION_CREATE_SHARED;
  ASSERT_EQ(osKernelThunks.D3DKMTCreateAllocation(&create), 0);
  request = {};
  // A handle given here is opened directly, whereas a zero leads to the query for the primary.
  request.sharedHandle = create.hGlobalShare;
  ASSERT_EQ(mmAllocPrimary(&context, &request), 0);
  EXPECT_EQ(request.allocationCount, 2u);
  EXPECT_NE(request.resourceHandle, 0u);
  ASSERT_NE(request.allocationInfos, nullptr);
  EXPECT_EQ(kernelSize(request.allocationInfos[1].hAllocation), 0x2000u);
  EXPECT_EQ(request.allocationInfos[1].PrivateDriverDataSize, 152u);
  EXPECT_EQ(std::memcmp(request.allocationInfos[1].pPrivateDriverData, &data[1], 152), 0);
  // Opening added handles of its own, so the opened resource is released first and the creator's
  // resource after it. Only then does the handle count match the start.
  EXPECT_EQ(mmFreeOpenedResource(&request, &context), 0);
  EXPECT_EQ(request.allocationInfos, nullptr);
  D3DKMT_DESTROYALLOCATION destroy = {record.hDevice, create.hResource, nullptr, 0};
  EXPECT_EQ(osKernelThunks.D3DKMTDestroyAllocation(&destroy), 0);
  EXPECT_EQ(liveHandles(), handles);

  // An unknown share handle fails the query and opens nothing.
  request = {};
  request.sharedHandle = 0x7777;
  EXPECT_LT(mmAllocPrimary(&context, &request), 0);
  EXPECT_EQ(request.allocationInfos, nullptr);
  // The switch is global and would otherwise stay on for the tests that follow.
  osDebugOutputEnabled = 0;
}

TEST_F(AllocManager, TheLayersOwnBuffersArePooledOrDedicatedByUsageClass) {
  useHeap();
  CilDevice device = layerDevice();
  // The columns up to instances are the input and the rest is what the record must hold
  // afterwards. The first and fourth rows differ in flag 0x10 and the instance count, which shows
  // that the flag keeps a poolable kind out of the pools.
  const struct {
    uint32_t kind, placement, flags, instances;
    bool pooled;
    uint32_t readSet, recordFlags, instanceCount;
  } rows[] = {
      {14, 2, 0, 3, true, 3, 3, 3},      // class 1: pooled, both segments
      {18, 4, 0, 0, true, 2, 3, 1},      // class 17 in segment 2; at least one instance
      {200, 2, 0, 1, false, 3, 3, 1},    // class 0: outside the pooled classes
      {14, 2, 0x10, 1, false, 3, 3, 1},  // asked never to be sub-allocated
      {55, 6, 0, 2, true, 1, 0, 2},      // class 16: segment 1 only
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    CilAllocRecord out = {};
    CilAllocDesc desc = {0x1000, r.flags, r.placement, r.kind, nullptr, &out, r.instances, 0};
    ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    ASSERT_NE(out.allocation, nullptr);
    // Even a dedicated allocation counts as sub-allocated here, because the heap keeps a block for
    // it. Only the block kind 9 tells the two apart.
    EXPECT_EQ(out.allocation->subAllocated, 1);
    const uint32_t blockKind = mmHeapBlock(heap, static_cast<int32_t>(out.allocation->allocationId))->kind;
    EXPECT_EQ(blockKind == 9, !r.pooled) << blockKind;
    EXPECT_EQ(out.size, 0x1000u);
    EXPECT_EQ(out.firstSegment, r.readSet);
    EXPECT_EQ(out.flags, r.recordFlags);
    EXPECT_EQ(out.classCode, r.kind);
    ASSERT_EQ(out.instanceCount, r.instanceCount);
    for (uint32_t i = 0; i < out.instanceCount; ++i) {
      // A new instance starts with state 0xFF and value -2, so code that reads an instance before
      // its first use meets these and not zero.
      EXPECT_EQ(out.instances[i].state, 0xFFu);
      EXPECT_EQ(out.instances[i].value, -2);
    }
    const D3DKMT_HANDLE handle = out.allocation->kernelHandle;
    // A dedicated allocation has exactly the requested size, while a pool would be larger than the
    // 0x1000 asked for.
    if (!r.pooled) EXPECT_EQ(kernelSize(handle), 0x1000u);
    EXPECT_EQ(cilFreeGpuMemory(&out, &device), 0);
    EXPECT_EQ(out.allocation, nullptr);
    EXPECT_EQ(out.instances, nullptr);
    if (!r.pooled) EXPECT_EQ(kernelSize(handle), 0u);
  }
  EXPECT_EQ(heap->blocks->used, 0u);
}

// A record that names a resource frees through the resource's owner; a
// resource without an owner got a lone allocation, which goes back to the
// kernel or the heap by itself.
TEST_F(AllocManager, ARecordOfAResourceWithoutOwnerStillFreesItsAllocation) {
  useHeap();
  CilDevice device = layerDevice();
  const struct {
    const char* name;
    bool owned;
    uint32_t flags;
    bool dedicated;
  } rows[] = {
      {"no owner, a kernel allocation of its own", false, 0x10, true},
      {"no owner, a heap block", false, 0, false},
      {"an owner, a kernel allocation of its own", true, 0x10, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const uint32_t handles = liveHandles();
    SvcResource owner = {};
    CilResource resource = {};
    // The owner decides how the record is freed, so both settings are run with a dedicated
    // allocation. The row with a heap block covers the remaining way for a resource without an
    // owner.
    resource.owner = r.owned ? &owner : nullptr;
    CilAllocRecord out = {};
    CilAllocDesc desc = {0x1000, r.flags, 2, 14, &resource, &out, 1, 0};
    ASSERT_EQ(cilAllocGpuMemory(&desc, &device), 0);
    ASSERT_NE(out.allocation, nullptr);
    EXPECT_EQ(out.resource, &resource);
    const D3DKMT_HANDLE handle = out.allocation->kernelHandle;
    if (r.dedicated) EXPECT_EQ(kernelSize(handle), 0x1000u);
    EXPECT_GT(heap->blocks->used, 0u);
    EXPECT_EQ(cilFreeGpuMemory(&out, &device), 0);
    EXPECT_EQ(out.allocation, nullptr);
    if (r.dedicated) EXPECT_EQ(kernelSize(handle), 0u) << "the kernel's allocation is gone";
    EXPECT_EQ(heap->blocks->used, 0u);
    // The count is compared with the one taken at the start of the row, so a leak is reported for
    // the row that caused it.
    EXPECT_EQ(liveHandles(), handles);
  }
}

TEST_F(AllocManager, FailuresPrintTheirMessagesAndReturnTheStatus) {
  useHeap();
  osDebugOutputEnabled = 1;
  ztplat::win32TakeDebugOutput();
  AllocationPrivateData data = blockData(2, 0x1000);
  MmAllocationEntry entry;

  ztplat::win32FailHeapAlloc(1);
  EXPECT_EQ(create(nullptr, &data, 1, &entry), static_cast<HRESULT>(0x8007000E));
  EXPECT_EQ(ztplat::win32TakeDebugOutput(), "mmAlloc : alloc memory for __SvcAllocation pointer failed !\n");

  osKernelThunks.D3DKMTCreateAllocation = [](D3DKMT_CREATEALLOCATION*) -> NTSTATUS {
    return static_cast<NTSTATUS>(0xC0000017);
  };
  // 5 MB is too large for a pool, so the kernel's status comes back unchanged instead of turning
  // into the out-of-memory code. The inner layer prints its message first and mmAlloc adds its own
  // after it.
  AllocationPrivateData large = blockData(2, 0x500000);
  EXPECT_EQ(create(nullptr, &large, 1, &entry), static_cast<HRESULT>(0xC0000017));
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "amiKMCreateAllocation: create allocation failed ! RetStatus = 0xc0000017\n"
            "mmAlloc : create allocation failed !\n");
  osKernelThunks.D3DKMTCreateAllocation = countedCreate;

  ASSERT_EQ(create(nullptr, &large, 1, &entry), 0);  // an allocation of its own
  SvcAllocation* a = entry.allocation;
  // The failing call is given by number, so one more than the count so far means the very next
  // lock.
  kernelCalls.failLockAt = kernelCalls.lock + 1;
  MmLockRequest lock = {};
  lock.allocation = a;
  // Both output fields are filled with wrong values first, to show that a failed lock clears them
  // and does not just leave them alone.
  lock.cpuAddress = &lock;
  lock.storageChanged = 7;
  EXPECT_EQ(mmLock(&context, &lock), static_cast<HRESULT>(0xC000000D));
  EXPECT_EQ(lock.cpuAddress, nullptr);
  EXPECT_EQ(lock.storageChanged, 0u);
  EXPECT_EQ(shared.count, 0) << "a failed lock counts nothing";
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "amiKMLockAllocation: lock allocation failed ! RetStatus = 0xc000000d\n"
            "mmiLockAmAllocation: lock allocation failed ! RetStatus = 0xc000000d\n"
            "mmLock : lock failed ! RetStatus = 0xc000000d\n");

  SvcAllocation* one = a;
  MmUnlockRequest unlock = {1, &one};
  EXPECT_EQ(mmUnlock(&context, &unlock), static_cast<HRESULT>(0xC000000D)) << "not locked";
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "amiKMUnlockAllocation: unlock allocation failed ! RetStatus = 0xc000000d\n"
            "mmUnlock : unlock failed ! RetStatus = 0xc000000d\n");

  // The handle is kept because the failed mmFree still uses up the record, and the handle is then
  // the only way to reach the allocation.
  const D3DKMT_HANDLE kept = a->kernelHandle;
  kernelCalls.failDestroyAt = kernelCalls.destroy + 1;
  MmFreeRequest free = {nullptr, 1, &one};
  EXPECT_EQ(mmFree(&context, &free), static_cast<HRESULT>(0xC000000D));
  EXPECT_EQ(ztplat::win32TakeDebugOutput(),
            "amiKMDestroyAllocation: destroy allocation failed ! RetStatus = 0xc000000d\n"
            "mmFree : destroy allocation failed!\n");
  osDebugOutputEnabled = 0;
  EXPECT_EQ(kernelSize(kept), 0x500000u) << "the kernel refused: its allocation stays";
  // The failure was set for one call only, so this second destroy goes through and the handle
  // count at TearDown comes out even.
  EXPECT_EQ(amiKMDestroyAllocation(&context, kept), 0);
}

// The command manager and the allocation manager together, over the kernel
// driver: the buffer that uses a block fences it, and what a refused buffer
// still used is destroyed by the next buffer the kernel takes.
uint32_t noHeader(CmContext*, CmBufferEvent* event) {
  // Zero dwords means that the buffer gets no opening packets, and the kernel driver refuses a
  // buffer without its header.
  event->dwords = 0;
  return 1;
}

// This fixture adds a real command buffer, so references, fences and deferred frees come from
// actual submissions and are not set by hand. The buffer has to be opened before the heap is made:
// openCommandBuffer takes a new starting count of handles, and pools counted in it would be gone
// by the final comparison.
class SubmittedAllocations : public AllocManager {
 protected:
  void SetUp() override {
    AllocManager::SetUp();
    openCommandBuffer();
    useHeap();
  }
  // A command whose second dword the kernel driver patches with the
  // allocation's address.
  uint32_t* commandUsing(SvcAllocation* a) {
    uint32_t* p = nullptr;
    // The request reserves four dwords and room for one allocation with one patch. The reference
    // is added between reserve and commit, while the command is still open.
    CmSpaceRequest request = {0, 4, 1, 1, &p, {0, 0}};
    EXPECT_EQ(cmReserveSpace(&context, &request), 0);
    if (!p) return nullptr;
    const uint32_t words[4] = {0x25000000, 0, 0x20000000, 0};
    std::memcpy(p, words, sizeof(words));
    EXPECT_EQ(cmAddAllocationRef(&context, 21, p, a, 0, 0, 0, 1), 0u);
    EXPECT_EQ(cmCommitSpace(&context, &request), 0);
    return p;
  }
  void freeAll(SvcAllocation** list, uint32_t count) {
    MmFreeRequest free = {nullptr, count, list};
    EXPECT_EQ(mmFree(&context, &free), 0);
  }
};

TEST_F(SubmittedAllocations, ABlockInASubmittedBufferIsReusedOnlyAfterThatBuffersFence) {
  // Eight 16 KB blocks fill one 128 KB pool.
  AllocationPrivateData data[8];
  for (auto& d : data) d = blockData(2, 0x4000);
  MmAllocationEntry entries[8];
  ASSERT_EQ(create(nullptr, data, 8, entries), 0);
  SvcAllocation* used = entries[0].allocation;
  ASSERT_EQ(used->subAllocated, 1);
  const D3DKMT_HANDLE pool = used->kernelHandle;
  const uint32_t offset = used->baseOffset;
  // The pool must be full, because otherwise a later allocation could take a free range in it and
  // the test would say nothing about waiting for the fence.
  for (const MmAllocationEntry& e : entries) ASSERT_EQ(e.allocation->kernelHandle, pool);

  ASSERT_NE(commandUsing(used), nullptr);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  EXPECT_EQ(context.fenceValues[0], 1u);
  const std::vector<KernelSubmission> submissions = probeSubmissions();
  ASSERT_EQ(submissions.size(), 1u);
  EXPECT_EQ(submissions[0].renderStatus, 0);
  EXPECT_EQ(submissions[0].patchStatus, 0);
  // The kernel driver patched in the pool's address plus the block's offset.
  ASSERT_GE(submissions[0].dma.size(), 24u);
  // Four header dwords come first, so the command's patched second dword is dma[5], and the six
  // dwords need the 24 bytes checked above.
  uint32_t dma[6];
  std::memcpy(dma, submissions[0].dma.data(), sizeof(dma));
  EXPECT_EQ(dma[5], static_cast<uint32_t>(probeAllocationAddress(pool) + offset));

  // Freed after the submission: no longer deferred, but its range waits for
  // fence 1.
  freeAll(&used, 1);
  EXPECT_EQ(context.engines[0].deferredAllocations, nullptr);
  // The buffer is submitted and no longer open, so the free is not deferred. The block's range
  // still moves to the waiting list, since fence 1 has not been reached.
  EXPECT_EQ(heap->pools[0]->next->ranges->waitingCount, 1u);
  AllocationPrivateData more = blockData(2, 0x4000);
  MmAllocationEntry next;
  ASSERT_EQ(create(nullptr, &more, 1, &next), 0);
  EXPECT_NE(next.allocation->kernelHandle, pool) << "the GPU is still at fence 0";
  freeAll(&next.allocation, 1);

  // The GPU passes fence 1: the range is handed out again.
  testFences.completed[0] = 1;
  // The heap may serve a request from another pool first, so up to three allocations are made.
  // They are kept until the end, because freeing one early could offer the same wrong range again.
  SvcAllocation* again[3] = {};
  bool reused = false;
  for (int i = 0; i < 3 && !reused; ++i) {
    MmAllocationEntry entry;
    ASSERT_EQ(create(nullptr, &more, 1, &entry), 0);
    again[i] = entry.allocation;
    reused = entry.allocation->kernelHandle == pool && entry.allocation->baseOffset == offset;
  }
  EXPECT_TRUE(reused);
  for (SvcAllocation*& a : again) {
    if (a) freeAll(&a, 1);
  }
  SvcAllocation* rest[7];
  for (int i = 0; i < 7; ++i) rest[i] = entries[i + 1].allocation;
  freeAll(rest, 7);
}

TEST_F(SubmittedAllocations, ABlockIsReusedOnlyAfterTheChipPassedTheFenceOfItsBuffer) {
  // The buffer's fence is written by the chip into a fence allocation; the
  // sub-allocator's fence test reads it back from there.
  probePointChipAtGart();
  // The hooks have to be in place before the submission, since the fence packet is written into
  // the buffer then. After that the test moves no counter by hand: only running the chip changes
  // what chipFenceCompleted returns.
  createChipFenceAllocation(record.hDevice);
  context.fenceEmit = emitChipFence;
  context.fenceCompleted = chipFenceCompleted;
  AllocationPrivateData data[8];
  for (auto& d : data) d = blockData(2, 0x4000);
  MmAllocationEntry entries[8];
  ASSERT_EQ(create(nullptr, data, 8, entries), 0);
  SvcAllocation* used = entries[0].allocation;
  ASSERT_EQ(used->subAllocated, 1);
  const D3DKMT_HANDLE pool = used->kernelHandle;
  const uint32_t offset = used->baseOffset;

  ASSERT_NE(commandUsing(used), nullptr);
  ASSERT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(probeSubmissions().back().patchStatus, 0);
  EXPECT_EQ(probeSubmittedFence(), 1u);
  freeAll(&used, 1);
  EXPECT_EQ(heap->pools[0]->next->ranges->waitingCount, 1u);

  // The chip has not run: the block's range is not handed out.
  EXPECT_EQ(chipFenceCompleted(&context, nullptr), 0u);
  AllocationPrivateData more = blockData(2, 0x4000);
  MmAllocationEntry early;
  ASSERT_EQ(create(nullptr, &more, 1, &early), 0);
  // Pool and offset are compared together, as another block of the same pool would be a valid
  // answer.
  EXPECT_FALSE(early.allocation->kernelHandle == pool && early.allocation->baseOffset == offset)
      << "handed out before the chip passed fence 1";
  freeAll(&early.allocation, 1);

  // The chip runs the buffer: its fence lands, and the range is reused.
  EXPECT_GT(probeRunChip(), 0u);
  EXPECT_EQ(probeCompletedFence(), 1u);
  EXPECT_EQ(chipFenceCompleted(&context, nullptr), 1u);
  SvcAllocation* again[3] = {};
  bool reused = false;
  for (int i = 0; i < 3 && !reused; ++i) {
    MmAllocationEntry entry;
    ASSERT_EQ(create(nullptr, &more, 1, &entry), 0);
    again[i] = entry.allocation;
    reused = entry.allocation->kernelHandle == pool && entry.allocation->baseOffset == offset;
  }
  EXPECT_TRUE(reused);
  for (SvcAllocation*& a : again) {
    if (a) freeAll(&a, 1);
  }
  SvcAllocation* rest[7];
  for (int i = 0; i < 7; ++i) rest[i] = entries[i + 1].allocation;
  freeAll(rest, 7);
  // The hooks are taken out before the fence allocation is destroyed, because chipFenceCompleted
  // reads from it and TearDown still works with this context.
  context.fenceEmit = nullptr;
  context.fenceCompleted = testFenceCompleted;
  destroyChipFenceAllocation();
}

TEST_F(SubmittedAllocations, ADeferredFreeAfterARefusedBufferIsDoneByTheNextTakenOne) {
  AllocationPrivateData data[2] = {blockData(2, 0x1000), blockData(2, 0x600000)};
  MmAllocationEntry entries[2];
  ASSERT_EQ(create(nullptr, data, 2, entries), 0);
  SvcAllocation* both[2] = {entries[0].allocation, entries[1].allocation};
  const D3DKMT_HANDLE large = both[1]->kernelHandle;
  EXPECT_EQ(both[0]->subAllocated, 1);

  // A buffer without the header the kernel driver checks: it is refused.
  context.bufferCallback = noHeader;
  ASSERT_NE(commandUsing(both[0]), nullptr);
  ASSERT_NE(commandUsing(both[1]), nullptr);
  // Both are in the buffer: their destruction waits for it.
  freeAll(both, 2);
  EXPECT_EQ(context.engines[0].deferredAllocations, both[0]);
  EXPECT_EQ(kernelSize(large), 0x600000u);
  EXPECT_EQ(cmSubmitBuffer(&context), static_cast<NTSTATUS>(0xC01E0009));
  // The refused buffer did not run, but its deferred list must survive the failure, or the two
  // allocations would leak.
  EXPECT_EQ(context.engines[0].deferredAllocations, both[0]) << "kept for the next buffer";
  EXPECT_EQ(kernelSize(large), 0x600000u);
  EXPECT_EQ(heap->blocks->used, 2u);

  // The next buffer is taken: both go now.
  context.bufferCallback = openingPackets;
  // A submission needs something to carry, so a small command is queued. It uses neither
  // allocation, which shows that the list goes with the next accepted buffer whatever that buffer
  // contains.
  queueCommand();
  const size_t before = probeSubmissions().size();
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  ASSERT_EQ(probeSubmissions().size(), before + 1);
  EXPECT_EQ(probeSubmissions().back().renderStatus, 0);
  EXPECT_EQ(context.engines[0].deferredAllocations, nullptr);
  EXPECT_EQ(kernelSize(large), 0u);
  EXPECT_EQ(heap->blocks->used, 0u);
}

// Two command contexts of one adapter, as two threads of a share group have:
// the other context's open buffer references allocations this context
// frees, one by one or with their whole resource.
class HeldByAnotherContext : public SubmittedAllocations {
 protected:
  void SetUp() override {
    SubmittedAllocations::SetUp();
    // prepareContext clears the context and enters it in the shared context table, where the first
    // context can find it. The shared block and the staging memory are therefore set afterwards.
    // Index 6 is above 3, so its references are found through the reference table.
    prepareContext(other, 6);
    other.sharedBlock = context.sharedBlock;
    other.engines[0].staging = otherStaging;
    other.bufferCallback = openingPackets;
    ASSERT_EQ(cmCreateKernelContexts(&other), 1u);
  }
  void TearDown() override {
    // The second context goes before the base TearDown, which compares the handles and then
    // destroys the device both contexts run on.
    cmDestroyKernelContexts(&other);
    SubmittedAllocations::TearDown();
  }
  // A command of the other context whose second dword the kernel driver
  // patches with the allocation's address.
  bool otherUses(SvcAllocation* a) {
    uint32_t* p = nullptr;
    CmSpaceRequest request = {0, 4, 1, 1, &p, {0, 0}};
    // Each failing step ends in false instead of an expectation, so the caller can stop the test
    // with ASSERT_TRUE.
    if (cmReserveSpace(&other, &request) != 0 || !p) return false;
    const uint32_t words[4] = {0x25000000, 0, 0x20000000, 0};
    std::memcpy(p, words, sizeof(words));
    if (cmAddAllocationRef(&other, 21, p, a, 0, 0, 0, 1) != 0) return false;
    return cmCommitSpace(&other, &request) == 0;
  }
  CmContext other = {};
  uint8_t otherStaging[kCmStagingBytes];
};

TEST_F(HeldByAnotherContext, WhatItsOpenBufferUsesIsFreedOnlyAfterThatBuffer) {
  for (const bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "with the whole resource" : "one by one");
    AllocationPrivateData data[2] = {blockData(2, 0x1000), blockData(2, 0x600000)};
    MmAllocationEntry entries[2];
    SvcResource resource = {};
    ASSERT_EQ(create(whole ? &resource : nullptr, data, 2, entries), 0);
    SvcAllocation* both[2] = {entries[0].allocation, entries[1].allocation};
    ASSERT_EQ(both[0]->subAllocated, 1);
    const D3DKMT_HANDLE large = both[1]->kernelHandle;
    ASSERT_TRUE(otherUses(both[0]));
    ASSERT_TRUE(otherUses(both[1]));

    if (whole) {
      MmFreeRequest free = {&resource, 0, nullptr};
      EXPECT_EQ(mmFree(&context, &free), 0);
      EXPECT_EQ(resource.allocations, nullptr);
      EXPECT_EQ(resource.handle, 0u);
    } else {
      freeAll(both, 2);
    }
    // This context's buffer never used them: nothing waits on its lists.
    EXPECT_EQ(context.engines[0].deferredAllocations, nullptr);
    EXPECT_EQ(context.engines[0].deferredResources, nullptr);
    EXPECT_EQ(kernelSize(large), 0x600000u) << "the other context's buffer still uses it";
    EXPECT_EQ(heap->blocks->used, 2u);

    // The other context's buffer reaches the kernel with both addresses
    // patched in; they go once it is taken.
    const size_t before = probeSubmissions().size();
    EXPECT_EQ(cmSubmitBuffer(&other), 0);
    ASSERT_EQ(probeSubmissions().size(), before + 1);
    EXPECT_EQ(probeSubmissions().back().renderStatus, 0);
    // The patch status shows that both addresses could still be resolved at submission, which
    // would fail if the allocations had been destroyed early.
    EXPECT_EQ(probeSubmissions().back().patchStatus, 0);
    EXPECT_EQ(other.engines[0].deferredAllocations, nullptr);
    EXPECT_EQ(other.engines[0].deferredResources, nullptr);
    EXPECT_EQ(kernelSize(large), 0u);
    EXPECT_EQ(heap->blocks->used, 0u);
    EXPECT_EQ(heap->groups->used, 0u);
  }
}

// The other context's open buffer names a block that a second discard lock
// here replaced; this context's submission frees that block and the one
// chained behind it, but their storage waits for the other buffer's fence,
// and the other buffer's later mark of the freed index frees nothing a
// second time.
TEST_F(HeldByAnotherContext, AMarkOfABlockFreedMeanwhileFreesNothingAgain) {
  AllocationPrivateData data = blockData(2, 0x1000);
  MmAllocationEntry entry;
  ASSERT_EQ(create(nullptr, &data, 1, &entry), 0);
  SvcAllocation* a = entry.allocation;
  ASSERT_EQ(a->subAllocated, 1);
  // Each call moves the allocation to a new block and chains the previous one behind it. An ASSERT
  // inside the lambda leaves only the lambda, so the checks after each call matter too.
  auto discard = [&] {
    MmLockRequest lock = {};
    lock.allocation = a;
    lock.flags = kLockDiscard;
    ASSERT_EQ(mmLock(&context, &lock), 0);
    ASSERT_EQ(lock.storageChanged, 1u);
    SvcAllocation* one = a;
    MmUnlockRequest unlock = {1, &one};
    EXPECT_EQ(mmUnlock(&context, &unlock), 0);
  };
  const auto first = static_cast<int32_t>(a->allocationId);
  discard();
  const auto second = static_cast<int32_t>(a->allocationId);
  const D3DKMT_HANDLE secondPool = a->kernelHandle;
  const uint32_t secondOffset = a->baseOffset;
  EXPECT_EQ(mmHeapBlock(heap, second)->chained, first);
  ASSERT_TRUE(otherUses(a));  // names the second block
  discard();
  const auto third = static_cast<int32_t>(a->allocationId);
  // The chain now runs from the third block over the second to the first, and all three count as
  // used.
  EXPECT_EQ(mmHeapBlock(heap, third)->chained, second);
  EXPECT_EQ(heap->blocks->used, 3u);

  // Submitting a buffer that uses the third block marks it with a fence, and this mark releases
  // the blocks chained behind it. A chained value of 0 means that nothing follows.
  ASSERT_NE(commandUsing(a), nullptr);
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  EXPECT_EQ(mmHeapBlock(heap, third)->chained, 0);
  EXPECT_EQ(heap->blocks->used, 1u) << "the first and second blocks went with the mark";
  // The other buffer still holds the index of the second block, which is free by now. Marking it
  // must leave the count at 1, because a second free would damage the list of blocks.
  EXPECT_EQ(cmSubmitBuffer(&other), 0);
  EXPECT_EQ(heap->blocks->used, 1u) << "the other buffer's mark of the second block freed nothing";

  // Blocks made and freed afterwards keep the list whole.
  MmAllocationEntry more[2];
  ASSERT_EQ(create(nullptr, &data, 1, &more[0]), 0);
  ASSERT_EQ(create(nullptr, &data, 1, &more[1]), 0);
  // The three are the current block and the two new ones. A block freed twice could be handed out
  // twice, and the count would then be off.
  EXPECT_EQ(heap->blocks->used, 3u);
  for (const MmAllocationEntry& m : more)
    EXPECT_FALSE(m.allocation->kernelHandle == secondPool && m.allocation->baseOffset == secondOffset)
        << "the storage the other buffer drew from went to a new allocation before its fence";
  SvcAllocation* all[3] = {a, more[0].allocation, more[1].allocation};
  freeAll(all, 3);
  EXPECT_EQ(heap->blocks->used, 0u);
}

// A buffer submitted while a command is open (as an allocation's retry
// does): the open command goes on in the fresh buffer, and an allocation it
// references, freed meanwhile, waits for that buffer instead of going with
// the submitted one.
TEST_F(SubmittedAllocations, AFreeReferencedByTheOpenCommandWaitsForTheBufferThatCarriesIt) {
  AllocationPrivateData data = blockData(2, 0x600000);
  MmAllocationEntry entry;
  ASSERT_EQ(create(nullptr, &data, 1, &entry), 0);
  SvcAllocation* a = entry.allocation;
  const D3DKMT_HANDLE handle = a->kernelHandle;
  uint32_t* p = nullptr;
  // The command is reserved but not committed, so it is still open when the free and the
  // submission happen.
  CmSpaceRequest request = {0, 4, 1, 1, &p, {0, 0}};
  ASSERT_EQ(cmReserveSpace(&context, &request), 0);
  const uint32_t words[4] = {0x25000000, 0, 0x20000000, 0};
  std::memcpy(p, words, sizeof(words));
  EXPECT_EQ(cmAddAllocationRef(&context, 21, p, a, 0, 0, 0, 1), 0u);
  freeAll(&a, 1);
  EXPECT_EQ(context.engines[0].deferredAllocations, entry.allocation);
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  // The submission moves the open command and its reference into the fresh buffer, so the deferred
  // entry has to move along with them.
  EXPECT_EQ(context.engines[0].deferredAllocations, entry.allocation) << "the fresh buffer still references it";
  EXPECT_EQ(kernelSize(handle), 0x600000u);

  // The command is taken and its buffer submitted: now it goes.
  uint32_t* again = nullptr;
  // The command is written again at a new address, as the old pointer belongs to the submitted
  // buffer. The request asks for no reference this time, because the one added earlier came along.
  CmSpaceRequest rewrite = {0, 4, 0, 0, &again, {0, 0}};
  ASSERT_EQ(cmReserveSpace(&context, &rewrite), 0);
  std::memcpy(again, words, sizeof(words));
  ASSERT_EQ(cmCommitSpace(&context, &rewrite), 0);
  EXPECT_EQ(cmSubmitBuffer(&context), 0);
  EXPECT_EQ(context.engines[0].deferredAllocations, nullptr);
  EXPECT_EQ(kernelSize(handle), 0u);
}

}  // namespace
}  // namespace zticd
