// The glColor forms inside glBegin/glEnd: their conversions, the packed word
// of the byte forms, the current colour when colours are not consumed, and
// the mixing of forms inside a primitive.
#include <cmath>

#include "glcore/stub_state_neighbours.h"
#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

const GLshort kS[4] = {0, -32768, 32767, 1};
const GLushort kUs[4] = {65535, 0, 32768, 1};
const GLint kI[4] = {-2147483647 - 1, 2147483647, 0, 1};
const GLuint kUi[4] = {0xFFFFFFFFu, 0, 0x80000000u, 1};
const GLdouble kD[4] = {0.1, 2.0, -1.0, 0.5};

// Float forms: the words of the colour stream of the first vertex.
const struct {
  const char* name;
  void (*call)();
  uint32_t words;  // components in the stream
  uint32_t expected[4];
} kFloatForms[] = {
    {"glColor3f", [] { zticd::glColor3f(0.25f, -0.0f, 2.0f); }, 3, {0x3E800000, 0x80000000, 0x40000000}},
    {"glColor4f NaN and infinities", [] { zticd::glColor4f(std::nanf(""), INFINITY, -INFINITY, -0.0f); }, 4,
     {0x7FC00000, 0x7F800000, 0xFF800000, 0x80000000}},
    {"glColor3d NaN and out-of-range", [] { zticd::glColor3d(1e300, -1e300, std::nan("")); }, 3,
     {0x7F800000, 0xFF800000, 0x7FC00000}},
    {"glColor4fv", [] { const GLfloat c[4] = {1, 2, 3, 4}; zticd::glColor4fv(c); }, 4,
     {0x3F800000, 0x40000000, 0x40400000, 0x40800000}},
    {"glColor3dv", [] { zticd::glColor3dv(kD); }, 3, {0x3DCCCCCD, 0x40000000, 0xBF800000}},
    {"glColor4d", [] { zticd::glColor4d(kD[0], kD[1], kD[2], kD[3]); }, 4, {0x3DCCCCCD, 0x40000000, 0xBF800000, 0x3F000000}},
    {"glColor4dv", [] { zticd::glColor4dv(kD); }, 4, {0x3DCCCCCD, 0x40000000, 0xBF800000, 0x3F000000}},
    {"glColor3fv", [] { static const GLfloat c[3] = {0.5f, 0.25f, 1}; zticd::glColor3fv(c); }, 3,
     {0x3F000000, 0x3E800000, 0x3F800000}},
    {"glColor3s zeros", [] { zticd::glColor3s(0, 0, 0); }, 3, {0x37800080, 0x37800080, 0x37800080}},
    {"glColor4sv", [] { zticd::glColor4sv(kS); }, 4, {0x37800080, 0xBF800000, 0x3F800000, 0x384000C0}},
    {"glColor3us", [] { zticd::glColor3us(65535, 0, 32768); }, 3, {0x3F800000, 0, 0x3F000080}},
    {"glColor3usv", [] { const GLushort c[3] = {65535, 0, 32768}; zticd::glColor3usv(c); }, 3,
     {0x3F800000, 0, 0x3F000080}},
    {"glColor3sv", [] { const GLshort c[3] = {0, -32768, 32767}; zticd::glColor3sv(c); }, 3,
     {0x37800080, 0xBF800000, 0x3F800000}},
    {"glColor3iv", [] { const GLint c[3] = {0, -2147483647 - 1, 2147483647}; zticd::glColor3iv(c); }, 3,
     {0x2F800000, 0xBF800000, 0x3F800000}},
    {"glColor4uiv", [] { zticd::glColor4uiv(kUi); }, 4, {0x3F800000, 0, 0x3F000000, 0x2F800000}},
    {"glColor4usv", [] { zticd::glColor4usv(kUs); }, 4, {0x3F800000, 0, 0x3F000080, 0x37800080}},
    {"glColor3i", [] { zticd::glColor3i(kI[0], kI[1], kI[2]); }, 3, {0xBF800000, 0x3F800000, 0x2F800000}},
    {"glColor4iv", [] { zticd::glColor4iv(kI); }, 4, {0xBF800000, 0x3F800000, 0x2F800000, 0x30400000}},
    {"glColor3uiv", [] { zticd::glColor3uiv(kUi); }, 3, {0x3F800000, 0, 0x3F000000}},
    {"glColor4ui", [] { zticd::glColor4ui(kUi[0], kUi[1], kUi[2], kUi[3]); }, 4, {0x3F800000, 0, 0x3F000000, 0x2F800000}},
    // Negative signed bytes have no byte: the float form of (2c + 1) / 255.
    {"glColor3b with a negative", [] { zticd::glColor3b(-128, 127, 0); }, 3, {0xBF800000, 0x3F800000, 0x3B808081}},
};

// Byte forms: one packed word, red lowest.
const struct {
  const char* name;
  void (*call)();
  uint32_t word;
} kByteForms[] = {
    {"glColor3ub", [] { zticd::glColor3ub(255, 0, 128); }, 0xFF8000FFu},
    {"glColor3ubv", [] { static const GLubyte c[3] = {9, 8, 7}; zticd::glColor3ubv(c); }, 0xFF070809u},
    {"glColor3bv", [] { static const GLbyte c[3] = {0, 1, 2}; zticd::glColor3bv(c); }, 0xFF050301u},
    {"glColor4b", [] { zticd::glColor4b(127, 0, 1, 2); }, 0x050301FFu},
    {"glColor4ubv", [] { const GLubyte c[4] = {1, 2, 3, 4}; zticd::glColor4ubv(c); }, 0x04030201u},
    {"glColor3b", [] { zticd::glColor3b(0, 127, 0); }, 0xFF01FF01u},
    {"glColor4bv", [] { const GLbyte c[4] = {1, 2, 3, 63}; zticd::glColor4bv(c); }, 0x7F070503u},
};

TEST_F(ImmediateTest, EveryColourFormStoresItsConvertedValue) {
  current();
  for (const auto& f : kFloatForms) {
    SCOPED_TRACE(f.name);
    zticd::glBegin(GL_POINTS);
    f.call();
    zticd::glVertex3f(1, 2, 3);
    ASSERT_EQ(batch().streams[kVcAttrColor].components, f.words);
    EXPECT_EQ(batch().stride, f.words + 3);
    for (uint32_t w = 0; w < f.words; ++w) EXPECT_EQ(bits(stored(0, w)), f.expected[w]) << w;
    zticd::glEnd();
    zticd::glFlush();
  }
  for (const auto& f : kByteForms) {
    SCOPED_TRACE(f.name);
    zticd::glBegin(GL_POINTS);
    f.call();
    zticd::glVertex3f(1, 2, 3);
    ASSERT_EQ(batch().streams[kVcAttrColor].components, 1u);
    EXPECT_EQ(batch().primitiveLayout & 0x38u, uint64_t{1} << kVcBitColorPacked);
    EXPECT_EQ(batch().vertexStart[0], f.word);
    zticd::glEnd();
    zticd::glFlush();
  }
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ImmediateTest, AColourThatIsNotConsumedBecomesCurrentWithItsMaterial) {
  GlContext* gc = current();
  gc->enables.colorMaterial = 1;
  gc->lighting.colorMaterialFace = GL_FRONT;
  gc->lighting.colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  std::memset(&gc->dirty, 0, sizeof gc->dirty);
  batch().consumedMask = 0x5;  // lit without colour material tracking in the mask
  zticd::glBegin(GL_POINTS);
  zticd::glColor3ub(255, 0, 128);
  EXPECT_EQ(batch().primitiveLayout, 0u) << "no stream";
  EXPECT_EQ(gc->currentColor[0], 1.0f);
  EXPECT_EQ(gc->currentColor[2], gcUnitFloat255[128]);
  EXPECT_EQ(gc->currentColor[3], 1.0f);
  zticd::glEnd();
  // The material followed the colour: the front diffuse and ambient changed
  // (dirty word 4, 0x400 ambient and 0x800 diffuse).
  EXPECT_EQ(gc->dirty.gl.words[4] & 0xC00u, 0xC00u);
}

TEST_F(ImmediateTest, MixedColourFormsInAPrimitiveFallBackToFourFloats) {
  current();
  // Another form for the same vertex before the first vertex: the batch
  // restarts with the new form.
  zticd::glBegin(GL_POINTS);
  zticd::glColor3ub(255, 0, 0);
  zticd::glColor3f(0.5f, 0.5f, 0.5f);
  zticd::glVertex3f(1, 2, 3);
  EXPECT_EQ(batch().streams[kVcAttrColor].components, 3u);
  EXPECT_EQ(batch().stride, 6u);
  zticd::glEnd();
  zticd::glFlush();
  // Float after two packed vertices: rebuilt, earlier colours as four floats.
  zticd::glBegin(GL_POINTS);
  zticd::glColor4ub(255, 0, 255, 0);
  zticd::glVertex3f(1, 2, 3);
  zticd::glVertex3f(4, 5, 6);
  zticd::glColor3f(0.25f, 0.5f, 0.75f);
  zticd::glVertex3f(7, 8, 9);
  EXPECT_EQ(batch().layoutFixed, 1);
  const float expected[3][4] = {{1, 0, 1, 0}, {1, 0, 1, 0}, {0.25f, 0.5f, 0.75f, 1}};
  for (uint32_t v = 0; v < 3; ++v)
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(stored(v, 4 + w), expected[v][w]) << v << " " << w;
  zticd::glEnd();
}

// Outside glBegin/glEnd: the current colour, or a pending one while the
// pipeline reads colour per vertex.
TEST_F(ImmediateTest, OutsideBeginEndAColourIsCurrentOrPending) {
  GlContext* gc = current();
  const struct {
    const char* name;
    void (*call)();
    uint32_t expected[4];
  } rows[] = {
      {"glColor3ub", [] { zticd::glColor3ub(255, 0, 0); }, {0x3F800000, 0, 0, 0x3F800000}},
      {"glColor3b", [] { zticd::glColor3b(127, 0, 0); }, {0x3F800000, 0x3B808081, 0x3B808081, 0x3F800000}},
      {"glColor4bv with a negative", [] { const GLbyte c[4] = {-128, 0, 0, 127}; zticd::glColor4bv(c); },
       {0xBF800000, 0x3B808081, 0x3B808081, 0x3F800000}},
      {"glColor3us", [] { zticd::glColor3us(65535, 0, 0); }, {0x3F800000, 0, 0, 0x3F800000}},
      {"glColor3uiv", [] { const GLuint c[3] = {0xFFFFFFFFu, 0, 0}; zticd::glColor3uiv(c); },
       {0x3F800000, 0, 0, 0x3F800000}},
      {"glColor3i zeros", [] { zticd::glColor3i(0, 0, 0); }, {0x2F800000, 0x2F800000, 0x2F800000, 0x3F800000}},
      {"glColor4d", [] { zticd::glColor4d(0.1, 2, -1, 0.5); }, {0x3DCCCCCD, 0x40000000, 0xBF800000, 0x3F000000}},
      {"glColor4f", [] { zticd::glColor4f(0.25f, -0.0f, 1, 0); }, {0x3E800000, 0x80000000, 0x3F800000, 0}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Colour read per vertex: pending; the query applies it first.
    batch().consumedMask = 0x9;
    const float before[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    std::memcpy(gc->currentColor, before, sizeof before);
    r.call();
    EXPECT_EQ(std::memcmp(gc->currentColor, before, sizeof before), 0);
    EXPECT_EQ(batch().pendingStateFlags & kGcPendingCurrentColor, kGcPendingCurrentColor);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(batch().pendingColor[i]), r.expected[i]) << i;
    float got[4];
    zticd::glGetFloatv(GL_CURRENT_COLOR, got);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(gc->currentColor[i]), r.expected[i]) << i;
    // Colour not read per vertex: current at once.
    batch().consumedMask = 0x5;
    std::memcpy(gc->currentColor, before, sizeof before);
    r.call();
    EXPECT_EQ(batch().pendingStateFlags & kGcPendingCurrentColor, 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(bits(gc->currentColor[i]), r.expected[i]) << i;
      EXPECT_EQ(bits(batch().pendingColor[i]), r.expected[i]) << i;
    }
  }
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(ImmediateTest, OutsideBeginEndColourMaterialFollowsOnlyADirectColour) {
  GlContext* gc = current();
  gc->enables.colorMaterial = 1;
  gc->lighting.colorMaterialFace = GL_FRONT;
  gc->lighting.colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  batch().consumedMask = 0xD;  // colour read per vertex: deferred
  std::memset(&gc->dirty, 0, sizeof gc->dirty);
  zticd::glColor3f(1, 0, 0);
  EXPECT_EQ(gc->dirty.gl.words[4] & 0xC00u, 0u);
  batch().consumedMask = 0x5;
  zticd::glColor3f(0, 1, 0);
  EXPECT_EQ(gc->dirty.gl.words[4] & 0xC00u, 0xC00u);
  // A pending display-list batch is drawn before the colour is stored; a
  // kept-open immediate batch is not.
  batch().DeferredMode = kDeferredListBatch;
  const int32_t listFlushes = gcNeighbourCalls.flushPendingListBatch;
  zticd::glColor3f(0, 0, 1);
  EXPECT_EQ(gcNeighbourCalls.flushPendingListBatch, listFlushes + 1);
  EXPECT_EQ(gc->currentColor[2], 1.0f);
  primitive(GL_TRIANGLES, 3);
  zticd::glColor3f(1, 1, 0);
  EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  EXPECT_EQ(draws(), 0u);
}

}  // namespace
}  // namespace zticd_test
