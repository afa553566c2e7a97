// Calls per second on the calling thread with the multithreaded command
// queue on: immediate mode (glBegin, glColor, glTexCoord, glNormal,
// glVertex, glEnd) and state setters alone (enables, blend, depth, alpha and
// stencil functions, colour and line width). The same source built twice:
//   bench_gl_queue         through opengl32 and the drivers on the build
//                          tree's installed machine (run from its bin
//                          directory); the window covers the display, so
//                          its context keeps its queue and every call is
//                          encoded here and run on the render thread. The
//                          "worker_threads" counter shows the threads the
//                          queue started (2 when it is on). The adapter
//                          drops the draws after decoding them
//                          (ZT_ADAPTER_DISCARD_DRAWS, set here unless the
//                          environment sets it);
//   bench_gl_queue_osmesa  the system's software GL (OSMesa), one thread.
// The timed loop measures the calls in wall-clock time (the waits for a free
// buffer included); the glFinish and query after it are outside it.
#include <benchmark/benchmark.h>

#ifdef ZT_QUEUE_OSMESA
#include <GL/osmesa.h>
#else
#include <windows.h>
#include <GL/gl.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kW = 256;
constexpr int kH = 256;
double workerThreads = 0;

[[maybe_unused]] size_t threadCount() {
  size_t threads = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Threads: %zu", &threads) == 1) break;
    std::fclose(f);
  }
  return threads;
}

#ifdef ZT_QUEUE_OSMESA
std::vector<unsigned char> buffer(static_cast<size_t>(kW) * kH * 4);

bool makeContext() {
  static OSMesaContext context = nullptr;
  if (context) return true;
  context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  return context && OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kW, kH);
}
#else
LRESULT CALLBACK windowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

bool makeContext() {
  static HGLRC rc = nullptr;
  if (rc) return true;
  WNDCLASSA wc = {};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = windowProc;
  wc.lpszClassName = "bench_gl_queue";
  if (!RegisterClassA(&wc)) return false;
  HWND window = CreateWindowExA(0, "bench_gl_queue", "queue", WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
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
  const size_t before = threadCount();
  rc = wglCreateContext(dc);
  if (!rc || !wglMakeCurrent(dc, rc)) return false;
  workerThreads = static_cast<double>(threadCount() - before);
  return true;
}
#endif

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
  // No triangle covers the scissor box: the figures are the calls'.
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glFinish();
  return true;
}

void finish(benchmark::State& state, int64_t callsPerIteration) {
  glFinish();
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL error was raised");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * callsPerIteration);
  state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations() * callsPerIteration),
                                                  benchmark::Counter::kIsRate);
  state.counters["worker_threads"] = workerThreads;
}

// 300 vertices a glBegin/glEnd pair, four attribute calls a vertex.
void BM_QueuedImmediateCalls(benchmark::State& state) {
  if (!start(state)) return;
  struct V {
    float x, y;
    unsigned char c[4];
  };
  std::vector<V> v(300);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = {static_cast<float>((i * 37) % 250 + 2), static_cast<float>((i * 91) % 250 + 2),
            {static_cast<unsigned char>(i), static_cast<unsigned char>(i * 3), 7, 255}};
  for (auto _ : state) {
    glBegin(GL_TRIANGLES);
    for (const V& p : v) {
      glColor4ub(p.c[0], p.c[1], p.c[2], p.c[3]);
      glTexCoord2f(p.x / kW, p.y / kH);
      glNormal3f(0, 0, 1);
      glVertex3f(p.x, p.y, 0);
    }
    glEnd();
  }
  finish(state, 2 + 4 * 300);
}
BENCHMARK(BM_QueuedImmediateCalls)->UseRealTime();

// Sixteen state setters an iteration, no draw.
void BM_QueuedStateSetters(benchmark::State& state) {
  if (!start(state)) return;
  int i = 0;
  for (auto _ : state) {
    const bool odd = (++i & 1) != 0;
    glEnable(GL_BLEND);
    glBlendFunc(odd ? GL_SRC_ALPHA : GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(odd ? GL_LESS : GL_LEQUAL);
    glDepthMask(odd ? GL_TRUE : GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    glAlphaFunc(GL_GREATER, odd ? 0.5f : 0.25f);
    glStencilFunc(GL_ALWAYS, i & 0xFF, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, odd ? GL_REPLACE : GL_INCR);
    glColor4f(0.5f, odd ? 1.0f : 0.0f, 0.25f, 1.0f);
    glLineWidth(odd ? 2.0f : 1.0f);
    glShadeModel(odd ? GL_FLAT : GL_SMOOTH);
    glCullFace(odd ? GL_FRONT : GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, odd ? GL_LINE : GL_FILL);
    glClearColor(0.0f, 0.0f, odd ? 1.0f : 0.0f, 1.0f);
  }
  finish(state, 16);
}
BENCHMARK(BM_QueuedStateSetters)->UseRealTime();

// A state change and a query of it, as programs that save and restore
// state do: viewport, clear colour, write mask and two enables, each read
// back. With the queue on these are answered on the calling thread.
void BM_QueuedStateQueries(benchmark::State& state) {
  if (!start(state)) return;
  int i = 0;
  GLint viewport[4];
  GLfloat clear[4];
  GLboolean mask[4];
  for (auto _ : state) {
    const int odd = ++i & 1;
    glViewport(0, 0, kW - odd, kH);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glClearColor(0.0f, 0.0f, odd ? 1.0f : 0.0f, 1.0f);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, odd ? GL_TRUE : GL_FALSE);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    glEnable(GL_FOG);
    benchmark::DoNotOptimize(glIsEnabled(GL_FOG));
    glDisable(GL_DITHER);
    benchmark::DoNotOptimize(glIsEnabled(GL_DITHER));
    benchmark::DoNotOptimize(viewport[2] + clear[2] + mask[3]);
  }
  glDisable(GL_FOG);
  finish(state, 10);
}
BENCHMARK(BM_QueuedStateQueries)->UseRealTime();

// Small array draws (60 triangles) with the positions in client memory:
// with the queue on the caller waits until each draw has run.
void BM_QueuedClientArrayDraws(benchmark::State& state) {
  if (!start(state)) return;
  std::vector<float> xy(2 * 180);
  for (size_t i = 0; i < xy.size(); ++i) xy[i] = static_cast<float>((i * 53) % 250 + 2);
  glVertexPointer(2, GL_FLOAT, 0, xy.data());
  glEnableClientState(GL_VERTEX_ARRAY);
  for (auto _ : state) glDrawArrays(GL_TRIANGLES, 0, 180);
  glDisableClientState(GL_VERTEX_ARRAY);
  finish(state, 1);
}
BENCHMARK(BM_QueuedClientArrayDraws)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
#ifndef ZT_QUEUE_OSMESA
  setenv("ZT_ADAPTER_DISCARD_DRAWS", "1", 0);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
