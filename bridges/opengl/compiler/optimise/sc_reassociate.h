// Constant re-association within blocks: chains of associative and
// commutative operations (adds, multiplies, a multiply-add over multiplies,
// or and and chains) are gathered into expression trees whose inner nodes
// are the instructions and whose leaves are their operands; constant leaves
// of different instructions are brought together by exchanging operands
// between the instructions of a tree, and an instruction left with two
// constant sources is folded and its value substituted into its readers.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// One instruction of a tree.
struct ScTreeNode {
  int32_t children[2];   // per source side: a node index, or a leaf index when the side is a leaf
  uint32_t heights[2];   // 0 for a leaf side
  int32_t parent;        // -1 for the root
  ScMachineInstr* instr;
  uint32_t leafMask;     // bit k: side k is a leaf
  uint32_t movable;      // cleared when an exchange moving the whole subtree was refused
  uint32_t heightsDone;
  uint8_t componentMap[4];
};

// One operand of a tree.
struct ScTreeLeaf {
  ScMachineInstr* instr;  // the instruction whose source it is
  uint32_t position;      // 0 or 1
  int32_t node;           // the node whose side it is; for an argument leaf the leaf it belongs to
  uint32_t argument;      // the source of a unary instruction whose result is leaf `node`
  uint32_t active;
  uint8_t componentMap[4];
};

// The tree of one root; the arrays are reused for every tree of a pass.
struct ScExprTree {
  int32_t root;
  ScTreeNode* nodes;
  uint32_t nodeCount;
  uint32_t nodeCapacity;
  ScTreeLeaf* leaves;
  uint32_t leafCount;
  uint32_t leafCapacity;
};

// Flag word A: the instruction is a node of a tree (it is not taken as the
// root of a later one).
constexpr uint32_t kScFlagTreeNode = 0x800000;

// The operation class of an opcode word in the re-association trees: 0 add,
// 1 multiply, 2 multiply-add, 3 add with shifted second source, 4-7 the
// 16-bit multiplies (low x low, low x high, high x low, high x high), 8 or,
// 9 and, 10 reciprocal and reciprocal square root, 11 base-2 logarithm and
// exponential, 12 any other word.
uint32_t scTreeOpClass(uint32_t opcodeWord);

// The pass: every block of every function; 0 or out of memory.
int32_t scReassociateConstants(ScCompileState* state);
int32_t scReassociateBlock(ScExprTree* tree, ScCompileState* state, uint32_t function, uint32_t block);
// Adds node `tree->nodeCount` for `instr` (the caller has set its parent)
// and, recursively, its children and leaves. `negate`: the parent reads
// the result negated, which moves into the instruction's sources.
int32_t scBuildExprTree(ScCompileState* state, uint32_t function, uint32_t block, ScMachineInstr* instr,
                        ScExprTree* tree, uint32_t negate, uint32_t root);
int32_t scAddTreeLeaf(ScExprTree* tree, int32_t node, ScCompileState* state, ScMachineInstr* instr,
                      uint32_t position, uint32_t argument);
// 1 when the register's value may be read after `instr` (up to `last`, or
// after the block), else 0. With `moved` set, instructions carrying flag
// word A bit 0x1000000 are passed over and `instr`'s own sources count.
uint32_t scIsValueReadLater(const ScMachineInstr* last, const ScCompileState* state, const ScMachineInstr* instr,
                            uint32_t code, uint32_t kind, uint32_t components, uint32_t moved);
void scComputeTreeHeights(int32_t root, ScExprTree* tree);
void scUpdateTreeHeights(int32_t node, ScExprTree* tree);
void scPropagateTreeMaps(const ScCompileState* state, ScExprTree* tree, int32_t node, const uint8_t parentMap[4]);

// Tree rewriting: duplicate and/or operands dropped, constant leaves paired
// and folded, the arguments of two logarithms or two reciprocal square roots
// combined, the tree balanced; 0 or out of memory.
int32_t scRewriteExprTree(ScCompileState* state, uint32_t function, uint32_t block, ScExprTree* tree);
// Exchanges subtrees until no node's sides differ in height by more than
// one, or an exchange is refused.
int32_t scBalanceExprTree(ScCompileState* state, ScExprTree* tree, uint32_t function, uint32_t block, int32_t node);
// In and/or trees, an operand read twice is read once (the root stays).
int32_t scRemoveDuplicateLeaves(ScCompileState* state, ScExprTree* tree, uint32_t function, uint32_t block);
// Node `node` reads the results of two unary instructions of one word, whose
// arguments are leaves `a` (the earlier of the pair) and `b`: log2(x) +
// log2(y) becomes log2(x * y), rsq(x) * rsq(y) becomes rsq(x * y). The node
// computes the product of the arguments into the first result's register
// and one unary instruction follows it, writing the node's old result; the
// other goes. 0 or out of memory; nothing changes where the pair does not
// qualify.
int32_t scCombineUnaryLeaves(int32_t a, int32_t node, ScCompileState* state, uint32_t function, uint32_t block,
                             ScExprTree* tree, int32_t b);

// Exchanges two operands between two instructions of the tree: side
// `sideX` of node X with side `sideY` of node Y, a side of -1 standing for
// the node's whole subtree (the operand of its parent that reads it). 1
// made, 0 refused.
int32_t scExchangeTreeOperands(ScExprTree* tree, int32_t x, ScCompileState* state, uint32_t function,
                               uint32_t block, int32_t y, int32_t sideY, int32_t sideX);
// Folds an instruction whose sources are constants and has its later
// readers in the block read the folded value; the instruction is removed.
// 1 folded, 0 left as it was.
uint32_t scFoldAndSubstitute(ScBlock* block, ScMachineInstr* instr, ScCompileState* state);

}  // namespace zticd
