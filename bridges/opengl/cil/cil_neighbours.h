// Calls of the shader compiler that the chip-interface packets, queries and
// constant uploads use (its constant packets), and the blit entries
// (cil_blt.h). Until the compiler lands, stub_cil_neighbours.cpp records its
// calls.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/alloc_thunks.h"
#include "chip/cil_blt.h"
#include "chip/cil_resource_update.h"

namespace zticd {

struct CilDevice;
struct CmContext;

// The shader compiler's constant-update packets of a stage (12 pixel
// shaders, 3 otherwise), within 28 + 3 x ((size + 256) / 256) dwords.
void scEmitConstantPackets(CilDevice* device, uint32_t stageCode, CilAllocRecord* constants, uint32_t size,
                           uint32_t zero, uint32_t** cursor);


}  // namespace zticd
