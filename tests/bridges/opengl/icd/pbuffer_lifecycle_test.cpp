// Pbuffer creation, its hidden window and drawable, its DCs, queries and
// destruction, and the class, window and registry entries a failure or a
// destruction must not leave behind.
#include "pbuffer_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// All cases run in one fixture against the same baseline_, so a window, class or list entry that
// one case leaves behind also fails the cases after it; the first trace that fails names the
// culprit.
TEST_F(PbufferTest, CreationFailuresReportTheirCodeAndLeaveNothingBehind) {
  struct Case {
    const char* what;
    int format, width, height;
    std::vector<int> attributes;
    uint32_t code;
  };
  const Case cases[] = {
      {"no pixel format", 0, 64, 32, {}, ERROR_INVALID_PIXEL_FORMAT},
      {"zero width", kGdiFormat, 0, 32, {}, ERROR_INVALID_DATA},
      {"negative height", kGdiFormat, 64, -1, {}, ERROR_INVALID_DATA},
      {"RGBA texture without target", kGdiFormat, 64, 32, {kWglTextureFormat, kWglTextureRgba}, ERROR_INVALID_DATA},
      {"RGB texture with no-texture target", kGdiFormat, 64, 32,
       {kWglTextureFormat, kWglTextureRgb, kWglTextureTarget, kWglNoTexture}, ERROR_INVALID_DATA},
      {"pixel format the adapter lacks", 999, 64, 32, {}, ERROR_INVALID_PIXEL_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is attribute and value pairs ended by a zero, so a case with no attributes still
    // passes a terminated list holding just that zero instead of a null pointer.
    std::vector<int> list = c.attributes;
    list.push_back(0);
    // Last error is sticky, so it is cleared before each call; otherwise the code of the previous
    // case could satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(wglCreatePbufferARB(nullptr, c.format, c.width, c.height, list.data()), nullptr);
    EXPECT_EQ(GetLastError(), lastErrorFor(c.code));
    ztplat::User32Counts now = ztplat::user32Counts();
    EXPECT_EQ(now.windows, baseline_.windows);
    EXPECT_EQ(now.classes, baseline_.classes);
    EXPECT_EQ(icdPbufferClassUses, 0);
    EXPECT_EQ(icdPbufferListHead(), nullptr);
  }
}

// The name clash has to surface as a memory error from the driver, and the use count may only rise
// once registration has worked. A count left at 1 here would make the creation at the end report
// 2.
TEST_F(PbufferTest, AWindowClassThatCannotBeRegisteredFailsTheCreationWithNoUseCounted) {
  // Another module holds the class name, so the driver cannot register it.
  WNDCLASSA squatter = {};
  // hInstance stays null here and is null again in the UnregisterClassA call below, so both calls
  // refer to the same class entry.
  squatter.lpfnWndProc = DefWindowProcA;
  squatter.lpszClassName = kPbufferClassName;
  ASSERT_NE(RegisterClassA(&squatter), 0);
  SetLastError(0);
  EXPECT_EQ(create(kGdiFormat), nullptr);
  EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_NOT_ENOUGH_MEMORY));
  EXPECT_EQ(icdPbufferClassUses, 0);
  EXPECT_EQ(ztplat::user32Counts().windows, baseline_.windows);
  EXPECT_TRUE(UnregisterClassA(kPbufferClassName, nullptr));

  // Once the name is free the next creation registers the class itself.
  HANDLE pbuffer = create(kGdiFormat);
  ASSERT_NE(pbuffer, nullptr);
  EXPECT_EQ(icdPbufferClassUses, 1);
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
}

// The adapters opened at process attach come with their pbuffer set-up, as
// they do with their pixel formats.
using OpenedAdapters = AttachedProcessTest;
TEST_F(OpenedAdapters, ComeWithTheirPbufferSetUp) {
  // Slots of hwOpenAdapters can be null and are skipped, so the adapters seen are counted; with
  // none open the loop would check nothing, and the final expectation turns that into a failure.
  int opened = 0;
  for (AdapterRecord* adapter : hwOpenAdapters) {
    if (!adapter) continue;
    ++opened;
    EXPECT_EQ(adapter->wglOps.pbufferSetup, &hwSetupPbufferSurfaces);
  }
  EXPECT_GT(opened, 0);
}

// Follows one successful creation through its layers: the registry record, the shared window
// class, the window, the drawable with its front surface, and last the values a caller can query.
TEST_F(PbufferTest, CreationBuildsAHiddenWindowAndAPbufferDrawableWithDefaults) {
  HANDLE pbuffer = create(kGdiFormat);
  ASSERT_NE(pbuffer, nullptr);
  PbufferRecord* r = record(pbuffer);
  ASSERT_NE(r, nullptr);
  // The handle given to the caller is the address of the record itself, which is why lookups
  // elsewhere in these tests must search for it before using it.
  EXPECT_EQ(r->handle, static_cast<HANDLE>(r));
  EXPECT_EQ(r->pixelFormat, kGdiFormat);
  EXPECT_EQ(icdPbufferClassUses, 1);
  EXPECT_EQ(ztplat::user32Counts().classes, baseline_.classes + 1);

  ASSERT_TRUE(IsWindow(r->window));
  // The style is WS_POPUP (0x80000000) plus WS_DISABLED (0x08000000). WS_VISIBLE (0x10000000) is
  // missing, which keeps the window hidden, and there is no border or caption, so the client area
  // below equals the full 64 x 32.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(r->window, GWL_STYLE)), 0x88000000u);
  RECT client = {};
  ASSERT_TRUE(GetClientRect(r->window, &client));
  EXPECT_EQ(client.right - client.left, 64);
  EXPECT_EQ(client.bottom - client.top, 32);

  IcdDrawable* drawable = drawableOf(pbuffer);
  ASSERT_NE(drawable, nullptr);
  EXPECT_EQ(r->drawable, drawable);
  EXPECT_EQ(drawable->device.kind, kDrawablePbuffer);
  // The pbuffer's own hold on its drawable is the one reference here. Texture bindings add to it,
  // and their tests count up from this 1.
  EXPECT_EQ(drawable->device.refCount, 1);
  EXPECT_EQ(drawable->width, 64);
  EXPECT_EQ(drawable->height, 32);
  // The window's own DC is recorded once; the back end made the
  // drawable's front surface at the pbuffer's size.
  EXPECT_EQ(dcEntries(pbuffer), 1);
  // This holds only while repeated GetDC calls on the window return the same handle; the DC
  // functions depend on that to recognise a DC they have already recorded.
  EXPECT_EQ(r->dcList->hdc, GetDC(r->window));
  const SurfaceBufferDesc& front = drawable->device.surfaceBuffers[kSurfPbufferFront];
  ASSERT_NE(front.surface, nullptr);
  EXPECT_EQ(front.width, 64u);
  EXPECT_EQ(front.height, 32u);

  const struct {
    int attribute;
    int value;
  } defaults[] = {
      {kWglPbufferWidth, 64},          {kWglPbufferHeight, 32},        {kWglPbufferLost, 0},
      {kWglTextureFormat, kWglNoTexture}, {kWglTextureTarget, kWglNoTexture}, {kWglMipmapTexture, 0},
      {kWglMipmapLevel, 0},            {kWglCubeMapFace, kWglCubeMapPositiveX},
  };
  for (const auto& d : defaults) {
    // Several defaults are 0, so the variable starts at a value no attribute has; a query that
    // returned TRUE without writing would otherwise pass.
    int value = -12345;
    EXPECT_TRUE(wglQueryPbufferARB(pbuffer, d.attribute, &value)) << std::hex << d.attribute;
    EXPECT_EQ(value, d.value) << std::hex << d.attribute;
  }
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
}

TEST_F(PbufferTest, AttributesAreStoredOrForced) {
  struct Case {
    const char* what;
    std::vector<int> attributes;
    // These are the values read back after creation, not the ones requested. A mipmap request of 5
    // is stored as 1, and a 1D target given without a texture format is stored as kWglNoTexture
    // with mipmap 0.
    int format, target, mipmap;
    uint32_t lastError;  // 0: none reported
  };
  const Case cases[] = {
      {"RGBA 2D mipmapped", {kWglTextureFormat, kWglTextureRgba, kWglTextureTarget, kWglTexture2D,
                             kWglMipmapTexture, 5},
       kWglTextureRgba, kWglTexture2D, 1, 0},
      {"largest is accepted", {kWglPbufferLargest, 1, kWglTextureFormat, kWglTextureRgb, kWglTextureTarget,
                               kWglTextureCubeMap},
       kWglTextureRgb, kWglTextureCubeMap, 0, 0},
      {"no texture forces target and mipmap", {kWglTextureTarget, kWglTexture1D, kWglMipmapTexture, 1},
       kWglNoTexture, kWglNoTexture, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    HANDLE pbuffer = create(kGdiFormat, c.attributes);
    ASSERT_NE(pbuffer, nullptr);
    // Forcing a target or mipmap setting is not an error: the creation succeeds and leaves last
    // error at the 0 set above.
    EXPECT_EQ(GetLastError(), c.lastError ? lastErrorFor(c.lastError) : 0u);
    int value = 0;
    EXPECT_TRUE(wglQueryPbufferARB(pbuffer, kWglTextureFormat, &value));
    EXPECT_EQ(value, c.format);
    EXPECT_TRUE(wglQueryPbufferARB(pbuffer, kWglTextureTarget, &value));
    EXPECT_EQ(value, c.target);
    EXPECT_TRUE(wglQueryPbufferARB(pbuffer, kWglMipmapTexture, &value));
    EXPECT_EQ(value, c.mipmap);
    EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
  }
}

// Requests the driver cannot honour make no pbuffer (and no window).
TEST_F(PbufferTest, UnknownAttributesFormatsAndOversizedRequestsFail) {
  struct Case {
    const char* what;
    std::vector<int> attributes;
    int width, height;
    uint32_t lastError;
  };
  // Each case is wrong in one respect: 0x1234 comes with a valid format and target, and 2049
  // passes the limit by one while the other side is small. In the huge case the product of both
  // sides wraps to 1 in 32 bits, so a limit applied to such a product would let it through; each
  // side has to be checked by itself.
  const Case cases[] = {
      {"unknown attribute", {0x1234, 1, kWglTextureFormat, kWglTextureRgb, kWglTextureTarget, kWglTexture1D}, 64, 32,
       ERROR_INVALID_DATA},
      {"unknown texture format", {kWglTextureFormat, 0x2099, kWglTextureTarget, kWglTexture2D}, 64, 32,
       ERROR_INVALID_DATA},
      {"wider than 2048", {}, 2049, 16, 1450},
      {"taller than 2048", {}, 16, 2049, 1450},
      {"huge", {}, 0x7FFFFFFF, 0x7FFFFFFF, 1450},
  };
  // One count taken before the loop is enough, since none of the failing requests may change it.
  const uint32_t windowsBefore = ztplat::user32Counts().windows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> list = c.attributes;
    list.push_back(0);
    SetLastError(0);
    EXPECT_EQ(wglCreatePbufferARB(nullptr, kGdiFormat, c.width, c.height, list.data()), nullptr);
    EXPECT_EQ(GetLastError(), lastErrorFor(c.lastError));
  }
  EXPECT_EQ(ztplat::user32Counts().windows, windowsBefore);

  // Asked for the largest available, an oversized request gets the maximum.
  const int largest[] = {kWglPbufferLargest, 1, 0};
  HANDLE pbuffer = wglCreatePbufferARB(nullptr, kGdiFormat, 5000, 2048, largest);
  // Each side is limited separately: the width 5000 comes down to 2048, and the height, already at
  // the maximum, stays 2048.
  ASSERT_NE(pbuffer, nullptr);
  int value = 0;
  EXPECT_TRUE(wglQueryPbufferARB(pbuffer, kWglPbufferWidth, &value));
  EXPECT_EQ(value, 2048);
  EXPECT_TRUE(wglQueryPbufferARB(pbuffer, kWglPbufferHeight, &value));
  EXPECT_EQ(value, 2048);
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
}

// The window and the driver can disagree about the format on purpose. GDI is given a number it
// knows, while the drawable keeps the real one for rendering.
TEST_F(PbufferTest, AFormatBeyondTheGdiFormatsSetsFormatOneOnTheWindow) {
  AdapterRecord* adapter = hwOpenAdapters[0];
  ASSERT_NE(adapter, nullptr);
  // With no description to fill in, the call serves for its return value, the number of formats.
  // The last argument is 1 for the formats GDI sees and 0 in the search below, which also has to
  // reach the formats after them.
  const int32_t gdiCount = adapter->wglOps.describePixelFormat(adapter, 0, 1, 0, nullptr, 1);
  int extra = 0;
  // Tries up to 199 numbers after the GDI count and stops at the first the adapter describes. The
  // assertion after the loop fails the test if the adapter has none.
  for (int f = gdiCount + 1; f < gdiCount + 200 && !extra; ++f) {
    ExtendedPixelFormat described = {};
    if (adapter->wglOps.describePixelFormat(adapter, 0, f, sizeof described, &described, 0)) extra = f;
  }
  ASSERT_NE(extra, 0);

  HANDLE pbuffer = create(extra);
  ASSERT_NE(pbuffer, nullptr);
  HDC dc = wglGetPbufferDCARB(pbuffer);
  EXPECT_EQ(ztplat::gdiDcPixelFormat(dc), 1);
  IcdDrawable* drawable = drawableOf(pbuffer);
  ASSERT_NE(drawable, nullptr);
  // Both driver-side views must give the real number although GDI reports 1 for the same DC; code
  // that asked GDI would work with the wrong format.
  EXPECT_EQ(drawable->pixelFormatRecord.formatNumber, extra);
  EXPECT_EQ(icdDcPixelFormat(dc), extra);
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));

  // A format GDI sees is set on the window as it is.
  pbuffer = create(3);
  ASSERT_NE(pbuffer, nullptr);
  EXPECT_EQ(ztplat::gdiDcPixelFormat(wglGetPbufferDCARB(pbuffer)), 3);
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
}

// The DC list is the record of what is handed out. Creation has already entered the window's DC,
// so the first two requests return that entry and the count stays at 1.
TEST_F(PbufferTest, DCsAreHandedOutOnceAndReleasedOnce) {
  HANDLE pbuffer = create(kGdiFormat);
  ASSERT_NE(pbuffer, nullptr);
  HDC first = wglGetPbufferDCARB(pbuffer);
  HDC second = wglGetPbufferDCARB(pbuffer);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(WindowFromDC(first), record(pbuffer)->window);
  EXPECT_EQ(dcEntries(pbuffer), 1);
  EXPECT_EQ(icdFindPbufferOfDC(first), record(pbuffer));

  EXPECT_EQ(wglReleasePbufferDCARB(pbuffer, first), 1);
  EXPECT_EQ(dcEntries(pbuffer), 0);
  SetLastError(0);
  // The first release removed the entry, so the same DC is now unknown to the pbuffer; the call
  // returns 0 and takes nothing else down.
  EXPECT_EQ(wglReleasePbufferDCARB(pbuffer, first), 0);
  EXPECT_EQ(GetLastError(), lastErrorFor(kErrorDcNotFound));

  // Handed out again after its release.
  EXPECT_EQ(wglGetPbufferDCARB(pbuffer), first);
  EXPECT_EQ(dcEntries(pbuffer), 1);
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
}

TEST_F(PbufferTest, UnknownHandlesAndAttributesAreRefused) {
  HANDLE pbuffer = create(kGdiFormat);
  ASSERT_NE(pbuffer, nullptr);
  // The address is valid but holds only an int, so the handle must be refused by comparing it with
  // the registered ones, not by reading a record through it.
  int bogus = 0;
  HANDLE unknown[] = {nullptr, &bogus};
  for (HANDLE h : unknown) {
    int value = 0;
    SetLastError(0);
    EXPECT_EQ(wglGetPbufferDCARB(h), nullptr);
    EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_INVALID_HANDLE));
    SetLastError(0);
    // The DC is a real one belonging to the live pbuffer, so the refusal can only come from the
    // handle.
    EXPECT_EQ(wglReleasePbufferDCARB(h, wglGetPbufferDCARB(pbuffer)), 0);
    EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(wglQueryPbufferARB(h, kWglPbufferWidth, &value));
    EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(wglDestroyPbufferARB(h));
    EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_INVALID_HANDLE));
  }
  // kWglPbufferLargest is accepted at creation but cannot be queried. The 99 shows that a refused
  // query leaves the caller's variable alone.
  int value = 99;
  SetLastError(0);
  EXPECT_FALSE(wglQueryPbufferARB(pbuffer, kWglPbufferLargest, &value));
  EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_INVALID_DATA));
  EXPECT_EQ(value, 99);
  // No place for the value: refused instead of a write through null.
  SetLastError(0);
  EXPECT_FALSE(wglQueryPbufferARB(pbuffer, kWglPbufferWidth, nullptr));
  EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_INVALID_DATA));
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
}

TEST_F(PbufferTest, DestructionTakesDownWindowDrawableDCsAndTheLastClassUse) {
  HANDLE a = create(kGdiFormat);
  HANDLE b = create(kGdiFormat);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(icdPbufferClassUses, 2);
  // The window and DC are read now because the record holding them goes away with the pbuffer;
  // afterwards the bare handles serve to look for leftovers.
  HWND windowA = record(a)->window;
  HDC dcA = wglGetPbufferDCARB(a);

  EXPECT_TRUE(wglDestroyPbufferARB(a));
  EXPECT_FALSE(IsWindow(windowA));
  EXPECT_EQ(icdFindDrawable(0, nullptr, windowA), nullptr);
  EXPECT_EQ(icdFindPbufferOfDC(dcA), nullptr);
  EXPECT_EQ(icdFindPbuffer(a), nullptr);
  // The class stays while another pbuffer uses it.
  EXPECT_EQ(icdPbufferClassUses, 1);
  EXPECT_EQ(ztplat::user32Counts().classes, baseline_.classes + 1);
  // A second destruction of the same handle must be refused like an unknown one and must not take
  // the class use that belongs to b.
  SetLastError(0);
  EXPECT_FALSE(wglDestroyPbufferARB(a));
  EXPECT_EQ(GetLastError(), lastErrorFor(ERROR_INVALID_HANDLE));

  EXPECT_TRUE(wglDestroyPbufferARB(b));
  EXPECT_EQ(icdPbufferClassUses, 0);
  ztplat::User32Counts now = ztplat::user32Counts();
  EXPECT_EQ(now.classes, baseline_.classes);
  EXPECT_EQ(now.windows, baseline_.windows);
  // dcA was never released by the test, so this count returns to the baseline only if the
  // destruction gave the DC back itself.
  EXPECT_EQ(now.dcs, baseline_.dcs);
}

TEST_F(PbufferTest, APbufferWhoseWindowWentAwayCanStillBeDestroyed) {
  HANDLE pbuffer = create(kGdiFormat);
  ASSERT_NE(pbuffer, nullptr);
  PbufferRecord* r = record(pbuffer);
  // The window is destroyed behind the pbuffer's back and the drawable
  // registry drops its drawable, as the window-destruction hook would.
  IcdDrawable* drawable = drawableOf(pbuffer);
  r->drawable = nullptr;
  icdWindowDestroyed(r->window, drawable);
  ASSERT_TRUE(DestroyWindow(r->window));

  // There is no window or drawable left to work on, yet the record must still be unlinked and the
  // class use returned, or the class would stay registered for good.
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
  EXPECT_EQ(icdFindPbuffer(pbuffer), nullptr);
  EXPECT_EQ(icdPbufferClassUses, 0);
  EXPECT_EQ(ztplat::user32Counts().classes, baseline_.classes);
}

TEST_F(PbufferTest, ADisplayModeChangeMarksThePbufferLost) {
  HANDLE pbuffer = create(kGdiFormat);
  ASSERT_NE(pbuffer, nullptr);
  int lost = -1;
  EXPECT_TRUE(wglQueryPbufferARB(pbuffer, kWglPbufferLost, &lost));
  EXPECT_EQ(lost, 0);

  std::vector<ztplat::DisplayDevice> displays = ztplat::user32Displays();
  ASSERT_FALSE(displays.empty());
  ztplat::DisplayMode other = displays[0].current;
  // Picks a mode that differs from the current one, the last such if there are several. With a
  // single mode nothing differs, and the assertion below stops the test instead of letting it
  // change nothing.
  for (const ztplat::DisplayMode& m : displays[0].modes)
    if (!(m == displays[0].current)) other = m;
  ASSERT_FALSE(other == displays[0].current);
  ASSERT_TRUE(ztplat::user32SetDisplayMode(0, other));
  IcdDrawable* drawable = drawableOf(pbuffer);
  ASSERT_NE(drawable, nullptr);
  // The mode is changed first and the handler called directly afterwards, with the adapter and
  // display source taken from the drawable so that the change applies to this pbuffer.
  icdHandleDisplayModeChange(drawable->device.adapterRecord, drawable->device.displaySource);

  // Being lost is a state, not a failure: the handle stays valid, so queries still succeed and the
  // pbuffer must still be destroyed.
  EXPECT_TRUE(wglQueryPbufferARB(pbuffer, kWglPbufferLost, &lost));
  EXPECT_EQ(lost, 1);
  EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));
}

TEST_F(PbufferTest, ProcessDetachDestroysThePbuffersLeftBehind) {
  // The handles are dropped deliberately, so the detach can reach both pbuffers only through the
  // driver's own list.
  ASSERT_NE(create(kGdiFormat), nullptr);
  ASSERT_NE(create(kGdiFormat), nullptr);
  markDetached();
  // On DLL_PROCESS_DETACH a null reserved argument means the library is being unloaded while the
  // process lives on, so windows and class must be removed here and not left to process exit.
  EXPECT_TRUE(icdDllMain(nullptr, DLL_PROCESS_DETACH, nullptr));
  EXPECT_EQ(icdPbufferListHead(), nullptr);
  EXPECT_EQ(icdPbufferClassUses, 0);
  ztplat::User32Counts now = ztplat::user32Counts();
  EXPECT_EQ(now.windows, baseline_.windows);
  EXPECT_EQ(now.classes, baseline_.classes);
}

}  // namespace
}  // namespace zticd_test
