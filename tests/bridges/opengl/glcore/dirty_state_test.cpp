/*
 * Checks the dirty-state words that record which GL state has changed, kept twice per
 * GcDirtyState: once in the gl side and once in the sw side. Word 0 of a side is a summary, so a
 * consumer can look there first and then only at the words it names; lights and texture units add
 * a further level below that. Each test starts from cleanState, marks bits through a helper or
 * writes a word directly, and compares the detail word and its summaries with exact values.
 * gcDirtySummaryConsistent then serves as a cross-check over both sides. The last tests cover
 * marking everything, where the result must stop at the clip planes and lights that exist.
 */
#include "glcore/dirty_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace zticd {
namespace {

// Gives every test a state in which all bits are zero because gcClearDirty made them so. A field
// the clear forgot would still hold 0xA5A5A5A5 and fail the first exact comparison that reads it.
// Filling the object with raw bytes requires GcDirtyState to stay trivially copyable, so it must
// not gain members such as containers.
GcDirtyState cleanState() {
  GcDirtyState s;
  std::memset(&s, 0xA5, sizeof(s));  // garbage first, so clearing is exercised
  gcClearDirty(s);
  return s;
}

// Runs each sample on both sides with a fresh state, so nothing carries over from one case to the
// next. Words 5 and 7 are left out here because they have tests of their own further down.
TEST(DirtyState, WordBitsCarryTheirSummaryBit) {
  struct Case {
    int word;
    uint32_t bits;
  } cases[] = {
      {1, kGcDirty1Viewport}, {1, kGcDirty1FragmentColorClamp}, {2, kGcDirty2SplitBatchPrimitive},
      {3, kGcDirty3MultisampleGroup}, {4, kGcDirty4ColorMaterialEnable}, {6, 1u << 5},
      {8, kGcDirty8FragmentShaderAtiBinding},
  };
  for (const Case& c : cases) {
    for (bool software : {false, true}) {
      GcDirtyState s = cleanState();
      // This has to be a reference into s: the mark must land in the state that the consistency
      // check reads afterwards.
      GcDirtySide& side = software ? s.sw : s.gl;
      gcDirtyMark(side, c.word, c.bits);
      EXPECT_EQ(side.words[c.word], c.bits) << "word " << c.word;
      // Compared for equality rather than tested for one bit, so a mark that also raised an
      // unrelated summary bit fails. For word 4 the summary must be exactly 0x10.
      EXPECT_EQ(side.words[0], 1u << c.word) << "word " << c.word;
      const GcDirtySide& other = software ? s.gl : s.sw;
      EXPECT_EQ(other.words[0], 0u) << "the other side stays clean";
      EXPECT_TRUE(gcDirtySummaryConsistent(s));
    }
  }
}

// Word 7 is exercised on the software side only. Its summary follows the general rule, 1 << 7 =
// 0x80.
TEST(DirtyState, SoftwareWordSevenSummaryIs0x80) {
  GcDirtyState s = cleanState();
  gcDirtyMark(s.sw, 7, kGcSwDirty7PixelZoom);
  EXPECT_EQ(s.sw.words[7], kGcSwDirty7PixelZoom);
  EXPECT_EQ(s.sw.words[0], 0x80u);
}

// A light mark travels up three levels. The diffuse bit 0x4 goes into light word 3, word 5 gets 1
// << 3 = 0x8 to name the light, and word 0 gets 1 << 5 = 0x20 to name word 5. If either upper step
// were missing, a reader going down from word 0 would not find the change.
TEST(DirtyState, LightThreeDiffuseSetsLightWordWordFiveAndSummary) {
  GcDirtyState s = cleanState();
  gcDirtyMarkLight(s.gl, 3, kGcDirtyLightDiffuse);
  EXPECT_EQ(s.gl.lightWords[3], 0x4u);
  EXPECT_EQ(s.gl.words[5], 0x8u);
  EXPECT_EQ(s.gl.words[0], 0x20u);
  // The other light words must stay zero, which catches a helper that writes to the wrong index or
  // to several lights.
  for (int i = 0; i < kGcDirtyLights; ++i) {
    if (i != 3) {
      EXPECT_EQ(s.gl.lightWords[i], 0u);
    }
  }
  EXPECT_TRUE(gcDirtySummaryConsistent(s));
}

// A unit has two detail words, and a mark in either one sets the same bit of unitMask. Unit 47 is
// the highest unit marked one by one here, and unit 2 uses the second word.
TEST(DirtyState, UnitWordsSetUnitMaskAndSummary) {
  GcDirtyState s = cleanState();
  gcDirtyMarkUnit(s.gl, 47, 0, kGcDirtyUnitTexGenQ);
  gcDirtyMarkUnit(s.gl, 2, 1, 0x4);
  EXPECT_EQ(s.gl.unitWords[47][0], kGcDirtyUnitTexGenQ);
  EXPECT_EQ(s.gl.unitWords[2][1], 0x4u);
  // The shifts start from a 64-bit one because bit 47 does not fit in 32 bits; a plain 1u << 47
  // would be undefined.
  EXPECT_EQ(s.gl.unitMask, (uint64_t{1} << 47) | (uint64_t{1} << 2));
  // Two units were marked but word 0 holds a single bit for all of them, so unitMask is what tells
  // the units apart.
  EXPECT_EQ(s.gl.words[0], kGcDirty0Units);
  EXPECT_TRUE(gcDirtySummaryConsistent(s));
}

// Word 6 is split in two halves: equations start at bit 0 and enables at bit 16. Equation 4
// therefore gives bit 4, and enable 1 gives bit 16 + 1 = 17. Both halves share the one summary bit
// 1 << 6.
TEST(DirtyState, ClipPlaneEquationAndEnableBits) {
  GcDirtyState s = cleanState();
  gcDirtyMarkClipPlane(s.gl, 4);
  gcDirtyMarkClipEnable(s.gl, 1);
  EXPECT_EQ(s.gl.words[6], (1u << 4) | (1u << 17));
  EXPECT_EQ(s.gl.words[0], 1u << 6);
}

// The matrix mask sits in GcDirtyState itself, not in a side, which is why the helper takes the
// whole state. Word 8 only says that some program matrix changed; the mask says which, here 1 << 5
// for matrix 5.
TEST(DirtyState, ProgramMatrixUsesMaskAndWordEight) {
  GcDirtyState s = cleanState();
  gcDirtyMarkProgramMatrix(s, 5);
  EXPECT_EQ(s.programMatrixMask, 1u << 5);
  EXPECT_EQ(s.gl.words[8], kGcDirty8ProgramMatrices);
  EXPECT_EQ(s.gl.words[0], 1u << 8);
  EXPECT_TRUE(gcDirtySummaryConsistent(s));
}

// Proves that the consistency check can fail, since the other tests only expect it to pass. Each
// case writes a detail word directly and so skips the helper that would have raised the summaries:
// a plain word on the gl side, a light word on the sw side, and a second unit word on the gl side.
TEST(DirtyState, SummaryCheckCatchesAMissingSummaryBit) {
  GcDirtyState s = cleanState();
  s.gl.words[3] = kGcDirty3Hints;  // written without its summary
  EXPECT_FALSE(gcDirtySummaryConsistent(s));
  // Start again from a clean state, or the earlier unsummarised bit would make the next check fail
  // by itself and hide what is being tested.
  s = cleanState();
  s.sw.lightWords[6] = kGcDirtyLightPosition;
  EXPECT_FALSE(gcDirtySummaryConsistent(s));
  s = cleanState();
  s.gl.unitWords[9][1] = 1;
  EXPECT_FALSE(gcDirtySummaryConsistent(s));
}

// Marking everything fills the words with ones except word 6, which is cut to the number of clip
// planes in both halves. One plane gives bit 0 and bit 16, 0x00010001; six planes give 0x3F in
// each half, 0x003F003F. The light count is left to its default here, and light word 7 is still
// expected to be full.
TEST(DirtyState, MarkAllLimitsWordSixToExistingClipPlanes) {
  struct Case {
    int planes;
    uint32_t word6;
  } cases[] = {{0, 0u}, {1, 0x00010001u}, {6, 0x003F003Fu}};
  for (const Case& c : cases) {
    GcDirtyState s = cleanState();
    gcMarkAllStateDirty(s, c.planes);
    for (const GcDirtySide* side : {&s.gl, &s.sw}) {
      EXPECT_EQ(side->words[6], c.word6) << c.planes << " planes";
      EXPECT_EQ(side->words[0], 0xFFFFFFFFu);
      EXPECT_EQ(side->words[7], 0xFFFFFFFFu);
      // Forty-eight units exist, so the mask must have bits 0 to 47 set and nothing above; unlike
      // the 32-bit words it is not all ones.
      EXPECT_EQ(side->unitMask, (uint64_t{1} << 48) - 1);
      EXPECT_EQ(side->unitWords[47][1], 0xFFFFFFFFu);
      EXPECT_EQ(side->lightWords[7], 0xFFFFFFFFu);
    }
    // With zero planes, word 6 is empty while word 0 still has bit 6 set, and the check must
    // accept that. The rule runs one way: a set detail bit needs its summary, but a summary bit
    // may stand over an empty word.
    EXPECT_TRUE(gcDirtySummaryConsistent(s));
    gcClearDirty(s);
    // The masks are 64 bits wide, so the whole expression widens to 64 bits and one comparison
    // shows that the summaries, unit masks and matrix mask are all zero.
    EXPECT_EQ(s.gl.words[0] | s.sw.words[0] | s.gl.unitMask | s.sw.unitMask | s.programMatrixMask, 0u);
  }
}

// Every bit by its literal value, transcribed from the table of the
// dirty-state words (the names are the table's "what changed"),
// and the summary bit each one brings along: word k sets bit 1 << k of word
// 0, software word 7 sets 0x80 of software word 0, a unit word sets 0x200
// and the unit's mask bit, a light word sets bit i of word 5 (and 0x20).
TEST(DirtyState, EveryBitHasItsLiteralValueAndSummary) {
  // Negative markers cannot clash with a real word index. They select the helper to call in the
  // loop below, and must be handled before the general branch, which uses the value as an array
  // index.
  constexpr int kSw7 = -1, kUnit = -2, kLight = -3;
  struct Bit {
    int word;
    // The constant is what gets passed to the helpers and the literal is what the words are
    // compared with, so renumbering a constant in the header fails here even if helpers and
    // readers still agree with each other.
    uint32_t constant;
    uint32_t literal;
    const char* name;
  };
  const Bit bits[] = {
      {1, kGcDirty1Viewport, 0x1, "viewport"},
      {1, kGcDirty1DepthRange, 0x2, "depth range"},
      {1, kGcDirty1AlphaFunc, 0x4, "alpha function and reference"},
      {1, kGcDirty1AlphaTestEnable, 0x8, "alpha-test enable"},
      {1, kGcDirty1BlendColor, 0x10, "blend colour"},
      {1, kGcDirty1BlendFunc, 0x20, "blend factors"},
      {1, kGcDirty1BlendEquation, 0x40, "blend equations"},
      {1, kGcDirty1BlendEnables, 0x80, "blend enables of the 8 draw buffers"},
      {1, kGcDirty1LogicOp, 0x100, "logic op"},
      {1, kGcDirty1LogicOpInForce, 0x200, "logic-op-in-force flag"},
      {1, kGcDirty1ClearColor, 0x400, "clear colour and clear index"},
      {1, kGcDirty1ColorMasks, 0x800, "colour write masks and index mask (also set when the pending masks are committed)"},
      {1, kGcDirty1DitherEnable, 0x1000, "dither enable"},
      {1, kGcDirty1DepthFunc, 0x2000, "depth function"},
      {1, kGcDirty1DepthMask, 0x4000, "depth write mask, set when the pending masks are committed"},
      {1, kGcDirty1DepthTestEnable, 0x8000, "depth-test enable, set when the pending masks are committed"},
      {1, kGcDirty1ClearDepth, 0x10000, "clear depth"},
      {1, kGcDirty1StencilFrontFunc, 0x20000, "stencil front function, reference, value mask"},
      {1, kGcDirty1StencilFrontOp, 0x40000, "stencil front operations"},
      {1, kGcDirty1StencilBackFunc, 0x80000, "stencil back function, reference, value mask"},
      {1, kGcDirty1StencilBackOp, 0x100000, "stencil back operations"},
      {1, kGcDirty1StencilFrontWriteMask, 0x200000, "stencil front write mask"},
      {1, kGcDirty1StencilBackWriteMask, 0x400000, "stencil back write mask"},
      {1, kGcDirty1StencilTestEnable, 0x800000, "stencil-test enable"},
      {1, kGcDirty1ClearStencil, 0x1000000, "clear stencil value"},
      {1, kGcDirty1Scissor, 0x2000000, "scissor box"},
      {1, kGcDirty1ScissorTestEnable, 0x4000000, "scissor-test enable"},
      {1, kGcDirty1ClearAccum, 0x8000000, "accumulation clear colour"},
      {1, kGcDirty1DepthBounds, 0x10000000, "depth bounds"},
      {1, kGcDirty1DepthBoundsTestEnable, 0x20000000, "depth-bounds-test enable"},
      {1, kGcDirty1VertexColorClamp, 0x40000000, "vertex colour clamp"},
      {1, kGcDirty1FragmentColorClamp, 0x80000000, "fragment colour clamp"},
      {2, kGcDirty2FogColor, 0x1, "fog colour"},
      {2, kGcDirty2FogIndex, 0x2, "fog index"},
      {2, kGcDirty2FogDensity, 0x4, "fog density"},
      {2, kGcDirty2FogStart, 0x8, "fog start"},
      {2, kGcDirty2FogEnd, 0x10, "fog end"},
      {2, kGcDirty2FogMode, 0x20, "fog mode"},
      {2, kGcDirty2FogCoordSource, 0x40, "fog coordinate source"},
      {2, kGcDirty2FogEnable, 0x80, "fog enable"},
      {2, kGcDirty2FrontFace, 0x100, "front face"},
      {2, kGcDirty2CullFaceMode, 0x200, "cull face mode"},
      {2, kGcDirty2CullFaceEnable, 0x400, "cull-face enable"},
      {2, kGcDirty2PolygonMode, 0x800, "polygon mode"},
      {2, kGcDirty2PolygonOffset, 0x1000, "polygon offset factor and units"},
      {2, kGcDirty2PolygonOffsetPointEnable, 0x2000, "polygon offset point enable"},
      {2, kGcDirty2PolygonOffsetLineEnable, 0x4000, "polygon offset line enable"},
      {2, kGcDirty2PolygonOffsetFillEnable, 0x8000, "polygon offset fill enable, set when the pending masks are committed"},
      {2, kGcDirty2PolygonSmoothEnable, 0x10000, "polygon smooth enable"},
      {2, kGcDirty2PolygonStipple, 0x20000, "polygon stipple pattern"},
      {2, kGcDirty2PolygonStippleEnable, 0x40000, "polygon stipple enable"},
      {2, kGcDirty2LineWidth, 0x80000, "line width"},
      {2, kGcDirty2LineSmoothEnable, 0x100000, "line smooth enable"},
      {2, kGcDirty2LineStipple, 0x200000, "line stipple pattern and factor"},
      {2, kGcDirty2LineStippleInForce, 0x400000, "line stipple in force, set when the pending masks are committed"},
      {2, kGcDirty2PointSize, 0x800000, "point size"},
      {2, kGcDirty2PointSmoothEnable, 0x1000000, "point smooth enable"},
      {2, kGcDirty2PointSizeMin, 0x2000000, "minimum point size"},
      {2, kGcDirty2PointSizeMax, 0x4000000, "maximum point size"},
      {2, kGcDirty2PointFadeThreshold, 0x8000000, "point fade threshold"},
      {2, kGcDirty2PointDistanceAttenuation, 0x10000000, "point distance attenuation"},
      {2, kGcDirty2PointSpriteEnable, 0x20000000, "point sprite enable"},
      {2, kGcDirty2PointSpriteOrigin, 0x40000000, "point sprite coordinate origin"},
      {2, kGcDirty2SplitBatchPrimitive, 0x80000000, "primitive mode of a split immediate batch changed"},
      {3, kGcDirty3RenderMode, 0x1, "render mode changed"},
      {3, kGcDirty3Modelview, 0x2, "modelview matrix"},
      {3, kGcDirty3Projection, 0x4, "projection matrix"},
      {3, kGcDirty3NormalizeEnable, 0x8, "normalize enable"},
      {3, kGcDirty3RescaleNormalEnable, 0x10, "rescale-normal enable"},
      {3, kGcDirty3SampleCoverage, 0x20, "sample coverage value and invert"},
      {3, kGcDirty3MultisampleEnable, 0x40, "multisample enable (GL_MULTISAMPLE sets 0x3C0)"},
      {3, kGcDirty3SampleAlphaToCoverage, 0x80, "sample alpha to coverage"},
      {3, kGcDirty3SampleAlphaToOne, 0x100, "sample alpha to one"},
      {3, kGcDirty3SampleCoverageEnable, 0x200, "sample coverage enable"},
      {3, kGcDirty3Map1Enables, 0x400, "one-dimensional evaluator map enables"},
      {3, kGcDirty3Map2Enables, 0x800, "two-dimensional evaluator map enables"},
      {3, kGcDirty3AutoNormal, 0x1000, "auto normal"},
      {3, kGcDirty3ColorSum, 0x2000, "colour sum"},
      {3, kGcDirty3Hints, 0x4000, "hints"},
      {3, kGcDirty3RasterizerDiscard, 0x8000, "rasterizer discard"},
      {3, kGcDirty3FramebufferSrgb, 0x10000, "framebuffer sRGB"},
      {4, kGcDirty4ShadeModel, 0x1, "shade model"},
      {4, kGcDirty4LightingEnable, 0x2, "lighting enable"},
      {4, kGcDirty4LightModelAmbient, 0x4, "light-model ambient"},
      {4, kGcDirty4LightModelLocalViewer, 0x8, "light-model local viewer"},
      {4, kGcDirty4LightModelTwoSide, 0x10, "light-model two side"},
      {4, kGcDirty4LightModelColorControl, 0x20, "light-model colour control"},
      {4, kGcDirty4FrontColorIndexes, 0x40, "front material colour indexes"},
      {4, kGcDirty4FrontEmission, 0x80, "front material emission"},
      {4, kGcDirty4FrontSpecular, 0x100, "front material specular"},
      {4, kGcDirty4FrontShininess, 0x200, "front material shininess"},
      {4, kGcDirty4FrontAmbient, 0x400, "front material ambient"},
      {4, kGcDirty4FrontDiffuse, 0x800, "front material diffuse"},
      {4, kGcDirty4BackColorIndexes, 0x1000, "back material colour indexes"},
      {4, kGcDirty4BackEmission, 0x2000, "back material emission"},
      {4, kGcDirty4BackSpecular, 0x4000, "back material specular"},
      {4, kGcDirty4BackShininess, 0x8000, "back material shininess"},
      {4, kGcDirty4BackAmbient, 0x10000, "back material ambient"},
      {4, kGcDirty4BackDiffuse, 0x20000, "back material diffuse"},
      {4, kGcDirty4ColorMaterial, 0x40000, "colour-material face and mode"},
      {4, kGcDirty4ColorMaterialEnable, 0x80000, "colour-material enable"},
      {8, kGcDirty8VertexProgramEnable, 0x1, "ARB vertex program enable"},
      {8, kGcDirty8VertexProgramPointSize, 0x2, "vertex program point size"},
      {8, kGcDirty8VertexProgramTwoSide, 0x4, "vertex program two side"},
      {8, kGcDirty8FragmentProgramEnable, 0x8, "ARB fragment program enable"},
      {8, kGcDirty8ProgramMatrices, 0x400, "program matrices, details in the program-matrix dirty mask"},
      {8, kGcDirty8VertexShaderExtEnable, 0x800, "EXT vertex shader enable"},
      {8, kGcDirty8VertexShaderExtBinding, 0x1000, "EXT vertex shader binding; also set when the ARB vertex program is disabled"},
      {8, kGcDirty8FragmentShaderAtiEnable, 0x2000, "ATI fragment shader enable"},
      {8, kGcDirty8FragmentShaderAtiBinding, 0x4000, "ATI fragment shader binding; also set when the ARB fragment program is disabled"},
      {kSw7, kGcSwDirty7DrawBuffer, 0x1, "draw buffer selection"},
      {kSw7, kGcSwDirty7ReadBuffer, 0x2, "read buffer selection"},
      {kSw7, kGcSwDirty7PixelStore, 0x4, "pixel store parameters"},
      {kSw7, kGcSwDirty7PixelTransfer, 0x8, "pixel transfer parameters and pixel maps"},
      {kSw7, kGcSwDirty7PixelZoom, 0x10, "pixel zoom"},
      {kSw7, kGcSwDirty7ColorTableEnable, 0x20, "colour table enable"},
      {kSw7, kGcSwDirty7PostConvolutionColorTableEnable, 0x40, "post-convolution colour table enable"},
      {kSw7, kGcSwDirty7PostColorMatrixColorTableEnable, 0x80, "post-colour-matrix colour table enable"},
      {kSw7, kGcSwDirty7Convolution1DEnable, 0x100, "convolution 1D enable"},
      {kSw7, kGcSwDirty7Convolution2DEnable, 0x200, "convolution 2D enable"},
      {kSw7, kGcSwDirty7Separable2DEnable, 0x400, "separable 2D enable"},
      {kSw7, kGcSwDirty7HistogramEnable, 0x800, "histogram enable"},
      {kSw7, kGcSwDirty7MinmaxEnable, 0x1000, "minmax enable"},
      {kUnit, kGcDirtyUnitTargetEnable, 0x1, "enabled target kind of the unit changed"},
      {kUnit, kGcDirtyUnitTextureMatrix, 0x8, "texture matrix of the unit"},
      {kUnit, kGcDirtyUnitTexGenS, 0x20, "texgen S enable"},
      {kUnit, kGcDirtyUnitTexGenT, 0x40, "texgen T enable"},
      {kUnit, kGcDirtyUnitTexGenR, 0x80, "texgen R enable"},
      {kUnit, kGcDirtyUnitTexGenQ, 0x100, "texgen Q enable"},
      {kLight, kGcDirtyLightEnable, 0x1, "kGcDirtyLightEnable"},
      {kLight, kGcDirtyLightAmbient, 0x2, "kGcDirtyLightAmbient"},
      {kLight, kGcDirtyLightDiffuse, 0x4, "kGcDirtyLightDiffuse"},
      {kLight, kGcDirtyLightSpecular, 0x8, "kGcDirtyLightSpecular"},
      {kLight, kGcDirtyLightPosition, 0x10, "kGcDirtyLightPosition"},
      {kLight, kGcDirtyLightConstantAttenuation, 0x20, "kGcDirtyLightConstantAttenuation"},
      {kLight, kGcDirtyLightLinearAttenuation, 0x40, "kGcDirtyLightLinearAttenuation"},
      {kLight, kGcDirtyLightQuadraticAttenuation, 0x80, "kGcDirtyLightQuadraticAttenuation"},
      {kLight, kGcDirtyLightSpotDirection, 0x100, "kGcDirtyLightSpotDirection"},
      {kLight, kGcDirtyLightSpotExponent, 0x200, "kGcDirtyLightSpotExponent"},
      {kLight, kGcDirtyLightSpotCutoff, 0x400, "kGcDirtyLightSpotCutoff"},
  };
  // The rows add up as 32 + 32 + 17 + 20 + 9 for words 1, 2, 3, 4 and 8, then 13 software, 6 unit
  // and 11 light bits. The assertion stops a row from being dropped unnoticed; a new constant
  // needs both a new row and a higher number here.
  static_assert(sizeof(bits) / sizeof(bits[0]) == 140, "every named bit");
  for (const Bit& b : bits) {
    // Adds the row's name to any failure in this pass of the loop, since the expressions alone
    // would not show which of the rows broke.
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.constant, b.literal);
    GcDirtyState s = cleanState();
    if (b.word == kSw7) {
      gcDirtyMark(s.sw, 7, b.constant);
      EXPECT_EQ(s.sw.words[7], b.literal);
      EXPECT_EQ(s.sw.words[0], 0x80u);
    } else if (b.word == kUnit) {
      // Unit 5 is an arbitrary pick; its mask bit is 1 << 5 = 0x20, and word 0 shows the shared
      // unit bit 0x200.
      gcDirtyMarkUnit(s.gl, 5, 0, b.constant);
      EXPECT_EQ(s.gl.unitWords[5][0], b.literal);
      EXPECT_EQ(s.gl.unitMask, uint64_t{0x20});
      EXPECT_EQ(s.gl.words[0], 0x200u);
    } else if (b.word == kLight) {
      // Light 2 gives 1 << 2 = 0x4 in word 5, whatever the bit inside the light word is.
      gcDirtyMarkLight(s.gl, 2, b.constant);
      EXPECT_EQ(s.gl.lightWords[2], b.literal);
      EXPECT_EQ(s.gl.words[5], 0x4u);
      EXPECT_EQ(s.gl.words[0], 0x20u);
    } else {
      gcDirtyMark(s.gl, b.word, b.constant);
      EXPECT_EQ(s.gl.words[b.word], b.literal);
      EXPECT_EQ(s.gl.words[0], 1u << b.word);
    }
    EXPECT_TRUE(gcDirtySummaryConsistent(s));
  }
  // The multisample enable marks four bits at once; the units' summary bit is
  // 0x200; the clip-plane enables start at bit 16 of word 6.
  EXPECT_EQ(kGcDirty3MultisampleGroup, 0x3C0u);
  EXPECT_EQ(kGcDirty0Units, 0x200u);
  // The marks below build up in this one state without a clear in between, so the later
  // expectations include the earlier bits.
  GcDirtyState s = cleanState();
  gcDirtyMarkClipEnable(s.gl, 3);
  gcDirtyMarkClipPlane(s.gl, 5);
  // Enable 3 lands on bit 16 + 3 = 19 and equation 5 on bit 5.
  EXPECT_EQ(s.gl.words[6], (1u << 19) | (1u << 5));
  EXPECT_EQ(s.gl.words[0], 0x40u);
  gcDirtyMarkProgramMatrix(s, 7);
  EXPECT_EQ(s.programMatrixMask, 0x80u);
  EXPECT_EQ(s.gl.words[8], 0x400u);
  // 0x140 is 0x40 for word 6 from the clip marks plus 0x100 for word 8 from the matrix mark: a new
  // mark adds to the summary and does not replace it.
  EXPECT_EQ(s.gl.words[0], 0x140u);
}


// Word 5 carries one bit per light word: marking everything marks only the
// lights that exist, and a light count beyond the eight light words never
// marks a bit without a word behind it.
TEST(DirtyState, MarkAllLimitsWordFiveToExistingLights) {
  struct Case {
    int lights;
    uint32_t word5;
    int wordsMarked;
  } cases[] = {{0, 0x0u, 0}, {3, 0x7u, 3}, {8, 0xFFu, 8}, {32, 0xFFu, 8}, {-1, 0x0u, 0}};
  for (const Case& c : cases) {
    GcDirtyState s = cleanState();
    // The plane count stays fixed at six so that the light count is the only thing that varies
    // between cases.
    gcMarkAllStateDirty(s, 6, c.lights);
    for (const GcDirtySide* side : {&s.gl, &s.sw}) {
      EXPECT_EQ(side->words[5], c.word5) << c.lights << " lights";
      // Light words past the limit must be zero, not just absent from word 5; a set bit there
      // without its word 5 bit would break the summary rule.
      for (int i = 0; i < 8; ++i)
        EXPECT_EQ(side->lightWords[i], i < c.wordsMarked ? 0xFFFFFFFFu : 0u) << c.lights << " lights, word " << i;
      // The neighbouring word 4 stays full even with no lights, so the limit applies to the
      // per-light state and not to lighting state as a whole.
      EXPECT_EQ(side->words[4], 0xFFFFFFFFu);
    }
    EXPECT_TRUE(gcDirtySummaryConsistent(s));
  }
}

}  // namespace
}  // namespace zticd
