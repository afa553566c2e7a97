// Operand translation of the register files that a machine instruction
// cannot read as they are: integer and boolean constants.
#include "compiler/sc_emit.h"
#include "compiler/sc_memory.h"
#include "compiler/sc_translate.h"
#include "compiler/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kTypeIntConst = 7;
constexpr uint32_t kTypeBoolConst = 14;

// The source reads temporary t with its own selectors and modifier.
void readTemp(ScOperand& source, uint32_t t) {
  source.registerType = 0;
  source.registerNumber = t;
  source.firstIndex = 0;
  source.flags &= ~kScOperandRelative;
}

}  // namespace

uint32_t scLoadIntConstantSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  ScOperand& source = instr->operands[k];
  const uint32_t n = source.registerNumber;
  if (n >= 16) return 0;
  const uint32_t entry = source.registerType == kTypeBoolConst ? n : source.registerType == kTypeIntConst ? 16 + n : 33 + n;
  ScWorkspace* ws = state->workspace;
  if (!ws->intConstantMap[entry]) {
    const int32_t free = scFindFreeConstant(state);
    if (free >= 0) {
      scMarkConstantUsed(static_cast<uint32_t>(free), state);
      ++state->usedConstantCount;
      ws->intConstantMap[entry] = static_cast<uint32_t>(free) + 1;
    }
  }
  // A float constant holds it: the encoder reads it through the map.
  if (ws->intConstantMap[entry]) return 1;
  // No constant register is free: a defined constant becomes a literal
  // load of its values. Constants the host fills in at draw time would be
  // read from the constant buffer of their file, which is not built yet.
  if (!ws->intConstantDefined[entry]) return 0;
  const uint32_t t = scNewTempRegister(state);
  if (!scEmitLiteralLoad(state, t, 0xF, ws->intConstantValues[entry], cursor)) return 0;
  readTemp(source, t);
  return 1;
}

}  // namespace zticd
