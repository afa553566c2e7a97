// Bands of four texel rows around block-compressed rows: a row of blocks
// decoded into a band and a band encoded into a row of blocks, gathering
// four separated source rows, scattering a band over four target rows, and
// the byte texels of a band to and from the working form. A band holds
// spanPixels texels (four rows of width); only the low 8 bits of a packed
// value are stored.
#include "pixel/block_rows.h"

#include <cstring>

#include "context/gl_context.h"
#include "pixel/block_codec.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// Texel components of a block type: 3 for DXT1 RGB, 4 for the other DXT
// types, 1 for the one-channel and 2 for the two-channel types.
int32_t texelComponents(int32_t type) {
  // An unlisted type yields 0, which makes the element count of the byte conversions 0, so they
  // touch neither buffer.
  switch (type) {
    case 0x1FFFFF: return 3;
    case 0x2FFFFF: case 0x3FFFFF: case 0x4FFFFF: return 4;
    case 0x5FFFFF: case 0x6FFFFF: case 0x9FFFFF: case 0xAFFFFF: return 1;
    case 0x7FFFFF: case 0x8FFFFF: case 0xBFFFFF: case 0xCFFFFF: return 2;
    default: return 0;
  }
}

// Converting an out-of-range double to an integer is undefined in C++, so NaN becomes 0 and the
// ends saturate before the cast. The upper literal rounds to 2 to the 63rd, hence >= and not >.
inline int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// The component count comes from the source type and the product is taken in 64 bits, so a large
// span does not overflow.
void unpackUnsigned(const PixelTransfer* t, const void* in, void* out) {
  const uint8_t* s = static_cast<const uint8_t*>(in);
  float* d = static_cast<float*>(out);
  const int64_t n = static_cast<int64_t>(t->spanPixels) * texelComponents(t->srcType);
  for (int64_t i = 0; i < n; ++i) d[i] = icdUbyteToFloatTable[s[i]];
}

void unpackSigned(const PixelTransfer* t, const void* in, void* out) {
  const int8_t* s = static_cast<const int8_t*>(in);
  float* d = static_cast<float*>(out);
  const int64_t n = static_cast<int64_t>(t->spanPixels) * texelComponents(t->srcType);
  // -128 would come out just below -1, so it shares -1 with -127.
  for (int64_t i = 0; i < n; ++i) d[i] = s[i] == -128 ? -1.0f : static_cast<float>(s[i] / 127.0);
}

// The rounding rule f returns a 64-bit integer of which the low byte is kept, so values wrap and
// do not saturate: 1.01 under unsignedByte gives 258 and is stored as 2. The component count
// follows the target type.
template <typename F>
void packBytes(const PixelTransfer* t, const void* in, void* out, F f) {
  const float* s = static_cast<const float*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int64_t n = static_cast<int64_t>(t->spanPixels) * texelComponents(t->targetType);
  for (int64_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(f(static_cast<double>(s[i])));
}

// Rounds to nearest for non-negative values: 0.5 gives 127.5 + 0.5, so 128.
inline int64_t unsignedByte(double v) { return trunc64(v * 255.0 + 0.5); }
// Spreads -1 to 1 over -128 to 127 and truncates toward zero: 1 gives 127, -1 gives -128, and 0
// gives -0.5, which becomes 0.
inline int64_t signedByte(double v) { return trunc64((v * 255.0 - 1.0) / 2.0); }

// One block family: its texel and block bytes and its codec.
struct BlockFamily {
  // The tile between the two functions is 16 texels, row by row without padding, so texelBytes has
  // to equal the texel size the codec uses. decodeRow and encodeRow rely on this for their
  // offsets.
  int32_t texelBytes, blockBytes;
  void (*decode)(const uint8_t* block, uint8_t* tile);
  void (*encode)(const uint8_t* tile, int32_t validWidth, uint8_t* block);
};

// The 8-byte families hold one colour or level half; the 16-byte ones hold two. The widest texel
// is 4 bytes, which makes the 64-byte tiles below just large enough.
constexpr BlockFamily kDxt1Rgb{3, 8, dxtDecodeDxt1RgbBlock, dxtEncodeDxt1RgbBlock};
constexpr BlockFamily kDxt1Rgba{4, 8, dxtDecodeDxt1RgbaBlock, dxtEncodeDxt1RgbaBlock};
constexpr BlockFamily kDxt3{4, 16, dxtDecodeDxt3Block, dxtEncodeDxt3Block};
constexpr BlockFamily kDxt5{4, 16, dxtDecodeDxt5Block, dxtEncodeDxt5Block};
constexpr BlockFamily kOneChannel{1, 8, dxtDecodeOneChannelBlock, dxtEncodeOneChannelBlock};
constexpr BlockFamily kSignedOneChannel{1, 8, dxtDecodeSignedOneChannelBlock, dxtEncodeSignedOneChannelBlock};
constexpr BlockFamily kTwoChannel{2, 16, dxtDecodeTwoChannelBlock, dxtEncodeTwoChannelBlock};
constexpr BlockFamily kSignedTwoChannel{2, 16, dxtDecodeSignedTwoChannelBlock, dxtEncodeSignedTwoChannelBlock};

// A row of blocks to a band: the last block clipped to the width.
void decodeRow(const PixelTransfer* t, const BlockFamily& f, const void* in, void* out) {
  // Also keeps a negative width from becoming a huge size_t in the row size.
  if (t->width <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  // Rounds up: a width of 10 takes three blocks, and the last supplies 10 - 8 = 2 columns.
  const int32_t blocks = (t->width + 3) / 4;
  const size_t row = static_cast<size_t>(t->width) * f.texelBytes;
  uint8_t tile[64];
  for (int32_t j = 0; j < blocks; ++j) {
    // Decoding goes through a tile because a codec writes all 16 texels; writing straight into the
    // band would run past the row end in a partial block.
    f.decode(s + static_cast<ptrdiff_t>(j) * f.blockBytes, tile);
    const int32_t w = j == blocks - 1 ? t->width - 4 * (blocks - 1) : 4;
    // All four rows are written even if the image ends sooner, so the band needs room for four
    // full rows.
    for (int r = 0; r < 4; ++r)
      std::memcpy(d + r * row + static_cast<size_t>(j) * 4 * f.texelBytes, tile + r * 4 * f.texelBytes,
                  static_cast<size_t>(w) * f.texelBytes);
  }
}

// A band to a row of blocks: a last partial block repeats its columns.
void encodeRow(const PixelTransfer* t, const BlockFamily& f, const void* in, void* out) {
  if (t->width <= 0) return;
  const uint8_t* s = static_cast<const uint8_t*>(in);
  uint8_t* d = static_cast<uint8_t*>(out);
  const int32_t full = t->width / 4, w = t->width % 4;
  const size_t row = static_cast<size_t>(t->width) * f.texelBytes;
  const size_t tb = static_cast<size_t>(f.texelBytes);
  uint8_t tile[64];
  // Collects one 4x4 tile from the band. With a width of 10 the last tile starts at column 8 and
  // takes columns 8, 9, 8, 9. valid must not be 0, as it is the divisor.
  auto fill = [&](int32_t first, int32_t valid) {
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k)
        std::memcpy(tile + (r * 4 + k) * tb, s + r * row + (static_cast<size_t>(first) + k % valid) * tb, tb);
  };
  for (int32_t j = 0; j < full; ++j, d += f.blockBytes) {
    fill(4 * j, 4);
    f.encode(tile, 4, d);
  }
  if (w > 0) {
    fill(4 * full, w);
    // The encoder is told the true width, so the repeated columns fill the tile without weighing
    // on the fit.
    f.encode(tile, w, d);
  }
}

}  // namespace

// Defines both directions of a family as span stages. Taking the family once keeps the block and
// texel sizes of a decode and encode pair equal; the context argument is unused.
#define PX_BLOCK_ROWS(decodeName, encodeName, family)                                          \
  void decodeName(GlContext*, PixelTransfer* t, const void* in, void* out) { decodeRow(t, family, in, out); } \
  void encodeName(GlContext*, PixelTransfer* t, const void* in, void* out) { encodeRow(t, family, in, out); }
PX_BLOCK_ROWS(pxDecodeDxt1RgbRows, pxEncodeDxt1RgbRows, kDxt1Rgb)
PX_BLOCK_ROWS(pxDecodeDxt1RgbaRows, pxEncodeDxt1RgbaRows, kDxt1Rgba)
PX_BLOCK_ROWS(pxDecodeDxt3Rows, pxEncodeDxt3Rows, kDxt3)
PX_BLOCK_ROWS(pxDecodeDxt5Rows, pxEncodeDxt5Rows, kDxt5)
PX_BLOCK_ROWS(pxDecodeOneChannelRows, pxEncodeOneChannelRows, kOneChannel)
PX_BLOCK_ROWS(pxDecodeSignedOneChannelRows, pxEncodeSignedOneChannelRows, kSignedOneChannel)
PX_BLOCK_ROWS(pxDecodeTwoChannelRows, pxEncodeTwoChannelRows, kTwoChannel)
PX_BLOCK_ROWS(pxDecodeSignedTwoChannelRows, pxEncodeSignedTwoChannelRows, kSignedTwoChannel)
#undef PX_BLOCK_ROWS

void pxGatherFourRows(GlContext*, PixelTransfer* t, const void* in, void* out) {
  // The band that results is tight, with the source's row padding left out. A row's bytes come
  // from the source component count and element size, so this works for texels in any form, bytes
  // or floats.
  if (t->width <= 0) return;
  const size_t row = static_cast<size_t>(t->width) * t->srcComponents * t->srcElementBytes;
  for (int r = 0; r < 4; ++r)
    std::memcpy(static_cast<uint8_t*>(out) + r * row, static_cast<const uint8_t*>(in) + static_cast<ptrdiff_t>(r) * t->srcRowStride, row);
}

// The reverse of pxGatherFourRows: rows lie tight in the band and land targetRowStride bytes
// apart. Bytes between the end of a row and the next stride are not written.
void pxScatterFourRows(GlContext*, PixelTransfer* t, const void* in, void* out) {
  if (t->width <= 0) return;
  const size_t row = static_cast<size_t>(t->width) * t->targetComponents * t->targetElementBytes;
  for (int r = 0; r < 4; ++r)
    std::memcpy(static_cast<uint8_t*>(out) + static_cast<ptrdiff_t>(r) * t->targetRowStride, static_cast<const uint8_t*>(in) + r * row, row);
}

// The unsigned families need no code of their own, since the source type in the descriptor already
// gives the components per texel.
void pxUnpackDxtBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackUnsigned(t, in, out); }
void pxUnpackLatcBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackUnsigned(t, in, out); }
void pxUnpackRgtcBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackUnsigned(t, in, out); }
// Signed bytes go through a division by 127 and not through the unsigned table.
void pxUnpackSignedLatcBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackSigned(t, in, out); }
void pxUnpackSignedRgtcBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { unpackSigned(t, in, out); }

// As with unpacking, one and two channels differ only by the type in the descriptor, here the
// target type.
void pxPackDxtBytes(GlContext*, PixelTransfer* t, const void* in, void* out) { packBytes(t, in, out, unsignedByte); }
void pxPackOneChannelBytes(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packBytes(t, in, out, unsignedByte);
}
void pxPackTwoChannelBytes(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packBytes(t, in, out, unsignedByte);
}
// Same loop as the unsigned stages with the signed rounding; the byte stored is the two's
// complement pattern that encodeLevels reads back as int8_t.
void pxPackSignedOneChannelBytes(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packBytes(t, in, out, signedByte);
}
void pxPackSignedTwoChannelBytes(GlContext*, PixelTransfer* t, const void* in, void* out) {
  packBytes(t, in, out, signedByte);
}

}  // namespace zticd
