// Threads racing on shared contexts through the runtime and the real driver:
// creating, making current, releasing and deleting the same handles for a
// bounded time. Nothing may crash or touch freed memory (the sanitizers
// watch), a context current on one thread is never deleted by another, and
// at the end every context is gone from the runtime and the driver.
//
// The run lasts kRunTime and then on until a context has been made current
// and one deleted: each context creation sets up a device in the kernel
// driver under the driver's process-wide lock, which on a loaded machine can
// take much of kRunTime while the other threads wait, so a plain time bound
// may end the run before any deletion found its context released everywhere.
// kMaxRunTime only stops a run that makes no such progress at all.
#include <windows.h>

#include <GL/gl.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "driver_symbols.h"
#include "runtime_test_support.h"
#include "win32/user32_control.h"

namespace {

constexpr int kThreads = 4;
constexpr int kSlots = 3;
constexpr auto kRunTime = std::chrono::milliseconds(400);
constexpr auto kMaxRunTime = std::chrono::seconds(20);
constexpr int kMaxStepsPerThread = 4000;

struct Shared {
  HDC hdc;
  std::atomic<HGLRC> slots[kSlots];
  std::atomic<bool> stop{false};
  std::atomic<int> deletedWhileCurrentElsewhere{0};
  std::atomic<int> madeCurrent{0};
  std::atomic<int> deleted{0};
  std::atomic<int> running{0};  // threads not yet at their end
};

struct Worker {
  Shared* shared;
  uint32_t seed;
};

uint32_t nextRandom(uint32_t* state) {
  *state = *state * 1664525u + 1013904223u;
  return *state >> 8;
}

DWORD WINAPI work(LPVOID parameter) {
  auto* w = static_cast<Worker*>(parameter);
  Shared* s = w->shared;
  uint32_t state = w->seed;
  HGLRC mine = nullptr;  // what this thread made current last
  for (int step = 0; step < kMaxStepsPerThread && !s->stop.load(); ++step) {
    std::atomic<HGLRC>& slot = s->slots[nextRandom(&state) % kSlots];
    HGLRC context = slot.load();
    switch (nextRandom(&state) % 5) {
      case 0:
        if (!context) {
          HGLRC created = wglCreateContext(s->hdc);
          HGLRC expected = nullptr;
          if (created && !slot.compare_exchange_strong(expected, created)) wglDeleteContext(created);
        }
        break;
      case 1:
      case 2:
        if (context && wglMakeCurrent(s->hdc, context)) {
          mine = context;
          ++s->madeCurrent;
          // Current here: no other thread may delete it until released.
          glGetError();
          if (wglGetCurrentContext() != context) ++s->deletedWhileCurrentElsewhere;
        }
        break;
      case 3:
        wglMakeCurrent(nullptr, nullptr);
        mine = nullptr;
        break;
      case 4:
        if (context && wglDeleteContext(context)) {
          ++s->deleted;
          HGLRC expected = context;
          slot.compare_exchange_strong(expected, nullptr);
          if (context == mine) mine = nullptr;
        }
        break;
    }
  }
  wglMakeCurrent(nullptr, nullptr);
  --s->running;
  return 0;
}

class ContextStress : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ztplat::user32Reset();
    ASSERT_NE(ztplat::runtimeLoadDriver(), nullptr) << ztplat::runtimeLastLoadError();
    ASSERT_NO_FATAL_FAILURE(makeGlWindow("ZtStress", 160, 120, 0, &window_, &hdc_));
  }
  void TearDown() override {
    if (hdc_) ReleaseDC(window_, hdc_);
    if (window_ && IsWindow(window_)) DestroyWindow(window_);
    RuntimeTest::TearDown();
    ztplat::user32Reset();
  }
  HWND window_ = nullptr;
  HDC hdc_ = nullptr;
};

TEST_F(ContextStress, ThreadsCreatingBindingReleasingAndDeletingSharedHandles) {
  Shared shared;
  shared.hdc = hdc_;
  for (auto& slot : shared.slots) slot.store(nullptr);
  Worker workers[kThreads];
  HANDLE threads[kThreads];
  shared.running.store(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    workers[i] = {&shared, 0x9E3779B9u * static_cast<uint32_t>(i + 1)};
    threads[i] = CreateThread(nullptr, 0, work, &workers[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const bool progressed = shared.madeCurrent.load() > 0 && shared.deleted.load() > 0;
    if (shared.running.load() == 0 || elapsed >= kMaxRunTime || (elapsed >= kRunTime && progressed)) break;
    Sleep(10);
  }
  shared.stop.store(true);
  for (HANDLE thread : threads) {
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
  }

  EXPECT_EQ(shared.deletedWhileCurrentElsewhere.load(), 0);
  EXPECT_GT(shared.madeCurrent.load(), 0);
  EXPECT_GT(shared.deleted.load(), 0);
  // Every thread released its context: what is left can be deleted here,
  // once each; a second deletion of the same handle is refused.
  for (auto& slot : shared.slots) {
    HGLRC context = slot.load();
    if (!context) continue;
    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_FALSE(wglDeleteContext(context));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
  auto* liveContexts = static_cast<int32_t*>(driverSymbol("_ZN5zticd15icdContextCountE"));
  ASSERT_NE(liveContexts, nullptr);
  EXPECT_EQ(*liveContexts, 0);
}

}  // namespace
