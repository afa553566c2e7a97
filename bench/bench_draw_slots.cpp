// A small client-array draw through the back end's draw slots: the
// preparation (encoder choice from the adapter's tables, shader stages,
// vertex streams into the upload ring, the register-state emission), the
// triangles encoder and the completion, into the command buffer with
// no submission; and the same draw followed by glFlush's submission. The
// kernel is a double that hands out one 64 KB command buffer and takes
// every render; the thread slot's stream buffers are host memory kept
// mapped, as the ring keeps them between draws. The stand-ins of modules not
// built yet run quietly (their call lists are cleared after each draw).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "cil/cil_device.h"
#include "chip/cil_resource_update.h"
#include "cil/cm_context.h"
#include "cil/os/os_kernel.h"
#include "cil/os/os_memory.h"
#include "context/gl_context.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_encoders.h"
#include "hw/draw/hw_draw_slots.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/state/hw_output_state.h"
#include "compiler/driver/sc_shader_object.h"
#include "hw/state/stub_hw_state_neighbours.h"

namespace {

using namespace zticd;

constexpr uint32_t kBytes = 64 * 1024;
constexpr uint32_t kListEntries = 4096;
constexpr uint32_t kPatchEntries = 16384;
constexpr uint32_t kRingBytes = 1u << 20;

std::vector<uint32_t> commands(kBytes / 4 + 1);
std::vector<D3DDDI_ALLOCATIONLIST> allocationList(kListEntries);
std::vector<PatchLocation> patchList(kPatchEntries);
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

uint32_t openBuffer(CmContext*, CmBufferEvent* event) {
  if (event->event == kCmBufferOpened) {
    std::memset(event->position, 0, 16);
    event->dwords = 4;
  } else {
    event->dwords = 0;
  }
  return 1;
}

void* benchCalloc(GlContext*, uint32_t count, uint32_t size) { return std::calloc(count, size); }
void benchFree(GlContext*, void* block) { std::free(block); }

struct Bench {
  AdapterRecordHead record = {};
  CmContext context = {};
  std::vector<uint8_t> staging = std::vector<uint8_t>(kCmStagingBytes);
  CilChipCaps caps = {};
  CilChipClassRecord chip = {};
  AdapterRecord adapter = {};
  AdapterInfo* info = nullptr;
  GlContext* gc = nullptr;
  HwContext* hw = nullptr;
  HwBuffer ring = {};
  HwBuffer indexRing = {};
  HwStreamBufferPair pair = {&ring, &indexRing, 0};
  std::vector<uint8_t> ringMemory = std::vector<uint8_t>(kRingBytes);
  std::vector<uint8_t> indexMemory = std::vector<uint8_t>(kRingBytes);
  float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};

  Bench() {
    osCreateHeap(nullptr);
    osKernelThunks = {};
    osKernelThunks.D3DKMTCreateContext = createContext;
    osKernelThunks.D3DKMTRender = render;
    osKernelThunks.D3DKMTEscape = escape;
    osKernelThunks.D3DKMTDestroyContext = destroyContext;
    osVmiFlag = 1;
    context.contextIndex = 1;
    context.engineCount = 1;
    context.adapter = &record;
    context.bufferCallback = openBuffer;
    context.engines[0].staging = staging.data();
    cmCreateKernelContexts(&context);

    info = static_cast<AdapterInfo*>(std::calloc(1, sizeof(AdapterInfo)));
    adapter.info = info;
    info->streamBuffers[0] = &pair;
    info->drawEncoderTable = hwDrawEncoderTable;
    info->quadTriangleTable = hwQuadTriangleTable;
    gc = static_cast<GlContext*>(std::calloc(1, sizeof(GlContext)));
    hw = static_cast<HwContext*>(std::calloc(1, sizeof(HwContext)));
    gc->services.calloc = benchCalloc;
    gc->services.free = benchFree;
    gc->hw.device.hwContext = hw;
    hwFillFunctionTable(&gc->hw);
    gc->hw.device.hwContext = hw;
    gc->deviceProcs = &gc->hw.device;
    gc->renderMode = 0x1C00;  // GL_RENDER
    gc->limits.maxClipPlanes = 6;
    gc->limits.maxTextureLevels = 14;
    gc->polygonFrontMode = gc->polygonBackMode = 0x1B02;
    gc->currentDrawMode = 4;
    gc->depthFunc = 0x201;
    gc->shadeModel = 0x1D01;
    hw->adapter = &adapter;
    hw->drawEncoderDirty = 0x1f;  // as a new context: the first draw chooses
    hw->cmContext = &context;
    hw->device.cmContext = &context;
    hw->device.caps = &caps;
    chip.chipClass = kCilChipClass13;
    hw->device.chipClass = &chip;
    hw->device.inlineUploadLimit = kCilDefaultInlineUploadLimit;
    hw->outputMode = 7;
    hwCreateOutputStateCache(hw);
    hw->outputStateIndex = kHwNoOutputState;
    for (HwBuffer* b : {&ring, &indexRing}) {
      b->storageSize = kRingBytes;
      b->remaining = kRingBytes;
      b->dynamicFlag = 1;
      b->placementCode = 2;
    }
    ring.bindKind = kHwBindVertexData;
    indexRing.bindKind = kHwBindIndexData;
    ring.mappedAddress = ringMemory.data();
    indexRing.mappedAddress = indexMemory.data();

    DrawDescription& d = gc->drawDescription;
    d.kind = kDrawKindClientArrays;
    d.vertexCount = 3;
    d.bufferCount = 1;
    d.buffers[0].streamCount = 1;
    d.buffers[0].streams[0] = {0, 0, 0, 3, 12, 0x1406, 0, 0};
    d.buffers[0].stride = 12;
    d.buffers[0].data = positions;
  }
  ~Bench() {
    hwDestroyOutputStateCache(hw);
    hwFreeDrawBindingTable(gc, hw);
    std::free(hw);
    std::free(gc);
    std::free(info);
    cmDestroyKernelContexts(&context);
    osVmiFlag = 0;
    osKernelThunks = {};
  }
  // The three calls of one draw; the ring starts over before it runs out
  // (a real ring would map again with discard there).
  void draw() {
    hwStateNeighbourCalls.clear();
    if (ring.remaining < 4096) {
      ring.writeCursor = 0;
      ring.remaining = kRingBytes;
    }
    gc->hw.drawFlag = kHwDrawPathNormal;
    gc->hw.device.prepareDraw(gc, 4);
    if (!gc->noDraw) gc->deviceProcs->drawEncoder(gc);
    gc->hw.finishDraws(gc);
  }
};

void BM_DrawArraysToCommandBuffer(benchmark::State& state) {
  Bench b;
  b.draw();
  const uint64_t before = renders;
  for (auto _ : state) {
    b.draw();
    benchmark::DoNotOptimize(b.hw->cmContext->engines[0].cursor);
  }
  // A full command buffer is submitted now and then inside the reservation.
  state.counters["submits"] = static_cast<double>(renders - before);
  state.counters["noDraw"] = b.gc->noDraw;
  // The triangles encoder of the adapter's table ran, not the no-op.
  state.counters["encoder"] = b.gc->hw.device.drawEncoder == &hwEncodeDrawTriangles;
}
BENCHMARK(BM_DrawArraysToCommandBuffer);

void BM_DrawArraysAndFlush(benchmark::State& state) {
  Bench b;
  b.draw();
  for (auto _ : state) {
    b.draw();
    b.gc->hw.flush(b.gc);
  }
  state.counters["noDraw"] = b.gc->noDraw;
}
BENCHMARK(BM_DrawArraysAndFlush);

}  // namespace
