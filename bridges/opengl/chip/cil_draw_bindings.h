// Draw-time resource bindings: the address registers of everything the back
// end bound for a draw (its binding table, by slot number), written with the
// allocation references the kernel driver patches, in the order the chip
// expects, behind the draw synchronisation; and the optional per-draw
// counter packet.
#pragma once

#include <cstdint>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

// One entry of the back end's binding table, indexed by slot number (the
// base of the reference kind plus the index within the kind).
struct CilBindingEntry {
  CilAllocRecord* allocation;  // null when nothing is bound
  uint32_t offset;             // bytes into the allocation
  uint32_t words[2];           // the back end's own
};

// One address-register packet for entries first .. first + count - 1 of the
// kind, trailing empty entries cut off; nothing when all are empty. The
// register is its address (group << 10 | index << 2). Returns the new cursor.
uint32_t* cilEmitAddressRun(CilDevice* device, const CilBindingEntry* table, uint32_t* cursor, uint32_t group,
                            uint32_t reg, uint32_t kind, uint32_t first, uint32_t count, uint32_t write);
// One group-2 register whose patched dword keeps `bits` below the address;
// nothing without an allocation. Returns the new cursor.
uint32_t* cilEmitAddressWithBits(uint32_t kind, uint32_t slotIndex, CilDevice* device, const CilBindingEntry* table,
                                 uint32_t* cursor, uint32_t registerIndex, uint32_t bits);
void cilEmitDrawBindings(CilDevice* device, const CilBindingEntry* table, uint32_t** cursor);
void cilEmitPerDrawCounter(CilDevice* device, uint32_t** cursor);

}  // namespace zticd
