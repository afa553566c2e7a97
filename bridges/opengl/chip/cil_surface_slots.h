// Hardware surface slots: each names the address range of one allocation
// and the address of its companion data (compression and clear state), so
// that the engines can use the allocation in its compressed form. Also the
// pipeline drain that idles every engine, the use counter that tells which
// slot owners are idle, and the submissions the debugging settings ask for
// per draw.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

constexpr uint8_t kCilNoSurfaceSlot = 0xFF;
constexpr int32_t kCilSlotEntryFree = -2;  // owner id 0xFFFFFFFE

// Slots a device of the chip class has (13: 0-47, 14: 0-30, others 0-46).
uint32_t cilSurfaceSlotCountFor(uint32_t chipClass);

// Gives the allocation of subresource n (the resource's first when it has
// one allocation) a slot and writes the slot's five-dword packet at the
// cursor; with no slot left even after recycling idle owners, nothing is
// bound. Always 0.
int cilBindSurfaceSlot(CilDevice* device, CilResource* resource, uint32_t subresource, uint32_t write,
                       uint32_t** cursor);
int cilBindSurfaceSlotClass14(CilDevice* device, CilResource* resource, uint32_t subresource, uint32_t write,
                              uint32_t** cursor);
// ORs into mask the slots held by the resource and its companions.
void cilCollectResourceSlots(CilDevice* device, const CilResource* resource, uint64_t* mask);
// Takes the resource's slots away after a full drain; 0x80004005 when it
// held none or no command space could be had.
int cilReleaseSurfaceSlots(CilDevice* device, CilResource* resource);
// The same for a resource that is going away: also the slots its own
// allocation records hold without an address range, so that no slot owner
// outlives the resource. Negative when it held none.
int cilReleaseResourceSlots(CilDevice* device, CilResource* resource);
void cilEmitPipelineDrain(CilDevice* device, uint32_t full, uint32_t** cursor);
void cilAdjustUseCount(CilResource* resource, uint32_t up);
int cilSubmitPerDraw(CilDevice* device);
int cilNoteCommandBufferRefill(CilDevice* device, uint32_t engineMask);

}  // namespace zticd
