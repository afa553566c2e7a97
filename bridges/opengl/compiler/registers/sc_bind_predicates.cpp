// The first binding pass: attempts of table build, graph, liveness,
// interference, spill costs and colouring over register file 1, with spill
// code between attempts until every predicate range has a predicate number.
#include "compiler/registers/sc_bind_predicates.h"

#include <cstring>

#include "compiler/registers/sc_liveness.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/registers/sc_value_tables.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kExcludedFromSimplify = kScValueGrouped | kScValueInterface;
constexpr uint32_t kManyFailures = 10;  // above this many, spill in packed mode
// Every attempt spills at least one range, and reloads are never chosen for
// spilling; a program that still fails after this many attempts ends the
// compile rather than the thread.
constexpr uint32_t kAttemptLimit = 1024;
constexpr int32_t kTooManyAttempts = static_cast<int32_t>(0x80004005);

void setColoured(ScBindGraph* g, uint32_t i) { g->coloured[i >> 5] |= 1u << (i & 31); }

// The colours of i's coloured neighbours, one bit each.
uint32_t neighbourColours(const ScBindGraph* g, uint32_t i) {
  const uint32_t words = scBindRowWords(g->capacity);
  const uint32_t* row = scBindRow(g->interference, g, i);
  uint32_t mask = 0;
  for (uint32_t w = 0; w < words; ++w)
    for (uint32_t bits = row[w] & g->coloured[w]; bits; bits &= bits - 1) {
      const int32_t c = g->nodes[32 * w + static_cast<uint32_t>(__builtin_ctz(bits))].colour;
      if (c >= 0 && c < 32) mask |= 1u << c;
    }
  return mask;
}

void simplify(ScBindGraph* g, uint32_t* stack, uint32_t* top, uint32_t remaining) {
  for (;;) {
    bool removed = true;
    while (removed) {
      removed = false;
      for (uint32_t i = 0; i < g->nodeCount; ++i) {
        const ScBindNode& n = g->nodes[i];
        if ((n.state & kScNodeRemoved) || n.degree >= kScPredicateColours || (n.flags & kExcludedFromSimplify))
          continue;
        stack[(*top)++] = i;
        scRemoveGraphNode(g, i);
        --remaining;
        removed = true;
      }
    }
    if (remaining == 0) return;
    uint32_t c = scChooseSpillNode(g, kExcludedFromSimplify);
    // When every node left is one the choice never takes (a reload, or a
    // value read right after its definition), the one of fewest neighbours
    // is pushed all the same: a node left off the stack would get no
    // number and no failure, and its range would read predicate 0, which
    // every unguarded word runs under. Only when none is left (the counts
    // of the range table disagree with the nodes' flags) does it stop.
    if ((g->nodes[c].state & kScNodeRemoved) || (g->nodes[c].flags & kExcludedFromSimplify)) {
      c = g->nodeCount;
      for (uint32_t i = 0; i < g->nodeCount; ++i) {
        const ScBindNode& n = g->nodes[i];
        if ((n.state & kScNodeRemoved) || (n.flags & kExcludedFromSimplify)) continue;
        if (c == g->nodeCount || n.degree < g->nodes[c].degree) c = i;
      }
      if (c == g->nodeCount) return;
    }
    stack[(*top)++] = c;
    scRemoveGraphNode(g, c);
    if (--remaining == 0) return;
  }
}

void freeAttempt(ScCompileState* s, ScBindGraph* g) {
  scFreeFunctionTables(s);
  scFreeBindGraph(g, s);
}

}  // namespace

uint32_t scChoosePredicateRegister(ScCompileState* s, ScBindGraph* g, uint32_t i) {
  ScBindNode& n = g->nodes[i];
  if (!(n.flags & kScValueGrouped)) {
    const uint32_t taken = neighbourColours(g, i);
    for (uint32_t c = 0; c < kScPredicateColours; ++c)
      if (!(taken >> c & 1)) {
        n.colour = static_cast<int32_t>(c);
        setColoured(g, i);
        return 1;
      }
    return 0;
  }
  int32_t members[4];
  scFindGroupNodes(g, scValueGroup(n.flags), members);
  const uint32_t width = n.flags >> 6 & 7;
  uint32_t taken = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    if (k >= 2 && width <= k) break;
    if (members[k] >= 0) taken |= neighbourColours(g, static_cast<uint32_t>(members[k]));
  }
  const uint32_t colours = scCurrentTables(s)->ranges[n.range].boundComponent != 0 ? 5 : kScPredicateColours;
  for (uint32_t c = 0; c < colours; ++c) {
    if (taken >> c & 1) continue;
    for (uint32_t k = 0; k < 4 && k < width; ++k)
      if (members[k] >= 0) {
        g->nodes[members[k]].colour = static_cast<int32_t>(c);
        setColoured(g, static_cast<uint32_t>(members[k]));
      }
    return 1;
  }
  return 0;
}

int32_t scColourPredicateGraph(ScCompileState* s, ScBindGraph* g) {
  const uint32_t words = scBindRowWords(g->capacity);
  const size_t matrixBytes = static_cast<size_t>(g->capacity) * words * 4;
  void* stackMemory = nullptr;
  void* workMemory = nullptr;
  if (scAllocMemory(g->capacity * 4 + 4, &stackMemory, s->options) < 0) return kScOutOfMemory;
  if (scAllocMemory(static_cast<uint32_t>(matrixBytes) + 4, &workMemory, s->options) < 0) {
    scFreeMemory(&stackMemory, s->options);
    return kScOutOfMemory;
  }
  auto* stack = static_cast<uint32_t*>(stackMemory);
  auto* work = static_cast<uint32_t*>(workMemory);
  if (matrixBytes) std::memcpy(work, g->interference, matrixBytes);
  uint32_t* own = g->interference;
  g->interference = work;
  uint32_t top = 0;
  const uint32_t remaining = g->nodeCount - g->groupedRangeCount - g->liveInRangeCount;
  if (remaining != 0 && remaining <= g->nodeCount) simplify(g, stack, &top, remaining);
  for (uint32_t i = g->nodeCount; i-- > 0;)
    if ((g->nodes[i].flags & kScValueGrouped) && !(g->nodes[i].flags >> 4 & 3) && top < g->capacity)
      stack[top++] = i;
  g->interference = own;
  g->failedCount = 0;
  while (top > 0) {
    const uint32_t i = stack[--top];
    if (!scChoosePredicateRegister(s, g, i)) {
      g->nodes[i].state |= kScNodeFailed;
      ++g->failedCount;
    }
  }
  scFreeMemory(&stackMemory, s->options);
  scFreeMemory(&workMemory, s->options);
  return g->failedCount ? kScNotImplemented : kScOk;
}

int32_t scBindRegistersFirst(ScCompileState* s) {
  scSelectRegisterFile(s, 1);
  bool modeChosen = false;
  uint32_t mode = 0;
  uint32_t spillMove = kScSpillMoveWord;
  s->spillCounter = 0;
  scReleaseValueLists(s);
  scFreeFunctionTables(s);
  const uint32_t condition = scIsWholeRegisterForm(s) ? kScEntryConditionCodeWhole : kScEntryConditionCode;
  for (uint32_t attempt = 0;; ++attempt) {
    if (attempt == kAttemptLimit) return kTooManyAttempts;
    int32_t r = scResetValueTables(s);
    if (r >= 0) r = scBuildValueTable(s);
    if (r < 0) return r;
    ScRegFileState* t = scCurrentTables(s);
    if (t->entryCount == 0) return kScOk;
    ScBindGraph g{};
    g.nodeCount = t->rangeCount;
    g.groupedRangeCount = t->groupedRangeCount;
    g.liveInRangeCount = t->liveInRangeCount;
    if (scAllocBindGraph(s, &g) < 0) return kScOutOfMemory;
    for (uint32_t i = 0; i < g.nodeCount; ++i) scInitBindNode(s, &g, i);
    r = scComputeLiveness(s);
    if (r >= 0) r = scBuildInterference(s, &g);
    if (r < 0) {
      freeAttempt(s, &g);
      return r;
    }
    scEstimateSpillCosts(s, &g, spillMove);  // without costs the colouring takes them as they are
    r = scColourPredicateGraph(s, &g);
    if (r == kScNotImplemented) {
      if (!modeChosen) {
        modeChosen = true;
        mode = g.failedCount <= kManyFailures ? 0 : 1;
        spillMove = mode == 0 ? kScSpillMoveWord : kScPackedLoadWord;
      }
      if (scSpillPredicates(s, &g, mode) == kScOutOfMemory) {
        freeAttempt(s, &g);
        return kScOutOfMemory;
      }
      freeAttempt(s, &g);
      scReleaseValueLists(s);
      continue;
    }
    if (r < 0) {
      freeAttempt(s, &g);
      return r;
    }
    t = scCurrentTables(s);
    for (uint32_t i = 0; i < g.nodeCount; ++i) {
      const ScBindNode& n = g.nodes[i];
      ScValueRange& range = t->ranges[n.range];
      if (n.registerCode == condition) {
        range.boundRegister = kScEntryConditionPredicate;
        continue;
      }
      range.boundRegister = static_cast<uint32_t>(n.colour + 1);
      if (range.boundRegister > s->predicateCount) s->predicateCount = range.boundRegister;
    }
    freeAttempt(s, &g);
    return kScOk;
  }
}

}  // namespace zticd
