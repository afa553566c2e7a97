// Long programs on the hardware road, at sizes that run in seconds: one
// glBegin(GL_POINTS) of many points, a glMultiDrawArrays of many pieces,
// and many swaps of a 640 x 480 window, each read back after the chip drew
// it. (bench/bench_long_programs runs them at a million points, a million
// pieces and a thousand swaps.)
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gl_state_support.h"

namespace {

using MultiDrawArraysFn = void(APIENTRY*)(GLenum, const GLint*, const GLsizei*, GLsizei);

// Vertex coordinates in window pixels of a w x h viewport.
void pixelSpace(int w, int h) {
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The w x h pixels from (0, 0) of the read buffer, little-endian RGBA
// words, bottom row first.
std::vector<uint32_t> readWindow(int w, int h) {
  std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0xEEEEEEEEu);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

class LongProgramsTest : public GlStateTest {};

// 20,000 points between one glBegin and glEnd, each on its own pixel centre
// of a 200 x 100 block with its own colour (red x, green y, blue 7): every
// pixel of the block takes its point's colour and nothing outside it is
// drawn.
TEST_F(LongProgramsTest, OneBeginOfManyPointsDrawsEveryPoint) {
  pixelSpace(300, 200);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glBegin(GL_POINTS);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      glColor3ub(static_cast<GLubyte>(x), static_cast<GLubyte>(y), 7);
      glVertex2f(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
    }
  glEnd();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint32_t> frame = readWindow(220, 120);
  struct Pixel {
    int x, y;
    uint32_t rgba;
  } const pixels[] = {
      {0, 0, 0xFF070000u},   {199, 0, 0xFF0700C7u}, {0, 99, 0xFF076300u}, {199, 99, 0xFF0763C7u},
      {57, 31, 0xFF071F39u}, {200, 0, 0x00000000u}, {0, 100, 0x00000000u}, {219, 119, 0x00000000u},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(frame[220 * p.y + p.x], p.rgba) << p.x << ", " << p.y;
  int wrong = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 220; ++x) {
      const uint32_t want = x < 200 && y < 100 ? 0xFF070000u | uint32_t(y) << 8 | uint32_t(x) : 0;
      wrong += frame[220 * y + x] != want;
    }
  EXPECT_EQ(wrong, 0);
}

// glMultiDrawArrays of 30,000 pieces, piece i the triangle that covers only
// the centre of pixel (i % 200, i / 200) of a 200 x 150 block (coloured red x, green y, blue 9),
// every fifth piece with a count of 0: each piece of three vertices draws
// its pixel, an empty piece leaves its pixel clear.
TEST_F(LongProgramsTest, AMultiDrawOfManyPiecesDrawsEachPiece) {
  auto multiDrawArrays = proc<MultiDrawArraysFn>("glMultiDrawArrays");
  ASSERT_NE(multiDrawArrays, nullptr);
  pixelSpace(300, 200);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  constexpr int kPieces = 30000;
  std::vector<GLfloat> xy;
  std::vector<GLubyte> rgb;
  std::vector<GLint> firsts;
  std::vector<GLsizei> counts;
  for (int i = 0; i < kPieces; ++i) {
    const float x = static_cast<float>(i % 200), y = static_cast<float>(i / 200);
    const GLfloat corners[] = {x, y, x + 1.0f, y, x, y + 1.5f};
    xy.insert(xy.end(), corners, corners + 6);
    for (int k = 0; k < 3; ++k) rgb.insert(rgb.end(), {GLubyte(i % 200), GLubyte(i / 200), 9});
    firsts.push_back(3 * i);
    counts.push_back(i % 5 == 4 ? 0 : 3);
  }
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, xy.data());
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, rgb.data());
  multiDrawArrays(GL_TRIANGLES, firsts.data(), counts.data(), kPieces);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const std::vector<uint32_t> frame = readWindow(220, 160);
  struct Pixel {
    int x, y;
    uint32_t rgba;
  } const pixels[] = {
      {0, 0, 0xFF090000u},   {3, 0, 0xFF090003u},   {4, 0, 0x00000000u},   {199, 149, 0x00000000u},
      {198, 149, 0xFF0995C6u}, {57, 31, 0xFF091F39u}, {0, 150, 0x00000000u}, {200, 0, 0x00000000u},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(frame[220 * p.y + p.x], p.rgba) << p.x << ", " << p.y;
  int wrong = 0, drawn = 0;
  for (int y = 0; y < 160; ++y)
    for (int x = 0; x < 220; ++x) {
      const int i = 200 * y + x;
      const bool covered = x < 200 && i < kPieces && i % 5 != 4;
      const uint32_t want = covered ? 0xFF090000u | uint32_t(y) << 8 | uint32_t(x) : 0;
      wrong += frame[220 * y + x] != want;
      drawn += frame[220 * y + x] != 0;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(drawn, 24000);
}

// A 640 x 480 double-buffered window swapped 16 times, each frame a
// gradient over its own clear colour: after each swap the front buffer
// holds, pixel for pixel over the whole client area, the back buffer read
// just before it (the swap's copy of the whole window), and the last
// frame's literal colours.
TEST_F(LongProgramsTest, ManySwapsOfALargeWindowEachShowTheirFrame) {
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context_);
  context_ = nullptr;
  ReleaseDC(window_, hdc_);
  DestroyWindow(window_);
  ASSERT_NO_FATAL_FAILURE(makeGlWindow("ZtLongSwaps", 640, 480, 24, &window_, &hdc_));
  context_ = wglCreateContext(hdc_);
  ASSERT_NE(context_, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  RECT client = {};
  ASSERT_TRUE(GetClientRect(window_, &client));
  const int w = client.right, h = client.bottom;
  ASSERT_GT(w, 600);
  ASSERT_GT(h, 400);
  pixelSpace(w, h);
  glShadeModel(GL_SMOOTH);
  int mismatched = 0;
  std::vector<uint32_t> back;
  for (int frame = 0; frame < 16; ++frame) {
    glClearColor(static_cast<float>(frame) / 255.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glColor3ub(255, 0, 0);
    glVertex2f(100, 100);
    glColor3ub(0, 255, 0);
    glVertex2f(540, 100);
    glColor3ub(0, 0, 255);
    glVertex2f(540, 380);
    glColor3ub(255, 255, static_cast<GLubyte>(frame));
    glVertex2f(100, 380);
    glEnd();
    glReadBuffer(GL_BACK);
    back = readWindow(w, h);
    ASSERT_TRUE(SwapBuffers(hdc_));
    glReadBuffer(GL_FRONT);
    mismatched += readWindow(w, h) != back;
  }
  EXPECT_EQ(mismatched, 0);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct Pixel {
    int x, y;
    uint32_t rgba;
  } const shown[] = {
      {0, 0, 0xFFFF000Fu}, {w - 1, h - 1, 0xFFFF000Fu}, {99, 240, 0xFFFF000Fu}, {540, 240, 0xFFFF000Fu},
      {320, 99, 0xFFFF000Fu},
  };
  glReadBuffer(GL_FRONT);
  const std::vector<uint32_t> front = readWindow(w, h);
  for (const Pixel& p : shown) EXPECT_EQ(front[static_cast<size_t>(w) * p.y + p.x], p.rgba) << p.x << ", " << p.y;
  // Inside the quad the gradient: no pixel of it is the clear colour.
  for (int y = 110; y < 370; y += 37)
    for (int x = 110; x < 530; x += 53) EXPECT_NE(front[static_cast<size_t>(w) * y + x], 0xFFFF000Fu) << x << ", " << y;
}

}  // namespace
