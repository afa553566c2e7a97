// Control dependence and predicate classes over the machine-level block
// graph of each function (see the header).
#include "compiler/ir/sc_control_dependence.h"

#include <cstring>

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_call_graph.h"
#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {
namespace {

constexpr uint32_t kLoopLevels = 64;

bool valid(const ScFunction& fn, int32_t b) {
  // The sign is tested first because edges use -1 for none, and the capacity before the flags so
  // that the array is not read past its end.
  return b >= 0 && static_cast<uint32_t>(b) < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}

// Records from 0 up to the first one whose valid bit is clear.
uint32_t recordCount(const ScFunction& fn) {
  uint32_t n = 0;
  while (n < fn.blockCapacity && (fn.blocks[n].flags & kScBlockValid)) ++n;
  return n;
}

bool isLoopBegin(uint32_t kind) { return kind == kScKindLoop || kind == kScKindRep; }
bool isLoopEnd(uint32_t kind) { return kind == kScKindEndLoop || kind == kScKindEndRep; }

// The single value of an immediate post-dominator list, -1 when empty.
int32_t single(const ScIdList& list, const ScIdPool* pool) {
  return list.words[kScIdCount] ? pool->nodes[list.words[kScIdFirst]].value : -1;
}

// Only the first matching slot is emptied, and it stays as a -1 hole that addPredecessor can fill.
// Readers of predecessors must therefore skip negative entries instead of stopping at them.
void removePredecessor(ScBlock& block, int32_t p) {
  for (int32_t& e : block.predecessors)
    if (e == p) {
      e = -1;
      return;
    }
}
void addPredecessor(ScBlock& block, int32_t p) {
  for (int32_t& e : block.predecessors)
    if (e == -1) {
      e = p;
      return;
    }
}

}  // namespace

// ---- id lists ----

int32_t scIdPoolInit(ScIdPool* pool, const ScCompileOptions* options) {
  // The fields are zeroed before the allocation, so a pool that could not be had has null nodes
  // and scFreeControlDependence passes over it.
  pool->nodes = nullptr;
  pool->count = 0;
  pool->capacity = 0;
  void* memory = nullptr;
  if (scAllocMemory(kScIdPoolGrowth * sizeof(ScIdNode), &memory, options) != kScOk || !memory) return kScOutOfMemory;
  pool->nodes = static_cast<ScIdNode*>(memory);
  pool->capacity = kScIdPoolGrowth;
  return kScOk;
}

void scIdPoolFree(ScIdPool* pool, const ScCompileOptions* options) {
  void* memory = pool->nodes;
  scFreeMemory(&memory, options);
  pool->nodes = nullptr;
  pool->count = pool->capacity = 0;
}

// The nodes stay in the pool unused; their space comes back only with scIdPoolFree. A list must be
// cleared before its first use, since append and copy follow the stored indices.
void scIdListClear(ScIdList* list) {
  list->words[kScIdCount] = 0;
  list->words[kScIdFirst] = list->words[kScIdLast] = -1;
}

int32_t scIdListAppend(ScIdPool* pool, ScIdList* list, int32_t value, uint32_t flag, const ScCompileOptions* options) {
  // Nodes link by index and not by pointer, so lists stay valid when growth moves the table. A
  // reference to a node does not survive an append.
  if (pool->count >= pool->capacity) {
    void* table = pool->nodes;
    uint32_t capacity = pool->capacity;
    if (scResizeMemory(sizeof(ScIdNode), kScIdPoolGrowth, options, &table, &capacity) != kScOk) return kScOutOfMemory;
    pool->nodes = static_cast<ScIdNode*>(table);
    pool->capacity = capacity;
  }
  const int32_t n = static_cast<int32_t>(pool->count++);
  pool->nodes[n] = {value, -1, flag};
  if (list->words[kScIdLast] == -1)
    list->words[kScIdFirst] = n;
  else
    pool->nodes[list->words[kScIdLast]].next = n;
  list->words[kScIdLast] = n;
  ++list->words[kScIdCount];
  return kScOk;
}

void scIdListRemove(ScIdList* list, ScIdPool* pool, int32_t value) {
  int32_t before = -1;
  for (int32_t n = list->words[kScIdFirst]; n != -1; before = n, n = pool->nodes[n].next) {
    if (pool->nodes[n].value != value) continue;
    const int32_t after = pool->nodes[n].next;
    if (before == -1)
      list->words[kScIdFirst] = after;
    else
      pool->nodes[before].next = after;
    // When the tail goes, the node before it becomes the tail; for an emptied list that is -1,
    // which append takes as empty.
    if (list->words[kScIdLast] == n) list->words[kScIdLast] = before;
    --list->words[kScIdCount];
    return;
  }
}

uint32_t scIdListContains(const ScIdList* list, int32_t value, const ScIdPool* pool) {
  for (int32_t n = list->words[kScIdFirst]; n != -1; n = pool->nodes[n].next)
    if (pool->nodes[n].value == value) return 1;
  return 0;
}

int32_t scIdListCopy(const ScIdList* source, ScIdList* target, ScCompileState* state, ScIdPool* pool) {
  // The target's own nodes are overwritten before new ones are taken, which limits pool growth
  // over the rounds of the post-dominator solve. Copying 5, 6 over 1, 2, 3 rewrites two nodes and
  // cuts off the third; copying three values over one node rewrites it and appends two.
  int32_t from = source->words[kScIdFirst];
  int32_t to = target->words[kScIdFirst];
  int32_t lastUsed = -1;
  int32_t copied = 0;
  while (from != -1 && to != -1) {
    pool->nodes[to].value = pool->nodes[from].value;
    pool->nodes[to].flag = pool->nodes[from].flag;
    lastUsed = to;
    ++copied;
    from = pool->nodes[from].next;
    to = pool->nodes[to].next;
  }
  if (from == -1) {
    // Source exhausted: the target keeps only the nodes written.
    if (lastUsed == -1) {
      scIdListClear(target);
    } else {
      pool->nodes[lastUsed].next = -1;
      target->words[kScIdLast] = lastUsed;
      target->words[kScIdCount] = copied;
    }
    return kScOk;
  }
  // Target exhausted: append the rest.
  target->words[kScIdCount] = copied;
  target->words[kScIdLast] = lastUsed;
  if (lastUsed == -1) target->words[kScIdFirst] = -1;
  for (; from != -1; from = pool->nodes[from].next) {
    // Read out before the append, which may move the node table.
    const int32_t value = pool->nodes[from].value;
    const uint32_t flag = pool->nodes[from].flag;
    if (scIdListAppend(pool, target, value, flag, state->options) != kScOk) return kScOutOfMemory;
  }
  return kScOk;
}

// Order does not matter. Equal counts plus inclusion mean equal sets as long as the first list
// holds no value twice.
uint32_t scIdListEqual(const ScIdList* a, const ScIdList* b, const ScIdPool* pool) {
  if (a->words[kScIdCount] != b->words[kScIdCount]) return 0;
  for (int32_t n = a->words[kScIdFirst]; n != -1; n = pool->nodes[n].next)
    if (!scIdListContains(b, pool->nodes[n].value, pool)) return 0;
  return 1;
}

uint32_t scIdListIsSubset(const ScIdList* a, const ScIdList* b, const ScIdPool* pool) {
  if (b->words[kScIdCount] < a->words[kScIdCount]) return 0;
  for (int32_t n = a->words[kScIdFirst]; n != -1; n = pool->nodes[n].next)
    if (!scIdListContains(b, pool->nodes[n].value, pool)) return 0;
  return 1;
}

uint32_t scIdListIsNegatedSubset(const ScIdList* a, const ScIdList* b, const ScIdPool* pool) {
  if (b->words[kScIdCount] < a->words[kScIdCount]) return 0;
  // A value stands for one arm of a branch and its negative for the other, so 4, -7 matches -4, 7.
  for (int32_t n = a->words[kScIdFirst]; n != -1; n = pool->nodes[n].next)
    if (!scIdListContains(b, -pool->nodes[n].value, pool)) return 0;
  return 1;
}

void scIdListIntersect(ScIdPool* pool, ScIdList* target, const ScIdList* other) {
  int32_t n = target->words[kScIdFirst];
  while (n != -1) {
    const int32_t next = pool->nodes[n].next;
    const int32_t value = pool->nodes[n].value;
    if (!scIdListContains(other, value, pool)) scIdListRemove(target, pool, value);
    n = next;
  }
}

uint32_t scIdListLookup(const ScIdList* list, const ScIdPool* pool, int32_t value) {
  // Bit 0 reports the value with flag 0, bit 1 its opposite, and bit 2 the value with flag 1, the
  // form in which scFindPredicatesLiveAtEntry adds 0. A list holding 5 and -5, both with flag 0,
  // gives 3 for 5.
  uint32_t bits = 0;
  for (int32_t n = list->words[kScIdFirst]; n != -1; n = pool->nodes[n].next) {
    const ScIdNode& node = pool->nodes[n];
    if (node.value == value) bits |= node.flag == 1 ? 4u : node.flag == 0 ? 1u : 0u;
    if (value != 0 && node.value == -value) bits |= 2;  // 0, the entry, has no opposite
  }
  return bits;
}

// ---- loop returns ----

int32_t scPrepareLoopReturns(ScCompileState* state) {
  // Gathers the return blocks of each open loop in a chain through returnChain and points them at
  // the block where that loop closes, so a return inside a loop leads on to there instead of
  // straight to the end of the function. It also folds two-way blocks on the way. Both change
  // edges, so this has to run before the post-dominators are computed.
  struct Level {
    int32_t head, tail;
    int32_t exit;  // where the loop instruction leaves to
  };
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    ScFunction& fn = state->functions[f];
    if (!fn.blocks) continue;
    Level levels[kLoopLevels];
    uint32_t depth = 0;
    // The function's final code block: the last valid record.
    int32_t finalBlock = -1;
    // A return may lead to this block instead of the exit, so both cases are handled when its old
    // edge is taken out.
    for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) finalBlock = b;
    // The returns of a level go on at its loop end; those of a loop whose
    // end is gone at the block its exit lands on.
    const auto close = [&fn](const Level& level, int32_t b) {
      for (int32_t r = level.head; r != -1; r = fn.blocks[r].returnChain) {
        fn.blocks[r].successors[0] = b;
        addPredecessor(fn.blocks[b], r);
      }
    };
    for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      const uint32_t kind = block.controlKind;
      // Several nested loops can leave to the same block, so more than one level may close here. A
      // loop end closes its level further down, and an exit of -1 matches no block.
      while (depth > 0 && depth <= kLoopLevels && !isLoopEnd(kind) && levels[depth - 1].exit == b)
        close(levels[--depth], b);
      if (isLoopBegin(kind)) {
        if (depth < kLoopLevels) levels[depth] = {-1, -1, scLoopExitBlock(block)};
        ++depth;
      } else if (isLoopEnd(kind)) {
        if (depth == 0) continue;
        --depth;
        if (depth >= kLoopLevels) continue;
        close(levels[depth], b);
      } else if (kind == kScKindTwoWayA || kind == kScKindTwoWayB) {
        // Block b swallows the next two. With b = 5 it takes over the kind and first successor of
        // 7, and block 8 gets 5 as predecessor in place of 7. Blocks 6 and 7 keep their valid bit,
        // because the walks over the array end at the first record without one; the removed flag
        // makes later steps skip them.
        const int32_t next = b + 1, two = b + 2, three = b + 3;
        if (!valid(fn, next) || !valid(fn, two)) continue;
        ScBlock& absorbed = fn.blocks[two];
        block.lastMachineInstr = (absorbed.flags & kScBlockRemoved) ? fn.blocks[next].lastMachineInstr
                                                                    : absorbed.lastMachineInstr;
        block.controlKind = absorbed.controlKind;
        block.successors[0] = absorbed.successors[0];
        block.successors[1] = -1;
        if (valid(fn, three)) {
          for (int32_t& p : fn.blocks[three].predecessors) {
            if (p == next)
              p = -1;
            else if (p == two)
              p = b;
          }
        }
        fn.blocks[next].flags |= kScBlockRemoved;
        absorbed.flags |= kScBlockRemoved;
      } else if (kind == kScKindReturn && depth > 0 && depth <= kLoopLevels) {
        Level& level = levels[depth - 1];
        block.returnChain = -1;
        if (level.tail == -1)
          level.head = b;
        else
          fn.blocks[level.tail].returnChain = b;
        level.tail = b;
        // The edge to the old target goes now; close sets the new one once the closing block is
        // known.
        if (block.successors[0] == static_cast<int32_t>(kScExitBlock))
          removePredecessor(fn.blocks[kScExitBlock], b);
        else if (block.successors[0] == finalBlock && finalBlock != -1)
          removePredecessor(fn.blocks[finalBlock], b);
      }
    }
  }
  return kScOk;
}

// ---- post-dominators ----

int32_t scComputePostDominators(ScCompileState* state, uint32_t function, ScIdPool* pool) {
  // Solves for each block but the exit: the block itself plus whatever post-dominates all its
  // successors. The sets start full and only shrink, which lets loops settle on the largest
  // solution. In a diamond where 2 leads to 3 and 4, both lead to 5 and 5 to the exit 1, block 2
  // ends with 1, 5 and 2.
  ScFunction& fn = state->functions[function];
  const ScCompileOptions* o = state->options;
  const uint32_t records = recordCount(fn);
  if (records < 2) return kScOk;
  void* memory = nullptr;
  // The visited bit keeps a block from waiting twice, so at most `records` entries are in use and
  // the ring with its spare slot never fills.
  const uint32_t queueSize = records + 1;
  if (scAllocMemory(records * sizeof(ScBlockVisit) + queueSize * sizeof(int32_t), &memory, o) != kScOk || !memory)
    return kScOutOfMemory;
  auto* visits = static_cast<ScBlockVisit*>(memory);
  auto* queue = reinterpret_cast<int32_t*>(visits + records);
  for (uint32_t b = 0; b < records; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
  uint32_t listed = 0;
  // The walk fixes which blocks take part and in which order they first wait; a block it does not
  // list gets no post-dominators here.
  if (fn.maxLoopDepth >= 2)
    scCollectPredecessorBlocks(state, function, kScExitBlock, visits, &listed);
  else
    scVisitSuccessors(state, function, kScEntryBlock, visits, &listed);
  int32_t rc = kScOk;
  ScIdList all;
  ScIdList t;
  scIdListClear(&all);
  scIdListClear(&t);
  for (uint32_t i = 0; i < listed && rc == kScOk; ++i)
    rc = scIdListAppend(pool, &all, static_cast<int32_t>(visits[i].block), 0, o);
  // The exit is post-dominated by itself alone; every other block starts
  // from the whole set and waits in the queue.
  uint32_t head = 0, tail = 0, waiting = 0;
  for (uint32_t b = 0; b < records; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
  for (uint32_t i = 0; i < listed && rc == kScOk; ++i) {
    const int32_t b = static_cast<int32_t>(visits[i].block);
    ScBlock& block = fn.blocks[b];
    scIdListClear(&block.postDominators);
    if (b == static_cast<int32_t>(kScExitBlock)) {
      rc = scIdListAppend(pool, &block.postDominators, kScExitBlock, 0, o);
      continue;
    }
    rc = scIdListCopy(&all, &block.postDominators, state, pool);
    block.flags |= kScBlockVisited;
    queue[tail] = b;
    tail = (tail + 1) % queueSize;
    ++waiting;
  }
  while (rc == kScOk && waiting) {
    const int32_t b = queue[head];
    head = (head + 1) % queueSize;
    --waiting;
    ScBlock& block = fn.blocks[b];
    block.flags &= ~kScBlockVisited;
    // Refilled from the full set each round. A block without a valid successor has nothing to
    // intersect with and keeps the full set.
    if ((rc = scIdListCopy(&all, &t, state, pool)) != kScOk) break;
    for (int32_t s : block.successors)
      if (s >= 0 && valid(fn, s)) scIdListIntersect(pool, &t, &fn.blocks[s].postDominators);
    // The intersection can lose b itself, as paths from its successors need not come back through
    // it.
    if (!scIdListContains(&t, b, pool) && (rc = scIdListAppend(pool, &t, b, 0, o)) != kScOk) break;
    // An unchanged set cannot change the predecessors either, so they are not queued; this is what
    // ends the loop.
    if (scIdListEqual(&t, &block.postDominators, pool)) continue;
    if ((rc = scIdListCopy(&t, &block.postDominators, state, pool)) != kScOk) break;
    for (int32_t p : block.predecessors) {
      if (p < 0 || !valid(fn, p) || p == static_cast<int32_t>(kScExitBlock)) continue;
      ScBlock& pred = fn.blocks[p];
      if ((pred.flags & kScBlockVisited) || !scIdListContains(&all, p, pool)) continue;
      pred.flags |= kScBlockVisited;
      queue[tail] = p;
      tail = (tail + 1) % queueSize;
      ++waiting;
    }
  }
  // The nearest strict post-dominator: drop the block itself, then every
  // candidate that post-dominates another candidate.
  for (uint32_t i = 0; i < listed && rc == kScOk; ++i) {
    ScBlock& block = fn.blocks[visits[i].block];
    // Cleared first because the copy would otherwise write into whatever nodes the list still
    // links.
    scIdListClear(&block.immediatePostDominator);
    if ((rc = scIdListCopy(&block.postDominators, &block.immediatePostDominator, state, pool)) != kScOk) break;
    scIdListRemove(&block.immediatePostDominator, pool, static_cast<int32_t>(visits[i].block));
  }
  for (uint32_t i = 0; i < listed && rc == kScOk; ++i) {
    if (visits[i].block == kScExitBlock) continue;
    ScIdList& ipd = fn.blocks[visits[i].block].immediatePostDominator;
    int32_t n = ipd.words[kScIdFirst];
    while (n != -1) {
      const int32_t next = pool->nodes[n].next;
      const int32_t value = pool->nodes[n].value;
      // A candidate that post-dominates another one lies beyond it. In the diamond, block 2 has
      // the candidates 1 and 5; 1 is in the set of 5 and goes, and 5 stays.
      bool farther = false;
      for (int32_t x = ipd.words[kScIdFirst]; x != -1 && !farther; x = pool->nodes[x].next) {
        const int32_t other = pool->nodes[x].value;
        farther = other != value && valid(fn, other) && scIdListContains(&fn.blocks[other].postDominators, value, pool);
      }
      if (farther) scIdListRemove(&ipd, pool, value);
      n = next;
    }
  }
  // The bit served as the queue mark and can still be set after a failure, while the block walks
  // expect it clear.
  for (uint32_t b = 0; b < records; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
  scFreeMemory(&memory, o);
  return rc;
}

// ---- control dependence ----

int32_t scComputeControlDependence(ScCompileState* state, uint32_t function, ScIdPool* pool) {
  // Needs the post-dominator lists of this function. It appends to controlDeps without clearing
  // them, so a second run on the same blocks would repeat the entries.
  ScFunction& fn = state->functions[function];
  const uint32_t records = recordCount(fn);
  for (uint32_t i = 0; i < records; ++i) {
    ScBlock& r = fn.blocks[i];
    if (r.flags & kScBlockRemoved) continue;
    // A rep, a block that keeps its branch and a loop without the B5 flag impose no dependence,
    // even when they have two successors.
    if (r.controlKind == kScKindLoop && !(r.flags & kScBlockLastFlagB5)) continue;
    if (r.controlKind == kScKindRep || (r.flags & kScBlockKeepsBranch)) continue;
    const int32_t stop = single(r.immediatePostDominator, pool);
    for (uint32_t k = 0; k < 2; ++k) {
      const int32_t s = r.successors[k];
      // A successor that post-dominates the block is reached whichever way it goes, so this edge
      // decides nothing.
      if (s < 0 || !valid(fn, s) || scIdListContains(&r.postDominators, s, pool)) continue;
      // The sign tells the arm: successor 0 gives i, successor 1 gives -i. With 2 branching to 3
      // and 4, which join in 5, block 3 gets 2, block 4 gets -2, and 5 is the stop and gets
      // nothing.
      const int32_t value = k == 0 ? static_cast<int32_t>(i) : -static_cast<int32_t>(i);
      // Up the post-dominator tree; a block met twice would mean a broken
      // tree, so the walk is bounded by the number of records.
      int32_t x = s;
      for (uint32_t steps = 0; x != -1 && x != stop && steps < records; ++steps) {
        ScBlock& dep = fn.blocks[x];
        if (scIdListAppend(pool, &dep.controlDeps, value, 0, state->options) != kScOk) return kScOutOfMemory;
        x = single(dep.immediatePostDominator, pool);
      }
    }
  }
  return kScOk;
}

// ---- classes ----

int32_t scAssignPredicateClasses(ScCompileState* state, uint32_t function, ScIdPool* pool, uint32_t* nextId) {
  // Gives ids to dependent blocks, then to loops with breaks, then to functions, all drawn from
  // the one counter that the driver passes on from function to function. The control dependence
  // must be complete.
  ScFunction& fn = state->functions[function];
  const ScCompileOptions* o = state->options;
  const uint32_t first = *nextId;
  // 1. Blocks with the same dependence share a class; exactly the opposite
  // dependence gives the partner id. The sets must match whole: a block
  // whose dependence is only part of another's (a loop's else arm and the
  // header that also depends on a break's test) runs under a narrower
  // condition, and one register written by both tests would run it where
  // only the other test holds.
  for (int32_t q = kScFirstCodeBlock; valid(fn, q); ++q) {
    ScBlock& block = fn.blocks[q];
    // A block without dependences gets no class here; scInheritLoopPredicates may still give it
    // one.
    if ((block.flags & kScBlockRemoved) || block.controlDeps.words[kScIdCount] == 0) continue;
    int32_t same = -1, opposite = -1;
    for (int32_t r = kScFirstCodeBlock; valid(fn, r) && same == -1; ++r) {
      const ScBlock& other = fn.blocks[r];
      if (r == q || (other.flags & kScBlockRemoved) || !(other.flags & kScBlockHasClass)) continue;
      // Equal counts turn the subset tests below into whole matches. A same match ends the search,
      // while an opposite is only remembered, since a later block may still match exactly.
      if (block.controlDeps.words[kScIdCount] != other.predicateDeps.words[kScIdCount]) continue;
      if (scIdListIsSubset(&block.controlDeps, &other.predicateDeps, pool))
        same = r;
      else if (opposite == -1 && scIdListIsNegatedSubset(&block.controlDeps, &other.predicateDeps, pool))
        opposite = r;
    }
    if (same != -1) {
      block.predicateClass = fn.blocks[same].predicateClass;
    } else if (opposite != -1) {
      block.predicateClass = fn.blocks[opposite].predicateClass ^ 1u;
    } else {
      block.predicateClass = *nextId;
      *nextId += 2;
    }
    block.flags |= kScBlockHasClass;
    // Other blocks are compared with this copy. It is kept apart from controlDeps because the
    // entry analysis later appends to it.
    scIdListClear(&block.predicateDeps);
    if (scIdListCopy(&block.controlDeps, &block.predicateDeps, state, pool) != kScOk) return kScOutOfMemory;
  }
  // 2. A loop that breaks gets a break predicate on its header.
  {
    void* memory = nullptr;
    const uint32_t records = recordCount(fn);
    if (scAllocMemory((records + 1) * sizeof(int32_t), &memory, o) != kScOk || !memory) return kScOutOfMemory;
    auto* stack = static_cast<int32_t*>(memory);
    uint32_t top = 0;
    for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      // A loop whose end is gone closes where its exit lands.
      while (top && !isLoopEnd(block.controlKind) && scLoopExitBlock(fn.blocks[stack[top - 1]]) == b) --top;
      if (isLoopBegin(block.controlKind)) {
        stack[top++] = b;
      } else if (isLoopEnd(block.controlKind)) {
        if (top) --top;
      } else if (block.controlKind == kScKindBreak && top) {
        ScBlock& header = fn.blocks[stack[top - 1]];
        // The breaks of a loop share one predicate on the innermost open header. A header that has
        // the B5 flag and does not keep its branch gets none.
        const bool keepsTest = (header.flags & kScBlockLastFlagB5) && !(header.flags & kScBlockKeepsBranch);
        if (keepsTest || (header.flags & kScBlockBreakPredicate)) continue;
        header.breakPredicate = (*nextId)++;
        header.flags |= kScBlockBreakPredicate;
      }
    }
    scFreeMemory(&memory, o);
  }
  // 3.
  scPredicateCount(fn) += *nextId - first;
  // 4. Functions called or returning under a condition run under a
  // function predicate.
  ScBlock& entry = fn.blocks[kScEntryBlock];
  // The entry's flag is read anew for each block: once a conditional return has set it, a plain
  // call in a later block makes its callee take a function predicate too. The driver handles
  // callers before callees along the first path found, so a callee visited afterwards sees the
  // flag its caller set here.
  for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
    ScBlock& block = fn.blocks[b];
    if (block.flags & kScBlockRemoved) continue;
    ScMachineInstr* last = block.lastMachineInstr;
    if (block.controlKind == kScKindCallIf ||
        (block.controlKind == kScKindCall &&
         ((entry.flags & kScBlockBreakPredicate) || (block.flags & kScBlockHasClass) ||
          (last && (last->predicates[1].flags & 1))))) {
      // For a call, targetBlock is used as a function index and not a block index, hence the check
      // against functionCount.
      if (!last || last->targetBlock < 0 || static_cast<uint32_t>(last->targetBlock) >= state->functionCount) continue;
      ScFunction& callee = state->functions[last->targetBlock];
      if (!callee.blocks) continue;
      ScBlock& calleeEntry = callee.blocks[kScEntryBlock];
      // A function gets one predicate however many calls ask for it, and the id is counted for the
      // callee, not for this function.
      if (calleeEntry.flags & kScBlockBreakPredicate) continue;
      calleeEntry.breakPredicate = (*nextId)++ + kScFunctionPredicateBase;
      calleeEntry.flags |= kScBlockBreakPredicate;
      ++scPredicateCount(callee);
    } else if (block.controlKind == kScKindReturn && (block.flags & kScBlockHasClass)) {
      if (!(entry.flags & kScBlockBreakPredicate)) {
        entry.breakPredicate = (*nextId)++ + kScFunctionPredicateBase;
        entry.flags |= kScBlockBreakPredicate;
        ++scPredicateCount(fn);
      }
      if (last) last->flags &= ~1u;
    }
  }
  return kScOk;
}

// ---- classes live at the entry ----

int32_t scFindPredicatesLiveAtEntry(ScCompileState* state, uint32_t function, ScIdPool* pool) {
  // Finds the classes that may be needed before an unconditional test has set them, by a backward
  // liveness solve over the class ids. Their blocks get the value 0 with flag 1 added to
  // predicateDeps. This must follow the class assignment, because the extra node changes the
  // counts compared there.
  ScFunction& fn = state->functions[function];
  const ScCompileOptions* o = state->options;
  const uint32_t records = recordCount(fn);
  // The distinct class ids of the code blocks.
  void* idMemory = nullptr;
  if (scAllocMemory((records + 1) * sizeof(uint32_t), &idMemory, o) != kScOk || !idMemory) return kScOutOfMemory;
  auto* ids = static_cast<uint32_t*>(idMemory);
  uint32_t idCount = 0;
  auto indexOf = [&](uint32_t id) -> int32_t {
    for (uint32_t i = 0; i < idCount; ++i)
      if (ids[i] == id) return static_cast<int32_t>(i);
    return -1;
  };
  for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
    const ScBlock& block = fn.blocks[b];
    if ((block.flags & kScBlockRemoved) || !(block.flags & kScBlockHasClass)) continue;
    if (indexOf(block.predicateClass) == -1) ids[idCount++] = block.predicateClass;
  }
  if (idCount == 0) {
    scFreeMemory(&idMemory, o);
    return kScOk;
  }
  const uint32_t words = (idCount + 31) / 32;
  void* memory = nullptr;
  const uint32_t bytes = records * sizeof(ScBlockVisit) + records * sizeof(int32_t) + 3 * records * words * 4 + words * 4;
  if (scAllocMemory(bytes, &memory, o) != kScOk || !memory) {
    scFreeMemory(&idMemory, o);
    return kScOutOfMemory;
  }
  // The code below sets and clears single bits only, so the sets have to start at zero.
  std::memset(memory, 0, bytes);
  auto* order = static_cast<ScBlockVisit*>(memory);
  auto* recordOf = reinterpret_cast<int32_t*>(order + records);
  auto* sets = reinterpret_cast<uint32_t*>(recordOf + records);
  uint32_t* full = sets + 3 * records * words;
  for (uint32_t b = 0; b < records; ++b) {
    fn.blocks[b].flags &= ~kScBlockVisited;
    recordOf[b] = -1;
  }
  uint32_t listed = 0;
  scCollectBlocksPreorder(state, function, kScEntryBlock, order, &listed, 0, 0);
  for (uint32_t b = 0; b < records; ++b) fn.blocks[b].flags &= ~kScBlockVisited;
  // Reverse order: the backward solve takes records from the front.
  for (uint32_t i = 0; i < listed / 2; ++i) {
    const uint32_t tmp = order[i].block;
    order[i].block = order[listed - 1 - i].block;
    order[listed - 1 - i].block = tmp;
  }
  for (uint32_t i = 0; i < listed; ++i) {
    order[i].setA = sets + (3 * i) * words;
    order[i].setB = sets + (3 * i + 1) * words;
    order[i].setC = sets + (3 * i + 2) * words;
    order[i].queued = order[i].deferred = 0;
    recordOf[order[i].block] = static_cast<int32_t>(i);
  }
  // setB marks the classes a record settles itself and setA holds the answer: 1 where the class is
  // used, 0 where the branch tests for it. A branch with a class of its own may not run, so it
  // does not count as setting another class. As users have a class and counted branches have none,
  // no record gets both answers.
  for (int32_t c = kScFirstCodeBlock; valid(fn, c); ++c) {
    const ScBlock& block = fn.blocks[c];
    if ((block.flags & kScBlockRemoved) || !(block.flags & kScBlockHasClass) || recordOf[c] == -1) continue;
    const uint32_t k = static_cast<uint32_t>(indexOf(block.predicateClass));
    const uint32_t bit = 1u << (k & 31);
    for (int32_t n = block.predicateDeps.words[kScIdFirst]; n != -1; n = pool->nodes[n].next) {
      int32_t branch = pool->nodes[n].value;
      if (branch < 0) branch = -branch;
      if (!valid(fn, branch) || (fn.blocks[branch].flags & kScBlockHasClass) || recordOf[branch] == -1) continue;
      ScBlockVisit& r = order[recordOf[branch]];
      r.setA[k / 32] &= ~bit;
      r.setB[k / 32] |= bit;
    }
    ScBlockVisit& own = order[recordOf[c]];
    own.setA[k / 32] |= bit;
    own.setB[k / 32] |= bit;
  }
  scFlowInitFull(full, words);
  int32_t rc = scSolveFlowForBlocks(function, state, order, listed, idCount, full, kScExitBlock);
  if (rc == kScOk && valid(fn, kScFirstCodeBlock) && recordOf[kScFirstCodeBlock] != -1) {
    const ScBlockVisit& start = order[recordOf[kScFirstCodeBlock]];
    for (uint32_t k = 0; k < idCount && rc == kScOk; ++k) {
      const uint32_t w = k / 32, bit = 1u << (k & 31);
      // Where setB is set, setA decides; elsewhere setC does. With setA 01, setB 11 and setC 10
      // the result is 01: bit 1 is settled in this block, so its use further on does not reach the
      // start.
      const uint32_t in = (start.setB[w] & start.setA[w]) | (~start.setB[w] & start.setC[w]);
      if (!(in & bit)) continue;
      for (int32_t b = kScFirstCodeBlock; valid(fn, b) && rc == kScOk; ++b) {
        ScBlock& block = fn.blocks[b];
        if ((block.flags & kScBlockRemoved) || !(block.flags & kScBlockHasClass) || block.predicateClass != ids[k])
          continue;
        rc = scIdListAppend(pool, &block.predicateDeps, 0, 1, o);
      }
    }
  }
  scFreeMemory(&memory, o);
  scFreeMemory(&idMemory, o);
  return rc;
}

// ---- nested blocks of a predicated loop ----

int32_t scInheritLoopPredicates(ScCompileState* state, uint32_t function) {
  // Hands a header's predicate to nested blocks without a class, the break predicate before the
  // class. Headers come by rising index and are read as they stand, so a nested header with a
  // higher index passes on what it has just received. This runs last: the blocks marked here have
  // no predicateDeps of their own, and the entry analysis would count them as uses.
  ScFunction& fn = state->functions[function];
  const uint32_t records = recordCount(fn);
  for (uint32_t h = 0; h < records; ++h) {
    const ScBlock& header = fn.blocks[h];
    if ((header.flags & kScBlockRemoved) || header.nestChildHead == -1) continue;
    uint32_t id;
    if (header.flags & kScBlockBreakPredicate)
      id = header.breakPredicate;
    else if (header.flags & kScBlockHasClass)
      id = header.predicateClass;
    else
      continue;
    uint32_t steps = 0;
    for (int32_t b = header.nestChildHead; valid(fn, b) && steps < records; b = fn.blocks[b].nestSibling, ++steps) {
      ScBlock& nested = fn.blocks[b];
      if (nested.flags & kScBlockHasClass) continue;
      nested.flags |= kScBlockHasClass;
      nested.predicateClass = id;
    }
  }
  return kScOk;
}

// ---- driver ----

int32_t scAnalyseControlDependence(ScCompileState* state, ScIdPool* pools, uint32_t* nextId) {
  // Done before anything can fail, so scFreeControlDependence can be called after any result.
  for (uint32_t f = 0; f < state->functionCount; ++f) pools[f] = {nullptr, 0, 0};
  if (const int32_t rc = scPrepareLoopReturns(state); rc != kScOk) return rc;
  void* memory = nullptr;
  if (scAllocMemory((state->functionCount + 1) * sizeof(uint32_t), &memory, state->options) != kScOk || !memory)
    return kScOutOfMemory;
  auto* order = static_cast<uint32_t*>(memory);
  uint32_t count = 0;
  for (uint32_t f = 0; f < state->functionCount; ++f) state->functions[f].walkMark = 0;
  // Needs the call lists filled. Functions that no call path from 0 reaches are not in the order
  // and keep empty pools.
  scCollectCallOrder(state, 0, order, &count);
  for (uint32_t f = 0; f < state->functionCount; ++f) state->functions[f].walkMark = 0;
  int32_t rc = kScOk;
  for (uint32_t i = 0; i < count && rc == kScOk; ++i) {
    const uint32_t f = order[i];
    if (!state->functions[f].blocks) continue;
    if ((rc = scIdPoolInit(&pools[f], state->options)) != kScOk) break;
    if ((rc = scComputePostDominators(state, f, &pools[f])) != kScOk) break;
    // Added after the post-dominators, which therefore do not reflect it, and taken out before rc
    // is tested so that a failure does not leave it in the graph.
    scAddSuccessor(f, state, kScEntryBlock, kScExitBlock, 1);
    rc = scComputeControlDependence(state, f, &pools[f]);
    scRemoveEntryExitEdge(f, state);
    if (rc != kScOk) break;
    if ((rc = scAssignPredicateClasses(state, f, &pools[f], nextId)) != kScOk) break;
    if ((rc = scFindPredicatesLiveAtEntry(state, f, &pools[f])) != kScOk) break;
    rc = scInheritLoopPredicates(state, f);
  }
  scFreeMemory(&memory, state->options);
  return rc;
}

// The id lists in the blocks hold indices into these pools, so they cannot be read once this has
// run.
void scFreeControlDependence(ScCompileState* state, ScIdPool* pools) {
  for (uint32_t f = 0; f < state->functionCount; ++f)
    if (pools[f].nodes) scIdPoolFree(&pools[f], state->options);
}

}  // namespace zticd
