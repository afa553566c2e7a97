// The gears scene (tests/scenes/gears_scene.h) as a program draws it: three
// gears built once into display lists, then frame after frame of the three
// lists called with the gears turned a little more. One figure, the lists'
// vertices per second, from the same source built twice:
//   bench_gears          through opengl32 and the drivers on the build
//                        tree's installed machine (run from its bin
//                        directory); the adapter's 3D engine drops the draws
//                        after decoding them (ZT_ADAPTER_DISCARD_DRAWS, set
//                        here unless the environment sets it), so that the
//                        figure is the drivers';
//   bench_gears_osmesa   the system's software GL (OSMesa) into memory, its
//                        rasteriser drawing the 64 x 64 frame.
// Each iteration is one frame; glFinish ends the timed loop.
#include <benchmark/benchmark.h>

#ifdef ZT_GEARS_OSMESA
#include <GL/osmesa.h>
#else
#include <windows.h>
#include <GL/gl.h>
#endif

#include <cstdlib>
#include <vector>

#include "gears_scene.h"

namespace {

#ifdef ZT_GEARS_OSMESA
std::vector<unsigned char> buffer(static_cast<size_t>(zttest::kGearsSize) * zttest::kGearsSize * 4);

bool makeContext() {
  static OSMesaContext context = nullptr;
  if (context) return true;
  context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  return context && OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, zttest::kGearsSize, zttest::kGearsSize);
}
#else
LRESULT CALLBACK windowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

bool makeContext() {
  static HGLRC rc = nullptr;
  if (rc) return true;
  WNDCLASSA wc = {};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = windowProc;
  wc.lpszClassName = "bench_gears";
  if (!RegisterClassA(&wc)) return false;
  HWND window = CreateWindowExA(0, "bench_gears", "gears", WS_POPUP, 0, 0, zttest::kGearsSize, zttest::kGearsSize,
                                nullptr, nullptr, nullptr, nullptr);
  if (!window) return false;
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  const int format = ChoosePixelFormat(dc, &pfd);
  if (!format || !DescribePixelFormat(dc, format, sizeof pfd, &pfd) || !SetPixelFormat(dc, format, &pfd)) return false;
  rc = wglCreateContext(dc);
  return rc && wglMakeCurrent(dc, rc);
}
#endif

void BM_GearsListFrames(benchmark::State& state) {
  if (!makeContext()) {
    state.SkipWithError("no GL context");
    return;
  }
  static const zttest::GearsGl gl = ZT_GEARS_GL(gl);
  const unsigned int lists = zttest::gearsInit(gl);
  const size_t vertices = zttest::gearsVertices();
  float angle = 0.0f;
  for (auto _ : state) {
    zttest::gearsFrame(gl, lists, angle);
    angle += zttest::kGearsStep;
  }
  glFinish();
  glDeleteLists(lists, 3);
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL error was raised");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(vertices),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GearsListFrames);

}  // namespace

int main(int argc, char** argv) {
#ifndef ZT_GEARS_OSMESA
  setenv("ZT_ADAPTER_DISCARD_DRAWS", "1", 0);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
