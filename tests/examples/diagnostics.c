/* A Windows OpenGL program with the mistakes a program under development
 * makes, for the driver's own diagnostics: an invalid enable, a fragment
 * shader that does not compile, a program without an entry point that does
 * not link, a draw with ARB vertex programs on and none bound (the driver
 * skips it), and one correct lit glBegin/glEnd triangle whose vertices each
 * change the material (the driver draws it through vertex capture). It ends
 * cleanly. */
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <stdio.h>

static void triangle(int materials) {
  static const GLfloat diffuse[3][4] = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
  static const GLfloat at[3][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.0f, 0.5f}};
  int i;
  glBegin(GL_TRIANGLES);
  glNormal3f(0.0f, 0.0f, 1.0f);
  for (i = 0; i < 3; ++i) {
    if (materials) glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse[i]);
    glVertex2f(at[i][0], at[i][1]);
  }
  glEnd();
}

int main(void) {
  WNDCLASS wc;
  PIXELFORMATDESCRIPTOR pfd;
  HWND window;
  HDC dc;
  HGLRC context;
  PFNGLCREATESHADERPROC createShader;
  PFNGLSHADERSOURCEPROC shaderSource;
  PFNGLCOMPILESHADERPROC compileShader;
  PFNGLGETSHADERIVPROC getShaderiv;
  PFNGLCREATEPROGRAMPROC createProgram;
  PFNGLATTACHSHADERPROC attachShader;
  PFNGLLINKPROGRAMPROC linkProgram;
  PFNGLGETPROGRAMIVPROC getProgramiv;
  PFNGLDELETESHADERPROC deleteShader;
  PFNGLDELETEPROGRAMPROC deleteProgram;
  const char* badFragment = "void main() { gl_FragColor = undefinedColour; }\n";
  const char* noEntry = "float scaled(float x) { return 0.5 * x; }\n";
  GLuint fragment, vertex, program;
  GLint compiled = 1, linked = 1;

  ZeroMemory(&wc, sizeof wc);
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = TEXT("ZtDiagnostics");
  if (!RegisterClass(&wc)) return 1;
  window = CreateWindowEx(0, TEXT("ZtDiagnostics"), TEXT("diagnostics"), WS_POPUP | WS_VISIBLE, 0, 0, 64, 64, NULL,
                          NULL, wc.hInstance, NULL);
  if (!window) return 1;
  dc = GetDC(window);
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  /* As many programs do, the pixel format's result is not looked at. */
  SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd);
  context = wglCreateContext(dc);
  if (!context) {
    printf("wglCreateContext failed: 0x%08lx\n", (unsigned long)GetLastError());
    return 1;
  }
  if (!wglMakeCurrent(dc, context)) return 1;

  glEnable(0x1234);
  printf("glEnable(0x1234): error 0x%04x\n", glGetError());

  createShader = (PFNGLCREATESHADERPROC)wglGetProcAddress("glCreateShader");
  shaderSource = (PFNGLSHADERSOURCEPROC)wglGetProcAddress("glShaderSource");
  compileShader = (PFNGLCOMPILESHADERPROC)wglGetProcAddress("glCompileShader");
  getShaderiv = (PFNGLGETSHADERIVPROC)wglGetProcAddress("glGetShaderiv");
  createProgram = (PFNGLCREATEPROGRAMPROC)wglGetProcAddress("glCreateProgram");
  attachShader = (PFNGLATTACHSHADERPROC)wglGetProcAddress("glAttachShader");
  linkProgram = (PFNGLLINKPROGRAMPROC)wglGetProcAddress("glLinkProgram");
  getProgramiv = (PFNGLGETPROGRAMIVPROC)wglGetProcAddress("glGetProgramiv");
  deleteShader = (PFNGLDELETESHADERPROC)wglGetProcAddress("glDeleteShader");
  deleteProgram = (PFNGLDELETEPROGRAMPROC)wglGetProcAddress("glDeleteProgram");
  if (!createShader || !shaderSource || !compileShader || !getShaderiv || !createProgram || !attachShader ||
      !linkProgram || !getProgramiv || !deleteShader || !deleteProgram)
    return 1;
  fragment = createShader(GL_FRAGMENT_SHADER);
  shaderSource(fragment, 1, &badFragment, NULL);
  compileShader(fragment);
  getShaderiv(fragment, GL_COMPILE_STATUS, &compiled);
  printf("fragment shader %u: compiled %d\n", fragment, compiled);
  vertex = createShader(GL_VERTEX_SHADER);
  shaderSource(vertex, 1, &noEntry, NULL);
  compileShader(vertex);
  program = createProgram();
  attachShader(program, vertex);
  linkProgram(program);
  getProgramiv(program, GL_LINK_STATUS, &linked);
  printf("program %u: linked %d\n", program, linked);

  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_VERTEX_PROGRAM_ARB);
  triangle(0);
  glDisable(GL_VERTEX_PROGRAM_ARB);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  triangle(1);
  glFinish();
  SwapBuffers(dc);
  printf("drawn: error 0x%04x\n", glGetError());

  deleteProgram(program);
  deleteShader(vertex);
  deleteShader(fragment);
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  printf("ended\n");
  return 0;
}
