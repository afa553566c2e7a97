// Fixed-function draws through the GL entry points on the adapter the
// process opened over the built kernel driver: the generated vertex and
// pixel programs, linked to each other, leave the pixels GL defines, read
// back with glReadPixels.
#include <gtest/gtest.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dispatch/gl_entry_decls.h"
#include "cil/cil_resource.h"
#include "hw/device/hw_context.h"
#include "bridges/opengl/hw/hw_running_chip_fixture.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

constexpr uint32_t kGreen = 0xFF00FF00u;  // the clear colour, little-endian RGBA

class HwFixedFunctionPixels : public zticd_test::HwRunningChipTest {
 protected:
  // The window cleared to green, then one triangle drawn by `draw` between
  // glBegin and glEnd; the chip's last draw.
  ProbeDraw drawOnGreen(void (*draw)()) {
    clearToGreen();
    glBegin(GL_TRIANGLES);
    draw();
    glEnd();
    return finishDraw();
  }
};

// The lower left half of the window, (0, 0), (16, 0) and (0, 8) in window
// coordinates; pixel (x, y) is covered when x + 0.5 + 2 (y + 0.5) < 16.
void lowerLeft() {
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(-1.0f, 1.0f);
}

// The same corners in red, green and blue.
void redGreenBlue() {
  glColor3f(1, 0, 0);
  glVertex2f(-1, -1);
  glColor3f(0, 1, 0);
  glVertex2f(1, -1);
  glColor3f(0, 0, 1);
  glVertex2f(-1, 1);
}

// glColor4f(0.2, 0.4, 0.8, 1) before glBegin, nothing changed inside: the
// colour is a current value the generated vertex program reads from its
// constants, and the pixel program's input linked to the vertex program's
// colour output: every covered pixel is (51, 102, 204, 255), the others keep
// the green clear. The linkage has two slots (10:72 bits 20-25).
TEST_F(HwFixedFunctionPixels, AFlatTriangleOfTheCurrentColourCoversItsPixels) {
  glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
  const ProbeDraw d = drawOnGreen(lowerLeft);
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(d.fragments, 64u);
  EXPECT_EQ(d.registers[10 * 256 + 72] >> 20 & 0x3F, 2u);
  EXPECT_EQ(hw_->ffeVertex.key.words[5] >> 22, 0x2u) << "the primary colour is a constant";
  const std::vector<uint32_t> pixels = readWindow();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(pixels[16 * y + x], 2 * x + 1 + 4 * y + 2 < 32 ? 0xFFCC6633u : kGreen) << x << ", " << y;
}

// Each state's pixel (4, 2), centre (4.5, 2.5), at the window weights
// 0.40625, 0.28125, 0.3125 of the corners (0, 0), (16, 0), (0, 8); bytes
// within 1 of the value GL defines x 255; pixel (15, 7) keeps the clear.
TEST_F(HwFixedFunctionPixels, ShadingAndLightingLeaveThePixelsGlDefines) {
  struct Case {
    const char* what;
    void (*state)();
    void (*draw)();
    int want[4];
  } const cases[] = {
      // Red, green, blue at the corners: the weights themselves.
      {"smooth shading", [] {},
       redGreenBlue,
       {104, 72, 80, 255}},
      // Flat shading takes the last vertex's colour (blue).
      {"flat shading", [] { glShadeModel(GL_FLAT); },
       redGreenBlue,
       {0, 0, 255, 255}},
      // Light 0 from (0, 0.6, 0.8), normal (0, 0, 1): N.L = 0.8; diffuse
      // material (0.5, 0.25, 1, 1), the default ambient 0.2 x 0.2:
      // 0.04 + 0.8 x (0.5, 0.25, 1) = (0.44, 0.24, 0.84), alpha 1.
      {"one directional light",
       [] {
         glShadeModel(GL_SMOOTH);
         const GLfloat direction[4] = {0.0f, 0.6f, 0.8f, 0.0f};
         const GLfloat diffuse[4] = {0.5f, 0.25f, 1.0f, 1.0f};
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
         glLightfv(GL_LIGHT0, GL_POSITION, direction);
         glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
         glNormal3f(0, 0, 1);
       },
       lowerLeft, {112, 61, 214, 255}},
      // The modelview scales z by 4: the normal's image (0, 0, 0.25) lights
      // a quarter as much, N.L = 0.2: 0.04 + 0.2 x (0.5, 0.25, 1).
      {"a scaled modelview",
       [] {
         glMatrixMode(GL_MODELVIEW);
         glScalef(1.0f, 1.0f, 4.0f);
       },
       lowerLeft, {36, 23, 61, 255}},
      // GL_NORMALIZE gives the eye-space normal unit length again.
      {"a scaled modelview with GL_NORMALIZE", [] { glEnable(GL_NORMALIZE); }, lowerLeft, {112, 61, 214, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.state();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const ProbeDraw d = drawOnGreen(c.draw);
    EXPECT_EQ(d.stop, "");
    EXPECT_EQ(d.fragments, 64u);
    const std::vector<uint32_t> pixels = readWindow();
    const uint32_t p = pixels[16 * 2 + 4];
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<int>(p >> (8 * k) & 0xFF), c.want[k], 1) << k;
    EXPECT_EQ(pixels[16 * 7 + 15], kGreen);
  }
}

// glColorMask over a triangle of (0.2, 0.4, 0.8, 0.2) on the green clear:
// the covered pixels keep the channels the mask leaves out, whose bits the
// back end's mask word (22:41 bits 10-13: red, green, blue, alpha) clears.
TEST_F(HwFixedFunctionPixels, TheColourMaskKeepsTheChannelsItLeavesOut) {
  struct Case {
    GLboolean r, g, b, a;
    uint32_t maskBits;  // 22:41 bits 10-13
    uint32_t covered;   // pixel (0, 0), little-endian RGBA
  } const cases[] = {
      {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE, 0x0, kGreen},
      {GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE, 0x5, 0xFFCCFF33u},
      {GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE, 0xA, 0x33006600u},
      {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE, 0xF, 0x33CC6633u},
  };
  glColor4f(0.2f, 0.4f, 0.8f, 0.2f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maskBits);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    probeClearChipLogs();
    glColorMask(c.r, c.g, c.b, c.a);
    glBegin(GL_TRIANGLES);
    lowerLeft();
    glEnd();
    glFinish();
    runChip();
    const std::vector<ProbeDraw> draws = probeDraws();
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back().stop, "");
    EXPECT_EQ(draws.back().registers[22 * 256 + 41] >> 10 & 0xF, c.maskBits);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const std::vector<uint32_t> pixels = readWindow();
    EXPECT_EQ(pixels[0], c.covered);
    EXPECT_EQ(pixels[16 * 2 + 4], c.covered);
    EXPECT_EQ(pixels[16 * 7 + 15], kGreen);
  }
}

// The linkage belongs to the pair of programs: the unfogged pixel program,
// bound again after the fogged one, draws through its own linkage again.
TEST_F(HwFixedFunctionPixels, APixelProgramBoundAgainIsLinkedAgain) {
  glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
  drawOnGreen(lowerLeft);
  const HwShader* unfogged = hw_->drawStages.pixel.bound;
  ASSERT_NE(unfogged, nullptr);
  glEnable(GL_FOG);
  glFogi(GL_FOG_MODE, GL_EXP);
  drawOnGreen(lowerLeft);
  EXPECT_NE(hw_->drawStages.pixel.bound, unfogged);
  glDisable(GL_FOG);
  const ProbeDraw d = drawOnGreen(lowerLeft);
  EXPECT_EQ(hw_->drawStages.pixel.bound, unfogged);
  EXPECT_EQ(d.fragments, 64u);
  const std::vector<uint32_t> pixels = readWindow();
  EXPECT_EQ(pixels[16 * 2 + 4], 0xFFCC6633u);
  EXPECT_EQ(pixels[16 * 7 + 15], kGreen);
}

// The fog coordinate each corner of the lower-left triangle takes.
float gFog[3] = {0, 0, 0};

void lowerLeftFogged() {
  const float corners[3][2] = {{-1, -1}, {1, -1}, {-1, 1}};
  for (int i = 0; i < 3; ++i) {
    imFogCoordf(gFog[i]);
    glVertex2f(corners[i][0], corners[i][1]);
  }
}

// Fog of the fragment colour Cf = (0.2, 0.4, 0.8, 1) towards the fog colour
// Cr = (0.9, 0.1, 0.5, 1): C = f Cf + (1 - f) Cr, alpha Af, with the factor
// GL defines of the fog coordinate c: linear (end - c) / (end - start), exp
// e^(-density c), exp2 e^(-(density c)^2), clamped to [0, 1]. Pixel (4, 2)
// lies at the weights 0.40625, 0.28125, 0.3125 of the corners; bytes within
// 1 of the value x 255; pixel (15, 7) keeps the clear.
TEST_F(HwFixedFunctionPixels, FogMixesTheFogColourByTheFactorGlDefines) {
  const GLfloat fogColour[4] = {0.9f, 0.1f, 0.5f, 1.0f};
  glFogfv(GL_FOG_COLOR, fogColour);
  glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
  glEnable(GL_FOG);
  struct Case {
    const char* what;
    GLint mode;
    float density, start, end;
    float fog[3];  // the corners' fog coordinates
    int want[4];
  } const cases[] = {
      {"linear, c = 0.5: f = 0.75", GL_LINEAR, 1, 0, 2, {0.5f, 0.5f, 0.5f}, {96, 83, 185, 255}},
      {"linear, c = 0, 1, 2 at the corners: c = 0.90625, f = 0.546875", GL_LINEAR, 1, 0, 2, {0, 1, 2},
       {132, 67, 169, 255}},
      {"linear past the end: f = 0", GL_LINEAR, 1, 0, 2, {3, 3, 3}, {230, 26, 128, 255}},
      {"exp, density 1, c = 0.5: f = 0.60653", GL_EXP, 1, 0, 1, {0.5f, 0.5f, 0.5f}, {121, 72, 174, 255}},
      {"exp2, density 1.5, c = 0.5: f = 0.56978", GL_EXP2, 1.5f, 0, 1, {0.5f, 0.5f, 0.5f}, {128, 69, 171, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glFogi(GL_FOG_MODE, c.mode);
    glFogf(GL_FOG_DENSITY, c.density);
    glFogf(GL_FOG_START, c.start);
    glFogf(GL_FOG_END, c.end);
    std::copy(c.fog, c.fog + 3, gFog);
    glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const ProbeDraw d = drawOnGreen(lowerLeftFogged);
    EXPECT_EQ(d.stop, "");
    EXPECT_EQ(d.fragments, 64u);
    const std::vector<uint32_t> pixels = readWindow();
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<int>(pixels[16 * 2 + 4] >> (8 * k) & 0xFF), c.want[k], 1) << k;
    EXPECT_EQ(pixels[16 * 7 + 15], kGreen);
  }
  glDisable(GL_FOG);
}

// A 2x2 RGBA texture with GL_NEAREST over the whole window: texel (i, j)
// covers the quarter of pixels with x / 8 == i and y / 4 == j.
constexpr uint8_t kTexels[16] = {255, 0, 0, 255, 255, 255, 255, 255,  // row 0: red, white
                                 0, 0, 255, 255, 255, 255, 0, 128};    // row 1: blue, yellow half alpha

// The texture coordinates run from 0 to gTexScale over the window.
float gTexScale = 1.0f;

void wholeWindowTextured() {
  const float k = gTexScale;
  const float corners[6][4] = {{0, 0, -1, -1}, {k, 0, 1, -1}, {k, k, 1, 1},
                               {0, 0, -1, -1}, {k, k, 1, 1},  {0, k, -1, 1}};
  for (const auto& c : corners) {
    glTexCoord2f(c[0], c[1]);
    glVertex2f(c[2], c[3]);
  }
}

// The program samples unit 0 as the chip's texture slot 0 (17:20-23): the
// bound texture's two-dimensional view (word A bits 27-29 = 2) of format 28,
// 2 x 2.
// The texels above bound to unit 0 with GL_NEAREST and GL_TEXTURE_2D
// enabled; its name.
GLuint bindNearestTexels() {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  glEnable(GL_TEXTURE_2D);
  return name;
}

TEST_F(HwFixedFunctionPixels, ANearestTextureGivesItsFourTexels) {
  const GLuint name = bindNearestTexels();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const ProbeDraw d = drawOnGreen(wholeWindowTextured);
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(d.fragments, 128u);
  const std::vector<uint32_t> pixels = readWindow();
  EXPECT_EQ(d.registers[17 * 256 + 20] >> 20 & 0x3FF, 2u << 7 | 28u);
  EXPECT_EQ(d.registers[17 * 256 + 21], 0x00020002u);
  const uint32_t want[4] = {0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0x8000FFFFu};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[16 * y + x], want[2 * (y / 4) + x / 8]) << x << ", " << y;
  glDeleteTextures(1, &name);
}

// Each texture environment with the fragment colour Cf = (0.2, 0.4, 0.8,
// 0.6) and the environment colour Cc = (0.1, 0.9, 0.5, 1), at pixel (4, 2)
// (the red texel, At = 1) and pixel (12, 6) (the yellow one, At = 128 / 255):
// modulate Cf Ct, Af At; decal Cf (1 - At) + Ct At, Af; replace Ct, At;
// blend Cf (1 - Ct) + Cc Ct, Af At; add Cf + Ct clamped, Af At. Bytes within
// 1 of the value x 255.
TEST_F(HwFixedFunctionPixels, TextureEnvironmentsCombineAsGlDefines) {
  const GLuint name = bindNearestTexels();
  const GLfloat envColour[4] = {0.1f, 0.9f, 0.5f, 1.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColour);
  struct Case {
    const char* what;
    GLint mode;
    int red[4];
    int yellow[4];
  } const cases[] = {
      {"modulate", GL_MODULATE, {51, 0, 0, 153}, {51, 102, 0, 77}},
      {"decal", GL_DECAL, {255, 0, 0, 153}, {153, 179, 102, 153}},
      {"replace", GL_REPLACE, {255, 0, 0, 255}, {255, 255, 0, 128}},
      {"blend", GL_BLEND, {26, 102, 204, 153}, {26, 230, 204, 77}},
      {"add", GL_ADD, {255, 102, 204, 153}, {255, 255, 204, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.mode);
    glColor4f(0.2f, 0.4f, 0.8f, 0.6f);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const ProbeDraw d = drawOnGreen(wholeWindowTextured);
    EXPECT_EQ(d.stop, "");
    EXPECT_EQ(d.fragments, 128u);
    const std::vector<uint32_t> pixels = readWindow();
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(static_cast<int>(pixels[16 * 2 + 4] >> (8 * k) & 0xFF), c.red[k], 1) << "red texel " << k;
      EXPECT_NEAR(static_cast<int>(pixels[16 * 6 + 12] >> (8 * k) & 0xFF), c.yellow[k], 1) << "yellow texel " << k;
    }
  }
  glDeleteTextures(1, &name);
}

// Coordinates 0 to 2 over the window with GL_NEAREST: pixel (x, y) reads
// texel column i = (x + 0.5) / 4 and row j = y / 2 of a texture repeated
// twice, wrapped by the modes: repeat 0 1 0 1, clamp to edge 0 1 1 1,
// mirrored repeat 0 1 1 0, clamp to border 0 1 border border (the border
// colour (0.2, 0.4, 0.6, 0.8)).
TEST_F(HwFixedFunctionPixels, WrapModesPickTheTexelsGlDefines) {
  const GLuint name = bindNearestTexels();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const GLfloat border[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  constexpr int kBorder = 4;
  const uint32_t texel[5] = {0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0x8000FFFFu, 0xCC996633u};
  struct Case {
    const char* what;
    GLint mode;
    int index[4];  // the texel (or kBorder) of coordinate texel 0-3
  } const cases[] = {
      {"repeat", GL_REPEAT, {0, 1, 0, 1}},
      {"clamp to edge", GL_CLAMP_TO_EDGE, {0, 1, 1, 1}},
      {"mirrored repeat", GL_MIRRORED_REPEAT, {0, 1, 1, 0}},
      {"clamp to border", GL_CLAMP_TO_BORDER, {0, 1, kBorder, kBorder}},
  };
  gTexScale = 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, c.mode);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, c.mode);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const ProbeDraw d = drawOnGreen(wholeWindowTextured);
    EXPECT_EQ(d.stop, "");
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x) {
        const int i = c.index[x / 4], j = c.index[y / 2];
        const uint32_t want = i == kBorder || j == kBorder ? texel[kBorder] : texel[2 * j + i];
        EXPECT_EQ(pixels[16 * y + x], want) << x << ", " << y;
      }
  }
  gTexScale = 1.0f;
  glDeleteTextures(1, &name);
}

// GL_LINEAR, clamped to the edge, coordinates 0 to 1: pixel (x, y) samples
// texel coordinates s = (x + 0.5) / 8 - 0.5, t = (y + 0.5) / 4 - 0.5, each
// clamped to [0, 1], and mixes the four texels by their fractions. Bytes
// within 1 of the value x 255.
TEST_F(HwFixedFunctionPixels, LinearFilteringMixesTheFourTexels) {
  const GLuint name = bindNearestTexels();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const ProbeDraw d = drawOnGreen(wholeWindowTextured);
  EXPECT_EQ(d.stop, "");
  const std::vector<uint32_t> pixels = readWindow();
  struct Case {
    int x, y;
    int want[4];
  } const cases[] = {
      {0, 0, {255, 0, 0, 255}},      // a corner: the red texel alone
      {15, 7, {255, 255, 0, 128}},   // the yellow one alone
      {4, 2, {225, 16, 44, 254}},    // s = 0.0625, t = 0.125
      {8, 4, {185, 143, 124, 210}},  // s = 0.5625, t = 0.625
      {7, 3, {201, 112, 124, 234}},  // s = 0.4375, t = 0.375
  };
  for (const Case& c : cases)
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(static_cast<int>(pixels[16 * c.y + c.x] >> (8 * k) & 0xFF), c.want[k], 1)
          << c.x << ", " << c.y << " " << k;
  glDeleteTextures(1, &name);
}

// The emulation textures' level 0 as video memory holds it once the chip
// ran the uploads.
std::vector<uint8_t> videoBytes(const HwEmulationTexture& t, uint32_t bytes) {
  if (!t.resource) return {};
  const CilResource* r = t.resource->resource;
  const CilAllocRecord* a = r->allocations;
  const uint64_t base = probeAllocationAddress(a->allocation->kernelHandle) + a->allocation->baseOffset +
                        r->subresources[0].slices[0].byteOffset;
  std::vector<uint8_t> out(bytes);
  EXPECT_TRUE(probeChipRead(base, out.data(), bytes));
  return out;
}

// glLineStipple(3, 0x00F1) and glPolygonStipple (every row's first byte
// 0xAA, the rest 0xFF) before a draw: the chip's line-stipple texture holds
// the sixteen bytes of the pattern's bits, the polygon-stipple texture 1024
// texels of which the 128 of the rows' cleared bits are 0 and the others
// 0xFF, the point disc's first level some of both.
TEST_F(HwFixedFunctionPixels, TheEmulationTexturesHoldTheirBytesInVideoMemory) {
  glLineStipple(3, 0x00F1);
  GLubyte pattern[128];
  for (int i = 0; i < 128; ++i) pattern[i] = static_cast<GLubyte>(i % 4 == 0 ? 0xAA : 0xFF);
  glPolygonStipple(pattern);
  drawOnGreen(lowerLeft);
  const std::vector<uint8_t> line = videoBytes(hw_->lineStippleTexture, 16);
  const std::vector<uint8_t> wantLine = {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(line, wantLine);
  const std::vector<uint8_t> polygon = videoBytes(hw_->polygonStippleTexture, 16384);
  EXPECT_EQ(std::count(polygon.begin(), polygon.end(), 0xFF), 896);
  // The disc's 64 x 64 first level lies in one tile of 16384 bytes; the
  // disc covers more than a quarter of its square and less than all of it.
  const std::vector<uint8_t> disc = videoBytes(hw_->smoothPointTexture, 16384);
  const auto set = std::count(disc.begin(), disc.end(), 0xFF);
  EXPECT_GT(set, 1024);
  EXPECT_LT(set, 4096);
}

// The texture coordinate every vertex of the whole-window quad takes.
float gTexCoord[3] = {0, 0, 0};

void wholeWindowAtOneCoordinate() {
  const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  for (const auto& c : corners) {
    glTexCoord3fv(gTexCoord);
    glVertex2f(c[0], c[1]);
  }
}

// A cube map of six faces, each of one colour: a direction whose major axis
// is +X, -X, +Y, -Y, +Z or -Z gives that face's colour over the window; the
// chip's slot holds a cube view (word A bits 27-29 = 4). Faces of 64 x 64
// take whole tiles; faces of 2 x 2 and 1 x 1 share one tile side by side.
TEST_F(HwFixedFunctionPixels, ACubeMapGivesTheFaceOfTheMajorAxis) {
  for (const int kFace : {64, 2, 1}) {
    SCOPED_TRACE(kFace);
    const uint32_t faces[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu, 0xFFFF00FFu, 0xFFFFFF00u};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (int f = 0; f < 6; ++f) {
      const std::vector<uint32_t> face(kFace * kFace, faces[f]);
      glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA, kFace, kFace, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   face.data());
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_CUBE_MAP);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const float directions[6][3] = {{1, 0.2f, -0.3f}, {-1, 0.4f, 0.1f}, {0.3f, 1, 0.2f},
                                  {0.1f, -1, -0.4f}, {-0.2f, 0.3f, 1}, {0.4f, -0.1f, -1}};
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    std::copy(directions[f], directions[f] + 3, gTexCoord);
    const ProbeDraw d = drawOnGreen(wholeWindowAtOneCoordinate);
    EXPECT_EQ(d.stop, "");
    EXPECT_EQ(d.fragments, 128u);
    EXPECT_EQ(d.registers[17 * 256 + 20] >> 27 & 7, 4u);
    const std::vector<uint32_t> pixels = readWindow();
    EXPECT_EQ(pixels[0], faces[f]);
    EXPECT_EQ(pixels[16 * 7 + 15], faces[f]);
  }
  glDisable(GL_TEXTURE_CUBE_MAP);
  glDeleteTextures(1, &name);
  }
}


// The texture coordinates (s, t) run from 0 to 1 over the window; r is
// gTexCoord[2] everywhere.
void quadWithR() {
  const float r = gTexCoord[2];
  const float corners[6][4] = {{0, 0, -1, -1}, {1, 0, 1, -1}, {1, 1, 1, 1}, {0, 0, -1, -1}, {1, 1, 1, 1}, {0, 1, -1, 1}};
  for (const auto& c : corners) {
    glTexCoord3f(c[0], c[1], r);
    glVertex2f(c[2], c[3]);
  }
}

// Texel bytes of a test image: red 40 x + 10, green 60 z + 20, blue 50 y +
// 30, opaque; as glReadPixels returns them in one little-endian word.
uint32_t texelWord(int x, int y, int z) {
  return 0xFF000000u | static_cast<uint32_t>(50 * y + 30) << 16 | static_cast<uint32_t>(60 * z + 20) << 8 |
         static_cast<uint32_t>(40 * x + 10);
}
std::vector<uint32_t> texelImage(int w, int h, int z) {
  std::vector<uint32_t> image;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.push_back(texelWord(x, y, z));
  return image;
}

// A 4 x 4 x 4 GL_TEXTURE_3D with GL_NEAREST (its upload is one chip blit per
// slice): over the window pixel (x, y) takes texel (x / 4, y / 2) of the
// slice r selects.
TEST_F(HwFixedFunctionPixels, AVolumeTextureGivesTheTexelsOfTheSliceRSelects) {
  std::vector<uint32_t> volume;
  for (int z = 0; z < 4; ++z) {
    const std::vector<uint32_t> slice = texelImage(4, 4, z);
    volume.insert(volume.end(), slice.begin(), slice.end());
  }
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_3D, name);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, volume.data());
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_3D);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const struct {
    float r;
    int slice;
  } cases[] = {{0.125f, 0}, {0.375f, 1}, {0.875f, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slice);
    gTexCoord[2] = c.r;
    const ProbeDraw d = drawOnGreen(quadWithR);
    EXPECT_EQ(d.stop, "");
    EXPECT_EQ(d.fragments, 128u);
    const std::vector<uint32_t> pixels = readWindow();
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[16 * y + x], texelWord(x / 4, y / 2, c.slice)) << std::hex << pixels[16 * y + x] << " at " << std::dec << x << ", " << y;
  }
  glDisable(GL_TEXTURE_3D);
  glDeleteTextures(1, &name);
}

// A 16 x 16 GL_TEXTURE_2D with its five levels in colours of their own
// (level 0 red, 1 blue, 2 olive, 3 and 4 black) over the 16 x 8 window at
// texture scale k: a pixel steps k texels of level 0 across and 2k up, so
// lambda = log2(2k). GL_NEAREST_MIPMAP_NEAREST takes the nearest level;
// GL_LINEAR_MIPMAP_LINEAR at k = sqrt(2) (lambda 1.5) mixes levels 1 and 2
// half and half. Bytes within 1.
TEST_F(HwFixedFunctionPixels, MipmapLevelsFollowTheScaleOfTheDraw) {
  const uint8_t colours[5][4] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {128, 128, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  for (int level = 0, size = 16; level < 5; ++level, size /= 2) {
    std::vector<uint8_t> image;
    for (int i = 0; i < size * size; ++i) image.insert(image.end(), colours[level], colours[level] + 4);
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const struct {
    GLint filter;
    float scale;
    uint8_t want[4];
  } cases[] = {
      {GL_NEAREST_MIPMAP_NEAREST, 0.5f, {255, 0, 0, 255}},
      {GL_NEAREST_MIPMAP_NEAREST, 1.0f, {0, 0, 255, 255}},
      {GL_NEAREST_MIPMAP_NEAREST, 2.0f, {128, 128, 0, 255}},
      {GL_LINEAR_MIPMAP_LINEAR, 1.4142135f, {64, 64, 128, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, c.filter);
    gTexScale = c.scale;
    const ProbeDraw d = drawOnGreen(wholeWindowTextured);
    EXPECT_EQ(d.stop, "");
    EXPECT_EQ(d.fragments, 128u);
    const std::vector<uint32_t> pixels = readWindow();
    for (int at : {0, 7, 16 * 3 + 8, 16 * 7 + 15}) {
      for (int b = 0; b < 4; ++b)
        EXPECT_NEAR(static_cast<int>(pixels[at] >> 8 * b & 0xFF), c.want[b], 1) << std::hex << pixels[at] << " at " << std::dec << at << " byte " << b;
    }
  }
  gTexScale = 1.0f;
  glDisable(GL_TEXTURE_2D);
  glDeleteTextures(1, &name);
}

// A full-height quad from window column 8 (x0 + 1) to 8 (x1 + 1): NDC x0 and
// x1 at the identity matrices.
void columnQuad(float x0, float x1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, -1.0f);
  glVertex2f(x1, -1.0f);
  glVertex2f(x1, 1.0f);
  glVertex2f(x0, 1.0f);
  glEnd();
}

// Every pixel of column x is want[x / 4] (RGBA bytes, each within 1).
void expectColumnQuarters(const std::vector<uint32_t>& pixels, const uint32_t (&want)[4]) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(static_cast<int>(pixels[16 * y + x] >> (8 * k) & 0xFF),
                    static_cast<int>(want[x / 4] >> (8 * k) & 0xFF), 1)
            << x << ", " << y << " byte " << k;
}

// Two draws in one frame with a change between them that keeps the
// generated programs: each draw reads its own constants, so the second
// quad lands where its matrix puts it, in its own colour or material. The
// first quad covers columns 0-3, the second columns 8-11 (the same vertices
// moved by glTranslatef, or its own vertices).
TEST_F(HwFixedFunctionPixels, AChangeBetweenTwoDrawsReachesTheSecond) {
  struct Case {
    const char* what;
    void (*first)();
    void (*second)();
    uint32_t want[4];
  } const cases[] = {
      {"glTranslatef between the quads",
       [] {
         glColor3f(1, 0, 0);
         columnQuad(-1.0f, -0.5f);
       },
       [] {
         glTranslatef(1.0f, 0.0f, 0.0f);
         columnQuad(-1.0f, -0.5f);
       },
       {0xFF0000FFu, kGreen, 0xFF0000FFu, kGreen}},
      {"glColor3f between the quads",
       [] {
         glColor3f(1, 0, 0);
         columnQuad(-1.0f, -0.5f);
       },
       [] {
         glColor3f(0, 0, 1);
         columnQuad(0.0f, 0.5f);
       },
       {0xFF0000FFu, kGreen, 0xFFFF0000u, kGreen}},
      // Light 0 from the viewer, normal (0, 0, 1): N.L = 1; the default
      // ambient 0.2 x 0.2 = 0.04 (byte 10) on every channel, plus the diffuse
      // material: red (255, 10, 10), then blue (10, 10, 255).
      {"glMaterialfv between two lit quads",
       [] {
         const GLfloat direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
         const GLfloat red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
         glLightfv(GL_LIGHT0, GL_POSITION, direction);
         glNormal3f(0, 0, 1);
         glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
         columnQuad(-1.0f, -0.5f);
       },
       [] {
         const GLfloat blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
         glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, blue);
         columnQuad(0.0f, 0.5f);
       },
       {0xFF0A0AFFu, kGreen, 0xFFFF0A0Au, kGreen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    glDisable(GL_LIGHTING);
    glLoadIdentity();
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    probeClearChipLogs();
    c.first();
    c.second();
    glFinish();
    runChip();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<ProbeDraw> draws = probeDraws();
    // The last two are the quads (the clear may draw before them).
    ASSERT_GE(draws.size(), 2u);
    for (size_t i = draws.size() - 2; i < draws.size(); ++i) {
      EXPECT_EQ(draws[i].stop, "");
      EXPECT_EQ(draws[i].fragments, 32u);
    }
    expectColumnQuarters(readWindow(), c.want);
  }
}

// A matrix changed between two frames: the second frame's quad lands at its
// new place and nowhere else.
TEST_F(HwFixedFunctionPixels, AMatrixChangedBetweenFramesMovesTheNextFrame) {
  glColor3f(1, 0, 0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    columnQuad(-1.0f, -0.5f);
    glFinish();
    runChip();
    const uint32_t first[4] = {0xFF0000FFu, kGreen, kGreen, kGreen};
    const uint32_t second[4] = {kGreen, kGreen, 0xFF0000FFu, kGreen};
    expectColumnQuarters(readWindow(), frame == 0 ? first : second);
    glTranslatef(1.0f, 0.0f, 0.0f);
  }
}

// The whole window (128 pixels) as two triangles through glDrawElements from
// client arrays, in each indexed mode that covers it; each mode draws twice
// in one frame (red, then blue) and both draws write every pixel.
TEST_F(HwFixedFunctionPixels, IndexedDrawsCoverTheWindowEachTime) {
  static const GLfloat corners[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  struct Case {
    GLenum mode;
    GLsizei count;
    GLubyte indices[6];
  } const cases[] = {
      {GL_TRIANGLES, 6, {0, 1, 2, 0, 2, 3}},
      {GL_TRIANGLE_STRIP, 4, {0, 1, 3, 2}},
      {GL_TRIANGLE_FAN, 4, {0, 1, 2, 3}},
      {GL_POLYGON, 4, {0, 1, 2, 3}},
      {GL_QUADS, 4, {0, 1, 2, 3}},
  };
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, corners);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    static const struct {
      GLfloat rgb[3];
      uint32_t pixel;
    } draws[2] = {{{1, 0, 0}, 0xFF0000FFu}, {{0, 0, 1}, 0xFFFF0000u}};
    for (const auto& draw : draws) {
      SCOPED_TRACE(draw.pixel);
      probeClearChipLogs();
      glColor3fv(draw.rgb);
      glDrawElements(c.mode, c.count, GL_UNSIGNED_BYTE, c.indices);
      glFinish();
      runChip();
      const std::vector<ProbeDraw> logged = probeDraws();
      ASSERT_FALSE(logged.empty());
      EXPECT_EQ(logged.back().stop, "");
      EXPECT_EQ(logged.back().fragments, 128u);
      const uint32_t want[4] = {draw.pixel, draw.pixel, draw.pixel, draw.pixel};
      expectColumnQuarters(readWindow(), want);
    }
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

// GL_FLAT gives a primitive the colour of its provoking vertex (the last of
// each triangle) and leaves the texture coordinates varying: the texels of
// bindNearestTexels modulated by that colour over the whole window, the
// lower-right triangle (pixel x >= 2 y + 1) magenta from its corner (1, 1),
// the upper-left one cyan from (-1, 1), every other corner black. The
// linkage marks the colour's attribute word (bit 14), not the coordinate's.
TEST_F(HwFixedFunctionPixels, FlatShadingTakesTheProvokingColourAndInterpolatesTheTexture) {
  const GLuint name = bindNearestTexels();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glShadeModel(GL_FLAT);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const ProbeDraw d = drawOnGreen([] {
    const float corners[6][5] = {{-1, -1, 0, 0, 0}, {1, -1, 1, 0, 0}, {1, 1, 1, 1, 1},
                                 {-1, -1, 0, 0, 0}, {1, 1, 1, 1, 0}, {-1, 1, 0, 1, 2}};
    const float colours[3][3] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}};  // black, magenta, cyan
    for (const auto& c : corners) {
      glColor3fv(colours[static_cast<int>(c[4])]);
      glTexCoord2f(c[2], c[3]);
      glVertex2f(c[0], c[1]);
    }
  });
  EXPECT_EQ(d.stop, "");
  EXPECT_EQ(d.fragments, 128u);
  // By texel quarter: red, white, blue, yellow at half alpha.
  const uint32_t magenta[4] = {0xFF0000FFu, 0xFFFF00FFu, 0xFFFF0000u, 0x800000FFu};
  const uint32_t cyan[4] = {0xFF000000u, 0xFFFFFF00u, 0xFFFF0000u, 0x8000FF00u};
  const std::vector<uint32_t> pixels = readWindow();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      const int q = 2 * (y / 4) + x / 8;
      EXPECT_EQ(pixels[16 * y + x], x >= 2 * y + 1 ? magenta[q] : cyan[q]) << x << ", " << y;
    }
  glShadeModel(GL_SMOOTH);
  glDeleteTextures(1, &name);
}

// Under GL_FLAT the secondary colour is the provoking vertex's as the
// primary is, and the fog coordinate is interpolated. Colour sum: primary
// green, green, red and secondary black, black, blue at the corners of the
// lower-left triangle: every covered pixel red + blue. Fog: the fog test's
// linear case with coordinates 0, 1, 2 (the provoking corner's 2 would fog
// the pixel wholly): pixel (4, 2) at c = 0.90625, f = 0.546875, within 1.
TEST_F(HwFixedFunctionPixels, FlatShadingKeepsTheSecondaryColourFlatAndTheFogCoordinateInterpolated) {
  glShadeModel(GL_FLAT);
  glEnable(GL_COLOR_SUM);
  const ProbeDraw sum = drawOnGreen([] {
    const float corners[3][2] = {{-1, -1}, {1, -1}, {-1, 1}};
    for (int i = 0; i < 3; ++i) {
      glColor3f(i == 2 ? 1.0f : 0.0f, i == 2 ? 0.0f : 1.0f, 0.0f);
      imSecondaryColor3f(0.0f, 0.0f, i == 2 ? 1.0f : 0.0f);
      glVertex2f(corners[i][0], corners[i][1]);
    }
  });
  glDisable(GL_COLOR_SUM);
  EXPECT_EQ(sum.stop, "");
  EXPECT_EQ(sum.fragments, 64u);
  std::vector<uint32_t> pixels = readWindow();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(pixels[16 * y + x], 2 * x + 1 + 4 * y + 2 < 32 ? 0xFFFF00FFu : kGreen) << x << ", " << y;

  const GLfloat fogColour[4] = {0.9f, 0.1f, 0.5f, 1.0f};
  glFogfv(GL_FOG_COLOR, fogColour);
  glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0);
  glFogf(GL_FOG_END, 2);
  glEnable(GL_FOG);
  gFog[0] = 0, gFog[1] = 1, gFog[2] = 2;
  glColor4f(0.2f, 0.4f, 0.8f, 1.0f);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const ProbeDraw fog = drawOnGreen(lowerLeftFogged);
  glDisable(GL_FOG);
  glShadeModel(GL_SMOOTH);
  EXPECT_EQ(fog.stop, "");
  EXPECT_EQ(fog.fragments, 64u);
  pixels = readWindow();
  const int want[4] = {132, 67, 169, 255};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(static_cast<int>(pixels[16 * 2 + 4] >> (8 * k) & 0xFF), want[k], 1) << k;
  EXPECT_EQ(pixels[16 * 7 + 15], kGreen);
}

}  // namespace
}  // namespace zticd

namespace zticd {
namespace {

// A blue quad at eye z -0.5 (identity matrices) fogged towards
// (0.25, 0.5, 0.75) by the fragment depth: the fog coordinate is the eye
// distance 0.5, not the signed eye z, so every mode leaves its own mix of the
// two colours on every pixel of the window.
TEST_F(HwFixedFunctionPixels, FogByTheFragmentDepthBlendsTowardsTheFogColour) {
  struct Case {
    const char* what;
    GLenum mode;  // 0: fog disabled
    float density, start, end;
    uint32_t pixel;  // little-endian RGBA
  };
  const Case cases[] = {
      {"linear 0-1: factor 0.5", GL_LINEAR, 1.0f, 0.0f, 1.0f, 0xFFDF4020u},
      {"linear 0-2: factor 0.75", GL_LINEAR, 1.0f, 0.0f, 2.0f, 0xFFEF2010u},
      {"linear behind the quad: the fog colour", GL_LINEAR, 1.0f, -2.0f, -1.0f, 0xFFBF8040u},
      {"exp, density 1: factor exp(-0.5)", GL_EXP, 1.0f, 0.0f, 1.0f, 0xFFE63219u},
      {"exp2, density 1: factor exp(-0.25)", GL_EXP2, 1.0f, 0.0f, 1.0f, 0xFFF11C0Eu},
      {"fog disabled", 0, 1.0f, 0.0f, 1.0f, 0xFFFF0000u},
  };
  static const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  glFogfv(GL_FOG_COLOR, colour);
  for (const Case& c : cases) {
    if (c.mode) {
      glEnable(GL_FOG);
      glFogi(GL_FOG_MODE, static_cast<GLint>(c.mode));
    } else {
      glDisable(GL_FOG);
    }
    glFogf(GL_FOG_DENSITY, c.density);
    glFogf(GL_FOG_START, c.start);
    glFogf(GL_FOG_END, c.end);
    clearToGreen();
    glColor3f(0, 0, 1);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, -0.5f);
    glVertex3f(1, -1, -0.5f);
    glVertex3f(1, 1, -0.5f);
    glVertex3f(-1, 1, -0.5f);
    glEnd();
    const ProbeDraw d = finishDraw();
    EXPECT_EQ(d.stop, "") << c.what;
    const std::vector<uint32_t> pixels = readWindow();
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], c.pixel) << c.what << ": pixel " << i;
  }
  glDisable(GL_FOG);
}

// A copy into the texture between two draws of the same state
// (glCopyTexSubImage2D of the cleared window's green into texel (1, 1))
// goes through the 3D engine, whose default image writes the blit's own
// input fetch (17:18 = 0x1000, one fetch; 9:1 = 0x1249, its coordinate):
// the next draw sends the stage linkage's block again, so it draws with the
// linkage's words (17:18 = 0x30: no fetch, the sampled-resource field 0x18;
// 9:1 = 0x1000) and samples the new texels, not the blit's fetch at its own
// coordinate.
TEST_F(HwFixedFunctionPixels, ADrawAfterACopyIntoItsTextureSendsItsLinkageAgain) {
  const GLuint name = bindNearestTexels();
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const ProbeDraw first = drawOnGreen(wholeWindowTextured);
  ASSERT_EQ(first.stop, "");
  clearToGreen();
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 1, 1, 0, 0, 1, 1);
  glBegin(GL_TRIANGLES);
  wholeWindowTextured();
  glEnd();
  const ProbeDraw second = finishDraw();
  const std::vector<ProbeDraw> draws = probeDraws();
  ASSERT_GE(draws.size(), 2u);
  EXPECT_EQ(draws[draws.size() - 2].registers[17 * 256 + 18], 0x1000u);  // the upload's blit
  EXPECT_EQ(second.stop, "");
  EXPECT_EQ(second.fragments, 128u);
  for (const ProbeDraw* d : {&first, &second}) {
    EXPECT_EQ(d->registers[17 * 256 + 18], 0x30u);
    EXPECT_EQ(d->registers[9 * 256 + 1], 0x1000u);
  }
  const std::vector<uint32_t> pixels = readWindow();
  const uint32_t want[4] = {0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, kGreen};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[16 * y + x], want[2 * (y / 4) + x / 8]) << x << ", " << y;
  glDeleteTextures(1, &name);
}

}  // namespace
}  // namespace zticd
