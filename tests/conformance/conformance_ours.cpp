// The shader-test runner over opengl32 on the installed machine, as a
// Windows OpenGL program runs: a window with a 250 x 250 client area, an
// RGBA pixel format with depth and stencil, a context current on it, GL
// 1.1 from opengl32.dll and the rest through wglGetProcAddress.
//   ztconformance FILE.shader_test
#include <windows.h>

#include <cstdio>

#include "shader_test_run.h"

namespace {

// Null until main has made the context current; lookup tests it, so before then only the driver's
// own lookup is asked.
HMODULE opengl;

// wglGetProcAddress answers for functions beyond GL 1.1 and gives null for the 1.1 ones, which
// opengl32.dll exports by name. A name that neither knows comes back null, and loadGl decides
// whether that matters.
void* lookup(const char* name) {
  PROC p = wglGetProcAddress(name);
  if (!p && opengl) p = GetProcAddress(opengl, name);
  return reinterpret_cast<void*>(p);
}

int failed(const char* path, const char* step) {
  std::printf("%s: %s failed (error %lu)\nresult: fail\n", path, step, static_cast<unsigned long>(GetLastError()));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ztconformance FILE.shader_test\n");
    return 2;
  }
  const char* path = argv[1];
  constexpr int kSize = 250;
  HINSTANCE instance = GetModuleHandle(nullptr);
  WNDCLASSA wc;
  ZeroMemory(&wc, sizeof wc);
  // CS_OWNDC gives the window one device context for its whole life, so the pixel format and the
  // GL context stay tied to the same one.
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = instance;
  wc.lpszClassName = "ZtConformance";
  if (!RegisterClassA(&wc)) return failed(path, "RegisterClass");
  RECT rect = {0, 0, kSize, kSize};
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // The rectangle grows outward from the client area, so left and top go negative; the window's
  // size is therefore right - left and bottom - top.
  AdjustWindowRectEx(&rect, style, FALSE, 0);
  HWND window = CreateWindowExA(0, "ZtConformance", "shader test", style, 0, 0, rect.right - rect.left,
                                rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
  if (!window) return failed(path, "CreateWindowEx");
  RECT client;
  GetClientRect(window, &client);
  // Probes name absolute pixels, so another client size would move each "ortho" rectangle and
  // probe.
  if (client.right - client.left != kSize || client.bottom - client.top != kSize) {
    std::printf("%s: the window's client area is %ldx%ld, not %dx%d\nresult: fail\n", path,
                static_cast<long>(client.right - client.left), static_cast<long>(client.bottom - client.top), kSize, kSize);
    return 1;
  }
  HDC dc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd;
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cAlphaBits = 8;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = ChoosePixelFormat(dc, &pfd);
  if (!format) return failed(path, "ChoosePixelFormat");
  if (!SetPixelFormat(dc, format, &pfd)) return failed(path, "SetPixelFormat");
  // ChoosePixelFormat returns the nearest match, not an exact one. Reading the format back over
  // the request shows whether alpha exists, which rgba probes need.
  DescribePixelFormat(dc, format, sizeof pfd, &pfd);
  if (pfd.cAlphaBits == 0) {
    std::printf("%s: pixel format %d has no alpha channel\nresult: fail\n", path, format);
    return 1;
  }
  HGLRC context = wglCreateContext(dc);
  if (!context) return failed(path, "wglCreateContext");
  if (!wglMakeCurrent(dc, context)) return failed(path, "wglMakeCurrent");
  // wglGetProcAddress works only with a current context, so the functions are loaded after
  // wglMakeCurrent.
  opengl = GetModuleHandleA("opengl32.dll");
  ztconf::Gl gl;
  int status = 1;
  if (const char* missing = ztconf::loadGl(&gl, lookup)) {
    std::printf("%s: opengl32 offers no %s\nresult: fail\n", path, missing);
  } else {
    status = ztconf::runShaderTestFile(gl, path, kSize, kSize);
  }
  // The context is released before it is deleted, and the window goes last because the device
  // context belongs to it.
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return status;
}
