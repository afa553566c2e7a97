// Texture-dependency depth: for every machine instruction, the number of
// texture instructions on the longest chain of values that ends at it. The
// skip jumps put back around predicated regions use it to keep fetches
// that are already waited for inside a region.
#pragma once

#include <cstdint>

#include "compiler/sc_compile.h"

namespace zticd {

// Operation fields of the texture class.
bool scIsTextureOperation(uint32_t opcodeWord);

// Recounts the depths of every machine instruction of every function from
// register file 0's value table (built by the caller); the depths are
// cleared first, so a second count gives the same values. 0, or
// 0x8007000E when the scratch index cannot be had (depths then all 0).
int32_t scCountTextureDepth(ScCompileState* state);

}  // namespace zticd
