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

const GLbyte kB[4] = {-128, 127, 0, 1};
const GLshort kSh[4] = {-32768, 32767, 0, 2};
const GLint kIn[4] = {-2147483647 - 1, 2147483647, 0, 16777217};
const GLubyte kUb[4] = {0, 128, 255, 1};
const GLushort kUs[4] = {0, 65535, 32768, 1};
const GLuint kUi[4] = {0xFFFFFFFFu, 0x80000000u, 0, 1};
const GLdouble kDb[4] = {0.1, -2.5, 1e300, 4};

struct Form {
  const char* name;
  void (*call)(GLuint index);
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
};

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
       const GLubyte v[4] = {0xFF, 1, 2, 3};
       zticd::glVertexAttribI4ubv(i, v);
     }, {255, 1, 2, 3}},
    {"glVertexAttribI4sv", [](GLuint i) { zticd::glVertexAttribI4sv(i, kSh); }, {0xFFFF8000, 32767, 0, 2}},
    {"glVertexAttribI4usv", [](GLuint i) { zticd::glVertexAttribI4usv(i, kUs); }, {0, 65535, 32768, 1}},
    {"glVertexAttribI4iv", [](GLuint i) {
       const GLint v[4] = {-1, 2, 0x7F800001, 4};
       zticd::glVertexAttribI4iv(i, v);
     }, {0xFFFFFFFF, 2, 0x7F800001, 4}},
};

class GenericAttributeTest : public ImmediateTest {
 protected:
  void expectCurrent(GLuint index, const uint32_t (&words)[4]) {
    uint32_t got[4];
    std::memcpy(got, gc_->currentGenericAttribs[index], sizeof got);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], words[k]) << k << std::hex << ": 0x" << got[k];
  }
};

TEST_F(GenericAttributeTest, EveryFormMakesItsFourWords) {
  current();
  for (GLuint index : {2u, 15u}) {
    for (const Form& f : kFloatForms) {
      SCOPED_TRACE(testing::Message() << f.name << " attribute " << index);
      f.call(index);
      expectCurrent(index, f.words);
      EXPECT_EQ(takeError(), 0u);
    }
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
  float before[kGcGenericAttribs][4];
  std::memcpy(before, gc->currentGenericAttribs, sizeof before);
  for (GLuint index : {16u, 17u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    zticd::glVertexAttrib4f(index, 1, 2, 3, 4);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    zticd::glVertexAttribI1i(index, 1);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    zticd::glBegin(GL_POINTS);
    zticd::glVertexAttrib2f(index, 1, 2);
    EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_VALUE));
    EXPECT_EQ(vertexCount(), 0u);
    zticd::glEnd();
  }
  EXPECT_EQ(std::memcmp(before, gc->currentGenericAttribs, sizeof before), 0);
  gc->errorLatch = GL_INVALID_ENUM;
  zticd::glVertexAttrib1f(16, 1);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM)) << "the first error stays";
}

TEST_F(GenericAttributeTest, IndexZeroIsThePosition) {
  GlContext* gc = current();
  const float before[4] = {gc->currentGenericAttribs[0][0], gc->currentGenericAttribs[0][1],
                           gc->currentGenericAttribs[0][2], gc->currentGenericAttribs[0][3]};
  zticd::glVertexAttrib2f(0, 7, 8);  // outside: nothing
  zticd::glVertexAttribI1i(0, 3);
  EXPECT_EQ(std::memcmp(before, gc->currentGenericAttribs[0], sizeof before), 0);
  batch().consumedMask = 1;
  zticd::glBegin(GL_POINTS);
  zticd::glVertexAttrib2f(0, 7, 8);
  const GLfloat p[4] = {1, 2, 3, 4};
  zticd::glVertexAttrib4fv(0, p);
  ASSERT_EQ(vertexCount(), 2u);
  EXPECT_EQ(batch().stride, 4u) << "a four-component position";
  const float expected[2][4] = {{7, 8, 0, 1}, {1, 2, 3, 4}};
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(stored(v, w), expected[v][w]) << v << " " << w;
  zticd::glEnd();
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(GenericAttributeTest, InsideBeginEndAConsumedAttributeJoinsTheVertex) {
  GlContext* gc = current();
  batch().consumedMask = 0x1 | (1u << (kVcAttrGeneric0 + 3));
  zticd::glBegin(GL_POINTS);
  zticd::glVertexAttrib2f(3, 0.5f, 0.25f);
  EXPECT_EQ(batch().primitiveLayout, uint64_t{1} << 37);
  EXPECT_EQ(batch().signature, 37u);
  zticd::glVertexAttrib1f(5, 9);  // not consumed: its current value only
  EXPECT_EQ(gc->currentGenericAttribs[5][0], 9.0f);
  zticd::glVertex3f(1, 2, 3);
  zticd::glVertexAttribI1i(3, 6);  // an integer value in the same stream
  zticd::glVertex3f(4, 5, 6);
  ASSERT_EQ(vertexCount(), 2u);
  EXPECT_EQ(batch().stride, 7u);
  const float first[4] = {0.5f, 0.25f, 0, 1};
  for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(stored(0, w), first[w]) << w;
  uint32_t word;
  std::memcpy(&word, batch().vertexStart + batch().stride, 4);
  EXPECT_EQ(word, 6u);
  zticd::glEnd();
}

TEST_F(GenericAttributeTest, AKeptOpenBatchComparesTheWordsOfTheValue) {
  GlContext* gc = current();
  const uint32_t attribute = 1u << (kVcAttrGeneric0 + 4);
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
    batch().consumedMask |= attribute;
    batch().previousAttributeMask = 0;
    std::memcpy(gc->currentGenericAttribs[4], r.current, sizeof r.current);
    const uint32_t before = draws();
    zticd::glVertexAttrib4fv(4, r.given);
    EXPECT_EQ(draws(), before + (r.flushed ? 1 : 0));
    EXPECT_EQ(bits(gc->currentGenericAttribs[4][0]), bits(r.flushed ? r.given[0] : r.current[0]));
    zticd::glFlush();
  }
  // Not consumed: stored at once, the batch stays open.
  primitive(GL_TRIANGLES, 3);
  batch().consumedMask &= ~attribute;
  zticd::glVertexAttrib3f(4, 7, 8, 9);
  EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  EXPECT_EQ(gc->currentGenericAttribs[4][3], 1.0f);
  zticd::glFlush();
}

}  // namespace
}  // namespace zticd_test
