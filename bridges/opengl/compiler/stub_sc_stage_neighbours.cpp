// Recording stand-ins of the stage records' neighbours.
#include "compiler/stub_sc_stage_neighbours.h"

namespace zticd {

uint32_t scStageNeighbourCalls = 0;

HRESULT cilCreateStageResource(CilDevice*, CilResource**) {
  ++scStageNeighbourCalls;
  return E_NOTIMPL;
}

}  // namespace zticd
