// Target modes for a source mode. A monitor that lists the source size
// shows it at that size; a panel shows a smaller source scaled to its
// preferred or largest mode; a TV or HDTV takes one of its own sizes. The
// candidates are the device's records of the chosen size that fit the
// display's bandwidth share; the best is the one closest in refresh and scan.
#include "target_modes.h"

#include <initializer_list>

#include "adapter_context.h"
#include "device_context.h"
#include "mode_list.h"
#include "view_mode_lists.h"

namespace {

constexpr uint32_t kChipKorvu = 14;
constexpr uint32_t kScalingCapsExpand = 0x400;
constexpr uint32_t kNativeSizeOption = 0x1;

// True for exactly one set bit: 0x4 & 0x3 is 0 and passes, 0x6 & 0x5 is 0x4 and fails. Zero is
// rejected separately, because the bit test alone would accept it.
bool oneDevice(uint32_t d) { return d && !(d & (d - 1)); }
uint32_t diff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }
bool covers(const ZtMode& m, uint32_t w, uint32_t h) { return m.width >= w && m.height >= h; }

}  // namespace

// Works in two stages: first a target size is chosen from the source size, the device class and
// the display's preferred and largest modes, then the device records of that size are filtered by
// refresh and bandwidth. STATUS_UNSUCCESSFUL comes only from bad arguments, a device value without
// exactly one bit, or a missing mode list; once past those checks the caller gets at least one
// mode.
NTSTATUS ZtgmGetTargetModesForSource(AdapterContext* adapter, ViewInfo* views, uint32_t device, uint32_t arrangement,
                                     const ZtMode* source, ZtMode* out, uint32_t* count, uint32_t capacity,
                                     const DisplayBandwidthRecord* record, uint32_t samm, uint32_t bivista) {
  if (!adapter || !source || !out || !count || capacity == 0) return STATUS_UNSUCCESSFUL;
  *count = 0;
  ZtMode* list = nullptr;
  uint32_t listCount = 0;
  if (!oneDevice(device) || ZtgmGetDeviceModeList(adapter, device, &list, &listCount) != STATUS_SUCCESS)
    return STATUS_UNSUCCESSFUL;
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  ZtMode preferred{}, largest{};
  ZtgmCopyDevicePreferredMode(adapter, device, &preferred);
  ZtgmGetDeviceLargestMode(adapter, device, &largest);
  const bool korvuLimit = adapter->genericChipId == kChipKorvu && (samm || bivista);
  const uint32_t maxW = adapter->maxScaledWidth, maxH = adapter->maxScaledHeight;
  if (korvuLimit) {
    // Under the limit, both reference modes are brought within the adapter's scaled maximum before
    // any size is derived from them, since the panel and fallback branches copy their sizes
    // directly into the target.
    if (preferred.width > maxW || preferred.height > maxH)
      ZtgmFindLargestModeWithin(adapter, device, maxW, maxH, &preferred, nullptr);
    if (largest.width > maxW || largest.height > maxH)
      ZtgmFindLargestModeWithin(adapter, device, maxW, maxH, &largest, nullptr);
  }
  const uint32_t policy = ZtgmGetTargetTimingPolicy(adapter, device, 0);
  const uint32_t sw = source->width, sh = source->height;
  uint32_t n = 0;
  if (sw != 0) {
    uint32_t tw = sw, th = sh;
    bool preferredFlag = false, largestFlag = false;
    ZtMode found{};
    const bool inView = ZtgmFindViewMode(adapter, views, sw, sh, source->refresh, device, &found) != 0;
    bool decided = false;
    // A source size found in the view's list keeps its own size when the matching device record
    // carries the CEA flag. Width 640 is excluded and always goes through the size selection
    // below.
    if (inView && sw != 640) {
      const ZtMode* own = ZtgmFindMatchingMode(list, listCount, &found);
      if (own && (own->modeFlags & kModeFlagCea)) decided = true;
    }
    if (!decided) {
      if (device == kDevHdtv) {
        // The source is rounded up to a fixed HDTV size: 800x600 becomes 1280x720, 1024x768
        // becomes 1920x1080 because its height exceeds 720, and 640x480 becomes 720x480.
        if (sw > 720 || sh > 576) {
          if (sw > 1280 || sh > 720) tw = 1920, th = 1080;
          else tw = 1280, th = 720;
        } else {
          tw = 720, th = sh <= 480 ? 480 : 576;
        }
      } else if (device == kDevTv ||
                 ((device == kDevCrt || device == kDevCrt2) && !(c && (c->scalingCaps & kScalingCapsExpand)))) {
        // These displays keep the source size; only a source that the largest mode does not cover,
        // under the own-timing policy, is replaced by the largest mode.
        if (!covers(largest, sw, sh) && (policy & kPolicyOwnTiming)) tw = largest.width, th = largest.height;
      } else if (covers(preferred, sw, sh)) {
        tw = preferred.width, th = preferred.height;
        // The flag is set only when the source is really enlarged. It makes the record loop below
        // drop modes whose refresh strays from the preferred one; at equal size every refresh
        // stays a candidate.
        preferredFlag = preferred.width > sw || preferred.height > sh;
      } else if (!covers(largest, sw, sh)) {
        // Here neither the preferred nor the largest mode covers the source. A size the device
        // still lists is kept as it is, otherwise the largest mode is the target.
        const bool listed = ZtgmIsSizeInModeList(list, listCount, sw, sh) ||
                            (adapter->osVersion == 0x601 && ZtgmIsSizeInSupplementaryList(adapter, device, sw, sh));
        if (!listed) tw = largest.width, th = largest.height;
      } else {
        tw = largest.width, th = largest.height;
        largestFlag = largest.width > sw || largest.height > sh;
      }
      // With this option a size the device lists is shown unscaled, overriding whatever was chosen
      // above. The two flags may stay set, but they only act on records of the preferred or
      // largest size.
      if ((adapter->featureByte & kNativeSizeOption) && ZtgmIsSizeInModeList(list, listCount, sw, sh)) tw = sw, th = sh;
    }
    // The selection can still yield a size past the limit, for example a fixed HDTV size or the
    // source itself, so the result is checked again and falls back to the already limited largest
    // mode.
    if (korvuLimit && ((tw > maxW || th > maxH) ||
                       (!covers(largest, tw, th) && !ZtgmIsSizeInModeList(list, listCount, tw, th))))
      tw = largest.width, th = largest.height;

    uint32_t rw = tw, rh = th;
    // The first round collects records of the chosen size, the second those of the source size, so
    // a scaled target can be offered beside the unscaled one. The second is skipped when both
    // sizes are equal, when the first record found is a CEA mode, or when the source exceeds the
    // limit. A size without records ends the loop.
    for (int round = 0; round < 2 && n < capacity; ++round) {
      uint32_t run = 0;
      ZtMode* first = ZtgmFindModesOfSize(list, listCount, rw, rh, &run);
      if (!first) break;
      for (uint32_t i = 0; i < run && n < capacity; ++i) {
        ZtMode m = first[i];
        m.bytesPerPixel = source->bytesPerPixel;
        // A difference of exactly 6 still passes: against a preferred refresh of 6000, a record
        // with 5994 stays and one with 5993 is dropped.
        if (preferredFlag && m.width == preferred.width && m.height == preferred.height &&
            diff(m.refresh, preferred.refresh) > 6)
          continue;
        if (largestFlag && m.width == largest.width && m.height == largest.height &&
            diff(m.refresh, largest.refresh) > 6)
          continue;
        // A record that supports both scans is split into two candidates with one scan bit each,
        // because each is checked for bandwidth on its own. The work is done on copies, so the
        // device's list stays unchanged.
        for (uint32_t scan : {kScanProgressive, kScanInterlaced}) {
          if (!(m.scan & scan) || n >= capacity) continue;
          ZtMode one = m;
          one.scan = scan;
          if (ZtgmCheckModeBandwidth(adapter, device, &one, arrangement, record)) out[n++] = one;
        }
      }
      if ((rw == sw && rh == sh) || (first->modeFlags & kModeFlagCea)) break;
      rw = sw, rh = sh;
      if (korvuLimit && (sw > maxW || sh > maxH)) break;
    }
  }
  // Nothing was found or nothing fitted, or the source width is 0: a mode is built from the source
  // itself without a bandwidth check. The write is in range because a capacity of 0 was refused at
  // entry.
  if (n == 0) {
    ZtMode m{};
    m.width = sw;
    m.height = sh;
    m.devices = device;
    m.refresh = m.libraryRefresh = source->refresh ? source->refresh : 6000;
    m.scan = source->scan ? source->scan : kScanProgressive;
    m.bytesPerPixel = source->bytesPerPixel;
    out[n++] = m;
  }
  *count = n;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmGetTargetModesForSourceOnAdapter(AdapterContext* adapter, uint32_t device, uint32_t arrangement,
                                              const ZtMode* source, ZtMode* out, uint32_t* count, uint32_t capacity,
                                              const DisplayBandwidthRecord* record, uint32_t samm, uint32_t bivista) {
  // The check is needed here although the callee repeats it, because adapter->views is read to
  // build the call.
  if (!adapter) return STATUS_UNSUCCESSFUL;
  return ZtgmGetTargetModesForSource(adapter, adapter->views, device, arrangement, source, out, count, capacity, record,
                                     samm, bivista);
}

// *out is an input as well as the result: its refresh and size are compared before the first
// candidate is copied, so the caller must fill it beforehand.
NTSTATUS ZtgmChooseBestTargetMode(AdapterContext* adapter, const ZtMode* candidates, uint32_t count, uint32_t device,
                                  const ZtMode* source, ZtMode* out) {
  if (!candidates || !source || !out) return STATUS_UNSUCCESSFUL;
  const DeviceContext* c = adapter ? ZtgmGetDeviceContextFromDeviceType(adapter, device) : nullptr;
  const uint32_t cem = c ? c->centerExpandMode & 0xFF : 0;
  for (int pass = 0; pass < 2; ++pass) {
    // Pass 0 accepts only candidates of the source size and runs for centre/expand values 0 and 1;
    // without a device context the value is 0. Other values go straight to pass 1, which takes
    // only larger modes.
    if (pass == 0 && cem != 0 && cem != 1) continue;
    bool chose = false;
    for (uint32_t k = 0; k < count; ++k) {
      const ZtMode& m = candidates[k];
      // In pass 1 both dimensions must reach the source and their sum must exceed it, which
      // excludes the equal size already handled by pass 0.
      const bool fits = pass == 0 ? m.width == source->width && m.height == source->height
                                  : m.width >= source->width && m.height >= source->height &&
                                        m.width + m.height > source->width + source->height;
      if (!fits) continue;
      const uint32_t d = diff(out->refresh, source->refresh);
      const uint32_t shared = m.scan & source->scan;
      // A refresh within 5 of the source plus a common scan bit ends the search at once. Without a
      // common scan the candidate is kept provisionally and the loop goes on looking.
      if (diff(m.refresh, source->refresh) <= 5) {
        *out = m;
        chose = true;
        if (shared) {
          out->scan = source->scan;
          return STATUS_SUCCESS;
        }
      } else if (d >= 6 && shared) {
        *out = m, chose = true;
      } else if (d >= 6 && m.refresh < out->refresh) {
        *out = m, chose = true;
      } else if (out->width != source->width && out->height != source->height) {
        *out = m, chose = true;
        if (shared) out->scan = shared;
      }
    }
    if (chose) return STATUS_SUCCESS;
  }
  // No candidate fitted in either pass, so the first one is taken whatever its size. With a count
  // of 0, *out keeps what the caller put there and the result is still success.
  if (count) *out = candidates[0];
  return STATUS_SUCCESS;
}
