// Arrays at their edges through the runtime on the adapter the process
// opened: elements at odd strides (floats at addresses that are not
// multiples of four), edge flags of multi-draws read up to the last vertex
// and no further, and an edge-flagged primitive longer than 65,536
// vertices drawn as lines.
#include "gl_state_support.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using MultiDrawArraysFn = void(APIENTRY*)(GLenum, const GLint*, const GLsizei*, GLsizei);

class ArrayEdgesTest : public GlStateTest {};

// glArrayElement and glDrawArrays with floats at strides up to 77 bytes,
// from a start that is not aligned: no misaligned load.
TEST_F(ArrayEdgesTest, ElementsAtOddStridesAreRead) {
  struct Case {
    GLint size;
    GLsizei stride;
    size_t misalign;
  } const cases[] = {
      {2, 77, 1}, {3, 77, 3}, {4, 77, 2}, {3, 13, 1}, {3, 12, 1}, {2, 9, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stride);
    const GLsizei count = 6;
    std::vector<uint8_t> bytes(static_cast<size_t>(c.stride) * count + c.misalign + 16, 0);
    for (GLsizei k = 0; k < count; ++k)
      for (GLint i = 0; i < c.size; ++i) {
        const float v = static_cast<float>(k + i) * 0.125f;
        std::memcpy(bytes.data() + c.misalign + k * c.stride + i * 4, &v, 4);
      }
    const void* start = bytes.data() + c.misalign;
    glVertexPointer(c.size, GL_FLOAT, c.stride, start);
    glColorPointer(4, GL_UNSIGNED_BYTE, c.stride, start);
    glNormalPointer(GL_FLOAT, c.stride, start);
    glTexCoordPointer(2, GL_FLOAT, c.stride, start);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
      glEnableClientState(array);
    glBegin(GL_TRIANGLES);
    for (GLint k = 0; k < 3; ++k) glArrayElement(k);
    glEnd();
    glDrawArrays(GL_TRIANGLES, 3, 3);
    glFinish();
    EXPECT_EQ(takeError(), 0u);
    for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY})
      glDisableClientState(array);
  }
}

// Edge flags of a multi-draw come from exactly the vertices drawn: the
// flag array ends at the last vertex, in an allocation of that size.
TEST_F(ArrayEdgesTest, MultiDrawEdgeFlagsEndAtTheLastVertex) {
  auto multiDrawArrays = proc<MultiDrawArraysFn>("glMultiDrawArrays");
  ASSERT_NE(multiDrawArrays, nullptr);
  struct Case {
    GLenum mode, polygonMode;
    std::vector<GLint> first;
    std::vector<GLsizei> count;
  } const cases[] = {
      {GL_TRIANGLES, GL_LINE, {0, 3}, {3, 3}},
      {GL_TRIANGLES, GL_FILL, {0, 3}, {3, 3}},
      {GL_QUADS, GL_LINE, {0, 4}, {4, 4}},
      {GL_POLYGON, GL_LINE, {0, 5}, {5, 4}},
      {GL_TRIANGLES, GL_POINT, {3, 0}, {6, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    GLsizei vertices = 0;
    for (size_t i = 0; i < c.first.size(); ++i) vertices = std::max(vertices, c.first[i] + c.count[i]);
    std::vector<GLfloat> positions(static_cast<size_t>(vertices) * 3, 0.5f);
    std::unique_ptr<GLboolean[]> flags(new GLboolean[static_cast<size_t>(vertices)]);
    for (GLsizei k = 0; k < vertices; ++k) flags[k] = (k % 2) ? GL_TRUE : GL_FALSE;
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glEdgeFlagPointer(0, flags.get());
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_EDGE_FLAG_ARRAY);
    glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
    multiDrawArrays(c.mode, c.first.data(), c.count.data(), static_cast<GLsizei>(c.first.size()));
    glFinish();
    EXPECT_EQ(takeError(), 0u);
    glDisableClientState(GL_EDGE_FLAG_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// One edge-flagged primitive of more vertices than one batch holds, drawn
// as lines, from arrays and from glBegin/glEnd.
TEST_F(ArrayEdgesTest, ALongEdgeFlaggedPrimitiveDrawsAsLines) {
  struct Case {
    GLenum mode;
    GLsizei vertices;
    bool immediate;
  } const cases[] = {
      {GL_POLYGON, 65537, false},
      {GL_TRIANGLE_FAN, 65537, false},
      {GL_TRIANGLES, 65538, false},
      {GL_POLYGON, 65537, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertices);
    std::vector<GLfloat> positions(static_cast<size_t>(c.vertices) * 2);
    std::vector<GLboolean> flags(static_cast<size_t>(c.vertices));
    for (GLsizei k = 0; k < c.vertices; ++k) {
      positions[2 * k] = static_cast<GLfloat>(k % 200) / 100.0f - 1.0f;
      positions[2 * k + 1] = static_cast<GLfloat>(k % 170) / 85.0f - 1.0f;
      flags[k] = (k % 3) ? GL_TRUE : GL_FALSE;
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    if (c.immediate) {
      glBegin(c.mode);
      for (GLsizei k = 0; k < c.vertices; ++k) {
        glEdgeFlag(flags[k]);
        glVertex2fv(&positions[2 * k]);
      }
      glEnd();
    } else {
      glVertexPointer(2, GL_FLOAT, 0, positions.data());
      glEdgeFlagPointer(0, flags.data());
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_EDGE_FLAG_ARRAY);
      glDrawArrays(c.mode, 0, c.vertices);
      glDisableClientState(GL_EDGE_FLAG_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
    }
    glFinish();
    EXPECT_EQ(takeError(), 0u);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

}  // namespace
