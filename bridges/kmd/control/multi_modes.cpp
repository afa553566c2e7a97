// Multi-function requests of the control utility's timing and custom-mode
// pages: an output's timing read and programmed through the video-BIOS
// library in the utility's 37-word record, the current size of the
// controller that shows a device, whether an overlay runs on it, and the
// custom modes a user adds to an output (added, removed, counted, listed,
// added for the output's format, and the controllers' custom timing), and
// the target modes of the last committed VidPN at one size, and the
// utility's override of an output's monitor mode, the custom mode an
// output shows centred, the mode recommended for a device combination, and
// the scale factors of a TV-class device's format.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_services.h"
#include "adapter/custom_modes.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/display_bandwidth.h"
#include "adapter/display_options.h"
#include "adapter/mode_history.h"
#include "adapter/mode_list.h"
#include "adapter/display_neighbours.h"
#include "adapter/mode_set.h"
#include "adapter/vidpn_commit.h"
#include "adapter/view_mode_lists.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "control/multi_request_io.h"
#include "control/tv_settings.h"
#include "gpu/kmd_gpu.h"

namespace {

enum : uint32_t {
  kAddCustomMode = 0x232C40,
  kRemoveCustomMode = 0x232C44,
  kCountCustomModes = 0x232C48,
  kListCustomModes = 0x232C4C,
  kAddCustomModeForDevice = 0x232C50,
  kCustomTiming = 0x232C68,
  kGetDeviceResolution = 0x232C58,
  kGetOverlayState = 0x232D1C,
  kGetScalingInfo = 0x232654,
  kSetMonitorModeInfo = 0x232CB4,
  kQueryCustomResolution = 0x232C8C,
  kRecommendMonitorMode = 0x232CC0,
  kGetTvFormatInfo = 0x232C54,
  kGetOutputTiming = 0x232D24,
  kSetOutputTiming = 0x232D28,
};

constexpr uint32_t kTimingRecordBytes = 148;
constexpr uint32_t kTimingInputBytes = 76;
constexpr uint32_t kOverlayStateBytes = 1024;
constexpr uint32_t kOverlayInUse = 0x30;
constexpr uint32_t kCustomRequestBytes = 20;  // through h9, the refresh
constexpr uint32_t kRecommendInputBytes = 44;
constexpr uint32_t kRecommendPrimaryGiven = 0x40, kRecommendTypeGiven = 0x10, kRecommendRefreshGiven = 0x20;
constexpr uint32_t kRecommendableDevices = 0x1FF7F;

using Io = MultiRequestIo;

bool oneDevice(uint32_t set) { return set && (set & kDeviceBitsAll) == set && !(set & (set - 1)); }

// The context of the one device a request names in the utility's bits;
// null for none or several.
DeviceContext* namedDevice(AdapterContext* a, uint32_t utility, uint32_t* device) {
  *device = ZtgmFromUtilityDeviceBits(utility);
  return oneDevice(*device) ? ZtgmGetDeviceContextFromDeviceType(a, *device) : nullptr;
}

uint32_t viewOf(const DeviceContext* c) { return c->viewIndex < kViewCount ? c->viewIndex : 0; }

// ---------------------------------------------------------------- output timing
uint32_t getOutputTiming(Io& r) {
  if (r.inBytes() < 8 || r.outBytes() < kTimingRecordBytes) return kIoInsufficientBuffer;
  uint32_t device = 0;
  if (!namedDevice(r.a, r.word(1), &device)) return kIoInvalidParameter;
  ZtgmTiming t{};
  ULONG flag = 0;
  std::memset(r.packet->OutputBuffer, 0, kTimingRecordBytes);
  if (ZtgmBiosGetOutputTiming(r.a, device, &t, &flag) != STATUS_SUCCESS) return kIoInvalidFunction;
  const uint32_t words[17] = {kTimingRecordBytes,
                              t.hActive + t.hBlank + 2 * t.hFrontPorch,
                              t.hActive,
                              t.hActive + t.hFrontPorch,
                              t.hBlank,
                              t.hActive + t.hFrontPorch + t.hSyncWidth,
                              t.hSyncPositive,
                              t.vActive + t.vBlank + 2 * t.vFrontPorch,
                              t.vActive,
                              t.vActive + t.vFrontPorch,
                              t.vBlank,
                              t.vActive + t.vFrontPorch + t.vSyncWidth,
                              t.vSyncPositive,
                              t.pixelClock,
                              t.hBorder,
                              t.vBorder,
                              flag == 0 ? 1u : 0u};
  for (uint32_t i = 0; i < 17; ++i) r.put(i, words[i]);
  *r.information = kTimingRecordBytes;
  return kIoNoError;
}

// The record read back, two words further on; a sync start before the
// active end or a sync end before its start cannot be programmed.
uint32_t setOutputTiming(Io& r) {
  if (r.inBytes() < kTimingInputBytes) return kIoInsufficientBuffer;
  uint32_t device = 0;
  if (!namedDevice(r.a, r.word(1), &device)) return kIoInvalidParameter;
  const uint32_t hActive = r.word(4), hStart = r.word(5), hEnd = r.word(7);
  const uint32_t vActive = r.word(10), vStart = r.word(11), vEnd = r.word(13);
  if (hStart < hActive || hEnd < hStart || vStart < vActive || vEnd < vStart) return kIoInvalidParameter;
  ZtgmTiming t{};
  t.pixelClock = r.word(15);
  t.hActive = hActive;
  t.hBlank = r.word(6);
  t.hFrontPorch = hStart - hActive;
  t.hSyncWidth = hEnd - hStart;
  t.hSyncPositive = r.word(8);
  t.hBorder = r.word(16);
  t.vActive = vActive;
  t.vBlank = r.word(12);
  t.vFrontPorch = vStart - vActive;
  t.vSyncWidth = vEnd - vStart;
  t.vSyncPositive = r.word(14);
  t.vBorder = r.word(17);
  t.reserved = 0;
  const ULONG flag = r.word(18) == 0 ? 1 : 0;
  return ZtgmBiosSetOutputTiming(r.a, device, &t, flag) == STATUS_SUCCESS ? kIoNoError : kIoInvalidFunction;
}

// ---------------------------------------------------------------- the device's controller
uint32_t getDeviceResolution(Io& r) {
  if (r.inBytes() < 12 || r.outBytes() < 4) return kIoInsufficientBuffer;
  uint32_t device = 0;
  const DeviceContext* c = namedDevice(r.a, r.word(1), &device);
  if (!c) return kIoInvalidParameter;
  const ZtSetModeParam& mode = r.a->modeSet.igas[c->igaIndex ? 1 : 0].lastSet;
  r.put(0, mode.sourceWidth << 16 | (mode.sourceHeight & 0xFFFF));
  *r.information = r.outBytes();
  return kIoNoError;
}

uint32_t getOverlayState(Io& r) {
  if (r.inBytes() < 16 || r.outBytes() < kOverlayStateBytes) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t device = ZtgmFromUtilityDeviceBits(r.word(1));
  uint32_t iga = 2;
  if (a->gpu.sammFlag) {
    for (uint32_t i = 0; i < 2; ++i)
      if (device && a->igaOsDevices[i] == device) iga = i;
    if (iga == 2) return kIoInvalidParameter;
  } else {
    for (uint32_t i = 0; i < 2 && iga == 2; ++i)
      if (a->igaCurrentDevices[i] & device) iga = i;
  }
  std::memset(r.packet->OutputBuffer, 0, kOverlayStateBytes);
  if (iga < 2 && ZtgmOverlayInUseOnIga(a, iga)) r.put(3, kOverlayInUse);
  *r.information = r.outBytes();
  return kIoNoError;
}

// ---------------------------------------------------------------- custom modes
// The record a custom-mode request describes: h2-h3 the device, h4-h5 the
// format, h6/h7 the size, h8 the colour depth, h9 the refresh (0: the
// request's view's refresh for the device's path).
bool customRecord(Io& r, CustomMode* e, DeviceContext** context) {
  uint32_t device = 0;
  DeviceContext* c = namedDevice(r.a, r.word(1), &device);
  if (!c) return false;
  const uint32_t* request = r.a->views[viewOf(c)].lastRequest;
  uint32_t refresh = r.half(9);
  if (refresh == 0) {
    const uint32_t* own = r.a->views[r.view < kViewCount ? r.view : 0].lastRequest;
    const bool first = r.a->views[r.view < kViewCount ? r.view : 0].litDevices[0] == device;
    refresh = own[first ? 12 : 19] / 100;
  }
  *e = CustomMode{device,
                  ZtgmMapTvFormatForDevice(c, r.word(2)),
                  0,
                  0,
                  static_cast<uint32_t>(r.half(6)) << 16 | r.half(7),
                  r.half(8) / 8u,
                  refresh,
                  request[2] << 16 | (request[3] & 0xFFFF)};
  *context = c;
  return true;
}

uint32_t addCustomMode(Io& r) {
  if (r.inBytes() < kCustomRequestBytes) return kIoInsufficientBuffer;
  CustomMode e{};
  DeviceContext* c = nullptr;
  if (!customRecord(r, &e, &c)) return kIoInvalidParameter;
  if (!ZtgmAddOneCustomMode(r.a, c, &e, 0)) return kIoInvalidParameter;
  ZtgmSetModeCustomFlags(r.a, c, e.size >> 16, e.size & 0xFFFF, e.timingSize >> 16, e.timingSize & 0xFFFF);
  return kIoNoError;
}

uint32_t removeCustomMode(Io& r) {
  if (r.inBytes() < kCustomRequestBytes) return kIoInsufficientBuffer;
  CustomMode e{};
  DeviceContext* c = nullptr;
  if (!customRecord(r, &e, &c)) return kIoInvalidParameter;
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  const uint32_t w = e.size >> 16, h = e.size & 0xFFFF, tw = e.timingSize >> 16, th = e.timingSize & 0xFFFF;
  bool marked = false;
  if (ZtgmGetDeviceModeList(r.a, e.device, &modes, &count) == STATUS_SUCCESS && modes)
    for (uint32_t i = 0; i < count && !marked; ++i)
      marked = modes[i].width == tw && modes[i].height == th && modes[i].customWidth == w && modes[i].customHeight == h;
  if (marked) ZtgmClearModeCustomFlags(r.a, c, w, h, tw, th);
  return ZtgmRemoveOneCustomMode(r.a, c, &e) ? kIoNoError : kIoInvalidParameter;
}

uint32_t countCustomModes(Io& r) {
  if (r.inBytes() < 12 || r.outBytes() < 4) return kIoInsufficientBuffer;
  uint32_t device = 0;
  const DeviceContext* c = namedDevice(r.a, r.word(1), &device);
  if (!c) return kIoInvalidParameter;
  r.put(0, ZtgmEnumCustomModes(r.a, device, ZtgmMapTvFormatForDevice(c, r.word(2)), nullptr));
  *r.information = r.outBytes();
  return kIoNoError;
}

// The caller's count bounds nothing: the modes are counted first and must
// fit the output.
uint32_t listCustomModes(Io& r) {
  if (r.inBytes() < 16) return kIoInsufficientBuffer;
  uint32_t device = 0;
  const DeviceContext* c = namedDevice(r.a, r.word(1), &device);
  if (!c) return kIoInvalidParameter;
  const uint32_t format = ZtgmMapTvFormatForDevice(c, r.word(2));
  const uint32_t n = ZtgmEnumCustomModes(r.a, device, format, nullptr);
  if (r.word(3) < n || r.outBytes() < 8 * r.word(3) || r.outBytes() < 8 * n) return kIoInsufficientBuffer;
  ZtgmEnumCustomModes(r.a, device, format, static_cast<uint16_t*>(r.packet->OutputBuffer));
  *r.information = r.outBytes();
  return kIoNoError;
}

uint32_t addCustomModeForDevice(Io& r) {
  if (r.inBytes() < 16) return kIoInsufficientBuffer;
  uint32_t device = 0;
  const DeviceContext* c = namedDevice(r.a, r.word(1), &device);
  if (!c) return kIoInvalidParameter;
  const uint32_t* request = r.a->views[r.view < kViewCount ? r.view : 0].lastRequest;
  const uint32_t viewSize = request[2] << 16 | (request[3] & 0xFFFF);
  return ZtgmAddCustomModeForDevice(r.a, device, ZtgmMapTvFormatForDevice(c, r.word(2)), r.word(3), viewSize)
             ? kIoNoError
             : kIoInvalidParameter;
}

uint32_t customTiming(Io& r) {
  if (r.inBytes() < 4) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t on = r.word(0) != 0;
  for (uint32_t iga = 0; iga < 2; ++iga) {
    if (!(a->modeSet.igas[iga].flagWord & kIgaCustomTiming)) continue;
    const uint32_t first = a->igaOsDevices[iga];
    if (oneDevice(first)) ZtgmToggleIgaCustomTiming(a, ZtgmGetDeviceContextFromDeviceType(a, first), first, on);
  }
  return kIoNoError;
}

// The utility's override of an output's monitor mode: operation 1 stores
// the 88-byte mode info and turns it on, 2 turns it off; the output's
// monitor modes and its view's mode list are then built again, and the
// status says that the mode list changed.
constexpr uint32_t kModeInfoOffset = 12, kModeInfoBytes = 88, kMonitorModeAnswerBytes = 20;
constexpr uint32_t kModeListChanged = 0xC01E0303u;

void ZtgmModeToUtilityModeInfo(AdapterContext*, const DeviceContext*, const void* modeInfo, uint8_t* overrideRecord) {
  std::memcpy(overrideRecord, modeInfo, kModeInfoBytes);
}

uint32_t setMonitorModeInfo(Io& r) {
  if (r.inBytes() < 12 || r.outBytes() < kMonitorModeAnswerBytes) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t device = ZtgmFromUtilityDeviceBits(r.word(1));
  if (!oneDevice(device)) return kIoInvalidParameter;
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, device);
  auto& o = a->control.monitorOverride[c->deviceIndex & 15];
  const uint32_t operation = r.word(2);
  if (operation == 1) {
    if (r.inBytes() < kModeInfoOffset + kModeInfoBytes) return kIoInsufficientBuffer;
    o.on = 1;
    ZtgmModeToUtilityModeInfo(a, c, static_cast<const uint8_t*>(r.packet->InputBuffer) + kModeInfoOffset, o.modeInfo);
  } else if (operation == 2) {
    o.on = 0;
  } else {
    return kIoInvalidParameter;
  }
  ZtgmInitMonitorModesAndLuts(a, device);
  if (c->viewIndex < kViewCount) ZtgmInvalidateViewModeList(a, c->viewIndex);
  // The mode-list-changed status is not a success: the dispatcher reports
  // no bytes for it, so the 20-byte answer is left as the caller gave it.
  return kModeListChanged;
}

// The custom mode a lit output shows centred in its view's size: the first
// lit output (lowest bit first) with custom modes, else the highest lit one;
// its view's mode list is walked in order for the last custom mode that
// fits before the view's own size.
uint32_t queryCustomResolution(Io& r) {
  if (r.inBytes() < 8) return kIoInsufficientBuffer;
  if (r.word(1) == 0) return kIoNoError;
  if (r.outBytes() < 20) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t lit = a->currentDevices & kDeviceBitsAll;
  if (!lit) return kIoInvalidParameter;
  uint32_t device = 0;
  for (uint32_t bit = 1; bit <= kDeviceBitsAll && !device; bit <<= 1)
    if ((lit & bit) && ZtgmGetDeviceContextFromDeviceType(a, bit)->customModeCount) device = bit;
  if (!device)
    for (uint32_t bit = 1; bit <= kDeviceBitsAll; bit <<= 1)
      if (lit & bit) device = bit;
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, device);
  const uint32_t view = c->viewIndex < kViewCount ? c->viewIndex : 0;
  const uint32_t W = a->views[view].lastRequest[kRequestWidth], H = a->views[view].lastRequest[kRequestHeight];
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  ZtgmGetAdapterViewModeList(a, device, &modes, &count);
  const ZtMode* candidate = nullptr;
  for (uint32_t i = 0; modes && i < count; ++i) {
    const ZtMode& m = modes[i];
    if (m.modeFlags & kModeFlagCustom) {
      if (m.width > W) break;
      if (m.height <= H) candidate = &m;
    } else if (m.width == W && m.height == H) {
      break;
    } else {
      candidate = nullptr;
    }
  }
  uint32_t answer[5] = {0, 0, 0, 0, 0};
  if (candidate) {
    answer[0] = 1;
    answer[1] = (W - candidate->width) / 2;
    answer[2] = (H - candidate->height) / 2;
    answer[3] = candidate->width;
    answer[4] = candidate->height;
    std::memcpy(a->control.customCentring[c->deviceIndex & 15], answer, sizeof(answer));
  } else {
    ZTG_PRINT(0, "QUERY_CURRENT_CUSTOM_RESOLUTION: not found custom mode!\n");
    a->control.customCentring[c->deviceIndex & 15][0] = 0;
  }
  std::memcpy(r.packet->OutputBuffer, answer, sizeof(answer));
  *r.information = sizeof(answer);
  return kIoNoError;
}

// The scaling page's view of a target: how many of its modes in the last
// committed VidPN have the size, and their records at detail level 5.
uint32_t getScalingInfo(Io& r) {
  if (r.inBytes() < 28 || r.outBytes() < 4) return kIoInsufficientBuffer;
  uint32_t request[7];
  std::memcpy(request, r.packet->InputBuffer, sizeof(request));
  uint32_t written = 0;
  if (!ZtgmDumpTargetModeSet(r.a, request, r.packet->OutputBuffer, r.outBytes(), &written)) return kIoInvalidFunction;
  *r.information = written;
  return kIoNoError;
}

// The scale factors of a device's format for the utility's TV page; the
// whole output counts as returned.
uint32_t getTvFormatInfo(Io& r) {
  if (r.inBytes() < 12 || r.outBytes() < 8) return kIoInsufficientBuffer;
  uint32_t device = 0;
  DeviceContext* c = namedDevice(r.a, r.word(1), &device);
  if (!c) return kIoInvalidParameter;
  uint32_t factors[2] = {};
  if (!ZtgmGetShrinkScaleFactors(r.a, device, ZtgmMapTvFormatForDevice(c, r.word(2)), factors))
    return kIoInvalidParameter;
  r.put(0, factors[0]);
  r.put(1, factors[1]);
  *r.information = r.outBytes();
  return kIoNoError;
}

// The mode the utility should offer for a device of a combination: the
// one stored when the combination was last used (chosen anew when it no
// longer fits), looked up in view lists made for the combination alone.
uint32_t recommendMonitorMode(Io& r) {
  if (!r.packet->InputBuffer || !r.packet->OutputBuffer || r.inBytes() < kRecommendInputBytes ||
      r.outBytes() < sizeof(ZtMode)) {
    ZTG_PRINT(0, "IoMulti: IOCTL_MULTI2_IOCTL_RECOMMEND_MONITOR_MODE Invalid input parameter!!!!\n");
    return kIoInsufficientBuffer;
  }
  AdapterContext* a = r.a;
  if (a->featureByte & kFeaturePackedPixel) return kIoInvalidParameter;
  const uint32_t combination = ZtgmFromUtilityDeviceBits(r.word(1));
  const uint32_t flags = r.word(3);
  const uint32_t target = ZtgmFromUtilityDeviceBits(r.word(7));
  const uint32_t requestedRefresh = r.word(9);
  const uint32_t primary =
      flags & kRecommendPrimaryGiven ? ZtgmFromUtilityDeviceBits(r.word(10)) : ZtgmGetPrimaryDeviceOfSet(a, combination);
  const bool several = (combination & (combination - 1)) != 0;
  const uint32_t displayType =
      flags & kRecommendTypeGiven ? r.word(8) : several ? kDisplayTypeBivista : kDisplayTypeSingle;
  const uint32_t source = r.view < kViewCount ? r.view : 0;
  auto* pair = static_cast<ViewInfo*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(ViewInfo) * kViewCount, ZTGM_POOL_TAG));
  if (!pair) return kIoInvalidFunction;
  std::memset(pair, 0, sizeof(ViewInfo) * kViewCount);
  const uint32_t others = combination & ~primary;
  if (displayType == kDisplayTypeBivista) {
    ZtgmGenerateViewModeList(a, pair, 0, 1, source, combination, primary);
  } else if (displayType == kDisplayTypeSamm) {
    ZtgmGenerateViewModeList(a, pair, 1, 0, source, primary, primary);
    if (others) ZtgmGenerateViewModeList(a, pair, 1, 0, source ^ 1, others, others);
  } else {
    ZtgmGenerateViewModeList(a, pair, 0, 0, source, primary, primary);
  }
  uint32_t status = kIoNoError;
  if (!(combination & kRecommendableDevices) || (combination & ~a->connectedDevices)) {
    status = kIoInvalidParameter;
  } else if (a->bandwidth.useStoredModes) {
    // The device asked about against the rest of the combination.
    const uint32_t device = oneDevice(target) && (target & combination) ? target : primary;
    ZtMode mode{};
    if (ZtgmGetLastCombinationMode(a, pair, 1, &mode, device, combination & ~device, device == primary ? 1 : 0,
                                   displayType) == STATUS_SUCCESS) {
      if (flags & kRecommendRefreshGiven) mode.refresh = requestedRefresh;
      ZtgmSwapModeSizeForRotation(&mode);
      std::memcpy(r.packet->OutputBuffer, &mode, sizeof(mode));
      *r.information = sizeof(mode);
    }
  }
  ZtgmFreeModeLists(pair, kViewCount);
  ZtgmFreePoolBlock(pair);
  return status;
}

}  // namespace

BOOLEAN ZtgmIoMultiModes(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view,
                         ULONG_PTR* information, uint32_t* status) {
  Io r = {adapter, packet, view, information};
  switch (packet->IoControlCode) {
    case kGetScalingInfo: *status = getScalingInfo(r); return TRUE;
    case kSetMonitorModeInfo: *status = setMonitorModeInfo(r); return TRUE;
    case kQueryCustomResolution: *status = queryCustomResolution(r); return TRUE;
    case kRecommendMonitorMode: *status = recommendMonitorMode(r); return TRUE;
    case kGetTvFormatInfo: *status = getTvFormatInfo(r); return TRUE;
    case kGetOutputTiming: *status = getOutputTiming(r); return TRUE;
    case kSetOutputTiming: *status = setOutputTiming(r); return TRUE;
    case kGetDeviceResolution: *status = getDeviceResolution(r); return TRUE;
    case kGetOverlayState: *status = getOverlayState(r); return TRUE;
    case kAddCustomMode: *status = addCustomMode(r); break;
    case kRemoveCustomMode: *status = removeCustomMode(r); break;
    case kCountCustomModes: *status = countCustomModes(r); return TRUE;
    case kListCustomModes: *status = listCustomModes(r); return TRUE;
    case kAddCustomModeForDevice: *status = addCustomModeForDevice(r); break;
    case kCustomTiming: *status = customTiming(r); break;
    default: return FALSE;
  }
  if (*status == kIoNoError) *information = r.outBytes();
  return TRUE;
}

uint32_t ZtgmDumpTargetModeSet(AdapterContext* adapter, const uint32_t* request, void* reply, uint32_t replyBytes,
                               uint32_t* written) {
  *written = 0;
  if (!adapter || !request || !reply || replyBytes < 4) return 0;
  const DXGKRNL_INTERFACE* k = adapter->dxgkInterface;
  if (!k || !k->DxgkCbQueryVidPnInterface || !adapter->committedVidPn) return 0;
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  if (k->DxgkCbQueryVidPnInterface(adapter->committedVidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi) != STATUS_SUCCESS ||
      !vi)
    return 0;
  const uint32_t target = request[1];
  D3DKMDT_HVIDPNTARGETMODESET set = nullptr;
  const DXGK_VIDPNTARGETMODESET_INTERFACE* ti = nullptr;
  if (vi->pfnAcquireTargetModeSet(adapter->committedVidPn, target, &set, &ti) != STATUS_SUCCESS || !ti) return 0;
  uint32_t width = request[5], height = request[6];
  if (request[3] != 256) {
    const uint32_t device = ZtgmTranslateDviDeviceBit(adapter, target);
    const uint32_t size = oneDevice(device) ? ZtgmGetDeviceContextFromDeviceType(adapter, device)->defaultSize : 0;
    width = size >> 16, height = size & 0xFFFF;
  }
  SIZE_T modes = 0;
  ti->pfnGetNumModes(set, &modes);
  ZTG_PRINT(1, "Target mode Set: Mode number = %d:\n", static_cast<int>(modes));
  const bool detailed = request[2] >= 5;
  auto* out = static_cast<uint8_t*>(reply);
  uint32_t matching = 0;
  uint32_t bytes = 4;
  const D3DKMDT_VIDPN_TARGET_MODE* m = nullptr;
  NTSTATUS walk = ti->pfnAcquireFirstModeInfo(set, &m);
  while (walk == STATUS_SUCCESS && m) {
    const D3DKMDT_VIDEO_SIGNAL_INFO& sig = m->VideoSignalInfo;
    if (sig.ActiveSize.cx == width && sig.ActiveSize.cy == height) {
      ++matching;
      // Records that do not fit the reply are counted, not written.
      if (detailed && bytes + 20 <= replyBytes) {
        const uint32_t record[5] = {sig.VSyncFreq.Numerator, sig.VSyncFreq.Denominator, sig.ActiveSize.cx,
                                    sig.ActiveSize.cy, static_cast<uint32_t>(sig.ScanLineOrdering)};
        std::memcpy(out + bytes, record, sizeof(record));
        bytes += 20;
      }
    }
    const D3DKMDT_VIDPN_TARGET_MODE* next = nullptr;
    walk = ti->pfnAcquireNextModeInfo(set, m, &next);
    ti->pfnReleaseModeInfo(set, m);
    m = next;
  }
  vi->pfnReleaseTargetModeSet(adapter->committedVidPn, set);
  std::memcpy(out, &matching, 4);
  *written = bytes;
  return 1;
}
