// The pixel-transfer descriptor: one per context, describing the source and
// target of the rectangle being converted, their addressing, and the stage
// list that converts one span; with the request the span drivers hand to
// the pipeline builder, the three routine kinds and the addressing rules.
// The records the GL context holds; the functions are declared in
// "pixel/pixel_transfer.h".
#pragma once

#include <cstddef>
#include <cstdint>

namespace zticd {

struct GlContext;
struct PixelTransfer;

// The driver's own pixel types where GL has no enum.
enum PxDriverPixelType : int32_t {
  kPxTypeLuminance4Alpha4 = 0x1FFFF,  // one byte: luminance bits 0-3, alpha bits 4-7
  kPxTypeUnorm24Low = 0x2FFFF,        // 32-bit word, bits 0-23 a 24-bit unorm (24-31 stencil)
  kPxTypeWord3FFFF = 0x3FFFF,         // a further 4-byte code
  kPxTypeDepth24High = 0x4FFFF,       // 32-bit word, bits 8-31 a 24-bit unorm depth
  kPxTypeDxt1Rgb = 0x1FFFFF,          // first block code
  kPxTypeSignedRgtc2 = 0xCFFFFF,      // last block code
};
// As a format: the intensity-integer base format.
constexpr int32_t kPxFormatIntensityInteger = 0xBFFFF;

// Routine kinds of the descriptor. They keep no state and never fail.
using PxFetchFn = void (*)(GlContext* gc, PixelTransfer* t, void* out);
using PxStageFn = void (*)(GlContext* gc, PixelTransfer* t, const void* in, void* out);
using PxStoreFn = void (*)(GlContext* gc, PixelTransfer* t, const void* in);

constexpr int kPxStageSlots = 14;
constexpr int kPxSpanBufferBytes = 131072;  // 8,192 pixels of four floats
constexpr int kPxZoomRunEntries = 2048;
constexpr int kPxRingRows = 16;

struct PixelTransfer {
  int32_t srcBaseFormat;
  int32_t srcFormat;
  int32_t srcType;
  int32_t width;
  int32_t height;
  int32_t depth;
  const void* srcData;
  float srcX;
  float srcY;
  int32_t srcYStep;
  int32_t srcSwapBytes;
  int32_t srcLsbFirst;
  int32_t srcSkipPixels;
  int32_t srcSkipRows;
  int32_t srcSkipImages;
  int32_t srcRowLength;
  int32_t srcImageHeight;
  int32_t srcAlignment;
  int32_t targetFormat;
  int32_t targetType;
  void* targetData;
  int32_t targetInternalFormat;
  int32_t targetBaseFormat;
  float targetX;
  float targetY;
  float zoomX;
  float zoomY;
  int32_t targetSwapBytes;
  int32_t targetLsbFirst;
  int32_t targetSkipPixels;
  int32_t targetSkipRows;
  int32_t targetSkipImages;
  int32_t targetRowLength;
  int32_t targetImageHeight;
  int32_t targetAlignment;
  int32_t imageDimensions;  // 1, 2, 3 or 5; 0 for internal memory-to-memory transfers
  uint8_t clampAllowed;
  uint8_t rawValues;
  uint8_t applyTransfer;
  int32_t srcIsTextureImage;
  // Set for a sub-image of a texture level: a depth-only image written into
  // packed depth-stencil texels leaves their stencil as it was.
  uint8_t targetKeepsStencil;
  // Computed source addressing.
  const uint8_t* srcAddress;
  int32_t srcRowStride;
  int32_t srcGroupBytes;
  int32_t srcImageStride;
  int32_t srcComponents;
  int32_t srcElementBytes;
  uint8_t srcPlain;
  int32_t srcBitOffset;
  // Computed target addressing.
  uint8_t* targetAddress;
  int32_t targetRowStride;
  int32_t targetGroupBytes;
  int32_t targetImageStride;
  int32_t targetComponents;
  int32_t targetElementBytes;
  uint8_t targetPlain;
  int32_t targetBitOffset;
  int32_t targetBlockRows;
  int32_t srcBlockRows;
  int32_t spanPixels;
  // Zoomed draws.
  int32_t targetFirstColumn;
  int32_t targetRow;
  int32_t targetEndColumn;
  int32_t targetColumnCount;
  int32_t targetRowsLeft;
  // Overlapping copies.
  uint8_t overlapping;
  int32_t firstPassRows;
  int32_t secondPassRows;
  int32_t targetRowStep;
  int32_t targetColumnStep;
  int32_t targetZ;
  float firstPassTargetY;
  float secondPassTargetY;
  int32_t firstPassSkip;
  int32_t secondPassSkip;
  int32_t firstPassSrcY;
  int32_t secondPassSrcY;
  // The stage list.
  int32_t stageCount;
  PxFetchFn fetch;
  PxStageFn stages[kPxStageSlots];
  PxStoreFn store;
  // Delayed loops.
  int32_t delayRow;
  int32_t primeRows;
  int32_t flushRows;
  int32_t delayStage;
  void* hasDelayStage;
  void** rowRing;  // kPxRingRows row buffers
  void (*convolutionKernel)();
  int32_t ringRows;  // rows behind rowRing when the loop gives more than kPxRingRows
  // Locked framebuffer surfaces.
  const void* srcSurface;
  int32_t srcSurfaceAlignment;
  int32_t srcSurfaceFormat;
  int32_t srcSurfaceType;
  const void* srcStencilSurface;  // separate stencil plane of srcSurface (srcRowLength bytes a row)
  // The part of a requested read rectangle that a staging srcSurface
  // covers: its size, and its first column and row in the rectangle.
  int32_t srcSurfaceWidth;
  int32_t srcSurfaceHeight;
  int32_t srcSurfaceSkipPixels;
  int32_t srcSurfaceSkipRows;
  void* targetSurface;
  int32_t targetSurfaceFormat;
  int32_t targetSurfaceType;
  // Per-context scratch.
  alignas(16) uint8_t spanBufferA[kPxSpanBufferBytes];
  alignas(16) uint8_t spanBufferB[kPxSpanBufferBytes];
  alignas(16) uint8_t spanBufferC[kPxSpanBufferBytes];
  int16_t zoomRuns[kPxZoomRunEntries];
};

// The request a span driver builds for the pipeline builder.
struct PixelPathSetup {
  int32_t sourceKind;  // 1 framebuffer, 2 memory
  int32_t targetKind;  // 1 framebuffer, 2 memory
  int32_t operation;   // 1 draw, 2 read, 3 copy, 4 copy to texture, 5 memory to memory
  uint8_t swapSource;
  uint8_t swapTarget;
  uint8_t srcMisaligned;
  uint8_t targetMisaligned;
  uint8_t srcToFloat;
  uint8_t targetFromFloat;
  uint8_t expandSource;
  uint8_t selectTarget;
  uint8_t clamp;
  uint8_t fillBase;
  uint8_t trimToSourceBase;
  uint8_t zoomAtMostOne;
  uint8_t zoomAtLeastOne;
  uint8_t pickSource;
  uint8_t colorTransfer;
  uint8_t indexTransfer;
  uint8_t imaging;
};

}  // namespace zticd
