// The software rasteriser's per-context state and its device procedures:
// the hook table with the same slot order as the back end's device slots,
// the SwContext of the chosen routines and derived state, and the work area
// of the software vertex path. The back end switches the context's active
// procedures (GlContext::deviceProcs) to the hook table for a draw it
// declines, for the pixel rectangles it leaves to software and for the
// raster position, and back when the operation is done.
#pragma once

#include <cstdint>

#include "pixel/framebuffer_access.h"
#include "swrast/sw_buffers.h"
#include "swrast/sw_clip_records.h"
#include "swrast/sw_vertex.h"

namespace zticd {

struct GlContext;

// rasterFlags bits.
constexpr uint32_t RF_CLIP_TO_WINDOW = 0x1;
constexpr uint32_t RF_SMOOTH = 0x2;
constexpr uint32_t RF_DEPTH_TEST = 0x4;
constexpr uint32_t RF_TEXTURE = 0x8;
constexpr uint32_t RF_POLYGON_STIPPLE = 0x10;
constexpr uint32_t RF_STENCIL_TEST = 0x20;
constexpr uint32_t RF_DITHER = 0x40;
constexpr uint32_t RF_LOGIC_OP = 0x80;
constexpr uint32_t RF_BLEND = 0x100;
constexpr uint32_t RF_ALPHA_TEST = 0x200;
constexpr uint32_t RF_TWO_SIDE = 0x400;
constexpr uint32_t RF_COLOR_MASK = 0x800;
constexpr uint32_t RF_FOG = 0x2000;
constexpr uint32_t RF_DEPTH_TEST_B = 0x4000;
constexpr uint32_t RF_LINE_STIPPLE = 0x8000;
constexpr uint32_t RF_CULL_FACE = 0x10000;
constexpr uint32_t RF_SMOOTH_SEEN = 0x20000;
constexpr uint32_t RF_SEPARATE_SPECULAR = 0x200000;
constexpr uint32_t RF_PRIMITIVE = 0x400000;
constexpr uint32_t RF_TEXTURE_B = 0x2000000;

// lockMask bits.
constexpr uint32_t kSwLockDepth = 0x20;
constexpr uint32_t kSwLockStencil = 0x40;

constexpr int kSwTextureUnits = 8;
constexpr uint32_t kSwWorkBufferBytes = 32768;
constexpr uint32_t kSwSpanMaskBytes = 256;
constexpr uint32_t kSwClipVertexBytes = 262144;
constexpr uint32_t kSwClipIndexCount = 3276;

using SwContextFn = void (*)(GlContext* gc);
using SwPointFn = void (*)(GlContext* gc, SwVertex* v);
using SwLineFn = void (*)(GlContext* gc, SwVertex* v0, SwVertex* v1);
using SwTriangleFn = void (*)(GlContext* gc, SwVertex* a, SwVertex* b, SwVertex* c);
using SwBlendFragmentFn = void (*)(GlContext* gc, SwColorBuffer* b, const SwFragment* f, float* out);
// One pixel's blend: source colour, stored (or second) colour, result.
using SwBlendPixelFn = void (*)(GlContext* gc, const float* s, const float* d, float* r);
// A span stage: nonzero when pixels were rejected (unmasked list) or when
// nothing is left (masked list).
using SwSpanStageFn = uint8_t (*)(GlContext* gc);

constexpr int kSwSpanStageSlots = 15;
constexpr int32_t kSwMaxSpan = 2048;
using SwFogFragmentFn = void (*)(GlContext* gc, float* color, float fog);

struct TextureObject;
struct TextureLevel;

// A unit's texture record of the span: s, t, r, q and rhoSquared at the
// first pixel, then what the texturing stage works out per pixel (the
// projected values and the texel the combiner's crossbar sampled).
struct SwSpanTexUnit {
  float s, t, r, q, rhoSquared;
  uint32_t texelCached;  // low byte: cachedTexel holds this unit's texel for the current fragment
  float projS, projT, projR, projRhoSquared;
  uint8_t cachedTexel[4];
};
static_assert(sizeof(SwSpanTexUnit) == 11 * 4);

// The derivatives of a unit's s, t, r, q across a polygon, in x and in y.
struct SwTexGradient {
  float dx[4];
  float dy[4];
};

// Texturing of one fragment on one unit: colour (replaced in place), the
// fragment's primary colour, the projected s, t, r (scaled in place to
// texel units), the projected rhoSquared and the unit.
using SwTexUnitFn = void (*)(GlContext* gc, float* color, const float* primary, float* str, float rhoSquared,
                             int32_t unit);
// A filter: picks the level(s), scales s, t, r and reads the texel.
using SwTexFilterFn = void (*)(GlContext* gc, const TextureObject* texture, float lambda, float* str,
                               uint8_t* texel, int32_t unit);
// A texel routine: coordinates in texel units of one level.
using SwTexFetchFn = void (*)(const TextureObject* texture, const TextureLevel* level, const float* str,
                              uint8_t* texel);
// A texture environment: colour in place, primary colour, texel bytes, unit.
using SwTexEnvFn = void (*)(GlContext* gc, float* color, const float* primary, const uint8_t* texel, int32_t unit);
using SwTexRhoPolygonFn = float (*)(GlContext* gc, const SwTexGradient* gradient, const float* strq, int32_t unit);
using SwTexRhoLineFn = float (*)(GlContext* gc, const SwVertex* a, const SwVertex* b, const float* strq,
                                 int32_t unit);

// The window mapping of the clipper (written by swUpdateViewportTransform).
struct SwWindowMap {
  float xScale;       // viewport width
  float yScale;       // minus the viewport height
  float depthScale;   // far - near
  float xOffset;      // viewport x
  float yBase;        // viewport y + viewport height
  float depthOffset;  // near
  float drawableHeight;  // -1.0 without a drawable
};

struct SwWorkArea {
  uint8_t clipPlanesDirty;
  uint8_t windowMapDirty;
  uint16_t clipPlanesChanged;
  SwWindowMap windowMap;
  float viewportY;  // the viewport's y, for drawables whose rows follow GL window y
  float eyeToNormalised[16];  // column-major
  float userPlanes[6][4];     // in normalised clip space
  ClipVertex* lists[2][kClipPoolVertices];
  ClipVertex input[kClipInputVertices];
  uint32_t newVertexCount;
  ClipVertex pool[kClipPoolVertices];
  uint8_t outlineFlags[28];
  // The primitive description, set by the caller before each primitive.
  uint32_t layout;
  uint32_t strideFloats;
  const uint8_t* batchVertices;
  const uint32_t* batchClipCodes;
  const float* batchClipSpace;  // x, y, z, w per batch vertex, or null
  const SwBatchAttributes* attributes;
  uint8_t flatShading;
  uint8_t provokingIndex;
  uint8_t twoSided;
  uint8_t yFlipped;      // the batch's window y runs against GL window y
  float flipHeight;      // the height it was turned with
  uint32_t userPlaneMask;
  uint32_t clipVertexCount;
  uint32_t clipIndexCount;
  uint8_t* clipOutputVertices;
  uint32_t* clipOutputIndices;
  uint8_t* clipOutputEdgeFlags;
  alignas(16) uint8_t vertexArea[kSwClipVertexBytes];
  uint32_t indexArea[kSwClipIndexCount];
  uint8_t edgeFlagArea[kSwClipIndexCount];
};

// A colour buffer as the pixel path's access record, with the buffer
// object its routines work on.
struct SwPixelColorAccess {
  SwColorBufferAccess access;  // first: the pixel path hands this back
  SwColorBuffer* buffer;
};

struct SwContext {
  // chosen routines
  SwContextFn drawPrimitive;
  SwDepthTestPixelFn depthTestPixel;
  SwTriangleFn polygonRoutine, polygonFill, polygonFillUnfogged;
  SwSpanStageFn spanStages[kSwSpanStageSlots];
  SwSpanStageFn spanStagesMasked[kSwSpanStageSlots];
  int32_t spanColorStageIndex;
  int32_t spanStageCount;
  SwContextFn spanRunner;
  SwSpanStageFn lineStages[16];
  SwSpanStageFn lineStagesMasked[16];
  int32_t lineFirstRunStage;
  int32_t lineWriterIndex;
  int32_t lineStageCount;
  SwContextFn lineSpanRunner;
  SwContextFn lineRunDone, lineRunDoneMasked;
  SwContextFn lineRunDoneWide, lineRunDoneWideMasked;
  SwLineFn lineRoutine, lineRoutineUnfogged;
  SwPointFn pointRoutine;
  // texture routines, one per unit
  SwTexUnitFn texUnitRoutine[kSwTextureUnits];
  SwTexUnitFn texFragmentRoutine[kSwTextureUnits];
  SwTexRhoLineFn texRhoSquaredLine[kSwTextureUnits];
  SwTexRhoPolygonFn texRhoSquaredPolygon[kSwTextureUnits];
  SwTexEnvFn texEnvRoutine[kSwTextureUnits];
  SwTexFilterFn texMagFilter[kSwTextureUnits];
  SwTexFilterFn texMinFilter[kSwTextureUnits];
  SwTexFetchFn texFetchLinear[kSwTextureUnits];
  SwTexFetchFn texFetchNearest[kSwTextureUnits];
  // fragment routines
  SwFogFragmentFn fogFragment;
  SwBlendFragmentFn blendFragment;
  SwBlendPixelFn blendKernel, blendSfactor, blendDfactor, blendEquation;
  SwColorBuffer* blendLimits;  // the colour buffer whose maxima the blend arithmetic uses
  void* logicOpKernel;
  void (*shadeRasterFragment)(GlContext* gc, SwColorBufferAccess* a, const SwFragment* f);
  SwWritePixelFn colorSpanWriter;
  SwWritePixelFn colorStore;
  // constants and scales
  int32_t alphaTableSize;
  float alphaTableScale;
  float pixelBias0;
  float pixelBiasHalf;
  float depthScale;
  float redScale, blueScale, greenScale, alphaScale;
  // the line run: first pixel, steps, 1.31 error term
  int32_t lineX, lineY;
  int32_t lineAxialStepX, lineAxialStepY;
  int32_t lineDiagStepX, lineDiagStepY;
  uint32_t lineError;
  int32_t lineErrorStep;
  int32_t lineYMajor;
  int32_t linePixelCount;
  float lineStartOffset;
  float lineMajorDelta;
  int32_t lineRuns;
  SwVertex* lineVertex0;
  SwVertex* lineVertex1;
  // antialiased lines
  float smoothLineLength;
  float lineDirection[2];
  float lineNormal[2];
  float lineOriginX, lineOriginY;  // the unmoved first vertex
  float lineCoreHalfWidth;         // half the width less half a pixel: full coverage within it
  float lineStipplePhase;
  float lineStippleInvRepeat;
  uint32_t lineMaskSave[kSwSpanMaskBytes / 4];  // the front-and-back writer's copy of the mask
  // line stepping
  uint8_t stippleContinues;  // 0: the next line starts the stipple pattern anew
  int32_t stippleBit;        // index 0..15 of the stipple bit for the next pixel
  int32_t stippleRepeat;     // pixels already drawn with the current bit
  // polygon stipple
  uint32_t polygonStipple[32];
  // span record (start and length of the current span)
  int32_t spanX, spanY, spanLength;
  uint32_t spanZ;
  float spanColor[2][4];
  SwSpanTexUnit spanTex[kSwTextureUnits];
  float colorDx[2][4], colorDy[2][4];
  float texDx[kSwTextureUnits][5], texDy[kSwTextureUnits][5];
  float texEdgeStep[kSwTextureUnits][5], texEdgeStepCarry[kSwTextureUnits][5];
  float colorEdgeStep[2][4], colorEdgeStepCarry[2][4];
  float zDxFloat, zDyFloat;
  int32_t zDx, zDx32;
  int32_t zEdgeStep, zEdgeStepCarry;
  uint8_t* depthPixelAddr;
  int32_t depthEdgeStep, depthEdgeStepCarry;
  uint8_t* stencilPixelAddr;
  int32_t stencilEdgeStep, stencilEdgeStepCarry;
  // edge walker of the polygon scan converters
  int32_t leftXStep, leftXStepCarry, leftXFracStep, leftX, leftXFrac;
  int32_t rightXStep, rightXStepCarry, rightXFracStep, rightX, rightXFrac;
  // raster state
  uint32_t rasterFlags;
  // scratch
  float* workBuffer[2];
  uint32_t* spanMask;
  uint8_t spanAllRejected;
  SwColorBuffer* spanColorBuffer;
  // polygon faces
  uint8_t faceOfNegativeArea;  // 0 front, 1 back
  uint8_t faceOfPositiveArea;
  uint8_t polygonModeFront;  // 0 point, 1 line, 2 fill
  uint8_t polygonModeBack;
  uint8_t cullFaceSel;  // 0 front, 1 back, 2 none
  uint8_t facesFlipped;  // the face bytes were set for window y turned against GL window y
  // batch view
  SwVertex* provokingVertex;
  uint32_t batchLayout;
  uint32_t attributeMask;
  uint32_t vertexCount;
  uint32_t indexCount;
  uint8_t notIndexed;
  uint8_t fetchTwoSided;  // lighting with a two-sided light model: back colours are read
  uint8_t fetchFog;       // fog enabled: the fog coordinate is kept
  uint8_t yFlipped;       // the batch's window y was turned to flipHeight - y
  float flipHeight;
  const uint8_t* edgeFlags;     // the flag of batch vertex k at k x edgeFlagStride
  uint32_t edgeFlagStride;
  uint32_t indexSize;
  const uint8_t* indices;
  uint32_t indexBias;  // subtracted from each index: the batch starts at the draw's first vertex
  SwBatchAttributes attributes;
  uint32_t vertexStride;
  const uint8_t* vertexData;
  // clip summary
  uint32_t allClippedOut;
  uint32_t anyClipped;
  const uint32_t* clipCodes;
  const float* clipSpaceVertices;
  // buffers
  SwColorBuffer* drawBuffer;
  SwColorBuffer* readBuffer;
  // The pixel path's access records of the draw and read colour buffers
  // (pointing at the records below), and the records of both buffers and
  // of both drawables' depth and stencil buffers that the GL context points
  // at. Their read and store routines are set only while a pixel operation
  // holds the buffers (pixelBindDepth above 0).
  SwColorBufferAccess* drawColorAccess;
  SwColorBufferAccess* readColorAccess;
  SwPixelColorAccess drawColorRecord;
  SwPixelColorAccess readColorRecord;
  SwDrawableBuffers drawBuffersRecord;
  SwDrawableBuffers readBuffersRecord;
  int32_t pixelBindDepth;
  uint8_t floatColorBuffer;
  uint8_t clampColors;
  // colours
  float texEnvColor[kSwTextureUnits][4];
  float fogColor[4];
  float blendColor[4];
  float alphaRef;
  // drawing
  uint32_t lockMask;
  SwWorkArea* workArea;
  // The two-buffer runner's copy of a span's incoming colours.
  float spanSaveArea[kSwMaxSpan * 4];
};

// Context creation, with the work area first.
int32_t swCreateWorkArea(GlContext* gc);
void swFreeWorkArea(GlContext* gc);
int32_t swInstallHooks(GlContext* gc);
void swInitContext(GlContext* gc, SwContext* sw);
void swUpdateColorScales(GlContext* gc);

// The hooks.
int32_t swMakeCurrent(GlContext* gc);
int32_t swLoseCurrent(GlContext* gc, int32_t flush);
int32_t swDestroyHook(GlContext* gc);
void swDestroyContext(GlContext* gc);
void swDrawPending(GlContext* gc);
void swRasterPos(GlContext* gc, uint32_t record);
void swUpdateDrawableBuffers(GlContext* gc);
void swVisualChanged(GlContext* gc);
void swDraw(GlContext* gc, uint32_t mode);

// The shared routine that does nothing.
void nopArgBytes0(GlContext* gc);

}  // namespace zticd
