// Memory-to-memory transfers: the routine list, the padding of a
// block-compressed side to whole bands of four rows (a padded source
// repeats its last row; a padded target is copied back row by row), the
// row loops by stage count, and the image loop of 3D images.
#include "pixel/memory_transfer.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstring>

#include "context/gl_context.h"
#include "context/icd_services.h"
#include "mtqueue/mtq_shadows.h"
#include "pixel/imaging.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// Rows of a loop: bands of four when either side counts in 4x4 blocks.
int32_t loopRows(const PixelTransfer* t) {
  return t->targetBlockRows == 4 || t->srcBlockRows == 4 ? (t->height + 3) / 4 : t->height;
}

template <typename Row>
void eachRow(PixelTransfer* t, Row row) {
  const int32_t rows = loopRows(t);
  for (int32_t r = 0; r < rows; ++r) {
    row();
    t->srcAddress += static_cast<ptrdiff_t>(t->srcRowStride) * t->targetBlockRows;
    t->targetAddress += static_cast<ptrdiff_t>(t->targetRowStride) * t->srcBlockRows;
  }
}

inline int32_t roundUpToBand(int32_t rows) { return (rows + 3) & ~3; }

// The bytes of a plain copy whose rows follow one another without a gap on
// both sides, in memory that does not overlap: the image is one block that
// moves at once, as the rows would move one by one. 0 for any other
// transfer (its rows go one at a time).
size_t wholeCopyBytes(const PixelTransfer* t) {
  if (t->stageCount != 1 || t->stages[0] != pxCopySpan || t->hasDelayStage || t->targetBlockRows != 1 ||
      t->srcBlockRows != 1 || t->height <= 0)
    return 0;
  const size_t row = pxCopySpanBytes(t);
  if (!row || t->srcRowStride != static_cast<int64_t>(row) || t->targetRowStride != static_cast<int64_t>(row)) return 0;
  const size_t bytes = row * static_cast<size_t>(t->height);
  const auto from = reinterpret_cast<uintptr_t>(t->srcAddress), to = reinterpret_cast<uintptr_t>(t->targetAddress);
  if (from < to + bytes && to < from + bytes) return 0;
  return bytes;
}

// One image of such a copy (an image of a 3D transfer that overlaps another
// side goes row by row).
void copyWhole(GlContext* gc, PixelTransfer* t) {
  const size_t bytes = wholeCopyBytes(t);
  if (bytes)
    std::memcpy(t->targetAddress, t->srcAddress, bytes);
  else
    pxRunOneStageRows(gc, t);
}

// The fields of a transfer's target that the staging image replaces.
struct TargetFields {
  void* data;
  int32_t format, type, internalFormat, baseFormat, swapBytes, lsbFirst;
  int32_t skipPixels, skipRows, skipImages, rowLength, imageHeight, alignment, dimensions;
};
TargetFields targetOf(const PixelTransfer* t) {
  return {t->targetData,       t->targetFormat,   t->targetType,     t->targetInternalFormat, t->targetBaseFormat,
          t->targetSwapBytes,  t->targetLsbFirst, t->targetSkipPixels, t->targetSkipRows,     t->targetSkipImages,
          t->targetRowLength,  t->targetImageHeight, t->targetAlignment, t->imageDimensions};
}
void restoreTarget(PixelTransfer* t, const TargetFields& f) {
  t->targetData = f.data;
  t->targetFormat = f.format;
  t->targetType = f.type;
  t->targetInternalFormat = f.internalFormat;
  t->targetBaseFormat = f.baseFormat;
  t->targetSwapBytes = f.swapBytes;
  t->targetLsbFirst = f.lsbFirst;
  t->targetSkipPixels = f.skipPixels;
  t->targetSkipRows = f.skipRows;
  t->targetSkipImages = f.skipImages;
  t->targetRowLength = f.rowLength;
  t->targetImageHeight = f.imageHeight;
  t->targetAlignment = f.alignment;
  t->imageDimensions = f.dimensions;
  pxComputeTargetAddressing(t);
}

// A convolution runs row by row while a block target is written in bands of
// four rows: the convolved image goes to an RGBA float image of its own
// (reduced) size first, which is then encoded without the transfer
// operations.
void convolveThenEncode(PixelTransfer* t, GlContext* gc) {
  const TransferSummary& s = gc->pixel.summary;
  const bool twoD = t->hasDelayStage == s.filter2D;
  const int32_t width = t->width + (twoD ? s.shrink2DWidth : s.shrink1DWidth);
  const int32_t height = t->height + (twoD ? s.shrink2DHeight : 0);
  if (width <= 0 || height <= 0) return;
  const uint64_t bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 16;
  auto* image = bytes <= UINT32_MAX ? static_cast<uint8_t*>(icdAlloc(gc, static_cast<uint32_t>(bytes))) : nullptr;
  if (!image) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
  const TargetFields target = targetOf(t);
  pxSetTargetMemory(t, GL_RGBA, GL_FLOAT, image);
  t->targetRowLength = width;
  t->targetImageHeight = height;
  t->targetBaseFormat = t->targetInternalFormat = GL_RGBA;
  t->imageDimensions = target.dimensions;
  pxComputeTargetAddressing(t);
  pxTransferImage(t, gc, 1);
  pxSetSourceMemory(t, width, height, GL_RGBA, GL_FLOAT, image);
  restoreTarget(t, target);
  pxTransferImage(t, gc, 0);
  icdFree(gc, image);
}

}  // namespace

void pxRunOneStageRows(GlContext* gc, PixelTransfer* t) {
  eachRow(t, [&] { t->stages[0](gc, t, t->srcAddress, t->targetAddress); });
}

void pxRunTwoStageRows(GlContext* gc, PixelTransfer* t) {
  eachRow(t, [&] {
    t->stages[0](gc, t, t->srcAddress, t->spanBufferA);
    t->stages[1](gc, t, t->spanBufferA, t->targetAddress);
  });
}

void pxRunStageChainRows(GlContext* gc, PixelTransfer* t) {
  eachRow(t, [&] {
    const int32_t n = t->stageCount;
    t->stages[0](gc, t, t->srcAddress, t->spanBufferA);
    uint8_t* cur = t->spanBufferA;
    for (int32_t j = 1; j < n - 1; ++j) {
      uint8_t* out = cur == t->spanBufferA ? t->spanBufferB : t->spanBufferA;
      t->stages[j](gc, t, cur, out);
      cur = out;
    }
    t->stages[n - 1](gc, t, cur, t->targetAddress);
  });
}

void pxRunImageSlices(GlContext* gc, PixelTransfer* t, PxRowLoopFn loop) {
  const uint8_t* src = t->srcAddress;
  uint8_t* target = t->targetAddress;
  for (int32_t image = 0; image < t->depth; ++image) {
    t->srcAddress = src + static_cast<ptrdiff_t>(image) * t->srcImageStride;
    t->targetAddress = target + static_cast<ptrdiff_t>(image) * t->targetImageStride;
    loop(gc, t);
  }
}

void pxTransferImage(PixelTransfer* t, GlContext* gc, uint8_t applyTransfer) {
  PixelPathSetup setup{};
  setup.sourceKind = 2, setup.targetKind = 2, setup.operation = 5;
  t->applyTransfer = applyTransfer;
  t->stageCount = 0;
  pxBuildPipeline(&setup, t, gc);
  if (t->targetBlockRows == 4 && t->hasDelayStage && t->depth <= 1) return convolveThenEncode(t, gc);

  // A block target encodes bands of four source rows: pad the source to
  // whole bands, repeating its last row.
  const uint8_t* savedSrc = nullptr;
  uint8_t* srcPad = nullptr;
  if (t->targetBlockRows == 4) {
    const int32_t rows = t->srcImageHeight - t->srcSkipRows;
    const int32_t padded = roundUpToBand(rows);
    if (rows > 0 && rows < padded && t->srcRowStride > 0) {
      const size_t stride = static_cast<size_t>(t->srcRowStride);
      srcPad = static_cast<uint8_t*>(icdAlloc(gc, static_cast<uint32_t>(stride * padded)));
      if (!srcPad) {
        gcSetContextError(gc, GL_OUT_OF_MEMORY);
        return;
      }
      const int64_t copied = static_cast<int64_t>(stride) * rows -
                             static_cast<int64_t>(t->srcGroupBytes) * t->srcSkipPixels;
      const size_t bytes = copied > 0 ? static_cast<size_t>(copied) : 0;
      std::memcpy(srcPad, t->srcAddress, bytes);
      const size_t repeat = bytes < stride ? bytes : stride;
      for (int32_t q = rows; q < padded; ++q) std::memcpy(srcPad + q * stride, srcPad + (q - 1) * stride, repeat);
      savedSrc = t->srcAddress;
      t->srcAddress = srcPad;
    }
  }
  // A block source decodes into bands of four target rows: decode into a
  // padded buffer and copy back only the image's rows.
  uint8_t* savedTarget = nullptr;
  uint8_t* targetPad = nullptr;
  if (t->srcBlockRows == 4) {
    const int32_t rows = t->targetImageHeight - t->targetSkipRows;
    const int32_t padded = roundUpToBand(rows);
    if (rows > 0 && rows < padded && t->targetRowStride > 0) {
      targetPad = static_cast<uint8_t*>(icdAlloc(gc, static_cast<uint32_t>(t->targetRowStride) * padded));
      if (!targetPad) {
        // The last band would run past the target image.
        gcSetContextError(gc, GL_OUT_OF_MEMORY);
        if (srcPad) t->srcAddress = savedSrc, icdFree(gc, srcPad);
        return;
      }
      savedTarget = t->targetAddress;
      t->targetAddress = targetPad;
    }
  }

  PxRowLoopFn loop;
  if (t->stageCount == 0) pxAppendStage(t, pxCopySpan);
  switch (t->stageCount) {
    case 1: loop = pxRunOneStageRows; break;
    case 2: loop = pxRunTwoStageRows; break;
    default: loop = pxRunStageChainRows; break;
  }
  if (t->hasDelayStage) loop = pxRunConvolutionRows;
  if (wholeCopyBytes(t)) loop = copyWhole;
  const uint8_t* src = t->srcAddress;
  uint8_t* target = t->targetAddress;
  if (t->depth > 1)
    pxRunImageSlices(gc, t, loop);
  else
    loop(gc, t);

  if (srcPad) {
    t->srcAddress = savedSrc;
    icdFree(gc, srcPad);
  } else {
    t->srcAddress = src;
  }
  if (targetPad) {
    const int32_t rows = t->targetImageHeight - t->targetSkipRows;
    const size_t bytes = static_cast<size_t>(t->targetGroupBytes) * t->width;
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(savedTarget + static_cast<ptrdiff_t>(r) * t->targetRowStride,
                  targetPad + static_cast<ptrdiff_t>(r) * t->targetRowStride, bytes);
    t->targetAddress = savedTarget;
    icdFree(gc, targetPad);
  } else {
    t->targetAddress = target;
  }
}

int32_t pxImageSize2D(int32_t format, int32_t type, int32_t width, int32_t height) {
  const int64_t c = pxComponentCount(type, format);
  const int64_t bytes = type == GL_BITMAP ? static_cast<int64_t>((width + 7) / 8) * c * height
                                          : static_cast<int64_t>(mtqPixelTypeBytes(type)) * width * c * height;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

int32_t pxImageSize3D(int32_t format, int32_t type, int32_t width, int32_t height, int32_t depth) {
  const int64_t bytes = static_cast<int64_t>(pxImageSize2D(format, type, width, height)) * depth;
  return bytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(bytes);
}

}  // namespace zticd
