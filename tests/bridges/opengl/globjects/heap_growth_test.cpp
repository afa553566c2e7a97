// Create-use-delete cycles through the runtime on the adapter the process
// opened leave the heap where it was: what a cycle allocates, the next one
// reuses or the driver returns. The heap after cycles 100 to 200 stays
// within a small bound of the heap after cycle 100.
#include "gl_state_support.h"

#include <malloc.h>

#include <cstring>
#include <functional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's count of the bytes its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using BindVaoFn = void(APIENTRY*)(GLuint);
using DataFn = void(APIENTRY*)(GLenum, GLsizeiptr, const void*, GLenum);
using MapFn = void*(APIENTRY*)(GLenum, GLenum);
using UnmapFn = GLboolean(APIENTRY*)(GLenum);
using FramebufferTexture2DFn = void(APIENTRY*)(GLenum, GLenum, GLenum, GLuint, GLint);
using CheckStatusFn = GLenum(APIENTRY*)(GLenum);
using SwapHintFn = void(APIENTRY*)(GLint, GLint, GLsizei, GLsizei);

// The heap in use less what the platform keeps for the tests that read
// it: the chip's logs are emptied first (their storage stays) and the
// graphics kernel's submission records (kept up to a bound) are not
// counted, so that what grows between two samples is the driver's.
size_t heapInUse() {
  d3dkmtClearChipLogs();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const size_t heap = __sanitizer_get_current_allocated_bytes();
#else
  const size_t heap = mallinfo2().uordblks;
#endif
  return heap - d3dkmtRecordBytes();
}

class HeapGrowthTest : public GlStateTest {
 protected:
  // Runs `cycle` n times and returns the growth of the heap from the
  // (n/2)th cycle to the nth. Each sample follows a glFinish and one more
  // cycle: what a deletion hands back once the chip is done with it goes
  // back at the next deletion, so both samples hold one cycle's worth.
  size_t growth(const std::function<void(int)>& cycle, int n = 200) {
    auto sample = [&](int i) {
      glFinish();
      cycle(i);
      return heapInUse();
    };
    size_t after100 = 0;
    for (int i = 0; i < n; ++i) {
      cycle(i);
      if (i == n / 2 - 1) after100 = sample(i);
    }
    const size_t after200 = sample(n);
    EXPECT_EQ(takeError(), 0u);
    return after200 > after100 ? after200 - after100 : 0;
  }
};

// 64 KB over a hundred cycles: a few bytes a cycle of bookkeeping that is
// not returned, where one lost object a cycle is kilobytes.
constexpr size_t kBound = 64 * 1024;

TEST_F(HeapGrowthTest, ObjectCyclesDoNotGrowTheHeap) {
  auto genBuffers = proc<GenFn>("glGenBuffers");
  auto delBuffers = proc<DeleteFn>("glDeleteBuffers");
  auto bindBuffer = proc<BindFn>("glBindBuffer");
  auto data = proc<DataFn>("glBufferData");
  auto map = proc<MapFn>("glMapBuffer");
  auto unmap = proc<UnmapFn>("glUnmapBuffer");
  auto genArrays = proc<GenFn>("glGenVertexArrays");
  auto delArrays = proc<DeleteFn>("glDeleteVertexArrays");
  auto bindArray = proc<BindVaoFn>("glBindVertexArray");
  auto genFramebuffers = proc<GenFn>("glGenFramebuffers");
  auto delFramebuffers = proc<DeleteFn>("glDeleteFramebuffers");
  auto bindFramebuffer = proc<BindFn>("glBindFramebuffer");
  auto attach = proc<FramebufferTexture2DFn>("glFramebufferTexture2D");
  auto status = proc<CheckStatusFn>("glCheckFramebufferStatus");
  auto swapHint = proc<SwapHintFn>("glAddSwapHintRectWIN");
  ASSERT_NE(bindArray, nullptr);
  ASSERT_NE(attach, nullptr);
  ASSERT_NE(swapHint, nullptr);
  // A few pixels: the cycles count objects, not fragments.
  const GLfloat quad[] = {-1, -1, -0.95f, -1, -1, -0.95f, -0.95f, -0.95f};

  struct Case {
    const char* name;
    std::function<void(int)> cycle;
    int cycles;
  } const cases[] = {
      {"vertex array objects",
       [&](int) {
         GLuint vao = 0, buffer = 0;
         genArrays(1, &vao);
         bindArray(vao);
         genBuffers(1, &buffer);
         bindBuffer(GL_ARRAY_BUFFER, buffer);
         data(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
         glVertexPointer(2, GL_FLOAT, 0, nullptr);
         glEnableClientState(GL_VERTEX_ARRAY);
         glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
         bindArray(0);
         bindBuffer(GL_ARRAY_BUFFER, 0);
         delArrays(1, &vao);
         delBuffers(1, &buffer);
       },
       200},
      {"buffer data redefinitions",
       [&, buffer = GLuint{0}](int i) mutable {
         if (!buffer) genBuffers(1, &buffer);
         bindBuffer(GL_ARRAY_BUFFER, buffer);
         data(GL_ARRAY_BUFFER, 4096 + 1024 * (i % 7), nullptr, (i & 1) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
         bindBuffer(GL_ARRAY_BUFFER, 0);
       },
       200},
      {"buffers mapped and deleted",
       [&](int) {
         GLuint buffer = 0;
         genBuffers(1, &buffer);
         bindBuffer(GL_ARRAY_BUFFER, buffer);
         data(GL_ARRAY_BUFFER, 8192, nullptr, GL_STREAM_DRAW);
         if (void* p = map(GL_ARRAY_BUFFER, GL_WRITE_ONLY)) std::memset(p, 7, 8192);
         unmap(GL_ARRAY_BUFFER);
         bindBuffer(GL_ARRAY_BUFFER, 0);
         delBuffers(1, &buffer);
       },
       200},
      {"framebuffers",
       [&](int) {
         GLuint texture = 0, framebuffer = 0;
         glGenTextures(1, &texture);
         glBindTexture(GL_TEXTURE_2D, texture);
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
         genFramebuffers(1, &framebuffer);
         bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
         attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
         if (status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) glRectf(-1, -1, -0.9f, -0.9f);
         bindFramebuffer(GL_FRAMEBUFFER, 0);
         delFramebuffers(1, &framebuffer);
         glDeleteTextures(1, &texture);
       },
       200},
      {"textures drawn and deleted",
       [&](int) {
         GLuint texture = 0;
         const GLubyte texel[16 * 16 * 4] = {};
         glGenTextures(1, &texture);
         glBindTexture(GL_TEXTURE_2D, texture);
         glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
         glEnable(GL_TEXTURE_2D);
         glBegin(GL_QUADS);
         glTexCoord2f(0, 0), glVertex2f(-1, -1);
         glTexCoord2f(1, 0), glVertex2f(-0.95f, -1);
         glTexCoord2f(1, 1), glVertex2f(-0.95f, -0.95f);
         glTexCoord2f(0, 1), glVertex2f(-1, -0.95f);
         glEnd();
         glDisable(GL_TEXTURE_2D);
         glDeleteTextures(1, &texture);
       },
       200},
      {"swap hint rectangles",
       [&](int i) {
         for (int k = 0; k < 16; ++k) swapHint(k * 3 + i % 5, k * 2, 10, 10);
         SwapBuffers(hdc_);
       },
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LE(growth(c.cycle, c.cycles), kBound);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

// A sampled texture's video memory goes back when the texture is deleted:
// the graphics kernel's open handles do not grow with the textures made and
// deleted (a deletion after a glFinish hands back what waited for the chip).
TEST_F(HeapGrowthTest, DeletedTexturesGiveBackTheirAllocations) {
  const GLubyte texel[8 * 8 * 4] = {};
  auto drawOne = [&] {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glEnable(GL_TEXTURE_2D);
    glRectf(-1, -1, -0.95f, -0.95f);
    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &texture);
  };
  // Forty more textures leave about as many handles open as twenty did: a
  // few of the chip's staging and retired allocations come and go, where a
  // texture that kept its allocation would add one a texture.
  auto handlesAfterTwenty = [&] {
    for (int i = 0; i < 20; ++i) drawOne();
    glFinish();
    drawOne();
    return d3dkmtLiveHandles();
  };
  const uint32_t first = handlesAfterTwenty();
  handlesAfterTwenty();
  EXPECT_LE(handlesAfterTwenty(), first + 8);
  EXPECT_EQ(takeError(), 0u);
}

// Contexts created with objects of their own and deleted: the process's
// heap after thirty more stays where it was.
TEST_F(HeapGrowthTest, ContextCyclesDoNotGrowTheHeap) {
  // The first thirty take the chip's logs to the size thirty more need.
  size_t after = 0, before = heapInUse();
  for (int i = 0; i < 60; ++i) {
    if (i == 30) before = heapInUse();
    HGLRC context = wglCreateContext(hdc_);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, context));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0), glVertex2f(0.05f, 0), glVertex2f(0, 0.05f);
    glEnd();
    glEndList();
    glCallList(list);
    glFinish();
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
    ASSERT_TRUE(wglDeleteContext(context));
  }
  after = heapInUse();
  EXPECT_LE(after > before ? after - before : 0, kBound);
}

}  // namespace
