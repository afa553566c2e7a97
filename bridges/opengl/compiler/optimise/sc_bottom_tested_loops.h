// Counted loops known to run at least once lose their entry test: the
// loop instruction goes, the blocks that led to it lead straight into the
// body, and the loop's end becomes a conditional jump back to the body's
// start (a bottom-tested loop end, control kind 19). Runs after the last
// rebuild of the blocks and their edges, which it edits in place.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Register codes (kind 1) of the loop-end test of a predicated loop end.
constexpr uint32_t kScLoopTestPredicate = 0x840;
constexpr uint32_t kScLoopGuardPredicate = 0x841;
constexpr uint32_t kScKindBottomTestedEnd = 19;

// 0, or 0x8007000E when an instruction cannot be had (the loop being
// rewritten is then half rewritten).
int32_t scCollapseBlockRanges(ScCompileState* state);

}  // namespace zticd
