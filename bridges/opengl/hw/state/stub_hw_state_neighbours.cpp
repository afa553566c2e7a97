// Recording stand-ins for the neighbours of state validation and of the
// output-merger emission; each later module deletes its definitions here.
#include "hw/state/stub_hw_state_neighbours.h"


#include "hw/device/hw_context.h"
#include "hw/state/hw_output_state.h"
#include "chip/cil_views.h"
#include "context/gl_context.h"
#include <mutex>

namespace zticd {

// Contexts on two threads draw at the same time: the records are kept under
// a lock of their own.
static std::mutex recordLock;

std::vector<HwStateNeighbourCall> hwStateNeighbourCalls;
HwStateStubControl hwStateStubs;

namespace {
void record(const char* name, uint32_t value = 0, uint32_t value2 = 0) {
  const std::lock_guard<std::mutex> hold(recordLock);
  // The first calls since the last reset, in storage taken once: a long
  // program does not grow the list.
  if (hwStateNeighbourCalls.size() < 4096) {
    hwStateNeighbourCalls.reserve(4096);
    hwStateNeighbourCalls.push_back({name, value, value2});
  }
}
}  // namespace

void hwResetStateStubs() {
  const std::lock_guard<std::mutex> hold(recordLock);
  hwStateNeighbourCalls.clear();
  hwStateStubs = {};
}

void ffeBuildStateBlock(GlContext*, HwContext*, void*) { record("ffeBuildStateBlock"); }


void cilMakeTargetResident(CilDevice*, CilViewDesc*, uint32_t**) { record("cilMakeTargetResident"); }
const uint32_t* cilStencilOffWords(CilDevice*) { return hwStateStubs.stencilOffWords; }
void hwAddTargetReference(HwContext*, uint32_t kind, uint32_t slot, const CilResource* resource) {
  record(resource ? "reference" : "nullReference", kind, slot);
}
float cilFixDepthRange(CilDevice*, float nearValue, float) {
  record("cilFixDepthRange");
  return hwStateStubs.depthRangeFixed ? hwStateStubs.depthRangeNear : nearValue;
}
bool cilUpdateSubresourceStates(CilDevice*, CilViewDesc*, uint32_t**) {
  record("cilUpdateSubresourceStates");
  return hwStateStubs.statesAccept;
}
void scEmitShaderStateForDraw(CilDevice*, void*, uint32_t**) { record("scEmitShaderStateForDraw"); }
void hwSelectPixelShaderVariant(HwContext*) { record("hwSelectPixelShaderVariant"); }
void hwEmitPixelInterpolators(HwContext*) { record("hwEmitPixelInterpolators"); }
void hwEmitPixelInputCount(HwContext*) { record("hwEmitPixelInputCount"); }
void cilEmitDepthOnlyHint(CmContext*, uint32_t**) { record("cilEmitDepthOnlyHint"); }

}  // namespace zticd
