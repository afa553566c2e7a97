// The cost of reaching a GL implementation: a direct call, the client entry
// stub (thread block, active offset, indirect jump), and a GetProcAddress
// thunk (client table in force, then the stub).
#include <benchmark/benchmark.h>

#include <memory>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"

namespace {

using namespace zticd;

volatile float gSink;

__attribute__((noinline)) void trivialVertex3f(GLfloat x, GLfloat y, GLfloat z) { gSink = x + y + z; }
__attribute__((noinline)) void trivialFinish() { gSink = 0.0f; }
__attribute__((noinline)) void trivialMultMatrixd(const GLdouble* m) { gSink = static_cast<float>(m[0] + m[15]); }

// A context current on this thread whose active copy holds the no-op table
// with trivialVertex3f in the Vertex3f slot.
struct CurrentContext {
  std::unique_ptr<GlContext> gc = std::make_unique<GlContext>();
  void* saved = ztCurrentTeb.glContext;
  CurrentContext() {
    for (GlDispatchTable& copy : gc->dispatch) copy = gcNoopTable;
    gc->dispatch[kDispatchA].slots[kGlSlotVertex3f] = reinterpret_cast<GlProc>(&trivialVertex3f);
    gc->dispatch[kDispatchA].slots[kGlSlotFinish] = reinterpret_cast<GlProc>(&trivialFinish);
    gc->dispatch[kDispatchA].slots[kGlSlotMultMatrixd] = reinterpret_cast<GlProc>(&trivialMultMatrixd);
    gcSetActiveDispatch(gc.get(), kDispatchA);
    ztCurrentTeb.glContext = gc.get();
  }
  ~CurrentContext() { ztCurrentTeb.glContext = saved; }
};

void BM_DirectCall(benchmark::State& state) {
  float x = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    trivialVertex3f(x, 2.0f, 3.0f);
  }
}
BENCHMARK(BM_DirectCall);

void BM_ClientStub(benchmark::State& state) {
  CurrentContext current;
  float x = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    zticd::glVertex3f(x, 2.0f, 3.0f);
  }
}
BENCHMARK(BM_ClientStub);

void BM_GetProcThunk(benchmark::State& state) {
  CurrentContext current;
  auto* vertex3f = reinterpret_cast<GlFnVertex3f*>(icdGetProcThunkTable.slots[kGlSlotVertex3f]);
  float x = 1.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x);
    vertex3f(x, 2.0f, 3.0f);
  }
}
BENCHMARK(BM_GetProcThunk);

// No arguments, and a 16-double matrix: the stub costs the same for every
// signature.
void BM_DirectCallNoArguments(benchmark::State& state) {
  for (auto _ : state) trivialFinish();
}
BENCHMARK(BM_DirectCallNoArguments);

void BM_ClientStubNoArguments(benchmark::State& state) {
  CurrentContext current;
  for (auto _ : state) zticd::glFinish();
}
BENCHMARK(BM_ClientStubNoArguments);

void BM_DirectCallMatrixd(benchmark::State& state) {
  GLdouble m[16] = {1.0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    trivialMultMatrixd(m);
  }
}
BENCHMARK(BM_DirectCallMatrixd);

void BM_ClientStubMatrixd(benchmark::State& state) {
  CurrentContext current;
  GLdouble m[16] = {1.0};
  for (auto _ : state) {
    benchmark::DoNotOptimize(m);
    zticd::glMultMatrixd(m);
  }
}
BENCHMARK(BM_ClientStubMatrixd);

// Switching the active copy (what glBegin, glEnd, glNewList and the vertex
// cache do): stores of the offset and the active-copy pointer, no table
// rewrite, whatever the copy.
void BM_SwitchActiveCopy(benchmark::State& state) {
  CurrentContext current;
  GlContext* gc = current.gc.get();
  int copy = 0;
  for (auto _ : state) {
    gcSetActiveDispatch(gc, copy);
    copy ^= 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SwitchActiveCopy);

}  // namespace
