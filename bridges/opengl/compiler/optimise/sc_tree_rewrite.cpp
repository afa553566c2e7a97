// Rewriting of a re-association tree: duplicate operands of an and/or chain
// are dropped, constant leaves of different instructions are brought
// together as the two sources of one instruction, which then folds, and
// the arguments of two logarithms under an add or two reciprocal square
// roots under a multiply are combined under one instruction (see
// sc_reassociate.h).
#include "compiler/optimise/sc_fold_instr.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_reassociate.h"
#include "compiler/optimise/sc_tree_ops.h"

namespace zticd {

namespace {

// A constant-register leaf whose instruction's other source is no constant.
bool pairable(const ScExprTree* t, uint32_t i) {
  const ScTreeLeaf& l = t->leaves[i];
  if (!l.active || l.argument || !l.instr) return false;
  const ScMachineInstr* m = l.instr;
  return m->sources[l.position].kind == kScOperandConstant && !scTreeIsConstantKind(m->sources[1 - l.position].kind);
}

bool usable(const ScExprTree* t, uint32_t i) {
  const ScTreeLeaf& l = t->leaves[i];
  return l.active && !l.argument && l.instr;
}

const ScMachineOperand& operandOf(const ScExprTree* t, uint32_t i) {
  return t->leaves[i].instr->sources[t->leaves[i].position];
}

bool inSubtree(const ScExprTree* t, int32_t node, int32_t top) {
  for (int32_t n = node; n >= 0; n = t->nodes[n].parent)
    if (n == top) return true;
  return false;
}

bool written(const ScMachineInstr* from, const ScMachineInstr* to, const ScMachineOperand& op) {
  if (scTreeIsConstantKind(op.kind)) return false;
  for (const ScMachineInstr* m = from; m && m != to; m = m->next)
    if (scTreeWrites(m, op.registerCode, op.kind)) return true;
  return false;
}

// x AND x and x OR x are x: the instruction reading a leaf twice goes, and
// its parent reads the leaf's operand in place of its result.
bool dropTwiceRead(ScCompileState* s, ScExprTree* t, uint32_t function, uint32_t block, uint32_t f, uint32_t g) {
  const int32_t n = t->leaves[f].node;
  ScMachineInstr* m = t->nodes[n].instr;
  const int32_t p = t->nodes[n].parent;
  if (n == t->root || p < 0 || ((m->opcodeWord & 0x80000) && m->immediateB != 0)) return false;
  uint32_t side = 2;
  for (uint32_t k = 0; k < 2; ++k)
    if (!(t->nodes[p].leafMask >> k & 1) && t->nodes[p].children[k] == n) side = k;
  ScMachineInstr* reader = t->nodes[p].instr;
  const ScMachineOperand x = operandOf(t, f);
  if (side == 2 || written(m, reader, x)) return false;
  if (x.kind == kScOperandConstant)
    for (uint32_t i = 0; i < 3; ++i)
      if (i != side && scTreeUsesSource(reader, i) && reader->sources[i].kind == kScOperandConstant &&
          reader->sources[i].registerCode != x.registerCode)
        return false;
  reader->sources[side] = x;
  if (x.kind == kScOperandConstant) reader->constantPosition = side;
  scRemoveMachineInstr(function, m, s, block);
  t->nodes[n].instr = nullptr;
  t->leaves[g].active = 0;
  ScTreeLeaf& l = t->leaves[f];
  l.node = p;
  l.position = side;
  l.instr = reader;
  ScTreeNode& parent = t->nodes[p];
  parent.leafMask |= 1u << side;
  parent.children[side] = static_cast<int32_t>(f);
  parent.heights[side] = 0;
  scUpdateTreeHeights(p, t);
  return true;
}

bool isLeaf(const ScTreeNode& n, uint32_t k) { return (n.leafMask >> k & 1) != 0; }

// The side to go into on equal heights: 0 when that child may move.
uint32_t onEqual(const ScExprTree* t, const ScTreeNode& n) {
  return isLeaf(n, 0) || t->nodes[n.children[0]].movable ? 0u : 1u;
}

bool constantRegister(const ScMachineOperand& op) { return op.kind == kScOperandConstant; }

bool before(const ScMachineInstr* x, const ScMachineInstr* y, const ScMachineInstr* last) {
  for (const ScMachineInstr* m = x; m && m != last; m = m->next)
    if (m->next == y) return true;
  return false;
}

// Brings the results of the unary instructions of argument leaves `pa` and
// `pb` to one node and combines them there.
int32_t pairArguments(ScCompileState* s, ScExprTree* t, uint32_t function, uint32_t block, int32_t pa, int32_t pb) {
  const int32_t ra = t->leaves[pa].node, rb = t->leaves[pb].node;
  if (!t->leaves[ra].active || !t->leaves[rb].active) return 0;
  const int32_t na = t->leaves[ra].node, nb = t->leaves[rb].node;
  if (na != nb) {
    // The result under the node of the smaller index moves opposite the
    // other one, so both become the sources of the larger-index node.
    int32_t r;
    if (na < nb)
      r = scExchangeTreeOperands(t, na, s, function, block, nb, static_cast<int32_t>(1 - t->leaves[rb].position),
                                 static_cast<int32_t>(t->leaves[ra].position));
    else
      r = scExchangeTreeOperands(t, nb, s, function, block, na, static_cast<int32_t>(1 - t->leaves[ra].position),
                                 static_cast<int32_t>(t->leaves[rb].position));
    if (r <= 0) return r;
    if (t->leaves[ra].node != t->leaves[rb].node) return 0;
  }
  return scCombineUnaryLeaves(pa, t->leaves[ra].node, s, function, block, t, pb);
}

}  // namespace

int32_t scCombineUnaryLeaves(int32_t a, int32_t node, ScCompileState* s, uint32_t function, uint32_t block,
                             ScExprTree* t, int32_t b) {
  constexpr uint32_t kLog2 = 0xC0031302, kExp2 = 0xC0031303, kRcp = 0xC0031300;
  ScMachineInstr* n = t->nodes[node].instr;
  ScMachineInstr* u1 = t->leaves[a].instr;
  ScMachineInstr* u2 = t->leaves[b].instr;
  const int32_t ra = t->leaves[a].node, rb = t->leaves[b].node;
  if (!n || !u1 || !u2 || u1 == u2 || u1->opcodeWord != u2->opcodeWord) return 0;
  const uint32_t word = u1->opcodeWord;
  const uint32_t p1 = t->leaves[ra].position, p2 = t->leaves[rb].position;
  if (t->leaves[ra].node != node || t->leaves[rb].node != node || p1 == p2) return 0;
  if (n->sources[0].modifier != 0 || n->sources[1].modifier != 0 || word == kExp2 || word == kRcp) return 0;
  const ScMachineOperand& x = u1->sources[0];
  const ScMachineOperand& y = u2->sources[0];
  if (x.kind == kScOperandConstant && y.kind == kScOperandConstant) return 0;
  // The node reads the arguments where it stands: an argument written
  // after its unary instruction would be another value there.
  if (written(u1, n, x) || written(u2, n, y)) return 0;
  ScBlock& blk = s->functions[function].blocks[block];
  ScMachineInstr* kept = before(u1, u2, blk.lastMachineInstr) ? u1 : u2;
  ScMachineInstr* gone = kept == u1 ? u2 : u1;
  const ScMachineResult oldResult = n->result;
  n->sources[p1] = x;
  n->sources[p2] = y;
  if (x.kind == kScOperandConstant) n->constantPosition = p1;
  if (y.kind == kScOperandConstant) n->constantPosition = p2;
  if (word == kLog2) n->opcodeWord = 0xD0070801;
  n->result = u1->result;
  ScMachineOperand plain{};
  plain.kind = n->result.kind;
  plain.registerCode = n->result.registerCode;
  for (int32_t& v : plain.valueIndex) v = -1;
  for (int32_t& v : plain.indices) v = -1;
  kept->sources[0] = plain;
  kept->constantPosition = 0;
  kept->result = oldResult;
  scRemoveMachineInstr(function, gone, s, block);
  // The unary instruction that stays follows the node.
  scRemoveMachineInstr(function, kept, s, block);
  ScMachineInstr* cursor = n;
  if (const int32_t r = scInsertMachineInstr(s, kept, &cursor, 0); r != 0) return kScOutOfMemory;
  ScFunction& fn = s->functions[function];
  if (blk.lastMachineInstr == n) blk.lastMachineInstr = kept;
  if (fn.lastMachine == n) fn.lastMachine = kept;
  for (const int32_t l : {a, b, rb}) t->leaves[l].active = 0;
  // The node is the tree's no longer: its parent reads the unary result as
  // a leaf, and a root leaves nothing to rewrite.
  const int32_t parent = t->nodes[node].parent;
  t->nodes[node].instr = nullptr;
  if (parent < 0) {
    t->leaves[ra].active = 0;
    t->root = -1;
    return 0;
  }
  ScTreeNode& p = t->nodes[parent];
  for (uint32_t k = 0; k < 2; ++k)
    if (!isLeaf(p, k) && p.children[k] == node) {
      ScTreeLeaf& l = t->leaves[ra];
      l.instr = p.instr;
      l.position = k;
      l.node = parent;
      p.leafMask |= 1u << k;
      p.children[k] = ra;
      p.heights[k] = 0;
    }
  scUpdateTreeHeights(parent, t);
  return 0;
}

int32_t scBalanceExprTree(ScCompileState* s, ScExprTree* t, uint32_t function, uint32_t block, int32_t a) {
  auto balanceSides = [&]() -> int32_t {
    for (uint32_t k = 0; k < 2; ++k)
      if (!isLeaf(t->nodes[a], k))
        if (const int32_t r = scBalanceExprTree(s, t, function, block, t->nodes[a].children[k]); r < 0) return r;
    return 0;
  };
  if (const int32_t r = balanceSides(); r < 0) return r;
  // Every exchange made moves a subtree up; the bound only guards the loop.
  for (uint32_t round = 0; round < t->nodeCount; ++round) {
    const ScTreeNode& top = t->nodes[a];
    const uint32_t h0 = top.heights[0], h1 = top.heights[1];
    if ((h0 > h1 ? h0 - h1 : h1 - h0) <= 1) break;
    const uint32_t deepSide = h0 > h1 ? 0u : 1u;
    int32_t deep = top.children[deepSide];
    while (!isLeaf(t->nodes[deep], 0) && !isLeaf(t->nodes[deep], 1)) {
      const ScTreeNode& n = t->nodes[deep];
      const uint32_t k = n.heights[0] == n.heights[1] ? onEqual(t, n) : n.heights[0] > n.heights[1] ? 0u : 1u;
      deep = n.children[k];
    }
    while (!(isLeaf(t->nodes[deep], 0) && isLeaf(t->nodes[deep], 1))) {
      const ScTreeNode& n = t->nodes[deep];
      const uint32_t k = isLeaf(n, 0) ? 1u : isLeaf(n, 1) ? 0u : onEqual(t, n);
      deep = n.children[k];
    }
    int32_t shallow = isLeaf(top, 1 - deepSide) ? a : top.children[1 - deepSide];
    while (!isLeaf(t->nodes[shallow], 0) && !isLeaf(t->nodes[shallow], 1)) {
      const ScTreeNode& n = t->nodes[shallow];
      const uint32_t k = n.heights[0] == n.heights[1] ? onEqual(t, n) : n.heights[0] < n.heights[1] ? 0u : 1u;
      shallow = n.children[k];
    }
    const ScTreeNode& sn = t->nodes[shallow];
    const uint32_t leafSide = isLeaf(sn, 0) ? 0u : 1u;
    const ScTreeNode& dp = t->nodes[t->nodes[deep].parent];
    const ScMachineInstr* sm = sn.instr;
    const bool constantMad = sm && sm->opcodeWord == 0x80070000 && constantRegister(sm->sources[2]) &&
                             constantRegister(sm->sources[leafSide]);
    if (dp.heights[0] == dp.heights[1] && !constantMad) break;
    const int32_t r = scExchangeTreeOperands(t, deep, s, function, block, shallow, static_cast<int32_t>(leafSide), -1);
    if (r < 0) return r;
    if (r == 0) break;
    if (const int32_t e = balanceSides(); e < 0) return e;
  }
  return 0;
}

int32_t scRemoveDuplicateLeaves(ScCompileState* s, ScExprTree* t, uint32_t function, uint32_t block) {
  if ((s->modeFlags & kScModeVector) || t->root < 0) return 0;
  const uint32_t word = t->nodes[t->root].instr->opcodeWord;
  if (word != 0x828F0B40 && word != 0x828F0B80) return 0;
  for (uint32_t f = 0; f < t->leafCount; ++f)
    for (uint32_t g = f + 1; g < t->leafCount && usable(t, f); ++g) {
      if (!usable(t, g)) continue;
      const ScMachineOperand& a = operandOf(t, f);
      const ScMachineOperand& b = operandOf(t, g);
      // Leaves that differ in their modifier are different values.
      if (a.kind != b.kind || a.registerCode != b.registerCode || a.modifier != b.modifier) continue;
      const ScTreeLeaf lf = t->leaves[f], lg = t->leaves[g];
      if (lf.node != lg.node) {
        const uint32_t other = 1 - lf.position;
        const ScTreeNode& nf = t->nodes[lf.node];
        if (!(nf.leafMask >> other & 1) && inSubtree(t, lg.node, nf.children[other])) continue;
        const int32_t r = scExchangeTreeOperands(t, lf.node, s, function, block, lg.node,
                                                 static_cast<int32_t>(lg.position), static_cast<int32_t>(other));
        if (r < 0) return r;
        if (r == 0 || t->leaves[f].node != t->leaves[g].node) continue;
      }
      dropTwiceRead(s, t, function, block, f, g);
    }
  return 0;
}

int32_t scRewriteExprTree(ScCompileState* s, uint32_t function, uint32_t block, ScExprTree* t) {
  if (const int32_t r = scRemoveDuplicateLeaves(s, t, function, block); r < 0) return r;
  int32_t pending = -1;
  // One pending argument leaf per unary word; a tree holds at most two
  // words (reciprocal and root, or logarithm and exponential), told apart
  // by their lowest bit.
  int32_t pendingArgument[2] = {-1, -1};
  for (uint32_t i = 0; i < t->leafCount && t->root >= 0; ++i) {
    const ScTreeLeaf& leaf = t->leaves[i];
    if (leaf.active && leaf.argument && leaf.instr) {
      int32_t& other = pendingArgument[leaf.instr->opcodeWord & 1];
      if (other < 0) {
        other = static_cast<int32_t>(i);
        continue;
      }
      const int32_t first = other;
      other = -1;
      if (const int32_t r = pairArguments(s, t, function, block, first, static_cast<int32_t>(i)); r < 0) return r;
      continue;
    }
    if (!pairable(t, i)) continue;
    if (pending < 0) {
      pending = static_cast<int32_t>(i);
      continue;
    }
    const ScTreeLeaf c = t->leaves[pending];
    const ScTreeLeaf l = t->leaves[i];
    pending = -1;
    int32_t r;
    if (c.node >= l.node)
      r = scExchangeTreeOperands(t, c.node, s, function, block, l.node, static_cast<int32_t>(l.position),
                                 static_cast<int32_t>(1 - c.position));
    else
      r = scExchangeTreeOperands(t, c.node, s, function, block, l.node, static_cast<int32_t>(1 - l.position),
                                 static_cast<int32_t>(c.position));
    if (r < 0) return r;
  }
  if (t->root < 0) return 0;
  scComputeTreeHeights(t->root, t);
  return scBalanceExprTree(s, t, function, block, t->root);
}

}  // namespace zticd
