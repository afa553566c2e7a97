// The vertex colour clamp of a model-4 vertex program: which of its outputs
// are colours, and the copy of its tokens whose writes to them saturate.
#pragma once

#include <cstdint>

namespace zticd {

// The output registers (bit r for register r, 0-31) the program declares
// with one of the four colour names (primary, secondary, back primary, back
// secondary); 0 when it declares none or the stream cannot be walked.
uint32_t hwColourOutputRegisters(const uint32_t* tokens, uint32_t count);

// Copies the `count` tokens into `out` (room for `count`) with the saturate
// control set on every instruction whose result is one of the `registers`:
// the copy writes each colour clamped to [0, 1]. False when the stream
// cannot be walked (out then holds no program).
bool hwSaturateColourWrites(const uint32_t* tokens, uint32_t count, uint32_t registers, uint32_t* out);

}  // namespace zticd
