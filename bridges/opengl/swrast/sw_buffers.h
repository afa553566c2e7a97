// The software rasteriser's access to a drawable's colour, depth and stencil
// surfaces: one access object per surface, created on the first
// make-current on the drawable and shared by every context drawing to it.
// The surfaces are mapped through the back end's software lock and unlock
// slots for the length of one operation; between an unlock and the next
// lock no accessor may be called.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "pixel/framebuffer_access.h"

namespace zticd {

struct DrawableDevice;
struct GlContext;
struct SwColorBuffer;
struct SwDepthBuffer;
struct SwStencilBuffer;

// Buffer numbers of the access objects of a drawable.
enum SwBufferNumber : int {
  kSwBufferFront = 0,
  kSwBufferBack = 2,
  kSwBufferSecondBack = 3,
  kSwBufferOffscreen = 8,
  kSwBufferDepth = 11,
  kSwBufferStencil = 12,
  kSwBufferExtraColor = 13,
  kSwBufferCount = 14,
};

using SwUpdateWriteMaskFn = void (*)(GlContext* gc, SwColorBuffer* b);
using SwWritePixelFn = void (*)(GlContext* gc, SwColorBuffer* b, const SwFragment* f);
using SwReadPixelFn = void (*)(GlContext* gc, SwColorBuffer* b, int32_t x, int32_t y, float* out);
using SwStoreSpanFn = void (*)(GlContext* gc);

struct SwColorBuffer {
  int32_t width, height;
  int32_t bitsPerPixel;
  uint8_t* lockedAddress;
  uint8_t* base;  // pixel (0, 0)
  int32_t bytesPerPixel;
  int32_t pitchPixels;
  int32_t pitchBytes;
  int32_t originX, originY;
  int32_t redMax, greenMax, blueMax;
  uint8_t* alphaTestTable;  // front buffer only
  float redMaxF, greenMaxF, blueMaxF;
  int32_t redShift, greenShift, blueShift, alphaShift;
  float alphaMaxF;
  float redScaleInv, greenScaleInv, blueScaleInv, alphaScaleInv;
  uint32_t writeMask;
  uint32_t keepMask;
  SwUpdateWriteMaskFn updateWriteMask;
  SwWritePixelFn writePixel;
  SwReadPixelFn readPixel[2];
  SwStoreSpanFn storeSpan, storeSpanMasked;
};

using SwDepthKernelFn = bool (*)(SwDepthBuffer* d, int32_t x, int32_t y, uint32_t z);
using SwReadDepthFn = uint32_t (*)(SwDepthBuffer* d, int32_t x, int32_t y);
using SwDepthTestPixelFn = bool (*)(GlContext* gc, uint32_t value, void* pixel);

struct SwDepthBuffer {
  int32_t width, height;
  int32_t bitsPerPixel;
  uint8_t* lockedAddress;
  uint8_t* base;
  int32_t bytesPerPixel;
  int32_t pitchPixels;
  int32_t pitchBytes;
  int32_t originX, originY;
  uint32_t depthMaxFixed;
  int32_t depthBias;
  int32_t depthShift;  // fixed-point depth >> depthShift = stored value
  uint32_t depthMask;  // the stored bits of a pixel
  int32_t depthReadShift;
  uint32_t depthFunc;
  float depthMaxF;
  void (*chooseDepthKernel)(GlContext* gc, SwDepthBuffer* d);
  SwDepthKernelFn depthKernel;
  SwDepthKernelFn writeDepth;  // the always-pass writing kernel
  SwReadDepthFn readDepth;
};

struct SwStencilBuffer {
  int32_t width, height;
  int32_t bitsPerPixel;
  uint8_t* lockedAddress;
  uint8_t* base;
  int32_t bytesPerPixel;
  int32_t pitchPixels;
  int32_t pitchBytes;
  int32_t originX, originY;
  uint8_t* stencilTestTable;
  int32_t stencilMax;
  int32_t stencilBitOffset;
  uint8_t* stencilFailTable;
  uint8_t* depthFailTable;
  uint8_t* depthPassTable;
  void (*updateStencil)(GlContext* gc);
  void (*writeStencil)(GlContext* gc, SwStencilBuffer* s, int32_t x, int32_t y, uint32_t value);
  uint32_t (*readStencil)(SwStencilBuffer* s, int32_t x, int32_t y);
  bool (*testStencil)(GlContext* gc, SwStencilBuffer* s, int32_t x, int32_t y);
  void (*applyStencilFail)(SwStencilBuffer* s, int32_t x, int32_t y);
  void (*applyDepthFail)(SwStencilBuffer* s, int32_t x, int32_t y);
  void (*applyDepthPass)(SwStencilBuffer* s, int32_t x, int32_t y);
};

// The access objects of a drawable, by buffer number (null when absent).
SwColorBuffer* swColorObject(DrawableDevice* d, int number);
SwDepthBuffer* swDepthObject(DrawableDevice* d);
SwStencilBuffer* swStencilObject(DrawableDevice* d);

// Life of the access objects.
bool swCreateBufferObjects(DrawableDevice* d);
void swInitBufferObjects(DrawableDevice* d);
void swFreeBufferObjects(DrawableDevice* d);
void swReleaseDrawable(DrawableDevice* d);
bool swDrawableMoved(DrawableDevice* d);
void swInitColorBuffer(SwColorBuffer* b, DrawableDevice* d);
void swInitDepthBuffer(SwDepthBuffer* b, DrawableDevice* d);
void swInitStencilBuffer(SwStencilBuffer* b);

// Locking: kind GL_STENCIL_INDEX, GL_DEPTH_COMPONENT, GL_DEPTH_STENCIL, any
// other value the colour buffer (readBuffer when reading, else drawBuffer).
void swLockBuffer(uint32_t kind, GlContext* gc, bool reading);
void swUnlockBuffer(uint32_t kind, GlContext* gc, bool reading);
// The pixel path's locks around a copy into a texture: swLockBuffer of the
// buffers the format reads on one side (nonzero: the read side), and the
// locked buffers bound as the pixel path's access records until the unlock.
void swLockBuffersForFormat(int32_t format, GlContext* gc, int32_t readSide);
void swUnlockBuffersForFormat(int32_t format, int32_t readSide, GlContext* gc);

// Choices taken at validation.
void swChooseDrawBuffer(GlContext* gc);
void swChooseReadBuffer(GlContext* gc);
void swChooseColorWriter(GlContext* gc);
int32_t swChooseDepthTest(GlContext* gc);

// The colour writers ending the fragment path, by 1 x alpha test +
// 2 x stencil test + 4 x depth test, and the store of both colour buffers.
extern const SwWritePixelFn swColorSpanWriterTable[8];
void swStoreFrontAndBack(GlContext* gc, SwColorBuffer* b, const SwFragment* f);
// Index: (function - GL_NEVER) + 8 x (writes off) + 16 x (deeper than 16 bits).
extern const SwDepthKernelFn swDepthKernelTable[32];
extern const SwDepthTestPixelFn swDepthTestTable[32];

extern const uint8_t swBayerMatrix[4][4];
extern const float swDitherOffsets[16];
extern const uint32_t swDitherMatrix[16];

// The shared routine storing nothing: the colour store of draw buffer GL_NONE.
void nopArgBytes12(GlContext* gc, SwColorBuffer* b, const SwFragment* f);

// Half-float conversions of the 64-bit formats.
uint16_t swFloatToHalf(float f);
float swHalfToFloat(uint16_t h);

}  // namespace zticd
