// Recording stand-ins for the neighbours of the draw encoders and the
// draw-time shader stages; each later module deletes its definitions here.
#include "hw/stub_hw_draw_stage_neighbours.h"

namespace zticd {

std::vector<HwDrawStageNeighbourCall> hwDrawStageNeighbourCalls;
HwDrawStageStubControl hwDrawStageStubs;

namespace {
void record(const char* name, const void* subject, uint32_t value = 0) {
  hwDrawStageNeighbourCalls.push_back({name, subject, value});
}
}  // namespace

void hwResetDrawStageStubs() {
  hwDrawStageNeighbourCalls.clear();
  hwDrawStageStubs = {};
}

bool hwLockBuffer(HwContext*, HwBufferLockRequest* request) {
  record("hwLockBuffer", request->buffer, request->mapFlags);
  request->address = hwDrawStageStubs.lockAddress;
  request->pitch = 0;
  return request->address != nullptr;
}

void hwUnlockBuffer(HwContext*, HwBufferUnlockRequest* request) { record("hwUnlockBuffer", request->buffer); }

}  // namespace zticd
