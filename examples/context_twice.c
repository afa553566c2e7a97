/* A plain program that makes a GL context, uses it and deletes it, twice in
 * one process, with nothing but the Windows and GL headers. */
#include <windows.h>

#include <GL/gl.h>

#include <stdio.h>

/* Each round goes through the whole life of a context: window, device context, pixel format,
   context, version and renderer strings, then teardown in reverse. The rounds share nothing but
   the registered window class, so the second shows whether a context can be made after the first
   is gone. */
static int makeContext(int round) {
  PIXELFORMATDESCRIPTOR pfd;
  HWND window = CreateWindowExA(0, "STATIC", "context", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, NULL, NULL, NULL, NULL);
  HDC hdc;
  HGLRC context;
  int ok;
  if (!window) {
    printf("round %d: no window (error %lu)\n", round, (unsigned long)GetLastError());
    return 0;
  }
  hdc = GetDC(window);
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  ok = SetPixelFormat(hdc, ChoosePixelFormat(hdc, &pfd), &pfd);
  context = ok ? wglCreateContext(hdc) : NULL;
  ok = context && wglMakeCurrent(hdc, context);
  if (ok) printf("round %d: %s on %s\n", round, (const char*)glGetString(GL_VERSION), (const char*)glGetString(GL_RENDERER));
  else printf("round %d: no context (error 0x%08lX)\n", round, (unsigned long)GetLastError());
  /* The context is made non-current before its deletion, and the device context is released while
     its window still exists. */
  wglMakeCurrent(NULL, NULL);
  if (context) wglDeleteContext(context);
  ReleaseDC(window, hdc);
  DestroyWindow(window);
  return ok;
}

int main(void) {
  WNDCLASSA wc;
  int ok;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "STATIC";
  RegisterClassA(&wc);
  ok = makeContext(1);
  /* The call stands left of &&, so round 2 runs even when round 1 failed. */
  ok = makeContext(2) && ok;
  return ok ? 0 : 1;
}
