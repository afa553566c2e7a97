// Draws whose vertices or indices land in storage that was just replaced:
// the context's stream ring starting over in fresh storage part-way through
// a command buffer, and a stream-draw buffer object refilled whole between
// two draws. Each later draw must read its own data, never the bytes the
// replaced storage held.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gl_state_support.h"

namespace {

void pixelSpace(int w, int h) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

uint32_t pixelAt(int x, int y) {
  uint32_t rgba = 0xEEEEEEEEu;
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
  return rgba;
}

// One vertex: window position and RGBA colour, 24 bytes.
struct Vertex {
  GLfloat x, y;
  GLfloat rgba[4];
};

// `count` vertices: the first, a triangle with legs of 16 pixels from
// (x0, y0), covers the pixels near that corner
// in `colour`, every other vertex lies off the window (empty triangles).
std::vector<Vertex> squareThenEmpty(size_t count, float x0, float y0, const GLfloat (&colour)[4]) {
  std::vector<Vertex> v(count, Vertex{-50.0f, -50.0f, {0, 0, 0, 1}});
  const Vertex corners[3] = {{x0, y0, {}}, {x0 + 16.0f, y0, {}}, {x0, y0 + 16.0f, {}}};
  for (int k = 0; k < 3; ++k) {
    v[k] = corners[k];
    for (int c = 0; c < 4; ++c) v[k].rgba[c] = colour[c];
  }
  return v;
}

constexpr GLfloat kRed[4] = {1, 0, 0, 1};
constexpr GLfloat kGreen[4] = {0, 1, 0, 1};
constexpr GLfloat kBlue[4] = {0, 0, 1, 1};

class StreamStorageTest : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    pixelSpace(64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  static void pointAt(const std::vector<Vertex>& v) {
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), &v[0].x);
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), v[0].rgba);
  }
};

// Three draws of 70,000 client vertices each (1.68 MB of stream data per
// draw, more than the context's 4 MB stream ring holds for three), with no
// read-back between them: the third starts the ring over in fresh storage.
// Each draw paints its own square: A red at (4, 4), B blue at (36, 4), C
// green at (4, 36); C, read from the storage it was written to, is green
// and A's square stays red.
TEST_F(StreamStorageTest, DrawsAfterTheStreamRingStartsOverReadTheirOwnVertices) {
  const std::vector<Vertex> a = squareThenEmpty(70000, 4, 4, kRed);
  const std::vector<Vertex> b = squareThenEmpty(70000, 36, 4, kBlue);
  const std::vector<Vertex> c = squareThenEmpty(70000, 4, 36, kGreen);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  for (const std::vector<Vertex>* v : {&a, &b, &c}) {
    pointAt(*v);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v->size()));
  }
  // A small draw after the start-over, reading the ring again.
  const std::vector<Vertex> d = squareThenEmpty(3, 36, 36, kRed);
  pointAt(d);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct {
    int x, y;
    uint32_t rgba;
  } const pixels[] = {
      {6, 6, 0xFF0000FFu}, {38, 6, 0xFFFF0000u}, {6, 38, 0xFF00FF00u}, {38, 38, 0xFF0000FFu}, {30, 30, 0x00000000u},
  };
  for (const auto& p : pixels) EXPECT_EQ(pixelAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
}

// The same with client indices: three draws of 360,000 32-bit indices each
// (1.44 MB per draw) over a few vertices start the index ring over; each
// draw's first triangle names its own three vertices, the rest name an
// off-window vertex.
TEST_F(StreamStorageTest, DrawsAfterTheIndexRingStartsOverReadTheirOwnIndices) {
  std::vector<Vertex> v = squareThenEmpty(10, 4, 4, kRed);
  const std::vector<Vertex> b = squareThenEmpty(3, 36, 4, kBlue);
  const std::vector<Vertex> c = squareThenEmpty(3, 4, 36, kGreen);
  v.insert(v.end(), b.begin(), b.end());  // 10-12
  v.insert(v.end(), c.begin(), c.end());  // 13-15
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  pointAt(v);
  for (GLuint first : {0u, 10u, 13u}) {
    std::vector<GLuint> indices(360000, 9);
    for (GLuint k = 0; k < 3; ++k) indices[k] = first + k;
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
  }
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct {
    int x, y;
    uint32_t rgba;
  } const pixels[] = {
      {6, 6, 0xFF0000FFu}, {38, 6, 0xFFFF0000u}, {6, 38, 0xFF00FF00u}, {38, 38, 0x00000000u},
  };
  for (const auto& p : pixels) EXPECT_EQ(pixelAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
}

// A GL_STREAM_DRAW vertex buffer refilled whole by glBufferSubData (which
// gives it fresh storage, the queued draw keeping the old) between two
// draws with nothing read back between them: the first draw paints red at
// (4, 4), the second, from the refilled bytes, green at (36, 36). The same
// with glMapBuffer after glBufferData(NULL) orphaning the storage.
TEST_F(StreamStorageTest, ADrawAfterAStreamBufferIsRefilledReadsTheNewBytes) {
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto bufferSubData = proc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData");
  const auto mapBuffer = proc<PFNGLMAPBUFFERPROC>("glMapBuffer");
  const auto unmapBuffer = proc<PFNGLUNMAPBUFFERPROC>("glUnmapBuffer");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData && bufferSubData && mapBuffer && unmapBuffer && deleteBuffers);
  const std::vector<Vertex> first = squareThenEmpty(3, 4, 4, kRed);
  const std::vector<Vertex> second = squareThenEmpty(3, 36, 36, kGreen);
  const std::vector<Vertex> third = squareThenEmpty(3, 36, 4, kBlue);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(3 * sizeof(Vertex));
  GLuint buffer = 0;
  genBuffers(1, &buffer);
  bindBuffer(GL_ARRAY_BUFFER, buffer);
  bufferData(GL_ARRAY_BUFFER, bytes, first.data(), GL_STREAM_DRAW);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), nullptr);
  glColorPointer(4, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, rgba)));
  glDrawArrays(GL_TRIANGLES, 0, 3);
  bufferSubData(GL_ARRAY_BUFFER, 0, bytes, second.data());
  glDrawArrays(GL_TRIANGLES, 0, 3);
  bufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW);
  void* mapped = mapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
  ASSERT_NE(mapped, nullptr);
  std::memcpy(mapped, third.data(), static_cast<size_t>(bytes));
  ASSERT_EQ(unmapBuffer(GL_ARRAY_BUFFER), GL_TRUE);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  bindBuffer(GL_ARRAY_BUFFER, 0);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct {
    int x, y;
    uint32_t rgba;
  } const pixels[] = {
      {6, 6, 0xFF0000FFu}, {38, 38, 0xFF00FF00u}, {38, 6, 0xFFFF0000u}, {6, 38, 0x00000000u},
  };
  for (const auto& p : pixels) EXPECT_EQ(pixelAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
  deleteBuffers(1, &buffer);
}

// The same buffer refilled by another context of the share group: context
// A draws red at (4, 4) from it, context B refills it whole with
// glBufferSubData (fresh storage), and A's next draw, with nothing read back
// in between, reads the new bytes: green at (36, 36).
TEST_F(StreamStorageTest, ADrawAfterAnotherContextRefillsTheBufferReadsTheNewBytes) {
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto bufferSubData = proc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData && bufferSubData && deleteBuffers);
  HGLRC other = wglCreateContext(hdc_);
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(wglShareLists(context_, other));
  const std::vector<Vertex> first = squareThenEmpty(3, 4, 4, kRed);
  const std::vector<Vertex> second = squareThenEmpty(3, 36, 36, kGreen);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(3 * sizeof(Vertex));
  GLuint buffer = 0;
  genBuffers(1, &buffer);
  bindBuffer(GL_ARRAY_BUFFER, buffer);
  bufferData(GL_ARRAY_BUFFER, bytes, first.data(), GL_STREAM_DRAW);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(Vertex), nullptr);
  glColorPointer(4, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, rgba)));
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ASSERT_TRUE(wglMakeCurrent(hdc_, other));
  bindBuffer(GL_ARRAY_BUFFER, buffer);
  bufferSubData(GL_ARRAY_BUFFER, 0, bytes, second.data());
  bindBuffer(GL_ARRAY_BUFFER, 0);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  bindBuffer(GL_ARRAY_BUFFER, 0);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct {
    int x, y;
    uint32_t rgba;
  } const pixels[] = {{6, 6, 0xFF0000FFu}, {38, 38, 0xFF00FF00u}, {6, 38, 0x00000000u}};
  for (const auto& p : pixels) EXPECT_EQ(pixelAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
  deleteBuffers(1, &buffer);
  wglDeleteContext(other);
}

// An array draw from a buffer, then an immediate-mode GL_QUADS of two blue
// quads, then the same array draw after glBufferSubData (nothing of the
// arrays changed, so their streams may be bound again as they were): the
// second draw reads the new bytes, green at (38, 38), also when the quads
// were split by a material change with lighting on, and so drawn from the
// vertices the chip captured in a layout of their own.
TEST_F(StreamStorageTest, AnArrayDrawAfterAnImmediatePrimitiveBindsItsOwnStreams) {
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto bufferSubData = proc<PFNGLBUFFERSUBDATAPROC>("glBufferSubData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData && bufferSubData && deleteBuffers);
  const std::vector<Vertex> first = squareThenEmpty(3, 4, 4, kRed);
  const std::vector<Vertex> second = squareThenEmpty(3, 36, 36, kGreen);
  const GLsizeiptr bytes = static_cast<GLsizeiptr>(3 * sizeof(Vertex));
  const GLfloat black[4] = {0, 0, 0, 1};
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split by a material change" : "one part");
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint buffer = 0;
    genBuffers(1, &buffer);
    bindBuffer(GL_ARRAY_BUFFER, buffer);
    bufferData(GL_ARRAY_BUFFER, bytes, first.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, sizeof(Vertex), nullptr);
    glColorPointer(4, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, rgba)));
    glDrawArrays(GL_TRIANGLES, 0, 3);
    if (split) {
      // Blue emission alone lights the quads blue.
      glEnable(GL_LIGHTING);
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlue);
    }
    glBegin(GL_QUADS);
    glColor4fv(kBlue);
    for (const float* v : {(const float[]){36, 4}, (const float[]){52, 4}, (const float[]){52, 20}, (const float[]){36, 20}})
      glVertex2fv(v);
    if (split) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kBlue);
    for (const float* v : {(const float[]){4, 36}, (const float[]){20, 36}, (const float[]){20, 52}, (const float[]){4, 52}})
      glVertex2fv(v);
    glEnd();
    glDisable(GL_LIGHTING);
    bufferSubData(GL_ARRAY_BUFFER, 0, bytes, second.data());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    bindBuffer(GL_ARRAY_BUFFER, 0);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    struct {
      int x, y;
      uint32_t rgba;
    } const pixels[] = {{6, 6, 0xFF0000FFu}, {38, 6, 0xFFFF0000u}, {6, 38, 0xFFFF0000u}, {38, 38, 0xFF00FF00u}};
    for (const auto& p : pixels) EXPECT_EQ(pixelAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
    deleteBuffers(1, &buffer);
  }
}

}  // namespace
