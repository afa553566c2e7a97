// Results GL defines, drawn and read through opengl32 on the installed
// machine with the chip doing its part, as programs written against GL's
// rules check them: each case reads pixels or values back and compares
// them with literal ones.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gl_state_support.h"
#include "gl_results_support.h"
#include "scene_window.h"

namespace {

// Counter-clockwise (front-facing) or clockwise (back-facing) quad.
void quad(float x0, float y0, float x1, float y1, bool front = true) {
  glBegin(GL_QUADS);
  if (front) {
    glVertex2f(x0, y0);
    glVertex2f(x1, y0);
    glVertex2f(x1, y1);
    glVertex2f(x0, y1);
  } else {
    glVertex2f(x0, y0);
    glVertex2f(x0, y1);
    glVertex2f(x1, y1);
    glVertex2f(x1, y0);
  }
  glEnd();
}

int stencilAt(int x, int y) {
  unsigned char s = 0xEE;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
  return s;
}

class GlResults : public SceneWindow {
 protected:
  // The program of a vertex and a fragment shader's texts, compiled and
  // linked through the GL 2.0 entry points; 0 when it does not link.
  GLuint linkedProgram(const char* vertex, const char* fragment) {
    const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
    const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    if (!createShader || !shaderSource || !compileShader || !createProgram || !attachShader || !linkProgram ||
        !getProgramiv)
      return 0;
    const GLuint program = createProgram();
    for (int k = 0; k < 2; ++k) {
      const GLuint shader = createShader(k == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
      const char* text = k == 0 ? vertex : fragment;
      shaderSource(shader, 1, &text, nullptr);
      compileShader(shader);
      attachShader(program, shader);
    }
    linkProgram(program);
    GLint linked = 0;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == 1 ? program : 0;
  }
};

// Stencil values that draws write are read back as GL_STENCIL_INDEX: the
// reference of glStencilOp(GL_REPLACE), and with the GL 2.0 separate state
// each face's own reference (front 5, back 9), a face whose operation keeps
// leaving the value below. The window's stencil surface lies beside its
// depth surface: the draws and the read must both reach it.
TEST_F(GlResults, StencilValuesDrawsWriteAreReadBack) {
  pixelSpace64();
  const auto opSeparate = proc<PFNGLSTENCILOPSEPARATEPROC>("glStencilOpSeparate");
  const auto funcSeparate = proc<PFNGLSTENCILFUNCSEPARATEPROC>("glStencilFuncSeparate");
  ASSERT_TRUE(opSeparate && funcSeparate);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 53, 0xFF);
  glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
  quad(0, 0, 16, 16);
  funcSeparate(GL_FRONT, GL_ALWAYS, 5, 0xFF);
  funcSeparate(GL_BACK, GL_ALWAYS, 9, 0xFF);
  opSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_REPLACE);
  opSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_REPLACE);
  quad(20, 0, 36, 16, true);
  quad(40, 0, 56, 16, false);
  // Over the first quad: the front face keeps, the back face replaces.
  opSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP);
  quad(0, 8, 16, 16, true);
  quad(8, 0, 16, 8, false);
  glDisable(GL_STENCIL_TEST);
  glFinish();
  struct Pixel {
    int x, y, stencil;
  } const pixels[] = {
      {2, 2, 53}, {15, 15, 53}, {2, 12, 53}, {12, 4, 9}, {16, 4, 0}, {22, 2, 5}, {35, 15, 5}, {42, 2, 9},
      {55, 15, 9}, {38, 8, 0}, {60, 30, 0},
  };
  for (const Pixel& p : pixels) EXPECT_EQ(stencilAt(p.x, p.y), p.stencil) << p.x << ", " << p.y;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

float depthAt(int x, int y) {
  float d = -1.0f;
  glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
  return d;
}

// Depth and stencil values that clears, draws and the pixel paths leave are
// read back, with no draw between a clear and its read: a clear to 0.25 and
// to stencil 53; a quad at depth 0.75; glDrawPixels of depth under GL_LESS
// (0.5 over 0.25 fails, over 0.75 passes) and of stencil bytes, unsigned and
// signed; glCopyPixels of both.
TEST_F(GlResults, DepthAndStencilValuesAreReadBackAfterClearsDrawsAndPixelPaths) {
  pixelSpace64();
  glClearDepth(0.25);
  glClearStencil(53);
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  EXPECT_FLOAT_EQ(depthAt(5, 5), 0.25f);
  EXPECT_EQ(stencilAt(5, 5), 53);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glBegin(GL_QUADS);
  for (const float* v : {(const float[]){32, 0}, (const float[]){64, 0}, (const float[]){64, 64},
                         (const float[]){32, 64}})
    glVertex3f(v[0], v[1], 0.5f);
  glEnd();
  EXPECT_NEAR(depthAt(40, 5), 0.75f, 1e-6f);
  EXPECT_FLOAT_EQ(depthAt(5, 5), 0.25f);
  glDepthFunc(GL_LESS);
  const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  glRasterPos2i(10, 10);
  glDrawPixels(2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, half);
  glRasterPos2i(40, 10);
  glDrawPixels(2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, half);
  EXPECT_FLOAT_EQ(depthAt(11, 11), 0.25f) << "0.5 is not less than 0.25";
  EXPECT_FLOAT_EQ(depthAt(41, 11), 0.5f) << "0.5 is less than 0.75";
  glDepthFunc(GL_ALWAYS);
  glRasterPos2i(20, 20);
  glCopyPixels(40, 10, 2, 2, GL_DEPTH);
  EXPECT_FLOAT_EQ(depthAt(21, 21), 0.5f);
  EXPECT_FLOAT_EQ(depthAt(22, 21), 0.25f);
  glDisable(GL_DEPTH_TEST);
  const unsigned char bytes[4] = {7, 8, 9, 10};
  const signed char signedBytes[4] = {3, 4, 5, 6};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2i(10, 30);
  glDrawPixels(2, 2, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, bytes);
  glRasterPos2i(20, 30);
  glDrawPixels(2, 2, GL_STENCIL_INDEX, GL_BYTE, signedBytes);
  glRasterPos2i(30, 30);
  glCopyPixels(10, 30, 2, 2, GL_STENCIL);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct Pixel {
    int x, y, stencil;
  } const pixels[] = {{10, 30, 7}, {11, 30, 8}, {10, 31, 9}, {11, 31, 10}, {20, 30, 3}, {21, 31, 6},
                      {30, 30, 7}, {31, 31, 10}, {12, 30, 53}, {5, 5, 53}};
  for (const Pixel& p : pixels) EXPECT_EQ(stencilAt(p.x, p.y), p.stencil) << p.x << ", " << p.y;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The window's depth and stencil buffers are surfaces of their own: a
// clear of one leaves the other working. After each order of clearing
// depth and stencil, a red quad at depth 0.25 and then a green one at 0.75
// over it under GL_LESS leave red where they overlap, and both write the
// stencil reference where they pass (green only outside the red).
TEST_F(GlResults, DepthAndStencilBothWorkAfterEitherIsCleared) {
  struct Row {
    const char* what;
    GLbitfield first, second;
  } const rows[] = {
      {"depth and stencil together", GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, 0},
      {"depth, then stencil", GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT},
      {"stencil, then depth", GL_STENCIL_BUFFER_BIT, GL_DEPTH_BUFFER_BIT},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pixelSpace64();
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(r.first);
    if (r.second) glClear(r.second);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glColor3f(1, 0, 0);
    quad(0, 0, 32, 32);  // at z 0: depth 0.5
    glBegin(GL_QUADS);   // at depth 0.75
    glColor3f(0, 1, 0);
    for (const float* v : {(const float[]){16, 16}, (const float[]){48, 16}, (const float[]){48, 48},
                           (const float[]){16, 48}})
      glVertex3f(v[0], v[1], 0.5f);
    glEnd();
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_DEPTH_TEST);
    glFinish();
    EXPECT_EQ(rgbaAt(8, 8), 0xFF0000FFu);
    EXPECT_EQ(rgbaAt(24, 24), 0xFF0000FFu) << "the far quad passed over the near one";
    EXPECT_EQ(rgbaAt(40, 40), 0xFF00FF00u);
    EXPECT_EQ(stencilAt(8, 8), 1);
    EXPECT_EQ(stencilAt(24, 24), 1);
    EXPECT_EQ(stencilAt(40, 40), 1);
    EXPECT_EQ(stencilAt(56, 56), 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Under glPolygonMode(GL_LINE) a side is drawn only when the edge flag of
// its first corner is true: the triangle (10.5, 10.5), (50.5, 10.5),
// (10.5, 50.5) with the flags as the rows give them (glEdgeFlag before each
// corner, the edge-flag state set once before glBegin, or an edge-flag
// array drawn with glDrawArrays). The bottom side is row 10 from x 10, the
// left side column 10 from y 11, the long side passes (30, 30).
TEST_F(GlResults, EdgeFlagsChooseThePolygonSidesDrawnAsLines) {
  enum Source { kPerCorner, kState, kArray };
  struct Row {
    const char* what;
    Source source;
    GLboolean flags[3];
    bool bottom, hypotenuse, left;
  } const rows[] = {
      {"first and last corners' flags", kPerCorner, {GL_TRUE, GL_FALSE, GL_TRUE}, true, false, true},
      {"the second corner's flag alone", kPerCorner, {GL_FALSE, GL_TRUE, GL_FALSE}, false, true, false},
      {"the first corner's flag alone", kPerCorner, {GL_TRUE, GL_FALSE, GL_FALSE}, true, false, false},
      {"the flag state false before glBegin", kState, {GL_FALSE, GL_FALSE, GL_FALSE}, false, false, false},
      {"the flag state true before glBegin", kState, {GL_TRUE, GL_TRUE, GL_TRUE}, true, true, true},
      {"an edge-flag array, the last side hidden", kArray, {GL_TRUE, GL_TRUE, GL_FALSE}, true, true, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pixelSpace64();
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glColor3f(1, 1, 1);
    const float corners[3][2] = {{10.5f, 10.5f}, {50.5f, 10.5f}, {10.5f, 50.5f}};
    if (r.source == kArray) {
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_EDGE_FLAG_ARRAY);
      glVertexPointer(2, GL_FLOAT, 0, corners);
      glEdgeFlagPointer(0, r.flags);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      glDisableClientState(GL_EDGE_FLAG_ARRAY);
      glDisableClientState(GL_VERTEX_ARRAY);
    } else {
      if (r.source == kState) glEdgeFlag(r.flags[0]);
      glBegin(GL_TRIANGLES);
      for (int i = 0; i < 3; ++i) {
        if (r.source == kPerCorner) glEdgeFlag(r.flags[i]);
        glVertex2f(corners[i][0], corners[i][1]);
      }
      glEnd();
    }
    glEdgeFlag(GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glFinish();
    const uint32_t white = 0xFFFFFFFFu;
    EXPECT_EQ(rgbaAt(30, 10), r.bottom ? white : 0u) << "bottom";
    EXPECT_EQ(rgbaAt(49, 10), r.bottom ? white : 0u) << "bottom";
    EXPECT_EQ(rgbaAt(10, 30), r.left ? white : 0u) << "left";
    EXPECT_EQ(rgbaAt(10, 49), r.left ? white : 0u) << "left";
    EXPECT_EQ(rgbaAt(30, 30) | rgbaAt(29, 30) | rgbaAt(30, 31) | rgbaAt(31, 30) | rgbaAt(30, 29),
              r.hypotenuse ? white : 0u)
        << "long side";
    EXPECT_EQ(rgbaAt(20, 20), 0u) << "inside";
    EXPECT_EQ(rgbaAt(8, 8) | rgbaAt(52, 12) | rgbaAt(12, 52), 0u) << "outside";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The implementation limits GL sets a floor for: at least 4 sub-pixel
// bits; GL 1.4's largest texture LOD bias, read as an integer and a float.
TEST_F(GlResults, LimitsMeetGlsFloors) {
  GLint subpixel = -1;
  glGetIntegerv(GL_SUBPIXEL_BITS, &subpixel);
  EXPECT_EQ(subpixel, 4);
  GLfloat bias = -1.0f;
  glGetFloatv(GL_MAX_TEXTURE_LOD_BIAS, &bias);
  EXPECT_EQ(bias, 12.0f);
  GLint biasInt = -1;
  glGetIntegerv(GL_MAX_TEXTURE_LOD_BIAS, &biasInt);
  EXPECT_EQ(biasInt, 12);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Under a zoom below 1 each window pixel whose centre lies in an image
// pixel's zoomed rectangle takes that one image pixel: an image of
// alternating black and white columns (and, one row in two, grey and red
// ones) drawn or copied at 0.5 from (10, 10) lands at x 10-13, y 10-13 as
// the odd columns of the odd rows, never their average. Pixels beside the
// rectangle stay black.
TEST_F(GlResults, AZoomBelowOneTakesOneImagePixelForEachWindowPixel) {
  pixelSpace64();
  unsigned char image[8 * 8 * 4];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      unsigned char* p = image + 4 * (8 * y + x);
      const bool odd = x & 1;
      if (y & 1) {
        p[0] = odd ? 255 : 0, p[1] = odd ? 255 : 0, p[2] = odd ? 255 : 0, p[3] = 255;
      } else {
        p[0] = odd ? 200 : 90, p[1] = odd ? 0 : 90, p[2] = odd ? 0 : 90, p[3] = 255;
      }
    }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glRasterPos2i(40, 40);
  glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image);
  glPixelZoom(0.5f, 0.5f);
  glRasterPos2i(10, 10);
  glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image);
  glRasterPos2i(30, 10);
  glCopyPixels(40, 40, 8, 8, GL_COLOR);
  glPixelZoom(1.0f, 1.0f);
  glFinish();
  for (int x0 : {10, 30})
    for (int y = 9; y <= 14; ++y)
      for (int x = x0 - 1; x <= x0 + 4; ++x) {
        const bool inside = x >= x0 && x < x0 + 4 && y >= 10 && y < 14;
        EXPECT_EQ(rgbaAt(x, y), inside ? 0xFFFFFFFFu : 0u) << (x0 == 10 ? "drawn " : "copied ") << x << ", " << y;
      }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// On the window's default double-buffered format (which does not swap by
// copying) the front buffer holds the frame SwapBuffers showed, while the
// back buffer takes the next one: glReadBuffer(GL_FRONT) reads the red
// frame with its blue box while the back is cleared green, then the second
// frame (green with a white box) after the second swap.
TEST_F(GlResults, TheFrontBufferHoldsTheFrameTheSwapShowed) {
  PIXELFORMATDESCRIPTOR pfd = {};
  ASSERT_TRUE(DescribePixelFormat(hdc_, GetPixelFormat(hdc_), sizeof pfd, &pfd));
  ASSERT_TRUE(pfd.dwFlags & PFD_DOUBLEBUFFER);
  ASSERT_FALSE(pfd.dwFlags & PFD_SWAP_COPY);
  pixelSpace64();
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(0, 0, 1);
  quad(8, 8, 24, 20);
  ASSERT_TRUE(SwapBuffers(hdc_));
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);
  quad(40, 40, 48, 48);
  glFinish();
  struct Pixel {
    int x, y;
    uint32_t rgba;
  };
  const Pixel first[] = {{8, 8, 0xFFFF0000u}, {23, 19, 0xFFFF0000u}, {7, 8, 0xFF0000FFu}, {24, 19, 0xFF0000FFu},
                         {44, 44, 0xFF0000FFu}, {60, 60, 0xFF0000FFu}};
  const Pixel second[] = {{8, 8, 0xFF00FF00u}, {44, 44, 0xFFFFFFFFu}, {39, 44, 0xFF00FF00u}, {60, 60, 0xFF00FF00u}};
  glReadBuffer(GL_FRONT);
  for (const Pixel& p : first) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << "front after the first swap " << p.x << ", " << p.y;
  glReadBuffer(GL_BACK);
  for (const Pixel& p : second) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << "back " << p.x << ", " << p.y;
  ASSERT_TRUE(SwapBuffers(hdc_));
  glReadBuffer(GL_FRONT);
  for (const Pixel& p : second) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << "front after the second swap " << p.x << ", " << p.y;
  glReadBuffer(GL_BACK);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace

// The colour a face shows under two-sided colour selection: the front
// colours on front faces, the back colours on back faces, and the front
// colours on both while selection is off. Cases: an ARB vertex program
// writing result.color.front and .back (primary and secondary, summed by the
// colour sum), a GLSL program writing gl_FrontColor and gl_BackColor, and
// fixed-function lighting with GL_LIGHT_MODEL_TWO_SIDE: the light model's
// ambient (1, 1, 1) times each face's ambient material, and with separate
// specular the back's specular from a light the back faces (the normal
// points away from the viewer, so the front takes no specular).
TEST_F(GlResults, TwoSidedColourSelectionShowsEachFacesColours) {
  enum Road { kArb, kGlsl, kLighting, kLightingSpecular };
  struct Case {
    const char* what;
    Road road;
    bool twoSided;
    uint32_t front, back;
  } const cases[] = {
      {"ARB vertex program, two-sided", kArb, true, 0xFF0000FFu, 0xFFFF6600u},
      {"ARB vertex program, one-sided", kArb, false, 0xFF0000FFu, 0xFF0000FFu},
      {"GLSL, two-sided", kGlsl, true, 0xFF00FF00u, 0xFFFF0066u},
      {"GLSL, one-sided", kGlsl, false, 0xFF00FF00u, 0xFF00FF00u},
      {"lighting, two-sided", kLighting, true, 0xFF0000FFu, 0xFFFF0000u},
      {"lighting, one-sided", kLighting, false, 0xFF0000FFu, 0xFF0000FFu},
      {"lighting with separate specular, two-sided", kLightingSpecular, true, 0xFF0000FFu, 0xFFFFFF00u},
  };
  const auto genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  const auto deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
  const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
  const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
  const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
  const auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
  const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  ASSERT_TRUE(genPrograms && bindProgram && programString && createShader && useProgram);
  static const char arb[] =
      "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\nDP4 result.position.x, mvp[0], vertex.position;\n"
      "DP4 result.position.y, mvp[1], vertex.position;\nDP4 result.position.z, mvp[2], vertex.position;\n"
      "DP4 result.position.w, mvp[3], vertex.position;\nMOV result.color.front.primary, {1, 0, 0, 1};\n"
      "MOV result.color.front.secondary, {0, 0, 0, 0};\nMOV result.color.back.primary, {0, 0.4, 0, 1};\nMOV result.color.back.secondary, {0, 0, 1, 0};\nEND\n";
  static const char* const glsl[2] = {
      "#version 110\nvoid main() { gl_FrontColor = vec4(0.0, 1.0, 0.0, 1.0);\n"
      "  gl_BackColor = vec4(0.4, 0.0, 1.0, 1.0); gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n",
      "#version 110\nvoid main() { gl_FragColor = gl_Color; }\n"};
  const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1}, red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1},
                green[4] = {0, 1, 0, 1}, toViewer[4] = {0, 0, 1, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pixelSpace64();
    GLuint arbProgram = 0, glslProgram = 0;
    if (c.road == kArb) {
      genPrograms(1, &arbProgram);
      bindProgram(GL_VERTEX_PROGRAM_ARB, arbProgram);
      programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(arb)), arb);
      glEnable(GL_VERTEX_PROGRAM_ARB);
      glEnable(GL_COLOR_SUM);
      if (c.twoSided) glEnable(GL_VERTEX_PROGRAM_TWO_SIDE);
    } else if (c.road == kGlsl) {
      glslProgram = createProgram();
      for (int k = 0; k < 2; ++k) {
        const GLuint shader = createShader(k == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        shaderSource(shader, 1, &glsl[k], nullptr);
        compileShader(shader);
        attachShader(glslProgram, shader);
      }
      linkProgram(glslProgram);
      GLint linked = 0;
      getProgramiv(glslProgram, GL_LINK_STATUS, &linked);
      ASSERT_EQ(linked, 1);
      useProgram(glslProgram);
      if (c.twoSided) glEnable(GL_VERTEX_PROGRAM_TWO_SIDE);
    } else {
      glEnable(GL_LIGHTING);
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
      glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, c.twoSided ? GL_TRUE : GL_FALSE);
      glMaterialfv(GL_FRONT, GL_AMBIENT, red);
      glMaterialfv(GL_BACK, GL_AMBIENT, blue);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
      glMaterialfv(GL_FRONT, GL_SPECULAR, white);
      glMaterialfv(GL_BACK, GL_SPECULAR, green);
      glNormal3f(0, 0, -1);
      if (c.road == kLightingSpecular) {
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
        glEnable(GL_LIGHT0);
        glLightfv(GL_LIGHT0, GL_POSITION, toViewer);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
        glLightfv(GL_LIGHT0, GL_SPECULAR, white);
      }
    }
    quad(4, 4, 28, 28, true);
    quad(36, 4, 60, 28, false);
    glFinish();
    EXPECT_EQ(rgbaAt(16, 16), c.front) << std::hex << rgbaAt(16, 16);
    EXPECT_EQ(rgbaAt(48, 16), c.back) << std::hex << rgbaAt(48, 16);
    EXPECT_EQ(rgbaAt(32, 40), 0u);
    glDisable(GL_VERTEX_PROGRAM_TWO_SIDE);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_COLOR_SUM);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    if (arbProgram) deletePrograms(1, &arbProgram);
    if (glslProgram) {
      useProgram(0);
      deleteProgram(glslProgram);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// GLSL 1.30's interpolation qualifiers and clip distances: a flat varying
// takes the provoking (last) vertex's value under smooth shading, a colour
// declared smooth stays interpolated under flat shading, a noperspective
// varying is interpolated linearly in window space, and gl_ClipDistance
// clips where GL_CLIP_DISTANCE0 is on. The triangle's corners: (0, 0) red and
// (64, 0) green with w 1, (0, 64) blue with w 4 (its clip coordinates
// scaled by 4, so its window position is the same); at pixel (16, 32) the
// window-space weights are 0.234, 0.258, 0.508 and the perspective-correct
// ones 0.379, 0.416, 0.205.
TEST_F(GlResults, InterpolationQualifiersAndClipDistancesGiveGlsValues) {
  struct Case {
    const char* what;
    const char* vertex;
    const char* fragment;
    bool flatShading;
    bool clipDistance;  // written
    bool clipEnabled;   // GL_CLIP_DISTANCE0 on
    uint32_t at16x32;  // pixel (16, 32)
  } const cases[] = {
      {"smooth varying", "out vec4 v;", "in vec4 v;", false, false, false, 0xFF346A60u},
      {"flat varying, smooth shading: the last vertex's", "flat out vec4 v;", "flat in vec4 v;", false, false,
       false, 0xFFFF0000u},
      {"noperspective varying: window-space weights", "noperspective out vec4 v;", "noperspective in vec4 v;", false,
       false, false, 0xFF81423Cu},
      {"gl_Color without a qualifier under flat shading: the last vertex's", "", "", true, false,
       false, 0xFFFF0000u},
      {"gl_Color declared flat under smooth shading: the last vertex's", "flat out vec4 gl_FrontColor;",
       "flat in vec4 gl_Color;", false, false, false, 0xFFFF0000u},
      {"gl_Color declared smooth under flat shading: interpolated", "smooth out vec4 gl_FrontColor;",
       "smooth in vec4 gl_Color;", true, false,
       false, 0xFF346A60u},
      {"gl_ClipDistance[0] = x - 32 with GL_CLIP_DISTANCE0: the left half clipped", "out vec4 v;", "in vec4 v;", false,
       true, true, 0u},
      {"noperspective varying clipped at x = 8: still the window-space weights", "noperspective out vec4 v;",
       "noperspective in vec4 v;", false, true, true, 0xFF81423Cu},
  };
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  ASSERT_TRUE(useProgram && deleteProgram);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pixelSpace64();
    std::string vs = "#version 130\n", fs = "#version 130\n";
    // The colour cases declare (or leave) the colours themselves; the others
    // pass the colour through the varying v.
    const bool colour = std::strstr(c.vertex, " v;") == nullptr;
    if (!colour) {
      vs += std::string(c.vertex) + "\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; v = gl_Color;";
      fs += std::string(c.fragment) + "\nvoid main() { gl_FragColor = v; }\n";
    } else {
      vs += std::string(c.vertex) +
            "\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; gl_FrontColor = gl_Color;";
      fs += std::string(c.fragment) + "\nvoid main() { gl_FragColor = gl_Color; }\n";
    }
    // The left half (x below 32), or for a noperspective varying x below 8.
    if (c.clipDistance)
      vs += c.at16x32 ? " gl_ClipDistance[0] = gl_Vertex.x / gl_Vertex.w - 8.0;"
                      : " gl_ClipDistance[0] = gl_Vertex.x / gl_Vertex.w - 32.0;";
    vs += " }\n";
    const GLuint program = linkedProgram(vs.c_str(), fs.c_str());
    ASSERT_NE(program, 0u);
    useProgram(program);
    glShadeModel(c.flatShading ? GL_FLAT : GL_SMOOTH);
    if (c.clipEnabled) glEnable(GL_CLIP_DISTANCE0);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0);
    glVertex4f(0, 0, 0, 1);
    glColor3f(0, 1, 0);
    glVertex4f(64, 0, 0, 1);
    glColor3f(0, 0, 1);
    glVertex4f(0, 256, 0, 4);
    glEnd();
    glFinish();
    EXPECT_PRED2(nearRgba, rgbaAt(16, 32), c.at16x32) << std::hex << rgbaAt(16, 32);
    if (c.clipDistance) EXPECT_NE(rgbaAt(40, 8), 0u) << "the right half is drawn";
    glDisable(GL_CLIP_DISTANCE0);
    glShadeModel(GL_SMOOTH);
    useProgram(0);
    deleteProgram(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// inverse() of GLSL 1.40 over mat4, mat3 and mat2 uniforms whose inverses
// GL defines exactly: each channel reads an entry off the diagonal, so a
// transposed result reads 0 there.
TEST_F(GlResults, Glsl140InverseInvertsEachMatrixSize) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto getUniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  const auto uniformMatrix4fv = proc<PFNGLUNIFORMMATRIX4FVPROC>("glUniformMatrix4fv");
  const auto uniformMatrix3fv = proc<PFNGLUNIFORMMATRIX3FVPROC>("glUniformMatrix3fv");
  const auto uniformMatrix2fv = proc<PFNGLUNIFORMMATRIX2FVPROC>("glUniformMatrix2fv");
  const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
  ASSERT_TRUE(useProgram && uniformMatrix2fv);
  pixelSpace64();
  const char* vs = "#version 140\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
  const char* fs =
      "#version 140\nuniform mat4 m;\nuniform mat3 n;\nuniform mat2 p;\n"
      "void main() { gl_FragColor = vec4(-inverse(m)[3][0], inverse(m)[1][1], -inverse(p)[1][0], -inverse(n)[2][0]); }\n";
  const GLuint program = linkedProgram(vs, fs);
  ASSERT_NE(program, 0u);
  useProgram(program);
  // Columns: a scale by (2, 4, 5) and a move by (1, 2, 0); a scale of x by 4
  // and a move of x by 2; a shear of x by y.
  const float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0, 1, 2, 0, 1};
  const float n[9] = {4, 0, 0, 0, 1, 0, 2, 0, 1};
  const float p[4] = {1, 0, 1, 2};
  uniformMatrix4fv(getUniformLocation(program, "m"), 1, GL_FALSE, m);
  uniformMatrix3fv(getUniformLocation(program, "n"), 1, GL_FALSE, n);
  uniformMatrix2fv(getUniformLocation(program, "p"), 1, GL_FALSE, p);
  quad(0, 0, 64, 64);
  glFinish();
  // (0.5, 0.25, 0.5, 0.5)
  EXPECT_PRED2(nearRgba, rgbaAt(20, 20), 0x80804080u) << std::hex << rgbaAt(20, 20);
  useProgram(0);
  deleteProgram(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The accumulation buffer of a format with 64 accumulation bits: a clear of
// it returned, then GL_LOAD of a red frame at 0.5, GL_ACCUM of a blue frame
// at 0.5, GL_MULT 0.5 and GL_ADD 0.25, each returned; GL_RETURN at 2.0
// clamps. Values are GL's: the buffer keeps signed floats.
TEST_F(GlResults, TheAccumulationBufferClearsLoadsAccumulatesAndReturns) {
  HWND window = nullptr;
  HDC hdc = nullptr;
  {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtAccum";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "ZtAccum", "ZtAccum", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 96, 96, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    hdc = GetDC(window);
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    request.cAccumBits = 64;
    const int format = ChoosePixelFormat(hdc, &request);
    ASSERT_GT(format, 0);
    PIXELFORMATDESCRIPTOR chosen = {};
    ASSERT_TRUE(DescribePixelFormat(hdc, format, sizeof chosen, &chosen));
    ASSERT_EQ(chosen.cAccumBits, 64);
    ASSERT_TRUE(SetPixelFormat(hdc, format, &request));
  }
  HGLRC context = wglCreateContext(hdc);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc, context));
  GLint bits = 0;
  glGetIntegerv(GL_ACCUM_RED_BITS, &bits);
  EXPECT_EQ(bits, 16);
  pixelSpace64();
  struct Step {
    const char* what;
    uint32_t rgba;  // pixel (20, 20) after the step's GL_RETURN
  };
  std::vector<std::pair<std::string, uint32_t>> seen;
  // A cleared buffer returned.
  glClearAccum(0.5f, 0.25f, 0.0f, 1.0f);
  glClear(GL_ACCUM_BUFFER_BIT);
  glAccum(GL_RETURN, 1.0f);
  seen.emplace_back("clear (0.5, 0.25, 0, 1)", rgbaAt(20, 20));
  // Half a red frame and half a blue one.
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glAccum(GL_LOAD, 0.5f);
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glAccum(GL_ACCUM, 0.5f);
  glAccum(GL_RETURN, 1.0f);
  seen.emplace_back("load red 0.5, accumulate blue 0.5: (0.5, 0, 0.5, 1)", rgbaAt(20, 20));
  glAccum(GL_MULT, 0.5f);
  glAccum(GL_ADD, 0.25f);
  glAccum(GL_RETURN, 1.0f);
  seen.emplace_back("times 0.5, plus 0.25: (0.5, 0.25, 0.5, 0.75)", rgbaAt(20, 20));
  glAccum(GL_RETURN, 2.0f);
  seen.emplace_back("returned at 2: (1, 0.5, 1, 1)", rgbaAt(20, 20));
  const Step want[] = {{"clear (0.5, 0.25, 0, 1)", 0xFF004080u},
                       {"load red 0.5, accumulate blue 0.5: (0.5, 0, 0.5, 1)", 0xFF800080u},
                       {"times 0.5, plus 0.25: (0.5, 0.25, 0.5, 0.75)", 0xBF804080u},
                       {"returned at 2: (1, 0.5, 1, 1)", 0xFFFF80FFu}};
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_PRED2(nearRgba, seen[i].second, want[i].rgba) << want[i].what << ": " << std::hex << seen[i].second;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window, hdc);
  DestroyWindow(window);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
}

namespace {

// A pixel-space viewport as the programs of these cases set it: depth from
// -1 to 1 the usual way round.
void pixelSpace64Upright() {
  pixelSpace64();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace

// Triangles with a horizontal or vertical side fill the pixels whose
// centres lie inside them, whichever way round their corners come and
// whether they come as separate triangles, a strip or a fan, from an array
// or between glBegin and glEnd. The first row is the triangle (10,10),
// (40,40), (10,40) whose top side is flat.
TEST_F(GlResults, TrianglesWithAFlatSideFillThePixelsInside) {
  struct Row {
    const char* what;
    GLenum mode;
    int count;
    float corners[4][2];
    int inside[3][2];
    int outside[2][2];
  } const rows[] = {
      {"flat top", GL_TRIANGLES, 3, {{10, 10}, {40, 40}, {10, 40}}, {{15, 35}, {30, 35}, {11, 12}}, {{35, 20}, {20, 45}}},
      {"flat top, clockwise", GL_TRIANGLES, 3, {{10, 10}, {10, 40}, {40, 40}}, {{15, 35}, {30, 35}, {11, 12}}, {{35, 20}, {20, 45}}},
      {"flat bottom", GL_TRIANGLES, 3, {{10, 10}, {40, 10}, {10, 40}}, {{15, 15}, {30, 12}, {12, 30}}, {{35, 30}, {20, 5}}},
      {"flat top and right", GL_TRIANGLES, 3, {{40, 10}, {40, 40}, {10, 40}}, {{35, 15}, {35, 35}, {15, 38}}, {{15, 20}, {45, 30}}},
      {"a strip of two: a square", GL_TRIANGLE_STRIP, 4, {{10, 10}, {40, 10}, {10, 40}, {40, 40}}, {{12, 12}, {38, 38}, {12, 38}}, {{42, 20}, {20, 42}}},
      {"a fan of two: a square", GL_TRIANGLE_FAN, 4, {{10, 10}, {40, 10}, {40, 40}, {10, 40}}, {{12, 12}, {38, 38}, {12, 38}}, {{42, 20}, {20, 42}}},
  };
  const uint32_t white = 0xFFFFFFFFu;
  for (const Row& r : rows) {
    for (int immediate = 0; immediate < 2; ++immediate) {
      SCOPED_TRACE(std::string(r.what) + (immediate ? ", glBegin" : ", glDrawArrays"));
      pixelSpace64Upright();
      glColor3f(1, 1, 1);
      if (immediate) {
        glBegin(r.mode);
        for (int i = 0; i < r.count; ++i) glVertex2f(r.corners[i][0], r.corners[i][1]);
        glEnd();
      } else {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, r.corners);
        glDrawArrays(r.mode, 0, r.count);
        glDisableClientState(GL_VERTEX_ARRAY);
      }
      glFinish();
      for (const auto& p : r.inside) EXPECT_EQ(rgbaAt(p[0], p[1]), white) << "inside " << p[0] << ", " << p[1];
      for (const auto& p : r.outside) EXPECT_EQ(rgbaAt(p[0], p[1]), 0u) << "outside " << p[0] << ", " << p[1];
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A point of size 1 lights the pixel whose square holds it: (50.5, 50.5)
// and (20.5, 20.5), on pixel centres, light (50, 50) and (20, 20) alone;
// (7.25, 9.75) lights (7, 9). A line of width 1 from one pixel centre to
// another lights the pixels from the first up to the one before the last:
// (10.5, 30.5) to (30.5, 30.5) lights row 30 from x 10 to 29, (40.5, 10.5)
// to (40.5, 30.5) column 40 from y 10 to 29. From an array and between
// glBegin and glEnd.
TEST_F(GlResults, PointsAndLinesOnPixelCentresLightThePixelsTheyCover) {
  struct Row {
    const char* what;
    GLenum mode;
    int count;
    float vertices[4][2];
    int lit[4][2];
    int dark[4][2];
  } const rows[] = {
      {"points", GL_POINTS, 3, {{50.5f, 50.5f}, {20.5f, 20.5f}, {7.25f, 9.75f}}, {{50, 50}, {20, 20}, {7, 9}, {7, 9}},
       {{51, 50}, {50, 51}, {21, 21}, {8, 9}}},
      {"lines", GL_LINES, 4, {{10.5f, 30.5f}, {30.5f, 30.5f}, {40.5f, 10.5f}, {40.5f, 30.5f}},
       {{10, 30}, {29, 30}, {40, 10}, {40, 29}}, {{9, 30}, {30, 30}, {40, 9}, {40, 30}}},
  };
  for (const Row& r : rows) {
    for (int immediate = 0; immediate < 2; ++immediate) {
      SCOPED_TRACE(std::string(r.what) + (immediate ? ", glBegin" : ", glDrawArrays"));
      pixelSpace64Upright();
      glPointSize(1);
      glLineWidth(1);
      glColor3f(1, 1, 1);
      if (immediate) {
        glBegin(r.mode);
        for (int i = 0; i < r.count; ++i) glVertex2f(r.vertices[i][0], r.vertices[i][1]);
        glEnd();
      } else {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, r.vertices);
        glDrawArrays(r.mode, 0, r.count);
        glDisableClientState(GL_VERTEX_ARRAY);
      }
      glFinish();
      for (const auto& p : r.lit) EXPECT_EQ(rgbaAt(p[0], p[1]), 0xFFFFFFFFu) << "lit " << p[0] << ", " << p[1];
      for (const auto& p : r.dark) EXPECT_EQ(rgbaAt(p[0], p[1]), 0u) << "dark " << p[0] << ", " << p[1];
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A vertex array object name bound without glGenVertexArrays becomes an
// object at the bind, and draws from the vertex array in a buffer object
// set while it is bound; binding it again after the default object (which
// has no array on) draws the same triangle. A client-memory pointer with
// an application object bound (the buffer binding, the context's and not
// the object's, back at 0 after the object was left and bound again) is
// refused with GL_INVALID_OPERATION: the object has no array on and
// nothing is drawn. Name 3 is deleted after the first row and made
// again by the bind of the second.
TEST_F(GlResults, AVertexArrayObjectBoundWithoutGenerationDraws) {
  const auto bindVertexArray = proc<PFNGLBINDVERTEXARRAYPROC>("glBindVertexArray");
  const auto isVertexArray = proc<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
  const auto deleteVertexArrays = proc<PFNGLDELETEVERTEXARRAYSPROC>("glDeleteVertexArrays");
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  ASSERT_TRUE(bindVertexArray && isVertexArray && deleteVertexArrays && genBuffers && bindBuffer && bufferData &&
              deleteBuffers);
  static const float corners[3][2] = {{10, 10}, {50, 10}, {10, 50}};
  for (const bool fromBuffer : {true, false}) {
    SCOPED_TRACE(fromBuffer ? "a buffer array" : "a client array");
    pixelSpace64Upright();
    glColor3f(1, 1, 1);
    GLuint buffer = 0;
    genBuffers(1, &buffer);
    bindBuffer(GL_ARRAY_BUFFER, buffer);
    bufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    bindBuffer(GL_ARRAY_BUFFER, 0);
    EXPECT_EQ(isVertexArray(3), GL_FALSE);
    bindVertexArray(3);
    EXPECT_EQ(isVertexArray(3), GL_TRUE);
    bindBuffer(GL_ARRAY_BUFFER, buffer);
    if (fromBuffer) {
      glVertexPointer(2, GL_FLOAT, 0, nullptr);
    } else {
      bindVertexArray(0);
      bindBuffer(GL_ARRAY_BUFFER, 0);
      bindVertexArray(3);
      glVertexPointer(2, GL_FLOAT, 0, corners);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
    }
    if (fromBuffer) glEnableClientState(GL_VERTEX_ARRAY);
    bindBuffer(GL_ARRAY_BUFFER, 0);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    const uint32_t drawn = fromBuffer ? 0xFFFFFFFFu : 0u;
    EXPECT_EQ(rgbaAt(20, 20), drawn) << "first draw";
    EXPECT_EQ(rgbaAt(40, 40), 0u);
    bindVertexArray(0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLES, 0, 3);  // the default object has no array on
    glFinish();
    EXPECT_EQ(rgbaAt(20, 20), 0u) << "the default object";
    bindVertexArray(3);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glFinish();
    EXPECT_EQ(rgbaAt(20, 20), drawn) << "after binding it again";
    EXPECT_EQ(rgbaAt(40, 40), 0u);
    bindVertexArray(0);
    const GLuint three = 3;
    deleteVertexArrays(1, &three);
    deleteBuffers(1, &buffer);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A GL 3.1 program looks up the instanced draws and glTexBuffer by their
// core names: each gives the same entry as its ARB name, and the draws
// through them draw every instance (a quarter-grey triangle added onto
// black once per instance).
TEST_F(GlResults, TheCoreNamesOfGl31FunctionsGiveTheirEntries) {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  ASSERT_EQ(std::string(version).substr(0, 4), "3.1 ");
  const std::pair<const char*, const char*> names[] = {
      {"glDrawArraysInstanced", "glDrawArraysInstancedARB"},
      {"glDrawElementsInstanced", "glDrawElementsInstancedARB"},
      {"glTexBuffer", "glTexBufferARB"},
  };
  for (const auto& [core, arb] : names) {
    const PROC entry = wglGetProcAddress(core);
    EXPECT_NE(entry, nullptr) << core;
    EXPECT_EQ(entry, wglGetProcAddress(arb)) << core;
  }
  // A GL 3.2 name stays out of a 3.1 context.
  EXPECT_EQ(wglGetProcAddress("glFramebufferTexture"), nullptr);

  const auto drawArraysInstanced = proc<PFNGLDRAWARRAYSINSTANCEDPROC>("glDrawArraysInstanced");
  const auto drawElementsInstanced = proc<PFNGLDRAWELEMENTSINSTANCEDPROC>("glDrawElementsInstanced");
  ASSERT_TRUE(drawArraysInstanced && drawElementsInstanced);
  static const float corners[3][2] = {{10, 10}, {50, 10}, {10, 50}};
  static const GLushort indices[3] = {0, 1, 2};
  struct Row {
    bool elements;
    GLsizei instances;
    uint32_t drawn;  // at (20, 20)
  };
  const Row rows[] = {
      {false, 1, 0x40404040}, {false, 3, 0xC0C0C0C0}, {true, 2, 0x80808080}, {true, 4, 0xFFFFFFFF},
      {false, 0, 0},
  };
  pixelSpace64Upright();
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glEnableClientState(GL_VERTEX_ARRAY);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_BLEND);
  glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << (r.elements ? "elements" : "arrays") << " x" << r.instances);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (r.elements) drawElementsInstanced(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices, r.instances);
    else drawArraysInstanced(GL_TRIANGLES, 0, 3, r.instances);
    glFinish();
    EXPECT_EQ(rgbaAt(20, 20), r.drawn);
    EXPECT_EQ(rgbaAt(40, 40), 0u);
  }
  glDisable(GL_BLEND);
  glDisableClientState(GL_VERTEX_ARRAY);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Primitive restart: a strip of two pieces, x 4-24 and 40-60 (y 0-30), whose
// index stream names the restart index between them. With restart on the
// pieces stand apart: (32, 30) stays black. With it off, or with another
// restart index, the strip runs on through vertex 8 at (32, 60) and covers
// (32, 30). Each draw (or instance) adds a half grey onto black. Restart
// leaves the array draws alone: glMultiDrawArrays, whose sub-draws the
// driver may merge into one indexed draw, draws both pieces whole although
// the restart index 2 is among their vertices.
TEST_F(GlResults, IndexedDrawsStartTheirPrimitivesAgainAtTheRestartIndex) {
  const auto restartIndex = proc<PFNGLPRIMITIVERESTARTINDEXPROC>("glPrimitiveRestartIndex");
  const auto drawElementsInstanced = proc<PFNGLDRAWELEMENTSINSTANCEDPROC>("glDrawElementsInstanced");
  const auto drawRangeElements = proc<PFNGLDRAWRANGEELEMENTSPROC>("glDrawRangeElements");
  const auto multiDrawElements = proc<PFNGLMULTIDRAWELEMENTSPROC>("glMultiDrawElements");
  const auto multiDrawArrays = proc<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays");
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  ASSERT_TRUE(restartIndex && drawElementsInstanced && drawRangeElements && multiDrawElements && multiDrawArrays &&
              genBuffers && bindBuffer && bufferData && deleteBuffers);
  static const float corners[9][2] = {{4, 0},  {4, 30},  {24, 0}, {24, 30}, {40, 0},
                                      {40, 30}, {60, 0}, {60, 30}, {32, 60}};
  static const GLubyte bytes[] = {0, 1, 2, 3, 8, 4, 5, 6, 7};
  static const GLushort shorts[] = {0, 1, 2, 3, 8, 4, 5, 6, 7};
  static const GLuint words[] = {0, 1, 2, 3, 8, 4, 5, 6, 7};
  // Restart indices first, last and two in a row: the same two pieces.
  static const GLushort edges[] = {8, 0, 1, 2, 3, 8, 8, 4, 5, 6, 7, 8};
  enum Draw { kElements, kRange, kInstanced, kMulti, kBuffer };
  struct Row {
    const char* name;
    Draw draw;
    GLenum type;
    const void* indices;
    GLsizei count;
    GLboolean restart;
    GLuint index;
    uint32_t left, middle, right;  // at (10, 15), (32, 30), (50, 15)
  };
  const Row rows[] = {
      {"ushort", kElements, GL_UNSIGNED_SHORT, shorts, 9, GL_TRUE, 8, 0x80808080, 0, 0x80808080},
      {"ushort, restart off", kElements, GL_UNSIGNED_SHORT, shorts, 9, GL_FALSE, 8, 0x80808080, 0x80808080, 0x80808080},
      {"ushort, index 9", kElements, GL_UNSIGNED_SHORT, shorts, 9, GL_TRUE, 9, 0x80808080, 0x80808080, 0x80808080},
      {"ubyte", kElements, GL_UNSIGNED_BYTE, bytes, 9, GL_TRUE, 8, 0x80808080, 0, 0x80808080},
      {"uint", kElements, GL_UNSIGNED_INT, words, 9, GL_TRUE, 8, 0x80808080, 0, 0x80808080},
      {"first, last, twice", kElements, GL_UNSIGNED_SHORT, edges, 12, GL_TRUE, 8, 0x80808080, 0, 0x80808080},
      {"the first piece alone", kElements, GL_UNSIGNED_SHORT, shorts, 5, GL_TRUE, 8, 0x80808080, 0, 0},
      {"range", kRange, GL_UNSIGNED_SHORT, shorts, 9, GL_TRUE, 8, 0x80808080, 0, 0x80808080},
      {"instanced x2", kInstanced, GL_UNSIGNED_INT, words, 9, GL_TRUE, 8, 0xFFFFFFFF, 0, 0xFFFFFFFF},
      {"multi", kMulti, GL_UNSIGNED_SHORT, shorts, 9, GL_TRUE, 8, 0x80808080, 0, 0x80808080},
      {"element buffer", kBuffer, GL_UNSIGNED_SHORT, shorts, 9, GL_TRUE, 8, 0x80808080, 0, 0x80808080},
      {"element buffer, restart off", kBuffer, GL_UNSIGNED_SHORT, shorts, 9, GL_FALSE, 8, 0x80808080, 0x80808080,
       0x80808080},
  };
  GLuint buffer = 0;
  genBuffers(1, &buffer);
  pixelSpace64Upright();
  glVertexPointer(2, GL_FLOAT, 0, corners);
  glEnableClientState(GL_VERTEX_ARRAY);
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_BLEND);
  glColor4f(0.5f, 0.5f, 0.5f, 0.5f);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (r.restart) glEnable(GL_PRIMITIVE_RESTART);
    else glDisable(GL_PRIMITIVE_RESTART);
    restartIndex(r.index);
    EXPECT_EQ(glIsEnabled(GL_PRIMITIVE_RESTART), r.restart);
    GLint index = -1;
    glGetIntegerv(GL_PRIMITIVE_RESTART_INDEX, &index);
    EXPECT_EQ(index, static_cast<GLint>(r.index));
    const GLsizei halves[2] = {5, 4};
    const void* pieces[2] = {r.indices, static_cast<const GLushort*>(r.indices) + 5};
    switch (r.draw) {
      case kElements: glDrawElements(GL_TRIANGLE_STRIP, r.count, r.type, r.indices); break;
      case kRange: drawRangeElements(GL_TRIANGLE_STRIP, 0, 8, r.count, r.type, r.indices); break;
      case kInstanced: drawElementsInstanced(GL_TRIANGLE_STRIP, r.count, r.type, r.indices, 2); break;
      // The first sub-draw ends with the restart index.
      case kMulti: multiDrawElements(GL_TRIANGLE_STRIP, halves, r.type, pieces, 2); break;
      case kBuffer:
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof shorts, shorts, GL_STATIC_DRAW);
        glDrawElements(GL_TRIANGLE_STRIP, r.count, r.type, nullptr);
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        break;
    }
    glFinish();
    EXPECT_EQ(rgbaAt(10, 15), r.left);
    EXPECT_EQ(rgbaAt(32, 30), r.middle);
    EXPECT_EQ(rgbaAt(50, 15), r.right);
  }
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_PRIMITIVE_RESTART);
  restartIndex(2);
  const GLint firsts[2] = {0, 4};
  const GLsizei counts[2] = {4, 4};
  multiDrawArrays(GL_TRIANGLE_STRIP, firsts, counts, 2);
  glFinish();
  EXPECT_EQ(rgbaAt(10, 15), 0x80808080u);
  EXPECT_EQ(rgbaAt(50, 15), 0x80808080u);
  glDisable(GL_PRIMITIVE_RESTART);
  restartIndex(0);
  glDisable(GL_BLEND);
  glDisableClientState(GL_VERTEX_ARRAY);
  deleteBuffers(1, &buffer);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {

// Lighting whose result is the material's emission alone (no ambient, no
// diffuse or specular light; alpha 1 from the diffuse alpha).
void emissionLighting() {
  const GLfloat none[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
  glEnable(GL_LIGHTING);
}

const GLfloat kRedEmission[4] = {1, 0, 0, 1};
const GLfloat kGreenEmission[4] = {0, 1, 0, 1};

}  // namespace

// A material change between glBegin and glEnd with lighting on lights the
// vertices before it with the old material and those after it with the
// new one, in one primitive: triangles, a flat-shaded strip (each triangle
// takes its last vertex's colour), quads, points, a primitive that shares
// its batch with an earlier one (which stays a primitive of its own) and a
// strip called from a display list. Red is emission (1, 0, 0), green (0, 1, 0). Afterwards glEnd
// is glEnd again: an unlit quad draws white.
TEST_F(GlResults, AMaterialChangeInsideBeginLightsTheVerticesOnEitherSideWithTheirOwnMaterial) {
  struct Row {
    const char* what;
    GLenum mode;
    GLenum shade;
    int count;
    int changeBefore;  // vertex index the green material comes before
    bool earlierPrimitive;  // a red triangle (2,2), (30,2), (2,30) of the row's mode drawn first
    bool fromList;          // glBegin to glEnd compiled into a display list and called
    float vertices[8][2];
    int samples[4][2];
    uint32_t expected[4];
  } const rows[] = {
      {"triangles", GL_TRIANGLES, GL_SMOOTH, 6, 3, false, false,
       {{2, 2}, {30, 2}, {2, 30}, {34, 34}, {62, 34}, {34, 62}},
       {{8, 8}, {40, 40}, {30, 2}, {62, 34}}, {0xFF0000FFu, 0xFF00FF00u, 0u, 0u}},
      {"strip, flat", GL_TRIANGLE_STRIP, GL_FLAT, 6, 3, false, false,
       {{0, 0}, {0, 64}, {20, 0}, {20, 64}, {40, 0}, {40, 64}},
       {{4, 20}, {16, 44}, {24, 20}, {36, 44}}, {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u}},
      {"quads", GL_QUADS, GL_SMOOTH, 8, 4, false, false,
       {{2, 2}, {30, 2}, {30, 30}, {2, 30}, {34, 34}, {62, 34}, {62, 62}, {34, 62}},
       {{8, 8}, {28, 28}, {40, 40}, {60, 60}}, {0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u}},
      {"after an earlier primitive", GL_TRIANGLES, GL_SMOOTH, 6, 3, true, false,
       {{34, 2}, {62, 2}, {34, 30}, {34, 34}, {62, 34}, {34, 62}},
       {{8, 8}, {40, 8}, {40, 40}, {20, 50}}, {0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0u}},
      {"strip after an earlier strip, changed at once", GL_TRIANGLE_STRIP, GL_SMOOTH, 4, 0, true, false,
       {{34, 34}, {62, 34}, {34, 62}, {62, 62}},
       {{8, 8}, {40, 40}, {60, 60}, {20, 20}}, {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0u}},
      {"points, changed after the first", GL_POINTS, GL_SMOOTH, 4, 1, false, false,
       {{10.5f, 10.5f}, {20.5f, 10.5f}, {30.5f, 10.5f}, {40.5f, 10.5f}},
       {{10, 10}, {20, 10}, {40, 10}, {11, 10}}, {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0u}},
      {"strip from a display list", GL_TRIANGLE_STRIP, GL_FLAT, 6, 3, false, true,
       {{0, 0}, {0, 64}, {20, 0}, {20, 64}, {40, 0}, {40, 64}},
       {{4, 20}, {16, 44}, {24, 20}, {36, 44}}, {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u}},
      {"polygon, flat", GL_POLYGON, GL_FLAT, 4, 2, false, false,
       {{2, 2}, {62, 2}, {62, 62}, {2, 62}},
       {{8, 8}, {56, 8}, {56, 56}, {8, 56}}, {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pixelSpace64Upright();
    emissionLighting();
    glShadeModel(r.shade);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kRedEmission);
    if (r.earlierPrimitive) {
      glBegin(r.mode);
      glVertex2f(2, 2);
      glVertex2f(30, 2);
      glVertex2f(2, 30);
      glEnd();
    }
    const GLuint list = r.fromList ? glGenLists(1) : 0;
    if (list) glNewList(list, GL_COMPILE);
    glBegin(r.mode);
    for (int i = 0; i < r.count; ++i) {
      if (i == r.changeBefore) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kGreenEmission);
      glVertex2f(r.vertices[i][0], r.vertices[i][1]);
    }
    glEnd();
    if (list) {
      glEndList();
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kRedEmission);
      glCallList(list);
      glDeleteLists(list, 1);
    }
    glDisable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
    glColor3f(1, 1, 1);
    glBegin(GL_QUADS);
    glVertex2f(0, 63);
    glVertex2f(4, 63);
    glVertex2f(4, 64);
    glVertex2f(0, 64);
    glEnd();
    glFinish();
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(rgbaAt(r.samples[k][0], r.samples[k][1]), r.expected[k]) << r.samples[k][0] << ", " << r.samples[k][1];
    EXPECT_EQ(rgbaAt(1, 63), 0xFFFFFFFFu) << "the quad after the split primitive";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A strip of 150,000 vertices whose material turns green halfway fills the
// vertex buffer more than once after the change and outgrows the capture
// of the parts drawn so far: the left half is red, the right half green,
// and no part of it is lost.
TEST_F(GlResults, ASplitStripLongerThanTheVertexBufferKeepsEveryPart) {
  pixelSpace64Upright();
  emissionLighting();
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kRedEmission);
  const int pairs = 75000;
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < pairs; ++i) {
    if (i == pairs / 2) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kGreenEmission);
    const float x = 64.0f * static_cast<float>(i) / static_cast<float>(pairs - 1);
    glVertex2f(x, 0);
    glVertex2f(x, 64);
  }
  glEnd();
  glDisable(GL_LIGHTING);
  glFinish();
  const int samples[6][2] = {{1, 1}, {10, 32}, {30, 62}, {34, 1}, {54, 32}, {62, 62}};
  const uint32_t expected[6] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
  for (int k = 0; k < 6; ++k)
    EXPECT_EQ(rgbaAt(samples[k][0], samples[k][1]), expected[k]) << samples[k][0] << ", " << samples[k][1];
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A flat polygon of 70,000 vertices on a circle of radius 28 about (32, 32),
// its material turned green halfway: past 65,536 vertices the triangles
// that end with its first vertex need indices wider than 16 bits. The whole
// disc is red, also the last wedge (angles 337 to 360 degrees) that indices
// cut to 16 bits would leave out.
TEST_F(GlResults, ASplitFlatPolygonBeyondSixteenBitIndicesTakesItsFirstColourThroughout) {
  pixelSpace64Upright();
  emissionLighting();
  glShadeModel(GL_FLAT);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kRedEmission);
  const int vertices = 70000;
  glBegin(GL_POLYGON);
  for (int i = 0; i < vertices; ++i) {
    if (i == vertices / 2) glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, kGreenEmission);
    const double a = 6.283185307179586 * static_cast<double>(i) / vertices;
    glVertex2f(static_cast<float>(32 + 28 * std::cos(a)), static_cast<float>(32 + 28 * std::sin(a)));
  }
  glEnd();
  glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glFinish();
  const int samples[5][2] = {{32, 32}, {12, 32}, {32, 52}, {40, 14}, {52, 29}};
  for (const auto& s : samples) EXPECT_EQ(rgbaAt(s[0], s[1]), 0xFF0000FFu) << s[0] << ", " << s[1];
  EXPECT_EQ(rgbaAt(2, 2), 0u) << "outside the disc";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Primitives drawn in feedback and selection mode are reported, not drawn:
// the frame stays as it was cleared.
TEST_F(GlResults, FeedbackAndSelectionLeaveTheFrameAsItWas) {
  for (GLenum mode : {GL_FEEDBACK, GL_SELECT}) {
    SCOPED_TRACE(mode == GL_FEEDBACK ? "feedback" : "selection");
    pixelSpace64Upright();
    GLfloat feedback[64] = {};
    GLuint names[16] = {};
    if (mode == GL_FEEDBACK) glFeedbackBuffer(64, GL_2D, feedback);
    else glSelectBuffer(16, names);
    glRenderMode(mode);
    glColor3f(1, 1, 1);
    glBegin(GL_TRIANGLES);
    glVertex2f(2, 2);
    glVertex2f(62, 2);
    glVertex2f(2, 62);
    glEnd();
    const GLint reported = glRenderMode(GL_RENDER);
    glFinish();
    EXPECT_GT(reported, 0);
    for (const auto& p : {std::pair{8, 8}, std::pair{30, 20}, std::pair{4, 50}})
      EXPECT_EQ(rgbaAt(p.first, p.second), 0u) << p.first << ", " << p.second;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A framebuffer object larger than the window is read wherever it holds
// pixels: the read stops at the object's own width and height (400 x 250
// here, in a 300 x 200 window), not the window's.
TEST_F(GlResults, ReadsOfAFramebufferObjectLargerThanTheWindowReachItsFarPixels) {
  const auto genFramebuffers = proc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
  const auto bindFramebuffer = proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  const auto genRenderbuffers = proc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
  const auto bindRenderbuffer = proc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
  const auto renderbufferStorage = proc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
  const auto framebufferRenderbuffer = proc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
  const auto checkStatus = proc<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus");
  ASSERT_TRUE(genFramebuffers && bindFramebuffer && genRenderbuffers && bindRenderbuffer && renderbufferStorage &&
              framebufferRenderbuffer && checkStatus);
  GLuint framebuffer = 0, colour = 0;
  genFramebuffers(1, &framebuffer);
  genRenderbuffers(1, &colour);
  bindRenderbuffer(GL_RENDERBUFFER, colour);
  renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 400, 250);
  bindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  ASSERT_EQ(checkStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glViewport(0, 0, 400, 250);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFinish();
  struct Row {
    int x, y;
    uint32_t expected;
  } const rows[] = {{350, 220, 0xFF00FF00u}, {399, 249, 0xFF00FF00u}, {10, 10, 0xFF00FF00u},
                    {400, 10, 0xEEEEEEEEu}, {10, 250, 0xEEEEEEEEu}};
  for (const Row& r : rows) EXPECT_EQ(rgbaAt(r.x, r.y), r.expected) << r.x << ", " << r.y;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  bindFramebuffer(GL_FRAMEBUFFER, 0);
}
