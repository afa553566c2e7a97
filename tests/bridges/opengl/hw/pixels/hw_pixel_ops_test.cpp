// The read-back formats of the pixel operations and the clipping of a read
// rectangle to the read surface.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "hw/pixels/hw_pixel_ops.h"

namespace zticd_test {
namespace {

using namespace zticd;

TEST(HwReadBackFormats, EachSurfaceFormatIsReadWithItsBytesTypeCopyFormatAndGlFormat) {
  // Each row is surface format, bytes per pixel, GL type, copy format, GL format. The copy format
  // equals the surface format except in the row for 28, which expects 80 and so shares its type,
  // size and GL_BGRA order with the row for 80.
  const HwReadBackFormat rows[] = {
      {2, 16, GL_FLOAT, 2, GL_RGBA},
      {11, 8, GL_UNSIGNED_SHORT, 11, GL_RGBA},
      {20, 8, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 20, GL_DEPTH_STENCIL},
      {24, 4, GL_UNSIGNED_INT_10_10_10_2, 24, GL_RGBA},
      {28, 4, GL_UNSIGNED_BYTE, 80, GL_BGRA},
      {29, 4, GL_UNSIGNED_BYTE, 29, GL_RGBA},
      {35, 4, GL_UNSIGNED_SHORT, 35, GL_RG},
      {40, 4, GL_FLOAT, 40, GL_DEPTH_COMPONENT},
      {45, 4, 0x2FFFF, 45, GL_DEPTH_COMPONENT},
      {49, 2, GL_UNSIGNED_BYTE, 49, GL_RG},
      {55, 2, GL_UNSIGNED_SHORT, 55, GL_DEPTH_COMPONENT},
      {56, 2, GL_UNSIGNED_SHORT, 56, GL_RED},
      {61, 1, GL_UNSIGNED_BYTE, 61, GL_RED},
      {80, 4, GL_UNSIGNED_BYTE, 80, GL_BGRA},
      {82, 2, GL_UNSIGNED_SHORT_5_6_5, 82, GL_RGB},
      {84, 2, GL_UNSIGNED_SHORT_5_5_5_1, 84, GL_RGBA},
      {85, 2, GL_UNSIGNED_SHORT_4_4_4_4, 85, GL_RGBA},
      {132, 1, GL_UNSIGNED_BYTE, 132, GL_STENCIL_INDEX},
      {149, 4, GL_UNSIGNED_INT_24_8, 149, GL_DEPTH_STENCIL},
  };
  for (const HwReadBackFormat& row : rows) {
    SCOPED_TRACE(row.surfaceFormat);
    HwReadBackFormat got = {};
    // A failed lookup ends the whole test here, since the field checks below would only compare
    // zeros.
    ASSERT_TRUE(hwReadBackFormatOf(row.surfaceFormat, &got));
    EXPECT_EQ(got.surfaceFormat, row.surfaceFormat);
    EXPECT_EQ(got.bytesPerPixel, row.bytesPerPixel);
    EXPECT_EQ(got.glType, row.glType);
    EXPECT_EQ(got.copyFormat, row.copyFormat);
    EXPECT_EQ(got.glFormat, row.glFormat);
  }
  HwReadBackFormat none = {};
  // These values sit in gaps beside listed formats, such as 81 between 80 and 82 or 150 just past
  // 149, so a lookup that rounds to a neighbour or matches a range fails.
  for (uint32_t format : {0u, 10u, 21u, 81u, 150u}) EXPECT_FALSE(hwReadBackFormatOf(format, &none)) << format;
}

// Right and bottom edges are exclusive: x = 16 is already outside, and a rectangle ending exactly
// at 0 is empty. In the row starting at 0x7FFFFFF0, x + width exceeds int32_t, so a wrapped sum
// could pass for a valid edge.
TEST(HwReadBackFormats, AReadRectangleIsClippedAtEveryEdgeWithoutOverflow) {
  struct Row {
    int32_t x, y, width, height;
    bool any;
    // skipX and skipY count the columns and rows cut off before the surface starts: x = -1 with
    // width 2 gives x 0, width 1, skipX 1.
    HwReadClip clip;
  };
  // A 16 x 8 surface.
  const Row rows[] = {
      {0, 0, 16, 8, true, {0, 0, 16, 8, 0, 0}},
      {15, 7, 1, 1, true, {15, 7, 1, 1, 0, 0}},
      {15, 7, 2, 2, true, {15, 7, 1, 1, 0, 0}},
      {-1, -1, 2, 2, true, {0, 0, 1, 1, 1, 1}},
      {-1, 0, 1, 1, false, {}},
      {0, -1, 1, 1, false, {}},
      {16, 0, 1, 1, false, {}},
      {0, 8, 1, 1, false, {}},
      {0, 0, 0, 1, false, {}},
      {0, 0, 1, -1, false, {}},
      {0x7FFFFFF0, 0, 0x7FFFFFFF, 1, false, {}},
      {-0x7FFFFFFF, -0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, false, {}},
      {-5, -3, 0x7FFFFFFF, 0x7FFFFFFF, true, {0, 0, 16, 8, 5, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << " " << r.width << "x" << r.height);
    // No expected clip holds a negative number, so a field the call leaves unwritten shows up as
    // -5.
    HwReadClip c = {-5, -5, -5, -5, -5, -5};
    ASSERT_EQ(hwClipReadRect(r.x, r.y, r.width, r.height, 16, 8, &c), r.any);
    // For an empty result only the return value is checked; the row's clip is a filler.
    if (!r.any) continue;
    EXPECT_EQ(c.x, r.clip.x);
    EXPECT_EQ(c.y, r.clip.y);
    EXPECT_EQ(c.width, r.clip.width);
    EXPECT_EQ(c.height, r.clip.height);
    EXPECT_EQ(c.skipX, r.clip.skipX);
    EXPECT_EQ(c.skipY, r.clip.skipY);
  }
}

}  // namespace
}  // namespace zticd_test
