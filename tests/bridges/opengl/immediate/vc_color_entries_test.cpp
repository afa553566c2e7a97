// The glColor forms inside glBegin/glEnd: their conversions, the packed word
// of the byte forms, the current colour when colours are not consumed, the
// mixing of forms inside a primitive, the records of the recording variant
// and the replay checks of the comparing variant.
#include <cmath>

#include "glcore/state_neighbours.h"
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
  zticd::glBegin(GL_POINTS);
  zticd::glColor3f(0.5f, 0.5f, 0.5f);
  zticd::glColor4f(0.25f, 0.25f, 0.25f, 0.25f);
  zticd::glVertex3f(1, 2, 3);
  EXPECT_EQ(batch().streams[kVcAttrColor].components, 4u) << "three floats, then four";
  EXPECT_EQ(batch().stride, 7u);
  EXPECT_EQ(stored(0, 3), 0.25f);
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

// ---- the recording variant ----

const GLfloat kRecordF3[3] = {0.5f, 0.25f, 1.0f};
const GLfloat kRecordF4[4] = {1, 2, 3, 4};
const GLbyte kRecordB3[3] = {1, 2, 3};
const GLbyte kRecordB4[4] = {-128, 0, 0, 127};
const GLubyte kRecordUb3[3] = {9, 8, 7};
const GLubyte kRecordUb4[4] = {1, 2, 3, 4};
const GLshort kRecordS3[3] = {-32768, 0, 32767};
const GLushort kRecordUs3[3] = {0, 1, 65535};
const GLint kRecordI3[3] = {-2147483647 - 1, 0, 2147483647};
const GLuint kRecordUi3[3] = {4294967295u, 0, 1};

// Every form: its record opcode, the words it stores and the pointer its
// record carries (the caller's array for glColor3fv and glColor4fv only).
const struct {
  const char* name;
  void (*call)();
  uint32_t opcode;
  uint32_t words;
  uint32_t expected[4];
  const void* pointer;
} kRecordForms[] = {
    {"glColor3b", [] { zticd::glColor3b(0, 63, 127); }, 1029, 1, {0xFFFF7F01}, nullptr},
    {"glColor3bv", [] { zticd::glColor3bv(kRecordB3); }, 1029, 1, {0xFF070503}, nullptr},
    {"glColor4b", [] { zticd::glColor4b(127, 0, 1, 2); }, 1029, 1, {0x050301FF}, nullptr},
    {"glColor4bv with a negative", [] { zticd::glColor4bv(kRecordB4); }, 1028, 4,
     {0xBF800000, 0x3B808081, 0x3B808081, 0x3F800000}, nullptr},
    {"glColor3ub", [] { zticd::glColor3ub(255, 0, 0); }, 1029, 1, {0xFF0000FF}, nullptr},
    {"glColor3ubv", [] { zticd::glColor3ubv(kRecordUb3); }, 1029, 1, {0xFF070809}, nullptr},
    {"glColor4ub", [] { zticd::glColor4ub(10, 20, 30, 40); }, 1029, 1, {0x281E140A}, nullptr},
    {"glColor4ub as glColor3ub", [] { zticd::glColor4ub(255, 0, 0, 255); }, 1029, 1, {0xFF0000FF}, nullptr},
    {"glColor4ubv", [] { zticd::glColor4ubv(kRecordUb4); }, 1029, 1, {0x04030201}, nullptr},
    {"glColor3f", [] { zticd::glColor3f(0.25f, -0.0f, 2.0f); }, 1027, 3, {0x3E800000, 0x80000000, 0x40000000}, nullptr},
    {"glColor3fv", [] { zticd::glColor3fv(kRecordF3); }, 1027, 3, {0x3F000000, 0x3E800000, 0x3F800000}, kRecordF3},
    {"glColor4f", [] { zticd::glColor4f(1, 2, 3, 4); }, 1028, 4, {0x3F800000, 0x40000000, 0x40400000, 0x40800000},
     nullptr},
    {"glColor4fv", [] { zticd::glColor4fv(kRecordF4); }, 1028, 4,
     {0x3F800000, 0x40000000, 0x40400000, 0x40800000}, kRecordF4},
    {"glColor3d", [] { zticd::glColor3d(0.1, 2, -1); }, 1027, 3, {0x3DCCCCCD, 0x40000000, 0xBF800000}, nullptr},
    {"glColor3dv", [] { zticd::glColor3dv(kD); }, 1027, 3, {0x3DCCCCCD, 0x40000000, 0xBF800000}, nullptr},
    {"glColor4d", [] { zticd::glColor4d(kD[0], kD[1], kD[2], kD[3]); }, 1028, 4,
     {0x3DCCCCCD, 0x40000000, 0xBF800000, 0x3F000000}, nullptr},
    {"glColor4dv", [] { zticd::glColor4dv(kD); }, 1028, 4, {0x3DCCCCCD, 0x40000000, 0xBF800000, 0x3F000000}, nullptr},
    {"glColor3s", [] { zticd::glColor3s(-32768, 0, 32767); }, 1027, 3, {0xBF800000, 0x37800080, 0x3F800000}, nullptr},
    {"glColor3sv", [] { zticd::glColor3sv(kRecordS3); }, 1027, 3, {0xBF800000, 0x37800080, 0x3F800000}, nullptr},
    {"glColor4s", [] { zticd::glColor4s(kS[0], kS[1], kS[2], kS[3]); }, 1028, 4,
     {0x37800080, 0xBF800000, 0x3F800000, 0x384000C0}, nullptr},
    {"glColor4sv", [] { zticd::glColor4sv(kS); }, 1028, 4, {0x37800080, 0xBF800000, 0x3F800000, 0x384000C0}, nullptr},
    {"glColor3us", [] { zticd::glColor3us(0, 1, 65535); }, 1027, 3, {0, 0x37800080, 0x3F800000}, nullptr},
    {"glColor3usv", [] { zticd::glColor3usv(kRecordUs3); }, 1027, 3, {0, 0x37800080, 0x3F800000}, nullptr},
    {"glColor4us", [] { zticd::glColor4us(kUs[0], kUs[1], kUs[2], kUs[3]); }, 1028, 4,
     {0x3F800000, 0, 0x3F000080, 0x37800080}, nullptr},
    {"glColor4usv", [] { zticd::glColor4usv(kUs); }, 1028, 4, {0x3F800000, 0, 0x3F000080, 0x37800080}, nullptr},
    {"glColor3i", [] { zticd::glColor3i(-2147483647 - 1, 0, 2147483647); }, 1027, 3,
     {0xBF800000, 0x2F800000, 0x3F800000}, nullptr},
    {"glColor3iv", [] { zticd::glColor3iv(kRecordI3); }, 1027, 3, {0xBF800000, 0x2F800000, 0x3F800000}, nullptr},
    {"glColor4i", [] { zticd::glColor4i(kI[0], kI[1], kI[2], kI[3]); }, 1028, 4,
     {0xBF800000, 0x3F800000, 0x2F800000, 0x30400000}, nullptr},
    {"glColor4iv", [] { zticd::glColor4iv(kI); }, 1028, 4, {0xBF800000, 0x3F800000, 0x2F800000, 0x30400000}, nullptr},
    {"glColor3ui", [] { zticd::glColor3ui(4294967295u, 0, 1); }, 1027, 3, {0x3F800000, 0, 0x2F800000}, nullptr},
    {"glColor3uiv", [] { zticd::glColor3uiv(kRecordUi3); }, 1027, 3, {0x3F800000, 0, 0x2F800000}, nullptr},
    {"glColor4ui", [] { zticd::glColor4ui(kUi[0], kUi[1], kUi[2], kUi[3]); }, 1028, 4,
     {0x3F800000, 0, 0x3F000000, 0x2F800000}, nullptr},
    {"glColor4uiv", [] { zticd::glColor4uiv(kUi); }, 1028, 4, {0x3F800000, 0, 0x3F000000, 0x2F800000}, nullptr},
};

// A colour laid out before the first vertex and one given twice for the
// second vertex: one record per call, the two of the second vertex at the
// same offset.
TEST_F(ImmediateTest, RecordingColourFormsAppendOneRecordPerStoredColour) {
  current(true);
  ASSERT_EQ(batch().vertexCacheOn, 1);
  for (const auto& f : kRecordForms) {
    SCOPED_TRACE(f.name);
    batch().consumedMask = 0x9;
    zticd::glBegin(GL_POINTS);
    f.call();
    zticd::glVertex3f(1, 2, 3);
    f.call();
    f.call();
    zticd::glVertex3f(4, 5, 6);
    const uint32_t stride = f.words + 3;
    ASSERT_EQ(batch().stride, stride);
    EXPECT_EQ(batch().streams[kVcAttrColor].offset, 0u) << "the first stream of the vertex";
    EXPECT_EQ(batch().signature, (uint64_t{f.opcode - 1024} << 6) | 1) << "colour, then the position";
    const VcStreamRecord* r = batch().recordStart;
    ASSERT_EQ(batch().recordCursor - r, 6);
    const struct {
      uint32_t opcode, offset;
    } expected[6] = {{16, 0}, {f.opcode, 0}, {1025, f.words}, {f.opcode, stride}, {f.opcode, stride},
                     {1025, stride + f.words}};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(r[i].opcode, expected[i].opcode) << i;
      EXPECT_EQ(r[i].offset, expected[i].offset) << i;
    }
    for (int i : {1, 3, 4}) {
      EXPECT_EQ(r[i].pointer, f.pointer) << i;
      EXPECT_EQ(r[i].extra, 0u) << i << ": no page tracking, no page state";
    }
    for (uint32_t v = 0; v < 2; ++v)
      for (uint32_t w = 0; w < f.words; ++w) EXPECT_EQ(batch().vertexStart[v * stride + w], f.expected[w]) << v;
    zticd::glEnd();
    zticd::glFlush();
  }
  EXPECT_EQ(takeError(), 0u);
}

// A colour that does not go into its own stream of the layout records
// nothing: not read per vertex, added to a primitive that has vertices, or
// given in another form than the one laid out.
TEST_F(ImmediateTest, RecordingColourOutsideItsStreamRecordsNothing) {
  GlContext* gc = current(true);
  const struct {
    const char* name;
    uint32_t consumed;
    void (*before)();  // after glBegin
    void (*call)();
    bool uncacheable;  // the batch stops being recorded
  } rows[] = {
      {"colour not read per vertex", 0x1, [] {}, [] { zticd::glColor3f(0.5f, 0.5f, 0.5f); }, false},
      {"first colour after a vertex", 0x9, [] { zticd::glVertex3f(1, 2, 3); },
       [] { zticd::glColor3f(0.5f, 0.5f, 0.5f); }, true},
      {"float colour after packed vertices", 0x9,
       [] {
         zticd::glColor3ub(1, 2, 3);
         zticd::glVertex3f(1, 2, 3);
       },
       [] { zticd::glColor4f(0.5f, 0.5f, 0.5f, 1); }, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    batch().consumedMask = row.consumed;
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(gc->currentColor, white, sizeof white);
    zticd::glBegin(GL_POINTS);
    row.before();
    ASSERT_EQ(batch().recording, 1);
    const ptrdiff_t records = batch().recordCursor - batch().recordStart;
    row.call();
    EXPECT_LE(batch().recordCursor - batch().recordStart, records);
    for (const VcStreamRecord* r = batch().recordStart; r < batch().recordCursor; ++r)
      EXPECT_TRUE(r->opcode < 1027 || r->opcode > 1029) << "a colour record at " << (r - batch().recordStart);
    EXPECT_EQ(batch().recording, row.uncacheable ? 0 : 1);
    if (!row.uncacheable) {
      EXPECT_EQ(gc->currentColor[0], 0.5f);
      EXPECT_EQ(gc->currentColor[3], 1.0f);
      EXPECT_EQ(batch().primitiveLayout, 0u);
    }
    zticd::glEnd();
    zticd::glFlush();
  }
}

// A full record area (its last record kept for the end record) takes no
// more colour records: the batch stops being recorded instead.
TEST_F(ImmediateTest, RecordingColourNeverFillsTheRecordArea) {
  current(true);
  batch().consumedMask = 0x9;
  zticd::glBegin(GL_POINTS);
  zticd::glColor3ub(1, 2, 3);
  zticd::glVertex3f(1, 2, 3);
  // 0xEFF10 bytes of records, of which the last stays free for the end record.
  const size_t limit = 0xEFF10 / sizeof(VcStreamRecord) - 1;
  VcStreamRecord* const area = batch().recordBuffer;
  batch().recordCursor = area + limit - 1;
  zticd::glColor3ub(4, 5, 6);
  EXPECT_EQ(batch().recordCursor, area + limit) << "the last record below the limit";
  EXPECT_EQ(area[limit - 1].opcode, 1029u);
  EXPECT_EQ(batch().recording, 1);
  area[limit].opcode = 0xABCD;
  zticd::glColor3ub(7, 8, 9);
  EXPECT_EQ(batch().recordCursor, area + limit);
  EXPECT_EQ(area[limit].opcode, 0xABCDu) << "nothing written";
  EXPECT_EQ(batch().recording, 0);
  EXPECT_EQ(batch().vertexStart[4], 0xFF090807u) << "the colour itself is stored";
  batch().recordCursor = batch().recordStart + 3;
  zticd::glEnd();
}

// A colour written into its stream of the layout stores exactly the words of
// its form: the stream laid out after it keeps its value.
TEST_F(ImmediateTest, ALaidOutColourWritesOnlyItsOwnWords) {
  current(true);
  const struct {
    const char* name;
    void (*call)();
    uint32_t words;
  } rows[] = {
      {"three floats", [] { zticd::glColor3f(0.5f, 0.5f, 0.5f); }, 3},
      {"four floats", [] { zticd::glColor4f(0.5f, 0.5f, 0.5f, 0.5f); }, 4},
      {"packed", [] { zticd::glColor3ub(1, 2, 3); }, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    batch().consumedMask = 0x109;
    zticd::glBegin(GL_POINTS);
    row.call();
    zticd::glTexCoord2f(7, 8);
    zticd::glVertex3f(1, 2, 3);
    zticd::glTexCoord2f(9, 10);
    row.call();
    zticd::glVertex3f(4, 5, 6);
    ASSERT_EQ(batch().stride, row.words + 5);
    EXPECT_EQ(stored(1, row.words), 9.0f);
    EXPECT_EQ(stored(1, row.words + 1), 10.0f);
    zticd::glEnd();
    zticd::glFlush();
  }
}

// ---- recorded and replayed frames ----

// Three frames of one batch of 36 triangle vertices, each with a packed
// colour and a unit-0 coordinate: frame 1 keys the batch, frame 2 records
// it, frame 3 replays it. Changed in frame 3, a colour or a coordinate
// misses and the batch is drawn with the new value; unchanged (also through
// another form that stores the same word) the kept copy is drawn through the
// entry's buffer.
TEST_F(ImmediateTest, AColouredFrameReplaysAndAChangedColourOrCoordinateIsDrawn) {
  GlContext* gc = current(true);
  ASSERT_EQ(batch().vertexCacheOn, 1);
  batch().consumedOverride = 1;
  batch().consumedOverrideMask = 0x109;  // position, colour, unit 0
  batch().consumedMask = 0x109;
  using Change = void (*)(int i);
  auto frame = [](Change change) {
    zticd::glBegin(GL_TRIANGLES);
    for (int i = 0; i < 36; ++i) {
      if (change && i == 20) {
        change(i);
      } else {
        zticd::glColor4ub(static_cast<GLubyte>(i), static_cast<GLubyte>(2 * i), 7, 255);
        zticd::glTexCoord2f(static_cast<float>(i), 0.5f);
      }
      zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
    }
    zticd::glEnd();
  };
  auto swap = [gc] {
    zticd::glFlush();
    gc->procs.notify(gc, kGcChangeSwap, 1);
  };
  const struct {
    const char* name;
    Change change;
    bool hit;
    uint32_t colour;  // vertex 20's colour word as drawn
    float s, t;       // and its coordinates
  } rows[] = {
      {"unchanged", nullptr, true, 0xFF072814, 20, 0.5f},
      {"the same colour through glColor3ubv",
       [](int i) {
         const GLubyte c[3] = {static_cast<GLubyte>(i), static_cast<GLubyte>(2 * i), 7};
         zticd::glColor3ubv(c);
         zticd::glTexCoord2f(static_cast<float>(i), 0.5f);
       },
       true, 0xFF072814, 20, 0.5f},
      {"another red",
       [](int i) {
         zticd::glColor4ub(99, static_cast<GLubyte>(2 * i), 7, 255);
         zticd::glTexCoord2f(static_cast<float>(i), 0.5f);
       },
       false, 0xFF072863, 20, 0.5f},
      {"another alpha",
       [](int i) {
         zticd::glColor4ub(static_cast<GLubyte>(i), static_cast<GLubyte>(2 * i), 7, 254);
         zticd::glTexCoord2f(static_cast<float>(i), 0.5f);
       },
       false, 0xFE072814, 20, 0.5f},
      {"another t",
       [](int i) {
         zticd::glColor4ub(static_cast<GLubyte>(i), static_cast<GLubyte>(2 * i), 7, 255);
         zticd::glTexCoord2f(static_cast<float>(i), -0.5f);
       },
       false, 0xFF072814, 20, -0.5f},
      {"the coordinate through glMultiTexCoord2fv",
       [](int i) {
         zticd::glColor4ub(static_cast<GLubyte>(i), static_cast<GLubyte>(2 * i), 7, 255);
         const GLfloat st[2] = {static_cast<float>(i), 0.5f};
         zticd::glMultiTexCoord2fv(GL_TEXTURE0, st);
       },
       true, 0xFF072814, 20, 0.5f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    gcResetVertexCache(gc);
    vcStartBatch(gc, batch().vertexCacheAllowed);
    frame(nullptr);
    swap();
    frame(nullptr);
    swap();
    const VcCacheEntry& e = batch().firstCacheBlock->entries[0];
    ASSERT_EQ(e.state, 4u);
    // glBegin, then per vertex a colour (1024 + 5), a coordinate (1024 + 7)
    // and a position (1024 + 1); glEnd and the end record.
    ASSERT_EQ(e.recordBytes / sizeof(VcStreamRecord), 1u + 36 * 3 + 2);
    EXPECT_EQ(e.records[1].opcode, 1029u);
    EXPECT_EQ(e.records[2].opcode, 1031u);
    EXPECT_EQ(e.records[2].offset, 1u);
    EXPECT_EQ(e.records[3].opcode, 1025u);
    EXPECT_EQ(e.records[61].opcode, 1029u);
    EXPECT_EQ(e.records[61].offset, 20u * 6);
    ASSERT_EQ(batch().comparing, 1) << "frame 3 replays";
    const uint32_t before = draws();
    frame(row.change);
    EXPECT_EQ(batch().comparing, row.hit ? 1 : 0);
    swap();
    ASSERT_EQ(draws(), before + 1);
    const VcDrawRecord& d = lastDraw();
    EXPECT_EQ(d.vertexCount, 36u);
    ASSERT_EQ(d.stride, 6u);
    EXPECT_EQ(d.words[20 * 6], row.colour);
    EXPECT_EQ(word(d, 20, 1), row.s);
    EXPECT_EQ(word(d, 20, 2), row.t);
    EXPECT_EQ(d.words[21 * 6], 0xFF072A15u) << "the vertex after it as recorded";
    if (row.hit) EXPECT_EQ(gc->drawDescription.buffers[0].vertexBuffer, e.vertexBuffer) << "the kept buffer";
    EXPECT_EQ(batch().firstCacheBlock->entries[0].state, row.hit ? 4u : 2u) << "a miss keys the entry again";
  }
  EXPECT_EQ(takeError(), 0u);
}

// ---- the comparing variant ----

// Recorded: glColor3f(1, 0, 0) at offset 0, glColor4ub(10, 20, 30, 255) at
// 3, glColor4f(0.5, 0.25, 1, 0) at 4, glColor3fv(0.5, 0.25, 1) at 8,
// glColor3b(-128, 127, 0) at 11, then the end marker.
const uint32_t kReplayData[14] = {0x3F800000, 0,          0,          0xFF1E140A, 0x3F000000,
                                  0x3E800000, 0x3F800000, 0,          0x3F000000, 0x3E800000,
                                  0x3F800000, 0xBF800000, 0x3F800000, 0x3B808081};
const GLfloat kReplayArray[3] = {0.5f, 0.25f, 1.0f};
const VcStreamRecord kReplayRecords[] = {{1027, 0, nullptr, 0},
                                         {1029, 3, nullptr, 0},
                                         {1028, 4, nullptr, 0},
                                         {1027, 8, kReplayArray, 0},
                                         {1027, 11, nullptr, 0},
                                         {kVcOpcodeEndOfBatch, 0, nullptr, 0}};

class ColourReplayTest : public ImmediateTest {
 protected:
  // A replay of the records from `record` on, over the recorded vertex
  // data: a miss then hands back an empty batch.
  void replayAt(int record) {
    batch().recordStart = const_cast<VcStreamRecord*>(kReplayRecords + record);
    batch().cacheEntry = nullptr;
    vcReplayCursor = kReplayRecords + record;
    vcRecordedVertexData = kReplayData;
    batch().comparing = 1;
  }
  void TearDown() override {
    vcReplayCursor = nullptr;
    vcRecordedVertexData = nullptr;
    ImmediateTest::TearDown();
  }
};

// Inside glBegin/glEnd with colour read per vertex: a match only moves the
// cursor; a difference of opcode or of any bit misses, and the call is
// carried out again through the table in force (here the immediate one): the
// colour lands in the batch.
TEST_F(ColourReplayTest, AReplayedColourMatchesItsRecordBitForBitOrMisses) {
  GlContext* gc = current();
  const struct {
    const char* name;
    int record;
    void (*call)();
    bool hit;
    uint32_t words;  // the re-issued colour in the batch
    uint32_t expected[4];
  } rows[] = {
      {"glColor3f as recorded", 0, [] { cmpColor3f(1, 0, 0); }, true, 0, {}},
      {"glColor3d rounding to it", 0, [] { cmpColor3d(1.0, 0.0, 0.0); }, true, 0, {}},
      {"glColor3ui converting to it", 0, [] { cmpColor3ui(4294967295u, 0, 0); }, true, 0, {}},
      {"glColor3f with -0.0", 0, [] { cmpColor3f(1, -0.0f, 0); }, false, 3, {0x3F800000, 0x80000000, 0}},
      {"glColor4f where three floats were recorded", 0, [] { cmpColor4f(1, 0, 0, 1); }, false, 4,
       {0x3F800000, 0, 0, 0x3F800000}},
      {"glColor3ub where floats were recorded", 0, [] { cmpColor3ub(255, 0, 0); }, false, 1, {0xFF0000FF}},
      {"glColor3ub matching a glColor4ub record", 1, [] { cmpColor3ub(10, 20, 30); }, true, 0, {}},
      {"glColor4ubv", 1, [] { const GLubyte c[4] = {10, 20, 30, 255}; cmpColor4ubv(c); }, true, 0, {}},
      {"glColor3ubv reading three bytes", 1, [] { const GLubyte c[4] = {10, 20, 30, 99}; cmpColor3ubv(c); }, true, 0,
       {}},
      {"glColor3b with other bytes", 1, [] { cmpColor3b(5, 10, 15); }, false, 1, {0xFF1F150B}},
      {"glColor4ub with another alpha", 1, [] { cmpColor4ub(10, 20, 30, 254); }, false, 1, {0xFE1E140A}},
      {"glColor4f as recorded", 2, [] { cmpColor4f(0.5f, 0.25f, 1, 0); }, true, 0, {}},
      {"glColor4dv", 2, [] { const GLdouble c[4] = {0.5, 0.25, 1, 0}; cmpColor4dv(c); }, true, 0, {}},
      {"glColor4f with the last bit changed", 2, [] { cmpColor4f(0.5f, 0.25f, 1, 1e-45f); }, false, 4,
       {0x3F000000, 0x3E800000, 0x3F800000, 1}},
      {"glColor4bv with a negative where floats were recorded", 2,
       [] { const GLbyte c[4] = {-128, 0, 0, 127}; cmpColor4bv(c); }, false, 4,
       {0xBF800000, 0x3B808081, 0x3B808081, 0x3F800000}},
      {"glColor3bv with a negative, reading three bytes", 4,
       [] { const GLbyte c[4] = {-128, 127, 0, 5}; cmpColor3bv(c); }, true, 0, {}},
      {"glColor3b negative, other bytes", 4, [] { cmpColor3b(-128, 127, 1); }, false, 3,
       {0xBF800000, 0x3F800000, 0x3C40C0C2}},
      {"glColor3fv the recorded array", 3, [] { cmpColor3fv(kReplayArray); }, true, 0, {}},
      {"glColor3fv another array, same values", 3, [] { const GLfloat c[3] = {0.5f, 0.25f, 1}; cmpColor3fv(c); },
       true, 0, {}},
      {"glColor3fv other values", 3, [] { const GLfloat c[3] = {0.5f, 0.25f, 0.75f}; cmpColor3fv(c); }, false, 3,
       {0x3F000000, 0x3E800000, 0x3F400000}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    batch().consumedMask = 0x9;
    zticd::glBegin(GL_POINTS);
    replayAt(row.record);
    row.call();
    if (row.hit) {
      EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record + 1);
      EXPECT_EQ(batch().comparing, 1);
      EXPECT_EQ(batch().primitiveLayout, 0u) << "nothing stored";
    } else {
      EXPECT_EQ(batch().comparing, 0) << "the miss handling ran";
      ASSERT_EQ(batch().streams[kVcAttrColor].components, row.words);
      for (uint32_t w = 0; w < row.words; ++w) EXPECT_EQ(batch().streams[kVcAttrColor].first[w], row.expected[w]) << w;
    }
    batch().comparing = 0;
    zticd::glEnd();
    zticd::glFlush();
  }
  EXPECT_EQ(gcCurrentContext(), gc);
}

// Where the call does not match and the recording has not ended, the colour
// is taken as a current value without leaving the replay: pending between
// the primitives while colour is read per vertex, current (with its
// material) when it is not. The end marker ends the replay in every case and
// the call is then carried out.
TEST_F(ColourReplayTest, AColourOffTheRecordIsPendingOrCurrentUnlessTheRecordingEnded) {
  GlContext* gc = current();
  gc->enables.colorMaterial = 1;
  gc->lighting.colorMaterialFace = GL_FRONT;
  gc->lighting.colorMaterialMode = GL_AMBIENT_AND_DIFFUSE;
  const float grey[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  const struct {
    const char* name;
    uint32_t consumed;
    bool inBegin;
    int record;
    bool pending, current, reissued;
  } rows[] = {
      {"between primitives, read per vertex", 0x9, false, 0, true, false, false},
      {"inside, not read per vertex", 0x5, true, 0, false, true, false},
      {"between primitives, not read per vertex", 0x5, false, 1, false, true, false},
      {"end marker, inside, not read per vertex", 0x5, true, 5, false, true, true},
      {"end marker, between primitives, read per vertex", 0x9, false, 5, true, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    batch().consumedMask = row.consumed;
    batch().pendingStateFlags = 0;
    std::memcpy(gc->currentColor, grey, sizeof grey);
    std::memcpy(batch().pendingColor, grey, sizeof grey);
    std::memset(&gc->dirty, 0, sizeof gc->dirty);
    if (row.inBegin) zticd::glBegin(GL_POINTS);
    replayAt(row.record);
    cmpColor3ub(0, 255, 0);
    if (!row.reissued) EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record) << "the cursor stays";
    EXPECT_EQ(batch().comparing, row.reissued ? 0 : 1);
    EXPECT_EQ(batch().pendingStateFlags & kGcPendingCurrentColor, row.pending ? kGcPendingCurrentColor : 0);
    const float green[4] = {0, 1, 0, 1};
    EXPECT_EQ(std::memcmp(batch().pendingColor, row.pending ? green : grey, 16), 0);
    EXPECT_EQ(std::memcmp(gc->currentColor, row.current ? green : grey, 16), 0);
    EXPECT_EQ(gc->dirty.gl.words[4] & 0xC00u, row.current ? 0xC00u : 0u) << "the material follows a current colour";
    batch().comparing = 0;
    if (row.inBegin) zticd::glEnd();
    zticd::glFlush();
  }
}

}  // namespace
}  // namespace zticd_test
