// Entry-test removal of counted loops (see the header). A loop's first
// block holds its loop instruction L alone, a jump that leaves when the
// counter reached the count; the paired block ends with the loop's end X,
// a jump back to L. When the count is known positive (or the loop is a
// remainder loop of the unrolling, which runs at least once), the body is
// entered without the test and X repeats it while the counter is below the
// count (condition 4).
#include "compiler/optimise/sc_bottom_tested_loops.h"

#include "compiler/ir/sc_blocks.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_loop_unroll.h"
#include "compiler/ir/sc_memory.h"

namespace zticd {

namespace {

constexpr uint32_t kWordPredicatedLoopEnd = 0x81021C00;
constexpr uint32_t kWordLiteralLoad = 0x80211F80;
constexpr uint32_t kWordCompare = 0x82870920;
constexpr uint32_t kWordPredicateAnd = 0x828F0B40;
constexpr uint32_t kWordPredicateNor = 0x828F0B00;
constexpr uint32_t kConditionLess = 4;
constexpr uint32_t kPredicateKind = 1;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kFlagMadeHere = 0x1;           // flag word A
constexpr uint32_t kFlagBKeepsEntryTest = 0x10000;  // flag word B of a loop end

bool validBlock(const ScFunction& fn, int32_t b) {
  return b >= 0 && static_cast<uint32_t>(b) < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid);
}

// Empties the first predecessor slot of `block` that holds `who`.
void dropPredecessor(ScBlock& block, int32_t who) {
  for (int32_t& p : block.predecessors) {
    if (p == who) {
      p = -1;
      return;
    }
  }
}

bool modelFourOrAbove(const ScCompileState* s) { return (s->version >> 8 & 0xFF) >= 4; }

// A new instruction before *at writing predicate register `code`.
int32_t insertPredicateOp(ScCompileState* s, ScMachineInstr* at, uint32_t word, uint32_t code, uint32_t mask,
                          ScMachineInstr** out) {
  ScMachineInstr* cursor = at;
  if (scInsertMachineInstrInBlock(s, &cursor, 1) != kScOk) return kScOutOfMemory;
  cursor->opcodeWord = word;
  cursor->result.registerCode = code;
  cursor->result.kind = kPredicateKind;
  cursor->result.writeMask = mask;
  *out = cursor;
  return kScOk;
}

void readPredicate(ScMachineOperand* op, uint32_t code) {
  op->registerCode = code;
  op->kind = kPredicateKind;
}

// A predicated loop end repeats while its predicate holds: the test goes
// into predicate 0x840, cleared first and set by the loop's comparison
// where both the loop's own guard and the end's predicate hold. The end
// may read its predicate negated (a loop in an else arm repeats while the
// then arm's class is clear): the comparison's guard takes the negation,
// and the end then reads 0x840 as it is.
int32_t rewritePredicatedEnd(ScCompileState* s, ScMachineInstr* L, ScMachineInstr* X, int32_t k) {
  const uint32_t mask = s->kind == kScKindGeometry ? 15u : 0u;
  ScMachineInstr* zero = nullptr;
  if (insertPredicateOp(s, X, kWordLiteralLoad, kScLoopTestPredicate, mask, &zero) != kScOk) return kScOutOfMemory;
  zero->flags |= kFlagMadeHere;
  zero->sources[0].kind = kLiteralKind;
  zero->sources[0].registerCode = 0;
  ScMachineInstr* compare = nullptr;
  if (insertPredicateOp(s, X, kWordCompare, kScLoopTestPredicate, mask, &compare) != kScOk) return kScOutOfMemory;
  compare->conditionCode = kConditionLess;
  compare->sources[0] = L->sources[0];
  compare->sources[1] = L->sources[1];
  for (uint32_t i = 0; i <= kScInstrGuard; ++i) compare->predicates[i] = L->predicates[i];
  compare->constantPosition = L->constantPosition;
  const uint32_t endPredicate = X->sources[0].registerCode;
  const bool endNegated = X->sources[0].modifier != 0;
  ScPredicateRef& guard = compare->predicates[kScInstrGuard];
  if (guard.flags & 1) {
    // 0x841 = guard AND end, each side as it is read; the complement of a
    // side is a NOR of it with itself first, and of both sides a NOR of
    // the two.
    ScMachineInstr* both = nullptr;
    const bool guardNegated = guard.negate != 0;
    const uint32_t word = guardNegated && endNegated ? kWordPredicateNor : kWordPredicateAnd;
    if (insertPredicateOp(s, compare, word, kScLoopGuardPredicate, mask, &both) != kScOk) return kScOutOfMemory;
    readPredicate(&both->sources[0], guard.value);
    readPredicate(&both->sources[1], endPredicate);
    if (guardNegated != endNegated) {
      ScMachineInstr* complement = nullptr;
      if (insertPredicateOp(s, both, kWordPredicateNor, kScLoopGuardPredicate, mask, &complement) != kScOk)
        return kScOutOfMemory;
      const uint32_t negated = guardNegated ? guard.value : endPredicate;
      readPredicate(&complement->sources[0], negated);
      readPredicate(&complement->sources[1], negated);
      both->sources[guardNegated ? 0 : 1].registerCode = kScLoopGuardPredicate;
    }
    guard.value = kScLoopGuardPredicate;
    guard.negate = 0;
  } else {
    guard.value = endPredicate;
    guard.flags |= 1;
    guard.negate = endNegated ? 1 : 0;
  }
  X->sources[0].registerCode = kScLoopTestPredicate;
  X->sources[0].modifier = 0;
  X->targetBlock = k;
  return kScOk;
}

// One loop whose first block is j; 1 when the rest of the program is to be
// left alone, else 0 (or the failure code).
int32_t collapseLoop(ScCompileState* s, uint32_t f, int32_t j) {
  ScFunction& fn = s->functions[f];
  ScBlock& J = fn.blocks[j];
  if ((J.flags & kScBlockRemoved) || J.pairedBlock < 0) return 0;
  if (J.firstMachineInstr != J.lastMachineInstr) return 1;
  if (modelFourOrAbove(s)) return 0;
  ScMachineInstr* const L = J.firstMachineInstr;
  if (!L || !validBlock(fn, J.pairedBlock)) return 0;
  if (!(L->flags & kScUnrolledLoopFlag)) {
    uint32_t values[4] = {};
    if (!scReadLoopConstant(s, L, values) || static_cast<int32_t>(values[0]) <= 0) return 0;
  }
  // The body's first block with instructions; the empty ones before it are
  // skipped.
  int32_t k = J.successors[0];
  if (!validBlock(fn, k)) return 0;
  const int32_t first = k;
  while (validBlock(fn, k) && k != J.pairedBlock && !fn.blocks[k].firstMachineInstr) {
    fn.blocks[k].flags |= kScBlockRemoved;
    ++k;
  }
  if (!validBlock(fn, k) || !fn.blocks[k].firstMachineInstr) return 0;
  if (k != first) {
    J.successors[0] = -1;
    for (int32_t& p : fn.blocks[k].predecessors) {
      if (p != -1) {
        p = -1;
        break;
      }
    }
    scAddSuccessor(f, s, j, k, 0);
  }
  const int32_t e = J.successors[1];
  const int32_t x = J.pairedBlock;
  ScMachineInstr* const X = fn.blocks[x].lastMachineInstr;
  if (!X || (X->flags2 & kFlagBKeepsEntryTest)) return 0;
  scRemoveMachineInstr(f, L, s, static_cast<uint32_t>(j));
  ScBlock& K = fn.blocks[k];
  dropPredecessor(K, j);
  // The blocks before the loop lead into the body.
  for (int32_t l = kScFirstCodeBlock; l < j; ++l) {
    ScBlock& B = fn.blocks[l];
    if (!(B.flags & kScBlockValid) || (B.flags & kScBlockRemoved)) continue;
    if (B.controlKind == kScKindCall || B.controlKind == kScKindCallIf || B.controlKind == kScKindReturn) continue;
    for (uint32_t slot = 0; slot < 2; ++slot) {
      if (B.successors[slot] != j) continue;
      B.successors[slot] = -1;
      scAddSuccessor(f, s, l, k, slot);
    }
    if (B.lastMachineInstr && B.lastMachineInstr->targetBlock == j) {
      B.lastMachineInstr->targetBlock = k;
      B.lastMachineInstr->linkTarget = K.firstMachineInstr;
    }
  }
  ++K.firstMachineInstr->useCount;
  const bool predicated = X->opcodeWord == kWordPredicatedLoopEnd;
  if (!predicated) {
    scCopyMachineInstr(X, L);
    X->conditionCode = kConditionLess;
    X->targetBlock = k;
    X->linkTarget = K.firstMachineInstr;
  } else if (rewritePredicatedEnd(s, L, X, k) != kScOk) {
    return kScOutOfMemory;
  }
  // The end's block repeats the body (slot 0) or leaves to the exit (slot 1).
  ScBlock& P = fn.blocks[x];
  P.successors[0] = P.successors[1] = -1;
  scAddSuccessor(f, s, x, k, 0);
  // A predicated end leaves by falling through to the code after it. The
  // loop instruction's exit may lie further on: predicated code keeps the
  // exit of the structure around the loop (an if's end, past the else arm
  // that follows the loop), and the instruction that jumped there is gone.
  int32_t leave = e;
  if (predicated) {
    leave = x + 1;
    while (validBlock(fn, leave) && (fn.blocks[leave].flags & kScBlockRemoved)) ++leave;
    if (!validBlock(fn, leave)) leave = e;
  }
  if (validBlock(fn, e)) dropPredecessor(fn.blocks[e], j);
  if (predicated && validBlock(fn, leave)) dropPredecessor(fn.blocks[leave], x);
  scAddSuccessor(f, s, x, leave, 1);
  X->controlKind = kScKindBottomTestedEnd;
  P.controlKind = kScKindBottomTestedEnd;
  J.flags |= kScBlockRemoved;
  return 0;
}

}  // namespace

int32_t scCollapseBlockRanges(ScCompileState* state) {
  if (!state->functions) return kScOk;
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    const ScFunction& fn = state->functions[f];
    if (!fn.blocks || !fn.firstMachine) continue;
    for (int32_t j = kScFirstCodeBlock; validBlock(fn, j); ++j) {
      const int32_t r = collapseLoop(state, f, j);
      if (r < 0) return r;
      if (r == 1) return kScOk;
    }
  }
  return kScOk;
}

}  // namespace zticd
