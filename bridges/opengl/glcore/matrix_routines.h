// The 4x4 matrix and vector routines of the GL state: copy, identity,
// multiply, transpose, the inverse (kept as an inverse transpose), point
// transformation, transformation by a matrix record's inverse, and 3-vector
// normalisation. Plain single precision, no processor-specific variants.
#pragma once

#include "context/records/gc_state_records.h"

namespace zticd {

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
