// Stand-ins for calls of the copy paths into code not written yet.
#include "cil/stub_cil_copy_neighbours.h"

namespace zticd {

CilCopyNeighbourCalls cilCopyNeighbourCalls = {};

HRESULT cilReserveTempUpload(CilDevice*, uint32_t length, uint32_t flags, uint32_t* offset) {
  CilCopyNeighbourCalls& c = cilCopyNeighbourCalls;
  // The first calls since the last reset, in storage taken once: a long
  // program does not grow the list.
  if (c.tempReserves.size() < 4096) {
    c.tempReserves.reserve(4096);
    c.tempReserves.push_back({length, flags});
  }
  if (c.tempStatus < 0) return c.tempStatus;
  if (!c.tempRecord || !c.tempBase) return static_cast<HRESULT>(0x80004005u);
  *offset = c.tempNext;
  c.tempNext += (length + 255) & ~255u;
  return 0;
}

CilAllocRecord* cilTempUploadRecord(CilDevice*) { return cilCopyNeighbourCalls.tempRecord; }
uint8_t* cilTempUploadBase(CilDevice*) { return cilCopyNeighbourCalls.tempBase; }
void cilReleaseTempUpload(CilDevice*) { ++cilCopyNeighbourCalls.tempReleases; }

}  // namespace zticd
