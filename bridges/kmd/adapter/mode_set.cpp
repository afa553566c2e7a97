// Mode setting on the display controllers. The set-mode request copies the
// view's request and applies the refresh override; ZtSetDisplayDevices
// splits the lit devices over IGA1 and IGA2 and records them on the view;
// ZtgmNewSetMode builds each controller's parameters, skips a controller
// whose parameters did not change, turns its device off, hands the block to
// the video-BIOS library and turns the device back on, then reprograms the
// registers and clocks that follow a mode set and stores the device set.
#include "mode_set.h"

#include <cstring>
#include <utility>

#include <ztbios/ztbios.h>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "boot_devices.h"
#include "child_devices.h"
#include "control/control_state.h"
#include "control/stub_control_neighbours.h"
#include "device_context.h"
#include "device_detection.h"
#include "display_bandwidth.h"
#include "device_combinations.h"
#include "display_neighbours.h"
#include "display_options.h"
#include "dynamic_clocking.h"
#include "hd_audio_codecs.h"
#include "hdmi_module.h"
#include "mode_history.h"
#include "mode_list.h"
#include "monitor_config.h"
#include "power_management.h"
#include "shrink_state.h"
#include "stub_modes.h"
#include "trace_log.h"
#include "vidpn_model.h"
#include "vidpn_scaling.h"
#include "view_mode_lists.h"
#include "ztgm_os.h"

namespace {

// These bits are tested against the adapter's featureFlags word. They change steps across the
// whole path: the lock, the device split, the viewport choice and one register write before the
// library call.
constexpr uint32_t kOptionSimultaneous = 0x8000000, kOptionCrtPolling = 0x4000000, kOptionQtDriver = 0x40000,
                   kOptionBivistaScaling = 0x20000000, kOptionKeepViewport = 0x40000000,
                   kOptionNoFullScaling = 0x80000000;
// This stateWord bit of a device is cleared once the library has accepted a mode for it, and stays
// as it was when the set is skipped or fails.
constexpr uint32_t kStateControlSet = 0x200000;
// It is a bit of a controller's flagWord. ZtgmNewSetMode stores it as the whole word for 8-bit
// modes or when tiled display is off, and it later keeps line-buffer sharing off.
constexpr uint32_t kFlagWordNoTiling = 64;
constexpr uint32_t kOsWindows7 = 0x601;
// The request is a flat array of dwords. Words 0 to 7 hold bits per pixel, colour format bit,
// source width, source height, scan bits, refresh (hertz x 100), rotation and view. Slot 0 starts
// at word 10 and slot 1 at word 17. Inside a slot, word 0 is the device, 1 the target size as
// width << 16 | height, 2 the refresh, 3 the scan bits and 6 the power word.
constexpr uint32_t kSlotWords = 7, kSlot0 = 10, kSlotPower = 6;

bool samm(const AdapterContext* a) { return a->gpu.sammFlag != 0; }
bool bivista(const AdapterContext* a) { return a->gpu.multiPathFlag != 0; }
// Either mark counts as resuming. Both are cleared at the end of ZtgmApplyForcedRefreshRate, so
// the answer stays true through the whole mode set that follows a resume.
bool resuming(const AdapterContext* a) { return (a->stateFlagWord & 1) || a->resumePendingWord; }
// True for exactly one known device bit. d & (d - 1) drops the lowest set bit, so 0x4 leaves 0 and
// passes, while 0x6 leaves 0x4 and fails. Zero and bits outside kDeviceBitsAll fail too.
bool oneDevice(uint32_t d) { return d && (d & kDeviceBitsAll) == d && !(d & (d - 1)); }
// An out-of-range view word falls back to view 0, so the result can index the per-view arrays.
uint32_t viewOf(const uint32_t* r) { return r[7] < kViewCount ? r[7] : 0; }
// The slot is not checked here; callers pass 0 or 1.
const uint32_t* slotOf(const uint32_t* r, uint32_t slot) { return r + kSlot0 + kSlotWords * slot; }

// Gives null for no device, for a set of several devices and for unknown bits. Callers that pass a
// controller's whole device set therefore get null when two devices share that controller, and
// must handle it.
DeviceContext* contextOf(AdapterContext* a, uint32_t device) {
  return oneDevice(device) ? ZtgmGetDeviceContextFromDeviceType(a, device) : nullptr;
}

// The name is copied to a local buffer because the docking prefix is applied to it in place. The
// copy takes the buffer size in bytes, the prefix call takes it in characters.
void writePreference(AdapterContext* a, PCWSTR name, uint32_t value) {
  WCHAR buffer[64];
  ZtgmStringCopyW(buffer, sizeof(buffer), name);
  ZtgmApplyDockingPrefix(a, buffer, 64);
  ULONG data = value;
  ZtgmRegSetValue(a, buffer, &data, sizeof(data));
}

// The viewport of a device that keeps the source's aspect inside the fit size.
void aspectViewport(uint32_t fitW, uint32_t fitH, uint32_t srcW, uint32_t srcH, uint32_t* vw, uint32_t* vh) {
  // The width is worked out from the full fit height first. srcH must not be zero; the caller
  // checks that. A 1280x1024 source in 1920x1080 gives 1080 * 1280 / 1024 = 1350.
  uint32_t w = fitH * srcW / srcH;
  // The source is wider in shape than the fit area, so the width is the limit: 1920x1080 in
  // 1280x1024 gives 1820, which exceeds 1280, and the viewport becomes 1280x720.
  if (fitW < w) {
    *vw = fitW;
    *vh = fitW * srcH / srcW;
    return;
  }
  if (w < fitW && (w % 8)) {
    // The viewport width is brought to a multiple of 8. A remainder of 4 or more goes up: 1350
    // leaves 6 and becomes 1352.
    w = (w % 8 >= 4) ? (w + 7) & ~7u : (w >= 7 ? (w - 7) & ~7u : 0);
    // Rounding up can pass a fit width that is not itself a multiple of 8. With a fit width of
    // 1366, 1364 becomes 1368 and is taken back to 1360.
    if (w > fitW) w -= 8;
  }
  *vw = w;
  *vh = fitH;
}

}  // namespace

// The result is added to the bits per pixel to tell the 32-bit formats apart in one depth number:
// kColorA8B8G8R8 gives 33, kColorA2R10G10B10 34 and kColorA2B10G10R10 35. Other 32-bit formats
// stay 32, and other depths are not changed.
uint32_t ZtgmColourFormatOffset(AdapterContext*, uint32_t bitsPerPixel, uint32_t depthBit) {
  if (bitsPerPixel != 32) return 0;
  switch (depthBit) {
    case 0x8: return 1;
    case 0x10: return 2;
    case 0x20: return 3;
    default: return 0;
  }
}

// The first mode with the timing size and both custom sides set wins. The pointer leads into the
// device's own mode list, so it must not be kept beyond a rebuild of that list. Null means the
// timing carries no custom size.
const ZtMode* ZtgmFindCustomTimingMode(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c || !c->modes) return nullptr;
  for (uint32_t i = 0; i < c->modeCount; ++i) {
    const ZtMode& m = c->modes[i];
    if (m.width == width && m.height == height && m.customWidth && m.customHeight) return &m;
  }
  return nullptr;
}

// The size tests run from small to large, so each one catches what the smaller ones let through:
// 720x480 stops at the first and 1280x800 falls to the 1920x1080 one. Other devices and larger
// sizes keep the adapter's present technology.
uint32_t ZtgmDecideTechnologyFromMode(AdapterContext* adapter, uint32_t device, const uint32_t* r) {
  const uint32_t w = r[2], h = r[3], refresh = r[5];
  const bool interlaced = (r[4] & 0x2) != 0;
  const bool p1080 = (adapter->tvControlStateWord & 0x20000000) != 0;
  if (device == kDevHdtv) {
    if (w <= 720 && h <= 480) return interlaced ? 64 : 48;
    if (w <= 720 && h <= 576) return interlaced ? 192 : 176;
    // Refresh is in hertz x 100, so 5000 is 50 Hz. Any other rate takes the second value.
    if (w <= 1280 && h <= 720) return refresh == 5000 ? 160 : 32;
    if (w <= 1920 && h <= 1080) {
      // Progressive 1920x1080 gets its own code only when the control-state bit allows it. Without
      // the bit a progressive request gets the same code as an interlaced one: 144 at 50 Hz,
      // otherwise 16.
      if (refresh == 5000) return (!p1080 || interlaced) ? 144 : 128;
      return (!p1080 || interlaced) ? 16 : 0;
    }
  }
  ZTG_PRINT(0, "ZtgmDecideTechnologyFromMode failed!, just keep old default.\n");
  return adapter->hdtvTechnology;
}

// The fields are copied one by one because the two blocks differ: the library's has a pixel clock
// where the utility's has a refresh and its denominator. out must point to a CBiosModeSetTiming.
void ZtgmSpecificTimingToLibraryTiming(const SpecificTiming* t, void* out) {
  auto* l = static_cast<CBiosModeSetTiming*>(out);
  l->Size = t->Size;
  l->LinkRate = t->LinkRate;
  l->LaneCount = t->LaneCount;
  l->TestPattern = t->TestPattern;
  l->ClockSynAsyn = t->ClockSynAsyn;
  l->DynamicRange = t->DynamicRange;
  l->ColorFormat = t->ColorFormat;
  l->YCbCrCoefficients = t->YCbCrCoefficients;
  l->BitDepthPerComponet = t->BitDepthPerComponet;
  l->IsInterlaced = t->IsInterlaced;
  l->HorTotal = t->HorTotal;
  l->VerTotal = t->VerTotal;
  l->HorSyncStart = t->HorSyncStart;
  l->VerSyncStart = t->VerSyncStart;
  l->HorSyncWidth = t->HorSyncWidth;
  l->HSyncPolarity = t->HSyncPolarity;
  l->VSyncPolarity = t->VSyncPolarity;
  l->VerSyncWidth = t->VerSyncWidth;
  l->HorWidth = t->HorWidth;
  l->VerWidth = t->VerWidth;
  // The product is formed in 64 bits so that large totals do not wrap at 32.
  const uint64_t pixels = uint64_t{t->HorTotal} * t->VerTotal * t->RefreshRate;
  // The clock is in units of 10 kHz. Totals of 2200 x 1125 at 60 give 148500000 / 10000 = 14850. A
  // non-zero denominator divides by 10010 instead, which lowers the rate by 1000/1001 and gives
  // 14835.
  l->PixelClock = static_cast<uint32_t>(pixels / (t->RefreshDenominator ? 10010 : 10000));
}

// ---------------------------------------------------------------- parameters of one controller
void ZtgmBuildSetModeParam(AdapterContext* adapter, uint32_t device, const uint32_t* r, uint32_t slot,
                           ZtSetModeParam* p) {
  // The caller must pass a zeroed block, because fields that do not apply to the device are left
  // alone. Besides the block, the function writes the view's current target record and the
  // device's scaling words, which later steps of the mode set read. It returns with the block
  // unchanged when the device has no context.
  DeviceContext* c = contextOf(adapter, device);
  if (!adapter || !c || !r || !p || slot > 1) return;
  const uint32_t v = viewOf(r);
  const uint32_t* e = slotOf(r, slot);
  // The target size is packed in one word: 0x07800438 is 1920 x 1080.
  const uint32_t tw = e[1] >> 16, th = e[1] & 0xFFFF;
  const uint32_t refresh = ZtgmFindModeRefreshRate(adapter, device, tw, th, e[2] / 100, r[4]);
  // This record is what ZtgmSaveCurrentCombinationModes stores later. It is filled before the
  // library is called, so it holds the requested target even when the controller is then skipped
  // as unchanged.
  ZtMode& current = adapter->modeSet.currentTargets[v][slot];
  current = ZtMode{};
  current.width = tw;
  current.height = th;
  current.refresh = current.libraryRefresh = refresh;
  current.scan = e[3];
  current.bytesPerPixel = r[0] / 8;

  const bool packed = (adapter->featureByte & kFeaturePackedPixel) != 0;
  p->colorDepth = r[0] + ZtgmColourFormatOffset(adapter, r[0], r[1]);
  // On packed-pixel adapters with this input signal the depth is the bits per pixel plus 2,
  // whatever the format bit says. ZtgmNewSetMode sets 32 when neither signal word matches.
  if (packed && (c->inputSignalType[0] == 5 || c->inputSignalType[1] == 5)) p->colorDepth = r[0] + 2;

  if (ZtgmCountDeviceBits(adapter->currentDevices) > 1) {
    const uint32_t primary = ZtgmGetPrimaryDeviceOfSet(adapter, adapter->currentDevices);
    ZtgmSetPrimaryDevices(adapter, primary ? primary : adapter->defaultPrimaryDevice);
  }

  DeviceScaling& s = c->scaling;
  const uint32_t srcW = r[2], srcH = r[3];
  // Scaling is needed when the target is smaller than the source in at least one direction and bit
  // 0 of the timing policy is set. A 1920x1080 source on a 1366x768 target qualifies; on a
  // 1920x1200 target it does not.
  s.needsScaling = (tw >= srcW && th >= srcH) || !(ZtgmGetTargetTimingPolicy(adapter, device, 0) & 1) ? 0 : 1;
  // With this option and two paths on one view, a device other than the view's first lit one is
  // scaled even when its target is large enough.
  if ((adapter->featureFlags & kOptionBivistaScaling) && device != adapter->views[v].litDevices[0] && bivista(adapter) &&
      adapter->gpu.sammFlag != 1)
    s.needsScaling = 1;

  p->sourceWidth = srcW;
  p->sourceHeight = srcH;
  p->targetWidth = tw;
  p->targetHeight = th;
  p->refresh = refresh;
  // Bit 1 of the scan word is kScanInterlaced, so it is shifted down to a plain 0 or 1.
  p->interlace = (e[3] >> 1) & 1;
  if ((c->monitorType & (kMonitorDvi | kMonitorHdmi | kMonitorDp)) && !(c->monitorAttributes & 1))
    p->aspect = (c->tvFormat >> 16) & 0xFF;

  const bool swShrink = (adapter->featureByte & kFeatureSwShrinkForCustomMode) != 0;
  const ZtMode* custom = ZtgmFindCustomTimingMode(adapter, device, tw, th);
  uint32_t fitW = tw, fitH = th;
  // A custom mode shows its picture in a part of a larger or different timing. When the source
  // fits in the custom size, that size becomes the area to fill, while the target keeps the
  // timing's size. The software shrink handles custom sizes on its own further down.
  if (custom && !swShrink && srcW <= custom->customWidth && srcH <= custom->customHeight && !s.needsScaling) {
    fitW = custom->customWidth;
    fitH = custom->customHeight;
  }

  if (device == kDevTv || device == kDevHdtv)
    p->tvTechnology = c->tvFormat;
  else if (c->monitorAttributes & 0xE)
    p->tvTechnology = c->tail.hdmiSignal;

  // Viewport: the area of the target the source is scaled into.
  const uint32_t cem = c->centerExpandMode;
  // These outputs do not take the aspect-keeping branch, whatever their expand mode says.
  const bool plain = device == kDevCrt || device == kDevTv || device == kDevCrt2;
  uint32_t vw = srcW, vh = srcH;
  // Bit 0x2 of the expand mode fills the fit area and bit 0x4 keeps the source's aspect inside it.
  // With the word at zero the fit area is filled only if full scaling is supported and not turned
  // off by option. In the remaining cases the viewport keeps the source size.
  if ((!(cem & 0x4) && !s.needsScaling) || plain) {
    if ((cem & 0x2) || s.needsScaling) {
      vw = fitW, vh = fitH;
    } else if (cem == 0 && !(adapter->featureFlags & kOptionNoFullScaling) &&
               ZtgmSupportsFullScaling(adapter, &adapter->views[v].modes, srcW, srcH, e[2], device,
                                       adapter->gpu.sammFlag, adapter->gpu.multiPathFlag)) {
      vw = fitW, vh = fitH;
    }
  } else if (srcW && srcH) {
    aspectViewport(fitW, fitH, srcW, srcH, &vw, &vh);
  }
  // A source too large for its target is handed to the library already reduced: source and
  // viewport become equal. For 1920x1080 on 1366x768 both become 1366x768. With
  // kOptionKeepViewport the aspect result stays, here 1360x768 for a device that takes the aspect
  // branch.
  if (s.needsScaling) {
    if (!(adapter->featureFlags & kOptionKeepViewport)) vw = fitW, vh = fitH;
    p->sourceWidth = vw;
    p->sourceHeight = vh;
  }
  // A custom mode of the view is shown without scaling. This runs after the scaling choice so that
  // it can overrule the viewport, and it uses the source size as already reduced.
  ZtMode viewMode{};
  if (ZtgmFindViewMode(adapter, adapter->views, srcW, srcH, 0, device, &viewMode) &&
      (viewMode.modeFlags & kModeFlagCustom))
    vw = p->sourceWidth, vh = p->sourceHeight;
  p->viewportWidth = vw;
  p->viewportHeight = vh;

  // The value indexes the two controller records in ZtgmNewSetMode, so it is forced to 0 or 1.
  p->igaIndex = c->igaIndex ? 1 : 0;
  p->memberFlags = 0;

  const SpecificTimingRecord& specific = adapter->specificTimings[c->deviceIndex & 15];
  // A test timing replaces the library's choice. On the two DisplayPort outputs the target and
  // viewport also follow the source, so nothing is scaled while the test timing runs.
  if ((c->timingWord & 0x2) || specific.valid) {
    p->timingSize = 96;
    p->specificTimingFlag = 1;
    p->timing = specific.timing;
    if (device == kDevDp5 || device == kDevDp6) {
      p->targetWidth = p->viewportWidth = p->sourceWidth;
      p->targetHeight = p->viewportHeight = p->sourceHeight;
    }
  }

  // The software shrink places the picture at the custom size. If the custom size is smaller than
  // the source in some direction, the source is cut to it. Source 1280x600 with custom size
  // 1000x700 becomes source 1000x600 and viewport 1000x700, with shrinking set.
  if (swShrink) {
    s.shrinking = 0;
    if (custom && custom->customWidth && custom->customHeight &&
        !(custom->customWidth == p->sourceWidth && custom->customHeight == p->sourceHeight)) {
      p->viewportWidth = custom->customWidth;
      p->viewportHeight = custom->customHeight;
      if (custom->customWidth < p->sourceWidth || custom->customHeight < p->sourceHeight) {
        s.shrinking = s.needsScaling = 1;
        if (p->sourceWidth > custom->customWidth) p->sourceWidth = custom->customWidth;
        if (p->sourceHeight > custom->customHeight) p->sourceHeight = custom->customHeight;
        // Above 1600x1200 the viewport follows the cut source, so no scaling is left between them.
        // Source 1920x1080 with custom size 1800x1200 is cut to 1800x1080, and the viewport
        // becomes 1800x1080 as well.
        if (p->sourceWidth > 1600 || p->sourceHeight > 1200) {
          p->viewportWidth = p->sourceWidth;
          p->viewportHeight = p->sourceHeight;
        }
      }
    }
    if (s.shrinking)
      s.shrinkExact = p->viewportWidth == p->sourceWidth && p->viewportHeight == p->sourceHeight ? 1 : 0;
    // The target is recorded even when nothing shrinks, so the shrink words describe the latest
    // timing.
    s.shrinkTargetWidth = p->targetWidth;
    s.shrinkTargetHeight = p->targetHeight;
  }
}

// ---------------------------------------------------------------- the library call
ULONG ZtgmBiosSetModeToIGA(AdapterContext* adapter, void* library, const ZtSetModeParam* p) {
  // The result is the library's own status, where 0 is success. The block is logged in full first,
  // so a failing call can be matched with its input.
  if (!adapter || !p) return CBIOS_STATUS_INVALID_PARAMETER;
  ZTG_PRINT(0, "ZT: ZtgmBiosSetModeToIGA \n");
  ZTG_PRINT(0, "ZT: SourModeParameters: XRes = %4d, YRes = %4d, ColoeDepth = %d, MemberFlags = 0x%x\n",
            p->sourceWidth, p->sourceHeight, p->colorDepth, p->sourceFlags);
  ZTG_PRINT(0, "ZT: DestModeParameters: XRes = %4d, YRes = %4d, RefreshRate = %d, InterlaceFlag = 0x%x, AspectRatioFlag = 0x%x, TVTechnology = 0x%x, MemberFlags = 0x%x\n",
            p->targetWidth, p->targetHeight, p->refresh, p->interlace, p->aspect, p->tvTechnology, p->targetFlags);
  ZTG_PRINT(0, "ZT: ViewPortParameters: XRes = %4d, YRes = %4d, MemberFlags = 0x%x\n", p->viewportWidth,
            p->viewportHeight, p->viewportFlags);
  ZTG_PRINT(0, "ZT: ZtSetModeParam: IgaIndex = %d, MemberFlags = 0x%x\n", p->igaIndex, p->memberFlags);
  if (p->specificTimingFlag) {
    ZTG_PRINT(0, "ZT: ZtSetModeParam: Set specific timing \n");
    static const char* const kNames[22] = {
        "Size", "LinkRate", "LaneCount", "TestPattern", "ClockSynAsyn", "DynamicRange", "ColorFormat",
        "YCbCrCoefficients", "BitDepthPerComponet", "RefreshDenominator", "RefreshRate", "IsInterlaced", "HorTotal",
        "VerTotal", "HorSyncStart", "VerSyncStart", "HorSyncWidth", "HSyncPolarity", "VSyncPolarity", "VerSyncWidth",
        "HorWidth", "VerWidth"};
    // The names above follow the field order of SpecificTiming, whose 88 bytes are exactly 22
    // dwords. A field added or moved there must be matched in the name list.
    uint32_t words[22];
    std::memcpy(words, &p->timing, sizeof(words));
    for (uint32_t i = 0; i < 22; ++i) ZTG_PRINT(0, "ZT: %-21s= %-8d :\n", kNames[i], words[i]);
  }
  // The block starts zeroed, so what is not set below reaches the library as 0. The part sizes
  // count their own size word: 20 bytes are size, width, height, depth and flags, 40 bytes are ten
  // dwords and 16 bytes are four.
  CBiosSetModeParams b{};
  b.Size = sizeof(b);
  b.Version = 1;
  b.SourceSize = 20;
  b.SourceWidth = p->sourceWidth;
  b.SourceHeight = p->sourceHeight;
  b.SourceColorDepth = p->colorDepth;
  b.SourceMemberFlags = p->sourceFlags;
  b.TargetSize = 40;
  b.TargetWidth = p->targetWidth;
  b.TargetHeight = p->targetHeight;
  b.TargetRefresh = p->refresh;
  b.InterlaceFlag = p->interlace;
  b.AspectRatioFlag = p->aspect;
  b.TvTechnology = p->tvTechnology;
  b.TargetReserved[0] = p->reserved10;
  b.TargetReserved[1] = p->reserved11;
  b.TargetMemberFlags = p->targetFlags;
  b.ViewportSize = 16;
  b.ViewportWidth = p->viewportWidth;
  b.ViewportHeight = p->viewportHeight;
  b.ViewportMemberFlags = p->memberFlags;
  b.IgaIndex = p->igaIndex;
  b.MemberFlags = p->memberFlags;
  b.TimingSize = 92;
  b.SpecificTimingFlag = p->specificTimingFlag;
  if (p->specificTimingFlag) ZtgmSpecificTimingToLibraryTiming(&p->timing, &b.Timing);
  // A monitor timing takes precedence over a test timing: it comes second and clears the timing
  // block before filling it.
  if (p->monitorTimingFlag) {
    const uint32_t* m = p->monitor;
    CBiosModeSetTiming& t = b.Timing;
    t = CBiosModeSetTiming{};
    t.Size = 84;
    t.IsInterlaced = 0;
    // The monitor words give blanking and offsets relative to the active area, while the library
    // wants totals and absolute starts. Active 1920 with blanking 280 and sync offset 88 gives a
    // total of 2200 and a sync start of 2008.
    t.HorTotal = m[kMonHActive] + m[kMonHBlank];
    t.VerTotal = m[kMonVActive] + m[kMonVBlank];
    t.HorSyncStart = m[kMonHActive] + m[kMonHSyncOffset];
    t.VerSyncStart = m[kMonVActive] + m[kMonVSyncOffset];
    t.HorSyncWidth = m[kMonHSyncWidth];
    t.VerSyncWidth = m[kMonVSyncWidth];
    t.HSyncPolarity = m[kMonHPolarity];
    t.VSyncPolarity = m[kMonVPolarity];
    t.HorWidth = m[kMonHActive];
    t.VerWidth = m[kMonVActive];
    // The monitor clock is in kHz and the library's in 10 kHz: 148500 becomes 14850, the same unit
    // as in ZtgmSpecificTimingToLibraryTiming.
    t.PixelClock = m[kMonClock] / 10;
    b.SpecificTimingFlag = 1;
  }
  const ULONG status = CBiosSetModeToIGA(library, &b);
  if (status != 0) ZTG_PRINT(0, "ZT: ZtSetModeParam: CBiosSetModeToIGA return fail!\n");
  return status;
}

// ---------------------------------------------------------------- bookkeeping
void ZtgmAssignViewDevices(AdapterContext* adapter, uint32_t view, const uint32_t* r) {
  ViewInfo& v = adapter->views[view < kViewCount ? view : 0];
  for (uint32_t slot = 0; slot < 2; ++slot) {
    const uint32_t device = slotOf(r, slot)[0];
    // Slot 1 may be empty, and controller number 2 then stands for none. Slot 0 is expected to
    // name a device and is stored as it comes.
    if (slot == 1 && !device) {
      v.litDevices[1] = 0;
      v.litIgas[1] = 2;
      continue;
    }
    v.litDevices[slot] = device;
    v.litIgas[slot] = ZtgmGetIgaOfDevices(adapter, device);
    if (DeviceContext* c = contextOf(adapter, device)) {
      c->viewIndex = view;
      // The device's index is set here because ZtgmBuildSetModeParam takes the controller from the
      // device and not from the slot number. Slot 0 can thus drive either controller.
      c->igaIndex = v.litIgas[slot] == 1 ? 1 : 0;
    }
  }
  // Outside SAMM a single view holds all lit devices, so those of the other view are dropped.
  if (!samm(adapter)) {
    ViewInfo& other = adapter->views[view == 0 ? 1 : 0];
    other.litDevices[0] = other.litDevices[1] = 0;
  }
}

void ZtgmRefreshDeviceIgaIndices(AdapterContext* adapter, uint32_t devices) {
  // The test for zero ends the loop if the bit is shifted out at the top, which matters should the
  // mask reach bit 31.
  for (uint32_t bit = 1; bit && bit <= kDeviceBitsAll; bit <<= 1) {
    if (!(devices & bit & kDeviceBitsAll)) continue;
    DeviceContext* c = contextOf(adapter, bit);
    if (!c) continue;
    c->igaIndex = ZtgmGetIgaOfDevices(adapter, bit) == 1 ? 1 : 0;
    if (c->customModesEnabled) c->tail.customModeSlot = 0;
  }
}

void ZtgmUpdateIgaFlags(AdapterContext* adapter) {
  const bool suppressed = (adapter->hotPlugStatus & kHotPlugModeSetSuppressed) != 0;
  for (uint32_t i = 0; i < 2; ++i) {
    IgaModeRecord& g = adapter->modeSet.igas[i];
    // Both records are reset first, so a controller without a usable device ends with no scaling
    // and no shrink state.
    g.needsScaling = 0;
    g.shrinkState = nullptr;
  }
  for (uint32_t i = 0; i < 2; ++i) {
    IgaModeRecord& g = adapter->modeSet.igas[i];
    // These six bits (22 to 27) mirror the device's stateWord. They are cleared before being
    // merged, so bits of a device shown earlier do not linger.
    g.flagWord &= ~0x0FC00000u;
    DeviceContext* c = contextOf(adapter, adapter->igaCurrentDevices[i]);
    if (c) {
      if (c->monitorType & 0x27) {
        g.needsScaling = c->scaling.needsScaling;
        // The record points into the device context and holds no copy. Later changes to the
        // device's shrink state are seen through it, and the context must outlive its use.
        g.shrinkState = reinterpret_cast<const uint32_t*>(&c->scaling.shrink);
        if (c->monitorType != kMonitorTv) g.flagWord |= c->stateWord & 0x0FC00000u;
      } else if (c->monitorType & 0x58) {
        g.needsScaling = c->scaling.needsScaling;
        g.shrinkState = reinterpret_cast<const uint32_t*>(&c->scaling.shrink);
      }
    }
    if (!adapter->twoIndependentViews && !suppressed) g.flagWord |= 0x4;
    if (c && g.needsScaling) {
      // Bit 27 has just come from the device's stateWord, so the top flag follows only after the
      // merge and only while the controller scales.
      if (g.flagWord & 0x08000000u) g.flagWord |= 0x80000000u;
    } else {
      std::memset(g.shrinkBlock, 0, sizeof(g.shrinkBlock));
    }
  }
}

void ZtSetIgaInfo_OLM(AdapterContext* adapter, uint32_t view) {
  ZTG_PRINT(1, "ZT: >> ZtSetIgaInfo_OLM \n");
  // The records are reset before the scaler states are computed, and a controller with no device
  // keeps the zeros.
  for (uint32_t i = 0; i < 2; ++i) {
    IgaModeRecord& g = adapter->modeSet.igas[i];
    g.inUse = g.primary = 0;
    g.targetWidth = g.targetHeight = g.viewportWidth = g.viewportHeight = 0;
    g.code = i == 0 ? 0x40 : 0x4F;
  }
  ZtgmComputeIgaScalerStates(adapter);
  for (uint32_t i = 0; i < 2; ++i) {
    IgaModeRecord& g = adapter->modeSet.igas[i];
    const uint32_t devices = adapter->igaCurrentDevices[i];
    if (!devices) continue;
    if (devices & adapter->primaryDevices) g.primary = 1;
    ZtgmSetDeviceScalingSizes(adapter, view, devices);
    // The sizes come from the last block the library accepted. This is why the function runs after
    // the mode set, and why a controller skipped as unchanged still gets its sizes.
    g.targetWidth = g.lastSet.targetWidth;
    g.targetHeight = g.lastSet.targetHeight;
    g.viewportWidth = adapter->modeSet.fourKDesktop ? 2048 : g.lastSet.viewportWidth;
    g.viewportHeight = adapter->modeSet.fourKDesktop ? 1536 : g.lastSet.viewportHeight;
    g.inUse = 1;
  }
  // This comes after the scaling sizes are set, because it copies the devices' scaling words and
  // shrink pointers into the records.
  ZtgmUpdateIgaFlags(adapter);
  // A controller showing the TV takes the encoder's contraction ratio lock
  // from the registry again; the levels follow in the configuration after
  // the mode set.
  for (uint32_t i = 0; i < 2; ++i)
    if (adapter->igaCurrentDevices[i] & kDevTv) ZtgmRestoreContractionStatus(adapter, kDevTv);
}

// ---------------------------------------------------------------- the mode set
namespace {

// The lock covers a whole mode set, including the early returns. Device polling is paused for its
// lifetime, and the adapter mutex is taken first when CRT polling is enabled. The wait has no
// timeout, so it must run at an IRQL where blocking is allowed.
struct ModeSetLock {
  AdapterContext* a;
  bool held;
  explicit ModeSetLock(AdapterContext* adapter)
      : a(adapter), held((adapter->featureFlags & kOptionCrtPolling) && adapter->adapterMutex) {
    if (held) KeWaitForSingleObject(a->adapterMutex, Executive, KernelMode, FALSE, nullptr);
    ZtgmPauseDevicePollingThread(a);
  }
  // The steps are undone in reverse order. held was fixed at construction, so the mutex is
  // released exactly when it was taken, even if the option changes meanwhile.
  ~ModeSetLock() {
    ZtgmResumeDevicePollingThread(a);
    if (held) KeReleaseMutex(a->adapterMutex, FALSE);
  }
};

// Writes the register through port 10 for the second controller and port 0 for the first. single
// means that the one lit path runs on the second controller; both overrides it.
void setIgaRegister(AdapterContext* a, bool both, bool single, UCHAR index, UCHAR value, UCHAR keep) {
  if (both || single) ZtgmCBiosWriteReg(a, 10, index, value, keep);
  if (both || !single) ZtgmCBiosWriteReg(a, 0, index, value, keep);
}

constexpr uint32_t kRequestRotation = 6;  // path rotation: 1 identity, 2 = 90, 3 = 180, 4 = 270

// A DisplayPort panel without a configuration that keeps the sizes it
// shows turned: a source of one of them with its sides exchanged is set at
// the kept size.
void adjustForTurnedPanel(uint32_t device, const DeviceContext* c, ZtSetModeParam* p) {
  if (!(device & (kDevDp5 | kDevDp6)) || !(c->monitorType & kMonitorDp)) return;
  // The number of kept sizes is capped at 4 to keep the loop within the range it is meant to read.
  const uint32_t count = c->tiledModeCount < 4 ? c->tiledModeCount : 4;
  for (uint32_t i = 0; i < count; ++i) {
    const ZtMode& m = c->tiledModes[i];
    // The match is on exchanged sides: a 1440x2560 source matches a kept 2560x1440, and source,
    // target and viewport all become 2560x1440. An unmatched source is left as it is.
    if (p->sourceWidth != m.height || p->sourceHeight != m.width) continue;
    p->sourceWidth = p->targetWidth = p->viewportWidth = m.width;
    p->sourceHeight = p->targetHeight = p->viewportHeight = m.height;
    return;
  }
}

// Packed-pixel monitors of board class 1 named in the monitor configuration:
// the configuration's mode of the request's size and refresh says how the
// panel's parts split the picture (so the controller is set to one part)
// and may carry the panel's own timing. False when that mode's refresh
// cannot be computed. A panel the configuration does not name may be a
// turned DisplayPort panel.
bool adjustForMonitorConfiguration(AdapterContext* adapter, uint32_t device, DeviceContext* c, const uint32_t* r,
                                   ZtSetModeParam* p) {
  MonitorConfigEntry entry{};
  if (!c->monitorConfigName[0] ||
      !ZtgmFindMonitorConfigByName(adapter, reinterpret_cast<const char*>(c->monitorConfigName), &entry)) {
    adjustForTurnedPanel(device, c, p);
    return true;
  }
  // A source turned by 90 or 270 degrees is listed with its sides exchanged.
  const bool turned = r[kRequestRotation] == 2 || r[kRequestRotation] == 4;
  // The sides are packed like the configuration's sizes. A 1080x1920 request with rotation 2 is
  // looked up as 1920 << 16 | 1080.
  const uint32_t size = turned ? (r[3] << 16 | r[2]) : (r[2] << 16 | r[3]);
  for (uint32_t i = 0; i < entry.modeCount; ++i) {
    const MonitorConfigMode& m = entry.modes[i];
    if (m.dispAreaSize != size) continue;
    const MonitorConfigTiming t{static_cast<uint32_t>(m.dispTmgType), m.deviceTmg[kTmgDotClock],
                                m.deviceTmg[kTmgHActive], m.deviceTmg[kTmgHBlanking], m.deviceTmg[kTmgVActive],
                                m.deviceTmg[kTmgVBlanking]};
    uint32_t hertz = 0;
    if (!ZtgmCalRefreshrateFromTmg(adapter, c->deviceType, &t, &hertz)) return false;
    // Rates are compared in whole hertz, so a request of 5994 matches a computed 59 and not 60. If
    // no mode matches, the parameters stay unchanged and the result is still true.
    if (hertz != r[5] / 100) continue;
    // The scan direction decides which side a split divides. With direction 0, a 3840x2160 picture
    // becomes 3840x1080 for composition 2, 1920x2160 for 3, 1920x1080 for 6, 960x2160 for 7 and
    // 3840x540 for 8. The other directions exchange the sides, except for 6, which halves both.
    const bool across = m.scanlineDirection == 0 || m.scanlineDirection == 2;
    uint32_t widthDivisor = 1, heightDivisor = 1;
    switch (m.displayPartComposition) {
      case 2: case 4: (across ? heightDivisor : widthDivisor) = 2; break;
      case 3: (across ? widthDivisor : heightDivisor) = 2; break;
      case 6: widthDivisor = heightDivisor = 2; break;
      case 7: (across ? widthDivisor : heightDivisor) = 4; break;
      case 8: (across ? heightDivisor : widthDivisor) = 4; break;
      default: break;
    }
    p->sourceWidth /= widthDivisor, p->targetWidth /= widthDivisor, p->viewportWidth /= widthDivisor;
    p->sourceHeight /= heightDivisor, p->targetHeight /= heightDivisor, p->viewportHeight /= heightDivisor;
    // The monitor flag makes ZtgmBiosSetModeToIGA use these words in place of a timing of the
    // library's choosing.
    if (m.dispTmgType == 1) {
      std::memcpy(p->monitor, m.deviceTmg, sizeof(p->monitor));
      p->monitorTimingFlag = 1;
    }
    break;
  }
  return true;
}

// The EDID's 18-byte descriptors hold the text (monitor name, ASCII string
// or serial descriptor).
bool edidHasText(const uint8_t* edid, const char* text) {
  const size_t n = std::strlen(text);
  // The descriptors start at bytes 54, 72, 90 and 108, and the last one ends just before byte 126.
  for (uint32_t at = 54; at + 18 <= 126; at += 18) {
    const uint8_t* d = edid + at;
    if (d[0] || d[1] || d[2]) continue;  // a detailed timing
    // The text occupies bytes 5 to 17 of a descriptor. The bound keeps the comparison inside it,
    // so a text longer than 13 characters cannot match.
    for (uint32_t i = 5; i + n <= 18; ++i)
      if (std::memcmp(d + i, text, n) == 0) return true;
  }
  return false;
}

// Gray-scale DVI panels of board class 2 (manufacturer bytes 0x41 0xD2)
// shown at their preferred size: the source turns to the shape the panel
// lists for the view's rotation, and with the library's timing of the size
// the controller runs the panel's own timing, whose active width carries
// two (10 and 12 bit) or three (8 bit) gray pixels per colour pixel.
void adjustForGrayscalePanel(AdapterContext* adapter, uint32_t device, const DeviceContext* c, const uint32_t* r,
                             ZtSetModeParam* p) {
  if (!c->edidValid || (c->monitorType & ~kMonitorTypeKeep) != kMonitorDvi) return;
  if (c->edid[8] != 0x41 || c->edid[9] != 0xD2) return;
  uint32_t preferred[3] = {};
  ZtgmGetDevicePreferredMode(adapter, device, preferred);
  const uint32_t w = p->sourceWidth, h = p->sourceHeight;
  // Both orientations of the preferred size are accepted. At any other size the panel is set like
  // an ordinary one.
  if (!((w == preferred[0] && h == preferred[1]) || (w == preferred[1] && h == preferred[0]))) return;
  const bool turned = r[kRequestRotation] == 2 || r[kRequestRotation] == 4;
  const bool listed = ZtgmBiosGetDeviceModeList(adapter, device, h, w) != 0;
  if (turned == listed) {
    // Source, target and viewport turn together, so the exchange adds no scaling between them.
    std::swap(p->sourceWidth, p->sourceHeight);
    std::swap(p->targetWidth, p->targetHeight);
    std::swap(p->viewportWidth, p->viewportHeight);
  }
  auto* getTiming = reinterpret_cast<PFN_CBiosGetModeTiming>(ZtgmCBiosGetProc("CBiosGetModeTiming"));
  // From here on a missing entry point or a failed query leaves the turned sizes in place and no
  // panel timing, so the library picks the timing itself.
  if (!getTiming || !adapter->cbiosExtension) return;
  CBiosModeTimingMode mode{};
  mode.Size = sizeof(mode);
  mode.Width = p->sourceWidth;
  mode.Height = p->sourceHeight;
  mode.Refresh = r[5];
  CBiosTiming t{};
  CBiosModeTimingRequest request{};
  request.Size = sizeof(request);
  request.Device = device;
  request.Mode = &mode;
  request.Timing = &t;
  if (getTiming(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS) return;
  const uint32_t width = mode.Width, height = mode.Height;
  uint32_t* m = p->monitor;
  std::memset(m, 0, sizeof(p->monitor));
  // This is the reverse of the conversion in ZtgmBiosSetModeToIGA: totals and absolute positions
  // become blanking and offsets from the active area.
  m[kMonHBlank] = t.HTotal - width;
  m[kMonHSyncOffset] = t.HSyncStart - width;
  // Sync pulses have a floor of 16 pixels here and 2 lines below; longer pulses keep the library's
  // length.
  m[kMonHSyncWidth] = t.HSyncEnd - t.HSyncStart > 16 ? t.HSyncEnd - t.HSyncStart : 16;
  m[kMonHPolarity] = (t.Flags & 0x40) ? 1 : 0;
  m[kMonVActive] = height;
  m[kMonVBlank] = t.VTotal - height;
  m[kMonVSyncOffset] = t.VSyncStart - height;
  m[kMonVSyncWidth] = t.VSyncEnd - t.VSyncStart > 2 ? t.VSyncEnd - t.VSyncStart : 2;
  m[kMonVPolarity] = (t.Flags & 0x80) ? 1 : 0;
  // The panel's depth: its text, else the display type (byte 24 bits 3-4)
  // and the gray depth bits of byte 37.
  const uint8_t depthBits = c->edid[37];
  const bool colourType = (c->edid[24] & 0x18) != 0;
  uint32_t divisor = 2;
  if (edidHasText(c->edid, "Color24") || colourType) {
    divisor = 1;
  } else if (!(depthBits & 0x60) && (depthBits & 0x10)) {
    divisor = 3;
  }
  // The active width shrinks but the blanking does not, so the clock below is rebuilt from the
  // line rate, which keeps the refresh. With 108 MHz, a total of 1688, active 1280 and divisor 2,
  // the line rate is 63981 Hz, the new total 640 + 408 = 1048 and the clock 67052 kHz.
  if (divisor == 1) {
    m[kMonHActive] = width;
  } else {
    p->sourceWidth /= divisor, p->targetWidth /= divisor, p->viewportWidth /= divisor;
    // The active width is rounded up to a multiple of 4 or 8: a width of 2048 gives 1024 for
    // divisor 2 and 688 for divisor 3.
    m[kMonHActive] = divisor == 2 ? (width + 7) / 8 * 4 : (width + 23) / 24 * 8;
  }
  // The library's clock is in units of 100 Hz; the monitor's in kHz.
  m[kMonClock] = t.HTotal ? uint32_t(uint64_t{t.PixelClock} * 100 / t.HTotal * (m[kMonHActive] + m[kMonHBlank]) / 1000)
                          : 0;
  p->monitorTimingFlag = 1;
}
}  // namespace

ULONG ZtgmNewSetMode(AdapterContext* adapter, uint32_t view, const uint32_t* r, uint32_t devices) {
  if (!adapter || !r) return 0;
  ModeSetLock lock(adapter);
  // A suppressed mode set reports success without touching the hardware. ZtSetDisplayDevices
  // clears the bit again after a successful call.
  if (adapter->hotPlugStatus & kHotPlugModeSetSuppressed) return 1;
  ModeSetState& ms = adapter->modeSet;
  const uint32_t power = slotOf(r, 0)[kSlotPower];

  ULONG active[2] = {};
  bool switched[2] = {false, false};
  ZtgmBiosGetActiveDevices(adapter, &active[0], &active[1]);
  for (uint32_t i = 0; i < 2; ++i) {
    // A controller whose active devices differ from the new split has its old ones turned off
    // before the library learns the split. The mark in switched keeps the loop below from turning
    // the controller's device off a second time.
    if (active[i] == adapter->igaCurrentDevices[i]) continue;
    ZtgmSetDevicePowerState(adapter, 0, i, active[i], power);
    switched[i] = true;
  }
  ZtgmBiosSetActiveDevices(adapter, adapter->igaCurrentDevices[0], adapter->igaCurrentDevices[1]);

  const ViewInfo& v = adapter->views[view < kViewCount ? view : 0];
  // True when only one path is lit and it runs on the second controller.
  const bool single = !samm(adapter) && !bivista(adapter) && v.litIgas[0] == 1;
  // The bit is read before the library sets the mode, so that it can be put back afterwards if it
  // was on.
  const bool reg45 = (ZtgmCBiosReadReg(adapter, 0, 0x45) & 1) != 0;
  bool clockSaving = false;
  if (adapter->dynamicClockOn || adapter->thermalControlOn) {
    // Clock saving is turned off before the mode set when the new state does not allow it, and
    // turned on again only after success.
    clockSaving = ZtgmIsClockSavingAllowed(adapter, single ? 1 : 0, 0, nullptr);
    if (!clockSaving) ZtgmDisableDynamiacllyChangeClock(adapter);
  }

  // The rows are indexed by controller and not by slot. They are filled before the unchanged test,
  // so a skipped controller still counts in the timeout calculation; an unused one stays zero.
  uint16_t descriptors[2][5] = {};
  bool attempted = false;
  ULONG lastStatus = 0;
  for (uint32_t slot = 0; slot < 2; ++slot) {
    const uint32_t* e = slotOf(r, slot);
    const uint32_t device = e[0];
    DeviceContext* c = contextOf(adapter, device);
    // A slot is passed over when it does not name exactly one device, or when the request lacks a
    // size or a refresh.
    if (!c || !r[2] || !r[3] || !r[5]) continue;
    ZtSetModeParam p{};
    ZtgmBuildSetModeParam(adapter, device, r, slot, &p);
    if (adapter->featureByte & kFeaturePackedPixel) {
      if (c->inputSignalType[0] != 5 && c->inputSignalType[1] != 5) p.colorDepth = 32;
      // A refresh that cannot be computed gives up the whole mode set, not just this slot. The
      // lock is released by its destructor.
      if (adapter->boardClass == 1 && !adjustForMonitorConfiguration(adapter, device, c, r, &p)) return 0;
      if (adapter->boardClass == 2) adjustForGrayscalePanel(adapter, device, c, r, &p);
    }
    const uint32_t iga = p.igaIndex;
    IgaModeRecord& g = ms.igas[iga];
    // State 2 means the controller enlarges the picture, 1 that it does not. Bit 0x2 is tested
    // again for line-buffer sharing.
    if (c->scalingCaps & 0x40)
      g.scalingState = (p.sourceWidth < p.viewportWidth || p.sourceHeight < p.viewportHeight) ? 2 : 1;
    g.flagWord = c->centerExpandMode;
    if (r[0] == 8 || !adapter->tiledDisplayEnable) g.flagWord = kFlagWordNoTiling;
    // A source of 4095x1536 stands for the large desktop. The controller is set to 2048x1536
    // without scaling.
    if (adapter->largeDesktop && r[2] == 0xFFF && r[3] == 0x600) {
      ms.fourKDesktop = 1;
      p.sourceWidth = p.targetWidth = p.viewportWidth = 2048;
      p.sourceHeight = p.targetHeight = p.viewportHeight = 1536;
    } else {
      ms.fourKDesktop = 0;
    }
    uint16_t* d = descriptors[iga];
    d[0] = static_cast<uint16_t>(p.targetWidth);
    d[1] = static_cast<uint16_t>(p.targetHeight);
    d[2] = static_cast<uint16_t>(p.colorDepth & 0xFF);
    d[3] = static_cast<uint16_t>(p.refresh / 100);
    d[4] = static_cast<uint16_t>(device & 0xFFFF);
    ZtgmComputeScaling(adapter, &p, c);
    // The comparison covers the whole block, which is why it starts zeroed. lastSet is stored only
    // after success, so a failed mode is tried again next time. The device must match too, since
    // the same sizes on another output still need a set.
    if (std::memcmp(&p, &g.lastSet, sizeof(p)) == 0 && g.device == device) {
      ZTG_PRINT(0, "IgaIndex=%d, Device=0x%x, because the mode set is the same with last time, so skip this time\n",
                iga, device);
      continue;
    }
    const uint32_t slotPower = e[kSlotPower];
    // The output is dark while the controller is reprogrammed. For the LCD outputs the
    // controller's screen is switched off in place of a power-state call.
    if (!switched[iga]) {
      if (device == kDevLcd || device == kDevLcd2)
        CBiosSetIgaScreenOnOffState(adapter->cbiosExtension, 0, iga);
      else
        ZtgmSetDevicePowerState(adapter, 0, iga, device | 0x80000000u, slotPower);
    }
    uint32_t palette[256];
    // At 8 bits per pixel the palette is saved around the library call and put back whether or not
    // the call succeeds.
    if (r[0] == 8) ZtgmSaveGammaLut(adapter, iga, palette);
    if (adapter->featureFlags & kOptionQtDriver) ZtgmCBiosWriteReg(adapter, 1, 0x19, 0, 0xFE);
    ZTG_PRINT(0, "ZtgmNewSetMode: SAMM = %d, Bivista = %d \n", adapter->gpu.sammFlag, adapter->gpu.multiPathFlag);
    lastStatus = ZtgmBiosSetModeToIGA(adapter, adapter->cbiosExtension, &p);
    if (r[0] == 8) ZtgmRestoreGammaLut(adapter, iga, palette);
    ++ms.attempts;
    attempted = true;
    if (lastStatus != 0) continue;  // the devices of a failed controller stay off
    g.lastSet = p;
    g.device = device;
    ZtgmResetCursorColorStack(adapter, iga);
    // With deferred power-on the device is only noted here. ZtSetDisplayDevices turns it on after
    // the gamma table is in place.
    if (ms.deferredPowerOn)
      ms.pendingPowerOn |= device;
    else
      ZtgmSetDevicePowerState(adapter, 1, iga, device, slotPower);
    c->stateWord &= ~kStateControlSet;
  }
  ms.lastLibraryStatus = lastStatus;

  // This needs the lastSet records stored above and must also run before one of them is cleared
  // below.
  ZtSetIgaInfo_OLM(adapter, view);
  if (attempted) ZtgmSetHotPlugIgnoreWindow(adapter, view, 0);
  // An emptied record cannot equal a real block, so the next set on that controller reaches the
  // library.
  if (!bivista(adapter)) ms.igas[single ? 0 : 1].lastSet = ZtSetModeParam{};

  if (adapter->deviceId == 0x900F || adapter->deviceId == 0x6122) {
    for (uint32_t i = 0; i < 2; ++i) {
      // In SAMM mode the other controller belongs to the other view and is left alone.
      if (samm(adapter) && i != v.litIgas[0]) continue;
      const IgaModeRecord& g = ms.igas[i];
      // Sharing is turned on only when tiling is in use and the controller does not enlarge the
      // picture.
      const uint32_t on = (g.flagWord & kFlagWordNoTiling) ? 0 : !(g.scalingState & 0x2) ? 1 : 0;
      CBiosMeridal2Meridal3LinebufferSharing(adapter->cbiosExtension, i, on);
    }
    const uint32_t own = single ? 1 : 0;
    if (!samm(adapter) && !bivista(adapter) && !(ms.igas[own].flagWord & kFlagWordNoTiling))
      CBiosMeridal2Meridal3LinebufferSharing(adapter->cbiosExtension, own, 1);
  }

  CBiosMiuTimeout miu{};
  miu.Size = sizeof(miu);
  // Each descriptor packs a controller's target size: 1920x1080 is 0x07800438, and an unused
  // controller gives 0.
  miu.Descriptor1 = uint32_t{descriptors[0][0]} << 16 | descriptors[0][1];
  miu.Descriptor2 = uint32_t{descriptors[1][0]} << 16 | descriptors[1][1];
  if (CBiosGetMIUTimeout(adapter->cbiosExtension, &miu) == 0) {
    ZtgmCBiosWriteReg(adapter, 9, 0x0B, miu.Timeout1, 0);
    ZtgmCBiosWriteReg(adapter, 9, 0x0F, miu.Timeout2, 0);
    ms.miuTimeout[0] = miu.Timeout1;
    ms.miuTimeout[1] = miu.Timeout2;
  }
  ZtgmSaveRefreshRate(adapter);

  // With nothing sent to the library the suppression bit is raised for the rest of this call
  // chain. It does not last, because ZtSetDisplayDevices clears it once this function returns 1.
  if (!attempted)
    InterlockedOr(&adapter->hotPlugStatus, kHotPlugModeSetSuppressed);
  else if (reg45)
    setIgaRegister(adapter, bivista(adapter), single, 0x45, 1, 0xFE);
  ZtgmCBiosWriteReg(adapter, 0, 0x65, 3, 0);
  if (!(adapter->featureByte & kFeaturePackedPixel)) setIgaRegister(adapter, bivista(adapter), single, 0x67, 8, 0xF5);
  ZtgmEnsureLinearAddressing(adapter);
  if (adapter->genericChipId == 14) {
    ZtgmCBiosWriteReg(adapter, 0, 0x88, 0xC0, 0);
    ZtgmCBiosWriteReg(adapter, 0, 0xBC, 0x20, 0);
  }
  ZtgmSaveExtendedCrtcRegisters(adapter);
  // The stored value is read back from the register, so it is right even when the library supplied
  // no timeout.
  ms.miuTimeout[0] = ZtgmCBiosReadReg(adapter, 9, 0x0B);
  // The register steps above also run after a failed library call. The active device set and the
  // stored preferences below change only on success.
  if (lastStatus != 0) return 0;

  adapter->activeDevices = devices;
  writePreference(adapter, ZT_WSTR("DisplaysActivePreference"), devices);
  if (samm(adapter)) writePreference(adapter, ZT_WSTR("SAMM_DisplaysActivePreference"), devices);
  writePreference(adapter, ZT_WSTR("SAMMEnabled"), adapter->gpu.sammFlag);
  if (bivista(adapter) && !samm(adapter) && r[0] == 8) ZtgmProgramGammaLut(adapter);

  ULONG clocks[2] = {};
  ZtgmGetClock(adapter, 1, &clocks[0]);
  ZtgmGetClock(adapter, 2, &clocks[1]);
  if (clockSaving) {
    ZtgmEnableDynamiacllyChangeClock(adapter);
    const uint32_t lowest = adapter->clockLevelCount ? adapter->clockLevels[0].eclk : 0;
    // When a display clock is at least twice the lowest engine clock, the highest level is
    // applied: with a lowest clock of 100, a display clock of 200 is enough. The test on lowest
    // also ensures that there is a level, so the count minus 1 cannot wrap.
    if (lowest && (clocks[0] >= 2 * lowest || clocks[1] >= 2 * lowest)) {
      ZTG_PRINT(0, "ZtgmNewSetMode: set to HIGH clock due to Engine Clock is too low, DCLK is too high!!! \n");
      ZtgmApplyDefaultClockLevel(adapter, adapter->clockLevelCount - 1);
    }
  }
  if (adapter->linkedCount >= 2) ZtgmTurnOffChainedAdapterDevices(adapter);
  return 1;
}

ULONG ZtSetDisplayDevices(AdapterContext* adapter, const uint32_t* r, uint32_t view) {
  if (!adapter || !r) return 0;
  // The flag must be cleared on each way out: after a failed split, after a failed mode set and at
  // the end.
  adapter->modeSetInProgress = 1;
  ZTG_PRINT(1, "ZT: >> ZtSetDisplayDevices\n");
  uint32_t pair[2] = {};
  if (!ZtgmSplitDevicesToIgas(adapter, adapter->currentDevices, pair)) {
    adapter->modeSetInProgress = 0;
    return 0;
  }
  // The split must be stored before ZtgmNewSetMode, which compares it with the devices the library
  // reports as active and then hands it to the library.
  adapter->igaCurrentDevices[0] = pair[0];
  adapter->igaCurrentDevices[1] = pair[1];
  if (adapter->featureFlags & kOptionSimultaneous) ZtgmApplySimultaneousDevices(adapter);
  ZtgmAssignViewDevices(adapter, view, r);
  for (uint32_t slot = 0; slot < 2; ++slot)
    if (const uint32_t device = slotOf(r, slot)[0]) ZtgmInitTvTechnology(adapter, device);
  if (!ZtgmNewSetMode(adapter, view, r, adapter->currentDevices)) {
    ZTG_PRINT(0, "ZtgmNewSetMode:set mode fail! return!\n");
    adapter->modeSetInProgress = 0;
    return 0;
  }
  ZtgmWritePort80Code(adapter, 68);
  ZtgmRefreshDeviceIgaIndices(adapter, adapter->currentDevices);
  // Without this, a raised suppression bit would make later mode sets return early with success
  // and change nothing.
  InterlockedAnd(&adapter->hotPlugStatus, ~kHotPlugModeSetSuppressed);
  // The view is used without a range check here; ZtgmApplyForcedRefreshRate has already limited
  // it.
  const ViewInfo& v = adapter->views[view];
  for (uint32_t device : v.litDevices)
    if (device) ZtSetConfiguration(adapter, device);
  if (adapter->deviceId == 0x900F || (adapter->deviceId == 0x6122 && adapter->hdAudioDriverInstalled)) {
    if (!(adapter->activeDevices & kDevTv)) ZtgmProgramHdmiAudioAfterModeSet(adapter);
    ZtgmUpdateHdmiAudioCodecs(adapter);
  }
  ModeSetState& ms = adapter->modeSet;
  if (ms.deferredPowerOn) {
    // The gamma table is loaded before the outputs light up, so the first picture already has the
    // right colours. A resume on Windows 7 leaves the table alone. The 0x40 format,
    // kColorA16B16G16R16F, gets a reset table in place of the stored one.
    if (!(resuming(adapter) && adapter->osVersion == kOsWindows7)) {
      if (r[1] == 0x40) {
        ZtgmResetGammaLut(adapter, view);
      } else {
        ZtgmLoadGammaFromRegistry(adapter, view);
        ZtgmbEnableGamma(adapter, view);
      }
    }
    // Only devices that are both waiting and assigned to this controller are turned on, and the
    // waiting set is then emptied.
    for (uint32_t i = 0; i < 2; ++i)
      if (const uint32_t lit = adapter->igaCurrentDevices[i] & ms.pendingPowerOn)
        ZtgmSetDevicePowerState(adapter, 1, i, lit, slotOf(r, 0)[kSlotPower]);
    ms.pendingPowerOn = 0;
  }
  ms.driverFirstSet = 1;
  ZTG_PRINT(2, "ZT: << ZtSetDisplayDevices\n");
  adapter->modeSetInProgress = 0;
  ZtgmSetDeviceCombinationToCmos(adapter);
  auto portOf = [&](uint32_t device) {
    DeviceContext* c = contextOf(adapter, device);
    return c ? c->i2cPort : 0u;
  };
  // With two paths each controller gets its own device's port. With one path the unused
  // controller's port becomes 0, so an old port is not used for it.
  if (samm(adapter) || bivista(adapter)) {
    ms.igaI2cPorts[0] = portOf(adapter->igaCurrentDevices[0]);
    ms.igaI2cPorts[1] = portOf(adapter->igaCurrentDevices[1]);
  } else {
    const uint32_t iga = v.litIgas[0] == 1 ? 1 : 0;
    ms.igaI2cPorts[iga] = portOf(v.litDevices[0]);
    ms.igaI2cPorts[iga ^ 1] = 0;
  }
  return 1;
}

// ---------------------------------------------------------------- per-output refresh
// The refresh a digital output is driven at is kept per output in the
// registry; an output without a value stores its preferred refresh.
void ZtgmUpdateDVIMonitorInfo(AdapterContext* adapter, uint32_t device) {
  if (!adapter) return;
  ZTG_PRINT(1, "ZT: >> ZtgmUpdateDVIMonitorInfo\n");
  // After the first mode set, an output that is already initialised keeps its stored refresh and
  // the registry is not read again.
  if (adapter->firstModeSetDone && (adapter->initialisedDevices & device)) return;
  struct Named {
    uint32_t device;
    PCWSTR name;
  };
  static const Named kNames[] = {{kDevDvi2, ZT_WSTR("DVI2Refresh")}, {kDevDvi, ZT_WSTR("DVIRefresh")},
                                 {kDevDvi3, ZT_WSTR("DVI3Refresh")}, {kDevDvi4, ZT_WSTR("DVI4Refresh")},
                                 {kDevDp5, ZT_WSTR("DP5Refresh")},   {kDevDp6, ZT_WSTR("DP6Refresh")}};
  DeviceContext* c = contextOf(adapter, device);
  for (const Named& n : kNames) {
    if (n.device != device || !c) continue;
    ULONG value = 0;
    if (ZtgmRegQueryDword(adapter, n.name, &value) == 0) {
      c->storedRefresh = value;
    } else {
      // At the output's first set-up its preferred refresh is known only
      // from its mode list's preferred record.
      uint32_t refresh = c->refreshRate;
      // The list is searched only when the device has no refresh of its own, and the search ends
      // at the first preferred record that supplies one.
      for (uint32_t i = 0; !refresh && i < c->modeCount; ++i)
        if (c->modes[i].preferred == 1) refresh = c->modes[i].refresh;
      c->storedRefresh = refresh;
      value = c->storedRefresh;
      ZtgmRegSetValue(adapter, n.name, &value, sizeof(value));
    }
  }
  ZTG_PRINT(2, "ZT: << ZtgmUpdateDVIMonitorInfo\n");
}

// ---------------------------------------------------------------- the set-mode request
NTSTATUS ZtgmSaveCurrentCombinationModes(AdapterContext* adapter) {
  const ModeSetState& ms = adapter->modeSet;
  // The second target is the other view's first slot in SAMM mode, or the same view's second slot
  // with two paths on one view. SAMM is tested first. A single path has no second target.
  const ZtMode* second = samm(adapter) ? &ms.currentTargets[1][0] : bivista(adapter) ? &ms.currentTargets[0][1] : nullptr;
  return ZtgmUpdateDeviceCombinationModeInfo(adapter, adapter->activeDevices, &ms.currentTargets[0][0], second);
}

BOOLEAN ZtgmApplyForcedRefreshRate(AdapterContext* adapter, uint32_t callerView, const void* modeRequest) {
  if (!adapter || !modeRequest) return FALSE;
  ZtgmWritePort80Code(adapter, 66);
  ModeSetState& ms = adapter->modeSet;
  ms.ioctlModeSet = 1;
  uint32_t r[kModeRequestWords];
  // The caller's buffer must hold kModeRequestWords dwords. Working on a copy lets the view word
  // be rewritten without changing the caller's request.
  std::memcpy(r, modeRequest, sizeof(r));
  if (r[7] >= kViewCount) return FALSE;
  // The request names its view only in channel mode; otherwise the view is
  // the one the request came for (the second source of a SAMM commit sets
  // view 1, not view 0).
  const uint32_t view = r[7] ? r[7] : (callerView < kViewCount ? callerView : 0);
  r[7] = view;
  ViewInfo& v = adapter->views[view];
  // The stored copy is the one passed on, so a refresh override below becomes part of the view's
  // last request.
  std::memcpy(v.lastRequest, r, sizeof(r));
  v.bytesPerLine = r[2] * r[0] / 8;
  if (ms.refreshOverride & 0x3) {
    // Bit 0x20000 picks the forced refresh; otherwise the request's own rate is cut to whole
    // hertz. A rate of 5994 becomes 59, is stored back as 5900, and 59 goes to the registry.
    const uint32_t hertz = ((ms.refreshOverride & 0x20000) ? ms.forcedRefresh : v.lastRequest[5]) / 100;
    v.lastRequest[5] = hertz * 100;
    ULONG data = hertz;
    ZtgmWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, ZT_WSTR("\\Registry\\Machine\\Software\\Microsoft\\DirectDraw"),
                           ZT_WSTR("ForceRefreshRate"), REG_DWORD, &data, sizeof(data));
  }
  const ULONG result = ZtSetDisplayDevices(adapter, v.lastRequest, view);
  ZtgmUpdateActivatedCaps(adapter, view);
  // This is read before the flag is set further down, since the steps between need to know whether
  // this was the first mode set.
  const bool wasFirst = !adapter->firstModeSetDone;
  if (wasFirst || resuming(adapter)) {
    ZtgmBiosHpdEnableDisable(adapter);
    if (wasFirst) {
      LARGE_INTEGER now;
      ZtgmQuerySystemTime(&now);
      adapter->modeSetHoldStart = now.QuadPart;
      adapter->modeSetHoldArmed = 1;
    }
  }
  // The combination is stored only for ordinary mode sets, not for the first one or one after a
  // resume, and only when the current devices are all connected. Current 0x3 with connected 0x1
  // leaves 0x2, so nothing is stored.
  if (!ms.combinationStoreOff && !wasFirst && !resuming(adapter) &&
      !(adapter->currentDevices & ~adapter->connectedDevices)) {
    ZtgmSaveCurrentCombinationModes(adapter);
    ZtgmSaveLightOnDevicesForConnection(adapter, adapter->connectedDevices, adapter->activeDevices);
  }
  // These marks change last because resuming() is still consulted above and inside
  // ZtSetDisplayDevices. They change even when the mode set failed.
  adapter->firstModeSetDone = 1;
  adapter->stateFlagWord &= ~1u;
  adapter->resumePendingWord = 0;
  return result ? TRUE : FALSE;
}
