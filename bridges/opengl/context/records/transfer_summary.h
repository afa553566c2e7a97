// The condensed pixel-transfer and imaging state of a context, computed
// before each pipeline that applies the transfer operations; the colour-
// matrix and post-convolution scale-and-bias stages; and the lookup stages of
// glPixelTransfer and glPixelMap with the GL_BITMAP unpackers.
// The records the GL context holds; the functions are declared in
// "pixel/transfer_summary.h".
#pragma once

#include <cstdint>

#include "context/records/pixel_transfer.h"

namespace zticd {

struct ConvolutionFilterRecord;

// Imaging flags of the summary, in pipeline order.
constexpr uint32_t kPxImagingColorTable = 0x40;
constexpr uint32_t kPxImagingConvolution = 0x80;
constexpr uint32_t kPxImagingPostConvScaleBias = 0x100;
constexpr uint32_t kPxImagingPostConvColorTable = 0x200;
constexpr uint32_t kPxImagingColorMatrix = 0x400;
constexpr uint32_t kPxImagingPostMatrixScaleBias = 0x800;
constexpr uint32_t kPxImagingPostMatrixColorTable = 0x1000;
constexpr uint32_t kPxImagingHistogram = 0x2000;
constexpr uint32_t kPxImagingMinmax = 0x4000;

struct TransferSummary {
  const ConvolutionFilterRecord* filter1D;  // GL_CONVOLUTION_1D when enabled
  int32_t shrink1DWidth;                    // 1 - W under GL_REDUCE, else 0
  const ConvolutionFilterRecord* filter2D;  // GL_CONVOLUTION_2D, else GL_SEPARABLE_2D, when enabled
  int32_t shrink2DWidth;
  int32_t shrink2DHeight;
  uint32_t imagingFlags;
  uint32_t colorTransfer;
  uint32_t depthTransfer;
  uint32_t indexTransfer;
  float defaultColor[4];  // (0, 0, 0, 1) after the colour transfer
};

// The lookup tables the map stages build on first use, behind the summary.
struct PxLookupTables {
  float* transfer[4];      // colour-transfer tables, red, green, blue, alpha
  float* indexToColor[4];  // index-to-RGBA tables
  uint8_t transferValid;
  uint8_t indexToColorValid;
  uint8_t colorTransferValid;
  // The tables the fast draw stores read, red, green, blue, alpha: the
  // plain byte-to-colour tables, the transfer tables or the index tables.
  const float* current[4];
};

}  // namespace zticd
