// The pixel rectangle operations through the runtime: argument and
// framebuffer errors as a table (first failure wins, nothing reaches the
// back end), the silent early returns, and the order of the back-end
// bracket, the device procedures with their fall-back to the software set,
// the pixel path's set-up, the raster-position advance of glBitmap and
// glAccum's render-mode rule.
#include "gl_state_support.h"

#include <cstring>
#include <functional>
#include <vector>

#include "glcore/pixel_ops.h"
#include "context/drawable_device.h"
#include "dispatch/gl_extension_table.h"

namespace {

// Collects what the stub procedures below were called with. The op numbers that appear in the
// events are 1 draw, 2 read, 3 copy and 4 bitmap, so a draw the hardware was asked for reads 11,
// 30, 21.
struct BackEndLog {
  std::vector<uint32_t> events;  // 10 + op: begin, 20 + op: end, 30 draw, 31 read, 32 copy, 33 bitmap, 40 accum
  uint32_t beginFormat = 0;
  // -1 means that no bracket was opened, which keeps it apart from the width 0 that an empty
  // glBitmap passes.
  int32_t beginWidth = -1, beginHeight = -1;
  uint32_t accumOp = 0;
  float accumValue = 0;
  // 0 declines the work and makes the runtime fall back to the software set; 1 says that the
  // hardware has done it.
  uint8_t hwResult = 0;  // what the hardware procedures answer
  std::vector<uint8_t> readImage;  // 2 x 2 B, G, R, A pixels the read hands over, when set
};
// Global, because the stubs are plain function pointers and have no other way to reach the log.
// SetUp resets it for each test.
BackEndLog backEnd;

void logBegin(zticd::GlContext*, uint32_t op, uint32_t format, int32_t w, int32_t h) {
  backEnd.events.push_back(10 + op);
  backEnd.beginFormat = format;
  backEnd.beginWidth = w;
  backEnd.beginHeight = h;
}
void logEnd(zticd::GlContext*, uint32_t op) { backEnd.events.push_back(20 + op); }
uint8_t hwDraw(zticd::GlContext*, int32_t, int32_t, uint32_t, uint32_t, const void*) {
  backEnd.events.push_back(30);
  return backEnd.hwResult;
}
// A hardware read does not write to the application's memory. It describes the surface image in
// the transfer descriptor, and the runtime converts it from there afterwards.
uint8_t hwRead(zticd::GlContext* gc, int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*) {
  backEnd.events.push_back(31);
  if (!backEnd.readImage.empty()) {
    zticd::PixelTransfer& t = gc->pixel.transferDescriptor;
    // Points into the vector itself, so readImage must not be changed until the glReadPixels call
    // has returned.
    t.srcSurface = backEnd.readImage.data();
    // Two pixels of four bytes make a row of 8 bytes without padding.
    t.srcRowStride = 8;
    t.srcSurfaceAlignment = 8;
    t.srcSurfaceFormat = GL_BGRA;
    t.srcSurfaceType = GL_UNSIGNED_BYTE;
    t.srcSurfaceWidth = t.srcSurfaceHeight = 2;
  }
  return backEnd.hwResult;
}
uint8_t hwCopy(zticd::GlContext*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  backEnd.events.push_back(32);
  return backEnd.hwResult;
}
// Returns nothing, unlike the draw, read and copy stubs, so a bitmap cannot be declined this way.
void hwBitmap(zticd::GlContext*, int32_t, int32_t, float, float, float, float, const uint8_t*, void*) {
  backEnd.events.push_back(33);
}
void hwAccum(zticd::GlContext*, uint32_t op, float value) {
  backEnd.events.push_back(40);
  backEnd.accumOp = op;
  backEnd.accumValue = value;
}

// Puts the logging stubs in place of the back end and gives the context a visual with depth,
// stencil and accumulation bits. A call is then accepted unless a test takes one of these away.
class PixelOpsTest : public GlStateTest {
 protected:
  void SetUp() override {
    // Must run first: the lines below write into the context that the base class provides.
    GlStateTest::SetUp();
    backEnd = BackEndLog{};
    gc_->hw.beginPixelOp = logBegin;
    gc_->hw.endPixelOp = logEnd;
    gc_->hw.device.drawPixels = hwDraw;
    gc_->hw.device.readPixels = hwRead;
    gc_->hw.device.copyPixels = hwCopy;
    gc_->hw.device.bitmap = hwBitmap;
    gc_->hw.accum = hwAccum;
    // Selects the hardware set. A declined call makes the context point to swHooks instead, so
    // tests set this field again when they want the hardware stubs to be asked.
    gc_->deviceProcs = &gc_->hw.device;
    gc_->visual.depthBits = 24;
    gc_->visual.stencilBits = 8;
    gc_->visual.accumBits = 64;
    // The ordinary path, unless a test asks for the textured one.
    gc_->limits.drawPixelsViaTexture = gc_->limits.copyPixelsViaTexture = 0;
    // The counters live in the driver library, so they are found by their mangled symbol name.
    // They are cleared right away, because they may still hold the calls of an earlier test.
    calls_ = static_cast<zticd::GcPixelPathCalls*>(driverSymbol("_ZN5zticd16gcPixelPathCallsE"));
    ASSERT_NE(calls_, nullptr);
    *calls_ = {};
    extensions_ = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
    ASSERT_NE(extensions_, nullptr);
    // The tests write through this pointer and clear its initialised flag to provoke framebuffer
    // errors, so it has to be there and ready at the start.
    ASSERT_NE(gc_->drawDevice, nullptr);
    ASSERT_TRUE(gc_->drawDevice->initialised);
  }
  void TearDown() override {
    // A fall-back may have left the software set active, so the hardware set goes back before the
    // base class takes things down. The test for null covers a set-up that failed before there was
    // a context.
    if (gc_) gc_->deviceProcs = &gc_->hw.device;
    GlStateTest::TearDown();
  }
  void extension(int id, bool on) { extensions_[id].enabled = on ? 1 : 0; }
  // Sums the four counters, so a single comparison with 0 shows that no software procedure ran.
  int32_t softwareCalls() const { return calls_->swDraw + calls_->swRead + calls_->swCopy + calls_->swBitmap; }
  zticd::GcPixelPathCalls* calls_ = nullptr;
  zticd::GlExtensionRecord* extensions_ = nullptr;
};

// Several rows break two rules at once to fix the order of the checks: a drawable that is not
// ready wins over width -1, and a negative height wins over an unknown format or copy type.
TEST_F(PixelOpsTest, ArgumentErrorsFirstFailureWinsAndNothingReachesTheBackEnd) {
  using zticd::kExt_GL_ARB_depth_buffer_float;
  using zticd::kExt_GL_ARB_half_float_pixel;
  using zticd::kExt_GL_EXT_abgr;
  using zticd::kExt_GL_EXT_packed_depth_stencil;
  using zticd::kExt_GL_EXT_packed_float;
  using zticd::kExt_GL_EXT_texture_integer;
  GLubyte pixels[64] = {};
  // Draw and read do not answer alike. GL_BITMAP with RGBA is GL_INVALID_ENUM for a draw and
  // GL_INVALID_OPERATION for a read, and 10F_11F_11F with RGBA is the other way round. Do not
  // merge the two sets of rows.
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> call;
    uint32_t error;
  } cases[] = {
      // glDrawPixels and the format/type rule.
      {"draw width -1", [] {}, [&] { glDrawPixels(-1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_VALUE},
      {"draw not ready before width", [this] { gc_->drawDevice->initialised = 0; },
       [&] { glDrawPixels(-1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_FRAMEBUFFER_OPERATION},
      {"draw width before format", [] {}, [&] { glDrawPixels(1, -1, 0x1234, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_VALUE},
      {"draw format 0x1234", [] {}, [&] { glDrawPixels(1, 1, 0x1234, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_ENUM},
      {"draw stencil, no stencil bits", [this] { gc_->visual.stencilBits = 0; },
       [&] { glDrawPixels(1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_OPERATION},
      {"draw depth, no depth bits", [this] { gc_->visual.depthBits = 0; },
       [&] { glDrawPixels(1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, pixels); }, GL_INVALID_OPERATION},
      {"colour-index visual, RGBA", [this] { gc_->visual.rgbaMode = 0; },
       [&] { glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_OPERATION},
      {"abgr without its extension", [this] { extension(kExt_GL_EXT_abgr, false); },
       [&] { glDrawPixels(1, 1, 0x8000, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_ENUM},
      {"integer format without its extension", [this] { extension(kExt_GL_EXT_texture_integer, false); },
       [&] { glDrawPixels(1, 1, 0x8D94, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_ENUM},
      {"integer format with GL_FLOAT", [this] { extension(kExt_GL_EXT_texture_integer, true); },
       [&] { glDrawPixels(1, 1, 0x8D94, GL_FLOAT, pixels); }, GL_INVALID_ENUM},
      {"depth-stencil without its extensions", [this] {
         // Both extensions are switched off, because either may provide the format: the next row
         // turns on just the packed one and fails at the type instead.
         extension(kExt_GL_EXT_packed_depth_stencil, false);
         extension(kExt_GL_ARB_depth_buffer_float, false);
       }, [&] { glDrawPixels(1, 1, 0x84F9, 0x84FA, pixels); }, GL_INVALID_OPERATION},
      {"depth-stencil with an unsigned byte", [this] { extension(kExt_GL_EXT_packed_depth_stencil, true); },
       [&] { glDrawPixels(1, 1, 0x84F9, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_ENUM},
      {"bitmap type with RGBA", [] {}, [&] { glDrawPixels(1, 1, GL_RGBA, GL_BITMAP, pixels); }, GL_INVALID_ENUM},
      {"half float without its extension", [this] { extension(kExt_GL_ARB_half_float_pixel, false); },
       [&] { glDrawPixels(1, 1, GL_RGBA, 0x140B, pixels); }, GL_INVALID_ENUM},
      {"5_6_5 with RGBA", [] {}, [&] { glDrawPixels(1, 1, GL_RGBA, 0x8363, pixels); }, GL_INVALID_OPERATION},
      {"8_8_8_8 with RGB", [] {}, [&] { glDrawPixels(1, 1, GL_RGB, 0x8035, pixels); }, GL_INVALID_OPERATION},
      {"10F_11F_11F without its extension", [this] { extension(kExt_GL_EXT_packed_float, false); },
       [&] { glDrawPixels(1, 1, GL_RGB, 0x8C3B, pixels); }, GL_INVALID_ENUM},
      {"10F_11F_11F with RGBA", [this] { extension(kExt_GL_EXT_packed_float, true); },
       [&] { glDrawPixels(1, 1, GL_RGBA, 0x8C3B, pixels); }, GL_INVALID_OPERATION},
      {"5_9_9_9 with RGBA", [] {}, [&] { glDrawPixels(1, 1, GL_RGBA, 0x8C3E, pixels); }, GL_INVALID_ENUM},
      {"24_8 with RGBA", [] {}, [&] { glDrawPixels(1, 1, GL_RGBA, 0x84FA, pixels); }, GL_INVALID_OPERATION},
      {"type 0x1234", [] {}, [&] { glDrawPixels(1, 1, GL_RGBA, 0x1234, pixels); }, GL_INVALID_ENUM},
      {"draw inside begin", [this] { gc_->batch.DeferredMode = zticd::kDeferredInBegin; },
       [&] { glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_OPERATION},
      // glReadPixels.
      {"read width -1", [] {}, [&] { glReadPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_VALUE},
      {"read not ready", [this] { gc_->readDevice->initialised = 0; },
       [&] { glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_FRAMEBUFFER_OPERATION},
      {"read colour index", [] {}, [&] { glReadPixels(0, 0, 1, 1, GL_COLOR_INDEX, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_OPERATION},
      {"read depth, no depth bits", [this] { gc_->visual.depthBits = 0; },
       [&] { glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, pixels); }, GL_INVALID_OPERATION},
      {"read bitmap type with RGBA", [] {}, [&] { glReadPixels(0, 0, 1, 1, GL_RGBA, GL_BITMAP, pixels); },
       GL_INVALID_OPERATION},
      {"read 10F_11F_11F with RGBA", [this] { extension(kExt_GL_EXT_packed_float, true); },
       [&] { glReadPixels(0, 0, 1, 1, GL_RGBA, 0x8C3B, pixels); }, GL_INVALID_ENUM},
      {"read integer without its extension", [this] { extension(kExt_GL_EXT_texture_integer, false); },
       [&] { glReadPixels(0, 0, 1, 1, 0x8D94, GL_UNSIGNED_BYTE, pixels); }, GL_INVALID_ENUM},
      {"read depth-stencil without its extensions", [this] {
         // The same state and arguments as in the draw row, but a read answers GL_INVALID_ENUM
         // where the draw answers GL_INVALID_OPERATION.
         extension(kExt_GL_EXT_packed_depth_stencil, false);
         extension(kExt_GL_ARB_depth_buffer_float, false);
       }, [&] { glReadPixels(0, 0, 1, 1, 0x84F9, 0x84FA, pixels); }, GL_INVALID_ENUM},
      {"read format 0x1234", [] {}, [&] { glReadPixels(0, 0, 1, 1, 0x1234, GL_UNSIGNED_BYTE, pixels); },
       GL_INVALID_ENUM},
      // glCopyPixels.
      {"copy depth, no depth bits", [this] { gc_->visual.depthBits = 0; }, [] { glCopyPixels(0, 0, 1, 1, GL_DEPTH); },
       GL_INVALID_OPERATION},
      {"copy stencil, no stencil bits", [this] { gc_->visual.stencilBits = 0; },
       [] { glCopyPixels(0, 0, 1, 1, GL_STENCIL); }, GL_INVALID_OPERATION},
      {"copy type 0x1803", [] {}, [] { glCopyPixels(0, 0, 1, 1, 0x1803); }, GL_INVALID_ENUM},
      {"copy height -1 before type", [] {}, [] { glCopyPixels(0, 0, 1, -1, 0x1803); }, GL_INVALID_VALUE},
      {"copy not ready", [this] { gc_->drawDevice->initialised = 0; }, [] { glCopyPixels(0, 0, 1, 1, GL_COLOR); },
       GL_INVALID_FRAMEBUFFER_OPERATION},
      {"copy inside begin", [this] { gc_->batch.DeferredMode = zticd::kDeferredInBegin; },
       [] { glCopyPixels(0, 0, 1, 1, GL_COLOR); }, GL_INVALID_OPERATION},
      // glBitmap and glAccum.
      {"bitmap width -1", [] {}, [&] { glBitmap(-1, 1, 0, 0, 5, 3, pixels); }, GL_INVALID_VALUE},
      {"bitmap inside begin", [this] { gc_->batch.DeferredMode = zticd::kDeferredInBegin; },
       [&] { glBitmap(1, 1, 0, 0, 5, 3, pixels); }, GL_INVALID_OPERATION},
      {"accum without accumulation bits", [this] { gc_->visual.accumBits = 0; }, [] { glAccum(GL_LOAD, 1); },
       GL_INVALID_OPERATION},
      {"accum op 0x0105", [] {}, [] { glAccum(0x0105, 1); }, GL_INVALID_ENUM},
      {"accum op 0x00FF", [] {}, [] { glAccum(0x00FF, 1); }, GL_INVALID_ENUM},
  };
  // The rows zero single fields such as depthBits or rgbaMode, so the whole visual is saved once
  // and copied back after each row.
  const zticd::Visual visual = gc_->visual;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backEnd.events.clear();
    gc_->rasterPos.windowPosition[0] = gc_->rasterPos.windowPosition[1] = 0;
    c.prepare();
    c.call();
    EXPECT_EQ(takeError(), c.error);
    EXPECT_TRUE(backEnd.events.empty());
    EXPECT_EQ(softwareCalls(), 0);
    // The refused glBitmap rows ask for a move by 5, 3. An x still at 0 shows that the error also
    // stopped the raster position.
    EXPECT_EQ(gc_->rasterPos.windowPosition[0], 0.0f);
    // Undoes what prepare() may have changed. The extension flags are not put back here, so a row
    // that depends on one sets it itself.
    gc_->visual = visual;
    gc_->drawDevice->initialised = 1;
    gc_->readDevice->initialised = 1;
    // Left in the begin state, the context would refuse the next row's call with
    // GL_INVALID_OPERATION whatever that row is about.
    gc_->batch.DeferredMode = zticd::kDeferredNone;
  }
}

TEST_F(PixelOpsTest, EarlyReturnsRecordNothingAndSkipTheBackEnd) {
  GLubyte pixels[64] = {};
  // Columns run from 0 to width - 1, so x = width is the first position outside the read drawable.
  const int32_t width = gc_->readDevice->lastWidth;
  const struct {
    const char* what;
    std::function<void()> prepare;
    std::function<void()> call;
    // Says on which side of the flush the call returns. An empty or outside rectangle and an
    // invalid raster position end it before the flush; a zero write mask or the missing drawable
    // end it after.
    bool flushes;
  } cases[] = {
      {"read width 0", [] {}, [&] { glReadPixels(0, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, false},
      {"read x beyond the drawable", [] {},
       [&] { glReadPixels(width, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, false},
      {"draw with an invalid raster position", [this] { gc_->rasterPos.valid = 0; },
       [&] { glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, false},
      {"draw depth with the depth mask off", [] { glDepthMask(GL_FALSE); },
       [&] { glDrawPixels(1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, pixels); }, true},
      {"draw stencil with a zero stencil mask", [] { glStencilMask(0); },
       [&] { glDrawPixels(1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, pixels); }, true},
      {"copy depth with the depth mask off", [] { glDepthMask(GL_FALSE); }, [] { glCopyPixels(0, 0, 1, 1, GL_DEPTH); },
       true},
      {"bitmap with an invalid raster position", [this] { gc_->rasterPos.valid = 0; },
       [&] { glBitmap(1, 1, 0, 0, 5, 3, pixels); }, false},
      {"draw without a drawable to render to", [this] { gc_->flags |= 0x100000; },
       [&] { glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    backEnd.events.clear();
    c.prepare();
    // Opened after prepare(), because a state call made there, such as glDepthMask, could flush
    // the batch before the call under test runs.
    openBatch();
    c.call();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_TRUE(backEnd.events.empty());
    EXPECT_EQ(softwareCalls(), 0);
    EXPECT_EQ(batchOpen(), !c.flushes);
    // Closes the batch by hand for the rows that leave it open, so that the mask calls below start
    // without one.
    gc_->batch.DeferredMode = zticd::kDeferredNone;
    gc_->rasterPos.valid = 1;
    gc_->flags &= ~0x100000u;
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
  }
  // Covers the bitmap row: with an invalid raster position even the move by 5, 3 is dropped.
  EXPECT_EQ(gc_->rasterPos.windowPosition[0], 0.0f);
}

TEST_F(PixelOpsTest, DrawBracketsTheDeviceProcedureAndFallsBackToSoftware) {
  GLubyte pixels[64] = {};
  // The hardware procedure declines: the context switches to the software set.
  glDrawPixels(2, 3, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The software set draws it.
  EXPECT_EQ(takeError(), 0u);
  // One bracket is opened and closed although two procedures were tried: the hardware stub was
  // asked once (30) and declined, and the software draw shows up in swDraw, not in this log.
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{11, 30, 21}));
  EXPECT_EQ(backEnd.beginFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(backEnd.beginWidth, 2);
  EXPECT_EQ(backEnd.beginHeight, 3);
  // The pixel path was set up from the application's image first.
  EXPECT_EQ(gc_->pixel.transferDescriptor.srcData, pixels);
  EXPECT_EQ(gc_->pixel.transferDescriptor.width, 2);
  EXPECT_EQ(gc_->pixel.transferDescriptor.height, 3);
  EXPECT_EQ(gc_->pixel.transferDescriptor.targetType, GL_FLOAT);
  EXPECT_EQ(calls_->swDraw, 1);
  // The switch outlasts the call, which is why the second draw below does not ask the hardware
  // stub at all.
  EXPECT_EQ(gc_->deviceProcs, &gc_->swHooks);
  EXPECT_EQ(gc_->pixel.transferDescriptor.zoomX, 1.0f);
  EXPECT_EQ(gc_->pixel.transferDescriptor.applyTransfer, 1);
  // With the software set active: no fall-back; the software set describes
  // the image in the descriptor itself.
  *calls_ = {};
  backEnd.events.clear();
  glDrawPixels(2, 3, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // No 30 between begin and end, because the software set is now the active one, while the bracket
  // of the back end is still used.
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{11, 21}));
  EXPECT_EQ(gc_->pixel.transferDescriptor.srcData, pixels);
  EXPECT_EQ(calls_->swDraw, 1);
  EXPECT_EQ(takeError(), 0u);
  // The hardware procedure that draws: no switch. An unpack buffer: no set-up.
  gc_->deviceProcs = &gc_->hw.device;
  backEnd.hwResult = 1;
  *calls_ = {};
  backEnd.events.clear();
  gc_->pixel.store.unpackBufferBinding = 3;
  // With an unpack buffer bound the pointer is an offset into that buffer, so nullptr means its
  // first byte and is not missing data.
  glDrawPixels(2, 3, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{11, 30, 21}));
  EXPECT_EQ(gc_->pixel.transferDescriptor.srcData, nullptr);
  EXPECT_EQ(calls_->swDraw, 0);
  EXPECT_EQ(gc_->deviceProcs, &gc_->hw.device);
  gc_->pixel.store.unpackBufferBinding = 0;
  // The textured path is tried first when allowed; when it declines (unit
  // 7 has its own 2D target enabled) the ordinary path draws; when it draws
  // the device procedures are not called. Depth never goes that way.
  gc_->limits.drawPixelsViaTexture = 1;
  *calls_ = {};
  backEnd.events.clear();
  // Makes the textured path decline. The events and the texture name, still 0, show that the
  // ordinary path drew and that no helper texture was made.
  gc_->enables.units[7].texture2D = 1;
  glDrawPixels(2, 3, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{11, 30, 21}));
  EXPECT_EQ(gc_->pixelPathTexture, 0u);
  gc_->enables.units[7].texture2D = 0;
  backEnd.events.clear();
  glDrawPixels(2, 3, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  // The textured path uses neither the device procedures nor the bracket, so the log stays empty.
  // The texture name set by now is the sign that this path did the drawing.
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{}));
  EXPECT_NE(gc_->pixelPathTexture, 0u);
  // The textured path is still allowed here and has just worked for colour, so the events prove
  // that the depth format alone sends the draw the ordinary way.
  glDrawPixels(2, 3, GL_DEPTH_COMPONENT, GL_FLOAT, pixels);
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{11, 30, 21}));
  gc_->limits.drawPixelsViaTexture = 0;
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PixelOpsTest, ReadConvertsAfterTheHardwareOrFallsBackToSoftware) {
  GLubyte pixels[64] = {};
  backEnd.hwResult = 1;
  // Counting bytes from 1 to 16 makes each channel of each pixel recognisable after the
  // conversion.
  backEnd.readImage = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  gc_->visual.alphaBits = 8;
  // Reading a front buffer sets bit 0x4 of the flags. The bit is cleared just below, so finding it
  // set later is the work of this read.
  gc_->fragment.effectiveReadBuffer = GL_FRONT_LEFT;
  gc_->flags &= ~0x4u;
  glReadPixels(1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{12, 31, 22}));
  // The image the hardware read handed over, converted into the
  // application's memory: B, G, R, A pixels as R, G, B, A, and, as the
  // window stores its top row first, its last row is GL row 0.
  ASSERT_EQ(gc_->readDevice->yInverted, 1);
  // The surface's second row starts with B, G, R, A = 9, 10, 11, 12 and comes out first as 11, 10,
  // 9, 12. The 17th byte must still be 0, which shows that nothing was written past the four
  // pixels.
  EXPECT_EQ(std::vector<GLubyte>(pixels, pixels + 17),
            (std::vector<GLubyte>{11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8, 0}));
  EXPECT_EQ(gc_->flags & 0x4u, 0x4u) << "a front-buffer read";
  // With a pack buffer the hardware result stands: nothing is converted.
  *calls_ = {};
  backEnd.events.clear();
  // With a pack buffer bound the nullptr below is an offset into the buffer. The runtime must not
  // convert through it as if it were an address.
  gc_->pixel.store.packBufferBinding = 4;
  glReadPixels(1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{12, 31, 22}));
  EXPECT_EQ(softwareCalls(), 0);
  gc_->pixel.store.packBufferBinding = 0;
  // Without an image (nothing of the rectangle on the surface) the
  // application's memory stays as it was.
  backEnd.readImage.clear();
  // The fill value tells untouched memory from a read that returned zeros.
  std::memset(pixels, 0xEE, sizeof pixels);
  glReadPixels(1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(pixels[0], 0xEE);
  EXPECT_EQ(pixels[15], 0xEE);
  // A declining hardware procedure: the software set reads.
  backEnd.hwResult = 0;
  *calls_ = {};
  backEnd.events.clear();
  // The counterpart of the front-buffer read: with the bit cleared again, a back-buffer read has
  // to leave it at 0.
  gc_->fragment.effectiveReadBuffer = GL_BACK_LEFT;
  gc_->flags &= ~0x4u;
  glReadPixels(1, 1, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{12, 31, 22}));
  EXPECT_EQ(calls_->swRead, 1);
  // The software set reads the window's back buffer: four pixels, and
  // nothing past them.
  EXPECT_EQ(takeError(), 0u);
  EXPECT_NE(pixels[0], 0xEE);
  EXPECT_NE(pixels[15], 0xEE);
  // Two by two RGBA pixels take 16 bytes, so byte 16 is the first one outside the image.
  EXPECT_EQ(pixels[16], 0xEE);
  EXPECT_EQ(gc_->deviceProcs, &gc_->swHooks);
  EXPECT_EQ(gc_->flags & 0x4u, 0u);
  // Copy: colour copies GL_RGBA in an RGBA visual, with the same fall-back.
  gc_->deviceProcs = &gc_->hw.device;
  backEnd.events.clear();
  glCopyPixels(0, 0, 4, 5, GL_COLOR);
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{13, 32, 23}));
  EXPECT_EQ(backEnd.beginFormat, static_cast<uint32_t>(GL_RGBA));
  EXPECT_EQ(calls_->swCopy, 1);
  EXPECT_EQ(takeError(), 0u);
}

// An application read framebuffer: its completeness is its read buffer's
// error, and a complete one with an integer colour buffer takes only the
// integer formats; glCopyPixels from it ends without effect.
TEST_F(PixelOpsTest, ReadFramebufferCompletenessAndIntegerFormatDecideTheChecks) {
  using zticd::kExt_GL_EXT_texture_integer;
  // These functions are newer than GL 1.1 and are not exported by opengl32 itself, so their
  // addresses are asked for at run time.
  const auto genFramebuffers = proc<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers");
  const auto bindFramebuffer = proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
  const auto genRenderbuffers = proc<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers");
  const auto bindRenderbuffer = proc<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer");
  const auto storage = proc<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage");
  const auto attach = proc<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer");
  ASSERT_TRUE(genFramebuffers && bindFramebuffer && genRenderbuffers && bindRenderbuffer && storage && attach);
  extension(kExt_GL_EXT_texture_integer, true);
  // A stub that reports success, in place of the back end's own copy dispatch.
  gc_->hw.copyDispatch = [](zticd::GlContext*, void*) -> uint8_t { return 1; };
  // The hardware procedures do the reads and copies that get through.
  backEnd.hwResult = 1;
  // The read and the copy are judged apart. An integer buffer read with a colour format is an
  // error, with an integer format it goes through, and a copy from it ends without an error and
  // without a bracket.
  const struct {
    const char* what;
    GLenum renderbufferFormat;  // 0: nothing attached
    GLenum readFormat;
    uint32_t readError;
    bool readReached;  // the back end's bracket opened
    bool copyReached;
  } cases[] = {
      {"incomplete", 0, GL_RGBA, GL_INVALID_FRAMEBUFFER_OPERATION, false, false},
      {"integer, colour format", GL_RGBA8UI, GL_RGBA, GL_INVALID_OPERATION, false, false},
      {"integer, integer format", GL_RGBA8UI, 0x8D99, 0, true, false},
      {"fixed point", GL_RGBA8, GL_RGBA, 0, true, true},
  };
  GLubyte pixels[64] = {};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GLuint framebuffer = 0, renderbuffer = 0;
    genFramebuffers(1, &framebuffer);
    bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    if (c.renderbufferFormat) {
      genRenderbuffers(1, &renderbuffer);
      bindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
      // Works on the bound renderbuffer, so the bind has to come first. Without storage the
      // attachment would leave the framebuffer incomplete and the row would test the wrong thing.
      storage(GL_RENDERBUFFER, c.renderbufferFormat, 4, 4);
      attach(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    }
    ASSERT_EQ(takeError(), 0u);
    backEnd.events.clear();
    glReadPixels(0, 0, 2, 2, c.readFormat, GL_UNSIGNED_BYTE, pixels);
    EXPECT_EQ(takeError(), c.readError);
    // The test for empty comes first because front() on an empty vector is undefined. Event 12 is
    // the begin of a read.
    EXPECT_EQ(!backEnd.events.empty() && backEnd.events.front() == 12, c.readReached);
    backEnd.events.clear();
    // Gives the copy a valid raster position. With an invalid one it could end silently, and the
    // missing bracket would say nothing about the framebuffer.
    glRasterPos2i(0, 0);
    glCopyPixels(0, 0, 2, 2, GL_COLOR);
    // An incomplete framebuffer is an error for the copy as well, while the integer one is not:
    // there the copy does nothing.
    EXPECT_EQ(takeError(), c.renderbufferFormat ? 0u : static_cast<uint32_t>(GL_INVALID_FRAMEBUFFER_OPERATION));
    EXPECT_EQ(!backEnd.events.empty() && backEnd.events.front() == 13, c.copyReached);
    // Back to the window's framebuffer, so that the next row starts from a known binding; a
    // leftover error is dropped with it.
    bindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    takeError();
  }
}

TEST_F(PixelOpsTest, BitmapMovesTheRasterPositionByTheRowDirection) {
  // The y move is negated when the window stores its rows top down, so 3 becomes -3. With a
  // framebuffer object bound, here by its name 7 alone, the window's row order does not count and
  // 3 stays 3.
  const struct {
    int32_t yInverted;
    uint32_t drawFramebuffer;
    float x, y;
  } cases[] = {{0, 0, 5, 3}, {1, 0, 5, -3}, {1, 7, 5, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.yInverted << " " << c.drawFramebuffer);
    backEnd.events.clear();
    gc_->rasterPos.windowPosition[0] = gc_->rasterPos.windowPosition[1] = 0;
    gc_->drawDevice->yInverted = c.yInverted;
    gc_->drawFramebufferName = c.drawFramebuffer;
    // An empty bitmap is the usual way to move the raster position. It still passes through the
    // bracket and the device procedure with width 0.
    glBitmap(0, 0, 0, 0, 5, 3, nullptr);
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(gc_->rasterPos.windowPosition[0], c.x);
    EXPECT_EQ(gc_->rasterPos.windowPosition[1], c.y);
    EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{14, 33, 24}));
    EXPECT_EQ(backEnd.beginFormat, static_cast<uint32_t>(GL_RGBA));
    EXPECT_EQ(backEnd.beginWidth, 0);
  }
  // Both fields were written directly, so they are put back by hand before the calls that follow.
  gc_->drawFramebufferName = 0;
  gc_->drawDevice->yInverted = 0;
  // An unpack buffer name without an object: the bracket closes, nothing is
  // drawn and the raster position stays.
  backEnd.events.clear();
  gc_->rasterPos.windowPosition[0] = 0;
  gc_->pixel.store.unpackBufferBinding = 77;
  glBitmap(8, 8, 0, 0, 5, 3, nullptr);
  gc_->pixel.store.unpackBufferBinding = 0;
  // The name 77 is looked up after the bracket has been opened, so the end must still be logged. A
  // begin without its end would leave the back end inside the operation.
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{14, 24}));
  EXPECT_EQ(gc_->rasterPos.windowPosition[0], 0.0f);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(PixelOpsTest, AccumReachesTheBackEndOnlyInRenderMode) {
  glAccum(GL_MULT, 0.5f);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(backEnd.events, (std::vector<uint32_t>{40}));
  EXPECT_EQ(backEnd.accumOp, static_cast<uint32_t>(GL_MULT));
  EXPECT_EQ(backEnd.accumValue, 0.5f);
  backEnd.events.clear();
  gc_->renderMode = GL_SELECT;
  // A dirty bit set by hand. That it is gone afterwards shows that state is validated even when
  // the render mode keeps the call from the back end.
  gc_->dirty.gl.words[0] = 1;
  glAccum(GL_LOAD, 1);
  // Written straight to the field, as it was set, so that leaving selection does not bring
  // glRenderMode's own work into the checks.
  gc_->renderMode = GL_RENDER;
  EXPECT_EQ(takeError(), 0u);
  EXPECT_TRUE(backEnd.events.empty());
  EXPECT_EQ(gc_->dirty.gl.words[0], 0u) << "state still validated";
}

// On the installed machine, with the hardware procedures declining, the
// software set draws, reads and copies the window's pixels: what
// glDrawPixels wrote comes back from glReadPixels byte for byte, glCopyPixels
// moves it, and glBitmap draws at the raster position it then advances. In
// GL_FEEDBACK the draw and the copy write their tokens; in GL_SELECT they
// draw nothing.
TEST_F(PixelOpsTest, SoftwarePixelProceduresDrawReadAndCopyTheWindow) {
  const auto glWindowPos2i = proc<PFNGLWINDOWPOS2IPROC>("glWindowPos2i");
  ASSERT_NE(glWindowPos2i, nullptr);
  // Four different pixels with full alpha, so that a swapped row, column or channel changes the
  // result.
  const GLubyte image[16] = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF,
                             0x70, 0x80, 0x90, 0xFF, 0xA0, 0xB0, 0xC0, 0xFF};
  GLubyte back[20];
  // Refills the buffer before each read and returns 17 bytes: 16 for the 2 x 2 pixels and one that
  // must keep its 0xEE.
  auto read = [&](GLint x, GLint y) {
    std::memset(back, 0xEE, sizeof back);
    glReadPixels(x, y, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, back);
    return std::vector<GLubyte>(back, back + 17);
  };
  std::vector<GLubyte> want(image, image + 16);
  want.push_back(0xEE);
  // Sets the raster position in window coordinates, so the matrices and the viewport play no part
  // in where the image lands.
  glWindowPos2i(1, 1);
  glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->deviceProcs, &gc_->swHooks);
  EXPECT_EQ(read(1, 1), want);
  EXPECT_EQ(takeError(), 0u);
  // Zoom 2 x 1: the first row's pixels twice each.
  glPixelZoom(2.0f, 1.0f);
  glWindowPos2i(4, 4);
  // The zoomed image covers 4 x 2 pixels. Reading its left half gives the first pixel of each row
  // twice: 0x10 0x20 0x30, then 0x70 0x80 0x90.
  glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
  glPixelZoom(1.0f, 1.0f);
  EXPECT_EQ(read(4, 4), (std::vector<GLubyte>{0x10, 0x20, 0x30, 0xFF, 0x10, 0x20, 0x30, 0xFF, 0x70, 0x80, 0x90,
                                               0xFF, 0x70, 0x80, 0x90, 0xFF, 0xEE}));
  // The copy, onto an overlapping rectangle one row up.
  glWindowPos2i(1, 2);
  // The source rows are 1 and 2, the target rows 2 and 3. Row 2 is both, so a copy that wrote it
  // before having read it would repeat the first row.
  glCopyPixels(1, 1, 2, 2, GL_COLOR);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(read(1, 2), want);
  // A bitmap of one set bit, then one of two rows (4-byte aligned): the
  // second lands where the first moved the raster position, its rows
  // going up in GL window y although the window stores its rows top down.
  const GLubyte bits[8] = {0x80, 0, 0, 0, 0x80, 0, 0, 0};
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glWindowPos2i(10, 10);
  glBitmap(1, 1, 0.0f, 0.0f, 3.0f, 2.0f, bits);
  // Starts at (13, 12), where the first bitmap's move by 3, 2 ended, and covers (13, 12) and (13,
  // 13). Its own move ends at (16, 14), the position queried below.
  glBitmap(1, 2, 0.0f, 0.0f, 3.0f, 2.0f, bits);
  EXPECT_EQ(takeError(), 0u);
  ASSERT_EQ(gc_->drawDevice->yInverted, 1);
  GLubyte px[4];
  for (const auto& p : {std::pair<int, int>{10, 10}, {13, 12}, {13, 13}}) {
    std::memset(px, 0, sizeof px);
    glReadPixels(p.first, p.second, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(std::vector<GLubyte>(px, px + 4), (std::vector<GLubyte>{0xFF, 0xFF, 0xFF, 0xFF}))
        << p.first << "," << p.second;
  }
  // The neighbour of the first bit. A pixel set here would mean that more than the one column of
  // the bitmap was drawn.
  glReadPixels(11, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_NE(px[0], 0xFF) << "nothing beside the bit";
  GLfloat position[4];
  glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
  EXPECT_EQ(position[0], 16.0f);
  EXPECT_EQ(position[1], 14.0f);

  // Feedback: the tokens and the raster position; selection: nothing.
  GLfloat feedback[16];
  GLuint selection[16];
  // GL wants the feedback buffer before the mode is entered. GL_2D stores just x and y for each
  // vertex.
  glFeedbackBuffer(16, GL_2D, feedback);
  glRenderMode(GL_FEEDBACK);
  glWindowPos2i(5, 6);
  glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, image);
  glCopyPixels(0, 0, 2, 2, GL_COLOR);
  // Leaving the mode returns the number of values written: two operations with a token, x and y
  // each make 6.
  EXPECT_EQ(glRenderMode(GL_RENDER), 6);
  EXPECT_EQ(std::vector<GLfloat>(feedback, feedback + 6),
            (std::vector<GLfloat>{static_cast<GLfloat>(GL_DRAW_PIXEL_TOKEN), 5.0f, 6.0f,
                                  static_cast<GLfloat>(GL_COPY_PIXEL_TOKEN), 5.0f, 6.0f}));
  glSelectBuffer(16, selection);
  glRenderMode(GL_SELECT);
  glWindowPos2i(1, 1);
  const GLubyte black[16] = {};
  // Black over rows 1 and 2 at columns 1 and 2 would wipe out part of the image copied earlier, so
  // the read of (1, 2) below fails if selection mode draws anything.
  glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, black);
  glCopyPixels(4, 4, 2, 2, GL_COLOR);
  glRenderMode(GL_RENDER);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(read(1, 2), want);
  EXPECT_GT(calls_->swDraw, 0);
  EXPECT_GT(calls_->swRead, 0);
  EXPECT_GT(calls_->swCopy, 0);
  // An exact count, because two bitmaps were drawn; feedback and selection make no bitmap call.
  EXPECT_EQ(calls_->swBitmap, 2);
}

// The conversion undoes the viewport: the distance from the centre, divided by half the size and
// multiplied by w, the argument before the window coordinate.
TEST_F(PixelOpsTest, WindowToClipUsesTheViewportCentre) {
  using ToClip = float (*)(const zticd::GlContext*, float, float);
  // The functions are found in the driver by their mangled names, so a change to their names or
  // parameter types makes the lookup fail and the asserts below stop the test.
  auto toX = reinterpret_cast<ToClip>(driverSymbol("_ZN5zticd15gcWindowToClipXEPKNS_9GlContextEff"));
  auto toY = reinterpret_cast<ToClip>(driverSymbol("_ZN5zticd15gcWindowToClipYEPKNS_9GlContextEff"));
  ASSERT_NE(toX, nullptr);
  ASSERT_NE(toY, nullptr);
  // The centre is (10 + 50, 20 + 25) = (60, 45) and the half sizes are 50 and 25. For x = 110 and
  // w = 2 the result is (110 - 60) / 50 * 2 = 2, and for y = 57.5 it is 12.5 / 25 = 0.5.
  glViewport(10, 20, 100, 50);
  EXPECT_EQ(toX(gc_, 1.0f, 60.0f), 0.0f);
  EXPECT_EQ(toX(gc_, 2.0f, 110.0f), 2.0f);
  EXPECT_EQ(toY(gc_, 1.0f, 20.0f), -1.0f);
  EXPECT_EQ(toY(gc_, 1.0f, 57.5f), 0.5f);
}

}  // namespace
