// Stalls at block boundaries: a jump's block is padded so that a result
// made near its end is not read too early at the start of the target.
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/schedule/sc_sched.h"

namespace zticd {

namespace {

using LatencyFn = uint32_t (*)(uint32_t, const ScMachineInstr*, const ScMachineInstr*);

constexpr uint32_t kPadSlots = 6;

bool isStall(const ScMachineInstr* m) { return m->opcodeWord == kScWordStall; }
bool isJump(const ScMachineInstr* m) { return (m->opcodeWord & kScOpField) == kScFieldJump; }
uint32_t stallSlots(const ScMachineInstr* m) { return isStall(m) ? m->sources[0].registerCode + 1 : 1; }
bool inBlock(const ScMachineInstr* m, uint32_t function, uint32_t block) {
  return m && m->functionIndex == function && m->blockIndex == block;
}

bool flowBound(const ScCompileState* s, const ScMachineInstr* p, const ScMachineInstr* q, LatencyFn latency) {
  uint32_t kind = 0;
  return scCheckDependence(s, p, q, &kind) && latency(kind, q, p) != 0;
}

// The stall that pads the jump's block for a reader `slots` issue slots
// away: grown when one stands before the jump, else a new one.
int32_t padBeforeJump(ScCompileState* s, ScBlock& jumping, uint32_t slots) {
  const uint32_t need = kPadSlots - 1 - slots;
  ScMachineInstr* q = jumping.lastMachineInstr;
  if (isJump(q)) q = q->prev;
  if (isStall(q) && q->sources[0].registerCode < need) {
    q->sources[0].registerCode += need;
    return kScOk;
  }
  return scInsertStall(s, &q, need);
}

int32_t padJumpTarget(ScCompileState* s, uint32_t function, uint32_t from, uint32_t to, LatencyFn latency,
                      uint32_t hops) {
  ScFunction& fn = s->functions[function];
  ScBlock& jumping = fn.blocks[from];
  const ScBlock& target = fn.blocks[to];
  const bool onlyJump = target.firstMachineInstr && target.firstMachineInstr == target.lastMachineInstr &&
                        isJump(target.firstMachineInstr);
  const int32_t next = target.successors[0];
  // A target that only passes on is padded against where it leads; a
  // circle of such blocks ends after as many hops as there are blocks.
  if ((target.flags & kScBlockSkip || onlyJump) && next != static_cast<int32_t>(kScExitBlock) && next >= 0 &&
      hops <= fn.blockCount + kScFirstCodeBlock)
    return padJumpTarget(s, function, from, static_cast<uint32_t>(next), latency, hops + 1);
  if (!jumping.lastMachineInstr) return kScOk;
  // The nearest reader of each producer; the block is padded once, for the
  // reader that needs the most.
  uint32_t nearest = kPadSlots;
  uint32_t sum = 0;
  for (const ScMachineInstr* p = jumping.lastMachineInstr->prev; sum < kPadSlots && inBlock(p, function, from);
       p = p->prev) {
    if (isStall(p)) {
      sum += stallSlots(p);
      continue;
    }
    uint32_t total = 0;
    for (const ScMachineInstr* q = target.firstMachineInstr; q && sum + total < kPadSlots; q = q->next) {
      if (flowBound(s, p, q, latency)) {
        if (sum + total < nearest) nearest = sum + total;
        break;
      }
      total += stallSlots(q);
      if (q == target.lastMachineInstr) break;
    }
    sum += 1;
  }
  return nearest < kPadSlots ? padBeforeJump(s, jumping, nearest) : kScOk;
}

}  // namespace

int32_t scInsertStall(ScCompileState* s, ScMachineInstr** cursor, uint32_t extra) {
  if (const int32_t r = scInsertMachineInstrInBlock(s, cursor, 0); r != kScOk) return r;
  ScMachineInstr* stall = *cursor;
  stall->opcodeWord = kScWordStall;
  stall->sources[0].kind = kScStallSourceKind;
  stall->sources[0].registerCode = extra;
  stall->sources[0].words[0] = 0;
  return kScOk;
}

int32_t scPadFallThrough(ScCompileState* s, uint32_t function, uint32_t blockIndex, ScScheduleState* graph) {
  ScBlock& block = s->functions[function].blocks[blockIndex];
  ScMachineInstr* const r = block.lastMachineInstr;
  uint32_t nearest = kPadSlots;
  auto need = [&nearest](uint32_t d) {
    if (d < nearest) nearest = d;
  };
  uint32_t b = 0;
  for (const ScMachineInstr* p = r; b < kPadSlots && inBlock(p, function, blockIndex); p = p->prev) {
    if (isStall(p)) {
      b += stallSlots(p);
      continue;
    }
    for (uint32_t i = 0; i < graph->readyCount; ++i) {
      const ScMachineInstr* root = graph->nodes[graph->ready[i]].instr;
      if (flowBound(s, p, root, scFlowLatency)) need(b);
      const ScMachineInstr* member = root;
      for (uint32_t j = 0; j < root->groupLeadCount && b + 1 + j < kPadSlots && member->next; ++j) {
        member = member->next;
        if (flowBound(s, p, member, scFlowLatency)) need(b + j + 1);
      }
    }
    for (uint32_t i = 0; i < graph->readyCount; ++i)
      for (const ScScheduleEdge* e = graph->nodes[graph->ready[i]].successors; e; e = e->next) {
        const ScMachineInstr* q = graph->nodes[e->to].instr;
        if (e->latency == 0 && q && flowBound(s, p, q, scFlowLatency)) need(b);
      }
    b += 1;
  }
  if (nearest >= kPadSlots) return kScOk;
  if (isStall(r) && r->sources[0].registerCode < kPadSlots - nearest) {
    r->sources[0].registerCode += kPadSlots - nearest;
    return kScOk;
  }
  ScMachineInstr* cursor = r;
  return scInsertStall(s, &cursor, kPadSlots - 1 - nearest);
}

int32_t scPadJumpTarget(ScCompileState* s, uint32_t function, uint32_t from, uint32_t to) {
  return padJumpTarget(s, function, from, to, scFlowLatency, 0);
}

int32_t scPadJumpTargetAcross(ScCompileState* s, uint32_t function, uint32_t from, uint32_t to) {
  return padJumpTarget(s, function, from, to, scFlowLatencyAcross, 0);
}

}  // namespace zticd
