// The drawable registry: creation, context lists, dead-drawable collection,
// window destruction, display-mode changes and the visual.
#include "icd/wgl_make_current.h"
#include "wgl_context_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

class DrawableRegistryTest : public WglContextTest {
 protected:
  IcdDrawable* drawableFor(HWND window, const Visual* visual = nullptr) {
    HDC dc = GetDC(window);
    IcdDrawable* d = icdFindOrCreateDrawable(visual, dc, window, kDrawableWindow);
    ReleaseDC(window, dc);
    return d;
  }
  static bool listed(IcdDrawable* drawable) {
    for (IcdDrawable* d = nullDrawable.next; d; d = d->next)
      if (d == drawable) return true;
    return false;
  }
  // By window, not by address: a freed drawable's block is handed out again
  // by the heap, often to the very next drawable created.
  static bool listedFor(HWND window) {
    for (IcdDrawable* d = nullDrawable.next; d; d = d->next)
      if (d->window == window) return true;
    return false;
  }
};

TEST_F(DrawableRegistryTest, CreationBuildsVisualBuffersAndFormats) {
  HWND window = makeWindow(50);  // double-buffered, 32-bit colour, 24 depth, 8 stencil, 64 accum
  IcdDrawable* d = drawableFor(window);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(listed(d));
  EXPECT_EQ(drawableFor(window), d);  // found, not made again
  const DrawableDevice& dev = d->device;
  EXPECT_EQ(dev.refCount, 1);
  EXPECT_EQ(dev.owner, d);
  EXPECT_EQ(dev.selfDevice, &d->device);
  EXPECT_EQ(dev.currentDevice, &d->device);
  EXPECT_EQ(dev.initialised, 1);
  EXPECT_EQ(dev.yInverted, 1);
  EXPECT_NE(dev.lock, nullptr);
  EXPECT_NE(dev.regionList, nullptr);
  EXPECT_EQ(d->window, window);
  EXPECT_EQ(dev.colorFormat, 0xAFFFFu);
  EXPECT_EQ(dev.depthFormat, 0x81A6u);
  EXPECT_EQ(dev.stencilFormat, 0x1901u);
  struct Expect {
    int index;
    uint32_t bits, bytes;
  } buffers[] = {{kBufferFront, 32, 4}, {kBufferBack, 32, 4}, {kBufferFurtherColor, 32, 4},
                 {kBufferDepth, 32, 4}, {kBufferStencil, 8, 1}};
  for (const Expect& e : buffers) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(dev.buffers[e.index].bitsPerElement, e.bits);
    EXPECT_EQ(dev.buffers[e.index].bytesPerElement, e.bytes);
  }
  EXPECT_EQ(dev.spareColorBuffer.bitsPerElement, 32u);
  EXPECT_EQ(dev.buffers[kBufferExtraColor].bitsPerElement, 0u);  // not asked for at open
  EXPECT_EQ(dev.buffers[kBufferLayerPlane].bitsPerElement, 0u);
}

TEST_F(DrawableRegistryTest, DrawAndReadListsAreIndependent) {
  HWND one = makeWindow();
  HWND two = makeWindow();
  IcdDrawable* a = drawableFor(one);
  IcdDrawable* b = drawableFor(two);
  IcdContext drawer = {};
  IcdContext reader = {};
  icdBindContextDrawables(a, b, &drawer);  // drawer draws to a, reads b
  icdBindContextDrawables(b, a, &reader);  // reader draws to b, reads a
  EXPECT_EQ(a->drawContexts, &drawer);
  EXPECT_EQ(a->readContexts, &reader);
  EXPECT_EQ(b->drawContexts, &reader);
  EXPECT_EQ(b->readContexts, &drawer);
  icdUnbindContextDrawables(a, b, &drawer);
  EXPECT_EQ(a->drawContexts, nullptr);
  EXPECT_EQ(a->readContexts, &reader);  // the other context's binding stays
  EXPECT_EQ(b->drawContexts, &reader);
  EXPECT_EQ(b->readContexts, nullptr);
  icdUnbindContextDrawables(b, a, &reader);
  EXPECT_EQ(a->readContexts, nullptr);
  EXPECT_EQ(b->drawContexts, nullptr);
}

TEST_F(DrawableRegistryTest, DeadDrawablesGoAtTheNextCreation) {
  // Windows destroyed without the message hooks seeing it.
  ASSERT_TRUE(detachMessageHook(icdCurrentThreadRecord()));
  HWND doomed = makeWindow();
  HWND read = makeWindow();
  ASSERT_NE(drawableFor(doomed), nullptr);
  IcdDrawable* stillRead = drawableFor(read);
  IcdContext reader = {};
  icdBindContextDrawables(nullptr, stillRead, &reader);
  DestroyWindow(doomed);
  DestroyWindow(read);
  EXPECT_TRUE(listedFor(doomed));  // nothing collects before the next creation
  HWND next = makeWindow();
  IcdDrawable* fresh = drawableFor(next);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->window, next);
  EXPECT_FALSE(listedFor(doomed));
  EXPECT_TRUE(listed(stillRead));  // a context still reads from it
  EXPECT_TRUE(listedFor(read));
  icdUnbindContextDrawables(nullptr, stillRead, &reader);
}

TEST_F(DrawableRegistryTest, WindowDestroyedFreesTheDrawableAndSendsEvent4) {
  HWND window = makeWindow();
  const uint32_t handle = makeContext(window);
  IcdContext* context = icdFindContext(handle);
  context->glContext->procs.notify = recordNotify;
  context->window = window;
  IcdDrawable* d = drawableFor(window);
  icdLock(&globalLock.cs);
  icdWindowDestroyed(window, d);
  icdUnlock(&globalLock.cs);
  EXPECT_FALSE(listed(d));
  ASSERT_EQ(notifications().size(), 1u);
  EXPECT_EQ(notifications()[0].gc, context->glContext);
  EXPECT_EQ(notifications()[0].events, 4u);
}

TEST_F(DrawableRegistryTest, GeometryUpdateNotifiesDrawingContexts) {
  HWND window = makeWindow();
  const uint32_t handle = makeContext(window);
  IcdContext* context = icdFindContext(handle);
  IcdDrawable* d = drawableFor(window);
  icdBindContextDrawables(d, d, context);
  context->glContext->procs.notify = recordNotify;
  const int32_t serial = d->device.geometrySerial;
  icdUpdateDrawable(d);
  ASSERT_EQ(notifications().size(), 1u);
  EXPECT_EQ(notifications()[0].events, 3u);  // moved and resized from nothing
  EXPECT_EQ(d->device.geometrySerial, serial + 1);
  RECT client = {};
  GetClientRect(window, &client);
  EXPECT_EQ(d->width, client.right);
  EXPECT_EQ(d->device.lastWidth, client.right);
  icdUpdateDrawable(d);  // nothing changed
  EXPECT_EQ(notifications().size(), 1u);
  icdUnbindContextDrawables(d, d, context);
}

TEST_F(DrawableRegistryTest, ModeChangeRewritesTheColourLayout) {
  ztplat::DisplayDevice display = ztplat::user32DefaultDisplay();
  display.modes.push_back({display.current.width, display.current.height, 8, 60});
  ASSERT_TRUE(ztplat::user32SetDisplays({display}));
  icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr);  // reopen the adapters on the new display set
  ASSERT_TRUE(icdDllMain(fakeModule(), DLL_PROCESS_ATTACH, nullptr));
  HWND window = makeWindow();
  const uint32_t handle = makeContext(window);
  GlContext* gc = icdFindContext(handle)->glContext;
  IcdDrawable* d = drawableFor(window);
  AdapterRecord* adapter = d->device.adapterRecord;
  ASSERT_NE(adapter, nullptr);
  struct Case {
    uint32_t depth;
    uint32_t bits[3], masks[3], colorBits, colorFormat;
    bool lowDepthFlag;
  } cases[] = {
      {16, {5, 6, 5}, {0xF800, 0x7E0, 0x1F}, 16, 0x8050, false},
      {8, {3, 3, 2}, {0xE0, 0x1C, 0x03}, 8, 0x2A10, true},
      {32, {8, 8, 8}, {0xFF0000, 0xFF00, 0xFF}, 32, 0xAFFFF, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    ASSERT_TRUE(ztplat::user32SetDisplayMode(0, {display.current.width, display.current.height, c.depth, 60}));
    icdLock(&globalLock.cs);
    icdHandleDisplayModeChange(adapter, d->device.displaySource);
    icdUnlock(&globalLock.cs);
    const Visual& v = d->device.visual;
    EXPECT_EQ(adapter->sources[d->device.displaySource].bitsPerPixel, c.depth);
    EXPECT_EQ(v.redBits, c.bits[0]);
    EXPECT_EQ(v.greenBits, c.bits[1]);
    EXPECT_EQ(v.blueBits, c.bits[2]);
    EXPECT_EQ(v.redMask, c.masks[0]);
    EXPECT_EQ(v.greenMask, c.masks[1]);
    EXPECT_EQ(v.blueMask, c.masks[2]);
    // The masks of each layout are disjoint and fill the colour size.
    EXPECT_EQ(v.redMask & v.greenMask, 0u);
    EXPECT_EQ(v.greenMask & v.blueMask, 0u);
    EXPECT_EQ(v.colorBits, c.colorBits);
    EXPECT_EQ(v.alphaBits, c.depth == 32 ? 8u : 0u);
    EXPECT_EQ(d->device.colorFormat, c.colorFormat);
    EXPECT_EQ(d->device.modeChanged, 1);
    EXPECT_EQ((gc->flags & kGcFlagLowColorDepth) != 0, c.lowDepthFlag);
  }
}

TEST(VisualTest, BuiltFromThePixelFormatRecord) {
  ExtendedPixelFormat rgba = {};
  rgba.descriptor.dwFlags = PFD_DOUBLEBUFFER | PFD_STEREO | PFD_SWAP_COPY;
  rgba.descriptor.iPixelType = PFD_TYPE_RGBA;
  rgba.descriptor.cColorBits = 32;
  rgba.descriptor.cRedBits = 8;
  rgba.descriptor.cRedShift = 16;
  rgba.descriptor.cAlphaBits = 32;  // a 32-bit channel: the mask stays defined
  rgba.descriptor.cAlphaShift = 0;
  rgba.descriptor.cDepthBits = 24;
  rgba.samples = 4;
  rgba.sampleBuffers = 1;
  rgba.srgbCapable = 1;
  Visual v;
  icdBuildVisual(&rgba, &v);
  EXPECT_EQ(v.rgbaMode, 1u);
  EXPECT_EQ(v.doubleBuffer, 1u);
  EXPECT_EQ(v.stereo, 2u);
  EXPECT_EQ(v.swapCopy, 1u);
  EXPECT_EQ(v.redMask, 0xFF0000u);
  EXPECT_EQ(v.alphaMask, 0xFFFFFFFFu);
  EXPECT_EQ(v.haveDepth, 1u);
  EXPECT_EQ(v.haveStencil, 0u);
  EXPECT_EQ(v.samples, 4u);
  EXPECT_EQ(v.srgbCapable, 1u);

  ExtendedPixelFormat index = {};
  index.descriptor.iPixelType = PFD_TYPE_COLORINDEX;
  index.descriptor.cColorBits = 8;
  index.descriptor.iLayerType = 2;
  icdBuildVisual(&index, &v);
  EXPECT_EQ(v.rgbaMode, 0u);
  EXPECT_EQ(v.redBits, 8u);
  EXPECT_EQ(v.colorBits, 32u);
  EXPECT_EQ(v.layerPlane, 2u);

  ExtendedPixelFormat floating = {};
  floating.descriptor.iPixelType = 119;
  icdBuildVisual(&floating, &v);
  EXPECT_EQ(v.rgbaMode, 1u);
  EXPECT_EQ(v.floatMode, 1u);
}

}  // namespace
}  // namespace zticd_test
