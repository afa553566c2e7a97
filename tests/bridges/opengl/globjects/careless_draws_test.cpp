// Careless and hostile draws through the runtime on the adapter the process
// opened: edge flags of indexed and offset multi-draws, element arrays drawn
// past their buffer, negative multi-draw counts, vertex array objects that
// outlive another context and their own deletion, and the calls that are
// errors between glBegin and glEnd.
#include "gl_state_support.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

using MultiDrawArraysFn = void(APIENTRY*)(GLenum, const GLint*, const GLsizei*, GLsizei);
using MultiDrawElementsFn = void(APIENTRY*)(GLenum, const GLsizei*, GLenum, const void* const*, GLsizei);
using GenFn = void(APIENTRY*)(GLsizei, GLuint*);
using DeleteFn = void(APIENTRY*)(GLsizei, const GLuint*);
using BindFn = void(APIENTRY*)(GLenum, GLuint);
using BindVaoFn = void(APIENTRY*)(GLuint);
using DataFn = void(APIENTRY*)(GLenum, GLsizeiptr, const void*, GLenum);
using NewObjectBufferFn = GLuint(APIENTRY*)(GLsizei, const void*, GLenum);
using ArrayObjectFn = void(APIENTRY*)(GLenum, GLint, GLenum, GLsizei, GLuint, GLuint);
using DrawElementArrayFn = void(APIENTRY*)(GLenum, GLsizei);
using DrawRangeElementArrayFn = void(APIENTRY*)(GLenum, GLuint, GLuint, GLsizei);

class CarelessDrawsTest : public GlStateTest {
 protected:
  // The window's pixels, bottom row first.
  std::vector<uint32_t> pixels() {
    std::vector<uint32_t> out(300 * 200, 0);
    glReadPixels(0, 0, 300, 200, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  void clearBlack() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
};

// A strip of six vertices as two multi-draw pieces; its edge flags at the
// vertices' own positions in the array.
constexpr GLfloat kStrip[] = {
    -0.9f, -0.8f, -0.9f, 0.8f, -0.3f, -0.8f, -0.3f, 0.8f, 0.3f, -0.8f, 0.3f, 0.8f, 0.9f, -0.8f, 0.9f, 0.8f,
};
constexpr GLboolean kFlags[] = {GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE};

// Edge flags of indexed multi-draws and of pieces that start past the first
// vertex come from the vertex each index names: the outline is the one
// glBegin/glEnd draws with the same flags, and nothing is read past the
// flag array (which ends at the last vertex, in an allocation of that size).
TEST_F(CarelessDrawsTest, EdgeFlagsOfIndexedAndOffsetMultiDrawsFollowTheirVertices) {
  auto multiDrawArrays = proc<MultiDrawArraysFn>("glMultiDrawArrays");
  auto multiDrawElements = proc<MultiDrawElementsFn>("glMultiDrawElements");
  ASSERT_NE(multiDrawArrays, nullptr);
  ASSERT_NE(multiDrawElements, nullptr);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor4ub(255, 255, 255, 255);
  const GLint firsts[] = {2, 4};
  const GLuint indices0[] = {7, 6, 5, 4};
  const GLuint indices1[] = {3, 2, 1, 0};
  const void* lists[] = {indices0, indices1};
  struct Case {
    bool indexed;
    GLenum mode;
    bool list;
  } const cases[] = {{false, GL_TRIANGLE_STRIP, false}, {true, GL_TRIANGLE_STRIP, false},
                     {false, GL_TRIANGLES, false},      {true, GL_TRIANGLES, false},
                     {true, GL_QUADS, false},           {false, GL_POLYGON, false},
                     {false, GL_TRIANGLE_STRIP, true},  {true, GL_TRIANGLE_STRIP, true},
                     {false, GL_TRIANGLES, true},       {true, GL_QUADS, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? "in a list" : "direct");
    SCOPED_TRACE(c.indexed ? "indexed" : "arrays");
    SCOPED_TRACE(c.mode);
    const GLsizei pieceCount = c.mode == GL_TRIANGLES ? 3 : 4;
    const GLsizei pieceCounts[] = {pieceCount, pieceCount};
    // The reference: the same vertices, one by one, with their flags.
    clearBlack();
    for (int piece = 0; piece < 2; ++piece) {
      glBegin(c.mode);
      for (GLsizei k = 0; k < pieceCount; ++k) {
        const GLuint v = c.indexed ? static_cast<const GLuint*>(lists[piece])[k] : firsts[piece] + k;
        glEdgeFlag(kFlags[v]);
        glVertex2fv(&kStrip[2 * v]);
      }
      glEnd();
    }
    glEdgeFlag(GL_TRUE);
    const std::vector<uint32_t> expected = pixels();
    clearBlack();
    std::vector<GLboolean> flags(kFlags, kFlags + 8);  // exactly eight: ASan sees a read past them
    glVertexPointer(2, GL_FLOAT, 0, kStrip);
    glEdgeFlagPointer(0, flags.data());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_EDGE_FLAG_ARRAY);
    const GLuint list = c.list ? glGenLists(1) : 0;
    if (list) glNewList(list, GL_COMPILE);
    if (c.indexed)
      multiDrawElements(c.mode, pieceCounts, GL_UNSIGNED_INT, lists, 2);
    else
      multiDrawArrays(c.mode, firsts, pieceCounts, 2);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    if (list) {
      glEndList();
      glCallList(list);
      glDeleteLists(list, 1);
    }
    EXPECT_EQ(takeError(), 0u);
    const std::vector<uint32_t> drawn = pixels();
    size_t lit = 0, differ = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      lit += expected[i] != 0;
      differ += drawn[i] != expected[i];
    }
    EXPECT_GT(lit, 100u);
    EXPECT_EQ(differ, 0u);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// An element array in an object buffer drawn with more indices than the
// buffer holds reads nothing past it: the draw is refused with
// GL_INVALID_OPERATION and nothing is drawn; the indices that fit draw.
TEST_F(CarelessDrawsTest, AnElementArrayDrawnPastItsBufferIsRefused) {
  auto newObjectBuffer = proc<NewObjectBufferFn>("glNewObjectBufferATI");
  auto arrayObject = proc<ArrayObjectFn>("glArrayObjectATI");
  auto drawElementArray = proc<DrawElementArrayFn>("glDrawElementArrayATI");
  auto drawRangeElementArray = proc<DrawRangeElementArrayFn>("glDrawRangeElementArrayATI");
  ASSERT_NE(newObjectBuffer, nullptr);
  ASSERT_NE(arrayObject, nullptr);
  ASSERT_NE(drawElementArray, nullptr);
  ASSERT_NE(drawRangeElementArray, nullptr);
  const GLushort indices[] = {0, 1, 2, 2, 1, 3};
  const GLuint buffer = newObjectBuffer(sizeof indices, indices, GL_STATIC_ATI);
  ASSERT_NE(buffer, 0u);
  const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glEnableClientState(GL_VERTEX_ARRAY);
  arrayObject(GL_ELEMENT_ARRAY_ATI, 1, GL_UNSIGNED_SHORT, 0, buffer, 0);
  glEnableClientState(GL_ELEMENT_ARRAY_ATI);
  ASSERT_EQ(takeError(), 0u);
  glColor4ub(0, 255, 0, 255);
  struct Case {
    GLsizei count;
    bool range;
    GLenum error;
    bool draws;
  } const cases[] = {
      {6, false, GL_NO_ERROR, true},         {7, false, GL_INVALID_OPERATION, false},
      {1 << 20, false, GL_INVALID_OPERATION, false}, {INT_MAX, false, GL_INVALID_OPERATION, false},
      {6, true, GL_NO_ERROR, true},          {4096, true, GL_INVALID_OPERATION, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    clearBlack();
    if (c.range)
      drawRangeElementArray(GL_TRIANGLES, 0, 3, c.count);
    else
      drawElementArray(GL_TRIANGLES, c.count);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(c.error));
    uint32_t centre = 0;
    glReadPixels(150, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &centre);
    EXPECT_EQ(centre, c.draws ? 0xFF00FF00u : 0u);
  }
  // An offset that leaves fewer indices than asked is refused the same way.
  arrayObject(GL_ELEMENT_ARRAY_ATI, 1, GL_UNSIGNED_SHORT, 0, buffer, 6);
  drawElementArray(GL_TRIANGLES, 6);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  glDisableClientState(GL_ELEMENT_ARRAY_ATI);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// Multi-draws with a negative count or piece count are GL_INVALID_VALUE
// and draw nothing.
TEST_F(CarelessDrawsTest, MultiDrawsWithNegativeCountsAreRefused) {
  auto multiDrawArrays = proc<MultiDrawArraysFn>("glMultiDrawArrays");
  auto multiDrawElements = proc<MultiDrawElementsFn>("glMultiDrawElements");
  ASSERT_NE(multiDrawArrays, nullptr);
  ASSERT_NE(multiDrawElements, nullptr);
  const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  const GLubyte indices[] = {0, 1, 2, 2, 1, 3};
  const void* lists[] = {indices, indices};
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glEnableClientState(GL_VERTEX_ARRAY);
  glColor4ub(255, 0, 0, 255);
  struct Case {
    bool elements;
    GLsizei count0, primcount;
  } const cases[] = {{false, -1, 1}, {false, 6, -1}, {true, -1, 1}, {true, 6, -1}, {false, 6, INT_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count0);
    SCOPED_TRACE(c.primcount);
    clearBlack();
    const GLint firsts[] = {0, 0};
    const GLsizei counts[] = {c.count0, 4};
    if (c.elements)
      multiDrawElements(GL_TRIANGLES, counts, GL_UNSIGNED_BYTE, lists, c.primcount);
    else
      multiDrawArrays(GL_TRIANGLE_STRIP, firsts, counts, c.primcount);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    uint32_t centre = 1;
    glReadPixels(150, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &centre);
    EXPECT_EQ(centre, 0u);
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

// A vertex array object whose arrays live in a buffer object: deleting
// another context of the share group, and deleting the bound object, leave
// the arrays and the default object as they were.
TEST_F(CarelessDrawsTest, AVertexArrayObjectOutlivesAnotherContext) {
  auto genArrays = proc<GenFn>("glGenVertexArrays");
  auto delArrays = proc<DeleteFn>("glDeleteVertexArrays");
  auto bindArray = proc<BindVaoFn>("glBindVertexArray");
  auto genBuffers = proc<GenFn>("glGenBuffers");
  auto delBuffers = proc<DeleteFn>("glDeleteBuffers");
  auto bindBuffer = proc<BindFn>("glBindBuffer");
  auto data = proc<DataFn>("glBufferData");
  ASSERT_NE(bindArray, nullptr);
  ASSERT_NE(data, nullptr);
  const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  GLuint buffer = 0, vao = 0;
  genBuffers(1, &buffer);
  bindBuffer(GL_ARRAY_BUFFER, buffer);
  data(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  genArrays(1, &vao);
  bindArray(vao);
  glVertexPointer(2, GL_FLOAT, 8, nullptr);
  glEnableClientState(GL_VERTEX_ARRAY);
  bindArray(0);
  bindBuffer(GL_ARRAY_BUFFER, 0);
  ASSERT_EQ(takeError(), 0u);

  HGLRC second = wglCreateContext(hdc_);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(wglShareLists(context_, second));
  ASSERT_TRUE(wglMakeCurrent(hdc_, second));
  glFinish();
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  ASSERT_TRUE(wglDeleteContext(second));

  bindArray(vao);
  GLint stride = -1, arrayBuffer = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
  glGetIntegerv(GL_VERTEX_ARRAY_BUFFER_BINDING, &arrayBuffer);
  EXPECT_EQ(stride, 8);
  EXPECT_EQ(arrayBuffer, static_cast<GLint>(buffer));
  glColor4ub(255, 255, 0, 255);
  clearBlack();
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  uint32_t centre = 0;
  glReadPixels(150, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &centre);
  EXPECT_EQ(centre, 0xFF00FFFFu);

  // The bound object deleted: the default one is in force and draws
  // nothing from the deleted object's arrays, with no error.
  delArrays(1, &vao);
  GLint bound = -1;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
  clearBlack();
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glReadPixels(150, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &centre);
  EXPECT_EQ(centre, 0u);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  GLuint other = 0;
  genArrays(1, &other);
  bindArray(other);
  glPopClientAttrib();
  bindArray(0);
  delArrays(1, &other);
  delBuffers(1, &buffer);
  EXPECT_EQ(takeError(), 0u);
}

// Between glBegin and glEnd, glEnable is GL_INVALID_OPERATION and changes
// nothing; outside it, state changes between vertices of separate
// primitives are no error.
TEST_F(CarelessDrawsTest, ImmediateModeErrors) {
  glBegin(GL_TRIANGLES);
  glEnable(GL_BLEND);
  glVertex2f(0, 0);
  glVertex2f(1, 0);
  glVertex2f(0, 1);
  glEnd();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(glIsEnabled(GL_BLEND), GL_FALSE);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  glEnable(GL_BLEND);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  glDisable(GL_BLEND);
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
