// Stand-in for the fast-clear companion fill, until its code lands: every
// call is recorded.
#include "cil/stub_cil_blt_paths.h"

namespace zticd {

CilBltPathCalls cilBltPathCalls = {};

void cilFillClearState(CilDevice*, CilAllocRecord*, uint32_t subresource, uint32_t) {
  cilBltPathCalls.clearStateFills.push_back(subresource);
}

}  // namespace zticd
