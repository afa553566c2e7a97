// The per-vertex cost of immediate-mode drawing through the client entry
// stubs: glVertex3f alone, and glVertex3f after a colour and a texture
// coordinate, inside one open glBegin(GL_TRIANGLES). Full batches are
// flushed on the way (every 8190 vertices), as in a real frame; the draw they
// hand on is the draw paths' stand-in, which copies the batch.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "glcore/matrix_stacks.h"
#include "hw/device/hw_driver.h"
#include "immediate/vertex_batch.h"

namespace {

using namespace zticd;

void* benchAlloc(GlContext*, uint32_t bytes) { return std::calloc(1, bytes); }
void* benchCalloc(GlContext*, uint32_t count, uint32_t size) { return std::calloc(count, size); }
void benchFree(GlContext*, void* block) { std::free(block); }

// A context current on this thread with the vertex path's dispatch copies,
// its thread slot's batch storage bound and texture unit 0 enabled.
struct BatchContext {
  std::unique_ptr<GlContext> gc = std::make_unique<GlContext>();
  void* saved = ztCurrentTeb.glContext;
  BatchContext() {
    GlContext* g = gc.get();
    g->services.alloc = benchAlloc;
    g->services.calloc = benchCalloc;
    g->services.free = benchFree;
    icdServiceTableTemplate.calloc = benchCalloc;
    icdServiceTableTemplate.free = benchFree;
    hwSettings.ZTGDW_OGL_ENABLESWREDUNDANTVERTICESCHECK = 1;
    gcInitLimits(&g->limits);
    g->visual.rgbaMode = 1;
    gcInitTransformState(g);
    g->dispatch[kDispatchA] = gcImmediateTable;
    g->dispatch[kDispatchB] = gcImmediateTable;
    g->dispatch[kDispatchC] = gcImmediateTable;
    gcInstallCurrentValueVertexPath(g->dispatch[kDispatchA].slots);
    g->dispatch[kDispatchA].slots[kGlSlotBegin] = reinterpret_cast<GlProc>(&imBegin);
    gcInstallImmediateVertexPath(g->dispatch[kDispatchB].slots);
    gcInstallComparingVertexPath(g->dispatch[kDispatchC].slots);
    gcSetActiveDispatch(g, kDispatchA);
    g->bothFacesFilled = 1;
    g->currentEdgeFlag = 1;
    g->enabledUnitsMask = 1;
    // The current values of a new context.
    for (float& c : g->currentColor) c = 1.0f;
    g->currentNormal[2] = 1.0f;
    for (auto& unit : g->currentTexCoords) unit[3] = 1.0f;
    ztCurrentTeb.glContext = g;
    vcAllocSlotBuffers(0, g);
    vcBindSlotBuffers(0, g);
    vcComputeConsumedAttributes(g);
    vcStartBatch(g, 0);
  }
  ~BatchContext() {
    vcUnbindSlotBuffers(gc.get());
    vcFreeSlotBuffers(0);
    ztCurrentTeb.glContext = saved;
    gcFreeTransformState(gc.get());
  }
};

void BM_Vertex3f(benchmark::State& state) {
  BatchContext current;
  zticd::glBegin(GL_TRIANGLES);
  float x = 0.0f;
  for (auto _ : state) {
    zticd::glVertex3f(x, 1.0f, 2.0f);
    x += 1.0f;
  }
  zticd::glEnd();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vertex3f);

void BM_Vertex3fWithColourAndTexCoord(benchmark::State& state) {
  BatchContext current;
  zticd::glBegin(GL_TRIANGLES);
  float x = 0.0f;
  for (auto _ : state) {
    zticd::glColor3f(1.0f, 0.5f, 0.25f);
    zticd::glTexCoord2f(x, 0.5f);
    zticd::glVertex3f(x, 1.0f, 2.0f);
    x += 1.0f;
  }
  zticd::glEnd();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vertex3fWithColourAndTexCoord);

// A vertex that omits the colour: the colour is completed from the previous
// vertex.
void BM_Vertex3fCompletedFromThePreviousVertex(benchmark::State& state) {
  BatchContext current;
  zticd::glBegin(GL_TRIANGLES);
  zticd::glColor3f(1.0f, 0.5f, 0.25f);
  zticd::glVertex3f(0.0f, 1.0f, 2.0f);
  float x = 0.0f;
  for (auto _ : state) {
    zticd::glTexCoord2f(x, 0.5f);
    zticd::glVertex3f(x, 1.0f, 2.0f);
    x += 1.0f;
  }
  zticd::glEnd();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vertex3fCompletedFromThePreviousVertex);

}  // namespace
