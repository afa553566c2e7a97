// Hazard waits of model-4 programs: the scheduler leaves a placeholder
// where a texture read's result may be needed too soon. The instructions
// around it decide how long the wait must be; a placeholder that nothing
// needs is removed.
#include "compiler/optimise/sc_guard_passes.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

constexpr uint32_t kWaitWord = 0x80201FF0;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kPlaceholder = 0x2;       // flag A
constexpr uint32_t kWindowSlots = 6;         // issue slots taken on each side
constexpr int32_t kWaitSpan = 8;             // a result is ready 8 instructions on
constexpr uint32_t kSkippedBlock = 0x10;
constexpr uint32_t kWindowMax = 8;           // instructions one side can hold

uint32_t issueSlots(const ScMachineInstr* m) {
  return m->opcodeWord == kWaitWord ? m->sources[0].registerCode + 1 : 1;
}

bool validBlock(const ScFunction& fn, int32_t b) {
  return b >= 0 && static_cast<uint32_t>(b) < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}

bool reads(const ScMachineInstr* r, const ScMachineInstr* w) {
  for (uint32_t i = 0; i < 3; ++i)
    if (scHasSource(r, i) && r->sources[i].registerCode == w->result.registerCode &&
        r->sources[i].kind == w->result.kind)
      return true;
  const ScPredicateRef* g = scConditionOf(r);
  return g && g->value == w->result.registerCode;
}

// The largest wait a writer before the placeholder and a reader after it
// inside the window need.
int32_t neededWait(const ScBlock& block, ScMachineInstr* p) {
  ScMachineInstr* before[kWindowMax];
  ScMachineInstr* after[kWindowMax];
  uint32_t nb = 0, na = 0, slots = 0;
  for (ScMachineInstr* m = p == block.lastMachineInstr ? nullptr : p->next; m && slots < kWindowSlots && na < kWindowMax;
       m = m == block.lastMachineInstr ? nullptr : m->next) {
    after[na++] = m;
    slots += issueSlots(m);
    if (m->controlKind != 0) break;
  }
  slots = 0;
  for (ScMachineInstr* m = p == block.firstMachineInstr ? nullptr : p->prev; m && slots < kWindowSlots && nb < kWindowMax;
       m = m == block.firstMachineInstr ? nullptr : m->prev) {
    if (m->controlKind != 0) break;
    before[nb++] = m;
    slots += issueSlots(m);
  }
  int32_t wait = 0;
  for (uint32_t i = 0; i < nb; ++i)
    for (uint32_t j = 0; j < na; ++j)
      if (reads(after[j], before[i])) {
        const int32_t needed = kWaitSpan - static_cast<int32_t>(i + 1 + j + 1);
        if (needed > wait) wait = needed;
      }
  return wait;
}

// The next block after `b` that is not skipped and holds instructions.
int32_t nextCodeBlock(const ScFunction& fn, int32_t b) {
  int32_t n = fn.blocks[b].successors[0];
  for (uint32_t guard = 0; validBlock(fn, n) && guard < fn.blockCapacity; ++guard) {
    const ScBlock& next = fn.blocks[n];
    if (!(next.flags & kSkippedBlock) && next.firstMachineInstr) return n;
    n = next.successors[0];
  }
  return validBlock(fn, n) ? n : -1;
}

}  // namespace

int32_t scMarkHazardWindow(ScCompileState* s, uint32_t function) {
  if ((s->version >> 8 & 0xFF) < 4) return kScOk;
  ScFunction& fn = s->functions[function];
  for (int32_t b = kScFirstCodeBlock; validBlock(fn, b); ++b) {
    ScBlock& block = fn.blocks[b];
    if (block.flags & kScBlockRemoved) continue;
    for (ScMachineInstr* m = block.firstMachineInstr; m;) {
      ScMachineInstr* next = m == block.lastMachineInstr ? nullptr : m->next;
      if (m->flags & kPlaceholder) {
        const int32_t wait = neededWait(block, m);
        if (m->linkTarget) m->linkTarget->targetBlock = nextCodeBlock(fn, b);
        if (wait < 1) {
          scRemoveMachineInstr(function, m, s, static_cast<uint32_t>(b));
          block.controlKind = kScKindPlain;
          if (!block.firstMachineInstr) block.flags |= kScBlockRemoved;
        } else {
          m->opcodeWord = kWaitWord;
          m->sources[0].kind = kLiteralKind;
          m->sources[0].modifier = 0;
          m->sources[0].registerCode = static_cast<uint32_t>(wait - 1);
        }
      }
      m = next;
    }
  }
  return kScOk;
}

}  // namespace zticd
