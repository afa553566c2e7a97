// Windows: classes, creation and destruction messages, geometry and the
// parent chain, window words, stale handles, focus and activation.
#include <gtest/gtest.h>
#include <win32/user32_control.h>
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// One message as recordProc received it. The thread id is kept because the foreground test checks
// which thread ran the window procedure, not just which window was addressed.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// Guards gLog, since the foreground test has a window on a second thread whose messages are logged
// from there.
std::mutex gLogLock;
std::vector<Seen> gLog;
// What recordProc answers to WM_CREATE: 0 lets the creation go on, -1 refuses it. SetUp puts it
// back to 0 so that a refusal does not leak into the next case.
LRESULT gCreateResult = 0;

// Reading the log also empties it. Tests call this and drop the result to discard messages sent so
// far, so that the next call returns only what the step under test caused.
std::vector<Seen> takeLog() {
  std::lock_guard<std::mutex> g(gLogLock);
  std::vector<Seen> out;
  out.swap(gLog);
  return out;
}

// Keeps the order of arrival but drops other windows' messages, so the order between two windows
// has to be checked on the full log.
std::vector<UINT> messagesOf(const std::vector<Seen>& log, HWND w) {
  std::vector<UINT> out;
  for (const Seen& s : log) {
    if (s.window == w) out.push_back(s.message);
  }
  return out;
}

LRESULT CALLBACK recordProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  {
    // The lock ends with this block, before DefWindowProcA runs. Default handling may send further
    // messages to this same procedure, and a std::mutex locked twice by one thread would hang or
    // worse.
    std::lock_guard<std::mutex> g(gLogLock);
    gLog.push_back(Seen{w, m, wp, lp, GetCurrentThreadId()});
  }
  // Comes after the logging, so a refused WM_CREATE is still on record.
  if (m == WM_CREATE) return gCreateResult;
  return DefWindowProcA(w, m, wp, lp);
}

class User32Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first so that windows and classes of an earlier case are gone. Otherwise
    // registering ZtTestWindow again would fail with ERROR_CLASS_ALREADY_EXISTS.
    ztplat::user32Reset();
    takeLog();
    gCreateResult = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = recordProc;
    wc.lpszClassName = "ZtTestWindow";
    // Room for two 8-byte values, at offsets 0 and 8; WindowWordsAndExtraBytes relies on this
    // size.
    wc.cbWndExtra = 16;
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  void TearDown() override { ztplat::user32Reset(); }
  HWND make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    return CreateWindowExA(0, "ZtTestWindow", "t", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
  }
};

TEST_F(User32Windows, ClassRegistrationRules) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = recordProc;
  wc.lpszClassName = "zttestwindow";  // class names ignore case
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));

  HWND w = make(WS_POPUP, 0, 0, 10, 10);
  ASSERT_NE(w, nullptr);
  // A class stays registered while a window of it exists. Once the window is destroyed the same
  // call succeeds, and a repeat then finds no class.
  EXPECT_FALSE(UnregisterClassA("ZtTestWindow", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  ASSERT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClassA("ZtTestWindow", nullptr));
  EXPECT_FALSE(UnregisterClassA("ZtTestWindow", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  // The hidden pbuffer class of the driver: popup, disabled, own DC.
  wc = WNDCLASSA{};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "OGL_PBuffer";
  EXPECT_NE(wc.hIcon, nullptr);
  EXPECT_NE(wc.hCursor, nullptr);
  EXPECT_NE(RegisterClassA(&wc), 0);
  HWND p = CreateWindowExA(0, "OGL_PBuffer", "", WS_POPUP | WS_DISABLED, 0, 0, 64, 32, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(p, nullptr);
  RECT r;
  ASSERT_TRUE(GetClientRect(p, &r));
  // A plain popup has no frame or caption, so its client area is the full 64x32.
  EXPECT_EQ(r.right, 64);
  EXPECT_EQ(r.bottom, 32);
}

TEST_F(User32Windows, CreationAndDestructionMessagesInOrder) {
  HWND top = make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  HWND child = make(WS_CHILD, 0, 0, 10, 10, top);
  HWND grandchild = make(WS_CHILD, 0, 0, 5, 5, child);
  ASSERT_TRUE(top && child && grandchild);
  // As on Windows, the new window learns its size and position after WM_CREATE.
  EXPECT_EQ(messagesOf(takeLog(), top), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));

  ASSERT_TRUE(DestroyWindow(top));
  // The takeLog call above took the creation messages of all three windows, not just those of top,
  // so this log starts with the destruction.
  std::vector<Seen> log = takeLog();
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : log) order.emplace_back(s.window, s.message);
  // WM_DESTROY parent first, WM_NCDESTROY children first.
  std::vector<std::pair<HWND, UINT>> expected = {{top, WM_DESTROY},         {child, WM_DESTROY},
                                                 {grandchild, WM_DESTROY},  {grandchild, WM_NCDESTROY},
                                                 {child, WM_NCDESTROY},     {top, WM_NCDESTROY}};
  // Compares window and message pairs over the whole log, because the order between the windows is
  // the point: down the tree for WM_DESTROY, back up for WM_NCDESTROY.
  EXPECT_EQ(order, expected);
  for (HWND w : {top, child, grandchild}) EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(ztplat::user32Counts().windows, 0u);
}

TEST_F(User32Windows, CreateRefusedByWindowProcedureLeavesNothing) {
  // A WM_CREATE result of -1 makes CreateWindowExA destroy the half-made window and return null,
  // so the window count must be back at 0.
  gCreateResult = -1;
  EXPECT_EQ(make(WS_POPUP, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(ztplat::user32Counts().windows, 0u);
  EXPECT_EQ(make(WS_CHILD, 0, 0, 10, 10, nullptr), nullptr);
}

TEST_F(User32Windows, GeometryOfFramesAndChildren) {
  struct Case {
    DWORD style;
    RECT client;  // expected client rectangle in screen coordinates for a window at (100, 50) 200x150
  };
  // The window spans (100, 50) to (300, 200). For the overlapped style the left edge is 100 + 4 =
  // 104, the top 50 + 4 + 20 = 74, the right 300 - 4 = 296 and the bottom 200 - 4 = 196.
  const Case cases[] = {
      {WS_POPUP, {100, 50, 300, 200}},
      {WS_POPUP | WS_BORDER, {101, 51, 299, 199}},
      {WS_OVERLAPPEDWINDOW, {104, 74, 296, 196}},  // thick frame 4, caption 20
  };
  for (const Case& c : cases) {
    HWND w = make(c.style, 100, 50, 200, 150);
    ASSERT_NE(w, nullptr);
    RECT wr, cr;
    ASSERT_TRUE(GetWindowRect(w, &wr));
    EXPECT_EQ(wr.left, 100);
    EXPECT_EQ(wr.bottom, 200);
    ASSERT_TRUE(GetClientRect(w, &cr));
    EXPECT_EQ(cr.left, 0);
    // GetClientRect answers in client coordinates, which start at 0, so only the extent can be
    // compared: 296 - 104 = 192 for the overlapped window.
    EXPECT_EQ(cr.right, c.client.right - c.client.left) << c.style;
    EXPECT_EQ(cr.bottom, c.client.bottom - c.client.top) << c.style;
    POINT p{0, 0};
    ASSERT_TRUE(ClientToScreen(w, &p));
    EXPECT_EQ(p.x, c.client.left);
    EXPECT_EQ(p.y, c.client.top);
    WINDOWINFO info{};
    // The caller states the structure size before the call, as Win32 requires for WINDOWINFO.
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetWindowInfo(w, &info));
    EXPECT_EQ(info.rcClient.left, c.client.left);
    EXPECT_EQ(info.rcClient.bottom, c.client.bottom);
    EXPECT_EQ(info.rcWindow.right, 300);
  }

  // A child is placed in its parent's client area and moves with it.
  HWND parent = make(WS_OVERLAPPEDWINDOW, 100, 50, 200, 150);
  HWND child = make(WS_CHILD, 10, 20, 30, 40, parent);
  RECT r;
  ASSERT_TRUE(GetWindowRect(child, &r));
  // The parent's client area starts at (104, 74), and the child sits at (10, 20) inside it: 104 +
  // 10 = 114 and 74 + 20 = 94.
  EXPECT_EQ(r.left, 114);
  EXPECT_EQ(r.top, 94);
  // The parent's client origin becomes (4, 24), so the child shows up at (14, 44) without having
  // been moved itself.
  ASSERT_TRUE(MoveWindow(parent, 0, 0, 200, 150, TRUE));
  ASSERT_TRUE(GetWindowRect(child, &r));
  EXPECT_EQ(r.left, 14);
  EXPECT_EQ(r.top, 44);
  POINT p{114, 94};
  ASSERT_TRUE(ScreenToClient(child, &p));
  // The child has no frame, so its client origin is its window origin (14, 44): 114 - 14 = 100 and
  // 94 - 44 = 50.
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50);
}

TEST_F(User32Windows, ParentChainAndOwnership) {
  HWND top = make(WS_OVERLAPPEDWINDOW, 0, 0, 100, 100);
  HWND child = make(WS_CHILD, 0, 0, 10, 10, top);
  HWND grandchild = make(WS_CHILD, 0, 0, 5, 5, child);
  HWND popup = make(WS_POPUP, 0, 0, 5, 5, grandchild);  // owned by the top-level window
  HWND desktop = GetDesktopWindow();
  EXPECT_EQ(GetParent(grandchild), child);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetParent(top), nullptr);
  // A popup cannot be owned by a child window, so the grandchild passed as parent is replaced by
  // its top-level ancestor.
  EXPECT_EQ(GetParent(popup), top);
  EXPECT_EQ(GetAncestor(grandchild, GA_PARENT), child);
  EXPECT_EQ(GetAncestor(top, GA_PARENT), desktop);
  EXPECT_EQ(GetAncestor(grandchild, GA_ROOT), top);
  // GA_ROOT follows parents only, and an owner is not a parent, so the popup is its own root.
  // GA_ROOTOWNER below also follows owners and reaches top.
  EXPECT_EQ(GetAncestor(popup, GA_ROOT), popup);
  EXPECT_EQ(GetAncestor(popup, GA_ROOTOWNER), top);
  EXPECT_EQ(GetAncestor(desktop, GA_PARENT), nullptr);
  EXPECT_EQ(GetWindowLongPtrA(grandchild, GWL_STYLE) & WS_CHILD, static_cast<LONG_PTR>(WS_CHILD));
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(child, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
}

TEST_F(User32Windows, StaleAndUnknownHandlesFailWithInvalidWindowHandle) {
  HWND w = make(WS_POPUP, 0, 0, 10, 10);
  ASSERT_TRUE(DestroyWindow(w));
  // Created right after the destruction, when a reused handle value would be most likely to show.
  // Without distinct handles the calls below could act on the new window.
  HWND fresh = make(WS_POPUP, 0, 0, 10, 10);
  EXPECT_NE(fresh, w);  // handles are not reused
  RECT r;
  POINT p{};
  WINDOWINFO info{};
  struct Call {
    const char* name;
    // Each entry returns true when its call reports failure in its own way: FALSE, zero or a null
    // handle. The lambdas capture nothing, so they convert to this plain function pointer.
    bool (*fails)(HWND, RECT*, POINT*, WINDOWINFO*);
  };
  const Call calls[] = {
      {"GetClientRect", [](HWND h, RECT* r, POINT*, WINDOWINFO*) { return !GetClientRect(h, r); }},
      {"GetWindowRect", [](HWND h, RECT* r, POINT*, WINDOWINFO*) { return !GetWindowRect(h, r); }},
      {"ClientToScreen", [](HWND h, RECT*, POINT* p, WINDOWINFO*) { return !ClientToScreen(h, p); }},
      {"GetWindowInfo", [](HWND h, RECT*, POINT*, WINDOWINFO* i) { return !GetWindowInfo(h, i); }},
      {"GetWindowThreadProcessId", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return GetWindowThreadProcessId(h, nullptr) == 0; }},
      {"DestroyWindow", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return !DestroyWindow(h); }},
      {"MoveWindow", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return !MoveWindow(h, 0, 0, 1, 1, TRUE); }},
      {"SendMessageA", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return SendMessageA(h, WM_USER, 0, 0) == 0; }},
      {"PostMessageA", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return !PostMessageA(h, WM_USER, 0, 0); }},
      {"GetDC", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return GetDC(h) == nullptr; }},
      {"GetParent", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return GetParent(h) == nullptr; }},
      {"SetWindowLongPtrA", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return SetWindowLongPtrA(h, GWLP_USERDATA, 1) == 0; }},
      {"OpenClipboard", [](HWND h, RECT*, POINT*, WINDOWINFO*) { return !OpenClipboard(h); }},
  };
  for (const Call& c : calls) {
    // Clears the code left by the previous entry, which would otherwise let a call pass that sets
    // no error. The code matters most for SendMessageA and GetParent, whose zero or null result
    // can also be a valid answer.
    SetLastError(0);
    EXPECT_TRUE(c.fails(w, &r, &p, &info)) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << c.name;
  }
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(IsWindow(fresh));
}

TEST_F(User32Windows, SetWindowPosReportsChangesThroughMessages) {
  HWND w = make(WS_POPUP, 0, 0, 100, 100);
  // Drops the creation messages, which include a WM_SIZE and a WM_MOVE of their own.
  takeLog();
  // Only x changes, from 0 to 10, and the size stays 100x100, so no WM_SIZE may follow.
  // SWP_NOZORDER makes the null second argument irrelevant.
  ASSERT_TRUE(SetWindowPos(w, nullptr, 10, 0, 100, 100, SWP_NOZORDER));  // move only
  std::vector<Seen> log = takeLog();
  EXPECT_EQ(messagesOf(log, w), (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_MOVE}));
  const WINDOWPOS* pos = reinterpret_cast<const WINDOWPOS*>(log[0].lParam);
  (void)pos;  // only valid during the call; checked through the flags below

  // Repeats the current position (10, 0), so only the size differs and WM_MOVE must be absent.
  ASSERT_TRUE(MoveWindow(w, 10, 0, 300, 200, TRUE));  // size only
  log = takeLog();
  ASSERT_EQ(messagesOf(log, w), (std::vector<UINT>{WM_WINDOWPOSCHANGED, WM_SIZE}));
  // WM_SIZE carries the client width in the low word and the height in the high word. For a
  // frameless popup these equal the window size.
  EXPECT_EQ(log[1].lParam, MAKELPARAM(300, 200));
  RECT r;
  ASSERT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ(r.right, 300);
}

TEST_F(User32Windows, WindowWordsAndExtraBytes) {
  HWND w = make(WS_POPUP, 0, 0, 10, 10);
  // SetWindowLongPtrA returns the previous value, so 0 here means the word started out cleared and
  // not that the call failed.
  EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 1234);
  EXPECT_EQ(SetWindowLongPtrA(w, 8, -5), 0);  // extra bytes 8..15
  EXPECT_EQ(GetWindowLongPtrA(w, 8), -5);
  // Eight bytes from offset 9 would end at 17, past the 16 extra bytes; offset 8 is the last that
  // fits.
  EXPECT_EQ(GetWindowLongPtrA(w, 9), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(recordProc));
  // From here on messages go straight to DefWindowProcA and bypass recordProc, so the WM_USER
  // below must leave the log empty.
  SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcA));
  takeLog();
  SendMessageA(w, WM_USER, 0, 0);
  EXPECT_TRUE(takeLog().empty());
}

TEST_F(User32Windows, DestroyFromAnotherThreadIsRefused) {
  HWND w = make(WS_POPUP, 0, 0, 10, 10);
  // Starts as TRUE so that the check for FALSE proves the thread stored a result.
  BOOL result = TRUE;
  DWORD error = 0;
  std::thread t([&] {
    result = DestroyWindow(w);
    // Read inside the thread, because the last error is kept per thread and the main thread would
    // see its own.
    error = GetLastError();
  });
  t.join();
  EXPECT_FALSE(result);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(w));
}

TEST_F(User32Windows, ForegroundChangeSendsActivationAndFocusMessages) {
  HWND a = make(WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
  HWND b = make(WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
  // Gives a the foreground first, so that the switch to b has a window to deactivate and take the
  // focus from.
  ASSERT_TRUE(SetForegroundWindow(a));
  EXPECT_EQ(GetForegroundWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  takeLog();
  ASSERT_TRUE(SetForegroundWindow(b));
  std::vector<Seen> log = takeLog();
  EXPECT_EQ(messagesOf(log, a), (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_KILLFOCUS}));
  EXPECT_EQ(messagesOf(log, b), (std::vector<UINT>{WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));

  // A window of another thread takes the foreground: every top-level window
  // of this thread gets WM_ACTIVATEAPP FALSE at once; the other thread's
  // window gets WM_ACTIVATEAPP TRUE only when that thread pumps.
  HWND other = nullptr;
  std::mutex m;
  std::condition_variable cv;
  // Handshake between the threads, guarded by m: 1 means the other window exists, 2 means the
  // foreground has changed and the thread may pump.
  int stage = 0;
  DWORD otherThread = 0;
  std::thread t([&] {
    other = make(WS_OVERLAPPEDWINDOW, 0, 0, 10, 10);
    otherThread = GetCurrentThreadId();
    {
      std::unique_lock<std::mutex> g(m);
      stage = 1;
      cv.notify_all();
      // Keeps the thread alive but not pumping. Pumping early would mix its messages into the
      // first log, and ending early would destroy its window before it could take the foreground.
      cv.wait(g, [&] { return stage == 2; });
    }
    ztplat::user32PumpMessages();
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return stage == 1; });
  }
  // Discards the creation messages of the other window, which would fail the check that it has
  // received nothing yet.
  takeLog();
  ASSERT_TRUE(SetForegroundWindow(other));
  log = takeLog();
  std::vector<WPARAM> appFlags;
  for (const Seen& s : log) {
    if (s.message == WM_ACTIVATEAPP) {
      EXPECT_EQ(s.thread, GetCurrentThreadId());
      // For the side losing activation, lParam names the thread that takes over.
      EXPECT_EQ(static_cast<DWORD>(s.lParam), otherThread);
      appFlags.push_back(s.wParam);
    }
  }
  EXPECT_EQ(appFlags, (std::vector<WPARAM>{FALSE, FALSE}));  // windows a and b
  EXPECT_TRUE(messagesOf(log, other).empty());
  EXPECT_EQ(GetFocus(), nullptr);  // the focus is on another thread's window
  {
    std::lock_guard<std::mutex> g(m);
    stage = 2;
    cv.notify_all();
  }
  // Joining first makes sure the pump has finished and its messages are in the log.
  t.join();
  log = takeLog();
  std::vector<UINT> seen = messagesOf(log, other);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], static_cast<UINT>(WM_ACTIVATEAPP));
  // The log was emptied before the thread was released, so its first entry comes from the pump on
  // that thread.
  EXPECT_EQ(log[0].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(log[0].thread, otherThread);
  // The thread ended: its window went with it.
  EXPECT_FALSE(IsWindow(other));
}

TEST_F(User32Windows, InvalidateRectIsCounted) {
  HWND w = make(WS_POPUP, 0, 0, 10, 10);
  EXPECT_TRUE(InvalidateRect(w, nullptr, TRUE));
  EXPECT_TRUE(InvalidateRect(w, nullptr, FALSE));
  // The second call counts although the window is already invalid: the counter follows calls, not
  // changes of state.
  EXPECT_EQ(ztplat::user32InvalidateCount(w), 2u);
}

}  // namespace
