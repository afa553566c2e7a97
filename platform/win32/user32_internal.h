// Shared state of the user32/gdi32 stand-in. One process-wide lock guards
// every record; it is never held while a window procedure, a hook or an
// enumeration callback runs, so those may call back into user32 freely.
// Handles are taken from one counter shared by all kinds and are never
// reused, so a stale handle of any kind is always detected.
#pragma once

#include <atomic>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "user32_control.h"
#include "win32_internal.h"

namespace ztwin::u32 {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  ATOM atom = 0;
  uint32_t windows = 0;  // live windows of the class
};

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // WS_CHILD windows only
  HWND owner = nullptr;   // top-level windows created with a parent
  DWORD thread = 0;       // the creating thread, which owns the window
  RECT rect{};            // window rectangle: parent client coordinates for a child, desktop otherwise
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;  // cbWndExtra bytes
  HDC ownDc = nullptr;         // CS_OWNDC classes
  std::string title;           // the window's text (CreateWindowEx, SetWindowText)
  int pixelFormat = 0;
  uint32_t invalidations = 0;
  bool needsPaint = false;  // invalid since shown or invalidated: WM_PAINT is due
  bool destroying = false;
};

enum class DcKind : uint8_t { Window, Memory, Display, EnhMeta };

struct Dc {
  DcKind kind = DcKind::Window;
  HWND window = nullptr;   // window DCs
  bool own = false;        // the window's own DC (CS_OWNDC): ReleaseDC keeps it
  std::string device;      // display and memory DCs: the display device name
  HBITMAP bitmap = nullptr;  // memory DCs: the selected bitmap
  int pixelFormat = 0;     // DCs without a window
  // Selected font, brush and pen; null stands for the defaults (the system
  // font, the white brush, the black pen).
  HGDIOBJ font = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ pen = nullptr;
};

struct Bitmap {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t stride = 0;
  bool dib = false;
  bool topDown = true;
  bool stock = false;      // the 1x1 monochrome bitmap of new memory DCs
  bool clipboard = false;  // owned by the clipboard
  bool orphan = false;     // dropped by the clipboard while selected: freed once deselected
  uint32_t masks[3] = {};  // red, green, blue for 16- and 32-bit pixels
  HDC selectedIn = nullptr;
  std::vector<uint8_t> bits;
};

struct Hook {
  int type = 0;
  HOOKPROC proc = nullptr;
  DWORD thread = 0;
};

struct SentReply {
  bool done = false;
  LRESULT result = 0;
};

struct QueuedMessage {
  MSG msg{};
  std::shared_ptr<SentReply> reply;         // sent messages that a sender waits for
  std::shared_ptr<WINDOWPOS> windowPos;     // lParam payload of a queued WM_WINDOWPOSCHANGED
};

// A timer of SetTimer: due on the virtual clock (GetTickCount milliseconds).
struct Timer {
  HWND window = nullptr;
  UINT_PTR id = 0;
  UINT elapse = 0;
  DWORD due = 0;
  TIMERPROC proc = nullptr;
};

struct ThreadQueue {
  DWORD id = 0;
  bool alive = true;
  std::deque<QueuedMessage> sent;    // sent and notify messages from other threads
  std::deque<QueuedMessage> posted;  // PostMessageA
  bool quit = false;
  int quitCode = 0;
  std::vector<HHOOK> getMessageHooks;  // most recent first
  std::vector<HHOOK> callWndProcHooks;
  std::vector<Timer> timers;
};

struct Clipboard {
  DWORD openThread = 0;
  HWND openWindow = nullptr;
  HWND owner = nullptr;
  std::vector<std::pair<UINT, HANDLE>> entries;
  uint32_t setCount = 0;
};

struct State {
  std::mutex lock;
  std::condition_variable changed;  // queues, replies and thread ends
  uintptr_t nextHandle = 0x10000;
  ATOM nextAtom = 0xC000;
  std::unordered_map<uintptr_t, Window> windows;
  std::unordered_map<uintptr_t, Dc> dcs;
  std::unordered_map<uintptr_t, Bitmap> bitmaps;
  std::unordered_map<uintptr_t, Hook> hooks;
  std::unordered_map<uintptr_t, uint8_t> metafiles;
  std::unordered_map<uintptr_t, LOGFONTW> fonts;  // LOGFONTA requests are kept in the wide form
  std::unordered_map<uintptr_t, RECT> regions;    // rectangular regions
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> threads;
  HWND desktop = nullptr;
  HBITMAP stockBitmap = nullptr;
  HWND foreground = nullptr;
  HWND focus = nullptr;
  // Displays, with one monitor handle (null when detached) and one screen
  // surface (0x00RRGGBB, current mode size) each.
  std::vector<ztplat::DisplayDevice> displays;
  std::vector<HMONITOR> monitors;
  std::vector<std::vector<uint32_t>> screens;
  // The mode each display keeps in the registry: the one it started with,
  // or the last change made with CDS_UPDATEREGISTRY.
  std::vector<ztplat::DisplayMode> registryModes;
  Clipboard clipboard;
  bool composition = true;
  bool failOrdinal102 = false;
  std::vector<UINT> ordinal102Log;
};

State& state();

// Everything below expects state().lock to be held by the caller.
uintptr_t newHandleLocked();
inline uintptr_t key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }
Window* findWindowLocked(HWND window);
Dc* findDcLocked(HDC hdc);
Bitmap* findBitmapLocked(HGDIOBJ bitmap);
// The calling thread's queue record, created on first use.
ThreadQueue& selfQueueLocked();
ThreadQueue* queueLocked(DWORD threadId);
// Desktop rectangles.
RECT windowScreenRectLocked(const Window& w);
RECT clientScreenRectLocked(const Window& w);
// Display index showing most of a desktop rectangle; the primary display
// when none does; -1 without attached displays.
int displayForRectLocked(const RECT& rect);
int primaryDisplayLocked();
// Reads the display's modes from the display-settings provider (without the
// lock held); false when there is none or it answered nothing.
bool refreshDisplayModes(const char* deviceName);
extern std::atomic<const ztplat::DisplaySettingsProvider*> g_settingsProvider;
int displayByNameLocked(const char* name);
RECT displayRectLocked(size_t index);
// Drops a window record with its DCs (no messages).
void eraseWindowLocked(HWND window);
// Frees a bitmap unless it is selected, stock or the clipboard's.
void releaseBitmapLocked(HBITMAP bitmap);
void resetDisplaysLocked();
// Screen contents in desktop coordinates (0 and no effect outside every
// display) and the virtual screen rectangle.
uint32_t readScreenLocked(int32_t x, int32_t y);
void writeScreenLocked(int32_t x, int32_t y, uint32_t color);
RECT virtualScreenRectLocked();
// Fonts, regions and stock objects (gdi32_fonts_regions.cpp).
// The OBJ_* type of a font, a region or a stock object; 0 for other handles.
DWORD fontRegionStockTypeLocked(HGDIOBJ object);
// Selects a font, a brush or a pen into a DC; the previous one of its kind.
HGDIOBJ selectFontBrushPenLocked(Dc& dc, HGDIOBJ object, DWORD type);
// DeleteObject of a font, a region or a stock object.
BOOL deleteFontRegionStockLocked(HGDIOBJ object, DWORD type);
// GetObject of a font (LOGFONTA or LOGFONTW); -1 when the handle is none.
int getFontObjectLocked(HGDIOBJ object, int size, LPVOID buffer, bool wide);
RECT* findRegionLocked(HRGN region);

// A bitmap pixel as 0x00RRGGBB (rows top-down whatever the storage order).
uint32_t bitmapPixel(Bitmap& bitmap, int32_t x, int32_t y);

// Delivery on the calling thread: the WH_CALLWNDPROC chain of the window's
// owner thread, then the window procedure. Takes the lock itself.
LRESULT deliverNow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool sentByThisThread);
// A message from the system: at once when the window belongs to the calling
// thread, else queued for its owner (no reply awaited). Takes the lock.
void notifyWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                  const std::shared_ptr<WINDOWPOS>& windowPos = nullptr);
// Top-level windows, desktop excluded. Takes the lock.
std::vector<HWND> topLevelWindows();

inline bool sameName(const std::string& a, const char* b) {
  if (!b) return false;
  size_t n = a.size();
  for (size_t i = 0; i < n; ++i) {
    if (b[i] == 0) return false;
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return b[n] == 0;
}

}  // namespace ztwin::u32
