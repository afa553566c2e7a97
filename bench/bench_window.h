// The window and pixel format the benchmarks draw into through opengl32: a
// popup window of the benchmark's own class, and the first RGBA8 format with
// depth 24, stencil 8, no accumulation and no auxiliary buffers (a format
// with an accumulation buffer is drawn by the software rasteriser, not the
// chip).
#pragma once

#include <windows.h>
#include <GL/gl.h>

namespace ztbench {

inline LRESULT CALLBACK benchWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// A popup window of class `name`, `w` x `h`, and its device context; null
// when the class or the window cannot be made.
inline HDC benchWindowDc(const char* name, int w, int h, HWND* window = nullptr) {
  WNDCLASSA wc = {};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = benchWindowProc;
  wc.lpszClassName = name;
  if (!RegisterClassA(&wc)) return nullptr;
  HWND made = CreateWindowExA(0, name, name, WS_POPUP, 0, 0, w, h, nullptr, nullptr, nullptr, nullptr);
  if (!made) return nullptr;
  if (window) *window = made;
  return GetDC(made);
}

// Sets that format, double-buffered when asked, on `dc`; false when the
// machine lists none or it cannot be set.
inline bool benchSetRgba8Format(HDC dc, bool doubleBuffered) {
  int format = 0;
  PIXELFORMATDESCRIPTOR pfd = {};
  const int count = DescribePixelFormat(dc, 1, sizeof pfd, &pfd);
  const DWORD need = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (doubleBuffered ? PFD_DOUBLEBUFFER : 0);
  for (int i = 1; i <= count && !format; ++i) {
    if (!DescribePixelFormat(dc, i, sizeof pfd, &pfd)) continue;
    if ((pfd.dwFlags & need) == need && pfd.iPixelType == PFD_TYPE_RGBA && pfd.cRedBits == 8 && pfd.cGreenBits == 8 &&
        pfd.cBlueBits == 8 && pfd.cAlphaBits == 8 && pfd.cDepthBits == 24 && pfd.cStencilBits == 8 &&
        pfd.cAccumBits == 0 && pfd.cAuxBuffers == 0)
      format = i;
  }
  return format && DescribePixelFormat(dc, format, sizeof pfd, &pfd) && SetPixelFormat(dc, format, &pfd);
}

}  // namespace ztbench
