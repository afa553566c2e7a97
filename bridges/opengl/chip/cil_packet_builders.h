// Ready-made command-packet sequences of the chip rendering layer: the
// device's packet templates, the chip limits record per chip class, the
// restore of the engine's normal 3D mode, synchronisation by flag bits,
// colour-target state, the depth and stencil override of clears and copies
// and the clear-pass select. Each builder writes at a cursor into command
// space the caller reserved and advances it.
#pragma once

#include <cstdint>

#include "cil/cil_device.h"
#include "chip/cil_views.h"

namespace zticd {

// Template indices (dwords of the device's template block).
enum : uint32_t {
  kCilTplTarget0Address = 0,   // 0x2400587c
  kCilTplDepthAux = 24,        // 0x2401181c, two values
  kCilTplDepth = 27,           // 0x24001c18 ... 0x24001c40, nine dwords
  kCilTplStencil = 36,         // 0x24021c1c, three values
  kCilTplClearTrigger = 63,    // 0xd4401001
  kCilTplAfterBlock = 64,      // 0x54401001, 0x54005840, the pair, the upload sequence
  kCilTplUploadSequence = 68,  // 15 dwords; the resource update copies the first ten
};

void cilInitPacketTemplates(CilDevice* device);
void cilInitChipLimits(CilChipCaps* limits, CilDevice* device);

// Ends a clear, resolve or copy: the engine back in mode 61 (60 on chip
// families 0x40000, 0x90000 and 0x90001), the target slots dropped.
void cilEmitRestoreDefaultMode(CilDevice* device, uint32_t** cursor);
// Bit 0 flushes the first stage, bit 1 the second (with the pending sync),
// bit 2 writes 0x54005803, bit 3 waits for and flushes engines 5 and 8. A
// null cursor reserves 47 dwords and commits what was written (nothing when
// the reservation fails).
void cilEmitSyncByFlags(CilDevice* device, uint32_t flags, uint32_t** cursor);

// Colour targets 0-7 from up to eight render-target views.
struct CilTargetSet {
  const CilViewDesc* views[8];
  uint32_t slice;
  uint32_t scaleBorderBySlices;
  uint8_t writeMasks[8];  // 4 bits per target
};
// True exactly when the border-buffer pair was written.
bool cilEmitColorTargets(CilDevice* device, const CilTargetSet* targets, uint32_t** cursor);

// One subresource bound as colour target 0 (clears, resolves and copies
// that render into a resource), with an optional second plane.
struct CilColorTargetRecord {
  const CilResource* resource;
  uint32_t subresource;
  uint32_t slice;  // selects the slice record
  const CilResource* aux;
  uint32_t auxSubresource;
};
void cilEmitColorTarget0(CilDevice* device, const CilColorTargetRecord* target, uint32_t** cursor);
// A depth-stencil view's surfaces bound as the depth and stencil targets:
// the view's values for slice 0, values computed from the slice records for
// other slices.
void cilEmitDepthTargetFromView(CilDevice* device, const CilViewDesc* view, uint32_t slice, uint32_t** cursor);
// The same surfaces and packet shapes, every value computed from the
// subresource; no command words around them.
void cilEmitDepthTargetFromResource(const CilResource* resource, CilDevice* device, uint32_t subresource,
                                    uint32_t** cursor);

struct CilDepthStencilOverride {
  uint32_t flagBit;
  uint32_t mode;  // 7: none
};
// The 24 dwords (plus a pending sync) of the depth and stencil control
// registers a depth clear or copy uses.
void cilEmitDepthStencilOverride(CilDevice* device, const CilDepthStencilOverride* request, uint32_t** cursor);
// Group 22 index 1 once per selected clear pass (first, second, third),
// each followed by 0x54401001.
void cilEmitClearPassSelect(CilDevice* device, uint32_t flagBit, uint32_t mode, uint32_t doThird, uint32_t doFirst,
                            uint32_t doSecond, uint32_t noDepthFlag, uint32_t** cursor);

}  // namespace zticd
