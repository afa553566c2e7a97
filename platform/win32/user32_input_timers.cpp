// Timers, thread messages, queue status and the input devices. Timers run on
// the virtual clock: a timer is due once GetTickCount() has advanced by its
// period since it was set or last delivered, and the message loop delivers
// WM_TIMER after posted messages and WM_PAINT. The session has no keyboard
// or mouse: no key is ever down and the cursor stays where it is.
#include <algorithm>

#include "user32_internal.h"

namespace ztwin::u32 {
namespace {

constexpr UINT kMinimumElapse = 10;           // USER_TIMER_MINIMUM
constexpr UINT kMaximumElapse = 0x7FFFFFFF;   // USER_TIMER_MAXIMUM
constexpr UINT_PTR kFirstThreadTimerId = 0x7FF0;  // ids made for timers without a window

struct InputState {
  POINT cursor{0, 0};
  HCURSOR shape = nullptr;
  int displayCount = 0;  // ShowCursor's counter
  HWND capture = nullptr;
  UINT_PTR nextThreadTimerId = kFirstThreadTimerId;
};

InputState& input() {
  static InputState* i = new InputState;  // guarded by the user32 state lock
  return *i;
}

}  // namespace
}  // namespace ztwin::u32

using namespace ztwin;
using namespace ztwin::u32;

extern "C" {

UINT_PTR WINAPI SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue* q = &selfQueueLocked();
  if (window) {
    Window* w = findWindowLocked(window);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->thread != q->id) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  elapse = std::clamp(elapse, kMinimumElapse, kMaximumElapse);
  // A window's timer is replaced by one of the same id; a thread timer
  // (no window) gets a new id unless it names one of its own.
  if (!window) {
    bool known = false;
    for (const Timer& t : q->timers) known |= !t.window && t.id == id;
    if (!known) id = input().nextThreadTimerId++;
  }
  const DWORD due = GetTickCount() + elapse;
  for (Timer& t : q->timers) {
    if (t.window == window && t.id == id) {
      t.elapse = elapse;
      t.due = due;
      t.proc = proc;
      return window ? (id ? id : 1) : id;
    }
  }
  q->timers.push_back(Timer{window, id, elapse, due, proc});
  s.changed.notify_all();
  return window ? (id ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND window, UINT_PTR id) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue& q = selfQueueLocked();
  auto it = std::find_if(q.timers.begin(), q.timers.end(),
                         [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == q.timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  q.timers.erase(it);
  return TRUE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue* q = threadId == currentThreadId() ? &selfQueueLocked() : queueLocked(threadId);
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QueuedMessage m;
  m.msg = MSG{nullptr, message, wParam, lParam, GetTickCount(), {0, 0}};
  q->posted.push_back(std::move(m));
  s.changed.notify_all();
  return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostThreadMessageA(threadId, message, wParam, lParam);
}

// High word: the kinds in the queue now; low word: the same (no kind is
// kept apart as "new since the last call").
DWORD WINAPI GetQueueStatus(UINT flags) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue& q = selfQueueLocked();
  UINT present = 0;
  if (!q.sent.empty()) present |= QS_SENDMESSAGE;
  if (!q.posted.empty()) present |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  const DWORD now = GetTickCount();
  for (const Timer& t : q.timers) {
    if (static_cast<int32_t>(now - t.due) >= 0) present |= QS_TIMER;
  }
  for (auto& entry : s.windows) {
    if (entry.second.thread == q.id && entry.second.needsPaint) present |= QS_PAINT;
  }
  present &= flags;
  return (static_cast<DWORD>(present) << 16) | present;
}

namespace {

bool queueHasInput(void* mask) { return (GetQueueStatus(*static_cast<DWORD*>(mask)) & 0xFFFF) != 0; }

// The virtual time until the calling thread's next timer, false without one.
bool nextTimerWait(DWORD* wait) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  ThreadQueue& q = selfQueueLocked();
  const DWORD now = GetTickCount();
  bool found = false;
  for (const Timer& t : q.timers) {
    const int32_t left = static_cast<int32_t>(t.due - now);
    const DWORD w = left > 0 ? static_cast<DWORD>(left) : 0;
    if (!found || w < *wait) *wait = w;
    found = true;
  }
  return found;
}

DWORD messageWait(DWORD count, const HANDLE* handles, bool waitAll, DWORD milliseconds, DWORD mask) {
  if (count == 0) {
    if (queueHasInput(&mask)) return WAIT_OBJECT_0;
    // A thread that waits only for its messages, with a timer running, waits
    // on the virtual clock: it moves to the timer when that comes first.
    DWORD wait = 0;
    if ((mask & QS_TIMER) && nextTimerWait(&wait) && (milliseconds == INFINITE || wait <= milliseconds)) {
      Sleep(wait);
      return WAIT_OBJECT_0;
    }
  }
  return ztwin::waitForObjects(count, handles, waitAll, milliseconds, queueHasInput, &mask);
}

}  // namespace

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  return messageWait(count, handles, waitAll != 0, milliseconds, wakeMask);
}

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                         DWORD flags) {
  return messageWait(count, handles, (flags & MWMO_WAITALL) != 0, milliseconds, wakeMask);
}

SHORT WINAPI GetKeyState(int) { return 0; }
SHORT WINAPI GetAsyncKeyState(int) { return 0; }

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  HCURSOR old = input().shape;
  input().shape = cursor;
  return old;
}

int WINAPI ShowCursor(BOOL show) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // No mouse is installed: the counter starts at -1, as on such a system.
  return (show ? ++input().displayCount : --input().displayCount) - 1;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  *point = input().cursor;
  return TRUE;
}

HWND WINAPI SetCapture(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  HWND old = input().capture;
  input().capture = findWindowLocked(window) ? window : nullptr;
  return old;
}

BOOL WINAPI ReleaseCapture(void) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  input().capture = nullptr;
  return TRUE;
}

// The classic scheme's colours.
DWORD WINAPI GetSysColor(int index) {
  static const DWORD kColours[] = {
      0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000,
      0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000,
      0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933,
      0xF0F0F0};
  if (index < 0 || index >= static_cast<int>(sizeof kColours / sizeof kColours[0])) return 0;
  return kColours[index];
}

}  // extern "C"
