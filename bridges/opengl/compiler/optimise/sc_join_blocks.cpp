// Join-block duplication (see sc_join_blocks.h). Scalar form: a merge
// record names one register component, so its operands keep their
// definition in component 0 and the merge's version is version[0].
#include "compiler/optimise/sc_join_blocks.h"

#include <cstring>

#include "compiler/ir/sc_ir_lists.h"

namespace zticd {

namespace {

// Removes a join block k below a two-armed branch by copying its instructions into the arm that
// jumps to it and letting the arm that falls through absorb the originals. chooseArm and otherArm
// select the candidates, and scDuplicateJoinBlocks then runs the steps in a fixed order: drop the
// old merge uses, build merges for the values that k defines, copy, absorb, and point the new
// merges at both versions. The steps share the SSA form, and the old merge records stay readable
// after leaving k's list, because the copies and the absorbed instructions take their arm's value
// from them.
constexpr uint32_t kWsFlowChanged = 0x2;
constexpr uint32_t kUserMerge = 1;
constexpr uint32_t kUserInstr = 0;

// A scalarComponent of 0 gives one component and 3 gives four; values of 4 and above also give
// four.
uint32_t comps(const ScMachineInstr* m) { return m->scalarComponent < 4 ? m->scalarComponent + 1 : 4; }
bool writes(const ScMachineInstr* m) { return (m->opcodeWord & 0x10000) != 0; }
// Function 2, block 5 gives 0x20005. Block numbers must stay below 0x10000, or they would run into
// the function part.
uint32_t keyOf(uint32_t function, uint32_t block) { return function << 16 | block; }

// The successor is read before fn runs, so an instruction that fn places directly behind m is not
// visited. A block without a first instruction makes no calls.
template <typename Fn>
void forEachInBlock(const ScBlock& blk, Fn fn) {
  for (ScMachineInstr* m = blk.firstMachineInstr; m;) {
    ScMachineInstr* next = m == blk.lastMachineInstr ? nullptr : m->next;
    fn(m);
    m = next;
  }
}

bool inBlock(const ScMachineInstr* m, uint32_t f, uint32_t b) { return m->functionIndex == f && m->blockIndex == b; }

bool useInside(const ScSsaUse* u, uint32_t f, uint32_t k) {
  if (u->userKind == kUserMerge) {
    const auto* r = static_cast<const ScMergeRecord*>(u->user);
    return r->function == f && r->block == k;
  }
  return inBlock(static_cast<const ScMachineInstr*>(u->user), f, k);
}

// Outside k: a use by any merge record, or by an instruction of another block.
bool useOutside(const ScSsaUse* u, uint32_t f, uint32_t k) {
  // The two tests are not opposites: a merge record located in k itself counts as inside for
  // useInside and as outside here.
  return u->userKind == kUserMerge || !inBlock(static_cast<const ScMachineInstr*>(u->user), f, k);
}

// The result slot of d that writes register code `code`, or -1.
int32_t slotWriting(const ScMachineInstr* d, uint32_t code) {
  for (uint32_t i = 0; i < comps(d); ++i)
    if (!scSsaSkipResult(d, i) && scSsaComponentCode(d->result.registerCode, i) == code) return static_cast<int32_t>(i);
  return -1;
}

// Source slot (2, 0) can stand for something other than a third operand. With opcode bit 0x8000
// set it refers to the instruction's own result register, and in an indexed output write with
// flags2 bit 0x80 it maps to slot 0 of the definition.
bool implicitRead(const ScMachineInstr* x, uint32_t j, uint32_t c) {
  return j == 2 && c == 0 &&
         ((x->opcodeWord & 0x8000) || (scSsaIndexedOutputWrite(x) && (x->flags2 & 0x80)));
}

// The result slot of d that source slot (j, c) of x reads.
int32_t slotRead(const ScMachineInstr* x, uint32_t j, uint32_t c, const ScMachineInstr* d) {
  // The special slots come first because their register is not the one named in sources[j], and a
  // lookup by that code would find the wrong slot or none.
  if (implicitRead(x, j, c)) return (x->opcodeWord & 0x8000) ? slotWriting(d, x->result.registerCode) : 0;
  if (j == 0 && scSsaIndexedAccess(x)) return 0;
  return slotWriting(d, scSsaComponentCode(x->sources[j].registerCode, c));
}

// The value that a reference with a definition stands for, read as x's
// source slot (j, c).
ScSsaValue* refValue(ScSsaForm* form, const ScMachineInstr* x, uint32_t j, uint32_t c, const ScSsaRef& ref) {
  // A merge has a single value, while an instruction has one per component, so the slot must be
  // worked out from what x reads. The result is null when there is no definition or the definition
  // does not write that component.
  if (!ref.hasDef || !ref.def) return nullptr;
  if (ref.byMerge) return static_cast<ScMergeRecord*>(ref.def)->value;
  const auto* d = static_cast<const ScMachineInstr*>(ref.def);
  const ScSsaInstr* info = scSsaInstr(form, d);
  const int32_t k = slotRead(x, j, c, d);
  return info && k >= 0 ? info->values[k] : nullptr;
}

ScMergeOperand* operandKeyed(ScMergeRecord* r, uint32_t key) {
  for (ScMergeOperand* op = r->operands; op; op = op->next)
    if (op->key == key) return op;
  return nullptr;
}

void readThrough(ScSsaRef* ref, const ScSsaRef& from) {
  ref->version = from.version;
  ref->hasDef = from.hasDef;
  ref->byMerge = from.byMerge;
  ref->def = from.def;
}

// A jump (condition always) after `after` to block `target` of function f,
// landing on `landing`, which counts it.
int32_t appendJump(ScSsaForm* form, uint32_t f, uint32_t block, ScMachineInstr* after, int32_t target,
                   ScMachineInstr* landing, ScMachineInstr** out) {
  // The function's last pointer is moved here when needed, but the block's last pointer is left to
  // the caller. The landing's useCount goes up because the new jump now refers to it.
  ScCompileState* s = form->state;
  ScFunction& fn = s->functions[f];
  ScMachineInstr* cursor = after;
  if (scInsertMachineInstr(s, nullptr, &cursor, 0) != kScOk) return kScOutOfMemory;
  ScMachineInstr* jump = cursor;
  jump->opcodeWord = kScJumpWord;
  jump->conditionCode = 7;
  jump->controlKind = kScKindElse;
  jump->targetBlock = target;
  jump->functionIndex = f;
  jump->blockIndex = block;
  jump->linkTarget = landing;
  if (landing) ++landing->useCount;
  if (fn.lastMachine == after) fn.lastMachine = jump;
  ScSsaInstr* info = scGrowSsaInstr(form, jump);
  if (!info) return kScOutOfMemory;
  std::memset(info, 0, sizeof *info);
  if (!(info->values[0] = scNewSsaValue(form, 0, 0, jump))) return kScOutOfMemory;
  *out = jump;
  return kScOk;
}

// Chooses the arm whose merge operands bring the constant 0 that k's merges
// hide; -1 when none.
int32_t chooseArm(ScSsaForm* form, uint32_t j, uint32_t k) {
  // An arm qualifies when at least one of k's undecided merges receives constant 0 from it and
  // none of the merges examined speaks against it. If it brings 0 to one merge and 5 to the next,
  // it is rejected; 0 to both is accepted. The first qualifying predecessor wins.
  const ScFunction& fn = form->state->functions[j];
  const ScBlock& kb = fn.blocks[k];
  const uint32_t slots = fn.blockCount + 2 < kScBlockPredecessors ? fn.blockCount + 2 : kScBlockPredecessors;
  for (uint32_t f = 0; f < slots; ++f) {
    const int32_t g = kb.predecessors[f];
    if (g < 0) return -1;
    bool found = false, rejected = false;
    for (ScMergeRecord* h = form->blocks[j][k].merges; h && !rejected; h = h->next) {
      ScMergeOperand* op = operandKeyed(h, keyOf(j, static_cast<uint32_t>(g)));
      if (!op) continue;
      bool usedInside = false;
      for (const ScSsaUse* u = h->value ? h->value->uses : nullptr; u && !usedInside; u = u->next)
        usedInside = useInside(u, j, k);
      // A merge that nothing in k reads rules the arm out, whatever value the arm brings.
      if (!usedInside) {
        rejected = true;
        break;
      }
      if (!op->comp[0].hasDef) break;
      // h->value cannot be null here, since usedInside became true through its use list. Merges
      // already known to be constant or uniform neither qualify nor reject the arm.
      if (h->value->state == kScLatticeConstant || h->value->state == kScLatticeUniform) continue;
      found = true;
      const ScSsaValue* v = op->comp[0].byMerge ? nullptr : scOperandValue(form, h, op, 0);
      if (!v || v->state != kScLatticeConstant || v->value != 0) rejected = true;
    }
    if (found && !rejected) return g;
  }
  return -1;
}

// scDuplicateJoinBlocks sets the visited flag on a block it has rewritten, so such a block is not
// picked again as a join or as an arm.
bool usable(const ScBlock& b) { return (b.flags & kScBlockValid) && !(b.flags & (kScBlockRemoved | kScBlockVisited)); }

// The other arm of k when the two arms form a plain two-armed branch from
// one block into k; -1 otherwise.
int32_t otherArm(const ScFunction& fn, uint32_t k, int32_t col) {
  // The chosen arm must lead to k alone and have at most one predecessor, k must have exactly one
  // other predecessor, and that one must come from the same block p. With predecessors {4, 5} and
  // col 4 the answer is 5; with {4, 5, 6} there are two others and the answer is -1.
  const ScBlock& kb = fn.blocks[k];
  const ScBlock& cb = fn.blocks[col];
  if (cb.successors[0] != static_cast<int32_t>(k) || cb.successors[1] != -1) return -1;
  if (cb.predecessors[0] >= 0 && cb.predecessors[1] >= 0) return -1;
  const int32_t p = cb.predecessors[0];
  int32_t o = -1;
  uint32_t others = 0;
  for (uint32_t i = 0; i < kScBlockPredecessors && kb.predecessors[i] >= 0; ++i)
    if (kb.predecessors[i] != col) {
      if (o < 0) o = kb.predecessors[i];
      ++others;
    }
  if (others != 1) return -1;
  const ScBlock& ob = fn.blocks[o];
  if (ob.successors[1] >= 0) return -1;
  // When col has no predecessor, p is negative and any predecessor of the other arm rejects the
  // pair.
  for (uint32_t i = 0; i < kScBlockPredecessors && ob.predecessors[i] >= 0; ++i)
    if (p < 0 || ob.predecessors[i] != p) return -1;
  return o;
}

}  // namespace

// Takes k's merges out of the use lists of the values defined in arm b. Those merges are about to
// be replaced, and the copy and absorb steps enter the real readers in their place.
void scDropMergeUses(ScSsaForm* form, uint32_t j, uint32_t b, uint32_t k) {
  forEachInBlock(form->state->functions[j].blocks[b], [&](ScMachineInstr* m) {
    const ScSsaInstr* info = scSsaInstr(form, m);
    if (!info || !writes(m)) return;
    for (uint32_t i = 0; i < comps(m); ++i) {
      if (scSsaSkipResult(m, i) || !info->values[i]) continue;
      // Walks by the address of the link, so the head of the list needs no special case. After an
      // unlink the position stays, which lets adjacent matching uses go as well.
      for (ScSsaUse** at = &info->values[i]->uses; *at;) {
        ScSsaUse* u = *at;
        if (u->userKind == kUserMerge && useInside(u, j, k))
          *at = u->next;
        else
          at = &u->next;
      }
    }
  });
}

// For each component defined in k and used outside it, a merge with one operand per predecessor
// takes over the outside uses. It must run while k still holds its own instructions and before
// they are copied, since scCopyJoinBlock reads the use lists that are rewritten here.
int32_t scAddJoinMerges(ScSsaForm* form, uint32_t j, uint32_t k) {
  ScCompileState* s = form->state;
  const ScBlock& kb = s->functions[j].blocks[k];
  ScSsaBlock& sb = form->blocks[j][k];
  // Only the list head is cleared. Sources inside k still refer to the old records, and later
  // steps look up the arm operands through them.
  sb.merges = nullptr;
  if (kb.successors[0] == static_cast<int32_t>(kScExitBlock) && kb.successors[1] == -1) return kScOk;
  uint32_t n = 0;
  int32_t rc = kScOk;
  forEachInBlock(kb, [&](ScMachineInstr* m) {
    // Counts every instruction of k, including those without a result, because the number is later
    // used as a distance through the list of copies.
    const uint32_t position = n++;
    if (rc != kScOk || !writes(m)) return;
    for (uint32_t i = 0; i < comps(m) && rc == kScOk; ++i) {
      ScSsaInstr* info = scSsaInstr(form, m);
      if (!info || scSsaSkipResult(m, i) || !info->values[i]) continue;
      ScSsaValue* v = info->values[i];
      bool outside = false;
      for (const ScSsaUse* u = v->uses; u && !outside; u = u->next) outside = useOutside(u, j, k);
      if (!outside) continue;
      ScDefEntry* e = scFindDefEntry(form, scSsaComponentCode(m->result.registerCode, i), m->result.kind);
      if (!e) continue;
      auto* merge = static_cast<ScMergeRecord*>(scChunkAlloc(s, &form->lists[1]));
      if (!merge) {
        rc = kScOutOfMemory;
        return;
      }
      std::memset(merge, 0, sizeof *merge);
      merge->function = j;
      merge->block = k;
      merge->reg = e->number;
      merge->kind = e->kind;
      merge->mask = 1;
      merge->next = sb.merges;
      sb.merges = merge;
      for (uint32_t p = 0; p < kScBlockPredecessors && kb.predecessors[p] >= 0; ++p) {
        auto* op = static_cast<ScMergeOperand*>(scChunkAlloc(s, &form->lists[0]));
        if (!op) {
          rc = kScOutOfMemory;
          return;
        }
        std::memset(op, 0, sizeof *op);
        op->key = keyOf(j, static_cast<uint32_t>(kb.predecessors[p]));
        // For now both operands name the original instruction, and version holds its position in
        // k, not an SSA version. scDuplicateJoinBlocks replaces these once the copies exist.
        op->comp[0] = ScSsaRef{position, 0, 1, 0, m};
        op->next = merge->operands;
        merge->operands = op;
      }
      if (!(merge->value = scNewSsaValue(form, 1, 0, merge))) {
        rc = kScOutOfMemory;
        return;
      }
      merge->value->predicate = v->predicate;
      const uint32_t version = e->counter[0];
      const ScSsaRef toMerge{version, 1, 1, 0, merge};
      // Moves each outside user to the merge. The user joins the merge value's list, its
      // references to v are redirected, and the old use record is turned into a use by the merge.
      // The push goes to a different list, so walking v->uses is not disturbed.
      for (ScSsaUse* u = v->uses; u; u = u->next) {
        if (!useOutside(u, j, k)) continue;
        if (scPushUse(form, merge->value, u->userKind, u->user) != kScOk) {
          rc = kScOutOfMemory;
          return;
        }
        if (u->userKind == kUserInstr) {
          auto* x = static_cast<ScMachineInstr*>(u->user);
          ScSsaInstr* xi = scSsaInstr(form, x);
          for (uint32_t a = 0; xi && a < 3; ++a)
            for (uint32_t c = 0; c < 4; ++c) {
              // Matching the defining instruction alone would be too wide: a reference to another
              // component of m belongs to a different value and must keep its definition.
              ScSsaRef& ref = xi->sources[a][c];
              if (ref.hasDef && !ref.byMerge && ref.def == m && refValue(form, x, a, c, ref) == v) ref = toMerge;
            }
        } else {
          auto* r = static_cast<ScMergeRecord*>(u->user);
          for (ScMergeOperand* op = r->operands; op; op = op->next)
            if (op->comp[0].hasDef && !op->comp[0].byMerge && op->comp[0].def == m && scOperandValue(form, r, op, 0) == v)
              op->comp[0] = toMerge;
        }
        u->userKind = kUserMerge;
        u->user = merge;
      }
      // The merge takes the counter's current value and the counter then advances, so later
      // definitions of this register get other numbers.
      merge->version[0] = version;
      ++e->counter[0];
    }
  });
  return rc;
}

// Expects arm1 to end in the jump to k and k's instructions to carry k's block number still. The
// copies are chained one after another at the arm's end, each with new versions, values and uses
// of its own.
int32_t scCopyJoinBlock(ScSsaForm* form, uint32_t j, uint32_t arm1, uint32_t k) {
  ScCompileState* s = form->state;
  ScFunction& fn = s->functions[j];
  ScBlock& a1 = fn.blocks[arm1];
  ScBlock& kb = fn.blocks[k];
  // 1. The jump into k goes; its count on k's first instruction is taken
  // back by the merge step.
  ScMachineInstr* jumpIn = a1.lastMachineInstr;
  // Null when the jump is the function's first instruction; the first copy is then inserted in
  // front of the function's first instruction and becomes the new head.
  ScMachineInstr* at = jumpIn->prev;
  jumpIn->linkTarget = nullptr;
  scRemoveMachineInstr(j, jumpIn, s, arm1);
  const bool keepsLast = kb.lastMachineInstr == fn.lastMachine;
  // The end is exclusive. If k holds the function's last instruction, that one is not copied;
  // otherwise the copying runs through k's last.
  ScMachineInstr* end = keepsLast ? kb.lastMachineInstr : kb.lastMachineInstr->next;
  ScMachineInstr* firstCopy = nullptr;
  // 2.
  for (ScMachineInstr* i = kb.firstMachineInstr; i && i != end; i = i->next) {
    ScMachineInstr* cursor = at ? at : fn.firstMachine;
    if (scInsertMachineInstr(s, nullptr, &cursor, at ? 0 : 1) != kScOk) return kScOutOfMemory;
    ScMachineInstr* copy = cursor;
    if (!at) fn.firstMachine = copy;
    if (!a1.firstMachineInstr) a1.firstMachineInstr = copy;
    if (!a1.lastMachineInstr || a1.lastMachineInstr == at) a1.lastMachineInstr = copy;
    if (fn.lastMachine == at) fn.lastMachine = copy;
    at = copy;
    if (!firstCopy) firstCopy = copy;
    scCopyMachineInstr(copy, i);
    copy->functionIndex = j;
    copy->blockIndex = arm1;
    copy->groupLeadCount = i->groupLeadCount;
    copy->linkTarget = i->linkTarget;
    // A copied branch is one more reference to the same landing instruction, so the landing's
    // count must rise with it.
    if (copy->linkTarget) ++copy->linkTarget->useCount;
    ScSsaInstr* ci = scGrowSsaInstr(form, copy);
    if (!ci) return kScOutOfMemory;
    std::memset(ci, 0, sizeof *ci);
    const ScSsaInstr* ii = scSsaInstr(form, i);
    if (!ii) continue;
    if (writes(copy)) {
      for (uint32_t c = 0; c < comps(copy); ++c) {
        if (scSsaSkipResult(copy, c)) continue;
        ScDefEntry* e = scFindDefEntry(form, scSsaComponentCode(copy->result.registerCode, c), copy->result.kind);
        if (e) {
          if (!e->stack[0]) {
            auto* top = static_cast<ScVersionRecord*>(scChunkAlloc(s, &form->lists[5]));
            if (!top) return kScOutOfMemory;
            *top = ScVersionRecord{e->counter[0], j, arm1, 0, copy, nullptr};
            e->stack[0] = top;
          } else {
            e->stack[0]->def = copy;
          }
          // The copy defines the same register as the original, so it needs its own version number
          // for the two definitions to be told apart.
          ci->resultVersion[c] = e->counter[0]++;
        }
        ScSsaValue* v = scNewSsaValue(form, 0, c, copy);
        if (!v) return kScOutOfMemory;
        v->predicate = copy->result.kind == 1 ? 1 : 0;
        ci->values[c] = v;
        // After scAddJoinMerges these outside uses are uses by merges, so the copy's value is
        // entered as feeding the same merges as the original's.
        for (const ScSsaUse* u = ii->values[c] ? ii->values[c]->uses : nullptr; u; u = u->next)
          if (useOutside(u, j, k) && scPushUse(form, v, u->userKind, u->user) != kScOk) return kScOutOfMemory;
      }
    } else if (scSsaIsFlow(copy)) {
      if (!(ci->values[0] = scNewSsaValue(form, 0, 0, copy))) return kScOutOfMemory;
    }
    // Sources: a definition in k is the copy's, a merge of k is read
    // through its operand from arm1; every defined slot is a use.
    std::memcpy(ci->sources, ii->sources, sizeof ci->sources);
    for (uint32_t a = 0; a < 3; ++a)
      for (uint32_t c = 0; c < 4; ++c) {
        ScSsaRef& ref = ci->sources[a][c];
        if (!ref.hasDef || !ref.def) continue;
        if (ref.byMerge) {
          auto* r = static_cast<ScMergeRecord*>(ref.def);
          if (r->function == j && r->block == k)
            if (const ScMergeOperand* op = operandKeyed(r, keyOf(j, arm1))) readThrough(&ref, op->comp[0]);
        } else {
          auto* d = static_cast<ScMachineInstr*>(ref.def);
          if (inBlock(d, j, k)) {
            // Walks the originals and the copies in step: if the definition is the third
            // instruction of k, its counterpart is the third copy. The walk ends at i, so a
            // definition that lies further on keeps its reference.
            ScMachineInstr* from = kb.firstMachineInstr;
            ScMachineInstr* to = firstCopy;
            while (from != d && from != i) {
              from = from->next;
              to = to->next;
            }
            if (from == d) {
              const int32_t slot = slotRead(copy, a, c, to);
              const ScSsaInstr* ti = scSsaInstr(form, to);
              ref.def = to;
              if (slot >= 0 && ti) ref.version = ti->resultVersion[slot];
            }
          }
        }
        if (scPushUse(form, refValue(form, copy, a, c, ref), kUserInstr, copy) != kScOk) return kScOutOfMemory;
      }
  }
  // 3. The function's last instruction stays in k; the copies jump to it.
  if (keepsLast) {
    ScMachineInstr* jump = nullptr;
    if (!at) return kScOk;
    // Must be decided before the jump is appended, because afterwards at is no longer the end of
    // the arm.
    const bool wasLast = !a1.lastMachineInstr || a1.lastMachineInstr == at;
    if (appendJump(form, j, arm1, at, static_cast<int32_t>(kb.lastMachineInstr->blockIndex), kb.lastMachineInstr,
                   &jump) != kScOk)
      return kScOutOfMemory;
    if (wasLast) a1.lastMachineInstr = jump;
    if (!a1.firstMachineInstr) a1.firstMachineInstr = jump;
  }
  return kScOk;
}

// Must follow scCopyJoinBlock, which recognises k's definitions by the block number that this
// function overwrites with arm2.
int32_t scMergeJoinBlock(ScSsaForm* form, uint32_t j, uint32_t arm2, uint32_t k) {
  ScCompileState* s = form->state;
  ScFunction& fn = s->functions[j];
  ScBlock& a2 = fn.blocks[arm2];
  ScBlock& kb = fn.blocks[k];
  ScMachineInstr* first = kb.firstMachineInstr;
  // 1. The jump from arm1 is gone.
  if (first->useCount != 0 && !(scSsaIsFlow(first) && first->conditionCode == 0)) --first->useCount;
  // 2.
  const bool keepsLast = kb.lastMachineInstr == fn.lastMachine;
  // k consists of the kept instruction alone, so there is nothing to absorb.
  if (keepsLast && first == kb.lastMachineInstr) return kScOk;
  ScMachineInstr* last = keepsLast ? kb.lastMachineInstr->prev : kb.lastMachineInstr;
  // arm2 lies directly before k in the instruction list, so no instruction moves: extending the
  // arm's last pointer and renumbering the blocks is enough.
  if (!a2.firstMachineInstr) a2.firstMachineInstr = first;
  a2.lastMachineInstr = last;
  // 3.
  for (ScMachineInstr* m = first;; m = m->next) {
    m->blockIndex = arm2;
    if (ScSsaInstr* info = scSsaInstr(form, m)) {
      for (uint32_t a = 0; a < 3; ++a)
        for (uint32_t c = 0; c < 4; ++c) {
          ScSsaRef& ref = info->sources[a][c];
          if (!ref.hasDef || !ref.byMerge || !ref.def) continue;
          const ScMergeOperand* op = operandKeyed(static_cast<ScMergeRecord*>(ref.def), keyOf(j, arm2));
          if (!op) continue;
          readThrough(&ref, op->comp[0]);
          // The arm's value lost its use by the old merge in scDropMergeUses, so the instruction
          // that now reads it directly has to be entered as a user.
          if (scPushUse(form, refValue(form, m, a, c, ref), kUserInstr, m) != kScOk) return kScOutOfMemory;
        }
    }
    if (m == last) break;
  }
  return kScOk;
}

// Returns 0 when at least one join was rewritten, 1 when the option is off or nothing qualified,
// and kScOutOfMemory when a step fails, which can leave a join partly rewritten.
int32_t scDuplicateJoinBlocks(ScSsaForm* form) {
  ScCompileState* s = form->state;
  if (!s->options || !(s->options->optionsB & kScOptionBDuplicateJoins)) return 1;
  bool changed = false;
  for (uint32_t j = 0; j < s->functionCount; ++j) {
    ScFunction& fn = s->functions[j];
    for (uint32_t k = 0; k < fn.blockCount + 2; ++k) {
      ScBlock& kb = fn.blocks[k];
      if (!usable(kb) || kb.controlKind != 0 || !form->blocks[j][k].merges) continue;
      // a, b.
      const int32_t col = chooseArm(form, j, k);
      if (col < 0 || static_cast<uint32_t>(col) == k || !usable(fn.blocks[col])) continue;
      const int32_t o = otherArm(fn, k, col);
      if (o < 0 || static_cast<uint32_t>(o) == k || !usable(fn.blocks[o])) continue;
      // d. The arm that jumps into k takes the copies, the one that falls
      // through absorbs k's own instructions.
      const ScMachineInstr* colLast = fn.blocks[col].lastMachineInstr;
      // Tests col alone; when it does not jump to k, the other arm is taken as the jumping one,
      // and the shape check below confirms or rejects that.
      const uint32_t arm1 = static_cast<uint32_t>(colLast && colLast->targetBlock == static_cast<int32_t>(k) ? col : o);
      const uint32_t arm2 = static_cast<uint32_t>(arm1 == static_cast<uint32_t>(col) ? o : col);
      // Only the shape the steps rewrite: arm1 ends in an unconditional
      // jump into k, arm2 lies right before k.
      const ScMachineInstr* jumpIn = fn.blocks[arm1].lastMachineInstr;
      const ScMachineInstr* fallIn = fn.blocks[arm2].lastMachineInstr;
      if (!kb.firstMachineInstr || !jumpIn || !scSsaIsFlow(jumpIn) || jumpIn->conditionCode != 7 ||
          jumpIn->targetBlock != static_cast<int32_t>(k) || !fallIn || fallIn->next != kb.firstMachineInstr)
        continue;
      // Without merges after k (its only successor is the exit) the copies'
      // values reach no reader of k's registers: a subroutine's callers, or
      // a kept last instruction of k, would read the absorbed arm's alone.
      const bool toExit = kb.successors[0] == static_cast<int32_t>(kScExitBlock) && kb.successors[1] == -1;
      if ((toExit && j != 0) ||
          (kb.lastMachineInstr == fn.lastMachine && scSsaFullSourceCount(kb.lastMachineInstr) != 0))
        continue;
      // c.
      kb.flags |= kScBlockVisited;
      changed = true;
      // e-g.
      scDropMergeUses(form, j, arm1, k);
      scDropMergeUses(form, j, arm2, k);
      // Remembered now because the jump is removed during copying. The first copy is whatever
      // follows this instruction, or the function's first instruction when there was none.
      ScMachineInstr* mark = jumpIn->prev;
      // The order is binding: merges first, so the copies see outside uses as merge uses; then the
      // copies, while definitions still carry block k; then the absorption, which renumbers them.
      if (scAddJoinMerges(form, j, k) != kScOk || scCopyJoinBlock(form, j, arm1, k) != kScOk ||
          scMergeJoinBlock(form, j, arm2, k) != kScOk)
        return kScOutOfMemory;
      // h. The new merges read the copies from arm1 and the absorbed
      // instructions from arm2.
      ScMachineInstr* firstCopy = mark ? mark->next : fn.firstMachine;
      for (ScMergeRecord* r = form->blocks[j][k].merges; r; r = r->next)
        for (ScMergeOperand* op = r->operands; op; op = op->next) {
          ScSsaRef& ref = op->comp[0];
          if (op->key == keyOf(j, arm1)) {
            ScMachineInstr* d = firstCopy;
            // version still holds the position from scAddJoinMerges, so 3 means the copy three
            // steps after the first. The real version of the component that writes r->reg replaces
            // it below.
            for (uint32_t n = 0; n < ref.version && d; ++n) d = d->next;
            ref.def = d;
          }
          const auto* d = static_cast<const ScMachineInstr*>(ref.def);
          const ScSsaInstr* di = d ? scSsaInstr(form, d) : nullptr;
          const int32_t slot = d ? slotWriting(d, r->reg) : -1;
          if (di && slot >= 0) ref.version = di->resultVersion[slot];
        }
      // i.
      ScMachineInstr* a1Last = fn.blocks[arm1].lastMachineInstr;
      const uint32_t field = a1Last ? (a1Last->opcodeWord & 0x3FFF) : 0;
      // The copies no longer sit in front of k's successor, so an arm that does not end in a flow
      // instruction needs an explicit jump there. A successor outside the block table gives a jump
      // without a landing.
      if (a1Last && (field < 0x1800 || field > 0x1D00)) {
        ScMachineInstr* jump = nullptr;
        const int32_t to = kb.successors[0];
        ScMachineInstr* landing =
            to >= 0 && static_cast<uint32_t>(to) < fn.blockCount + 2 ? fn.blocks[to].firstMachineInstr : nullptr;
        if (appendJump(form, j, arm1, a1Last, to, landing, &jump) != kScOk) return kScOutOfMemory;
        fn.blocks[arm1].lastMachineInstr = jump;
      }
      // j.
      if (kb.lastMachineInstr == fn.lastMachine) {
        // k keeps just the function's last instruction, which the jump from arm1 lands on; in the
        // other case it is left empty.
        kb.firstMachineInstr = kb.lastMachineInstr;
      } else {
        kb.firstMachineInstr = kb.lastMachineInstr = nullptr;
      }
    }
  }
  if (!changed) return 1;
  // The block edges are not edited here, so this flag is what records that the control flow
  // differs from before.
  s->workspace->flags |= kWsFlowChanged;
  return 0;
}

}  // namespace zticd
