// Stand-in for the shader compiler's constant packets, until its code lands:
// every call is recorded.
#include "stub_cil_neighbours.h"

#include "cil/cil_device.h"
#include "cil/cm_context.h"

namespace zticd {

CilNeighbourCalls cilNeighbourCalls = {};

void scEmitConstantPackets(CilDevice*, uint32_t stageCode, CilAllocRecord*, uint32_t size, uint32_t, uint32_t** cursor) {
  cilNeighbourCalls.constantPackets.push_back(stageCode);
  *(*cursor)++ = 0x5C000000 | stageCode << 16 | (size & 0xFFFF);  // one marker dword
}

}  // namespace zticd
