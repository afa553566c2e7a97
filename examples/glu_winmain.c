/* A Windows OpenGL program that defines only WinMain, as a GUI program does,
 * and uses the utility library: projection and viewing matrices, projection
 * of points, image scaling, mipmaps, quadrics and the error strings. It
 * checks each result against the number it must give, prints the command
 * line it was started with, and exits with the count of failed checks. */
#include <windows.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

/* Runs a fixed series of GLU calls against a hidden window's GL context and compares the returned
   codes, matrices and GL state with numbers worked out beforehand. WinMain builds the context
   first, since nearly all of the checks need one current, then runs the groups in turn. Each
   result goes through check, which counts it in g_checks and, on a mismatch, in g_failed. Quadric
   errors arrive by callback instead of a return value, so quadricError leaves them in two globals
   for quadrics to read. No pixels are read back: after drawing, the checks look at the current
   normal and texture coordinates. */
static int g_checks, g_failed, g_quadricErrors;
static GLenum g_lastQuadricError;

/* The tolerance is absolute and leaves room for a GL that keeps its matrices as floats. Flags,
   enums and strcmp results pass through here too: as whole numbers they differ by at least 1 when
   they are wrong. */
static void check(const char* what, double actual, double expected) {
  ++g_checks;
  if (fabs(actual - expected) > 1e-6) {
    ++g_failed;
    printf("check failed: %s is %.9g, expected %.9g\n", what, actual, expected);
  }
}

/* Makes sixteen checks, one per element, in GL's column-major order. A failure named
   gluOrtho2D[12] is therefore the x translation, not an element of the last row. */
static void checkMatrix(const char* what, GLenum which, const double* expected) {
  double m[16];
  char name[64];
  int i;
  glGetDoublev(which, m);
  for (i = 0; i < 16; ++i) {
    snprintf(name, sizeof name, "%s[%d]", what, i);
    check(name, m[i], expected[i]);
  }
}

/* GLU calls this while the faulty quadric call is still running, so the globals are already set
   when that call returns. CALLBACK must stay, because GLU calls it with that convention. */
static void CALLBACK quadricError(GLenum code) {
  ++g_quadricErrors;
  g_lastQuadricError = code;
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

static void matrices(void) {
  /* A field of view of 90 degrees gives cot(45) = 1, divided by the aspect 2 for x = 0.5. With
     near 1 and far 3, the depth terms are (3+1)/(1-3) = -2 and 2*3*1/(1-3) = -3. */
  static const double perspective[16] = {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
  static const double lookAt[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
  /* The scales are 2/200 = 0.01 and 2/100 = 0.02, and the translations of -1 put the origin in the
     lower left corner. */
  static const double ortho[16] = {0.01, 0, 0, 0, 0, 0.02, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  static const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  static const GLint viewport[4] = {0, 0, 100, 50};
  double x, y, z;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(90.0, 2.0, 1.0, 3.0);
  checkMatrix("gluPerspective", GL_PROJECTION_MATRIX, perspective);
  /* gluOrtho2D multiplies onto the current matrix, so without this reset the perspective above
     would be part of the result. */
  glLoadIdentity();
  gluOrtho2D(0.0, 200.0, 0.0, 100.0);
  checkMatrix("gluOrtho2D", GL_PROJECTION_MATRIX, ortho);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  checkMatrix("gluLookAt", GL_MODELVIEW_MATRIX, lookAt);
  glLoadIdentity();
  /* With identity matrices the point is already in normalized coordinates: x = (1+1)/2*100 = 100,
     y = (2+1)/2*50 = 75, z = (-3+1)/2 = -1. It lies outside the view volume, and gluProject does
     not clip. */
  check("gluProject", gluProject(1.0, 2.0, -3.0, identity, identity, viewport, &x, &y, &z), GL_TRUE);
  check("gluProject x", x, 100.0);
  check("gluProject y", y, 75.0);
  check("gluProject z", z, -1.0);
  /* Undoing the perspective gives the point (1.2, 1.2, -0.6), which the next call projects back to
     100, 75. x, y and z serve as both input and output there, which works because GLU takes the
     inputs by value. */
  check("gluUnProject", gluUnProject(100.0, 75.0, -1.0, identity, perspective, viewport, &x, &y, &z), GL_TRUE);
  check("gluUnProject then gluProject", gluProject(x, y, z, identity, perspective, viewport, &x, &y, &z), GL_TRUE);
  check("round trip x", x, 100.0);
  check("round trip y", y, 75.0);
}

static void images(void) {
  static const GLubyte square[12] = {0, 0, 0, 100, 100, 100, 200, 200, 200, 40, 40, 40};
  static const GLubyte texels[3 * 5 * 4] = {0};
  GLubyte one[3] = {0, 0, 0};
  GLubyte four[12];
  GLint width = -1;
  /* Rows of two RGB texels take 6 bytes. At the default alignment of 4 each would be padded to 8,
     and GLU would run past the 12-byte arrays. */
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  /* Halving both sides averages the four texels: (0+100+200+40)/4 = 85 in each channel. The
     enlargement below starts from this result, so it must stay second. */
  check("gluScaleImage down", gluScaleImage(GL_RGB, 2, 2, GL_UNSIGNED_BYTE, square, 1, 1, GL_UNSIGNED_BYTE, one), 0);
  check("2x2 to 1x1 red", one[0], 85);
  check("2x2 to 1x1 blue", one[2], 85);
  check("gluScaleImage up", gluScaleImage(GL_RGB, 1, 1, GL_UNSIGNED_BYTE, one, 2, 2, GL_UNSIGNED_BYTE, four), 0);
  check("1x1 to 2x2 last", four[11], 85);
  check("gluScaleImage bad type", gluScaleImage(GL_RGB, 1, 1, 0x1234, one, 2, 2, GL_UNSIGNED_BYTE, four),
        GLU_INVALID_ENUM);
  check("gluScaleImage negative", gluScaleImage(GL_RGB, -1, 1, GL_UNSIGNED_BYTE, one, 2, 2, GL_UNSIGNED_BYTE, four),
        GLU_INVALID_VALUE);
  /* Puts back GL's defaults. The RGBA rows below are 3*4 = 12 bytes, already a multiple of 4. */
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  /* The 3x5 image is scaled to 4x4 and then halved to 2x2 and 1x1, so level 2 is the last one. The
     texels can all be zero because only sizes and error codes are checked. */
  check("gluBuild2DMipmaps", gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 3, 5, GL_RGBA, GL_UNSIGNED_BYTE, texels), 0);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  check("level 0 width (3 to the nearest power of two)", width, 4);
  /* width is used again here for the height. */
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &width);
  check("level 0 height (5 likewise)", width, 4);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &width);
  check("level 2 width", width, 1);
  check("gluBuild2DMipmaps width 0",
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 0, 5, GL_RGBA, GL_UNSIGNED_BYTE, texels), GLU_INVALID_VALUE);
  check("gluBuild2DMipmaps bad format", gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 3, 5, 0x1234, GL_UNSIGNED_BYTE, texels),
        GLU_INVALID_ENUM);
}

static void quadrics(void) {
  GLUquadric* q = gluNewQuadric();
  GLfloat n[4], t[4];
  check("gluNewQuadric", q != NULL, 1);
  if (!q) return;
  /* The cast fits the handler to GLU's callback type, which has no parameters. It has to be
     registered before the bad radius below, or that error would go unseen. */
  gluQuadricCallback(q, GLU_ERROR, (void(CALLBACK*)())quadricError);
  gluSphere(q, -1.0, 8, 8);
  /* The count is never reset, so this holds only while the negative radius is the first quadric
     error of the run. */
  check("negative radius reported", g_quadricErrors, 1);
  check("as GLU_INVALID_VALUE", g_lastQuadricError, GLU_INVALID_VALUE);
  gluQuadricTexture(q, GL_TRUE);
  /* The last vertex of a sphere is its top, at slice 4 of 4. */
  gluSphere(q, 2.0, 4, 2);
  glGetFloatv(GL_CURRENT_NORMAL, n);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, t);
  check("sphere top normal z", n[2], 1.0);
  check("sphere top s", t[0], 1.0);
  check("sphere top t", t[1], 1.0);
  /* A cylinder ends at its top ring on the +y axis. */
  gluCylinder(q, 1.0, 1.0, 3.0, 4, 1);
  glGetFloatv(GL_CURRENT_NORMAL, n);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, t);
  check("cylinder normal y", n[1], 1.0);
  /* Both radii are equal, so the side does not slope and its normal has no z part. */
  check("cylinder normal z", n[2], 0.0);
  check("cylinder top t", t[1], 1.0);
  /* Seen from inside, a disk's strips wind the other way: the last vertex is
   * on its outer edge at the +y axis, and the normal is -z. */
  gluQuadricOrientation(q, GLU_INSIDE);
  gluDisk(q, 0.5, 1.0, 4, 1);
  glGetFloatv(GL_CURRENT_NORMAL, n);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, t);
  check("inside disk normal z", n[2], -1.0);
  /* A disk's texture is laid flat over its outer diameter: s = x/(2*outer) + 0.5, and t likewise
     from y. The point (0, 1) gives 0.5 and 1.0, and the inner edge at (0, 0.5) gives t = 0.75
     further down. */
  check("disk outer edge s", t[0], 0.5);
  check("disk outer edge t", t[1], 1.0);
  /* Seen from outside, on its inner edge. */
  gluQuadricOrientation(q, GLU_OUTSIDE);
  gluDisk(q, 0.5, 1.0, 4, 1);
  glGetFloatv(GL_CURRENT_NORMAL, n);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, t);
  check("outside disk normal z", n[2], 1.0);
  check("disk inner edge t", t[1], 0.75);
  gluQuadricDrawStyle(q, GLU_LINE);
  /* Nothing is compared after this line-style quarter disk; a GL error it raised would show in
     WinMain's last check. */
  gluPartialDisk(q, 0.0, 1.0, 8, 2, 0.0, 90.0);
  gluQuadricDrawStyle(q, 0x1234);
  check("bad draw style reported", g_lastQuadricError, GLU_INVALID_ENUM);
  gluDeleteQuadric(q);
}

static void strings(void) {
  check("gluErrorString(GL_INVALID_ENUM)", strcmp((const char*)gluErrorString(GL_INVALID_ENUM), "invalid enumerant"), 0);
  check("gluErrorString(GLU_INVALID_VALUE)", strcmp((const char*)gluErrorString(GLU_INVALID_VALUE), "invalid value"), 0);
  check("gluErrorString(GL_NO_ERROR)", strcmp((const char*)gluErrorString(GL_NO_ERROR), "no error"), 0);
  /* Only the first three characters count, so any text may follow 1.2. */
  check("gluGetString(GLU_VERSION)", strncmp((const char*)gluGetString(GLU_VERSION), "1.2", 3), 0);
  check("gluGetString(0)", gluGetString(0) == NULL, 1);
}

/* Setup failures return 100 to 103. The run makes 93 checks in all, so a count of failed checks
   cannot be mistaken for one of these codes. */
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  WNDCLASSA wc;
  HWND window;
  HDC hdc;
  HGLRC context;
  PIXELFORMATDESCRIPTOR pfd;
  printf("command line: [%s]\n", commandLine);
  check("instance is the program's module", instance == GetModuleHandleA(NULL), 1);
  check("no previous instance", previous == NULL, 1);
  check("show command", showCommand, SW_SHOWDEFAULT);

  ZeroMemory(&wc, sizeof wc);
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = "ZtGluWindow";
  if (!RegisterClassA(&wc)) return 100;
  window = CreateWindowExA(0, "ZtGluWindow", "GLU", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, NULL, NULL, instance, NULL);
  if (!window) return 101;
  hdc = GetDC(window);
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  /* The pixel format must be set before wglCreateContext. If ChoosePixelFormat finds none it
     returns 0, which SetPixelFormat refuses, so both failures end in 102. */
  if (!SetPixelFormat(hdc, ChoosePixelFormat(hdc, &pfd), &pfd)) return 102;
  context = wglCreateContext(hdc);
  if (!context || !wglMakeCurrent(hdc, context)) return 103;

  matrices();
  images();
  quadrics();
  strings();
  /* GL holds an error until it is asked for, so this one call covers all the groups. It also shows
     that the arguments GLU refused on purpose raised no GL error. */
  check("no GL error", glGetError(), GL_NO_ERROR);

  /* The context is released before it is deleted, and the DC is given back while its window still
     exists. */
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(context);
  ReleaseDC(window, hdc);
  DestroyWindow(window);
  printf("glu_winmain: %d of %d checks held\n", g_checks - g_failed, g_checks);
  return g_failed;
}
