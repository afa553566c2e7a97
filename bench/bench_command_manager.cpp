// The command manager on every draw's path: reserve + commit of a 16-dword
// packet with one allocation reference and one plain patch (no allocation,
// no kernel call), and the submission of a full 64 KB command buffer
// (fence-less close, render, fresh buffer, reset).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"

namespace {

using namespace zticd;

// Runs the command manager against a kernel made of four local functions, so that the figures hold
// the manager's own work and no system call. The manager gets its command buffer and lists from
// createContext, and render hands the same memory back after each submission. Both benchmarks
// follow one order: reserve, add references, commit. The second also submits in each iteration.
constexpr uint32_t kBytes = 64 * 1024;
constexpr uint32_t kListEntries = 4096;
constexpr uint32_t kPatchEntries = 16384;

// A kernel that hands out one 64 KB buffer and its lists and takes every
// render as it comes.
std::vector<uint32_t> commands(kBytes / 4 + 1);
std::vector<D3DDDI_ALLOCATIONLIST> allocationList(kListEntries);
std::vector<PatchLocation> patchList(kPatchEntries);
// Runs on across benchmarks and is never reset, so a reader takes the difference from a value
// saved at its start.
uint64_t renders = 0;

NTSTATUS createContext(D3DKMT_CREATECONTEXT* args) {
  args->hContext = 0x40000100;
  args->pCommandBuffer = commands.data();
  args->CommandBufferSize = kBytes;
  args->pAllocationList = allocationList.data();
  args->AllocationListSize = kListEntries;
  args->pPatchLocationList = patchList.data();
  args->PatchLocationListSize = kPatchEntries;
  return 0;
}
NTSTATUS render(D3DKMT_RENDER* args) {
  ++renders;
  args->pNewCommandBuffer = commands.data();
  args->NewCommandBufferSize = kBytes;
  args->pNewAllocationList = allocationList.data();
  args->NewAllocationListSize = kListEntries;
  args->pNewPatchLocationList = patchList.data();
  args->NewPatchLocationListSize = kPatchEntries;
  return 0;
}
NTSTATUS escape(const D3DKMT_ESCAPE*) { return 0; }
NTSTATUS destroyContext(const D3DKMT_DESTROYCONTEXT*) { return 0; }

// Puts a four-dword opening at the head of each new buffer and reports its length in dwords; other
// events add nothing.
uint32_t openBuffer(CmContext*, CmBufferEvent* event) {
  if (event->event == kCmBufferOpened) {
    event->position[0] = 0xFFFFFFFF;
    event->position[1] = 0;
    event->position[2] = 0x10032009;
    event->position[3] = 0;
    event->dwords = 4;
  } else {
    event->dwords = 0;
  }
  return 1;
}

// Holds pointers into itself (the record, the staging bytes, the allocation's own index array), so
// it must not be copied or moved. It also sets the global thunks and osVmiFlag, so only one may
// live at a time.
struct Bench {
  AdapterRecordHead record = {};
  CmContext context = {};
  std::vector<uint8_t> staging = std::vector<uint8_t>(kCmStagingBytes);
  SvcAllocation allocation = {};

  Bench() {
    osCreateHeap(nullptr);
    osKernelThunks = {};
    // The thunks must be set before cmCreateKernelContexts runs below, as the buffers come from
    // createContext.
    osKernelThunks.D3DKMTCreateContext = createContext;
    osKernelThunks.D3DKMTRender = render;
    osKernelThunks.D3DKMTEscape = escape;
    osKernelThunks.D3DKMTDestroyContext = destroyContext;
    osVmiFlag = 1;  // keep the kernel's first buffers
    context.contextIndex = 1;
    context.engineCount = 1;
    context.adapter = &record;
    context.bufferCallback = openBuffer;
    context.engines[0].staging = staging.data();
    cmCreateKernelContexts(&context);
    allocation.allocationId = allocation.kernelHandle = 0x40000500;
    for (int i = 0; i < 4; ++i) allocation.listIndex[i] = allocation.referenceIndex[i] = -1;
    allocation.listIndexArray = allocation.listIndex;
  }
  ~Bench() {
    // The contexts go first, while the destroyContext thunk is still in place.
    cmDestroyKernelContexts(&context);
    osVmiFlag = 0;
    osKernelThunks = {};
  }
};

void BM_ReserveCommit16(benchmark::State& state) {
  Bench b;
  const uint64_t before = renders;
  for (auto _ : state) {
    uint32_t* p = nullptr;
    // The counts match the calls below: one allocation, and two patches, one from the reference
    // and one plain. At 16 dwords a packet, the 16384-dword buffer holds at most 1024 of them
    // before a submission.
    CmSpaceRequest request = {0, 16, 1, 2, &p, {0, 0}};
    cmReserveSpace(&b.context, &request);
    for (uint32_t i = 0; i < 16; ++i) p[i] = i;
    cmAddAllocationRef(&b.context, 21, p, &b.allocation, 0, 0, 0x40, 1);
    cmAddPatchRef(&b.context, 60, p + 3, 0);
    cmCommitSpace(&b.context, &request);
    benchmark::DoNotOptimize(p);
  }
  // A full buffer is submitted now and then inside the reservation.
  state.counters["submits"] = static_cast<double>(renders - before);
}
BENCHMARK(BM_ReserveCommit16);

void BM_SubmitFull64K(benchmark::State& state) {
  Bench b;
  const uint32_t dwords = b.context.engines[0].room - 4;
  for (auto _ : state) {
    uint32_t* p = nullptr;
    // One allocation is enough for 256 patches because every reference names the same one.
    CmSpaceRequest request = {0, dwords, 1, 256, &p, {0, 0}};
    cmReserveSpace(&b.context, &request);
    for (uint32_t k = 0; k < 256; ++k) cmAddAllocationRef(&b.context, 21, p, &b.allocation, k, 0, k * 4, k * 16);
    cmCommitSpace(&b.context, &request);
    // The submission empties the buffer for the next iteration, whose request again takes nearly
    // all of it. The loop writes no packet data itself, so filling is not part of the figure.
    benchmark::DoNotOptimize(cmSubmitBuffer(&b.context));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBytes);
}
BENCHMARK(BM_SubmitFull64K);

}  // namespace
