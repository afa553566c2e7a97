// The client driver as an application meets it, through the runtime: a
// window with a chosen pixel format, contexts made current, GL calls, swaps
// and their present requests, wglGetProcAddress, deletion while current,
// and the window messages the driver's hooks follow (display-mode changes,
// Print Screen). What the driver keeps is read from its own records.
#include <windows.h>

#include <GL/gl.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "driver_symbols.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "dispatch/gl_extension_table.h"
#include "runtime_test_support.h"
#include "win32/user32_control.h"

namespace ztplat {
// The runtime's context-to-handle map (callback 2), exported for tests.
extern "C" DWORD_PTR WINAPI runtimeDriverContextHandle(HGLRC context);
}  // namespace ztplat

namespace {

constexpr int kGetErrorSlot = 261;
constexpr UINT kWindowWidth = 200;
constexpr UINT kWindowHeight = 100;

uint32_t word(const uint8_t* bytes, int index) {
  uint32_t value = 0;
  memcpy(&value, bytes + index * 4, sizeof value);
  return value;
}

class EndToEnd : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << ztplat::runtimeLastLoadError();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtEndToEnd";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "ZtEndToEnd", "end to end", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 30,
                              kWindowWidth, kWindowHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    hdc_ = GetDC(window_);
    // What an application asks for: a double-buffered RGBA window format
    // with depth, chosen by GDI among the driver's formats.
    PIXELFORMATDESCRIPTOR request = {};
    request.nSize = sizeof request;
    request.nVersion = 1;
    request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    request.iPixelType = PFD_TYPE_RGBA;
    request.cColorBits = 32;
    request.cDepthBits = 24;
    const int format = ChoosePixelFormat(hdc_, &request);
    ASSERT_GT(format, 0);
    ASSERT_TRUE(SetPixelFormat(hdc_, format, &request));
    ASSERT_EQ(GetPixelFormat(hdc_), format);
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    for (HGLRC context : contexts_) wglDeleteContext(context);
    if (hdc_) ReleaseDC(window_, hdc_);
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
  }

  HGLRC createContext() {
    HGLRC context = wglCreateContext(hdc_);
    EXPECT_NE(context, nullptr) << std::hex << GetLastError();
    if (context) contexts_.push_back(context);
    return context;
  }
  void forget(HGLRC context) { std::erase(contexts_, context); }

  // The driver's records behind a runtime context and the window.
  static zticd::IcdContext* driverContext(HGLRC context) {
    const DWORD_PTR handle = ztplat::runtimeDriverContextHandle(context);
    auto* head = static_cast<zticd::IcdContext*>(driverSymbol("_ZN5zticd12dummyContextE"));
    for (zticd::IcdContext* c = head ? head->next : nullptr; c; c = c->next)
      if (c->handle == handle) return c;
    return nullptr;
  }
  zticd::IcdDrawable* driverDrawable() const {
    auto* head = static_cast<zticd::IcdDrawable*>(driverSymbol("_ZN5zticd12nullDrawableE"));
    for (zticd::IcdDrawable* d = head ? head->next : nullptr; d; d = d->next)
      if (d->window == window_) return d;
    return nullptr;
  }

  HWND window_ = nullptr;
  HDC hdc_ = nullptr;
  std::vector<HGLRC> contexts_;
};

TEST_F(EndToEnd, TheRuntimeHandsItsCallbacksOverWhenItLoadsTheDriver) {
  // Nothing has been swapped or presented: the driver has callback 2 already.
  auto* contextHandle = static_cast<void**>(driverSymbol("_ZN5zticd23icdRuntimeContextHandleE"));
  ASSERT_NE(contextHandle, nullptr);
  EXPECT_EQ(*contextHandle, reinterpret_cast<void*>(&ztplat::runtimeDriverContextHandle));

  // The runtime's handles keep counting over a reload while the driver's
  // start again, so the two differ: a creation with attributes must map its
  // share context through the callback to find it.
  ASSERT_NE(createContext(), nullptr);
  ASSERT_TRUE(ztplat::runtimeUnloadDriver());
  contexts_.clear();
  ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr);
  HGLRC share = createContext();
  ASSERT_NE(share, nullptr);
  ASSERT_NE(ztplat::runtimeDriverContextHandle(share), reinterpret_cast<DWORD_PTR>(share));
  ASSERT_TRUE(wglMakeCurrent(hdc_, share));
  using CreateAttribs = HGLRC(WINAPI*)(HDC, HGLRC, const int*);
  auto createAttribs = ztplat::runtimeProcAs<CreateAttribs>(wglGetProcAddress("wglCreateContextAttribsARB"));
  ASSERT_NE(createAttribs, nullptr);
  const int attributes[] = {0x2091 /* major version */, 2, 0x2092 /* minor version */, 1, 0};
  HGLRC shared = createAttribs(hdc_, share, attributes);
  ASSERT_NE(shared, nullptr) << std::hex << GetLastError();
  contexts_.push_back(shared);
  zticd::IcdContext* record = driverContext(shared);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->sharedAtCreation, 1);
}

TEST_F(EndToEnd, AnApplicationDrawsThroughTheDriverAndPresentsOnce) {
  HGLRC context = createContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context));
  EXPECT_EQ(wglGetCurrentContext(), context);
  EXPECT_EQ(wglGetCurrentDC(), hdc_);

  // The thread's GL entry points now jump into the driver's table.
  const ztplat::RuntimeClientTable* table = ztplat::runtimeClientTableInForce();
  ASSERT_NE(table, ztplat::runtimeNoopTable());
  EXPECT_TRUE(inDriver(reinterpret_cast<const void*>(table->slots[kGetErrorSlot])));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  zticd::IcdDrawable* drawable = driverDrawable();
  ASSERT_NE(drawable, nullptr);
  zticd::IcdContext* record = driverContext(context);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->drawDrawable, drawable);

  ztplat::runtimeClearPresentLog();
  EXPECT_TRUE(SwapBuffers(hdc_));
  ztplat::RuntimePresentRecord log[2] = {};
  ASSERT_EQ(ztplat::runtimePresentLog(log, 2), 1u);
  const ztplat::RuntimePresentRecord& present = log[0];
  EXPECT_EQ(present.hdc, hdc_);
  EXPECT_EQ(present.threadId, GetCurrentThreadId());
  EXPECT_TRUE(present.result);
  const zticd::AdapterRecord* adapter = drawable->device.adapterRecord;
  ASSERT_NE(adapter, nullptr);
  // version, reserved, adapter LUID, token, two reserved words, window size
  EXPECT_EQ(word(present.request, 0), 2u);
  EXPECT_EQ(word(present.request, 1), 0u);
  EXPECT_EQ(word(present.request, 2), adapter->luid[0]);
  EXPECT_EQ(word(present.request, 3), adapter->luid[1]);
  EXPECT_NE(word(present.request, 4), 0u);
  EXPECT_EQ(word(present.request, 5), 0u);
  EXPECT_EQ(word(present.request, 6), 0u);
  EXPECT_EQ(word(present.request, 7), kWindowWidth);
  EXPECT_EQ(word(present.request, 8), kWindowHeight);

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(ztplat::runtimeClientTableInForce(), ztplat::runtimeNoopTable());
}

TEST_F(EndToEnd, TwoContextsOnOneWindowAreDrainedWithOnePresent) {
  HGLRC first = createContext();
  HGLRC second = createContext();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, first));

  HANDLE bound = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE swapped = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  BOOL madeCurrent = FALSE;
  GLenum afterSwap = GL_INVALID_OPERATION;
  std::function<void()> secondThread = [&] {
    madeCurrent = wglMakeCurrent(hdc_, second);
    SetEvent(bound);
    WaitForSingleObject(swapped, INFINITE);
    afterSwap = glGetError();
    wglMakeCurrent(nullptr, nullptr);
  };
  HANDLE other = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
      },
      &secondThread, 0, nullptr);
  ASSERT_NE(other, nullptr);
  WaitForSingleObject(bound, INFINITE);
  ASSERT_TRUE(madeCurrent);

  zticd::IcdDrawable* drawable = driverDrawable();
  ASSERT_NE(drawable, nullptr);
  int drawing = 0;
  for (zticd::IcdContext* c = drawable->drawContexts; c; c = c->drawLink) ++drawing;
  EXPECT_EQ(drawing, 2);

  ztplat::runtimeClearPresentLog();
  EXPECT_TRUE(SwapBuffers(hdc_));
  EXPECT_EQ(ztplat::runtimePresentLog(nullptr, 0), 1u);
  SetEvent(swapped);
  WaitForSingleObject(other, INFINITE);
  CloseHandle(other);
  CloseHandle(bound);
  CloseHandle(swapped);
  // Both contexts go on working after the swap.
  EXPECT_EQ(afterSwap, static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(EndToEnd, GetProcAddressGivesCoreNamesAndAliasesOnlyWithAContext) {
  struct Case {
    const char* name;
    bool given;
  };
  const Case cases[] = {
      {"glUseProgram", true},  // OpenGL 2.0
      {"glActiveTexture", true},
      {"wglGetExtensionsStringARB", true},
      {"glNoSuchFunction", false},
      {"gl", false},
      {"g", false},
      {"", false},
      {nullptr, false},
  };
  // Without a current context the driver is not asked: nothing is given out.
  for (const Case& c : cases) EXPECT_EQ(wglGetProcAddress(c.name), nullptr) << (c.name ? c.name : "null");

  HGLRC context = createContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context));
  for (const Case& c : cases) {
    PROC proc = wglGetProcAddress(c.name);
    EXPECT_EQ(proc != nullptr, c.given) << (c.name ? c.name : "null");
    if (proc) EXPECT_TRUE(inDriver(reinterpret_cast<const void*>(proc))) << c.name;
  }

  // An extension's alias of a core function is given out while the back end
  // has enabled that extension for the adapter, and reaches the function of
  // its core name.
  auto* extensions = static_cast<zticd::GlExtensionRecord*>(driverSymbol("_ZN5zticd16gcExtensionTableE"));
  ASSERT_NE(extensions, nullptr);
  zticd::GlExtensionRecord& multitexture = extensions[6];
  ASSERT_STREQ(multitexture.name, "GL_ARB_multitexture");
  const uint8_t enabled = multitexture.enabled;
  for (uint8_t on : {1, 0}) {
    multitexture.enabled = on;
    PROC alias = wglGetProcAddress("glActiveTextureARB");
    EXPECT_EQ(alias, on ? wglGetProcAddress("glActiveTexture") : nullptr) << "enabled " << int{on};
  }
  multitexture.enabled = enabled;
}

TEST_F(EndToEnd, DeletingTheCurrentContextLeavesTheThreadWithoutATable) {
  HGLRC context = createContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context));
  ASSERT_NE(ztplat::runtimeInstalledClientTable(), nullptr);
  zticd::IcdDrawable* drawable = driverDrawable();
  ASSERT_NE(drawable, nullptr);

  EXPECT_TRUE(wglDeleteContext(context));
  forget(context);
  // At once, before the thread asks the runtime anything: its GL calls run
  // the no-op table, and the driver keeps no binding of the context.
  EXPECT_EQ(ztplat::runtimeInstalledClientTable(), nullptr);
  EXPECT_EQ(ztplat::runtimeClientTableInForce(), ztplat::runtimeNoopTable());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(drawable->drawContexts, nullptr);
  EXPECT_EQ(drawable->device.refCount, 1);
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetProcAddress("glUseProgram"), nullptr);
}

TEST_F(EndToEnd, ADisplayModeChangeReachesTheDriversHookAndChangesTheVisual) {
  HGLRC context = createContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context));
  zticd::IcdDrawable* drawable = driverDrawable();
  ASSERT_NE(drawable, nullptr);
  EXPECT_EQ(drawable->device.visual.colorBits, 32u);

  struct Case {
    uint32_t bitsPerPixel;
    uint32_t red, green, blue, redMask, greenMask, blueMask;
  };
  const Case cases[] = {
      {16, 5, 6, 5, 0xF800, 0x07E0, 0x001F},
      {32, 8, 8, 8, 0xFF0000, 0x00FF00, 0x0000FF},
  };
  const ztplat::DisplayMode current = ztplat::user32Displays()[0].current;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitsPerPixel);
    // The user's mode change sends WM_DISPLAYCHANGE to this thread's window,
    // where the driver's window-procedure hook sees it.
    ASSERT_TRUE(ztplat::user32SetDisplayMode(
        0, ztplat::DisplayMode{current.width, current.height, c.bitsPerPixel, current.frequency}));
    ztplat::user32PumpMessages();
    const zticd::Visual& v = drawable->device.visual;
    EXPECT_EQ(v.colorBits, c.bitsPerPixel);
    EXPECT_EQ(v.redBits, c.red);
    EXPECT_EQ(v.greenBits, c.green);
    EXPECT_EQ(v.blueBits, c.blue);
    EXPECT_EQ(v.redMask, c.redMask);
    EXPECT_EQ(v.greenMask, c.greenMask);
    EXPECT_EQ(v.blueMask, c.blueMask);
    EXPECT_EQ(drawable->device.adapterRecord->sources[drawable->device.displaySource].bitsPerPixel,
              c.bitsPerPixel);
    // The context goes on working in the new mode.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

int32_t refuseCapture(zticd::DrawableDevice*) { return 0; }

TEST_F(EndToEnd, PrintScreenFillsTheClipboardWhenTheCaptureAsksForIt) {
  HGLRC context = createContext();
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(hdc_, context));
  zticd::IcdDrawable* drawable = driverDrawable();
  ASSERT_NE(drawable, nullptr);
  ASSERT_NE(drawable->device.ops.capture, nullptr);
  ztplat::user32FillScreen(RECT{0, 0, 4, 4}, 0x00123456);

  struct Case {
    const char* what;
    bool refuse;  // the back end's capture answers 0: it captured by itself
    bool filled;
  };
  const Case cases[] = {{"capture answers 0", true, false}, {"capture answers 1", false, true}};
  const auto askedCapture = drawable->device.ops.capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawable->device.ops.capture = c.refuse ? refuseCapture : askedCapture;
    const uint32_t setBefore = ztplat::user32Clipboard().setCount;
    // The key's release goes through the thread's message queue, where the
    // driver's get-message hook sees it.
    ASSERT_TRUE(PostMessageA(window_, WM_KEYUP, VK_SNAPSHOT, 0));
    ztplat::user32PumpMessages();
    const ztplat::ClipboardContent clipboard = ztplat::user32Clipboard();
    EXPECT_EQ(clipboard.setCount, setBefore + (c.filled ? 1 : 0));
    EXPECT_EQ(clipboard.hasBitmap, c.filled);
    if (c.filled) {
      EXPECT_EQ(clipboard.bitmapWidth, GetSystemMetrics(SM_CXVIRTUALSCREEN));
      EXPECT_EQ(clipboard.bitmapHeight, GetSystemMetrics(SM_CYVIRTUALSCREEN));
      ASSERT_FALSE(clipboard.bitmapPixels.empty());
      EXPECT_EQ(clipboard.bitmapPixels[0], 0x00123456u);
    }
  }
  drawable->device.ops.capture = askedCapture;
}

}  // namespace
