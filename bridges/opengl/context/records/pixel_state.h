// Pixel-store, pixel-transfer, zoom and pixel-map state of a GL context,
// with the imaging records and lookup tables the pixel path reads.
// The records the GL context holds; the functions are declared in
// "glcore/pixel_state.h".
#pragma once

#include <cstdint>
#include <GL/gl.h>

#include "context/records/imaging_records.h"
#include "context/records/pixel_ops.h"
#include "context/records/transfer_summary.h"

namespace zticd {

struct GlContext;

// One pixel-store record (pack or unpack).
struct PixelStoreRecord {
  int32_t alignment;
  int32_t swapBytes;  // 0 or 1
  int32_t lsbFirst;   // 0 or 1
  int32_t rowLength;
  int32_t skipRows;
  int32_t skipPixels;
  int32_t skipImages;
  int32_t imageHeight;
};
static_assert(sizeof(PixelStoreRecord) == 8 * 4);

// Client state: the pack record, the unpack record and the two pixel
// buffer bindings, as the client attribute stack saves them.
struct PixelStoreState {
  PixelStoreRecord pack;
  PixelStoreRecord unpack;
  uint32_t packBufferBinding;    // GL_PIXEL_PACK_BUFFER
  uint32_t unpackBufferBinding;  // GL_PIXEL_UNPACK_BUFFER
};
static_assert(sizeof(PixelStoreState) == 18 * 4);

// The largest pixel map (GL_MAX_PIXEL_MAP_TABLE): a larger glPixelMap*
// size is refused.
constexpr int32_t kGcMaxPixelMapTable = 32;

// Indices of scale[] and bias[].
enum GcPixelChannel : int { kPixelRed = 0, kPixelGreen, kPixelBlue, kPixelAlpha, kPixelDepth };

// The pixel-transfer and zoom parameters (the first part of the pixel-mode
// attribute group).
struct PixelTransferState {
  float scale[5];  // red, green, blue, alpha, depth
  float bias[5];
  float zoomX;
  float zoomY;
  int32_t indexShift;
  int32_t indexOffset;
  uint8_t mapColor;    // 0 or 1
  uint8_t mapStencil;  // 0 or 1
  uint8_t spare[2];
  float postConvolutionScale[4];
  float postConvolutionBias[4];
  float postColorMatrixScale[4];
  float postColorMatrixBias[4];
};
static_assert(sizeof(PixelTransferState) == 31 * 4);

// The ten pixel maps in enum order from GL_PIXEL_MAP_I_TO_I. I_TO_I and
// S_TO_S hold signed integers, the others floats in [0, 1].
constexpr int kGcPixelMaps = 10;
struct PixelMap {
  int32_t count;
  void* entries;  // count entries, owned by the context
};

constexpr int kGcLookupTables = 5;     // red, green, blue, alpha, index
constexpr int kGcLookupEntries = 256;

struct PixelState {
  PixelStoreState store;
  PixelTransferState transfer;
  PixelMap maps[kGcPixelMaps];
  ColorTableRecord colorTables[3];       // colour table, post-convolution, post-colour-matrix
  ColorTableRecord proxyColorTables[3];
  ConvolutionFilterRecord filters[3];    // 1D, 2D, separable 2D
  HistogramRecord histogram;
  MinmaxRecord minmax;
  uint32_t imagingFormats[3];
  uint32_t imagingType;
  float* lookup[kGcLookupTables];
  uint8_t lookupStale;
  // The private texture through which pixel rectangles may be drawn, with
  // the size and internal format of its last upload.
  uint32_t pathTexture;
  int32_t pathTextureWidth;
  int32_t pathTextureHeight;
  uint32_t pathTextureFormat;
  PixelTransfer transferDescriptor;  // cleared before each draw and read
  TransferSummary summary;           // written only by pxComputeTransferState
  PxLookupTables lookupTables;
  HistogramRecord proxyHistogram;  // GL_PROXY_HISTOGRAM: described, never counts
};

}  // namespace zticd
