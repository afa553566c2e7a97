// The list operations of the instruction representation.
#include "compiler/ir/sc_ir_lists.h"

#include <cstring>

namespace zticd {

// ---- source level ----

ScInstr* scNewInstr(ScCompileState* state) {
  // Takes a record from the source-instruction pool and returns it unlinked, or null when the pool
  // can't supply one. The clearing covers the whole record, so poolIndex, kind and owner have to
  // be written after it. customDataLength needs -1 because 0 would read as an immediate constant
  // buffer of no tokens.
  uint32_t index = 0;
  auto* instr = static_cast<ScInstr*>(scPoolAlloc(&state->instrPool, state, &index));
  if (!instr) return nullptr;
  std::memset(instr, 0, sizeof *instr);
  instr->poolIndex = index;
  instr->programKind = state->kind;
  instr->owner = state;
  instr->customDataLength = -1;
  return instr;
}

// Links instr, or a fresh one when it is null, next to the cursor and moves the cursor onto it.
// Repeated inserts after the cursor therefore keep their order: with the cursor at A in A C,
// adding B and then D gives A B D C. Repeated inserts before it come out reversed. The state's
// list ends follow when the neighbour was an end.
int32_t scInsertInstr(ScInstr* instr, ScCompileState* state, ScInstr** cursor, uint32_t before) {
  if (!instr) instr = scNewInstr(state);
  if (!instr) return kScOutOfMemory;
  ScInstr* at = *cursor;
  if (!at) {
    instr->next = instr->prev = nullptr;
    if (!state->firstInstr) state->firstInstr = state->lastInstr = instr;
  } else if (before) {
    instr->prev = at->prev;
    instr->next = at;
    if (at->prev) at->prev->next = instr;
    at->prev = instr;
    if (state->firstInstr == at) state->firstInstr = instr;
  } else {
    instr->next = at->next;
    instr->prev = at;
    if (at->next) at->next->prev = instr;
    at->next = instr;
    if (state->lastInstr == at) state->lastInstr = instr;
  }
  // The vector bit is taken from the compile's current mode, whatever the instruction carried
  // before; its other flags stay.
  instr->instrFlags = (instr->instrFlags & ~kScInstrVectorForm) |
                      ((state->modeFlags & kScModeVector) ? kScInstrVectorForm : 0);
  *cursor = instr;
  return kScOk;
}

// The successor is read before the links are cleared, so a walk can go on from the returned
// pointer. There is no state argument here: firstInstr and lastInstr keep their values, and a
// caller that removes an end of the list has to move them itself.
ScInstr* scUnlinkInstr(ScInstr* instr) {
  ScInstr* next = instr->next;
  if (instr->prev) instr->prev->next = instr->next;
  if (instr->next) instr->next->prev = instr->prev;
  instr->next = instr->prev = nullptr;
  return next;
}

// Copies what the instruction means, not where it stands: list links, pool index, function and
// block indices, the CASE chain and the range of translated machine instructions stay the
// target's. The first copy relies on field order, taking everything declared ahead of result.
// Custom data is shared by pointer, so both instructions then refer to the same tokens.
void scCopyInstrContent(ScInstr* target, const ScInstr* source) {
  std::memcpy(target, source, offsetof(ScInstr, result));
  std::memcpy(target->result, source->result, sizeof target->result);
  std::memcpy(target->operands, source->operands, sizeof target->operands);
  target->customDataClass = source->customDataClass;
  target->customDataLength = source->customDataLength;
  target->customData = source->customData;
  target->owner = source->owner;
  target->instrFlags = (target->instrFlags & ~kScInstrVectorForm) | (source->instrFlags & kScInstrVectorForm);
}

// Compares the register reference and how it is read. The immediate components, relativeKind,
// lowering hints and flags are left out, so two immediate operands that differ only in their
// literals count as equal.
uint32_t scSameOperand(const ScOperand* a, const ScOperand* b) {
  return std::memcmp(a->selector, b->selector, sizeof a->selector) == 0 && a->modifier == b->modifier &&
                 a->firstIndex == b->firstIndex && a->registerNumber == b->registerNumber &&
                 a->registerType == b->registerType && a->word == b->word
             ? 1
             : 0;
}

// The byte comparison covers every field declared before flags, including literals and lowering
// hints, so flags must remain the last field. Of the flags just the low three bits count, which
// include both relative-addressing bits.
uint32_t scSameOperandExact(const ScOperand* a, const ScOperand* b) {
  return std::memcmp(a, b, offsetof(ScOperand, flags)) == 0 && (a->flags & 7) == (b->flags & 7) ? 1 : 0;
}

// ---- machine level ----

void scResetMachineInstr(ScMachineInstr* m) {
  // Guards lose their in-use and resolved bits, while their value and negate words stay. Opcode,
  // result, register codes, list links and block position are likewise untouched, so an
  // instruction can be reset while it is listed.
  for (ScPredicateRef& p : m->predicates) p.flags &= ~3u;
  for (ScMachineOperand& o : m->sources) {
    o.afterSelector = 0;
    o.componentOffset = 0;
    std::memset(o.cleared, 0, sizeof o.cleared);
    o.specialRead = 0;
    // Filling with 0xFF bytes makes each 32-bit entry -1, the "none" index; 0 would name a real
    // value.
    std::memset(o.valueIndex, 0xFF, sizeof o.valueIndex);
    std::memset(o.indices, 0xFF, sizeof o.indices);
  }
  m->flags &= kScResetKeepFlags;
  // The set mask is applied after the clear mask, so its bits are on whatever the word held
  // before.
  m->flags2 = (m->flags2 & ~kScResetClearFlags2) | kScResetSetFlags2;
  m->linkTarget = m->partner = m->resourceChain = nullptr;
  m->breakTarget = m->linkedGroup = nullptr;
  m->workingWord = 0;
  std::memset(m->zero0, 0, sizeof m->zero0);
  m->useCount = m->immediateA = m->immediateB = 0;
  m->groupLeadCount = 0;
  std::memset(m->zero2, 0, sizeof m->zero2);
  m->pendingCount = 0;
  m->controlKind = m->scalarComponent = m->chainLength = 0;
  m->encoded[0] = m->encoded[1] = 0;
  std::memset(m->zero4, 0, sizeof m->zero4);
  std::memset(m->loopChain, 0, sizeof m->loopChain);
  m->zero5 = 0;
  m->flags3 = 0;
  m->spillSlotTag = m->elementSelect = 0;
  std::memset(m->zero6, 0, sizeof m->zero6);
  m->textureDepth = 0;
  std::memset(m->zero7, 0, sizeof m->zero7);
  m->level = m->pairState = m->transcendental = 0;
  m->schedulingNumber = m->minus0 = -1;
  m->minus1[0] = m->minus1[1] = -1;
  m->targetBlock = m->minus2 = m->minus3 = m->minus4 = m->minus5 = m->minus6 = -1;
  m->mapEntry = m->mapComponent = -1;
  m->groupWord = -1;
  m->constantPosition = 1;
}

// Only a record taken from the pool here is reset; an instruction passed in keeps its content.
// Block and function boundaries are not adjusted, which scInsertMachineInstrInBlock does for fresh
// instructions.
int32_t scInsertMachineInstr(ScCompileState* state, ScMachineInstr* instr, ScMachineInstr** cursor, uint32_t before) {
  if (!instr) {
    uint32_t index = 0;
    instr = static_cast<ScMachineInstr*>(scPoolAlloc(&state->machinePool, state, &index));
    if (!instr) return kScOutOfMemory;
    instr->poolIndex = index;
    scResetMachineInstr(instr);
  }
  ScMachineInstr* at = *cursor;
  if (at) {
    if (before) {
      instr->prev = at->prev;
      instr->next = at;
      if (at->prev) at->prev->next = instr;
      at->prev = instr;
    } else {
      instr->next = at->next;
      instr->prev = at;
      if (at->next) at->next->prev = instr;
      at->next = instr;
    }
    // The newcomer joins its neighbour's function, block and group. With a null cursor there is no
    // neighbour, so these fields and the list links keep what they held.
    instr->functionIndex = at->functionIndex;
    instr->blockIndex = at->blockIndex;
    instr->groupWord = at->groupWord;
  }
  *cursor = instr;
  return kScOk;
}

// Inserts a fresh instruction and keeps the boundaries of the cursor's block and function right.
// The old cursor is saved first because the insertion moves it. Before functions exist, or with no
// neighbour, there is no boundary to mend and the plain insertion is enough.
int32_t scInsertMachineInstrInBlock(ScCompileState* state, ScMachineInstr** cursor, uint32_t before) {
  ScMachineInstr* old = *cursor;
  if (const int32_t r = scInsertMachineInstr(state, nullptr, cursor, before); r != kScOk) return r;
  if (!old || !state->functions) return kScOk;
  ScMachineInstr* fresh = *cursor;
  ScFunction& fn = state->functions[old->functionIndex];
  ScBlock& block = fn.blocks[old->blockIndex];
  if (before) {
    if (block.firstMachineInstr != old) return kScOk;
    // Jumps to the block must now land on the new first instruction, so the whole jump-target
    // count moves along with the links changed below. If old was entered by 3 references, fresh
    // ends with 3 and old with 0.
    fresh->useCount = old->useCount;
    old->useCount = 0;
    block.firstMachineInstr = fresh;
    // Predecessors are packed from the front, so the first -1 ends the list. Plain blocks are
    // passed over, and a predecessor whose last instruction links elsewhere is left alone.
    for (uint32_t i = 0; i < kScBlockPredecessors && block.predecessors[i] != -1; ++i) {
      ScBlock& p = fn.blocks[block.predecessors[i]];
      if (p.controlKind != 0 && p.lastMachineInstr && p.lastMachineInstr->linkTarget == old) p.lastMachineInstr->linkTarget = fresh;
    }
    if (fn.firstMachine == old) fn.firstMachine = fresh;
  } else if (block.lastMachineInstr == old) {
    block.lastMachineInstr = fresh;
    if (fn.lastMachine == old) fn.lastMachine = fresh;
  }
  return kScOk;
}

// Copies the operation, operands, guards and encoding inputs. List links, block position and use
// count remain the target's, and so does linkTarget although targetBlock is copied: a caller that
// duplicates a branch has to set the link and count the reference. In the flag words just the
// masked bits come from the source.
void scCopyMachineInstr(ScMachineInstr* t, const ScMachineInstr* s) {
  constexpr uint32_t kCopiedFlags = 0x71001C;  // bits 2, 3, 4, 16-19, 20, 21, 22
  constexpr uint32_t kCopiedFlags2 = 0x80;     // bit 7
  t->opcodeWord = s->opcodeWord;
  t->result = s->result;
  std::memcpy(t->sources, s->sources, sizeof t->sources);
  std::memcpy(t->predicates, s->predicates, sizeof t->predicates);
  t->immediateA = s->immediateA;
  t->immediateB = s->immediateB;
  t->constantPosition = s->constantPosition;
  t->conditionCode = s->conditionCode;
  t->textureDescriptor = s->textureDescriptor;
  t->flags3 = s->flags3;
  t->targetBlock = s->targetBlock;
  t->controlKind = s->controlKind;
  t->scalarComponent = s->scalarComponent;
  t->chainLength = s->chainLength;
  t->arrayRecordId = s->arrayRecordId;
  t->dependantCount = s->dependantCount;
  t->flags = (t->flags & ~kCopiedFlags) | (s->flags & kCopiedFlags);
  t->flags2 = (t->flags2 & ~kCopiedFlags2) | (s->flags2 & kCopiedFlags2);
}

namespace {

// x must be unlinked already, since its old links are overwritten without mending its former
// neighbours.
void linkAfter(ScMachineInstr* x, ScMachineInstr* anchor) {
  x->prev = anchor;
  x->next = anchor->next;
  if (anchor->next) anchor->next->prev = x;
  anchor->next = x;
}

void unlink(ScMachineInstr* x) {
  if (x->prev) x->prev->next = x->next;
  if (x->next) x->next->prev = x->prev;
  x->next = x->prev = nullptr;
}

}  // namespace

// Hands x from the start of one block to the end of another, after anchor. Boundaries are settled
// first because they need x->next, which unlinking clears. When x already follows anchor, only the
// boundaries change and the list stays as it is.
void scReplaceBlockBoundary(ScCompileState* state, uint32_t function, ScMachineInstr* x, ScBlock* giving,
                            ScBlock* receiving, ScMachineInstr* anchor) {
  ScFunction& fn = state->functions[function];
  if (giving->firstMachineInstr == x) {
    if (giving->lastMachineInstr == x)
      giving->firstMachineInstr = giving->lastMachineInstr = nullptr;
    else
      giving->firstMachineInstr = x->next;
  }
  if (receiving->lastMachineInstr == anchor) receiving->lastMachineInstr = x;
  if (!receiving->firstMachineInstr) receiving->firstMachineInstr = x;
  if (fn.firstMachine == x && x->next) fn.firstMachine = x->next;
  if (anchor && anchor->next != x) {
    unlink(x);
    linkAfter(x, anchor);
  }
}

// Makes the jumps that enter a block at `from` enter at `to`, which may lie in a later block, and
// returns `from`. The instruction itself stays linked; removal is the caller's step.
ScMachineInstr* scRedirectBlockRefs(ScCompileState* state, uint32_t function, uint32_t blockIndex,
                                    ScMachineInstr* from, ScMachineInstr* to) {
  ScFunction& fn = state->functions[function];
  ScBlock& block = fn.blocks[blockIndex];
  for (uint32_t i = 0; i < kScBlockPredecessors && block.predecessors[i] != -1; ++i) {
    const int32_t p = block.predecessors[i];
    ScMachineInstr* last = fn.blocks[p].lastMachineInstr;
    if (!last || last->linkTarget != from) continue;
    last->linkTarget = to;
    // Within one block the target block index is still right. Otherwise the branch gets the new
    // index, and its block is added to the predecessors of the block now entered, unless it is
    // listed there already.
    if (to->blockIndex == from->blockIndex) continue;
    last->targetBlock = static_cast<int32_t>(to->blockIndex);
    int32_t* preds = fn.blocks[to->blockIndex].predecessors;
    for (uint32_t k = 0; k < kScBlockPredecessors; ++k) {
      if (preds[k] == p) break;
      if (preds[k] == -1) {
        preds[k] = p;
        break;
      }
    }
  }
  for (uint32_t b = kScFirstCodeBlock; b < fn.blockCount && (fn.blocks[b].flags & kScBlockValid); ++b) {
    ScMachineInstr* last = fn.blocks[b].lastMachineInstr;
    if (last && last->linkTarget == from && last->controlKind == 10) last->linkTarget = to;
  }
  // Every block build links a break to its break target again: a break
  // left naming `from` would jump to an instruction no longer listed.
  for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next)
    if (m->controlKind == 10 && m->breakTarget == from) m->breakTarget = to;
  // The count is added rather than assigned because `to` may have references of its own: 2 moved
  // onto 1 gives 3.
  to->useCount += from->useCount;
  from->useCount = 0;
  if (from->blockIndex == to->blockIndex) block.firstMachineInstr = to;
  if (fn.firstMachine == from) fn.firstMachine = to;
  return from;
}

// Takes x out of the list and returns the instruction before it, or null if there was none.
// References, counts and boundaries are put right while x still has its links, so the unlinking
// must come last. The record itself is not freed.
ScMachineInstr* scRemoveMachineInstr(uint32_t function, ScMachineInstr* x, ScCompileState* state, uint32_t blockIndex) {
  ScFunction& fn = state->functions[function];
  ScBlock& block = fn.blocks[blockIndex];
  // 1-3. The scan cursor, the references to x and x's own link.
  if (state->scanCursor == x) state->scanCursor = x->next;
  // References pass to the successor. If x is alone in block 4 and x->next begins block 5, the
  // branches into block 4 now target block 5.
  if (x->useCount != 0 && x->next) scRedirectBlockRefs(state, function, blockIndex, x, x->next);
  // x no longer refers to its target, so that target loses one use. A link to x itself is skipped,
  // and so is a never-taken jump, whose link is not counted off here.
  if (x->linkTarget && x->linkTarget != x && !(x->opcodeWord == kScJumpWord && x->conditionCode == 0))
    scDecrementUseCount(x->linkTarget);
  // 4, 5. Block and function boundaries.
  if (block.firstMachineInstr == x) {
    if (block.lastMachineInstr == x) {
      block.firstMachineInstr = block.lastMachineInstr = nullptr;
      // Records in the workspace that a block has become empty; its null boundaries mark which
      // one.
      if (state->workspace) state->workspace->flags |= kScWsBlockEmptied;
    } else {
      block.firstMachineInstr = x->next;
    }
  } else if (block.lastMachineInstr == x) {
    block.lastMachineInstr = x->prev;
  }
  if (fn.firstMachine == x) {
    if (fn.lastMachine == x)
      fn.firstMachine = fn.lastMachine = nullptr;
    else
      fn.firstMachine = x->next;
  } else if (fn.lastMachine == x) {
    fn.lastMachine = x->prev;
  }
  // 6. A subroutine left with a lone return: its calls become never-taken jumps.
  ScMachineInstr* lone = fn.firstMachine;
  // Runs after the function boundaries were updated, so it sees the body as it is without x. The
  // caller list then leads to each calling block.
  if (lone && lone == fn.lastMachine && lone->controlKind >= 15 && lone->controlKind <= 17 && state->workspace) {
    for (int32_t e = fn.callersHead; e != -1; e = state->workspace->callEdges[e].next) {
      const ScCallEdge& edge = state->workspace->callEdges[e];
      ScBlock& calling = state->functions[edge.otherFunction].blocks[edge.callBlock];
      if (ScMachineInstr* call = calling.firstMachineInstr) {
        // The call is rewritten in place, so the calling block keeps its instruction and
        // boundaries. Clearing the block's control kind as well makes it a plain block.
        call->opcodeWord = kScJumpWord;
        call->conditionCode = 0;
        call->controlKind = 0;
        call->linkTarget = nullptr;
        call->targetBlock = -1;
      }
      calling.controlKind = 0;
    }
  }
  // 7.
  ScMachineInstr* previous = x->prev;
  // The predecessor had to be saved above because unlinking clears x->prev.
  unlink(x);
  return previous;
}

// Works on function 0 only and changes boundary pointers alone; linking `to` into the list and
// moving use counts are left to the caller.
void scReplaceFirstInstr(ScCompileState* state, ScMachineInstr* from, ScMachineInstr* to) {
  ScFunction& fn = state->functions[0];
  if (fn.firstMachine == from) fn.firstMachine = to;
  for (uint32_t b = kScFirstCodeBlock; b < fn.blockCount && (fn.blocks[b].flags & kScBlockValid); ++b)
    if (fn.blocks[b].firstMachineInstr == from) fn.blocks[b].firstMachineInstr = to;
}

// Signed distance within a's block, positive when a comes later: a at position 5 and b at 2 give
// 3, swapped they give -3. An instruction not met takes the position where the walk stopped. An
// empty block gives 0.
int32_t scCountBetweenInstrs(ScCompileState* state, const ScMachineInstr* a, const ScMachineInstr* b) {
  const ScBlock& block = state->functions[a->functionIndex].blocks[a->blockIndex];
  if (!block.firstMachineInstr) return 0;
  int32_t pa = -1, pb = -1, n = 0;
  for (const ScMachineInstr* m = block.firstMachineInstr; m; m = m->next, ++n) {
    if (m == a) pa = n;
    if (m == b) pb = n;
    if (m == block.lastMachineInstr) break;
  }
  if (pa < 0) pa = n;
  if (pb < 0) pb = n;
  return pa - pb;
}

int32_t scDecrementUseCount(ScMachineInstr* m) {
  if (!m) return -1;
  const uint32_t operation = m->opcodeWord & 0x3FFF;
  // A never-taken instruction of this operation range keeps its count, and -1 reports that nothing
  // was lowered. The plain jump word falls in the range: its low 14 bits are 0x1A00, or 6656.
  if (operation >= 6144 && operation <= 7167 && m->conditionCode == 0) return -1;
  --m->useCount;
  return static_cast<int32_t>(m->useCount);
}

// ---- call edges ----

int32_t scNewCallEdge(ScCompileState* state) {
  ScWorkspace* ws = state->workspace;
  if (ws->callEdgeCount >= ws->callEdgeCapacity) {
    void* table = ws->callEdges;
    uint32_t capacity = ws->callEdgeCapacity;
    const uint32_t grow = state->functionCount != 0 ? state->functionCount * 4 : 4;
    if (scResizeMemory(sizeof(ScCallEdge), grow, state->options, &table, &capacity) != kScOk) return -1;
    ws->callEdges = static_cast<ScCallEdge*>(table);
    ws->callEdgeCapacity = capacity;
  }
  return static_cast<int32_t>(ws->callEdgeCount++);
}

// Records one call from function a to function b as two edges, one in a's callee list and one in
// b's caller list, and returns the index of the latter, or -1 on failure. Each edge goes to the
// front, so a list runs from the latest call to the oldest.
int32_t scAddBlockEdge(ScCompileState* state, uint32_t a, uint32_t b, uint32_t block, uint32_t value) {
  const int32_t callee = scNewCallEdge(state);
  if (callee < 0) return -1;
  const int32_t caller = scNewCallEdge(state);
  if (caller < 0) return -1;
  // The table pointer is fetched after both allocations, since the second may have moved the
  // table.
  ScCallEdge* edges = state->workspace->callEdges;
  ScFunction& fa = state->functions[a];
  ScFunction& fb = state->functions[b];
  edges[callee] = {b, static_cast<int32_t>(block), static_cast<int32_t>(value), 0, fa.calleesHead};
  fa.calleesHead = callee;
  edges[caller] = {a, static_cast<int32_t>(block), static_cast<int32_t>(value), 0, fb.callersHead};
  fb.callersHead = caller;
  return caller;
}

}  // namespace zticd
