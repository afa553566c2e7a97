// Calls of the chip rendering layer that device set-up makes. Their owner
// defines them; until its code lands, stub_cil_device_neighbours.cpp records
// the calls.
#pragma once

#include <cstdint>

namespace zticd {

struct CilDevice;
struct CilChipCaps;

// Writes the chip-class limits into the caps record of the device's class.
void cilFillChipCaps(CilChipCaps* caps, CilDevice* device);
// Fills the device's prepared register-write headers of the chip rendering
// layer (devices with kernel access).
void cilSetupRenderDevice(CilDevice* device);
// Fills the device's 371-dword default hardware state image for the chip
// class (its first dword is 0x54005803).
void cilBuildDefaultStateImage(uint32_t* image, uint32_t chipClass);

}  // namespace zticd
