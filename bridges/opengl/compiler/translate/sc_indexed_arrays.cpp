// Indexable arrays in the operand translation: reads of an array source,
// the write-back of an array result, and the array that relatively
// addressed pixel inputs are read through.
//
// An array declared without relative access lives in temporaries (its
// base after the program's declared temporaries, plus the register). A
// placed array lives in the indexable-array space, which register
// assignment maps onto the general registers. Every other array lives in
// the array scratch: it takes an offset there on its first access, and is
// read by the indexed copy 0x8243503A (source 0 the index, source 1 the
// slot) and written by 0x8242903B (the result the index, source 0 the
// value, source 1 the slot); without an index the index operand is the
// null register.
#include "compiler/translate/sc_indexed_arrays.h"

#include "compiler/input/sc_d3d9_tokens.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kBased = 0x1, kDeclared = 0x2, kRelative = 0x4, kPlaced = 0x8;
constexpr uint32_t kTypeTemp = 0, kTypeArray = 42, kTypeImmediate = 37, kTypeNull = 46, kTypePlaced = 50;
constexpr uint32_t kLargestPlacedArray = 64;
constexpr uint32_t kModeArraySpace = 0x100;
// The marks of an array access: flag bit 3 (indexed) and bit 12, and
// second-flags bit 12.
constexpr uint32_t kAccessIndexed = 0x8, kAccessArray = 0x1000, kAccessArraySecond = 0x1000;
// Bit 4 of an input entry's first component: the input is declared.
constexpr uint16_t kInputDeclared = 0x10;

ScIndexableArray* findArray(ScCompileState* state, int32_t id) {
  return const_cast<ScIndexableArray*>(scFindIndexableArray(state, id));
}

bool mappedOnTemps(const ScIndexableArray& a) { return (a.flags & (kDeclared | kRelative)) == kDeclared; }
bool placed(const ScIndexableArray& a) { return (a.flags & (kDeclared | kPlaced)) == (kDeclared | kPlaced); }

// The temporary register n of an array kept in temporaries: after the
// program's own temporaries, so that it never shares one of them.
uint32_t mappedTemp(const ScCompileState* state, const ScIndexableArray& a, uint32_t n) {
  return state->workspace->declaredTemps + a.base + n;
}

// The array's offset in the array scratch, given on its first access.
void giveOffset(ScCompileState* state, ScIndexableArray& a) {
  if (a.flags & kBased) return;
  a.offset = state->arrayOffset;
  state->arrayOffset += a.size;
  a.flags |= kBased;
  // The slots the index register is saved in follow the arrays.
  state->workspace->arraySlots = state->arrayOffset;
}

// a.x = the relative-address operand, into a new temporary a.
uint32_t loadIndex(ScCompileState* state, const ScInstr* instr, const ScOperand& index, ScMachineInstr** cursor,
                   uint32_t* a);

// Marks the access just emitted at `m` and hangs it on the list of array
// accesses that the final layout relocates.
void noteAccess(ScCompileState* state, ScMachineInstr* m, int32_t id, bool indexed) {
  m->flags |= kAccessArray | (indexed ? kAccessIndexed : 0);
  if (indexed) m->flags2 |= kAccessArraySecond;
  m->arrayRecordId = static_cast<uint32_t>(id);
  m->resourceChain = state->workspace->arrayRecords;
  state->workspace->arrayRecords = m;
}

// `source` (of type 42) made readable: `index` is its relative address, or
// null when it is read directly.
uint32_t loadArray(ScCompileState* state, const ScInstr* instr, ScOperand& source, const ScOperand* index,
                   ScMachineInstr** cursor) {
  const int32_t id = static_cast<int32_t>(source.firstIndex);
  ScIndexableArray* a = findArray(state, id);
  if (!a) return 0;
  if (mappedOnTemps(*a)) {
    // Temporaries have no running index: an array kept in them that is
    // still read at one was not seen as indexed, and is refused.
    if (index) return 0;
    source.registerType = kTypeTemp;
    source.registerNumber = mappedTemp(state, *a, source.registerNumber);
    source.firstIndex = 0;
    source.flags &= ~kScOperandRelative;
    return 1;
  }
  ScWorkspace* ws = state->workspace;
  if ((a->flags & (kDeclared | kRelative | kPlaced)) == (kDeclared | kRelative) && ws->arrayRegisterBudget >= a->size &&
      a->size <= kLargestPlacedArray) {
    a->flags |= kPlaced;
    ws->arrayRegisterBudget -= a->size;
    state->modeFlags |= kModeArraySpace;
  }
  if (placed(*a)) {
    // Read in place: directly as an array-space register, relatively
    // through the relative-address path.
    if (!index) source.registerType = kTypePlaced;
    return 1;
  }
  giveOffset(state, *a);
  const uint32_t t = scNewTempRegister(state);
  ScInstr read = scStepInstr(instr, kTypeTemp, t, 0xF, 0x19);
  if (index) {
    uint32_t at = 0;
    if (!loadIndex(state, instr, *index, cursor, &at)) return 0;
    read.operands[0] = scTempSource(at, 0, 0, 0, 0);
  } else {
    read.operands[0] = {};
    read.operands[0].registerType = kTypeNull;
  }
  read.operands[1] = {};
  read.operands[1].registerType = kTypeImmediate;
  for (uint32_t c = 0; c < 4; ++c) read.operands[1].immediate[c] = a->offset + source.registerNumber;
  ScMachineInstr* const m = *cursor;
  if (!scLowerSourceToTemp(&read, cursor, 0)) return 0;
  noteAccess(state, m, id, index != nullptr);
  source.registerType = kTypeTemp;
  source.registerNumber = t;
  source.firstIndex = 0;
  source.flags &= ~kScOperandRelative;
  return 1;
}

uint32_t loadIndex(ScCompileState* state, const ScInstr* instr, const ScOperand& index, ScMachineInstr** cursor,
                   uint32_t* a) {
  ScOperand from = index;
  from.modifier = 0;
  from.flags &= ~kScOperandRelative;
  if (from.registerType == kTypeArray && !loadArray(state, instr, from, nullptr, cursor)) return 0;
  *a = scNewTempRegister(state);
  ScInstr mov = scStepInstr(instr, kTypeTemp, *a, 0x1, kScHasResult | kScHasSource0);
  mov.opcodeId = 1;
  mov.operands[0] = from;
  return scLowerMov(state->options, &mov, cursor);
}

}  // namespace

uint32_t scLoadIndexedArray(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  if (!state->workspace) return 0;
  ScOperand& source = instr->operands[k];
  const bool relative = source.flags & kScOperandRelative;
  return loadArray(state, instr, source, relative ? &instr->operands[kScRelativeSlotBase + k] : nullptr, cursor);
}

uint32_t scMakeInputArray(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr**) {
  ScWorkspace* ws = state->workspace;
  if (!ws) return 0;
  if (!scFindIndexableArray(state, -1)) {
    // The array covers the inputs up to the last declared one.
    int32_t last = -1;
    for (uint32_t e = 0; e < kScInputMapEntries; ++e)
      if (const ScMapEntry* entry = state->inputMap.entries[e]; entry && (entry->component[0].flags & kInputDeclared)) last = static_cast<int32_t>(e);
    if (last < 0) return 0;
    ScGrowTable& table = ws->tables[0];
    if (!table.items || table.count >= table.capacity) return 0;
    ScIndexableArray& a = static_cast<ScIndexableArray*>(table.items)[table.count];
    a = {};
    a.id = -1;
    a.flags = kDeclared | kRelative;
    a.size = static_cast<uint32_t>(last) + 1;
    a.slot = ws->nextArraySlot++;
    ws->arrayRegisterBudget = ws->arrayRegisterBudget > a.size ? ws->arrayRegisterBudget - a.size : 0;
    if (scNewCounterValueC(state) != kScOk) return 0;
  }
  ScOperand& source = instr->operands[k];
  source.registerType = kTypeArray;
  source.firstIndex = static_cast<uint32_t>(-1);
  return 1;
}

uint32_t scMapArrayResult(ScCompileState* state, ScResultOperand* result) {
  if (result->registerType != kTypeArray || result->relative || !state || !state->workspace) return 0;
  const ScIndexableArray* a = scFindIndexableArray(state, static_cast<int32_t>(result->firstIndex));
  if (!a) return 0;
  if (mappedOnTemps(*a)) {
    result->registerType = kTypeTemp;
    result->registerNumber = mappedTemp(state, *a, result->registerNumber);
    result->firstIndex = 0;
    return 1;
  }
  if (placed(*a)) {
    result->registerType = kTypePlaced;
    return 1;
  }
  return 0;
}

uint32_t scStoreIndexedArray(ScCompileState* state, ScInstr* instr, uint32_t i, ScMachineInstr** cursor) {
  if (!state->workspace) return 0;
  const ScResultOperand& target = instr->result[i];
  const int32_t id = static_cast<int32_t>(target.firstIndex);
  ScIndexableArray* a = findArray(state, id);
  if (!a) return 0;
  uint32_t value = instr->operands[0].registerNumber;
  if (target.modifiers & 1) {
    // The store and the placed move copy the value as it is: a saturating
    // result is clamped into a temporary of its own first.
    const uint32_t clamped = scNewTempRegister(state);
    ScInstr sat = scStepInstr(instr, kTypeTemp, clamped, target.writeMask, kScHasResult | kScHasSource0);
    sat.opcodeId = 1;
    sat.result[0].modifiers = 1;
    sat.operands[0] = scTempSource(value, 0, 1, 2, 3);
    if (!scLowerMov(state->options, &sat, cursor)) return 0;
    value = clamped;
  }
  if (placed(*a) && !target.relative) {
    ScInstr move = scStepInstr(instr, kTypePlaced, target.registerNumber, target.writeMask,
                               kScHasResult | kScHasSource0);
    move.opcodeId = 1;
    move.result[0].firstIndex = target.firstIndex;
    move.operands[0] = scTempSource(value, 0, 1, 2, 3);
    return scLowerMov(state->options, &move, cursor);
  }
  // A placed array written at a running index is written through the
  // relative-address path of results, which arrays do not take.
  if (placed(*a)) return 0;
  // Nor is an array kept in temporaries written at one: its reads would
  // not see the store.
  if (mappedOnTemps(*a) && target.relative) return 0;
  giveOffset(state, *a);
  ScInstr store = scStepInstr(instr, kTypeNull, 0, target.writeMask, 0x19);
  if (target.relative) {
    uint32_t at = 0;
    if (!loadIndex(state, instr, instr->operands[kScResultRelativeSlot], cursor, &at)) return 0;
    store.result[0].registerType = kTypeTemp;
    store.result[0].registerNumber = at;
  }
  store.operands[0] = scTempSource(value, 0, 1, 2, 3);
  store.operands[1] = {};
  store.operands[1].registerType = kTypeImmediate;
  for (uint32_t c = 0; c < 4; ++c) store.operands[1].immediate[c] = a->offset + target.registerNumber;
  ScMachineInstr* const m = *cursor;
  if (!scLowerOperandCopies(&store, cursor, 0)) return 0;
  // The indexed mark says the result names the index register: a store
  // without an index has none (its result is the null register).
  if (!target.relative) m->flags &= ~kScMachineSpecialA;
  noteAccess(state, m, id, target.relative);
  return 1;
}

}  // namespace zticd
