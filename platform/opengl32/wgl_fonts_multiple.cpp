// Font display lists and multiple-buffer swaps of the runtime. The system
// has no fonts, so the font calls fail as they do where no font can be
// selected into the DC; several swaps are one SwapBuffers each.
#include "runtime_internal.h"

extern "C" {

BOOL WINAPI wglUseFontBitmapsA(HDC, DWORD, DWORD, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL WINAPI wglUseFontBitmapsW(HDC, DWORD, DWORD, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL WINAPI wglUseFontOutlinesA(HDC, DWORD, DWORD, DWORD, FLOAT, FLOAT, int, LPGLYPHMETRICSFLOAT) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

BOOL WINAPI wglUseFontOutlinesW(HDC, DWORD, DWORD, DWORD, FLOAT, FLOAT, int, LPGLYPHMETRICSFLOAT) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

DWORD WINAPI wglSwapMultipleBuffers(UINT count, const WGLSWAP* swaps) {
  if (!swaps || count == 0 || count > WGL_SWAPMULTIPLE_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DWORD done = 0;
  for (UINT i = 0; i < count; ++i) {
    const BOOL ok = (swaps[i].uiFlags & WGL_SWAP_MAIN_PLANE) ? SwapBuffers(swaps[i].hdc)
                                                             : wglSwapLayerBuffers(swaps[i].hdc, swaps[i].uiFlags);
    if (ok) done |= 1u << i;
  }
  return done;
}

}  // extern "C"
