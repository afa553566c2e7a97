// Message hooks and message delivery: chains per thread, in order, continued
// by CallNextHookEx; sent messages run on the window's owner thread; posted
// messages pass the WH_GETMESSAGE chain when the owner pumps.
#include <gtest/gtest.h>
#include <win32/user32_control.h>
#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex gLock;
std::vector<std::string> gTrace;
DWORD gHookThread = 0;

void trace(const std::string& s) {
  std::lock_guard<std::mutex> g(gLock);
  gTrace.push_back(s);
}

std::vector<std::string> takeTrace() {
  std::lock_guard<std::mutex> g(gLock);
  std::vector<std::string> out;
  out.swap(gTrace);
  return out;
}

std::string name(UINT m) {
  switch (m) {
    case WM_DESTROY:
      return "DESTROY";
    case WM_NCDESTROY:
      return "NCDESTROY";
    case WM_USER:
      return "USER";
    case WM_KEYUP:
      return "KEYUP";
    default:
      return std::to_string(m);
  }
}

bool gSwallow = false;  // the first hook does not continue the chain

// The messages a new window gets while it is created, which the traces leave out.
bool creating(UINT m) { return m == WM_NCCREATE || m == WM_CREATE || m == WM_SIZE || m == WM_MOVE; }

LRESULT CALLBACK wndHookA(int code, WPARAM wp, LPARAM lp) {
  auto* c = reinterpret_cast<CWPSTRUCT*>(lp);
  if (!creating(c->message)) trace("A:" + name(c->message) + ":" + std::to_string(wp));
  gHookThread = GetCurrentThreadId();
  return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK wndHookB(int code, WPARAM wp, LPARAM lp) {
  auto* c = reinterpret_cast<CWPSTRUCT*>(lp);
  if (!creating(c->message)) trace("B:" + name(c->message));
  if (gSwallow) return 0;
  return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK msgHook(int code, WPARAM wp, LPARAM lp) {
  auto* m = reinterpret_cast<MSG*>(lp);
  trace("G:" + name(m->message) + ":" + std::to_string(m->wParam) + ":" + std::to_string(wp));
  gHookThread = GetCurrentThreadId();
  return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (!creating(m)) trace("W:" + name(m));
  if (m == WM_USER) return 42;
  return DefWindowProcA(w, m, wp, lp);
}

class User32Hooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ztplat::user32Reset();
    takeTrace();
    gSwallow = false;
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "ZtHookTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { ztplat::user32Reset(); }
  static HWND make() {
    return CreateWindowExA(0, "ZtHookTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
};

// A thread that owns a window and runs whatever it is given, pumping its
// queue between tasks.
class WindowThread {
 public:
  WindowThread() {
    thread_ = std::thread([this] {
      window_ = User32Hooks_make();
      id_ = GetCurrentThreadId();
      std::unique_lock<std::mutex> g(m_);
      ready_ = true;
      cv_.notify_all();
      while (!stop_) {
        if (task_) {
          auto t = std::move(task_);
          task_ = nullptr;
          g.unlock();
          t();
          g.lock();
          done_ = true;
          cv_.notify_all();
        } else {
          cv_.wait(g, [&] { return stop_ || task_; });
        }
      }
    });
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return ready_; });
  }
  ~WindowThread() { stop(); }
  void run(std::function<void()> f) {
    std::unique_lock<std::mutex> g(m_);
    done_ = false;
    task_ = std::move(f);
    cv_.notify_all();
    cv_.wait(g, [&] { return done_; });
  }
  // Starts a task without waiting for it.
  void start(std::function<void()> f) {
    std::lock_guard<std::mutex> g(m_);
    done_ = false;
    task_ = std::move(f);
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [&] { return done_; });
  }
  void stop() {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
      cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }
  HWND window() const { return window_; }
  DWORD id() const { return id_; }

  static HWND User32Hooks_make() {
    return CreateWindowExA(0, "ZtHookTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }

 private:
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> task_;
  bool ready_ = false, done_ = false, stop_ = false;
  HWND window_ = nullptr;
  DWORD id_ = 0;
};

TEST_F(User32Hooks, ChainRunsNewestFirstAndCallNextHookExContinuesIt) {
  HWND w = make();
  HHOOK a = SetWindowsHookExA(WH_CALLWNDPROC, wndHookA, nullptr, GetCurrentThreadId());
  HHOOK b = SetWindowsHookExA(WH_CALLWNDPROC, wndHookB, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 42);
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"B:USER", "A:USER:1", "W:USER"}));

  // A hook that does not call the next one hides the message from the rest
  // of the chain, not from the window.
  gSwallow = true;
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"B:USER", "W:USER"}));
  gSwallow = false;

  ASSERT_TRUE(UnhookWindowsHookEx(b));
  EXPECT_FALSE(UnhookWindowsHookEx(b));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"A:USER:1", "W:USER"}));
  ASSERT_TRUE(UnhookWindowsHookEx(a));
  EXPECT_EQ(ztplat::user32Counts().hooks, 0u);
  // Outside a hook there is nothing to continue.
  EXPECT_EQ(CallNextHookEx(a, 0, 0, 0), 0);
}

TEST_F(User32Hooks, InstallationErrors) {
  struct Case {
    int type;
    HOOKPROC proc;
    DWORD thread;
    DWORD error;
  };
  DWORD self = GetCurrentThreadId();
  DWORD ended = 0;
  std::thread t([&] {
    make();  // the thread joins the window manager, then ends
    ended = GetCurrentThreadId();
  });
  t.join();
  const Case cases[] = {
      {WH_CALLWNDPROC, wndHookA, ended, ERROR_INVALID_PARAMETER},
      {WH_CALLWNDPROC, wndHookA, 0x7FFFFFF0, ERROR_INVALID_PARAMETER},
      {WH_CALLWNDPROC, wndHookA, 0, ERROR_HOOK_NEEDS_HMOD},
      {2, wndHookA, self, ERROR_INVALID_HOOK_FILTER},
      {WH_GETMESSAGE, nullptr, self, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(SetWindowsHookExA(c.type, c.proc, nullptr, c.thread), nullptr) << c.thread;
    EXPECT_EQ(GetLastError(), c.error) << c.thread;
  }
}

TEST_F(User32Hooks, SentMessageRunsOnOwnerThreadThroughItsChain) {
  WindowThread owner;
  // Installed from this thread on the owner's chain.
  HHOOK h = SetWindowsHookExA(WH_CALLWNDPROC, wndHookA, nullptr, owner.id());
  ASSERT_NE(h, nullptr);
  gHookThread = 0;
  LRESULT r = 0;
  // The owner pumps while this thread sends.
  owner.start([] {
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
  });
  r = SendMessageA(owner.window(), WM_USER, 0, 0);
  EXPECT_EQ(r, 42);
  EXPECT_EQ(gHookThread, owner.id());
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"A:USER:0", "W:USER"}));  // wParam 0: sent by another thread
  // This thread's own windows are untouched by the owner's chain.
  HWND mine = make();
  SendMessageA(mine, WM_USER, 0, 0);
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"W:USER"}));
  PostMessageA(owner.window(), WM_QUIT, 0, 0);
  owner.wait();
}

TEST_F(User32Hooks, PostedMessagesWaitForThePumpAndPassTheGetMessageChain) {
  WindowThread owner;
  ASSERT_NE(SetWindowsHookExA(WH_GETMESSAGE, msgHook, nullptr, owner.id()), nullptr);
  ASSERT_TRUE(PostMessageA(owner.window(), WM_KEYUP, VK_SNAPSHOT, 0));
  ASSERT_TRUE(PostMessageA(owner.window(), WM_USER, 7, 0));
  EXPECT_TRUE(takeTrace().empty());  // nothing runs behind the owner's back
  uint32_t ran = 0;
  gHookThread = 0;
  owner.run([&] { ran = ztplat::user32PumpMessages(); });
  EXPECT_EQ(ran, 2u);
  EXPECT_EQ(gHookThread, owner.id());
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"G:KEYUP:44:1", "W:KEYUP", "G:USER:7:1", "W:USER"}));

  // PeekMessageA without removal shows the message to the hook and leaves it.
  ASSERT_TRUE(PostMessageA(owner.window(), WM_USER, 1, 0));
  owner.run([] {
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  });
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"G:USER:1:0", "G:USER:1:1"}));
}

TEST_F(User32Hooks, DestroyWindowSendsDestroyThroughTheHooks) {
  HWND w = make();
  HHOOK h = SetWindowsHookExA(WH_CALLWNDPROC, wndHookA, nullptr, GetCurrentThreadId());
  ASSERT_NE(h, nullptr);
  takeTrace();
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_EQ(takeTrace(), (std::vector<std::string>{"A:DESTROY:1", "W:DESTROY", "A:NCDESTROY:1", "W:NCDESTROY"}));
}

TEST_F(User32Hooks, HookThatUnhooksItselfAndDestroysTheWindowIsSafe) {
  static HHOOK self = nullptr;
  static HWND target = nullptr;
  target = make();
  self = SetWindowsHookExA(
      WH_CALLWNDPROC,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* c = reinterpret_cast<CWPSTRUCT*>(lp);
        if (c->message == WM_USER) {
          UnhookWindowsHookEx(self);
          DestroyWindow(target);
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  HHOOK later = SetWindowsHookExA(WH_CALLWNDPROC, wndHookB, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(self && later);
  takeTrace();
  EXPECT_EQ(SendMessageA(target, WM_USER, 0, 0), 0);  // the window is gone before its procedure runs
  EXPECT_FALSE(IsWindow(target));
  std::vector<std::string> t = takeTrace();
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.front(), "B:USER");
  EXPECT_EQ(ztplat::user32Counts().hooks, 1u);
}

TEST_F(User32Hooks, EndedThreadTakesItsWindowsAndHooksAndReleasesSenders) {
  HWND w = nullptr;
  DWORD id = 0;
  std::thread t([&] {
    w = make();
    id = GetCurrentThreadId();
    SetWindowsHookExA(WH_GETMESSAGE, msgHook, nullptr, id);
  });
  t.join();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(ztplat::user32Counts().hooks, 0u);
  EXPECT_EQ(SetWindowsHookExA(WH_GETMESSAGE, msgHook, nullptr, id), nullptr);

  // A sender waiting on a thread that ends gets 0 back.
  std::mutex m;
  std::condition_variable cv;
  bool go = false;
  HWND w2 = nullptr;
  std::thread t2([&] {
    w2 = make();
    std::unique_lock<std::mutex> g(m);
    cv.notify_all();
    cv.wait(g, [&] { return go; });
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return w2 != nullptr; });
  }
  std::thread sender([&] { EXPECT_EQ(SendMessageA(w2, WM_USER, 0, 0), 0); });
  {
    std::lock_guard<std::mutex> g(m);
    go = true;
    cv.notify_all();
  }
  t2.join();
  sender.join();
}

TEST_F(User32Hooks, CrossThreadSendsBetweenTwoWaitingThreadsDoNotDeadlock) {
  WindowThread other;
  HWND mine = make();
  // The other thread sends to this thread's window while this thread waits
  // for its own send to the other thread: each handles the incoming send.
  static HWND back = nullptr;
  back = mine;
  SetWindowLongPtrA(other.window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) return SendMessageA(back, WM_USER, 0, 0) + 1;
    return DefWindowProcA(h, m, wp, lp);
  }));
  other.start([] {
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
  });
  EXPECT_EQ(SendMessageA(other.window(), WM_USER, 0, 0), 43);
  PostMessageA(other.window(), WM_QUIT, 0, 0);
  other.wait();
}

}  // namespace
