// Long programs as a program runs them, through opengl32 and the drivers on
// the build tree's installed machine with the adapter model drawing
// (ZT_ADAPTER_DISCARD_DRAWS is set to 0 here unless the environment sets
// it); run from the build tree's bin directory. Each iteration ends with a
// one-pixel glReadPixels, which waits for the chip. Figures:
//   - one glBegin(GL_POINTS) of a million points (points per second);
//   - glMultiDrawArrays of a million pieces of one small triangle each
//     (pieces per second);
//   - a 640 x 480 double-buffered window cleared and swapped (swaps per
//     second; the program swaps a thousand times).
#ifdef _WIN32
#undef _WIN32
#include <benchmark/benchmark.h>
#define _WIN32 1
#else
#include <benchmark/benchmark.h>
#endif

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_window.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr int kMillion = 1000000;

HDC dc = nullptr;

// A 640 x 480 double-buffered RGBA8 window with depth 24 and stencil 8.
bool makeContext() {
  static HGLRC rc = nullptr;
  if (rc) return true;
  dc = ztbench::benchWindowDc("bench_long_programs", kW, kH);
  if (!dc || !ztbench::benchSetRgba8Format(dc, true)) return false;
  rc = wglCreateContext(dc);
  return rc && wglMakeCurrent(dc, rc);
}

bool start(benchmark::State& state) {
  if (!makeContext()) {
    state.SkipWithError("no GL context");
    return false;
  }
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  return true;
}

// Waits for the chip: a read of one pixel.
void settle() {
  unsigned char pixel[4];
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  benchmark::DoNotOptimize(pixel);
}

void finish(benchmark::State& state, int64_t items, const char* counter) {
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL error was raised");
  state.SetItemsProcessed(state.iterations() * items);
  state.counters[counter] =
      benchmark::Counter(static_cast<double>(state.iterations() * items), benchmark::Counter::kIsRate);
}

void BM_MillionPointsInOneBegin(benchmark::State& state) {
  if (!start(state)) return;
  for (auto _ : state) {
    glBegin(GL_POINTS);
    for (int i = 0; i < kMillion; ++i) glVertex2f(static_cast<float>(i % kW) + 0.5f, static_cast<float>(i / kW % kH) + 0.5f);
    glEnd();
    settle();
  }
  finish(state, kMillion, "points/s");
}
BENCHMARK(BM_MillionPointsInOneBegin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MultiDrawOfAMillionPieces(benchmark::State& state) {
  if (!start(state)) return;
  using MultiDrawArraysFn = void(APIENTRY*)(GLenum, const GLint*, const GLsizei*, GLsizei);
  auto multiDrawArrays =
      reinterpret_cast<MultiDrawArraysFn>(reinterpret_cast<void*>(wglGetProcAddress("glMultiDrawArrays")));
  if (!multiDrawArrays) {
    state.SkipWithError("no glMultiDrawArrays");
    return;
  }
  static const GLfloat triangle[] = {10, 10, 12, 10, 10, 12};
  std::vector<GLint> firsts(kMillion, 0);
  std::vector<GLsizei> counts(kMillion, 3);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, triangle);
  for (auto _ : state) {
    multiDrawArrays(GL_TRIANGLES, firsts.data(), counts.data(), kMillion);
    settle();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  finish(state, kMillion, "pieces/s");
}
BENCHMARK(BM_MultiDrawOfAMillionPieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_SwapsOfA640x480Window(benchmark::State& state) {
  if (!start(state)) return;
  int frame = 0;
  for (auto _ : state) {
    glClearColor(frame & 1 ? 1.0f : 0.0f, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SwapBuffers(dc);
    frame++;
  }
  settle();
  finish(state, 1, "swaps/s");
}
BENCHMARK(BM_SwapsOfA640x480Window)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("ZT_ADAPTER_DISCARD_DRAWS", "0", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
