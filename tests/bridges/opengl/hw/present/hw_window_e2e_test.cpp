// A window's clears, swaps and buffer regions on the adapter the process
// opened over the built kernel driver, through the driver's WGL entry
// points: the surfaces the first make-current created are cleared by
// glClear, presented by SwapBuffers through D3DKMTPresent and saved and
// restored by the buffer-region calls.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>
#include <vector>

#include "base/registry_store.h"
#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "cil/cil_resource.h"
#include "cil/cil_resource_lock.h"
#include "cil/os/os_kernel.h"
#include "cil/svc_allocation.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/buffer_regions.h"
#include "cil/cil_resource_destroy.h"
#include "cil/os/os_lock.h"
#include "hw/device/hw_context.h"
#include "hw/buffers/hw_buffer_regions.h"
#include "hw/pixels/hw_clears.h"
#include "hw/present/hw_drawables.h"
#include "icd/icd_context.h"
#include "win32/user32_control.h"
#include "icd/wgl_swap.h"
#include "kernel_submission_probe.h"

namespace zticd {
namespace {

// What the driver frees while a queued draw may still use it waits for the
// chip's fence: the queued work is submitted, the chip runs beside the
// program's millisecond of waiting, and the device lets go of what its
// fences have passed.
void settleParkedFrees(GlContext* gc) {
  gc->hw.finish(gc);
  osWaitMicroseconds(2000);
  if (HwContext* hw = gc->hw.device.hwContext) cilRetireResources(&hw->device, 0);
}


using zticd_test::closeWindow;
using zticd_test::kFormatA;
using zticd_test::TestWindow;

std::vector<D3DKMT_PRESENT> presents;
std::vector<NTSTATUS> presentResults;
KmtPendingThunk realPresent = nullptr;
NTSTATUS recordingPresent(const VOID* p) {
  D3DKMT_PRESENT r;
  std::memcpy(&r, p, sizeof r);
  presents.push_back(r);
  presentResults.push_back(realPresent(p));
  return presentResults.back();
}
// The runtime's side of a swap: it answers the driver's present request
// with the request's token.
BOOL runtimePresent(HDC hdc, void* request) {
  PresentData data = {};
  data.tokenId = static_cast<const PresentRequest*>(request)->tokenId;
  return icdPresentBuffers(hdc, &data);
}

class HwWindow : public zticd_test::MakeCurrentTest {
 protected:
  void SetUp() override {
    zticd_test::MakeCurrentTest::SetUp();
    presents.clear();
    presentResults.clear();
    realPresent = osKernelThunks.D3DKMTPresent;
    osKernelThunks.D3DKMTPresent = recordingPresent;
    icdRuntimePresentBuffers = runtimePresent;
    // Clears that leave pixels: the context's device reads the setting from
    // the adapter key when the context is made.
    const DWORD one = 1;
    ztplat::regSetValue(ztplat::user32DefaultDisplay().deviceKey, "ZTGDW_UseCPUClearViews", REG_DWORD, &one,
                        sizeof one);
    w_ = zticd_test::makeWindow(kFormatA, 40, 30, 64, 32, WS_POPUP | WS_VISIBLE);
    handle_ = icdCreateLayerContext(w_.hdc, 0);
    ASSERT_NE(handle_, 0u);
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
    gc_ = contextOf(handle_)->glContext;
    hw_ = gc_->hw.device.hwContext;
    ASSERT_NE(hw_, nullptr);
    d_ = &drawableOf(w_.window)->device;
    ASSERT_EQ(hw_->device.settings.ZTGDW_UseCPUClearViews, 1u);
  }
  void TearDown() override {
    icdRuntimePresentBuffers = nullptr;
    if (realPresent) osKernelThunks.D3DKMTPresent = realPresent;
    icdDrvReleaseContext(0);
    if (handle_) icdDeleteContext(handle_);
    closeWindow(w_);
    zticd_test::MakeCurrentTest::TearDown();
  }
  CilResource* resourceOf(int index) {
    const HwSurface* s = d_->surfaceBuffers[index].surface;
    return s && s->resource ? s->resource->resource : nullptr;
  }
  // Word x of row y of a surface, read through a lock.
  uint32_t word(CilResource* r, uint32_t x, uint32_t y) {
    void* out = nullptr;
    uint32_t pitch = 0;
    CilLockRequest lock = {r, 0, 0, nullptr, &out, &pitch, nullptr};
    EXPECT_EQ(cilLockSubresource(&hw_->device, &lock), 0);
    uint32_t v = 0;
    if (out) std::memcpy(&v, static_cast<uint8_t*>(out) + y * pitch + x * 4, 4);
    CilUnlockRequest unlock = {r, 0, 0};
    cilUnlockSubresource(&hw_->device, &unlock);
    return v;
  }
  // How many of the surface's 32-bit pixels hold `value` (any layout).
  uint32_t count(CilResource* r, uint32_t value) {
    void* out = nullptr;
    uint32_t pitch = 0;
    CilLockRequest lock = {r, 0, 0, nullptr, &out, &pitch, nullptr};
    EXPECT_EQ(cilLockSubresource(&hw_->device, &lock), 0);
    const uint32_t bytes = (r->layout & 0x8) ? r->subresources[0].sliceSize : pitch * r->height;
    uint32_t n = 0;
    for (uint32_t i = 0; out && i + 4 <= bytes; i += 4) {
      uint32_t v;
      std::memcpy(&v, static_cast<uint8_t*>(out) + i, 4);
      n += v == value;
    }
    CilUnlockRequest unlock = {r, 0, 0};
    cilUnlockSubresource(&hw_->device, &unlock);
    return n;
  }

  TestWindow w_;
  uint32_t handle_ = 0;
  GlContext* gc_ = nullptr;
  HwContext* hw_ = nullptr;
  DrawableDevice* d_ = nullptr;
};

TEST_F(HwWindow, GlClearWritesTheWindowsBackBufferAndDepth) {
  CilResource* back = resourceOf(kSurfBackLeft);
  CilResource* depth = resourceOf(kSurfDepth);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(back->format, 80u);
  imClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  imClearDepth(1.0);
  imClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // Code 80: B | G << 8 | R << 16 | A << 24.
  EXPECT_EQ(word(back, 0, 0), 0xFFFF7F00u);
  EXPECT_EQ(word(back, 63, 31), 0xFFFF7F00u);
  // 24-bit depth 1.0.
  EXPECT_EQ(word(depth, 0, 0), 0x00FFFFFFu);
  EXPECT_EQ(word(depth, 63, 31), 0x00FFFFFFu);
  EXPECT_EQ(hw_->clearedTargets, 0x1u);
  EXPECT_EQ(hw_->clearedMask & 0x2, 0x2u);
  // A scissored clear writes its 8 x 2 pixels only (the surface is tiled:
  // they are counted).
  imEnable(GL_SCISSOR_TEST);
  imScissor(4, 0, 8, 2);
  imClearColor(0.0f, 0.0f, 1.0f, 0.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(count(back, 0x000000FFu), 16u);
  EXPECT_EQ(count(back, 0xFFFF7F00u), 64u * 32u - 16u);
}

TEST_F(HwWindow, SwapBuffersPresentsTheBackBufferIntoTheWindow) {
  imClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  const D3DKMT_HANDLE back = resourceOf(kSurfBackLeft)->allocations->allocation->kernelHandle;
  const D3DKMT_HANDLE front = resourceOf(kSurfFrontLeft)->allocations->allocation->kernelHandle;
  ASSERT_EQ(icdSwapLayerBuffers(w_.hdc, 1), TRUE);
  ASSERT_EQ(presents.size(), 1u);
  EXPECT_EQ(presents[0].hContext, hw_->cmContext->engines[0].kernelContext);
  EXPECT_EQ(presents[0].hSource, back);
  EXPECT_EQ(presents[0].hWindow, w_.window);
  EXPECT_EQ(presents[0].Flags, 0x1u);
  EXPECT_EQ(presents[0].SubRectCnt, 1u);
  EXPECT_EQ(d_->presentFailed, 0);
  // A windowed drawable keeps its buffers where they are.
  EXPECT_EQ(resourceOf(kSurfFrontLeft)->allocations->allocation->kernelHandle, front);
  EXPECT_EQ(resourceOf(kSurfBackLeft)->allocations->allocation->kernelHandle, back);
  // The chip finds its ring through the GART its start-up programs, runs the
  // context's buffers, and the kernel's present completes.
  EXPECT_EQ(presentResults[0], static_cast<NTSTATUS>(0));
  EXPECT_EQ(d_->presentInvalid, 0);
}

TEST_F(HwWindow, BufferRegionsKeepTheirBuffersOnTheChipAndRestoreThem) {
  struct Row {
    uint32_t type;
    std::vector<uint32_t> usage;  // bind flags of each kind's surface, kinds in order
  };
  const Row rows[] = {
      {0x1, {0x9}},
      {0x2, {0x9}},
      {0x4, {0xA}},
      {0x8, {0x4}},
      {0xF, {0x9, 0x9, 0xA, 0x4}},
  };
  settleParkedFrees(gc_);
  const uint32_t liveBefore = probeLiveAllocations();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const uint32_t id = gcCreateBufferRegion(gc_, row.type);
    ASSERT_NE(id, 0u);
    BufferRegion* region = d_->regionList->first;
    ASSERT_EQ(region->id, id);
    std::vector<uint32_t> usage;
    for (int k = 0; k < 4; ++k) {
      if (!(row.type & (1u << k))) continue;
      const SurfaceBufferDesc* desc;
      std::memcpy(&desc, region->buffers[k].backEnd, sizeof desc);
      ASSERT_NE(desc, nullptr);
      ASSERT_NE(desc->surface, nullptr);
      const CilResource* r = desc->surface->resource->resource;
      EXPECT_EQ(r->width, 64u);
      EXPECT_EQ(r->height, 32u);
      usage.push_back(r->usage & 0x10F);
    }
    EXPECT_EQ(usage, row.usage);
    // The GL side's words of the region buffers are left as they were.
    const DrawableBuffer* formats[4] = {&d_->buffers[kBufferFront], &d_->buffers[kBufferBack],
                                        &d_->buffers[kBufferDepth], &d_->buffers[kBufferStencil]};
    for (int k = 0; k < 4; ++k)
      if (row.type & (1u << k)) EXPECT_EQ(region->buffers[k].format, formats[k]) << k;
    EXPECT_GE(probeLiveAllocations(), liveBefore + row.usage.size());
    gcDeleteBufferRegion(gc_, id);
    EXPECT_EQ(d_->regionList->first, nullptr);
    settleParkedFrees(gc_);
    EXPECT_EQ(probeLiveAllocations(), liveBefore) << "every surface of the region is gone";
  }
  // A region released without a context (the WGL layer's region release)
  // is destroyed on its own adapter.
  const uint32_t released = gcCreateBufferRegion(gc_, 0xF);
  ASSERT_NE(released, 0u);
  BufferRegion* region = d_->regionList->first;
  hwDeleteBufferRegion(nullptr, region);
  EXPECT_EQ(probeLiveAllocations(), liveBefore);
  for (const RegionBuffer& b : region->buffers) {
    const void* desc;
    std::memcpy(&desc, b.backEnd, sizeof desc);
    EXPECT_EQ(desc, nullptr);
  }
  gcDeleteBufferRegion(gc_, released);

  // Saved while red, cleared to blue, restored: red again where the region
  // came back, blue elsewhere; the depth contents are no longer a clear's.
  // The copies run on the CPU here, in order with the CPU clears.
  hw_->device.settings.ZTGDW_UseCPUBlt = 1;
  CilResource* back = resourceOf(kSurfBackLeft);
  imClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  const uint32_t id = gcCreateBufferRegion(gc_, 0x6);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(gcSaveBufferRegion(gc_, id, 0, 0, 64, 32));
  imClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(word(back, 10, 10), 0xFF0000FFu);
  // The back buffer is tiled: the halves are counted over its words.
  hw_->depthContentsValid = 1;
  ASSERT_TRUE(gcRestoreBufferRegion(gc_, id, 0, 16, 64, 16, 0, 16));
  EXPECT_EQ(count(back, 0xFFFF0000u), 64u * 16u) << "the restored half";
  EXPECT_EQ(count(back, 0xFF0000FFu), 64u * 16u) << "the half that stays cleared";
  EXPECT_EQ(hw_->depthContentsValid, 0);
  ASSERT_TRUE(gcRestoreBufferRegion(gc_, id, 0, 0, 64, 32, 0, 0));
  EXPECT_EQ(count(back, 0xFFFF0000u), 64u * 32u);
  gcDeleteBufferRegion(gc_, id);
}

TEST_F(HwWindow, RegionKindsCopyTheDrawnColourBufferAndDepth) {
  hw_->device.settings.ZTGDW_UseCPUBlt = 1;
  CilResource* back = resourceOf(kSurfBackLeft);
  CilResource* front = resourceOf(kSurfFrontLeft);
  // The front holds green, the back red.
  imDrawBuffer(GL_FRONT);
  imClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  imDrawBuffer(GL_BACK);
  imClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  imClearDepth(1.0);
  imClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ASSERT_EQ(count(front, 0xFF00FF00u), 64u * 32u);
  const uint32_t colour = gcCreateBufferRegion(gc_, 0x1);
  const uint32_t depth = gcCreateBufferRegion(gc_, 0x4);
  ASSERT_NE(colour, 0u);
  ASSERT_NE(depth, 0u);
  auto regionSurface = [&](uint32_t id, int kind) {
    for (BufferRegion* g = d_->regionList->first; g; g = g->next)
      if (g->id == id) {
        const SurfaceBufferDesc* desc;
        std::memcpy(&desc, g->buffers[kind].backEnd, sizeof desc);
        return desc->surface->resource->resource;
      }
    return static_cast<CilResource*>(nullptr);
  };
  // Kind 0 is the buffer being drawn: the back, then the front while the
  // context renders to the front.
  ASSERT_TRUE(gcSaveBufferRegion(gc_, colour, 0, 0, 64, 32));
  EXPECT_EQ(count(regionSurface(colour, 0), 0xFFFF0000u), 64u * 32u);
  gc_->flags |= 0x80;
  ASSERT_TRUE(gcSaveBufferRegion(gc_, colour, 0, 0, 64, 32));
  EXPECT_EQ(count(regionSurface(colour, 0), 0xFF00FF00u), 64u * 32u);
  gc_->flags &= ~0x80u;
  // Drawn back into the back buffer; colour alone leaves the depth valid.
  hw_->depthContentsValid = 1;
  ASSERT_TRUE(gcRestoreBufferRegion(gc_, colour, 0, 0, 64, 32, 0, 0));
  EXPECT_EQ(count(back, 0xFF00FF00u), 64u * 32u);
  EXPECT_EQ(hw_->depthContentsValid, 1);
  // Depth: saved as the clear left it, drawn back over a cleared depth.
  ASSERT_TRUE(gcSaveBufferRegion(gc_, depth, 0, 0, 64, 32));
  EXPECT_EQ(count(regionSurface(depth, 2), 0x00FFFFFFu), 64u * 32u);
  imClearDepth(0.0);
  imClear(GL_DEPTH_BUFFER_BIT);
  ASSERT_TRUE(gcRestoreBufferRegion(gc_, depth, 0, 0, 64, 32, 0, 0));
  EXPECT_EQ(count(resourceOf(kSurfDepth), 0x00FFFFFFu), 64u * 32u);
  EXPECT_EQ(hw_->depthContentsValid, 0);
  gcDeleteBufferRegion(gc_, colour);
  gcDeleteBufferRegion(gc_, depth);
}

// A kernel that cannot allocate: the region is refused, nothing it made
// stays (the sanitiser's leak check sees the rest).
NTSTATUS refusedAllocation(D3DKMT_CREATEALLOCATION*) { return static_cast<NTSTATUS>(0xC0000017); }

TEST_F(HwWindow, ARegionWhoseStorageCannotBeMadeIsRefused) {
  const auto saved = osKernelThunks.D3DKMTCreateAllocation;
  osKernelThunks.D3DKMTCreateAllocation = refusedAllocation;
  EXPECT_EQ(gcCreateBufferRegion(gc_, 0xF), 0u);
  osKernelThunks.D3DKMTCreateAllocation = saved;
  EXPECT_EQ(d_->regionList->first, nullptr);
  EXPECT_NE(gcCreateBufferRegion(gc_, 0x1), 0u) << "a later region is made again";
}

// Context B, current on another thread, re-makes the window's surfaces
// after a resize while this context (A) still has views of the old ones
// bound: A's clear had taken its pending changes before the resize reached
// it, and its back-end half runs now. The old surfaces stay alive while A
// holds them; A's clear binds the new ones and fills them whole at the new
// size; the old ones then go, and nothing is left over.
struct OtherThreadResize {
  HDC hdc;
  HWND window;
  uint32_t context;
  bool madeCurrent;
  const CilResource* back;
};

DWORD WINAPI resizeAndClearAsB(LPVOID parameter) {
  auto* r = static_cast<OtherThreadResize*>(parameter);
  SetWindowPos(r->window, nullptr, 0, 0, 96, 48, SWP_NOZORDER | SWP_NOMOVE);
  r->madeCurrent = icdDrvSetContext(r->hdc, r->context, zticd_test::noteProcTable) != nullptr;
  if (!r->madeCurrent) return 1;
  imClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  imFinish();
  DrawableDevice* d = &icdFindDrawable(0, nullptr, r->window)->device;
  const HwSurface* s = d->surfaceBuffers[kSurfBackLeft].surface;
  r->back = s && s->resource ? s->resource->resource : nullptr;
  icdDrvReleaseContext(r->context);
  return 0;
}

// B's resize, make-current and clear, on a thread of its own.
void runToItsEnd(OtherThreadResize* b) {
  HANDLE thread = CreateThread(nullptr, 0, resizeAndClearAsB, b, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(thread);
  ASSERT_TRUE(b->madeCurrent);
}

TEST_F(HwWindow, AContextHoldingAResizedWindowsOldSurfacesKeepsThemUntilItClearsTheNewOnes) {
  CilResource* oldBack = resourceOf(kSurfBackLeft);
  ASSERT_NE(oldBack, nullptr);
  imClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  imClear(GL_COLOR_BUFFER_BIT);
  ASSERT_EQ(word(oldBack, 63, 31), 0xFFFF0000u);

  OtherThreadResize b = {w_.hdc, w_.window, icdCreateLayerContext(w_.hdc, 0), false, nullptr};
  ASSERT_NE(b.context, 0u);
  runToItsEnd(&b);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(b.back, nullptr);
  ASSERT_NE(b.back, oldBack);
  EXPECT_EQ(b.back->width, 96u);
  EXPECT_EQ(word(const_cast<CilResource*>(b.back), 95, 47), 0xFF00FF00u);

  // A's views are still those of the old surfaces, which are alive and keep
  // what A cleared into them.
  ASSERT_NE(d_->retiredSurfaces, nullptr);
  const uint32_t handles = d3dkmtLiveHandles();
  EXPECT_EQ(d_->retiredSurfaces->buffers[kSurfBackLeft].surface->resource->resource, oldBack);
  EXPECT_EQ(d_->surfaceBuffers[kSurfBackLeft].surface->resource->resource, b.back);
  EXPECT_EQ(hw_->colorTargetViews[0], d_->retiredSurfaces->buffers[kSurfBackLeft].surface->renderTargetView);
  EXPECT_EQ(word(oldBack, 63, 31), 0xFFFF0000u);

  imClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  hwClear(gc_, GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(hw_->colorTargetViews[0], d_->surfaceBuffers[kSurfBackLeft].surface->renderTargetView);
  EXPECT_EQ(hw_->renderTargetWidth, 96u);
  EXPECT_EQ(word(const_cast<CilResource*>(b.back), 0, 0), 0xFF0000FFu);
  EXPECT_EQ(word(const_cast<CilResource*>(b.back), 95, 47), 0xFF0000FFu);
  // The last holder let go: the old surfaces and their allocations went
  // (the leak check sees their records).
  EXPECT_EQ(d_->retiredSurfaces, nullptr);
  EXPECT_LT(d3dkmtLiveHandles(), handles);
  EXPECT_TRUE(icdDeleteContext(b.context));
}

// Released first, A holds nothing: B's re-making frees the old surfaces at
// once, and each context's draw and read sides hold the new ones only while
// it is current.
TEST_F(HwWindow, AResizedWindowsSurfacesNoOtherContextHoldsGoAtOnce) {
  imClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(d_->surfaceHolders, 2u);  // A's draw and read sides
  ASSERT_TRUE(icdDrvReleaseContext(handle_));
  EXPECT_EQ(d_->surfaceHolders, 0u);
  EXPECT_EQ(hw_->windowTargetsOf, nullptr);
  EXPECT_EQ(hw_->readTargetsOf, nullptr);

  OtherThreadResize b = {w_.hdc, w_.window, icdCreateLayerContext(w_.hdc, 0), false, nullptr};
  ASSERT_NE(b.context, 0u);
  runToItsEnd(&b);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(d_->retiredSurfaces, nullptr);
  EXPECT_EQ(d_->surfaceHolders, 0u);
  EXPECT_EQ(word(const_cast<CilResource*>(b.back), 95, 47), 0xFF00FF00u);
  EXPECT_TRUE(icdDeleteContext(b.context));
}

// A context drawing into a framebuffer object and reading from the window
// holds the window's surfaces on its read side only: B's re-making retires
// them for that side, and A's next clear (into its framebuffer object)
// takes the read side to the new surfaces and lets the old ones go.
TEST_F(HwWindow, AContextReadingTheWindowWhileDrawingElsewhereHoldsItsSurfacesForReadingOnly) {
  GLuint framebuffer = 0, renderbuffer = 0;
  imGenFramebuffers(1, &framebuffer);
  imGenRenderbuffers(1, &renderbuffer);
  imBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  imRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 8, 8);
  imBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  imFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
  imClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(hw_->windowTargetsOf, nullptr);
  EXPECT_EQ(hw_->readTargetsOf, d_);
  EXPECT_EQ(d_->surfaceHolders, 1u);
  const CilViewDesc* oldRead = hw_->readColorView;
  ASSERT_NE(oldRead, nullptr);

  OtherThreadResize b = {w_.hdc, w_.window, icdCreateLayerContext(w_.hdc, 0), false, nullptr};
  ASSERT_NE(b.context, 0u);
  runToItsEnd(&b);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(d_->retiredSurfaces, nullptr);
  EXPECT_EQ(d_->retiredSurfaces->holders, 1u);
  EXPECT_EQ(d_->retiredSurfaces->buffers[kSurfBackLeft].surface->renderTargetView, oldRead);
  EXPECT_EQ(hw_->readColorView, oldRead);

  imClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  hwClear(gc_, GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(d_->retiredSurfaces, nullptr);
  EXPECT_EQ(hw_->readColorView, d_->surfaceBuffers[kSurfBackLeft].surface->renderTargetView);
  EXPECT_EQ(hw_->windowTargetsOf, nullptr);
  EXPECT_EQ(d_->surfaceHolders, 1u);
  // The clear went into the framebuffer object: the window keeps B's green.
  EXPECT_EQ(word(const_cast<CilResource*>(b.back), 95, 47), 0xFF00FF00u);
  imBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  imDeleteFramebuffers(1, &framebuffer);
  imDeleteRenderbuffers(1, &renderbuffer);
  EXPECT_TRUE(icdDeleteContext(b.context));
}

}  // namespace
}  // namespace zticd
