// Texture parameters through the six setters and the six queries: every
// parameter's accepted and refused values with their errors, change bits
// and stored state, the conversions of each form, and the level queries.
#include <cmath>
#include <functional>
#include <vector>

#include "texture_test_support.h"
#include "glcore/state_queries.h"
#include "glcore/state_neighbours.h"
#include "pixel/texture_formats.h"

namespace zticd_test {
namespace {

using namespace zticd;

// Each test makes GL calls on the fixture's context and compares the result with the context's own
// records: the error code, the texture object's parameters and stamp, the copy of them in each
// unit's slot, and the dirty bits. Most tests walk a table, one row per call, with the expected
// error beside the expected value. The rows of a test share one context, so the loops rebind,
// clear or reset whatever an earlier row could have left behind. Output variables start at
// sentinel values such as -99, which tells a query that wrote nothing from one that wrote zero.
constexpr uint32_t kNone = 0;
constexpr uint32_t kEnum = GL_INVALID_ENUM;
constexpr uint32_t kValue = GL_INVALID_VALUE;
constexpr uint32_t kOperation = GL_INVALID_OPERATION;

// The stored value of a pname, read from a parameter block.
float storedValue(const TextureParams& p, GLenum pname) {
  // Enum fields are widened to float so that one table column can hold every kind of expected
  // value. Nothing is lost: the enums stored here lie far below 2^24, up to which a float holds
  // every integer exactly.
  switch (pname) {
    case GL_TEXTURE_WRAP_S: return static_cast<float>(p.wrapS);
    case GL_TEXTURE_WRAP_T: return static_cast<float>(p.wrapT);
    case GL_TEXTURE_WRAP_R: return static_cast<float>(p.wrapR);
    case GL_TEXTURE_MIN_FILTER: return static_cast<float>(p.minFilter);
    case GL_TEXTURE_MAG_FILTER: return static_cast<float>(p.magFilter);
    case GL_TEXTURE_PRIORITY: return p.priority;
    case GL_TEXTURE_MIN_LOD: return p.minLod;
    case GL_TEXTURE_MAX_LOD: return p.maxLod;
    case GL_TEXTURE_BASE_LEVEL: return static_cast<float>(p.baseLevel);
    case GL_TEXTURE_MAX_LEVEL: return static_cast<float>(p.maxLevel);
    case GL_TEXTURE_LOD_BIAS: return p.lodBias;
    case GL_DEPTH_TEXTURE_MODE: return static_cast<float>(p.depthTextureMode);
    case GL_TEXTURE_COMPARE_MODE: return static_cast<float>(p.compareMode);
    case GL_TEXTURE_COMPARE_FUNC: return static_cast<float>(p.compareFunc);
    case GL_TEXTURE_COMPARE_FAIL_VALUE_ARB: return p.compareFailValue;
    case GL_GENERATE_MIPMAP: return p.generateMipmap;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: return p.maxAnisotropy;
    // NaN compares unequal to everything, itself included, so an accepted row whose pname has no
    // case here fails instead of passing by chance.
    default: return NAN;
  }
}

// Adds a known anisotropy limit to the shared fixture. The rows that ask for 64 and expect 16
// depend on it.
class TextureParamsTest : public TextureTest {
 protected:
  void SetUp() override {
    TextureTest::SetUp();
    // Written after the base set-up, so that nothing done there can replace it.
    gc_->limits.maxTextureMaxAnisotropy = 16.0f;
  }
};

// Sends each row through the float setter on a fresh object. An accepted value must show up in the
// object, the unit's slot, one dirty bit and the stamp; a refused one must leave all four alone.
TEST_F(TextureParamsTest, EveryParameterAcceptsItsValuesAndRefusesTheOthers) {
  // The rows also pin the conversions from float. Priority 1.5 is clamped to 1. Base level 2.75 is
  // cut to 2, and -0.5 is cut to 0 and so accepted, while -1 is refused. For the mipmap flag, 256
  // is accepted but stored as 0, whereas 2 is refused.
  const struct {
    GLenum target;
    GLenum pname;
    GLfloat value;
    uint32_t error;
    float stored;  // when accepted
    // Position of the expected bit in the unit's dirty word. It is read for accepted rows alone,
    // so the rows with -1, all of them refused, never reach the shift.
    int bit;
  } cases[] = {
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE, kNone, 0x812F, 32},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP, kNone, 0x2900, 32},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER, kNone, 0x812D, 33},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_MIRRORED_REPEAT, kNone, 0x8370, 34},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_R, GL_REPEAT, kNone, 0x2901, 34},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_LINEAR, kEnum, 0, 32},
      {GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_REPEAT, kEnum, 0, 32},
      {GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT, kEnum, 0, 33},
      {GL_TEXTURE_RECTANGLE, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE, kNone, 0x812F, 32},
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST, kNone, 0x2600, 35},
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR, kNone, 0x2703, 35},
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST, kNone, 0x2701, 35},
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST, kNone, 0x2700, 35},
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_CLAMP, kEnum, 0, 35},
      {GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR, kEnum, 0, 35},
      {GL_TEXTURE_RECTANGLE, GL_TEXTURE_MIN_FILTER, GL_NEAREST, kNone, 0x2600, 35},
      {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST, kNone, 0x2600, 36},
      {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR_MIPMAP_LINEAR, kEnum, 0, 36},
      {GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 1.5f, kNone, 1.0f, 38},
      {GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, -2.0f, kNone, 0.0f, 38},
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -3.5f, kNone, -3.5f, 39},
      {GL_TEXTURE_2D, GL_TEXTURE_MAX_LOD, 7.25f, kNone, 7.25f, 40},
      {GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 2.75f, kNone, 2.0f, 41},
      {GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, -0.5f, kNone, 0.0f, 41},
      {GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, -1.0f, kValue, 0, 41},
      {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 4.0f, kNone, 4.0f, 42},
      {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, -1.0f, kValue, 0, 42},
      {GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -1.5f, kNone, -1.5f, 43},
      {GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY, kNone, 0x8049, 44},
      {GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_ALPHA, kNone, 0x1906, 44},
      {GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_RED, kNone, 0x1903, 44},
      {GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_RGB, kEnum, 0, 44},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE, kNone, 0x884E, 45},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, 0, kNone, 0, 45},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_LEQUAL, kEnum, 0, 45},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, 4294967296.0f, kEnum, 0, 45},  // 2^32 is no enum
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, -1.0f, kEnum, 0, 45},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_NEVER, kNone, 0x200, 46},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_ALWAYS, kNone, 0x207, 46},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, 0x208, kEnum, 0, 46},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, 0x1FF, kEnum, 0, 46},
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FAIL_VALUE_ARB, 2.0f, kNone, 1.0f, 47},
      {GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1.0f, kNone, 1.0f, 48},
      {GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 256.0f, kNone, 0.0f, 48},
      {GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 2.0f, kEnum, 0, 48},
      {GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 0.5f, kValue, 0, 49},
      {GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 64.0f, kNone, 16.0f, 49},
      {GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 4.0f, kNone, 4.0f, 49},
      {GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f, kNone, 1.0f, 49},
      {GL_TEXTURE_2D, GL_TEXTURE_WIDTH, 1.0f, kEnum, 0, -1},
      {GL_TEXTURE_BUFFER, GL_TEXTURE_MIN_FILTER, GL_NEAREST, kEnum, 0, -1},
      {GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_MIN_FILTER, GL_NEAREST, kEnum, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.target << " " << c.pname << " " << c.value);
    // A cube face is a valid target for images but not for binding, so that row binds a 2D texture
    // and still passes the face to the setter.
    const GLenum bindTarget = c.target == GL_TEXTURE_CUBE_MAP_POSITIVE_X ? GL_TEXTURE_2D : c.target;
    // A name keeps the target it was first bound to. Deleting name 5 lets a rectangle row follow a
    // 2D row, and it also gives every row default parameters to start from.
    glBindTexture(bindTarget, 0);
    const GLuint name = 5;
    glDeleteTextures(1, &name);
    glBindTexture(bindTarget, 5);
    // Fetched anew in each row, because the delete above ended the previous object.
    TextureObject* t = object(5);
    TextureParams before;
    // A byte copy rather than an assignment, so that padding matches as well and the memcmp below
    // reports real changes only.
    std::memcpy(&before, &t->params, sizeof before);
    const uint32_t stamp = t->changeStamp;
    // Binding marks state dirty too. Clearing after it leaves just the bits set by the parameter
    // call.
    clearDirty();
    glTexParameterf(c.target, c.pname, c.value);
    EXPECT_EQ(takeError(), c.error);
    // The object's target kind picks which of the unit's slots must hold the copy.
    const int kind = t->targetKind;
    if (c.error == kNone) {
      EXPECT_EQ(storedValue(t->params, c.pname), c.stored);
      EXPECT_EQ(storedValue(slot(0, kind), c.pname), c.stored);
      // Equality, not a mask test: a stray second bit fails the row. For the minification filter
      // the whole word must be 1 << 35.
      EXPECT_EQ(unitBits(0), 1ull << c.bit);
      // One step only, because unit 0 is the single unit that binds the object here.
      EXPECT_EQ(t->changeStamp, stamp + 1);
    } else {
      // Compares the whole block, so a refused call that touched some other parameter is caught as
      // well.
      EXPECT_EQ(std::memcmp(&t->params, &before, sizeof before), 0);
      EXPECT_EQ(unitBits(0), 0u);
      EXPECT_EQ(t->changeStamp, stamp);
    }
  }
}

// Binds one object on units 0 and 5 and changes it through unit 0. The new value has to be copied
// to each unit that currently binds the object, and the stamp counts those copies.
TEST_F(TextureParamsTest, AChangeReachesEveryUnitThatBindsTheObjectOnce) {
  glBindTexture(GL_TEXTURE_2D, 1);
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, 1);
  glActiveTexture(GL_TEXTURE0);
  clearDirty();
  TextureObject* t = object(1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  EXPECT_EQ(t->changeStamp, 3u);  // 1 at creation, once per unit
  EXPECT_EQ(slot(0, 1).minFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(slot(5, 1).minFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(unitBits(0), 1ull << 35);
  EXPECT_EQ(unitBits(5), 1ull << 35);
  // Bits 0 and 5, the two units: 1 + 32 = 0x21.
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0x21u);
  EXPECT_EQ(gc_->dirty.gl.words[0], 0x200u);

  // A unit the object was bound on before (its node stays) is skipped once
  // it binds another object.
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, 2);
  glActiveTexture(GL_TEXTURE0);
  clearDirty();
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Up from 3 by one, since unit 0 is now the only unit that still binds object 1.
  EXPECT_EQ(t->changeStamp, 4u);
  // Unit 5 now shows object 2, which keeps the default GL_LINEAR. A copy made by mistake would
  // have put GL_NEAREST here.
  EXPECT_EQ(slot(5, 1).magFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(object(2)->params.magFilter, static_cast<uint32_t>(GL_LINEAR));
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0x1u);

  // The default 3D object: every unit binds it, so all 48 get the value.
  glBindTexture(GL_TEXTURE_3D, 0);
  // Read after the bind, so the difference below counts nothing but the parameter change. Index 2
  // is the 3D kind, the same index that slot() takes below.
  const uint32_t stamp = gc_->defaultTextures[2].changeStamp;
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP);
  EXPECT_EQ(gc_->defaultTextures[2].changeStamp, stamp + 48);
  for (uint32_t u = 0; u < 48; ++u) EXPECT_EQ(slot(u, 2).wrapR, 0x2900u) << u;
  // Twelve hex digits of F are 48 set bits, one for each unit.
  EXPECT_EQ(gc_->dirty.gl.unitMask, 0xFFFFFFFFFFFFull);
}

// Opens a batch before each call and looks at whether it is still open afterwards. That shows
// whether a refusal came before or after the flush, which the error code alone cannot tell.
TEST_F(TextureParamsTest, TheScalarFormsRefuseVectorAndLegacyPnamesBeforeFlushing) {
  glBindTexture(GL_TEXTURE_2D, 1);
  const struct {
    bool forwardCompatible;
    int form;  // 0 f, 1 i, 2 fv, 3 iv
    GLenum pname;
    uint32_t error;
    // True when the call is expected to close the open batch, even if it then fails.
    bool flushed;
  } cases[] = {
      {false, 0, GL_TEXTURE_BORDER_COLOR, kEnum, false},
      {false, 1, GL_TEXTURE_BORDER_COLOR, kEnum, false},
      {false, 0, GL_TEXTURE_WIDTH, kEnum, false},
      {false, 2, GL_TEXTURE_WIDTH, kEnum, true},  // the vector forms look after the flush
      {false, 1, GL_TEXTURE_PRIORITY, kNone, true},
      {true, 1, GL_TEXTURE_PRIORITY, kOperation, false},
      {true, 0, GL_GENERATE_MIPMAP, kOperation, false},
      {true, 3, GL_TEXTURE_PRIORITY, kNone, true},
      {true, 2, GL_GENERATE_MIPMAP, kNone, true},
  };
  // Zero is a legal value for both the priority and the mipmap flag, so the vector rows that
  // should succeed are not refused for their value.
  const GLfloat f[4] = {0, 0, 0, 0};
  const GLint i[4] = {0, 0, 0, 0};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form << " " << std::hex << c.pname);
    gc_->forwardCompatible = c.forwardCompatible;
    openBatch();
    switch (c.form) {
      case 0: glTexParameterf(GL_TEXTURE_2D, c.pname, 0.0f); break;
      case 1: glTexParameteri(GL_TEXTURE_2D, c.pname, 0); break;
      case 2: glTexParameterfv(GL_TEXTURE_2D, c.pname, f); break;
      default: glTexParameteriv(GL_TEXTURE_2D, c.pname, i); break;
    }
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(!batchOpen(), c.flushed);
    // A row refused before the flush leaves its batch open. Resetting the mode here keeps it from
    // reaching the next row or the calls after the loop.
    gc_->batch.DeferredMode = kDeferredNone;
  }
  // Wrap modes of the old fixed-function pipeline are refused there too.
  for (GLint mode : {GL_CLAMP, GL_CLAMP_TO_BORDER}) {
    // Relies on the last table row having left forwardCompatible set. If a row with false were
    // added at the end, these two modes would be accepted.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
    EXPECT_EQ(takeError(), kOperation);
  }
  // Shows that the refusals above concern those modes and not every wrap mode.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  EXPECT_EQ(takeError(), kNone);
  gc_->forwardCompatible = 0;
}

// Sends border colours through four setters. The iv form maps the integer range onto -1 to 1 and
// clamps, the fv form clamps, and the Iiv and Iuiv forms convert the numbers as they are.
TEST_F(TextureParamsTest, BorderColourConversionsOfEachForm) {
  glBindTexture(GL_TEXTURE_2D, 1);
  TextureObject* t = object(1);
  // The mapping is (2c + 1) / (2^32 - 1). The largest integer gives exactly 1, the smallest gives
  // -1, and 0 gives 1 / (2^32 - 1), about 2.33e-10, rather than 0.
  const GLint extremes[4] = {0x7FFFFFFF, 0, 0, static_cast<GLint>(0x80000000u)};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, extremes);
  EXPECT_EQ(t->params.borderColor[0], 1.0f);
  // The tolerance is far smaller than the value itself, so a plain 0 would fail.
  EXPECT_NEAR(t->params.borderColor[1], 2.3283064e-10f, 1e-16f);
  EXPECT_NEAR(t->params.borderColor[2], 2.3283064e-10f, 1e-16f);
  EXPECT_EQ(t->params.borderColor[3], 0.0f);  // -1 clamped
  EXPECT_EQ(slot(0, 1).borderColor[0], 1.0f);

  const GLfloat wide[4] = {-0.5f, 0.25f, 1.5f, 1.0f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, wide);
  EXPECT_EQ(t->params.borderColor[0], 0.0f);
  EXPECT_EQ(t->params.borderColor[1], 0.25f);
  EXPECT_EQ(t->params.borderColor[2], 1.0f);

  const GLint ints[4] = {-7, 300, 0, 1};
  glTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, ints);
  EXPECT_EQ(t->params.borderColor[0], -7.0f);  // not clamped
  EXPECT_EQ(t->params.borderColor[1], 300.0f);
  const GLuint uints[4] = {0xFFFFFFFFu, 2, 3, 4};
  glTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, uints);
  // A float has no room for 4294967295, so it rounds up to 2^32. A signed reading of the same bits
  // would have given -1.
  EXPECT_EQ(t->params.borderColor[0], 4294967296.0f);
  EXPECT_EQ(t->params.borderColor[3], 4.0f);
  EXPECT_EQ(takeError(), kNone);

  // The integer forms take five targets; the array targets are refused.
  glBindTexture(GL_TEXTURE_2D_ARRAY, 2);
  // An array texture is bound first, so the target itself is what gets refused, not a missing
  // object.
  glTexParameterIiv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BORDER_COLOR, ints);
  EXPECT_EQ(takeError(), kEnum);
  glTexParameterIuiv(GL_TEXTURE_1D_ARRAY, GL_TEXTURE_MIN_FILTER, uints);
  EXPECT_EQ(takeError(), kEnum);
  GLint answer[4] = {};
  // The query accepts the array target that the setter of the same form refuses, and returns the
  // default minification filter.
  glGetTexParameterIiv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, answer);
  EXPECT_EQ(takeError(), kNone);
  EXPECT_EQ(answer[0], 0x2702);
}

// Reads every listed parameter as float and as integer. The ones set first have values unlike
// their defaults, several with fractions, so that both stale defaults and wrong rounding show; the
// remaining rows expect defaults.
TEST_F(TextureParamsTest, QueriesAnswerEachParameterInEachForm) {
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, -2.75f);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, 3.5f);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 2);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.75f);
  glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
  const GLfloat border[4] = {1.0f, 0.0f, 0.5f, 0.25f};
  glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  // Stops the test at once, since the table below is meaningless if one of these setters failed.
  ASSERT_EQ(takeError(), kNone);
  const struct {
    GLenum pname;
    std::vector<float> f;
    // Plain values are cut toward zero: -2.75 gives -2, 3.5 gives 3 and priority 0.75 gives 0. The
    // colour uses ((2^32 - 1) * c - 1) / 2 instead, so 0.5 gives 1073741823.25, cut to 0x3FFFFFFF.
    std::vector<GLint> i;
  } cases[] = {
      {GL_TEXTURE_MAG_FILTER, {9729.0f}, {0x2601}},
      {GL_TEXTURE_MIN_FILTER, {9986.0f}, {0x2702}},
      {GL_TEXTURE_WRAP_S, {10497.0f}, {0x2901}},
      {GL_TEXTURE_WRAP_T, {10497.0f}, {0x2901}},
      {GL_TEXTURE_WRAP_R, {10497.0f}, {0x2901}},
      {GL_DEPTH_TEXTURE_MODE, {6409.0f}, {0x1909}},
      {GL_TEXTURE_COMPARE_MODE, {0.0f}, {0}},
      {GL_TEXTURE_COMPARE_FUNC, {515.0f}, {0x203}},
      {GL_TEXTURE_PRIORITY, {0.75f}, {0}},
      {GL_TEXTURE_RESIDENT, {1.0f}, {1}},
      {GL_TEXTURE_MIN_LOD, {-2.75f}, {-2}},
      {GL_TEXTURE_MAX_LOD, {1000.0f}, {1000}},
      {GL_TEXTURE_LOD_BIAS, {3.5f}, {3}},
      {GL_TEXTURE_MAX_ANISOTROPY_EXT, {1.0f}, {1}},
      {GL_TEXTURE_BASE_LEVEL, {2.0f}, {2}},
      {GL_TEXTURE_MAX_LEVEL, {1000.0f}, {1000}},
      {GL_GENERATE_MIPMAP, {1.0f}, {1}},
      // The integer form scales the colour: 1.0 gives 0x7FFFFFFF, 0.0 the
      // integer part of -0.5.
      {GL_TEXTURE_BORDER_COLOR, {1.0f, 0.0f, 0.5f, 0.25f}, {0x7FFFFFFF, 0, 0x3FFFFFFF, 0x1FFFFFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.pname);
    // Room for the four colour components and one guard entry. Refilled for each row, so a value
    // from the previous query cannot pass for an answer.
    std::vector<GLfloat> f(5, -99.0f);
    std::vector<GLint> i(5, -99);
    glGetTexParameterfv(GL_TEXTURE_2D, c.pname, f.data());
    glGetTexParameteriv(GL_TEXTURE_2D, c.pname, i.data());
    EXPECT_EQ(takeError(), kNone);
    EXPECT_EQ(std::vector<GLfloat>(f.begin(), f.begin() + c.f.size()), c.f);
    EXPECT_EQ(f[c.f.size()], -99.0f);  // nothing beyond the values
    EXPECT_EQ(std::vector<GLint>(i.begin(), i.begin() + c.i.size()), c.i);
  }
  GLint ii[4] = {};
  GLuint ui[4] = {};
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, -1.5f);
  glGetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, ii);
  glGetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, ui);
  EXPECT_EQ(ii[0], -1);
  // The unsigned form goes through the signed integer: -1.5 is cut to -1, whose bits read as
  // 0xFFFFFFFF.
  EXPECT_EQ(ui[0], 0xFFFFFFFFu);
  glGetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, ii);
  EXPECT_EQ(ii[0], 1);  // truncated, not scaled
  // The blue component is 0.5, which is cut to 0 here, while the iv form gave 0x3FFFFFFF for it.
  EXPECT_EQ(ii[2], 0);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, NAN);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, ii);
  // In C++ the cast of a NaN to an integer is undefined, so the expected 0 needs explicit handling
  // in the query. The element held 1 from the colour query, so the 0 must have been written.
  EXPECT_EQ(ii[0], 0);

  // Refusals write nothing.
  const struct {
    GLenum target;
    GLenum pname;
    bool forwardCompatible;
    uint32_t error;
  } refused[] = {
      {GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FAIL_VALUE_ARB, false, kEnum},
      {GL_TEXTURE_2D, GL_TEXTURE_WIDTH, false, kEnum},
      {GL_TEXTURE_BUFFER, GL_TEXTURE_MIN_FILTER, false, kEnum},
      {GL_PROXY_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, false, kEnum},
      {GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, true, kOperation},
      {GL_TEXTURE_2D, GL_GENERATE_MIPMAP, true, kOperation},
  };
  // Two contrasts with the setters: the compare fail value can be set but not queried, and this
  // vector query refuses the legacy names in a forward-compatible context where the vector setters
  // accept them.
  for (const auto& r : refused) {
    gc_->forwardCompatible = r.forwardCompatible;
    GLfloat f[4] = {-99, -99, -99, -99};
    glGetTexParameterfv(r.target, r.pname, f);
    EXPECT_EQ(takeError(), r.error) << std::hex << r.pname;
    EXPECT_EQ(f[0], -99.0f);
  }
  gc_->forwardCompatible = 0;
  // Residency comes from the back end.
  gBackEnd.resident = false;
  // Starts at -1, so that the expected 0 proves the query wrote an answer.
  GLint resident = -1;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_RESIDENT, &resident);
  EXPECT_EQ(resident, 0);
}

// The Iiv form stores -7 and 300 unclamped, so any clamping seen in the result happens in the
// query.
TEST_F(TextureParamsTest, QueriesReturnTheColourClampedOnlyWhenColoursAreClamped) {
  glBindTexture(GL_TEXTURE_2D, 1);
  const GLint ints[4] = {-7, 300, 0, 1};
  glTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, ints);
  GLfloat f[4] = {};
  glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, f);
  // The expectation follows the context's current clamp state, so the test holds for either
  // setting.
  const bool clamped = gcIsFragmentColorClamped(gc_);
  EXPECT_EQ(f[0], clamped ? 0.0f : -7.0f);
  EXPECT_EQ(f[1], clamped ? 1.0f : 300.0f);
}

// Fills level records by hand and queries them, so the answers can come only from those records
// and the format entries they point to. Levels left unfilled supply the default answers.
TEST_F(TextureParamsTest, LevelQueriesAnswerFromTheLevelRecord) {
  glBindTexture(GL_TEXTURE_2D, 1);
  TextureObject* t = object(1);
  // Face 0, level 2, with a border of 1. The border counts on both sides, so the queries report 8
  // + 2 = 10 and 4 + 2 = 6, while the depth of a 2D image stays 1.
  setLevel(t, 0, 2, 8, 4, 1, GL_RGBA8, 1);
  // Set directly on an RGBA8 level, which shows that the compressed queries answer from these
  // fields and not from the format.
  t->levels[0][2].compressed = 1;
  t->levels[0][2].compressedSize = 96;
  // Component sizes and types come from this entry. Level 0 has none, so its rows expect 0 rather
  // than an error.
  t->levels[0][2].formatInfo = &textureFormatTable[pxTextureFormatId(GL_RGBA8, false)];
  // A shared-exponent format: 9 bits for red and 5 shared bits, which the shared-size row checks.
  setLevel(t, 0, 3, 4, 4, 1, GL_RGB9_E5);
  t->levels[0][3].formatInfo = &textureFormatTable[pxTextureFormatId(GL_RGB9_E5, false)];
  setLevel(t, 0, 4, 4, 4, 1, GL_DEPTH_COMPONENT24);
  t->levels[0][4].formatInfo = &textureFormatTable[pxTextureFormatId(GL_DEPTH_COMPONENT24, false)];
  glBindTexture(GL_TEXTURE_CUBE_MAP, 2);
  // Face 4 is the positive Z face, counted from positive X. Only that face is filled, so negative
  // X must report a width of 0.
  setLevel(object(2), 4, 0, 16, 16);
  // Index 6 is the 2D array proxy. The plain 2D proxy stays empty, so the same compressed-size
  // query on it is an invalid operation.
  setLevel(&gc_->proxyTextures[6], 0, 1, 32, 32);
  gc_->proxyTextures[6].levels[0][1].compressed = 1;
  gc_->proxyTextures[6].levels[0][1].compressedSize = 512;
  const struct {
    GLenum target;
    GLint level;
    GLenum pname;
    uint32_t error;
    GLint value;
  } cases[] = {
      {GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, kNone, 10},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_HEIGHT, kNone, 6},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_DEPTH, kNone, 1},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_BORDER, kNone, 1},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_INTERNAL_FORMAT, kNone, 0x8058},
      {GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, kNone, 1},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_COMPRESSED, kNone, 1},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, kNone, 96},
      {GL_TEXTURE_2D, 1, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, kOperation, 0},
      {GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, kNone, 0},  // no format record yet
      {GL_TEXTURE_2D, 0, GL_TEXTURE_RED_TYPE, kNone, 0},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_RED_SIZE, kNone, 8},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_GREEN_SIZE, kNone, 8},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_BLUE_SIZE, kNone, 8},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_ALPHA_SIZE, kNone, 8},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_LUMINANCE_SIZE, kNone, 0},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_INTENSITY_SIZE, kNone, 0},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_DEPTH_SIZE, kNone, 0},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_STENCIL_SIZE, kNone, 0},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_RED_TYPE, kNone, 0x8C17},  // GL_UNSIGNED_NORMALIZED
      {GL_TEXTURE_2D, 2, GL_TEXTURE_ALPHA_TYPE, kNone, 0x8C17},
      {GL_TEXTURE_2D, 2, GL_TEXTURE_DEPTH_TYPE, kNone, 0},
      {GL_TEXTURE_2D, 3, GL_TEXTURE_SHARED_SIZE, kNone, 5},
      {GL_TEXTURE_2D, 3, GL_TEXTURE_RED_SIZE, kNone, 9},
      {GL_TEXTURE_2D, 4, GL_TEXTURE_DEPTH_SIZE, kNone, 24},
      {GL_TEXTURE_2D, 4, GL_TEXTURE_DEPTH_TYPE, kNone, 0x8C17},
      {GL_TEXTURE_2D, 4, GL_TEXTURE_RED_SIZE, kNone, 0},
      {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, 0, GL_TEXTURE_WIDTH, kNone, 16},
      {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, 0, GL_TEXTURE_WIDTH, kNone, 0},
      {GL_TEXTURE_CUBE_MAP, 0, GL_TEXTURE_WIDTH, kEnum, 0},
      {GL_TEXTURE_BUFFER, 0, GL_TEXTURE_WIDTH, kEnum, 0},
      {GL_PROXY_TEXTURE_2D_ARRAY, 1, GL_TEXTURE_WIDTH, kNone, 32},
      {GL_PROXY_TEXTURE_2D_ARRAY, 1, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, kNone, 512},
      {GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, kOperation, 0},
      {GL_TEXTURE_2D, 12, GL_TEXTURE_WIDTH, kNone, 0},
      {GL_TEXTURE_2D, 13, GL_TEXTURE_WIDTH, kValue, 0},  // maxTextureLevels
      {GL_TEXTURE_2D, -1, GL_TEXTURE_WIDTH, kValue, 0},
      {0x1234, -1, GL_TEXTURE_WIDTH, kValue, 0},  // the level is checked first
      {GL_TEXTURE_2D, 2, GL_TEXTURE_MIN_FILTER, kEnum, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.target << " " << c.pname << std::dec << " level " << c.level);
    GLint i = -99;
    GLfloat f = -99.0f;
    // Both forms run before the error is read. GL keeps the first error until it is fetched, so an
    // accepted row needs both to succeed, and the two sentinels show separately that a refused
    // form wrote nothing.
    glGetTexLevelParameteriv(c.target, c.level, c.pname, &i);
    glGetTexLevelParameterfv(c.target, c.level, c.pname, &f);
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(i, c.error ? -99 : c.value);
    EXPECT_EQ(f, c.error ? -99.0f : static_cast<float>(c.value));
  }
}

// Makes each of the twelve calls between begin and end, then checks that neither the object nor
// the output variables changed. The calls would be valid outside the pair, so the refusal can have
// no other cause.
TEST_F(TextureParamsTest, ParameterCallsAndQueriesRefuseInsideBeginEnd) {
  glBindTexture(GL_TEXTURE_2D, 1);
  const GLfloat f[4] = {};
  const GLint i[4] = {};
  const GLuint u[4] = {};
  // Sets only the first element to the sentinel; the rest are zero. The queries used here return a
  // single value, so the first element is enough to check.
  GLfloat fo[4] = {-99};
  GLint io[4] = {-99};
  GLuint uo[4] = {99};
  const std::vector<std::function<void()>> calls = {
      [&] { glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); },
      [&] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); },
      [&] { glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, f); },
      [&] { glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, i); },
      [&] { glTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, i); },
      [&] { glTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, u); },
      [&] { glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, fo); },
      [&] { glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, io); },
      [&] { glGetTexParameterIiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, io); },
      [&] { glGetTexParameterIuiv(GL_TEXTURE_2D, GL_TEXTURE_MIN_LOD, uo); },
      [&] { glGetTexLevelParameterfv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, fo); },
      [&] { glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, io); },
  };
  for (size_t k = 0; k < calls.size(); ++k) {
    enterBegin();
    calls[k]();
    // The pair must be closed before the error is read, because fetching an error is itself not
    // allowed between begin and end.
    leaveBegin();
    EXPECT_EQ(takeError(), kOperation) << k;
  }
  // Still the default. The setters tried to store 0, so any of them getting through would show
  // here.
  EXPECT_EQ(object(1)->params.minLod, -1000.0f);
  EXPECT_EQ(object(1)->params.minFilter, 0x2702u);
  // Checked once after the loop: several queries share each of the float and signed buffers, and a
  // write by any of them would replace the sentinel.
  EXPECT_EQ(fo[0], -99.0f);
  EXPECT_EQ(io[0], -99);
  EXPECT_EQ(uo[0], 99u);
}

// Without a texture in use both functions answer zero; with one they return its parameters.
TEST_F(TextureParamsTest, TheCountersReadTheTextureInUseOnTheActiveUnit) {
  EXPECT_EQ(texActiveUnitParameter(gc_, GL_TEXTURE_MIN_FILTER), 0u);
  EXPECT_EQ(texActiveUnitMaxAnisotropy(gc_), 0.0f);
  glBindTexture(GL_TEXTURE_2D, 1);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f);
  // Set by hand, as nothing in this test draws. Entry 0 belongs to the active unit, and the
  // functions are expected to answer from this pointer.
  gc_->textureBindings[0].effectiveTexture = object(1);
  EXPECT_EQ(texActiveUnitParameter(gc_, GL_TEXTURE_MIN_FILTER), 0x2702u);
  EXPECT_EQ(texActiveUnitParameter(gc_, GL_TEXTURE_MAG_FILTER), 0x2601u);
  // 8 is below the fixture's limit of 16, so it comes back as it was set.
  EXPECT_EQ(texActiveUnitMaxAnisotropy(gc_), 8.0f);
}

}  // namespace
}  // namespace zticd_test
