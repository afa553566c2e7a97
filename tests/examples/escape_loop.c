/* A Windows OpenGL program that draws until Escape is pressed, as games and
 * demos are written: a window, a pixel format, a context, and a PeekMessage
 * loop that clears and draws each frame and swaps. It never ends by itself.
 * Frame n is cleared to red 0x20 * n (green 0x40, blue 0x80) with a yellow
 * square over the middle half of the window. Its window's title is
 * "until Escape", or the program's first argument when it has one. */
#include <windows.h>

#include <GL/gl.h>

#include <stdio.h>

static int g_escape;

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    g_escape = 1;
    return 0;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

int main(int argc, char** argv) {
  WNDCLASS wc;
  RECT rect = {0, 0, 160, 120};
  PIXELFORMATDESCRIPTOR pfd;
  HWND window;
  HDC dc;
  HGLRC context;
  MSG msg;
  int frame = 0;

  ZeroMemory(&wc, sizeof wc);
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = TEXT("ZtEscapeLoop");
  if (!RegisterClass(&wc)) return 1;
  AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
  window = CreateWindowExA(0, "ZtEscapeLoop", argc > 1 ? argv[1] : "until Escape", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                           100, 80, rect.right - rect.left, rect.bottom - rect.top, NULL, NULL, wc.hInstance, NULL);
  if (!window) return 1;
  dc = GetDC(window);
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  if (!SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd)) return 1;
  context = wglCreateContext(dc);
  if (!context || !wglMakeCurrent(dc, context)) return 1;
  printf("window %p: drawing until Escape\n", (void*)window);
  fflush(stdout);

  glViewport(0, 0, 160, 120);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  while (!g_escape) {
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    ++frame;
    glClearColor((float)((0x20 * frame) & 0xFF) / 255.0f, 0x40 / 255.0f, 0x80 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(0.25f, 0.25f);
    glVertex2f(0.75f, 0.25f);
    glVertex2f(0.75f, 0.75f);
    glVertex2f(0.25f, 0.75f);
    glEnd();
    SwapBuffers(dc);
  }
  printf("Escape after %d frames\n", frame);
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return 0;
}
