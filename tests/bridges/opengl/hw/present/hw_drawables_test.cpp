// The render-target bindings of a hardware context on views of fake
// resources: colour slots, depth and stencil, their dirty bits and use
// counts, the depth-stencil format and class, the valid-depth flag, the
// unbinding of a resource everywhere, and the exchange of a drawable's
// front and back surfaces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "context/drawable_device.h"
#include "hw/device/hw_context.h"
#include "hw/present/hw_drawables.h"
#include "hw/device/hw_backend_ops.h"
#include "hw/state/hw_output_state.h"

namespace zticd {
namespace {

// Drives the hardware layer's binding and drawable functions directly and compares the state they
// leave behind, with no adapter or real surface involved. The binding tests pass views of
// stack-built fake resources through one fixture helper into a fresh context. They then read back
// slots, masks and use counts, clearing the change marks between steps so that each expectation
// sees only the last bind. The drawable tests need no context: they fill an operation table or
// exchange surface pointers on a bare DrawableDevice and check its fields.
struct FakeTarget {
  CilSubresource sub[2] = {};
  CilResource resource = {};
  CilViewDesc view = {};
  explicit FakeTarget(uint32_t format, uint32_t width = 64, uint32_t height = 32) {
    resource.width = width;
    resource.height = height;
    resource.mipLevels = 1;
    resource.subresourceCount = 2;
    resource.subresources = sub;
    // The view points at the resource and the resource at `sub`, both inside this object, so a
    // copied or moved FakeTarget would still refer to the old one. Tests keep each as a named
    // local for as long as it is bound.
    view.resource = &resource;
    view.format = format;
    view.sliceCount = 1;
  }
};

class HwTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    hw_ = std::make_unique<HwContext>();
    // Class 7 is what the context holds with neither depth nor stencil bound, so each test starts
    // from the unbound state.
    hw_->depthStencilClass = 7;
  }
  void bind(CilViewDesc* c0, CilViewDesc* c1, CilViewDesc* depth, CilViewDesc* stencil, uint8_t noBlend = 0,
            uint8_t noDither = 0, uint8_t modeC = 0) {
    // The array has eight slots; the six not named here are null and count as unbound.
    void* colour[8] = {c0, c1};
    hwSetRenderTargets(hw_.get(), noBlend, noDither, modeC, 0, colour, depth, stencil, 0x55);
  }
  void clearDirty() {
    // Only the change marks are reset. Bindings, use counts and `colorDirtyMasks` stay, so the
    // next bind is compared with what is already bound.
    hw_->dirty = {};
    hw_->targetsChanged = 0;
  }
  std::unique_ptr<HwContext> hw_;
};

TEST_F(HwTargets, BindingSetsSlotsUsesDirtyBitsAndTheDepthStencilFormat) {
  FakeTarget a(28), b(80, 32, 16), depth(45), stencil(132);
  // 0x200000 is the subresource flag that the valid-depth check looks for; without it
  // `depthContentsValid` would be 0 below.
  depth.sub[0].flags = 0x200000;
  bind(&a.view, &b.view, &depth.view, &stencil.view, 1, 1, 1);
  EXPECT_EQ(hw_->colorTargetViews[0], &a.view);
  EXPECT_EQ(hw_->colorTargetViews[1], &b.view);
  EXPECT_EQ(hw_->presentWord, 0x55u);
  EXPECT_EQ(hw_->noBlendTarget, 1u);
  EXPECT_EQ(hw_->noDitherTarget, 1u);
  EXPECT_EQ(hw_->targetModeC, 1);
  // Each slot has one bit in the low byte and one in the next: slots 0 and 1 give 0x03 | 0x03 << 8
  // = 0x0303. Higher bits are masked off and bit 16 is checked separately below.
  EXPECT_EQ(hw_->dirty.renderTargetDirty & 0xFFFF, 0x0303u) << "bindings and write bits of slots 0 and 1";
  EXPECT_EQ(hw_->colorDirtyMasks[0], 0x3u);
  EXPECT_EQ(hw_->colorDirtyMasks[1], 0x3u);
  EXPECT_EQ(hw_->colorTargetMask, 0x3u);
  EXPECT_EQ(hw_->dirty.outputDirty & (kHwOutDepthBinding | kHwOutStencilBinding),
            kHwOutDepthBinding | kHwOutStencilBinding);
  EXPECT_EQ(hw_->dirty.drawStateDirty & (kHwDrawStateOutputModeA | kHwDrawStateOutputModeB | kHwDrawStateOutputImage),
            kHwDrawStateOutputModeA | kHwDrawStateOutputModeB | kHwDrawStateOutputImage);
  EXPECT_EQ(hw_->targetsChanged, 0x303u);
  EXPECT_EQ(a.resource.useCount, 1u);
  EXPECT_EQ(depth.resource.useCount, 1u);
  EXPECT_EQ(stencil.resource.useCount, 1u);
  EXPECT_EQ(hw_->depthStencilView, &depth.view);
  EXPECT_EQ(hw_->stencilView, &stencil.view);
  EXPECT_EQ(hw_->stencilBound, 1);
  EXPECT_EQ(hw_->depthTargetChanged, 1);
  EXPECT_EQ(hw_->depthContentsValid, 1) << "its one subresource is initialised";
  EXPECT_EQ(hw_->depthStencilFormat, 45u);
  EXPECT_EQ(hw_->depthStencilClass, cilFormatClass(45));
  // The size is that of slot 0 and depth, 64 x 32, although slot 1 is only 32 x 16.
  EXPECT_EQ(hw_->renderTargetWidth, 64u);
  EXPECT_EQ(hw_->renderTargetHeight, 32u);
  EXPECT_EQ(hw_->dirty.renderTargetDirty & 0x10000, 0x10000u);

  // The same bindings again mark nothing.
  clearDirty();
  bind(&a.view, &b.view, &depth.view, &stencil.view, 1, 1, 1);
  EXPECT_EQ(hw_->dirty.renderTargetDirty, 0u);
  EXPECT_EQ(hw_->dirty.outputDirty, 0u);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0u);
  EXPECT_EQ(hw_->targetsChanged, 0u);
  // Binding a view that is already bound must not count a second use, or one unbind could not
  // bring the count back to zero.
  EXPECT_EQ(a.resource.useCount, 1u);

  // Slot 1 and depth go, stencil moves its use to the new view.
  FakeTarget stencil2(132);
  clearDirty();
  bind(&a.view, nullptr, nullptr, &stencil2.view);
  // Slot 0 keeps its view and stays unmarked; slot 1 alone gives 0x02 | 0x02 << 8.
  EXPECT_EQ(hw_->dirty.renderTargetDirty & 0xFFFF, 0x0202u);
  EXPECT_EQ(hw_->colorTargetMask, 0x1u);
  EXPECT_EQ(b.resource.useCount, 0u);
  EXPECT_EQ(depth.resource.useCount, 0u);
  EXPECT_EQ(stencil.resource.useCount, 0u);
  EXPECT_EQ(stencil2.resource.useCount, 1u);
  EXPECT_EQ(hw_->depthStencilView, nullptr);
  EXPECT_EQ(hw_->depthTargetChanged, 0);
  EXPECT_EQ(hw_->depthContentsValid, 0);
  EXPECT_EQ(hw_->depthStencilFormat, 132u) << "the stencil view's format without depth";
  // 0x002 is slot 1; the 0x300 part is set as in the first bind, since depth and stencil both
  // changed again.
  EXPECT_EQ(hw_->targetsChanged, 0x302u);
  // The query consumes the mark: the first call reports the change and resets it, so the second
  // answers false.
  EXPECT_TRUE(hwRenderTargetsChanged(hw_.get()));
  EXPECT_FALSE(hwRenderTargetsChanged(hw_.get()));

  // Nothing bound: no depth-stencil, class 7.
  bind(nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(hw_->depthStencilClass, 7u);
  EXPECT_EQ(hw_->stencilBound, 0);
  EXPECT_EQ(a.resource.useCount, 0u);
}

TEST_F(HwTargets, DepthIsValidOnlyWhenEverySliceOfItsRangeIsInitialised) {
  FakeTarget depth(45);
  // The range now spans both subresource records, so both need the flag.
  depth.view.sliceCount = 2;
  depth.sub[0].flags = 0x200000;
  bind(nullptr, nullptr, &depth.view, nullptr);
  EXPECT_EQ(hw_->depthContentsValid, 0) << "slice 1 is not initialised";
  // The extra bit 0x1 shows that the flag is tested by itself, not by comparing the whole word.
  depth.sub[1].flags = 0x200000 | 0x1;
  // Flags changed after the bind are picked up only by this refresh, which recomputes the answer
  // from the bound view.
  hwRefreshDepthValid(hw_.get());
  EXPECT_EQ(hw_->depthContentsValid, 1);
  depth.sub[0].flags = 0;
  hwRefreshDepthValid(hw_.get());
  EXPECT_EQ(hw_->depthContentsValid, 0);
  // A resource without subresource records has nothing initialised.
  FakeTarget bare(45);
  bare.resource.subresources = nullptr;
  bind(nullptr, nullptr, &bare.view, nullptr);
  EXPECT_EQ(hw_->depthContentsValid, 0);
}

TEST_F(HwTargets, UnbindingAResourceClearsItFromEveryBinding) {
  FakeTarget a(28), other(28), depth(45), stencil(132);
  bind(&other.view, &a.view, &depth.view, &stencil.view);
  // These three bindings are written straight into the context and take no use count. `a`
  // therefore has one use, from colour slot 1, and unbinding must drop exactly that one although
  // its view sits in three places.
  hw_->unitTextureView[5] = &a.view;
  hw_->unitTextureView[6] = &other.view;
  hw_->readColorView = &a.view;
  clearDirty();
  // The list names resources, not views; `other` is left out, so its bindings and its use must
  // survive.
  CilResource* const list[] = {&a.resource, &depth.resource, &stencil.resource};
  hwUnbindResources(hw_.get(), list, 3);
  EXPECT_EQ(hw_->colorTargetViews[0], &other.view);
  EXPECT_EQ(hw_->colorTargetViews[1], nullptr);
  EXPECT_EQ(hw_->dirty.renderTargetDirty & 0xFFFF, 0x0202u);
  EXPECT_EQ(hw_->unitTextureView[5], nullptr);
  EXPECT_EQ(hw_->unitTextureView[6], &other.view);
  // Bit 5 for unit 5 alone: unit 6 holds a view of `other` and is not marked.
  EXPECT_EQ(hw_->dirty.textureViewDirty, uint64_t{1} << 5);
  EXPECT_EQ(hw_->readColorView, nullptr);
  EXPECT_EQ(hw_->depthStencilView, nullptr);
  EXPECT_EQ(hw_->stencilView, nullptr);
  EXPECT_EQ(hw_->stencilBound, 0);
  EXPECT_EQ(hw_->dirty.outputDirty & (kHwOutDepthBinding | kHwOutStencilBinding),
            kHwOutDepthBinding | kHwOutStencilBinding);
  EXPECT_EQ(a.resource.useCount, 0u);
  EXPECT_EQ(depth.resource.useCount, 0u);
  EXPECT_EQ(stencil.resource.useCount, 0u);
  EXPECT_EQ(other.resource.useCount, 1u);
}

// Adapts calloc to the 32-bit parameters of the `calloc` service; its blocks can be released by
// the plain `free` installed beside it.
void* zeroedBlock(uint32_t count, uint32_t size) { return calloc(count, size); }

TEST(HwDrawableOps, TheTwentyOperationsInTheirOrderAndTheSwapRectangle) {
  auto d = std::make_unique<DrawableDevice>();
  d->services.calloc = zeroedBlock;
  d->services.free = ::free;
  hwFillDrawableOps(nullptr, d.get(), 0);
  ASSERT_NE(d->hwState, nullptr);
  const HwDrawableOps& ops = d->hwOps;
  // Reads the table as an array of pointers, which holds only while its first twenty members are
  // pointer-sized entries with no gaps.
  const void* const* slots = reinterpret_cast<const void* const*>(&ops);
  for (int i = 0; i < 20; ++i) EXPECT_NE(slots[i], nullptr) << i;
  EXPECT_EQ(ops.computeSurfaceLayout, &hwComputeSurfaceLayout);
  EXPECT_EQ(ops.destroySurfaces, &hwDestroyDrawableSurfaces);
  EXPECT_EQ(ops.flushDrawable, &hwFlushDrawable);
  EXPECT_EQ(ops.deleteBufferRegion, &hwDeleteBufferRegion);

  // Left, top, width and height, not two corners: a present would cover 1, 2 to 31, 42.
  const int32_t rect[4] = {1, 2, 30, 40};
  ops.setSwapRectangle(d.get(), rect);
  EXPECT_EQ(d->hwState->swapRectValid, 1);
  EXPECT_EQ(std::vector<int32_t>(d->hwState->swapRect, d->hwState->swapRect + 4), (std::vector<int32_t>{1, 2, 30, 40}));
  ops.clearSwapRectangle(d.get());
  EXPECT_EQ(d->hwState->swapRectValid, 0);
  HwAttachedObject attached = {};
  d->hwState->attached = &attached;
  ops.clearAttachedObject(d.get());
  EXPECT_EQ(d->hwState->attached, nullptr);
  // The layout: every buffer the drawable's size, colour 4 bytes, depth 24
  // bits in 4 bytes, stencil 1.
  d->lastWidth = 30;
  d->lastHeight = 20;
  d->visual.colorBits = 32;
  d->visual.depthBits = 24;
  d->visual.stencilBits = 8;
  ops.computeSurfaceLayout(d.get());
  for (int i : {int(kSurfFrontLeft), int(kSurfBackRight), 7, int(kSurfTwin), int(kSurfPbufferFront), int(kSurfPrimary)}) {
    EXPECT_EQ(d->surfaceBuffers[i].width, 30u) << i;
    EXPECT_EQ(d->surfaceBuffers[i].height, 20u) << i;
    EXPECT_EQ(d->surfaceBuffers[i].bytesPerPixel, 4u) << i;
  }
  // Depth keeps its 24 significant bits while its storage is rounded up to 4 bytes.
  EXPECT_EQ(d->surfaceBuffers[kSurfDepth].bitsPerPixel, 24u);
  EXPECT_EQ(d->surfaceBuffers[kSurfDepth].bytesPerPixel, 4u);
  EXPECT_EQ(d->surfaceBuffers[kSurfStencil].bytesPerPixel, 1u);
  d->visual.colorBits = 24;
  ops.computeSurfaceLayout(d.get());
  EXPECT_EQ(d->surfaceBuffers[kSurfFrontLeft].bytesPerPixel, 3u) << "only depth rounds 24 bits up";
  // Comes last because the checks above read through `hwState`, which this releases and sets to
  // null.
  ops.releaseState(d.get());
  EXPECT_EQ(d->hwState, nullptr);
}

TEST(HwExchange, AnExclusiveDrawableWithOneUseExchangesOrRotatesItsSurfaces) {
  // The surfaces stay empty; only their addresses matter, as identities to follow through the
  // exchange.
  HwSurface front = {}, back = {}, right = {};
  auto fresh = [&](DrawableDevice& d) {
    // Resetting the whole drawable also clears `backRightWanted` and undoes the previous exchange,
    // so the cases don't depend on each other.
    d = {};
    d.refCount = 1;
    d.exclusive = 1;
    d.visual.doubleBuffer = 1;
    d.surfaceBuffers[kSurfFrontLeft].surface = &front;
    d.surfaceBuffers[kSurfBackLeft].surface = &back;
    d.surfaceBuffers[kSurfBackRight].surface = &right;
  };
  auto d = std::make_unique<DrawableDevice>();
  fresh(*d);
  hwExchangeBuffers(nullptr, d.get());
  EXPECT_EQ(d->surfaceBuffers[kSurfFrontLeft].surface, &back);
  EXPECT_EQ(d->surfaceBuffers[kSurfBackLeft].surface, &front);
  EXPECT_EQ(d->surfaceBuffers[kSurfBackRight].surface, &right);

  fresh(*d);
  // With the right back buffer wanted, three surfaces rotate: back left moves to the front, back
  // right to back left, and the old front to back right.
  d->backRightWanted = 1;
  hwExchangeBuffers(nullptr, d.get());
  EXPECT_EQ(d->surfaceBuffers[kSurfBackLeft].surface, &right);
  EXPECT_EQ(d->surfaceBuffers[kSurfBackRight].surface, &front);
  EXPECT_EQ(d->surfaceBuffers[kSurfFrontLeft].surface, &back);

  // Each variant breaks one condition and keeps the other: a second use, then a drawable that is
  // not exclusive. Either is enough to leave the surfaces where they were.
  for (int variant = 0; variant < 2; ++variant) {
    fresh(*d);
    if (variant == 0) d->refCount = 2;
    if (variant == 1) d->exclusive = 0;
    hwExchangeBuffers(nullptr, d.get());
    EXPECT_EQ(d->surfaceBuffers[kSurfFrontLeft].surface, &front) << variant;
    EXPECT_EQ(d->surfaceBuffers[kSurfBackLeft].surface, &back) << variant;
  }
}

}  // namespace
}  // namespace zticd
