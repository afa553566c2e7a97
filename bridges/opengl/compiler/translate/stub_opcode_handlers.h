// Stand-ins for the opcode handlers of the lowering, of the operand
// preparation and of the checks specified with their lowering, which are
// not built yet. Every stand-in refuses (answers 0): a prepare or check
// stand-in stops the instruction, a lower stand-in fails the compile, so no
// compile reports success for an instruction nothing handled. The number
// of stand-in calls is counted in scOpcodeStubCalls.
#pragma once

#include <cstdint>

#include "compiler/input/sc_opcode_table.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

#define ZT_SC_PREPARE_STUBS(X) \
  \
  \
  \
  

#define ZT_SC_CHECK_STUBS(X) \
  \
  \
  \
  \
  \
  \
  

#define ZT_SC_LOWER_STUBS(X) \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  X(scLowerInternal657) \
  X(scLowerInternal658) \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  \
  

extern uint32_t scOpcodeStubCalls;

#define ZT_SC_DECLARE_PREPARE(name) uint32_t name(ScCompileOptions*, ScInstr*, ScMachineInstr**);
#define ZT_SC_DECLARE_CHECK(name) uint32_t name(ScCompileOptions*, const ScInstr*);
ZT_SC_PREPARE_STUBS(ZT_SC_DECLARE_PREPARE)
ZT_SC_LOWER_STUBS(ZT_SC_DECLARE_PREPARE)
ZT_SC_CHECK_STUBS(ZT_SC_DECLARE_CHECK)
#undef ZT_SC_DECLARE_PREPARE
#undef ZT_SC_DECLARE_CHECK

}  // namespace zticd
