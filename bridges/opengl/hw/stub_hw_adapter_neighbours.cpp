// STAND-INS for the neighbour steps of adapter opening and closing; see the
// header. Each definition goes when its owner lands.
#include "hw/stub_hw_adapter_neighbours.h"

namespace zticd {

uint32_t hwChooseTextureFormat(GlContext*, uint32_t, uint32_t, uint32_t) { return 0; }
BOOL hwCreateDrawableSurfaces(GlContext*, DrawableDevice*) { return FALSE; }

}  // namespace zticd
