// Pixel rectangles through the software hooks, checked at literal pixels of
// the colour, depth and stencil buffers: the raster position, the pixel zoom
// in both directions, the zoomed clip, colour, colour-index, depth and
// stencil rectangles with pixel transfer and the pixel maps, reads of other
// formats and types, overlapping copies, and what the hooks decline.
#include <functional>
#include <string>

#include "cil/os/os_memory.h"
#include "glcore/pixel_ops.h"
#include "glcore/pixel_state.h"
#include "swrast/sw_pixel_rect.h"
#include "sw_span_support.h"

namespace zticd {
namespace {

// The context's pixel state as context creation leaves it, for the
// visual of its drawable; the pixel path's lookup tables come from the
// driver's heap.
struct ContextPixelState {
  explicit ContextPixelState(GlContext* g, const Visual& v) : gc(g) {
    if (!osDllHeap) {
      OsHeapRequest request = {1, 0x40000, 0, nullptr};
      createdHeap = osCreateHeap(&request) == kOsMemOk;
    }
    gc->visual = v;
    gcInitPixelState(gc);
    gcInitPixelMaps(gc);
  }
  ~ContextPixelState() {
    gcFreePixelState(gc);
    if (createdHeap) osDestroyHeap();
  }
  GlContext* gc;
  bool createdHeap = false;
};

class SwPixelRect : public SwSpanFixture {
 protected:
  SwPixelRect() : pixelState(gc.get(), device->visual) { validate(); }
  ContextPixelState pixelState;
  uint32_t depthAt(int32_t x, int32_t y) { return word(kSurfDepth, x, y) & 0xFFFFFF; }
  // GL_FEEDBACK into `buffer` with vertices of `type`.
  void feedbackInto(std::vector<float>& buffer, uint32_t type) {
    gc->feedback = {};
    gc->feedback.start = gc->feedback.write = buffer.data();
    gc->feedback.size = static_cast<int32_t>(buffer.size());
    gc->feedback.type = type;
    gc->renderMode = GL_FEEDBACK;
  }
  std::vector<float> written(const std::vector<float>& buffer) const {
    return std::vector<float>(buffer.data(), static_cast<const float*>(gc->feedback.write));
  }
  uint32_t stencilAt(int32_t x, int32_t y) { return pixel(kSurfStencil, x, y)[0]; }
  // A pixel map of the context, as glPixelMapfv leaves it (the index maps
  // hold integers).
  void setMap(GLenum map, const std::vector<float>& values) {
    gcFreePixelMap(gc.get(), map);
    PixelMap& m = gc->pixel.maps[map - GL_PIXEL_MAP_I_TO_I];
    m.count = static_cast<int32_t>(values.size());
    m.entries = gc->services.alloc(gc.get(), static_cast<uint32_t>(values.size() * 4));
    for (size_t i = 0; i < values.size(); ++i) {
      if (map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S)
        static_cast<int32_t*>(m.entries)[i] = static_cast<int32_t>(values[i]);
      else
        static_cast<float*>(m.entries)[i] = values[i];
    }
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
      {0.25f, 0.25f, 2.0f, 1.5f, {"aabb..", "aabb..", "ccdd..", "......"}},
      {4.0f, 0.0f, -1.0f, 1.0f, {"..ba..", "..dc..", "......", "......"}},
      {0.0f, 2.0f, 1.0f, -1.0f, {"cd....", "ab....", "......", "......"}},
      // Half zoom keeps the columns whose pixel centres the image still covers.
      {0.25f, 0.0f, 0.5f, 2.0f, {"a.....", "a.....", "c.....", "c....."}},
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

TEST_F(SwPixelRect, PixelBuffersAreDeclinedAndSelectionDrawsNothing) {
  rasterAt(0.0f, 0.0f);
  uint8_t buf[64] = {};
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
  gc->pixel.store.unpackBufferBinding = gc->pixel.store.packBufferBinding = 0;
  gc->renderMode = GL_SELECT;
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 2, 2, GL_RGBA), 1);
  EXPECT_EQ(picture(3, 3), (Picture{"...", "...", "..."}));
  EXPECT_EQ(gc->errorLatch, 0u);
}

// The locks of one operation: the colour buffer, and depth and stencil as
// the fragment operations or the format need them; each released.
TEST_F(SwPixelRect, OperationsLockTheBuffersTheyTouch) {
  const float depth = 0.5f;
  uint8_t buf[4];
  struct Case {
    const char* what;
    bool depthTest;
    std::function<void()> run;
    std::vector<SwLockEvent> want;
  } cases[] = {
      {"colour draw", false, [&] { gc->swHooks.drawPixels(gc.get(), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kImage); },
       {{true, kSurfFrontLeft, GL_COLOR_INDEX}, {false, kSurfFrontLeft, 0}}},
      {"colour draw, depth test", true,
       [&] { gc->swHooks.drawPixels(gc.get(), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kImage); },
       {{true, kSurfFrontLeft, GL_COLOR_INDEX}, {true, kSurfDepth, GL_DEPTH_COMPONENT}, {false, kSurfDepth, 0},
        {false, kSurfFrontLeft, 0}}},
      {"depth draw", false, [&] { gc->swHooks.drawPixels(gc.get(), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth); },
       {{true, kSurfFrontLeft, GL_COLOR_INDEX}, {true, kSurfDepth, GL_DEPTH_COMPONENT}, {false, kSurfDepth, 0},
        {false, kSurfFrontLeft, 0}}},
      {"stencil read", false,
       [&] { gc->swHooks.readPixels(gc.get(), 0, 0, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, buf); },
       {{true, kSurfStencil, GL_STENCIL_INDEX}, {false, kSurfStencil, 0}}},
  };
  rasterAt(0.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gc->enables.depthTest = c.depthTest ? 1 : 0;
    gc->depthFunc = GL_ALWAYS;
    validate();
    events.clear();
    c.run();
    EXPECT_EQ(events, c.want);
  }
}

// The pixel path's locks around a copy into a texture lock the buffers the
// format reads and bind them as the pixel path's access records until the
// unlock.
TEST_F(SwPixelRect, FormatLocksBindTheLockedBuffersToThePixelPath) {
  struct Case {
    int32_t format;
    std::vector<SwLockEvent> locks, unlocks;
  } cases[] = {
      {GL_RGBA, {{true, kSurfFrontLeft, GL_COLOR_INDEX}}, {{false, kSurfFrontLeft, 0}}},
      {GL_DEPTH_COMPONENT, {{true, kSurfDepth, GL_DEPTH_COMPONENT}}, {{false, kSurfDepth, 0}}},
      {GL_STENCIL_INDEX, {{true, kSurfStencil, GL_STENCIL_INDEX}}, {{false, kSurfStencil, 0}}},
      {GL_DEPTH_STENCIL,
       {{true, kSurfDepth, GL_DEPTH_COMPONENT}, {true, kSurfStencil, GL_STENCIL_INDEX}},
       {{false, kSurfDepth, 0}, {false, kSurfStencil, 0}}},
  };
  setPixel(kSurfFrontLeft, 1, 0, {0x33, 0x22, 0x11, 0xFF});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    events.clear();
    swLockBuffersForFormat(c.format, gc.get(), 1);
    EXPECT_EQ(events, c.locks);
    SwColorBufferAccess* a = pxReadColorAccess(gc.get());
    ASSERT_NE(a, nullptr);
    if (c.format == GL_RGBA) {
      ASSERT_NE(a->readPixel, nullptr);
      float rgba[4] = {};
      a->readPixel(gc.get(), a, 1, 0, rgba);
      EXPECT_EQ(rgba[0], 17.0f);
      EXPECT_EQ(rgba[1], 34.0f);
      EXPECT_EQ(rgba[2], 51.0f);
    }
    events.clear();
    swUnlockBuffersForFormat(c.format, 1, gc.get());
    EXPECT_EQ(events, c.unlocks);
    ASSERT_EQ(pxReadColorAccess(gc.get()), a) << "the context keeps its record";
    EXPECT_EQ(a->readPixel, nullptr) << "no read routine after the unlock";
    EXPECT_EQ(a->readSpan, nullptr);
    EXPECT_EQ(a->redMax, 255.0f) << "the buffer's maxima stay described";
  }
}

// The feedback token of a pixel rectangle carries the raster position with
// its depth, colour and first texture coordinates.
TEST_F(SwPixelRect, FeedbackTokensCarryTheRasterVertex) {
  std::vector<float> feedback(16, -7.0f);
  feedbackInto(feedback, GL_3D_COLOR_TEXTURE);
  rasterAt(3.0f, 4.0f, 0.25f);
  const float color[4] = {0.1f, 0.2f, 0.3f, 0.4f}, tex[4] = {0.5f, 0.6f, 0.7f, 1.0f};
  std::memcpy(gc->rasterPos.color, color, sizeof color);
  std::memcpy(gc->rasterPos.texCoords[0], tex, sizeof tex);
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ(written(feedback),
            (std::vector<float>{static_cast<float>(GL_DRAW_PIXEL_TOKEN), 3.0f, 4.0f, 0.25f, 0.1f, 0.2f, 0.3f, 0.4f,
                                0.5f, 0.6f, 0.7f, 1.0f}));
}

// A buffer the operation needs that cannot be mapped: nothing is done and
// the hook says so. Empty rectangles and GL_FEEDBACK succeed without it.
TEST_F(SwPixelRect, UnmappedBuffersAreDeclinedAsOutOfMemory) {
  const float depth = 0.5f;
  const uint8_t stencil = 3;
  uint8_t buf[16] = {};
  rasterAt(0.0f, 0.0f);
  memory[kSurfDepth].clear();
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  EXPECT_EQ(gc->swHooks.readPixels(gc.get(), 0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, buf), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  // The colour draw does not need the depth buffer.
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ(gc->errorLatch, 0u);
  memory[kSurfStencil].clear();
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 1, 1, GL_STENCIL_INDEX), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  memory[kSurfFrontLeft].clear();
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 0);
  EXPECT_EQ(gc->swHooks.readPixels(gc.get(), 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, buf), 0);
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 1, 1, GL_RGBA), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_OUT_OF_MEMORY));
  gc->errorLatch = 0;
  // Nothing to do: no buffer needed.
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 0, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ(gc->swHooks.readPixels(gc.get(), 0, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, buf), 1);
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 2, 0, GL_RGBA), 1);
  EXPECT_EQ(gc->errorLatch, 0u);
  std::vector<float> feedback(8, -7.0f);
  feedbackInto(feedback, GL_2D);
  rasterAt(3.0f, 4.0f);
  EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  EXPECT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 1, 1, GL_RGBA), 1);
  EXPECT_EQ(written(feedback),
            (std::vector<float>{static_cast<float>(GL_DRAW_PIXEL_TOKEN), 3.0f, 4.0f,
                                static_cast<float>(GL_COPY_PIXEL_TOKEN), 3.0f, 4.0f}));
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

// The zoomed clip against the window clip rectangle (the whole 2048 x 16
// window here): whole source pixels skipped at the start (the distance to
// the first centre inside over the zoom, truncated), the first window column
// or row inside, the pixels cut at the far end, and the start moved past the
// skipped pixels.
TEST_F(SwPixelRect, ZoomedClipSkipsWholeSourcePixelsAndFindsTheFirstColumnInside) {
  struct Case {
    const char* what;
    float px, zx;
    int32_t w;
    float py, zy;
    int32_t h;
    int32_t result;
    int32_t first, end, count, skipPixels, width;
    float startX;
    int32_t row, rows, skipRows, height;
    float startY;
  } cases[] = {
      {"left of the window", -2.3f, 1.0f, 5, 0.0f, 1.0f, 1, 1, 0, 3, 3, 2, 3, 0.2f, 0, 1, 0, 1, 0.5f},
      {"left, zoom 2", -3.0f, 2.0f, 4, 0.0f, 1.0f, 1, 1, 0, 5, 5, 1, 3, -0.5f, 0, 1, 0, 1, 0.5f},
      {"mirrored past the right edge", 2050.0f, -1.0f, 5, 0.0f, 1.0f, 1, 1, 2047, 2044, 3, 2, 3, 2047.5f, 0, 1, 0, 1,
       0.5f},
      {"rows past the top, zoom 2", 0.0f, 1.0f, 1, 14.3f, 2.0f, 3, 1, 0, 1, 1, 0, 1, 0.5f, 14, 2, 0, 1, 14.8f},
      {"mirrored rows from row 2", 0.0f, 1.0f, 1, 2.0f, -1.0f, 2, 1, 0, 1, 1, 0, 1, 0.5f, 1, 2, 0, 2, 1.5f},
      {"on the first centre", 0.5f, 1.25f, 2, 0.0f, 1.0f, 1, 1, 0, 3, 3, 0, 2, 1.0f, 0, 1, 0, 1, 0.5f},
      {"right of the window", 2049.0f, 1.0f, 1, 0.0f, 1.0f, 1, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0.0f},
      {"wholly left of the window", -2.0f, 1.0f, 2, 0.0f, 1.0f, 1, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0.0f},
      {"mirrored, wholly left of the scissor", 3.0f, -1.0f, 2, 0.0f, 1.0f, 1, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0,
       0.0f},
      {"zoom 0", 1.0f, 0.0f, 1, 0.0f, 1.0f, 1, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0.0f},
      // The far end 0.5 lies on the first centre, A itself: A stays and no
      // source pixel is cut.
      {"mirrored, ending on the first centre", 3.5f, -1.0f, 3, 0.0f, 1.0f, 1, 1, 3, -1, 4, 0, 3, 3.0f, 0, 1, 0, 1,
       0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The last case clips against a scissor box from column 4.
    const bool scissored = std::string(c.what).find("scissor") != std::string::npos;
    gc->enables.scissorTest = scissored ? 1 : 0;
    gc->scissor = {4, 0, 100, 16};
    gcUpdateScissorRect(gc.get());
    PixelTransfer& t = gc->pixel.transferDescriptor;
    swClearPixelTransfer(&t);
    t.targetX = c.px, t.zoomX = c.zx, t.width = c.w;
    t.targetY = c.py, t.zoomY = c.zy, t.height = c.h;
    ASSERT_EQ(swClipZoomedRect(gc.get(), &t), c.result);
    if (!c.result) continue;
    EXPECT_EQ(t.targetFirstColumn, c.first);
    EXPECT_EQ(t.targetEndColumn, c.end);
    EXPECT_EQ(t.targetColumnCount, c.count);
    EXPECT_EQ(t.srcSkipPixels, c.skipPixels);
    EXPECT_EQ(t.width, c.width);
    EXPECT_FLOAT_EQ(t.targetX, c.startX);
    EXPECT_EQ(t.targetRow, c.row);
    EXPECT_EQ(t.targetRowsLeft, c.rows);
    EXPECT_EQ(t.srcSkipRows, c.skipRows);
    EXPECT_EQ(t.height, c.height);
    EXPECT_FLOAT_EQ(t.targetY, c.startY);
  }
}

// The copy plan: rectangles apart take one pass; overlapping ones split
// their rows between a pass run upward and one run downward.
// Positions go to integers by truncation toward zero, NaN to 0, and values
// at or beyond the 32-bit range to its ends.
TEST_F(SwPixelRect, PositionsTruncateTowardZeroAndSaturate) {
  const struct {
    float v;
    int32_t want;
  } cases[] = {
      {3.75f, 3},        {-3.75f, -3},        {0.0f / 0.0f, 0},   {2147483648.0f, INT32_MAX},
      {1e20f, INT32_MAX}, {-2147483648.0f, INT32_MIN}, {-1e20f, INT32_MIN}, {2147483520.0f, 2147483520},
  };
  for (const auto& c : cases) EXPECT_EQ(swTruncToInt(c.v), c.want) << c.v;
}

TEST_F(SwPixelRect, CopyPlanSplitsOverlappingRowsBetweenTheTwoPasses) {
  struct Case {
    const char* what;
    int32_t sx, sy, w, h;
    float rx, ry, zy;
    uint8_t overlapping;
    int32_t firstRows, secondRows, firstSkip, secondSkip, firstSrc, secondSrc;
    float firstY, secondY;
  } cases[] = {
      {"apart", 0, 0, 1, 2, 5.0f, 5.0f, 1.0f, 0, 2, 0, 0, 0, 0, 0, 5.0f, 5.0f},
      {"one row up", 0, 0, 1, 4, 0.0f, 1.0f, 1.0f, 1, 0, 4, 0, 0, 0, 3, 1.5f, 4.5f},
      {"one row down", 0, 1, 1, 4, 0.0f, 0.0f, 1.0f, 1, 4, 0, 0, 0, 1, 4, 0.5f, 3.5f},
      {"zoom 2 up", 0, 0, 1, 4, 0.0f, 1.0f, 2.0f, 1, 0, 4, 0, 0, 0, 3, 1.5f, 8.5f},
      {"half zoom, split", 0, 0, 1, 8, 0.0f, 2.0f, 0.5f, 1, 4, 2, 0, 0, 3, 2, 4.0f, 3.0f},
      {"half zoom, meeting at the last row", 0, 0, 1, 3, 0.0f, 2.0f, 0.5f, 1, 0, 2, 0, 0, 1, 2, 3.0f, 3.0f},
      {"zoom 2, meeting at row 0", 0, 0, 1, 4, 0.0f, 0.5f, 2.0f, 1, 0, 4, 0, 0, 0, 3, 1.0f, 8.0f},
      // Over its own source at zoom 2: q = 0.5, n = 1, m = 3; source row 0
      // meets target row 0 with the second extra count already 0, so the
      // first grows from 2 to 3.
      {"zoom 2 over its own source", 0, 0, 1, 4, 0.0f, 0.0f, 2.0f, 1, 1, 3, 3, 0, 0, 3, 0.5f, 7.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rasterAt(c.rx, c.ry);
    gc->pixel.transfer.zoomY = c.zy;
    PixelTransfer& t = gc->pixel.transferDescriptor;
    swClearPixelTransfer(&t);
    swSetupCopyPixelsTransfer(gc.get(), &t, c.sx, c.sy, c.w, c.h, GL_RGBA);
    ASSERT_EQ(swPrepareCopyPixels(gc.get(), &t), 1);
    EXPECT_EQ(t.overlapping, c.overlapping);
    EXPECT_EQ(t.firstPassRows, c.firstRows);
    EXPECT_EQ(t.secondPassRows, c.secondRows);
    EXPECT_EQ(t.firstPassSkip, c.firstSkip);
    EXPECT_EQ(t.secondPassSkip, c.secondSkip);
    EXPECT_EQ(t.firstPassSrcY, c.firstSrc);
    EXPECT_EQ(t.secondPassSrcY, c.secondSrc);
    EXPECT_FLOAT_EQ(t.firstPassTargetY, c.firstY);
    EXPECT_FLOAT_EQ(t.secondPassTargetY, c.secondY);
  }
  // A source wholly outside the read drawable copies nothing.
  PixelTransfer& t = gc->pixel.transferDescriptor;
  swClearPixelTransfer(&t);
  swSetupCopyPixelsTransfer(gc.get(), &t, 0, 16, 1, 2, GL_RGBA);
  EXPECT_EQ(swPrepareCopyPixels(gc.get(), &t), 0);
}

// Eight rows of one pixel, reds a to h.
const uint8_t kTall[32] = {0x10, 0, 0, 0xFF, 0x20, 0, 0, 0xFF, 0x30, 0, 0, 0xFF, 0x40, 0, 0, 0xFF,
                           0x50, 0, 0, 0xFF, 0x60, 0, 0, 0xFF, 0x70, 0, 0, 0xFF, 0x80, 0, 0, 0xFF};

// An overlapping copy, up or down, at zooms above, at and below 1, gives the
// picture that drawing the untouched source image there gives.
TEST_F(SwPixelRect, OverlappingCopiesAtAnyZoomMatchDrawingTheUntouchedSource) {
  struct Case {
    int32_t sy;
    float ry, zy;
  } cases[] = {{0, 1.0f, 1.0f}, {2, 0.0f, 1.0f}, {0, 1.0f, 2.0f}, {1, 0.0f, 2.0f}, {0, 2.0f, 0.5f},
               {4, 1.0f, 0.5f}, {0, 8.0f, -1.0f}, {0, 9.0f, -2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "source row " << c.sy << " to " << c.ry << " zoom " << c.zy);
    // The source column at row sy of a clear buffer; then the target's
    // raster position and zoom.
    auto seed = [&] {
      gc->pixel.transfer.zoomY = 1.0f;
      fill(kSurfFrontLeft, 0);
      rasterAt(0.0f, static_cast<float>(c.sy));
      EXPECT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 8, GL_RGBA, GL_UNSIGNED_BYTE, kTall), 1);
      gc->pixel.transfer.zoomY = c.zy;
      rasterAt(0.0f, c.ry);
    };
    seed();
    ASSERT_EQ(gc->swHooks.copyPixels(gc.get(), 0, c.sy, 1, 8, GL_RGBA), 1);
    const Picture copied = picture(1, 16);
    // The reference: the same source rows drawn from client memory over
    // the same background.
    seed();
    ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 8, GL_RGBA, GL_UNSIGNED_BYTE, kTall), 1);
    EXPECT_EQ(copied, picture(1, 16));
  }
  // Two of them as literal pictures: zoom 2 one row up, and one row down.
  fill(kSurfFrontLeft, 0);
  gc->pixel.transfer.zoomY = 1.0f;
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 4, GL_RGBA, GL_UNSIGNED_BYTE, kColumn), 1);
  gc->pixel.transfer.zoomY = 2.0f;
  rasterAt(0.0f, 1.0f);
  ASSERT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 1, 4, GL_RGBA), 1);
  EXPECT_EQ(picture(1, 10), (Picture{"a", "a", "a", "b", "b", "c", "c", "d", "d", "."}));
  fill(kSurfFrontLeft, 0);
  gc->pixel.transfer.zoomY = 1.0f;
  rasterAt(0.0f, 1.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 4, GL_RGBA, GL_UNSIGNED_BYTE, kColumn), 1);
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 1, 1, 4, GL_RGBA), 1);
  EXPECT_EQ(picture(1, 6), (Picture{"a", "b", "c", "d", "d", "."}));
}

// Depth rectangles: each value (times the depth scale, plus the bias) is the
// fragment depth at every pixel of its zoomed extent, coloured by the raster
// colour; read back as floats and as unsigned integers.
TEST_F(SwPixelRect, DepthRectanglesWriteZoomedDepthThroughTheDepthTest) {
  gc->enables.depthTest = 1;
  gc->depthFunc = GL_ALWAYS;
  validate();
  for (float& c : gc->rasterPos.color) c = 1.0f;
  const float depths[2] = {0.5f, 1.0f};
  rasterAt(1.0f, 1.0f);
  gc->pixel.transfer.zoomX = 2.0f, gc->pixel.transfer.zoomY = 2.0f;
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depths), 1);
  const uint32_t want[4][6] = {{0, 0, 0, 0, 0, 0},
                               {0, 0x7FFFFF, 0x7FFFFF, 0xFFFFFF, 0xFFFFFF, 0},
                               {0, 0x7FFFFF, 0x7FFFFF, 0xFFFFFF, 0xFFFFFF, 0},
                               {0, 0, 0, 0, 0, 0}};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(depthAt(x, y), want[y][x]) << x << "," << y;
  EXPECT_EQ(word(kSurfFrontLeft, 2, 2), 0xFFFFFFFFu) << "the raster colour";
  EXPECT_EQ(word(kSurfFrontLeft, 0, 1), 0u);
  // Depth scale and bias apply: 0.5 x 0.5 + 0.25.
  gc->pixel.transfer.scale[kPixelDepth] = 0.5f, gc->pixel.transfer.bias[kPixelDepth] = 0.25f;
  gc->pixel.transfer.zoomX = gc->pixel.transfer.zoomY = 1.0f;
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depths), 1);
  EXPECT_EQ(depthAt(0, 0), 0x7FFFFFu);
  gc->pixel.transfer.scale[kPixelDepth] = 1.0f, gc->pixel.transfer.bias[kPixelDepth] = 0.0f;
  float back[2] = {};
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 2, 1, 2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, back), 1);
  EXPECT_FLOAT_EQ(back[0], 0x7FFFFF / 16777215.0f);
  EXPECT_FLOAT_EQ(back[1], 1.0f);
  uint32_t words[2] = {};
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 2, 1, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, words), 1);
  EXPECT_EQ(words[0], 0x7FFFFF00u);
  EXPECT_EQ(words[1], 0xFFFFFF00u);
  // With the test failing nothing is written.
  gc->depthFunc = GL_NEVER;
  validate();
  const float zero = 0.0f;
  rasterAt(1.0f, 1.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &zero), 1);
  EXPECT_EQ(depthAt(1, 1), 0x7FFFFFu);
  EXPECT_EQ(gc->errorLatch, 0u);
}

// Stencil rectangles: zoomed, shifted and offset, and through GL_MAP_STENCIL,
// straight into the stencil buffer; read back as bytes.
TEST_F(SwPixelRect, StencilRectanglesTakeTheIndexTransferAndTheStencilMap) {
  const uint8_t values[3] = {1, 2, 3};
  struct Case {
    const char* what;
    int32_t shift, offset;
    bool map;
    uint8_t want[7];
  } cases[] = {
      {"plain, zoom 2", 0, 0, false, {1, 1, 2, 2, 3, 3, 0}},
      {"shift 1, offset 4", 1, 4, false, {6, 6, 8, 8, 10, 10, 0}},
      {"offset -1 wraps to the buffer's bits", 0, -2, false, {0xFF, 0xFF, 0, 0, 1, 1, 0}},
      {"through the map", 0, 0, true, {30, 30, 20, 20, 10, 10, 0}},
  };
  setMap(GL_PIXEL_MAP_S_TO_S, {0, 30, 20, 10});
  gc->pixel.transfer.zoomX = 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fill(kSurfStencil, 0);
    gc->pixel.transfer.indexShift = c.shift, gc->pixel.transfer.indexOffset = c.offset;
    gc->pixel.transfer.mapStencil = c.map ? 1 : 0;
    rasterAt(1.0f, 3.0f);
    ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 3, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values), 1);
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(stencilAt(x + 1, 3), c.want[x]) << x;
    EXPECT_EQ(stencilAt(1, 2), 0u);
    EXPECT_EQ(stencilAt(1, 4), 0u);
  }
  gc->pixel.transfer.indexShift = gc->pixel.transfer.indexOffset = 0;
  gc->pixel.transfer.mapStencil = 0;
  uint8_t back[4];
  std::memset(back, 0xEE, sizeof back);
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 1, 3, 3, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, back), 1);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 4), (std::vector<uint8_t>{30, 30, 20, 0xEE}));
}

// Colour-index rectangles in an RGBA window take their colours from the
// index-to-RGBA maps, after the index shift and offset.
TEST_F(SwPixelRect, ColourIndexRectanglesTakeTheIndexToColourMaps) {
  setMap(GL_PIXEL_MAP_I_TO_R, {0.0f, 0.2f, 0.6f, 1.0f});
  setMap(GL_PIXEL_MAP_I_TO_G, {1.0f, 0.0f, 0.0f, 0.0f});
  setMap(GL_PIXEL_MAP_I_TO_B, {0.0f, 0.0f, 0.0f, 0.0f});
  setMap(GL_PIXEL_MAP_I_TO_A, {1.0f, 1.0f, 1.0f, 1.0f});
  const uint8_t indices[4] = {1, 2, 3, 0};
  rasterAt(0.0f, 0.0f);
  gc->pixel.transfer.zoomY = 2.0f;
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 4, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices), 1);
  for (int32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(word(kSurfFrontLeft, 0, y), 0xFF330000u);
    EXPECT_EQ(word(kSurfFrontLeft, 1, y), 0xFF990000u);
    EXPECT_EQ(word(kSurfFrontLeft, 2, y), 0xFFFF0000u);
    EXPECT_EQ(word(kSurfFrontLeft, 3, y), 0xFF00FF00u);
  }
  EXPECT_EQ(word(kSurfFrontLeft, 0, 2), 0u);
  // An offset of 1 moves every index one entry on (3 + 1 wraps to 0).
  gc->pixel.transfer.indexOffset = 1;
  gc->pixel.transfer.zoomY = 1.0f;
  rasterAt(0.0f, 4.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 4, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, indices), 1);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 4), 0xFF990000u);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 4), 0xFFFF0000u);
  EXPECT_EQ(word(kSurfFrontLeft, 2, 4), 0xFF00FF00u);
  EXPECT_EQ(word(kSurfFrontLeft, 3, 4), 0xFF330000u);
}

// RGBA rectangles with scale, bias and the colour maps.
TEST_F(SwPixelRect, ColourRectanglesTakeScaleBiasAndTheColourMaps) {
  const uint8_t image[8] = {0x80, 0x00, 0xFF, 0xFF, 0xFF, 0x40, 0x00, 0x00};
  gc->pixel.transfer.scale[kPixelRed] = 0.5f;
  gc->pixel.transfer.bias[kPixelGreen] = 0.5f;
  rasterAt(0.0f, 0.0f);
  gc->pixel.transfer.zoomX = -1.0f;
  rasterAt(2.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, image), 1);
  // Mirrored: the second pixel at column 0.
  EXPECT_EQ(word(kSurfFrontLeft, 1, 0), 0xFF4080FFu);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 0), 0x0080C000u);
  // GL_MAP_COLOR: the alpha map of two entries turns alpha around.
  gc->pixel.transfer.scale[kPixelRed] = 1.0f;
  gc->pixel.transfer.bias[kPixelGreen] = 0.0f;
  gc->pixel.transfer.zoomX = 1.0f;
  setMap(GL_PIXEL_MAP_A_TO_A, {1.0f, 0.0f});
  gc->pixel.transfer.mapColor = 1;
  rasterAt(0.0f, 1.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, image), 1);
  EXPECT_EQ(word(kSurfFrontLeft, 0, 1) >> 24, 0x00u);
  EXPECT_EQ(word(kSurfFrontLeft, 1, 1) >> 24, 0xFFu);
}

// What glDrawPixels writes, glReadPixels gives back in other formats and
// types, under the pack state's skips.
TEST_F(SwPixelRect, ReadsConvertToOtherFormatsAndTypes) {
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, kImage), 1);
  struct Case {
    GLenum format, type;
    std::vector<uint8_t> want;  // the first pixel, then the second
  } cases[] = {
      {GL_RGB, GL_UNSIGNED_BYTE, {0x10, 1, 2, 0x20, 4, 5}},
      {GL_BGRA, GL_UNSIGNED_BYTE, {2, 1, 0x10, 3, 5, 4, 0x20, 6}},
      {GL_RED, GL_UNSIGNED_BYTE, {0x10, 0x20}},
      {GL_ALPHA, GL_UNSIGNED_BYTE, {3, 6}},
      {GL_RGBA, GL_UNSIGNED_SHORT, {0x10, 0x10, 1, 1, 2, 2, 3, 3, 0x20, 0x20, 4, 4, 5, 5, 6, 6}},
  };
  gc->pixel.store.pack.alignment = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << " " << c.type);
    std::vector<uint8_t> out(c.want.size() + 4, 0xEE);
    ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 0, 0, 2, 1, c.format, c.type, out.data()), 1);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<ptrdiff_t>(c.want.size())), c.want);
    EXPECT_EQ(out[c.want.size()], 0xEE);
  }
  // Full channels packed as 5-6-5: red in the top five bits, blue in the
  // low five.
  const uint8_t redBlue[8] = {0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0xFF};
  rasterAt(0.0f, 5.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, redBlue), 1);
  uint16_t packed[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 0, 5, 2, 1, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, packed), 1);
  EXPECT_EQ(std::vector<uint16_t>(packed, packed + 3), (std::vector<uint16_t>{0xF800, 0x001F, 0xEEEE}));
  // Skip one pixel and one row of a row length of 3: the second row's
  // pixels land at 4 x (3 + 1).
  gc->pixel.store.pack.rowLength = 3, gc->pixel.store.pack.skipPixels = 1, gc->pixel.store.pack.skipRows = 1;
  uint8_t out[32];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_EQ(gc->swHooks.readPixels(gc.get(), 0, 1, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, out), 1);
  EXPECT_EQ(out[15], 0xEE);
  EXPECT_EQ(std::vector<uint8_t>(out + 16, out + 24), (std::vector<uint8_t>(kImage + 8, kImage + 16)));
  EXPECT_EQ(out[24], 0xEE);
}

// glCopyPixels of depth and of stencil, zoomed.
TEST_F(SwPixelRect, DepthAndStencilCopiesAreZoomed) {
  gc->enables.depthTest = 1;
  gc->depthFunc = GL_ALWAYS;
  validate();
  const float depths[2] = {0.25f, 1.0f};
  const uint8_t values[2] = {7, 9};
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, depths), 1);
  ASSERT_EQ(gc->swHooks.drawPixels(gc.get(), 2, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, values), 1);
  gc->pixel.transfer.zoomX = 2.0f, gc->pixel.transfer.zoomY = 2.0f;
  rasterAt(4.0f, 1.0f);
  ASSERT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 2, 1, GL_DEPTH_COMPONENT), 1);
  ASSERT_EQ(gc->swHooks.copyPixels(gc.get(), 0, 0, 2, 1, GL_STENCIL_INDEX), 1);
  for (int32_t y = 1; y < 3; ++y) {
    EXPECT_EQ(depthAt(3, y), 0u);
    EXPECT_EQ(depthAt(4, y), 0x3FFFFFu);
    EXPECT_EQ(depthAt(5, y), 0x3FFFFFu);
    EXPECT_EQ(depthAt(6, y), 0xFFFFFFu);
    EXPECT_EQ(depthAt(7, y), 0xFFFFFFu);
    EXPECT_EQ(depthAt(8, y), 0u);
    EXPECT_EQ(std::vector<uint32_t>({stencilAt(4, y), stencilAt(5, y), stencilAt(6, y), stencilAt(7, y),
                                     stencilAt(8, y)}),
              (std::vector<uint32_t>{7, 7, 9, 9, 0}));
  }
  EXPECT_EQ(depthAt(4, 3), 0u);
  EXPECT_EQ(stencilAt(4, 3), 0u);
  EXPECT_EQ(gc->errorLatch, 0u);
}

// glBitmap: set bits in the raster colour from the raster position less the
// origin, the unpack state's padding repacked away; nothing with an
// invalid raster position or in GL_SELECT; one token in GL_FEEDBACK.
TEST_F(SwPixelRect, BitmapsDrawTheirSetBitsAtTheRasterPosition) {
  for (float& c : gc->rasterPos.color) c = 1.0f;
  gc->rasterPos.valid = 1;
  // 10 x 2 bits at alignment 4: rows of 4 bytes, bits past the tenth set
  // and ignored.
  const uint8_t bits[8] = {0xA0, 0x3F, 0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(gc->pixel.store.unpack.alignment, 4);
  rasterAt(3.0f, 2.0f);
  swBitmap(gc.get(), 10, 2, 1.0f, 1.0f, 10.0f, 0.0f, bits, nullptr);
  auto set = [&](int32_t x, int32_t y) { return word(kSurfFrontLeft, x, y) == 0xFFFFFFFFu ? '#' : '.'; };
  std::vector<std::string> got;
  for (int32_t y = 0; y < 4; ++y) {
    std::string row;
    for (int32_t x = 0; x < 14; ++x) row += set(x, y);
    got.push_back(row);
  }
  EXPECT_EQ(got, (std::vector<std::string>{"..............", "..#.#.........", ".........###..",
                                           ".............."}));
  EXPECT_NE(sw->rasterFlags & RF_PRIMITIVE, 0u);
  // Tight rows are used as they are.
  gc->pixel.store.unpack.alignment = 1;
  const uint8_t tight[2] = {0x80, 0x40};
  rasterAt(0.0f, 5.0f);
  swBitmap(gc.get(), 2, 2, 0.0f, 0.0f, 0.0f, 0.0f, tight, nullptr);
  EXPECT_EQ(set(0, 5), '#');
  EXPECT_EQ(set(1, 5), '.');
  EXPECT_EQ(set(1, 6), '#');
  // Bits outside the window clip rectangle are dropped: a 2 x 2 square of
  // set bits at the scissor box's corner leaves one pixel.
  fill(kSurfFrontLeft, 0);
  gc->enables.scissorTest = 1;
  gc->scissor = {0, 0, 4, 4};
  gcUpdateScissorRect(gc.get());
  const uint8_t square[2] = {0xC0, 0xC0};
  rasterAt(3.0f, 3.0f);
  swBitmap(gc.get(), 2, 2, 0.0f, 0.0f, 0.0f, 0.0f, square, nullptr);
  EXPECT_EQ(set(3, 3), '#');
  EXPECT_EQ(set(4, 3), '.');
  EXPECT_EQ(set(3, 4), '.');
  EXPECT_EQ(set(4, 4), '.');
  gc->enables.scissorTest = 0;
  gcUpdateScissorRect(gc.get());
  // GL_UNPACK_LSB_FIRST: the first pixel in the low bit.
  gc->pixel.store.unpack.lsbFirst = 1;
  const uint8_t low = 0x01;
  rasterAt(6.0f, 6.0f);
  swBitmap(gc.get(), 2, 1, 0.0f, 0.0f, 0.0f, 0.0f, &low, nullptr);
  EXPECT_EQ(set(6, 6), '#');
  EXPECT_EQ(set(7, 6), '.');
  gc->pixel.store.unpack.lsbFirst = 0;
  // Separate specular: the secondary colour's red, green and blue join the
  // primary colour.
  gc->lighting.colorControl = GL_SEPARATE_SPECULAR_COLOR;
  validate();
  const float primary[4] = {0.5f, 0.0f, 0.0f, 1.0f}, secondary[4] = {0.5f, 0.25f, 1.0f, 0.0f};
  std::memcpy(gc->rasterPos.color, primary, sizeof primary);
  std::memcpy(gc->rasterPos.secondaryColor, secondary, sizeof secondary);
  rasterAt(8.0f, 6.0f);
  swBitmap(gc.get(), 1, 1, 0.0f, 0.0f, 0.0f, 0.0f, tight, nullptr);
  EXPECT_EQ(word(kSurfFrontLeft, 8, 6), 0xFFFF40FFu);
  gc->lighting.colorControl = GL_SINGLE_COLOR;
  validate();
  for (float& c : gc->rasterPos.color) c = 1.0f;
  // Nothing drawn: an invalid raster position, GL_SELECT.
  fill(kSurfFrontLeft, 0);
  rasterAt(0.0f, 5.0f);
  gc->rasterPos.valid = 0;
  swBitmap(gc.get(), 2, 2, 0.0f, 0.0f, 0.0f, 0.0f, tight, nullptr);
  gc->rasterPos.valid = 1;
  gc->renderMode = GL_SELECT;
  swBitmap(gc.get(), 2, 2, 0.0f, 0.0f, 0.0f, 0.0f, tight, nullptr);
  EXPECT_EQ(picture(2, 8), (Picture{"..", "..", "..", "..", "..", "..", "..", ".."}));
  // GL_FEEDBACK: the bitmap token and the raster position.
  std::vector<float> buffer(8, -7.0f);
  feedbackInto(buffer, GL_2D);
  rasterAt(4.0f, 6.0f);
  swBitmap(gc.get(), 2, 2, 0.0f, 0.0f, 0.0f, 0.0f, tight, nullptr);
  EXPECT_EQ(written(buffer),
            (std::vector<float>{static_cast<float>(GL_BITMAP_TOKEN), 4.0f, 6.0f}));
  // A bitmap of no rows writes nothing.
  swBitmap(gc.get(), 2, 0, 0.0f, 0.0f, 0.0f, 0.0f, tight, nullptr);
  EXPECT_EQ(static_cast<float*>(gc->feedback.write), buffer.data() + 3);
  EXPECT_EQ(picture(6, 8), (Picture{"......", "......", "......", "......", "......", "......", "......",
                                    "......"}));
}
// A software context on an 8 x 4 window of 16-bit colour, 1-5-5-5 (alpha in
// the top bit), for the glDrawPixels fast path.
class SwPixelFast : public SwFixture {
 protected:
  SwPixelFast() : pixelState(gc.get(), device->visual) {
    kWidth = 8, kHeight = 4, kPitchPixels = 8;
    device->lastWidth = kWidth, device->lastHeight = kHeight;
    colorVisual(16, 0x7C00, 0x3E0, 0x1F, 0x8000, 0);
    gc->visual = device->visual;
    gcInitPixelMaps(gc.get());
    swSpanFragmentState(gc.get());
    gc->viewport = {0, 0, kWidth, kHeight};
    install();
    gc->scissor = {0, 0, kWidth, kHeight};
    gcUpdateScissorRect(gc.get());
    gc->pixel.store.unpack.alignment = 1;  // tight client rows
    validate();
  }
  void validate() {
    for (int w : {1, 2, 4, 7}) gcDirtyMark(gc->dirty.sw, w, 0xFFFFFFFFu);
    swValidateState(gc.get());
  }
  uint16_t at(int32_t x, int32_t y) {
    const std::vector<uint8_t> b = pixel(kSurfFrontLeft, x, y);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  void rasterAt(float x, float y) {
    gc->rasterPos.windowPosition[0] = x, gc->rasterPos.windowPosition[1] = y, gc->rasterPos.windowPosition[2] = 0;
  }
  uint8_t draw(int32_t w, int32_t h, GLenum format, const uint8_t* image) {
    return gc->swHooks.drawPixels(gc.get(), w, h, format, GL_UNSIGNED_BYTE, image);
  }
  ContextPixelState pixelState;
};

// Red 0x0F, green 0x08, blue 0xFF: the fast path keeps each channel's top
// bits (1, 1, 31); the general path rounds red up to 2.
const uint8_t kRgb[6] = {0x0F, 0x08, 0xFF, 0xFF, 0x00, 0x00};
constexpr uint16_t kFastRgb = 0x043F;
constexpr uint16_t kGeneralRgb = 0x083F;
constexpr uint16_t kFastRed = 0x7C00;

TEST_F(SwPixelFast, UnitZoomRgbWritesTheChannelsTopBitsInEitherDirection) {
  rasterAt(1.0f, 1.0f);
  ASSERT_EQ(draw(1, 2, GL_RGB, kRgb), 1);
  EXPECT_EQ(at(1, 1), kFastRgb);
  EXPECT_EQ(at(1, 2), kFastRed);
  // Zoom (1, -1): the second image row goes to the window row before the
  // first instead of the one after.
  gc->pixel.transfer.zoomY = -1.0f;
  rasterAt(3.0f, 3.0f);
  ASSERT_EQ(draw(1, 2, GL_RGB, kRgb), 1);
  EXPECT_EQ(at(3, 2), kFastRgb);
  EXPECT_EQ(at(3, 1), kFastRed);
  EXPECT_EQ(at(3, 3), 0u);
  // Zoom -1 across: the second pixel to the left of the first.
  gc->pixel.transfer.zoomY = 1.0f, gc->pixel.transfer.zoomX = -1.0f;
  rasterAt(7.0f, 0.0f);
  ASSERT_EQ(draw(2, 1, GL_RGB, kRgb), 1);
  EXPECT_EQ(at(6, 0), kFastRgb);
  EXPECT_EQ(at(5, 0), kFastRed);
  EXPECT_EQ(at(7, 0), 0u);
  // The depth scale does not concern colour: still the fast path.
  gc->pixel.transfer.zoomX = 1.0f, gc->pixel.transfer.scale[kPixelDepth] = 0.5f;
  rasterAt(4.0f, 3.0f);
  ASSERT_EQ(draw(1, 1, GL_RGB, kRgb), 1);
  EXPECT_EQ(at(4, 3), kFastRgb);
  gc->pixel.transfer.scale[kPixelDepth] = 1.0f;
  // Other zooms, transfer and primitives take the general path.
  struct Case {
    const char* what;
    std::function<void(GlContext*)> set;
    uint16_t want;
  } general[] = {
      {"zoom 2", [](GlContext* g) { g->pixel.transfer.zoomX = 2.0f; }, kGeneralRgb},
      {"red scale", [](GlContext* g) { g->pixel.transfer.scale[0] = 0.999999f; }, kGeneralRgb},
      // The maps of one entry 0 map every channel to 0.
      {"colour map", [](GlContext* g) { g->pixel.transfer.mapColor = 1; }, 0},
      {"after a bitmap",
       [](GlContext* g) {
         const uint8_t none = 0;
         g->rasterPos.valid = 1;
         swBitmap(g, 1, 1, 0.0f, 0.0f, 0.0f, 0.0f, &none, nullptr);
       },
       kGeneralRgb},
  };
  for (const Case& c : general) {
    SCOPED_TRACE(c.what);
    gc->pixel.transfer.zoomX = 1.0f, gc->pixel.transfer.scale[0] = 1.0f, gc->pixel.transfer.mapColor = 0;
    setPixel(kSurfFrontLeft, 0, 3, {0xEE, 0xEE});
    c.set(gc.get());
    rasterAt(0.0f, 3.0f);
    ASSERT_EQ(draw(1, 1, GL_RGB, kRgb), 1);
    EXPECT_EQ(at(0, 3), c.want);
  }
}

// Dithered: an input byte of 4 in a 5-bit channel is 0 where the matrix
// holds less than 132 and 1 where it holds 136 or more.
TEST_F(SwPixelFast, DitheredRgbReproducesTheBayerPattern) {
  gc->enables.dither = 1;
  validate();
  uint8_t image[8 * 4 * 3] = {};
  for (int i = 0; i < 32; ++i) image[3 * i] = 4;
  rasterAt(0.0f, 0.0f);
  ASSERT_EQ(draw(8, 4, GL_RGB, image), 1);
  const char* want[4] = {"0101", "1010", "0101", "1010"};
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(at(x, y), want[y][x & 3] == '1' ? 0x0400 : 0) << x << "," << y;
}

// Alpha-tested four-byte colour: pixels whose alpha fails leave the target
// as it was; GL_RGB with the alpha test on goes the general way.
TEST_F(SwPixelFast, AlphaTestedColourLeavesFailingPixelsAlone) {
  gc->enables.alphaTest = 1;
  gc->fragment.alphaFunc = GL_GREATER;
  gc->fragment.alphaRef = 0.5f;
  validate();
  struct Case {
    GLenum format;
    uint8_t pass[4], fail[4];
  } cases[] = {
      {GL_RGBA, {0xF8, 0, 0, 0xF0}, {0, 0xF8, 0, 0x10}},
      {GL_BGRA, {0, 0, 0xF8, 0xF0}, {0, 0xF8, 0, 0x10}},
      {GL_ABGR_EXT, {0xF0, 0, 0, 0xF8}, {0x10, 0, 0xF8, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    setPixel(kSurfFrontLeft, 0, 0, {0, 0});
    setPixel(kSurfFrontLeft, 1, 0, {0x34, 0x12});
    uint8_t image[8];
    std::memcpy(image, c.pass, 4), std::memcpy(image + 4, c.fail, 4);
    rasterAt(0.0f, 0.0f);
    ASSERT_EQ(draw(2, 1, c.format, image), 1);
    EXPECT_EQ(at(0, 0), kFastRed);
    EXPECT_EQ(at(1, 0), 0x1234);
  }
  rasterAt(0.0f, 2.0f);
  ASSERT_EQ(draw(1, 1, GL_RGB, kRgb), 1);
  EXPECT_EQ(at(0, 2), kGeneralRgb);
}
}  // namespace
}  // namespace zticd
