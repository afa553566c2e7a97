// The lowering helpers: the built-in literal table, literal operands and
// literal loads, the plain move and the final colour move, the two-source
// forms that cannot read a constant in source 0 or 1, the select, and the
// copy instructions of the texture and resource lowering.
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

// Raw 32-bit patterns, so floats and integers share one table. Code names a value by entry number
// and component, as the kLiteral constants of the extended lowering do, so moving a row or column
// would hand it a different constant. The zero rows 264 and 266 keep the later numbers in place.
const uint32_t kScLiteralTable[kScLiteralCount][4] = {
    {0x3F800000, 0xC2FFFE01, 0x42FFFE01, 0x3F000000},  // 256: 1.0, -127.996, 127.996, 0.5
    {0x40000000, 0x40800000, 0x41000000, 0x3E800000},  // 257: 2.0, 4.0, 8.0, 0.25
    {0x3E000000, 0x40400000, 0x00000000, 0x3E22F983},  // 258: 0.125, 3.0, 0.0, 1/(2 pi)
    {0xB5D00D01, 0xB7B60B61, 0x3B2AAAAB, 0x39888889},  // 259: sine and cosine series
    {0xBCAAAAAB, 0xBE000000, 0x3F800000, 0x3F000000},  // 260: -1/48, -0.125, 1.0, 0.5
    {0x40C90FDB, 0x3E22F983, 0x31DC9C88, 0x3F317218},  // 261: 2 pi, 1/(2 pi), 6.42e-9, ln 2
    {0x3FB8AA3B, 0xBF800000, 0xC0000000, 0x33D00D01},  // 262: log2(e), -1.0, -2.0, 9.69e-8
    {0x00000001, 0x007FFFFF, 0x00000000, 0xFFFFFFFF},  // 263: integer masks
    {0, 0, 0, 0},                                      // 264
    {0x7FFFFFFF, 0x80000000, 0xFFFFFF00, 0x00000400},  // 265
    {0, 0, 0, 0},                                      // 266
    {0x00000020, 0x87654321, 0x87654321, 0x87654321},  // 267
    {0, 1, 2, 3},                                      // 268
};

// Emits one machine instruction per component in the mask, since each load carries a single 32-bit
// value. Mask 0x5 gives two loads, x from values[0] and z from values[2]; an empty mask emits
// nothing and succeeds. Loads already inserted stay when a later one fails.
uint32_t scEmitLiteralLoad(ScCompileState* state, uint32_t temp, uint32_t mask, const uint32_t values[4],
                           ScMachineInstr** cursor) {
  ScInstr load{};
  load.owner = state;
  load.opcodeId = 1;
  load.operandFlags = kScHasResult | kScHasSource0;
  load.result[0].registerNumber = temp;
  load.result[0].writeMask = mask & 0xF;
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(mask >> c & 1)) continue;
    scSetMachineOpcode(kScWordLiteralLoad, cursor, &load);
    // Taken before the insertion, which moves the cursor on to the next instruction.
    ScMachineInstr* m = *cursor;
    if (!scLowerDest(c, cursor, &load, state)) return 0;
    m->sources[0].kind = kScKindLiteral;
    // For a literal source this field carries the value itself, not the code of a register.
    m->sources[0].registerCode = values[c];
    if (scInsertMachineInstr(state, nullptr, cursor, 0) != kScOk) return 0;
  }
  return 1;
}

// Makes source k read a literal through a new temporary, so it has to run before the instruction
// itself is emitted. Entry 262 with selectors 1, 1, 1, 1 causes one load, -1.0 into the y lane,
// and the source then reads that lane four times.
uint32_t scEmitWithImmediate(uint32_t k, ScInstr* instr, uint32_t entry, uint32_t modifier, uint32_t x, uint32_t y,
                             uint32_t z, uint32_t w, ScMachineInstr** cursor, uint32_t) {
  // Refused before a register is taken or code is emitted. An entry below the first would wrap
  // around in the subtraction that follows and index far outside the table.
  if (entry < kScFirstLiteral || entry >= kScFirstLiteral + kScLiteralCount || k >= kScInstrOperandSlots) return 0;
  const uint32_t* row = kScLiteralTable[entry - kScFirstLiteral];
  ScOperand& slot = instr->operands[k];
  const uint32_t selectors[4] = {x & 3, y & 3, z & 3, w & 3};
  // The components the selectors name receive the entry's values.
  uint32_t mask = 0;
  uint32_t values[4] = {};
  // Values are placed by selected component, not by position, so each keeps the lane it has in the
  // table and the selectors work on the temporary unchanged. A repeated selector sets the same
  // mask bit again and costs no second load.
  for (uint32_t s : selectors) {
    mask |= 1u << s;
    values[s] = row[s];
  }
  ScCompileState* state = instr->owner;
  const uint32_t temp = scNewTempRegister(state);
  if (!scEmitLiteralLoad(state, temp, mask, values, cursor)) return 0;
  for (uint32_t c = 0; c < 4; ++c) slot.selector[c] = selectors[c];
  slot.modifier = modifier;
  slot.registerType = 0;
  slot.registerNumber = temp;
  // The slot's former addressing is cleared, or the read of the temporary would still be indexed.
  // Fields not set here keep their old contents, so a caller that wants none of them clears the
  // slot first.
  slot.firstIndex = 0;
  slot.relativeKind = 0;
  slot.flags &= ~(kScOperandRelative | kScOperandRelativeSecond);
  return 1;
}

uint32_t scEmitMov(ScMachineInstr** cursor, const ScInstr* instr) {
  ScInstr copy = *instr;
  return scEmitUnary(&copy, kScWordMov, cursor);
}

uint32_t scEmitFlagOp(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinary(instr, 0x828F0B00, cursor);
}

uint32_t scEmitMovFromTemplate(const ScInstr* instr, ScCompileOptions* options, ScMachineInstr** cursor) {
  ScInstr mov = *instr;
  mov.opcodeId = 1;
  mov.operandFlags = kScHasResult | kScHasSource0;
  // The template's predication is not carried over: this move writes all four components
  // unconditionally.
  mov.predicateFlags = 0;
  mov.result[0] = {};
  mov.result[0].registerType = 8;
  mov.result[0].writeMask = 0xF;
  mov.operands[0] = {};
  for (uint32_t c = 0; c < 4; ++c) mov.operands[0].selector[c] = c;
  scLowerMov(options, &mov, cursor);
  return 1;
}

namespace {

constexpr uint32_t kWordSelect = 0x82070300;
constexpr uint32_t kWordCopy = 0x8242903B;
constexpr uint32_t kWordSourceCopy = 0x82435039;
constexpr uint32_t kWordSourceCopyWhole = 0x8243503A;
// Bit 22 of an opcode word marks an operation that cannot read a constant in source 0 or 1. The
// word 0x82431005 has it, the select word 0x82070300 does not.
constexpr uint32_t kNoConstantSourceBit = 0x400000;
constexpr uint32_t kTypeNull = 46;

bool constantFile(uint32_t type) { return type == 2 || type == 43 || type == 44; }

// The copy word from source 0 into the whole result mask.
uint32_t lowerCopy(ScInstr* instr, uint32_t word, ScMachineInstr** cursor) {
  if (!(instr->operandFlags & 0x19)) return 0;
  ScCompileState* state = instr->owner;
  const ScOperand& source = instr->operands[0];
  const bool vector = instr->instrFlags & kScInstrVectorForm;
  // Constants above 63 are read by their own word in this mode, which the
  // copies do not take yet.
  if (vector && state->options && (state->options->optionsC & 0x300) && source.registerType == 2 &&
      source.registerNumber > 63)
    return 0;
  scSetMachineOpcode(word, cursor, instr);
  ScMachineInstr* m = *cursor;
  if (source.registerType != kTypeNull) m->flags |= kScMachineSpecialA;
  if (!vector) {
    // A scalar copy records the highest component of its write mask: 0x6 gives 2, and an empty
    // mask leaves 0.
    const uint32_t mask = instr->result[0].writeMask & 0xF;
    uint32_t highest = 0;
    for (uint32_t c = 0; c < 4; ++c)
      if (mask >> c & 1) highest = c;
    m->scalarComponent = highest;
  }
  // Destination and source are lowered once, for component 0, because a single instruction covers
  // the whole mask.
  if (!scLowerDest(0, cursor, instr, state) || !scLowerSourceOperand(instr, 0, 0, cursor, state)) return 0;
  // The indexed read takes its offset as a second source.
  if ((instr->operandFlags & 0x10) && !scLowerSourceOperand(instr, 1, 0, cursor, state)) return 0;
  return scInsertMachineInstr(state, nullptr, cursor, 0) == kScOk;
}

}  // namespace

uint32_t scFixConstantSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                              uint32_t opcodeWord) {
  if (!(opcodeWord & kNoConstantSourceBit)) return 1;
  // The value 2 stands for no constant in either source, in which case nothing is copied.
  const uint32_t k = constantFile(instr->operands[0].registerType)   ? 0
                     : constantFile(instr->operands[1].registerType) ? 1
                                                                     : 2;
  // The copy is emitted ahead of the operation and redirects the source in the caller's
  // instruction, so instr is changed when this returns.
  return k == 2 || scCopySourceToTemp(options, instr, k, cursor);
}

uint32_t scEmitBinaryFixSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                                uint32_t opcodeWord) {
  return scFixConstantSources(options, instr, cursor, opcodeWord) && scEmitBinary(instr, opcodeWord, cursor);
}

uint32_t scEmitIntAddImmediate(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinaryFixSources(options, instr, cursor, 0x864B1100);
}

uint32_t scEmitIntSubImmediate(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinaryFixSources(options, instr, cursor, 0x864B1180);
}

uint32_t scEmitBinaryTempSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinaryFixSources(options, instr, cursor, 0x82431005);
}

uint32_t scEmitBinaryTempSourcesB(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinaryFixSources(options, instr, cursor, 0x82431035);
}

uint32_t scEmitSelect(ScInstr* instr, ScCompileOptions* options, ScMachineInstr** cursor) {
  ScInstr select = *instr;
  // The select is emitted without the saturate bit, and a MOV applies it afterwards to the value
  // in the result register. A selected 1.5 is first written as 1.5 and then brought down to 1.0.
  const bool saturate = select.result[0].modifiers & 1;
  select.result[0].modifiers &= ~1u;
  if (!scEmitTernary(&select, kWordSelect, cursor)) return 0;
  if (!saturate) return 1;
  ScInstr mov = *instr;
  mov.opcodeId = 1;
  mov.operandFlags = kScHasResult | kScHasSource0;
  // The MOV reads back the register the select has just written, with identity selectors so that
  // each component stays in its lane. Write mask and predication are still the instruction's, so
  // both steps touch the same components.
  mov.operands[0] = {};
  mov.operands[0].registerType = instr->result[0].registerType;
  mov.operands[0].registerNumber = instr->result[0].registerNumber;
  mov.operands[0].firstIndex = instr->result[0].firstIndex;
  for (uint32_t c = 0; c < 4; ++c) mov.operands[0].selector[c] = c;
  return scLowerMov(options, &mov, cursor);
}

uint32_t scLowerOperandCopies(ScInstr* instr, ScMachineInstr** cursor, uint32_t) {
  return lowerCopy(instr, kWordCopy, cursor);
}

uint32_t scLowerSourceToTemp(ScInstr* instr, ScMachineInstr** cursor, uint32_t selector) {
  // The selector is no component number here: any nonzero value picks the first word and 0 the
  // second.
  return lowerCopy(instr, selector ? kWordSourceCopy : kWordSourceCopyWhole, cursor);
}

}  // namespace zticd
