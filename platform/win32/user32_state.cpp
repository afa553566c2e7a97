// The user32/gdi32 state: handle allocation, per-thread message queues and
// what happens when a thread ends, record lookups, reset and counts.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include "user32_internal.h"

namespace ztwin::u32 {

namespace {

// Keeps the one process-wide State and the records in it: windows, DCs, bitmaps, hooks and a
// message queue per thread. state() builds it on first use, and the functions ending in Locked
// expect the caller to hold its lock. A thread gets its queue from selfQueueLocked, which also
// arms a thread-local sentinel; when the thread ends, the sentinel runs threadEnded to drop what
// it owned. Handles come from one growing counter that a reset does not rewind.
void threadEnded(DWORD id);

// Marks the thread's queue dead when the thread ends: its windows and hooks
// go away and senders waiting on it are released. The process's first
// thread ends only with the process: its windows and hooks stay while the
// modules detach (a driver unhooking at its process detach finds its hooks).
struct ThreadSentinel {
  // Zero until selfQueueLocked gives the thread a queue, so a thread without one has nothing to
  // clean up.
  DWORD id = 0;
  ~ThreadSentinel() {
    // On Linux only the process's first thread has a thread id equal to the process id.
    if (id != 0 && syscall(SYS_gettid) != getpid()) threadEnded(id);
  }
};

thread_local ThreadSentinel tSentinel;

// Runs inside the initializer of the static in state(), so it must not call state() or
// newHandleLocked(), which would re-enter that initializer. That is why handles are taken from
// nextHandle by hand: desktop first, then stock bitmap, then monitor.
State* makeState() {
  State* s = new State;  // never destroyed: threads may outlive main
  uintptr_t h = s->nextHandle;
  s->nextHandle += 0x10;
  Window desktop;
  desktop.handle = reinterpret_cast<HWND>(h);
  desktop.style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
  s->windows.emplace(h, std::move(desktop));
  s->desktop = reinterpret_cast<HWND>(h);
  uintptr_t b = s->nextHandle;
  s->nextHandle += 0x10;
  Bitmap stock;
  stock.width = stock.height = 1;
  stock.bitsPerPixel = 1;
  // One pixel at one bit still fills a 16-bit row, so the stride is 2 bytes and one row needs 2
  // bytes of bits.
  stock.stride = 2;
  stock.stock = true;
  stock.bits.assign(2, 0);
  s->bitmaps.emplace(b, std::move(stock));
  s->stockBitmap = reinterpret_cast<HBITMAP>(b);
  // The default display with its monitor and a black screen.
  s->displays = {ztplat::user32DefaultDisplay()};
  s->monitors = {reinterpret_cast<HMONITOR>(s->nextHandle)};
  s->nextHandle += 0x10;
  const ztplat::DisplayMode& m = s->displays[0].current;
  // One 32-bit value per pixel; the cast makes the multiplication run in size_t rather than int.
  s->screens = {std::vector<uint32_t>(static_cast<size_t>(m.width) * m.height, 0)};
  s->registryModes = {m};
  return s;
}

// Marks each waiting reply done with no result set here. Senders see that only once woken, so
// callers notify s.changed afterwards.
void failPendingLocked(ThreadQueue& q) {
  for (QueuedMessage& m : q.sent) {
    if (m.reply) m.reply->done = true;
  }
  q.sent.clear();
  q.posted.clear();
}

void dropHooksLocked(ThreadQueue& q) {
  State& s = state();
  for (HHOOK h : q.getMessageHooks) s.hooks.erase(key(h));
  for (HHOOK h : q.callWndProcHooks) s.hooks.erase(key(h));
  q.getMessageHooks.clear();
  q.callWndProcHooks.clear();
}

// Takes the lock itself. The queue record stays in s.threads, marked not alive, rather than being
// erased.
void threadEnded(DWORD id) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  auto it = s.threads.find(id);
  if (it == s.threads.end()) return;
  ThreadQueue& q = *it->second;
  q.alive = false;
  failPendingLocked(q);
  dropHooksLocked(q);
  // The windows of an ended thread are destroyed without messages.
  std::vector<HWND> owned;
  // Handles are collected first because eraseWindowLocked removes entries from the map this loop
  // walks.
  for (auto& [k, w] : s.windows) {
    if (w.thread == id && w.handle != s.desktop) owned.push_back(w.handle);
  }
  for (HWND w : owned) eraseWindowLocked(w);
  if (s.clipboard.openThread == id) {
    s.clipboard.openThread = 0;
    s.clipboard.openWindow = nullptr;
  }
  s.changed.notify_all();
}

}  // namespace

State& state() {
  static State* s = makeState();
  return *s;
}

// Handles rise by 0x10 and are not reused, so a stale handle finds no newer record, and sorting by
// handle gives creation order.
uintptr_t newHandleLocked() {
  State& s = state();
  uintptr_t h = s.nextHandle;
  s.nextHandle += 0x10;
  return h;
}

// The pointer is good only while the lock is held and the entry is not erased.
Window* findWindowLocked(HWND window) {
  State& s = state();
  auto it = s.windows.find(key(window));
  return it == s.windows.end() ? nullptr : &it->second;
}

Dc* findDcLocked(HDC hdc) {
  State& s = state();
  auto it = s.dcs.find(key(hdc));
  return it == s.dcs.end() ? nullptr : &it->second;
}

Bitmap* findBitmapLocked(HGDIOBJ bitmap) {
  State& s = state();
  auto it = s.bitmaps.find(key(bitmap));
  return it == s.bitmaps.end() ? nullptr : &it->second;
}

// Creates the queue on the thread's first need, so it must run on the thread that is to own it.
ThreadQueue& selfQueueLocked() {
  State& s = state();
  DWORD id = currentThreadId();
  auto it = s.threads.find(id);
  if (it != s.threads.end()) return *it->second;
  auto q = std::make_shared<ThreadQueue>();
  q->id = id;
  s.threads.emplace(id, q);
  tSentinel.id = id;
  return *q;
}

ThreadQueue* queueLocked(DWORD threadId) {
  State& s = state();
  auto it = s.threads.find(threadId);
  return it == s.threads.end() ? nullptr : it->second.get();
}

// Removes one window and what refers to it, without messages. The desktop and unknown handles are
// ignored. Children are not followed; DestroyWindow passes each window of the subtree.
void eraseWindowLocked(HWND window) {
  State& s = state();
  auto it = s.windows.find(key(window));
  if (it == s.windows.end() || window == s.desktop) return;
  Window& w = it->second;
  // UnregisterClassA refuses a class while this count is above zero.
  if (w.cls && w.cls->windows > 0) --w.cls->windows;
  // Its timers go with it.
  for (auto& thread : s.threads) {
    std::vector<Timer>& timers = thread.second->timers;
    timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.window == window; }),
                 timers.end());
  }
  // Every DC of the window, own or common, dies with it.
  for (auto d = s.dcs.begin(); d != s.dcs.end();) {
    if (d->second.kind == DcKind::Window && d->second.window == window) {
      d = s.dcs.erase(d);
    } else {
      ++d;
    }
  }
  for (auto& [id, q] : s.threads) {
    for (auto m = q->posted.begin(); m != q->posted.end();) {
      m = (m->msg.hwnd == window) ? q->posted.erase(m) : m + 1;
    }
  }
  if (s.foreground == window) s.foreground = nullptr;
  if (s.focus == window) s.focus = nullptr;
  if (s.clipboard.owner == window) s.clipboard.owner = nullptr;
  // Only the window link is cleared; openThread stays, so the clipboard remains open for its
  // thread.
  if (s.clipboard.openWindow == window) s.clipboard.openWindow = nullptr;
  s.windows.erase(it);
}

void releaseBitmapLocked(HBITMAP bitmap) {
  Bitmap* b = findBitmapLocked(bitmap);
  if (!b || b->stock || b->clipboard) return;
  // A bitmap still selected into a DC keeps its record and is only marked orphan, so the DC's
  // selection does not dangle.
  if (b->selectedIn) {
    b->orphan = true;
    return;
  }
  state().bitmaps.erase(key(bitmap));
}

}  // namespace ztwin::u32

namespace ztplat {

using namespace ztwin::u32;

// The desktop, the stock bitmap and the thread queues survive; queues are emptied in place.
void user32Reset() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto it = s.windows.begin(); it != s.windows.end();) {
    it = (it->second.handle == s.desktop) ? std::next(it) : s.windows.erase(it);
  }
  s.dcs.clear();
  for (auto it = s.bitmaps.begin(); it != s.bitmaps.end();) {
    it = it->second.stock ? std::next(it) : s.bitmaps.erase(it);
  }
  // The DCs are gone by now, so the link to one must go too. The lookup succeeds because the loop
  // above keeps stock bitmaps.
  findBitmapLocked(s.stockBitmap)->selectedIn = nullptr;
  s.hooks.clear();
  s.metafiles.clear();
  s.fonts.clear();
  s.regions.clear();
  s.classes.clear();
  for (auto& [id, q] : s.threads) {
    failPendingLocked(*q);
    q->getMessageHooks.clear();
    q->callWndProcHooks.clear();
    q->quit = false;
  }
  s.foreground = nullptr;
  s.focus = nullptr;
  s.clipboard = Clipboard{};
  s.composition = true;
  s.failOrdinal102 = false;
  s.ordinal102Log.clear();
  resetDisplaysLocked();
  s.changed.notify_all();
}

User32Counts user32Counts() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  User32Counts c;
  // The desktop is not counted, nor the stock bitmap below, so both counts are 0 after a reset.
  c.windows = static_cast<uint32_t>(s.windows.size() - 1);
  c.dcs = static_cast<uint32_t>(s.dcs.size());
  c.bitmaps = static_cast<uint32_t>(s.bitmaps.size() - 1);
  c.hooks = static_cast<uint32_t>(s.hooks.size());
  c.classes = static_cast<uint32_t>(s.classes.size());
  return c;
}

}  // namespace ztplat
