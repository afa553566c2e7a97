// The value routines behind the current-matrix queries, and the transform
// state a new context starts with.
#include "bridges/opengl/context/gc_test_support.h"
#include "glcore/matrix_stacks.h"

namespace zticd_test {
namespace {

using namespace zticd;

TEST_F(GlContextTest, CurrentMatrixQueriesReadTheTopOfTheCurrentModesStack) {
  GlContext* gc = create();
  ASSERT_EQ(bindAndMakeCurrent(gc), 1);
  // A new context: modelview selected, identity everywhere, one entry each.
  EXPECT_EQ(gc->transform.matrixMode, static_cast<uint32_t>(GL_MODELVIEW));
  EXPECT_EQ(gc->transform.modelview.depth, 32);
  EXPECT_EQ(gc->transform.projection.depth, 2);
  EXPECT_EQ(gc->transform.program[15].depth, 1);
  EXPECT_EQ(gc->transform.modelview.base->inverseStale, 0);
  EXPECT_EQ(gc->transform.projection.base->inverseStale, 1);
  EXPECT_EQ(gc->transform.modelview.base->composite.kind, 4u);

  zticd::glTranslatef(1.0f, 2.0f, 3.0f);
  zticd::glPushMatrix();
  float out[16];
  gcGetCurrentMatrix(out, gc);
  EXPECT_EQ(out[12], 1.0f);
  EXPECT_EQ(out[14], 3.0f);
  gcGetCurrentMatrixTransposed(out, gc);
  EXPECT_EQ(out[3], 1.0f);
  EXPECT_EQ(out[11], 3.0f);
  EXPECT_EQ(out[12], 0.0f);
  EXPECT_EQ(gcGetCurrentMatrixDepth(gc), 2);

  zticd::glMatrixMode(GL_TEXTURE);
  gc->activeTextureUnit = 8;  // no texture matrix: nothing written, depth 0
  for (float& v : out) v = 7.0f;
  gcGetCurrentMatrix(out, gc);
  gcGetCurrentMatrixTransposed(out, gc);
  EXPECT_EQ(out[0], 7.0f);
  EXPECT_EQ(gcGetCurrentMatrixDepth(gc), 0);
  EXPECT_EQ(gc->errorLatch, static_cast<uint32_t>(GL_INVALID_OPERATION));
  gc->activeTextureUnit = 7;
  EXPECT_EQ(gcGetCurrentMatrixDepth(gc), 1);
  gc->activeTextureUnit = 0;
}

// The kind of current x operand, operand by row and current by column
// (general 0, affine 1, planar 2, axis-aligned 3, identity 4, window
// orthographic 5), and kinds outside the list: an unknown operand gives 0,
// an unknown current kind is lowered like any other.
TEST(MatrixKinds, ProductKindFollowsTheRuleForEveryPair) {
  const uint32_t expected[7][7] = {
      {0, 0, 0, 0, 0, 0, 0},  // general
      {0, 1, 1, 1, 1, 1, 1},  // affine
      {0, 1, 2, 2, 2, 2, 2},  // planar
      {0, 1, 2, 3, 3, 3, 3},  // axis-aligned
      {0, 1, 2, 3, 4, 5, 6},  // identity
      {0, 1, 2, 3, 5, 3, 3},  // window orthographic
      {0, 0, 0, 0, 0, 0, 0},  // unknown
  };
  for (uint32_t operand = 0; operand < 7; ++operand) {
    for (uint32_t current = 0; current < 7; ++current) {
      EXPECT_EQ(gcMatrixProductKind(operand, current), expected[operand][current])
          << "operand " << operand << ", current " << current;
    }
  }
  EXPECT_EQ(gcMatrixProductKind(0xFFFFFFFFu, 4), 0u);
  EXPECT_EQ(gcMatrixProductKind(2, 0xFFFFFFFFu), 2u);
}

}  // namespace
}  // namespace zticd_test
