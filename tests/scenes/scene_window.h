// The window the scenes draw in: depth and stencil buffers, a context
// current on it, the driver's GL context record behind it, whose programs
// compile with the words ZT_SCENE_PASS_WORDS names (scene_pass_words.h).
#pragma once

#include <gtest/gtest.h>

#include "gl_state_support.h"
#include "scene_pass_words.h"

class SceneWindow : public GlStateTest {
 protected:
  void SetUp() override {
    GlStateTest::SetUp();
    if (HasFatalFailure()) return;
    // The window again, with a stencil buffer.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context_);
    ReleaseDC(window_, hdc_);
    DestroyWindow(window_);
    context_ = nullptr;
    ASSERT_NO_FATAL_FAILURE(makeGlWindow("ZtScenes", 300, 200, 24, &window_, &hdc_, 8));
    context_ = wglCreateContext(hdc_);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(wglMakeCurrent(hdc_, context_));
    gc_ = glContextOf(context_);
    ASSERT_NE(gc_, nullptr);
    ASSERT_EQ(gc_->visual.stencilBits, 8u);
    ASSERT_EQ(gc_->visual.depthBits, 24u);
    ASSERT_NO_FATAL_FAILURE(zttest::applyPassWordsFromEnvironment(gc_));
  }
};
