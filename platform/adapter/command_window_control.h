// The adapter's BCI command window (the burst command interface at MMIO
// 0x10000) and the engine registers its writers read: tests read back every
// dword written through the window, in order, with its offset (a burst
// starts again at offset 0), and set the FIFO fill level and the engine's
// progress word.
#pragma once

#include <cstdint>
#include <vector>

#include "adapter_control.h"

namespace ztplat {

constexpr uint32_t kAdapterCommandWindow = 0x10000;
constexpr uint32_t kAdapterCommandWindowBytes = 0x10000;
// FIFO status: bits 31-24 hold the used entries / 4 (512 entries).
constexpr uint32_t kAdapterCommandFifoStatus = 0x48D1C;
constexpr uint32_t kAdapterEngineProgress = 0x3009C;

struct CommandWindowWrite {
  uint32_t offset;  // bytes from the window's base
  uint32_t value;
};

ZTPLAT_API std::vector<CommandWindowWrite> adapterCommandWindowWrites(ZtAdapter* adapter);
// Only the values, in order.
ZTPLAT_API std::vector<uint32_t> adapterCommandWindowValues(ZtAdapter* adapter);
ZTPLAT_API void adapterCommandWindowClear(ZtAdapter* adapter);
// The FIFO's used entries as the status register reports them (0..512),
// and the engine progress word.
ZTPLAT_API void adapterSetCommandFifoUsed(ZtAdapter* adapter, uint32_t entries);
ZTPLAT_API void adapterSetEngineProgress(ZtAdapter* adapter, uint32_t value);
// Reads of the FIFO status register since the last clear.
ZTPLAT_API uint64_t adapterCommandFifoStatusReads(ZtAdapter* adapter);

}  // namespace ztplat
