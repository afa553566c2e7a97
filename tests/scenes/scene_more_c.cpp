// The scenes of vertex arrays and textures beyond the plain 2D image (see
// scene_more_c.h).
//
// Every texture here is sampled where GL names one texel: the pixel
// centres fall inside texels (never on their edges), or, under a linear
// filter, on texel centres, so both GLs fetch the same texels. Mipmap
// levels are chosen where GL's freedom in the scale factor cannot change
// the level: GL lets an implementation take for rho anything between the
// largest of the coordinates' derivatives and their sum, so the mipmapped
// quads keep one texture coordinate constant (its derivatives 0, and the
// two bounds equal) and put the level of detail clear of the half-way
// points between levels. Edges between primitives of different colours
// never cross a pixel centre.
#include "scene_more_c.h"

#include <GL/gl.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "scene_more_a.h"

namespace zttest {
namespace {

constexpr SceneEnum kArrayBuffer = 0x8892, kElementArrayBuffer = 0x8893, kStaticDraw = 0x88E4;
constexpr SceneEnum kTextureCubeMap = 0x8513, kCubeMapPositiveX = 0x8515, kNormalMap = 0x8511,
                    kReflectionMap = 0x8512;
constexpr SceneEnum kTexture3d = 0x806F, kTextureWrapR = 0x8072, kClampToEdge = 0x812F;
constexpr SceneEnum kGenerateMipmap = 0x8191, kTextureMaxLevel = 0x813D;
constexpr SceneEnum kTexture0 = 0x84C0, kTexture1 = 0x84C1, kAddEnv = 0x0104;

using GenBuffersFn = void (*)(int, unsigned int*);
using DeleteBuffersFn = void (*)(int, const unsigned int*);
using BindBufferFn = void (*)(SceneEnum, unsigned int);
using BufferDataFn = void (*)(SceneEnum, ptrdiff_t, const void*, SceneEnum);
using BufferSubDataFn = void (*)(SceneEnum, ptrdiff_t, ptrdiff_t, const void*);
using DrawRangeElementsFn = void (*)(SceneEnum, unsigned int, unsigned int, int, SceneEnum, const void*);
using TexImage3dFn = void (*)(SceneEnum, int, int, int, int, int, int, SceneEnum, SceneEnum, const void*);
using ActiveTextureFn = void (*)(SceneEnum);
using MultiTexCoord2fFn = void (*)(SceneEnum, float, float);

template <typename Fn>
Fn proc(const SceneGl& gl, const char* name) {
  return reinterpret_cast<Fn>(gl.ProcAddress(name));
}

// A w x h RGBA image whose texels all differ, alpha opaque.
void texels(unsigned char* p, int w, int h, int seed) {
  for (int i = 0; i < w * h; ++i) {
    p[4 * i + 0] = static_cast<unsigned char>(23 * (i % w) + 7 * (i / w) + seed);
    p[4 * i + 1] = static_cast<unsigned char>(41 * (i / w) + 11 * (i % w) + 3 * seed);
    p[4 * i + 2] = static_cast<unsigned char>(250 - 17 * i - seed);
    p[4 * i + 3] = 255;
  }
}

// A new texture object bound to `target`, sampled nearest, its images
// unpacked byte-aligned; clamped to the edge in s and t (and r when
// `wrapR`) when `clamp`.
unsigned int boundNearest(const SceneGl& gl, SceneEnum target, bool clamp, bool wrapR = false) {
  unsigned int texture = 0;
  gl.GenTextures(1, &texture);
  gl.BindTexture(target, texture);
  gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  for (SceneEnum wrap : {SceneEnum{GL_TEXTURE_WRAP_S}, SceneEnum{GL_TEXTURE_WRAP_T}, kTextureWrapR})
    if (clamp && (wrap != kTextureWrapR || wrapR)) gl.TexParameteri(target, wrap, static_cast<int>(kClampToEdge));
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return texture;
}

// A texture object of the given 2D image, sampled nearest at level 0.
unsigned int nearestTexture(const SceneGl& gl, int w, int h, const unsigned char* image) {
  const unsigned int texture = boundNearest(gl, GL_TEXTURE_2D, false);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
  return texture;
}

// A quad from (x0, y0) to (x1, y1) whose coordinates run from (s0, t0) to
// (s1, t1).
void texQuad(const SceneGl& gl, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
  gl.Begin(GL_QUADS);
  gl.TexCoord2f(s0, t0);
  gl.Vertex3f(x0, y0, 0);
  gl.TexCoord2f(s1, t0);
  gl.Vertex3f(x1, y0, 0);
  gl.TexCoord2f(s1, t1);
  gl.Vertex3f(x1, y1, 0);
  gl.TexCoord2f(s0, t1);
  gl.Vertex3f(x0, y1, 0);
  gl.End();
}

void replaceEnv(const SceneGl& gl) { gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE); }
void modulateEnv(const SceneGl& gl) { gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); }

// The pixels the 2D texturing scenes end on.
void end2d(const SceneGl& gl, unsigned int texture) {
  modulateEnv(gl);
  gl.Disable(GL_TEXTURE_2D);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.DeleteTextures(1, &texture);
}

}  // namespace

// Quads from a strided position array and a packed colour array with
// glDrawArrays (the first quad skipped by `first`), triangles by 16-bit and
// 8-bit indices whose flat colour is their last vertex's, and a triangle
// strip of a range of an array with texture coordinates from an array.
void clientArrays(const SceneGl& gl) {
  gl.ShadeModel(GL_FLAT);
  struct Position {
    float x, y, pad;
  };
  Position quads[16];
  unsigned char quadColours[16 * 4];
  static const float quadX[4][2] = {{2, 14}, {16, 28}, {30, 42}, {44, 60}};
  static const unsigned char quadRgb[4][3] = {{255, 255, 255}, {230, 40, 20}, {30, 210, 60}, {50, 70, 240}};
  for (int q = 0; q < 4; ++q)
    for (int v = 0; v < 4; ++v) {
      const bool right = v == 1 || v == 2, top = v >= 2;
      quads[4 * q + v] = {quadX[q][right], top ? 16.0f : 2.0f, -1.0f};
      std::memcpy(quadColours + 4 * (4 * q + v), quadRgb[q], 3);
      quadColours[4 * (4 * q + v) + 3] = 255;
    }
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_COLOR_ARRAY);
  gl.VertexPointer(2, GL_FLOAT, sizeof(Position), quads);
  gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, quadColours);
  gl.DrawArrays(GL_QUADS, 4, 12);

  // A grid of 4 x 3 vertices, cells 16 wide and 8 high (their diagonals
  // cross no pixel centre), each vertex its own colour.
  float grid[12 * 3];
  unsigned char gridColours[12 * 4];
  for (int i = 0; i < 12; ++i) {
    grid[3 * i] = 2.0f + 16.0f * static_cast<float>(i % 4);
    grid[3 * i + 1] = 20.0f + 8.0f * static_cast<float>(i / 4);
    grid[3 * i + 2] = 0;
    gridColours[4 * i] = static_cast<unsigned char>(20 + 21 * i);
    gridColours[4 * i + 1] = static_cast<unsigned char>(240 - 19 * i);
    gridColours[4 * i + 2] = static_cast<unsigned char>((i * 97) % 256);
    gridColours[4 * i + 3] = 255;
  }
  gl.VertexPointer(3, GL_FLOAT, 0, grid);
  gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, gridColours);
  // The lower row of cells by 16-bit indices, each cell's two triangles
  // ending on different vertices; the upper row by 8-bit indices.
  static const unsigned short lower[] = {0, 1, 5, 5, 4, 0, 2, 6, 1, 1, 6, 5, 3, 7, 6, 6, 2, 3};
  static const unsigned char upper[] = {4, 5, 9, 9, 8, 4, 5, 6, 10, 10, 9, 5, 11, 10, 6, 6, 7, 11};
  gl.DrawElements(GL_TRIANGLES, 18, GL_UNSIGNED_SHORT, lower);
  gl.DrawElements(GL_TRIANGLES, 18, GL_UNSIGNED_BYTE, upper);

  // Vertices 5 to 8 of a ten-vertex array: a 16 x 16 strip, 4 pixels a
  // texel of a 4 x 4 texture under GL_REPLACE, and a 32 x 16 strip, the
  // texture repeated twice across, under GL_MODULATE by colours of full or
  // no intensity (the products exact), each triangle the colour of its
  // last vertex.
  unsigned char image[4 * 4 * 4];
  texels(image, 4, 4, 9);
  const unsigned int texture = nearestTexture(gl, 4, 4, image);
  gl.Enable(GL_TEXTURE_2D);
  float strip[10 * 2] = {}, coords[10 * 2] = {};
  unsigned char stripColours[10 * 4] = {};
  static const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  static const unsigned char stripRgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {255, 0, 255}, {0, 255, 255}};
  for (int v = 0; v < 4; ++v) {
    strip[2 * (5 + v)] = 4 + 16 * corners[v][0];
    strip[2 * (5 + v) + 1] = 44 + 16 * corners[v][1];
    coords[2 * (5 + v)] = corners[v][0];
    coords[2 * (5 + v) + 1] = corners[v][1];
    std::memcpy(stripColours + 4 * (5 + v), stripRgb[v], 3);
    stripColours[4 * (5 + v) + 3] = 255;
  }
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.VertexPointer(2, GL_FLOAT, 0, strip);
  gl.TexCoordPointer(2, GL_FLOAT, 0, coords);
  gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, stripColours);
  static const unsigned int range[] = {5, 6, 7, 8};
  auto drawRange = proc<DrawRangeElementsFn>(gl, "glDrawRangeElements");
  replaceEnv(gl);
  if (drawRange) drawRange(GL_TRIANGLE_STRIP, 5, 8, 4, GL_UNSIGNED_INT, range);
  for (int v = 0; v < 4; ++v) {
    strip[2 * (5 + v)] = 28 + 32 * corners[v][0];
    coords[2 * (5 + v)] = 2 * corners[v][0];
  }
  modulateEnv(gl);
  if (drawRange) drawRange(GL_TRIANGLE_STRIP, 5, 8, 4, GL_UNSIGNED_INT, range);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.DisableClientState(GL_COLOR_ARRAY);
  gl.DisableClientState(GL_VERTEX_ARRAY);
  end2d(gl, texture);
  gl.ShadeModel(GL_SMOOTH);
}

namespace {

// Arrays in buffer objects at offsets: positions after a gap and colours
// after them in one buffer, drawn, then (when `rewrite`) the second quad's
// colours replaced with glBufferSubData and drawn again higher up (the
// first draw keeps the old colours); indices in an element buffer after a
// gap; records of colour and position, and of texture coordinates and
// position, by glInterleavedArrays from a third buffer.
void bufferScene(const SceneGl& gl, bool rewrite) {
  auto gen = proc<GenBuffersFn>(gl, "glGenBuffers");
  auto bind = proc<BindBufferFn>(gl, "glBindBuffer");
  auto data = proc<BufferDataFn>(gl, "glBufferData");
  auto subData = proc<BufferSubDataFn>(gl, "glBufferSubData");
  auto del = proc<DeleteBuffersFn>(gl, "glDeleteBuffers");
  gl.ShadeModel(GL_FLAT);
  flatQuad(gl, 0, 0, 2, 2, 90, 90, 90);
  if (!gen || !bind || !data || !subData || !del) return;
  unsigned int buffers[3] = {};
  gen(3, buffers);

  // 16 bytes of gap, eight positions, eight colours.
  constexpr int kGap = 16, kPositions = 8 * 2 * 4;
  unsigned char array[kGap + kPositions + 8 * 4] = {};
  static const float quadX[2][2] = {{4, 28}, {36, 60}};
  static const unsigned char quadRgb[2][3] = {{240, 120, 20}, {20, 160, 230}};
  for (int q = 0; q < 2; ++q)
    for (int v = 0; v < 4; ++v) {
      const float xy[2] = {quadX[q][v == 1 || v == 2], v >= 2 ? 12.0f : 2.0f};
      std::memcpy(array + kGap + 8 * (4 * q + v), xy, sizeof xy);
      unsigned char* c = array + kGap + kPositions + 4 * (4 * q + v);
      std::memcpy(c, quadRgb[q], 3);
      c[3] = 255;
    }
  bind(kArrayBuffer, buffers[0]);
  data(kArrayBuffer, sizeof array, array, kStaticDraw);
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.EnableClientState(GL_COLOR_ARRAY);
  gl.VertexPointer(2, GL_FLOAT, 0, reinterpret_cast<const void*>(kGap));
  gl.ColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(kGap + kPositions));
  gl.DrawArrays(GL_QUADS, 0, 8);
  unsigned char replaced[4 * 4];
  for (int v = 0; v < 4; ++v) {
    replaced[4 * v] = 200;
    replaced[4 * v + 1] = 30;
    replaced[4 * v + 2] = 150;
    replaced[4 * v + 3] = 255;
  }
  if (rewrite) subData(kArrayBuffer, kGap + kPositions + 16, sizeof replaced, replaced);
  gl.PushMatrix();
  gl.Translatef(0, 14, 0);
  gl.DrawArrays(GL_QUADS, 0, 8);
  gl.PopMatrix();

  // The same vertices as triangles by indices 6 bytes into an element
  // buffer, higher up again.
  unsigned char elements[6 + 12 * 2] = {};
  static const unsigned short indices[] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
  std::memcpy(elements + 6, indices, sizeof indices);
  bind(kElementArrayBuffer, buffers[1]);
  data(kElementArrayBuffer, sizeof elements, elements, kStaticDraw);
  gl.PushMatrix();
  gl.Translatef(0, 28, 0);
  gl.DrawElements(GL_TRIANGLES, 12, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(6));
  gl.PopMatrix();
  bind(kElementArrayBuffer, 0);

  // 32 bytes of gap, four records of four colour bytes and three floats
  // (16 bytes), then four records of two coordinates and three floats.
  constexpr int kInterleavedGap = 32;
  unsigned char interleaved[kInterleavedGap + 4 * 16 + 4 * 20] = {};
  static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  static const unsigned char recordRgb[4][3] = {{250, 250, 40}, {250, 250, 40}, {250, 250, 40}, {40, 250, 250}};
  for (int v = 0; v < 4; ++v) {
    unsigned char* r = interleaved + kInterleavedGap + 16 * v;
    std::memcpy(r, recordRgb[v], 3);
    r[3] = 255;
    const float xyz[3] = {4 + 56 * corners[v][0], 43 + 8 * corners[v][1], 0};
    std::memcpy(r + 4, xyz, sizeof xyz);
    unsigned char* t = interleaved + kInterleavedGap + 4 * 16 + 20 * v;
    const float record[5] = {2 * corners[v][0], corners[v][1], 4 + 56 * corners[v][0], 53 + 8 * corners[v][1], 0};
    std::memcpy(t, record, sizeof record);
  }
  bind(kArrayBuffer, buffers[2]);
  data(kArrayBuffer, sizeof interleaved, interleaved, kStaticDraw);
  gl.InterleavedArrays(GL_C4UB_V3F, 0, reinterpret_cast<const void*>(kInterleavedGap));
  gl.DrawArrays(GL_QUADS, 0, 4);
  // A 4 x 2 texture twice across the 56 x 8 quad: 7 pixels a texel across,
  // 4 up.
  unsigned char image[4 * 2 * 4];
  texels(image, 4, 2, 40);
  const unsigned int texture = nearestTexture(gl, 4, 2, image);
  gl.Enable(GL_TEXTURE_2D);
  replaceEnv(gl);
  gl.InterleavedArrays(GL_T2F_V3F, 0, reinterpret_cast<const void*>(kInterleavedGap + 4 * 16));
  gl.DrawArrays(GL_QUADS, 0, 4);
  end2d(gl, texture);
  bind(kArrayBuffer, 0);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.DisableClientState(GL_COLOR_ARRAY);
  gl.DisableClientState(GL_VERTEX_ARRAY);
  del(3, buffers);
  gl.ShadeModel(GL_SMOOTH);
}

}  // namespace

void bufferObjects(const SceneGl& gl) { bufferScene(gl, false); }
void bufferObjectsRewritten(const SceneGl& gl) { bufferScene(gl, true); }

namespace {

// A cube map of 2 x 2 texels a face, every texel its own colour, sampled
// nearest; left bound and enabled under GL_REPLACE.
unsigned int cubeMap(const SceneGl& gl) {
  const unsigned int texture = boundNearest(gl, kTextureCubeMap, true);
  for (int face = 0; face < 6; ++face) {
    unsigned char image[2 * 2 * 4];
    for (int i = 0; i < 4; ++i) {
      image[4 * i] = static_cast<unsigned char>(20 + 40 * face);
      image[4 * i + 1] = static_cast<unsigned char>(30 + 60 * i);
      image[4 * i + 2] = static_cast<unsigned char>(250 - 25 * face - 50 * i);
      image[4 * i + 3] = 255;
    }
    gl.TexImage2D(kCubeMapPositiveX + face, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
  }
  gl.Enable(kTextureCubeMap);
  replaceEnv(gl);
  return texture;
}

void endCubeMap(const SceneGl& gl, unsigned int texture) {
  modulateEnv(gl);
  gl.Disable(kTextureCubeMap);
  gl.BindTexture(kTextureCubeMap, 0);
  gl.DeleteTextures(1, &texture);
}

// The direction to the centre of one texel of a face: the face's axis
// (+x, -x, +y, -y, +z, -z in turn) and halves on the other two axes, whose
// signs pick the texel.
void faceDirection(int face, int texel, float* d) {
  const int axis = face / 2;
  d[axis] = face % 2 ? -1.0f : 1.0f;
  d[(axis + 1) % 3] = texel & 1 ? 0.5f : -0.5f;
  d[(axis + 2) % 3] = texel & 2 ? 0.5f : -0.5f;
}

}  // namespace

// Six quads, one a face, whose coordinates run across the face (never
// through its middle, where texels meet): each shows its face's four
// texels in GL's orientation of that face.
void cubeMapFaces(const SceneGl& gl) {
  const unsigned int texture = cubeMap(gl);
  for (int face = 0; face < 6; ++face) {
    const float x0 = 1.0f + 21.0f * static_cast<float>(face % 3), y0 = 2.0f + 31.0f * static_cast<float>(face / 3);
    const int axis = face / 2;
    gl.Begin(GL_QUADS);
    static const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      float d[3];
      d[axis] = face % 2 ? -1.0f : 1.0f;
      d[(axis + 1) % 3] = c[0];
      d[(axis + 2) % 3] = c[1];
      gl.TexCoord3f(d[0], d[1], d[2]);
      gl.Vertex3f(x0 + 10 * (c[0] + 1), y0 + 14 * (c[1] + 1), 0);
    }
    gl.End();
  }
  endCubeMap(gl, texture);
}

// Coordinates generated for the cube map: under GL_NORMAL_MAP from the
// quads' normals (upper row), under GL_REFLECTION_MAP (lower row) from
// unit normals that mirror the view of quads far down the z axis (so the
// eye's direction to every vertex is (0, 0, -1) within 0.007) onto a texel
// centre of each face.
void cubeMapGenerated(const SceneGl& gl) {
  const unsigned int texture = cubeMap(gl);
  static const SceneEnum coords[3] = {GL_S, GL_T, GL_R};
  static const SceneEnum gens[3] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R};
  for (int i = 0; i < 3; ++i) {
    gl.TexGeni(coords[i], GL_TEXTURE_GEN_MODE, static_cast<int>(kNormalMap));
    gl.Enable(gens[i]);
  }
  for (int face = 0; face < 6; ++face) {
    float d[3];
    faceDirection(face, face % 4, d);
    gl.Normal3f(d[0], d[1], d[2]);
    const float x0 = 2.0f + 10.0f * static_cast<float>(face);
    texQuad(gl, x0, 34, x0 + 9, 60, 0, 0, 0, 0);
  }
  for (int i = 0; i < 3; ++i) gl.TexGeni(coords[i], GL_TEXTURE_GEN_MODE, static_cast<int>(kReflectionMap));
  gl.MatrixMode(GL_PROJECTION);
  gl.PushMatrix();
  gl.LoadIdentity();
  gl.Ortho(0, kSceneSize, 0, kSceneSize, 9000, 11000);
  gl.MatrixMode(GL_MODELVIEW);
  for (int face = 0; face < 6; ++face) {
    float d[3];
    faceDirection(face, 3 - face % 4, d);
    // The normal halfway between the reflection wanted and the reverse of
    // the view (0, 0, 1).
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    float n[3] = {d[0] / length, d[1] / length, d[2] / length + 1};
    const float nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    gl.Normal3f(n[0] / nl, n[1] / nl, n[2] / nl);
    const float x0 = 2.0f + 10.0f * static_cast<float>(face);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(x0, 4, -10000);
    gl.Vertex3f(x0 + 9, 4, -10000);
    gl.Vertex3f(x0 + 9, 30, -10000);
    gl.Vertex3f(x0, 30, -10000);
    gl.End();
  }
  gl.MatrixMode(GL_PROJECTION);
  gl.PopMatrix();
  gl.MatrixMode(GL_MODELVIEW);
  for (int i = 0; i < 3; ++i) {
    gl.TexGeni(coords[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    gl.Disable(gens[i]);
  }
  gl.Normal3f(0, 0, 1);
  endCubeMap(gl, texture);
}

// A 4 x 4 x 4 texture, every texel its own colour with even components:
// across x each quad runs through s, up it through r (the slices), at one
// t each. Nearest at three pixels a texel; linear at one pixel a texel
// with every sample point on a texel centre; linear with r half-way
// between two slices' centres, which GL weighs half and half (the sums are
// even: the mean is exact).
void texture3d(const SceneGl& gl) {
  auto image3d = proc<TexImage3dFn>(gl, "glTexImage3D");
  gl.ShadeModel(GL_FLAT);
  flatQuad(gl, 0, 62, 2, 64, 90, 90, 90);
  if (!image3d) return;
  unsigned char image[4 * 4 * 4 * 4];
  for (int r = 0; r < 4; ++r)
    for (int t = 0; t < 4; ++t)
      for (int s = 0; s < 4; ++s) {
        unsigned char* p = image + 4 * (16 * r + 4 * t + s);
        p[0] = static_cast<unsigned char>(20 + 60 * s + 2 * t);
        p[1] = static_cast<unsigned char>(10 + 60 * t + 4 * r);
        p[2] = static_cast<unsigned char>(16 + 64 * r + 6 * s);
        p[3] = 255;
      }
  const unsigned int texture = boundNearest(gl, kTexture3d, true, true);
  image3d(kTexture3d, 0, GL_RGBA, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
  gl.Enable(kTexture3d);
  replaceEnv(gl);
  // A quad from (x0, y0) to (x1, y1) through s from 0 to 1 across, r from
  // r0 to r1 up, at t.
  const auto quad = [&gl](float x0, float y0, float x1, float y1, float t, float r0, float r1) {
    gl.Begin(GL_QUADS);
    gl.TexCoord3f(0, t, r0);
    gl.Vertex3f(x0, y0, 0);
    gl.TexCoord3f(1, t, r0);
    gl.Vertex3f(x1, y0, 0);
    gl.TexCoord3f(1, t, r1);
    gl.Vertex3f(x1, y1, 0);
    gl.TexCoord3f(0, t, r1);
    gl.Vertex3f(x0, y1, 0);
    gl.End();
  };
  for (int j = 0; j < 4; ++j) {
    const float x0 = 2.0f + 15.0f * static_cast<float>(j), t = (static_cast<float>(j) + 0.5f) / 4;
    gl.TexParameteri(kTexture3d, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(kTexture3d, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    quad(x0, 2, x0 + 12, 14, t, 0, 1);
    // One texel a pixel puts the level of detail on 0, the boundary between
    // magnification and minification, where rounding decides: both filters
    // linear.
    gl.TexParameteri(kTexture3d, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(kTexture3d, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    quad(x0, 18, x0 + 4, 22, t, 0, 1);
    // Rows of pixels at r = 1/4, 2/4 and 3/4.
    quad(x0 + 6, 18, x0 + 10, 21, t, 0.125f, 0.875f);
  }
  modulateEnv(gl);
  gl.Disable(kTexture3d);
  gl.BindTexture(kTexture3d, 0);
  gl.DeleteTextures(1, &texture);
  gl.ShadeModel(GL_SMOOTH);
}

namespace {

// Strips of a mipmapped texture of base size `size` x `size`, one column a
// level from 0 to `levels` - 1: in column d, 2^d texels of level 0 a pixel
// across (level of detail d) and t constant in each strip on the centre of
// one row of level d, one strip a row of that level. Samples fall on
// texel centres of the level chosen.
void levelColumns(const SceneGl& gl, int size, int levels, float y0, float height) {
  for (int d = 0; d < levels; ++d) {
    const int rows = size >> d;
    const float x0 = 2.0f + 15.0f * static_cast<float>(d), across = 14.0f * static_cast<float>(1 << d) / size;
    for (int k = 0; k < rows; ++k) {
      const float t = (static_cast<float>(k) + 0.5f) / static_cast<float>(rows), step = height / rows;
      texQuad(gl, x0, y0 + step * k, x0 + 14, y0 + step * (k + 1), 0, t, across, t);
    }
  }
}

}  // namespace

// Levels made by GL_GENERATE_MIPMAP from an 8 x 8 base of four quadrants
// of one colour each: GL asks only for a filtered reduction and recommends
// the box filter; under any box filter every level up to 2 x 2 holds the
// quadrants' colours, and the 1 x 1 level their mean, whose sums are whole
// multiples of four (exact). Drawn nearest within and between levels
// (below) and linear within and between levels at whole levels of detail
// (above).
void mipmapsGenerated(const SceneGl& gl) {
  static const unsigned char quadrants[4][3] = {{40, 200, 120}, {80, 160, 20}, {120, 40, 220}, {160, 0, 48}};
  unsigned char base[8 * 8 * 4];
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      std::memcpy(base + 4 * (8 * y + x), quadrants[2 * (y / 4) + x / 4], 3);
      base[4 * (8 * y + x) + 3] = 255;
    }
  const unsigned int texture = boundNearest(gl, GL_TEXTURE_2D, false);
  gl.TexParameteri(GL_TEXTURE_2D, kGenerateMipmap, GL_TRUE);
  gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, base);
  gl.Enable(GL_TEXTURE_2D);
  replaceEnv(gl);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  levelColumns(gl, 8, 4, 4, 24);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  levelColumns(gl, 8, 4, 36, 24);
  end2d(gl, texture);
}

// A 16 x 4 texture whose five levels (16 x 4 down to 1 x 1) are given one
// by one, each of one colour: which level each quad shows is GL's choice by
// the level of detail, log2 of the texels a pixel (clear of the half-way
// points: 1, 1.25, 2, 3, 4, 6, 16 and 64 texels a pixel across, and up in
// the row above), clamped to the last level, and at the top to
// GL_TEXTURE_MAX_LEVEL 2.
// Nearest and linear within the level alternate (one colour a level: the
// same texel values).
void mipmapsExplicit(const SceneGl& gl) {
  static const unsigned char levelRgb[5][3] = {
      {230, 30, 30}, {30, 220, 40}, {40, 60, 240}, {240, 230, 20}, {220, 40, 230}};
  unsigned char level[16 * 4 * 4];
  const unsigned int texture = boundNearest(gl, GL_TEXTURE_2D, false);
  for (int l = 0; l < 5; ++l) {
    const int w = 16 >> l, h = (4 >> l) > 0 ? 4 >> l : 1;
    for (int i = 0; i < w * h; ++i) {
      std::memcpy(level + 4 * i, levelRgb[l], 3);
      level[4 * i + 3] = 255;
    }
    gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
  }
  gl.Enable(GL_TEXTURE_2D);
  replaceEnv(gl);
  static const float texelsPerPixel[8] = {1, 1.25f, 2, 3, 4, 6, 16, 64};
  for (int i = 0; i < 8; ++i) {
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, i % 2 ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
    const float x0 = static_cast<float>(8 * i), s = 7 * texelsPerPixel[i] / 16, t = 7 * texelsPerPixel[i] / 4;
    texQuad(gl, x0, 4, x0 + 7, 28, 0, 0.375f, s, 0.375f);  // across: s alone changes
    texQuad(gl, x0, 36, x0 + 7, 43, 0.4f, 0, 0.4f, t);     // up: t alone changes
  }
  // Under GL_TEXTURE_MAX_LEVEL 2, level 2 at 8 texels a pixel (level of
  // detail 3).
  gl.TexParameteri(GL_TEXTURE_2D, kTextureMaxLevel, 2);
  texQuad(gl, 2, 48, 62, 60, 0, 0.375f, 60 * 8.0f / 16, 0.375f);
  gl.TexParameteri(GL_TEXTURE_2D, kTextureMaxLevel, 1000);
  end2d(gl, texture);
}

// Two texture units: unit 0 modulates the vertex colour by a 4 x 4
// texture, unit 1 adds a 2 x 2 texture, with coordinates per unit from
// glMultiTexCoord2f (left) and from two arrays chosen with
// glClientActiveTexture (right); the quad at the top left has unit 1
// disabled again. Products and sums of 8-bit colours round alike on both
// GLs.
void multitexture(const SceneGl& gl) {
  auto active = proc<ActiveTextureFn>(gl, "glActiveTexture");
  auto clientActive = proc<ActiveTextureFn>(gl, "glClientActiveTexture");
  auto multiCoord = proc<MultiTexCoord2fFn>(gl, "glMultiTexCoord2f");
  gl.ShadeModel(GL_FLAT);
  flatQuad(gl, 0, 62, 2, 64, 90, 90, 90);
  if (!active || !clientActive || !multiCoord) return;
  unsigned char image0[4 * 4 * 4], image1[2 * 2 * 4];
  texels(image0, 4, 4, 70);
  for (int i = 0; i < 4; ++i) {
    image1[4 * i] = static_cast<unsigned char>(10 + 30 * i);
    image1[4 * i + 1] = static_cast<unsigned char>(90 - 20 * i);
    image1[4 * i + 2] = static_cast<unsigned char>(60 * (i % 2));
    image1[4 * i + 3] = 255;
  }
  const unsigned int texture0 = nearestTexture(gl, 4, 4, image0);
  gl.Enable(GL_TEXTURE_2D);
  modulateEnv(gl);
  active(kTexture1);
  const unsigned int texture1 = nearestTexture(gl, 2, 2, image1);
  gl.Enable(GL_TEXTURE_2D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<int>(kAddEnv));
  gl.Color4ub(200, 150, 90, 255);
  static const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  gl.Begin(GL_QUADS);
  for (const auto& c : corners) {
    multiCoord(kTexture0, c[0], c[1]);
    multiCoord(kTexture1, c[0], c[1]);
    gl.Vertex3f(4 + 32 * c[0], 4 + 32 * c[1], 0);
  }
  gl.End();

  // 5 pixels a texel across on both units, 7 and 28 up.
  float positions[4 * 2], coords0[4 * 2], coords1[4 * 2];
  for (int v = 0; v < 4; ++v) {
    positions[2 * v] = 40 + 20 * corners[v][0];
    positions[2 * v + 1] = 4 + 56 * corners[v][1];
    coords0[2 * v] = corners[v][0];
    coords0[2 * v + 1] = 2 * corners[v][1];
    coords1[2 * v] = 2 * corners[v][0];
    coords1[2 * v + 1] = corners[v][1];
  }
  gl.EnableClientState(GL_VERTEX_ARRAY);
  gl.VertexPointer(2, GL_FLOAT, 0, positions);
  clientActive(kTexture1);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.TexCoordPointer(2, GL_FLOAT, 0, coords1);
  clientActive(kTexture0);
  gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl.TexCoordPointer(2, GL_FLOAT, 0, coords0);
  gl.Color4ub(120, 240, 180, 255);
  gl.DrawArrays(GL_QUADS, 0, 4);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  clientActive(kTexture1);
  gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
  clientActive(kTexture0);
  gl.DisableClientState(GL_VERTEX_ARRAY);

  // Unit 1 off: unit 0's product alone.
  gl.Disable(GL_TEXTURE_2D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  active(kTexture0);
  gl.Color4ub(250, 100, 200, 255);
  gl.Begin(GL_QUADS);
  for (const auto& c : corners) {
    multiCoord(kTexture0, c[0], c[1]);
    gl.Vertex3f(4 + 32 * c[0], 40 + 20 * c[1], 0);
  }
  gl.End();
  active(kTexture1);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.DeleteTextures(1, &texture1);
  active(kTexture0);
  end2d(gl, texture0);
  gl.ShadeModel(GL_SMOOTH);
}

// Coordinates generated linear in the object's coordinates (bottom left,
// the quad moved by the modelview: the texture moves with it; top, a
// slanted plane), and in the eye's (bottom right: the plane given under
// one modelview and the quad drawn under another, the texture staying put
// in the eye's space), over an 8 x 8 texture at 4 pixels a texel (the
// planes' constants keep the pixel centres off the texels' edges).
void texgenLinear(const SceneGl& gl) {
  unsigned char image[8 * 8 * 4];
  texels(image, 8, 8, 100);
  const unsigned int texture = nearestTexture(gl, 8, 8, image);
  gl.Enable(GL_TEXTURE_2D);
  replaceEnv(gl);
  gl.Enable(GL_TEXTURE_GEN_S);
  gl.Enable(GL_TEXTURE_GEN_T);
  const auto quad = [&gl](float x, float y, float w, float h) {
    gl.PushMatrix();
    gl.Translatef(x, y, 0);
    gl.Begin(GL_QUADS);
    gl.Vertex3f(0, 0, 0);
    gl.Vertex3f(w, 0, 0);
    gl.Vertex3f(w, h, 0);
    gl.Vertex3f(0, h, 0);
    gl.End();
    gl.PopMatrix();
  };
  static const float sPlane[4] = {1.0f / 32, 0, 0, 0}, tPlane[4] = {0, 1.0f / 32, 0, 0};
  gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  gl.TexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
  gl.TexGenfv(GL_T, GL_OBJECT_PLANE, tPlane);
  quad(4, 2, 24, 28);
  static const float slantS[4] = {1.0f / 32, 1.0f / 32, 0, 0.5f / 32}, slantT[4] = {1.0f / 32, -1.0f / 32, 0, 0.5f / 32};
  gl.TexGenfv(GL_S, GL_OBJECT_PLANE, slantS);
  gl.TexGenfv(GL_T, GL_OBJECT_PLANE, slantT);
  quad(4, 34, 56, 28);
  gl.TexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  gl.TexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
  gl.PushMatrix();
  gl.Translatef(8, 4, 0);
  gl.TexGenfv(GL_S, GL_EYE_PLANE, sPlane);
  gl.TexGenfv(GL_T, GL_EYE_PLANE, tPlane);
  gl.PopMatrix();
  quad(36, 2, 24, 28);
  static const float defaultS[4] = {1, 0, 0, 0}, defaultT[4] = {0, 1, 0, 0};
  gl.TexGenfv(GL_S, GL_OBJECT_PLANE, defaultS);
  gl.TexGenfv(GL_T, GL_OBJECT_PLANE, defaultT);
  gl.TexGenfv(GL_S, GL_EYE_PLANE, defaultS);
  gl.TexGenfv(GL_T, GL_EYE_PLANE, defaultT);
  gl.Disable(GL_TEXTURE_GEN_S);
  gl.Disable(GL_TEXTURE_GEN_T);
  end2d(gl, texture);
}

// Where both GLs offer textures of any size: a 5 x 3 texture repeated
// twice each way at 3 pixels a texel, drawn linear texel for pixel (every
// sample on a texel centre), and a mipmapped 5 x 3 texture of levels
// 2 x 1 and 1 x 1 (sizes halved and rounded down), one colour each,
// chosen by the level of detail (1, 1.25, 2, 3 and 4 texels a pixel
// across).
void textureNpot(const SceneGl& gl) {
  gl.ShadeModel(GL_FLAT);
  flatQuad(gl, 0, 62, 2, 64, 90, 90, 90);
  const char* extensions = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
  if (!extensions || !std::strstr(extensions, "GL_ARB_texture_non_power_of_two")) return;
  unsigned char image[5 * 3 * 4];
  texels(image, 5, 3, 130);
  const unsigned int texture = nearestTexture(gl, 5, 3, image);
  gl.Enable(GL_TEXTURE_2D);
  replaceEnv(gl);
  texQuad(gl, 2, 2, 32, 20, 0, 0, 2, 2);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  texQuad(gl, 36, 2, 41, 5, 0, 0, 1, 1);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.DeleteTextures(1, &texture);

  static const unsigned char levelRgb[3][3] = {{230, 30, 30}, {30, 220, 40}, {40, 60, 240}};
  static const int sizes[3][2] = {{5, 3}, {2, 1}, {1, 1}};
  unsigned char level[5 * 3 * 4];
  const unsigned int mipmapped = boundNearest(gl, GL_TEXTURE_2D, false);
  for (int l = 0; l < 3; ++l) {
    for (int i = 0; i < sizes[l][0] * sizes[l][1]; ++i) {
      std::memcpy(level + 4 * i, levelRgb[l], 3);
      level[4 * i + 3] = 255;
    }
    gl.TexImage2D(GL_TEXTURE_2D, l, GL_RGBA, sizes[l][0], sizes[l][1], 0, GL_RGBA, GL_UNSIGNED_BYTE, level);
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  static const float texelsPerPixel[5] = {1, 1.25f, 2, 3, 4};
  for (int i = 0; i < 5; ++i) {
    const float x0 = 2.0f + 12.0f * static_cast<float>(i);
    texQuad(gl, x0, 30, x0 + 10, 60, 0, 0.5f, 10 * texelsPerPixel[i] / 5, 0.5f);
  }
  end2d(gl, mipmapped);
  gl.ShadeModel(GL_SMOOTH);
}

// Pixels drawn under fractional and negative zoom: GL makes a fragment for
// each pixel centre inside an image pixel's zoomed rectangle, and these
// zooms put no rectangle edge on a pixel centre.
void drawZoomedFractional(const SceneGl& gl) {
  unsigned char image[12 * 8 * 4];
  texels(image, 12, 8, 160);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows downward from the raster position.
  gl.PixelZoom(1.2f, -1.8f);
  gl.RasterPos2i(7, 40);
  gl.DrawPixels(6, 5, GL_RGBA, GL_UNSIGNED_BYTE, image);
  // Shrunk: some image rows and columns make no fragments.
  gl.PixelZoom(0.6f, 0.6f);
  gl.RasterPos2i(30, 10);
  gl.DrawPixels(12, 8, GL_RGBA, GL_UNSIGNED_BYTE, image);
  // Columns leftward.
  gl.PixelZoom(-1.4f, 2.2f);
  gl.RasterPos2i(60, 44);
  gl.DrawPixels(6, 5, GL_RGBA, GL_UNSIGNED_BYTE, image);
  gl.PixelZoom(1.0f, 1.0f);
}

}  // namespace zttest
