// Vertex arrays and buffer objects as programs use them, drawn through the
// runtime on the installed machine and read back with glReadPixels: the
// element buffer a vertex array object keeps, buffers re-specified, mapped
// again or rewritten after a draw that read them, attribute values of every
// integer type, the signed normals, and client arrays read from a stride
// and a first vertex.
#include "gl_state_support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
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

// The element buffer a draw read is given new indices by glBufferData, of
// the same size and larger: the draw before keeps its quad, the next one
// draws the other.
TEST_F(ArrayBufferDrawsTest, ADrawReadsTheIndicesTheElementBufferHadWhenItWasDrawn) {
  const Quad quads[2] = {quad(-1, -0.5f), quad(0.5f, 1)};
  const GLushort first[6] = {0, 1, 2, 3, 4, 5};
  GLushort second[64] = {6, 7, 8, 9, 10, 11};
  const GLuint vertices = buffer(GL_ARRAY_BUFFER, quads, sizeof quads);
  glVertexPointer(2, GL_FLOAT, 0, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (GLsizeiptr size : {GLsizeiptr{sizeof first}, GLsizeiptr{sizeof second}}) {
    SCOPED_TRACE(size);
    clear();
    const GLuint elements = buffer(GL_ELEMENT_ARRAY_BUFFER, first, sizeof first);
    glColor3f(1, 0, 0);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    gl.data(GL_ELEMENT_ARRAY_BUFFER, size, second, GL_STATIC_DRAW);
    glColor3f(0, 1, 0);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    EXPECT_EQ(samples(), (Samples{kRed, kBlack, kBlack, kGreen}));
    gl.bind(GL_ELEMENT_ARRAY_BUFFER, 0);
    gl.del(1, &elements);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  gl.bind(GL_ARRAY_BUFFER, 0);
  gl.del(1, &vertices);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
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
  for (GLenum usage : {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW})
  for (const Map& m : maps) {
    SCOPED_TRACE(testing::Message() << m.what << ", usage 0x" << std::hex << usage);
    clear();
    const GLuint name = buffer(GL_ARRAY_BUFFER, nullptr, sizeof whole, usage);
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

// The contents glBufferData, glBufferSubData or a draw-time copy left in a
// buffer are what glMapBuffer hands out for reading, mapped once and again.
TEST_F(ArrayBufferDrawsTest, AMappingForReadingSeesWhatTheBufferHolds) {
  const Quad left = quad(-1, -0.5f), whole = quad(-1, 1);
  for (GLenum usage : {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW}) {
    SCOPED_TRACE(usage);
    const GLuint name = buffer(GL_ARRAY_BUFFER, &left, sizeof left, usage);
    glVertexPointer(2, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      const void* p = gl.map(GL_ARRAY_BUFFER, GL_READ_ONLY);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(std::memcmp(p, &left, sizeof left), 0);
      EXPECT_EQ(gl.unmap(GL_ARRAY_BUFFER), GL_TRUE);
    }
    gl.subData(GL_ARRAY_BUFFER, 0, sizeof whole, &whole);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    const void* p = gl.map(GL_ARRAY_BUFFER, GL_READ_WRITE);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, &whole, sizeof whole), 0);
    EXPECT_EQ(gl.unmap(GL_ARRAY_BUFFER), GL_TRUE);
    glDisableClientState(GL_VERTEX_ARRAY);
    gl.bind(GL_ARRAY_BUFFER, 0);
    gl.del(1, &name);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Vertices from client memory alone, with the colour current: every type,
// size, stride and first vertex draws the whole viewport white.
TEST_F(ArrayBufferDrawsTest, ClientVerticesAreReadAtTheirStrideFromTheFirstVertex) {
  struct Layout {
    GLenum type;
    GLint size;
    GLsizei stride;  // in components; 0: tightly packed
    GLint first;
  };
  const Layout layouts[] = {{GL_FLOAT, 2, 0, 0},  {GL_FLOAT, 2, 0, 3},  {GL_FLOAT, 2, 4, 0},  {GL_FLOAT, 2, 4, 5},
                            {GL_FLOAT, 3, 5, 2},  {GL_FLOAT, 4, 0, 1},  {GL_FLOAT, 3, 7, 4},  {GL_SHORT, 2, 0, 0},
                            {GL_SHORT, 2, 3, 2},  {GL_SHORT, 3, 0, 1},  {GL_SHORT, 4, 6, 3},  {GL_INT, 2, 0, 2},
                            {GL_INT, 3, 4, 1},    {GL_DOUBLE, 2, 0, 0}, {GL_DOUBLE, 3, 4, 2}, {GL_DOUBLE, 4, 0, 1}};
  for (const Layout& l : layouts) {
    SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << l.type << std::dec << " size " << l.size
                                    << " stride " << l.stride << " first " << l.first);
    const Quad q = quad(-1, 1);
    const int step = l.stride ? l.stride : l.size;
    const size_t bytes = l.type == GL_SHORT ? 2 : l.type == GL_DOUBLE ? 8 : 4;
    std::vector<uint8_t> memory(bytes * static_cast<size_t>(step * (l.first + 6)), 0x5A);
    auto put = [&](int index, float value) {
      uint8_t* at = memory.data() + bytes * static_cast<size_t>(index);
      const int16_t s = static_cast<int16_t>(value);
      const int32_t i = static_cast<int32_t>(value);
      const double d = value;
      if (l.type == GL_FLOAT) std::memcpy(at, &value, 4);
      if (l.type == GL_SHORT) std::memcpy(at, &s, 2);
      if (l.type == GL_INT) std::memcpy(at, &i, 4);
      if (l.type == GL_DOUBLE) std::memcpy(at, &d, 8);
    };
    for (int k = 0; k < 6; ++k) {
      const int at = step * (l.first + k);
      put(at, q.xy[k][0]);
      put(at + 1, q.xy[k][1]);
      if (l.size > 2) put(at + 2, 0);
      if (l.size > 3) put(at + 3, 1);
    }
    clear();
    glColor3f(1, 1, 1);
    glVertexPointer(l.size, l.type, l.stride * static_cast<GLsizei>(bytes), memory.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawArrays(GL_TRIANGLES, l.first, 6);
    EXPECT_EQ(samples(), (Samples{kWhite, kWhite, kWhite, kWhite}));
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// An ARB vertex program that writes one attribute to the colour.
class AttributeValuesTest : public ArrayBufferDrawsTest {
 protected:
  void SetUp() override {
    ArrayBufferDrawsTest::SetUp();
    if (HasFatalFailure()) return;
    genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
    bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
    programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
    deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
    ASSERT_FALSE(HasFailure());
  }
  void TearDown() override {
    if (program_) {
      glDisable(GL_VERTEX_PROGRAM_ARB);
      bindProgram(GL_VERTEX_PROGRAM_ARB, 0);
      deletePrograms(1, &program_);
    }
    ArrayBufferDrawsTest::TearDown();
  }
  // result.color takes `source`, e.g. "vertex.attrib[1]" or "vertex.normal"
  // (alpha 1 for a three-component source).
  void useProgram(const char* source, bool rgbOnly) {
    const std::string text = std::string("!!ARBvp1.0\nMOV result.position, vertex.position;\n") +
                             (rgbOnly ? std::string("MOV result.color, {0, 0, 0, 1};\nMOV result.color.xyz, ") +
                                            source + ";\n"
                                      : std::string("MOV result.color, ") + source + ";\n") +
                             "END\n";
    genPrograms(1, &program_);
    bindProgram(GL_VERTEX_PROGRAM_ARB, program_);
    programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()),
                  text.c_str());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEnable(GL_VERTEX_PROGRAM_ARB);
  }
  // The pixel's channels within one step of the expected bytes.
  static void expectNear(uint32_t pixel, const uint8_t (&want)[4]) {
    for (int c = 0; c < 4; ++c) {
      const int got = static_cast<int>((pixel >> (8 * c)) & 0xFF);
      EXPECT_NEAR(got, want[c], 1) << "channel " << c << " of 0x" << std::hex << pixel;
    }
  }

  PFNGLGENPROGRAMSARBPROC genPrograms = nullptr;
  PFNGLBINDPROGRAMARBPROC bindProgram = nullptr;
  PFNGLPROGRAMSTRINGARBPROC programString = nullptr;
  PFNGLDELETEPROGRAMSARBPROC deletePrograms = nullptr;
  GLuint program_ = 0;
};

// A generic attribute array of every integer type, normalised and not,
// from client memory and from a buffer: the colour is the value GL defines
// (non-normalised integers keep their value, normalised ones map to [0, 1]
// or [-1, 1]); components the array lacks read 0, 0, 1.
TEST_F(AttributeValuesTest, GenericAttributeArraysOfEveryTypeGiveTheirValues) {
  useProgram("vertex.attrib[1]", false);
  struct Case {
    GLenum type;
    GLint size;
    GLboolean normalized;
    int64_t values[4];
    uint8_t want[4];
  };
  const Case cases[] = {
      {GL_BYTE, 4, GL_FALSE, {0, 1, 0, 1}, {0, 255, 0, 255}},
      {GL_BYTE, 3, GL_FALSE, {1, 0, 1}, {255, 0, 255, 255}},
      {GL_BYTE, 2, GL_FALSE, {-1, 1}, {0, 255, 0, 255}},
      {GL_BYTE, 1, GL_FALSE, {1}, {255, 0, 0, 255}},
      {GL_UNSIGNED_BYTE, 4, GL_FALSE, {0, 1, 1, 1}, {0, 255, 255, 255}},
      {GL_UNSIGNED_BYTE, 2, GL_FALSE, {1, 0}, {255, 0, 0, 255}},
      {GL_SHORT, 4, GL_FALSE, {1, 0, 0, 1}, {255, 0, 0, 255}},
      {GL_SHORT, 2, GL_FALSE, {0, 1}, {0, 255, 0, 255}},
      {GL_UNSIGNED_SHORT, 3, GL_FALSE, {0, 0, 1}, {0, 0, 255, 255}},
      {GL_INT, 4, GL_FALSE, {0, 1, 0, 1}, {0, 255, 0, 255}},
      {GL_UNSIGNED_INT, 3, GL_FALSE, {1, 1, 0}, {255, 255, 0, 255}},
      {GL_BYTE, 3, GL_TRUE, {127, -128, 127}, {255, 0, 255, 255}},
      {GL_SHORT, 3, GL_TRUE, {32767, -32768, 32767}, {255, 0, 255, 255}},
      {GL_UNSIGNED_BYTE, 3, GL_TRUE, {255, 0, 255}, {255, 0, 255, 255}},
      {GL_UNSIGNED_SHORT, 3, GL_TRUE, {0, 65535, 0}, {0, 255, 0, 255}},
      {GL_INT, 3, GL_TRUE, {2147483647, 0, 2147483647}, {255, 0, 255, 255}},
  };
  for (bool inBuffer : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "type 0x" << std::hex << c.type << std::dec << " size " << c.size
                                      << " normalized " << int(c.normalized) << (inBuffer ? " in a buffer" : ""));
      const size_t bytes = c.type == GL_BYTE || c.type == GL_UNSIGNED_BYTE     ? 1
                           : c.type == GL_SHORT || c.type == GL_UNSIGNED_SHORT ? 2
                                                                              : 4;
      const size_t stride = 16;  // every vertex in 16 bytes, whatever the type
      std::vector<uint8_t> memory(stride * 6, 0x7F);
      for (int k = 0; k < 6; ++k)
        for (int i = 0; i < c.size; ++i) {
          const uint64_t v = static_cast<uint64_t>(c.values[i]);
          std::memcpy(memory.data() + stride * k + bytes * i, &v, bytes);
        }
      const Quad q = quad(-1, 1);
      glVertexPointer(2, GL_FLOAT, 0, &q);
      glEnableClientState(GL_VERTEX_ARRAY);
      GLuint name = 0;
      const void* pointer = memory.data();
      if (inBuffer) {
        name = buffer(GL_ARRAY_BUFFER, memory.data(), static_cast<GLsizeiptr>(memory.size()));
        pointer = nullptr;
      }
      gl.attribPointer(1, c.size, c.type, c.normalized, static_cast<GLsizei>(stride), pointer);
      gl.enableAttrib(1);
      if (inBuffer) gl.bind(GL_ARRAY_BUFFER, 0);
      clear();
      glDrawArrays(GL_TRIANGLES, 0, 6);
      const std::vector<uint32_t> got = samples();
      expectNear(got[0], c.want);
      expectNear(got[3], c.want);
      gl.disableAttrib(1);
      glDisableClientState(GL_VERTEX_ARRAY);
      if (name) gl.del(1, &name);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Normals given as signed bytes and shorts, by the immediate entry points
// and by normal arrays: each reaches the vertex stage as GL maps it, so a
// normal (0, 1, 0) reads green and (1, 0, -1) reads red.
TEST_F(AttributeValuesTest, SignedByteAndShortNormalsReachTheVertexStage) {
  useProgram("vertex.normal", true);
  struct Case {
    const char* what;
    void (*give)();  // sets the normal, or the normal array
    bool array;
    uint8_t want[4];
  };
  static GLbyte bytes[6][3];
  static GLshort shorts[6][3];
  for (int k = 0; k < 6; ++k) {
    bytes[k][0] = 127, bytes[k][1] = -128, bytes[k][2] = -128;
    shorts[k][0] = -32768, shorts[k][1] = 32767, shorts[k][2] = -32768;
  }
  const Case cases[] = {
      {"glNormal3b", [] { glNormal3b(0, 127, -128); }, false, {0, 255, 0, 255}},
      {"glNormal3bv", [] { static const GLbyte n[3] = {127, -128, 0}; glNormal3bv(n); }, false, {255, 0, 1, 255}},
      {"glNormal3s", [] { glNormal3s(0, 32767, -32768); }, false, {0, 255, 0, 255}},
      {"glNormal3sv", [] { static const GLshort n[3] = {32767, 0, 32767}; glNormal3sv(n); }, false, {255, 0, 255, 255}},
      {"glNormal3i", [] { glNormal3i(0, 2147483647, 0); }, false, {0, 255, 0, 255}},
      {"a GL_BYTE normal array", [] { glNormalPointer(GL_BYTE, 0, bytes); }, true, {255, 0, 0, 255}},
      {"a GL_SHORT normal array", [] { glNormalPointer(GL_SHORT, 0, shorts); }, true, {0, 255, 0, 255}},
  };
  const Quad q = quad(-1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    c.give();
    glVertexPointer(2, GL_FLOAT, 0, &q);
    glEnableClientState(GL_VERTEX_ARRAY);
    if (c.array) glEnableClientState(GL_NORMAL_ARRAY);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    const std::vector<uint32_t> got = samples();
    expectNear(got[0], c.want);
    expectNear(got[3], c.want);
    // The same normal given inside glBegin/glEnd.
    if (!c.array) {
      clear();
      glBegin(GL_TRIANGLES);
      for (const auto& v : q.xy) {
        c.give();
        glVertex2fv(v);
      }
      glEnd();
      expectNear(samples()[1], c.want);
    }
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// The outline of a square under glPolygonMode(GL_LINE), in window
// coordinates, read back through feedback: the edge that starts at a vertex
// whose edge flag is false is not drawn. The flags come from the edge-flag
// array by vertex number, for a first vertex above 0, for indices in any
// order and at a stride.
class EdgeFlagArrayTest : public ArrayBufferDrawsTest {
 protected:
  void SetUp() override {
    ArrayBufferDrawsTest::SetUp();
    if (HasFatalFailure()) return;
    glViewport(0, 0, 16, 16);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 16, 0, 16, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  }
  void TearDown() override {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    ArrayBufferDrawsTest::TearDown();
  }
  // The edges `draw` leaves in feedback, sorted: B, R, T, L for the
  // square's bottom, right, top and left sides, C for an edge to the centre,
  // D for its diagonals, ? for anything else.
  static std::string edges(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1024, -1.0f);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_2D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint n = glRenderMode(GL_RENDER);
    std::string out;
    for (GLint k = 0; k + 4 < n;) {
      const GLfloat token = buffer[static_cast<size_t>(k)];
      if (token != GL_LINE_TOKEN && token != GL_LINE_RESET_TOKEN) {
        out += "?";
        break;
      }
      const GLfloat x0 = buffer[k + 1], y0 = buffer[k + 2], x1 = buffer[k + 3], y1 = buffer[k + 4];
      k += 5;
      if (x0 == 7.5f || x1 == 7.5f) out += "C";
      else if (x0 != x1 && y0 != y1) out += "D";
      else if (y0 == 2.5f && y1 == 2.5f) out += "B";
      else if (x0 == 12.5f && x1 == 12.5f) out += "R";
      else if (y0 == 12.5f && y1 == 12.5f) out += "T";
      else if (x0 == 2.5f && x1 == 2.5f) out += "L";
      else out += "?";
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(EdgeFlagArrayTest, EdgeFlagsComeFromTheVertexEachEdgeStartsAt) {
  // Vertices 0-3 and 4-7 are the same square, counter-clockwise from its
  // bottom left corner; vertex 8 is its centre.
  static const float corners[4][2] = {{2.5f, 2.5f}, {12.5f, 2.5f}, {12.5f, 12.5f}, {2.5f, 12.5f}};
  float positions[9][2];
  for (int k = 0; k < 8; ++k) std::memcpy(positions[k], corners[k % 4], sizeof corners[0]);
  positions[8][0] = positions[8][1] = 7.5f;
  // Flags of vertices 0-8; the second form spreads them at a stride of 3.
  const GLboolean flags[9] = {0, 0, 0, 0, 1, 0, 1, 1, 1};
  GLboolean strided[27] = {};
  for (int k = 0; k < 9; ++k) strided[3 * k] = flags[k];
  struct Case {
    const char* what;
    GLenum mode;
    GLint first;  // -1: glDrawElements of `indices`
    std::vector<GLushort> indices;
    bool atStride;
    const char* drawn;
  };
  const Case cases[] = {
      {"glDrawArrays from vertex 4", GL_QUADS, 4, {}, false, "BLT"},
      {"glDrawArrays from vertex 4, flags at a stride", GL_QUADS, 4, {}, true, "BLT"},
      {"glDrawArrays of a polygon from vertex 4", GL_POLYGON, 4, {}, false, "BLT"},
      {"glDrawElements 4-7", GL_QUADS, -1, {4, 5, 6, 7}, false, "BLT"},
      {"glDrawElements 6, 7, 0, 1", GL_QUADS, -1, {6, 7, 0, 1}, false, "LT"},
      {"glDrawElements 5, 6, 3, 0, flags at a stride", GL_POLYGON, -1, {5, 6, 3, 0}, true, "T"},
      {"glDrawElements of triangles around the centre", GL_TRIANGLES, -1, {4, 5, 8, 6, 7, 8}, false, "BCCCT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glEdgeFlagPointer(c.atStride ? 3 : 0, c.atStride ? strided : flags);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_EDGE_FLAG_ARRAY);
    EXPECT_EQ(edges([&] {
                if (c.first >= 0)
                  glDrawArrays(c.mode, c.first, 4);
                else
                  glDrawElements(c.mode, static_cast<GLsizei>(c.indices.size()), GL_UNSIGNED_SHORT,
                                 c.indices.data());
              }),
              c.drawn);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A multi-draw of strips or fans with an edge-flag array, which may merge
// its sub-draws into independent triangles, draws the edges its sub-draws
// draw one by one, and reads no flag past the last vertex (the flag array
// here ends there).
TEST_F(EdgeFlagArrayTest, AMultiDrawOfStripsDrawsTheEdgesOfItsSubDraws) {
  auto multiDrawArrays = proc<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays");
  ASSERT_NE(multiDrawArrays, nullptr);
  static const float strip[8][2] = {{2.5f, 2.5f},  {12.5f, 2.5f}, {2.5f, 12.5f},  {12.5f, 12.5f},
                                    {2.5f, 12.5f}, {2.5f, 2.5f},  {12.5f, 12.5f}, {12.5f, 2.5f}};
  const std::unique_ptr<GLboolean[]> flags(new GLboolean[8]{1, 1, 1, 1, 1, 0, 1, 1});
  const GLint first[2] = {0, 4};
  const GLsizei count[2] = {4, 4};
  glVertexPointer(2, GL_FLOAT, 0, strip);
  glEdgeFlagPointer(0, flags.get());
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_EDGE_FLAG_ARRAY);
  for (GLenum mode : {GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUAD_STRIP}) {
    SCOPED_TRACE(mode);
    std::string one = edges([&] { glDrawArrays(mode, 0, 4); }) + edges([&] { glDrawArrays(mode, 4, 4); });
    std::sort(one.begin(), one.end());
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(edges([&] { multiDrawArrays(mode, first, count, 2); }), one);
    // Drawn on the chip.
    multiDrawArrays(mode, first, count, 2);
    glFinish();
  }
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
