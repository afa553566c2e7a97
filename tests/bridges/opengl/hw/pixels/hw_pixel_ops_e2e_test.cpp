// Pixel operations on a GL context of the adapter the process opened over
// the built kernel driver, drawing to a window with surfaces: the procedure
// set of each operation, the read-back of the window into temporary images
// (clipped to the surface), and the pixel-buffer paths.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "cil/cil_resource_lock.h"
#include "cil/os/os_memory.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/buffer_objects.h"
#include "glcore/pixel_ops.h"
#include "hw/buffers/hw_buffer_objects.h"
#include "hw/pixels/hw_pixel_ops.h"
#include "hw/surfaces/hw_accumulation_surfaces.h"
#include "hw/pixels/hw_pixel_transfers.h"
#include "bridges/opengl/hw/hw_draw_fixture.h"
#include "bridges/opengl/hw/hw_stream_output_probe.h"
#include "bridges/opengl/hw/hw_test_surfaces.h"

namespace zticd_test {
namespace {
// The resolves the chip layer was asked for (a link wrap records them).
struct ResolveCall {
  const zticd::CilResource* resource;
  uint32_t subresource, write;
};
std::vector<ResolveCall> resolveCalls;
}  // namespace
}  // namespace zticd_test

extern "C" HRESULT __real__ZN5zticd21cilResolveSubresourceEPNS_9CilDeviceEPNS_11CilResourceEjj(
    zticd::CilDevice*, zticd::CilResource*, uint32_t, uint32_t);
extern "C" HRESULT __wrap__ZN5zticd21cilResolveSubresourceEPNS_9CilDeviceEPNS_11CilResourceEjj(
    zticd::CilDevice* device, zticd::CilResource* r, uint32_t sub, uint32_t write) {
  zticd_test::resolveCalls.push_back({r, sub, write});
  return __real__ZN5zticd21cilResolveSubresourceEPNS_9CilDeviceEPNS_11CilResourceEjj(device, r, sub, write);
}

namespace zticd_test {
namespace {

int gPresents = 0;
void countPresent(GlContext*, uint8_t mode) { gPresents += mode == 1 ? 1 : 100; }

class HwPixelOpsTest : public HwDrawTest {
 protected:
  void SetUp() override {
    withSurfaces_ = true;
    adapterValues_ = {{"ZTGDW_UseCPUClearViews", 1}};
    HwDrawTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(hw_->device.settings.ZTGDW_UseCPUClearViews, 1u);
    ASSERT_NE(hw_->readColorView, nullptr);
  }
  void TearDown() override {
    if (hw_) {
      hw_->readDepthView = savedDepth_;
      hw_->readStencilView = savedStencil_;
      for (auto& s : surfaces_) cilDestroyResource(&hw_->device, s->r());
      for (HwBuffer*& b : buffers_) hwDestroyBuffer(hw_, &b);
    }
    HwDrawTest::TearDown();
  }
  uint32_t error() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  CilResource* window() { return hw_->readColorView->resource; }
  // The words of the image the read handed over.
  std::vector<uint32_t> imageWords(int n = 0) {
    const HwPixelImage& i = hw_->pixelRead.images[n];
    const HwReadClip& c = hw_->pixelRead.clip;
    std::vector<uint32_t> w(static_cast<size_t>(c.width) * c.height);
    if (i.memory) std::memcpy(w.data(), i.memory, w.size() * 4);
    return w;
  }
  // A pixel buffer object of `size` bytes with chip storage, bound to
  // `target`; its HwBuffer in *buffer.
  BufferObject* pixelBuffer(GLenum target, uint32_t size, HwBuffer** buffer) {
    GLuint name = 0;
    imGenBuffers(1, &name);
    imBindBuffer(target, name);
    imBufferData(target, size, nullptr, GL_STREAM_DRAW);
    BufferObject* b = gc_->bufferObjects.bindings[gcBufferBindingIndex(target)].object;
    EXPECT_NE(b, nullptr);
    HwBuffer** slot = b ? hwBufferObjectStorage(b) : nullptr;
    EXPECT_NE(slot, nullptr);
    *buffer = slot ? *slot : nullptr;
    return b;
  }
  std::vector<uint8_t> bufferBytes(HwBuffer* h, uint32_t from, uint32_t count) {
    HwBufferLock lock = {h, 0, nullptr, 0};
    EXPECT_TRUE(hwLockBuffer(hw_, &lock));
    std::vector<uint8_t> out(count);
    if (lock.address) std::memcpy(out.data(), static_cast<uint8_t*>(lock.address) + from, count);
    const HwBufferUnlock unlock = {h, 0};
    hwUnlockBuffer(hw_, &unlock);
    return out;
  }
  void fillBuffer(HwBuffer* h, uint32_t from, const std::vector<uint8_t>& bytes) {
    HwBufferLock lock = {h, 0, nullptr, 0};
    ASSERT_TRUE(hwLockBuffer(hw_, &lock));
    std::memcpy(static_cast<uint8_t*>(lock.address) + from, bytes.data(), bytes.size());
    const HwBufferUnlock unlock = {h, 0};
    hwUnlockBuffer(hw_, &unlock);
  }
  TestSurface* surface(uint32_t format, uint32_t bits, uint32_t usage, uint32_t kind, uint32_t layout = 0) {
    surfaces_.push_back(makeTestSurface(&hw_->device, 16, 8, format, bits, usage, layout, kind));
    return surfaces_.back().get();
  }
  std::vector<std::unique_ptr<TestSurface>> surfaces_;
  std::vector<HwBuffer*> buffers_;
  CilViewDesc* savedDepth_ = nullptr;
  CilViewDesc* savedStencil_ = nullptr;
};

TEST_F(HwPixelOpsTest, ReadPixelsHandsTheSurfaceColourToThePixelPathInTheCopyFormat) {
  struct Row {
    const char* name;
    uint32_t surfaceFormat;  // 0: the window, cleared through the CPU
    uint32_t stored;         // the surface word where the test fills it
    uint32_t imageWord;
  };
  const Row rows[] = {
      // The window's 8-8-8-8 colour is stored B, G, R, A: cleared to
      // (1, 0.5, 0, 1) it holds 00 7F FF FF.
      {"window", 0, 0, 0xFFFF7F00},
      // An R, G, B, A surface is copied in B, G, R, A order.
      {"RGBA8 surface", 28, 0xFF007FFF, 0xFFFF7F00},
      {"BGRA8 surface", 80, 0x80402010, 0x80402010},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    CilViewDesc* saved = hw_->readColorView;
    if (row.surfaceFormat == 0) {
      ASSERT_EQ(window()->format, 80u);
      imClearColor(1.0f, 0.5f, 0.0f, 1.0f);
      imClear(GL_COLOR_BUFFER_BIT);
    } else {
      TestSurface* s = surface(row.surfaceFormat, 32, kCilUsageColour | kCilUsageTexture, kCilViewRenderTarget);
      fillSurface(&hw_->device, s, row.stored);
      hw_->readColorView = &s->view;
    }
    const int live = gLiveBlocks;
    hwBeginPixelOp(gc_, kPixelOpRead, GL_RGBA, 4, 2);
    ASSERT_EQ(gc_->deviceProcs, &gc_->hw.device);
    ASSERT_EQ(gc_->deviceProcs->readPixels(gc_, 3, 2, 4, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), 1);
    const HwPixelImage& i = hw_->pixelRead.images[0];
    EXPECT_EQ(i.pitch, 16u);
    EXPECT_EQ(i.count, 1u);
    EXPECT_EQ(i.glFormat, uint32_t(GL_BGRA));
    EXPECT_EQ(i.glType, uint32_t(GL_UNSIGNED_BYTE));
    EXPECT_EQ(imageWords(), std::vector<uint32_t>(8, row.imageWord));
    // The pixel path finds the same image in its transfer record.
    const PixelTransfer& t = gc_->pixel.transferDescriptor;
    EXPECT_EQ(t.srcSurface, i.memory);
    EXPECT_EQ(t.srcRowStride, 16);
    EXPECT_EQ(t.srcSurfaceAlignment, 8);
    EXPECT_EQ(t.srcSurfaceFormat, GL_BGRA);
    EXPECT_EQ(t.srcSurfaceType, GL_UNSIGNED_BYTE);
    EXPECT_EQ(hw_->pixelRead.images[1].memory, nullptr);
    hwEndPixelOp(gc_, kPixelOpRead);
    EXPECT_EQ(hw_->pixelRead.images[0].memory, nullptr);
    EXPECT_EQ(t.srcSurface, nullptr);
    // The image stays with the context until it lets go of its read images.
    hwReleaseReadImages(gc_);
    EXPECT_EQ(gLiveBlocks, live);
    hw_->readColorView = saved;
  }
}

TEST_F(HwPixelOpsTest, ReadPixelsClipsTheRectangleToTheSurfaceAtEveryEdge) {
  struct Row {
    const char* name;
    int32_t x, y, width, height;
    HwReadClip clip;  // x, y, width, height, skipX, skipY
  };
  // A 16 x 8 surface read as the window's (stored bottom-up).
  const Row rows[] = {
      {"inside", 2, 3, 4, 2, {2, 3, 4, 2, 0, 0}},
      {"past the right and top edges", 14, 7, 4, 3, {14, 7, 2, 1, 0, 0}},
      {"negative origin", -3, -2, 5, 4, {0, 0, 2, 2, 3, 2}},
      {"negative origin past both far edges", -1, -1, 18, 10, {0, 0, 16, 8, 1, 1}},
  };
  TestSurface* s = surface(80, 32, kCilUsageColour | kCilUsageTexture, kCilViewRenderTarget);
  {
    void* out = nullptr;
    uint32_t pitch = 0;
    CilLockRequest lock = {s->r(), 0, 0, nullptr, &out, &pitch, nullptr};
    ASSERT_EQ(cilLockSubresource(&hw_->device, &lock), 0);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 16; ++x) {
        const uint32_t v = x | y << 16;
        std::memcpy(static_cast<uint8_t*>(out) + y * pitch + 4 * x, &v, 4);
      }
    CilUnlockRequest unlock = {s->r(), 0, 0};
    cilUnlockSubresource(&hw_->device, &unlock);
  }
  CilViewDesc* saved = hw_->readColorView;
  hw_->readColorView = &s->view;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hwBeginPixelOp(gc_, kPixelOpRead, GL_BGRA, row.width, row.height);
    ASSERT_EQ(hwReadPixels(gc_, row.x, row.y, row.width, row.height, GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 1);
    const HwReadClip& c = hw_->pixelRead.clip;
    EXPECT_EQ(c.x, row.clip.x);
    EXPECT_EQ(c.y, row.clip.y);
    EXPECT_EQ(c.width, row.clip.width);
    EXPECT_EQ(c.height, row.clip.height);
    EXPECT_EQ(c.skipX, row.clip.skipX);
    EXPECT_EQ(c.skipY, row.clip.skipY);
    EXPECT_EQ(hw_->pixelRead.images[0].pitch, 4u * uint32_t(row.clip.width));
    // Stored bottom-up: image row 0 is the storage row of the clipped
    // rectangle's top GL row, and the rows follow in storage order.
    const std::vector<uint32_t> words = imageWords();
    const uint32_t w = uint32_t(row.clip.width), h = uint32_t(row.clip.height);
    const uint32_t firstRow = 8 - uint32_t(row.clip.y) - h;
    for (uint32_t r : {0u, h - 1}) {
      for (uint32_t col : {0u, w - 1}) {
        SCOPED_TRACE(testing::Message() << "row " << r << " column " << col);
        ASSERT_LT(r * w + col, words.size());
        EXPECT_EQ(words[r * w + col], (uint32_t(row.clip.x) + col) | (firstRow + r) << 16);
      }
    }
    hwEndPixelOp(gc_, kPixelOpRead);
  }
  // Nothing of the rectangle on the surface: done, with no image, so the
  // application's memory stays as it was.
  const int32_t outside[][4] = {{-10, 5, 10, 5}, {3, -8, 5, 8}, {16, 0, 4, 4}};
  for (const int32_t* r : outside) {
    hwBeginPixelOp(gc_, kPixelOpRead, GL_BGRA, r[2], r[3]);
    EXPECT_EQ(hwReadPixels(gc_, r[0], r[1], r[2], r[3], GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 1);
    EXPECT_EQ(hw_->pixelRead.images[0].memory, nullptr);
    EXPECT_EQ(gc_->pixel.transferDescriptor.srcSurface, nullptr);
    hwEndPixelOp(gc_, kPixelOpRead);
  }
  hw_->readColorView = saved;
}

TEST_F(HwPixelOpsTest, DepthAndStencilReadsTakeTheirOwnSurfacesAndADepthStencilReadTwo) {
  savedDepth_ = hw_->readDepthView;
  savedStencil_ = hw_->readStencilView;
  TestSurface* depth = surface(40, 32, kCilUsageDepth, kCilViewDepthStencil, 4u << 19);
  TestSurface* stencil = surface(132, 8, kCilUsageStencil, kCilViewDepthStencil, 4u << 19);
  struct Row {
    const char* name;
    GLenum format;
    bool separateStencil;
    HwPixelImage first, second;  // memory ignored; pitch, count, format, type
  };
  const Row rows[] = {
      {"depth", GL_DEPTH_COMPONENT, true, {nullptr, 12, 1, GL_DEPTH_COMPONENT, GL_FLOAT}, {}},
      {"stencil", GL_STENCIL_INDEX, true, {nullptr, 3, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE}, {}},
      {"depth and stencil apart", GL_DEPTH_STENCIL, true, {nullptr, 12, 1, GL_DEPTH_COMPONENT, GL_FLOAT},
       {nullptr, 3, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE}},
      // Without a stencil surface beside the depth surface, the depth
      // surface holds both: one image.
      {"depth and stencil as one", GL_DEPTH_STENCIL, false, {nullptr, 12, 1, GL_DEPTH_COMPONENT, GL_FLOAT}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    hw_->readDepthView = &depth->view;
    hw_->readStencilView = row.separateStencil ? &stencil->view : nullptr;
    const int live = gLiveBlocks;
    hwBeginPixelOp(gc_, kPixelOpRead, row.format, 3, 2);
    ASSERT_EQ(hwReadPixels(gc_, 1, 1, 3, 2, row.format, GL_UNSIGNED_BYTE, nullptr), 1);
    const HwPixelImage* got = hw_->pixelRead.images;
    for (int n = 0; n < 2; ++n) {
      SCOPED_TRACE(n);
      const HwPixelImage& want = n == 0 ? row.first : row.second;
      EXPECT_EQ(got[n].memory != nullptr, want.count != 0);
      EXPECT_EQ(got[n].pitch, want.pitch);
      EXPECT_EQ(got[n].count, want.count);
      EXPECT_EQ(got[n].glFormat, want.glFormat);
      EXPECT_EQ(got[n].glType, want.glType);
    }
    EXPECT_EQ(gc_->pixel.transferDescriptor.srcStencilSurface, got[1].memory);
    // Rows of 12 bytes align to 4, rows of 3 to 1.
    EXPECT_EQ(gc_->pixel.transferDescriptor.srcSurfaceAlignment, row.format == GL_STENCIL_INDEX ? 1 : 4);
    hwEndPixelOp(gc_, kPixelOpRead);
    EXPECT_EQ(gc_->pixel.transferDescriptor.srcStencilSurface, nullptr);
    hwReleaseReadImages(gc_);
    EXPECT_EQ(gLiveBlocks, live);
  }
  // Nothing to read from: the software path takes the read.
  hw_->readDepthView = nullptr;
  hw_->readStencilView = nullptr;
  for (GLenum format : {GL_DEPTH_COMPONENT, GL_STENCIL_INDEX, GL_DEPTH_STENCIL})
    EXPECT_EQ(hwReadPixels(gc_, 0, 0, 2, 2, format, GL_UNSIGNED_BYTE, nullptr), 0) << format;
  CilViewDesc* colour = hw_->readColorView;
  hw_->readColorView = nullptr;
  EXPECT_EQ(hwReadPixels(gc_, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), 0);
  hw_->readColorView = colour;
  // A context without its back-end record reads nothing on the chip.
  gc_->hw.device.hwContext = nullptr;
  EXPECT_EQ(hwReadPixels(gc_, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), 0);
  gc_->hw.device.hwContext = hw_;
}

TEST_F(HwPixelOpsTest, EachOperationGetsItsProcedureSetAndTheEndRestoresTheHardwareSlots) {
  struct Row {
    const char* name;
    uint32_t operation;
    uint32_t unpackBuffer, packBuffer;
    GLenum renderMode;
    bool hardware;
    HwDrawPixelsProc drawSlot;
    HwReadPixelsProc readSlot;
    uint8_t written;  // the drawable's written-since-present byte at the end
  };
  const HwDrawPixelsProc none = hwNoPixelPath;
  const Row rows[] = {
      {"draw", kPixelOpDraw, 0, 0, GL_RENDER, false, none, hwReadPixels, 1},
      {"draw from an unpack buffer", kPixelOpDraw, 5, 0, GL_RENDER, true, hwDrawPixelsFromBuffer, hwReadPixels, 1},
      {"read", kPixelOpRead, 0, 0, GL_RENDER, true, none, hwReadPixels, 0},
      {"read into a pack buffer", kPixelOpRead, 0, 6, GL_RENDER, true, none, hwReadPixelsToBuffer, 0},
      {"copy", kPixelOpCopy, 5, 6, GL_RENDER, false, none, hwReadPixels, 1},
      {"bitmap", kPixelOpBitmap, 0, 0, GL_RENDER, true, none, hwReadPixels, 1},
      {"bitmap in feedback mode", kPixelOpBitmap, 0, 0, GL_FEEDBACK, false, none, hwReadPixels, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gc_->drawDevice->writtenSincePresent = 0;
    gc_->pixel.store.unpackBufferBinding = row.unpackBuffer;
    gc_->pixel.store.packBufferBinding = row.packBuffer;
    gc_->renderMode = row.renderMode;
    hwBeginPixelOp(gc_, row.operation, GL_RGBA, 1, 1);
    EXPECT_EQ(gc_->deviceProcs, row.hardware ? &gc_->hw.device : &gc_->swHooks);
    EXPECT_EQ(gc_->hw.device.drawPixels, row.drawSlot);
    EXPECT_EQ(gc_->hw.device.readPixels, row.readSlot);
    // What the software path leaves in the output key goes with it.
    hw_->outputKey.flags1 = 0xFF;
    hwEndPixelOp(gc_, row.operation);
    EXPECT_EQ(gc_->deviceProcs, &gc_->hw.device);
    EXPECT_EQ(hw_->outputKey.flags1, row.hardware ? 0xFF : 0xBF);
    EXPECT_EQ(gc_->hw.device.drawPixels, none);
    EXPECT_EQ(gc_->hw.device.readPixels, &hwReadPixels);
    EXPECT_EQ(gc_->drawDevice->writtenSincePresent, row.written);
  }
  gc_->pixel.store.unpackBufferBinding = gc_->pixel.store.packBufferBinding = 0;
  gc_->renderMode = GL_RENDER;
  // Between operations the draw and copy slots decline.
  EXPECT_EQ(hwNoPixelPath(gc_, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr), 0);
  EXPECT_EQ(hwNoPixelPath(gc_, 0, 0, 1, 1, GL_RGBA), 0);
}

TEST_F(HwPixelOpsTest, FrontBufferOperationsMarkTheFrontAndPresentItWhenSyncedPerDraw) {
  struct Row {
    bool front;
    uint8_t sync;
    uint8_t frontWritten;
    int presents;  // drawable swaps with present mode 1
  };
  const Row rows[] = {{false, 0, 0, 0}, {true, 0, 1, 0}, {true, 1, 0, 1}, {false, 1, 0, 0}};
  const uint8_t saved = hwSettings.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW;
  auto* savedSwap = gc_->services.swapDrawable;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.front << " " << int(row.sync));
    selectDrawBuffer(row.front ? GL_FRONT : GL_BACK);
    gc_->hw.flush(gc_);
    hwSettings.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW = row.sync;
    gPresents = 0;
    gc_->services.swapDrawable = countPresent;
    hwBeginPixelOp(gc_, kPixelOpDraw, GL_RGBA, 1, 1);
    hwEndPixelOp(gc_, kPixelOpDraw);
    EXPECT_EQ(gc_->drawDevice->hwState->frontDirty, row.frontWritten);
    EXPECT_EQ(gPresents, row.presents);
  }
  hwSettings.ZTGDW_OGL_FORCESYNCTOFRONTPERDRAW = saved;
  selectDrawBuffer(GL_BACK);
  gc_->services.swapDrawable = savedSwap;
}

TEST_F(HwPixelOpsTest, GlReadPixelsLeavesNoImageBehind) {
  imClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  gcPixelPathCalls = {};
  const int live = gLiveBlocks;
  std::vector<uint32_t> client(16, 0xDEADBEEF);
  imReadPixels(-2, -2, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, client.data());
  EXPECT_EQ(error(), 0u);
  // The hardware read prepared the image of the 2 x 2 pixels on the
  // surface, and the pixel path put them at column 2 of rows 2 and 3; the
  // rest of the client image stays as it was.
  EXPECT_EQ(gcPixelPathCalls.swRead, 0);
  const uint32_t D = 0xDEADBEEF, G = 0xFF00FF00;
  EXPECT_EQ(client, (std::vector<uint32_t>{D, D, D, D, D, D, D, D, D, D, G, G, D, D, G, G}));
  EXPECT_EQ(gc_->pixel.transferDescriptor.srcSurface, nullptr);
  EXPECT_EQ(hw_->pixelRead.images[0].memory, nullptr);
  // The context keeps two blocks, the image and the resource that described
  // it, and a second read of the same size allocates nothing.
  EXPECT_EQ(gLiveBlocks, live + 2);
  std::vector<uint32_t> again(16, 0xDEADBEEF);
  imReadPixels(-2, -2, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, again.data());
  EXPECT_EQ(again, client);
  EXPECT_EQ(gLiveBlocks, live + 2);
  hwReleaseReadImages(gc_);
  EXPECT_EQ(gLiveBlocks, live);
  EXPECT_EQ(gc_->hw.device.readPixels, &hwReadPixels);
}

// Lets the chip run what the back end queued.
void runQueued(GlContext* gc) {
  gc->hw.flush(gc);
  probeRunChip();
  std::string text;
  EXPECT_EQ(probeChipStatus(&text), 0u) << text;
}

std::vector<uint8_t> repeated(std::initializer_list<uint8_t> pixel, size_t count) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < count; ++i) out.insert(out.end(), pixel);
  return out;
}

TEST_F(HwPixelOpsTest, ReadPixelsIntoAPackBufferWritesOnlyTheImageAtItsOffset) {
  imClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  HwBuffer* h = nullptr;
  BufferObject* b = pixelBuffer(GL_PIXEL_PACK_BUFFER, 512, &h);
  ASSERT_EQ(gc_->pixel.store.packBufferBinding, b->name);
  fillBuffer(h, 0, std::vector<uint8_t>(512, 0xCD));
  b->shadowCurrent = 1;
  hwBeginPixelOp(gc_, kPixelOpRead, GL_BGRA, 4, 2);
  ASSERT_EQ(gc_->hw.device.readPixels, &hwReadPixelsToBuffer);
  EXPECT_EQ(gc_->deviceProcs->readPixels(gc_, 8, 4, 4, 2, GL_BGRA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(256)),
            1);
  hwEndPixelOp(gc_, kPixelOpRead);
  runQueued(gc_);
  EXPECT_EQ(error(), 0u);
  // The window's colour in B, G, R, A order, tightly packed at offset 256;
  // the bytes before and after stay as they were.
  EXPECT_EQ(bufferBytes(h, 0, 256), std::vector<uint8_t>(256, 0xCD));
  EXPECT_EQ(bufferBytes(h, 256, 32), repeated({0x00, 0x7F, 0xFF, 0xFF}, 8));
  EXPECT_EQ(bufferBytes(h, 288, 224), std::vector<uint8_t>(224, 0xCD));
  EXPECT_EQ(b->shadowCurrent, 0);
  // GL_RGBA from the B, G, R, A window: red and blue exchanged.
  hwBeginPixelOp(gc_, kPixelOpRead, GL_RGBA, 2, 1);
  EXPECT_EQ(gc_->deviceProcs->readPixels(gc_, 0, 0, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(4)), 1);
  hwEndPixelOp(gc_, kPixelOpRead);
  EXPECT_EQ(bufferBytes(h, 0, 16), (std::vector<uint8_t>{0xCD, 0xCD, 0xCD, 0xCD, 0xFF, 0x7F, 0x00, 0xFF, 0xFF, 0x7F,
                                                          0x00, 0xFF, 0xCD, 0xCD, 0xCD, 0xCD}));
}

TEST_F(HwPixelOpsTest, PixelBufferTransfersPastTheBufferEndAreRefusedWithInvalidOperation) {
  HwBuffer* pack = nullptr;
  HwBuffer* unpack = nullptr;
  pixelBuffer(GL_PIXEL_PACK_BUFFER, 64, &pack);
  pixelBuffer(GL_PIXEL_UNPACK_BUFFER, 64, &unpack);
  fillBuffer(pack, 0, std::vector<uint8_t>(64, 0xCD));
  struct Row {
    const char* name;
    uintptr_t offset;
    int32_t width, height;
    uint32_t error;
  };
  // 4 x 2 pixels of 4 bytes: 32 bytes.
  const Row rows[] = {
      {"fits at the end", 32, 4, 2, 0},
      {"one byte past the end", 33, 4, 2, GL_INVALID_OPERATION},
      {"offset past the end", 65, 1, 1, GL_INVALID_OPERATION},
      {"offset at the 32-bit limit", 0xFFFFFFFF, 1, 1, GL_INVALID_OPERATION},
      {"too large an image", 0, 16, 16, GL_INVALID_OPERATION},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    void* offset = reinterpret_cast<void*>(row.offset);
    EXPECT_EQ(hwReadPixelsToBuffer(gc_, 0, 0, row.width, row.height, GL_BGRA, GL_UNSIGNED_BYTE, offset), 1);
    EXPECT_EQ(error(), row.error);
    gc_->rasterPos.windowPosition[0] = 2.0f;
    gc_->rasterPos.windowPosition[1] = 40.0f;
    EXPECT_EQ(hwDrawPixelsFromBuffer(gc_, row.width, row.height, GL_BGRA, GL_UNSIGNED_BYTE, offset), 1);
    EXPECT_EQ(error(), row.error);
  }
  runQueued(gc_);
  // A refused read wrote nothing.
  EXPECT_EQ(bufferBytes(pack, 0, 32), std::vector<uint8_t>(32, 0xCD));
}

TEST_F(HwPixelOpsTest, PixelBufferPathsLeaveWhatTheChipCannotCopyToTheSoftwarePath) {
  HwBuffer* h = nullptr;
  pixelBuffer(GL_PIXEL_PACK_BUFFER, 256, &h);
  pixelBuffer(GL_PIXEL_UNPACK_BUFFER, 256, &h);
  struct Row {
    const char* name;
    GLenum format, type;
  };
  const Row rows[] = {
      {"stencil", GL_STENCIL_INDEX, GL_UNSIGNED_BYTE},
      {"a pair outside the tables", GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4},
      // Three elements per pixel need the chip's reordering program.
      {"three bytes a pixel", GL_RGB, GL_UNSIGNED_BYTE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(hwReadPixelsToBuffer(gc_, 0, 0, 2, 2, row.format, row.type, nullptr), 0);
    EXPECT_EQ(hwDrawPixelsFromBuffer(gc_, 2, 2, row.format, row.type, nullptr), 0);
    EXPECT_EQ(error(), 0u);
  }
  // A name without an object, or an object without a back-end record: the
  // software path; a record without storage: nothing to do.
  gc_->pixel.store.packBufferBinding = 99;
  gc_->pixel.store.unpackBufferBinding = 99;
  EXPECT_EQ(hwReadPixelsToBuffer(gc_, 0, 0, 2, 2, GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 0);
  EXPECT_EQ(hwDrawPixelsFromBuffer(gc_, 2, 2, GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 0);
  GLuint name = 0;
  imGenBuffers(1, &name);
  imBindBuffer(GL_PIXEL_PACK_BUFFER, name);
  BufferObject* bare = gc_->bufferObjects.bindings[gcBufferBindingIndex(GL_PIXEL_PACK_BUFFER)].object;
  ASSERT_NE(bare, nullptr);
  void* const record = bare->backEnd;
  bare->backEnd = nullptr;
  EXPECT_EQ(hwReadPixelsToBuffer(gc_, 0, 0, 2, 2, GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 0);
  HwBuffer empty = {};
  bare->backEnd = &empty;
  EXPECT_EQ(hwReadPixelsToBuffer(gc_, 0, 0, 2, 2, GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 1);
  bare->backEnd = record;
}

TEST_F(HwPixelOpsTest, DrawPixelsFromAnUnpackBufferFillsTheRectangleAtTheRasterPosition) {
  HwBuffer* h = nullptr;
  pixelBuffer(GL_PIXEL_UNPACK_BUFFER, 512, &h);
  fillBuffer(h, 0, std::vector<uint8_t>(64, 0xEE));
  fillBuffer(h, 64, repeated({0x11, 0x22, 0x33, 0x44}, 6));
  // A 16 x 8 bottom-up surface as colour target 0.
  TestSurface* s = surface(80, 32, kCilUsageColour | kCilUsageTexture, kCilViewRenderTarget);
  fillSurface(&hw_->device, s, 0x99999999);
  CilViewDesc* saved = hw_->colorTargetViews[0];
  hw_->colorTargetViews[0] = &s->view;
  gc_->rasterPos.windowPosition[0] = 5.0f;
  gc_->rasterPos.windowPosition[1] = 6.0f;  // storage row of the image's first row
  hwBeginPixelOp(gc_, kPixelOpDraw, GL_BGRA, 3, 2);
  ASSERT_EQ(gc_->hw.device.drawPixels, &hwDrawPixelsFromBuffer);
  EXPECT_EQ(gc_->deviceProcs->drawPixels(gc_, 3, 2, GL_BGRA, GL_UNSIGNED_BYTE, reinterpret_cast<void*>(64)), 1);
  hwEndPixelOp(gc_, kPixelOpDraw);
  runQueued(gc_);
  hw_->colorTargetViews[0] = saved;
  EXPECT_EQ(error(), 0u);
  // Storage rows 5 and 4 (drawn upwards from row 6), columns 5 to 7.
  for (uint32_t y = 0; y < 8; ++y) {
    SCOPED_TRACE(y);
    const std::vector<uint32_t> words = readRow(&hw_->device, s, y, 16);
    for (uint32_t x = 0; x < 16; ++x)
      EXPECT_EQ(words[x], (y == 4 || y == 5) && x >= 5 && x < 8 ? 0x44332211u : 0x99999999u) << x;
  }
}

TEST_F(HwPixelOpsTest, MultisampledSurfacesAreResolvedBeforeTheBufferPathsCopy) {
  HwBuffer* pack = nullptr;
  HwBuffer* unpack = nullptr;
  pixelBuffer(GL_PIXEL_PACK_BUFFER, 256, &pack);
  pixelBuffer(GL_PIXEL_UNPACK_BUFFER, 256, &unpack);
  TestSurface* s = surface(80, 32, kCilUsageColour | kCilUsageTexture, kCilViewRenderTarget);
  TestSurface* samples = surface(80, 32, kCilUsageColour, kCilViewRenderTarget);
  CilColourGroup group = {};
  group.samples = samples->r();
  CilViewDesc* savedRead = hw_->readColorView;
  CilViewDesc* savedTarget = hw_->colorTargetViews[0];
  hw_->readColorView = hw_->colorTargetViews[0] = &s->view;
  struct Row {
    const char* what;
    bool antiAliased, companion;
    std::vector<uint32_t> writes;  // the write word of each resolve, in order
  };
  // The back end resolves first (for reading before the read, for writing
  // before the draw); the chip layer's lock of a multisampled surface
  // resolves it once more.
  const Row rows[] = {
      {"multisampled with its sample companion", true, true, {0, 0, 1, 1}},
      {"multisampled without a companion", true, false, {0, 1}},
      {"a companion but one sample", false, true, {0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    s->r()->layout = row.antiAliased ? s->r()->layout | kCilLayoutAntiAliased : s->r()->layout & ~kCilLayoutAntiAliased;
    s->r()->colourGroup = row.companion ? &group : nullptr;
    resolveCalls.clear();
    EXPECT_EQ(hwReadPixelsToBuffer(gc_, 0, 0, 2, 2, GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 1);
    EXPECT_EQ(hwDrawPixelsFromBuffer(gc_, 2, 2, GL_BGRA, GL_UNSIGNED_BYTE, nullptr), 1);
    std::vector<uint32_t> writes;
    for (const ResolveCall& c : resolveCalls) {
      EXPECT_EQ(c.resource, s->r());
      EXPECT_EQ(c.subresource, 0u);
      writes.push_back(c.write);
    }
    EXPECT_EQ(writes, row.writes);
  }
  s->r()->colourGroup = nullptr;
  s->r()->layout &= ~kCilLayoutAntiAliased;
  hw_->readColorView = savedRead;
  hw_->colorTargetViews[0] = savedTarget;
  runQueued(gc_);
  EXPECT_EQ(error(), 0u);
}

TEST_F(HwPixelOpsTest, ATextureLevelIsFilledFromAnUnpackBufferByTheBufferRectanglePass) {
  HwBuffer* h = nullptr;
  BufferObject* b = pixelBuffer(GL_PIXEL_UNPACK_BUFFER, 256, &h);
  fillBuffer(h, 0, std::vector<uint8_t>(16, 0xEE));
  fillBuffer(h, 16, repeated({0x01, 0x02, 0x03, 0x04}, 4));
  fillBuffer(h, 32, repeated({0x05, 0x06, 0x07, 0x08}, 4));
  // A 16 x 8 RGBA8 texture-like resource.
  TestSurface* s = surface(28, 32, kCilUsageColour | kCilUsageTexture, kCilViewRenderTarget);
  fillSurface(&hw_->device, s, 0);
  const CilBltBox box = {2, 3, 6, 5, 0, 1};
  EXPECT_TRUE(hwDrawBufferRectangle(gc_, b->name, 16, GL_RGBA, GL_UNSIGNED_BYTE, s->r(), 0, &box));
  runQueued(gc_);
  for (uint32_t y = 0; y < 8; ++y) {
    SCOPED_TRACE(y);
    const std::vector<uint32_t> words = readRow(&hw_->device, s, y, 16);
    for (uint32_t x = 0; x < 16; ++x) {
      const uint32_t want = x >= 2 && x < 6 && y == 3 ? 0x04030201u : x >= 2 && x < 6 && y == 4 ? 0x08070605u : 0u;
      EXPECT_EQ(words[x], want) << x;
    }
  }
  // What the pass refuses: no such buffer, a pair it cannot copy, an image
  // past the buffer's end.
  EXPECT_FALSE(hwDrawBufferRectangle(gc_, 77, 0, GL_RGBA, GL_UNSIGNED_BYTE, s->r(), 0, &box));
  EXPECT_FALSE(hwDrawBufferRectangle(gc_, b->name, 0, GL_RGB, GL_UNSIGNED_BYTE, s->r(), 0, &box));
  EXPECT_FALSE(hwDrawBufferRectangle(gc_, b->name, 240, GL_RGBA, GL_UNSIGNED_BYTE, s->r(), 0, &box));
}

// What the accumulation quad found when it began, and its vertices.
struct AccumDraw {
  int begins;
  GLenum primitive;
  CilViewDesc* target;
  void* units[2];
  uint32_t accumulation;  // the pixel stage's accumulation flag and mode
  uint32_t mode;
  float value;            // c11.x
  std::vector<float> texCoords;  // unit, s, t per call
  std::vector<float> vertices;   // x, y per call
};
AccumDraw gAccumDraw;
HwContext* gAccumHw = nullptr;
void recordBegin(GLenum mode) {
  ++gAccumDraw.begins;
  gAccumDraw.primitive = mode;
  gAccumDraw.target = gAccumHw->colorTargetViews[0];
  gAccumDraw.units[0] = gAccumHw->unitTextureView[0];
  gAccumDraw.units[1] = gAccumHw->unitTextureView[1];
  gAccumDraw.accumulation = gAccumHw->ffeFragment.accumulation;
  gAccumDraw.mode = gAccumHw->ffeFragment.accumMode;
  std::memcpy(&gAccumDraw.value, &gAccumHw->ffeFragment.constantFile[11][0], 4);
}
void recordTexCoord(GLenum unit, GLfloat s, GLfloat t) {
  gAccumDraw.texCoords.insert(gAccumDraw.texCoords.end(), {float(unit - GL_TEXTURE0), s, t});
}
void recordVertex(GLfloat x, GLfloat y) { gAccumDraw.vertices.insert(gAccumDraw.vertices.end(), {x, y}); }
void recordEnd() {}

// The words of row y of a resource.
std::vector<uint32_t> resourceRow(CilDevice* device, CilResource* r, uint32_t y, uint32_t words) {
  void* out = nullptr;
  uint32_t pitch = 0;
  CilLockRequest lock = {r, 0, 0, nullptr, &out, &pitch, nullptr};
  EXPECT_EQ(cilLockSubresource(device, &lock), 0);
  std::vector<uint32_t> w(words);
  if (out) std::memcpy(w.data(), static_cast<uint8_t*>(out) + y * pitch, words * 4);
  CilUnlockRequest unlock = {r, 0, 0};
  cilUnlockSubresource(device, &unlock);
  return w;
}

void fillResource(CilDevice* device, CilResource* r, uint32_t value) {
  void* out = nullptr;
  uint32_t pitch = 0;
  CilLockRequest lock = {r, 0, 0, nullptr, &out, &pitch, nullptr};
  ASSERT_EQ(cilLockSubresource(device, &lock), 0);
  for (uint32_t y = 0; y < r->height; ++y)
    for (uint32_t x = 0; x < r->bitsPerElement * r->width / 32; ++x)
      std::memcpy(static_cast<uint8_t*>(out) + y * pitch + x * 4, &value, 4);
  CilUnlockRequest unlock = {r, 0, 0};
  cilUnlockSubresource(device, &unlock);
}

// The drawable's accumulation buffer is its surface with a texture twin, of
// the accumulation format (the WGL layer sets it from 64 accumulation bits to
// GL_RGBA16F), made at the first glAccum.
TEST_F(HwPixelOpsTest, AccumDrawsOneQuadWithTheOpsTargetAndTexturesAndCopiesToTheTwinFirst) {
  GlProc* table = reinterpret_cast<GlProc*>(reinterpret_cast<char*>(gc_) + gc_->activeDispatchOffset);
  const GlProc saved[4] = {table[kGlSlotBegin], table[kGlSlotMultiTexCoord2f], table[kGlSlotVertex2f],
                           table[kGlSlotEnd]};
  table[kGlSlotBegin] = reinterpret_cast<GlProc>(recordBegin);
  table[kGlSlotMultiTexCoord2f] = reinterpret_cast<GlProc>(recordTexCoord);
  table[kGlSlotVertex2f] = reinterpret_cast<GlProc>(recordVertex);
  table[kGlSlotEnd] = reinterpret_cast<GlProc>(recordEnd);
  gAccumHw = hw_;
  // Without an accumulation buffer nothing is drawn.
  ASSERT_EQ(draw_.twinFormat, 0u);
  ASSERT_EQ(draw_.accumFormat, 0u);
  HwAccumSurfaces none = {};
  EXPECT_FALSE(hwAccumulationSurfaces(gc_, &none));
  gAccumDraw = {};
  hwAccum(gc_, GL_ACCUM, 1.0f);
  EXPECT_EQ(gAccumDraw.begins, 0);
  draw_.accumFormat = 0x881A;
  HwAccumSurfaces a = {};
  ASSERT_TRUE(hwAccumulationSurfaces(gc_, &a));
  const HwSurface* pair = draw_.surfaceBuffers[kSurfTwin].surface;
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(a.target, pair->renderTargetView);
  EXPECT_EQ(a.twinTexture, pair->twinTextureView);
  EXPECT_EQ(a.surface->bitsPerElement, 64u);
  const HwSurface* front = draw_.surfaceBuffers[kSurfFrontLeft].surface;
  const HwSurface* back = draw_.surfaceBuffers[kSurfBackLeft].surface;
  ASSERT_TRUE(front && back);
  struct Row {
    GLenum op;
    uint32_t drawBuffer;
    uint32_t code;
    CilViewDesc* target;
    void* unit0;
    void* unit1;
    bool twinCopied;
  };
  const Row rows[] = {
      {GL_ACCUM, GL_BACK, 1, a.target, a.twinTexture, back->textureView, true},
      {GL_LOAD, GL_FRONT, 2, a.target, nullptr, front->textureView, false},
      {GL_MULT, GL_BACK_LEFT, 3, a.target, a.twinTexture, nullptr, true},
      {GL_ADD, GL_FRONT_RIGHT, 4, a.target, a.twinTexture, nullptr, true},
      {GL_RETURN, GL_FRONT_LEFT, 5, front->renderTargetView, a.twinTexture, nullptr, true},
      {GL_RETURN, GL_BACK, 5, back->renderTargetView, a.twinTexture, nullptr, true},
  };
  CilViewDesc* target0 = hw_->colorTargetViews[0];
  void* units[2] = {hw_->unitTextureView[0], hw_->unitTextureView[1]};
  float fogParameter = 0;
  std::memcpy(&fogParameter, &hw_->ffeFragment.constantFile[11][0], 4);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.op << " " << row.drawBuffer);
    fillResource(&hw_->device, a.surface, 0x12345678);
    fillResource(&hw_->device, a.twin, 0);
    gc_->drawBuffer = row.drawBuffer;
    gAccumDraw = {};
    hwAccum(gc_, row.op, 0.25f);
    runQueued(gc_);
    EXPECT_EQ(gAccumDraw.begins, 1);
    EXPECT_EQ(gAccumDraw.primitive, uint32_t(GL_QUADS));
    EXPECT_EQ(gAccumDraw.target, row.target);
    EXPECT_EQ(gAccumDraw.units[0], row.unit0);
    EXPECT_EQ(gAccumDraw.units[1], row.unit1);
    EXPECT_EQ(gAccumDraw.accumulation, 1u);
    EXPECT_EQ(gAccumDraw.mode, row.code);
    EXPECT_EQ(gAccumDraw.value, 0.25f);
    EXPECT_EQ(gAccumDraw.vertices, (std::vector<float>{-1, -1, 1, -1, 1, 1, -1, 1}));
    EXPECT_EQ(gAccumDraw.texCoords,
              (std::vector<float>{0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(resourceRow(&hw_->device, a.twin, 3, 16), std::vector<uint32_t>(16, row.twinCopied ? 0x12345678u : 0u));
    // Everything bound for the quad is put back, the pixel stage leaves
    // accumulation mode and c11.x is the fog parameter again.
    EXPECT_EQ(hw_->colorTargetViews[0], target0);
    EXPECT_EQ(hw_->unitTextureView[0], units[0]);
    EXPECT_EQ(hw_->unitTextureView[1], units[1]);
    EXPECT_EQ(hw_->ffeFragment.accumulation, 0u);
    float c11x = 0;
    std::memcpy(&c11x, &hw_->ffeFragment.constantFile[11][0], 4);
    EXPECT_EQ(c11x, fogParameter);
  }
  for (int i = 0; i < 4; ++i)
    table[(int[]){kGlSlotBegin, kGlSlotMultiTexCoord2f, kGlSlotVertex2f, kGlSlotEnd}[i]] = saved[i];
  EXPECT_EQ(hwAccumOpCode(GL_ADD + 1), 0u);
}

// The software input grows through the context's reallocation service:
// count its new blocks as the fixture counts allocations.
void* countingRealloc(GlContext* gc, void* block, uint32_t bytes) {
  void* p = icdRealloc(gc, block, bytes);
  if (p && !block) ++gLiveBlocks;
  return p;
}

TEST_F(HwPixelOpsTest, TheRasterPositionIsTransformedOnTheChipAndFinishedBySoftware) {
  gc_->services.realloc = countingRealloc;
  hw_->vertexOutputs = {};
  hw_->vertexOutputs.registers[0] = {0xF, {0, 0, 0, 0}, {0, 0, 0, 0}, {}};
  gc_->viewport = {0, 0, 640, 480};
  gc_->depthRange[0] = 0.0f;
  gc_->depthRange[1] = 1.0f;
  const float position[3] = {0.5f, 0.0f, 0.0f};
  describeDraw(position, 3, 1);
  hw_->drawParameters.quadTriangles = 1;
  hwRasterPosBegin(gc_);
  EXPECT_EQ(gc_->deviceProcs, &gc_->swHooks);
  EXPECT_EQ(hw_->drawParameters.hwRasterises, 0);
  EXPECT_EQ(hw_->drawParameters.quadTriangles, 0);
  // One point went to the capture.
  gc_->hw.flush(gc_);
  probeRunChip();
  const std::vector<ProbeStreamOutWrite> writes = probeStreamOutWrites();
  ASSERT_FALSE(writes.empty());
  EXPECT_EQ(writes.back().vertices, 1u);
  hwRasterPosEnd(gc_);
  EXPECT_EQ(gc_->deviceProcs, &gc_->hw.device);
  EXPECT_EQ(hw_->drawParameters.hwRasterises, 1);
  EXPECT_EQ(hw_->captureStreamOut, 0);
}

// What the bitmap quad found when it began, and its vertices.
struct BitmapDraw {
  int begins;
  GLenum primitive;
  CilViewDesc* texture;
  uint32_t features;
  std::vector<float> texCoords;  // unit, s, t, r, q per call
  std::vector<float> vertices;   // x, y, z per call
};
BitmapDraw gBitmapDraw;
HwContext* gBitmapHw = nullptr;
void bitmapBegin(GLenum mode) {
  ++gBitmapDraw.begins;
  gBitmapDraw.primitive = mode;
  gBitmapDraw.texture = gBitmapHw->bitmapPatternTexture.view;
  gBitmapDraw.features = gBitmapHw->featureFlags;
}
void bitmapTexCoord(GLenum unit, const GLfloat* v) {
  gBitmapDraw.texCoords.insert(gBitmapDraw.texCoords.end(), {float(unit - GL_TEXTURE0), v[0], v[1], v[2], v[3]});
}
void bitmapVertex(GLfloat x, GLfloat y, GLfloat z) {
  gBitmapDraw.vertices.insert(gBitmapDraw.vertices.end(), {x, y, z});
}
void bitmapEnd() {}

class HwBitmapTest : public HwPixelOpsTest {
 protected:
  void SetUp() override {
    HwPixelOpsTest::SetUp();
    if (HasFatalFailure()) return;
    table_ = reinterpret_cast<GlProc*>(reinterpret_cast<char*>(gc_) + gc_->activeDispatchOffset);
    for (int i = 0; i < 4; ++i) saved_[i] = table_[kSlots[i]];
    table_[kGlSlotBegin] = reinterpret_cast<GlProc>(bitmapBegin);
    table_[kGlSlotMultiTexCoord4fv] = reinterpret_cast<GlProc>(bitmapTexCoord);
    table_[kGlSlotVertex3f] = reinterpret_cast<GlProc>(bitmapVertex);
    table_[kGlSlotEnd] = reinterpret_cast<GlProc>(bitmapEnd);
    gBitmapHw = hw_;
    gBitmapDraw = {};
    // Tightly packed bitmap rows unless a test says otherwise.
    gc_->pixel.store.unpack.alignment = 1;
  }
  void TearDown() override {
    if (table_)
      for (int i = 0; i < 4; ++i) table_[kSlots[i]] = saved_[i];
    HwPixelOpsTest::TearDown();
  }
  static constexpr int kSlots[4] = {kGlSlotBegin, kGlSlotMultiTexCoord4fv, kGlSlotVertex3f, kGlSlotEnd};
  GlProc* table_ = nullptr;
  GlProc saved_[4] = {};
};

// The quads of one GL_QUADS draw, as whole-pixel rectangles in the window
// (x0, x1, y0, y1) from the recorded clip coordinates of the 640 x 480
// viewport, each checked for its depth.
struct PixelQuad {
  float x0, x1, y0, y1;
  bool operator==(const PixelQuad&) const = default;
};
std::vector<PixelQuad> bitmapQuads(float depth) {
  std::vector<PixelQuad> quads;
  const std::vector<float>& v = gBitmapDraw.vertices;
  EXPECT_EQ(v.size() % 12, 0u);
  for (size_t q = 0; q + 12 <= v.size(); q += 12) {
    float x[4], y[4];
    for (size_t c = 0; c < 4; ++c) {
      x[c] = v[q + 3 * c] * 320.0f + 320.0f;
      y[c] = v[q + 3 * c + 1] * 240.0f + 240.0f;
      EXPECT_FLOAT_EQ(v[q + 3 * c + 2], depth);
    }
    // Counter-clockwise from the lower left corner.
    EXPECT_FLOAT_EQ(x[0], x[3]);
    EXPECT_FLOAT_EQ(x[1], x[2]);
    EXPECT_FLOAT_EQ(y[0], y[1]);
    EXPECT_FLOAT_EQ(y[2], y[3]);
    quads.push_back({std::round(x[0]), std::round(x[1]), std::round(y[0]), std::round(y[2])});
  }
  return quads;
}

// Rows with the same bits share their quads; an empty row has none, and a
// bitmap without a set bit draws no quad.
TEST_F(HwBitmapTest, RowsOfTheSameBitsShareTheirQuads) {
  struct Case {
    int width, height;
    std::vector<uint8_t> bits;
    std::vector<PixelQuad> quads;  // at raster (0, 480 - 0): GL y 480 down
  } const cases[] = {
      {8, 3, {0xFF, 0xFF, 0xFF}, {{0, 8, 480, 483}}},
      {8, 4, {0xC3, 0xC3, 0x00, 0x18}, {{0, 2, 480, 482}, {6, 8, 480, 482}, {3, 5, 483, 484}}},
      {9, 2, {0x00, 0x80, 0x00, 0x80}, {{8, 9, 480, 482}}},
      {8, 2, {0x00, 0x00}, {}},
  };
  gc_->rasterPos.windowPosition[0] = 0.0f;
  gc_->rasterPos.windowPosition[1] = 0.0f;
  gc_->rasterPos.windowPosition[2] = 0.5f;
  for (const Case& k : cases) {
    gBitmapDraw = {};
    hwBitmap(gc_, k.width, k.height, 0.0f, 0.0f, 0.0f, 0.0f, k.bits.data(), nullptr);
    EXPECT_EQ(error(), 0u);
    EXPECT_EQ(gBitmapDraw.begins, 1) << k.width << " x " << k.height;
    EXPECT_EQ(bitmapQuads(0.0f), k.quads)
        << k.width << " x " << k.height << " bits " << int(k.bits[0]);
  }
}

TEST_F(HwBitmapTest, ABitmapIsDrawnAsQuadsOfItsSetBitsAtTheRasterPosition) {
  // 10 x 2: rows of two bytes, first pixel in the top bit.
  const uint8_t bits[4] = {0xA5, 0xC0, 0x01, 0x40};
  gc_->rasterPos.windowPosition[0] = 10.0f;
  gc_->rasterPos.windowPosition[1] = 20.0f;
  gc_->rasterPos.windowPosition[2] = 0.5f;
  gc_->rasterPos.color[0] = 0.25f;
  for (auto& c : gc_->rasterPos.texCoords) c[0] = c[1] = c[2] = 0.0f, c[3] = 1.0f;
  const float s0[4] = {0.75f, 0.5f, 0.0f, 1.0f}, s3[4] = {0.25f, 0.125f, 0.5f, 2.0f};
  std::memcpy(gc_->rasterPos.texCoords[0], s0, sizeof s0);
  std::memcpy(gc_->rasterPos.texCoords[3], s3, sizeof s3);
  imEnable(GL_LIGHTING);
  hwBitmap(gc_, 10, 2, 1.5f, 0.0f, 0.0f, 0.0f, bits, nullptr);
  EXPECT_EQ(error(), 0u);
  ASSERT_EQ(gBitmapDraw.begins, 1);
  EXPECT_EQ(gBitmapDraw.primitive, uint32_t(GL_QUADS));
  ASSERT_EQ(hw_->bitmapCacheCount, 1u);
  const HwBitmapTexture* t = hw_->bitmapCache;
  EXPECT_EQ(gBitmapDraw.texture, t->view);
  EXPECT_EQ(gBitmapDraw.features & 0x10, 0x10u);
  EXPECT_EQ(t->resource->format, 61u);
  EXPECT_EQ(t->view->format, 61u);
  const std::vector<uint8_t> expanded(t->bytes, t->bytes + 20);
  EXPECT_EQ(expanded, (std::vector<uint8_t>{0xFF, 0, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0xFF, 0xFF,  //
                                            0, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0xFF}));
  // Corners at whole pixels: the bitmap from x floor(10 - 1.5) = 8 to 18;
  // the window is top-down, so raster row 20 is GL's y 480 - 20 = 460, and
  // y runs from 460 to 462; depth 0.5 is 0 in clip coordinates. One quad a
  // run of set bits: row 0 sets pixels 0, 2, 5 and 7-9, row 1 pixels 7, 9.
  const std::vector<PixelQuad> quads = {{8, 9, 460, 461},   {10, 11, 460, 461}, {13, 14, 460, 461},
                                        {15, 18, 460, 461}, {15, 16, 461, 462}, {17, 18, 461, 462}};
  EXPECT_EQ(bitmapQuads(0.0f), quads);
  // The fragments carry the raster position's coordinate sets, each given
  // once before the first corner.
  const std::vector<float> sets = {0, 0.75f, 0.5f, 0, 1, 1, 0, 0, 0, 1, 2, 0, 0, 0, 1, 3, 0.25f, 0.125f, 0.5f, 2,
                                   4, 0,     0,    0, 1, 5, 0, 0, 0, 1, 6, 0, 0, 0, 1, 7, 0,     0,      0,    1};
  EXPECT_EQ(gBitmapDraw.texCoords, sets);
  // Everything set for the quad is put back.
  EXPECT_EQ(hw_->featureFlags & 0x10, 0u);
  EXPECT_EQ(hw_->bitmapPatternTexture.view, nullptr);
  EXPECT_TRUE(imIsEnabled(GL_LIGHTING));
  // The texture's image is the expansion (read back through a copy into
  // memory of the test's).
  runQueued(gc_);
  std::vector<uint8_t> image(20, 0xEE);
  std::vector<uint64_t> record;
  CilSizeRequest size = {};
  size.layout = kCilLayoutUserMemory;
  size.dimension = kCilDimTex2D;
  size.subresourceCount = 1;
  size.depth = 1;
  record.assign(cilGetResourceSize(&hw_->device, &size) / 8 + 1, 0);
  auto* r = reinterpret_cast<CilResource*>(record.data());
  r->placement = 1;
  r->dimension = kCilDimTex2D;
  r->width = 10;
  r->height = 2;
  r->depth = r->mipLevels = r->arraySize = r->subresourceCount = 1;
  r->sampleCount = r->instanceCount = 1;
  r->layout = kCilLayoutUserMemory;
  r->format = 61;
  r->bitsPerElement = 8;
  const CilUserMemory user = {10, 2, 1, image.data(), 10, 20};
  CilResourceCreateRequest create = {};
  create.resource = r;
  create.userMemory = &user;
  ASSERT_GE(cilCreateResource(&hw_->device, &create), 0);
  CilBltDesc d = {};
  d.source = t->resource;
  d.target = r;
  d.sourceBox = {0, 0, 10, 2, 0, 1};
  d.targetBox = d.sourceBox;
  d.flags = 0x10;
  EXPECT_GE(cilCpuBlt(&hw_->device, &d), 0);
  cilDestroyResource(&hw_->device, r);
  EXPECT_EQ(image, expanded);
}

TEST_F(HwBitmapTest, EmptyBitmapsDrawNothingAndSmallOnesAreCachedByTheirBits) {
  const uint8_t bits[3] = {0xFF, 0xFF, 0xFF};
  hwBitmap(gc_, 0, 5, 0, 0, 0, 0, bits, nullptr);
  hwBitmap(gc_, 5, 0, 0, 0, 0, 0, bits, nullptr);
  EXPECT_EQ(gBitmapDraw.begins, 0);
  EXPECT_EQ(hw_->bitmapCacheCount, 0u);
  std::vector<uint8_t> a(32, 0x5A), b(32, 0x5A);
  b[31] = 0x5B;
  hwBitmap(gc_, 16, 16, 0, 0, 0, 0, a.data(), nullptr);
  hwBitmap(gc_, 16, 16, 0, 0, 0, 0, a.data(), nullptr);
  EXPECT_EQ(hw_->bitmapCacheCount, 1u);
  hwBitmap(gc_, 16, 16, 0, 0, 0, 0, b.data(), nullptr);
  EXPECT_EQ(hw_->bitmapCacheCount, 2u);
  EXPECT_EQ(gBitmapDraw.begins, 3);
  // The newest entry is first.
  EXPECT_EQ(hw_->bitmapCache->bytes[255], 0xFF);
  EXPECT_EQ(hw_->bitmapCache->next->bytes[255], 0x00);
  // 128 pixels on a side is drawn through a texture of its own that does
  // not stay.
  const int live = gLiveBlocks;
  std::vector<uint8_t> big(16 * 128, 0x81);
  hwBitmap(gc_, 128, 128, 0, 0, 0, 0, big.data(), nullptr);
  EXPECT_EQ(gBitmapDraw.begins, 4);
  EXPECT_NE(gBitmapDraw.texture, hw_->bitmapCache->view);
  EXPECT_EQ(hw_->bitmapCacheCount, 2u);
  EXPECT_EQ(gLiveBlocks, live);
  // A full cache takes no more.
  hw_->bitmapCacheCount = 512;
  hwBitmap(gc_, 8, 1, 0, 0, 0, 0, bits, nullptr);
  EXPECT_EQ(hw_->bitmapCacheCount, 512u);
  EXPECT_EQ(gLiveBlocks, live);
  hw_->bitmapCacheCount = 2;
}

TEST_F(HwBitmapTest, BitmapsComeFromAnUnpackBufferOrUnderTheUnpackStateAndOutOfRangeOffsetsAreRefused) {
  HwBuffer* h = nullptr;
  BufferObject* b = pixelBuffer(GL_PIXEL_UNPACK_BUFFER, 64, &h);
  fillBuffer(h, 0, std::vector<uint8_t>(64, 0));
  fillBuffer(h, 40, {0xF0, 0x0F});
  // 8 x 2 at offset 40, one byte a row.
  hwBitmap(gc_, 8, 2, 0, 0, 0, 0, reinterpret_cast<const uint8_t*>(40), b);
  EXPECT_EQ(error(), 0u);
  ASSERT_EQ(gBitmapDraw.begins, 1);
  ASSERT_NE(hw_->bitmapCache, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(hw_->bitmapCache->bytes, hw_->bitmapCache->bytes + 16),
            (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Ending past the buffer: refused, nothing drawn.
  for (uintptr_t offset : {uintptr_t{63}, uintptr_t{64}, uintptr_t{0xFFFFFFFF}}) {
    hwBitmap(gc_, 8, 2, 0, 0, 0, 0, reinterpret_cast<const uint8_t*>(offset), b);
    EXPECT_EQ(error(), uint32_t(GL_INVALID_OPERATION)) << offset;
  }
  EXPECT_EQ(gBitmapDraw.begins, 1);
  EXPECT_EQ(hwBufferResource(h)->lockCount, 0u);
  // The skips of the unpack state count: 8 x 2 with one pixel and one row
  // skipped takes 3 bytes from 61 (the last one on a second byte of row 1).
  gc_->pixel.store.unpack.skipPixels = 1;
  hwBitmap(gc_, 8, 2, 0, 0, 0, 0, reinterpret_cast<const uint8_t*>(62), b);
  EXPECT_EQ(error(), uint32_t(GL_INVALID_OPERATION));
  gc_->pixel.store.unpack.skipPixels = 0;
  gc_->pixel.store.unpack.skipRows = 1;
  hwBitmap(gc_, 8, 2, 0, 0, 0, 0, reinterpret_cast<const uint8_t*>(62), b);
  EXPECT_EQ(error(), uint32_t(GL_INVALID_OPERATION));
  gc_->pixel.store.unpack.skipRows = 0;
  hwBitmap(gc_, 8, 2, 0, 0, 0, 0, reinterpret_cast<const uint8_t*>(62), b);
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(gBitmapDraw.begins, 2);
  // Client memory with rows of four bytes (alignment 4) is repacked.
  gc_->pixel.store.unpack.alignment = 4;
  const uint8_t padded[8] = {0x80, 0x00, 0xEE, 0xEE, 0x00, 0x01, 0xEE, 0xEE};
  hwBitmap(gc_, 16, 2, 0, 0, 0, 0, padded, nullptr);
  gc_->pixel.store.unpack.alignment = 1;
  ASSERT_EQ(gBitmapDraw.begins, 3);
  const uint8_t* e = hw_->bitmapCache->bytes;
  EXPECT_EQ(e[0], 0xFF);
  EXPECT_EQ(e[1], 0x00);
  EXPECT_EQ(e[15], 0x00);
  EXPECT_EQ(e[16], 0x00);
  EXPECT_EQ(e[31], 0xFF);
}

}  // namespace
}  // namespace zticd_test
