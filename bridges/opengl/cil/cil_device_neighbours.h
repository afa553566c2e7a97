// Calls of the chip rendering layer that device set-up makes. Their owner
// defines them; until its code lands, stub_cil_device_neighbours.cpp records
// the calls.
#pragma once

#include <cstdint>

namespace zticd {

struct CilDevice;
struct CilChipCaps;

// Fills the device's prepared register-write headers of the chip rendering
// layer (devices with kernel access).
void cilSetupRenderDevice(CilDevice* device);

}  // namespace zticd
