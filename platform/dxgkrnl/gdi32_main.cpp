// gdi32.dll's entry point: loading it is a process's first use of the
// display system, so the installed machine starts here (the client driver
// loads gdi32.dll at its process attach and then finds the started adapters
// through the thunks).
#include "d3dkmt_displays.h"
#include "machine_control.h"
#include "win/types.h"
#include "win/kernel32.h"

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    ztplat::machineEnsureStarted();
    ztplat::d3dkmtRegisterGdiAcceleration();
  }
  return TRUE;
}
