/* A plain program that makes invalid GL calls and prints, for each, the
 * error glGetError reports and what a second glGetError reports after it,
 * with nothing but the Windows and GL headers: "<case> 0x0500 0x0000".
 * Last it makes two invalid calls in a row and prints both reads
 * ("first-error-wins ..."). Exits 0 when it had a context. */
#include <windows.h>

#include <GL/gl.h>

#include <stdio.h>

/* Small functions each provoke an error, usually with one bad argument or one call in the wrong
   state, and a table pairs them with the labels to print. The main function makes a window and a
   context, runs the table from top to bottom and reads the error flag twice after each row. All
   rows run in the same context, so a case has to leave the matrix stack, the glBegin state and the
   error flag as the next one expects them. */
static GLubyte pixels[64];
static GLuint names[4];

static void enableUnknown(void) { glEnable(0x1234); }
static void disableUnknown(void) { glDisable(0x1234); }
static void depthFuncUnknown(void) { glDepthFunc(0x1234); }
static void blendFuncUnknown(void) { glBlendFunc(0x1234, GL_ONE); }
static void cullFaceUnknown(void) { glCullFace(0x1234); }
static void stencilOpUnknown(void) { glStencilOp(0x1234, GL_KEEP, GL_KEEP); }
static void lineWidthNegative(void) { glLineWidth(-1.0f); }
static void pointSizeZero(void) { glPointSize(0.0f); }
/* A spot cutoff may be 0 to 90, or exactly 180, so 91 is just past the range and gives
   GL_INVALID_VALUE. */
static void spotCutoff91(void) { glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, 91.0f); }
static void texImageWidthMinus1(void) {
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, -1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
}
static void texImageLevelMinus1(void) {
  glTexImage2D(GL_TEXTURE_2D, -1, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, NULL);
}
static void texParameterUnknownFilter(void) { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 0x1234); }
static void bindTextureUnknownTarget(void) { glBindTexture(0x1234, 1); }
static void genTexturesMinus1(void) { glGenTextures(-1, names); }
/* The accepted alignments are 1, 2, 4 and 8; the rejected 3 leaves the current alignment in place. */
static void unpackAlignment3(void) { glPixelStorei(GL_UNPACK_ALIGNMENT, 3); }
static void readPixelsWidthMinus1(void) { glReadPixels(0, 0, -1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixels); }
static void readPixelsUnknownFormat(void) { glReadPixels(0, 0, 1, 1, 0x1234, GL_UNSIGNED_BYTE, pixels); }
static void drawPixelsUnknownType(void) { glDrawPixels(1, 1, GL_RGBA, 0x1234, pixels); }
static void copyPixelsUnknownType(void) { glCopyPixels(0, 0, 1, 1, 0x1234); }
static void endWithoutBegin(void) { glEnd(); }
/* A rejected mode opens no primitive, so no glEnd is needed here; one would raise a second error. */
static void beginUnknownMode(void) { glBegin(0x1234); }
/* The error comes from glMatrixMode, which is not allowed between glBegin and glEnd and leaves the
   matrix mode unchanged. glEnd must follow, because glGetError is not allowed inside the pair
   either. */
static void matrixModeInsideBegin(void) {
  glBegin(GL_TRIANGLES);
  glMatrixMode(GL_PROJECTION);
  glEnd();
}
/* Each matrix stack starts with one entry that cannot be popped, so this underflows as long as
   earlier cases left the stack at its bottom. */
static void popMatrixAtBottom(void) { glPopMatrix(); }
/* With a modelview stack of 32 entries, the GL minimum, 31 pushes succeed and 9 overflow; then 31
   pops succeed and 9 underflow. The flag keeps GL_STACK_OVERFLOW, as it came first. */
static void pushMatrixPastTop(void) {
  int i;
  for (i = 0; i < 40; ++i) glPushMatrix();
  /* Back to the bottom; the pops of the pushes that failed underflow, and
   * the first error stays. */
  for (i = 0; i < 40; ++i) glPopMatrix();
}
static void matrixModeUnknown(void) { glMatrixMode(0x1234); }
static void popAttribEmpty(void) { glPopAttrib(); }
/* Equal left and right planes would put a zero divisor, right minus left, into the matrix, so GL
   answers GL_INVALID_VALUE and multiplies nothing. */
static void frustumLeftEqualsRight(void) { glFrustum(1.0, 1.0, -1.0, 1.0, 1.0, 10.0); }
static void getStringUnknown(void) { glGetString(0x1234); }
static void getIntegerUnknown(void) {
  GLint value;
  glGetIntegerv(0x1234, &value);
}
/* Feedback mode needs a prior glFeedbackBuffer call; without one this is GL_INVALID_OPERATION and
   the context stays in render mode. */
static void feedbackWithoutBuffer(void) { glRenderMode(GL_FEEDBACK); }
static void selectBufferMinus1(void) { glSelectBuffer(-1, names); }

struct Case {
  const char* name;
  void (*call)(void);
};

/* Rows run and print in this order, and a new case needs only its function and a row, since the
   loop takes its bound from the array size. */
static const struct Case cases[] = {
    {"glEnable(0x1234)", enableUnknown},
    {"glDisable(0x1234)", disableUnknown},
    {"glDepthFunc(0x1234)", depthFuncUnknown},
    {"glBlendFunc(0x1234,GL_ONE)", blendFuncUnknown},
    {"glCullFace(0x1234)", cullFaceUnknown},
    {"glStencilOp(0x1234,...)", stencilOpUnknown},
    {"glLineWidth(-1)", lineWidthNegative},
    {"glPointSize(0)", pointSizeZero},
    {"glLightf(GL_SPOT_CUTOFF,91)", spotCutoff91},
    {"glTexImage2D(width=-1)", texImageWidthMinus1},
    {"glTexImage2D(level=-1)", texImageLevelMinus1},
    {"glTexParameteri(GL_TEXTURE_MIN_FILTER,0x1234)", texParameterUnknownFilter},
    {"glBindTexture(0x1234)", bindTextureUnknownTarget},
    {"glGenTextures(-1)", genTexturesMinus1},
    {"glPixelStorei(GL_UNPACK_ALIGNMENT,3)", unpackAlignment3},
    {"glReadPixels(width=-1)", readPixelsWidthMinus1},
    {"glReadPixels(format=0x1234)", readPixelsUnknownFormat},
    {"glDrawPixels(type=0x1234)", drawPixelsUnknownType},
    {"glCopyPixels(type=0x1234)", copyPixelsUnknownType},
    {"glEnd()", endWithoutBegin},
    {"glBegin(0x1234)", beginUnknownMode},
    {"glMatrixMode-inside-glBegin", matrixModeInsideBegin},
    {"glPopMatrix()", popMatrixAtBottom},
    {"glPushMatrix()x40", pushMatrixPastTop},
    {"glMatrixMode(0x1234)", matrixModeUnknown},
    {"glPopAttrib()", popAttribEmpty},
    {"glFrustum(left=right)", frustumLeftEqualsRight},
    {"glGetString(0x1234)", getStringUnknown},
    {"glGetIntegerv(0x1234)", getIntegerUnknown},
    {"glRenderMode(GL_FEEDBACK)", feedbackWithoutBuffer},
    {"glSelectBuffer(-1)", selectBufferMinus1},
};

int main(void) {
  WNDCLASSA wc;
  PIXELFORMATDESCRIPTOR pfd;
  HWND window;
  HDC hdc;
  HGLRC context;
  unsigned i;
  GLenum first, second;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "GlErrors";
  RegisterClassA(&wc);
  window = CreateWindowExA(0, "GlErrors", "errors", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, NULL, NULL, NULL, NULL);
  if (!window) return 1;
  hdc = GetDC(window);
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  context = SetPixelFormat(hdc, ChoosePixelFormat(hdc, &pfd), &pfd) ? wglCreateContext(hdc) : NULL;
  if (!context || !wglMakeCurrent(hdc, context)) {
    printf("no context (error 0x%08lX)\n", (unsigned long)GetLastError());
    return 1;
  }
  /* This read also clears an error left by context setup, which would otherwise be reported as the
     first case's. */
  printf("before any call 0x%04X\n", (unsigned)glGetError());
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    cases[i].call();
    /* The first read returns the recorded error and resets it; the second shows whether anything
       is still pending before the next case. */
    first = glGetError();
    second = glGetError();
    printf("%s 0x%04X 0x%04X\n", cases[i].name, (unsigned)first, (unsigned)second);
  }
  /* No read separates the two calls, so the GL_INVALID_ENUM (0x0500) of glEnable is kept and the
     GL_INVALID_VALUE (0x0501) of glLineWidth is dropped. With a single error flag the line reads
     0x0500 0x0000. */
  glEnable(0x1234);
  glLineWidth(-1.0f);
  first = glGetError();
  second = glGetError();
  printf("first-error-wins 0x%04X 0x%04X\n", (unsigned)first, (unsigned)second);
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  ReleaseDC(window, hdc);
  DestroyWindow(window);
  return 0;
}
