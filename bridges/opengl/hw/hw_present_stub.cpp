// LEAST STAND-IN for the back end's drawable operations of a present, until
// the back end's drawable code lands: a present or present pair succeeds and
// is counted, the update operation clears nothing but is counted, the capture
// operation asks for the driver's own screen capture (1), and region reset
// does nothing. No pixels move.
#include "hw/hw_present_stub.h"

#include <atomic>

#include "context/drawable_device.h"
#include "icd/wgl_swap.h"

namespace zticd {

std::atomic<uint32_t> hwStubPresentCount{0};
std::atomic<uint32_t> hwStubUpdateCount{0};

namespace {

uint8_t stubPresent(GlContext*, DrawableDevice*, HWND, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  ++hwStubPresentCount;
  return 1;
}

uint8_t stubPresentPair(GlContext*, DrawableDevice*, DrawableDevice*, HWND, uint32_t, uint32_t, uint32_t,
                        uint32_t) {
  ++hwStubPresentCount;
  return 1;
}

void stubUpdate(DrawableDevice*) { ++hwStubUpdateCount; }
int32_t stubCapture(DrawableDevice*) { return 1; }
void stubRegionReset(DrawableDevice*) {}

}  // namespace

void hwStubFillDrawableOps(DrawableDevice* device, HWND) {
  device->ops.present = reinterpret_cast<DeviceProc>(&stubPresent);
  device->ops.presentPair = reinterpret_cast<DeviceProc>(&stubPresentPair);
  device->ops.update = stubUpdate;
  device->ops.capture = stubCapture;
  device->ops.regionReset = stubRegionReset;
}

void hwStubFillPresentOps(AdapterRecord* adapter) {
  if (!adapter->wglOps.fillDrawableOps) adapter->wglOps.fillDrawableOps = hwStubFillDrawableOps;
}

}  // namespace zticd
