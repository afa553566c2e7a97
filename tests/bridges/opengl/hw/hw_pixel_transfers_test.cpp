// The texture format pairs: which client (format, type) pairs the chip reads
// directly, with which channel arrangement and CIL format; the code a pair's
// format is bound with; the size of a tightly packed buffer image and its
// range check against the buffer.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "hw/hw_pixel_transfers.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Both outputs start from a value that is not an expected answer, so a row passes only if the
// lookup wrote the format code itself. Refused rows mix known names too: GL_RGB and
// GL_UNSIGNED_SHORT_4_4_4_4 each appear in a supported row, but not together.
TEST(HwTexFormatPairs, EachSupportedPairNamesItsArrangementAndFormatAndTheRestAreRefused) {
  struct Row {
    GLenum format, type;
    bool supported;
    // The arrangement tells apart pairs that share a format code: GL_RGB and GL_BGR with
    // GL_UNSIGNED_BYTE both give 61, with arrangements 1 and 2.
    uint32_t arrangement, cilFormat;
  };
  const Row rows[] = {
      // Plain types, one or more cells of every row of the table.
      {GL_RED, GL_BYTE, true, 0, 63},
      {GL_BGRA, GL_BYTE, true, 10, 31},
      {GL_LUMINANCE_ALPHA, GL_BYTE, true, 7, 51},
      {GL_RGB, GL_UNSIGNED_BYTE, true, 1, 61},
      {GL_BGR, GL_UNSIGNED_BYTE, true, 2, 61},
      {GL_ALPHA, GL_UNSIGNED_BYTE, true, 0, 65},
      {GL_RGBA, GL_UNSIGNED_BYTE, true, 0, 28},
      {GL_LUMINANCE, GL_UNSIGNED_BYTE, true, 0, 89},
      {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, true, 0, 117},
      {GL_BGRA, GL_UNSIGNED_BYTE, true, 0, 80},
      {GL_GREEN, GL_SHORT, true, 3, 58},
      {GL_RGBA, GL_SHORT, true, 0, 13},
      {GL_LUMINANCE, GL_SHORT, true, 6, 58},
      {GL_ALPHA, GL_UNSIGNED_SHORT, true, 0, 121},
      {GL_LUMINANCE, GL_UNSIGNED_SHORT, true, 0, 91},
      {GL_BGRA, GL_UNSIGNED_SHORT, true, 10, 11},
      {GL_BLUE, GL_INT, true, 4, 43},
      {GL_RGB, GL_INT, true, 0, 8},
      {GL_BGR, GL_INT, true, 10, 8},
      {GL_ALPHA, GL_UNSIGNED_INT, true, 5, 42},
      {GL_LUMINANCE_ALPHA, GL_UNSIGNED_INT, true, 7, 17},
      {GL_BGRA, GL_UNSIGNED_INT, true, 10, 3},
      {GL_ALPHA, GL_FLOAT, true, 0, 123},
      {GL_RGB, GL_FLOAT, true, 0, 6},
      {GL_RGBA, GL_FLOAT, true, 0, 2},
      {GL_LUMINANCE, GL_FLOAT, true, 0, 125},
      {GL_LUMINANCE_ALPHA, GL_FLOAT, true, 7, 16},
      // Packed types.
      {GL_RGBA, GL_BITMAP, true, 11, 25},
      {GL_BGRA, GL_UNSIGNED_BYTE_3_3_2, true, 0, 25},
      {GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, true, 11, 25},
      {GL_BGRA, GL_UNSIGNED_BYTE_2_3_3_REV, true, 0, 25},
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, true, 11, 85},
      {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4, true, 9, 85},
      {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, true, 0, 84},
      {GL_BGRA, GL_UNSIGNED_SHORT_5_5_5_1, true, 10, 84},
      {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8, true, 8, 28},
      {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, true, 9, 80},
      {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, true, 0, 82},
      {GL_BGR, GL_UNSIGNED_SHORT_5_6_5_REV, true, 9, 82},
      {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, 10, 85},
      {GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, true, 0, 85},
      {GL_RGBA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, 10, 84},
      {GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, true, 0, 84},
      {GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV, true, 0, 28},
      {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, true, 0, 80},
      {GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, true, 0, 24},
      {GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, true, 0, 88},
      // Outside both tables.
      {GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, false, 0, 0},
      {GL_RGBA, GL_UNSIGNED_SHORT_5_6_5, false, 0, 0},
      {GL_BGR, GL_UNSIGNED_INT_8_8_8_8, false, 0, 0},
      {GL_RG, GL_UNSIGNED_BYTE, false, 0, 0},
      {GL_DEPTH_COMPONENT, GL_FLOAT, false, 0, 0},
      {GL_RGBA, GL_HALF_FLOAT, false, 0, 0},
      {GL_COLOR_INDEX, GL_BITMAP, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.format << " " << row.type);
    uint32_t arrangement = 0xEE, cil = 0xEE;
    EXPECT_EQ(hwChooseTexFormatPair(nullptr, row.format, row.type, &arrangement, &cil), row.supported ? 1 : 0);
    // Checked for refused rows as well: a refusal has to store 0, and an untouched 0xEE would fail
    // here.
    EXPECT_EQ(cil, row.cilFormat);
    // The arrangement is compared only after a success, so the 0 in the refused rows is a filler
    // and not a requirement.
    if (row.supported) EXPECT_EQ(arrangement, row.arrangement);
  }
}

TEST(HwTexFormatPairs, LuminanceAndAlphaCodesAreBoundAsThePlainCodeOfTheirWidth) {
  // Each row is a pair's code, then the code to bind. 89 and 126 become 61, 91, 121 and 127 become
  // 56, and 123 and 125 become 42. The last five rows come back unchanged, among them 65 and 117,
  // which the pair table gives for GL_ALPHA and GL_LUMINANCE_ALPHA bytes, so the replacement does
  // not cover every alpha or luminance code.
  const uint32_t rows[][2] = {{89, 61}, {126, 61}, {91, 56}, {121, 56}, {127, 56}, {123, 42}, {125, 42},
                              {28, 28}, {61, 61},  {65, 65}, {117, 117}, {80, 80}};
  for (const auto& r : rows) EXPECT_EQ(hwPairBindFormat(r[0]), r[1]) << r[0];
}

TEST(HwTexFormatPairs, ABufferImageIsTightlyPackedAndMustLieInsideTheBuffer) {
  struct Size {
    GLenum format, type;
    // A plain type counts once per channel, so GL_BGR with GL_UNSIGNED_SHORT is 3 x 2 = 6 bytes. A
    // packed type holds the whole pixel, so GL_UNSIGNED_SHORT_5_6_5 is 2. A format that does not
    // match its packed type gives 0.
    uint32_t bytes;
  };
  const Size sizes[] = {
      {GL_RGBA, GL_UNSIGNED_BYTE, 4}, {GL_RGB, GL_UNSIGNED_BYTE, 3},  {GL_BGR, GL_UNSIGNED_SHORT, 6},
      {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1}, {GL_RGBA, GL_FLOAT, 16}, {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
      {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4}, {GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, 0},
  };
  for (const Size& s : sizes) EXPECT_EQ(hwPairPixelBytes(s.format, s.type), s.bytes) << s.format << " " << s.type;
  struct Fit {
    // Signed, so a negative width can be passed and must be refused. An empty 0 x 0 image fits
    // even at offset 32 of a 32-byte buffer, where no byte is left. The largest width and height
    // need about 2^64 bytes, which cut to 32 bits would be just 4 and seem to fit.
    int32_t width, height;
    // The end of the image must not wrap. With 32 bytes of pixels, offset 0xFFFFFFFFFFFFFFF0 would
    // end at 16 in 64-bit arithmetic, and 0xFFFFFFFF would end at 31 in 32-bit arithmetic; both
    // look as if they lie inside a 32-byte buffer. The plain limit is exact: 256 + 32 = 288 fits
    // in 288, 257 + 32 = 289 does not.
    uint64_t offset, size;
    bool fits;
  };
  // 4 x 2 pixels of GL_RGBA / GL_UNSIGNED_BYTE take 32 bytes.
  const Fit fits[] = {
      {4, 2, 0, 32, true},           {4, 2, 1, 32, false},          {4, 2, 256, 288, true},
      {4, 2, 257, 288, false},       {4, 2, 33, 32, false},         {4, 2, 0xFFFFFFFF, 32, false},
      {4, 2, 0xFFFFFFFFFFFFFFF0ull, 32, false}, {0, 0, 32, 32, true}, {-1, 2, 0, 32, false},
      {0x7FFFFFFF, 0x7FFFFFFF, 0, 0xFFFFFFFF, false},
  };
  for (const Fit& f : fits) {
    SCOPED_TRACE(testing::Message() << f.width << "x" << f.height << " at " << f.offset << " in " << f.size);
    EXPECT_EQ(hwBufferImageFits(GL_RGBA, GL_UNSIGNED_BYTE, f.width, f.height, f.offset, f.size), f.fits);
  }
}

}  // namespace
}  // namespace zticd_test
