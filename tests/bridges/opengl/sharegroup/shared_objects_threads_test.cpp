// Two threads on one share group, on the installed machine: each thread has
// its own context current on one window, the two contexts share lists
// (wglShareLists), and one thread re-specifies, re-maps or deletes a shared
// object, or resizes the window, while the other uses it. Every case runs
// its two workers 50 times; the workers never wait for each other (each does
// a fixed number of steps and ends), so no interleaving can hang a case, and
// what a case checks afterwards holds whatever the interleaving was.
#include <gtest/gtest.h>

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The GL functions past 1.1, through wglGetProcAddress as a program gets them.
struct GlProcs {
  PFNGLGENBUFFERSPROC genBuffers;
  PFNGLBINDBUFFERPROC bindBuffer;
  PFNGLBUFFERDATAPROC bufferData;
  PFNGLMAPBUFFERPROC mapBuffer;
  PFNGLUNMAPBUFFERPROC unmapBuffer;
  PFNGLDELETEBUFFERSPROC deleteBuffers;
  PFNGLGETBUFFERPARAMETERIVPROC getBufferParameteriv;
  PFNGLISBUFFERPROC isBuffer;
  PFNGLGENFRAMEBUFFERSPROC genFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers;
  PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer;
  PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers;
  PFNGLISRENDERBUFFERPROC isRenderbuffer;
};

template <typename Fn>
Fn procAs(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}

bool loadProcs(GlProcs* gl) {
  gl->genBuffers = procAs<PFNGLGENBUFFERSPROC>("glGenBuffers");
  gl->bindBuffer = procAs<PFNGLBINDBUFFERPROC>("glBindBuffer");
  gl->bufferData = procAs<PFNGLBUFFERDATAPROC>("glBufferData");
  gl->mapBuffer = procAs<PFNGLMAPBUFFERPROC>("glMapBuffer");
  gl->unmapBuffer = procAs<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer");
  gl->deleteBuffers = procAs<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  gl->getBufferParameteriv = procAs<PFNGLGETBUFFERPARAMETERIVPROC>("glGetBufferParameteriv");
  gl->isBuffer = procAs<PFNGLISBUFFERPROC>("glIsBuffer");
  gl->genFramebuffers = procAs<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
  gl->bindFramebuffer = procAs<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  gl->deleteFramebuffers = procAs<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers");
  gl->framebufferTexture2D = procAs<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D");
  gl->framebufferRenderbuffer = procAs<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
  gl->checkFramebufferStatus = procAs<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
  gl->bindRenderbuffer = procAs<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
  gl->renderbufferStorage = procAs<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
  gl->deleteRenderbuffers = procAs<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers");
  gl->isRenderbuffer = procAs<PFNGLISRENDERBUFFERPROC>("glIsRenderbuffer");
  return gl->genBuffers && gl->bindBuffer && gl->bufferData && gl->mapBuffer && gl->unmapBuffer &&
         gl->deleteBuffers && gl->getBufferParameteriv && gl->isBuffer && gl->genFramebuffers && gl->bindFramebuffer &&
         gl->deleteFramebuffers && gl->framebufferTexture2D && gl->framebufferRenderbuffer &&
         gl->checkFramebufferStatus && gl->bindRenderbuffer && gl->renderbufferStorage && gl->deleteRenderbuffers &&
         gl->isRenderbuffer;
}

// The process's file-system root becomes a copy of the installed machine
// before the first use of the display system starts it (once per process).
void installMachine() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* root = std::getenv("ZT_ROOT");
  if (!root || !*root) return;
  std::error_code failed;
  if (!std::filesystem::is_empty(root, failed) || failed) return;
  std::filesystem::copy(ZT_INSTALLED_ROOT, root, std::filesystem::copy_options::recursive, failed);
}

struct Shared;
using WorkerProc = void (*)(Shared& s, int step);

// What the two threads share: the window, the contexts, the names the
// case's set-up made, and the GL functions.
struct Shared {
  HWND window;
  HDC hdc;
  HGLRC contexts[2];
  GlProcs gl;
  GLuint names[4];
  GLuint framebuffers[2];  // one per thread
  GLenum errors[2];        // the first error each thread's context reported
  int steps;
};

struct Worker {
  Shared* shared;
  int index;
  WorkerProc proc;
  BOOL madeCurrent;
};

DWORD WINAPI runWorker(LPVOID parameter) {
  Worker* w = static_cast<Worker*>(parameter);
  Shared& s = *w->shared;
  w->madeCurrent = wglMakeCurrent(s.hdc, s.contexts[w->index]);
  if (!w->madeCurrent) return 1;
  for (int step = 0; step < s.steps; ++step) w->proc(s, step);
  glFinish();
  const GLenum error = glGetError();
  if (s.errors[w->index] == GL_NO_ERROR) s.errors[w->index] = error;
  while (glGetError() != GL_NO_ERROR) {
  }
  wglMakeCurrent(nullptr, nullptr);
  return 0;
}

// One thread's first error, taken as it steps (later errors are cleared).
void noteError(Shared& s, int index) {
  const GLenum error = glGetError();
  if (s.errors[index] == GL_NO_ERROR) s.errors[index] = error;
}

const uint8_t kTexels[32 * 32 * 4] = {0x5A};
const float kTriangle[6] = {-1.0f, -1.0f, 1.0f, -1.0f, 0.0f, 1.0f};
const uint8_t kBufferBytes[256 * 64] = {};

// --- re-specifying a shared texture while the other thread sub-images it
void textureSetUp(Shared& s) {
  glGenTextures(1, s.names);
  glBindTexture(GL_TEXTURE_2D, s.names[0]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  glBindTexture(GL_TEXTURE_2D, 0);
}
void textureRespecify(Shared& s, int step) {
  glBindTexture(GL_TEXTURE_2D, s.names[0]);
  const GLsizei size = step % 2 ? 32 : 8;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  noteError(s, 0);
}
void textureSubImage(Shared& s, int step) {
  glBindTexture(GL_TEXTURE_2D, s.names[0]);
  glTexSubImage2D(GL_TEXTURE_2D, 0, step % 4, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  noteError(s, 1);
  if (step % 8 == 7) {
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
  }
  if (step + 1 == s.steps) glBindTexture(GL_TEXTURE_2D, 0);
}
// The texture has the size the re-specifying thread gave it last.
void textureCheck(Shared& s) {
  glBindTexture(GL_TEXTURE_2D, s.names[0]);
  GLint width = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, s.steps % 2 ? 8 : 32);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, s.names);
  EXPECT_EQ(glIsTexture(s.names[0]), GL_FALSE);
}

// --- re-specifying a mapped shared buffer while the other thread draws from it
void bufferSetUp(Shared& s) {
  s.gl.genBuffers(1, s.names);
  s.gl.bindBuffer(GL_ARRAY_BUFFER, s.names[0]);
  s.gl.bufferData(GL_ARRAY_BUFFER, sizeof kTriangle, kTriangle, GL_DYNAMIC_DRAW);
  s.gl.bindBuffer(GL_ARRAY_BUFFER, 0);
}
void bufferRespecify(Shared& s, int step) {
  s.gl.bindBuffer(GL_ARRAY_BUFFER, s.names[0]);
  void* mapped = s.gl.mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
  if (mapped) std::memcpy(mapped, kTriangle, sizeof kTriangle);
  // A new store over the mapping ends it; each is larger than the last, so
  // the storage is made again every time.
  s.gl.bufferData(GL_ARRAY_BUFFER, 256 * (step + 1), kBufferBytes, GL_DYNAMIC_DRAW);
  noteError(s, 0);
}
void bufferDraw(Shared& s, int step) {
  if (step == 0) {
    s.gl.bindBuffer(GL_ARRAY_BUFFER, s.names[0]);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
  }
  glDrawArrays(GL_TRIANGLES, 0, 3);
  // Drawing from a buffer the other thread has mapped is refused.
  const GLenum error = glGetError();
  if (error != GL_INVALID_OPERATION && s.errors[1] == GL_NO_ERROR) s.errors[1] = error;
  if (step % 4 == 3) glFlush();
  if (step + 1 == s.steps) {
    glDisableClientState(GL_VERTEX_ARRAY);
    s.gl.bindBuffer(GL_ARRAY_BUFFER, 0);
  }
}
// The buffer has the size its re-specifying thread gave it last, and goes
// with its deletion.
void bufferCheck(Shared& s) {
  s.gl.bindBuffer(GL_ARRAY_BUFFER, s.names[0]);
  GLint size = 0;
  s.gl.getBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 256 * s.steps);
  s.gl.bindBuffer(GL_ARRAY_BUFFER, 0);
  s.gl.deleteBuffers(1, s.names);
}

// --- deleting textures while the other thread attaches and binds them
void attachSetUp(Shared& s) {
  for (int i = 0; i < 4; ++i) s.names[i] = 200 + i;
  s.gl.genFramebuffers(2, s.framebuffers);
}
void textureCreateDelete(Shared& s, int step) {
  const GLuint name = s.names[step % 4];
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &name);
  noteError(s, 0);
}
void textureAttachBind(Shared& s, int step) {
  const GLuint name = s.names[(step + 1) % 4];
  s.gl.bindFramebuffer(GL_FRAMEBUFFER, s.framebuffers[1]);
  // A name the other thread has just deleted is refused, not attached.
  s.gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  s.gl.checkFramebufferStatus(GL_FRAMEBUFFER);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, name);
  glBindTexture(GL_TEXTURE_2D, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  if (step + 1 == s.steps) {
    s.gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    s.gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}
// Once the last thread let them go, no name is a texture any more.
void attachTextureCheck(Shared& s) {
  glDeleteTextures(4, s.names);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(glIsTexture(s.names[i]), GL_FALSE) << s.names[i];
  s.gl.deleteFramebuffers(2, s.framebuffers);
}

// --- deleting renderbuffers while the other thread attaches and binds them
void renderbufferCreateDelete(Shared& s, int step) {
  const GLuint name = s.names[step % 4];
  s.gl.bindRenderbuffer(GL_RENDERBUFFER, name);
  s.gl.renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
  s.gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
  s.gl.deleteRenderbuffers(1, &name);
  noteError(s, 0);
}
void renderbufferAttachBind(Shared& s, int step) {
  const GLuint name = s.names[(step + 1) % 4];
  s.gl.bindFramebuffer(GL_FRAMEBUFFER, s.framebuffers[1]);
  s.gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, name);
  s.gl.checkFramebufferStatus(GL_FRAMEBUFFER);
  glClear(GL_COLOR_BUFFER_BIT);
  s.gl.bindRenderbuffer(GL_RENDERBUFFER, name);
  s.gl.bindRenderbuffer(GL_RENDERBUFFER, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  if (step + 1 == s.steps) {
    s.gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, 0);
    s.gl.bindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}
void attachRenderbufferCheck(Shared& s) {
  s.gl.deleteRenderbuffers(4, s.names);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s.gl.isRenderbuffer(s.names[i]), GL_FALSE) << s.names[i];
  s.gl.deleteFramebuffers(2, s.framebuffers);
}

// --- two contexts swapping one window while one of them resizes it
void noSetUp(Shared&) {}
void resizeAndSwap(Shared& s, int step) {
  const int width = step % 2 ? 96 : 64;
  SetWindowPos(s.window, nullptr, 0, 0, width, width * 3 / 4, SWP_NOMOVE | SWP_NOZORDER);
  glViewport(0, 0, width, width * 3 / 4);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SwapBuffers(s.hdc);
  noteError(s, 0);
}
void clearAndSwap(Shared& s, int step) {
  glClearColor(step % 2 ? 1.0f : 0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(0, 1);
  glEnd();
  SwapBuffers(s.hdc);
  noteError(s, 1);
}
// The window has the size its resizing thread gave it last.
void resizeCheck(Shared& s) {
  RECT rect = {};
  ASSERT_TRUE(GetWindowRect(s.window, &rect));
  EXPECT_EQ(rect.right - rect.left, s.steps % 2 ? 64 : 96);
}

struct Case {
  const char* what;
  int steps;  // of each thread per run
  void (*setUp)(Shared& s);
  WorkerProc first;
  WorkerProc second;
  void (*check)(Shared& s);
};

// --- both threads make, fill, draw from and delete buffers of the share
// group, each its own; the triangle covers a few pixels, so that the chip
// has many small submissions of both threads' contexts to run
const float kSmallTriangle[6] = {-1.0f, -1.0f, -0.99f, -1.0f, -1.0f, -0.99f};
void bufferCycle(Shared& s, int index, int step) {
  GLuint b = 0;
  s.gl.genBuffers(1, &b);
  s.gl.bindBuffer(GL_ARRAY_BUFFER, b);
  s.gl.bufferData(GL_ARRAY_BUFFER, sizeof kSmallTriangle, kSmallTriangle,
                  step % 2 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableClientState(GL_VERTEX_ARRAY);
  s.gl.bindBuffer(GL_ARRAY_BUFFER, 0);
  s.gl.deleteBuffers(1, &b);
  noteError(s, index);
}
void bufferCycleFirst(Shared& s, int step) { bufferCycle(s, 0, step); }
void bufferCycleSecond(Shared& s, int step) { bufferCycle(s, 1, step); }
// Every buffer the threads made is gone.
void bufferCycleCheck(Shared& s) {
  for (GLuint name = 1; name <= 64; ++name) EXPECT_EQ(s.gl.isBuffer(name), GL_FALSE) << name;
}

const Case kCases[] = {
    {"texture re-specified while sub-imaged", 16, textureSetUp, textureRespecify, textureSubImage, textureCheck},
    {"mapped buffer re-specified while drawn", 64, bufferSetUp, bufferRespecify, bufferDraw, bufferCheck},
    {"textures deleted while attached and bound", 16, attachSetUp, textureCreateDelete, textureAttachBind,
     attachTextureCheck},
    {"renderbuffers deleted while attached and bound", 16, attachSetUp, renderbufferCreateDelete,
     renderbufferAttachBind, attachRenderbufferCheck},
    {"window resized while both contexts swap it", 9, noSetUp, resizeAndSwap, clearAndSwap, resizeCheck},
    {"buffers made, drawn and deleted by both threads", 32, noSetUp, bufferCycleFirst, bufferCycleSecond,
     bufferCycleCheck},
};

constexpr int kRuns = 50;

// The threads a process runs now.
size_t threadCount() {
  size_t threads = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Threads: %zu", &threads) == 1) break;
    std::fclose(f);
  }
  return threads;
}

// Each case runs twice: on a small window, where the contexts run
// single-threaded, and on a window that covers the display, where each
// context keeps its multithreaded command queue (its calls run on a render
// thread of its own).
class SharedObjectThreads : public ::testing::TestWithParam<std::tuple<Case, bool>> {
 protected:
  void SetUp() override {
    installMachine();
    queued_ = std::get<1>(GetParam());
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtShareGroup";
    RegisterClassA(&wc);
    const int width = queued_ ? GetSystemMetrics(SM_CXSCREEN) : 96;
    const int height = queued_ ? GetSystemMetrics(SM_CYSCREEN) : 72;
    s_.window = CreateWindowExA(0, "ZtShareGroup", "share group", (queued_ ? WS_POPUP : WS_OVERLAPPEDWINDOW) | WS_VISIBLE,
                                0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(s_.window, nullptr);
    s_.hdc = GetDC(s_.window);
    ASSERT_NE(s_.hdc, nullptr);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 24;
    ASSERT_TRUE(SetPixelFormat(s_.hdc, ChoosePixelFormat(s_.hdc, &pfd), &pfd));
    for (HGLRC& context : s_.contexts) {
      context = wglCreateContext(s_.hdc);
      ASSERT_NE(context, nullptr) << "no context on the installed machine";
    }
    ASSERT_TRUE(wglShareLists(s_.contexts[0], s_.contexts[1]));
    const size_t threads = threadCount();
    ASSERT_TRUE(wglMakeCurrent(s_.hdc, s_.contexts[0]));
    // A queue's render and buffer-manager threads start at its first
    // make-current (a sanitizer may start a thread of its own with them).
    if (queued_) {
      ASSERT_GE(threadCount(), threads + 2) << "the context runs its command queue";
    } else {
      ASSERT_EQ(threadCount(), threads);
    }
    ASSERT_TRUE(loadProcs(&s_.gl));
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    for (HGLRC context : s_.contexts)
      if (context) wglDeleteContext(context);
    if (s_.hdc) ReleaseDC(s_.window, s_.hdc);
    if (s_.window) DestroyWindow(s_.window);
  }
  Shared s_ = {};
  bool queued_ = false;
};

TEST_P(SharedObjectThreads, RunsRepeatedlyWithoutFaultAndLeavesTheLastThreadsResult) {
  const Case& c = std::get<0>(GetParam());
  s_.steps = c.steps;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ASSERT_TRUE(wglMakeCurrent(s_.hdc, s_.contexts[0]));
    c.setUp(s_);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    s_.errors[0] = s_.errors[1] = GL_NO_ERROR;
    Worker workers[2] = {{&s_, 0, c.first, FALSE}, {&s_, 1, c.second, FALSE}};
    HANDLE threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = CreateThread(nullptr, 0, runWorker, &workers[i], 0, nullptr);
      ASSERT_NE(threads[i], nullptr);
    }
    for (HANDLE thread : threads) {
      EXPECT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
      CloseHandle(thread);
    }
    EXPECT_TRUE(workers[0].madeCurrent);
    EXPECT_TRUE(workers[1].madeCurrent);
    EXPECT_EQ(s_.errors[0], static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(s_.errors[1], static_cast<GLenum>(GL_NO_ERROR));
    ASSERT_TRUE(wglMakeCurrent(s_.hdc, s_.contexts[0]));
    c.check(s_);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Case, bool>>& info) {
  static const char* const kNames[] = {"TextureRespecifiedWhileSubImaged", "MappedBufferRespecifiedWhileDrawn",
                                       "TexturesDeletedWhileAttachedAndBound",
                                       "RenderbuffersDeletedWhileAttachedAndBound", "WindowResizedWhileBothSwap",
                                       "BuffersMadeDrawnAndDeletedByBoth"};
  size_t index = 0;
  while (kCases[index].what != std::get<0>(info.param).what) ++index;
  return std::string(kNames[index]) + (std::get<1>(info.param) ? "Queued" : "");
}

INSTANTIATE_TEST_SUITE_P(TwoThreads, SharedObjectThreads, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         caseName);

}  // namespace
