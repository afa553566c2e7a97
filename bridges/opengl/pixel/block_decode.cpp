// Block decoders: a palette on the stack per block, then every texel's
// index mapped through it.
#include <cstring>
#include <type_traits>

#include "pixel/block_codec.h"

namespace zticd {

namespace {

inline uint32_t read16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }

// A 5:6:5 field rounded to 8 bits.
inline int32_t expand5(uint32_t v) { return static_cast<int32_t>(v * 255.0 / 31.0 + 0.5); }
inline int32_t expand6(uint32_t v) { return static_cast<int32_t>(v * 255.0 / 63.0 + 0.5); }

// Colour palette: four entries of R, G, B, A. DXT3 and DXT5 colour halves
// are always read as four colours.
void colorPalette(const uint8_t* half, bool threeColorAllowed, uint8_t pal[4][4]) {
  const uint32_t c0 = read16(half);
  const uint32_t c1 = read16(half + 2);
  const int32_t a[3] = {expand5(c0 >> 11), expand6((c0 >> 5) & 0x3F), expand5(c0 & 0x1F)};
  const int32_t b[3] = {expand5(c1 >> 11), expand6((c1 >> 5) & 0x3F), expand5(c1 & 0x1F)};
  const bool four = !threeColorAllowed || c0 > c1;
  for (int c = 0; c < 3; ++c) {
    pal[0][c] = static_cast<uint8_t>(a[c]);
    pal[1][c] = static_cast<uint8_t>(b[c]);
    if (four) {
      pal[2][c] = static_cast<uint8_t>((2 * a[c] + b[c] + 1) / 3);
      pal[3][c] = static_cast<uint8_t>((a[c] + 2 * b[c] + 1) / 3);
    } else {
      pal[2][c] = static_cast<uint8_t>((a[c] + b[c]) / 2);
      pal[3][c] = 0;
    }
  }
  pal[0][3] = pal[1][3] = pal[2][3] = 255;
  pal[3][3] = four ? 255 : 0;
}

// Texel k's 2-bit index: row k / 4's byte, column k % 4 lowest first.
inline uint32_t colorIndex(const uint8_t* half, int k) { return (half[4 + k / 4] >> (2 * (k % 4))) & 3; }

void decodeColor(const uint8_t* half, bool threeColorAllowed, int components, uint8_t* out) {
  uint8_t pal[4][4];
  colorPalette(half, threeColorAllowed, pal);
  for (int k = 0; k < 16; ++k) std::memcpy(out + k * components, pal[colorIndex(half, k)], components);
}

// Level block: eight levels when l0 > l1, else six and the two extremes.
// Signed blocks compare and interpolate as signed numbers.
template <typename T>
void decodeLevels(const uint8_t* block, uint8_t* out, int stride) {
  const int32_t a0 = static_cast<T>(block[0]);
  const int32_t a1 = static_cast<T>(block[1]);
  int32_t pal[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
  if (a0 > a1) {
    for (int32_t k = 2; k < 8; ++k) pal[k] = ((8 - k) * a0 + (k - 1) * a1 + 3) / 7;
  } else {
    for (int32_t k = 2; k < 6; ++k) pal[k] = ((6 - k) * a0 + (k - 1) * a1 + 2) / 5;
    pal[6] = std::is_signed_v<T> ? -128 : 0;
    pal[7] = std::is_signed_v<T> ? 127 : 255;
  }
  for (int group = 0; group < 2; ++group) {
    const uint8_t* g = block + 2 + 3 * group;
    const uint32_t bits = static_cast<uint32_t>(g[0]) | static_cast<uint32_t>(g[1]) << 8 |
                          static_cast<uint32_t>(g[2]) << 16;
    for (int i = 0; i < 8; ++i) out[(8 * group + i) * stride] = static_cast<uint8_t>(pal[(bits >> (3 * i)) & 7]);
  }
}

}  // namespace

void dxtDecodeDxt1RgbBlock(const uint8_t* block, uint8_t* out) { decodeColor(block, true, 3, out); }
void dxtDecodeDxt1RgbaBlock(const uint8_t* block, uint8_t* out) { decodeColor(block, true, 4, out); }

void dxtDecodeDxt3Block(const uint8_t* block, uint8_t* out) {
  decodeColor(block + 8, false, 4, out);
  for (int k = 0; k < 16; ++k) {
    const uint32_t n = (block[k / 2] >> (4 * (k & 1))) & 0xF;
    out[4 * k + 3] = static_cast<uint8_t>(n * 17);
  }
}

void dxtDecodeDxt5Block(const uint8_t* block, uint8_t* out) {
  decodeColor(block + 8, false, 4, out);
  decodeLevels<uint8_t>(block, out + 3, 4);
}

void dxtDecodeOneChannelBlock(const uint8_t* block, uint8_t* out) { decodeLevels<uint8_t>(block, out, 1); }
void dxtDecodeSignedOneChannelBlock(const uint8_t* block, uint8_t* out) { decodeLevels<int8_t>(block, out, 1); }

void dxtDecodeTwoChannelBlock(const uint8_t* block, uint8_t* out) {
  decodeLevels<uint8_t>(block, out, 2);
  decodeLevels<uint8_t>(block + 8, out + 1, 2);
}

void dxtDecodeSignedTwoChannelBlock(const uint8_t* block, uint8_t* out) {
  decodeLevels<int8_t>(block, out, 2);
  decodeLevels<int8_t>(block + 8, out + 1, 2);
}

}  // namespace zticd
