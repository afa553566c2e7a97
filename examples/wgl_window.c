/* A Windows OpenGL program as it would be written for the Windows SDK: a
 * window class and a window, a PeekMessage loop, a pixel format, a WGL
 * context, the GL strings, an extension function through wglGetProcAddress
 * and a GL 1.1 function through GetProcAddress on opengl32.dll, SwapBuffers
 * each frame, a timer that closes the window, and clean-up on WM_DESTROY.
 * It builds unchanged as C and as C++, with and without UNICODE. */
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <stdio.h>
#include <string.h>

/* Opens a window, draws cleared frames into it until a timer closes it, and returns success only
   if the expected messages arrived. WinMain creates the device context and GL context and keeps
   them in globals, because WindowProc has to release them when the window is destroyed. WindowProc
   also counts messages in globals, which WinMain judges after its loop. Shutdown runs from the
   second timer tick through WM_CLOSE and WM_DESTROY to WM_QUIT, which ends the loop and carries
   the exit code. */
typedef const char*(WINAPI* PFNWGLGETEXTENSIONSSTRINGARBPROC)(HDC hdc);
/* APIENTRY has to match the function behind the pointer: on 32-bit x86 a call with the wrong
   convention leaves the stack unbalanced. */
typedef const GLubyte*(APIENTRY* GETSTRINGPROC)(GLenum name);

/* Both are still NULL while CreateWindowEx sends its first messages, so WindowProc must allow for
   a window without a context. */
static HDC g_hdc;
static HGLRC g_context;
static int g_width, g_height;
static int g_sizes, g_paints, g_timers, g_destroys;

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_SIZE:
      /* The client size is packed into lParam: 640x480 arrives as 0x01E00280, with the width in
         the low word. */
      g_width = LOWORD(lParam);
      g_height = HIWORD(lParam);
      ++g_sizes;
      /* GL calls need a current context, and a size message can come before it is made or after it
         is deleted. */
      if (g_context) glViewport(0, 0, g_width, g_height);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      /* The pair draws nothing but marks the window as painted; without it Windows would keep
         sending WM_PAINT. The picture comes from WinMain's loop. */
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      ++g_paints;
      return 0;
    }
    /* Posted messages are fetched ahead of timer ticks, so WM_CLOSE is handled before a third tick
       can be counted. */
    case WM_TIMER:
      /* Two ticks of the 16 ms timer, then the window closes. */
      if (++g_timers == 2) PostMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_KEYDOWN:
      /* Escape takes the same way out, but before the second tick it leaves g_timers below 2, and
         WinMain then returns 1. */
      if (wParam == VK_ESCAPE) PostMessage(window, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      KillTimer(window, 1);
      /* Sends WM_DESTROY straight to this procedure, so the clean-up below has finished when the
         call returns. */
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      ++g_destroys;
      /* The order matters: the context stops being current, is deleted, and only then is its DC
         released. Clearing g_context keeps later messages away from GL and is tested in WinMain's
         result. */
      wglMakeCurrent(NULL, NULL);
      if (g_context) wglDeleteContext(g_context);
      g_context = NULL;
      ReleaseDC(window, g_hdc);
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

static int fail(const char* step) {
  /* GetLastError is evaluated before printf runs, so printing cannot overwrite the code. */
  printf("failed: %s (error %lu)\n", step, (unsigned long)GetLastError());
  return 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  WNDCLASS wc;
  RECT rect = {0, 0, 640, 480};
  HWND window;
  PIXELFORMATDESCRIPTOR pfd;
  int format;
  PFNWGLGETEXTENSIONSSTRINGARBPROC wglGetExtensionsStringARB;
  PFNGLGENBUFFERSPROC genBuffers;
  GETSTRINGPROC getString;
  HMODULE opengl;
  MSG msg;
  int frames = 0;
  (void)previous;
  (void)commandLine;

  ZeroMemory(&wc, sizeof wc);
  /* CS_OWNDC gives the window one DC for life, so g_hdc and its pixel format stay valid from frame
     to frame. */
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(NULL, IDI_APPLICATION);
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = TEXT("ZtGlWindow");
  if (!RegisterClass(&wc)) return fail("RegisterClass");

  /* Grows the 640x480 client area by the borders and caption. left and top turn negative, which is
     why the size below is taken from differences. */
  AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
  window = CreateWindowEx(0, TEXT("ZtGlWindow"), TEXT("OpenGL window"),
                          WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                          rect.right - rect.left, rect.bottom - rect.top, NULL, NULL, instance, NULL);
  if (!window) return fail("CreateWindowEx");
  g_hdc = GetDC(window);

  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  format = ChoosePixelFormat(g_hdc, &pfd);
  if (format == 0) return fail("ChoosePixelFormat");
  if (!SetPixelFormat(g_hdc, format, &pfd)) return fail("SetPixelFormat");
  /* Overwrites the request with what the chosen format really offers, so the line below prints the
     bits granted. */
  DescribePixelFormat(g_hdc, format, sizeof pfd, &pfd);
  printf("pixel format %d: %d colour, %d depth, %d stencil bits\n", format, pfd.cColorBits, pfd.cDepthBits,
         pfd.cStencilBits);

  g_context = wglCreateContext(g_hdc);
  if (!g_context) return fail("wglCreateContext");
  if (!wglMakeCurrent(g_hdc, g_context)) return fail("wglMakeCurrent");
  if (wglGetCurrentContext() != g_context || wglGetCurrentDC() != g_hdc) return fail("wglGetCurrentDC");

  printf("GL_VENDOR: %s\n", (const char*)glGetString(GL_VENDOR));
  printf("GL_RENDERER: %s\n", (const char*)glGetString(GL_RENDERER));
  printf("GL_VERSION: %s\n", (const char*)glGetString(GL_VERSION));

  /* wglGetProcAddress answers for the current context, so these lookups must follow
     wglMakeCurrent. */
  wglGetExtensionsStringARB = (PFNWGLGETEXTENSIONSSTRINGARBPROC)wglGetProcAddress("wglGetExtensionsStringARB");
  if (!wglGetExtensionsStringARB) return fail("wglGetProcAddress(wglGetExtensionsStringARB)");
  printf("WGL extensions: %s\n", wglGetExtensionsStringARB(g_hdc));
  genBuffers = (PFNGLGENBUFFERSPROC)wglGetProcAddress("glGenBuffers");
  printf("glGenBuffers through wglGetProcAddress: %s\n", genBuffers ? "found" : "missing");
  if (!genBuffers) return fail("wglGetProcAddress(glGenBuffers)");

  /* The usual loader: GL 1.1 functions come from opengl32.dll itself. */
  opengl = GetModuleHandle(TEXT("opengl32.dll"));
  /* GetModuleHandle adds no reference to the module, so there is nothing to free later. */
  if (!opengl) return fail("GetModuleHandle(opengl32.dll)");
  getString = (GETSTRINGPROC)GetProcAddress(opengl, "glGetString");
  if (!getString) return fail("GetProcAddress(glGetString)");
  printf("glGetString through GetProcAddress: %s\n",
         strcmp((const char*)getString(GL_VERSION), (const char*)glGetString(GL_VERSION)) == 0 ? "same version"
                                                                                                 : "differs");
  /* Here success is the failure: opengl32.dll exports GL only up to 1.1, and glGenBuffers is
     newer. */
  if (GetProcAddress(opengl, "glGenBuffers") != NULL) return fail("GetProcAddress(glGenBuffers) is not GL 1.1");

  ShowWindow(window, showCommand);
  /* Sends a pending WM_PAINT at once instead of leaving it to the loop. */
  UpdateWindow(window);
  SetTimer(window, 1, 16, NULL);

  for (;;) {
    if (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
      /* msg keeps the quit message after the loop, and its wParam is the value given to
         PostQuitMessage. */
      if (msg.message == WM_QUIT) break;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      /* Empties the queue before drawing. After WM_DESTROY the next message fetched can thus be
         WM_QUIT, with no frame drawn on the deleted context. */
      continue;
    }
    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers(g_hdc);
    ++frames;
    Sleep(8); /* the clock is virtual: this moves it on */
  }

  printf("window: %dx%d client area\n", g_width, g_height);
  printf("messages: WM_SIZE %s, WM_PAINT %s, WM_TIMER %d, WM_DESTROY %d, WM_QUIT exit code %d\n",
         g_sizes ? "yes" : "no", g_paints ? "yes" : "no", g_timers, g_destroys, (int)msg.wParam);
  printf("frames: %s\n", frames > 0 ? "swapped" : "none");
  UnregisterClass(TEXT("ZtGlWindow"), instance);
  /* Success needs the context released, one destroy, exactly two ticks, and at least one size and
     one paint message. */
  return g_context == NULL && g_destroys == 1 && g_timers == 2 && g_sizes && g_paints ? (int)msg.wParam : 1;
}

/* The C run-time's GUI start-up, where the system starts programs at main. */
int main(void) {
  /* GetCommandLineA includes the program's name, which a WinMain command line normally lacks;
     WinMain ignores the argument here. */
  return WinMain(GetModuleHandle(NULL), NULL, GetCommandLineA(), SW_SHOWDEFAULT);
}
