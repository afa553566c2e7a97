// The texture targets a bound ARB fragment program samples, per unit.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

// The bound fragment program's per-unit target table (one word per unit,
// texture kind + 1, 0 for a unit it does not sample), as the program's
// assembly left it: units the program names take their target whatever
// the fixed-function texture enables say. Valid until the next call on the
// same thread.
const uint32_t* arbFragmentProgramTargets(GlContext* gc);

}  // namespace zticd
