// What the value-table builders read of machine instructions: the opcode
// word's operand bits, the indexed forms and the code of a further
// component of a result or source.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScOpHasResult = 0x10000;
constexpr uint32_t kScOpComponentEnable = 0x100000;
constexpr uint32_t kScOpKeepsUnwritten = 0x8000;
constexpr uint32_t kScOpIndexable = 0x40000000;
constexpr uint32_t kScInstrIndexed = 0x100000;        // flag word
constexpr uint32_t kScInstrIndexedRead = 0x200000;
constexpr uint32_t kScInstrIndexedWrite = 0x400000;

#define ZT_VALUE_TRY(expr)                  \
  do {                                      \
    const int32_t zt_rc_ = (expr);          \
    if (zt_rc_ != kScOk) return zt_rc_;     \
  } while (0)

inline bool scIsWholeRegisterForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }
// Component i of a code, wrapping within its register.
constexpr uint32_t scAdvanceCode(uint32_t code, uint32_t i) { return (code & ~3u) | ((code + i) & 3u); }
inline bool scHasSource(const ScMachineInstr* m, uint32_t i) {
  return i == 0 ? (m->opcodeWord & 0x20000) != 0 : i == 1 ? (m->opcodeWord & 0x40000) != 0 : (m->opcodeWord & 0x3FFF) < 769;
}
constexpr bool scIsTextureField(uint32_t field) { return (field >= 7936 && field <= 8063) || field == 4148; }
inline bool scIsIndexedWrite(const ScMachineInstr* m) {
  return (m->opcodeWord & kScOpIndexable) && (m->flags & kScInstrIndexed) && (m->flags & kScInstrIndexedWrite);
}
// An indexed read of a whole block (not also a write).
inline bool scIsBlockRead(const ScMachineInstr* m) {
  return (m->flags & kScInstrIndexed) && (m->flags & kScInstrIndexedRead) && !(m->flags & kScInstrIndexedWrite);
}
inline const ScPredicateRef* scConditionOf(const ScMachineInstr* m) {
  const ScPredicateRef& g = m->predicates[kScInstrGuard];
  return (g.flags & 1) ? &g : nullptr;
}

}  // namespace zticd
