// Stand-ins for the device's temporary upload buffer, which the buffer copy
// uses from user memory: its layout and release are not written yet. Calls
// are recorded where tests look at them.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "chip/cil_blt.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

// The device's temporary upload buffer: a reservation of `length` bytes
// answers its byte offset, the buffer's allocation record and CPU base; the
// release hands what was reserved to the pending list after submission.
HRESULT cilReserveTempUpload(CilDevice* device, uint32_t length, uint32_t flags, uint32_t* offset);
CilAllocRecord* cilTempUploadRecord(CilDevice* device);
uint8_t* cilTempUploadBase(CilDevice* device);
void cilReleaseTempUpload(CilDevice* device);

// What the temporary upload buffer was asked; tests set the buffer and may
// make a reservation fail.
struct CilCopyNeighbourCalls {
  struct Reserve {
    uint32_t length, flags;
  };
  std::vector<Reserve> tempReserves;
  uint32_t tempReleases = 0;
  HRESULT tempStatus = 0;
  uint32_t tempNext = 0;  // offset the next reservation answers
  CilAllocRecord* tempRecord = nullptr;
  uint8_t* tempBase = nullptr;
};
extern CilCopyNeighbourCalls cilCopyNeighbourCalls;

}  // namespace zticd
