// The texture format pairs: which client (format, type) pairs the chip reads
// directly, with which channel arrangement and CIL format; the code a pair's
// format is bound with; the size of a tightly packed buffer image and its
// range check against the buffer.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "hw/pixels/hw_pixel_transfers.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Rows sample both kinds of pair and are checked by one loop, so a new pair needs only a new row.
// A format code alone doesn't identify a pair: GL_RGBA and GL_BGRA with GL_UNSIGNED_SHORT_4_4_4_4
// both give 85 and differ only in arrangement, 11 against 9.
TEST(HwTexFormatPairs, EachSupportedPairNamesItsArrangementAndFormatAndTheRestAreRefused) {
  struct Row {
    GLenum format, type;
    bool supported;
    // In a refused row the cilFormat of 0 is still compared, while the arrangement is only a
    // filler that no check reads.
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
    // 0xEE (238) is no row's expected value, so an output the call leaves unwritten fails the
    // comparison. For a refused pair this means the format must really be set to 0, not just left
    // alone.
    uint32_t arrangement = 0xEE, cil = 0xEE;
    EXPECT_EQ(hwChooseTexFormatPair(nullptr, row.format, row.type, &arrangement, &cil), row.supported ? 1 : 0);
    EXPECT_EQ(cil, row.cilFormat);
    // After a refusal the arrangement is left open, so callers can't rely on its value unless the
    // call returned 1.
    if (row.supported) EXPECT_EQ(arrangement, row.arrangement);
  }
}

// Walks all 70 combinations of the ten formats and seven plain types, none of which may be
// refused.
TEST(HwTexFormatPairs, EveryCellOfThePlainTypeTableIsItsOwnPair) {
  // The position here is the second index of cells, so reordering the formats means reordering
  // every row's columns too.
  const GLenum formats[10] = {GL_RED, GL_GREEN,     GL_BLUE,            GL_ALPHA, GL_RGB,
                              GL_RGBA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_BGR,   GL_BGRA};
  // The position here is the first index of cells. For example t = 1 and f = 9 is GL_UNSIGNED_BYTE
  // with GL_BGRA, whose cell is {0, 80}.
  const GLenum types[7] = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT, GL_INT, GL_UNSIGNED_INT, GL_FLOAT};
  // {arrangement, CIL format} by type, then format, in the orders above.
  const uint32_t cells[7][10][2] = {
      {{0, 63}, {3, 63}, {4, 63}, {5, 63}, {1, 63}, {0, 31}, {6, 63}, {7, 51}, {2, 63}, {10, 31}},
      {{0, 61}, {3, 61}, {4, 61}, {0, 65}, {1, 61}, {0, 28}, {0, 89}, {0, 117}, {2, 61}, {0, 80}},
      {{0, 58}, {3, 58}, {4, 58}, {5, 58}, {1, 58}, {0, 13}, {6, 58}, {7, 37}, {2, 58}, {10, 13}},
      {{0, 56}, {3, 56}, {4, 56}, {0, 121}, {1, 56}, {0, 11}, {0, 91}, {0, 120}, {2, 56}, {10, 11}},
      {{0, 43}, {3, 43}, {4, 43}, {5, 43}, {0, 8}, {0, 4}, {6, 43}, {7, 18}, {10, 8}, {10, 4}},
      {{0, 42}, {3, 42}, {4, 42}, {5, 42}, {0, 7}, {0, 3}, {6, 42}, {7, 17}, {10, 7}, {10, 3}},
      {{0, 41}, {3, 41}, {4, 41}, {0, 123}, {0, 6}, {0, 2}, {0, 125}, {7, 16}, {10, 6}, {10, 2}},
  };
  for (int t = 0; t < 7; ++t)
    for (int f = 0; f < 10; ++f) {
      SCOPED_TRACE(testing::Message() << std::hex << formats[f] << " " << types[t]);
      uint32_t arrangement = 0xEE, cil = 0xEE;
      // A refusal ends the test here, since the two outputs compared below describe a pair only
      // when the call returns 1.
      ASSERT_EQ(hwChooseTexFormatPair(nullptr, formats[f], types[t], &arrangement, &cil), 1);
      EXPECT_EQ(arrangement, cells[t][f][0]);
      EXPECT_EQ(cil, cells[t][f][1]);
    }
}

// Each row is a code and the code it is bound as. The float codes 123 and 125 become 42, which the
// table above gives for single-channel GL_UNSIGNED_INT, not the 41 of GL_RED floats. Codes 65 and
// 117 come back unchanged, as do 28, 61 and 80.
TEST(HwTexFormatPairs, LuminanceAndAlphaCodesAreBoundAsThePlainCodeOfTheirWidth) {
  const uint32_t rows[][2] = {{89, 61}, {126, 61}, {91, 56}, {121, 56}, {127, 56}, {123, 42}, {125, 42},
                              {28, 28}, {61, 61},  {65, 65}, {117, 117}, {80, 80}};
  for (const auto& r : rows) EXPECT_EQ(hwPairBindFormat(r[0]), r[1]) << r[0];
}

TEST(HwTexFormatPairs, ABufferImageIsTightlyPackedAndMustLieInsideTheBuffer) {
  struct Size {
    GLenum format, type;
    // Bytes for one pixel, not for an image: three unsigned shorts make 6, a packed 5-6-5 pixel is
    // 2 in total, and a pair the chip doesn't read gives 0.
    uint32_t bytes;
  };
  const Size sizes[] = {
      {GL_RGBA, GL_UNSIGNED_BYTE, 4}, {GL_RGB, GL_UNSIGNED_BYTE, 3},  {GL_BGR, GL_UNSIGNED_SHORT, 6},
      {GL_LUMINANCE, GL_UNSIGNED_BYTE, 1}, {GL_RGBA, GL_FLOAT, 16}, {GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2},
      {GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4}, {GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4, 0},
  };
  for (const Size& s : sizes) EXPECT_EQ(hwPairPixelBytes(s.format, s.type), s.bytes) << s.format << " " << s.type;
  struct Fit {
    int32_t width, height;
    // The offset is where the image starts and size is the whole buffer, both in bytes. An image
    // may end exactly at the end: 256 + 32 = 288 fits, 257 doesn't.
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
  // The extreme rows catch wrapping arithmetic. Offset 0xFFFFFFFFFFFFFFF0 plus 32 wraps to 16,
  // which would pass a plain sum check against 32, and offset 33 would wrap if subtracted from 32.
  // The largest width and height need nearly 2^64 bytes, which cut to 32 bits would be just 4. An
  // empty image at the very end fits, while a negative width is refused.
  for (const Fit& f : fits) {
    SCOPED_TRACE(testing::Message() << f.width << "x" << f.height << " at " << f.offset << " in " << f.size);
    EXPECT_EQ(hwBufferImageFits(GL_RGBA, GL_UNSIGNED_BYTE, f.width, f.height, f.offset, f.size), f.fits);
  }
}

}  // namespace
}  // namespace zticd_test
