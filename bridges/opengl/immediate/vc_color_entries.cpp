// The 32 glColor forms in their four variants: the immediate one, which
// writes the colour of the vertex being built (one packed word for the byte
// forms, three or four floats for the others); the recording one, which does
// the same and records every colour stored in its own stream for the vertex
// cache; the comparing one, which only checks a replayed call against its
// record; and the current-value one, which sets the current colour or, while
// the pipeline reads colour per vertex, holds it pending.
#include <GL/gl.h>

#include <cstring>

#include "glcore/state_neighbours.h"
#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_value_records.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint64_t bit64(int n) { return uint64_t{1} << n; }
constexpr double kK8 = static_cast<double>(1.0f / 255.0f);
constexpr double kK16 = static_cast<double>(1.0f / 65535.0f);
constexpr double kK32 = 1.0 / 4294967295.0;

enum Variant { kImmediate, kRecording };

constexpr uint32_t kOpcodeColor3 = kVcOpcodeAttributeBase + kVcBitColor3;
constexpr uint32_t kOpcodeColor4 = kVcOpcodeAttributeBase + kVcBitColor4;
constexpr uint32_t kOpcodePacked = kVcOpcodeAttributeBase + kVcBitColorPacked;

bool floatColour(const float v[4], int components) {
  const int formBit = components == 3 ? kVcBitColor3 : kVcBitColor4;
  const uint64_t other = components == 3 ? bit64(kVcBitColor4) | bit64(kVcBitColorPacked)
                                         : bit64(kVcBitColor3) | bit64(kVcBitColorPacked);
  return vcWriteAttribute(gcCurrent(), kVcAttrColor, formBit, reinterpret_cast<const uint32_t*>(v), components, v,
                          other, kVcBitColor4);
}

// The float forms; `client` is the caller's array of the pointer forms, which
// the recording variant records with its page-state word.
template <Variant V>
void write(int components, float r, float g, float b, float a, const GLfloat* client = nullptr,
           uint32_t pageState = 0) {
  GlContext* gc = gcCurrent();
  gc->batch.pendingStateFlags = static_cast<uint16_t>(gc->batch.pendingStateFlags & ~kGcPendingCurrentColor);
  const float v[4] = {r, g, b, a};
  const uint32_t* words = reinterpret_cast<const uint32_t*>(v);
  const bool own = components == 3 ? vcWriteLaidOut<3>(gc->batch, kVcAttrColor, kVcBitColor3, words) ||
                                         floatColour(v, 3)
                                   : vcWriteLaidOut<4>(gc->batch, kVcAttrColor, kVcBitColor4, words) ||
                                         floatColour(v, 4);
  if (V == kRecording && own)
    vcRecordValue(gc->batch, kVcAttrColor, components == 3 ? kVcBitColor3 : kVcBitColor4, client, pageState);
}

template <Variant V>
void writeBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  GlContext* gc = gcCurrent();
  gc->batch.pendingStateFlags = static_cast<uint16_t>(gc->batch.pendingStateFlags & ~kGcPendingCurrentColor);
  const uint32_t packed = uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
  bool own = vcWriteLaidOut<1>(gc->batch, kVcAttrColor, kVcBitColorPacked, &packed);
  if (!own) {
    const float full[4] = {gcUnitFloat255[r], gcUnitFloat255[g], gcUnitFloat255[b], gcUnitFloat255[a]};
    own = vcWriteAttribute(gc, kVcAttrColor, kVcBitColorPacked, &packed, 1, full,
                           bit64(kVcBitColor3) | bit64(kVcBitColor4), kVcBitColor4);
  }
  if (V == kRecording && own) vcRecordValue(gc->batch, kVcAttrColor, kVcBitColorPacked, nullptr, 0);
}

// The pointer float forms: the recording variant takes the page-state word of
// the array before it reads the array.
template <Variant V>
void clientFloats(int components, const GLfloat* c) {
  const uint32_t pageState = V == kRecording ? hwTrackClientRange(c, static_cast<uint32_t>(components) * 4) : 0;
  write<V>(components, c[0], c[1], c[2], components == 4 ? c[3] : 1.0f, V == kRecording ? c : nullptr, pageState);
}

inline float signed8(GLbyte c) { return static_cast<float>((2.0 * c + 1.0) * kK8); }
inline float signed16(GLshort c) { return static_cast<float>((2.0 * c + 1.0) * kK16); }
inline float unsigned16(GLushort c) { return static_cast<float>(c * kK16); }
inline float signed32(GLint c) { return static_cast<float>((2.0 * c + 1.0) * kK32); }
inline float unsigned32(GLuint c) { return static_cast<float>(c * kK32); }

// Signed bytes: 2c + 1 as an unsigned byte of the packed word; a negative
// component has no byte, and the colour then takes the float form of the GL
// rule (2c + 1) / 255 (the comparing variant builds the same).
inline bool anyNegative(int components, const GLbyte* c) {
  bool negative = false;
  for (int i = 0; i < components; ++i) negative = negative || c[i] < 0;
  return negative;
}
inline uint8_t signedByteWord(GLbyte v) { return static_cast<uint8_t>(2 * v + 1); }

template <Variant V>
void signedBytes(int components, const GLbyte* c) {
  if (anyNegative(components, c)) {
    write<V>(components, signed8(c[0]), signed8(c[1]), signed8(c[2]), components == 4 ? signed8(c[3]) : 1.0f);
    return;
  }
  writeBytes<V>(signedByteWord(c[0]), signedByteWord(c[1]), signedByteWord(c[2]),
                components == 4 ? signedByteWord(c[3]) : 255);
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

// ---- the comparing variant ----

// A colour call that did not match the record r at the replay cursor, with
// its colour v as four floats. Returns the context when the call is to be
// re-issued through the table in force; null when it was taken as a colour
// between the primitives (held pending) or as the current colour of a
// pipeline that does not read colour per vertex, the replay going on.
GlContext* leaveReplay(const VcStreamRecord* r, uint32_t opcode, const float v[4]) {
  GlContext* gc = gcCurrentContext();
  if (!gc) return nullptr;
  VertexBatch& b = gc->batch;
  if (r && r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, opcode);
    return gc;
  }
  const bool perVertex = (b.consumedMask & (1u << kVcAttrColor)) != 0;
  if (perVertex && b.DeferredMode == kDeferredInBegin) {
    vcHandleCacheMiss(gc, opcode);
    return gc;
  }
  if (perVertex) {
    std::memcpy(b.pendingColor, v, sizeof b.pendingColor);
    b.pendingStateFlags |= kGcPendingCurrentColor;
    return nullptr;
  }
  std::memcpy(gc->currentColor, v, sizeof gc->currentColor);
  if (gc->enables.colorMaterial)
    gcSetMaterial(gc, gc->lighting.colorMaterialFace, gc->lighting.colorMaterialMode, gc->currentColor);
  return nullptr;
}

// The float forms: `values` holds the N floats (the caller's array for the
// pointer forms, `client` then naming it).
template <int N>
void compareFloats(const float* values, const GLfloat* client) {
  constexpr uint32_t opcode = N == 3 ? kOpcodeColor3 : kOpcodeColor4;
  const VcStreamRecord* r = vcReplayCursor;
  if (vcRecordMatches<N>(r, vcRecordedVertexData, opcode, values, client)) {
    vcReplayCursor = r + 1;
    return;
  }
  const float v[4] = {values[0], values[1], values[2], N == 4 ? values[3] : 1.0f};
  GlContext* gc = leaveReplay(r, opcode, v);
  if (!gc) return;
  const GlProc* table = vcTableInForce(gc);
  reinterpret_cast<void (*)(const GLfloat*)>(table[N == 3 ? kGlSlotColor3fv : kGlSlotColor4fv])(client ? client : v);
}

void compareFloats3(float r, float g, float b) {
  const float v[3] = {r, g, b};
  compareFloats<3>(v, nullptr);
}
void compareFloats4(float r, float g, float b, float a) {
  const float v[4] = {r, g, b, a};
  compareFloats<4>(v, nullptr);
}

// The byte forms: one packed word.
void compareBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint32_t packed = uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
  const VcStreamRecord* rec = vcReplayCursor;
  if (vcRecordMatches<1>(rec, vcRecordedVertexData, kOpcodePacked, &packed, nullptr)) {
    vcReplayCursor = rec + 1;
    return;
  }
  const float v[4] = {gcUnitFloat255[r], gcUnitFloat255[g], gcUnitFloat255[b], gcUnitFloat255[a]};
  GlContext* gc = leaveReplay(rec, kOpcodePacked, v);
  if (!gc) return;
  reinterpret_cast<void (*)(GLubyte, GLubyte, GLubyte, GLubyte)>(vcTableInForce(gc)[kGlSlotColor4ub])(r, g, b, a);
}

void compareSignedBytes(int components, const GLbyte* c) {
  if (anyNegative(components, c)) {
    if (components == 3) {
      compareFloats3(signed8(c[0]), signed8(c[1]), signed8(c[2]));
    } else {
      compareFloats4(signed8(c[0]), signed8(c[1]), signed8(c[2]), signed8(c[3]));
    }
    return;
  }
  compareBytes(signedByteWord(c[0]), signedByteWord(c[1]), signedByteWord(c[2]),
               components == 4 ? signedByteWord(c[3]) : 255);
}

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

// The forms of the immediate and recording variants: conversion at entry,
// then the shared body.
#define ZT_COLOR_FORMS(prefix, V)                                                                         \
  void prefix##Color3b(GLbyte r, GLbyte g, GLbyte b) { const GLbyte c[3] = {r, g, b}; signedBytes<V>(3, c); } \
  void prefix##Color3bv(const GLbyte* c) { signedBytes<V>(3, c); }                                        \
  void prefix##Color4b(GLbyte r, GLbyte g, GLbyte b, GLbyte a) {                                          \
    const GLbyte c[4] = {r, g, b, a};                                                                     \
    signedBytes<V>(4, c);                                                                                 \
  }                                                                                                       \
  void prefix##Color4bv(const GLbyte* c) { signedBytes<V>(4, c); }                                        \
  void prefix##Color3ub(GLubyte r, GLubyte g, GLubyte b) { writeBytes<V>(r, g, b, 255); }                 \
  void prefix##Color3ubv(const GLubyte* c) { writeBytes<V>(c[0], c[1], c[2], 255); }                      \
  void prefix##Color4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { writeBytes<V>(r, g, b, a); }        \
  void prefix##Color4ubv(const GLubyte* c) { writeBytes<V>(c[0], c[1], c[2], c[3]); }                     \
  void prefix##Color3f(GLfloat r, GLfloat g, GLfloat b) { write<V>(3, r, g, b, 1.0f); }                   \
  void prefix##Color3fv(const GLfloat* c) { clientFloats<V>(3, c); }                                      \
  void prefix##Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { write<V>(4, r, g, b, a); }           \
  void prefix##Color4fv(const GLfloat* c) { clientFloats<V>(4, c); }                                      \
  void prefix##Color3d(GLdouble r, GLdouble g, GLdouble b) { write<V>(3, asFloat(r), asFloat(g), asFloat(b), 1.0f); } \
  void prefix##Color3dv(const GLdouble* c) { write<V>(3, asFloat(c[0]), asFloat(c[1]), asFloat(c[2]), 1.0f); } \
  void prefix##Color4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {                                  \
    write<V>(4, asFloat(r), asFloat(g), asFloat(b), asFloat(a));                                          \
  }                                                                                                       \
  void prefix##Color4dv(const GLdouble* c) {                                                              \
    write<V>(4, asFloat(c[0]), asFloat(c[1]), asFloat(c[2]), asFloat(c[3]));                              \
  }                                                                                                       \
  ZT_COLOR_CONVERTED(prefix, V, i, GLint, signed32)                                                       \
  ZT_COLOR_CONVERTED(prefix, V, ui, GLuint, unsigned32)                                                   \
  ZT_COLOR_CONVERTED(prefix, V, s, GLshort, signed16)                                                     \
  ZT_COLOR_CONVERTED(prefix, V, us, GLushort, unsigned16)

#define ZT_COLOR_CONVERTED(prefix, V, sfx, T, conv)                                                     \
  void prefix##Color3##sfx(T r, T g, T b) { write<V>(3, conv(r), conv(g), conv(b), 1.0f); }             \
  void prefix##Color3##sfx##v(const T* c) { write<V>(3, conv(c[0]), conv(c[1]), conv(c[2]), 1.0f); }    \
  void prefix##Color4##sfx(T r, T g, T b, T a) { write<V>(4, conv(r), conv(g), conv(b), conv(a)); }     \
  void prefix##Color4##sfx##v(const T* c) { write<V>(4, conv(c[0]), conv(c[1]), conv(c[2]), conv(c[3])); }

ZT_COLOR_FORMS(im, kImmediate)
ZT_COLOR_FORMS(rec, kRecording)

// The comparing forms.
void cmpColor3b(GLbyte r, GLbyte g, GLbyte b) { const GLbyte c[3] = {r, g, b}; compareSignedBytes(3, c); }
void cmpColor3bv(const GLbyte* c) { compareSignedBytes(3, c); }
void cmpColor4b(GLbyte r, GLbyte g, GLbyte b, GLbyte a) { const GLbyte c[4] = {r, g, b, a}; compareSignedBytes(4, c); }
void cmpColor4bv(const GLbyte* c) { compareSignedBytes(4, c); }
void cmpColor3ub(GLubyte r, GLubyte g, GLubyte b) { compareBytes(r, g, b, 255); }
void cmpColor3ubv(const GLubyte* c) { compareBytes(c[0], c[1], c[2], 255); }
void cmpColor4ub(GLubyte r, GLubyte g, GLubyte b, GLubyte a) { compareBytes(r, g, b, a); }
void cmpColor4ubv(const GLubyte* c) { compareBytes(c[0], c[1], c[2], c[3]); }
void cmpColor3f(GLfloat r, GLfloat g, GLfloat b) { compareFloats3(r, g, b); }
void cmpColor3fv(const GLfloat* c) { compareFloats<3>(c, c); }
void cmpColor4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a) { compareFloats4(r, g, b, a); }
void cmpColor4fv(const GLfloat* c) { compareFloats<4>(c, c); }
void cmpColor3d(GLdouble r, GLdouble g, GLdouble b) { compareFloats3(asFloat(r), asFloat(g), asFloat(b)); }
void cmpColor3dv(const GLdouble* c) { compareFloats3(asFloat(c[0]), asFloat(c[1]), asFloat(c[2])); }
void cmpColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
  compareFloats4(asFloat(r), asFloat(g), asFloat(b), asFloat(a));
}
void cmpColor4dv(const GLdouble* c) { compareFloats4(asFloat(c[0]), asFloat(c[1]), asFloat(c[2]), asFloat(c[3])); }

#define ZT_CMP_COLOR(sfx, T, conv)                                                                      \
  void cmpColor3##sfx(T r, T g, T b) { compareFloats3(conv(r), conv(g), conv(b)); }                     \
  void cmpColor3##sfx##v(const T* c) { compareFloats3(conv(c[0]), conv(c[1]), conv(c[2])); }            \
  void cmpColor4##sfx(T r, T g, T b, T a) { compareFloats4(conv(r), conv(g), conv(b), conv(a)); }       \
  void cmpColor4##sfx##v(const T* c) { compareFloats4(conv(c[0]), conv(c[1]), conv(c[2]), conv(c[3])); }

ZT_CMP_COLOR(i, GLint, signed32)
ZT_CMP_COLOR(ui, GLuint, unsigned32)
ZT_CMP_COLOR(s, GLshort, signed16)
ZT_CMP_COLOR(us, GLushort, unsigned16)

}  // namespace zticd
