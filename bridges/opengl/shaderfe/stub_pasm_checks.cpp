// Stand-in for the assembler's token output: not built, so it fails and
// names message 20 ("not supported yet") unless an error is already recorded.
#include "shaderfe/stub_pasm_checks.h"

namespace zticd {

uint32_t pasmEmitTokens(PasmContext* context) {
  pasmSetError(context, kPasmErrUnsupported, 0, 0);
  return 1;
}

}  // namespace zticd
