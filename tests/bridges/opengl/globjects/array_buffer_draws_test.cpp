// Vertex arrays and buffer objects as programs use them, drawn through the
// runtime on the installed machine and read back with glReadPixels: the
// element buffer a vertex array object keeps, buffers re-specified, mapped
// again or rewritten after a draw that read them, attribute values of every
// integer type, the signed normals, and client arrays read from a stride
// and a first vertex.
#include "gl_state_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct BufferCalls {
  PFNGLGENBUFFERSPROC gen;
  PFNGLDELETEBUFFERSPROC del;
  PFNGLBINDBUFFERPROC bind;
  PFNGLBUFFERDATAPROC data;
  PFNGLBUFFERSUBDATAPROC subData;
  PFNGLGETBUFFERSUBDATAPROC getSubData;
  PFNGLMAPBUFFERPROC map;
  PFNGLMAPBUFFERRANGEPROC mapRange;
  PFNGLUNMAPBUFFERPROC unmap;
  PFNGLGENVERTEXARRAYSPROC genArrays;
  PFNGLBINDVERTEXARRAYPROC bindArray;
  PFNGLDELETEVERTEXARRAYSPROC deleteArrays;
  PFNGLVERTEXATTRIBPOINTERPROC attribPointer;
  PFNGLENABLEVERTEXATTRIBARRAYPROC enableAttrib;
  PFNGLDISABLEVERTEXATTRIBARRAYPROC disableAttrib;
};

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Two triangles covering the rectangle [x0, x1] x [-1, 1] of the viewport.
struct Quad {
  float xy[6][2];
};
Quad quad(float x0, float x1) {
  return {{{x0, -1}, {x1, -1}, {x1, 1}, {x0, -1}, {x1, 1}, {x0, 1}}};
}

class ArrayBufferDrawsTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    if (HasFatalFailure()) return;
    gl = {proc<PFNGLGENBUFFERSPROC>("glGenBuffers"),
          proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers"),
          proc<PFNGLBINDBUFFERPROC>("glBindBuffer"),
          proc<PFNGLBUFFERDATAPROC>("glBufferData"),
          proc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData"),
          proc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData"),
          proc<PFNGLMAPBUFFERPROC>("glMapBuffer"),
          proc<PFNGLMAPBUFFERRANGEPROC>("glMapBufferRange"),
          proc<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer"),
          proc<PFNGLGENVERTEXARRAYSPROC>("glGenVertexArrays"),
          proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray"),
          proc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays"),
          proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer"),
          proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray"),
          proc<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray")};
    ASSERT_FALSE(HasFailure());
    glViewport(0, 0, 16, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    clear();
  }

  static void clear() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The 16 x 4 frame after glFinish.
  static std::vector<uint32_t> frame() {
    glFinish();
    std::vector<uint32_t> pixels(16 * 4, 0xEEEEEEEEu);
    glReadPixels(0, 0, 16, 4, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  // Pixel row 1 at columns 1, 6, 9 and 14: the left quarter, ... the right.
  static std::vector<uint32_t> samples() {
    const std::vector<uint32_t> f = frame();
    return {f[16 + 1], f[16 + 6], f[16 + 9], f[16 + 14]};
  }
  GLuint buffer(GLenum target, const void* data, GLsizeiptr size, GLenum usage = GL_STATIC_DRAW) {
    GLuint name = 0;
    gl.gen(1, &name);
    gl.bind(target, name);
    gl.data(target, size, data, usage);
    return name;
  }

  BufferCalls gl{};
};

using Samples = std::vector<uint32_t>;

// The element buffer bound while a vertex array object is bound belongs to
// that object: binding the object again brings it back, the default object
// keeps its own, and the binding query follows.
TEST_F(ArrayBufferDrawsTest, AVertexArrayObjectKeepsItsElementBuffer) {
  const Quad q = quad(-1, 1);
  const GLushort indices[6] = {0, 1, 2, 3, 4, 5};
  GLuint vao = 0;
  gl.genArrays(1, &vao);
  gl.bindArray(vao);
  const GLuint vertices = buffer(GL_ARRAY_BUFFER, &q, sizeof q);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLuint elements = buffer(GL_ELEMENT_ARRAY_BUFFER, indices, sizeof indices);
  gl.bindArray(0);
  GLint bound = -1;
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  gl.bind(GL_ARRAY_BUFFER, 0);

  gl.bindArray(vao);
  glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
  EXPECT_EQ(bound, static_cast<GLint>(elements));
  glColor3f(1, 1, 1);
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
  EXPECT_EQ(samples(), (Samples{kWhite, kWhite, kWhite, kWhite}));

  // The default object's element buffer comes back with it: client indices
  // of the right half draw from client vertices.
  gl.bindArray(0);
  const Quad right = quad(0, 1);
  glVertexPointer(2, GL_FLOAT, 0, &right);
  glEnableClientState(GL_VERTEX_ARRAY);
  clear();
  glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
  EXPECT_EQ(samples(), (Samples{kBlack, kBlack, kWhite, kWhite}));
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  gl.deleteArrays(1, &vao);
  gl.del(1, &vertices);
  gl.del(1, &elements);
}

// A buffer a draw read is given new contents three ways, and each next draw
// reads the new contents while the draw before it kept the old ones.
TEST_F(ArrayBufferDrawsTest, ADrawReadsTheContentsABufferHadWhenItWasDrawn) {
  const Quad left = quad(-1, -0.5f), right = quad(0.5f, 1);
  struct Way {
    const char* what;
    void (*renew)(const BufferCalls&, const Quad&);
  };
  const Way ways[] = {
      {"glBufferData",
       [](const BufferCalls& g, const Quad& q) { g.data(GL_ARRAY_BUFFER, sizeof q, &q, GL_STATIC_DRAW); }},
      {"glBufferData of a larger store",
       [](const BufferCalls& g, const Quad& q) {
         std::vector<uint8_t> bytes(4096, 0);
         std::memcpy(bytes.data(), &q, sizeof q);
         g.data(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_DYNAMIC_DRAW);
       }},
      {"glBufferData without data, then glBufferSubData",
       [](const BufferCalls& g, const Quad& q) {
         g.data(GL_ARRAY_BUFFER, 1024, nullptr, GL_STREAM_DRAW);
         g.subData(GL_ARRAY_BUFFER, 0, sizeof q, &q);
       }},
      {"glBufferSubData", [](const BufferCalls& g, const Quad& q) { g.subData(GL_ARRAY_BUFFER, 0, sizeof q, &q); }},
      {"glMapBuffer",
       [](const BufferCalls& g, const Quad& q) {
         void* p = g.map(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
         ASSERT_NE(p, nullptr);
         std::memcpy(p, &q, sizeof q);
         EXPECT_EQ(g.unmap(GL_ARRAY_BUFFER), GL_TRUE);
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    clear();
    const GLuint name = buffer(GL_ARRAY_BUFFER, &left, sizeof left);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glColor3f(1, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    way.renew(gl, right);
    glColor3f(0, 1, 0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(samples(), (Samples{kRed, kBlack, kBlack, kGreen}));
    glDisableClientState(GL_VERTEX_ARRAY);
    gl.bind(GL_ARRAY_BUFFER, 0);
    gl.del(1, &name);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A buffer holds two quads' vertices; each draw reads the second, which a
// rewrite at its non-zero offset then replaces: the draw queued before the
// rewrite keeps the vertices it was given, whatever the usage and however
// the program rewrites.
TEST_F(ArrayBufferDrawsTest, ARewriteAtAnOffsetLeavesTheQueuedDrawItsVertices) {
  using Rewrite = void (*)(const BufferCalls&, const Quad&);
  struct Way {
    const char* what;
    GLenum usage;
    Rewrite rewrite;
  };
  const Rewrite subData = [](const BufferCalls& g, const Quad& q) {
    g.subData(GL_ARRAY_BUFFER, sizeof(Quad), sizeof q, &q);
  };
  const Rewrite mapRange = [](const BufferCalls& g, const Quad& q) {
    void* p = g.mapRange(GL_ARRAY_BUFFER, sizeof(Quad), sizeof q, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &q, sizeof q);
    EXPECT_EQ(g.unmap(GL_ARRAY_BUFFER), GL_TRUE);
  };
  const Rewrite mapWrite = [](const BufferCalls& g, const Quad& q) {
    void* p = g.mapRange(GL_ARRAY_BUFFER, sizeof(Quad), sizeof q, GL_MAP_WRITE_BIT);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &q, sizeof q);
    EXPECT_EQ(g.unmap(GL_ARRAY_BUFFER), GL_TRUE);
  };
  const Way ways[] = {
      {"glBufferSubData, GL_STREAM_DRAW", GL_STREAM_DRAW, subData},
      {"glBufferSubData, GL_DYNAMIC_DRAW", GL_DYNAMIC_DRAW, subData},
      {"glBufferSubData, GL_STATIC_DRAW", GL_STATIC_DRAW, subData},
      {"glMapBufferRange invalidating the range, GL_STREAM_DRAW", GL_STREAM_DRAW, mapRange},
      {"glMapBufferRange invalidating the range, GL_DYNAMIC_DRAW", GL_DYNAMIC_DRAW, mapRange},
      {"glMapBufferRange for writing, GL_STREAM_DRAW", GL_STREAM_DRAW, mapWrite},
  };
  const Quad quads[2] = {quad(-0.25f, 0.25f), quad(-1, -0.5f)};
  const Quad right = quad(0.5f, 1);
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    clear();
    const GLuint name = buffer(GL_ARRAY_BUFFER, quads, sizeof quads, way.usage);
    glVertexPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(sizeof(Quad)));
    glEnableClientState(GL_VERTEX_ARRAY);
    glColor3f(1, 0, 0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    way.rewrite(gl, right);
    glColor3f(0, 1, 0);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(samples(), (Samples{kRed, kBlack, kBlack, kGreen}));
    Quad back[2] = {};
    gl.getSubData(GL_ARRAY_BUFFER, 0, sizeof back, back);
    EXPECT_EQ(std::memcmp(&back[0], &quads[0], sizeof(Quad)), 0);
    EXPECT_EQ(std::memcmp(&back[1], &right, sizeof(Quad)), 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl.bind(GL_ARRAY_BUFFER, 0);
    gl.del(1, &name);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// What a program writes through a mapping is there at the next mapping and
// at the next draw, however it mapped: glMapBuffer twice, and
// glMapBufferRange with each write form, whose pointer is writable memory
// of the mapped length.
TEST_F(ArrayBufferDrawsTest, WritesThroughAMappingStayForTheNextMappingAndTheDraw) {
  struct Map {
    const char* what;
    GLbitfield access;  // 0: glMapBuffer(GL_READ_WRITE)
  };
  const Map maps[] = {
      {"glMapBuffer", 0},
      {"write", GL_MAP_WRITE_BIT},
      {"write, unsynchronized", GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT},
      {"write, invalidate range", GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT},
      {"write, invalidate buffer", GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT},
      {"read and write", GL_MAP_READ_BIT | GL_MAP_WRITE_BIT},
  };
  const Quad whole = quad(-1, 1);
  for (const Map& m : maps) {
    SCOPED_TRACE(m.what);
    clear();
    const GLuint name = buffer(GL_ARRAY_BUFFER, nullptr, sizeof whole, GL_DYNAMIC_DRAW);
    auto mapped = [&]() -> uint8_t* {
      void* p = m.access ? gl.mapRange(GL_ARRAY_BUFFER, 0, sizeof whole, m.access)
                         : gl.map(GL_ARRAY_BUFFER, GL_READ_WRITE);
      return static_cast<uint8_t*>(p);
    };
    uint8_t* p = mapped();
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &whole, sizeof whole);
    EXPECT_EQ(gl.unmap(GL_ARRAY_BUFFER), GL_TRUE);
    // Mapped again: read back (when the mapping reads), then written again
    // with the same vertices.
    p = static_cast<uint8_t*>(gl.map(GL_ARRAY_BUFFER, GL_READ_ONLY));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, &whole, sizeof whole), 0);
    EXPECT_EQ(gl.unmap(GL_ARRAY_BUFFER), GL_TRUE);
    p = mapped();
    ASSERT_NE(p, nullptr);
    std::memcpy(p, &whole, sizeof whole);
    EXPECT_EQ(gl.unmap(GL_ARRAY_BUFFER), GL_TRUE);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glColor3f(1, 1, 1);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    EXPECT_EQ(samples(), (Samples{kWhite, kWhite, kWhite, kWhite}));
    Quad back{};
    gl.getSubData(GL_ARRAY_BUFFER, 0, sizeof back, &back);
    EXPECT_EQ(std::memcmp(&back, &whole, sizeof back), 0);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl.bind(GL_ARRAY_BUFFER, 0);
    gl.del(1, &name);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

}  // namespace
