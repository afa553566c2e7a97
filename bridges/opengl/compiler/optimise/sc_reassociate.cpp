// Constant re-association: the expression trees of a block and the pass
// driver (see sc_reassociate.h).
#include "compiler/optimise/sc_reassociate.h"

#include "compiler/ir/sc_memory.h"
#include "compiler/optimise/sc_tree_ops.h"

namespace zticd {

namespace {

// Walks each block backwards for instructions that can root an expression tree, gathers the
// producers of their operands into nodes and leaves, and hands each tree to scRewriteExprTree. One
// ScExprTree serves the whole program: its arrays are allocated at the first root, emptied by
// resetting the counts after each tree, and freed by the driver. Nodes and leaves refer to each
// other by index because the arrays can move when they grow. An instruction taken as a node is
// flagged, which keeps it from rooting a second tree.
constexpr uint32_t kNoClass = 12;
// Limits tree size: node 1000 may still expand its operands, while node 1001 takes both as leaves,
// which also ends the recursion there.
constexpr uint32_t kMaxExpandedNode = 1000;
constexpr uint32_t kGrowBy = 32;

struct ClassRow {
  uint32_t word;
  uint32_t opClass;
};

// The numbering matters, because the pass tests ranges: classes up to 7 may expand a negated
// operand and classes below 10 may be roots. Classes 10 and 11 supply only a leaf with an
// argument, 10 under a multiply and 11 under an add.
constexpr ClassRow kClasses[] = {
    {0xC0070800, 0},  {0xD0070801, 1},  {0x80070000, 2},  {0x80070100, 2},  {0x80070200, 2},
    {0x864B1100, 3},  {0x868F0A00, 3},  {0x92870904, 4},  {0x92070905, 5},  {0x92870906, 6},
    {0x92070907, 7},  {0x824B1280, 8},  {0x828F0B80, 8},  {0x824B1240, 9},  {0x828F0B40, 9},
    {0xC0031300, 10}, {0xC0031301, 10}, {0xC0031302, 11}, {0xC0031303, 11},
};

// Classes whose trees are rewritten: the float add and multiply, the
// multiply-add over multiplies, and the register forms of or and and. The
// shifted adds and the 16-bit multiplies are not associative as the chip
// computes them (a 32-bit product of 16-bit halves is cut again when it is
// read as a half), and the immediate forms carry their second source in the
// instruction word.
bool rewritable(uint32_t word) {
  const uint32_t c = scTreeOpClass(word);
  return c == 0 || c == 1 || c == 2 || ((c == 8 || c == 9) && (word == 0x828F0B80 || word == 0x828F0B40));
}

bool indexedWrite(const ScMachineInstr* m) {
  return (m->opcodeWord & 0x40000000) && (m->flags & 0x100000) && !(m->flags & 0x400000);
}

// Flips negation in a source modifier; false for modifiers beyond 0-3,
// which would not carry the negation.
bool negatable(uint32_t modifier) { return modifier <= 3; }
// Swaps 0 with 1 and 2 with 3, so an absolute value keeps its bit and only its sign changes.
uint32_t negated(uint32_t modifier) { return modifier ^ 1u; }

// The sources a negation moves into: both of an add, source 0 of a product.
uint32_t negatedSources(uint32_t opClass) { return opClass == 0 || opClass == 3 ? 3u : 1u; }

// Ensures room for one more node. The array may move here, so a node reference taken earlier must
// not be used afterwards.
int32_t growNodes(ScCompileState* s, ScExprTree* t) {
  if (t->nodeCount < t->nodeCapacity) return 0;
  return scResizeMemory(sizeof(ScTreeNode), kGrowBy, s->options, reinterpret_cast<void**>(&t->nodes),
                        &t->nodeCapacity) == 0
             ? 0
             : kScOutOfMemory;
}

// An instruction that may become a child node of a tree of class `a`.
bool eligibleChild(const ScMachineInstr* m) {
  // The result must reach the parent unaltered and unconditionally. With a saturated inner add,
  // 0.8 + 0.5 gives 1 and adding 0.5 gives 1.5, whereas the regrouped 0.8 + 1.0 gives 1.8.
  return m->scalarComponent == 0 && !(m->flags & kScTreeGroupMember) && !(m->flags & kScTreeSpecialSource) &&
         !scTreeHasSpecialRead(m) && (m->result.modifier == 0 || m->result.modifier == 2) &&
         m->result.shiftScale == 0 && !indexedWrite(m) && !scTreeGuarded(m) && m->result.kind == 0;
}

// Ends the backward search for producers; operands still undecided at such an instruction become
// leaves.
bool stopsSearch(const ScMachineInstr* m) {
  const uint32_t field = m->opcodeWord & 0x3FFF;
  return field >= 0x1000 && field <= 0x1002;
}

}  // namespace

uint32_t scTreeOpClass(uint32_t word) {
  for (const ClassRow& r : kClasses)
    if (r.word == word) return r.opClass;
  // 12 lies above every class in the table, so range tests such as c < 10 turn away unknown words
  // as well.
  return kNoClass;
}

// Scans forward from instr to last, inclusive, and answers 1 when in doubt. With moved at 0, the
// reads of instr itself do not count but its write does: for r1 = r1 + r2 the old r1 is dead at
// once, giving 0. With moved set, its own reads count and other instructions flagged as moving are
// passed over.
uint32_t scIsValueReadLater(const ScMachineInstr* last, const ScCompileState* s, const ScMachineInstr* instr,
                            uint32_t code, uint32_t kind, uint32_t, uint32_t moved) {
  // Predicates are also read through the guards of instructions; an output
  // register and the entry condition are read after the program.
  if (kind != 0 || (code >= kScTreeFirstOutput && code <= kScTreeLastOutput)) return 1;
  for (const ScMachineInstr* m = instr; m; m = m == last ? nullptr : m->next) {
    if (moved && m != instr && (m->flags & kScFlagMoving)) continue;
    // Reads are tested before writes, since an instruction that does both still needs the old
    // value.
    if ((m != instr || moved) && scTreeReads(m, code, kind)) return 1;
    if (scTreeWrites(m, code, kind)) return 0;
  }
  // Reaching the block's end without a write proves the value dead only if the program has a
  // single block.
  return scTreeSingleBlock(s) ? 0 : 1;
}

// Records an operand leaf, or with argument set the input of a unary producer. In the second case
// node holds the index of the owning leaf, not of a tree node, and no node is linked to the new
// leaf.
int32_t scAddTreeLeaf(ScExprTree* t, int32_t node, ScCompileState* s, ScMachineInstr* instr, uint32_t position,
                      uint32_t argument) {
  if (t->leafCount >= t->leafCapacity &&
      scResizeMemory(sizeof(ScTreeLeaf), kGrowBy, s->options, reinterpret_cast<void**>(&t->leaves),
                     &t->leafCapacity) != 0)
    return kScOutOfMemory;
  const uint32_t index = t->leafCount++;
  ScTreeLeaf& leaf = t->leaves[index];
  leaf = ScTreeLeaf{};
  leaf.instr = instr;
  leaf.position = position;
  leaf.node = node;
  leaf.argument = argument;
  leaf.active = 1;
  for (uint8_t& c : leaf.componentMap) c = 4;
  if (!argument) {
    ScTreeNode& n = t->nodes[node];
    // The mask bit tells whether children[position] indexes the leaves or the nodes, so the two
    // must be set together.
    n.leafMask |= 1u << position;
    n.children[position] = static_cast<int32_t>(index);
    n.heights[position] = 0;
  }
  return 0;
}

// Turns q into the next node and recurses into the producers that can join it. The caller must
// have stored the parent in the slot at nodeCount beforehand; it is the one field kept when the
// slot is cleared.
int32_t scBuildExprTree(ScCompileState* s, uint32_t function, uint32_t block, ScMachineInstr* q, ScExprTree* t,
                        uint32_t negate, uint32_t root) {
  if (const int32_t r = growNodes(s, t); r != 0) return r;
  const int32_t b = static_cast<int32_t>(t->nodeCount++);
  {
    ScTreeNode& n = t->nodes[b];
    const int32_t parent = n.parent;
    n = ScTreeNode{};
    n.parent = parent;
    n.instr = q;
    n.movable = 1;
    n.children[0] = n.children[1] = -1;
    for (uint8_t& c : n.componentMap) c = 4;
  }
  // Producers that end up as leaves are not flagged here, so the backward walk can still root
  // trees of their own at them.
  q->flags |= kScFlagTreeNode;
  const uint32_t a = scTreeOpClass(q->opcodeWord);
  // Takes over a minus sign from the parent's operand: -(a + b) becomes (-a) + (-b), while -(a *
  // b) becomes (-a) * b.
  if (negate) {
    const uint32_t mask = negatedSources(a);
    for (uint32_t k = 0; k < 2; ++k)
      if ((mask >> k & 1) && negatable(q->sources[k].modifier))
        q->sources[k].modifier = negated(q->sources[k].modifier);
  }
  // Step 3: which sides may expand.
  bool candidate[2] = {false, false};
  for (uint32_t k = 0; k < 2; ++k) {
    const ScMachineOperand& op = q->sources[k];
    bool c = scTreeIsTemporary(op) && (op.modifier == 0 || (op.modifier == 1 && a <= 7)) &&
             static_cast<uint32_t>(b) <= kMaxExpandedNode;
    if (c && q->opcodeWord == 0x80070000 && scTreeSameOperand(op, q->sources[2]) && op.modifier == 1) c = false;
    candidate[k] = c;
  }
  for (uint32_t k = 0; k < 2; ++k)
    if (!candidate[k])
      if (const int32_t r = scAddTreeLeaf(t, b, s, q, k, 0); r != 0) return r;
  // Step 4.
  if ((!candidate[0] && !candidate[1]) || scTreeSameOperand(q->sources[0], q->sources[1])) {
    // When both sources are the same operand, one producer would have to be the child of two
    // sides, so both stay leaves.
    for (uint32_t k = 0; k < 2; ++k)
      if (candidate[k])
        if (const int32_t r = scAddTreeLeaf(t, b, s, q, k, 0); r != 0) return r;
    return 0;
  }
  // Step 5: the producers of the candidate sides, searched backwards.
  const ScBlock& blk = s->functions[function].blocks[block];
  // Sides that cannot expand start out decided, so the search can stop as soon as the remaining
  // ones are settled.
  bool decided[2] = {!candidate[0], !candidate[1]};
  ScMachineInstr* producer[2] = {nullptr, nullptr};
  if (!(q->opcodeWord & 0x8000)) {
    for (ScMachineInstr* m = q == blk.firstMachineInstr ? nullptr : q->prev; m && !(decided[0] && decided[1]);
         m = m == blk.firstMachineInstr ? nullptr : m->prev) {
      if (stopsSearch(m)) break;
      for (uint32_t k = 0; k < 2; ++k) {
        if (decided[k]) continue;
        const ScMachineOperand& op = q->sources[k];
        // The write is tested first, so r1 = r1 + r2 counts as the producer of r1. A read met
        // before any write means another instruction needs the value, and the side is decided
        // without a producer.
        if (scTreeWrites(m, op.registerCode, op.kind)) {
          decided[k] = true;
          producer[k] = m;
        } else if (scTreeReads(m, op.registerCode, op.kind)) {
          decided[k] = true;
        }
      }
    }
  }
  for (uint32_t k = 0; k < 2; ++k) {
    if (!candidate[k]) continue;
    ScMachineInstr* p = producer[k];
    ScMachineOperand& op = q->sources[k];
    bool leaf = p == nullptr || !eligibleChild(p);
    uint32_t c = leaf ? kNoClass : scTreeOpClass(p->opcodeWord);
    const bool unary = !leaf && ((c == 10 && a == 1) || (c == 11 && a == 0));
    // A child must have its parent's class, so an add expands under an add but a multiply there
    // stays a leaf. The exception is a multiply below a multiply-add root.
    if (!leaf && !unary && (c == 2 || (c != a && !(c == 1 && a == 2 && root)) || !rewritable(p->opcodeWord)))
      leaf = true;
    // The search has ruled out other readers between producer and q; this rules out readers after
    // q. Otherwise absorbing the producer would take away a value still in use.
    if (!leaf && scIsValueReadLater(blk.lastMachineInstr, s, q, op.registerCode, op.kind, 0, 0)) leaf = true;
    // A negation the producer could not take keeps the side a leaf.
    if (!leaf && !unary && op.modifier == 1) {
      const uint32_t mask = negatedSources(c);
      for (uint32_t j = 0; j < 2; ++j)
        if ((mask >> j & 1) && !negatable(p->sources[j].modifier)) leaf = true;
    }
    if (leaf) {
      if (const int32_t r = scAddTreeLeaf(t, b, s, q, k, 0); r != 0) return r;
      continue;
    }
    if (unary) {
      if (const int32_t r = scAddTreeLeaf(t, b, s, q, k, 0); r != 0) return r;
      // The leaf just added is the unary result; its index becomes the owner of a second leaf that
      // holds the unary instruction's own source.
      const int32_t owner = t->nodes[b].children[k];
      if (const int32_t r = scAddTreeLeaf(t, owner, s, p, 0, 1); r != 0) return r;
      continue;
    }
    const uint32_t neg = op.modifier == 1 ? 1u : 0u;
    // The sign now travels to the child through neg. Leaving it here as well would apply it twice.
    if (neg) op.modifier = 0;
    // The parent link is written into the child's slot before the recursive call claims it, so the
    // slot must already exist. op stays valid across this, as it points into q and not into the
    // node array.
    if (const int32_t r = growNodes(s, t); r != 0) return r;
    const int32_t child = static_cast<int32_t>(t->nodeCount);
    t->nodes[child].parent = b;
    t->nodes[b].children[k] = child;
    if (const int32_t r = scBuildExprTree(s, function, block, p, t, neg, 0); r != 0) return r;
  }
  return 0;
}

// Works bottom-up: a leaf side has height 0 and an inner side one more than its child's taller
// side. For (a + b) + c the root gets heights 1 and 0.
void scComputeTreeHeights(int32_t root, ScExprTree* t) {
  if (root < 0) return;
  ScTreeNode& n = t->nodes[root];
  for (uint32_t k = 0; k < 2; ++k) {
    if (n.leafMask >> k & 1) {
      n.heights[k] = 0;
      continue;
    }
    const int32_t c = n.children[k];
    scComputeTreeHeights(c, t);
    const ScTreeNode& child = t->nodes[c];
    n.heights[k] = 1 + (child.heights[0] > child.heights[1] ? child.heights[0] : child.heights[1]);
  }
  n.heightsDone = 1;
}

// Recomputes heights along the path from node to the root only. The heights of node itself must
// already be right, since each step builds on the one below.
void scUpdateTreeHeights(int32_t node, ScExprTree* t) {
  for (int32_t c = node; c >= 0 && t->nodes[c].parent >= 0; c = t->nodes[c].parent) {
    const ScTreeNode& child = t->nodes[c];
    ScTreeNode& p = t->nodes[child.parent];
    // The mask test is needed because a leaf index can have the same number as node c.
    for (uint32_t k = 0; k < 2; ++k)
      if (!(p.leafMask >> k & 1) && p.children[k] == c)
        p.heights[k] = 1 + (child.heights[0] > child.heights[1] ? child.heights[0] : child.heights[1]);
  }
}

void scPropagateTreeMaps(const ScCompileState* s, ScExprTree* t, int32_t node, const uint8_t parentMap[4]) {
  // The per-component form has one component per instruction: no maps.
  if (!(s->modeFlags & kScModeVector) || node < 0) return;
  ScTreeNode& n = t->nodes[node];
  for (uint32_t i = 0; i < 4; ++i) n.componentMap[i] = parentMap[i];
  for (uint32_t k = 0; k < 2; ++k) {
    uint8_t map[4];
    // Chains the selector onto the map from above, with 4 for an unused component. A map of 0, 1,
    // 4, 4 through a selector of 2, 2, 3, 0 gives 2, 2, 4, 4.
    for (uint32_t i = 0; i < 4; ++i) map[i] = n.componentMap[i] < 4 ? n.instr->sources[k].selector[n.componentMap[i]] & 3 : 4;
    if (n.leafMask >> k & 1) {
      for (uint32_t i = 0; i < 4; ++i) t->leaves[n.children[k]].componentMap[i] = map[i];
    } else {
      scPropagateTreeMaps(s, t, n.children[k], map);
    }
  }
}

int32_t scReassociateBlock(ScExprTree* t, ScCompileState* s, uint32_t function, uint32_t block) {
  ScBlock& blk = s->functions[function].blocks[block];
  ScMachineInstr* m = blk.lastMachineInstr;
  // Going from last to first meets the outermost operation of a chain before its producers, so the
  // tree starts at its top and not in the middle.
  while (m) {
    const uint32_t c = scTreeOpClass(m->opcodeWord);
    const ScMachineOperand* src = m->sources;
    // The low 14 bits tell the forms apart: 0x80070100 gives 0x100 and has a third source,
    // 0xC0070800 gives 0x800 and does not.
    const bool threeSources = (m->opcodeWord & 0x3FFF) <= 0x300;
    const bool root =
        !(m->flags & kScFlagTreeNode) && c < 10 && rewritable(m->opcodeWord) &&
        (scTreeIsTemporary(src[0]) || scTreeIsTemporary(src[1])) &&
        !(threeSources && (scTreeSameOperand(src[2], src[0]) || scTreeSameOperand(src[2], src[1]))) &&
        m->scalarComponent == 0 && !(m->flags & kScTreeGroupMember) &&
        (m->result.modifier == 0 || m->result.modifier == 2) && !scTreeSameOperand(src[0], src[1]) &&
        !indexedWrite(m) && !scTreeGuarded(m) && !scTreeHasSpecialRead(m);
    if (root) {
      if (!t->nodes) {
        // If only one allocation succeeds, the driver still frees it, because it checks each
        // pointer separately.
        if (scAllocMemory(kGrowBy * sizeof(ScTreeNode), reinterpret_cast<void**>(&t->nodes), s->options) != 0 ||
            scAllocMemory(kGrowBy * sizeof(ScTreeLeaf), reinterpret_cast<void**>(&t->leaves), s->options) != 0)
          return kScOutOfMemory;
        t->nodeCapacity = t->leafCapacity = kGrowBy;
      }
      t->root = 0;
      t->nodes[0].parent = -1;
      if (const int32_t r = scBuildExprTree(s, function, block, m, t, 0, 1); r != 0) return r;
      const uint8_t identity[4] = {0, 1, 2, 3};
      uint8_t rootMap[4];
      // A write mask of 0x5 gives the map 0, 4, 2, 4.
      for (uint32_t i = 0; i < 4; ++i) rootMap[i] = (m->result.writeMask >> i & 1) ? identity[i] : 4;
      scPropagateTreeMaps(s, t, 0, rootMap);
      if (scRewriteExprTree(s, function, block, t) != 0) return kScOutOfMemory;
      // Only the counts are cleared; the next root reuses the arrays at the capacity they have
      // grown to.
      t->nodeCount = t->leafCount = 0;
    }
    // The root stays in the block; only instructions before it are removed.
    m = m == blk.firstMachineInstr ? nullptr : m->prev;
  }
  return 0;
}

int32_t scReassociateConstants(ScCompileState* s) {
  // The whole-register form and model-4 programs (whose constants live in
  // buffers the fold cannot read) keep their code.
  if ((s->modeFlags & kScModeVector) || !scTreePlacesConstants(s)) return 0;
  ScExprTree tree{};
  tree.root = -1;
  int32_t result = 0;
  for (uint32_t f = 0; f < s->functionCount && result >= 0; ++f) {
    ScFunction& fn = s->functions[f];
    if (!fn.blocks) continue;
    for (uint32_t b = kScFirstCodeBlock; b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); ++b) {
      if ((fn.blocks[b].flags & kScBlockRemoved) || !fn.blocks[b].firstMachineInstr) continue;
      const int32_t r = scReassociateBlock(&tree, s, f, b);
      // A failure leaves both loops through result instead of returning, so the arrays are still
      // freed below.
      if (r < 0) {
        result = r;
        break;
      }
    }
  }
  if (tree.nodes) scFreeMemory(reinterpret_cast<void**>(&tree.nodes), s->options);
  if (tree.leaves) scFreeMemory(reinterpret_cast<void**>(&tree.leaves), s->options);
  return result;
}

}  // namespace zticd
