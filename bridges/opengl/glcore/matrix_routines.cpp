#include "glcore/matrix_routines.h"

#include <cmath>
#include <cstring>

#include "context/gl_context.h"

namespace zticd {

namespace {

constexpr double kTinyDeterminant = 3e-7;
constexpr float kTinyEntry = 3e-7f;

// Element (row r, column c) of a column-major matrix.
template <typename T>
inline T at(const T* m, int r, int c) {
  return m[4 * c + r];
}

template <typename T>
T det3(T a, T b, T c, T d, T e, T f, T g, T h, T i) {
  return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Cofactors of the upper 3x3 block; returns its determinant.
template <typename T>
T cofactors3(const T* m, T cof[3][3]) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      int r0 = r == 0 ? 1 : 0, r1 = r == 2 ? 1 : 2;
      int c0 = c == 0 ? 1 : 0, c1 = c == 2 ? 1 : 2;
      T minor = at(m, r0, c0) * at(m, r1, c1) - at(m, r0, c1) * at(m, r1, c0);
      cof[r][c] = ((r + c) & 1) ? -minor : minor;
    }
  }
  return at(m, 0, 0) * cof[0][0] + at(m, 0, 1) * cof[0][1] + at(m, 0, 2) * cof[0][2];
}

// Cofactors of the whole 4x4 matrix; returns its determinant.
template <typename T>
T cofactors4(const T* m, T cof[4][4]) {
  for (int r = 0; r < 4; ++r) {
    int rs[3];
    for (int k = 0, n = 0; k < 4; ++k)
      if (k != r) rs[n++] = k;
    for (int c = 0; c < 4; ++c) {
      int cs[3];
      for (int k = 0, n = 0; k < 4; ++k)
        if (k != c) cs[n++] = k;
      T minor = det3(at(m, rs[0], cs[0]), at(m, rs[0], cs[1]), at(m, rs[0], cs[2]), at(m, rs[1], cs[0]),
                     at(m, rs[1], cs[1]), at(m, rs[1], cs[2]), at(m, rs[2], cs[0]), at(m, rs[2], cs[1]),
                     at(m, rs[2], cs[2]));
      cof[r][c] = ((r + c) & 1) ? -minor : minor;
    }
  }
  return at(m, 0, 0) * cof[0][0] + at(m, 0, 1) * cof[0][1] + at(m, 0, 2) * cof[0][2] + at(m, 0, 3) * cof[0][3];
}

// Writes the affine inverse transpose: the 3x3 cofactors over the
// determinant, and the inverse's translation in entries 3, 7 and 11.
template <typename T>
void writeAffine(float* out, const T cof[3][3], T det, const T* t) {
  T inv[16];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) inv[4 * c + r] = cof[r][c] / det;
  for (int r = 0; r < 3; ++r) {
    out[4 * r] = static_cast<float>(inv[4 * r]);
    out[4 * r + 1] = static_cast<float>(inv[4 * r + 1]);
    out[4 * r + 2] = static_cast<float>(inv[4 * r + 2]);
  }
  for (int r = 0; r < 3; ++r)
    out[4 * r + 3] = static_cast<float>(-(t[0] * inv[4 * r] + t[1] * inv[4 * r + 1] + t[2] * inv[4 * r + 2]));
  out[12] = out[13] = out[14] = 0.0f;
  out[15] = 1.0f;
}

template <typename T>
void writeGeneral(float* out, const T cof[4][4], T det) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[4 * c + r] = static_cast<float>(cof[r][c] / det);
}

// a + b in double precision when that sum is exact (Knuth's two-sum: the
// rounding error is 0); false when it is not, or not a finite number.
inline bool exactSum(double a, double b, double* sum) {
  const double s = a + b;
  const double bPart = s - a;
  const double aPart = s - bPart;
  *sum = s;
  return (a - aPart) + (b - bPart) == 0.0;
}

// x^2 + y^2 + z^2 formed in extended precision, rounded to float. The
// squares of floats are exact in double precision; when both sums are exact
// there too, the extended sum is the same exact value and one rounding to
// float gives the same result, so only the rest take the x87 unit.
inline float sumOfSquares(float x, float y, float z) {
  const double xx = static_cast<double>(x) * x, yy = static_cast<double>(y) * y, zz = static_cast<double>(z) * z;
  double xy, xyz;
  if (exactSum(xx, yy, &xy) && exactSum(xy, zz, &xyz)) return static_cast<float>(xyz);
  const long double xl = x, yl = y, zl = z;
  return static_cast<float>(xl * xl + yl * yl + zl * zl);
}

// Not tiny: at least 3e-7 in magnitude, or not a number.
inline bool largeEnough(double det) { return !(std::fabs(det) < kTinyDeterminant); }

}  // namespace

void gcMatrixCopy(GcMatrix* out, const GcMatrix* src) { std::memcpy(out, src, sizeof(GcMatrix)); }

void gcMatrixIdentity(GcMatrix* m) {
  std::memset(m->m, 0, sizeof(m->m));
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
  m->kind = MK_IDENTITY;
}

void gcMatrixMultiply(float* out, const float* a, const float* b) { gcMatrixMultiplyColumns(out, a, b); }

void gcMatrixTranspose(const float* src, float* out) {
  float t[16];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t[4 * r + c] = src[4 * c + r];
  std::memcpy(out, t, sizeof(t));
}

void gcMatrixClampTiny(GcMatrix* out, const GcMatrix* src) {
  for (int i = 0; i < 16; ++i) {
    float x = src->m[i];
    if (x > 0.0f && x < kTinyEntry) x = kTinyEntry;
    else if (x < 0.0f && x > -kTinyEntry) x = -kTinyEntry;
    out->m[i] = x;
  }
  out->kind = src->kind;
}

void gcMatrixInvertGuarded(const GcMatrix* src, GcMatrix* out) {
  GcMatrix clamped;
  gcMatrixClampTiny(&clamped, src);
  double m[16];
  for (int i = 0; i < 16; ++i) m[i] = clamped.m[i];
  if (src->kind != MK_GENERAL) {
    double cof[3][3];
    double det = cofactors3(m, cof);
    if (det == 0.0) return;
    if (std::fabs(det) < kTinyDeterminant) det = std::copysign(kTinyDeterminant, det);
    writeAffine(out->m, cof, det, m + 12);
  } else {
    double cof[4][4];
    double det = cofactors4(m, cof);
    if (det == 0.0) return;
    if (std::fabs(det) < kTinyDeterminant) det = std::copysign(kTinyDeterminant, det);
    writeGeneral(out->m, cof, det);
  }
}

void gcMatrixInvert(GcMatrix* out, const GcMatrix* src) {
  out->kind = src->kind;
  if (src->kind != MK_GENERAL) {
    float cof[3][3];
    float det = cofactors3(src->m, cof);
    if (det == 0.0f) return;
    if (largeEnough(det)) {
      writeAffine(out->m, cof, det, src->m + 12);
      return;
    }
  } else {
    float cof[4][4];
    float det = cofactors4(src->m, cof);
    if (det == 0.0f) return;
    if (largeEnough(det)) {
      writeGeneral(out->m, cof, det);
      return;
    }
  }
  gcMatrixInvertGuarded(src, out);
}

void gcTransformPoint4(const float* v, const float* m, float* out) {
  const float x = v[0], y = v[1], z = v[2], w = v[3];
  float r[4];
  for (int j = 0; j < 4; ++j) {
    float s = m[j] * x + m[4 + j] * y + m[8 + j] * z;
    r[j] = w == 1.0f ? s + m[12 + j] : s + m[12 + j] * w;
  }
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
  out[3] = r[3];
}

void gcTransformByInverse(GlContext* gc, MatrixRecord* record, const float* v, float* out, bool normalise) {
  if (record->inverseStale) {
    gc->transform.matrixInvert(&record->inverseTranspose, &record->matrix);
    record->inverseStale = 0;
  }
  if (!normalise) {
    gcTransformPoint4(v, record->inverseTranspose.m, out);
    return;
  }
  float t[4];
  gcTransformPoint4(v, record->inverseTranspose.m, t);
  gcNormalize3(out, t);
}

void gcNormalize3(float* out, const float* src) {
  const float x = src[0], y = src[1], z = src[2];
  const float s = sumOfSquares(x, y, z);
  if (s <= 0.0f) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  if (s == 1.0f) {
    out[0] = x;
    out[1] = y;
    out[2] = z;
    return;
  }
  uint32_t bits;
  std::memcpy(&bits, &s, sizeof(bits));
  bits = 0x5F375A00u - (bits >> 1);
  float y0;
  std::memcpy(&y0, &bits, sizeof(y0));
  const float f = y0 * (s * y0);
  const float g = 3.0f - f;
  const float r = (12.0f - g * (f * g)) * (g * (y0 * 0.0625f));
  out[0] = x * r;
  out[1] = y * r;
  out[2] = z * r;
}

}  // namespace zticd
