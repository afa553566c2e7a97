// View mode lists. A view (video present source) may take the modes of the
// devices it drives that pass validation, the adapter modes that pass it,
// and the custom modes of its devices; a clone list marks the modes its
// second device shows too. Lists are rebuilt only when the devices or
// flags they were made for change.
#include "view_mode_lists.h"

#include <cstring>
#include <initializer_list>

#include <ntddk/ntddvdeo.h>

#include "adapter_context.h"
#include "adapter_init.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "device_detection.h"
#include "mode_list.h"
#include "ztgm_os.h"

namespace {

// Builds, caches and searches the mode list of each view. ZtgmRebuildViewModeLists picks the
// devices for the views and calls ZtgmGenerateViewModeList, which compares the request with the
// parameters stored in the view and, on a difference, frees the old list and has
// ZtgmBuildViewModeList collect, sort and merge a new one. Lookups go through ZtgmSelectModeList,
// which chooses a view by its recorded device sets, so those sets must stay in step with the
// lists. The enumeration functions expand each stored mode into one record per colour format and
// scan type.
constexpr uint32_t kChipKorvu = 14;
constexpr uint32_t kSetCrtLcd = 0x3;
constexpr uint32_t kColourFormatBits = 8;

uint32_t bitCount(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

// Does not clear the block itself, so callers must track how many records they have filled. A
// count of 0 gives null, which callers handle like a failed allocation.
ZtMode* allocModes(uint32_t count) {
  if (count == 0) return nullptr;
  return static_cast<ZtMode*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, SIZE_T{count} * sizeof(ZtMode), ZTGM_POOL_TAG));
}

// Resets pointer and count together, so a second call on the same list frees nothing.
void freeList(ZtModeList* list) {
  if (list->modes) ZtgmFreePoolBlock(list->modes);
  list->modes = nullptr;
  list->count = 0;
}

// The devices of a set, lowest bit first.
template <typename F>
void forEachDevice(uint32_t set, F f) {
  // The test of bit ends the loop when the shift pushes bit 31 out; without it a set containing
  // bit 31 would loop forever, since 0 <= set holds.
  for (uint32_t bit = 1; bit && bit <= set; bit <<= 1)
    if (set & bit) f(bit);
}

}  // namespace

// Tries four sources in falling order of weight: the registry override for the CRT and LCD pair,
// the recorded primary, the one device already lit, and the priority pick.
uint32_t ZtgmDecidePrimaryDevice(AdapterContext* adapter, uint32_t set) {
  if (!adapter) return 0;
  if (set == kSetCrtLcd) {
    ULONG always = 0;
    if (ZtgmRegQueryDword(adapter, ZT_WSTR("ZTGLCD_alwaysprimary"), &always) == 0 && always) {
      ZtgmSetPrimaryDevices(adapter, kDevLcd);
      return kDevLcd;
    }
  }
  const uint32_t primary = adapter->primaryDevices;
  // The recorded primary counts only if all its bits lie in the set: primary 0x2 fits set 0x6 but
  // not set 0x5.
  if (primary && (primary & set) == primary) return primary;
  uint32_t found = 0, hits = 0;
  // Looks for exactly one lit candidate. Lit devices 0x2, 0, 0x2, 0 give one hit, because a repeat
  // of the last find is skipped; 0x2 and 0x4 give two, and the choice falls to priority.
  for (const ViewInfo& v : adapter->views)
    for (uint32_t lit : v.litDevices)
      if (lit && lit != primary && (lit & set) == lit && lit != found) found = lit, ++hits;
  if (hits == 1) return found;
  return ZtgmPickDeviceByPriority(adapter, set, 0);
}

uint32_t ZtgmPrepareParametersForGenerateModeList(AdapterContext* adapter, uint32_t devices, uint32_t igaDevices,
                                                  uint32_t samm, uint32_t clone, uint32_t* primary,
                                                  uint32_t* secondary) {
  if (!adapter || !primary || !secondary) return 0;
  // One uninitialised device rejects the whole set: devices 0x5 with initialised 0x4 leaves 0x1
  // and returns 0, with the outputs untouched.
  if (devices & ~adapter->initialisedDevices) {
    ZTG_PRINT(0, "ZtgmPrepareParametersForGenerateModeList: device 0x%8x not inited!\n", devices);
    return 0;
  }
  // A clone splits the set: devices 0x3 with first 0x2 gives secondary 0x1. When samm is set as
  // well it wins, and the view is prepared for igaDevices alone.
  if (clone && !samm) {
    uint32_t first = ZtgmGetPrimaryDeviceOfSet(adapter, devices);
    // The recorded choice may name a device outside this set, so it is checked for containment
    // before it is used.
    if (!first || (first & devices) != first) first = ZtgmDecidePrimaryDevice(adapter, devices);
    *primary = first;
    *secondary = devices & ~first;
  } else {
    *primary = igaDevices;
    *secondary = 0;
  }
  return 1;
}

// The caller must supply room for every entry of the device's table, since nothing here checks a
// limit. The number written is returned and also kept in customModeCount.
uint32_t ZtgmAddCustomModesToViewList(AdapterContext* adapter, DeviceContext* context, ZtMode* out) {
  if (!adapter || !context || !out) return 0;
  const CustomModeTable& t = adapter->modeSet.customModes[context->deviceIndex & 15];
  uint32_t n = 0;
  for (uint32_t i = 0; t.entries && i < t.count; ++i) {
    const CustomMode& e = t.entries[i];
    if (e.index == 0) continue;  // a format's default entry
    ZtMode m{};
    // Sizes are packed with the width in the high half: 0x07800438 gives 1920 x 1080.
    m.width = e.size >> 16;
    m.height = e.size & 0xFFFF;
    m.refresh = m.libraryRefresh = e.refresh;
    m.customWidth = e.timingSize >> 16;
    m.customHeight = e.timingSize & 0xFFFF;
    m.timingKind = 1;
    m.devices = context->deviceType;
    m.modeFlags = kModeFlagCustom;
    m.bytesPerPixel = e.bytesPerPixel;
    // The bits match the rows of kModeFormats: 0xB9 is 0x80, 0x20, 0x10, 0x8 and 0x1, each a
    // four-byte format. An unlisted pixel size gets no format, so the mode yields no enumeration
    // record.
    m.colorFormats = e.bytesPerPixel == 1 ? 0x4u : e.bytesPerPixel == 2 ? 0x2u : e.bytesPerPixel == 4 ? 0xB9u
                     : e.bytesPerPixel == 8 ? 0x40u : 0u;
    if (context->scalingCaps & 0x200)
      m.scan = (e.format >> 8) & 0xFF;
    else if (context->deviceType == kDevHdtv)
      m.scan = (e.format == 16 || e.format == 64 || e.format == 144 || e.format == 192) ? 2 : 1;
    if (n > 0) {
      // Folds colour variants into one record, but only against the last one written, so variants
      // must sit next to each other in the table. A 4-byte entry followed by a 2-byte one of the
      // same size, refresh and scan becomes 0xB9 | 0x2 = 0xBB.
      ZtMode& last = out[n - 1];
      if (last.width == m.width && last.height == m.height && last.refresh == m.refresh && last.scan == m.scan &&
          last.colorFormats != m.colorFormats) {
        last.colorFormats |= m.colorFormats;
        continue;
      }
    }
    out[n++] = m;
  }
  context->customModeCount = n;
  return n;
}

// Compacts the list in place and returns the new count. A mode must fit the adapter's scaled
// limit, and beyond the device's reference size it stays only if the device itself has it.
uint32_t ZtgmTrimViewModesToChipLimit(AdapterContext* adapter, ZtMode* modes, uint32_t count, uint32_t device) {
  if (!adapter || !modes) return 0;
  ZtMode* own = nullptr;
  uint32_t ownCount = 0;
  ZtgmGetDeviceModeList(adapter, device, &own, &ownCount);
  const uint32_t maxW = adapter->maxScaledWidth, maxH = adapter->maxScaledHeight;
  const ZtMode* reference = nullptr;
  // There is no break, so the last fitting mode in the device's list becomes the reference, and
  // the result depends on that list's order.
  for (uint32_t i = 0; i < ownCount; ++i)
    if (own[i].width <= maxW && own[i].height <= maxH) reference = &own[i];
  if (!reference) {
    std::memset(modes, 0, SIZE_T{count} * sizeof(ZtMode));
    return 0;
  }
  const uint32_t refW = reference->width, refH = reference->height;
  uint32_t i = 0;
  while (i < count) {
    const ZtMode& m = modes[i];
    const bool within = m.width <= maxW && m.height <= maxH;
    // With reference 1366 x 768, a 1280 x 1024 mode is too tall although its width fits, so the
    // device's own list decides.
    bool keep = within && m.width <= refW && m.height <= refH;
    if (within && !keep) {
      uint32_t scan = 0, index = 0;
      keep = ZtgmFindDeviceMode(adapter, device, &m, &scan, 0, &index) != 0;
    }
    if (keep) {
      ++i;
      continue;
    }
    // Closes the gap and leaves i where it is, because the next record now sits at that index; the
    // freed slot at the end is cleared.
    std::memmove(&modes[i], &modes[i + 1], SIZE_T{count - i - 1} * sizeof(ZtMode));
    --count;
    std::memset(&modes[count], 0, sizeof(ZtMode));
  }
  return count;
}

// Parameters are clone, samm, primary devices and secondary devices, in that order. On success the
// caller owns the pool block in *out; otherwise *out is null and *count is 0.
uint32_t ZtgmBuildViewModeList(AdapterContext* adapter, uint32_t view, const uint32_t parameters[4], uint32_t* count,
                               ZtMode** out) {
  if (!adapter || !parameters || !count || !out) return 0;
  *count = 0;
  *out = nullptr;
  const uint32_t clone = parameters[0], samm = parameters[1];
  // Modes are validated against the primary devices alone; the secondary of a clone contributes
  // custom modes and the marks set further down.
  const uint32_t validation = parameters[2];
  const uint32_t listDevices = validation | (clone ? parameters[3] : 0);
  const bool softwareShrink = (adapter->featureByte & kFeatureSwShrinkForCustomMode) != 0;
  const bool packed = (adapter->featureByte & kFeaturePackedPixel) != 0;

  // Capacity is the sum of all three sources before any filtering. The custom modes are added
  // without a bound check, so the sums here must cover the same devices as the loops below.
  uint32_t capacity = adapter->adapterModes.count;
  forEachDevice(validation, [&](uint32_t d) {
    if (DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, d)) capacity += c->modeCount;
  });
  if (!softwareShrink)
    forEachDevice(listDevices, [&](uint32_t d) {
      // Room for every entry of the device's custom table (at most what it adds).
      if (DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, d))
        capacity += adapter->modeSet.customModes[c->deviceIndex & 15].count;
    });
  ZtMode* list = allocModes(capacity);
  uint32_t n = 0;
  if (list) {
    forEachDevice(validation, [&](uint32_t d) {
      DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, d);
      if (!c) return;
      for (uint32_t i = 0; i < c->modeCount && n < capacity; ++i) {
        // A validation that does not narrow the scan leaves the record's own.
        uint32_t scan = c->modes[i].scan;
        // On the emulation platform device modes enter unvalidated and keep their own scan value.
        const bool qt = (adapter->featureFlags & kFeatureEmulationPlatform) != 0;
        if (!qt && !ZtgmValidateMode(adapter, &c->modes[i], validation, kValidateIgnoreRefresh, &scan)) continue;
        list[n] = c->modes[i];
        if (!qt) list[n].scan = scan;
        // Packed pixel replaces the mode's own formats: 0x1 alone if either input signal type is 3
        // or 5, otherwise 0x1 and 0x4.
        if (packed) {
          const bool signal35 = c->inputSignalType[0] == 3 || c->inputSignalType[0] == 5 ||
                                c->inputSignalType[1] == 3 || c->inputSignalType[1] == 5;
          list[n].colorFormats = signal35 ? 1 : 5;
        }
        ++n;
      }
    });
    if (!softwareShrink)
      forEachDevice(listDevices, [&](uint32_t d) {
        DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, d);
        if (c && c->customModesEnabled) n += ZtgmAddCustomModesToViewList(adapter, c, list + n);
      });
    if (!packed)
      for (uint32_t i = 0; i < adapter->adapterModes.count && n < capacity; ++i) {
        uint32_t scan = adapter->adapterModes.modes[i].scan;
        if (!ZtgmValidateMode(adapter, &adapter->adapterModes.modes[i], validation, kValidateIgnoreRefresh, &scan))
          continue;
        list[n] = adapter->adapterModes.modes[i];
        list[n].scan = scan;
        ++n;
      }
    if (clone && parameters[3]) {
      ZtMode* second = nullptr;
      uint32_t secondCount = 0;
      // Isolates the lowest bit, for example 0x6 & -0x6 = 0x2. That device's list decides the
      // match, while the mark carries the whole secondary set.
      uint32_t secondDevice = parameters[3] & (0u - parameters[3]);
      if (ZtgmGetDeviceModeList(adapter, secondDevice, &second, &secondCount) == STATUS_SUCCESS)
        for (uint32_t i = 0; i < n; ++i)
          if (ZtgmIsModeInList(adapter, second, secondCount, &list[i], FALSE, FALSE))
            list[i].devices |= parameters[3];
    }
    // Runs after all sources are in, so the same mode from a device, its custom table and the
    // adapter can be merged. The count must be taken from the merge, which may shrink the list.
    ZtgmSortModeList(adapter, list, n);
    n = ZtgmMergeDuplicateModes(adapter, list, n);
    if (adapter->genericChipId == kChipKorvu && (clone || samm))
      n = ZtgmTrimViewModesToChipLimit(adapter, list, n, validation);
    ZtgmSpanModeWidths(adapter, list, n);
  }
  // Covers both a failed allocation and a list in which nothing passed; the block is freed here
  // because the caller receives null.
  if (n == 0) {
    if (list) ZtgmFreePoolBlock(list);
    ZTG_PRINT(0, "ZT: View 0x%08x's mode list == 0!\n", view);
    return 0;
  }
  *count = n;
  *out = list;
  return 1;
}

// Returns 1 once the parameters are recorded, even when the build gave no modes;
// ZtgmSelectModeList is where an empty list shows up as a failure.
uint32_t ZtgmGenerateViewModeList(AdapterContext* adapter, ViewInfo* views, uint32_t samm, uint32_t clone,
                                  uint32_t view, uint32_t devices, uint32_t igaDevices) {
  if (!adapter || !views || view >= kViewCount) return 0;
  if (!igaDevices) igaDevices = ZtgmPickDeviceByPriority(adapter, devices, 0);
  uint32_t primary = 0, secondary = 0;
  if (!ZtgmPrepareParametersForGenerateModeList(adapter, devices, igaDevices, samm, clone, &primary, &secondary))
    return 0;
  ViewInfo& v = views[view];
  const uint32_t parameters[4] = {clone, samm, primary, secondary};
  // The stored parameters are the cache key. The device sets must agree too, because building the
  // other view without samm clears them.
  if (v.genClone == clone && v.genSamm == samm && v.genPrimary == primary && v.genSecondary == secondary &&
      (v.primaryDevices | v.secondaryDevices) == (primary | secondary))
    return 1;
  // Pointers obtained earlier from ZtgmSelectModeList into this view are dead from here on.
  freeList(&v.modes);
  ZtgmBuildViewModeList(adapter, view, parameters, &v.modes.count, &v.modes.modes);
  v.genClone = clone, v.genSamm = samm, v.genPrimary = primary, v.genSecondary = secondary;
  // Without samm a single view is in use. Clearing the other view's device sets stops lookups from
  // landing on its old list, and clearing its parameters makes it rebuild when it returns.
  if (!samm) {
    v.primaryDevices = primary;
    v.secondaryDevices = clone ? secondary : 0;
    ViewInfo& other = views[view ^ 1];
    other.primaryDevices = other.secondaryDevices = 0;
    other.genClone = other.genSamm = other.genPrimary = other.genSecondary = 0;
  } else {
    v.primaryDevices = igaDevices;
  }
  return 1;
}

void ZtgmRebuildViewModeLists(AdapterContext* adapter, ViewInfo* views, uint32_t firstView) {
  if (!adapter || !views || firstView > 1) return;
  const uint32_t set = adapter->currentDevices;
  const uint32_t primary = ZtgmGetDefaultDeviceIfNone(adapter, set);
  uint32_t other = set & ~primary;
  if (!other) other = ZtgmPickDeviceByPriority(adapter, adapter->connectedDevices, primary);
  const uint32_t samm = adapter->gpu.sammFlag;
  // Exactly two current devices make a clone; if samm is set too, the preparation step ignores the
  // split.
  const uint32_t clone = bitCount(set) == 2 ? 1 : 0;
  auto build = [&](uint32_t view, uint32_t device) {
    ZtgmGenerateViewModeList(adapter, views, samm, clone, view, set ? set : device, device);
  };
  // The device of each view is fixed, view 0 the primary and view 1 the other. The argument sets
  // the order under samm, and without samm it selects the one view that is built.
  if (firstView == 0) {
    build(0, primary);
    if (samm) build(1, other);
  } else {
    build(1, other);
    if (samm) build(0, primary);
  }
}

void ZtgmRebuildViewModeList(AdapterContext* adapter, uint32_t firstView) {
  if (adapter) ZtgmRebuildViewModeLists(adapter, adapter->views, firstView);
}

// Forgets the parameters but keeps the list and the device sets, so lookups go on working until
// the next generation replaces the list.
void ZtgmInvalidateViewModeList(AdapterContext* adapter, uint32_t view) {
  if (!adapter || view >= kViewCount) return;
  ViewInfo& v = adapter->views[view];
  v.genClone = v.genSamm = v.genPrimary = v.genSecondary = 0;
}

// The generation parameters stay as they are, so a view that is to be filled again needs
// ZtgmInvalidateViewModeList as well.
void ZtgmFreeModeLists(ViewInfo* views, uint32_t count) {
  if (!views) return;
  for (uint32_t i = 0; i < count; ++i) freeList(&views[i].modes);
}

NTSTATUS ZtgmSelectModeList(AdapterContext*, ViewInfo* views, uint32_t device, ZtMode** modes, uint32_t* count) {
  if (!views || !modes || !count) return STATUS_UNSUCCESSFUL;
  // Compares whole sets, not overlapping bits: device 0x2 does not match a secondary set of 0x6
  // and falls back to view 0. The test for zero keeps device 0 from matching the cleared sets of
  // an unused view 1.
  const ViewInfo& v = device && (device == views[1].primaryDevices || device == views[1].secondaryDevices)
                          ? views[1]
                          : views[0];
  *modes = v.modes.modes;
  *count = v.modes.count;
  return v.modes.count ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS ZtgmGetAdapterViewModeList(AdapterContext* adapter, uint32_t device, ZtMode** modes, uint32_t* count) {
  return adapter ? ZtgmSelectModeList(adapter, adapter->views, device, modes, count) : STATUS_UNSUCCESSFUL;
}

uint32_t ZtgmFindViewMode(AdapterContext* adapter, ViewInfo* views, uint32_t width, uint32_t height, uint32_t refresh,
                          uint32_t device, ZtMode* out) {
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  if (ZtgmSelectModeList(adapter, views, device, &modes, &count) != STATUS_SUCCESS) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ZtMode& m = modes[i];
    if (m.width != width || m.height != height) continue;
    // Refresh is in hundredths of a hertz and may differ by up to 4: 5994 matches 5990 but not
    // 6000. A request of 0 accepts any rate, and subtracting the smaller value keeps the unsigned
    // result from wrapping.
    if (refresh && (m.refresh > refresh ? m.refresh - refresh : refresh - m.refresh) >= 5) continue;
    if (out) *out = m;
    return 1;
  }
  return 0;
}

uint32_t ZtgmFindAdapterViewMode(AdapterContext* adapter, uint32_t width, uint32_t height, uint32_t refresh,
                                 uint32_t device, ZtMode* out) {
  return adapter ? ZtgmFindViewMode(adapter, adapter->views, width, height, refresh, device, out) : 0;
}

uint32_t ZtgmMergeModesIntoDeviceList(AdapterContext* adapter, DeviceContext* context, const ZtMode* modes,
                                      uint32_t count) {
  if (!adapter || !context || !modes || count == 0) return 0;
  const uint32_t total = context->modeCount + count;
  // The new block is filled before the old one is released, so a failed allocation leaves the
  // device's list as it was.
  ZtMode* list = allocModes(total);
  if (!list) return 0;
  if (context->modeCount) std::memcpy(list, context->modes, SIZE_T{context->modeCount} * sizeof(ZtMode));
  std::memcpy(list + context->modeCount, modes, SIZE_T{count} * sizeof(ZtMode));
  ZtgmSortModeList(adapter, list, total);
  const uint32_t n = ZtgmMergeDuplicateModes(adapter, list, total);
  if (context->modes) ZtgmFreePoolBlock(context->modes);
  context->modes = list;
  context->modeCount = n;
  return 1;
}

namespace {

// One row describes the pixel layout shared by all the format bits it lists.
struct FormatInfo {
  uint32_t bits;  // colour-format bits of the row
  uint32_t bytes, red, green, blue, redMask, greenMask, blueMask, attributes;
};
// Together the rows cover bits 0 to 7. A bit without a row would be counted by
// ZtgmCountViewModeVariants but skipped by ZtgmFillVideoModeInformation.
constexpr FormatInfo kModeFormats[] = {
    {0x1 | 0x80, 4, 8, 8, 8, 0xFF0000, 0xFF00, 0xFF, 3},
    {0x2, 2, 8, 8, 8, 0xF800, 0x7E0, 0x1F, 3},
    {0x4, 1, 6, 6, 6, 0, 0, 0, 15},
    {0x8, 4, 8, 8, 8, 0xFF, 0xFF00, 0xFF0000, 3},
    {0x10, 4, 10, 10, 10, 0x3FF00000, 0xFFC00, 0x3FF, 3},
    {0x20 | 0x40, 4, 10, 10, 10, 0x3FF, 0xFFC00, 0x3FF00000, 3},
};

const FormatInfo* formatOf(uint32_t bit) {
  for (const FormatInfo& f : kModeFormats)
    if (f.bits & bit) return &f;
  return nullptr;
}

}  // namespace

// Gives the number of records the fill function needs room for: formats 0xB9 have five bits, and
// with both scan types set that makes 10 records for one mode.
uint32_t ZtgmCountViewModeVariants(AdapterContext* adapter, uint32_t view) {
  if (!adapter || view >= kViewCount) return 0;
  const ZtModeList& l = adapter->views[view].modes;
  uint32_t n = 0;
  for (uint32_t i = 0; i < l.count; ++i)
    n += bitCount(l.modes[i].colorFormats & 0xFF) * bitCount(l.modes[i].scan & (kScanProgressive | kScanInterlaced));
  return n;
}

uint32_t ZtgmFillVideoModeInformation(AdapterContext* adapter, uint32_t view, void* output, uint32_t outputLength) {
  if (!adapter || view >= kViewCount || !output) return STATUS_INVALID_PARAMETER;
  const ZtModeList& l = adapter->views[view].modes;
  auto* out = static_cast<VIDEO_MODE_INFORMATION*>(output);
  const uint32_t capacity = outputLength / sizeof(VIDEO_MODE_INFORMATION);
  uint32_t n = 0;
  for (uint32_t i = 0; i < l.count; ++i) {
    const ZtMode& m = l.modes[i];
    for (uint32_t f = 0; f < kColourFormatBits; ++f) {
      const uint32_t bit = 1u << f;
      const FormatInfo* info = (m.colorFormats & bit) ? formatOf(bit) : nullptr;
      if (!info) continue;
      for (uint32_t scan : {kScanProgressive, kScanInterlaced}) {
        if (!(m.scan & scan)) continue;
        // Records written before the space ran out stay in the buffer, so on this status its
        // contents are partial.
        if (n >= capacity) return STATUS_BUFFER_TOO_SMALL;
        VIDEO_MODE_INFORMATION& r = out[n++];
        const ULONG modeIndex = r.ModeIndex;  // left as the caller gave it
        r = VIDEO_MODE_INFORMATION{};
        r.ModeIndex = modeIndex;
        r.Length = sizeof(VIDEO_MODE_INFORMATION);
        r.VisScreenWidth = m.width;
        r.VisScreenHeight = m.height;
        r.ScreenStride = info->bytes * m.width;
        r.NumberOfPlanes = 1;
        r.BitsPerPlane = info->bytes * 8;
        // Whole hertz, rounded down: 5994 becomes 59. Interlaced halves it, so 6000 becomes 30.
        r.Frequency = m.refresh / 100 / (scan == kScanInterlaced ? 2 : 1);
        r.XMillimeter = 320;
        r.YMillimeter = 240;
        r.NumberRedBits = info->red, r.NumberGreenBits = info->green, r.NumberBlueBits = info->blue;
        r.RedMask = info->redMask, r.GreenMask = info->greenMask, r.BlueMask = info->blueMask;
        r.AttributeFlags = info->attributes;
        // Tells apart formats that share a row, such as 0x1 and 0x80, whose other fields are
        // identical.
        r.DriverSpecificAttributeFlags = bit;
      }
    }
  }
  return STATUS_SUCCESS;
}

// Compares a new size, packed with the width in the high half, with the view's last request. From
// 1024 x 768 to 1280 x 720 the width grows and the height shrinks, giving 0x8000000 | 0x2000000 |
// 0x400000 = 0xA400000; equal sizes give 0.
uint32_t ZtgmCompareViewResolution(AdapterContext* adapter, uint32_t view, uint32_t packedSize) {
  if (!adapter || view >= kViewCount) return 0;
  const uint32_t w = adapter->views[view].lastRequest[2], h = adapter->views[view].lastRequest[3];
  const uint32_t W = packedSize >> 16, H = packedSize & 0xFFFF;
  uint32_t flags = 0;
  if ((W > w && H < h) || (W < w && H > h)) flags |= 0x8000000;
  if (H > h) flags |= 0x800000;
  else if (H < h) flags |= 0x2000000;
  if (W > w) flags |= 0x400000;
  else if (W < w) flags |= 0x1000000;
  return flags;
}

void ZtgmFillIdentityGammaRamps(AdapterContext*, uint32_t* ramp1, uint32_t* ramp2) {
  for (uint32_t i = 0; i < 256; ++i) {
    // The multiplication copies the index into three bytes: 0x80 becomes 0x808080.
    if (ramp1) ramp1[i] = i * 0x010101u;
    if (ramp2) ramp2[i] = i * 0x010101u;
  }
}

NTSTATUS ZtgmStoreGammaLut(AdapterContext* adapter, uint32_t* iga1Table, uint32_t* iga2Table, const uint32_t* source,
                           uint32_t iga1, uint32_t save, PCWSTR iga1Name, PCWSTR iga2Name) {
  if (!adapter || !source) return STATUS_INVALID_PARAMETER;
  uint32_t* table = iga1 ? iga1Table : iga2Table;
  // A null table skips the live copy, yet the ramp can still be saved. The copy happens before the
  // name is checked, so it stands even if the save is refused.
  if (table) std::memcpy(table, source, 256 * sizeof(uint32_t));
  if (!save) return STATUS_SUCCESS;
  PCWSTR name = iga1 ? iga1Name : iga2Name;
  if (!name) return STATUS_INVALID_PARAMETER;
  return ZtgmRegSetValue(adapter, name, const_cast<uint32_t*>(source), 256 * sizeof(uint32_t));
}
