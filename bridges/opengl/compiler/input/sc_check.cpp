// The shared operand checks and the checks of the constant definitions and
// of the flow control.
#include "compiler/input/sc_check.h"

namespace zticd {

namespace {

// Register files an instruction cannot write: inputs, the constant files,
// samplers, labels and the integer operand.
bool unwritable(uint32_t type) {
  // A type not listed falls to the default and counts as writable, so a new read-only file needs
  // its case here or scCheckUnary and the checks built on it accept it as a result.
  switch (type) {
    case kScRegInput:
    case kScRegConst:
    case kScRegIntConst:
    case kScRegSampler:
    case 11:
    case 12:
    case 13:
    case kScRegBoolConst:
    case kScRegLabel:
    case kScRegIntOperand:
      return true;
    default:
      return false;
  }
}

// Register files an instruction cannot read: the colour and depth outputs
// and the samplers.
bool unreadable(uint32_t type) {
  return type == kScRegColorOut || type == kScRegDepthOut || type == kScRegSampler;
}

// The open levels of the flow-control lowering; none without a workspace.
struct Depths {
  uint32_t ifs, loops, switches;
};
Depths depthsOf(const ScInstr* instr) {
  // Without an owner or a workspace all three depths read as 0, so ELSE and the loop ends, which
  // need an open level, are then refused.
  const ScWorkspace* ws = instr->owner ? instr->owner->workspace : nullptr;
  if (!ws) return {0, 0, 0};
  return {ws->ifDepth, ws->loopDepth, ws->switchDepth};
}

// The number limit is waived for one chip type only: label 63 passes on every chip, label 64
// passes on kScChipAnyLabel alone.
bool callableLabel(const ScCompileOptions* options, const ScOperand& label) {
  return label.registerType == kScRegLabel &&
         (options->chipType == kScChipAnyLabel || label.registerNumber <= kScMaxCallLabel);
}

}  // namespace

// Looks at result 0 and source 0 alone. The binary check calls this one and the ternary check
// calls the binary one, so a rule changed here reaches all three.
uint32_t scCheckUnary(ScCompileOptions*, const ScInstr* instr) {
  return !unwritable(instr->result[0].registerType) && !unreadable(instr->operands[0].registerType);
}

uint32_t scCheckBinary(ScCompileOptions* options, const ScInstr* instr) {
  return scCheckUnary(options, instr) && !unreadable(instr->operands[1].registerType);
}

uint32_t scCheckTernary(ScCompileOptions* options, const ScInstr* instr) {
  return scCheckBinary(options, instr) && !unreadable(instr->operands[2].registerType);
}

uint32_t scCheckDefb(ScCompileOptions* options, const ScInstr* instr) {
  // Only the number is compared; the register type is not tested, as DEF does. The limit is a
  // count, so with 16 constants the numbers 0 to 15 pass. Kinds other than pixel and vertex accept
  // any number.
  const uint32_t n = instr->result[0].registerNumber;
  if (instr->programKind == kScKindPixel) return n < options->pixelBoolConstants;
  if (instr->programKind == kScKindVertex) return n < options->vertexBoolConstants;
  return 1;
}

uint32_t scCheckDefi(ScCompileOptions* options, const ScInstr* instr) {
  const uint32_t n = instr->result[0].registerNumber;
  if (instr->programKind == kScKindPixel) return n < options->pixelIntConstants;
  if (instr->programKind == kScKindVertex) return n < options->vertexIntConstants;
  return 1;
}

uint32_t scCheckDef(ScCompileOptions* options, const ScInstr* instr) {
  // The type test comes first and holds for every program kind, even those without a number limit
  // below.
  if (instr->result[0].registerType != kScRegConst) return 0;
  const uint32_t n = instr->result[0].registerNumber;
  if (instr->programKind == kScKindPixel) return n < options->pixelFloatConstants;
  if (instr->programKind == kScKindVertex) return n < options->vertexFloatConstants;
  if (instr->programKind == kScKindGeometry) return n < options->geometryFloatConstants;
  return 1;
}

uint32_t scCheckIf(ScCompileOptions*, const ScInstr* instr) {
  // The limit is tested by equality, which relies on the depth growing one level at a time.
  return depthsOf(instr).ifs != kScMaxNesting && instr->operands[0].registerType == kScRegBoolConst;
}

uint32_t scCheckIfc(ScCompileOptions*, const ScInstr* instr) { return depthsOf(instr).ifs != kScMaxNesting; }

uint32_t scCheckElse(ScCompileOptions*, const ScInstr* instr) { return depthsOf(instr).ifs != 0; }

uint32_t scCheckLoop(ScCompileOptions*, const ScInstr* instr) {
  // LOOP carries its counter in source 1, REP in source 0; both count against the same loop depth.
  const uint32_t counter = instr->operands[1].registerType;
  return depthsOf(instr).loops != kScMaxNesting && (counter == kScRegIntConst || counter == kScRegIntOperand);
}

uint32_t scCheckRep(ScCompileOptions*, const ScInstr* instr) {
  const uint32_t counter = instr->operands[0].registerType;
  return depthsOf(instr).loops != kScMaxNesting && (counter == kScRegIntConst || counter == kScRegIntOperand);
}

// Looks at no operand, because this loop form has no counter to test.
uint32_t scCheckD3D10Loop(ScCompileOptions*, const ScInstr* instr) { return depthsOf(instr).loops < kScMaxNesting; }

uint32_t scCheckEndloop(ScCompileOptions*, const ScInstr* instr) { return depthsOf(instr).loops != 0; }

uint32_t scCheckCall(ScCompileOptions* options, const ScInstr* instr) {
  return callableLabel(options, instr->operands[0]);
}

uint32_t scCheckCallc(ScCompileOptions* options, const ScInstr* instr) {
  return callableLabel(options, instr->operands[1]);
}

// Switches have a depth of their own, so open IFs and loops use up none of these levels.
uint32_t scCheckSwitch(ScCompileOptions*, const ScInstr* instr) { return depthsOf(instr).switches < kScMaxNesting; }

}  // namespace zticd
