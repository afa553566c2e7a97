// Results GL defines for images on the window, drawn and read through
// opengl32 on the installed machine with the chip doing its part: bitmaps
// at moving raster positions, under the scissor and with the raster
// position's depth and texture coordinate, textured draws (mipmap levels,
// the texture environment, generated coordinates, bordered textures), pixel
// rectangles under zooms below 1, and the front buffer after a swap on every
// double-buffered format.
// Each case reads pixels back and compares them with literal ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gl_state_support.h"
#include "gl_results_support.h"
#include "scene_window.h"

namespace {

using ImageResults = SceneWindow;

constexpr uint32_t kBlack = 0u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kWhite = 0xFFFFFFFFu;

// An 8 x 8 bitmap, rows from the bottom: the lower four rows light their
// left four pixels, the upper four their right four.
const GLubyte kHalves[8] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};

// Bitmaps land at the raster position less their origin, which each
// glBitmap moves on by its own advance and glRasterPos sets again between
// calls; the colour is the one the raster position took. An empty bitmap
// only moves the position. Each row: where a bitmap's lower-left corner
// lands and the colour it lights.
TEST_F(ImageResults, BitmapsLandAtTheRasterPositionEachCallLeaves) {
  pixelSpace64();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glColor3f(1, 0, 0);
  glRasterPos2i(4, 4);
  glBitmap(8, 8, 0, 0, 12, 0, kHalves);  // at (4, 4), then (16, 4)
  glBitmap(8, 8, 0, 0, 0, 20, kHalves);  // at (16, 4), then (16, 24)
  glBitmap(0, 0, 0, 0, 14, 2, nullptr);  // nothing drawn; (30, 26)
  glBitmap(8, 8, 0, 0, 0, 0, kHalves);   // at (30, 26)
  glColor3f(0, 1, 0);
  glRasterPos2i(46, 8);
  glBitmap(8, 8, 2, 3, 0, 0, kHalves);  // origin (2, 3): at (44, 5)
  glColor3f(0, 0, 1);                   // no new raster position: still green
  glBitmap(8, 8, 0, 0, 0, 0, kHalves);  // at (46, 8), over the last one
  glRasterPos2i(4, 44);
  glBitmap(8, 8, 0, 0, 0, 0, kHalves);  // blue at (4, 44)
  glFinish();
  struct Landing {
    int x, y;
    uint32_t rgba;
  } const landings[] = {
      {4, 4, kRed}, {16, 4, kRed}, {16, 24, kBlack}, {30, 26, kRed}, {4, 44, kBlue},
  };
  for (const Landing& l : landings) {
    // Lit: lower left and upper right quarters; unlit the other two and
    // the pixels just beside the bitmap.
    const struct {
      int dx, dy;
      bool lit;
    } probes[] = {{0, 0, true},  {3, 3, true},  {4, 0, false}, {7, 3, false}, {0, 4, false},
                  {3, 7, false}, {4, 4, true},  {7, 7, true},  {-1, 0, false}, {8, 7, false}};
    for (const auto& p : probes)
      EXPECT_EQ(rgbaAt(l.x + p.dx, l.y + p.dy), p.lit ? l.rgba : kBlack) << "bitmap at " << l.x << ", " << l.y
                                                                         << " + " << p.dx << ", " << p.dy;
  }
  // The green pair: at (44, 5) and (46, 8), both green.
  const struct {
    int x, y;
    uint32_t rgba;
  } pair[] = {{44, 5, kGreen}, {47, 8, kGreen}, {52, 15, kGreen}, {43, 5, kBlack}, {51, 5, kBlack}, {48, 6, kBlack}};
  for (const auto& p : pair) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << "green pair " << p.x << ", " << p.y;
  GLint position[4] = {};
  glGetIntegerv(GL_CURRENT_RASTER_POSITION, position);
  EXPECT_EQ(position[0], 4);
  EXPECT_EQ(position[1], 44);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A bitmap under the scissor lights only the pixels inside the scissor
// box: a full 8 x 8 bitmap at (18, 18) under the box (20, 20) 4 x 8, then
// one at (40, 40) with the box off again.
TEST_F(ImageResults, BitmapsUnderTheScissorLightOnlyThePixelsInsideTheBox) {
  pixelSpace64();
  const GLubyte full[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glColor3f(1, 1, 1);
  glScissor(20, 20, 4, 8);
  glEnable(GL_SCISSOR_TEST);
  glRasterPos2i(18, 18);
  glBitmap(8, 8, 0, 0, 22, 22, full);
  glDisable(GL_SCISSOR_TEST);
  glBitmap(8, 8, 0, 0, 0, 0, full);
  glFinish();
  const struct {
    int x, y;
    uint32_t rgba;
  } pixels[] = {{20, 20, kWhite}, {23, 25, kWhite}, {21, 22, kWhite}, {19, 20, kBlack}, {24, 20, kBlack},
                {20, 19, kBlack}, {18, 18, kBlack}, {25, 25, kBlack}, {20, 26, kBlack}, {40, 40, kWhite},
                {47, 47, kWhite}, {48, 47, kBlack}};
  for (const auto& p : pixels) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A quad of constant texture coordinates (s, t) over x0..x1, y0..y1.
void texturedQuad(float x0, float y0, float x1, float y1, float s, float t = 0.5f) {
  glBegin(GL_QUADS);
  glTexCoord2f(s, t);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

// A square of two triangles over (x, y) to (x + side, y + side) whose
// texture coordinates run from 0 to 1.
void texturedSquare(float x, float y, float side) {
  glBegin(GL_TRIANGLES);
  const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    glTexCoord2f(c[0], c[1]);
    glVertex2f(x + side * c[0], y + side * c[1]);
  }
  glEnd();
}

// A mipmapped texture of three-component texels, drawn on triangles,
// shows the level GL's minification picks: a colour a level of a 16 x 16
// texture (red, green, blue, white, yellow), squares of 16, 8 and 4 pixels
// read levels 0, 1 and 2, under the nearest level and between the two
// nearest (each square's scale is a power of two, so both read one level).
// The levels come as RGB bytes in rows of 3 bytes a texel; the internal
// formats are GL_RGB, the count of components 3 and sized ones, the 16-bit
// packed ones among them (GL_RGB5, GL_RGBA4, GL_RGB5_A1, GL_R3_G3_B2).
TEST_F(ImageResults, MipmappedThreeComponentTexturesShowTheLevelMinificationPicks) {
  const uint8_t colours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {255, 255, 0}};
  const struct Case {
    GLint internal;
    GLenum minFilter;
    bool generated;  // level 0 only, the others made by GL_GENERATE_MIPMAP
  } cases[] = {
      {GL_RGB, GL_NEAREST_MIPMAP_NEAREST, false},  {GL_RGB8, GL_LINEAR_MIPMAP_LINEAR, false},
      {GL_RGB5, GL_NEAREST_MIPMAP_NEAREST, false}, {3, GL_LINEAR_MIPMAP_NEAREST, false},
      {GL_RGB, GL_NEAREST_MIPMAP_LINEAR, true},    {GL_RGB8, GL_LINEAR_MIPMAP_LINEAR, true},
      {GL_RGBA4, GL_NEAREST_MIPMAP_NEAREST, false}, {GL_RGB5_A1, GL_LINEAR_MIPMAP_LINEAR, false},
      {GL_R3_G3_B2, GL_NEAREST_MIPMAP_NEAREST, true},
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    pixelSpace64();
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(c.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, c.generated ? GL_TRUE : GL_FALSE);
    for (int level = 0; level < (c.generated ? 1 : 5); ++level) {
      const int side = 16 >> level;
      std::vector<uint8_t> texels;
      for (int k = 0; k < side * side; ++k) texels.insert(texels.end(), colours[level], colours[level] + 3);
      glTexImage2D(GL_TEXTURE_2D, level, c.internal, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    }
    glEnable(GL_TEXTURE_2D);
    texturedSquare(2, 2, 16);
    texturedSquare(24, 2, 8);
    texturedSquare(40, 2, 4);
    glDisable(GL_TEXTURE_2D);
    glFinish();
    const uint32_t want[3] = {kRed, c.generated ? kRed : kGreen, c.generated ? kRed : kBlue};
    const int at[3][2] = {{9, 9}, {27, 5}, {41, 3}};
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(rgbaAt(at[k][0], at[k][1]) | 0xFF000000u, want[k])
          << "internal format 0x" << std::hex << c.internal << ", filter 0x" << c.minFilter << ", square " << k;
    glDeleteTextures(1, &name);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GL_MODULATE multiplies the fragment's colour by the texel's components
// the base format has, and keeps the fragment's colour where it has none:
// fragment (1, 0.5, 1, 0.5) over texels of every base format, on unit 0
// and on unit 1, from glColor, from a colour array and from lighting (the
// light model's ambient (1, 0.5, 1) times an ambient and diffuse material
// of (1, 1, 1, 0.5) under the colour material off). The window keeps no
// alpha, so alpha goes through blending: GL_SRC_ALPHA, GL_ZERO scales the
// colour by the result's alpha.
TEST_F(ImageResults, ModulateMultipliesTheFragmentColourByTheTexelOfEachBaseFormat) {
  const auto activeTexture = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
  const auto multiTexCoord2f = proc<PFNGLMULTITEXCOORD2FARBPROC>("glMultiTexCoord2f");
  ASSERT_TRUE(activeTexture && multiTexCoord2f);
  enum Colour { kCurrent, kArray, kLit };
  const struct Case {
    GLenum format;
    uint8_t texel[4];
    int unit;
    Colour colour;
    bool alphaScaled;  // the colour read back is the result times its alpha
    uint32_t rgb;      // little-endian, alpha not kept
  } cases[] = {
      {GL_RGB, {0x80, 0xFF, 0x40}, 0, kCurrent, false, 0x408080u},
      {GL_RGBA, {0x80, 0xFF, 0x40, 0x80}, 0, kCurrent, false, 0x408080u},
      {GL_RGBA, {0x80, 0xFF, 0x40, 0x80}, 0, kCurrent, true, 0x102020u},
      {GL_LUMINANCE, {0x80}, 0, kCurrent, false, 0x804080u},
      {GL_LUMINANCE_ALPHA, {0x80, 0x80}, 0, kCurrent, true, 0x201020u},
      {GL_ALPHA, {0x80}, 0, kCurrent, false, 0xFF80FFu},
      {GL_ALPHA, {0x80}, 0, kCurrent, true, 0x402040u},
      {GL_INTENSITY, {0x80}, 0, kCurrent, true, 0x201020u},
      {GL_LUMINANCE16, {0x80}, 0, kCurrent, false, 0x804080u},
      {GL_INTENSITY16, {0x80}, 0, kCurrent, true, 0x201020u},
      {GL_LUMINANCE8_ALPHA8, {0x80, 0x40}, 0, kCurrent, true, 0x100810u},
      {GL_RGB, {0x80, 0xFF, 0x40}, 1, kCurrent, false, 0x408080u},
      {GL_LUMINANCE, {0x80}, 1, kCurrent, false, 0x804080u},
      {GL_RGB, {0x80, 0xFF, 0x40}, 0, kArray, false, 0x408080u},
      {GL_RGBA, {0x80, 0xFF, 0x40, 0x80}, 0, kArray, true, 0x102020u},
      {GL_RGB, {0x80, 0xFF, 0x40}, 0, kLit, false, 0x408080u},
      {GL_LUMINANCE, {0x80}, 0, kLit, true, 0x402040u},
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    pixelSpace64();
    activeTexture(GL_TEXTURE0 + static_cast<GLenum>(c.unit));
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Intensity texels come as luminance values, sized formats as their base.
    GLenum format = c.format;
    if (format == GL_INTENSITY || format == GL_INTENSITY16 || format == GL_LUMINANCE16) format = GL_LUMINANCE;
    if (format == GL_LUMINANCE8_ALPHA8) format = GL_LUMINANCE_ALPHA;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.format), 1, 1, 0, format, GL_UNSIGNED_BYTE, c.texel);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);
    if (c.alphaScaled) {
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ZERO);
    }
    const float colour[4] = {1, 0.5f, 1, 0.5f};
    const float square[4][2] = {{8, 8}, {40, 8}, {40, 40}, {8, 40}};
    if (c.colour == kArray) {
      const float colours[4][4] = {{1, 0.5f, 1, 0.5f}, {1, 0.5f, 1, 0.5f}, {1, 0.5f, 1, 0.5f}, {1, 0.5f, 1, 0.5f}};
      const float coords[4][2] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_COLOR_ARRAY);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glVertexPointer(2, GL_FLOAT, 0, square);
      glColorPointer(4, GL_FLOAT, 0, colours);
      glTexCoordPointer(2, GL_FLOAT, 0, coords);
      glDrawArrays(GL_QUADS, 0, 4);
      glDisableClientState(GL_VERTEX_ARRAY);
      glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    } else {
      if (c.colour == kLit) {
        const float ambient[4] = {1, 0.5f, 1, 1}, material[4] = {1, 1, 1, 0.5f}, none[4] = {0, 0, 0, 0};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        glEnable(GL_LIGHTING);
      }
      glColor4fv(colour);
      glNormal3f(0, 0, 1);
      glBegin(GL_QUADS);
      for (const auto& v : square) {
        multiTexCoord2f(GL_TEXTURE0 + static_cast<GLenum>(c.unit), 0.5f, 0.5f);
        glVertex2fv(v);
      }
      glEnd();
      glDisable(GL_LIGHTING);
    }
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glFinish();
    const uint32_t seen = rgbaAt(24, 24) & 0xFFFFFFu;
    EXPECT_PRED2(nearRgba, seen, c.rgb) << "format 0x" << std::hex << c.format << ", unit " << c.unit << ", colour "
                                        << c.colour << ", alpha " << c.alphaScaled << ": 0x" << seen;
    glDeleteTextures(1, &name);
    activeTexture(GL_TEXTURE0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Texel (x, y) of the 4 x 4 texture the generated coordinates read, as a
// little-endian RGBA word: red 0x10 + 0x40 x, green 0x10 + 0x40 y, blue 0x80.
uint32_t texel(int x, int y) {
  return 0xFF800000u | static_cast<uint32_t>(0x10 + 0x40 * y) << 8 | static_cast<uint32_t>(0x10 + 0x40 * x);
}

// Coordinates generated in object and eye space read the texel their planes
// give, where s and t are the planes' dot products with the vertex in object
// or eye space: pixel (40, 8) of a quad over the whole viewport. Eye planes
// are taken through the inverse of the modelview matrix at the time they
// are given; the eye-space rows draw under a translation of (16, 0) with the
// quad moved back by it, so only eye space gives the window's x.
TEST_F(ImageResults, GeneratedCoordinatesReadTheTexelTheirPlanesGive) {
  const struct Case {
    GLenum mode;
    float s[4], t[4];
    bool scaledPlanes;  // the planes given under a scale of (2, 1, 1)
    uint32_t rgba;
  } cases[] = {
      {GL_OBJECT_LINEAR, {1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, false, texel(2, 0)},
      {GL_OBJECT_LINEAR, {0, 0, 0, 0}, {0, 0, 0, 0}, false, texel(0, 0)},
      {GL_OBJECT_LINEAR, {0, 0, 0, 0.9f}, {0, 0, 0, 0.3f}, false, texel(3, 1)},
      {GL_EYE_LINEAR, {1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, false, texel(2, 0)},
      {GL_EYE_LINEAR, {0, 0, 0, 0}, {0, 0, 0, 0}, false, texel(0, 0)},
      {GL_EYE_LINEAR, {1.0f / 64, 0, 0, 0}, {0, 1.0f / 64, 0, 0}, true, texel(1, 0)},
  };
  std::vector<uint32_t> texels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) texels.push_back(texel(x, y));
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (const Case& c : cases) {
    pixelSpace64();
    const bool eye = c.mode == GL_EYE_LINEAR;
    const GLenum plane = eye ? GL_EYE_PLANE : GL_OBJECT_PLANE;
    if (c.scaledPlanes) glScalef(2, 1, 1);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, static_cast<GLint>(c.mode));
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLint>(c.mode));
    glTexGenfv(GL_S, plane, c.s);
    glTexGenfv(GL_T, plane, c.t);
    glLoadIdentity();
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_2D);
    const float shift = eye ? 16.0f : 0.0f;
    glTranslatef(shift, 0, 0);
    texturedQuad(-shift, 0, 64 - shift, 64, 0.9f, 0.9f);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glFinish();
    EXPECT_EQ(rgbaAt(40, 8) | 0xFF000000u, c.rgba)
        << (eye ? "eye" : "object") << " planes s (" << c.s[0] << ", " << c.s[3] << ")" << (c.scaledPlanes ? " scaled" : "");
  }
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A 1D texture of four texels and a border, filtered linearly, under each
// wrap mode at s = 0, 1, -0.25 and 0.625: the border texels (blue) take the
// place of texels -1 and 4 where GL_CLAMP and GL_CLAMP_TO_BORDER reach
// them, GL_REPEAT and GL_MIRRORED_REPEAT wrap within the four, and
// GL_CLAMP_TO_EDGE stays inside them. The border colour (grey) plays no
// part while the texture has a border; a texture without one takes it in
// the border texels' place. Texels 0-3: red, green, yellow, cyan.
TEST_F(ImageResults, OneDimensionalTexturesWithABorderWrapInEveryMode) {
  const uint32_t r = kRed, g = kGreen, y = 0xFF00FFFFu, c = 0xFFFFFF00u, b = kBlue, grey = 0xFF808080u;
  // The mean of two colours, rounded as the filter's half weights give.
  const auto mean = [](uint32_t p, uint32_t q) {
    uint32_t m = 0;
    for (int k = 0; k < 32; k += 8) m |= (((p >> k & 0xFF) + (q >> k & 0xFF) + 1) / 2) << k;
    return m;
  };
  const float at[4] = {0.0f, 1.0f, -0.25f, 0.625f};
  const struct Case {
    GLenum wrap;
    bool border;
    uint32_t rgba[4];  // at s = 0, 1, -0.25, 0.625
  } cases[] = {
      {GL_CLAMP, true, {mean(b, r), mean(c, b), mean(b, r), y}},
      {GL_CLAMP_TO_BORDER, true, {mean(b, r), mean(c, b), b, y}},
      {GL_CLAMP_TO_EDGE, true, {r, c, r, y}},
      {GL_REPEAT, true, {mean(c, r), mean(c, r), mean(y, c), y}},
      {GL_MIRRORED_REPEAT, true, {r, c, mean(g, r), y}},
      {GL_CLAMP, false, {mean(grey, r), mean(c, grey), mean(grey, r), y}},
      {GL_CLAMP_TO_BORDER, false, {mean(grey, r), mean(c, grey), grey, y}},
  };
  const uint32_t inner[4] = {r, g, y, c};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_1D, name);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const float borderColour[4] = {0.5f, 0.5f, 0.5f, 1};
  glTexParameterfv(GL_TEXTURE_1D, GL_TEXTURE_BORDER_COLOR, borderColour);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (const Case& k : cases) {
    pixelSpace64();
    std::vector<uint32_t> texels;
    if (k.border) texels.push_back(b);
    texels.insert(texels.end(), inner, inner + 4);
    if (k.border) texels.push_back(b);
    glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA8, k.border ? 6 : 4, k.border ? 1 : 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texels.data());
    glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, static_cast<GLint>(k.wrap));
    glEnable(GL_TEXTURE_1D);
    for (int i = 0; i < 4; ++i) texturedQuad(4.0f + 14.0f * static_cast<float>(i), 4, 14.0f + 14.0f * static_cast<float>(i), 14, at[i]);
    glDisable(GL_TEXTURE_1D);
    glFinish();
    for (int i = 0; i < 4; ++i) {
      const uint32_t seen = rgbaAt(8 + 14 * i, 8) | 0xFF000000u;
      EXPECT_PRED2(nearRgba, seen, k.rgba[i]) << "wrap 0x" << std::hex << k.wrap << (k.border ? " with" : " without")
                                              << " a border at s = " << at[i] << ": 0x" << seen;
    }
  }
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A 2D texture of 2 x 2 texels and a border takes its border texels where
// the clamps reach past its edges and wraps within its four texels
// otherwise, filtered linearly: the border is blue, texels (0, 0), (1, 0),
// (0, 1), (1, 1) red, green, yellow, cyan; each row a wrap mode for s and t
// and the pixel at (s, t).
TEST_F(ImageResults, TwoDimensionalTexturesWithABorderTakeItsTexelsPastTheEdges) {
  const uint32_t r = kRed, g = kGreen, y = 0xFF00FFFFu, c = 0xFFFFFF00u, b = kBlue;
  std::vector<uint32_t> texels(16, b);
  texels[5] = r, texels[6] = g, texels[9] = y, texels[10] = c;
  const struct Case {
    GLenum wrap;
    float s, t;
    uint32_t rgba;
  } cases[] = {
      {GL_CLAMP_TO_BORDER, 0.25f, 0.25f, r}, {GL_CLAMP_TO_BORDER, 0.75f, 0.75f, c},
      {GL_CLAMP_TO_BORDER, -0.5f, 0.25f, b}, {GL_CLAMP_TO_BORDER, 0.75f, 1.5f, b},
      {GL_CLAMP_TO_EDGE, -0.5f, 0.75f, y},   {GL_REPEAT, 1.25f, -0.25f, y},
      {GL_MIRRORED_REPEAT, 1.25f, 0.25f, g},
  };
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (const Case& k : cases) {
    pixelSpace64();
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(k.wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(k.wrap));
    glEnable(GL_TEXTURE_2D);
    texturedQuad(4, 4, 20, 20, k.s, k.t);
    glDisable(GL_TEXTURE_2D);
    glFinish();
    EXPECT_EQ(rgbaAt(10, 10) | 0xFF000000u, k.rgba)
        << "wrap 0x" << std::hex << k.wrap << " at (" << k.s << ", " << k.t << ")";
  }
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Bitmap fragments carry the raster position's data: its depth meets the
// depth test (a bitmap at window depth 0.25 in front of a quad at 0.5 is
// drawn, one at 0.75 behind it is hidden), and a texture enabled while the bitmap is drawn is read at
// the raster position's texture coordinate throughout (s = 0.75 of a red,
// green texture: green over the whole bitmap, under GL_REPLACE).
TEST_F(ImageResults, BitmapFragmentsTakeTheRasterPositionsDepthAndTextureCoordinate) {
  pixelSpace64();
  const GLubyte full[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glColor3f(0, 0, 1);
  glBegin(GL_QUADS);
  glVertex3f(0, 0, 0);
  glVertex3f(32, 0, 0);
  glVertex3f(32, 32, 0);
  glVertex3f(0, 32, 0);
  glEnd();
  // z -0.5 is window depth 0.25, z 0.5 is 0.75.
  glColor3f(1, 1, 1);
  glRasterPos3f(4, 4, -0.5f);
  glBitmap(8, 8, 0, 0, 0, 0, full);
  glRasterPos3f(16, 4, 0.5f);
  glBitmap(8, 8, 0, 0, 0, 0, full);
  glDisable(GL_DEPTH_TEST);
  const uint32_t redGreen[2] = {kRed, kGreen};
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, redGreen);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glTexCoord2f(0.75f, 0.5f);
  glRasterPos2i(40, 40);
  glTexCoord2f(0.25f, 0.5f);  // after the raster position: not the bitmap's
  glEnable(GL_TEXTURE_2D);
  glBitmap(8, 8, 0, 0, 0, 0, full);
  glDisable(GL_TEXTURE_2D);
  glFinish();
  const struct {
    int x, y;
    uint32_t rgba;
  } pixels[] = {{4, 4, kWhite}, {11, 11, kWhite}, {16, 4, kBlue}, {23, 11, kBlue}, {40, 40, kGreen}, {47, 47, kGreen},
                {43, 44, kGreen}, {48, 40, kBlack}};
  for (const auto& p : pixels) EXPECT_EQ(rgbaAt(p.x, p.y) | 0xFF000000u, p.rgba | 0xFF000000u) << p.x << ", " << p.y;
  glDeleteTextures(1, &name);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Pixel rectangles are textured like any fragment: each enabled unit reads
// its texture at the raster position's coordinates (s/q, t/q) and combines
// the texel with the rectangle's colours under its environment. A 2 x 1
// texture, red then green, read at s = 0.25 or 0.75; a 1 x 1 one of
// (0, 255, 0, 255). Each row draws a 2 x 2 image at (8, 8) (glDrawPixels)
// or copies the white 2 x 2 square at (40, 40) there (glCopyPixels); the
// raster coordinates read back as they were given.
TEST_F(ImageResults, PixelRectanglesAreTexturedAtTheRasterPositionsCoordinates) {
  const uint32_t redGreen[2] = {kRed, kGreen};
  const uint8_t green[4] = {0, 255, 0, 255};
  GLuint names[2] = {};
  glGenTextures(2, names);
  for (int k = 0; k < 2; ++k) {
    glBindTexture(GL_TEXTURE_2D, names[k]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, k ? 1 : 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 k ? static_cast<const void*>(green) : static_cast<const void*>(redGreen));
  }
  const struct Row {
    const char* what;
    int texture;  // 0: red, green; 1: the green texel
    GLint env;
    float strq[4];
    bool copy;
    uint32_t image;  // each of the four pixels drawn
    uint32_t rgba;
  } rows[] = {
      {"decal over blue", 0, GL_DECAL, {0.25f, 0.5f, 0, 1}, false, kBlue, kRed},
      {"replace, one texel", 1, GL_REPLACE, {0, 0, 0, 1}, false, kWhite, 0xFF00FF00u},
      {"modulate, one texel", 1, GL_MODULATE, {0, 0, 0, 1}, false, 0xFF4080FFu, 0xFF008000u},
      {"replace at s 0.75", 0, GL_REPLACE, {0.75f, 0.5f, 0, 1}, false, kWhite, kGreen},
      {"replace at s 0.25", 0, GL_REPLACE, {0.25f, 0.5f, 0, 1}, false, kWhite, kRed},
      {"s 1.5 over q 2", 0, GL_REPLACE, {1.5f, 1.0f, 0, 2}, false, kWhite, kGreen},
      {"copied, modulated", 0, GL_MODULATE, {0.75f, 0.5f, 0, 1}, true, kWhite, kGreen},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    pixelSpace64();
    const uint32_t white[4] = {kWhite, kWhite, kWhite, kWhite};
    glRasterPos2i(40, 40);
    glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, names[r.texture]);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, r.env);
    glTexCoord4fv(r.strq);
    glRasterPos2i(8, 8);
    glTexCoord4f(0, 0, 0, 1);  // after the raster position: not the rectangle's
    glEnable(GL_TEXTURE_2D);
    if (r.copy) {
      glCopyPixels(40, 40, 2, 2, GL_COLOR);
    } else {
      const uint32_t image[4] = {r.image, r.image, r.image, r.image};
      glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
    }
    glDisable(GL_TEXTURE_2D);
    glFinish();
    const struct {
      int x, y;
      uint32_t rgba;
    } pixels[] = {{8, 8, r.rgba}, {9, 9, r.rgba}, {10, 8, kBlack}, {8, 10, kBlack}, {40, 40, kWhite}};
    for (const auto& p : pixels) EXPECT_EQ(rgbaAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
    GLfloat coords[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, coords);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(coords[c], r.strq[c]) << c;
  }
  // A sized GL_RGBA8 texture is GL_RGBA under GL_DECAL on a quad as well:
  // red over the blue quad, not the quad's own colour.
  pixelSpace64();
  glBindTexture(GL_TEXTURE_2D, names[0]);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glEnable(GL_TEXTURE_2D);
  glColor3f(0, 0, 1);
  texturedQuad(16, 16, 32, 32, 0.25f);
  glColor3f(1, 1, 1);
  glDisable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glFinish();
  EXPECT_EQ(rgbaAt(20, 20), kRed) << "decal quad";
  glDeleteTextures(2, names);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// On every double-buffered window format the machine offers, the front
// buffer holds the frame SwapBuffers showed: a red frame with a blue box is
// read from GL_FRONT after the swap while the back is cleared green.
TEST_F(ImageResults, TheFrontBufferHoldsTheSwappedFrameOnEveryDoubleBufferedFormat) {
  const int count = DescribePixelFormat(hdc_, 1, 0, nullptr);
  ASSERT_GT(count, 0);
  int tried = 0;
  for (int format = 1; format <= count; ++format) {
    PIXELFORMATDESCRIPTOR pfd = {};
    ASSERT_TRUE(DescribePixelFormat(hdc_, format, sizeof pfd, &pfd));
    const DWORD wanted = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    if ((pfd.dwFlags & wanted) != wanted || pfd.iPixelType != PFD_TYPE_RGBA || (pfd.dwFlags & PFD_GENERIC_FORMAT))
      continue;
    ++tried;
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtFrontEveryFormat";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(0, wc.lpszClassName, wc.lpszClassName, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 96,
                                  96, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HDC hdc = GetDC(window);
    ASSERT_TRUE(SetPixelFormat(hdc, format, &pfd)) << "format " << format;
    HGLRC context = wglCreateContext(hdc);
    ASSERT_NE(context, nullptr) << "format " << format;
    ASSERT_TRUE(wglMakeCurrent(hdc, context));
    pixelSpace64();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0, 0, 1);
    glRecti(8, 8, 24, 20);
    ASSERT_TRUE(SwapBuffers(hdc));
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    glReadBuffer(GL_FRONT);
    const uint32_t front[2] = {rgbaAt(4, 4) | 0xFF000000u, rgbaAt(10, 10) | 0xFF000000u};
    glReadBuffer(GL_BACK);
    const uint32_t back = rgbaAt(10, 10) | 0xFF000000u;
    EXPECT_EQ(front[0], kRed) << "format " << format << ", " << static_cast<int>(pfd.cColorBits) << " colour bits, flags 0x"
                              << std::hex << pfd.dwFlags;
    EXPECT_EQ(front[1], kBlue) << "format " << format;
    EXPECT_EQ(back, kGreen) << "format " << format;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "format " << format;
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    ReleaseDC(window, hdc);
    DestroyWindow(window);
  }
  EXPECT_GT(tried, 1);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
}

// Under any zoom below 1 window pixel (x, y) takes the one image pixel
// whose zoomed rectangle holds its centre: column i = floor((x + 0.5 - 10) /
// zoom x) from the raster position (10, 10), rows alike. Each image pixel
// is a colour of its own (red 0x08 + 0x10 i, green 0x08 + 0x10 j); rows of
// the table name the image columns and rows the window's columns and rows
// from 10 on take, for glDrawPixels and for glCopyPixels of the same image
// drawn at (40, 40).
TEST_F(ImageResults, ZoomsBelowOneTakeTheImagePixelUnderEachWindowPixelsCentre) {
  const struct Case {
    float zx, zy;
    int columns[8], rows[8];  // -1 ends a list
  } cases[] = {
      {0.5f, 0.5f, {1, 3, 5, 7, -1}, {1, 3, 5, 7, -1}},
      {0.25f, 0.5f, {2, 6, -1}, {1, 3, 5, 7, -1}},
      {0.75f, 1.0f, {0, 2, 3, 4, 6, 7, -1}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {1.0f, 0.25f, {0, 1, 2, 3, 4, 5, 6, 7}, {2, 6, -1}},
  };
  uint32_t image[8 * 8];
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) image[8 * j + i] = 0xFF800000u | static_cast<uint32_t>(0x08 + 0x10 * j) << 8 | (0x08 + 0x10 * i);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases)
    for (const bool copy : {false, true}) {
      pixelSpace64();
      glRasterPos2i(40, 40);
      glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image);
      glPixelZoom(c.zx, c.zy);
      glRasterPos2i(10, 10);
      if (copy)
        glCopyPixels(40, 40, 8, 8, GL_COLOR);
      else
        glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, image);
      glPixelZoom(1, 1);
      glFinish();
      int width = 0, height = 0;
      for (int k = 0; k < 8 && c.columns[k] >= 0; ++k) {
        ++width;
        for (int m = 0; m < 8 && c.rows[m] >= 0; ++m)
          EXPECT_EQ(rgbaAt(10 + k, 10 + m) | 0xFF000000u, image[8 * c.rows[m] + c.columns[k]])
              << (copy ? "copied" : "drawn") << " at zoom " << c.zx << " x " << c.zy << ", window " << 10 + k << ", "
              << 10 + m;
      }
      for (int m = 0; m < 8 && c.rows[m] >= 0; ++m) ++height;
      // Nothing beyond the zoomed rectangle.
      EXPECT_EQ(rgbaAt(10 + width, 10) & 0xFFFFFFu, 0u) << c.zx << " x " << c.zy;
      EXPECT_EQ(rgbaAt(10, 10 + height) & 0xFFFFFFu, 0u) << c.zx << " x " << c.zy;
    }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// GLSL and ARB fragment programs read a texel of each base format as GL
// defines it: luminance as (L, L, L, 1), intensity as (I, I, I, I),
// luminance-alpha as (L, L, L, A), alpha as (0, 0, 0, A). Each program
// samples the one-texel texture at (0.5, 0.5) and writes the texel's red,
// green and blue, then (in a second draw) its alpha into all three (the
// window keeps no alpha). Texels: L or I = 0x80, A = 0x40; RGBA (0x20, 0x40,
// 0x60, 0x80). Rows with GL_GENERATE_MIPMAP take the chooser's other layout.
TEST_F(ImageResults, ProgramsReadTheTexelOfEachBaseFormatAsGlDefinesIt) {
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
  const GLuint glslColour =
      glsl("uniform sampler2D s; void main() { gl_FragColor = vec4(texture2D(s, vec2(0.5)).rgb, 1.0); }");
  const GLuint glslAlpha =
      glsl("uniform sampler2D s; void main() { gl_FragColor = vec4(vec3(texture2D(s, vec2(0.5)).a), 1.0); }");
  GLuint arb[2] = {0, 0};
  genProgramsArb(2, arb);
  const char* arbTexts[2] = {
      "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nMOV result.color.xyz, t;\n"
      "MOV result.color.w, 1;\nEND\n",
      "!!ARBfp1.0\nTEMP t;\nTEX t, fragment.texcoord[0], texture[0], 2D;\nMOV result.color, t.w;\nEND\n"};
  for (int k = 0; k < 2; ++k) {
    bindProgramArb(GL_FRAGMENT_PROGRAM_ARB, arb[k]);
    programStringArb(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                     static_cast<GLsizei>(std::strlen(arbTexts[k])), arbTexts[k]);
  }
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const struct Case {
    GLenum internalFormat, format;
    uint8_t texel[4];
    bool mipmaps;
    uint32_t rgb, alpha;  // little-endian, the alpha read as grey
  } cases[] = {
      {GL_RGBA, GL_RGBA, {0x20, 0x40, 0x60, 0x80}, false, 0xFF604020u, 0xFF808080u},
      {GL_LUMINANCE, GL_LUMINANCE, {0x80}, false, 0xFF808080u, 0xFFFFFFFFu},
      {GL_LUMINANCE8, GL_LUMINANCE, {0x80}, false, 0xFF808080u, 0xFFFFFFFFu},
      {GL_LUMINANCE16, GL_LUMINANCE, {0x80}, false, 0xFF808080u, 0xFFFFFFFFu},
      {GL_INTENSITY, GL_LUMINANCE, {0x80}, false, 0xFF808080u, 0xFF808080u},
      {GL_INTENSITY16, GL_LUMINANCE, {0x80}, false, 0xFF808080u, 0xFF808080u},
      {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, {0x80, 0x40}, false, 0xFF808080u, 0xFF404040u},
      {GL_LUMINANCE16_ALPHA16, GL_LUMINANCE_ALPHA, {0x80, 0x40}, false, 0xFF808080u, 0xFF404040u},
      {GL_ALPHA, GL_ALPHA, {0x40}, false, 0xFF000000u, 0xFF404040u},
      {GL_LUMINANCE, GL_LUMINANCE, {0x80}, true, 0xFF808080u, 0xFFFFFFFFu},
      {GL_INTENSITY, GL_LUMINANCE, {0x80}, true, 0xFF808080u, 0xFF808080u},
      {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, {0x80, 0x40}, true, 0xFF808080u, 0xFF404040u},
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.internalFormat << (c.mipmaps ? " mipmapped" : ""));
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (c.mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.internalFormat), 1, 1, 0, c.format, GL_UNSIGNED_BYTE,
                 c.texel);
    struct Way {
      const char* what;
      GLuint glslProgram, arbProgram;
      int x;
    } const ways[] = {{"GLSL colour", glslColour, 0, 4}, {"GLSL alpha", glslAlpha, 0, 14},
                      {"ARB colour", 0, arb[0], 24}, {"ARB alpha", 0, arb[1], 34}};
    pixelSpace64();
    for (const Way& w : ways) {
      if (w.glslProgram) useProgram(w.glslProgram);
      if (w.arbProgram) {
        glEnable(GL_FRAGMENT_PROGRAM_ARB);
        bindProgramArb(GL_FRAGMENT_PROGRAM_ARB, w.arbProgram);
      }
      glBegin(GL_QUADS);
      glTexCoord2f(0.5f, 0.5f);
      glVertex2i(w.x, 4);
      glVertex2i(w.x + 8, 4);
      glVertex2i(w.x + 8, 12);
      glVertex2i(w.x, 12);
      glEnd();
      useProgram(0);
      glDisable(GL_FRAGMENT_PROGRAM_ARB);
    }
    glFinish();
    for (const Way& w : ways)
      EXPECT_PRED2(nearRgba, rgbaAt(w.x + 4, 8) | 0xFF000000u, w.what[std::strlen(w.what) - 1] == 'a' ? c.alpha : c.rgb)
          << w.what << ": " << std::hex << rgbaAt(w.x + 4, 8);
    glDeleteTextures(1, &name);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A depth texture read without comparison gives its depth as its depth
// texture mode says: GL_LUMINANCE (D, D, D, 1), GL_INTENSITY (D, D, D, D),
// GL_ALPHA (0, 0, 0, D). One texel of depth 0.5 (0x80 read back), for each
// depth format, read by a GLSL program writing the texel's red, green and
// blue and then its alpha as grey (the window keeps no alpha).
TEST_F(ImageResults, DepthTexturesReadTheirDepthAsTheirDepthTextureModeSays) {
  const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
  const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
  const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
  const auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
  const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
  const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
  const auto useProgram = proc<PFNGLUSEPROGRAMPROC>("glUseProgram");
  ASSERT_TRUE(createShader && shaderSource && compileShader && createProgram && attachShader && linkProgram &&
              useProgram);
  auto glsl = [&](const char* fragment) {
    const GLuint program = createProgram();
    const char* vertex = "void main() { gl_Position = ftransform(); }";
    for (const auto& [type, text] : {std::pair{GL_VERTEX_SHADER, vertex}, std::pair{GL_FRAGMENT_SHADER, fragment}}) {
      const GLuint sh = createShader(type);
      shaderSource(sh, 1, &text, nullptr);
      compileShader(sh);
      attachShader(program, sh);
    }
    linkProgram(program);
    return program;
  };
  const GLuint colour =
      glsl("uniform sampler2D s; void main() { gl_FragColor = vec4(texture2D(s, vec2(0.5)).rgb, 1.0); }");
  const GLuint alpha =
      glsl("uniform sampler2D s; void main() { gl_FragColor = vec4(vec3(texture2D(s, vec2(0.5)).a), 1.0); }");
  const struct Case {
    GLenum internalFormat, mode;
    uint32_t rgb, alpha;
  } cases[] = {
      {GL_DEPTH_COMPONENT24, GL_LUMINANCE, 0xFF808080u, 0xFFFFFFFFu},
      {GL_DEPTH_COMPONENT24, GL_INTENSITY, 0xFF808080u, 0xFF808080u},
      {GL_DEPTH_COMPONENT24, GL_ALPHA, 0xFF000000u, 0xFF808080u},
      {GL_DEPTH_COMPONENT16, GL_LUMINANCE, 0xFF808080u, 0xFFFFFFFFu},
      {GL_DEPTH_COMPONENT16, GL_INTENSITY, 0xFF808080u, 0xFF808080u},
      {GL_DEPTH_COMPONENT32, GL_LUMINANCE, 0xFF808080u, 0xFFFFFFFFu},
  };
  const float depth = 0.5f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.internalFormat << " " << c.mode);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, static_cast<GLint>(c.mode));
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(c.internalFormat), 1, 1, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                 &depth);
    pixelSpace64();
    for (const auto& [program, x] : {std::pair{colour, 4}, std::pair{alpha, 14}}) {
      useProgram(program);
      glRecti(x, 4, x + 8, 12);
    }
    useProgram(0);
    glFinish();
    EXPECT_PRED2(nearRgba, rgbaAt(8, 8) | 0xFF000000u, c.rgb) << std::hex << rgbaAt(8, 8);
    EXPECT_PRED2(nearRgba, rgbaAt(18, 8) | 0xFF000000u, c.alpha) << std::hex << rgbaAt(18, 8);
    glDeleteTextures(1, &name);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A window of a double-buffered format with 64 accumulation bits and its
// own context, current while the object lives.
struct AccumulationWindow {
  HWND window = nullptr;
  HDC hdc = nullptr;
  HGLRC context = nullptr;
  bool open(const char* name) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
    window = CreateWindowExA(0, name, name, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 96, 96, nullptr, nullptr, nullptr,
                             nullptr);
    if (!window) return false;
    hdc = GetDC(window);
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    request.cAccumBits = 64;
    const int format = ChoosePixelFormat(hdc, &request);
    PIXELFORMATDESCRIPTOR chosen = {};
    if (format <= 0 || !DescribePixelFormat(hdc, format, sizeof chosen, &chosen) || chosen.cAccumBits != 64 ||
        !SetPixelFormat(hdc, format, &request))
      return false;
    context = wglCreateContext(hdc);
    return context && wglMakeCurrent(hdc, context);
  }
  ~AccumulationWindow() {
    wglMakeCurrent(nullptr, nullptr);
    if (context) wglDeleteContext(context);
    if (hdc) ReleaseDC(window, hdc);
    if (window) DestroyWindow(window);
  }
};

// A clear of the accumulation buffer under the scissor writes only the box:
// the whole buffer cleared to (0, 0.5, 0, 1), then the box (16, 16) 16 x 16
// to (0.25, 0, 0, 1), then the box (24, 24) 16 x 16 to (0, 0, 0.5, 1) (a
// second partial clear over the first), and the buffer returned.
TEST_F(ImageResults, AClearOfTheAccumulationBufferFollowsTheScissor) {
  {
    AccumulationWindow w;
    ASSERT_TRUE(w.open("ZtAccumScissor"));
    pixelSpace64();
    glClearAccum(0, 0.5f, 0, 1);
    glClear(GL_ACCUM_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(16, 16, 16, 16);
    glClearAccum(0.25f, 0, 0, 1);
    glClear(GL_ACCUM_BUFFER_BIT);
    glScissor(24, 24, 16, 16);
    glClearAccum(0, 0, 0.5f, 1);
    glClear(GL_ACCUM_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glAccum(GL_RETURN, 1.0f);
    const struct {
      int x, y;
      uint32_t rgba;
    } pixels[] = {{8, 8, 0xFF008000u},   {16, 16, 0xFF000040u}, {23, 31, 0xFF000040u}, {31, 23, 0xFF000040u},
                  {24, 24, 0xFF800000u}, {39, 39, 0xFF800000u}, {32, 20, 0xFF008000u}, {20, 15, 0xFF008000u},
                  {40, 40, 0xFF008000u}, {20, 32, 0xFF008000u}, {60, 60, 0xFF008000u}};
    for (const auto& p : pixels) EXPECT_PRED2(nearRgba, rgbaAt(p.x, p.y), p.rgba) << p.x << ", " << p.y;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
}

// glAccum reads the frame just drawn, with nothing between the draw and
// the call: a red quad over the left half of a black frame, GL_LOAD 0.5
// and GL_RETURN 2.0 give it back at full red; then a green quad over the
// right half and GL_ACCUM 0.5 add half the frame: GL_RETURN 1.0 gives
// (1, 0, 0) on the left and (0, 0.5, 0) on the right; a GL_LOAD 1.0 right
// after a blue quad over everything replaces the buffer: GL_RETURN 1.0
// gives blue. Generated coordinates and texture matrices of the application
// move nothing the operations read, and its own coordinate generation
// works on after them.
TEST_F(ImageResults, AccumulationReadsTheFrameDrawnJustBefore) {
  {
    AccumulationWindow w;
    ASSERT_TRUE(w.open("ZtAccumAfterDraw"));
    pixelSpace64();
    glClearAccum(0, 0, 0, 0);
    glClear(GL_ACCUM_BUFFER_BIT);
    std::vector<uint32_t> seen;
    glColor3f(1, 0, 0);
    glRectf(0, 0, 32, 64);
    glAccum(GL_LOAD, 0.5f);
    glAccum(GL_RETURN, 2.0f);
    seen.push_back(rgbaAt(16, 32));
    seen.push_back(rgbaAt(48, 32));
    glColor3f(0, 1, 0);
    glRectf(32, 0, 64, 64);
    glAccum(GL_ACCUM, 0.5f);
    glAccum(GL_RETURN, 1.0f);
    seen.push_back(rgbaAt(16, 32));
    seen.push_back(rgbaAt(48, 32));
    glColor3f(0, 0, 1);
    glRectf(0, 0, 64, 64);
    glAccum(GL_LOAD, 1.0f);
    glAccum(GL_RETURN, 1.0f);
    seen.push_back(rgbaAt(16, 32));
    seen.push_back(rgbaAt(48, 32));
    // Generated coordinates on unit 0 (s = 0.75) and a texture matrix on
    // unit 1 (s + 0.5) leave the operations alone: the red left half loaded
    // and returned at 2.
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0, 0);
    glRectf(0, 0, 32, 64);
    const auto activeTexture = proc<PFNGLACTIVETEXTUREPROC>("glActiveTexture");
    ASSERT_NE(activeTexture, nullptr);
    const float plane[4] = {0, 0, 0, 0.75f};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
    glEnable(GL_TEXTURE_GEN_S);
    activeTexture(GL_TEXTURE1);
    glMatrixMode(GL_TEXTURE);
    glTranslatef(0.5f, 0, 0);
    glMatrixMode(GL_MODELVIEW);
    activeTexture(GL_TEXTURE0);
    glAccum(GL_LOAD, 0.5f);
    glAccum(GL_RETURN, 2.0f);
    activeTexture(GL_TEXTURE1);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    activeTexture(GL_TEXTURE0);
    seen.push_back(rgbaAt(16, 32));
    seen.push_back(rgbaAt(48, 32));
    // The application's texturing on unit 0, its s still generated (0.75
    // everywhere), draws on after the operations: the texel of a red, green
    // texture at s = 0.75 is green before and after a glAccum.
    const uint32_t texels[2] = {0xFF0000FFu, 0xFF00FF00u};
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    auto texturedQuad = [](float x) {
      glBegin(GL_QUADS);
      glTexCoord2f(0.25f, 0.5f);
      glVertex2f(x, 0);
      glVertex2f(x + 8, 0);
      glVertex2f(x + 8, 8);
      glVertex2f(x, 8);
      glEnd();
    };
    texturedQuad(0);
    glAccum(GL_ACCUM, 0.0f);
    texturedQuad(16);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    seen.push_back(rgbaAt(4, 4));
    seen.push_back(rgbaAt(20, 4));
    const uint32_t want[] = {0xFF0000FFu, 0u, 0xFF0000FFu, 0xFF008000u, 0xFFFF0000u, 0xFFFF0000u,
                             0xFF0000FFu, 0u, 0xFF00FF00u, 0xFF00FF00u};
    ASSERT_EQ(seen.size(), 10u);
    for (size_t i = 0; i < seen.size(); ++i)
      EXPECT_PRED2(nearRgba, seen[i] & 0x00FFFFFFu, want[i] & 0x00FFFFFFu) << i << ": " << std::hex << seen[i];
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
}

// glAccum under the scissor updates only the pixels inside the box: a frame
// red on the left half and green on the right loaded whole; a blue box
// (16, 16) 16 x 16 loaded under the scissor; the colour buffer cleared
// black and the buffer returned under the scissor box (40, 40) 8 x 8 only.
TEST_F(ImageResults, AccumulationOperationsFollowTheScissor) {
  {
    AccumulationWindow w;
    ASSERT_TRUE(w.open("ZtAccumUnderScissor"));
    pixelSpace64();
    glColor3f(1, 0, 0);
    glRectf(0, 0, 32, 64);
    glColor3f(0, 1, 0);
    glRectf(32, 0, 64, 64);
    glAccum(GL_LOAD, 1.0f);
    glEnable(GL_SCISSOR_TEST);
    glScissor(16, 16, 16, 16);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glAccum(GL_LOAD, 1.0f);
    glDisable(GL_SCISSOR_TEST);
    glAccum(GL_RETURN, 1.0f);
    const struct {
      int x, y;
      uint32_t rgba;
    } whole[] = {{8, 8, 0xFF0000FFu}, {20, 20, 0xFFFF0000u}, {31, 31, 0xFFFF0000u}, {40, 20, 0xFF00FF00u},
                 {20, 40, 0xFF0000FFu}};
    for (const auto& p : whole) EXPECT_PRED2(nearRgba, rgbaAt(p.x, p.y) | 0xFF000000u, p.rgba) << p.x << ", " << p.y;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(40, 40, 8, 8);
    glAccum(GL_RETURN, 1.0f);
    glDisable(GL_SCISSOR_TEST);
    const struct {
      int x, y;
      uint32_t rgb;
    } returned[] = {{44, 44, 0x00FF00u}, {40, 47, 0x00FF00u}, {39, 44, 0u}, {48, 44, 0u}, {20, 20, 0u}};
    for (const auto& p : returned)
      EXPECT_PRED2(nearRgba, rgbaAt(p.x, p.y) & 0xFFFFFFu, p.rgb) << p.x << ", " << p.y;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
}

}  // namespace
