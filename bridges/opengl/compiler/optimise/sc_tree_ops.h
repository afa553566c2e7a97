// Operand and register tests shared by the re-association trees, their
// rewriting and their operand exchange (per-component form).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

constexpr uint32_t kScTreeGroupMember = 0x4;      // flag word A
constexpr uint32_t kScTreeSpecialSource = 0x10;   // flag word A: a source reads a special-unit result
constexpr uint32_t kScFlagMoving = 0x1000000;     // flag word A: to be moved by an exchange
constexpr uint32_t kScTreeFirstInput = 0x3F2A00;
constexpr uint32_t kScTreeLastInput = 0x3F39FF;
constexpr uint32_t kScTreeFirstOutput = 0x3F3A00;
constexpr uint32_t kScTreeLastOutput = 0x3F49FF;

inline bool scTreeUsesSource(const ScMachineInstr* m, uint32_t i) {
  return i == 0 ? (m->opcodeWord & 0x20000) != 0 : i == 1 ? (m->opcodeWord & 0x40000) != 0
                                                           : (m->opcodeWord & 0x3FFF) <= 0x300;
}

// Components covered by a scalar operand of component c in an instruction
// of n extra components, at n + 4 c.
inline uint32_t scTreeCovers(const ScMachineInstr* m, uint32_t operandCode, uint32_t code) {
  static constexpr uint8_t kCovered[16] = {1, 3, 7, 15, 2, 6, 14, 15, 4, 12, 13, 15, 8, 9, 11, 15};
  if ((operandCode & ~3u) != (code & ~3u)) return 0;
  const uint32_t extra = m->scalarComponent > 3 ? 3 : m->scalarComponent;
  return kCovered[extra + 4 * (operandCode & 3)] >> (code & 3) & 1;
}

inline bool scTreeIsConstantKind(uint32_t kind) { return kind == 3 || kind == 4 || kind == 6 || kind == 32; }

inline bool scTreeWrites(const ScMachineInstr* m, uint32_t code, uint32_t kind) {
  return (m->opcodeWord & 0x10000) && m->result.kind == kind && scTreeCovers(m, m->result.registerCode, code);
}

// Reads through a source, or through the result an instruction keeps
// unwritten components of.
inline bool scTreeReads(const ScMachineInstr* m, uint32_t code, uint32_t kind) {
  if (scTreeIsConstantKind(kind)) return false;
  for (uint32_t i = 0; i < 3; ++i)
    if (scTreeUsesSource(m, i) && m->sources[i].kind == kind && scTreeCovers(m, m->sources[i].registerCode, code))
      return true;
  return (m->opcodeWord & 0x8000) && m->result.kind == kind && scTreeCovers(m, m->result.registerCode, code);
}

inline bool scTreeIsTemporary(const ScMachineOperand& op) {
  return (op.kind == 0 && !(op.registerCode >= kScTreeFirstInput && op.registerCode <= kScTreeLastInput)) ||
         op.kind == 1;
}

inline bool scTreeSameOperand(const ScMachineOperand& a, const ScMachineOperand& b) {
  return a.kind == b.kind && a.registerCode == b.registerCode;
}

inline bool scTreeGuarded(const ScMachineInstr* m) {
  for (const ScPredicateRef& p : m->predicates)
    if (p.flags & 1) return true;
  return false;
}

inline bool scTreeHasSpecialRead(const ScMachineInstr* m) {
  for (const ScMachineOperand& op : m->sources)
    if (op.specialRead != 0) return true;
  return false;
}

inline bool scTreeSingleBlock(const ScCompileState* s) {
  return s->functionCount == 1 && s->functions && s->functions[0].blockCount == 1;
}

// Model-4 programs read constant buffers the constant file does not hold.
inline bool scTreePlacesConstants(const ScCompileState* s) { return (s->version >> 8 & 0xFF) < 4; }

}  // namespace zticd
