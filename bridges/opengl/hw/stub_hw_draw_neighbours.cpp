#include "hw/stub_hw_draw_neighbours.h"
#include <mutex>

namespace zticd {

// Contexts on two threads draw at the same time: the records are kept under
// a lock of their own.
static std::mutex recordLock;

std::vector<HwDrawNeighbourCall> hwDrawNeighbourCalls;
HwDrawStubControl hwDrawStubs = {false, 0, false};

namespace {

void record(const char* name, uint32_t value = 0) {
  const std::lock_guard<std::mutex> hold(recordLock);
  // The first calls since the last reset, in storage taken once: a long
  // program does not grow the list.
  if (!hwDrawStubs.quiet && hwDrawNeighbourCalls.size() < 4096) {
    hwDrawNeighbourCalls.reserve(4096);
    hwDrawNeighbourCalls.push_back({name, value});
  }
}

}  // namespace

void hwResetDrawStubs() {
  const std::lock_guard<std::mutex> hold(recordLock);
  hwDrawNeighbourCalls.clear();
  hwDrawStubs = {false, 0, false};
}

bool hwDrawsToFrontBuffer(GlContext*) { return hwDrawStubs.drawsToFront; }
uint8_t* hwFrontWrittenByte(GlContext*) { return &hwDrawStubs.frontWritten; }

}  // namespace zticd

namespace zticd {
void cilEmitDrawSync(CilDevice*, CmEngine*, uint32_t**) { record("cilEmitDrawSync"); }
}  // namespace zticd
