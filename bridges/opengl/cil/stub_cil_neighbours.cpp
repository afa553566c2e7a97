// Stand-ins for packets of the chip rendering layer and the shader compiler,
// until their code lands: every call is recorded.
#include "stub_cil_neighbours.h"

#include "cil/cil_device.h"
#include "cil/cm_context.h"

namespace zticd {

CilNeighbourCalls cilNeighbourCalls = {};

uint32_t cilEmitQueryClassState(CilDevice*, uint32_t** cursor, uint32_t stateWord) {
  cilNeighbourCalls.queryClassStates.push_back(stateWord);
  *(*cursor)++ = 0x25007480;
  *(*cursor)++ = stateWord;
  return 0;
}

void scEmitConstantPackets(CilDevice*, uint32_t stageCode, CilAllocRecord*, uint32_t size, uint32_t, uint32_t** cursor) {
  cilNeighbourCalls.constantPackets.push_back(stageCode);
  *(*cursor)++ = 0x5C000000 | stageCode << 16 | (size & 0xFFFF);  // one marker dword
}

}  // namespace zticd
