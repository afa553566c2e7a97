// The cost of reaching a GL implementation: a direct call, the client entry
// stub (thread block, active offset, indirect jump), and a GetProcAddress
// thunk (client table in force, then the stub).
#include <benchmark/benchmark.h>

#include <memory>

#include "icd/gl_context.h"
#include "icd/gl_entry_decls.h"

namespace {

using namespace zticd;

volatile float gSink;

__attribute__((noinline)) void trivialVertex3f(GLfloat x, GLfloat y, GLfloat z) { gSink = x + y + z; }

// A context current on this thread whose active copy holds the no-op table
// with trivialVertex3f in the Vertex3f slot.
struct CurrentContext {
  std::unique_ptr<GlContext> gc = std::make_unique<GlContext>();
  void* saved = ztCurrentTeb.glContext;
  CurrentContext() {
    for (GlDispatchTable& copy : gc->dispatch) copy = gcNoopTable;
    gc->dispatch[kDispatchA].slots[kGlSlotVertex3f] = reinterpret_cast<GlProc>(&trivialVertex3f);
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

}  // namespace
