// The message hooks: where they are installed (the rendering thread, and the
// thread of a window rendered into from another thread), and what each
// message they see does to the window's drawables.
#include <gtest/gtest.h>

#include "icd/wgl_hooks.h"
#include "wgl_make_current_support.h"

namespace zticd {
namespace {

using zticd_test::closeWindow;
using zticd_test::kFormatA;
using zticd_test::makeWindow;
using zticd_test::TestWindow;
using zticd_test::ThreadHost;

class MessageHooks : public zticd_test::MakeCurrentTest {
 protected:
  int drawableCount() {
    int n = 0;
    for (IcdDrawable* d = nullDrawable.next; d; d = d->next) ++n;
    return n;
  }
};

TEST_F(MessageHooks, AttachAndDetachManageTheThreadsTwoHooks) {
  EXPECT_TRUE(attachMessageHook(nullptr));
  EXPECT_TRUE(detachMessageHook(nullptr));
  IcdThreadRecord* record = zticd_test::currentThreadRecord();
  ASSERT_NE(record, nullptr);
  // Process attach gave the attaching thread both hooks.
  EXPECT_NE(record->hookCallWndProc, nullptr);
  EXPECT_NE(record->hookGetMessage, nullptr);
  const uint32_t hooks = ztplat::user32Counts().hooks;

  // A second attach keeps the hooks it has.
  HHOOK first = record->hookCallWndProc;
  EXPECT_TRUE(attachMessageHook(record));
  EXPECT_EQ(record->hookCallWndProc, first);
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks);

  EXPECT_TRUE(detachMessageHook(record));
  EXPECT_EQ(record->hookCallWndProc, nullptr);
  EXPECT_EQ(record->hookGetMessage, nullptr);
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks - 2);

  // A hook the system no longer knows cannot be removed: reported, and the
  // second one is left for a later try.
  EXPECT_TRUE(attachMessageHook(record));
  HHOOK callHook = record->hookCallWndProc;
  ASSERT_TRUE(UnhookWindowsHookEx(callHook));
  SetLastError(0);
  EXPECT_FALSE(detachMessageHook(record));
  EXPECT_EQ(GetLastError(), zticd_test::systemErrorCode(1114));
  EXPECT_EQ(record->hookCallWndProc, callHook);
  EXPECT_NE(record->hookGetMessage, nullptr);
  record->hookCallWndProc = nullptr;
  EXPECT_TRUE(detachMessageHook(record));
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks - 2);
  EXPECT_TRUE(attachMessageHook(record));
}

TEST_F(MessageHooks, HooksLandOnTheWindowsThreadAndFollowTheContextToAThirdThread) {
  ThreadHost threadA;
  ThreadHost threadC;
  TestWindow windowA;
  TestWindow windowC;
  threadA.run([&] { windowA = makeWindow(kFormatA); });
  threadC.run([&] { windowC = makeWindow(kFormatA, 300, 300); });
  ASSERT_NE(windowA.window, nullptr);
  ASSERT_NE(windowC.window, nullptr);
  uint32_t handle = icdCreateLayerContext(windowA.hdc, 0);
  ASSERT_NE(handle, 0u);
  const uint32_t hooks = ztplat::user32Counts().hooks;

  // This thread renders into thread A's window: both hooks go to thread A.
  ASSERT_NE(makeCurrent(windowA.hdc, handle), nullptr);
  IcdDrawable* drawableA = drawableOf(windowA.window);
  ASSERT_NE(drawableA, nullptr);
  EXPECT_EQ(drawableA->hookedThread, threadA.id());
  EXPECT_NE(drawableA->hookCallWndProc, nullptr);
  EXPECT_NE(drawableA->hookGetMessage, nullptr);
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks + 2);
  EXPECT_EQ(zticd_test::currentThreadRecord()->lastWindow, windowA.window);

  // The hook works on thread A, which has no record of its own: a resize
  // there reaches the drawable.
  threadA.run([&] { MoveWindow(windowA.window, 20, 20, 320, 240, TRUE); });
  RECT client = {};
  GetClientRect(windowA.window, &client);
  EXPECT_EQ(drawableA->width, client.right);
  EXPECT_EQ(drawableA->height, client.bottom);

  // The context moves to thread C's window: the hooks for it land on C.
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  ASSERT_NE(makeCurrent(windowC.hdc, handle), nullptr);
  IcdDrawable* drawableC = drawableOf(windowC.window);
  ASSERT_NE(drawableC, nullptr);
  EXPECT_EQ(drawableC->hookedThread, threadC.id());
  EXPECT_NE(drawableC->hookCallWndProc, nullptr);
  EXPECT_NE(drawableC->hookGetMessage, nullptr);
  EXPECT_EQ(zticd_test::currentThreadRecord()->lastWindow, windowC.window);
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks + 4);

  // Back to A: its drawable is hooked there already, nothing is added.
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  ASSERT_NE(makeCurrent(windowA.hdc, handle), nullptr);
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks + 4);
  ASSERT_TRUE(icdDrvReleaseContext(handle));

  // Destroying the windows on their threads frees the drawables and their hooks.
  EXPECT_TRUE(icdDeleteContext(handle));
  const HWND a = windowA.window;
  const HWND c = windowC.window;
  threadA.run([&] { closeWindow(windowA); });
  threadC.run([&] { closeWindow(windowC); });
  EXPECT_EQ(drawableOf(a), nullptr);
  EXPECT_EQ(drawableOf(c), nullptr);
  EXPECT_EQ(ztplat::user32Counts().hooks, hooks);
}

TEST_F(MessageHooks, WindowDestroyedNotifiesItsContextsAndFreesAnUnboundDrawable) {
  TestWindow bound = makeWindow(kFormatA);
  TestWindow unbound = makeWindow(kFormatA, 400, 10);
  uint32_t handle = icdCreateLayerContext(bound.hdc, 0);
  ASSERT_NE(handle, 0u);
  IcdContext* context = contextOf(handle);
  ASSERT_NE(makeCurrent(unbound.hdc, handle), nullptr);
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  ASSERT_NE(makeCurrent(bound.hdc, handle), nullptr);
  IcdDrawable* boundDrawable = drawableOf(bound.window);
  ASSERT_NE(boundDrawable, nullptr);
  ASSERT_EQ(drawableCount(), 2);
  context->glContext->pendingChanges = 0;

  // The unbound drawable goes with its window.
  HWND unboundWindow = unbound.window;
  closeWindow(unbound);
  EXPECT_EQ(drawableOf(unboundWindow), nullptr);
  EXPECT_EQ(drawableCount(), 1);
  EXPECT_EQ(context->glContext->pendingChanges & 4u, 0u);

  // The bound one stays while the context holds it, without its window, and
  // the context hears of the loss (event 4).
  HWND boundWindow = bound.window;
  ReleaseDC(bound.window, bound.hdc);
  DestroyWindow(bound.window);
  EXPECT_EQ(drawableCount(), 1);
  EXPECT_EQ(boundDrawable->window, nullptr);
  EXPECT_EQ(boundDrawable->hdc, nullptr);
  EXPECT_NE(context->glContext->pendingChanges & 4u, 0u);
  EXPECT_EQ(drawableOf(boundWindow), nullptr);
  ASSERT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_EQ(drawableCount(), 0);
  EXPECT_TRUE(icdDeleteContext(handle));
}

// Focus messages: what a message does to the drawable's focus flags.
struct FocusCase {
  const char* name;
  UINT message;
  bool wParamIsChild;  // wParam names a child of the window
  WPARAM wParam;
  int before;  // the drawable's focus flag before the message
  int hasFocus;  // and after it
  bool invalidates;
};

class FocusMessages : public zticd_test::MakeCurrentTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusMessages, SetOrClearTheDrawablesFocus) {
  const FocusCase c = GetParam();
  TestWindow w = makeWindow(kFormatA);
  HWND child = CreateWindowExA(0, zticd_test::testWindowClass(), "child", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10,
                               w.window, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  uint32_t handle = icdCreateLayerContext(w.hdc, 0);
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  IcdDrawable* drawable = drawableOf(w.window);
  ASSERT_NE(drawable, nullptr);
  drawable->device.hasFocus = static_cast<uint8_t>(c.before);
  drawable->device.needsUpdate = 0;
  const uint32_t invalidations = ztplat::user32InvalidateCount(w.window);

  WPARAM wParam = c.wParamIsChild ? reinterpret_cast<WPARAM>(child) : c.wParam;
  SendMessageA(w.window, c.message, wParam, 0);
  EXPECT_EQ(drawable->device.hasFocus, c.hasFocus);
  EXPECT_EQ(drawable->device.needsUpdate, c.hasFocus && c.invalidates ? 1 : 0);
  EXPECT_EQ(ztplat::user32InvalidateCount(w.window), invalidations + (c.invalidates ? 1 : 0));

  ASSERT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_TRUE(icdDeleteContext(handle));
  DestroyWindow(child);
  closeWindow(w);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FocusMessages,
    ::testing::Values(FocusCase{"KillFocus", WM_KILLFOCUS, false, 0, 1, 0, false},
                      FocusCase{"CancelMode", WM_CANCELMODE, false, 0, 1, 0, false},
                      FocusCase{"InitMenuPopup", WM_INITMENUPOPUP, false, 0, 1, 0, false},
                      // Focus moving to the window's own child stays in the window.
                      FocusCase{"KillFocusToChild", WM_KILLFOCUS, true, 0, 1, 1, false},
                      FocusCase{"SetFocus", WM_SETFOCUS, false, 0, 0, 1, true},
                      FocusCase{"UninitMenuPopup", WM_UNINITMENUPOPUP, false, 0, 0, 1, true},
                      FocusCase{"NcActivate", WM_NCACTIVATE, false, 1, 0, 1, true},
                      // Deactivation of the caption is no focus gain.
                      FocusCase{"NcDeactivate", WM_NCACTIVATE, false, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

TEST_F(MessageHooks, DisplayAndPowerEventsReachTheDisplaySource) {
  TestWindow w = makeWindow(kFormatA);
  uint32_t handle = icdCreateLayerContext(w.hdc, 0);
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  IcdDrawable* drawable = drawableOf(w.window);
  ASSERT_NE(drawable, nullptr);
  AdapterRecord* adapter = drawable->device.adapterRecord;
  const int32_t source = drawable->device.displaySource;
  ASSERT_NE(adapter, nullptr);

  // A mode change seen by the hook makes the drawable follow the new depth.
  ztplat::DisplayMode mode = ztplat::user32Displays()[0].current;
  mode.bitsPerPixel = 16;
  ASSERT_TRUE(ztplat::user32SetDisplayMode(0, mode));
  EXPECT_EQ(adapter->sources[source].bitsPerPixel, 16u);
  EXPECT_EQ(drawable->device.visual.redMask, 0xF800u);
  EXPECT_EQ(drawable->device.visual.greenMask, 0x7E0u);
  EXPECT_EQ(drawable->device.visual.blueMask, 0x1Fu);

  const struct {
    WPARAM event;
    uint32_t power;
  } powerCases[] = {{PBT_APMSUSPEND, 4}, {PBT_APMRESUMESUSPEND, 7}, {PBT_APMSUSPEND, 4},
                    {PBT_APMRESUMEAUTOMATIC, 7}, {0x8013 /* another event */, 7}};
  for (const auto& p : powerCases) {
    SendMessageA(w.window, WM_POWERBROADCAST, p.event, 0);
    EXPECT_EQ(adapter->sources[source].power, p.power) << p.event;
  }

  ASSERT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_TRUE(icdDeleteContext(handle));
  closeWindow(w);
}

int32_t gCaptures = 0;
int32_t countCapture(DrawableDevice*) {
  ++gCaptures;
  return 0;  // the driver's own capture is not wanted
}

TEST_F(MessageHooks, PrintScreenKeyReachesTheDrawablesCapture) {
  TestWindow w = makeWindow(kFormatA);
  uint32_t handle = icdCreateLayerContext(w.hdc, 0);
  ASSERT_NE(makeCurrent(w.hdc, handle), nullptr);
  IcdDrawable* drawable = drawableOf(w.window);
  ASSERT_NE(drawable, nullptr);
  drawable->device.ops.capture = countCapture;
  gCaptures = 0;

  const struct {
    UINT message;
    WPARAM key;
    int captures;
  } keys[] = {{WM_KEYUP, VK_SNAPSHOT, 1}, {WM_KEYDOWN, VK_SNAPSHOT, 1}, {WM_KEYUP, 'A', 1}, {WM_KEYUP, VK_SNAPSHOT, 2}};
  for (const auto& k : keys) {
    PostMessageA(w.window, k.message, k.key, 0);
    ztplat::user32PumpMessages();
    EXPECT_EQ(gCaptures, k.captures) << k.message << " " << k.key;
  }

  ASSERT_TRUE(icdDrvReleaseContext(handle));
  EXPECT_TRUE(icdDeleteContext(handle));
  closeWindow(w);
}

}  // namespace
}  // namespace zticd
