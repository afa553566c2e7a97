// Stand-ins for the opcode handlers not built yet (see
// stub_opcode_handlers.h).
#include "compiler/translate/stub_opcode_handlers.h"

namespace zticd {

uint32_t scOpcodeStubCalls = 0;

#define ZT_SC_DEFINE_PREPARE(name) \
  uint32_t name(ScCompileOptions*, ScInstr*, ScMachineInstr**) { return ++scOpcodeStubCalls, 0; }
#define ZT_SC_DEFINE_CHECK(name) \
  uint32_t name(ScCompileOptions*, const ScInstr*) { return ++scOpcodeStubCalls, 0; }
ZT_SC_PREPARE_STUBS(ZT_SC_DEFINE_PREPARE)
ZT_SC_LOWER_STUBS(ZT_SC_DEFINE_PREPARE)
ZT_SC_CHECK_STUBS(ZT_SC_DEFINE_CHECK)

}  // namespace zticd
