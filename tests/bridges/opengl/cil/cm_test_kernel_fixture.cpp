/*
 * Replaces the kernel thunk table with functions that act on one FakeKernel, reached through the
 * global fakeKernel. A call is recorded there and answered from statuses, sizes and answer words
 * the test has set beforehand. Contexts own the command buffer and lists whose pointers creation
 * hands out; a render copies what was submitted, then overwrites the commands and hands the
 * context's storage out again. Allocations are plain memory that stays in place from lock to lock.
 * installFakeKernel must run before any thunk is called, and its kernel must outlive the calls.
 */
#include <cstring>

#include "allocation_private_data.h"
#include "cil/os/sync_objects.h"
#include "cm_test_kernel.h"

namespace zticd {

FakeKernel* fakeKernel = nullptr;

namespace {

// Allocates one dword more than asked for, so that render can also copy the dword behind a
// completely full buffer: 4096 bytes give 1025 dwords. The sizes reported to the caller leave the
// extra one out.
FakeContextBuffers makeBuffers(uint32_t bytes, uint32_t allocations, uint32_t patches) {
  FakeContextBuffers b;
  b.commands.assign(bytes / 4 + 1, 0);
  b.allocations.assign(allocations, D3DDDI_ALLOCATIONLIST{});
  b.patches.assign(patches, PatchLocation{});
  return b;
}

NTSTATUS createContext(D3DKMT_CREATECONTEXT* args) {
  FakeKernel& k = *fakeKernel;
  // Counts down the creations still allowed: with 2, the third call fails. The failed attempt is
  // recorded too, but gets no handle or buffers.
  if (k.createFailAfter == 0) {
    k.creates.push_back(*args);
    return static_cast<NTSTATUS>(0xC0000017u);
  }
  --k.createFailAfter;
  // Contexts, synchronisation objects and allocations draw from the same counter, so a handle of
  // one kind never equals one of another.
  args->hContext = k.nextHandle++;
  // std::map does not move its entries, so the pointers handed out below stay valid while other
  // contexts come and go. They end with this context or with a resize.
  FakeContextBuffers& b = k.contexts[args->hContext] = makeBuffers(k.commandBytes, k.allocationEntries, k.patchEntries);
  args->pCommandBuffer = b.commands.data();
  args->CommandBufferSize = k.commandBytes;
  args->pAllocationList = b.allocations.data();
  args->AllocationListSize = k.allocationEntries;
  args->pPatchLocationList = b.patches.data();
  args->PatchLocationListSize = k.patchEntries;
  k.creates.push_back(*args);
  return 0;
}

NTSTATUS destroyContext(const D3DKMT_DESTROYCONTEXT* args) {
  fakeKernel->destroyedContexts.push_back(args->hContext);
  // erase returns the number of entries removed, so destroying an unknown context, or the same one
  // twice, yields a failure status.
  return fakeKernel->contexts.erase(args->hContext) ? 0 : static_cast<NTSTATUS>(0xC0000008u);
}

NTSTATUS render(D3DKMT_RENDER* args) {
  FakeKernel& k = *fakeKernel;
  auto it = k.contexts.find(args->hContext);
  if (it == k.contexts.end()) return static_cast<NTSTATUS>(0xC0000008u);
  FakeContextBuffers& b = it->second;
  RenderCall call = {};
  call.context = args->hContext;
  call.commandLength = args->CommandLength;
  call.allocationCount = args->AllocationCount;
  call.patchCount = args->PatchLocationCount;
  call.flags = args->Flags;
  call.historyToken = args->PresentHistoryToken;
  for (uint32_t i = 0; i < args->BroadcastContextCount; ++i) call.broadcast.push_back(args->BroadcastContext[i]);
  call.newSizes[0] = args->NewCommandBufferSize;
  call.newSizes[1] = args->NewAllocationListSize;
  call.newSizes[2] = args->NewPatchLocationListSize;
  // A length of 32 bytes copies 9 dwords. A length beyond the buffer leaves the copy empty instead
  // of reading past the end; the lists are guarded in the same way.
  const uint32_t dwords = args->CommandLength / 4 + 1;
  if (dwords <= b.commands.size()) call.commands.assign(b.commands.begin(), b.commands.begin() + dwords);
  if (args->AllocationCount <= b.allocations.size())
    call.allocations.assign(b.allocations.begin(), b.allocations.begin() + args->AllocationCount);
  if (args->PatchLocationCount <= b.patches.size())
    call.patches.assign(b.patches.begin(), b.patches.begin() + args->PatchLocationCount);
  // Recorded before the status is chosen, so renders that fail show up as well.
  k.renders.push_back(call);
  NTSTATUS status = 0;
  // A render without commands but with one of the low three flags only resizes. It is answered by
  // resizeStatus and leaves the queued renderStatuses for real submissions.
  if (args->CommandLength == 0 && (args->Flags & 7)) {
    status = k.resizeStatus;
    if (status == 0) {
      // Replaces all three buffers at once, whichever flag was set, so the caller must give all
      // three sizes. Pointers from before the resize are no longer valid.
      b = makeBuffers(args->NewCommandBufferSize, args->NewAllocationListSize, args->NewPatchLocationListSize);
    }
  } else if (!k.renderStatuses.empty()) {
    status = k.renderStatuses.front();
    k.renderStatuses.pop_front();
  }
  // On failure the commands stay as they were and no new pointers are returned, so the caller can
  // submit the same buffer again.
  if (status < 0) return status;
  // A fresh buffer: what was submitted is gone.
  std::fill(b.commands.begin(), b.commands.end(), 0xDEADDEADu);
  args->pNewCommandBuffer = b.commands.data();
  // The answer values change only the reported size, not the storage. Otherwise the extra dword is
  // taken off again: 1025 dwords are reported as 4096 bytes.
  args->NewCommandBufferSize = k.answerBytes ? k.answerBytes : static_cast<uint32_t>((b.commands.size() - 1) * 4);
  args->pNewAllocationList = b.allocations.data();
  args->NewAllocationListSize = k.answerAllocations ? k.answerAllocations : static_cast<uint32_t>(b.allocations.size());
  args->pNewPatchLocationList = b.patches.data();
  args->NewPatchLocationListSize = k.answerPatches ? k.answerPatches : static_cast<uint32_t>(b.patches.size());
  return 0;
}

NTSTATUS escape(const D3DKMT_ESCAPE* args) {
  FakeKernel& k = *fakeKernel;
  uint32_t* words = static_cast<uint32_t*>(args->pPrivateDriverData);
  const uint32_t code = words[1];
  k.escapes.push_back(code);
  k.escapeContexts.push_back(args->hContext);
  auto answer = k.escapeAnswer.find(code);
  // Answers go into the caller's own block from word 4 on. 40 bytes are ten words, which leaves
  // room for six. They are written even when a failure status is set for the code.
  if (answer != k.escapeAnswer.end() && args->PrivateDriverDataSize == 40) {
    for (size_t i = 0; i < answer->second.size() && i < 6; ++i) words[4 + i] = answer->second[i];
  }
  auto status = k.escapeStatus.find(code);
  return status == k.escapeStatus.end() ? 0 : status->second;
}

NTSTATUS createSync(const VOID* p) {
  // The thunk takes a const pointer, but creation has to write the new handle back into the
  // arguments.
  auto* args = static_cast<CreateSyncObjectArgs*>(const_cast<VOID*>(p));
  FakeKernel& k = *fakeKernel;
  if (k.syncStatus != 0) return k.syncStatus;
  args->hSyncObject = k.nextHandle++;
  // The text carries the type and the initial state, as in "create 1 0", and the context field
  // holds the device here. A failed creation leaves no record, unlike the three calls below.
  k.sync.push_back({"create " + std::to_string(args->info.type) + " " +
                        std::to_string(args->info.synchronizationMutex.initialState),
                    args->hDevice, args->hSyncObject});
  return 0;
}

NTSTATUS destroySync(const VOID* p) {
  auto* args = static_cast<const DestroySyncObjectArgs*>(p);
  fakeKernel->sync.push_back({"destroy", 0, args->hSyncObject});
  return fakeKernel->syncStatus;
}

NTSTATUS signalSync(const VOID* p) {
  auto* args = static_cast<const SignalSyncObjectArgs*>(p);
  // Only the first object is kept; the text gives the number passed, as in "signal 2".
  fakeKernel->sync.push_back({"signal " + std::to_string(args->objectCount), args->hContext, args->objects[0]});
  return fakeKernel->syncStatus;
}

NTSTATUS waitSync(const VOID* p) {
  auto* args = static_cast<const WaitSyncObjectArgs*>(p);
  fakeKernel->sync.push_back({"wait " + std::to_string(args->objectCount), args->hContext, args->objects[0]});
  return fakeKernel->syncStatus;
}

NTSTATUS destroyAllocation(const D3DKMT_DESTROYALLOCATION* args) {
  // Copies the handle list, since the caller's array need not outlive the call. With a count of 0
  // the record has an empty list and no memory is released.
  fakeKernel->destroyedAllocations.push_back(
      {args->hDevice, args->hResource,
       std::vector<D3DKMT_HANDLE>(args->phAllocationList, args->phAllocationList + args->AllocationCount)});
  for (UINT i = 0; i < args->AllocationCount; ++i) fakeKernel->allocations.erase(args->phAllocationList[i]);
  return 0;
}

// Takes one queued status per call, so a test can let a chosen call fail; once the queue is empty,
// calls succeed.
NTSTATUS takeStatus(std::deque<NTSTATUS>* statuses) {
  if (statuses->empty()) return 0;
  const NTSTATUS status = statuses->front();
  statuses->pop_front();
  return status;
}

NTSTATUS createAllocation(D3DKMT_CREATEALLOCATION* args) {
  const NTSTATUS status = takeStatus(&fakeKernel->createAllocationStatuses);
  if (status < 0) return status;
  for (UINT i = 0; i < args->NumAllocations; ++i) {
    D3DDDI_ALLOCATIONINFO& info = args->pAllocationInfo[i];
    if (!info.pPrivateDriverData || info.PrivateDriverDataSize < sizeof(AllocationPrivateData)) {
      return static_cast<NTSTATUS>(0xC000000D);
    }
    const auto* data = static_cast<const uint8_t*>(info.pPrivateDriverData);
    const auto* record = static_cast<const AllocationPrivateData*>(info.pPrivateDriverData);
    info.hAllocation = fakeKernel->nextHandle++;
    FakeKernel::Allocation& a = fakeKernel->allocations[info.hAllocation];
    // The size comes from the private data, which is why a block too short to hold that record is
    // refused above.
    a.memory.assign(record->size, 0);
    a.privateData.assign(data, data + sizeof(AllocationPrivateData));
    fakeKernel->createdAllocations.push_back(info.hAllocation);
  }
  return 0;
}

NTSTATUS lockAllocation(D3DKMT_LOCK* args) {
  // Recorded before the status is taken, so failed attempts count as locks too.
  fakeKernel->locks.push_back(args->hAllocation);
  fakeKernel->lockFlags.push_back(args->Flags);
  const NTSTATUS status = takeStatus(&fakeKernel->lockStatuses);
  if (status < 0) return status;
  auto it = fakeKernel->allocations.find(args->hAllocation);
  if (it == fakeKernel->allocations.end()) return static_cast<NTSTATUS>(0xC000000D);
  // Every lock returns the same memory, so what was written under one lock is still there under
  // the next.
  args->pData = it->second.memory.data();
  return 0;
}

NTSTATUS unlockAllocation(const D3DKMT_UNLOCK* args) {
  // Only notes the handles; nothing here checks that they were locked.
  for (UINT i = 0; i < args->NumAllocations; ++i) fakeKernel->unlocks.push_back(args->phAllocations[i]);
  return 0;
}

}  // namespace

void installFakeKernel(FakeKernel* kernel) {
  fakeKernel = kernel;
  // Clears the whole table first, so that no entry from an earlier load remains among those not
  // set below.
  osKernelThunks = {};
  osKernelThunks.D3DKMTCreateContext = createContext;
  osKernelThunks.D3DKMTDestroyContext = destroyContext;
  osKernelThunks.D3DKMTRender = render;
  osKernelThunks.D3DKMTEscape = escape;
  osKernelThunks.D3DKMTCreateSynchronizationObject = createSync;
  osKernelThunks.D3DKMTDestroySynchronizationObject = destroySync;
  osKernelThunks.D3DKMTSignalSynchronizationObject = signalSync;
  osKernelThunks.D3DKMTWaitForSynchronizationObject = waitSync;
  osKernelThunks.D3DKMTDestroyAllocation = destroyAllocation;
  osKernelThunks.D3DKMTCreateAllocation = createAllocation;
  osKernelThunks.D3DKMTLock = lockAllocation;
  osKernelThunks.D3DKMTUnlock = unlockAllocation;
}

}  // namespace zticd
