// The runtime's current context over the real client driver: wglMakeCurrent
// installs the table the driver hands back for the calling thread only,
// wglGetCurrentContext and wglGetCurrentDC report it, and a context is
// current on one thread at a time.
#include <windows.h>

#include <GL/gl.h>

#include <functional>

#include "runtime_test_support.h"
#include "win32/user32_control.h"

namespace {

// Runs fn on a new thread made with CreateThread (the driver sees its
// thread attach and detach) and waits for it.
void onThread(std::function<void()> fn) {
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
      },
      &fn, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

class RuntimeCurrent : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "RuntimeCurrent";
    RegisterClassA(&wc);
    for (HWND* window : {&window_, &other_}) {
      *window = CreateWindowExA(0, "RuntimeCurrent", "t", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
      ASSERT_NE(*window, nullptr);
    }
    dc_ = GetDC(window_);
    otherDc_ = GetDC(other_);
    ASSERT_TRUE(ztplat::gdiSetDcPixelFormat(dc_, 1));
    ASSERT_TRUE(ztplat::gdiSetDcPixelFormat(otherDc_, 1));
    context_ = wglCreateContext(dc_);
    ASSERT_NE(context_, nullptr) << std::hex << GetLastError();
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    if (context_) EXPECT_TRUE(wglDeleteContext(context_));
    ReleaseDC(window_, dc_);
    ReleaseDC(other_, otherDc_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
  }
  HWND window_ = nullptr;
  HWND other_ = nullptr;
  HDC dc_ = nullptr;
  HDC otherDc_ = nullptr;
  HGLRC context_ = nullptr;
};

TEST_F(RuntimeCurrent, MakeCurrentInstallsTheDriversTableForTheThreadAndReleaseRemovesIt) {
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc_, context_)) << std::hex << GetLastError();
  EXPECT_EQ(wglGetCurrentContext(), context_);
  EXPECT_EQ(wglGetCurrentDC(), dc_);
  const ztplat::RuntimeClientTable* table = ztplat::runtimeInstalledClientTable();
  ASSERT_NE(table, nullptr);
  EXPECT_NE(ztplat::runtimeClientTableInForce(), ztplat::runtimeNoopTable());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Other threads keep the no-op table and no current context.
  onThread([&] {
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(ztplat::runtimeClientTableInForce(), ztplat::runtimeNoopTable());
  });

  // Again on the same DC, then on another window: still current, the DC follows.
  EXPECT_TRUE(wglMakeCurrent(dc_, context_));
  EXPECT_EQ(ztplat::runtimeInstalledClientTable(), table);
  EXPECT_TRUE(wglMakeCurrent(otherDc_, context_)) << std::hex << GetLastError();
  EXPECT_EQ(wglGetCurrentDC(), otherDc_);

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  EXPECT_EQ(ztplat::runtimeInstalledClientTable(), nullptr);
  // Releasing with nothing current succeeds.
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
}

TEST_F(RuntimeCurrent, AContextIsCurrentOnOneThreadAtATime) {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  BOOL firstMade = FALSE;
  std::function<void()> holder = [&] {
    firstMade = wglMakeCurrent(dc_, context_);
    SetEvent(made);
    WaitForSingleObject(release, INFINITE);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  };
  HANDLE first = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD {
        (*static_cast<std::function<void()>*>(p))();
        return 0;
      },
      &holder, 0, nullptr);
  ASSERT_NE(first, nullptr);
  WaitForSingleObject(made, INFINITE);
  ASSERT_TRUE(firstMade);

  onThread([&] {
    SetLastError(0);
    EXPECT_FALSE(wglMakeCurrent(dc_, context_));
    EXPECT_EQ(GetLastError(), 0xC0070057u);  // the driver's System Error 87
    EXPECT_EQ(wglGetCurrentContext(), nullptr);
    EXPECT_EQ(ztplat::runtimeInstalledClientTable(), nullptr);
  });
  SetEvent(release);
  WaitForSingleObject(first, INFINITE);
  CloseHandle(first);

  onThread([&] {
    EXPECT_TRUE(wglMakeCurrent(dc_, context_)) << std::hex << GetLastError();
    EXPECT_EQ(wglGetCurrentContext(), context_);
    EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  });
  CloseHandle(release);
  CloseHandle(made);
}

TEST_F(RuntimeCurrent, UnknownContextsAndForeignFormatsAreRefused) {
  SetLastError(0);
  EXPECT_FALSE(wglMakeCurrent(dc_, reinterpret_cast<HGLRC>(0x777)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  HWND window = CreateWindowExA(0, "RuntimeCurrent", "f2", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr,
                                nullptr, nullptr);
  HDC dc = GetDC(window);
  ASSERT_TRUE(ztplat::gdiSetDcPixelFormat(dc, 2));
  ASSERT_TRUE(wglMakeCurrent(dc_, context_));
  SetLastError(0);
  EXPECT_FALSE(wglMakeCurrent(dc, context_));
  EXPECT_EQ(GetLastError(), 0xC00707D0u);  // System Error 2000
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(ztplat::runtimeInstalledClientTable(), nullptr);
  // The context is still usable.
  EXPECT_TRUE(wglMakeCurrent(dc_, context_));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  ReleaseDC(window, dc);
}

TEST_F(RuntimeCurrent, DeletingTheCurrentContextReleasesItFirst) {
  ASSERT_TRUE(wglMakeCurrent(dc_, context_));
  EXPECT_TRUE(wglDeleteContext(context_));
  context_ = nullptr;
  // The thread has no current context any more, and no client table.
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  EXPECT_EQ(ztplat::runtimeInstalledClientTable(), nullptr);
  EXPECT_FALSE(wglMakeCurrent(dc_, reinterpret_cast<HGLRC>(1)));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
}

// wglMakeContextCurrentARB resolves handles as wglMakeCurrent does: a
// handle never issued binds nothing and leaves the current context alone,
// and the runtime's current context follows what the call made current.
TEST_F(RuntimeCurrent, MakeContextCurrentResolvesHandlesAndTheRuntimeFollows) {
  ASSERT_TRUE(wglMakeCurrent(dc_, context_));
  using MakeContextCurrentFn = BOOL(WINAPI*)(HDC, HDC, HGLRC);
  auto makeContextCurrent = ztplat::runtimeProcAs<MakeContextCurrentFn>(wglGetProcAddress("wglMakeContextCurrentARB"));
  ASSERT_NE(makeContextCurrent, nullptr);
  HGLRC second = wglCreateContext(otherDc_);
  ASSERT_NE(second, nullptr);

  ASSERT_TRUE(makeContextCurrent(otherDc_, otherDc_, second)) << std::hex << GetLastError();
  EXPECT_EQ(wglGetCurrentContext(), second);
  EXPECT_EQ(wglGetCurrentDC(), otherDc_);
  EXPECT_NE(ztplat::runtimeInstalledClientTable(), nullptr);
  for (uintptr_t never : {uintptr_t{0x10000}, uintptr_t{0xFFFF0001u}, uintptr_t{0x777}}) {
    SetLastError(0);
    EXPECT_FALSE(makeContextCurrent(dc_, dc_, reinterpret_cast<HGLRC>(never))) << std::hex << never;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << std::hex << never;
    EXPECT_EQ(wglGetCurrentContext(), second) << std::hex << never;
  }
  ASSERT_TRUE(makeContextCurrent(dc_, dc_, context_));
  EXPECT_EQ(wglGetCurrentContext(), context_);
  EXPECT_EQ(wglGetCurrentDC(), dc_);
  // The second context is no longer current anywhere: it can be deleted.
  EXPECT_TRUE(wglDeleteContext(second));
  EXPECT_EQ(wglGetCurrentContext(), context_);

  EXPECT_TRUE(makeContextCurrent(nullptr, nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_EQ(ztplat::runtimeInstalledClientTable(), nullptr);
}

// A DC that is not one of the driver's displays fails with a reason.
TEST_F(RuntimeCurrent, MakeCurrentOnABadDcSetsTheLastError) {
  SetLastError(0);
  EXPECT_FALSE(wglMakeCurrent(reinterpret_cast<HDC>(0x4321), context_));
  EXPECT_EQ(GetLastError(), 0xC0070006u);  // System Error 6
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
}

}  // namespace
