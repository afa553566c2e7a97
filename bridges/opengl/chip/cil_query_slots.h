// Query slots of the performance counters: the 512-byte data areas the chip
// dumps counter groups or a register block into, the counter-selection
// packets, the read-back and the counter escape to the kernel driver.
#pragma once

#include <cstdint>

#include <windows.h>

#include "cil/cil_queries.h"

namespace zticd {

struct CilDevice;

constexpr uint32_t kCilCounterAreaBytes = 512;
// Counter slots live in a pool of their own: the device's query pool carves
// 32-byte slots per GPU, a counter slot needs 512 bytes per GPU.
constexpr uint32_t kCilCounterPoolBytesPerGpu = 65536;

struct CilQuerySlot {
  int32_t entryIndex;  // pool entry that holds the slot; -1 until allocated
  uint32_t dataIndex;  // the slot's data area inside the entry's allocation
  uint32_t mode;       // counter mode word, or the register-snapshot kind
  uint32_t resultReady;
  uint8_t results[kCilMaxGpus][kCilCounterAreaBytes];
};

HRESULT cilAllocQuerySlot(CilQuerySlot* slot, CilDevice* device, uint32_t mode);
void cilFreeQuerySlot(CilDevice* device, CilQuerySlot* slot);
// Without a cursor each reserves its own command space and fails with
// 0x80004005, writing nothing, when none can be reserved.
HRESULT cilEmitCounterSnapshot(CilDevice* device, CilQuerySlot* slot, uint32_t** cursor);
HRESULT cilEmitRegisterSnapshot(CilDevice* device, CilQuerySlot* slot, uint32_t** cursor);
// The counter selection of a mode word and its synchronisation; leaves the
// device's current counter mode alone.
void cilEmitCounterSelection(uint32_t** cursor, CilDevice* device, uint32_t mode);
HRESULT cilReadQuerySlot(CilDevice* device, CilQuerySlot* slot);
// Submits the pending commands, then asks the kernel driver for its own
// counter samples (request 0 at the start, 1 at the end of a measurement).
HRESULT cilPerfCounterEscape(CilDevice* device, uint8_t* results, uint32_t request);

}  // namespace zticd
