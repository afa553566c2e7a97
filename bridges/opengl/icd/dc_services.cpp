// The window, DC and drawable services of the service table. DCs, windows
// and pixel formats need the platform's window and GDI layers, and the
// drawable and pbuffer registries come with their own code; until then these
// are minimal forms that report "none" (0) and do nothing. The window-data
// service (icdGetWindowData) lives with the window data.
#include "icd/icd_services.h"

namespace zticd {

HWND icdGetDrawWindow(GlContext*) { return nullptr; }

HDC icdGetDC(IcdContext*) { return nullptr; }

void icdReleaseDC(IcdContext*, HDC) {}

int32_t icdGetPixelFormatCount(HDC) { return 0; }

}  // namespace zticd
