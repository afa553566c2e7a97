// Register numbers given by the test. Until register assignment binds values
// to hardware registers, the programs of the encoder, code-output, layout
// and driver tests name their registers directly: wrapped at link time (see
// CMakeLists.txt), the register-reference decoder takes a general-register or
// predicate code below 256 as the hardware register assignment would have
// given (the no-predicate codes give 7) and refuses a larger one; the kinds
// whose number is the code itself decode as the product decodes them.
#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "sc_register_field_double.h"

namespace zticd {

std::vector<RegisterRefQuery> registerRefQueries;

extern "C" uint32_t __wrap__ZN5zticd19scDecodeRegisterRefEPNS_14ScCompileStateEjjPKNS_14ScMachineInstrEjPNS_13ScRegisterRefE(
    ScCompileState* state, uint32_t kind, uint32_t code, const ScMachineInstr*, uint32_t lookup, ScRegisterRef* out) {
  registerRefQueries.push_back({kind, code, lookup});
  const bool vector = state && (state->modeFlags & kScModeVector);
  switch (kind) {
    case 0:  // general register: the hardware register the test gave
      if (code > 0xFF) return 0;
      *out = {2, code, 0};
      return 1;
    case 1:  // predicate
      if (code == (vector ? 0x4200u : 0x4800u)) {
        *out = {0, 7, 0};
        return 1;
      }
      if (code > 0xFF) return 0;
      *out = {0, code, 0};
      return 1;
    case 2:
    case 19:
      *out = {1, code & 0xFF, 0};
      return 1;
    case 3:
    case 17:
      *out = vector ? ScRegisterRef{3, code & 0xFF, 0} : ScRegisterRef{3, code / 4 & 0xFF, code & 3};
      return 1;
    case 16:
      *out = {2, code & 0xFF, 0};
      return 1;
    case 18:
      *out = {0, code & 0xFF, 0};
      return 1;
    default:
      return 0;
  }
}

}  // namespace zticd
