// What the adapter model draws, as a program sees it: the draws reach the
// chip model and it shades every fragment (ZT_ADAPTER_DISCARD_DRAWS is set
// to 0 here unless the environment sets it). The same source built twice:
//   bench_model_fill          through opengl32 and the drivers on the build
//                             tree's installed machine (run from its bin
//                             directory); ZT_ADAPTER_THREADS picks the model's
//                             shader threads (default: the machine's cores);
//   bench_model_fill_osmesa   the system's software GL (OSMesa) into memory,
//                             on one thread unless LP_NUM_THREADS says more.
// Each iteration ends with glFinish (the frame or the quads drawn). Figures:
//   - fills of 512 x 512 quads, in fragments per second: flat colour, smooth
//     colour with the depth test (each quad nearer than the last), a
//     bilinear 256 x 256 RGBA8 texture modulated, and that texture blended;
//   - the tutorial scene: a smooth-shaded pyramid and cube, turning, drawn
//     into a 640 x 480 double-buffered window with depth, in frames per
//     second (each frame cleared, drawn and swapped).
// The benchmark library's header reads _WIN32 as a Windows build of the
// library itself (import attributes); this program only runs like one.
#ifdef _WIN32
#undef _WIN32
#include <benchmark/benchmark.h>
#define _WIN32 1
#else
#include <benchmark/benchmark.h>
#endif

#ifdef ZT_MODEL_OSMESA
#include <GL/osmesa.h>
#else
#include <windows.h>
#include <GL/gl.h>

#include "bench_window.h"
#endif

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFillSize = 512;
constexpr int kSceneW = 640, kSceneH = 480;
constexpr int kQuads = 16;

#ifdef ZT_MODEL_OSMESA
std::vector<unsigned char> buffer(static_cast<size_t>(kSceneW) * kSceneH * 4);

bool makeContext() {
  static OSMesaContext context = nullptr;
  if (context) return true;
  context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
  return context && OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kSceneW, kSceneH);
}
void swapFrame() { glFinish(); }
#else
HDC dc = nullptr;

// A 640 x 480 window of RGBA8, depth 24 and stencil 8, double-buffered,
// without an accumulation buffer (one with it is drawn by the software
// rasteriser, not the chip).
bool makeContext() {
  static HGLRC rc = nullptr;
  if (rc) return true;
  dc = ztbench::benchWindowDc("bench_model_fill", kSceneW, kSceneH);
  if (!dc || !ztbench::benchSetRgba8Format(dc, true)) return false;
  rc = wglCreateContext(dc);
  return rc && wglMakeCurrent(dc, rc);
}
void swapFrame() { SwapBuffers(dc); }
#endif

// The end of an iteration: glFinish, and one pixel read back, which
// waits for every draw before it whatever glFinish waited for.
void settle() {
  glFinish();
  unsigned char pixel[4];
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  benchmark::DoNotOptimize(pixel);
}

bool start(benchmark::State& state) {
  if (!makeContext()) {
    state.SkipWithError("no GL context");
    return false;
  }
  glViewport(0, 0, kFillSize, kFillSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kFillSize, 0, kFillSize, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glDisable(GL_SCISSOR_TEST);
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFinish();
  return true;
}

void quad(float z, bool colours) {
  glBegin(GL_QUADS);
  if (colours) glColor4ub(255, 0, 0, 255);
  glTexCoord2f(0, 0);
  glVertex3f(0, 0, z);
  if (colours) glColor4ub(0, 255, 0, 255);
  glTexCoord2f(1, 0);
  glVertex3f(kFillSize, 0, z);
  if (colours) glColor4ub(0, 0, 255, 255);
  glTexCoord2f(1, 1);
  glVertex3f(kFillSize, kFillSize, z);
  if (colours) glColor4ub(255, 255, 255, 255);
  glTexCoord2f(0, 1);
  glVertex3f(0, kFillSize, z);
  glEnd();
}

// One quad untimed: the programs of the state are made at its first draw.
void warmUp() {
  quad(0, false);
  glFinish();
}

void finish(benchmark::State& state) {
  glFinish();
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL error was raised");
  const double fragments = static_cast<double>(state.iterations()) * kQuads * kFillSize * kFillSize;
  state.counters["fragments/s"] = benchmark::Counter(fragments, benchmark::Counter::kIsRate);
}

GLuint makeTexture() {
  std::vector<unsigned char> t(256 * 256 * 4);
  uint32_t seed = 1;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      seed = seed * 1103515245u + 12345u;
      unsigned char* p = &t[(static_cast<size_t>(y) * 256 + x) * 4];
      p[0] = static_cast<unsigned char>(x);
      p[1] = static_cast<unsigned char>(y);
      p[2] = static_cast<unsigned char>(seed >> 16);
      p[3] = static_cast<unsigned char>(64 + ((seed >> 8) & 127));
    }
  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  return tex;
}

void BM_FillFlat(benchmark::State& state) {
  if (!start(state)) return;
  glShadeModel(GL_FLAT);
  warmUp();
  for (auto _ : state) {
    for (int q = 0; q < kQuads; ++q) {
      glColor4ub(static_cast<GLubyte>(q * 16), 128, static_cast<GLubyte>(255 - q * 16), 255);
      quad(0, false);
    }
    settle();
  }
  finish(state);
}
BENCHMARK(BM_FillFlat)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillSmoothDepth(benchmark::State& state) {
  if (!start(state)) return;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  warmUp();
  for (auto _ : state) {
    glClear(GL_DEPTH_BUFFER_BIT);
    for (int q = 0; q < kQuads; ++q) quad(0.95f - 1.9f * static_cast<float>(q) / kQuads, true);
    settle();
  }
  finish(state);
}
BENCHMARK(BM_FillSmoothDepth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillTextured(benchmark::State& state) {
  if (!start(state)) return;
  const GLuint tex = makeTexture();
  glEnable(GL_TEXTURE_2D);
  glColor4ub(255, 230, 200, 255);
  warmUp();
  for (auto _ : state) {
    for (int q = 0; q < kQuads; ++q) quad(0, false);
    settle();
  }
  finish(state);
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &tex);
}
BENCHMARK(BM_FillTextured)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FillTexturedBlended(benchmark::State& state) {
  if (!start(state)) return;
  const GLuint tex = makeTexture();
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4ub(255, 230, 200, 255);
  warmUp();
  for (auto _ : state) {
    for (int q = 0; q < kQuads; ++q) quad(0, false);
    settle();
  }
  finish(state);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &tex);
}
BENCHMARK(BM_FillTexturedBlended)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tutorial's two objects: a pyramid of four smooth-shaded sides (red
// apex, green and blue base corners) and a cube whose faces each take one
// colour, both turning.
void pyramid() {
  static const float kApex[3] = {0, 1, 0};
  static const float kBase[4][3] = {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}};
  glBegin(GL_TRIANGLES);
  for (int i = 0; i < 4; ++i) {
    glColor3f(1, 0, 0);
    glVertex3fv(kApex);
    glColor3f(0, (i & 1) ? 0.0f : 1.0f, (i & 1) ? 1.0f : 0.0f);
    glVertex3fv(kBase[i]);
    glColor3f(0, (i & 1) ? 1.0f : 0.0f, (i & 1) ? 0.0f : 1.0f);
    glVertex3fv(kBase[(i + 1) % 4]);
  }
  glEnd();
}

void cube() {
  static const float kColour[6][3] = {{0, 1, 0}, {1, 0.5f, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}};
  static const float kFace[6][4][3] = {
      {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},     {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
      {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}},     {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
      {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}}, {{1, 1, -1}, {1, 1, 1}, {1, -1, 1}, {1, -1, -1}},
  };
  glBegin(GL_QUADS);
  for (int f = 0; f < 6; ++f) {
    glColor3fv(kColour[f]);
    for (int k = 0; k < 4; ++k) glVertex3fv(kFace[f][k]);
  }
  glEnd();
}

void BM_TutorialSceneFrames(benchmark::State& state) {
  if (!makeContext()) {
    state.SkipWithError("no GL context");
    return;
  }
  glViewport(0, 0, kSceneW, kSceneH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // A 45-degree field of view at the window's aspect, near 0.1, far 100.
  const double top = 0.1 * 0.41421356237;
  glFrustum(-top * kSceneW / kSceneH, top * kSceneW / kSceneH, -top, top, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glShadeModel(GL_SMOOTH);
  glClearColor(0, 0, 0, 0);
  glClearDepth(1.0);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  float angle = 0;
  // One frame untimed: the programs of the state are made at its first draw.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  pyramid();
  cube();
  swapFrame();
  glFinish();
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    glTranslatef(-1.5f, 0, -6);
    glRotatef(angle, 0, 1, 0);
    pyramid();
    glLoadIdentity();
    glTranslatef(1.5f, 0, -7);
    glRotatef(angle * 0.75f, 1, 1, 1);
    cube();
    swapFrame();
    settle();
    angle += 0.2f;
  }
  glFinish();
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL error was raised");
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TutorialSceneFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
#ifdef ZT_MODEL_OSMESA
  // The reference on one thread.
  setenv("GALLIUM_DRIVER", "llvmpipe", 0);
  setenv("LP_NUM_THREADS", "0", 0);
#else
  setenv("ZT_ADAPTER_DISCARD_DRAWS", "0", 0);
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
