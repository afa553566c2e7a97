// Display memory bandwidth. The adapter's total is shared by the display
// controllers: one display takes it all, two split it by what the first
// display's mode needs. A mode fits when its figure stays within its share.
#include "display_bandwidth.h"

#include <initializer_list>

#include "adapter_context.h"
#include "adapter_init.h"
#include "device_context.h"
#include "mode_list.h"

namespace {

constexpr uint32_t kSmallMemoryBit = 0x400;
constexpr uint32_t kScalingCapsFixed = 0x40;
constexpr uint32_t kOptionSecondaryScaled = 1u << 29;
constexpr uint32_t kDefaultEfficiency = 5000000;
constexpr uint32_t kTransfersPerClock = 2;  // double data rate memory

}  // namespace

uint32_t ZtgmGetTargetTimingPolicy(AdapterContext* adapter, uint32_t device, uint32_t primary) {
  if (!adapter || (adapter->modeStateWord & kSmallMemoryBit)) return 0;
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (!c) return 0;
  if (!primary) primary = adapter->primaryDevices;
  const bool bivista = adapter->gpu.multiPathFlag && !adapter->gpu.sammFlag;
  const bool notPrimary = device != primary;
  // The always-shrink and shrink-adjust device sets of the display options
  // are empty until those options are read: only a fixed native timing
  // forces the device's own timing.
  const bool forced = c->fixedNativeTiming == 1;
  uint32_t policy = forced || (notPrimary && bivista) ? kPolicyOwnTiming : 0;
  if (c->scalingCaps & kScalingCapsFixed) policy |= kPolicyFixedNative;
  if ((adapter->featureFlags & kOptionSecondaryScaled) && notPrimary && bivista) policy = kPolicyOwnTiming;
  return policy;
}

uint32_t ZtgmGetModeBandwidth(AdapterContext* adapter, uint32_t device, const ZtMode* mode) {
  if (!adapter || !mode) return 0;
  ZtgmMemoryEfficiency e{};
  ZtgmGetMemoryEfficiency(nullptr, &e);
  const uint32_t bytes = mode->bytesPerPixel;
  uint32_t memory = bytes == 1 ? e.perDepth[0] : bytes == 2 ? e.perDepth[1] : e.perDepth[2];
  if (memory == 0) memory = kDefaultEfficiency;
  const uint32_t pixel = ZtgmModePixelRate(adapter, device, mode);
  return bytes * 100000000u / memory * pixel / 10;
}

uint32_t ZtgmCheckModeBandwidth(AdapterContext* adapter, uint32_t device, const ZtMode* mode, uint32_t arrangement,
                                const DisplayBandwidthRecord* record) {
  if (!record || record->keep) return 1;
  const uint32_t need = ZtgmGetModeBandwidth(adapter, device, mode);
  if (arrangement == 1) return need <= record->shares[0];
  if (arrangement == 2) return need <= record->shares[device == record->primary ? 0 : 1];
  return 1;
}

uint32_t ZtgmCheckPairBandwidth(AdapterContext* adapter, uint32_t deviceA, const ZtMode* modeA, uint32_t deviceB,
                                const ZtMode* modeB, const DisplayBandwidthRecord* record) {
  if (!record || record->keep) return 1;
  const uint64_t a = deviceA && modeA ? ZtgmGetModeBandwidth(adapter, deviceA, modeA) : 0;
  const uint64_t b = deviceB && modeB ? ZtgmGetModeBandwidth(adapter, deviceB, modeB) : 0;
  return a + b <= record->total;
}

void ZtgmMakeTargetModeRecord(const ZtMode* mode, uint32_t bytesPerPixel, uint32_t scanMask, ZtMode* out) {
  if (!mode || !out) return;
  out->width = mode->width;
  out->height = mode->height;
  out->refresh = mode->refresh;
  out->scan = mode->scan & scanMask;
  out->bytesPerPixel = bytesPerPixel;
}

uint32_t ZtgmFindModeWithinBandwidth(AdapterContext* adapter, uint32_t device, uint32_t share, uint32_t bytesPerPixel,
                                     ZtMode* out) {
  if (!adapter || !out) return 0;
  ZtMode m{};
  if (ZtgmCopyDevicePreferredMode(adapter, device, &m) == STATUS_SUCCESS) {
    m.bytesPerPixel = bytesPerPixel;
    if (ZtgmGetModeBandwidth(adapter, device, &m) <= share) {
      *out = m;
      return 1;
    }
  }
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  if (ZtgmGetDeviceModeList(adapter, device, &modes, &count) != STATUS_SUCCESS) return 0;
  for (uint32_t i = count; i-- > 0;)
    for (uint32_t scan : {kScanProgressive, kScanInterlaced}) {
      if (!(modes[i].scan & scan)) continue;
      ZtMode c = modes[i];
      c.scan = scan;
      c.bytesPerPixel = bytesPerPixel;
      if (ZtgmGetModeBandwidth(adapter, device, &c) <= share) {
        *out = c;
        return 1;
      }
    }
  return 0;
}

void ZtgmSplitDisplayBandwidth(AdapterContext* adapter, uint32_t primary, uint32_t secondary,
                               DisplayBandwidthRecord* record) {
  if (!adapter || !record) return;
  record->total = ZtgmTotalDisplayBandwidth(adapter->ulCurrentMclk, adapter->memoryBusWidth, kTransfersPerClock);
  record->primary = primary;
  record->shares[0] = record->shares[1] = record->total;
  if (!record->paths || record->displayType == kDisplayTypeSingle) return;
  auto modeOf = [](const PathModeInfo& p, ZtMode* m) {
    const D3DKMDT_VIDEO_SIGNAL_INFO& s = p.targetSignal;
    if (!s.ActiveSize.cx || !p.sourceFormat.PrimSurfSize.cx || !s.VSyncFreq.Denominator) return false;
    *m = ZtMode{};
    m->width = s.ActiveSize.cx;
    m->height = s.ActiveSize.cy;
    m->refresh = m->libraryRefresh = s.VSyncFreq.Numerator * 100 / s.VSyncFreq.Denominator;
    m->scan = s.ScanLineOrdering == 2 || s.ScanLineOrdering == 3 ? kScanInterlaced : kScanProgressive;
    const D3DDDIFORMAT f = p.sourceFormat.PixelFormat;
    m->bytesPerPixel = f == 21 ? 4 : f == 23 ? 2 : 1;
    return true;
  };
  ZtMode m{};
  if (record->pathCount > 0 && modeOf(record->paths[0], &m)) {
    record->shares[0] = ZtgmGetModeBandwidth(adapter, primary, &m);
    record->shares[1] = record->total - record->shares[0];
  } else if (record->pathCount > 1 && modeOf(record->paths[1], &m)) {
    record->shares[1] = ZtgmGetModeBandwidth(adapter, secondary, &m);
    record->shares[0] = record->total - record->shares[1];
  }
}
