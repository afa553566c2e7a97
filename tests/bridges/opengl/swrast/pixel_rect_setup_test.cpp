// The descriptor set-up of glDrawPixels and glReadPixels: the raster
// position, zoom and drawable orientation on the framebuffer side, the
// pixel-store state on the client side, and a staging image of the back end
// standing in for the framebuffer, converted into client memory by the read
// driver.
#include <memory>
#include <vector>

#include "../pixel/pixel_test_support.h"
#include "context/drawable_device.h"
#include "pixel/span_drivers.h"
#include "swrast/pixel_rect_setup.h"

namespace zticd {
namespace {

class PixelRectSetup : public PixelFixture {
 protected:
  PixelRectSetup() : device(std::make_unique<DrawableDevice>()) {
    device->lastWidth = 16, device->lastHeight = 8;
    gc->readDevice = gc->drawDevice = device.get();
    gc->visual.rgbaMode = 1;
    gc->visual.depthBits = 24;
    gc->visual.alphaBits = 8;
    gc->pixel.transfer.zoomX = gc->pixel.transfer.zoomY = 1.0f;
    for (PixelStoreRecord* r : {&gc->pixel.store.pack, &gc->pixel.store.unpack}) *r = {4, 0, 0, 0, 0, 0, 0, 0};
  }
  // A staging image of `w` x `h` B, G, R, A pixels whose bytes count up
  // from 1 (tight rows), covering the request from (skipX, skipY).
  void stage(int32_t w, int32_t h, int32_t skipX, int32_t skipY) {
    image.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
    t->srcSurface = image.data();
    t->srcRowStride = 4 * w;
    t->srcSurfaceAlignment = 4;
    t->srcSurfaceFormat = GL_BGRA;
    t->srcSurfaceType = GL_UNSIGNED_BYTE;
    t->srcSurfaceWidth = w, t->srcSurfaceHeight = h;
    t->srcSurfaceSkipPixels = skipX, t->srcSurfaceSkipRows = skipY;
  }
  // Resets the descriptor as the GL side does before the back end's read.
  void clear() {
    pxClearTransfer(t.get());
    t->zoomX = t->zoomY = 1.0f;
    t->clampAllowed = t->applyTransfer = 1;
    t->targetBlockRows = 1;
  }
  std::vector<uint8_t> read(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, size_t bytes) {
    std::vector<uint8_t> out(bytes, 0xEE);
    EXPECT_TRUE(swSetupReadPixelsTransfer(gc.get(), t.get(), x, y, w, h, format, GL_UNSIGNED_BYTE, out.data()));
    pxComputeSourceAddressing(t.get());
    pxComputeTargetAddressing(t.get());
    pxReadPixels(2, t.get(), gc.get());
    return out;
  }
  std::unique_ptr<DrawableDevice> device;
  std::vector<uint8_t> image;
};

TEST_F(PixelRectSetup, AStagingImageIsReadIntoTheClientImageUnderThePackState) {
  constexpr uint8_t E = 0xEE;
  struct Row {
    const char* what;
    int32_t yInverted;
    int32_t alignment, rowLength;
    GLenum format;
    std::vector<uint8_t> want;
  };
  // The image: 2 x 2 pixels (B, G, R, A) 1 2 3 4 | 5 6 7 8 / 9 10 11 12 |
  // 13 14 15 16, covering all of a 2 x 2 request.
  const Row rows[] = {
      {"RGBA, rows as stored", 0, 4, 0, GL_RGBA, {3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16, E}},
      {"BGRA", 0, 4, 0, GL_BGRA, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, E}},
      // Rows of the image run downward: the last stored row is GL row 0.
      {"RGBA, bottom-up drawable", 1, 4, 0, GL_RGBA, {11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8, E}},
      // Six bytes a row, padded to 8 by the pack alignment.
      {"RGB, alignment 4", 0, 4, 0, GL_RGB, {3, 2, 1, 7, 6, 5, E, E, 11, 10, 9, 15, 14, 13, E}},
      {"RGB, alignment 1", 0, 1, 0, GL_RGB, {3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, E}},
      {"RGBA, row length 3", 0, 4, 3, GL_RGBA,
       {3, 2, 1, 4, 7, 6, 5, 8, E, E, E, E, 11, 10, 9, 12, 15, 14, 13, 16, E}},
      {"ALPHA", 0, 4, 0, GL_ALPHA, {4, 8, E, E, 12, 16, E}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    device->yInverted = r.yInverted;
    gc->pixel.store.pack.alignment = r.alignment;
    gc->pixel.store.pack.rowLength = r.rowLength;
    clear();
    stage(2, 2, 0, 0);
    EXPECT_EQ(read(3, 4, 2, 2, r.format, r.want.size()), r.want);
  }
}

TEST_F(PixelRectSetup, AClippedStagingImageLandsAtItsPlaceAndLeavesTheRestOfTheClientImage) {
  constexpr uint8_t E = 0xEE;
  // A 3 x 2 request from (-1, -1): the image holds the one pixel of the
  // rectangle on the surface, at column 1 and row 1 of the request.
  clear();
  stage(1, 1, 1, 1);
  EXPECT_EQ(read(-1, -1, 3, 2, GL_RGBA, 25),
            (std::vector<uint8_t>{E, E, E, E, E, E, E, E, E, E, E, E, E, E, E, E, 3, 2, 1, 4, E, E, E, E, E}));
  EXPECT_EQ(t->width, 1);
  EXPECT_EQ(t->height, 1);
  // The pack skips add to the image's place; on a bottom-up drawable the
  // image's two rows still land in GL order.
  device->yInverted = 1;
  gc->pixel.store.pack.skipPixels = 1;
  clear();
  stage(1, 2, 1, 0);
  EXPECT_EQ(read(-1, 0, 2, 2, GL_RED, 16),
            (std::vector<uint8_t>{E, E, 7, E, E, E, 3, E, E, E, E, E, E, E, E, E}));
  // The image's side is plain: no skips, byte order or bit order of its
  // own, rows of its width, its alignment (1 when it gives none).
  clear();
  stage(2, 2, 0, 0);
  t->srcSkipPixels = t->srcSkipRows = t->srcSkipImages = 5;
  t->srcSwapBytes = t->srcLsbFirst = 1;
  t->srcSurfaceAlignment = 0;
  std::vector<uint8_t> plain(16, E);
  ASSERT_TRUE(swSetupReadPixelsTransfer(gc.get(), t.get(), 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, plain.data()));
  EXPECT_EQ(t->srcSkipPixels + t->srcSkipRows + t->srcSkipImages, 0);
  EXPECT_EQ(t->srcSwapBytes + t->srcLsbFirst, 0);
  EXPECT_EQ(t->srcAlignment, 1);
  EXPECT_EQ(t->srcRowLength, 2);
  EXPECT_EQ(t->srcImageHeight, 2);
  EXPECT_EQ(t->srcFormat, GL_BGRA);
  EXPECT_EQ(t->srcType, GL_UNSIGNED_BYTE);
  EXPECT_EQ(t->srcData, image.data());
  // An image larger than the request is refused rather than overrun.
  clear();
  stage(2, 2, 1, 0);
  std::vector<uint8_t> out(16, E);
  EXPECT_FALSE(swSetupReadPixelsTransfer(gc.get(), t.get(), 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, out.data()));
}

TEST_F(PixelRectSetup, WithoutAStagingImageTheReadDrawableIsTheSource) {
  device->yInverted = 1;
  gc->pixel.store.pack.skipRows = 2;
  clear();
  t->depth = 3;  // a read is one image
  uint8_t out[4];
  ASSERT_TRUE(swSetupReadPixelsTransfer(gc.get(), t.get(), 3, 2, 5, 4, GL_RGB, GL_UNSIGNED_SHORT, out));
  EXPECT_EQ(t->depth, 0);
  EXPECT_EQ(t->srcX, 3.0f);
  EXPECT_EQ(t->srcY, 5.0f);  // 8 - 2 - 1
  EXPECT_EQ(t->srcYStep, -1);
  EXPECT_EQ(t->width, 5);
  EXPECT_EQ(t->height, 4);
  EXPECT_EQ(t->srcFormat, GL_RGB);
  EXPECT_EQ(t->srcType, GL_FLOAT);
  EXPECT_EQ(t->srcData, nullptr);
  EXPECT_EQ(t->targetFormat, GL_RGB);
  EXPECT_EQ(t->targetType, GL_UNSIGNED_SHORT);
  EXPECT_EQ(t->targetData, out);
  EXPECT_EQ(t->targetSkipRows, 2);
  EXPECT_EQ(t->targetRowLength, 5);
  EXPECT_EQ(t->targetAlignment, 4);
  EXPECT_FALSE(swSetupReadPixelsTransfer(gc.get(), t.get(), 0, 0, 0, 4, GL_RGB, GL_UNSIGNED_SHORT, out));
  EXPECT_FALSE(swSetupReadPixelsTransfer(gc.get(), t.get(), 0, 0, 4, 0, GL_RGB, GL_UNSIGNED_SHORT, out));
}

TEST_F(PixelRectSetup, DrawTakesTheRasterPositionZoomAndDepthOrAStagingImage) {
  struct Row {
    const char* what;
    int32_t yInverted;
    float zoomX, zoomY;
    GLenum format;
    float wantZoomY;
    int32_t columnStep, rowStep;
    int32_t targetFormat;
  };
  const Row rows[] = {
      {"unit zoom", 0, 1.0f, 1.0f, GL_RGBA, 1.0f, 1, 1, GL_RGBA},
      {"bottom-up drawable negates zoom y", 1, 1.0f, 1.0f, GL_RGB, -1.0f, 1, -1, GL_RGB},
      {"mirrored", 0, -2.0f, -0.5f, GL_LUMINANCE, -0.5f, -1, -1, GL_LUMINANCE},
      {"zero zoom counts as negative", 0, 0.0f, 3.0f, GL_RGBA, 3.0f, -1, 1, GL_RGBA},
      {"zero zoom y counts as negative", 0, 2.0f, 0.0f, GL_RGBA, 0.0f, 1, -1, GL_RGBA},
      {"colour indices become RGBA", 0, 1.0f, 1.0f, GL_COLOR_INDEX, 1.0f, 1, 1, GL_RGBA},
  };
  const uint8_t pixels[64] = {};
  gc->rasterPos.windowPosition[0] = 5.25f;
  gc->rasterPos.windowPosition[1] = 2.5f;
  gc->rasterPos.windowPosition[2] = 0.5f;
  gc->pixel.store.unpack.skipPixels = 1;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    device->yInverted = r.yInverted;
    gc->pixel.transfer.zoomX = r.zoomX, gc->pixel.transfer.zoomY = r.zoomY;
    clear();
    swSetupDrawPixelsTransfer(gc.get(), t.get(), 3, 2, r.format, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(t->targetX, 5.25f);
    EXPECT_EQ(t->targetY, 2.5f);
    EXPECT_EQ(t->targetZ, 8388607);  // 0.5 x 16777215, truncated
    EXPECT_EQ(t->zoomX, r.zoomX);
    EXPECT_EQ(t->zoomY, r.wantZoomY);
    EXPECT_EQ(t->targetColumnStep, r.columnStep);
    EXPECT_EQ(t->targetRowStep, r.rowStep);
    EXPECT_EQ(t->targetFormat, r.targetFormat);
    EXPECT_EQ(t->targetType, GL_FLOAT);
    EXPECT_EQ(t->targetData, nullptr);
    EXPECT_EQ(t->srcFormat, static_cast<int32_t>(r.format));
    EXPECT_EQ(t->srcData, pixels);
    EXPECT_EQ(t->srcSkipPixels, 1);
    EXPECT_EQ(t->width, 3);
    EXPECT_EQ(t->height, 2);
  }
  // A staging image takes the pixels instead: tight rows from its corner
  // (the last row first on a bottom-up drawable), its format and type.
  std::vector<uint8_t> staging(24);
  for (int32_t inverted : {0, 1}) {
    SCOPED_TRACE(inverted);
    device->yInverted = inverted;
    gc->pixel.transfer.zoomX = gc->pixel.transfer.zoomY = 1.0f;
    gc->pixel.store.unpack.alignment = 8;
    clear();
    t->targetSurface = staging.data();
    t->targetSurfaceFormat = GL_BGRA;
    t->targetSurfaceType = GL_UNSIGNED_BYTE;
    swSetupDrawPixelsTransfer(gc.get(), t.get(), 3, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(t->targetX, 0.0f);
    EXPECT_EQ(t->targetY, inverted ? 1.0f : 0.0f);
    EXPECT_EQ(t->targetRowStep, inverted ? -1 : 1);
    EXPECT_EQ(t->targetData, staging.data());
    EXPECT_EQ(t->targetFormat, GL_BGRA);
    EXPECT_EQ(t->targetType, GL_UNSIGNED_BYTE);
    EXPECT_EQ(t->targetRowLength, 3);
    EXPECT_EQ(t->targetImageHeight, 2);
    EXPECT_EQ(t->targetAlignment, 1);
    EXPECT_EQ(t->targetSkipPixels + t->targetSkipRows, 0);
    EXPECT_EQ(t->srcAlignment, 8);
  }
}

TEST_F(PixelRectSetup, TheRasterDepthIsScaledToTheDepthBuffer) {
  const struct {
    uint32_t bits;
    float z;
    int32_t want;
  } rows[] = {{24, 1.0f, 16777215}, {16, 0.25f, 16383}, {0, 0.75f, 0}, {32, 1.0f, -1}, {24, 0.0f, 0}};
  const uint8_t pixels[4] = {};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bits);
    gc->visual.depthBits = r.bits;
    gc->rasterPos.windowPosition[2] = r.z;
    clear();
    swSetupDrawPixelsTransfer(gc.get(), t.get(), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(t->targetZ, r.want);
  }
}

}  // namespace
}  // namespace zticd
