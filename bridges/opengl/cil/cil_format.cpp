/*
 * Answers questions about format codes from tables filled in at compile time, converts between
 * element positions and byte offsets, and changes numbers from one representation to another,
 * mostly by integer work on float bit patterns. Table lookups check the code's range first, so a
 * code past the end reads as 0 or false. cilPixelOffset chooses between linear and tiled
 * placement, and both directions of tiled addressing read the same TileShape, so they stay in
 * agreement. Conversions to normalized integers end in scaleRound, and those from normalized
 * integers in replicate and fixedToFloat. No state is kept between calls, so they may come in any
 * order.
 */
#include "cil_format.h"

#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace zticd {
namespace {

// Both ends belong to the range; a single code is written twice, as in {66, 66}.
struct Range {
  uint32_t first, last;
};

using FormatTable = std::array<uint8_t, kCilFormatCount>;

// Later calls overwrite earlier ones for the same code. Since the tables are built in constant
// expressions, a range that runs past the last code stops the build instead of writing outside the
// array.
constexpr void mark(FormatTable& t, std::initializer_list<Range> ranges, uint8_t value) {
  for (const Range& r : ranges)
    for (uint32_t c = r.first; c <= r.last; ++c) t[c] = value;
}

// The ranges together give each of the 154 codes exactly one width, so a 0 from cilBitsPerElement
// means only that the code was out of range. Keep them disjoint when editing, or the last mark
// wins.
constexpr FormatTable makeBits() {
  FormatTable t{};
  mark(t, {{66, 66}}, 1);
  mark(t, {{1, 1}, {5, 5}, {70, 71}, {76, 77}, {139, 139}, {142, 142}}, 4);
  mark(t, {{0, 0}, {9, 9}, {15, 15}, {48, 48}, {61, 65}, {72, 75}, {78, 79}, {89, 89}, {92, 92}, {95, 95},
           {114, 114}, {118, 118}, {126, 126}, {132, 132}, {138, 138}, {140, 141}, {143, 143}},
       8);
  mark(t, {{49, 52}, {54, 59}, {68, 69}, {82, 86}, {90, 91}, {96, 99}, {115, 117}, {121, 121}, {127, 127},
           {136, 137}},
       16);
  mark(t, {{60, 60}, {122, 122}, {124, 124}, {148, 148}}, 24);
  mark(t, {{19, 19}, {23, 47}, {53, 53}, {67, 67}, {80, 81}, {87, 88}, {94, 94}, {100, 101}, {103, 107},
           {109, 111}, {113, 113}, {119, 120}, {123, 123}, {125, 125}, {134, 135}, {144, 147}, {149, 153}},
       32);
  mark(t, {{10, 14}, {16, 18}, {20, 22}, {102, 102}, {108, 108}, {112, 112}, {130, 131}, {133, 133}}, 64);
  mark(t, {{6, 8}, {129, 129}}, 96);
  mark(t, {{2, 4}, {93, 93}, {128, 128}}, 128);
  return t;
}

constexpr FormatTable makeSet(std::initializer_list<Range> ranges) {
  FormatTable t{};
  mark(t, ranges, 1);
  return t;
}

constexpr FormatTable kBits = makeBits();
// These codes have widths of 4 or 8 in kBits, while tileShape picks its block-compressed shape at
// width 64. The kBits value alone therefore does not select that shape.
constexpr FormatTable kBlockCompressed = makeSet({{1, 1}, {5, 5}, {9, 9}, {15, 15}, {70, 79}, {139, 143}});
constexpr FormatTable kVideo = makeSet({{48, 48}, {95, 103}, {114, 114}, {118, 119}});
// Holds the same codes as the left column of the table in cilStripSrgbFormat; a code added to one
// belongs in the other as well.
constexpr FormatTable kSrgb = makeSet({{29, 29}, {71, 71}, {73, 73}, {75, 75}, {150, 151}});
constexpr FormatTable kClassA = makeSet({{13, 13}, {23, 23}, {31, 31}, {37, 37}, {39, 39}, {51, 51}, {58, 58},
                                         {63, 63}, {90, 90}, {105, 107}});
constexpr FormatTable kClassB = makeSet({{11, 11}, {24, 24}, {28, 28}, {35, 35}, {49, 49}, {56, 56}, {61, 61},
                                         {80, 88}, {94, 94}});
constexpr FormatTable kClassC = makeSet({{10, 10}, {24, 24}, {26, 26}, {28, 29}, {34, 34}, {49, 49}, {54, 54},
                                         {61, 61}, {65, 65}, {80, 88}, {150, 151}});
constexpr FormatTable kClassD = makeSet({{33, 33}, {39, 39}, {44, 44}, {81, 81}, {83, 83}, {86, 86}, {87, 87},
                                         {151, 151}});

// The stored values are class numbers, not yes/no marks, and codes left out keep 0, the same
// answer as an out-of-range code.
constexpr FormatTable makeDepthClass() {
  FormatTable t{};
  mark(t, {{20, 22}, {133, 133}}, 9);
  mark(t, {{40, 41}, {146, 146}}, 8);
  mark(t, {{45, 45}}, 4);
  mark(t, {{46, 47}, {144, 144}, {147, 147}, {149, 149}}, 5);
  mark(t, {{55, 56}, {136, 136}}, 2);
  mark(t, {{132, 132}}, 1);
  return t;
}
constexpr FormatTable kDepthClass = makeDepthClass();

// Groups 1 and 2 share no code, and the codes of group 2 are all members of kClassA too.
// Everything else stays in group 0.
constexpr FormatTable makeGroup() {
  FormatTable t{};
  mark(t, {{11, 11}, {24, 24}, {28, 29}, {35, 35}, {45, 46}, {49, 49}, {55, 56}, {60, 61}, {65, 66}, {68, 69},
           {80, 86}, {88, 89}, {91, 92}, {117, 117}, {120, 122}, {124, 124}, {126, 127}, {144, 144}, {150, 151}},
       1);
  mark(t, {{13, 13}, {31, 31}, {37, 37}, {51, 51}, {58, 58}, {63, 63}, {106, 107}}, 2);
  return t;
}
constexpr FormatTable kGroup = makeGroup();

// The range test has to come first, because it keeps the table read inside the array.
bool inSet(const FormatTable& t, uint32_t format) { return format < kCilFormatCount && t[format] != 0; }

struct Pair {
  uint32_t from, to;
};
// One pass and no chaining: the result is not looked up again. A code without a pair comes back
// unchanged, and so does one out of range.
uint32_t remap(const Pair* pairs, size_t count, uint32_t format) {
  for (size_t i = 0; i < count; ++i)
    if (pairs[i].from == format) return pairs[i].to;
  return format;
}

// In-tile addressing: tile shape, low byte bits, then the coordinate bit
// behind each further address bit (x n as n, y n as 16 + n).
struct TileShape {
  // In each shape byteBits + count is 14, since a tile holds 16384 bytes. The shape for 32 bits
  // has 2 + 12, and 64 x 64 elements of 4 bytes fill the tile exactly.
  uint32_t width, height, byteBits;
  uint8_t bits[14];
  uint32_t count;
};
constexpr uint8_t X(int n) { return static_cast<uint8_t>(n); }
constexpr uint8_t Y(int n) { return static_cast<uint8_t>(16 + n); }

// Starts at x bit 3 because eight 1-bit pixels share a byte; x bits 0 to 2 have no place in a byte
// address.
constexpr TileShape kTile1 = {512, 256, 0, {X(3), Y(0), Y(1), Y(2), Y(3), X(4), Y(4), X(5), X(6), Y(5), X(7), Y(6), X(8), Y(7)}, 14};
// The three low address bits pick a byte inside a 4 x 4 pixel block, so the list starts at bit 2
// of both coordinates. cilTiledOffset fills in the low bits itself.
constexpr TileShape kTile4 = {256, 128, 3, {X(2), Y(2), X(3), Y(3), X(4), X(5), Y(4), X(6), Y(5), X(7), Y(6)}, 11};
constexpr TileShape kTile8 = {128, 128, 0, {X(0), X(1), X(2), Y(0), Y(1), Y(2), X(3), Y(3), X(4), Y(4), X(5), Y(5), X(6), Y(6)}, 14};
constexpr TileShape kTile16 = {128, 64, 1, {X(0), X(1), X(2), Y(0), Y(1), Y(2), X(3), X(4), Y(3), X(5), Y(4), X(6), Y(5)}, 13};
constexpr TileShape kTile32 = {64, 64, 2, {X(0), X(1), Y(0), Y(1), X(2), Y(2), X(3), Y(3), X(4), Y(4), X(5), Y(5)}, 12};
constexpr TileShape kTile64 = {64, 32, 3, {X(0), X(1), Y(0), Y(1), X(2), X(3), Y(2), X(4), Y(3), X(5), Y(4)}, 11};
// Same tile size as kTile64, but y bit 0 comes before x bit 1. The element at x = 2, y = 0 lies at
// byte 32 here and at byte 16 in kTile64.
constexpr TileShape kTile64Bc = {64, 32, 3, {X(0), Y(0), X(1), Y(1), X(2), X(3), Y(2), X(4), Y(3), X(5), Y(4)}, 11};
constexpr TileShape kTile128 = {32, 32, 4, {X(0), Y(0), X(1), Y(1), X(2), Y(2), X(3), Y(3), X(4), Y(4)}, 10};

const TileShape* tileShape(uint32_t bitsPerElement, uint32_t layoutFlags) {
  switch (bitsPerElement) {
    case 1: return &kTile1;
    case 4: return &kTile4;
    case 8: return &kTile8;
    case 16: return &kTile16;
    // 24-bit elements are addressed in 4-byte cells and 96-bit ones, further down, in 16-byte
    // cells.
    case 24:
    case 32: return &kTile32;
    case 64: return (layoutFlags & kCilLayoutBlockCompressed) ? &kTile64Bc : &kTile64;
    case 96:
    case 128: return &kTile128;
    default: return nullptr;
  }
}

uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
float bitsFloat(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

// round(|x| * scale), halves up, exactly; x finite with |x| < 2.
uint32_t scaleRound(uint32_t bits, uint64_t scale) {
  const uint32_t e = (bits >> 23) & 0xFF;
  uint64_t m = bits & 0x7FFFFF;
  if (e) m |= 0x800000;
  // The value of x is m * 2^-shift. Denormals have no hidden bit and use exponent 1. For 0.5 and
  // scale 65535, m is 0x800000 and shift is 24, so the product plus half is 65536 * 2^23 and the
  // result is 32768.
  const uint32_t shift = 150 - (e ? e : 1);
  const unsigned __int128 product = static_cast<unsigned __int128>(m) * scale;
  // The product stays below 2^56, so such shifts give 0 anyway; leaving early also keeps the
  // shifts below within 128 bits.
  if (shift >= 100) return 0;
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  return static_cast<uint32_t>((product + half) >> shift);
}

uint32_t floatToUnorm(float x, uint32_t n) {
  const uint32_t b = floatBits(x);
  // Shifting a 32-bit 1 by 32 would be undefined, so the full width has its own constant.
  const uint32_t max = (n >= 32) ? 0xFFFFFFFFu : ((1u << n) - 1);
  // Takes every pattern with the sign bit set: negative numbers, negative zero, and NaNs with a
  // sign. The unsigned comparison on the next line relies on it.
  if (b & 0x80000000u) return 0;
  if (b >= 0x3F800000u) return max;  // 1.0 or more, infinity, positive NaN
  return scaleRound(b, max);
}

// The float nearest (ties to even) to p * 2^-fractionBits.
float fixedToFloat(unsigned __int128 p, int fractionBits) {
  if (p == 0) return 0.0f;
  // Ends because p is not zero here.
  int msb = 127;
  while (!((p >> msb) & 1)) --msb;
  uint64_t mant;
  int exponent = msb - fractionBits;
  if (msb > 23) {
    const int shift = msb - 23;
    mant = static_cast<uint64_t>(p >> shift);
    const unsigned __int128 rest = p & ((static_cast<unsigned __int128>(1) << shift) - 1);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    // A tie goes to the even mantissa: p = 0x1000001 with no fraction bits lies halfway, its kept
    // part 0x800000 is even, and the result is 16777216.
    if (rest > half || (rest == half && (mant & 1))) ++mant;
    // Rounding up 0xFFFFFF carries into bit 24; halving the mantissa and raising the exponent
    // brings it back to 24 bits.
    if (mant >> 24) {
      mant >>= 1;
      ++exponent;
    }
  } else {
    mant = static_cast<uint64_t>(p) << (23 - msb);
  }
  const int biased = exponent + 127;
  // Results too small for a normal float become 0, never a denormal.
  if (biased <= 0) return 0.0f;
  if (biased >= 255) return bitsFloat(0x7F800000u);
  return bitsFloat((static_cast<uint32_t>(biased) << 23) | static_cast<uint32_t>(mant & 0x7FFFFF));
}

// v / 2^m / (2^n - 1) through `copies` replications of n bits.
float replicate(uint64_t v, uint32_t n, uint32_t m, uint32_t copies) {
  // Uses 1 / (2^n - 1) = 2^-n + 2^-2n + and so on, cut off after `copies` terms. For n = 8 and
  // three copies the factor is 0x010101 and the fraction has m + 24 bits. This replaces a division
  // by a multiplication and one rounding.
  unsigned __int128 factor = 0;
  for (uint32_t c = 0; c < copies; ++c) factor |= static_cast<unsigned __int128>(1) << (n * c);
  return fixedToFloat(static_cast<unsigned __int128>(v) * factor, static_cast<int>(m + n * (copies - 1) + n));
}

uint32_t unormCopies(uint32_t n, uint32_t m) {
  // With n = 8, three copies of the full value give exactly 24 one bits, which a float holds just
  // below 1.0. A fourth copy gives 32 ones, which round up to 1.0.
  if (m == 8 && (n == 8 || n == 10 || n == 16)) return 4;
  return (m + 3 * n > 63) ? 2 : 3;
}

// Copies the bits without a numeric conversion, so an integer word reaches the output slot
// unchanged.
void putWord(float* out, uint32_t word) { std::memcpy(out, &word, 4); }

}  // namespace

uint32_t cilBitsPerElement(uint32_t format) { return format < kCilFormatCount ? kBits[format] : 0; }
bool cilFormatIsBlockCompressed(uint32_t format) { return inSet(kBlockCompressed, format); }
bool cilFormatIsVideo(uint32_t format) { return inSet(kVideo, format); }
bool cilFormatIsPacked422(uint32_t format) { return format == 68 || format == 69; }
bool cilFormatIs96Bit(uint32_t format) { return (format >= 6 && format <= 8) || format == 129; }
bool cilFormatIsClass29(uint32_t format) { return inSet(kSrgb, format); }
bool cilFormatIsClassA(uint32_t format) { return inSet(kClassA, format); }
// The two tables have no code in common at present; the first test makes class A win if one is
// ever added to both.
bool cilFormatIsClassB(uint32_t format) { return !cilFormatIsClassA(format) && inSet(kClassB, format); }
bool cilFormatIsClassC(uint32_t format) { return inSet(kClassC, format); }
bool cilFormatIsClassD(uint32_t format) { return inSet(kClassD, format); }
uint32_t cilDepthStencilClass(uint32_t format) { return format < kCilFormatCount ? kDepthClass[format] : 0; }
uint32_t cilFormatGroupOf(uint32_t format) { return format < kCilFormatCount ? kGroup[format] : 0; }

uint32_t cilStripSrgbFormat(uint32_t format) {
  static constexpr Pair kPairs[] = {{29, 28}, {71, 70}, {73, 72}, {75, 74}, {150, 80}, {151, 81}};
  return remap(kPairs, sizeof kPairs / sizeof kPairs[0], format);
}

// Codes 29, 150 and 151 have no pair here. Passing a code through cilStripSrgbFormat first changes
// the outcome: 29 becomes 28 and then 87, while 29 alone stays 29.
uint32_t cilRemapCopyFormat(uint32_t format) {
  static constexpr Pair kPairs[] = {{19, 33}, {25, 104}, {28, 87}, {80, 81}, {84, 83}, {85, 86}, {106, 105}, {113, 44}};
  return remap(kPairs, sizeof kPairs / sizeof kPairs[0], format);
}

int32_t cilCeilLog2(uint32_t x) {
  // Zero has no logarithm and gets -1, unlike cilFloorLog2, which returns 0 for both 0 and 1.
  if (x == 0) return -1;
  const int32_t floor = static_cast<int32_t>(cilFloorLog2(x));
  // x & (x - 1) is zero only for a power of two, so 8 gives 3 and 5 gives 2 + 1 = 3.
  return (x & (x - 1)) ? floor + 1 : floor;
}

uint32_t cilFloorLog2(uint32_t x) {
  uint32_t r = 0;
  while (x > 1) {
    x >>= 1;
    ++r;
  }
  return r;
}

// Takes y before x, the reverse of cilPixelOffset.
uint32_t cilTiledOffset(uint32_t y, uint32_t x, uint32_t bitsPerElement, uint32_t pitchInTiles,
                        uint32_t layoutFlags) {
  const TileShape* shape = tileShape(bitsPerElement, layoutFlags);
  // Offset 0 is also the right answer for the first element, so the caller cannot tell an
  // unsupported width from it.
  if (!shape) return 0;
  y &= 0xFFFF;
  uint32_t tileRow = y / shape->height;
  // For 1 and 4 bits the tile row wraps, after 128 rows of 256 pixels or 256 rows of 128 pixels,
  // in both cases at y = 32768.
  if (bitsPerElement == 1) tileRow = (y >> 8) & 0x7F;
  if (bitsPerElement == 4) tileRow = (y >> 7) & 0xFF;
  // Tiles are numbered row by row. At 32 bits with 4 tiles per row, x = 3, y = 65 lies in tile 4;
  // x adds 4 + 8 and the low bit of y adds 16, so the offset is 4 * 16384 + 28 = 65564.
  const uint32_t tile = tileRow * pitchInTiles + x / shape->width;
  uint32_t address = 0;
  if (bitsPerElement == 4) address = (y & 3) * 2 + ((x & 3) >> 1);  // byte inside the 4 x 4 block
  for (uint32_t i = 0; i < shape->count; ++i) {
    const uint8_t src = shape->bits[i];
    const uint32_t bit = src >= 16 ? (y >> (src - 16)) & 1 : (x >> src) & 1;
    address |= bit << (shape->byteBits + i);
  }
  return tile * 16384u + address;
}

namespace {

// The x and y bits that the address bits above a tile shape's byte bits
// carry.
void shapeBitsToXY(const TileShape* shape, uint32_t offset, uint32_t* x, uint32_t* y) {
  uint32_t ox = 0, oy = 0;
  for (uint32_t i = 0; i < shape->count; ++i) {
    // Address bits below byteBits and from bit 14 up are ignored, so any byte of an element gives
    // the same position and the tile number drops out.
    const uint32_t bit = (offset >> (shape->byteBits + i)) & 1;
    const uint8_t dst = shape->bits[i];
    if (dst >= 16) oy |= bit << (dst - 16);
    else ox |= bit << dst;
  }
  *x = ox;
  *y = oy;
}

}  // namespace

bool cilTiledOffsetToXY(uint32_t offset, uint32_t bitsPerElement, uint32_t layoutFlags, uint32_t* x, uint32_t* y) {
  const TileShape* shape = tileShape(bitsPerElement, layoutFlags);
  // On false, x and y are left unwritten.
  if (!shape || bitsPerElement == 4) return false;
  shapeBitsToXY(shape, offset, x, y);
  return true;
}

void cilTiledBlockExtent(uint32_t byteIndex, uint32_t bitsPerElement, uint32_t layoutFlags, uint32_t* widthMinus1,
                         uint32_t* heightMinus1) {
  uint32_t x = 0, y = 0;
  if (bitsPerElement == 4) {
    // A byte holds two pixels of a 4 x 4 block (row y & 3, pixel pair
    // (x & 3) >> 1); the address bits above the block's eight bytes follow
    // the tile shape.
    shapeBitsToXY(tileShape(4, layoutFlags), byteIndex, &x, &y);
    // Picks the right-hand pixel of the byte's pair, as the result is a far edge. Byte index 7
    // gives x = 3 and y = 3, the whole 4 x 4 block.
    x |= 2 * (byteIndex & 1) + 1;
    y |= (byteIndex >> 1) & 3;
  } else if (!cilTiledOffsetToXY(byteIndex, bitsPerElement, layoutFlags, &x, &y)) {
    x = y = 0;
  }
  // The run's last byte sits at the block's far corner.
  *widthMinus1 = x;
  *heightMinus1 = y;
}

uint32_t cilPixelOffset(uint32_t x, uint32_t y, uint32_t layoutFlags, uint32_t rowPitch, uint32_t sliceRow,
                        uint32_t bitsPerElement, uint32_t pitchInTiles) {
  // Two neighbouring pixels share one unit in packed 4:2:2, so an odd x is moved to the start of
  // its pair: 5 becomes 4.
  if (layoutFlags & kCilLayoutPacked422) x &= ~1u;
  // Tiled layouts use sliceRow and pitchInTiles and ignore rowPitch; the linear formula below does
  // the opposite.
  if (layoutFlags & kCilLayoutTiled) return cilTiledOffset(y + sliceRow, x, bitsPerElement, pitchInTiles, layoutFlags);
  return rowPitch * y + x * bitsPerElement / 8;
}

uint32_t cilFloatToUnorm24(float x) { return floatToUnorm(x, 24); }
uint32_t cilFloatToUnorm16(float x) { return floatToUnorm(x, 16); }

uint32_t cilFloatToNorm(float x, uint32_t n, uint32_t mode, uint32_t fraction) {
  // A fraction takes 8 of the n bits, and at least 2 must remain for the integer part, hence the
  // minimum of 10. Refused widths give 0, as does NaN.
  if (n < 2 || n > 32 || (fraction && n < 10)) return 0;
  const uint32_t b = floatBits(x);
  if ((b & 0x7FFFFFFFu) > 0x7F800000u) return 0;  // NaN
  const uint64_t mask = (uint64_t{1} << n) - 1;
  const bool one = (b & 0x7FFFFFFFu) >= 0x3F800000u;
  if (mode == 1) {
    if (b & 0x80000000u) return 0;
    // Full scale has its fraction bits clear: for n = 18 with a fraction, 1.0 becomes 1023 << 8 =
    // 261888.
    const uint64_t scale = fraction ? ((uint64_t{1} << (n - 8)) - 1) << 8 : mask;
    return one ? static_cast<uint32_t>(scale) : scaleRound(b, scale);
  }
  const uint32_t intBits = fraction ? n - 8 : n;
  const uint32_t shift = fraction ? 8 : 0;
  const uint64_t maxMagnitude = (uint64_t{1} << (intBits - 1)) - 1;
  const bool negative = (b & 0x80000000u) != 0;
  // Scaling the magnitude and applying the sign afterwards makes rounding symmetric around zero.
  // Anything from 1.0 up, infinity included, is clamped here, which also keeps scaleRound inside
  // its input range.
  uint64_t magnitude = one ? (maxMagnitude << shift) : scaleRound(b & 0x7FFFFFFFu, maxMagnitude << shift);
  if (!negative) return static_cast<uint32_t>(magnitude);
  // Two's complement cut to n bits. At n = 8, -1.0 becomes 0x81; the pattern 0x80 is never
  // produced.
  return static_cast<uint32_t>((0 - magnitude) & mask);
}

uint32_t cilFloatToInt32Sat(float x, uint32_t isUnsigned) {
  if (std::isnan(x)) return 0;
  if (isUnsigned) {
    if (x <= 0.0f) return 0;
    // The limits are tested before the cast because converting an out-of-range float to an integer
    // is undefined in C++. The limit is 2^32 itself, as 2^32 - 1 has no exact float. Values in
    // between are cut toward zero.
    if (x >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(x);
  }
  if (x <= -2147483648.0f) return 0x80000000u;
  if (x >= 2147483648.0f) return 0x7FFFFFFFu;
  return static_cast<uint32_t>(static_cast<int32_t>(x));
}

uint16_t cilFloatToHalf(float x) {
  const uint32_t b = floatBits(x);
  const uint32_t sign = (b >> 16) & 0x8000u;
  const uint32_t e = (b >> 23) & 0xFF;
  const uint32_t m = b & 0x7FFFFF;
  // Both zeros and magnitudes below 2^-15 come out as plain 0.
  if ((b & 0x7FFFFFFFu) == 0 || e <= 111) return 0;
  // Moves the exponent bias from 127 to 15 and cuts the mantissa to 10 bits without rounding. For
  // 1.0 the exponent field goes from 127 to 15, giving 0x3C00.
  if (e <= 142) return static_cast<uint16_t>(sign | ((e - 112) << 10) | (m >> 13));
  // Every NaN becomes this one payload with its sign kept; the infinity pattern below also takes
  // finite values from 65536 up.
  if (e == 255 && m) return static_cast<uint16_t>(sign | 0x7C01u);
  return static_cast<uint16_t>(sign | 0x7C00u);
}

float cilHalfToFloat(uint16_t h) {
  if (h == 0) return 0.0f;
  const uint32_t sign = (uint32_t{h} & 0x8000u) << 16;
  const uint32_t e = (h >> 10) & 0x1F;
  // The reverse change of bias: 0x3C00 has exponent 15, which becomes 127, and the result is 1.0.
  if (e) return bitsFloat(sign | ((e + 112) << 23) | ((uint32_t{h} & 0x3FF) << 13));
  return bitsFloat(sign | 0x38000000u | ((uint32_t{h} << 14) & 0x7FFFFFu));
}

float cilUnormToFloat(uint32_t value, uint32_t n, uint32_t m) {
  if (n == 0 || n + m > 32) return 0.0f;
  // Bits above the n + m used ones are dropped, so the caller need not clear them.
  const uint64_t v = value & ((uint64_t{1} << (n + m)) - 1);
  if (v == 0) return 0.0f;
  return replicate(v, n, m, unormCopies(n, m));
}

float cilSnormToFloat(uint32_t value, uint32_t n, uint32_t m) {
  const uint32_t width = n + m;
  if (n < 2 || width > 32) return 0.0f;
  const uint64_t mask = (uint64_t{1} << width) - 1;
  const uint64_t v = value & mask;
  if (v == 0) return 0.0f;
  const uint64_t signBit = uint64_t{1} << (width - 1);
  // The most negative pattern lies one step beyond -1.0 and is pinned to it. With n = 16 and m =
  // 8, both 0x800000 and 0x800100 give -1.0.
  if (v == signBit) return bitsFloat(0xBF800000u);
  const bool negative = (v & signBit) != 0;
  const uint64_t magnitude = negative ? ((0 - v) & mask) : v;
  const uint32_t k = n - 1;
  uint32_t copies;
  // The magnitude has only n - 1 bits. For n = 8, three copies would give 21 one bits and leave
  // full scale short of 1.0; four give 28, which round to it.
  if ((n == 8 && m == 8) || (n == 10 && m == 8) || (n == 9 && m == 7) || (n == 11 && m == 7)) copies = 4;
  else if ((n == 16 && m == 8) || (n == 17 && m == 7)) copies = 3;
  else copies = (m + 3 * k > 63) ? 2 : 3;
  const float f = replicate(magnitude, k, m, copies);
  return negative ? -f : f;
}

float cilBiased20ToFloat(uint32_t value) {
  const uint64_t v = value & 0x7FFFF;
  const uint64_t c = v > 0xFFFF ? v + 0xF0000 : ((0x10000 - v) & 0xFFFFF);
  if (c == 0) return 0.0f;
  return fixedToFloat(static_cast<unsigned __int128>(c * 0x404040u + c / 4), 38);
}

void cilConvertClearChannels(const uint32_t* s, float out[4], uint32_t t, uint32_t flag) {
  // A missing source clears all four channels, whatever the type.
  if (!s) {
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    return;
  }
  // Fills the third channel of the two-channel types 7, 12 and 14.
  const float third = flag ? 0.0f : 1.0f;
  switch (t) {
    case 0:
      for (int i = 0; i < 4; ++i) putWord(&out[i], s[i] & 0xFFFF);
      break;
    case 1:
      // Sign-extends the low 16 bits, so 0xFFFF is stored as the word 0xFFFFFFFF.
      for (int i = 0; i < 4; ++i) putWord(&out[i], static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s[i]))));
      break;
    case 2:
    case 4:
      putWord(&out[0], s[0]);
      putWord(&out[1], s[1]);
      putWord(&out[2], 0);
      // The integer 1 as a bit pattern, not 1.0f, because these types hand on integers; type 7
      // below fills in float values.
      putWord(&out[3], 1);
      break;
    case 3:
    case 5:
    case 8:
      for (int i = 0; i < 4; ++i) putWord(&out[i], s[i]);
      break;
    case 6:
      for (int i = 0; i < 4; ++i) out[i] = cilHalfToFloat(static_cast<uint16_t>(s[i]));
      break;
    case 7:
      putWord(&out[0], s[0]);
      putWord(&out[1], s[1]);
      out[2] = third;
      out[3] = 1.0f;
      break;
    case 11:
      for (int i = 0; i < 4; ++i) out[i] = cilUnormToFloat(s[i], 10, 8);
      break;
    case 12:
      out[0] = cilUnormToFloat(s[0], 16, 8);
      out[1] = cilUnormToFloat(s[1], 16, 8);
      out[2] = third;
      out[3] = 1.0f;
      break;
    case 13:
    case 29:
      for (int i = 0; i < 4; ++i) out[i] = cilUnormToFloat(s[i], 16, 8);
      break;
    case 14:
      out[0] = cilSnormToFloat(s[0], 16, 8);
      out[1] = cilSnormToFloat(s[1], 16, 8);
      out[2] = third;
      out[3] = 1.0f;
      break;
    case 15:
      for (int i = 0; i < 4; ++i) out[i] = cilSnormToFloat(s[i], 16, 8);
      break;
    case 16:
    case 25:
      // Two types share the case and differ only in the width of the value, 24 or 16 bits, each
      // with 8 fraction bits.
      out[0] = cilUnormToFloat(s[0], t == 16 ? 24 : 16, 8);
      out[1] = out[2] = 0.0f;
      out[3] = 1.0f;
      break;
    case 17:
      for (int i = 0; i < 4; ++i) out[i] = cilSnormToFloat(s[i], 10, 8);
      break;
    case 18:
    case 27:
      out[0] = out[1] = out[2] = out[3] = cilUnormToFloat(s[0], t == 18 ? 24 : 16, 8);
      break;
    case 19:
    case 28:
      out[0] = out[1] = out[2] = cilUnormToFloat(s[0], t == 19 ? 24 : 16, 8);
      out[3] = 1.0f;
      break;
    case 20:
      for (int i = 0; i < 4; ++i) out[i] = cilUnormToFloat(s[i], 24, 8);
      break;
    case 21:
      putWord(&out[0], s[0]);
      out[1] = out[2] = out[3] = 0.0f;
      break;
    case 22:
    case 24:
      putWord(&out[0], s[0]);
      out[1] = out[2] = 0.0f;
      out[3] = 1.0f;
      break;
    case 23:
      out[0] = out[1] = out[2] = 0.0f;
      // Reads the fourth source word, not the first.
      putWord(&out[3], s[3]);
      break;
    case 31:
      for (int i = 0; i < 3; ++i) out[i] = cilBiased20ToFloat(s[i]);
      out[3] = cilUnormToFloat(s[3], 10, 8);
      break;
    // Types without a case leave out untouched, so the caller has to fill it beforehand if one can
    // occur.
    default:
      break;
  }
}

// Adds with 24-bit mantissas and no guard bits, so the result can differ from the processor's own
// addition. Special values are settled first, and the main path then sees two normal numbers.
float cilSoftFloatAdd(float a, float b) {
  struct Unpacked {
    uint32_t sign, exponent;
    int64_t mantissa;
    bool zero, infinite, nan;
  };
  auto unpack = [](float f) {
    const uint32_t bits = floatBits(f);
    Unpacked u;
    u.sign = bits >> 31;
    u.exponent = (bits >> 23) & 0xFF;
    const uint32_t m = bits & 0x7FFFFF;
    u.mantissa = m | 0x800000;
    // Denormal inputs count as zero.
    u.zero = u.exponent == 0;
    u.infinite = u.exponent == 255 && m == 0;
    u.nan = u.exponent == 255 && m != 0;
    return u;
  };
  const Unpacked x = unpack(a), y = unpack(b);
  if (x.nan || y.nan || (x.infinite && y.infinite && x.sign != y.sign)) return bitsFloat(0x7FC00000u);
  if (x.infinite) return a;
  if (y.infinite) return b;
  if (x.zero && y.zero) return bitsFloat((x.sign && y.sign) ? 0x80000000u : 0u);
  if (x.zero) return b;
  if (y.zero) return a;
  // Only the exponents are compared; with equal ones the difference may take either sign, which
  // the signed sum below allows for.
  const Unpacked& big = x.exponent >= y.exponent ? x : y;
  const Unpacked& small = x.exponent >= y.exponent ? y : x;
  const uint32_t diff = big.exponent - small.exponent;
  // Bits shifted out of the smaller number are lost, so adding 2^-24 to 1.0 gives 1.0. The test on
  // diff keeps the shift count valid.
  const int64_t shifted = diff >= 63 ? 0 : (small.mantissa >> diff);
  int64_t sum = (big.sign ? -big.mantissa : big.mantissa) + (small.sign ? -shifted : shifted);
  if (sum == 0) return 0.0f;
  const uint32_t sign = sum < 0 ? 1u : 0u;
  uint64_t magnitude = static_cast<uint64_t>(sum < 0 ? -sum : sum);
  int32_t exponent = static_cast<int32_t>(big.exponent);
  int msb = 63;
  while (!((magnitude >> msb) & 1)) --msb;
  if (msb > 23) {
    const int shift = msb - 23;
    // Rounds on the last bit dropped, with halves going up in magnitude; the test below handles a
    // carry into bit 24.
    magnitude = (magnitude >> shift) + ((magnitude >> (shift - 1)) & 1);
    exponent += shift;
    if (magnitude >> 24) {
      magnitude >>= 1;
      ++exponent;
    }
  } else if (msb < 23) {
    // Cancellation leaves leading zeros. For 1.0 - 0.75 the sum is 0x200000, which moves up two
    // places while the exponent drops from 127 to 125, giving 0.25.
    magnitude <<= (23 - msb);
    exponent -= 23 - msb;
  }
  if (exponent >= 255) return bitsFloat((sign << 31) | 0x7F800000u);
  // Underflow gives a zero that keeps the sign of the sum.
  if (exponent <= 0) return bitsFloat(sign << 31);
  return bitsFloat((sign << 31) | (static_cast<uint32_t>(exponent) << 23) | static_cast<uint32_t>(magnitude & 0x7FFFFF));
}

float cilAdjustDepthBoundsMin(float a, float b) {
  if (a == 0.0f) return a;
  // Each step moves the bit pattern one unit down; stop at the zero pattern
  // so that a pathological pair cannot loop for ever.
  while (static_cast<double>(cilSoftFloatAdd(a, cilSoftFloatAdd(b, -a))) > static_cast<double>(b)) {
    const uint32_t bits = floatBits(a);
    if ((bits & 0x7FFFFFFFu) == 0) break;
    a = bitsFloat(bits - 1);
  }
  return a;
}

}  // namespace zticd
