// The pixel formats that `ztsim info --formats` lists: every format of a
// screen DC as DescribePixelFormat reports it (the driver's, then the
// system's generic ones), one line each, in the manner of a GL information
// tool. Without --formats only their count is shown.
#include <windows.h>

#include <cstdio>

#include "ztsim.h"

namespace ztsim {
namespace {

const char* pixelTypeName(BYTE type) {
  switch (type) {
    case PFD_TYPE_RGBA: return "rgba";
    case PFD_TYPE_COLORINDEX: return "ci";
    case 119: return "float";
    default: return "?";
  }
}

char flagMark(DWORD flags, DWORD flag, char mark) { return (flags & flag) ? mark : '.'; }

}  // namespace

int printPixelFormats(bool list) {
  HDC hdc = GetDC(nullptr);
  if (hdc == nullptr) {
    printf("pixel formats: no screen DC\n");
    return -1;
  }
  int count = DescribePixelFormat(hdc, 1, 0, nullptr);
  if (!list) {
    printf("pixel formats: %d on the screen DC (ztsim info --formats lists them)\n", count);
    ReleaseDC(nullptr, hdc);
    return count;
  }
  printf("pixel formats: %d on the screen DC (flags: w window, b bitmap, g GDI, o OpenGL, d double, s stereo, "
         "G generic, x exchange, c copy)\n",
         count);
  printf("   id flags     type color  r  g  b  a accum depth stencil aux\n");
  for (int format = 1; format <= count; ++format) {
    PIXELFORMATDESCRIPTOR pfd = {};
    if (DescribePixelFormat(hdc, format, sizeof pfd, &pfd) == 0) {
      printf("  %3d (cannot be described, error %u)\n", format, static_cast<unsigned>(GetLastError()));
      continue;
    }
    DWORD f = pfd.dwFlags;
    printf("  %3d %c%c%c%c%c%c%c%c%c %-5s %5u %2u %2u %2u %2u %5u %5u %7u %3u\n", format,
           flagMark(f, PFD_DRAW_TO_WINDOW, 'w'), flagMark(f, PFD_DRAW_TO_BITMAP, 'b'), flagMark(f, PFD_SUPPORT_GDI, 'g'),
           flagMark(f, PFD_SUPPORT_OPENGL, 'o'), flagMark(f, PFD_DOUBLEBUFFER, 'd'), flagMark(f, PFD_STEREO, 's'),
           flagMark(f, PFD_GENERIC_FORMAT, 'G'), flagMark(f, PFD_SWAP_EXCHANGE, 'x'), flagMark(f, PFD_SWAP_COPY, 'c'),
           pixelTypeName(pfd.iPixelType), pfd.cColorBits, pfd.cRedBits, pfd.cGreenBits, pfd.cBlueBits,
           pfd.cAlphaBits, pfd.cAccumBits, pfd.cDepthBits, pfd.cStencilBits, pfd.cAuxBuffers);
  }
  ReleaseDC(nullptr, hdc);
  return count;
}

}  // namespace ztsim
