// GLSL shadow reads and explicit-level reads drawn through opengl32 on the
// installed machine, the chip sampling and comparing: the texture's compare
// function, compare mode and depth texture mode decide what a shadow read
// gives, and the texture's and the unit's LOD bias move textureLod's level.
// Each case draws a 64 x 64 quad and compares pixels read back with literal
// RGBA words (red in the low byte).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl_state_support.h"
#include "gl_results_support.h"
#include "scene_window.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kClear = 0x00000000u, kRed = 0xFF0000FFu,
                   kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;

class GlslShadowReads : public SceneWindow {
 protected:
  // The program of a vertex and a fragment shader's texts; 0 when it does
  // not link (its logs then in `log_`).
  GLuint linked(const char* vertex, const char* fragment) { return linkVertexFragment(vertex, fragment, &log_); }
  // Draws the 64 x 64 quad with `program` in use (unit 0 its sampler, the
  // float uniform `u` set) and returns the pixels at x = 8, 24, 40, 56 of
  // row 32.
  std::vector<uint32_t> row(GLuint program, float u) {
    const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    const auto location = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    pixelSpace64();
    useProgram(program);
    proc<PFNGLUNIFORM1IPROC>("glUniform1i")(location(program, "tex"), 0);
    proc<PFNGLUNIFORM1FPROC>("glUniform1f")(location(program, "u"), u);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(64, 0);
    glVertex2f(64, 64);
    glVertex2f(0, 64);
    glEnd();
    glFinish();
    useProgram(0);
    std::vector<uint32_t> out;
    for (int k = 0; k < 4; ++k) out.push_back(rgbaAt(8 + 16 * k, 32));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return out;
  }
  std::string log_;
};

const char kVertex110[] =
    "varying vec2 v_pos;\nvoid main() { v_pos = gl_Vertex.xy / 64.0; gl_Position = ftransform(); }\n";
const char kVertex130[] =
    "#version 130\nout vec2 v_pos;\nvoid main() { v_pos = gl_Vertex.xy / 64.0; gl_Position = ftransform(); }\n";

// A 4 x 1 GL_DEPTH_COMPONENT texture of 0, 0.375, 0.625 and 1 across the
// quad, compared with the reference u: each compare function, a reference
// between the texels and one beyond [0, 1] (clamped: the texture holds
// fixed-point depths), under each depth texture mode; shadow2D answers the
// mode's vector, GLSL 1.30's texture() the comparison's float (red).
TEST_F(GlslShadowReads, EveryCompareFunctionAndDepthModeDrawsGlsResult) {
  const GLuint vector = linked(kVertex110,
                               "uniform sampler2DShadow tex;\nuniform float u;\nvarying vec2 v_pos;\n"
                               "void main() { gl_FragColor = shadow2D(tex, vec3(v_pos.x, 0.5, u)); }\n");
  ASSERT_NE(vector, 0u) << log_;
  const GLuint scalar = linked(kVertex130,
                               "#version 130\nuniform sampler2DShadow tex;\nuniform float u;\nin vec2 v_pos;\n"
                               "void main() { gl_FragColor = vec4(texture(tex, vec3(v_pos.x, 0.5, u)), 0.0, 0.0, 1.0); }\n");
  ASSERT_NE(scalar, 0u) << log_;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const float depths[4] = {0.0f, 0.375f, 0.625f, 1.0f};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, 4, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
  struct Row {
    GLenum func;
    float reference;
    bool pass[4];  // per texel
  } rows[] = {
      {GL_LEQUAL, 0.5f, {false, false, true, true}},  {GL_GEQUAL, 0.5f, {true, true, false, false}},
      {GL_LESS, 0.375f, {false, false, true, true}},  {GL_GREATER, 0.5f, {true, true, false, false}},
      {GL_EQUAL, 1.0f, {false, false, false, true}},  {GL_NOTEQUAL, 0.0f, {false, true, true, true}},
      {GL_NEVER, 0.5f, {false, false, false, false}}, {GL_ALWAYS, 0.5f, {true, true, true, true}},
      {GL_EQUAL, -1.0f, {true, false, false, false}},  // -1 clamps to 0
      {GL_EQUAL, 2.0f, {false, false, false, true}},   // 2 clamps to 1
      {GL_GREATER, 7.0f, {true, true, true, false}},   // 7 clamps to 1, not above 1
  };
  struct Mode {
    GLenum mode;
    uint32_t pass, fail;  // shadow2D's pixel
  } modes[] = {
      {GL_LUMINANCE, kWhite, kBlack},
      {GL_INTENSITY, kWhite, kClear},
      {GL_ALPHA, kBlack, kClear},
      {GL_RED, kRed, kBlack},
  };
  for (const Mode& m : modes) {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, static_cast<GLint>(m.mode));
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << m.mode << " func 0x" << r.func << std::dec
                                      << " reference " << r.reference);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(r.func));
      const std::vector<uint32_t> v = row(vector, r.reference);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], r.pass[k] ? m.pass : m.fail) << "shadow2D, texel " << k;
      // The float form in the alpha mode is left out: its float is red (0)
      // on chips that compare through the alpha view.
      if (m.mode == GL_ALPHA) continue;
      const std::vector<uint32_t> s = row(scalar, r.reference);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(s[k], r.pass[k] ? kRed : kBlack) << "texture(), texel " << k;
    }
  }
  // With the compare mode GL_NONE the read is the depth itself, through the
  // mode (luminance): 0.375 reads 0x60.
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  const std::vector<uint32_t> plain = row(vector, 0.5f);
  EXPECT_EQ(plain[0], kBlack);
  EXPECT_TRUE(nearRgba(plain[1], 0xFF606060u)) << std::hex << plain[1];
  EXPECT_EQ(plain[3], kWhite);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(vector);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(scalar);
  glDeleteTextures(1, &name);
}

// The 1D and rectangle shadow reads and the projective forms compare the
// same way: a 4-texel depth ramp (0, 0.375, 0.625, 1) under GL_GREATER
// with the reference 0.5 (projected: 1.0 / 2).
TEST_F(GlslShadowReads, OneDimensionalRectangleAndProjectiveShadowReadsTakeTheCompareFunction) {
  struct Case {
    const char* name;
    GLenum target;
    const char* fragment;
  } cases[] = {
      {"shadow1D", GL_TEXTURE_1D,
       "uniform sampler1DShadow tex;\nuniform float u;\nvarying vec2 v_pos;\n"
       "void main() { gl_FragColor = shadow1D(tex, vec3(v_pos.x, 0.0, u)); }\n"},
      {"shadow1DProj", GL_TEXTURE_1D,
       "uniform sampler1DShadow tex;\nuniform float u;\nvarying vec2 v_pos;\n"
       "void main() { gl_FragColor = shadow1DProj(tex, vec4(2.0 * v_pos.x, 0.0, 2.0 * u, 2.0)); }\n"},
      {"shadow2DProj", GL_TEXTURE_2D,
       "uniform sampler2DShadow tex;\nuniform float u;\nvarying vec2 v_pos;\n"
       "void main() { gl_FragColor = shadow2DProj(tex, vec4(2.0 * v_pos.x, 1.0, 2.0 * u, 2.0)); }\n"},
      {"shadow2DRect", GL_TEXTURE_RECTANGLE_ARB,
       "#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRectShadow tex;\nuniform float u;\n"
       "varying vec2 v_pos;\n"
       "void main() { gl_FragColor = shadow2DRect(tex, vec3(4.0 * v_pos.x, 0.5, u)); }\n"},
  };
  const float depths[4] = {0.0f, 0.375f, 0.625f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linked(kVertex110, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(c.target, name);
    if (c.target == GL_TEXTURE_1D) {
      glTexImage1D(GL_TEXTURE_1D, 0, GL_DEPTH_COMPONENT, 4, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
    } else {
      glTexImage2D(c.target, 0, GL_DEPTH_COMPONENT, 4, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
    }
    glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(c.target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(c.target, GL_TEXTURE_COMPARE_FUNC, GL_GREATER);
    const std::vector<uint32_t> v = row(program, 0.5f);
    const uint32_t want[4] = {kWhite, kWhite, kBlack, kBlack};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], want[k]) << "texel " << k;
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    glDeleteTextures(1, &name);
  }
}

// The array and cube shadow reads take their reference after the layer or
// the direction (w of texture()'s vec4) and the texture's compare function:
// a 4 x 1 x 2 array whose layer 1 is the ramp 1, 0.625, 0.375, 0 read at
// layer 1, and a cube whose faces hold 0, 0.2, ..., 1 (+X to -Z) read
// towards +X in the left half and -Z in the right, both under GL_GREATER
// with the reference 0.5; GLSL 1.30's float in red.
TEST_F(GlslShadowReads, ArrayAndCubeShadowReadsTakeTheCompareFunction) {
  const auto texImage3D = proc<PFNGLTEXIMAGE3DPROC>("glTexImage3D");
  ASSERT_TRUE(texImage3D);
  struct Case {
    const char* name;
    GLenum target;
    const char* fragment;
    uint32_t want[4];
  } cases[] = {
      {"sampler2DArrayShadow", GL_TEXTURE_2D_ARRAY_EXT,
       "#version 130\nuniform sampler2DArrayShadow tex;\nuniform float u;\nin vec2 v_pos;\n"
       "void main() { gl_FragColor = vec4(texture(tex, vec4(v_pos.x, 0.5, 1.0, u)), 0.0, 0.0, 1.0); }\n",
       {kBlack, kBlack, kRed, kRed}},
      {"samplerCubeShadow", GL_TEXTURE_CUBE_MAP,
       "#version 130\nuniform samplerCubeShadow tex;\nuniform float u;\nin vec2 v_pos;\n"
       "void main() {\n"
       "  vec3 d = v_pos.x < 0.5 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 0.0, -1.0);\n"
       "  gl_FragColor = vec4(texture(tex, vec4(d, u)), 0.0, 0.0, 1.0);\n}\n",
       {kRed, kRed, kBlack, kBlack}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GLuint program = linked(kVertex130, c.fragment);
    ASSERT_NE(program, 0u) << log_;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(c.target, name);
    if (c.target == GL_TEXTURE_CUBE_MAP) {
      for (int face = 0; face < 6; ++face) {
        const float depth = 0.2f * static_cast<float>(face);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, GL_DEPTH_COMPONENT, 1, 1, 0,
                     GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
      }
    } else {
      const float depths[8] = {0.0f, 0.375f, 0.625f, 1.0f, 1.0f, 0.625f, 0.375f, 0.0f};
      texImage3D(c.target, 0, GL_DEPTH_COMPONENT, 4, 1, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
    }
    glTexParameteri(c.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(c.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(c.target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(c.target, GL_TEXTURE_COMPARE_FUNC, GL_GREATER);
    const std::vector<uint32_t> v = row(program, 0.5f);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], c.want[k]) << "x " << 8 + 16 * k;
    proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
    glDeleteTextures(1, &name);
  }
}

// textureLod's level is the program's plus the texture's and the unit's
// GL_TEXTURE_LOD_BIAS: a 4 x 4 texture whose levels are red, green and
// blue, nearest within the nearest level; the same read through texture()
// of a magnified quad with the same biases for comparison.
TEST_F(GlslShadowReads, TextureLodAddsTheTextureAndUnitBiases) {
  const GLuint program = linked(kVertex130,
                                "#version 130\nuniform sampler2D tex;\nuniform float u;\n"
                                "void main() { gl_FragColor = textureLod(tex, vec2(0.5), u); }\n");
  ASSERT_NE(program, 0u) << log_;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const uint32_t colours[3] = {kRed, kGreen, kBlue};
  for (int level = 0; level < 3; ++level) {
    const int size = 4 >> level;
    const std::vector<uint32_t> t(static_cast<size_t>(size * size), colours[level]);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  struct Case {
    float lod, textureBias, unitBias;
    uint32_t rgba;
  } cases[] = {
      {0.0f, 0.0f, 0.0f, kRed},   {0.0f, 1.0f, 0.0f, kGreen}, {0.0f, 0.0f, 1.0f, kGreen},
      {0.0f, 1.0f, 1.0f, kBlue},  {1.0f, -1.0f, 0.0f, kRed},  {2.0f, 0.0f, 0.0f, kBlue},
      {0.25f, 0.5f, 0.0f, kGreen},  // 0.75 rounds to level 1
      {1.0f, 0.0f, 0.25f, kGreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lod << " + " << c.textureBias << " + " << c.unitBias);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, c.textureBias);
    glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, c.unitBias);
    const std::vector<uint32_t> v = row(program, c.lod);
    EXPECT_EQ(v[1], c.rgba);
  }
  glTexEnvf(GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, 0.0f);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(program);
  glDeleteTextures(1, &name);
}

// A texture whose base level is 1 counts its levels from there: 8 x 8
// red, 4 x 4 green, 2 x 2 blue, 1 x 1 white, nearest within the nearest
// level. texture() over the 64-pixel quad with the coordinate v_pos x k
// magnifies the 4 x 4 level at k = 1, and minifies it by 2 (blue) at k =
// 32 and by 4 (white) at k = 64; textureLod(0) and (1) read green and blue.
TEST_F(GlslShadowReads, TexturesWithABaseLevelCountTheirLevelsFromIt) {
  const GLuint implicit = linked(kVertex130,
                                 "#version 130\nuniform sampler2D tex;\nuniform float u;\nin vec2 v_pos;\n"
                                 "void main() { gl_FragColor = texture(tex, v_pos * u); }\n");
  ASSERT_NE(implicit, 0u) << log_;
  const GLuint level = linked(kVertex130,
                              "#version 130\nuniform sampler2D tex;\nuniform float u;\n"
                              "void main() { gl_FragColor = textureLod(tex, vec2(0.5), u); }\n");
  ASSERT_NE(level, 0u) << log_;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
  for (int l = 0; l < 4; ++l) {
    const int size = 8 >> l;
    const std::vector<uint32_t> t(static_cast<size_t>(size * size), colours[l]);
    glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 1);
  struct Case {
    GLuint program;
    float u;
    uint32_t rgba;
  } cases[] = {
      {implicit, 1.0f, kGreen}, {implicit, 32.0f, kBlue}, {implicit, 64.0f, kWhite},
      {level, 0.0f, kGreen},    {level, 1.0f, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.program == implicit ? "texture, k " : "textureLod ") << c.u);
    glBindTexture(GL_TEXTURE_2D, name);
    const std::vector<uint32_t> v = row(c.program, c.u);
    EXPECT_EQ(v[1], c.rgba);
  }
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(implicit);
  proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram")(level);
  glDeleteTextures(1, &name);
}

}  // namespace
