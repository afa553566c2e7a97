// Calls of the chip rendering layer and the shader compiler that the
// chip-interface packets, queries and constant uploads use. Their owners
// define them; until their code lands, stub_cil_neighbours.cpp records the
// calls.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/alloc_thunks.h"

namespace zticd {

struct CilDevice;
struct CmContext;

// Chip class 14: the register packet of a query's state word and the
// pipeline flushes behind it; advances the cursor.
uint32_t cilEmitQueryClassState(CilDevice* device, uint32_t** cursor, uint32_t stateWord);

// The chip rendering layer's resource update: packets that copy the source
// bytes into the target allocation, at the cursor or in room of its own.
struct CilUpdateRequest {
  CilAllocRecord* target;
  uint32_t offset;
  uint32_t flags;  // 0x100 plus a stage code
  const void* source;
  uint32_t size;
};
HRESULT cilUpdateResourceData(const CilUpdateRequest* request, CilDevice* device, uint32_t** cursor);

// The shader compiler's constant-update packets of a stage (12 pixel
// shaders, 3 otherwise), within 28 + 3 x ((size + 256) / 256) dwords.
void scEmitConstantPackets(CilDevice* device, uint32_t stageCode, CilAllocRecord* constants, uint32_t size,
                           uint32_t zero, uint32_t** cursor);

}  // namespace zticd
