// Texel fetches of the block-compressed layouts: each decodes only the one
// texel it is asked for from its 4x4 block. Coordinates outside the image
// (clamp-to-border passes -1 and the width or height) take the border
// colour, as the plain layouts do, instead of reading beyond the storage.
#include <type_traits>

#include "pixel/texel_fetch_common.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

// The block holding texel (x, y), or null outside the image.
const uint8_t* blockOf(const TextureLevel* level, int32_t y, int32_t x, int32_t blockBytes) {
  // Testing first also keeps the divisions and masks below on non-negative coordinates. Every
  // caller must handle the null before decoding.
  if (x < 0 || y < 0 || x >= level->innerWidth || y >= level->innerHeight) return nullptr;
  // Rounded up, because a partly covered block is still stored whole: a width of 5 takes two
  // blocks.
  const int64_t blocksPerRow = (static_cast<int64_t>(level->innerWidth) + 3) / 4;
  // For width 10 there are three blocks per row, so y = 5, x = 9 lies in block 1 * 3 + 2 = 5, at
  // byte 40 when blocks have 8 bytes.
  const int64_t index = (y / 4) * blocksPerRow + x / 4;
  return level->storage + index * blockBytes;
}

// Colour half: the endpoints expanded without truncation, blended, and
// truncated at the end. Returns false for index 3 of a three-colour block
// (black).
bool colorTexel(const uint8_t* half, int32_t y, int32_t x, bool threeColorAllowed, uint8_t* o) {
  const uint32_t c0 = pxRead16(half);
  const uint32_t c1 = pxRead16(half + 2);
  // Each row of the block has one index byte, two bits per texel, with the leftmost texel in the
  // lowest bits.
  const uint32_t index = (half[4 + (y & 3)] >> (2 * (x & 3))) & 3;
  const double e0[3] = {(c0 >> 11) * kPxScale5, ((c0 >> 5) & 0x3F) * kPxScale6, (c0 & 0x1F) * kPxScale5};
  const double e1[3] = {(c1 >> 11) * kPxScale5, ((c1 >> 5) & 0x3F) * kPxScale6, (c1 & 0x1F) * kPxScale5};
  // The order of the raw 16-bit endpoints selects the mode, and equal endpoints give three
  // colours. DXT3 and DXT5 disallow that mode, so their order has no effect.
  const bool fourColors = !threeColorAllowed || c0 > c1;
  for (int c = 0; c < 3; ++c) {
    double v;
    switch (index) {
      case 0: v = e0[c]; break;
      case 1: v = e1[c]; break;
      // With red fields 16 and 0, e0 is about 131.6 and the four-colour blend gives 87. In
      // three-colour mode the midpoint of the same two values gives 65.
      case 2: v = fourColors ? (2.0 * e0[c] + e1[c]) / 3.0 : (e0[c] + e1[c]) * 0.5; break;
      default: v = fourColors ? (e0[c] + 2.0 * e1[c]) / 3.0 : 0.0; break;
    }
    o[c] = static_cast<uint8_t>(static_cast<int32_t>(v));
  }
  // Only dxt1a uses the result, turning false into a transparent texel; the other callers drop it.
  return fourColors || index != 3;
}

// Level block: the palette on the stack, then the texel's 3-bit index.
template <typename T>
T levelTexel(const uint8_t* block, int32_t y, int32_t x) {
  // The cast to T decides the sign before the endpoints are compared: 0xFF is 255 for uint8_t and
  // -1 for int8_t, which can change the palette chosen.
  const int32_t l0 = static_cast<T>(block[0]);
  const int32_t l1 = static_cast<T>(block[1]);
  int32_t p[8] = {l0, l1, 0, 0, 0, 0, 0, 0};
  if (l0 > l1) {
    // Six blends fill p[2] to p[7]. For 100 and 30 the first is (600 + 30 + 3) / 7 = 90; the 3
    // rounds the unsigned case to nearest.
    for (int32_t i = 1; i <= 6; ++i) p[i + 1] = ((7 - i) * l0 + i * l1 + 3) / 7;
  } else {
    // Equal endpoints come here too. Four blends fill p[2] to p[5], and the last two entries hold
    // the ends of the range. For 10 and 60 the first blend is (40 + 60 + 2) / 5 = 20.
    for (int32_t i = 1; i <= 4; ++i) p[i + 1] = ((5 - i) * l0 + i * l1 + 2) / 5;
    p[6] = std::is_signed_v<T> ? -128 : 0;
    p[7] = std::is_signed_v<T> ? 127 : 255;
  }
  uint64_t bits = 0;
  // The sixteen 3-bit indices are joined into one 48-bit number because some cross a byte: texel
  // (2, 0) uses bits 6 to 8.
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  const uint32_t index = static_cast<uint32_t>(bits >> (3 * (4 * (y & 3) + (x & 3)))) & 7;
  return static_cast<T>(p[index]);
}

inline uint8_t unsignedLevel(const uint8_t* block, int32_t y, int32_t x) { return levelTexel<uint8_t>(block, y, x); }
// Keeps the bit pattern, so -128 leaves as 0x80.
inline uint8_t signedLevel(const uint8_t* block, int32_t y, int32_t x) {
  return static_cast<uint8_t>(levelTexel<int8_t>(block, y, x));
}

// Works in place on blended colour, so it must run after colorTexel; alpha is left alone.
void srgbRgb(uint8_t* o) {
  o[0] = srgbDecodeTable[o[0]];
  o[1] = srgbDecodeTable[o[1]];
  o[2] = srgbDecodeTable[o[2]];
}

// Writes no alpha on either path, and an index 3 in three-colour mode is plain black. The border
// colour is not sRGB-decoded.
void dxt1(const TextureLevel* level, const TextureObject* texture, int32_t y, int32_t x, uint8_t* o, bool srgb) {
  const uint8_t* b = blockOf(level, y, x, 8);
  if (!b) return pxBorderRgb(texture->params.borderColor, o);
  colorTexel(b, y, x, true, o);
  if (srgb) srgbRgb(o);
}

// Same blocks as dxt1, but the three-colour index 3 gets alpha 0 and every other texel 255.
void dxt1a(const TextureLevel* level, const TextureObject* texture, int32_t y, int32_t x, uint8_t* o, bool srgb) {
  const uint8_t* b = blockOf(level, y, x, 8);
  if (!b) return pxBorderRgba(texture->params.borderColor, o);
  o[3] = colorTexel(b, y, x, true, o) ? 255 : 0;
  if (srgb) srgbRgb(o);
}

void dxt3(const TextureLevel* level, const TextureObject* texture, int32_t y, int32_t x, uint8_t* o, bool srgb) {
  const uint8_t* b = blockOf(level, y, x, 16);
  if (!b) return pxBorderRgba(texture->params.borderColor, o);
  // In the 16-byte layouts the alpha half comes first and the colour half starts at byte 8.
  colorTexel(b + 8, y, x, false, o);
  // Explicit alpha: two bytes per row, four bits per texel. Row 2 is read from bytes 4 and 5, and
  // a nibble of 9 becomes 153.
  const uint32_t row = pxRead16(b + 2 * (y & 3));
  o[3] = static_cast<uint8_t>(((row >> (4 * (x & 3))) & 0xF) * 17);
  if (srgb) srgbRgb(o);
}

void dxt5(const TextureLevel* level, const TextureObject* texture, int32_t y, int32_t x, uint8_t* o, bool srgb) {
  const uint8_t* b = blockOf(level, y, x, 16);
  if (!b) return pxBorderRgba(texture->params.borderColor, o);
  colorTexel(b + 8, y, x, false, o);
  // Alpha is coded like a single-channel level block, so it shares that decoder.
  o[3] = unsignedLevel(b, y, x);
  if (srgb) srgbRgb(o);
}

}  // namespace

// The slice parameter is unnamed because these fetches ignore it; it stays so that the signature
// fits the table's pointer type.
#define PX_FETCH_ARGS \
  const TextureLevel *level, const TextureObject *texture, int32_t, int32_t y, int32_t x, uint8_t *texel

// The last argument picks sRGB decoding: the four sRGB functions further down share these decoders
// and differ only in that flag.
void pxTexelDXT1_2D(PX_FETCH_ARGS) { dxt1(level, texture, y, x, texel, false); }
void pxTexelDXT1A_2D(PX_FETCH_ARGS) { dxt1a(level, texture, y, x, texel, false); }
void pxTexelDXT3_2D(PX_FETCH_ARGS) { dxt3(level, texture, y, x, texel, false); }
void pxTexelDXT5_2D(PX_FETCH_ARGS) { dxt5(level, texture, y, x, texel, false); }
void pxTexelSrgbDXT1_2D(PX_FETCH_ARGS) { dxt1(level, texture, y, x, texel, true); }
void pxTexelSrgbDXT1A_2D(PX_FETCH_ARGS) { dxt1a(level, texture, y, x, texel, true); }
void pxTexelSrgbDXT3_2D(PX_FETCH_ARGS) { dxt3(level, texture, y, x, texel, true); }
void pxTexelSrgbDXT5_2D(PX_FETCH_ARGS) { dxt5(level, texture, y, x, texel, true); }

void pxTexelLATC1_2D(PX_FETCH_ARGS) {
  const uint8_t* b = blockOf(level, y, x, 8);
  if (!b) return pxBorderRgba(texture->params.borderColor, texel);
  texel[0] = texel[1] = texel[2] = unsignedLevel(b, y, x);
  texel[3] = 255;
}

// In the signed layouts 127 stands for 1.0, so it is the opaque alpha here, where the unsigned
// form writes 255.
void pxTexelLATC1S_2D(PX_FETCH_ARGS) {
  const uint8_t* b = blockOf(level, y, x, 8);
  if (!b) return pxBorderSignedRgba(texture->params.borderColor, texel);
  texel[0] = texel[1] = texel[2] = signedLevel(b, y, x);
  texel[3] = 127;
}

// Two independent level blocks, luminance first and alpha 8 bytes later, each with its own
// endpoints and indices.
void pxTexelLATC2_2D(PX_FETCH_ARGS) {
  const uint8_t* b = blockOf(level, y, x, 16);
  if (!b) return pxBorderRgba(texture->params.borderColor, texel);
  texel[0] = texel[1] = texel[2] = unsignedLevel(b, y, x);
  texel[3] = unsignedLevel(b + 8, y, x);
}

void pxTexelLATC2S_2D(PX_FETCH_ARGS) {
  const uint8_t* b = blockOf(level, y, x, 16);
  if (!b) return pxBorderSignedRgba(texture->params.borderColor, texel);
  texel[0] = texel[1] = texel[2] = signedLevel(b, y, x);
  texel[3] = signedLevel(b + 8, y, x);
}

// The single channel goes to red only; LATC1 decodes the same kind of block but spreads it over
// all three colours.
void pxTexelRGTC1_2D(PX_FETCH_ARGS) {
  const uint8_t* b = blockOf(level, y, x, 8);
  if (!b) return pxBorderRgba(texture->params.borderColor, texel);
  texel[0] = unsignedLevel(b, y, x);
  texel[1] = texel[2] = 0;
  texel[3] = 255;
}

void pxTexelRGTC1S_2D(PX_FETCH_ARGS) {
  const uint8_t* b = blockOf(level, y, x, 8);
  if (!b) return pxBorderSignedRgba(texture->params.borderColor, texel);
  texel[0] = signedLevel(b, y, x);
  texel[1] = texel[2] = 0;
  texel[3] = 127;
}

void pxTexelRGTC2_2D(PX_FETCH_ARGS) {
  const uint8_t* b = blockOf(level, y, x, 16);
  if (!b) return pxBorderRgba(texture->params.borderColor, texel);
  texel[0] = unsignedLevel(b, y, x);
  texel[1] = unsignedLevel(b + 8, y, x);
  texel[2] = 0;
  texel[3] = 255;
}

// Red and green come from two signed blocks in that order. The absent blue is 0 and alpha is 127.
void pxTexelRGTC2S_2D(PX_FETCH_ARGS) {
  const uint8_t* b = blockOf(level, y, x, 16);
  if (!b) return pxBorderSignedRgba(texture->params.borderColor, texel);
  texel[0] = signedLevel(b, y, x);
  texel[1] = signedLevel(b + 8, y, x);
  texel[2] = 0;
  texel[3] = 127;
}

#undef PX_FETCH_ARGS

}  // namespace zticd
