// The renaming walk of the single-assignment view: one depth-first walk of
// the whole program over the dominator trees, into a subroutine at its call
// and back into the blocks after its calls at its exit, that numbers every
// definition and records for every read and merge operand the definition
// that reaches it. Also the steps that build the whole view in order.
#include <cstring>

#include "compiler/ir/sc_ssa_form.h"

namespace zticd {

namespace {

int32_t push(ScSsaForm* form, ScDefEntry* e, uint32_t f, uint32_t b, uint32_t byMerge, void* def,
             uint32_t* version) {
  auto* v = static_cast<ScVersionRecord*>(scChunkAlloc(form->state, &form->lists[5]));
  if (!v) return kScOutOfMemory;
  v->version = e->counter[0]++;
  v->function = f;
  v->block = b;
  v->byMerge = byMerge;
  v->def = def;
  v->prev = e->stack[0];
  e->stack[0] = v;
  if (version) *version = v->version;
  return kScOk;
}

void pop(ScDefEntry* e) {
  if (e && e->stack[0]) e->stack[0] = e->stack[0]->prev;
}

void readTop(const ScDefEntry* e, ScSsaRef* slot) {
  slot->byMerge = 0;
  if (e && (e->mask & 1) && e->stack[0]) {
    const ScVersionRecord* top = e->stack[0];
    slot->hasDef = 1;
    slot->version = top->version;
    slot->byMerge = top->byMerge;
    slot->def = top->def;
  } else {
    slot->hasDef = 0;
    slot->def = nullptr;
  }
}

uint32_t resultComponents(const ScMachineInstr* m) { return m->scalarComponent < 4 ? m->scalarComponent + 1 : 4; }

// Fills, in the merges of block (g, t), the operands keyed by the reaching
// definitions' blocks.
void feedMerges(ScSsaForm* form, uint32_t g, uint32_t t) {
  for (ScMergeRecord* merge = form->blocks[g][t].merges; merge; merge = merge->next) {
    const ScDefEntry* e = scFindDefEntry(form, merge->reg, merge->kind);
    if (!e || !e->stack[0]) continue;
    const ScVersionRecord* top = e->stack[0];
    const uint32_t key = top->function << 16 | top->block;
    for (ScMergeOperand* op = merge->operands; op; op = op->next) {
      if (op->key != key) continue;
      op->comp[0].version = top->version;
      op->comp[0].byMerge = top->byMerge;
      op->comp[0].def = top->def;
      op->comp[0].hasDef = 1;
    }
  }
}

// The blocks after the calls of subroutine f in every caller.
template <typename Fn>
int32_t forEachReturnBlock(ScSsaForm* form, uint32_t f, Fn fn) {
  ScCompileState* s = form->state;
  const ScCallEdge* edges = s->workspace->callEdges;
  for (int32_t c = s->functions[f].callersHead; c >= 0; c = edges[c].next) {
    const uint32_t g = edges[c].otherFunction;
    if (g >= s->functionCount) continue;
    const ScFunction& caller = s->functions[g];
    for (ScMachineInstr* m = caller.firstMachine; m && m != caller.lastMachine; m = m->next) {
      if (m->controlKind != kScKindCall && m->controlKind != kScKindCallIf) continue;
      if (m->targetBlock != static_cast<int32_t>(f)) continue;
      const int32_t r = fn(g, m->next->blockIndex);
      if (r != 0) return r;
    }
  }
  return 0;
}

}  // namespace

int32_t scRenameBlock(ScSsaForm* form, uint32_t f, uint32_t b, uint32_t depth) {
  if (depth > kScSsaDepthLimit) return 1;
  ScCompileState* s = form->state;
  ScFunction& fn = s->functions[f];
  if (b >= fn.blockCount + 2) return 0;
  ScBlock& blk = fn.blocks[b];
  if (blk.flags & (kScBlockRemoved | kScBlockVisited)) return 0;
  blk.flags |= kScBlockVisited;
  ScSsaBlock& sb = form->blocks[f][b];
  // 3.
  for (ScMergeRecord* merge = sb.merges; merge; merge = merge->next) {
    ScDefEntry* e = scFindDefEntry(form, merge->reg, merge->kind);
    if (!e) continue;
    if (push(form, e, f, b, 1, merge, &merge->version[0]) < 0) return kScOutOfMemory;
  }
  // 4.
  ScDefEntry* address = scFindDefEntry(form, 0, kScAddressRegisterKind);
  for (ScMachineInstr* m = blk.firstMachineInstr; m; m = m == blk.lastMachineInstr ? nullptr : m->next) {
    ScSsaInstr* info = scSsaInstr(form, m);
    if (!info) continue;
    const uint32_t count = scSsaSourceCount(m);
    const uint32_t comps = resultComponents(m);
    for (uint32_t i = 0; i < comps; ++i) {
      if (scSsaSkipSource(m, i)) continue;
      if (i > 0 && (m->opcodeWord == 0x82435039 || m->opcodeWord == 0x8243503A)) break;
      for (uint32_t j = 0; j < count && j < 3; ++j) {
        const ScDefEntry* e =
            (j == 0 && scSsaIndexedAccess(m))
                ? address
                : scFindDefEntry(form, scSsaComponentCode(m->sources[j].registerCode, i), m->sources[j].kind);
        readTop(e, &info->sources[j][i]);
      }
    }
    const bool outputWrite = scSsaIndexedOutputWrite(m) && (m->flags2 & 0x80);
    for (uint32_t i = 0; i < comps; ++i) {
      if (scSsaSkipResult(m, i)) continue;
      if (outputWrite) readTop(address, &info->sources[2][0]);
      if (!(m->opcodeWord & 0x10000) || outputWrite) {
        if (m->opcodeWord == kScGroupLoadWord && address) {
          if (push(form, address, f, b, 0, m, &info->resultVersion[0]) < 0) return kScOutOfMemory;
        }
        continue;
      }
      ScDefEntry* e = scFindDefEntry(form, scSsaComponentCode(m->result.registerCode, i), m->result.kind);
      if (e && push(form, e, f, b, 0, m, &info->resultVersion[i]) < 0) return kScOutOfMemory;
    }
    if (m->opcodeWord & 0x8000) readTop(scFindDefEntry(form, m->result.registerCode, m->result.kind), &info->sources[2][0]);
  }
  // 5.
  const bool call = blk.controlKind == kScKindCall || blk.controlKind == kScKindCallIf;
  const int32_t callee = call && blk.lastMachineInstr ? blk.lastMachineInstr->targetBlock : -1;
  if (call) {
    if (callee >= 0 && static_cast<uint32_t>(callee) < s->functionCount)
      feedMerges(form, static_cast<uint32_t>(callee), kScFirstCodeBlock);
  } else if (b == kScExitBlock && f != 0) {
    forEachReturnBlock(form, f, [&](uint32_t g, uint32_t t) -> int32_t {
      if (t < s->functions[g].blockCount + 2) feedMerges(form, g, t);
      return 0;
    });
  } else {
    for (int32_t succ : blk.successors) {
      if (succ < 0) break;
      if (static_cast<uint32_t>(succ) < fn.blockCount + 2) feedMerges(form, f, static_cast<uint32_t>(succ));
    }
  }
  // 6.
  int32_t r = 0;
  if (call && callee >= 0 && static_cast<uint32_t>(callee) < s->functionCount &&
      !form->functionVisited[callee]) {
    form->functionVisited[callee] = 1;
    r = scRenameBlock(form, static_cast<uint32_t>(callee), kScFirstCodeBlock, depth + 1);
    if (r != 0) return r;
  }
  if (b == kScExitBlock && f != 0) {
    r = forEachReturnBlock(form, f, [&](uint32_t g, uint32_t t) { return scRenameBlock(form, g, t, depth + 1); });
    if (r != 0) return r;
  }
  for (ScDomChild* c = sb.children; c; c = c->next) {
    r = scRenameBlock(form, f, c->block, depth + 1);
    if (r != 0) return r;
  }
  // 7.
  for (ScMergeRecord* merge = sb.merges; merge; merge = merge->next) pop(scFindDefEntry(form, merge->reg, merge->kind));
  for (ScMachineInstr* m = blk.firstMachineInstr; m; m = m == blk.lastMachineInstr ? nullptr : m->next) {
    if (!scSsaInstr(form, m)) continue;
    const bool outputWrite = scSsaIndexedOutputWrite(m) && (m->flags2 & 0x80);
    const uint32_t comps = resultComponents(m);
    for (uint32_t i = 0; i < comps; ++i) {
      if (scSsaSkipResult(m, i)) continue;
      if (!(m->opcodeWord & 0x10000) || outputWrite) {
        if (m->opcodeWord == kScGroupLoadWord) pop(address);
        continue;
      }
      pop(scFindDefEntry(form, scSsaComponentCode(m->result.registerCode, i), m->result.kind));
    }
  }
  return 0;
}

int32_t scRenameProgram(ScSsaForm* form) {
  for (ScDefEntry* head : form->chains)
    for (ScDefEntry* e = head; e; e = e->next) {
      e->counter[0] = 0;
      e->stack[0] = nullptr;
    }
  return scRenameBlock(form, 0, kScEntryBlock, 0);
}

int32_t scBuildDefUseForm(ScSsaForm* form) {
  ScCompileState* s = form->state;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    int32_t r = scCollectDefSites(form, f);
    if (r < 0) return r;
    r = scBuildFrontiers(form, f);
    if (r < 0) return r;
  }
  const int32_t r = scPlaceMerges(form);
  if (r < 0) return r;
  std::memset(form->functionVisited, 0, s->functionCount);
  for (uint32_t f = 0; f < s->functionCount; ++f)
    for (uint32_t b = 0; b < s->functions[f].blockCount + 2; ++b) s->functions[f].blocks[b].flags &= ~kScBlockVisited;
  return scRenameProgram(form);
}

int32_t scBuildSsaForm(ScSsaForm* form, uint32_t totalBlocks) {
  ScCompileState* s = form->state;
  int32_t r = scInitSsaTables(form, s, totalBlocks);
  for (uint32_t f = 0; f < s->functionCount && r == kScOk; ++f) r = scBuildDominatorTree(form, f);
  if (r == kScOk) r = scBuildDefUseForm(form);
  scReleaseFrontiers(form);
  return r;
}

}  // namespace zticd
