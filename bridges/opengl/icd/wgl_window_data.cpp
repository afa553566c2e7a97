// Window data: the layer-plane palettes kept per window and layer plane, and
// the service that looks a colour up in them.
#include "icd/icd_context.h"
#include "icd/icd_process.h"
#include "context/icd_services.h"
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

uint32_t icdGetWindowData(int32_t layerPlane, IcdContext* context, int32_t entry) {
  if (!context || entry < 0) return 0;
  icdLock(&windowDataLock.cs);
  WindowData* record = icdFindWindowData(context->window, layerPlane);
  // An index is checked against the palette the record holds: a record
  // made for a plane with fewer colour bits has fewer entries.
  uint32_t value = 0;
  if (record && record->palette && static_cast<uint32_t>(entry) < record->paletteEntries)
    value = record->palette[entry];
  icdUnlock(&windowDataLock.cs);
  return value;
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
