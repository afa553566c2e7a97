// Multi-function requests of the control utility's HDMI page: how many
// output formats an HDMI output offers, and the signals (RGB, YCbCr 4:2:2,
// YCbCr 4:4:4) its monitor takes, the one the video BIOS sends and a new
// one set, kept under the output's Signal value and applied by setting the
// view's displays again. The output must be connected and its monitor an
// HDMI sink.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/device_context.h"
#include "adapter/mode_set.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "control/multi_request_io.h"
#include "control/stub_control_neighbours.h"

namespace {

enum : uint32_t {
  kFormatCount = 0x232C10,
  kNotServed = 0x232C1C,
  kSignalCount = 0x232C20,
  kSignalBits = 0x232C24,
  kSignal = 0x232C28,
  kSetSignal = 0x232C2C,
};

constexpr uint32_t kScratchBytes = 80;
constexpr uint32_t kHdmiSink = 0x1;
constexpr uint32_t kStateControlSet = 0x200000;
constexpr uint32_t kNameChars = 64;

using Io = MultiRequestIo;

// The one device a request names, when it is a connected HDMI sink.
DeviceContext* hdmiOutput(Io& r, uint32_t* device) {
  *device = ZtgmFromUtilityDeviceBits(r.word(1));
  if (!*device || (*device & (*device - 1)) || !(*device & r.a->connectedDevices)) return nullptr;
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(r.a, *device);
  return (ZtgmDeviceCapabilityFlags(r.a, *device) & kHdmiSink) ? c : nullptr;
}

// The signal kinds in the output's signal layout (bit 0 RGB, bit 1 4:2:2,
// bit 2 4:4:4) reduced to the one preferred.
uint32_t preferredSignal(uint32_t kinds) {
  if (kinds & 0x1) return 0x1;
  if (kinds & 0x2) return 0x2;
  return kinds & 0x4;
}

uint32_t setSignal(Io& r, DeviceContext* c, uint32_t device) {
  AdapterContext* a = r.a;
  const uint32_t signal = r.word(2);
  if (ZtgmBiosSetHdmiSignal(a, device, signal) != 0) return kIoInvalidParameter;
  WCHAR name[kNameChars] = {};
  ZtgmBuildDeviceValueName(a, c, name, kNameChars);
  ZtgmStringCatW(name, sizeof(name), ZT_WSTR("Signal"));
  ULONG value = signal;
  ZtgmRegSetValue(a, name, &value, sizeof(value));
  c->tail.hdmiSignal = signal;
  c->stateWord |= kStateControlSet;
  const uint32_t view = r.view < kViewCount ? r.view : 0;
  return ZtSetDisplayDevices(a, a->views[view].lastRequest, view) ? kIoNoError : kIoInvalidFunction;
}

uint32_t serve(Io& r, uint32_t code) {
  if (r.inBytes() < 8) return kIoInsufficientBuffer;
  uint32_t device = 0;
  DeviceContext* c = hdmiOutput(r, &device);
  if (!c) return kIoInvalidParameter;
  const uint32_t caps = ZtgmDeviceCapabilityFlags(r.a, device);
  switch (code) {
    case kNotServed: return kIoInvalidFunction;
    case kSetSignal:
      if (r.inBytes() < 12) return kIoInsufficientBuffer;
      return setSignal(r, c, device);
    default: break;
  }
  if (r.outBytes() < 4) return kIoInsufficientBuffer;
  switch (code) {
    case kFormatCount:
      return r.answer(r.a->hdmiFormatListEnable ? c->tail.hdmiCeaFormatCount + c->tail.hdmiPcFormatCount : 0);
    case kSignalCount: return r.answer(ZtgmGetHdmiSignalCount(caps));
    case kSignalBits: return r.answer(ZtgmGetHdmiSignalBits(caps));
    default: break;
  }
  if (r.inBytes() < 12) return kIoInsufficientBuffer;
  if (r.word(2) == 0) return r.answer(preferredSignal((caps >> 1) & 0x7));
  if (r.word(2) != 1) return kIoInvalidParameter;
  ULONG signal = 0;
  if (ZtgmBiosGetHdmiSignal(r.a, device, &signal) != 0) return kIoInvalidFunction;
  return r.answer(signal);
}

}  // namespace

BOOLEAN ZtgmIoMultiHdmi(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view,
                        ULONG_PTR* information, uint32_t* status) {
  const uint32_t code = packet->IoControlCode;
  if (code != kFormatCount && code != kNotServed && code != kSignalCount && code != kSignalBits && code != kSignal &&
      code != kSetSignal)
    return FALSE;
  void* scratch = ZtgmAllocPool(ZTGM_POOL_NONPAGED, kScratchBytes, ZTGM_POOL_TAG);
  if (!scratch) {
    *status = kIoInvalidFunction;
    return TRUE;
  }
  Io r = {adapter, packet, view, information};
  *status = serve(r, code);
  ZtgmFreePoolBlock(scratch);
  return TRUE;
}

// The capability flags of an output's monitor: bit 0 an HDMI sink, bits 1-3
// the signal kinds it takes, 0x10 its second audio bit.
uint32_t ZtgmDeviceCapabilityFlags(AdapterContext* adapter, uint32_t deviceBit) {
  if (!deviceBit || (deviceBit & (deviceBit - 1)) || (deviceBit & ~kDeviceBitsAll)) return 0;
  return ZtgmGetDeviceContextFromDeviceType(adapter, deviceBit)->monitorAttributes;
}
