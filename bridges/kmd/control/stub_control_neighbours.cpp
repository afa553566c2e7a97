// Stand-ins of the neighbours the control code calls (see stub_control_neighbours.h):
// each records its call and answers a failure; none reports work it did not
// do. The code that builds a neighbour deletes its stand-in here.
#include "adapter/adapter_lifecycle.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"

namespace {
constexpr uint32_t kNotDone = kIoInvalidFunction;
constexpr NTSTATUS kStatusNotImplemented = static_cast<NTSTATUS>(0xC0000002u);
}  // namespace

uint32_t ZtgmIoMulti(AdapterContext*, PVIDEO_REQUEST_PACKET, uint32_t) {
  ZtgmStubRecord("ZtgmIoMulti");
  return kNotDone;
}
uint32_t ZtgmTvRequest(AdapterContext*, PVIDEO_REQUEST_PACKET, uint32_t) {
  ZtgmStubRecord("ZtgmTvRequest");
  return kNotDone;
}
uint32_t ZtgmDeviceAudioThermalIoctl(AdapterContext*, PVIDEO_REQUEST_PACKET, uint32_t) {
  ZtgmStubRecord("ZtgmDeviceAudioThermalIoctl");
  return kNotDone;
}
uint32_t ZtgmProcessGammaIoctl(AdapterContext*, uint32_t, void*, uint32_t, void*, uint32_t) {
  ZtgmStubRecord("ZtgmProcessGammaIoctl");
  return kNotDone;
}
uint32_t ZtgmGrayscaleIoctl(AdapterContext*, uint32_t, void*, uint32_t, void*, uint32_t) {
  ZtgmStubRecord("ZtgmGrayscaleIoctl");
  return kNotDone;
}
uint32_t ZtgmTvGetVideoParameters(AdapterContext*, uint32_t, void*, void*) {
  ZtgmStubRecord("ZtgmTvGetVideoParameters");
  return kNotDone;
}
uint32_t ZtgmTV_SetVideoParameters_OLM(AdapterContext*, uint32_t, void*, void*) {
  ZtgmStubRecord("ZtgmTV_SetVideoParameters_OLM");
  return kNotDone;
}
BOOLEAN ZtgmbEnableGamma(AdapterContext*, uint32_t) {
  ZtgmStubRecord("ZtgmbEnableGamma");
  return FALSE;
}
// A test may make the mode set succeed (ZtgmStubSetResult).
BOOLEAN ZtgmApplyForcedRefreshRate(AdapterContext*, uint32_t, const void*) {
  ZtgmStubRecord("ZtgmApplyForcedRefreshRate");
  return static_cast<BOOLEAN>(ZtgmStubResult("ZtgmApplyForcedRefreshRate", FALSE));
}
BOOLEAN ZtgmGetViewCurrentTiming(AdapterContext*, uint32_t, uint32_t*) {
  ZtgmStubRecord("ZtgmGetViewCurrentTiming");
  return FALSE;
}
uint32_t ZtgmQueryPackedPixelMonitorInfo(AdapterContext*, const uint32_t*, uint32_t*) {
  ZtgmStubRecord("ZtgmQueryPackedPixelMonitorInfo");
  return kNotDone;
}
// The display devices' code defines this one; the integrator keeps theirs.

void ZtgmUpdateDeviceCombinationModeInfo(AdapterContext*) { ZtgmStubRecord("ZtgmUpdateDeviceCombinationModeInfo"); }
void ZtgmSaveLightOnDevicesForConnection(AdapterContext*) { ZtgmStubRecord("ZtgmSaveLightOnDevicesForConnection"); }

// The utility escape handlers of the capability, overlay, multi-function,
// gamma, CRT calibration, 3D, stereo, performance-stamp, colour-enhancement
// and gray-scale codes: recorded by name, not carried out.
// A test may choose the answer (ZtgmStubSetResult) to see how it is reported.
NTSTATUS ZtgEscUtilityHandler(AdapterContext*, UtilEscape*, const char* name) {
  ZtgmStubRecord(name);
  return static_cast<NTSTATUS>(ZtgmStubResult(name, kStatusNotImplemented));
}
BOOLEAN ZtgEscHdmiDispatch(AdapterContext*, uint32_t, uint32_t) {
  ZtgmStubRecord("ZtgEscHdmiDispatch");
  return static_cast<BOOLEAN>(ZtgmStubResult("ZtgEscHdmiDispatch", FALSE));
}
NTSTATUS ZtgmVideoEscape(AdapterContext*, const struct _DXGKARG_ESCAPE*) {
  ZtgmStubRecord("ZtgmVideoEscape");
  return kStatusNotImplemented;
}

// Adapter set-up and DPCs of the later control code.
void ZtgmInitColourSettings(AdapterContext*) { ZtgmStubRecord("ZtgmInitColourSettings"); }
void ZtgmInitDeviceGammaNames(AdapterContext*, uint32_t) { ZtgmStubRecord("ZtgmInitDeviceGammaNames"); }
void ZtgmVideoFlipDpc(PKDPC, PVOID, PVOID, PVOID) {}
