// The window, DC and pixel-format-count services of the service table.
// The window-data service (icdGetWindowData) lives with the window data.
#include <windows.h>

#include "context/gl_context.h"
#include "icd/icd_context.h"
#include "icd/icd_drawable.h"
#include "context/icd_services.h"
#include "icd/pixel_format.h"

namespace zticd {

namespace {

// A DC the context may draw with as it is: a memory DC, or a window DC whose
// window still exists.
bool usableDc(HDC hdc) {
  if (!hdc) return false;
  if (GetObjectType(hdc) == OBJ_MEMDC) return true;
  return WindowFromDC(hdc) != nullptr;
}

HDC drawDrawableDc(const IcdContext* context) {
  const IcdDrawable* draw = context ? context->drawDrawable : nullptr;
  return draw ? draw->hdc : nullptr;
}

}  // namespace

HWND icdGetDrawWindow(GlContext* gc) {
  const IcdContext* context = gc ? gc->services.icdContext : nullptr;
  const IcdDrawable* draw = context ? context->drawDrawable : nullptr;
  return draw ? draw->window : nullptr;
}

HDC icdGetDC(IcdContext* context) {
  if (context && usableDc(context->hdc)) return context->hdc;
  HDC drawDc = drawDrawableDc(context);
  if (drawDc && WindowFromDC(drawDc)) return drawDc;
  // Neither belongs to a window any more: a DC of the first display device.
  DISPLAY_DEVICEA device = {};
  device.cb = sizeof(device);
  if (!EnumDisplayDevicesA(nullptr, 0, &device, 0)) return nullptr;
  return CreateDCA(nullptr, device.DeviceName, nullptr, nullptr);
}

void icdReleaseDC(IcdContext* context, HDC hdc) {
  if (!hdc) return;
  if (context && (hdc == context->hdc || hdc == drawDrawableDc(context))) return;
  DeleteDC(hdc);
}

int32_t icdGetPixelFormatCount(HDC hdc) { return icdOsDescribePixelFormat(hdc, 1, sizeof(PIXELFORMATDESCRIPTOR), nullptr); }

}  // namespace zticd
