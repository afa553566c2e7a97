// Source modes for a combination of devices. A combination starts from the
// devices' preferred modes when their view lists hold them and the display
// memory can feed both; otherwise from the largest modes the monitors' EDID
// sections list, and at last from 800 x 600 at 60 Hz.
#include "combination_modes.h"

#include "adapter_context.h"
#include "device_context.h"
#include "mode_list.h"
#include "target_modes.h"
#include "view_mode_lists.h"

namespace {

// Used both as the size of the candidates array and as the capacity passed along with it, so the
// two can't drift apart. The array sits on the kernel stack, which is small, so raising this costs
// stack space.
constexpr uint32_t kCandidates = 20;
constexpr uint32_t kTvAndHdtv = 12;
// Search order. The choosers loop over this outside the mode loop, so a smaller mode in the
// detailed section wins over a larger one found only in the established or standard section.
constexpr uint32_t kSections[2] = {kEdidSectionDetailed, kEdidSectionEstablishedOrStandard};

ZtMode defaultMode() {
  ZtMode m{};
  m.width = 800;
  m.height = 600;
  // Refresh is in hundredths of a hertz: 6000 is 60 Hz.
  m.refresh = m.libraryRefresh = 6000;
  m.scan = kScanProgressive;
  m.bytesPerPixel = 4;
  return m;
}

// The bytes per pixel of the lit view: view 0's when it shows a device, else
// view 1's, else 4.
uint32_t litViewBytesPerPixel(const AdapterContext* adapter) {
  for (uint32_t v = 0; v < kViewCount; ++v) {
    const ViewInfo& view = adapter->views[v];
    if (!view.litDevices[0]) continue;
    const uint32_t bpp = view.committedModes[0].bytesPerPixel;
    // The first lit view decides alone: if its committed mode has 0 here, the result is 4 and view
    // 1 isn't consulted.
    return bpp ? bpp : 4;
  }
  return 4;
}

// The inputs shared by the three choosers, with the tests they run on each mode. It is filled by
// position, and several neighbouring fields are plain uint32_t, so reordering them would still
// compile but swap their meanings.
struct Chooser {
  AdapterContext* adapter;
  ViewInfo* views;
  uint32_t a, b;
  uint32_t check;
  DisplayBandwidthRecord* record;
  uint32_t samm, bivista;

  bool inList(uint32_t device, const ZtMode& m, bool ignoreRefresh) const {
    return ZtgmIsModeInDeviceViewList(adapter, views, device, &m, ignoreRefresh, FALSE) != 0;
  }
  bool inSection(uint32_t device, const ZtMode& m, uint32_t sections, bool ignoreRefresh) const {
    return bModeInSpecifiedEDIDSection(adapter, device, &m, sections, ignoreRefresh) != 0;
  }
  // With check at 0 every mode passes and the record stays untouched. Otherwise each trial may
  // rewrite the record's shares, even though this method is const. A null mb drops device b from
  // the test, so a is judged as a lone output.
  bool fits(const ZtMode& ma, const ZtMode* mb) const {
    return !check || ZtgmCheckCombinationModes(adapter, views, a, &ma, mb ? b : 0, mb, record, samm, bivista) != 0;
  }
  void list(uint32_t device, ZtMode** modes, uint32_t* count) const {
    *modes = nullptr;
    *count = 0;
    // A failed selection may have set the count, so it is forced back to 0 and the callers' loops
    // then run no pass.
    if (ZtgmSelectModeList(adapter, views, device, modes, count) != STATUS_SUCCESS) *count = 0;
  }
  // A mode one output of a clone shows the other's mode with: listed and in
  // its EDID, or the output scales.
  bool cloneShows(uint32_t device, const ZtMode& m, bool ignoreRefresh) const {
    return (inList(device, m, ignoreRefresh) && inSection(device, m, kEdidSectionAny, ignoreRefresh)) ||
           ZtgmIsSecondaryScaledDevice(adapter, device);
  }
};

bool chooseSingle(const Chooser& c, const ZtMode& preferred, ZtMode* out) {
  // The refresh must match here, unlike in chooseSamm, where a preferred mode counts as listed at
  // any refresh.
  if (c.inList(c.a, preferred, false) && c.fits(preferred, nullptr)) {
    *out = preferred;
    return true;
  }
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  c.list(c.a, &modes, &count);
  // Lists are walked from the last entry to the first; with a count of 3 the indexes are 2, 1, 0,
  // and with 0 the unsigned counter never wraps into the body.
  for (uint32_t section : kSections)
    for (uint32_t i = count; i-- > 0;)
      if (c.inSection(c.a, modes[i], section, false) && c.fits(modes[i], nullptr)) {
        *out = modes[i];
        return true;
      }
  return false;
}

// Gives each output its own mode. Preferences are given up in steps: both kept, then A's kept
// while B's list is searched, then B's kept while A's is searched, then neither. An output pair is
// written only when true is returned.
bool chooseSamm(const Chooser& c, const ZtMode& pa, const ZtMode& pb, ZtMode* outA, ZtMode* outB) {
  const bool aListed = c.inList(c.a, pa, true), bListed = c.inList(c.b, pb, true);
  if (aListed && bListed && c.fits(pa, &pb)) {
    *outA = pa;
    *outB = pb;
    return true;
  }
  ZtMode *la = nullptr, *lb = nullptr;
  uint32_t na = 0, nb = 0;
  c.list(c.a, &la, &na);
  // Both lists are read together below, so selecting B's list must leave A's pointer valid.
  c.list(c.b, &lb, &nb);
  if (aListed)
    for (uint32_t section : kSections)
      for (uint32_t j = nb; j-- > 0;)
        if (c.inSection(c.b, lb[j], section, false) && c.fits(pa, &lb[j])) {
          *outA = pa;
          *outB = lb[j];
          return true;
        }
  if (bListed)
    for (uint32_t section : kSections)
      for (uint32_t i = na; i-- > 0;)
        if (c.inSection(c.a, la[i], section, false) && c.fits(la[i], &pb)) {
          *outA = la[i];
          *outB = pb;
          return true;
        }
  // Both modes must come from the same section in a given pass. With two modes for A and three for
  // B, la[1] is tried with lb[2], lb[1], lb[0] before la[0] gets a turn, so A's size is given up
  // last.
  for (uint32_t section : kSections)
    for (uint32_t i = na; i-- > 0;) {
      if (!c.inSection(c.a, la[i], section, false)) continue;
      for (uint32_t j = nb; j-- > 0;)
        if (c.inSection(c.b, lb[j], section, false) && c.fits(la[i], &lb[j])) {
          *outA = la[i];
          *outB = lb[j];
          return true;
        }
    }
  return false;
}

bool chooseBivista(const Chooser& c, const ZtMode& pa, const ZtMode& pb, ZtMode* out) {
  // The wider preferred mode first (B's on a tie), on the other output.
  const bool aNarrower = pa.width <= pb.width;
  const ZtMode& wide = aNarrower ? pb : pa;
  const ZtMode& narrow = aNarrower ? pa : pb;
  const uint32_t wideDevice = aNarrower ? c.b : c.a, narrowDevice = aNarrower ? c.a : c.b;
  // The refresh is ignored exactly when the output being tested is B; A must match it. With A at
  // 1280 wide and B at 1920, B's mode is tested on A with its refresh; with the widths swapped,
  // A's mode is tested on B without it.
  if (c.cloneShows(narrowDevice, wide, !aNarrower) && c.fits(wide, &wide)) {
    *out = wide;
    return true;
  }
  if (c.cloneShows(wideDevice, narrow, aNarrower) && c.fits(narrow, &narrow)) {
    *out = narrow;
    return true;
  }
  ZtMode* la = nullptr;
  uint32_t na = 0;
  c.list(c.a, &la, &na);
  // The last resort draws on A's list alone and takes any EDID section in one pass, so position in
  // the list decides, not the section.
  for (uint32_t i = na; i-- > 0;)
    if (c.inSection(c.a, la[i], kEdidSectionAny, false) && c.cloneShows(c.b, la[i], true) && c.fits(la[i], &la[i])) {
      *out = la[i];
      return true;
    }
  return false;
}

}  // namespace

ULONG ZtgmIsModeInDeviceViewList(AdapterContext* adapter, ViewInfo* views, uint32_t device, const ZtMode* mode,
                                 BOOLEAN ignoreRefresh, BOOLEAN ignoreScan) {
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  // A 0 result covers a missing mode and a failed list selection as well as a mode that isn't
  // listed.
  if (!mode || ZtgmSelectModeList(adapter, views, device, &modes, &count) != STATUS_SUCCESS) return 0;
  return ZtgmIsModeInList(adapter, modes, count, mode, ignoreRefresh, ignoreScan);
}

uint32_t ZtgmIsSecondaryScaledDevice(AdapterContext* adapter, uint32_t device) {
  if (!adapter || device == adapter->primaryDevices) return 0;
  // Either policy bit is enough, and the result is reduced to 1 or 0.
  return (ZtgmGetTargetTimingPolicy(adapter, device, 0) & (kPolicyOwnTiming | kPolicyFixedNative)) ? 1 : 0;
}

uint32_t ZtgmCheckCombinationModes(AdapterContext* adapter, ViewInfo* views, uint32_t deviceA, const ZtMode* modeA,
                                   uint32_t deviceB, const ZtMode* modeB, DisplayBandwidthRecord* record,
                                   uint32_t samm, uint32_t bivista) {
  if (!adapter || !modeA || !record) return 0;
  // Counts distinct device bits: devices 1 and 2 combine to 3 and give 2, while a deviceB of 0
  // leaves 1.
  const uint32_t arrangement = ZtgmCountDeviceBits(deviceA | deviceB) > 1 ? 2 : 1;
  ZtMode candidates[kCandidates] = {};
  uint32_t count = 0;
  ZtMode a{};
  if (ZtgmGetTargetModesForSource(adapter, views, deviceA, arrangement, modeA, candidates, &count, kCandidates, record,
                                  samm, bivista) != STATUS_SUCCESS ||
      count == 0 || ZtgmChooseBestTargetMode(adapter, candidates, count, deviceA, modeA, &a) != STATUS_SUCCESS)
    return 0;
  if (!deviceB || !modeB) return 1;
  // B's share is what A's chosen target mode leaves of the total. It must be stored before B's
  // target modes are requested, because that call receives the same record.
  record->shares[0] = ZtgmGetModeBandwidth(adapter, deviceA, &a);
  record->shares[1] = record->total - record->shares[0];
  ZtMode b{};
  count = 0;
  if (ZtgmGetTargetModesForSource(adapter, views, deviceB, arrangement, modeB, candidates, &count, kCandidates, record,
                                  samm, bivista) != STATUS_SUCCESS ||
      count == 0 || ZtgmChooseBestTargetMode(adapter, candidates, count, deviceB, modeB, &b) != STATUS_SUCCESS)
    return 0;
  return ZtgmCheckPairBandwidth(adapter, deviceA, &a, deviceB, &b, record);
}

NTSTATUS ZtgmChooseCombinationModes(AdapterContext* adapter, ViewInfo* views, uint32_t deviceA, uint32_t deviceB,
                                    uint32_t displayType, uint32_t check, DisplayBandwidthRecord* record, ZtMode* outA,
                                    ZtMode* outB) {
  if (!adapter || !views || !outA || !outB) return STATUS_UNSUCCESSFUL;
  // This refusal comes before the outputs are written, so the caller's modes keep their old
  // contents.
  if ((deviceA | deviceB) == kTvAndHdtv) return STATUS_GRAPHICS_NO_RECOMMENDED_FUNCTIONAL_VIDPN;
  *outA = *outB = defaultMode();
  const uint32_t bpp = litViewBytesPerPixel(adapter);
  const bool two = displayType == kDisplayTypeBivista || displayType == kDisplayTypeSamm;
  // A device without a preferred mode starts from the default.
  ZtMode pa = defaultMode(), pb = defaultMode();
  // A failed copy or a zero width resets the whole mode, so no partly filled fields survive.
  if (ZtgmCopyDevicePreferredMode(adapter, deviceA, &pa) != STATUS_SUCCESS || !pa.width) pa = defaultMode();
  if (deviceB && (ZtgmCopyDevicePreferredMode(adapter, deviceB, &pb) != STATUS_SUCCESS || !pb.width))
    pb = defaultMode();
  if (two && adapter->genericChipId == 14) {
    ZtMode clamped{};
    // The clamped mode is taken over only on success; otherwise the preferred mode stands.
    if (ZtgmFindLargestModeWithin(adapter, deviceA, pa.width, pa.height, &clamped, nullptr) == STATUS_SUCCESS) pa = clamped;
    if (deviceB && ZtgmFindLargestModeWithin(adapter, deviceB, pb.width, pb.height, &clamped, nullptr) == STATUS_SUCCESS)
      pb = clamped;
  }
  pa.bytesPerPixel = pb.bytesPerPixel = bpp;
  const Chooser c{adapter, views, deviceA, deviceB, check, record,
                  displayType == kDisplayTypeSamm ? 1u : 0u, displayType == kDisplayTypeBivista ? 1u : 0u};
  ZtMode a{}, b{};
  bool found = false;
  if (displayType == kDisplayTypeSamm) {
    found = chooseSamm(c, pa, pb, &a, &b);
  } else if (displayType == kDisplayTypeBivista) {
    found = chooseBivista(c, pa, pb, &a);
    b = a;
  } else {
    found = chooseSingle(c, pa, &a);
    b = a;
  }
  // When nothing fits, the outputs keep the 800 x 600 default and the call still succeeds, so the
  // status doesn't tell the caller that the search failed.
  if (found) {
    *outA = a;
    *outB = b;
  }
  return STATUS_SUCCESS;
}
