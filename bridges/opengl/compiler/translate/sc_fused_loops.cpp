// Counted-loop recognition on the model-4 LOOP.
#include "compiler/translate/sc_fused_loops.h"

#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);
constexpr uint32_t kModeTranslationFailed = 0x20;
constexpr uint32_t kFlagBTestedRegister = 0x20;
constexpr uint32_t kFlagASigned = 0x8;
constexpr uint32_t kIdBreakc = 131;
constexpr uint32_t kBreakControls = 0x380;
constexpr uint32_t kBreakOnNonZero = 0x80;
constexpr uint32_t kTypeTemp = 0;
constexpr uint32_t kTypeConstant = 2;
constexpr uint32_t kTypeImmediate = 37;
constexpr uint32_t kWordFloatTest = 0x81061800;
constexpr uint32_t kWordIntegerTest = 0x83061A00;
constexpr uint32_t kGreaterEqual = 3;
constexpr uint32_t kLess = 4;

// One comparison: its loop-begin word, whether it compares signed
// integers, the condition that leaves the loop when the break fires on a
// true comparison (the other is its opposite), and the tested source.
struct TestRow {
  uint32_t id;
  uint32_t word;
  uint32_t signedFlag;
  uint32_t onTrue;
  uint32_t tested;
};
constexpr TestRow kTests[] = {
    {157, kWordFloatTest, 0, kGreaterEqual, 0},   // GE
    {177, kWordFloatTest, 0, kLess, 1},           // LT
    {161, kWordIntegerTest, 1, kGreaterEqual, 0}, // IGE
    {162, kWordIntegerTest, 1, kLess, 1},         // ILT
};
// UGE and ULT stay a comparison and a break: the chip's integer branch
// compares signed, so a loop begin would leave wrongly whenever the two
// sides differ in their top bit.

const TestRow* testOf(uint32_t id) {
  for (const TestRow& row : kTests)
    if (row.id == id) return &row;
  return nullptr;
}

bool sameImmediates(const ScOperand& o) {
  return o.immediate[0] == o.immediate[1] && o.immediate[0] == o.immediate[2] && o.immediate[0] == o.immediate[3];
}

// The comparison's operands by the condition the loop begin tests: code 4
// compares into a temporary source 1 without modifiers on either side;
// code 3 from a temporary source 0 without modifier. A literal on the
// other side must hold one value in all four components.
bool operandsFit(const ScInstr* q, uint32_t code) {
  const ScOperand& a = q->operands[0];
  const ScOperand& b = q->operands[1];
  if (code == kLess) {
    if (b.registerType != kTypeTemp || a.modifier || b.modifier) return false;
    return a.registerType != kTypeImmediate || sameImmediates(a);
  }
  if (a.registerType != kTypeTemp || a.modifier) return false;
  return b.registerType != kTypeImmediate || sameImmediates(b);
}

uint32_t singleComponent(uint32_t mask) {
  for (uint32_t c = 0; c < 4; ++c)
    if (mask == 1u << c) return c;
  return 4;
}

bool readsOperand(const ScOperand& o, uint32_t number, uint32_t component) {
  if (o.registerType != kTypeTemp || o.registerNumber != number) return false;
  for (uint32_t s : o.selector)
    if (s == component) return true;
  return false;
}

// Whether any instruction of the program but the pair reads the
// comparison's result: the fused loop begin no longer writes it.
bool resultReadElsewhere(const ScCompileState* state, const ScInstr* q, const ScInstr* x, uint32_t component) {
  const uint32_t number = q->result[0].registerNumber;
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    const ScFunction& fn = state->functions[f];
    for (const ScInstr* i = fn.firstInstr; i; i = i == fn.lastInstr ? nullptr : i->next) {
      if (i == q || i == x) continue;
      for (uint32_t k = 0; k < 5; ++k) {
        if (!(i->operandFlags >> (3 + k) & 1)) continue;
        if (readsOperand(i->operands[k], number, component)) return true;
        if ((i->operands[k].flags & kScOperandRelative) && readsOperand(i->operands[5 + k], number, component))
          return true;
      }
      if ((i->result[0].relative) && readsOperand(i->operands[10], number, component)) return true;
    }
  }
  return false;
}

}  // namespace

int32_t scExpandInstrForOptions(ScCompileOptions* options, ScCompileState* state, ScInstr** instr,
                                ScMachineInstr** cursor) {
  ScMachineInstr* const begin = *cursor;
  begin->flags2 |= kFlagBTestedRegister;
  if (!(options->optionsA & 0x80000)) return 0;
  ScInstr* const loop = *instr;
  const ScFunction& fn = state->functions[loop->functionIndex < state->functionCount ? loop->functionIndex : 0];
  if (loop == fn.lastInstr || !loop->next || loop->next == fn.lastInstr) return 0;
  ScInstr* const q = loop->next;
  ScInstr* const x = q->next;
  const TestRow* row = testOf(q->opcodeId);
  if (!row || !x || x->opcodeId != kIdBreakc) return 0;
  const uint32_t controls = x->opcodeControls & kBreakControls;
  if (controls != kBreakOnNonZero && controls != 0) return 0;
  // A float comparison's opposite is not its negation when a side is NaN
  // (both are false), so only a break on a true float comparison moves.
  if (row->word == kWordFloatTest && controls != kBreakOnNonZero) return 0;
  const uint32_t code = controls == kBreakOnNonZero ? row->onTrue : kGreaterEqual + kLess - row->onTrue;
  if (!operandsFit(q, code)) return 0;
  const uint32_t i = singleComponent(q->result[0].writeMask);
  if (i == 4 || q->result[0].registerType != kTypeTemp || q->result[0].relative || (q->predicateFlags & 1) ||
      (x->predicateFlags & 1))
    return 0;
  const ScOperand& tested = x->operands[0];
  if (tested.registerType != kTypeTemp || tested.registerNumber != q->result[0].registerNumber ||
      tested.selector[0] != i || tested.modifier || (tested.flags & kScOperandRelative))
    return 0;
  if (state->workspace->loopDepth >= kScMaxNesting || resultReadElsewhere(state, q, x, i)) return 0;

  x->firstMachineIndex = begin->poolIndex;
  // The mark goes to the loop begin, not to a load its operands need.
  begin->flags2 &= ~kFlagBTestedRegister;
  const uint32_t usedBefore = scPoolUsedCount(&state->machinePool);
  ScInstr test = *q;
  if (!scTranslateOperands(state, &test, cursor)) {
    state->modeFlags |= kModeTranslationFailed;
    return kInvalid;
  }
  test.opcodeControls = code;
  test.operandFlags = 0x18;  // sources 0 and 1, no result
  for (uint32_t k = 0; k < 2; ++k) test.operands[k].selector[0] = test.operands[k].selector[i];
  ScMachineInstr* const fused = *cursor;
  if (row->signedFlag) fused->flags |= kFlagASigned;
  const uint32_t testedType = q->operands[row->tested].registerType;
  if (testedType != kTypeImmediate && testedType != kTypeConstant) fused->flags2 |= kFlagBTestedRegister;
  if (!scOpenD3D10Loop(&test, row->word, cursor)) {
    state->modeFlags |= kModeTranslationFailed;
    return kInvalid;
  }
  x->machineCount = (scPoolUsedCount(&state->machinePool) - usedBefore) & 0xFF;
  if (!(state->modeFlags & kScModeVector)) state->workspace->fusedLoopWord = 1;
  state->workspace->fusedLoopFlags |= 1;
  *instr = x;
  return 1;
}

}  // namespace zticd
