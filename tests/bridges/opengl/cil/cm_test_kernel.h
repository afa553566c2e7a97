// A recording graphics kernel for the command-manager tests: contexts with
// command buffers and lists of chosen sizes, renders that keep a copy of
// what was submitted, escapes, synchronisation objects and allocations.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cil/cm_context.h"
#include "cil/os/os_escape.h"
#include "cil/os/os_kernel.h"

namespace zticd {

struct FakeContextBuffers {
  std::vector<uint32_t> commands;
  std::vector<D3DDDI_ALLOCATIONLIST> allocations;
  std::vector<PatchLocation> patches;
};

struct RenderCall {
  D3DKMT_HANDLE context;
  uint32_t commandLength;
  uint32_t allocationCount;
  uint32_t patchCount;
  uint32_t flags;
  uint64_t historyToken;
  std::vector<D3DKMT_HANDLE> broadcast;
  std::vector<uint32_t> commands;  // the submitted dwords and the one behind them
  std::vector<D3DDDI_ALLOCATIONLIST> allocations;
  std::vector<PatchLocation> patches;
  uint32_t newSizes[3];  // asked for by a resize
};

struct SyncCall {
  std::string what;  // "create", "destroy", "signal", "wait"
  D3DKMT_HANDLE context;
  D3DKMT_HANDLE object;
};

struct DestroyAllocationCall {
  D3DKMT_HANDLE device;
  D3DKMT_HANDLE resource;
  std::vector<D3DKMT_HANDLE> allocations;
};

struct FakeKernel {
  uint32_t commandBytes = 4096;
  uint32_t allocationEntries = 32;
  uint32_t patchEntries = 64;
  std::map<D3DKMT_HANDLE, FakeContextBuffers> contexts;
  std::vector<D3DKMT_CREATECONTEXT> creates;
  std::vector<D3DKMT_HANDLE> destroyedContexts;
  std::vector<RenderCall> renders;
  std::deque<NTSTATUS> renderStatuses;  // front first; empty: success
  NTSTATUS resizeStatus = 0;            // answer to a render that only resizes
  // Sizes of the buffers a render hands back (0: what the context has).
  uint32_t answerBytes = 0, answerAllocations = 0, answerPatches = 0;
  std::vector<uint32_t> escapes;  // codes sent
  std::vector<D3DKMT_HANDLE> escapeContexts;
  std::map<uint32_t, NTSTATUS> escapeStatus;
  std::map<uint32_t, std::vector<uint32_t>> escapeAnswer;  // answer words from word 4
  std::vector<SyncCall> sync;
  std::vector<DestroyAllocationCall> destroyedAllocations;
  NTSTATUS syncStatus = 0;
  uint32_t createFailAfter = 1000;  // context creations that succeed
  D3DKMT_HANDLE nextHandle = 0x40000100;
  // Allocations: plain memory of the size the private data asks for, kept
  // with a copy of that private data; each lock hands the memory out.
  struct Allocation {
    std::vector<uint8_t> memory;
    std::vector<uint8_t> privateData;  // the 152 bytes of the create
  };
  std::map<D3DKMT_HANDLE, Allocation> allocations;
  std::vector<D3DKMT_HANDLE> createdAllocations;  // in creation order
  std::vector<D3DKMT_HANDLE> locks;
  std::vector<uint32_t> lockFlags;
  std::vector<D3DKMT_HANDLE> unlocks;
  std::deque<NTSTATUS> createAllocationStatuses;  // front first; empty: success
  std::deque<NTSTATUS> lockStatuses;              // front first; empty: success
};

extern FakeKernel* fakeKernel;
// Points every thunk the command manager uses at `kernel`.
void installFakeKernel(FakeKernel* kernel);

}  // namespace zticd
