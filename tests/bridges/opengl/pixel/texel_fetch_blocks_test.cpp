// Texel fetches of the block layouts on literal blocks: the colour
// arrangements, explicit and interpolated alpha, the level palettes, the
// channel placement of each layout, block location and the border colour
// outside the image.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pixel/texture_formats.h"

namespace zticd {
namespace {

using Texel = std::array<uint8_t, 4>;

struct BlockLevel {
  std::vector<uint8_t> bytes;
  TextureLevel level{};
  TextureObject texture{};
  BlockLevel(int32_t w, int32_t h, std::vector<uint8_t> blocks) : bytes(std::move(blocks)) {
    level.innerWidth = level.width = w;
    level.innerHeight = level.height = h;
    level.innerDepth = level.depth = 1;
    level.storage = bytes.data();
    texture.targetKind = kTexture2D;
  }
  Texel fetch(TexelFetchFn f, int32_t y, int32_t x) const {
    Texel t = {0xAA, 0xAA, 0xAA, 0xAA};
    f(&level, &texture, 0, y, x, t.data());
    return t;
  }
};

// Colour half with endpoints c0, c1 and the index rows given.
std::vector<uint8_t> colorHalf(uint16_t c0, uint16_t c1, std::array<uint8_t, 4> rows) {
  return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8), rows[0], rows[1], rows[2], rows[3]};
}
// Row 0 holds the indices 0, 1, 2, 3 in columns 0-3.
constexpr std::array<uint8_t, 4> kIndices0123 = {0xE4, 0, 0, 0};

TEST(BlockTexelFetch, ColourArrangementsOfDxt1) {
  struct Row {
    const char* what;
    TexelFetchFn fetch;
    uint16_t c0, c1;
    Texel want[4];  // indices 0-3
  };
  const Row rows[] = {
      {"four colours", pxTexelDXT1_2D, 0xFFFF, 0x0000,
       {{254, 254, 254, 0xAA}, {0, 0, 0, 0xAA}, {169, 169, 169, 0xAA}, {84, 84, 84, 0xAA}}},
      {"four colours RGBA", pxTexelDXT1A_2D, 0xFFFF, 0x0000,
       {{254, 254, 254, 255}, {0, 0, 0, 255}, {169, 169, 169, 255}, {84, 84, 84, 255}}},
      {"three colours", pxTexelDXT1_2D, 0x0000, 0xFFFF,
       {{0, 0, 0, 0xAA}, {254, 254, 254, 0xAA}, {127, 127, 127, 0xAA}, {0, 0, 0, 0xAA}}},
      {"three colours RGBA", pxTexelDXT1A_2D, 0x0000, 0xFFFF,
       {{0, 0, 0, 255}, {254, 254, 254, 255}, {127, 127, 127, 255}, {0, 0, 0, 0}}},
      {"equal words: three colours", pxTexelDXT1A_2D, 0xF800, 0xF800,
       {{254, 0, 0, 255}, {254, 0, 0, 255}, {254, 0, 0, 255}, {0, 0, 0, 0}}},
      {"sRGB white", pxTexelSrgbDXT1_2D, 0xFFFF, 0x0000,
       {{252, 252, 252, 0xAA}, {0, 0, 0, 0xAA}, {101, 101, 101, 0xAA}, {22, 22, 22, 0xAA}}},
      {"sRGB RGBA transparent", pxTexelSrgbDXT1A_2D, 0x001F, 0xFFFF,
       {{0, 0, 252, 255}, {252, 252, 252, 255}, {54, 54, 252, 255}, {0, 0, 0, 0}}},
  };
  for (const Row& r : rows) {
    BlockLevel l(4, 4, colorHalf(r.c0, r.c1, kIndices0123));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l.fetch(r.fetch, 0, i), r.want[i]) << r.what << " index " << i;
  }
}

TEST(BlockTexelFetch, Dxt3AndDxt5AlwaysUseFourColours) {
  // Equal words and a "three-colour" order both read as four colours.
  const std::vector<uint8_t> color = colorHalf(0x0000, 0xFFFF, kIndices0123);
  std::vector<uint8_t> dxt3 = {0xF0, 0x08, 0, 0, 0, 0, 0, 0};  // row 0 nibbles 0, 15, 8, 0
  dxt3.insert(dxt3.end(), color.begin(), color.end());
  BlockLevel l3(4, 4, dxt3);
  EXPECT_EQ(l3.fetch(pxTexelDXT3_2D, 0, 0), (Texel{0, 0, 0, 0}));
  EXPECT_EQ(l3.fetch(pxTexelDXT3_2D, 0, 1), (Texel{254, 254, 254, 255}));
  EXPECT_EQ(l3.fetch(pxTexelDXT3_2D, 0, 2), (Texel{84, 84, 84, 136}));
  EXPECT_EQ(l3.fetch(pxTexelDXT3_2D, 0, 3), (Texel{169, 169, 169, 0}));
  EXPECT_EQ(l3.fetch(pxTexelSrgbDXT3_2D, 0, 1), (Texel{252, 252, 252, 255}));

  // DXT5: alpha levels 255 and 0, texel 0 index 2 (219), texel 1 index 7 (36).
  std::vector<uint8_t> dxt5 = {255, 0, 0x3A, 0, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), color.begin(), color.end());
  BlockLevel l5(4, 4, dxt5);
  EXPECT_EQ(l5.fetch(pxTexelDXT5_2D, 0, 0), (Texel{0, 0, 0, 219}));
  EXPECT_EQ(l5.fetch(pxTexelDXT5_2D, 0, 1), (Texel{254, 254, 254, 36}));
  EXPECT_EQ(l5.fetch(pxTexelDXT5_2D, 0, 2), (Texel{84, 84, 84, 255}));
  EXPECT_EQ(l5.fetch(pxTexelSrgbDXT5_2D, 0, 2), (Texel{22, 22, 22, 255}));
}

// Level blocks: endpoints, the 3-bit index of texel (0, 1) set to each of
// 0-7 in turn, and the level each layout delivers.
TEST(BlockTexelFetch, LevelPalettes) {
  struct Row {
    const char* what;
    uint8_t l0, l1;
    bool isSigned;
    int32_t want[8];
  };
  const Row rows[] = {
      {"eight levels", 255, 0, false, {255, 0, 219, 182, 146, 109, 73, 36}},
      {"six levels equal", 128, 128, false, {128, 128, 128, 128, 128, 128, 0, 255}},
      {"six levels", 10, 60, false, {10, 60, 20, 30, 40, 50, 0, 255}},
      {"signed eight", 127, 0x80, true, {127, -128, 91, 54, 18, -18, -54, -91}},
      {"signed six", 0x80, 127, true, {-128, 127, -76, -25, 25, 76, -128, 127}},
  };
  for (const Row& r : rows) {
    for (int idx = 0; idx < 8; ++idx) {
      // Texel x = 1 of row 0: bits 3-5.
      const std::vector<uint8_t> block = {r.l0, r.l1, static_cast<uint8_t>(idx << 3), 0, 0, 0, 0, 0};
      BlockLevel l(4, 4, block);
      const uint8_t want = static_cast<uint8_t>(r.want[idx]);
      SCOPED_TRACE(::testing::Message() << r.what << " index " << idx);
      if (r.isSigned) {
        EXPECT_EQ(l.fetch(pxTexelLATC1S_2D, 0, 1), (Texel{want, want, want, 127}));
        EXPECT_EQ(l.fetch(pxTexelRGTC1S_2D, 0, 1), (Texel{want, 0, 0, 127}));
      } else {
        EXPECT_EQ(l.fetch(pxTexelLATC1_2D, 0, 1), (Texel{want, want, want, 255}));
        EXPECT_EQ(l.fetch(pxTexelRGTC1_2D, 0, 1), (Texel{want, 0, 0, 255}));
      }
    }
  }
}

TEST(BlockTexelFetch, TwoChannelLayoutsAndIndexPositions) {
  // First block: all indices 0 (level 200); second: texel 15 index 1 (bits 45-47).
  const std::vector<uint8_t> two = {200, 10, 0, 0, 0, 0, 0, 0, 30, 90, 0, 0, 0, 0, 0, 0x20};
  BlockLevel l(4, 4, two);
  EXPECT_EQ(l.fetch(pxTexelRGTC2_2D, 0, 0), (Texel{200, 30, 0, 255}));
  EXPECT_EQ(l.fetch(pxTexelRGTC2_2D, 3, 3), (Texel{200, 90, 0, 255}));
  EXPECT_EQ(l.fetch(pxTexelLATC2_2D, 3, 3), (Texel{200, 200, 200, 90}));
  const std::vector<uint8_t> s = {0x81, 0x7F, 0, 0, 0, 0, 0, 0xE0, 0xF6, 0x0A, 0, 0, 0, 0, 0, 0};
  BlockLevel ls(4, 4, s);
  // Texel 15 of the first block: index 7 of a six-level block, 127.
  EXPECT_EQ(ls.fetch(pxTexelRGTC2S_2D, 3, 3), (Texel{127, 0xF6, 0, 127}));
  EXPECT_EQ(ls.fetch(pxTexelLATC2S_2D, 0, 0), (Texel{0x81, 0x81, 0x81, 0xF6}));
  // DXT3 alpha of texel (3, 2): nibble 12-15 of the row-3 word.
  std::vector<uint8_t> d3(16, 0);
  d3[6] = 0x00;
  d3[7] = 0x90;
  BlockLevel l3(4, 4, d3);
  EXPECT_EQ(l3.fetch(pxTexelDXT3_2D, 3, 3)[3], 153);
  EXPECT_EQ(l3.fetch(pxTexelDXT3_2D, 3, 2)[3], 0);
}

// A 5-texel-wide level has two blocks per row: texel (x 4, y 5) is texel
// (0, 1) of block 3.
TEST(BlockTexelFetch, BlockLocationAndBorder) {
  std::vector<uint8_t> blocks(4 * 8, 0);
  for (int b = 0; b < 4; ++b) blocks[b * 8] = static_cast<uint8_t>(10 * (b + 1));  // l0 per block
  blocks[3 * 8 + 1] = 5;
  blocks[3 * 8 + 3] = 0x10;  // texel 4 of block 3 (row 1, column 0): index 1 at bits 12-14
  BlockLevel l(5, 6, blocks);
  EXPECT_EQ(l.fetch(pxTexelRGTC1_2D, 0, 0)[0], 10);
  EXPECT_EQ(l.fetch(pxTexelRGTC1_2D, 0, 4)[0], 20);
  EXPECT_EQ(l.fetch(pxTexelRGTC1_2D, 4, 3)[0], 30);
  EXPECT_EQ(l.fetch(pxTexelRGTC1_2D, 5, 4)[0], 5);
  EXPECT_EQ(l.fetch(pxTexelRGTC1_2D, 4, 4)[0], 40);
  // Outside the image the border colour, never a read past the blocks.
  l.texture.params.borderColor[0] = 1.0f;
  l.texture.params.borderColor[1] = 0.5f;
  l.texture.params.borderColor[3] = 1.0f;
  const int32_t outside[][2] = {{-1, 0}, {0, -1}, {6, 0}, {0, 5}, {100000, 100000}};
  for (const auto& c : outside) {
    SCOPED_TRACE(::testing::Message() << c[0] << "," << c[1]);
    EXPECT_EQ(l.fetch(pxTexelRGTC1_2D, c[0], c[1]), (Texel{255, 127, 0, 255}));
    EXPECT_EQ(l.fetch(pxTexelRGTC1S_2D, c[0], c[1]), (Texel{127, 63, 0, 127}));
    EXPECT_EQ(l.fetch(pxTexelDXT1_2D, c[0], c[1]), (Texel{255, 127, 0, 0xAA}));
    EXPECT_EQ(l.fetch(pxTexelDXT5_2D, c[0], c[1]), (Texel{255, 127, 0, 255}));
  }
  // The bordered entry of the block layouts writes nothing.
  Texel t = {1, 2, 3, 4};
  textureFormatTable[58].fetch2DBorder(&l.level, &l.texture, 0, 0, 0, t.data());
  EXPECT_EQ(t, (Texel{1, 2, 3, 4}));
}

}  // namespace
}  // namespace zticd
