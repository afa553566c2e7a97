// Source-level arithmetic rewrites.
#include "compiler/input/sc_source_rewrites.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/input/sc_source_reassociation.h"

namespace zticd {

namespace {

// Source instructions are rewritten in place: a division by a square root becomes a multiply by
// the reciprocal root from major version 4 up, while versions 1 to 3 have NRM and SUB expanded
// before like operations are regrouped. The passes walk the program through one block visitor,
// which keeps the workspace's loop depth current. The test for later reads relies on that depth,
// since a value made in a loop may be read on the next pass, so it has to be asked during such a
// walk. A rewrite that drops or changes a value goes ahead just when that test answers 0.
constexpr uint32_t kIdAdd = 2, kIdSub = 3, kIdMul = 5, kIdRsq = 7, kIdDp3 = 8, kIdNrm = 36;
constexpr uint32_t kIdDiv = 142, kIdMul4 = 184, kIdRsq4 = 196, kIdSqrt = 203;
constexpr uint32_t kRelativeSlots = 5;  // source k's relative address at slot 5 + k
constexpr uint32_t kIdEndLoop = 29, kIdEndRep = 39, kIdEndLoop4 = 150;
constexpr uint32_t kKindEnd = 7, kKindEndRep = 9, kKindLoop = 6, kKindRep = 8;

// The major version sits in bits 8 to 15: a low half of 0x0300 gives 3, and 0x0401 gives 4.
uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }

// Bit 0 of operandFlags marks the result and bit 3 + k marks source k, so 0x9 is a result with
// source 0, and 0x19 (decimal 25) adds source 1.
bool present(const ScInstr* i, uint32_t k) { return (i->operandFlags >> (3 + k) & 1) != 0; }

bool secondResult(uint32_t id) { return id == 37 || id == 166 || id == 205 || id == 206 || id == 209 || id == 640; }

// The components of the register the instruction surely writes.
uint32_t overwritten(const ScInstr* i, uint32_t number, uint32_t type) {
  // A predicated write may not take place, so the old value can survive it and nothing counts as
  // overwritten.
  if (i->predicateFlags & 1) return 0;
  uint32_t written = 0;
  for (uint32_t r = 0; r < (secondResult(i->opcodeId) ? 2u : 1u); ++r) {
    const ScResultOperand& res = i->result[r];
    if (r == 0 && !(i->operandFlags & 1)) continue;
    // The register a relative write hits is unknown here, so it cannot end the life of a value.
    if (res.relative || res.registerNumber != number || res.registerType != type) continue;
    written |= res.writeMask & 15;
  }
  return written;
}

// Does a block of function 0 after `block` read the register?
bool laterBlockReads(const ScCompileState* s, uint32_t block, uint32_t components, uint32_t number, uint32_t type) {
  const ScFunction& fn = s->functions[0];
  for (uint32_t b = block + 1; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b)
    for (const ScInstr* i = fn.blocks[b].firstInstr; i; i = i->next) {
      // Writes on the way are not tracked: a block that refills the register before reading it
      // still gives true, which merely blocks a rewrite.
      if (scReadsRegister(i, components, number, type)) return true;
      if (i == fn.blocks[b].lastInstr) break;
    }
  return false;
}

// Calls `visit(block, function)` for every code block that is not removed,
// keeping the workspace's loop depth (cleared before, restored after).
template <typename Visit>
int32_t forEachBlock(ScCompileState* s, Visit visit) {
  ScWorkspace* ws = s->workspace;
  const uint32_t saved = ws->loopDepth;
  ws->loopDepth = 0;
  int32_t r = kScOk;
  for (uint32_t f = 0; f < s->functionCount && r == kScOk; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid) && r == kScOk;
         ++b) {
      ScBlock& block = fn.blocks[b];
      // A loop's begin block counts as inside it, the block its end begins
      // too.
      if (block.controlKind == kKindLoop || block.controlKind == kKindRep) ++ws->loopDepth;
      // A removed or empty block is not visited but still takes part in the depth count, so loop
      // begins and ends stay paired.
      if (!(block.flags & kScBlockRemoved) && block.firstInstr) r = visit(block, f);
      // A loop's end instruction begins the block after its body.
      const uint32_t first = block.firstInstr ? block.firstInstr->opcodeId : 0;
      const bool endsLoop = block.controlKind == kKindEnd || block.controlKind == kKindEndRep || first == kIdEndLoop ||
                            first == kIdEndRep || first == kIdEndLoop4;
      // The depth is unsigned; an unmatched end leaves it at 0 instead of wrapping round.
      if (endsLoop && ws->loopDepth > 0) --ws->loopDepth;
    }
  }
  // A failing visit also arrives here, as it just ends both loops through r.
  ws->loopDepth = saved;
  return r;
}

// Negation of a D3D9 source modifier for SUB; -1 where none exists.
int32_t negated(uint32_t modifier) {
  // The pairs work in both directions. In a - (-b) the modifier 1 becomes 0, giving a + b; 9, 10
  // and 13 have no partner, and their SUB stays.
  switch (modifier) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    case 4: return 5;
    case 5: return 4;
    case 6: return 14;
    case 14: return 6;
    case 7: return 8;
    case 8: return 7;
    case 11: return 12;
    case 12: return 11;
    default: return -1;
  }
}

// A new instruction before `at`, in its function and block; null when out
// of memory.
ScInstr* insertBefore(ScCompileState* s, ScInstr* at) {
  ScInstr* cursor = at;
  if (scInsertInstr(nullptr, s, &cursor, 1) != kScOk) return nullptr;
  cursor->functionIndex = at->functionIndex;
  cursor->blockIndex = at->blockIndex;
  cursor->programKind = at->programKind;
  ScFunction& fn = s->functions[at->functionIndex];
  // Block and function walks start at firstInstr, so a new head must be recorded or they would
  // skip it. The last instruction cannot change, as the insertion is in front of `at`.
  if (fn.firstInstr == at) fn.firstInstr = cursor;
  if (fn.blocks && fn.blocks[at->blockIndex].firstInstr == at) fn.blocks[at->blockIndex].firstInstr = cursor;
  return cursor;
}

void temporaryResult(ScInstr* i, uint32_t number, uint32_t mask) {
  i->result[0] = ScResultOperand{};
  i->result[0].registerNumber = number;
  i->result[0].registerType = 0;
  i->result[0].writeMask = mask;
}

// Clearing the operand leaves every selector at 0, which reads .xxxx, with no modifier or relative
// flag.
void readTemporaryX(ScOperand* op, uint32_t number) {
  *op = ScOperand{};
  op->registerNumber = number;
  op->registerType = 0;
}

// Normalises by way of the reciprocal length: for s = (3, 4, 0) the DP3 gives 25, the RSQ 0.2 and
// the MUL (0.6, 0.8, 0). Both insertions go directly before the NRM, so the one made first also
// runs first. The NRM record itself becomes the MUL and keeps its result and source 0.
int32_t expandNrm(ScCompileState* s, ScInstr* nrm) {
  const uint32_t h = scNewTempRegister(s);
  const uint32_t m = scNewTempRegister(s);
  ScInstr* dp = insertBefore(s, nrm);
  if (!dp) return kScOutOfMemory;
  ScInstr* rsq = insertBefore(s, nrm);
  if (!rsq) return kScOutOfMemory;
  // DP3 m.x, s, s
  dp->opcodeId = kIdDp3;
  dp->operandFlags = 0x19;
  temporaryResult(dp, m, 1);
  for (uint32_t k = 0; k < 2; ++k) {
    dp->operands[k] = nrm->operands[0];
    dp->operands[k].modifier = 0;
    // Each copy of the source needs its own relative address, in slots 5 and 6.
    dp->operands[kRelativeSlots + k] = nrm->operands[kRelativeSlots];
  }
  // RSQ h.x, m.x
  rsq->opcodeId = kIdRsq;
  rsq->operandFlags = 0x9;
  temporaryResult(rsq, h, 1);
  readTemporaryX(&rsq->operands[0], m);
  // MUL d, s, h.xxxx
  nrm->opcodeId = kIdMul;
  nrm->operandFlags = 25;
  readTemporaryX(&nrm->operands[1], h);
  nrm->operands[kRelativeSlots + 1] = ScOperand{};
  return kScOk;
}

}  // namespace

// Does source k read the register in one of the components? Every
// selector counts, and a relatively addressed source of the type reads it
// all.
bool scSourceReadsRegister(const ScInstr* i, uint32_t k, uint32_t components, uint32_t number, uint32_t type) {
  if (!(i->operandFlags >> (3 + k) & 1)) return false;
  const ScOperand& op = i->operands[k];
  if (op.registerType != type) return false;
  // The index is known only at run time, so any register of the type may be the one read.
  if (op.flags & kScOperandRelative) return true;
  return op.registerNumber == number && (scOperandSwizzleMask(op) & components);
}

// Does the instruction read the register in one of the components?
bool scReadsRegister(const ScInstr* i, uint32_t components, uint32_t number, uint32_t type) {
  for (uint32_t k = 0; k < 5; ++k)
    if (scSourceReadsRegister(i, k, components, number, type)) return true;
  return false;
}


// Answers 0 for no read, 1 for a read found and 255 for undecided; callers compare with 0, so
// undecided counts as read. Reads by `instr` itself are not looked at, but its writes are. With xy
// asked for, an instruction that overwrites x leaves only y pending.
uint32_t scIsReadLater(const ScInstr* instr, uint32_t components, const ScCompileState* s, const ScInstr* blockEnd,
                       uint32_t number, uint32_t type) {
  uint32_t pending = components & ~overwritten(instr, number, type) & 15;
  if (pending == 0) return 0;
  if (instr != blockEnd)
    for (const ScInstr* i = instr->next; i; i = i->next) {
      if (scReadsRegister(i, pending, number, type)) return 1;
      pending &= ~overwritten(i, number, type);
      if (pending == 0) return 0;
      if (i == blockEnd) break;
    }
  // With several functions or inside a loop, control may reach readers that do not lie further on
  // in the list.
  if (s->functionCount > 1 || s->workspace->loopDepth > 0) return 255;
  const ScFunction& fn = s->functions[0];
  if (fn.blockCount <= 1) return 0;
  return laterBlockReads(s, instr->blockIndex, pending, number, type) ? 1 : 0;
}

// Wraps a plain function pointer for the block visitor; the first result other than kScOk stops
// the walk and is returned.
int32_t scForEachSourceBlock(ScCompileState* s, int32_t (*visit)(ScCompileState*, ScBlock*, void*), void* context) {
  return forEachBlock(s, [s, visit, context](ScBlock& block, uint32_t) { return visit(s, &block, context); });
}

int32_t scRewriteSqrtDiv(ScCompileState* s) {
  if (majorModel(s) < 4) return kScOk;
  return forEachBlock(s, [s](ScBlock& block, uint32_t) -> int32_t {
    for (ScInstr* sq = block.firstInstr; sq; sq = sq->next) {
      if (sq->opcodeId == kIdSqrt && (sq->operandFlags & 1) && !sq->result[0].relative && !(sq->predicateFlags & 1)) {
        const ScResultOperand& r = sq->result[0];
        const uint32_t mask = r.writeMask & 15;
        // Looks for the first instruction that touches the root; only a DIV using it as divisor
        // can pair with it.
        for (ScInstr* i = sq; i != block.lastInstr && i->next;) {
          i = i->next;
          const ScOperand& divisor = i->operands[1];
          // The DIV must read exactly the components the root wrote, must not also use them as
          // dividend, and must be their last reader, because the register will hold the reciprocal
          // from here on.
          if (i->opcodeId == kIdDiv && present(i, 1) && divisor.registerNumber == r.registerNumber &&
              divisor.registerType == r.registerType && !(divisor.flags & kScOperandRelative) &&
              scMaskedSwizzleMask(divisor.selector, i->result[0].writeMask) == mask &&
              !scSourceReadsRegister(i, 0, mask, r.registerNumber, r.registerType) &&
              scIsReadLater(i, mask, s, block.lastInstr, r.registerNumber, r.registerType) == 0) {
            // Changing the two ids is enough, as the operands already fit: 8 / sqrt(16) = 2
            // becomes 8 * 0.25 = 2.
            sq->opcodeId = kIdRsq4;
            i->opcodeId = kIdMul4;
            break;
          }
          // Another reader still needs the plain root, and after a write the register may no
          // longer hold it, so the search ends.
          if (scReadsRegister(i, mask, r.registerNumber, r.registerType) ||
              (overwritten(i, r.registerNumber, r.registerType) & mask) ||
              (i->result[0].relative && i->result[0].registerType == r.registerType))
            break;
        }
      }
      if (sq == block.lastInstr) break;
    }
    return kScOk;
  });
}

int32_t scExpandNrmAndSub(ScCompileState* s) {
  return forEachBlock(s, [s](ScBlock& block, uint32_t) -> int32_t {
    for (ScInstr* i = block.firstInstr; i; i = i->next) {
      const bool last = i == block.lastInstr;
      if (i->opcodeId == kIdNrm && (i->operandFlags & 0x9) == 0x9) {
        // The NRM record stays in the list as the MUL, so `last` and the step to the next
        // instruction remain valid.
        if (expandNrm(s, i) != kScOk) return kScOutOfMemory;
      } else if (i->opcodeId == kIdSub && present(i, 1)) {
        const int32_t n = negated(i->operands[1].modifier);
        if (n >= 0) {
          i->opcodeId = kIdAdd;
          i->operands[1].modifier = static_cast<uint32_t>(n);
        }
      }
      if (last) break;
    }
    return kScOk;
  });
}

int32_t scRewriteTwoSourceOps(ScCompileState* s) {
  if (s->kind == kScKindGeometry) return kScOk;
  const uint32_t major = majorModel(s);
  // This comes before the regrouping so that the ADDs and MULs it produces can take part in it.
  if (major >= 1 && major <= 3 && scExpandNrmAndSub(s) != kScOk) return kScOutOfMemory;
  return scForEachSourceBlock(
      s, [](ScCompileState* state, ScBlock* block, void*) { return scReassociateInBlock(state, block); }, nullptr);
}

}  // namespace zticd
