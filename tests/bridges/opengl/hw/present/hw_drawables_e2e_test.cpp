// Window and pbuffer surfaces on the adapter the process opened over the
// built kernel driver, through the driver's WGL entry points and the GL
// dispatch table a make-current hands out: the surfaces a pixel format
// gives, their re-creation after a resize, glDrawBuffer and glReadBuffer
// choosing the render targets, render-to-texture pbuffers, the views' fields,
// the sample-count setting, software locks and failed allocations.
#include <gtest/gtest.h>

#include <vector>

#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "cil/svc_allocation.h"
#include "cil/cil_resource_destroy.h"
#include "cil/os/os_lock.h"
#include "cil/vidmem_suballoc.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/surfaces/hw_render_surfaces.h"
#include "icd/pbuffer.h"
#include "icd/wgl_ext_entries.h"
#include "pixel/texture_formats.h"

namespace zticd {
namespace {

// The kernel objects that do not belong to a window or a GL context: the
// fences of the threads' command contexts (they stay with the thread), the
// allocations whose free waits on the adapter's command context for its
// next buffer, and the sub-allocator's pools.
uint32_t sharedHandles() {
  // The first open adapter is read without a check, so an adapter must be open before this runs.
  // The callers reach it after the fixture's set-up.
  const AdapterInfo* info = hwOpenAdapters[0]->info;
  uint32_t n = 0;
  // A thread without a command context leaves a null entry. A context holds up to two fence
  // objects and each one that exists counts as one handle, so a context with both adds 2.
  for (const CmContext* cm : info->threadContexts)
    if (cm) n += (cm->fenceObjects[0] ? 1 : 0) + (cm->fenceObjects[1] ? 1 : 0);
  if (const CmContext* adapter = info->adapterCmContext)
    for (const CmEngine& e : adapter->engines)
      for (const SvcAllocation* a = e.deferredAllocations; a; a = a->next) ++n;
  // The sub-allocator's pools: a pool whose blocks wait for their fences
  // outlives its last free until a later trim.
  if (const MmHeap* heap = hwOpenAdapters[0]->kernel.subAllocator)
    for (const MmHeapPool* head : heap->pools)
      if (head)
        for (const MmHeapPool* p = head->next; p && p != head; p = p->next) n += p->kernelHandle ? 1 : 0;
  // The allocation-failure test subtracts this from d3dkmtLiveHandles() before and after a round.
  // A fence or pool that appears in between raises both numbers by the same amount, so the
  // difference shows just what belongs to the window and its context.
  return n;
}

// What the driver frees while a queued draw may still use it waits for the
// chip's fence: the queued work is submitted, the chip runs beside the
// program's millisecond of waiting, and the device lets go of what its
// fences have passed.
void settleParkedFrees(GlContext* gc) {
  // The order matters: the finish hands over the queued work, the wait gives the chip time to pass
  // its fences, and the retire then frees what those fences guarded. Retiring first would find the
  // fences still pending and leave the allocations in the handle count.
  gc->hw.finish(gc);
  osWaitMicroseconds(2000);
  if (HwContext* hw = gc->hw.device.hwContext) cilRetireResources(&hw->device, 0);
}


using zticd_test::closeWindow;
using zticd_test::kFormatA;
using zticd_test::TestWindow;

// These are the values of the GL enumerants of the same names. They go to the driver as plain
// numbers through callEnum.
constexpr uint32_t kGlFrontLeft = 0x400;
constexpr uint32_t kGlBackLeft = 0x402;
constexpr uint32_t kGlFront = 0x404;
constexpr uint32_t kGlBack = 0x405;
constexpr uint32_t kGlLeft = 0x406;
constexpr uint32_t kGlFrontAndBack = 0x408;
constexpr uint32_t kGlNone = 0;
// Both are indices into GlDispatchTable::slots. callEnum casts the entry to a function taking one
// GLenum and returning nothing, so an index used with it must name an entry of exactly that
// signature.
constexpr int kSlotDrawBuffer = 202;
constexpr int kSlotReadBuffer = 254;

// WGL_ARB_pbuffer and WGL_ARB_render_texture attributes.
constexpr int kWglTextureFormatArb = 0x2072;
// These go in an attribute list of name and value pairs that a single 0 ends. The pbuffer test
// adds that 0 itself.
constexpr int kWglTextureTargetArb = 0x2073;
constexpr int kWglMipmapTextureArb = 0x2074;
constexpr int kWglTextureRgbaArb = 0x2076;
constexpr int kWglTextureCubeMapArb = 0x2078;
constexpr int kWglTexture2DArb = 0x207A;

// Keeps a record of the contexts and windows that the helpers make, so that TearDown can free them
// even when a failed ASSERT leaves a test early. A test that frees one itself has to take it off
// the list, as the make-current failure test does.
class HwDrawables : public zticd_test::MakeCurrentTest {
 protected:
  // Goes from user to used: first no context is current, then the contexts are deleted, then the
  // windows they drew to are closed, and the base class comes last.
  void TearDown() override {
    icdDrvReleaseContext(0);
    for (uint32_t h : contexts_) icdDeleteContext(h);
    for (TestWindow& w : windows_) closeWindow(w);
    zticd_test::MakeCurrentTest::TearDown();
  }
  // A popup window (client area = window) of `format`, and a context on it.
  TestWindow window(int width, int height) {
    TestWindow w = zticd_test::makeWindow(kFormatA, 0, 0, width, height, WS_POPUP | WS_VISIBLE);
    // The list holds a copy of the window record and the caller gets another, so both name the
    // same window. Closing it through one copy does not remove the other from the list.
    windows_.push_back(w);
    return w;
  }
  // Gives 0 when the driver makes no context. Such a result is not recorded, so TearDown deletes
  // real handles only.
  uint32_t context(HDC hdc) {
    const uint32_t h = icdCreateLayerContext(hdc, 0);
    if (h) contexts_.push_back(h);
    return h;
  }
  static AdapterInfo* info() { return hwOpenAdapters[0]->info; }
  // Goes through two levels: the surface points to its HwResource header and the header points to
  // the chip layer's CilResource. The result is null when the buffer has no surface or the surface
  // no header, which lets a test ASSERT on it.
  static const CilResource* resourceOf(const SurfaceBufferDesc& b) {
    return b.surface && b.surface->resource ? b.surface->resource->resource : nullptr;
  }
  static void callEnum(const GlDispatchTable* table, int slot, uint32_t value) {
    reinterpret_cast<void (*)(GLenum)>(table->slots[slot])(value);
  }

  std::vector<uint32_t> contexts_;
  std::vector<TestWindow> windows_;
};

// What one surface of a drawable must hold: its resource's fields and its
// views' kinds and formats.
struct SurfaceRow {
  // The index selects an entry of DrawableDevice::surfaceBuffers. The usage is compared after
  // masking with 0x10F, while format and placement must match exactly. A view format of 0 demands
  // that the view pointer is null, so an extra view fails as surely as a missing one.
  const char* what;
  int index;
  uint32_t usage, format, placement;
  uint32_t rtvFormat, dsvFormat, srvFormat;  // 0: no such view
};

// Checks one surface from the descriptor down to the allocation, then its three views. A failed
// ASSERT returns from this function alone, so the caller goes on with its next row, and the trace
// names the row that failed.
void expectSurface(const DrawableDevice& d, const SurfaceRow& row, uint32_t width, uint32_t height) {
  SCOPED_TRACE(row.what);
  const SurfaceBufferDesc& b = d.surfaceBuffers[row.index];
  ASSERT_NE(b.surface, nullptr);
  const HwResource* header = b.surface->resource;
  ASSERT_NE(header, nullptr);
  // An empty circular list has both links of its head pointing at the head itself, so these two
  // lines say that nothing is linked to the new resource.
  EXPECT_EQ(header->listHead[0], header->listHead);
  EXPECT_EQ(header->listHead[1], header->listHead);
  EXPECT_EQ(header->openedAllocation, 0u);
  const CilResource* r = header->resource;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(r), reinterpret_cast<const uint8_t*>(header) + sizeof(HwResource))
      << "the resource follows its header in one block";
  EXPECT_EQ(r->dimension, 3u);
  EXPECT_EQ(r->width, width);
  EXPECT_EQ(r->height, height);
  EXPECT_EQ(r->depth, 1u);
  EXPECT_EQ(r->mipLevels, 1u);
  EXPECT_EQ(r->arraySize, 1u);
  EXPECT_EQ(r->subresourceCount, 1u);
  EXPECT_EQ(r->sampleCount, 0u);
  // Only the bits in 0x10F are compared; other usage bits may be set without failing the row.
  EXPECT_EQ(r->usage & 0x10F, row.usage);
  EXPECT_EQ(r->format, row.format);
  EXPECT_EQ(r->placement, row.placement);
  // On the chip: an allocation with its kernel handle.
  ASSERT_GE(r->allocationCount, 1u);
  ASSERT_NE(r->allocations[0].allocation, nullptr);
  EXPECT_NE(r->allocations[0].allocation->allocationId, 0u);
  EXPECT_EQ(b.surface->twinResource, nullptr);
  EXPECT_EQ(b.surface->faceLevelViews, nullptr);
  const CilViewDesc* rtv = b.surface->renderTargetView;
  const CilViewDesc* dsv = b.surface->depthStencilView;
  const CilViewDesc* srv = b.surface->textureView;
  // Each of the three view checks takes its branch from the row. For the depth row the
  // render-target format is 0, so that pointer must be null, while the depth-stencil and texture
  // formats of 45 require both of those views.
  if (row.rtvFormat) {
    ASSERT_NE(rtv, nullptr);
    EXPECT_EQ(rtv->kind, 1u);
    // A view refers to the CilResource, not to the header in front of it.
    EXPECT_EQ(rtv->resource, r);
    EXPECT_EQ(rtv->dimension, 3u);
    EXPECT_EQ(rtv->subresource, 0u);
    EXPECT_EQ(rtv->firstSlice, 0u);
    EXPECT_EQ(rtv->mipCount, 1u);
    EXPECT_EQ(rtv->sliceCount, 1u);
    EXPECT_EQ(rtv->format, row.rtvFormat);
  } else {
    EXPECT_EQ(rtv, nullptr);
  }
  if (row.dsvFormat) {
    ASSERT_NE(dsv, nullptr);
    EXPECT_EQ(dsv->kind, 2u);
    EXPECT_EQ(dsv->resource, r);
    EXPECT_EQ(dsv->dimension, 3u);
    EXPECT_EQ(dsv->subresource, 0u);
    EXPECT_EQ(dsv->mipCount, 1u);
    EXPECT_EQ(dsv->sliceCount, 1u);
    EXPECT_EQ(dsv->format, row.dsvFormat);
  } else {
    EXPECT_EQ(dsv, nullptr);
  }
  if (row.srvFormat) {
    ASSERT_NE(srv, nullptr);
    EXPECT_EQ(srv->kind, 3u);
    EXPECT_EQ(srv->resource, r);
    EXPECT_EQ(srv->dimension, 3u);
    EXPECT_EQ(srv->subresource, 0u);
    EXPECT_EQ(srv->mipCount, 1u);
    EXPECT_EQ(srv->sliceCount, 1u);
    // The texture view carries the surface's width in width1D even though its dimension is the
    // same 3 as the resource's.
    EXPECT_EQ(srv->width1D, width);
    EXPECT_EQ(srv->format, row.srvFormat);
  } else {
    EXPECT_EQ(srv, nullptr);
  }
}

// Format 50: RGBA8 colour (the driver's own 8-8-8-8 word, chip format 80),
// depth 24 (chip format 45), stencil 8 (chip format 132), double-buffered.
const SurfaceRow kWindowRows[] = {
    {"front left: shared colour", kSurfFrontLeft, 0x109, 80, 2, 80, 0, 80},
    {"back left: colour", kSurfBackLeft, 0x9, 80, 2, 80, 0, 80},
    {"depth", kSurfDepth, 0xA, 45, 2, 0, 45, 45},
    {"stencil", kSurfStencil, 0x4, 132, 2, 0, 132, 0},
};

// Follows one window from no drawable, through its first make-current, to the state of the
// hardware context. The later parts change the drawable and call hwCreateDrawableSurfaces
// directly, so the binding checks at the end also show that those calls left the targets bound.
TEST_F(HwDrawables, FirstMakeCurrentCreatesTheWindowsSurfacesAndBindsTheBackBuffer) {
  TestWindow w = window(200, 100);
  const uint32_t handle = context(w.hdc);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(drawableOf(w.window), nullptr) << "the drawable comes with the first make-current";
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  IcdDrawable* drawable = drawableOf(w.window);
  ASSERT_NE(drawable, nullptr);
  DrawableDevice& d = drawable->device;
  GlContext* gc = contextOf(handle)->glContext;
  HwContext* hw = gc->hw.device.hwContext;
  ASSERT_NE(hw, nullptr);
  for (const SurfaceRow& row : kWindowRows) expectSurface(d, row, 200, 100);
  // The descriptors: size, 32 bits and 4 bytes per pixel for colour, 24 and
  // 4 for depth, 8 and 1 for stencil.
  EXPECT_EQ(d.surfaceBuffers[kSurfBackLeft].bitsPerPixel, 32u);
  EXPECT_EQ(d.surfaceBuffers[kSurfBackLeft].bytesPerPixel, 4u);
  EXPECT_EQ(d.surfaceBuffers[kSurfDepth].bitsPerPixel, 24u);
  EXPECT_EQ(d.surfaceBuffers[kSurfDepth].bytesPerPixel, 4u);
  EXPECT_EQ(d.surfaceBuffers[kSurfStencil].bytesPerPixel, 1u);
  EXPECT_EQ(d.surfaceBuffers[kSurfBackLeft].format->id, 47u);
  EXPECT_EQ(d.surfaceBuffers[kSurfDepth].format->id, 52u);
  EXPECT_EQ(d.surfaceBuffers[kSurfStencil].format->id, 90u);
  // Mono: no right buffers; no auxiliary buffers, no twin.
  for (int i : {int(kSurfFrontRight), int(kSurfBackRight), 4, 5, 6, 7, int(kSurfTwin), int(kSurfPbufferFront)})
    EXPECT_EQ(d.surfaceBuffers[i].surface, nullptr) << i;
  // The state the surfaces were made for.
  const HwDrawableState* state = d.hwState;
  EXPECT_EQ(state->width, 200u);
  EXPECT_EQ(state->height, 100u);
  EXPECT_EQ(state->valid, 1);
  EXPECT_EQ(state->colorFormat, 0xAFFFFu);
  EXPECT_EQ(state->frontLeft, &d.surfaceBuffers[kSurfFrontLeft]);
  EXPECT_EQ(state->colour[1], &d.surfaceBuffers[kSurfBackLeft]);
  EXPECT_EQ(state->hasDepth, 1);
  EXPECT_EQ(state->hasStencil, 1);
  // This bit is set while the drawable has no surfaces, which the 0 x 0 pbuffer case shows from
  // the other side. Here it has to be clear.
  EXPECT_EQ(gc->flags & 0x20000u, 0u);
  // Asked again, the drawable keeps the surfaces it has and reports them.
  const HwSurface* back = d.surfaceBuffers[kSurfBackLeft].surface;
  // A repeated call reports TRUE and must not replace the surfaces. The pointer comparison catches
  // a re-creation that would leave every field equal but invalidate the views already bound.
  EXPECT_EQ(hwCreateDrawableSurfaces(gc, &d), TRUE);
  EXPECT_EQ(d.surfaceBuffers[kSurfBackLeft].surface, back);
  // With two auxiliary buffers they are made as plain colour buffers.
  d.visual.auxBuffers = 2;
  // Auxiliary buffer n sits at index 4 + n. A count of 2 therefore fills indices 4 and 5, and
  // index 6 has to stay empty.
  EXPECT_EQ(hwCreateDrawableSurfaces(gc, &d), TRUE);
  const SurfaceRow aux[] = {{"aux 0", 4, 0x9, 80, 2, 80, 0, 80}, {"aux 1", 5, 0x9, 80, 2, 80, 0, 80}};
  for (const SurfaceRow& row : aux) expectSurface(d, row, 200, 100);
  EXPECT_EQ(d.surfaceBuffers[6].surface, nullptr);

  // GL_BACK by default: the back buffer is the one colour target, with the
  // depth and stencil views; reads come from the back buffer too.
  EXPECT_EQ(hw->colorTargetViews[0], d.surfaceBuffers[kSurfBackLeft].surface->renderTargetView);
  // There are eight colour slots. The unused ones must be null, or a draw could also write to a
  // stale target.
  for (int t = 1; t < 8; ++t) EXPECT_EQ(hw->colorTargetViews[t], nullptr);
  EXPECT_EQ(hw->depthStencilView, d.surfaceBuffers[kSurfDepth].surface->depthStencilView);
  EXPECT_EQ(hw->stencilView, d.surfaceBuffers[kSurfStencil].surface->depthStencilView);
  EXPECT_EQ(hw->stencilBound, 1);
  EXPECT_EQ(hw->depthStencilFormat, 45u);
  EXPECT_EQ(hw->readColorView, d.surfaceBuffers[kSurfBackLeft].surface->renderTargetView);
  // The low byte has one bit per colour slot, so a single target in slot 0 gives 0x1.
  EXPECT_EQ(hw->colorTargetMask & 0xFF, 0x1u);
  EXPECT_EQ(hw->renderTargetWidth, 200u);
  EXPECT_EQ(hw->renderTargetHeight, 100u);
  EXPECT_EQ(gc->flags & 0x80u, 0u);
  // The targets' resources count their bindings.
  EXPECT_EQ(resourceOf(d.surfaceBuffers[kSurfBackLeft])->useCount, 1u);
  // The front buffer has surfaces and views like the others but is not bound under GL_BACK, which
  // is why its count below is 0 while the bound ones have 1.
  EXPECT_EQ(resourceOf(d.surfaceBuffers[kSurfStencil])->useCount, 1u);
  EXPECT_EQ(resourceOf(d.surfaceBuffers[kSurfFrontLeft])->useCount, 0u);
}

// Calls glDrawBuffer and glReadBuffer through the dispatch table and reads the result out of the
// hardware context. The modes run one after another without a reset, so each case also has to
// clear what the one before it bound.
TEST_F(HwDrawables, DrawAndReadBuffersChooseTheTargets) {
  TestWindow w = window(64, 48);
  const uint32_t handle = context(w.hdc);
  ASSERT_NE(handle, 0u);
  const GlDispatchTable* table = makeCurrent(w.hdc, handle);
  ASSERT_NE(table, nullptr);
  GlContext* gc = contextOf(handle)->glContext;
  HwContext* hw = gc->hw.device.hwContext;
  DrawableDevice& d = drawableOf(w.window)->device;
  const CilViewDesc* front = d.surfaceBuffers[kSurfFrontLeft].surface->renderTargetView;
  const CilViewDesc* back = d.surfaceBuffers[kSurfBackLeft].surface->renderTargetView;
  ASSERT_NE(front, nullptr);
  ASSERT_NE(back, nullptr);

  // The first and second views are what colour slots 0 and 1 must hold. frontRendering is the
  // expected value of bit 0x80 of the context flags, set when the front buffer is among the
  // targets, and multiple is 1 when there are two targets.
  struct Case {
    const char* what;
    uint32_t mode;
    const CilViewDesc* first;
    const CilViewDesc* second;
    uint32_t frontRendering;
    uint8_t multiple;
  };
  const Case cases[] = {
      {"GL_FRONT", kGlFront, front, nullptr, 0x80, 0},
      {"GL_BACK", kGlBack, back, nullptr, 0, 0},
      // Mono double-buffered: the right buffers do not exist.
      {"GL_FRONT_AND_BACK", kGlFrontAndBack, front, back, 0x80, 1},
      {"GL_LEFT", kGlLeft, front, back, 0x80, 1},
      {"GL_BACK_LEFT", kGlBackLeft, back, nullptr, 0, 0},
      {"GL_FRONT_LEFT", kGlFrontLeft, front, nullptr, 0x80, 0},
      {"GL_NONE", kGlNone, nullptr, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    callEnum(table, kSlotDrawBuffer, c.mode);
    EXPECT_EQ(gc->drawBuffer, c.mode);
    EXPECT_EQ(hw->colorTargetViews[0], c.first);
    EXPECT_EQ(hw->colorTargetViews[1], c.second);
    for (int t = 2; t < 8; ++t) EXPECT_EQ(hw->colorTargetViews[t], nullptr);
    EXPECT_EQ(gc->flags & 0x80u, c.frontRendering);
    EXPECT_EQ(gc->multipleDrawTargets, c.multiple);
    // Targets fill the slots from 0 without gaps. GL_BACK alone puts the back buffer in slot 0 and
    // gives mask 1; GL_FRONT_AND_BACK puts it in slot 1 behind the front and gives 1 | 2 = 3;
    // GL_NONE gives 0.
    EXPECT_EQ(hw->colorTargetMask & 0xFF, (c.first ? 1u : 0u) | (c.second ? 2u : 0u));
    // Depth and stencil stay bound whatever the colour targets are.
    EXPECT_EQ(hw->depthStencilView, d.surfaceBuffers[kSurfDepth].surface->depthStencilView);
  }
  // Leaving front rendering while the front is dirty syncs it once.
  callEnum(table, kSlotDrawBuffer, kGlFront);
  // The mark is set by hand while the front buffer is the target. The change to GL_BACK is what
  // has to clear it, so the order of these three lines is the test.
  d.hwState->frontDirty = 1;
  callEnum(table, kSlotDrawBuffer, kGlBack);
  EXPECT_EQ(d.hwState->frontDirty, 0);
  EXPECT_EQ(gc->flags & 0x80u, 0u);
  // Binding the same targets again marks nothing.
  callEnum(table, kSlotDrawBuffer, kGlBack);
  // The dirty words are cleared by hand and hwRenderTargetsChanged is called once to use up any
  // change still pending from the mode switches. Without both steps the checks after the rebind
  // would see older marks.
  hw->dirty.renderTargetDirty = 0;
  hw->dirty.outputDirty = 0;
  hwRenderTargetsChanged(hw);
  hwBindWindowDrawBuffers(gc);
  EXPECT_EQ(hw->dirty.renderTargetDirty, 0u);
  EXPECT_EQ(hw->dirty.outputDirty, 0u);
  EXPECT_FALSE(hwRenderTargetsChanged(hw));
  // A changed target marks its slot in both colour masks, once.
  callEnum(table, kSlotDrawBuffer, kGlFront);
  // Going from back to front changes slot 0 alone. That is bit 0 of the low byte and bit 0 of the
  // byte above it: 0x01 | 0x0100 = 0x0101.
  EXPECT_EQ(hw->dirty.renderTargetDirty & 0xFFFF, 0x0101u);
  // Asking consumes the change: the first call reports it and the second finds nothing new. A
  // caller that needs the answer twice has to keep it.
  EXPECT_TRUE(hwRenderTargetsChanged(hw));
  EXPECT_FALSE(hwRenderTargetsChanged(hw));

  // The read buffer moves only the colour view. The depth and stencil read views must stay those
  // of the drawable in each of the four cases.
  const struct {
    const char* what;
    uint32_t mode;
    const CilViewDesc* view;
  } reads[] = {
      {"GL_FRONT", kGlFront, front},
      {"GL_BACK", kGlBack, back},
      {"GL_FRONT_LEFT", kGlFrontLeft, front},
      {"GL_BACK_LEFT", kGlBackLeft, back},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.what);
    callEnum(table, kSlotReadBuffer, r.mode);
    EXPECT_EQ(hw->readColorView, r.view);
    EXPECT_EQ(hw->readDepthView, d.surfaceBuffers[kSurfDepth].surface->depthStencilView);
    EXPECT_EQ(hw->readStencilView, d.surfaceBuffers[kSurfStencil].surface->depthStencilView);
  }
}

// Makes the window current three times: first to create the surfaces, then at the same size, then
// after a resize. The resize is picked up at the make-current that follows it.
TEST_F(HwDrawables, AResizedWindowGetsNewSurfacesAtItsNewSizeAndAnUnchangedOneKeepsThem) {
  TestWindow w = window(80, 60);
  const uint32_t handle = context(w.hdc);
  ASSERT_NE(handle, 0u);
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  // This reference stays in use across both releases and the resize. The drawable itself remains
  // and only the surfaces in it are replaced.
  DrawableDevice& d = drawableOf(w.window)->device;
  const HwSurface* before = d.surfaceBuffers[kSurfBackLeft].surface;
  ASSERT_NE(before, nullptr);
  // Taken after the first make-current, so it includes the window's own surfaces. An unchanged
  // count later means that nothing was added at the same size, and that the resize gave back as
  // many handles as it took.
  const uint32_t handles = d3dkmtLiveHandles();

  // Made current again at the same size: nothing is re-created.
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  EXPECT_EQ(d.surfaceBuffers[kSurfBackLeft].surface, before);
  EXPECT_EQ(d3dkmtLiveHandles(), handles);

  ASSERT_TRUE(icdDrvReleaseContext(handle));
  // The window moves from 80 x 60 to 120 x 90 while no context is current on it. It is a popup
  // without borders, so the surfaces must get exactly the size passed here.
  ASSERT_TRUE(SetWindowPos(w.window, nullptr, 0, 0, 120, 90, SWP_NOZORDER | SWP_NOMOVE));
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  GlContext* gc = contextOf(handle)->glContext;
  HwContext* hw = gc->hw.device.hwContext;
  for (const SurfaceRow& row : kWindowRows) expectSurface(d, row, 120, 90);
  EXPECT_EQ(d.hwState->width, 120u);
  EXPECT_EQ(d.hwState->height, 90u);
  // New surfaces have to mark these two raster state bits even though the context is the same,
  // because state derived from the old size no longer fits. The 0 x 0 pbuffer case expects the
  // same bits.
  EXPECT_EQ(hw->dirty.rasterDirty & 0x880000u, 0x880000u);
  EXPECT_EQ(hw->colorTargetViews[0], d.surfaceBuffers[kSurfBackLeft].surface->renderTargetView);
  EXPECT_EQ(hw->renderTargetWidth, 120u);
  // The old allocations went with the old surfaces.
  EXPECT_EQ(d3dkmtLiveHandles(), handles);
}

// Runs each kind of pbuffer through creation, make-current and destruction. The plain one is also
// shrunk to nothing and brought back in between.
TEST_F(HwDrawables, PbufferSurfacesIncludingRenderToTextureFacesAndLevels) {
  struct Case {
    const char* what;
    std::vector<int> attributes;
    uint32_t dimension, levels, faces;
    uint32_t usage, format;
  };
  // The mipmapped case counts its levels by halving the width: 64, 32, 16, 8, 4, 2, 1 makes seven,
  // while the height stays at 1 once it gets there. Subresources are levels times faces: 1 for the
  // plain buffer, 7 x 1 = 7 for the mipmapped one and 1 x 6 = 6 for the cube.
  const Case cases[] = {
      {"plain: the colour word's format", {}, 3, 1, 1, 0x109, 80},
      {"RGBA 2D mipmapped 64 x 32: seven levels",
       {kWglTextureFormatArb, kWglTextureRgbaArb, kWglTextureTargetArb, kWglTexture2DArb, kWglMipmapTextureArb, 1},
       3, 7, 1, 0x9, 28},
      {"RGBA cube map: six faces",
       {kWglTextureFormatArb, kWglTextureRgbaArb, kWglTextureTargetArb, kWglTextureCubeMapArb},
       5, 1, 6, 0x9, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow w = window(16, 16);
    // The case table is const and its lists have no end mark, so a copy gets the terminating 0.
    // For the plain case the list is then just that 0.
    std::vector<int> attributes = c.attributes;
    attributes.push_back(0);
    HANDLE pbuffer = wglCreatePbufferARB(w.hdc, kFormatA, 64, 32, attributes.data());
    ASSERT_NE(pbuffer, nullptr);
    PbufferRecord* record = icdFindPbuffer(pbuffer);
    ASSERT_NE(record, nullptr);
    DrawableDevice& d = record->drawable->device;
    const SurfaceBufferDesc& front = d.surfaceBuffers[kSurfPbufferFront];
    const CilResource* r = resourceOf(front);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(front.width, 64u);
    EXPECT_EQ(front.height, 32u);
    EXPECT_EQ(r->dimension, c.dimension);
    EXPECT_EQ(r->mipLevels, c.levels);
    EXPECT_EQ(r->arraySize, c.faces);
    EXPECT_EQ(r->subresourceCount, c.levels * c.faces);
    EXPECT_EQ(r->usage & 0x10F, c.usage);
    EXPECT_EQ(r->format, c.format);
    // A pbuffer's front buffer lives in its own descriptor, not in kSurfFrontLeft. The state's
    // frontLeft pointer leads there, so code that goes through the state works for windows and
    // pbuffers alike.
    EXPECT_EQ(d.hwState->frontLeft, &front);
    EXPECT_EQ(d.hwState->pbufferFront, &front);
    EXPECT_EQ(d.hwState->valid, 1);
    const HwSurface* s = front.surface;
    ASSERT_NE(s->textureView, nullptr);
    EXPECT_EQ(s->textureView->dimension, c.dimension);
    EXPECT_EQ(s->textureView->mipCount, c.levels);
    EXPECT_EQ(s->textureView->sliceCount, 1u) << "one layer: a plain buffer, a 2D texture, or any cube";
    // The array of per-face and per-level views is checked only where there is more than one
    // subresource; expectSurface requires it to be null for a window's single-subresource
    // surfaces.
    if (c.levels * c.faces > 1) {
      // Face-major render-target views; the current one is the last.
      ASSERT_NE(s->faceLevelViews, nullptr);
      for (uint32_t f = 0; f < c.faces; ++f)
        for (uint32_t m = 0; m < c.levels; ++m) {
          const CilViewDesc* v = s->faceLevelViews[f * c.levels + m];
          ASSERT_NE(v, nullptr);
          // Array index and subresource number follow the same formula. Level 5 of the mipmapped
          // texture is 0 x 7 + 5 = 5, and face 4 of the cube is 4 x 1 + 0 = 4.
          EXPECT_EQ(v->subresource, m + f * c.levels);
        }
      EXPECT_EQ(s->renderTargetView, s->faceLevelViews[c.faces * c.levels - 1]);
      EXPECT_EQ(hwSubresourceForBinding(s, c.faces - 1, c.levels - 1), s->renderTargetView);
      // Faces count from 0, so a face number equal to the face count is the first one out of
      // range, and the lookup answers with null.
      EXPECT_EQ(hwSubresourceForBinding(s, c.faces, 0), nullptr);
    }
    // The back buffer, depth and stencil as for a window.
    EXPECT_NE(d.surfaceBuffers[kSurfBackLeft].surface, nullptr);
    EXPECT_NE(d.surfaceBuffers[kSurfDepth].surface, nullptr);
    EXPECT_NE(d.surfaceBuffers[kSurfStencil].surface, nullptr);
    EXPECT_EQ(d.surfaceBuffers[kSurfFrontLeft].surface, nullptr);

    // Made current, the pbuffer's front is its front target.
    HDC pdc = wglGetPbufferDCARB(pbuffer);
    const uint32_t handle = context(pdc);
    ASSERT_NE(handle, 0u);
    const GlDispatchTable* table = makeCurrent(pdc, handle);
    ASSERT_NE(table, nullptr);
    HwContext* hw = contextOf(handle)->glContext->hw.device.hwContext;
    EXPECT_EQ(front.surface, s) << "the same size: not re-created";
    callEnum(table, kSlotDrawBuffer, kGlFront);
    // GL_FRONT has to bind face 0, level 0. For the cube and the mipmapped texture that differs
    // from the view that was current after creation, which was the last one, so this also shows
    // that the binding goes through the lookup.
    EXPECT_EQ(hw->colorTargetViews[0], hwSubresourceForBinding(s, 0, 0));
    if (c.levels * c.faces == 1) {
      // Resized to 0 x 0: flushed, its surfaces gone and none made.
      GlContext* gc = contextOf(handle)->glContext;
      // The size is written straight into the drawable and attachDrawable is called by hand, which
      // runs the same comparison of sizes without a real resize.
      record->drawable->width = record->drawable->height = 0;
      gc->hw.device.attachDrawable(gc);
      for (const SurfaceBufferDesc& b : d.surfaceBuffers) EXPECT_EQ(b.surface, nullptr);
      // All marks of a drawable without surfaces go together: the state is not valid, the context
      // flag is set and the bound targets are null. A bound view left over here would point at a
      // freed surface.
      EXPECT_EQ(d.hwState->valid, 0);
      EXPECT_EQ(gc->flags & 0x20000u, 0x20000u);
      EXPECT_EQ(hw->colorTargetViews[0], nullptr);
      EXPECT_EQ(hw->depthStencilView, nullptr);
      EXPECT_EQ(hw->dirty.rasterDirty & 0x880000u, 0x880000u);
      // Back at 32 x 16: new surfaces of that size.
      record->drawable->width = 32;
      record->drawable->height = 16;
      gc->hw.device.attachDrawable(gc);
      ASSERT_NE(resourceOf(front), nullptr);
      EXPECT_EQ(resourceOf(front)->width, 32u);
      EXPECT_EQ(resourceOf(front)->height, 16u);
      EXPECT_EQ(d.hwState->valid, 1);
      EXPECT_EQ(gc->flags & 0x20000u, 0u);
      EXPECT_EQ(hw->colorTargetViews[0], front.surface->renderTargetView);
    }
    // The context is released before the device context and the pbuffer go, so nothing is current
    // on a destroyed drawable. The context handle itself stays on the fixture's list and is
    // deleted in TearDown.
    ASSERT_TRUE(icdDrvReleaseContext(handle));
    wglReleasePbufferDCARB(pbuffer, pdc);
    EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
  }
}

// Makes surfaces directly through hwCreateRenderSurface, without a drawable, and checks the fields
// that the view builders fill in. It ends with the plain code tables for texture targets and
// surface modes.
TEST_F(HwDrawables, ViewsCarryTheBackEndsFields) {
  TestWindow w = window(32, 32);
  const uint32_t handle = context(w.hdc);
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  GlContext* gc = contextOf(handle)->glContext;
  // A cube render-to-texture surface of four levels to take views of.
  SurfaceBufferDesc buffer = {};
  buffer.width = buffer.height = 32;
  buffer.format = &textureFormatTable[69];
  RenderSurfaceRequest request = {};
  request.buffer = &buffer;
  request.kind = kSurfaceRenderTexture;
  request.adapter = hwOpenAdapters[0];
  // Target code 3 yields a cube, as the dimension 5 below and the table of target codes further
  // down show. With four levels and six faces it has 24 subresources to take views of.
  request.textureTarget = 3;
  request.levelCount = 4;
  ASSERT_EQ(hwCreateRenderSurface(gc, &request, 0), 1);
  ASSERT_NE(buffer.surface, nullptr);
  HwResource* header = buffer.surface->resource;
  EXPECT_EQ(header->resource->dimension, 5u);
  EXPECT_EQ(buffer.surface->faceLevelViews[2 * 4 + 1]->subresource, 9u) << "slice 2, level 1 of four levels";

  struct ViewCase {
    const char* what;
    CilViewDesc* view;
    uint32_t kind, dimension, subresource, firstSlice, mipCount, sliceCount, width1D, format;
  };
  // What each builder of the chip layer writes first: a render-target
  // view's step counts 63, 17, 46 (words 4-6), a depth-stencil view's 33
  // and 73 (words 2-3).
  const ViewCase cases[] = {
      {"render target slice 2 level 1", hwCreateRenderTargetView(gc, header, 28, 2, 1, 2, 1), 1, 5, 9, 2, 1, 1, 0, 28},
      {"depth-stencil slice 1 level 3", hwCreateDepthStencilView(gc, header, 45, 1, 3, 0, 2), 2, 3, 7, 0, 1, 2, 0, 45},
      {"whole depth-stencil", hwCreateWholeDepthStencilView(gc, header, 55), 2, 3, 0, 0, 1, 1, 0, 55},
      {"texture, cube: one layer", hwCreateTextureView(gc, header, 28, 3, 6, 4), 3, 5, 0, 0, 4, 1, 32, 28},
      {"texture, 2D array", hwCreateTextureView(gc, header, 28, 6, 6, 4), 3, 3, 0, 0, 4, 6, 32, 28},
      {"texture, 1D array", hwCreateTextureView(gc, header, 28, 5, 3, 1), 3, 2, 0, 0, 1, 3, 32, 28},
      {"texture, 3D", hwCreateTextureView(gc, header, 28, 2, 1, 2), 3, 4, 0, 0, 2, 1, 32, 28},
  };
  // The views were all built in the table above, so they exist side by side. Subresources are
  // slice x 4 + level: slice 2, level 1 gives 9, and slice 1, level 3 gives 7. A cube's six layers
  // count as one slice in a texture view, while a 2D array over the same resource keeps all 6.
  for (const ViewCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.view, nullptr);
    EXPECT_EQ(c.view->kind, c.kind);
    EXPECT_EQ(c.view->resource, header->resource);
    EXPECT_EQ(c.view->dimension, c.dimension);
    EXPECT_EQ(c.view->subresource, c.subresource);
    EXPECT_EQ(c.view->firstSlice, c.firstSlice);
    EXPECT_EQ(c.view->mipCount, c.mipCount);
    EXPECT_EQ(c.view->sliceCount, c.sliceCount);
    EXPECT_EQ(c.view->width1D, c.width1D);
    EXPECT_EQ(c.view->format, c.format);
    // The end of the range is exclusive, so this compares words 4, 5 and 6, and the depth-stencil
    // line below compares words 2 and 3.
    if (c.kind == 1) EXPECT_EQ(std::vector<uint32_t>(c.view->words + 4, c.view->words + 7), (std::vector<uint32_t>{63, 17, 46}));
    if (c.kind == 2) EXPECT_EQ(std::vector<uint32_t>(c.view->words + 2, c.view->words + 4), (std::vector<uint32_t>{33, 73}));
    // A view taken this way belongs to whoever asked for it and is not freed with the surface. It
    // goes back through the context's own services, and before the resource it points to is
    // destroyed.
    gc->services.free(gc, c.view);
  }
  // Without a resource header or without a context the builders return null.
  EXPECT_EQ(hwCreateRenderTargetView(gc, nullptr, 28, 0, 0, 0, 1), nullptr);
  EXPECT_EQ(hwCreateTextureView(nullptr, header, 28, 1, 1, 1), nullptr);
  // The request is the handle for destruction too: it leads to the buffer, whose surface pointer
  // is cleared. That cleared pointer is what makes the second call harmless.
  hwDestroyRenderSurface(gc, &request);
  EXPECT_EQ(buffer.surface, nullptr);
  // Nothing left to destroy: nothing happens.
  hwDestroyRenderSurface(gc, &request);
  EXPECT_EQ(buffer.surface, nullptr);

  // Render-to-texture surfaces of each target code: the resource's and the
  // texture view's dimension, the faces.
  const struct {
    uint16_t code;
    uint32_t dimension, faces;
  } targets[] = {{1, 3, 1}, {2, 4, 1}, {3, 5, 6}, {4, 3, 1}, {0, 3, 1}};
  for (const auto& t : targets) {
    SCOPED_TRACE(t.code);
    SurfaceBufferDesc b = {};
    b.width = b.height = 8;
    b.format = &textureFormatTable[69];
    RenderSurfaceRequest r = {};
    r.buffer = &b;
    r.kind = kSurfaceRenderTexture;
    r.adapter = hwOpenAdapters[0];
    r.textureTarget = t.code;
    r.levelCount = 2;
    ASSERT_EQ(hwCreateRenderSurface(gc, &r, 0), 1);
    EXPECT_EQ(b.surface->resource->resource->dimension, t.dimension);
    EXPECT_EQ(b.surface->resource->resource->arraySize, t.faces);
    EXPECT_EQ(b.surface->faceCount, t.faces);
    EXPECT_EQ(b.surface->levelCount, 2u);
    ASSERT_NE(b.surface->textureView, nullptr);
    EXPECT_EQ(b.surface->textureView->dimension, t.dimension);
    EXPECT_EQ(b.surface->textureView->mipCount, 2u);
    hwDestroyRenderSurface(gc, &r);
  }

  // Each row is a code and its result. Code 0 maps to 2 here, although a render-to-texture surface
  // made with code 0 has dimension 3, so the two mappings are not interchangeable.
  const uint32_t dimensions[8][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 3}, {5, 2}, {6, 3}, {7, 1}};
  for (const auto& row : dimensions) EXPECT_EQ(hwTextureDimensionCode(row[0]), row[1]) << row[0];
  // Codes 1 to 4 have results of their own; 0 and 5, on either side of that range, both give 1.
  const uint32_t kinds[6][2] = {{1, 2}, {2, 4}, {3, 2}, {4, 6}, {0, 1}, {5, 1}};
  for (const auto& row : kinds) EXPECT_EQ(hwMapSurfaceModeCode(row[0]), row[1]) << row[0];
}

TEST_F(HwDrawables, ASyncCompanionCopiesTheColourSurfaceAndGoesWithIt) {
  TestWindow w = window(16, 16);
  const uint32_t handle = context(w.hdc);
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  GlContext* gc = contextOf(handle)->glContext;
  // Frees still waiting from the make-current have to be done before the baseline is taken. One
  // that completed later would lower the count and make the last comparison fail or hide a leak.
  settleParkedFrees(gc);
  const uint32_t handles = d3dkmtLiveHandles();
  SurfaceBufferDesc buffer = {};
  buffer.width = 24;
  buffer.height = 12;
  buffer.format = &textureFormatTable[47];
  RenderSurfaceRequest request = {};
  request.buffer = &buffer;
  request.kind = kSurfaceColor;
  request.adapter = hwOpenAdapters[0];
  ASSERT_EQ(hwCreateRenderSurface(gc, &request, 0), 1);
  HwResource* colour = buffer.surface->resource;
  // The companion is stored in the colour resource's own header, so no separate handle to it
  // exists. It takes the size 24 x 12 and the format 80 of its surface, while its usage has the
  // extra 0x100 bit that a window's front buffer also has.
  hwCreateSurfaceSyncCompanion(gc, colour);
  ASSERT_NE(colour->companion, nullptr);
  const CilResource* c = colour->companion->resource;
  EXPECT_EQ(c->usage & 0x10F, 0x109u);
  EXPECT_EQ(c->dimension, 3u);
  EXPECT_EQ(c->subresourceCount, 1u);
  EXPECT_EQ(c->width, 24u);
  EXPECT_EQ(c->height, 12u);
  EXPECT_EQ(c->format, 80u);
  EXPECT_EQ(c->placement, 2u);
  // Only growth is required, as the number of handles per surface is not the point. The exact
  // comparison comes after the destroy.
  EXPECT_GT(d3dkmtLiveHandles(), handles);
  hwDestroyRenderSurface(gc, &request);
  EXPECT_EQ(buffer.surface, nullptr);
  EXPECT_EQ(d3dkmtLiveHandles(), handles) << "the companion went with its surface";
}

TEST_F(HwDrawables, TheSampleCountSettingAndTheChipClassDecideTheSamples) {
  AdapterInfo* adapter = info();
  // A reference into the live settings of the adapter, which other tests share. The value and the
  // chip class are changed for each case and must be put back at the end.
  uint32_t& setting = adapter->adapterContext.device.settings.ZTGDW_D3D_MultiSampleCount;
  const uint32_t savedSetting = setting;
  const uint32_t savedClass = adapter->chipClass;
  // The first four numbers go in: the setting, the chip class and the request's two multisample
  // fields. The other four come out: the same two fields after the call, then the resource's
  // sample count and bit 0x2 of its layout.
  struct Case {
    const char* what;
    uint32_t setting, chipClass, enable, count;
    uint32_t readEnable, readCount, samples, antiAliased;
  };
  // The request and the resource can differ. Asking for 2 samples on class 14 leaves 2 in the
  // request while the resource gets 4; on class 12 both say 2. With a setting of 2, a request for
  // none comes back as enabled with 2.
  const Case cases[] = {
      // The chip layer then counts its one sample.
      {"setting 0 turns 4 samples off", 0, 14, 1, 4, 0, 0, 1, 0},
      {"0x80000000 keeps the request; class 14 takes 4 for 2", 0x80000000u, 14, 1, 2, 1, 2, 4, 0x2},
      {"0x40000000 keeps the request; class 14 takes 4 for 8", 0x40000000u, 14, 1, 8, 1, 8, 4, 0x2},
      {"another class keeps 2", 0x80000000u, 12, 1, 2, 1, 2, 2, 0x2},
      // The chip layer takes 4 for any count it is not told to keep.
      {"a setting of 2 asks for 2 samples", 2, 12, 0, 0, 1, 2, 4, 0x2},
      {"one sample is no multisampling", 0x80000000u, 14, 1, 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setting = c.setting;
    adapter->chipClass = c.chipClass;
    SurfaceBufferDesc buffer = {};
    buffer.width = 16;
    buffer.height = 16;
    buffer.format = &textureFormatTable[69];
    RenderSurfaceRequest request = {};
    request.buffer = &buffer;
    request.kind = kSurfaceColor;
    request.adapter = hwOpenAdapters[0];
    request.multisampleEnable = c.enable;
    request.sampleCount = c.count;
    // The result is kept and tested with an if instead of an ASSERT, because leaving the test here
    // would skip the lines that restore the setting and the chip class. A null context is accepted
    // for creating and destroying.
    const uint8_t made = hwCreateRenderSurface(nullptr, &request, 0);
    EXPECT_EQ(request.multisampleEnable, c.readEnable);
    EXPECT_EQ(request.sampleCount, c.readCount);
    if (made) {
      const CilResource* r = buffer.surface->resource->resource;
      EXPECT_EQ(r->sampleCount, c.samples);
      EXPECT_EQ(r->layout & 0x2, c.antiAliased);
      hwDestroyRenderSurface(nullptr, &request);
    } else {
      ADD_FAILURE() << "not made";
    }
  }
  setting = savedSetting;
  adapter->chipClass = savedClass;
}

// Separates two outcomes that both leave the surface null: kinds 4 to 7 return 1 because there is
// nothing to allocate, and the requests after them return 0 because they fail.
TEST_F(HwDrawables, KindsWithoutStorageSucceedEmptyAndUnofferedOpensFailClean) {
  const uint32_t handles = d3dkmtLiveHandles();
  SurfaceBufferDesc buffer = {};
  buffer.width = buffer.height = 8;
  buffer.format = &textureFormatTable[69];
  RenderSurfaceRequest request = {};
  request.buffer = &buffer;
  request.adapter = hwOpenAdapters[0];
  for (uint32_t kind = 4; kind <= 7; ++kind) {
    request.kind = kind;
    // The return value alone does not promise a surface. Code that goes on to use the surface has
    // to check the pointer as well.
    EXPECT_EQ(hwCreateRenderSurface(nullptr, &request, 0), 1) << kind;
    EXPECT_EQ(buffer.surface, nullptr) << kind;
  }
  // Opening an allocation of another surface or of the display is not
  // offered: the request fails with nothing made.
  request.kind = kSurfacePrimary;
  request.shared = 1;
  EXPECT_EQ(hwCreateRenderSurface(nullptr, &request, 0), 0);
  request.kind = kSurfaceRenderTexture;
  request.sharedHandle = 0x40000123;
  EXPECT_EQ(hwCreateRenderSurface(nullptr, &request, 0), 0);
  request.kind = 11;
  EXPECT_EQ(hwCreateRenderSurface(nullptr, &request, 0), 0);
  EXPECT_EQ(buffer.surface, nullptr);
  // Neither the empty successes nor the refusals may leave a kernel handle behind.
  EXPECT_EQ(d3dkmtLiveHandles(), handles);
}

// Repeats each creation with a different heap allocation made to fail, until one attempt gets
// through. After each failure the surface pointer must be null and the handle count back at its
// start, whichever step broke off.
TEST_F(HwDrawables, EverySurfaceKindFailsCleanlyWhenAnAllocationFails) {
  const uint32_t handles = d3dkmtLiveHandles();
  struct Case {
    const char* what;
    uint32_t kind, formatId;
    uint16_t target, levels;
    // Which pointers must be set once the surface is whole. A twin has two resources, and its
    // texture view is the twin's and not the surface's own.
    bool rtv, dsv, srv, twin;
  };
  const Case cases[] = {
      {"colour", kSurfaceColor, 69, 0, 0, true, false, true, false},
      {"depth", kSurfaceDepth, 52, 0, 0, false, true, true, false},
      {"stencil", kSurfaceStencil, 90, 0, 0, false, true, false, false},
      {"render-to-texture cube of two levels", kSurfaceRenderTexture, 69, 3, 2, true, false, true, false},
      {"texture twin", kSurfaceTextureTwin, 69, 0, 0, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t failures = 0;
    bool succeeded = false;
    // n chooses the allocation that fails. Once n is higher than the number that the creation
    // makes, nothing fails and the loop ends. The limit of 200 merely keeps a creation that never
    // succeeds from looping on.
    for (uint32_t n = 1; n < 200; ++n) {
      SCOPED_TRACE(n);
      // Buffer and request are built anew in each round, because the call writes to them and
      // values from a failed attempt must not reach the next.
      SurfaceBufferDesc buffer = {};
      buffer.width = buffer.height = 16;
      buffer.format = &textureFormatTable[c.formatId];
      RenderSurfaceRequest request = {};
      request.buffer = &buffer;
      request.kind = c.kind;
      request.adapter = hwOpenAdapters[0];
      request.textureTarget = c.target;
      request.levelCount = c.levels;
      ztplat::win32FailHeapAlloc(n);
      const uint8_t made = hwCreateRenderSurface(nullptr, &request, 0);
      // Switched off right after the call, so that the checks, the trace messages and the destroy
      // allocate normally.
      ztplat::win32FailHeapAlloc(0);
      if (made) {
        // Made whole: every view of its kind.
        const HwSurface* s = buffer.surface;
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->renderTargetView != nullptr, c.rtv);
        EXPECT_EQ(s->depthStencilView != nullptr, c.dsv);
        EXPECT_EQ(s->textureView != nullptr, c.srv);
        EXPECT_EQ(s->twinResource != nullptr, c.twin);
        EXPECT_EQ(s->twinTextureView != nullptr, c.twin);
        if (c.twin) {
          // Rendering goes to the surface's own resource and sampling reads the twin, so the two
          // views must point at different resources.
          EXPECT_EQ(s->twinTextureView->resource, s->twinResource->resource);
          EXPECT_EQ(s->renderTargetView->resource, s->resource->resource);
          EXPECT_EQ(s->twinResource->resource->usage & 0x10F, 0x9u);
          EXPECT_EQ(s->twinResource->resource->width, 16u);
        }
        hwDestroyRenderSurface(nullptr, &request);
        succeeded = true;
        break;
      }
      ++failures;
      EXPECT_EQ(buffer.surface, nullptr);
      EXPECT_EQ(d3dkmtLiveHandles(), handles);
    }
    // At least one failure shows that the injected fault really reached the creation; without it
    // the round would prove nothing. The success flag then shows that the loop ended by completing
    // and not by reaching its limit.
    EXPECT_GT(failures, 0u);
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(d3dkmtLiveHandles(), handles);
  }
}

// Fails a different heap allocation in each make-current. A drawable may then lack surfaces, but
// the context flag must say so, no missing target may be bound, and the handle count must return
// once the context and window are gone.
TEST_F(HwDrawables, AFailedAllocationAtMakeCurrentLeavesTheDrawableWithoutThatSurfaceAndLeaksNothing) {
  // The thread's command context and stream buffers stay once made: a first
  // make-current makes them.
  {
    TestWindow w = window(8, 8);
    const uint32_t handle = context(w.hdc);
    ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
    ASSERT_TRUE(icdDrvReleaseContext(handle));
  }
  uint32_t invalid = 0;
  for (uint32_t n = 1; n < 400; ++n) {
    SCOPED_TRACE(n);
    TestWindow w = window(40, 30);
    // Taken after the window exists but before its context, so the context's handles must be gone
    // again at the end of the round. Shared handles are left out, as they may appear during a
    // round and stay.
    const uint32_t baseline = d3dkmtLiveHandles() - sharedHandles();
    const uint32_t handle = context(w.hdc);
    if (!handle) continue;
    ztplat::win32FailHeapAlloc(n);
    const GlDispatchTable* table = makeCurrent(w.hdc, handle);
    bool valid = false;
    ztplat::win32FailHeapAlloc(0);
    // The make-current itself may fail and give no table. Nothing is current then and there is no
    // state to look at, so the round goes straight to the clean-up.
    if (table) {
      GlContext* gc = contextOf(handle)->glContext;
      DrawableDevice& d = drawableOf(w.window)->device;
      // The drawable's state may itself be missing, which counts as not valid.
      valid = d.hwState && d.hwState->valid;
      // The flag says whether the draw drawable has its surfaces.
      EXPECT_EQ((gc->flags & 0x20000u) != 0, !valid);
      if (!valid) ++invalid;
      HwContext* hw = gc->hw.device.hwContext;
      // A target that is bound exists.
      if (hw && hw->colorTargetViews[0])
        EXPECT_EQ(hw->colorTargetViews[0], d.surfaceBuffers[kSurfBackLeft].surface->renderTargetView);
      ASSERT_TRUE(icdDrvReleaseContext(handle));
    }
    // The context and window are freed inside the round, since the handle comparison needs them
    // gone. Both are the last entries of their lists, and popping them keeps TearDown from freeing
    // them a second time.
    ASSERT_TRUE(icdDeleteContext(handle));
    contexts_.pop_back();
    closeWindow(windows_.back());
    windows_.pop_back();
    // A surface freed while the chip may still draw to it goes once the
    // chip has passed the fence of the buffer that used it.
    osWaitMicroseconds(2000);
    // This round's GL context is already deleted, so the retire goes through the adapter's own
    // device instead of settleParkedFrees, which needs a context.
    cilRetireResources(&hwOpenAdapters[0]->info->adapterContext.device, 0);
    EXPECT_EQ(d3dkmtLiveHandles() - sharedHandles(), baseline) << "every surface went with its window";
    // A round with all its surfaces ends the loop only after an earlier one lacked some. A failed
    // allocation may leave the surfaces whole, so the first valid result does not show that n has
    // passed them all.
    if (table && valid && invalid) break;
  }
  EXPECT_GT(invalid, 0u);
}

// Locks a surface for access by the processor through the two function pointers in the context.
// Zero means success; the front right buffer, which a mono window does not have, must give
// something else.
TEST_F(HwDrawables, SoftwareLockMapsTheCurrentColourTarget) {
  TestWindow w = window(20, 10);
  const uint32_t handle = context(w.hdc);
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  GlContext* gc = contextOf(handle)->glContext;
  DrawableDevice& d = drawableOf(w.window)->device;
  SurfaceBufferDesc* back = &d.surfaceBuffers[kSurfBackLeft];
  ASSERT_NE(gc->hw.lockSurfaceForSoftware, nullptr);
  ASSERT_NE(gc->hw.unlockSurfaceForSoftware, nullptr);
  void* data = nullptr;
  uint32_t pitch = 0;
  ASSERT_EQ(gc->hw.lockSurfaceForSoftware(gc, back, 0x1900, &data, &pitch), 0);
  ASSERT_NE(data, nullptr);
  // The pitch is in bytes and may be padded. At 20 pixels of 4 bytes it must be at least 80, and
  // code that steps through rows has to use the pitch and not the width.
  EXPECT_GE(pitch, 20u * 4u);
  static_cast<uint32_t*>(data)[0] = 0x11223344;
  gc->hw.unlockSurfaceForSoftware(gc, back);
  // The value is read through a second lock, so it must have survived the unlock. The pointer and
  // pitch of the first lock are not used again.
  ASSERT_EQ(gc->hw.lockSurfaceForSoftware(gc, back, 0x1900, &data, &pitch), 0);
  EXPECT_EQ(static_cast<uint32_t*>(data)[0], 0x11223344u);
  gc->hw.unlockSurfaceForSoftware(gc, back);
  // Depth and stencil map their own surfaces.
  ASSERT_EQ(gc->hw.lockSurfaceForSoftware(gc, &d.surfaceBuffers[kSurfDepth], 0x1902, &data, &pitch), 0);
  EXPECT_NE(data, nullptr);
  gc->hw.unlockSurfaceForSoftware(gc, &d.surfaceBuffers[kSurfDepth]);
  // A buffer without storage cannot be mapped.
  EXPECT_NE(gc->hw.lockSurfaceForSoftware(gc, &d.surfaceBuffers[kSurfFrontRight], 0x1900, &data, &pitch), 0);
}

// A window's surfaces hold their top row first: binding them as draw targets
// turns on the y-flip of the chip's viewport, scissor, front face and
// render-target size word, and of the vertices handed to software.
TEST_F(HwDrawables, WindowDrawTargetsAreYFlipped) {
  TestWindow w = window(20, 10);
  const uint32_t handle = context(w.hdc);
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  GlContext* gc = contextOf(handle)->glContext;
  HwContext* hw = gc->hw.device.hwContext;
  ASSERT_NE(hw, nullptr);
  // A precondition for the rest: the flip follows from the drawable being marked as inverted.
  ASSERT_EQ(drawableOf(w.window)->device.yInverted, 1);
  EXPECT_EQ(hw->yFlip, 1u);
  EXPECT_EQ(hw->renderTargetHeight, 10u);
  EXPECT_EQ(hw->dirty.renderTargetDirty & 0x10000u, 0x10000u);
  // The two bits that new surfaces mark, 0x880000, together with bit 0. Make-current may have set
  // others too, so the word is masked here.
  EXPECT_EQ(hw->dirty.rasterDirty & 0x880001u, 0x880001u);
  // Turning it off marks the same state again.
  hw->dirty.rasterDirty = 0;
  hw->dirty.renderTargetDirty = 0;
  hwSetDrawYFlip(hw, 0);
  EXPECT_EQ(hw->yFlip, 0u);
  // Both words were cleared just before, so they are compared whole: the flip has to mark exactly
  // these bits and no others.
  EXPECT_EQ(hw->dirty.rasterDirty, 0x880001u);
  EXPECT_EQ(hw->dirty.renderTargetDirty, 0x10000u);
  hw->dirty.rasterDirty = 0;
  hwSetDrawYFlip(hw, 0);  // no change, nothing dirty
  EXPECT_EQ(hw->dirty.rasterDirty, 0u);
}

}  // namespace
}  // namespace zticd
