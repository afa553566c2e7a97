// The scenes on the hardware road: clears, draws and reads through opengl32
// on the installed machine with the chip doing its part, read back after
// glFinish as a program reads them, compared with the frames the reference
// program draws with the system's software GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cil/cil_resource.h"
#include "context/drawable_device.h"
#include "context/records/hw_surface_records.h"
#include "context/records/pixel_ops.h"
#include "base/registry_store.h"
#include "gl_state_support.h"
#include "scene_compare_fixture.h"
#include "scene_programs.h"
#include "scene_table.h"
#include "scene_window.h"

namespace {

class HardwareRoadTest : public GlStateTest {
 protected:
  zticd::GcPixelPathCalls* calls() {
    auto* c = static_cast<zticd::GcPixelPathCalls*>(driverSymbol("_ZN5zticd16gcPixelPathCallsE"));
    EXPECT_NE(c, nullptr);
    return c;
  }
};

// A 64 x 64 viewport whose vertex coordinates are window pixels.
void pixelSpace64() {
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The window with depth and stencil buffers the scenes draw in.
class HardwareRoadWindow : public SceneWindow {};

// A scissored clear under glColorMask(1, 0, 1, 0) writes red and blue alone
// (green and alpha kept); a quad drawn after it in the same command buffer,
// every channel on again, writes all four channels inside the cleared box
// and outside it.
TEST_F(HardwareRoadWindow, AQuadAfterAMaskedClearWritesEveryChannel) {
  pixelSpace64();
  static const unsigned char black[64 * 64 * 4] = {};
  glRasterPos2i(0, 0);
  glDrawPixels(64, 64, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(20, 20, 40, 40);
  glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE);
  glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glScissor(8, 40, 24, 18);
  glShadeModel(GL_FLAT);
  glBegin(GL_QUADS);
  glColor4ub(0xFF, 0x00, 0x00, 0x80);
  glVertex2f(0, 0);
  glVertex2f(64, 0);
  glVertex2f(64, 64);
  glVertex2f(0, 64);
  glEnd();
  glDisable(GL_SCISSOR_TEST);
  glShadeModel(GL_SMOOTH);
  glFinish();
  struct Case {
    int x, y;
    std::vector<unsigned char> rgba;
    const char* where;
  };
  const Case cases[] = {
      {25, 45, {0xFF, 0x00, 0x00, 0x80}, "the quad inside the cleared box"},
      {10, 45, {0xFF, 0x00, 0x00, 0x80}, "the quad outside it"},
      {40, 30, {0x00, 0xFF, 0xFF, 0xFF}, "the box: blue cleared onto green"},
      {10, 10, {0x00, 0xFF, 0x00, 0xFF}, "the first clear"},
  };
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Case& k : cases) {
    std::vector<unsigned char> read(4, 0xEE);
    glReadPixels(k.x, k.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    EXPECT_EQ(read, k.rgba) << k.where;
  }
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glClearColor(0, 0, 0, 0);
}

// A clear the chip makes is what glReadPixels returns after glFinish, read
// by the chip's road (the software read is not taken); each colour replaces
// the one before.
TEST_F(HardwareRoadTest, AClearIsReadBackAfterFinish) {
  struct Case {
    float r, g, b, a;
    std::vector<unsigned char> rgba;
  };
  const Case cases[] = {
      {1.0f, 0.0f, 0.0f, 1.0f, {0xFF, 0x00, 0x00, 0xFF}},
      {0.0f, 1.0f, 0.0f, 0.0f, {0x00, 0xFF, 0x00, 0x00}},
      {0.2f, 0.4f, 0.6f, 0.8f, {0x33, 0x66, 0x99, 0xCC}},
  };
  zticd::GcPixelPathCalls* c = calls();
  ASSERT_NE(c, nullptr);
  glViewport(0, 0, 64, 64);
  for (const Case& k : cases) {
    *c = {};
    glClearColor(k.r, k.g, k.b, k.a);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    std::vector<unsigned char> read(4 * 4 * 3, 0xEE);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(10, 20, 4, 3, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(c->swRead, 0) << "the read went to the software set";
    std::vector<unsigned char> expected;
    for (int i = 0; i < 12; ++i) expected.insert(expected.end(), k.rgba.begin(), k.rgba.end());
    EXPECT_EQ(read, expected) << "clear colour " << k.r << " " << k.g << " " << k.b << " " << k.a;
  }
}

// The window's 292 x 172 pixels hold 4 whole tiles of 64 x 64 across and 2
// down, with 36 columns and 44 rows beyond them. An image of distinct pixels drawn
// over all of it is read back by the chip's road in both byte orders: the
// whole window (the whole tiles and the columns and rows around them) and
// boxes that start and end inside tiles. Every pixel is the one drawn; the
// rows give literal pixels at tile corners and edges.
TEST_F(HardwareRoadTest, ReadsOfWholeTilesAndTheirEdgesGiveBackEveryPixel) {
  constexpr int kW = 292, kH = 172;
  RECT client = {};
  ASSERT_TRUE(GetClientRect(window_, &client));
  ASSERT_EQ(client.right - client.left, kW);
  ASSERT_EQ(client.bottom - client.top, kH);
  // Pixel (x, y): x's low byte, y, x's high bits with 0x40, and 0x80 + y % 64.
  auto pixelOf = [](int x, int y, unsigned char* p) {
    p[0] = static_cast<unsigned char>(x & 0xFF);
    p[1] = static_cast<unsigned char>(y);
    p[2] = static_cast<unsigned char>(0x40 | (x >> 8));
    p[3] = static_cast<unsigned char>(0x80 + y % 64);
  };
  std::vector<unsigned char> image(4 * kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) pixelOf(x, y, &image[4 * (y * kW + x)]);
  zticd::GcPixelPathCalls* c = calls();
  ASSERT_NE(c, nullptr);
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glRasterPos2i(0, 0);
  glDrawPixels(kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  glFinish();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  struct Literal {
    int x, y;  // window pixel
    unsigned char rgba[4];
  };
  struct Case {
    const char* name;
    int x, y, w, h;
    GLenum format;
    Literal literals[3];
  };
  const Case cases[] = {
      {"whole window RGBA", 0, 0, kW, kH, GL_RGBA,
       {{0, 0, {0x00, 0x00, 0x40, 0x80}}, {291, 171, {0x23, 0xAB, 0x41, 0xAB}}, {64, 136, {0x40, 0x88, 0x40, 0x88}}}},
      {"whole window BGRA", 0, 0, kW, kH, GL_BGRA,
       {{255, 63, {0x40, 0x3F, 0xFF, 0xBF}}, {256, 64, {0x41, 0x40, 0x00, 0x80}}, {291, 0, {0x41, 0x00, 0x23, 0x80}}}},
      {"box inside tiles RGBA", 3, 5, 285, 160, GL_RGBA,
       {{3, 5, {0x03, 0x05, 0x40, 0x85}}, {287, 164, {0x1F, 0xA4, 0x41, 0xA4}}, {127, 71, {0x7F, 0x47, 0x40, 0x87}}}},
      {"box of one tile and its edges BGRA", 60, 40, 72, 80, GL_BGRA,
       {{60, 40, {0x40, 0x28, 0x3C, 0xA8}}, {131, 119, {0x40, 0x77, 0x83, 0xB7}}, {64, 72, {0x40, 0x48, 0x40, 0x88}}}},
  };
  for (const Case& k : cases) {
    *c = {};
    std::vector<unsigned char> read(4 * k.w * k.h, 0xEE);
    glReadPixels(k.x, k.y, k.w, k.h, k.format, GL_UNSIGNED_BYTE, read.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << k.name;
    EXPECT_EQ(c->swRead, 0) << k.name << ": the read went to the software set";
    const bool bgra = k.format == GL_BGRA;
    int wrong = 0;
    for (int y = 0; y < k.h; ++y)
      for (int x = 0; x < k.w; ++x) {
        unsigned char want[4];
        pixelOf(k.x + x, k.y + y, want);
        if (bgra) std::swap(want[0], want[2]);
        if (std::memcmp(&read[4 * (y * k.w + x)], want, 4) != 0 && wrong++ < 4)
          ADD_FAILURE() << k.name << ": pixel (" << k.x + x << ", " << k.y + y << ")";
      }
    EXPECT_EQ(wrong, 0) << k.name;
    for (const Literal& l : k.literals) {
      const unsigned char* got = &read[4 * ((l.y - k.y) * k.w + (l.x - k.x))];
      EXPECT_EQ(std::vector<unsigned char>(got, got + 4), std::vector<unsigned char>(l.rgba, l.rgba + 4))
          << k.name << ": pixel (" << l.x << ", " << l.y << ")";
    }
  }
}

// A quad from (x0, y0) to (x1, y1) at z in normalised device coordinates.
void quadAt(float x0, float y0, float x1, float y1, float z) {
  glBegin(GL_QUADS);
  glVertex3f(x0, y0, z);
  glVertex3f(x1, y0, z);
  glVertex3f(x1, y1, z);
  glVertex3f(x0, y1, z);
  glEnd();
}

// A black frame with the depth cleared to 1.0 and the depth test on under
// GL_LESS.
void startDepthFrame() {
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
}

// The depth clear alone gives GL_LESS its start, and a depth written on the
// far plane (z = 1, window depth 1.0) stays: red at depth 0.75 on the left
// half, green at 0.9 over the window (only the right half passes), blue on
// the far plane with GL_ALWAYS over the top half, then white at 0.95 over
// the window with GL_LESS, which passes only where the far plane was
// written. Each quarter of the 64 x 64 viewport is read back.
TEST_F(HardwareRoadTest, TheDepthClearAndAFarPlaneDepthGiveTheDepthTestItsStart) {
  glViewport(0, 0, 64, 64);
  startDepthFrame();
  glColor3f(1, 0, 0);
  quadAt(-1, -1, 0, 1, 0.5f);
  glColor3f(0, 1, 0);
  quadAt(-1, -1, 1, 1, 0.8f);
  glDepthFunc(GL_ALWAYS);
  glColor3f(0, 0, 1);
  quadAt(-1, 0, 1, 1, 1.0f);
  glDepthFunc(GL_LESS);
  glColor3f(1, 1, 1);
  quadAt(-1, -1, 1, 1, 0.9f);
  glFinish();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct Quarter {
    int x, y;
    uint32_t rgba;  // little-endian RGBA
  } const quarters[] = {
      {16, 16, 0xFF0000FFu},  // lower left: red
      {48, 16, 0xFF00FF00u},  // lower right: green
      {16, 48, 0xFFFFFFFFu},  // upper left: white over the far plane
      {48, 48, 0xFFFFFFFFu},  // upper right: white over the far plane
  };
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Quarter& q : quarters) {
    uint32_t pixel = 0xEEEEEEEEu;
    glReadPixels(q.x, q.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, q.rgba) << q.x << ", " << q.y;
  }
  glDisable(GL_DEPTH_TEST);
}

// The depth a draw wrote after a depth clear stays through what a program
// does before its next draw: a glFinish (a new command buffer), a
// glDrawPixels (a blit through a staging copy) or a texture upload. Red at
// depth 0.75 on the left half, then green at 0.9 over the window: only the
// right half takes green.
TEST_F(HardwareRoadTest, TheDepthADrawWroteOutlastsWhatRunsBeforeTheNextDraw) {
  struct Case {
    const char* name;
    void (*between)();
  };
  const Case cases[] = {
      {"glDrawPixels",
       [] {
         const std::vector<unsigned char> image(2 * 2 * 4, 0x80);
         glDisable(GL_DEPTH_TEST);
         glRasterPos2f(0.9f, 0.9f);
         glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
         glEnable(GL_DEPTH_TEST);
       }},
      {"glTexImage2D",
       [] {
         const std::vector<unsigned char> image(64 * 64 * 4, 0x80);
         GLuint texture = 0;
         glGenTextures(1, &texture);
         glBindTexture(GL_TEXTURE_2D, texture);
         glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
         glBindTexture(GL_TEXTURE_2D, 0);
         glDeleteTextures(1, &texture);
       }},
      {"glFinish", [] { glFinish(); }},
  };
  glViewport(0, 0, 64, 64);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    startDepthFrame();
    glColor3f(1, 0, 0);
    quadAt(-1, -1, 0, 1, 0.5f);
    k.between();
    glColor3f(0, 1, 0);
    quadAt(-1, -1, 1, 1, 0.8f);
    glFinish();
    glDisable(GL_DEPTH_TEST);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    uint32_t left = 0xEEEEEEEEu, right = 0xEEEEEEEEu;
    glReadPixels(16, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &left);
    glReadPixels(48, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &right);
    EXPECT_EQ(left, 0xFF0000FFu) << "the red quad is nearer";
    EXPECT_EQ(right, 0xFF00FF00u);
  }
}

// A write into storage that a queued draw reads waits for that draw: the
// draw is queued for the chip (no glFinish), the program then rewrites what
// it reads (the colour array in a buffer object with glBufferSubData or a
// glBufferData of the same size, or the texture it samples with
// glTexSubImage2D) and draws again beside it. The
// first quad keeps the old colour, the second takes the new one.
using GenBuffersFn = void(APIENTRY*)(GLsizei, GLuint*);
using BindBufferFn = void(APIENTRY*)(GLenum, GLuint);
using BufferDataFn = void(APIENTRY*)(GLenum, ptrdiff_t, const void*, GLenum);
using BufferSubDataFn = void(APIENTRY*)(GLenum, ptrdiff_t, ptrdiff_t, const void*);
using DeleteBuffersFn = void(APIENTRY*)(GLsizei, const GLuint*);
template <typename Fn>
Fn procOf(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
}
constexpr GLenum kArrayBuffer = 0x8892, kStaticDraw = 0x88E4;

// A quad over x0 .. x0 + 16, y 8 .. 24, texture coordinates 0 .. 1.
void texturedQuadAt(float x0) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x0, 8);
  glTexCoord2f(1, 0);
  glVertex2f(x0 + 16, 8);
  glTexCoord2f(1, 1);
  glVertex2f(x0 + 16, 24);
  glTexCoord2f(0, 1);
  glVertex2f(x0, 24);
  glEnd();
}

TEST_F(HardwareRoadTest, AWriteIntoWhatAQueuedDrawReadsLeavesThatDrawItsOldBytes) {
  auto gen = procOf<GenBuffersFn>("glGenBuffers");
  auto bind = procOf<BindBufferFn>("glBindBuffer");
  auto data = procOf<BufferDataFn>("glBufferData");
  auto subData = procOf<BufferSubDataFn>("glBufferSubData");
  auto del = procOf<DeleteBuffersFn>("glDeleteBuffers");
  ASSERT_TRUE(gen && bind && data && subData && del);
  const unsigned char oldColour[4] = {240, 120, 20, 255}, newColour[4] = {20, 160, 230, 255};
  struct Case {
    const char* name;
    GLenum usage;  // of the buffer; 0: the texture case
    bool respecify;  // glBufferData with the whole array again
  } const cases[] = {
      {"glBufferSubData, GL_STATIC_DRAW", kStaticDraw, false},
      {"glBufferData, GL_STATIC_DRAW", kStaticDraw, true},
      {"glTexSubImage2D", 0, false},
  };
  pixelSpace64();
  glShadeModel(GL_FLAT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    GLuint buffer = 0, texture = 0;
    if (k.usage) {
      // Four corners, then four colours.
      float corners[8] = {0, 8, 16, 8, 16, 24, 0, 24};
      unsigned char array[8 * 4 + 4 * 4];
      std::memcpy(array, corners, sizeof corners);
      for (int v = 0; v < 4; ++v) std::memcpy(array + 32 + 4 * v, oldColour, 4);
      gen(1, &buffer);
      bind(kArrayBuffer, buffer);
      data(kArrayBuffer, sizeof array, array, k.usage);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glVertexPointer(2, GL_FLOAT, 0, nullptr);
      glColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(32));
      glPushMatrix();
      glTranslatef(8, 0, 0);
      glDrawArrays(GL_QUADS, 0, 4);
      for (int v = 0; v < 4; ++v) std::memcpy(array + 32 + 4 * v, newColour, 4);
      if (k.respecify)
        data(kArrayBuffer, sizeof array, array, k.usage);
      else
        subData(kArrayBuffer, 32, 16, array + 32);
      glTranslatef(32, 0, 0);
      glDrawArrays(GL_QUADS, 0, 4);
      glPopMatrix();
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
      bind(kArrayBuffer, 0);
    } else {
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      unsigned char image[2 * 2 * 4];
      for (int t = 0; t < 4; ++t) std::memcpy(image + 4 * t, oldColour, 4);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnable(GL_TEXTURE_2D);
      texturedQuadAt(8);
      for (int t = 0; t < 4; ++t) std::memcpy(image + 4 * t, newColour, 4);
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
      texturedQuadAt(40);
      glDisable(GL_TEXTURE_2D);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glFinish();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    struct Pixel {
      int x, y;
      std::vector<unsigned char> rgba;
    } const pixels[] = {
        {16, 16, {240, 120, 20, 255}}, {9, 9, {240, 120, 20, 255}},   {48, 16, {20, 160, 230, 255}},
        {41, 9, {20, 160, 230, 255}},  {30, 16, {0, 0, 0, 0}},         {60, 30, {0, 0, 0, 0}},
    };
    for (const Pixel& p : pixels) {
      std::vector<unsigned char> read(4, 0xEE);
      glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
      EXPECT_EQ(read, p.rgba) << p.x << ", " << p.y;
    }
    if (buffer) del(1, &buffer);
    if (texture) glDeleteTextures(1, &texture);
  }
  glShadeModel(GL_SMOOTH);
}

// The pixels where the 45-degree diagonal two pixels wide of lines_widths
// differs by its orientation. GL makes a line x-major when |dx| >= |dy| (a
// column of width pixels at each x, starting floor(width / 2) below the
// centre's pixel); the reference takes a line of |dx| = |dy| as y-major (a
// row at each y). The diagonal runs from (3.5, 29.5) to (15.5, 41.5): its
// centre pixels are (x, x + 26) for x from 3 to 14; as x-major its second
// pixel is the one below (y - x = 25), as y-major the one left (y - x = 27),
// and the two orientations' ends fall one pixel apart along it. The width-3
// diagonal's column and row of three cover the same pixels.
bool diagonalOrientation(int x, int y) {
  const int side = y - x;
  return (side == 25 || side == 27) && x >= 2 && x <= 15;
}

// A 64 x 64 area of one unit a pixel, origin at the lower left, cleared to
// black.
void clearedPixelArea() {
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
}

// glCopyTexImage2D and glCopyTexSubImage2D take the window's pixels into a
// texture on the chip (the 3D engine samples the window's blue-green-red-
// alpha surface): a texture of the power-of-two size and one of another
// size made from the window, and a sub-image copied over a texture whose
// upload differs, give back the window's pixels when drawn texel for pixel
// and when read with glGetTexImage.
TEST_F(HardwareRoadTest, CopyTexImageTakesTheWindowsPixels) {
  clearedPixelArea();
  unsigned char window[16 * 8 * 4];
  for (int i = 0; i < 16 * 8 * 4; ++i) window[i] = static_cast<unsigned char>(i * 7 + 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glRasterPos2i(3, 5);
  glDrawPixels(16, 8, GL_RGBA, GL_UNSIGNED_BYTE, window);
  struct Case {
    int w, h;
    bool sub;
  } const cases[] = {{16, 8, false}, {10, 6, false}, {8, 4, true}, {10, 6, true}};
  for (const Case& k : cases) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (k.sub) {
      const std::vector<unsigned char> other(static_cast<size_t>(k.w) * k.h * 4, 0x5A);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, k.w, k.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, other.data());
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 5, k.w, k.h);
    } else {
      glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 5, k.w, k.h, 0);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(30, 30);
    glTexCoord2f(1, 0);
    glVertex2f(30.0f + k.w, 30);
    glTexCoord2f(1, 1);
    glVertex2f(30.0f + k.w, 30.0f + k.h);
    glTexCoord2f(0, 1);
    glVertex2f(30, 30.0f + k.h);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    std::vector<unsigned char> drawn(static_cast<size_t>(k.w) * k.h * 4, 0xEE), read(drawn.size(), 0xEE);
    glReadPixels(30, 30, k.w, k.h, GL_RGBA, GL_UNSIGNED_BYTE, drawn.data());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<unsigned char> expected;
    for (int y = 0; y < k.h; ++y) expected.insert(expected.end(), window + y * 64, window + y * 64 + 4 * k.w);
    EXPECT_EQ(drawn, expected) << k.w << " x " << k.h << (k.sub ? " sub-image" : "") << ": drawn";
    EXPECT_EQ(read, expected) << k.w << " x " << k.h << (k.sub ? " sub-image" : "") << ": read";
    glDeleteTextures(1, &texture);
  }
}

// A bitmap of set bits only (which needs no per-bit discard) is drawn by
// the chip at the raster position on the top-down window: its lower left
// corner at (floor(x - xorig), floor(y - yorig)), in the raster colour of
// the last glRasterPos; the next one where the move left the raster
// position. Pixels on both sides of each edge are read back.
TEST_F(HardwareRoadTest, ASolidBitmapLandsAtTheRasterPositionInTheRasterColour) {
  clearedPixelArea();
  const unsigned char bits[3] = {0xFF, 0xFF, 0xFF};  // 8 x 3, rows of one byte
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glColor4ub(250, 120, 30, 255);
  glRasterPos2i(10, 20);
  glColor4ub(20, 200, 90, 255);  // the raster colour stays until the next glRasterPos
  glBitmap(8, 3, 1.5f, 0.5f, 20.0f, 10.0f, bits);  // x 8-15, y 19-21
  glBitmap(8, 3, 0.0f, 0.0f, 0.0f, 0.0f, bits);    // x 30-37, y 30-32
  glFinish();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct Pixel {
    int x, y;
    uint32_t rgba;  // little-endian RGBA
  } const pixels[] = {
      {8, 19, 0xFF1E78FAu},  {15, 21, 0xFF1E78FAu}, {7, 19, 0u},  {16, 21, 0u}, {8, 18, 0u},
      {15, 22, 0u},          {30, 30, 0xFF1E78FAu}, {37, 32, 0xFF1E78FAu},      {29, 30, 0u},
      {38, 32, 0u},          {30, 29, 0u},          {37, 33, 0u},
  };
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Pixel& p : pixels) {
    uint32_t pixel = 0xEEEEEEEEu;
    glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, p.rgba) << p.x << ", " << p.y;
  }
}

// A checker bitmap over a coloured background: each set bit takes the
// raster colour, each clear bit keeps the background, and the raster
// position moves by (xmove, ymove) so that the second bitmap lands there.
TEST_F(HardwareRoadTest, ABitmapsClearBitsKeepTheBackground) {
  clearedPixelArea();
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // 8 x 8, bottom row first: 0xAA sets columns 0, 2, 4, 6; 0x55 columns 1,
  // 3, 5, 7.
  const unsigned char checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glColor4ub(250, 120, 30, 255);
  glRasterPos2i(10, 20);
  glBitmap(8, 8, 0.0f, 0.0f, 12.0f, 3.0f, checker);  // x 10-17, y 20-27
  glBitmap(8, 8, 0.0f, 0.0f, 0.0f, 0.0f, checker);   // x 22-29, y 23-30
  float raster[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  EXPECT_FLOAT_EQ(raster[0], 22.0f);
  EXPECT_FLOAT_EQ(raster[1], 23.0f);
  glFinish();
  std::vector<uint32_t> frame(64 * 64, 0xEEEEEEEEu);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const uint32_t set = 0xFF1E78FAu, background = 0xFF996633u;  // little-endian RGBA
  struct Pixel {
    int x, y;
    uint32_t rgba;
  } const pixels[] = {
      {10, 20, set}, {11, 20, background}, {10, 21, background}, {11, 21, set}, {17, 27, set},
      {16, 27, background}, {9, 20, background}, {18, 20, background}, {10, 19, background}, {10, 28, background},
      {22, 23, set}, {23, 23, background}, {29, 30, set}, {28, 30, background}, {30, 30, background},
      {29, 31, background}, {21, 23, background}, {22, 22, background},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(frame[64 * p.y + p.x], p.rgba) << p.x << ", " << p.y;
  EXPECT_EQ(std::count(frame.begin(), frame.end(), set), 64);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), background), 64 * 64 - 64);
}

// A window whose pixel format swaps by copying keeps in its front buffer
// what SwapBuffers showed: glReadBuffer(GL_FRONT) reads the frame drawn
// before the swap while the back buffer is cleared to another colour.
TEST_F(HardwareRoadTest, ACopySwappedFrontBufferHoldsTheFrameShown) {
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context_);
  context_ = nullptr;
  ReleaseDC(window_, hdc_);
  DestroyWindow(window_);
  window_ = CreateWindowExA(0, "ZtGlState", "copy swap", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  hdc_ = GetDC(window_);
  int chosen = 0;
  PIXELFORMATDESCRIPTOR pfd = {};
  const int count = DescribePixelFormat(hdc_, 1, sizeof pfd, &pfd);
  const DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER | PFD_SWAP_COPY;
  for (int f = 1; f <= count && !chosen; ++f)
    if (DescribePixelFormat(hdc_, f, sizeof pfd, &pfd) && (pfd.dwFlags & wanted) == wanted &&
        pfd.iPixelType == PFD_TYPE_RGBA && pfd.cColorBits == 32)
      chosen = f;
  ASSERT_GT(chosen, 0) << "no copy-swapped window format";
  ASSERT_TRUE(SetPixelFormat(hdc_, chosen, &pfd));
  context_ = wglCreateContext(hdc_);
  ASSERT_NE(context_, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  clearedPixelArea();
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4ub(250, 120, 30, 255);
  glBegin(GL_QUADS);
  glVertex2f(8, 8);
  glVertex2f(24, 8);
  glVertex2f(24, 20);
  glVertex2f(8, 20);
  glEnd();
  ASSERT_TRUE(SwapBuffers(hdc_));
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glReadBuffer(GL_FRONT);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct Pixel {
    int x, y;
    uint32_t rgba;  // little-endian RGBA
  } const front[] = {{8, 8, 0xFF1E78FAu}, {23, 19, 0xFF1E78FAu}, {7, 8, 0xFF996633u}, {24, 19, 0xFF996633u},
                     {8, 20, 0xFF996633u}, {40, 40, 0xFF996633u}};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Pixel& p : front) {
    uint32_t pixel = 0xEEEEEEEEu;
    glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, p.rgba) << "front " << p.x << ", " << p.y;
  }
  glReadBuffer(GL_BACK);
  uint32_t back = 0;
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &back);
  EXPECT_EQ(back, 0xFF00FF00u) << "back";
}

// A multisampled window hands the kernel its back buffer at SwapBuffers:
// the swap first resolves the frame drawn into the sample storage, so the
// buffer it presents holds the resolved pixels. The swap copies nothing into the
// front buffer here (a copy would resolve its source on its own).
class HardwareRoadNoFrontCopy : public HardwareRoadTest {
 protected:
  void beforeDriverLoad() override {
    const std::string key = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(key);
    ztplat::regSetDword(key, "ZTGDW_OGL_COPYTOFRONTBUFFER", 0);
  }
  void TearDown() override {
    HardwareRoadTest::TearDown();
    ztplat::regDeleteValue(ztplat::user32DefaultDisplay().deviceKey, "ZTGDW_OGL_COPYTOFRONTBUFFER");
  }
};

TEST_F(HardwareRoadNoFrontCopy, SwapBuffersResolvesAMultisampledBackBufferBeforeThePresent) {
  using ChooseArb = BOOL(WINAPI*)(HDC, const int*, const FLOAT*, UINT, int*, UINT*);
  auto chooseArb = ztplat::runtimeProcAs<ChooseArb>(wglGetProcAddress("wglChoosePixelFormatARB"));
  ASSERT_NE(chooseArb, nullptr);
  const int wanted[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_DOUBLE_BUFFER_ARB, 1, WGL_SAMPLE_BUFFERS_ARB, 1,
                        WGL_SAMPLES_ARB, 4, WGL_COLOR_BITS_ARB, 32, 0};
  int format = 0;
  UINT found = 0;
  ASSERT_TRUE(chooseArb(hdc_, wanted, nullptr, 1, &format, &found));
  ASSERT_EQ(found, 1u);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context_);
  context_ = nullptr;
  ReleaseDC(window_, hdc_);
  DestroyWindow(window_);
  window_ = CreateWindowExA(0, "ZtGlState", "samples", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
  ASSERT_NE(window_, nullptr);
  hdc_ = GetDC(window_);
  PIXELFORMATDESCRIPTOR pfd = {};
  ASSERT_TRUE(DescribePixelFormat(hdc_, format, sizeof pfd, &pfd));
  ASSERT_TRUE(SetPixelFormat(hdc_, format, &pfd));
  context_ = wglCreateContext(hdc_);
  ASSERT_NE(context_, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
  gc_ = glContextOf(context_);
  ASSERT_NE(gc_, nullptr);
  pixelSpace64();
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4ub(250, 120, 30, 255);
  glBegin(GL_TRIANGLES);
  glVertex2f(8, 8);
  glVertex2f(40, 8);
  glVertex2f(8, 40);
  glEnd();
  glFlush();
  zticd::DrawableDevice* d = gc_->drawDevice;
  ASSERT_NE(d, nullptr);
  zticd::HwSurface* back = d->surfaceBuffers[zticd::kSurfBackLeft].surface;
  ASSERT_TRUE(back && back->resource && back->resource->resource);
  zticd::CilResource* r = back->resource->resource;
  // The draw left the back buffer's first plane unresolved (0x20 of the
  // subresource's flags clear); the swap resolves it.
  EXPECT_EQ(r->subresources[0].flags & 0x20u, 0u);
  ASSERT_TRUE(SwapBuffers(hdc_));
  EXPECT_EQ(r->subresources[0].flags & 0x20u, 0x20u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // What was resolved reads back as drawn.
  glReadBuffer(GL_BACK);
  struct Pixel {
    int x, y;
    uint32_t rgba;  // little-endian RGBA
  } const pixels[] = {{10, 10, 0xFF1E78FAu}, {50, 50, 0xFF996633u}};
  for (const Pixel& p : pixels) {
    uint32_t pixel = 0;
    glReadPixels(p.x, p.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, p.rgba) << p.x << ", " << p.y;
  }
}

// The smooth band of fog_linear's first row, linear fog from the eye distance
// 0.1 on the left to 0.9 on the right (the factor 0.9 down to 0.1) towards
// (0.25, 0.5, 0.75), drawn in `mode` with its corners as `order` lists them.
void fogBand(GLenum mode, const std::vector<int>& order) {
  static const float fogColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  struct Corner {
    float x, y, z;
    unsigned char r, g, b;
  } const corners[4] = {{4, 4, -0.1f, 250, 20, 20},
                        {60, 4, -0.9f, 20, 230, 40},
                        {60, 20, -0.9f, 30, 40, 240},
                        {4, 20, -0.1f, 240, 240, 30}};
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogfv(GL_FOG_COLOR, fogColour);
  glFogf(GL_FOG_START, 0.0f);
  glFogf(GL_FOG_END, 1.0f);
  glShadeModel(GL_SMOOTH);
  glBegin(mode);
  for (int k : order) {
    glColor4ub(corners[k].r, corners[k].g, corners[k].b, 255);
    glVertex3f(corners[k].x, corners[k].y, corners[k].z);
  }
  glEnd();
  glDisable(GL_FOG);
}

// GL leaves the colours inside a quad to the implementation; the installed
// machine's chip, drawing GL_QUADS itself, splits the quad (0, 1, 2, 3) into
// the triangles (0, 1, 3) and (1, 2, 3), as the fog scenes draw their bands
// for the reference. The fogged
// quad of four corner colours is read back pixel for pixel equal to those
// two triangles, and pixels on either side of both diagonals hold that
// split's colours (the other split, (0, 1, 2) and (0, 2, 3), gives the
// colours in the comments).
TEST_F(HardwareRoadTest, ASmoothQuadIsSplitAlongItsSecondToFourthVertexDiagonal) {
  pixelSpace64();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint32_t> quad(64 * 64, 0xEEEEEEEEu), triangles(64 * 64, 0xEEEEEEEEu), other(64 * 64, 0xEEEEEEEEu);
  const struct {
    GLenum mode;
    std::vector<int> order;
    std::vector<uint32_t>* frame;
  } draws[] = {{GL_QUADS, {0, 1, 2, 3}, &quad},
               {GL_TRIANGLES, {0, 1, 3, 1, 2, 3}, &triangles},
               {GL_TRIANGLES, {0, 1, 2, 0, 2, 3}, &other}};
  for (const auto& draw : draws) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fogBand(draw.mode, draw.order);
    glFinish();
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, draw.frame->data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  const auto differing = [&](const std::vector<uint32_t>& frame) {
    long n = 0;
    for (size_t i = 0; i < quad.size(); ++i) n += frame[i] != quad[i];
    return n;
  };
  EXPECT_EQ(differing(triangles), 0) << "pixels unlike the split (0, 1, 3), (1, 2, 3)";
  EXPECT_GE(differing(other), 850) << "the two splits differ at nearly every pixel of the 896";
  EXPECT_EQ(std::count(quad.begin(), quad.end(), 0u), 64 * 64 - 56 * 16) << "the quad covers 56 x 16 pixels";
  struct Pixel {
    int x, y;
    uint32_t rgba;  // little-endian RGBA
  } const pixels[] = {
      {32, 5, 0xFF708961u},   // below both diagonals; the other split 98, 118, 121
      {6, 12, 0xFF3190D3u},   // left of both; 212, 128, 56
      {10, 17, 0xFF3ED2BAu},  // above both; 188, 172, 80
      {54, 6, 0xFFA6903Cu},   // right of both; 60, 137, 169
      {31, 12, 0xFF72B462u},  // between them, above ours; 103, 82, 159
      {3, 12, 0u},            // outside the quad
      {60, 12, 0u},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(quad[64 * p.y + p.x], p.rgba) << p.x << ", " << p.y;
}

// The scenes whose frame on the hardware road does not match the reference
// yet, and why, and the scenes a stated rule lets differ in some pixels;
// every other scene must match within the tolerance the scene table states
// for it.
struct HardwareScene {
  const char* name;
  const char* knownDifference;
  bool (*excused)(int x, int y);  // the pixels `rule` lets differ
  const char* rule;
};
const HardwareScene kHardwareScenes[] = {
    {"lines_widths", nullptr, diagonalOrientation,
     "a line with |dx| = |dy| is x-major by GL's rule (|dx| >= |dy|), y-major in the reference: the sides of the "
     "45-degree line two pixels wide"},
};

const HardwareScene* hardwareSceneOf(const char* name) {
  for (const HardwareScene& h : kHardwareScenes)
    if (std::strcmp(h.name, name) == 0) return &h;
  return nullptr;
}

// The rule's pixels: the two sides of the width-2 diagonal along its
// length and one past either end, nothing on its centre pixels or beside
// the other lines.
TEST(HardwareRoadRules, TheDiagonalsOrientationExcusesOnlyTheWidthTwoDiagonalsSides) {
  int count = 0;
  for (int y = 0; y < zttest::kSceneSize; ++y)
    for (int x = 0; x < zttest::kSceneSize; ++x) count += diagonalOrientation(x, y);
  EXPECT_EQ(count, 28);
  struct Pixel {
    int x, y;
    bool excused;
  } const pixels[] = {
      {3, 28, true},   {3, 29, false},  {2, 29, true},  {14, 39, true}, {13, 40, true},  {14, 40, false},
      {15, 41, false}, {14, 41, true},  {9, 35, false}, {9, 34, true},  {8, 35, true},   {10, 36, false},
      {9, 9, false},   {1, 26, false},  {16, 41, false}, {16, 43, false}, {5, 55, false}, {3, 49, false},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(diagonalOrientation(p.x, p.y), p.excused) << p.x << ", " << p.y;
}

// GL's wide-line rule on the chip, in literal pixels: the 45-degree line
// two pixels wide from (3.5, 29.5) to (15.5, 41.5) is x-major, a column of
// two at each x from 3 to 14 (the open end at 15), starting one below the
// centre's pixel (x, x + 26); nothing left of or above that column.
TEST_F(HardwareRoadTest, AWideDiagonalIsXMajorByGlsRule) {
  pixelSpace64();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glLineWidth(2.0f);
  glColor4ub(255, 0, 255, 255);
  glBegin(GL_LINES);
  glVertex2f(3.5f, 29.5f);
  glVertex2f(15.5f, 41.5f);
  glEnd();
  glLineWidth(1.0f);
  glFinish();
  std::vector<uint32_t> frame(64 * 64, 0xEEEEEEEEu);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct Pixel {
    int x, y;
    uint32_t rgba;  // little-endian RGBA
  } const pixels[] = {
      {3, 28, 0xFFFF00FFu}, {3, 29, 0xFFFF00FFu}, {9, 34, 0xFFFF00FFu},  {9, 35, 0xFFFF00FFu},
      {14, 39, 0xFFFF00FFu}, {14, 40, 0xFFFF00FFu}, {3, 30, 0},          {3, 27, 0},
      {2, 29, 0},           {9, 36, 0},           {8, 35, 0},            {15, 41, 0},
      {15, 40, 0},          {2, 28, 0},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(frame[64 * p.y + p.x], p.rgba) << p.x << ", " << p.y;
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0xFFFF00FFu), 24);
}

// The GL 2.0 entry points of the installed machine a GLSL program needs.
struct GlslCalls {
  PFNGLCREATESHADERPROC createShader;
  PFNGLSHADERSOURCEPROC shaderSource;
  PFNGLCOMPILESHADERPROC compileShader;
  PFNGLCREATEPROGRAMPROC createProgram;
  PFNGLATTACHSHADERPROC attachShader;
  PFNGLLINKPROGRAMPROC linkProgram;
  PFNGLGETPROGRAMIVPROC getProgramiv;
  PFNGLUSEPROGRAMPROC useProgram;
  PFNGLDELETEPROGRAMPROC deleteProgram;
  PFNGLDELETESHADERPROC deleteShader;
};

// A GLSL program drawing a triangle with a red, a green and a blue corner
// (the last, blue, is the provoking vertex) over the 64 x 64 viewport: the
// corners at (-0.5, -0.5), (63.5, -0.5) and (-0.5, 63.5) cover the 1953
// pixels with x + y <= 61 (those with x + y = 62 have their centres on the
// long edge) and give pixel (x, y) the weights (62 - x - y) / 64,
// (x + 1) / 64 and (y + 1) / 64. Under GL_FLAT the colour varyings (written
// as gl_FrontColor or gl_FrontSecondaryColor, read as gl_Color or
// gl_SecondaryColor) take the provoking corner's blue in every pixel; a
// varying of the program's own stays interpolated; under GL_SMOOTH both
// are interpolated. The position is written before the colour, so the
// colour's output register is not the pixel input's number; the secondary
// colour's case writes a grey primary colour beside it, and the fragment
// stage of the own varying's case reads only the second of two. A program
// of a fragment shader alone reads the fixed-function stage's colour.
TEST_F(HardwareRoadTest, UnderFlatShadingAProgramsColourVaryingsTakeTheProvokingCorner) {
  struct Case {
    const char* what;
    const char* vertex;
    const char* fragment;
    uint8_t flatMask;  // the channels (bit 0 red) that the colour varying gives
  };
  const Case cases[] = {
      {"gl_FrontColor to gl_Color",
       "#version 120\nvoid main() { gl_Position = ftransform(); gl_FrontColor = gl_Color; }\n",
       "#version 120\nvoid main() { gl_FragColor = gl_Color; }\n", 0x7},
      {"gl_FrontSecondaryColor to gl_SecondaryColor",
       "#version 120\nvoid main() {\n  gl_Position = ftransform(); gl_FrontColor = vec4(0.5);\n"
       "  gl_FrontSecondaryColor = gl_Color;\n}\n",
       "#version 120\nvoid main() { gl_FragColor = vec4(gl_SecondaryColor.rgb, 1.0); }\n", 0x7},
      {"a varying of the program's own beside gl_Color",
       "#version 120\nvarying vec4 white;\nvarying vec4 shade;\n"
       "void main() { gl_Position = ftransform(); white = vec4(1.0); gl_FrontColor = gl_Color; shade = gl_Color; }\n",
       "#version 120\nvarying vec4 shade;\nvoid main() { gl_FragColor = vec4(shade.rg, gl_Color.b, 1.0); }\n", 0x4},
      {"gl_Color after the fixed-function vertex stage", nullptr,
       "#version 120\nvoid main() { gl_FragColor = gl_Color; }\n", 0x7},
  };
  // Two pixels' interpolated colours (within 1) and the provoking corner's.
  struct Pixel {
    int x, y;
    int rgb[3];
  } const pixels[] = {{15, 31, {64, 64, 128}}, {47, 7, {32, 191, 32}}, {0, 0, {247, 4, 4}}};
  constexpr int kProvoking[3] = {0, 0, 255};
  const float corners[3][2] = {{-0.5f, -0.5f}, {63.5f, -0.5f}, {-0.5f, 63.5f}};
  const float colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const GlslCalls gl = {proc<PFNGLCREATESHADERPROC>("glCreateShader"),
                        proc<PFNGLSHADERSOURCEPROC>("glShaderSource"),
                        proc<PFNGLCOMPILESHADERPROC>("glCompileShader"),
                        proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram"),
                        proc<PFNGLATTACHSHADERPROC>("glAttachShader"),
                        proc<PFNGLLINKPROGRAMPROC>("glLinkProgram"),
                        proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv"),
                        proc<PFNGLUSEPROGRAMPROC>("glUseProgram"),
                        proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram"),
                        proc<PFNGLDELETESHADERPROC>("glDeleteShader")};
  ASSERT_FALSE(HasFailure());
  pixelSpace64();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GLuint vs = c.vertex ? gl.createShader(GL_VERTEX_SHADER) : 0, fs = gl.createShader(GL_FRAGMENT_SHADER);
    if (vs) gl.shaderSource(vs, 1, &c.vertex, nullptr);
    gl.shaderSource(fs, 1, &c.fragment, nullptr);
    if (vs) gl.compileShader(vs);
    gl.compileShader(fs);
    const GLuint program = gl.createProgram();
    if (vs) gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    GLint linked = 0;
    gl.getProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);
    gl.useProgram(program);
    for (const GLenum model : {GL_SMOOTH, GL_FLAT}) {
      SCOPED_TRACE(model == GL_FLAT ? "GL_FLAT" : "GL_SMOOTH");
      glShadeModel(model);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glBegin(GL_TRIANGLES);
      for (int v = 0; v < 3; ++v) {
        glColor3fv(colours[v]);
        glVertex2fv(corners[v]);
      }
      glEnd();
      glFinish();
      std::vector<uint32_t> frame(64 * 64, 0xEEEEEEEEu);
      glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
      ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      const bool flat = model == GL_FLAT;
      for (const Pixel& p : pixels) {
        const uint32_t got = frame[64 * p.y + p.x];
        for (int k = 0; k < 3; ++k) {
          const bool provoking = flat && (c.flatMask >> k & 1);
          EXPECT_NEAR(static_cast<int>(got >> (8 * k) & 0xFF), provoking ? kProvoking[k] : p.rgb[k], provoking ? 0 : 1)
              << "channel " << k << " of " << p.x << ", " << p.y;
        }
        EXPECT_EQ(got >> 24, 0xFFu);
      }
      // Every covered pixel under GL_FLAT is the provoking corner's blue in
      // the colour's channels (under GL_SMOOTH none is: blue peaks at 251);
      // nothing beyond the long edge is drawn.
      size_t provoking = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const uint32_t got = frame[64 * y + x];
          if (x + y > 62) EXPECT_EQ(got, 0u) << x << ", " << y;
          else if (x + y < 62 && (got & 0x00FF0000u) == 0x00FF0000u && (c.flatMask != 0x7 || (got & 0xFFFFu) == 0))
            ++provoking;
        }
      EXPECT_EQ(provoking, flat ? 1953u : 0u);
    }
    glShadeModel(GL_SMOOTH);
    gl.useProgram(0);
    gl.deleteProgram(program);
    if (vs) gl.deleteShader(vs);
    gl.deleteShader(fs);
  }
}

class HardwareSceneTest : public SceneWindow, public ::testing::WithParamInterface<size_t> {};

// One case a scene, drawn and read with the hardware's part taken where it
// takes it.
TEST_P(HardwareSceneTest, MatchesTheReferenceSoftwareGl) {
  static const zttest::SceneGl gl = ZT_SCENE_GL(gl);
  const zttest::Scene& scene = zttest::kScenes[GetParam()];
  const HardwareScene* h = hardwareSceneOf(scene.name);
  const int tolerance = scene.tolerance;
  const char* known = h ? h->knownDifference : nullptr;
  const std::vector<unsigned char> reference = zttest::referenceFrame(scene);
  ASSERT_FALSE(reference.empty()) << "the reference program drew no frame";
  ASSERT_NE(std::count(reference.begin(), reference.end(), 0), static_cast<long>(reference.size()))
      << "blank reference frame";
  std::vector<unsigned char> ours(zttest::sceneFrameBytes(scene), 0xEE);
  zttest::renderScene(gl, scene, ours.data());
  const GLenum error = glGetError();
  if (!known) EXPECT_EQ(error, static_cast<GLenum>(GL_NO_ERROR));
  const zttest::SceneDifference d =
      zttest::compareFrames(scene, tolerance, ours, reference, h ? h->excused : nullptr);
  std::printf("hardware scene %s, tolerance %d: %zu pixels differ (largest %d), %zu beyond the tolerance, %zu "
              "excused%s%s, GL error 0x%X%s%s\n",
              scene.name, tolerance, d.pixels, d.largest, d.beyond, d.excused, h && h->rule ? " by the rule: " : "",
              h && h->rule ? h->rule : "", error, known ? "; known difference: " : "", known ? known : "");
  if (d.beyond) zttest::writeScenePictures(scene, "hardware", tolerance, ours, reference);
  if (!known) EXPECT_EQ(d.beyond, 0u) << "first: " << d.firstBeyond;
}

INSTANTIATE_TEST_SUITE_P(Scenes, HardwareSceneTest, ::testing::Range<size_t>(0, zttest::kSceneCount),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(zttest::kScenes[info.param].name);
                         });

}  // namespace

namespace {

// The scene window with GLSL programs.
class HardwareProgramWindow : public SceneWindow {
 protected:
  // A program text and the pixels at (16, 40) and (50, 10) it draws.
  struct Case {
    const char* what;
    const char* text;
    uint32_t at16x40, at50x10;  // little-endian RGBA
  };
  // A GLSL program of the two shaders, linked and in use; 0 when it fails.
  static GLuint usedProgram(const char* vertex, const char* fragment);
};

GLuint HardwareProgramWindow::usedProgram(const char* vertex, const char* fragment) {
  const auto createShader = GlStateTest::proc<PFNGLCREATESHADERPROC>("glCreateShader");
  const auto shaderSource = GlStateTest::proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
  const auto compileShader = GlStateTest::proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
  const auto createProgram = GlStateTest::proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  const auto attachShader = GlStateTest::proc<PFNGLATTACHSHADERPROC>("glAttachShader");
  const auto linkProgram = GlStateTest::proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  const auto getProgramiv = GlStateTest::proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
  const auto useProgram = GlStateTest::proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteShader = GlStateTest::proc<PFNGLDELETESHADERPROC>("glDeleteShader");
  const GLuint program = createProgram();
  for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
    if (!text) continue;
    const GLuint s = createShader(type);
    shaderSource(s, 1, &text, nullptr);
    compileShader(s);
    attachShader(program, s);
    deleteShader(s);
  }
  linkProgram(program);
  GLint linked = 0;
  getProgramiv(program, GL_LINK_STATUS, &linked);
  if (!linked) return 0;
  useProgram(program);
  return program;
}

// The vertices of glBegin/glEnd carry the attributes the GLSL program in
// use reads, though the fixed function would read none of them (texturing
// and lighting off): each corner's texture coordinate, colour or normal
// reaches the program and is interpolated, read before or after the
// position. The program is taken into use after a fixed-function draw
// with no other state change in between.
TEST_F(HardwareProgramWindow, ImmediateVerticesCarryTheAttributesOfTheGlslProgram) {
  // At pixel (x, y) the corners' values interpolate to (x + 0.5) / 64 and
  // (y + 0.5) / 64; blue 0.25 and alpha 1 are the fragment shader's.
  const Case cases[] = {
      {"gl_MultiTexCoord0 before the position",
       "#version 110\nvarying vec2 v;\n"
       "void main() { v = gl_MultiTexCoord0.xy; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
       0xFF40A142u, 0xFF402AC9u},
      {"gl_MultiTexCoord0 after the position",
       "#version 110\nvarying vec2 v;\n"
       "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v = gl_MultiTexCoord0.xy; }\n",
       0xFF40A142u, 0xFF402AC9u},
      {"gl_Color",
       "#version 110\nvarying vec2 v;\n"
       "void main() { v = gl_Color.rg; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
       0xFF40A142u, 0xFF402AC9u},
      {"gl_Normal",
       "#version 110\nvarying vec2 v;\n"
       "void main() { v = gl_Normal.xy; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
       0xFF40A142u, 0xFF402AC9u},
  };
  static const char fragment[] = "#version 110\nvarying vec2 v;\nvoid main() { gl_FragColor = vec4(v, 0.25, 1.0); }\n";
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  pixelSpace64();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  static const float corners[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // A fixed-function point first, whose vertices need the position and
    // colour alone.
    glBegin(GL_POINTS);
    glVertex2f(0.5f, 0.5f);
    glEnd();
    const GLuint program = usedProgram(c.text, fragment);
    ASSERT_NE(program, 0u);
    glBegin(GL_QUADS);
    for (const auto& k : corners) {
      glTexCoord2f(k[0] / 64, k[1] / 64);
      glColor4f(k[0] / 64, k[1] / 64, 0, 1);
      glNormal3f(k[0] / 64, k[1] / 64, 0);
      glVertex2f(k[0], k[1]);
    }
    glEnd();
    glFinish();
    useProgram(0);
    deleteProgram(program);
    glColor4f(1, 1, 1, 1);
    std::vector<uint32_t> frame(64 * 64, 0xEEEEEEEEu);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(frame[64 * 40 + 16], c.at16x40) << std::hex << frame[64 * 40 + 16];
    EXPECT_EQ(frame[64 * 10 + 50], c.at50x10) << std::hex << frame[64 * 10 + 50];
  }
}

// gl_FragCoord holds the pixel's window position: its centre (x + 0.5,
// y + 0.5) and the window depth, here 0.6 (the quad at z = -0.2 under the
// window's orthographic projection). Every pixel of the window gets
// ((x + 0.5) / 64, (y + 0.5) / 64, 0.6, 1) in red, green, blue and alpha.
TEST_F(HardwareProgramWindow, GlFragCoordIsThePixelsWindowPosition) {
  static const char vertex[] =
      "#version 110\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
  static const char fragment[] =
      "#version 110\n"
      "void main() { gl_FragColor = vec4(gl_FragCoord.x / 64.0, gl_FragCoord.y / 64.0, gl_FragCoord.z, 1.0); }\n";
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  pixelSpace64();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  const GLuint program = usedProgram(vertex, fragment);
  ASSERT_NE(program, 0u);
  glBegin(GL_QUADS);
  glVertex3f(0, 0, -0.2f);
  glVertex3f(64, 0, -0.2f);
  glVertex3f(64, 64, -0.2f);
  glVertex3f(0, 64, -0.2f);
  glEnd();
  glFinish();
  useProgram(0);
  deleteProgram(program);
  std::vector<uint32_t> frame(64 * 64, 0xEEEEEEEEu);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // 255 (x + 0.5) / 64 rounded: 16.5 -> 66, 40.5 -> 161, 50.5 -> 201,
  // 10.5 -> 42, 0.5 -> 2, 63.5 -> 253; 0.6 -> 153.
  struct Pixel {
    int x, y;
    uint32_t rgba;
  } const pixels[] = {
      {16, 40, 0xFF99A142u}, {50, 10, 0xFF992AC9u}, {0, 0, 0xFF990202u}, {63, 63, 0xFF99FDFDu}, {0, 63, 0xFF99FD02u},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(frame[64 * p.y + p.x], p.rgba) << p.x << ", " << p.y << ": " << std::hex << frame[64 * p.y + p.x];
  // Every pixel: red steps with x, green with y, one step of 255 / 64 a
  // pixel, the same along the other axis.
  int wrong = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint32_t v = frame[64 * y + x];
      wrong += (v & 0xFF) != (frame[x] & 0xFF) || (v >> 8 & 0xFF) != (frame[64 * y] >> 8 & 0xFF) ||
               (v >> 16) != 0xFF99u || (x > 0 && (v & 0xFF) <= (frame[64 * y + x - 1] & 0xFF));
    }
  EXPECT_EQ(wrong, 0);
}

// A fragment shader adds the colours of a uniform array from the edges of
// another on (x = 4, 17, 30, 45), in a loop of four turns, in the four ifs
// written out, with a nested if and its else (the colour halved below the
// edge in y), and as ?:. Row 5 at x = 2, 10, 20, 35 and 50: no colour, the
// first, two, three, all four; every sum is exact in binary.
TEST_F(HardwareProgramWindow, AFragmentShadersLoopOverUniformArraysAddsEveryTurn) {
  static const char vertex[] =
      "#version 110\nvarying vec2 v_pos;\n"
      "void main() { v_pos = gl_Vertex.xy; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
#define ZT_BANDS "#version 120\nuniform vec3 u_colours[4];\nuniform float u_edges[4];\nvarying vec2 v_pos;\n"
  struct Case {
    const char* what;
    const char* fragment;
    uint32_t row5[5];  // little-endian RGBA at x = 2, 10, 20, 35, 50
  };
  const Case cases[] = {
      {"a loop of four turns",
       ZT_BANDS "void main() { vec3 c = vec3(0.0);\n for (int i = 0; i < 4; ++i) {\n"
                "  if (v_pos.x >= u_edges[i]) c += u_colours[i];\n }\n gl_FragColor = vec4(c, 1.0); }\n",
       {0xFF000000u, 0xFF100040u, 0xFF304040u, 0xFF705060u, 0xFF8FAFDFu}},
      {"the four ifs written out",
       ZT_BANDS "void main() { vec3 c = vec3(0.0);\n if (v_pos.x >= u_edges[0]) c += u_colours[0];\n"
                " if (v_pos.x >= u_edges[1]) c += u_colours[1];\n if (v_pos.x >= u_edges[2]) c += u_colours[2];\n"
                " if (v_pos.x >= u_edges[3]) c += u_colours[3];\n gl_FragColor = vec4(c, 1.0); }\n",
       {0xFF000000u, 0xFF100040u, 0xFF304040u, 0xFF705060u, 0xFF8FAFDFu}},
      {"a nested if and its else",
       ZT_BANDS "void main() { vec3 c = vec3(0.0);\n for (int i = 0; i < 4; ++i) {\n"
                "  if (v_pos.x >= u_edges[i]) { if (v_pos.y >= u_edges[i]) c += u_colours[i];\n"
                "   else c += u_colours[i] * 0.5; }\n }\n gl_FragColor = vec4(c, 1.0); }\n",
       {0xFF000000u, 0xFF100040u, 0xFF202040u, 0xFF402850u, 0xFF50588Fu}},
      {"a ?: a turn",
       ZT_BANDS "void main() { vec3 c = vec3(0.0);\n for (int i = 0; i < 4; ++i)\n"
                "  c += v_pos.x >= u_edges[i] ? u_colours[i] : vec3(0.0);\n gl_FragColor = vec4(c, 1.0); }\n",
       {0xFF000000u, 0xFF100040u, 0xFF304040u, 0xFF705060u, 0xFF8FAFDFu}},
  };
#undef ZT_BANDS
  static const float colours[12] = {0.25f, 0, 0.0625f, 0, 0.25f, 0.125f, 0.125f, 0.0625f, 0.25f, 0.5f, 0.375f, 0.125f};
  static const float edges[4] = {4, 17, 30, 45};
  static const int xs[5] = {2, 10, 20, 35, 50};
  const auto getUniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  const auto uniform3fv = proc<PFNGLUNIFORM3FVPROC>("glUniform3fv");
  const auto uniform1fv = proc<PFNGLUNIFORM1FVPROC>("glUniform1fv");
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  pixelSpace64();
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLuint program = usedProgram(vertex, c.fragment);
    ASSERT_NE(program, 0u);
    uniform3fv(getUniformLocation(program, "u_colours"), 4, colours);
    uniform1fv(getUniformLocation(program, "u_edges"), 4, edges);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(64, 0);
    glVertex2f(64, 64);
    glVertex2f(0, 64);
    glEnd();
    glFinish();
    useProgram(0);
    deleteProgram(program);
    std::vector<uint32_t> frame(64 * 64, 0xEEEEEEEEu);
    glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(frame[64 * 5 + xs[k]], c.row5[k]) << "x " << xs[k] << ": " << std::hex << frame[64 * 5 + xs[k]];
  }
}

}  // namespace

namespace {

// A 64 x 64 quad whose corners carry texture coordinates 0 to 1, drawn in
// glBegin/glEnd, and the pixels at (16, 40) and (50, 10) after it.
std::pair<uint32_t, uint32_t> texturedQuadPixels() {
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  static const float corners[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  glBegin(GL_QUADS);
  for (const auto& k : corners) {
    glTexCoord2f(k[0] / 64, k[1] / 64);
    glVertex2f(k[0], k[1]);
  }
  glEnd();
  glFinish();
  std::vector<uint32_t> frame(64 * 64, 0xEEEEEEEEu);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  return {frame[64 * 40 + 16], frame[64 * 10 + 50]};
}

}  // namespace

// A program relinked while in use with a vertex shader that reads the
// texture coordinate, where the one before read the position alone, gets
// the coordinate at the next draw. The pixels are first the constant
// varying's, then those of the test above: (x + 0.5) / 64 and
// (y + 0.5) / 64.
TEST_F(HardwareProgramWindow, AProgramRelinkedInUseGetsTheAttributesItsNewVertexShaderReads) {
  static const char fragment[] =
      "#version 110\nvarying vec2 v;\nvoid main() { gl_FragColor = vec4(v, 0.25, 1.0); }\n";
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
  const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
  const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
  const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
  const auto detachShader = proc<PFNGLDETACHSHADERPROC>("glDetachShader");
  const auto getAttachedShaders = proc<PFNGLGETATTACHEDSHADERSPROC>("glGetAttachedShaders");
  const auto getShaderiv = proc<PFNGLGETSHADERIVPROC>("glGetShaderiv");
  const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
  pixelSpace64();
  const GLuint program = usedProgram(
      "#version 110\nvarying vec2 v;\n"
      "void main() { v = vec2(0.5, 0.75); gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
      fragment);
  ASSERT_NE(program, 0u);
  auto pixels = texturedQuadPixels();
  EXPECT_EQ(pixels.first, 0xFF40BF80u) << std::hex << pixels.first;
  GLuint shaders[2] = {};
  GLsizei count = 0;
  getAttachedShaders(program, 2, &count, shaders);
  for (GLsizei i = 0; i < count; ++i) {
    GLint type = 0;
    getShaderiv(shaders[i], GL_SHADER_TYPE, &type);
    if (type == GL_VERTEX_SHADER) detachShader(program, shaders[i]);
  }
  const GLuint reading = createShader(GL_VERTEX_SHADER);
  const char* text =
      "#version 110\nvarying vec2 v;\n"
      "void main() { v = gl_MultiTexCoord0.xy; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
  shaderSource(reading, 1, &text, nullptr);
  compileShader(reading);
  attachShader(program, reading);
  linkProgram(program);
  GLint linked = 0;
  getProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_EQ(linked, 1);
  pixels = texturedQuadPixels();
  useProgram(0);
  deleteProgram(program);
  EXPECT_EQ(pixels.first, 0xFF40A142u) << std::hex << pixels.first;
  EXPECT_EQ(pixels.second, 0xFF402AC9u) << std::hex << pixels.second;
}

// An ARB fragment program that writes result.color in parts gets each part
// to the pixel, in either order and from a sample written straight into
// part of the colour. A colour written early while a sample stays live
// takes a register of its own: the export reads it there. A vertex program
// passes the position, colour and coordinate on. The colour is
// (0.4, 0.8, 0.2, 1); texel (x, y) of the 2 x 2 texture is
// (10 + 40k, 20 + 40k, 30 + 40k, 40 + 40k), k = x + 2y; (16, 40) samples
// texel (0, 1), (50, 10) texel (1, 0).
TEST_F(HardwareProgramWindow, AnArbFragmentProgramsColourWrittenInPartsReachesThePixel) {
  const Case cases[] = {
      {"xyz, then w", "!!ARBfp1.0\nMAD result.color.xyz, fragment.color, 2, -0.2;\nMOV result.color.w, 0.4;\nEND\n",
       0x6633FF99u, 0x6633FF99u},
      {"w, then xyz", "!!ARBfp1.0\nMOV result.color.w, 0.4;\nMAD result.color.xyz, fragment.color, 2, -0.2;\nEND\n",
       0x6633FF99u, 0x6633FF99u},
      {"a sample straight into xyz",
       "!!ARBfp1.0\nTEX result.color.xyz, fragment.texcoord[0], texture[0], 2D;\nMOV result.color.w, 0.2;\nEND\n",
       0x336E645Au, 0x33463C32u},
      {"w first from a sample that stays live",
       "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nMOV result.color.w, t.x;\n"
       "ADD result.color.xyz, t, fragment.color.z;\nEND\n",
       0x5AA1978Du, 0x32796F65u},
  };
  const auto genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  const auto deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
  pixelSpace64();
  static const uint8_t texels[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glColor4f(0.4f, 0.8f, 0.2f, 1.0f);
  static const char vertex[] =
      "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\nDP4 result.position.x, mvp[0], vertex.position;\n"
      "DP4 result.position.y, mvp[1], vertex.position;\nDP4 result.position.z, mvp[2], vertex.position;\n"
      "DP4 result.position.w, mvp[3], vertex.position;\nMOV result.texcoord[0], vertex.texcoord[0];\n"
      "MOV result.color, vertex.color;\nEND\n";
  GLuint vertexProgram = 0;
  genPrograms(1, &vertexProgram);
  bindProgram(GL_VERTEX_PROGRAM_ARB, vertexProgram);
  programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(vertex)), vertex);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GLuint program = 0;
    genPrograms(1, &program);
    bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
    programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(c.text)),
                  c.text);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEnable(GL_VERTEX_PROGRAM_ARB);
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    const auto pixels = texturedQuadPixels();
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    deletePrograms(1, &program);
    EXPECT_EQ(pixels.first, c.at16x40) << std::hex << pixels.first;
    EXPECT_EQ(pixels.second, c.at50x10) << std::hex << pixels.second;
  }
  deletePrograms(1, &vertexProgram);
  glColor4f(1, 1, 1, 1);
  glDeleteTextures(1, &texture);
}

// Client-array draws with no colour array take the current colour as a
// constant: the same colour drawn again is not sent again, and every draw
// still shows the colour current at the draw, after another colour, after
// a GLSL program whose uniform the chip's vertex constants held in between,
// and in a new command buffer.
TEST_F(HardwareProgramWindow, ArrayDrawsShowTheCurrentColourWhetherOrNotItChanged) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  const auto getUniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  const auto uniform4f = proc<PFNGLUNIFORM4FPROC>("glUniform4f");
  pixelSpace64();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  float square[8] = {};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, square);
  auto drawAt = [&](float x, float y) {
    const float corners[8] = {x, y, x + 8, y, x + 8, y + 8, x, y + 8};
    std::memcpy(square, corners, sizeof square);
    glDrawArrays(GL_QUADS, 0, 4);
  };
  GLuint program = 0;
  struct Step {
    const char* what;
    int x, y;
    uint32_t rgba;  // little-endian RGBA at the square's centre
  };
  const Step steps[] = {
      {"first colour", 0, 0, 0xFF996633u},     {"same colour again", 16, 0, 0xFF996633u},
      {"another colour", 32, 0, 0xFF0000FFu},  {"the first colour back", 48, 0, 0xFF996633u},
      {"program's uniform", 0, 16, 0xFF00FF00u}, {"fixed function again", 16, 16, 0xFF996633u},
      {"new command buffer", 32, 16, 0xFF996633u}, {"only blue differs", 48, 16, 0xFF006633u},
  };
  for (const Step& s : steps) {
    const std::string what = s.what;
    if (what == "first colour" || what == "the first colour back") glColor4ub(0x33, 0x66, 0x99, 0xFF);
    if (what == "another colour") glColor4ub(0xFF, 0x00, 0x00, 0xFF);
    if (what == "only blue differs") glColor4ub(0x33, 0x66, 0x00, 0xFF);
    if (what == "program's uniform") {
      program = usedProgram("#version 110\nuniform vec4 u;\nvarying vec4 c;\n"
                            "void main() { c = u; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
                            "#version 110\nvarying vec4 c;\nvoid main() { gl_FragColor = c; }\n");
      ASSERT_NE(program, 0u);
      uniform4f(getUniformLocation(program, "u"), 0.0f, 1.0f, 0.0f, 1.0f);
    }
    if (what == "fixed function again") useProgram(0);
    if (what == "new command buffer") glFlush();
    drawAt(static_cast<float>(s.x), static_cast<float>(s.y));
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glFinish();
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (const Step& s : steps) {
    uint32_t pixel = 0;
    glReadPixels(s.x + 4, s.y + 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    EXPECT_EQ(pixel, s.rgba) << s.what;
  }
  deleteProgram(program);
}
