// Redundant moves: after the guards are combined, moves are coalesced and
// every move of a register onto itself that nothing else depends on is
// removed.
#include "compiler/optimise/sc_guard_passes.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

// Coalesces moves across a scalar-form program, then sweeps each block that is not removed and
// unlinks moves whose source and result are the same register. The sweep comes second, so it also
// catches moves that are self-moves once coalescing has run. A coalescing error returns before
// anything is swept.
constexpr uint32_t kMov = 0x8003102F;
constexpr uint32_t kPlainMove = 0xD003132A;
constexpr uint32_t kBoundToPrevious = 0x4;      // flag A
constexpr uint32_t kComponentEnable = 0x100000;  // flag A

bool validBlock(const ScFunction& fn, uint32_t b) {
  return b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}

// The plain move counts only without a source modifier or shift scale, as either can change the
// value. Result modifier 1 is refused too: a saturating move of a register onto itself still
// clamps it.
bool isSelfMove(const ScMachineInstr* m) {
  const bool move = m->opcodeWord == kMov ||
                    (m->opcodeWord == kPlainMove && m->sources[0].modifier == 0 && m->result.shiftScale == 0);
  const uint32_t mod = m->result.modifier;
  return move && (mod == 0 || mod == 2 || mod == 16) && m->sources[0].registerCode == m->result.registerCode &&
         m->sources[0].kind == m->result.kind && !(m->predicates[kScInstrGuard].flags & 1) &&
         !(m->flags & (kBoundToPrevious | kComponentEnable));
}

}  // namespace

int32_t scRemoveRedundantMoves(ScCompileState* s) {
  if (s->modeFlags & kScModeVector) return kScOk;
  if (const int32_t r = scCoalesceMoves(s); r != kScOk) return r;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; validBlock(fn, b); ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      for (ScMachineInstr* m = block.firstMachineInstr; m;) {
        // Both the successor and the end test are taken before the removal, which may unlink m or
        // change the block's last instruction.
        ScMachineInstr* next = m == block.lastMachineInstr ? nullptr : m->next;
        if (isSelfMove(m)) scRemoveMachineInstr(f, m, s, b);
        m = next;
      }
    }
  }
  return kScOk;
}

}  // namespace zticd
