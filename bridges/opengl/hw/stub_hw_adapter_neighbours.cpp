// STAND-INS for the neighbour steps of adapter opening and closing; see the
// header. Each definition goes when its owner lands.
#include "hw/stub_hw_adapter_neighbours.h"

#include "pixel/texture_formats.h"

namespace zticd {

// The format table's own choice for the internal format.
uint32_t hwChooseTextureFormat(GlContext*, uint32_t internalFormat, uint32_t, uint32_t) {
  return static_cast<uint32_t>(pxTextureFormatId(internalFormat, false));
}
BOOL hwCreateDrawableSurfaces(GlContext*, DrawableDevice*) { return FALSE; }

}  // namespace zticd
