// Where a CIL resource sits in video memory: its layout (linear, pitch-aligned
// or 16 KB tiles with a packed mip tail), its bits per element, the geometry,
// pitches and offsets of every subresource and slice, and the allocation size.
// Sizes are computed in 64 bits; a size that does not fit the 32-bit fields of
// the records is refused. The layout never allocates: the caller carves the
// subresource, slice and allocation records beforehand.
#pragma once
#include <cstdint>

#include <windows.h>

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
// An anti-aliasing table that cannot be laid out; the caller drops it.
constexpr HRESULT kCilMsaaTableFailed = static_cast<HRESULT>(0x80004005u);

constexpr uint32_t kCilClassAutoClearTable = 57;
constexpr uint32_t kCilClassMsaaTable = 55;
// Chip capability bits under which a colour surface's auto-clear table is
// twice the size.
constexpr uint32_t kCilCapsDoubledAutoClear = 0x3030300;

struct CilDevice;

// Format class flags, layout choice, bits per element, the sample-pattern
// word of the groups and the allocation class.
void cilDeriveResourceFlags(CilResource* resource);
// Derives the flags, then the geometry, pitches and allocation layout. The
// resource's first allocation record receives the size and the class code;
// with a device and a slot, the allocation's 152-byte private data is
// written there.
uint32_t cilComputeResourceLayout(CilResource* resource, CilDevice* device, void* privateData);
// The auto-clear table of the resource's depth group (else colour group):
// one entry per subresource with a tile of its own, and its size from the
// group's coverage.
HRESULT cilLayoutAutoClearTable(CilResource* resource, CilAllocationRecord* table, CilDevice* device,
                                 void* privateData);
// The anti-aliasing table: 0, or kCilMsaaTableFailed with the subresources
// from the failing level on marked for no auto-clear.
HRESULT cilBuildMsaaTable(CilResource* resource, CilDevice* device, CilAllocationRecord* table, void* privateData);

}  // namespace zticd
