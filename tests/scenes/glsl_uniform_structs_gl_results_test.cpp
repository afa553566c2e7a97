// GLSL uniforms drawn and read through opengl32 on the installed machine:
// sampler units that change between draws of one program, uniform structs
// read whole, samplers inside structs, and the names the active-uniform
// queries give. Each case compares pixels read back with literal ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gl_results_support.h"
#include "gl_state_support.h"
#include "scene_window.h"

namespace {

void quad(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

const char kPlainVertex[] =
    "varying vec2 v_pos;\nvoid main() { v_pos = gl_Vertex.xy / 64.0; gl_Position = ftransform(); }\n";

class GlslUniformStructs : public SceneWindow {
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
  GLint location(GLuint program, const char* name) {
    return proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, name);
  }
  void uniform1i(GLuint program, const char* name, GLint v) {
    const GLint at = location(program, name);
    EXPECT_GE(at, 0) << name;
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(at, v);
  }
  void uniform1f(GLuint program, const char* name, GLfloat v) {
    const GLint at = location(program, name);
    EXPECT_GE(at, 0) << name;
    proc<PFNGLUNIFORM1FPROC>("glUniform1f")(at, v);
  }
  void uniform4f(GLuint program, const char* name, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const GLint at = location(program, name);
    EXPECT_GE(at, 0) << name;
    proc<PFNGLUNIFORM4FPROC>("glUniform4f")(at, x, y, z, w);
  }
  // A 2 x 2 texture of one colour on `unit`, read nearest.
  GLuint plainTexture(GLenum unit, uint32_t rgba) {
    proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(unit);
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const uint32_t texels[4] = {rgba, rgba, rgba, rgba};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE0);
    return t;
  }
  std::string log_;
};

// Two samplers of one program whose units are exchanged between two draws
// of it: the second draw reads each sampler's new unit. The left half reads
// sampler `a`, the right half `b`; unit 0 holds red, unit 1 green.
TEST_F(GlslUniformStructs, SamplersWhoseUnitsAreExchangedBetweenDrawsReadTheirNewUnits) {
  const GLuint textures[2] = {plainTexture(GL_TEXTURE0, 0xFF0000FFu), plainTexture(GL_TEXTURE1, 0xFF00FF00u)};
  const GLuint program = linkedProgram(
      kPlainVertex,
      "uniform sampler2D a, b;\nvarying vec2 v_pos;\n"
      "void main() { gl_FragColor = v_pos.x < 0.5 ? texture2D(a, v_pos) : texture2D(b, v_pos); }\n");
  ASSERT_NE(program, 0u) << log_;
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  pixelSpace64();
  useProgram(program);
  uniform1i(program, "a", 0);
  uniform1i(program, "b", 1);
  quad(0, 0, 64, 32);
  uniform1i(program, "a", 1);
  uniform1i(program, "b", 0);
  quad(0, 32, 64, 64);
  glFinish();
  const struct {
    int x, y;
    uint32_t rgba;
  } kProbes[] = {
      {16, 16, 0xFF0000FFu}, {48, 16, 0xFF00FF00u},  // first draw: a on unit 0, b on unit 1
      {16, 48, 0xFF00FF00u}, {48, 48, 0xFF0000FFu},  // second draw: exchanged
  };
  for (const auto& p : kProbes) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
  // The same again with the program used anew between the draws.
  pixelSpace64();
  uniform1i(program, "a", 0);
  uniform1i(program, "b", 1);
  quad(0, 0, 64, 32);
  useProgram(0);
  useProgram(program);
  uniform1i(program, "a", 1);
  uniform1i(program, "b", 0);
  quad(0, 32, 64, 64);
  glFinish();
  for (const auto& p : kProbes) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << "used anew: " << p.x << ", " << p.y;
  useProgram(0);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  glDeleteTextures(2, textures);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}


// The active-uniform queries name an array by its first element, "a[0]",
// a sampler array too; a single value, and a struct member that is not an
// array, by their own names. The longest name counts its "[0]", and the
// first element's name finds the array's index as its own does.
TEST_F(GlslUniformStructs, ActiveUniformQueriesNameArraysByTheirFirstElement) {
  const GLuint program = linkedProgram(
      kPlainVertex,
      "struct S { vec4 v; float w[2]; };\n"
      "uniform vec4 a[3];\nuniform float single;\nuniform sampler2D pair[2];\nuniform S s;\n"
      "varying vec2 v_pos;\n"
      "void main() { gl_FragColor = a[2] * single + texture2D(pair[1], v_pos) + s.v * s.w[1]; }\n");
  ASSERT_NE(program, 0u) << log_;
  const auto activeUniform = proc<PFNGLGETACTIVEUNIFORMPROC>("glGetActiveUniform");
  const auto activeUniformName = proc<PFNGLGETACTIVEUNIFORMNAMEPROC>("glGetActiveUniformName");
  const auto uniformIndices = proc<PFNGLGETUNIFORMINDICESPROC>("glGetUniformIndices");
  const auto uniformsiv = proc<PFNGLGETACTIVEUNIFORMSIVPROC>("glGetActiveUniformsiv");
  const auto programiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
  ASSERT_TRUE(activeUniform && activeUniformName && uniformIndices && uniformsiv && programiv);
  const struct {
    const char* lookup;  // the name glGetUniformIndices is given
    const char* name;    // the active name
    GLint size;
    GLenum type;
  } kCases[] = {
      {"a", "a[0]", 3, GL_FLOAT_VEC4},          {"a[0]", "a[0]", 3, GL_FLOAT_VEC4},
      {"single", "single", 1, GL_FLOAT},        {"pair", "pair[0]", 2, GL_SAMPLER_2D},
      {"pair[0]", "pair[0]", 2, GL_SAMPLER_2D}, {"s.v", "s.v", 1, GL_FLOAT_VEC4},
      {"s.w", "s.w[0]", 2, GL_FLOAT},           {"s.w[0]", "s.w[0]", 2, GL_FLOAT},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lookup);
    GLuint index = 12345;
    uniformIndices(program, 1, &c.lookup, &index);
    ASSERT_NE(index, GL_INVALID_INDEX);
    char name[32];
    std::memset(name, 'x', sizeof name);
    GLsizei length = -1;
    GLint size = 0;
    GLenum type = 0;
    activeUniform(program, index, sizeof name, &length, &size, &type, name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(length, static_cast<GLsizei>(std::strlen(c.name)));
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(type, c.type);
    std::memset(name, 'x', sizeof name);
    activeUniformName(program, index, sizeof name, &length, name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(length, static_cast<GLsizei>(std::strlen(c.name)));
    GLint nameLength = 0;
    uniformsiv(program, 1, &index, GL_UNIFORM_NAME_LENGTH, &nameLength);
    EXPECT_EQ(nameLength, static_cast<GLint>(std::strlen(c.name) + 1));
  }
  // A short buffer ends inside the "[0]": "pair[" of "pair[0]".
  const char* pairName = "pair";
  GLuint pair = 0;
  uniformIndices(program, 1, &pairName, &pair);
  char cut[6];
  GLsizei length = -1;
  activeUniformName(program, pair, sizeof cut, &length, cut);
  EXPECT_STREQ(cut, "pair[");
  EXPECT_EQ(length, 5);
  GLint longest = 0;
  programiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  EXPECT_EQ(longest, 8);  // "pair[0]" and its terminator
  const char* missing = "single[0]";
  GLuint none = 0;
  uniformIndices(program, 1, &missing, &none);
  EXPECT_EQ(none, GL_INVALID_INDEX);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
