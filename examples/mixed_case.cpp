// A C++ program written on a file system that ignores case: its headers are
// spelled as they were on that machine. It makes a window and a context,
// clears, swaps and reads the GL strings.
#include <Windows.h>
#include <WindowsX.h>
#include <tchar.h>
#include <gl/GL.h>
#include <GL/Glu.h>

#include <cstdio>

#pragma comment(lib, "opengl32.lib")
#pragma comment(lib, "glu32.lib")

static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) std::printf("click at %d,%d\n", GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
  return DefWindowProc(window, message, wParam, lParam);
}

int _tmain() {
  WNDCLASS wc = {};
  wc.lpfnWndProc = proc;
  wc.hInstance = GetModuleHandle(nullptr);
  wc.lpszClassName = _T("ZtMixedCase");
  if (!RegisterClass(&wc)) return 1;
  HWND window = CreateWindow(_T("ZtMixedCase"), _T("mixed case"), WS_OVERLAPPEDWINDOW, 0, 0, 32, 32, nullptr,
                             nullptr, wc.hInstance, nullptr);
  HDC hdc = GetDC(window);
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  if (!SetPixelFormat(hdc, ChoosePixelFormat(hdc, &pfd), &pfd)) return 2;
  HGLRC context = wglCreateContext(hdc);
  if (!context || !wglMakeCurrent(hdc, context)) return 3;
  glClearColor(0.0f, 0.5f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  gluOrtho2D(0.0, 32.0, 0.0, 32.0);
  SwapBuffers(hdc);
  std::printf("GL_VERSION: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  std::printf("GLU: %s, error %s\n", reinterpret_cast<const char*>(gluGetString(GLU_VERSION)),
              reinterpret_cast<const char*>(gluErrorString(glGetError())));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(context);
  ReleaseDC(window, hdc);
  DestroyWindow(window);
  return 0;
}
