// Repeated scratch loads: spill code reloads a spilled value in front of
// every read, so a block that reads it twice loads the same slot into the
// same code twice; the second load goes when nothing stored from the code
// between them.
#include "compiler/registers/sc_scratch_loads.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_late_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kBoundKind = 16;
constexpr uint32_t kAfterLoadFlag = 0x10;  // flag-word bit 4

void removeInBlock(ScCompileState* s, uint32_t f, uint32_t b, uint32_t base) {
  ScBlock& block = s->functions[f].blocks[b];
  int32_t slotOf[kScTrackedScratchCodes];
  for (int32_t& e : slotOf) e = -1;
  ScMachineInstr* m = block.firstMachineInstr;
  while (m) {
    const bool last = m == block.lastMachineInstr;
    ScMachineInstr* next = last ? nullptr : m->next;
    if (m->opcodeWord == kScScratchStoreWord && m->sources[0].kind == kBoundKind) {
      const uint32_t t = m->sources[0].registerCode;
      if (t >= base && t < base + kScTrackedScratchCodes) slotOf[t - base] = -1;
    } else if (m->opcodeWord == kScScratchLoadWord && m->result.kind == kBoundKind) {
      const uint32_t t = m->result.registerCode;
      if (t >= base && t < base + kScTrackedScratchCodes) {
        const auto slot = static_cast<int32_t>(m->sources[1].registerCode);
        if (slotOf[t - base] == slot) {
          ScMachineInstr* after = m->next;
          const bool flagged = (m->flags & kAfterLoadFlag) != 0;
          scRemoveMachineInstr(f, m, s, b);
          if (flagged && after && !last) after->flags |= kAfterLoadFlag;
        }
        slotOf[t - base] = slot;
      }
    }
    m = next;
  }
}

}  // namespace

void scRemoveRepeatedScratchLoads(ScCompileState* s) {
  const uint32_t base = scScratchBaseOf(s);
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks) continue;
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      if ((fn.blocks[b].flags & kScBlockSkipped) || !fn.blocks[b].firstMachineInstr) continue;
      removeInBlock(s, f, b, base);
    }
  }
}

}  // namespace zticd
