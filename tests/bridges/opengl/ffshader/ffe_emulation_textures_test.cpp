// The images of the rasteriser emulation textures: the polygon stipple
// expanded bit by bit, the line stipple, and the disc of the round points.
#include "ffshader/ffe_emulation_textures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace zticd {
namespace {

TEST(FfeEmulationImages, PolygonStippleExpandsEachByteFromItsTopBit) {
  uint8_t pattern[128];
  std::memset(pattern, 0xFF, sizeof pattern);
  uint8_t image[1024];
  EXPECT_TRUE(ffeExpandPolygonStipple(pattern, image)) << "every bit set: solid";
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(image[i], 0xFF) << i;

  pattern[0] = 0x81;
  pattern[1] = 0x40;
  pattern[127] = 0xFE;
  EXPECT_FALSE(ffeExpandPolygonStipple(pattern, image));
  const uint8_t first[16] = {0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(image, first, 16), 0);
  const uint8_t last[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_EQ(std::memcmp(image + 1016, last, 8), 0) << "bit 0 of byte 127 is texel 1023";
  EXPECT_EQ(image[16], 0xFF);

  // One clear bit anywhere is enough to make the pattern not solid.
  std::memset(pattern, 0xFF, sizeof pattern);
  pattern[64] = 0xF7;
  EXPECT_FALSE(ffeExpandPolygonStipple(pattern, image));
  EXPECT_EQ(image[8 * 64 + 4], 0);
  EXPECT_EQ(image[8 * 64 + 3], 0xFF);
}

TEST(FfeEmulationImages, LineStippleTakesBitIAsTexelI) {
  struct Case {
    uint16_t pattern;
    uint8_t bytes[16];
  } const cases[] = {
      {0x00F1, {0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0x8000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
      {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x0000, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    uint8_t image[16];
    std::memset(image, 0x5A, sizeof image);
    ffeExpandLineStipple(c.pattern, image);
    EXPECT_EQ(std::memcmp(image, c.bytes, 16), 0);
  }
}

TEST(FfeEmulationImages, PointDiscIsTheDiscOfRadius31AndAHalf) {
  uint8_t image[4096];
  std::memset(image, 0x5A, sizeof image);
  ffeBuildPointDiscImage(image);
  // Rows and their first and last set texel (-1: none).
  struct Row {
    uint32_t y;
    int first, last;
  } const rows[] = {{0, -1, -1}, {1, 24, 39}, {2, 21, 42}, {16, 5, 58}, {31, 1, 62}, {32, 1, 62}, {62, 24, 39},
                    {63, -1, -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.y);
    for (int x = 0; x < 64; ++x) {
      const bool inside = r.first >= 0 && x >= r.first && x <= r.last;
      ASSERT_EQ(image[r.y * 64 + x], inside ? 0xFF : 0) << x;
    }
  }
  uint32_t set = 0;
  for (uint8_t b : image) {
    ASSERT_TRUE(b == 0 || b == 0xFF);
    set += b == 0xFF;
  }
  EXPECT_EQ(set, 3096u);
  // Column 0 and column 63 stay clear: the edge of texel 0 lies on the radius.
  for (uint32_t y = 0; y < 64; ++y) {
    EXPECT_EQ(image[y * 64], 0);
    EXPECT_EQ(image[y * 64 + 63], 0);
  }
}

}  // namespace
}  // namespace zticd
