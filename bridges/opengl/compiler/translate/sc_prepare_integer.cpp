// Prepare handlers of the model-4 integer operations.
#include "compiler/translate/sc_prepare_integer.h"

#include "compiler/translate/sc_lower_d3d10_arith.h"

namespace zticd {

namespace {

// Each handler first has the integer modifiers of its leading sources lowered in the signed or
// unsigned form. Some then mark small immediates, in that order so the packing sees the operands
// as the lowering left them. A failed lowering returns 0 at once and skips the packing.
constexpr uint32_t kImmediateType = 37;
constexpr uint32_t kSigned = 8;
constexpr uint32_t kUnsigned = 0;
constexpr uint32_t kShiftBits = 0x1F;

uint32_t modifiers(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t count,
                   uint32_t form) {
  // Sources are lowered in ascending order; after a failure the remaining ones are left as they
  // were.
  for (uint32_t k = 0; k < count; ++k)
    if (!scLowerIntSourceModifier(options, instr, cursor, k, form)) return 0;
  return 1;
}

uint32_t shift(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t form) {
  if (!modifiers(options, instr, cursor, 2, form)) return 0;
  ScOperand& count = instr->operands[1];
  // An immediate count of 37 becomes 5. Counts held in registers are not masked here.
  if (count.registerType == kImmediateType)
    for (uint32_t& v : count.immediate) v &= kShiftBits;
  // Only the shift count may take the immediate field: source 0 is hidden
  // from the packing.
  ScInstr only = *instr;
  // The packing works on a copy, and only operand 1 is taken back, so source 0 keeps its real
  // register type.
  only.operands[0].registerType = 0;
  scPackSmallImmediates(&only, 0, 0);
  count = only.operands[1];
  return 1;
}

}  // namespace

uint32_t scPrepareIntSource(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return modifiers(options, instr, cursor, 1, kSigned);
}

uint32_t scPrepareIntSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return modifiers(options, instr, cursor, 2, kSigned);
}

uint32_t scPrepareUintSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return modifiers(options, instr, cursor, 2, kUnsigned);
}

uint32_t scPrepareImad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return modifiers(options, instr, cursor, 3, kSigned);
}

uint32_t scPrepareIadd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  if (!modifiers(options, instr, cursor, 2, kSigned)) return 0;
  scPackSmallImmediates(instr, 1, 1);
  return 1;
}

uint32_t scPrepareUnsignedMinMax(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  if (!modifiers(options, instr, cursor, 2, kSigned)) return 0;
  // The immediate range differs from scPrepareIadd: 0xFFFF fits an unsigned 16-bit field but not a
  // signed one, while 0xFFFFFFFF (-1) fits only the signed one.
  scPackSmallImmediates(instr, 1, 0);
  return 1;
}

uint32_t scPrepareIshl(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return shift(options, instr, cursor, kSigned);
}

uint32_t scPrepareUshr(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return shift(options, instr, cursor, kUnsigned);
}

}  // namespace zticd
