// Operand exchange between two instructions of a re-association tree, and
// the fold of an instruction left with two constant sources (see
// sc_reassociate.h). An exchange is made only where neither operand's
// register is written between the two places, so no instruction has to move
// and no result needs a new register; every other exchange is refused.
#include <algorithm>
#include <utility>

#include "compiler/registers/sc_constant_slots.h"
#include "compiler/optimise/sc_fold_instr.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_reassociate.h"
#include "compiler/optimise/sc_tree_ops.h"

namespace zticd {

namespace {

constexpr uint32_t kShiftedSource1 = 0x80000;  // opcode word
constexpr uint32_t kKeepsInputOperands = 0x2000;  // flag word B

struct Position {
  int32_t node;
  uint32_t side;
};

// The operand a side stands for; side -1 is the operand of the node's parent
// that reads the node's result.
bool positionOf(const ScExprTree* t, int32_t node, int32_t side, Position* out) {
  if (side >= 0) {
    *out = {node, static_cast<uint32_t>(side)};
    return true;
  }
  const int32_t p = t->nodes[node].parent;
  if (p < 0) return false;
  for (uint32_t k = 0; k < 2; ++k)
    if (!(t->nodes[p].leafMask >> k & 1) && t->nodes[p].children[k] == node) {
      *out = {p, k};
      return true;
    }
  return false;
}

bool isLeafSide(const ScExprTree* t, Position p) { return (t->nodes[p.node].leafMask >> p.side & 1) != 0; }

bool inSubtree(const ScExprTree* t, int32_t node, int32_t top) {
  for (int32_t n = node; n >= 0; n = t->nodes[n].parent)
    if (n == top) return true;
  return false;
}

bool precedes(const ScMachineInstr* a, const ScMachineInstr* b, const ScMachineInstr* last) {
  for (const ScMachineInstr* m = a; m && m != last; m = m->next)
    if (m->next == b) return true;
  return false;
}

uint32_t shiftOf(const ScMachineInstr* m) { return (m->opcodeWord & kShiftedSource1) ? m->immediateB : 0; }

bool writtenBetween(const ScMachineInstr* from, const ScMachineInstr* to, const ScMachineOperand& op) {
  if (scTreeIsConstantKind(op.kind)) return false;
  for (const ScMachineInstr* m = from; m && m != to; m = m->next)
    if (scTreeWrites(m, op.registerCode, op.kind)) return true;
  return false;
}

// The scalar encoding selects one constant component per instruction: at
// most one constant register among the sources, and that one `extra`
// when it is not -1.
bool constantReadsFit(const ScMachineInstr* m, int32_t extra) {
  int64_t code = extra;
  for (uint32_t i = 0; i < 3; ++i) {
    if (!scTreeUsesSource(m, i) || m->sources[i].kind != kScOperandConstant) continue;
    if (code >= 0 && code != m->sources[i].registerCode) return false;
    code = m->sources[i].registerCode;
  }
  return true;
}

void settleConstantPosition(ScMachineInstr* m) {
  for (uint32_t i = 0; i < 3; ++i)
    if (scTreeUsesSource(m, i) && m->sources[i].kind == kScOperandConstant) {
      m->constantPosition = i;
      return;
    }
}

bool bothConstant(const ScMachineInstr* m) {
  return scTreeIsConstantKind(m->sources[0].kind) && scTreeIsConstantKind(m->sources[1].kind);
}

// What folding `m` takes: its value, the constant slot that holds it (-1: a
// free slot is taken) and whether every reader can read that slot.
struct FoldPlan {
  uint32_t value;
  int32_t slot;
};

bool planFold(const ScCompileState* cs, ScMachineInstr* m, FoldPlan* plan) {
  auto* s = const_cast<ScCompileState*>(cs);
  if (m->result.kind != 0 || m->scalarComponent != 0 || !scTreePlacesConstants(s)) return false;
  ScMachineOperand d{};
  if (scFoldMachineInstr(m, 4, s, &d, 0) != 0) return false;
  plan->value = d.words[0];
  plan->slot = scFindConstantSlotByValue(s, plan->value);
  const uint32_t code = m->result.registerCode, kind = m->result.kind;
  const ScBlock& blk = s->functions[m->functionIndex].blocks[m->blockIndex];
  bool overwritten = false;
  for (const ScMachineInstr* r = m == blk.lastMachineInstr ? nullptr : m->next; r;
       r = r == blk.lastMachineInstr ? nullptr : r->next) {
    bool reads = false;
    for (uint32_t i = 0; i < 3; ++i) {
      const ScMachineOperand& op = r->sources[i];
      if (!scTreeUsesSource(r, i) || op.kind != kind || !scTreeCovers(r, op.registerCode, code)) continue;
      if (op.registerCode != code || r->scalarComponent != 0) return false;
      reads = true;
    }
    if ((r->opcodeWord & 0x8000) && r->result.kind == kind && scTreeCovers(r, r->result.registerCode, code))
      return false;
    if (reads) {
      if (plan->slot < 0) {
        if (!constantReadsFit(r, -1) || [&] {
              for (uint32_t i = 0; i < 3; ++i)
                if (scTreeUsesSource(r, i) && r->sources[i].kind == kScOperandConstant) return true;
              return false;
            }())
          return false;
      } else if (!constantReadsFit(r, plan->slot)) {
        return false;
      }
    }
    if (scTreeWrites(r, code, kind)) {
      overwritten = true;
      break;
    }
  }
  if (!overwritten && (!scTreeSingleBlock(s) || (code >= kScTreeFirstOutput && code <= kScTreeLastOutput)))
    return false;
  return plan->slot >= 0 || scFindFreeConstantSlot(s) >= 0;
}

void applyFold(ScCompileState* s, ScMachineInstr* m, const FoldPlan& plan) {
  uint32_t slot = static_cast<uint32_t>(plan.slot);
  if (plan.slot < 0) {
    slot = static_cast<uint32_t>(scFindFreeConstantSlot(s));
    scMarkConstantSlot(slot, s);
    scSetConstantSlotValue(slot, s, plan.value);
  }
  const uint32_t code = m->result.registerCode, kind = m->result.kind;
  const uint32_t function = m->functionIndex, block = m->blockIndex;
  const ScBlock& blk = s->functions[function].blocks[block];
  for (ScMachineInstr* r = m == blk.lastMachineInstr ? nullptr : m->next; r;
       r = r == blk.lastMachineInstr ? nullptr : r->next) {
    for (uint32_t i = 0; i < 3; ++i) {
      ScMachineOperand& op = r->sources[i];
      if (!scTreeUsesSource(r, i) || op.kind != kind || op.registerCode != code) continue;
      op.kind = kScOperandConstant;
      op.registerCode = slot;
      r->constantPosition = i;
    }
    if (scTreeWrites(r, code, kind)) break;
  }
  scRemoveMachineInstr(function, m, s, block);
}

// Relinks side `p` of the tree to hold what side `from` held.
void holdContent(ScExprTree* t, Position p, int32_t content, bool leaf, uint32_t height) {
  ScTreeNode& n = t->nodes[p.node];
  n.children[p.side] = content;
  n.heights[p.side] = height;
  if (leaf) {
    n.leafMask |= 1u << p.side;
    ScTreeLeaf& l = t->leaves[content];
    l.node = p.node;
    l.position = p.side;
    l.instr = n.instr;
  } else {
    n.leafMask &= ~(1u << p.side);
    t->nodes[content].parent = p.node;
  }
}

// After node `n`'s instruction was folded away: its leaves leave the tree
// and its parent's side becomes a leaf for the operand that now holds the
// value; the parent folds in turn when both its sources are constant.
int32_t afterFold(ScExprTree* t, ScCompileState* s, int32_t n) {
  while (true) {
    ScTreeNode& node = t->nodes[n];
    for (uint32_t k = 0; k < 2; ++k)
      if (node.leafMask >> k & 1) t->leaves[node.children[k]].active = 0;
    node.instr = nullptr;
    const int32_t p = node.parent;
    Position side{};
    if (!positionOf(t, n, -1, &side)) return 0;
    if (const int32_t r = scAddTreeLeaf(t, p, s, t->nodes[p].instr, side.side, 0); r != 0) return r;
    scUpdateTreeHeights(p, t);
    ScMachineInstr* pm = t->nodes[p].instr;
    if (p == t->root || !bothConstant(pm)) return 0;
    ScBlock& blk = s->functions[pm->functionIndex].blocks[pm->blockIndex];
    if (!scFoldAndSubstitute(&blk, pm, s)) return 0;
    n = p;
  }
}

}  // namespace

uint32_t scFoldAndSubstitute(ScBlock*, ScMachineInstr* instr, ScCompileState* s) {
  FoldPlan plan{};
  if (!planFold(s, instr, &plan)) return 0;
  applyFold(s, instr, plan);
  return 1;
}

int32_t scExchangeTreeOperands(ScExprTree* t, int32_t x, ScCompileState* s, uint32_t function, uint32_t block,
                               int32_t y, int32_t sideY, int32_t sideX) {
  Position px{}, py{};
  if (!positionOf(t, x, sideX, &px) || !positionOf(t, y, sideY, &py)) return 0;
  ScMachineInstr* a = t->nodes[px.node].instr;
  ScMachineInstr* b = t->nodes[py.node].instr;
  if (!a || !b || a == b) return 0;
  const bool leafA = isLeafSide(t, px), leafB = isLeafSide(t, py);
  const int32_t contentA = t->nodes[px.node].children[px.side];
  const int32_t contentB = t->nodes[py.node].children[py.side];
  auto refuse = [&] {
    if (!leafA) t->nodes[contentA].movable = 0;
    if (!leafB) t->nodes[contentB].movable = 0;
    return 0;
  };
  // A subtree never moves into itself.
  if ((!leafA && inSubtree(t, py.node, contentA)) || (!leafB && inSubtree(t, px.node, contentB))) return refuse();
  ScMachineOperand& oa = a->sources[px.side];
  ScMachineOperand& ob = b->sources[py.side];
  if (px.side != py.side && (shiftOf(a) != 0 || shiftOf(b) != 0)) return refuse();
  if (((a->flags2 & kKeepsInputOperands) && oa.registerCode < kScTreeFirstInput) ||
      ((b->flags2 & kKeepsInputOperands) && ob.registerCode < kScTreeFirstInput))
    return refuse();
  if (oa.specialRead != 0 || ob.specialRead != 0) return refuse();
  const ScBlock& blk = s->functions[function].blocks[block];
  const bool aFirst = precedes(a, b, blk.lastMachineInstr);
  const ScMachineInstr* first = aFirst ? a : b;
  const ScMachineInstr* later = aFirst ? b : a;
  if (writtenBetween(first, later, oa) || writtenBetween(first, later, ob)) return refuse();
  std::swap(oa, ob);
  const bool swapShifts = px.side == 1 && py.side == 1 && (a->opcodeWord & kShiftedSource1);
  if (swapShifts) std::swap(a->immediateB, b->immediateB);
  auto undo = [&] {
    std::swap(oa, ob);
    if (swapShifts) std::swap(a->immediateB, b->immediateB);
    return refuse();
  };
  // One instruction at a time takes two constants, and only to be folded.
  const bool fitsA = constantReadsFit(a, -1), fitsB = constantReadsFit(b, -1);
  if (!fitsA && !fitsB) return undo();
  if ((!fitsA && px.node == t->root) || (!fitsB && py.node == t->root)) return undo();
  FoldPlan plan{};
  if ((!fitsA && !planFold(s, a, &plan)) || (!fitsB && !planFold(s, b, &plan))) return undo();
  settleConstantPosition(a);
  settleConstantPosition(b);
  holdContent(t, px, contentB, leafB, leafB ? 0 : 1 + std::max(t->nodes[contentB].heights[0], t->nodes[contentB].heights[1]));
  holdContent(t, py, contentA, leafA, leafA ? 0 : 1 + std::max(t->nodes[contentA].heights[0], t->nodes[contentA].heights[1]));
  scUpdateTreeHeights(px.node, t);
  scUpdateTreeHeights(py.node, t);
  // Instructions left with two constant sources fold (the root stays).
  const Position order[2] = {fitsA ? py : px, fitsA ? px : py};
  for (const Position p : order) {
    ScMachineInstr* m = t->nodes[p.node].instr;
    if (!m || p.node == t->root || !bothConstant(m)) continue;
    ScBlock& mb = s->functions[function].blocks[block];
    if (!scFoldAndSubstitute(&mb, m, s)) continue;
    if (const int32_t r = afterFold(t, s, p.node); r != 0) return r;
  }
  return 1;
}

}  // namespace zticd
