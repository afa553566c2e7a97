// Recording stand-ins for the neighbour steps of the hardware context; each
// later module replaces its stand-ins by deleting their definitions here.
#include "hw/device/stub_hw_context_neighbours.h"

#include "ffshader/ffe_pixel_cache.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_function_table.h"
#include "context/gl_context.h"
#include <mutex>

namespace zticd {

// Contexts on two threads draw at the same time: the records are kept under
// a lock of their own.
static std::mutex recordLock;

std::vector<HwContextNeighbourCall> hwContextNeighbourCalls;

namespace {
void record(const char* name, const void* subject, uint32_t value = 0) {
  const std::lock_guard<std::mutex> hold(recordLock);
  // The first calls since the last reset, in storage taken once: a long
  // program does not grow the list.
  if (hwContextNeighbourCalls.size() < 4096) {
    hwContextNeighbourCalls.reserve(4096);
    hwContextNeighbourCalls.push_back({name, subject, value});
  }
}
}  // namespace

void hwInitBatchFlush(HwContext* hw) { record("hwInitBatchFlush", hw); }
// The pixel program cache and the pixel constants are made with the
// context; the vertex constant records of the step are not built yet. A
// context whose cache could not be had draws without generated pixel
// programs.
void ffeInitConstantState(GlContext* gc) {
  record("ffeInitConstantState", gc);
  if (HwContext* hw = gc->hw.device.hwContext) ffeInitFragmentState(gc, hw);
}
void hwInitStreamState(HwContext* hw) { record("hwInitStreamState", hw); }
void hwReleaseBatchFlush(HwContext* hw) { record("hwReleaseBatchFlush", hw); }
void ffeFreeConstantState(GlContext* gc) {
  record("ffeFreeConstantState", gc);
  if (HwContext* hw = gc->hw.device.hwContext) ffeFreeFragmentState(gc, hw);
}

}  // namespace zticd
