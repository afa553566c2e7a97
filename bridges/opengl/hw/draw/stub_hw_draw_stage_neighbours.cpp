// Recording stand-ins for the neighbours of the draw-time shader stages; each later module deletes its definitions here.
#include "hw/draw/stub_hw_draw_stage_neighbours.h"

#include "context/gl_context.h"
#include "hw/device/hw_context.h"
#include "hw/draw/hw_draw_stages.h"
#include <mutex>

namespace zticd {

// Contexts on two threads draw at the same time: the records are kept under
// a lock of their own.
static std::mutex recordLock;

std::vector<HwDrawStageNeighbourCall> hwDrawStageNeighbourCalls;

namespace {
void record(const char* name, const void* subject, uint32_t value = 0) {
  const std::lock_guard<std::mutex> hold(recordLock);
  // The first calls since the last reset, in storage taken once: a long
  // program does not grow the list.
  if (hwDrawStageNeighbourCalls.size() < 4096) {
    hwDrawStageNeighbourCalls.reserve(4096);
    hwDrawStageNeighbourCalls.push_back({name, subject, value});
  }
}
}  // namespace

void hwResetDrawStageStubs() {
  const std::lock_guard<std::mutex> hold(recordLock);
  hwDrawStageNeighbourCalls.clear();
}




void cilBindRenderTargetList(CilDevice*, uint32_t count, CilViewDesc* const* views) {
  record("cilBindRenderTargetList", count ? views[0] : nullptr, count);
}

}  // namespace zticd
