// What a Windows program's message loop sees: WM_SIZE and WM_MOVE at
// creation, WM_PAINT while a window is invalid, timers on the virtual clock,
// WM_QUIT after the posted messages; the wide and generic forms of the
// functions such a program calls, and the SDK values of their constants.
#include <algorithm>
#include <string>
#include <vector>

#include "win32_fixture.h"

namespace {

std::vector<MSG> gSeen;  // what the window procedure received

LRESULT CALLBACK recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gSeen.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
  return DefWindowProcA(window, message, wParam, lParam);
}

class MessageLoopTest : public Win32Test {
 protected:
  void SetUp() override {
    Win32Test::SetUp();
    gSeen.clear();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = recordingProc;
    wc.lpszClassName = "LoopTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
  }
  // Window classes live as long as the process: the next case registers
  // the class again.
  void TearDown() override {
    UnregisterClassA("LoopTest", nullptr);
    Win32Test::TearDown();
  }
  HWND makeWindow(DWORD style) {
    return CreateWindowExA(0, "LoopTest", "loop", style, 10, 20, 300, 200, nullptr, nullptr, nullptr, nullptr);
  }
  std::vector<UINT> seenMessages() const {
    std::vector<UINT> out;
    for (const MSG& m : gSeen) out.push_back(m.message);
    return out;
  }
};

TEST_F(MessageLoopTest, CreationSendsSizeAndMoveAfterCreate) {
  HWND w = makeWindow(WS_OVERLAPPEDWINDOW);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(seenMessages(), (std::vector<UINT>{0x0081, 0x0001, 0x0005, 0x0003}));  // NCCREATE CREATE SIZE MOVE
  // The client area of a 300x200 overlapped window: 4-pixel frame, 20-pixel caption.
  EXPECT_EQ(gSeen[2].wParam, 0u);  // SIZE_RESTORED
  EXPECT_EQ(gSeen[2].lParam, MAKELPARAM(292, 172));
  EXPECT_EQ(gSeen[3].lParam, MAKELPARAM(14, 44));
  RECT r = {0, 0, 292, 172};
  EXPECT_TRUE(AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0));
  EXPECT_EQ(r.left, -4);
  EXPECT_EQ(r.top, -24);
  EXPECT_EQ(r.right, 296);
  EXPECT_EQ(r.bottom, 176);
  DestroyWindow(w);
}

// WM_PAINT comes after posted messages, stays while the window is invalid,
// and stops once it is validated.
TEST_F(MessageLoopTest, PaintIsDueWhileTheWindowIsInvalid) {
  HWND w = makeWindow(WS_OVERLAPPEDWINDOW);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // created hidden: nothing to paint
  ShowWindow(w, SW_SHOW);
  PostMessageA(w, WM_USER + 1, 0, 0);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0x00200020u);  // QS_PAINT in both words
  for (int i = 0; i < 2; ++i) {  // not removed by PM_REMOVE
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, 0x000Fu);
    EXPECT_EQ(m.hwnd, w);
  }
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));  // filtered out
  PAINTSTRUCT paint;
  ASSERT_NE(BeginPaint(w, &paint), nullptr);
  EXPECT_EQ(paint.rcPaint.right, 292);
  EXPECT_EQ(paint.rcPaint.bottom, 172);
  EndPaint(w, &paint);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  InvalidateRect(w, nullptr, TRUE);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageA(&m);  // the default procedure validates
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(w, nullptr, TRUE);
  ValidateRect(w, nullptr);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(w, nullptr, TRUE);
  gSeen.clear();
  UpdateWindow(w);  // sends it at once
  EXPECT_EQ(seenMessages(), (std::vector<UINT>{0x000F}));
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(w);
}

int gTimerCalls = 0;
UINT_PTR gTimerId = 0;
void CALLBACK countTimer(HWND, UINT message, UINT_PTR id, DWORD) {
  if (message == WM_TIMER) ++gTimerCalls;
  gTimerId = id;
}

TEST_F(MessageLoopTest, TimersRunOnTheVirtualClock) {
  HWND w = makeWindow(WS_OVERLAPPEDWINDOW);
  MSG m;
  EXPECT_EQ(SetTimer(w, 7, 50, nullptr), 7u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  Sleep(49);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  Sleep(1);
  EXPECT_EQ(GetQueueStatus(QS_TIMER), 0x00100010u);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, 0x0113u);
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));  // next one due 50 ms on

  // A loop with nothing else to do moves the clock to the next timer.
  const DWORD before = GetTickCount();
  ASSERT_TRUE(GetMessageA(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, 0x0113u);
  EXPECT_EQ(GetTickCount() - before, 50u);

  EXPECT_TRUE(KillTimer(w, 7));
  EXPECT_FALSE(KillTimer(w, 7));
  Sleep(100);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

  // A thread timer with a procedure: DispatchMessage calls the procedure.
  // Periods below 10 ms are 10 ms.
  const UINT_PTR id = SetTimer(nullptr, 0, 5, countTimer);
  ASSERT_NE(id, 0u);
  Sleep(5);
  EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  Sleep(5);
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  DispatchMessageA(&m);
  EXPECT_EQ(gTimerCalls, 1);
  EXPECT_EQ(gTimerId, id);
  EXPECT_TRUE(KillTimer(nullptr, id));

  // A destroyed window's timers go with it.
  SetTimer(w, 8, 10, nullptr);
  DestroyWindow(w);
  EXPECT_FALSE(KillTimer(w, 8));
}

TEST_F(MessageLoopTest, QuitComesAfterThePostedMessages) {
  HWND w = makeWindow(WS_OVERLAPPEDWINDOW);
  PostMessageA(w, WM_USER, 1, 0);
  PostQuitMessage(3);
  PostMessageA(w, WM_USER, 2, 0);
  MSG m;
  std::vector<WPARAM> order;
  while (GetMessageA(&m, nullptr, 0, 0)) order.push_back(m.wParam);
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2}));
  EXPECT_EQ(m.message, 0x0012u);
  EXPECT_EQ(m.wParam, 3u);
  // WM_DESTROY reaches the window, which is still valid then.
  gSeen.clear();
  DestroyWindow(w);
  const std::vector<UINT> seen = seenMessages();
  EXPECT_NE(std::find(seen.begin(), seen.end(), 0x0002u), seen.end());
}

// The wide forms convert names; the generic names follow UNICODE.
TEST_F(MessageLoopTest, WideFormsConvertTheirNames) {
  const WCHAR className[] = {'W', 'i', 'd', 'e', 0xE9, 0};
  WNDCLASSW wc = {};
  wc.lpfnWndProc = recordingProc;
  wc.lpszClassName = className;
  ASSERT_NE(RegisterClassW(&wc), 0);
  WNDCLASSA same = {};
  same.lpfnWndProc = recordingProc;
  same.lpszClassName = "Wide\xC3\xA9";  // the same name in UTF-8
  EXPECT_EQ(RegisterClassA(&same), 0);
  EXPECT_EQ(GetLastError(), 1410u);  // ERROR_CLASS_ALREADY_EXISTS
  HWND w = CreateWindowExW(0, className, className, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(SendMessageW(w, WM_USER, 0, 0), 0);
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClassW(className, nullptr));

  WNDCLASSEXA ex = {};
  ex.lpfnWndProc = recordingProc;
  ex.lpszClassName = "Ex";
  EXPECT_EQ(RegisterClassExA(&ex), 0);  // cbSize must be set
  ex.cbSize = sizeof ex;
  EXPECT_NE(RegisterClassExA(&ex), 0);
  EXPECT_NE(LoadIconW(nullptr, MAKEINTRESOURCEW(32512)), nullptr);
  const WCHAR module[] = {'w', 'i', 'n', '3', '2', 0};
  EXPECT_EQ(GetModuleHandleW(module), GetModuleHandleA("win32"));
}

TEST_F(MessageLoopTest, TextConversionsAndStringFunctions) {
  const char utf8[] = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";  // a, e-acute, euro, G clef
  WCHAR wide[8] = {};
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0), 6);
  ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 8), 6);
  const WCHAR expected[] = {0x61, 0xE9, 0x20AC, 0xD834, 0xDD1E, 0};
  EXPECT_TRUE(std::equal(expected, expected + 6, wide));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 5), 0);
  EXPECT_EQ(GetLastError(), 122u);  // ERROR_INSUFFICIENT_BUFFER
  char back[16] = {};
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, sizeof back, nullptr, nullptr), 11);
  EXPECT_STREQ(back, utf8);
  EXPECT_EQ(lstrlenW(wide), 5);
  EXPECT_EQ(lstrcmpiA("OpenGL32", "opengl32"), 0);
  EXPECT_EQ(lstrcmpA("a", "b"), -1);
  char shortCopy[4];
  EXPECT_STREQ(lstrcpynA(shortCopy, "abcdef", 4), "abc");
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), 6);  // IDYES
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OK | MB_ICONERROR), 1);  // IDOK
  EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_RETRYCANCEL), 4);  // IDRETRY
  EXPECT_NE(ztplat::win32TakeDebugOutput().find("MessageBox: caption: text\n"), std::string::npos);
  EXPECT_EQ(GetKeyState(VK_ESCAPE), 0);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetStockObject(9), nullptr);
}

// The SDK's values of the constants a Windows OpenGL program uses.
TEST(WindowsHeaderValues, ConstantsHaveTheSdkValues) {
  struct Row {
    const char* name;
    long long value;
    long long sdk;
  } const rows[] = {
      {"VK_ESCAPE", VK_ESCAPE, 0x1B},           {"VK_SPACE", VK_SPACE, 0x20},
      {"VK_LEFT", VK_LEFT, 0x25},               {"VK_F1", VK_F1, 0x70},
      {"VK_F12", VK_F12, 0x7B},                 {"VK_NUMPAD0", VK_NUMPAD0, 0x60},
      {"VK_LSHIFT", VK_LSHIFT, 0xA0},           {"VK_OEM_3", VK_OEM_3, 0xC0},
      {"COLOR_WINDOW", COLOR_WINDOW, 5},        {"COLOR_BTNFACE", COLOR_BTNFACE, 15},
      {"COLOR_3DFACE", COLOR_3DFACE, 15},       {"QS_ALLINPUT", QS_ALLINPUT, 0x04FF},
      {"QS_ALLEVENTS", QS_ALLEVENTS, 0x04BF},   {"QS_INPUT", QS_INPUT, 0x0407},
      {"WM_TIMER", WM_TIMER, 0x0113},           {"WM_MOUSEWHEEL", WM_MOUSEWHEEL, 0x020A},
      {"WM_ERASEBKGND", WM_ERASEBKGND, 0x0014}, {"WM_GETMINMAXINFO", WM_GETMINMAXINFO, 0x0024},
      {"WM_SYSCOMMAND", WM_SYSCOMMAND, 0x0112}, {"WM_APP", WM_APP, 0x8000},
      {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX, 0x00010000}, {"WS_POPUPWINDOW", WS_POPUPWINDOW, 0x80880000LL},
      {"WS_EX_OVERLAPPEDWINDOW", WS_EX_OVERLAPPEDWINDOW, 0x300}, {"SW_SHOWDEFAULT", SW_SHOWDEFAULT, 10},
      {"SC_CLOSE", SC_CLOSE, 0xF060},           {"MB_ICONERROR", MB_ICONERROR, 0x10},
      {"IDYES", IDYES, 6},                      {"CS_OWNDC", CS_OWNDC, 0x20},
      {"BLACK_BRUSH", BLACK_BRUSH, 4},          {"DEFAULT_GUI_FONT", DEFAULT_GUI_FONT, 17},
      {"RGB(1,2,3)", RGB(1, 2, 3), 0x030201},   {"CP_UTF8", CP_UTF8, 65001},
      {"GWL_STYLE", GWL_STYLE, -16},            {"HWND_TOPMOST", (long long)(intptr_t)HWND_TOPMOST, -1},
      {"IDC_ARROW", (long long)(uintptr_t)IDC_ARROW, 32512}, {"IDI_WINLOGO", (long long)(uintptr_t)IDI_WINLOGO, 32517},
  };
  for (const Row& r : rows) EXPECT_EQ(r.value, r.sdk) << r.name;
  EXPECT_EQ(sizeof(INT32), 4u);
  EXPECT_EQ(sizeof(UINT64), 8u);
  EXPECT_EQ(sizeof(WCHAR), 2u);
  EXPECT_EQ(sizeof(TCHAR), 1u);  // this program is built without UNICODE
  EXPECT_EQ(sizeof(WNDCLASS), sizeof(WNDCLASSA));
  EXPECT_EQ(sizeof(PAINTSTRUCT), 72u);
}

}  // namespace
