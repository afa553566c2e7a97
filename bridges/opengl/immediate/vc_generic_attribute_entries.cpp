// The generic vertex-attribute calls (glVertexAttrib*, glVertexAttribI*):
// the immediate forms, which write the vertex being built (attribute 0 is
// the position); the recording forms of the float and normalised calls,
// which do the same and record every value stored in the attribute's own
// stream for the vertex cache; their comparing forms, which only check a
// replayed call against its record; and their current-value forms, which
// set the attribute's current value outside glBegin/glEnd.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_value_records.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint32_t kGenericAttributes = 16;
constexpr double kS8 = static_cast<double>(1.0f / 255.0f);
constexpr double kS16 = static_cast<double>(1.0f / 65535.0f);
constexpr double kS32 = 1.0 / 4294967295.0;

// The four words of a call.
struct Words {
  uint32_t w[4];
};

inline Words floats(float x, float y, float z, float w) {
  Words r;
  const float f[4] = {x, y, z, w};
  std::memcpy(r.w, f, sizeof f);
  return r;
}

template <int N, typename T>
inline Words fromValues(const T* v) {
  float f[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (int i = 0; i < N; ++i) f[i] = static_cast<float>(v[i]);
  return floats(f[0], f[1], f[2], f[3]);
}

// glVertexAttrib4fv: the four words as they are (the slot also serves the
// integer vector forms of four components).
inline Words copied(const void* v) {
  Words r;
  std::memcpy(r.w, v, sizeof r.w);
  return r;
}

// Normalised forms: one product in double precision, rounded once.
template <typename T>
inline Words signedNormalised(const T* v, double scale) {
  float f[4];
  for (int i = 0; i < 4; ++i) f[i] = static_cast<float>((2.0 * static_cast<double>(v[i]) + 1.0) * scale);
  return floats(f[0], f[1], f[2], f[3]);
}
template <typename T>
inline Words unsignedNormalised(const T* v, double scale) {
  float f[4];
  for (int i = 0; i < 4; ++i) f[i] = static_cast<float>(static_cast<double>(v[i]) * scale);
  return floats(f[0], f[1], f[2], f[3]);
}

// Integer forms: the words as given, 0 for the missing ones.
template <int N, typename T>
inline Words integers(const T* v) {
  Words r = {{0, 0, 0, 0}};
  for (int i = 0; i < N; ++i) r.w[i] = static_cast<uint32_t>(static_cast<int32_t>(v[i]));
  return r;
}
template <typename T>
inline Words unsignedIntegers(const T* v) {
  Words r;
  for (int i = 0; i < 4; ++i) r.w[i] = static_cast<uint32_t>(v[i]);
  return r;
}

// Index 0 is a position: the glVertex4fv entry of the table in force.
inline void toPosition(GlContext* gc, const GLfloat* v) {
  const GlProc* table = gc->batch.currentTableHeader ? gc->batch.currentTableHeader : gc->activeDispatch;
  reinterpret_cast<void (*)(const GLfloat*)>(table[kGlSlotVertex4fv])(v);
}

void setCurrentGeneric(GLuint index, const Words& v, const GLfloat* callerArray = nullptr) {
  GlContext* gc = gcCurrent();
  if (index >= kGenericAttributes) {
    gcSetError(GL_INVALID_VALUE);
    return;
  }
  float value[4];
  std::memcpy(value, v.w, sizeof value);
  if (index == 0) {
    toPosition(gc, callerArray ? callerArray : value);
    return;
  }
  const int a = kVcAttrGeneric0 + static_cast<int>(index);
  VertexBatch& b = gc->batch;
  if (b.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  if ((b.consumedMask & (1u << a)) && b.DeferredMode == kDeferredImmediateOpen) {
    const bool same = std::memcmp(value, gc->currentGenericAttribs[index], sizeof value) == 0;
    if (!(b.previousAttributeMask & (1u << a)) && same) return;
    vcFlushBatch(gc);
  }
  vcWriteCurrent(gc, a, value);
}

// The immediate and recording variants. For glVertexAttrib4fv `callerArray`
// is the caller's array: when recording, its page state is taken before its
// words are read, and the record names it; every other form records the
// address of its own converted copy. The integer forms serve every copy:
// outside glBegin/glEnd there is no vertex being built, and the value is the
// current one.
template <bool Recording>
void storeGeneric(GLuint index, const Words& converted, const GLfloat* callerArray) {
  GlContext* gc = gcCurrent();
  if (index >= kGenericAttributes) {
    gcSetError(GL_INVALID_VALUE);
    return;
  }
  uint32_t pageState = 0;
  Words v = converted;
  if (Recording && callerArray) {
    pageState = hwTrackClientRange(callerArray, 16);
    v = copied(callerArray);
  }
  float full[4];
  std::memcpy(full, v.w, sizeof full);
  if (index == 0) {
    toPosition(gc, callerArray ? callerArray : full);
    return;
  }
  const int a = kVcAttrGeneric0 + static_cast<int>(index);
  if (gc->batch.DeferredMode != kDeferredInBegin) {
    vcWriteCurrent(gc, a, full);
    return;
  }
  const int layoutBit = kVcBitGeneric + static_cast<int>(index);
  const bool own = vcWriteAttribute(gc, a, layoutBit, v.w, 4, full, 0, layoutBit, true);
  if (Recording && own) {
    const void* pointer = callerArray ? static_cast<const void*>(callerArray) : static_cast<const void*>(full);
    vcRecordValue(gc->batch, a, layoutBit, pointer, pageState);
  }
}

void writeGeneric(GLuint index, const Words& v, const GLfloat* callerArray = nullptr) {
  storeGeneric<false>(index, v, callerArray);
}
void recordGeneric(GLuint index, const Words& converted, const GLfloat* callerArray = nullptr) {
  storeGeneric<true>(index, converted, callerArray);
}

// The comparing variant: a match only moves the cursor; off the record the
// value is current while the pipeline does not read the attribute, else the
// replay ends and the call is re-issued as glVertexAttrib4fv with the same
// four words. Index 0 is compared as a position by the glVertex4fv entry.
void compareGeneric(GLuint index, const Words& converted, const GLfloat* callerArray = nullptr) {
  if (index >= kGenericAttributes) {
    gcSetError(GL_INVALID_VALUE);
    return;
  }
  const float* values = callerArray ? callerArray : reinterpret_cast<const float*>(converted.w);
  if (index == 0) {
    if (GlContext* gc = gcCurrentContext()) toPosition(gc, values);
    return;
  }
  const uint32_t opcode = kVcOpcodeAttributeBase + static_cast<uint32_t>(kVcBitGeneric) + index;
  const VcStreamRecord* r = vcReplayCursor;
  if (vcRecordMatches<4>(r, vcRecordedVertexData, opcode, values, callerArray)) {
    vcReplayCursor = r + 1;
    return;
  }
  GlContext* gc = gcCurrentContext();
  if (!gc) return;
  const int a = kVcAttrGeneric0 + static_cast<int>(index);
  if (r && r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, opcode);
  } else if (gc->batch.consumedMask & (1u << a)) {
    vcHandleCacheMiss(gc, opcode);
  } else {
    float full[4];
    std::memcpy(full, values, sizeof full);
    vcWriteCurrent(gc, a, full);
    return;
  }
  reinterpret_cast<void (*)(GLuint, const GLfloat*)>(vcTableInForce(gc)[kGlSlotVertexAttrib4fv])(index, values);
}

}  // namespace

// The float and normalised forms of one variant.
#define ZT_GENERIC_FLOAT_FORMS(prefix, body)                                                                   \
  void prefix##VertexAttrib1s(GLuint i, GLshort x) { body(i, fromValues<1>(&x)); }                            \
  void prefix##VertexAttrib1f(GLuint i, GLfloat x) { body(i, fromValues<1>(&x)); }                            \
  void prefix##VertexAttrib1d(GLuint i, GLdouble x) { body(i, fromValues<1>(&x)); }                           \
  void prefix##VertexAttrib2s(GLuint i, GLshort x, GLshort y) { const GLshort v[2] = {x, y}; body(i, fromValues<2>(v)); } \
  void prefix##VertexAttrib2f(GLuint i, GLfloat x, GLfloat y) { const GLfloat v[2] = {x, y}; body(i, fromValues<2>(v)); } \
  void prefix##VertexAttrib2d(GLuint i, GLdouble x, GLdouble y) {                                             \
    const GLdouble v[2] = {x, y};                                                                             \
    body(i, fromValues<2>(v));                                                                                \
  }                                                                                                           \
  void prefix##VertexAttrib3s(GLuint i, GLshort x, GLshort y, GLshort z) {                                    \
    const GLshort v[3] = {x, y, z};                                                                           \
    body(i, fromValues<3>(v));                                                                                \
  }                                                                                                           \
  void prefix##VertexAttrib3f(GLuint i, GLfloat x, GLfloat y, GLfloat z) {                                    \
    const GLfloat v[3] = {x, y, z};                                                                           \
    body(i, fromValues<3>(v));                                                                                \
  }                                                                                                           \
  void prefix##VertexAttrib3d(GLuint i, GLdouble x, GLdouble y, GLdouble z) {                                 \
    const GLdouble v[3] = {x, y, z};                                                                          \
    body(i, fromValues<3>(v));                                                                                \
  }                                                                                                           \
  void prefix##VertexAttrib4s(GLuint i, GLshort x, GLshort y, GLshort z, GLshort w) {                         \
    const GLshort v[4] = {x, y, z, w};                                                                        \
    body(i, fromValues<4>(v));                                                                                \
  }                                                                                                           \
  void prefix##VertexAttrib4f(GLuint i, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {                         \
    const GLfloat v[4] = {x, y, z, w};                                                                        \
    body(i, fromValues<4>(v));                                                                                \
  }                                                                                                           \
  void prefix##VertexAttrib4d(GLuint i, GLdouble x, GLdouble y, GLdouble z, GLdouble w) {                     \
    const GLdouble v[4] = {x, y, z, w};                                                                       \
    body(i, fromValues<4>(v));                                                                                \
  }                                                                                                           \
  void prefix##VertexAttrib1sv(GLuint i, const GLshort* v) { body(i, fromValues<1>(v)); }                     \
  void prefix##VertexAttrib1fv(GLuint i, const GLfloat* v) { body(i, fromValues<1>(v)); }                     \
  void prefix##VertexAttrib1dv(GLuint i, const GLdouble* v) { body(i, fromValues<1>(v)); }                    \
  void prefix##VertexAttrib2sv(GLuint i, const GLshort* v) { body(i, fromValues<2>(v)); }                     \
  void prefix##VertexAttrib2fv(GLuint i, const GLfloat* v) { body(i, fromValues<2>(v)); }                     \
  void prefix##VertexAttrib2dv(GLuint i, const GLdouble* v) { body(i, fromValues<2>(v)); }                    \
  void prefix##VertexAttrib3sv(GLuint i, const GLshort* v) { body(i, fromValues<3>(v)); }                     \
  void prefix##VertexAttrib3fv(GLuint i, const GLfloat* v) { body(i, fromValues<3>(v)); }                     \
  void prefix##VertexAttrib3dv(GLuint i, const GLdouble* v) { body(i, fromValues<3>(v)); }                    \
  void prefix##VertexAttrib4bv(GLuint i, const GLbyte* v) { body(i, fromValues<4>(v)); }                      \
  void prefix##VertexAttrib4sv(GLuint i, const GLshort* v) { body(i, fromValues<4>(v)); }                     \
  void prefix##VertexAttrib4iv(GLuint i, const GLint* v) { body(i, fromValues<4>(v)); }                       \
  void prefix##VertexAttrib4ubv(GLuint i, const GLubyte* v) { body(i, fromValues<4>(v)); }                    \
  void prefix##VertexAttrib4usv(GLuint i, const GLushort* v) { body(i, fromValues<4>(v)); }                   \
  void prefix##VertexAttrib4uiv(GLuint i, const GLuint* v) { body(i, fromValues<4>(v)); }                     \
  void prefix##VertexAttrib4dv(GLuint i, const GLdouble* v) { body(i, fromValues<4>(v)); }                    \
  void prefix##VertexAttrib4Nub(GLuint i, GLubyte x, GLubyte y, GLubyte z, GLubyte w) {                       \
    const GLubyte v[4] = {x, y, z, w};                                                                        \
    body(i, unsignedNormalised(v, kS8));                                                                      \
  }                                                                                                           \
  void prefix##VertexAttrib4Nubv(GLuint i, const GLubyte* v) { body(i, unsignedNormalised(v, kS8)); }         \
  void prefix##VertexAttrib4Nbv(GLuint i, const GLbyte* v) { body(i, signedNormalised(v, kS8)); }             \
  void prefix##VertexAttrib4Nsv(GLuint i, const GLshort* v) { body(i, signedNormalised(v, kS16)); }           \
  void prefix##VertexAttrib4Niv(GLuint i, const GLint* v) { body(i, signedNormalised(v, kS32)); }             \
  void prefix##VertexAttrib4Nusv(GLuint i, const GLushort* v) { body(i, unsignedNormalised(v, kS16)); }       \
  void prefix##VertexAttrib4Nuiv(GLuint i, const GLuint* v) { body(i, unsignedNormalised(v, kS32)); }

ZT_GENERIC_FLOAT_FORMS(im, writeGeneric)
ZT_GENERIC_FLOAT_FORMS(cur, setCurrentGeneric)
ZT_GENERIC_FLOAT_FORMS(rec, recordGeneric)
ZT_GENERIC_FLOAT_FORMS(cmp, compareGeneric)

// glVertexAttrib4fv: the caller's four floats as they are. The recording and
// comparing forms read them only where they need them.
void imVertexAttrib4fv(GLuint i, const GLfloat* v) { writeGeneric(i, copied(v), v); }
void curVertexAttrib4fv(GLuint i, const GLfloat* v) { setCurrentGeneric(i, copied(v), v); }
void recVertexAttrib4fv(GLuint i, const GLfloat* v) { recordGeneric(i, Words{}, v); }
void cmpVertexAttrib4fv(GLuint i, const GLfloat* v) { compareGeneric(i, Words{}, v); }

// The integer forms: one immediate function per size serves the signed and
// the unsigned slot (and glVertexAttribI4iv/I4uiv share imVertexAttrib4fv).
void imVertexAttribI1i(GLuint i, GLint x) { writeGeneric(i, integers<1>(&x)); }
void imVertexAttribI2i(GLuint i, GLint x, GLint y) {
  const GLint v[2] = {x, y};
  writeGeneric(i, integers<2>(v));
}
void imVertexAttribI3i(GLuint i, GLint x, GLint y, GLint z) {
  const GLint v[3] = {x, y, z};
  writeGeneric(i, integers<3>(v));
}
void imVertexAttribI4i(GLuint i, GLint x, GLint y, GLint z, GLint w) {
  const GLint v[4] = {x, y, z, w};
  writeGeneric(i, integers<4>(v));
}
void imVertexAttribI1iv(GLuint i, const GLint* v) { writeGeneric(i, integers<1>(v)); }
void imVertexAttribI2iv(GLuint i, const GLint* v) { writeGeneric(i, integers<2>(v)); }
void imVertexAttribI3iv(GLuint i, const GLint* v) { writeGeneric(i, integers<3>(v)); }
void imVertexAttribI4bv(GLuint i, const GLbyte* v) { writeGeneric(i, integers<4>(v)); }
void imVertexAttribI4sv(GLuint i, const GLshort* v) { writeGeneric(i, integers<4>(v)); }
void imVertexAttribI4ubv(GLuint i, const GLubyte* v) { writeGeneric(i, unsignedIntegers(v)); }
void imVertexAttribI4usv(GLuint i, const GLushort* v) { writeGeneric(i, unsignedIntegers(v)); }

}  // namespace zticd
