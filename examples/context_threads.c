/* A plain program that makes a GL context on each of two threads at once:
 * each thread has its own window, pixel format and context, current on it
 * while the other's is current on the other thread. */
#include <windows.h>

#include <GL/gl.h>

#include <stdio.h>
#include <string.h>

struct Turn {
  int number;
  HANDLE ready;  /* set once this thread's context is current */
  HANDLE other;  /* the other thread's */
  char renderer[128];
  int ok;
};

static DWORD WINAPI renderThread(LPVOID parameter) {
  struct Turn* turn = (struct Turn*)parameter;
  PIXELFORMATDESCRIPTOR pfd;
  HWND window = CreateWindowExA(0, "ZtThreadWindow", "thread", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, NULL, NULL, NULL,
                                NULL);
  HDC hdc = window ? GetDC(window) : NULL;
  HGLRC context = NULL;
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  if (hdc && SetPixelFormat(hdc, ChoosePixelFormat(hdc, &pfd), &pfd)) context = wglCreateContext(hdc);
  if (context && wglMakeCurrent(hdc, context)) {
    const char* renderer = (const char*)glGetString(GL_RENDERER);
    strncpy(turn->renderer, renderer ? renderer : "(none)", sizeof turn->renderer - 1);
    turn->ok = wglGetCurrentContext() == context;
  }
  /* Both contexts are current at the same time before either is released. */
  SetEvent(turn->ready);
  WaitForSingleObject(turn->other, INFINITE);
  glClear(GL_COLOR_BUFFER_BIT);
  if (hdc) SwapBuffers(hdc);
  wglMakeCurrent(NULL, NULL);
  if (context) wglDeleteContext(context);
  if (hdc) ReleaseDC(window, hdc);
  if (window) DestroyWindow(window);
  return 0;
}

int main(void) {
  WNDCLASSA wc;
  struct Turn turns[2];
  HANDLE threads[2];
  int i, ok = 1;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZtThreadWindow";
  RegisterClassA(&wc);
  ZeroMemory(turns, sizeof turns);
  for (i = 0; i < 2; ++i) {
    turns[i].number = i + 1;
    turns[i].ready = CreateEventA(NULL, TRUE, FALSE, NULL);
  }
  turns[0].other = turns[1].ready;
  turns[1].other = turns[0].ready;
  for (i = 0; i < 2; ++i) threads[i] = CreateThread(NULL, 0, renderThread, &turns[i], 0, NULL);
  for (i = 0; i < 2; ++i) {
    if (threads[i]) {
      WaitForSingleObject(threads[i], INFINITE);
      CloseHandle(threads[i]);
    }
    printf("thread %d: %s\n", turns[i].number, turns[i].ok ? turns[i].renderer : "no context");
    ok = ok && threads[i] && turns[i].ok;
    CloseHandle(turns[i].ready);
  }
  return ok ? 0 : 1;
}
