/* A Windows OpenGL program that draws one full-screen frame: it sets the
 * display to 1024 x 768 (ChangeDisplaySettings with CDS_FULLSCREEN and
 * CDS_RESET: set even when it is the desktop's mode), opens a WS_POPUP
 * window over the whole screen, clears it to black and draws two white
 * rectangles in screen pixels (the GL y axis turned to run down): A at
 * (100, 100)-(200, 300) in the left half and B at (600, 150)-(700, 450) in
 * the right half. It swaps once, waits for the engine, restores the
 * desktop's mode and ends. */
#include <windows.h>

#include <GL/gl.h>

#include <stdio.h>

static void rectangle(float left, float top, float right, float bottom) {
  glBegin(GL_QUADS);
  glVertex2f(left, top);
  glVertex2f(right, top);
  glVertex2f(right, bottom);
  glVertex2f(left, bottom);
  glEnd();
}

int main(void) {
  WNDCLASSA wc;
  PIXELFORMATDESCRIPTOR pfd;
  HWND window;
  HDC dc;
  HGLRC context;
  DEVMODEA screen;
  int width, height;

  ZeroMemory(&screen, sizeof screen);
  screen.dmSize = sizeof screen;
  screen.dmPelsWidth = 1024;
  screen.dmPelsHeight = 768;
  screen.dmBitsPerPel = 32;
  screen.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  if (ChangeDisplaySettingsA(&screen, CDS_FULLSCREEN | CDS_RESET) != DISP_CHANGE_SUCCESSFUL) {
    printf("the full-screen mode is not supported\n");
    return 1;
  }
  width = GetSystemMetrics(SM_CXSCREEN);
  height = GetSystemMetrics(SM_CYSCREEN);
  ZeroMemory(&wc, sizeof wc);
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "two halves";
  if (!RegisterClassA(&wc)) return 1;
  window = CreateWindowExA(WS_EX_APPWINDOW, "two halves", "two halves", WS_POPUP | WS_VISIBLE, 0, 0, width, height,
                           NULL, NULL, wc.hInstance, NULL);
  if (!window) return 1;
  dc = GetDC(window);
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd)) return 1;
  context = wglCreateContext(dc);
  if (!context || !wglMakeCurrent(dc, context)) return 1;
  printf("screen: %dx%d\n", width, height);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, -1, 1);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1.0f, 1.0f, 1.0f);
  rectangle(100, 100, 200, 300);
  rectangle(600, 150, 700, 450);
  SwapBuffers(dc);
  glFinish();
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return ChangeDisplaySettingsA(NULL, 0) == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}
