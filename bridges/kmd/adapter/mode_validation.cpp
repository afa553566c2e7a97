// Mode validation per output, the EDID-section test of a mode, and the
// refresh rates an EDID base block lists for one size.
#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "mode_list.h"
#include "ztgm_os.h"

namespace {

// ZtgmValidateMode tests these in order: 0x2 wins over the rest, without 0x4 the mode is accepted,
// and 0x8 counts only together with 0x4.
constexpr uint32_t kCapsOwnListOnly = 0x2, kCapsCheck = 0x4, kCapsAskLibrary = 0x8;
constexpr uint32_t kEdidBlockBytes = 128;
// Upper bound for one size: 8 standard timings, 4 detailed descriptors and up to 16 established
// bits. collectRefreshes writes without a bounds check, so kEstablished must not grow past 16 rows
// unless this grows too.
constexpr uint32_t kMaxEdidRefreshes = 8 + 4 + 16;

// Established timings: byte, bit, size and hertz (the two 640 x 480 bits 35.5
// and 35.4 are not reported).
struct EstablishedBit {
  uint8_t byte, bit;
  uint16_t width, height, hertz;
};
const EstablishedBit kEstablished[] = {
    {35, 7, 720, 400, 70},  {35, 6, 720, 400, 88},  {35, 3, 640, 480, 72},  {35, 2, 640, 480, 75},
    {35, 1, 800, 600, 56},  {35, 0, 800, 600, 60},  {36, 7, 800, 600, 72},  {36, 6, 800, 600, 75},
    {36, 5, 832, 624, 75},  {36, 4, 1024, 768, 87}, {36, 3, 1024, 768, 60}, {36, 2, 1024, 768, 70},
    {36, 1, 1024, 768, 75}, {36, 0, 1280, 1024, 75},
};

// Collects the refreshes of a size, unsorted, at most kMaxEdidRefreshes.
uint32_t collectRefreshes(const uint8_t* edid, uint32_t packedSize, uint32_t* out) {
  const uint32_t width = packedSize >> 16, height = packedSize & 0xFFFF;
  uint32_t n = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    // Two bytes per standard timing; 01 01 marks an unused slot. Bytes 0x81 0x80 give (129 + 31) *
    // 8 = 1280 wide, top bits 2 give 1280 * 4 / 5 = 1024 high, and low bits 0 give 60 Hz.
    const uint8_t a = edid[38 + 2 * i], b = edid[39 + 2 * i];
    if (a == 0x01 && b == 0x01) continue;
    const uint32_t w = (a + 31u) * 8u;
    uint32_t h = 0;
    switch (b >> 6) {
      case 0: h = w * 10 / 16; break;
      case 1: h = w * 3 / 4; break;
      case 2: h = w * 4 / 5; break;
      default: h = w * 9 / 16; break;
    }
    if (w == width && h == height) out[n++] = (b & 0x3Fu) + 60u;
  }
  for (uint32_t i = 0; i < 4; ++i) {
    const uint8_t* d = edid + 54 + 18 * i;
    // A zero pixel clock marks a descriptor that holds text or limits instead of a timing.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0) continue;
    const uint32_t clock = d[0] | d[1] << 8;
    const uint32_t hActive = d[2] | (d[4] >> 4) << 8, hBlank = d[3] | (d[4] & 0xFu) << 8;
    const uint32_t vActive = d[5] | (d[7] >> 4) << 8, vBlank = d[6] | (d[7] & 0xFu) << 8;
    const uint32_t hTotal = hActive + hBlank, vTotal = vActive + vBlank;
    // The clock is in 10 kHz units: 14850 with totals 2200 x 1125 gives 148500000 / 2200 / 1125 =
    // 60. Division truncates, so 59.94 Hz is listed as 59. The largest 16-bit clock times 10000
    // still fits in 32 bits.
    if (hActive == width && vActive == height && hTotal && vTotal) out[n++] = clock * 10000u / hTotal / vTotal;
  }
  for (const EstablishedBit& e : kEstablished)
    if (e.width == width && e.height == height && (edid[e.byte] >> e.bit & 1)) out[n++] = e.hertz;
  // Insertion sort; equal values stay.
  for (uint32_t i = 1; i < n; ++i) {
    const uint32_t v = out[i];
    uint32_t j = i;
    for (; j > 0 && out[j - 1] > v; --j) out[j] = out[j - 1];
    out[j] = v;
  }
  return n;
}

// Tests whether `mode` can be shown scaled from the larger `reference`. With `decided` true the
// result is final; with it false the caller goes on to its next reference.
bool scalingCheck(AdapterContext* adapter, const ZtMode* list, uint32_t count, const ZtMode& reference,
                  const ZtMode* mode, uint32_t options, uint32_t* scanBits, bool* decided) {
  *decided = false;
  if (reference.width < mode->width || reference.height < mode->height) return false;
  *decided = true;
  ZtMode probe = reference;
  probe.refresh = mode->refresh;
  // The reference's size is looked up at the requested refresh. A miss here is final, since
  // `decided` is already true.
  if (!ZtgmIsModeInList(adapter, list, count, &probe, (options & kValidateIgnoreRefresh) != 0, TRUE)) return false;
  const uint32_t shared = reference.scan & mode->scan;
  if (shared == 0 && mode->timingKind != 0) {
    *decided = false;  // the next reference mode is tried
    return false;
  }
  // With no common scan bit, which only a mode of timingKind 0 gets past, the reference's own bits
  // are reported.
  if (scanBits) *scanBits = shared ? shared : reference.scan;
  return true;
}

}  // namespace

// Returns 1 when the output can take the mode. Several accepting paths return without writing
// scanBits, so the caller must preset it.
ULONG ZtgmValidateMode(AdapterContext* adapter, const ZtMode* mode, uint32_t device, uint32_t options,
                       uint32_t* scanBits) {
  if (!mode) return 0;
  // Refresh is in hundredths of a hertz, so the limit is 150 Hz inclusive. This runs before the
  // shortcuts below, which therefore can't accept a zero size or refresh.
  if (mode->refresh > 15000 || mode->refresh == 0 || mode->width == 0 || mode->height == 0) {
    ZTG_PRINT(0, "ZtgmValidateMode: mode %d X %d X %d, refresh rate is invalid, skip it\n", mode->width, mode->height,
              mode->refresh);
    return 0;
  }
  if (adapter->largeDesktop) return 1;
  // The whole device mask must be equal; a mode carrying further device bits takes the full check.
  if (mode->devices == device) return 1;
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  // A value that is not one device stands for the CRT, whose context it got.
  const bool one = (device & kDeviceBitsAll) == device && device != 0 && (device & (device - 1)) == 0;
  const uint32_t bit = one ? device : kDevCrt;
  const uint32_t caps = c->scalingCaps;
  if (caps & kCapsOwnListOnly) return ZtgmFindDeviceMode(adapter, bit, mode, scanBits, 0, nullptr);
  if (!(caps & kCapsCheck)) return 1;
  if (!(caps & kCapsAskLibrary)) return ZtgmValidateModeByScaling(adapter, c, mode, options, scanBits);
  // Without a valid EDID the mode is accepted unasked, whereas a missing library handle rejects
  // it.
  if (c->edidValid != 1) return 1;
  if (!adapter->cbiosExtension) return 0;
  CBiosTimingSupportQuery query{};
  query.Size = sizeof(query);
  query.Device = bit;
  query.Width = mode->width;
  query.Height = mode->height;
  query.Refresh = mode->refresh;
  return CBiosIsDisplayTimingSupportedByDevice(adapter->cbiosExtension, &query) != 0 ? 1 : 0;
}

// Looks for a listed mode of the same size first, then tries scaling from the preferred mode and
// lastly from the largest.
ULONG ZtgmValidateModeByScaling(AdapterContext* adapter, DeviceContext* context, const ZtMode* mode, uint32_t options,
                                uint32_t* scanBits) {
  if (!context || !mode) return 0;
  const ZtMode* list = context->modes;
  const uint32_t count = list ? context->modeCount : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ZtMode& m = list[i];
    if (m.width != mode->width || m.height != mode->height) continue;
    if (!(options & kValidateIgnoreRefresh) && m.refresh != mode->refresh) continue;
    const uint32_t shared = m.scan & mode->scan;
    // Another record of the same size may still share a scan type, so the search goes on.
    if (shared == 0) continue;
    if (scanBits) *scanBits = shared;
    return 1;
  }
  // The context's own records (as ZtgmCopyDevicePreferredMode and
  // ZtgmGetDeviceLargestMode copy them; a record without a size is none).
  const ZtMode& preferred = context->preferredMode;
  bool decided = false;
  if (preferred.width && preferred.height) {
    const bool ok = scalingCheck(adapter, list, count, preferred, mode, options, scanBits, &decided);
    // The largest mode is consulted only when the preferred one is absent, too small, or shares no
    // scan type with a mode whose timingKind is set.
    if (decided) return ok ? 1 : 0;
  }
  const ZtMode& largest = context->largestMode;
  if (!largest.width || !largest.height) return 0;
  const bool ok = scalingCheck(adapter, list, count, largest, mode, options, scanBits, &decided);
  // An undecided largest mode means rejection, as no reference is left.
  return decided && ok ? 1 : 0;
}

ULONG bModeInSpecifiedEDIDSection(AdapterContext* adapter, uint32_t device, const ZtMode* mode, uint32_t sections,
                                  BOOLEAN ignoreRefresh) {
  if (!mode) return 0;
  if (mode->modeFlags & sections) return 1;
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (!c->modes || c->modeCount == 0) {
    ZTG_PRINT(0, "bModeInSpecifiedEDIDSection: The mode list of device 0x%x is empty!\n", device);
    return 0;
  }
  // For the LCD, a detailed mode at least as large in both directions is enough, whatever the
  // refresh or `sections`: a detailed 1920 x 1080 admits 1280 x 720.
  if (device == kDevLcd) {
    for (uint32_t i = 0; i < c->modeCount; ++i) {
      const ZtMode& m = c->modes[i];
      if ((m.modeFlags & kModeFlagDetailed) && m.width >= mode->width && m.height >= mode->height) return 1;
    }
  }
  for (uint32_t i = 0; i < c->modeCount; ++i) {
    const ZtMode& m = c->modes[i];
    if (m.width == mode->width && m.height == mode->height && (ignoreRefresh || m.refresh == mode->refresh) &&
        (m.modeFlags & sections))
      return 1;
  }
  return 0;
}

// No match is a success with 0 bytes, but ZtgmGetEdidRefreshList fails for a buffer under 4 bytes,
// so a size of 0 should not be passed on to it.
NTSTATUS ZtgmGetEdidRefreshListSize(AdapterContext*, const uint8_t* edid, uint32_t packedSize, uint32_t* bytes) {
  if (!edid || !bytes) return STATUS_UNSUCCESSFUL;
  uint32_t values[kMaxEdidRefreshes];
  *bytes = collectRefreshes(edid, packedSize, values) * 4;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmGetEdidRefreshList(AdapterContext*, const uint8_t* edid, uint32_t packedSize, uint32_t* values,
                                uint32_t bytes) {
  if (!edid || !values || bytes <= 3) return STATUS_UNSUCCESSFUL;
  uint32_t all[kMaxEdidRefreshes];
  const uint32_t n = collectRefreshes(edid, packedSize, all);
  // Never more than the caller's buffer holds.
  const uint32_t fits = bytes / 4 < n ? bytes / 4 : n;
  std::memcpy(values, all, fits * 4);
  return STATUS_SUCCESS;
}

// Appends to `values` from *valueCount on, so the caller must initialise the count and leave room
// for up to modeCount more entries.
NTSTATUS ZtgmGetModesOfResolution(AdapterContext* adapter, uint32_t, const uint8_t* edid, const ZtMode* modes,
                                  uint32_t modeCount, uint32_t packedSize, uint32_t* values, uint32_t* valueCount) {
  if (!edid || !values || !valueCount || (!modes && modeCount)) return STATUS_UNSUCCESSFUL;
  auto* list = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, kMaxEdidRefreshes * 4, ZTGM_POOL_TAG));
  if (!list) return STATUS_UNSUCCESSFUL;
  const uint32_t n = collectRefreshes(edid, packedSize, list);
  (void)adapter;
  for (uint32_t i = 0; i < modeCount; ++i) {
    const ZtMode& m = modes[i];
    if ((m.width << 16) + m.height != packedSize) continue;
    for (uint32_t k = 0; k < n; ++k) {
      // Both sides are whole hertz: a mode of 5994 becomes 59 and matches a detailed timing
      // truncated to 59.
      if (list[k] != m.refresh / 100) continue;
      values[(*valueCount)++] = list[k] | ((m.scan & kScanInterlaced) ? 0x80000000u : 0u);
      // One entry per mode record, even when the EDID lists the rate twice.
      break;
    }
  }
  ZtgmFreePoolBlock(list);
  return STATUS_SUCCESS;
}

// `query` must hold kModeQueryWords dwords, as all are cleared first. For 60 Hz the refresh
// becomes 6000000 / 1000 = 6000, or 6000000 / 1001 = 5994 when timing[19] is set.
void ZtgmTimingToModeQuery(AdapterContext*, const DeviceContext*, const uint32_t* timing, uint32_t* query) {
  if (!timing || !query) return;
  std::memset(query, 0, kModeQueryWords * sizeof(uint32_t));
  query[26] = 32;
  query[27] = timing[12];
  query[28] = timing[13];
  query[29] = timing[20] ? kScanInterlaced : 0;
  // Hertz to hundredths, on the 1000/1001 grid when the timing says so.
  query[30] = timing[21] * 100000u / (timing[19] ? 1001u : 1000u);
}
