// Definition sites of the single-assignment view and the placement of merge
// records: where the definitions of a register component meet inside a
// function (its iterated dominance frontiers), at a subroutine's first code
// block (fed by its callers) and exit block, and after calls (fed by the
// callee's exit).
#include <cstring>

#include "compiler/registers/sc_register_maps.h"
#include "compiler/ir/sc_ssa_form.h"

namespace zticd {

namespace {

bool siteListHas(const ScDefSite* site, uint32_t block, uint32_t function) {
  for (; site; site = site->next)
    if (site->block == block && site->function == function) return true;
  return false;
}

ScMergeRecord* newMerge(ScSsaForm* form, uint32_t function, uint32_t block, const ScDefEntry* e) {
  auto* m = static_cast<ScMergeRecord*>(scChunkAlloc(form->state, &form->lists[1]));
  if (!m) return nullptr;
  std::memset(m, 0, sizeof *m);
  m->function = function;
  m->block = block;
  m->reg = e->number;
  m->kind = e->kind;
  m->mask = 1;
  ScSsaBlock& blk = form->blocks[function][block];
  m->next = blk.merges;
  blk.merges = m;
  return m;
}

int32_t addOperand(ScSsaForm* form, ScMergeRecord* m, uint32_t function, uint32_t block) {
  auto* op = static_cast<ScMergeOperand*>(scChunkAlloc(form->state, &form->lists[0]));
  if (!op) return kScOutOfMemory;
  std::memset(op, 0, sizeof *op);
  op->key = function << 16 | block;
  op->next = m->operands;
  m->operands = op;
  return kScOk;
}

// A new merge of entry e at (function, block), also a definition site there.
int32_t placeMerge(ScSsaForm* form, uint32_t function, uint32_t block, ScDefEntry* e, ScMergeRecord** out) {
  *out = newMerge(form, function, block, e);
  if (!*out) return kScOutOfMemory;
  return scRecordDefSite(form, function, block, e->kind, e->number, 1);
}

ScMergeRecord* findMerge(ScSsaForm* form, uint32_t function, uint32_t block, const ScDefEntry* e) {
  for (ScMergeRecord* m = form->blocks[function][block].merges; m; m = m->next)
    if (m->reg == e->number && m->kind == e->kind) return m;
  return nullptr;
}

template <typename Fn>
int32_t forEachComponent(ScSsaForm* form, Fn fn) {
  for (ScDefEntry* head : form->chains)
    for (ScDefEntry* e = head; e; e = e->next) {
      if (e->kind == kScAddressRegisterKind || !(e->mask & 1)) continue;
      const int32_t r = fn(e);
      if (r < 0) return r;
    }
  return kScOk;
}

}  // namespace

int32_t scRecordDefSite(ScSsaForm* form, uint32_t function, uint32_t block, uint32_t kind, uint32_t number,
                        uint32_t) {
  ScDefEntry* e = scFindDefEntry(form, number, kind);
  if (e && siteListHas(e->sites[0], block, function)) return kScOk;
  auto* site = static_cast<ScDefSite*>(scChunkAlloc(form->state, &form->lists[2]));
  if (!site) return kScOutOfMemory;
  site->block = block;
  site->function = function;
  if (!e) {
    e = static_cast<ScDefEntry*>(scChunkAlloc(form->state, &form->lists[3]));
    if (!e) return kScOutOfMemory;
    std::memset(e, 0, sizeof *e);
    e->kind = kind;
    e->number = number;
    e->mask = 1;
    e->next = form->chains[number & 31];
    form->chains[number & 31] = e;
    site->next = nullptr;
  } else {
    site->next = e->sites[0];
  }
  e->sites[0] = site;
  return kScOk;
}

int32_t scCollectDefSites(ScSsaForm* form, uint32_t function) {
  ScCompileState* s = form->state;
  const ScFunction& fn = s->functions[function];
  for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
    int32_t r = kScOk;
    if (scSsaIndexedOutputWrite(m)) {
      uint32_t position = 0;
      while (r == kScOk && scNextWrittenRegister(&s->outputMap.header, s->outputMap.entries, &position)) {
        r = scRecordDefSite(form, function, m->blockIndex, m->result.kind,
                            position * 4 | (m->result.registerCode & 3), 1);
        ++position;
      }
    } else if (m->opcodeWord & 0x10000) {
      for (uint32_t i = 0; i <= m->scalarComponent && i < 4 && r == kScOk; ++i)
        r = scRecordDefSite(form, function, m->blockIndex, m->result.kind,
                            scSsaComponentCode(m->result.registerCode, i), 1);
    } else if (m->opcodeWord == kScGroupLoadWord) {
      r = scRecordDefSite(form, function, m->blockIndex, kScAddressRegisterKind, 0, 1);
    }
    if (r < 0) return r;
  }
  return kScOk;
}

int32_t scPlaceMerges(ScSsaForm* form) {
  ScCompileState* s = form->state;
  const ScCallEdge* edges = s->workspace->callEdges;
  // 1. Subroutine entries and exits.
  for (uint32_t f = 1; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    int32_t r = forEachComponent(form, [&](ScDefEntry* e) -> int32_t {
      std::memset(form->functionVisited, 0, s->functionCount);
      ScMergeRecord* merge = nullptr;
      for (int32_t c = fn.callersHead; c >= 0; c = edges[c].next) {
        const uint32_t g = edges[c].otherFunction;
        if (g >= s->functionCount || form->functionVisited[g]) continue;
        form->functionVisited[g] = 1;
        if (!merge && fn.blockCount > 0) {
          const int32_t p = placeMerge(form, f, kScFirstCodeBlock, e, &merge);
          if (p < 0) return p;
        }
        if (!merge) continue;
        const uint32_t m = s->functions[g].blockCount;
        for (uint32_t b = 1; b <= m + 1; ++b)
          if (addOperand(form, merge, g, b) < 0) return kScOutOfMemory;
      }
      return kScOk;
    });
    if (r < 0) return r;
    r = forEachComponent(form, [&](ScDefEntry* e) -> int32_t {
      ScMergeRecord* merge = nullptr;
      const int32_t p = placeMerge(form, f, kScExitBlock, e, &merge);
      if (p < 0) return p;
      for (uint32_t b = kScFirstCodeBlock; b < fn.blockCount + 2; ++b)
        if (addOperand(form, merge, f, b) < 0) return kScOutOfMemory;
      return kScOk;
    });
    if (r < 0) return r;
  }
  // 2.
  for (uint32_t f = 0; f < s->functionCount; ++f)
    for (uint32_t b = 0; b < s->functions[f].blockCount + 2; ++b) s->functions[f].blocks[b].flags &= ~kScBlockVisited;
  // 3. After calls.
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCount + 2; ++b) {
      const ScBlock& blk = fn.blocks[b];
      if (!(blk.flags & kScBlockValid)) break;
      if ((blk.controlKind != kScKindCall && blk.controlKind != kScKindCallIf) || !blk.lastMachineInstr) continue;
      const int32_t callee = blk.lastMachineInstr->targetBlock;
      if (callee < 0 || static_cast<uint32_t>(callee) >= s->functionCount) continue;
      for (int32_t succ : blk.successors) {
        if (succ < 0 || static_cast<uint32_t>(succ) >= fn.blockCount + 2) continue;
        const ScMachineInstr* first = fn.blocks[succ].firstMachineInstr;
        const bool ownBlocks = (first && first->prev && first->prev->controlKind == kScKindCallIf) ||
                               (fn.flags & kScFunctionPredicatedCall);
        const int32_t r = forEachComponent(form, [&](ScDefEntry* e) -> int32_t {
          ScMergeRecord* merge = nullptr;
          const int32_t p = placeMerge(form, f, static_cast<uint32_t>(succ), e, &merge);
          if (p < 0) return p;
          if (addOperand(form, merge, static_cast<uint32_t>(callee), kScExitBlock) < 0) return kScOutOfMemory;
          if (ownBlocks)
            for (uint32_t k = kScFirstCodeBlock; k < fn.blockCount + 2; ++k)
              if (addOperand(form, merge, f, k) < 0) return kScOutOfMemory;
          return kScOk;
        });
        if (r < 0) return r;
        fn.blocks[succ].flags |= kScBlockVisited;
      }
    }
  }
  // 4. Inside each function.
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const ScFunction& fn = s->functions[f];
    const uint32_t n = fn.blockCount + 2;
    const uint32_t words = ((fn.blockCount + 33) >> 5) + 1;
    uint32_t* a = nullptr;
    uint32_t* sites = nullptr;
    if (scAllocMemory(4 * words, reinterpret_cast<void**>(&a), s->options) != kScOk) return kScOutOfMemory;
    if (scAllocMemory(4 * words, reinterpret_cast<void**>(&sites), s->options) != kScOk) {
      scFreeMemory(reinterpret_cast<void**>(&a), s->options);
      return kScOutOfMemory;
    }
    const int32_t r = forEachComponent(form, [&](ScDefEntry* e) -> int32_t {
      std::memset(a, 0, 4 * words);
      std::memset(sites, 0, 4 * words);
      uint32_t k = 0;
      for (const ScDefSite* site = e->sites[0]; site; site = site->next) {
        if (site->function != f || site->block >= n) continue;
        ++k;
        sites[site->block >> 5] |= 1u << (site->block & 31);
        const uint32_t* df = form->blocks[f][site->block].frontier;
        if (df)
          for (uint32_t w = 0; w < words; ++w) a[w] |= df[w];
      }
      if (k == 1) return kScOk;
      if (k == 0) std::memset(a, 0, 4 * words);
      for (uint32_t w = 0; w < words; ++w) sites[w] |= a[w];
      for (uint32_t y = 0; y < n; ++y) {
        if (!scSsaBitSet(a, y)) continue;
        ScMergeRecord* merge = nullptr;
        if ((f != 0 && (y == kScExitBlock || y == kScFirstCodeBlock)) || (fn.blocks[y].flags & kScBlockVisited)) {
          merge = findMerge(form, f, y, e);
          if (!merge) continue;
        } else {
          const int32_t p = placeMerge(form, f, y, e, &merge);
          if (p < 0) return p;
        }
        for (uint32_t b = 0; b < n; ++b)
          if (scSsaBitSet(sites, b) && addOperand(form, merge, f, b) < 0) return kScOutOfMemory;
      }
      return kScOk;
    });
    scFreeMemory(reinterpret_cast<void**>(&a), s->options);
    scFreeMemory(reinterpret_cast<void**>(&sites), s->options);
    if (r < 0) return r;
  }
  return kScOk;
}

}  // namespace zticd
