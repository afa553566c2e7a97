// STAND-INS for the neighbour steps of adapter opening and closing; see the
// header. Each definition goes when its owner lands.
#include "hw/stub_hw_adapter_neighbours.h"

#include "pixel/texture_formats.h"

namespace zticd {

// The format table's own choice for the internal format.
uint32_t hwChooseTextureFormat(GlContext*, uint32_t internalFormat, uint32_t, uint32_t) {
  return static_cast<uint32_t>(pxTextureFormatId(internalFormat, false));
}
// The entries of the ids the drawables' buffers take; 0 for the others.
uint32_t hwFormatTableEntry(uint32_t formatId) {
  switch (formatId) {
    case 44: return 82;   // R5G6B5
    case 47: return 80;   // R8G8B8A8, the driver's own code
    case 51: return 55;   // D16
    case 52: return 45;   // D24
    case 54: return 40;   // D32 float
    case 60: return 149;  // D24S8
    case 69: return 28;   // R8G8B8A8
    case 79: return 10;   // R16G16B16A16 float
    case 80: return 2;    // R32G32B32A32 float
    case 87: return 6;    // R32G32B32 float
    case 90: return 132;  // S8
    default: return 0;
  }
}

}  // namespace zticd
