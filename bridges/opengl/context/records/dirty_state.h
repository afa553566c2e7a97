// Dirty-state words of a GL context. Every state setter records what it
// changed here; state validation turns the marked groups into derived state
// and back-end calls before the next draw, clear or pixel operation, and is
// the only code that clears the words.
//
// Summary rule: a bit of word k (1..8) always comes with bit 1 << k of word 0
// on the same side (GL or software). A texture unit's words set bit 0x200 of
// word 0 and the unit's bit in the side's unit mask; a light's word sets bit i
// of word 5 (which in turn sets 0x20 in word 0).
// The records the GL context holds; the functions are declared in
// "glcore/dirty_state.h".
#pragma once

#include <cstdint>

namespace zticd {

constexpr int kGcDirtyWordCount = 9;
constexpr int kGcDirtyTextureUnits = 48;
constexpr int kGcDirtyLights = 8;
constexpr int kGcDirtyClipPlanes = 6;

// Word 0: summary bits.
constexpr uint32_t kGcDirty0Units = 0x200;

// Word 1: viewport, per-fragment and framebuffer-write state.
constexpr uint32_t kGcDirty1Viewport = 0x1;
constexpr uint32_t kGcDirty1DepthRange = 0x2;
constexpr uint32_t kGcDirty1AlphaFunc = 0x4;
constexpr uint32_t kGcDirty1AlphaTestEnable = 0x8;
constexpr uint32_t kGcDirty1BlendColor = 0x10;
constexpr uint32_t kGcDirty1BlendFunc = 0x20;
constexpr uint32_t kGcDirty1BlendEquation = 0x40;
constexpr uint32_t kGcDirty1BlendEnables = 0x80;
constexpr uint32_t kGcDirty1LogicOp = 0x100;
constexpr uint32_t kGcDirty1LogicOpInForce = 0x200;
constexpr uint32_t kGcDirty1ClearColor = 0x400;
constexpr uint32_t kGcDirty1ColorMasks = 0x800;
constexpr uint32_t kGcDirty1DitherEnable = 0x1000;
constexpr uint32_t kGcDirty1DepthFunc = 0x2000;
constexpr uint32_t kGcDirty1DepthMask = 0x4000;
constexpr uint32_t kGcDirty1DepthTestEnable = 0x8000;
constexpr uint32_t kGcDirty1ClearDepth = 0x10000;
constexpr uint32_t kGcDirty1StencilFrontFunc = 0x20000;
constexpr uint32_t kGcDirty1StencilFrontOp = 0x40000;
constexpr uint32_t kGcDirty1StencilBackFunc = 0x80000;
constexpr uint32_t kGcDirty1StencilBackOp = 0x100000;
constexpr uint32_t kGcDirty1StencilFrontWriteMask = 0x200000;
constexpr uint32_t kGcDirty1StencilBackWriteMask = 0x400000;
constexpr uint32_t kGcDirty1StencilTestEnable = 0x800000;
constexpr uint32_t kGcDirty1ClearStencil = 0x1000000;
constexpr uint32_t kGcDirty1Scissor = 0x2000000;
constexpr uint32_t kGcDirty1ScissorTestEnable = 0x4000000;
constexpr uint32_t kGcDirty1ClearAccum = 0x8000000;
constexpr uint32_t kGcDirty1DepthBounds = 0x10000000;
constexpr uint32_t kGcDirty1DepthBoundsTestEnable = 0x20000000;
constexpr uint32_t kGcDirty1VertexColorClamp = 0x40000000;
constexpr uint32_t kGcDirty1FragmentColorClamp = 0x80000000;

// Word 2: fog, polygon, line and point state.
constexpr uint32_t kGcDirty2FogColor = 0x1;
constexpr uint32_t kGcDirty2FogIndex = 0x2;
constexpr uint32_t kGcDirty2FogDensity = 0x4;
constexpr uint32_t kGcDirty2FogStart = 0x8;
constexpr uint32_t kGcDirty2FogEnd = 0x10;
constexpr uint32_t kGcDirty2FogMode = 0x20;
constexpr uint32_t kGcDirty2FogCoordSource = 0x40;
constexpr uint32_t kGcDirty2FogEnable = 0x80;
constexpr uint32_t kGcDirty2FrontFace = 0x100;
constexpr uint32_t kGcDirty2CullFaceMode = 0x200;
constexpr uint32_t kGcDirty2CullFaceEnable = 0x400;
constexpr uint32_t kGcDirty2PolygonMode = 0x800;
constexpr uint32_t kGcDirty2PolygonOffset = 0x1000;
constexpr uint32_t kGcDirty2PolygonOffsetPointEnable = 0x2000;
constexpr uint32_t kGcDirty2PolygonOffsetLineEnable = 0x4000;
constexpr uint32_t kGcDirty2PolygonOffsetFillEnable = 0x8000;
constexpr uint32_t kGcDirty2PolygonSmoothEnable = 0x10000;
constexpr uint32_t kGcDirty2PolygonStipple = 0x20000;
constexpr uint32_t kGcDirty2PolygonStippleEnable = 0x40000;
constexpr uint32_t kGcDirty2LineWidth = 0x80000;
constexpr uint32_t kGcDirty2LineSmoothEnable = 0x100000;
constexpr uint32_t kGcDirty2LineStipple = 0x200000;
constexpr uint32_t kGcDirty2LineStippleInForce = 0x400000;
constexpr uint32_t kGcDirty2PointSize = 0x800000;
constexpr uint32_t kGcDirty2PointSmoothEnable = 0x1000000;
constexpr uint32_t kGcDirty2PointSizeMin = 0x2000000;
constexpr uint32_t kGcDirty2PointSizeMax = 0x4000000;
constexpr uint32_t kGcDirty2PointFadeThreshold = 0x8000000;
constexpr uint32_t kGcDirty2PointDistanceAttenuation = 0x10000000;
constexpr uint32_t kGcDirty2PointSpriteEnable = 0x20000000;
constexpr uint32_t kGcDirty2PointSpriteOrigin = 0x40000000;
constexpr uint32_t kGcDirty2SplitBatchPrimitive = 0x80000000;

// Word 3: render mode, matrices, multisample, evaluators, hints.
constexpr uint32_t kGcDirty3RenderMode = 0x1;
constexpr uint32_t kGcDirty3Modelview = 0x2;
constexpr uint32_t kGcDirty3Projection = 0x4;
constexpr uint32_t kGcDirty3NormalizeEnable = 0x8;
constexpr uint32_t kGcDirty3RescaleNormalEnable = 0x10;
constexpr uint32_t kGcDirty3SampleCoverage = 0x20;
constexpr uint32_t kGcDirty3MultisampleEnable = 0x40;
constexpr uint32_t kGcDirty3SampleAlphaToCoverage = 0x80;
constexpr uint32_t kGcDirty3SampleAlphaToOne = 0x100;
constexpr uint32_t kGcDirty3SampleCoverageEnable = 0x200;
constexpr uint32_t kGcDirty3Map1Enables = 0x400;
constexpr uint32_t kGcDirty3Map2Enables = 0x800;
constexpr uint32_t kGcDirty3AutoNormal = 0x1000;
constexpr uint32_t kGcDirty3ColorSum = 0x2000;
constexpr uint32_t kGcDirty3Hints = 0x4000;
constexpr uint32_t kGcDirty3RasterizerDiscard = 0x8000;
constexpr uint32_t kGcDirty3FramebufferSrgb = 0x10000;
// GL_MULTISAMPLE marks the multisample enable and the three sample enables.
constexpr uint32_t kGcDirty3MultisampleGroup = 0x3C0;

// Word 4: shading, lighting model and material.
constexpr uint32_t kGcDirty4ShadeModel = 0x1;
constexpr uint32_t kGcDirty4LightingEnable = 0x2;
constexpr uint32_t kGcDirty4LightModelAmbient = 0x4;
constexpr uint32_t kGcDirty4LightModelLocalViewer = 0x8;
constexpr uint32_t kGcDirty4LightModelTwoSide = 0x10;
constexpr uint32_t kGcDirty4LightModelColorControl = 0x20;
constexpr uint32_t kGcDirty4FrontColorIndexes = 0x40;
constexpr uint32_t kGcDirty4FrontEmission = 0x80;
constexpr uint32_t kGcDirty4FrontSpecular = 0x100;
constexpr uint32_t kGcDirty4FrontShininess = 0x200;
constexpr uint32_t kGcDirty4FrontAmbient = 0x400;
constexpr uint32_t kGcDirty4FrontDiffuse = 0x800;
constexpr uint32_t kGcDirty4BackColorIndexes = 0x1000;
constexpr uint32_t kGcDirty4BackEmission = 0x2000;
constexpr uint32_t kGcDirty4BackSpecular = 0x4000;
constexpr uint32_t kGcDirty4BackShininess = 0x8000;
constexpr uint32_t kGcDirty4BackAmbient = 0x10000;
constexpr uint32_t kGcDirty4BackDiffuse = 0x20000;
constexpr uint32_t kGcDirty4ColorMaterial = 0x40000;
constexpr uint32_t kGcDirty4ColorMaterialEnable = 0x80000;

// Word 5: bit i summarises light i's own word.
// Word 6: bit i the equation of clip plane i, bit 16 + i its enable.
constexpr uint32_t kGcDirty6ClipEnableShift = 16;
// Word 7 carries no bit of the GL state setters.

// Word 8: programmable stages.
constexpr uint32_t kGcDirty8VertexProgramEnable = 0x1;
constexpr uint32_t kGcDirty8VertexProgramPointSize = 0x2;
constexpr uint32_t kGcDirty8VertexProgramTwoSide = 0x4;
constexpr uint32_t kGcDirty8FragmentProgramEnable = 0x8;
constexpr uint32_t kGcDirty8ProgramMatrices = 0x400;
constexpr uint32_t kGcDirty8VertexShaderExtEnable = 0x800;
constexpr uint32_t kGcDirty8VertexShaderExtBinding = 0x1000;
constexpr uint32_t kGcDirty8FragmentShaderAtiEnable = 0x2000;
constexpr uint32_t kGcDirty8FragmentShaderAtiBinding = 0x4000;

// Software word 7: pixel path state.
constexpr uint32_t kGcSwDirty7DrawBuffer = 0x1;
constexpr uint32_t kGcSwDirty7ReadBuffer = 0x2;
constexpr uint32_t kGcSwDirty7PixelStore = 0x4;
constexpr uint32_t kGcSwDirty7PixelTransfer = 0x8;
constexpr uint32_t kGcSwDirty7PixelZoom = 0x10;
constexpr uint32_t kGcSwDirty7ColorTableEnable = 0x20;
constexpr uint32_t kGcSwDirty7PostConvolutionColorTableEnable = 0x40;
constexpr uint32_t kGcSwDirty7PostColorMatrixColorTableEnable = 0x80;
constexpr uint32_t kGcSwDirty7Convolution1DEnable = 0x100;
constexpr uint32_t kGcSwDirty7Convolution2DEnable = 0x200;
constexpr uint32_t kGcSwDirty7Separable2DEnable = 0x400;
constexpr uint32_t kGcSwDirty7HistogramEnable = 0x800;
constexpr uint32_t kGcSwDirty7MinmaxEnable = 0x1000;

// First word of a texture unit.
constexpr uint32_t kGcDirtyUnitTargetEnable = 0x1;
constexpr uint32_t kGcDirtyUnitTextureMatrix = 0x8;
constexpr uint32_t kGcDirtyUnitTexGenS = 0x20;
constexpr uint32_t kGcDirtyUnitTexGenT = 0x40;
constexpr uint32_t kGcDirtyUnitTexGenR = 0x80;
constexpr uint32_t kGcDirtyUnitTexGenQ = 0x100;

// Light word bits.
constexpr uint32_t kGcDirtyLightEnable = 0x1;
constexpr uint32_t kGcDirtyLightAmbient = 0x2;
constexpr uint32_t kGcDirtyLightDiffuse = 0x4;
constexpr uint32_t kGcDirtyLightSpecular = 0x8;
constexpr uint32_t kGcDirtyLightPosition = 0x10;
constexpr uint32_t kGcDirtyLightConstantAttenuation = 0x20;
constexpr uint32_t kGcDirtyLightLinearAttenuation = 0x40;
constexpr uint32_t kGcDirtyLightQuadraticAttenuation = 0x80;
constexpr uint32_t kGcDirtyLightSpotDirection = 0x100;
constexpr uint32_t kGcDirtyLightSpotExponent = 0x200;
constexpr uint32_t kGcDirtyLightSpotCutoff = 0x400;

// One side (GL or software) of the dirty state.
struct GcDirtySide {
  uint32_t words[kGcDirtyWordCount];
  uint32_t unitWords[kGcDirtyTextureUnits][2];
  uint64_t unitMask;  // bit u: unit u has a dirty word
  uint32_t lightWords[kGcDirtyLights];
};

struct GcDirtyState {
  GcDirtySide gl;
  GcDirtySide sw;
  uint32_t programMatrixMask;  // bit i: program matrix i changed
};

// Setters: OR the bits into their word together with the summary bits.
inline void gcDirtyMark(GcDirtySide& side, int word, uint32_t bits) {
  side.words[word] |= bits;
  side.words[0] |= 1u << word;
}

inline void gcDirtyMarkUnit(GcDirtySide& side, int unit, int word, uint32_t bits) {
  side.unitWords[unit][word] |= bits;
  side.unitMask |= uint64_t{1} << unit;
  side.words[0] |= kGcDirty0Units;
}

inline void gcDirtyMarkLight(GcDirtySide& side, int light, uint32_t bits) {
  side.lightWords[light] |= bits;
  gcDirtyMark(side, 5, 1u << light);
}

inline void gcDirtyMarkClipPlane(GcDirtySide& side, int plane) { gcDirtyMark(side, 6, 1u << plane); }

inline void gcDirtyMarkClipEnable(GcDirtySide& side, int plane) {
  gcDirtyMark(side, 6, 1u << (kGcDirty6ClipEnableShift + plane));
}

inline void gcDirtyMarkProgramMatrix(GcDirtyState& state, int matrix) {
  state.programMatrixMask |= 1u << matrix;
  gcDirtyMark(state.gl, 8, kGcDirty8ProgramMatrices);
}

}  // namespace zticd
