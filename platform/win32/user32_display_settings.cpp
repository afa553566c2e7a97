// Display settings and the wide forms of the display queries. A change to a
// display's current mode succeeds without a mode set (full-screen programs
// ask for it), unless CDS_RESET asks the driver to set it again (a display
// no driver sets keeps it, and the reset succeeds). Any other mode must be
// one the display lists; the display driver (through the display-settings
// provider) then sets it, and without a provider the display keeps the
// modes it started with. An unlisted mode is refused with
// DISP_CHANGE_BADMODE and changes nothing. A null mode returns the display
// to its registry mode (the one it started with, or the last one set with
// CDS_UPDATEREGISTRY).
#include <cstring>
#include <mutex>

#include "user32_internal.h"

using namespace ztwin;
using namespace ztwin::u32;

namespace {

constexpr DWORD kKnownFlags = CDS_UPDATEREGISTRY | CDS_TEST | CDS_FULLSCREEN | CDS_GLOBAL | CDS_SET_PRIMARY |
                              CDS_VIDEOPARAMETERS | CDS_ENABLE_UNSAFE_MODES | CDS_DISABLE_UNSAFE_MODES | CDS_RESET |
                              CDS_RESET_EX | CDS_NORESET;

LONG changeSettings(LPCSTR deviceName, const DEVMODEA* mode, DWORD flags) {
  if (flags & ~kKnownFlags) return DISP_CHANGE_BADFLAGS;
  if ((flags & CDS_UPDATEREGISTRY) && (flags & CDS_TEST)) return DISP_CHANGE_BADFLAGS;
  State& s = state();
  std::string name;
  ztplat::DisplayMode wanted;
  bool anyFrequency = false;
  bool sameMode = false;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    int i = deviceName ? displayByNameLocked(deviceName) : primaryDisplayLocked();
    if (i < 0) return DISP_CHANGE_BADPARAM;
    const ztplat::DisplayDevice& d = s.displays[static_cast<size_t>(i)];
    const ztplat::DisplayMode& m = d.current;
    if (!mode) {
      if (!d.attached || static_cast<size_t>(i) >= s.registryModes.size()) return DISP_CHANGE_SUCCESSFUL;
      wanted = s.registryModes[static_cast<size_t>(i)];
    } else {
      if (mode->dmSize < offsetof(DEVMODEA, dmICMMethod)) return DISP_CHANGE_BADMODE;
      if (!d.attached) return DISP_CHANGE_BADMODE;
      const DWORD f = mode->dmFields;
      // Fields the caller leaves out keep the current mode's values.
      wanted.width = (f & DM_PELSWIDTH) ? mode->dmPelsWidth : m.width;
      wanted.height = (f & DM_PELSHEIGHT) ? mode->dmPelsHeight : m.height;
      wanted.bitsPerPixel = (f & DM_BITSPERPEL) ? mode->dmBitsPerPel : m.bitsPerPixel;
      anyFrequency = !(f & DM_DISPLAYFREQUENCY) || mode->dmDisplayFrequency <= 1;
      wanted.frequency = anyFrequency ? 0 : mode->dmDisplayFrequency;
    }
    sameMode = wanted.width == m.width && wanted.height == m.height && wanted.bitsPerPixel == m.bitsPerPixel &&
               (anyFrequency || wanted.frequency == m.frequency);
    if (sameMode && !(flags & CDS_RESET)) {
      if ((flags & CDS_UPDATEREGISTRY) && static_cast<size_t>(i) < s.registryModes.size())
        s.registryModes[static_cast<size_t>(i)] = m;
      return DISP_CHANGE_SUCCESSFUL;
    }
    name = d.name;
  }
  // user32 imports gdi32, whose load starts the display driver: a program
  // that changes the mode before its first window or context still reaches it.
  if (!g_settingsProvider.load()) {
    static std::once_flag loaded;
    std::call_once(loaded, [] { LoadLibraryA("gdi32.dll"); });
  }
  const ztplat::DisplaySettingsProvider* p = g_settingsProvider.load();
  if (!p || !p->change) return sameMode ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
  refreshDisplayModes(name.c_str());
  size_t index = 0;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    int i = displayByNameLocked(name.c_str());
    if (i < 0) return DISP_CHANGE_BADPARAM;
    index = static_cast<size_t>(i);
    const ztplat::DisplayDevice& d = s.displays[index];
    bool listed = false;
    for (const ztplat::DisplayMode& l : d.modes)
      listed |= l.width == wanted.width && l.height == wanted.height && l.bitsPerPixel == wanted.bitsPerPixel &&
                (anyFrequency || l.frequency == wanted.frequency);
    if (!listed && !sameMode) return DISP_CHANGE_BADMODE;
  }
  const bool test = (flags & CDS_TEST) != 0;
  const LONG result = p->change(name, &wanted, test);
  // A display no driver sets keeps its current mode through a reset.
  if (sameMode && result == DISP_CHANGE_BADMODE) return DISP_CHANGE_SUCCESSFUL;
  if (result != DISP_CHANGE_SUCCESSFUL || test) return result;
  // The screen and every window see the new mode (with the refresh the
  // driver chose when any was allowed).
  if (!user32SetDisplayMode(index, wanted)) return DISP_CHANGE_FAILED;
  if (flags & CDS_UPDATEREGISTRY) {
    std::lock_guard<std::mutex> guard(s.lock);
    if (index < s.registryModes.size()) s.registryModes[index] = wanted;
  }
  return DISP_CHANGE_SUCCESSFUL;
}

// DEVMODEW and DEVMODEA agree but for the two names.
void wideToAnsiMode(const DEVMODEW& w, DEVMODEA* a) {
  std::memset(a, 0, sizeof(*a));
  std::memcpy(reinterpret_cast<char*>(a) + offsetof(DEVMODEA, dmSpecVersion),
              reinterpret_cast<const char*>(&w) + offsetof(DEVMODEW, dmSpecVersion),
              offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
  std::memcpy(reinterpret_cast<char*>(a) + offsetof(DEVMODEA, dmLogPixels),
              reinterpret_cast<const char*>(&w) + offsetof(DEVMODEW, dmLogPixels),
              sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels));
  // The caller's size is that of a wide record; the ANSI one is 64 bytes shorter.
  a->dmSize = static_cast<WORD>(w.dmSize > 64 ? w.dmSize - 64 : 0);
}

void ansiToWideMode(const DEVMODEA& a, DEVMODEW* w, WORD wideSize) {
  DEVMODEW out{};
  for (int i = 0; i < CCHDEVICENAME && a.dmDeviceName[i]; ++i) out.dmDeviceName[i] = a.dmDeviceName[i];
  std::memcpy(reinterpret_cast<char*>(&out) + offsetof(DEVMODEW, dmSpecVersion),
              reinterpret_cast<const char*>(&a) + offsetof(DEVMODEA, dmSpecVersion),
              offsetof(DEVMODEA, dmFormName) - offsetof(DEVMODEA, dmSpecVersion));
  std::memcpy(reinterpret_cast<char*>(&out) + offsetof(DEVMODEW, dmLogPixels),
              reinterpret_cast<const char*>(&a) + offsetof(DEVMODEA, dmLogPixels),
              sizeof(DEVMODEA) - offsetof(DEVMODEA, dmLogPixels));
  out.dmSize = wideSize;
  std::memcpy(w, &out, wideSize);
}

std::string name(LPCWSTR text) { return text ? wideToUtf8(text) : std::string(); }

void copyWide(WCHAR* to, size_t units, const char* from) {
  std::u16string w = utf8ToWide(from);
  size_t n = w.size() < units - 1 ? w.size() : units - 1;
  for (size_t i = 0; i < n; ++i) to[i] = w[i];
  to[n] = 0;
}

}  // namespace

extern "C" {

LONG WINAPI ChangeDisplaySettingsExA(LPCSTR deviceName, DEVMODEA* mode, HWND, DWORD flags, LPVOID) {
  return changeSettings(deviceName, mode, flags);
}

LONG WINAPI ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) { return changeSettings(nullptr, mode, flags); }

LONG WINAPI ChangeDisplaySettingsExW(LPCWSTR deviceName, DEVMODEW* mode, HWND, DWORD flags, LPVOID) {
  std::string device = name(deviceName);
  DEVMODEA a;
  if (mode) wideToAnsiMode(*mode, &a);
  return changeSettings(deviceName ? device.c_str() : nullptr, mode ? &a : nullptr, flags);
}

LONG WINAPI ChangeDisplaySettingsW(DEVMODEW* mode, DWORD flags) {
  return ChangeDisplaySettingsExW(nullptr, mode, nullptr, flags, nullptr);
}

BOOL WINAPI EnumDisplaySettingsExA(LPCSTR deviceName, DWORD modeIndex, DEVMODEA* mode, DWORD) {
  return EnumDisplaySettingsA(deviceName, modeIndex, mode);
}

BOOL WINAPI EnumDisplaySettingsW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode) {
  if (!mode || mode->dmSize < offsetof(DEVMODEW, dmICMMethod)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string device = name(deviceName);
  DEVMODEA a{};
  a.dmSize = sizeof(DEVMODEA);
  if (!EnumDisplaySettingsA(deviceName ? device.c_str() : nullptr, modeIndex, &a)) return FALSE;
  ansiToWideMode(a, mode, static_cast<WORD>(mode->dmSize < sizeof(DEVMODEW) ? mode->dmSize : sizeof(DEVMODEW)));
  return TRUE;
}

BOOL WINAPI EnumDisplaySettingsExW(LPCWSTR deviceName, DWORD modeIndex, DEVMODEW* mode, DWORD) {
  return EnumDisplaySettingsW(deviceName, modeIndex, mode);
}

BOOL WINAPI EnumDisplayDevicesW(LPCWSTR device, DWORD index, PDISPLAY_DEVICEW out, DWORD flags) {
  if (!out || out->cb < offsetof(DISPLAY_DEVICEW, StateFlags) + sizeof(DWORD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name8 = name(device);
  DISPLAY_DEVICEA a{};
  a.cb = sizeof(a);
  if (!EnumDisplayDevicesA(device ? name8.c_str() : nullptr, index, &a, flags)) return FALSE;
  DISPLAY_DEVICEW w{};
  w.cb = out->cb;
  copyWide(w.DeviceName, 32, a.DeviceName);
  copyWide(w.DeviceString, 128, a.DeviceString);
  w.StateFlags = a.StateFlags;
  copyWide(w.DeviceID, 128, a.DeviceID);
  copyWide(w.DeviceKey, 128, a.DeviceKey);
  std::memcpy(out, &w, out->cb < sizeof(w) ? out->cb : sizeof(w));
  return TRUE;
}

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MONITORINFOEXA a{};
  a.cbSize = sizeof(a);
  if (!GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&a))) return FALSE;
  info->rcMonitor = a.rcMonitor;
  info->rcWork = a.rcWork;
  info->dwFlags = a.dwFlags;
  if (info->cbSize == sizeof(MONITORINFOEXW)) {
    copyWide(reinterpret_cast<MONITORINFOEXW*>(info)->szDevice, CCHDEVICENAME, a.szDevice);
  }
  return TRUE;
}

}  // extern "C"
