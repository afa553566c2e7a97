// Context creation, deletion and the runtime's callbacks by value: a
// layer-plane context's record, out of memory at creation, deleting every
// context with one current and stopping at a refusal, the callbacks that
// DrvSetCallbackProcs keeps, icdSetProcTable reaching the runtime, and
// icdFatalError's message.
#include <cstdlib>

#include "hw/device/hw_driver.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "wgl_context_test_support.h"
#include "wgl_make_current_support.h"
#include "win32/win32_control.h"

namespace zticd_test {
namespace {

using namespace zticd;

LAYERPLANEDESCRIPTOR gPlane;
bool gPlaneDescribable = true;
uint8_t describePlane(AdapterRecord*, int32_t, int32_t, int32_t, uint32_t, LAYERPLANEDESCRIPTOR* out) {
  *out = gPlane;
  return gPlaneDescribable ? 1 : 0;
}

class ContextValuesTest : public WglContextTest {
 protected:
  void SetUp() override {
    WglContextTest::SetUp();
    gPlaneDescribable = true;
    gPlane = LAYERPLANEDESCRIPTOR{};
    gPlane.nSize = sizeof(gPlane);
    gPlane.nVersion = 1;
    gPlane.dwFlags = 0x1000;  // a flag of the plane's own
    gPlane.iPixelType = PFD_TYPE_COLORINDEX;
    gPlane.cColorBits = 8;
    gPlane.cRedBits = 3;
    gPlane.cAccumBits = 0;
    gPlane.cDepthBits = 16;
    gPlane.cStencilBits = 4;
    gPlane.cAuxBuffers = 2;
    gPlane.crTransparent = 0x00ABCDEF;
  }
  void TearDown() override {
    for (AdapterRecord* adapter : hwOpenAdapters) {
      if (adapter && saved_) adapter->wglOps.describeLayerPlane = saved_;
    }
    ztplat::win32FailHeapAlloc(0);
    WglContextTest::TearDown();
  }
  void hookPlanes() {
    for (AdapterRecord* adapter : hwOpenAdapters) {
      if (!adapter) continue;
      saved_ = adapter->wglOps.describeLayerPlane;
      adapter->wglOps.describeLayerPlane = describePlane;
    }
  }
  uint8_t (*saved_)(AdapterRecord*, int32_t, int32_t, int32_t, uint32_t, LAYERPLANEDESCRIPTOR*) = nullptr;
};

// A context on layer plane 2: the record is rebuilt from the plane (size 40,
// version 1, flags | 0xA4, pixel type to auxiliary buffers copied, layer
// byte 2, visible mask = the transparent colour) and the process-wide plane
// range includes 2; a plane the adapter cannot describe: System Error 2000
// "wglCreateLayerContext".
TEST_F(ContextValuesTest, LayerPlaneContextTakesThePlanesRecord) {
  hookPlanes();
  HWND window = makeWindow();
  HDC dc = GetDC(window);
  icdLowestLayerPlane = 0;
  icdHighestLayerPlane = 0;
  const uint32_t handle = icdCreateLayerContext(dc, 2);
  ASSERT_NE(handle, 0u);
  const PIXELFORMATDESCRIPTOR& pfd = icdFindContext(handle)->pixelFormatRecord.descriptor;
  EXPECT_EQ(pfd.nSize, 40);
  EXPECT_EQ(pfd.nVersion, 1);
  EXPECT_EQ(pfd.dwFlags, 0x1000u | 0xA4u);
  EXPECT_EQ(pfd.iPixelType, PFD_TYPE_COLORINDEX);
  EXPECT_EQ(pfd.cColorBits, 8);
  EXPECT_EQ(pfd.cRedBits, 3);
  EXPECT_EQ(pfd.cDepthBits, 16);
  EXPECT_EQ(pfd.cStencilBits, 4);
  EXPECT_EQ(pfd.cAuxBuffers, 2);
  EXPECT_EQ(pfd.iLayerType, 2);
  EXPECT_EQ(pfd.dwVisibleMask, 0x00ABCDEFu);
  EXPECT_EQ(icdLowestLayerPlane, 0);
  EXPECT_EQ(icdHighestLayerPlane, 2);
  ASSERT_NE(icdCreateLayerContext(dc, -1), 0u);
  EXPECT_EQ(icdLowestLayerPlane, -1);

  gPlaneDescribable = false;
  const int32_t count = icdContextCount;
  SetLastError(0);
  EXPECT_EQ(icdCreateLayerContext(dc, 3), 0u);
  EXPECT_EQ(lastError(), systemError(2000));
  EXPECT_EQ(icdContextCount, count);
  ReleaseDC(window, dc);
}

// No memory for the context record: System Error 8 "wglCreateLayerContext".
TEST_F(ContextValuesTest, OutOfMemoryAtCreationIsSystemError8) {
  HWND window = makeWindow();
  HDC dc = GetDC(window);
  ztplat::win32FailHeapAlloc(1);
  SetLastError(0);
  EXPECT_EQ(icdCreateLayerContext(dc, 0), 0u);
  ztplat::win32FailHeapAlloc(0);
  EXPECT_EQ(lastError(), systemError(8));
  EXPECT_EQ(icdContextCount, 0);
  EXPECT_EQ(dummyContext.next, nullptr);
  ReleaseDC(window, dc);
}

int32_t refuseDestroy(GlContext*) { return 0; }

// Process detach: a context current on this thread loses it first (the
// thread's GL context becomes the dummy one); a GL context that refuses to
// go stops the loop with System Error 0xC0000000 "wglDeleteContext" and
// leaves it and the contexts behind it.
TEST_F(ContextValuesTest, DeleteAllContextsLosesCurrentAndStopsAtARefusal) {
  HWND window = makeWindow();
  HDC dc = GetDC(window);
  const uint32_t current = icdCreateLayerContext(dc, 0);
  ASSERT_NE(current, 0u);
  ASSERT_NE(icdDrvSetContext(dc, current, noteProcTable), nullptr);
  ASSERT_EQ(icdFindContext(current)->isCurrent, 1);
  ASSERT_TRUE(icdDeleteAllContexts());
  EXPECT_EQ(dummyContext.next, nullptr);
  EXPECT_EQ(icdContextCount, 0);
  EXPECT_EQ(ztCurrentTeb.glContext, dummyGlContext);

  // The list runs newest first or oldest first; the refusing context stops
  // the loop wherever it stands, and what follows it stays.
  const uint32_t first = icdCreateLayerContext(dc, 0);
  const uint32_t second = icdCreateLayerContext(dc, 0);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  IcdContext* head = dummyContext.next;
  ASSERT_NE(head, nullptr);
  GlContext* refusing = head->glContext;
  auto destroy = refusing->procs.destroy;
  refusing->procs.destroy = refuseDestroy;
  SetLastError(0);
  EXPECT_FALSE(icdDeleteAllContexts());
  EXPECT_EQ(lastError(), systemError(0xC0000000u));
  EXPECT_EQ(icdContextCount, 2);
  EXPECT_EQ(dummyContext.next, head);
  refusing->procs.destroy = destroy;
  EXPECT_TRUE(icdDeleteAllContexts());
  EXPECT_EQ(icdContextCount, 0);
  ReleaseDC(window, dc);
}

const GlDispatchTable* g_installed;
int g_installCalls;
void installTable(const GlDispatchTable* table) {
  g_installed = table;
  ++g_installCalls;
}
void runtimeCallback0() {}
void runtimeCallback1() {}
uint32_t runtimeCallback2(HGLRC) { return 0; }
void runtimeCallback3() {}
BOOL runtimeCallback4(HDC, const void*) { return TRUE; }

// DrvSetCallbackProcs keeps callbacks 2 (context handle) and 4 (present
// buffers) of the runtime's array; callbacks past the count are 0.
TEST_F(ContextValuesTest, SetCallbackProcsKeepsCallbacksTwoAndFour) {
  // Through void (*)(), the one function type every other converts to.
  auto proc = [](auto function) { return reinterpret_cast<PROC>(reinterpret_cast<void (*)()>(function)); };
  const PROC procs[5] = {proc(runtimeCallback0), proc(runtimeCallback1), proc(runtimeCallback2),
                         proc(runtimeCallback3), proc(runtimeCallback4)};
  icdSetCallbackProcs(5, procs);
  EXPECT_EQ(reinterpret_cast<void*>(icdRuntimeContextHandle), reinterpret_cast<void*>(runtimeCallback2));
  EXPECT_EQ(reinterpret_cast<void*>(icdRuntimePresentBuffers), reinterpret_cast<void*>(runtimeCallback4));
  icdSetCallbackProcs(4, procs);
  EXPECT_EQ(reinterpret_cast<void*>(icdRuntimeContextHandle), reinterpret_cast<void*>(runtimeCallback2));
  EXPECT_EQ(icdRuntimePresentBuffers, nullptr);
  icdSetCallbackProcs(0, nullptr);
  EXPECT_EQ(icdRuntimeContextHandle, nullptr);
  EXPECT_EQ(icdRuntimePresentBuffers, nullptr);
}

// Service 7, icdSetProcTable, hands the table to the runtime's callback that
// make-current stored in the context, and does nothing without one.
TEST_F(ContextValuesTest, SetProcTableReachesTheRuntimesCallback) {
  HWND window = makeWindow();
  HDC dc = GetDC(window);
  const uint32_t handle = icdCreateLayerContext(dc, 0);
  ASSERT_NE(handle, 0u);
  ASSERT_NE(icdDrvSetContext(dc, handle, installTable), nullptr);
  IcdContext* context = icdFindContext(handle);
  GlContext* gc = context->glContext;
  const GlDispatchTable* table = reinterpret_cast<const GlDispatchTable*>(&g_installCalls);
  g_installed = nullptr;
  g_installCalls = 0;
  icdServiceTableTemplate.setProcTable(gc, table);
  EXPECT_EQ(g_installed, table);
  EXPECT_EQ(g_installCalls, 1);
  context->setProcTable = nullptr;
  icdServiceTableTemplate.setProcTable(gc, table);
  EXPECT_EQ(g_installCalls, 1);
  icdServiceTableTemplate.setProcTable(nullptr, table);
  EXPECT_EQ(g_installCalls, 1);
  icdDrvReleaseContext(handle);
  ReleaseDC(window, dc);
}

// Service 6, icdFatalError: "OGL ERR:" and the formatted text (no blank
// after the colon) go to the log, then the process ends.
TEST(FatalErrorTest, LogsOglErrAndTheTextThenEndsTheProcess) {
  EXPECT_DEATH(
      {
        setenv("ZT_DEBUG_OUTPUT", "1", 1);
        icdServiceTableTemplate.fatalError(nullptr, "cannot go on: %d", 5);
      },
      "OGL ERR:cannot go on: 5");
}

}  // namespace
}  // namespace zticd_test
