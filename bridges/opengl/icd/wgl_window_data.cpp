// Window data: the layer-plane palettes kept per window and layer plane.
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"

namespace zticd {

namespace {

WindowData* windowDataHead = nullptr;

}  // namespace

void icdLinkWindowData(WindowData* record) {
  icdLock(&windowDataLock.cs);
  record->prev = nullptr;
  record->next = windowDataHead;
  if (windowDataHead) windowDataHead->prev = record;
  windowDataHead = record;
  icdUnlock(&windowDataLock.cs);
}

WindowData* icdFindWindowData(HWND window, int32_t layerPlane) {
  icdLock(&windowDataLock.cs);
  WindowData* found = nullptr;
  for (WindowData* w = windowDataHead; w; w = w->next) {
    if (w->window == window && w->layerPlane == layerPlane) {
      found = w;
      break;
    }
  }
  icdUnlock(&windowDataLock.cs);
  return found;
}

void icdFreeWindowData() {
  icdLock(&windowDataLock.cs);
  for (WindowData* w = windowDataHead; w;) {
    WindowData* next = w->next;
    icdFree(nullptr, w->palette);
    icdFree(nullptr, w);
    w = next;
  }
  windowDataHead = nullptr;
  icdUnlock(&windowDataLock.cs);
}

}  // namespace zticd
