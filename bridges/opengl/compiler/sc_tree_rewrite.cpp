// Rewriting of a re-association tree: constant leaves of different
// instructions are brought together as the two sources of one instruction,
// which then folds (see sc_reassociate.h).
#include "compiler/sc_fold_instr.h"
#include "compiler/sc_reassociate.h"
#include "compiler/sc_tree_ops.h"

namespace zticd {

namespace {

// A constant-register leaf whose instruction's other source is no constant.
bool pairable(const ScExprTree* t, uint32_t i) {
  const ScTreeLeaf& l = t->leaves[i];
  if (!l.active || l.argument || !l.instr) return false;
  const ScMachineInstr* m = l.instr;
  return m->sources[l.position].kind == kScOperandConstant && !scTreeIsConstantKind(m->sources[1 - l.position].kind);
}

}  // namespace

int32_t scRewriteExprTree(ScCompileState* s, uint32_t function, uint32_t block, ScExprTree* t) {
  int32_t pending = -1;
  for (uint32_t i = 0; i < t->leafCount && t->root >= 0; ++i) {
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
  scComputeTreeHeights(t->root, t);
  return 0;
}

}  // namespace zticd
