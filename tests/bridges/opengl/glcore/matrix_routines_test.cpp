// The 4x4 matrix and vector routines against reference results: products in
// place, the inverse transpose with its affine, general, singular and
// guarded paths, point transformation and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "glcore/matrix_routines.h"

namespace zticd {
namespace {

GcMatrix make(std::initializer_list<float> values, uint32_t kind) {
  GcMatrix m = {};
  int i = 0;
  for (float v : values) m.m[i++] = v;
  m.kind = kind;
  return m;
}

void expectNear(const float* actual, const float* expected, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

TEST(MatrixRoutines, MultiplyAppliesTheFirstOperandFirstAndWorksInPlace) {
  // a = translate (1, 2, 3), b = scale (2, 3, 4): out = b x a.
  const GcMatrix a = make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, MK_AXIS_ALIGNED);
  const GcMatrix b = make({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1}, MK_AXIS_ALIGNED);
  const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 6, 12, 1};
  float out[16];
  gcMatrixMultiply(out, a.m, b.m);
  expectNear(out, expected, 0.0f);
  GcMatrix inA = a, inB = b;
  gcMatrixMultiply(inA.m, inA.m, b.m);
  expectNear(inA.m, expected, 0.0f);
  gcMatrixMultiply(inB.m, a.m, inB.m);
  expectNear(inB.m, expected, 0.0f);
  // A general pair, checked against the product written out by hand.
  const float p[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const float q[16] = {2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 1, 0, 1};
  const float pq[16] = {5, 6, 7, 10, 17, 14, 19, 26, 29, 22, 31, 42, 41, 30, 43, 58};  // q x p
  gcMatrixMultiply(out, p, q);
  expectNear(out, pq, 0.0f);
}

// One operand applied to two matrices at once: each result has the bits of
// the column sums formed one by one, left to right, and the signed zeros,
// infinities and not-a-numbers they give.
TEST(MatrixRoutines, ProductOfTwoMatricesByOneOperandKeepsEveryBit) {
  const float inf = INFINITY;
  const struct {
    const char* what;
    float a[16], m0[16], m1[16];
  } cases[] = {
      {"a general pair and its swap",
       {2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 1, 0, 1},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 1, 0, 1}},
      {"a rotation about z with negative zeros onto matrices with negative zeros",
       {0.8660254f, 0.5f, -0.0f, 0, -0.5f, 0.8660254f, 0.0f, 0, -0.0f, 0.0f, 1, 0, 0, 0, 0, 1},
       {-0.0f, 0, 0, 0, 0, -0.0f, -0.0f, 0, -0.0f, -0.0f, -1, 0, -0.0f, -0.0f, -0.0f, 1},
       {1.5f, -0.0f, 0, -0.0f, -0.0f, 1e-40f, 0, 0, 0, 0, 3, 0, 1, 2, 3, 1}},
      {"cancelling sums and an infinity in the second matrix",
       {1, 1, 1, 1, 1, -1, 1, -1, 0, 0, 0, 0, 3, 0, 0, 1},
       {1, -1, 2, -2, 1, 1, -2, 2, -2, 0, 0, 2, 4, 5, 6, 7},
       {inf, 1, 2, 3, -inf, 1, 2, 3, 0, 0, 0, 0, 1, 1, 1, 1}},
      {"sums whose order decides the rounding: (1e8 + 1) - 1e8 is 0, (1e8 - 1e8) + 1 is 1",
       {1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1},
       {1e8f, 1, 0, 0, 1, 1e8f, 0, 0, -1e8f, -1e8f, 0, 0, 0, 0, 1, 1},
       {1e8f, 0, 0, 0, 1, 1, 0, 0, -1e8f, 0, 1, 0, 1, 1e8f, -1e8f, 1}},
  };
  auto bits = [](float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    float expected0[16], expected1[16];
    for (int i = 0; i < 4; ++i) {
      for (int r = 0; r < 4; ++r) {
        const float* a = c.a + 4 * i;
        expected0[4 * i + r] = ((a[0] * c.m0[r] + a[1] * c.m0[4 + r]) + a[2] * c.m0[8 + r]) + a[3] * c.m0[12 + r];
        expected1[4 * i + r] = ((a[0] * c.m1[r] + a[1] * c.m1[4 + r]) + a[2] * c.m1[8 + r]) + a[3] * c.m1[12 + r];
      }
    }
    float m0[16], m1[16];
    std::memcpy(m0, c.m0, sizeof(m0));
    std::memcpy(m1, c.m1, sizeof(m1));
    gcMatrixMultiplyColumnsTwice(m0, m1, c.a);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(bits(m0[i]), bits(expected0[i])) << "first matrix, entry " << i;
      EXPECT_EQ(bits(m1[i]), bits(expected1[i])) << "second matrix, entry " << i;
    }
  }
  // The first case by hand: p x q and q x q in GL terms (the operand q on
  // the right).
  float p[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  float q[16] = {2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 1, 0, 1};
  const float operand[16] = {2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 1, 0, 1};
  const float pq[16] = {11, 14, 17, 20, 44, 48, 52, 56, 19, 22, 25, 28, 18, 20, 22, 24};
  const float qq[16] = {5, 0, 4, 0, 0, 4, 0, 6, 4, 0, 5, 0, 0, 2, 0, 4};
  gcMatrixMultiplyColumnsTwice(p, q, operand);
  expectNear(p, pq, 0.0f);
  expectNear(q, qq, 0.0f);
  // The signed zeros of the second case, both matrices alike. Entry 12 is
  // ((0 x -0 + 0 x 0) + 0 x -0) + 1 x -0 = +0: a product that kept the last
  // column as it was would leave -0 there. Entry 5 sums four -0 to -0.
  GcMatrix zeros = make({-0.0f, 0, 0, 0, 0, -0.0f, -0.0f, 0, -0.0f, -0.0f, -1, 0, -0.0f, -0.0f, -0.0f, 1}, MK_AFFINE);
  GcMatrix other = zeros;
  gcMatrixMultiplyColumnsTwice(zeros.m, other.m, cases[1].a);
  EXPECT_EQ(bits(zeros.m[0]), 0x00000000u);
  EXPECT_EQ(bits(zeros.m[5]), 0x80000000u);
  EXPECT_EQ(bits(zeros.m[10]), 0xBF800000u);
  EXPECT_EQ(bits(zeros.m[12]), 0x00000000u);
  EXPECT_EQ(std::memcmp(zeros.m, other.m, sizeof(zeros.m)), 0);
  // The fourth case: entry 0 of both matrices is ((1e8 + 1) - 1e8) + 0.
  float big[16], small[16];
  std::memcpy(big, cases[3].m0, sizeof(big));
  std::memcpy(small, cases[3].m1, sizeof(small));
  gcMatrixMultiplyColumnsTwice(big, small, cases[3].a);
  EXPECT_EQ(bits(big[0]), 0x00000000u);
  EXPECT_EQ(bits(small[0]), 0x00000000u);
}

TEST(MatrixRoutines, InverseOfAnAffineMatrixKeepsTheTranslationInTheTransposedPlace) {
  const GcMatrix t = make({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, -5, 6, 1}, MK_AXIS_ALIGNED);
  GcMatrix out = {};
  gcMatrixInvert(&out, &t);
  const float expected[16] = {1, 0, 0, -4, 0, 1, 0, 5, 0, 0, 1, -6, 0, 0, 0, 1};
  expectNear(out.m, expected, 0.0f);
  EXPECT_EQ(out.kind, static_cast<uint32_t>(MK_AXIS_ALIGNED));

  // Scale (2, 4, 8) then translate: the inverse transpose of M = T S.
  const GcMatrix ts = make({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1}, MK_AXIS_ALIGNED);
  gcMatrixInvert(&out, &ts);
  const float tsExpected[16] = {0.5f, 0, 0, -0.5f, 0, 0.25f, 0, -0.5f, 0, 0, 0.125f, -0.375f, 0, 0, 0, 1};
  expectNear(out.m, tsExpected, 1e-7f);
}

TEST(MatrixRoutines, GeneralInverseTimesTheMatrixIsTheIdentity) {
  const GcMatrix m = make({2, 1, 0, 0.5f, 0, 3, 1, 0, 1, 0, 4, 1, 0.5f, 1, 2, 3}, MK_GENERAL);
  GcMatrix inverseTranspose = {};
  gcMatrixInvert(&inverseTranspose, &m);
  float inverse[16];
  gcMatrixTranspose(inverseTranspose.m, inverse);
  float product[16];
  gcMatrixMultiply(product, m.m, inverse);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  expectNear(product, identity, 1e-5f);
  EXPECT_EQ(inverseTranspose.kind, static_cast<uint32_t>(MK_GENERAL));
}

TEST(MatrixRoutines, SingularMatricesLeaveTheOutputButCopyTheKind) {
  const struct {
    GcMatrix m;
  } cases[] = {
      {make({1, 2, 0, 0, 2, 4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, MK_AFFINE)},
      {make({1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 0, 0, 1}, MK_GENERAL)},
      {make({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, MK_AXIS_ALIGNED)},
  };
  for (const auto& c : cases) {
    GcMatrix out;
    for (float& v : out.m) v = 42.0f;
    out.kind = 99;
    gcMatrixInvert(&out, &c.m);
    for (float v : out.m) EXPECT_EQ(v, 42.0f);
    EXPECT_EQ(out.kind, c.m.kind);
  }
}

TEST(MatrixRoutines, TinyDeterminantsTakeTheGuardedPath) {
  // Uniform scale by 1e-3: determinant 1e-9, replaced by 3e-7, so the
  // diagonal is 1e-6 / 3e-7, about 3.33, not 1000.
  const GcMatrix s = make({1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1e-3f, 0, 0, 0, 0, 1}, MK_AXIS_ALIGNED);
  GcMatrix out = {};
  gcMatrixInvert(&out, &s);
  EXPECT_NEAR(out.m[0], 3.3333f, 1e-3f);
  EXPECT_NEAR(out.m[5], 3.3333f, 1e-3f);
  EXPECT_NEAR(out.m[10], 3.3333f, 1e-3f);
  EXPECT_EQ(out.m[15], 1.0f);
  // The general form of the same scale goes the same way (4x4 cofactors).
  GcMatrix g = s;
  g.kind = MK_GENERAL;
  gcMatrixInvert(&out, &g);
  EXPECT_NEAR(out.m[0], 1e-6 / 3e-7, 1e-3);
  // Entries below 3e-7 are raised before the guarded inverse.
  GcMatrix clamped;
  const GcMatrix tiny = make({1e-9f, -1e-9f, 0, 3e-7f, -5e-7f, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, MK_GENERAL);
  gcMatrixClampTiny(&clamped, &tiny);
  EXPECT_EQ(clamped.m[0], 3e-7f);
  EXPECT_EQ(clamped.m[1], -3e-7f);
  EXPECT_EQ(clamped.m[2], 0.0f);
  EXPECT_EQ(clamped.m[3], 3e-7f);
  EXPECT_EQ(clamped.m[4], -5e-7f);
  EXPECT_EQ(clamped.kind, static_cast<uint32_t>(MK_GENERAL));
}

TEST(MatrixRoutines, PointTransformReadsTheVectorBeforeWritingAndHonoursW) {
  const float m[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1};
  float v[4] = {1, 1, 1, 1};
  gcTransformPoint4(v, m, v);  // in place
  EXPECT_EQ(v[0], 11.0f);
  EXPECT_EQ(v[1], 22.0f);
  EXPECT_EQ(v[2], 33.0f);
  EXPECT_EQ(v[3], 1.0f);
  const float w2[4] = {1, 1, 1, 2};
  float out[4];
  gcTransformPoint4(w2, m, out);
  EXPECT_EQ(out[0], 21.0f);
  EXPECT_EQ(out[3], 2.0f);
}

TEST(MatrixRoutines, NormaliseHandlesZeroUnitAndGeneralVectors) {
  const struct {
    float in[3];
    float out[3];
    float tolerance;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, 0.0f},
      {{0, 0, 1}, {0, 0, 1}, 0.0f},
      {{0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}, 0.0f},  // length exactly 1 in float: copied
      // Two Newton steps from the bit-pattern estimate: a few parts in 1e6.
      {{3, 4, 0}, {0.59999782f, 0.79999709f, 0}, 1e-7f},
      {{-2, 0, 0}, {-0.99999571f, 0, 0}, 1e-7f},
      {{1e-3f, 2e-3f, 2e-3f}, {1.0f / 3, 2.0f / 3, 2.0f / 3}, 5e-6f},
  };
  for (const auto& c : cases) {
    float out[3] = {9, 9, 9};
    gcNormalize3(out, c.in);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.out[i], c.tolerance) << c.in[0] << " " << i;
  }
}

// The exact results, bit for bit: the sum of squares is formed in extended
// precision and rounded once to float. The last two inputs are vectors whose
// sum rounds differently when formed in double precision (one unit in the
// last place of s), which shows in every output component.
TEST(MatrixRoutines, NormaliseGivesTheseExactBits) {
  const struct {
    float in[3];
    uint32_t out[3];
  } cases[] = {
      {{0x0p+0f, 0x0p+0f, 0x0p+0f}, {0x00000000, 0x00000000, 0x00000000}},
      {{0x0p+0f, 0x0p+0f, 0x1p+0f}, {0x00000000, 0x00000000, 0x3F800000}},
      {{0x0p+0f, 0x0p+0f, 0x1p+1f}, {0x00000000, 0x00000000, 0x3F7FFFB8}},
      {{0x1.8p+1f, 0x1p+2f, 0x0p+0f}, {0x3F199975, 0x3F4CCC9C, 0x00000000}},
      {{-0x1p+1f, 0x0p+0f, 0x0p+0f}, {0xBF7FFFB8, 0x00000000, 0x00000000}},
      {{0x1.0624dep-10f, 0x1.0624dep-9f, 0x1.0624dep-9f}, {0x3EAAAA86, 0x3F2AAA86, 0x3F2AAA86}},
      {{0x1.333334p-2f, 0x1.666666p-1f, 0x1p+0f}, {0x3E7464F1, 0x3F0E9037, 0x3F4BA973}},
      {{0x1p+0f, 0x1.4f8b58p-17f, 0x0p+0f}, {0x3F800000, 0x3727C5AC, 0x00000000}},
      {{-0x0p+0f, 0x0p+0f, -0x1.4p+2f}, {0x80000000, 0x00000000, 0xBF7FFFC3}},
      {{0x1.451p+15f, -0x1.5cad5p-16f, -0x1.9108ccp-19f}, {0x3F7FFFBE, 0xB0094C54, 0xAE9DEA34}},
      {{-0x1.382fa8p-3f, -0x1.66bp+24f, -0x1.888cap-11f}, {0xB1DECFB4, 0xBF7FFFFD, 0xAE0C1573}},
  };
  for (const auto& c : cases) {
    float out[3] = {9, 9, 9};
    gcNormalize3(out, c.in);
    for (int i = 0; i < 3; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &out[i], sizeof(bits));
      EXPECT_EQ(bits, c.out[i]) << std::hexfloat << c.in[0] << " " << c.in[1] << " " << c.in[2] << " component " << i;
    }
  }
}

}  // namespace
}  // namespace zticd
