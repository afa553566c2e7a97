// Matrix stacks and the current-matrix operations through the runtime:
// reference results of rotate, frustum and ortho, the kinds, the modelview
// composite across projection changes, stack limits per mode, and errors.
#include "gl_state_support.h"

namespace {

using zticd::MatrixStack;

using LoadTransposeFn = void(APIENTRY*)(const GLfloat*);

// The rotation axis is normalised with the two-step reciprocal square root,
// good to about 5e-6.
constexpr float kTolerance = 1e-5f;

// Tests read the stacks straight from the context instead of through glGet, because a state query
// flushes an open batch and would disturb the batch and dirty-bit checks made here.
class MatrixTest : public GlStateTest {
 protected:
  // Pass only a mode that names a stack: anything outside the four named cases is taken for a
  // program matrix and used as an index without a range check. GL_TEXTURE follows the active unit,
  // so the answer changes when a test writes activeTextureUnit.
  const MatrixStack& stackOf(GLenum mode) const {
    const zticd::TransformState& t = gc_->transform;
    switch (mode) {
      case GL_MODELVIEW: return t.modelview;
      case GL_PROJECTION: return t.projection;
      case GL_TEXTURE: return t.texture[gc_->activeTextureUnit];
      case GL_COLOR: return t.color;
      // The program matrix modes run from 0x88C0 upwards, so 0x88C5 selects program[5] and 0x88CF
      // selects program[15].
      default: return t.program[mode - 0x88C0];
    }
  }
  const zticd::MatrixRecord& top(GLenum mode) const { return *stackOf(mode).top; }
  // Matrices are column-major as in GL, so entries 12, 13 and 14 hold the translation and entries
  // 3, 7, 11 and 15 form the bottom row. The entry number in a failure message reads the same way.
  static void expectMatrix(const float* actual, const float (&expected)[16]) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], expected[i], kTolerance) << "entry " << i;
  }
  // Compares representations instead of values, so a last-bit rounding difference or a -0 in place
  // of +0 fails. The memcpy reads the float's bits without breaking the aliasing rules.
  static void expectBits(const float* actual, const uint32_t (&expected)[16]) {
    for (int i = 0; i < 16; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &actual[i], sizeof(bits));
      EXPECT_EQ(bits, expected[i]) << "entry " << i;
    }
  }
};

TEST_F(MatrixTest, RotateFrustumAndOrthoGiveTheReferenceMatricesAndKinds) {
  // The axis (0, 0, 2) has length 2 and becomes (0, 0, 1). With cosine 0 and sine 1 the first
  // column is (0, 1, 0, 0) and the second (-1, 0, 0, 0).
  glRotatef(90.0f, 0.0f, 0.0f, 2.0f);  // the axis is normalised
  const float rotZ[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  expectMatrix(top(GL_MODELVIEW).matrix.m, rotZ);
  EXPECT_EQ(top(GL_MODELVIEW).matrix.kind, 2u);  // planar
  glLoadIdentity();
  EXPECT_EQ(top(GL_MODELVIEW).matrix.kind, 4u);
  // A turn about y mixes x with z, so the result no longer keeps z apart from the x-y plane and
  // the kind drops from identity to 1, not to 2 as for the z axis.
  glRotated(30.0, 0.0, 1.0, 0.0);
  EXPECT_EQ(top(GL_MODELVIEW).matrix.kind, 1u);  // affine
  const float c = 0.8660254f, s = 0.5f;
  const float rotY[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  expectMatrix(top(GL_MODELVIEW).matrix.m, rotY);
  // The frustum is multiplied onto the modelview on purpose: its bottom row is no longer 0, 0, 0,
  // 1, which leaves the general kind 0 whichever stack holds it.
  glFrustum(-1, 1, -1, 1, 1, 10);
  EXPECT_EQ(top(GL_MODELVIEW).matrix.kind, 0u);

  glMatrixMode(GL_PROJECTION);
  // An off-centre volume, so that the third column is exercised too: 2n/(r-l) = 2/4 = 0.5,
  // (r+l)/(r-l) = 2/4 = 0.5 in entry 8, -(f+n)/(f-n) = -11/9 in entry 10 and -2fn/(f-n) = -20/9 in
  // entry 14. Bottom and top are symmetric, so entry 9 stays 0.
  glFrustum(-1, 3, -2, 2, 1, 10);
  const float frustum[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, -11.0f / 9, -1, 0, 0, -20.0f / 9, 0};
  expectMatrix(top(GL_PROJECTION).matrix.m, frustum);
  EXPECT_EQ(top(GL_PROJECTION).matrix.kind, 0u);

  // The viewport has to be set before the glOrtho call below, since kind 5 is given for an ortho
  // over 0..64 by 0..32 that matches it. The three variants that follow each break one condition
  // and get the plain axis-aligned kind 3.
  glViewport(0, 0, 64, 32);
  glLoadIdentity();
  glOrtho(0, 64, 0, 32, -1, 1);
  const float ortho[16] = {2.0f / 64, 0, 0, 0, 0, 2.0f / 32, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  expectMatrix(top(GL_PROJECTION).matrix.m, ortho);
  EXPECT_EQ(top(GL_PROJECTION).matrix.kind, 5u);  // window ortho
  // Same arguments, but multiplied onto the previous ortho instead of the identity, so the product
  // is no longer a one-to-one window mapping.
  glOrtho(0, 64, 0, 32, -1, 1);
  EXPECT_EQ(top(GL_PROJECTION).matrix.kind, 3u);
  glLoadIdentity();
  // Here only the depth range differs: near 0.5 instead of -1 is enough to lose the window kind.
  glOrtho(0, 64, 0, 32, 0.5, 1);
  EXPECT_EQ(top(GL_PROJECTION).matrix.kind, 3u);
  glLoadIdentity();
  // A top of 31 against a viewport height of 32: being off by a single row also falls back to kind
  // 3.
  glOrtho(0, 64, 0, 31, -1, 1);
  EXPECT_EQ(top(GL_PROJECTION).matrix.kind, 3u);
}

TEST_F(MatrixTest, ModelviewCompositeFollowsEveryProjectionChange) {
  glMatrixMode(GL_PROJECTION);
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(1, 2, 3);
  // The composite is projection times modelview. Its last column is the projection applied to (1,
  // 2, 3, 1): z = -11/9 * 3 - 20/9 = -53/9 and w = -3.
  const float composite[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -11.0f / 9, -1, 1, 2, -53.0f / 9, -3};
  expectMatrix(top(GL_MODELVIEW).composite.m, composite);
  // The modelview entry records the serial of the projection its composite was built with. Equal
  // serials mean that the composite is current.
  EXPECT_EQ(top(GL_MODELVIEW).projectionSerial, top(GL_PROJECTION).projectionSerial);
  // Both changes land in word 3: a modelview load alone leaves 0x2 there, so the 0x4 comes from
  // the projection.
  EXPECT_TRUE(onlyGlDirty(3, 0x6));

  // A projection pop brings the old matrix back: the composite follows.
  glMatrixMode(GL_PROJECTION);
  // From here on the matrix mode stays GL_PROJECTION, yet the modelview's composite is what gets
  // checked. With an identity projection it must equal the bare translation.
  glPushMatrix();
  glLoadIdentity();
  const float translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  expectMatrix(top(GL_MODELVIEW).composite.m, translated);
  glPopMatrix();
  expectMatrix(top(GL_MODELVIEW).composite.m, composite);
}

// Two modelview entries are live here, so the test can tell what a wrap does to the top entry from
// what it does to the one below it.
TEST_F(MatrixTest, ProjectionSerialsAreRenumberedWhenTheCounterWraps) {
  glTranslatef(1, 2, 3);
  glPushMatrix();
  glScalef(2, 2, 2);
  // Set by hand to one step before the last value, so that the next projection change takes
  // 0xFFFFFFFF and the one after it wraps. The push in between takes no serial, because it copies
  // the one of the entry below.
  gc_->transform.projectionSerialCounter = 0xFFFFFFFEu;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glScalef(3, 3, 3);  // serial 0xFFFFFFFF
  EXPECT_EQ(top(GL_PROJECTION).projectionSerial, 0xFFFFFFFFu);
  glTranslatef(0, 0, 1);  // the counter wraps: projection entries become 1, 2
  EXPECT_EQ(gc_->transform.projection.base[0].projectionSerial, 1u);
  EXPECT_EQ(top(GL_PROJECTION).projectionSerial, 2u);
  EXPECT_EQ(gc_->transform.projectionSerialCounter, 17u);  // one serial per entry of the 16-deep stack
  EXPECT_EQ(top(GL_MODELVIEW).projectionSerial, 2u);
  // Renumbering starts at 1, so serial 0 matches no projection entry. A lower modelview entry
  // therefore cannot be mistaken for current if its old serial happens to be given out again.
  EXPECT_EQ(gc_->transform.modelview.base[0].projectionSerial, 0u);
  // The projection maps z to 3(z + 1) and the modelview scales by 2 before moving by (1, 2, 3).
  // The diagonal is 3 * 2 = 6 and the last column is (3 * 1, 3 * 2, 3 * (3 + 1)) = (3, 6, 12).
  const float scaled[16] = {6, 0, 0, 0, 0, 6, 0, 0, 0, 0, 6, 0, 3, 6, 12, 1};  // P(3, +z) x M(1,2,3; 2)
  expectMatrix(top(GL_MODELVIEW).composite.m, scaled);
  // Pops the projection, not the modelview: the projection is the identity again, so the composite
  // falls back to the modelview matrix itself.
  glPopMatrix();
  const float plain[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  expectMatrix(top(GL_MODELVIEW).composite.m, plain);
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();  // entry 0 kept serial 0: its composite is recomputed
  const float translated[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  expectMatrix(top(GL_MODELVIEW).composite.m, translated);
}

// Each stack is filled, overfilled, emptied and popped once more, and the top pointer is checked
// as well as the error. A failed push must not move it, or the next write would land past the last
// entry.
TEST_F(MatrixTest, EveryStackOverflowsAtItsDepthAndUnderflowsAtItsBase) {
  // 0x88C0 and 0x88CF are the first and the last program matrix, so both ends of that array are
  // covered.
  const struct {
    GLenum mode;
    int depth;  // the back end's limits
  } stacks[] = {{GL_MODELVIEW, 32}, {GL_PROJECTION, 16}, {GL_TEXTURE, 16}, {GL_COLOR, 16}, {0x88C0, 16}, {0x88CF, 16}};
  for (const auto& s : stacks) {
    SCOPED_TRACE(testing::Message() << "mode 0x" << std::hex << s.mode);
    glMatrixMode(s.mode);
    EXPECT_EQ(takeError(), 0u);
    glPopMatrix();
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_UNDERFLOW));
    glTranslatef(5, 0, 0);
    // The base entry already counts towards the depth, hence the start at 1: a stack 32 deep takes
    // 31 pushes and its top then stands 31 above its base.
    for (int i = 1; i < s.depth; ++i) glPushMatrix();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(stackOf(s.mode).top - stackOf(s.mode).base, s.depth - 1);
    EXPECT_EQ(stackOf(s.mode).top->matrix.m[12], 5.0f);  // pushes copy the matrix
    glPushMatrix();
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_OVERFLOW));
    EXPECT_EQ(stackOf(s.mode).top - stackOf(s.mode).base, s.depth - 1);
    for (int i = 1; i < s.depth; ++i) glPopMatrix();
    EXPECT_EQ(takeError(), 0u);
    glPopMatrix();
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_STACK_UNDERFLOW));
    // Takes back the translation by 5 that the balanced pops left in the base entry.
    glLoadIdentity();
  }
}

// Loading equal values must leave the dirty words and the inverse flag alone. This holds for the
// float, the double and the transposed entry point on the modelview.
TEST_F(MatrixTest, ReloadingTheSameModelviewOrProjectionCostsNothing) {
  const float m[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
  glLoadMatrixf(m);
  EXPECT_TRUE(onlyGlDirty(3, 0x2));
  // The values would fit a narrower kind, but a loaded matrix is not examined and gets kind 0.
  EXPECT_EQ(top(GL_MODELVIEW).matrix.kind, 0u);
  EXPECT_EQ(top(GL_MODELVIEW).inverseStale, 1);
  // Cleared by hand, as if the inverse had been computed. If the second load stored its matrix
  // after all, the flag would be 1 again.
  gc_->transform.modelview.top->inverseStale = 0;
  clearDirty();
  openBatch();
  glLoadMatrixf(m);
  EXPECT_TRUE(dirtyClean());
  EXPECT_EQ(top(GL_MODELVIEW).inverseStale, 0);
  // Each value is exactly representable as a float, so converting the doubles gives the same 16
  // entries and the load still counts as a repeat.
  const double md[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1};
  glLoadMatrixd(md);
  EXPECT_TRUE(dirtyClean());

  // The transposed form loads the same matrix from rows.
  auto loadTranspose = proc<LoadTransposeFn>("glLoadTransposeMatrixf");
  // The same matrix written row by row: the translation 4, 5, 6 stands in entries 3, 7 and 11 here
  // and in 12, 13 and 14 of m.
  const float rows[16] = {1, 0, 0, 4, 0, 2, 0, 5, 0, 0, 3, 6, 0, 0, 0, 1};
  loadTranspose(rows);
  EXPECT_TRUE(dirtyClean());
  glMatrixMode(GL_COLOR);
  glLoadMatrixf(m);  // other modes always load; the colour matrix stays general
  EXPECT_EQ(top(GL_COLOR).matrix.m[12], 4.0f);
  glLoadIdentity();
  EXPECT_EQ(top(GL_COLOR).matrix.kind, 4u);
  EXPECT_TRUE(dirtyClean());  // the colour matrix has no dirty bit
}

TEST_F(MatrixTest, BadArgumentsAreRefusedBeforeAnythingChanges) {
  // The table covers a frustum with near 0, with a negative far, and with left = right, bottom =
  // top and near = far, then the three equal pairs for ortho. Ortho has no rule on the sign of
  // near, so its failing rows need an equal pair.
  const struct {
    double l, r, b, t, n, f;
    bool frustum;
  } cases[] = {
      {-1, 1, -1, 1, 0, 10, true}, {-1, 1, -1, 1, 1, -10, true}, {1, 1, -1, 1, 1, 10, true},
      {-1, 1, 2, 2, 1, 10, true},  {-1, 1, -1, 1, 5, 5, true},   {2, 2, 0, 1, 0, 1, false},
      {0, 1, 3, 3, 0, 1, false},   {0, 1, 0, 1, 7, 7, false},
  };
  glMatrixMode(GL_PROJECTION);
  for (const auto& c : cases) {
    // The batch is reopened for each case, so batchOpen() below shows for this call alone that the
    // arguments were checked before the flush.
    openBatch(zticd::kDeferredListBatch);
    if (c.frustum) glFrustum(c.l, c.r, c.b, c.t, c.n, c.f);
    else glOrtho(c.l, c.r, c.b, c.t, c.n, c.f);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    EXPECT_TRUE(batchOpen());  // refused before the flush
    EXPECT_EQ(top(GL_PROJECTION).matrix.kind, 4u);
  }
  openBatch(zticd::kDeferredNone);
  // 0x88D0 is the first value after the last program matrix and 0x1703 the one after GL_TEXTURE.
  // Each refusal must leave the mode at GL_PROJECTION, or the next matrix call would hit another
  // stack.
  for (GLenum mode : {0x88D0u, 0x88DFu, 0x1703u, 0x0u}) {  // GL_MATRIX16_ARB .. 31 name no stack
    glMatrixMode(mode);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
    EXPECT_EQ(gc_->transform.matrixMode, static_cast<uint32_t>(GL_PROJECTION));
  }
  clearDirty();
  // Selecting the mode is done while unit 0 is active. The unit is then changed directly in the
  // context, so the error comes from the matrix calls and not from the mode change.
  glMatrixMode(GL_TEXTURE);
  gc_->activeTextureUnit = 9;  // units 8 and above have no texture matrix
  glLoadIdentity();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  // Two refused calls but one takeError(): GL keeps the first error until it is read, so one
  // GL_INVALID_OPERATION stands for both.
  glTranslatef(1, 0, 0);
  glPushMatrix();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_TRUE(dirtyClean());
  gc_->activeTextureUnit = 1;
  glTranslatef(1, 0, 0);
  // A texture matrix marks the words of its own unit, here unit 1, and the checks below show that
  // unit 0 keeps its identity.
  EXPECT_EQ(gc_->dirty.gl.unitWords[1][0], 0x8u);
  EXPECT_EQ(gc_->transform.texture[1].top->matrix.m[12], 1.0f);
  EXPECT_EQ(gc_->transform.texture[0].top->matrix.m[12], 0.0f);

  // Imitates being between glBegin and glEnd. Both calls are refused there, so the mode stays
  // GL_TEXTURE. The field is put back at the end so that later calls are accepted again.
  gc_->batch.DeferredMode = zticd::kDeferredInBegin;
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc_->transform.matrixMode, static_cast<uint32_t>(GL_TEXTURE));
  gc_->batch.DeferredMode = zticd::kDeferredNone;
}

// The exact bits of rotations on an identity modelview: the axis normalised
// with the two-step reciprocal square root, the sine and cosine of the float
// radians, and the kind from the axis as given.
TEST_F(MatrixTest, RotationsGiveTheseExactBits) {
  // In the 90 degree row the axis of length 2 normalises to slightly under 1: the sine term is
  // 0x3F7FFFB8, about 4.3e-6 short, and the squared z term 0x3F7FFF70 is short by twice that. The
  // zero axis leaves cos 30 on the diagonal and still has kind 2, because x and y are 0. One
  // million degrees is about 17453.29 radians, where floats lie 0.002 apart, so its cosine is
  // 0.17409 and not the 0.17365 of 280 degrees.
  const struct {
    float angle, x, y, z;
    uint32_t kind;
    uint32_t m[16];
  } cases[] = {
      {0x1.ep+4f, 0x0p+0f, 0x0p+0f, 0x1p+0f, 2, {0x3F5DB3D7, 0x3F000000, 0x00000000, 0x00000000, 0xBF000000, 0x3F5DB3D7, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000}},
      {0x1.0a6666p+5f, 0x1.333334p-2f, 0x1p-1f, 0x1p+0f, 1, {0x3F58CA32, 0x3EFC3E51, 0xBE4D30F6, 0x00000000, 0xBEE96C2D, 0x3F5DCF08, 0x3E506F9E, 0x00000000, 0x3E8C3CC4, 0xBDA5ED5C, 0x3F7555B5, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000}},
      {-0x1.6a8p+9f, 0x1p+0f, 0x1.4f8b58p-17f, 0x0p+0f, 1, {0x3F800000, 0x33236F7E, 0x3569F4DE, 0x00000000, 0x33236F7E, 0x3F7F069E, 0xBDB27EA2, 0x00000000, 0xB569F4DE, 0x3DB27EA2, 0x3F7F069E, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000}},
      {0x1.ep+4f, 0x0p+0f, 0x0p+0f, 0x0p+0f, 2, {0x3F5DB3D7, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F5DB3D7, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F5DB3D7, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000}},
      {0x1.e848p+19f, 0x0p+0f, 0x1p+0f, 0x0p+0f, 1, {0x3E3244B0, 0x00000000, 0x3F7C173F, 0x00000000, 0x00000000, 0x3F800000, 0x00000000, 0x00000000, 0xBF7C173F, 0x00000000, 0x3E3244B0, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000}},
      {0x1.68p+6f, 0x0p+0f, 0x0p+0f, 0x1p+1f, 2, {0xB33BBD2E, 0x3F7FFFB8, 0x00000000, 0x00000000, 0xBF7FFFB8, 0xB33BBD2E, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F7FFF70, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000}},
      {0x1.ep+4f, 0x0p+0f, 0x0p+0f, -0x1p+0f, 2, {0x3F5DB3D7, 0xBF000000, 0x00000000, 0x00000000, 0x3F000000, 0x3F5DB3D7, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000}},
      {0x1.451p+15f, -0x1.5cad5p-16f, -0x1.9108ccp-19f, 0x0p+0f, 1, {0x3F763CC1, 0x3E87CC10, 0xBD88D310, 0x00000000, 0x3E87CC10, 0xBF5845DD, 0x3EEDEC27, 0x00000000, 0x3D88D310, 0xBEEDEC27, 0xBF6208E2, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x3F800000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.angle << " about " << c.x << " " << c.y << " " << c.z);
    // Starting from the identity keeps the previous case's rotation, and its rounding, out of the
    // bits.
    glLoadIdentity();
    glRotatef(c.angle, c.x, c.y, c.z);
    EXPECT_EQ(top(GL_MODELVIEW).matrix.kind, c.kind);
    expectBits(top(GL_MODELVIEW).matrix.m, c.m);
  }
}

// A chain of translations, rotations (repeated, and the same angle about
// other axes) and a scale under a perspective projection: the exact bits of
// the modelview and of the composite it carries along.
TEST_F(MatrixTest, AChainOfOperationsGivesTheseExactBits) {
  glMatrixMode(GL_PROJECTION);
  glFrustum(-1, 1, -0.75, 0.75, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(1.0f, 2.0f, -3.0f);
  // The order of the calls is part of the expectation: each one multiplies on the right and
  // rounds, so swapping or merging steps, such as one turn by 60 for two by 30, may change the
  // last bits.
  glRotatef(30, 0, 0, 1);
  glRotatef(30, 0, 0, 1);
  glScalef(1.5f, 0.25f, 3.0f);
  glRotatef(30, 0, 1, 0);
  glRotatef(-47.5f, 0.3f, 0.5f, 1.0f);
  glRotatef(-47.5f, 0.3f, 0.5f, 1.0f);
  // Same angle as the two calls before but with z negated, so a result kept from them by angle
  // alone would show up here as wrong bits.
  glRotatef(-47.5f, 0.3f, 0.5f, -1.0f);
  glTranslatef(-0.1f, 7.0f, 0.3f);
  const uint32_t matrix[16] = {0x3F3B99DF, 0x3F90EAC3, 0x3F8433BD, 0x00000000, 0x3E7D8FB7, 0x3F16F9D5,
                               0xC022A371, 0x00000000, 0xBDD72C9F, 0x3E8AD3D9, 0x3F9B7A40, 0x00000000,
                               0x402839D0, 0x40C31581, 0xC1A4383E, 0x3F800000};
  // The projection has x scale 1, so entries 0, 4, 8 and 12 equal those of the matrix. Its bottom
  // row is 0, 0, -1, 0, so entries 3, 7, 11 and 15 are the matrix's z row with the sign flipped.
  const uint32_t composite[16] = {0x3F3B99DF, 0x3FC13904, 0xBF86DF75, 0xBF8433BD, 0x3E7D8FB7, 0x3F494D1D,
                                  0x4025EC90, 0x4022A371, 0xBDD72C9F, 0x3EB91A76, 0xBF9E9E57, 0xBF9B7A40,
                                  0x402839D0, 0x41020E57, 0x4197602B, 0x41A4383E};
  expectBits(top(GL_MODELVIEW).matrix.m, matrix);
  expectBits(top(GL_MODELVIEW).composite.m, composite);
  EXPECT_EQ(top(GL_MODELVIEW).matrix.kind, 1u);
  EXPECT_EQ(top(GL_MODELVIEW).composite.kind, 0u);
}

// Translations and scales of a general modelview, each entry's sum formed as
// column 3 + ((x column 0 + y column 1) + z column 2): 1 + 2^-24 + 2^-24 is 1
// that way and 1 + 2^-23 the other; the composite follows with its own bits.
TEST_F(MatrixTest, TranslationsAndScalesOfAGeneralMatrixKeepTheirSumOrder) {
  const uint32_t projection[16] = {0x3FC00000, 0, 0x3E000000, 0, 0, 0x40000000, 0, 0,
                                   0x3E800000, 0, 0xBF8295EA, 0xBF800000, 0, 0, 0xC0014AF5, 0};
  // 0x33800000 is 2^-24 and 0x34000000 is 2^-23. These tiny entries in columns 1 and 2 are what
  // makes the order of the additions visible.
  const uint32_t modelview[16] = {0x3F800000, 0x40400000, 0xBF400000, 0, 0x33800000, 0x34000000, 0x3F800000, 0,
                                  0x33800000, 0x34000000, 0xBF800000, 0, 0, 0x3F000000, 0x3E800000, 0x3F800000};
  const struct {
    const char* what;
    // The lambdas capture nothing, so they convert to plain function pointers and the table stays
    // constant data.
    void (*apply)();
    uint32_t matrix[16];
    uint32_t composite[16];
  } cases[] = {
      {"translate 1, 1, 1", [] { glTranslatef(1.0f, 1.0f, 1.0f); },
       {0x3F800000, 0x40400000, 0xBF400000, 0x00000000, 0x33800000, 0x34000000, 0x3F800000, 0x00000000,
        0x33800000, 0x34000000, 0xBF800000, 0x00000000, 0x3F800000, 0x40600000, 0xBF000000, 0x3F800000},
       {0x3FA80000, 0x40C00000, 0x3F63E0DF, 0x3F400000, 0x3E800003, 0x34800000, 0xBF8295EA, 0xBF800000,
        0xBE7FFFFA, 0x34800000, 0x3F8295EA, 0x3F800000, 0x3FB00002, 0x40E00000, 0xBFB14AF4, 0x3F000000}},
      {"translate 0.5, 4, -3", [] { glTranslatef(0.5f, 4.0f, -3.0f); },
       {0x3F800000, 0x40400000, 0xBF400000, 0x00000000, 0x33800000, 0x34000000, 0x3F800000, 0x00000000,
        0x33800000, 0x34000000, 0xBF800000, 0x00000000, 0x3F000001, 0x40000000, 0x40DC0000, 0x3F800000},
       {0x3FA80000, 0x40C00000, 0x3F63E0DF, 0x3F400000, 0x3E800003, 0x34800000, 0xBF8295EA, 0xBF800000,
        0xBE7FFFFA, 0x34800000, 0x3F8295EA, 0x3F800000, 0x401E0000, 0x40800000, 0xC10F8B92, 0xC0DC0000}},
      {"scale 3, 0.5, -2, then translate 1, 1, 1", [] {
         // Scaling column 2 by -2 turns its bottom 0 into -0, the 0x80000000 in the expected
         // matrix, which an ordinary float comparison would accept as 0.
         glScalef(3.0f, 0.5f, -2.0f);
         glTranslatef(1.0f, 1.0f, 1.0f);
       },
       {0x40400000, 0x41100000, 0xC0100000, 0x00000000, 0x33000000, 0x33800000, 0x3F000000, 0x00000000,
        0xB4000000, 0xB4800000, 0x40000000, 0x80000000, 0x40400000, 0x41180000, 0x3F000000, 0x3F800000},
       {0x407C0000, 0x41900000, 0x402AE8A7, 0x40100000, 0x3E000003, 0x34000000, 0xBF0295EA, 0xBF000000,
        0x3EFFFFFA, 0xB5000000, 0xC00295EA, 0xC0000000, 0x40940000, 0x41980000, 0xC009F070, 0xBF000000}},
  };
  float p[16], m[16];
  std::memcpy(p, projection, sizeof(p));
  std::memcpy(m, modelview, sizeof(m));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    glMatrixMode(GL_PROJECTION);
    // Both matrices are loaded again for each case, since apply() changed the modelview and a
    // translation would otherwise build on the previous result.
    glLoadMatrixf(p);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(m);
    c.apply();
    expectBits(top(GL_MODELVIEW).matrix.m, c.matrix);
    expectBits(top(GL_MODELVIEW).composite.m, c.composite);
    EXPECT_EQ(top(GL_MODELVIEW).matrix.kind, 0u);
  }
}

// A modelview push copies the whole record, the derived and scratch
// matrices included; a projection push copies only the matrix, its kind and
// serial, and marks the new entry's inverse stale.
TEST_F(MatrixTest, PushCopiesTheRecordAsEachStackDefines) {
  // Gives each matrix entry a value that tells where it came from: base, plus 100 per matrix, plus
  // the index. A 6215 found later can only be entry 15 of the composite in the record marked with
  // 6000.
  auto mark = [](zticd::MatrixRecord* r, float base) {
    for (int i = 0; i < 16; ++i) {
      r->matrix.m[i] = base + i;
      r->inverseTranspose.m[i] = base + 100 + i;
      r->composite.m[i] = base + 200 + i;
      r->scratchInverse.m[i] = base + 300 + i;
      r->scratchMatrix.m[i] = base + 400 + i;
    }
    r->matrix.kind = 1;
    r->inverseTranspose.kind = 2;
    r->composite.kind = 3;
    r->scratchInverse.kind = 4;
    r->scratchMatrix.kind = 5;
    r->projectionSerial = static_cast<uint32_t>(base);
    r->inverseStale = 0;
  };
  zticd::MatrixRecord* mv = gc_->transform.modelview.top;
  mark(mv, 1000);
  // Replaces the serial 1000 set by mark with that of the current projection, so the invented
  // composite counts as current and has no cause to be recomputed.
  mv->projectionSerial = gc_->transform.projection.top->projectionSerial;
  // The entry above is filled with other values first, so a field the push fails to copy still
  // shows its 5000s.
  mark(mv + 1, 5000);
  glPushMatrix();
  ASSERT_EQ(gc_->transform.modelview.top, mv + 1);
  // Compares the record from its start through the first byte of inverseStale. What lies beyond
  // that is not part of the check.
  EXPECT_EQ(std::memcmp(&mv[0], &mv[1], offsetof(zticd::MatrixRecord, inverseStale) + 1), 0);
  glPopMatrix();

  glMatrixMode(GL_PROJECTION);
  zticd::MatrixRecord* proj = gc_->transform.projection.top;
  mark(proj, 2000);
  mark(proj + 1, 6000);
  glPushMatrix();
  ASSERT_EQ(gc_->transform.projection.top, proj + 1);
  EXPECT_EQ(std::memcmp(&proj[1].matrix, &proj[0].matrix, sizeof(zticd::GcMatrix)), 0);
  EXPECT_EQ(proj[1].projectionSerial, 2000u);
  // The source entry had 0, so the 1 was set by the push and not copied.
  EXPECT_EQ(proj[1].inverseStale, 1);
  // 6100 is 6000 + 100 + 0, the value the new entry held before the push. This and the checks
  // below show that the derived and scratch matrices are left untouched.
  EXPECT_EQ(proj[1].inverseTranspose.m[0], 6100.0f);
  EXPECT_EQ(proj[1].composite.m[15], 6215.0f);
  EXPECT_EQ(proj[1].scratchInverse.kind, 4u);
  EXPECT_EQ(proj[1].scratchMatrix.m[3], 6403.0f);
}

// A pending display-list batch or an open immediate batch is flushed before
// any matrix operation or state query changes or reads state.
TEST_F(MatrixTest, PendingBatchesAreFlushedFirst) {
  // The order matters: the push comes before the pop, so the stack is balanced after each pass and
  // the final error check holds.
  const struct {
    const char* what;
    void (*call)();
  } calls[] = {
      {"push", [] { glPushMatrix(); }},
      {"translate", [] { glTranslatef(1, 2, 3); }},
      {"rotate", [] { glRotatef(30, 0, 0, 1); }},
      {"scale", [] { glScalef(2, 2, 2); }},
      {"pop", [] { glPopMatrix(); }},
      {"depth func", [] { glDepthFunc(GL_LEQUAL); }},
      {"query", [] {
         GLint v = 0;
         glGetIntegerv(GL_DEPTH_FUNC, &v);
       }},
  };
  for (uint32_t mode : {zticd::kDeferredListBatch, zticd::kDeferredImmediateOpen}) {
    for (const auto& c : calls) {
      SCOPED_TRACE(testing::Message() << c.what << " with deferred mode " << mode);
      // Opened again before each call, because the call before has just closed it.
      openBatch(mode);
      c.call();
      EXPECT_FALSE(batchOpen());
    }
  }
  EXPECT_EQ(takeError(), 0u);
}

// A modelview change that finds its dirty bits already set only reads them;
// when the back end has taken the word's bit 0x2 or the summary bit 0x8 of
// word 0, either one, both are set again and the other bits stay.
TEST_F(MatrixTest, ModelviewChangesSetWhicheverOfTheirDirtyBitsWasTaken) {
  // Static, so the captureless lambda in the table can use it.
  static const float kTwice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  const struct {
    const char* what;
    void (*call)();
    bool pops;
  } calls[] = {
      {"translate", [] { glTranslatef(1, 2, 3); }, false},
      {"rotate", [] { glRotatef(30, 0, 0, 1); }, false},
      {"scale", [] { glScalef(2, 2, 2); }, false},
      {"mult", [] { glMultMatrixf(kTwice); }, false},
      {"pop", [] { glPopMatrix(); }, true},
  };
  // The pairs cover both bits missing, either one missing, both present, and the summary bit
  // present beside a foreign bit 0x4. From {0x10, 0x2}, for example, the words must end as 0x18
  // and 0x2.
  const struct {
    uint32_t word0, word3;
  } starts[] = {{0x00, 0x0}, {0x08, 0x0}, {0x10, 0x2}, {0x18, 0x2}, {0x18, 0x4}};
  for (const auto& c : calls) {
    for (const auto& start : starts) {
      SCOPED_TRACE(testing::Message() << c.what << " from word 0 = 0x" << std::hex << start.word0 << ", word 3 = 0x"
                                      << start.word3);
      glPushMatrix();  // the pop case pops this; push sets no dirty bit
      // Comes after the push and before the words are written by hand, so that they hold exactly
      // the start values when the call runs.
      clearDirty();
      gc_->dirty.gl.words[0] = start.word0;
      gc_->dirty.gl.words[3] = start.word3;
      c.call();
      EXPECT_EQ(glWords()[0], start.word0 | 0x8);
      EXPECT_EQ(glWords()[3], start.word3 | 0x2);
      EXPECT_EQ(swWords()[0], 0u);
      // Removes the entry pushed above. The pop case has already done so, and a second pop would
      // underflow.
      if (!c.pops) glPopMatrix();
    }
  }
  EXPECT_EQ(gc_->transform.modelview.top, gc_->transform.modelview.base);
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(MatrixTest, ProgramMatricesMarkTheirBitOfTheChangeMask) {
  glMatrixMode(0x88C0 + 5);
  glScalef(2, 2, 2);
  // Program matrix 5 gives 1 << 5 = 0x20.
  EXPECT_EQ(gc_->dirty.programMatrixMask, 0x20u);
  // Word 0 summarises the other words by position: bit 8 (0x100) stands for word 8, as bit 3 (0x8)
  // does for word 3 in the modelview case.
  EXPECT_TRUE(glWords()[8] == 0x400 && glWords()[0] == 0x100);
  EXPECT_EQ(gc_->transform.program[5].top->matrix.m[0], 2.0f);
  EXPECT_EQ(gc_->transform.program[5].top->inverseStale, 1);
  EXPECT_EQ(gc_->transform.program[4].top->matrix.m[0], 1.0f);
}


// The kind a call leaves on the matrix and the composite (general 0,
// affine 1, planar 2, axis-aligned 3, identity 4): a scale or a
// translation of the identity is axis-aligned, a rotation about z is
// planar and stays so under a scale, on the modelview and on another stack.
TEST_F(MatrixTest, ScalesAndTranslationsLeaveTheKindTheirMatrixHas) {
  const struct {
    const char* what;
    GLenum mode;
    void (*calls)();
    uint32_t matrixKind, compositeKind;
  } cases[] = {
      {"scale of the identity", GL_MODELVIEW, [] { glScalef(2, 3, 4); }, 3, 3},
      {"translation of the identity", GL_MODELVIEW, [] { glTranslatef(1, 2, 3); }, 3, 3},
      {"rotation about z, then a scale", GL_MODELVIEW,
       [] {
         glRotatef(30, 0, 0, 1);
         glScalef(2, 2, 2);
       },
       2, 2},
      {"scale of the identity texture matrix", GL_TEXTURE, [] { glScalef(2, 3, 4); }, 3, 3},
      {"translation of the identity texture matrix", GL_TEXTURE, [] { glTranslatef(1, 2, 3); }, 3, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    glMatrixMode(k.mode);
    glLoadIdentity();
    k.calls();
    EXPECT_EQ(top(k.mode).matrix.kind, k.matrixKind);
    // The projection is the identity here, so the composite has the kind of the modelview. The
    // other stacks carry no composite to check.
    if (k.mode == GL_MODELVIEW) EXPECT_EQ(top(k.mode).composite.kind, k.compositeKind);
    glLoadIdentity();
  }
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace
