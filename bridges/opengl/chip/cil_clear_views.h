// Clearing views: up to eight colour render-target views and one
// depth-stencil view over a rectangle and a run of slices, drawn with the 3D
// engine slice by slice, recorded as fast clears in the slice records, or
// written with the CPU when ZTGDW_UseCPUClearViews is set.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "chip/cil_resolve.h"
#include "chip/cil_views.h"

namespace zticd {

// Clear flags.
enum : uint32_t {
  kCilClearColour = 0x1,
  kCilClearDepth = 0x2,
  kCilClearStencil = 0x4,
  kCilClearTarget0Alone = 0x8,
  kCilClearDepthEncoded = 0x10,
  kCilClearWhole = 0x20,
  kCilClearRecordOnly = 0x40,
  kCilClearFirstLevel = 0x80,
  kCilClearFastColour0 = 0x100,  // << target index
  kCilClearFastDepth = 0x10000,
  kCilClearFastStencil = 0x20000,
  kCilClearPrepacked = 0x40000,
  kCilClearTileAligned = 0x80000,
};
// Work flags.
enum : uint32_t {
  kCilClearWorkFirstLevel = 0x1,
  kCilClearWorkDepth = 0x2,
  kCilClearWorkColour = 0x4,
  kCilClearWorkPrepared = 0x8,
};

// Filled by the caller up to sliceCount, completed by the clear.
struct CilClearDesc {
  const CilViewDesc* colorViews[8];  // null entries are skipped
  const CilViewDesc* depthView;
  CilRect rect;  // right and bottom exclusive
  uint32_t flags;
  uint32_t colors[8][4];  // the target format's pixel bit pattern
  uint32_t writeMasks[8];  // 15: all four channels
  float depth;
  uint32_t stencil;
  uint32_t sliceCount;
  uint32_t packedColors[8][4];
  uint32_t depthBits;
  uint32_t stencilByte;
  uint32_t workFlags;
};

// Dwords of one slice and of a batch's fixed part in the 3D-engine path.
constexpr uint32_t kCilClearSliceDwords = 280;
constexpr uint32_t kCilClearBatchDwords = 382;
constexpr uint32_t kCilClearBatchMargin = 244;
constexpr uint32_t kCilClearSyncDwords = 234;
// A batch reservation is asked again at most this often before the clear
// gives up.
constexpr uint32_t kCilClearReserveTries = 4;

// 0, or 0x80004005 when command space cannot be reserved. The caller's
// descriptor is not changed.
HRESULT cilClearViews(CilDevice* device, const CilClearDesc* desc);
HRESULT cilClearViewsCpu(CilDevice* device, CilClearDesc* desc);
HRESULT cilClearSlices(CilDevice* device, CilClearDesc* desc);
void cilEmitClearSliceState(CilClearDesc* desc, CilDevice* device, uint32_t slice, uint32_t first, uint32_t** cursor);

// The clear's value conversions: the packed 128-bit pattern of a colour at a
// pixel size, and the depth value in a surface encoding (bits 19-22 of the
// layout word).
void cilPackClearColour(const uint32_t colour[4], uint32_t bitsPerPixel, uint32_t packed[4]);
uint32_t cilEncodeClearDepth(float depth, uint32_t encoding, uint32_t preEncoded, uint32_t previous);

}  // namespace zticd
