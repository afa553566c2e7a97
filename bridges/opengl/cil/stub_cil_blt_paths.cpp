// Stand-ins for the packet upload paths, the fast-clear companion fill and
// the auxiliary-data clear, until their code lands: every call is recorded.
#include "cil/stub_cil_blt_paths.h"

namespace zticd {

CilBltPathCalls cilBltPathCalls = {};

bool cilCanInlineBlit(const CilBltDesc*, CilDevice*) { return cilBltPathCalls.inlineAccepts; }

int cilInlineBlit(CilDevice*, const CilBltDesc* desc) {
  cilBltPathCalls.inlineBlits.push_back(*desc);
  return cilBltPathCalls.inlineStatus;
}

bool cilCanTiledWrite(const CilBltDesc*, CilDevice*) { return cilBltPathCalls.tiledAccepts; }

int cilTiledWrite(CilDevice*, const CilBltDesc* desc) {
  cilBltPathCalls.tiledWrites.push_back(*desc);
  return cilBltPathCalls.tiledStatus;
}

void cilFillClearState(CilDevice*, CilAllocRecord*, uint32_t subresource, uint32_t) {
  cilBltPathCalls.clearStateFills.push_back(subresource);
}

HRESULT cilClearAuxSubresource(CilDevice*, CilAllocRecord*, uint32_t subresource) {
  cilBltPathCalls.auxClears.push_back(subresource);
  return 0;
}

}  // namespace zticd
