// The window the scenes draw in: depth and stencil buffers, a context
// current on it, the driver's GL context record behind it, whose programs
// compile with the words ZT_SCENE_PASS_WORDS names (scene_pass_words.h).
#pragma once

#include <gtest/gtest.h>

#include <string>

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

  // The program of a vertex and a fragment shader's texts, linked; 0 when
  // it does not link (then deleted). `log` gets the two compile logs and
  // the link log.
  GLuint linkVertexFragment(const char* vertex, const char* fragment, std::string* log) {
    const auto createShader = proc<PFNGLCREATESHADERPROC>("glCreateShader");
    const auto shaderSource = proc<PFNGLSHADERSOURCEPROC>("glShaderSource");
    const auto compileShader = proc<PFNGLCOMPILESHADERPROC>("glCompileShader");
    const auto shaderInfoLog = proc<PFNGLGETSHADERINFOLOGPROC>("glGetShaderInfoLog");
    const auto deleteShader = proc<PFNGLDELETESHADERPROC>("glDeleteShader");
    const auto createProgram = proc<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    const auto attachShader = proc<PFNGLATTACHSHADERPROC>("glAttachShader");
    const auto linkProgram = proc<PFNGLLINKPROGRAMPROC>("glLinkProgram");
    const auto getProgramiv = proc<PFNGLGETPROGRAMIVPROC>("glGetProgramiv");
    const auto programInfoLog = proc<PFNGLGETPROGRAMINFOLOGPROC>("glGetProgramInfoLog");
    const auto deleteProgram = proc<PFNGLDELETEPROGRAMPROC>("glDeleteProgram");
    log->clear();
    if (!createShader || !shaderSource || !compileShader || !shaderInfoLog || !deleteShader || !createProgram ||
        !attachShader || !linkProgram || !getProgramiv || !programInfoLog || !deleteProgram)
      return 0;
    const GLuint program = createProgram();
    char text[1024];
    for (int k = 0; k < 2; ++k) {
      const GLuint shader = createShader(k == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
      const char* source = k == 0 ? vertex : fragment;
      shaderSource(shader, 1, &source, nullptr);
      compileShader(shader);
      text[0] = '\0';
      shaderInfoLog(shader, sizeof text, nullptr, text);
      *log += text;
      attachShader(program, shader);
      deleteShader(shader);
    }
    linkProgram(program);
    GLint linked = 0;
    getProgramiv(program, GL_LINK_STATUS, &linked);
    text[0] = '\0';
    programInfoLog(program, sizeof text, nullptr, text);
    *log += text;
    if (linked == 1) return program;
    deleteProgram(program);
    return 0;
  }
};
