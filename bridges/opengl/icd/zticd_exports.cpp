// The client driver's exported interface: DllMain and the Drv* entry points.
// Everything else in the library stays hidden.
#include <windows.h>

#define ZTICD_EXPORT extern "C" __attribute__((visibility("default")))

#include "icd/icd_process.h"
#include "icd/wgl_extension_table.h"

ZTICD_EXPORT BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
  return zticd::icdDllMain(module, reason, reserved);
}

ZTICD_EXPORT FARPROC WINAPI DrvGetProcAddress(LPCSTR name) { return zticd::icdGetProcAddress(name); }
