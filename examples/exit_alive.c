/* A program that ends without cleaning up, as many do: it leaves GLSL
 * shaders (each attached to two programs), programs (one in use, one linked
 * with nothing attached), textures, buffers, display lists, framebuffers, a
 * query and its context current when main returns. What it leaves is the
 * driver's to tear down at process end. Modes (the first argument):
 *   objects  one context, everything above alive at exit
 *   threads  a second context sharing the objects, with the program in use,
 *            current on a second thread that is still waiting at exit
 *   atexit   a handler registered before any GL call releases and deletes
 *            the context (wglMakeCurrent(NULL, NULL), wglDeleteContext),
 *            as frameworks do, and prints what both returned
 *   atexit-current  the same handler, registered once the context is
 *            current
 * It prints "exit_alive <mode>: ready" just before main returns and exits
 * 0; anything that fails earlier prints why and exits 1. */
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static PFNGLCREATESHADERPROC pCreateShader;
static PFNGLSHADERSOURCEPROC pShaderSource;
static PFNGLCOMPILESHADERPROC pCompileShader;
static PFNGLCREATEPROGRAMPROC pCreateProgram;
static PFNGLATTACHSHADERPROC pAttachShader;
static PFNGLLINKPROGRAMPROC pLinkProgram;
static PFNGLUSEPROGRAMPROC pUseProgram;
static PFNGLGETPROGRAMIVPROC pGetProgramiv;
static PFNGLGENBUFFERSPROC pGenBuffers;
static PFNGLBINDBUFFERPROC pBindBuffer;
static PFNGLBUFFERDATAPROC pBufferData;
static PFNGLGENQUERIESPROC pGenQueries;
static PFNGLBEGINQUERYPROC pBeginQuery;
static PFNGLENDQUERYPROC pEndQuery;
static PFNGLGENFRAMEBUFFERSEXTPROC pGenFramebuffers;
static PFNGLBINDFRAMEBUFFEREXTPROC pBindFramebuffer;
static PFNGLFRAMEBUFFERTEXTURE2DEXTPROC pFramebufferTexture2D;
static PFNGLGENRENDERBUFFERSEXTPROC pGenRenderbuffers;
static PFNGLBINDRENDERBUFFEREXTPROC pBindRenderbuffer;
static PFNGLRENDERBUFFERSTORAGEEXTPROC pRenderbufferStorage;

static HDC g_hdc;
static HGLRC g_context;

static int fail(const char* what) {
  printf("exit_alive: %s failed\n", what);
  return 1;
}

static HDC windowDc(void) {
  PIXELFORMATDESCRIPTOR pfd;
  HWND window = CreateWindowExA(0, "ZtExitAlive", "exit", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, NULL, NULL, NULL, NULL);
  HDC hdc = window ? GetDC(window) : NULL;
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  if (!hdc || !SetPixelFormat(hdc, ChoosePixelFormat(hdc, &pfd), &pfd)) return NULL;
  return hdc;
}

static int loadEntries(void) {
#define LOAD(var, type, name) \
  if (!(var = (type)wglGetProcAddress(name))) return fail("wglGetProcAddress(" name ")")
  LOAD(pCreateShader, PFNGLCREATESHADERPROC, "glCreateShader");
  LOAD(pShaderSource, PFNGLSHADERSOURCEPROC, "glShaderSource");
  LOAD(pCompileShader, PFNGLCOMPILESHADERPROC, "glCompileShader");
  LOAD(pCreateProgram, PFNGLCREATEPROGRAMPROC, "glCreateProgram");
  LOAD(pAttachShader, PFNGLATTACHSHADERPROC, "glAttachShader");
  LOAD(pLinkProgram, PFNGLLINKPROGRAMPROC, "glLinkProgram");
  LOAD(pUseProgram, PFNGLUSEPROGRAMPROC, "glUseProgram");
  LOAD(pGetProgramiv, PFNGLGETPROGRAMIVPROC, "glGetProgramiv");
  LOAD(pGenBuffers, PFNGLGENBUFFERSPROC, "glGenBuffers");
  LOAD(pBindBuffer, PFNGLBINDBUFFERPROC, "glBindBuffer");
  LOAD(pBufferData, PFNGLBUFFERDATAPROC, "glBufferData");
  LOAD(pGenQueries, PFNGLGENQUERIESPROC, "glGenQueries");
  LOAD(pBeginQuery, PFNGLBEGINQUERYPROC, "glBeginQuery");
  LOAD(pEndQuery, PFNGLENDQUERYPROC, "glEndQuery");
  LOAD(pGenFramebuffers, PFNGLGENFRAMEBUFFERSEXTPROC, "glGenFramebuffersEXT");
  LOAD(pBindFramebuffer, PFNGLBINDFRAMEBUFFEREXTPROC, "glBindFramebufferEXT");
  LOAD(pFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, "glFramebufferTexture2DEXT");
  LOAD(pGenRenderbuffers, PFNGLGENRENDERBUFFERSEXTPROC, "glGenRenderbuffersEXT");
  LOAD(pBindRenderbuffer, PFNGLBINDRENDERBUFFEREXTPROC, "glBindRenderbufferEXT");
  LOAD(pRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEEXTPROC, "glRenderbufferStorageEXT");
#undef LOAD
  return 0;
}

static const char* const kVertex = "void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n";
static const char* const kFragment = "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";

static GLuint shader(GLenum type, const char* text) {
  GLuint s = pCreateShader(type);
  pShaderSource(s, 1, &text, NULL);
  pCompileShader(s);
  return s;
}

/* The GLSL objects: two shaders, each attached to two linked programs, and
 * a third program linked with nothing attached. Returns the first program,
 * 0 when a link failed. */
static GLuint glslObjects(void) {
  GLuint vertex = shader(GL_VERTEX_SHADER, kVertex);
  GLuint fragment = shader(GL_FRAGMENT_SHADER, kFragment);
  GLuint programs[2];
  GLint linked = 0;
  int i;
  for (i = 0; i < 2; ++i) {
    programs[i] = pCreateProgram();
    pAttachShader(programs[i], vertex);
    pAttachShader(programs[i], fragment);
    pLinkProgram(programs[i]);
    pGetProgramiv(programs[i], GL_LINK_STATUS, &linked);
    if (!linked) return 0;
  }
  pLinkProgram(pCreateProgram());
  return programs[0];
}

/* Textures, a buffer with data, a display list, a framebuffer with a texture
 * and a renderbuffer, and a query that ran; then one draw with the program. */
static void otherObjects(GLuint program) {
  static GLubyte texels[4 * 4 * 4];
  GLuint textures[2], buffer, framebuffer, renderbuffer, query, list;
  glGenTextures(2, textures);
  glBindTexture(GL_TEXTURE_2D, textures[0]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glBindTexture(GL_TEXTURE_2D, textures[1]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
  pGenBuffers(1, &buffer);
  pBindBuffer(GL_ARRAY_BUFFER, buffer);
  pBufferData(GL_ARRAY_BUFFER, sizeof texels, texels, GL_STATIC_DRAW);
  list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glVertex2f(0.0f, 1.0f);
  glEnd();
  glEndList();
  pGenFramebuffers(1, &framebuffer);
  pBindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
  pFramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, textures[1], 0);
  pGenRenderbuffers(1, &renderbuffer);
  pBindRenderbuffer(GL_RENDERBUFFER_EXT, renderbuffer);
  pRenderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, 16, 16);
  pBindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  pGenQueries(1, &query);
  pBeginQuery(GL_SAMPLES_PASSED, query);
  pUseProgram(program);
  glCallList(list);
  pEndQuery(GL_SAMPLES_PASSED);
  glFinish();
}

static void releaseAtExit(void) {
  BOOL released = wglMakeCurrent(NULL, NULL);
  BOOL deleted = wglDeleteContext(g_context);
  printf("exit_alive atexit: released %d, deleted %d\n", released, deleted);
  fflush(stdout);
}

struct Second {
  HGLRC context;
  HDC hdc;
  GLuint program;
  HANDLE ready;  /* set once the second thread drew with the program */
  HANDLE never;  /* never set: the thread waits on it until the process ends */
  int drew;
};

static DWORD WINAPI secondThread(LPVOID parameter) {
  struct Second* second = (struct Second*)parameter;
  if (wglMakeCurrent(second->hdc, second->context)) {
    pUseProgram(second->program);
    glBegin(GL_TRIANGLES);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(0.0f, 1.0f);
    glEnd();
    glFlush();
    second->drew = glGetError() == GL_NO_ERROR;
  }
  SetEvent(second->ready);
  WaitForSingleObject(second->never, INFINITE);
  return 0;
}

int main(int argc, char** argv) {
  static struct Second second;
  const char* mode = argc > 1 ? argv[1] : "objects";
  WNDCLASSA wc;
  GLuint program;
  if (strcmp(mode, "objects") != 0 && strcmp(mode, "threads") != 0 && strcmp(mode, "atexit") != 0 &&
      strcmp(mode, "atexit-current") != 0) {
    printf("usage: exit_alive objects|threads|atexit|atexit-current\n");
    return 2;
  }
  if (strcmp(mode, "atexit") == 0) atexit(releaseAtExit);
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZtExitAlive";
  RegisterClassA(&wc);
  g_hdc = windowDc();
  if (!g_hdc) return fail("the window and its pixel format");
  g_context = wglCreateContext(g_hdc);
  if (!g_context || !wglMakeCurrent(g_hdc, g_context)) return fail("the context");
  if (strcmp(mode, "atexit-current") == 0) atexit(releaseAtExit);
  if (loadEntries() != 0) return 1;
  program = glslObjects();
  if (!program) return fail("the links");
  otherObjects(program);

  if (strcmp(mode, "threads") == 0) {
    HANDLE thread;
    second.hdc = windowDc();
    second.context = second.hdc ? wglCreateContext(second.hdc) : NULL;
    if (!second.context || !wglShareLists(g_context, second.context)) return fail("the shared context");
    second.program = program;
    second.ready = CreateEventA(NULL, TRUE, FALSE, NULL);
    second.never = CreateEventA(NULL, TRUE, FALSE, NULL);
    thread = CreateThread(NULL, 0, secondThread, &second, 0, NULL);
    if (!thread) return fail("CreateThread");
    WaitForSingleObject(second.ready, INFINITE);
    if (!second.drew) return fail("the draw on the second thread");
  }
  printf("exit_alive %s: ready\n", mode);
  fflush(stdout);
  return 0;
}
