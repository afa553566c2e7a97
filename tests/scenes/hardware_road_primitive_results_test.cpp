// Results GL defines for primitives drawn through opengl32 on the installed
// machine with the chip drawing: depth values drawn and read back, the
// polygon offset's slope term, flat shading of clipped primitives, and
// programs and fixed-function changes reaching the very next draw. Each
// case reads pixels or values back and compares them with literal ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "gl_results_support.h"
#include "gl_state_support.h"
#include "scene_window.h"

namespace {

float depthAt(int x, int y) {
  float d = -1.0f;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
  return d;
}

int stencilAt(int x, int y) {
  unsigned char s = 0xEE;
  glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
  return s;
}

class PrimitiveResults : public SceneWindow {};

// Depth values draws leave are read back whatever way they came: quads at
// the window depths of the rows (z = 2d - 1 in the pixel-space viewport)
// drawn under GL_ALWAYS over a clear to 1.0 with nothing else changed
// between them, each read back as a float right after its draw, as a
// program checking each draw does (the read expands the clear; the next
// quad must still write), then the whole row at once as floats, 16-bit
// and 32-bit integers. 0.119111 is a value such a program read back as 0.0.
TEST_F(PrimitiveResults, DepthValuesDrawsWriteAreReadBackInEveryType) {
  struct Row {
    float depth;
    uint16_t asShort;
  } const rows[] = {{0.119111f, 7806}, {0.0f, 0}, {0.5f, 32768}, {0.987654f, 64726}, {1.0f, 65535},
                    {0.25f, 16384}, {0.731f, 47906}, {0.0625f, 4096}};
  constexpr int kRows = sizeof rows / sizeof rows[0];
  pixelSpace64();
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  for (int i = 0; i < kRows; ++i) {
    const float z = 2 * rows[i].depth - 1, x0 = static_cast<float>(4 * i), x1 = x0 + 4;
    glBegin(GL_QUADS);
    glVertex3f(x0, 8, z);
    glVertex3f(x1, 8, z);
    glVertex3f(x1, 24, z);
    glVertex3f(x0, 24, z);
    glEnd();
    EXPECT_NEAR(depthAt(4 * i + 1, 12), rows[i].depth, 1e-6f) << i;
  }
  glDisable(GL_DEPTH_TEST);
  EXPECT_FLOAT_EQ(depthAt(40, 12), 1.0f) << "beside the quads";
  float floats[kRows * 4];
  uint16_t shorts[kRows * 4];
  uint32_t ints[kRows * 4];
  std::memset(floats, 0xEE, sizeof floats);
  glReadPixels(0, 20, kRows * 4, 1, GL_DEPTH_COMPONENT, GL_FLOAT, floats);
  glReadPixels(0, 20, kRows * 4, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, shorts);
  glReadPixels(0, 20, kRows * 4, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, ints);
  for (int i = 0; i < kRows * 4; ++i) {
    const Row& r = rows[i / 4];
    EXPECT_NEAR(floats[i], r.depth, 1e-6f) << i;
    EXPECT_NEAR(shorts[i], r.asShort, 1) << i;
    // The 24-bit value widened to 32 bits: its top 16 bits are the short's.
    EXPECT_NEAR(static_cast<int>(ints[i] >> 16), r.asShort, 1) << i;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Depth and stencil values glDrawPixels writes in software land over what
// the chip drew before them, also over a quad drawn after earlier software
// writes and reads with its depth or stencil binding unchanged since. In a
// 256 x 160 pixel-space viewport, over several of the surface's tiles: an
// image at (153, 87) and a read, a quad at (200, 104), an image at (53, 120)
// and a read, a quad at (118, 125) - (127, 142), then an image of 52 x 45 at
// (99, 111) over that quad. Depth values are the steps'; stencil values are
// the images' bytes, and the quads' GL_INCR over the clear's 7.
TEST_F(PrimitiveResults, SoftwareDepthAndStencilImagesLandOverWhatTheChipDrewBefore) {
  struct Step {
    int x, y, w, h;
    bool image;  // glDrawPixels, else a quad
    float depth;
    unsigned char stencil;
  } const steps[] = {
      {153, 87, 35, 1, true, 0.0757f, 11},    {200, 104, 19, 5, false, 0.4927f, 8},
      {53, 120, 48, 30, true, 0.136f, 33},    {118, 125, 9, 17, false, 0.1851f, 8},
      {99, 111, 52, 45, true, 0.4089f, 55},
  };
  struct Probe {
    int x, y, step;  // the step whose value the pixel holds; -1 the clear's
  } const probes[] = {{120, 130, 4}, {126, 141, 4}, {99, 111, 4}, {150, 155, 4}, {160, 87, 0}, {210, 106, 1},
                      {53, 120, 2}, {98, 149, 2}, {240, 20, -1}};
  for (const bool stencil : {false, true}) {
    SCOPED_TRACE(stencil ? "stencil" : "depth");
    glViewport(0, 0, 256, 160);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 256, 0, 160, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearDepth(0.5);
    glClearStencil(7);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (stencil) {
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_ALWAYS, 0, 0xFF);
      glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    } else {
      glEnable(GL_DEPTH_TEST);
      glDepthFunc(GL_ALWAYS);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const Step& st : steps) {
      if (st.image) {
        const std::vector<float> depths(static_cast<size_t>(st.w * st.h), st.depth);
        const std::vector<unsigned char> bytes(static_cast<size_t>(st.w * st.h), st.stencil);
        glRasterPos2i(st.x, st.y);
        if (stencil)
          glDrawPixels(st.w, st.h, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, bytes.data());
        else
          glDrawPixels(st.w, st.h, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
        if (stencil) {
          EXPECT_EQ(stencilAt(st.x, st.y), st.stencil);
        } else {
          EXPECT_NEAR(depthAt(st.x, st.y), st.depth, 1e-6f);
        }
      } else {
        const float z = 2 * st.depth - 1;
        glBegin(GL_QUADS);
        glVertex3f(static_cast<float>(st.x), static_cast<float>(st.y), z);
        glVertex3f(static_cast<float>(st.x + st.w), static_cast<float>(st.y), z);
        glVertex3f(static_cast<float>(st.x + st.w), static_cast<float>(st.y + st.h), z);
        glVertex3f(static_cast<float>(st.x), static_cast<float>(st.y + st.h), z);
        glEnd();
      }
    }
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    for (const Probe& p : probes) {
      if (stencil) {
        EXPECT_EQ(stencilAt(p.x, p.y), p.step < 0 ? 7 : steps[p.step].stencil) << p.x << ", " << p.y;
      } else {
        EXPECT_NEAR(depthAt(p.x, p.y), p.step < 0 ? 0.5f : steps[p.step].depth, 1e-6f) << p.x << ", " << p.y;
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Under glPolygonMode(GL_LINE) a quad and a polygon show their four sides
// and no diagonal, with no edge flag given: the square (10.5, 10.5) -
// (50.5, 50.5) between glBegin and glEnd, from a vertex array, and as an
// indexed array draw. Its sides are row 10, row 50, column 10 and column 50;
// (30, 30), (20, 40) and (40, 20) lie on its diagonals.
TEST_F(PrimitiveResults, QuadsAndPolygonsDrawnAsLinesShowTheirSidesAndNoDiagonal) {
  enum Source { kBeginEnd, kArray, kIndexed };
  struct Row {
    const char* what;
    GLenum mode;
    Source source;
  } const rows[] = {
      {"a quad between glBegin and glEnd", GL_QUADS, kBeginEnd},
      {"a quad from a vertex array", GL_QUADS, kArray},
      {"a quad from indices", GL_QUADS, kIndexed},
      {"a polygon between glBegin and glEnd", GL_POLYGON, kBeginEnd},
  };
  const float corners[4][2] = {{10.5f, 10.5f}, {50.5f, 10.5f}, {50.5f, 50.5f}, {10.5f, 50.5f}};
  const GLushort indices[4] = {0, 1, 2, 3};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pixelSpace64();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor3f(1, 1, 1);
    if (r.source == kBeginEnd) {
      glBegin(r.mode);
      for (const auto& c : corners) glVertex2f(c[0], c[1]);
      glEnd();
    } else {
      glEnableClientState(GL_VERTEX_ARRAY);
      glVertexPointer(2, GL_FLOAT, 0, corners);
      if (r.source == kArray)
        glDrawArrays(r.mode, 0, 4);
      else
        glDrawElements(r.mode, 4, GL_UNSIGNED_SHORT, indices);
      glDisableClientState(GL_VERTEX_ARRAY);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFinish();
    for (const auto& side : {std::pair{30, 10}, std::pair{30, 50}, std::pair{10, 30}, std::pair{50, 30}})
      EXPECT_EQ(rgbaAt(side.first, side.second), 0xFFFFFFFFu) << side.first << ", " << side.second;
    for (const auto& inside : {std::pair{30, 30}, std::pair{20, 40}, std::pair{40, 20}, std::pair{21, 21}})
      EXPECT_EQ(rgbaAt(inside.first, inside.second), 0u) << inside.first << ", " << inside.second;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glPolygonOffset(factor, 0) moves a sloped polygon's depth by factor times
// its largest depth slope, filled or drawn as lines or points under the
// offset enable of that polygon mode. Filled quads span x 0-64 (or y 0-64)
// with z from -0.5 to 0.5, window depth 0.25 to 0.75: a slope of 1/128 a
// pixel, so at pixel (32, 32) the depth is 0.50390625 before the offset. The
// outlined quad has its corners on the pixel centres 0.5 and 63.5: a slope
// of 1/126, 0.50396825 on its bottom side at (32, 0), 0.25 at its corner
// (0, 0). A flat quad (slope 0) moves nothing by the factor.
TEST_F(PrimitiveResults, ThePolygonOffsetsSlopeTermMovesASlopedPolygon) {
  enum Slope { kAlongX, kAlongY, kFlat };
  struct Row {
    const char* what;
    GLenum polygonMode, enable;  // the offset enable turned on; 0: none
    Slope slope;
    float factor;
    int x, y;
    float depth;
  } const rows[] = {
      {"factor 4 along x", GL_FILL, GL_POLYGON_OFFSET_FILL, kAlongX, 4.0f, 32, 32, 0.53515625f},
      {"factor -2 along x", GL_FILL, GL_POLYGON_OFFSET_FILL, kAlongX, -2.0f, 32, 32, 0.48828125f},
      {"factor 8 along y", GL_FILL, GL_POLYGON_OFFSET_FILL, kAlongY, 8.0f, 32, 32, 0.56640625f},
      {"factor 1 along y", GL_FILL, GL_POLYGON_OFFSET_FILL, kAlongY, 1.0f, 32, 32, 0.51171875f},
      {"offset off: factor 4 moves nothing", GL_FILL, 0, kAlongX, 4.0f, 32, 32, 0.50390625f},
      {"a flat quad at 0.5: the slope is 0", GL_FILL, GL_POLYGON_OFFSET_FILL, kFlat, 4.0f, 32, 32, 0.5f},
      {"outlined, factor 4 with the line enable", GL_LINE, GL_POLYGON_OFFSET_LINE, kAlongX, 4.0f, 32, 0, 0.53571428f},
      {"outlined, only the fill enable: no move", GL_LINE, GL_POLYGON_OFFSET_FILL, kAlongX, 4.0f, 32, 0, 0.50396825f},
      {"corners, factor 4 with the point enable", GL_POINT, GL_POLYGON_OFFSET_POINT, kAlongX, 4.0f, 0, 0, 0.28174603f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pixelSpace64();
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glPolygonMode(GL_FRONT_AND_BACK, r.polygonMode);
    if (r.enable) glEnable(r.enable);
    glPolygonOffset(r.factor, 0.0f);
    const float lo = r.slope == kFlat ? 0.0f : -0.5f, hi = r.slope == kFlat ? 0.0f : 0.5f;
    const float e0 = r.polygonMode == GL_FILL ? 0.0f : 0.5f, e1 = r.polygonMode == GL_FILL ? 64.0f : 63.5f;
    glBegin(GL_QUADS);
    if (r.slope == kAlongY) {
      glVertex3f(e0, e0, lo);
      glVertex3f(e1, e0, lo);
      glVertex3f(e1, e1, hi);
      glVertex3f(e0, e1, hi);
    } else {
      glVertex3f(e0, e0, lo);
      glVertex3f(e1, e0, hi);
      glVertex3f(e1, e1, hi);
      glVertex3f(e0, e1, lo);
    }
    glEnd();
    if (r.enable) glDisable(r.enable);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_DEPTH_TEST);
    EXPECT_NEAR(depthAt(r.x, r.y), r.depth, 2e-6f);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Under GL_FLAT a clipped primitive takes the colour of its provoking
// vertex, never one of the vertices the clipper made: the last vertex of a
// triangle (and of each strip triangle and each quad), the first of a
// polygon. The provoking vertex is green (0, 1, 0), the others red and
// blue. Primitives cross the far plane (z 3 lies beyond it), a user clip
// plane at x = 32 (keeping x >= 32) or the window's left edge.
TEST_F(PrimitiveResults, FlatShadingOfAClippedPrimitiveTakesTheProvokingVertexsColour) {
  enum Clip { kFar, kUserPlane, kLeftEdge };
  struct V {
    float x, y, z;
    int colour;  // 0 red, 1 green, 2 blue
  };
  struct Row {
    const char* what;
    GLenum mode;
    Clip clip;
    int count;
    V v[5];
    int x, y;  // a pixel inside the part that stays
  } const rows[] = {
      {"a triangle beyond the far plane", GL_TRIANGLES, kFar, 3,
       {{4, 4, 0, 0}, {60, 4, 3, 2}, {4, 60, 0, 1}}, 8, 8},
      {"a triangle across the user plane", GL_TRIANGLES, kUserPlane, 3,
       {{4, 4, 0, 2}, {60, 4, 0, 0}, {4, 60, 0, 1}}, 36, 8},
      {"a triangle across the window's left edge", GL_TRIANGLES, kLeftEdge, 3,
       {{-40, 4, 0, 0}, {60, 4, 0, 2}, {-40, 60, 0, 1}}, 2, 8},
      {"a strip's second triangle across the far plane", GL_TRIANGLE_STRIP, kFar, 4,
       {{4, 4, 0, 0}, {4, 60, 0, 2}, {60, 4, 3, 2}, {60, 60, 3, 1}}, 20, 50},
      {"a quad beyond the far plane", GL_QUADS, kFar, 4,
       {{4, 4, 0, 0}, {60, 4, 3, 2}, {60, 60, 3, 2}, {4, 60, 0, 1}}, 8, 30},
      {"a polygon across the user plane", GL_POLYGON, kUserPlane, 4,
       {{60, 4, 0, 1}, {60, 60, 0, 0}, {4, 60, 0, 2}, {4, 4, 0, 2}}, 40, 30},
  };
  static const float kColours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pixelSpace64();
    glShadeModel(GL_FLAT);
    const double plane[4] = {1, 0, 0, -32};
    if (r.clip == kUserPlane) {
      glClipPlane(GL_CLIP_PLANE0, plane);
      glEnable(GL_CLIP_PLANE0);
    }
    glBegin(r.mode);
    for (int i = 0; i < r.count; ++i) {
      glColor3fv(kColours[r.v[i].colour]);
      glVertex3f(r.v[i].x, r.v[i].y, r.v[i].z);
    }
    glEnd();
    glDisable(GL_CLIP_PLANE0);
    glShadeModel(GL_SMOOTH);
    glFinish();
    EXPECT_EQ(rgbaAt(r.x, r.y), 0xFF00FF00u);
    if (r.clip == kUserPlane) EXPECT_EQ(rgbaAt(20, 8), 0u) << "left of the plane";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A program or fixed-function state chosen between two draws reaches the
// second draw with nothing (no glClear, no glFinish) between: each step
// draws one 8 x 8 quad in a fresh place and every quad is read at the end.
// Steps: fixed-function red; a GLSL program writing green; a second GLSL
// program writing blue; back to fixed function (white); a texture enabled
// with GL_REPLACE (its one texel yellow); GL_MODULATE by a grey vertex
// colour; texturing off and an ARB fragment program writing magenta; a
// second ARB program bound while enabled, writing cyan; fragment programs
// off (white again).
TEST_F(PrimitiveResults, AProgramOrStateChosenBetweenDrawsReachesTheNextDraw) {
  const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
  const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
  const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
  const auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
  const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto genProgramsArb = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgramArb = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programStringArb = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  ASSERT_TRUE(createShader && shaderSource && compileShader && createProgram && attachShader && linkProgram &&
              getProgramiv && useProgram && genProgramsArb && bindProgramArb && programStringArb);
  auto glsl = [&](const char* fragment) {
    const GLuint program = createProgram();
    const char* vertex = "void main() { gl_Position = ftransform(); }";
    for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint s = createShader(type);
      shaderSource(s, 1, &text, nullptr);
      compileShader(s);
      attachShader(program, s);
    }
    linkProgram(program);
    GLint linked = 0;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, 1) << fragment;
    return program;
  };
  const GLuint green = glsl("void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }");
  const GLuint blue = glsl("void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }");
  GLuint arb[2] = {0, 0};
  genProgramsArb(2, arb);
  const char* arbTexts[2] = {"!!ARBfp1.0\nMOV result.color, {1, 0, 1, 1};\nEND\n",
                             "!!ARBfp1.0\nMOV result.color, {0, 1, 1, 1};\nEND\n"};
  for (int k = 0; k < 2; ++k) {
    bindProgramArb(GL_FRAGMENT_PROGRAM_ARB, arb[k]);
    programStringArb(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                     static_cast<GLsizei>(std::strlen(arbTexts[k])), arbTexts[k]);
  }
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint32_t yellow = 0xFF00FFFFu;
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &yellow);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  pixelSpace64();
  glFinish();
  int step = 0;
  auto draw = [&step]() {
    const float x = static_cast<float>(10 * (step % 6)), y = static_cast<float>(10 * (step / 6));
    glBegin(GL_QUADS);
    glTexCoord2f(0.5f, 0.5f);
    glVertex2f(x, y);
    glVertex2f(x + 8, y);
    glVertex2f(x + 8, y + 8);
    glVertex2f(x, y + 8);
    glEnd();
    ++step;
  };
  glColor3f(1, 0, 0);
  draw();
  useProgram(green);
  draw();
  useProgram(blue);
  draw();
  useProgram(0);
  glColor3f(1, 1, 1);
  draw();
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  draw();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor3ub(128, 128, 128);
  draw();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  bindProgramArb(GL_FRAGMENT_PROGRAM_ARB, arb[0]);
  draw();
  bindProgramArb(GL_FRAGMENT_PROGRAM_ARB, arb[1]);
  draw();
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  glColor3f(1, 1, 1);
  draw();
  glFinish();
  const uint32_t expected[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF00FFFFu,
                               0xFF008080u, 0xFFFF00FFu, 0xFFFFFF00u, 0xFFFFFFFFu};
  ASSERT_EQ(step, static_cast<int>(sizeof expected / sizeof expected[0]));
  for (int i = 0; i < step; ++i) {
    const int x = 10 * (i % 6) + 4, y = 10 * (i / 6) + 4;
    EXPECT_TRUE(nearRgba(rgbaAt(x, y), expected[i])) << "step " << i << ": " << std::hex << rgbaAt(x, y);
  }
  EXPECT_EQ(rgbaAt(9, 4), 0u) << "between the quads";
  useProgram(0);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

// A quad strip drawn as lines shows the sides of its quads and no diagonal,
// whichever way it is drawn. Flat shading gives each quad's sides the colour
// of the quad's last vertex (vertex 2k + 3 of quad k): the strip's vertices
// are red except vertex 3 (green) and vertex 5 (blue), so quad 0 (x 10-30)
// has green sides and quad 1 (x 30-50) blue ones, and the side the two
// share is blue, drawn last by quad 1. The arrays hold a seventh vertex
// (60.5, 10.5) that completes no quad: the array rows draw 7 and nothing
// reaches it.
TEST_F(PrimitiveResults, QuadStripsDrawnAsLinesShowTheirQuadsSidesAndNoDiagonal) {
  enum Source { kBeginEnd, kArray, kIndexed, kList, kMultiDraw };
  struct Row {
    const char* what;
    Source source;
  } const rows[] = {
      {"between glBegin and glEnd", kBeginEnd}, {"from a vertex array", kArray}, {"from indices", kIndexed},
      {"from a display list", kList},           {"from glMultiDrawArrays", kMultiDraw},
  };
  const float corners[7][2] = {{10.5f, 10.5f}, {10.5f, 50.5f}, {30.5f, 10.5f}, {30.5f, 50.5f},
                               {50.5f, 10.5f}, {50.5f, 50.5f}, {60.5f, 10.5f}};
  const float colours[7][3] = {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
  const GLushort indices[7] = {0, 1, 2, 3, 4, 5, 6};
  const auto multiDrawArrays = proc<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays");
  ASSERT_NE(multiDrawArrays, nullptr);
  const struct {
    int x, y;
    uint32_t rgba;
  } pixels[] = {
      // quad 0's own sides: bottom, top, left
      {20, 10, 0xFF00FF00u}, {20, 50, 0xFF00FF00u}, {10, 30, 0xFF00FF00u},
      // the shared side, then quad 1's bottom, top and right
      {30, 30, 0xFFFF0000u}, {40, 10, 0xFFFF0000u}, {40, 50, 0xFFFF0000u}, {50, 30, 0xFFFF0000u},
      // on either diagonal of each quad: nothing
      {20, 30, 0u}, {15, 20, 0u}, {25, 20, 0u}, {40, 30, 0u}, {35, 20, 0u}, {45, 20, 0u},
      // toward the seventh vertex: nothing
      {55, 10, 0u}, {55, 20, 0u},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pixelSpace64();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glShadeModel(GL_FLAT);
    GLuint list = 0;
    if (r.source == kBeginEnd || r.source == kList) {
      if (r.source == kList) {
        list = glGenLists(1);
        glNewList(list, GL_COMPILE);
      }
      glBegin(GL_QUAD_STRIP);
      for (int i = 0; i < 6; ++i) {
        glColor3fv(colours[i]);
        glVertex2fv(corners[i]);
      }
      glEnd();
      if (r.source == kList) {
        glEndList();
        glCallList(list);
        glDeleteLists(list, 1);
      }
    } else {
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glVertexPointer(2, GL_FLOAT, 0, corners);
      glColorPointer(3, GL_FLOAT, 0, colours);
      const GLint first = 0;
      const GLsizei count = 7;
      if (r.source == kArray) glDrawArrays(GL_QUAD_STRIP, 0, 7);
      if (r.source == kIndexed) glDrawElements(GL_QUAD_STRIP, 7, GL_UNSIGNED_SHORT, indices);
      if (r.source == kMultiDraw) multiDrawArrays(GL_QUAD_STRIP, &first, &count, 1);
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
    }
    glShadeModel(GL_SMOOTH);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFinish();
    for (const auto& p : pixels) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
