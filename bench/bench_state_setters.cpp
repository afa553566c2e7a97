// The cost of GL state setters through the client entry stubs: a changing
// and a redundant glEnable/glDisable, a changing and a redundant
// glDepthFunc-style setter (glCullFace), the matrix group an old program
// runs per object (push, translate, rotate, scale, pop), and the two loops of
// the side-by-side GL throughput tool with the same calls: the state-setter
// loop (blend enable, blend factors, depth function, a glGetIntegerv) and the
// matrix loop (a rotation about z).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "glcore/matrix_stacks.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace {

using namespace zticd;

void* benchAlloc(GlContext*, uint32_t bytes) { return std::malloc(bytes); }
void* benchCalloc(GlContext*, uint32_t count, uint32_t size) { return std::calloc(count, size); }
void benchFree(GlContext*, void* block) { std::free(block); }

// A context current on this thread with the immediate table in copy A and
// the transform state of a new context.
struct StateContext {
  std::unique_ptr<GlContext> gc = std::make_unique<GlContext>();
  void* saved = ztCurrentTeb.glContext;
  StateContext() {
    gc->services.alloc = benchAlloc;
    gc->services.calloc = benchCalloc;
    gc->services.free = benchFree;
    gcInitLimits(&gc->limits);
    gc->visual.rgbaMode = 1;
    gcInitTransformState(gc.get());
    gc->dispatch[kDispatchA] = gcImmediateTable;
    gcSetActiveDispatch(gc.get(), kDispatchA);
    ztCurrentTeb.glContext = gc.get();
  }
  ~StateContext() {
    ztCurrentTeb.glContext = saved;
    gcFreeTransformState(gc.get());
  }
};

void BM_EnableDisableChanging(benchmark::State& state) {
  StateContext current;
  for (auto _ : state) {
    zticd::glEnable(GL_CULL_FACE);
    zticd::glDisable(GL_CULL_FACE);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EnableDisableChanging);

void BM_EnableRedundant(benchmark::State& state) {
  StateContext current;
  zticd::glEnable(GL_CULL_FACE);
  for (auto _ : state) {
    zticd::glEnable(GL_CULL_FACE);
    zticd::glEnable(GL_CULL_FACE);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_EnableRedundant);

void BM_SetterChanging(benchmark::State& state) {
  StateContext current;
  for (auto _ : state) {
    zticd::glCullFace(GL_FRONT);
    zticd::glCullFace(GL_BACK);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SetterChanging);

void BM_SetterRedundant(benchmark::State& state) {
  StateContext current;
  for (auto _ : state) {
    zticd::glCullFace(GL_BACK);
    zticd::glCullFace(GL_BACK);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SetterRedundant);

void BM_MatrixGroup(benchmark::State& state) {
  StateContext current;
  float x = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    zticd::glPushMatrix();
    zticd::glTranslatef(x, 2.0f, 3.0f);
    zticd::glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    zticd::glScalef(2.0f, 2.0f, 2.0f);
    zticd::glPopMatrix();
  }
}
BENCHMARK(BM_MatrixGroup);

// The side-by-side tool's state loop: every call changes real state, and the
// query reads back the depth function. Two of its iterations per pass.
void BM_StateSetterLoop(benchmark::State& state) {
  StateContext current;
  GLint v = 0;
  for (auto _ : state) {
    zticd::glEnable(GL_BLEND);
    zticd::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    zticd::glDepthFunc(GL_LEQUAL);
    zticd::glGetIntegerv(GL_DEPTH_FUNC, &v);
    benchmark::DoNotOptimize(v);
    zticd::glDisable(GL_BLEND);
    zticd::glBlendFunc(GL_ONE, GL_ZERO);
    zticd::glDepthFunc(GL_ALWAYS);
    zticd::glGetIntegerv(GL_DEPTH_FUNC, &v);
    benchmark::DoNotOptimize(v);
  }
  if (v != GL_ALWAYS) state.SkipWithError("glGetIntegerv(GL_DEPTH_FUNC) did not read back GL_ALWAYS");
  state.SetItemsProcessed(state.iterations() * 8);
}
BENCHMARK(BM_StateSetterLoop);

// The side-by-side tool's matrix loop: a fixed rotation about the z axis.
void BM_MatrixLoop(benchmark::State& state) {
  StateContext current;
  for (auto _ : state) {
    zticd::glPushMatrix();
    zticd::glTranslatef(1.0f, 2.0f, 3.0f);
    zticd::glRotatef(30.0f, 0.0f, 0.0f, 1.0f);
    zticd::glScalef(1.5f, 1.5f, 1.5f);
    zticd::glPopMatrix();
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_MatrixLoop);

// The same with an angle and an axis that change every call (an animation
// that turns every object by its own angle about a tilted axis).
void BM_MatrixLoopChangingRotation(benchmark::State& state) {
  StateContext current;
  float angle = 0.0f;
  for (auto _ : state) {
    angle += 0.25f;
    if (angle >= 360.0f) angle = 0.0f;
    zticd::glPushMatrix();
    zticd::glTranslatef(1.0f, 2.0f, 3.0f);
    zticd::glRotatef(angle, 0.3f, angle, 1.0f);
    zticd::glScalef(1.5f, 1.5f, 1.5f);
    zticd::glPopMatrix();
  }
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_MatrixLoopChangingRotation);

}  // namespace
