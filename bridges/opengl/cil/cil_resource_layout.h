// Where a CIL resource sits in video memory: its layout (linear, pitch-aligned
// or 16 KB tiles with a packed mip tail), its bits per element, the geometry,
// pitches and offsets of every subresource and slice, and the allocation size.
// Sizes are computed in 64 bits; a size that does not fit the 32-bit fields of
// the records is refused. The layout never allocates: the caller carves the
// subresource, slice and allocation records beforehand.
#pragma once
#include <cstdint>

#include "cil_resource.h"

namespace zticd {

constexpr uint32_t kCilLayoutOk = 0;
// A level or slice outside the tiled mip chain; the layout is still complete.
constexpr uint32_t kCilLayoutOutsideChain = 0x80070057;
// A size, pitch or offset that does not fit 32 bits, or a resource with no
// element (zero size, no level, unknown format): nothing usable was laid out.
constexpr uint32_t kCilLayoutTooLarge = 0x80070216;
constexpr uint32_t kCilLayoutInvalid = 0x80070057;

constexpr uint32_t kCilTileBytes = 16384;

// Format class flags, layout choice, bits per element and allocation class.
void cilDeriveResourceFlags(CilResource* resource);
// Derives the flags, then the geometry, pitches and allocation layout. The
// resource's first allocation record receives the size and the class code.
uint32_t cilComputeResourceLayout(CilResource* resource);

}  // namespace zticd
