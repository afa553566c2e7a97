// Print Screen: the whole virtual screen, monitor by monitor, into a bitmap
// that goes to the clipboard.
#include "icd/icd_drawable.h"
#include "icd/wgl_swap.h"

namespace zticd {

namespace {

struct CaptureTarget {
  HDC memoryDc;
  int32_t originX;  // top-left corner of the virtual screen
  int32_t originY;
};

BOOL CALLBACK icdCaptureMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  const auto* target = reinterpret_cast<const CaptureTarget*>(data);
  MONITORINFOEXA info = {};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info))) return TRUE;
  HDC monitorDc = CreateDCA(info.szDevice, info.szDevice, nullptr, nullptr);
  if (!monitorDc) return TRUE;
  const RECT& r = info.rcMonitor;
  BitBlt(target->memoryDc, r.left - target->originX, r.top - target->originY, r.right - r.left, r.bottom - r.top,
         monitorDc, 0, 0, SRCCOPY);
  DeleteDC(monitorDc);
  return TRUE;
}

}  // namespace

void icdCaptureScreen(DrawableDevice* device) {
  if (!device || !device->ops.capture || device->ops.capture(device) != 1) return;
  HWND window = device->owner ? device->owner->window : nullptr;

  HDC windowDc = GetDC(window);
  if (!windowDc) return;
  HDC memoryDc = CreateCompatibleDC(windowDc);
  HBITMAP bitmap = memoryDc ? CreateCompatibleBitmap(windowDc, GetSystemMetrics(SM_CXVIRTUALSCREEN),
                                                     GetSystemMetrics(SM_CYVIRTUALSCREEN))
                            : nullptr;
  if (!bitmap) {
    if (memoryDc) DeleteDC(memoryDc);
    ReleaseDC(window, windowDc);
    return;
  }
  HGDIOBJ previous = SelectObject(memoryDc, bitmap);
  CaptureTarget target = {memoryDc, GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)};
  EnumDisplayMonitors(nullptr, nullptr, icdCaptureMonitor, reinterpret_cast<LPARAM>(&target));

  // From SetClipboardData on the bitmap is the clipboard's; it stays ours
  // (and is deleted here) only when the clipboard did not take it.
  bool taken = false;
  if (OpenClipboard(window)) {
    EmptyClipboard();
    taken = SetClipboardData(CF_BITMAP, bitmap) != nullptr;
    CloseClipboard();
  }
  SelectObject(memoryDc, previous);
  if (!taken) DeleteObject(bitmap);
  DeleteDC(memoryDc);
  ReleaseDC(window, windowDc);
}

}  // namespace zticd
