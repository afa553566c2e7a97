// Stand-in for the do-nothing entry of the dispatch tables (vertex
// submission, not built yet) that the block layouts of the format table use
// as their bordered fetch. It goes when its module lands.
#pragma once

#include <cstdint>

#include "context/records/texture_records.h"

namespace zticd {

// Returns at once and touches nothing.
void nopArgBytes24(const TextureLevel* level, const TextureObject* texture, int32_t z, int32_t y, int32_t x,
                   uint8_t* texel);

}  // namespace zticd
