// The draw paths as a program reaches them: a context made through opengl32
// and the drivers on the build tree's installed machine (a window of
// 512 x 512 RGBA8 with depth and stencil), the adapter's 3D engine dropping
// the draws after decoding them (ZT_ADAPTER_DISCARD_DRAWS, set here unless
// the environment sets it), so that the figures are those of the drivers.
// One loop per figure of the side-by-side comparison:
//   - immediate mode (glBegin, glColor, glNormal, glTexCoord, glVertex,
//     glEnd), in calls per second;
//   - client-array and buffer-object draws, small batches (draws per
//     second) and large ones (vertices per second);
//   - display-list vertices;
//   - glReadPixels of RGBA8, BGRA8, RGB floats and a clipped RGBA8 read, and
//     glDrawPixels of RGBA8 and BGRA8, next to a memcpy of the same bytes
//     (bytes per second);
//   - state changes between draws (blend, depth, texture binding);
//   - the fixed-function programs of a scene's state combinations, each
//     drawn once with a state never seen before (items are programs; the
//     time includes the draw, next to the same draw with a known state).
// Draws are scissored away (a one-pixel scissor box no triangle covers), so
// that no rasteriser counts; glDrawPixels draws the whole window. (Culling
// both faces would measure the software rasteriser's path instead.) Run from the build tree's bin directory.
#include <benchmark/benchmark.h>

#include <windows.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_window.h"

namespace {

constexpr int kW = 512, kH = 512;

HWND window = nullptr;
HDC dc = nullptr;
HGLRC rc = nullptr;

PFNGLGENBUFFERSPROC genBuffers = nullptr;
PFNGLBINDBUFFERPROC bindBuffer = nullptr;
PFNGLBUFFERDATAPROC bufferData = nullptr;
PFNGLDELETEBUFFERSPROC deleteBuffers = nullptr;

template <class T>
T proc(const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

bool makeContext() {
  if (rc) return true;
  // The first such format, double-buffered or not: nothing is shown.
  dc = ztbench::benchWindowDc("bench_gl_paths", kW, kH, &window);
  if (!dc || !ztbench::benchSetRgba8Format(dc, false)) return false;
  rc = wglCreateContext(dc);
  if (!rc || !wglMakeCurrent(dc, rc)) return false;
  genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  return genBuffers && bindBuffer && bufferData && deleteBuffers;
}

// The state every figure starts from: pixel coordinates, nothing enabled
// but the scissor test, whose box no triangle covers.
bool start(benchmark::State& state) {
  if (!makeContext()) {
    state.SkipWithError("no GL context on the installed machine (run from the build tree)");
    return false;
  }
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 1, 1);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glFinish();
  return true;
}

void finish(benchmark::State& state) {
  glFinish();
  if (glGetError() != GL_NO_ERROR) state.SkipWithError("a GL error was raised");
}

struct Vertex {
  float x, y, z;
  unsigned char c[4];
};

// Small triangles spread over the window.
std::vector<Vertex> triangles(size_t vertices) {
  std::vector<Vertex> v(vertices);
  for (size_t i = 0; i < vertices; ++i) {
    const size_t t = i / 3, corner = i % 3;
    v[i].x = static_cast<float>((t * 37) % (kW - 8) + 2) + (corner == 1 ? 1.25f : 0.25f);
    v[i].y = static_cast<float>((t * 91) % (kH - 8) + 2) + (corner == 2 ? 1.25f : 0.25f);
    v[i].z = 0;
    v[i].c[0] = static_cast<unsigned char>(t * 7);
    v[i].c[1] = static_cast<unsigned char>(t * 13);
    v[i].c[2] = static_cast<unsigned char>(t * 29);
    v[i].c[3] = 255;
  }
  return v;
}

// One glBegin/glEnd pair of triangles, four attribute calls a vertex.
void immediateTriangles(const std::vector<Vertex>& v) {
  glBegin(GL_TRIANGLES);
  for (const Vertex& p : v) {
    glColor4ub(p.c[0], p.c[1], p.c[2], p.c[3]);
    glTexCoord2f(p.x / kW, p.y / kH);
    glNormal3f(0, 0, 1);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
}

// 300 vertices a glBegin/glEnd pair, four attribute calls a vertex.
void BM_ImmediateMode(benchmark::State& state) {
  if (!start(state)) return;
  const std::vector<Vertex> v = triangles(300);
  for (auto _ : state) {
    immediateTriangles(v);
  }
  finish(state);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * (2 + 4 * 300));
  state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 300,
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImmediateMode);

// glDrawArrays of range(0) vertices a draw from client arrays (position
// and colour), or from one buffer object holding both.
void arrayDraws(benchmark::State& state, bool buffer) {
  if (!start(state)) return;
  const int perDraw = static_cast<int>(state.range(0));
  constexpr int kDraws = 64;
  const std::vector<Vertex> v = triangles(static_cast<size_t>(perDraw) * kDraws);
  GLuint name = 0;
  const char* base = reinterpret_cast<const char*>(v.data());
  if (buffer) {
    genBuffers(1, &name);
    bindBuffer(GL_ARRAY_BUFFER, name);
    bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(Vertex)), v.data(), GL_STATIC_DRAW);
    base = nullptr;
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vertex), base);
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Vertex), base + offsetof(Vertex, c));
  int draw = 0;
  for (auto _ : state) {
    glDrawArrays(GL_TRIANGLES, draw * perDraw, perDraw);
    draw = (draw + 1) % kDraws;
  }
  finish(state);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  if (buffer) {
    bindBuffer(GL_ARRAY_BUFFER, 0);
    deleteBuffers(1, &name);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["vertices/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * perDraw,
                                                     benchmark::Counter::kIsRate);
}
void BM_ClientArrayDraws(benchmark::State& state) { arrayDraws(state, false); }
void BM_BufferObjectDraws(benchmark::State& state) { arrayDraws(state, true); }
BENCHMARK(BM_ClientArrayDraws)->Arg(6)->Arg(3000);
BENCHMARK(BM_BufferObjectDraws)->Arg(6)->Arg(3000);

// A display list of 1,000 immediate-mode vertices, called again and again.
void BM_DisplayListVertices(benchmark::State& state) {
  if (!start(state)) return;
  const std::vector<Vertex> v = triangles(999);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  immediateTriangles(v);
  glEndList();
  for (auto _ : state) glCallList(list);
  finish(state);
  glDeleteLists(list, 1);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 999);
}
BENCHMARK(BM_DisplayListVertices);

// The whole window read back or drawn, in bytes per second; range(0) 0 is
// RGBA8, 1 BGRA8, 2 RGB floats, 3 RGBA8 and 4 BGRA8 from one pixel left of
// the window (the clipped read through the read image).
void BM_ReadPixels(benchmark::State& state) {
  if (!start(state)) return;
  const int64_t form = state.range(0);
  const GLenum format = form == 1 || form == 4 ? GL_BGRA : (form == 2 ? GL_RGB : GL_RGBA);
  const GLenum type = form == 2 ? GL_FLOAT : GL_UNSIGNED_BYTE;
  const int64_t pixelBytes = form == 2 ? 12 : 4;
  const GLint x = form >= 3 ? -1 : 0;
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * static_cast<size_t>(pixelBytes));
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  for (auto _ : state) {
    glReadPixels(x, 0, kW, kH, format, type, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  finish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * pixelBytes);
}
BENCHMARK(BM_ReadPixels)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4);

// A 1024 x 1024 RGBA8 texture image from RGBA bytes, in bytes per second:
// range(0) 0 specifies the level each time (glTexImage2D), 1 replaces all of
// it (glTexSubImage2D).
void BM_TextureUploads(benchmark::State& state) {
  if (!start(state)) return;
  constexpr int kT = 1024;
  std::vector<unsigned char> image(static_cast<size_t>(kT) * kT * 4);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kT, kT, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  const bool sub = state.range(0) != 0;
  for (auto _ : state) {
    if (sub)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kT, kT, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kT, kT, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
  finish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kT * kT * 4);
}
BENCHMARK(BM_TextureUploads)->Arg(0)->Arg(1);

void BM_DrawPixels(benchmark::State& state) {
  if (!start(state)) return;
  glDisable(GL_SCISSOR_TEST);
  const GLenum format = state.range(0) ? GL_BGRA : GL_RGBA;
  std::vector<unsigned char> image(static_cast<size_t>(kW) * kH * 4);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + (i >> 11));
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glRasterPos2i(0, 0);
  for (auto _ : state) glDrawPixels(kW, kH, format, GL_UNSIGNED_BYTE, image.data());
  finish(state);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_DrawPixels)->Arg(0)->Arg(1);

// The reference of the pixel figures: a memcpy of one window's bytes.
void BM_MemcpyWindow(benchmark::State& state) {
  std::vector<unsigned char> a(static_cast<size_t>(kW) * kH * 4, 1), b(a.size(), 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_MemcpyWindow);

// Blend on and off, its factors, the depth function and the bound texture
// changing before each three-vertex draw (items are draws).
void BM_StateChangesBetweenDraws(benchmark::State& state) {
  if (!start(state)) return;
  static const float tri[9] = {10.25f, 10.25f, 0, 11.25f, 10.25f, 0, 10.25f, 11.25f, 0};
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  const unsigned char texel[4 * 4 * 4] = {255, 0, 0, 255};
  for (GLuint t : textures) {
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, tri);
  unsigned i = 0;
  for (auto _ : state) {
    const bool odd = (++i & 1) != 0;
    if (odd) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    glBlendFunc(odd ? GL_SRC_ALPHA : GL_ONE, odd ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO);
    glDepthFunc(odd ? GL_LEQUAL : GL_ALWAYS);
    glBindTexture(GL_TEXTURE_2D, textures[odd]);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }
  finish(state);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(2, textures);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StateChangesBetweenDraws);

// The state combinations of a typical scene: lighting off or with one to
// four directional or point lights, fog off, linear or exponential, no
// texture or a modulated one with or without sphere-map coordinates, flat
// or smooth. Combination n sets that state.
constexpr int kCombinations = 5 * 2 * 3 * 3 * 2;  // 180
void sceneState(int n) {
  const int lights = n % 5, point = (n / 5) % 2, fog = (n / 10) % 3, texture = (n / 30) % 3, flat = (n / 90) % 2;
  if (lights) glEnable(GL_LIGHTING);
  else glDisable(GL_LIGHTING);
  for (int l = 0; l < 4; ++l) {
    if (l < lights) glEnable(GL_LIGHT0 + l);
    else glDisable(GL_LIGHT0 + l);
    const float position[4] = {1, 2, 3, point ? 1.0f : 0.0f};
    glLightfv(GL_LIGHT0 + l, GL_POSITION, position);
  }
  if (fog) {
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, fog == 1 ? GL_LINEAR : GL_EXP);
  } else {
    glDisable(GL_FOG);
  }
  if (texture) glEnable(GL_TEXTURE_2D);
  else glDisable(GL_TEXTURE_2D);
  if (texture == 2) {
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
}

void sceneDraw() {
  glBegin(GL_TRIANGLES);
  glNormal3f(0, 0, 1);
  glTexCoord2f(0, 0);
  glVertex3f(10, 10, 0);
  glVertex3f(11, 10, 0);
  glVertex3f(10, 11, 0);
  glEnd();
}

void sceneStart() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const unsigned char texel[4 * 4 * 4] = {255, 0, 0, 255};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Each iteration draws one combination not seen before (the programs of
// its state are made and compiled); one pass over the combinations.
void BM_FixedFunctionProgramCompile(benchmark::State& state) {
  if (!start(state)) return;
  sceneStart();
  int n = 0;
  for (auto _ : state) {
    sceneState(n++);
    sceneDraw();
  }
  finish(state);
  sceneState(0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FixedFunctionProgramCompile)->Iterations(kCombinations);

// The same draws once every combination's programs are known.
void BM_FixedFunctionKnownState(benchmark::State& state) {
  if (!start(state)) return;
  sceneStart();
  for (int n = 0; n < kCombinations; ++n) sceneState(n), sceneDraw();
  int n = 0;
  for (auto _ : state) {
    sceneState(n);
    sceneDraw();
    n = (n + 1) % kCombinations;
  }
  finish(state);
  sceneState(0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FixedFunctionKnownState);

}  // namespace

int main(int argc, char** argv) {
  setenv("ZT_ADAPTER_DISCARD_DRAWS", "1", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (rc) {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
  return 0;
}
