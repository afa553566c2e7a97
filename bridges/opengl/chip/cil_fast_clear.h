// Fast clears and compression state: recording colour, depth and stencil fast
// clears in the slice records when a clear runs, expanding pending fast
// clears before a partial clear, and setting companion memory to all-ones
// bytes (which the chip reads as showing the clear value).
#pragma once

#include <cstdint>

#include <windows.h>

#include "chip/cil_clear_views.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"
#include "chip/cil_views.h"

namespace zticd {

// Planes of cilResolveFastClear.
enum : uint32_t { kCilFastClearColour = 1, kCilFastClearDepth = 2, kCilFastClearStencil = 4 };

// Dwords a view's fast-clear expansion reserves per subresource and slice.
constexpr uint32_t kCilFastClearResolveDwords = 226;

// Expands the fast clears held by the slices of a view; 0 or 0x80004005.
HRESULT cilResolveFastClear(const CilViewDesc* view, CilDevice* device, uint32_t plane);
// Record the fast clears a clear marked and write their companion state.
void cilEmitColorFastClear(CilDevice* device, CilClearDesc* desc, uint32_t** cursor);
void cilEmitDepthStencilFastClear(CilDevice* device, CilClearDesc* desc, uint32_t** cursor);

// A fill of companion memory with 0xff bytes.
struct CilClearStateFill {
  CilDevice* device;
  CilAllocRecord* companion;
  uint32_t slice;
  uint32_t count;       // slices; used when neither whole nor a size is given
  uint32_t byteOffset;  // from the slice's start
  uint32_t whole;       // the whole companion
  uint32_t** cursor;    // null: the fill reserves and commits its own space
};
// Dwords a fill without a cursor reserves beyond five per 0x20000 bytes.
constexpr uint32_t kCilClearStateFillDwords = 365;
// At most this many 64-byte units per fill packet.
constexpr uint32_t kCilClearStateFillUnits = 2048;
HRESULT cilFillClearState(uint32_t subresource, uint32_t start, uint32_t size, const CilClearStateFill* fill);

// True when a view can be sampled as one clear value.
bool cilViewClearIsUniform(const CilDevice* device, const CilViewDesc* view);

// The tile-aligned fast clear of a partial colour clear of one target: the
// whole tiles inside the rectangle become fast clears, the strips around
// them are drawn. The test reads the chip-class record's tile geometry.
bool cilCanTileFastClear(const CilClearDesc* desc, const CilDevice* device);
// 0, or the failure of an expansion or a companion fill (the caller then
// draws the clear).
HRESULT cilTileFastClear(CilDevice* device, CilClearDesc* desc);

// Before drawing to colour target `target` through `view`: loads a uniform
// fast clear's value into the chip (expanding non-uniform ones first).
struct CilColorFastClearBinding {
  CilDevice* device;
  const CilViewDesc* view;
  uint32_t target;
  uint32_t** cursor;
};
void cilBindColorFastClear(const CilColorFastClearBinding* binding);
// Before drawing with a depth-stencil view: the depth and stencil fast-clear
// enables and values of its slice.
void cilBindDepthStencilFastClear(CilDevice* device, const CilViewDesc* view, uint32_t** cursor);

// Expands pending fast clears before a view is read; 0, or 0x80070057 for a
// missing view.
HRESULT cilPrepareResourceForUse(CilDevice* device, const CilViewDesc* view, uint32_t** cursor);

}  // namespace zticd
