// Packets that make a hardware unit's cache see GPU memory written since it
// last read it: the invalidation of a byte range, the range packet of a
// 256-byte constant block, and, on chip class 14, the upload of a stage's
// bound constant buffers into its constant texture.
#pragma once

#include <cstdint>

#include <windows.h>

namespace zticd {

struct CilAllocRecord;
struct CilDevice;
struct HwShaderStage;

// Set from the adapter information: every invalidation covers the whole
// allocation in one packet. Process-wide; 0 unless the adapter asks.
extern uint32_t scInvalidateWholeAllocation;

// The engine-5 wait and flush, then the invalidation packets of bytes
// [offset, offset + size) of `block` for `unit` (unit u's packet header is
// the device's prepared word u): one packet per naturally aligned run of
// 256-byte units. Advances the cursor; writes into space the caller
// reserved. An unknown unit gets the wait and flush only.
void scEmitRangeInvalidate(CilDevice* device, uint32_t unit, const CilAllocRecord* block, uint32_t size,
                           uint32_t offset, uint32_t** cursor);
// One three-dword range packet over the 256 bytes at the block's address.
void scEmitConstantRangeRefs(CilAllocRecord* block, CilDevice* device, uint32_t** cursor);
// Chip class 14: writes each bound buffer of the stage's mask (256 bytes)
// into row i of its constant texture and points the stage's register at the
// texture; 0. Without a constant texture (or on other chip classes, which
// have none) nothing is written and 0x80004005 says so.
HRESULT scUploadBoundConstantBuffers(CilDevice* device, HwShaderStage* stage, uint32_t** cursor);

}  // namespace zticd
