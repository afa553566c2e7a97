// The real client driver, loaded through the runtime: process attach, a
// CreateThread thread attached and detached, process detach at unload.
#include <windows.h>

#include <GL/gl.h>

#include "runtime_test_support.h"

namespace {

struct ThreadView {
  void* glContext;  // the TEB GL-context slot as the thread saw it
  GLenum error;
};

DWORD WINAPI lookAtThread(LPVOID parameter) {
  auto* view = static_cast<ThreadView*>(parameter);
  view->glContext = ztCurrentTeb.glContext;
  view->error = glGetError();
  return 7;
}

using RuntimeRealDriver = RuntimeTest;

TEST_F(RuntimeRealDriver, LoadsAttachesASecondThreadAndUnloads) {
  const ztplat::RuntimeDriver* driver = ztplat::runtimeLoadDriver();
  ASSERT_NE(driver, nullptr) << "error " << ztplat::runtimeLastLoadError();
  EXPECT_STREQ(driver->name, "ZtIcd");
  EXPECT_NE(driver->dllMain, nullptr);
  // The driver's attach gave the loading thread a GL context (its dummy one).
  EXPECT_NE(ztCurrentTeb.glContext, nullptr);

  ThreadView view = {nullptr, GL_INVALID_ENUM};
  HANDLE thread = CreateThread(nullptr, 0, lookAtThread, &view, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 7u);
  CloseHandle(thread);
  EXPECT_NE(view.glContext, nullptr) << "thread attach reached the driver";
  EXPECT_EQ(view.error, static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_TRUE(ztplat::runtimeUnloadDriver());
  EXPECT_EQ(GetModuleHandleA("ZtIcd"), nullptr);
  EXPECT_EQ(ztplat::runtimeDriver()->module, nullptr);
}

}  // namespace
