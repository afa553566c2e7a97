// Stand-ins for calls of the copy paths into code not written yet.
#include "cil/stub_cil_copy_neighbours.h"

#include "cil/cil_format.h"

namespace zticd {

CilCopyNeighbourCalls cilCopyNeighbourCalls = {};

// The in-tile position of the run's last byte gives the block's far corner.
void cilTiledBlockExtent(uint32_t byteIndex, uint32_t bitsPerPixel, uint32_t layoutFlags, uint32_t* widthMinus1,
                         uint32_t* heightMinus1) {
  uint32_t x = 0, y = 0;
  if (!cilTiledOffsetToXY(byteIndex, bitsPerPixel, layoutFlags, &x, &y)) x = y = 0;
  *widthMinus1 = x;
  *heightMinus1 = y;
}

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
