// GDI's pixel-format calls. A DC keeps its pixel format (a window DC its
// window's, which every DC of the window sees); setting one goes, as on the
// real system, through the OpenGL runtime's wglSetPixelFormat, which tells
// the installable client driver (DrvSetPixelFormat), and is recorded only
// when the runtime accepts it. GDI reaches the runtime only when the process
// has loaded it: without it there are no driver formats to check, and the
// format is recorded as asked.
#include <windows.h>

#include "win32/user32_control.h"

namespace {

using WglSetPixelFormatFn = BOOL(WINAPI*)(HDC, int, const PIXELFORMATDESCRIPTOR*);

bool isDc(HDC hdc) {
  const DWORD type = hdc ? GetObjectType(hdc) : 0;
  return type == OBJ_DC || type == OBJ_MEMDC || type == OBJ_ENHMETADC || type == OBJ_METADC;
}

}  // namespace

extern "C" {

int WINAPI GetPixelFormat(HDC hdc) {
  if (!isDc(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const int format = ztplat::gdiDcPixelFormat(hdc);
  if (format == 0) SetLastError(ERROR_INVALID_PIXEL_FORMAT);
  return format;
}

BOOL WINAPI SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
  if (!isDc(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (format < 1) {
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  // A format is set once; setting the same one again changes nothing.
  const int current = ztplat::gdiDcPixelFormat(hdc);
  if (current != 0) {
    if (current == format) return TRUE;
    SetLastError(ERROR_INVALID_PIXEL_FORMAT);
    return FALSE;
  }
  // Looking for the runtime leaves the caller's last error alone.
  const DWORD lastError = GetLastError();
  HMODULE runtime = GetModuleHandleA("opengl32");
  SetLastError(lastError);
  if (runtime) {
    FARPROC proc = GetProcAddress(runtime, "wglSetPixelFormat");
    auto set = reinterpret_cast<WglSetPixelFormatFn>(reinterpret_cast<void (*)()>(proc));
    if (set && !set(hdc, format, descriptor)) return FALSE;
  }
  if (!ztplat::gdiSetDcPixelFormat(hdc, format)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
