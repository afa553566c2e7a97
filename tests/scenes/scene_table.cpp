// The scenes of the scene suite (see scene_table.h).
#include "scene_table.h"

#include "scene_more_a.h"
#include "scene_objects.h"
#include "scene_more_b.h"
#include "scene_more_c.h"
#include "scene_programs.h"
#include "scene_gl_rules.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_SHORT_5_6_5
#define GL_UNSIGNED_SHORT_5_6_5 0x8363
#endif

namespace zttest {
namespace {

// A w x h RGBA image whose every byte differs from its neighbours.
void pattern(unsigned char* p, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* q = p + 4 * (y * w + x);
      q[0] = static_cast<unsigned char>(17 * x + 3 * y + 5);
      q[1] = static_cast<unsigned char>(29 * y + 7 * x + 11);
      q[2] = static_cast<unsigned char>(255 - 13 * x - 19 * y);
      q[3] = static_cast<unsigned char>(40 + 9 * x + 21 * y);
    }
}

void drawRgbaUbyte(const SceneGl& gl) {
  unsigned char image[16 * 8 * 4];
  pattern(image, 16, 8);
  gl.RasterPos2i(3, 5);
  gl.DrawPixels(16, 8, GL_RGBA, GL_UNSIGNED_BYTE, image);
}

void drawRgbUbyte(const SceneGl& gl) {
  unsigned char rgba[13 * 7 * 4], rgb[13 * 7 * 3];
  pattern(rgba, 13, 7);
  for (int i = 0; i < 13 * 7; ++i) std::memcpy(rgb + 3 * i, rgba + 4 * i, 3);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.RasterPos2i(10, 20);
  gl.DrawPixels(13, 7, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

void drawBgraUbyte(const SceneGl& gl) {
  unsigned char image[9 * 11 * 4];
  pattern(image, 9, 11);
  gl.RasterPos2i(30, 2);
  gl.DrawPixels(9, 11, GL_BGRA, GL_UNSIGNED_BYTE, image);
}

void drawLuminanceAlphaUbyte(const SceneGl& gl) {
  unsigned char image[12 * 6 * 4];
  pattern(image, 12, 6);
  gl.RasterPos2i(40, 40);
  gl.DrawPixels(12, 6, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, image);
}

void drawRgbaUshort(const SceneGl& gl) {
  unsigned char bytes[8 * 8 * 4];
  unsigned short image[8 * 8 * 4];
  pattern(bytes, 8, 8);
  for (int i = 0; i < 8 * 8 * 4; ++i) image[i] = static_cast<unsigned short>(bytes[i] * 257);
  gl.RasterPos2i(50, 9);
  gl.DrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_SHORT, image);
}

void drawRgbaFloat(const SceneGl& gl) {
  unsigned char bytes[10 * 5 * 4];
  float image[10 * 5 * 4];
  pattern(bytes, 10, 5);
  for (int i = 0; i < 10 * 5 * 4; ++i) image[i] = bytes[i] / 255.0f;
  gl.RasterPos2i(4, 50);
  gl.DrawPixels(10, 5, GL_RGBA, GL_FLOAT, image);
}

void drawZoomed(const SceneGl& gl) {
  unsigned char image[6 * 5 * 4];
  pattern(image, 6, 5);
  gl.PixelZoom(2.0f, 3.0f);
  gl.RasterPos2i(7, 9);
  gl.DrawPixels(6, 5, GL_RGBA, GL_UNSIGNED_BYTE, image);
  gl.PixelZoom(1.0f, 1.0f);
}

void copyOverlapping(const SceneGl& gl) {
  drawRgbaUbyte(gl);
  // One pixel right and two up: source and destination share most pixels.
  gl.RasterPos2i(4, 7);
  gl.CopyPixels(3, 5, 16, 8, GL_COLOR);
  // Down and left onto itself.
  gl.RasterPos2i(2, 4);
  gl.CopyPixels(4, 7, 10, 6, GL_COLOR);
}

void copyZoomedOverlapping(const SceneGl& gl) {
  drawRgbaUbyte(gl);
  gl.PixelZoom(2.0f, 2.0f);
  gl.RasterPos2i(5, 6);
  gl.CopyPixels(3, 5, 16, 8, GL_COLOR);
  gl.PixelZoom(1.0f, 1.0f);
}

void bitmaps(const SceneGl& gl) {
  // 10 x 3 bits, rows of two bytes padded to four.
  static const unsigned char bits[12] = {0xA5, 0xC0, 0, 0, 0x3C, 0x40, 0, 0, 0xFF, 0x80, 0, 0};
  gl.Color4ub(250, 120, 30, 255);
  gl.RasterPos2i(5, 5);
  gl.Bitmap(10, 3, 0.0f, 0.0f, 11.0f, 2.0f, bits);
  gl.Bitmap(10, 3, 2.0f, 1.0f, 11.0f, 4.0f, bits);
  gl.Color4ub(20, 200, 90, 255);  // the raster colour stays until the next glRasterPos
  gl.Bitmap(10, 3, 0.0f, 0.0f, 0.0f, 9.0f, bits);
  gl.RasterPos2i(40, 30);
  gl.Bitmap(10, 3, 0.0f, 0.0f, 3.0f, 3.0f, bits);
  gl.Bitmap(0, 0, 0.0f, 0.0f, 5.0f, 5.0f, nullptr);
  gl.Bitmap(10, 3, 0.0f, 0.0f, 0.0f, 0.0f, bits);
}

// The window's pixels copied into a texture of a size that is no power of
// two (glCopyTexImage2D), part of it copied again at an offset
// (glCopyTexSubImage2D), then drawn texel for pixel and magnified twice
// with GL_NEAREST: every pixel centre falls inside one texel, so the
// frames are equal.
void copyTexImage(const SceneGl& gl) {
  drawRgbaUbyte(gl);  // 16 x 8 at (3, 5)
  unsigned int texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.CopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 5, 6, 10, 6, 0);
  gl.CopyTexSubImage2D(GL_TEXTURE_2D, 0, 6, 2, 3, 5, 4, 4);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  gl.Enable(GL_TEXTURE_2D);
  const float quads[2][4] = {{30, 30, 40, 36}, {30, 40, 50, 52}};
  for (const auto& q : quads) {
    gl.Begin(GL_QUADS);
    gl.TexCoord2f(0, 0);
    gl.Vertex3f(q[0], q[1], 0);
    gl.TexCoord2f(1, 0);
    gl.Vertex3f(q[2], q[1], 0);
    gl.TexCoord2f(1, 1);
    gl.Vertex3f(q[2], q[3], 0);
    gl.TexCoord2f(0, 1);
    gl.Vertex3f(q[0], q[3], 0);
    gl.End();
  }
  gl.Disable(GL_TEXTURE_2D);
  gl.DeleteTextures(1, &texture);
}

// Pixel images compiled into a display list under one unpack state and
// called under another, after the client memory changed: the list draws the
// images as they were when it was compiled, twice.
void listPixelImages(const SceneGl& gl) {
  // 5 x 4 RGB bytes in rows of 7 pixels (alignment 4: 24 bytes a row), the
  // first pixel of each row skipped.
  static unsigned char rgb[4 * 24];
  for (int i = 0; i < 4 * 24; ++i) rgb[i] = static_cast<unsigned char>(37 * i + 11);
  // 4 x 3 pixels of 5-6-5, byte-swapped in client memory.
  static unsigned short packed[12];
  for (int i = 0; i < 12; ++i) {
    const unsigned short v = static_cast<unsigned short>(0x1357 * (i + 1));
    packed[i] = static_cast<unsigned short>(v << 8 | v >> 8);
  }
  // 9 x 2 bits, least significant bit first, rows of two bytes.
  // (Set at every run: the scene clears them after compiling the list.)
  static unsigned char bits[4];
  bits[0] = 0xA5, bits[1] = 0x01, bits[2] = 0x3C, bits[3] = 0x01;
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 7);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
  gl.NewList(1, GL_COMPILE);
  gl.DrawPixels(5, 4, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  gl.PixelStorei(GL_UNPACK_SWAP_BYTES, 1);
  gl.PixelZoom(2.0f, 2.0f);
  gl.RasterPos2i(20, 3);
  gl.DrawPixels(4, 3, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, packed);
  gl.PixelZoom(1.0f, 1.0f);
  gl.PixelStorei(GL_UNPACK_SWAP_BYTES, 0);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_UNPACK_LSB_FIRST, 1);
  gl.Color4ub(200, 60, 240, 255);
  gl.RasterPos2i(40, 4);
  gl.Bitmap(9, 2, 0.0f, 0.0f, 10.0f, 3.0f, bits);
  gl.Bitmap(9, 2, 0.0f, 0.0f, 0.0f, 0.0f, bits);
  gl.EndList();
  gl.PixelStorei(GL_UNPACK_LSB_FIRST, 0);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 8);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 1);
  for (unsigned char& b : rgb) b = 0;
  for (unsigned short& v : packed) v = 0xFFFF;
  bits[0] = bits[2] = 0;
  gl.RasterPos2i(3, 40);
  gl.CallList(1);
  gl.RasterPos2i(8, 50);
  gl.CallList(1);
  gl.DeleteLists(1, 1);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// Depth 0 to 1 across the area, left to right and bottom to top.
void depthRamp(const SceneGl& gl) {
  static float ramp[kSceneSize * kSceneSize];
  for (int y = 0; y < kSceneSize; ++y)
    for (int x = 0; x < kSceneSize; ++x)
      ramp[y * kSceneSize + x] = static_cast<float>(x * kSceneSize + y) / (kSceneSize * kSceneSize - 1);
  // Depth values reach the buffer only through the depth test.
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_ALWAYS);
  gl.RasterPos2i(0, 0);
  gl.DrawPixels(kSceneSize, kSceneSize, GL_DEPTH_COMPONENT, GL_FLOAT, ramp);
}

void depthDrawn(const SceneGl& gl) {
  depthRamp(gl);
  gl.DepthFunc(GL_LESS);
  gl.Disable(GL_DEPTH_TEST);
}

void depthCopied(const SceneGl& gl) {
  depthRamp(gl);
  gl.RasterPos2i(5, 3);
  gl.CopyPixels(2, 1, 30, 20, GL_DEPTH);  // overlapping its source
  gl.PixelZoom(2.0f, 2.0f);
  gl.RasterPos2i(30, 34);
  gl.CopyPixels(20, 30, 12, 10, GL_DEPTH);
  gl.PixelZoom(1.0f, 1.0f);
  gl.DepthFunc(GL_LESS);
  gl.Disable(GL_DEPTH_TEST);
}

void stencilDrawnAndCopied(const SceneGl& gl) {
  unsigned char image[20 * 12];
  for (int i = 0; i < 20 * 12; ++i) image[i] = static_cast<unsigned char>(i * 7 + 1);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.RasterPos2i(4, 6);
  gl.DrawPixels(20, 12, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, image);
  gl.RasterPos2i(6, 9);
  gl.CopyPixels(4, 6, 20, 12, GL_STENCIL);  // overlapping its source
  gl.PixelZoom(2.0f, 3.0f);
  gl.RasterPos2i(30, 30);
  gl.CopyPixels(4, 6, 15, 10, GL_STENCIL);
  gl.PixelZoom(1.0f, 1.0f);
}

}  // namespace

void vertex(const SceneGl& gl, float x, float y, float z, unsigned char r, unsigned char g, unsigned char b,
            unsigned char a) {
  gl.Color4ub(r, g, b, a);
  gl.Vertex3f(x, y, z);
}

void flatQuad(const SceneGl& gl, float x0, float y0, float x1, float y1, unsigned char r, unsigned char g,
              unsigned char b, unsigned char a) {
  gl.Begin(GL_QUADS);
  vertex(gl, x0, y0, 0, r, g, b, a);
  vertex(gl, x1, y0, 0, r, g, b, a);
  vertex(gl, x1, y1, 0, r, g, b, a);
  vertex(gl, x0, y1, 0, r, g, b, a);
  gl.End();
}

namespace {

void trianglesFlatDepth(const SceneGl& gl) {
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LESS);
  gl.ShadeModel(GL_FLAT);
  gl.Begin(GL_TRIANGLES);
  vertex(gl, 4, 4, 0.2f, 255, 0, 0);
  vertex(gl, 60, 8, 0.2f, 0, 255, 0);
  vertex(gl, 20, 56, 0.2f, 200, 40, 90);  // the last vertex gives the colour
  vertex(gl, 10, 30, 0.5f, 0, 0, 255);    // behind the first where they overlap
  vertex(gl, 58, 50, -0.5f, 0, 0, 255);   // in front
  vertex(gl, 50, 2, -0.5f, 30, 220, 160);
  gl.End();
  gl.Begin(GL_QUADS);
  vertex(gl, 30, 30, 0.9f, 1, 2, 3);
  vertex(gl, 62, 30, 0.9f, 1, 2, 3);
  vertex(gl, 62, 62, 0.9f, 1, 2, 3);
  vertex(gl, 30, 62, 0.9f, 255, 255, 0);
  gl.End();
  gl.Disable(GL_DEPTH_TEST);
}

void trianglesSmooth(const SceneGl& gl) {
  gl.ShadeModel(GL_SMOOTH);
  gl.Begin(GL_TRIANGLES);
  vertex(gl, 3, 5, 0, 255, 0, 0);
  vertex(gl, 61, 10, 0, 0, 255, 0);
  vertex(gl, 25, 60, 0, 0, 0, 255);
  gl.End();
  // GL leaves the split of a quad into triangles to the implementation, so
  // the quad's colours are affine in x and y: every split gives the same
  // interpolated colours (red grows with x, green with y, blue falls with y).
  gl.Begin(GL_QUADS);
  vertex(gl, 40, 40, 0, 0, 0, 255);
  vertex(gl, 63, 40, 0, 255, 0, 255);
  vertex(gl, 63, 63, 0, 255, 255, 0);
  vertex(gl, 40, 63, 0, 0, 255, 0);
  gl.End();
}

void quadsBlended(const SceneGl& gl) {
  gl.ShadeModel(GL_FLAT);
  flatQuad(gl, 8, 8, 40, 40, 200, 40, 40);
  gl.Enable(GL_BLEND);
  gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  flatQuad(gl, 24, 24, 56, 56, 20, 100, 240, 96);
  gl.BlendFunc(GL_ONE, GL_ONE);
  gl.Begin(GL_TRIANGLES);
  vertex(gl, 2, 60, 0, 100, 100, 100, 255);
  vertex(gl, 30, 62, 0, 100, 100, 100, 255);
  vertex(gl, 16, 30, 0, 100, 100, 100, 255);
  gl.End();
  gl.Disable(GL_BLEND);
}

void quadsAlphaTest(const SceneGl& gl) {
  gl.Enable(GL_ALPHA_TEST);
  gl.AlphaFunc(GL_GREATER, 0.5f);
  gl.ShadeModel(GL_FLAT);
  flatQuad(gl, 4, 4, 30, 30, 255, 255, 255, 100);  // alpha 100 of 255: fails
  flatQuad(gl, 34, 4, 60, 30, 60, 180, 20, 200);  // alpha 200: passes
  gl.AlphaFunc(GL_LEQUAL, 0.25f);
  gl.Begin(GL_TRIANGLES);  // 60 passes, 100 fails
  vertex(gl, 4, 34, 0, 255, 0, 255, 60);
  vertex(gl, 30, 34, 0, 255, 0, 255, 60);
  vertex(gl, 4, 60, 0, 255, 0, 255, 60);
  vertex(gl, 34, 34, 0, 0, 255, 255, 100);
  vertex(gl, 60, 34, 0, 0, 255, 255, 100);
  vertex(gl, 34, 60, 0, 0, 255, 255, 100);
  gl.End();
  gl.Disable(GL_ALPHA_TEST);
}

void quadsStencil(const SceneGl& gl) {
  gl.Enable(GL_STENCIL_TEST);
  gl.StencilFunc(GL_ALWAYS, 1, 0xFF);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  gl.ShadeModel(GL_FLAT);
  gl.Begin(GL_TRIANGLES);  // writes stencil 1 (and its colour)
  vertex(gl, 8, 8, 0, 90, 90, 90);
  vertex(gl, 56, 8, 0, 90, 90, 90);
  vertex(gl, 32, 56, 0, 90, 90, 90);
  gl.End();
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  gl.StencilFunc(GL_EQUAL, 1, 0xFF);
  flatQuad(gl, 2, 20, 62, 40, 240, 30, 30);  // only over the triangle; raises its stencil to 2
  gl.StencilFunc(GL_NOTEQUAL, 2, 0xFF);
  gl.StencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  flatQuad(gl, 24, 0, 40, 64, 30, 30, 240);  // everywhere but the band of stencil 2
  gl.Disable(GL_STENCIL_TEST);
}

void lines(const SceneGl& gl) {
  const float widths[3] = {1.0f, 2.0f, 3.0f};
  gl.ShadeModel(GL_FLAT);
  for (int i = 0; i < 3; ++i) {
    gl.LineWidth(widths[i]);
    const float o = 6.0f + 20.0f * static_cast<float>(i);
    gl.Begin(GL_LINES);
    vertex(gl, 2.5f, o + 0.5f, 0, 255, 255, 0);  // horizontal
    vertex(gl, 60.5f, o + 0.5f, 0, 255, 255, 0);
    vertex(gl, o + 4.5f, 2.5f, 0, 0, 255, 255);  // vertical
    vertex(gl, o + 4.5f, 61.5f, 0, 0, 255, 255);
    vertex(gl, 3.5f, o + 3.5f, 0, 255, 0, 255);  // diagonal
    vertex(gl, 15.5f, o + 15.5f, 0, 255, 0, 255);
    gl.End();
  }
  gl.LineWidth(1.0f);
}

// Stippled lines from pixel centres, so that every pixel's distance from
// its line's start is a whole number, all with the pattern 0x33FF and
// factors 1, 2 and 4: a list of two horizontal lines (each starts the
// pattern again), a strip of three segments and one that turns a corner (the
// count runs on along them) and a vertical line, drawn rightwards or
// upwards; then the same kinds drawn leftwards or downwards (the pattern
// starts at each line's first vertex) and a strip that turns both ways.
void linesStippled(const SceneGl& gl) {
  struct Stroke {
    int factor;
    SceneEnum mode;
    int count;
    float xy[4][2];
    unsigned char r, g, b;
  };
  const Stroke strokes[] = {
      {1, GL_LINES, 4, {{2.5f, 4.5f}, {30.5f, 4.5f}, {30.5f, 4.5f}, {60.5f, 4.5f}}, 255, 255, 0},
      {2, GL_LINE_STRIP, 4, {{2.5f, 14.5f}, {20.5f, 14.5f}, {40.5f, 14.5f}, {60.5f, 14.5f}}, 0, 255, 255},
      {1, GL_LINE_STRIP, 3, {{4.5f, 24.5f}, {50.5f, 24.5f}, {50.5f, 40.5f}}, 255, 0, 255},
      {4, GL_LINES, 2, {{58.5f, 30.5f}, {58.5f, 62.5f}}, 255, 255, 255},
      {1, GL_LINES, 4, {{60.5f, 46.5f}, {30.5f, 46.5f}, {30.5f, 44.5f}, {2.5f, 44.5f}}, 255, 128, 0},
      {2, GL_LINE_STRIP, 3, {{50.5f, 56.5f}, {20.5f, 56.5f}, {2.5f, 56.5f}}, 128, 255, 0},
      {1, GL_LINE_STRIP, 3, {{40.5f, 40.5f}, {40.5f, 28.5f}, {6.5f, 28.5f}}, 0, 128, 255},
      {4, GL_LINES, 2, {{54.5f, 62.5f}, {54.5f, 30.5f}}, 255, 0, 0},
      {1, GL_LINE_STRIP, 4, {{10.5f, 32.5f}, {30.5f, 32.5f}, {30.5f, 38.5f}, {4.5f, 38.5f}}, 128, 128, 255},
  };
  gl.ShadeModel(GL_FLAT);
  gl.Enable(GL_LINE_STIPPLE);
  for (const Stroke& k : strokes) {
    gl.LineStipple(k.factor, 0x33FF);
    gl.Begin(k.mode);
    for (int i = 0; i < k.count; ++i) vertex(gl, k.xy[i][0], k.xy[i][1], 0, k.r, k.g, k.b);
    gl.End();
  }
  gl.Disable(GL_LINE_STIPPLE);
}

// Lines in every direction, one pixel wide: a star of sixteen lines between
// radii 4 and 28 around (32.5, 32.5), 22.5 degrees apart from 11.25 degrees
// (none at 45 degrees), drawn outwards and inwards in turn, so that every
// octant has lines drawn away from and towards the centre; four lines along
// the axes from pixel centre to pixel centre, drawn right, left, up and down;
// two horizontal lines ending on a pixel's edge, one each way; a strip and a
// loop, whose shared vertices are drawn once. The same again two and three
// pixels wide.
void linesDirectionsOfWidth(const SceneGl& gl, float width) {
  gl.ShadeModel(GL_FLAT);
  gl.LineWidth(width);
  gl.Begin(GL_LINES);
  for (int k = 0; k < 16; ++k) {
    const double a = (11.25 + 22.5 * k) * 3.14159265358979323846 / 180;
    const float nx = 32.5f + 4 * static_cast<float>(std::cos(a)), ny = 32.5f + 4 * static_cast<float>(std::sin(a));
    const float fx = 32.5f + 28 * static_cast<float>(std::cos(a)), fy = 32.5f + 28 * static_cast<float>(std::sin(a));
    const unsigned char r = static_cast<unsigned char>(60 + 12 * k), g = k % 2 ? 255 : 80, b = static_cast<unsigned char>(240 - 12 * k);
    if (k % 2) {
      vertex(gl, fx, fy, 0, r, g, b);
      vertex(gl, nx, ny, 0, r, g, b);
    } else {
      vertex(gl, nx, ny, 0, r, g, b);
      vertex(gl, fx, fy, 0, r, g, b);
    }
  }
  const float axes[4][4] = {{36.5f, 32.5f, 60.5f, 32.5f}, {28.5f, 32.5f, 4.5f, 32.5f}, {32.5f, 36.5f, 32.5f, 60.5f},
                            {32.5f, 28.5f, 32.5f, 4.5f}};
  for (const auto& l : axes) {
    vertex(gl, l[0], l[1], 0, 255, 255, 255);
    vertex(gl, l[2], l[3], 0, 255, 255, 255);
  }
  vertex(gl, 40.5f, 1.5f, 0, 255, 128, 0);
  vertex(gl, 56, 1.5f, 0, 255, 128, 0);
  vertex(gl, 56, 3.5f, 0, 255, 128, 0);
  vertex(gl, 40.5f, 3.5f, 0, 255, 128, 0);
  gl.End();
  // Wider, the strip and the loop move right by 1/8 pixel: their segments
  // pass exactly between pixels, where GL leaves the wide run's edge to the
  // implementation (the ends perturbed), and the reference's choice follows
  // its fill convention.
  const float o = width > 1 ? 0.125f : 0;
  gl.Begin(GL_LINE_STRIP);
  vertex(gl, o + 1.5f, 1.5f, 0, 255, 0, 0);
  vertex(gl, o + 9.5f, 4.5f, 0, 255, 0, 0);
  vertex(gl, o + 6.5f, 12.5f, 0, 255, 0, 0);
  vertex(gl, o + 1.5f, 9.5f, 0, 255, 0, 0);
  gl.End();
  gl.Begin(GL_LINE_LOOP);
  vertex(gl, o + 50.5f, 50.5f, 0, 0, 255, 0);
  vertex(gl, o + 61.5f, 53.5f, 0, 0, 255, 0);
  vertex(gl, o + 55.5f, 62.5f, 0, 0, 255, 0);
  gl.End();
  gl.LineWidth(1.0f);
}

void linesDirections(const SceneGl& gl) { linesDirectionsOfWidth(gl, 1.0f); }
void linesDirectionsWidth2(const SceneGl& gl) { linesDirectionsOfWidth(gl, 2.0f); }
void linesDirectionsWidth3(const SceneGl& gl) { linesDirectionsOfWidth(gl, 3.0f); }

// Stipple patterns changed between the draws of one frame: four lines
// rightwards from pixel centres, each with a pattern of its own (46 pixels
// long, so that the end pixel falls on a clear bit 14 of each), and two
// quads on pixel edges, each with a polygon stipple of its own.
void stipplePatterns(const SceneGl& gl) {
  const unsigned short patterns[4] = {0x00FF, 0x0F0F, 0x3333, 0x1111};
  gl.ShadeModel(GL_FLAT);
  gl.Enable(GL_LINE_STIPPLE);
  for (int i = 0; i < 4; ++i) {
    gl.LineStipple(1, patterns[i]);
    const float y = 4.5f + 6.0f * static_cast<float>(i);
    gl.Begin(GL_LINES);
    vertex(gl, 2.5f, y, 0, 255, 255, 0);
    vertex(gl, 48.5f, y, 0, 255, 255, 0);
    gl.End();
  }
  gl.Disable(GL_LINE_STIPPLE);
  unsigned char stipples[2][128];
  for (int row = 0; row < 32; ++row)
    for (int k = 0; k < 4; ++k) {
      stipples[0][4 * row + k] = row % 2 == 0 ? 0xAA : 0x55;
      stipples[1][4 * row + k] = row % 4 < 2 ? 0xF0 : 0x0F;
    }
  gl.Enable(GL_POLYGON_STIPPLE);
  for (int i = 0; i < 2; ++i) {
    gl.PolygonStipple(stipples[i]);
    const float x = 32.0f * static_cast<float>(i);
    const unsigned char g = i == 0 ? 255 : 0;
    gl.Begin(GL_QUADS);
    vertex(gl, x, 32, 0, 0, g, 255);
    vertex(gl, x + 32, 32, 0, 0, g, 255);
    vertex(gl, x + 32, 64, 0, 0, g, 255);
    vertex(gl, x, 64, 0, 0, g, 255);
    gl.End();
  }
  gl.Disable(GL_POLYGON_STIPPLE);
}

void points(const SceneGl& gl) {
  const float sizes[3] = {1.0f, 2.0f, 4.0f};
  for (int i = 0; i < 3; ++i) {
    gl.PointSize(sizes[i]);
    gl.Begin(GL_POINTS);
    for (int k = 0; k < 5; ++k)
      vertex(gl, 6.5f + 12.0f * static_cast<float>(k), 10.5f + 20.0f * static_cast<float>(i), 0,
             static_cast<unsigned char>(50 * k + 40), static_cast<unsigned char>(80 * i + 60), 200);
    gl.End();
  }
  gl.PointSize(1.0f);
}

// Primitives in GL_RENDER are drawn by the chip on the installed machine:
// its back end hands them to the software rasteriser only in feedback and
// selection, so the frame these scenes read back in software holds the
// chip's pixels (the hardware road's suite lists how they differ).
// Two user clip planes, given under the identity modelview (eye space)
// and measured under the prologue's projection, cut a flat triangle: GL
// keeps the side where the plane's dot product with the eye position is at
// least 0, here x >= 20.25 and x + y <= 90.3; no pixel centre lies on
// either edge. With the planes off again a quad left of x = 20.25 is drawn
// whole.
void trianglesClipPlanes(const SceneGl& gl) {
  const double left[4] = {1, 0, 0, -20.25};
  const double diagonal[4] = {-1, -1, 0, 90.3};
  gl.ClipPlane(GL_CLIP_PLANE0, left);
  gl.ClipPlane(GL_CLIP_PLANE3, diagonal);
  gl.Enable(GL_CLIP_PLANE0);
  gl.Enable(GL_CLIP_PLANE3);
  gl.ShadeModel(GL_FLAT);
  gl.Begin(GL_TRIANGLES);
  vertex(gl, 4, 4, 0, 0, 0, 0);
  vertex(gl, 62, 10, 0, 0, 0, 0);
  vertex(gl, 30, 62, 0, 40, 200, 90);  // the last vertex gives the colour
  gl.End();
  gl.Disable(GL_CLIP_PLANE0);
  gl.Disable(GL_CLIP_PLANE3);
  flatQuad(gl, 2, 40, 14, 60, 220, 30, 30);
}

constexpr const char* kNoSoftwarePrimitives =
    "primitives in GL_RENDER are not drawn in software on the installed machine";

}  // namespace

const Scene kScenes[] = {
    {"draw_rgba_ubyte", drawRgbaUbyte, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"draw_rgb_ubyte_read_rgb", drawRgbUbyte, GL_RGB, GL_UNSIGNED_BYTE, 0, nullptr},
    {"draw_bgra_ubyte_read_bgra", drawBgraUbyte, GL_BGRA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"draw_luminance_alpha_ubyte", drawLuminanceAlphaUbyte, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"draw_rgba_ushort_read_ushort", drawRgbaUshort, GL_RGBA, GL_UNSIGNED_SHORT, 0, nullptr},
    {"draw_rgba_float", drawRgbaFloat, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    {"draw_zoomed", drawZoomed, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"copy_overlapping", copyOverlapping, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"copy_zoomed_overlapping", copyZoomedOverlapping, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"bitmaps", bitmaps, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"copy_tex_image", copyTexImage, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // 5-6-5 components widen to 8 bits by GL's rounding here and by bit replication
    // in the reference: within 1.
    {"list_pixel_images", listPixelImages, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    {"depth_drawn_read_ushort", depthDrawn, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 1, nullptr},
    {"depth_copied_read_ushort", depthCopied, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 1, nullptr},
    {"stencil_drawn_copied", stencilDrawnAndCopied, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0, nullptr},
    {"triangles_flat_depth", trianglesFlatDepth, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"triangles_smooth", trianglesSmooth, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    {"quads_blended", quadsBlended, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    {"quads_alpha_test", quadsAlphaTest, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"quads_stencil", quadsStencil, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"lines_widths", lines, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"points_sizes", points, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"triangles_clip_planes", trianglesClipPlanes, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"framebuffer_object_texture", framebufferObjectTexture, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"textured_flat", texturedFlat, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    // GL leaves the minimum resolvable difference r to the implementation (the
    // reference's is twice ours, 2 / (2^24 - 1) against 1 / (2^24 - 1)): every offset
    // here is at least 1 r or the slope of a quad whose depth changes by about 180,000 r
    // a pixel, so the tests pass and fail alike for either r.
    {"polygon_offset", polygonOffset, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    // Offsets by the slope alone (r differs, above), read as 16 bits: the read's
    // rounding of the offset 24-bit depth, within 1.
    {"polygon_offset_depth", polygonOffsetDepth, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 1, kNoSoftwarePrimitives},
    // Outlines and corners moved by the slope factor alone (r differs, above), each
    // at least 0.02 in depth from its filled quad: exact.
    {"polygon_offset_outline", polygonOffsetOutline, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    // The S3TC formats leave the rounding of the interpolated palette entries (thirds,
    // halves, sevenths and fifths of the end points) to the implementation: within 1.
    {"compressed_dxt1", compressedDxt1, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    {"compressed_dxt3", compressedDxt3, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    {"compressed_dxt5", compressedDxt5, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    {"lines_stippled", linesStippled, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"lines_directions", linesDirections, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"lines_directions_width2", linesDirectionsWidth2, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"lines_directions_width3", linesDirectionsWidth3, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"stipple_patterns", stipplePatterns, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    {"clear_scissor", clearScissor, GL_RGBA, GL_UNSIGNED_BYTE, 0, kNoSoftwarePrimitives},
    // Blending rounds the products of 8-bit colours and factors as the implementation
    // chooses: within 1.
    {"blend_equations", blendEquations, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    // GL lets fog be computed per vertex or per fragment. Linear fog is linear in the
    // eye distance, so over the sloped bands both agree but for the rounding of the
    // factor and of the interpolation: within 1. The exponential modes are not linear:
    // their bands keep one depth each, so both ways give one factor a band. Each band
    // is two triangles, not a quad whose split GL leaves open (see fogBands).
    {"fog_linear", fogLinear, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    {"fog_exp", fogExp, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    {"fog_exp2", fogExp2, GL_RGBA, GL_UNSIGNED_BYTE, 1, kNoSoftwarePrimitives},
    // Lighting is per vertex and interpolated: the two GLs' vertex colours
    // round to the same step or one apart, and so do the steps between them.
    {"lit_spheres", litSpheres, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // Each environment's products and sums of 8-bit colours round alike on
    // both GLs: exact.
    {"texture_envs", textureEnvs, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // Linear magnification weighs the texels to each GL's own precision:
    // one step apart at most.
    {"texture_filters", textureFilters, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // Linear minification without mipmaps weighs the texels as linear
    // magnification does: one step apart at most.
    {"texture_min_linear", textureMinLinear, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // Flat colours by the last vertex, edges off the pixel centres, textures
    // sampled inside texels: GL defines every pixel of these.
    {"client_arrays", clientArrays, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"buffer_objects", bufferObjects, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"buffer_objects_rewritten", bufferObjectsRewritten, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // Each face's texel chosen by GL's face and coordinate rules, never at
    // a texel's edge: exact.
    {"cube_map_faces", cubeMapFaces, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"cube_map_generated", cubeMapGenerated, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // Nearest inside texels, linear on texel centres and half-way between
    // slices of even sums: exact.
    {"texture_3d", texture3d, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // The levels a box filter makes (GL's recommended filter) of blocks of
    // one colour, chosen where GL's scale factor leaves no choice: exact.
    {"mipmaps_generated", mipmapsGenerated, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"mipmaps_explicit", mipmapsExplicit, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"multitexture", multitexture, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"texgen_linear", texgenLinear, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    {"texture_npot", textureNpot, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // No zoomed rectangle's edge on a pixel centre: exact.
    {"draw_zoomed_fractional", drawZoomedFractional, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // The programs' colours are computed in float from interpolated values:
    // interpolation and the chip's square roots, reciprocal square roots and
    // powers (the specular exponent multiplies the error of its base) may
    // each round a colour to the next step: one step apart at most.
    {"glsl_lighting", glslLighting, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // Nearest texels sampled clear of their edges, a threshold half-way
    // between the two greens and tints whose products with 8-bit texels
    // never fall half-way between two steps: exact.
    {"glsl_texture_discard", glslTextureDiscard, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // Integer texels fetched whole and mixed by integer arithmetic; array
    // texels read nearest inside texels from layers chosen clear of the
    // rounding's edges: exact.
    {"glsl_integer_array_samplers", glslIntegerAndArraySamplers, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // Sums of uniform colours, the edges on pixel boundaries: the sums'
    // rounding, one step apart at most.
    {"glsl_uniform_array_loop", glslUniformArrayLoop, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // Interpolated t and the built-ins' float precision (pow by the chip's
    // logarithm and exponent): one step apart at most; no pixel centre lies
    // on a step edge or a jump of fract or mod.
    {"glsl_builtins", glslBuiltins, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // The pixel centres' window positions are exact; the depth is
    // interpolated: one step apart at most.
    {"glsl_frag_coord", glslFragCoord, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // An exact quarter turn places the corners on the same pixels; the
    // interpolated colour times the matrix rounds within one step.
    {"glsl_matrix_uniforms", glslMatrixUniforms, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // The chip's reciprocal square root and the interpolated position: one
    // step apart at most.
    {"arb_program_pair", arbProgramPair, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // As above, result.color written whole from a temporary.
    {"arb_program_pair_whole_colour", arbProgramPairWholeColour, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
    // GL rules programs written against GL check. Lines from pixel centres,
    // none at 45 degrees: exact.
    {"edge_flags_polygon_line", edgeFlagsPolygonLine, GL_RGBA, GL_UNSIGNED_BYTE, 0, nullptr},
    // The ramp's and the copies' depths round to 24 bits, then to the read's
    // 16: within 1.
    {"depth_pixel_paths_read_ushort", depthPixelPaths, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 1, nullptr},
    {"stencil_pixel_paths", stencilPixelPaths, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0, nullptr},
    // Colours chosen by face: the lit faces' sums of halves and the ramps'
    // interpolated colours round to each GL's precision: within 1.
    {"two_sided_colours", twoSidedColours, GL_RGBA, GL_UNSIGNED_BYTE, 1, nullptr},
};
const size_t kSceneCount = sizeof kScenes / sizeof kScenes[0];

const Scene* findScene(const char* name) {
  for (const Scene& s : kScenes)
    if (std::strcmp(s.name, name) == 0) return &s;
  return nullptr;
}

size_t sceneComponents(const Scene& scene) {
  switch (scene.readFormat) {
    case GL_RGB: return 3;
    case GL_DEPTH_COMPONENT:
    case GL_STENCIL_INDEX: return 1;
    default: return 4;
  }
}

size_t sceneComponentBytes(const Scene& scene) { return scene.readType == GL_UNSIGNED_SHORT ? 2 : 1; }

size_t sceneFrameBytes(const Scene& scene) {
  return static_cast<size_t>(kSceneSize) * kSceneSize * sceneComponents(scene) * sceneComponentBytes(scene);
}

void renderScene(const SceneGl& gl, const Scene& scene, void* frame) {
  gl.Viewport(0, 0, kSceneSize, kSceneSize);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kSceneSize, 0, kSceneSize, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.LoadIdentity();
  // The area starts as colour 0, depth 1 and stencil 0: the colour drawn as
  // a rectangle of pixels (software on both sides), depth and stencil
  // cleared.
  static const unsigned char black[kSceneSize * kSceneSize * 4] = {};
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.RasterPos2i(0, 0);
  gl.DrawPixels(kSceneSize, kSceneSize, GL_RGBA, GL_UNSIGNED_BYTE, black);
  gl.ClearDepth(1.0);
  gl.ClearStencil(0);
  gl.Clear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  gl.Color4ub(255, 255, 255, 255);
  scene.draw(gl);
  gl.Finish();
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.ReadPixels(0, 0, kSceneSize, kSceneSize, scene.readFormat, scene.readType, frame);
}

}  // namespace zttest
