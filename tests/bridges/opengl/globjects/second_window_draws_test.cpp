// A program with two windows: after the first window's context, a second
// window (24 depth and 8 stencil bits) gets a context of its own, clears its
// depth buffer and draws. The first whole depth clear of a new depth surface
// is a fast clear that fills the surface's companion memory in the same
// command stream; every draw after it leaves its pixels.
#include "gl_state_support.h"

#include <vector>

namespace {

class SecondWindowDrawsTest : public GlStateTest {};

TEST_F(SecondWindowDrawsTest, DrawsAfterADepthClearLeaveTheirPixels) {
  struct Case {
    const char* name;
    GLbitfield clear;
    bool drawPixels;
  } const cases[] = {
      // The order matters: the first new window is the one a lost draw showed.
      {"rectangle after colour and depth clear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT, false},
      {"rectangle after colour clear", GL_COLOR_BUFFER_BIT, false},
      {"rectangle after depth clear", GL_DEPTH_BUFFER_BIT, false},
      {"pixels after depth clear", GL_DEPTH_BUFFER_BIT, true},
      {"pixels after colour, depth and stencil clear", GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = nullptr;
    HDC dc = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeGlWindow("ZtSecondWindow", 300, 200, 24, &window, &dc, 8));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    glClearColor(0.2f, 0.2f, 0.2f, 0.2f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClear(c.clear);
    const std::vector<uint32_t> image(16, 0xFF3366CCu);
    glColor4ub(0xCC, 0x66, 0x33, 0xFF);
    if (c.drawPixels) {
      glRasterPos2i(-1, -1);
      glDrawPixels(4, 4, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    } else {
      glRectf(-1, -1, -0.9f, -0.9f);
    }
    uint32_t corner = 0, inside = 0, beyond = 0;
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &corner);
    glReadPixels(3, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &inside);
    glReadPixels(40, 40, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &beyond);
    EXPECT_EQ(corner, 0xFF3366CCu);
    EXPECT_EQ(inside, 0xFF3366CCu);
    EXPECT_EQ(beyond, 0x33333333u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
}

// A depth test after the first depth clear of the new window reads the
// cleared depth: a clear to 0.25 hides a rectangle at window depth 0.5, a
// clear to 1.0 lets it through.
TEST_F(SecondWindowDrawsTest, TheFirstDepthClearOfANewWindowHoldsForTheDepthTest) {
  struct Case {
    const char* name;
    double depth;
    uint32_t corner;
  } const cases[] = {
      {"cleared nearer than the rectangle", 0.25, 0x33333333u},
      {"cleared farther than the rectangle", 1.0, 0xFF3366CCu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = nullptr;
    HDC dc = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeGlWindow("ZtSecondWindowDepth", 300, 200, 24, &window, &dc, 8));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    glClearColor(0.2f, 0.2f, 0.2f, 0.2f);
    glClearDepth(c.depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor4ub(0xCC, 0x66, 0x33, 0xFF);
    glRectf(-1, -1, -0.9f, -0.9f);
    uint32_t corner = 0;
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &corner);
    EXPECT_EQ(corner, c.corner);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(window, dc);
    DestroyWindow(window);
  }
}

// A draw, then the first depth clear of the new window, then another draw:
// the clear's companion fill turned the colour targets off, and the second
// draw, which needs no other state again, binds them before it draws.
TEST_F(SecondWindowDrawsTest, ADrawAfterTheFirstDepthClearBetweenDrawsLeavesItsPixels) {
  HWND window = nullptr;
  HDC dc = nullptr;
  ASSERT_NO_FATAL_FAILURE(makeGlWindow("ZtSecondWindowBetween", 300, 200, 24, &window, &dc, 8));
  HGLRC context = wglCreateContext(dc);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, context));
  glClearColor(0.2f, 0.2f, 0.2f, 0.2f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4ub(0xCC, 0x66, 0x33, 0xFF);
  glRectf(-1, -1, -0.9f, -0.9f);
  glClear(GL_DEPTH_BUFFER_BIT);
  glRectf(0.9f, 0.9f, 1, 1);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  ASSERT_GT(viewport[2], 40);
  ASSERT_GT(viewport[3], 40);
  uint32_t first = 0, second = 0, between = 0;
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &first);
  glReadPixels(viewport[2] - 1, viewport[3] - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &second);
  glReadPixels(viewport[2] / 2, viewport[3] / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &between);
  EXPECT_EQ(first, 0xFF3366CCu);
  EXPECT_EQ(second, 0xFF3366CCu);
  EXPECT_EQ(between, 0x33333333u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
}

}  // namespace
