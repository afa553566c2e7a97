// The glNormal3 calls: the conversion of each form, the normal of the vertex
// being built, and the current or latched normal outside glBegin/glEnd.
#include <cmath>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Results are compared as bit patterns because float equality would reject a correct NaN (NaN !=
// NaN) and accept 0.0 where -0.0 is due.
uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The integer arrays hold the type's lowest value, its highest value and zero. A component c of n
// bits becomes (2c + 1) / (2^n - 1), so the ends give exactly -1 and 1, but zero doesn't give 0: a
// byte 0 becomes 1/255 (0x3B808081), a short 0 becomes 1/65535, and an int 0 rounds to 2^-32
// (0x2F800000).
const GLbyte kB[3] = {-128, 127, 0};
const GLshort kS[3] = {-32768, 32767, 0};
const GLint kI[3] = {-2147483647 - 1, 2147483647, 0};
// Narrowing to float rounds 0.1 to 0x3DCCCCCD and turns -1e300, which is beyond float range, into
// minus infinity (0xFF800000).
const GLdouble kD[3] = {0.1, -1e300, 2.0};
const GLfloat kF[3] = {0.25f, -0.0f, 8.0f};

// Each call is a lambda without captures, so it converts to a plain function pointer; the vector
// forms can read their arrays only because those are at namespace scope.
const struct {
  const char* name;
  void (*call)();
  uint32_t words[3];
} kForms[] = {
    {"glNormal3b zeros", [] { zticd::glNormal3b(0, 0, 0); }, {0x3B808081, 0x3B808081, 0x3B808081}},
    {"glNormal3bv", [] { zticd::glNormal3bv(kB); }, {0xBF800000, 0x3F800000, 0x3B808081}},
    {"glNormal3s", [] { zticd::glNormal3s(kS[0], kS[1], kS[2]); }, {0xBF800000, 0x3F800000, 0x37800080}},
    {"glNormal3sv", [] { zticd::glNormal3sv(kS); }, {0xBF800000, 0x3F800000, 0x37800080}},
    {"glNormal3i", [] { zticd::glNormal3i(kI[0], kI[1], kI[2]); }, {0xBF800000, 0x3F800000, 0x2F800000}},
    {"glNormal3iv", [] { zticd::glNormal3iv(kI); }, {0xBF800000, 0x3F800000, 0x2F800000}},
    {"glNormal3d", [] { zticd::glNormal3d(kD[0], kD[1], kD[2]); }, {0x3DCCCCCD, 0xFF800000, 0x40000000}},
    {"glNormal3dv", [] { zticd::glNormal3dv(kD); }, {0x3DCCCCCD, 0xFF800000, 0x40000000}},
    {"glNormal3f", [] { zticd::glNormal3f(kF[0], kF[1], kF[2]); }, {0x3E800000, 0x80000000, 0x41000000}},
    {"glNormal3fv", [] { zticd::glNormal3fv(kF); }, {0x3E800000, 0x80000000, 0x41000000}},
    {"glNormal3f NaN and infinities", [] { zticd::glNormal3f(std::nanf(""), INFINITY, -INFINITY); },
     {0x7FC00000, 0x7F800000, 0xFF800000}},
    {"glNormal3d NaN, 1e300, -0.0", [] { zticd::glNormal3d(std::nan(""), 1e300, -0.0); },
     {0x7FC00000, 0x7F800000, 0x80000000}},
};

TEST_F(ImmediateTest, EveryNormalFormConvertsAndStoresItsThreeFloats) {
  GlContext* gc = current();
  for (const auto& f : kForms) {
    SCOPED_TRACE(f.name);
    // Outside glBegin/glEnd with lighting off: the current normal.
    batch().consumedMask = 0x9;
    f.call();
    float got[3];
    zticd::glGetFloatv(GL_CURRENT_NORMAL, got);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bits(got[i]), f.words[i]) << i;
    // With the 0x4 bit clear in consumedMask, the normal goes straight to the current state and
    // nothing stays latched.
    EXPECT_EQ(batch().pendingStateFlags & kGcPendingCurrentNormal, 0);
    // Inside, with normals consumed: the normal of the vertex.
    batch().consumedMask = 0x5;
    zticd::glBegin(GL_POINTS);
    f.call();
    zticd::glVertex3f(1, 2, 3);
    EXPECT_EQ(batch().primitiveLayout, (uint64_t{1} << kVcBitNormal) | (uint64_t{1} << kVcBitPosition3));
    // The normal came before the position, so it takes words 0 to 2 of the vertex.
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(bits(stored(0, i)), f.words[i]) << i;
    zticd::glEnd();
    // Ends the batch, so that the next form's vertex is again vertex 0 for stored().
    zticd::glFlush();
    EXPECT_EQ(takeError(), 0u);
  }
  EXPECT_EQ(gc->activeDispatchOffset, gcDispatchOffset(kDispatchA));
}

TEST_F(ImmediateTest, ANormalOutsideBeginEndIsLatchedWhileNormalsAreConsumed) {
  GlContext* gc = current();
  batch().consumedMask = 0x5;  // lighting
  primitive(GL_TRIANGLES, 3);
  ASSERT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  // Copied by value, since gc->currentNormal itself is compared again after the call.
  const float before[3] = {gc->currentNormal[0], gc->currentNormal[1], gc->currentNormal[2]};
  zticd::glNormal3f(0, 1, 0);
  EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen) << "a kept-open batch is not drawn for a normal";
  EXPECT_EQ(draws(), 0u);
  EXPECT_EQ(batch().pendingStateFlags & kGcPendingCurrentNormal, kGcPendingCurrentNormal);
  EXPECT_EQ(batch().pendingNormal[1], 1.0f);
  EXPECT_EQ(std::memcmp(before, gc->currentNormal, sizeof before), 0) << "the current normal waits";
  // A normal given inside the next primitive replaces the latched one.
  zticd::glBegin(GL_TRIANGLES);
  zticd::glNormal3f(1, 0, 0);
  // The latch is dropped by the glNormal3f itself, before any vertex is given.
  EXPECT_EQ(batch().pendingStateFlags & kGcPendingCurrentNormal, 0);
  zticd::glVertex3f(0, 0, 0);
  zticd::glEnd();
  // A pending display-list batch is drawn before the normal is taken.
  zticd::glFlush();
  batch().DeferredMode = kDeferredListBatch;
  // The counter is compared with its earlier value, as it may already have counted other flushes.
  const int32_t listFlushes = gcNeighbourCalls.flushPendingListBatch;
  batch().consumedMask = 0x9;
  zticd::glNormal3f(0, 0, -1);
  EXPECT_EQ(gcNeighbourCalls.flushPendingListBatch, listFlushes + 1);
  EXPECT_EQ(gc->currentNormal[2], -1.0f);
  // pendingNormal receives the value on this direct path too, so a waiting normal is recognised by
  // kGcPendingCurrentNormal, not by this array.
  EXPECT_EQ(batch().pendingNormal[2], -1.0f);
}

TEST_F(ImmediateTest, ANormalInTheMiddleOfAPrimitiveFollowsTheLayout) {
  GlContext* gc = current();
  batch().consumedMask = 0x5;
  // A known value, so that the normal filled in for the vertex already stored can be recognised
  // below.
  const float current[3] = {0, 0, 1};
  std::memcpy(gc->currentNormal, current, sizeof current);
  primitive(GL_TRIANGLES, 3);
  zticd::glBegin(GL_TRIANGLES);
  zticd::glVertex3f(3, 6, 9);
  zticd::glNormal3f(0, 1, 0);  // appended to the primitive's vertices
  ASSERT_EQ(draws(), 1u) << "the earlier primitive is drawn";
  // Three position words, then three normal words: here the normal sits at words 3 to 5, unlike a
  // normal given before the first vertex.
  EXPECT_EQ(batch().stride, 6u);
  zticd::glVertex3f(4, 8, 12);
  // The earlier primitive's three vertices have left with the draw, so index 0 is now the vertex
  // (3, 6, 9).
  EXPECT_EQ(stored(0, 3), 0.0f);
  EXPECT_EQ(stored(0, 5), 1.0f) << "the earlier vertex took the current normal";
  EXPECT_EQ(stored(1, 4), 1.0f);
  zticd::glNormal3f(0, 0, 2);
  zticd::glNormal3f(0, 0, 3);  // the second for the same vertex wins
  zticd::glVertex3f(5, 10, 15);
  EXPECT_EQ(stored(2, 5), 3.0f);
  zticd::glEnd();
}

}  // namespace
}  // namespace zticd_test
