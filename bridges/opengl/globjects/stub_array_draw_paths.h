// A service of a module not built yet that the array draws call: the choice
// of specialised array routines. stub_array_draw_paths.cpp stands in for it:
// the choice always takes the generic routines.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// Chooses the five array routines for the active arrays.
void gcSelectArrayPaths(GlContext* gc);
// The stand-in's count of its calls.
extern int32_t gcSelectArrayPathsCalls;

}  // namespace zticd
