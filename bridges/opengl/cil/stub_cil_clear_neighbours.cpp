// Stand-in for the tile-aligned fast clear, until the chip's tile geometry
// lands: it is never chosen.
#include "cil/stub_cil_clear_neighbours.h"

namespace zticd {

bool cilCanTileFastClear(const CilClearDesc*, const CilDevice*) { return false; }

HRESULT cilTileFastClear(CilDevice*, CilClearDesc*) { return static_cast<HRESULT>(0x80004005); }

}  // namespace zticd
