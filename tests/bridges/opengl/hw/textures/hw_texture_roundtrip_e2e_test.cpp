// Texture images given in one format and type and read back in another, on
// a GL context of the adapter opened over the built kernel driver: the
// exported texture calls upload each level to the chip, the chip runs the
// upload, and glGetTexImage converts the level's texels into the asked-for
// format and type under the pack state.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "globjects/texture_objects.h"
#include "hw/device/hw_driver.h"
#include "hw/textures/hw_textures.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"

namespace zticd_test {
namespace {

using zticd::glBindTexture;
using zticd::glGenTextures;
using zticd::glGetTexImage;
using zticd::glPixelStorei;
using zticd::glTexImage2D;
using zticd::glTexParameteri;

using Bytes = std::vector<uint8_t>;

template <typename T>
Bytes bytesOf(std::initializer_list<T> values) {
  Bytes out(values.size() * sizeof(T));
  std::memcpy(out.data(), values.begin(), out.size());
  return out;
}

class HwTextureRoundTripTest : public HwDrawTest {
 protected:
  void SetUp() override {
    adapterValues_ = {{"ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE", 1}};
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(hw_->device.settings.ZTGDW_OGL_IMMRESIDENTUPLOADTEXTURE, 1u);
    savedSettings_ = hwSettings;
    // The levels keep their client copies after the upload.
    hwSettings.texCacheAll = hwSettings.texCacheAllSecond = 1;
    // Depth textures need a visual with depth.
    gc_->visual.depthBits = 24;
  }
  void TearDown() override {
    hwSettings = savedSettings_;
    HwDrawTest::TearDown();
  }
  uint32_t error() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  // A new texture of `target` bound on unit 0.
  TextureObject* make(GLenum target) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    return gcBoundTexture(gc_, gcTextureKindOfTarget(target));
  }
  // Lets the chip run what the back end queued.
  void runChip() {
    gc_->hw.flush(gc_);
    probeRunChip();
    std::string text;
    EXPECT_EQ(probeChipStatus(&text), 0u) << text;
  }

  HwSettings savedSettings_ = {};
};

// One image of two texels given in one format and type, read back as bytes
// in another (GL's conversions: a luminance texture reads back as red, a
// missing colour as 0 and a missing alpha as 1; a luminance read of a
// colour texture is its red, not the sum of its colours).
TEST_F(HwTextureRoundTripTest, ImageReadsBackInAnotherFormatAndType) {
  struct Case {
    const char* name;
    GLint internalFormat;
    GLenum format, type;
    Bytes image;
    GLenum readFormat, readType;
    Bytes expected;
  };
  const Case cases[] = {
      {"RGBA8 from RGBA bytes as BGRA bytes", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
       {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0x01}, GL_BGRA, GL_UNSIGNED_BYTE,
       {0x30, 0x20, 0x10, 0x40, 0x80, 0x00, 0xFF, 0x01}},
      {"RGBA8 from BGRA bytes as RGBA bytes", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE,
       {0x30, 0x20, 0x10, 0x40, 0x80, 0x00, 0xFF, 0x01}, GL_RGBA, GL_UNSIGNED_BYTE,
       {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0x01}},
      {"RGB8 from RGB bytes as RGBA bytes", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0},
       GL_RGBA, GL_UNSIGNED_BYTE, {0x10, 0x20, 0x30, 0xFF, 0xA0, 0xB0, 0xC0, 0xFF}},
      {"LUMINANCE8 as RGBA bytes", GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, {0x40, 0xC0}, GL_RGBA,
       GL_UNSIGNED_BYTE, {0x40, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x00, 0xFF}},
      {"LUMINANCE8_ALPHA8 as RGBA bytes", GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
       {0x40, 0x80, 0xC0, 0x10}, GL_RGBA, GL_UNSIGNED_BYTE, {0x40, 0x00, 0x00, 0x80, 0xC0, 0x00, 0x00, 0x10}},
      {"ALPHA8 as RGBA bytes", GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, {0x40, 0xC0}, GL_RGBA, GL_UNSIGNED_BYTE,
       {0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0xC0}},
      {"RGBA8 as luminance bytes: red only", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
       {0x10, 0x20, 0x30, 0x40, 0x80, 0x70, 0x60, 0x50}, GL_LUMINANCE, GL_UNSIGNED_BYTE, {0x10, 0x80}},
      {"LUMINANCE8_ALPHA8 as luminance-alpha bytes", GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE,
       {0x40, 0x80, 0xC0, 0x10}, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, {0x40, 0x80, 0xC0, 0x10}},
      {"RGBA8 from 8_8_8_8_REV words as RGBA bytes", GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV,
       bytesOf<uint32_t>({0x40302010u, 0x01800FFu}), GL_RGBA, GL_UNSIGNED_BYTE,
       {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x18, 0x00}},
      {"RGBA8 as BGRA 8_8_8_8_REV words", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
       {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0x01}, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
       bytesOf<uint32_t>({0x40102030u, 0x01FF0080u})},
      {"RGBA8 as RGBA 8_8_8_8 words", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
       {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0x01}, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8,
       bytesOf<uint32_t>({0x10203040u, 0xFF008001u})},
      {"RGBA8 as RGB 5_6_5 words", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
       {0xFF, 0x00, 0x00, 0x40, 0x00, 0xFF, 0xFF, 0x40}, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
       bytesOf<uint16_t>({0xF800, 0x07FF})},
      {"RGB565 from 5_6_5 words as RGBA bytes", GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
       bytesOf<uint16_t>({0xF800, 0x07E0}), GL_RGBA, GL_UNSIGNED_BYTE,
       {0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
      {"RGB8 as BGR bytes", GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, {0x10, 0x20, 0x30, 0xA0, 0xB0, 0xC0}, GL_BGR,
       GL_UNSIGNED_BYTE, {0x30, 0x20, 0x10, 0xC0, 0xB0, 0xA0}},
      {"LUMINANCE8 as luminance-alpha bytes", GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, {0x40, 0xC0},
       GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, {0x40, 0xFF, 0xC0, 0xFF}},
      {"INTENSITY8 as RGBA bytes", GL_INTENSITY8, GL_LUMINANCE, GL_UNSIGNED_BYTE, {0x40, 0xC0}, GL_RGBA,
       GL_UNSIGNED_BYTE, {0x40, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x00, 0xFF}},
      {"RGBA8 as RGBA shorts", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {0x10, 0x20, 0x30, 0x40, 0xFF, 0x00, 0x80, 0x01},
       GL_RGBA, GL_UNSIGNED_SHORT,
       bytesOf<uint16_t>({0x1010, 0x2020, 0x3030, 0x4040, 0xFFFF, 0x0000, 0x8080, 0x0101})},
      {"RGBA8 as RGBA 4_4_4_4 words", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
       {0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF}, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4,
       bytesOf<uint16_t>({0xF0F0, 0x0F0F})},
      {"RGBA8 as BGRA 1_5_5_5_REV words", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
       {0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00}, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV,
       bytesOf<uint16_t>({0xFC00, 0x001F})},
      {"RGB565 as BGR bytes", GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, bytesOf<uint16_t>({0xF800, 0x001F}), GL_BGR,
       GL_UNSIGNED_BYTE, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
      {"RGBA32F from floats as RGBA bytes", GL_RGBA32F, GL_RGBA, GL_FLOAT, bytesOf<float>({0.2f, 0.6f, 1.0f, 0.0f,
       1.5f, -1.0f, 0.0f, 1.0f}), GL_RGBA, GL_UNSIGNED_BYTE, {51, 153, 255, 0, 255, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureObject* t = make(GL_TEXTURE_2D);
    ASSERT_NE(t, nullptr);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 2, 1, 0, c.format, c.type, c.image.data());
    ASSERT_EQ(error(), 0u);
    HwTexture* h = hwTextureOf(t);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->resource, nullptr);
    runChip();
    Bytes back(c.expected.size() + 4, 0xEE);
    glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, c.readType, back.data());
    EXPECT_EQ(error(), 0u);
    Bytes expected = c.expected;
    expected.insert(expected.end(), 4, 0xEE);  // nothing past the image is written
    EXPECT_EQ(back, expected);
  }
}

// The same, read back as floats (an unsigned normalised texel is c / (2^n - 1),
// a float texel keeps its value).
TEST_F(HwTextureRoundTripTest, ImageReadsBackAsFloats) {
  struct Case {
    const char* name;
    GLint internalFormat;
    GLenum format, type;
    Bytes image;
    GLenum readFormat;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"RGBA8 as RGBA floats", GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, {51, 153, 255, 0, 0, 102, 204, 255}, GL_RGBA,
       {0.2f, 0.6f, 1.0f, 0.0f, 0.0f, 0.4f, 0.8f, 1.0f}},
      {"BGRA bytes as RGBA floats", GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, {255, 153, 51, 0, 204, 102, 0, 255}, GL_RGBA,
       {0.2f, 0.6f, 1.0f, 0.0f, 0.0f, 0.4f, 0.8f, 1.0f}},
      {"LUMINANCE8 as luminance floats", GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, {51, 255}, GL_LUMINANCE,
       {0.2f, 1.0f}},
      {"ALPHA8 as RGBA floats", GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE, {51, 255}, GL_RGBA,
       {0.0f, 0.0f, 0.0f, 0.2f, 0.0f, 0.0f, 0.0f, 1.0f}},
      {"RGB565 as RGB floats", GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, bytesOf<uint16_t>({0xF800, 0x001F}), GL_RGB,
       {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f}},
      {"RGBA16F from floats as RGBA floats", GL_RGBA16F, GL_RGBA, GL_FLOAT,
       bytesOf<float>({0.5f, -2.0f, 1.0f, 0.25f, 1024.0f, 0.0f, -0.125f, 3.0f}), GL_RGBA,
       {0.5f, -2.0f, 1.0f, 0.25f, 1024.0f, 0.0f, -0.125f, 3.0f}},
      {"RGBA32F from floats as RGBA floats", GL_RGBA32F, GL_RGBA, GL_FLOAT,
       bytesOf<float>({0.1f, -7.5f, 2.0f, 0.3f, 100.0f, 0.0f, -0.5f, 1.0f}), GL_RGBA,
       {0.1f, -7.5f, 2.0f, 0.3f, 100.0f, 0.0f, -0.5f, 1.0f}},
      {"DEPTH16 from shorts as depth floats", GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
       bytesOf<uint16_t>({0x0000, 0xFFFF}), GL_DEPTH_COMPONENT, {0.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextureObject* t = make(GL_TEXTURE_2D);
    ASSERT_NE(t, nullptr);
    glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 2, 1, 0, c.format, c.type, c.image.data());
    ASSERT_EQ(error(), 0u);
    ASSERT_NE(hwTextureOf(t), nullptr);
    runChip();
    std::vector<float> back(c.expected.size() + 1, -99.0f);
    glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, GL_FLOAT, back.data());
    EXPECT_EQ(error(), 0u);
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_FLOAT_EQ(back[i], c.expected[i]) << "float " << i;
    EXPECT_EQ(back.back(), -99.0f);
  }
}

// Rows are padded to the pack alignment: the padding bytes keep what the
// application had there.
TEST_F(HwTextureRoundTripTest, PackAlignmentPadsRowsAndLeavesThePaddingAlone) {
  struct Case {
    GLint alignment;
    GLenum readFormat;
    Bytes expected;  // 0xEE: a byte the readback leaves alone
  };
  // A 3 x 2 RGB image: rows of 9 bytes as RGB, 3 bytes as luminance.
  const Bytes image = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const Case cases[] = {
      {1, GL_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
      {4, GL_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE}},
      {8, GL_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18}},
      {2, GL_LUMINANCE, {1, 4, 7, 0xEE, 11, 14, 17, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                         0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
  };
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alignment " << c.alignment << " format " << c.readFormat);
    TextureObject* t = make(GL_TEXTURE_2D);
    ASSERT_NE(t, nullptr);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, image.data());
    ASSERT_EQ(error(), 0u);
    runChip();
    glPixelStorei(GL_PACK_ALIGNMENT, c.alignment);
    // The 8-aligned read needs 16 + 9 bytes; the buffer is larger.
    Bytes back(c.alignment == 8 ? 25 : 24, 0xEE);
    glGetTexImage(GL_TEXTURE_2D, 0, c.readFormat, GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(error(), 0u);
    Bytes expected = c.expected;
    if (c.alignment == 8) expected.push_back(19);
    EXPECT_EQ(back, expected);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Row length and skips place the image inside a larger one.
TEST_F(HwTextureRoundTripTest, PackRowLengthAndSkipsPlaceTheImage) {
  // A 2 x 2 RGBA image.
  const Bytes image = {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 17, 18};
  TextureObject* t = make(GL_TEXTURE_2D);
  ASSERT_NE(t, nullptr);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  ASSERT_EQ(error(), 0u);
  runChip();
  // Rows of 3 pixels (12 bytes); the image starts one row and one pixel in.
  glPixelStorei(GL_PACK_ROW_LENGTH, 3);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 1);
  glPixelStorei(GL_PACK_SKIP_ROWS, 1);
  Bytes back(40, 0xEE);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(error(), 0u);
  Bytes expected(40, 0xEE);
  const Bytes row0 = {1, 2, 3, 4, 5, 6, 7, 8}, row1 = {11, 12, 13, 14, 15, 16, 17, 18};
  std::copy(row0.begin(), row0.end(), expected.begin() + 16);
  std::copy(row1.begin(), row1.end(), expected.begin() + 28);
  EXPECT_EQ(back, expected);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
}

// A level above 0 and a cube face read back on their own.
TEST_F(HwTextureRoundTripTest, MipLevelAndCubeFaceReadBackTheirOwnTexels) {
  // Level 1 of a 4 x 4 texture is 2 x 2.
  TextureObject* t = make(GL_TEXTURE_2D);
  ASSERT_NE(t, nullptr);
  const Bytes level0(4 * 4 * 4, 0x77);
  const Bytes level1 = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80,
                        0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xFF};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0.data());
  glTexImage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
  ASSERT_EQ(error(), 0u);
  runChip();
  Bytes back(16 + 4, 0xEE);
  glGetTexImage(GL_TEXTURE_2D, 1, GL_BGRA, GL_UNSIGNED_BYTE, back.data());
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(back, (Bytes{0x30, 0x20, 0x10, 0x40, 0x70, 0x60, 0x50, 0x80, 0xB0, 0xA0, 0x90, 0xC0, 0xF0, 0xE0, 0xD0,
                         0xFF, 0xEE, 0xEE, 0xEE, 0xEE}));

  // Each face of a 1 x 1 cube map holds its own texel.
  TextureObject* cube = make(GL_TEXTURE_CUBE_MAP);
  ASSERT_NE(cube, nullptr);
  for (GLenum f = 0; f < 6; ++f) {
    const uint8_t face = static_cast<uint8_t>(0x10 * (f + 1));
    const Bytes texel = {face, static_cast<uint8_t>(face + 1), static_cast<uint8_t>(face + 2), 0xFF};
    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
  }
  ASSERT_EQ(error(), 0u);
  runChip();
  struct Face {
    GLenum target;
    Bytes expected;
  };
  const Face faces[] = {
      {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, {0x30, 0x31, 0x32, 0xFF}},
      {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, {0x60, 0x61, 0x62, 0xFF}},
  };
  for (const Face& f : faces) {
    SCOPED_TRACE(testing::Message() << "face " << f.target);
    Bytes texel(4, 0xEE);
    glGetTexImage(f.target, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    EXPECT_EQ(error(), 0u);
    EXPECT_EQ(texel, f.expected);
  }
}

}  // namespace
}  // namespace zticd_test
