// Texel fetches of the uncompressed layouts: the range test and addressing
// shared by every family, the border colour outside the image, and one
// conversion of a stored texel to four bytes per family.
#include <cstring>

#include "pixel/texel_fetch_common.h"
#include "pixel/texture_formats.h"

namespace zticd {

// Turns one stored texel of an uncompressed texture level into output bytes ordered red, green,
// blue, alpha. Small family structs supply the texel size, the conversion and the border colour,
// and four function templates work out the address and call them. The unbordered templates test
// the coordinates first and answer from the border colour outside the image, while the bordered
// ones test nothing and step over the stored border. Macros stamp out the named functions that the
// format table points to. A conversion may leave output bytes unwritten, and those keep the
// caller's values. The decode table below also serves the sRGB block layouts.
const uint8_t srgbDecodeTable[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3,
    3, 3, 4, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6, 7,
    7, 7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12,
    13, 13, 13, 14, 14, 15, 15, 16, 16, 16, 17, 17, 18, 18, 19, 19,
    20, 20, 21, 22, 22, 23, 23, 24, 24, 25, 26, 26, 27, 27, 28, 29,
    29, 30, 31, 31, 32, 33, 33, 34, 35, 36, 36, 37, 38, 38, 39, 40,
    41, 42, 42, 43, 44, 45, 46, 47, 47, 48, 49, 50, 51, 52, 53, 54,
    55, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 70,
    71, 72, 73, 74, 75, 76, 77, 78, 80, 81, 82, 83, 84, 85, 87, 88,
    89, 90, 92, 93, 94, 95, 97, 98, 99, 101, 102, 103, 105, 106, 107, 109,
    110, 112, 113, 114, 116, 117, 119, 120, 122, 123, 125, 126, 128, 129, 131, 132,
    134, 135, 137, 139, 140, 142, 144, 145, 147, 148, 150, 152, 153, 155, 157, 159,
    160, 162, 164, 166, 167, 169, 171, 173, 175, 176, 178, 180, 182, 184, 186, 188,
    190, 192, 193, 195, 197, 199, 201, 203, 205, 207, 209, 211, 213, 215, 218, 220,
    222, 224, 226, 228, 230, 232, 235, 237, 239, 241, 243, 245, 248, 250, 252, 255,
};

namespace {

// Single-precision values nearest 255 / (2^n - 1), used in double precision.
constexpr double k6 = kPxScale6;
// For ten-bit channels: 512 * k10 is about 127.62, which scaled cuts to 127.
constexpr double k10 = 1045501.0 / 4194304.0;
constexpr double k16 = 16711935.0 / 4294967296.0;

// Truncates instead of rounding, so these bytes can differ by one from a rounding path. The cast
// goes through int32_t because v * k is a double, and callers pass only values whose product fits
// a byte.
inline uint8_t scaled(uint32_t v, double k) { return static_cast<uint8_t>(static_cast<int32_t>(v * k)); }

// One family: the bytes of a stored texel, its conversion, and the channels
// it takes from the border colour.
struct A8 {
  // The templates multiply the texel index by kBytes to get a byte offset, so it has to agree with
  // bitsPerTexel in the family's format record.
  static constexpr int kBytes = 1;
  // Writes alpha alone; the three colour bytes stay as the caller left them.
  static void texel(const uint8_t* p, uint8_t* o) { o[3] = p[0]; }
  static void border(const float* c, uint8_t* o) { o[3] = pxBorderByte(c[3]); }
};
struct L8 {
  static constexpr int kBytes = 1;
  // The mirror case of A8: alpha is left untouched here and in border.
  static void texel(const uint8_t* p, uint8_t* o) { o[0] = o[1] = o[2] = p[0]; }
  static void border(const float* c, uint8_t* o) { o[0] = o[1] = o[2] = pxBorderByte(c[0]); }
};
struct I8 {
  static constexpr int kBytes = 1;
  static void texel(const uint8_t* p, uint8_t* o) { o[0] = o[1] = o[2] = o[3] = p[0]; }
  // Intensity takes red for all four bytes, so the border colour's own alpha is not used.
  static void border(const float* c, uint8_t* o) { o[0] = o[1] = o[2] = o[3] = pxBorderByte(c[0]); }
};
struct A16 {
  static constexpr int kBytes = 2;
  static void texel(const uint8_t* p, uint8_t* o) { o[3] = scaled(pxRead16(p), k16); }
  // The border colour is a float whatever the storage width, so the 16-bit families reuse the
  // 8-bit border code and give the same bytes.
  static void border(const float* c, uint8_t* o) { A8::border(c, o); }
};
struct L16 {
  static constexpr int kBytes = 2;
  static void texel(const uint8_t* p, uint8_t* o) { o[0] = o[1] = o[2] = scaled(pxRead16(p), k16); }
  static void border(const float* c, uint8_t* o) { L8::border(c, o); }
};
struct I16 {
  static constexpr int kBytes = 2;
  static void texel(const uint8_t* p, uint8_t* o) { o[0] = o[1] = o[2] = o[3] = scaled(pxRead16(p), k16); }
  static void border(const float* c, uint8_t* o) { I8::border(c, o); }
};
// Luminance to red, green and blue, alpha to alpha.
inline void luminanceAlphaBorder(const float* c, uint8_t* o) {
  o[0] = o[1] = o[2] = pxBorderByte(c[0]);
  o[3] = pxBorderByte(c[3]);
}
struct L4A4 {
  static constexpr int kBytes = 1;
  static void texel(const uint8_t* p, uint8_t* o) {
    // Multiplying by 17 repeats a nibble in both halves of the byte, so 0 gives 0 and 15 gives
    // 255. A stored 0x3C yields luminance 12 * 17 = 204 and alpha 3 * 17 = 51.
    o[0] = o[1] = o[2] = static_cast<uint8_t>((p[0] & 0xF) * 17);
    o[3] = static_cast<uint8_t>((p[0] >> 4) * 17);
  }
  static void border(const float* c, uint8_t* o) { luminanceAlphaBorder(c, o); }
};
struct L8A8 {
  static constexpr int kBytes = 2;
  static void texel(const uint8_t* p, uint8_t* o) {
    o[0] = o[1] = o[2] = p[0];
    o[3] = p[1];
  }
  static void border(const float* c, uint8_t* o) { luminanceAlphaBorder(c, o); }
};
struct L16A16 {
  static constexpr int kBytes = 4;
  static void texel(const uint8_t* p, uint8_t* o) {
    // One read fetches both channels: luminance is the low half of the word and alpha the high
    // half, matching the masks of record 37.
    const uint32_t w = pxRead32(p);
    o[0] = o[1] = o[2] = scaled(w & 0xFFFF, k16);
    o[3] = scaled(w >> 16, k16);
  }
  static void border(const float* c, uint8_t* o) { luminanceAlphaBorder(c, o); }
};
struct RGB565 {
  static constexpr int kBytes = 2;
  static void texel(const uint8_t* p, uint8_t* o) {
    // Red sits in the top five bits. For 0x8410 the fields are 16, 32 and 16, which come out as
    // 131, 129 and 131. Alpha is not written, and border leaves it alone too.
    const uint32_t v = pxRead16(p);
    o[0] = scaled(v >> 11, kPxScale5);
    o[1] = scaled((v >> 5) & 0x3F, k6);
    o[2] = scaled(v & 0x1F, kPxScale5);
  }
  static void border(const float* c, uint8_t* o) { pxBorderRgb(c, o); }
};
struct ARGB4444 {
  static constexpr int kBytes = 2;
  static void texel(const uint8_t* p, uint8_t* o) {
    // Alpha is the top nibble, then red, green and blue: 0x8421 gives alpha 136, red 68, green 34
    // and blue 17.
    const uint32_t v = pxRead16(p);
    o[3] = static_cast<uint8_t>((v >> 12) * 17);
    o[0] = static_cast<uint8_t>(((v >> 8) & 0xF) * 17);
    o[1] = static_cast<uint8_t>(((v >> 4) & 0xF) * 17);
    o[2] = static_cast<uint8_t>((v & 0xF) * 17);
  }
  static void border(const float* c, uint8_t* o) { pxBorderRgba(c, o); }
};
struct ARGB1555 {
  static constexpr int kBytes = 2;
  static void texel(const uint8_t* p, uint8_t* o) {
    const uint32_t v = pxRead16(p);
    // The single alpha bit can only become 0 or 255.
    o[3] = static_cast<uint8_t>((v >> 15) * 255);
    o[0] = scaled((v >> 10) & 0x1F, kPxScale5);
    o[1] = scaled((v >> 5) & 0x1F, kPxScale5);
    o[2] = scaled(v & 0x1F, kPxScale5);
  }
  static void border(const float* c, uint8_t* o) { pxBorderRgba(c, o); }
};
struct BGRA8 {
  static constexpr int kBytes = 4;
  static void texel(const uint8_t* p, uint8_t* o) {
    // Storage runs blue, green, red, alpha, so bytes 0 and 2 change places on the way out.
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
    o[3] = p[3];
  }
  static void border(const float* c, uint8_t* o) { pxBorderRgba(c, o); }
};
struct BGRX8 {
  static constexpr int kBytes = 4;
  static void texel(const uint8_t* p, uint8_t* o) {
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
    // The fourth stored byte is padding and is never read. Both paths write an opaque alpha,
    // unlike RGB565, which leaves that byte to the caller.
    o[3] = 255;
  }
  static void border(const float* c, uint8_t* o) {
    pxBorderRgb(c, o);
    o[3] = 255;
  }
};
struct A2RGB10 {
  static constexpr int kBytes = 4;
  static void texel(const uint8_t* p, uint8_t* o) {
    const uint32_t w = pxRead32(p);
    // Two alpha bits spread evenly over the byte: 0, 85, 170, 255.
    o[3] = static_cast<uint8_t>((w >> 30) * 85);
    o[0] = scaled((w >> 20) & 0x3FF, k10);
    o[1] = scaled((w >> 10) & 0x3FF, k10);
    o[2] = scaled(w & 0x3FF, k10);
  }
  static void border(const float* c, uint8_t* o) { pxBorderRgba(c, o); }
};
struct RGBA8 {
  static constexpr int kBytes = 4;
  static void texel(const uint8_t* p, uint8_t* o) { std::memcpy(o, p, 4); }
  static void border(const float* c, uint8_t* o) { pxBorderRgba(c, o); }
};
struct RGBA8S {
  static constexpr int kBytes = 4;
  // The bytes stay two's complement, so whoever reads the result must treat them as signed. The
  // border colour is scaled by 127 to match; -1.0 becomes 0x81.
  static void texel(const uint8_t* p, uint8_t* o) { std::memcpy(o, p, 4); }
  static void border(const float* c, uint8_t* o) { pxBorderSignedRgba(c, o); }
};
struct SRGBA8 {
  static constexpr int kBytes = 4;
  static void texel(const uint8_t* p, uint8_t* o) {
    // Only colour goes through the decode table. Alpha is linear already, and the border colour is
    // converted without decoding.
    o[0] = srgbDecodeTable[p[0]];
    o[1] = srgbDecodeTable[p[1]];
    o[2] = srgbDecodeTable[p[2]];
    o[3] = p[3];
  }
  static void border(const float* c, uint8_t* o) { pxBorderRgba(c, o); }
};
// Red bits 0-8, green 9-17, blue 18-26, exponent 27-31 (bias 15, nine
// mantissa bits). Values above 1.0 have no byte of their own: they give 255.
struct RGB9E5 {
  static constexpr int kBytes = 4;
  static uint8_t channel(uint32_t mantissa, float scale) {
    const float value = static_cast<float>(mantissa) * scale;
    const double v = static_cast<double>(value) * 255.0;
    // The comparison comes before the cast because a large value would otherwise wrap when cut to
    // a byte.
    return v >= 255.0 ? 255 : static_cast<uint8_t>(static_cast<int32_t>(v));
  }
  static void texel(const uint8_t* p, uint8_t* o) {
    const uint32_t w = pxRead32(p);
    // 24 is the bias of 15 plus the nine mantissa bits, which makes the mantissa a plain integer.
    // An exponent field of 16 gives n = -8 and a scale of 1/256, so a mantissa of 128 means 0.5
    // and gives 127.
    const int32_t n = static_cast<int32_t>(w >> 27) - 24;
    // n runs from -24 to 7. A negative shift count is undefined, hence the two branches; both
    // powers of two are exact in a float.
    const float scale = n >= 0 ? static_cast<float>(1u << n) : 1.0f / static_cast<float>(1u << -n);
    o[0] = channel(w & 0x1FF, scale);
    o[1] = channel((w >> 9) & 0x1FF, scale);
    o[2] = channel((w >> 18) & 0x1FF, scale);
  }
  static void border(const float* c, uint8_t* o) { pxBorderRgba(c, o); }
};

// The size itself is already outside, as is -1. With a size of 0 every coordinate is outside.
inline bool outside(int32_t v, int32_t size) { return v < 0 || v >= size; }

// Rows are addressed by the stored row length, which serves every width.
template <class F>
void plain2D(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y, int32_t x,
             uint8_t* texel, bool testSlice) {
  // The test uses the inner size, without any border. The slice is tested only when testSlice is
  // set; otherwise z is ignored.
  if (outside(y, level->innerHeight) || outside(x, level->innerWidth) ||
      (testSlice && outside(z, level->innerDepth))) {
    F::border(texture->params.borderColor, texel);
    return;
  }
  // Widened before the multiplication so that a large level cannot overflow 32 bits. With a stored
  // width of 8, y = 2 and x = 3 give index 19, or byte 76 for a four-byte family.
  const int64_t index = static_cast<int64_t>(y) * level->width + x;
  F::texel(level->storage + index * F::kBytes, texel);
}

// As plain2D, with z always tested and a slice step added. With width 8 and sliceTexels 32, z = 1,
// y = 2, x = 3 give 16 + 32 + 3 = 51.
template <class F>
void plain3D(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y, int32_t x,
             uint8_t* texel) {
  if (outside(y, level->innerHeight) || outside(x, level->innerWidth) || outside(z, level->innerDepth)) {
    F::border(texture->params.borderColor, texel);
    return;
  }
  const int64_t index =
      static_cast<int64_t>(y) * level->width + static_cast<int64_t>(z) * level->sliceTexels + x;
  F::texel(level->storage + index * F::kBytes, texel);
}

// A 1D level with a border is one stored row; the images of the 2D kinds
// (2D textures and cube-map faces) start one stored row down.
template <class F>
void bordered2D(const TextureLevel* level, const TextureObject* texture, int32_t, int32_t y, int32_t x,
                uint8_t* texel) {
  const int32_t kind = texture->targetKind;
  const int32_t t = kind == kTexture2D || kind == kTextureCubeMap ? 1 : 0;
  // The + 1 skips the left border texel, so x = -1 reads the border itself. At a stored width of
  // 10, texel (0, 0) of a 2D level is index 11. Nothing checks the range: coordinates must stay
  // between -1 and the inner size.
  const int64_t index = static_cast<int64_t>(y + t) * level->width + x + 1;
  F::texel(level->storage + index * F::kBytes, texel);
}

// Steps over one border slice, one row and one texel. With sliceTexels 100 and width 10, texel (0,
// 0, 0) is index 111 and (-1, -1, -1) is index 0.
template <class F>
void bordered3D(const TextureLevel* level, const TextureObject*, int32_t z, int32_t y, int32_t x,
                uint8_t* texel) {
  const int64_t index = static_cast<int64_t>(z + 1) * level->sliceTexels +
                        static_cast<int64_t>(y + 1) * level->width + x + 1;
  F::texel(level->storage + index * F::kBytes, texel);
}

}  // namespace

// One parameter list for every fetch, since the format table stores them all as the same pointer
// type. The macro bodies below rely on these parameter names.
#define PX_FETCH_ARGS \
  const TextureLevel *level, const TextureObject *texture, int32_t z, int32_t y, int32_t x, uint8_t *texel
// The family name becomes both the template argument and part of the function name, which the
// table's FAMILY macro pastes together in the same way. Only the unbordered 2D form receives the
// slice flag.
#define PX_FAMILY(f, slice)                                                                  \
  void pxTexel##f##_2D(PX_FETCH_ARGS) { plain2D<f>(level, texture, z, y, x, texel, slice); } \
  void pxTexel##f##_2DB(PX_FETCH_ARGS) { bordered2D<f>(level, texture, z, y, x, texel); }    \
  void pxTexel##f##_3D(PX_FETCH_ARGS) { plain3D<f>(level, texture, z, y, x, texel); }        \
  void pxTexel##f##_3DB(PX_FETCH_ARGS) { bordered3D<f>(level, texture, z, y, x, texel); }

// RGB9E5 is the one family whose 2D fetch also tests z.
PX_FAMILY(A8, false)
PX_FAMILY(L8, false)
PX_FAMILY(I8, false)
PX_FAMILY(A16, false)
PX_FAMILY(L16, false)
PX_FAMILY(I16, false)
PX_FAMILY(L4A4, false)
PX_FAMILY(L8A8, false)
PX_FAMILY(L16A16, false)
PX_FAMILY(RGB565, false)
PX_FAMILY(ARGB4444, false)
PX_FAMILY(ARGB1555, false)
PX_FAMILY(BGRA8, false)
PX_FAMILY(BGRX8, false)
PX_FAMILY(A2RGB10, false)
PX_FAMILY(RGBA8, false)
PX_FAMILY(SRGBA8, false)
PX_FAMILY(RGB9E5, true)

void pxTexelRGBA8S_2D(PX_FETCH_ARGS) { plain2D<RGBA8S>(level, texture, z, y, x, texel, false); }
// RGBA8S has no bordered pair of its own: bordered fetches never use the border colour and both
// families copy the bytes as they are, so its record borrows those of RGBA8.
void pxTexelRGBA8S_3D(PX_FETCH_ARGS) { plain3D<RGBA8S>(level, texture, z, y, x, texel); }

#undef PX_FAMILY
#undef PX_FETCH_ARGS

}  // namespace zticd
