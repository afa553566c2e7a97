// The message hooks. Every thread that renders, and the thread of every
// window rendered into from another thread, carries a WH_CALLWNDPROC and a
// WH_GETMESSAGE hook, through which the driver follows window destruction,
// moves and resizes, focus changes, display-mode changes, power events and
// the Print Screen key. Each handling that touches the registries takes
// globalLock itself, one layer plane at a time; display-mode and power
// events reach icdHandleDisplayModeChange, which takes it too.
#include "icd/wgl_hooks.h"

#include <initializer_list>

#include "hw/device/hw_driver.h"
#include "icd/icd_drawable.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"
#include "icd/wgl_swap.h"

namespace zticd {

namespace {

constexpr uint32_t kErrorHookFailed = 1114;
constexpr char kAttachName[] = "attachMessageHook";
constexpr char kDetachName[] = "detachMessageHook";
constexpr uint32_t kPowerSuspended = 4;
constexpr uint32_t kPowerResumed = 7;

DrawableDevice* deviceOf(IcdDrawable* drawable) {
  DrawableDevice* device = drawable->device.currentDevice;
  return device ? device : &drawable->device;
}

// The calling thread's record, without creating one.
IcdThreadRecord* threadRecord() {
  if (icdThreadRecordTls == TLS_OUT_OF_INDEXES) return nullptr;
  return static_cast<IcdThreadRecord*>(TlsGetValue(icdThreadRecordTls));
}

// The hook handle a hook procedure passes the message on with: the thread's
// own, or on a thread without a record the one of the window's drawables.
// FALSE when a plane has no drawable for the window: the message is then
// passed on without handling.
bool findNextHook(HWND window, bool callWndProc, HHOOK* next) {
  *next = nullptr;
  if (IcdThreadRecord* record = threadRecord()) {
    *next = callWndProc ? record->hookCallWndProc : record->hookGetMessage;
    return true;
  }
  for (int32_t plane = icdLowestLayerPlane; plane <= icdHighestLayerPlane; ++plane) {
    IcdDrawable* drawable = icdFindDrawable(plane, nullptr, window);
    if (!drawable) return false;
    *next = callWndProc ? drawable->hookCallWndProc : drawable->hookGetMessage;
  }
  return true;
}

// Runs `action` on the window's drawable of each plane, or on every drawable
// of a child window when the window has none on that plane; each plane under
// globalLock.
void forWindowDrawables(HWND window, void (*action)(IcdDrawable* drawable)) {
  for (int32_t plane = icdLowestLayerPlane; plane <= icdHighestLayerPlane; ++plane) {
    icdLock(&globalLock.cs);
    if (IcdDrawable* drawable = icdFindDrawable(plane, nullptr, window))
      action(drawable);
    else
      icdForEachChildDrawable(window, action);
    icdUnlock(&globalLock.cs);
  }
}

void windowDestroyed(HWND window) {
  for (int32_t plane = icdLowestLayerPlane; plane <= icdHighestLayerPlane; ++plane) {
    icdLock(&globalLock.cs);
    IcdDrawable* drawable = icdFindDrawable(plane, nullptr, window);
    if (!drawable) {
      icdUnlock(&globalLock.cs);
      return;
    }
    if (drawable->device.exclusive) {
      DrawableDevice* device = deviceOf(drawable);
      if (device->ops.windowMessage) device->ops.windowMessage(device);
    }
    icdWindowDestroyed(window, drawable);
    icdUnlock(&globalLock.cs);
  }
}

void loseFocus(IcdDrawable* drawable) {
  DrawableDevice* device = deviceOf(drawable);
  if (device->ops.windowMessage) device->ops.windowMessage(device);
  drawable->device.hasFocus = 0;
  AdapterRecord* adapter = drawable->device.adapterRecord;
  if (drawable->device.exclusive && adapter && adapter->exclusiveMode) {
    if (device->ops.leaveFullScreen) device->ops.leaveFullScreen(device);
    drawable->device.exclusive = 0;
  }
}

void gainFocus(IcdDrawable* drawable) {
  drawable->device.hasFocus = 1;
  drawable->device.needsUpdate = 1;
}

// True when a is b's ancestor (GA_PARENT chain).
bool isAncestor(HWND a, HWND b) {
  if (!a || !b) return false;
  for (HWND w = GetAncestor(b, GA_PARENT); w; w = GetAncestor(w, GA_PARENT))
    if (w == a) return true;
  return false;
}

void focusLost(HWND window, HWND other) {
  // Focus moving between a window and its own child or parent keeps it in
  // the same rendering window.
  if (isAncestor(window, other) || isAncestor(other, window)) return;
  forWindowDrawables(window, loseFocus);
}

void focusGained(HWND window) {
  icdLock(&globalLock.cs);
  InvalidateRect(window, nullptr, TRUE);
  for (HWND w = window; w; w = GetAncestor(w, GA_PARENT)) {
    for (int32_t plane = icdLowestLayerPlane; plane <= icdHighestLayerPlane; ++plane)
      if (IcdDrawable* drawable = icdFindDrawable(plane, nullptr, w)) gainFocus(drawable);
  }
  icdForEachChildDrawable(window, gainFocus);
  icdUnlock(&globalLock.cs);
}

void updateGeometry(IcdDrawable* drawable) { icdUpdateDrawable(drawable); }

// The adapter record and display source of the window's DC; false when the
// window is on no open adapter.
bool windowAdapter(HWND window, AdapterRecord** adapter, int32_t* source) {
  HDC hdc = GetDC(window);
  int32_t adapterIndex = -1;
  *source = -1;
  osQueryHdcAdapter(hdc, &adapterIndex, source);
  ReleaseDC(window, hdc);
  if (adapterIndex < 0 || adapterIndex >= kMaxOpenAdapters || *source < 0) return false;
  *adapter = hwOpenAdapters[adapterIndex];
  return *adapter != nullptr;
}

void displayChanged(HWND window) {
  AdapterRecord* adapter = nullptr;
  int32_t source = -1;
  if (windowAdapter(window, &adapter, &source)) icdHandleDisplayModeChange(adapter, source);
}

void powerEvent(HWND window, WPARAM event) {
  uint32_t power = 0;
  if (event == PBT_APMSUSPEND)
    power = kPowerSuspended;
  else if (event == PBT_APMRESUMESUSPEND || event == PBT_APMRESUMEAUTOMATIC)
    power = kPowerResumed;
  else
    return;
  AdapterRecord* adapter = nullptr;
  int32_t source = -1;
  if (!windowAdapter(window, &adapter, &source) || source >= kMaxDisplaySources) return;
  adapter->sources[source].power = power;
  icdHandleDisplayModeChange(adapter, source);
}

void captureScreen(IcdDrawable* drawable) { icdCaptureScreen(&drawable->device); }

HHOOK installHook(int kind, DWORD threadId) {
  HOOKPROC proc = kind == WH_CALLWNDPROC ? icdCallWndProcHook : icdGetMessageHook;
  return SetWindowsHookExA(kind, proc, nullptr, threadId);
}

}  // namespace

LRESULT CALLBACK icdCallWndProcHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  HHOOK next = nullptr;
  if (!message || !findNextHook(message->hwnd, true, &next)) return CallNextHookEx(next, code, wParam, lParam);
  if (code >= 0) {
    HWND window = message->hwnd;
    switch (message->message) {
      case WM_DESTROY:
        windowDestroyed(window);
        break;
      case WM_KILLFOCUS:
      case WM_CANCELMODE:
      case WM_INITMENUPOPUP:
        focusLost(window, reinterpret_cast<HWND>(message->wParam));
        break;
      case WM_WINDOWPOSCHANGED:
        forWindowDrawables(window, updateGeometry);
        break;
      case WM_DISPLAYCHANGE:
        displayChanged(window);
        break;
      case WM_NCACTIVATE:
        if (message->wParam) focusGained(window);
        break;
      case WM_SETFOCUS:
      case WM_UNINITMENUPOPUP:
        focusGained(window);
        break;
      case WM_POWERBROADCAST:
        powerEvent(window, message->wParam);
        break;
      default:
        break;
    }
  }
  return CallNextHookEx(next, code, wParam, lParam);
}

LRESULT CALLBACK icdGetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  HHOOK next = nullptr;
  if (!message || !findNextHook(message->hwnd, false, &next)) return CallNextHookEx(next, code, wParam, lParam);
  if (code >= 0 && message->message == WM_KEYUP && message->wParam == VK_SNAPSHOT)
    forWindowDrawables(message->hwnd, captureScreen);
  return CallNextHookEx(next, code, wParam, lParam);
}

BOOL attachMessageHook(IcdThreadRecord* record) {
  if (!record) return TRUE;
  const DWORD threadId = GetCurrentThreadId();
  if (!record->hookCallWndProc) {
    record->hookCallWndProc = installHook(WH_CALLWNDPROC, threadId);
    if (!record->hookCallWndProc) {
      icdSystemError(kErrorHookFailed, kAttachName);
      return FALSE;
    }
  }
  if (!record->hookGetMessage) {
    record->hookGetMessage = installHook(WH_GETMESSAGE, threadId);
    if (!record->hookGetMessage) {
      icdSystemError(kErrorHookFailed, kAttachName);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL detachMessageHook(IcdThreadRecord* record) {
  if (!record) return TRUE;
  for (HHOOK* hook : {&record->hookCallWndProc, &record->hookGetMessage}) {
    if (!*hook) continue;
    if (!UnhookWindowsHookEx(*hook)) {
      icdSystemError(kErrorHookFailed, kDetachName);
      return FALSE;
    }
    *hook = nullptr;
  }
  return TRUE;
}

void icdHookWindowThread(IcdDrawable* drawable, DWORD windowThread) {
  if (drawable->hookedThread != windowThread && (drawable->hookCallWndProc || drawable->hookGetMessage)) {
    for (HHOOK* hook : {&drawable->hookCallWndProc, &drawable->hookGetMessage}) {
      if (*hook) UnhookWindowsHookEx(*hook);
      *hook = nullptr;
    }
  }
  if (!drawable->hookCallWndProc) {
    drawable->hookCallWndProc = installHook(WH_CALLWNDPROC, windowThread);
    if (!drawable->hookCallWndProc) icdSystemError(kErrorHookFailed, kAttachName);
  }
  if (!drawable->hookGetMessage) {
    drawable->hookGetMessage = installHook(WH_GETMESSAGE, windowThread);
    if (!drawable->hookGetMessage) icdSystemError(kErrorHookFailed, kAttachName);
  }
  drawable->hookedThread = windowThread;
}

}  // namespace zticd
