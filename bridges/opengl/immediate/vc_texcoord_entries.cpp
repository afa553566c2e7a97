// The texture-coordinate calls (glTexCoord* for unit 0, glMultiTexCoord* for
// units 0-7) in their immediate variant, which writes the vertex being
// built, and their current-value variant, which sets the unit's current
// coordinates outside glBegin/glEnd.
#include <GL/gl.h>
#include <GL/glext.h>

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

template <int N, typename T>
void writeTexCoord(GLenum target, const T* v) {
  GlContext* gc = gcCurrent();
  uint32_t u;
  if (!decodeUnit(gc, target, &u)) return;
  float full[4];
  fullValue<N>(v, full);
  constexpr int k = N < 2 ? 2 : N;  // one coordinate is stored as (s, 0)
  const int unit = static_cast<int>(u);
  const int formBit = (k == 2 ? kVcBitTexCoord2 : k == 3 ? kVcBitTexCoord3 : kVcBitTexCoord4) + unit;
  if (vcWriteLaidOut<k>(gc->batch, kVcAttrTexCoord0 + unit, formBit, reinterpret_cast<const uint32_t*>(full)))
    return;
  const uint64_t all = kVcAttributeBits[kVcAttrTexCoord0 + unit];
  vcWriteAttribute(gc, kVcAttrTexCoord0 + unit, formBit, reinterpret_cast<const uint32_t*>(full), k, full,
                   all & ~bit64(formBit), kVcBitTexCoord4 + unit);
}

template <int N, typename T>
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
    impl<n>(GL_TEXTURE0, a);                                                                           \
  }                                                                                                    \
  void prefix##TexCoord##n##sfx##v(const T* v) { impl<n>(GL_TEXTURE0, v); }                            \
  void prefix##MultiTexCoord##n##sfx(GLenum target, ZT_UNPAREN params) {                               \
    const T a[n] = values;                                                                             \
    impl<n>(target, a);                                                                                \
  }                                                                                                    \
  void prefix##MultiTexCoord##n##sfx##v(GLenum target, const T* v) { impl<n>(target, v); }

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

ZT_TEXCOORD_VARIANT(im, writeTexCoord)
ZT_TEXCOORD_VARIANT(cur, setCurrentTexCoord)

}  // namespace zticd
