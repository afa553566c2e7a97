#include "hw/draw/stub_hw_draw_neighbours.h"
#include <mutex>

namespace zticd {

// Contexts on two threads draw at the same time: the records are kept under
// a lock of their own.
static std::mutex recordLock;

std::vector<HwDrawNeighbourCall> hwDrawNeighbourCalls;
HwDrawStubControl hwDrawStubs = {false, 0, false};

void hwResetDrawStubs() {
  const std::lock_guard<std::mutex> hold(recordLock);
  hwDrawNeighbourCalls.clear();
  hwDrawStubs = {false, 0, false};
}

bool hwDrawsToFrontBuffer(GlContext*) { return hwDrawStubs.drawsToFront; }
uint8_t* hwFrontWrittenByte(GlContext*) { return &hwDrawStubs.frontWritten; }

}  // namespace zticd
