// Context creation and deletion: handles, the failure table, deletion rules.
#include "dispatch/gl_entry_decls.h"
#include "icd/mtq_startup.h"
#include "icd/wgl_make_current.h"
#include "wgl_context_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

TEST_F(WglContextTest, HandlesCountUpAndAreNeverReused) {
  HWND window = makeWindow();
  const uint32_t first = makeContext(window);
  const uint32_t second = makeContext(window);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(icdContextCount, 2);
  ASSERT_TRUE(icdDeleteContext(second));
  const uint32_t third = makeContext(window);
  EXPECT_EQ(third, 3u);  // the freed number is not handed out again
  EXPECT_EQ(icdFindContext(second), nullptr);
  ASSERT_NE(icdFindContext(third), nullptr);
  EXPECT_EQ(icdFindContext(0), &dummyContext);

  IcdContext* context = icdFindContext(first);
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->glContext, nullptr);
  EXPECT_EQ(context->isCurrent, 0);
  EXPECT_EQ(context->ownerThread, kNoOwnerThread);
  EXPECT_EQ(context->pixelFormat, 50);  // the window's format
  EXPECT_NE(context->hdc, nullptr);  // its own DC
  EXPECT_EQ(context->glContext->services.icdContext, context);
  EXPECT_EQ(context->visual.doubleBuffer, 1u);
  EXPECT_EQ(icdServiceTableTemplate.icdContext, nullptr);
}

TEST_F(WglContextTest, CreationFailuresReportTheirCodeAndLeaveNoContext) {
  HWND plain = makeWindow(0);
  HWND unknownFormat = makeWindow(9999);
  HDC metafile = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(ztplat::gdiSetDcPixelFormat(metafile, 1));
  struct Case {
    const char* what;
    HDC dc;
    uint32_t error;
  } cases[] = {
      {"no pixel format", GetDC(plain), 2000},
      {"format the adapter does not describe", GetDC(unknownFormat), 2000},
      {"unknown DC", reinterpret_cast<HDC>(0x7777), 2000},
      {"neither window nor memory DC", metafile, 0xC0000000u},
  };
  const auto before = ztplat::user32Counts().dcs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(icdCreateLayerContext(c.dc, 0), 0u);
    EXPECT_EQ(lastError(), systemError(c.error));
  }
  EXPECT_EQ(icdContextCount, 0);
  EXPECT_EQ(dummyContext.next, nullptr);
  EXPECT_EQ(ztplat::user32Counts().dcs, before);  // no own DC left behind
  // A creation that failed after taking its number does not give it back.
  EXPECT_EQ(makeContext(makeWindow()), 2u);
}

TEST_F(WglContextTest, MemoryDcContextGetsItsOwnCompatibleDc) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  ASSERT_TRUE(ztplat::gdiSetDcPixelFormat(memory, 1));
  const auto before = ztplat::user32Counts().dcs;
  const uint32_t handle = icdCreateLayerContext(memory, 0);
  ASSERT_NE(handle, 0u);
  IcdContext* context = icdFindContext(handle);
  EXPECT_NE(context->hdc, memory);
  EXPECT_EQ(GetObjectType(context->hdc), static_cast<DWORD>(OBJ_MEMDC));
  EXPECT_EQ(ztplat::user32Counts().dcs, before + 1);
  ASSERT_TRUE(icdDeleteContext(handle));
  EXPECT_EQ(ztplat::user32Counts().dcs, before);  // DeleteDC of its own DC
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

TEST_F(WglContextTest, DeletionRules) {
  HWND window = makeWindow();
  const uint32_t handle = makeContext(window);
  SetLastError(0);
  for (uint32_t bad : {0u, 77u}) {
    EXPECT_FALSE(icdDeleteContext(bad));
    EXPECT_EQ(lastError(), systemError(6));
  }
  // Current on another thread: refused without an error code.
  IcdContext* context = icdFindContext(handle);
  context->isCurrent = 1;
  context->ownerThread = GetCurrentThreadId() + 1;
  SetLastError(0);
  EXPECT_FALSE(icdDeleteContext(handle));
  EXPECT_EQ(lastError(), 0u);
  context->isCurrent = 0;
  context->ownerThread = kNoOwnerThread;

  multithreadResetPending = 0;
  ASSERT_TRUE(icdDeleteContext(handle));
  EXPECT_EQ(icdContextCount, 0);
  EXPECT_EQ(multithreadResetPending, 1u);  // the last context went
  EXPECT_FALSE(icdDeleteContext(handle));
}

// A context deleted with vertices still in its batch, and a texture bound
// whose unbinding flushes: the batch is left by a glBegin without glEnd, or
// kept open after glEnd, and the context is deleted current (its release
// flushes) or by the process detach (whose release does not). Deleting
// frees the state a flush would draw with; nothing may reach it.
TEST_F(WglContextTest, DeletingAContextWithVerticesInItsBatchDrawsThroughNothingFreed) {
  struct Case {
    const char* what;
    bool closePrimitive;
    bool atProcessDetach;
    uint32_t modeBefore;  // the batch's DeferredMode before the deletion
  } cases[] = {
      {"open primitive, deleted current", false, false, 1},
      {"batch kept open, deleted current", true, false, 3},
      {"open primitive, process detach", false, true, 1},
      {"batch kept open, process detach", true, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND window = makeWindow();
    const uint32_t handle = makeContext(window);
    ASSERT_NE(handle, 0u);
    HDC dc = GetDC(window);
    ASSERT_NE(icdDrvSetContext(dc, handle, [](const GlDispatchTable*) {}), nullptr);
    zticd::glBindTexture(GL_TEXTURE_2D, 5);
    zticd::glBegin(GL_TRIANGLES);
    zticd::glVertex3f(0.0f, 0.0f, 0.0f);
    zticd::glVertex3f(1.0f, 0.0f, 0.0f);
    zticd::glVertex3f(0.0f, 1.0f, 0.0f);
    if (c.closePrimitive) zticd::glEnd();
    ASSERT_EQ(icdFindContext(handle)->glContext->batch.DeferredMode, c.modeBefore);
    if (c.atProcessDetach) {
      EXPECT_TRUE(icdDeleteAllContexts());
    } else {
      EXPECT_TRUE(icdDeleteContext(handle));
    }
    EXPECT_EQ(icdFindContext(handle), nullptr);
    EXPECT_EQ(icdContextCount, 0);
    EXPECT_EQ(gcCurrent(), dummyGlContext);
    ReleaseDC(window, dc);
  }
}

TEST_F(WglContextTest, ProcessDetachDeletesEveryContext) {
  HWND window = makeWindow();
  makeContext(window);
  makeContext(window);
  EXPECT_TRUE(icdDeleteAllContexts());
  EXPECT_EQ(dummyContext.next, nullptr);
  EXPECT_EQ(icdContextCount, 0);
}

}  // namespace
}  // namespace zticd_test
