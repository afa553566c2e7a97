// Regrouping of like two-source operations at the source level (scalar
// form, where every component written costs one instruction): in
// op(op(w, n2), n1), where n1 and n2 each read one component and the inner
// value is read by nothing else, the two narrow operands are combined
// first, into one component of a new temporary: op(w, op(n1, n2).xxxx).
// The operations are float ADD and MUL, integer ADD, OR and AND.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// A root, the definition of its wide operand and the sources that change
// places: the root's narrow source and the definition's wide one.
struct ScReassociation {
  ScInstr* root;
  ScInstr* inner;
  uint32_t rootNarrow;   // the root's source that reads one component
  uint32_t innerWide;    // the inner instruction's source that moves up
};

// Finds the regrouping rooted at `root` within its block; false when none.
bool scFindNarrowOperands(const ScCompileState* state, ScInstr* root, const ScBlock* block, ScReassociation* out);
// Exchanges the two sources: the inner instruction combines the narrow
// operands into x of a new temporary that the root reads as .xxxx.
void scExchangeOperands(ScCompileState* state, const ScReassociation& r);
// Every root of the block, first to last.
int32_t scReassociateInBlock(ScCompileState* state, ScBlock* block);

}  // namespace zticd
