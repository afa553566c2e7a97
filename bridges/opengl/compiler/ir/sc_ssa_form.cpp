// The records of the single-assignment view, the dominator tree of each
// function and its iterated dominance frontiers, and the shape rules of
// instructions that every step of the form reads the same way.
#include "compiler/ir/sc_ssa_form.h"

#include <cstring>

namespace zticd {

namespace {

// Entry i is the record size of form->lists[i], so the order must match the list indexes used
// elsewhere. List 2 is sized for ScDefSite but also hands out the ScDomChild records of the
// dominator tree, so the two types must keep the same size.
constexpr uint32_t kSizes[kScSsaLists] = {sizeof(ScMergeOperand), sizeof(ScMergeRecord), sizeof(ScDefSite),
                                          sizeof(ScDefEntry),     16,                    sizeof(ScVersionRecord)};
constexpr uint32_t kSmallHints[kScSsaLists] = {16, 32, 32, 32, 32, 64};
constexpr uint32_t kLargeHints[kScSsaLists] = {1600, 3200, 320, 3200, 3200, 640};

void* hostAlloc(ScCompileState* s, uint64_t bytes) {
  void* p = nullptr;
  // An empty request still takes 4 bytes, so a null result means failure even for a program
  // without instructions.
  if (bytes == 0) bytes = 4;
  if (bytes > 0xFFFFFFFFu || scAllocMemory(static_cast<uint32_t>(bytes), &p, s->options) != kScOk) return nullptr;
  std::memset(p, 0, bytes);
  return p;
}

// Takes the pointer by value and accepts null. The caller's own pointer is left as it was and has
// to be cleared there if it can be read again.
void hostFree(ScCompileState* s, void* p) {
  if (p) scFreeMemory(&p, s->options);
}

bool valid(const ScFunction& fn, uint32_t b) {
  return b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid) != 0;
}

// Depth-first walk from b over successors below a. The list needs room for a entries at most,
// because a block is marked in seen before its successors are tried.
void preorder(const ScFunction& fn, uint32_t b, uint32_t a, uint32_t* list, uint32_t* count, uint8_t* seen) {
  seen[b] = 1;
  list[(*count)++] = b;
  for (int32_t succ : fn.blocks[b].successors)
    if (succ >= 0 && static_cast<uint32_t>(succ) < a && !seen[succ]) preorder(fn, static_cast<uint32_t>(succ), a, list, count, seen);
}

}  // namespace

// ---- shape rules ----

uint32_t scSsaSourceCount(const ScMachineInstr* m) {
  if ((m->opcodeWord == 0x81061800 || m->opcodeWord == kScJumpWord) && m->conditionCode == 7) return 0;
  // Each of three independent tests adds one source. For kScGroupLoadWord, 0x8242103C, only bit
  // 0x20000 counts, since its low field 0x103C is not below 0x301, so the result is 1. The full
  // count adds bit 0x400000 and gives 2.
  return ((m->opcodeWord & 0x20000) ? 1 : 0) + ((m->opcodeWord & 0x40000) ? 1 : 0) +
         ((m->opcodeWord & 0x3FFF) < 0x301 ? 1 : 0);
}

uint32_t scSsaFullSourceCount(const ScMachineInstr* m) {
  if ((m->opcodeWord == 0x81061800 || m->opcodeWord == kScJumpWord) && m->conditionCode == 7) return 0;
  const uint32_t n = scSsaSourceCount(m) + ((m->opcodeWord & 0x400000) ? 1 : 0);
  // ScSsaInstr has room for three sources, so the count is capped there.
  return n > 3 ? 3 : n;
}

// The enable bits for results start at bit 25 of flags3 and count only when opcode bit 0x100000 is
// set. With bits 25 and 27 set and 26 and 28 clear, components 1 and 3 are skipped. Without the
// opcode bit nothing is skipped.
bool scSsaSkipResult(const ScMachineInstr* m, uint32_t i) {
  return (m->opcodeWord & 0x100000) && !((m->flags3 >> 25 >> i) & 1);
}

bool scSsaSkipSource(const ScMachineInstr* m, uint32_t i) {
  return (m->opcodeWord & 0x100000) && !((m->flags >> 16 >> i) & 1);
}

bool scSsaIndexedAccess(const ScMachineInstr* m) {
  return (m->opcodeWord & 0x40000000) && (m->flags & 0x100000) && !(m->flags & 0x400000);
}

// Differs from scSsaIndexedAccess only in bit 0x400000, so at most one of the two holds for an
// instruction.
bool scSsaIndexedOutputWrite(const ScMachineInstr* m) {
  return (m->opcodeWord & 0x40000000) && (m->flags & 0x100000) && (m->flags & 0x400000);
}

bool scSsaIsFlow(const ScMachineInstr* m) {
  const uint32_t op = m->opcodeWord & 0x3FFF;
  return op >= 0x1800 && op <= 0x1BFF;
}

// ---- tables ----

int32_t scInitSsaTables(ScSsaForm* form, ScCompileState* s, uint32_t totalBlocks) {
  // Clearing everything and storing the state first lets scFreeSsaTables clean up after a failure
  // at any later step.
  std::memset(form, 0, sizeof *form);
  form->state = s;
  // Both limits must be met: 300 blocks in 9 functions still use the small hints.
  const bool large = totalBlocks >= 300 && s->functionCount >= 10;
  for (uint32_t i = 0; i < kScSsaLists; ++i)
    scInitChunkList(kSizes[i], &form->lists[i], large ? kLargeHints[i] : kSmallHints[i]);
  form->blocks = static_cast<ScSsaBlock**>(hostAlloc(s, sizeof(ScSsaBlock*) * uint64_t{s->functionCount}));
  form->functionVisited = static_cast<uint8_t*>(hostAlloc(s, s->functionCount));
  if (!form->blocks || !form->functionVisited) return kScOutOfMemory;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    const uint32_t n = s->functions[f].blockCount + 2;
    form->blocks[f] = static_cast<ScSsaBlock*>(hostAlloc(s, sizeof(ScSsaBlock) * uint64_t{n}));
    if (!form->blocks[f]) return kScOutOfMemory;
    // The memory arrives zeroed, and 0 would name the entry block as the dominator, so "none" has
    // to be written explicitly.
    for (uint32_t b = 0; b < n; ++b) form->blocks[f][b].idom = -1;
  }
  form->instrCount = scPoolTotalCount(&s->machinePool);
  form->instrs = static_cast<ScSsaInstr*>(hostAlloc(s, sizeof(ScSsaInstr) * uint64_t{form->instrCount}));
  return form->instrs ? kScOk : kScOutOfMemory;
}

ScSsaInstr* scSsaInstr(ScSsaForm* form, const ScMachineInstr* m) {
  return m->poolIndex < form->instrCount ? &form->instrs[m->poolIndex] : nullptr;
}

ScSsaInstr* scGrowSsaInstr(ScSsaForm* form, const ScMachineInstr* m) {
  if (m->poolIndex < form->instrCount) return &form->instrs[m->poolIndex];
  // Grow to the pool's present size, at least twice the old one, so that a
  // run of new instructions costs few copies.
  ScCompileState* s = form->state;
  uint64_t count = uint64_t{form->instrCount} * 2;
  // Doubling alone may not reach the index. With 100 records, index 250 and a pool of 260, the
  // count goes from 200 to 251 to 260.
  if (count < uint64_t{m->poolIndex} + 1) count = uint64_t{m->poolIndex} + 1;
  if (count < scPoolTotalCount(&s->machinePool)) count = scPoolTotalCount(&s->machinePool);
  auto* grown = static_cast<ScSsaInstr*>(hostAlloc(s, sizeof(ScSsaInstr) * count));
  if (!grown) return nullptr;
  // Only the old records are copied; the rest stays zero from hostAlloc. The old table is freed
  // next, so pointers into it must be fetched again.
  if (form->instrs) std::memcpy(grown, form->instrs, sizeof(ScSsaInstr) * uint64_t{form->instrCount});
  hostFree(s, form->instrs);
  form->instrs = grown;
  form->instrCount = static_cast<uint32_t>(count);
  return &grown[m->poolIndex];
}

void scReleaseFrontiers(ScSsaForm* form) {
  ScCompileState* s = form->state;
  if (!form->blocks) return;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    if (!form->blocks[f]) continue;
    for (uint32_t b = 0; b < s->functions[f].blockCount + 2; ++b) {
      hostFree(s, form->blocks[f][b].frontier);
      // Cleared so that the later sweep in scFreeSsaTables does not free the same set twice.
      form->blocks[f][b].frontier = nullptr;
    }
  }
}

void scFreeSsaTables(ScSsaForm* form) {
  ScCompileState* s = form->state;
  if (!s) return;
  for (ScChunkTable& list : form->lists) scFreeChunkChain(s, &list);
  // Must run before the block records are freed, because the frontier pointers are stored in them.
  scReleaseFrontiers(form);
  if (form->blocks)
    for (uint32_t f = 0; f < s->functionCount; ++f) hostFree(s, form->blocks[f]);
  hostFree(s, form->blocks);
  hostFree(s, form->functionVisited);
  hostFree(s, form->instrs);
  form->blocks = nullptr;
  form->functionVisited = nullptr;
  form->instrs = nullptr;
  // The entries on these chains lived in the chunk lists released above, so the heads would
  // dangle.
  std::memset(form->chains, 0, sizeof form->chains);
}

// Only the number selects the chain, so numbers 5 and 37 share chain 5, as do equal numbers of
// different kinds. Both fields must therefore be compared.
ScDefEntry* scFindDefEntry(ScSsaForm* form, uint32_t number, uint32_t kind) {
  for (ScDefEntry* e = form->chains[number & 31]; e; e = e->next)
    if (e->number == number && e->kind == kind) return e;
  return nullptr;
}

// ---- dominators ----

int32_t scBuildDominatorTree(ScSsaForm* form, uint32_t function) {
  ScCompileState* s = form->state;
  ScFunction& fn = s->functions[function];
  // Counts the unbroken run of valid blocks from block 0. Blocks from the first invalid one onward
  // take no part, and edges to them are ignored below.
  uint32_t a = 0;
  while (a < fn.blockCount + 2 && valid(fn, a)) ++a;
  if (a == 0) return kScOk;
  const uint32_t words = (a + 31) / 32;
  auto* list = static_cast<uint32_t*>(hostAlloc(s, 4ull * a));
  auto* queue = static_cast<uint32_t*>(hostAlloc(s, 4ull * a));
  // One bit row per block, plus a last row used as scratch for the set being computed.
  auto* rows = static_cast<uint32_t*>(hostAlloc(s, 4ull * words * (a + 1)));
  auto* seen = static_cast<uint8_t*>(hostAlloc(s, a));
  if (!list || !queue || !rows || !seen) {
    hostFree(s, list);
    hostFree(s, queue);
    hostFree(s, rows);
    hostFree(s, seen);
    return kScOutOfMemory;
  }
  ScSsaBlock* blocks = form->blocks[function];
  for (uint32_t b = 0; b < a; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
  uint32_t listed = 0;
  preorder(fn, 0, a, list, &listed, seen);
  // Visited now means queued.
  uint32_t head = 0, queued = 0;
  for (uint32_t i = 1; i < listed; ++i) {
    // A ring of a slots is enough because the visited flag keeps a block from being queued twice.
    queue[(head + queued++) % a] = list[i];
    fn.blocks[list[i]].flags |= kScBlockVisited;
  }
  auto row = [&](uint32_t b) { return rows + uint64_t{words} * b; };
  uint32_t* scratch = row(a);
  row(0)[0] = 1;
  // Starting from full sets lets the intersections shrink to the answer. A predecessor that was
  // not reached keeps its full row and so does not affect the intersection.
  for (uint32_t b = 1; b < a; ++b) std::memset(row(b), 0xFF, 4ull * words);
  while (queued) {
    const uint32_t h = queue[head];
    head = (head + 1) % a;
    --queued;
    fn.blocks[h].flags &= ~kScBlockVisited;
    std::memset(scratch, 0xFF, 4ull * words);
    for (int32_t p : fn.blocks[h].predecessors) {
      if (p < 0 || static_cast<uint32_t>(p) >= a) continue;
      for (uint32_t w = 0; w < words; ++w) scratch[w] &= row(static_cast<uint32_t>(p))[w];
    }
    scratch[h >> 5] |= 1u << (h & 31);
    // An unchanged set cannot change its successors, so they are requeued only after a real
    // change.
    if (std::memcmp(scratch, row(h), 4ull * words) == 0) continue;
    std::memcpy(row(h), scratch, 4ull * words);
    for (int32_t succ : fn.blocks[h].successors) {
      if (succ < 0 || static_cast<uint32_t>(succ) >= a || (fn.blocks[succ].flags & kScBlockVisited)) continue;
      fn.blocks[succ].flags |= kScBlockVisited;
      queue[(head + queued++) % a] = static_cast<uint32_t>(succ);
    }
  }
  // Removes each block from its own row, because a block must not become its own parent in the
  // tree.
  for (uint32_t b = 0; b < a; ++b) row(b)[b >> 5] &= ~(1u << (b & 31));
  for (uint32_t i = 1; i < listed; ++i) {
    uint32_t* r = row(list[i]);
    for (uint32_t d = 0; d < a; ++d) {
      if (!scSsaBitSet(r, d)) continue;
      const uint32_t* rd = row(d);
      for (uint32_t w = 0; w < words; ++w) {
        uint32_t drop = rd[w];
        if (w == (d >> 5)) drop &= ~(1u << (d & 31));
        r[w] &= ~drop;
      }
    }
  }
  int32_t result = kScOk;
  for (uint32_t b = 1; b < a && result == kScOk; ++b) {
    // Blocks not reached from the entry keep idom -1 and join no child list.
    if (!seen[b]) continue;
    for (uint32_t d = 0; d < a; ++d) {
      if (!scSsaBitSet(row(b), d)) continue;
      auto* child = static_cast<ScDomChild*>(scChunkAlloc(s, &form->lists[2]));
      if (!child) {
        result = kScOutOfMemory;
        break;
      }
      blocks[b].idom = static_cast<int32_t>(d);
      child->block = b;
      child->next = blocks[d].children;
      blocks[d].children = child;
      break;
    }
  }
  hostFree(s, list);
  hostFree(s, queue);
  hostFree(s, rows);
  hostFree(s, seen);
  return result;
}

// ---- frontiers ----

namespace {

// Children are finished first because their frontiers feed the parent's. In a diamond 0 to 1 and
// 2, both to 3, block 3 has idom 0: it enters the frontiers of 1 and 2, but is dropped at 0, whose
// frontier stays empty.
void computeFrontier(ScSsaForm* form, const ScFunction& fn, uint32_t function, uint32_t x, uint32_t words) {
  if (x == kScExitBlock || (fn.blocks[x].flags & kScBlockRemoved)) return;
  ScSsaBlock* blocks = form->blocks[function];
  const uint32_t n = fn.blockCount + 2;
  for (ScDomChild* c = blocks[x].children; c; c = c->next) computeFrontier(form, fn, function, c->block, words);
  uint32_t* df = blocks[x].frontier;
  for (int32_t y : fn.blocks[x].successors)
    if (y >= 0 && static_cast<uint32_t>(y) < n && blocks[y].idom != static_cast<int32_t>(x))
      df[y >> 5] |= 1u << (y & 31);
  for (ScDomChild* c = blocks[x].children; c; c = c->next) {
    const uint32_t* dz = blocks[c->block].frontier;
    for (uint32_t y = 0; y < n; ++y)
      if (scSsaBitSet(dz, y) && blocks[y].idom != static_cast<int32_t>(x)) df[y >> 5] |= 1u << (y & 31);
  }
  (void)words;
}

}  // namespace

// Needs the idom and child links from scBuildDominatorTree. It overwrites the frontier pointers,
// so sets from an earlier build must be released first. When memory runs out, the sets already
// taken stay attached for scReleaseFrontiers.
int32_t scBuildFrontiers(ScSsaForm* form, uint32_t function) {
  ScCompileState* s = form->state;
  const ScFunction& fn = s->functions[function];
  const uint32_t n = fn.blockCount + 2;
  const uint32_t words = ((fn.blockCount + 33) >> 5) + 1;
  ScSsaBlock* blocks = form->blocks[function];
  for (uint32_t b = 0; b < n; ++b) {
    blocks[b].frontier = static_cast<uint32_t*>(hostAlloc(s, 4ull * words));
    if (!blocks[b].frontier) return kScOutOfMemory;
  }
  // Tested after the allocation, so even a function without a valid entry has an empty set for
  // every block.
  if (!valid(fn, 0)) return kScOk;
  computeFrontier(form, fn, function, 0, words);
  // A merge is itself a definition and can require further merges, so frontiers are closed over
  // their members. If block 1 has {3} and block 3 has {5}, block 1 ends with {3, 5}. Bits are only
  // added, so the passes come to an end.
  for (bool changed = true; changed;) {
    changed = false;
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = 0; j < n; ++j) {
        if (!scSsaBitSet(blocks[i].frontier, j)) continue;
        for (uint32_t w = 0; w < words; ++w) {
          const uint32_t merged = blocks[i].frontier[w] | blocks[j].frontier[w];
          if (merged != blocks[i].frontier[w]) {
            blocks[i].frontier[w] = merged;
            changed = true;
          }
        }
      }
  }
  return kScOk;
}

}  // namespace zticd
