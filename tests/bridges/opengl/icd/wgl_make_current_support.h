// Shared support of the make-current, hook and queue start-up tests: an
// attached process on the adapter the kernel driver opens, windows with a
// pixel format, contexts made through the driver's own creation path, and
// threads that own windows and keep pumping their messages while a test
// drives them.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "hw/device/hw_driver.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "icd/icd_process.h"
#include "icd/mtq_startup.h"
#include "icd/wgl_make_current.h"
#include "icd/wgl_registry.h"
#include "lifecycle_support.h"
#include "mtqueue/mtq_queue.h"
#include "win32/user32_control.h"

namespace zticd_test {

// Formats of the adapter's list on a 32-bit display: 50 and 51 are both
// ordinary double-buffered RGBA8 formats with depth 24 and stencil 8 that GDI
// sees (50 swaps by exchange, 51 by copy).
constexpr int kFormatA = 50;
constexpr int kFormatB = 51;

inline uint32_t systemErrorCode(uint32_t code) { return code | 0xC0070000u; }

inline const char* testWindowClass() {
  static const char* name = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "ZtMakeCurrentTest";
    RegisterClassA(&wc);
    return "ZtMakeCurrentTest";
  }();
  return name;
}

// A top-level window of the calling thread with a DC carrying `format`.
struct TestWindow {
  HWND window = nullptr;
  HDC hdc = nullptr;
};

inline TestWindow makeWindow(int format, int x = 10, int y = 10, int width = 200, int height = 100,
                             DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE) {
  TestWindow w;
  w.window = CreateWindowExA(0, testWindowClass(), "zt", style, x, y, width, height, nullptr, nullptr, nullptr,
                             nullptr);
  if (!w.window) return w;
  w.hdc = GetDC(w.window);
  if (format) ztplat::gdiSetDcPixelFormat(w.hdc, format);
  return w;
}

inline void closeWindow(TestWindow& w) {
  if (w.hdc) ReleaseDC(w.window, w.hdc);
  if (w.window && IsWindow(w.window)) DestroyWindow(w.window);
  w = TestWindow{};
}

// A thread made with CreateThread that runs the tasks given to it, pumping
// its messages between them, until it is destroyed. Windows it creates are
// its own, so hooks for them land on it.
class ThreadHost {
 public:
  ThreadHost() {
    thread_ = CreateThread(nullptr, 0, &ThreadHost::main, this, 0, &id_);
    run([] {});
  }
  ~ThreadHost() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      quit_ = true;
    }
    cv_.notify_all();
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
  ThreadHost(const ThreadHost&) = delete;
  ThreadHost& operator=(const ThreadHost&) = delete;

  DWORD id() const { return id_; }

  // Runs fn on the thread and waits for it; the thread pumps its messages
  // before and after.
  void run(std::function<void()> fn) {
    bool done = false;
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks_.push_back([&] {
        ztplat::user32PumpMessages();
        fn();
        ztplat::user32PumpMessages();
        std::lock_guard<std::mutex> inner(lock_);
        done = true;
        doneCv_.notify_all();
      });
    }
    cv_.notify_all();
    std::unique_lock<std::mutex> guard(lock_);
    doneCv_.wait(guard, [&] { return done; });
  }

 private:
  static DWORD WINAPI main(LPVOID p) {
    auto* self = static_cast<ThreadHost*>(p);
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> guard(self->lock_);
        self->cv_.wait(guard, [&] { return self->quit_ || !self->tasks_.empty(); });
        if (self->tasks_.empty()) break;
        task = std::move(self->tasks_.front());
        self->tasks_.pop_front();
      }
      task();
    }
    return 0;
  }

  HANDLE thread_ = nullptr;
  DWORD id_ = 0;
  std::mutex lock_;
  std::condition_variable cv_;
  std::condition_variable doneCv_;
  std::deque<std::function<void()>> tasks_;
  bool quit_ = false;
};

// The set-proc-table callback the runtime would pass.
inline void noteProcTable(const zticd::GlDispatchTable*) {}

// An attached process whose multithreading decision starts afresh.
class MakeCurrentTest : public AttachedProcessTest {
 protected:
  void SetUp() override {
    AttachedProcessTest::SetUp();
    zticd::multithreadResetPending = 1;
    zticd::multithreadRunning = 1;
    zticd::windowMultithreadSetting = 0;
    zticd::icdMakeCurrentCount = 0;
  }
  void TearDown() override {
    zticd::icdDrvReleaseContext(0);
    AttachedProcessTest::TearDown();
    zticd::mtqCreateThread = CreateThread;
  }

  static zticd::IcdContext* contextOf(uint32_t handle) { return zticd::icdFindContext(handle); }
  static zticd::IcdDrawable* drawableOf(HWND window) { return zticd::icdFindDrawable(0, nullptr, window); }
  static const zticd::GlDispatchTable* makeCurrent(HDC hdc, uint32_t handle) {
    return zticd::icdDrvSetContext(hdc, handle, noteProcTable);
  }
};

}  // namespace zticd_test
