// Texel fetches of the plain layouts: the conversion of each family on
// literal texels, the border colour outside the image, the bordered and 3D
// addressing, and levels whose width is not a power of two.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pixel/texture_formats.h"

namespace zticd {
namespace {

using Texel = std::array<uint8_t, 4>;

// A level of width x height x depth texels (border included when border is
// 1) over the given bytes.
struct Level {
  std::vector<uint8_t> bytes;
  TextureLevel level{};
  TextureObject texture{};

  Level(int32_t innerW, int32_t innerH, int32_t innerD, int32_t border, int32_t texelBytes,
        std::vector<uint8_t> data = {}) {
    level.border = border;
    level.innerWidth = innerW;
    level.innerHeight = innerH;
    level.innerDepth = innerD;
    level.width = innerW + 2 * border;
    level.height = innerH + 2 * border;
    level.depth = innerD + 2 * border;
    level.sliceTexels = level.width * level.height;
    int32_t l = 0;
    while ((2 << l) <= innerW) ++l;
    level.log2Width = l;
    bytes.assign(static_cast<size_t>(level.sliceTexels) * level.depth * texelBytes, 0);
    if (!data.empty()) std::memcpy(bytes.data(), data.data(), std::min(data.size(), bytes.size()));
    level.storage = bytes.data();
    texture.targetKind = kTexture2D;
  }
  Texel fetch(TexelFetchFn f, int32_t z, int32_t y, int32_t x, Texel before = {0xAA, 0xAA, 0xAA, 0xAA}) const {
    f(&level, &texture, z, y, x, before.data());
    return before;
  }
};

// One stored texel per family, converted.
TEST(TexelFetch, FamiliesConvertLiteralTexels) {
  struct Row {
    const char* what;
    TexelFetchFn fetch;
    std::vector<uint8_t> stored;
    Texel want;  // 0xAA where the family leaves the byte alone
  };
  const Row rows[] = {
      {"A8", pxTexelA8_2D, {0x7B}, {0xAA, 0xAA, 0xAA, 0x7B}},
      {"L8 0x80", pxTexelL8_2D, {0x80}, {128, 128, 128, 0xAA}},
      {"I8", pxTexelI8_2D, {0x33}, {0x33, 0x33, 0x33, 0x33}},
      {"A16 65535", pxTexelA16_2D, {0xFF, 0xFF}, {0xAA, 0xAA, 0xAA, 254}},
      {"L16 257", pxTexelL16_2D, {0x01, 0x01}, {0, 0, 0, 0xAA}},
      {"I16 32768", pxTexelI16_2D, {0x00, 0x80}, {127, 127, 127, 127}},
      {"L4A4", pxTexelL4A4_2D, {0x5F}, {255, 255, 255, 85}},
      {"L8A8", pxTexelL8A8_2D, {0x12, 0x34}, {0x12, 0x12, 0x12, 0x34}},
      {"L16A16 0xFFFF 0x8000", pxTexelL16A16_2D, {0xFF, 0xFF, 0x00, 0x80}, {254, 254, 254, 127}},
      {"RGB565 white", pxTexelRGB565_2D, {0xFF, 0xFF}, {254, 254, 254, 0xAA}},
      {"RGB565 g21", pxTexelRGB565_2D, {0xA0, 0x02}, {0, 84, 0, 0xAA}},
      {"RGB565 g42", pxTexelRGB565_2D, {0x40, 0x05}, {0, 169, 0, 0xAA}},
      {"ARGB4444", pxTexelARGB4444_2D, {0x21, 0xF3}, {51, 34, 17, 255}},
      {"ARGB1555", pxTexelARGB1555_2D, {0x1F, 0x80}, {0, 0, 254, 255}},
      {"ARGB1555 no alpha", pxTexelARGB1555_2D, {0x00, 0x7C}, {254, 0, 0, 0}},
      {"BGRA8", pxTexelBGRA8_2D, {1, 2, 3, 4}, {3, 2, 1, 4}},
      {"BGRX8", pxTexelBGRX8_2D, {1, 2, 3, 4}, {3, 2, 1, 255}},
      {"A2RGB10", pxTexelA2RGB10_2D, {0xFF, 0x03, 0x00, 0xC0}, {0, 0, 255, 255}},
      {"A2RGB10 red", pxTexelA2RGB10_2D, {0x00, 0x00, 0xF0, 0x7F}, {255, 0, 0, 85}},
      {"RGBA8", pxTexelRGBA8_2D, {9, 8, 7, 6}, {9, 8, 7, 6}},
      {"RGBA8S", pxTexelRGBA8S_2D, {0x81, 0x7F, 0, 0xFF}, {0x81, 0x7F, 0, 0xFF}},
      {"SRGBA8", pxTexelSRGBA8_2D, {128, 188, 13, 128}, {55, 128, 1, 128}},
      {"SRGBA8 ends", pxTexelSRGBA8_2D, {0, 254, 255, 7}, {0, 252, 255, 7}},
      // Shared exponent: exponent 15 with mantissa 256 is 0.5, exponent 16 is 1.0.
      {"RGB9E5 half", pxTexelRGB9E5_2D, {0x00, 0x01, 0x00, 0x78}, {127, 0, 0, 0xAA}},
      {"RGB9E5 one", pxTexelRGB9E5_2D, {0x00, 0x00, 0x00, 0x84}, {0, 0, 255, 0xAA}},
      {"RGB9E5 exponent 0", pxTexelRGB9E5_2D, {0xFF, 0xFF, 0xFF, 0x07}, {0, 0, 0, 0xAA}},
      // Above 1.0 (exponent 16, mantissa 511; exponent 31) the byte stays 255.
      {"RGB9E5 above one", pxTexelRGB9E5_2D, {0xFF, 0x01, 0x00, 0x80}, {255, 0, 0, 0xAA}},
      {"RGB9E5 largest", pxTexelRGB9E5_2D, {0xFF, 0xFF, 0xFF, 0xFF}, {255, 255, 255, 0xAA}},
  };
  for (const Row& r : rows) {
    Level l(1, 1, 1, 0, static_cast<int32_t>(r.stored.size()), r.stored);
    EXPECT_EQ(l.fetch(r.fetch, 0, 0, 0), r.want) << r.what;
  }
}

// Outside the image the plain fetches deliver the border colour, in the
// channels each family names.
TEST(TexelFetch, BorderColourOutsideTheImage) {
  struct Row {
    const char* what;
    TexelFetchFn fetch;
    int32_t bytes;
    float border[4];
    Texel want;
  };
  const Row rows[] = {
      {"A8", pxTexelA8_2D, 1, {1, 1, 1, 0.5f}, {0xAA, 0xAA, 0xAA, 127}},
      {"L8", pxTexelL8_2D, 1, {0.5f, 1, 1, 1}, {127, 127, 127, 0xAA}},
      {"I16", pxTexelI16_2D, 2, {1, 0, 0, 0}, {255, 255, 255, 255}},
      {"L8A8", pxTexelL8A8_2D, 2, {1, 0, 0, 0.5f}, {255, 255, 255, 127}},
      {"RGB565", pxTexelRGB565_2D, 2, {1, 0.5f, 0, 0}, {255, 127, 0, 0xAA}},
      {"ARGB4444", pxTexelARGB4444_2D, 2, {1, 1, 1, 1}, {255, 255, 255, 255}},
      {"BGRX8", pxTexelBGRX8_2D, 4, {0, 0, 1, 0}, {0, 0, 255, 255}},
      {"RGBA8", pxTexelRGBA8_2D, 4, {0.25f, 0.5f, 0.75f, 1}, {63, 127, 191, 255}},
      {"RGBA8S", pxTexelRGBA8S_2D, 4, {1, 0.5f, 0, 1}, {127, 63, 0, 127}},
      {"SRGBA8 no table", pxTexelSRGBA8_2D, 4, {0.5f, 0.5f, 0.5f, 0.5f}, {127, 127, 127, 127}},
      {"RGB9E5", pxTexelRGB9E5_2D, 4, {1, 0, 1, 0.5f}, {255, 0, 255, 127}},
  };
  for (const Row& r : rows) {
    Level l(2, 2, 1, 0, r.bytes, std::vector<uint8_t>(16, 0x55));
    std::memcpy(l.texture.params.borderColor, r.border, sizeof r.border);
    const int32_t coords[][3] = {{0, 0, -1}, {0, 0, 2}, {0, -1, 0}, {0, 2, 1}};
    for (const auto& c : coords)
      EXPECT_EQ(l.fetch(r.fetch, c[0], c[1], c[2]), r.want) << r.what << " at " << c[1] << "," << c[2];
    // Inside, the stored texel.
    EXPECT_NE(l.fetch(r.fetch, 0, 1, 1), r.want) << r.what;
  }
  // The shared-exponent 2D fetch also tests the slice.
  Level e(1, 1, 1, 0, 4, {0, 0, 0, 0x80});
  e.texture.params.borderColor[3] = 1.0f;
  EXPECT_EQ(e.fetch(pxTexelRGB9E5_2D, 1, 0, 0), (Texel{0, 0, 0, 255}));
  EXPECT_EQ(e.fetch(pxTexelRGB9E5_2D, -1, 0, 0), (Texel{0, 0, 0, 255}));
  e.texture.params.borderColor[0] = 1.0f;
  EXPECT_EQ(e.fetch(pxTexelL8_2D, 5, 0, 0)[0], 0);  // the others ignore z
}

// A 3x2 image (width not a power of two) read row by row by every variant:
// texel (y, x) holds 10 y + x, and the 3D level has a second slice of 100 +.
TEST(TexelFetch, AddressingOfPlainBorderedAnd3DVariants) {
  {
    Level l(3, 2, 2, 0, 1);
    for (int z = 0; z < 2; ++z)
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) l.bytes[z * 6 + y * 3 + x] = static_cast<uint8_t>(100 * z + 10 * y + x);
    EXPECT_EQ(l.fetch(pxTexelI8_2D, 0, 1, 2)[0], 12);
    EXPECT_EQ(l.fetch(pxTexelI8_2D, 0, 1, 0)[0], 10);
    EXPECT_EQ(l.fetch(pxTexelI8_3D, 1, 1, 2)[0], 112);
    EXPECT_EQ(l.fetch(pxTexelI8_3D, 1, 0, 1)[0], 101);
    l.texture.params.borderColor[0] = 1.0f;
    EXPECT_EQ(l.fetch(pxTexelI8_3D, 2, 0, 0)[0], 255);
    EXPECT_EQ(l.fetch(pxTexelI8_3D, -1, 0, 0)[0], 255);
    EXPECT_EQ(l.fetch(pxTexelI8_3D, 0, 0, 3)[0], 255);
  }
  {
    // 2x2 with a border: stored 4x4, texel value = 10 * stored row + stored column.
    Level l(2, 2, 1, 1, 1);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) l.bytes[r * 4 + c] = static_cast<uint8_t>(10 * r + c);
    EXPECT_EQ(l.fetch(pxTexelI8_2DB, 0, 0, -1)[0], 10);  // the left border texel of image row 0
    EXPECT_EQ(l.fetch(pxTexelI8_2DB, 0, 0, 0)[0], 11);
    EXPECT_EQ(l.fetch(pxTexelI8_2DB, 0, -1, 2)[0], 3);
    EXPECT_EQ(l.fetch(pxTexelI8_2DB, 0, 1, 1)[0], 22);
    l.texture.targetKind = kTextureCubeMap;  // faces are bordered 2D images too
    EXPECT_EQ(l.fetch(pxTexelI8_2DB, 0, 0, 0)[0], 11);
    l.texture.targetKind = kTexture1D;  // one stored row
    EXPECT_EQ(l.fetch(pxTexelI8_2DB, 0, 0, 0)[0], 1);
    EXPECT_EQ(l.fetch(pxTexelI8_2DB, 0, 0, 2)[0], 3);
  }
  {
    // 1x1x1 with a border: stored 3x3x3, value = 9 z + 3 y + x.
    Level l(1, 1, 1, 1, 2);
    for (int i = 0; i < 27; ++i) l.bytes[2 * i + 1] = static_cast<uint8_t>(i);  // high bytes
    EXPECT_EQ(l.fetch(pxTexelI16_3DB, 0, 0, 0)[0], 12);
    EXPECT_EQ(l.fetch(pxTexelI16_3DB, -1, -1, -1)[0], 0);
    EXPECT_EQ(l.fetch(pxTexelI16_3DB, 1, 1, 1)[0], 25);
  }
}

// A 5-texel-wide level without border: rows follow one another at five
// texels, whatever its log2 width says.
TEST(TexelFetch, NonPowerOfTwoWidthsReadTheirOwnRows) {
  Level l(5, 3, 1, 0, 4);
  ASSERT_EQ(l.level.log2Width, 2);
  for (int i = 0; i < 15; ++i) l.bytes[4 * i] = static_cast<uint8_t>(i);
  EXPECT_EQ(l.fetch(pxTexelRGBA8_2D, 0, 1, 0)[0], 5);
  EXPECT_EQ(l.fetch(pxTexelRGBA8_2D, 0, 2, 4)[0], 14);
  EXPECT_EQ(l.fetch(pxTexelRGBA8_3D, 0, 2, 1)[0], 11);
}

TEST(TexelFetch, SrgbDecodeTableEntries) {
  const std::pair<int, int> entries[] = {{0, 0}, {12, 0}, {13, 1}, {64, 13}, {128, 55}, {188, 128}, {254, 252}, {255, 255}};
  for (const auto& [c, want] : entries) EXPECT_EQ(srgbDecodeTable[c], want) << c;
  // Every entry: floor(255 x D(c / 255)) with the sRGB decoding function D.
  for (int c = 0; c < 256; ++c) {
    const double s = c / 255.0;
    const double d = s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    EXPECT_EQ(srgbDecodeTable[c], static_cast<int>(std::floor(255.0 * d))) << c;
  }
}

}  // namespace
}  // namespace zticd
