// The thread-group barrier. A group of at most four threads (x times y,
// rounded up to a multiple of 4, at most 7) runs as one and needs none.
// Otherwise the barrier counts the group in on the thread-group-id
// register, advances it, counts again, then signals and waits.
#include "compiler/translate/sc_lower_compute.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kWordBarrierCount = 0x82021030;
constexpr uint32_t kWordBarrierStep = 0x80070901;
constexpr uint32_t kWordBarrierSignal = 0x8002105F;
constexpr uint32_t kWordBarrierWait = 0x82429047;
constexpr uint32_t kWordIntAddImmediate = 0x864B1100;
constexpr uint32_t kGroupIdRegister = 0x3F4A40;
constexpr uint32_t kChainStart = 0x4;
constexpr uint32_t kOneSource = kScHasResult | kScHasSource0;
constexpr uint32_t kTwoSources = 0x19;

ScOperand x(uint32_t temp) { return scTempSource(temp, 0, 0, 0, 0); }

// A word without a result reading source `a` (component x).
uint32_t readWord(const ScInstr* instr, uint32_t word, const ScOperand& a, uint32_t flags, uint32_t chain,
                  ScMachineInstr** cursor) {
  ScInstr step = scTempStep(instr, 0, 0x1, kScHasSource0);
  step.operands[0] = a;
  ScCompileState* s = instr->owner;
  scSetMachineOpcode(word, cursor, &step);
  ScMachineInstr* m = *cursor;
  m->flags |= flags;
  if (chain) m->chainLength = m->groupLeadCount = chain;
  return scLowerSourceOperand(&step, 0, 0, cursor, s) && scInsertMachineInstr(s, nullptr, cursor, 0) == kScOk;
}

// b.x = 0, a.x = 8, the count word on a.x and a.x = group id (op) b.x,
// both starting a chain.
uint32_t countIn(const ScInstr* instr, uint32_t b, uint32_t a, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  const uint32_t zero[4] = {0, 0, 0, 0}, eight[4] = {8, 0, 0, 0};
  if (!scEmitLiteralLoad(s, b, 0x1, zero, cursor) || !scEmitLiteralLoad(s, a, 0x1, eight, cursor) ||
      !readWord(instr, kWordBarrierCount, x(a), kChainStart, 1, cursor))
    return 0;
  ScInstr step = scTempStep(instr, a, 0x1, kTwoSources);
  step.operands[0] = x(kGroupIdRegister);
  step.operands[1] = x(b);
  (*cursor)->flags |= kChainStart;
  return scEmitBinary(&step, kWordBarrierStep, cursor);
}

}  // namespace

uint32_t scLowerSync(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* s = instr->owner;
  if (!s || !s->workspace) return 0;
  const uint32_t* group = s->workspace->model4.threadGroup;
  if (((group[0] * group[1] + 3) & ~3u) <= 7) return 1;
  const uint32_t b = scNewTempRegister(s), a = scNewTempRegister(s);
  if (!countIn(instr, b, a, cursor) || !readWord(instr, kWordBarrierSignal, x(a), 0, 0, cursor)) return 0;
  ScInstr advance = scTempStep(instr, kGroupIdRegister, 0x1, kTwoSources);
  advance.operands[0] = x(kGroupIdRegister);
  advance.operands[1] = scSmallImmediate(1);
  if (!scEmitBinary(&advance, kWordIntAddImmediate, cursor) || !countIn(instr, b, a, cursor)) return 0;
  ScInstr wait = scTempStep(instr, a, 0x1, kOneSource);
  wait.operands[0] = x(a);
  return scEmitUnary(&wait, kWordBarrierWait, cursor) && readWord(instr, kWordBarrierSignal, x(a), 0, 0, cursor);
}

}  // namespace zticd
