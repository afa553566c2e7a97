// Calls that resource creation, destruction and locking make of the chip
// rendering layer, which defines them; the wait before an allocation is used
// again is still recorded by stub_cil_resource_neighbours.cpp.
#pragma once

#include <cstdint>

#include <windows.h>

#include "chip/cil_blt.h"
#include "cil_resource.h"

namespace zticd {

struct CilDevice;

// Destruction of a staging or shadow resource with its record block
// (chip/cil_linked_resource.cpp): first its own linked resource and that of
// its sample storage, a shadow's heap copies, then the resource; the
// destroy status.
HRESULT cilDestroyLinkedResource(CilDevice* device, CilResource* linked);

// The blit dispatcher (cil_blt.h) copies a box of one subresource into another.
// The copy writes a staged subresource back into its resource.
constexpr uint64_t kCilBltWriteBack = 0x1;

// Resolves the companion data (auto-clear table, sample storage,
// compression) a CPU access of the subresource needs.
HRESULT cilResolveSubresource(CilDevice* device, CilResource* resource, uint32_t subresource, uint32_t write);
// Makes a GPU or CPU write into a buffer resource visible to later readers
// (cil_surface_sync.cpp); markOthers marks the other GPUs' copies stale.
void cilEmitSurfaceSync(CilDevice* device, CilResource* resource, uint32_t** cursor, uint32_t markOthers);

// Waits for or fences the GPU work on an allocation before it is used again;
// stillBound is set while a device slot refers to it.
void cilSyncResourceBeforeUse(CilDevice* device, CilResource* resource, CilAllocRecord* record, uint32_t stillBound,
                              uint32_t** cursor);

}  // namespace zticd
