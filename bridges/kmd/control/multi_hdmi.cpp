// Multi-function requests of the control utility's HDMI page: how many
// output formats an HDMI output offers, the list of those the output's view
// can show and the format shown now, and the signals (RGB, YCbCr 4:2:2,
// YCbCr 4:4:4) its monitor takes, the one the video BIOS sends and a new
// one set, kept under the output's Signal value and applied by setting the
// view's displays again. The output must be connected and its monitor an
// HDMI sink.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/device_context.h"
#include "adapter/hdmi_settings.h"
#include "adapter/mode_set.h"
#include "adapter/vidpn_commit.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "control/multi_request_io.h"
#include "control/stub_control_neighbours.h"

namespace {

enum : uint32_t {
  kFormatCount = 0x232C10,
  kFormatList = 0x232C14,
  kCurrentFormat = 0x232C18,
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
constexpr uint32_t kLastListEntry = 0xFFFFFFFCu;
constexpr uint32_t kRecordBytes = sizeof(HdmiFormatRecord);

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

// The output's whole format list in a pool block of `count` records; null
// when the list is empty or no block could be had.
HdmiFormatRecord* formatList(AdapterContext* a, DeviceContext* c, uint32_t* count) {
  *count = c->tail.hdmiCeaFormatCount + c->tail.hdmiPcFormatCount;
  if (*count == 0) return nullptr;
  auto* list = static_cast<HdmiFormatRecord*>(
      ZtgmAllocPool(ZTGM_POOL_NONPAGED, *count * kRecordBytes, ZTGM_POOL_TAG));
  if (list) ZtgmAddModesToHDMIFormatList(a, c, list);
  return list;
}

// The first `n` records of the output's list, those the view cannot show
// zeroed, and zeros past the list's end.
uint32_t listFormats(Io& r, DeviceContext* c) {
  if (r.inBytes() < 12) return kIoInsufficientBuffer;
  const uint32_t n = r.word(2);
  if (n > r.outBytes() / kRecordBytes) return kIoInsufficientBuffer;
  auto* out = static_cast<uint8_t*>(r.packet->OutputBuffer);
  if (n) std::memset(out, 0, n * kRecordBytes);
  uint32_t count = 0;
  HdmiFormatRecord* list = formatList(r.a, c, &count);
  const uint32_t shown = list ? (count < n ? count : n) : 0;
  for (uint32_t i = 0; i < shown; ++i) {
    const HdmiFormatRecord& e = list[i];
    ZTG_PRINT(1, "HDMIFlags = %08x,Number = %08x,X = %4d, Y = %4d, RefreshRate = %5d\n", e.pcMode, e.number, e.width,
              e.height, e.refresh);
  }
  ZTG_PRINT(1, "\n");
  for (uint32_t i = 0; i < shown; ++i)
    if (ZtgmCheckUtilityMode(r.a, c, &list[i])) std::memcpy(out + i * kRecordBytes, &list[i], kRecordBytes);
  if (list) ZtgmFreePoolBlock(list);
  *r.information = n * kRecordBytes;
  return kIoNoError;
}

// The format the output shows now (or the last of its list), when the
// adapter's mode list has that mode.
uint32_t currentFormat(Io& r, DeviceContext* c, uint32_t device) {
  if (r.inBytes() < 12 || r.outBytes() < kRecordBytes) return kIoInsufficientBuffer;
  HdmiFormatRecord answer{};
  if (r.word(2) == kLastListEntry) {
    uint32_t count = 0;
    HdmiFormatRecord* list = formatList(r.a, c, &count);
    if (!list) return kIoInvalidParameter;
    answer = list[count - 1];
    ZtgmFreePoolBlock(list);
  } else {
    const uint32_t* record = ZtgmFindViewDeviceRecord(r.a, device);
    if (!record) return kIoInvalidParameter;
    answer.number = c->tail.hdmiFormat;
    answer.width = static_cast<uint16_t>(record[kPathSize] >> 16);
    answer.height = static_cast<uint16_t>(record[kPathSize]);
    answer.interlaced = (record[kPathScan] & 0x2) ? 1 : 0;
    answer.refresh = static_cast<uint16_t>(record[kPathRefresh]);
  }
  ZtMode mode{};
  if (!ZtgmFindAdapterMode(r.a, answer.width, answer.height, answer.refresh, device, &mode)) return kIoInvalidParameter;
  answer.reserved = 0;
  answer.wide = 0;
  answer.pcMode = (mode.modeFlags & kModeFlagCea) ? 0 : 1;
  std::memcpy(r.packet->OutputBuffer, &answer, kRecordBytes);
  *r.information = kRecordBytes;
  return kIoNoError;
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
    case kFormatList: return listFormats(r, c);
    case kCurrentFormat: return currentFormat(r, c, device);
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
  if (code != kFormatCount && code != kFormatList && code != kCurrentFormat && code != kNotServed &&
      code != kSignalCount && code != kSignalBits && code != kSignal && code != kSetSignal)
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

// The record of a device in the views' last mode requests (the second view
// first): device, packed size, refresh, scan flags and three more words.
const uint32_t* ZtgmFindViewDeviceRecord(AdapterContext* adapter, uint32_t deviceBit) {
  if (!adapter || !deviceBit) return nullptr;
  for (uint32_t v = kViewCount; v-- > 0;) {
    const uint32_t* request = adapter->views[v].lastRequest;
    if (request[kRequestPath0 + kPathDevice] == deviceBit) return request + kRequestPath0;
    if (request[kRequestPath1 + kPathDevice] == deviceBit) return request + kRequestPath1;
  }
  return nullptr;
}

// A mode of the adapter's list with that size and refresh (hundredths of a
// hertz); the adapter's list serves every device.
uint32_t ZtgmFindAdapterMode(AdapterContext* adapter, uint32_t width, uint32_t height, uint32_t refresh, uint32_t,
                             ZtMode* mode) {
  if (!adapter || !adapter->adapterModes.modes) return 0;
  for (uint32_t i = 0; i < adapter->adapterModes.count; ++i) {
    const ZtMode& m = adapter->adapterModes.modes[i];
    if (m.width != width || m.height != height || m.refresh != refresh) continue;
    if (mode) *mode = m;
    return 1;
  }
  return 0;
}

// Whether the view that shows the output lists the utility's mode (16-bit
// width at byte 4, height at 6, interlace flag at 8, refresh x 100 at 10).
uint32_t ZtgmCheckUtilityMode(AdapterContext* adapter, const DeviceContext* context, const void* utilityMode) {
  uint16_t f[6];
  std::memcpy(f, utilityMode, sizeof(f));
  const uint32_t width = f[2], height = f[3], refresh = f[5];
  const bool interlaced = f[4] != 0;
  const uint32_t view = context->viewIndex;
  const uint32_t bpp = view < kViewCount ? adapter->views[view].lastRequest[kRequestBpp] : 0;
  if (view < kViewCount) {
    const ZtModeList& list = adapter->views[view].modes;
    for (uint32_t i = 0; list.modes && i < list.count; ++i) {
      const ZtMode& m = list.modes[i];
      if (m.width == width && m.height == height && m.refresh == refresh &&
          (m.scan & (interlaced ? kScanInterlaced : kScanProgressive)))
        return 1;
    }
  }
  ZTG_PRINT(1, "Utility passed down mode, %d x %d x %dHz * %dbpp are not supported!!\n", width, height, refresh / 100,
            bpp);
  return 0;
}
