// Display devices, their modes and monitors, system metrics and the screen
// contents, with the controls that configure them.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "user32_internal.h"

namespace ztwin::u32 {

// Atomic because it is read without the state lock. Null means no provider is registered.
std::atomic<const ztplat::DisplaySettingsProvider*> g_settingsProvider{nullptr};

namespace {

// Cuts text that does not fit and always terminates it: a 32-byte field takes at most 31 bytes of
// text. The size must be at least 1, since size - 1 would wrap at 0.
void copyText(char* out, size_t size, const std::string& text) {
  size_t n = std::min(size - 1, text.size());
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect. The
// result is built in a local first, which lets a caller pass one of the inputs as the output, as
// EnumDisplayMonitors does; on false the output is untouched.
bool intersect(const RECT& a, const RECT& b, RECT* out) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.left >= r.right || r.top >= r.bottom) return false;
  if (out) *out = r;
  return true;
}

long long area(const RECT& a, const RECT& b) {
  RECT r;
  return intersect(a, b, &r) ? static_cast<long long>(r.right - r.left) * (r.bottom - r.top) : 0;
}

// Squared gap between two rectangles, 0 when they touch or overlap. Gaps of 30 across and 40 down
// give 900 + 1600 = 2500. The square is enough for comparing, and widening before the subtraction
// avoids 32-bit overflow.
long long distance(const RECT& a, const RECT& b) {
  long long dx = std::max<long long>({0, static_cast<long long>(b.left) - a.right, static_cast<long long>(a.left) - b.right});
  long long dy = std::max<long long>({0, static_cast<long long>(b.top) - a.bottom, static_cast<long long>(a.top) - b.bottom});
  return dx * dx + dy * dy;
}

int monitorIndexLocked(HMONITOR monitor) {
  State& s = state();
  for (size_t i = 0; i < s.monitors.size(); ++i) {
    // Detached displays have a null slot in the list, so a null handle has to be ruled out or it
    // would match one of them.
    if (monitor && s.monitors[i] == monitor) return static_cast<int>(i);
  }
  return -1;
}

// Rebuilds the lists that run parallel to the displays, index for index. It must follow every
// replacement of the display list under the same lock, or the other functions would index stale or
// missing slots. A detached display keeps a null monitor and an empty screen, and the null monitor
// is how the rest of the code skips it.
void allocateSurfacesLocked() {
  State& s = state();
  s.monitors.assign(s.displays.size(), nullptr);
  s.screens.assign(s.displays.size(), {});
  s.registryModes.assign(s.displays.size(), {});
  for (size_t i = 0; i < s.displays.size(); ++i) {
    const ztplat::DisplayDevice& d = s.displays[i];
    // A mode change with a null mode returns to this one, until CDS_UPDATEREGISTRY stores another.
    s.registryModes[i] = d.current;
    if (!d.attached) continue;
    s.monitors[i] = reinterpret_cast<HMONITOR>(newHandleLocked());
    s.screens[i].assign(static_cast<size_t>(d.current.width) * d.current.height, 0);
  }
}

// Picks the display with the largest overlap and uses the flags only when nothing overlaps. With
// MONITOR_DEFAULTTONULL neither fallback applies and the result is null.
HMONITOR monitorFromRectLocked(const RECT& r, DWORD flags) {
  State& s = state();
  int best = -1;
  long long bestArea = 0;
  for (size_t i = 0; i < s.displays.size(); ++i) {
    if (!s.monitors[i]) continue;
    long long a = area(r, displayRectLocked(i));
    // Strictly greater, so of two displays with equal overlap the earlier one wins, and a zero
    // overlap never counts as a match.
    if (a > bestArea) {
      bestArea = a;
      best = static_cast<int>(i);
    }
  }
  if (best < 0 && flags == MONITOR_DEFAULTTOPRIMARY) best = primaryDisplayLocked();
  if (best < 0 && flags == MONITOR_DEFAULTTONEAREST) {
    // -1 stands for no candidate yet, because 0 is a real distance: an empty rectangle inside a
    // display has no area but lies at distance 0.
    long long bestDistance = -1;
    for (size_t i = 0; i < s.displays.size(); ++i) {
      if (!s.monitors[i]) continue;
      long long d = distance(r, displayRectLocked(i));
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        best = static_cast<int>(i);
      }
    }
  }
  return best < 0 ? nullptr : s.monitors[static_cast<size_t>(best)];
}

RECT virtualScreenLocked() {
  State& s = state();
  RECT v{0, 0, 0, 0};
  bool first = true;
  for (size_t i = 0; i < s.displays.size(); ++i) {
    if (!s.monitors[i]) continue;
    RECT r = displayRectLocked(i);
    // The first attached display sets the box instead of being merged with the zero rectangle;
    // otherwise a single display at x = 100 would yield a left edge of 0. With no attached display
    // the result stays all zero.
    if (first) {
      v = r;
      first = false;
    } else {
      v = RECT{std::min(v.left, r.left), std::min(v.top, r.top), std::max(v.right, r.right), std::max(v.bottom, r.bottom)};
    }
  }
  return v;
}

// The pointer leads into a screen buffer and is good only while the lock is held and the buffers
// are not reassigned. Where displays overlap, the first in the list supplies the pixel; a point in
// a gap between displays gives null.
uint32_t* screenPixelLocked(int32_t x, int32_t y) {
  State& s = state();
  for (size_t i = 0; i < s.displays.size(); ++i) {
    if (!s.monitors[i]) continue;
    RECT r = displayRectLocked(i);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
      // Desktop coordinates become a row-major offset within the display. On a display 800 wide at
      // (1024, 0), the point (1030, 2) is at 2 * 800 + 6 = 1606.
      size_t offset = static_cast<size_t>(y - r.top) * s.displays[i].current.width + static_cast<size_t>(x - r.left);
      return offset < s.screens[i].size() ? &s.screens[i][offset] : nullptr;
    }
  }
  return nullptr;
}

}  // namespace

// Must be called without the state lock: it takes the lock to find the name, releases it for the
// provider's call and takes it again to store the result. False means the old mode list was kept.
bool refreshDisplayModes(const char* deviceName) {
  const ztplat::DisplaySettingsProvider* p = g_settingsProvider.load();
  if (!p || !p->modes) return false;
  State& s = state();
  std::string name;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    int i = deviceName ? displayByNameLocked(deviceName) : primaryDisplayLocked();
    if (i < 0 || !s.displays[static_cast<size_t>(i)].attached) return false;
    name = s.displays[static_cast<size_t>(i)].name;
  }
  std::vector<ztplat::DisplayMode> modes;
  // An empty list counts as a failure, so a display never loses its known modes to a provider that
  // reports none.
  if (!p->modes(name, &modes) || modes.empty()) return false;
  std::lock_guard<std::mutex> guard(s.lock);
  // The display set may have been replaced while the lock was free, so the index found earlier
  // cannot be reused; the name is looked up again.
  int i = displayByNameLocked(name.c_str());
  if (i < 0) return false;
  s.displays[static_cast<size_t>(i)].modes = modes;
  return true;
}

// user32SetDisplays admits just one attached primary. A detached display marked primary is passed
// over, as it is there.
int primaryDisplayLocked() {
  State& s = state();
  for (size_t i = 0; i < s.displays.size(); ++i) {
    if (s.displays[i].attached && s.displays[i].primary) return static_cast<int>(i);
  }
  return -1;
}

int displayByNameLocked(const char* name) {
  State& s = state();
  for (size_t i = 0; i < s.displays.size(); ++i) {
    if (sameName(s.displays[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Right and bottom are exclusive: 1024x768 at (0, 0) gives 0, 0, 1024, 768. A detached display
// gets a rectangle too, so callers that want visible ones check its monitor first.
RECT displayRectLocked(size_t index) {
  State& s = state();
  if (index >= s.displays.size()) return RECT{0, 0, 0, 0};
  const ztplat::DisplayDevice& d = s.displays[index];
  return RECT{d.x, d.y, static_cast<LONG>(d.x + static_cast<int32_t>(d.current.width)),
              static_cast<LONG>(d.y + static_cast<int32_t>(d.current.height))};
}

// A rectangle outside every display counts as being on the primary one; -1 is left for the case
// where there is no primary.
int displayForRectLocked(const RECT& rect) {
  HMONITOR m = monitorFromRectLocked(rect, MONITOR_DEFAULTTOPRIMARY);
  return m ? monitorIndexLocked(m) : -1;
}

void resetDisplaysLocked() {
  state().displays = {ztplat::user32DefaultDisplay()};
  allocateSurfacesLocked();
}

uint32_t readScreenLocked(int32_t x, int32_t y) {
  uint32_t* p = screenPixelLocked(x, y);
  return p ? *p : 0;
}

void writeScreenLocked(int32_t x, int32_t y, uint32_t color) {
  // Drops the top byte to keep the 0x00RRGGBB form: 0xFF123456 is stored as 0x123456.
  if (uint32_t* p = screenPixelLocked(x, y)) *p = color & 0xFFFFFF;
}

RECT virtualScreenRectLocked() { return virtualScreenLocked(); }

}  // namespace ztwin::u32

using namespace ztwin;
using namespace ztwin::u32;

extern "C" {

BOOL WINAPI EnumDisplayDevicesA(LPCSTR device, DWORD index, PDISPLAY_DEVICEA out, DWORD) {
  // The record must reach the end of StateFlags. A shorter one without DeviceID and DeviceKey is
  // accepted, since the final copy stops at the caller's cb.
  if (!out || out->cb < offsetof(DISPLAY_DEVICEA, StateFlags) + sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  DISPLAY_DEVICEA dd{};
  // The copy at the end overwrites the caller's whole record, cb included, so its size is carried
  // over.
  dd.cb = out->cb;
  if (!device) {
    // Running past the last display is the normal end of an enumeration, so no error code is set.
    if (index >= s.displays.size()) return FALSE;
    const ztplat::DisplayDevice& d = s.displays[index];
    copyText(dd.DeviceName, sizeof(dd.DeviceName), d.name);
    copyText(dd.DeviceString, sizeof(dd.DeviceString), d.description);
    dd.StateFlags = (d.attached ? DISPLAY_DEVICE_ATTACHED_TO_DESKTOP : 0) |
                    (d.attached && d.primary ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0);
    copyText(dd.DeviceID, sizeof(dd.DeviceID), d.deviceId);
    copyText(dd.DeviceKey, sizeof(dd.DeviceKey), d.deviceKey);
  } else {
    // The monitor of an attached display device.
    int i = displayByNameLocked(device);
    // An attached display has exactly one monitor, at index 0.
    if (i < 0 || index != 0 || !s.displays[static_cast<size_t>(i)].attached) return FALSE;
    copyText(dd.DeviceName, sizeof(dd.DeviceName), s.displays[static_cast<size_t>(i)].name + "\\Monitor0");
    copyText(dd.DeviceString, sizeof(dd.DeviceString), "Generic Monitor");
    dd.StateFlags = DISPLAY_DEVICE_ACTIVE | DISPLAY_DEVICE_ATTACHED;
    copyText(dd.DeviceID, sizeof(dd.DeviceID), "MONITOR\\Default_Monitor");
  }
  std::memcpy(out, &dd, std::min<size_t>(out->cb, sizeof(dd)));
  return TRUE;
}

BOOL WINAPI EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeIndex, DEVMODEA* mode) {
  // Callers state the size of their record; it must reach the frequency.
  if (!mode || mode->dmSize < offsetof(DEVMODEA, dmICMMethod)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = state();
  // The driver's modes are read at the start of an enumeration, outside the
  // lock (the graphics kernel looks the display up through user32).
  if (modeIndex == 0) refreshDisplayModes(deviceName);
  std::lock_guard<std::mutex> guard(s.lock);
  int i = deviceName ? displayByNameLocked(deviceName) : primaryDisplayLocked();
  if (i < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ztplat::DisplayDevice& d = s.displays[static_cast<size_t>(i)];
  ztplat::DisplayMode m;
  bool current = modeIndex == ENUM_CURRENT_SETTINGS || modeIndex == ENUM_REGISTRY_SETTINGS;
  if (current) {
    if (!d.attached) return FALSE;
    m = d.current;
  } else {
    // This is how a caller's loop over the modes ends; no error code is set for it.
    if (modeIndex >= d.modes.size()) return FALSE;
    m = d.modes[modeIndex];
  }
  DEVMODEA dm{};
  copyText(reinterpret_cast<char*>(dm.dmDeviceName), sizeof(dm.dmDeviceName), d.name);
  dm.dmSpecVersion = 0x0401;
  // The smaller of the two sizes also bounds the copy below, so a short record is not overrun and
  // a longer one keeps its tail.
  dm.dmSize = static_cast<WORD>(std::min<size_t>(mode->dmSize, sizeof(DEVMODEA)));
  dm.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY;
  // Only the mode in use has a desktop position; listed modes come without DM_POSITION.
  if (current) {
    dm.dmFields |= DM_POSITION;
    dm.dmPosition = POINTL{d.x, d.y};
  }
  dm.dmBitsPerPel = m.bitsPerPixel;
  dm.dmPelsWidth = m.width;
  dm.dmPelsHeight = m.height;
  dm.dmDisplayFrequency = m.frequency;
  std::memcpy(mode, &dm, dm.dmSize);
  return TRUE;
}

BOOL WINAPI EnumDisplayMonitors(HDC hdc, const RECT* clip, MONITORENUMPROC proc, LPARAM data) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The monitors are gathered under the lock and reported after it is released. A callback may
  // well call GetMonitorInfoA, which takes the same non-recursive mutex and would deadlock.
  std::vector<std::pair<HMONITOR, RECT>> list;
  {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    // A DC limits the enumeration to what it shows; rectangles are then in
    // its coordinates.
    RECT area = virtualScreenLocked();
    POINT origin{0, 0};
    if (hdc) {
      Dc* dc = findDcLocked(hdc);
      if (!dc) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
      }
      if (dc->kind == DcKind::Window) {
        Window* w = findWindowLocked(dc->window);
        // A DC of the desktop window keeps the whole virtual screen; other windows narrow it to
        // their client area.
        if (w && dc->window != s.desktop) area = clientScreenRectLocked(*w);
        origin = POINT{area.left, area.top};
      } else if (dc->kind == DcKind::Display) {
        int i = displayByNameLocked(dc->device.c_str());
        if (i >= 0) area = displayRectLocked(static_cast<size_t>(i));
        origin = POINT{area.left, area.top};
      }
    }
    if (clip) {
      // The clip comes in the DC's coordinates and is moved to desktop ones: with the origin at
      // (100, 50), 0, 0, 10, 10 becomes 100, 50, 110, 60. The rectangles reported are moved back
      // the same way.
      RECT c{clip->left + origin.x, clip->top + origin.y, clip->right + origin.x, clip->bottom + origin.y};
      if (!intersect(area, c, &area)) return TRUE;
    }
    for (size_t i = 0; i < s.displays.size(); ++i) {
      if (!s.monitors[i]) continue;
      RECT r;
      if (!intersect(area, displayRectLocked(i), &r)) continue;
      r = RECT{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
      list.emplace_back(s.monitors[i], r);
    }
  }
  for (auto& [monitor, rect] : list) {
    if (!proc(monitor, hdc, &rect, data)) break;
  }
  return TRUE;
}

BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info) {
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  int i = monitorIndexLocked(monitor);
  if (i < 0) {
    SetLastError(ERROR_INVALID_MONITOR_HANDLE);
    return FALSE;
  }
  const ztplat::DisplayDevice& d = s.displays[static_cast<size_t>(i)];
  info->rcMonitor = displayRectLocked(static_cast<size_t>(i));
  // No part of the screen is reserved, so the work area equals the full monitor.
  info->rcWork = info->rcMonitor;
  info->dwFlags = d.primary ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEXA)) {
    copyText(reinterpret_cast<MONITORINFOEXA*>(info)->szDevice, CCHDEVICENAME, d.name);
  }
  return TRUE;
}

HMONITOR WINAPI MonitorFromRect(const RECT* rect, DWORD flags) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return monitorFromRectLocked(*rect, flags);
}

HMONITOR WINAPI MonitorFromWindow(HWND window, DWORD flags) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    // An unknown window is treated as an empty rectangle at the desktop origin: the flags then
    // choose the primary display or the one nearest to (0, 0).
    return flags == MONITOR_DEFAULTTONULL ? nullptr : monitorFromRectLocked(RECT{0, 0, 0, 0}, flags);
  }
  // The maximum keeps a missing primary (-1) from turning into a huge index; index 0 of an empty
  // list just gives an empty rectangle.
  RECT r = window == s.desktop ? displayRectLocked(std::max(primaryDisplayLocked(), 0)) : windowScreenRectLocked(*w);
  // A window of zero size still has a position to match.
  if (r.right == r.left) ++r.right;
  if (r.bottom == r.top) ++r.bottom;
  return monitorFromRectLocked(r, flags);
}

int WINAPI GetSystemMetrics(int index) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  int p = primaryDisplayLocked();
  RECT primary = p >= 0 ? displayRectLocked(static_cast<size_t>(p)) : RECT{0, 0, 0, 0};
  RECT v = virtualScreenLocked();
  switch (index) {
    case SM_CXSCREEN:
      return primary.right - primary.left;
    case SM_CYSCREEN:
      return primary.bottom - primary.top;
    case SM_XVIRTUALSCREEN:
      return v.left;
    case SM_YVIRTUALSCREEN:
      return v.top;
    case SM_CXVIRTUALSCREEN:
      return v.right - v.left;
    case SM_CYVIRTUALSCREEN:
      return v.bottom - v.top;
    case SM_CMONITORS:
      // Null slots belong to detached displays, so only attached ones are counted.
      return static_cast<int>(std::count_if(s.monitors.begin(), s.monitors.end(), [](HMONITOR m) { return m != nullptr; }));
    case SM_SAMEDISPLAYFORMAT: {
      uint32_t bpp = 0;
      for (size_t i = 0; i < s.displays.size(); ++i) {
        if (!s.monitors[i]) continue;
        // A bpp of 0 means no display has been seen yet. The answer is 0 only when two attached
        // displays differ in depth; with one display, or none, it is 1.
        if (bpp && s.displays[i].current.bitsPerPixel != bpp) return 0;
        bpp = s.displays[i].current.bitsPerPixel;
      }
      return 1;
    }
    default:
      return 0;
  }
}

}  // extern "C"

namespace ztplat {

std::string user32AdapterDeviceKey(uint8_t bus, uint8_t device) {
  // The graphics kernel names an adapter's key after a GUID built from its
  // PCI location.
  char text[160];
  // Bus 1, device 0 gives {5A740100-1D0B-4A7E-800D-000000000100}: both numbers appear in the first
  // group and again in the last four digits.
  std::snprintf(text, sizeof(text),
                "\\Registry\\Machine\\System\\CurrentControlSet\\Control\\Video\\"
                "{%08X-1D0B-4A7E-800D-00000000%02X%02X}\\0000",
                0x5A740000u | (static_cast<uint32_t>(bus) << 8) | device, bus, device);
  return text;
}

DisplayDevice user32DefaultDisplay() {
  DisplayDevice d;
  d.name = "\\\\.\\DISPLAY1";
  d.description = "Zt Graphics Adapter";
  d.deviceId = "PCI\\VEN_5A74&DEV_9045&SUBSYS_00015A74&REV_01";
  d.deviceKey = user32AdapterDeviceKey(1, 0);
  d.attached = true;
  d.primary = true;
  const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  // Four sizes in two depths make eight modes. The current mode below has to be among them, or
  // user32SetDisplayMode could not switch back to it.
  for (const auto& sz : sizes) {
    for (uint32_t bpp : {16u, 32u}) d.modes.push_back(DisplayMode{sz[0], sz[1], bpp, 60});
  }
  d.current = DisplayMode{1024, 768, 32, 60};
  return d;
}

bool user32SetDisplays(const std::vector<DisplayDevice>& list) {
  // The whole list is checked before the lock is taken and before anything is stored, so a refusal
  // leaves the old displays and handles intact.
  int primaries = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    const DisplayDevice& d = list[i];
    if (d.name.empty()) return false;
    for (size_t j = 0; j < i; ++j) {
      if (sameName(list[j].name, d.name.c_str())) return false;
    }
    if (!d.attached) continue;
    if (d.primary) ++primaries;
    if (d.current.width == 0 || d.current.height == 0) return false;
  }
  // Detached displays were skipped before the count, so a primary mark on one of them neither
  // helps nor hurts.
  if (primaries != 1) return false;
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  s.displays = list;
  allocateSurfacesLocked();
  return true;
}

std::vector<DisplayDevice> user32Displays() {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.displays;
}

void user32SetDisplaySettingsProvider(const DisplaySettingsProvider* provider) {
  // Only the pointer is stored, so the provider must stay alive while it is registered. Null
  // unregisters it.
  ztwin::u32::g_settingsProvider.store(provider);
}

bool user32SetDisplayMode(size_t index, const DisplayMode& mode) {
  State& s = state();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (index >= s.displays.size() || !s.displays[index].attached) return false;
    DisplayDevice& d = s.displays[index];
    // The comparison includes the frequency: 1024x768x32 at 0 Hz does not match a listed 60 Hz
    // mode, so the caller must fill in the real rate first.
    if (std::find(d.modes.begin(), d.modes.end(), mode) == d.modes.end()) return false;
    d.current = mode;
    // The buffer is resized in the same locked step as the mode, because screenPixelLocked
    // computes offsets from the current width.
    s.screens[index].assign(static_cast<size_t>(mode.width) * mode.height, 0);
  }
  // Sent after the lock is released, since the calling thread's windows get the message at once
  // and their procedures may call back into user32. For 1024x768 the lParam is 0x03000400.
  user32BroadcastMessage(WM_DISPLAYCHANGE, mode.bitsPerPixel,
                         MAKELPARAM(static_cast<WORD>(mode.width), static_cast<WORD>(mode.height)));
  return true;
}

void user32FillScreen(const RECT& rect, uint32_t color) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  RECT v = virtualScreenLocked();
  RECT r;
  // Clipping to the virtual screen keeps a huge rectangle from looping over points no display can
  // show. Gaps between displays remain inside the box, and writeScreenLocked ignores them.
  if (!intersect(rect, v, &r)) return;
  for (LONG y = r.top; y < r.bottom; ++y) {
    for (LONG x = r.left; x < r.right; ++x) writeScreenLocked(x, y, color);
  }
}

uint32_t user32ScreenPixel(int32_t x, int32_t y) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return readScreenLocked(x, y);
}

}  // namespace ztplat
