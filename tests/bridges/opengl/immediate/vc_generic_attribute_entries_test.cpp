// The generic vertex-attribute calls: the four words each form makes, index
// 0 as the position, the index check, the integer forms in every copy, the
// write into the vertex being built and the kept-open batch outside
// glBegin/glEnd.
#include <cmath>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The normalised form maps a signed value c to (2c + 1) / 255: -128 gives -1, 127 gives 1, 0 gives
// 1/255 (0x3B808081) and 1 gives 3/255 (0x3C40C0C2). Zero therefore does not stay zero.
const GLbyte kB[4] = {-128, 127, 0, 1};
// With the divisor 65535 the normalised words are again (2c + 1) / 65535: 0 gives 1/65535 and 2
// gives 5/65535 (0x38A000A0).
const GLshort kSh[4] = {-32768, 32767, 0, 2};
// The smallest int is written as a difference because 2147483648 does not fit an int literal.
// 16777217 is 2^24 + 1, which no float holds: the plain form rounds it to 2^24 (0x4B800000), while
// the normalised word 0x3C000001 comes out only if the full integer enters the division.
const GLint kIn[4] = {-2147483647 - 1, 2147483647, 0, 16777217};
const GLubyte kUb[4] = {0, 128, 255, 1};
// Unsigned normalised forms divide by the largest value, so 32768 gives 32768/65535, slightly
// above one half (0x3F000080).
const GLushort kUs[4] = {0, 65535, 32768, 1};
// The plain conversion of 0xFFFFFFFF rounds up to 2^32 (0x4F800000); normalised it is exactly 1.
const GLuint kUi[4] = {0xFFFFFFFFu, 0x80000000u, 0, 1};
// 1e300 is beyond the float range and is expected as +infinity (0x7F800000). The shorter vector
// forms read a prefix of this array, and glVertexAttrib2dv starts at its second element.
const GLdouble kDb[4] = {0.1, -2.5, 1e300, 4};

// One call with fixed arguments and the words it must produce. The calls are lambdas without
// captures, since only those convert to a plain function pointer; the attribute index stays a
// parameter so that a row serves several attributes.
struct Form {
  const char* name;
  void (*call)(GLuint index);
  // All four words are listed even for short forms: a float form fills y and z with 0 and w with
  // 1.0 (0x3F800000), an integer form fills every missing word with 0.
  uint32_t words[4];  // as float bit patterns unless the form is an integer one
};

// Float and normalised forms: the words they store for attribute 2.
const Form kFloatForms[] = {
    {"glVertexAttrib1f", [](GLuint i) { zticd::glVertexAttrib1f(i, 5.0f); }, {0x40A00000, 0, 0, 0x3F800000}},
    {"glVertexAttrib1d", [](GLuint i) { zticd::glVertexAttrib1d(i, 5.0); }, {0x40A00000, 0, 0, 0x3F800000}},
    {"glVertexAttrib1s", [](GLuint i) { zticd::glVertexAttrib1s(i, -2); }, {0xC0000000, 0, 0, 0x3F800000}},
    {"glVertexAttrib4f NaN, infinities, -0.0",
     [](GLuint i) { zticd::glVertexAttrib4f(i, std::nanf(""), INFINITY, -INFINITY, -0.0f); },
     {0x7FC00000, 0x7F800000, 0xFF800000, 0x80000000}},
    {"glVertexAttrib3d NaN, -1e300, -0.0", [](GLuint i) { zticd::glVertexAttrib3d(i, std::nan(""), -1e300, -0.0); },
     {0x7FC00000, 0xFF800000, 0x80000000, 0x3F800000}},
    {"glVertexAttrib2sv", [](GLuint i) { static const GLshort v[2] = {1, -1}; zticd::glVertexAttrib2sv(i, v); },
     {0x3F800000, 0xBF800000, 0, 0x3F800000}},
    {"glVertexAttrib3fv", [](GLuint i) { static const GLfloat v[3] = {1, 2, 3}; zticd::glVertexAttrib3fv(i, v); },
     {0x3F800000, 0x40000000, 0x40400000, 0x3F800000}},
    {"glVertexAttrib3s", [](GLuint i) { zticd::glVertexAttrib3s(i, 1, 2, 3); },
     {0x3F800000, 0x40000000, 0x40400000, 0x3F800000}},
    {"glVertexAttrib2d", [](GLuint i) { zticd::glVertexAttrib2d(i, 0.1, -2.5); },
     {0x3DCCCCCD, 0xC0200000, 0, 0x3F800000}},
    {"glVertexAttrib4dv", [](GLuint i) { zticd::glVertexAttrib4dv(i, kDb); },
     {0x3DCCCCCD, 0xC0200000, 0x7F800000, 0x40800000}},
    {"glVertexAttrib4bv", [](GLuint i) { zticd::glVertexAttrib4bv(i, kB); },
     {0xC3000000, 0x42FE0000, 0, 0x3F800000}},
    {"glVertexAttrib4iv", [](GLuint i) { zticd::glVertexAttrib4iv(i, kIn); },
     {0xCF000000, 0x4F000000, 0, 0x4B800000}},
    {"glVertexAttrib4uiv", [](GLuint i) { zticd::glVertexAttrib4uiv(i, kUi); },
     {0x4F800000, 0x4F000000, 0, 0x3F800000}},
    {"glVertexAttrib4ubv", [](GLuint i) { zticd::glVertexAttrib4ubv(i, kUb); },
     {0, 0x43000000, 0x437F0000, 0x3F800000}},
    {"glVertexAttrib4sv", [](GLuint i) { zticd::glVertexAttrib4sv(i, kSh); },
     {0xC7000000, 0x46FFFE00, 0, 0x40000000}},
    {"glVertexAttrib4fv", [](GLuint i) { static const GLfloat v[4] = {1, 2, 3, 4}; zticd::glVertexAttrib4fv(i, v); },
     {0x3F800000, 0x40000000, 0x40400000, 0x40800000}},
    {"glVertexAttrib4usv", [](GLuint i) { zticd::glVertexAttrib4usv(i, kUs); },
     {0, 0x477FFF00, 0x47000000, 0x3F800000}},
    {"glVertexAttrib4Nub", [](GLuint i) { zticd::glVertexAttrib4Nub(i, 0, 128, 255, 1); },
     {0, 0x3F008081, 0x3F800000, 0x3B808081}},
    {"glVertexAttrib4Nubv", [](GLuint i) { zticd::glVertexAttrib4Nubv(i, kUb); },
     {0, 0x3F008081, 0x3F800000, 0x3B808081}},
    {"glVertexAttrib4Nbv", [](GLuint i) { zticd::glVertexAttrib4Nbv(i, kB); },
     {0xBF800000, 0x3F800000, 0x3B808081, 0x3C40C0C2}},
    {"glVertexAttrib4Nsv", [](GLuint i) { zticd::glVertexAttrib4Nsv(i, kSh); },
     {0xBF800000, 0x3F800000, 0x37800080, 0x38A000A0}},
    {"glVertexAttrib4Niv", [](GLuint i) { zticd::glVertexAttrib4Niv(i, kIn); },
     {0xBF800000, 0x3F800000, 0x2F800000, 0x3C000001}},
    {"glVertexAttrib4Nusv", [](GLuint i) { zticd::glVertexAttrib4Nusv(i, kUs); },
     {0, 0x3F800000, 0x3F000080, 0x37800080}},
    {"glVertexAttrib4Nuiv", [](GLuint i) { zticd::glVertexAttrib4Nuiv(i, kUi); },
     {0x3F800000, 0x3F000000, 0, 0x2F800000}},
    {"glVertexAttrib1sv", [](GLuint i) { static const GLshort v[1] = {-2}; zticd::glVertexAttrib1sv(i, v); },
     {0xC0000000, 0, 0, 0x3F800000}},
    {"glVertexAttrib1fv", [](GLuint i) { static const GLfloat v[1] = {5}; zticd::glVertexAttrib1fv(i, v); },
     {0x40A00000, 0, 0, 0x3F800000}},
    {"glVertexAttrib1dv", [](GLuint i) { zticd::glVertexAttrib1dv(i, kDb); }, {0x3DCCCCCD, 0, 0, 0x3F800000}},
    {"glVertexAttrib2s", [](GLuint i) { zticd::glVertexAttrib2s(i, 3, -4); }, {0x40400000, 0xC0800000, 0, 0x3F800000}},
    {"glVertexAttrib2f", [](GLuint i) { zticd::glVertexAttrib2f(i, 0.5f, -0.0f); },
     {0x3F000000, 0x80000000, 0, 0x3F800000}},
    {"glVertexAttrib2fv", [](GLuint i) { static const GLfloat v[2] = {1, 2}; zticd::glVertexAttrib2fv(i, v); },
     {0x3F800000, 0x40000000, 0, 0x3F800000}},
    {"glVertexAttrib2dv", [](GLuint i) { zticd::glVertexAttrib2dv(i, kDb + 1); }, {0xC0200000, 0x7F800000, 0, 0x3F800000}},
    {"glVertexAttrib3f", [](GLuint i) { zticd::glVertexAttrib3f(i, 1, 2, 3); },
     {0x3F800000, 0x40000000, 0x40400000, 0x3F800000}},
    {"glVertexAttrib3dv", [](GLuint i) { zticd::glVertexAttrib3dv(i, kDb); },
     {0x3DCCCCCD, 0xC0200000, 0x7F800000, 0x3F800000}},
    {"glVertexAttrib3sv", [](GLuint i) { static const GLshort v[3] = {1, -1, 0}; zticd::glVertexAttrib3sv(i, v); },
     {0x3F800000, 0xBF800000, 0, 0x3F800000}},
    {"glVertexAttrib4s", [](GLuint i) { zticd::glVertexAttrib4s(i, 1, 2, 3, 4); },
     {0x3F800000, 0x40000000, 0x40400000, 0x40800000}},
    {"glVertexAttrib4d", [](GLuint i) { zticd::glVertexAttrib4d(i, 0.1, -2.5, 1e300, 4); },
     {0x3DCCCCCD, 0xC0200000, 0x7F800000, 0x40800000}},
};
constexpr size_t kFloatFormCount = sizeof kFloatForms / sizeof kFloatForms[0];
// genericFrame gives vertex i the form at index i for 36 vertices, so a shorter table would be
// read past its end and a longer one would leave forms unreplayed. Changing the count means
// changing the frame, its checks and the expected record count too.
static_assert(kFloatFormCount == 36, "every float and normalised form");

// Integer forms: raw words, 0 for the missing ones.
const Form kIntegerForms[] = {
    {"glVertexAttribI1i", [](GLuint i) { zticd::glVertexAttribI1i(i, 5); }, {5, 0, 0, 0}},
    {"glVertexAttribI2iv", [](GLuint i) { static const GLint v[2] = {-3, 4}; zticd::glVertexAttribI2iv(i, v); },
     {0xFFFFFFFD, 4, 0, 0}},
    {"glVertexAttribI3iv", [](GLuint i) { static const GLint v[3] = {1, 2, 3}; zticd::glVertexAttribI3iv(i, v); },
     {1, 2, 3, 0}},
    {"glVertexAttribI3ui", [](GLuint i) { zticd::glVertexAttribI3ui(i, 7, 8, 0xFFFFFFFFu); }, {7, 8, 0xFFFFFFFF, 0}},
    {"glVertexAttribI2ui", [](GLuint i) { zticd::glVertexAttribI2ui(i, 7, 0xFFFFFFFFu); }, {7, 0xFFFFFFFF, 0, 0}},
    {"glVertexAttribI4bv", [](GLuint i) { zticd::glVertexAttribI4bv(i, kB); }, {0xFFFFFF80, 127, 0, 1}},
    {"glVertexAttribI4ubv", [](GLuint i) {
       // 0xFF has to arrive as 255, not as -1: unsigned bytes are widened with zeros, whereas
       // glVertexAttribI4bv extends the sign (-128 becomes 0xFFFFFF80).
       const GLubyte v[4] = {0xFF, 1, 2, 3};
       zticd::glVertexAttribI4ubv(i, v);
     }, {255, 1, 2, 3}},
    {"glVertexAttribI4sv", [](GLuint i) { zticd::glVertexAttribI4sv(i, kSh); }, {0xFFFF8000, 32767, 0, 2}},
    {"glVertexAttribI4usv", [](GLuint i) { zticd::glVertexAttribI4usv(i, kUs); }, {0, 65535, 32768, 1}},
    {"glVertexAttribI4iv", [](GLuint i) {
       // 0x7F800001 is a NaN pattern when read as a float, so this row shows that the word is
       // carried over unchanged and not converted as a number.
       const GLint v[4] = {-1, 2, 0x7F800001, 4};
       zticd::glVertexAttribI4iv(i, v);
     }, {0xFFFFFFFF, 2, 0x7F800001, 4}},
};

// Adds a bitwise check of the current generic attributes to the shared fixture; GenericReplayTest
// builds on it in turn.
class GenericAttributeTest : public ImmediateTest {
 protected:
  // Compares the stored floats as raw words, because the tables hold NaNs, signed zeros and plain
  // integers, for which a float comparison would fail or pass wrongly. The reference to an array
  // of four makes the compiler reject a shorter list.
  void expectCurrent(GLuint index, const uint32_t (&words)[4]) {
    uint32_t got[4];
    std::memcpy(got, gc_->currentGenericAttribs[index], sizeof got);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], words[k]) << k << std::hex << ": 0x" << got[k];
  }
};

// No glBegin is in force, so each value goes straight to the current attribute and can be read
// back at once.
TEST_F(GenericAttributeTest, EveryFormMakesItsFourWords) {
  current();
  // 15 is the last valid index; 16 is refused in the next test.
  for (GLuint index : {2u, 15u}) {
    for (const Form& f : kFloatForms) {
      SCOPED_TRACE(testing::Message() << f.name << " attribute " << index);
      f.call(index);
      expectCurrent(index, f.words);
      // Checked after each call, so an error is reported under the trace of the form that raised
      // it.
      EXPECT_EQ(takeError(), 0u);
    }
    // These write the same current-attribute slots as the float forms, but as raw integers:
    // glVertexAttribI1i(i, 5) leaves {5, 0, 0, 0}, with w at 0 and not 1.0.
    for (const Form& f : kIntegerForms) {
      SCOPED_TRACE(testing::Message() << f.name << " attribute " << index);
      f.call(index);
      expectCurrent(index, f.words);
      EXPECT_EQ(takeError(), 0u);
    }
  }
}

TEST_F(GenericAttributeTest, IndicesFromSixteenAreRefused) {
  GlContext* gc = current();
  // A copy of the whole table, not of one slot, so that a refused index writing into any attribute
  // is noticed.
  float before[kGcGenericAttribs][4];
  std::memcpy(before, gc->currentGenericAttribs, sizeof before);
  // The first index out of range, the one after it, and the largest unsigned value, which a signed
  // comparison would take for -1 and let through.
  for (GLuint index : {16u, 17u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    zticd::glVertexAttrib4f(index, 1, 2, 3, 4);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    zticd::glVertexAttribI1i(index, 1);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    // The check also has to hold while a primitive is being built: the call raises the error and
    // adds no vertex.
    zticd::glBegin(GL_POINTS);
    zticd::glVertexAttrib2f(index, 1, 2);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    EXPECT_EQ(vertexCount(), 0u);
    zticd::glEnd();
  }
  EXPECT_EQ(std::memcmp(before, gc->currentGenericAttribs, sizeof before), 0);
  // Plants an earlier error, then provokes GL_INVALID_VALUE with index 16; the planted code must
  // be the one reported.
  gc->errorLatch = GL_INVALID_ENUM;
  zticd::glVertexAttrib1f(16, 1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM)) << "the first error stays";
}

TEST_F(GenericAttributeTest, IndexZeroIsThePosition) {
  GlContext* gc = current();
  // Attribute 0 has a slot in the current table as well, and the two calls outside glBegin/glEnd
  // must leave it as it was.
  const float before[4] = {gc->currentGenericAttribs[0][0], gc->currentGenericAttribs[0][1],
                           gc->currentGenericAttribs[0][2], gc->currentGenericAttribs[0][3]};
  zticd::glVertexAttrib2f(0, 7, 8);  // outside: nothing
  zticd::glVertexAttribI1i(0, 3);
  EXPECT_EQ(std::memcmp(before, gc->currentGenericAttribs[0], sizeof before), 0);
  // Bit 0 alone is set, so no other attribute is read per vertex and the stride counted below is
  // that of the position.
  batch().consumedMask = 1;
  zticd::glBegin(GL_POINTS);
  zticd::glVertexAttrib2f(0, 7, 8);
  const GLfloat p[4] = {1, 2, 3, 4};
  // Each call with index 0 completes a vertex, just as a glVertex call does, which is why two
  // calls give two vertices.
  zticd::glVertexAttrib4fv(0, p);
  ASSERT_EQ(vertexCount(), 2u);
  EXPECT_EQ(batch().stride, 4u) << "a four-component position";
  // The two-component position (7, 8) is filled up to (7, 8, 0, 1).
  const float expected[2][4] = {{7, 8, 0, 1}, {1, 2, 3, 4}};
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(stored(v, w), expected[v][w]) << v << " " << w;
  zticd::glEnd();
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(GenericAttributeTest, InsideBeginEndAConsumedAttributeJoinsTheVertex) {
  GlContext* gc = current();
  // The position and attribute 3 are read per vertex; attribute 5, given below, is not.
  batch().consumedMask = 0x1 | (1u << (kVcAttrGeneric0 + 3));
  zticd::glBegin(GL_POINTS);
  zticd::glVertexAttrib2f(3, 0.5f, 0.25f);
  // Generic attribute n has layout bit 34 + n, here 34 + 3 = 37. Before the first vertex the
  // signature is that same number.
  EXPECT_EQ(batch().primitiveLayout, uint64_t{1} << 37);
  EXPECT_EQ(batch().signature, 37u);
  zticd::glVertexAttrib1f(5, 9);  // not consumed: its current value only
  EXPECT_EQ(gc->currentGenericAttribs[5][0], 9.0f);
  zticd::glVertex3f(1, 2, 3);
  zticd::glVertexAttribI1i(3, 6);  // an integer value in the same stream
  zticd::glVertex3f(4, 5, 6);
  ASSERT_EQ(vertexCount(), 2u);
  // Four words for the attribute followed by three for the position. The attribute takes four even
  // though glVertexAttrib2f gave two.
  EXPECT_EQ(batch().stride, 7u);
  const float first[4] = {0.5f, 0.25f, 0, 1};
  for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(stored(0, w), first[w]) << w;
  uint32_t word;
  // Word 0 of the second vertex. A plain 6 shows the integer was stored raw; converted to float it
  // would read 0x40C00000.
  std::memcpy(&word, batch().vertexStart + batch().stride, 4);
  EXPECT_EQ(word, 6u);
  zticd::glEnd();
}

TEST_F(GenericAttributeTest, AKeptOpenBatchComparesTheWordsOfTheValue) {
  GlContext* gc = current();
  const uint32_t attribute = 1u << (kVcAttrGeneric0 + 4);
  // The comparison is by bits, so the zero and NaN rows turn out opposite to those of the fog
  // coordinate, which is compared as a float: there -0.0 for +0.0 keeps the batch open and a NaN
  // flushes it.
  const struct {
    const char* what;
    float current[4];
    float given[4];
    bool flushed;
  } rows[] = {
      {"same value", {1, 2, 3, 4}, {1, 2, 3, 4}, false},
      {"another value", {1, 2, 3, 4}, {1, 2, 3, 5}, true},
      {"+0.0 against -0.0", {-0.0f, 2, 3, 4}, {0.0f, 2, 3, 4}, true},
      {"the same NaN", {NAN, 2, 3, 4}, {NAN, 2, 3, 4}, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    primitive(GL_TRIANGLES, 3);
    ASSERT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
    // Set after the primitive has been built, so the open batch counts as reading attribute 4
    // although its vertices carry no value of their own for it.
    batch().consumedMask |= attribute;
    // No attribute is marked as one the batch started with; a mark for this attribute could force
    // a flush even for an equal value, as the fog coordinate test shows.
    batch().previousAttributeMask = 0;
    // Written directly into the context, since setting it through a GL call could itself flush the
    // open batch.
    std::memcpy(gc->currentGenericAttribs[4], r.current, sizeof r.current);
    const uint32_t before = draws();
    zticd::glVertexAttrib4fv(4, r.given);
    // The draw count is what tells the rows apart. In the row that changes only w, the first
    // component checked next is 1 either way.
    EXPECT_EQ(draws(), before + (r.flushed ? 1 : 0));
    EXPECT_EQ(bits(gc->currentGenericAttribs[4][0]), bits(r.flushed ? r.given[0] : r.current[0]));
    // Ends a batch that was left open, so the next row starts with one of its own and counts its
    // draws from there.
    zticd::glFlush();
  }
  // Not consumed: stored at once, the batch stays open.
  primitive(GL_TRIANGLES, 3);
  // With the bit cleared the open batch does not depend on attribute 4, so even a different value
  // must not flush it.
  batch().consumedMask &= ~attribute;
  zticd::glVertexAttrib3f(4, 7, 8, 9);
  EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  EXPECT_EQ(gc->currentGenericAttribs[4][3], 1.0f);
  zticd::glFlush();
}

// ---- the recording variant ----

// Attribute 3 (layout bit 37) and 15 (layout bit 49) laid out before the
// first vertex and given twice for the second: one record {1058 + index,
// offset, pointer} per call, the two of the second vertex at one offset;
// the slot holds the converted words, never the caller's.
TEST_F(GenericAttributeTest, RecordingFormsAppendOneRecordPerStoredValue) {
  current(true);
  // Records are written only with the vertex cache on, so everything below depends on this.
  ASSERT_EQ(batch().vertexCacheOn, 1);
  // Both numbers follow from the index: for attribute 15 the opcode is 1058 + 15 = 1073 and the
  // layout bit 34 + 15 = 49.
  const struct {
    GLuint index;
    uint32_t opcode;
    int layoutBit;
  } attributes[] = {{3, 1061, 37}, {15, 1073, 49}};
  for (const auto& a : attributes) {
    for (const Form& f : kFloatForms) {
      SCOPED_TRACE(testing::Message() << f.name << " attribute " << a.index);
      batch().consumedMask = 0x1 | (1u << (16 + a.index));
      zticd::glBegin(GL_POINTS);
      // Given before the first vertex, so the attribute gets its place in the layout, and its
      // records, from the start.
      f.call(a.index);
      EXPECT_EQ(batch().primitiveLayout, uint64_t{1} << a.layoutBit);
      EXPECT_EQ(batch().signature, static_cast<uint64_t>(a.layoutBit));
      zticd::glVertex3f(1, 2, 3);
      f.call(a.index);
      f.call(a.index);
      zticd::glVertex3f(4, 5, 6);
      ASSERT_EQ(batch().stride, 7u);
      const VcStreamRecord* r = batch().recordStart;
      // One record from glBegin, then attribute and position for the first vertex, and attribute,
      // attribute and position for the second.
      ASSERT_EQ(batch().recordCursor - r, 6);
      const struct {
        uint32_t opcode, offset;
      } expected[6] = {{16, 0}, {a.opcode, 0}, {1025, 4}, {a.opcode, 7}, {a.opcode, 7}, {1025, 11}};
      for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(r[i].opcode, expected[i].opcode) << i;
        EXPECT_EQ(r[i].offset, expected[i].offset) << i;
      }
      // Only checked for being set, because the address of a converted copy is not known here; the
      // caller's own array is compared further down.
      for (int i : {1, 3, 4}) EXPECT_NE(r[i].pointer, nullptr) << i;
      for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(batch().vertexStart[7 + w], f.words[w]) << w;
      zticd::glEnd();
      zticd::glFlush();
    }
  }
  // glVertexAttrib4fv records the caller's array; a converted form its own
  // copy, never the caller's.
  static const GLfloat kArray[4] = {1, 2, 3, 4};
  // Differs from kArray in every component, so the word read back below tells which of the two
  // calls wrote the slot.
  static const GLubyte kBytes[4] = {0, 128, 255, 1};
  batch().consumedMask = 0x1 | (1u << 19);
  zticd::glBegin(GL_POINTS);
  zticd::glVertexAttrib4fv(3, kArray);
  zticd::glVertexAttrib4Nubv(3, kBytes);
  const VcStreamRecord* r = batch().recordStart;
  // One record from glBegin and one for each of the two calls. The second call replaces the value
  // in the slot but does not remove the first record.
  ASSERT_EQ(batch().recordCursor - r, 3);
  EXPECT_EQ(r[1].pointer, kArray);
  EXPECT_NE(r[2].pointer, static_cast<const void*>(kBytes));
  EXPECT_EQ(r[2].offset, 0u);
  // Word 1 is y: 128 / 255 as a float.
  EXPECT_EQ(batch().vertexStart[1], 0x3F008081u) << "the converted value";
  zticd::glVertex3f(1, 2, 3);
  zticd::glEnd();
  zticd::glFlush();
  EXPECT_EQ(takeError(), 0u);
}

// Index 0 is the position: its own record only. Index 16 is refused with
// nothing recorded. An attribute not read, or first given after the
// primitive's first vertex, records nothing.
TEST_F(GenericAttributeTest, RecordingRecordsNothingOutsideTheAttributesStream) {
  GlContext* gc = current(true);
  // Attribute 3 is read as well, yet a call with index 0 must still be recorded as a position and
  // nothing else.
  batch().consumedMask = 0x1 | (1u << 19);
  zticd::glBegin(GL_POINTS);
  zticd::glVertexAttrib4f(0, 1, 2, 3, 4);
  // The glBegin record and the position. Its opcode is 1026, where the three-component glVertex3f
  // records 1025.
  ASSERT_EQ(batch().recordCursor - batch().recordStart, 2);
  EXPECT_EQ(batch().recordStart[1].opcode, 1026u) << "a four-component position";
  EXPECT_EQ(vertexCount(), 1u);
  zticd::glEnd();
  zticd::glFlush();

  zticd::glBegin(GL_POINTS);
  // The cursor just after the glBegin record; the refused call and the attribute that is not read
  // must both leave it here.
  const VcStreamRecord* const at = batch().recordCursor;
  zticd::glVertexAttrib4f(16, 1, 2, 3, 4);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
  EXPECT_EQ(batch().recordCursor, at);
  EXPECT_EQ(batch().primitiveLayout, 0u);
  zticd::glVertexAttrib3f(5, 7, 8, 9);  // not read
  EXPECT_EQ(batch().recordCursor, at);
  EXPECT_EQ(gc->currentGenericAttribs[5][2], 9.0f);
  EXPECT_EQ(gc->currentGenericAttribs[5][3], 1.0f);
  zticd::glVertex3f(1, 2, 3);
  // The first vertex already has a layout without attribute 3, so the stream has to be widened. No
  // 1061 record may appear for this value.
  zticd::glVertexAttrib2f(3, 1, 2);  // after the first vertex
  for (const VcStreamRecord* r = at; r < batch().recordCursor; ++r) EXPECT_NE(r->opcode, 1061u);
  zticd::glVertex3f(4, 5, 6);
  // Three position words plus the four added ones.
  EXPECT_EQ(batch().stride, 7u) << "the attribute joined every vertex";
  zticd::glEnd();
  zticd::glFlush();
}

// ---- the comparing variant ----

// Recorded: attribute 3 = (1, 2, 3, 4) at offset 0, attribute 3 from
// kReplayArray = (0.5, 0.25, 0, 1) at 4, attribute 15 = (0, 0, 0, 1) at 8,
// then the end marker.
const GLfloat kReplayArray[4] = {0.5f, 0.25f, 0, 1};
// Three groups of four words, one for each attribute record below, which points at its group
// through the offsets 0, 4 and 8.
const uint32_t kReplayData[12] = {0x3F800000, 0x40000000, 0x40400000, 0x40800000, 0x3F000000, 0x3E800000,
                                  0,          0x3F800000, 0,          0,          0,          0x3F800000};
// The first and third records name no caller array, so a hit on them has to come from the words at
// their offset. The second names kReplayArray, so both the same array and equal values from
// elsewhere can be tried.
const VcStreamRecord kReplayRecords[] = {{1061, 0, nullptr, 0},
                                         {1061, 4, kReplayArray, 0},
                                         {1073, 8, nullptr, 0},
                                         {kVcOpcodeEndOfBatch, 0, nullptr, 0}};

// Sets up a replay by hand from the constant records above, without recording frames first, so
// that a single comparing call can be tested against a chosen record.
class GenericReplayTest : public GenericAttributeTest {
 protected:
  // Call it after glBegin: it replaces the record state of the running batch and switches
  // comparing on. Record 3 is the end marker, which matches no attribute.
  void replayAt(int record) {
    // The cast is needed because the batch field is not const, while the records are. Start and
    // cursor name the same record, so no matched records lie between them.
    batch().recordStart = const_cast<VcStreamRecord*>(kReplayRecords + record);
    batch().cacheEntry = nullptr;
    vcReplayCursor = kReplayRecords + record;
    vcRecordedVertexData = kReplayData;
    batch().comparing = 1;
  }
  void TearDown() override {
    // These two are not part of the batch or the fixture. They are cleared before the base class
    // tears down, so that neither it nor a later test finds a cursor into these records.
    vcReplayCursor = nullptr;
    vcRecordedVertexData = nullptr;
    GenericAttributeTest::TearDown();
  }
};

// A match only moves the cursor; any other bit misses and the call is
// carried out again as glVertexAttrib4fv; off the record an attribute not
// read becomes current and the replay goes on; index 16 is refused and
// index 0 is a position.
TEST_F(GenericReplayTest, AReplayedAttributeMatchesBitForBitOrMisses) {
  GlContext* gc = current();
  // kHit: the record matched. kCurrent: the value became current and the replay goes on.
  // kReissued: the replay ended and the value was stored. kRefused: the index raised an error.
  // kPosition: the call made a vertex.
  enum Outcome { kHit, kCurrent, kReissued, kRefused, kPosition };
  // 0x80080001 has bits 0, 19 and 31: position, attribute 3 and attribute 15 (16 + index). The
  // glVertexAttrib4Nbv row misses because a signed zero byte normalises to 1/255, not to the
  // recorded 0, while 127 gives the recorded 1.
  const struct {
    const char* name;
    uint32_t consumed;
    int record;
    void (*call)();
    Outcome outcome;
    uint32_t words[4];  // the value stored, made current or drawn as the position
    // Used only to pick the stream checked for kReissued, so hit rows on attribute 15 can leave
    // the default.
    GLuint index = 3;
  } rows[] = {
      {"glVertexAttrib4f as recorded", 0x80080001, 0, [] { cmpVertexAttrib4f(3, 1, 2, 3, 4); }, kHit, {}},
      {"glVertexAttrib4s", 0x80080001, 0, [] { cmpVertexAttrib4s(3, 1, 2, 3, 4); }, kHit, {}},
      {"glVertexAttrib4dv", 0x80080001, 0, [] { const GLdouble d[4] = {1, 2, 3, 4}; cmpVertexAttrib4dv(3, d); }, kHit,
       {}},
      {"glVertexAttrib4f another w", 0x80080001, 0, [] { cmpVertexAttrib4f(3, 1, 2, 3, 5); }, kReissued,
       {0x3F800000, 0x40000000, 0x40400000, 0x40A00000}},
      {"glVertexAttrib4fv the recorded array", 0x80080001, 1, [] { cmpVertexAttrib4fv(3, kReplayArray); }, kHit, {}},
      {"glVertexAttrib2f with the defaults", 0x80080001, 1, [] { cmpVertexAttrib2f(3, 0.5f, 0.25f); }, kHit, {}},
      {"glVertexAttrib3f -0.0 for +0.0", 0x80080001, 1, [] { cmpVertexAttrib3f(3, 0.5f, 0.25f, -0.0f); }, kReissued,
       {0x3F000000, 0x3E800000, 0x80000000, 0x3F800000}},
      {"glVertexAttrib4Nub(0, 0, 0, 255)", 0x80080001, 2, [] { cmpVertexAttrib4Nub(15, 0, 0, 0, 255); }, kHit, {}},
      {"glVertexAttrib4Nbv of zeros", 0x80080001, 2, [] { const GLbyte b[4] = {0, 0, 0, 127}; cmpVertexAttrib4Nbv(15, b); },
       kReissued, {0x3B808081, 0x3B808081, 0x3B808081, 0x3F800000}, 15},
      {"attribute 15 where attribute 3 was recorded", 0x80080001, 0, [] { cmpVertexAttrib4f(15, 1, 2, 3, 4); },
       kReissued, {0x3F800000, 0x40000000, 0x40400000, 0x40800000}, 15},
      {"not read: current, the replay goes on", 0x1, 0, [] { cmpVertexAttrib1s(3, 7); }, kCurrent,
       {0x40E00000, 0, 0, 0x3F800000}},
      {"the end marker", 0x80080001, 3, [] { cmpVertexAttrib4f(3, 1, 2, 3, 4); }, kReissued,
       {0x3F800000, 0x40000000, 0x40400000, 0x40800000}},
      {"index 16", 0x80080001, 0, [] { cmpVertexAttrib4f(16, 1, 2, 3, 4); }, kRefused, {}},
      {"index 0", 0x80080001, 0, [] { cmpVertexAttrib2f(0, 7, 8); }, kPosition, {0x40E00000, 0x41000000, 0, 0x3F800000}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the four current floats, so the value expected in the kCurrent row cannot be left
    // over from an earlier row.
    std::memset(gc->currentGenericAttribs[3], 0, 16);
    batch().consumedMask = row.consumed;
    zticd::glBegin(GL_POINTS);
    // Comes after glBegin, so that glBegin itself is not compared with these records, which hold
    // none for it.
    replayAt(row.record);
    row.call();
    const int attribute = kVcAttrGeneric0 + static_cast<int>(row.index);
    switch (row.outcome) {
      case kHit:
        // A hit moves past exactly one record.
        EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record + 1);
        EXPECT_EQ(batch().comparing, 1);
        EXPECT_EQ(batch().primitiveLayout, 0u) << "nothing stored";
        break;
      case kCurrent: {
        EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record) << "the cursor stays";
        EXPECT_EQ(batch().comparing, 1);
        uint32_t got[4];
        std::memcpy(got, gc->currentGenericAttribs[3], 16);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], row.words[k]) << k;
        break;
      }
      case kReissued:
        EXPECT_EQ(batch().comparing, 0) << "the replay ended";
        // Four components whichever form was called, since the call is carried out again with all
        // four words: glVertexAttrib3f(3, 0.5, 0.25, -0.0) is stored with w = 1.
        ASSERT_EQ(batch().streams[attribute].components, 4u);
        for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(batch().streams[attribute].first[w], row.words[w]) << w;
        break;
      case kRefused:
        // Takes the error here, so the check after the loop sees only unexpected ones.
        EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
        EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record) << "the cursor stays";
        EXPECT_EQ(batch().comparing, 1);
        break;
      case kPosition:
        EXPECT_EQ(vcReplayCursor, kReplayRecords + row.record) << "left to the vertex entry";
        ASSERT_EQ(vertexCount(), 1u) << "a vertex through the table in force";
        // The position is the only stream, so its four words start the vertex: 7, 8, 0 and 1.
        for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(batch().vertexStart[w], row.words[w]) << w;
        break;
    }
    // Switched off before glEnd, because the hand-made records have nothing that the end of the
    // primitive could be compared with.
    batch().comparing = 0;
    zticd::glEnd();
    zticd::glFlush();
  }
  EXPECT_EQ(takeError(), 0u);
}

// ---- recorded and replayed frames ----

// One batch of 36 triangle vertices, vertex i with attribute 3 given by
// float form i (a changed value at vertex 20 in the last frame).
void genericFrame(bool change) {
  zticd::glBegin(GL_TRIANGLES);
  for (int i = 0; i < 36; ++i) {
    if (change && i == 20) {
      zticd::glVertexAttrib1f(3, 0.125f);
    } else {
      kFloatForms[i].call(3);
    }
    // Every vertex has its own position, so a vertex drawn out of place is noticed.
    zticd::glVertex3f(static_cast<float>(i), 2.0f * i, 3.0f * i);
  }
  zticd::glEnd();
}

void expectGenericFrameDrawn(const VcDrawRecord& d, bool change) {
  // Count and stride are asserted first, because the loops below index the drawn words with 36 and
  // 7.
  ASSERT_EQ(d.vertexCount, 36u);
  ASSERT_EQ(d.stride, 7u);
  // The words of glVertexAttrib1f(3, 0.125f): 0x3E000000 is 0.125, followed by the defaults 0, 0
  // and 1.
  const uint32_t changed[4] = {0x3E000000, 0, 0, 0x3F800000};
  for (uint32_t v = 0; v < 36; ++v) {
    for (uint32_t w = 0; w < 4; ++w)
      EXPECT_EQ(d.words[v * 7 + w], change && v == 20 ? changed[w] : kFloatForms[v].words[w])
          << kFloatForms[v].name << " word " << w;
    float y;
    // Word 5 is y, after four attribute words and x. For vertex 20 that is word 20 * 7 + 5 = 145,
    // holding 40.
    std::memcpy(&y, &d.words[v * 7 + 5], 4);
    EXPECT_EQ(y, 2.0f * v);
  }
}

// Bit 0 for the position and bit 16 + 3 for attribute 3.
constexpr uint32_t kAttribute3 = 0x1 | (1u << 19);

TEST_F(GenericAttributeTest, AFrameOfEveryFormIsDrawnWithItsWordsWithoutTheCache) {
  current(false);
  // The override and the live mask get the same value, so attribute 3 counts as read throughout
  // the frame without any GL state that would use it.
  batch().consumedOverride = 1;
  batch().consumedOverrideMask = kAttribute3;
  batch().consumedMask = kAttribute3;
  for (bool change : {false, true}) {
    SCOPED_TRACE(change);
    const uint32_t before = draws();
    genericFrame(change);
    zticd::glFlush();
    // The changed value must not split the batch: all 36 vertices arrive in one draw.
    ASSERT_EQ(draws(), before + 1);
    expectGenericFrameDrawn(lastDraw(), change);
  }
}

// Frame 1 keys the batch, frame 2 records it, frame 3 replays all 36 forms
// without a miss and draws the kept copy with the same words as without the
// cache; a changed value misses and is drawn.
TEST_F(GenericAttributeTest, AFrameOfEveryFormReplaysAndDrawsAsWithoutTheCache) {
  GlContext* gc = current(true);
  ASSERT_EQ(batch().vertexCacheOn, 1);
  batch().consumedOverride = 1;
  batch().consumedOverrideMask = kAttribute3;
  batch().consumedMask = kAttribute3;
  // Ends a frame: the pending batch is drawn first and the swap is announced afterwards, so the
  // draw still belongs to the frame being closed.
  auto swap = [gc] {
    zticd::glFlush();
    gc->procs.notify(gc, kGcChangeSwap, 1);
  };
  for (bool change : {false, true}) {
    SCOPED_TRACE(change ? "changed in frame 3" : "unchanged");
    // Empties the cache and starts a new batch, so the second pass goes through keying and
    // recording again and does not find the entry of the first.
    gcResetVertexCache(gc);
    vcStartBatch(gc, batch().vertexCacheAllowed);
    genericFrame(false);
    swap();
    genericFrame(false);
    swap();
    const VcCacheEntry& e = batch().firstCacheBlock->entries[0];
    ASSERT_EQ(e.state, 4u);
    // One record from glBegin, an attribute and a position record for each of the 36 vertices, and
    // two closing ones: 75 in all.
    ASSERT_EQ(e.recordBytes / sizeof(VcStreamRecord), 1u + 36 * 2 + 2);
    EXPECT_EQ(e.records[1].opcode, 1061u);
    EXPECT_EQ(e.records[2].opcode, 1025u);
    EXPECT_EQ(e.records[2].offset, 4u);
    // Vertex v has its attribute record at 1 + 2v, so record 41 belongs to vertex 20, the one
    // changed in the second pass. Its offset is 20 * 7 = 140.
    EXPECT_EQ(e.records[41].opcode, 1061u);
    EXPECT_EQ(e.records[41].offset, 20u * 7);
    // Already set before the next glBegin: the swap that closed frame 2 put the batch into
    // comparing.
    ASSERT_EQ(batch().comparing, 1) << "frame 3 replays";
    const uint32_t before = draws();
    genericFrame(change);
    // A single differing value ends the replay for the rest of the frame.
    EXPECT_EQ(batch().comparing, change ? 0 : 1);
    swap();
    // A miss at vertex 20 still gives one draw, with the 20 vertices matched before it and the 16
    // from there on together.
    ASSERT_EQ(draws(), before + 1);
    expectGenericFrameDrawn(lastDraw(), change);
    if (!change) EXPECT_EQ(gc->drawDescription.buffers[0].vertexBuffer, e.vertexBuffer) << "the kept buffer";
    // The entry stays at state 4 after a full replay and drops to 2 after a miss.
    EXPECT_EQ(batch().firstCacheBlock->entries[0].state, change ? 2u : 4u);
  }
  EXPECT_EQ(takeError(), 0u);
}

}  // namespace
}  // namespace zticd_test
