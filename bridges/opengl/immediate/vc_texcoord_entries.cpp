// The texture-coordinate calls (glTexCoord* for unit 0, glMultiTexCoord* for
// units 0-7) in their immediate variant, which writes the vertex being
// built; their recording variant, which does the same and records every
// value stored in the unit's own stream for the vertex cache; their
// comparing variant, which only checks a replayed call against its record;
// and their current-value variant, which sets the unit's current
// coordinates outside glBegin/glEnd.
#include <GL/gl.h>
#include <GL/glext.h>

#include <type_traits>

#include "immediate/stub_immediate_neighbours.h"
#include "immediate/vc_value_records.h"
#include "immediate/vertex_batch.h"

namespace zticd {

namespace {

constexpr uint64_t bit64(int n) { return uint64_t{1} << n; }
constexpr uint32_t kLastUnit = 7;

inline float cv(GLdouble x) { return static_cast<float>(x); }
inline float cv(GLfloat x) { return x; }
inline float cv(GLint x) { return static_cast<float>(x); }
inline float cv(GLshort x) { return static_cast<float>(x); }

// The unit of a target; false (with GL_INVALID_ENUM when no error is
// pending) outside GL_TEXTURE0 .. GL_TEXTURE7.
inline bool decodeUnit(GlContext* gc, GLenum target, uint32_t* unit) {
  *unit = target - GL_TEXTURE0;
  if (*unit <= kLastUnit) return true;
  gcSetContextError(gc, GL_INVALID_ENUM);
  return false;
}

// The call's value with the defaults t = 0, r = 0, q = 1.
template <int N, typename T>
inline void fullValue(const T* v, float out[4]) {
  out[0] = 0.0f;
  out[1] = 0.0f;
  out[2] = 0.0f;
  out[3] = 1.0f;
  for (int i = 0; i < N; ++i) out[i] = cv(v[i]);
}

enum Variant { kImmediate, kRecording };

// The words a call stores: one coordinate is stored as (s, 0).
template <int N>
constexpr int kStoredWords = N < 2 ? 2 : N;

template <int N>
constexpr int formBitOf(int unit) {
  return (kStoredWords<N> == 2 ? kVcBitTexCoord2 : kStoredWords<N> == 3 ? kVcBitTexCoord3 : kVcBitTexCoord4) + unit;
}

// Whether a form passes the caller's array as the very words it stores: the
// float vectors of two to four coordinates.
template <int N, bool Vector, typename T>
constexpr bool kClientArray = Vector && std::is_same_v<T, GLfloat> && N >= 2;

template <Variant V, int N, bool Vector, typename T>
void writeTexCoord(GLenum target, const T* v) {
  GlContext* gc = gcCurrent();
  uint32_t u;
  if (!decodeUnit(gc, target, &u)) return;
  constexpr bool client = kClientArray<N, Vector, T>;
  // The page-state word of the caller's array is taken before it is read.
  uint32_t pageState = 0;
  if constexpr (V == kRecording && client) pageState = hwTrackClientRange(v, N * 4);
  float full[4];
  fullValue<N>(v, full);
  constexpr int k = kStoredWords<N>;
  const int unit = static_cast<int>(u);
  const int a = kVcAttrTexCoord0 + unit;
  const int formBit = formBitOf<N>(unit);
  bool own = vcWriteLaidOut<k>(gc->batch, a, formBit, reinterpret_cast<const uint32_t*>(full));
  if (!own) {
    const uint64_t all = kVcAttributeBits[a];
    own = vcWriteAttribute(gc, a, formBit, reinterpret_cast<const uint32_t*>(full), k, full, all & ~bit64(formBit),
                           kVcBitTexCoord4 + unit);
  }
  if (V == kRecording && own) {
    const void* pointer = client ? static_cast<const void*>(v) : static_cast<const void*>(full);
    vcRecordValue(gc->batch, a, formBit, pointer, pageState);
  }
}

// Plain: a glTexCoord form (unit 0), else a glMultiTexCoord form.
template <int N, bool Vector, bool Plain, typename T>
void immediateTexCoord(GLenum target, const T* v) {
  writeTexCoord<kImmediate, N, Vector>(target, v);
}
template <int N, bool Vector, bool Plain, typename T>
void recordTexCoord(GLenum target, const T* v) {
  writeTexCoord<kRecording, N, Vector>(target, v);
}

// The comparing variant. glTexCoord2fv, which the replay may also reach
// without the entry stubs, is re-issued through its own slot with the
// caller's pointer.
template <int N, bool Vector, bool Plain, typename T>
void compareTexCoord(GLenum target, const T* v) {
  const uint32_t u = target - GL_TEXTURE0;
  if (u > kLastUnit) {
    if (GlContext* gc = gcCurrentContext()) gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  constexpr bool client = kClientArray<N, Vector, T>;
  constexpr int w = kStoredWords<N>;
  float full[4];
  const float* values;
  if constexpr (client) {
    values = v;
  } else {
    fullValue<N>(v, full);
    values = full;
  }
  const uint32_t opcode = kVcOpcodeAttributeBase + static_cast<uint32_t>(formBitOf<N>(static_cast<int>(u)));
  const VcStreamRecord* r = vcReplayCursor;
  if (vcRecordMatches<w>(r, vcRecordedVertexData, opcode, values, client ? v : nullptr)) {
    vcReplayCursor = r + 1;
    return;
  }
  GlContext* gc = gcCurrentContext();
  if (!gc) return;
  const int a = kVcAttrTexCoord0 + static_cast<int>(u);
  if (r && r->opcode == kVcOpcodeEndOfBatch) {
    vcFinishReplay(gc, opcode);
  } else if (gc->batch.consumedMask & (1u << a)) {
    vcHandleCacheMiss(gc, opcode);
  } else {
    // A unit the pipeline does not read: its current value, the replay going on.
    if constexpr (client) fullValue<N>(v, full);
    vcWriteCurrent(gc, a, full);
    return;
  }
  const GlProc* table = vcTableInForce(gc);
  if constexpr (Plain && client && N == 2) {
    reinterpret_cast<void (*)(const GLfloat*)>(table[kGlSlotTexCoord2fv])(v);
  } else {
    constexpr int slot = w == 2 ? kGlSlotMultiTexCoord2fv : w == 3 ? kGlSlotMultiTexCoord3fv : kGlSlotMultiTexCoord4fv;
    reinterpret_cast<void (*)(GLenum, const GLfloat*)>(table[slot])(target, values);
  }
}

template <int N, bool Vector, bool Plain, typename T>
void setCurrentTexCoord(GLenum target, const T* v) {
  GlContext* gc = gcCurrent();
  uint32_t u;
  if (!decodeUnit(gc, target, &u)) return;
  float value[4];
  fullValue<N>(v, value);
  const int a = kVcAttrTexCoord0 + static_cast<int>(u);
  VertexBatch& b = gc->batch;
  if (b.DeferredMode == kDeferredListBatch) dlFlushPendingBatch(gc);
  if ((b.consumedMask & (1u << a)) && b.DeferredMode == kDeferredImmediateOpen) {
    const float* current = gc->currentTexCoords[u];
    const bool same = value[0] == current[0] && value[1] == current[1] && value[2] == current[2] &&
                      value[3] == current[3];
    if (!(b.previousAttributeMask & (1u << a)) && same) return;
    vcFlushBatch(gc);
  }
  vcWriteCurrent(gc, a, value);
}

}  // namespace

// The 16 forms of one component count in one variant.
#define ZT_TEXCOORD_FORMS(prefix, impl, n, T, sfx, params, values)                                     \
  void prefix##TexCoord##n##sfx params {                                                               \
    const T a[n] = values;                                                                             \
    impl<n, false, true>(GL_TEXTURE0, a);                                                                    \
  }                                                                                                    \
  void prefix##TexCoord##n##sfx##v(const T* v) { impl<n, true, true>(GL_TEXTURE0, v); }                      \
  void prefix##MultiTexCoord##n##sfx(GLenum target, ZT_UNPAREN params) {                               \
    const T a[n] = values;                                                                             \
    impl<n, false, false>(target, a);                                                                         \
  }                                                                                                    \
  void prefix##MultiTexCoord##n##sfx##v(GLenum target, const T* v) { impl<n, true, false>(target, v); }

#define ZT_UNPAREN(...) __VA_ARGS__

#define ZT_TEXCOORD_TYPE(prefix, impl, T, sfx)                                                    \
  ZT_TEXCOORD_FORMS(prefix, impl, 1, T, sfx, (T s), {s})                                          \
  ZT_TEXCOORD_FORMS(prefix, impl, 2, T, sfx, (T s, T t), ZT_BRACE(s, t))                          \
  ZT_TEXCOORD_FORMS(prefix, impl, 3, T, sfx, (T s, T t, T r), ZT_BRACE(s, t, r))                  \
  ZT_TEXCOORD_FORMS(prefix, impl, 4, T, sfx, (T s, T t, T r, T q), ZT_BRACE(s, t, r, q))

#define ZT_BRACE(...) {__VA_ARGS__}

#define ZT_TEXCOORD_VARIANT(prefix, impl)        \
  ZT_TEXCOORD_TYPE(prefix, impl, GLdouble, d)    \
  ZT_TEXCOORD_TYPE(prefix, impl, GLfloat, f)     \
  ZT_TEXCOORD_TYPE(prefix, impl, GLint, i)       \
  ZT_TEXCOORD_TYPE(prefix, impl, GLshort, s)

ZT_TEXCOORD_VARIANT(im, immediateTexCoord)
ZT_TEXCOORD_VARIANT(rec, recordTexCoord)
ZT_TEXCOORD_VARIANT(cur, setCurrentTexCoord)
ZT_TEXCOORD_VARIANT(cmp, compareTexCoord)

}  // namespace zticd
