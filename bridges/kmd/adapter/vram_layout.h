// Local video memory: its size, the reserved top, and the fixed regions
// carved top-down out of it (GART table, page tables of linked adapters, the
// memory-sharing chip's ring, the hardware pointer buffer and the fixed
// regions of the execution core and the display code). What remains below
// is the memory reported as available to allocations.
#pragma once

#include <cstdint>

#include "adapter_context.h"

constexpr uint32_t kVramDefaultSize = 0x4000000;       // 64 MB when the BIOS cannot tell
constexpr uint32_t kVramEmulationSize = 0x10000000;    // 256 MB on the emulation platform
constexpr uint32_t kVramRingWindowOffset = 0x1FF00000; // chip 14 with more than 512 MB

ULONG ZtgmQueryVideoMemorySize(AdapterContext* adapter);
ULONG ZtgmComputeReservedTop(AdapterContext* adapter);
ULONG ZtgmLayoutVideoMemory(AdapterContext* adapter);
void ZtgmFillShareInfo(AdapterContext* adapter);
// GART memory in MB (execution core).
ULONG ZtgmComputeGartMemorySize(AdapterContext* adapter);
// Reads the sequencer address pair (registers 0x94 to 0x9B) into the
// adapter; the reserved top is measured from its first address.
void ZtgmSaveSeqAddressRegisters(AdapterContext* adapter);
