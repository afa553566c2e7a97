// Stand-ins for packets of the chip rendering layer and the shader compiler,
// until their code lands: every call is recorded.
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
