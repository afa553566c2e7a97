// The texture environment and coordinate generation of the active unit:
// accepted and refused values, change bits, the forward-compatible refusals,
// the conversions of each form and the round trip through the queries.
#include <functional>
#include <vector>

#include "texture_test_support.h"
#include "glcore/state_queries.h"

namespace zticd_test {
namespace {

using namespace zticd;

constexpr uint32_t kNone = 0;
constexpr uint32_t kEnum = GL_INVALID_ENUM;
constexpr uint32_t kOperation = GL_INVALID_OPERATION;

// Every row runs on unit 2. Accepted rows must mark one unit bit, close the open batch and read
// back; refused rows must leave the unit, the change bits and the batch as they were.
TEST_F(TextureTest, EnvironmentPairsAcceptTheirValuesWithTheirChangeBit) {
  const struct {
    GLenum target;
    GLenum pname;
    GLint value;
    uint32_t error;
    // The unit's change bit for an accepted pair. Refused rows leave the loop body before it is
    // read, so their number has no effect.
    int bit;
  } cases[] = {
      {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE, kNone, 13},
      {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL, kNone, 13},
      {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD, kNone, 13},
      {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_SUBTRACT, kEnum, 13},
      {GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGB, kNone, 16},
      {GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DOT3_RGBA_EXT, kNone, 16},
      {GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE_SUBTRACT_ATI, kNone, 16},
      {GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_DECAL, kEnum, 16},
      {GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_INTERPOLATE, kNone, 15},
      {GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE_ADD_ATI, kNone, 15},
      {GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_DOT3_RGB, kEnum, 15},
      {GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_DOT3_RGBA_EXT, kEnum, 15},
      {GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR, kNone, 17},
      {GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE7, kNone, 18},
      {GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_ZERO, kNone, 18},
      {GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_TEXTURE8, kEnum, 18},
      {GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_ONE, kNone, 19},
      {GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_PREVIOUS, kNone, 20},
      {GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_TEXTURE0, kNone, 21},
      {GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, GL_TEXTURE, kNone, 22},
      {GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, GL_SRC_COLOR, kEnum, 22},
      {GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_ONE_MINUS_SRC_COLOR, kNone, 23},
      {GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_ALPHA, kNone, 24},
      {GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_ONE_MINUS_SRC_ALPHA, kNone, 25},
      {GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_ONE, kEnum, 25},
      {GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_ONE_MINUS_SRC_ALPHA, kNone, 26},
      {GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA, kNone, 27},
      {GL_TEXTURE_ENV, GL_OPERAND2_ALPHA, GL_SRC_COLOR, kEnum, 28},
      {GL_TEXTURE_ENV, GL_RGB_SCALE, 3, kNone, 29},
      {GL_TEXTURE_ENV, GL_ALPHA_SCALE, 2, kNone, 30},
      {GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, -2, kNone, 4},
      {GL_POINT_SPRITE, GL_COORD_REPLACE, 1, kNone, 31},
      {GL_POINT_SPRITE, GL_COORD_REPLACE, 0x102, kNone, 31},  // the low 8 bits: 2
      {GL_TEXTURE_ENV, GL_TEXTURE_LOD_BIAS, 1, kEnum, 0},
      {GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_ENV_MODE, GL_ADD, kEnum, 0},
      {GL_POINT_SPRITE, GL_TEXTURE_ENV_MODE, GL_ADD, kEnum, 0},
      {GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, GL_ADD, kEnum, 0},
  };
  glActiveTexture(GL_TEXTURE2);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.target << " " << c.pname << " " << c.value);
    TextureUnitState before;
    // A byte copy, so that a refused call is checked against every field of the unit and not just
    // the one it names.
    std::memcpy(&before, &gc_->textureUnits[2], sizeof before);
    clearDirty();
    openBatch();
    glTexEnvi(c.target, c.pname, c.value);
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(batchOpen(), c.error != kNone);  // a refused call flushes nothing
    // A refused row leaves the batch open, so it is closed by hand before the next row.
    gc_->batch.DeferredMode = kDeferredNone;
    if (c.error != kNone) {
      EXPECT_EQ(std::memcmp(&gc_->textureUnits[2], &before, sizeof before), 0);
      EXPECT_EQ(gc_->dirty.gl.unitMask, 0u);
      continue;
    }
    EXPECT_EQ(unitBits(2), 1ull << c.bit);
    // Only unit 2 is marked: 1 << 2 is 0x4.
    EXPECT_EQ(gc_->dirty.gl.unitMask, 0x4u);
    // The first context word gets the same value for every accepted pair; only the unit's own bit
    // tells the pairs apart.
    EXPECT_EQ(gc_->dirty.gl.words[0], 0x200u);
    GLint back = -1;
    glGetTexEnviv(c.target, c.pname, &back);
    EXPECT_EQ(takeError(), kNone);
    // The coordinate replacement reads back as a boolean: 0x102 is stored as its low byte, 2, yet
    // the query gives 1. The field itself is checked after the loop.
    EXPECT_EQ(back, c.pname == GL_COORD_REPLACE ? 1 : c.value);
  }
  // The unit now holds the last accepted value of each name. Sources and operands alternate RGB
  // and alpha, so argument n sits at 2n and 2n + 1. Source 1 RGB took GL_TEXTURE7, then GL_ZERO,
  // and the refused GL_TEXTURE8 left GL_ZERO in place.
  const TextureUnitState& u = gc_->textureUnits[2];
  EXPECT_EQ(u.sources[2], static_cast<uint32_t>(GL_ZERO));  // source 1 RGB
  EXPECT_EQ(u.sources[3], static_cast<uint32_t>(GL_TEXTURE0));  // source 1 alpha
  EXPECT_EQ(u.operands[2], static_cast<uint32_t>(GL_SRC_ALPHA));  // operand 1 RGB
  EXPECT_EQ(u.operands[5], 0x0302u);  // operand 2 alpha: the initial GL_SRC_ALPHA
  EXPECT_EQ(u.coordReplace, 2);
  EXPECT_EQ(gc_->textureUnits[0].envMode, static_cast<uint32_t>(GL_MODULATE));  // other units untouched
}

TEST_F(TextureTest, EachUnitStartsWithTheInitialEnvironmentAndGeneration) {
  // A high unit, so initial values written to the first few units alone would not pass.
  const TextureUnitState& u = gc_->textureUnits[47];
  EXPECT_EQ(u.envMode, 0x2100u);
  EXPECT_EQ(u.combineRgb, 0x2100u);
  EXPECT_EQ(u.combineAlpha, 0x2100u);
  const uint32_t sources[6] = {0x1702, 0x1702, 0x8578, 0x8578, 0x8576, 0x8576};
  // RGB and alpha alternate for operands 0, 1 and 2. Operand 2 breaks the pattern: its RGB entry
  // at index 4 starts as 0x0302 like the alpha ones, not as 0x0300.
  const uint32_t operands[6] = {0x0300, 0x0302, 0x0300, 0x0302, 0x0302, 0x0302};
  EXPECT_EQ(std::memcmp(u.sources, sources, sizeof sources), 0);
  EXPECT_EQ(std::memcmp(u.operands, operands, sizeof operands), 0);
  EXPECT_EQ(u.rgbScale, 1.0f);
  EXPECT_EQ(u.alphaScale, 1.0f);
  EXPECT_EQ(u.coordReplace, 0);
  EXPECT_EQ(u.lodBias, 0.0f);
  EXPECT_EQ(u.envColor[3], 0.0f);
  // Rows are S, T, R and Q: S starts with the x plane, T with the y plane, and R and Q with zeros.
  // The object and eye planes start out the same.
  const float planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(u.texGen[c].mode, 0x2400u) << c;
    EXPECT_EQ(std::memcmp(u.texGen[c].objectPlane, planes[c], sizeof planes[c]), 0) << c;
    EXPECT_EQ(std::memcmp(u.texGen[c].eyePlane, planes[c], sizeof planes[c]), 0) << c;
  }
  // The current coordinate starts as (0, 0, 0, 1), so the fourth component is the one that differs
  // from cleared memory.
  EXPECT_EQ(gc_->currentTexCoords[7][3], 1.0f);
  EXPECT_EQ(gc_->currentTexCoords[7][0], 0.0f);
}

// The colour needs a vector form, so the scalar calls refuse it with an enum error. In a
// forward-compatible context every form refuses the environment mode, but for the LOD bias only
// the scalar float form does; the vector and integer forms still accept it.
TEST_F(TextureTest, EnvironmentFormsAndTheForwardCompatibleRefusals) {
  const struct {
    bool forwardCompatible;
    int form;  // 0 f, 1 fv, 2 i, 3 iv
    GLenum target;
    GLenum pname;
    uint32_t error;
  } cases[] = {
      {false, 0, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kEnum},
      {false, 2, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kEnum},
      {false, 1, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kNone},
      {false, 0, GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, kNone},
      {true, 0, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kOperation},
      {true, 1, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kOperation},
      {true, 2, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kOperation},
      {true, 3, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kOperation},
      {true, 1, GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, kNone},
      {true, 0, GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, kOperation},
      {true, 2, GL_TEXTURE_FILTER_CONTROL, GL_TEXTURE_LOD_BIAS, kNone},
      {true, 3, GL_POINT_SPRITE, GL_COORD_REPLACE, kNone},
  };
  const GLfloat f[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  const GLint i[4] = {1, 1, 1, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.forwardCompatible << " form " << c.form << std::hex << " " << c.pname);
    gc_->forwardCompatible = c.forwardCompatible;
    openBatch();
    switch (c.form) {
      // Each scalar call passes the same number. It is a valid mode, and for the LOD bias it is
      // simply 8448, which is accepted.
      case 0: glTexEnvf(c.target, c.pname, GL_MODULATE); break;
      // A null array for the mode: the forward-compatible refusal has to come before the values
      // are read, or this call would read through null.
      case 1: glTexEnvfv(c.target, c.pname, c.pname == GL_TEXTURE_ENV_MODE ? nullptr : f); break;
      case 2: glTexEnvi(c.target, c.pname, GL_MODULATE); break;
      // The array holds 1, which is no environment mode. Getting the operation error and not the
      // enum error shows that the forward-compatible check comes first.
      default: glTexEnviv(c.target, c.pname, i); break;
    }
    EXPECT_EQ(takeError(), c.error);
    EXPECT_EQ(batchOpen(), c.error != kNone);
    gc_->batch.DeferredMode = kDeferredNone;
  }
  // Put back so that the rest of the fixture's work runs in an ordinary context.
  gc_->forwardCompatible = 0;
}

TEST_F(TextureTest, TheColourConvertsByFormAndReadsBackClampedAndTruncated) {
  const GLint ints[4] = {0x7FFFFFFF, 0, 0, 0x7FFFFFFF};
  glTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, ints);
  // Points into the unit itself, so the checks after the second set call see the new colour
  // through it.
  const float* c = gc_->textureUnits[0].envColor;
  EXPECT_EQ(c[0], 1.0f);
  // Integers map by (2c + 1) / (2^32 - 1): the largest gives 1, while 0 gives about 2.33e-10 and
  // not exactly 0.
  EXPECT_NEAR(c[1], 2.3283064e-10f, 1e-16f);
  EXPECT_EQ(c[3], 1.0f);
  GLint back[5] = {-9, -9, -9, -9, -9};
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, back);
  // The integer query cuts the tiny values to 0 instead of scaling back to the integer range. The
  // fifth element is a guard: -9 means that only four values were written.
  EXPECT_EQ(std::vector<GLint>(back, back + 5), (std::vector<GLint>{1, 0, 0, 1, -9}));

  const GLfloat wide[4] = {-0.5f, 0.25f, 2.0f, 1.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, wide);
  EXPECT_EQ(c[0], -0.5f);  // stored unclamped
  EXPECT_EQ(c[2], 2.0f);
  GLfloat f[4] = {};
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, f);
  // Clamping on read depends on context state, so the expected values follow that state. 0.25 lies
  // inside the range and reads the same either way.
  const bool clamped = gcIsFragmentColorClamped(gc_);
  EXPECT_EQ(f[0], clamped ? 0.0f : -0.5f);
  EXPECT_EQ(f[1], 0.25f);
  EXPECT_EQ(f[2], clamped ? 1.0f : 2.0f);

  // One integer for a one-value pname; the scale as a float.
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 3.0f);
  // The second element is a guard that shows a one-value name writes a single value.
  GLint one[2] = {-9, -9};
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, one);
  EXPECT_EQ(one[0], 0x2100);
  EXPECT_EQ(one[1], -9);
  GLfloat scale[2] = {-9, -9};
  glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, scale);
  EXPECT_EQ(scale[0], 3.0f);
  EXPECT_EQ(scale[1], -9.0f);
  // Refused query pairs write nothing.
  GLint none = -9;
  // The LOD bias is a real name but belongs to GL_TEXTURE_FILTER_CONTROL, so the pair is refused.
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_LOD_BIAS, &none);
  EXPECT_EQ(takeError(), kEnum);
  glGetTexEnviv(GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, &none);
  EXPECT_EQ(takeError(), kEnum);
  EXPECT_EQ(none, -9);
  // Queries take no forward-compatible check.
  gc_->forwardCompatible = 1;
  // Setting this same name would be refused in this mode, as the forms test shows; reading it must
  // still work.
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, one);
  EXPECT_EQ(takeError(), kNone);
  gc_->forwardCompatible = 0;
}

// S, T, R and Q own bits 9 to 12. The call marks the coordinate before it judges the mode, so a
// refused mode still sets its bit, and only an unknown coordinate marks nothing.
TEST_F(TextureTest, GenerationModesByCoordinateAndTheirChangeBits) {
  const struct {
    GLenum coord;
    GLenum mode;
    uint32_t error;
    int bit;  // -1: nothing marked
  } cases[] = {
      {GL_S, GL_SPHERE_MAP, kNone, 9},          {GL_T, GL_SPHERE_MAP, kNone, 10},
      {GL_R, GL_SPHERE_MAP, kEnum, 11},         {GL_Q, GL_SPHERE_MAP, kEnum, 12},
      {GL_R, GL_NORMAL_MAP, kNone, 11},         {GL_Q, GL_NORMAL_MAP, kEnum, 12},
      {GL_R, GL_REFLECTION_MAP, kNone, 11},     {GL_Q, GL_REFLECTION_MAP, kEnum, 12},
      {GL_Q, GL_OBJECT_LINEAR, kNone, 12},      {GL_Q, GL_EYE_LINEAR, kNone, 12},
      {GL_S, GL_LINEAR, kEnum, 9},              {GL_TEXTURE_2D, GL_EYE_LINEAR, kEnum, -1},
  };
  glActiveTexture(GL_TEXTURE4);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.coord << " " << c.mode);
    // Copied before the call, so that a refused mode can be compared with the one held until then.
    const TexGenCoord before[4] = {gc_->textureUnits[4].texGen[0], gc_->textureUnits[4].texGen[1],
                                   gc_->textureUnits[4].texGen[2], gc_->textureUnits[4].texGen[3]};
    clearDirty();
    openBatch();
    glTexGeni(c.coord, GL_TEXTURE_GEN_MODE, static_cast<GLint>(c.mode));
    EXPECT_EQ(takeError(), c.error);
    EXPECT_FALSE(batchOpen());  // generation flushes before it checks
    EXPECT_EQ(unitBits(4), c.bit < 0 ? 0 : 1ull << c.bit);
    // The four coordinate enums are consecutive, so this gives the index 0 to 3. GL_TEXTURE_2D
    // gives a negative number, and the range test below keeps it from indexing the array.
    const int k = c.coord - GL_S;
    if (c.error == kNone) {
      GLint mode = 0;
      glGetTexGeniv(c.coord, GL_TEXTURE_GEN_MODE, &mode);
      EXPECT_EQ(mode, static_cast<GLint>(c.mode));
      // The mode comes back as the enum's number, with no scaling, in the double form too.
      GLdouble d = 0;
      glGetTexGendv(c.coord, GL_TEXTURE_GEN_MODE, &d);
      EXPECT_EQ(d, static_cast<double>(c.mode));
    } else if (k >= 0 && k < 4) {
      EXPECT_EQ(gc_->textureUnits[4].texGen[k].mode, before[k].mode);
    }
  }
  // The scalar forms take only the mode, refused before the flush.
  const std::vector<std::function<void()>> scalar = {
      [] { glTexGenf(GL_S, GL_OBJECT_PLANE, 1.0f); },
      [] { glTexGend(GL_S, GL_EYE_PLANE, 1.0); },
      [] { glTexGeni(GL_S, GL_TEXTURE_ENV_MODE, 1); },
  };
  for (const auto& call : scalar) {
    clearDirty();
    openBatch();
    call();
    EXPECT_EQ(takeError(), kEnum);
    // Unlike a refused mode, a name that the scalar forms do not take leaves the batch open and
    // marks no coordinate.
    EXPECT_TRUE(batchOpen());
    EXPECT_EQ(unitBits(4), 0u);
    gc_->batch.DeferredMode = kDeferredNone;
  }
  // The enum passes through double and float unchanged. T held the sphere map and R the reflection
  // map from the table above, so both checks see a real change.
  glTexGend(GL_T, GL_TEXTURE_GEN_MODE, static_cast<GLdouble>(GL_OBJECT_LINEAR));
  glTexGenf(GL_R, GL_TEXTURE_GEN_MODE, static_cast<GLfloat>(GL_OBJECT_LINEAR));
  EXPECT_EQ(gc_->textureUnits[4].texGen[1].mode, static_cast<uint32_t>(GL_OBJECT_LINEAR));
  EXPECT_EQ(gc_->textureUnits[4].texGen[2].mode, static_cast<uint32_t>(GL_OBJECT_LINEAR));
  // A vector form's unknown pname still marks the coordinate.
  clearDirty();
  const GLfloat p[4] = {1, 2, 3, 4};
  glTexGenfv(GL_Q, GL_TEXTURE_ENV_MODE, p);
  EXPECT_EQ(takeError(), kEnum);
  EXPECT_EQ(unitBits(4), 1ull << 12);
}

TEST_F(TextureTest, PlanesRoundTripAndTheEyePlaneIsKeptInEyeSpace) {
  const GLdouble object[4] = {1.5, -2.0, 0.25, 4.0};
  glTexGendv(GL_R, GL_OBJECT_PLANE, object);
  // The fifth element guards against a query that writes more than four values.
  GLfloat f[5] = {0, 0, 0, 0, -9};
  glGetTexGenfv(GL_R, GL_OBJECT_PLANE, f);
  EXPECT_EQ(std::vector<GLfloat>(f, f + 5), (std::vector<GLfloat>{1.5f, -2.0f, 0.25f, 4.0f, -9.0f}));
  GLint i[4] = {};
  glGetTexGeniv(GL_R, GL_OBJECT_PLANE, i);
  // Integers are cut toward zero: 1.5 reads as 1 and 0.25 as 0.
  EXPECT_EQ(std::vector<GLint>(i, i + 4), (std::vector<GLint>{1, -2, 0, 4}));

  // After a translation by (2, 3, 4) the plane x = 1 (1, 0, 0, -1) lies at
  // eye-space x = 3: (1, 0, 0, -3).
  zticd::glMatrixMode(GL_MODELVIEW);
  zticd::glLoadIdentity();
  zticd::glTranslatef(2.0f, 3.0f, 4.0f);
  const GLfloat plane[4] = {1, 0, 0, -1};
  // The plane is multiplied by the inverse of the modelview matrix at the time of the call: the
  // last component becomes -1 - 1 * 2 = -3. The y and z shifts drop out because the plane's y and
  // z are 0.
  glTexGenfv(GL_S, GL_EYE_PLANE, plane);
  EXPECT_EQ(takeError(), kNone);
  // Had the query used the current matrix, this further shift by 10 would show up in the last
  // component.
  zticd::glTranslatef(10.0f, 0.0f, 0.0f);  // later changes leave it as stored
  GLdouble d[4] = {};
  glGetTexGendv(GL_S, GL_EYE_PLANE, d);
  EXPECT_NEAR(d[0], 1.0, 1e-6);
  EXPECT_NEAR(d[1], 0.0, 1e-6);
  EXPECT_NEAR(d[2], 0.0, 1e-6);
  EXPECT_NEAR(d[3], -3.0, 1e-6);
  // Plane integers convert by value, unlike the environment colour: 2 is stored as 2.0.
  const GLint ip[4] = {0, 2, 0, 0};
  glTexGeniv(GL_T, GL_OBJECT_PLANE, ip);
  EXPECT_EQ(gc_->textureUnits[0].texGen[1].objectPlane[1], 2.0f);

  GLint none[4] = {-9, -9, -9, -9};
  glGetTexGeniv(GL_TEXTURE_2D, GL_OBJECT_PLANE, none);
  EXPECT_EQ(takeError(), kEnum);
  glGetTexGeniv(GL_S, GL_TEXTURE_ENV_MODE, none);
  EXPECT_EQ(takeError(), kEnum);
  EXPECT_EQ(none[0], -9);
}

// The slot is emptied by hand so that a rewrite can be seen: it stays null unless the call
// installs the array entry again. The stale mark decides whether that happens.
TEST_F(TextureTest, GenerationOfSTAndRRevalidatesTheArrayPathsOnce) {
  const GlProc arrayElement = gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement];
  gc_->consumedAttributesStale = 0;
  gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement] = nullptr;
  // Q is the exception: generation on it neither sets the mark nor touches the dispatch tables.
  glTexGeni(GL_Q, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  EXPECT_EQ(gc_->consumedAttributesStale, 0);
  EXPECT_EQ(gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement], nullptr);
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  EXPECT_EQ(gc_->consumedAttributesStale, 1);
  ASSERT_NE(gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement], nullptr);
  // All three dispatch copies must carry the same entry after the rewrite.
  for (int copy : {kDispatchB, kDispatchC})
    EXPECT_EQ(gc_->dispatch[copy].slots[kGlSlotArrayElement], gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement]);
  // While the mark stays set nothing is written again; a refused mode on R
  // marks it all the same.
  gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement] = nullptr;
  // The mark is still set from the call on S, so this call on T skips the rewrite and the emptied
  // slot stays null.
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
  EXPECT_EQ(gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement], nullptr);
  gc_->consumedAttributesStale = 0;
  glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  EXPECT_EQ(takeError(), kEnum);
  EXPECT_EQ(gc_->consumedAttributesStale, 1);
  EXPECT_NE(gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement], nullptr);
  // Puts the saved entry back in the copy that the test emptied.
  gc_->dispatch[kDispatchA].slots[kGlSlotArrayElement] = arrayElement;
}

TEST_F(TextureTest, EnvironmentAndGenerationRefuseInsideBeginEnd) {
  const GLfloat f[4] = {};
  const GLint i[4] = {};
  const GLdouble d[4] = {};
  // Only element 0 is -9 and the others are 0, so the checks at the end look at element 0 alone.
  GLfloat fo[4] = {-9};
  GLint io[4] = {-9};
  GLdouble dd[4] = {-9};
  // The arguments would change or write something if a call went through: GL_ADD differs from the
  // initial mode, and the zero planes differ from the initial S plane.
  const std::vector<std::function<void()>> calls = {
      [&] { glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD); },
      [&] { glTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, f); },
      [&] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_ADD); },
      [&] { glTexEnviv(GL_TEXTURE_ENV, GL_RGB_SCALE, i); },
      [&] { glGetTexEnvfv(GL_TEXTURE_ENV, GL_RGB_SCALE, fo); },
      [&] { glGetTexEnviv(GL_TEXTURE_ENV, GL_RGB_SCALE, io); },
      [&] { glTexGenf(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR); },
      [&] { glTexGend(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR); },
      [&] { glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR); },
      [&] { glTexGenfv(GL_S, GL_OBJECT_PLANE, f); },
      [&] { glTexGendv(GL_S, GL_OBJECT_PLANE, d); },
      [&] { glTexGeniv(GL_S, GL_OBJECT_PLANE, i); },
      [&] { glGetTexGenfv(GL_S, GL_OBJECT_PLANE, fo); },
      [&] { glGetTexGendv(GL_S, GL_OBJECT_PLANE, dd); },
      [&] { glGetTexGeniv(GL_S, GL_OBJECT_PLANE, io); },
  };
  for (size_t k = 0; k < calls.size(); ++k) {
    clearDirty();
    // Each call gets its own begin and end pair, and the error is read once the pair is closed.
    enterBegin();
    calls[k]();
    leaveBegin();
    EXPECT_EQ(takeError(), kOperation) << k;
    // Outside the pair a refused mode still marks its coordinate; here the refusal comes before
    // any marking.
    EXPECT_EQ(gc_->dirty.gl.unitMask, 0u) << k;
  }
  // All still at their initial values, so none of the setters got through; the -9 values below
  // show the same for the queries.
  EXPECT_EQ(gc_->textureUnits[0].envMode, static_cast<uint32_t>(GL_MODULATE));
  EXPECT_EQ(gc_->textureUnits[0].texGen[0].mode, static_cast<uint32_t>(GL_EYE_LINEAR));
  EXPECT_EQ(gc_->textureUnits[0].texGen[0].objectPlane[0], 1.0f);
  EXPECT_EQ(fo[0], -9.0f);
  EXPECT_EQ(io[0], -9);
  EXPECT_EQ(dd[0], -9.0);
}

}  // namespace
}  // namespace zticd_test
