// Render + Patch of one 64 KB command buffer with 256 patch locations over
// eight resident allocations: the per-submission work of the kernel driver.
// Goal: under 20 ns per patch location in a release build.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <dxgk/dxgk_submit.h>

#include "adapter/adapter_context.h"
#include "adapter/ddi_table.h"
#include "gpu/render_patch.h"

namespace {

// Times one kernel submission end to end on a hand-built adapter, device and context, with no real
// device behind them. Setup fills an allocation list and an input patch list once. Each pass then
// hands the command buffer to Render with a DMA buffer, private data and an output patch list to
// fill, and passes those same three on to Patch. The buffers are reused across passes, so no pass
// allocates here.
constexpr uint32_t kBytes = 64 * 1024;
constexpr uint32_t kPatches = 256;
constexpr uint32_t kAllocations = 8;

void BM_RenderPatch64K(benchmark::State& state) {
  // Zero-filled, so every adapter field not set below reads as 0; calloc pairs with the free at
  // the end.
  auto* adapter = static_cast<AdapterContext*>(std::calloc(1, sizeof(AdapterContext)));
  adapter->gpu.multiAdapterKeyWritten = 1;
  adapter->videoMemorySize = 0x10000000;
  KmdDevice device{};
  device.adapter = adapter;
  KmdContext context{};
  context.device = &device;
  context.engineAffinity = 1;
  context.ownBuffer.ownerAffinity = 1;
  std::vector<KmdAllocation> allocations(kAllocations);
  std::vector<DXGK_ALLOCATIONLIST> list(kAllocations);
  for (uint32_t i = 0; i < kAllocations; ++i) {
    // The list keeps raw pointers into the vector, so allocations must not be resized after this.
    list[i].hDeviceSpecificAllocation = &allocations[i];
    list[i].Flags = 1u << 1;
    list[i].PhysicalAddress.QuadPart = 0x100000 * (i + 1);
  }
  static const uint32_t kIds[] = {21, 6, 20, 48, 49, 50, 58, 112};
  std::vector<D3DDDI_PATCHLOCATIONLIST> patches(kPatches), out(kPatches);
  // Entry 9 names allocation 1 with id 6, allocation offset 576 and patch offset 1216. The last
  // patch offset is 64 + 255 * 128 = 32704, inside the 64 KB buffer.
  for (uint32_t i = 0; i < kPatches; ++i)
    patches[i] = {i % kAllocations, 0, kIds[i % 8], i * 64, 64 + i * 128, 0};
  std::vector<uint32_t> command(kBytes / 4, 0);
  std::vector<uint32_t> dma(kBytes / 4, 0);
  alignas(8) uint8_t privateData[256];
  for (auto _ : state) {
    command[2] = 0x10032009;
    DXGKARG_RENDER r{};
    r.pCommand = command.data();
    r.CommandLength = kBytes;
    r.pDmaBuffer = dma.data();
    r.DmaSize = kBytes;
    r.pDmaBufferPrivateData = privateData;
    r.DmaBufferPrivateDataSize = sizeof(privateData);
    r.pAllocationList = list.data();
    r.AllocationListSize = kAllocations;
    r.pPatchLocationListIn = patches.data();
    r.PatchLocationListInSize = kPatches;
    r.pPatchLocationListOut = out.data();
    r.PatchLocationListOutSize = kPatches;
    if (ZtgRender(&context, &r) != STATUS_SUCCESS) state.SkipWithError("Render refused the buffer");
    DXGKARG_PATCH p{};
    p.pDmaBuffer = dma.data();
    p.DmaBufferSize = kBytes;
    p.pDmaBufferPrivateData = privateData;
    p.DmaBufferPrivateDataSize = sizeof(privateData);
    p.pAllocationList = list.data();
    p.AllocationListSize = kAllocations;
    p.pPatchLocationList = out.data();
    p.PatchLocationListSize = kPatches;
    p.PatchLocationListSubmissionLength = kPatches;
    ZtGPatch_mrd(adapter, &p);
    benchmark::DoNotOptimize(dma.data());
  }
  // Inverted rate: elapsed seconds divided by patches, so 5.12 us per pass over 256 patches prints
  // as 20n.
  state.counters["ns_per_patch"] = benchmark::Counter(static_cast<double>(state.iterations()) * kPatches,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  std::free(adapter);
}
BENCHMARK(BM_RenderPatch64K);

}  // namespace
