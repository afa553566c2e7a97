#include "compiler/ir/sc_blocks.h"

#include <cstring>
#include <initializer_list>

#include "compiler/ir/sc_dataflow.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

// IR opcode ids: Direct3D-9 numbers, model-4 numbers + 128, internal ids.
enum : uint32_t {
  kOpCall = 25, kOpCallNz = 26, kOpLoop = 27, kOpRet = 28, kOpEndLoop = 29, kOpRep = 38, kOpEndRep = 39,
  kOpIf = 40, kOpIfc = 41, kOpElse = 42, kOpEndIf = 43, kOpBreak = 44, kOpBreakC = 45, kOpContinueInternal = 112,
  kOp4Break = 130, kOp4BreakC = 131, kOp4Call = 132, kOp4CallC = 133, kOp4Case = 134, kOp4Continue = 135,
  kOp4Default = 138, kOp4Else = 146, kOp4EndIf = 149, kOp4EndLoop = 150, kOp4EndSwitch = 151, kOp4If = 159,
  kOp4Loop = 176, kOp4Ret = 190, kOp4RetC = 191, kOp4Switch = 204,
};
constexpr uint32_t kRegisterTypeConstant = 2;
constexpr uint32_t kDefaultGuardVector = 0x4200;
constexpr uint32_t kDefaultGuardScalar = 0x4800;
constexpr uint32_t kPredicatedLoopEndWord = 0x81021C00;

bool isCall(uint32_t id) { return id == kOpCall || id == kOpCallNz || id == kOp4Call || id == kOp4CallC; }

// A block closes before `cur`.
bool closesBefore(uint32_t id) {
  switch (id) {
    case kOpElse: case kOpEndIf: case kOpEndRep: case kOpEndLoop: case kOp4EndLoop: case kOp4Case:
    case kOp4Default: case kOp4EndSwitch: case kOp4EndIf: case kOp4Else:
      return true;
    default:
      return false;
  }
}
bool standsAlone(uint32_t id) {
  return id == kOpRet || id == kOpCall || id == kOpCallNz || id == kOp4RetC || id == kOp4Ret || id == kOp4CallC ||
         id == kOp4Call;
}
// A block closes after `prev`.
bool closesAfter(uint32_t id) {
  switch (id) {
    case kOpIf: case kOpIfc: case kOpBreak: case kOpLoop: case kOpRep: case kOpContinueInternal: case kOpCall:
    case kOpCallNz: case kOpRet: case kOpBreakC: case kOp4Switch: case kOp4RetC: case kOp4If: case kOp4Break:
    case kOp4Loop: case kOp4Continue: case kOp4BreakC: case kOp4Call: case kOp4CallC: case kOp4Ret:
      return true;
    default:
      return false;
  }
}

bool isCallKind(uint32_t kind) { return kind == kScKindCall || kind == kScKindCallIf; }
bool isCallOrReturnKind(uint32_t kind) { return isCallKind(kind) || kind == kScKindReturn; }

bool valid(const ScFunction& fn, int32_t b) {
  return b >= 0 && static_cast<uint32_t>(b) < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}

// The first function whose label is the call's target label; the function
// count when none has it.
uint32_t calleeOf(const ScCompileState* state, const ScInstr* call) {
  const uint32_t label = call->opcodeId == kOp4CallC ? call->operands[1].registerNumber : call->operands[0].registerNumber;
  for (uint32_t f = 0; f < state->functionCount; ++f)
    if (state->functions[f].label == label) return f;
  return state->functionCount;
}

void recordSourceCall(ScCompileState* state, uint32_t function, const ScInstr* call, uint32_t block,
                      uint32_t previousBlock) {
  const uint32_t callee = calleeOf(state, call);
  if (callee < state->functionCount) scAddBlockEdge(state, function, callee, block, previousBlock);
}

// Grows the block array by `records` (zero-filled, so their valid bits are clear).
int32_t growBlocks(ScCompileState* state, ScFunction& fn, uint32_t records) {
  void* table = fn.blocks;
  uint32_t capacity = fn.blockCapacity;
  if (scResizeMemory(sizeof(ScBlock), records, state->options, &table, &capacity) != kScOk) return kScOutOfMemory;
  fn.blocks = static_cast<ScBlock*>(table);
  fn.blockCapacity = capacity;
  return kScOk;
}

// The entry, exit and first code block exist (the call-graph set-up gives
// every function 64 records).
int32_t haveBaseBlocks(ScCompileState* state, ScFunction& fn) {
  if (fn.blockCapacity >= kScFirstCodeBlock + 1) return kScOk;
  return growBlocks(state, fn, kScBlockGrowth);
}

}  // namespace

void scInitBlock(ScBlock* b) {
  constexpr uint32_t kCleared = 0x4 | 0x8 | 0x80 | 0x200 | 0x800 | 0x1000;  // bits 2, 3, 7, 9, 11, 12
  b->flags = (b->flags | kScBlockValid) & ~kCleared;
  b->firstMachineInstr = b->lastMachineInstr = nullptr;
  b->reserved0 = b->reserved1 = 0;
  b->controllingTarget = nullptr;
  b->successors[0] = b->successors[1] = -1;
  for (int32_t& p : b->predecessors) p = -1;
  for (ScIdList* list : {&b->postDominators, &b->immediatePostDominator, &b->controlDeps, &b->predicateDeps})
    *list = ScIdList{{0, -1, -1}};
  b->nestChildHead = b->nestSibling = b->returnChain = b->loopHeader = -1;
  b->passWords[0] = 0;
}

uint32_t scControlKindOf(const ScInstr* instr) {
  switch (instr->opcodeId) {
    case kOpIf: return kScKindIf;
    case kOpIfc:
      return instr->operands[0].registerType == kRegisterTypeConstant &&
                     instr->operands[1].registerType == kRegisterTypeConstant
                 ? kScKindIfConstants
                 : kScKindIfCompare;
    case kOp4If: return kScKindIfCompare;
    case kOpElse: case kOp4Else: return kScKindElse;
    case kOpLoop: case kOp4Loop: return kScKindLoop;
    case kOpEndLoop: case kOp4EndLoop: return kScKindEndLoop;
    case kOpRep: return kScKindRep;
    case kOpEndRep: return kScKindEndRep;
    case kOpBreak: case kOpBreakC: case kOp4Break: case kOp4BreakC: return kScKindBreak;
    case kOp4Continue: case kOpContinueInternal: return kScKindContinue;
    case kOp4Switch: case kOp4Case: case kOp4EndSwitch: return kScKindSwitch;
    case kOp4Default: return kScKindDefault;
    case kOpCall: case kOp4Call: return kScKindCall;
    case kOpCallNz: case kOp4CallC: return kScKindCallIf;
    case kOpRet: case kOp4Ret: case kOp4RetC: return kScKindReturn;
    default: return kScKindPlain;
  }
}

// A block closed inside the walk takes the kind of its own last
// instruction, as the final block and the machine-level blocks do: the
// block that ends with LOOP or REP then carries 6 or 8, so the source-level
// passes that count loop levels by kind enter the loop before its body.
int32_t scBuildBlocks(ScCompileState* state, uint32_t function) {
  ScFunction& fn = state->functions[function];
  fn.flags &= ~kScFunctionMachineBlocks;
  if (!fn.firstInstr) return kScOk;
  if (haveBaseBlocks(state, fn) != kScOk) return kScOutOfMemory;
  ScBlock* blocks = fn.blocks;
  scInitBlock(&blocks[0]);
  scInitBlock(&blocks[1]);
  scInitBlock(&blocks[2]);
  fn.blockCount = 0;
  ScInstr* first = fn.firstInstr;
  blocks[2].firstInstr = first;
  first->functionIndex = function;
  first->blockIndex = kScFirstCodeBlock;
  if (isCall(first->opcodeId)) recordSourceCall(state, function, first, kScFirstCodeBlock, kScFirstCodeBlock);
  for (ScInstr* prev = first; prev != fn.lastInstr && prev->next; prev = prev->next) {
    ScInstr* cur = prev->next;
    const uint32_t id = cur->opcodeId;
    bool close = closesBefore(id) || (standsAlone(id) && !(function == 0 && cur == fn.lastInstr));
    if (!close) close = closesAfter(prev->opcodeId);
    const uint32_t previousBlock = cur->blockIndex;
    if (close) {
      const uint32_t closed = fn.blockCount + kScFirstCodeBlock;
      fn.blocks[closed].lastInstr = prev;
      fn.blocks[closed].controlKind = scControlKindOf(prev);
      ++fn.blockCount;
      if (closed + 1 >= fn.blockCapacity && growBlocks(state, fn, kScBlockGrowth) != kScOk) return kScOutOfMemory;
      ScBlock& next = fn.blocks[closed + 1];
      scInitBlock(&next);
      next.firstInstr = cur;
      if (isCall(id)) recordSourceCall(state, function, cur, closed + 1, previousBlock);
    }
    cur->functionIndex = function;
    cur->blockIndex = fn.blockCount + kScFirstCodeBlock;
  }
  const uint32_t last = fn.blockCount + kScFirstCodeBlock;
  fn.blocks[last].lastInstr = fn.lastInstr;
  fn.blocks[last].controlKind = scControlKindOf(fn.lastInstr);
  ++fn.blockCount;
  if (last + 1 >= fn.blockCapacity && growBlocks(state, fn, 1) != kScOk) return kScOutOfMemory;
  fn.blocks[last + 1].flags &= ~kScBlockValid;
  return kScOk;
}

int32_t scBuildMachineBlocks(ScCompileState* state, uint32_t function, uint32_t forcedSplits) {
  ScFunction& fn = state->functions[function];
  if (!fn.firstMachine) return kScOk;
  if (haveBaseBlocks(state, fn) != kScOk) return kScOutOfMemory;
  scInitBlock(&fn.blocks[0]);
  scInitBlock(&fn.blocks[1]);
  for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity; ++b) fn.blocks[b].flags &= ~kScBlockValid;
  fn.blockCount = 0;
  // 2. Breaks jump to their loop's end.
  if (state->workspace && (state->workspace->properties & kScPropFlowControl)) {
    for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
      if (m->controlKind != kScKindBreak || !m->breakTarget) continue;
      ++m->breakTarget->useCount;
      m->linkTarget = m->breakTarget;
    }
  }
  const bool firstBuild = !(fn.flags & kScFunctionMachineBlocks);
  const uint32_t defaultGuard = (state->modeFlags & kScModeVector) ? kDefaultGuardVector : kDefaultGuardScalar;
  // 3. Block 2 begins with the first instruction.
  ScMachineInstr* first = fn.firstMachine;
  scInitBlock(&fn.blocks[2]);
  fn.blocks[2].firstMachineInstr = first;
  first->functionIndex = function;
  first->blockIndex = kScFirstCodeBlock;
  if (isCallKind(first->controlKind))
    scAddBlockEdge(state, function, static_cast<uint32_t>(first->targetBlock), kScFirstCodeBlock, kScFirstCodeBlock);
  // 4. The walk, with the state of the current block.
  uint32_t inBlock = 1;        // instructions of the current block before `cur`
  bool referenceSet = false;   // block 2's reference comes from the second instruction
  uint32_t reference = 0;
  uint32_t run = 0;
  bool groupPending = false;
  bool guardSeen = false, guardMixed = false;
  uint32_t guardRegister = 0;
  for (ScMachineInstr* prev = first; prev != fn.lastMachine && prev->next; prev = prev->next) {
    ScMachineInstr* cur = prev->next;
    const uint32_t previousBlock = cur->blockIndex;
    const bool structural = cur->useCount != 0 || (prev->opcodeWord & kScFlowInstruction) ||
                            isCallOrReturnKind(cur->controlKind);
    const bool forced = forcedSplits && (cur->flags2 & 0x80000) && (!(cur->flags & 0x4) || cur->groupLeadCount != 0) &&
                        !groupPending && inBlock >= kScForcedSplitLength;
    const ScPredicateRef& guard = prev->predicates[kScInstrGuard];
    if ((guard.flags & 1) && guard.value != defaultGuard) {
      if (!guardSeen) {
        guardSeen = true;
        guardRegister = guard.value;
      } else if (guard.value != guardRegister) {
        guardMixed = true;
      }
    }
    if (structural || forced) {
      const uint32_t closed = fn.blockCount + kScFirstCodeBlock;
      ScBlock& block = fn.blocks[closed];
      block.lastMachineInstr = prev;
      block.controlKind = prev->controlKind;
      block.flags = (block.flags & ~(kScBlockLastFlagA1 | kScBlockLastFlagB5)) | (prev->flags2 & 0x20 ? kScBlockLastFlagB5 : 0) |
                    (prev->flags & 0x2 ? kScBlockLastFlagA1 : 0) | (guardMixed ? kScBlockMixed : 0);
      block.forcedSplitRun = run;
      ++fn.blockCount;
      if (closed + 1 >= fn.blockCapacity && growBlocks(state, fn, kScBlockGrowth) != kScOk) return kScOutOfMemory;
      ScBlock& next = fn.blocks[closed + 1];
      scInitBlock(&next);
      next.firstMachineInstr = cur;
      if (isCallKind(cur->controlKind)) {
        scAddBlockEdge(state, function, static_cast<uint32_t>(cur->targetBlock), closed + 1, previousBlock);
        if (firstBuild && function != 0) {
          const ScMachineInstr* second = cur->next ? cur->next->next : nullptr;
          if (second && second->opcodeWord == kScReturnWord)
            cur->flags2 |= 0x40;
          else
            cur->flags2 &= ~0x40u;
        }
      }
      run = forced && !structural ? run + 1 : 0;
      inBlock = 0;
      guardSeen = guardMixed = false;
      groupPending = false;
      reference = previousBlock;
      referenceSet = true;
    } else if (!referenceSet) {
      reference = previousBlock;
      referenceSet = true;
    }
    if (previousBlock != reference) fn.blocks[fn.blockCount + kScFirstCodeBlock].flags |= kScBlockMixed;
    cur->functionIndex = function;
    cur->blockIndex = fn.blockCount + kScFirstCodeBlock;
    if (forcedSplits) {
      if (cur->opcodeWord == kScGroupWord) groupPending = cur->pendingCount != 0;
      if ((cur->opcodeWord & 0x40000000) && (cur->flags & 0x100000) && cur->linkedGroup) {
        --cur->linkedGroup->pendingCount;
        groupPending = cur->linkedGroup->pendingCount != 0;
      }
    }
    ++inBlock;
  }
  // 5. The final block.
  const uint32_t last = fn.blockCount + kScFirstCodeBlock;
  ScBlock& block = fn.blocks[last];
  block.lastMachineInstr = fn.lastMachine;
  block.controlKind = fn.lastMachine->controlKind;
  block.flags = (block.flags & ~kScBlockLastFlagB5) | (fn.lastMachine->flags2 & 0x20 ? kScBlockLastFlagB5 : 0);
  block.forcedSplitRun = run;
  ++fn.blockCount;
  if (last + 1 >= fn.blockCapacity && growBlocks(state, fn, 1) != kScOk) return kScOutOfMemory;
  // 6. Jump targets name the block their target instruction begins.
  for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) {
    if (!m->linkTarget || isCallOrReturnKind(m->controlKind)) continue;
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      if (fn.blocks[b].firstMachineInstr == m->linkTarget) {
        m->targetBlock = static_cast<int32_t>(b);
        break;
      }
    }
  }
  fn.flags |= kScFunctionMachineBlocks;
  return kScOk;
}

void scAddSuccessor(uint32_t function, ScCompileState* state, int32_t from, int32_t to, uint32_t slot) {
  ScFunction& fn = state->functions[function];
  if (!valid(fn, from) || !valid(fn, to)) return;
  fn.blocks[from].successors[slot] = to;
  int32_t* preds = fn.blocks[to].predecessors;
  for (uint32_t i = 0; i < kScBlockPredecessors; ++i) {
    if (preds[i] == -1) {
      preds[i] = from;
      return;
    }
  }
  preds[0] = from;  // a full list: the oldest entry gives way
}

void scRemoveEntryExitEdge(uint32_t function, ScCompileState* state) {
  ScFunction& fn = state->functions[function];
  if (!valid(fn, kScEntryBlock) || !valid(fn, kScExitBlock)) return;
  fn.blocks[kScEntryBlock].successors[1] = -1;
  for (int32_t& p : fn.blocks[kScExitBlock].predecessors) {
    if (p == static_cast<int32_t>(kScEntryBlock)) {
      p = -1;
      return;
    }
  }
}

int32_t scLoopExitBlock(const ScBlock& header) {
  const ScMachineInstr* m = header.lastMachineInstr;
  return m && m->linkTarget ? m->targetBlock : -1;
}

namespace {

// A loop end of predicated code: it repeats while its predicate holds,
// jumping back to the loop instruction that stayed (a two-way block).
bool predicatedEnd(const ScBlock& block) {
  const ScMachineInstr* m = block.lastMachineInstr;
  return block.controlKind == kScKindTwoWayB && m && m->opcodeWord == kPredicatedLoopEndWord;
}

// Does the block end the loop headed by `header` (its end jumps back there)?
bool endOf(const ScBlock& block, int32_t header) {
  const ScMachineInstr* m = block.lastMachineInstr;
  return (block.controlKind == kScKindEndLoop || block.controlKind == kScKindEndRep || predicatedEnd(block)) && m &&
         m->linkTarget && m->targetBlock == header;
}
}  // namespace

int32_t scBuildBlockGraph(ScCompileState* state, uint32_t function) {
  ScFunction& fn = state->functions[function];
  if (!fn.firstMachine) return kScOk;
  scAddSuccessor(function, state, kScEntryBlock, kScFirstCodeBlock, 0);
  // The loop headers around the current block; the entry block at the bottom.
  void* memory = nullptr;
  if (scAllocMemory((fn.blockCount + 1) * sizeof(int32_t), &memory, state->options) != kScOk) return kScOutOfMemory;
  int32_t* stack = static_cast<int32_t*>(memory);
  uint32_t top = 0;
  stack[0] = kScEntryBlock;
  fn.loopCount = 0;
  fn.maxLoopDepth = 0;
  for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
    ScBlock& block = fn.blocks[b];
    // A loop whose end went with the unreachable code after its body (the
    // body always leaves it) closes where its exit lands, unless that is
    // its own end: the code there runs after the loop, not in it.
    while (top > 0 && scLoopExitBlock(fn.blocks[stack[top]]) == b && !endOf(block, stack[top])) --top;
    const int32_t h = stack[top];
    block.loopDepth = top;
    block.nestSibling = fn.blocks[h].nestChildHead;
    fn.blocks[h].nestChildHead = b;
    block.loopHeader = h;
    block.pairedBlock = -1;
    const uint32_t kind = block.controlKind;
    const ScMachineInstr* last = block.lastMachineInstr;
    if (last && last->linkTarget && !isCallOrReturnKind(kind)) {
      switch (kind) {
        case kScKindIf: case kScKindIfConstants: case kScKindIfCompare: case kScKindIfLowered: case kScKindLoop:
        case kScKindRep: case kScKindSwitch: case kScKindTwoWayA: case kScKindTwoWayB:
          scAddSuccessor(function, state, b, b + 1, 0);
          scAddSuccessor(function, state, b, last->targetBlock, 1);
          break;
        default:
          scAddSuccessor(function, state, b, last->targetBlock, 0);
          break;
      }
      if (kind == kScKindLoop || kind == kScKindRep) {
        stack[++top] = b;
        ++fn.loopCount;
        if (top > fn.maxLoopDepth) fn.maxLoopDepth = top;
      } else if ((kind == kScKindEndLoop || kind == kScKindEndRep || (top > 0 && endOf(block, stack[top]))) &&
                 top > 0) {
        fn.blocks[stack[top--]].pairedBlock = b;
      } else if (kind == kScKindBreak) {
        fn.blocks[stack[top]].flags |= kScBlockLoopBreaks;
      }
    } else if (kind == kScKindReturn) {
      if (!valid(fn, b + 1)) {
        scAddSuccessor(function, state, b, kScExitBlock, 0);
      } else {
        int32_t lastBlock = b + 1;
        while (valid(fn, lastBlock + 1)) ++lastBlock;
        const ScBlock& end = fn.blocks[lastBlock];
        const bool single = end.firstMachineInstr && end.firstMachineInstr == end.lastMachineInstr;
        scAddSuccessor(function, state, b, end.controlKind == kScKindEnd && single ? lastBlock : kScExitBlock, 0);
      }
    } else {
      scAddSuccessor(function, state, b, b + 1, 0);
    }
  }
  scFreeMemory(&memory, state->options);
  for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
    if (fn.blocks[b].successors[0] == -1 && fn.blocks[b].successors[1] == -1) {
      scAddSuccessor(function, state, b, kScExitBlock, 0);
      break;
    }
  }
  scRemoveUnreachableBlocks(state, function);
  return kScOk;
}

void scRemoveUnreachableBlocks(ScCompileState* state, uint32_t function) {
  ScFunction& fn = state->functions[function];
  for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) fn.blocks[b].flags &= ~kScBlockVisited;
  scMarkSuccessors(state, function, kScFirstCodeBlock);
  for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
    ScBlock& block = fn.blocks[b];
    if (block.flags & kScBlockVisited) continue;
    block.flags |= kScBlockRemoved;
    if ((block.controlKind == kScKindEndLoop || block.controlKind == kScKindEndRep) && state->workspace)
      state->workspace->blockCollapse = 0;
    if (isCallKind(block.controlKind) && block.firstMachineInstr && state->workspace) {
      const uint32_t callee = static_cast<uint32_t>(block.firstMachineInstr->targetBlock);
      for (int32_t e = fn.calleesHead; e != -1; e = state->workspace->callEdges[e].next) {
        ScCallEdge& edge = state->workspace->callEdges[e];
        if (edge.otherFunction == callee && edge.previousCallBlock == b) {
          edge.dead = 1;
          break;
        }
      }
    }
    for (int32_t s : block.successors) {
      if (!valid(fn, s)) continue;
      for (int32_t& p : fn.blocks[s].predecessors)
        if (p == b) p = -1;
    }
    while (block.firstMachineInstr) scRemoveMachineInstr(function, block.firstMachineInstr, state, b);
  }
}

void scRetargetJumps(ScCompileState* state) {
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    ScFunction& fn = state->functions[f];
    for (ScMachineInstr* m = fn.firstMachine; m; m = m == fn.lastMachine ? nullptr : m->next) m->useCount = 0;
  }
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    ScFunction& fn = state->functions[f];
    for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
      ScBlock& block = fn.blocks[b];
      if (!(block.flags & kScBlockRemoved)) {
        for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
          if (!(m->opcodeWord & kScFlowInstruction) || isCallOrReturnKind(m->controlKind)) continue;
          if (m->opcodeWord == kScJumpWord && m->conditionCode == 0) continue;
          if (m->targetBlock < 0 || static_cast<uint32_t>(m->targetBlock) >= fn.blockCapacity) continue;
          m->linkTarget = fn.blocks[m->targetBlock].firstMachineInstr;
          if (m->linkTarget) ++m->linkTarget->useCount;
        }
      }
      block.flags &= ~kScBlockValid;
    }
  }
}

void scResetBlockCounters(ScCompileState* state) {
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    ScFunction& fn = state->functions[f];
    fn.walkMark = 0;
    for (int32_t b = kScFirstCodeBlock; valid(fn, b); ++b) {
      ScBlock& block = fn.blocks[b];
      block.flags &= ~kScBlockVisited;
      if (block.flags & kScBlockRemoved) continue;
      for (ScMachineInstr* m = block.firstMachineInstr; m; m = m == block.lastMachineInstr ? nullptr : m->next) {
        ScPredicateRef& guard = m->predicates[kScInstrGuard];
        if (!(guard.flags & 1)) continue;
        guard.flags &= ~1u;
        for (uint32_t slot = 0; slot < kScGuardSlots; ++slot) {
          if (m->predicates[slot].flags & 1) {
            m->predicates[slot].value = guard.value;
            m->predicates[slot].negate = guard.negate;
            break;
          }
        }
      }
    }
  }
}

// ---- walks ----

namespace {

void list(ScBlockVisit* out, uint32_t* count, int32_t b) {
  if (!out) return;
  out[*count].block = static_cast<uint32_t>(b);
  ++*count;
}

bool enter(ScFunction& fn, int32_t b) {
  if (!valid(fn, b) || (fn.blocks[b].flags & kScBlockVisited)) return false;
  fn.blocks[b].flags |= kScBlockVisited;
  return true;
}

void preorder(ScFunction& fn, int32_t b, ScBlockVisit* out, uint32_t* count) {
  if (!enter(fn, b)) return;
  list(out, count, b);
  for (int32_t s : fn.blocks[b].successors) preorder(fn, s, out, count);
}

void postorder(ScFunction& fn, int32_t b, ScBlockVisit* out, uint32_t* count) {
  if (!enter(fn, b)) return;
  for (int32_t s : fn.blocks[b].successors) postorder(fn, s, out, count);
  list(out, count, b);
}

void predecessorsPreorder(ScFunction& fn, int32_t b, ScBlockVisit* out, uint32_t* count) {
  if (!enter(fn, b)) return;
  list(out, count, b);
  for (int32_t p : fn.blocks[b].predecessors) predecessorsPreorder(fn, p, out, count);
}

}  // namespace

void scCollectReachableBlocks(ScCompileState* state, uint32_t function, int32_t start, ScBlockVisit* out,
                              uint32_t* count) {
  preorder(state->functions[function], start, out, count);
}

void scCollectBlocksPreorder(ScCompileState* state, uint32_t function, int32_t start, ScBlockVisit* out,
                             uint32_t* count, uint32_t, uint32_t) {
  preorder(state->functions[function], start, out, count);
}

void scVisitSuccessors(ScCompileState* state, uint32_t function, int32_t start, ScBlockVisit* out, uint32_t* count) {
  postorder(state->functions[function], start, out, count);
}

void scCollectPredecessorBlocks(ScCompileState* state, uint32_t function, int32_t start, ScBlockVisit* out,
                                uint32_t* count) {
  predecessorsPreorder(state->functions[function], start, out, count);
}

void scMarkSuccessors(ScCompileState* state, uint32_t function, int32_t start) {
  uint32_t none = 0;
  preorder(state->functions[function], start, nullptr, &none);
}

}  // namespace zticd
