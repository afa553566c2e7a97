// Block decoders on literal blocks: endpoint expansion, the colour
// arrangements with DXT1's three-colour and punch-through cases, DXT3's
// explicit alpha, the level palettes unsigned and signed, and the texel
// order of every output.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "pixel/block_codec.h"

namespace zticd {
namespace {

using Rgba = std::array<int, 4>;

// Builds an 8-byte colour half: the two 5:6:5 endpoint words, then the 32-bit index word, each low
// byte first. For example, (0xF800, 0x001F, 0xE4E4E4E4) becomes 00 F8 1F 00 E4 E4 E4 E4. Texel k
// owns bits 2k and 2k + 1 of the index word.
std::vector<uint8_t> colorHalf(uint16_t c0, uint16_t c1, uint32_t indexWord) {
  return {static_cast<uint8_t>(c0),        static_cast<uint8_t>(c0 >> 8),        static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),   static_cast<uint8_t>(indexWord),      static_cast<uint8_t>(indexWord >> 8),
          static_cast<uint8_t>(indexWord >> 16), static_cast<uint8_t>(indexWord >> 24)};
}
// Texels 0-3 take the indices 0, 1, 2, 3; the rest 0.
constexpr uint32_t kIndices0123 = 0xE4;

// Components beyond the layout's count stay -1, which no byte can equal, so three-component
// results compare against rows whose alpha is written as -1.
Rgba texelOf(const std::vector<uint8_t>& out, int k, int components) {
  Rgba t = {-1, -1, -1, -1};
  for (int c = 0; c < components; ++c) t[c] = out[k * components + c];
  return t;
}

TEST(BlockDecode, ColourPalettes) {
  struct Row {
    const char* what;
    uint16_t c0, c1;
    bool rgba;
    Rgba want[4];
  };
  // The order of the words picks the arrangement: c0 > c1 gives four colours, c0 <= c1 gives
  // three. Thirds round to nearest, as in (2 * 25 + 0 + 1) / 3 = 17, while the midpoint truncates,
  // as in (0 + 255) / 2 = 127. Index 3 of the three-colour case is black, with alpha 0 only in the
  // RGBA decoder.
  const Row rows[] = {
      {"four colours grey", 0xFFFF, 0x0000, false,
       {{255, 255, 255, -1}, {0, 0, 0, -1}, {170, 170, 170, -1}, {85, 85, 85, -1}}},
      {"four colours blue", 0x001F, 0x0000, true,
       {{0, 0, 255, 255}, {0, 0, 0, 255}, {0, 0, 170, 255}, {0, 0, 85, 255}}},
      {"pure endpoints", 0xF800, 0x07E0, true,
       {{255, 0, 0, 255}, {0, 255, 0, 255}, {170, 85, 0, 255}, {85, 170, 0, 255}}},
      // Rounded expansion: 5-bit 3 is 25, 6-bit 11 is 45 (bit copies give 24 and 44).
      {"rounded fields", 0x1963, 0x0000, false,
       {{25, 45, 25, -1}, {0, 0, 0, -1}, {17, 30, 17, -1}, {8, 15, 8, -1}}},
      {"three colours", 0x0000, 0xFFFF, false,
       {{0, 0, 0, -1}, {255, 255, 255, -1}, {127, 127, 127, -1}, {0, 0, 0, -1}}},
      {"punch-through", 0x0000, 0xFFFF, true,
       {{0, 0, 0, 255}, {255, 255, 255, 255}, {127, 127, 127, 255}, {0, 0, 0, 0}}},
      {"equal words: three colours", 0xE0E3, 0xE0E3, true,
       {{230, 28, 25, 255}, {230, 28, 25, 255}, {230, 28, 25, 255}, {0, 0, 0, 0}}},
  };
  for (const Row& r : rows) {
    const std::vector<uint8_t> block = colorHalf(r.c0, r.c1, kIndices0123);
    const int components = r.rgba ? 4 : 3;
    // No row expects 0xCD, so a byte the decoder leaves unwritten fails the comparison.
    std::vector<uint8_t> out(16 * components, 0xCD);
    (r.rgba ? dxtDecodeDxt1RgbaBlock : dxtDecodeDxt1RgbBlock)(block.data(), out.data());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(texelOf(out, i, components), r.want[i]) << r.what << " index " << i;
    for (int k = 4; k < 16; ++k) EXPECT_EQ(texelOf(out, k, components), r.want[0]) << r.what << " texel " << k;
  }
}

TEST(BlockDecode, Dxt3AndDxt5ColourHalvesAreFourColour) {
  // The DXT1 three-colour case read as a colour half of DXT3 and DXT5.
  for (uint16_t c1 : {uint16_t{0xFFFF}, uint16_t{0x0000}}) {
    const std::vector<uint8_t> color = colorHalf(0x0000, c1, kIndices0123);
    const int e1 = c1 ? 255 : 0;
    // With c0 = 0 the thirds reduce to (e1 + 1) / 3 and (2 * e1 + 1) / 3, so white gives 85 and
    // 170 where the DXT1 reading gives 127 and 0. The second pass has equal words, and every entry
    // is black.
    const Rgba want[4] = {{0, 0, 0, 0}, {e1, e1, e1, 0}, {(e1 + 1) / 3, (e1 + 1) / 3, (e1 + 1) / 3, 0},
                          {(2 * e1 + 1) / 3, (2 * e1 + 1) / 3, (2 * e1 + 1) / 3, 0}};
    // Zeroed alpha halves decode to alpha 0 both ways: DXT3 reads zero nibbles, DXT5 reads index 0
    // of endpoints 0 and 0.
    std::vector<uint8_t> d3(8, 0), d5 = {0, 0, 0, 0, 0, 0, 0, 0};
    d3.insert(d3.end(), color.begin(), color.end());
    d5.insert(d5.end(), color.begin(), color.end());
    std::vector<uint8_t> out3(64), out5(64);
    dxtDecodeDxt3Block(d3.data(), out3.data());
    dxtDecodeDxt5Block(d5.data(), out5.data());
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(texelOf(out3, i, 4), want[i]) << "DXT3 c1 " << c1 << " index " << i;
      EXPECT_EQ(texelOf(out5, i, 4), want[i]) << "DXT5 c1 " << c1 << " index " << i;
    }
  }
}

TEST(BlockDecode, Dxt3ExplicitAlpha) {
  // Nibbles 0, 8, 15, 1 for texels 0-3, then 15 for texel 15.
  std::vector<uint8_t> block = {0x80, 0x1F, 0, 0, 0, 0, 0, 0xF0};
  // White with every index 0 keeps red at 255 in all texels, so the loop also shows that alpha 0
  // leaves the colour alone.
  const std::vector<uint8_t> color = colorHalf(0xFFFF, 0x0000, 0);
  block.insert(block.end(), color.begin(), color.end());
  std::vector<uint8_t> out(64);
  dxtDecodeDxt3Block(block.data(), out.data());
  // A nibble n expands to 17 * n: 8 gives 136 and 1 gives 17. The low nibble of a byte is the
  // earlier texel, so 0x80 holds 0 for texel 0 and 8 for texel 1.
  const int want[16] = {0, 136, 255, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(out[4 * k + 3], want[k]) << "texel " << k;
    EXPECT_EQ(out[4 * k], 255) << "texel " << k;
  }
}

// The index of texel k set to v in a 48-bit field.
std::vector<uint8_t> levelBlock(uint8_t a0, uint8_t a1, const int (&indices)[16]) {
  std::vector<uint8_t> b = {a0, a1, 0, 0, 0, 0, 0, 0};
  uint64_t bits = 0;
  // Indices must lie in 0-7, or they spill into the next texel's bits. The widening comes before
  // the shift because texel 15 starts at bit 45.
  for (int k = 0; k < 16; ++k) bits |= static_cast<uint64_t>(indices[k]) << (3 * k);
  for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
  return b;
}
// Texels k and 15 - k share an index, so every palette entry is checked in both halves of the
// 48-bit field.
constexpr int kEveryIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1, 0};

TEST(BlockDecode, LevelPalettes) {
  struct Row {
    const char* what;
    uint8_t a0, a1;
    bool isSigned;
    int want[8];
  };
  // With a0 > a1, entries 2-7 are sevenths, (6 * 255 + 0 + 3) / 7 = 219 first; otherwise entries
  // 2-5 are fifths with 2 added before dividing, and 6 and 7 are the range's extremes. Signed rows
  // compare endpoints as signed: 0x80 against 127 gives six levels, though 128 > 127 unsigned.
  // Division truncates toward zero, so (-80 + 2) / 5 is -15.
  const Row rows[] = {
      {"eight levels", 255, 0, false, {255, 0, 219, 182, 146, 109, 73, 36}},
      {"eight levels inner", 200, 10, false, {200, 10, 173, 146, 119, 91, 64, 37}},
      {"six levels equal", 77, 77, false, {77, 77, 77, 77, 77, 77, 0, 255}},
      {"six levels", 10, 60, false, {10, 60, 20, 30, 40, 50, 0, 255}},
      {"signed eight", 127, 0x80, true, {127, -128, 91, 54, 18, -18, -54, -91}},
      {"signed rounding toward zero", 0x00, 0xF6, true, {0, -10, -1, -2, -3, -5, -6, -8}},
      {"signed six equal", 0xF0, 0xF0, true, {-16, -16, -15, -15, -15, -15, -128, 127}},
      {"signed six", 0x80, 127, true, {-128, 127, -76, -25, 25, 76, -128, 127}},
  };
  for (const Row& r : rows) {
    const std::vector<uint8_t> block = levelBlock(r.a0, r.a1, kEveryIndex);
    std::vector<uint8_t> one(16);
    if (r.isSigned) {
      dxtDecodeSignedOneChannelBlock(block.data(), one.data());
    } else {
      dxtDecodeOneChannelBlock(block.data(), one.data());
    }
    for (int k = 0; k < 16; ++k) {
      const int got = r.isSigned ? static_cast<int8_t>(one[k]) : one[k];
      EXPECT_EQ(got, r.want[kEveryIndex[k]]) << r.what << " texel " << k;
    }
  }
  // A signed six-level block whose index bytes are all 0xFF: every texel 127.
  const uint8_t ones[8] = {0x90, 0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> out(16);
  // As signed values the endpoints are -112 and 16, which selects six levels, where index 7 is the
  // fixed maximum. Compared unsigned, 0x90 > 0x10 would select eight.
  dxtDecodeSignedOneChannelBlock(ones, out.data());
  for (int k = 0; k < 16; ++k) EXPECT_EQ(out[k], 127) << k;
}

TEST(BlockDecode, TwoChannelBlocksFillBytesZeroAndOne) {
  const std::vector<uint8_t> first = levelBlock(200, 10, kEveryIndex);
  const int constant[16] = {};
  // All indices are 0, so the second channel is its first endpoint, 33, everywhere. A swap of the
  // two halves or of the output bytes would show at once.
  const std::vector<uint8_t> second = levelBlock(33, 44, constant);
  std::vector<uint8_t> block = first;
  block.insert(block.end(), second.begin(), second.end());
  std::vector<uint8_t> out(32);
  dxtDecodeTwoChannelBlock(block.data(), out.data());
  const int want[8] = {200, 10, 173, 146, 119, 91, 64, 37};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(out[2 * k], want[kEveryIndex[k]]) << k;
    EXPECT_EQ(out[2 * k + 1], 33) << k;
  }
  // Signed: -10 and 10 in six levels, the second block at -128.
  const std::vector<uint8_t> sfirst = levelBlock(0xF6, 0x0A, kEveryIndex);
  const std::vector<uint8_t> ssecond = levelBlock(0x80, 0x80, constant);
  block = sfirst;
  block.insert(block.end(), ssecond.begin(), ssecond.end());
  dxtDecodeSignedTwoChannelBlock(block.data(), out.data());
  // Entry 2 is (4 * -10 + 10 + 2) / 5 = -28 / 5, truncated to -5; entry 3 is -8 / 5, truncated to
  // -1.
  const int swant[8] = {-10, 10, -5, -1, 2, 6, -128, 127};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(static_cast<int8_t>(out[2 * k]), swant[kEveryIndex[k]]) << k;
    EXPECT_EQ(static_cast<int8_t>(out[2 * k + 1]), -128) << k;
  }
}

TEST(BlockDecode, Dxt5AlphaAndTexelOrder) {
  std::vector<uint8_t> block = levelBlock(255, 0, kEveryIndex);
  // Colour indices: texel k takes k % 4.
  const std::vector<uint8_t> color = colorHalf(0xF800, 0x001F, 0xE4E4E4E4);
  block.insert(block.end(), color.begin(), color.end());
  std::vector<uint8_t> out(64);
  dxtDecodeDxt5Block(block.data(), out.data());
  const int alpha[8] = {255, 0, 219, 182, 146, 109, 73, 36};
  // Alpha is 0 here only as a placeholder; the loop fills it from the level half.
  const Rgba colors[4] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {170, 0, 85, 0}, {85, 0, 170, 0}};
  // Colours repeat every four texels while alpha indices mirror around the middle, so all sixteen
  // colour and alpha pairs differ. Texels 0 and 15 share alpha 255 but take colours 0 and 3, so
  // any two exchanged texels fail.
  for (int k = 0; k < 16; ++k) {
    Rgba want = colors[k % 4];
    want[3] = alpha[kEveryIndex[k]];
    EXPECT_EQ(texelOf(out, k, 4), want) << k;
  }
}

}  // namespace
}  // namespace zticd
