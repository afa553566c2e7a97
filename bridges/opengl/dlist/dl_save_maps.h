// Evaluator maps in display lists: the control points are copied at compile
// time, packed and as floats, so that both forms of a command share one
// execute function.
#pragma once

#include <cstdint>

namespace zticd {

// Opcodes 78 and 79 (glMap1d, glMap1f) and 80 and 81 (glMap2d, glMap2f).
const uint8_t* exMap1(const uint8_t* payload);
const uint8_t* exMap2(const uint8_t* payload);

}  // namespace zticd
