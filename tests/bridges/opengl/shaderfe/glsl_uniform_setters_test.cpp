// The glUniform* and glUniformMatrix* setters on a context made current:
// their GL errors, the words they store for every kind of value (booleans,
// integers into floats, arrays cut at the array's end, matrices with and
// without transpose), sampler units, and that a set which changes nothing
// marks nothing; and the queries that read the values back and the
// generic vertex attributes' array state and current values. The back end's uniform-storage slots are recording stand-ins.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <algorithm>
#include <string>
#include <vector>

#include "bridges/opengl/context/gc_test_support.h"
#include "shaderfe/glsl_link_tables.h"
#include "shaderfe/glsl_objects.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Blocks handed out by createStorage and not yet released. SetUp zeroes it and TearDown expects
// zero again, so both a leaked block and one released twice would show.
int gStorageLive = 0;
// The record is a heap uint32_t holding the requested size. releaseStorage deletes it through the
// same type, so the two functions must change together.
void* createStorage(GlContext*, uint32_t bytes) {
  ++gStorageLive;
  return new uint32_t(bytes);
}
void releaseStorage(GlContext*, void* record) {
  --gStorageLive;
  delete static_cast<uint32_t*>(record);
}
// Reports that nothing was built; the pointer is optional and is checked before the write.
void build(GlContext*, GlslProgramObject*, uint8_t* built) {
  if (built) *built = 0;
}
uint8_t hasCode(GlContext*, GlslProgramObject*) { return 0; }
void noProgram(GlContext*, GlslProgramObject*) {}
// The buffer's store lives in the back end only: the driver has no system copy.
uint8_t storeInBackEnd(GlContext*, BufferObject*, uint32_t, const void*) { return 1; }

// Declares one uniform of each kind the setters treat differently, and main reads them all so that
// they stay active. arr and m32 are read at element 1 only, yet the tests expect all 4 and both 2
// elements to have locations and storage.
constexpr const char* kVertex = R"(#version 130
uniform mat2x3 m23;
uniform vec4 arr[4];
uniform bool flag;
uniform ivec3 iv;
uniform uvec2 uv2;
uniform vec2 fv2;
uniform mat3x2 m32[2];
uniform mat4 m4;
uniform bvec2 bv;
in vec3 normal;
in vec2 uv;
void main() {
  vec4 v = vec4(m23 * vec2(1.0), 1.0) + arr[1] + vec4(flag ? 1.0 : 0.0, bv.x ? 1.0 : 0.0, bv.y ? 1.0 : 0.0, 0.0) + vec4(iv, 1.0);
  v += vec4(vec2(uv2), fv2) + vec4(m32[1] * vec3(1.0), 0.0, 0.0);
  gl_Position = m4 * (v + gl_Vertex + vec4(normal, uv.x));
}
)";

// Holds the samplers, one of them an array, and scale, the one ordinary uniform read by the
// fragment stage alone.
constexpr const char* kFragment = R"(#version 130
uniform sampler2D pair[2];
uniform sampler2D single;
uniform float scale;
void main() {
  gl_FragColor = (texture2D(pair[0], vec2(0.0)) + texture2D(pair[1], vec2(0.5)) + texture2D(single, vec2(0.2))) * scale;
}
)";

class GlslUniformSettersTest : public GlContextTest {
 protected:
  // The storage and program slots are replaced before anything is linked, so that every block is
  // counted. Each shader is deleted right after it is attached and lives on through the program,
  // which a later test sees as a delete status of 1. po_ stays valid only while program_ exists.
  // Clearing the latch at the end lets each test start without an error.
  void SetUp() override {
    GlContextTest::SetUp();
    gStorageLive = 0;
    gc_ = create();
    ASSERT_NE(gc_, nullptr);
    ASSERT_EQ(bindAndMakeCurrent(gc_), 1);
    gc_->hw.createUniformStorage = createStorage;
    gc_->hw.releaseUniformStorage = releaseStorage;
    gc_->hw.buildGlslProgram = build;
    gc_->hw.hasGlslProgram = hasCode;
    gc_->hw.deleteGlslProgram = noProgram;
    gc_->hw.releaseGlslProgram = noProgram;
    const char* texts[2] = {kVertex, kFragment};
    const GLenum types[2] = {GL_VERTEX_SHADER, GL_FRAGMENT_SHADER};
    program_ = imCreateProgram();
    for (int i = 0; i < 2; ++i) {
      const GLuint s = imCreateShader(types[i]);
      imShaderSource(s, 1, &texts[i], nullptr);
      imCompileShader(s);
      imAttachShader(program_, s);
      imDeleteShader(s);
    }
    imLinkProgram(program_);
    po_ = static_cast<GlslProgramObject*>(glslLookupObject(gc_, program_));
    ASSERT_EQ(po_->linkStatus, 1) << OGL_Compiler_GetInfoLog(po_->compilerHandle);
    imUseProgram(program_);
    gc_->errorLatch = 0;
  }
  // The program is made non-current first, so that deleting it can destroy it at once. The live
  // count is checked last, after the base fixture has torn down, when no block may remain.
  void TearDown() override {
    imUseProgram(0);
    imDeleteProgram(program_);
    GlContextTest::TearDown();
    EXPECT_EQ(gStorageLive, 0);
  }
  // Reads and clears the context's latch directly, so it also works while a test pretends to be
  // inside glBegin. The values are GL's: 0x500 is invalid enum, 0x501 invalid value, 0x502 invalid
  // operation.
  uint32_t takeError() {
    const uint32_t e = gc_->errorLatch;
    gc_->errorLatch = 0;
    return e;
  }
  // Matches the linker's name exactly, so an array is "arr" here although the GL queries list it
  // as "arr[0]". An unknown name fails the test but still returns the first record, so that the
  // caller has something to refer to.
  const GlslUniformRecord& record(const char* name) {
    for (uint32_t i = 0; i < po_->linkInfo.totalCount; ++i)
      if (std::strcmp(po_->linkInfo.uniforms[i].name, name) == 0) return po_->linkInfo.uniforms[i];
    ADD_FAILURE() << name;
    return po_->linkInfo.uniforms[0];
  }
  // Elements of an array have consecutive locations, and a matrix takes one per element, not one
  // per column. The element isn't checked against the array's size.
  GLint location(const char* name, uint32_t element = 0) {
    return static_cast<GLint>(record(name).firstLocation + element);
  }
  // Samplers are kept in a list of their own, so record() can't find them. An unknown name fails
  // the test and gives -1, a location the setters ignore.
  GLint samplerLocation(const char* name) {
    for (uint32_t i = 0; i < po_->linkInfo.samplerCount; ++i)
      if (std::strcmp(po_->linkInfo.samplers[i].name, name) == 0)
        return static_cast<GLint>(po_->linkInfo.samplers[i].firstLocation);
    ADD_FAILURE() << name;
    return -1;
  }
  // The stored words of the uniform's register `reg`, in the first stage reading it.
  UniformStorageHandle* handle(const char* name, int* stage = nullptr) {
    // The lowest stage that reads the uniform wins. The caller needs that stage too, because slot
    // and offset are kept per stage.
    const GlslUniformRecord& r = record(name);
    for (int s = 0; s < kGlslStages; ++s)
      if (r.used[s]) {
        if (stage) *stage = s;
        return po_->constantBuffers[s][r.slot[s]];
      }
    return nullptr;
  }
  // offset counts words, a register is 4 words, and the shadow copy is addressed in bytes. With an
  // offset of 8, word 1 of register 2 is word 8 + 2 * 4 + 1 = 17, at byte 68. An unused uniform
  // would give a null handle, so the name must be one that a stage reads.
  uint32_t word(const char* name, uint32_t reg, uint32_t w) {
    int s = 0;
    UniformStorageHandle* h = handle(name, &s);
    uint32_t v;
    std::memcpy(&v, h->storage->shadow + (record(name).offset[s] + reg * 4 + w) * 4, 4);
    return v;
  }
  // Reinterprets the stored bits without converting them, so it only makes sense for uniforms
  // stored as floats.
  float value(const char* name, uint32_t reg, uint32_t w) {
    const uint32_t bits = word(name, reg, w);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  // Clears every mark a set may raise.
  void clearMarks() {
    gc_->dirty.gl.words[0] = 0;
    gc_->dirty.gl.words[8] = 0;
    // Only slot 0 of each stage is cleared. The dirty map has one byte for each 16-byte register,
    // hence size / 16.
    for (int s = 0; s < kGlslStages; ++s)
      if (UniformStorageHandle* h = po_->constantBuffers[s][0]) {
        h->dirty = 0;
        std::memset(h->storage->uniformUsers->dirtyMap, 0, static_cast<size_t>(h->storage->size / 16));
      }
    gc_->glsl.samplerDirtyMask = 0;
  }

  GlContext* gc_ = nullptr;
  GLuint program_ = 0;
  GlslProgramObject* po_ = nullptr;
};

// Every row pairs a call with the error it must leave, 0 for none. Location -1 is ignored, any
// other negative one is an invalid operation, and totalCount is the first location past the end.
TEST_F(GlslUniformSettersTest, ChecksComeInOrderWithTheirErrors) {
  const GLint arr3 = location("arr", 3);
  const GLint single = samplerLocation("single");
  const float four[16] = {};
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  // The scalar 2i is refused on a float vector while 2iv is accepted, so the two forms don't share
  // one type check. Writing 2 elements from the last one of arr is cut short without an error. For
  // sampler units 47 is the highest accepted and 48 the first refused.
  const Case cases[] = {
      {"location -1", [] { imUniform1f(-1, 1.0f); }, 0},
      {"location -2", [] { imUniform1f(-2, 1.0f); }, 0x502},
      {"beyond every location", [&] { imUniform1f(static_cast<GLint>(po_->locations.totalCount), 1.0f); }, 0x501},
      {"1f at a sampler", [&] { imUniform1f(single, 1.0f); }, 0x501},
      {"1i beyond the samplers", [&] { imUniform1i(static_cast<GLint>(po_->locations.totalCount), 1); }, 0x501},
      {"2f on a float", [&] { imUniform2f(location("scale"), 1.0f, 2.0f); }, 0x502},
      {"1i on a float", [&] { imUniform1i(location("scale"), 1); }, 0x502},
      {"1ui on an int vector", [&] { imUniform3ui(location("iv"), 1, 2, 3); }, 0x502},
      {"3i on the int vector", [&] { imUniform3i(location("iv"), 1, 2, 3); }, 0},
      {"2i on a float vector", [&] { imUniform2i(location("fv2"), 1, 2); }, 0x502},
      {"2iv on a float vector", [&] { imUniform2iv(location("fv2"), 1, reinterpret_cast<const GLint*>(four)); }, 0},
      {"4fv at the last element", [&] { imUniform4fv(arr3, 2, four); }, 0},
      {"matrix of another shape", [&] { imUniformMatrix3x2fv(location("m23"), 1, 0, four); }, 0x502},
      {"1i sampler 48", [&] { imUniform1i(single, 48); }, 0x501},
      {"1i sampler -1", [&] { imUniform1i(single, -1); }, 0x501},
      {"1i sampler 47", [&] { imUniform1i(single, 47); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(takeError(), c.error);
  }
  // Without a current program -1 is still ignored, which shows that this check comes before the
  // one for a program; any other location then fails.
  imUseProgram(0);
  imUniform1f(-1, 1.0f);
  EXPECT_EQ(takeError(), 0u) << "-1 without a program";
  imUniform1f(0, 1.0f);
  EXPECT_EQ(takeError(), 0x501u) << "no current program";
  imUseProgram(program_);
  // Setting the mode by hand stands for glBegin. It has to be put back, or the calls in TearDown
  // would be refused as well.
  gc_->batch.DeferredMode = kDeferredInBegin;
  imUniform1f(location("scale"), 1.0f);
  EXPECT_EQ(takeError(), 0x502u) << "inside glBegin";
  gc_->batch.DeferredMode = kDeferredNone;
}

// True has two stored forms: the scalar setters write all ones, while 1fv writes 1. They also
// differ on -0.0: 1f compares the value and stores 0, but 1fv stores 1, in line with a test of its
// bits, 0x80000000. NaN isn't equal to zero and so counts as true.
TEST_F(GlslUniformSettersTest, BooleansIntegersAndUnsignedWordsAsStored) {
  const GLint flag = location("flag");
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t stored;
  };
  const float half = 2.5f, negativeZero = -0.0f;
  const Case cases[] = {
      {"1f 2.5", [&] { imUniform1f(flag, 2.5f); }, 0xFFFFFFFFu},
      {"1fv 2.5", [&] { imUniform1fv(flag, 1, &half); }, 1},
      {"1f -0.0", [&] { imUniform1f(flag, -0.0f); }, 0},
      {"1fv -0.0", [&] { imUniform1fv(flag, 1, &negativeZero); }, 1},
      {"1i 7", [&] { imUniform1i(flag, 7); }, 0xFFFFFFFFu},
      {"1i 0", [&] { imUniform1i(flag, 0); }, 0},
      {"1ui 9", [&] { imUniform1ui(flag, 9); }, 0xFFFFFFFFu},
      {"1f NaN", [&] { imUniform1f(flag, std::nanf("")); }, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(takeError(), 0u);
    EXPECT_EQ(word("flag", 0, 0), c.stored);
  }
  // The large values would expose a detour through float: 0x7FFFFFFF would be rounded to
  // 2147483648, and 0xFFFFFFF0 has more significant bits than a float can hold.
  imUniform3i(location("iv"), -1, 2, 0x7FFFFFFF);
  EXPECT_EQ(word("iv", 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(word("iv", 0, 1), 2u);
  EXPECT_EQ(word("iv", 0, 2), 0x7FFFFFFFu);
  imUniform2ui(location("uv2"), 0xFFFFFFF0u, 3);
  EXPECT_EQ(word("uv2", 0, 0), 0xFFFFFFF0u);
  EXPECT_EQ(word("uv2", 0, 1), 3u);
  // The one path where integers are converted: the target is a float vector, so -3 must be stored
  // as -3.0f and not as its integer bits.
  const GLint ints[2] = {-3, 5};
  imUniform2iv(location("fv2"), 1, ints);
  EXPECT_EQ(value("fv2", 0, 0), -3.0f);
  EXPECT_EQ(value("fv2", 0, 1), 5.0f);
  EXPECT_EQ(takeError(), 0u);
}

// The values run from 1 to 40, and ten elements are offered from element 1 of a four-element
// array. Only elements 1 to 3 fit, so twelve values are used: the last word of element 3 is (3 -
// 1) * 4 + 3 + 1 = 12.
TEST_F(GlslUniformSettersTest, ArraysStopAtTheirLastElementAndMarkOnlyWrittenRegisters) {
  float values[40];
  for (int i = 0; i < 40; ++i) values[i] = static_cast<float>(i + 1);
  clearMarks();
  imUniform4fv(location("arr", 1), 10, values);
  EXPECT_EQ(takeError(), 0u);
  for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(value("arr", 0, w), 0.0f) << "element 0 untouched";
  for (uint32_t e = 1; e < 4; ++e)
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(value("arr", e, w), static_cast<float>((e - 1) * 4 + w + 1));
  int s = 0;
  UniformStorageHandle* h = handle("arr", &s);
  EXPECT_EQ(h->dirty, 1);
  // Turns the word offset into a register index. Only registers first + 1 to first + 3 may be
  // marked; the loop walks the whole map, so a mark on element 0 or on a neighbouring uniform
  // would fail too.
  const uint32_t first = record("arr").offset[s] / 4;
  const uint8_t* map = h->storage->uniformUsers->dirtyMap;
  for (uint32_t r = 0; r < static_cast<uint32_t>(h->storage->size / 16); ++r)
    EXPECT_EQ(map[r], r >= first + 1 && r < first + 4 ? 1 : 0) << r;
  // This word is compared whole, so a stray bit would fail, while of words[0] only the bit 0x100
  // is looked at.
  EXPECT_EQ(gc_->dirty.gl.words[8], 0x4000000u);
  EXPECT_EQ(gc_->dirty.gl.words[0] & 0x100u, 0x100u);
  imUniform4fv(location("arr", 2), 0, values);
  EXPECT_EQ(takeError(), 0u) << "count 0";
}

// The first set puts 0.75 in place and its marks are cleared, so whatever is marked afterwards
// comes from the repeated sets. 0.75 and 0.5 are exact in binary, which makes the equality checks
// sound.
TEST_F(GlslUniformSettersTest, ASetThatChangesNothingMarksNothing) {
  const GLint scale = location("scale");
  imUniform1f(scale, 0.75f);
  clearMarks();
  gc_->batch.DeferredMode = kDeferredNone;
  imUniform1f(scale, 0.75f);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0u);
  EXPECT_EQ(gc_->dirty.gl.words[0], 0u);
  EXPECT_EQ(handle("scale")->dirty, 0);
  const float same = 0.75f;
  imUniform1fv(scale, 1, &same);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0u);
  // A changed value must raise the marks again; without this the checks above would also pass if
  // marking never happened.
  imUniform1f(scale, 0.5f);
  EXPECT_EQ(value("scale", 0, 0), 0.5f);
  EXPECT_EQ(handle("scale")->dirty, 1);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0x4000000u);
}

// A mat2x3 has 2 columns of 3 values. Each column starts a new register, so word 3 is padding and
// must stay 0.
TEST_F(GlslUniformSettersTest, MatricesStoreColumnsPerRegister) {
  const float m[6] = {1, 2, 3, 4, 5, 6};
  imUniformMatrix2x3fv(location("m23"), 1, GL_FALSE, m);
  EXPECT_EQ(takeError(), 0u);
  const float plain[2][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(value("m23", r, w), plain[r][w]) << r << w;
  // With transpose the six inputs are read as three rows of two, (1, 2), (3, 4), (5, 6), so column
  // 0 becomes 1, 3, 5.
  imUniformMatrix2x3fv(location("m23"), 1, GL_TRUE, m);
  const float transposed[2][3] = {{1, 3, 5}, {2, 4, 6}};
  for (uint32_t r = 0; r < 2; ++r)
    for (uint32_t w = 0; w < 3; ++w) EXPECT_EQ(value("m23", r, w), transposed[r][w]) << r << w;
  // Element 1 of a mat3x2 array: three registers after element 0's three.
  const float a[6] = {7, 8, 9, 10, 11, 12};
  // The count of 5 is cut to the single element left in the array. The source holds just those six
  // floats, so the setter must not read by the count it was given.
  imUniformMatrix3x2fv(location("m32", 1), 5, GL_FALSE, a);
  EXPECT_EQ(takeError(), 0u);
  const float second[3][2] = {{7, 8}, {9, 10}, {11, 12}};
  // Element 0's registers must still be 0, which shows that the write began at register 3.
  for (uint32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(value("m32", r, 0), 0.0f);
    for (uint32_t w = 0; w < 2; ++w) EXPECT_EQ(value("m32", 3 + r, w), second[r][w]) << r << w;
  }
}

// The count of 3 is cut to the array's two elements, so unit 7 is never used.
TEST_F(GlslUniformSettersTest, SamplerUnitsReachTheHardwareIndices) {
  const GLint pair = samplerLocation("pair");
  const uint64_t serial = po_->samplerSerial;
  clearMarks();
  const GLint units[3] = {5, 6, 7};
  imUniform1iv(pair, 3, units);
  EXPECT_EQ(takeError(), 0u);
  const GlslSamplerRecord* r = nullptr;
  for (uint32_t i = 0; i < po_->linkInfo.samplerCount; ++i)
    if (std::strcmp(po_->linkInfo.samplers[i].name, "pair") == 0) r = &po_->linkInfo.samplers[i];
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->elements, 2u);
  EXPECT_EQ(r->units[0], 5u);
  EXPECT_EQ(r->units[1], 6u);
  // stages is indexed by array element and slot by shader stage, where 2 is the fragment stage.
  // The result is the hardware index under which samplerUnits and the dirty mask keep the unit.
  const uint32_t i0 = r->stages[0].slot[2], i1 = r->stages[1].slot[2];
  EXPECT_EQ(po_->samplerUnits[i0], 5);
  EXPECT_EQ(po_->samplerUnits[i1], 6);
  EXPECT_EQ(gc_->glsl.samplerDirtyMask, (uint64_t{1} << i0) | (uint64_t{1} << i1));
  EXPECT_EQ(gc_->dirty.gl.words[8], 0x100000u);
  // The serial moves once for each element whose unit changed, here from 0 to 5 and from 0 to 6.
  EXPECT_EQ(po_->samplerSerial, serial + 2);
  // The same units again change nothing; a bad unit stops the rest.
  clearMarks();
  imUniform1iv(pair, 2, units);
  EXPECT_EQ(gc_->glsl.samplerDirtyMask, 0u);
  // Units are checked one at a time as they are stored: 9 is already in place when 99 is refused,
  // so a failed call can leave the array partly updated.
  const GLint bad[2] = {9, 99};
  imUniform1iv(pair, 2, bad);
  EXPECT_EQ(takeError(), 0x501u);
  EXPECT_EQ(po_->samplerUnits[i0], 9);
  EXPECT_EQ(po_->samplerUnits[i1], 6);
  imUniform1i(pair + 1, 47);
  EXPECT_EQ(po_->samplerUnits[i1], 47);
  EXPECT_EQ(takeError(), 0u);
}

// 3 is a valid unit, so each error comes from the kind of setter and not from the value passed.
TEST_F(GlslUniformSettersTest, OnlyTheIntegerScalarSettersReachSamplers) {
  const GLint at = samplerLocation("single");
  const GLint i4[4] = {3, 3, 3, 3};
  const GLuint u4[4] = {3, 3, 3, 3};
  const float f16[16] = {};
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  const Case cases[] = {
      {"1i", [&] { imUniform1i(at, 3); }, 0},
      {"1iv", [&] { imUniform1iv(at, 1, i4); }, 0},
      {"2i", [&] { imUniform2i(at, 3, 3); }, 0x501},
      {"2iv", [&] { imUniform2iv(at, 1, i4); }, 0x501},
      {"3iv", [&] { imUniform3iv(at, 1, i4); }, 0x501},
      {"4iv", [&] { imUniform4iv(at, 1, i4); }, 0x501},
      {"1ui", [&] { imUniform1ui(at, 3); }, 0x501},
      {"1uiv", [&] { imUniform1uiv(at, 1, u4); }, 0x501},
      {"1fv", [&] { imUniform1fv(at, 1, f16); }, 0x501},
      {"Matrix2fv", [&] { imUniformMatrix2fv(at, 1, 0, f16); }, 0x501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(takeError(), c.error);
  }
}

// Both refused matrices are float matrices as well, so it is the shape that must match, not just
// the base type.
TEST_F(GlslUniformSettersTest, ASquareMatrixTakesFourRegistersOfFourWords) {
  float m[16];
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i + 1);
  imUniformMatrix3fv(location("m4"), 1, GL_FALSE, m);
  EXPECT_EQ(takeError(), 0x502u);
  imUniformMatrix4x3fv(location("m4"), 1, GL_FALSE, m);
  EXPECT_EQ(takeError(), 0x502u);
  imUniformMatrix4fv(location("m4"), 1, GL_TRUE, m);
  EXPECT_EQ(takeError(), 0u);
  // With transpose, register r takes every fourth input starting at r. For r = 1 and w = 2 that is
  // m[9], which is 10, the same as 2 * 4 + 1 + 1.
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t w = 0; w < 4; ++w) EXPECT_EQ(value("m4", r, w), static_cast<float>(w * 4 + r + 1)) << r << w;
  // The seventeenth entry is a guard: it must keep its -1, which shows that the query writes
  // exactly 16 values.
  float back[17];
  std::fill(back, back + 17, -1.0f);
  imGetUniformfv(program_, location("m4"), back);
  for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(back[i], static_cast<float>((i % 4) * 4 + i / 4 + 1)) << i;
  EXPECT_EQ(back[16], -1.0f);
  // The padding word of each register is left out on the way back: a mat2x3 returns six values in
  // a row, and the seventh entry stays -1.
  imUniformMatrix2x3fv(location("m23"), 1, GL_FALSE, m);
  std::fill(back, back + 17, -1.0f);
  imGetUniformfv(program_, location("m23"), back);
  EXPECT_EQ((std::vector<float>(back, back + 7)), (std::vector<float>{1, 2, 3, 4, 5, 6, -1}));
}

// Booleans are normalised when read: 5 was set, but every query form gives 1.
TEST_F(GlslUniformSettersTest, QueriesReturnTheStoredWords) {
  imUniform2i(location("bv"), 5, 0);
  float f[16] = {};
  GLint i[16] = {};
  GLuint u[16] = {};
  imGetUniformfv(program_, location("bv"), f);
  EXPECT_EQ(f[0], 1.0f);
  EXPECT_EQ(f[1], 0.0f);
  imGetUniformiv(program_, location("bv"), i);
  EXPECT_EQ(i[0], 1);
  EXPECT_EQ(i[1], 0);
  imGetUniformuiv(program_, location("bv"), u);
  EXPECT_EQ(u[0], 1u);
  const float arr[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  imUniform4fv(location("arr", 0), 2, arr);
  imGetUniformfv(program_, location("arr", 1), f);
  EXPECT_EQ((std::vector<float>(f, f + 4)), (std::vector<float>{5, 6, 7, 8}));
  const float m[6] = {9, 10, 11, 12, 13, 14};
  imUniformMatrix3x2fv(location("m32", 1), 1, GL_FALSE, m);
  std::fill(f, f + 16, -1.0f);
  imGetUniformfv(program_, location("m32", 1), f);
  EXPECT_EQ((std::vector<float>(f, f + 7)), (std::vector<float>{9, 10, 11, 12, 13, 14, -1}));
  // Integers come back as their bit patterns, also through the float form.
  imUniform3i(location("iv"), -2, 0, 7);
  imGetUniformfv(program_, location("iv"), f);
  // Compared as bits because 0xFFFFFFFE is a NaN when seen as a float, and a NaN never equals
  // anything, itself included.
  uint32_t bits;
  std::memcpy(&bits, &f[0], 4);
  EXPECT_EQ(bits, 0xFFFFFFFEu);
  imGetUniformiv(program_, location("iv"), i);
  EXPECT_EQ((std::vector<GLint>(i, i + 3)), (std::vector<GLint>{-2, 0, 7}));
  // A sampler's value is its unit, and it is read through the signed integer query; the float and
  // unsigned forms are refused in the next test.
  imUniform1i(samplerLocation("single"), 12);
  imGetUniformiv(program_, samplerLocation("single"), i);
  EXPECT_EQ(i[0], 12);
  EXPECT_EQ(takeError(), 0u);
}

// The rows show which check comes first. Program 0 at location -1 is an error, while the linked
// program at -1 is not, so the program is checked before -1 is let through. A name with no object
// is an invalid value, but a shader's name or an unlinked program is an invalid operation.
TEST_F(GlslUniformSettersTest, QueriesCheckInOrder) {
  float f[16] = {};
  const GLuint shader = imCreateShader(GL_VERTEX_SHADER);
  const GLuint unlinked = imCreateProgram();
  struct Case {
    const char* what;
    std::function<void()> call;
    uint32_t error;
  };
  const Case cases[] = {
      {"program 0 at -1", [&] { imGetUniformfv(0, -1, f); }, 0x501},
      {"null result", [&] { imGetUniformfv(program_, 0, nullptr); }, 0x501},
      {"-1", [&] { imGetUniformfv(program_, -1, f); }, 0},
      {"-2", [&] { imGetUniformfv(program_, -2, f); }, 0x502},
      {"no object", [&] { imGetUniformfv(999, 0, f); }, 0x501},
      {"a shader", [&] { imGetUniformfv(shader, 0, f); }, 0x502},
      {"not linked", [&] { imGetUniformfv(unlinked, 0, f); }, 0x502},
      {"beyond", [&] { imGetUniformfv(program_, static_cast<GLint>(po_->locations.totalCount), f); }, 0x501},
      {"fv at a sampler", [&] { imGetUniformfv(program_, samplerLocation("single"), f); }, 0x501},
      {"uiv at a sampler", [&] { imGetUniformuiv(program_, samplerLocation("single"), nullptr); }, 0x501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.call();
    EXPECT_EQ(takeError(), c.error);
  }
  gc_->batch.DeferredMode = kDeferredInBegin;
  imGetUniformfv(program_, 0, f);
  EXPECT_EQ(takeError(), 0x502u);
  gc_->batch.DeferredMode = kDeferredNone;
  imDeleteShader(shader);
  imDeleteProgram(unlinked);
}

TEST_F(GlslUniformSettersTest, VertexAttributeQueries) {
  // Static because the array state keeps the pointer, not a copy of the data. The pointer query in
  // a later test gets such an address back.
  static const int16_t data[8] = {};
  imVertexAttribPointer(3, 2, GL_SHORT, GL_TRUE, 12, data);
  imEnableVertexAttribArray(3);
  imVertexAttrib4f(2, 2.7f, -2.7f, 0.5f, 1.0f);
  ASSERT_EQ(takeError(), 0u);
  struct Case {
    GLenum pname;
    GLint value;
  };
  const Case cases[] = {{GL_VERTEX_ATTRIB_ARRAY_ENABLED, 1},   {GL_VERTEX_ATTRIB_ARRAY_SIZE, 2},
                        {GL_VERTEX_ATTRIB_ARRAY_STRIDE, 12},   {GL_VERTEX_ATTRIB_ARRAY_TYPE, 0x1402},
                        {GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, 1}, {GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, 0},
                        {GL_VERTEX_ATTRIB_ARRAY_INTEGER, 0}};
  // Starting at -7, a value no row expects, makes a query that writes nothing fail. All three
  // result types must agree on the same number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pname);
    GLint i = -7;
    float f = -7;
    double d = -7;
    imGetVertexAttribiv(3, c.pname, &i);
    imGetVertexAttribfv(3, c.pname, &f);
    imGetVertexAttribdv(3, c.pname, &d);
    EXPECT_EQ(i, c.value);
    EXPECT_EQ(f, static_cast<float>(c.value));
    EXPECT_EQ(d, static_cast<double>(c.value));
    EXPECT_EQ(takeError(), 0u);
  }
  // Reading floats as integers cuts towards zero: 2.7 gives 2 and -2.7 gives -2, where rounding
  // would give 3 and -3.
  GLint i4[4] = {};
  imGetVertexAttribiv(2, GL_CURRENT_VERTEX_ATTRIB, i4);
  EXPECT_EQ((std::vector<GLint>(i4, i4 + 4)), (std::vector<GLint>{2, -2, 0, 1}));
  double d4[4] = {};
  imGetVertexAttribdv(2, GL_CURRENT_VERTEX_ATTRIB, d4);
  EXPECT_EQ(d4[2], 0.5);
  // Attribute 0 has no current value to ask for, so this is an invalid operation although the
  // index is in range.
  float f4[4] = {};
  imGetVertexAttribfv(0, GL_CURRENT_VERTEX_ATTRIB, f4);
  EXPECT_EQ(takeError(), 0x502u);
  imGetVertexAttribiv(3, GL_VERTEX_ATTRIB_ARRAY_POINTER, i4);
  EXPECT_EQ(takeError(), 0x500u) << "a name outside the table";
  // The limit itself is the first index past the end.
  imGetVertexAttribiv(static_cast<GLuint>(gc_->limits.maxVertexAttribs), GL_VERTEX_ATTRIB_ARRAY_SIZE, i4);
  EXPECT_EQ(takeError(), 0x501u);
  imGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_SIZE, nullptr);
  EXPECT_EQ(takeError(), 0x501u);
}

// An array name alone, with [0] or with empty brackets all mean element 0. An index past the end,
// one that isn't a number and a mere prefix such as "scal" give -1 without an error.
TEST_F(GlslUniformSettersTest, UniformLocationsByName) {
  struct Case {
    const char* name;
    GLint location;
  };
  const Case cases[] = {
      {"arr", location("arr")},       {"arr[0]", location("arr")},   {"arr[2]", location("arr", 2)},
      {"arr[3]", location("arr", 3)}, {"arr[4]", -1},                {"arr[x]", -1},
      {"arr[]", location("arr")},     {"scale", location("scale")},  {"m32[1]", location("m32", 1)},
      {"pair[1]", samplerLocation("pair") + 1}, {"single", samplerLocation("single")}, {"nothing", -1},
      {"scal", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imGetUniformLocation(program_, c.name), c.location);
    EXPECT_EQ(takeError(), 0u);
  }
  // Unlike an unknown name, a name starting with gl_ gives an error along with the -1.
  EXPECT_EQ(imGetUniformLocation(program_, "gl_ModelViewMatrix"), -1);
  EXPECT_EQ(takeError(), 0x501u);
  EXPECT_EQ(imGetUniformLocation(4242, "arr"), -1);
  EXPECT_EQ(takeError(), 0x501u);
  const GLuint unlinked = imCreateProgram();
  EXPECT_EQ(imGetUniformLocation(unlinked, "arr"), -1);
  EXPECT_EQ(takeError(), 0x502u);
  imDeleteProgram(unlinked);
  // Locations run 0 to 13 over the uniforms' elements, then the samplers'.
  EXPECT_EQ(po_->locations.uniformCount, 14u);
  // 17 is 13 for the vertex shader's uniforms (arr 4, m32 2 and seven single ones), 1 for scale, 2
  // for pair and 1 for single.
  EXPECT_EQ(po_->locations.totalCount, 17u);
}

// The lists are sorted before they are compared, so the test doesn't depend on the order in which
// the linker reports them. Each entry is name, element count and GL type in decimal.
TEST_F(GlslUniformSettersTest, ActiveUniformsAndAttributesAsATable) {
  GLint count = 0;
  imGetProgramiv(program_, GL_ACTIVE_UNIFORMS, &count);
  std::vector<std::string> listed;
  for (GLint i = 0; i < count; ++i) {
    char name[64];
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    imGetActiveUniform(program_, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    EXPECT_EQ(static_cast<size_t>(length), std::strlen(name));
    listed.push_back(std::string(name) + " " + std::to_string(size) + " " + std::to_string(type));
  }
  std::sort(listed.begin(), listed.end());
  // Arrays by their first element's name, as GL names them.
  EXPECT_EQ(listed, (std::vector<std::string>{"arr[0] 4 35666", "bv 1 35671", "flag 1 35670", "fv2 1 35664",
                                              "iv 1 35668", "m23 1 35685", "m32[0] 2 35687", "m4 1 35676",
                                              "pair[0] 2 35678", "scale 1 5126", "single 1 35678", "uv2 1 36294"}));
  EXPECT_EQ(takeError(), 0u);
  char name[64];
  GLsizei length = -1;
  GLint size = 0;
  GLenum type = 0;
  // Indices run from 0 to count - 1, so count itself is the first invalid one.
  imGetActiveUniform(program_, static_cast<GLuint>(count), sizeof name, &length, &size, &type, name);
  EXPECT_EQ(takeError(), 0x501u);
  // A buffer of 3 keeps 2 characters and reports the full length.
  imGetActiveUniform(program_, 0, 3, &length, &size, &type, name);
  EXPECT_EQ(std::strlen(name), 2u);
  EXPECT_GE(length, 2);

  GLint attributes = 0;
  imGetProgramiv(program_, GL_ACTIVE_ATTRIBUTES, &attributes);
  std::vector<std::string> inputs;
  for (GLint i = 0; i < attributes; ++i) {
    imGetActiveAttrib(program_, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    inputs.push_back(std::string(name) + " " + std::to_string(type));
  }
  std::sort(inputs.begin(), inputs.end());
  EXPECT_EQ(inputs, (std::vector<std::string>{"gl_Vertex 35666", "normal 35665", "uv 35664"}));
  // gl_Vertex is listed as an active attribute but has no location, and asking for one is an
  // error. A name that is merely unknown gives -1 quietly.
  EXPECT_EQ(imGetAttribLocation(program_, "gl_Vertex"), -1);
  EXPECT_EQ(takeError(), 0x502u);
  EXPECT_EQ(imGetAttribLocation(program_, "missing"), -1);
  EXPECT_GE(imGetAttribLocation(program_, "normal"), 0);
  EXPECT_EQ(takeError(), 0u);
  // An unlinked program answers an empty name without error.
  const GLuint unlinked = imCreateProgram();
  // Filling the buffer with x shows that the call really wrote the terminator of the empty name.
  std::memset(name, 'x', sizeof name);
  length = -1;
  imGetActiveUniform(unlinked, 0, sizeof name, &length, &size, &type, name);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(name[0], '\0');
  imGetActiveAttrib(unlinked, 0, 0, &length, &size, &type, name);
  EXPECT_EQ(takeError(), 0x501u) << "a buffer of 0";
  imDeleteProgram(unlinked);
  EXPECT_EQ(imGetFragDataLocation(program_, "gl_FragColor"), -1);
  EXPECT_EQ(takeError(), 0x502u);
  EXPECT_EQ(imGetFragDataLocation(program_, "missing"), -1);
  EXPECT_EQ(imGetFragDataLocation(0, "missing"), -1);
  EXPECT_EQ(takeError(), 0x501u);
}

TEST_F(GlslUniformSettersTest, ProgramAndShaderParametersLogsAndSources) {
  struct Case {
    GLenum pname;
    GLint value;
  };
  // 12 uniforms are ten ordinary ones and two samplers, an array counting once. The longest name
  // is "pair[0]", 7 characters and the terminator, hence 8. The validate status is already 1
  // although nothing here validates the program.
  const Case cases[] = {{GL_DELETE_STATUS, 0},       {GL_LINK_STATUS, 1},          {GL_VALIDATE_STATUS, 1},
                        {GL_ATTACHED_SHADERS, 2},    {GL_ACTIVE_UNIFORMS, 12},     {GL_ACTIVE_ATTRIBUTES, 3},
                        {GL_ACTIVE_UNIFORM_MAX_LENGTH, 8}, {GL_ACTIVE_UNIFORM_BLOCKS, 0},
                        {GL_TRANSFORM_FEEDBACK_VARYINGS, 0}};
  for (const Case& c : cases) {
    GLint v = -9;
    imGetProgramiv(program_, c.pname, &v);
    EXPECT_EQ(v, c.value) << std::hex << c.pname;
  }
  EXPECT_EQ(takeError(), 0u);
  // A refused query must leave the result alone, so -9 has to survive.
  GLint v = -9;
  imGetProgramiv(program_, GL_SHADER_TYPE, &v);
  EXPECT_EQ(takeError(), 0x500u);
  EXPECT_EQ(v, -9);
  imGetProgramiv(0, GL_LINK_STATUS, &v);
  EXPECT_EQ(takeError(), 0x501u);

  GLuint shaders[2] = {};
  GLsizei n = -1;
  // Room for one name while two shaders are attached: the count returned is what was written, and
  // the second entry stays 0.
  imGetAttachedShaders(program_, 1, &n, shaders);
  EXPECT_EQ(n, 1);
  EXPECT_NE(shaders[0], 0u);
  EXPECT_EQ(shaders[1], 0u);
  EXPECT_EQ(imIsShader(shaders[0]), GL_TRUE);
  EXPECT_EQ(imIsProgram(shaders[0]), GL_FALSE);
  EXPECT_EQ(imIsProgram(program_), GL_TRUE);
  EXPECT_EQ(imIsShader(0), GL_FALSE);
  EXPECT_EQ(takeError(), 0u);

  // The source length counts the terminator: a buffer of that size takes
  // the whole text.
  imGetShaderiv(shaders[0], GL_SHADER_SOURCE_LENGTH, &v);
  EXPECT_EQ(v, static_cast<GLint>(std::strlen(kVertex) + 1));
  {
    std::vector<char> whole(static_cast<size_t>(v), 'x');
    GLsizei got = -1;
    imGetShaderSource(shaders[0], v, &got, whole.data());
    EXPECT_EQ(got, v - 1);
    EXPECT_STREQ(whole.data(), kVertex);
  }
  imGetShaderiv(shaders[0], GL_SHADER_TYPE, &v);
  EXPECT_EQ(v, GL_VERTEX_SHADER);
  // The fixture deleted the shader right after attaching it. The name still answers queries
  // because the program holds it.
  imGetShaderiv(shaders[0], GL_DELETE_STATUS, &v);
  EXPECT_EQ(v, 1) << "deleted while attached";
  imGetShaderiv(shaders[0], GL_LINK_STATUS, &v);
  EXPECT_EQ(takeError(), 0x500u);
  char text[16];
  std::memset(text, 'x', sizeof text);
  GLsizei length = -1;
  // 13 bytes hold the 12 characters of "#version 130" and the terminator. With a size of 0,
  // further down, not even a terminator is written and there is no error.
  imGetShaderSource(shaders[0], 13, &length, text);
  EXPECT_EQ(length, 12);
  EXPECT_STREQ(text, "#version 130");
  std::memset(text, 'x', sizeof text);
  imGetShaderSource(shaders[0], 0, &length, text);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(takeError(), 0u);

  // A source that can't compile is reported through the status and the log only; no GL error is
  // raised, as the last check of the test confirms.
  const GLuint broken = imCreateShader(GL_FRAGMENT_SHADER);
  const char* bad = "void main() { oops }";
  imShaderSource(broken, 1, &bad, nullptr);
  imCompileShader(broken);
  imGetShaderiv(broken, GL_COMPILE_STATUS, &v);
  EXPECT_EQ(v, 0);
  // The log's length counts its terminator, as the source's does.
  imGetShaderiv(broken, GL_INFO_LOG_LENGTH, &v);
  // Fatal because v - 1 and v - 2 are used as a length and an index below.
  ASSERT_GT(v, 1);
  {
    std::vector<char> whole(static_cast<size_t>(v), 'x');
    GLsizei got = -1;
    imGetShaderInfoLog(broken, v, &got, whole.data());
    EXPECT_EQ(got, v - 1);
    EXPECT_EQ(std::strlen(whole.data()), static_cast<size_t>(v - 1));
    EXPECT_EQ(whole[static_cast<size_t>(v - 2)], '\n') << "the whole log, up to its last line's end";
  }
  length = -1;
  std::memset(text, 'x', sizeof text);
  // A buffer of 1 has room for the terminator alone, so the length is 0.
  imGetShaderInfoLog(broken, 1, &length, text);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(text[0], '\0');
  imGetShaderInfoLog(broken, sizeof text, &length, text);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(std::string(text, 6), "ERROR:");
  imDeleteShader(broken);
  EXPECT_EQ(takeError(), 0u);
}

// The same kind of value that the plain integer query truncates comes back here as its float bits:
// 2.5 is 0x40200000 and -1.0 is 0xBF800000.
TEST_F(GlslUniformSettersTest, IntegerAttributeQueriesGiveTheWordsUnconverted) {
  imVertexAttrib4f(2, 2.5f, -1.0f, 0.0f, 1.0f);
  GLuint u[4] = {};
  imGetVertexAttribIuiv(2, GL_CURRENT_VERTEX_ATTRIB, u);
  EXPECT_EQ((std::vector<GLuint>(u, u + 4)), (std::vector<GLuint>{0x40200000u, 0xBF800000u, 0, 0x3F800000u}));
  GLint i = 0;
  imGetVertexAttribIiv(0, GL_CURRENT_VERTEX_ATTRIB, &i);
  EXPECT_EQ(takeError(), 0x502u);
  // The plain integer query accepts this name, but the unconverted form refuses it, while it does
  // answer for the array size below.
  imGetVertexAttribIiv(2, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &i);
  EXPECT_EQ(takeError(), 0x501u);
  static const float data[4] = {};
  imVertexAttribPointer(5, 3, GL_FLOAT, GL_FALSE, 0, data);
  void* pointer = nullptr;
  imGetVertexAttribPointerv(5, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
  EXPECT_EQ(pointer, data);
  imGetVertexAttribIiv(5, GL_VERTEX_ATTRIB_ARRAY_SIZE, &i);
  EXPECT_EQ(i, 3);
  imGetVertexAttribPointerv(5, GL_VERTEX_ATTRIB_ARRAY_SIZE, &pointer);
  EXPECT_EQ(takeError(), 0x501u);
}

// Bindable uniforms. The library has no bindable declarations, so the
// program's link output is given as literal records: a bindable vec3[5]
// read by the vertex stage (slot 2, word offset 8), a bindable mat4[2] read
// by the fragment stage (slot 3) and an ordinary float.
class GlslBindableUniformsTest : public GlslUniformSettersTest {
 protected:
  // Runs on top of the base fixture and then makes a second, hand-filled program current; program_
  // and po_ still mean the first one. The records and counts must be in place before the location
  // table is built from them. The locations come out as 0 to 4 for "block", 5 and 6 for the matrix
  // and 7 for "plain". The 128-byte buffer is just large enough for the matrix array, 2 * 64.
  void SetUp() override {
    GlslUniformSettersTest::SetUp();
    records_[0] = record(0, "block", 10, 3, 5, 0, 2, 8);
    records_[1] = record(1, "m", 14, 16, 2, 2, 3, 0);
    records_[2] = record(2, "plain", 8, 1, 1, 0, 0, 0);
    records_[2].bindable = 0;
    bare_ = imCreateProgram();
    bp_ = static_cast<GlslProgramObject*>(glslLookupObject(gc_, bare_));
    bp_->linkInfo.uniforms = records_;
    bp_->linkInfo.listedCount = bp_->linkInfo.settableCount = bp_->linkInfo.totalCount = 3;
    ASSERT_TRUE(glslBuildLocationTable(gc_, bp_));
    bp_->linkStatus = 1;
    imUseProgram(bare_);
    gc_->hw.bufferData = storeInBackEnd;
    imGenBuffers(1, &buffer_);
    imBindBuffer(GL_ARRAY_BUFFER, buffer_);
    imBufferData(GL_ARRAY_BUFFER, 128, nullptr, GL_DYNAMIC_DRAW);
    ASSERT_EQ(takeError(), 0u);
  }
  // The hand-made program goes before the base fixture tears down its own. buffer_ may already be
  // 0 after a test that deleted it, and GL ignores 0 when deleting buffers.
  void TearDown() override {
    imUseProgram(0);
    imDeleteProgram(bare_);
    imDeleteBuffers(1, &buffer_);
    GlslUniformSettersTest::TearDown();
  }
  // Hides the base's record(name) inside this class; value() and handle() still use the base's
  // version and look at the first program. Only the given stage is marked as reading the uniform,
  // and the rest stays zeroed.
  static GlslUniformRecord record(uint32_t index, const char* name, uint32_t type, uint32_t components,
                                  uint32_t elements, int stage, uint32_t slot, uint32_t offset) {
    GlslUniformRecord r{};
    r.name = name;
    r.type = type;
    r.components = components;
    r.elements = r.activeSize = elements;
    r.bindable = 1;
    r.topLevel = index;
    r.block = -1;
    r.used[stage] = 1;
    r.slot[stage] = slot;
    r.offset[stage] = offset;
    return r;
  }
  GlslUniformRecord records_[3] = {};
  GLuint bare_ = 0;
  GlslProgramObject* bp_ = nullptr;
  GLuint buffer_ = 0;
};

TEST_F(GlslBindableUniformsTest, SizesOffsetsAndTheirErrors) {
  // Each vec3 element takes a full 16-byte register, so 5 of them need 80 bytes and element 2
  // starts at 32. That offset counts from the uniform's own start and leaves out its word offset
  // of 8.
  EXPECT_EQ(imGetUniformBufferSizeEXT(bare_, 0), 80);
  EXPECT_EQ(imGetUniformBufferSizeEXT(bare_, 5), 128);
  EXPECT_EQ(imGetUniformOffsetEXT(bare_, 2), 32);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(imGetUniformOffsetEXT(bare_, -1), -1);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(imGetUniformBufferSizeEXT(bare_, -1), -1);
  EXPECT_EQ(takeError(), 0x502u);
  // A size can be asked for at element 0 only, while an offset is answered for any element of the
  // vec3 array.
  EXPECT_EQ(imGetUniformBufferSizeEXT(bare_, 1), -1);
  EXPECT_EQ(takeError(), 0x502u) << "element 1";
  EXPECT_EQ(imGetUniformBufferSizeEXT(bare_, 7), -1);
  EXPECT_EQ(takeError(), 0x502u) << "not bindable";
  EXPECT_EQ(imGetUniformBufferSizeEXT(bare_, 8), -1);
  EXPECT_EQ(takeError(), 0x501u) << "beyond the locations";
  EXPECT_EQ(imGetUniformOffsetEXT(bare_, 5), -1);
  EXPECT_EQ(takeError(), 0x502u) << "a mat4";
  EXPECT_EQ(imGetUniformOffsetEXT(4242, 2), -1);
  EXPECT_EQ(takeError(), 0x501u) << "no object";
  gc_->batch.DeferredMode = kDeferredInBegin;
  EXPECT_EQ(imGetUniformOffsetEXT(bare_, 2), -1);
  EXPECT_EQ(takeError(), 0x502u) << "inside glBegin";
  gc_->batch.DeferredMode = kDeferredNone;
  // Clearing the status by hand makes the program count as unlinked, and the two queries report
  // that differently: invalid value for the size, invalid operation for the offset.
  bp_->linkStatus = 0;
  EXPECT_EQ(imGetUniformBufferSizeEXT(bare_, 0), -1);
  EXPECT_EQ(takeError(), 0x501u);
  EXPECT_EQ(imGetUniformOffsetEXT(bare_, 0), -1);
  EXPECT_EQ(takeError(), 0x502u);
  bp_->linkStatus = 1;
}

// Follows one handle through its life: bound, shared, orphaned when the buffer is deleted, and
// removed. Until a buffer is bound, a bindable uniform can't be set at all.
TEST_F(GlslBindableUniformsTest, ABoundBufferTakesTheValuesUntilItDies) {
  const float v[6] = {1, 2, 3, 4, 5, 6};
  imUniform3fv(0, 1, v);
  EXPECT_EQ(takeError(), 0x502u) << "nothing bound";
  imUniformBufferEXT(bare_, 1, buffer_);
  EXPECT_EQ(takeError(), 0x502u) << "element 1";
  imUniformBufferEXT(bare_, 0, 4242);
  EXPECT_EQ(takeError(), 0x502u) << "no such buffer";
  // Cleared so that the mark checked next can only come from this bind.
  gc_->dirty.gl.words[8] = 0;
  imUniformBufferEXT(bare_, 0, buffer_);
  EXPECT_EQ(takeError(), 0u);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0x4000000u);
  EXPECT_EQ(records_[0].boundBuffer, buffer_);
  UniformStorageHandle* h = bp_->constantBuffers[0][2];
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->bound, 1);
  ASSERT_NE(h->storage, nullptr);
  EXPECT_EQ(h->storage->name, buffer_);
  EXPECT_EQ(bp_->constantBufferSizes[0][2], -1);
  // The buffer's storage lists the handles that use it, and this handle must be the only entry.
  // Deleting the buffer must later reach the handle and clear its storage pointer.
  ASSERT_NE(h->storage->uniformUsers, nullptr);
  EXPECT_EQ(h->storage->uniformUsers->users->user, reinterpret_cast<uint8_t*>(h));
  EXPECT_EQ(h->storage->uniformUsers->users->next, nullptr);
  gc_->dirty.gl.words[8] = 0;
  imUniformBufferEXT(bare_, 0, buffer_);
  EXPECT_EQ(gc_->dirty.gl.words[8], 0u) << "the same buffer again";
  EXPECT_EQ(h->storage->size, 128);
  imUniform3fv(1, 2, v);
  ASSERT_EQ(takeError(), 0u);
  float stored[3];
  // The uniform's word offset of 8 is byte 32, and element 1 lies one 16-byte register further on,
  // at byte 48.
  std::memcpy(stored, h->storage->shadow + 32 + 16, 12);
  EXPECT_EQ((std::vector<float>(stored, stored + 3)), (std::vector<float>{1, 2, 3}));
  // A second bindable uniform on the same buffer makes both unsettable.
  imUniformBufferEXT(bare_, 5, buffer_);
  EXPECT_EQ(takeError(), 0u);
  imUniform3fv(1, 1, v + 3);
  EXPECT_EQ(takeError(), 0x502u);
  // Binding buffer 0 removes the handle from the stage's slot altogether, unlike deleting the
  // buffer, which keeps it.
  imUniformBufferEXT(bare_, 5, 0);
  EXPECT_EQ(bp_->constantBuffers[2][3], nullptr);
  // Deleting the buffer leaves the handle bound, pointing at nothing.
  imDeleteBuffers(1, &buffer_);
  EXPECT_EQ(h->bound, 1);
  EXPECT_EQ(h->storage, nullptr);
  EXPECT_EQ(h->dirty, 1);
  // Being bound isn't enough: with no storage behind the handle the set is refused, just as before
  // the first bind.
  imUniform3fv(1, 1, v + 3);
  EXPECT_EQ(takeError(), 0x502u);
  imUniformBufferEXT(bare_, 0, 0);
  EXPECT_EQ(bp_->constantBuffers[0][2], nullptr);
  // The name is gone, so TearDown must not hand it to the delete call again.
  buffer_ = 0;
}

}  // namespace
}  // namespace zticd_test
