// Operand translation of the register files that a machine instruction
// cannot read as they are (integer and boolean constants, immediates), of
// the predicate NOT, of a second predicate and of relative addressing.
#include "compiler/encode/sc_code_output.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kTypeIntConst = 7;
constexpr uint32_t kTypeBoolConst = 14;
constexpr uint32_t kTypePredicate = 19;
constexpr uint32_t kModifierNot = 13;
constexpr uint32_t kInvertedPredicates = 0x4004;  // + source index
constexpr uint32_t kCombinedPredicate = 0x4005;
constexpr uint32_t kOpenIfCopies = 4;  // predicate IFs rewritten into copies, one per depth
constexpr uint32_t kWordAnd = 0x828F0B40;
constexpr uint32_t kIdResinfo = 189;
constexpr uint32_t kHintLeaveImmediate = 0x1;
constexpr uint32_t kTypeImmediate = 37;
constexpr uint32_t kWordIndexLoad = 0x8242103C;
constexpr uint32_t kFirstAddressTemp = 5248;
constexpr uint32_t kAddressTempEnd = 5264;
constexpr uint32_t kRelativeSlots = 5;  // source k's relative address at slot 5 + k
constexpr uint32_t kTypeConstantBuffer = 43;
constexpr uint32_t kTypeImmediateBuffer = 44;
constexpr uint32_t kImmediateBufferRecord = 15;
constexpr uint32_t kWordWideCopy = 0xC003132B;
constexpr uint32_t kWideCopyOptions = 0x300;  // option word C bits 8, 9
constexpr uint32_t kWideCopyRangeEnd = 64;

ScOperand predicateOperand(uint32_t number, uint32_t packedSelectors, bool negated) {
  ScOperand o{};
  o.registerType = kTypePredicate;
  o.registerNumber = number;
  for (uint32_t c = 0; c < 4; ++c) o.selector[c] = packedSelectors >> (2 * c) & 3;
  o.modifier = negated ? kModifierNot : 0;
  return o;
}


// The source reads temporary t with its own selectors and modifier.
void readTemp(ScOperand& source, uint32_t t) {
  source.registerType = 0;
  source.registerNumber = t;
  source.firstIndex = 0;
  source.flags &= ~kScOperandRelative;
}

// Where the inverse of source k goes: 0x4004 + k, except where that
// register may hold a predicate IF's copy the program still reads (the IF
// at depth d keeps its test in 0x4004 + d, x):
//  - an instruction that writes x of one of the predicate registers that
//    follow 0x4004 (the copy of a nested predicate IF, the break test)
//    reads an enclosing IF's copy as its other source: source 0's inverse
//    goes into its own result (written only after both sources are read),
//    and source 1's into the register after it, which no open IF holds
//    (the else of a nested IF inverts both sources);
//  - an instruction inside a predicate IF (a breakp on an inverted
//    predicate) runs under the innermost open IF's copy, and the copies of
//    the IFs around it lie below that one; code after the instruction still
//    reads them, so the inverse goes into the register after the innermost
//    copy.
uint32_t inversionRegister(const ScInstr* instr, uint32_t k) {
  const ScResultOperand& r = instr->result[0];
  const bool ownCopy = k < 2 && (instr->operandFlags & kScHasResult) && r.registerType == kTypePredicate &&
                       r.writeMask == 1 && r.registerNumber > kInvertedPredicates &&
                       r.registerNumber <= kInvertedPredicates + kOpenIfCopies - 1;
  if (ownCopy) return r.registerNumber + k;
  const uint32_t innermost = instr->predicateRegister;
  const bool insideIf = (instr->predicateFlags & 1) && innermost >= kInvertedPredicates &&
                        innermost < kInvertedPredicates + kOpenIfCopies;
  return insideIf ? innermost + 1 + k : kInvertedPredicates + k;
}

// Marks every constant register of a buffer placed in the constant file
// read in all four components (its one run from the base, or each of its
// parts); returns the end of the highest register so marked.
uint32_t markBufferRead(ScCompileState* state, uint32_t buffer) {
  const ScConstantBufferRecord& b = state->constantBuffers[buffer];
  uint32_t end = 0;
  const auto mark = [&](uint32_t first, uint32_t count) {
    for (uint32_t r = first; r < first + count; ++r) scMarkConstantUsed(r, state);
    if (count && first + count > end) end = first + count;
  };
  if (b.partCount == 0) mark(b.baseRegister, b.bindingCount);
  for (uint32_t p = 0; p < b.partCount && p < kScConstantBufferParts; ++p) mark(b.partBase[p], 16);
  return end;
}

}  // namespace

uint32_t scInvertPredicateSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  ScOperand& source = instr->operands[k];
  // NOT takes its one operand as both sources.
  const uint32_t target = inversionRegister(instr, k);
  ScInstr inverse = scStepInstr(instr, kTypePredicate, target, 0x1, 0x19);
  inverse.operands[0] = source;
  inverse.operands[0].modifier = 0;
  inverse.operands[1] = inverse.operands[0];
  if (!scEmitFlagOp(state->options, &inverse, cursor)) return 0;
  source.registerNumber = target;
  source.firstIndex = 0;
  source.modifier = 0;
  for (uint32_t& s : source.selector) s = 0;
  return 1;
}

uint32_t scCombineSecondPredicate(ScCompileState* state, ScInstr* instr, uint32_t, ScMachineInstr** cursor) {
  // The working words: bit 0 a second predicate, bit 1 it is negated; its
  // register; its packed selectors.
  ScInstr both = scStepInstr(instr, kTypePredicate, kCombinedPredicate, 0x8, 0x19);
  both.opcodeId = 111;
  both.operands[0] = predicateOperand(instr->predicateRegister, instr->predicateComponent, instr->predicateFlags & 2);
  both.operands[1] = predicateOperand(instr->parserWork[1], instr->parserWork[2], instr->parserWork[0] & 2);
  if (!scTranslateOperands(state, &both, cursor) || !scEmitBinary(&both, kWordAnd, cursor)) return 0;
  instr->predicateRegister = kCombinedPredicate;
  instr->predicateComponent = 0xFF;  // w for every component
  instr->predicateFlags &= ~2u;
  return 1;
}

uint32_t scLoadImmediateSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  ScOperand& source = instr->operands[k];
  if ((source.loweringHints & kHintLeaveImmediate) || instr->opcodeId == kIdResinfo) return 1;
  const uint32_t t = scNewTempRegister(state);
  if (!(instr->instrFlags & kScInstrVectorForm)) {
    // t.c = the immediate the source's selector c names.
    uint32_t values[4];
    for (uint32_t c = 0; c < 4; ++c) values[c] = source.immediate[source.selector[c] & 3];
    if (!scEmitLiteralLoad(state, t, 0xF, values, cursor)) return 0;
  } else {
    // One load per selector value s, into the components that select s.
    for (uint32_t s = 0; s < 4; ++s) {
      uint32_t mask = 0;
      for (uint32_t c = 0; c < 4; ++c)
        if ((source.selector[c] & 3) == s) mask |= 1u << c;
      if (!mask) continue;
      ScInstr load = scStepInstr(instr, 0, t, mask, kScHasResult | kScHasSource0);
      scSetMachineOpcode(kScWordLiteralLoad, cursor, &load);
      ScMachineInstr* m = *cursor;
      if (!scLowerDest(0, cursor, &load, state)) return 0;
      m->sources[0].kind = kScKindLiteral;
      m->sources[0].registerCode = source.immediate[s];
      if (scInsertMachineInstr(state, nullptr, cursor, 0) != kScOk) return 0;
    }
  }
  readTemp(source, t);
  for (uint32_t c = 0; c < 4; ++c) source.selector[c] = c;
  return 1;
}

uint32_t scEmitBinaryWithFlags(uint32_t bit, ScCompileOptions* options, ScMachineInstr** cursor, ScInstr* instr,
                               uint32_t flag) {
  if (!scFixConstantSources(options, instr, cursor, kWordIndexLoad)) return 0;
  ScMachineInstr* m = *cursor;
  if (flag == 0) m->flags |= kScMachineSpecialB;
  if (bit & 1) m->flags |= kScMachineSpecialC;
  m->flags &= ~kScMachineKeptFlag;
  return scEmitBinary(instr, kWordIndexLoad, cursor);
}

uint32_t scLowerRelativeAddress(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  ScOperand& source = instr->operands[k];
  const ScOperand& index = instr->operands[kRelativeSlots + k];
  // Arrays and indices held in a register map need the range marks and map
  // assignment that are not built: refused.
  if (source.registerType == 42 || index.registerType == 1 || index.registerType == 42) return 0;
  uint32_t address = source.registerNumber & 0xFFFF;
  uint32_t copyWord = kScWordMov;
  if (source.registerType == kTypeConstantBuffer || source.registerType == kTypeImmediateBuffer) {
    // Only a buffer that lies in the constant file comes here (the others
    // were loaded by index already): the address counts from its first
    // constant register, and every register it holds is marked read.
    const uint32_t buffer = source.registerType == kTypeImmediateBuffer ? kImmediateBufferRecord : source.firstIndex;
    const int32_t at = scConstantBufferRegister(state, buffer, source.registerNumber);
    if (at < 0) return 0;
    address = static_cast<uint32_t>(at);
    const uint32_t end = markBufferRead(state, buffer);
    if (state->version >> 16 == kScKindGeometry && end > kWideCopyRangeEnd &&
        (state->options->optionsC & kWideCopyOptions))
      copyWord = kWordWideCopy;
  }
  ScWorkspace* ws = state->workspace;
  ws->addressTemp = ws->addressTemp < kFirstAddressTemp || ws->addressTemp + 1 >= kAddressTempEnd
                        ? kFirstAddressTemp
                        : ws->addressTemp + 1;
  const uint32_t a = ws->addressTemp;
  // a.x = index + register number, the address the special moves read at.
  ScInstr load = scStepInstr(instr, 0, a, 0x1, 0x19);
  load.opcodeId = 2;
  load.operands[0] = index;
  load.operands[0].modifier = 0;
  load.operands[1] = {};
  load.operands[1].registerType = kTypeImmediate;
  load.operands[1].immediate[0] = address;
  ScMachineInstr* const indexLoad = *cursor;
  if (!scEmitBinaryWithFlags(0, state->options, cursor, &load, 0)) return 0;
  // t = the addressed register, component by component.
  const uint32_t t = scNewTempRegister(state);
  ScInstr move = scStepInstr(instr, 0, t, 0xF, kScHasResult | kScHasSource0 | kScSpecialSource0);
  move.operands[0] = source;
  move.operands[0].modifier = 0;
  move.operands[0].flags &= ~kScOperandRelative;
  for (uint32_t c = 0; c < 4; ++c) move.operands[0].selector[c] = c;
  (*cursor)->partner = indexLoad;
  if (source.registerType == 1) (*cursor)->flags2 |= kScMachineSecondKept;
  if (!scEmitUnary(&move, copyWord, cursor)) return 0;
  readTemp(source, t);
  return 1;
}

uint32_t scLoadConstantBufferSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  constexpr uint32_t kUsed = 0x1, kPlacedWhole = 0x2, kRelative = 0x4;
  ScOperand& source = instr->operands[k];
  const uint32_t buffer = source.firstIndex;
  const uint32_t reg = source.registerNumber;
  if (!state->constantBuffers || buffer >= ((state->version >> 8 & 0xFF) >= 4 ? 17u : 4u)) return 0;
  ScConstantBufferRecord& b = state->constantBuffers[buffer];
  b.flags |= kUsed;
  // Placed in the constant file: the encoder reads it there.
  if (b.flags & kPlacedWhole) return 1;
  if (!(b.flags & kRelative))
    for (uint32_t p = 0; p < b.partCount && p < kScConstantBufferParts; ++p)
      if (reg >= b.partFirst[p] && reg - b.partFirst[p] < 16) return 1;
  // Otherwise read from the buffer: t = the register at (buffer << 12) +
  // register, indexed by the source's relative address or by zero.
  const uint32_t t = scNewTempRegister(state);
  ScInstr load = scStepInstr(instr, 0, t, 0xF, 0x19);
  if (source.flags & kScOperandRelative) {
    load.operands[0] = instr->operands[kRelativeSlots + k];
    load.operands[0].modifier = 0;
  } else {
    load.operands[0].registerType = kTypeImmediate;
  }
  load.operands[1].registerType = kTypeImmediate;
  for (uint32_t c = 0; c < 4; ++c) load.operands[1].immediate[c] = buffer * 4096 + reg;
  if (!scLowerSourceToTemp(&load, cursor, 1)) return 0;
  readTemp(source, t);
  return 1;
}

uint32_t scLoadImmediateBufferSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  constexpr uint32_t kUsed = 0x1, kPlacedWhole = 0x2, kImmediateBuffer = 15;
  ScOperand& source = instr->operands[k];
  if (!state->constantBuffers || !state->workspace) return 0;
  ScConstantBufferRecord& b = state->constantBuffers[kImmediateBuffer];
  // Placed in the constant file: the encoder reads it there.
  if (b.flags & kPlacedWhole) {
    b.flags |= kUsed;
    return 1;
  }
  if (source.flags & kScOperandRelative) return scLoadConstantBufferSource(state, instr, k, cursor);
  // t = the row the register names (0 past the buffer's rows), the
  // literal loads writing all four components.
  const ScModel4Parse& parse = state->workspace->model4;
  uint32_t row[4] = {0, 0, 0, 0};
  if (parse.immediateBuffer && source.registerNumber < parse.immediateEntries)
    for (uint32_t c = 0; c < 4; ++c) row[c] = parse.immediateBuffer[4 * source.registerNumber + c];
  const uint32_t t = scNewTempRegister(state);
  if (!scEmitLiteralLoad(state, t, 0xF, row, cursor)) return 0;
  readTemp(source, t);
  return 1;
}

uint32_t scLimitGeometryInputIndex(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  constexpr uint32_t kLastWordRegister = 63;
  ScOperand& source = instr->operands[k];
  uint32_t inputs = 0;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* m = state->inputMap.entries[e];
    bool inUse = false;
    for (uint32_t c = 0; m && c < 4; ++c) inUse = inUse || m->component[c].usage != kScUsageNone;
    inputs += inUse;
  }
  const uint32_t stride = (inputs + 3) & ~3u;
  if (uint64_t{stride} * source.firstIndex + source.registerNumber <= kLastWordRegister) return 1;
  const uint32_t t = scNewTempRegister(state);
  ScInstr copy = scStepInstr(instr, 0, t, 0xF, kScHasResult | kScHasSource0);
  copy.operands[0] = source;
  copy.operands[0].modifier = 0;
  for (uint32_t c = 0; c < 4; ++c) copy.operands[0].selector[c] = c;
  if (!scEmitUnary(&copy, kWordWideCopy, cursor)) return 0;
  readTemp(source, t);
  return 1;
}

void scHoldIntConstant(ScCompileState* state, uint32_t entry, uint32_t reg) {
  state->workspace->intConstantMap[entry] = reg + 1;
  if (entry < 16)
    state->indexArrayB[entry] = static_cast<int32_t>(reg);
  else if (entry < 32)
    state->indexArrayA[entry - 16] = static_cast<int32_t>(reg);
  else if (entry >= 33 && entry < 49)
    state->indexArrayC[entry - 33] = static_cast<int32_t>(reg);
}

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
      scHoldIntConstant(state, entry, static_cast<uint32_t>(free));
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
