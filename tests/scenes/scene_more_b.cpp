// The scenes of lighting and texturing (see scene_more_b.h).
#include "scene_more_b.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zttest {
namespace {

constexpr SceneEnum kCombine = 0x8570, kCombineRgb = 0x8571, kCombineAlpha = 0x8572, kSource0Rgb = 0x8580,
                    kSource1Rgb = 0x8581, kSource2Rgb = 0x8582, kOperand2Rgb = 0x8592, kInterpolate = 0x8575,
                    kConstant = 0x8576, kPrimaryColor = 0x8577, kAddEnv = 0x0104;

// A sphere of radius r about (cx, cy) with its normals, in stacks of quad
// strips; its depth is squeezed into the window's depth range (the normals
// stay those of the round sphere).
void sphere(const SceneGl& gl, float cx, float cy, float r) {
  constexpr int kStacks = 10, kSlices = 16;
  constexpr float kPi = 3.14159265f;
  for (int i = 0; i < kStacks; ++i) {
    gl.Begin(GL_QUAD_STRIP);
    for (int j = 0; j <= kSlices; ++j) {
      const float phi = 2 * kPi * static_cast<float>(j) / kSlices;
      for (int k = 1; k >= 0; --k) {
        const float theta = kPi * static_cast<float>(i + k) / kStacks;
        const float nx = std::sin(theta) * std::cos(phi), ny = std::sin(theta) * std::sin(phi),
                    nz = std::cos(theta);
        gl.Normal3f(nx, ny, nz);
        gl.Vertex3f(cx + r * nx, cy + r * ny, 0.5f * nz);
      }
    }
    gl.End();
  }
}

void texturedQuad(const SceneGl& gl, float x0, float y0, float x1, float y1, float s1, float t1, float s0 = 0) {
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(s0, s0);
  gl.Vertex3f(x0, y0, 0);
  gl.TexCoord2f(s1 + s0, s0);
  gl.Vertex3f(x1, y0, 0);
  gl.TexCoord2f(s1 + s0, t1 + s0);
  gl.Vertex3f(x1, y1, 0);
  gl.TexCoord2f(s0, t1 + s0);
  gl.Vertex3f(x0, y1, 0);
  gl.End();
}

}  // namespace

void litSpheres(const SceneGl& gl) {
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LESS);
  gl.ShadeModel(GL_SMOOTH);
  gl.Enable(GL_LIGHTING);
  static const float ambient[] = {0.2f, 0.1f, 0.1f, 1}, diffuse[] = {0.8f, 0.6f, 0.3f, 1},
                     specular[] = {0.9f, 0.9f, 0.9f, 1}, shininess[] = {20};
  gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
  static const float white[] = {1, 1, 1, 1}, dim[] = {0.1f, 0.1f, 0.2f, 1};
  // A directional light from the upper left and front.
  static const float direction[] = {-0.5f, 0.6f, 0.6f, 0};
  gl.Lightfv(GL_LIGHT0, GL_POSITION, direction);
  gl.Lightfv(GL_LIGHT0, GL_AMBIENT, dim);
  gl.Lightfv(GL_LIGHT0, GL_DIFFUSE, white);
  gl.Lightfv(GL_LIGHT0, GL_SPECULAR, white);
  gl.Enable(GL_LIGHT0);
  sphere(gl, 16, 46, 13);
  gl.Disable(GL_LIGHT0);
  // A point light in front of the second sphere's right side, weakened
  // with distance.
  static const float point[] = {58, 30, 12, 1};
  gl.Lightfv(GL_LIGHT1, GL_POSITION, point);
  gl.Lightfv(GL_LIGHT1, GL_DIFFUSE, white);
  gl.Lightfv(GL_LIGHT1, GL_SPECULAR, white);
  gl.Lightf(GL_LIGHT1, GL_CONSTANT_ATTENUATION, 0.5f);
  gl.Lightf(GL_LIGHT1, GL_LINEAR_ATTENUATION, 0.02f);
  gl.Lightf(GL_LIGHT1, GL_QUADRATIC_ATTENUATION, 0.0005f);
  gl.Enable(GL_LIGHT1);
  sphere(gl, 47, 46, 13);
  gl.Disable(GL_LIGHT1);
  // A spot light above the third sphere pointing down on it, its cone
  // narrower than the sphere.
  static const float spot[] = {32, 17, 40, 1}, down[] = {0, 0, -1};
  gl.Lightfv(GL_LIGHT2, GL_POSITION, spot);
  gl.Lightfv(GL_LIGHT2, GL_SPOT_DIRECTION, down);
  gl.Lightfv(GL_LIGHT2, GL_DIFFUSE, white);
  gl.Lightfv(GL_LIGHT2, GL_SPECULAR, white);
  gl.Lightf(GL_LIGHT2, GL_SPOT_CUTOFF, 15);
  gl.Lightf(GL_LIGHT2, GL_SPOT_EXPONENT, 8);
  gl.Enable(GL_LIGHT2);
  sphere(gl, 32, 17, 15);
  gl.Disable(GL_LIGHT2);
  gl.Disable(GL_LIGHTING);
  gl.Disable(GL_DEPTH_TEST);
}

void textureEnvs(const SceneGl& gl) {
  // Four by four texels of distinct colours and alphas.
  unsigned char texels[4 * 4 * 4];
  for (int i = 0; i < 16; ++i) {
    texels[i * 4 + 0] = static_cast<unsigned char>(255 - i * 16);
    texels[i * 4 + 1] = static_cast<unsigned char>((i % 4) * 80);
    texels[i * 4 + 2] = static_cast<unsigned char>((i / 4) * 80);
    texels[i * 4 + 3] = static_cast<unsigned char>(63 + (i % 3) * 96);
  }
  unsigned int texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  gl.Enable(GL_TEXTURE_2D);
  static const float envColor[] = {0.2f, 0.9f, 0.4f, 0.6f};
  gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, envColor);
  struct Env {
    int mode;
    float x, y;
  };
  static const Env envs[] = {{GL_MODULATE, 1, 33}, {GL_REPLACE, 22, 33}, {GL_DECAL, 43, 33},
                             {GL_BLEND, 1, 2},     {kAddEnv, 22, 2},     {kCombine, 43, 2}};
  for (const Env& e : envs) {
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, e.mode);
    if (e.mode == static_cast<int>(kCombine)) {
      // The texture and the vertex colour mixed by the constant's alpha.
      gl.TexEnvi(GL_TEXTURE_ENV, kCombineRgb, kInterpolate);
      gl.TexEnvi(GL_TEXTURE_ENV, kCombineAlpha, GL_REPLACE);
      gl.TexEnvi(GL_TEXTURE_ENV, kSource0Rgb, GL_TEXTURE);
      gl.TexEnvi(GL_TEXTURE_ENV, kSource1Rgb, kPrimaryColor);
      gl.TexEnvi(GL_TEXTURE_ENV, kSource2Rgb, kConstant);
      gl.TexEnvi(GL_TEXTURE_ENV, kOperand2Rgb, GL_SRC_ALPHA);
    }
    gl.Color4ub(200, 120, 60, 180);
    texturedQuad(gl, e.x, e.y, e.x + 20, e.y + 28, 1, 1);
  }
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Disable(GL_TEXTURE_2D);
  gl.DeleteTextures(1, &texture);
}

namespace {

// Draws with the texture of levels below; the magnified quads when
// `magnified`, and the minified ones whose filters are listed.
void filteredQuads(const SceneGl& gl, bool magnified, const int* minFilters, int count) {
  // An eight by eight base of four colours in two by two blocks, and below
  // it levels of one colour each: red, green, blue.
  unsigned char base[8 * 8 * 4], level[4 * 4 * 4];
  static const unsigned char blocks[4][4] = {{255, 255, 255, 255}, {40, 40, 40, 255}, {255, 200, 0, 255},
                                             {0, 160, 255, 255}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 4; ++c) base[(y * 8 + x) * 4 + c] = blocks[((y / 2) % 2) * 2 + (x / 2) % 2][c];
  unsigned int texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, base);
  static const unsigned char levelColours[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  for (int l = 1; l <= 3; ++l) {
    const int size = 8 >> l;
    for (int i = 0; i < size * size; ++i)
      for (int c = 0; c < 4; ++c) level[i * 4 + c] = levelColours[l - 1][c];
    gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
  }
  gl.Enable(GL_TEXTURE_2D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  // Magnified three and a half times, nearest and linear.
  static const int mags[] = {GL_NEAREST, GL_LINEAR};
  for (int i = 0; magnified && i < 2; ++i) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mags[i]);
    texturedQuad(gl, 3 + i * 32, 34, 31 + i * 32, 62, 1, 1);
  }
  // Minified under each minifying filter, with the pixel centres' sample
  // points a third of a texel clear of the texels' edges: nearest, linear
  // and linear between levels at two texels a pixel (level of detail 1:
  // the red level alone), nearest level at 3.2 texels a pixel (level of
  // detail 1.68, clear of the half-way point: the green level).
  struct Minified {
    int filter;
    float texelsPerPixel;
  };
  static const Minified mins[] = {
      {GL_NEAREST, 8.0f / 3}, {GL_LINEAR, 8.0f / 3}, {GL_NEAREST_MIPMAP_NEAREST, 3.2f}, {GL_LINEAR_MIPMAP_LINEAR, 2}};
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  for (int i = 0; i < 4; ++i) {
    if (std::find(minFilters, minFilters + count, mins[i].filter) == minFilters + count) continue;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mins[i].filter);
    const float x = 1 + static_cast<float>(i) * 16, repeats = mins[i].texelsPerPixel / 8;
    texturedQuad(gl, x, 2, x + 15, 32, 15 * repeats, 30 * repeats, 1.0f / 24);
  }
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Disable(GL_TEXTURE_2D);
  gl.DeleteTextures(1, &texture);
}

}  // namespace

void textureFilters(const SceneGl& gl) {
  static const int filters[] = {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
  filteredQuads(gl, true, filters, 3);
}

void textureMinLinear(const SceneGl& gl) {
  static const int filters[] = {GL_LINEAR};
  filteredQuads(gl, false, filters, 1);
}

}  // namespace zttest
