// The program side of `ztsim frame`: a window on the primary display that
// OpenGL draws a lit, textured, depth-tested pair of cubes into and swaps,
// and a second window filled through GDI (which the graphics kernel runs
// through RenderKm). Kept apart from the kernel-side code of the command,
// whose headers do not mix with the Windows ones.
#include "frame_client.h"

#include <windows.h>

#include <GL/gl.h>

#include <cstdio>

#include "win32/user32_control.h"

namespace ztsim {

namespace {

void glColourOf(uint32_t rgb, float* out) {
  out[0] = static_cast<float>((rgb >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((rgb >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(rgb & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

// A cube of half-size `half` around the origin, scaled by the modelview
// from the unit cube, one quad a face with its unit normal (GL_NORMALIZE
// gives the scaled normals unit length again); each face carries the whole
// texture when `textured`.
void drawCube(float half, bool textured) {
  struct Face {
    float normal[3];
    float corner[4][3];
  };
  static const Face faces[] = {
      {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
      {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
      {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
      {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
      {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
      {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
  };
  static const float texCoords[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  glPushMatrix();
  glScalef(half, half, half);
  glBegin(GL_QUADS);
  for (const Face& f : faces) {
    glNormal3fv(f.normal);
    for (int i = 0; i < 4; ++i) {
      if (textured) glTexCoord2fv(texCoords[i]);
      glVertex3fv(f.corner[i]);
    }
  }
  glEnd();
  glPopMatrix();
}

// The GL part: the colour and depth clear, the textured cube and a second
// cube behind it, drawn after it, that the depth test hides where the first
// one is nearer; then the swap.
bool drawGlScene(const FrameScene& scene, HDC dc) {
  PIXELFORMATDESCRIPTOR request = {};
  request.nSize = sizeof request;
  request.nVersion = 1;
  request.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  request.iPixelType = PFD_TYPE_RGBA;
  request.cColorBits = 32;
  request.cDepthBits = 24;
  const int format = ChoosePixelFormat(dc, &request);
  if (format <= 0 || !SetPixelFormat(dc, format, &request)) {
    fprintf(stderr, "frame: no pixel format with a depth buffer could be set (format %d)\n", format);
    return false;
  }
  PIXELFORMATDESCRIPTOR got = {};
  DescribePixelFormat(dc, format, sizeof got, &got);
  if (got.cDepthBits == 0) {
    fprintf(stderr, "frame: pixel format %d has no depth buffer\n", format);
    return false;
  }
  HGLRC context = wglCreateContext(dc);
  if (!context || !wglMakeCurrent(dc, context)) {
    fprintf(stderr, "frame: no GL context could be made current on the window\n");
    return false;
  }

  float clear[4], lit[4], second[4];
  glColourOf(scene.clear, clear);
  glColourOf(scene.litColour, lit);
  glColourOf(scene.secondColour, second);
  glViewport(0, 0, scene.width, scene.height);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, scene.width, 0, scene.height, -200, 200);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();

  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);

  // One directional light from the viewer; no ambient term, so a face
  // turned to the light shows its material colour.
  const float zero[4] = {0, 0, 0, 1};
  const float white[4] = {1, 1, 1, 1};
  const float towardsViewer[4] = {0, 0, 1, 0};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
  glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);

  // A 4x4 checker of white and half grey, modulating the lit colour.
  unsigned char texels[4 * 4 * 4];
  for (int i = 0; i < 16; ++i) {
    const unsigned char v = ((i % 4) + (i / 4)) % 2 ? 0x80 : 0xFF;
    texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = v;
    texels[4 * i + 3] = 0xFF;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // The textured cube, turned so that its front face (nearly square to the
  // light) and two darker sides show.
  glEnable(GL_TEXTURE_2D);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, lit);
  glPushMatrix();
  glTranslatef(static_cast<float>(scene.width) / 2 - 20, static_cast<float>(scene.height) / 2 + 10, -30);
  glRotatef(-25, 0, 1, 0);
  glRotatef(20, 1, 0, 0);
  drawCube(60, true);
  glPopMatrix();
  glDisable(GL_TEXTURE_2D);

  // The second cube, lower right and further away, square to the light and
  // drawn afterwards: where the first one covers it, the depth test keeps
  // the first.
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, second);
  glPushMatrix();
  glTranslatef(static_cast<float>(scene.width) / 2 + 60, static_cast<float>(scene.height) / 2 - 40, -120);
  drawCube(45, false);
  glPopMatrix();

  const GLenum error = glGetError();
  const BOOL swapped = SwapBuffers(dc);
  printf("gl: %dx%d window at (%d, %d) cleared to 0x%06X, a lit textured cube (0x%06X) in front of a lit cube "
         "(0x%06X), swapped: %s, GL error 0x%X\n",
         scene.width, scene.height, scene.x, scene.y, scene.clear, scene.litColour, scene.secondColour,
         swapped ? "yes" : "no", error);
  // The context stays until the machine stops at exit: the frame is read
  // once the engine drew it.
  return swapped && error == GL_NO_ERROR;
}

}  // namespace

std::string frameDisplayAdapterKey() {
  for (const ztplat::DisplayDevice& d : ztplat::user32Displays())
    if (d.primary) return d.deviceKey;
  return std::string();
}

bool frameDrawScene(const FrameScene& scene) {
  WNDCLASSA wc{};
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ZtSimFrame";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "ZtSimFrame", "frame", WS_POPUP | WS_VISIBLE, scene.x, scene.y, scene.width,
                                scene.height, nullptr, nullptr, nullptr, nullptr);
  HWND panel = CreateWindowExA(0, "ZtSimFrame", "panel", WS_POPUP | WS_VISIBLE, scene.x + scene.width + 16, scene.y,
                               64, 64, nullptr, nullptr, nullptr, nullptr);
  if (!window || !panel) {
    fprintf(stderr, "frame: the windows could not be made\n");
    return false;
  }
  HDC dc = GetDC(window);
  bool ok = drawGlScene(scene, dc);
  if (ok) {
    HDC panelDc = GetDC(panel);
    ok = BitBlt(panelDc, 0, 0, 64, 64, nullptr, 0, 0, WHITENESS) != FALSE;
    ReleaseDC(panel, panelDc);
    printf("gdi: white 64x64 fill of a second window at (%d, %d)\n", scene.x + scene.width + 16, scene.y);
  }
  return ok;
}

}  // namespace ztsim
