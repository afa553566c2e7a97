// Fixture of the tests that call the GL entry points on a 16 x 8 window of
// the adapter the process opened over the built kernel driver: one context
// made current on it, its GL context record, and the latched error.
#pragma once

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "bridges/opengl/icd/wgl_make_current_support.h"
#include "context/gl_context.h"
#include "icd/icd_context.h"

namespace zticd_test {

class HwWindowContextTest : public MakeCurrentTest {
 protected:
  void SetUp() override {
    MakeCurrentTest::SetUp();
    beforeContext();
    w_ = makeWindow(kFormatA, 40, 30, 16, 8, WS_POPUP | WS_VISIBLE);
    handle_ = zticd::icdCreateLayerContext(w_.hdc, 0);
    ASSERT_NE(handle_, 0u);
    ASSERT_NE(makeCurrent(w_.hdc, handle_), nullptr);
    gc_ = contextOf(handle_)->glContext;
    ASSERT_NE(gc_, nullptr);
    latched();
  }
  // Runs after the machine is up and before the window and context are
  // made: settings the context's device reads when it is made go here.
  virtual void beforeContext() {}
  void TearDown() override {
    zticd::icdDrvReleaseContext(0);
    if (handle_) zticd::icdDeleteContext(handle_);
    closeWindow(w_);
    MakeCurrentTest::TearDown();
  }
  // The latched error, cleared as glGetError clears it (glGetError itself
  // reports nothing while the adapter's error-report switch is off).
  GLenum latched() {
    const GLenum e = gc_->errorLatch;
    gc_->errorLatch = GL_NO_ERROR;
    return e;
  }
  TestWindow w_;
  uint32_t handle_ = 0;
  zticd::GlContext* gc_ = nullptr;
};

}  // namespace zticd_test
