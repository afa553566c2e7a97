// The software rasteriser's per-context state and its device procedures:
// the hook table with the same slot order as the back end's device slots,
// the SwContext of the chosen routines and derived state, and the work area
// of the software vertex path. The back end switches the context's active
// procedures (GlContext::deviceProcs) to the hook table for a draw it
// declines, for the pixel rectangles it leaves to software and for the
// raster position, and back when the operation is done.
#pragma once

#include <cstdint>

#include "pixel/stub_pixel_neighbours.h"
#include "swrast/sw_buffers.h"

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
using SwBlendKernelFn = void (*)(GlContext* gc, SwColorBuffer* b, const SwFragment* f, float* out);
using SwFogFragmentFn = void (*)(GlContext* gc, float* color, float fog);

struct SwWorkArea {
  uint8_t clipPlanesDirty;
  uint8_t windowMapDirty;
  uint16_t clipPlanesChanged;
  uint8_t* clipOutputVertices;
  uint32_t* clipOutputIndices;
  uint8_t* clipOutputEdgeFlags;
  alignas(16) uint8_t vertexArea[kSwClipVertexBytes];
  uint32_t indexArea[kSwClipIndexCount];
  uint8_t edgeFlagArea[kSwClipIndexCount];
};

struct SwContext {
  // chosen routines
  SwContextFn drawPrimitive;
  SwDepthTestPixelFn depthTestPixel;
  SwContextFn polygonRoutine, polygonFill, polygonFillUnfogged;
  void* spanStages[16];
  void* spanStagesMasked[16];
  int32_t spanColorStageIndex;
  int32_t spanStageCount;
  SwContextFn spanRunner;
  void* lineStages[16];
  SwContextFn lineRoutine, lineRoutineUnfogged;
  SwContextFn pointRoutine;
  // texture routines, one per unit
  void* textureFilter[kSwTextureUnits];
  void* textureFetch[kSwTextureUnits];
  void* textureLevel[kSwTextureUnits];
  void* textureMagFilter[kSwTextureUnits];
  // fragment routines
  SwFogFragmentFn fogFragment;
  SwBlendKernelFn blendKernel[2];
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
  // polygon stipple
  uint32_t polygonStipple[32];
  // span record (start and length of the current span)
  int32_t spanX, spanY, spanLength;
  // raster state
  uint32_t rasterFlags;
  // scratch
  float* workBuffer[2];
  uint32_t* spanMask;
  uint8_t spanAllRejected;
  SwColorBuffer* spanColorBuffer;
  // clip summary
  uint32_t allClippedOut;
  uint32_t anyClipped;
  // buffers
  SwColorBuffer* drawBuffer;
  SwColorBuffer* readBuffer;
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
