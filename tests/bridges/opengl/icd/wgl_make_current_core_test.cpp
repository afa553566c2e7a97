// Make-current and release through DrvSetContext and DrvReleaseContext:
// binding, the make-current count, the shortcut for the same context on the
// same DC, and the failures with their reports, each leaving nothing bound.
#include <gtest/gtest.h>

#include "wgl_make_current_support.h"

namespace zticd {
namespace {

using zticd_test::closeWindow;
using zticd_test::kFormatA;
using zticd_test::kFormatB;
using zticd_test::makeWindow;
using zticd_test::systemErrorCode;
using zticd_test::TestWindow;
using zticd_test::ThreadHost;

class MakeCurrentCore : public zticd_test::MakeCurrentTest {};

TEST_F(MakeCurrentCore, BindsReleasesAndDoesNoSecondMakeCurrentOnTheSameDc) {
  TestWindow w = makeWindow(kFormatA);
  uint32_t handle = icdCreateLayerContext(w.hdc, 0);
  ASSERT_NE(handle, 0u);
  IcdContext* context = contextOf(handle);
  GlContext* gc = context->glContext;

  const GlDispatchTable* table = makeCurrent(w.hdc, handle);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table, context->clientTable);
  EXPECT_EQ(context->setProcTable, &zticd_test::noteProcTable);
  EXPECT_EQ(icdMakeCurrentCount, 1);
  EXPECT_EQ(gcCurrent(), gc);
  EXPECT_EQ(context->isCurrent, 1);
  EXPECT_EQ(context->ownerThread, GetCurrentThreadId());
  EXPECT_EQ(context->window, w.window);
  IcdDrawable* drawable = drawableOf(w.window);
  ASSERT_NE(drawable, nullptr);
  EXPECT_EQ(context->drawDrawable, drawable);
  EXPECT_EQ(context->readDrawable, nullptr);
  // One reference from creation, more while the context is bound.
  const int32_t boundCount = drawable->device.refCount;
  EXPECT_GT(boundCount, 1);
  EXPECT_EQ(drawable->pixelFormat, kFormatA);
  EXPECT_EQ(drawable->drawContexts, context);
  EXPECT_EQ(gc->drawDevice, &drawable->device);
  IcdThreadRecord* record = zticd_test::currentThreadRecord();
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->threadSlot, kNoThreadSlot);
  EXPECT_EQ(gc->lastOwnerSlot[1], record->threadSlot);

  // Again on the same DC: the same table, no second make-current, no second
  // reference.
  gc->lastOwnerSlot[1] = -7;
  EXPECT_EQ(makeCurrent(w.hdc, handle), table);
  EXPECT_EQ(icdMakeCurrentCount, 1);
  EXPECT_EQ(drawable->device.refCount, boundCount);
  EXPECT_EQ(gc->lastOwnerSlot[1], -7);
  gc->lastOwnerSlot[1] = record->threadSlot;

  EXPECT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_EQ(icdMakeCurrentCount, 0);
  EXPECT_EQ(gcCurrent(), dummyGlContext);
  EXPECT_EQ(context->isCurrent, 0);
  EXPECT_EQ(context->ownerThread, kNoOwnerThread);
  EXPECT_EQ(context->window, nullptr);
  EXPECT_EQ(context->drawDrawable, nullptr);
  EXPECT_EQ(drawable->device.refCount, 1);
  EXPECT_EQ(drawable->drawContexts, nullptr);
  // With nothing current a release succeeds at once.
  EXPECT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_EQ(icdMakeCurrentCount, 0);

  EXPECT_TRUE(icdDeleteContext(handle));
  closeWindow(w);
}

TEST_F(MakeCurrentCore, AMemoryDcBindsItsBitmapWithoutWindowOrHooks) {
  TestWindow w = makeWindow(kFormatA);
  uint32_t handle = icdCreateLayerContext(w.hdc, 0);
  ASSERT_NE(handle, 0u);
  HDC memory = CreateCompatibleDC(w.hdc);
  HBITMAP bitmap = CreateCompatibleBitmap(w.hdc, 16, 16);
  HGDIOBJ old = SelectObject(memory, bitmap);
  ztplat::gdiSetDcPixelFormat(memory, kFormatA);
  const uint32_t hooks = ztplat::user32Counts().hooks;

  ASSERT_NE(makeCurrent(memory, handle), nullptr);
  IcdContext* context = contextOf(handle);
  EXPECT_EQ(context->window, nullptr);
  ASSERT_NE(context->drawDrawable, nullptr);
  EXPECT_EQ(context->drawDrawable->hdc, memory);
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks);
  EXPECT_TRUE(icdDrvReleaseContext(handle));

  EXPECT_TRUE(icdDeleteContext(handle));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  closeWindow(w);
}

TEST_F(MakeCurrentCore, HandleZeroBindsNothingAndGivesTheSingleThreadTable) {
  TestWindow w = makeWindow(kFormatA);
  const GlDispatchTable* table = makeCurrent(w.hdc, 0);
  EXPECT_EQ(table, &icdClientStubTable);
  EXPECT_EQ(gcCurrent(), dummyGlContext);
  EXPECT_EQ(dummyGlContext->activeDispatchOffset, gcDispatchOffset(kDispatchB));
  EXPECT_EQ(drawableOf(w.window), nullptr);
  EXPECT_EQ(dummyContext.hdc, nullptr);
  closeWindow(w);
}

TEST_F(MakeCurrentCore, RebindingACurrentContextDropsItsOldDrawables) {
  TestWindow first = makeWindow(kFormatA);
  TestWindow second = makeWindow(kFormatA, 300, 10);
  uint32_t handle = icdCreateLayerContext(first.hdc, 0);
  ASSERT_NE(makeCurrent(first.hdc, handle), nullptr);
  IcdContext* context = contextOf(handle);
  IcdDrawable* firstDrawable = drawableOf(first.window);
  ASSERT_NE(firstDrawable, nullptr);

  // The core called again on the same thread with other DCs, as the
  // make-current with separate draw and read DCs does, without a release.
  MakeCurrentFormats formats = {};
  formats.drawFormat = kFormatA;
  formats.readFormat = kFormatA;
  ASSERT_TRUE(wglDrvCliSetContext(second.hdc, second.hdc, handle, &formats));
  IcdDrawable* secondDrawable = drawableOf(second.window);
  ASSERT_NE(secondDrawable, nullptr);
  EXPECT_EQ(context->drawDrawable, secondDrawable);
  EXPECT_EQ(context->readDrawable, secondDrawable);
  EXPECT_EQ(firstDrawable->device.refCount, 1);
  EXPECT_EQ(firstDrawable->drawContexts, nullptr);
  EXPECT_EQ(secondDrawable->drawContexts, context);
  EXPECT_EQ(secondDrawable->readContexts, context);

  ASSERT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_EQ(secondDrawable->device.refCount, 1);
  EXPECT_EQ(secondDrawable->drawContexts, nullptr);
  EXPECT_EQ(secondDrawable->readContexts, nullptr);
  // Deleting the context leaves no drawable pointing at it (ASan would see
  // a later walk of a stale link).
  EXPECT_TRUE(icdDeleteContext(handle));
  closeWindow(first);
  closeWindow(second);
}

// A second context made current on the thread without a release of the
// first, as a program calling the driver directly may do: the first gives up
// its bindings as a release would (not current, no drawable, its window's
// drawable back to the one reference of creation, the make-current count
// 1), so that deleting it afterwards leaves the second one current.
TEST_F(MakeCurrentCore, ASecondContextMadeCurrentWithoutAReleaseTakesTheThreadFromTheFirst) {
  TestWindow first = makeWindow(kFormatA);
  TestWindow second = makeWindow(kFormatA, 300, 10);
  const uint32_t a = icdCreateLayerContext(first.hdc, 0);
  const uint32_t b = icdCreateLayerContext(second.hdc, 0);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  IcdContext* contextA = contextOf(a);
  IcdContext* contextB = contextOf(b);
  ASSERT_NE(makeCurrent(first.hdc, a), nullptr);
  IcdDrawable* firstDrawable = drawableOf(first.window);
  ASSERT_NE(firstDrawable, nullptr);
  EXPECT_GT(firstDrawable->device.refCount, 1);

  ASSERT_NE(makeCurrent(second.hdc, b), nullptr);
  EXPECT_EQ(icdMakeCurrentCount, 1);
  EXPECT_EQ(gcCurrent(), contextB->glContext);
  EXPECT_EQ(contextA->isCurrent, 0);
  EXPECT_EQ(contextA->ownerThread, kNoOwnerThread);
  EXPECT_EQ(contextA->drawDrawable, nullptr);
  EXPECT_EQ(contextA->window, nullptr);
  EXPECT_EQ(firstDrawable->device.refCount, 1);
  EXPECT_EQ(firstDrawable->drawContexts, nullptr);
  EXPECT_EQ(contextB->isCurrent, 1);

  // Deleting the first leaves the second current and bound.
  EXPECT_TRUE(icdDeleteContext(a));
  EXPECT_EQ(gcCurrent(), contextB->glContext);
  EXPECT_EQ(contextB->isCurrent, 1);
  IcdDrawable* secondDrawable = drawableOf(second.window);
  ASSERT_NE(secondDrawable, nullptr);
  EXPECT_EQ(contextB->drawDrawable, secondDrawable);
  EXPECT_EQ(icdMakeCurrentCount, 1);

  EXPECT_TRUE(icdDrvReleaseContext(b));
  EXPECT_EQ(icdMakeCurrentCount, 0);
  EXPECT_EQ(secondDrawable->device.refCount, 1);
  EXPECT_TRUE(icdDeleteContext(b));
  closeWindow(first);
  closeWindow(second);
}

TEST_F(MakeCurrentCore, WithoutADrawableOnlyAVersion3ContextBecomesCurrent) {
  TestWindow w = makeWindow(kFormatA);
  uint32_t modern = icdCreateLayerContext(w.hdc, 0);
  uint32_t legacy = icdCreateLayerContext(w.hdc, 0);
  ASSERT_NE(modern, 0u);
  ASSERT_NE(legacy, 0u);
  // As wglCreateContextAttribsARB leaves a 3.x context.
  contextOf(modern)->majorVersion = 3;
  contextOf(modern)->minorVersion = 1;

  EXPECT_TRUE(icdMakeCurrentWithoutDrawable(0));
  SetLastError(0);
  EXPECT_FALSE(icdMakeCurrentWithoutDrawable(legacy));
  EXPECT_EQ(GetLastError(), systemErrorCode(kErrorInvalidVersion));
  EXPECT_FALSE(icdMakeCurrentWithoutDrawable(modern + 100));
  EXPECT_EQ(GetLastError(), systemErrorCode(6));

  // The back end fills the static drawable's operations for no window.
  AdapterRecord* adapter = contextOf(modern)->glContext->services.adapter;
  ASSERT_NE(adapter, nullptr);
  static int fills;
  static HWND filledFor;
  fills = 0;
  filledFor = reinterpret_cast<HWND>(1);
  auto savedFill = adapter->wglOps.fillDrawableOps;
  adapter->wglOps.fillDrawableOps = [](DrawableDevice* device, HWND window) {
    ++fills;
    filledFor = window;
    EXPECT_EQ(device, &nullDrawable.device);
  };

  // Twice, so that the second use finds the static drawable as the first
  // release left it.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(icdMakeCurrentWithoutDrawable(modern)) << round;
    IcdContext* context = contextOf(modern);
    EXPECT_EQ(context->drawDrawable, &nullDrawable);
    EXPECT_EQ(context->isCurrent, 1);
    EXPECT_EQ(gcCurrent(), context->glContext);
    EXPECT_EQ(context->glContext->drawDevice, &nullDrawable.device);
    EXPECT_EQ(fills, round + 1);
    EXPECT_EQ(filledFor, nullptr);
    // No default framebuffer: an RGBA visual with no buffers, which the GL
    // context takes over although its own pixel format is double-buffered.
    EXPECT_EQ(context->visual.doubleBuffer, 1u);
    const Visual& v = nullDrawable.device.visual;
    EXPECT_EQ(v.rgbaMode, 1u);
    EXPECT_EQ(v.doubleBuffer, 0u);
    EXPECT_EQ(v.colorBits, 0u);
    EXPECT_EQ(v.haveDepth, 0u);
    EXPECT_EQ(context->glContext->visual.doubleBuffer, 0u);
    EXPECT_EQ(context->glContext->visual.rgbaMode, 1u);
    EXPECT_TRUE(icdDrvReleaseContext(modern));
    EXPECT_EQ(context->drawDrawable, nullptr);
    EXPECT_EQ(gcCurrent(), dummyGlContext);
  }

  adapter->wglOps.fillDrawableOps = savedFill;
  EXPECT_TRUE(icdDeleteContext(modern));
  EXPECT_TRUE(icdDeleteContext(legacy));
  closeWindow(w);
}

// A thread that ends with its context current gives the bindings up exactly
// as DrvReleaseContext does: one reference per binding (two when the read
// drawable is the draw drawable), and the static drawable of a make-current
// without drawable left ready for its next use.
TEST_F(MakeCurrentCore, ThreadEndAndReleaseDropTheSameBindings) {
  TestWindow w = makeWindow(kFormatA);
  uint32_t handle = icdCreateLayerContext(w.hdc, 0);
  ASSERT_NE(handle, 0u);
  IcdContext* context = contextOf(handle);
  // Made current once, so that the window's drawable exists beforehand.
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  IcdDrawable* drawable = drawableOf(w.window);
  ASSERT_NE(drawable, nullptr);
  ASSERT_EQ(drawable->device.refCount, 1);

  struct Case {
    const char* what;
    bool withoutDrawable;  // a 3.x make-current on the static drawable
    bool threadEnd;        // released by the thread's detach, not by DrvReleaseContext
  };
  const Case cases[] = {
      {"same draw and read DC, released", false, false},
      {"same draw and read DC, thread ends", false, true},
      {"no drawable, released", true, false},
      {"no drawable, thread ends", true, true},
  };
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      context->majorVersion = c.withoutDrawable ? 3 : 1;
      ThreadHost host;
      host.run([&] {
        ASSERT_TRUE(attachThread());
        if (c.withoutDrawable) {
          ASSERT_TRUE(icdMakeCurrentWithoutDrawable(handle));
          EXPECT_EQ(context->drawDrawable, &nullDrawable);
        } else {
          MakeCurrentFormats formats = {};
          formats.drawFormat = kFormatA;
          formats.readFormat = kFormatA;
          ASSERT_TRUE(wglDrvCliSetContext(w.hdc, w.hdc, handle, &formats));
          // The drawable's own reference, one per binding, and the GL
          // context's while it is current on it.
          EXPECT_EQ(drawable->device.refCount, 4);
        }
        if (c.threadEnd) {
          EXPECT_TRUE(icdThreadDetach());
        } else {
          EXPECT_TRUE(icdDrvReleaseContext(handle));
          EXPECT_TRUE(icdThreadDetach());
        }
      });
      EXPECT_EQ(context->isCurrent, 0);
      EXPECT_EQ(context->ownerThread, kNoOwnerThread);
      EXPECT_EQ(context->drawDrawable, nullptr);
      EXPECT_EQ(context->readDrawable, nullptr);
      EXPECT_EQ(drawable->device.refCount, 1);
      EXPECT_EQ(drawable->drawContexts, nullptr);
      EXPECT_EQ(drawable->readContexts, nullptr);
      // The static drawable keeps no lock that its release deleted.
      EXPECT_EQ(nullDrawable.device.lock, nullptr);
      EXPECT_EQ(nullDrawable.drawContexts, nullptr);
    }
  }

  context->majorVersion = 1;
  EXPECT_TRUE(icdDeleteContext(handle));
  closeWindow(w);
}

// Each failure: result 0, the reported code (0: none), and nothing bound.
struct FailureCase {
  const char* name;
  uint32_t error;  // 0: no report
};

class MakeCurrentFailure : public zticd_test::MakeCurrentTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(MakeCurrentFailure, FailsWithItsReportAndLeavesNothingBound) {
  const FailureCase c = GetParam();
  TestWindow good = makeWindow(kFormatA);
  TestWindow other = makeWindow(kFormatB);
  uint32_t handle = icdCreateLayerContext(good.hdc, 0);
  ASSERT_NE(handle, 0u);
  IcdContext* context = contextOf(handle);

  // The good window's drawable exists and is referenced once.
  ASSERT_NE(makeCurrent(good.hdc, handle), nullptr);
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  IcdDrawable* goodDrawable = drawableOf(good.window);
  ASSERT_NE(goodDrawable, nullptr);
  ASSERT_EQ(goodDrawable->device.refCount, 1);

  std::string what = c.name;
  HDC hdc = good.hdc;
  uint32_t useHandle = handle;
  ThreadSlotEntry savedSlots[kThreadSlotCount];
  if (what == "pixel format differs") {
    hdc = other.hdc;
  } else if (what == "unknown context") {
    useHandle = handle + 100;
  } else if (what == "DC of no adapter") {
    hdc = reinterpret_cast<HDC>(0x1234);
  } else if (what == "current on another thread") {
    ThreadHost host;
    host.run([&] {
      ASSERT_TRUE(attachThread());
      ASSERT_NE(makeCurrent(good.hdc, handle), nullptr);
    });
    const int32_t boundCount = goodDrawable->device.refCount;
    SetLastError(0);
    EXPECT_EQ(makeCurrent(good.hdc, handle), nullptr);
    EXPECT_EQ(GetLastError(), systemErrorCode(c.error));
    EXPECT_EQ(context->ownerThread, host.id());
    EXPECT_EQ(context->drawDrawable, goodDrawable);
    EXPECT_EQ(goodDrawable->device.refCount, boundCount);
    host.run([&] {
      EXPECT_TRUE(icdDrvReleaseContext(handle));
      EXPECT_TRUE(icdThreadDetach());
    });
    EXPECT_TRUE(icdDeleteContext(handle));
    closeWindow(good);
    closeWindow(other);
    return;
  } else if (what == "no thread slot left") {
    // Every slot belongs to another thread.
    std::copy(std::begin(ThreadSlotTable), std::end(ThreadSlotTable), savedSlots);
    zticd_test::currentThreadRecord()->threadSlot = kNoThreadSlot;
    for (int i = 0; i < kThreadSlotCount; ++i) ThreadSlotTable[i] = {0x7000000u + i, i};
  }

  const int32_t count = icdMakeCurrentCount;
  SetLastError(0);
  EXPECT_EQ(makeCurrent(hdc, useHandle), nullptr);
  EXPECT_EQ(GetLastError(), c.error ? systemErrorCode(c.error) : 0u);
  if (what == "no thread slot left") std::copy(std::begin(savedSlots), std::end(savedSlots), ThreadSlotTable);

  EXPECT_EQ(gcCurrent(), dummyGlContext);
  EXPECT_EQ(context->isCurrent, 0);
  EXPECT_EQ(context->drawDrawable, nullptr);
  EXPECT_EQ(context->readDrawable, nullptr);
  EXPECT_EQ(context->window, nullptr);
  EXPECT_EQ(goodDrawable->device.refCount, 1);
  EXPECT_EQ(goodDrawable->drawContexts, nullptr);
  if (IcdDrawable* otherDrawable = drawableOf(other.window)) {
    EXPECT_EQ(otherDrawable->device.refCount, 1);
    EXPECT_EQ(otherDrawable->drawContexts, nullptr);
  }
  // The count goes up once the make-current core ran, whatever its result.
  EXPECT_EQ(icdMakeCurrentCount, what == "DC of no adapter" ? count : count + 1);

  // The context still works afterwards.
  ASSERT_NE(makeCurrent(good.hdc, handle), nullptr);
  EXPECT_GT(goodDrawable->device.refCount, 1);
  EXPECT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_EQ(goodDrawable->device.refCount, 1);
  EXPECT_TRUE(icdDeleteContext(handle));
  closeWindow(good);
  closeWindow(other);
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeCurrentFailure,
                         ::testing::Values(FailureCase{"pixel format differs", 2000},
                                           FailureCase{"unknown context", 6}, FailureCase{"DC of no adapter", 6},
                                           FailureCase{"current on another thread", 87},
                                           FailureCase{"no thread slot left", 8}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace zticd
