// Fixture of the GL state tests that go through the runtime: a window with a
// double-buffered RGBA format, one context made current, and the driver's
// GL context record behind it, read through the driver's own declarations.
#pragma once

#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "driver_symbols.h"
#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "runtime_test_support.h"
#include "token_capture.h"
#include "win32/user32_control.h"

namespace ztplat {
extern "C" DWORD_PTR WINAPI runtimeDriverContextHandle(HGLRC context);
}  // namespace ztplat

class GlStateTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    beforeDriverLoad();
    ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << ztplat::runtimeLastLoadError();
    zttest::captureTokenPrograms();
    ASSERT_NO_FATAL_FAILURE(makeGlWindow("ZtGlState", 300, 200, 24, &window_, &hdc_, windowStencilBits()));
    context_ = wglCreateContext(hdc_);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
    gc_ = glContextOf(context_);
    ASSERT_NE(gc_, nullptr);
    gc_->errorLatch = 0;
    clearDirty();
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    if (context_) wglDeleteContext(context_);
    if (hdc_) ReleaseDC(window_, hdc_);
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
  }

  // The stencil bits of the window's pixel format; a fixture that reads or
  // draws stencil images asks for some.
  virtual BYTE windowStencilBits() const { return 0; }
  // Runs once the machine is set up, before the driver loads and reads its
  // settings (a fixture writes the registry values it runs under here).
  virtual void beforeDriverLoad() {}

  static zticd::GlContext* glContextOf(HGLRC context) {
    const DWORD_PTR handle = ztplat::runtimeDriverContextHandle(context);
    auto* head = static_cast<zticd::IcdContext*>(driverSymbol("_ZN5zticd12dummyContextE"));
    for (zticd::IcdContext* c = head ? head->next : nullptr; c; c = c->next)
      if (c->handle == handle) return c->glContext;
    return nullptr;
  }

  // An extension or post-1.1 function, through wglGetProcAddress.
  template <typename Fn>
  static Fn proc(const char* name) {
    Fn fn = ztplat::runtimeProcAs<Fn>(wglGetProcAddress(name));
    EXPECT_NE(fn, nullptr) << name;
    return fn;
  }

  // The latched error, cleared as glGetError would.
  uint32_t takeError() {
    uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  void clearDirty() { std::memset(&gc_->dirty, 0, sizeof gc_->dirty); }
  bool dirtyClean() const {
    static const zticd::GcDirtyState zero = {};
    return std::memcmp(&gc_->dirty, &zero, sizeof zero) == 0;
  }
  const uint32_t* glWords() const { return gc_->dirty.gl.words; }
  const uint32_t* swWords() const { return gc_->dirty.sw.words; }
  // Exactly bits in GL dirty word k (with its summary bit) and nothing else
  // on either side.
  ::testing::AssertionResult onlyGlDirty(int k, uint32_t bits) const {
    zticd::GcDirtyState expected = {};
    expected.gl.words[k] = bits;
    expected.gl.words[0] |= 1u << k;
    if (std::memcmp(&gc_->dirty, &expected, sizeof expected) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "word " << k << " = 0x" << std::hex << glWords()[k] << ", word 0 = 0x"
                                         << glWords()[0] << ", sw word 0 = 0x" << swWords()[0];
  }
  // A pending immediate batch (DeferredMode 3) or display-list batch (2):
  // the flush stand-ins end it, so a mode still set means nothing flushed.
  void openBatch(uint32_t mode = zticd::kDeferredImmediateOpen) { gc_->batch.DeferredMode = mode; }
  bool batchOpen() const { return gc_->batch.DeferredMode != zticd::kDeferredNone; }

  HWND window_ = nullptr;
  HDC hdc_ = nullptr;
  HGLRC context_ = nullptr;
  zticd::GlContext* gc_ = nullptr;
};
