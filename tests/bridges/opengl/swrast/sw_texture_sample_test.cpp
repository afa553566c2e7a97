// Texture sampling of the software rasteriser at literal texels: the wrap
// modes of the nearest and linear texel routines, the four target classes,
// the minification and magnification choice with mipmap level selection,
// the level-of-detail record, every environment mode on every base format,
// the combiner with its crossbar, and textured points and spans read back
// from the colour buffer.
#include <string>

#include "globjects/texture_images.h"
#include "globjects/texture_objects.h"
#include "pixel/texture_formats.h"
#include "sw_span_support.h"
#include "swrast/sw_fragment.h"
#include "swrast/sw_texture_sample.h"

namespace zticd {
namespace {

// Adds textures to the span fixture. Tests bind a texture, which validates, then call the chosen
// routines straight from the software context or draw and read pixels back. Routines are picked
// during validation, so a change to a parameter, environment or mask has to be followed by
// validate() before it is sampled.
class SwTexture : public SwSpanFixture {
 protected:
  SwTexture() { gcInitTextureParamDefaults(gc.get()); }
  ~SwTexture() override {
    // This runs before the base destructor takes the context down, so the level storage goes back
    // while gc and its heap callbacks still exist. The TextureObject blocks themselves go
    // afterwards, with the vector.
    for (std::unique_ptr<TextureObject>& t : textures) gcFreeEmbeddedTexture(gc.get(), t.get());
  }
  // Names count from 1 in creation order. The returned pointer stays good when later calls grow
  // the vector, because the vector moves only the owning pointers and not the objects. The caller
  // borrows it and must not free it.
  TextureObject* make(int32_t kind) {
    textures.push_back(std::make_unique<TextureObject>());
    TextureObject* t = textures.back().get();
    EXPECT_TRUE(gcInitTextureObject(kind, gc.get(), t, static_cast<uint32_t>(textures.size())));
    return t;
  }
  // One level from its stored bytes.
  void image(TextureObject* t, int32_t level, uint32_t internalFormat, int32_t w, int32_t h, int32_t d,
             const std::vector<uint8_t>& bytes, int32_t face = 0) {
    // The ASSERT macros return from this helper alone, so a failed level is reported while the
    // calling test carries on. The size check guards the memcpy and makes callers pass the stored
    // layout, not the GL one: an RGB8 texel, for example, takes four bytes.
    ASSERT_TRUE(gcSetTextureLevel(gc.get(), t, face, level, pxTextureFormatId(internalFormat, false), internalFormat,
                                  w, h, d, 0, false));
    TextureLevel& l = t->levels[face][level];
    ASSERT_EQ(static_cast<size_t>(l.storageSize), bytes.size());
    std::memcpy(l.storage, bytes.data(), bytes.size());
  }
  // RGBA8 texels whose red byte is each value (green 0, blue 0, alpha 255).
  static std::vector<uint8_t> reds(const std::vector<int>& values) {
    std::vector<uint8_t> out;
    for (int v : values) out.insert(out.end(), {static_cast<uint8_t>(v), 0, 0, 255});
    return out;
  }
  // Binds a texture on a unit as the vertex path's validation leaves it and
  // validates the software state.
  void bind(int32_t unit, TextureObject* t, uint32_t targetClass, uint32_t envMode = GL_REPLACE) {
    // targetClass is 1 for 1D, 2 for 2D, 3 for 3D and 4 for cube maps in the tests below. Mask
    // bits are only ever added here, so a test that wants a bound but disabled unit has to clear
    // the bit itself and validate again.
    gc->textureBindings[unit].effectiveTexture = t;
    gc->textureUnits[unit].effectiveTarget = targetClass;
    gc->textureUnits[unit].envMode = envMode;
    gc->enabledUnitsMask |= uint64_t{1} << unit;
    validate();
  }
  // Sets both filters and validates, so callers can write other parameters just before this call
  // and have them picked up by the same validation.
  void filters(TextureObject* t, uint32_t min, uint32_t mag) {
    t->params.minFilter = min, t->params.magFilter = mag;
    validate();
  }
  // The colour after the unit's routine, from a fragment of `color`.
  std::vector<float> sample(int32_t unit, float s, float t, float r, float rho,
                            std::vector<float> color = {100, 50, 200, 128}) {
    // The routine writes its result over color, so the primary colour is copied out first;
    // otherwise a source reading the primary colour would see the half-finished result. rho is the
    // squared scale factor, and color is a by-value parameter, so the caller's vector is
    // untouched.
    const float primary[4] = {color[0], color[1], color[2], color[3]};
    float str[3] = {s, t, r};
    sw->texUnitRoutine[unit](gc.get(), color.data(), primary, str, rho, unit);
    return color;
  }
  // With bind()'s default of GL_REPLACE and an RGBA texture, the returned value is the texel's red
  // on the 0 to 255 scale. The default rho of 1 lies on the magnification side, so the
  // magnification filter answers unless a test passes more.
  float red(int32_t unit, float s, float t = 0.0f, float r = 0.0f, float rho = 1.0f) {
    return sample(unit, s, t, r, rho)[0];
  }
  std::vector<std::unique_ptr<TextureObject>> textures;
};

// The tolerance is absolute on a 0 to 255 scale. It absorbs float error in products such as 128 x
// 0.8 but still tells 17 from 17.5. Both vectors need four entries.
void expectColor(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 2e-3) << what << " channel " << c;
}

TEST_F(SwTexture, WrapModesPickTheirTexelsOnBothFilters) {
  TextureObject* t = make(kTexture1D);
  image(t, 0, GL_RGBA8, 4, 1, 1, reds({10, 20, 30, 40}));
  // Only red is set, so a border texel reads as 255 and cannot be mistaken for one of the four
  // image texels. Half border and half texel 0 is then (255 + 10) / 2 = 132.5.
  t->params.borderColor[0] = 1.0f;
  bind(0, t, 1);
  struct Row {
    uint32_t wrap, filter;
    float c;  // in texels
    float want;
  };
  // Linear results are expected with the fraction dropped: 17.5 gives 17 and 147.5 gives 147, so
  // rounding to nearest would fail these rows. The row at -0.4 needs a floor, since truncating
  // toward zero would land on texel 0 instead of the border. Mirrored 5.0 folds to 8 - 5 = 3,
  // hence 40, and mirrored 4.5 folds to 3.5, the centre of texel 3.
  const Row rows[] = {
      {GL_REPEAT, GL_NEAREST, -0.25f, 40},
      {GL_REPEAT, GL_NEAREST, 5.5f, 20},
      {GL_REPEAT, GL_LINEAR, 0.0f, 25},  // texels 3 and 0 equally
      {GL_REPEAT, GL_LINEAR, 1.25f, 17},  // 0.25 x 10 + 0.75 x 20 = 17.5
      {GL_CLAMP_TO_EDGE, GL_NEAREST, -3.0f, 10},
      {GL_CLAMP_TO_EDGE, GL_NEAREST, 0.5f, 10},
      {GL_CLAMP_TO_EDGE, GL_NEAREST, 3.5f, 40},
      {GL_CLAMP_TO_EDGE, GL_NEAREST, 2.7f, 30},
      {GL_CLAMP_TO_EDGE, GL_LINEAR, -2.0f, 10},
      {GL_CLAMP_TO_EDGE, GL_LINEAR, 9.0f, 40},
      {GL_CLAMP_TO_BORDER, GL_NEAREST, -0.5f, 255},
      {GL_CLAMP_TO_BORDER, GL_NEAREST, -0.4f, 255},
      {GL_CLAMP_TO_BORDER, GL_NEAREST, 0.2f, 10},
      {GL_CLAMP_TO_BORDER, GL_NEAREST, 4.5f, 255},
      {GL_CLAMP_TO_BORDER, GL_LINEAR, -3.0f, 255},
      {GL_CLAMP_TO_BORDER, GL_LINEAR, 0.0f, 132},  // border and texel 0 halved: 132.5
      {GL_CLAMP, GL_NEAREST, -1.0f, 10},
      {GL_CLAMP, GL_NEAREST, 4.0f, 40},
      {GL_CLAMP, GL_LINEAR, 0.0f, 132},  // the edge texel blends with the border
      {GL_CLAMP, GL_LINEAR, 4.0f, 147},  // texel 3 and the border: 147.5
      {GL_MIRRORED_REPEAT, GL_NEAREST, 1.0f, 20},
      {GL_MIRRORED_REPEAT, GL_NEAREST, 5.0f, 40},
      {GL_MIRRORED_REPEAT, GL_NEAREST, 8.0f, 10},
      {GL_MIRRORED_REPEAT, GL_NEAREST, 4.0f, 40},  // the mirrored edge stays on the last texel
      {GL_MIRRORED_REPEAT, GL_LINEAR, 4.5f, 40},
      {GL_MIRRORED_REPEAT, GL_LINEAR, 6.0f, 25},  // mirrored to 2.0: texels 1 and 2
  };
  // The same filter goes to both directions, so rho has no say in the result. Dividing by 4 turns
  // texel units into s, and it is exact for the coordinates that sit on a texel edge.
  for (const Row& r : rows) {
    t->params.wrapS = r.wrap;
    filters(t, r.filter, r.filter);
    EXPECT_FLOAT_EQ(red(0, r.c / 4.0f), r.want) << std::hex << r.wrap << " " << r.filter << " at " << r.c;
  }
}

TEST_F(SwTexture, TargetClassesReadTheirTexelsAndWeights) {
  struct Row {
    const char* what;
    int32_t kind;
    uint32_t targetClass;
    int32_t w, h, d;
    std::vector<int> texels;
    uint32_t filter;
    float s, t, r;
    float want;
  };
  // Texels are listed with x fastest, then y, then z: the 3D nearest row picks (1, 0, 1), index 1
  // + 4 = 5, value 6. The 1D rows pass 0.9 for t and r, which must have no effect. The cube row
  // loads face 0 alone and expects texel (1, 1), so s and t act as coordinates within the face and
  // not as part of a direction.
  const Row rows[] = {
      {"1D nearest", kTexture1D, 1, 2, 1, 1, {0, 255}, GL_NEAREST, 0.75f, 0.9f, 0.9f, 255},
      {"1D linear of 0 and 255", kTexture1D, 1, 2, 1, 1, {0, 255}, GL_LINEAR, 0.5f, 0.9f, 0.9f, 127},
      {"2D nearest", kTexture2D, 2, 2, 2, 1, {0, 100, 200, 40}, GL_NEAREST, 0.25f, 0.75f, 0.0f, 200},
      {"2D linear at the centre", kTexture2D, 2, 2, 2, 1, {0, 100, 200, 40}, GL_LINEAR, 0.5f, 0.5f, 0.0f, 85},
      // Weights 0.125, 0.375, 0.125, 0.375: 77.5.
      {"2D linear off centre", kTexture2D, 2, 2, 2, 1, {0, 100, 200, 40}, GL_LINEAR, 0.625f, 0.5f, 0.0f, 77},
      {"3D nearest", kTexture3D, 3, 2, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, GL_NEAREST, 0.75f, 0.25f, 0.75f, 6},
      {"3D linear at the centre", kTexture3D, 3, 2, 2, 2, {0, 8, 16, 24, 32, 40, 48, 56}, GL_LINEAR, 0.5f, 0.5f,
       0.5f, 28},
      // Layers 0 and 1 (means 12 and 44) weighed 1:3.
      {"3D linear off centre", kTexture3D, 3, 2, 2, 2, {0, 8, 16, 24, 32, 40, 48, 56}, GL_LINEAR, 0.5f, 0.5f,
       0.625f, 36},
      {"cube map, first face", kTextureCubeMap, 4, 2, 2, 1, {9, 19, 29, 39}, GL_NEAREST, 0.75f, 0.75f, 0.5f, 39},
  };
  // A new texture per row replaces the previous one on unit 0. The older ones stay allocated until
  // the fixture's destructor frees them.
  for (const Row& r : rows) {
    TextureObject* t = make(r.kind);
    t->params.wrapS = t->params.wrapT = t->params.wrapR = GL_CLAMP_TO_EDGE;
    image(t, 0, GL_RGBA8, r.w, r.h, r.d, reds(r.texels));
    t->params.minFilter = t->params.magFilter = r.filter;
    bind(0, t, r.targetClass);
    EXPECT_FLOAT_EQ(red(0, r.s, r.t, r.r), r.want) << r.what;
  }
}

// A 2D texture of levels 8x8 .. 1x1 whose texels carry 10, 20, 30, 40.
class SwMipmap : public SwTexture {
 protected:
  // Every level is one flat value, so the red read back names the level whatever the coordinates
  // or the filter within it: 20 is level 1, and 25 is an even blend of levels 1 and 2.
  SwMipmap() {
    tex = make(kTexture2D);
    for (int32_t level = 0; level < 4; ++level) {
      const int32_t n = 8 >> level;
      image(tex, level, GL_RGBA8, n, n, 1, reds(std::vector<int>(static_cast<size_t>(n * n), 10 * (level + 1))));
    }
    bind(0, tex, 2);
  }
  TextureObject* tex = nullptr;
};

TEST_F(SwMipmap, LevelsFollowRhoSquaredTheBiasAndTheLimits) {
  struct Row {
    const char* what;
    uint32_t min, mag;
    float rho, bias, minLod, maxLod;
    int32_t maxLevel;
    float want;
  };
  // Limits of plus and minus 1000 are wide enough to leave rho squared unclamped, so a row using
  // them tests the filter choice and the bias alone.
  const float kNone = 1000.0f;
  // The order of steps shows in the results. Clamping comes first: min lod 2 lifts rho squared
  // from 1 to 4^2 = 16, which then minifies to level 2. The boundary test follows, and the bias is
  // added last: at 2.0 with bias 0.4 the sum 0.5 + 0.4 = 0.9 would round to level 1, yet the row
  // expects 10 because the sample already counts as magnified. A tie such as 1.5 takes the lower
  // level number.
  const Row rows[] = {
      {"magnified", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 1.0f, 0, -kNone, kNone, 1000, 10},
      {"lambda 0.5: the base level", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 2.0f, 0, -kNone, kNone, 1000, 10},
      {"lambda 1.2", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 5.6f, 0, -kNone, kNone, 1000, 20},
      {"lambda 1.5 goes down", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 8.0f, 0, -kNone, kNone, 1000, 20},
      {"lambda 1.6", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 9.6f, 0, -kNone, kNone, 1000, 30},
      {"far: the last level", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 1.0e6f, 0, -kNone, kNone, 1000, 40},
      {"max level 2", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 1.0e6f, 0, -kNone, kNone, 2, 30},
      {"bias -1 after the test", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 9.6f, -1.0f, -kNone, kNone, 1000, 20},
      {"min lod 2 raises rho to 16", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 1.0f, 0, 2.0f, kNone, 1000, 30},
      {"max lod 1 lowers rho to 4", GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 1.0e6f, 0, -kNone, 1.0f, 1000, 20},
      // Linear magnification moves the boundary to 2 for the nearest-mipmap filters.
      {"boundary 2 for NMN", GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 2.0f, 0.4f, -kNone, kNone, 1000, 10},
      {"above boundary 2", GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 2.01f, 0.4f, -kNone, kNone, 1000, 20},
      {"boundary 2 for NML", GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, 2.0f, 0.5f, -kNone, kNone, 1000, 10},
      {"boundary 1 for LMN", GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, 2.0f, 0.4f, -kNone, kNone, 1000, 20},
      {"two levels halved", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, 8.0f, 0, -kNone, kNone, 1000, 25},
      {"two levels 1:3", GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, 3.0f, 0, -kNone, kNone, 1000, 17},
      {"d at the highest usable level", GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, 4.0f, 0, -kNone, kNone, 1, 20},
      {"d below the base level", GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST, 3.0f, -5.0f, -kNone, kNone, 1000, 10},
      {"far, linear", GL_NEAREST_MIPMAP_LINEAR, GL_NEAREST, 1.0e6f, 0, -kNone, kNone, 1000, 40},
  };
  for (const Row& r : rows) {
    tex->params.minLod = r.minLod, tex->params.maxLod = r.maxLod, tex->params.maxLevel = r.maxLevel;
    // The bias belongs to the texture unit, while the limits above belong to the texture. Both are
    // written before filters() so that one validation covers them.
    gc->textureUnits[0].lodBias = r.bias;
    filters(tex, r.min, r.mag);
    // Texel centres of level 0 and binary weights on the others.
    EXPECT_FLOAT_EQ(red(0, 0.3125f, 0.5625f, 0.0f, r.rho), r.want) << r.what;
  }
}

// Lambda counts from the base level, not from level 0. At rho squared 4 lambda is 1, which is
// level 1 + 1 = 2 and red 30; at 8 it is 1.5, so levels 2 and 3 blend to 35. A filter without
// mipmaps stays on the base level however large rho grows.
TEST_F(SwMipmap, TheBaseLevelShiftsEveryChoice) {
  tex->params.baseLevel = 1;
  struct Row {
    uint32_t min;
    float rho;
    float want;
  };
  const Row rows[] = {
      {GL_NEAREST, 1.0e6f, 20},
      {GL_NEAREST_MIPMAP_NEAREST, 2.0f, 20},
      {GL_NEAREST_MIPMAP_NEAREST, 4.0f, 30},
      {GL_NEAREST_MIPMAP_LINEAR, 8.0f, 35},
  };
  for (const Row& r : rows) {
    filters(tex, r.min, GL_NEAREST);
    EXPECT_FLOAT_EQ(red(0, 0.3125f, 0.5625f, 0.0f, r.rho), r.want) << std::hex << r.min << " " << r.rho;
  }
}

TEST_F(SwTexture, MinificationAndMagnificationMeetAtRhoSquaredOne) {
  TextureObject* t = make(kTexture1D);
  image(t, 0, GL_RGBA8, 2, 1, 1, reds({0, 200}));
  t->params.wrapS = GL_CLAMP_TO_EDGE;
  bind(0, t, 1);
  // The two filters must give different answers at one coordinate to show which ran. At s = 0.5 on
  // two texels, linear averages 0 and 200 to 100, while nearest sits at 1.0 in texels and takes
  // texel 1, which is 200.
  filters(t, GL_NEAREST, GL_LINEAR);
  EXPECT_EQ(sw->texUnitRoutine[0], &swTexSampleMinMag);
  EXPECT_FLOAT_EQ(red(0, 0.5f, 0, 0, 1.0f), 100) << "the boundary magnifies";
  EXPECT_FLOAT_EQ(red(0, 0.5f, 0, 0, 1.0001f), 200);
  // With equal filters there is no choice to make, so validation installs the single-filter
  // routine and the rho functions that return zero, sparing the derivative work for each
  // primitive.
  filters(t, GL_LINEAR, GL_LINEAR);
  EXPECT_EQ(sw->texUnitRoutine[0], &swTexSampleSingleFilter);
  EXPECT_FLOAT_EQ(red(0, 0.5f, 0, 0, 50.0f), 100) << "one filter: rho does not matter";
  EXPECT_EQ(sw->texRhoSquaredLine[0], &swTexRhoSquaredZeroLine);
  EXPECT_EQ(sw->texRhoSquaredPolygon[0], &swTexRhoSquaredZeroPolygon);
  filters(t, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
  EXPECT_EQ(sw->texUnitRoutine[0], &swTexSampleMipmap);
  EXPECT_EQ(sw->texRhoSquaredLine[0], &swTexRhoSquaredLine);
  EXPECT_EQ(sw->texRhoSquaredPolygon[0], &swTexRhoSquaredPolygon);
  EXPECT_EQ(sw->texFragmentRoutine[0], sw->texUnitRoutine[0]);
  // A unit losing its texture loses its routines.
  gc->textureBindings[0].effectiveTexture = nullptr;
  // The unit's bit in enabledUnitsMask is still set here, so it is the missing texture alone that
  // empties both routine slots. Code that calls a slot has to allow for null.
  validate();
  EXPECT_EQ(sw->texUnitRoutine[0], nullptr);
  EXPECT_EQ(sw->texFragmentRoutine[0], nullptr);
}

TEST_F(SwMipmap, TheLodRecordFollowsTheParameters) {
  struct Row {
    uint32_t min, mag;
    float minLod, maxLod;
    int32_t base, maxLevel;
    TexLodRecord want;
  };
  // The rho limits are 4 to the power of the lod limits: 0.5 and 1.5 give 2 and 8, and 63 gives
  // 2^126. Lod limits of 1000 would overflow a float, so they become the largest finite values of
  // each sign. maxUsableLevel is the smallest of the last level, maxLevel and base plus maxLod:
  // base 1 with maxLod 1.5 gives 2.5. maxLevelNumber stays 3 even when maxLevel is 2. The boundary
  // is 2 only for linear magnification with a nearest-mipmap minification filter.
  const Row rows[] = {
      {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR, -1000, 1000, 0, 1000, {3.0f, -3.4028235e38f, 3.4028235e38f, 3, 2.0f}},
      {GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, -63, 63, 0, 1000, {3.0f, 0x1p-126f, 0x1p126f, 3, 1.0f}},
      {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR, 1, 2, 0, 1000, {2.0f, 4.0f, 16.0f, 3, 2.0f}},
      {GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, 0.5f, 1.5f, 1, 1000, {2.5f, 2.0f, 8.0f, 3, 1.0f}},
      {GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, -1000, 1000, 1, 2, {2.0f, -3.4028235e38f, 3.4028235e38f, 3, 1.0f}},
      {GL_NEAREST, GL_LINEAR, -1000, 0.5f, 2, 1000, {2.5f, -3.4028235e38f, 2.0f, 3, 1.0f}},
  };
  for (const Row& r : rows) {
    tex->params.minLod = r.minLod, tex->params.maxLod = r.maxLod;
    tex->params.baseLevel = r.base, tex->params.maxLevel = r.maxLevel;
    filters(tex, r.min, r.mag);
    // The record hangs off the texture as an untyped pointer and is brought up to date by the
    // validation inside filters(), so it is read after that call on each row. The null check stops
    // the test before the dereferences.
    const auto* rec = static_cast<const TexLodRecord*>(tex->swTexture);
    ASSERT_NE(rec, nullptr);
    EXPECT_FLOAT_EQ(rec->maxUsableLevel, r.want.maxUsableLevel) << r.minLod << " " << r.maxLod;
    EXPECT_FLOAT_EQ(rec->minRhoSquared, r.want.minRhoSquared) << r.minLod;
    EXPECT_FLOAT_EQ(rec->maxRhoSquared, r.want.maxRhoSquared) << r.maxLod;
    EXPECT_EQ(rec->maxLevelNumber, r.want.maxLevelNumber);
    EXPECT_FLOAT_EQ(rec->magMinBoundary, r.want.magMinBoundary) << std::hex << r.min << " " << r.mag;
  }
}

TEST_F(SwTexture, LambdaIsThePiecewiseLinearHalfLogarithm) {
  // From 2 upwards, lambda is exact at powers of two and runs straight between them. For 5.6 = 4 x
  // 1.4 it is (2 + 0.4) / 2 = 1.2, where the true half logarithm is about 1.24. The mipmap rows
  // above lean on these values, so a more exact logarithm would change their expectations.
  const float rows[][2] = {{2.0f, 0.5f},  {3.0f, 0.75f}, {4.0f, 1.0f},  {5.6f, 1.2f},  {8.0f, 1.5f},
                           {9.6f, 1.6f},  {1.5f, 0.375f}, {2.5f, 0.625f}, {16.0f, 2.0f}, {1.0f, 0.0f}};
  for (const auto& r : rows) EXPECT_NEAR(swTexLambda(r[0]), r[1], 1e-6) << r[0];
}

TEST_F(SwTexture, RhoSquaredOfPolygonsAndLines) {
  TextureObject* flat = make(kTexture2D);
  image(flat, 0, GL_RGBA8, 8, 8, 1, reds(std::vector<int>(64, 0)));
  TextureObject* deep = make(kTexture3D);
  image(deep, 0, GL_RGBA8, 2, 2, 2, reds(std::vector<int>(8, 0)));
  struct Row {
    const char* what;
    TextureObject* texture;
    uint32_t targetClass;
    SwTexGradient g;
    float v[4];
    float want;
  };
  // Derivatives are scaled by the texture's size and the larger of the x and y sums wins: 0.01 x 8
  // = 0.08 and 0.02 x 8 = 0.16, so the first row expects 0.16^2 = 0.0256. The same r gradient
  // counts on the 3D texture, where 0.5 x 2 = 1, and is ignored on the 2D one.
  const Row rows[] = {
      {"s across x, t across y", flat, 2, {{0.01f, 0, 0, 0}, {0, 0.02f, 0, 0}}, {0.5f, 0.5f, 0, 1}, 0.0256f},
      {"q across x", flat, 2, {{0, 0, 0, 0.5f}, {0, 0, 0, 0}}, {0.5f, 0.5f, 0, 1}, 14.222222f},
      {"r on a 3D texture", deep, 3, {{0, 0, 0.5f, 0}, {0, 0, 0, 0}}, {0, 0, 0.5f, 1}, 1.0f},
      {"r on a 2D texture", flat, 2, {{0, 0, 0.5f, 0}, {0, 0, 0, 0}}, {0, 0, 0.5f, 1}, 0.0f},
  };
  for (const Row& r : rows) {
    // A mipmap filter is needed to get the real rho functions installed; with a single filter the
    // unit would hold the ones that return zero. bind() then validates the change.
    r.texture->params.minFilter = GL_LINEAR_MIPMAP_LINEAR;
    bind(0, r.texture, r.targetClass);
    EXPECT_NEAR(sw->texRhoSquaredPolygon[0](gc.get(), &r.g, r.v, 0), r.want, 1e-4) << r.what;
  }
  bind(0, flat, 2);
  SwVertex a{}, b{};
  b.x = 3, b.y = 4;  // length 5
  b.texCoord[0][0] = 0.5f, b.texCoord[0][1] = 0.25f;
  const float c[4] = {0.1f, 0.05f, 0, 2};
  // ds = 0.2, dt = 0.1 over 8 texels: (1.6^2 + 0.8^2) / 25.
  EXPECT_NEAR(sw->texRhoSquaredLine[0](gc.get(), &a, &b, c, 0), 0.128f, 1e-6);
}

// F = {100, 50, 200, 128} in a buffer of maximum 255, the environment colour
// {0.4, 0.6, 0.8, 1.0}; texel bytes 51, 102, 153, 204 are 0.2, 0.4, 0.6, 0.8.
TEST_F(SwTexture, EnvironmentsOfEveryModeOnEveryBaseFormat) {
  // The environment colour is given in 0 to 1 and validated before use; the expected values have
  // it scaled by the colour maximum of 255, so 0.4 acts as 102.
  gc->textureUnits[0].envColor[0] = 0.4f, gc->textureUnits[0].envColor[1] = 0.6f;
  gc->textureUnits[0].envColor[2] = 0.8f, gc->textureUnits[0].envColor[3] = 1.0f;
  validate();
  struct Row {
    uint32_t mode, base;
    std::vector<uint8_t> texel;
    std::vector<float> want;
  };
  const std::vector<uint8_t> rgba = {51, 102, 153, 204}, lum = {51, 51, 51, 0}, la = {51, 51, 51, 204},
                             alpha = {0, 0, 0, 204};
  const std::vector<float> F = {100, 50, 200, 128};
  // Blend is F x (1 - T) + C x T: red is 100 x 0.8 + 102 x 0.2 = 100.4. Decal on RGBA weighs by
  // texel alpha: 100 x 0.2 + 51 x 0.8 = 60.8, and alpha stays. Add multiplies alpha, 128 x 0.8 =
  // 102.4, except for intensity, which adds 51 to reach 179. Intensity rows take alpha from the
  // first byte, as the fourth is 0. Sums above 255, such as 353, are kept and not clamped here.
  const Row rows[] = {
      {GL_MODULATE, GL_ALPHA, alpha, {100, 50, 200, 102.4f}},
      {GL_MODULATE, GL_LUMINANCE, lum, {20, 10, 40, 128}},
      {GL_MODULATE, GL_LUMINANCE_ALPHA, la, {20, 10, 40, 102.4f}},
      {GL_MODULATE, GL_INTENSITY, lum, {20, 10, 40, 25.6f}},
      {GL_MODULATE, GL_RGB, rgba, {20, 20, 120, 128}},
      {GL_MODULATE, GL_RGBA, rgba, {20, 20, 120, 102.4f}},
      {GL_MODULATE, GL_COLOR_INDEX, rgba, {20, 20, 120, 102.4f}},
      {GL_MODULATE, GL_RED, rgba, {20, 50, 200, 128}},
      {GL_MODULATE, GL_RG, rgba, {20, 20, 200, 128}},
      {GL_ADD, GL_ALPHA, alpha, {100, 50, 200, 102.4f}},
      {GL_ADD, GL_LUMINANCE, lum, {151, 101, 251, 128}},
      {GL_ADD, GL_LUMINANCE_ALPHA, la, {151, 101, 251, 102.4f}},
      {GL_ADD, GL_INTENSITY, lum, {151, 101, 251, 179}},
      {GL_ADD, GL_RGB, rgba, {151, 152, 353, 128}},
      {GL_ADD, GL_RGBA, rgba, {151, 152, 353, 102.4f}},
      {GL_ADD, GL_RED, rgba, {151, 50, 200, 128}},
      {GL_ADD, GL_RG, rgba, {151, 152, 200, 128}},
      {GL_BLEND, GL_ALPHA, alpha, {100, 50, 200, 102.4f}},
      {GL_BLEND, GL_LUMINANCE, lum, {100.4f, 70.6f, 200.8f, 128}},
      {GL_BLEND, GL_LUMINANCE_ALPHA, la, {100.4f, 70.6f, 200.8f, 102.4f}},
      {GL_BLEND, GL_INTENSITY, lum, {100.4f, 70.6f, 200.8f, 153.4f}},
      {GL_BLEND, GL_RGB, rgba, {100.4f, 91.2f, 202.4f, 128}},
      {GL_BLEND, GL_RGBA, rgba, {100.4f, 91.2f, 202.4f, 102.4f}},
      {GL_BLEND, GL_RED, rgba, {100.4f, 50, 200, 128}},
      {GL_BLEND, GL_RG, rgba, {100.4f, 91.2f, 200, 128}},
      {GL_REPLACE, GL_ALPHA, alpha, {100, 50, 200, 204}},
      {GL_REPLACE, GL_LUMINANCE, lum, {51, 51, 51, 128}},
      {GL_REPLACE, GL_LUMINANCE_ALPHA, la, {51, 51, 51, 204}},
      {GL_REPLACE, GL_INTENSITY, lum, {51, 51, 51, 51}},
      {GL_REPLACE, GL_RGB, rgba, {51, 102, 153, 128}},
      {GL_REPLACE, GL_RGBA, rgba, {51, 102, 153, 204}},
      {GL_REPLACE, GL_RED, rgba, {51, 50, 200, 128}},
      {GL_REPLACE, GL_RG, rgba, {51, 102, 200, 128}},
      {GL_DECAL, GL_ALPHA, alpha, F},
      {GL_DECAL, GL_LUMINANCE, lum, F},
      {GL_DECAL, GL_LUMINANCE_ALPHA, la, F},
      {GL_DECAL, GL_INTENSITY, lum, F},
      {GL_DECAL, GL_RGB, rgba, {51, 102, 153, 128}},
      {GL_DECAL, GL_RGBA, rgba, {60.8f, 91.6f, 162.4f, 128}},
      {GL_DECAL, GL_RED, rgba, {51, 50, 200, 128}},
      {GL_DECAL, GL_RG, rgba, {51, 102, 200, 128}},
      {GL_ADD_SIGNED, GL_RGBA, rgba, F},  // not a mode: the colour stays
      {GL_MODULATE, GL_DEPTH_COMPONENT, rgba, F},
  };
  for (const Row& r : rows) {
    std::vector<float> color = F;
    // The looked-up function is called without a null check, so the lookup must return something
    // callable for unsupported pairs too. The last two rows depend on that and expect the colour
    // back unchanged.
    swTexEnvFor(r.mode, r.base)(gc.get(), color.data(), F.data(), r.texel.data(), 0);
    expectColor(color, r.want, std::to_string(r.mode) + " " + std::to_string(r.base));
  }
}

TEST_F(SwTexture, EveryFetchedFormatReachesItsEnvironment) {
  struct Row {
    uint32_t internalFormat;
    std::vector<uint8_t> stored;
    std::vector<float> want;  // GL_REPLACE of F = {100, 50, 200, 128}
  };
  // Channels a format does not carry must come from the incoming fragment: alpha textures leave
  // 100, 50, 200 alone, and luminance leaves alpha at 128. The RGB8 texel is stored with a fourth
  // byte of 0, which must not reach the result.
  const Row rows[] = {
      {GL_ALPHA8, {204}, {100, 50, 200, 204}},
      {GL_LUMINANCE8, {51}, {51, 51, 51, 128}},
      {GL_LUMINANCE8_ALPHA8, {51, 204}, {51, 51, 51, 204}},
      {GL_INTENSITY8, {51}, {51, 51, 51, 51}},
      {GL_RGB8, {51, 102, 153, 0}, {51, 102, 153, 128}},
      {GL_RGBA8, {51, 102, 153, 204}, {51, 102, 153, 204}},
  };
  for (const Row& r : rows) {
    TextureObject* t = make(kTexture2D);
    image(t, 0, r.internalFormat, 1, 1, 1, r.stored);
    t->params.minFilter = GL_LINEAR;
    bind(0, t, 2);
    // Linear filtering at the texel's centre sums only what the format carries.
    expectColor(sample(0, 0.5f, 0.5f, 0.0f, 1.0f), r.want, std::to_string(r.internalFormat));
  }
}

// The combiner on units 0 and 1, each with a 1x1 RGBA texture.
class SwCombine : public SwTexture {
 protected:
  // Unit 0's texel is 1.0, 0.4, 0.2, 0.8 as fractions and unit 1's is 0.2 throughout, so a result
  // shows which unit it was read from. Scales of 1 and plain operands give a neutral start that
  // each test then overrides.
  SwCombine() {
    for (int32_t u = 0; u < 2; ++u) {
      tex[u] = make(kTexture2D);
      tex[u]->params.minFilter = GL_NEAREST;
      image(tex[u], 0, GL_RGBA8, 1, 1, 1, u == 0 ? std::vector<uint8_t>{255, 102, 51, 204}
                                                  : std::vector<uint8_t>{51, 51, 51, 51});
      TextureUnitState& s = gc->textureUnits[u];
      s.rgbScale = s.alphaScale = 1.0f;
      // Colour and alpha arguments interleave: entry 2k belongs to colour argument k and entry 2k
      // + 1 to alpha argument k. The sources array given to combine() follows the same order.
      for (int k = 0; k < 3; ++k) s.operands[2 * k] = GL_SRC_COLOR, s.operands[2 * k + 1] = GL_SRC_ALPHA;
      bind(u, tex[u], 2, GL_COMBINE);
    }
  }
  // Only the entries passed are written; the rest keep what an earlier call left. A test that has
  // set special operands must restore them itself, and a function of three arguments needs all six
  // sources.
  void combine(int32_t u, uint32_t rgb, uint32_t alpha, std::vector<uint32_t> sources,
               std::vector<uint32_t> operands = {}) {
    TextureUnitState& s = gc->textureUnits[u];
    s.combineRgb = rgb, s.combineAlpha = alpha;
    for (size_t k = 0; k < sources.size(); ++k) s.sources[k] = sources[k];
    for (size_t k = 0; k < operands.size(); ++k) s.operands[k] = operands[k];
    validate();
  }
  // A point's fragment of colour c through both units.
  std::vector<float> fragment(std::vector<float> c = {100, 50, 200, 128}) {
    // The units run in order on one colour held in c, so unit 1 sees unit 0's result as its
    // previous colour. The coordinates sit at the centre of the 1x1 texels, with q = 1 to make the
    // projection neutral.
    SwVertex v{};
    for (int u = 0; u < 2; ++u) v.texCoord[u][0] = v.texCoord[u][1] = 0.5f, v.texCoord[u][3] = 1.0f;
    swTexturePointFragment(gc.get(), &v, c.data(), 1.0f);
    return c;
  }
  TextureObject* tex[2] = {};
};

TEST_F(SwCombine, FunctionsSourcesAndOperands) {
  gc->textureUnits[0].envColor[0] = gc->textureUnits[0].envColor[1] = 1.0f;
  gc->textureUnits[0].envColor[2] = 0.5f, gc->textureUnits[0].envColor[3] = 0.5f;
  // Unit 1 passes the previous colour on.
  combine(1, GL_REPLACE, GL_REPLACE, {GL_PREVIOUS, GL_PREVIOUS});
  struct Row {
    const char* what;
    uint32_t rgb, alpha;
    std::vector<uint32_t> sources, operands;
    std::vector<float> want;
  };
  const uint32_t T = GL_TEXTURE, C = GL_CONSTANT, P = GL_PRIMARY_COLOR, V = GL_PREVIOUS;
  // The constant is 1, 1, 0.5, 0.5. Add signed subtracts half of 255, so 127.5 + 127.5 - 127.5 =
  // 127.5. Interpolate gives blue 51 x 0.5 + 200 x 0.5 = 125.5. At a scale of 1 nothing is clamped
  // at either end, which is why 382.5 and -155 appear and pass through unit 1 intact.
  const Row rows[] = {
      {"replace the texture", GL_REPLACE, GL_REPLACE, {T, T}, {}, {255, 102, 51, 204}},
      {"modulate full intensities", GL_MODULATE, GL_MODULATE, {T, T, C, C}, {}, {255, 102, 25.5f, 102}},
      {"add", GL_ADD, GL_ADD, {T, T, P, P}, {}, {355, 152, 251, 332}},
      {"add signed of halves", GL_ADD_SIGNED, GL_ADD_SIGNED, {C, C, C, C}, {}, {382.5f, 382.5f, 127.5f, 127.5f}},
      {"subtract below zero", GL_SUBTRACT, GL_SUBTRACT, {P, P, T, T}, {}, {-155, -52, 149, -76}},
      {"interpolate by the constant", GL_INTERPOLATE, GL_INTERPOLATE, {T, T, P, P, C, C}, {},
       {255, 102, 125.5f, 166}},
      {"previous on unit 0 is the primary colour", GL_REPLACE, GL_REPLACE, {V, V}, {}, {100, 50, 200, 128}},
      {"one minus colour and alpha", GL_REPLACE, GL_REPLACE, {T, T},
       {GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA}, {0, 153, 204, 51}},
      {"alpha operands on colour", GL_REPLACE, GL_REPLACE, {T, P}, {GL_SRC_ALPHA, GL_SRC_ALPHA}, {204, 204, 204, 128}},
      {"one minus primary alpha on colour", GL_REPLACE, GL_REPLACE, {P, P}, {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
       {127, 127, 127, 128}},
      {"an unknown function keeps its part", GL_DOT3_RGB, GL_REPLACE, {T, T}, {}, {100, 50, 200, 204}},
  };
  for (const Row& r : rows) {
    std::vector<uint32_t> operands = r.operands;
    // Empty entries are filled with the plain operands and all six are written on every row, since
    // combine() would otherwise leave the previous row's operands in force.
    operands.resize(6);
    for (int k = 0; k < 6; ++k)
      if (!operands[k]) operands[k] = (k & 1) ? GL_SRC_ALPHA : GL_SRC_COLOR;
    combine(0, r.rgb, r.alpha, r.sources, operands);
    expectColor(fragment(), r.want, r.what);
  }
}

TEST_F(SwCombine, ScalesClampFromAboveOnly) {
  gc->textureUnits[0].rgbScale = 4.0f, gc->textureUnits[0].alphaScale = 2.0f;
  combine(0, GL_REPLACE, GL_REPLACE, {GL_PRIMARY_COLOR, GL_PRIMARY_COLOR});
  combine(1, GL_REPLACE, GL_REPLACE, {GL_PREVIOUS, GL_PREVIOUS});
  expectColor(fragment({10, 100, 50, 200}), {40, 255, 200, 255}, "scaled");
  // The scale comes after the subtraction: red (255 - 10) x 4 = 980 is cut to 255, while green
  // (102 - 200) x 4 = -392 stays negative.
  combine(0, GL_SUBTRACT, GL_REPLACE, {GL_TEXTURE, GL_PRIMARY_COLOR, GL_PRIMARY_COLOR, GL_PRIMARY_COLOR});
  expectColor(fragment({10, 200, 100, 20}), {255, -392, -196, 40}, "no clamp below");
}

TEST_F(SwCombine, TheCrossbarReadsOtherUnitsTexels) {
  // Unit 0 passes its primary colour on and does not use its own texel, yet unit 1 asks for that
  // texel. It must therefore be fetched whether or not unit 0's own function needs it. The product
  // is 100 x 1.0, 50 x 0.4, 200 x 0.2.
  combine(0, GL_REPLACE, GL_REPLACE, {GL_PRIMARY_COLOR, GL_PRIMARY_COLOR});
  // Unit 1 reads unit 0's texel and modulates the previous (unit 0) colour.
  combine(1, GL_MODULATE, GL_REPLACE, {GL_TEXTURE0, GL_TEXTURE0, GL_PREVIOUS, GL_PREVIOUS});
  expectColor(fragment(), {100, 20, 40, 204}, "unit 0's texel on unit 1");
  combine(1, GL_ADD, GL_REPLACE, {GL_TEXTURE1, GL_TEXTURE1, GL_TEXTURE0, GL_TEXTURE0});
  expectColor(fragment(), {306, 153, 102, 51}, "both units' texels");
  // A crossbar unit without a texture leaves the colour of the combining unit.
  combine(1, GL_REPLACE, GL_REPLACE, {GL_TEXTURE2, GL_TEXTURE2});
  expectColor(fragment(), {100, 50, 200, 128}, "unit 2 has no texture");
}

TEST_F(SwTexture, TexturedPointsTakeTheirTexelIntoThePixel) {
  TextureObject* t = make(kTexture2D);
  t->params.minFilter = t->params.magFilter = GL_NEAREST;
  image(t, 0, GL_RGBA8, 2, 2, 1, {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255});
  t->params.wrapS = t->params.wrapT = GL_CLAMP_TO_EDGE;
  bind(0, t, 2, GL_MODULATE);
  // Unit 1 holds a texture but is not enabled: it must not darken the point.
  TextureObject* other = make(kTexture2D);
  image(other, 0, GL_RGBA8, 1, 1, 1, {51, 51, 51, 51});
  bind(1, other, 2, GL_MODULATE);
  // bind() set the bits of both units, so the mask is cut back to unit 0 and validated again. If
  // unit 1 still ran, its factor of 0.2 would show in the pixels.
  gc->enabledUnitsMask = 1;
  validate();
  // Position, colour (white, alpha 1), texture set 0 of s, t, r, q.
  struct Row {
    float size;
    float s, t, q;
    int32_t x0, x1, y0, y1;
    uint32_t want;
  };
  // Words are alpha, red, green, blue from the top byte: 0xFF28323C is 40, 50, 60, texel (1, 0).
  // In the second row 1.5 / 2 = 0.75 on both axes picks texel (1, 1). With q = 0 the division is
  // skipped in favour of coordinate 0, giving texel (0, 0).
  const Row rows[] = {
      {1.0f, 0.75f, 0.25f, 1.0f, 10, 10, 5, 5, 0xFF28323Cu},
      {1.0f, 1.5f, 1.5f, 2.0f, 10, 10, 5, 5, 0xFF646E78u},  // divided by q
      {1.0f, 0.75f, 0.25f, 0.0f, 10, 10, 5, 5, 0xFF0A141Eu},  // q = 0: coordinates 0
      {3.0f, 0.25f, 0.75f, 1.0f, 9, 11, 3, 5, 0xFF46505Au},
  };
  for (const Row& r : rows) {
    fill(kSurfFrontLeft, 0);
    gc->pointSize = r.size;
    std::vector<float> floats = {10.7f, 5.2f, 0, 1, 1, 1, 1, 1, r.s, r.t, 0, r.q};
    // A vertex is twelve floats: position at byte 0, colour at 16, texture set 0 at 32, 48 bytes
    // in all. The input keeps pointers into floats and clip, so both must outlive the
    // drawEncoder() call. The white colour makes GL_MODULATE hand the texel through unchanged.
    SwVertexInput& in = gc->swInput;
    in.layoutFlags = 0x44;
    std::memset(in.present, 0, sizeof in.present);
    in.present[1] = 1, in.offsets[1] = 16;
    in.present[6] = 1, in.offsets[6] = 32, in.textureComponents[0] = 4;
    in.stride = 48;
    uint32_t clip = 0;
    in.vertices = reinterpret_cast<uint8_t*>(floats.data());
    in.clipCodes = &clip;
    in.count = 1;
    in.clipAnd = in.clipOr = 0;
    in.ready = 1;
    validate();
    gc->swHooks.prepareDraw(gc.get(), GL_POINTS);
    gc->swHooks.drawEncoder(gc.get());
    // The scan covers a margin round the largest point, so a pixel written outside the expected
    // square fails as well as one missing inside it.
    for (int32_t y = 2; y < 8; ++y)
      for (int32_t x = 8; x < 13; ++x) {
        const bool inside = x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
        EXPECT_EQ(word(kSurfFrontLeft, x, y), inside ? r.want : 0u) << r.size << " at " << x << "," << y;
      }
  }
}

TEST_F(SwTexture, TexturedTrianglesInterpolateTheirCoordinates) {
  // Texel (i, j) of a 4x4 texture has red 10 + 10 (4j + i).
  std::vector<int> values;
  for (int i = 0; i < 16; ++i) values.push_back(10 + 10 * i);
  TextureObject* t = make(kTexture2D);
  t->params.minFilter = t->params.magFilter = GL_NEAREST;
  image(t, 0, GL_RGBA8, 4, 4, 1, reds(values));
  bind(0, t, 2, GL_REPLACE);
  // A square from (9.5, 1.5) to (13.5, 5.5) as two triangles, s and t
  // running 0 .. 1 across it. Pixel (x, y) takes the texel of its sample
  // point (x + 1, y + 1).
  const uint32_t affine[4][4] = {{0xFF0A0000u, 0xFF140000u, 0xFF1E0000u, 0xFF280000u},
                                 {0xFF320000u, 0xFF3C0000u, 0xFF460000u, 0xFF500000u},
                                 {0xFF5A0000u, 0xFF640000u, 0xFF6E0000u, 0xFF780000u},
                                 {0xFF820000u, 0xFF8C0000u, 0xFF960000u, 0xFFA00000u}};
  // With s, t, q = 2 at the first triangle's last corner, s/q and t/q are no
  // longer linear there: at sample (12, 3) s = 1, t = 0.75, q = 1.375 give
  // texel (2, 2); at (13, 3) texel (3, 2); at (13, 4) texel (3, 3).
  uint32_t projective[4][4];
  std::memcpy(projective, affine, sizeof projective);
  // At sample (12, 3) s/q = 0.727 and t/q = 0.545, or 2.9 and 2.2 in texels, so texel (2, 2), red
  // 110 = 0x6E. Pixels on the shared diagonal keep their affine values: they show the second
  // triangle, whose q is 1 throughout. Sample (11, 3) would read texel (2, 2) from the first
  // triangle but is expected to hold texel (1, 1).
  projective[1][2] = 0xFF6E0000u, projective[1][3] = 0xFF780000u, projective[2][3] = 0xFFA00000u;
  struct Row {
    float q;
    const uint32_t (*want)[4];
  };
  const Row rows[] = {{1.0f, affine}, {2.0f, projective}};
  for (const Row& r : rows) {
    struct V {
      float x, y, s, t, q;
    };
    // The third corner carries s, t and q all equal to the row's q, so its projected coordinate
    // stays (1, 1) in both rows. Any difference between them comes from dividing by q per pixel.
    const V corners[6] = {{9.5f, 1.5f, 0, 0, 1},       {13.5f, 1.5f, 1, 0, 1}, {13.5f, 5.5f, r.q, r.q, r.q},
                          {9.5f, 1.5f, 0, 0, 1},       {13.5f, 5.5f, 1, 1, 1}, {9.5f, 5.5f, 0, 1, 1}};
    std::vector<float> floats;
    for (const V& v : corners) floats.insert(floats.end(), {v.x, v.y, 0, 1, 1, 1, 1, 1, v.s, v.t, 0, v.q});
    SwVertexInput& in = gc->swInput;
    in.layoutFlags = 0x44;
    std::memset(in.present, 0, sizeof in.present);
    in.present[1] = 1, in.offsets[1] = 16;
    in.present[6] = 1, in.offsets[6] = 32, in.textureComponents[0] = 4;
    in.stride = 48;
    std::vector<uint32_t> clip(6, 0);
    in.vertices = reinterpret_cast<uint8_t*>(floats.data());
    in.clipCodes = clip.data();
    in.count = 6;
    in.clipAnd = in.clipOr = 0;
    in.ready = 1;
    fill(kSurfFrontLeft, 0);
    validate();
    gc->swHooks.prepareDraw(gc.get(), GL_TRIANGLES);
    gc->swHooks.drawEncoder(gc.get());
    for (int32_t j = 0; j < 4; ++j)
      for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(word(kSurfFrontLeft, 9 + i, 1 + j), r.want[j][i]) << "q " << r.q << " at " << i << "," << j;
    // Just past the right and the lower edge nothing may be drawn: the square covers exactly
    // pixels 9 to 12 by 1 to 4.
    EXPECT_EQ(word(kSurfFrontLeft, 13, 3), 0u);
    EXPECT_EQ(word(kSurfFrontLeft, 10, 5), 0u);
  }
}

TEST_F(SwTexture, TexturedSpansStepAndProjectPerPixel) {
  TextureObject* t = make(kTexture1D);
  t->params.minFilter = t->params.magFilter = GL_NEAREST;
  image(t, 0, GL_RGBA8, 4, 1, 1, reds({10, 20, 30, 40}));
  bind(0, t, 1, GL_REPLACE);
  struct Row {
    const char* what;
    float s, q, ds, dq;
    int masked;  // pixel 1 lies outside the scissor box
    uint32_t want[4];
  };
  // The projected coordinate is formed afresh at each pixel. In the stepped row q runs 1, 0.5, 0,
  // -0.5: 0.625 gives texel 2, 1.25 wraps to 0.25 and texel 1, and from zero down the coordinate
  // is 0, texel 0. The denormal q counts as zero too, since dividing would have given 0.625 and
  // texel 2.
  const Row rows[] = {
      {"s steps a texel a pixel", 0.125f, 1.0f, 0.25f, 0.0f, 0, {10, 20, 30, 40}},
      {"repeat past the end", 0.625f, 1.0f, 0.25f, 0.0f, 0, {30, 40, 10, 20}},
      {"divided by q", 0.25f, 2.0f, 0.0f, 0.0f, 0, {20, 20, 20, 20}},
      {"q stepped to zero and below", 0.625f, 1.0f, 0.0f, -0.5f, 0, {30, 20, 10, 10}},
      {"q of a denormal", 0.625f, 1.0e-39f, 0.0f, 0.0f, 0, {10, 10, 10, 10}},
      {"the masked stage still steps", 0.125f, 1.0f, 0.25f, 0.0f, 1, {0, 20, 30, 40}},
  };
  for (const Row& r : rows) {
    fill(kSurfFrontLeft, 0);
    gc->enables.scissorTest = r.masked ? 1 : 0;
    // The box starts at x = 21, so the span's first pixel at 20 is masked. The next pixel must
    // still expect 20 and not 10, as the coordinates have to advance over masked pixels. The
    // rectangle is recomputed and validated on every row, which also undoes the masked setting.
    gc->scissor = {r.masked ? 21 : 0, 0, kWidth, kHeight};
    gcUpdateScissorRect(gc.get());
    validate();
    SwSpanTexUnit& u = sw->spanTex[0];
    // The row's s is the projected start, so it is multiplied by q here to give the undivided
    // value the span interpolates. The steps below are per pixel in x and also undivided, with q's
    // step in slot 3.
    u.s = r.s * r.q, u.t = 0, u.r = 0, u.q = r.q, u.rhoSquared = 1.0f;
    sw->texDx[0][0] = r.ds, sw->texDx[0][1] = sw->texDx[0][2] = 0;
    sw->texDx[0][3] = r.dq, sw->texDx[0][4] = 0;
    const float white[4] = {255, 255, 255, 255};
    runSpan(20, 3, 4, white);
    for (int32_t i = 0; i < 4; ++i) {
      const uint32_t px = word(kSurfFrontLeft, 20 + i, 3);
      // A wanted value of 0 means the pixel was never written, so its alpha must be 0 as well;
      // otherwise red goes in bits 16 to 23 under an alpha of 255 from the texel.
      EXPECT_EQ(px, r.want[i] ? 0xFF000000u | (r.want[i] << 16) : 0u) << r.what << " pixel " << i;
    }
  }
}

}  // namespace
}  // namespace zticd
