// glDrawPixels and glReadPixels of RGBA colour through the software hooks,
// checked at literal pixels of the colour buffer: the raster position, the
// pixel zoom in both directions, clipping at the buffer's edges, and the
// formats and store settings still declined.
#include <string>

#include "glcore/pixel_ops.h"
#include "sw_span_support.h"

namespace zticd {
namespace {

class SwPixelRect : public SwSpanFixture {
 protected:
  SwPixelRect() {
    gc->pixel.transfer.zoomX = gc->pixel.transfer.zoomY = 1.0f;
    gc->pixel.store.unpack.alignment = gc->pixel.store.pack.alignment = 4;
    validate();
  }
  void rasterAt(float x, float y, float z = 0.0f) {
    gc->rasterPos.windowPosition[0] = x;
    gc->rasterPos.windowPosition[1] = y;
    gc->rasterPos.windowPosition[2] = z;
  }
  // Rows 0 .. rows-1, columns 0 .. cols-1 of the front buffer: the letter of
  // the pixel's red byte ('a' for 0x10, 'b' for 0x20, ...), '.' for 0.
  std::vector<std::string> picture(int32_t cols, int32_t rows) {
    std::vector<std::string> out;
    for (int32_t y = 0; y < rows; ++y) {
      std::string line;
      for (int32_t x = 0; x < cols; ++x) {
        const uint32_t red = (word(kSurfFrontLeft, x, y) >> 16) & 0xFF;
        line += red ? static_cast<char>('a' + red / 0x10 - 1) : '.';
      }
      out.push_back(line);
    }
    return out;
  }
};

using Picture = std::vector<std::string>;

// A 2 x 2 image: red 0x10, 0x20 in the first row, 0x30, 0x40 in the second.
const uint8_t kImage[16] = {0x10, 1, 2, 3, 0x20, 4, 5, 6, 0x30, 7, 8, 9, 0x40, 10, 11, 12};

TEST_F(SwPixelRect, UnsignedByteRgbaLandsAtTheRasterPositionInBufferUnits) {
  rasterAt(1.0f, 1.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ(picture(4, 4), (Picture{"....", ".ab.", ".cd.", "...."}));
  // 32-bit colour, alpha in the top byte: 0xAARRGGBB.
  EXPECT_EQ(word(kSurfFrontLeft, 1, 1), 0x03100102u);
  EXPECT_EQ(word(kSurfFrontLeft, 2, 2), 0x0C400A0Bu);
  EXPECT_EQ(gc->errorLatch, 0u);
}

TEST_F(SwPixelRect, ZoomRepeatsAndMirrorsTheImage) {
  struct Case {
    float x, y, zx, zy;
    Picture want;
  } cases[] = {
      {0.0f, 0.0f, 2.0f, 1.5f, {"aabb..", "ccdd..", "ccdd..", "......"}},
      {4.0f, 0.0f, -1.0f, 1.0f, {"..ba..", "..dc..", "......", "......"}},
      {0.0f, 2.0f, 1.0f, -1.0f, {"cd....", "ab....", "......", "......"}},
      // Half zoom keeps the columns whose pixel centres the image still covers.
      {0.5f, 0.0f, 0.5f, 2.0f, {"a.....", "a.....", "c.....", "c....."}},
      {1.0f, 1.0f, 0.0f, 1.0f, {"......", "......", "......", "......"}},
      {1.0f, 1.0f, 1.0f, 0.0f, {"......", "......", "......", "......"}},
  };
  for (const Case& c : cases) {
    fill(kSurfFrontLeft, 0);
    rasterAt(c.x, c.y);
    gc->pixel.transfer.zoomX = c.zx, gc->pixel.transfer.zoomY = c.zy;
    ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
    EXPECT_EQ(picture(6, 4), c.want) << c.zx << " " << c.zy;
  }
}

TEST_F(SwPixelRect, PixelsOutsideTheBufferAreClippedAway) {
  rasterAt(-1.0f, 15.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ((word(kSurfFrontLeft, 0, 15) >> 16) & 0xFF, 0x20u);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 15), 0u);
  rasterAt(2046.0f, 0.0f);
  gc->pixel.transfer.zoomX = 2.0f;
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ((word(kSurfFrontLeft, 2047, 0) >> 16) & 0xFF, 0x10u);
  EXPECT_EQ(word(kSurfFrontLeft, 2047, 1) >> 16 & 0xFF, 0x30u);
}

TEST_F(SwPixelRect, FloatImageIsClampedAndScaledToTheChannelMaxima) {
  const float image[8] = {1.0f, 2.0f, -2.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f};
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 1, GL_RGBA, GL_FLOAT, image), 1);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 0), 0x00FFFF00u);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 0), 0xFF0000FFu);
}

TEST_F(SwPixelRect, ReadPixelsReturnsTheBufferAsBytesAndFloats) {
  setPixel(kSurfFrontLeft, 3, 2, {0x33, 0x22, 0x11, 0xFF});
  setPixel(kSurfFrontLeft, 4, 2, {0x00, 0x80, 0xFF, 0x40});
  uint8_t bytes[8] = {};
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 3, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes), 1);
  const uint8_t wantBytes[8] = {0x11, 0x22, 0x33, 0xFF, 0xFF, 0x80, 0x00, 0x40};
  EXPECT_EQ(std::memcmp(bytes, wantBytes, 8), 0);
  float floats[8] = {};
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 3, 2, 2, 1, GL_RGBA, GL_FLOAT, floats), 1);
  EXPECT_FLOAT_EQ(floats[0], 0x11 / 255.0f);
  EXPECT_FLOAT_EQ(floats[3], 1.0f);
  EXPECT_FLOAT_EQ(floats[5], 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(floats[7], 0x40 / 255.0f);
  // Pixels off the buffer leave the client's memory alone.
  uint8_t edge[8];
  std::memset(edge, 0xEE, sizeof edge);
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), -1, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, edge), 1);
  EXPECT_EQ(edge[0], 0xEE);
  EXPECT_EQ(edge[3], 0xEE);
  // So do those past the last column and the last row.
  setPixel(kSurfFrontLeft, 2047, 15, {0x33, 0x22, 0x11, 0xFF});
  uint8_t corner[16];
  std::memset(corner, 0xEE, sizeof corner);
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 2047, 15, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, corner), 1);
  const uint8_t wantCorner[16] = {0x11, 0x22, 0x33, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE,
                                  0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(std::memcmp(corner, wantCorner, 16), 0);
}

TEST_F(SwPixelRect, DrawThenReadGivesTheImageBack) {
  rasterAt(7.0f, 3.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  uint8_t back[16] = {};
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 7, 3, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, back), 1);
  EXPECT_EQ(std::memcmp(back, kImage, 16), 0);
}

TEST_F(SwPixelRect, UnhandledFormatsAndStoreSettingsAreDeclinedAsOutOfMemory) {
  rasterAt(0.0f, 0.0f);
  uint8_t buf[64] = {};
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGB, GL_UNSIGNED_BYTE, kImage), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  EXPECT_EQ(gc->swHooks.readPixels(gc.get(), 0, 0, 2, 2, GL_DEPTH_COMPONENT, GL_FLOAT, buf), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  gc->pixel.store.unpack.skipPixels = 1;
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  gc->pixel.store.unpack.skipPixels = 0;
  // With a pixel buffer bound the pointer is an offset into it.
  gc->pixel.store.unpackBufferBinding = 5;
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  gc->pixel.store.packBufferBinding = 5;
  EXPECT_EQ(gc->swHooks.readPixels(gc.get(), 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, buf), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(buf[0], 0u);
  EXPECT_EQ(picture(3, 3), (Picture{"...", "...", "..."}));
  gc->errorLatch = 0;
  gc->renderMode = GL_SELECT;
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ(gc->errorLatch, 0u);
}

// Four rows of one pixel, reds a to d, and one row of four.
const uint8_t kColumn[16] = {0x10, 0, 0, 0xFF, 0x20, 0, 0, 0xFF, 0x30, 0, 0, 0xFF, 0x40, 0, 0, 0xFF};

TEST_F(SwPixelRect, CopyPixelsCopiesTheColourRectangleUnderTheZoom) {
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  rasterAt(3.0f, 1.0f);
  gc->pixel.transfer.zoomX = 2.0f;
  ASSERT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 2, 2, GL_RGBA), 1);
  EXPECT_EQ(picture(8, 4), (Picture{"ab......", "cd.aabb.", "...ccdd.", "........"}));
  EXPECT_EQ(word(kSurfFrontLeft, 6, 2), 0x0C400A0Bu) << "all four channels copied";
  // A source partly off the buffer copies only what is on it.
  fill(kSurfFrontLeft, 0);
  rasterAt(0.0f, 0.0f);
  gc->pixel.transfer.zoomX = 1.0f;
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  setPixel(kSurfFrontLeft, 4, 0, {0, 0, 0x70, 0xFF});
  rasterAt(4.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.copyPixels(gc.get(), -1, 0, 2, 2, GL_RGBA), 1);
  EXPECT_EQ(picture(6, 2), (Picture{"ab..ga", "cd...c"}));
  EXPECT_EQ(gc->errorLatch, 0u);
}

TEST_F(SwPixelRect, OverlappingCopiesMatchACopyFromAnUntouchedSource) {
  struct Case {
    const char* what;
    int32_t width, height;  // of the seeded rectangle at (0, 0)
    int32_t x, y;           // the copy's source
    float rx, ry;           // and target
    Picture want;
  } cases[] = {
      {"one row up", 1, 4, 0, 0, 0.0f, 1.0f, {"a", "a", "b", "c", "d"}},
      {"one row down", 1, 4, 0, 1, 0.0f, 0.0f, {"b", "c", "d", ".", "."}},
      {"one column right", 4, 1, 0, 0, 1.0f, 0.0f, {"aabcd"}},
      {"one column left", 4, 1, 1, 0, 0.0f, 0.0f, {"bcd.."}},
  };
  for (const Case& c : cases) {
    fill(kSurfFrontLeft, 0);
    rasterAt(0.0f, 0.0f);
    ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, kColumn), 1);
    rasterAt(c.rx, c.ry);
    ASSERT_EQ(gc->swHooks.copyPixels(gc.get(), c.x, c.y, c.width, c.height, GL_RGBA), 1) << c.what;
    const int32_t cols = static_cast<int32_t>(c.want[0].size()), rows = static_cast<int32_t>(c.want.size());
    EXPECT_EQ(picture(cols, rows), c.want) << c.what;
  }
}

TEST_F(SwPixelRect, CopiesItCannotDoAreDeclinedAsOutOfMemory) {
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 4, GL_RGBA, GL_UNSIGNED_BYTE, kColumn), 1);
  // Overlapping under a y zoom other than 1, and depth.
  gc->pixel.transfer.zoomY = 2.0f;
  rasterAt(0.0f, 1.0f);
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 1, 4, GL_RGBA), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(picture(1, 5), (Picture{"a", "b", "c", "d", "."}));
  gc->errorLatch = 0;
  gc->pixel.transfer.zoomY = 1.0f;
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 1, 4, GL_DEPTH_COMPONENT), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  // The same zoom without overlap copies.
  gc->pixel.transfer.zoomY = 2.0f;
  rasterAt(1.0f, 0.0f);
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 1, 2, GL_RGBA), 1);
  EXPECT_EQ(picture(2, 5), (Picture{"aa", "ba", "cb", "db", ".."}));
  gc->renderMode = GL_SELECT;
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 1, 4, GL_DEPTH_COMPONENT), 1);
  EXPECT_EQ(gc->errorLatch, 0u);
}

}  // namespace
}  // namespace zticd
