/* A Windows OpenGL program that switches the display to 800 x 600 for a
 * full-screen window and back, as the tutorials do: ChangeDisplaySettings
 * with CDS_FULLSCREEN and only the size and depth fields, a WS_POPUP window
 * over the whole screen, a frame drawn and swapped, then
 * ChangeDisplaySettings(NULL, 0) and a window over the restored desktop.
 * Each window's frame is cleared to its own colour with a white square in
 * the middle half. It prints the screen size it saw in each phase. */
#include <windows.h>

#include <GL/gl.h>

#include <stdio.h>

static int drawWindow(const char* title, int width, int height, float r, float g, float b) {
  WNDCLASSA wc;
  PIXELFORMATDESCRIPTOR pfd;
  HWND window;
  HDC dc;
  HGLRC context;
  ZeroMemory(&wc, sizeof wc);
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = title;
  if (!RegisterClassA(&wc)) return 0;
  window = CreateWindowExA(WS_EX_APPWINDOW, title, title, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
                           0, width, height, NULL, NULL, wc.hInstance, NULL);
  if (!window) return 0;
  dc = GetDC(window);
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 16;
  if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd)) return 0;
  context = wglCreateContext(dc);
  if (!context || !wglMakeCurrent(dc, context)) return 0;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glColor3f(1.0f, 1.0f, 1.0f);
  glBegin(GL_QUADS);
  glVertex2f(0.25f, 0.25f);
  glVertex2f(0.75f, 0.25f);
  glVertex2f(0.75f, 0.75f);
  glVertex2f(0.25f, 0.75f);
  glEnd();
  SwapBuffers(dc);
  glFinish();
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return 1;
}

int main(void) {
  DEVMODEA screen;
  ZeroMemory(&screen, sizeof screen);
  screen.dmSize = sizeof screen;
  screen.dmPelsWidth = 800;
  screen.dmPelsHeight = 600;
  screen.dmBitsPerPel = 32;
  screen.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  if (ChangeDisplaySettingsA(&screen, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
    printf("the requested full-screen mode is not supported\n");
    return 1;
  }
  printf("full screen: %dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (!drawWindow("full screen", 800, 600, 0x20 / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f)) return 1;
  if (ChangeDisplaySettingsA(NULL, 0) != DISP_CHANGE_SUCCESSFUL) {
    printf("the desktop mode could not be restored\n");
    return 1;
  }
  printf("desktop: %dx%d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (!drawWindow("desktop", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), 0x80 / 255.0f,
                  0x40 / 255.0f, 0x20 / 255.0f))
    return 1;
  return 0;
}
