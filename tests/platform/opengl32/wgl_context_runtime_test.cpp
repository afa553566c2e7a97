// The runtime's context functions over the real client driver: its own
// handles, never reused, and the driver's errors passed through.
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include "runtime_test_support.h"
#include "win32/user32_control.h"

namespace ztplat {
// The runtime's map from its context handles to the driver's (exported for
// the driver as its callback 2).
extern "C" DWORD_PTR WINAPI runtimeDriverContextHandle(HGLRC context);
}  // namespace ztplat

namespace {

// Gives each test a window DC that already has a pixel format, since wglCreateContext refuses a DC
// without one. The fixture holds no context of its own: each test creates its contexts from dc_
// and deletes them itself before TearDown releases the DC and resets the runtime.
class RuntimeContexts : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "RuntimeContexts";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "RuntimeContexts", "t", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    dc_ = GetDC(window_);
    // Sets format 1 straight on the DC, with no ChoosePixelFormat search.
    ASSERT_TRUE(ztplat::gdiSetDcPixelFormat(dc_, 1));
  }
  void TearDown() override {
    ReleaseDC(window_, dc_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
  }
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
};

TEST_F(RuntimeContexts, HandlesCountUpAndAreNeverReused) {
  HGLRC first = wglCreateContext(dc_);
  HGLRC second = wglCreateContext(dc_);
  ASSERT_NE(first, nullptr) << std::hex << GetLastError();
  ASSERT_NE(second, nullptr);
  // Handles are consecutive numbers: if first is N, second is N + 1 and third is N + 2, although
  // second was deleted before third was made.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second), reinterpret_cast<uintptr_t>(first) + 1);
  // The map gives a nonzero driver handle while the context lives and 0 once it is deleted.
  EXPECT_NE(ztplat::runtimeDriverContextHandle(first), 0u);
  EXPECT_TRUE(wglDeleteContext(second));
  EXPECT_EQ(ztplat::runtimeDriverContextHandle(second), 0u);
  HGLRC third = wglCreateContext(dc_);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(third), reinterpret_cast<uintptr_t>(second) + 1);
  SetLastError(0);
  EXPECT_FALSE(wglDeleteContext(second));  // gone; its number names nothing
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(wglShareLists(first, third)) << std::hex << GetLastError();
  // Both handles are live, so this refusal is the driver's: 0xC007 in the high half, 0x57 = 87 in
  // the low half. The runtime's own refusal above is the bare ERROR_INVALID_HANDLE.
  EXPECT_FALSE(wglCopyContext(first, third, 0x100000));
  EXPECT_EQ(GetLastError(), 0xC0070057u);  // the driver's System Error 87
  EXPECT_TRUE(wglDeleteContext(first));
  EXPECT_TRUE(wglDeleteContext(third));
}

TEST_F(RuntimeContexts, DriverErrorsPassThrough) {
  HWND bare = CreateWindowExA(0, "RuntimeContexts", "b", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                              nullptr);
  HDC dc = GetDC(bare);
  SetLastError(0);
  EXPECT_EQ(wglCreateContext(dc), nullptr);  // no pixel format
  // The low half 0x7D0 is 2000, ERROR_INVALID_PIXEL_FORMAT.
  EXPECT_EQ(GetLastError(), 0xC00707D0u);
  ReleaseDC(bare, dc);
  // No reset of the last error is needed here: the value left by the check above differs from the
  // one expected next.
  EXPECT_FALSE(wglShareLists(nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// wglShareLists(first, second) into a second context that already named
// objects of its own is refused with the driver's System Error 87, and the
// second context keeps its objects; one that named none, or only objects
// that are never shared, comes to see the first context's texture.
TEST_F(RuntimeContexts, SharingIntoAContextThatNamedObjectsIsRefused) {
  // What the second context does before the wglShareLists call under test.
  enum Named { kNothing, kTextureName, kBoundTexture, kBuffer, kFramebuffer, kVertexArray, kAlreadyShared };
  struct Row {
    const char* what;
    Named named;
    // The expected result of that call, and so whether the first context's texture becomes visible
    // in the second.
    BOOL shared;
  };
  const Row rows[] = {
      {"nothing named", kNothing, TRUE},
      {"a texture name generated", kTextureName, FALSE},
      {"a texture bound", kBoundTexture, FALSE},
      {"a buffer bound", kBuffer, FALSE},
      {"a framebuffer bound", kFramebuffer, FALSE},
      {"a vertex array bound (never shared)", kVertexArray, TRUE},
      {"a texture bound after sharing once", kAlreadyShared, TRUE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    HGLRC first = wglCreateContext(dc_);
    HGLRC second = wglCreateContext(dc_);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc_, first));
    GLuint firsts = 0;
    glGenTextures(1, &firsts);
    // A generated name counts as a texture for glIsTexture only once it has been bound.
    glBindTexture(GL_TEXTURE_2D, firsts);
    ASSERT_TRUE(wglMakeCurrent(dc_, second));
    // Shares once beforehand, so the texture below is made in the common name space and the later
    // call repeats an existing share.
    if (r.named == kAlreadyShared) {
      wglMakeCurrent(nullptr, nullptr);
      ASSERT_TRUE(wglShareLists(first, second));
      ASSERT_TRUE(wglMakeCurrent(dc_, second));
    }
    GLuint own = 0;
    switch (r.named) {
      case kNothing: break;
      case kTextureName: glGenTextures(1, &own); break;
      case kBoundTexture:
      case kAlreadyShared:
        // Must differ from firsts, or in the refused row glIsTexture(firsts) would find the second
        // context's own texture.
        own = 7;
        glBindTexture(GL_TEXTURE_2D, own);
        break;
      case kBuffer: {
        // Entry points are looked up here because wglGetProcAddress needs a current context, and
        // the second one is current.
        const auto bind = ztplat::runtimeProcAs<PFNGLBINDBUFFERPROC>(wglGetProcAddress("glBindBuffer"));
        ASSERT_NE(bind, nullptr);
        bind(GL_ARRAY_BUFFER, 5);
        break;
      }
      case kFramebuffer: {
        const auto bind = ztplat::runtimeProcAs<PFNGLBINDFRAMEBUFFERPROC>(wglGetProcAddress("glBindFramebuffer"));
        ASSERT_NE(bind, nullptr);
        bind(GL_FRAMEBUFFER, 5);
        // Unbinding leaves the name in existence, so the refusal comes from the object and not
        // from a current binding.
        bind(GL_FRAMEBUFFER, 0);
        break;
      }
      case kVertexArray: {
        const auto bind = ztplat::runtimeProcAs<PFNGLBINDVERTEXARRAYPROC>(wglGetProcAddress("glBindVertexArray"));
        ASSERT_NE(bind, nullptr);
        bind(5);
        break;
      }
    }
    wglMakeCurrent(nullptr, nullptr);
    SetLastError(0);
    EXPECT_EQ(wglShareLists(first, second), r.shared);
    if (!r.shared) EXPECT_EQ(GetLastError(), 0xC0070057u);
    ASSERT_TRUE(wglMakeCurrent(dc_, second));
    // In the generated-name row own may be the same number as firsts; it was never bound, so the
    // answer is still GL_FALSE.
    EXPECT_EQ(glIsTexture(firsts), r.shared ? GL_TRUE : GL_FALSE) << "the first context's texture";
    // The second context's own texture must survive both a refused share and a repeated one.
    if (r.named == kBoundTexture || r.named == kAlreadyShared) EXPECT_EQ(glIsTexture(own), GL_TRUE);
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_TRUE(wglDeleteContext(second));
    EXPECT_TRUE(wglDeleteContext(first));
  }
}

}  // namespace
