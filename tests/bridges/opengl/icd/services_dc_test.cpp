// The DC services of the service table: which DC a context draws with, and
// which DCs a release deletes.
#include "context/icd_services.h"
#include "icd/wgl_registry.h"
#include "wgl_context_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

class ServicesDcTest : public WglContextTest {};

TEST_F(ServicesDcTest, WindowDcWhileTheWindowLivesThenADisplayDc) {
  HWND window = makeWindow();
  HDC windowDc = GetDC(window);
  uint32_t handle = icdCreateLayerContext(windowDc, 0);
  ASSERT_NE(handle, 0u);
  IcdContext* context = icdFindContext(handle);
  ASSERT_NE(context, nullptr);
  const uint32_t dcsBefore = ztplat::user32Counts().dcs;

  // The context's own DC belongs to a live window: it is handed out, and a
  // release leaves it alone.
  HDC dc = icdGetDC(context);
  EXPECT_EQ(dc, context->hdc);
  icdReleaseDC(context, dc);
  EXPECT_NE(GetObjectType(context->hdc), 0u);
  EXPECT_EQ(ztplat::user32Counts().dcs, dcsBefore);

  // Once the window is gone, a DC of the first display device stands in, and
  // the release deletes exactly that one.
  ReleaseDC(window, windowDc);
  DestroyWindow(window);
  const uint32_t dcsAfterDestroy = ztplat::user32Counts().dcs;
  HDC display = icdGetDC(context);
  ASSERT_NE(display, nullptr);
  EXPECT_NE(display, context->hdc);
  EXPECT_EQ(ztplat::gdiDcDisplayDevice(display), ztplat::user32Displays()[0].name);
  EXPECT_EQ(ztplat::user32Counts().dcs, dcsAfterDestroy + 1);
  icdReleaseDC(context, display);
  EXPECT_EQ(ztplat::user32Counts().dcs, dcsAfterDestroy);
  icdReleaseDC(context, nullptr);  // nothing to release
  EXPECT_TRUE(icdDeleteContext(handle));
}

TEST_F(ServicesDcTest, DrawWindowNeedsADrawDrawableAndTheRuntimeCountsTheFormats) {
  HWND window = makeWindow();
  uint32_t handle = makeContext(window);
  IcdContext* context = icdFindContext(handle);
  ASSERT_NE(context, nullptr);
  // Not current anywhere: no draw drawable, so no draw window.
  EXPECT_EQ(icdGetDrawWindow(context->glContext), nullptr);
  EXPECT_EQ(icdGetDrawWindow(nullptr), nullptr);
  // The runtime, which start-up loaded with the kernel thunks, counts the
  // formats: the adapter's 360 on a 32-bit display and the system's 4
  // generic ones.
  HDC dc = GetDC(window);
  EXPECT_EQ(icdGetPixelFormatCount(dc), 364);
  ReleaseDC(window, dc);
  EXPECT_TRUE(icdDeleteContext(handle));
  DestroyWindow(window);
}

}  // namespace
}  // namespace zticd_test
