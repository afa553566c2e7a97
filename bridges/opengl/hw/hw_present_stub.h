// The name under which the drawable code installs the present operations
// of a window drawable: they are hwFillWindowPresentOps's (hw_present.h).
#pragma once

#include <windows.h>

#include "hw/hw_present.h"

namespace zticd {

inline void hwStubFillDrawableOps(DrawableDevice* device, HWND window) { hwFillWindowPresentOps(device, window); }

}  // namespace zticd
