// Sparse conditional constant propagation over the value graph: which
// values are compile-time constants, which are the contents of one constant
// register (uniform) and which vary, and which control edges can be taken.
// Two work queues: edges that became executable and uses whose value
// changed. Only the blocks an executable edge reaches are evaluated, and a
// branch on a known constant makes one of its edges executable.
#include "compiler/optimise/sc_constant_propagation.h"

#include <cstring>

#include "compiler/ir/sc_blocks.h"

namespace zticd {

namespace {

// Takes the head item of a queue into `out`; false when it is empty.
bool takeHead(ScChunkTable* q, void* out, uint32_t length) {
  // An item begins with its next pointer and the payload follows it. The payload is copied out
  // before the item goes back on the free list, whose link overwrites only that pointer.
  auto* item = static_cast<uint8_t*>(q->listHead);
  if (!item) return false;
  void* next;
  std::memcpy(&next, item, sizeof next);
  q->listHead = next;
  if (!next) q->listTail = nullptr;
  std::memcpy(out, item + sizeof(void*), length);
  std::memcpy(item, &q->freeList, sizeof(void*));
  q->freeList = item;
  return true;
}

// The modifier counts only for a uniform value. A change in deferred alone does not count, so it
// requeues nothing.
bool differs(const ScSsaValue* v, const ScLatticeResult& r) {
  return v->state != r.state || v->value != r.value || (r.state == kScLatticeUniform && v->modifier != r.modifier);
}

// Adds one work item per use without looking for duplicates; a repeated visit that finds nothing
// changed queues no further uses.
int32_t queueUses(ScSsaForm* form, const ScSsaValue* v) {
  for (const ScSsaUse* u = v->uses; u; u = u->next) {
    const ScUseWork w{u->value, u->userKind, 0, u->user};
    if (scChunkAddCopy(&form->valueWork, form->state, &w) != kScOk) return kScOutOfMemory;
  }
  return kScOk;
}

// A negative target means there is no such successor and counts as success, so callers can pass
// successor slots unchecked. Repeated edges are dropped when they are taken off the queue.
int32_t queueEdge(ScSsaForm* form, uint32_t ff, uint32_t fb, uint32_t tf, int32_t tb) {
  if (tb < 0) return kScOk;
  const ScEdgeWork e{ff, fb, tf, static_cast<uint32_t>(tb)};
  return scChunkAddCopy(&form->controlWork, form->state, &e) == kScOk ? kScOk : kScOutOfMemory;
}

uint32_t comps(const ScMachineInstr* m) { return m->scalarComponent < 4 ? m->scalarComponent + 1 : 4; }

// The edges form a square bit matrix with one row per source block and one bit per target block,
// both numbered function * maxBlocks + block. With maxBlocks 10, function 3 block 5 is bit 35:
// word 1, bit 3.
bool edgeSet(const ScSsaForm* form, const ScEdgeWork& e) {
  const uint64_t row = uint64_t{e.fromFunction} * form->maxBlocks + e.fromBlock;
  const uint64_t bit = uint64_t{e.toFunction} * form->maxBlocks + e.toBlock;
  return (form->edges[row * form->edgeRowWords + (bit >> 5)] >> (bit & 31)) & 1;
}

}  // namespace

// The early return makes executableIn count distinct edges, which the caller relies on to
// recognise a block's first arrival.
void scMarkEdgeExecutable(ScSsaForm* form, const ScEdgeWork& e) {
  if (edgeSet(form, e)) return;
  const uint64_t row = uint64_t{e.fromFunction} * form->maxBlocks + e.fromBlock;
  const uint64_t bit = uint64_t{e.toFunction} * form->maxBlocks + e.toBlock;
  form->edges[row * form->edgeRowWords + (bit >> 5)] |= 1u << (bit & 31);
  ++form->blocks[e.toFunction][e.toBlock].executableIn;
}

int32_t scEvaluateMerge(ScSsaForm* form, ScMergeRecord* r) {
  ScSsaValue* v = r->value;
  if (!v || v->state == kScLatticeVarying) return kScOk;
  // Starting from the current state means a merge can only move from undetermined to constant or
  // uniform and then to varying. That one-way movement is what lets the propagation end.
  ScLatticeResult res{v->state, v->value, v->predicate, v->modifier, v->deferred};
  if (r->kind == kScSsaLoopRegisterKind && r->reg == kScSsaLoopRegisterNumber) {
    res = ScLatticeResult{kScLatticeVarying, 0, v->predicate, 0, -1};
  } else {
    for (const ScMergeOperand* op = r->operands; op; op = op->next) {
      if (!op->comp[0].hasDef) continue;
      const ScSsaValue* x = scOperandValue(form, r, op, 0);
      if (!x) {
        res = ScLatticeResult{kScLatticeVarying, 0, v->predicate, 0, -1};
        break;
      }
      if (x->state == kScLatticeVarying) {
        res = ScLatticeResult{kScLatticeVarying, x->value, x->predicate, x->modifier, x->deferred};
        break;
      }
      // An undetermined operand is passed over instead of spoiling the result. Constant 5 beside
      // an undetermined operand gives 5; if that operand later becomes 7, the merge is queued
      // again and turns varying.
      if (x->state == kScLatticeUndetermined) continue;
      if (res.state == kScLatticeUndetermined) {
        res = ScLatticeResult{x->state, x->value, x->predicate, x->modifier, x->deferred};
      } else if (res.state != x->state || res.value != x->value ||
                 (res.state == kScLatticeUniform && res.modifier != x->modifier)) {
        res = ScLatticeResult{kScLatticeVarying, 0, v->predicate, 0, -1};
        break;
      }
    }
  }
  // Comparing state and value is enough, since a uniform operand with another modifier has already
  // made the result varying.
  if (res.state == v->state && res.value == v->value) return kScOk;
  v->state = res.state;
  v->value = res.value;
  v->predicate = res.predicate;
  v->modifier = res.modifier;
  v->deferred = res.deferred;
  return queueUses(form, v);
}

int32_t scVisitInstr(ScSsaForm* form, ScMachineInstr* m) {
  ScCompileState* s = form->state;
  ScSsaInstr* info = scSsaInstr(form, m);
  if (!info) return kScOk;
  // Starting as varying makes an instruction that computes no result open both of its block's
  // successors.
  ScLatticeResult r{kScLatticeVarying, 0, 0, 0, -1};
  if ((m->opcodeWord & 0x10000) || scSsaIsFlow(m) || m->opcodeWord == kScGroupLoadWord) {
    for (uint32_t i = 0; i < comps(m); ++i) {
      if (scSsaSkipResult(m, i)) continue;
      ScSsaValue* v = info->values[i];
      if (!v) continue;
      v->evaluated = 1;
      const int32_t e = scEvaluateInstrComponent(form, m, &r, i);
      if (e < 0) return e;
      // A constant condition is stored as a component mask: 1 becomes 15 and 0 stays 0.
      if (v->predicate && r.state == kScLatticeConstant) r.value = (r.value == 1 || r.value == 0xFFFFFFFFu) ? 15 : 0;
      if (differs(v, r)) {
        v->state = r.state;
        v->value = r.value;
        v->modifier = r.modifier;
        v->deferred = r.deferred;
        if (queueUses(form, v) < 0) return kScOutOfMemory;
      }
      if (scSsaIsFlow(m) || m->opcodeWord == kScGroupLoadWord) break;
    }
  }
  const uint32_t f = m->functionIndex, b = m->blockIndex;
  if (f >= s->functionCount) return kScOk;
  const ScFunction& fn = s->functions[f];
  // Control edges depend on the block's last instruction alone. The 2 added to blockCount covers
  // the entry and exit blocks.
  if (b >= fn.blockCount + 2 || fn.blocks[b].lastMachineInstr != m) return kScOk;
  const ScBlock& blk = fn.blocks[b];
  if (m->opcodeWord == kScReturnWord) return queueEdge(form, f, b, f, kScExitBlock);
  const bool call = blk.controlKind == kScKindCall || blk.controlKind == kScKindCallIf;
  // For a call, targetBlock holds the index of the called function, not a block.
  const bool validCallee = m->targetBlock >= 0 && static_cast<uint32_t>(m->targetBlock) < s->functionCount;
  if (r.state != kScLatticeConstant) {
    if (call) {
      if (validCallee && queueEdge(form, f, b, static_cast<uint32_t>(m->targetBlock), kScFirstCodeBlock) < 0)
        return kScOutOfMemory;
      return queueEdge(form, f, b, f, blk.successors[0]);
    }
    if (queueEdge(form, f, b, f, blk.successors[0]) < 0) return kScOutOfMemory;
    return queueEdge(form, f, b, f, blk.successors[1]);
  }
  if (call) {
    // A condition known to be zero keeps the callee from being entered, but the block after the
    // call is reached either way.
    if (r.value != 0 && validCallee &&
        queueEdge(form, f, b, static_cast<uint32_t>(m->targetBlock), kScFirstCodeBlock) < 0)
      return kScOutOfMemory;
    return queueEdge(form, f, b, f, blk.successors[0]);
  }
  if (blk.successors[0] >= 0 && blk.successors[1] >= 0) {
    const int32_t target = m->targetBlock;
    if (r.value != 0) return queueEdge(form, f, b, f, target);
    // With successors 4 and 7 and target 7, a nonzero condition queues 7 and zero queues 4.
    return queueEdge(form, f, b, f, blk.successors[0] == target ? blk.successors[1] : blk.successors[0]);
  }
  return queueEdge(form, f, b, f, blk.successors[0]);
}

int32_t scPropagateConstants(ScSsaForm* form) {
  ScCompileState* s = form->state;
  if (queueEdge(form, 0, kScEntryBlock, 0, kScFirstCodeBlock) < 0) return kScOutOfMemory;
  uint32_t m = 0;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const uint32_t n = s->functions[f].blockCount + 2;
    for (uint32_t b = 0; b < n; ++b) form->blocks[f][b].executableIn = 0;
    if (n > m) m = n;
  }
  // The largest block count, entry and exit included, sets the stride of the edge matrix, so it
  // must be settled before any edge is tested or marked.
  form->maxBlocks = m;
  const uint64_t rows = uint64_t{s->functionCount} * m;
  form->edgeRowWords = static_cast<uint32_t>((rows + 31) / 32);
  std::memset(form->edges, 0, rows * form->edgeRowWords * 4);
  for (;;) {
    ScEdgeWork e;
    const bool haveEdge = takeHead(&form->controlWork, &e, sizeof e);
    if (haveEdge && e.toFunction < s->functionCount && e.toBlock < s->functions[e.toFunction].blockCount + 2 &&
        !edgeSet(form, e)) {
      scMarkEdgeExecutable(form, e);
      for (ScMergeRecord* r = form->blocks[e.toFunction][e.toBlock].merges; r; r = r->next)
        if (scEvaluateMerge(form, r) < 0) return kScOutOfMemory;
      // Merges are evaluated again for each new edge, but the instructions are walked on the first
      // arrival only; later changes reach them through the use queue.
      if (form->blocks[e.toFunction][e.toBlock].executableIn == 1) {
        const ScBlock& blk = s->functions[e.toFunction].blocks[e.toBlock];
        if (!(blk.flags & kScBlockRemoved))
          for (ScMachineInstr* i = blk.firstMachineInstr; i; i = i == blk.lastMachineInstr ? nullptr : i->next)
            if (scVisitInstr(form, i) < 0) return kScOutOfMemory;
      }
    }
    ScUseWork u;
    if (!haveEdge && !form->valueWork.listHead) return kScOk;
    if (!takeHead(&form->valueWork, &u, sizeof u)) continue;
    if (u.userKind == 1) {
      if (scEvaluateMerge(form, static_cast<ScMergeRecord*>(u.user)) < 0) return kScOutOfMemory;
      continue;
    }
    auto* i = static_cast<ScMachineInstr*>(u.user);
    // A use in a block not yet reached can be dropped, because the first edge into that block
    // visits all its instructions.
    if (i->functionIndex < s->functionCount && i->blockIndex < s->functions[i->functionIndex].blockCount + 2 &&
        form->blocks[i->functionIndex][i->blockIndex].executableIn > 0)
      if (scVisitInstr(form, i) < 0) return kScOutOfMemory;
  }
}

}  // namespace zticd
