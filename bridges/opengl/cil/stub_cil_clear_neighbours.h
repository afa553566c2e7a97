// The tile-aligned fast clear of a partial colour clear, which needs the
// chip's tile-geometry table: until it lands, stub_cil_clear_neighbours.cpp
// answers that no clear is tile-aligned.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_clear_views.h"

namespace zticd {

bool cilCanTileFastClear(const CilClearDesc* desc, const CilDevice* device);
HRESULT cilTileFastClear(CilDevice* device, CilClearDesc* desc);


}  // namespace zticd
