// The output-merger emission: register words of blending, logic op, colour
// masks, depth and stencil, alpha test, multisample coverage and depth
// bounds; the output-state cache; the render-target bindings.
#include "hw/state/hw_output_state.h"
#include "hw/surfaces/hw_target_references.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "chip/cil_views.h"
#include "cil/os/os_hash_table.h"
#include "cil/os/os_memory.h"
#include "bridges/opengl/hw/hw_state_fixture.h"

namespace zticd {
namespace {

using Words = std::vector<uint32_t>;
using Names = std::vector<std::string>;

constexpr uint32_t kNever = 0x200, kLess = 0x201, kEqual = 0x202, kLequal = 0x203, kGreater = 0x204;
constexpr uint32_t kNotEqual = 0x205, kGequal = 0x206, kAlways = 0x207;
constexpr uint32_t kAdd = 0x8006, kSubtract = 0x800A;

class HwOutputStateTest : public HwStateFixture {
 protected:
  void SetUp() override {
    HwStateFixture::SetUp();
    chip_.chipClass = 12;
    rewind();
  }
  void TearDown() override {
    hwDestroyOutputStateCache(hw_);
    HwStateFixture::TearDown();
  }
  void rewind() {
    std::memset(buffer_, 0, sizeof buffer_);
    hw_->cmdStart = hw_->cmdCursor = buffer_;
  }
  Words written() const { return Words(static_cast<const uint32_t*>(buffer_), static_cast<const uint32_t*>(hw_->cmdCursor)); }
  uint32_t buffer_[1024] = {};
};

TEST_F(HwOutputStateTest, BlendFactorAndEquationPairsGiveTheBlendControlWord) {
  struct Case {
    uint32_t src, dst, srcAlpha, dstAlpha, equation, equationAlpha;
    uint32_t value;
  } const cases[] = {
      {0x302, 0x303, 1, 0, kAdd, kAdd, 0x20A4},                     // alpha blending
      {1, 1, 1, 1, kSubtract, 0x800B, 0x1042421},                    // subtract, reverse subtract
      {0x300, 0x308, 0x8001, 0x8004, 0x8007, 0x8008, 0x251AD42},     // colour, saturate, constants, min, max
      {0x306, 0x305, 0x8002, 0x8003, 0x1234, kAdd, 0x4DC0E8},        // unknown equation: add
      {0x1234, 0x301, 0x304, 0x307, kAdd, kAdd, 0x24C060},           // unknown factor: zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    rewind();
    FragmentState& f = gc_->fragment;
    f.blendSrcRgb = c.src;
    f.blendDstRgb = c.dst;
    f.blendSrcAlpha = c.srcAlpha;
    f.blendDstAlpha = c.dstAlpha;
    f.blendEquationRgb = c.equation;
    f.blendEquationAlpha = c.equationAlpha;
    hw_->dirty.outputDirty = 0x600;
    hwEmitBlendState(gc_, hw_);
    EXPECT_EQ(written(), (Words{0x25005809, c.value, 0x3FFFFFF}));
  }
}

TEST_F(HwOutputStateTest, BlendWordIsCopiedToTheOtherTargetsAndLogicOpJoinsIt) {
  chip_.chipClass = 13;
  gc_->fragment.blendSrcRgb = gc_->fragment.blendSrcAlpha = 1;
  gc_->fragment.logicOp = 0x1506;  // GL_XOR
  hw_->dirty.outputDirty = 0x1000;
  hwEmitBlendState(gc_, hw_);
  Words want = {0x25005809, 0x18000000, 0x3C000000};
  for (uint32_t index = 135; index <= 141; ++index) {
    want.push_back(0x25000001 | 22u << 10 | index << 2);
    want.push_back(0x18000000);
    want.push_back(0x3C000000);
  }
  EXPECT_EQ(written(), want);
  EXPECT_EQ(want[3], 0x25005A1Du);
}

TEST_F(HwOutputStateTest, BlendColourIsWrittenAlphaFirstAndClampedUnderClamping) {
  const float colour[4] = {0.25f, 0.5f, 0.75f, 2.0f};
  std::memcpy(gc_->fragment.blendColor, colour, sizeof colour);
  struct Case {
    uint32_t clamp, alpha;
  } const cases[] = {{1, 0x3F800000}, {0, 0x40000000}};
  for (const Case& c : cases) {
    rewind();
    gc_->fragment.fragmentClamp = c.clamp;
    hw_->dirty.outputDirty = 0x100;
    hwEmitBlendState(gc_, hw_);
    EXPECT_EQ(written(), (Words{0x2503580C, c.alpha, 0x3E800000, 0x3F000000, 0x3F400000}));
  }
}

TEST_F(HwOutputStateTest, PerTargetBlendEnableLogicOpAndDitherBits) {
  hw_->colorTargetMask = 0x3;
  hw_->targetDrawBuffer[1] = 1;
  gc_->enables.blend[0] = 1;
  struct Case {
    const char* what;
    uint32_t dirty;
    uint8_t logicOp, dither, noBlend, noDither, noDitherChip, identity;
    Words words;
  } const cases[] = {
      {"blend on target 0 only", 0x800, 0, 0, 0, 0, 0, 0,
       {0x250059A5, 0x30000, 0x30000, 0x250059A9, 0, 0x30000}},
      {"identity blending enables nothing", 0x800, 0, 0, 0, 0, 0, 1,
       {0x250059A5, 0, 0x30000, 0x250059A9, 0, 0x30000}},
      {"a target that cannot blend", 0x800, 0, 0, 1, 0, 0, 0, {0x250059A5, 0, 0x30000, 0x250059A9, 0, 0x30000}},
      {"logic op replaces blending", 0x2000, 1, 0, 0, 0, 0, 0,
       {0x250059A5, 0, 0x30000, 0x250059A9, 0, 0x30000, 0x250058A5, 0x404000, 0x404000, 0x250058A9, 0x404000,
        0x404000}},
      {"dither", 0x4000, 0, 1, 0, 0, 0, 0, {0x250058A5, 0x8000, 0x8000, 0x250058A9, 0x8000, 0x8000}},
      {"dither on a chip without it", 0x4000, 0, 1, 0, 0, 1, 0, {0x250058A5, 0, 0x8000, 0x250058A9, 0, 0x8000}},
      {"target without dither or logic op", 0x6000, 1, 1, 0, 1, 0, 0,
       {0x250059A5, 0, 0x30000, 0x250059A9, 0, 0x30000, 0x250058A5, 0, 0x40C000, 0x250058A9, 0, 0x40C000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    gc_->enables.colorLogicOp = c.logicOp;
    gc_->enables.dither = c.dither;
    hw_->noBlendTarget = c.noBlend;
    hw_->noDitherTarget = c.noDither;
    hw_->noDitherChip = c.noDitherChip;
    hw_->blendIsIdentity = c.identity;
    hw_->dirty.outputDirty = c.dirty;
    hwEmitBlendState(gc_, hw_);
    EXPECT_EQ(written(), c.words);
  }
}

TEST_F(HwOutputStateTest, OneZeroBlendingClearsTheBlendBitsAndKeepsWriteBitsForPartialMasks) {
  hw_->colorTargetMask = 0x3;
  hw_->targetDrawBuffer[1] = 1;
  CilViewDesc partial = {}, full = {};
  partial.words[0] = 0x2;  // the view's partial-write flag
  full.words[0] = 0x2;
  hw_->colorTargetViews[0] = &partial;
  hw_->colorTargetViews[1] = &full;
  gc_->enables.blend[0] = gc_->enables.blend[1] = 1;
  gc_->fragment.colorMasks[0][0] = gc_->fragment.colorMasks[0][1] = gc_->fragment.colorMasks[0][2] = 1;
  std::memset(gc_->fragment.colorMasks[1], 1, 4);
  FragmentState& f = gc_->fragment;
  f.blendSrcRgb = f.blendSrcAlpha = 1;
  f.blendDstRgb = f.blendDstAlpha = 0;
  f.blendEquationRgb = f.blendEquationAlpha = kAdd;
  hw_->dirty.outputDirty = 0x200;  // blend factors
  hwEmitBlendState(gc_, hw_);
  EXPECT_EQ(hw_->blendIsIdentity, 1);
  EXPECT_EQ(hw_->dirty.renderTargetDirty, 0x300u);
  hwEmitTargetWriteBits(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x25005809, 0x2001, 0x7FE3FF,                          // one, zero
                              0x250059A5, 0, 0x30000, 0x250059A9, 0, 0x30000,        // blending off
                              0x250059A5, 0x80000, 0x80000, 0x250059A9, 0, 0x80000}));  // write bits
  // A view without the partial-write flag, a logic op, a missing view.
  rewind();
  partial.words[0] = 0;
  gc_->enables.colorLogicOp = 1;
  hw_->colorTargetViews[1] = nullptr;
  hwEmitTargetWriteBits(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x250059A5, 0x80000, 0x80000, 0x250059A9, 0, 0x80000}));
  rewind();
  gc_->enables.colorLogicOp = 0;
  hwEmitTargetWriteBits(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x250059A5, 0, 0x80000, 0x250059A9, 0, 0x80000}));
  // After a clear batch the bound target's format word also gets all four
  // channels back in bits 10-13; the missing view's does not.
  rewind();
  hw_->dirty.renderTargetDirty |= 0x20000;
  hwEmitTargetWriteBits(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x250059A5, 0x3C00, 0x83C00, 0x250059A9, 0, 0x80000}));
}

TEST_F(HwOutputStateTest, ColourMasksPerTargetFromTheDrawBufferItServes) {
  hw_->colorTargetMask = 0x5;
  hw_->targetDrawBuffer[2] = 1;
  gc_->fragment.colorMasks[0][0] = gc_->fragment.colorMasks[0][2] = 1;  // red, blue
  std::memset(gc_->fragment.colorMasks[1], 1, 4);
  hwEmitColorMasks(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x250058A5, 0x1400, 0x3C00, 0x250058AD, 0x3C00, 0x3C00}));
  EXPECT_EQ(hw_->colorMaskCopies[0], 0x5);
  EXPECT_EQ(hw_->colorMaskCopies[2], 0xF);
  EXPECT_EQ(hw_->colorMaskCopies[1], 0x0);
}

TEST_F(HwOutputStateTest, DepthFunctionCodesAndTheirInvertedSense) {
  struct Case {
    uint32_t func, code;
  } const cases[] = {{kNever, 0},    {kLess, 1},   {kEqual, 2},   {kLequal, 3}, {kGreater, 4},
                     {kNotEqual, 5}, {kGequal, 6}, {kAlways, 7},  {0x1234, 7}};
  for (const Case& c : cases) {
    for (uint8_t inverted : {0, 1}) {
      SCOPED_TRACE(c.func + inverted * 0x10000);
      rewind();
      gc_->depthFunc = c.func;
      hw_->depthSenseInverted = inverted;
      hwEmitDepthFunc(gc_, hw_);
      const uint32_t k = inverted ? 7 - c.code : c.code;
      EXPECT_EQ(written(), (Words{0x25001801, k << 1, 0xE, 0x25001C01, k, 0x7, 0x25005869, k, 0x7}));
    }
  }
}

TEST_F(HwOutputStateTest, StencilRegistersTakeOnlyTheirDirtyParts) {
  StencilFaceState& front = gc_->fragment.effectiveStencil[0];
  StencilFaceState& back = gc_->fragment.effectiveStencil[1];
  front = {kEqual, 0x80, 0xF0, 0x1E02, 0x1E03, 0x1E01, 0x3F};  // incr, decr, replace
  back = {kAlways, 0x100, 0xFF, 0x1E00, 0, 0x150A, 0xFF};       // keep, zero, invert; reference clamped
  struct Case {
    const char* what;
    uint32_t dirty;
    uint8_t inverted;
    Words words;
  } const cases[] = {
      {"everything", 0x7E00000, 0,
       {0x25001801, 0, 0x40, 0x25001C05, 0x1FF00, 0x1FFFE, 0x25001C09, 0x3FF06A2, 0xFFFFFFF, 0x25001C0D,
        0xFFFF14F, 0xFFFFFFF, 0x25005869, 0x3FE000, 0x3FFFC0, 0x25005875, 0x3FF06A2, 0xFFFFFFF, 0x25005879,
        0xFFFF14F, 0xFFFFFFF}},
      {"front operations, inverted depth sense", 0x400000, 1,
       {0x25001C09, 0x710, 0xFF8, 0x25005875, 0x710, 0xFF8}},
      {"back write mask", 0x4000000, 0, {0x25001C0D, 0xFF00000, 0xFF00000, 0x25005879, 0xFF00000, 0xFF00000}},
      {"back function", 0x800000, 0,
       {0x25001801, 0, 0x40, 0x25001C05, 0x1FE00, 0x1FE00, 0x25001C0D, 0xFF007, 0xFF007, 0x25005869, 0x3FC000,
        0x3FC000, 0x25005879, 0xFF007, 0xFF007}},
      {"the enable alone writes nothing", 0x8000000, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    hw_->depthSenseInverted = c.inverted;
    hw_->dirty.outputDirty = c.dirty;
    hwEmitStencilState(gc_, hw_);
    EXPECT_EQ(written(), c.words);
  }
  // Both functions GL_ALWAYS set group 6 index 0 bit 6.
  rewind();
  front.func = kAlways;
  hw_->dirty.outputDirty = 0x200000;
  hwEmitStencilState(gc_, hw_);
  EXPECT_EQ(Words(buffer_, buffer_ + 3), (Words{0x25001801, 0x40, 0x40}));
}

TEST_F(HwOutputStateTest, AlphaTestReferenceAndFunction) {
  struct Case {
    const char* what;
    uint32_t func;
    float ref;
    uint32_t clamp;
    uint32_t value;
  } const cases[] = {
      {"greater than 1.0 compares with 254", kGreater, 1.0f, 1, 0x1FC200},
      {"less or equal 1.0 stays 255", kLequal, 1.0f, 1, 0x1FE180},
      {"equal to 1.0 becomes at least 254", kEqual, 1.0f, 1, 0x1FC300},
      {"less than 1.0", kLess, 1.0f, 1, 0x1FC080},
      {"at least 1.0", kGequal, 1.0f, 1, 0x1FC300},
      {"greater than 254", kGreater, 0.998f, 1, 0x1FA200},
      {"never at one half", kNever, 0.5f, 1, 0xFE000},
      {"always, reference clamped", kAlways, 2.0f, 1, 0x1FE380},
      {"unclamped one half", kNotEqual, 0.5f, 0, 0xFE280},
      {"a function out of range", 0x1234, 0.0f, 1, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    gc_->fragment.alphaFunc = c.func;
    gc_->fragment.alphaRef = c.ref;
    gc_->fragment.fragmentClamp = c.clamp;
    hw_->dirty.outputDirty = 1u << 29;
    hwEmitAlphaTest(gc_, hw_);
    EXPECT_EQ(written(), (Words{0x25005805, c.value, 0x1FE380}));
  }
  struct Enable {
    uint8_t test, noBlend, suppressed;
    uint32_t value;
  } const enables[] = {{1, 0, 0, 0x40}, {1, 1, 0, 0}, {1, 0, 1, 0}, {0, 0, 0, 0}};
  for (const Enable& e : enables) {
    rewind();
    gc_->enables.alphaTest = e.test;
    hw_->noBlendTarget = e.noBlend;
    hw_->alphaTestSuppressed = e.suppressed;
    hw_->dirty.outputDirty = 1u << 30;
    hwEmitAlphaTest(gc_, hw_);
    EXPECT_EQ(written(), (Words{0x25005805, e.value, 0x40}));
  }
}

TEST_F(HwOutputStateTest, SampleCoverageGivesTheCoverageRegister) {
  CilResource surface = {};
  CilViewDesc target = {};
  target.resource = &surface;
  hw_->colorTargetViews[0] = &target;
  gc_->enables.multisample = 1;
  gc_->enables.sampleCoverage = 1;
  struct Case {
    const char* what;
    uint32_t contextSamples;
    float value;
    uint8_t invert;
    uint32_t surfaceSamples;
    uint32_t reg;
  } const cases[] = {
      {"one half of 4", 4, 0.5f, 0, 4, 0x5555},
      {"one half of 4, inverted", 4, 0.5f, 1, 4, 0xAAAA},
      {"coverage 0 covers nothing", 4, 0.0f, 0, 4, 0x0},
      {"coverage 0 inverted covers all", 4, 0.0f, 1, 4, 0xFFFF},
      {"coverage 1", 4, 1.0f, 0, 4, 0xFFFF},
      {"coverage 1 inverted", 4, 1.0f, 1, 4, 0x0},
      {"one half of 2", 2, 0.5f, 0, 2, 0x5555},
      {"a quarter of 8", 8, 0.25f, 0, 8, 0x1111},
      {"one half of 16", 16, 0.5f, 0, 16, 0x5555},
      {"single-sampled surface", 4, 0.5f, 0, 1, 0xFFFF},
      {"a sample count the chip has not", 4, 0.5f, 0, 6, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    gc_->visual.samples = c.contextSamples;
    gc_->fragment.sampleCoverageValue = c.value;
    gc_->fragment.sampleCoverageInvert = c.invert;
    surface.sampleCount = c.surfaceSamples;
    hw_->dirty.outputDirty = 0x1;
    hwEmitMultisampleState(gc_, hw_);
    EXPECT_EQ(written(), (Words{0x25001805, c.reg, 0xFFFF}));
  }
  EXPECT_EQ(hwCoverageMask(4, 0.5f, false), 0x5u);
  EXPECT_EQ(hwCoverageMask(4, 0.5f, true), 0xAu);
  EXPECT_EQ(hwCoverageMask(4, 0.0f, false), 0x0u);
  EXPECT_EQ(hwCoverageMask(8, 1e-12f, false), 0x1u) << "a tiny value covers one sample";
  EXPECT_EQ(hwCoverageMask(32, 0.0f, true), 0xFFFFFFFFu);
  EXPECT_EQ(hwCoverageMask(40, 0.0f, true), 0xFFFFFFFFu) << "at most 32 samples";
  // Coverage off, or no target: every sample.
  rewind();
  gc_->enables.sampleCoverage = 0;
  surface.sampleCount = 4;
  hwEmitMultisampleState(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x25001805, 0xFFFF, 0xFFFF}));
  rewind();
  hw_->colorTargetViews[0] = nullptr;
  hwEmitMultisampleState(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x25001805, 0xFFFF, 0xFFFF}));
}

TEST_F(HwOutputStateTest, MultisampleEnableAndAlphaToCoverage) {
  gc_->enables.sampleAlphaToCoverage = 1;
  gc_->enables.sampleAlphaToOne = 1;
  struct Case {
    const char* what;
    uint8_t multisample, noBlend;
    uint32_t outputMode;
    uint32_t off, sampleBits;
  } const cases[] = {
      {"multisampling", 1, 0, 0, 0, 0x401000},
      {"no alpha to coverage on a target that cannot blend", 1, 1, 0, 0, 0x400000},
      {"multisampling off", 0, 0, 0, 1, 0x0},
      {"no colour output", 1, 0, 7, 1, 0x0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    gc_->enables.multisample = c.multisample;
    hw_->noBlendTarget = c.noBlend;
    hw_->outputMode = c.outputMode;
    hw_->dirty.outputDirty = 0x2;
    hwEmitMultisampleState(gc_, hw_);
    EXPECT_EQ(written(), (Words{0x25001401, c.off << 7, 0x80, 0x25001801, c.off << 20, 0x100000, 0x25001C01,
                                c.off << 16, 0x10000, 0x25005869, c.off << 22, 0x400000, 0x25005805, c.sampleBits,
                                0x401000, 0x25001805, 0xFFFF, 0xFFFF}));
  }
  rewind();
  gc_->enables.multisample = 1;
  hw_->outputMode = 0;
  hw_->noBlendTarget = 0;
  hw_->dirty.outputDirty = 0x8;
  hwEmitMultisampleState(gc_, hw_);
  EXPECT_EQ(written(), (Words{0x25005805, 0x400000, 0x400000}));
}

TEST_F(HwOutputStateTest, DepthBoundsByTheDepthFormatClass) {
  gc_->depthBounds[0] = 0.25f;
  gc_->depthBounds[1] = 0.75f;
  hwEmitDepthBounds(gc_, hw_);
  EXPECT_TRUE(written().empty()) << "no depth buffer";
  CilViewDesc depth = {};
  hw_->depthStencilView = &depth;
  struct Case {
    uint32_t cls, low, high;
  } const cases[] = {
      {1, 0x4000, 0xBFFF},
      {2, 0x400000, 0xBFFFFF},
      {0, 0x3E800000, 0x3F400000},
      {3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    rewind();
    hw_->depthStencilClass = c.cls;
    hwEmitDepthBounds(gc_, hw_);
    EXPECT_EQ(written(), (Words{0x2501182C, 0x3E800000, 0x3F400000, 0x25015A10, c.low, c.high, 0x25011C44, c.low,
                                c.high}));
  }
}

class HwOutputCacheTest : public HwOutputStateTest {
 protected:
  void SetUp() override {
    HwOutputStateTest::SetUp();
    ASSERT_EQ(osCreateHeap(nullptr), kOsMemOk);
    hwCreateOutputStateCache(hw_);
  }
  void TearDown() override {
    hwDestroyOutputStateCache(hw_);
    osDestroyHeap();
    HwOutputStateTest::TearDown();
  }
  uint32_t entries() const { return hw_->outputStateCache->entriesInUse; }
};

TEST_F(HwOutputCacheTest, AKeySeenBeforeCostsALookupAndTheSameKeyEmitsNothing) {
  ASSERT_NE(hw_->outputStateCache, nullptr);
  EXPECT_EQ(hw_->outputStateIndex, 0xFFFFFFFFu);
  gc_->depthFunc = kLequal;
  hw_->outputKey.depthStencil = 0x19;
  hwEmitOutputState(gc_, hw_);
  Words want = outputImageOf(0x11);  // depth test and write
  for (uint32_t w : {0x25001801u, 0x6u, 0xEu, 0x25001C01u, 0x3u, 0x7u, 0x25005869u, 0x3u, 0x7u}) want.push_back(w);
  EXPECT_EQ(written(), want) << "the image, then the depth function its change asks for";
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x80u);
  EXPECT_EQ(hw_->dirty.outputDirty, 0u);
  const uint32_t first = hw_->outputStateIndex;

  // The same key again, nothing dirty: not a word.
  rewind();
  hw_->dirty.drawStateDirty = 0;
  hwEmitOutputState(gc_, hw_);
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0u);
  // A key that differs only in a spare byte is the same key.
  hw_->outputKey.spare[1] = 0x5A;
  hwEmitOutputState(gc_, hw_);
  EXPECT_TRUE(written().empty());
  EXPECT_EQ(entries(), 1u);

  // Another key builds and copies its own image; going back copies the
  // first image again without building it.
  hw_->outputKey.spare[1] = 0;
  hw_->outputKey.flags1 = 0x1;
  hw_->outputKey.depthStencil = 0x2;  // stencil test alone
  hwEmitOutputState(gc_, hw_);
  EXPECT_EQ(Words(buffer_, buffer_ + 34), outputImageOf(0x20));
  EXPECT_EQ(hw_->outputEntryFlags, 0x2u);
  EXPECT_EQ(entries(), 2u);
  rewind();
  hw_->outputKey.flags1 = 0;
  hw_->outputKey.depthStencil = 0x19;
  hwEmitOutputState(gc_, hw_);
  EXPECT_EQ(Words(buffer_, buffer_ + 34), outputImageOf(0x11));
  EXPECT_EQ(hw_->outputStateIndex, first);
  EXPECT_EQ(entries(), 2u);
  EXPECT_EQ(hw_->outputEntryFlags, 0u);
}

TEST_F(HwOutputCacheTest, AnInvertedDepthSenseRewritesDepthAndStencilOperations) {
  gc_->depthFunc = kLess;
  gc_->fragment.effectiveStencil[0] = {kAlways, 0, 0xFF, 0x1E00, 0x1E02, 0x1E03, 0xFF};  // keep, incr, decr
  gc_->fragment.effectiveStencil[1] = gc_->fragment.effectiveStencil[0];
  prepareOutputEntry(hw_, 0x8 | 0x10);  // a key the chip layer evaluates inverted, with the hint
  caps_.flags = 0x200;
  hwEmitOutputState(gc_, hw_);
  EXPECT_EQ(hw_->depthSenseInverted, 1);
  EXPECT_EQ(hw_->depthOnlyHint, 1);
  Words want = outputImageOf(0);
  // Depth-fail incr (3) in bits 6-8, depth-pass decr (4) in bits 3-5.
  for (uint32_t w : {0x25001C09u, 0xE0u, 0xFF8u, 0x25001C0Du, 0xE0u, 0xFF8u, 0x25005875u, 0xE0u, 0xFF8u,
                     0x25005879u, 0xE0u, 0xFF8u, 0x25001801u, 0xCu, 0xEu, 0x25001C01u, 0x6u, 0x7u, 0x25005869u, 0x6u,
                     0x7u})
    want.push_back(w);
  EXPECT_EQ(written(), want);
}

// The chip layer's image of a key: the depth test (key bit 0), the depth
// write (bit 4) and the stencil test (bit 1) in the unit word, every other
// key bit leaving it alone; colour writes of the second flags byte become
// the entry's colour-writes flag.
TEST(CilOutputStateImage, TheKeySwitchesTheDepthAndStencilUnits) {
  struct Case {
    uint32_t depthStencil;
    uint8_t flags1;
    uint32_t unit, flags;
  } const cases[] = {
      {0x0, 0, 0x0, 0},   {0x1, 0, 0x1, 0},      {0x10, 0, 0x10, 0}, {0x2, 0, 0x20, 0},
      {0x19, 1, 0x11, 2}, {0xFFFFFFEC, 0, 0, 0}, {0x13, 0x6, 0x31, 0}, {0x0, 0x81, 0x0, 2},
  };
  for (const Case& c : cases) {
    OutputStateEntry entry = {};
    std::memset(entry.words, 0xAB, sizeof entry.words);
    entry.flags = 0xFF;
    entry.key.depthStencil = c.depthStencil;
    entry.key.flags1 = c.flags1;
    cilBuildOutputStateEntry(&entry, nullptr);
    EXPECT_EQ(Words(entry.words, entry.words + 34), outputImageOf(c.unit)) << std::hex << c.depthStencil;
    EXPECT_EQ(entry.flags, c.flags) << std::hex << c.depthStencil;
  }
}

TEST_F(HwOutputCacheTest, AFullCacheBuildsTheImageAgainEveryTime) {
  for (uint32_t i = 0; i < 1024; ++i) {
    hw_->outputKey.depthStencil = i;
    rewind();
    hwEmitOutputState(gc_, hw_);
  }
  EXPECT_EQ(hw_->outputStateCache->entriesInUse, 1024u);
  hwStateNeighbourCalls.clear();
  hw_->outputKey.depthStencil = 5000;
  for (int round = 0; round < 2; ++round) {
    rewind();
    hwEmitOutputState(gc_, hw_);
    EXPECT_EQ(Words(buffer_, buffer_ + 34), outputImageOf(0)) << "built in place";
  }
  EXPECT_EQ(entries(), 1024u);
  EXPECT_EQ(hw_->outputStateIndex, 0xFFFFFFFEu);
  // A key the cache holds is still found.
  hwStateNeighbourCalls.clear();
  hw_->outputKey.depthStencil = 7;
  rewind();
  hwEmitOutputState(gc_, hw_);
  EXPECT_EQ(entries(), 1024u);
  EXPECT_EQ(Words(buffer_, buffer_ + 34), outputImageOf(0x21)) << "key 7: depth and stencil tests";
  EXPECT_LT(hw_->outputStateIndex, 1024u);
}

// The references the command manager was given: slot kind, slot, the word
// patched (from the buffer's start), allocation offset, flags.
struct TargetRef {
  uint32_t kind, slot, word, offset, flags;
  bool operator==(const TargetRef&) const = default;
};
std::vector<TargetRef> targetRefs;
const uint32_t* targetRefBase = nullptr;
uint32_t recordTargetRef(CmContext*, const CmReference* r) {
  targetRefs.push_back({r->driverId, r->slot - cmSlotBase(r->driverId), static_cast<uint32_t>(r->location - targetRefBase),
                        r->allocationOffset, r->flags});
  return 0;
}

class HwRenderTargetsTest : public HwOutputCacheTest {
 protected:
  void SetUp() override {
    HwOutputCacheTest::SetUp();
    cm_.referenceAllocation = recordTargetRef;
    hw_->cmContext = &cm_;
    targetRefs.clear();
    targetRefBase = buffer_;
    // The current engine's patch list takes the null references.
    CmEngine& e = cm_.engines[0];
    e.patchList = patches_;
    e.patchListSize = e.patchRoom = 64;
    e.patchShadow = shadows_;
    e.patchBase = reinterpret_cast<uint8_t*>(buffer_);
    alloc_.allocation = reinterpret_cast<SvcAllocation*>(&alloc_);
    surface_.allocations = &alloc_;
    view_.resource = &surface_;
    view_.words[5] = 6;
    const uint32_t list[7] = {0x54001808, 0x2400587C, 0xAAAA, 0x250059A5, 0x11, 0xFF, 0xDEAD};
    std::memcpy(&view_.words[7], list, sizeof list);
    view_.words[6] = 2;
    view_.words[24] = 0x54001808;
    view_.words[25] = 0x54001C03;
    view_.words[26] = 0xBEEF;  // beyond the list
    surface_.subresourceCount = 1;
    surface_.subresources = &sub_;
    hw_->outputStateIndex = 0;  // an image is in force: only bindings are written
  }
  void TearDown() override {
    hw_->cmContext = nullptr;
    HwOutputCacheTest::TearDown();
  }
  // The null references in the patch list: slot kind, slot within the
  // kind, the word of the buffer they stand at.
  std::vector<TargetRef> nullRefs() const {
    std::vector<TargetRef> out;
    const CmEngine& e = cm_.engines[0];
    for (uint32_t i = 0; i < e.patchCount; ++i)
      out.push_back({e.patchList[i].DriverId, e.patchList[i].Value - cmSlotBase(e.patchList[i].DriverId),
                     e.patchList[i].PatchOffset / 4, 0, 0});
    return out;
  }
  CmContext cm_ = {};
  PatchLocation patches_[64] = {};
  uint32_t shadows_[64] = {};
  CilAllocRecord alloc_ = {};
  CilResource surface_ = {};
  CilSubresource sub_ = {};
  CilViewDesc view_ = {};
};

TEST_F(HwRenderTargetsTest, AColourTargetGetsItsViewsRegistersAtItsSlot) {
  hw_->colorTargetViews[2] = &view_;
  hw_->dirty.renderTargetDirty = 0x6;  // targets 1 (no view) and 2
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  EXPECT_EQ(written(), (Words{0x250059A9, 0, 0xC0001,                                 // target 1 unbound
                              0x54001808, 0x24005884, 0xAAAA, 0x250059AD, 0x11, 0xFF,  // target 2's list at slot 2
                              0x54001808, 0x54001C03,                                 // the first view's extra list
                              0x250059AD, 0, 0x40000}));  // target 2 holds no fast clear: its enable off
  EXPECT_EQ(*hw_->cmdCursor, 0u) << "nothing written past the lists";
  EXPECT_EQ(callNames(), (Names{"cilMakeTargetResident"}));
  // Target 1 unbinds its colour, companion and fast-clear slots; target 2,
  // without a companion, its companion and fast-clear slots (at its list's
  // start, word 3); the first target's fast-clear slot once more before the
  // extra list (word 9).
  EXPECT_EQ(nullRefs(), (std::vector<TargetRef>{{48, 1, 0, 0, 0},
                                                {49, 1, 0, 0, 0},
                                                {55, 1, 0, 0, 0},
                                                {49, 2, 3, 0, 0},
                                                {55, 2, 3, 0, 0},
                                                {55, 2, 9, 0, 0}}));
  // The surface address of target 2's list (word 5 of the buffer) is
  // patched with slot kind 48, slot 2, as a surface the GPU writes.
  EXPECT_EQ(targetRefs, (std::vector<TargetRef>{{48, 2, 5, 0, 1}}));
  EXPECT_EQ(hw_->targetsBound, 0x4u);
  EXPECT_EQ(hw_->targetsToRefresh, 0u);
  EXPECT_EQ(hw_->dirty.drawStateDirty, 0x300u);
  EXPECT_EQ(sub_.flags >> 22 & 3, 3u) << "marked for rendering";
}

// On two engines the bound colour or depth view's level is made current on
// every GPU first: its stale tracking ends (the levels here are marked as
// never copied, so no copy is issued); other levels keep theirs. One engine
// tracks nothing.
TEST_F(HwRenderTargetsTest, OnTwoEnginesTheBoundLevelIsSynchronisedFirst) {
  CilPerGpuRecord levels[2] = {};
  CilSubresource subs[2] = {};
  surface_.mipLevels = 2;
  surface_.subresourceCount = 2;
  surface_.subresources = subs;
  surface_.perGpu = levels;
  struct Case {
    const char* what;
    uint32_t engines;
    bool depth;
    uint32_t subresource;
    uint32_t tracked0, tracked1;  // tracking flags of levels 0 and 1 after
  } const cases[] = {
      {"one engine", 1, false, 1, 1, 1},
      {"colour target at level 1", 2, false, 1, 1, 0},
      {"colour target at level 0", 2, false, 0, 0, 1},
      {"depth target at level 1", 2, true, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    for (CilPerGpuRecord& l : levels) l = {1, 0, nullptr, 0x2, 1};  // never copied, stale on engine 1, tracked
    surface_.splitFlags = 1;
    hw_->engineCount = c.engines;
    hw_->engineMask = (1u << c.engines) - 1;
    view_.subresource = c.subresource;
    if (c.depth) {
      hw_->depthStencilView = &view_;
      hw_->dirty.outputDirty = 0x00100000;
    } else {
      hw_->colorTargetViews[0] = &view_;
      hw_->dirty.renderTargetDirty = 0x1;
    }
    hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
    EXPECT_EQ(levels[0].trackFlags, c.tracked0);
    EXPECT_EQ(levels[1].trackFlags, c.tracked1);
    EXPECT_EQ(levels[c.subresource].staleMask, c.engines == 1 ? 0x2 : 0);
    hw_->colorTargetViews[0] = nullptr;
    hw_->depthStencilView = nullptr;
    hw_->targetsBound = 0;
  }
  hw_->engineCount = 1;
  surface_.perGpu = nullptr;
}

// A target with a compression companion references the companion's
// allocation at the value word of 0x58bc in its list (slot kind 49, the
// companion slice's offset, written by the GPU); a new command buffer writes
// the companion's address register 0x58bc + 4t again with that reference.
TEST_F(HwRenderTargetsTest, ATargetsCompressionCompanionIsReferencedAtItsAddressRegister) {
  CilAllocRecord companionAlloc = {};
  companionAlloc.allocation = reinterpret_cast<SvcAllocation*>(&companionAlloc);
  CilSliceRecord companionSlices[2] = {};
  companionSlices[1].byteOffset = 0x8000;
  CilSubresource companionSub = {};
  companionSub.slices = companionSlices;
  companionSub.sliceCount = 2;
  CilResource companion = {};
  companion.allocations = &companionAlloc;
  companion.subresources = &companionSub;
  companion.subresourceCount = 1;
  CilColourGroup group = {};
  group.samples = &companion;
  surface_.colourGroup = &group;
  view_.firstSlice = 1;
  view_.words[0] = 0x1;  // companion
  const uint32_t list[7] = {0x2400587C, 0xAAAA, 0x240058BC, 0xBBBB, 0x240058DC, 0xCCCC, 0x54001808};
  std::memcpy(&view_.words[7], list, sizeof list);
  view_.words[5] = 7;
  hw_->colorTargetViews[3] = &view_;
  hw_->dirty.renderTargetDirty = 0x8;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  const Words got = written();
  ASSERT_GE(got.size(), 7u);
  EXPECT_EQ(Words(got.begin(), got.begin() + 7),
            (Words{0x24005888, 0xAAAA, 0x240058C8, 0xBBBB, 0x240058E8, 0xCCCC, 0x54001808}));
  EXPECT_EQ(targetRefs, (std::vector<TargetRef>{{48, 3, 1, 0, 1}, {49, 3, 3, 0x8000, 1}}));
  // Only the fast-clear slot is unbound before the extra list.
  EXPECT_EQ(nullRefs(), (std::vector<TargetRef>{{55, 3, 7, 0, 0}}));

  rewind();
  targetRefs.clear();
  hwReferenceBoundTargets(hw_);
  EXPECT_EQ(written(), (Words{0x25005888, 0, 0x250058C8, 0}));
  EXPECT_EQ(targetRefs, (std::vector<TargetRef>{{48, 3, 1, 0, 1}, {49, 3, 3, 0x8000, 1}}));
  // Without the companion flag the view's companion is not the target's.
  rewind();
  targetRefs.clear();
  view_.words[0] = 0;
  hwReferenceBoundTargets(hw_);
  EXPECT_EQ(written(), (Words{0x25005888, 0}));
  surface_.colourGroup = nullptr;
  hw_->colorTargetViews[3] = nullptr;
}

// A new command buffer writes the depth surface's address register 0x1c2c
// again (slot kind 50) and a stencil view of another resource its 0x1c1c
// (kind 52); a stencil view of the depth view's own resource is not written
// a second time.
TEST_F(HwRenderTargetsTest, ANewCommandBufferWritesTheDepthAndSeparateStencilAddressesAgain) {
  CilAllocRecord stencilAlloc = {};
  stencilAlloc.allocation = reinterpret_cast<SvcAllocation*>(&stencilAlloc);
  CilResource stencilSurface = {};
  stencilSurface.allocations = &stencilAlloc;
  CilViewDesc stencil = {};
  struct Case {
    const char* what;
    CilResource* stencilResource;
    Words words;
    std::vector<TargetRef> refs;
  } const cases[] = {
      {"a stencil surface of its own", &stencilSurface, {0x25001C2C, 0, 0x25001C1C, 0},
       {{50, 0, 1, 0, 1}, {52, 0, 3, 0, 1}}},
      {"the depth view's own resource", &surface_, {0x25001C2C, 0}, {{50, 0, 1, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    targetRefs.clear();
    stencil.resource = c.stencilResource;
    hw_->depthStencilView = &view_;
    hw_->stencilView = &stencil;
    hwReferenceBoundTargets(hw_);
    EXPECT_EQ(written(), c.words);
    EXPECT_EQ(targetRefs, c.refs);
  }
  hw_->depthStencilView = hw_->stencilView = nullptr;
}

// A target bound over a uniform fast clear turns its fast-clear enable on
// (bit 18 of 0x59a4 + 4t), loads the four clear words into 0x5924 + 16t and
// makes the clear pending again; targets 0 and 1 keep the enable in the
// device.
TEST_F(HwRenderTargetsTest, ATargetBoundOverAFastClearLoadsItsClearWords) {
  CilSliceRecord slice = {};
  sub_.slices = &slice;
  sub_.sliceCount = 1;
  view_.sliceCount = 1;
  view_.words[5] = 0;  // no register list: only the extra list and the fast-clear words
  struct Case {
    uint32_t target;
    Words words;  // behind the extra list
  } const cases[] = {
      {0, {0x250059A5, 0x40000, 0x40000, 0x25035924, 0x11, 0x22, 0x33, 0x44}},
      {1, {0x250059A9, 0x40000, 0x40000, 0x25035934, 0x11, 0x22, 0x33, 0x44}},
      {7, {0x250059C1, 0x40000, 0x40000, 0x25035994, 0x11, 0x22, 0x33, 0x44}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    rewind();
    slice.clearFlags = 0x3;  // fast-cleared, expanded
    const uint32_t values[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(slice.clearValues, values, sizeof values);
    hw_->device.fastClearEnables[0] = hw_->device.fastClearEnables[1] = 0;
    hw_->colorTargetViews[c.target] = &view_;
    hw_->dirty.renderTargetDirty = 1u << c.target;
    hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
    const Words got = written();
    ASSERT_GE(got.size(), c.words.size());
    EXPECT_EQ(Words(got.end() - static_cast<std::ptrdiff_t>(c.words.size()), got.end()), c.words);
    EXPECT_EQ(slice.clearFlags, 0x1) << "pending again";
    EXPECT_EQ(hw_->device.fastClearEnables[0], c.target == 0 ? 0x40000u : 0u);
    EXPECT_EQ(hw_->device.fastClearEnables[1], c.target == 1 ? 0x40000u : 0u);
    hw_->colorTargetViews[c.target] = nullptr;
    hw_->targetsBound = 0;
  }
}

TEST_F(HwRenderTargetsTest, TheSurfaceReferenceFindsTheBaseWordAndTakesTheSlicesOffset) {
  CilSliceRecord slices[2] = {};
  slices[1].byteOffset = 0x4000;
  sub_.slices = slices;
  sub_.sliceCount = 2;
  view_.firstSlice = 1;
  struct Case {
    const char* what;
    Words list;
    uint32_t subresource;
    bool subresources, allocated;
    std::vector<TargetRef> refs;  // for target 1
  };
  const Case cases[] = {
      {"the second register of a run from 0x5878", {0x24015878, 0x1111, 0xAAAA}, 0, true, true, {{48, 1, 2, 0x4000, 1}}},
      {"after a masked write", {0x250059A5, 0x11, 0xFF, 0x2500587C, 0xAAAA}, 0, true, true, {{48, 1, 4, 0x4000, 1}}},
      {"a subresource the surface does not have", {0x2400587C, 0xAAAA}, 1, true, true, {{48, 1, 1, 0, 1}}},
      {"a one-register write of 0x5878 before the base", {0x24005878, 0x1111, 0x2400587C, 0xAAAA}, 0, true, true,
       {{48, 1, 3, 0x4000, 1}}},
      {"no allocation", {0x2400587C, 0xAAAA}, 0, true, false, {}},
      {"no base register", {0x2401589C, 0x1111, 0xAAAA}, 0, true, true, {}},
      {"a list that ends at the base's header", {0x54001808, 0x2400587C}, 0, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    targetRefs.clear();
    std::memcpy(&view_.words[7], c.list.data(), c.list.size() * sizeof(uint32_t));
    view_.words[5] = static_cast<uint32_t>(c.list.size());
    view_.subresource = c.subresource;
    surface_.subresources = c.subresources ? &sub_ : nullptr;
    surface_.allocations = c.allocated ? &alloc_ : nullptr;
    hw_->colorTargetViews[1] = &view_;
    hw_->dirty.renderTargetDirty = 0x2;
    hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
    ASSERT_GE(written().size(), c.list.size());
    EXPECT_EQ(targetRefs, c.refs);
    hw_->colorTargetViews[1] = nullptr;
    hw_->targetsBound = 0;
  }
}

TEST_F(HwRenderTargetsTest, TheDefaultFramebufferTakesTheSrgbBitFromTheContext) {
  hw_->colorTargetViews[0] = &view_;
  gc_->enables.framebufferSrgb = 1;
  gc_->visual.srgbCapable = 1;
  hw_->dirty.renderTargetDirty = 0x1;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  EXPECT_EQ(view_.words[12] & 0x200, 0x200u);
  gc_->visual.srgbCapable = 0;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  EXPECT_EQ(view_.words[12] & 0x200, 0u);
}

TEST_F(HwRenderTargetsTest, StencilOffDepthBindingAndTheTargetSize) {
  hwStateStubs.stencilOffWords[0] = 0x54000001;
  hwStateStubs.stencilOffWords[1] = 0x54000002;
  hwStateStubs.stencilOffWords[2] = 0x54000003;
  hw_->dirty.outputDirty = 0x80100000;  // depth and stencil bindings
  hw_->dirty.renderTargetDirty = 0x10000;
  hw_->renderTargetWidth = 640;
  hw_->renderTargetHeight = 480;
  hw_->yFlip = 1;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  EXPECT_EQ(written(), (Words{0x25001801, 0, 0x20, 0x54000001, 0x54000002, 0x25001C1D, 0, 0x1, 0x54000003,
                              0x2500586D, 0, 0x100, 0x25002084, 0x3C1, 0x25000EF0, 0x1DF027F}));
  EXPECT_TRUE(callNames().empty());
  // Depth and its companion unbound first, the stencil after its off words.
  EXPECT_EQ(nullRefs(), (std::vector<TargetRef>{{50, 0, 0, 0, 0}, {54, 0, 0, 0, 0}, {52, 0, 12, 0, 0}}));
  // Separate-stencil mode keeps its stencil state.
  rewind();
  hwStateNeighbourCalls.clear();
  hw_->separateStencil = 1;
  hw_->dirty.outputDirty = 0x80000000;
  hw_->dirty.renderTargetDirty = 0;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  EXPECT_TRUE(written().empty());
  EXPECT_TRUE(callNames().empty());
}

// The depth, companion and stencil addresses in the views' lists are
// patched at submission: slot kinds 50, 54 and 52 at the value words of
// 0x1c2c, 0x181c and 0x1c1c, with the slice's offset in each surface.
TEST_F(HwRenderTargetsTest, DepthAndSeparateStencilViewsBindTheirSurfacesAndLists) {
  CilResource depthSurface = {}, stencilSurface = {}, summary = {};
  CilAllocRecord depthAlloc = {}, stencilAlloc = {}, summaryAlloc = {};
  CilDepthGroup group = {};
  CilSubresource depthSub = {}, stencilSub = {};
  CilSliceRecord depthSlices[2] = {}, stencilSlices[2] = {};
  depthSlices[1].byteOffset = 0x8000;
  stencilSlices[1].byteOffset = 0x2000;
  depthSub.slices = depthSlices;
  stencilSub.slices = stencilSlices;
  depthSub.sliceCount = stencilSub.sliceCount = 2;
  for (CilAllocRecord* a : {&depthAlloc, &stencilAlloc, &summaryAlloc}) a->allocation = reinterpret_cast<SvcAllocation*>(a);
  depthSurface.usage = kCilUsageDepth;
  depthSurface.allocations = &depthAlloc;
  depthSurface.subresources = &depthSub;
  depthSurface.subresourceCount = 1;
  depthSurface.depthGroup = &group;
  group.summary = &summary;
  group.stencil = &stencilSurface;
  summary.allocations = &summaryAlloc;
  stencilSurface.usage = kCilUsageStencil;
  stencilSurface.allocations = &stencilAlloc;
  stencilSurface.subresources = &stencilSub;
  stencilSurface.subresourceCount = 1;
  CilViewDesc depth = {}, stencil = {};
  depth.resource = &depthSurface;
  depth.firstSlice = stencil.firstSlice = 1;
  const uint32_t depthList[] = {0x54001408, 0x2401181C, 0x40, 0x1, 0x25001C29, 0x4, 0xFE, 0x24021C2C, 0x3D, 0x11, 0x22,
                                0x24001C1C, 0x50};
  std::memcpy(&depth.words[4], depthList, sizeof depthList);
  depth.words[3] = 13;
  stencil.resource = &stencilSurface;
  const uint32_t stencilList[] = {0x54001C03, 0x24001C1C, 0x51, 0x54001C04};
  std::memcpy(&stencil.words[4], stencilList, sizeof stencilList);
  stencil.words[3] = 4;
  hw_->depthStencilView = &depth;
  hw_->stencilView = &stencil;
  hw_->separateStencil = 1;
  hw_->dirty.outputDirty = 0x80100000;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  Words want(std::begin(depthList), std::end(depthList));
  want.insert(want.end(), std::begin(stencilList), std::end(stencilList));
  EXPECT_EQ(written(), want) << "the lists, and no fast-clear words while the auto-clears are off";
  // {kind, slot, word, offset, flags}: words counted from the buffer's start.
  EXPECT_EQ(targetRefs, (std::vector<TargetRef>{{50, 0, 8, 0x8000, 1},
                                                {54, 0, 2, 0, 1},
                                                {52, 0, 12, 0x2000, 1},
                                                {52, 0, 15, 0x2000, 1}}));
  EXPECT_TRUE(callNames().empty()) << "no stand-in reference";
  // Without a view the references are dropped.
  rewind();
  targetRefs.clear();
  hw_->depthStencilView = nullptr;
  hw_->stencilView = nullptr;
  hw_->dirty.outputDirty = 0x80100000;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  EXPECT_TRUE(targetRefs.empty());
  EXPECT_TRUE(callNames().empty());
  EXPECT_EQ(nullRefs(), (std::vector<TargetRef>{{50, 0, 0, 0, 0}, {54, 0, 0, 0, 0}}));
}

// Depth and stencil in surfaces of their own: after the bindings both
// units' surfaces are turned on again (7:10 and 7:8 bit 0, masked), and the
// depth surface's subresource alone is marked for rendering.
TEST_F(HwRenderTargetsTest, DepthAndStencilApartTurnBothSurfacesOnAgain) {
  CilSubresource subs[2] = {};
  surface_.subresources = subs;
  surface_.subresourceCount = 2;
  CilResource stencilSurface = {};
  CilViewDesc stencil = {};
  stencil.resource = &stencilSurface;
  view_.words[3] = 0;  // no register lists
  hw_->depthStencilView = &view_;
  hw_->stencilView = &stencil;
  hw_->separateStencil = 1;
  hw_->dirty.outputDirty = 0x80100000;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  EXPECT_EQ(written(), (Words{0x25001C29, 1, 1, 0x25001C21, 1, 1}));
  EXPECT_EQ(subs[0].flags >> 22 & 3, 3u);
  EXPECT_EQ(subs[1].flags, 0u);
  // One resource for both: nothing to turn on.
  rewind();
  stencil.resource = &surface_;
  hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
  EXPECT_TRUE(written().empty());
  hw_->depthStencilView = hw_->stencilView = nullptr;
  hw_->separateStencil = 0;
}

// A depth binding over a slice that holds a pending fast clear turns the
// depth unit's auto-clear on (7:4 bit 4) and loads the clear word (7:5; a
// 16-bit surface its low half); without one the bit is turned off, and with
// the auto-clear setting off nothing is written.
TEST_F(HwRenderTargetsTest, ADepthBindingLoadsThePendingFastClearOfItsSlice) {
  struct Case {
    const char* what;
    uint32_t zAutoClear, sliceFlags, bits, clearWord;
    Words words;  // after the view's list
  };
  const Case cases[] = {
      {"a pending 24-bit clear", 1, 0x1, 32, 0xFFFFFF,
       {0x54001808, 0x54001C03, 0x25001C11, 0x10, 0x10, 0x25001C14, 0xFFFFFF, 0x54001C04}},
      {"a pending 16-bit clear", 1, 0x1, 16, 0x80008000,
       {0x54001808, 0x54001C03, 0x25001C11, 0x10, 0x10, 0x25001C14, 0x8000, 0x54001C04}},
      {"no fast clear", 1, 0, 32, 0xFFFFFF, {0x54001808, 0x54001C03, 0x25001C11, 0, 0x10, 0x54001C04}},
      {"auto-clear off", 0, 0x1, 32, 0xFFFFFF, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rewind();
    CilResource surface = {};
    CilSubresource sub = {};
    CilSliceRecord slice = {};
    surface.usage = kCilUsageDepth;
    surface.bitsPerElement = c.bits;
    surface.mipLevels = surface.subresourceCount = 1;
    surface.subresources = &sub;
    sub.slices = &slice;
    sub.sliceCount = 1;
    sub.flags = 0x2;
    slice.clearFlags = static_cast<uint8_t>(c.sliceFlags);
    for (uint32_t& w : slice.clearValues) w = c.clearWord;
    CilViewDesc view = {};
    view.resource = &surface;
    view.dimension = 3;
    view.sliceCount = 1;
    view.words[3] = 1;
    view.words[4] = 0x54001408;
    hw_->device.settings.ZTGDW_ZAutoClear = c.zAutoClear;
    hw_->device.settings.ZTGDW_SAutoClear = 0;
    hw_->depthStencilView = &view;
    hw_->stencilView = nullptr;
    hw_->separateStencil = 1;
    hw_->dirty.outputDirty = 0x00100000;
    hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
    const Words w = written();
    ASSERT_GE(w.size(), 1 + c.words.size());
    EXPECT_EQ(w[0], 0x54001408u);
    EXPECT_EQ(Words(w.begin() + 1, w.begin() + 1 + static_cast<std::ptrdiff_t>(c.words.size())), c.words);
    if (c.words.empty()) EXPECT_EQ(w.size(), 1u);
    // After a clear the refresh runs without the binding, once.
    rewind();
    hw_->dirty.outputDirty = 0;
    hw_->depthStencilRefreshPending = 1;
    hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
    EXPECT_EQ(written(), Words(w.begin() + 1, w.end()));
    EXPECT_EQ(hw_->depthStencilRefreshPending, 0);
    rewind();
    hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
    EXPECT_TRUE(written().empty());
  }
  hw_->depthStencilView = nullptr;
}

// A separate stencil view of the depth view's own stencil surface is
// refreshed with the depth view; a stencil view of another surface gets its
// own refresh: its pending stencil clear (bit 5, the clear byte in bits
// 8-15 of 7:4).
TEST_F(HwRenderTargetsTest, AStencilViewOfAnotherSurfaceIsRefreshedOnItsOwn) {
  CilResource depthSurface = {}, ownStencil = {}, otherStencil = {};
  CilSubresource depthSub = {}, ownSub = {}, otherSub = {};
  CilSliceRecord depthSlice = {}, ownSlice = {}, otherSlice = {};
  CilDepthGroup group = {};
  depthSurface.usage = kCilUsageDepth;
  depthSurface.depthGroup = &group;
  group.stencil = &ownStencil;
  ownStencil.usage = otherStencil.usage = kCilUsageStencil;
  CilResource* surfaces[3] = {&depthSurface, &ownStencil, &otherStencil};
  CilSubresource* subs[3] = {&depthSub, &ownSub, &otherSub};
  CilSliceRecord* slices[3] = {&depthSlice, &ownSlice, &otherSlice};
  for (int i = 0; i < 3; ++i) {
    surfaces[i]->mipLevels = surfaces[i]->subresourceCount = 1;
    surfaces[i]->subresources = subs[i];
    subs[i]->slices = slices[i];
    subs[i]->sliceCount = 1;
  }
  ownSlice.clearFlags = otherSlice.clearFlags = 0x1;
  ownSlice.clearValues[0] = 0x11111111;
  otherSlice.clearValues[0] = 0x22222222;
  CilViewDesc depth = {}, stencil = {};
  depth.resource = &depthSurface;
  depth.dimension = stencil.dimension = 3;
  depth.sliceCount = stencil.sliceCount = 1;
  hw_->device.settings.ZTGDW_ZAutoClear = 0;
  hw_->device.settings.ZTGDW_SAutoClear = 1;
  hw_->depthStencilView = &depth;
  hw_->stencilView = &stencil;
  hw_->separateStencil = 1;
  struct Case {
    CilResource* stencilSurface;
    Words values;  // value and mask of each 0x25001C11 write
  };
  const Case cases[] = {{&ownStencil, {0x1120, 0xFF20}}, {&otherStencil, {0x1120, 0xFF20, 0x2220, 0xFF20}}};
  for (const Case& c : cases) {
    rewind();
    stencil.resource = c.stencilSurface;
    hw_->dirty.outputDirty = 0;
    hw_->depthStencilRefreshPending = 1;
    hwEmitRenderTargets(gc_, hw_, &hw_->dirty);
    const Words w = written();
    Words values;
    for (size_t i = 0; i + 2 < w.size(); ++i)
      if (w[i] == 0x25001C11u) values.insert(values.end(), {w[i + 1], w[i + 2]});
    EXPECT_EQ(values, c.values) << (c.stencilSurface == &ownStencil ? "own" : "other");
  }
  hw_->depthStencilView = hw_->stencilView = nullptr;
}

TEST_F(HwRenderTargetsTest, TheOutputStateClearsItsDirtyWordsAfterEmitting) {
  hw_->colorTargetMask = 0x1;
  hw_->colorTargetViews[0] = &view_;
  hw_->dirty.outputDirty = 0x10000;
  hw_->dirty.renderTargetDirty = 0x101;
  std::memset(gc_->fragment.colorMasks[0], 1, 4);
  hw_->outputStateIndex = kHwNoOutputState;
  hwEmitOutputState(gc_, hw_);
  EXPECT_EQ(hw_->dirty.outputDirty, 0u);
  EXPECT_EQ(hw_->dirty.renderTargetDirty, 0u);
  const Words w = written();
  ASSERT_GE(w.size(), 34u + 3u + 9u + 3u);
  const Words masks(w.begin() + 34, w.begin() + 37);
  EXPECT_EQ(masks, (Words{0x250058A5, 0x3C00, 0x3C00}));
  EXPECT_EQ(Words(w.end() - 3, w.end()), (Words{0x250059A5, 0, 0x80000})) << "write bit of target 0 last";
}

}  // namespace
}  // namespace zticd
