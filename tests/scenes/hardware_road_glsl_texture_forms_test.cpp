// GLSL texture reads drawn through opengl32 on the installed machine with
// the chip doing its part: the bias, gradient and offset forms, texel
// fetches, rectangle reads, size queries and samplers passed to functions. Each program draws a 64 x 64 quad whose
// texture coordinate runs from 0 to 1 and the pixel read back is compared
// with the literal texel GL's sampling rules pick.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gl_state_support.h"
#include "gl_results_support.h"
#include "scene_window.h"

namespace {

// Texel (x, y) of layer l of the texel-valued textures, as a little-endian
// RGBA word: red 0x10 + 0x40 x, green 0x10 + 0x40 y, blue 0x80 + 0x20 l.
uint32_t texel(int x, int y, int l = 0) {
  return 0xFF000000u | static_cast<uint32_t>(0x80 + 0x20 * l) << 16 | static_cast<uint32_t>(0x10 + 0x40 * y) << 8 |
         static_cast<uint32_t>(0x10 + 0x40 * x);
}

// The textures, each on a unit of its own:
//   0 levels  2D 4 x 4 red, its 2 x 2 level green, its 1 x 1 level blue,
//             nearest within the nearest level;
//   1 texels  2D 4 x 4 of texel(x, y), its 2 x 2 level of texel(x, y, 2),
//             its 1 x 1 level texel(0, 0, 3), nearest, clamped to the edge;
//   2 rect    rectangle 3 x 2 of texel(x, y), nearest;
//   3 line    1D 4 of texel(x, 0), its 2 level texel(x, 1), its 1 level
//             texel(0, 2), nearest within the nearest level;
//   4 sky     cube 2 x 2 red on every face, its 1 x 1 level blue;
//   5 volume  3D 4 x 4 x 4 of texel(x, y, z), its 2 x 2 x 2 level green,
//             its 1 x 1 x 1 level blue;
//   6 ints    2D 4 x 4 GL_RGBA8UI of the bytes of texel(x, y), nearest;
//   7 words   2D 2 x 2 GL_RGBA32I of kWords, nearest;
//   8 layers  2D array 4 x 4 x 3 of texel(x, y, l), its 2 x 2 x 3 level
//             green, nearest within the nearest level;
//   9 rows    1D array 4 x 3 of texel(x, l), nearest;
//  10 intlayers 2D array 2 x 2 x 2 GL_RGBA16I, texel (x, y) of layer l
//             (x + 10 l, -100 y, -l, 7), nearest;
//  11 depths  2D array 2 x 2 x 2 GL_DEPTH_COMPONENT24, layer 0 at depth
//             0.25, layer 1 at 0.75, nearest.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u;
constexpr int kUnits = 12;
// The RGBA32I texels (0, 0), (1, 0), (0, 1), (1, 1).
constexpr int32_t kWords[4][4] = {
    {1, 2, 3, 4}, {-200, 144, 0x500000, -2147483647 - 1}, {-1, 0, 1, 2}, {16777216, -16777216, 255, -255}};

class GlslTextureForms : public SceneWindow {
 protected:
  void SetUp() override {
    SceneWindow::SetUp();
    if (HasFatalFailure()) return;
    activeTexture_ = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    texImage3D_ = proc<PFNGLTEXIMAGE3DPROC>("glTexImage3D");
    ASSERT_TRUE(activeTexture_ && texImage3D_);
    glGenTextures(kUnits, textures_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Unit 0: a colour a level.
    unit(0, GL_TEXTURE_2D);
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    for (int level = 0; level < 3; ++level) {
      const int size = 4 >> level;
      std::vector<uint32_t> t(static_cast<size_t>(size * size), colours[level]);
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
    }
    filters(GL_TEXTURE_2D, GL_NEAREST_MIPMAP_NEAREST);
    // Unit 1: a value a texel, on each level.
    unit(1, GL_TEXTURE_2D);
    for (int level = 0; level < 3; ++level) {
      const int size = 4 >> level;
      std::vector<uint32_t> t;
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) t.push_back(level == 0 ? texel(x, y) : texel(x, y, level + 1));
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
    }
    filters(GL_TEXTURE_2D, GL_NEAREST_MIPMAP_NEAREST);
    // Unit 2: the rectangle.
    unit(2, GL_TEXTURE_RECTANGLE_ARB);
    {
      std::vector<uint32_t> t;
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) t.push_back(texel(x, y));
      glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, 3, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
      filters(GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST);
    }
    // Unit 3: the 1D levels.
    unit(3, GL_TEXTURE_1D);
    for (int level = 0; level < 3; ++level) {
      const int size = 4 >> level;
      std::vector<uint32_t> t;
      for (int x = 0; x < size; ++x) t.push_back(texel(x, level));
      glTexImage1D(GL_TEXTURE_1D, level, GL_RGBA8, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
    }
    filters(GL_TEXTURE_1D, GL_NEAREST_MIPMAP_NEAREST);
    // Unit 4: the cube, a colour a level on every face.
    unit(4, GL_TEXTURE_CUBE_MAP);
    for (int face = 0; face < 6; ++face)
      for (int level = 0; level < 2; ++level) {
        const std::vector<uint32_t> t(level == 0 ? 4 : 1, level == 0 ? kRed : kBlue);
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), level, GL_RGBA8, 2 >> level,
                     2 >> level, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
      }
    filters(GL_TEXTURE_CUBE_MAP, GL_NEAREST_MIPMAP_NEAREST);
    // Unit 5: the volume, 4 x 4 x 4 of texel(x, y, z), its 2 x 2 x 2 and
    // 1 x 1 x 1 levels green and blue.
    unit(5, GL_TEXTURE_3D);
    {
      std::vector<uint32_t> t;
      for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) t.push_back(texel(x, y, z));
      texImage3D_(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
      const std::vector<uint32_t> green(8, kGreen);
      texImage3D_(GL_TEXTURE_3D, 1, GL_RGBA8, 2, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
      texImage3D_(GL_TEXTURE_3D, 2, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &kBlue);
      filters(GL_TEXTURE_3D, GL_NEAREST_MIPMAP_NEAREST);
      glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    }
    // Unit 6: the unsigned integer texels.
    unit(6, GL_TEXTURE_2D);
    {
      std::vector<uint32_t> t;
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) t.push_back(texel(x, y));
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8UI, 4, 4, 0, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, t.data());
      filters(GL_TEXTURE_2D, GL_NEAREST);
    }
    // Unit 7: the signed 32-bit words.
    unit(7, GL_TEXTURE_2D);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32I, 2, 2, 0, GL_RGBA_INTEGER, GL_INT, kWords);
    filters(GL_TEXTURE_2D, GL_NEAREST);
    // Unit 8: the 2D array, a value a texel of level 0, green on level 1.
    unit(8, GL_TEXTURE_2D_ARRAY);
    {
      std::vector<uint32_t> t;
      for (int l = 0; l < 3; ++l)
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) t.push_back(texel(x, y, l));
      texImage3D_(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 4, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
      const std::vector<uint32_t> green(12, kGreen);
      texImage3D_(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, 2, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, green.data());
      filters(GL_TEXTURE_2D_ARRAY, GL_NEAREST_MIPMAP_NEAREST);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 1);
    }
    // Unit 9: the 1D array, layer l of texel(x, l).
    unit(9, GL_TEXTURE_1D_ARRAY);
    {
      std::vector<uint32_t> t;
      for (int l = 0; l < 3; ++l)
        for (int x = 0; x < 4; ++x) t.push_back(texel(x, l));
      glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.data());
      filters(GL_TEXTURE_1D_ARRAY, GL_NEAREST);
    }
    // Unit 10: the signed 16-bit 2D array.
    unit(10, GL_TEXTURE_2D_ARRAY);
    {
      std::vector<int16_t> t;
      for (int l = 0; l < 2; ++l)
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 2; ++x)
            t.insert(t.end(), {static_cast<int16_t>(x + 10 * l), static_cast<int16_t>(-100 * y),
                               static_cast<int16_t>(-l), 7});
      texImage3D_(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA16I, 2, 2, 2, 0, GL_RGBA_INTEGER, GL_SHORT, t.data());
      filters(GL_TEXTURE_2D_ARRAY, GL_NEAREST);
    }
    // Unit 11: the depth layers.
    unit(11, GL_TEXTURE_2D_ARRAY);
    {
      const float depths[8] = {0.25f, 0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f, 0.75f};
      texImage3D_(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT24, 2, 2, 2, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depths);
      filters(GL_TEXTURE_2D_ARRAY, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    activeTexture_(GL_TEXTURE0);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void TearDown() override {
    glDeleteTextures(kUnits, textures_);
    SceneWindow::TearDown();
  }

  void unit(int u, GLenum target) {
    activeTexture_(GL_TEXTURE0 + static_cast<GLenum>(u));
    glBindTexture(target, textures_[u]);
  }
  static void filters(GLenum target, GLint min) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

 public:
  // Links the fragment shader text (after its version line and c) with a
  // vertex shader of the same version passing c = the vertex's window
  // position / 64; draws the 64 x 64 quad and answers pixel (20, 20). The
  // logs in `log`.
  uint32_t draw(const std::string& version, const std::string& fragment, std::string* log) {
    const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
    const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    const auto getProgramInfoLog = proc<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog");
    const auto getShaderInfoLog = proc<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog");
    const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
    const auto getUniformLocation = proc<PFNGLGETUNIFORMLOCATIONPROC>("glGetUniformLocation");
    const auto uniform1i = proc<PFNGLUNIFORM1IPROC>("glUniform1i");
    const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    const bool modern = version >= "#version 130";
    const std::string out = modern ? "out" : "varying", in = modern ? "in" : "varying";
    const std::string vs = version + "\n" + out + " vec2 c;\nvoid main() { c = gl_Vertex.xy / 64.0;\n"
                           " gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
    const std::string fs = version + "\n" + in + " vec2 c;\n" + fragment;
    const GLuint program = createProgram();
    char text[2048] = {};
    for (int k = 0; k < 2; ++k) {
      const GLuint shader = createShader(k == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
      const char* source = k == 0 ? vs.c_str() : fs.c_str();
      shaderSource(shader, 1, &source, nullptr);
      compileShader(shader);
      getShaderInfoLog(shader, sizeof text, nullptr, text);
      *log += text;
      attachShader(program, shader);
    }
    linkProgram(program);
    GLint linked = 0;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    getProgramInfoLog(program, sizeof text, nullptr, text);
    *log += text;
    if (linked != 1) {
      deleteProgram(program);
      return 0xDEADDEADu;
    }
    useProgram(program);
    static const char* const kNames[kUnits] = {"levels", "texels", "rect", "line",   "sky",      "volume",
                                               "ints",   "words",  "layers", "rows", "intlayers", "depths"};
    for (int u = 0; u < kUnits; ++u) {
      const GLint at = getUniformLocation(program, kNames[u]);
      if (at >= 0) uniform1i(at, u);
    }
    for (int k = 0; k < 2; ++k) {
      const std::string name = std::string("pair[") + static_cast<char>('0' + k) + "]";
      const GLint at = getUniformLocation(program, name.c_str());
      if (at >= 0) uniform1i(at, 1 - k);
    }
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, 1, -1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(64, 0);
    glVertex2f(64, 64);
    glVertex2f(0, 64);
    glEnd();
    glFinish();
    const uint32_t pixel = rgbaAt(20, 20);
    useProgram(0);
    deleteProgram(program);
    return pixel;
  }

 protected:
  PFNGLACTIVETEXTUREPROC activeTexture_ = nullptr;
  PFNGLTEXIMAGE3DPROC texImage3D_ = nullptr;
  GLuint textures_[kUnits] = {};
};

struct FormCase {
  const char* name;
  const char* version;
  const char* text;  // the fragment shader after c
  uint32_t rgba;     // pixel (20, 20)
};

void runCases(GlslTextureForms* t, const FormCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const FormCase& fc = cases[i];
    std::string log;
    const uint32_t got = t->draw(fc.version, fc.text, &log);
    EXPECT_PRED2(nearRgba, got, fc.rgba) << fc.name << ": 0x" << std::hex << got << "\n" << log;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << fc.name;
  }
}

}  // namespace

// The level of detail the bias and gradient forms choose. The quad's
// coordinate steps 1/64 a pixel over 4 texels: level of detail -4, the
// first level; a bias of 5 gives 1 (the 2 x 2 level, green), 6 gives 2
// (blue); gradients of 0.5 measure 2 texels (level 1), of 1.0 four
// (level 2). The explicit level forms read the level they name.
TEST_F(GlslTextureForms, BiasGradientAndLevelFormsReadTheLevelGlChooses) {
  const FormCase cases[] = {
      {"no bias", "#version 110", "uniform sampler2D levels;\nvoid main() { gl_FragColor = texture2D(levels, c); }\n",
       kRed},
      {"texture2D with a bias of 5", "#version 110",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = texture2D(levels, c, 5.0); }\n", kGreen},
      {"texture2DProj (vec3) with a bias of 6", "#version 110",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = texture2DProj(levels, vec3(c * 2.0, 2.0), 6.0); }\n",
       kBlue},
      {"texture2DProj (vec4) with a bias of 5", "#version 110",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = texture2DProj(levels, vec4(c * 4.0, 0.3, 4.0), 5.0); }\n",
       kGreen},
      {"texture with a bias of 5", "#version 130",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = texture(levels, c, 5.0); }\n", kGreen},
      {"textureProj with a bias of 6", "#version 130",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = textureProj(levels, vec3(c, 1.0), 6.0); }\n", kBlue},
      {"texture2DProjLod at level 1", "#version 110",
       "#extension GL_ARB_shader_texture_lod : require\nuniform sampler2D levels;\nvoid main() { gl_FragColor = texture2DProjLod(levels, vec4(c * 2.0, 0.0, 2.0), 1.0); }\n",
       kGreen},
      {"textureLod at level 2", "#version 130",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = textureLod(levels, c, 2.0); }\n", kBlue},
      {"textureGrad of 0.5", "#version 130",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = textureGrad(levels, c, vec2(0.5, 0.0), vec2(0.0, 0.5)); }\n",
       kGreen},
      {"textureGrad of 1.0 in y only", "#version 130",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = textureGrad(levels, c, vec2(0.0), vec2(0.0, 1.0)); }\n",
       kBlue},
      {"textureProjGrad of 0.5", "#version 130",
       "uniform sampler2D levels;\n"
       "void main() { gl_FragColor = textureProjGrad(levels, vec3(c * 2.0, 2.0), vec2(0.5, 0.0), vec2(0.0, 0.5)); }\n",
       kGreen},
      {"texture1D with a bias of 5", "#version 110",
       "uniform sampler1D line;\nvoid main() { gl_FragColor = texture1D(line, c.x, 5.0); }\n", texel(0, 1)},
      {"texture1DLod at level 2", "#version 110",
       "#extension GL_ARB_shader_texture_lod : require\nuniform sampler1D line;\nvoid main() { gl_FragColor = texture1DLod(line, 0.9, 2.0); }\n", texel(0, 2)},
      {"textureGrad of a 1D sampler, 0.5", "#version 130",
       "uniform sampler1D line;\nvoid main() { gl_FragColor = textureGrad(line, 0.9, 0.5, 0.0); }\n", texel(1, 1)},
      {"textureCube with a bias of 7 (its direction steps 1/64 a pixel over 2 texels)", "#version 110",
       "uniform samplerCube sky;\nvoid main() { gl_FragColor = textureCube(sky, vec3(1.0, c - 0.5), 7.0); }\n", kBlue},
      {"textureCube without a bias", "#version 110",
       "uniform samplerCube sky;\nvoid main() { gl_FragColor = textureCube(sky, vec3(1.0, c - 0.5)); }\n", kRed},
      {"textureLod of a cube at level 1", "#version 130",
       "uniform samplerCube sky;\nvoid main() { gl_FragColor = textureLod(sky, vec3(-0.3, 1.0, 0.2), 1.0); }\n", kBlue},
      {"textureGrad of a cube, 2.0 across the -z face", "#version 130",
       "uniform samplerCube sky;\n"
       "void main() { gl_FragColor = textureGrad(sky, vec3(0.2, 0.1, -1.0), vec3(2.0, 0.0, 0.0), vec3(0.0)); }\n",
       kBlue},
      {"texture3D with a bias of 5", "#version 110",
       "uniform sampler3D volume;\nvoid main() { gl_FragColor = texture3D(volume, vec3(c, 0.5), 5.0); }\n", kGreen},
      {"textureLod of a volume at level 2", "#version 130",
       "uniform sampler3D volume;\nvoid main() { gl_FragColor = textureLod(volume, vec3(0.3), 2.0); }\n", kBlue},
  };
  runCases(this, cases, std::size(cases));
}

// The offset forms add their constant texel offsets to the texel the
// coordinate picks, on the level read; texelFetch reads the texel and
// level it names. The coordinate
// (0.125, 0.125) is texel (0, 0) of the 4 x 4 level.
TEST_F(GlslTextureForms, OffsetAndFetchFormsReadTheTexelTheyName) {
  const FormCase cases[] = {
      {"textureOffset (1, 2)", "#version 130",
       "uniform sampler2D texels;\nvoid main() { gl_FragColor = textureOffset(texels, vec2(0.125), ivec2(1, 2)); }\n",
       texel(1, 2)},
      {"textureOffset (-2, -1) from texel (3, 2)", "#version 130",
       "uniform sampler2D texels;\n"
       "void main() { gl_FragColor = textureOffset(texels, vec2(0.875, 0.625), ivec2(-2, -1)); }\n",
       texel(1, 1)},
      {"textureOffset clamped to the edge", "#version 130",
       "uniform sampler2D texels;\nvoid main() { gl_FragColor = textureOffset(texels, vec2(0.875, 0.125), ivec2(3, -2)); }\n",
       texel(3, 0)},
      {"textureLodOffset (1, 0) on level 1", "#version 130",
       "uniform sampler2D texels;\nvoid main() { gl_FragColor = textureLodOffset(texels, vec2(0.25), 1.0, ivec2(1, 0)); }\n",
       texel(1, 0, 2)},
      {"textureProjOffset (2, 1)", "#version 130",
       "uniform sampler2D texels;\n"
       "void main() { gl_FragColor = textureProjOffset(texels, vec3(0.25, 0.25, 2.0), ivec2(2, 1)); }\n",
       texel(2, 1)},
      {"textureGradOffset (0, 1) on level 1", "#version 130",
       "uniform sampler2D texels;\n"
       "void main() { gl_FragColor = textureGradOffset(texels, vec2(0.25), vec2(0.5, 0.0), vec2(0.0), ivec2(0, 1)); }\n",
       texel(0, 1, 2)},
      {"textureOffset with a bias of 5", "#version 130",
       "uniform sampler2D texels;\nvoid main() { gl_FragColor = textureOffset(texels, c, ivec2(1, 1), 5.0); }\n",
       texel(1, 1, 2)},
      {"texelFetch (3, 1) of level 0", "#version 130",
       "uniform sampler2D texels;\nvoid main() { gl_FragColor = texelFetch(texels, ivec2(3, 1), 0); }\n", texel(3, 1)},
      {"texelFetch (1, 0) of level 1", "#version 130",
       "uniform sampler2D texels;\nvoid main() { gl_FragColor = texelFetch(texels, ivec2(1, 0), 1); }\n",
       texel(1, 0, 2)},
      {"texelFetch at a computed texel", "#version 130",
       "uniform sampler2D texels;\n"
       "void main() { gl_FragColor = texelFetch(texels, ivec2(c * 8.0) + ivec2(1, 0), int(c.x * 2.0)); }\n",
       texel(3, 2)},
      {"texelFetchOffset (2, 0)", "#version 130",
       "uniform sampler2D texels;\nvoid main() { gl_FragColor = texelFetchOffset(texels, ivec2(1, 1), 0, ivec2(2, 0)); }\n",
       texel(3, 1)},
      {"texelFetch of a 1D level 1", "#version 130",
       "uniform sampler1D line;\nvoid main() { gl_FragColor = texelFetch(line, 1, 1); }\n", texel(1, 1)},
  };
  runCases(this, cases, std::size(cases));
}

// A rectangle's texel fetch and its reads by coordinates in texels read
// the texel they name, at constants and at computed addresses (pixel
// (20, 20): c = 0.32); the rectangle is 3 x 2, clamped to its edge.
TEST_F(GlslTextureForms, RectangleFetchesAndReadsInTexelsReadTheTexelTheyName) {
  const FormCase cases[] = {
      {"texelFetch (2, 1) of a sampler2DRect", "#version 140",
       "uniform sampler2DRect rect;\nvoid main() { gl_FragColor = texelFetch(rect, ivec2(2, 1)); }\n", texel(2, 1)},
      {"texelFetch of a sampler2DRect at a computed texel", "#version 140",
       "uniform sampler2DRect rect;\nvoid main() { gl_FragColor = texelFetch(rect, ivec2(c * vec2(6.0, 3.0))); }\n",
       texel(1, 0)},
      {"texture2DRect at texel centre (2.5, 1.5)", "#version 110",
       "#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRect rect;\n"
       "void main() { gl_FragColor = texture2DRect(rect, vec2(2.5, 1.5)); }\n",
       texel(2, 1)},
      {"texture of a sampler2DRect at a computed coordinate (1.92, 1.28)", "#version 140",
       "uniform sampler2DRect rect;\nvoid main() { gl_FragColor = texture(rect, c * vec2(6.0, 4.0)); }\n",
       texel(1, 1)},
      {"texture2DRectProj of (5, 3) over 2", "#version 110",
       "#extension GL_ARB_texture_rectangle : enable\nuniform sampler2DRect rect;\n"
       "void main() { gl_FragColor = texture2DRectProj(rect, vec3(5.0, 3.0, 2.0)); }\n",
       texel(2, 1)},
      {"textureOffset of a sampler2DRect, (0.5, 0.5) + (2, 1)", "#version 140",
       "uniform sampler2DRect rect;\nvoid main() { gl_FragColor = textureOffset(rect, vec2(0.5), ivec2(2, 1)); }\n",
       texel(2, 1)},
      {"past the right edge clamps to column 2", "#version 140",
       "uniform sampler2DRect rect;\nvoid main() { gl_FragColor = texture(rect, vec2(7.0, 0.5)); }\n",
       texel(2, 0)},
  };
  runCases(this, cases, std::size(cases));
}

// Samplers passed to functions, nested and chosen from a sampler array by
// constant indices, read the texture of the argument: pair[0] is unit 1
// (texels), pair[1] unit 0 (levels).
TEST_F(GlslTextureForms, SamplerParametersReadTheirArgumentsTexture) {
  const FormCase cases[] = {
      {"a sampler parameter", "#version 110",
       "uniform sampler2D texels;\nvec4 pick(sampler2D s, vec2 p) { return texture2D(s, p); }\n"
       "void main() { gl_FragColor = pick(texels, vec2(0.375, 0.625)); }\n",
       texel(1, 2)},
      {"two sampler parameters, nested, in swapped order", "#version 110",
       "uniform sampler2D texels;\nuniform sampler2D levels;\n"
       "vec4 pick(sampler2D s, vec2 p) { return texture2D(s, p); }\n"
       "vec4 mixed(sampler2D a, sampler2D b) { return vec4(pick(b, vec2(0.875, 0.125)).rg, pick(a, vec2(0.5)).ba); }\n"
       "void main() { gl_FragColor = mixed(levels, texels); }\n",
       0xFF0010D0u},
      {"elements of a sampler array passed", "#version 110",
       "uniform sampler2D pair[2];\nvec4 pick(sampler2D s, vec2 p, float b) { return texture2D(s, p, b); }\n"
       "void main() { gl_FragColor = vec4(pick(pair[0], vec2(0.625, 0.875), 0.0).rg, pick(pair[1], c, 5.0).gb); }\n",
       0x00FFD090u},
  };
  runCases(this, cases, std::size(cases));
}

// A volume's texels are read where the coordinates name them: each of the
// three coordinates picks its texel of the 4 x 4 x 4 level (texel (x, y, z)
// holds blue 0x80 + 0x20 z), texel offsets move along all three axes, and
// an explicit level of n + 0.5 selects level n under
// GL_NEAREST_MIPMAP_NEAREST (GL's ceil(lambda + 0.5) - 1), as for a 2D
// texture.
TEST_F(GlslTextureForms, VolumeTexturesReadTheTexelTheirCoordinatesName) {
  const FormCase cases[] = {
      {"texture3D at the centre of texel (1, 2, 3)", "#version 110",
       "uniform sampler3D volume;\nvoid main() { gl_FragColor = texture3D(volume, vec3(0.375, 0.625, 0.875)); }\n",
       texel(1, 2, 3)},
      {"texture3D at the centre of texel (3, 0, 1)", "#version 110",
       "uniform sampler3D volume;\nvoid main() { gl_FragColor = texture3D(volume, vec3(0.875, 0.125, 0.375)); }\n",
       texel(3, 0, 1)},
      {"texelFetch of texel (2, 3, 1)", "#version 130",
       "uniform sampler3D volume;\nvoid main() { gl_FragColor = texelFetch(volume, ivec3(2, 3, 1), 0); }\n",
       texel(2, 3, 1)},
      {"texelFetchOffset (1, 2, 3) from texel (0, 0, 0)", "#version 130",
       "uniform sampler3D volume;\n"
       "void main() { gl_FragColor = texelFetchOffset(volume, ivec3(0), 0, ivec3(1, 2, 3)); }\n",
       texel(1, 2, 3)},
      {"textureOffset (2, 1, 3) from the centre of texel (0, 0, 0)", "#version 130",
       "uniform sampler3D volume;\n"
       "void main() { gl_FragColor = textureOffset(volume, vec3(0.125), ivec3(2, 1, 3)); }\n",
       texel(2, 1, 3)},
      {"textureLod of a volume at level 0.5", "#version 130",
       "uniform sampler3D volume;\nvoid main() { gl_FragColor = textureLod(volume, vec3(0.375, 0.625, 0.875), 0.5); }\n",
       texel(1, 2, 3)},
      {"textureLod of a volume at level 1.5", "#version 130",
       "uniform sampler3D volume;\nvoid main() { gl_FragColor = textureLod(volume, vec3(0.3), 1.5); }\n", kGreen},
      {"textureLod of a 2D texture at level 1.5", "#version 130",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = textureLod(levels, c, 1.5); }\n", kGreen},
  };
  runCases(this, cases, std::size(cases));
}

// textureSize answers the size of the level it names: the levels texture
// is 4 x 4 with 2 x 2 and 1 x 1 levels, the rectangle 3 x 2, the volume
// 4 x 4 x 4. Sizes come out as colours (size / 8: 4 → 0x80, 2 → 0x40,
// 1 → 0x20, 3 → 0x60).
TEST_F(GlslTextureForms, TextureSizeAnswersTheSizeOfTheLevelItNames) {
  const FormCase cases[] = {
      {"level 0 of a 2D texture", "#version 130",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = vec4(vec2(textureSize(levels, 0)) / 8.0, 0.0, 1.0); }\n",
       0xFF008080u},
      {"level 1 of a 2D texture", "#version 130",
       "uniform sampler2D levels;\nvoid main() { gl_FragColor = vec4(vec2(textureSize(levels, 1)) / 8.0, 0.0, 1.0); }\n",
       0xFF004040u},
      {"level 2 of a 2D texture, from a uniform-free expression", "#version 130",
       "uniform sampler2D levels;\nvoid main() { int l = int(c.x * 2.0) + 2;\n"
       " gl_FragColor = vec4(vec2(textureSize(levels, l)) / 8.0, 0.0, 1.0); }\n",
       0xFF002020u},
      {"a rectangle", "#version 140",
       "uniform sampler2DRect rect;\nvoid main() { gl_FragColor = vec4(vec2(textureSize(rect)) / 8.0, 0.0, 1.0); }\n",
       0xFF004060u},
      {"level 1 of a 3D texture", "#version 130",
       "uniform sampler3D volume;\nvoid main() { gl_FragColor = vec4(vec3(textureSize(volume, 1)) / 8.0, 1.0); }\n",
       0xFF404040u},
  };
  runCases(this, cases, std::size(cases));
}

// Integer samplers read their texels' integers: the unsigned bytes of
// texel(x, y) (at c = 0.32, texel (1, 1)), the signed words of kWords, and
// the signed 16-bit array's layers; the program's integer arithmetic
// works on them and its colour shows the result.
TEST_F(GlslTextureForms, IntegerSamplersReadTheIntegersTheirTexelsHold) {
  const FormCase cases[] = {
      {"texelFetch (3, 1) of a usampler2D", "#version 130",
       "uniform usampler2D ints;\nvoid main() { gl_FragColor = vec4(texelFetch(ints, ivec2(3, 1), 0)) / 255.0; }\n",
       texel(3, 1)},
      {"texture of a usampler2D at (0.875, 0.375)", "#version 130",
       "uniform usampler2D ints;\nvoid main() { gl_FragColor = vec4(texture(ints, vec2(0.875, 0.375))) / 255.0; }\n",
       texel(3, 1)},
      {"shifts and masks of a usampler2D's texel (1, 1): (5, 5, 8, 15) / 15", "#version 130",
       "uniform usampler2D ints;\n"
       "void main() { uvec4 t = texture(ints, c); gl_FragColor = vec4((t >> 4u) & 0xFu) / 15.0; }\n",
       0xFF885555u},
      {"texelFetch (1, 0) of an isampler2D: -200, 144, 0x500000, the least int", "#version 130",
       "uniform isampler2D words;\n"
       "void main() { ivec4 v = texelFetch(words, ivec2(1, 0), 0);\n"
       " gl_FragColor = vec4(float(-v.x), float(v.y - 44), float(v.z / 65536), 0.0) / 255.0;\n"
       " gl_FragColor.a = v.w == -2147483647 - 1 ? 1.0 : 0.0; }\n",
       0xFF5064C8u},
      {"texture of an isampler2D at texel (1, 1): 2^24, -2^24, 255, -255", "#version 130",
       "uniform isampler2D words;\n"
       "void main() { ivec4 v = texture(words, vec2(0.75));\n"
       " gl_FragColor = vec4(v.x == 16777216 ? 1.0 : 0.0, v.y == -16777216 ? 1.0 : 0.0, float(v.z) / 255.0,\n"
       "                     float(-v.w) / 510.0); }\n",
       0x80FFFFFFu},
      {"textureSize of an isampler2D", "#version 130",
       "uniform isampler2D words;\nvoid main() { gl_FragColor = vec4(vec2(textureSize(words, 0)) / 8.0, 0.0, 1.0); }\n",
       0xFF004040u},
      {"texture of an isampler2DArray, texel (1, 0) of layer 1: 11, 0, -1, 7", "#version 130",
       "uniform isampler2DArray intlayers;\n"
       "void main() { ivec4 v = texture(intlayers, vec3(0.75, 0.25, 1.2));\n"
       " gl_FragColor = vec4(float(v.x) / 255.0, float(v.y), float(-v.z), float(v.w) / 7.0); }\n",
       0xFFFF000Bu},
      {"texelFetch (0, 1) of layer 0 of an isampler2DArray: 0, -100, 0, 7", "#version 130",
       "uniform isampler2DArray intlayers;\n"
       "void main() { ivec4 v = texelFetch(intlayers, ivec3(0, 1, 0), 0);\n"
       " gl_FragColor = vec4(float(-v.y) / 255.0, 0.0, float(v.z), float(v.w) / 7.0); }\n",
       0xFF000064u},
  };
  runCases(this, cases, std::size(cases));
}

// Array samplers read the layer their last coordinate names: layer
// floor(layer + 0.5) clamped to the layers there are, the texel of it that
// the other coordinates pick (c = 0.32: texel (1, 1)); texelFetch reads
// the texel and layer it names; the level, bias and gradient forms read
// level 1 (green) of every layer; textureSize answers the layers after the
// level's size (size / 8: 4 → 0x80, 3 → 0x60, 2 → 0x40).
TEST_F(GlslTextureForms, ArraySamplersReadTheLayerTheirCoordinateNames) {
  const FormCase cases[] = {
      {"texture of a sampler2DArray, layer 1.0", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = texture(layers, vec3(c, 1.0)); }\n",
       texel(1, 1, 1)},
      {"layer 1.5 rounds to 2", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = texture(layers, vec3(c, 1.5)); }\n",
       texel(1, 1, 2)},
      {"layer 1.4 rounds to 1", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = texture(layers, vec3(c, 1.4)); }\n",
       texel(1, 1, 1)},
      {"layer 9.0 clamps to the last, 2", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = texture(layers, vec3(c, 9.0)); }\n",
       texel(1, 1, 2)},
      {"layer -3.0 clamps to 0", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = texture(layers, vec3(c, -3.0)); }\n",
       texel(1, 1, 0)},
      {"a layer the program computes, 5 c.x = 1.6, rounds to 2", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = texture(layers, vec3(c, c.x * 5.0)); }\n",
       texel(1, 1, 2)},
      {"textureGrad of 0.5 on layer 1: level 1", "#version 130",
       "uniform sampler2DArray layers;\n"
       "void main() { gl_FragColor = textureGrad(layers, vec3(c, 1.0), vec2(0.5, 0.0), vec2(0.0, 0.5)); }\n",
       kGreen},
      {"texelFetch (2, 3) of layer 1", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = texelFetch(layers, ivec3(2, 3, 1), 0); }\n",
       texel(2, 3, 1)},
      {"textureLod of level 1", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = textureLod(layers, vec3(c, 2.0), 1.0); }\n",
       kGreen},
      {"texture with a bias of 5", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = texture(layers, vec3(c, 0.0), 5.0); }\n", kGreen},
      {"textureOffset (2, 1) on layer 1", "#version 130",
       "uniform sampler2DArray layers;\n"
       "void main() { gl_FragColor = textureOffset(layers, vec3(0.125, 0.125, 1.0), ivec2(2, 1)); }\n",
       texel(2, 1, 1)},
      {"textureSize of level 0: 4, 4, 3", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = vec4(vec3(textureSize(layers, 0)) / 8.0, 1.0); }\n",
       0xFF608080u},
      {"textureSize of level 1: 2, 2, 3", "#version 130",
       "uniform sampler2DArray layers;\nvoid main() { gl_FragColor = vec4(vec3(textureSize(layers, 1)) / 8.0, 1.0); }\n",
       0xFF604040u},
      {"a sampler2DArrayShadow, reference 0.5 against layer 1's 0.75", "#version 130",
       "uniform sampler2DArrayShadow depths;\n"
       "void main() { gl_FragColor = vec4(texture(depths, vec4(c, 1.0, 0.5)), 0.5, 0.0, 1.0); }\n",
       0xFF0080FFu},
      {"a sampler2DArrayShadow, reference 0.5 against layer 0's 0.25", "#version 130",
       "uniform sampler2DArrayShadow depths;\n"
       "void main() { gl_FragColor = vec4(texture(depths, vec4(c, 0.2, 0.5)), 0.5, 0.0, 1.0); }\n",
       0xFF008000u},
      {"textureSize of a sampler1DArray: 4, 3", "#version 130",
       "uniform sampler1DArray rows;\nvoid main() { gl_FragColor = vec4(vec2(textureSize(rows, 0)) / 8.0, 0.0, 1.0); }\n",
       0xFF006080u},
  };
  runCases(this, cases, std::size(cases));
}

// Rectangle textures read by fixed function and by an assembly fragment
// program take texel coordinates too: (2.5, 1.5) on unit 2 is texel (2, 1)
// of the 3 x 2 rectangle, (0.5, 1.5) texel (0, 1).
TEST_F(GlslTextureForms, FixedFunctionAndAssemblyRectangleReadsTakeTexelCoordinates) {
  const auto genPrograms = proc<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
  const auto bindProgram = proc<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
  const auto programString = proc<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
  const auto deletePrograms = proc<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
  const auto multiTexCoord2f = proc<PFNGLMULTITEXCOORD2FARBPROC>("glMultiTexCoord2fARB");
  ASSERT_TRUE(genPrograms && bindProgram && programString && deletePrograms && multiTexCoord2f);
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 64, 0, 64, 1, -1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const auto quad = [&](float s, float t) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_QUADS);
    multiTexCoord2f(GL_TEXTURE2, s, t);
    glVertex2f(0, 0);
    glVertex2f(64, 0);
    glVertex2f(64, 64);
    glVertex2f(0, 64);
    glEnd();
    glFinish();
    return rgbaAt(20, 20);
  };
  static const char text[] = "!!ARBfp1.0\nTEX result.color, fragment.texcoord[2], texture[2], RECT;\nEND\n";
  GLuint program = 0;
  genPrograms(1, &program);
  bindProgram(GL_FRAGMENT_PROGRAM_ARB, program);
  programString(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(std::strlen(text)), text);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glEnable(GL_FRAGMENT_PROGRAM_ARB);
  EXPECT_PRED2(nearRgba, quad(2.5f, 1.5f), texel(2, 1)) << "assembly program";
  EXPECT_PRED2(nearRgba, quad(0.5f, 1.5f), texel(0, 1)) << "assembly program";
  glDisable(GL_FRAGMENT_PROGRAM_ARB);
  deletePrograms(1, &program);
  activeTexture_(GL_TEXTURE2);
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  EXPECT_PRED2(nearRgba, quad(2.5f, 1.5f), texel(2, 1)) << "fixed function";
  EXPECT_PRED2(nearRgba, quad(0.5f, 1.5f), texel(0, 1)) << "fixed function";
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One-dimensional array textures are linear: each layer of each level goes
// into the chip by a copy of its own. Programs read every texel of every
// layer back, by texelFetch at (int(4 c.x), int(3 c.y)) and by texture at
// layer int(3 c.y): pixel (8 + 16 x, 10 + 21 l) shows texel x of layer l.
// The rows texture (unit 9) before and after glTexSubImage2D of two texels
// of layer 1; a mipmapped array's levels 1 and 2; a 130-layer array's
// layers past 127 (texel 3 of layer l is 0xFF000003 | l << 8).
TEST_F(GlslTextureForms, OneDimensionalArraysHoldEveryTexelOfEveryLayer) {
  const auto grid = [&](const char* read, int width) {
    std::string log;
    draw("#version 130", std::string("uniform sampler1DArray rows;\nvoid main() { ivec2 at = ivec2(c * vec2(4.0, 3.0));\n"
                                     " gl_FragColor = ") + read + "; }\n", &log);
    std::vector<uint32_t> got;
    for (int l = 0; l < 3; ++l)
      for (int x = 0; x < width; ++x) got.push_back(rgbaAt(8 + 16 * x, 10 + 21 * l));
    return got;
  };
  const std::vector<uint32_t> rows = {0xFF801010u, 0xFF801050u, 0xFF801090u, 0xFF8010D0u,
                                      0xFF805010u, 0xFF805050u, 0xFF805090u, 0xFF8050D0u,
                                      0xFF809010u, 0xFF809050u, 0xFF809090u, 0xFF8090D0u};
  EXPECT_EQ(grid("texelFetch(rows, at, 0)", 4), rows);
  EXPECT_EQ(grid("texture(rows, vec2(c.x, float(at.y)))", 4), rows);
  // Texels 1 and 2 of layer 1 replaced; the other ten stay.
  activeTexture_(GL_TEXTURE9);
  const uint32_t two[2] = {0xFF112233u, 0xFF445566u};
  glTexSubImage2D(GL_TEXTURE_1D_ARRAY, 0, 1, 1, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, two);
  activeTexture_(GL_TEXTURE0);
  const std::vector<uint32_t> changed = {0xFF801010u, 0xFF801050u, 0xFF801090u, 0xFF8010D0u,
                                         0xFF805010u, 0xFF112233u, 0xFF445566u, 0xFF8050D0u,
                                         0xFF809010u, 0xFF809050u, 0xFF809090u, 0xFF8090D0u};
  EXPECT_EQ(grid("texelFetch(rows, at, 0)", 4), changed);
  EXPECT_EQ(grid("texture(rows, vec2(c.x, float(at.y)))", 4), changed);

  // Levels 4 x 3, 2 x 3 and 1 x 3: level 1 texel (x, l) 0xFF2040A0 + 0x10 l +
  // x, level 2 layer l 0xFF6000C0 + l.
  GLuint own[2] = {};
  glGenTextures(2, own);
  activeTexture_(GL_TEXTURE9);
  glBindTexture(GL_TEXTURE_1D_ARRAY, own[0]);
  const uint32_t level1[6] = {0xFF2040A0u, 0xFF2040A1u, 0xFF2040B0u, 0xFF2040B1u, 0xFF2040C0u, 0xFF2040C1u};
  const uint32_t level2[3] = {0xFF6000C0u, 0xFF6000C1u, 0xFF6000C2u};
  glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  glTexImage2D(GL_TEXTURE_1D_ARRAY, 1, GL_RGBA8, 2, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, level1);
  glTexImage2D(GL_TEXTURE_1D_ARRAY, 2, GL_RGBA8, 1, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, level2);
  filters(GL_TEXTURE_1D_ARRAY, GL_NEAREST_MIPMAP_NEAREST);
  activeTexture_(GL_TEXTURE0);
  EXPECT_EQ(grid("texelFetch(rows, at, 0)", 4), rows);
  EXPECT_EQ(grid("texelFetch(rows, at, 1)", 2), std::vector<uint32_t>(level1, level1 + 6));
  EXPECT_EQ(grid("texelFetch(rows, at, 2)", 1), std::vector<uint32_t>(level2, level2 + 3));

  activeTexture_(GL_TEXTURE9);
  glBindTexture(GL_TEXTURE_1D_ARRAY, own[1]);
  std::vector<uint32_t> many;
  for (uint32_t l = 0; l < 130; ++l)
    for (uint32_t x = 0; x < 4; ++x) many.push_back(0xFF000000u | l << 8 | x);
  glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, 130, 0, GL_RGBA, GL_UNSIGNED_BYTE, many.data());
  filters(GL_TEXTURE_1D_ARRAY, GL_NEAREST);
  activeTexture_(GL_TEXTURE0);
  const struct {
    int layer;
    uint32_t rgba;
  } far[] = {{0, 0xFF000003u}, {1, 0xFF000103u}, {127, 0xFF007F03u}, {128, 0xFF008003u}, {129, 0xFF008103u}};
  for (const auto& k : far) {
    std::string log;
    const std::string text = "uniform sampler1DArray rows;\nvoid main() { gl_FragColor = texelFetch(rows, ivec2(3, " +
                             std::to_string(k.layer) + "), 0); }\n";
    EXPECT_EQ(draw("#version 130", text, &log), k.rgba) << "layer " << k.layer << "\n" << log;
  }
  glDeleteTextures(2, own);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An array texture specified again with more layers holds every layer of
// the new image, also when the copies into the chip follow a draw whose
// program reads no input (texel 3 of layer l, row 0, is 0xFF000003 |
// l << 8 in every image): unit 9's 1D array (4 x 3) becomes 4 x 2, 4 x 3
// and 4 x 5; unit 8's 2D array (4 x 4 x 3) becomes 4 x 4 x 2, 3 and 5.
TEST_F(GlslTextureForms, ArrayTexturesSpecifiedAgainWithMoreLayersHoldEveryLayer) {
  struct Case {
    const char* sampler;
    const char* at;
    int unit, layers;
    uint32_t rgba[5];
  } cases[] = {
      {"sampler1DArray rows", "ivec2(3, L)", 9, 2, {0xFF000003u, 0xFF000103u}},
      {"sampler1DArray rows", "ivec2(3, L)", 9, 3, {0xFF000003u, 0xFF000103u, 0xFF000203u}},
      {"sampler1DArray rows", "ivec2(3, L)", 9, 5, {0xFF000003u, 0xFF000103u, 0xFF000203u, 0xFF000303u, 0xFF000403u}},
      {"sampler2DArray layers", "ivec3(3, 0, L)", 8, 2, {0xFF000003u, 0xFF000103u}},
      {"sampler2DArray layers", "ivec3(3, 0, L)", 8, 3, {0xFF000003u, 0xFF000103u, 0xFF000203u}},
      {"sampler2DArray layers", "ivec3(3, 0, L)", 8, 5,
       {0xFF000003u, 0xFF000103u, 0xFF000203u, 0xFF000303u, 0xFF000403u}},
  };
  for (const Case& k : cases) {
    const bool oneD = k.unit == 9;
    const int rowTexels = oneD ? 4 : 16;
    std::vector<uint32_t> image;
    for (int l = 0; l < k.layers; ++l)
      for (int x = 0; x < rowTexels; ++x) image.push_back(0xFF000000u | static_cast<uint32_t>(l) << 8 | (x & 3));
    activeTexture_(GL_TEXTURE0 + static_cast<GLenum>(k.unit));
    if (oneD) {
      glTexImage2D(GL_TEXTURE_1D_ARRAY, 0, GL_RGBA8, 4, k.layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    } else {
      texImage3D_(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 4, 4, k.layers, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    }
    activeTexture_(GL_TEXTURE0);
    for (int l = 0; l < k.layers; ++l) {
      std::string at = k.at;
      at.replace(at.find('L'), 1, std::to_string(l));
      const std::string name = std::string(k.sampler).substr(std::string(k.sampler).find(' ') + 1);
      const std::string text = std::string("uniform ") + k.sampler + ";\nvoid main() { gl_FragColor = texelFetch(" +
                               name + ", " + at + ", 0); }\n";
      std::string log;
      EXPECT_EQ(draw("#version 130", text, &log), k.rgba[l]) << k.sampler << " of " << k.layers << " layers, layer " << l
                                                             << "\n" << log;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
