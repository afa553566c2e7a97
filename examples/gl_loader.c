/* A GL program built as a Windows compiler builds it (_WIN32 and WIN32
 * predefined) around a GL loader of the common kind: on its Windows road
 * the loader loads opengl32.dll with LoadLibraryA, takes wglGetProcAddress
 * from it, asks wglGetProcAddress first and falls back to GetProcAddress on
 * the module where wglGetProcAddress answers NULL (the module's own WGL
 * functions, and GL 1.1 functions on some drivers), and declares its entry points with __stdcall and __declspec as a
 * loader's header does. It prints the GL strings and the extensions. */
#include <windows.h>

#include <GL/gl.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef _WIN32
#error "a Windows compiler predefines _WIN32"
#endif

/* ---- what a loader's header declares on its Windows road ---- */
#if defined(_WIN32) && !defined(LOADER_STATIC)
#define LOADER_API extern __declspec(dllimport)
#else
#define LOADER_API extern
#endif
#define LOADER_ENTRY __stdcall

typedef const GLubyte*(LOADER_ENTRY* LoaderGetString)(GLenum name);
typedef const GLubyte*(LOADER_ENTRY* LoaderGetStringi)(GLenum name, GLuint index);
typedef void(LOADER_ENTRY* LoaderGetIntegerv)(GLenum name, GLint* values);
typedef void(LOADER_ENTRY* LoaderGenBuffers)(GLsizei count, GLuint* buffers);
typedef void(LOADER_ENTRY* LoaderDeleteBuffers)(GLsizei count, const GLuint* buffers);
typedef PROC(LOADER_ENTRY* LoaderWglGetProcAddress)(LPCSTR name);
typedef HGLRC(LOADER_ENTRY* LoaderWglGetCurrentContext)(void);

LOADER_API int loaderVersionMajor;

struct LoaderTable {
  LoaderGetString GetString;
  LoaderGetStringi GetStringi;
  LoaderGetIntegerv GetIntegerv;
  LoaderGenBuffers GenBuffers;
  LoaderDeleteBuffers DeleteBuffers;
  LoaderWglGetCurrentContext wglGetCurrentContext;
};

/* ---- the loader ---- */
int loaderVersionMajor;
static HMODULE loaderModule;
static LoaderWglGetProcAddress loaderWglGetProcAddress;
static int loaderFromWgl, loaderFromModule;

static int loaderOpen(void) {
  loaderModule = LoadLibraryA("opengl32.dll");
  if (loaderModule == NULL) return 0;
  loaderWglGetProcAddress = (LoaderWglGetProcAddress)GetProcAddress(loaderModule, "wglGetProcAddress");
  return loaderWglGetProcAddress != NULL;
}

static void* loaderGet(const char* name) {
  void* found = (void*)loaderWglGetProcAddress(name);
  /* Some drivers answer small numbers for functions they do not give. */
  if (found == NULL || found == (void*)0x1 || found == (void*)0x2 || found == (void*)0x3 || found == (void*)-1) {
    found = (void*)GetProcAddress(loaderModule, name);
    if (found != NULL) ++loaderFromModule;
  } else {
    ++loaderFromWgl;
  }
  return found;
}

static int loaderLoad(struct LoaderTable* gl) {
  gl->GetString = (LoaderGetString)loaderGet("glGetString");
  gl->GetIntegerv = (LoaderGetIntegerv)loaderGet("glGetIntegerv");
  gl->GetStringi = (LoaderGetStringi)loaderGet("glGetStringi");
  gl->GenBuffers = (LoaderGenBuffers)loaderGet("glGenBuffers");
  gl->DeleteBuffers = (LoaderDeleteBuffers)loaderGet("glDeleteBuffers");
  gl->wglGetCurrentContext = (LoaderWglGetCurrentContext)loaderGet("wglGetCurrentContext");
  return gl->GetString && gl->GetIntegerv && gl->wglGetCurrentContext;
}

static void loaderClose(void) { FreeLibrary(loaderModule); }

/* ---- the program ---- */
__declspec(dllexport) int glLoaderExported = 7;
static __declspec(align(16)) float alignedColour[4] = {0.25f, 0.5f, 0.75f, 1.0f};

static LRESULT __stdcall WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

static int __cdecl compareNames(const void* a, const void* b) {
  return strcmp(*(const char* const*)a, *(const char* const*)b);
}

static int fail(const char* step) {
  printf("failed: %s (error %lu)\n", step, (unsigned long)GetLastError());
  return 1;
}

int __cdecl main(void) {
  WNDCLASSA wc;
  HWND window;
  HDC hdc;
  HGLRC context;
  PIXELFORMATDESCRIPTOR pfd;
  struct LoaderTable gl;
  GLint major = 0, count = 0, i;
  const char** names;
  char* list;
  char* word;
  int fromString = 0;
  GLuint buffer = 0;

  printf("built with _WIN32%s\n",
#ifdef WIN32
         " and WIN32"
#else
         ""
#endif
  );
  printf("aligned: %s, exported: %d\n", ((size_t)alignedColour % 16) == 0 ? "yes" : "no", glLoaderExported);

  ZeroMemory(&wc, sizeof wc);
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = "ZtLoaderWindow";
  if (!RegisterClassA(&wc)) return fail("RegisterClassA");
  window = CreateWindowExA(0, "ZtLoaderWindow", "GL loader", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, NULL, NULL,
                           wc.hInstance, NULL);
  if (!window) return fail("CreateWindowExA");
  hdc = GetDC(window);
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  if (!SetPixelFormat(hdc, ChoosePixelFormat(hdc, &pfd), &pfd)) return fail("SetPixelFormat");
  context = wglCreateContext(hdc);
  if (!context) return fail("wglCreateContext");
  if (!wglMakeCurrent(hdc, context)) return fail("wglMakeCurrent");

  if (!loaderOpen()) return fail("LoadLibraryA(opengl32.dll)");
  if (!loaderLoad(&gl)) return fail("loading the GL 1.1 functions");
  printf("loader: %d functions from wglGetProcAddress, %d from GetProcAddress\n", loaderFromWgl, loaderFromModule);
  printf("current context through the loader: %s\n", gl.wglGetCurrentContext() == context ? "same" : "differs");
  printf("GL_VENDOR: %s\n", (const char*)gl.GetString(GL_VENDOR));
  printf("GL_RENDERER: %s\n", (const char*)gl.GetString(GL_RENDERER));
  printf("GL_VERSION: %s\n", (const char*)gl.GetString(GL_VERSION));

  /* The extensions as a GL 3 loader reads them, one by one, and as a GL 1
   * loader reads them, from one string: the same names. */
  gl.GetIntegerv(0x821B /* GL_MAJOR_VERSION */, &major);
  loaderVersionMajor = major;
  if (major >= 3 && gl.GetStringi) gl.GetIntegerv(0x821D /* GL_NUM_EXTENSIONS */, &count);
  names = (const char**)calloc((size_t)count + 1, sizeof *names);
  for (i = 0; i < count; ++i) names[i] = (const char*)gl.GetStringi(GL_EXTENSIONS, (GLuint)i);
  qsort(names, (size_t)count, sizeof *names, compareNames);
  list = strdup((const char*)gl.GetString(GL_EXTENSIONS));
  for (word = strtok(list, " "); word != NULL; word = strtok(NULL, " ")) {
    if (bsearch(&word, names, (size_t)count, sizeof *names, compareNames) == NULL) {
      printf("not listed by glGetStringi: %s\n", word);
      return 1;
    }
    ++fromString;
  }
  printf("GL %d: %d extensions by glGetStringi, %d in GL_EXTENSIONS\n", major, (int)count, fromString);
  if (count > 0) printf("first extension: %s\n", names[0]);
  free(list);
  free(names);

  if (gl.GenBuffers && gl.DeleteBuffers) {
    gl.GenBuffers(1, &buffer);
    gl.DeleteBuffers(1, &buffer);
  }
  printf("buffer object: %s\n", buffer != 0 ? "made" : "missing");

  loaderClose();
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  ReleaseDC(window, hdc);
  DestroyWindow(window);
  printf("gl_loader: done\n");
  return 0;
}
