// Messages and message hooks. Every thread that creates a window or calls a
// message function has a queue. A message for a window runs on the window's
// owner thread: at once when the sender is that thread, otherwise when the
// owner next pumps (PeekMessageA, GetMessageA, user32PumpMessages); a
// cross-thread SendMessageA waits for that, handling messages sent to its
// own thread meanwhile. WH_CALLWNDPROC hooks see every sent message before
// the window procedure; WH_GETMESSAGE hooks see every posted message that
// PeekMessageA or GetMessageA returns.
#include <algorithm>

#include "user32_internal.h"

namespace ztwin::u32 {

namespace {

// The hook chain being run on this thread: CallNextHookEx continues it from
// the hook that is running. Chains nest when a hook sends a message.
struct ChainCursor {
  std::vector<HHOOK> chain;
  size_t index = 0;
  ChainCursor* outer = nullptr;
};

thread_local ChainCursor* tCursor = nullptr;

// Calls the first hook at or after the cursor that is still installed.
LRESULT runChainFrom(ChainCursor& c, int code, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  while (c.index < c.chain.size()) {
    HOOKPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      auto it = s.hooks.find(key(c.chain[c.index]));
      if (it != s.hooks.end()) proc = it->second.proc;
    }
    if (proc) return proc(code, wParam, lParam);
    ++c.index;
  }
  return 0;
}

LRESULT runChain(std::vector<HHOOK> chain, int code, WPARAM wParam, LPARAM lParam) {
  if (chain.empty()) return 0;
  ChainCursor c;
  c.chain = std::move(chain);
  c.outer = tCursor;
  tCursor = &c;
  LRESULT r = runChainFrom(c, code, wParam, lParam);
  tCursor = c.outer;
  return r;
}

// Runs the messages other threads sent to the calling thread; returns how
// many ran.
uint32_t processSent() {
  State& s = state();
  uint32_t count = 0;
  for (;;) {
    QueuedMessage m;
    {
      std::lock_guard<std::mutex> guard(s.lock);
      ThreadQueue& q = selfQueueLocked();
      if (q.sent.empty()) break;
      m = std::move(q.sent.front());
      q.sent.pop_front();
    }
    LPARAM lp = m.windowPos ? reinterpret_cast<LPARAM>(m.windowPos.get()) : m.msg.lParam;
    LRESULT r = deliverNow(m.msg.hwnd, m.msg.message, m.msg.wParam, lp, false);
    ++count;
    if (m.reply) {
      std::lock_guard<std::mutex> guard(s.lock);
      m.reply->result = r;
      m.reply->done = true;
      s.changed.notify_all();
    }
  }
  return count;
}

bool matches(const MSG& m, HWND window, UINT low, UINT high) {
  if (window == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (window && m.hwnd != window) {
    return false;
  }
  return (low == 0 && high == 0) || (m.message >= low && m.message <= high);
}

bool quitMatches(HWND window, UINT low, UINT high) {
  return (!window || window == reinterpret_cast<HWND>(-1)) &&
         ((low == 0 && high == 0) || (WM_QUIT >= low && WM_QUIT <= high));
}

// A window of the queue's thread that needs painting and passes the filter
// (WM_PAINT comes after posted messages and the quit request).
HWND paintDueLocked(State& s, const ThreadQueue& q, HWND window, UINT low, UINT high) {
  if (window == reinterpret_cast<HWND>(-1)) return nullptr;
  if (!((low == 0 && high == 0) || (WM_PAINT >= low && WM_PAINT <= high))) return nullptr;
  for (auto& entry : s.windows) {
    const Window& w = entry.second;
    if (w.thread == q.id && w.needsPaint && !w.destroying && (!window || w.handle == window)) return w.handle;
  }
  return nullptr;
}

// The first timer of the queue that is due now and passes the filter.
Timer* timerDueLocked(ThreadQueue& q, HWND window, UINT low, UINT high, DWORD now) {
  if (!((low == 0 && high == 0) || (WM_TIMER >= low && WM_TIMER <= high))) return nullptr;
  for (Timer& t : q.timers) {
    if (window == reinterpret_cast<HWND>(-1) ? t.window != nullptr : (window && t.window != window)) continue;
    if (static_cast<int32_t>(now - t.due) >= 0) return &t;
  }
  return nullptr;
}

bool hasWorkLocked(State& s, ThreadQueue& q, HWND window, UINT low, UINT high) {
  if (!q.sent.empty()) return true;
  if (q.quit && quitMatches(window, low, high)) return true;
  for (const QueuedMessage& m : q.posted) {
    if (matches(m.msg, window, low, high)) return true;
  }
  return paintDueLocked(s, q, window, low, high) || timerDueLocked(q, window, low, high, GetTickCount());
}

// The virtual time until the next timer of the queue that the filter
// passes, or false when it has none.
bool nextTimerWaitLocked(const ThreadQueue& q, HWND window, UINT low, UINT high, DWORD now, DWORD* wait) {
  if (!((low == 0 && high == 0) || (WM_TIMER >= low && WM_TIMER <= high))) return false;
  bool found = false;
  for (const Timer& t : q.timers) {
    if (window == reinterpret_cast<HWND>(-1) ? t.window != nullptr : (window && t.window != window)) continue;
    const int32_t left = static_cast<int32_t>(t.due - now);
    const DWORD w = left > 0 ? static_cast<DWORD>(left) : 0;
    if (!found || w < *wait) *wait = w;
    found = true;
  }
  return found;
}

}  // namespace

LRESULT deliverNow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool sentByThisThread) {
  State& s = state();
  WNDPROC proc;
  std::vector<HHOOK> chain;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowLocked(window);
    if (!w) return 0;
    proc = w->proc;
    if (ThreadQueue* q = queueLocked(w->thread)) chain = q->callWndProcHooks;
  }
  if (!chain.empty()) {
    CWPSTRUCT cwp{lParam, wParam, message, window};
    runChain(std::move(chain), HC_ACTION, sentByThisThread ? 1 : 0, reinterpret_cast<LPARAM>(&cwp));
    // The procedure may have been replaced by a hook.
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowLocked(window);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

void notifyWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const std::shared_ptr<WINDOWPOS>& windowPos) {
  State& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowLocked(window);
    if (!w) return;
    if (w->thread != currentThreadId()) {
      ThreadQueue* q = queueLocked(w->thread);
      if (!q || !q->alive) return;
      QueuedMessage m;
      m.msg = MSG{window, message, wParam, lParam, 0, {0, 0}};
      m.windowPos = windowPos;
      q->sent.push_back(std::move(m));
      s.changed.notify_all();
      return;
    }
  }
  deliverNow(window, message, wParam, windowPos ? reinterpret_cast<LPARAM>(windowPos.get()) : lParam, true);
}

}  // namespace ztwin::u32

using namespace ztwin;
using namespace ztwin::u32;

extern "C" {

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  std::unique_lock<std::mutex> guard(s.lock);
  Window* w = findWindowLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->thread == currentThreadId()) {
    guard.unlock();
    return deliverNow(window, message, wParam, lParam, true);
  }
  ThreadQueue* target = queueLocked(w->thread);
  if (!target || !target->alive) return 0;
  auto reply = std::make_shared<SentReply>();
  QueuedMessage m;
  m.msg = MSG{window, message, wParam, lParam, 0, {0, 0}};
  m.reply = reply;
  target->sent.push_back(std::move(m));
  s.changed.notify_all();
  while (!reply->done) {
    if (!selfQueueLocked().sent.empty()) {
      guard.unlock();
      processSent();
      guard.lock();
      continue;
    }
    if (!target->alive) break;
    s.changed.wait(guard);
  }
  return reply->result;
}

BOOL WINAPI PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue* q;
  if (!window) {
    q = &selfQueueLocked();
  } else {
    Window* w = findWindowLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    q = queueLocked(w->thread);
    if (!q || !q->alive) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  QueuedMessage m;
  m.msg = MSG{window, message, wParam, lParam, GetTickCount(), {0, 0}};
  q->posted.push_back(std::move(m));
  s.changed.notify_all();
  return TRUE;
}

void WINAPI PostQuitMessage(int exitCode) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue& q = selfQueueLocked();
  q.quit = true;
  q.quitCode = exitCode;
  s.changed.notify_all();
}

BOOL WINAPI PeekMessageA(LPMSG out, HWND window, UINT low, UINT high, UINT flags) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  processSent();
  State& s = state();
  MSG m{};
  std::vector<HHOOK> chain;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    ThreadQueue& q = selfQueueLocked();
    auto it = q.posted.begin();
    while (it != q.posted.end() && !matches(it->msg, window, low, high)) ++it;
    if (it != q.posted.end()) {
      m = it->msg;
      if (flags & PM_REMOVE) q.posted.erase(it);
    } else if (q.quit && quitMatches(window, low, high)) {
      m = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {0, 0}};
      if (flags & PM_REMOVE) q.quit = false;
    } else if (HWND dirty = paintDueLocked(s, q, window, low, high)) {
      // Stays due until the window is validated (BeginPaint, ValidateRect).
      m = MSG{dirty, WM_PAINT, 0, 0, GetTickCount(), {0, 0}};
    } else if (Timer* t = timerDueLocked(q, window, low, high, GetTickCount())) {
      const DWORD now = GetTickCount();
      m = MSG{t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), now, {0, 0}};
      if (flags & PM_REMOVE) t->due = now + t->elapse;
    } else {
      return FALSE;
    }
    chain = q.getMessageHooks;
  }
  runChain(std::move(chain), HC_ACTION, flags & PM_REMOVE, reinterpret_cast<LPARAM>(&m));
  *out = m;
  return TRUE;
}

BOOL WINAPI GetMessageA(LPMSG out, HWND window, UINT low, UINT high) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  State& s = state();
  for (;;) {
    if (PeekMessageA(out, window, low, high, PM_REMOVE)) return out->message == WM_QUIT ? FALSE : TRUE;
    std::unique_lock<std::mutex> guard(s.lock);
    ThreadQueue& q = selfQueueLocked();
    DWORD wait = 0;
    if (nextTimerWaitLocked(q, window, low, high, GetTickCount(), &wait)) {
      // Nothing else to do until a timer is due: the virtual clock moves to it.
      guard.unlock();
      Sleep(wait);
      continue;
    }
    s.changed.wait(guard, [&] { return hasWorkLocked(s, q, window, low, high); });
  }
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  // Character messages are not generated; key messages are reported as
  // translatable.
  return msg && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) ? TRUE : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
  // A timer with a procedure calls it in place of a window procedure.
  if (msg && msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc;
  {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = findWindowLocked(msg->hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    proc = w->proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam)
              : DefWindowProcA(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

HHOOK WINAPI SetWindowsHookExA(int hookId, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  if (hookId != WH_CALLWNDPROC && hookId != WH_GETMESSAGE) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (threadId == 0) {
    // Only thread hooks exist here; a system-wide hook needs a module.
    SetLastError(module ? ERROR_NOT_SUPPORTED : ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue* q = threadId == currentThreadId() ? &selfQueueLocked() : queueLocked(threadId);
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HHOOK h = reinterpret_cast<HHOOK>(newHandleLocked());
  s.hooks.emplace(key(h), Hook{hookId, proc, threadId});
  std::vector<HHOOK>& chain = hookId == WH_CALLWNDPROC ? q->callWndProcHooks : q->getMessageHooks;
  chain.insert(chain.begin(), h);
  return h;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.hooks.find(key(hook));
  if (it == s.hooks.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  if (ThreadQueue* q = queueLocked(it->second.thread)) {
    std::vector<HHOOK>& chain = it->second.type == WH_CALLWNDPROC ? q->callWndProcHooks : q->getMessageHooks;
    chain.erase(std::remove(chain.begin(), chain.end(), hook), chain.end());
  }
  s.hooks.erase(it);
  return TRUE;
}

// Continues the chain that is running on this thread after the hook that
// calls it; outside a hook there is nothing to continue.
LRESULT WINAPI CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
  ChainCursor* c = tCursor;
  if (!c) return 0;
  size_t saved = c->index;
  ++c->index;
  LRESULT r = runChainFrom(*c, code, wParam, lParam);
  c->index = saved;
  return r;
}

}  // extern "C"

namespace ztplat {

uint32_t user32PumpMessages() {
  uint32_t count = 0;
  for (;;) {
    count += processSent();
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) break;
    ++count;
    if (m.message == WM_QUIT) {
      // Left for the thread's own message loop.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return count;
}

uint32_t user32BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  std::vector<HWND> tops = topLevelWindows();
  for (HWND t : tops) notifyWindow(t, message, wParam, lParam);
  return static_cast<uint32_t>(tops.size());
}

}  // namespace ztplat
