// The default scheduler: the blocks of a function one by one, each looking
// one instruction into the block after it, then stalls at the ends of
// blocks that fall through or jump into work that reads their results.
#include "compiler/schedule/sc_sched.h"

namespace zticd {

namespace {

constexpr uint32_t kManyInputs = 0x8;
constexpr uint32_t kJumpToPad = 0x10;  // flags2 of a jump made from an unconditional branch

bool skipped(const ScBlock& b) { return (b.flags & kScBlockValid) && (b.flags & kScBlockSkip); }

void setParameters(ScCompileState* cs, ScScheduleState* s) {
  s->inputPreference = s->outputPreference = s->pairingMode = 0;
  if (!(cs->workspace->flags & kManyInputs)) return;
  // The input map's registers with a used component.
  uint32_t n = 0;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = cs->inputMap.entries[e] ? cs->inputMap.entries[e] : &cs->workspace->inputEntries[e];
    bool used = false;
    for (const ScMapComponent& c : entry->component) used = used || (c.flags & kScComponentUsed);
    n += used ? 1 : 0;
  }
  s->inputPreference = n >= 8 ? 1 : n <= 2 ? 2 : 0;
  s->pairingMode = 3;
}

int32_t scheduleBlocks(ScCompileState* cs, uint32_t function, ScScheduleState* s) {
  ScFunction& fn = cs->functions[function];
  const uint32_t end = fn.blockCount + kScFirstCodeBlock;  // the first index past the code blocks
  int32_t pendingFix = -1;
  for (uint32_t b = kScFirstCodeBlock; b < end && (fn.blocks[b].flags & kScBlockValid); ++b) {
    ScBlock& block = fn.blocks[b];
    if (block.flags & kScBlockSkip) continue;
    uint32_t next = b + 1;
    while (next < end && (skipped(fn.blocks[next]) || !fn.blocks[next].firstMachineInstr)) ++next;
    ScMachineInstr* borrowed = nullptr;
    if (block.controlKind == kScKindPlain && next < end && (fn.blocks[next].flags & kScBlockValid) &&
        block.lastMachineInstr && block.lastMachineInstr->next == fn.blocks[next].firstMachineInstr) {
      borrowed = fn.blocks[next].firstMachineInstr;
      borrowed->flags = (borrowed->flags & ~kScInstrBorrowedMask) | (1u << kScInstrBorrowedShift);
      block.lastMachineInstr = borrowed;
    }
    if (const int32_t r = scBuildBlockGraph(b, function, s); r != kScOk) return r;
    if (pendingFix >= 0) {
      if (const int32_t r = scPadFallThrough(cs, function, static_cast<uint32_t>(pendingFix), s); r != kScOk)
        return r;
      pendingFix = -1;
    }
    if (block.firstMachineInstr)
      if (const int32_t r = scScheduleBlock(function, b, s); r != kScOk) return r;
    if (borrowed && block.lastMachineInstr) {
      s->groupCountdown = 0;
      borrowed->flags &= ~kScInstrBorrowedMask;
      block.lastMachineInstr = borrowed->prev;
      pendingFix = static_cast<int32_t>(b);
    }
    scFreeBlockCounters(s);
  }
  return kScOk;
}

}  // namespace

int32_t scScheduleFunction(ScCompileState* cs, uint32_t function) {
  if (!cs->functions || !cs->functions[function].blocks) return kScOk;  // no blocks, nothing to order
  ScScheduleState s;
  if (scAllocScheduleState(cs, &s) != kScOk) return kScOutOfMemory;
  s.function = function;
  setParameters(cs, &s);
  const int32_t r = scheduleBlocks(cs, function, &s);
  scFreeBlockCounters(&s);
  scFreeScheduleState(&s);
  if (r != kScOk) return r;
  ScFunction& fn = cs->functions[function];
  const uint32_t end = fn.blockCount + kScFirstCodeBlock;
  for (uint32_t k = kScFirstCodeBlock; k < end; ++k) {
    if (!(fn.blocks[k].flags & kScBlockJumpTarget)) continue;
    for (uint32_t l = kScFirstCodeBlock; l < end; ++l) {
      const ScMachineInstr* last = fn.blocks[l].lastMachineInstr;
      if (!last || (last->opcodeWord & kScOpField) != kScFieldJump || !(last->flags2 & kJumpToPad) ||
          last->targetBlock != static_cast<int32_t>(k))
        continue;
      if (const int32_t p = scPadJumpTarget(cs, function, l, k); p != kScOk) return p;
    }
  }
  return kScOk;
}

}  // namespace zticd
