// GL contexts of the real client driver through the runtime over the built
// kernel driver: wglCreateContext gives the context its hardware context,
// whose chip-interface device makes its objects in the kernel driver;
// wglDeleteContext destroys them; a failure at any step of the creation
// fails wglCreateContext and leaves no kernel object and no hardware
// context behind; make-current reaches the kernel and the context reports
// the adapter's strings and limits.
#include <windows.h>

#include <unistd.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/registry_store.h"
#include "base/sandbox.h"
#include "d3dkmt_boot_fixture.h"
#include "driver_symbols.h"
#include "hw/device/hw_driver.h"
#include "hw_context_kernel_probe.h"
#include "device_profile_fixture.h"
#include "profile_fixture.h"
#include "runtime_test_support.h"
#include "win32/user32_control.h"
#include "win32/win32_control.h"

namespace {

class RuntimeHwContexts : public RuntimeTest {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("zt_runtime_hw_contexts_" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ztplat::sandboxSetRoot(root_.string());
    ASSERT_TRUE(d3dkmtBootDriver());
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    zttest::installDeviceProfile(ztplat::user32DefaultDisplay().deviceKey,
                                 ztplat::sandboxMapPath("C:\\Windows\\System32"));
    ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << ztplat::runtimeLastLoadError();
    auto** adapters = static_cast<zticd::AdapterRecord**>(driverSymbol("_ZN5zticd14hwOpenAdaptersE"));
    ASSERT_NE(adapters, nullptr);
    adapter_ = adapters[0];
    ASSERT_NE(adapter_, nullptr);
    ASSERT_NE(adapter_->info, nullptr);
    makeGlWindow("RuntimeHwContexts", 320, 240, 24, &window_, &dc_);
    loadedHandles_ = d3dkmtLiveHandles();
  }
  void TearDown() override {
    ztplat::win32FailHeapAlloc(0);
    if (window_) ReleaseDC(window_, dc_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
    d3dkmtShutDownDriver();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  std::filesystem::path root_;
  const zticd::AdapterRecord* adapter_ = nullptr;
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  uint32_t loadedHandles_ = 0;
};

TEST_F(RuntimeHwContexts, CreatingAContextMakesItsKernelObjectsAndDeletingItDestroysThem) {
  HGLRC first = wglCreateContext(dc_);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(adapter_->info->liveContexts, 1);
  const uint32_t withOne = d3dkmtLiveHandles();
  EXPECT_GT(withOne, loadedHandles_);
  HGLRC second = wglCreateContext(dc_);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(adapter_->info->liveContexts, 2);
  EXPECT_GT(d3dkmtLiveHandles(), withOne);

  EXPECT_TRUE(wglDeleteContext(second));
  EXPECT_EQ(adapter_->info->liveContexts, 1);
  EXPECT_EQ(d3dkmtLiveHandles(), withOne);
  EXPECT_TRUE(wglDeleteContext(first));
  EXPECT_EQ(adapter_->info->liveContexts, 0);
  EXPECT_EQ(d3dkmtLiveHandles(), loadedHandles_);
  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
}

TEST_F(RuntimeHwContexts, AFailureAtAnyStepOfCreationFailsTheCallAndLeavesNothing) {
  uint32_t failures = 0;
  for (uint32_t n = 1; n < 400; ++n) {
    SCOPED_TRACE(n);
    ztplat::win32FailHeapAlloc(n);
    HGLRC context = wglCreateContext(dc_);
    ztplat::win32FailHeapAlloc(0);
    if (context) {
      EXPECT_EQ(adapter_->info->liveContexts, 1);
      EXPECT_TRUE(wglDeleteContext(context));
      break;
    }
    ++failures;
    EXPECT_EQ(adapter_->info->liveContexts, 0);
    EXPECT_EQ(d3dkmtLiveHandles(), loadedHandles_);
  }
  EXPECT_GT(failures, 0u);
  EXPECT_EQ(adapter_->info->liveContexts, 0);
  EXPECT_EQ(d3dkmtLiveHandles(), loadedHandles_);
  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
}

TEST_F(RuntimeHwContexts, MakeCurrentReachesTheKernelAndTheContextReportsTheAdapterStringsAndLimits) {
  HGLRC context = wglCreateContext(dc_);
  ASSERT_NE(context, nullptr);
  const uint32_t created = d3dkmtLiveHandles();
  EXPECT_GT(created, loadedHandles_) << "the context's kernel objects";
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  const uint32_t current = d3dkmtLiveHandles();
  EXPECT_GT(current, created) << "the thread's command context and the context's state buffer";
  // The calling thread's command context (an index above the adapter's own)
  // with its kernel context, live in the graphics kernel.
  const zticd::CmContext* threadContext = nullptr;
  for (int i = 1; i < zticd::kMaxCommandContexts && !threadContext; ++i) {
    threadContext = adapter_->info->contextPairs[i][0];
  }
  ASSERT_NE(threadContext, nullptr);
  EXPECT_EQ(threadContext->isDefault, 0u);
  const uint32_t threadKernelContext = threadContext->engines[0].kernelContext;
  EXPECT_TRUE(hwProbeKernelContextLive(threadKernelContext));

  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Zt Graphics");
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), "Zt Graphics Z13");
  EXPECT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "3.1 19.03.19h");
  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  ASSERT_NE(extensions, nullptr);
  std::set<std::string> names;
  std::istringstream words(extensions);
  for (std::string name; words >> name;) names.insert(name);
  // Some of the first group, some of the shader-era group (feature flag 0x8
  // is clear) and the one chip classes 2 and 12 lose.
  for (const char* name : {"GL_ARB_multitexture", "GL_EXT_polygon_offset", "GL_KTX_buffer_region",
                           "GL_ARB_vertex_buffer_object", "GL_ATI_separate_stencil", "GL_Zt_performance_analyzer",
                           "GL_ARB_shader_objects", "GL_ARB_framebuffer_object", "GL_ARB_uniform_buffer_object",
                           "GL_ARB_compatibility", "GL_EXT_texture_compression_latc", "GL_EXT_stencil_two_side"}) {
    EXPECT_EQ(names.count(name), 1u) << name;
  }
  EXPECT_EQ(names.count("WGL_ARB_multisample"), 0u) << "WGL extensions are not in the GL string";

  struct Limit {
    GLenum pname;
    std::vector<GLint> values;
  };
  const Limit limits[] = {
      {GL_MAX_TEXTURE_SIZE, {8192}},
      {GL_MAX_CUBE_MAP_TEXTURE_SIZE, {8192}},
      {GL_MAX_ARRAY_TEXTURE_LAYERS, {512}},
      {GL_MAX_TEXTURE_IMAGE_UNITS, {16}},
      {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, {48}},
      {GL_MAX_PROJECTION_STACK_DEPTH, {16}},
      {GL_MAX_RENDERBUFFER_SIZE, {8192}},
      {GL_MAX_SAMPLES, {8}},
      {GL_SUBPIXEL_BITS, {4}},
      {GL_MAX_VIEWPORT_DIMS, {8192, 8192}},
      {GL_MAX_ELEMENTS_VERTICES, {32}},
  };
  for (const Limit& limit : limits) {
    GLint got[3] = {-7, -7, -7};
    glGetIntegerv(limit.pname, got);
    for (size_t k = 0; k < limit.values.size(); ++k) EXPECT_EQ(got[k], limit.values[k]) << std::hex << limit.pname;
  }
  GLfloat range[2] = {};
  glGetFloatv(GL_POINT_SIZE_RANGE, range);
  EXPECT_FLOAT_EQ(range[0], 0.5f);
  EXPECT_FLOAT_EQ(range[1], 64.0f);
  glGetFloatv(GL_LINE_WIDTH_RANGE, range);
  EXPECT_FLOAT_EQ(range[0], 0.1f);
  EXPECT_FLOAT_EQ(range[1], 128.0f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(context));
  EXPECT_EQ(adapter_->info->liveContexts, 0);
  // The context's own kernel objects are gone; the thread's command context
  // with its kernel context and its fence's allocation, and the thread
  // slot's two stream buffers, stay for the next context made current here,
  // with the heap block its sub-allocator took for the context's small
  // emulation textures. The
  // window's surfaces stay with its drawable: the shareable front buffer
  // (resource and allocation), the back buffer, depth and stencil.
  EXPECT_EQ(d3dkmtLiveHandles(), loadedHandles_ + 4 + 1 + 5);
  EXPECT_TRUE(hwProbeKernelContextLive(threadKernelContext));
  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
  EXPECT_FALSE(hwProbeKernelContextLive(threadKernelContext));
  EXPECT_EQ(d3dkmtLiveHandles(), 0u);
}

TEST_F(RuntimeHwContexts, TheNameStackHoldsTheBackEndsDepth) {
  HGLRC context = wglCreateContext(dc_);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  GLint depth = 0;
  glGetIntegerv(GL_MAX_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 128);
  std::vector<GLuint> buffer(1024, 0);
  glSelectBuffer(static_cast<GLsizei>(buffer.size()), buffer.data());
  EXPECT_EQ(glRenderMode(GL_SELECT), 0);
  glInitNames();
  // Each name lands in the stack's storage (the sanitiser watches its end).
  for (GLuint n = 0; n < 128; ++n) glPushName(n + 1);
  glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 128);
  glRenderMode(GL_RENDER);
  glRenderMode(GL_SELECT);
  // No overflow yet: a hit-free selection counts 0. (glGetError stays quiet
  // here: error reports are off in this set-up; the state tests read the
  // latch.)
  EXPECT_EQ(glRenderMode(GL_RENDER), 0);
  glRenderMode(GL_SELECT);
  glPushName(129);
  glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
  EXPECT_EQ(depth, 128);
  // The refused push makes the selection's count -1.
  EXPECT_EQ(glRenderMode(GL_RENDER), -1);
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(context));
}

// glFinish hands the frame's draws to the kernel and returns without waiting
// for the chip: the draw is submitted (its fence issued) but the chip has not
// run it, and a later read-back, which waits, finds it drawn. A program that
// needs the pixels reads them; glFinish alone is no proof they are there.
TEST_F(RuntimeHwContexts, FinishSubmitsTheDrawsAndAReadBackWaitsForThem) {
  HGLRC context = wglCreateContext(dc_);
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc_, context));
  // The 320 x 240 window's client area, 312 x 212 pixels.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  ASSERT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, 312, 212}));
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ASSERT_TRUE(d3dkmtWaitIdle());
  d3dkmtClearChipLogs();
  const uint32_t before = d3dkmtSubmittedFence();
  // The quad waits in the command buffer until glFinish submits it.
  glColor3f(1.0f, 0.0f, 0.0f);
  glBegin(GL_QUADS);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  EXPECT_EQ(d3dkmtSubmittedFence(), before);
  glFinish();
  EXPECT_NE(d3dkmtSubmittedFence(), before) << "glFinish submitted the command buffer";
  EXPECT_TRUE(d3dkmtDraws().empty()) << "the chip has not run the draw yet";
  unsigned char pixel[4] = {0x11, 0x11, 0x11, 0x11};
  glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  EXPECT_EQ(std::vector<unsigned char>(pixel, pixel + 4), (std::vector<unsigned char>{0xFF, 0x00, 0x00, 0xFF}));
  const std::vector<D3dkmtDraw> draws = d3dkmtDraws();
  ASSERT_FALSE(draws.empty()) << "the read-back waited for the chip";
  // The last draw is the quad: four vertices over every pixel of 312 x 212.
  EXPECT_EQ(draws.back().stop, "");
  EXPECT_EQ(draws.back().vertices, 4u);
  EXPECT_EQ(draws.back().fragments, 66144u);
  // A second glFinish with nothing drawn since submits nothing.
  const uint32_t drawn = d3dkmtSubmittedFence();
  glFinish();
  EXPECT_EQ(d3dkmtSubmittedFence(), drawn);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(context));
}

}  // namespace
