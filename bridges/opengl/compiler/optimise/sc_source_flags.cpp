// Guard combination: an instruction's used guard slots (the class
// predicate, a raw id, a branch predicate) become one instruction-level
// guard. Two or three slots are combined into a scratch predicate by
// instructions placed before the guarded instruction's group; a per-block
// cache lets later instructions with the same combination reuse it.
#include <cstring>

#include "compiler/optimise/sc_guard_passes.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"

namespace zticd {

namespace {

// Combination words: both inputs true, either true, and the negation of
// one input ahead of an AND, for the first pair and for the third slot.
constexpr uint32_t kGuardAnd = 0x828F0B40;
constexpr uint32_t kGuardOr = 0x828F0B80;
constexpr uint32_t kGuardInvertPair = 0x828F0BC0;
constexpr uint32_t kGuardInvertThird = 0x828F0B00;
constexpr uint32_t kPredicateKind = 1;
constexpr uint32_t kBoundToPrevious = 0x4;  // flag A: issued with its predecessor

struct Guard {
  uint32_t reg;
  uint32_t negate;
};

bool validBlock(const ScFunction& fn, uint32_t b) {
  return b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}

void scGuardCacheClear(ScWorkspace* ws) {
  std::memset(ws->guardCache, 0, sizeof ws->guardCache);
  ws->guardCacheNext = 0;
}

// Drops the entries that read or hold `reg`.
void scGuardCacheForget(ScWorkspace* ws, uint32_t reg) {
  for (ScGuardCacheEntry& e : ws->guardCache) {
    if (!e.valid) continue;
    bool uses = e.combined == reg;
    for (uint32_t k = 0; k < kScGuardSlots; ++k)
      if ((e.slotMask >> k & 1) && e.pairs[k][0] == reg) uses = true;
    if (uses) e.valid = 0;
  }
}

bool sameSlots(const ScGuardCacheEntry& e, uint32_t mask, const ScMachineInstr* m) {
  if (e.slotMask != mask) return false;
  for (uint32_t k = 0; k < kScGuardSlots; ++k)
    if ((mask >> k & 1) && (e.pairs[k][0] != m->predicates[k].value || e.pairs[k][1] != m->predicates[k].negate))
      return false;
  return true;
}

const ScGuardCacheEntry* scGuardCacheFind(const ScWorkspace* ws, uint32_t mask, const ScMachineInstr* m) {
  for (const ScGuardCacheEntry& e : ws->guardCache)
    if (e.valid && sameSlots(e, mask, m)) return &e;
  return nullptr;
}

void scGuardCacheAdd(ScWorkspace* ws, uint32_t mask, const ScMachineInstr* m, Guard combined) {
  ScGuardCacheEntry& e = ws->guardCache[ws->guardCacheNext];
  ws->guardCacheNext = (ws->guardCacheNext + 1) % kScGuardCacheEntries;
  e = ScGuardCacheEntry{};
  e.valid = 1;
  e.combined = combined.reg;
  e.negate = combined.negate;
  e.slotMask = mask;
  for (uint32_t k = 0; k < kScGuardSlots; ++k)
    if (mask >> k & 1) {
      e.pairs[k][0] = m->predicates[k].value;
      e.pairs[k][1] = m->predicates[k].negate;
    }
}

uint32_t nextScratch(ScCompileState* s) {
  uint32_t r = s->workspace->scratchPredicate + 1;
  if (r < kScScratchPredicateFirst || r >= kScScratchPredicateEnd) r = kScScratchPredicateFirst;
  s->workspace->scratchPredicate = r;
  scGuardCacheForget(s->workspace, r);  // an older combination it held is gone
  return r;
}

// Appends one combination step after *at (before it when *at is the
// group's first instruction and nothing was placed yet).
struct Placement {
  ScMachineInstr* at;
  uint32_t before;
  ScMachineInstr* first;  // the first step placed
};

int32_t place(ScCompileState* s, Placement* p, uint32_t word, uint32_t result, uint32_t a, uint32_t b, bool twoSources) {
  ScMachineInstr* cursor = p->at;
  if (const int32_t r = scInsertMachineInstrInBlock(s, &cursor, p->before); r != kScOk) return r;
  p->at = cursor;
  if (p->before) p->first = cursor;
  p->before = 0;
  cursor->opcodeWord = word;
  cursor->result.registerCode = result;
  cursor->result.kind = kPredicateKind;
  cursor->result.writeMask = (s->modeFlags & kScModeVector) ? 15 : 0;
  cursor->sources[0].registerCode = a;
  cursor->sources[0].kind = kPredicateKind;
  if (twoSources) {
    cursor->sources[1].registerCode = b;
    cursor->sources[1].kind = kPredicateKind;
  }
  return kScOk;
}

// Combines `x` with `y` into a new scratch predicate: OR of two negated
// inputs read negated, AND of two plain ones, and the negated input of a
// mixed pair inverted first.
int32_t combine(ScCompileState* s, Placement* p, Guard x, Guard y, uint32_t invertWord, Guard* out) {
  const uint32_t t = nextScratch(s);
  int32_t r;
  if (x.negate && y.negate) {
    r = place(s, p, kGuardOr, t, x.reg, y.reg, true);
    *out = {t, 1};
  } else if (!x.negate && !y.negate) {
    r = place(s, p, kGuardAnd, t, x.reg, y.reg, true);
    *out = {t, 0};
  } else {
    const Guard& negated = x.negate ? x : y;
    const Guard& plain = x.negate ? y : x;
    // The pair's XOR inverts against the always-set predicate (the entry
    // condition); the third slot's NOR takes the predicate as both sources.
    const uint32_t always = (s->modeFlags & kScModeVector) ? kScEntryConditionCodeWhole : kScEntryConditionCode;
    r = place(s, p, invertWord, t, negated.reg, invertWord == kGuardInvertPair ? always : negated.reg, true);
    if (r == kScOk) r = place(s, p, kGuardAnd, t, t, plain.reg, true);
    *out = {t, 0};
  }
  return r;
}

int32_t resolveInstr(ScCompileState* s, ScMachineInstr* m, ScBlock& block) {
  ScWorkspace* ws = s->workspace;
  uint32_t mask = 0, used = 0;
  Guard slots[kScGuardSlots];
  for (uint32_t k = 0; k < kScGuardSlots; ++k)
    if (m->predicates[k].flags & 1) {
      mask |= 1u << k;
      slots[used++] = {m->predicates[k].value, m->predicates[k].negate};
    }
  if (used == 0) return kScOk;
  Guard g = slots[0];
  if (used > 1) {
    if (const ScGuardCacheEntry* hit = scGuardCacheFind(ws, mask, m)) {
      g = {hit->combined, hit->negate};
    } else {
      ScMachineInstr* lead = m;
      while ((lead->flags & kBoundToPrevious) && lead != block.firstMachineInstr && lead->prev) lead = lead->prev;
      Placement p{lead, 1, nullptr};
      if (const int32_t r = combine(s, &p, slots[0], slots[1], kGuardInvertPair, &g); r != kScOk) return r;
      if (used == 3)
        if (const int32_t r = combine(s, &p, g, slots[2], kGuardInvertThird, &g); r != kScOk) return r;
      scGuardCacheAdd(ws, mask, m, g);
      // Jumps to the instruction land on its combination steps: a loop
      // test leaving to it, or a loop end repeating from it, in one block.
      if (p.first && (lead->useCount > 0 || p.first->useCount > 0)) {
        ScFunction& fn = s->functions[m->functionIndex];
        for (ScMachineInstr* q = fn.firstMachine; q; q = q == fn.lastMachine ? nullptr : q->next) {
          if (q->linkTarget != lead) continue;
          q->linkTarget = p.first;
          ++p.first->useCount;
          if (lead->useCount > 0) --lead->useCount;
        }
      }
    }
  }
  ScPredicateRef& guard = m->predicates[kScInstrGuard];
  guard.value = g.reg;
  guard.negate = g.negate;
  guard.flags |= 1;
  return kScOk;
}

}  // namespace

int32_t scResolveSourceFlagConflicts(uint32_t function, ScCompileState* s) {
  ScFunction& fn = s->functions[function];
  for (uint32_t b = kScFirstCodeBlock; validBlock(fn, b); ++b) {
    ScBlock& block = fn.blocks[b];
    scGuardCacheClear(s->workspace);
    if (block.flags & kScBlockRemoved) continue;
    for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
      // A jump target is reached from elsewhere too: combinations made on
      // the way to it in the list may not have run.
      if (m->useCount > 0) scGuardCacheClear(s->workspace);
      if (const int32_t r = resolveInstr(s, m, block); r != kScOk) return r;
      if (m->result.kind == kPredicateKind) scGuardCacheForget(s->workspace, m->result.registerCode);
    }
  }
  return kScOk;
}

}  // namespace zticd
