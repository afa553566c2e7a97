// The texture units of the dirty-state mapping: sampler words, border
// colours, texture views and the variant key fields the units feed.
#include <gtest/gtest.h>

#include <memory>

#include <cstring>

#include "cil/cil_resource.h"
#include "chip/cil_views.h"
#include "hw/state/hw_dirty_state.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

// The units the mapping reads come from the test (the link wraps
// gcTextureUnitState).
namespace zticd_test_units {
// Stands in for the context's texture units, so a test sets up a unit by writing here rather than
// through GL calls. It is a global that outlives each test while its texture pointers lead into
// the fixture, so SetUp and TearDown both clear it.
zticd::HwTextureUnitState units[64];
}
// The symbol is the linker's wrap prefix plus the mangled C++ name, and extern "C" keeps the
// compiler from mangling it again. The mangled part encodes the parameter types, so a changed
// signature of the real function needs a changed name here.
extern "C" zticd::HwTextureUnitState* __wrap__ZN5zticd18gcTextureUnitStateEPNS_9GlContextEj(zticd::GlContext*,
                                                                                          uint32_t unit) {
  // Indices from 64 up give null instead of running past the array.
  return unit < 64 ? &zticd_test_units::units[unit] : nullptr;
}

// The residency step answers the test's view and is recorded (the link wraps
// hwPrepareTextureForDraw).
namespace zticd_test_units {
// The view the wrapped residency step hands back; null plays a texture that cannot be made
// resident.
zticd::CilViewDesc* preparedView = nullptr;
}
extern "C" zticd::CilViewDesc* __wrap__ZN5zticd23hwPrepareTextureForDrawEPNS_9GlContextEPNS_13TextureObjectE(
    zticd::GlContext*, zticd::TextureObject*) {
  // Only the name matters to callNames(); the two zeros are filler.
  zticd::hwStateNeighbourCalls.push_back({"hwPrepareTextureForDraw", 0, 0});
  return zticd_test_units::preparedView;
}

namespace zticd {
namespace {

// GL enum values as an application would pass them; the mapping has to turn them into the small
// codes of the sampler words.
constexpr uint32_t kRepeat = 0x2901, kClamp = 0x2900, kClampToBorder = 0x812D, kClampToEdge = 0x812F;
constexpr uint32_t kMirrored = 0x8370;
constexpr uint32_t kNearest = 0x2600, kLinear = 0x2601, kNearestMipLinear = 0x2702, kLinearMipNearest = 0x2701;
constexpr uint32_t kLequal = 0x203, kGreater = 0x204;
// The second-word dirty bits used to rebuild the sampler words in one go. Bit 0x20 (border colour)
// is left out and tested alone. Bits 0x8, 0x200 and 0x400 are in it and also bind the texture, so
// tests using this mask pass through the residency wrap too.
constexpr uint32_t kSamplerBits = 0x3EF9F;

// Runs hwMapTextureUnits over hand-made state: a test binds texture_ to a unit, marks dirty bits
// for that unit, calls the mapping and compares the hardware state it leaves. Since texture_ is
// shared by the units bound to it, changing one field changes what each of them maps.
class HwTextureUnitsTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    texture_ = {};
    texture_.targetKind = 2;
    texture_.formatInfoId = 1;
    texture_.baseFormat = 0x1908;
    texture_.width = 256;
    texture_.height = 64;
    // Wrap, filter, LOD and compare values start as a neutral baseline, so a case that alters one
    // of them shows only that field moving in the expected word.
    for (uint32_t& w : texture_.wrap) w = kRepeat;
    texture_.minFilter = kNearestMipLinear;
    texture_.magFilter = kLinear;
    // These LOD limits and the maximum level of 1000 are GL's initial values, far outside any real
    // level range, so the mapping has to clamp them.
    texture_.minLod = -1000.0f;
    texture_.maxLod = 1000.0f;
    texture_.maxLevel = 1000;
    texture_.maxAnisotropy = 1.0f;
    // Shows up as 3 in the top three bits of word 0 (0x60000000) even while comparison is off.
    texture_.compareFunc = kLequal;
    texture_.resource = &resource_;
    texture_.defaultView = &defaultView_;
    texture_.object = reinterpret_cast<TextureObject*>(&objectWord_);
    defaultView_.resource = &resource_;
    depthView_.resource = &resource_;
    for (HwTextureUnitState& u : zticd_test_units::units) u = {};
    // By default the residency step succeeds with the texture's own view.
    zticd_test_units::preparedView = &defaultView_;
  }
  void TearDown() override {
    // The units must drop their pointers to texture_ before the fixture object holding it is
    // destroyed.
    for (HwTextureUnitState& u : zticd_test_units::units) u = {};
    HwStateFixture::TearDown();
  }
  void bindUnit(uint32_t u) { zticd_test_units::units[u].texture = &texture_; }
  // The two words are overwritten but the unit's mask bit is added, so several units can be marked
  // for one mapping call. Call clearGlDirty() first when units marked earlier must not take part
  // again.
  void markUnit(uint32_t u, uint32_t w0, uint32_t w1) {
    gc_->dirty.gl.unitWords[u][0] = w0;
    gc_->dirty.gl.unitWords[u][1] = w1;
    gc_->dirty.gl.unitMask |= uint64_t{1} << u;
  }
  HwBoundTexture texture_ = {};
  CilResource resource_ = {};
  CilViewDesc defaultView_ = {};
  CilViewDesc depthView_ = {};
  uint64_t objectWord_ = 0;  // stands for the texture object; never read
};

// Word 0, as the cases show it: anisotropy minus 1 from bit 0, magnification filter at bit 4,
// minification at bit 6, mip filter at bit 9, wrap S, T and R at bits 11, 14 and 17, compare
// enable at bit 25, compare function at bit 29. For clamp, border and edge the wrap codes 5, 3 and
// 2 give 0x2800 + 0xC000 + 0x40000 = 0x4E800 on top of the default 0x60000410.
TEST_F(HwTextureUnitsTest, SamplerWordsFollowWrapFilterAnisotropyAndCompareState) {
  struct Case {
    const char* what;
    uint32_t wrapS, wrapT, wrapR, minFilter, magFilter;
    // Above 1 both filter fields become 3: 4x gives 3 in the low bits plus 0xF0, hence 0x4F3 with
    // the mip code 0x400.
    float anisotropy;
    // Setting 0x80000000 leaves the texture's own anisotropy in force, while 0 and 8 replace it,
    // except that a purely nearest texture at 1.0 stays unfiltered. Clamp setting 2 maps GL_CLAMP
    // to code 5, setting 1 to the edge code 2.
    uint32_t setting, compareMode, compareFunc, clampSetting;
    uint32_t word0;
    // The border flag is expected for GL_CLAMP even when the clamp setting turns its code into the
    // edge one.
    uint8_t border, shadow;
  } const cases[] = {
      {"defaults", kRepeat, kRepeat, kRepeat, kNearestMipLinear, kLinear, 1.0f, 0x80000000u, 0, kLequal, 2,
       0x60000410, 0, 0},
      {"clamp, border, edge with clamp setting 2", kClamp, kClampToBorder, kClampToEdge, kNearestMipLinear, kLinear,
       1.0f, 0x80000000u, 0, kLequal, 2, 0x6004EC10, 1, 0},
      {"clamp with another clamp setting", kClamp, kRepeat, kRepeat, kNearestMipLinear, kLinear, 1.0f, 0x80000000u,
       0, kLequal, 1, 0x60001410, 1, 0},
      {"mirrored repeat", kMirrored, kMirrored, kMirrored, kNearestMipLinear, kLinear, 1.0f, 0x80000000u, 0, kLequal,
       2, 0x60024C10, 0, 0},
      {"texture asks for 4x", kRepeat, kRepeat, kRepeat, kNearestMipLinear, kLinear, 4.0f, 0x80000000u, 0, kLequal, 2,
       0x600004F3, 0, 0},
      {"setting 0 means 1", kRepeat, kRepeat, kRepeat, kLinearMipNearest, kLinear, 4.0f, 0, 0, kLequal, 2,
       0x60000250, 0, 0},
      {"setting 8", kRepeat, kRepeat, kRepeat, kLinear, kNearest, 1.0f, 8, 0, kLequal, 2, 0x600000F7, 0, 0},
      {"nearest with 1.0 stays 1 whatever the setting", kRepeat, kRepeat, kRepeat, kNearest, kNearest, 1.0f, 8, 0,
       kLequal, 2, 0x60000000, 0, 0},
      {"shadow compare, greater", kRepeat, kRepeat, kRepeat, kNearestMipLinear, kLinear, 1.0f, 0x80000000u, 0x884E,
       kGreater, 2, 0x82000410, 0, 1},
      {"unknown compare function", kRepeat, kRepeat, kRepeat, kNearestMipLinear, kLinear, 1.0f, 0x80000000u, 0x884E,
       0x1234, 2, 0xE2000410, 0, 1},
      {"unknown wrap mode", 0x1234, kRepeat, kRepeat, kNearestMipLinear, kLinear, 1.0f, 0x80000000u, 0, kLequal, 2,
       0x60000410, 0, 0},
  };
  bindUnit(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting from zero words proves that the expected bits come from this case and not from the
    // one before.
    hw_->samplers[3] = {};
    hw_->dirty = {};
    texture_.wrap[0] = c.wrapS;
    texture_.wrap[1] = c.wrapT;
    texture_.wrap[2] = c.wrapR;
    texture_.minFilter = c.minFilter;
    texture_.magFilter = c.magFilter;
    texture_.maxAnisotropy = c.anisotropy;
    texture_.compareMode = c.compareMode;
    texture_.compareFunc = c.compareFunc;
    hw_->device.settings.ZTGDW_OGL_AnisotropicFilter = c.setting;
    // A global of the driver, not fixture state, so it is put back to 2 after the loop for the
    // tests that follow.
    hwTextureClampSetting = c.clampSetting;
    clearGlDirty();
    markUnit(3, 0x10, kSamplerBits);
    hwMapTextureUnits(gc_, hw_);
    EXPECT_EQ(hw_->samplers[3].word0, c.word0) << std::hex << hw_->samplers[3].word0;
    EXPECT_EQ(hw_->samplers[3].clampToBorder, c.border);
    EXPECT_EQ(hw_->samplers[3].shadowCompare, c.shadow);
    // Bit 3 for unit 3, and no other sampler.
    EXPECT_EQ(hw_->dirty.samplerDirty, 0x8u);
  }
  hwTextureClampSetting = 2;
}

// Word 1 holds the LOD bias as a signed 14-bit number in 1/64 steps, then the compare fail value
// in 8 bits from bit 14. Word 2 holds the first level times 64 in its low bits and the last level
// from bit 16. The base level is added to the bias: base 1 with 0.5 + 0.25 is 1.75 * 64 = 0x70,
// and -1.0 wraps to 0x3FC0.
TEST_F(HwTextureUnitsTest, LevelRangeLodBiasAndFailValueWords) {
  struct Case {
    const char* what;
    uint32_t minFilter;
    int32_t baseLevel;
    // With base 2 the LOD range 1.2 to 3.6 becomes 3.2 to 5.6, stored as levels 3 and 6, so word 2
    // is 0x600C0. The fail value is scaled by 255 and truncated: 0.5 gives 127, or 0x1FC000 once
    // shifted.
    float minLod, maxLod, unitBias, textureBias, fail;
    // 0x40000000 leaves the first level alone. Other values replace it within the range: 5 gives
    // 0x140 and 9 is cut to the last level 6, giving 0x180, yet exactly 6 has no effect and the
    // first level stays 3.
    uint32_t mipSetting;
    uint32_t word1, word2;
  } const cases[] = {
      {"defaults", kNearestMipLinear, 0, -1000.0f, 1000.0f, 0.0f, 0.0f, 0.0f, 0x40000000u, 0x0, 0xD0000},
      {"LOD range from base 2", kNearestMipLinear, 2, 1.2f, 3.6f, 0.0f, 0.0f, 0.0f, 0x40000000u, 0x80, 0x600C0},
      {"mip-level setting inside the range", kNearestMipLinear, 2, 1.2f, 3.6f, 0.0f, 0.0f, 0.0f, 5, 0x80, 0x60140},
      {"mip-level setting at the last level", kNearestMipLinear, 2, 1.2f, 3.6f, 0.0f, 0.0f, 0.0f, 6, 0x80, 0x600C0},
      {"mip-level setting above the range", kNearestMipLinear, 2, 1.2f, 3.6f, 0.0f, 0.0f, 0.0f, 9, 0x80, 0x60180},
      {"linear: no mipmaps, no bias", kLinear, 2, 1.2f, 3.6f, 0.5f, 0.25f, 0.0f, 0x40000000u, 0x0, 0x20080},
      {"levels from 16 fill their fields", kLinear, 17, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0x40000000u, 0x0, 0xFFFFF},
      {"positive bias", kNearestMipLinear, 1, 0.0f, 0.0f, 0.5f, 0.25f, 0.0f, 0x40000000u, 0x70, 0x10040},
      {"negative bias", kNearestMipLinear, 0, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0x40000000u, 0x3FC0, 0x0},
      {"fail value one half", kNearestMipLinear, 0, -1000.0f, 1000.0f, 0.0f, 0.0f, 0.5f, 0x40000000u, 0x1FC000,
       0xD0000},
      {"fail value one", kNearestMipLinear, 0, -1000.0f, 1000.0f, 0.0f, 0.0f, 1.0f, 0x40000000u, 0x3FC000, 0xD0000},
  };
  bindUnit(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hw_->samplers[0] = {};
    texture_.minFilter = c.minFilter;
    texture_.baseLevel = c.baseLevel;
    texture_.minLod = c.minLod;
    texture_.maxLod = c.maxLod;
    texture_.lodBias = c.textureBias;
    texture_.compareFailValue = c.fail;
    // The unit's bias and the texture's bias are separate inputs that the mapping sums, so each
    // case sets both.
    zticd_test_units::units[0].lodBias = c.unitBias;
    hw_->device.settings.ZTGDW_OGL_MipmapLOD = c.mipSetting;
    clearGlDirty();
    markUnit(0, 0x10, kSamplerBits);
    hwMapTextureUnits(gc_, hw_);
    EXPECT_EQ(hw_->samplers[0].word1, c.word1) << std::hex << hw_->samplers[0].word1;
    EXPECT_EQ(hw_->samplers[0].word2, c.word2) << std::hex << hw_->samplers[0].word2;
  }
}

// The sampler words start as all ones and are carried from step to step, so a field written by
// mistake shows up as cleared bits.
TEST_F(HwTextureUnitsTest, OnlyTheFieldsOfDirtyBitsChange) {
  bindUnit(1);
  hw_->samplers[1].word0 = 0xFFFFFFFF;
  hw_->samplers[1].word1 = 0xFFFFFFFF;
  hw_->samplers[1].word2 = 0xFFFFFFFF;
  texture_.compareMode = 0x884E;
  // 0x207 is GL_ALWAYS, code 7, and the compare enable is also a set bit, so a correct write
  // leaves the word all ones.
  texture_.compareFunc = 0x207;
  markUnit(1, 0, 0x2000 | 0x4000);  // compare mode and function
  hwMapTextureUnits(gc_, hw_);
  EXPECT_EQ(hw_->samplers[1].word0, 0xFFFFFFFFu) << "GL_ALWAYS is 7, the rest untouched";
  EXPECT_EQ(hw_->samplers[1].word1, 0xFFFFFFFFu);
  clearGlDirty();
  markUnit(1, 0, 0x1);  // wrap S only
  hwMapTextureUnits(gc_, hw_);
  // The single wrap S bit rewrites the three wrap fields together: repeat is code 0, which clears
  // bits 11 to 19.
  EXPECT_EQ(hw_->samplers[1].word0, 0xFFF007FFu);
  EXPECT_EQ(hw_->samplers[1].word1, 0xFFFFFFFFu) << "no LOD bias for a wrap change";
  EXPECT_EQ(hw_->samplers[1].word2, 0xFFFFFFFFu);
  clearGlDirty();
  markUnit(1, 0, 0x8000);  // compare fail value 0
  hwMapTextureUnits(gc_, hw_);
  // Only the eight bits of the fail value, 14 to 21, go to zero.
  EXPECT_EQ(hw_->samplers[1].word1, 0xFFC03FFFu);
  EXPECT_EQ(hw_->samplers[1].word0, 0xFFF007FFu);
}

// Values a conversion does not know fall back to code 0, including 0 and 0xFFFFFFFF. Minification
// enums split into two answers: 0x2701 filters linearly within a level (1) and picks the nearest
// level (mip code 1). The identity conversion passes 1 and 7 through and turns 8 into 0.
TEST_F(HwTextureUnitsTest, ConversionsOfOneEnumEach) {
  struct Case {
    uint32_t value, wrap, linear, mip, identity;
  } const cases[] = {
      {0, 0, 0, 0, 0},
      {1, 0, 0, 0, 1},
      {7, 0, 0, 0, 7},
      {8, 0, 0, 0, 0},
      {kRepeat, 0, 0, 0, 0},
      {kMirrored, 1, 0, 0, 0},
      {kClampToEdge, 2, 0, 0, 0},
      {kClampToBorder, 3, 0, 0, 0},
      {kClamp, 5, 0, 0, 0},
      {kNearest, 0, 0, 0, 0},
      {kLinear, 0, 1, 0, 0},
      {0x2700, 0, 0, 1, 0},  // GL_NEAREST_MIPMAP_NEAREST
      {kLinearMipNearest, 0, 1, 1, 0},
      {kNearestMipLinear, 0, 0, 2, 0},
      {0x2703, 0, 1, 2, 0},  // GL_LINEAR_MIPMAP_LINEAR
      {0xFFFFFFFFu, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hwWrapModeCode(c.value), c.wrap);
    EXPECT_EQ(hwMinFilterIsLinear(c.value) ? 1u : 0u, c.linear);
    EXPECT_EQ(hwMipFilterCode(c.value), c.mip);
    EXPECT_EQ(hwIdentityCode8(c.value), c.identity);
  }
}

// The stored colour is what a texel of the base format would return for that border: missing
// colour channels read 0, missing alpha reads 1, and luminance spreads red over three channels.
// Depth formats follow the depth mode instead.
TEST_F(HwTextureUnitsTest, BorderColourFollowsTheBaseFormat) {
  struct Case {
    uint32_t format, depthMode;
    float r, g, b, a;
  } const cases[] = {
      {0x1906, 0, 0.0f, 0.0f, 0.0f, 0.4f},       // GL_ALPHA
      {0x1907, 0, 0.1f, 0.2f, 0.3f, 1.0f},       // GL_RGB: alpha 1 whatever was set
      {0x1908, 0, 0.1f, 0.2f, 0.3f, 0.4f},       // GL_RGBA
      {0x1909, 0, 0.1f, 0.1f, 0.1f, 1.0f},       // GL_LUMINANCE
      {0x190A, 0, 0.1f, 0.1f, 0.1f, 0.4f},       // GL_LUMINANCE_ALPHA
      {0x8049, 0, 0.1f, 0.1f, 0.1f, 0.1f},       // GL_INTENSITY
      {0x1903, 0, 0.1f, 0.0f, 0.0f, 1.0f},       // GL_RED
      {0x8227, 0, 0.1f, 0.2f, 0.0f, 1.0f},       // GL_RG
      {0x1902, 0x1909, 0.1f, 0.1f, 0.1f, 1.0f},  // depth as luminance
      {0x84F9, 0x8049, 0.1f, 0.1f, 0.1f, 0.1f},  // depth-stencil as intensity
      {0x1902, 0x1906, 0.0f, 0.0f, 0.0f, 0.4f},  // depth as alpha
      {0x1234, 0, 9.0f, 9.0f, 9.0f, 9.0f},       // another format: unchanged
  };
  const float border[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::memcpy(texture_.borderColor, border, sizeof border);
  bindUnit(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // No input contains 9.0, so a channel the mapping skipped is told apart from one it wrote as 0
    // or 1.
    for (float& v : hw_->samplers[2].borderColor) v = 9.0f;
    hw_->dirty = {};
    texture_.baseFormat = c.format;
    texture_.depthMode = c.depthMode;
    clearGlDirty();
    // 0x20 is the border colour bit; on its own it must not mark the sampler dirty.
    markUnit(2, 0, 0x20);
    hwMapTextureUnits(gc_, hw_);
    const float* got = hw_->samplers[2].borderColor;
    EXPECT_FLOAT_EQ(got[0], c.r);
    EXPECT_FLOAT_EQ(got[1], c.g);
    EXPECT_FLOAT_EQ(got[2], c.b);
    EXPECT_FLOAT_EQ(got[3], c.a);
    EXPECT_EQ(hw_->dirty.borderColorDirty, 0x4u);
    EXPECT_EQ(hw_->dirty.samplerDirty, 0u) << "border colour is not a sampler word";
  }
}

TEST_F(HwTextureUnitsTest, BindingMakesTheTextureCurrentAndSwapsTheUnitView) {
  // Resources with a colour companion group and sample storage: the chip
  // layer counts their uses (and the sample storage's), resources without
  // companions keep 0.
  CilResource depthResource = {};
  CilResource depthSamples = {};
  CilColourGroup depthGroup = {};
  // Sample storage hangs off the colour group, which is how the use counting reaches it from the
  // view's resource.
  depthGroup.samples = &depthSamples;
  depthResource.colourGroup = &depthGroup;
  depthView_.resource = &depthResource;
  CilResource defaultSamples = {};
  CilColourGroup defaultGroup = {};
  defaultGroup.samples = &defaultSamples;
  resource_.colourGroup = &defaultGroup;
  struct Case {
    const char* what;
    CilViewDesc* prepared;  // what the residency step answers
    CilResource* samples;   // the prepared view's sample storage
  } const cases[] = {
      {"the default view", &defaultView_, &defaultSamples},
      {"a depth layout's view", &depthView_, &depthSamples},
      {"a texture that cannot be made resident", nullptr, nullptr},
  };
  CilResource previousResource = {};
  CilResource previousSamples = {};
  CilColourGroup previousGroup = {};
  previousGroup.samples = &previousSamples;
  previousResource.colourGroup = &previousGroup;
  CilViewDesc previous = {};
  previous.resource = &previousResource;
  bindUnit(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hwStateNeighbourCalls.clear();
    hw_->dirty = {};
    hw_->unitTextureView[5] = &previous;
    // The old view enters with one use held, as if bound earlier, so releasing it must end at
    // exactly 0.
    previousResource.useCount = 1;
    previousSamples.useCount = 1;
    resource_.useCount = defaultSamples.useCount = 0;
    depthResource.useCount = depthSamples.useCount = 0;
    zticd_test_units::preparedView = c.prepared;
    clearGlDirty();
    // Bit 0x2 of the first word asks for a rebind; no sampler bit is set, so only the view path
    // runs.
    markUnit(5, 0x2, 0);
    hwMapTextureUnits(gc_, hw_);
    EXPECT_EQ(callNames(), std::vector<std::string>{"hwPrepareTextureForDraw"});
    // The previous view's resource and its samples lose a use, the new
    // view's gain one.
    EXPECT_EQ(previousResource.useCount, 0u);
    EXPECT_EQ(previousSamples.useCount, 0u);
    // With no view prepared, the old one must still be released and the slot end up null.
    if (c.prepared) {
      EXPECT_EQ(c.prepared->resource->useCount, 1u);
      EXPECT_EQ(c.samples->useCount, 1u);
    }
    EXPECT_EQ(hw_->unitTextureView[5], c.prepared);
    // Bit 5 for unit 5, marked in the null case as well, since the chip has to stop using the old
    // view.
    EXPECT_EQ(hw_->dirty.textureViewDirty, 0x20u);
    EXPECT_EQ(hw_->dirty.pixelStageDirty, 0u);
  }
  zticd_test_units::preparedView = &defaultView_;
  // The texture's own binding bits (w1 0x1608) bind it too.
  for (uint32_t w1 : {0x8u, 0x200u, 0x400u, 0x1000u}) {
    SCOPED_TRACE(w1);
    hw_->dirty = {};
    clearGlDirty();
    markUnit(5, 0, w1);
    hwMapTextureUnits(gc_, hw_);
    EXPECT_EQ(hw_->dirty.textureViewDirty, 0x20u);
  }
  // Rebinding the same view keeps one use.
  EXPECT_EQ(resource_.useCount, 1u);
  EXPECT_EQ(defaultSamples.useCount, 1u);
  // No texture any more: the view goes and its use with it.
  hwStateNeighbourCalls.clear();
  // With no texture on the unit the residency step is not called, and the sampler bits marked
  // below are ignored.
  zticd_test_units::units[5].texture = nullptr;
  hw_->dirty = {};
  clearGlDirty();
  markUnit(5, 0x2, kSamplerBits);
  hwMapTextureUnits(gc_, hw_);
  EXPECT_TRUE(callNames().empty());
  EXPECT_EQ(resource_.useCount, 0u);
  EXPECT_EQ(defaultSamples.useCount, 0u);
  EXPECT_EQ(hw_->unitTextureView[5], nullptr);
  EXPECT_EQ(hw_->dirty.textureViewDirty, 0x20u);
  EXPECT_EQ(hw_->dirty.samplerDirty, 0u);
  // The group is a local of this test while resource_ belongs to the fixture, so the pointer must
  // not outlive the body into TearDown.
  resource_.colourGroup = nullptr;
}

// Rectangle textures are addressed in texels, so the mapping keeps 1/width and 1/height for
// turning coordinates into the 0 to 1 range: 256 x 64 gives 1/256 and 1/64.
TEST_F(HwTextureUnitsTest, RectangleTexturesStoreTheirScaleConstants) {
  texture_.targetKind = 5;
  bindUnit(2);
  markUnit(2, 0x2, 0);
  hwMapTextureUnits(gc_, hw_);
  const float scale[4] = {1.0f / 256.0f, 1.0f / 64.0f, 0.0f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(hw_->rectScale[2][i], scale[i]) << i;
  EXPECT_EQ(hw_->dirty.pixelStageDirty, 0x10u);
  // The dirty mask is split into 64-bit words: 3 * 64 + 58 = 250.
  EXPECT_EQ(hw_->pixelConstantDirty[3], uint64_t{1} << 58);  // register 250
  // A rectangle texture without an image yet has no size: no infinite scale.
  texture_.width = 0;
  clearGlDirty();
  markUnit(2, 0x2, 0);
  hwMapTextureUnits(gc_, hw_);
  // Size 0 is stored as scale 0 rather than divided by.
  EXPECT_EQ(hw_->rectScale[2][0], 0.0f);
}

// The variant key fields checked here have 16 bits, one per unit or fragment slot, while units go
// beyond that. Each part checks both which bits are set and that a unit from 16 up does not spill
// into the field.
TEST_F(HwTextureUnitsTest, CubeMapShadowAndCoordinateReplaceFieldsOfTheVariantKey) {
  gc_->enables.units[3].textureCubeMap = 1;
  gc_->enables.units[20].textureCubeMap = 1;
  markUnit(3, 0x1, 0);
  markUnit(20, 0x1, 0);
  hwMapTextureUnits(gc_, hw_);
  EXPECT_EQ(hw_->variantKey.cubeMapUnits, 0x8) << "units from 16 leave the 16-bit field alone";
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x2u);

  // Shadow comparison on units 1 and 17.
  texture_.compareMode = 0x884E;
  bindUnit(1);
  bindUnit(17);
  hw_->dirty = {};
  clearGlDirty();
  markUnit(1, 0, 0x2000);
  markUnit(17, 0, 0x2000);
  hwMapTextureUnits(gc_, hw_);
  // Without a GLSL program in use the slot is the unit number, so unit 1 gives bit 1 and unit 17
  // has no bit.
  EXPECT_EQ(hw_->variantKey.shadowCompareSlots, 0x2);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x2u);
  // Through the sampler map of the GLSL program in use: fragment slot 4
  // samples unit 17, slot 0 unit 1; the map is read only while the pixel
  // stage runs GLSL.
  auto program = std::make_unique<GlslProgramObject>();
  // -1 marks a slot without a sampler; 0 would name unit 0.
  for (int32_t& u : program->samplerUnits) u = -1;
  program->samplerUnits[0] = 1;
  program->samplerUnits[4] = 17;
  program->samplerUnits[16] = 1;  // a vertex sampler: not the pixel stage's
  gc_->glslInUse.program = program.get();
  hw_->fragmentPipelineMode = kHwPipelineGlsl;
  clearGlDirty();
  markUnit(1, 0, 0x2000);
  hwMapTextureUnits(gc_, hw_);
  // Slots 0 and 4 give 0x1 + 0x10. Slot 4 appears although only unit 1 was marked, and the earlier
  // bit 1 is gone, so the GLSL path rebuilds the field from the map instead of patching one unit's
  // bit.
  EXPECT_EQ(hw_->variantKey.shadowCompareSlots, 0x11);
  hw_->fragmentPipelineMode = kHwPipelineFixed;
  clearGlDirty();
  markUnit(1, 0, 0x2000);
  markUnit(17, 0, 0x2000);
  hwMapTextureUnits(gc_, hw_);
  EXPECT_EQ(hw_->variantKey.shadowCompareSlots, 0x13) << "units 0-15 direct, kept bit 4";
  // The program is freed when the test body ends, before TearDown runs, so the context must let go
  // of it first.
  gc_->glslInUse.program = nullptr;

  // Coordinate replacement: bit set for a unit that keeps its coordinate.
  zticd_test_units::units[6].coordReplace = 1;
  hw_->featureFlags = 0x1;
  hw_->dirty = {};
  clearGlDirty();
  markUnit(6, 0x80000000u, 0);
  markUnit(7, 0x80000000u, 0);
  hwMapTextureUnits(gc_, hw_);
  // Both marked units are dirty, 6 and 7, but only unit 7, which has replacement off, gets a bit
  // in the variant key: 1 << 7 = 0x80.
  EXPECT_EQ(hw_->dirty.coordReplaceDirty, 0xC0u);
  EXPECT_EQ(hw_->variantKey.coordReplaceOffSlots, 0x80);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x2u);
  EXPECT_EQ(hw_->dirty.rasterDirty, 0x10000u);
}

}  // namespace
}  // namespace zticd
