// Calls of the shader compiler that the chip-interface packets, queries and
// constant uploads use (its constant packets, compiler/patch/sc_constant_packets.cpp),
// and the blit entries (cil_blt.h).
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/alloc_thunks.h"
#include "chip/cil_blt.h"
#include "chip/cil_resource_update.h"

namespace zticd {

struct CilDevice;
struct CmContext;

// The shader compiler's constant-update packets: the engine-5 wait and
// flush, then the invalidation of bytes [offset, offset + size) of the
// allocation in the cache of unit `stageCode` (12 pixel constants, 3 the
// others; 1, 10, 5, 6 and 14 for the back end's kinds), within
// 5 + 3 x ((size + 255) / 256) dwords.
void scEmitConstantPackets(CilDevice* device, uint32_t stageCode, CilAllocRecord* constants, uint32_t size,
                           uint32_t offset, uint32_t** cursor);


}  // namespace zticd
