// Stand-in for the auxiliary-data clear, until its code lands: every call is recorded.
#include "cil/stub_cil_blt_paths.h"

namespace zticd {

CilBltPathCalls cilBltPathCalls = {};

HRESULT cilClearAuxSubresource(CilDevice*, CilAllocRecord*, uint32_t subresource) {
  cilBltPathCalls.auxClears.push_back(subresource);
  return 0;
}

}  // namespace zticd
