// The scenes of GL objects and depth offsets (see scene_objects.h).
#include "scene_objects.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>

namespace zttest {
namespace {

constexpr SceneEnum kFramebuffer = 0x8D40, kRenderbuffer = 0x8D41, kColorAttachment0 = 0x8CE0,
                    kDepthAttachment = 0x8D00, kDepthComponent24 = 0x81A6, kFramebufferComplete = 0x8CD5,
                    kRgba8 = 0x8058;
constexpr SceneEnum kRgbDxt1 = 0x83F0, kRgbaDxt1 = 0x83F1, kRgbaDxt3 = 0x83F2, kRgbaDxt5 = 0x83F3;

using GenFn = void (*)(int, unsigned int*);
using DeleteFn = void (*)(int, const unsigned int*);
using BindFn = void (*)(SceneEnum, unsigned int);
using StatusFn = SceneEnum (*)(SceneEnum);
using AttachTextureFn = void (*)(SceneEnum, SceneEnum, SceneEnum, unsigned int, int);
using AttachRenderbufferFn = void (*)(SceneEnum, SceneEnum, SceneEnum, unsigned int);
using StorageFn = void (*)(SceneEnum, SceneEnum, int, int);
using CompressedFn = void (*)(SceneEnum, int, SceneEnum, int, int, int, int, const void*);

template <typename Fn>
Fn proc(const SceneGl& gl, const char* name) {
  return reinterpret_cast<Fn>(gl.ProcAddress(name));
}

void vertex(const SceneGl& gl, float x, float y, float z, unsigned char r, unsigned char g, unsigned char b) {
  gl.Color4ub(r, g, b, 255);
  gl.Vertex3f(x, y, z);
}

// A quadrilateral from (x0, y0) to (x1, y1) whose depth runs from z0 on the
// left to z1 on the right.
void slopedQuad(const SceneGl& gl, float x0, float y0, float x1, float y1, float z0, float z1, unsigned char r,
                unsigned char g, unsigned char b) {
  gl.Begin(GL_QUADS);
  vertex(gl, x0, y0, z0, r, g, b);
  vertex(gl, x1, y0, z1, r, g, b);
  vertex(gl, x1, y1, z1, r, g, b);
  vertex(gl, x0, y1, z0, r, g, b);
  gl.End();
}

// A quadrilateral with the whole texture on it, s along x and t along y.
void texturedQuad(const SceneGl& gl, float x0, float y0, float x1, float y1) {
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(0, 0);
  gl.Vertex3f(x0, y0, 0);
  gl.TexCoord2f(1, 0);
  gl.Vertex3f(x1, y0, 0);
  gl.TexCoord2f(1, 1);
  gl.Vertex3f(x1, y1, 0);
  gl.TexCoord2f(0, 1);
  gl.Vertex3f(x0, y1, 0);
  gl.End();
}

void nearestReplace(const SceneGl& gl) {
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

// The colour halves of four 4 x 4 blocks (an 8 x 8 image, blocks in rows):
// two end points (5-6-5, little-endian) and 2-bit indices, texel 0 in the
// low bits of the first byte. Blocks 1 and 3 have c0 <= c1: a DXT1 block
// then has three colours and transparent black, a DXT3 or DXT5 block still
// four colours.
constexpr unsigned char kColorBlocks[4][8] = {
    {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x1B, 0x4E, 0xB1},  // red, blue
    {0xE0, 0x07, 0xE0, 0xFF, 0x9C, 0x36, 0xC9, 0x63},  // green, yellow
    {0xFF, 0xFF, 0x00, 0x00, 0x1B, 0xE4, 0xB1, 0x4E},  // white, black
    {0x1F, 0x00, 0x1F, 0xF8, 0xFF, 0x00, 0xAA, 0x55},  // blue, magenta
};

void drawCompressed(const SceneGl& gl, SceneEnum format, const unsigned char* blocks, int bytes, float x, float y) {
  const auto compressed = proc<CompressedFn>(gl, "glCompressedTexImage2DARB");
  if (!compressed) return;
  unsigned int texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  nearestReplace(gl);
  compressed(GL_TEXTURE_2D, 0, format, 8, 8, 0, bytes, blocks);
  gl.Enable(GL_TEXTURE_2D);
  // Two pixels a texel: every pixel centre lies inside one texel.
  texturedQuad(gl, x, y, x + 16, y + 16);
  gl.Disable(GL_TEXTURE_2D);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.DeleteTextures(1, &texture);
}

}  // namespace

// A colour texture and a depth renderbuffer attached to a framebuffer
// object; two overlapping triangles drawn into it with the depth test, then
// the texture drawn on a quad one texel a pixel in the window.
void framebufferObjectTexture(const SceneGl& gl) {
  const auto genFramebuffers = proc<GenFn>(gl, "glGenFramebuffersEXT");
  const auto bindFramebuffer = proc<BindFn>(gl, "glBindFramebufferEXT");
  const auto deleteFramebuffers = proc<DeleteFn>(gl, "glDeleteFramebuffersEXT");
  const auto attachTexture = proc<AttachTextureFn>(gl, "glFramebufferTexture2DEXT");
  const auto genRenderbuffers = proc<GenFn>(gl, "glGenRenderbuffersEXT");
  const auto bindRenderbuffer = proc<BindFn>(gl, "glBindRenderbufferEXT");
  const auto deleteRenderbuffers = proc<DeleteFn>(gl, "glDeleteRenderbuffersEXT");
  const auto storage = proc<StorageFn>(gl, "glRenderbufferStorageEXT");
  const auto attachRenderbuffer = proc<AttachRenderbufferFn>(gl, "glFramebufferRenderbufferEXT");
  const auto status = proc<StatusFn>(gl, "glCheckFramebufferStatusEXT");
  if (!genFramebuffers || !bindFramebuffer || !deleteFramebuffers || !attachTexture || !genRenderbuffers ||
      !bindRenderbuffer || !deleteRenderbuffers || !storage || !attachRenderbuffer || !status)
    return;
  unsigned int texture = 0, framebuffer = 0, renderbuffer = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  nearestReplace(gl);
  gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<int>(kRgba8), 32, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  genFramebuffers(1, &framebuffer);
  bindFramebuffer(kFramebuffer, framebuffer);
  attachTexture(kFramebuffer, kColorAttachment0, GL_TEXTURE_2D, texture, 0);
  genRenderbuffers(1, &renderbuffer);
  bindRenderbuffer(kRenderbuffer, renderbuffer);
  storage(kRenderbuffer, kDepthComponent24, 32, 32);
  attachRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, renderbuffer);
  if (status(kFramebuffer) == kFramebufferComplete) {
    gl.Viewport(0, 0, 32, 32);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, 32, 0, 32, -1, 1);
    gl.MatrixMode(GL_MODELVIEW);
    gl.ClearColor(0.2f, 0.4f, 0.6f, 0.8f);
    gl.ClearDepth(1.0);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LESS);
    gl.ShadeModel(GL_FLAT);
    gl.Begin(GL_TRIANGLES);
    vertex(gl, 2, 2, -0.5f, 0, 200, 60);  // in front, drawn first
    vertex(gl, 26, 6, -0.5f, 0, 200, 60);
    vertex(gl, 8, 28, -0.5f, 0, 200, 60);
    vertex(gl, 30, 3, 0.5f, 230, 40, 20);  // behind it where they overlap
    vertex(gl, 29, 30, 0.5f, 230, 40, 20);
    vertex(gl, 4, 16, 0.5f, 230, 40, 20);
    gl.End();
    gl.Disable(GL_DEPTH_TEST);
    gl.ShadeModel(GL_SMOOTH);
  }
  bindFramebuffer(kFramebuffer, 0);
  gl.Viewport(0, 0, kSceneSize, kSceneSize);
  gl.MatrixMode(GL_PROJECTION);
  gl.LoadIdentity();
  gl.Ortho(0, kSceneSize, 0, kSceneSize, -1, 1);
  gl.MatrixMode(GL_MODELVIEW);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  gl.Enable(GL_TEXTURE_2D);
  texturedQuad(gl, 16, 16, 48, 48);
  gl.Disable(GL_TEXTURE_2D);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  deleteFramebuffers(1, &framebuffer);
  deleteRenderbuffers(1, &renderbuffer);
  gl.DeleteTextures(1, &texture);
}

// A texture on a quad under flat shading: GL_FLAT makes the colour the
// provoking vertex's, the texture coordinates still vary across the quad.
void texturedFlat(const SceneGl& gl) {
  static unsigned char texels[8 * 8 * 4];
  for (int i = 0; i < 8 * 8; ++i) {
    texels[4 * i] = static_cast<unsigned char>(30 * (i % 8) + 10);
    texels[4 * i + 1] = static_cast<unsigned char>(30 * (i / 8) + 5);
    texels[4 * i + 2] = static_cast<unsigned char>(200 - 20 * (i % 8));
    texels[4 * i + 3] = 255;
  }
  unsigned int texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(GL_TEXTURE_2D, texture);
  nearestReplace(gl);
  gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<int>(kRgba8), 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  gl.ShadeModel(GL_FLAT);
  gl.Enable(GL_TEXTURE_2D);
  texturedQuad(gl, 8, 8, 40, 40);  // four pixels a texel
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.Color4ub(255, 128, 64, 255);
  texturedQuad(gl, 44, 44, 60, 60);  // two pixels a texel, the colour flat
  gl.Disable(GL_TEXTURE_2D);
  gl.ShadeModel(GL_SMOOTH);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.DeleteTextures(1, &texture);
}

// Three bands, each drawn twice over the same vertices: the slope factor
// alone brings the second sloped quad in front (GL_LESS passes), the units
// alone the second flat one, and an offset away from the viewer keeps the
// third band's second quad behind under GL_LEQUAL, which the same depths
// without offset pass.
void polygonOffset(const SceneGl& gl) {
  gl.Enable(GL_DEPTH_TEST);
  gl.ShadeModel(GL_FLAT);
  gl.DepthFunc(GL_LESS);
  slopedQuad(gl, 4, 4, 60, 20, -0.6f, 0.6f, 200, 30, 30);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(-1.0f, 0.0f);
  slopedQuad(gl, 4, 4, 60, 20, -0.6f, 0.6f, 30, 200, 30);
  gl.Disable(GL_POLYGON_OFFSET_FILL);
  slopedQuad(gl, 4, 24, 60, 40, 0.1f, 0.1f, 200, 30, 30);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(0.0f, -4.0f);
  slopedQuad(gl, 4, 24, 60, 40, 0.1f, 0.1f, 30, 200, 30);
  gl.Disable(GL_POLYGON_OFFSET_FILL);
  slopedQuad(gl, 4, 44, 60, 60, 0.5f, -0.3f, 200, 30, 30);
  gl.DepthFunc(GL_LEQUAL);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(1.0f, 1.0f);
  slopedQuad(gl, 4, 44, 60, 60, 0.5f, -0.3f, 30, 30, 200);
  gl.Disable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(0.0f, 0.0f);
  gl.DepthFunc(GL_LESS);
  gl.Disable(GL_DEPTH_TEST);
}

// The offset depths themselves, by the slope alone (GL leaves r to the
// implementation): a quad moved back by twice its slope, one whose depth
// falls the other way moved forward by one and a half.
void polygonOffsetDepth(const SceneGl& gl) {
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_ALWAYS);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(2.0f, 0.0f);
  slopedQuad(gl, 4, 4, 60, 28, -0.6f, 0.6f, 255, 255, 255);
  gl.PolygonOffset(-1.5f, 0.0f);
  slopedQuad(gl, 4, 36, 60, 60, 0.7f, -0.2f, 255, 255, 255);
  gl.Disable(GL_POLYGON_OFFSET_FILL);
  gl.PolygonOffset(0.0f, 0.0f);
  gl.DepthFunc(GL_LESS);
  gl.Disable(GL_DEPTH_TEST);
}

// Polygons drawn as lines or points over filled ones in the same plane,
// moved by the slope factor alone under the offset enable of their mode:
// outlines and corners brought in front (GL_LESS passes), and an outline
// pushed behind (hidden). The outlines' corners lie on pixel centres; the
// filled quads reach a quarter pixel beyond them, so that no filled edge
// runs through a pixel centre.
void polygonOffsetOutline(const SceneGl& gl) {
  gl.Enable(GL_DEPTH_TEST);
  gl.ShadeModel(GL_FLAT);
  gl.DepthFunc(GL_LESS);
  struct Band {
    SceneEnum mode, enable;
    float y0, y1, factor;
  };
  static const Band bands[] = {{GL_LINE, GL_POLYGON_OFFSET_LINE, 4.5f, 18.5f, -2.0f},
                               {GL_POINT, GL_POLYGON_OFFSET_POINT, 24.5f, 38.5f, -2.0f},
                               {GL_LINE, GL_POLYGON_OFFSET_LINE, 44.5f, 58.5f, 2.0f}};
  constexpr float kRise = 1.2f / 55 * 0.25f;  // the depth's rise over a quarter pixel
  for (const Band& b : bands) {
    slopedQuad(gl, 4.25f, b.y0 - 0.25f, 59.75f, b.y1 + 0.25f, -0.6f - kRise, 0.6f + kRise, 200, 30, 30);
    gl.PolygonMode(GL_FRONT_AND_BACK, b.mode);
    gl.Enable(b.enable);
    gl.PolygonOffset(b.factor, 0.0f);
    slopedQuad(gl, 4.5f, b.y0, 59.5f, b.y1, -0.6f, 0.6f, 255, 255, 255);
    gl.Disable(b.enable);
    gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  gl.PolygonOffset(0.0f, 0.0f);
  gl.Disable(GL_DEPTH_TEST);
}

// The same blocks as an opaque and as a transparent-capable DXT1 image.
void compressedDxt1(const SceneGl& gl) {
  unsigned char blocks[4 * 8];
  std::memcpy(blocks, kColorBlocks, sizeof blocks);
  drawCompressed(gl, kRgbDxt1, blocks, sizeof blocks, 4, 4);
  drawCompressed(gl, kRgbaDxt1, blocks, sizeof blocks, 28, 20);
}

// Explicit 4-bit alphas (texel 0 in the low half of the first byte) before
// each colour block.
void compressedDxt3(const SceneGl& gl) {
  unsigned char blocks[4 * 16];
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 8; ++i) blocks[16 * b + i] = static_cast<unsigned char>(0x10 * (2 * i + 1 + b) + 2 * i + b);
    std::memcpy(blocks + 16 * b + 8, kColorBlocks[b], 8);
  }
  drawCompressed(gl, kRgbaDxt3, blocks, sizeof blocks, 4, 4);
  drawCompressed(gl, kRgbaDxt3, blocks, sizeof blocks, 36, 36);
}

// Two alpha end points and sixteen 3-bit indices (texel 0 in the low bits
// of the first index byte) before each colour block: a0 > a1 gives eight
// alphas, a0 <= a1 six, 0 and 255.
void compressedDxt5(const SceneGl& gl) {
  static const unsigned char ends[4][2] = {{255, 0}, {40, 200}, {128, 128}, {200, 40}};
  unsigned char blocks[4 * 16];
  for (int b = 0; b < 4; ++b) {
    blocks[16 * b] = ends[b][0];
    blocks[16 * b + 1] = ends[b][1];
    uint64_t indices = 0;
    for (int t = 0; t < 16; ++t) indices |= static_cast<uint64_t>((t * 3 + b) & 7) << (3 * t);
    for (int i = 0; i < 6; ++i) blocks[16 * b + 2 + i] = static_cast<unsigned char>(indices >> (8 * i));
    std::memcpy(blocks + 16 * b + 8, kColorBlocks[b], 8);
  }
  drawCompressed(gl, kRgbaDxt5, blocks, sizeof blocks, 4, 4);
  drawCompressed(gl, kRgbaDxt5, blocks, sizeof blocks, 36, 36);
}

}  // namespace zttest
