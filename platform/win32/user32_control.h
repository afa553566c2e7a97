// Test and tool controls of the user32/gdi32 stand-in: the display devices
// with their modes and screen contents, message pumping and broadcasting,
// the per-DC pixel format and display device that the OpenGL runtime and
// the graphics-kernel stand-ins read, clipboard inspection and the desktop
// composition state. Nothing here runs behind the caller's back: messages
// for windows of other threads wait in those threads' queues until they
// pump (user32PumpMessages, PeekMessageA or GetMessageA).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#ifndef ZTPLAT_API
#define ZTPLAT_API __attribute__((visibility("default")))
#endif

namespace ztplat {

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t frequency = 0;
};

inline bool operator==(const DisplayMode& a, const DisplayMode& b) {
  return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel && a.frequency == b.frequency;
}

// One display device (an adapter output) and the monitor on it.
struct DisplayDevice {
  std::string name;         // "\\.\DISPLAY1"
  std::string description;  // DeviceString
  std::string deviceId;     // "PCI\VEN_5A74&DEV_9045&SUBSYS_00015A74&REV_01"
  std::string deviceKey;    // the adapter's registry key, "\Registry\Machine\...\{GUID}\0000"
  bool attached = true;     // attached to the desktop: has a monitor and a position
  bool primary = false;
  int32_t x = 0, y = 0;  // desktop position of the top-left corner
  std::vector<DisplayMode> modes;
  DisplayMode current;
};

// The adapter key the graphics-kernel stand-in creates for an adapter at a
// PCI location, in the user-mode form that DeviceKey reports.
ZTPLAT_API std::string user32AdapterDeviceKey(uint8_t bus, uint8_t device);
// The default display: "\\.\DISPLAY1", primary, 1024x768x32 at 60 Hz, the
// key of the default adapter (bus 1, device 0), a list of common modes.
ZTPLAT_API DisplayDevice user32DefaultDisplay();
// Replaces the display set. Refused (false, nothing changed) unless names
// are unique and non-empty, exactly one attached display is primary, and
// every attached display's current mode has a non-zero size. Monitors get
// new handles; screen contents start black.
ZTPLAT_API bool user32SetDisplays(const std::vector<DisplayDevice>& displays);
ZTPLAT_API std::vector<DisplayDevice> user32Displays();
// Switches display `index` to a mode of its list, as a mode change by the
// user would: the screen contents are cleared and every top-level window
// gets WM_DISPLAYCHANGE (wParam bits per pixel, lParam MAKELPARAM(width,
// height)). False for an unknown index, a detached display or a mode not in
// the list.
ZTPLAT_API bool user32SetDisplayMode(size_t index, const DisplayMode& mode);
// The display driver's side of the display settings (the graphics kernel's
// gdi32.dll registers it): the modes a display can take, which
// EnumDisplaySettings then lists (read again at mode index 0), and a mode
// change, which ChangeDisplaySettings asks for a listed mode other than the
// current one. `change` returns a DISP_CHANGE_* code and, on success, the
// mode set (its frequency filled in); with `test` nothing changes.
struct DisplaySettingsProvider {
  bool (*modes)(const std::string& display, std::vector<DisplayMode>* out);
  LONG (*change)(const std::string& display, DisplayMode* mode, bool test);
};
ZTPLAT_API void user32SetDisplaySettingsProvider(const DisplaySettingsProvider* provider);

// Screen contents, 0x00RRGGBB per pixel, in desktop coordinates. Points
// outside every attached display read 0 and ignore writes.
ZTPLAT_API void user32FillScreen(const RECT& rect, uint32_t color);
ZTPLAT_API uint32_t user32ScreenPixel(int32_t x, int32_t y);

// Runs the calling thread's pending sent messages and dispatches its posted
// messages (with the WH_GETMESSAGE chain) until the queue is empty; returns
// how many messages ran.
ZTPLAT_API uint32_t user32PumpMessages();
// Sends a message to every top-level window as the system would: at once for
// the calling thread's windows, queued for other threads' windows. Returns
// the number of windows addressed.
ZTPLAT_API uint32_t user32BroadcastMessage(UINT message, WPARAM wParam, LPARAM lParam);
// InvalidateRect calls that named this window.
ZTPLAT_API uint32_t user32InvalidateCount(HWND window);
// The window's text as CreateWindowEx or SetWindowText last set it (UTF-8);
// empty for a window without one or a handle that is no window.
ZTPLAT_API std::string user32WindowTitle(HWND window);

// Pixel format of a DC: a window DC reads and writes its window's format
// (every DC of the window sees it), other DCs their own. 0 when none is set
// or the DC is unknown; setting fails (false) for an unknown DC.
ZTPLAT_API int gdiDcPixelFormat(HDC hdc);
ZTPLAT_API bool gdiSetDcPixelFormat(HDC hdc, int format);
// Name of the display device that a DC shows ("\\.\DISPLAY1"): a display DC
// its own device; a window DC the display that shows most of its window (the
// primary one when none does); a memory or metafile DC the device of the DC
// it was made compatible with. Empty for an unknown DC.
ZTPLAT_API std::string gdiDcDisplayDevice(HDC hdc);
// GDI work on display surfaces that the graphics kernel accelerates (its
// gdi32.dll registers it when loaded): a BitBlt SRCCOPY between DCs of one
// display, and BLACKNESS or WHITENESS fills (colour 0 or 0xFFFFFF), in that
// display's coordinates and clipped to the DCs. The screen contents of this
// stand-in are drawn as well.
struct GdiAcceleration {
  bool (*copy)(const std::string& display, const RECT& from, POINT to);
  bool (*fill)(const std::string& display, const RECT& rect, uint32_t colour);
};
ZTPLAT_API void gdiSetAcceleration(const GdiAcceleration* acceleration);
// Accelerated operations that ran, and those the graphics kernel refused.
ZTPLAT_API uint32_t gdiAcceleratedCount();

struct ClipboardContent {
  bool open = false;
  DWORD openThread = 0;
  HWND owner = nullptr;           // set by EmptyClipboard
  std::vector<UINT> formats;      // in the order they were set
  uint32_t setCount = 0;          // successful SetClipboardData calls
  // The CF_BITMAP bitmap, when there is one: size, depth, 0x00RRGGBB pixels
  // top-down.
  bool hasBitmap = false;
  int32_t bitmapWidth = 0, bitmapHeight = 0;
  uint32_t bitmapBitsPerPixel = 0;
  std::vector<uint32_t> bitmapPixels;
};
ZTPLAT_API ClipboardContent user32Clipboard();

// Live objects, for leak checks.
struct User32Counts {
  uint32_t windows = 0;
  uint32_t dcs = 0;       // every DC kind, own DCs of windows included
  uint32_t bitmaps = 0;
  uint32_t hooks = 0;
  uint32_t classes = 0;
};
ZTPLAT_API User32Counts user32Counts();

// Desktop composition (default on). Every call of the ordinal-102 switch is
// logged with its argument; a failure armed with dwmFailOrdinal102 makes the
// next call return E_FAIL without changing the state.
ZTPLAT_API void dwmSetCompositionEnabled(bool enabled);
ZTPLAT_API bool dwmCompositionEnabled();
ZTPLAT_API void dwmFailOrdinal102();
ZTPLAT_API std::vector<UINT> dwmOrdinal102Log();

// Forgets every window (no messages), hook, class, DC, bitmap and clipboard
// content, restores the default display and composition state.
ZTPLAT_API void user32Reset();

}  // namespace ztplat
