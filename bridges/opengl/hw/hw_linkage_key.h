// The draw's part of the stage-linkage key in the context register block:
// the flags that follow the draw's state rather than the programs.
#pragma once

#include <cstdint>

namespace zticd {

struct HwContext;

// Sets the key's "points are drawn" flag from the vertex stage control
// word (bit 6: the draw rasterises points, by its primitive or by both
// polygon modes GL_POINT). Returns 1 when a flag changed, so that the
// linkage must be built again, else 0.
uint32_t hwUpdateLinkageKeyFlags(HwContext* hw);

}  // namespace zticd
