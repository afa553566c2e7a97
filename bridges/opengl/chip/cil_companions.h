// A resource's companions around a blit or a GPU write: the surface slots its
// compression and clear data need before it is read or written, and the
// record of which bindings a written resource has made stale.
#pragma once

#include <cstdint>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

// Subresource flag: written by the GPU since the last resolve.
constexpr uint32_t kCilSubGpuWritten = 0x2;

// Binds the surface slots of the resource and its companions; with
// appendWait, one 0x54000000 behind them when any dword was written.
void cilSyncCompanions(CilDevice* device, CilResource* resource, uint32_t subresource, uint32_t appendWait,
                       uint32_t** cursor);
void cilMarkResourceWritten(CilResource* resource, uint32_t subresource, CilDevice* device);

}  // namespace zticd
