// The 32 glColor forms in their immediate variant, the colour of the vertex
// being built (one packed word for the byte forms, three or four floats for
// the others), and in their current-value variant, which sets the current
// colour or, while the pipeline reads colour per vertex, holds it pending.
#include <GL/gl.h>

#include <cstring>

#include "glcore/stub_state_neighbours.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint64_t bit64(int n) { return uint64_t{1} << n; }
constexpr double kK8 = static_cast<double>(1.0f / 255.0f);
constexpr double kK16 = static_cast<double>(1.0f / 65535.0f);
constexpr double kK32 = 1.0 / 4294967295.0;

void floatColour(const float v[4], int components) {
  const int formBit = components == 3 ? kVcBitColor3 : kVcBitColor4;
  const uint64_t other = components == 3 ? bit64(kVcBitColor4) | bit64(kVcBitColorPacked)
                                         : bit64(kVcBitColor3) | bit64(kVcBitColorPacked);
  vcWriteAttribute(gcCurrent(), kVcAttrColor, formBit, reinterpret_cast<const uint32_t*>(v), components, v, other,
                   kVcBitColor4);
}

void write(int components, float r, float g, float b, float a) {
  GlContext* gc = gcCurrent();
  gc->batch.pendingStateFlags = static_cast<uint16_t>(gc->batch.pendingStateFlags & ~kGcPendingCurrentColor);
  const float v[4] = {r, g, b, a};
  const uint32_t* words = reinterpret_cast<const uint32_t*>(v);
  if (components == 3 ? vcWriteLaidOut<3>(gc->batch, kVcAttrColor, kVcBitColor3, words)
                      : vcWriteLaidOut<4>(gc->batch, kVcAttrColor, kVcBitColor4, words))
    return;
  floatColour(v, components);
}

void writeBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  GlContext* gc = gcCurrent();
  gc->batch.pendingStateFlags = static_cast<uint16_t>(gc->batch.pendingStateFlags & ~kGcPendingCurrentColor);
  const uint32_t packed = uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
  if (vcWriteLaidOut<1>(gc->batch, kVcAttrColor, kVcBitColorPacked, &packed)) return;
  const float full[4] = {gcUnitFloat255[r], gcUnitFloat255[g], gcUnitFloat255[b], gcUnitFloat255[a]};
  vcWriteAttribute(gc, kVcAttrColor, kVcBitColorPacked, &packed, 1, full,
                   bit64(kVcBitColor3) | bit64(kVcBitColor4), kVcBitColor4);
}

inline float signed8(GLbyte c) { return static_cast<float>((2.0 * c + 1.0) * kK8); }
inline float signed16(GLshort c) { return static_cast<float>((2.0 * c + 1.0) * kK16); }
inline float unsigned16(GLushort c) { return static_cast<float>(c * kK16); }
inline float signed32(GLint c) { return static_cast<float>((2.0 * c + 1.0) * kK32); }
inline float unsigned32(GLuint c) { return static_cast<float>(c * kK32); }

// Signed bytes: 2c + 1 as an unsigned byte of the packed word; a negative
// component has no byte, and the colour then takes the float form of the GL
// rule (2c + 1) / 255.
void signedBytes(int components, const GLbyte* c) {
  bool negative = false;
  for (int i = 0; i < components; ++i) negative = negative || c[i] < 0;
  if (negative) {
    write(components, signed8(c[0]), signed8(c[1]), signed8(c[2]), components == 4 ? signed8(c[3]) : 1.0f);
    return;
  }
  auto byte = [](GLbyte v) { return static_cast<uint8_t>(2 * v + 1); };
  writeBytes(byte(c[0]), byte(c[1]), byte(c[2]), components == 4 ? byte(c[3]) : 255);
}

// The current-value variant.
void setCurrentColour(float r, float g, float b, float a) {
  GlContext* gc = gcCurrent();
  VertexBatch& batch = gc->batch;
  if (batch.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  const float v[4] = {r, g, b, a};
  if (batch.consumedMask & (1u << kVcAttrColor)) {
    std::memcpy(batch.pendingColor, v, sizeof v);
    batch.pendingStateFlags |= kGcPendingCurrentColor;
    return;
  }
  std::memcpy(gc->currentColor, v, sizeof v);
  std::memcpy(batch.pendingColor, v, sizeof v);
  batch.pendingStateFlags = static_cast<uint16_t>(batch.pendingStateFlags & ~kGcPendingCurrentColor);
  if (gc->enables.colorMaterial)
    gcSetMaterial(gc, gc->lighting.colorMaterialFace, gc->lighting.colorMaterialMode, gc->currentColor);
}

inline float unsigned8(GLubyte c) { return gcUnitFloat255[c]; }
// A signed byte from 0 to 127 is the byte 2c + 1; a negative one takes the
// GL rule, as in the immediate variant.
inline float signedByte(GLbyte c) { return c >= 0 ? gcUnitFloat255[2 * c + 1] : signed8(c); }
inline float asFloat(GLfloat c) { return c; }
inline float asFloat(GLdouble c) { return static_cast<float>(c); }

}  // namespace

#define ZT_CUR_COLOR(sfx, T, conv)                                                                  \
  void curColor3##sfx(T r, T g, T b) { setCurrentColour(conv(r), conv(g), conv(b), 1.0f); }       \
  void curColor3##sfx##v(const T* c) { setCurrentColour(conv(c[0]), conv(c[1]), conv(c[2]), 1.0f); } \
  void curColor4##sfx(T r, T g, T b, T a) { setCurrentColour(conv(r), conv(g), conv(b), conv(a)); } \
  void curColor4##sfx##v(const T* c) { setCurrentColour(conv(c[0]), conv(c[1]), conv(c[2]), conv(c[3])); }

ZT_CUR_COLOR(b, GLbyte, signedByte)
ZT_CUR_COLOR(ub, GLubyte, unsigned8)
ZT_CUR_COLOR(s, GLshort, signed16)
ZT_CUR_COLOR(us, GLushort, unsigned16)
ZT_CUR_COLOR(i, GLint, signed32)
ZT_CUR_COLOR(ui, GLuint, unsigned32)
ZT_CUR_COLOR(f, GLfloat, asFloat)
ZT_CUR_COLOR(d, GLdouble, asFloat)

void imColor3b(GLbyte r, GLbyte g, GLbyte b) { const GLbyte c[3] = {r, g, b}; signedBytes(3, c); }
void imColor3bv(const GLbyte* c) { signedBytes(3, c); }
void imColor4b(GLbyte r, GLbyte g, GLbyte b, GLbyte a) { const GLbyte c[4] = {r, g, b, a}; signedBytes(4, c); }
void imColor4bv(const GLbyte* c) { signedBytes(4, c); }
void imColor3ub(GLubyte r, GLubyte g, GLubyte b) { writeBytes(r, g, b, 255); }
void imColor3ubv(const GLubyte* c) { writeBytes(c[0], c[1], c[2], 255); }
void imColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { writeBytes(r, g, b, a); }
void imColor4ubv(const GLubyte* c) { writeBytes(c[0], c[1], c[2], c[3]); }

void imColor3f(GLfloat r, GLfloat g, GLfloat b) { write(3, r, g, b, 1.0f); }
void imColor3fv(const GLfloat* c) { write(3, c[0], c[1], c[2], 1.0f); }
void imColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { write(4, r, g, b, a); }
void imColor4fv(const GLfloat* c) { write(4, c[0], c[1], c[2], c[3]); }
void imColor3d(GLdouble r, GLdouble g, GLdouble b) {
  write(3, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), 1.0f);
}
void imColor3dv(const GLdouble* c) { imColor3d(c[0], c[1], c[2]); }
void imColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
  write(4, static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}
void imColor4dv(const GLdouble* c) { imColor4d(c[0], c[1], c[2], c[3]); }

void imColor3i(GLint r, GLint g, GLint b) { write(3, signed32(r), signed32(g), signed32(b), 1.0f); }
void imColor3iv(const GLint* c) { imColor3i(c[0], c[1], c[2]); }
void imColor4i(GLint r, GLint g, GLint b, GLint a) { write(4, signed32(r), signed32(g), signed32(b), signed32(a)); }
void imColor4iv(const GLint* c) { imColor4i(c[0], c[1], c[2], c[3]); }
void imColor3ui(GLuint r, GLuint g, GLuint b) { write(3, unsigned32(r), unsigned32(g), unsigned32(b), 1.0f); }
void imColor3uiv(const GLuint* c) { imColor3ui(c[0], c[1], c[2]); }
void imColor4ui(GLuint r, GLuint g, GLuint b, GLuint a) {
  write(4, unsigned32(r), unsigned32(g), unsigned32(b), unsigned32(a));
}
void imColor4uiv(const GLuint* c) { imColor4ui(c[0], c[1], c[2], c[3]); }
void imColor3s(GLshort r, GLshort g, GLshort b) { write(3, signed16(r), signed16(g), signed16(b), 1.0f); }
void imColor3sv(const GLshort* c) { imColor3s(c[0], c[1], c[2]); }
void imColor4s(GLshort r, GLshort g, GLshort b, GLshort a) {
  write(4, signed16(r), signed16(g), signed16(b), signed16(a));
}
void imColor4sv(const GLshort* c) { imColor4s(c[0], c[1], c[2], c[3]); }
void imColor3us(GLushort r, GLushort g, GLushort b) {
  write(3, unsigned16(r), unsigned16(g), unsigned16(b), 1.0f);
}
void imColor3usv(const GLushort* c) { imColor3us(c[0], c[1], c[2]); }
void imColor4us(GLushort r, GLushort g, GLushort b, GLushort a) {
  write(4, unsigned16(r), unsigned16(g), unsigned16(b), unsigned16(a));
}
void imColor4usv(const GLushort* c) { imColor4us(c[0], c[1], c[2], c[3]); }

}  // namespace zticd
