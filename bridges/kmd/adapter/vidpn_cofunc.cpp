// DxgkDdiEnumVidPnCofuncModality. For every path of the constraining VidPN
// the driver offers the scaling and rotation the path can take, a target
// mode set of the device's modes (those that can show the pinned source,
// when one is pinned) and a source mode set of the view's modes (those the
// pinned target can show), leaving every pinned choice and the sets of the
// pivot alone.
#include "vidpn_cofunc.h"

#include <cstring>
#include <initializer_list>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "custom_modes.h"
#include "device_context.h"
#include "mode_list.h"
#include "packed_pixel_history.h"
#include "target_modes.h"
#include "trace_log.h"
#include "vidpn_model.h"
#include "vidpn_scaling.h"
#include "view_mode_lists.h"
#include "ztgm_os.h"

namespace {

// Works out, for each path of a proposed VidPN, which scaling, rotation, target modes and source
// modes can go together. EnumVidPnCofuncModality analyses the topology, builds the view mode lists
// and splits the bandwidth, then walks the paths, updates their support flags and hands each one
// to ZtgmCofuncPathCallback. The callback builds a target set and then a source set, skipping
// those that are pinned or excluded by the pivot. A CofuncRecord carries the state of one
// enumeration from path to path, and the adapter's bandwidth record points into it until the walk
// ends.
constexpr uint32_t kPivotSource = 1, kPivotTarget = 2, kPivotNone = 5;
constexpr uint32_t kScalingCapsFixed = 0x40;
constexpr uint32_t kCandidates = 20;
// D3DDDIFMT_P8, the palettised 8-bit format. Outside channel mode, a path whose source is pinned
// to it is offered identity rotation only.
constexpr D3DDDIFORMAT kFormatP8 = 41;

// A width of 0 stands for no pinned source, so callers must start from a zeroed format.
bool pinnedSource(const D3DKMDT_GRAPHICS_RENDERING_FORMAT& f) { return f.PrimSurfSize.cx != 0; }

// Packs a size into one number that compares by width first and height second: 1920x1080 gives
// 1920 * 65536 + 1080 = 125,830,200, and 1280x1024 sorts below 1366x768. Heights must stay below
// 65536.
uint32_t key(uint32_t w, uint32_t h) { return w * 65536 + h; }

// Unsigned distance that cannot wrap: 5994 and 6000 give 6 in either order.
uint32_t diff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// One target mode per scan bit of a mode record.
void offerModeScans(AdapterContext* adapter, D3DKMDT_HVIDPNTARGETMODESET set,
                    const DXGK_VIDPNTARGETMODESET_INTERFACE* ti, const ZtMode& m, uint32_t device) {
  for (uint32_t scan : {kScanProgressive, kScanInterlaced}) {
    if (!(m.scan & scan)) continue;
    // The conversion gets a copy with a single scan bit, so the caller's record keeps both. A mode
    // with both bits set yields two target modes, one with neither yields none.
    ZtMode one = m;
    one.scan = scan;
    D3DKMDT_VIDEO_SIGNAL_INFO s{};
    ZtgmModeToTargetSignal(adapter, &s, &one, device);
    ZtgmAddTargetMode(set, ti, &s, nullptr, 0xFFFFFFFFu, D3DKMDT_MP_NOTPREFERRED);
  }
}

// Takes one of three routes: a pinned source on a device with the fixed scaling capability, a
// pinned source on another device, or no pinned source, where the whole device list is offered.
// The new set ends up either assigned to the VidPN or released, never both.
NTSTATUS populateTargetModeSet(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                               uint32_t target, uint32_t view, uint32_t device, uint32_t modeCount, ZtMode* modes,
                               uint32_t pathCount, CofuncRecord* record,
                               const D3DKMDT_GRAPHICS_RENDERING_FORMAT& pinned) {
  ZtMode native{}, largest{};
  ZtgmCopyDevicePreferredMode(adapter, device, &native);
  ZtgmGetDeviceLargestMode(adapter, device, &largest);
  const uint32_t nativeKey = key(native.width, native.height), largestKey = key(largest.width, largest.height);
  D3DKMDT_HVIDPNTARGETMODESET set = nullptr;
  const DXGK_VIDPNTARGETMODESET_INTERFACE* ti = nullptr;
  NTSTATUS st = vi->pfnCreateNewTargetModeSet(vidPn, target, &set, &ti);
  if (st != STATUS_SUCCESS) {
    ZTG_PRINT(0, "PopulateTargetModeSet: pfnCreateNewTargetModeSet failed 0x%x.\n", static_cast<uint32_t>(st));
    return st;
  }
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (pinnedSource(pinned) && c && (c->scalingCaps & kScalingCapsFixed)) {
    const uint32_t sw = pinned.PrimSurfSize.cx, sh = pinned.PrimSurfSize.cy, s = key(sw, sh);
    ZtMode found{};
    const bool inView = ZtgmFindViewMode(adapter, adapter->views, sw, sh, 0, device, &found) != 0;
    // k becomes the key of the timing size that should carry the pinned source. The loop below
    // offers modes of size k and also those of the source's own size s.
    uint32_t k = 0;
    bool nativeFilter = false, largestFilter = false;
    // A custom view mode names its own timing size, and a CEA mode is driven at exactly the source
    // size; neither falls back to the native or largest mode.
    if (inView && (found.modeFlags & kModeFlagCustom)) {
      k = key(found.customWidth, found.customHeight);
    } else if (inView && (found.modeFlags & kModeFlagCea)) {
      k = s;
    } else {
      // Exceeding in one dimension is enough. With native 1366x768 and largest 1920x1080, a
      // 1280x1024 source is over native by its height but within the largest, so it takes the
      // largest size; 1024x768 is within native and takes the native size.
      const bool overNative = sw > native.width || sh > native.height;
      const bool overLargest = sw > largest.width || sh > largest.height;
      uint32_t scan = 0, index = 0;
      const bool inDevice = inView && ZtgmFindDeviceMode(adapter, device, &found, &scan, 0, &index);
      if (overNative && overLargest) {
        // A source beyond both sizes keeps its own timing only if the device lists it, or if
        // osVersion is 0x601 and the supplementary list has it; otherwise the largest mode is
        // used.
        k = inDevice || (inView && adapter->osVersion == 0x601 && ZtgmIsSizeInSupplementaryList(adapter, device, sw, sh))
                ? s
                : largestKey;
      } else if (overNative) {
        k = largestKey;
        largestFilter = s < largestKey;
      } else {
        k = nativeKey;
        nativeFilter = s < nativeKey;
      }
      // With this feature a size the device lists is driven as it is. A filter set above then has
      // no effect, because it applies only to a native or largest size greater than s.
      if ((adapter->featureByte & kFeatureEdidModeOnlyIdentity) && inDevice) k = s;
    }
    bool offered = false;
    const ZtMode* lastNative = nullptr;
    for (uint32_t i = 0; i < modeCount; ++i) {
      const ZtMode& m = modes[i];
      const uint32_t mk = key(m.width, m.height);
      if (mk != k && mk != s) continue;
      // Once a native-size mode has been offered, a following mode of another size at nearly the
      // same refresh is dropped. Refresh is in hundredths of a hertz: after native at 6000, a
      // smaller mode at 6000 is skipped, while one at 5994 differs by 6 and stays. The result
      // depends on the order of the list.
      if (lastNative && diff(m.refresh, lastNative->refresh) < 6 && mk != key(lastNative->width, lastNative->height))
        continue;
      // When a smaller source runs on the native timing, only refresh rates near the native one
      // are kept: against 6000, 5994 passes and 7500 does not. The next line does the same for the
      // largest mode.
      if (nativeFilter && mk == nativeKey && diff(m.refresh, native.refresh) > 6) continue;
      if (largestFilter && mk == largestKey && diff(m.refresh, largest.refresh) > 6) continue;
      offerModeScans(adapter, set, ti, m, device);
      if (mk == nativeKey) lastNative = &m;
      offered = true;
    }
    // If nothing matched, the last mode of the device list is offered so that the set is not left
    // empty; with an empty list it stays empty.
    if (!offered && modeCount) offerModeScans(adapter, set, ti, modes[modeCount - 1], device);
  } else if (pinnedSource(pinned)) {
    ZtMode source{};
    source.width = pinned.PrimSurfSize.cx;
    // On a surround desktop each chained adapter shows an equal part.
    if (ZtgmIsSurroundingModesEnabled(adapter) && adapter->linkedCount > 1) source.width /= adapter->linkedCount;
    source.height = pinned.PrimSurfSize.cy;
    // 21 is D3DDDIFMT_A8R8G8B8 with 4 bytes a pixel and 23 is D3DDDIFMT_R5G6B5 with 2; other
    // formats are counted as 1 byte.
    source.bytesPerPixel = pinned.PixelFormat == 21 ? 4 : pinned.PixelFormat == 23 ? 2 : 1;
    ZtMode candidates[kCandidates] = {};
    uint32_t count = 0;
    const uint32_t arrangement = pathCount > 1 ? 2 : 1;
    if (ZtgmGetTargetModesForSource(adapter, adapter->views, device, arrangement, &source, candidates, &count,
                                    kCandidates, &adapter->bandwidth, record->samm, record->multiPath && !record->samm) !=
            STATUS_SUCCESS ||
        count == 0) {
      // The set has not been assigned yet, so it still belongs to this function and must be
      // released before the error return.
      vi->pfnReleaseTargetModeSet(vidPn, set);
      return STATUS_GRAPHICS_VIDPN_MODALITY_NOT_SUPPORTED;
    }
    // When the target id differs from the device bit it was translated to, only the first
    // candidate is offered.
    const uint32_t offer = target != device ? 1 : count;
    for (uint32_t i = 0; i < offer; ++i) {
      D3DKMDT_VIDEO_SIGNAL_INFO sig{};
      ZtgmModeToTargetSignal(adapter, &sig, &candidates[i], device);
      ZtgmAddTargetMode(set, ti, &sig, nullptr, 0xFFFFFFFFu, D3DKMDT_MP_NOTPREFERRED);
    }
  } else {
    for (uint32_t i = 0; i < modeCount; ++i) offerModeScans(adapter, set, ti, modes[i], device);
  }
  (void)view;
  // Assigning hands the set to the VidPN, so it is not released here.
  vi->pfnAssignTargetModeSet(vidPn, target, set);
  return STATUS_SUCCESS;
}

// The first path of a source gets a new set from the view's modes. A later path of the same source
// narrows that set to what its own device can show as well, so a cloned source ends up with modes
// common to its devices.
NTSTATUS populateSourceModeSet(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                               uint32_t source, uint32_t target, uint32_t device, uint32_t viewCount, ZtMode* viewModes,
                               uint32_t pathCount, CofuncRecord* record) {
  (void)target;
  bool limited = false;
  if (ZtgmGetTargetTimingPolicy(adapter, device, 0) & kPolicyOwnTiming) {
    const DisplayBandwidthRecord& b = adapter->bandwidth;
    // A single display uses the first share. In a Bivista pair the primary device has share 0 and
    // the other share 1; any other display type gets 0.
    const uint32_t share = b.displayType == kDisplayTypeSingle ? b.shares[0]
                           : b.displayType == kDisplayTypeBivista ? b.shares[device == b.primary ? 0 : 1]
                                                                  : 0;
    ZtMode within{};
    limited = ZtgmFindModeWithinBandwidth(adapter, device, share, 4, &within) != 0;
  }
  D3DKMDT_GRAPHICS_RENDERING_FORMAT pinned{};
  NTSTATUS st = ZtgmGetPinnedSourceMode(adapter, vidPn, vi, source, &pinned);
  // A pinned source comes back as STATUS_SUCCESS and leaves here with its mode set untouched; real
  // errors leave the same way.
  if (st != STATUS_GRAPHICS_MODE_NOT_PINNED) return st;
  const uint32_t arrangement = pathCount > 1 ? 2 : 1;
  D3DKMDT_HVIDPNSOURCEMODESET fresh = nullptr;
  const DXGK_VIDPNSOURCEMODESET_INTERFACE* si = nullptr;
  if (source < 3 && record->rebuilt[source]) {
    // A second path of one source: only what this device can show too stays.
    D3DKMDT_HVIDPNSOURCEMODESET old = nullptr;
    const DXGK_VIDPNSOURCEMODESET_INTERFACE* oi = nullptr;
    st = vi->pfnAcquireSourceModeSet(vidPn, source, &old, &oi);
    if (st != STATUS_SUCCESS) return st;
    st = vi->pfnCreateNewSourceModeSet(vidPn, source, &fresh, &si);
    if (st != STATUS_SUCCESS) {
      vi->pfnReleaseSourceModeSet(vidPn, old);
      return st;
    }
    uint32_t copied = 0;
    const D3DKMDT_VIDPN_SOURCE_MODE* m = nullptr;
    NTSTATUS walk = oi->pfnAcquireFirstModeInfo(old, &m);
    while (walk == STATUS_SUCCESS && m) {
      const D3DKMDT_GRAPHICS_RENDERING_FORMAT& f = m->Format.Graphics;
      bool keep = true;
      if (!limited) {
        ZtMode* modes = nullptr;
        uint32_t count = 0;
        ZtgmGetDeviceModeList(adapter, device, &modes, &count);
        uint32_t run = 0;
        // A size missing from this device's list drops the mode. Otherwise the first entry of that
        // size stands in for it in the bandwidth check.
        ZtMode* first = ZtgmFindModesOfSize(modes, count, f.PrimSurfSize.cx, f.PrimSurfSize.cy, &run);
        if (!first) {
          keep = false;
        } else {
          ZtMode probe{};
          // Recovers the bytes per pixel from the stride, as 7680 / 1920 = 4; a zero width falls
          // back to 4 instead of dividing by it.
          ZtgmMakeTargetModeRecord(first, f.PrimSurfSize.cx ? f.Stride / f.PrimSurfSize.cx : 4, kScanProgressive,
                                   &probe);
          keep = ZtgmCheckModeBandwidth(adapter, device, &probe, arrangement, &adapter->bandwidth) != 0;
        }
      }
      // The mode is added under the id it had in the old set.
      if (keep && ZtgmAddSourceMode(fresh, si, &f, nullptr, m->Id) == STATUS_SUCCESS) ++copied;
      const D3DKMDT_VIDPN_SOURCE_MODE* next = nullptr;
      // The next mode is fetched before the current one is released, because the walk needs the
      // current one as its position.
      walk = oi->pfnAcquireNextModeInfo(old, m, &next);
      oi->pfnReleaseModeInfo(old, m);
      m = next;
    }
    vi->pfnReleaseSourceModeSet(vidPn, old);
    // If the devices have no mode in common, the new set is released and the one built by the
    // earlier path stays in place.
    if (copied)
      vi->pfnAssignSourceModeSet(vidPn, source, fresh);
    else
      vi->pfnReleaseSourceModeSet(vidPn, fresh);
    return STATUS_SUCCESS;
  }
  D3DKMDT_VIDEO_SIGNAL_INFO signal{};
  const bool pinnedTarget =
      ZtgmGetPinnedTargetMode(adapter, vidPn, vi, target, &signal) == STATUS_SUCCESS;
  st = vi->pfnCreateNewSourceModeSet(vidPn, source, &fresh, &si);
  if (st != STATUS_SUCCESS) return st;
  uint32_t lastW = 0, lastH = 0;
  for (uint32_t i = 0; i < viewCount; ++i) {
    ZtMode m = viewModes[i];
    // Drops repeats of a size, so one size at several refresh rates is offered once. It compares
    // with the last accepted entry only, so equal sizes must be adjacent in the view list.
    if (m.width == lastW && m.height == lastH) continue;
    if (pinnedTarget) {
      // Whole hertz on both sides: a signal of 60000/1001 gives 59, which matches a refresh of
      // 5994 (5994 / 100 = 59) but not 6000.
      const uint32_t hz = signal.VSyncFreq.Denominator ? signal.VSyncFreq.Numerator / signal.VSyncFreq.Denominator : 0;
      // Orderings 2 and 3 are the two interlaced ones, upper and lower field first.
      const uint32_t scan = signal.ScanLineOrdering == 2 || signal.ScanLineOrdering == 3 ? kScanInterlaced
                                                                                          : kScanProgressive;
      if (m.refresh / 100 != hz || !(m.scan & scan)) continue;
      // A pinned target normally admits only sources of its active size. When a mode was found
      // within the device's bandwidth share, other sizes pass too.
      if (!limited && (m.width != signal.ActiveSize.cx || m.height != signal.ActiveSize.cy)) continue;
    }
    // Recorded only after the filters, so a size refused at one refresh can still be accepted at a
    // later one: with a 60 Hz target, 1920x1080 at 5000 is skipped and the entry at 6000 is taken.
    lastW = m.width, lastH = m.height;
    ZtgmAddSourceModesForDepths(adapter, fresh, si, &m, pathCount, record, 1);
  }
  vi->pfnAssignSourceModeSet(vidPn, source, fresh);
  // Tells a later path of this source to narrow the set instead of building it afresh. The array
  // has three entries, hence the bound.
  if (source < 3) record->rebuilt[source] = 1;
  return STATUS_SUCCESS;
}

}  // namespace

// Hands out the adapter's own list, not a copy, so the caller must not free it. The outputs are
// left untouched when an argument is invalid.
NTSTATUS ZtgmGetViewModeList(AdapterContext* adapter, uint32_t view, ZtMode** modes, uint32_t* count) {
  if (!adapter || view >= kViewCount || !modes || !count) return STATUS_INVALID_PARAMETER;
  *modes = adapter->views[view].modes.modes;
  *count = adapter->views[view].modes.count;
  return STATUS_SUCCESS;
}

// Turns one view mode into a source mode for each colour depth bit it carries. Depths without a
// format or beyond the bandwidth are skipped silently, so success does not mean that a mode was
// added.
NTSTATUS ZtgmAddSourceModesForDepths(AdapterContext* adapter, D3DKMDT_HVIDPNSOURCEMODESET set,
                                     const DXGK_VIDPNSOURCEMODESET_INTERFACE* si, const ZtMode* mode,
                                     uint32_t pathCount, CofuncRecord* record, uint32_t checkBandwidth) {
  if (!adapter || !mode || !si) return STATUS_INVALID_PARAMETER;
  const bool channel = (adapter->featureByte & kFeaturePackedPixel) != 0;
  for (uint32_t bit = 0x01; bit <= 0x80; bit <<= 1) {
    // In channel mode the depth of bit 0x04 is not offered even if the view mode has it.
    if (!(mode->colorFormats & bit) || (channel && bit == 0x04)) continue;
    uint32_t bpp = 0, access = 0;
    D3DDDIFORMAT format = 0;
    if (!ZtgmColorDepthBitToFormat(bit, &bpp, &format, &access)) continue;
    if (checkBandwidth) {
      ZtMode m = *mode;
      m.bytesPerPixel = bpp / 8;
      // Uses the device that ZtgmCofuncPathCallback stored for the current path; without one, the
      // check covers all devices of the mode.
      const uint32_t device = record && record->device ? record->device : mode->devices;
      if (!ZtgmCheckModeBandwidth(adapter, device, &m, pathCount > 1 ? 2 : 1, &adapter->bandwidth)) continue;
    }
    D3DKMDT_GRAPHICS_RENDERING_FORMAT f{};
    f.PrimSurfSize = f.VisibleRegionSize = {mode->width, mode->height};
    // Bytes per line: 1920 * 32 / 8 = 7680. A later path of the same source divides this by the
    // width to get the pixel size back.
    f.Stride = mode->width * bpp / 8;
    f.PixelFormat = format;
    f.ColorBasis = D3DKMDT_CB_SRGB;
    f.PixelValueAccessMode = static_cast<D3DKMDT_PIXEL_VALUE_ACCESS_MODE>(access);
    ZtgmAddSourceMode(set, si, &f, nullptr, 0xFFFFFFFFu);
  }
  return STATUS_SUCCESS;
}

// Collects into locals and writes them out at the end, so each output pointer may be null, and a
// failed query or an empty topology yields zeros rather than stale values.
void ZtgmAnalyseVidPnTopology(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, uint32_t* samm, uint32_t* multiPath,
                              uint32_t* onlySource1, uint32_t* devices, uint32_t* firstDevice, uint32_t* secondDevice,
                              TopologySummary* summary) {
  uint32_t s = 0, mp = 0, only1 = 0, set = 0, first = 0, second = 0;
  TopologySummary sum{};
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  SIZE_T paths = 0;
  if (adapter && adapter->dxgkInterface && adapter->dxgkInterface->DxgkCbQueryVidPnInterface &&
      adapter->dxgkInterface->DxgkCbQueryVidPnInterface(vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi) ==
          STATUS_SUCCESS &&
      vi->pfnGetTopology(vidPn, &topology, &ti) == STATUS_SUCCESS)
    ti->pfnGetNumPaths(topology, &paths);
  const D3DKMDT_VIDPN_PRESENT_PATH* p1 = nullptr;
  if (paths) ti->pfnAcquireFirstPathInfo(topology, &p1);
  if (p1 && (adapter->featureByte & kFeaturePackedPixel)) {
    // Channel mode: every path counts, each target as the output it is a
    // channel of; paths of more than one source make a SAMM topology.
    const uint32_t firstSource = p1->VidPnSourceId;
    const D3DKMDT_VIDPN_PRESENT_PATH* p = p1;
    while (p) {
      ULONG channel = 0;
      const uint32_t device =
          ZtgmTargetBitToDeviceChannel(adapter, ZtgmTranslateDviDeviceBit(adapter, p->VidPnTargetId), &channel);
      // Source ids of 3 and above are counted under source 0 to stay inside the summary arrays.
      const uint32_t src = p->VidPnSourceId < 3 ? p->VidPnSourceId : 0;
      if (p == p1) first = device;
      if (!sum.targetCounts[src]) sum.firstTargets[src] = device, sum.channels[src] = channel;
      sum.targetSets[src] |= device, ++sum.targetCounts[src];
      set |= device;
      // Two paths of the same source set neither flag here; EnumVidPnCofuncModality rejects that
      // case through the target counts.
      if (p->VidPnSourceId != firstSource) s = mp = 1;
      const D3DKMDT_VIDPN_PRESENT_PATH* next = nullptr;
      if (ti->pfnAcquireNextPathInfo(topology, p, &next) != STATUS_SUCCESS) next = nullptr;
      ti->pfnReleasePathInfo(topology, p);
      p = next;
    }
  } else if (p1) {
    first = ZtgmTranslateDviDeviceBit(adapter, p1->VidPnTargetId);
    set = first;
    const uint32_t src = p1->VidPnSourceId < 3 ? p1->VidPnSourceId : 0;
    sum.firstTargets[src] = first, sum.targetSets[src] |= first, sum.targetCounts[src] = 1;
    // The second path is examined only when there are exactly two. With more, the results describe
    // the first path alone.
    if (paths == 2) {
      const D3DKMDT_VIDPN_PRESENT_PATH* p2 = nullptr;
      ti->pfnAcquireNextPathInfo(topology, p1, &p2);
      if (p2) {
        second = ZtgmTranslateDviDeviceBit(adapter, p2->VidPnTargetId);
        set |= second;
        mp = 1;
        // Different sources make a SAMM topology. The same source on both paths leaves this at 0
        // with multiPath at 1, which the caller reads as clone.
        s = p2->VidPnSourceId != p1->VidPnSourceId;
        const uint32_t src2 = p2->VidPnSourceId < 3 ? p2->VidPnSourceId : 0;
        if (!sum.targetCounts[src2]) sum.firstTargets[src2] = second;
        sum.targetSets[src2] |= second, ++sum.targetCounts[src2];
        ti->pfnReleasePathInfo(topology, p2);
      }
    } else if (paths == 1 && p1->VidPnSourceId == 1) {
      // A lone path on source 1 reports its device as the second one and leaves the first at 0;
      // the caller then builds view 1 from the second device.
      only1 = 1;
      second = first;
      first = 0;
    }
    ti->pfnReleasePathInfo(topology, p1);
  }
  if (samm) *samm = s;
  if (multiPath) *multiPath = mp;
  if (onlySource1) *onlySource1 = only1;
  if (devices) *devices = set;
  if (firstDevice) *firstDevice = first;
  if (secondDevice) *secondDevice = second;
  if (summary) *summary = sum;
}

NTSTATUS ZtgmCollectPathModes(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, PathModeInfo* out, uint32_t* count) {
  if (!adapter || !out || !count) return STATUS_INVALID_PARAMETER;
  *count = 0;
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  NTSTATUS st = adapter->dxgkInterface->DxgkCbQueryVidPnInterface(vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi);
  if (st != STATUS_SUCCESS) return st;
  if ((st = vi->pfnGetTopology(vidPn, &topology, &ti)) != STATUS_SUCCESS) return st;
  SIZE_T paths = 0;
  ti->pfnGetNumPaths(topology, &paths);
  // Also keeps the writes below inside the caller's array, which must hold kMaxVidPnPaths entries.
  // An empty topology is refused by the next check.
  if (paths > adapter->sourceCount || paths > kMaxVidPnPaths) return STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY;
  const D3DKMDT_VIDPN_PRESENT_PATH* p = nullptr;
  if (ti->pfnAcquireFirstPathInfo(topology, &p) != STATUS_SUCCESS || !p) return STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY;
  uint32_t n = 0;
  while (p) {
    PathModeInfo& info = out[n++];
    // Cleared first, so a source or target that is not pinned starts out with a zero format or
    // signal.
    info = PathModeInfo{};
    info.source = p->VidPnSourceId;
    info.target = p->VidPnTargetId;
    st = ZtgmGetPinnedSourceMode(adapter, vidPn, vi, info.source, &info.sourceFormat);
    // Not being pinned is a normal answer, so the target is still queried; any other failure
    // releases the path and ends the collection with the count still 0.
    if (st == STATUS_SUCCESS || st == STATUS_GRAPHICS_MODE_NOT_PINNED)
      st = ZtgmGetPinnedTargetMode(adapter, vidPn, vi, info.target, &info.targetSignal);
    if (st != STATUS_SUCCESS && st != STATUS_GRAPHICS_MODE_NOT_PINNED) {
      ti->pfnReleasePathInfo(topology, p);
      return st;
    }
    const D3DKMDT_VIDPN_PRESENT_PATH* next = nullptr;
    if (n < paths) ti->pfnAcquireNextPathInfo(topology, p, &next);
    ti->pfnReleasePathInfo(topology, p);
    p = next;
  }
  *count = n;
  return STATUS_SUCCESS;
}

// Relies on the view lists and the bandwidth split that EnumVidPnCofuncModality prepares before
// its path walk.
NTSTATUS ZtgmCofuncPathCallback(AdapterContext* adapter, CofuncPathContext* c, CofuncRecord* record) {
  if (!adapter || !c || !record) return STATUS_INVALID_PARAMETER;
  ZtMode* viewModes = nullptr;
  uint32_t viewCount = 0;
  ZtgmGetViewModeList(adapter, c->view, &viewModes, &viewCount);
  // With the target as pivot neither set is rebuilt. The same goes for an adapter that is not
  // primary and whose view list is empty.
  if ((!adapter->primaryAdapter && viewCount == 0) || c->pivotKind == kPivotTarget) return STATUS_SUCCESS;
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  NTSTATUS st = ZtgmGetDeviceModeList(adapter, c->device, &modes, &count);
  if (st != STATUS_SUCCESS) return st;
  record->view = c->view;
  // ZtgmAddSourceModesForDepths reads this device for its bandwidth check, so it must be set
  // before the source set is built.
  record->device = c->device;
  D3DKMDT_VIDEO_SIGNAL_INFO signal{};
  st = ZtgmGetPinnedTargetMode(adapter, c->vidPn, c->vidPnInterface, c->target, &signal);
  // A pinned target skips this block and keeps its set; its timing then limits the source modes
  // instead.
  if (st == STATUS_GRAPHICS_MODE_NOT_PINNED) {
    D3DKMDT_GRAPHICS_RENDERING_FORMAT pinned{};
    st = ZtgmGetPinnedSourceMode(adapter, c->vidPn, c->vidPnInterface, c->source, &pinned);
    // STATUS_GRAPHICS_MODE_NOT_PINNED is an informational code and passes this test; the format is
    // then still zero and selects the unpinned route.
    if (!NT_SUCCESS(st)) return st;
    st = populateTargetModeSet(adapter, c->vidPn, c->vidPnInterface, c->target, c->view, c->device, count, modes,
                               record->pathCount, record, pinned);
  }
  if (!NT_SUCCESS(st)) return st;
  if (c->pivotKind == kPivotSource) return STATUS_SUCCESS;
  st = populateSourceModeSet(adapter, c->vidPn, c->vidPnInterface, c->source, c->target, c->device, viewCount,
                             viewModes, record->pathCount, record);
  // The caller stops on anything but STATUS_SUCCESS, so informational codes are turned into it.
  return NT_SUCCESS(st) ? STATUS_SUCCESS : st;
}

NTSTATUS EnumVidPnCofuncModality(AdapterContext* adapter, const DXGKARG_ENUMVIDPNCOFUNCMODALITY* args,
                                 NTSTATUS (*callback)(AdapterContext*, CofuncPathContext*, CofuncRecord*), uint32_t) {
  ZTG_PRINT(2, "EnumVidPnCofuncModality() entered.\n");
  if (!adapter || !args || !callback) return STATUS_INVALID_PARAMETER;
  // Code 40 marks the start and 41 a complete enumeration, so a failed one leaves 40 as the last
  // code from here.
  ZtgmWritePort80Code(adapter, 40);
  // An adapter that is not primary and has nothing connected leaves the VidPN alone when another
  // adapter in the chain is primary.
  if (!adapter->primaryAdapter && adapter->connectedDevices == 0)
    for (AdapterContext* a = adapter->chainHead; a; a = a->chainNext)
      if (a != adapter && a->primaryAdapter) return STATUS_SUCCESS;
  uint32_t samm = 0, multiPath = 0, only1 = 0, devices = 0, first = 0, second = 0;
  TopologySummary summary{};
  ZtgmAnalyseVidPnTopology(adapter, args->hConstrainingVidPn, &samm, &multiPath, &only1, &devices, &first, &second,
                           &summary);
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  NTSTATUS st = adapter->dxgkInterface->DxgkCbQueryVidPnInterface(args->hConstrainingVidPn,
                                                                   DXGK_VIDPN_INTERFACE_VERSION_V1, &vi);
  if (st != STATUS_SUCCESS) return st;
  if ((st = vi->pfnGetTopology(args->hConstrainingVidPn, &topology, &ti)) != STATUS_SUCCESS) return st;
  CofuncRecord record{};
  if ((st = ZtgmCollectPathModes(adapter, args->hConstrainingVidPn, record.paths, &record.pathCount)) !=
      STATUS_SUCCESS)
    return st;
  record.samm = static_cast<uint8_t>(samm);
  record.multiPath = static_cast<uint8_t>(multiPath);
  record.devices = devices;
  const bool channel = (adapter->featureByte & kFeaturePackedPixel) != 0;
  if (channel) {
    // The analysis counted each target as the output it is a channel of,
    // and paths of more than one source as SAMM. Each source has at most
    // one target, and sources on channels of one output share its view.
    bool has[3] = {};
    uint32_t* dev = record.sourceDevices;
    for (uint32_t src = 0; src < 3; ++src) {
      // In channel mode one source cannot drive two targets, so cloning is refused here.
      if (summary.targetCounts[src] > 1) return STATUS_INVALID_PARAMETER;
      has[src] = summary.targetCounts[src] != 0;
      dev[src] = summary.firstTargets[src];
    }
    for (uint32_t src = 0; src < 3; ++src) {
      if (!has[src]) continue;
      uint32_t view = 0;
      if (src == 1) view = has[0] && dev[0] == dev[1] ? 0 : 1;
      // Source 2 joins view 0 when it shares the output of source 0. Otherwise it goes to view 1
      // if source 1 is absent, is on the same output as source 2, or already shares view 0:
      // outputs A, A, B for sources 0, 1, 2 give views 0, 0, 1.
      if (src == 2) view = has[0] && dev[0] == dev[2] ? 0 : !has[1] || dev[1] == dev[2] || dev[1] == dev[0] ? 1 : 0;
      record.sourceViews[src] = view;
      if (!ZtgmGenerateViewModeList(adapter, adapter->views, samm, 0, view, devices, dev[src])) {
        ZTG_PRINT(0, "EnumVidPnCofuncModality: device combination 0x%08x not supported, return!\n", devices);
        return STATUS_GRAPHICS_VIDPN_TOPOLOGY_NOT_SUPPORTED;
      }
    }
  }
  const uint32_t clone = multiPath && !samm;
  if (!channel && only1) {
    // The analysis placed the device of a lone source 1 in second, and first is 0.
    ZtgmGenerateViewModeList(adapter, adapter->views, samm, clone, 1, devices, second);
  } else if (!channel) {
    const uint32_t view = record.paths[0].source < kViewCount ? record.paths[0].source : 0;
    if (!ZtgmGenerateViewModeList(adapter, adapter->views, samm, clone, view, devices, first)) {
      ZTG_PRINT(0, "EnumVidPnCofuncModality: device combination 0x%08x not supported, return!\n", devices);
      return STATUS_GRAPHICS_VIDPN_TOPOLOGY_NOT_SUPPORTED;
    }
    // Only SAMM needs a second view; cloned paths share a source and so a view.
    if (samm && record.pathCount > 1) {
      const uint32_t view2 = record.paths[1].source < kViewCount ? record.paths[1].source : 1;
      ZtgmGenerateViewModeList(adapter, adapter->views, samm, clone, view2, devices, second);
    }
  }
  DisplayBandwidthRecord& bw = adapter->bandwidth;
  if (record.pathCount == 2 && first && second)
    bw.displayType = record.paths[0].source == record.paths[1].source ? kDisplayTypeBivista : kDisplayTypeSamm;
  else if (record.pathCount == 1)
    bw.displayType = kDisplayTypeSingle;
  // Borrows the array from a local record. From here to the end of the walk errors must break
  // instead of returning, so that the pointer is cleared before the record goes out of scope.
  bw.paths = record.paths;
  bw.pathCount = record.pathCount;
  const uint32_t firstPathDevice = ZtgmTranslateDviDeviceBit(adapter, record.paths[0].target);
  const uint32_t secondPathDevice =
      record.pathCount > 1 ? ZtgmTranslateDviDeviceBit(adapter, record.paths[1].target) : 0;
  ZtgmSplitDisplayBandwidth(adapter, firstPathDevice, secondPathDevice, &bw);

  ZTG_PRINT(2, "VidPn Object = 0x%08x \n", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(args->hConstrainingVidPn)));
  const D3DKMDT_VIDPN_PRESENT_PATH* path = nullptr;
  st = ti->pfnAcquireFirstPathInfo(topology, &path);
  uint32_t index = 0;
  NTSTATUS result = STATUS_SUCCESS;
  while (st == STATUS_SUCCESS && path) {
    ZTG_PRINT(2, "path = 0x%08x, VidPnSourceId = 0x%08x,VidPnTargetId = 0x%08x \n", index, path->VidPnSourceId,
              path->VidPnTargetId);
    // The acquired path is read-only, so the support flags are changed in a copy and handed back
    // through pfnUpdatePathSupportInfo.
    D3DKMDT_VIDPN_PRESENT_PATH update = *path;
    bool changed = false;
    const PathModeInfo* info = index < record.pathCount ? &record.paths[index] : nullptr;
    // Support is recomputed only for a choice that is still open; a pinned scaling, like a pinned
    // rotation below, stays as it is.
    if (update.ContentTransformation.Scaling == D3DKMDT_VPPS_UNPINNED) {
      update.ContentTransformation.ScalingSupport.Bits = ZtgmComputePathScalingSupport(adapter, &update, info);
      changed = true;
    }
    if (update.ContentTransformation.Rotation == D3DKMDT_VPPR_UNPINNED) {
      uint32_t& r = update.ContentTransformation.RotationSupport.Bits;
      if (channel) {
        r |= D3DKMDT_ROTATION_SUPPORT_IDENTITY | D3DKMDT_ROTATION_SUPPORT_ROTATE90 |
             D3DKMDT_ROTATION_SUPPORT_ROTATE180 | D3DKMDT_ROTATION_SUPPORT_ROTATE270;
      } else if (!info || info->sourceFormat.PixelFormat != kFormatP8) {
        r |= D3DKMDT_ROTATION_SUPPORT_IDENTITY;
        // The adapter's bits are not in order of angle: 0x4 is 90 degrees, 0x1 is 180 and 0x2 is
        // 270, so a value of 0x5 offers 90 and 180.
        if (adapter->rotationSupport & 0x4) r |= D3DKMDT_ROTATION_SUPPORT_ROTATE90;
        if (adapter->rotationSupport & 0x1) r |= D3DKMDT_ROTATION_SUPPORT_ROTATE180;
        if (adapter->rotationSupport & 0x2) r |= D3DKMDT_ROTATION_SUPPORT_ROTATE270;
      } else {
        r = (r | D3DKMDT_ROTATION_SUPPORT_IDENTITY) &
            ~(D3DKMDT_ROTATION_SUPPORT_ROTATE90 | D3DKMDT_ROTATION_SUPPORT_ROTATE180 | D3DKMDT_ROTATION_SUPPORT_ROTATE270);
      }
      changed = true;
    }
    if (changed && (result = ti->pfnUpdatePathSupportInfo(topology, &update)) != STATUS_SUCCESS) break;
    const uint32_t pivot = args->EnumPivotType;
    if (pivot < 1 || pivot > 5) {
      result = STATUS_INVALID_PARAMETER;
      break;
    }
    // Scaling, rotation and no-pivot requests keep this value, and so do paths other than the
    // pivot; for them both mode sets may be rebuilt.
    uint32_t kind = kPivotNone;
    // A source id of 0xFFFFFFFF makes every path the pivot.
    if (pivot == D3DKMDT_EPT_VIDPNSOURCE &&
        (path->VidPnSourceId == args->EnumPivot.VidPnSourceId || args->EnumPivot.VidPnSourceId == 0xFFFFFFFFu))
      kind = kPivotSource;
    if (pivot == D3DKMDT_EPT_VIDPNTARGET &&
        (path->VidPnTargetId == args->EnumPivot.VidPnTargetId || args->EnumPivot.VidPnSourceId == 0xFFFFFFFFu ||
         args->EnumPivot.VidPnSourceId == path->VidPnSourceId))
      kind = kPivotTarget;
    CofuncPathContext c{};
    c.vidPn = args->hConstrainingVidPn;
    c.vidPnInterface = vi;
    c.source = path->VidPnSourceId;
    c.target = path->VidPnTargetId;
    // Here the view does not follow from the source id, since source 2 may be on view 0 or 1, so
    // the assignments worked out before the walk are used.
    if (channel && path->VidPnSourceId < 3) {
      c.view = record.sourceViews[path->VidPnSourceId];
      c.device = record.sourceDevices[path->VidPnSourceId];
    } else {
      c.view = path->VidPnSourceId < kViewCount ? path->VidPnSourceId : 0;
      c.device = ZtgmTranslateDviDeviceBit(adapter, path->VidPnTargetId);
    }
    c.pivotKind = kind;
    c.transformation = update.ContentTransformation;
    if ((result = callback(adapter, &c, &record)) != STATUS_SUCCESS) break;
    // The next path is acquired before the current one is released, as the walk continues from it.
    const D3DKMDT_VIDPN_PRESENT_PATH* next = nullptr;
    st = ti->pfnAcquireNextPathInfo(topology, path, &next);
    ti->pfnReleasePathInfo(topology, path);
    path = next;
    ++index;
  }
  // After a break the current path is still held and is released here; after a normal end the
  // pointer is null.
  if (path) ti->pfnReleasePathInfo(topology, path);
  bw.paths = nullptr;
  bw.pathCount = 0;
  if (result != STATUS_SUCCESS) return result;
  ZtgmWritePort80Code(adapter, 41);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgEnumVidPnCofuncModality(const HANDLE hAdapter, const DXGKARG_ENUMVIDPNCOFUNCMODALITY* args) {
  return EnumVidPnCofuncModality(static_cast<AdapterContext*>(hAdapter), args, ZtgmCofuncPathCallback, 0);
}

// Builds the target set for a device as if no source were pinned: the zeroed format selects the
// route that offers the whole device list. If that list cannot be read, an empty set is assigned.
NTSTATUS PopulateTargetModeSet(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                               uint32_t target, uint32_t device) {
  if (!adapter || !vi) return STATUS_INVALID_PARAMETER;
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  if (ZtgmGetDeviceModeList(adapter, device, &modes, &count) != STATUS_SUCCESS) count = 0;
  CofuncRecord record{};
  const D3DKMDT_GRAPHICS_RENDERING_FORMAT unpinned{};
  return populateTargetModeSet(adapter, vidPn, vi, target, 0, device, count, modes, 1, &record, unpinned);
}
