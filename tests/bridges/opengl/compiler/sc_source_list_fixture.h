// Source-level instruction lists for the optimiser's tests of model-4
// passes: operands and instructions given as records, built into the
// compile state's list, and the list written back as one line per
// instruction ("add r[1].x, r[0].xxxx, l(3f800000,...)").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/driver/sc_compile.h"
#include "compiler/ir/sc_ir_lists.h"
#include "sc_test_host.h"

namespace zticd {

// build() stores these ids in opcodeId and nameOf() turns them back into text. An id added here
// needs a case there too, or it is listed as "op".
constexpr uint32_t kAdd = 128, kMul = 184, kDp3 = 144, kMin = 179, kMov = 182, kIadd = 158, kUdiv = 206,
                   kImul = 166, kIf = 159, kEndIf = 149, kLoop = 176, kEndLoop = 150, kBreak = 130, kBreakC = 131,
                   kContinue = 135, kCall = 132, kLabel = 172, kSwitch = 204, kSample = 197, kIshl = 169,
                   kIge = 161, kIlt = 162, kLt = 177, kGe = 157, kMovc = 183, kElse = 146, kCase = 134, kEndSwitch = 151, kRet = 190,
                   kDclTemps = 232, kItof = 171, kFtoi = 155;
// Register types shared by operands and results. kTemp is 0, so a cleared operand already names a
// temporary.
constexpr uint32_t kTemp = 0, kOutput = 41, kImmediate = 37, kIndexable = 42, kBuffer = 43, kNull = 46;

// An operand as the decoder leaves it.
struct Src {
  uint32_t type = kTemp, reg = 0;
  // Component c reads component sel[c], with 0 to 3 for x to w; the default reads all four in
  // order.
  uint32_t sel[4] = {0, 1, 2, 3};
  uint32_t imm[4] = {};
  uint32_t modifier = 0;
  // Any negative value means no index, because 0 is a real register: relativeTo = 0 indexes by r0.
  int32_t relativeTo = -1;  // the temporary holding the index (component x)
  // Shown only for kIndexable, as the number before the bracket: first = 1 and reg = 2 give x1[2].
  uint32_t first = 0;
};
// One component read four times: r(0, 1) is listed as r[0].yyyy.
inline Src r(uint32_t reg, uint32_t component) {
  Src s;
  s.reg = reg;
  for (uint32_t& c : s.sel) c = component;
  return s;
}
inline Src rv(uint32_t reg) {
  Src s;
  s.reg = reg;
  return s;
}
inline Src l(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  Src s;
  s.type = kImmediate;
  s.imm[0] = a, s.imm[1] = b, s.imm[2] = c, s.imm[3] = d;
  return s;
}
inline Src l1(uint32_t v) { return l(v, v, v, v); }
// Takes a copy, so the caller's operand stays as it was. The modifier is set, not toggled:
// applying this twice still gives one negation.
inline Src neg(Src s) {
  s.modifier = 1;
  return s;
}
inline Src cb(uint32_t reg) {
  Src s;
  s.type = kBuffer;
  s.reg = reg;
  return s;
}

// Mask bit 0 is x and bit 3 is w; relativeTo and first work as in Src.
struct Dst {
  uint32_t type = kTemp, reg = 0, mask = 0xF;
  uint32_t saturate = 0;
  int32_t relativeTo = -1;
  uint32_t first = 0;
};
inline Dst d(uint32_t reg, uint32_t mask) { return {kTemp, reg, mask}; }
inline Dst o(uint32_t reg) { return {kOutput, reg, 0xF}; }
inline Dst sat(Dst x) {
  x.saturate = 1;
  return x;
}

// Holds at most five sources: operand slots 0 to 4 take them, slot 5 + k takes the index of source
// k, and slot 10 takes the index of a result.
struct I {
  uint32_t id;
  std::vector<Dst> results;
  std::vector<Src> sources;
  uint32_t controls = 0;  // 0x80: the non-zero test of BREAKC and IF
};

// No prefix and no leading zeros, so expected lines must say l(3f800000,0,0,0), not 0x3f800000 or
// 00000000.
inline std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%x", v);
  return b;
}

inline const char* nameOf(uint32_t id) {
  switch (id) {
    case kAdd: return "add";
    case kMul: return "mul";
    case kDp3: return "dp3";
    case kMin: return "min";
    case kMov: return "mov";
    case kIadd: return "iadd";
    case kUdiv: return "udiv";
    case kImul: return "imul";
    case kIf: return "if";
    case kEndIf: return "endif";
    case kLoop: return "loop";
    case kEndLoop: return "endloop";
    case kBreak: return "break";
    case kBreakC: return "breakc";
    case kContinue: return "continue";
    case kIge: return "ige";
    case kIlt: return "ilt";
    case kGe: return "ge";
    case kLt: return "lt";
    case kMovc: return "movc";
    case kElse: return "else";
    case kCase: return "case";
    case kEndSwitch: return "endswitch";
    case kRet: return "ret";
    case kSwitch: return "switch";
    case kCall: return "call";
    case kSample: return "sample";
    case kIshl: return "ishl";
    case kDclTemps: return "dcl_temps";
    case kItof: return "itof";
    case kFtoi: return "ftoi";
    default: return "op";
  }
}

// An unlisted type keeps its number, so a wrong type shows up in a failed comparison instead of
// passing for another.
inline std::string typeName(uint32_t type) {
  switch (type) {
    case kTemp: return "r";
    case kOutput: return "o";
    case kIndexable: return "x";
    case kBuffer: return "cb";
    case kNull: return "null";
    default: return "?" + std::to_string(type);
  }
}

// Components always come out in x, y, z, w order: 0x5 gives ".xz", and an empty mask gives just
// ".".
inline std::string mask(uint32_t m) {
  std::string s = ".";
  for (uint32_t c = 0; c < 4; ++c)
    if (m >> c & 1) s += "xyzw"[c];
  return s;
}

// An immediate is printed through its selector, as an instruction would read it: values 1,2,3,4
// with selector 0,0,0,0 give l(1,1,1,1). Other types show the selector as letters, and a relative
// operand adds its index register from slot 5 + k, as in cb[3+r2].xyzw.
inline std::string sourceText(const ScInstr* i, uint32_t k) {
  const ScOperand& s = i->operands[k];
  std::string t;
  if (s.registerType == kImmediate) {
    t = "l(";
    for (uint32_t c = 0; c < 4; ++c) t += (c ? "," : "") + hex(s.immediate[s.selector[c] & 3]);
    t += ")";
  } else {
    t = typeName(s.registerType);
    if (s.registerType == kIndexable) t += std::to_string(s.firstIndex);
    t += "[" + std::to_string(s.registerNumber);
    if (s.flags & kScOperandRelative) t += "+r" + std::to_string(i->operands[5 + k].registerNumber);
    t += "].";
    for (uint32_t c = 0; c < 4; ++c) t += "xyzw"[s.selector[c] & 3];
  }
  if (s.modifier == 1) t = "-" + t;
  return t;
}

// The index register comes from slot 10 whichever result is printed. Bit 0 of the modifiers adds
// "_sat" after the mask.
inline std::string resultText(const ScInstr* i, uint32_t n) {
  const ScResultOperand& x = i->result[n];
  std::string t = typeName(x.registerType);
  if (x.registerType == kIndexable) t += std::to_string(x.firstIndex);
  t += "[" + std::to_string(x.registerNumber);
  if (x.relative) t += "+r" + std::to_string(i->operands[10].registerNumber);
  return t + "]" + mask(x.writeMask) + (x.modifiers & 1 ? "_sat" : "");
}

// The operand flags tested in text() have one bit for results, so the opcode decides whether a
// second one is printed. Programs for these two opcodes should give both results, using kNull for
// one that is not wanted.
inline bool twoResults(uint32_t id) { return id == kUdiv || id == kImul; }

// Bit 0 of operandFlags stands for the result and bits 3 to 7 for sources 0 to 4, so an add with
// two sources has 1 + 8 + 16 = 25. Slots whose bit is clear are not printed, even if they still
// hold old values.
inline std::string text(const ScInstr* i) {
  std::string t = nameOf(i->opcodeId);
  if (i->opcodeId == kBreakC) t += i->opcodeControls & 0x80 ? "_nz" : "_z";
  std::vector<std::string> parts;
  if (i->operandFlags & 1) parts.push_back(resultText(i, 0));
  if (twoResults(i->opcodeId)) parts.push_back(resultText(i, 1));
  for (uint32_t k = 0; k < 5; ++k)
    if (i->operandFlags >> (3 + k) & 1) parts.push_back(sourceText(i, k));
  for (size_t p = 0; p < parts.size(); ++p) t += (p ? ", " : " ") + parts[p];
  return t;
}

// Clears the operand first so that nothing from an earlier use remains. The index slot is touched
// only when there is an index.
inline void fill(ScOperand* op, const Src& s, ScOperand* relativeSlot) {
  *op = ScOperand{};
  op->registerType = s.type;
  op->registerNumber = s.reg;
  op->firstIndex = s.first;
  op->modifier = s.modifier;
  for (uint32_t c = 0; c < 4; ++c) op->selector[c] = s.sel[c], op->immediate[c] = s.imm[c];
  if (s.relativeTo >= 0) {
    op->flags = kScOperandRelative | kScOperandRelativeSecond;
    *relativeSlot = ScOperand{};
    relativeSlot->registerNumber = static_cast<uint32_t>(s.relativeTo);
  }
}

// Each test gets its own host and compile state, opened before the body and closed after it.
class ScSourceListTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openTestState(host, &state, 0xFFFF0400), 0); }
  void TearDown() override { closeTestState(host, &state); }

  // Replaces the state's list with the given program; resetting both ends first lets one test
  // build several programs in turn. A failed ASSERT leaves only this function, so the caller goes
  // on with a partial list.
  void build(const std::vector<I>& program) {
    state.firstInstr = state.lastInstr = nullptr;
    ScInstr* cursor = nullptr;
    for (const I& p : program) {
      ASSERT_EQ(scInsertInstr(nullptr, &state, &cursor, 0), 0);
      // The insertion moves cursor to the new instruction, which is also the place the next one
      // follows.
      ScInstr* i = cursor;
      i->opcodeId = p.id;
      i->opcodeControls = p.controls;
      for (size_t n = 0; n < p.results.size(); ++n) {
        const Dst& x = p.results[n];
        i->result[n].registerType = x.type;
        i->result[n].registerNumber = x.reg;
        i->result[n].writeMask = x.mask;
        i->result[n].modifiers = x.saturate;
        i->result[n].firstIndex = x.first;
        if (x.relativeTo >= 0) {
          i->result[n].relative = 1;
          // Both results share this slot, so two relative results would have to use the same index
          // register.
          i->operands[10].registerNumber = static_cast<uint32_t>(x.relativeTo);
        }
      }
      // Set once, for one result or two; text() relies on it to print the first.
      if (!p.results.empty()) i->operandFlags |= 1;
      for (size_t k = 0; k < p.sources.size(); ++k) {
        fill(&i->operands[k], p.sources[k], &i->operands[5 + k]);
        i->operandFlags |= 1u << (3 + k);
      }
    }
  }
  // Follows the next links from the head, so instructions a pass has inserted, removed or moved
  // appear in their current order.
  std::vector<std::string> listing() {
    std::vector<std::string> out;
    for (const ScInstr* i = state.firstInstr; i; i = i->next) out.push_back(text(i));
    return out;
  }

  ScTestHost host;
  ScCompileState state{};
};

using Lines = std::vector<std::string>;

}  // namespace zticd
