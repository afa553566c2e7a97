// Update regions of windows. A window is wholly valid or wholly invalid on
// the headless desktop, so its update region is its client rectangle or
// empty; RedrawWindow maps onto invalidation, validation and UpdateWindow.
#include "user32_internal.h"

using namespace ztwin::u32;

namespace {

// The window's update rectangle in client coordinates (empty when valid),
// false with the error set when the handle is no window.
bool updateRect(HWND window, RECT* out) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Window* w = findWindowLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  *out = RECT{0, 0, 0, 0};
  if (w->needsPaint) {
    const RECT c = clientScreenRectLocked(*w);
    *out = RECT{0, 0, c.right - c.left, c.bottom - c.top};
  }
  return true;
}

}  // namespace

extern "C" {

BOOL WINAPI GetUpdateRect(HWND window, LPRECT rect, BOOL) {
  RECT r;
  if (!updateRect(window, &r)) return FALSE;
  if (rect) *rect = r;
  return r.right > r.left && r.bottom > r.top ? TRUE : FALSE;
}

int WINAPI GetUpdateRgn(HWND window, HRGN region, BOOL) {
  RECT r;
  if (!updateRect(window, &r)) return RGN_ERROR;
  if (!SetRectRgn(region, r.left, r.top, r.right, r.bottom)) return RGN_ERROR;
  return r.right > r.left && r.bottom > r.top ? SIMPLEREGION : NULLREGION;
}

BOOL WINAPI InvalidateRgn(HWND window, HRGN region, BOOL erase) {
  // A null region invalidates the whole client area, as does any other.
  if (region) {
    RECT box;
    if (GetRgnBox(region, &box) == RGN_ERROR) return FALSE;
    if (box.right <= box.left) return TRUE;  // nothing to invalidate
  }
  return InvalidateRect(window, nullptr, erase);
}

BOOL WINAPI ValidateRgn(HWND window, HRGN) { return ValidateRect(window, nullptr); }

BOOL WINAPI RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags) {
  if (flags & RDW_INVALIDATE) {
    BOOL ok = region ? InvalidateRgn(window, region, (flags & RDW_ERASE) != 0)
                     : InvalidateRect(window, rect, (flags & RDW_ERASE) != 0);
    if (!ok) return FALSE;
  } else if (flags & RDW_VALIDATE) {
    if (!ValidateRect(window, rect)) return FALSE;
  }
  if ((flags & RDW_UPDATENOW) && window) return UpdateWindow(window);
  if (window && !IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
