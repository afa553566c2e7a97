// The swizzle-slot tables of the vector form: every source position of a
// machine instruction names one of a few selector patterns; a pattern that
// no longer fits goes through a swizzle move into a new temporary.
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/encode/sc_operand_encoding.h"

namespace zticd {

namespace {

constexpr uint32_t kWordSwizzleMove = 0x82431035;
constexpr uint32_t kEntries = 16;
constexpr uint32_t kPositionTwoEntries = 4;
constexpr uint32_t kSpecialResult = 0x100000;

// Components of the source that the instruction does not read match any
// selector.
bool unread(const ScMachineInstr* m, uint32_t c) {
  const uint32_t field = m->opcodeWord & 0x3FFF;
  const bool masked = (m->opcodeWord & 0x10000) && !(m->result.writeMask >> c & 1) &&
                      !(field >= 2051 && field <= 2053) && !(m->flags & kSpecialResult);
  return masked || (field >= 6144 && field <= 6912 && c != 0);
}

bool matches(const ScMachineInstr* m, const uint8_t* entry, const uint8_t* selectors) {
  for (uint32_t c = 0; c < 4; ++c)
    if (!unread(m, c) && entry[c] != selectors[c]) return false;
  return true;
}

// Links that name `from` name `to` instead, which takes over its uses and
// its place as a function's first instruction.
void takeOverPlace(ScCompileState* state, ScMachineInstr* from, ScMachineInstr* to) {
  for (ScMachineInstr* m = to->prev; m; m = m->prev)
    if (m->linkTarget == from) m->linkTarget = to;
  to->useCount = from->useCount;
  from->useCount = 0;
  for (uint32_t f = 0; state->functions && f < state->functionCount; ++f)
    if (state->functions[f].firstMachine == from) state->functions[f].firstMachine = to;
}

// The swizzle move before `m`: a new temporary receives the source with its
// selectors applied, and the source reads the temporary.
int32_t insertSwizzleMove(ScCompileState* state, ScMachineInstr* m, uint32_t position) {
  ScMachineOperand& source = m->sources[position];
  ScMachineInstr* move = m;
  if (scInsertMachineInstr(state, nullptr, &move, 1) != kScOk) return static_cast<int32_t>(kScOutOfMemory);
  const uint32_t temp = scNewTempRegister(state);
  move->opcodeWord = kWordSwizzleMove;
  move->result.kind = kScKindRegister;
  move->result.registerCode = temp;
  move->result.writeMask = 0xF;
  move->sources[0].kind = source.kind;
  move->sources[0].registerCode = source.registerCode;
  move->sources[0].modifier = source.modifier;
  uint32_t packed = 0;
  for (uint32_t c = 0; c < 4; ++c) {
    packed |= (source.selector[c] & 3u) << (2 * c);
    move->sources[0].selector[c] = static_cast<uint8_t>(c);
  }
  move->sources[1].kind = kScKindLiteral;
  move->sources[1].registerCode = packed;
  const int32_t slot = scAllocSwizzleSlot(state, move, 0, 1);
  if (slot < 0) return slot;
  move->sources[0].packedSelector = static_cast<uint32_t>(slot);
  takeOverPlace(state, m, move);
  source.kind = kScKindRegister;
  source.registerCode = temp;
  source.modifier = 0;
  for (uint32_t c = 0; c < 4; ++c) source.selector[c] = static_cast<uint8_t>(c);
  ++state->swizzleSlots->position[position].useCounts[0];
  return 0;
}

}  // namespace

int32_t scAllocSwizzleSlot(ScCompileState* state, ScMachineInstr* m, uint32_t position, uint32_t insert) {
  if (!(state->modeFlags & kScModeVector) || !state->swizzleSlots || position > 2) return 0;
  ScSwizzleTable& table = state->swizzleSlots->position[position];
  uint8_t* selectors = m->sources[position].selector;
  for (uint32_t e = 0; e < table.entryCount; ++e) {
    if (!matches(m, table.selectors[e], selectors)) continue;
    ++table.useCounts[e];
    for (uint32_t c = 0; c < 4; ++c) selectors[c] = table.selectors[e][c];
    return static_cast<int32_t>(e);
  }
  uint32_t e = 0;
  while (e < table.entryCount && table.useCounts[e]) ++e;
  if (e == table.entryCount) {
    const uint32_t room = position == 2 ? kPositionTwoEntries : kEntries;
    if (table.entryCount >= room) return insert ? insertSwizzleMove(state, m, position) : -1;
    ++table.entryCount;
  }
  for (uint32_t c = 0; c < 4; ++c) table.selectors[e][c] = selectors[c];
  table.useCounts[e] = 1;
  return static_cast<int32_t>(e);
}

}  // namespace zticd
