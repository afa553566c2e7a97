// The scheduler's working state: its lists, allocated once per function
// scheduled and freed with it, and the ready list's removal.
#include <cstring>

#include "compiler/schedule/sc_sched.h"

namespace zticd {

namespace {

int32_t allocList(ScCompileState* cs, void** list, uint32_t count, uint32_t itemSize) {
  return scAllocMemory(count * itemSize, list, cs->options);
}

}  // namespace

// Lists go into the state only after all four allocations succeed. The counters, window bounds and
// root copy are not allocated here and stay null.
int32_t scAllocScheduleState(ScCompileState* cs, ScScheduleState* s) {
  std::memset(s, 0, sizeof *s);
  s->compileState = cs;
  // Zero would be a usable index, so these fields need -1 after the memset.
  s->pendingConsumer = -1;
  s->windowIndex = -1;
  for (int32_t& head : s->hashHeads) head = -1;
  void* nodes = nullptr;
  void* ready = nullptr;
  void* pending = nullptr;
  void* candidates = nullptr;
  if (allocList(cs, &nodes, kScScheduleNodeStep, sizeof(ScScheduleNode)) != kScOk ||
      allocList(cs, &ready, kScScheduleReadyStep, sizeof(int32_t)) != kScOk ||
      allocList(cs, &pending, kScSchedulePendingStep, sizeof(ScPendingEdge)) != kScOk ||
      allocList(cs, &candidates, kScScheduleCandidateStep, sizeof(int32_t)) != kScOk) {
    // The chain stops at the first failure, so later pointers are still null. Clearing
    // compileState makes a following scFreeScheduleState return at once.
    scFreeMemory(&nodes, cs->options);
    scFreeMemory(&ready, cs->options);
    scFreeMemory(&pending, cs->options);
    scFreeMemory(&candidates, cs->options);
    s->compileState = nullptr;
    return kScOutOfMemory;
  }
  s->nodes = static_cast<ScScheduleNode*>(nodes);
  s->nodeCapacity = kScScheduleNodeStep;
  s->ready = static_cast<int32_t*>(ready);
  s->readyCapacity = kScScheduleReadyStep;
  s->pending = static_cast<ScPendingEdge*>(pending);
  s->pendingCapacity = kScSchedulePendingStep;
  s->candidates = static_cast<int32_t*>(candidates);
  s->candidateCapacity = kScScheduleCandidateStep;
  scInitChunkList(sizeof(ScScheduleEdge), &s->edges, kScScheduleEdgesPerChunk);
  return kScOk;
}

// Relies on compileState having been set or cleared by scAllocScheduleState. It stays set here, so
// a second call runs again, but over null lists.
int32_t scFreeScheduleState(ScScheduleState* s) {
  ScCompileState* cs = s->compileState;
  if (!cs) return kScOk;
  const ScCompileOptions* o = cs->options;
  void* lists[] = {s->nodes,    s->ready,     s->rootCopy,     s->pending,     s->candidates,
                   s->aluCount, s->unitCount, s->textureCount, s->windowBounds};
  for (void*& list : lists) scFreeMemory(&list, o);
  scFreeChunkChain(cs, &s->edges);
  s->nodes = nullptr;
  s->ready = s->rootCopy = s->candidates = nullptr;
  s->pending = nullptr;
  s->aluCount = s->unitCount = s->textureCount = s->windowBounds = nullptr;
  s->nodeCount = s->readyCount = s->rootCopyCount = s->pendingCount = s->candidateCount = 0;
  s->nodeCapacity = s->readyCapacity = s->pendingCapacity = s->candidateCapacity = 0;
  return kScOk;
}

// Keeps the order of the remaining entries: removing 7 from 4, 7, 9 moves one item and leaves 4,
// 9. Returns 0 when the node is not listed.
uint32_t scRemoveFromReadyList(ScScheduleState* s, int32_t node) {
  for (uint32_t i = 0; i < s->readyCount; ++i) {
    if (s->ready[i] != node) continue;
    std::memmove(&s->ready[i], &s->ready[i + 1], (s->readyCount - i - 1) * sizeof(int32_t));
    --s->readyCount;
    return 1;
  }
  return 0;
}

// Returns one past the highest constant register in use, or 0 if there is none.
uint32_t scCountUsedConstants(ScCompileState* cs) {
  constexpr uint32_t kGroups = 16;
  constexpr uint32_t kBuffers = 16;
  constexpr uint32_t kBufferUsedBased = 0x3;
  uint32_t count = 0;
  // Runs from the top group down, so the first one with a nonzero mask decides. Any bit counts the
  // full 16 registers: group 2 gives 48.
  for (uint32_t g = kGroups; cs->constantGroups && g-- > 0;) {
    const ScConstantGroup& group = cs->constantGroups[g];
    if (group.allocatedMask) {
      count = 16 * (g + 1);
      break;
    }
  }
  const uint32_t major = cs->version >> 8 & 0xFF;
  if (major < 4 || !cs->constantBuffers) return count;
  for (uint32_t b = 0; b < kBuffers; ++b) {
    const ScConstantBufferRecord& r = cs->constantBuffers[b];
    // Both low flag bits must be set; one alone does not count.
    if ((r.flags & kBufferUsedBased) != kBufferUsedBased) continue;
    const uint32_t end = static_cast<uint32_t>(r.baseRegister) + r.bindingCount;
    // Buffers can only raise the result: base 40 with 12 bindings ends at 52 and replaces 48.
    if (end > count) count = end;
  }
  return count;
}

}  // namespace zticd
