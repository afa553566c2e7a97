// The per-vertex cost of a 1,000-vertex immediate-mode frame (glNormal3f and
// glVertex3f per vertex, 250 quads) drawn again and again: with the vertex
// cache off (the immediate variants), with the cache recording a frame that
// differs each time, and with the cache replaying the same frame by
// comparison. The draw the batches reach is a stand-in that does nothing,
// so the numbers are those of the entry points, the batch and the cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/matrix_stacks.h"
#include "hw/device/hw_driver.h"
#include "hw/device/hw_function_table.h"
#include "immediate/vertex_batch.h"

namespace {

using namespace zticd;

constexpr int kFrameVertices = 1000;

void* benchAlloc(GlContext*, uint32_t bytes) { return std::calloc(1, bytes); }
void* benchCalloc(GlContext*, uint32_t count, uint32_t size) { return std::calloc(count, size); }
void benchFree(GlContext*, void* block) { std::free(block); }
uint32_t benchMemoryStatus(int) { return 0x40000000u; }
void noPrepare(GlContext*, uint32_t) {}
void noDraw(GlContext*) {}

// A context current on this thread with the vertex path's dispatch copies,
// lighting on (normals consumed) and its thread slot's storage bound.
struct FrameContext {
  std::unique_ptr<GlContext> gc = std::make_unique<GlContext>();
  AdapterRecord adapter = {};
  std::unique_ptr<DrawableDevice> drawable = std::make_unique<DrawableDevice>();
  void* saved = ztCurrentTeb.glContext;
  explicit FrameContext(bool cache) {
    GlContext* g = gc.get();
    g->services.alloc = benchAlloc;
    g->services.calloc = benchCalloc;
    g->services.free = benchFree;
    g->services.queryMemoryStatus = benchMemoryStatus;
    adapter.vertexCacheBudget = 0x10000000u;
    g->services.adapter = &adapter;
    icdServiceTableTemplate.calloc = benchCalloc;
    icdServiceTableTemplate.free = benchFree;
    hwSettings.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK = 1;
    gcInitLimits(&g->limits);
    gcInitHwFunctionTable(&g->hw);
    g->hw.device.prepareDraw = noPrepare;
    g->hw.device.drawEncoder = noDraw;
    g->deviceProcs = &g->hw.device;
    drawable->initialised = 1;
    g->drawDevice = g->readDevice = drawable.get();
    g->framebuffers.draw = g->framebuffers.read = &g->framebuffers.window;
    g->visual.rgbaMode = 1;
    gcInitTransformState(g);
    g->batch.frameNumber = 1;
    g->batch.vertexCacheOn = cache;
    g->batch.vertexCacheAllowed = cache;
    g->dispatch[kDispatchA] = gcImmediateTable;
    g->dispatch[kDispatchB] = gcImmediateTable;
    g->dispatch[kDispatchC] = gcImmediateTable;
    gcInstallCurrentValueVertexPath(g->dispatch[kDispatchA].slots);
    if (cache) {
      gcInstallRecordingVertexPath(g->dispatch[kDispatchB].slots);
    } else {
      gcInstallImmediateVertexPath(g->dispatch[kDispatchB].slots);
      g->dispatch[kDispatchA].slots[kGlSlotBegin] = reinterpret_cast<GlProc>(&imBegin);
    }
    gcInstallComparingVertexPath(g->dispatch[kDispatchC].slots);
    gcSetActiveDispatch(g, kDispatchA);
    g->bothFacesFilled = 1;
    g->currentEdgeFlag = 1;
    g->enables.lighting = 1;
    for (float& c : g->currentColor) c = 1.0f;
    g->currentNormal[2] = 1.0f;
    ztCurrentTeb.glContext = g;
    vcAllocSlotBuffers(0, g);
    vcBindSlotBuffers(0, g);
    vcComputeConsumedAttributes(g);
    vcStartBatch(g, cache);
  }
  ~FrameContext() {
    vcUnbindSlotBuffers(gc.get());
    vcFreeSlotBuffers(0);
    ztCurrentTeb.glContext = saved;
    gcFreeTransformState(gc.get());
  }
  // One frame: 250 quads, then the frame end of a buffer swap.
  void frame(float first) {
    zticd::glBegin(GL_QUADS);
    for (int i = 0; i < kFrameVertices; ++i) {
      zticd::glNormal3f(0.0f, 0.0f, 1.0f);
      zticd::glVertex3f(i == 0 ? first : static_cast<float>(i), static_cast<float>(i & 7), 0.5f);
    }
    zticd::glEnd();
    gcFlushDeferred(gc.get());
    gcNotify(gc.get(), kGcChangeSwap, 1);
  }
};

void BM_FrameWithoutCache(benchmark::State& state) {
  FrameContext current(false);
  for (auto _ : state) current.frame(0.0f);
  state.SetItemsProcessed(state.iterations() * kFrameVertices);
}
BENCHMARK(BM_FrameWithoutCache);

// Each frame differs in its first vertex: every frame is recorded (and the
// entry keyed again at its draw). The frame counter is held so that the
// cache, which never hits here, is not given up.
void BM_FrameRecorded(benchmark::State& state) {
  FrameContext current(true);
  float first = 0.0f;
  for (auto _ : state) {
    current.frame(first);
    first += 1.0f;
    current.gc->batch.lastReplayFrame = current.gc->batch.frameNumber;
  }
  state.SetItemsProcessed(state.iterations() * kFrameVertices);
}
BENCHMARK(BM_FrameRecorded);

// The same frame every time: keyed, recorded, then replayed by comparison.
void BM_FrameReplayed(benchmark::State& state) {
  FrameContext current(true);
  current.frame(0.0f);
  current.frame(0.0f);
  for (auto _ : state) current.frame(0.0f);
  if (!(current.gc->batch.statusFlags & kVcStatusReplayed)) state.SkipWithError("the frame was never replayed");
  state.SetItemsProcessed(state.iterations() * kFrameVertices);
}
BENCHMARK(BM_FrameReplayed);

}  // namespace
