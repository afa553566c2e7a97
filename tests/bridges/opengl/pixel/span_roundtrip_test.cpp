// Every type's unpack stage on a literal span with the type's edge values,
// giving exact working values, and its pack stage giving the bytes back (or,
// where the conversion loses, the literal bytes the rules give).
#include <cmath>
#include <initializer_list>
#include <limits>

#include "pixel/span_stages.h"
#include "pixel_test_support.h"

namespace zticd {
namespace {

// Takes int so that rows can give signed and unsigned bytes alike; the cast keeps the low 8 bits,
// so -128 becomes 0x80 and -1 becomes 0xFF.
std::vector<uint8_t> b8(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back(static_cast<uint8_t>(x));
  return out;
}
// Writes 16-bit words low byte first: 0x1234 becomes 34 12, and -32768 becomes 00 80. The stages
// read these bytes as whole words, so the tables assume a little-endian host.
std::vector<uint8_t> b16(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) {
    const uint16_t w = static_cast<uint16_t>(x);
    out.push_back(static_cast<uint8_t>(w)), out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}
// The elements are int64_t because one list type has to hold both -2147483648 and 0xFFFFFFFF, and
// braces reject a narrowing conversion. The cast to 32 bits then wraps negatives, so -1 becomes FF
// FF FF FF.
std::vector<uint8_t> b32(std::initializer_list<int64_t> v) {
  std::vector<uint8_t> out;
  for (int64_t x : v) {
    const uint32_t w = static_cast<uint32_t>(x);
    // Least significant byte first, as in b16: 0x12345678 is stored as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return out;
}

const float kInf = std::numeric_limits<float>::infinity();
// One bit above the pattern of infinity, 0x7F800000: the smallest mantissa that makes a NaN. Half
// and small-float NaNs with other payloads, such as half 0xFE00, unpack to this same value, so
// sign and payload are not carried over.
const float kNan1 = floatOf(0x7F800001u);  // the NaN the unpackers give

// One row serves two tests: the round trip, and the empty span, which uses only the stages, the
// component count and the name.
struct RoundTrip {
  const char* what;
  PxStageFn unpack, pack;
  // A packed type passes 1 here although it yields several floats a pixel; the length of working
  // tells how many. For 5_6_5, 3 pixels give 9 floats.
  int32_t pixels, components;  // components of the element stages (1 for packed types)
  std::vector<uint8_t> source;
  // Both the expected result of unpack and the input of pack.
  std::vector<float> working;
  std::vector<uint8_t> packed;  // empty: the source bytes come back
};

// Signed bytes map as (2c + 1) / 255, so -128 gives -1, 127 gives 1 and 0 gives 1/255, not 0. In
// 5_6_5 the word 0x1234 holds 2, 17 and 20, giving 2/31, 17/63 and 20/31; multiplied back and
// truncated they become 1, 17 and 19, hence 0x0A33. In 24_8 the word 0x80000005 gives depth
// 0x800000 / 0xFFFFFF and stencil 5. In 5_9_9_9 the word 0x84020100 has exponent 16 and mantissas
// of 256, and 256 * 2^(16 - 15 - 9) = 1.
const RoundTrip kCases[] = {
    // Normalised plain types.
    {"GL_UNSIGNED_BYTE", pxUnpackUbyte, pxPackUbyte, 5, 1, b8({0, 1, 128, 254, 255}),
     {0.0f, 0.00392156886f, 0.501960814f, 0.996078491f, 1.0f}, {}},
    {"GL_UNSIGNED_BYTE RGBA", pxUnpackUbyte, pxPackUbyte, 2, 4, b8({255, 0, 1, 128, 254, 255, 0, 1}),
     {1.0f, 0.0f, 0.00392156886f, 0.501960814f, 0.996078491f, 1.0f, 0.0f, 0.00392156886f}, {}},
    {"GL_BYTE", pxUnpackByte, pxPackByte, 6, 1, b8({-128, -127, -1, 0, 1, 127}),
     {-1.0f, -0.992156923f, -0.00392156886f, 0.00392156886f, 0.011764707f, 1.0f}, {}},
    {"GL_UNSIGNED_SHORT", pxUnpackUshort, pxPackUshort, 5, 1, b16({0, 1, 0x8000, 0xFFFE, 0xFFFF}),
     {0.0f, 1.52590219e-05f, 0.500007629f, 0.999984741f, 1.0f}, {}},
    // The single-precision reciprocal of 65535 lies below 1/65535: -1 and 1
    // come back one step toward 0.
    {"GL_SHORT", pxUnpackShort, pxPackShort, 5, 1, b16({-32768, -1, 0, 1, 32767}),
     {-1.0f, -1.52590219e-05f, 1.52590219e-05f, 4.57770657e-05f, 1.0f}, b16({-32768, 0, 0, 0, 32767})},
    {"GL_UNSIGNED_INT", pxUnpackUint, pxPackUint, 4, 1, b32({0, 1, 0x80000000, 0xFFFFFFFF}),
     {0.0f, 2.32830644e-10f, 0.5f, 1.0f}, {}},
    {"GL_INT", pxUnpackInt, pxPackInt, 4, 1, b32({-2147483648LL, -1, 0, 2147483647}),
     {-1.0f, -2.32830644e-10f, 2.32830644e-10f, 1.0f}, b32({-2147483648LL, 0, 0, 2147483647})},
    // Plain types kept as numbers.
    {"GL_UNSIGNED_BYTE raw", pxUnpackUbyteRaw, pxPackUbyteRaw, 3, 1, b8({0, 7, 255}), {0.0f, 7.0f, 255.0f}, {}},
    {"GL_BYTE index keeps 7 bits", pxUnpackByteRaw, pxPackByteIndex, 4, 1, b8({-128, -1, 0, 127}),
     {-128.0f, -1.0f, 0.0f, 127.0f}, b8({0, 127, 0, 127})},
    {"GL_BYTE raw without transfer", pxUnpackByteRaw, pxPackBytesRawNoTransfer, 4, 1, b8({-128, -1, 0, 127}),
     {-128.0f, -1.0f, 0.0f, 127.0f}, {}},
    {"GL_UNSIGNED_SHORT raw", pxUnpackUshortRaw, pxPackUshortRaw, 3, 1, b16({0, 0x1234, 0xFFFF}),
     {0.0f, 4660.0f, 65535.0f}, {}},
    {"GL_SHORT index keeps 15 bits", pxUnpackShortRaw, pxPackShortIndex, 3, 1, b16({-32768, -1, 32767}),
     {-32768.0f, -1.0f, 32767.0f}, b16({0, 0x7FFF, 0x7FFF})},
    {"GL_SHORT raw without transfer", pxUnpackShortRaw, pxPackShortsRawNoTransfer, 3, 1, b16({-32768, -1, 32767}),
     {-32768.0f, -1.0f, 32767.0f}, {}},
    // 0xFFFFFFFF rounds to 2^32 as a float, whose low 32 bits are 0.
    {"GL_UNSIGNED_INT raw", pxUnpackUintRaw, pxPackUintRaw, 3, 1, b32({0, 0xFFFFFF, 0xFFFFFFFF}),
     {0.0f, 16777215.0f, 4294967296.0f}, b32({0, 0xFFFFFF, 0})},
    {"GL_INT index keeps 31 bits", pxUnpackIntRaw, pxPackIntIndex, 3, 1, b32({-2147483648LL, -1, 5}),
     {-2147483648.0f, -1.0f, 5.0f}, b32({0, 0x7FFFFFFF, 5})},
    {"GL_INT raw without transfer", pxUnpackIntRaw, pxPackIntRawNoTransfer, 3, 1, b32({-2147483648LL, -1, 5}),
     {-2147483648.0f, -1.0f, 5.0f}, {}},
    {"unsigned int raw without transfer", pxUnpackUintRawNoTransfer, pxPackUintRawNoTransfer, 3, 1,
     b32({0, 0x1000000, 0x80000000}), {0.0f, 16777216.0f, 2147483648.0f}, {}},
    // Packed types: the fields divided by their maxima; packing truncates
    // without rounding, so a quotient that rounded down loses one step.
    {"GL_UNSIGNED_BYTE_3_3_2", pxUnpack332, pxPack332, 4, 1, b8({0x00, 0xFF, 0xA5, 0x5A}),
     {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.714285731f, 0.142857149f, 0.333333343f, 0.285714298f, 0.857142866f,
      0.666666687f},
     {}},
    {"GL_UNSIGNED_BYTE_2_3_3_REV", pxUnpack233Rev, pxPack233Rev, 4, 1, b8({0x00, 0xFF, 0xA5, 0x5A}),
     {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.714285731f, 0.571428597f, 0.666666687f, 0.285714298f, 0.428571433f,
      0.333333343f},
     {}},
    {"GL_UNSIGNED_SHORT_5_6_5", pxUnpack565, pxPack565, 3, 1, b16({0x0000, 0xFFFF, 0x1234}),
     {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0645161271f, 0.269841284f, 0.645161271f}, b16({0x0000, 0xFFFF, 0x0A33})},
    {"GL_UNSIGNED_SHORT_5_6_5_REV", pxUnpack565Rev, pxPack565Rev, 3, 1, b16({0x0000, 0xFFFF, 0x1234}),
     {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.645161271f, 0.269841284f, 0.0645161271f}, b16({0x0000, 0xFFFF, 0x0A33})},
    {"GL_UNSIGNED_SHORT_4_4_4_4", pxUnpack4444, pxPack4444, 3, 1, b16({0x0000, 0xFFFF, 0x1234}),
     {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0666666701f, 0.13333334f, 0.200000003f, 0.266666681f}, {}},
    {"GL_UNSIGNED_SHORT_4_4_4_4_REV", pxUnpack4444Rev, pxPack4444Rev, 2, 1, b16({0xFFFF, 0xA5C3}),
     {1.0f, 1.0f, 1.0f, 1.0f, 0.200000003f, 0.800000012f, 0.333333343f, 0.666666687f}, {}},
    {"GL_UNSIGNED_SHORT_5_5_5_1", pxUnpack5551, pxPack5551, 4, 1, b16({0x0000, 0xFFFF, 0x0001, 0x1234}),
     {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0645161271f, 0.258064508f,
      0.838709652f, 0.0f},
     b16({0x0000, 0xFFFF, 0x0001, 0x09F2})},
    {"GL_UNSIGNED_SHORT_1_5_5_5_REV", pxUnpack1555Rev, pxPack1555Rev, 4, 1, b16({0x0000, 0xFFFF, 0x8000, 0xA5C3}),
     {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0967741907f, 0.45161289f,
      0.290322572f, 1.0f},
     b16({0x0000, 0xFFFF, 0x8000, 0xA1A2})},
    {"GL_UNSIGNED_INT_8_8_8_8", pxUnpack8888, pxPack8888, 3, 1, b32({0, 0xFFFFFFFF, 0x80FF017F}),
     {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.501960814f, 1.0f, 0.00392156886f, 0.498039216f}, {}},
    {"GL_UNSIGNED_INT_8_8_8_8_REV", pxUnpack8888Rev, pxPack8888Rev, 2, 1, b32({0xFFFFFFFF, 0x12345678}),
     {1.0f, 1.0f, 1.0f, 1.0f, 0.470588237f, 0.337254912f, 0.203921571f, 0.0705882385f}, {}},
    {"GL_UNSIGNED_INT_10_10_10_2", pxUnpack1010102, pxPack1010102, 3, 1, b32({0, 0xFFFFFFFF, 0x12345678}),
     {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0703812316f, 0.818181813f, 0.404692084f, 0.0f},
     b32({0, 0xFFFFFFFF, 0x11F44678})},
    {"GL_UNSIGNED_INT_2_10_10_10_REV", pxUnpack2101010Rev, pxPack2101010Rev, 3, 1, b32({0, 0xFFFFFFFF, 0x80FF017F}),
     {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.374389052f, 0.938416421f, 0.0146627566f, 0.666666687f},
     b32({0, 0xFFFFFFFF, 0x80EEFD7F})},
    {"luminance 4 alpha 4", pxUnpackLuminance4Alpha4, pxPackLuminance4Alpha4, 4, 1, b8({0x00, 0xFF, 0xA5, 0x5A}),
     {0.0f, 0.0f, 1.0f, 1.0f, 0.333333343f, 0.666666687f, 0.666666687f, 0.333333343f}, {}},
    // Depth and stencil types.
    {"GL_UNSIGNED_INT_24_8", pxUnpackUint248, pxPackUint248, 5, 1,
     b32({0, 0xFFFFFFFF, 0x80000005, 0x000001FF, 0x12345600}),
     {0.0f, 0.0f, 1.0f, 255.0f, 0.50000006f, 5.0f, 5.96046519e-08f, 255.0f, 0.0711110905f, 0.0f}, {}},
    {"GL_FLOAT_32_UNSIGNED_INT_24_8_REV", pxUnpackFloat32Uint248Rev, pxPackFloat32Uint248Rev, 3, 1,
     b32({0x3F000000, 0x78, 0x80000000, 0xFF, 0x7F800000, 0xABCDEF05}), {0.5f, 120.0f, -0.0f, 255.0f, kInf, 5.0f},
     b32({0x3F000000, 0x78, 0x80000000, 0xFF, 0x7F800000, 0x05})},
    {"24-bit unorm in the low bits", pxUnpackUint32Unorm, pxPackUint32Unorm, 4, 1,
     b32({0, 0xFFFFFF, 0xFFFFFFFF, 0x123456}), {0.0f, 1.0f, 1.0f, 0.0711110905f}, b32({0, 0xFFFFFF, 0xFFFFFF, 0x123456})},
    {"24-bit depth in the high bits", pxUnpackUintDepth24High, pxPackDepth24High, 3, 1,
     b32({0, 0xFFFFFF00, 0x123456FF}), {0.0f, 1.0f, 0.0711110905f}, b32({0, 0xFFFFFF00, 0x12345600})},
    // Float-encoded types.
    {"GL_HALF_FLOAT", pxUnpackHalf, pxPackHalf, 12, 1,
     b16({0x0000, 0x8000, 0x3C00, 0xBC00, 0x7BFF, 0xFBFF, 0x0001, 0x03FF, 0x0400, 0x7C00, 0xFC00, 0x3555}),
     {0.0f, -0.0f, 1.0f, -1.0f, 65504.0f, -65504.0f, 5.96046448e-08f, 6.09755516e-05f, 6.10351562e-05f, kInf, -kInf,
      0.333251953f},
     {}},
    {"GL_HALF_FLOAT NaN", pxUnpackHalf, pxPackHalf, 2, 1, b16({0xFE00, 0x7C01}), {kNan1, kNan1},
     b16({0x7C01, 0x7C01})},
    {"GL_UNSIGNED_INT_10F_11F_11F_REV", pxUnpack10F11F11FRev, pxPack10F11F11FRev, 4, 1,
     b32({0, 0x7C0, 0x781E03C0, 0xF7C00FBF}),
     {0.0f, 0.0f, 0.0f, kInf, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 65024.0f, 9.53674316e-07f, 64512.0f}, {}},
    {"GL_UNSIGNED_INT_10F_11F_11F_REV NaN", pxUnpack10F11F11FRev, pxPack10F11F11FRev, 1, 1, b32({0xFFFFFFFF}),
     {kNan1, kNan1, kNan1}, b32({0xF87E0FC1})},
    {"GL_UNSIGNED_INT_5_9_9_9_REV", pxUnpack5999Rev, pxPack5999Rev, 5, 1,
     b32({0, 0x0FFC0203, 0xFFFE0001, 0x84020100, 0xA4B023FF}),
     {0.0f, 0.0f, 0.0f, 3.57627869e-07f, 1.1920929e-07f, 6.0915947e-05f, 128.0f, 32768.0f, 65408.0f, 1.0f, 1.0f,
      1.0f, 31.9375f, 1.0625f, 18.75f},
     {}},
};

// Unpack and pack are checked separately against literals, so an error in one cannot be cancelled
// by the opposite error in the other.
TEST_F(PixelFixture, EveryTypeUnpacksToExactWorkingValuesAndPacksBack) {
  for (const RoundTrip& c : kCases) {
    // The length of working sets how many floats are collected, which covers the packed types
    // whose component count is 1.
    const std::vector<float> working = runFloats(c.unpack, c.source.data(), c.pixels, c.components, c.working.size());
    expectBits(working, c.working, c.what);
    // Packs the literal working values, not the ones just unpacked. The 4 extra bytes keep their
    // 0xCD fill unless the stage runs past its span.
    const std::vector<uint8_t> packed = run(c.pack, c.working.data(), c.pixels, c.components, c.source.size() + 4);
    // An empty packed list marks a lossless row, where the source itself is the expected result.
    const std::vector<uint8_t>& want = c.packed.empty() ? c.source : c.packed;
    // Only the span is compared here; the first byte after it is checked on its own below.
    EXPECT_EQ(std::vector<uint8_t>(packed.begin(), packed.begin() + want.size()), want) << c.what;
    EXPECT_EQ(packed[want.size()], 0xCD) << c.what << ": nothing written past the span";
  }
}

// Runs both stages of each row with a count of 0 and of -3. The output must stay entirely at its
// 0xCD fill.
TEST_F(PixelFixture, ASpanOfNoPixelsWritesNothing) {
  const uint8_t source[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  for (const RoundTrip& c : kCases) {
    // A negative count must act like zero. A loop that stopped only on reaching exactly 0 would
    // run far past both buffers from -3.
    for (int32_t pixels : {0, -3}) {
      // Any 16 bytes will do as input for either stage, since a span without pixels has nothing to
      // convert.
      EXPECT_EQ(run(c.unpack, source, pixels, c.components, 16), std::vector<uint8_t>(16, 0xCD)) << c.what;
      EXPECT_EQ(run(c.pack, source, pixels, c.components, 16), std::vector<uint8_t>(16, 0xCD)) << c.what;
    }
  }
}

// Pack stages on values between the steps, and out of range.
struct PackCase {
  // Names the type and the rule under test, and labels a failure.
  const char* what;
  PxStageFn pack;
  // components is 1 in each row. Packed and depth-stencil stages still take two to four floats a
  // pixel, so 5_5_5_1 with 2 pixels reads 8.
  int32_t pixels, components;
  std::vector<float> working;
  std::vector<uint8_t> packed;
};

// Unsigned bytes add a half and truncate: 0.5 * 255 + 0.5 = 128, and -1 gives -254.5, cut to -254,
// whose low byte is 0x02. Packed fields only truncate: 0.999 * 31 = 30.97 gives 30, so 5_6_5
// yields 0xF7DE. Half floats turn a large finite value into the largest finite one, 0x7BFF, not
// infinity. The unsigned small floats turn negatives into 0 but keep +inf. In 5_9_9_9, 0.99999 *
// 512 rounds to 512, which does not fit 9 bits, so it is stored as 256 with the exponent one
// higher, 16.
const PackCase kPackCases[] = {
    {"GL_UNSIGNED_BYTE rounds half up", pxPackUbyte, 4, 1, {0.5f, 1.0f, 0.0019f, 0.002f}, b8({128, 255, 0, 1})},
    {"GL_BYTE", pxPackByte, 4, 1, {-1.0f, 1.0f, 0.0f, 0.5f}, b8({-128, 127, 0, 63})},
    {"GL_UNSIGNED_BYTE keeps the low bits", pxPackUbyte, 2, 1, {2.0f, -1.0f}, b8({0xFE, 0x02})},
    {"GL_UNSIGNED_BYTE at +-2^23 and just inside", pxPackUbyte, 3, 1, {8388608.0f, -8388608.0f, 8388607.0f},
     b8({0x00, 0x01, 0x01})},
    {"GL_UNSIGNED_BYTE beside NaN, infinities and 64-bit overflow", pxPackUbyte, 7, 1,
     {0.25f, kNan1, kInf, -kInf, 1e20f, 123456792.0f, 9000000.0f}, b8({0x40, 0x00, 0xFF, 0x00, 0xFF, 0xE8, 0xC0})},
    {"GL_UNSIGNED_SHORT", pxPackUshort, 2, 1, {0.5f, 0.00001f}, b16({0x8000, 1})},
    {"GL_SHORT", pxPackShort, 2, 1, {0.5f, -0.5f}, b16({16383, -16384})},
    {"GL_UNSIGNED_INT", pxPackUint, 1, 1, {0.25f}, b32({0x40000000})},
    {"GL_INT", pxPackInt, 2, 1, {0.5f, -0.5f}, b32({1073741823, -1073741824})},
    {"5_6_5 truncates", pxPack565, 2, 1, {0.999f, 0.999f, 0.999f, 1.0f, 1.0f, 1.0f}, b16({0xF7DE, 0xFFFF})},
    {"5_5_5_1 alpha is truncate(a) & 1", pxPack5551, 2, 1, {0.0f, 0.0f, 0.0f, 0.999f, 0.0f, 0.0f, 0.0f, 3.0f},
     b16({0x0000, 0x0001})},
    {"1_5_5_5_REV alpha is a > 0", pxPack1555Rev, 2, 1, {0.0f, 0.0f, 0.0f, 0.001f, 0.0f, 0.0f, 0.0f, -0.0f},
     b16({0x8000, 0x0000})},
    {"3_3_2 fields masked", pxPack332, 1, 1, {2.0f, 0.0f, 0.0f}, b8({0xC0})},
    {"24_8 stencil low byte", pxPackUint248, 1, 1, {0.5f, 257.0f}, b32({0x7FFFFF01})},
    {"24-bit unorm of a depth-stencil pair", pxPackUint32UnormFromDepthStencil, 2, 1, {1.0f, 9.0f, 0.5f, 3.0f},
     b32({0xFFFFFF, 0x7FFFFF})},
    {"half: large, tiny, NaN", pxPackHalf, 6, 1, {1e6f, 65520.0f, 1e-10f, -1e-10f, floatOf(0x7FC00000), 0.1f},
     b16({0x7BFF, 0x7BFF, 0x0000, 0x8000, 0x7E00, 0x2E66})},
    {"10F_11F_11F (-1, 1, +inf)", pxPack10F11F11FRev, 1, 1, {-1.0f, 1.0f, kInf}, b32({0xF81E0000})},
    {"10F_11F_11F large and -inf", pxPack10F11F11FRev, 1, 1, {1e6f, -kInf, 65504.0f}, b32({0xF7C007BF})},
    {"5_9_9_9 (1, 1, 1) and (0, 0, 0)", pxPack5999Rev, 2, 1, {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f},
     b32({0x84020100, 0})},
    {"5_9_9_9 large, negative", pxPack5999Rev, 2, 1, {1e9f, 0.0f, 0.0f, -1.0f, 0.5f, 0.0f},
     b32({0xF80001FF, 0x78020000})},
    {"5_9_9_9 mantissa rounding to 512", pxPack5999Rev, 1, 1, {0.99999f, 0.0f, 0.0f}, b32({0x80000100})},
};

// These inputs do not come from an unpack stage, so they reach fractions, overflow and special
// values that the round trip does not.
TEST_F(PixelFixture, PackStagesTruncateAsTheRulesSay) {
  for (const PackCase& c : kPackCases) {
    // Requests exactly the expected number of bytes, so the vectors compare whole.
    const std::vector<uint8_t> packed = run(c.pack, c.working.data(), c.pixels, c.components, c.packed.size());
    EXPECT_EQ(packed, c.packed) << c.what;
  }
}

// A depth-only source packs a zero stencil, or into the texels of a
// sub-image (whose words here start as 0xCDCDCDCD) keeps theirs.
TEST_F(PixelFixture, DepthOnlySourcePacksAZeroStencilWord) {
  // Tells the pack stage that the source has no stencil, so the working span is one depth float a
  // pixel and not a depth-stencil pair.
  t->srcFormat = GL_DEPTH_COMPONENT;
  // The float pair stores depth by its bits: 0.25 is 0x3E800000 and 1.0 is 0x3F800000.
  const float depth[2] = {0.25f, 1.0f};
  // For 24_8, 0.5 * 0xFFFFFF = 8388607.5 is truncated to 0x7FFFFF and placed in the top 24 bits,
  // giving 0x7FFFFF00 with a zero stencil or 0x7FFFFFCD when the low byte of the filled target is
  // kept.
  const float half[2] = {0.5f, 1.0f};
  const struct {
    const char* what;
    PxStageFn stage;
    // Copied to targetKeepsStencil: 0 writes a zero stencil, 1 leaves what the target holds.
    uint8_t keep;
    const float* in;
    // Two pixels of output: 8 bytes each for the float pair, 4 each for 24_8.
    size_t bytes;
    std::vector<uint8_t> want;
  } cases[] = {
      {"float pair, new image", pxPackFloat32Uint248Rev, 0, depth, 16, b32({0x3E800000, 0, 0x3F800000, 0})},
      {"float pair, sub-image", pxPackFloat32Uint248Rev, 1, depth, 16,
       b32({0x3E800000, 0xCDCDCDCD, 0x3F800000, 0xCDCDCDCD})},
      {"24_8, new image", pxPackDepth24High, 0, half, 8, b32({0x7FFFFF00, 0xFFFFFF00})},
      {"24_8, sub-image", pxPackDepth24HighOverStencil, 1, half, 8, b32({0x7FFFFFCD, 0xFFFFFFCD})},
  };
  for (const auto& c : cases) {
    // The flag must be set before each run. The float-pair cases share one stage and differ only
    // by it, while the 24_8 cases also name different stages.
    t->targetKeepsStencil = c.keep;
    EXPECT_EQ(run(c.stage, c.in, 2, 1, c.bytes), c.want) << c.what;
  }
  t->targetKeepsStencil = 0;
}

TEST_F(PixelFixture, ByteSwappingReversesEveryElementOfTheSpan) {
  // Each byte equals its position plus 1, so a wrong result shows where its bytes were taken from.
  const std::vector<uint8_t> in = b8({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  struct Case {
    const char* what;
    PxStageFn stage;
    // groupBytes is the size of a pixel and elementBytes the size of the unit reversed. Their
    // quotient is the number of elements a pixel: 4 / 2 gives two shorts, so 2 pixels swap 8
    // bytes.
    int32_t pixels, groupBytes, elementBytes;
    std::vector<uint8_t> out;
  } cases[] = {
      {"shorts, two per pixel", pxSwapBytes2, 2, 4, 2, b8({2, 1, 4, 3, 6, 5, 8, 7})},
      {"packed 16-bit, one per pixel", pxSwapBytes2, 3, 2, 2, b8({2, 1, 4, 3, 6, 5})},
      {"floats, RGBA", pxSwapBytes4, 1, 16, 4, b8({4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13})},
      {"pack: shorts", pxSwapBytes2Pack, 1, 6, 2, b8({2, 1, 4, 3, 6, 5})},
      {"pack: floats, RGBA", pxSwapBytes4Pack, 1, 16, 4, b8({4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13})},
      {"float and stencil pair", pxSwapBytes4, 1, 8, 4, b8({4, 3, 2, 1, 8, 7, 6, 5})},
  };
  for (const Case& c : cases) {
    // The table mixes stages for the source side with Pack stages for the target side, so both
    // sets of sizes get the same values and either kind finds its own.
    t->srcGroupBytes = t->targetGroupBytes = c.groupBytes;
    t->srcElementBytes = t->targetElementBytes = c.elementBytes;
    // One byte more than the span is requested; it must still be 0xCD afterwards.
    const std::vector<uint8_t> out = run(c.stage, in.data(), c.pixels, 1, c.out.size() + 1);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.out) << c.what;
    EXPECT_EQ(out.back(), 0xCD) << c.what << ": no byte past the span";
  }
}

TEST_F(PixelFixture, PickingTakesOneGroupPerOutputPixel) {
  // Each byte holds its own offset, so the expected lists read directly as source positions. The
  // farthest group picked ends at offset 31, well inside the 64 bytes.
  std::vector<uint8_t> in(64);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i);
  struct Case {
    const char* what;
    PxStageFn stage;
    int32_t groupBytes;
    // Entry i is how many groups to step forward after output pixel i. With 4-byte groups, {1, 3,
    // 2} takes groups 0, 1 and 4, at offsets 0, 4 and 16. The last entry moves past the final
    // pixel and does not show in the output.
    std::vector<int16_t> runs;
    std::vector<uint8_t> out;
  } cases[] = {
      {"runs of 1 copy adjacent groups", pxPickGroups2, 4, {1, 1, 1}, b8({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
      {"a run of 3 skips two groups", pxPickGroups2, 4, {1, 3, 2}, b8({0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19})},
      {"RGB bytes", pxPickGroups4, 3, {2, 2, 1}, b8({0, 1, 2, 6, 7, 8, 12, 13, 14})},
      {"swapped shorts", pxSwapBytes2Picked, 4, {2, 1, 1}, b8({1, 0, 3, 2, 9, 8, 11, 10, 13, 12, 15, 14})},
      {"swapped words", pxSwapBytes4Picked, 8, {2, 1, 1},
       b8({3, 2, 1, 0, 7, 6, 5, 4, 19, 18, 17, 16, 23, 22, 21, 20, 27, 26, 25, 24, 31, 30, 29, 28})},
  };
  for (const Case& c : cases) {
    // Every case has three runs, one for each output pixel, so the entries of the case before are
    // fully overwritten.
    for (size_t i = 0; i < c.runs.size(); ++i) t->zoomRuns[i] = c.runs[i];
    t->srcGroupBytes = c.groupBytes;
    // The element size goes with the stage: 1 for the RGB byte pick, 4 for the word swap and 2 for
    // the others. A 4-byte group in pxPickGroups2 is therefore two shorts.
    t->srcElementBytes = c.stage == pxPickGroups4 ? 1 : (c.stage == pxSwapBytes4Picked ? 4 : 2);
    // The count of 3 is in output pixels; the source groups passed over come from the runs. {2, 1,
    // 1} with 8-byte groups starts at offsets 0, 16 and 24.
    const std::vector<uint8_t> out = run(c.stage, in.data(), 3, 1, c.out.size() + 1);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), c.out) << c.what;
    EXPECT_EQ(out.back(), 0xCD) << c.what;
  }
}

}  // namespace
}  // namespace zticd
