// The lowering helpers: the built-in literal table, literal operands and
// literal loads, the plain move and the final colour move.
#include "compiler/sc_emit.h"
#include "compiler/sc_ir_lists.h"
#include "compiler/sc_memory.h"
#include "compiler/sc_translate.h"
#include "compiler/stub_compiler_neighbours.h"

namespace zticd {

// The rows hold raw 32-bit words, so float and integer rows share one table. Row i serves entry
// kScFirstLiteral + i; entry 261, for example, is row 5.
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

// Emits one literal load per set bit of the mask's low four, in component order. Values are
// indexed by component, not packed: mask 0x5 reads values[0] and values[2]. An empty mask emits
// nothing and still returns 1; after a failure, loads already inserted stay in the list.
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
    // Taken before the calls below, which receive the cursor's address and may move it.
    ScMachineInstr* m = *cursor;
    if (!scLowerDest(c, cursor, &load, state)) return 0;
    m->sources[0].kind = kScKindLiteral;
    m->sources[0].registerCode = values[c];
    if (scInsertMachineInstr(state, nullptr, cursor, 0) != kScOk) return 0;
  }
  return 1;
}

// Loads the named components of a table entry into a new temporary and redirects operand slot k to
// it. With entry 256 and all selectors 3, the mask is 0x8, one load writes 0.5 to w, and the slot
// reads the temporary as wwww. On failure the slot is left as it was.
uint32_t scEmitWithImmediate(uint32_t k, ScInstr* instr, uint32_t entry, uint32_t modifier, uint32_t x, uint32_t y,
                             uint32_t z, uint32_t w, ScMachineInstr** cursor, uint32_t) {
  if (entry < kScFirstLiteral || entry >= kScFirstLiteral + kScLiteralCount || k >= kScInstrOperandSlots) return 0;
  const uint32_t* row = kScLiteralTable[entry - kScFirstLiteral];
  ScOperand& slot = instr->operands[k];
  const uint32_t selectors[4] = {x & 3, y & 3, z & 3, w & 3};
  // The components the selectors name receive the entry's values.
  uint32_t mask = 0;
  uint32_t values[4] = {};
  // Repeated selectors set the same bit, so a replicated component costs a single load.
  for (uint32_t s : selectors) {
    mask |= 1u << s;
    values[s] = row[s];
  }
  ScCompileState* state = instr->owner;
  const uint32_t temp = scNewTempRegister(state);
  if (!scEmitLiteralLoad(state, temp, mask, values, cursor)) return 0;
  // Each value sits in the component it had in the table, so the selectors need no remapping.
  for (uint32_t c = 0; c < 4; ++c) slot.selector[c] = selectors[c];
  slot.modifier = modifier;
  slot.registerType = 0;
  slot.registerNumber = temp;
  slot.firstIndex = 0;
  slot.relativeKind = 0;
  // Flags left from the slot's former operand would mark the temporary as relatively addressed.
  slot.flags &= ~(kScOperandRelative | kScOperandRelativeSecond);
  return 1;
}

uint32_t scEmitMov(ScMachineInstr** cursor, const ScInstr* instr) {
  // scEmitUnary gets a copy, so the caller's const instruction cannot change.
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
  // The template's predicate must not carry over: this move applies unconditionally.
  mov.predicateFlags = 0;
  // Clearing the whole result also drops the template's saturate, shift and relative addressing.
  mov.result[0] = {};
  mov.result[0].registerType = 8;
  mov.result[0].writeMask = 0xF;
  // The zeroed operand names register 0 of type 0, without modifier; only the selectors need
  // setting, to xyzw.
  mov.operands[0] = {};
  for (uint32_t c = 0; c < 4; ++c) mov.operands[0].selector[c] = c;
  scLowerMov(options, &mov, cursor);
  return 1;
}

}  // namespace zticd
