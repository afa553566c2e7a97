// Block encoders: the literal blocks they write for the layouts' edge cases
// (uniform blocks, punch-through, partial widths, explicit alpha, equal
// level endpoints), the four-colour colour halves of DXT3 and DXT5, and
// encode-then-decode of reference images within the layouts' error bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "pixel/block_codec.h"

namespace zticd {
namespace {

using Block8 = std::array<uint8_t, 8>;

uint32_t word16(const uint8_t* p) { return p[0] | p[1] << 8; }
uint32_t indexWord(const uint8_t* half) { return half[4] | half[5] << 8 | half[6] << 16 | static_cast<uint32_t>(half[7]) << 24; }
uint64_t levelBits(const uint8_t* block) {
  uint64_t v = 0;
  for (int i = 0; i < 6; ++i) v |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  return v;
}

std::vector<uint8_t> solid(int components, std::initializer_list<uint8_t> texel) {
  std::vector<uint8_t> v;
  for (int k = 0; k < 16; ++k) v.insert(v.end(), texel.begin(), texel.end());
  (void)components;
  return v;
}

TEST(BlockEncode, UniformColourBlocks) {
  struct Row {
    const char* what;
    uint8_t r, g, b;
    Block8 want;
  };
  const Row rows[] = {
      // A 5:6:5 colour: equal words become first and first + 1, all indices 0.
      {"magenta", 255, 0, 255, {0x1F, 0xF8, 0x20, 0xF8, 0, 0, 0, 0}},
      {"grid grey", 132, 130, 132, {0x10, 0x84, 0x11, 0x84, 0, 0, 0, 0}},
      // White: the second word wraps to 0, the words swap and index 0 becomes 1.
      {"white", 255, 255, 255, {0x00, 0x00, 0xFF, 0xFF, 0x55, 0x55, 0x55, 0x55}},
      {"black", 0, 0, 0, {0x00, 0x00, 0x01, 0x00, 0, 0, 0, 0}},
  };
  for (const Row& r : rows) {
    const std::vector<uint8_t> src = solid(3, {r.r, r.g, r.b});
    Block8 got{};
    dxtEncodeDxt1RgbBlock(src.data(), 4, got.data());
    EXPECT_EQ(got, r.want) << r.what;
    std::vector<uint8_t> out(48);
    dxtDecodeDxt1RgbBlock(got.data(), out.data());
    for (int k = 0; k < 16; ++k)
      EXPECT_EQ((std::array<int, 3>{out[3 * k], out[3 * k + 1], out[3 * k + 2]}), (std::array<int, 3>{r.r, r.g, r.b}))
          << r.what << " texel " << k;
  }
}

// Solid blocks of every value in each channel: where some endpoint pair of
// the grid produces the value in a palette slot (endpoint, midpoint, or one
// third from the second endpoint, on endpoints copied into the low bits),
// the encoded block gives it exactly; elsewhere the nearest such value. The
// decoder's rounded expansion stays within 2 of that.
TEST(BlockEncode, SolidBlocksOfEveryValue) {
  auto replicated = [](uint32_t word, int c) {
    const int bits = c == 1 ? 6 : 5;
    const int shift = c == 0 ? 11 : c == 1 ? 5 : 0;
    const int q = (word >> shift) & ((1 << bits) - 1);
    return (q << (8 - bits)) | (q >> (2 * bits - 8));
  };
  // Values each channel width can produce, by brute force over the pairs.
  bool reachable[2][256] = {};
  for (int w = 0; w < 2; ++w) {
    const int bits = w ? 6 : 5;
    for (int p = 0; p < (1 << bits); ++p)
      for (int q = 0; q < (1 << bits); ++q) {
        const int ep = (p << (8 - bits)) | (p >> (2 * bits - 8)), eq = (q << (8 - bits)) | (q >> (2 * bits - 8));
        reachable[w][ep] = reachable[w][(ep + eq) / 2] = reachable[w][(ep + 2 * eq + 1) / 3] = true;
      }
  }
  EXPECT_FALSE(reachable[0][1]);
  EXPECT_TRUE(reachable[0][4]);
  EXPECT_TRUE(reachable[1][1]);
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      uint8_t texel[4] = {0, 0, 0, 255};
      texel[c] = static_cast<uint8_t>(v);
      std::vector<uint8_t> rgb, rgba;
      for (int k = 0; k < 16; ++k) {
        rgb.insert(rgb.end(), texel, texel + 3);
        rgba.insert(rgba.end(), texel, texel + 4);
      }
      Block8 b{};
      dxtEncodeDxt1RgbBlock(rgb.data(), 4, b.data());
      const uint32_t c0 = word16(b.data()), c1 = word16(b.data() + 2);
      const uint32_t idx = indexWord(b.data()) & 3;
      for (uint32_t k = 1; k < 16; ++k) ASSERT_EQ((indexWord(b.data()) >> (2 * k)) & 3, idx) << v;
      const int e0 = replicated(c0, c), e1 = replicated(c1, c);
      int got;
      if (c0 > c1) {
        const int pal[4] = {e0, e1, (2 * e0 + e1 + 1) / 3, (e0 + 2 * e1 + 1) / 3};
        got = pal[idx];
      } else {
        const int pal[4] = {e0, e1, (e0 + e1) / 2, 0};
        got = pal[idx];
      }
      const bool* r = reachable[c == 1 ? 1 : 0];
      int nearest = 256;
      for (int u = 0; u < 256; ++u)
        if (r[u]) nearest = std::min(nearest, std::abs(u - v));
      EXPECT_EQ(std::abs(got - v), nearest) << "channel " << c << " value " << v << " got " << got;
      std::vector<uint8_t> out(48);
      dxtDecodeDxt1RgbBlock(b.data(), out.data());
      EXPECT_LE(std::abs(out[c] - v), 2) << "channel " << c << " value " << v;

      // The DXT5 colour half stays four-colour: its palette is read so.
      std::array<uint8_t, 16> b5{};
      dxtEncodeDxt5Block(rgba.data(), 4, b5.data());
      std::vector<uint8_t> out5(64);
      dxtDecodeDxt5Block(b5.data(), out5.data());
      for (int k = 0; k < 16; ++k) {
        EXPECT_LE(std::abs(out5[4 * k + c] - v), 2) << "DXT5 channel " << c << " value " << v;
        EXPECT_EQ(out5[4 * k + 3], 255);
      }
    }
  }
}

TEST(BlockEncode, PunchThroughAndPartialWidth) {
  // One texel of alpha 127, the rest opaque (alpha 128 counts as opaque).
  std::vector<uint8_t> src;
  for (int k = 0; k < 16; ++k) {
    const uint8_t v = static_cast<uint8_t>(16 * k);
    src.insert(src.end(), {v, v, v, static_cast<uint8_t>(k == 5 ? 127 : k == 6 ? 128 : 255)});
  }
  Block8 b{};
  dxtEncodeDxt1RgbaBlock(src.data(), 4, b.data());
  EXPECT_LE(word16(b.data()), word16(b.data() + 2));  // three-colour arrangement
  const uint32_t idx = indexWord(b.data());
  for (int k = 0; k < 16; ++k) EXPECT_EQ((idx >> (2 * k)) & 3, k == 5 ? 3u : (idx >> (2 * k)) & 3) << k;
  for (int k = 0; k < 16; ++k)
    if (k != 5) EXPECT_NE((idx >> (2 * k)) & 3, 3u) << k;
  std::vector<uint8_t> out(64);
  dxtDecodeDxt1RgbaBlock(b.data(), out.data());
  for (int k = 0; k < 16; ++k) EXPECT_EQ(out[4 * k + 3], k == 5 ? 0 : 255) << k;

  // Valid width 1: only column 0 is encoded; columns 1-3 take index 3 in
  // colour halves, 0 in level halves and alpha nibble 0.
  std::vector<uint8_t> edge;
  for (int k = 0; k < 16; ++k) {
    const bool valid = k % 4 == 0;
    edge.insert(edge.end(), {static_cast<uint8_t>(valid ? 60 * (k / 4) : 255), 0, 0,
                             static_cast<uint8_t>(valid ? 200 : 17)});
  }
  std::array<uint8_t, 16> d3{}, d5{};
  dxtEncodeDxt3Block(edge.data(), 1, d3.data());
  dxtEncodeDxt5Block(edge.data(), 1, d5.data());
  for (int row = 0; row < 4; ++row) EXPECT_EQ(word16(d3.data() + 2 * row), 0xCu) << row;  // 200 -> nibble 12
  const uint32_t ci = indexWord(d3.data() + 8);
  const uint64_t li = levelBits(d5.data());
  for (int k = 0; k < 16; ++k) {
    if (k % 4 == 0) continue;
    EXPECT_EQ((ci >> (2 * k)) & 3, 3u) << k;
    EXPECT_EQ((li >> (3 * k)) & 7, 0u) << k;
  }
  // Column 0 decodes to its red ramp 0, 60, 120, 180.
  std::vector<uint8_t> out3(64);
  dxtDecodeDxt3Block(d3.data(), out3.data());
  for (int row = 0; row < 4; ++row) {
    EXPECT_NEAR(out3[16 * row], 60 * row, 8) << row;
    EXPECT_EQ(out3[16 * row + 3], 204) << row;
  }
}

TEST(BlockEncode, Dxt3ExplicitAlphaNibbles) {
  const uint8_t alphas[5] = {0, 8, 9, 128, 255};
  const uint32_t nibbles[5] = {0, 0, 1, 8, 15};
  for (int i = 0; i < 5; ++i) {
    std::vector<uint8_t> src = solid(4, {10, 20, 30, alphas[i]});
    std::array<uint8_t, 16> b{};
    dxtEncodeDxt3Block(src.data(), 4, b.data());
    const uint32_t want = nibbles[i] * 0x1111u;
    for (int row = 0; row < 4; ++row) EXPECT_EQ(word16(b.data() + 2 * row), want) << int(alphas[i]);
  }
}

// Level halves on literal inputs: endpoints, then the index of every texel.
TEST(BlockEncode, LevelHalves) {
  {
    // Sixteen 255: endpoints 255 and 254, swapped to 254, 255 with index 1.
    const std::vector<uint8_t> src(16, 255);
    Block8 b{};
    dxtEncodeOneChannelBlock(src.data(), 4, b.data());
    EXPECT_EQ(b, (Block8{254, 255, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24}));
    std::vector<uint8_t> out(16);
    dxtDecodeOneChannelBlock(b.data(), out.data());
    for (uint8_t v : out) EXPECT_EQ(v, 255);
  }
  {
    // Signed -1.0 everywhere: endpoints -128 and -127, every index 0.
    const std::vector<uint8_t> src(16, 0x80);
    Block8 b{};
    dxtEncodeSignedOneChannelBlock(src.data(), 4, b.data());
    EXPECT_EQ(b, (Block8{0x80, 0x81, 0, 0, 0, 0, 0, 0}));
    std::vector<uint8_t> out(16);
    dxtDecodeSignedOneChannelBlock(b.data(), out.data());
    for (uint8_t v : out) EXPECT_EQ(v, 0x80);
  }
  {
    // Sixteen 128 (0.5): one level; endpoints 128 and 129, six levels.
    const std::vector<uint8_t> src(16, 128);
    Block8 b{};
    dxtEncodeOneChannelBlock(src.data(), 4, b.data());
    EXPECT_EQ(b, (Block8{128, 129, 0, 0, 0, 0, 0, 0}));
  }
  {
    // Exact zeros and ones only: eight levels 255..0 with no error.
    std::vector<uint8_t> src(16);
    for (int k = 0; k < 16; ++k) src[k] = k & 1 ? 255 : 0;
    Block8 b{};
    dxtEncodeOneChannelBlock(src.data(), 4, b.data());
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(b[1], 0);
    std::vector<uint8_t> out(16);
    dxtDecodeOneChannelBlock(b.data(), out.data());
    EXPECT_EQ(out, src);
  }
  {
    // One mid value among zeros: the fits of the lists without the zeros
    // (one value) tie with the eight-level fit and do not replace it.
    std::vector<uint8_t> src(16, 0);
    src[9] = 128;
    Block8 b{};
    dxtEncodeOneChannelBlock(src.data(), 4, b.data());
    std::vector<uint8_t> out(16);
    dxtDecodeOneChannelBlock(b.data(), out.data());
    EXPECT_EQ(out, src);
  }
  {
    // Signed extremes with mid values: -1.0 and +1.0 reach the fixed
    // entries of the six-level arrangement.
    std::vector<uint8_t> src(16);
    for (int k = 0; k < 16; ++k) src[k] = static_cast<uint8_t>(k == 0 ? 0x80 : k == 1 ? 0x7F : 10 + k);
    Block8 b{};
    dxtEncodeSignedOneChannelBlock(src.data(), 4, b.data());
    EXPECT_LE(static_cast<int8_t>(b[0]), static_cast<int8_t>(b[1]));
    std::vector<uint8_t> out(16);
    dxtDecodeSignedOneChannelBlock(b.data(), out.data());
    EXPECT_EQ(static_cast<int8_t>(out[0]), -128);
    EXPECT_EQ(static_cast<int8_t>(out[1]), 127);
    for (int k = 2; k < 16; ++k) EXPECT_NEAR(static_cast<int8_t>(out[k]), 10 + k, 2) << k;
  }
}

// Reference images: smooth gradients, noisy blocks and hard edges, encoded
// and decoded; a fixed seed keeps them the same on every run.
struct Image {
  int w, h;
  std::vector<uint8_t> rgba;
};
Image referenceImage(int kind) {
  Image im{16, 16, std::vector<uint8_t>(16 * 16 * 4)};
  std::mt19937 rng(1234 + kind);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint8_t* p = &im.rgba[(y * 16 + x) * 4];
      switch (kind) {
        case 0: {  // one ramp through colour space along x + y
          const int s = x + y;
          p[0] = static_cast<uint8_t>(8 * s);
          p[1] = static_cast<uint8_t>(255 - 8 * s);
          p[2] = static_cast<uint8_t>(10 + 4 * s);
          p[3] = static_cast<uint8_t>(8 * s);
          break;
        }
        case 1: {  // noise around a colour per block
          const int base[3] = {40 + 12 * (x / 4), 200 - 10 * (y / 4), 128};
          for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(std::clamp(base[c] + int(rng() % 33) - 16, 0, 255));
          p[3] = static_cast<uint8_t>(rng() % 256);
          break;
        }
        default:  // two colours per block, a hard edge
          if ((x + y) % 4 < 2) {
            p[0] = 250, p[1] = 10, p[2] = 10, p[3] = 255;
          } else {
            p[0] = 10, p[1] = 10, p[2] = 240, p[3] = 0;
          }
          break;
      }
    }
  return im;
}

// Largest channel error and root-mean-square error over an image.
struct Errors {
  int max = 0;
  double rms = 0;
};
template <typename Encode, typename Decode>
Errors roundTrip(const Image& im, int components, int blockBytes, int compare, Encode enc, Decode dec) {
  Errors e;
  double sq = 0;
  int n = 0;
  for (int by = 0; by < im.h; by += 4)
    for (int bx = 0; bx < im.w; bx += 4) {
      uint8_t src[64], out[64], block[16];
      for (int k = 0; k < 16; ++k)
        for (int c = 0; c < components; ++c)
          src[k * components + c] = im.rgba[((by + k / 4) * im.w + bx + k % 4) * 4 + c];
      enc(src, 4, block);
      (void)blockBytes;
      dec(block, out);
      for (int k = 0; k < 16; ++k)
        for (int c = 0; c < compare; ++c) {
          const int d = std::abs(out[k * components + c] - src[k * components + c]);
          e.max = std::max(e.max, d);
          sq += d * d;
          ++n;
        }
    }
  e.rms = std::sqrt(sq / n);
  return e;
}

TEST(BlockEncode, ReferenceImagesRoundTripWithinBounds) {
  struct Row {
    const char* what;
    int kind, components, compare, maxBound;
    double rmsBound;
    void (*enc)(const uint8_t*, int32_t, uint8_t*);
    void (*dec)(const uint8_t*, uint8_t*);
  };
  // Colour halves: a gradient spans at most a 1/3 palette step of the
  // grid; level halves: half a 1/7 step. Noise and hard edges are looser.
  const Row rows[] = {
      {"DXT1 gradients", 0, 3, 3, 12, 4.0, dxtEncodeDxt1RgbBlock, dxtDecodeDxt1RgbBlock},
      {"DXT1 noise", 1, 3, 3, 36, 12.0, dxtEncodeDxt1RgbBlock, dxtDecodeDxt1RgbBlock},
      {"DXT1 edges", 2, 3, 3, 6, 3.0, dxtEncodeDxt1RgbBlock, dxtDecodeDxt1RgbBlock},
      {"DXT5 gradients", 0, 4, 4, 12, 4.0, dxtEncodeDxt5Block, dxtDecodeDxt5Block},
      {"DXT5 noise", 1, 4, 4, 40, 12.0, dxtEncodeDxt5Block, dxtDecodeDxt5Block},
      {"DXT5 edges", 2, 4, 4, 6, 3.0, dxtEncodeDxt5Block, dxtDecodeDxt5Block},
      {"DXT3 gradients", 0, 4, 4, 12, 5.0, dxtEncodeDxt3Block, dxtDecodeDxt3Block},
      {"one channel gradients", 0, 1, 1, 3, 2.0, dxtEncodeOneChannelBlock, dxtDecodeOneChannelBlock},
      {"two channels gradients", 0, 2, 2, 3, 2.0, dxtEncodeTwoChannelBlock, dxtDecodeTwoChannelBlock},
      {"two channels noise", 1, 2, 2, 24, 8.0, dxtEncodeTwoChannelBlock, dxtDecodeTwoChannelBlock},
  };
  for (const Row& r : rows) {
    const Errors e = roundTrip(referenceImage(r.kind), r.components, 0, r.compare, r.enc, r.dec);
    EXPECT_LE(e.max, r.maxBound) << r.what;
    EXPECT_LE(e.rms, r.rmsBound) << r.what;
  }
  // DXT1 with punch-through: opaque texels within the colour bound, the
  // transparent ones decode to alpha 0.
  const Image edges = referenceImage(2);
  const Errors e = roundTrip(edges, 4, 8, 3, dxtEncodeDxt1RgbaBlock, dxtDecodeDxt1RgbaBlock);
  EXPECT_LE(e.max, 250);  // transparent texels decode black
  for (int by = 0; by < 16; by += 4) {
    uint8_t src[64], block[8], out[64];
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 4; ++c) src[4 * k + c] = edges.rgba[((by + k / 4) * 16 + k % 4) * 4 + c];
    dxtEncodeDxt1RgbaBlock(src, 4, block);
    dxtDecodeDxt1RgbaBlock(block, out);
    for (int k = 0; k < 16; ++k) {
      EXPECT_EQ(out[4 * k + 3], src[4 * k + 3] < 128 ? 0 : 255) << k;
      if (src[4 * k + 3] >= 128)
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(out[4 * k + c] - src[4 * k + c]), 6) << k;
    }
  }
}

// Signed level halves keep their sign through a round trip.
TEST(BlockEncode, SignedChannelsRoundTrip) {
  std::vector<uint8_t> src(32);
  for (int k = 0; k < 16; ++k) {
    src[2 * k] = static_cast<uint8_t>(static_cast<int8_t>(-100 + 12 * k));
    src[2 * k + 1] = static_cast<uint8_t>(static_cast<int8_t>(60 - 3 * k));
  }
  std::array<uint8_t, 16> b{};
  dxtEncodeSignedTwoChannelBlock(src.data(), 4, b.data());
  std::vector<uint8_t> out(32);
  dxtDecodeSignedTwoChannelBlock(b.data(), out.data());
  for (int i = 0; i < 32; ++i) EXPECT_LE(std::abs(static_cast<int8_t>(out[i]) - static_cast<int8_t>(src[i])), 10) << i;
}

// Encodes of different blocks on several threads at once give the bytes a
// single thread gives (each fit keeps its own working storage).
TEST(BlockEncode, ConcurrentEncodesAgreeWithSerialOnes) {
  const Image im = referenceImage(1);
  std::vector<std::array<uint8_t, 16>> serial(16);
  auto encodeAll = [&](std::vector<std::array<uint8_t, 16>>& out) {
    for (int b = 0; b < 16; ++b) {
      uint8_t src[64];
      const int bx = (b % 4) * 4, by = (b / 4) * 4;
      for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 4; ++c) src[4 * k + c] = im.rgba[((by + k / 4) * 16 + bx + k % 4) * 4 + c];
      dxtEncodeDxt5Block(src, 4, out[b].data());
    }
  };
  encodeAll(serial);
  std::vector<std::vector<std::array<uint8_t, 16>>> results(6, std::vector<std::array<uint8_t, 16>>(16));
  std::vector<std::thread> threads;
  for (auto& r : results)
    threads.emplace_back([&] {
      for (int round = 0; round < 20; ++round) encodeAll(r);
    });
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, serial);
}

}  // namespace
}  // namespace zticd
