// The 4x4 matrix and vector routines of the GL state: copy, identity,
// multiply, transpose, the inverse (kept as an inverse transpose), point
// transformation, transformation by a matrix record's inverse, and 3-vector
// normalisation. Plain single precision, no processor-specific variants.
#pragma once

#include <emmintrin.h>

#include "context/records/gc_state_records.h"

namespace zticd {

// Column i of out is a[4i] b0 + a[4i+1] b1 + a[4i+2] b2 + a[4i+3] b3 for the
// columns bk of b, four entries at a time, each sum formed left to right as
// in the scalar expression (no fused multiply-add). The coefficients are
// spread across a register with the integer shuffle, which needs no copy.
// b is read whole first; out may be a or b.
[[gnu::always_inline]] inline void gcMatrixMultiplyColumns(float* out, const float* a, const float* b) {
  const __m128 b0 = _mm_loadu_ps(b), b1 = _mm_loadu_ps(b + 4), b2 = _mm_loadu_ps(b + 8), b3 = _mm_loadu_ps(b + 12);
  for (int i = 0; i < 4; ++i) {
    const __m128i ai = _mm_castps_si128(_mm_loadu_ps(a + 4 * i));
    const __m128 p0 = _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(ai, 0x00)), b0);
    const __m128 p1 = _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(ai, 0x55)), b1);
    const __m128 p2 = _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(ai, 0xAA)), b2);
    const __m128 p3 = _mm_mul_ps(_mm_castsi128_ps(_mm_shuffle_epi32(ai, 0xFF)), b3);
    // Column i of a is read before column i of out is written (out may be a).
    _mm_storeu_ps(out + 4 * i, _mm_add_ps(_mm_add_ps(_mm_add_ps(p0, p1), p2), p3));
  }
}

// The same product for two matrices: m0 := the columns of a applied to m0
// and m1 := the same for m1, each entry formed exactly as
// gcMatrixMultiplyColumns forms it. The coefficients of a are spread once
// for both. a must not overlap m0 or m1.
[[gnu::always_inline]] inline void gcMatrixMultiplyColumnsTwice(float* m0, float* m1, const float* a) {
  const __m128 b0 = _mm_loadu_ps(m0), b1 = _mm_loadu_ps(m0 + 4), b2 = _mm_loadu_ps(m0 + 8), b3 = _mm_loadu_ps(m0 + 12);
  const __m128 c0 = _mm_loadu_ps(m1), c1 = _mm_loadu_ps(m1 + 4), c2 = _mm_loadu_ps(m1 + 8), c3 = _mm_loadu_ps(m1 + 12);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    const __m128i ai = _mm_castps_si128(_mm_loadu_ps(a + 4 * i));
    const __m128 s0 = _mm_castsi128_ps(_mm_shuffle_epi32(ai, 0x00));
    const __m128 s1 = _mm_castsi128_ps(_mm_shuffle_epi32(ai, 0x55));
    const __m128 s2 = _mm_castsi128_ps(_mm_shuffle_epi32(ai, 0xAA));
    const __m128 s3 = _mm_castsi128_ps(_mm_shuffle_epi32(ai, 0xFF));
    _mm_storeu_ps(m0 + 4 * i, _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(s0, b0), _mm_mul_ps(s1, b1)),
                                                    _mm_mul_ps(s2, b2)),
                                         _mm_mul_ps(s3, b3)));
    _mm_storeu_ps(m1 + 4 * i, _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(s0, c0), _mm_mul_ps(s1, c1)),
                                                    _mm_mul_ps(s2, c2)),
                                         _mm_mul_ps(s3, c3)));
  }
}

// Columns 0, 1 and 2 times x, y and z.
[[gnu::always_inline]] inline void gcMatrixScaleColumns(float* m, float x, float y, float z) {
  _mm_storeu_ps(m, _mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(x)));
  _mm_storeu_ps(m + 4, _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(y)));
  _mm_storeu_ps(m + 8, _mm_mul_ps(_mm_loadu_ps(m + 8), _mm_set1_ps(z)));
}

// Column 3 plus ((x column 0 + y column 1) + z column 2), entry by entry in
// that order.
[[gnu::always_inline]] inline void gcMatrixTranslateColumns(float* m, float x, float y, float z) {
  const __m128 moved = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(x), _mm_loadu_ps(m)),
                                             _mm_mul_ps(_mm_set1_ps(y), _mm_loadu_ps(m + 4))),
                                  _mm_mul_ps(_mm_set1_ps(z), _mm_loadu_ps(m + 8)));
  _mm_storeu_ps(m + 12, _mm_add_ps(_mm_loadu_ps(m + 12), moved));
}

// Copies the 16 floats and the kind.
void gcMatrixCopy(GcMatrix* out, const GcMatrix* src);
// The identity, kind MK_IDENTITY.
void gcMatrixIdentity(GcMatrix* m);
// out := b x a in GL terms (a applied first); out may be a or b.
void gcMatrixMultiply(float* out, const float* a, const float* b);
// out := the transpose of src (16 floats); out may be src.
void gcMatrixTranspose(const float* src, float* out);
// out := the transpose of the inverse of src, out's kind := src's kind. A
// singular src leaves out's 16 floats as they were.
void gcMatrixInvert(GcMatrix* out, const GcMatrix* src);
// Copies src, raising every entry of magnitude below 3e-7 (but not 0) to
// 3e-7 with its sign.
void gcMatrixClampTiny(GcMatrix* out, const GcMatrix* src);
// The inverse transpose in double precision from a clamped copy of src, with
// a tiny determinant replaced by 3e-7 (the fall-back of gcMatrixInvert).
void gcMatrixInvertGuarded(const GcMatrix* src, GcMatrix* out);
// out := M . v for a 4-vector; v is read whole before out is written.
void gcTransformPoint4(const float* v, const float* m, float* out);
// out := record.inverseTranspose . v, recomputing a stale inverse first;
// with normalise only the normalised x, y, z are written.
void gcTransformByInverse(GlContext* gc, MatrixRecord* record, const float* v, float* out, bool normalise);
// out := src / |src|; (0, 0, 0) for a zero vector, an exact copy at length 1.
void gcNormalize3(float* out, const float* src);

}  // namespace zticd
