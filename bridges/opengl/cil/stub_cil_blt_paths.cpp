// Stand-ins for the fast-clear companion fill and the auxiliary-data clear,
// until their code lands: every call is recorded.
#include "cil/stub_cil_blt_paths.h"

namespace zticd {

CilBltPathCalls cilBltPathCalls = {};

void cilFillClearState(CilDevice*, CilAllocRecord*, uint32_t subresource, uint32_t) {
  cilBltPathCalls.clearStateFills.push_back(subresource);
}

HRESULT cilClearAuxSubresource(CilDevice*, CilAllocRecord*, uint32_t subresource) {
  cilBltPathCalls.auxClears.push_back(subresource);
  return 0;
}

}  // namespace zticd
