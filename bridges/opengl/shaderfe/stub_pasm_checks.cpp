// Stand-ins for the assembler's checks, token output and count queries:
// none of them is built, so each fails and names message 20 ("not
// supported yet") unless an error is already recorded.
#include "shaderfe/stub_pasm_checks.h"

namespace zticd {

uint32_t pasmCheckProgram(PasmContext* context) {
  pasmSetError(context, kPasmErrUnsupported, 0, 0);
  return 1;
}

uint32_t pasmEmitTokens(PasmContext* context) {
  pasmSetError(context, kPasmErrUnsupported, 0, 0);
  return 1;
}

uint32_t pasmGetCount(PasmContext* /*context*/, uint32_t /*query*/, void* /*out*/) { return 1; }

}  // namespace zticd
