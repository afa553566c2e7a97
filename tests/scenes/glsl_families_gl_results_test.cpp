// GLSL built-in families drawn and read through opengl32 on the installed
// machine with the chip doing its part: derivatives, the vertex number and
// noise. Each case compares pixels read back with literal ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gl_state_support.h"
#include "gl_results_support.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_driver.h"
#include "scene_window.h"
#include "win32/win32_control.h"

namespace {

void quad(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

// The 64 x 64 frame as little-endian RGBA words, row 0 at the bottom.
std::vector<uint32_t> frame64() {
  std::vector<uint32_t> p(64 * 64, 0xEEEEEEEEu);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

class GlslFamilies : public SceneWindow {
 protected:
  // The program of a vertex and a fragment shader's texts; 0 when it does
  // not link (its log then in `log_`).
  GLuint linkedProgram(const char* vertex, const char* fragment) {
    const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
    const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    const auto getProgramInfoLog = proc<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog");
    if (!createShader || !shaderSource || !compileShader || !createProgram || !attachShader || !linkProgram ||
        !getProgramiv || !getProgramInfoLog)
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
    char log[1024] = {};
    getProgramInfoLog(program, sizeof log, nullptr, log);
    log_ = log;
    return linked == 1 ? program : 0;
  }
  // Draws a 64 x 64 quad with `program` and returns the frame.
  std::vector<uint32_t> drawn(GLuint program) {
    const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    pixelSpace64();
    useProgram(program);
    quad(0, 0, 64, 64);
    glFinish();
    std::vector<uint32_t> f = frame64();
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return f;
  }
  // The same frame drawn into a framebuffer object's 64 x 64 texture.
  std::vector<uint32_t> drawnOffscreen(GLuint program) {
    const auto genFramebuffers = proc<PFNGLGENFRAMEBUFFERSEXTPROC>("glGenFramebuffersEXT");
    const auto bindFramebuffer = proc<PFNGLBINDFRAMEBUFFEREXTPROC>("glBindFramebufferEXT");
    const auto attachTexture = proc<PFNGLFRAMEBUFFERTEXTURE2DEXTPROC>("glFramebufferTexture2DEXT");
    const auto deleteFramebuffers = proc<PFNGLDELETEFRAMEBUFFERSEXTPROC>("glDeleteFramebuffersEXT");
    if (!genFramebuffers || !bindFramebuffer || !attachTexture || !deleteFramebuffers) return {};
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    genFramebuffers(1, &fbo);
    bindFramebuffer(GL_FRAMEBUFFER_EXT, fbo);
    attachTexture(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    pixelSpace64();
    useProgram(program);
    quad(0, 0, 64, 64);
    glFinish();
    std::vector<uint32_t> f = frame64();
    useProgram(0);
    bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    deleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    return f;
  }
  std::string log_;
};

const char kPlainVertex[] =
    "varying vec2 v_pos;\nvoid main() { v_pos = gl_Vertex.xy / 64.0; gl_Position = ftransform(); }\n";

// dFdx and dFdy of values linear in the window position are their slopes
// along x and y (y growing upwards, as the window's rows do), at every
// pixel of each 2x2 quad; fwidth is |dFdx| + |dFdy|. Of a vector, lane by
// lane.
TEST_F(GlslFamilies, DerivativesAreTheSlopesAlongTheWindowsAxes) {
  const struct {
    const char* name;
    const char* fragment;
    uint32_t rgba;
  } kCases[] = {
      // (0.25, 0.5 + 0.25, 0.375, 1 + 0)
      {"dFdx, dFdy and fwidth of the window position",
       "void main() { gl_FragColor = vec4(dFdx(gl_FragCoord.x) * 0.25, 0.5 + dFdy(gl_FragCoord.y) * 0.25,\n"
       " fwidth(gl_FragCoord.x * 0.125 - gl_FragCoord.y * 0.25), 1.0 + dFdx(gl_FragCoord.y)); }\n",
       0xFF60BF40u},
      // dFdx(v) = (1/64, -2/64), dFdy(v) = (0, 3/64), fwidth(v).y = 5/64:
      // (0.5 + 0.25, 0.5 - 0.25, 0.75 + 0, 0.625).
      {"of a vec2, lane by lane",
       "varying vec2 v_pos;\nvoid main() { vec2 v = vec2(v_pos.x, 3.0 * v_pos.y - 2.0 * v_pos.x);\n"
       " vec2 dx = dFdx(v), dy = dFdy(v);\n"
       " gl_FragColor = vec4(0.5 + dx.x * 16.0, 0.5 + dx.y * 8.0, dy.y * 16.0 + dy.x, fwidth(v).y * 8.0); }\n",
       0x9FBF40BFu},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(kPlainVertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    const std::vector<uint32_t> offscreen = drawnOffscreen(program);
    const std::vector<uint32_t> f = drawn(program);
    ASSERT_EQ(offscreen.size(), f.size());
    // Each pixel of a quad and quads inside and at the edges.
    for (const int at : {0, 1, 20, 21, 33, 62, 63})
      for (const int y : {0, 1, 21, 62, 63})
        EXPECT_PRED2(nearRgba, f[64 * y + at], c.rgba) << std::hex << f[64 * y + at] << " at " << std::dec << at
                                                       << ", " << y;
    // A framebuffer object's rows lie the other way up in memory: the
    // slopes are GL's there too.
    for (const int at : {0, 1, 33, 63})
      for (const int y : {0, 1, 62})
        EXPECT_PRED2(nearRgba, offscreen[64 * y + at], c.rgba)
            << std::hex << offscreen[64 * y + at] << " offscreen at " << std::dec << at << ", " << y;
  }
}

// gl_FragCoord is the pixel's centre whatever varyings the fragment
// shader reads beside it: perspective ones (here under a quad whose w is 1
// at the left and 3 at the right edge, so that their divisor is not 1),
// noperspective and flat ones; the varyings keep their values. Read at
// pixel (20, 40) of a quad filling the 64 x 64 window.
TEST_F(GlslFamilies, WindowPositionBesideVaryingsIsThePixelsCentre) {
  const char* vertex =
      "#version 130\nout vec2 v_pos;\nnoperspective out float v_linear;\nflat out float v_flat;\n"
      "void main() { v_pos = gl_Vertex.xy * 0.5 + 0.5; v_linear = gl_Vertex.x * 0.5 + 0.5; v_flat = 0.75;\n"
      " gl_Position = vec4(gl_Vertex.xy * gl_Vertex.w, 0.0, gl_Vertex.w); }\n";
  const struct {
    const char* name;
    const char* fragment;
    uint32_t rgba;
  } kCases[] = {
      // v_pos.x at t = 20.5 / 64 of the way from w 1 to w 3 is
      // (t / 3) / (1 - t + t / 3) = 0.1357 (v_pos.x / w is one plane over
      // the quad, so either split of it gives that):
      // (20.5 / 64, 0.1357, 40.5 / 64, 1)
      {"a perspective varying",
       "#version 130\nin vec2 v_pos;\nvoid main() { gl_FragColor = vec4(gl_FragCoord.x / 64.0, v_pos.x,\n"
       " gl_FragCoord.y / 64.0, 1.0); }\n",
       0xFFA12352u},
      // the position read first and whole, then the varying
      {"the position read before the varying",
       "#version 130\nin vec2 v_pos;\nvoid main() { vec4 p = gl_FragCoord / 64.0;\n"
       " gl_FragColor = vec4(p.x, p.y, v_pos.x, 1.0); }\n",
       0xFF23A152u},
      // (20.5 / 64, 0.75, 40.5 / 64 - 0.5, 1)
      {"noperspective and flat varyings",
       "#version 130\nnoperspective in float v_linear;\nflat in float v_flat;\n"
       "void main() { gl_FragColor = vec4(v_linear, v_flat, gl_FragCoord.y / 64.0 - 0.5, 1.0); }\n",
       0xFF22BF52u},
      // every kind and the depth (0.5 at z 0):
      // (0.1357 + 20.5 / 64 - 20.5 / 64 + 0.75 - 0.75, 0.5, 40.5 / 64, 1)
      {"every kind and the depth",
       "#version 130\nin vec2 v_pos;\nnoperspective in float v_linear;\nflat in float v_flat;\n"
       "void main() { gl_FragColor = vec4(v_pos.x + v_linear - gl_FragCoord.x / 64.0 + v_flat - 0.75,\n"
       " gl_FragCoord.z, gl_FragCoord.y / 64.0, 1.0); }\n",
       0xFFA18023u},
  };
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(vertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    useProgram(program);
    glBegin(GL_QUADS);
    glVertex4f(-1, -1, 0, 1);
    glVertex4f(1, -1, 0, 3);
    glVertex4f(1, 1, 0, 3);
    glVertex4f(-1, 1, 0, 1);
    glEnd();
    glFinish();
    const std::vector<uint32_t> f = frame64();
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_PRED2(nearRgba, f[64 * 40 + 20], c.rgba) << std::hex << f[64 * 40 + 20];
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A GLSL program under the polygon stipple keeps GL's pattern, whatever
// varyings it reads: one perspective vec4 read whole (its divisor comes
// from no component of it), the same beside a flat varying, and a vec3
// whose unread fourth component carries the divisor beside a flat one. A checkerboard
// (0xAA on even rows, 0x55 on odd ones, counted from the window's bottom
// row) leaves the program's colour where x + y is even and the clear
// colour where it is odd; red is the varying's x / 64 at the pixel.
TEST_F(GlslFamilies, AProgramUnderThePolygonStippleKeepsGlsPattern) {
  const struct {
    const char* name;
    const char* vertex;
    const char* fragment;
    uint32_t greenBlueAlpha;
  } kCases[] = {
      {"one vec4 varying read whole",
       "varying vec4 v_col;\nvoid main() { v_col = vec4(gl_Vertex.x / 64.0, 0.5, 0.75, 1.0);\n"
       " gl_Position = ftransform(); }\n",
       "varying vec4 v_col;\nvoid main() { gl_FragColor = v_col; }\n", 0xFFBF8000u},
      {"a vec4 read whole beside a flat varying",
       "#version 130\nout vec4 v_col;\nflat out float v_flat;\n"
       "void main() { v_col = vec4(gl_Vertex.x / 64.0, 0.5, 0.75, 1.0); v_flat = 0.25;\n"
       " gl_Position = ftransform(); }\n",
       "#version 130\nin vec4 v_col;\nflat in float v_flat;\n"
       "void main() { gl_FragColor = vec4(v_col.x, v_col.y + v_flat, v_col.z, v_col.w); }\n",
       0xFFBFBF00u},
      {"a vec3 varying beside a flat one",
       "#version 130\nout vec3 v_col;\nflat out float v_flat;\n"
       "void main() { v_col = vec3(gl_Vertex.x / 64.0, 0.5, 0.75); v_flat = 0.25;\n"
       " gl_Position = ftransform(); }\n",
       "#version 130\nin vec3 v_col;\nflat in float v_flat;\n"
       "void main() { gl_FragColor = vec4(v_col.x, v_col.y + v_flat, v_col.z, 1.0); }\n",
       0xFFBFBF00u},
  };
  // Pixels where the pattern is set, with the red of (x + 0.5) / 64, and
  // where it is clear.
  const struct {
    int x, y;
    uint32_t red;
  } kSet[] = {{20, 40, 0x52}, {21, 41, 0x56}, {0, 0, 0x02}, {63, 63, 0xFD}};
  const struct {
    int x, y;
  } kClear[] = {{21, 40}, {20, 41}, {1, 0}, {62, 63}};
  GLubyte pattern[128];
  for (int row = 0; row < 32; ++row)
    for (int k = 0; k < 4; ++k) pattern[4 * row + k] = row % 2 == 0 ? 0xAA : 0x55;
  glPolygonStipple(pattern);
  glEnable(GL_POLYGON_STIPPLE);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(c.vertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    const std::vector<uint32_t> f = drawn(program);
    for (const auto& p : kSet)
      EXPECT_PRED2(nearRgba, f[64 * p.y + p.x], c.greenBlueAlpha | p.red)
          << std::hex << f[64 * p.y + p.x] << " at " << std::dec << p.x << ", " << p.y;
    for (const auto& p : kClear) EXPECT_EQ(f[64 * p.y + p.x], 0u) << p.x << ", " << p.y;
  }
  glDisable(GL_POLYGON_STIPPLE);
}

// GLSL 1.40 uniform blocks read from the buffer range bound to their
// binding point. "Colours" is std140: base (0), red (16), green (20),
// blueAlpha (24), scale (32), bias[2] (48, stride 16), m (80, columns 16
// apart), 112 bytes; "Extra" (instance "extra", shared layout, laid out
// as std140) holds tint (0), f (16), pair (24: a vec2 aligns to 8) and g
// (32), 48 bytes (36 rounded up to 16). The offsets, strides, sizes and
// indices are GL's queries; the pixels those of draws reading the members,
// in the fragment and the vertex stage, of a range bound at an offset, and
// of a program in use whose block glUniformBlockBinding moves to another
// binding point between two draws.
TEST_F(GlslFamilies, UniformBlocksReadTheBufferRangeBoundToTheirBindingPoint) {
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto bindBufferBase = proc<PFNGLBINDBUFFERBASEPROC>("glBindBufferBase");
  const auto bindBufferRange = proc<PFNGLBINDBUFFERRANGEPROC>("glBindBufferRange");
  const auto blockIndex = proc<PFNGLGETUNIFORMBLOCKINDEXPROC>("glGetUniformBlockIndex");
  const auto blockBinding = proc<PFNGLUNIFORMBLOCKBINDINGPROC>("glUniformBlockBinding");
  const auto blockiv = proc<PFNGLGETACTIVEUNIFORMBLOCKIVPROC>("glGetActiveUniformBlockiv");
  const auto uniformIndices = proc<PFNGLGETUNIFORMINDICESPROC>("glGetUniformIndices");
  const auto uniformsiv = proc<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv");
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData && bindBufferBase && bindBufferRange && blockIndex &&
              blockBinding && blockiv && uniformIndices && uniformsiv && useProgram && deleteBuffers);
  const char* kDeclarations =
      "#version 140\nlayout(std140) uniform Colours { vec4 base; float red; float green; vec2 blueAlpha;\n"
      " vec3 scale; float bias[2]; mat2 m; };\nuniform Extra { vec4 tint; float f; vec2 pair; float g; } extra;\n";
  // The two buffers' floats: Colours at 0 of the first, a second Colours
  // at 0 of the second, Extra at 256 of the second.
  float colours[28] = {0.1f, 0.2f, 0.3f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.125f, 0.375f, 0.625f, 0,
                       0.2f, 0,    0,    0,    0.4f,  0,    0,     0,    0,      0,      0,      0,
                       0.6f, 0.8f, 0,    0};
  float second[80] = {};
  second[4] = 1.0f;  // red of the second Colours
  second[5] = 0.0f;
  second[6] = 0.0f;
  second[7] = 1.0f;
  const float tint[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  for (int k = 0; k < 4; ++k) second[64 + k] = tint[k];
  GLuint buffers[2] = {};
  genBuffers(2, buffers);
  bindBuffer(GL_UNIFORM_BUFFER, buffers[0]);
  bufferData(GL_UNIFORM_BUFFER, sizeof colours, colours, GL_STATIC_DRAW);
  bindBuffer(GL_UNIFORM_BUFFER, buffers[1]);
  bufferData(GL_UNIFORM_BUFFER, sizeof second, second, GL_STATIC_DRAW);
  bindBufferBase(GL_UNIFORM_BUFFER, 0, buffers[0]);
  bindBufferBase(GL_UNIFORM_BUFFER, 2, buffers[1]);
  bindBufferRange(GL_UNIFORM_BUFFER, 1, buffers[1], 256, 16);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const struct {
    const char* name;
    const char* vertex;  // main's body
    const char* fragment;
    uint32_t rgba;
  } kCases[] = {
      {"floats and a vec2 packed into one register", "", "gl_FragColor = vec4(red, green, blueAlpha);", 0xFFBF8040u},
      {"a vec3 and a vec4", "", "gl_FragColor = vec4(scale, base.w);", 0xFF9F6020u},
      {"array elements and a matrix column", "", "gl_FragColor = vec4(bias[0], bias[1], m[1]);", 0xCC996633u},
      {"a range at an offset, of a block with an instance name", "", "gl_FragColor = extra.tint;", 0xFF0080FFu},
      {"the vertex stage", "v = vec4(green, red, bias[1], 1.0);", "gl_FragColor = v;", 0xFF664080u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string vertex = std::string(kDeclarations) +
                               "out vec4 v;\nvoid main() { v = vec4(0.0); " + c.vertex +
                               " gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
    const std::string fragment = std::string(kDeclarations) + "in vec4 v;\nvoid main() { " + c.fragment + " }\n";
    const GLuint program = linkedProgram(vertex.c_str(), fragment.c_str());
    ASSERT_NE(program, 0u) << log_;
    // A block the program does not read is not active: it has no index.
    const GLuint coloursBlock = blockIndex(program, "Colours"), extraBlock = blockIndex(program, "Extra");
    ASSERT_NE(coloursBlock == GL_INVALID_INDEX, extraBlock == GL_INVALID_INDEX);
    if (coloursBlock != GL_INVALID_INDEX) blockBinding(program, coloursBlock, 0);
    if (extraBlock != GL_INVALID_INDEX) blockBinding(program, extraBlock, 1);
    const std::vector<uint32_t> f = drawn(program);
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
  }

  // Binding point 0, then 2 (the second buffer: red 1, alpha 1) while the
  // program stays in use.
  {
    const GLuint program = linkedProgram(
        (std::string(kDeclarations) + "void main() { gl_Position = ftransform(); }\n").c_str(),
        (std::string(kDeclarations) + "void main() { gl_FragColor = vec4(red, green, blueAlpha); }\n").c_str());
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    useProgram(program);
    const uint32_t expected[2] = {0xFFBF8040u, 0xFF0000FFu};
    for (GLuint point : {0u, 2u}) {
      blockBinding(program, 0, point);
      quad(0, 0, 64, 64);
      glFinish();
      EXPECT_PRED2(nearRgba, rgbaAt(20, 20), expected[point / 2]) << "binding point " << point << ": " << std::hex
                                                                    << rgbaAt(20, 20);
    }
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  }

  // The queries of the last layout.
  const GLuint program = linkedProgram((std::string(kDeclarations) + "void main() { gl_Position = ftransform(); }\n").c_str(),
                                       (std::string(kDeclarations) +
                                        "void main() { gl_FragColor = base + vec4(red, green, blueAlpha) + vec4(scale, bias[1])"
                                        " + vec4(m[0], m[1]) + extra.tint + vec4(extra.f, extra.pair, extra.g); }\n").c_str());
  ASSERT_NE(program, 0u) << log_;
  GLint size = 0, members = 0, fragment = 0, vertex = 0;
  blockiv(program, 0, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  blockiv(program, 0, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &members);
  blockiv(program, 0, GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER, &fragment);
  blockiv(program, 0, GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER, &vertex);
  EXPECT_EQ(size, 112);
  EXPECT_EQ(members, 7);
  EXPECT_EQ(fragment, 1);
  EXPECT_EQ(vertex, 0);
  blockiv(program, 1, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  EXPECT_EQ(size, 48);
  // Members are set through their buffer: no location.
  EXPECT_EQ(proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, "red"), -1);
  EXPECT_EQ(proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, "Extra.tint"), -1);
  const char* names[] = {"base", "red", "green", "blueAlpha", "scale", "bias", "m", "Extra.tint", "Extra.pair", "Extra.g"};
  GLuint indices[10] = {};
  uniformIndices(program, 10, names, indices);
  GLint offsets[10] = {}, strides[10] = {}, matrixStrides[10] = {}, blocks[10] = {};
  uniformsiv(program, 10, indices, GL_UNIFORM_OFFSET, offsets);
  uniformsiv(program, 10, indices, GL_UNIFORM_ARRAY_STRIDE, strides);
  uniformsiv(program, 10, indices, GL_UNIFORM_MATRIX_STRIDE, matrixStrides);
  uniformsiv(program, 10, indices, GL_UNIFORM_BLOCK_INDEX, blocks);
  const GLint kOffsets[10] = {0, 16, 20, 24, 32, 48, 80, 0, 24, 32};
  const GLint kStrides[10] = {0, 0, 0, 0, 0, 16, 0, 0, 0, 0};
  const GLint kMatrixStrides[10] = {0, 0, 0, 0, 0, 0, 16, 0, 0, 0};
  const GLint kBlocks[10] = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_NE(indices[i], GL_INVALID_INDEX);
    EXPECT_EQ(offsets[i], kOffsets[i]);
    EXPECT_EQ(strides[i], kStrides[i]);
    EXPECT_EQ(matrixStrides[i], kMatrixStrides[i]);
    EXPECT_EQ(blocks[i], kBlocks[i]);
  }
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  deleteBuffers(2, buffers);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// noise1 to noise4 at points of one to four components: GL leaves the
// values to the implementation and defines their properties, checked
// here over a 64 x 64 frame. Red: noise1 mapped to 0-1; green: 1 where
// every lane of the four is within [-1, 1]; blue and alpha: noise2's and
// noise4's last lanes mapped to 0-1. The same draw gives the same frame;
// neighbouring pixels (points 1/32 apart) differ little; the values spread.
TEST_F(GlslFamilies, NoiseStaysInItsRangeRepeatsAndVariesSmoothly) {
  const char* fs =
      "varying vec2 v_pos;\nvoid main() { vec2 p = v_pos * 2.0;\n"
      " float a = noise1(p.x); vec2 b = noise2(p); vec3 c = noise3(vec3(p, 0.5)); vec4 d = noise4(vec4(p, p.yx));\n"
      " float most = max(max(abs(a), max(abs(b.x), abs(b.y))), max(max(abs(c.x), abs(c.y)), abs(c.z)));\n"
      " most = max(most, max(max(abs(d.x), abs(d.y)), max(abs(d.z), abs(d.w))));\n"
      " gl_FragColor = vec4(a * 0.5 + 0.5, most <= 1.0 ? 1.0 : 0.0, b.y * 0.5 + 0.5, d.w * 0.5 + 0.5); }\n";
  std::vector<uint32_t> frames[2];
  for (auto& f : frames) {
    const GLuint program = linkedProgram(kPlainVertex, fs);
    ASSERT_NE(program, 0u) << log_;
    f = drawn(program);
  }
  EXPECT_EQ(frames[0], frames[1]) << "the same points gave other values";
  const std::vector<uint32_t>& f = frames[0];
  auto channel = [&](int x, int y, int c) { return static_cast<int>((f[64 * y + x] >> (8 * c)) & 0xFF); };
  int low[4] = {255, 255, 255, 255}, high[4] = {};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      ASSERT_EQ(channel(x, y, 1), 255) << "a lane outside [-1, 1] at " << x << ", " << y;
      for (int c : {0, 2, 3}) {
        low[c] = std::min(low[c], channel(x, y, c));
        high[c] = std::max(high[c], channel(x, y, c));
        if (x > 0) ASSERT_LE(std::abs(channel(x, y, c) - channel(x - 1, y, c)), 24) << "channel " << c << " at " << x << ", " << y;
        if (y > 0) ASSERT_LE(std::abs(channel(x, y, c) - channel(x, y - 1, c)), 24) << "channel " << c << " at " << x << ", " << y;
      }
    }
  for (int c : {0, 2, 3}) EXPECT_GE(high[c] - low[c], 48) << "channel " << c << " hardly varies";
}

// LIT of ARB vertex and fragment programs: (1, max(x, 0), x > 0 ? max(y,
// 0)^w : 0, 1), with GL's 0^0 = 1. The source is the program's local
// parameter 0; a fragment program's colour is drawn as it is, a vertex
// program's as the primary colour without a fragment program.
TEST_F(GlslFamilies, ArbLitGivesGlsPowersAndZeroToTheZeroIsOne) {
  const auto genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  const auto localParameter = proc<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB");
  const auto deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
  ASSERT_TRUE(genPrograms && bindProgram && programString && localParameter && deletePrograms);
  static const char kFragment[] =
      "!!ARBfp1.0\nTEMP t;\nLIT t, program.local[0];\nMOV result.color, t;\nEND\n";
  static const char kVertex[] =
      "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\nTEMP t;\nDP4 result.position.x, mvp[0], vertex.position;\n"
      "DP4 result.position.y, mvp[1], vertex.position;\nDP4 result.position.z, mvp[2], vertex.position;\n"
      "DP4 result.position.w, mvp[3], vertex.position;\nLIT t, program.local[0];\nMOV result.color, t;\nEND\n";
  const struct {
    float x, y, w;
    uint32_t rgba;
  } kCases[] = {
      {0.5f, 0.0f, 0.0f, 0xFFFF80FFu},   // 0^0 = 1
      {0.5f, 0.0f, 2.0f, 0xFF0080FFu},   // 0^2 = 0
      {0.5f, 0.25f, 0.5f, 0xFF8080FFu},  // 0.25^0.5 = 0.5
      {0.5f, 0.5f, 0.0f, 0xFFFF80FFu},   // 0.5^0 = 1
      {-0.5f, 0.5f, 0.0f, 0xFF0000FFu},  // x < 0: 0, 0
      {0.5f, -0.5f, 1.0f, 0xFF0080FFu},  // y < 0 is 0: 0^1
  };
  for (const GLenum target : {GL_FRAGMENT_PROGRAM_ARB, GL_VERTEX_PROGRAM_ARB}) {
    const char* text = target == GL_FRAGMENT_PROGRAM_ARB ? kFragment : kVertex;
    GLuint program = 0;
    genPrograms(1, &program);
    bindProgram(target, program);
    programString(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)), text);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << text;
    glEnable(target);
    for (const auto& c : kCases) {
      SCOPED_TRACE(::testing::Message() << (target == GL_FRAGMENT_PROGRAM_ARB ? "fragment" : "vertex") << " LIT ("
                                        << c.x << ", " << c.y << ", 0, " << c.w << ")");
      localParameter(target, 0, c.x, c.y, 0.0f, c.w);
      pixelSpace64();
      quad(0, 0, 64, 64);
      glFinish();
      const std::vector<uint32_t> f = frame64();
      EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
    }
    glDisable(target);
    deletePrograms(1, &program);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The fog coordinate an ARB vertex program writes reaches an ARB fragment
// program's fragment.fogcoord as (f, 0, 0, 1), written by MOV or by the
// dot products (DP3, DP4, DPH write f into every component they name).
TEST_F(GlslFamilies, ArbFogCoordinatesReachTheFragmentProgram) {
  const auto genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  const auto deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
  ASSERT_TRUE(genPrograms && bindProgram && programString && deletePrograms);
  static const char kFragment[] = "!!ARBfp1.0\nMOV result.color, fragment.fogcoord;\nEND\n";
  const char* const kWrites[] = {
      "MOV result.fogcoord.x, 0.4;",
      "DP3 result.fogcoord, {0.1, 0.1, 0.2, 0}, {1, 1, 1, 1};",
      "DP4 result.fogcoord, {0.1, 0.1, 0.1, 0.1}, {1, 1, 1, 1};",
      "DPH result.fogcoord.x, {0.1, 0.1, 0.1, 0}, {1, 1, 1, 0.1};",
  };
  GLuint programs[2] = {};
  genPrograms(2, programs);
  bindProgram(GL_FRAGMENT_PROGRAM_ARB, programs[1]);
  programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(kFragment)),
                kFragment);
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  for (const char* write : kWrites) {
    SCOPED_TRACE(write);
    const std::string text = std::string("!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\n") +
                             "DP4 result.position.x, mvp[0], vertex.position;\n"
                             "DP4 result.position.y, mvp[1], vertex.position;\n"
                             "DP4 result.position.z, mvp[2], vertex.position;\n"
                             "DP4 result.position.w, mvp[3], vertex.position;\n" +
                             write + "\nEND\n";
    bindProgram(GL_VERTEX_PROGRAM_ARB, programs[0]);
    programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.c_str());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << text;
    glEnable(GL_VERTEX_PROGRAM_ARB);
    pixelSpace64();
    quad(0, 0, 64, 64);
    glFinish();
    glDisable(GL_VERTEX_PROGRAM_ARB);
    const std::vector<uint32_t> f = frame64();
    // (0.4, 0, 0, 1)
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], 0xFF000066u) << std::hex << f[64 * 20 + 20];
  }
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  deletePrograms(2, programs);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Local parameters at the highest index GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB
// allows, and a vertex program's PARAM array of literal rows filling its
// parameter limit but for the matrix, read at its last row: the value read
// is drawn. Read through the address register, a literal array as large as
// the limit allows beside the matrix, a local and the assembler's own
// literal (more literals than one command buffer's upload holds), one of
// 100 rows (about the least that is too many), the large one at an offset
// from the address, and the array of every local.
TEST_F(GlslFamilies, ArbProgramsReadTheirHighestLocalsAndLargeParameterArrays) {
  const auto genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  const auto localParameter = proc<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB");
  const auto getProgramiv = proc<PFNGLGETPROGRAMIVARBPROC>("glGetProgramivARB");
  const auto deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
  ASSERT_TRUE(genPrograms && bindProgram && programString && localParameter && getProgramiv && deletePrograms);
  const std::string position =
      "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\n"
      "DP4 result.position.x, mvp[0], vertex.position;\nDP4 result.position.y, mvp[1], vertex.position;\n"
      "DP4 result.position.z, mvp[2], vertex.position;\nDP4 result.position.w, mvp[3], vertex.position;\n";
  GLint vertexLocals = 0, fragmentLocals = 0, vertexParams = 0;
  getProgramiv(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, &vertexLocals);
  getProgramiv(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, &fragmentLocals);
  getProgramiv(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_PARAMETERS_ARB, &vertexParams);
  ASSERT_EQ(vertexParams, 256);
  ASSERT_EQ(vertexLocals, 96);
  // Rows (0.25, 0.5, 1, 1) at the last, (0, 0, 0, 1) before.
  const auto literalArray = [](int rows) {
    std::string array = "PARAM big[" + std::to_string(rows) + "] = {";
    for (int r = 0; r < rows; ++r) array += r + 1 < rows ? " {0, 0, 0, 1}," : " {0.25, 0.5, 1, 1} };\n";
    return array;
  };
  const std::string indexed = "ADDRESS a;\nARL a.x, program.local[0].x;\n";
  const struct {
    GLenum target;
    std::string text;
    int local;  // the local parameter set to the colour, or -1
    int index;  // local 0's x (the address), or -1
  } kCases[] = {
      {GL_VERTEX_PROGRAM_ARB, position + "MOV result.color, program.local[" + std::to_string(vertexLocals - 1) + "];\nEND\n",
       vertexLocals - 1, -1},
      {GL_FRAGMENT_PROGRAM_ARB,
       "!!ARBfp1.0\nMOV result.color, program.local[" + std::to_string(fragmentLocals - 1) + "];\nEND\n",
       fragmentLocals - 1, -1},
      {GL_VERTEX_PROGRAM_ARB, position + literalArray(252) + "MOV result.color, big[251];\nEND\n", -1, -1},
      {GL_VERTEX_PROGRAM_ARB, position + literalArray(250) + indexed + "MOV result.color, big[a.x];\nEND\n", -1, 249},
      {GL_VERTEX_PROGRAM_ARB, position + literalArray(100) + indexed + "MOV result.color, big[a.x];\nEND\n", -1, 99},
      {GL_VERTEX_PROGRAM_ARB, position + literalArray(250) + indexed + "MOV result.color, big[a.x + 49];\nEND\n", -1, 200},
      {GL_VERTEX_PROGRAM_ARB,
       position + "PARAM l[96] = { program.local[0..95] };\n" + indexed + "MOV result.color, l[a.x];\nEND\n", 95, 95},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text.substr(c.text.size() > 120 ? c.text.size() - 120 : 0));
    GLuint program = 0;
    genPrograms(1, &program);
    bindProgram(c.target, program);
    programString(c.target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(c.text.size()), c.text.c_str());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (c.local >= 0) localParameter(c.target, static_cast<GLuint>(c.local), 0.25f, 0.5f, 1.0f, 1.0f);
    if (c.index >= 0) localParameter(c.target, 0, static_cast<float>(c.index), 0.0f, 0.0f, 0.0f);
    glEnable(c.target);
    pixelSpace64();
    quad(0, 0, 64, 64);
    glFinish();
    glDisable(c.target);
    const std::vector<uint32_t> f = frame64();
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], 0xFFFF8040u) << std::hex << f[64 * 20 + 20];
    deletePrograms(1, &program);
  }
}


// Expressions of the language with GL's values, each drawn over the 64 x 64
// window and read at pixel (20, 40). s is 1 known only when running, so
// that nothing folds away: isnan and isinf of scalars and vectors (1 / 0
// and 0 (1 / 0) of a value that is 0 when running, the infinity also
// negated); a vector built from a
// matrix, which gives its components column by column, alone and after a
// scalar; && and || whose right side changes a variable, run only where
// the left side does not decide, and ?: whose sides change a variable, run
// only on their side; inout arguments written back where the call named
// them, though the call changes the index.
TEST_F(GlslFamilies, ExpressionsGiveGlsValues) {
  const char* vertex = "#version 130\nout vec2 v_pos;\n"
                       "void main() { v_pos = gl_Vertex.xy / 64.0; gl_Position = ftransform(); }\n";
  const struct {
    const char* what;
    const char* body;
    uint32_t rgba;  // little-endian RGBA word
    const char* functions;
  } kCases[] = {
      {"isnan, isinf",
       "float z = step(2.0, v_pos.x); float i = 1.0 / z, n = z * i;\n"
       "gl_FragColor = vec4(float(isnan(n)), float(isinf(-i)),\n"
       "  float(all(equal(isinf(vec2(i, 1.0 + z)), bvec2(true, false))) && !isnan(i) && !isinf(s)),\n"
       "  float(any(isnan(vec3(s, n, 2.0)))) * 0.5);",
       0x80FFFFFFu, nullptr},
      {"vec4 of a mat2", "gl_FragColor = vec4(mat2(vec2(0.25, 0.5) * s, vec2(0.75, 1.0) * s));", 0xFFBF8040u, nullptr},
      {"vec4 of a mat3",
       "gl_FragColor = vec4(mat3(vec3(0.25, 0.5, 0.75) * s, vec3(1.0, 0.0, 0.0) * s, vec3(0.5) * s));",
       0xFFBF8040u, nullptr},
      {"vec4 of a float and a mat2",
       "gl_FragColor = vec4(0.25 * s, mat2(vec2(0.5, 0.75) * s, vec2(1.0, 0.0) * s));", 0xFFBF8040u, nullptr},
      {"&& and ||",
       "float x = 0.75 * s, y = 0.25 * s, w = 0.25 * s, q = 0.5 * s;\n"
       "if (x <= 0.5 && ++x > 0.0) x += 0.1;\n"
       "if (y < 0.5 || ++y > 0.0) y += 0.25;\n"
       "bool b = w > 0.0 && (w += 0.5) > 0.0;\n"
       "bool c = q > 1.0 || (q -= 0.25) > 0.0;\n"
       "gl_FragColor = vec4(x, y, b ? w : 0.0, c ? q : 0.0);",
       0x40BF80BFu, nullptr},
      {"?: whose sides change a variable",
       "float x = 0.25 * s, y = 0.5 * s;\n"
       "float r = s > 0.5 ? (x += 0.25) : (x -= 0.25);\n"
       "float q = s < 0.5 ? (y += 0.25) : y;\n"
       "gl_FragColor = vec4(x, r, q, y);",
       0x80808080u, nullptr},
      {"inout arguments",
       "vec4 v = vec4(0.0); float a[3] = float[3](0.0, 0.0, 0.0); int i = int(s), j = int(s);\n"
       "f(i, v[i]); f(j, a[j + 1]);\n"
       "gl_FragColor = vec4(v.x, v.y, a[2] * 0.5, 1.0 - float(i + j) * 0.25);",
       0xFF80FF00u, "void f(inout int i, inout float x) { i = 0; x = 1.0; }\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string fragment =
        std::string("#version 130\nin vec2 v_pos;\n") + (c.functions ? c.functions : "") +
        "void main() {\nfloat s = step(0.0, v_pos.x);\n" + c.body + "\n}\n";
    const GLuint program = linkedProgram(vertex, fragment.c_str());
    if (program == 0) {
      ADD_FAILURE() << log_;
      continue;
    }
    const std::vector<uint32_t> f = drawn(program);
    EXPECT_PRED2(nearRgba, f[64 * 40 + 20], c.rgba) << std::hex << f[64 * 40 + 20];
  }
}

// gl_FrontFacing is true on front faces and false on back ones (the window
// order GL_CCW, then GL_CW), beside flat, perspective and noperspective
// varyings and gl_FragCoord, which keep their values. Read at pixel
// (20, 40) of a quad filling the 64 x 64 window.
TEST_F(GlslFamilies, FrontFacingBesideVaryingsIsTrueOnFrontFacesOnly) {
  const char* vertex =
      "#version 130\nflat out float v_flat;\nout vec2 v_pos;\nnoperspective out float v_np;\n"
      "void main() { v_flat = 0.75; v_pos = gl_Vertex.xy / 64.0; v_np = gl_Vertex.y / 64.0;"
      " gl_Position = ftransform(); }\n";
  const struct {
    const char* fragment;
    uint32_t front, back;
  } kCases[] = {
      {"#version 130\nflat in float v_flat;\nin vec2 v_pos;\n"
       "void main() { gl_FragColor = vec4(v_flat, gl_FrontFacing ? 1.0 : 0.25, v_pos.x, 1.0); }\n",
       0xFF52FFBFu, 0xFF5240BFu},
      {"#version 130\nin vec2 v_pos;\n"
       "void main() { gl_FragColor = vec4(v_pos.y, gl_FrontFacing ? 1.0 : 0.25, v_pos.x, 1.0); }\n",
       0xFF52FFA1u, 0xFF5240A1u},
      {"#version 130\nflat in float v_flat;\n"
       "void main() { gl_FragColor = vec4(v_flat, gl_FrontFacing ? 1.0 : 0.25, 0.5, 1.0); }\n",
       0xFF80FFBFu, 0xFF8040BFu},
      {"#version 130\nflat in float v_flat;\nnoperspective in float v_np;\n"
       "void main() { gl_FragColor = vec4(v_flat, gl_FrontFacing ? 1.0 : 0.25, v_np, 1.0); }\n",
       0xFFA1FFBFu, 0xFFA140BFu},
      {"#version 130\nflat in float v_flat;\nin vec2 v_pos;\nvoid main() {\n"
       " gl_FragColor = vec4(v_flat, gl_FrontFacing ? 1.0 : 0.25, v_pos.x, gl_FragCoord.y / 64.0); }\n",
       0xA152FFBFu, 0xA15240BFu},
  };
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fragment);
    const GLuint program = linkedProgram(vertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    // Counter-clockwise, clockwise, and clockwise with GL_CW the front.
    for (int k = 0; k < 3; ++k) {
      pixelSpace64();
      glFrontFace(k == 2 ? GL_CW : GL_CCW);
      useProgram(program);
      if (k == 0) quad(0, 0, 64, 64);
      else quad(0, 64, 64, 0);
      glFinish();
      useProgram(0);
      const std::vector<uint32_t> f = frame64();
      const uint32_t want = k == 1 ? c.back : c.front;
      EXPECT_PRED2(nearRgba, f[64 * 40 + 20], want) << std::hex << f[64 * 40 + 20] << " draw " << k;
    }
    glFrontFace(GL_CCW);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A uniform array read at an index known only when running draws the
// element it names up to the largest the compiler places in its constant
// file: 240 registers of uniforms (the vertex stage's ftransform reads 4).
TEST_F(GlslFamilies, UniformArraysAtARunningIndexDrawTheElementTheyName) {
  const struct {
    bool vertex;
    int elements;
  } kCases[] = {{false, 239}, {true, 235}};
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto location = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  for (const auto& c : kCases) {
    const std::string n = std::to_string(c.elements);
    SCOPED_TRACE((c.vertex ? "vertex a[" : "fragment a[") + n + "]");
    const std::string uniforms = "uniform vec4 a[" + n + "];\nuniform int i;\n";
    const std::string vertex =
        c.vertex ? uniforms + "varying vec4 v;\nvoid main() { v = a[i] * 0.5 + vec4(0.5); gl_Position = ftransform(); }\n"
                 : std::string("void main() { gl_Position = ftransform(); }\n");
    const std::string fragment = c.vertex ? std::string("varying vec4 v;\nvoid main() { gl_FragColor = v; }\n")
                                          : uniforms + "void main() { gl_FragColor = a[i] * 0.5 + vec4(0.5); }\n";
    const GLuint program = linkedProgram(vertex.c_str(), fragment.c_str());
    ASSERT_NE(program, 0u) << log_;
    useProgram(program);
    const float last[4] = {-0.5f, 0.0f, 1.0f, 1.0f};
    proc<PFNGLUNIFORM4FVPROC>("glUniform4fv")(location(program, ("a[" + std::to_string(c.elements - 1) + "]").c_str()), 1,
                                              last);
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(location(program, "i"), c.elements - 1);
    const std::vector<uint32_t> f = drawn(program);
    // (0.25, 0.5, 1, 1)
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], 0xFFFF8040u) << std::hex << f[64 * 20 + 20];
  }
}

// A vector built from a matrix takes the matrix's components column by
// column, after the arguments before it and up to the vector's size; the
// matrices are uniforms of k / 255 steps, so each byte is k.
TEST_F(GlslFamilies, AVectorBuiltFromAMatrixTakesItsColumnsInOrder) {
  const struct {
    const char* colour;
    uint32_t rgba;
  } kCases[] = {
      {"vec4(m2)", 0x281E140Au},                       // 10, 20 | 30, 40
      {"vec4(m3)", 0x281E140Au},                       // 10, 20, 30 | 40
      {"vec4(0.2, m2)", 0x1E140A33u},                  // 51 | 10, 20 | 30
      {"vec4(vec3(m2), 1.0)", 0xFF1E140Au},            // 10, 20 | 30
      {"vec4(vec2(m3[1].x, m2), m2[1])", 0x281E0A28u}, // 40 | 10 | 30, 40
  };
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto location = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  float m2[4], m3[9];
  for (int k = 0; k < 9; ++k) {
    m3[k] = static_cast<float>(10 * (k + 1)) / 255.0f;
    if (k < 4) m2[k] = m3[k];
  }
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.colour);
    const std::string fragment =
        std::string("uniform mat2 m2;\nuniform mat3 m3;\nvoid main() { gl_FragColor = ") + c.colour + "; }\n";
    const GLuint program = linkedProgram("void main() { gl_Position = ftransform(); }\n", fragment.c_str());
    ASSERT_NE(program, 0u) << log_;
    useProgram(program);
    proc<PFNGLUNIFORMMATRIX2FVPROC>("glUniformMatrix2fv")(location(program, "m2"), 1, GL_FALSE, m2);
    proc<PFNGLUNIFORMMATRIX3FVPROC>("glUniformMatrix3fv")(location(program, "m3"), 1, GL_FALSE, m3);
    const std::vector<uint32_t> f = drawn(program);
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
  }
}

// isinf and isnan answer a boolean per lane, in either stage: of (+inf,
// -inf, NaN, 1) the colour isinf * 0.5 + isnan is (0.5, 0.5, 1, 0).
TEST_F(GlslFamilies, IsinfAndIsnanAnswerEachLane) {
  const uint32_t kBits[4] = {0x7F800000u, 0xFF800000u, 0x7FC00000u, 0x3F800000u};
  float u[4];
  std::memcpy(u, kBits, sizeof u);
  const std::string uniform = "#version 130\nuniform vec4 u;\n";
  const std::string colour = "vec4(isinf(u)) * 0.5 + vec4(isnan(u))";
  const std::string vertices[2] = {
      uniform + "out vec4 c;\nvoid main() { c = " + colour + "; gl_Position = ftransform(); }\n",
      "#version 130\nvoid main() { gl_Position = ftransform(); }\n"};
  const std::string fragments[2] = {"#version 130\nin vec4 c;\nvoid main() { gl_FragColor = c; }\n",
                                    uniform + "void main() { gl_FragColor = " + colour + "; }\n"};
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto location = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  for (int stage = 0; stage < 2; ++stage) {
    SCOPED_TRACE(stage == 0 ? "vertex" : "fragment");
    const GLuint program = linkedProgram(vertices[stage].c_str(), fragments[stage].c_str());
    ASSERT_NE(program, 0u) << log_;
    useProgram(program);
    proc<PFNGLUNIFORM4FVPROC>("glUniform4fv")(location(program, "u"), 1, u);
    const std::vector<uint32_t> f = drawn(program);
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], 0x00FF8080u) << std::hex << f[64 * 20 + 20];
  }
}

// A component of a swizzle chosen by an index known only when running is
// the swizzle's lane: written (an index past the swizzle writes nothing)
// and read. With i = 0 of (0.2, 0.4, 0.6, 0.8): .wzyx[1] = 1 writes z,
// .yx[2] nothing, .xw[0] = .zy[1] copies y into x: (0.4, 0.4, 1, 0.8).
TEST_F(GlslFamilies, AComponentOfASwizzleChosenWhenRunningIsItsLane) {
  const char kFragment[] =
      "uniform int i;\nvoid main() {\n gl_FragColor = vec4(0.2, 0.4, 0.6, 0.8);\n gl_FragColor.wzyx[i + 1] = 1.0;\n"
      " gl_FragColor.yx[i + 2] = 0.0;\n gl_FragColor.xw[i] = gl_FragColor.zy[i + 1];\n}\n";
  const GLuint program = linkedProgram("void main() { gl_Position = ftransform(); }\n", kFragment);
  ASSERT_NE(program, 0u) << log_;
  proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(program);
  proc<PFNGLUNIFORM1IPROC>("glUniform1i")(proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, "i"), 0);
  const std::vector<uint32_t> f = drawn(program);
  EXPECT_PRED2(nearRgba, f[64 * 20 + 20], 0xCCFF6666u) << std::hex << f[64 * 20 + 20];
}

// gl_FragCoord.w is 1 / w of the clip position (x stays the pixel's
// centre): 0.5 and 0.25 for a quad drawn at w = 2 and w = 4.
TEST_F(GlslFamilies, FragCoordsWIsTheReciprocalOfTheClipW) {
  const char kVertex[] =
      "uniform float w;\nvoid main() { gl_Position = vec4(gl_Vertex.xy / 32.0 - 1.0, 0.0, 1.0) * w; }\n";
  const char kFragment[] = "void main() { gl_FragColor = vec4(gl_FragCoord.w, fract(gl_FragCoord.x), 0.0, 1.0); }\n";
  const struct {
    float w;
    uint32_t rgba;
  } kCases[] = {{2.0f, 0xFF008080u}, {4.0f, 0xFF008040u}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.w);
    const GLuint program = linkedProgram(kVertex, kFragment);
    ASSERT_NE(program, 0u) << log_;
    proc<PFNGLUSEPROGRAMPROC>("glUseProgram")(program);
    proc<PFNGLUNIFORM1FPROC>("glUniform1f")(proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, "w"),
                                            c.w);
    const std::vector<uint32_t> f = drawn(program);
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
  }
}

// A flat input beside a smooth and a noperspective one reaches the colour
// the program passes it to unchanged (the compiled program keeps it in the
// exported register and never reads it there): the provoking (last)
// vertex's 0.75, with 0.5 and 0.25 from the other two.
TEST_F(GlslFamilies, AFlatInputPassedOnUnchangedBesideInterpolatedOnesIsTheProvokingVertexs) {
  const char kVertex[] =
      "#version 130\nin vec3 data;\nflat out float f;\nsmooth out float s;\nnoperspective out float n;\n"
      "void main() { gl_Position = ftransform(); f = data.r; s = data.g; n = data.b; }\n";
  const char kFragment[] =
      "#version 130\nflat in float f;\nsmooth in float s;\nnoperspective in float n;\n"
      "void main() { gl_FragColor = vec4(f, s, n, 1.0); }\n";
  const GLuint program = linkedProgram(kVertex, kFragment);
  ASSERT_NE(program, 0u) << log_;
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto attrib3f = proc<PFNGLVERTEXATTRIB3FPROC>("glVertexAttrib3f");
  const GLint data = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation")(program, "data");
  ASSERT_GE(data, 0);
  pixelSpace64();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  useProgram(program);
  const float vertices[3][3] = {{0, 0, 0.25f}, {64, 0, 0.5f}, {0, 64, 0.75f}};
  glBegin(GL_TRIANGLES);
  for (const auto& v : vertices) {
    attrib3f(static_cast<GLuint>(data), v[2], 0.5f, 0.25f);
    glVertex2f(v[0], v[1]);
  }
  glEnd();
  glFinish();
  const std::vector<uint32_t> f = frame64();
  useProgram(0);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (const int at : {64 * 4 + 4, 64 * 20 + 20, 64 * 40 + 10}) {
    SCOPED_TRACE(at);
    EXPECT_PRED2(nearRgba, f[at], 0xFF4080BFu) << std::hex << f[at];
  }
}

// The colours a vertex shader writes are clamped to [0, 1] before they are
// interpolated while GL_CLAMP_VERTEX_COLOR is in force: GL_TRUE (the
// default), and GL_FIXED_ONLY with fixed-point colour buffers; GL_FALSE
// keeps them. The fragment reads gl_Color / 4 + gl_SecondaryColor / 4 +
// (0, 0, 0.5, 0): of the front colours (2, 0.5, -1, 1) and (-1, 3, 0.5, 0)
// on a counter-clockwise quad, of the back ones (-1, 2, 0.5, 1) and
// (3, -1, 0.5, 0) on a clockwise one under GL_VERTEX_PROGRAM_TWO_SIDE.
TEST_F(GlslFamilies, VertexColoursAreClampedWhileTheVertexClampIsInForce) {
  const auto clampColor = proc<PFNGLCLAMPCOLORPROC>("glClampColor");
  ASSERT_NE(clampColor, nullptr);
  const char* vertex =
      "void main() { gl_FrontColor = vec4(2.0, 0.5, -1.0, 1.0);"
      " gl_FrontSecondaryColor = vec4(-1.0, 3.0, 0.5, 0.0);\n"
      " gl_BackColor = vec4(-1.0, 2.0, 0.5, 1.0); gl_BackSecondaryColor = vec4(3.0, -1.0, 0.5, 0.0);\n"
      " gl_Position = ftransform(); }\n";
  const char* fragment =
      "void main() { gl_FragColor = gl_Color * 0.25 + gl_SecondaryColor * 0.25 + vec4(0.0, 0.0, 0.5, 0.0); }\n";
  const GLuint program = linkedProgram(vertex, fragment);
  ASSERT_NE(program, 0u) << log_;
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  // One program in use under each setting in turn: a change of the clamp
  // alone reaches the next draw.
  const struct {
    GLenum clamp;
    uint32_t front, back;
  } kCases[] = {
      // (0.25, 0.375, 0.625, 0.25) and (0.25, 0.25, 0.75, 0.25)
      {GL_TRUE, 0x409F6040u, 0x40BF4040u},
      // (0.25, 0.875, 0.375, 0.25) and (0.5, 0.25, 0.75, 0.25)
      {GL_FALSE, 0x4060DF40u, 0x40BF4080u},
      {GL_FIXED_ONLY, 0x409F6040u, 0x40BF4040u},  // an RGBA8 window: clamped
      {GL_FALSE, 0x4060DF40u, 0x40BF4080u},
      {GL_TRUE, 0x409F6040u, 0x40BF4040u},
  };
  glEnable(GL_VERTEX_PROGRAM_TWO_SIDE);
  pixelSpace64();
  useProgram(program);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.clamp);
    clampColor(GL_CLAMP_VERTEX_COLOR, c.clamp);
    for (int back = 0; back < 2; ++back) {
      if (back) quad(0, 64, 64, 0);
      else quad(0, 0, 64, 64);
      glFinish();
      const std::vector<uint32_t> f = frame64();
      EXPECT_PRED2(nearRgba, f[64 * 20 + 20], back ? c.back : c.front) << std::hex << f[64 * 20 + 20] << " back " << back;
    }
  }
  useProgram(0);
  glDisable(GL_VERTEX_PROGRAM_TWO_SIDE);
  clampColor(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A clamped twin whose build fails (its token copy's allocation is made to
// fail) leaves the vertex stage without a program: the draw is skipped and
// the log says so once. The failure is kept: later draws under the clamp
// skip without building the twin again (the injected failure hits one call
// only, so a new build would draw), the program draws unclamped while the
// clamp is off, and a new link of the program builds the twin again. The
// colours of the clamp test above at (20, 20): clamped 0x409F6040,
// unclamped 0x4060DF40; 0 where nothing was drawn.
TEST_F(GlslFamilies, AClampedTwinThatDidNotBuildIsTriedAgainOnlyAfterTheProgramIsLinkedAgain) {
  const auto clampColor = proc<PFNGLCLAMPCOLORPROC>("glClampColor");
  ASSERT_NE(clampColor, nullptr);
  const GLuint program = linkedProgram(
      "void main() { gl_FrontColor = vec4(2.0, 0.5, -1.0, 1.0);"
      " gl_FrontSecondaryColor = vec4(-1.0, 3.0, 0.5, 0.0); gl_Position = ftransform(); }\n",
      "void main() { gl_FragColor = gl_Color * 0.25 + gl_SecondaryColor * 0.25 + vec4(0.0, 0.0, 0.5, 0.0); }\n");
  ASSERT_NE(program, 0u) << log_;
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  clampColor(GL_CLAMP_VERTEX_COLOR, GL_FALSE);
  pixelSpace64();
  useProgram(program);
  glClearColor(0, 0, 0, 0);
  // The clamp reaches the selection at the next validation: the clear
  // comes first, so that the quad's draw is the one that sees it (and the
  // twin's allocation is the first of that draw).
  const auto drawnAt = [&](GLenum clamp, uint32_t failAt) {
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    clampColor(GL_CLAMP_VERTEX_COLOR, clamp);
    ztplat::win32FailHeapAlloc(failAt);
    quad(0, 0, 64, 64);
    glFinish();
    ztplat::win32FailHeapAlloc(0);
    return frame64()[64 * 20 + 20];
  };
  const std::string skipped = "draws skipped: no hardware program for the vertex stage";
  EXPECT_PRED2(nearRgba, drawnAt(GL_FALSE, 0), 0x4060DF40u);
  ztplat::win32TakeDebugOutput();
  EXPECT_EQ(drawnAt(GL_TRUE, 1), 0u);
  std::string log = ztplat::win32TakeDebugOutput();
  EXPECT_NE(log.find(skipped), std::string::npos) << log;
  EXPECT_EQ(drawnAt(GL_TRUE, 0), 0u);
  EXPECT_PRED2(nearRgba, drawnAt(GL_FALSE, 0), 0x4060DF40u);
  EXPECT_EQ(drawnAt(GL_TRUE, 0), 0u);
  proc<PFNGLLINKPROGRAMPROC>("glLinkProgram")(program);
  EXPECT_PRED2(nearRgba, drawnAt(GL_TRUE, 0), 0x409F6040u);
  useProgram(0);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An ARB vertex and fragment program pair: LRP between a texture sample
// (1, 0.5, 0, 0.25), the colour (0.25, 0.5, 0.75, 1) or a light term and a
// constant, weighed by a colour, a sample's alpha, a texture coordinate or
// a DP3 light term, in the fragment or the vertex program; with _SAT. The
// pixel read is (20, 20), where s is 20.5 / 64.
TEST_F(GlslFamilies, ArbLrpWeighsASampleAndAColourByAColourOrALightTerm) {
  const auto genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  const auto local = proc<PFNGLPROGRAMLOCALPARAMETER4FARBPROC>("glProgramLocalParameter4fARB");
  const auto deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
  ASSERT_TRUE(genPrograms && bindProgram && programString && local && deletePrograms);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  const uint32_t texels[4] = {0x400080FFu, 0x400080FFu, 0x400080FFu, 0x400080FFu};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  const std::string head =
      "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\nPARAM light = program.local[0];\nTEMP n;\n"
      "DP4 result.position.x, mvp[0], vertex.position;\nDP4 result.position.y, mvp[1], vertex.position;\n"
      "DP4 result.position.z, mvp[2], vertex.position;\nDP4 result.position.w, mvp[3], vertex.position;\n"
      "MOV result.texcoord[0], vertex.texcoord[0];\n";
  // The colour passed on, and the light term N . L = 0.5 of the normal
  // (0, 0.6, 0.8) and L = (0, 0.3, 0.4) written by DP3, or by DP3 and MAX.
  const std::string kVertex[] = {head + "MOV result.color, vertex.color;\nEND\n",
                                 head + "DP3 result.color, vertex.normal, light;\nEND\n",
                                 head + "DP3 n.x, vertex.normal, light;\nMAX n.x, n.x, 0;\nMOV result.color, n.x;\nEND\n"};
  const std::string sample = "!!ARBfp1.0\nTEMP t, l;\nTEX t, fragment.texcoord[0], texture[0], 2D;\n";
  const struct {
    int vertex;
    const char* body;
    uint32_t rgba;
  } kCases[] = {
      {0, "LRP result.color, fragment.color.x, t, {0.5, 0, 0.5, 1};", 0xCF60209Fu},  // (0.625, 0.125, 0.375, 0.8125)
      {0, "LRP result.color, fragment.color, t, {0.5, 0, 0.5, 1};", 0x4020409Fu},    // (0.625, 0.25, 0.125, 0.25)
      {0, "LRP t, fragment.color, t, {0.5, 0, 0.5, 1};\nMOV result.color, t;", 0x4020409Fu},
      {0, "LRP result.color, t.w, fragment.color, {0.5, 0, 0.5, 1};", 0xFF902070u},  // (0.4375, 0.125, 0.5625, 1)
      {0, "LRP result.color, fragment.texcoord[0].x, t, fragment.color;", 0xC282807Du},
      {0, "DP3 l, fragment.color, {0.5, 0.5, 0, 0};\nLRP result.color, l, t, {0.5, 0, 0.5, 1};", 0xB75030AFu},
      {0, "DP3_SAT l.x, fragment.color, {2, 2, 0, 0};\nLRP_SAT result.color, l.x, t, {0.5, 0, 0.5, 1};", 0x400080FFu},
      {1, "LRP result.color, fragment.color, t, {0.5, 0, 0.5, 1};", 0x9F4040BFu},  // (0.75, 0.25, 0.25, 0.625)
      {2, "LRP result.color, fragment.color.x, t, {0.5, 0, 0.5, 1};", 0x9F4040BFu},
  };
  GLuint programs[2] = {};
  genPrograms(2, programs);
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "vertex " << c.vertex << ": " << c.body);
    const std::string& v = kVertex[c.vertex];
    const std::string f = sample + c.body + "\nEND\n";
    bindProgram(GL_VERTEX_PROGRAM_ARB, programs[0]);
    programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(v.size()), v.c_str());
    local(GL_VERTEX_PROGRAM_ARB, 0, 0.0f, 0.3f, 0.4f, 0.0f);
    bindProgram(GL_FRAGMENT_PROGRAM_ARB, programs[1]);
    programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(f.size()), f.c_str());
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    glEnable(GL_VERTEX_PROGRAM_ARB);
    pixelSpace64();
    glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
    glNormal3f(0.0f, 0.6f, 0.8f);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(64, 0);
    glTexCoord2f(1, 1);
    glVertex2f(64, 64);
    glTexCoord2f(0, 1);
    glVertex2f(0, 64);
    glEnd();
    glFinish();
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    const std::vector<uint32_t> frame = frame64();
    EXPECT_PRED2(nearRgba, frame[64 * 20 + 20], c.rgba) << std::hex << frame[64 * 20 + 20];
  }
  deletePrograms(2, programs);
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The vertex colour clamp on ARB vertex programs and the fixed-function
// vertex stage, one road at a time and each clamp setting in turn with the
// road unchanged (a change of the clamp alone reaches the next draw). The
// vertex colour (-0.5, 2, 0.25, 1) reaches a fragment program adding
// (0.75, -1.25, 0.5, 0): clamped (0, 1, 0.25, 1) gives (0.75, 0, 0.75, 1),
// unclamped (0.25, 0.75, 0.75, 1).
TEST_F(GlslFamilies, ArbAndFixedFunctionVertexColoursFollowTheVertexClamp) {
  const auto clampColor = proc<PFNGLCLAMPCOLORPROC>("glClampColor");
  const auto genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  const auto deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
  ASSERT_TRUE(clampColor && genPrograms && bindProgram && programString && deletePrograms);
  const std::string vertex =
      "!!ARBvp1.0\nPARAM mvp[4] = { state.matrix.mvp };\n"
      "DP4 result.position.x, mvp[0], vertex.position;\nDP4 result.position.y, mvp[1], vertex.position;\n"
      "DP4 result.position.z, mvp[2], vertex.position;\nDP4 result.position.w, mvp[3], vertex.position;\n"
      "MOV result.color, vertex.color;\nEND\n";
  const std::string fragment = "!!ARBfp1.0\nADD result.color, fragment.color, {0.75, -1.25, 0.5, 0};\nEND\n";
  GLuint programs[2] = {};
  genPrograms(2, programs);
  bindProgram(GL_VERTEX_PROGRAM_ARB, programs[0]);
  programString(GL_VERTEX_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(vertex.size()), vertex.c_str());
  bindProgram(GL_FRAGMENT_PROGRAM_ARB, programs[1]);
  programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(fragment.size()),
                fragment.c_str());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const GLfloat colour[4] = {-0.5f, 2.0f, 0.25f, 1.0f};
  const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const struct {
    GLenum clamp;
    uint32_t rgba;
  } kClamps[] = {
      {GL_TRUE, 0xFFBF00BFu},
      {GL_FALSE, 0xFFBFBF40u},
      {GL_FIXED_ONLY, 0xFFBF00BFu},  // an RGBA8 window: clamped
      {GL_FALSE, 0xFFBFBF40u},
      {GL_TRUE, 0xFFBF00BFu},
  };
  // 0: the ARB vertex program; 1: fixed function, unlit; 2: fixed function
  // lit by the material's emission alone.
  for (int road = 0; road < 3; ++road) {
    SCOPED_TRACE(::testing::Message() << "road " << road);
    if (road == 0) glEnable(GL_VERTEX_PROGRAM_ARB);
    if (road == 2) {
      glEnable(GL_LIGHTING);
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
      glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, colour);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
    }
    glEnable(GL_FRAGMENT_PROGRAM_ARB);
    pixelSpace64();
    for (const auto& c : kClamps) {
      SCOPED_TRACE(c.clamp);
      clampColor(GL_CLAMP_VERTEX_COLOR, c.clamp);
      glColor4fv(colour);
      quad(0, 0, 64, 64);
      glFinish();
      const std::vector<uint32_t> f = frame64();
      EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
    }
    glDisable(GL_FRAGMENT_PROGRAM_ARB);
    glDisable(GL_VERTEX_PROGRAM_ARB);
    glDisable(GL_LIGHTING);
  }
  clampColor(GL_CLAMP_VERTEX_COLOR, GL_TRUE);
  deletePrograms(2, programs);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Buffer samplers of GLSL 1.40 read the texels of the buffer attached to
// their unit's buffer texture with texelFetch: texel i of the buffer's
// store, as the texture's format gives it (GL_RGBA8 normalised, GL_RGBA8UI
// and GL_RGBA8I as the integers they hold), 0 outside the buffer, and the
// texel count from textureSize.
TEST_F(GlslFamilies, BufferSamplersFetchTheTexelsOfTheirBuffer) {
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  const auto texBuffer = proc<PFNGLTEXBUFFERPROC>("glTexBuffer");
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData && deleteBuffers && texBuffer && useProgram);
  // Texels 0-4: red, green, blue, (16, 32, 64, 128), (200, 1, 255, 9).
  const uint32_t texels[5] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80402010u, 0x09FF01C8u};
  GLuint buffer = 0, texture = 0;
  genBuffers(1, &buffer);
  bindBuffer(GL_TEXTURE_BUFFER, buffer);
  bufferData(GL_TEXTURE_BUFFER, sizeof texels, texels, GL_STATIC_DRAW);
  // One texture for every case: attaching the same buffer again in another
  // format reads its texels in that format.
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  const char* vertex = "#version 140\nin vec2 pos;\nvoid main() { gl_Position = vec4(pos / 32.0 - 1.0, 0.0, 1.0); }\n";
  const struct {
    const char* what;
    GLenum format;
    const char* fragment;
    uint32_t rgba;
  } kCases[] = {
      {"texel 1", GL_RGBA8,
       "#version 140\nuniform samplerBuffer b;\nout vec4 colour;\nvoid main() { colour = texelFetch(b, 1); }\n",
       0xFF00FF00u},
      {"texel 3, by an index computed from x = 20", GL_RGBA8,
       "#version 140\nuniform samplerBuffer b;\nout vec4 colour;\n"
       "void main() { colour = texelFetch(b, int(gl_FragCoord.x) / 20 + 2); }\n",
       0x80402010u},
      {"texel 4 as unsigned integers", GL_RGBA8UI,
       "#version 140\nuniform usamplerBuffer b;\nout vec4 colour;\n"
       "void main() { uvec4 t = texelFetch(b, 4); colour = vec4(t) / 255.0; }\n",
       0x09FF01C8u},
      {"texel 4 as signed integers: -56, 1, -1, 9", GL_RGBA8I,
       "#version 140\nuniform isamplerBuffer b;\nout vec4 colour;\n"
       "void main() { ivec4 t = texelFetch(b, 4);\n"
       " colour = vec4(float(-t.x), float(t.y), float(-t.z), float(t.w)) / 255.0; }\n",
       0x09010138u},
      // Outside the buffer GL leaves the value undefined; the chip gives 0
      // in every channel (0.25 added: 0x40 each).
      {"texel 5, one past the last: 0", GL_RGBA8,
       "#version 140\nuniform samplerBuffer b;\nout vec4 colour;\nvoid main() { colour = texelFetch(b, 5) + 0.25; }\n",
       0x40404040u},
      {"texel -1: 0", GL_RGBA8,
       "#version 140\nuniform samplerBuffer b;\nout vec4 colour;\n"
       "void main() { colour = texelFetch(b, int(gl_FragCoord.x) / 20 - 2) + 0.25; }\n",
       0x40404040u},
      {"texel 1,000,000 as unsigned integers: 0", GL_RGBA8UI,
       "#version 140\nuniform usamplerBuffer b;\nout vec4 colour;\n"
       "void main() { uvec4 t = texelFetch(b, 1000000); colour = vec4(t) / 255.0 + 0.25; }\n",
       0x40404040u},
      {"textureSize: 5 texels", GL_RGBA8,
       "#version 140\nuniform samplerBuffer b;\nout vec4 colour;\n"
       "void main() { colour = vec4(float(textureSize(b)) / 10.0, 0.0, 0.0, 1.0); }\n",
       0xFF000080u},
  };
  pixelSpace64();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    texBuffer(GL_TEXTURE_BUFFER, c.format, buffer);
    const GLuint program = linkedProgram(vertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    useProgram(program);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(0, 0, 64, 64);
    glFinish();
    const std::vector<uint32_t> f = frame64();
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  }
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glDeleteTextures(1, &texture);
  bindBuffer(GL_TEXTURE_BUFFER, 0);
  deleteBuffers(1, &buffer);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A vertex shader's texture reads: the texel of the unit its sampler
// names, at level 0 of texture2DLod and of texture2D (no derivatives in
// the vertex stage), from two units at once and through the unit's own
// wrap mode, passed on in a varying.
TEST_F(GlslFamilies, VertexShadersReadTheTexelsOfTheirSamplersUnits) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto location = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  const auto uniform1i = proc<PFNGLUNIFORM1IPROC>("glUniform1i");
  const auto activeTexture = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
  ASSERT_TRUE(useProgram && location && uniform1i && activeTexture);
  // Unit 0: (1, 0.5, 0, 1) in every texel; unit 2: (0.25, 0.5, 0.75, 1) in
  // its left column, green in its right one, clamped to its edge along s.
  const uint32_t texels[2][4] = {{0xFF0080FFu, 0xFF0080FFu, 0xFF0080FFu, 0xFF0080FFu},
                                 {0xFFBF8040u, 0xFF00FF00u, 0xFFBF8040u, 0xFF00FF00u}};
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  for (int k = 0; k < 2; ++k) {
    activeTexture(k == 0 ? GL_TEXTURE0 : GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, textures[k]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (k == 1) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels[k]);
  }
  activeTexture(GL_TEXTURE0);
  const char* fragment = "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n";
  const struct {
    const char* vertex;
    uint32_t rgba;
  } kCases[] = {
      {"uniform sampler2D a;\nvarying vec4 v;\n"
       "void main() { v = texture2DLod(a, vec2(0.25), 0.0); gl_Position = ftransform(); }\n",
       0xFF0080FFu},
      {"uniform sampler2D a;\nvarying vec4 v;\n"
       "void main() { v = texture2D(a, gl_Vertex.xy / 64.0); gl_Position = ftransform(); }\n",
       0xFF0080FFu},
      // (1, 0.5, 0, 1) / 2 + (0.25, 0.5, 0.75, 1) / 2
      {"uniform sampler2D a, b;\nvarying vec4 v;\n"
       "void main() { v = texture2DLod(a, vec2(0.5), 0.0) * 0.5 + texture2DLod(b, vec2(0.25), 0.0) * 0.5;"
       " gl_Position = ftransform(); }\n",
       0xFF60809Fu},
      // The unit's own sampler: s = 1.25 clamped to the right column.
      {"uniform sampler2D a, b;\nvarying vec4 v;\n"
       "void main() { v = texture2DLod(b, vec2(1.25, 0.25), 0.0) + texture2DLod(a, vec2(0.5), 0.0) * 0.0;"
       " gl_Position = ftransform(); }\n",
       0xFF00FF00u},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.vertex);
    const GLuint program = linkedProgram(c.vertex, fragment);
    ASSERT_NE(program, 0u) << log_;
    useProgram(program);
    uniform1i(location(program, "a"), 0);
    if (location(program, "b") >= 0) uniform1i(location(program, "b"), 2);
    const std::vector<uint32_t> f = drawn(program);
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
  }
  glDeleteTextures(2, textures);
}

// Two contexts on one window, each current in a thread of its own, with a
// vertex shader that reads its unit-0 texture (the first context's red,
// the second's green), draw in turn, each draw submitted before the other
// thread's: every column shows its own context's texel, also the first
// context's second draw, which sends nothing of its texture again after
// the other context's draw. The second context's vertices carry a colour
// as well.
struct TurnTaking {
  HDC hdc;
  HGLRC contexts[2];
  std::mutex lock;
  std::condition_variable changed;
  int turn = 0;
  std::function<void(int k, int turn)> act;
  GLuint textures[2], programs[2];
  std::vector<uint32_t> frame;
};
constexpr int kTurns = 8;

DWORD WINAPI takeTurns(LPVOID parameter) {
  auto* w = static_cast<std::pair<TurnTaking*, int>*>(parameter);
  TurnTaking& t = *w->first;
  const int k = w->second;
  if (!wglMakeCurrent(t.hdc, t.contexts[k])) return 1;
  for (int turn = k; turn < kTurns; turn += 2) {
    std::unique_lock<std::mutex> hold(t.lock);
    t.changed.wait(hold, [&] { return t.turn == turn; });
    t.act(k, turn);
    glFinish();
    ++t.turn;
    t.changed.notify_all();
  }
  wglMakeCurrent(nullptr, nullptr);
  return 0;
}

TEST_F(GlslFamilies, VertexShaderTexturesOfTwoContextsStayTheirOwn) {
  TurnTaking t;
  t.hdc = hdc_;
  t.contexts[0] = context_;
  t.contexts[1] = wglCreateContext(hdc_);
  ASSERT_NE(t.contexts[1], nullptr);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  // Turns 0 and 1 set each context up, 2-5 draw columns 0-3 (16 pixels
  // each) in turn, 6 reads the frame back, 6 and 7 clean up.
  t.act = [this, &t](int k, int turn) {
    static constexpr uint32_t kColours[2] = {0xFF0000FFu, 0xFF00FF00u};
    static const char* const kVertex[2] = {
        "uniform sampler2D a;\nvarying vec4 v;\n"
        "void main() { v = texture2DLod(a, vec2(0.25), 0.0); gl_Position = ftransform(); }\n",
        "uniform sampler2D a;\nvarying vec4 v;\n"
        "void main() { v = texture2DLod(a, vec2(0.75), 0.0) + gl_Color * 0.0; gl_Position = ftransform(); }\n"};
    const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    if (turn < 2) {
      glGenTextures(1, &t.textures[k]);
      glBindTexture(GL_TEXTURE_2D, t.textures[k]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      const std::vector<uint32_t> texels(4, kColours[k]);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
      t.programs[k] = linkedProgram(kVertex[k], "varying vec4 v;\nvoid main() { gl_FragColor = v; }\n");
      EXPECT_NE(t.programs[k], 0u) << log_;
      useProgram(t.programs[k]);
      proc<PFNGLUNIFORM1IPROC>("glUniform1i")(proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(t.programs[k], "a"), 0);
      pixelSpace64();
      if (k == 1) glColor4f(0.5f, 0.5f, 0.5f, 1.0f);
    } else if (turn < 6) {
      const float x = 16.0f * static_cast<float>(turn - 2);
      quad(x, 0, x + 16, 64);
    } else {
      if (turn == 6) t.frame = frame64();
      useProgram(0);
      proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(t.programs[k]);
      glDeleteTextures(1, &t.textures[k]);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "turn " << turn;
  };
  std::pair<TurnTaking*, int> workers[2] = {{&t, 0}, {&t, 1}};
  HANDLE threads[2];
  for (int k = 0; k < 2; ++k) threads[k] = CreateThread(nullptr, 0, takeTurns, &workers[k], 0, nullptr);
  for (HANDLE h : threads) {
    WaitForSingleObject(h, INFINITE);
    DWORD code = 1;
    GetExitCodeThread(h, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(h);
  }
  ASSERT_EQ(t.frame.size(), 64u * 64u);
  for (int column = 0; column < 4; ++column)
    EXPECT_PRED2(nearRgba, t.frame[64 * 20 + 16 * column + 8], column % 2 ? 0xFF00FF00u : 0xFF0000FFu)
        << column << ": " << std::hex << t.frame[64 * 20 + 16 * column + 8];
  wglDeleteContext(t.contexts[1]);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
}

// gl_VertexID: each point takes its vertex's number, first + k in a draw
// without indices (from client arrays or a buffer, from 0 or later, past
// the first 1024 numbers), the index value in an indexed one (16-bit
// client indices, 8-, 16- and 32-bit ones in an element buffer, also past
// the numbers the draws before needed) and each
// piece's own first + k in a multi-draw. Vertex v lies on place v % 256,
// pixel (4 (place % 16) + 2, 4 (place / 16) + 2); the point's red is
// (gl_VertexID - base) / 255, so its byte is the number less base.
TEST_F(GlslFamilies, VertexShadersReadEachVertexsNumber) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto uniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  const auto uniform1i = proc<PFNGLUNIFORM1IPROC>("glUniform1i");
  const auto attribLocation = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
  const auto attribPointer = proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
  const auto enableAttrib = proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
  const auto disableAttrib = proc<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray");
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  const auto multiDrawArrays = proc<PFNGLMULTIDRAWARRAYSPROC>("glMultiDrawArrays");
  ASSERT_TRUE(useProgram && uniformLocation && uniform1i && attribLocation && attribPointer && enableAttrib &&
              disableAttrib && genBuffers && bindBuffer && bufferData && deleteBuffers && multiDrawArrays);
  constexpr int kVertices = 4112;
  std::vector<float> positions(2 * kVertices);
  for (int v = 0; v < kVertices; ++v) {
    positions[2 * v] = 4.0f * static_cast<float>(v % 16) + 2.5f;
    positions[2 * v + 1] = 4.0f * static_cast<float>((v / 16) % 16) + 2.5f;
  }
  GLuint buffers[2] = {};
  genBuffers(2, buffers);
  bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data(),
             GL_STATIC_DRAW);
  bindBuffer(GL_ARRAY_BUFFER, 0);
  const char* kVertex[2] = {
      "#version 130\nin vec2 pos;\nuniform int base;\nout vec4 c;\n"
      "void main() { c = vec4(float(gl_VertexID - base) / 255.0, 0.25, 0.5, 1.0);\n"
      " gl_Position = vec4(pos / 32.0 - 1.0, 0.0, 1.0); }\n",
      "#version 140\nin vec2 pos;\nuniform int base;\nout vec4 c;\n"
      "void main() { int n = gl_VertexID; c = vec4(float(n - base) / 255.0, 0.25, 0.5, 1.0);\n"
      " gl_Position = vec4(pos / 32.0 - 1.0, 0.0, 1.0); }\n",
  };
  const char* kFragment[2] = {"#version 130\nin vec4 c;\nvoid main() { gl_FragColor = c; }\n",
                              "#version 140\nin vec4 c;\nout vec4 colour;\nvoid main() { colour = c; }\n"};
  enum Draw { kArrays, kArraysAfterAnother, kElementsShort, kElementsByte, kElementsShortInBuffer, kElementsInt, kMulti };
  // numbers: glDrawArrays' first and count; the indices; the multi-draw's
  // first and count pairs. drawn: the vertices drawn (none listed: those
  // of glDrawArrays).
  struct Case {
    const char* name;
    int version;  // 0: 1.30, 1: 1.40
    Draw draw;
    bool inBuffer;  // the positions in a buffer object
    int base;
    int count;  // of numbers
    int numbers[6];
    int drawnCount;
    int drawn[6];
  };
  static const Case kCases[] = {
      {"glDrawArrays from 0", 0, kArrays, false, 0, 2, {0, 16}, 0, {}},
      {"glDrawArrays from 5", 1, kArrays, false, 0, 2, {5, 6}, 0, {}},
      {"glDrawArrays from 3 of a buffer", 0, kArrays, true, 0, 2, {3, 4}, 0, {}},
      // The same arrays drawn just before by a program that does not read
      // the number, whose streams the draw could take again as they were.
      {"glDrawArrays from 3 of a buffer after a program without it", 0, kArraysAfterAnother, true, 0, 2, {3, 4}, 0,
       {}},
      {"glDrawArrays from 2000 of a buffer", 1, kArrays, true, 2000, 2, {2000, 16}, 0, {}},
      {"glDrawElements of 16-bit client indices", 0, kElementsShort, false, 0, 5, {9, 2, 14, 0, 7}, 5,
       {9, 2, 14, 0, 7}},
      {"glDrawElements of 8-bit indices in a buffer", 1, kElementsByte, true, 0, 3, {3, 12, 6}, 3, {3, 12, 6}},
      {"glDrawElements of 32-bit indices in a buffer", 0, kElementsInt, true, 16, 4, {31, 17, 24, 40}, 4,
       {31, 17, 24, 40}},
      {"glDrawElements of 16-bit indices in a buffer past the numbers made", 0, kElementsShortInBuffer, true, 2800, 3,
       {3000, 2900, 2805}, 3, {3000, 2900, 2805}},
      {"glDrawElements of 32-bit indices in a buffer past the numbers made", 1, kElementsInt, true, 4000, 2,
       {4100, 4001}, 2, {4100, 4001}},
      {"glMultiDrawArrays", 0, kMulti, false, 0, 6, {1, 2, 6, 3, 12, 1}, 6, {1, 2, 6, 7, 8, 12}},
      {"glMultiDrawArrays of a buffer", 1, kMulti, true, 0, 4, {4, 1, 9, 4}, 5, {4, 9, 10, 11, 12}},
  };
  const GLuint another = linkedProgram(
      "#version 130\nin vec2 pos;\nvoid main() { gl_Position = vec4(pos / 32.0 - 1.0, 0.0, 1.0); }\n",
      "#version 130\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
  ASSERT_NE(another, 0u) << log_;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(kVertex[c.version], kFragment[c.version]);
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    useProgram(program);
    uniform1i(uniformLocation(program, "base"), c.base);
    const GLint pos = attribLocation(program, "pos");
    ASSERT_GE(pos, 0);
    bindBuffer(GL_ARRAY_BUFFER, c.inBuffer ? buffers[0] : 0);
    attribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 0, c.inBuffer ? nullptr : positions.data());
    enableAttrib(static_cast<GLuint>(pos));
    bindBuffer(GL_ARRAY_BUFFER, 0);
    const int* n = c.numbers;
    switch (c.draw) {
      case kArraysAfterAnother:
        useProgram(another);
        glDrawArrays(GL_POINTS, n[0], n[1]);
        glClear(GL_COLOR_BUFFER_BIT);
        useProgram(program);
        glDrawArrays(GL_POINTS, n[0], n[1]);
        break;
      case kArrays: glDrawArrays(GL_POINTS, n[0], n[1]); break;
      case kElementsShort: {
        const std::vector<GLushort> indices(n, n + c.count);
        glDrawElements(GL_POINTS, c.count, GL_UNSIGNED_SHORT, indices.data());
        break;
      }
      case kElementsByte:
      case kElementsShortInBuffer:
      case kElementsInt: {
        const std::vector<GLubyte> bytes(n, n + c.count);
        const std::vector<GLushort> halves(n, n + c.count);
        const std::vector<GLuint> words(n, n + c.count);
        const GLenum type = c.draw == kElementsByte           ? GL_UNSIGNED_BYTE
                            : c.draw == kElementsShortInBuffer ? GL_UNSIGNED_SHORT
                                                               : GL_UNSIGNED_INT;
        const void* data = type == GL_UNSIGNED_BYTE    ? static_cast<const void*>(bytes.data())
                           : type == GL_UNSIGNED_SHORT ? static_cast<const void*>(halves.data())
                                                       : static_cast<const void*>(words.data());
        const int size = type == GL_UNSIGNED_BYTE ? 1 : type == GL_UNSIGNED_SHORT ? 2 : 4;
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        bufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(size * c.count), data, GL_STATIC_DRAW);
        glDrawElements(GL_POINTS, c.count, type, nullptr);
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        break;
      }
      case kMulti: {
        std::vector<GLint> firsts;
        std::vector<GLsizei> counts;
        for (int k = 0; k + 1 < c.count; k += 2) firsts.push_back(n[k]), counts.push_back(n[k + 1]);
        multiDrawArrays(GL_POINTS, firsts.data(), counts.data(), static_cast<GLsizei>(firsts.size()));
        break;
      }
    }
    glFinish();
    const std::vector<uint32_t> f = frame64();
    disableAttrib(static_cast<GLuint>(pos));
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int place = 0; place < 256; ++place) {
      uint32_t expected = 0;
      const auto mark = [&](int v) {
        if (v % 256 == place) expected = 0xFF804000u | static_cast<uint32_t>(v - c.base);
      };
      if (c.drawnCount == 0)
        for (int v = n[0]; v < n[0] + n[1]; ++v) mark(v);
      for (int k = 0; k < c.drawnCount; ++k) mark(c.drawn[k]);
      const uint32_t got = f[static_cast<size_t>(64 * (4 * (place / 16) + 2) + 4 * (place % 16) + 2)];
      EXPECT_PRED2(nearRgba, got, expected) << "place " << place << ": " << std::hex << got;
    }
  }
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(another);
  deleteBuffers(2, buffers);
}

// gl_InstanceID: each instance of an instanced draw takes its own number,
// in the same program as gl_VertexID, for array and indexed draws (client
// arrays and buffers, indices with a base) and instance counts of 1 and
// several, past the first 1024 numbers; a draw without instances reads 0.
// Vertex v of instance i lies on pixel (4 (v % 16) + 2, 4 (i % 16) + 2)
// and draws red i % 256, green (gl_VertexID - base), blue 0.5; a later
// instance on the same place draws over an earlier one.
TEST_F(GlslFamilies, InstancedDrawsGiveEachInstanceItsNumber) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto uniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  const auto uniform1i = proc<PFNGLUNIFORM1IPROC>("glUniform1i");
  const auto attribLocation = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
  const auto attribPointer = proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
  const auto enableAttrib = proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
  const auto disableAttrib = proc<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray");
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  const auto arraysInstanced = proc<PFNGLDRAWARRAYSINSTANCEDARBPROC>("glDrawArraysInstancedARB");
  const auto elementsInstanced = proc<PFNGLDRAWELEMENTSINSTANCEDARBPROC>("glDrawElementsInstancedARB");
  ASSERT_TRUE(useProgram && uniformLocation && uniform1i && attribLocation && attribPointer && enableAttrib &&
              disableAttrib && genBuffers && bindBuffer && bufferData && deleteBuffers && arraysInstanced &&
              elementsInstanced);
  constexpr int kVertices = 2064;
  std::vector<float> positions(2 * kVertices);
  for (int v = 0; v < kVertices; ++v) {
    positions[2 * v] = 4.0f * static_cast<float>(v % 16) + 2.5f;
    positions[2 * v + 1] = 2.5f;
  }
  GLuint buffers[2] = {};
  genBuffers(2, buffers);
  bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(positions.size() * sizeof(float)), positions.data(),
             GL_STATIC_DRAW);
  bindBuffer(GL_ARRAY_BUFFER, 0);
  // 0: both numbers; 1: the instance's alone (green then 0x40); 2: the
  // same beside ftransform(), the instance's number in input register 0.
  const char* kVertex[3] = {
      "#version 140\nin vec2 pos;\nuniform int base;\nout vec4 c;\n"
      "void main() { int i = gl_InstanceID;\n"
      " c = vec4(float(i % 256) / 255.0, float(gl_VertexID - base) / 255.0, 0.5, 1.0);\n"
      " gl_Position = vec4((pos + vec2(0.0, 4.0 * float(i % 16))) / 32.0 - 1.0, 0.0, 1.0); }\n",
      "#version 140\nin vec2 pos;\nout vec4 c;\n"
      "void main() { c = vec4(float(gl_InstanceID) / 255.0, 0.25, 0.5, 1.0);\n"
      " gl_Position = vec4(pos.x / 32.0 - 1.0, (pos.y + 4.0 * float(gl_InstanceID)) / 32.0 - 1.0, 0.0, 1.0); }\n",
      "#version 140\n#extension GL_ARB_compatibility : enable\nout vec4 c;\n"
      "void main() { c = vec4(float(gl_InstanceID) / 255.0, 0.25, 0.5, 1.0);\n"
      " gl_Position = ftransform() + vec4(0.0, float(gl_InstanceID) / 8.0, 0.0, 0.0); }\n",
  };
  const char* kFragment = "#version 140\nin vec4 c;\nout vec4 colour;\nvoid main() { colour = c; }\n";
  enum Draw { kArrays, kArraysPlain, kElementsShort, kElementsByteInBuffer, kElementsIntInBuffer };
  struct Case {
    const char* name;
    int program;
    Draw draw;
    bool inBuffer;  // the positions in a buffer object
    int base;
    int instances;
    int count;  // of numbers: glDrawArrays' first and count, or the indices
    int numbers[4];
    bool added = false;  // blended by addition onto the black: a point drawn twice shows it
  };
  static const Case kCases[] = {
      {"glDrawArraysInstanced of 1 instance", 0, kArrays, false, 0, 1, 2, {0, 4}},
      {"glDrawArraysInstanced from 2 of 3 instances", 0, kArrays, false, 0, 3, 2, {2, 5}},
      {"glDrawArraysInstanced from 1 of a buffer, 6 instances", 0, kArrays, true, 0, 6, 2, {1, 3}},
      {"glDrawArrays of the same program reads instance 0", 0, kArraysPlain, true, 0, 1, 2, {4, 3}},
      {"glDrawElementsInstanced of 16-bit client indices, 4 instances", 0, kElementsShort, false, 0, 4, 3, {7, 3, 12}},
      {"glDrawElementsInstanced of 8-bit indices in a buffer, 2 instances", 0, kElementsByteInBuffer, true, 0, 2, 2,
       {9, 5}},
      {"glDrawElementsInstanced of 32-bit indices with base 2000, 5 instances", 0, kElementsIntInBuffer, true, 2000,
       5, 3, {2003, 2010, 2048}},
      {"glDrawArraysInstanced of 1030 instances", 0, kArrays, true, 0, 1030, 2, {6, 1}},
      {"gl_InstanceID without gl_VertexID, 7 instances", 1, kArrays, false, 0, 7, 2, {0, 2}},
      {"gl_InstanceID beside ftransform(), 5 instances", 2, kArrays, false, 0, 5, 2, {3, 4}},
      {"glDrawArraysInstanced from 2 of 3 instances added", 0, kArrays, false, 0, 3, 2, {2, 5}, true},
      {"glDrawElementsInstanced of 16-bit client indices, 4 instances added", 0, kElementsShort, false, 0, 4, 3,
       {7, 3, 12}, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(kVertex[c.program], kFragment);
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    useProgram(program);
    if (c.program == 0) uniform1i(uniformLocation(program, "base"), c.base);
    const GLint pos = c.program == 2 ? 0 : attribLocation(program, "pos");
    ASSERT_GE(pos, 0);
    bindBuffer(GL_ARRAY_BUFFER, c.inBuffer ? buffers[0] : 0);
    if (c.program == 2) {
      glVertexPointer(2, GL_FLOAT, 0, c.inBuffer ? nullptr : positions.data());
      glEnableClientState(GL_VERTEX_ARRAY);
    } else {
      attribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 0, c.inBuffer ? nullptr : positions.data());
      enableAttrib(static_cast<GLuint>(pos));
    }
    bindBuffer(GL_ARRAY_BUFFER, 0);
    const int* n = c.numbers;
    const bool indexed = c.draw != kArrays && c.draw != kArraysPlain;
    if (c.added) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE);
    }
    switch (c.draw) {
      case kArrays: arraysInstanced(GL_POINTS, n[0], n[1], c.instances); break;
      case kArraysPlain: glDrawArrays(GL_POINTS, n[0], n[1]); break;
      case kElementsShort: {
        const std::vector<GLushort> indices(n, n + c.count);
        elementsInstanced(GL_POINTS, c.count, GL_UNSIGNED_SHORT, indices.data(), c.instances);
        break;
      }
      case kElementsByteInBuffer:
      case kElementsIntInBuffer: {
        const std::vector<GLubyte> bytes(n, n + c.count);
        const std::vector<GLuint> words(n, n + c.count);
        const bool byte = c.draw == kElementsByteInBuffer;
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
        bufferData(GL_ELEMENT_ARRAY_BUFFER, (byte ? 1 : 4) * c.count,
                   byte ? static_cast<const void*>(bytes.data()) : static_cast<const void*>(words.data()),
                   GL_STATIC_DRAW);
        elementsInstanced(GL_POINTS, c.count, byte ? GL_UNSIGNED_BYTE : GL_UNSIGNED_INT, nullptr, c.instances);
        bindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        break;
      }
    }
    glFinish();
    glDisable(GL_BLEND);
    const std::vector<uint32_t> f = frame64();
    glDisableClientState(GL_VERTEX_ARRAY);
    disableAttrib(static_cast<GLuint>(pos));
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<uint32_t> expected(256, 0);
    for (int i = 0; i < c.instances; ++i) {
      const auto mark = [&](int v) {
        const uint32_t green = c.program == 0 ? static_cast<uint32_t>(v - c.base) : 0x40u;
        expected[static_cast<size_t>(16 * (i % 16) + v % 16)] = 0xFF800000u | green << 8 | static_cast<uint32_t>(i % 256);
      };
      if (indexed) {
        for (int k = 0; k < c.count; ++k) mark(n[k]);
      } else {
        for (int v = n[0]; v < n[0] + n[1]; ++v) mark(v);
      }
    }
    for (int place = 0; place < 256; ++place) {
      const uint32_t got = f[static_cast<size_t>(64 * (4 * (place / 16) + 2) + 4 * (place % 16) + 2)];
      EXPECT_PRED2(nearRgba, got, expected[static_cast<size_t>(place)]) << "place " << place << ": " << std::hex << got;
    }
  }
  deleteBuffers(2, buffers);
}

// An instanced draw of a program that reads gl_InstanceID, from client
// arrays and client indices, places its vertex data in the context's
// stream rings once for all its instances: the rings' write cursors move
// by as many bytes for 5 instances as for 1 (and the literal bytes of the
// draw's vertices and indices), and every instance draws its vertices.
// Vertex v lies on pixel (8 v + 4, 8 i + 4) for instance i, coloured red
// 0x10 (v + 1), green i, blue 0x80 from its colour array. With each draw
// submitted (and the chip waited for) on its own, the later instances read
// the data the first one placed after it was submitted.
class GlslInstancedUploads : public GlslFamilies {
 protected:
  void drawsUploadedOnce() {
    const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    const auto attribLocation = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
    const auto attribPointer = proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
    const auto enableAttrib = proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
    const auto disableAttrib = proc<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray");
    const auto arraysInstanced = proc<PFNGLDRAWARRAYSINSTANCEDARBPROC>("glDrawArraysInstancedARB");
    const auto elementsInstanced = proc<PFNGLDRAWELEMENTSINSTANCEDARBPROC>("glDrawElementsInstancedARB");
    ASSERT_TRUE(useProgram && attribLocation && attribPointer && enableAttrib && disableAttrib && arraysInstanced &&
                elementsInstanced);
    const char* kVertex =
        "#version 140\nin vec2 pos;\nin vec4 colour;\nout vec4 c;\n"
        "void main() { c = vec4(colour.r, float(gl_InstanceID) / 255.0, colour.b, 1.0);\n"
        " gl_Position = vec4((pos + vec2(0.0, 8.0 * float(gl_InstanceID))) / 32.0 - 1.0, 0.0, 1.0); }\n";
    const char* kFragment = "#version 140\nin vec4 c;\nout vec4 colour;\nvoid main() { colour = c; }\n";
    const GLuint program = linkedProgram(kVertex, kFragment);
    ASSERT_NE(program, 0u) << log_;
    const GLint pos = attribLocation(program, "pos");
    const GLint colour = attribLocation(program, "colour");
    ASSERT_GE(pos, 0);
    ASSERT_GE(colour, 0);
    // Six vertices: positions (8 v + 4.5, 4.5), colours of four floats.
    float positions[12], colours[24];
    for (int v = 0; v < 6; ++v) {
      positions[2 * v] = 8.0f * static_cast<float>(v) + 4.5f;
      positions[2 * v + 1] = 4.5f;
      const float rgba[4] = {static_cast<float>(0x10 * (v + 1)) / 255.0f, 0.0f, 128.0f / 255.0f, 1.0f};
      std::memcpy(&colours[4 * v], rgba, sizeof rgba);
    }
    const GLushort shortIndices[3] = {4, 1, 3};
    const GLubyte byteIndices[2] = {5, 2};
    zticd::HwContext* hw = gc_->hw.device.hwContext;
    ASSERT_NE(hw, nullptr);
    const auto rings = [&]() -> zticd::HwStreamBufferPair* {
      const int32_t slot = gc_->lastOwnerSlot[1];
      if (!hw->adapter || !hw->adapter->info || slot < 0 || slot >= zticd::kMaxThreadSlots) return nullptr;
      return hw->adapter->info->streamBuffers[slot];
    };
    enum Draw { kArrays, kShortIndices, kByteIndices };
    struct Case {
      const char* name;
      Draw draw;
      int vertices[3];  // drawn: glDrawArrays' first and count, or the indices
      int count;
      uint32_t vertexBytes;  // the ring bytes of the draw's vertices
      uint32_t indexBytes;   // and of its indices
    };
    // Arrays from vertex 2, 3 vertices: 8 · 2 + 8 position bytes and
    // 16 · 2 + 16 colour bytes. Indices: the vertices 0 to the largest one
    // (positions 8 · 4 + 8, colours 16 · 4 + 16 for 4; 8 · 5 + 8 and
    // 16 · 5 + 16 for 5), 16-bit indices 6 bytes, 8-bit ones widened to 16
    // bits, 4 bytes; each reservation a whole number of words.
    static const Case kCases[] = {
        {"glDrawArraysInstanced from 2 of 3 vertices", kArrays, {2, 3}, 3, 72, 0},
        {"glDrawElementsInstanced of 16-bit client indices", kShortIndices, {4, 1, 3}, 3, 120, 8},
        {"glDrawElementsInstanced of 8-bit client indices", kByteIndices, {5, 2}, 2, 144, 4},
    };
    useProgram(program);
    attribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 0, positions);
    attribPointer(static_cast<GLuint>(colour), 4, GL_FLOAT, GL_FALSE, 0, colours);
    enableAttrib(static_cast<GLuint>(pos));
    enableAttrib(static_cast<GLuint>(colour));
    pixelSpace64();
    for (const Case& c : kCases) {
      SCOPED_TRACE(c.name);
      uint32_t moved[2][2] = {};  // [1 instance, 5 instances][vertex ring, index ring]
      std::vector<uint32_t> f;
      for (int run = 0; run < 2; ++run) {
        const int instances = run == 0 ? 1 : 5;
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glFinish();
        zticd::HwStreamBufferPair* pair = rings();
        ASSERT_NE(pair, nullptr);
        ASSERT_TRUE(pair->vertexBuffer && pair->indexBuffer);
        const uint32_t vertexAt = pair->vertexBuffer->writeCursor;
        const uint32_t indexAt = pair->indexBuffer->writeCursor;
        switch (c.draw) {
          case kArrays: arraysInstanced(GL_POINTS, c.vertices[0], c.vertices[1], instances); break;
          case kShortIndices: elementsInstanced(GL_POINTS, 3, GL_UNSIGNED_SHORT, shortIndices, instances); break;
          case kByteIndices: elementsInstanced(GL_POINTS, 2, GL_UNSIGNED_BYTE, byteIndices, instances); break;
        }
        // Read before the read-back below, which may start the rings over.
        pair = rings();
        ASSERT_NE(pair, nullptr);
        moved[run][0] = pair->vertexBuffer->writeCursor - vertexAt;
        moved[run][1] = pair->indexBuffer->writeCursor - indexAt;
        glFinish();
        f = frame64();
      }
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      EXPECT_EQ(moved[0][0], c.vertexBytes);
      EXPECT_EQ(moved[0][1], c.indexBytes);
      EXPECT_EQ(moved[1][0], c.vertexBytes) << "the vertices of 5 instances placed once";
      EXPECT_EQ(moved[1][1], c.indexBytes) << "the indices of 5 instances placed once";
      std::vector<uint32_t> expected(6 * 6, 0);
      for (int i = 0; i < 5; ++i)
        for (int k = 0; k < c.count; ++k) {
          const int v = c.draw == kArrays ? c.vertices[0] + k : c.vertices[k];
          expected[static_cast<size_t>(6 * i + v)] = 0xFF800000u | static_cast<uint32_t>(i) << 8 |
                                                     static_cast<uint32_t>(0x10 * (v + 1));
        }
      for (int place = 0; place < 36; ++place) {
        const uint32_t got = f[static_cast<size_t>(64 * (8 * (place / 6) + 4) + 8 * (place % 6) + 4)];
        EXPECT_PRED2(nearRgba, got, expected[static_cast<size_t>(place)]) << "place " << place << ": " << std::hex << got;
      }
    }
    disableAttrib(static_cast<GLuint>(pos));
    disableAttrib(static_cast<GLuint>(colour));
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  }
};

TEST_F(GlslInstancedUploads, InstancedClientArraysAreUploadedOnceForAllInstances) { drawsUploadedOnce(); }

// An instanced draw of more instances than the vertex-number buffer first
// holds (1,100 of 1,024), in a program that reads gl_VertexID as well: the
// first instance's preparation covers every instance's number, so the later
// ones, which rebind only their own, find their vertex numbers where the
// first one bound them. Vertex v (first 1, count 3) of instance i lies on
// pixel (8 v + 4, 8 (i % 8) + 4), red v, green i % 256, blue 0x80; the
// last instance of each row (1,096 to 1,099, then 1,092 to 1,095) is the
// one seen.
TEST_F(GlslInstancedUploads, InstancesPastTheFirstNumbersKeepTheirVertexNumbers) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto attribLocation = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
  const auto attribPointer = proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
  const auto enableAttrib = proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
  const auto disableAttrib = proc<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray");
  const auto arraysInstanced = proc<PFNGLDRAWARRAYSINSTANCEDARBPROC>("glDrawArraysInstancedARB");
  ASSERT_TRUE(useProgram && attribLocation && attribPointer && enableAttrib && disableAttrib && arraysInstanced);
  const GLuint program = linkedProgram(
      "#version 140\nin vec2 pos;\nout vec4 c;\n"
      "void main() { c = vec4(float(gl_VertexID) / 255.0, float(gl_InstanceID % 256) / 255.0, 0.5, 1.0);\n"
      " gl_Position = vec4((pos + vec2(0.0, 8.0 * float(gl_InstanceID % 8))) / 32.0 - 1.0, 0.0, 1.0); }\n",
      "#version 140\nin vec4 c;\nout vec4 colour;\nvoid main() { colour = c; }\n");
  ASSERT_NE(program, 0u) << log_;
  const GLint pos = attribLocation(program, "pos");
  ASSERT_GE(pos, 0);
  float positions[10];
  for (int v = 0; v < 5; ++v) {
    positions[2 * v] = 8.0f * static_cast<float>(v) + 4.5f;
    positions[2 * v + 1] = 4.5f;
  }
  pixelSpace64();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  useProgram(program);
  attribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 0, positions);
  enableAttrib(static_cast<GLuint>(pos));
  arraysInstanced(GL_POINTS, 1, 3, 1100);
  glFinish();
  const std::vector<uint32_t> f = frame64();
  disableAttrib(static_cast<GLuint>(pos));
  useProgram(0);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  for (int row = 0; row < 8; ++row)
    for (int v = 0; v < 5; ++v) {
      const uint32_t i = static_cast<uint32_t>(row < 4 ? 1096 + row : 1088 + row);
      const uint32_t want = v >= 1 && v <= 3 ? 0xFF800000u | (i % 256) << 8 | static_cast<uint32_t>(v) : 0u;
      const uint32_t got = f[static_cast<size_t>(64 * (8 * row + 4) + 8 * v + 4)];
      EXPECT_PRED2(nearRgba, got, want) << "row " << row << " vertex " << v << ": " << std::hex << got;
    }
}

class GlslInstancedUploadsSubmittedPerDraw : public GlslInstancedUploads {
 protected:
  void beforeDriverLoad() override {
    const std::string key = ztplat::user32DefaultDisplay().deviceKey;
    ztplat::regCreateKey(key);
    ztplat::regSetDword(key, "ZTGDW_KickOffPerDraw", 1);
    ztplat::regSetDword(key, "ZTGDW_WaitChipIdlePerDraw", 1);
  }
  void TearDown() override {
    GlslInstancedUploads::TearDown();
    ztplat::regDeleteValue(ztplat::user32DefaultDisplay().deviceKey, "ZTGDW_KickOffPerDraw");
    ztplat::regDeleteValue(ztplat::user32DefaultDisplay().deviceKey, "ZTGDW_WaitChipIdlePerDraw");
  }
};

TEST_F(GlslInstancedUploadsSubmittedPerDraw, LaterInstancesReadTheDataTheFirstPlacedAfterItsSubmission) {
  ASSERT_EQ(gc_->hw.device.hwContext->device.settings.ZTGDW_KickOffPerDraw, 1u);
  ASSERT_EQ(gc_->hw.device.hwContext->device.settings.ZTGDW_WaitChipIdlePerDraw, 1u);
  drawsUploadedOnce();
}

// Integer vertex inputs read the integers the arrays hold: GL_INT,
// GL_UNSIGNED_INT, GL_SHORT and GL_UNSIGNED_BYTE arrays of 1 to 4
// components (and a GL_BYTE pair) given by glVertexAttribIPointer (negative values keep their
// sign, unsigned ones their size), from client memory and from a buffer,
// and an integer current value; beside them the same data given by
// glVertexAttribPointer reach float inputs converted (normalised: divided
// by 255). Each case draws vertex 1 of two (vertex 0 holds zeros) on
// pixel (20, 20).
TEST_F(GlslFamilies, IntegerVertexInputsReadTheIntegersOfTheirArrays) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto attribLocation = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
  const auto attribPointer = proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
  const auto attribIPointer = proc<PFNGLVERTEXATTRIBIPOINTERPROC>("glVertexAttribIPointer");
  const auto attribI4i = proc<PFNGLVERTEXATTRIBI4IPROC>("glVertexAttribI4i");
  const auto enableAttrib = proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
  const auto disableAttrib = proc<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray");
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  ASSERT_TRUE(useProgram && attribLocation && attribPointer && attribIPointer && attribI4i && enableAttrib &&
              disableAttrib && genBuffers && bindBuffer && bufferData && deleteBuffers);
  enum Given { kInteger, kFloat, kNormalised, kCurrent };
  struct Case {
    const char* declaration;
    GLenum type;
    int size;
    Given given;
    bool inBuffer;
    int64_t values[4];
    const char* colour;  // the expression of c, of `a`
    uint32_t rgba;
  };
  static const Case kCases[] = {
      {"int", GL_INT, 1, kInteger, false, {-3}, "vec4(float(a + 203) / 255.0, 0.0, 0.0, 1.0)", 0xFF0000C8u},
      {"ivec2", GL_INT, 2, kInteger, false, {7, -100}, "vec4(vec2(a + ivec2(0, 150)) / 255.0, 0.0, 1.0)",
       0xFF003207u},
      {"ivec3", GL_INT, 3, kInteger, true, {1, 2, 3}, "vec4(vec3(a * 40) / 255.0, 1.0)", 0xFF785028u},
      {"ivec4", GL_INT, 4, kInteger, true, {10, 20, 30, 255}, "vec4(a) / 255.0", 0xFF1E140Au},
      {"uint", GL_UNSIGNED_INT, 1, kInteger, false, {0xFFFFFF00}, "vec4(a > 65536u ? 1.0 : 0.0, 0.0, 0.0, 1.0)",
       0xFF0000FFu},
      {"uvec4", GL_UNSIGNED_INT, 4, kInteger, false, {3, 60, 200, 255}, "vec4(a) / 255.0", 0xFFC83C03u},
      {"int", GL_SHORT, 1, kInteger, false, {-2}, "vec4(float(a + 130) / 255.0, 0.0, 0.0, 1.0)", 0xFF000080u},
      {"ivec2", GL_SHORT, 2, kInteger, true, {-1, 300},
       "vec4(float(a.x + 101) / 255.0, float(a.y - 200) / 255.0, 0.0, 1.0)", 0xFF006464u},
      {"ivec3", GL_SHORT, 3, kInteger, true, {-5, 5, 50}, "vec4(vec3(a + ivec3(10, 0, 0)) / 255.0, 1.0)",
       0xFF320505u},
      {"ivec4", GL_SHORT, 4, kInteger, false, {-128, 64, 32, 16}, "vec4(a + ivec4(128, 0, 0, 239)) / 255.0",
       0xFF204000u},
      {"uint", GL_UNSIGNED_BYTE, 1, kInteger, false, {200}, "vec4(float(a) / 255.0, 0.0, 0.0, 1.0)", 0xFF0000C8u},
      {"uvec2", GL_UNSIGNED_BYTE, 2, kInteger, false, {1, 2}, "vec4(vec2(a * 100u) / 255.0, 0.0, 1.0)", 0xFF00C864u},
      {"uvec3", GL_UNSIGNED_BYTE, 3, kInteger, false, {10, 20, 30}, "vec4(vec3(a) / 255.0, 1.0)", 0xFF1E140Au},
      {"uvec4", GL_UNSIGNED_BYTE, 4, kInteger, true, {200, 1, 50, 255}, "vec4(a) / 255.0", 0xFF3201C8u},
      {"ivec2", GL_BYTE, 2, kInteger, false, {-7, 100}, "vec4(float(a.x + 107) / 255.0, float(a.y) / 255.0, 0.0, 1.0)",
       0xFF006464u},
      // The same data, converted.
      {"vec4", GL_UNSIGNED_BYTE, 4, kFloat, true, {200, 1, 50, 255}, "vec4(a) / 255.0", 0xFF3201C8u},
      {"vec4", GL_UNSIGNED_BYTE, 4, kNormalised, true, {200, 1, 50, 255}, "vec4(a) / 255.0", 0x01000001u},
      {"vec2", GL_INT, 2, kFloat, false, {7, -100}, "vec4((a + vec2(0.0, 150.0)) / 255.0, 0.0, 1.0)", 0xFF003207u},
      {"float", GL_SHORT, 1, kFloat, false, {-2}, "vec4((a + 130.0) / 255.0, 0.0, 0.0, 1.0)", 0xFF000080u},
      {"float", GL_UNSIGNED_INT, 1, kFloat, false, {0xFFFFFF00},
       "vec4(a > 65536.0 ? 1.0 : 0.0, 0.0, 0.0, 1.0)", 0xFF0000FFu},
      // No array: the current value glVertexAttribI4i gave.
      {"ivec4", GL_INT, 4, kCurrent, false, {-1, 2, 3, 4}, "vec4(a + ivec4(51, 0, 0, 251)) / 255.0", 0xFF030232u},
  };
  const float positions[4] = {20.5f, 20.5f, 20.5f, 20.5f};
  GLuint buffer = 0;
  genBuffers(1, &buffer);
  for (const Case& c : kCases) {
    const std::string vertex = std::string("#version 130\nin vec2 pos;\nin ") + c.declaration +
                               " a;\nout vec4 c;\nvoid main() { c = " + c.colour +
                               ";\n gl_Position = vec4(pos / 32.0 - 1.0, 0.0, 1.0); }\n";
    SCOPED_TRACE(vertex);
    const GLuint program = linkedProgram(vertex.c_str(), "#version 130\nin vec4 c;\nvoid main() { gl_FragColor = c; }\n");
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    useProgram(program);
    const GLint pos = attribLocation(program, "pos");
    const GLint a = attribLocation(program, "a");
    ASSERT_GE(pos, 0);
    ASSERT_GE(a, 0);
    attribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 0, positions);
    enableAttrib(static_cast<GLuint>(pos));
    // Two vertices of the type's bytes, the first all zeros.
    const int bytes = c.type == GL_UNSIGNED_BYTE || c.type == GL_BYTE ? 1 : c.type == GL_SHORT ? 2 : 4;
    std::vector<uint8_t> data(static_cast<size_t>(2 * c.size * bytes), 0);
    for (int k = 0; k < c.size; ++k) {
      const uint64_t v = static_cast<uint64_t>(c.values[k]);
      for (int b = 0; b < bytes; ++b)
        data[static_cast<size_t>((c.size + k) * bytes + b)] = static_cast<uint8_t>(v >> (8 * b));
    }
    bindBuffer(GL_ARRAY_BUFFER, c.inBuffer ? buffer : 0);
    if (c.inBuffer) bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size()), data.data(), GL_STATIC_DRAW);
    const void* at = c.inBuffer ? nullptr : data.data();
    if (c.given == kInteger) attribIPointer(static_cast<GLuint>(a), c.size, c.type, 0, at);
    if (c.given == kFloat || c.given == kNormalised)
      attribPointer(static_cast<GLuint>(a), c.size, c.type, c.given == kNormalised ? GL_TRUE : GL_FALSE, 0, at);
    bindBuffer(GL_ARRAY_BUFFER, 0);
    if (c.given == kCurrent) {
      attribI4i(static_cast<GLuint>(a), static_cast<GLint>(c.values[0]), static_cast<GLint>(c.values[1]),
                static_cast<GLint>(c.values[2]), static_cast<GLint>(c.values[3]));
    } else {
      enableAttrib(static_cast<GLuint>(a));
    }
    glDrawArrays(GL_POINTS, 1, 1);
    glFinish();
    const std::vector<uint32_t> f = frame64();
    disableAttrib(static_cast<GLuint>(a));
    disableAttrib(static_cast<GLuint>(pos));
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
  }
  deleteBuffers(1, &buffer);
}

// Integer division, remainder and shifts of values the program cannot know
// (the current value of an integer input): unsigned division truncates and
// its remainder is what is left, an unsigned right shift brings in zeros and
// a signed one the sign, a left shift multiplies by a power of two.
TEST_F(GlslFamilies, IntegerDivisionAndShiftsGiveTheirIntegerResults) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto attribLocation = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
  const auto attribPointer = proc<PFNGLVERTEXATTRIBPOINTERPROC>("glVertexAttribPointer");
  const auto attribI4ui = proc<PFNGLVERTEXATTRIBI4UIPROC>("glVertexAttribI4ui");
  const auto attribI4i = proc<PFNGLVERTEXATTRIBI4IPROC>("glVertexAttribI4i");
  const auto enableAttrib = proc<PFNGLENABLEVERTEXATTRIBARRAYPROC>("glEnableVertexAttribArray");
  const auto disableAttrib = proc<PFNGLDISABLEVERTEXATTRIBARRAYPROC>("glDisableVertexAttribArray");
  ASSERT_TRUE(useProgram && attribLocation && attribPointer && attribI4ui && attribI4i && enableAttrib &&
              disableAttrib);
  struct Case {
    const char* declaration;  // of `a`, given as the current value below
    uint32_t values[4];
    const char* colour;  // the expression of c
    uint32_t rgba;
  };
  static const Case kCases[] = {
      // 200 / 7 = 28, 200 >> 3 = 25, 1 << 6 = 64.
      {"uvec4", {200, 7, 3, 1}, "vec4(float(a.x / a.y), float(a.x >> a.z), float(a.w << 6u), 255.0) / 255.0",
       0xFF40191Cu},
      // 200 % 7 = 4 (x 10), 7 / 200 = 0, 200 / 1 = 200.
      {"uvec4", {200, 7, 3, 1}, "vec4(float(a.x % a.y) * 10.0, float(a.y / a.x), float(a.x / a.w), 255.0) / 255.0",
       0xFFC80028u},
      // -100 >> 2 = -25 (the sign comes in), 3 << 5 = 96, 100 / 7 = 14.
      {"ivec4", {static_cast<uint32_t>(-100), 7, 2, 3},
       "vec4(float(-(a.x >> a.z)), float(a.w << 5), float(-a.x / a.y), 255.0) / 255.0", 0xFF0E6019u},
  };
  const float position[2] = {20.5f, 20.5f};
  for (const Case& c : kCases) {
    const std::string vertex = std::string("#version 130\nin vec2 pos;\nin ") + c.declaration +
                               " a;\nout vec4 c;\nvoid main() { c = " + c.colour +
                               ";\n gl_Position = vec4(pos / 32.0 - 1.0, 0.0, 1.0); }\n";
    SCOPED_TRACE(vertex);
    const GLuint program = linkedProgram(vertex.c_str(), "#version 130\nin vec4 c;\nvoid main() { gl_FragColor = c; }\n");
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    useProgram(program);
    const GLint pos = attribLocation(program, "pos");
    const GLint a = attribLocation(program, "a");
    ASSERT_GE(pos, 0);
    ASSERT_GE(a, 0);
    attribPointer(static_cast<GLuint>(pos), 2, GL_FLOAT, GL_FALSE, 0, position);
    enableAttrib(static_cast<GLuint>(pos));
    if (c.declaration[0] == 'u')
      attribI4ui(static_cast<GLuint>(a), c.values[0], c.values[1], c.values[2], c.values[3]);
    else
      attribI4i(static_cast<GLuint>(a), static_cast<GLint>(c.values[0]), static_cast<GLint>(c.values[1]),
                static_cast<GLint>(c.values[2]), static_cast<GLint>(c.values[3]));
    glDrawArrays(GL_POINTS, 0, 1);
    glFinish();
    const std::vector<uint32_t> f = frame64();
    disableAttrib(static_cast<GLuint>(pos));
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_PRED2(nearRgba, f[64 * 20 + 20], c.rgba) << std::hex << f[64 * 20 + 20];
  }
}

// Ints and uints keep all 32 bits: a GLSL 1.30 program's words from the
// uniforms u = (0xFFFFFFF0, 0x10000, 28, 0x80000001) and i = (-2^31, 7,
// -1, 5), worked in the vertex stage (its flat uvec4 output w) or in the
// fragment stage, show word k of the result r as the bytes of pixel k (red
// the lowest), so each pixel read back as a little-endian word is the
// word itself.
TEST_F(GlslFamilies, IntegersPast2To24KeepEveryBit) {
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  const auto uniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
  const auto uniform4ui = proc<PFNGLUNIFORM4UIPROC>("glUniform4ui");
  const auto uniform4i = proc<PFNGLUNIFORM4IPROC>("glUniform4i");
  ASSERT_TRUE(useProgram && uniformLocation && uniform4ui && uniform4i);
  struct Case {
    const char* vertex;    // the expression of w
    const char* fragment;  // the expression of r
    uint32_t words[4];
  };
  static const Case kCases[] = {
      // The uniform's words as given.
      {"uvec4(0u)", "u", {0xFFFFFFF0u, 0x10000u, 28, 0x80000001u}},
      // A hash stepped u.z times from 0x10000 by h * 1664525 + 1013904223
      // (a loop on the hardware), and once from 0 (unrolled).
      {"uvec4(0u)", "uvec4(hash(u.y, u.z), hash(0u, 1u), hash(u.x, 0u), u.x * 1664525u)",
       {0xA6AC94ACu, 0x3C6EF35Fu, 0xFFFFFFF0u, 0xFE699F30u}},
      // ... the same worked in the vertex stage, through a flat varying.
      {"uvec4(hash(u.y, u.z), hash(0u, 1u), u.x + u.w, u.y * u.y)", "w",
       {0xA6AC94ACu, 0x3C6EF35Fu, 0x7FFFFFF1u, 0}},
      // Shifts by 31 of uints and ints (the sign coming in).
      {"uvec4(0u)", "uvec4(u.w << 31, u.x >> 31, uint(i.x >> 31), uint(i.y << 31))",
       {0x80000000u, 1, 0xFFFFFFFFu, 0x80000000u}},
      // udiv and umod of 0xFFFFFFFF, a quotient of 0xFFFF.
      {"uvec4(0u)", "uvec4(0xFFFFFFFFu / u.z, 0xFFFFFFFFu % u.z, (u.x | 0xFu) / u.y, (u.x | 0xFu) % u.y)",
       {0x09249249u, 3, 0xFFFFu, 0xFFFFu}},
      // int min, max, abs and sign at -2^31 (abs(-2^31) + abs(-1), sign(-2^31)
      // + 2 sign(7)).
      {"uvec4(0u)", "uvec4(ivec4(min(i.x, i.y), max(i.x, i.z), abs(i.x) + abs(i.z), sign(i.x) + 2 * sign(i.y)))",
       {0x80000000u, 0xFFFFFFFFu, 0x80000001u, 1}},
      // uint min, max and clamp order the words unsigned.
      {"uvec4(0u)", "uvec4(min(u.x, u.y), max(u.x, u.y), clamp(u.z, 30u, 40u), clamp(u.w, u.y, u.x))",
       {0x10000u, 0xFFFFFFF0u, 30, 0x80000001u}},
      // Comparisons: of uints unsigned, of ints signed.
      {"uvec4(0u)", "uvec4(u.x > u.y ? 1u : 0u, u.w >= u.y ? 2u : 0u, i.x < i.y ? 3u : 0u, i.z <= i.x ? 4u : 0u)",
       {1, 2, 3, 0}},
      // Bitwise not, and a signed division towards 0.
      {"uvec4(0u)", "uvec4(~u.x, ~u.y, uint(~i.x), uint((i.x + 1) / i.y))",
       {0xFu, 0xFFFEFFFFu, 0x7FFFFFFFu, 0xEDB6DB6Eu}},
  };
  for (const Case& c : kCases) {
    const std::string vertex = std::string(
                                   "#version 130\nuniform uvec4 u;\nuniform ivec4 i;\nin vec4 pos;\nflat out uvec4 w;\n"
                                   "uint hash(uint h, uint n) { for (uint k = 0u; k < n; ++k) h = h * 1664525u + "
                                   "1013904223u; return h; }\nvoid main() { w = ") +
                               c.vertex + ";\n gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
    const std::string fragment = std::string(
                                     "#version 130\nuniform uvec4 u;\nuniform ivec4 i;\nflat in uvec4 w;\n"
                                     "uint hash(uint h, uint n) { for (uint k = 0u; k < n; ++k) h = h * 1664525u + "
                                     "1013904223u; return h; }\nvoid main() { uvec4 r = ") +
                                 c.fragment +
                                 ";\n int k = int(gl_FragCoord.x);\n"
                                 " uint v = k == 0 ? r.x : k == 1 ? r.y : k == 2 ? r.z : r.w;\n"
                                 " gl_FragColor = vec4(uvec4(v, v >> 8, v >> 16, v >> 24) & 0xFFu) / 255.0; }\n";
    SCOPED_TRACE(c.fragment);
    SCOPED_TRACE(c.vertex);
    const GLuint program = linkedProgram(vertex.c_str(), fragment.c_str());
    ASSERT_NE(program, 0u) << log_;
    useProgram(program);
    uniform4ui(uniformLocation(program, "u"), 0xFFFFFFF0u, 0x10000u, 28, 0x80000001u);
    uniform4i(uniformLocation(program, "i"), INT32_MIN, 7, -1, 5);
    pixelSpace64();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(0, 0, 4, 1);
    glFinish();
    const std::vector<uint32_t> f = frame64();
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], c.words[k]) << "word " << k << ": " << std::hex << f[k];
  }
}

// The vertex number is a built-in input: glGetActiveAttrib lists it beside
// the program's own attribute (an int of one element), and its name, like
// every name that begins with "gl_", has no location (-1, with the
// driver's GL_INVALID_OPERATION); the program's own attribute keeps its
// location.
TEST_F(GlslFamilies, TheVertexNumberIsListedAmongTheAttributesWithoutALocation) {
  const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
  const auto activeAttrib = proc<PFNGLGETACTIVEATTRIBPROC>("glGetActiveAttrib");
  const auto attribLocation = proc<PFNGLGETATTRIBLOCATIONPROC>("glGetAttribLocation");
  const auto bindAttribLocation = proc<PFNGLBINDATTRIBLOCATIONPROC>("glBindAttribLocation");
  const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  ASSERT_TRUE(getProgramiv && activeAttrib && attribLocation && bindAttribLocation && linkProgram);
  const GLuint program = linkedProgram(
      "#version 140\nin vec2 pos;\nout vec4 c;\n"
      "void main() { c = vec4(float(gl_VertexID) / 255.0, 0.0, 0.0, 1.0); gl_Position = vec4(pos, 0.0, 1.0); }\n",
      "#version 140\nin vec4 c;\nout vec4 colour;\nvoid main() { colour = c; }\n");
  ASSERT_NE(program, 0u) << log_;
  bindAttribLocation(program, 3, "pos");
  linkProgram(program);
  GLint count = 0, longest = 0;
  getProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
  getProgramiv(program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(longest, 12);  // "gl_VertexID" and its terminator
  std::vector<std::string> listed;
  for (GLint i = 0; i < count; ++i) {
    char name[32] = {};
    GLsizei length = -1;
    GLint size = 0;
    GLenum type = 0;
    activeAttrib(program, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    EXPECT_EQ(length, static_cast<GLsizei>(std::strlen(name)));
    listed.push_back(std::string(name) + " " + std::to_string(type) + " " + std::to_string(size));
  }
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"gl_VertexID 5124 1", "pos 35664 1"}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  struct Row {
    const char* name;
    GLint location;
    GLenum error;
  };
  const Row rows[] = {
      {"pos", 3, GL_NO_ERROR},
      {"gl_VertexID", -1, GL_INVALID_OPERATION},
      {"gl_InstanceID", -1, GL_INVALID_OPERATION},
      {"gl_Vertex", -1, GL_INVALID_OPERATION},
      {"gl_", -1, GL_INVALID_OPERATION},
      {"missing", -1, GL_NO_ERROR},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(attribLocation(program, r.name), r.location) << r.name;
    EXPECT_EQ(glGetError(), r.error) << r.name;
  }
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
}

// A buffer texture of more than 16,384 texels (20,000 RGBA8 texels, texel
// i = (i & 0xFF, i >> 8, 0x40, 0xFF)): texelFetch reads each texel, also
// past the 14 bits the view holds its count in at first, and 0 past the
// last; textureSize gives 20,000 (blue 20000 / 40000 = 0.5).
TEST_F(GlslFamilies, BufferSamplersOfMoreThan16384TexelsFetchEveryTexel) {
  const auto genBuffers = proc<PFNGLGENBUFFERSPROC>("glGenBuffers");
  const auto bindBuffer = proc<PFNGLBINDBUFFERPROC>("glBindBuffer");
  const auto bufferData = proc<PFNGLBUFFERDATAPROC>("glBufferData");
  const auto deleteBuffers = proc<PFNGLDELETEBUFFERSPROC>("glDeleteBuffers");
  const auto texBuffer = proc<PFNGLTEXBUFFERPROC>("glTexBuffer");
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  ASSERT_TRUE(genBuffers && bindBuffer && bufferData && deleteBuffers && texBuffer && useProgram);
  std::vector<uint32_t> texels(20000);
  for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = 0xFF400000u | (i >> 8) << 8 | (i & 0xFF);
  GLuint buffer = 0, texture = 0;
  genBuffers(1, &buffer);
  bindBuffer(GL_TEXTURE_BUFFER, buffer);
  bufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(texels.size() * 4), texels.data(), GL_STATIC_DRAW);
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_BUFFER, texture);
  texBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, buffer);
  const char* vertex = "#version 140\nin vec2 pos;\nvoid main() { gl_Position = vec4(pos / 32.0 - 1.0, 0.0, 1.0); }\n";
  static const struct {
    int texel;
    uint32_t rgba;
  } kRows[] = {
      {100, 0xFF400064u},   {3615, 0xFF400E1Fu},  {3616, 0xFF400E20u}, {16383, 0xFF403FFFu},
      {16384, 0xFF404000u}, {19999, 0xFF404E1Fu}, {20000, 0x00000000u},
  };
  pixelSpace64();
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.texel);
    const std::string fragment = "#version 140\nuniform samplerBuffer b;\nout vec4 colour;\nvoid main() { colour = texelFetch(b, " +
                                 std::to_string(row.texel) + "); }\n";
    const GLuint program = linkedProgram(vertex, fragment.c_str());
    ASSERT_NE(program, 0u) << log_;
    useProgram(program);
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);
    quad(0, 0, 64, 64);
    glFinish();
    const uint32_t got = frame64()[64 * 20 + 20];
    EXPECT_PRED2(nearRgba, got, row.rgba) << std::hex << got;
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  }
  const GLuint sized = linkedProgram(
      vertex, "#version 140\nuniform samplerBuffer b;\nout vec4 colour;\n"
              "void main() { colour = vec4(0.0, 0.0, float(textureSize(b)) / 40000.0, 1.0); }\n");
  ASSERT_NE(sized, 0u) << log_;
  useProgram(sized);
  quad(0, 0, 64, 64);
  glFinish();
  EXPECT_PRED2(nearRgba, frame64()[64 * 20 + 20], 0xFF800000u);
  useProgram(0);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(sized);
  glClearColor(0, 0, 0, 0);
  glBindTexture(GL_TEXTURE_BUFFER, 0);
  glDeleteTextures(1, &texture);
  bindBuffer(GL_TEXTURE_BUFFER, 0);
  deleteBuffers(1, &buffer);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
