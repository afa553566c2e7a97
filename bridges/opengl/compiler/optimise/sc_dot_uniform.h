// Dot products of a product by a uniform value (all read components
// equal): DP(x * u, z) = DP(x, z) * u and DP(x * y, u) = DP(x, y) * u. The
// source-level rewrite turns the product into the (shorter) dot product and
// the dot product into one multiplication; where the product's value may
// still be read later it only marks the dot product, and the machine-level
// fusion rewrites the translated instructions instead.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Do the components the instruction reads through the source all hold the
// same value? Either its selectors name one component for all of them, or
// it is a temporary whose nearest earlier writer in the block writes all
// of them with a component-wise operation of uniform sources.
bool scIsUniformSource(const ScInstr* instr, uint32_t source);

// Splits `instr` so that it writes only `keep`: a copy after it takes the
// other components. 0, out of memory, or 0x80004005 when the instruction
// reads its own result register.
int32_t scSplitInstr(ScCompileState* state, ScInstr* instr, uint32_t keep);

// The source-level rewrite over every code block: 0 or out of memory.
int32_t scRewriteDotProducts(ScCompileState* state);

// The machine-level fusion of the marked dot products, where the product
// and the dot product are still one multiply per component and one chain
// and each of the product's values is read only by the dot product; the
// reads are looked up in a value table of file 0 built for the purpose.
void scExpandDotProducts(ScCompileState* state);

// An ADD of a MUL's value that nothing else reads becomes one MAD (scalar
// form, option word A 0x80000); the value table of file 0 is rebuilt.
void scFoldMultiplyAdd(ScCompileState* state);

}  // namespace zticd
