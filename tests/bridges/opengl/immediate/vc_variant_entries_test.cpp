// The vertex-shader variant setters: the id check, the attribute each variant
// is bound to, the words of each type's forwarded call, the call going
// through the table in force, and scalar and matrix variants reading exactly
// their own values (the values sit at the end of a page whose next page is
// unmapped, so one value more faults).
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "immediate_test_support.h"

namespace zticd_test {
namespace {

using namespace zticd;

const float kInf = std::numeric_limits<float>::infinity();
const double kInfD = std::numeric_limits<double>::infinity();

// Copies the bit pattern instead of comparing floats: == would take -0.0 for 0.0 and would never
// match a NaN, and the tables below expect both 0x80000000 and 0x7FC00000.
uint32_t bits(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// One readable page followed by an unmapped one.
struct GuardedPage {
  char* base = nullptr;
  size_t page = 0;
  // Maps two pages as one block and then takes access away from the second, so that the page after
  // the readable one is known to fault instead of holding whatever the process mapped there. A
  // failed mapping leaves base null, which SetUp turns into a test failure.
  GuardedPage() {
    page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base = m == MAP_FAILED ? nullptr : static_cast<char*>(m);
    if (base) mprotect(base + page, page, PROT_NONE);
  }
  // Unmaps both pages in one call, the protected one included, as they came from a single mapping.
  ~GuardedPage() {
    if (base) munmap(base, 2 * page);
  }
};
// The forms' lambdas are converted to plain function pointers and so cannot capture the fixture;
// they reach its page through this pointer, which is set only between SetUp and TearDown.
GuardedPage* gGuard = nullptr;

// The values copied so that the last one ends the readable page.
template <typename T, size_t N>
const T* atPageEnd(const T (&v)[N]) {
  // With a 4096-byte page, four doubles start at offset 4064 and end at 4096. The start stays
  // aligned for T, because the page size and sizeof v are both multiples of T's alignment. Each
  // call overwrites the tail of the same page, so a returned pointer holds its values only until
  // the next call.
  char* at = gGuard->base + gGuard->page - sizeof v;
  std::memcpy(at, v, sizeof v);
  return reinterpret_cast<const T*>(at);
}

// One setter call with its own source values and the result expected from it. The id is a
// parameter so that the same row can run against variants bound to different attributes.
struct Form {
  const char* name;
  void (*call)(GLuint id);
  uint32_t words[4];  // float bit patterns of the attribute set
};

// Vector variants: the four values as the forwarded call converts them, not
// normalised.
const Form kVectorForms[] = {
    {"glVariantbvEXT", [](GLuint id) { static const GLbyte v[4] = {-128, 127, 0, 1}; zticd::glVariantbvEXT(id, atPageEnd(v)); },
     {0xC3000000, 0x42FE0000, 0, 0x3F800000}},
    {"glVariantsvEXT",
     [](GLuint id) { static const GLshort v[4] = {-32768, 32767, 0, 2}; zticd::glVariantsvEXT(id, atPageEnd(v)); },
     {0xC7000000, 0x46FFFE00, 0, 0x40000000}},
    {"glVariantivEXT",
     [](GLuint id) {
       // Two of these have no exact float: 2147483647 rounds up to 2^31 (0x4F000000) and 16777217,
       // which is 2^24 + 1, rounds to 2^24 (0x4B800000). The minimum is written as a subtraction
       // because 2147483648 does not fit an int literal.
       static const GLint v[4] = {-2147483647 - 1, 2147483647, 0, 16777217};
       zticd::glVariantivEXT(id, atPageEnd(v));
     },
     {0xCF000000, 0x4F000000, 0, 0x4B800000}},
    {"glVariantfvEXT",
     [](GLuint id) {
       // Floats have to pass through with their bits unchanged, so the sign of zero and both
       // infinities are checked.
       static const GLfloat v[4] = {-0.0f, -kInf, kInf, 0.5f};
       zticd::glVariantfvEXT(id, atPageEnd(v));
     },
     {0x80000000, 0xFF800000, 0x7F800000, 0x3F000000}},
    {"glVariantfvEXT NaN", [](GLuint id) {
       static const GLfloat v[4] = {std::nanf(""), 1, 2, 3};
       zticd::glVariantfvEXT(id, atPageEnd(v));
     }, {0x7FC00000, 0x3F800000, 0x40000000, 0x40400000}},
    {"glVariantdvEXT",
     [](GLuint id) {
       // Narrowing to float rounds 0.1 to 0x3DCCCCCD and takes -1e300, which is beyond float's
       // range, to minus infinity; the sign of -0.0 survives.
       static const GLdouble v[4] = {0.1, -1e300, -0.0, kInfD};
       zticd::glVariantdvEXT(id, atPageEnd(v));
     },
     {0x3DCCCCCD, 0xFF800000, 0x80000000, 0x7F800000}},
    {"glVariantubvEXT", [](GLuint id) { static const GLubyte v[4] = {255, 0, 0, 255}; zticd::glVariantubvEXT(id, atPageEnd(v)); },
     {0x437F0000, 0, 0, 0x437F0000}},
    {"glVariantusvEXT",
     [](GLuint id) { static const GLushort v[4] = {0, 65535, 32768, 1}; zticd::glVariantusvEXT(id, atPageEnd(v)); },
     {0, 0x477FFF00, 0x47000000, 0x3F800000}},
    {"glVariantuivEXT",
     [](GLuint id) {
       // Values with the top bit set tell an unsigned conversion from a signed one: 0xFFFFFFFF
       // must become 2^32 (0x4F800000), not -1, and 0x80000000 must become +2^31, not -2^31.
       static const GLuint v[4] = {0xFFFFFFFFu, 0x80000000u, 0, 1};
       zticd::glVariantuivEXT(id, atPageEnd(v));
     },
     {0x4F800000, 0x4F000000, 0, 0x3F800000}},
};

// Scalar variants: one value only, completed with 0, 0, 1.
const Form kScalarForms[] = {
    {"glVariantbvEXT", [](GLuint id) { static const GLbyte v[1] = {-128}; zticd::glVariantbvEXT(id, atPageEnd(v)); },
     {0xC3000000, 0, 0, 0x3F800000}},
    {"glVariantsvEXT", [](GLuint id) { static const GLshort v[1] = {32767}; zticd::glVariantsvEXT(id, atPageEnd(v)); },
     {0x46FFFE00, 0, 0, 0x3F800000}},
    {"glVariantivEXT", [](GLuint id) { static const GLint v[1] = {-2147483647 - 1}; zticd::glVariantivEXT(id, atPageEnd(v)); },
     {0xCF000000, 0, 0, 0x3F800000}},
    {"glVariantfvEXT", [](GLuint id) { static const GLfloat v[1] = {-0.0f}; zticd::glVariantfvEXT(id, atPageEnd(v)); },
     {0x80000000, 0, 0, 0x3F800000}},
    {"glVariantdvEXT", [](GLuint id) { static const GLdouble v[1] = {-1e300}; zticd::glVariantdvEXT(id, atPageEnd(v)); },
     {0xFF800000, 0, 0, 0x3F800000}},
    {"glVariantubvEXT", [](GLuint id) { static const GLubyte v[1] = {255}; zticd::glVariantubvEXT(id, atPageEnd(v)); },
     {0x437F0000, 0, 0, 0x3F800000}},
    {"glVariantusvEXT", [](GLuint id) { static const GLushort v[1] = {65535}; zticd::glVariantusvEXT(id, atPageEnd(v)); },
     {0x477FFF00, 0, 0, 0x3F800000}},
    {"glVariantuivEXT", [](GLuint id) { static const GLuint v[1] = {0xFFFFFFFFu}; zticd::glVariantuivEXT(id, atPageEnd(v)); },
     {0x4F800000, 0, 0, 0x3F800000}},
};

class VariantTest : public ImmediateTest {
 protected:
  // The page is checked before gGuard is set, since atPageEnd computes addresses from base without
  // testing it.
  void SetUp() override {
    ImmediateTest::SetUp();
    ASSERT_NE(guard_.base, nullptr);
    gGuard = &guard_;
  }
  void TearDown() override {
    gGuard = nullptr;
    ImmediateTest::TearDown();
  }
  struct Variant {
    uint32_t flags;
    uint16_t attribute;
    uint32_t components;
  };
  // Variant records of the context's symbol table: flag word, attribute and
  // component count, the fields the entries read.
  void variants(std::initializer_list<Variant> entries) {
    // The position in the list becomes the variant's index, and the id passed to a setter is
    // 0x20000000 plus that index. Each call replaces the table from entry 0 and sets the count to
    // the new length, so entries left from a longer list fall outside it.
    EvsContextState& evs = gc_->evs;
    uint32_t n = 0;
    for (const Variant& e : entries) evs.variants[n++] = {e.flags, e.attribute, 0, 0, 0, 0, e.components};
    evs.variantCount = n;
  }
  // Reads the context's current values directly, so it fits calls made outside glBegin/glEnd; the
  // test inside a primitive looks at the stored vertices instead.
  void expectCurrent(GLuint attribute, const uint32_t (&words)[4]) {
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(bits(gc_->currentGenericAttribs[attribute][k]), words[k]) << "attribute " << attribute << " word " << k;
  }

  GuardedPage guard_;
};

TEST_F(VariantTest, AVectorVariantSetsItsAttributeAsTheFourComponentCallOfItsType) {
  current();
  // Variant 0 is bound to attribute 3, variant 1 to attribute 15.
  variants({{0, 3, 4}, {0, 15, 4}});
  // Running the whole table on two variants shows that the id's index selects the binding: a
  // setter that always took variant 0 would pass for attribute 3 and fail for attribute 15.
  for (const auto& [id, attribute] : {std::pair<GLuint, GLuint>{0x20000000u, 3u}, {0x20000001u, 15u}}) {
    for (const Form& f : kVectorForms) {
      SCOPED_TRACE(testing::Message() << f.name << " attribute " << attribute);
      f.call(id);
      expectCurrent(attribute, f.words);
      EXPECT_EQ(takeError(), 0u);
    }
  }
}

TEST_F(VariantTest, AScalarVariantReadsOneValue) {
  current();
  // A component count of 1 makes the variant scalar. The sources hold a single value at the page
  // end, so a setter that read four would fault here rather than return a wrong result.
  variants({{0, 4, 1}});
  for (const Form& f : kScalarForms) {
    SCOPED_TRACE(f.name);
    f.call(0x20000000u);
    expectCurrent(4, f.words);
    EXPECT_EQ(takeError(), 0u);
  }
}

TEST_F(VariantTest, AMatrixVariantSetsFourConsecutiveAttributesFromSixteenValues) {
  GlContext* gc = current();
  // The matrix is variant 1, with 16 components starting at attribute 5, so it covers attributes 5
  // to 8: value i lands in attribute 5 + i / 4, word i % 4. For example, value 13 (counted from 0)
  // is 14.0 in attribute 8, word 1.
  variants({{0, 1, 4}, {0, 5, 16}});
  // Taken before the first matrix call, to detect a fifth attribute being written past the end of
  // the matrix.
  const float before9[4] = {gc->currentGenericAttribs[9][0], gc->currentGenericAttribs[9][1],
                            gc->currentGenericAttribs[9][2], gc->currentGenericAttribs[9][3]};
  static const GLfloat m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  zticd::glVariantfvEXT(0x20000001u, atPageEnd(m));
  expectCurrent(5, {0x3F800000, 0x40000000, 0x40400000, 0x40800000});
  expectCurrent(6, {0x40A00000, 0x40C00000, 0x40E00000, 0x41000000});
  expectCurrent(7, {0x41100000, 0x41200000, 0x41300000, 0x41400000});
  expectCurrent(8, {0x41500000, 0x41600000, 0x41700000, 0x41800000});
  EXPECT_EQ(std::memcmp(before9, gc->currentGenericAttribs[9], sizeof before9), 0) << "attribute 9 is not the variant's";
  static const GLubyte b[16] = {255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 254};
  zticd::glVariantubvEXT(0x20000001u, atPageEnd(b));
  expectCurrent(5, {0x437F0000, 0, 0x3F800000, 0x40000000});
  expectCurrent(8, {0x41300000, 0x41400000, 0x41500000, 0x437E0000});
  // Distinct values at both ends check the first and last element: 0.1 must arrive in attribute 5,
  // word 0, and the -0.0 in attribute 8, word 3 with its sign kept.
  static const GLdouble d[16] = {0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -0.0};
  zticd::glVariantdvEXT(0x20000001u, atPageEnd(d));
  expectCurrent(5, {0x3DCCCCCD, 0, 0, 0});
  expectCurrent(8, {0, 0, 0, 0x80000000});
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(VariantTest, IdsOfOtherKindsOrOfVariantsNotGeneratedAreRefused) {
  GlContext* gc = current();
  static const GLfloat v[4] = {9, 9, 9, 9};
  const struct {
    const char* what;
    uint32_t count;
    GLuint id;
  } rows[] = {
      {"before any variant is generated", 0, 0x20000000u},
      {"an invariant", 2, 0x40000000u},
      {"a local constant", 2, 0x60000000u},
      {"the fourth symbol kind", 2, 0x80000000u},
      {"top bits 101", 2, 0xA0000000u},
      {"no kind bits", 2, 0x00000000u},
      {"index equal to the count", 2, 0x20000002u},
      {"the largest index", 2, 0x3FFFFFFFu},
      {"index 2^28 (a stray bit under the kind)", 2, 0x30000000u},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    gc->evs.variantCount = r.count;
    // Binds variant i to attribute i + 1, so an id wrongly accepted as index 0 or 1 would change
    // attribute 1 or 2 and show up in the comparison below. With a count of 0 the loop leaves the
    // table as it was.
    for (uint32_t i = 0; i < r.count; ++i) gc->evs.variants[i] = {0, static_cast<uint16_t>(i + 1), 0, 0, 0, 0, 4};
    float before[kGcGenericAttribs][4];
    std::memcpy(before, gc->currentGenericAttribs, sizeof before);
    zticd::glVariantfvEXT(r.id, v);
    EXPECT_EQ(takeError(), 0x501u);
    // The same id is tried again inside a primitive, where the refusal must give the same
    // GL_INVALID_VALUE (0x501). The error is taken before glEnd, so that it can only come from the
    // setter or glBegin.
    zticd::glBegin(GL_POINTS);
    zticd::glVariantubvEXT(r.id, reinterpret_cast<const GLubyte*>(v));
    EXPECT_EQ(takeError(), 0x501u);
    zticd::glEnd();
    EXPECT_EQ(std::memcmp(before, gc->currentGenericAttribs, sizeof before), 0);
  }
  // The last generated variant is accepted; a pending error stays.
  zticd::glVariantfvEXT(0x20000001u, v);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc->currentGenericAttribs[2][0], 9.0f);
  // The refused id would raise GL_INVALID_VALUE, but GL keeps the first error until it is read, so
  // the earlier GL_INVALID_ENUM must still be there.
  gc->errorLatch = GL_INVALID_ENUM;
  zticd::glVariantfvEXT(0x40000000u, v);
  EXPECT_EQ(takeError(), static_cast<uint32_t>(GL_INVALID_ENUM));
}

TEST_F(VariantTest, InsideBeginEndTheVariantWritesTheVertexBeingBuilt) {
  current();
  variants({{0, 3, 4}, {0, 6, 1}});
  // Marks position and both generic attributes as consumed, so that their values become part of
  // the vertices being built.
  batch().consumedMask = 0x1 | (1u << (kVcAttrGeneric0 + 3)) | (1u << (kVcAttrGeneric0 + 6));
  static const GLfloat first[4] = {0.5f, 0.25f, -0.0f, 2};
  static const GLubyte second[4] = {255, 0, 0, 255};
  static const GLshort scalar[1] = {-7};
  zticd::glBegin(GL_POINTS);
  zticd::glVariantfvEXT(0x20000000u, atPageEnd(first));
  // Set once, before the first vertex. The second vertex gets no new value for attribute 6 and
  // must repeat -7, 0, 0, 1, while attribute 3 changes between the two.
  zticd::glVariantsvEXT(0x20000001u, atPageEnd(scalar));
  zticd::glVertex3f(1, 2, 3);
  zticd::glVariantubvEXT(0x20000000u, atPageEnd(second));
  zticd::glVertex3f(4, 5, 6);
  ASSERT_EQ(vertexCount(), 2u);
  EXPECT_EQ(batch().primitiveLayout, (uint64_t{1} << 37) | (uint64_t{1} << 40) | 0x2);
  // Eleven words a vertex: three for the position and four for each attribute. The scalar variant
  // takes four as well, since its value is completed before it is stored.
  EXPECT_EQ(batch().stride, 11u);
  const uint32_t expected[2][8] = {
      {0x3F000000, 0x3E800000, 0x80000000, 0x40000000, 0xC0E00000, 0, 0, 0x3F800000},
      {0x437F0000, 0, 0, 0x437F0000, 0xC0E00000, 0, 0, 0x3F800000},
  };
  for (uint32_t v = 0; v < 2; ++v)
    for (uint32_t w = 0; w < 8; ++w) EXPECT_EQ(bits(stored(v, w)), expected[v][w]) << "vertex " << v << " word " << w;
  zticd::glEnd();
  EXPECT_EQ(takeError(), 0u);
}

TEST_F(VariantTest, OutsideBeginEndTheCurrentValueCallOfTheTableInForceCarriesItOut) {
  GlContext* gc = current();
  variants({{0, 4, 4}});
  const uint32_t attribute = 1u << (kVcAttrGeneric0 + 4);
  static const GLfloat same[4] = {1, 2, 3, 4};
  static const GLfloat changed[4] = {1, 2, 3, 5};
  // A kept-open batch that consumes the attribute: an unchanged value keeps
  // it open, a changed one draws it first.
  primitive(GL_TRIANGLES, 3);
  ASSERT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  batch().consumedMask |= attribute;
  batch().previousAttributeMask = 0;
  // Writes the current value straight into the context, so that the open batch is not touched
  // before the draw count is taken and the next call finds an equal value.
  std::memcpy(gc->currentGenericAttribs[4], same, sizeof same);
  const uint32_t before = draws();
  zticd::glVariantfvEXT(0x20000000u, same);
  EXPECT_EQ(draws(), before);
  EXPECT_EQ(batch().DeferredMode, kDeferredImmediateOpen);
  // Differs from the current value in the fourth word only, so a comparison that stopped after
  // three would miss the change and leave the batch undrawn.
  zticd::glVariantfvEXT(0x20000000u, changed);
  EXPECT_EQ(draws(), before + 1);
  EXPECT_EQ(gc->currentGenericAttribs[4][3], 5.0f);
  zticd::glFlush();
}

TEST_F(VariantTest, TheStaticTableHoldsTheSetters) {
  // The setters differ in parameter type, so each is cast to the common GlProc for comparison with
  // the table's slots.
  const struct {
    int slot;
    GlProc proc;
  } rows[] = {
      {683, reinterpret_cast<GlProc>(&imVariantbvEXT)},  {684, reinterpret_cast<GlProc>(&imVariantsvEXT)},
      {685, reinterpret_cast<GlProc>(&imVariantivEXT)},  {686, reinterpret_cast<GlProc>(&imVariantfvEXT)},
      {687, reinterpret_cast<GlProc>(&imVariantdvEXT)},  {688, reinterpret_cast<GlProc>(&imVariantubvEXT)},
      {689, reinterpret_cast<GlProc>(&imVariantusvEXT)}, {690, reinterpret_cast<GlProc>(&imVariantuivEXT)},
  };
  GlContext* gc = current();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.slot);
    EXPECT_EQ(gcImmediateTable.slots[r.slot], r.proc);
    EXPECT_EQ(gc->activeDispatch[r.slot], r.proc) << "outside glBegin/glEnd";
  }
  // The active table is checked again after glBegin, because the setters are legal inside a
  // primitive and have to be reachable there through the same slots.
  zticd::glBegin(GL_POINTS);
  for (const auto& r : rows) EXPECT_EQ(gc->activeDispatch[r.slot], r.proc) << "inside glBegin/glEnd, slot " << r.slot;
  zticd::glEnd();
}

}  // namespace
}  // namespace zticd_test
