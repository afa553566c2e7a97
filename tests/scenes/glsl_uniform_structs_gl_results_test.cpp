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

// A uniform's value as the program's "uniform" lines give it: n floats
// (glUniform{n}f), an int (glUniform1i, also a sampler's unit) or a mat2's
// four (glUniformMatrix2fv).
struct UniformValue {
  const char* name;
  char kind;  // 'f', 'i', 'm'
  int n;
  float v[4];
};

class GlslUniformStructs : public SceneWindow {
 protected:
  // The program of a vertex and a fragment shader's texts; 0 when it does
  // not link (its logs then in `log_`).
  GLuint linkedProgram(const char* vertex, const char* fragment) { return linkVertexFragment(vertex, fragment, &log_); }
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
  void setUniform(GLuint program, const UniformValue& u) {
    const GLint at = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation")(program, u.name);
    EXPECT_GE(at, 0) << u.name;
    if (u.kind == 'i') {
      proc<PFNGLUNIFORM1IPROC>("glUniform1i")(at, static_cast<GLint>(u.v[0]));
    } else if (u.kind == 'm') {
      proc<PFNGLUNIFORMMATRIX2FVPROC>("glUniformMatrix2fv")(at, 1, GL_FALSE, u.v);
    } else if (u.n == 1) {
      proc<PFNGLUNIFORM1FPROC>("glUniform1f")(at, u.v[0]);
    } else if (u.n == 2) {
      proc<PFNGLUNIFORM2FPROC>("glUniform2f")(at, u.v[0], u.v[1]);
    } else {
      proc<PFNGLUNIFORM4FPROC>("glUniform4f")(at, u.v[0], u.v[1], u.v[2], u.v[3]);
    }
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


// A sampler moved to another unit between draws takes that unit's wrap
// mode too: units 0 and 1 hold the same two texels (red, green) but wrap
// by repeating and by clamping, so s = 1.25 reads red on unit 0 and green
// on unit 1.
TEST_F(GlslUniformStructs, ASamplerMovedToAnotherUnitTakesItsWrapMode) {
  const uint32_t texels[2] = {0xFF0000FFu, 0xFF00FF00u};
  GLuint textures[2] = {};
  glGenTextures(2, textures);
  for (int k = 0; k < 2; ++k) {
    proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(k == 0 ? GL_TEXTURE0 : GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures[k]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, k == 0 ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  }
  proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE0);
  const GLuint program = linkedProgram(
      kPlainVertex, "uniform sampler2D a;\nvoid main() { gl_FragColor = texture2D(a, vec2(1.25, 0.5)); }\n");
  ASSERT_NE(program, 0u) << log_;
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  pixelSpace64();
  useProgram(program);
  uniform1i(program, "a", 0);
  quad(0, 0, 32, 64);
  uniform1i(program, "a", 1);
  quad(32, 0, 64, 64);
  glFinish();
  EXPECT_EQ(rgbaAt(16, 32), 0xFF0000FFu);
  EXPECT_EQ(rgbaAt(48, 32), 0xFF00FF00u);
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
      "struct S { vec4 v; float w[2]; sampler2D t; };\n"
      "uniform vec4 a[3];\nuniform float single;\nuniform sampler2D pair[2];\nuniform S s;\n"
      "varying vec2 v_pos;\n"
      "void main() { gl_FragColor = a[2] * single + texture2D(pair[1], v_pos) + s.v * s.w[1]\n"
      " + texture2D(s.t, v_pos); }\n");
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
      {"s.t", "s.t", 1, GL_SAMPLER_2D},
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
  // Neither a single value's "[0]" nor a struct's own name is a uniform.
  for (const char* missing : {"single[0]", "s"}) {
    GLuint none = 0;
    uniformIndices(program, 1, &missing, &none);
    EXPECT_EQ(none, GL_INVALID_INDEX) << missing;
  }
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Uniform structs read whole: passed to a function, compared with == and
// !=, copied from an element of an array of structs holding an array of
// structs, an element chosen when running, and built-in state structs
// passed whole or chosen when running. Every member reaches the value at its own place: the
// probes are the left and right halves' pixels.
TEST_F(GlslUniformStructs, UniformStructsReadWholeKeepEveryMemberInPlace) {
  const struct {
    const char* name;
    const char* fragment;
    std::vector<UniformValue> values;
    uint32_t left, right;
  } kCases[] = {
      // (0.5, 0.25, 0.125, 1) * 0.5 + (0.25, 0.5, 2 * 0.125, 0): (0.5, 0.625, 0.3125, 0.5).
      {"passed to a function",
       "struct S { vec4 a; float f; mat2 m; bool b; int i; };\nuniform S s;\nvarying vec2 v_pos;\n"
       "vec4 f(S x) { return x.b ? x.a * x.f + vec4(x.m[1], float(x.i) * 0.125, 0.0) : vec4(1.0); }\n"
       "void main() { gl_FragColor = f(s); }\n",
       {{"s.a", 'f', 4, {0.5f, 0.25f, 0.125f, 1.0f}},
        {"s.f", 'f', 1, {0.5f}},
        {"s.m", 'm', 4, {0.75f, 0.75f, 0.25f, 0.5f}},
        {"s.b", 'i', 1, {1}},
        {"s.i", 'i', 1, {2}}},
       0x80509F80u, 0x80509F80u},
      // s equals t1 and differs from t2 in w only: (1, 0, 1, 1).
      {"compared with == and !=",
       "struct S { vec4 v; float w; };\nuniform S s;\nvarying vec2 v_pos;\n"
       "void main() { S t1 = S(vec4(1.0, 2.0, 3.0, 4.0), 5.0); S t2 = S(vec4(1.0, 2.0, 3.0, 4.0), 6.0);\n"
       " gl_FragColor = vec4(float(t1 == s), float(t2 == s), float(t2 != s), 1.0); }\n",
       {{"s.v", 'f', 4, {1, 2, 3, 4}}, {"s.w", 'f', 1, {5}}},
       0xFFFF00FFu, 0xFFFF00FFu},
      // o[1] copied whole: (0.25, 0.5, 0.75, 1); o[0] and o[1].q[1].p.x lie
      // beside the members read.
      {"an element of an array of structs holding structs",
       "#version 120\nstruct In { vec2 p; };\nstruct Out { In q[2]; float k; };\nuniform Out o[2];\nvarying vec2 v_pos;\n"
       "void main() { Out x = o[1]; gl_FragColor = v_pos.x < 0.5 ? vec4(x.q[0].p, x.q[1].p.y, x.k)\n"
       " : vec4(o[0].q[1].p, o[0].k, x.q[1].p.x); }\n",
       {{"o[0].q[0].p", 'f', 2, {1, 1}},
        {"o[0].q[1].p", 'f', 2, {0.125f, 0.375f}},
        {"o[0].k", 'f', 1, {0.625f}},
        {"o[1].q[0].p", 'f', 2, {0.25f, 0.5f}},
        {"o[1].q[1].p", 'f', 2, {0.875f, 0.75f}},
        {"o[1].k", 'f', 1, {1}}},
       0xFFBF8040u, 0xDF9F6020u},
      // p[1] on the left, p[2] on the right: the index is known when running only.
      {"an element of an array of structs chosen when running",
       "struct P { vec2 a; float b; };\nuniform P p[3];\nuniform int k;\nvarying vec2 v_pos;\n"
       "void main() { int e = int(v_pos.x * 2.0) + k; gl_FragColor = vec4(p[e].a, p[e].b, 1.0); }\n",
       {{"k", 'i', 1, {1}},
        {"p[0].a", 'f', 2, {1, 1}},
        {"p[0].b", 'f', 1, {1}},
        {"p[1].a", 'f', 2, {0.125f, 0.375f}},
        {"p[1].b", 'f', 1, {0.625f}},
        {"p[2].a", 'f', 2, {0.25f, 0.5f}},
        {"p[2].b", 'f', 1, {0.75f}}},
       0xFF9F6020u, 0xFFBF8040u},
      // The light's diffuse (1, 0.5, 0, 1) / 2 + its constant attenuation 1 / 4.
      {"a built-in state struct passed whole",
       "varying vec2 v_pos;\n"
       "vec4 f(gl_LightSourceParameters l) { return l.diffuse * 0.5 + vec4(l.constantAttenuation * 0.25); }\n"
       "void main() { gl_FragColor = f(gl_LightSource[0]); }\n",
       {},
       0xBF4080BFu, 0xBF4080BFu},
      // Light k = 1's diffuse (0.25, 0.5, 0.75, 1), the index known when running.
      {"an element of a built-in struct array chosen when running",
       "uniform int k;\nvarying vec2 v_pos;\nvoid main() { gl_FragColor = gl_LightSource[k].diffuse; }\n",
       {{"k", 'i', 1, {1}}},
       0xFFBF8040u, 0xFFBF8040u},
      // The default front material's diffuse (0.8, 0.8, 0.8, 1).
      {"a built-in struct that is not an array passed whole",
       "varying vec2 v_pos;\nvec4 f(gl_MaterialParameters m) { return m.diffuse; }\n"
       "void main() { gl_FragColor = f(gl_FrontMaterial); }\n",
       {},
       0xFFCCCCCCu, 0xFFCCCCCCu},
  };
  const GLfloat diffuse[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  const GLfloat second[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  glLightfv(GL_LIGHT1, GL_DIFFUSE, second);
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(kPlainVertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    useProgram(program);
    for (const UniformValue& u : c.values) setUniform(program, u);
    quad(0, 0, 64, 64);
    glFinish();
    EXPECT_PRED2(nearRgba, rgbaAt(16, 32), c.left) << std::hex << rgbaAt(16, 32);
    EXPECT_PRED2(nearRgba, rgbaAt(48, 32), c.right) << std::hex << rgbaAt(48, 32);
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, black);
}

// Samplers inside uniform structs: each a sampler uniform of its own name
// ("t.tex", "b[1].a.s[1]") whose unit glUniform1i sets, read directly,
// through a struct passed to a function, through a nested struct of an
// array element, and a sampler array passed to a function. Units 0 to 2
// hold red, green and blue.
TEST_F(GlslUniformStructs, SamplersInsideStructsReadTheUnitsTheirNamesAreGiven) {
  const GLuint textures[3] = {plainTexture(GL_TEXTURE0, 0xFF0000FFu), plainTexture(GL_TEXTURE1, 0xFF00FF00u),
                              plainTexture(GL_TEXTURE2, 0xFFFF0000u)};
  const struct {
    const char* name;
    const char* fragment;
    std::vector<UniformValue> values;
    uint32_t left, right;
  } kCases[] = {
      // Green * 0.5, the matrix before the struct taking registers of its own.
      {"a member read directly",
       "struct T { vec4 mix; sampler2D tex; };\nuniform mat4 before;\nuniform T t;\nvarying vec2 v_pos;\n"
       "void main() { gl_FragColor = texture2D(t.tex, v_pos) * t.mix + before[3]; }\n",
       {{"t.tex", 'i', 1, {1}}, {"t.mix", 'f', 4, {0.5f, 0.5f, 0.5f, 0.5f}}},
       0x80008000u, 0x80008000u},
      {"a struct passed to a function",
       "struct T { float k; sampler2D tex; };\nuniform T t;\nvarying vec2 v_pos;\n"
       "vec4 f(in T x, vec2 at) { return texture2D(x.tex, at) * x.k; }\n"
       "void main() { gl_FragColor = f(t, v_pos); }\n",
       {{"t.tex", 'i', 1, {2}}, {"t.k", 'f', 1, {0.5f}}},
       0x80800000u, 0x80800000u},
      // b[1].a.s[1] on unit 2 (blue), its neighbours on units 0 and 1.
      {"a nested struct of an array element",
       "struct A { sampler2D s[2]; float k; };\nstruct B { float f; A a; };\nuniform B b[2];\nvarying vec2 v_pos;\n"
       "vec4 g(A a, float f) { return texture2D(a.s[1], v_pos) * a.k * f; }\n"
       "void main() { gl_FragColor = v_pos.x < 0.5 ? g(b[1].a, b[1].f) : texture2D(b[0].a.s[1], v_pos); }\n",
       {{"b[1].a.s[1]", 'i', 1, {2}},
        {"b[1].a.s[0]", 'i', 1, {0}},
        {"b[0].a.s[1]", 'i', 1, {1}},
        {"b[1].a.k", 'f', 1, {0.5f}},
        {"b[1].f", 'f', 1, {1}}},
       0x80800000u, 0xFF00FF00u},
      {"a sampler array passed to a function",
       "uniform sampler2D arr[2];\nvarying vec2 v_pos;\n"
       "vec4 pick(sampler2D s[2]) { return v_pos.x < 0.5 ? texture2D(s[0], v_pos) : texture2D(s[1], v_pos); }\n"
       "void main() { gl_FragColor = pick(arr); }\n",
       {{"arr[0]", 'i', 1, {1}}, {"arr[1]", 'i', 1, {2}}},
       0xFF00FF00u, 0xFFFF0000u},
  };
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(kPlainVertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    useProgram(program);
    for (const UniformValue& u : c.values) setUniform(program, u);
    quad(0, 0, 64, 64);
    glFinish();
    EXPECT_PRED2(nearRgba, rgbaAt(16, 32), c.left) << std::hex << rgbaAt(16, 32);
    EXPECT_PRED2(nearRgba, rgbaAt(48, 32), c.right) << std::hex << rgbaAt(48, 32);
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glDeleteTextures(3, textures);
}

// A uniform array of structs declared with an initializer starts with it,
// member by member (an int, a float, an array of vectors, a bool, a
// matrix), in each element; a member set afterwards takes its new value
// and the others keep theirs.
TEST_F(GlslUniformStructs, UniformStructInitializersGiveEveryMemberItsValue) {
  const GLuint program = linkedProgram(
      kPlainVertex,
      "#version 120\n"
      "struct S { int i; float f; vec2 v[2]; bool b; mat2 m; };\n"
      "uniform S s[2] = S[2](S(3, 0.25, vec2[2](vec2(0.5, 0.75), vec2(0.125, 1.0)), true, mat2(0.1, 0.2, 0.3, 0.4)),\n"
      "                      S(5, 0.5, vec2[2](vec2(0.375, 0.625), vec2(0.875, 0.0)), false, mat2(0.6, 0.7, 0.8, 0.9)));\n"
      "varying vec2 v_pos;\n"
      "void main() { gl_FragColor = v_pos.x < 0.5\n"
      " ? vec4(float(s[0].i) * 0.125, s[0].f, s[0].v[1].x, s[0].b ? s[0].m[1].y : 0.0)\n"
      " : vec4(float(s[1].i) * 0.125, s[1].v[0].y, s[1].v[1].x, s[1].b ? 1.0 : s[1].m[0].x); }\n");
  ASSERT_NE(program, 0u) << log_;
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  pixelSpace64();
  useProgram(program);
  quad(0, 0, 64, 64);
  glFinish();
  // (0.375, 0.25, 0.125, 0.4) and (0.625, 0.625, 0.875, 0.6).
  EXPECT_PRED2(nearRgba, rgbaAt(16, 32), 0x66204060u) << std::hex << rgbaAt(16, 32);
  EXPECT_PRED2(nearRgba, rgbaAt(48, 32), 0x99DF9F9Fu) << std::hex << rgbaAt(48, 32);
  uniform1f(program, "s[0].f", 1.0f);
  pixelSpace64();
  quad(0, 0, 64, 64);
  glFinish();
  EXPECT_PRED2(nearRgba, rgbaAt(16, 32), 0x6620FF60u) << std::hex << rgbaAt(16, 32);
  EXPECT_PRED2(nearRgba, rgbaAt(48, 32), 0x99DF9F9Fu) << std::hex << rgbaAt(48, 32);
  useProgram(0);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A program that reads every element of a uniform array of 160 vec4s (ten
// windows of 16 registers) in one sum, in the vertex and in the fragment
// stage: each window's registers reach it, the last ones too. Only
// elements 0, 64, 150 and 159 are not 0.
TEST_F(GlslUniformStructs, SumsOverEveryElementOfALargeUniformArrayReadEveryWindow) {
  std::string sum = "a[0]";
  for (int i = 1; i < 160; ++i) sum += " + a[" + std::to_string(i) + "]";
  const std::string vertexReads = "uniform vec4 a[160];\nvarying vec4 c;\n"
                                  "void main() { c = " + sum + "; gl_Position = ftransform(); }\n";
  const std::string fragmentReads = "uniform vec4 a[160];\nvoid main() { gl_FragColor = " + sum + "; }\n";
  const struct {
    const char* name;
    const char* vertex;
    const char* fragment;
  } kCases[] = {
      {"vertex", vertexReads.c_str(), "varying vec4 c;\nvoid main() { gl_FragColor = c; }\n"},
      {"fragment", kPlainVertex, fragmentReads.c_str()},
  };
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linkedProgram(c.vertex, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    pixelSpace64();
    useProgram(program);
    uniform4f(program, "a[0]", 0.25f, 0.0f, 0.0f, 0.0f);
    uniform4f(program, "a[64]", 0.0f, 0.0f, 0.0f, 1.0f);
    uniform4f(program, "a[150]", 0.0f, 0.5f, 0.0f, 0.0f);
    uniform4f(program, "a[159]", 0.0f, 0.0f, 0.75f, 0.0f);
    quad(0, 0, 64, 64);
    glFinish();
    EXPECT_PRED2(nearRgba, rgbaAt(32, 32), 0xFFBF8040u) << std::hex << rgbaAt(32, 32);
    useProgram(0);
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// textureSize of a sampler whose unit changes between two draws: each draw
// gives the size of the texture on the sampler's unit then (2 x 2 on unit
// 0, 4 x 8 on unit 1), as sixteenths; so does a draw after the unit's
// texture was given another size.
TEST_F(GlslUniformStructs, TextureSizesFollowTheSamplersUnitBetweenDraws) {
  const GLuint small = plainTexture(GL_TEXTURE0, 0xFF0000FFu);
  proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE1);
  GLuint large = 0;
  glGenTextures(1, &large);
  glBindTexture(GL_TEXTURE_2D, large);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const std::vector<uint32_t> texels(32, 0xFF00FF00u);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE0);
  const GLuint program = linkedProgram(
      "#version 130\nvoid main() { gl_Position = ftransform(); }\n",
      "#version 130\nuniform sampler2D s;\n"
      "void main() { gl_FragColor = vec4(vec2(textureSize(s, 0)) / 16.0, 0.0, 1.0); }\n");
  ASSERT_NE(program, 0u) << log_;
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  pixelSpace64();
  useProgram(program);
  uniform1i(program, "s", 0);
  quad(0, 0, 32, 64);
  uniform1i(program, "s", 1);
  quad(32, 0, 64, 64);
  glFinish();
  EXPECT_PRED2(nearRgba, rgbaAt(16, 32), 0xFF002020u) << std::hex << rgbaAt(16, 32);  // (2, 2) / 16
  EXPECT_PRED2(nearRgba, rgbaAt(48, 32), 0xFF008040u) << std::hex << rgbaAt(48, 32);  // (4, 8) / 16
  // Unit 1's texture made 8 x 2 between draws of the same program.
  proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture")(GL_TEXTURE0);
  quad(32, 0, 64, 64);
  glFinish();
  EXPECT_PRED2(nearRgba, rgbaAt(48, 32), 0xFF002080u) << std::hex << rgbaAt(48, 32);  // (8, 2) / 16
  useProgram(0);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  glDeleteTextures(1, &small);
  glDeleteTextures(1, &large);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
