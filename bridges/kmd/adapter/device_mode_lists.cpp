// Device mode lists: each output's list built from the video-BIOS library's
// list, its EDID timing summary, a test timing and fixed defaults; the
// preferred and largest modes; the virtual-mode tables; and the lookups the
// validation, view-list and VidPN code use.
#include <cstddef>
#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_services.h"
#include "device_context.h"
#include "display_neighbours.h"
#include "mode_list.h"
#include "packed_pixel_history.h"
#include "ztgm_os.h"

namespace {

constexpr uint32_t kOptionCrtPolling = 0x4000000;
constexpr uint32_t kCapsSpecificTiming = 0x800;
constexpr uint32_t kSmallMemoryBit = 0x400;

// True only for a nonzero value with exactly one bit, all of it inside kDeviceBitsAll. Clearing
// the lowest set bit must leave nothing: 0x4 & 0x3 is 0 and passes, while 0x6 & 0x5 is 0x4 and is
// refused.
bool oneDevice(uint32_t device) { return device != 0 && (device & kDeviceBitsAll) == device && (device & (device - 1)) == 0; }

// Null for zero, for a combination of outputs and for bits outside the known outputs, so the
// callers below refuse such an argument before touching a context.
DeviceContext* contextOf(AdapterContext* adapter, uint32_t device) {
  return oneDevice(device) ? ZtgmGetDeviceContextFromDeviceType(adapter, device) : nullptr;
}

// Clears the pointer and the count together, so readers see an empty list instead of a dangling
// one, and freeing an already emptied list does nothing.
void freeList(uint32_t* count, ZtMode** modes) {
  if (*modes) ZtgmFreePoolBlock(*modes);
  *modes = nullptr;
  *count = 0;
}

// Width travels in the upper 16 bits of packedSize and height in the lower 16: 0x04000300 gives
// 1024 x 768. The record is zeroed first, so fields not set here, such as preferred, read as 0.
void makeMode(ZtMode* m, uint32_t packedSize, uint32_t refresh, uint32_t device, uint32_t aspect, uint32_t formats,
              uint32_t flags, uint32_t scan) {
  std::memset(m, 0, sizeof(*m));
  m->width = packedSize >> 16;
  m->height = packedSize & 0xFFFF;
  m->refresh = m->libraryRefresh = refresh;
  m->devices = device;
  m->aspect = aspect;
  m->colorFormats = formats;
  m->modeFlags = flags;
  m->scan = scan;
  m->timingKind = 1;
}

// The list of a packed-pixel analogue output without EDID or configuration.
struct FixedMode {
  // The refresh is in hundredths of a hertz, as in ZtMode: 3000 is 30 Hz and 6000 is 60 Hz. The
  // rows need no order, because the list is sorted after they are copied.
  uint32_t width, height, refresh, aspect, flags;
};
const FixedMode kPackedPixelCrtModes[] = {
    {2560, 1440, 3000, 2, 0x8}, {1280, 1024, 6000, 0, 0x8}, {1600, 1200, 6000, 1, 0x8}, {1920, 1200, 6000, 0, 0x8},
    {1920, 1080, 6000, 2, 0x8}, {1680, 1050, 6000, 0, 0x8}, {1600, 900, 6000, 2, 0x8},  {1440, 900, 6000, 0, 0x8},
    {1024, 768, 6000, 1, 0x10}, {800, 600, 6000, 1, 0x4},   {640, 480, 6000, 1, 0x4},
};
constexpr uint32_t kPackedPixelCrtModeCount = sizeof(kPackedPixelCrtModes) / sizeof(kPackedPixelCrtModes[0]);

// The refresh must agree exactly in hundredths of a hertz: an item at 5994 does not match a mode
// at 6000. Slots not in use are skipped even if their numbers happen to fit.
bool itemMatches(const EdidTimingItem& item, const ZtMode& m) {
  return item.inUse != 0 && item.width == m.width && item.height == m.height && item.refresh == m.refresh;
}

}  // namespace

void ZtgmMakeMode(AdapterContext*, ZtMode* record, uint32_t packedSize, uint32_t refresh, uint32_t device,
                  uint32_t aspect, uint32_t formats, uint32_t flags, uint32_t scan) {
  makeMode(record, packedSize, refresh, device, aspect, formats, flags, scan);
}

void ZtgmMakeSpecificTimingMode(AdapterContext*, ZtMode* record, const SpecificTiming* timing, uint32_t device) {
  std::memset(record, 0, sizeof(*record));
  record->width = timing->HorWidth;
  record->height = timing->VerWidth;
  // Converts a rate in whole hertz to hundredths, with the 1001 divisor when RefreshDenominator is
  // set. A rate of 60 becomes 6000000 / 1001 = 5994, otherwise 6000000 / 1000 = 6000. Multiplying
  // before dividing keeps the fraction in integer arithmetic.
  record->refresh = timing->RefreshDenominator ? timing->RefreshRate * 100000 / 1001 : timing->RefreshRate * 100000 / 1000;
  record->libraryRefresh = record->refresh;
  record->scan = timing->IsInterlaced ? kScanInterlaced : kScanProgressive;
  record->timingKind = 1;
  record->devices = device;
  record->colorFormats = kColorAll;
  record->aspect = 1;
  record->modeFlags = kModeFlagSpecificTiming;
}

// Replaces the context's biosModes with a fresh conversion of the library's list. The old list
// goes first, so a return of 0 leaves it empty, not stale. A 1 means that a list was stored, and
// its count may still be 0. The context owns the block until the next update or
// ZtgmFreeDeviceModeLists.
ULONG ZtgmBiosUpdateDeviceModeList(AdapterContext* adapter, uint32_t device) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c) return 0;
  freeList(&c->biosModeCount, &c->biosModes);
  if (!adapter->cbiosExtension) return 0;
  uint32_t size = 0;
  if (CBiosGetDeviceModeListBufferSize(adapter->cbiosExtension, device, &size) != 0) return 0;
  // The 1024 extra bytes leave room beyond the size reported by the separate, earlier query. The
  // entry count derived later is clamped to this allocation whatever length the library returns.
  const uint32_t bytes = size + 1024;
  auto* buffer = static_cast<CBiosModeEntry*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, bytes, ZTGM_POOL_TAG));
  if (!buffer) return 0;
  std::memset(buffer, 0, bytes);
  buffer[0].Size = sizeof(CBiosModeEntry);
  uint32_t got = bytes;
  uint32_t entries = 0;
  if (CBiosGetDeviceModeList(adapter->cbiosExtension, device, buffer, &got) == 0)
    entries = (got < bytes ? got : bytes) / sizeof(CBiosModeEntry);
  ULONG ok = 0;
  auto* converted = static_cast<ZtMode*>(
      ZtgmAllocPool(ZTGM_POOL_NONPAGED, (entries + 10) * sizeof(ZtMode), ZTGM_POOL_TAG));
  if (converted) {
    std::memset(converted, 0, (entries + 10) * sizeof(ZtMode));
    const uint32_t count = ZtgmConvertCBiosModeListToZtModeList(adapter, converted, buffer, entries);
    // count x 60 + 600 bytes: ten spare records for the test timing.
    auto* list = static_cast<ZtMode*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, count * sizeof(ZtMode) + 600, ZTGM_POOL_TAG));
    if (list) {
      std::memset(list, 0, count * sizeof(ZtMode) + 600);
      std::memcpy(list, converted, count * sizeof(ZtMode));
      c->biosModes = list;
      c->biosModeCount = count;
      ok = 1;
    }
    ZtgmFreePoolBlock(converted);
  }
  ZtgmFreePoolBlock(buffer);
  return ok;
}

// Marks where each mode comes from by comparing c->modes with the three sections of the EDID
// timing table. It works on the list currently installed in the context, so that list must be set
// before the call. Returns 0 without changes when the table or the list is absent.
ULONG ZtgmSyncDeviceModeTableWithFakedEdid(AdapterContext* adapter, uint32_t device) {
  DeviceContext* c = contextOf(adapter, device);
  if (c && !c->edidTimingTable) {
    ZTG_PRINT(0, "ZtgmSyncDeviceModeTableWithFakedEdid: Device 0x%x has not pFakedEdidInfo!\n", device);
    return 0;
  }
  if (!c || c->modeCount == 0 || !c->modes) {
    ZTG_PRINT(0, "ZtgmSyncDeviceModeTableWithFakedEdid: The mode list of device 0x%x is empty!\n", device);
    return 0;
  }
  const auto* table = static_cast<const EdidTimingTable*>(c->edidTimingTable);
  for (uint32_t i = 0; i < c->modeCount; ++i) {
    ZtMode& m = c->modes[i];
    // Each section is searched on its own and the break leaves just that section's loop, so a mode
    // listed as both detailed and standard gets both flags.
    for (const EdidTimingItem& item : table->detailed)
      if (itemMatches(item, m)) {
        m.modeFlags |= kModeFlagDetailed;
        break;
      }
    for (const EdidTimingItem& item : table->standard)
      if (itemMatches(item, m)) {
        m.modeFlags |= kModeFlagStandard;
        break;
      }
    for (const EdidTimingItem& item : table->established)
      if (itemMatches(item, m)) {
        m.modeFlags |= kModeFlagEstablished;
        break;
      }
  }
  return 1;
}

namespace {

// The look-up tables a packed-pixel output's channels were given (saved in
// the monitor-selection history), one per depth; a table never read nor
// set starts as the identity. Then the channel's LUT state. The channel
// kind is the output's split-channel word: bit 0 the first (Y) channel,
// bit 1 the second (Z), 0 an output that is not split.
struct LutDepth {
  // Serves both as the depth selector for the table functions and as a bit in loadedCodes, so the
  // codes must stay distinct powers of two.
  uint32_t code;
  const char* name;
};
constexpr LutDepth kLutDepths[] = {{1, "8bpp"}, {2, "10bpp"}, {4, "12bpp"}, {8, "Color24"}, {16, "Color32"}};

// Fills the five depth tables of one channel, then its LUT state; z is 0 for the first channel and
// 1 for the second. A failed read is no error: the table keeps earlier loaded contents or becomes
// the identity, and lutEnabled changes only when the state was read.
void loadChannelLuts(AdapterContext* adapter, uint32_t device, const DeviceContext* c, uint32_t z) {
  GrayscaleOutput* o = ZtgmGrayscaleOutputOf(adapter, device, TRUE);
  if (!o) return;
  const uint32_t kind = c->splitChannels;
  const char* channel = z ? "Z channel device " : ((kind & 1) ? "Y channel device " : nullptr);
  // Affects just the message: the tables of channel 0 are loaded silently when the output is split
  // with bit 0 clear.
  const bool named = z || kind == 0 || (kind & 1);
  for (const LutDepth& d : kLutDepths) {
    uint32_t* table = ZtgmGrayscaleTable(&o->channels[z], d.code);
    if (ZtgmReadPackedPixelLut(adapter, device, z, d.code, table) == STATUS_SUCCESS) {
      o->loadedCodes[z] |= d.code;
      if (named)
        ZTG_PRINT(1, "****Get Monitor 0x%08x %s%s initialized LUT success!!\n", device, channel ? channel : "", d.name);
    } else if (!(o->loadedCodes[z] & d.code)) {
      // Reached only if this depth was never marked as loaded. Without the test, a failed read on
      // a later call would overwrite a table that is already in use.
      ZtgmFillIdentityLut(adapter, d.code, table);
    }
  }
  uint32_t state = 0;
  if (ZtgmReadPackedPixelMonitorSelectHistory(adapter, device, z, kHistoryReadLut, nullptr, nullptr, nullptr, &state) ==
      STATUS_SUCCESS) {
    ZtgmGetDeviceContextFromDeviceType(adapter, device)->lutEnabled[z] = state;
    if (!channel && kind == 0)
      ZTG_PRINT(1, "****Get Monitor 0x%08x LUT state success!!\n", device);
    else if (channel)
      ZTG_PRINT(1, "****Get Monitor 0x%08x %sinitialized LUT state success!!\n", device, channel);
  }
}

}  // namespace

// Rebuilds the output's mode list in a working block: library modes, EDID marks, filter, test
// timing or fixed list, then sort and merge. An exactly sized copy is installed at the end,
// followed by the LUTs and the largest mode. Pointers obtained earlier from ZtgmGetDeviceModeList
// are invalid after this call.
void ZtgmInitMonitorModesAndLuts(AdapterContext* adapter, uint32_t device) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c) return;
  // Evaluated once and kept, so the wait and the release at the end always pair up even if the
  // feature flags change in between. An early return added between them would leave the mutex
  // held.
  const bool locked = (adapter->featureFlags & kOptionCrtPolling) && adapter->adapterMutex;
  if (locked) KeWaitForSingleObject(adapter->adapterMutex, Executive, KernelMode, FALSE, nullptr);

  freeList(&c->modeCount, &c->modes);
  freeList(&c->supplementaryModeCount, &c->supplementaryModes);
  ZtgmBiosUpdateDeviceModeList(adapter, device);
  const SpecificTimingRecord& specific = adapter->specificTimings[c->deviceIndex & 15];
  const bool withSpecific = (c->scalingCaps & kCapsSpecificTiming) && specific.valid;
  const bool packedPixel = adapter->featureByte & kFeaturePackedPixel;
  const bool analogue = device & (kDevCrt | kDevCrt2);
  const bool noEdid = c->edidValid != 1;
  // Sized for the worst case, since later steps append without checking. With 20 library modes, a
  // test timing and an analogue output without EDID, it is 20 + 1 + 11 = 32 records.
  uint32_t capacity = c->biosModeCount + (withSpecific ? 1 : 0);
  // Without a monitor configuration, an analogue output without EDID may
  // receive the fixed list.
  if (analogue && noEdid) capacity += kPackedPixelCrtModeCount;

  ZtMode* list = capacity ? static_cast<ZtMode*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, capacity * sizeof(ZtMode),
                                                                ZTGM_POOL_TAG))
                          : nullptr;
  if (list) {
    std::memset(list, 0, capacity * sizeof(ZtMode));
    uint32_t count = c->biosModeCount;
    if (count) std::memcpy(list, c->biosModes, count * sizeof(ZtMode));
    // Installed temporarily because the EDID marking reads c->modes and c->modeCount rather than
    // taking a list. The block is freed below and replaced by the exact copy.
    c->modes = list;
    c->modeCount = count;
    if (noEdid || (device & (kDevLcd | kDevLcd2))) ZtgmSyncDeviceModeTableWithFakedEdid(adapter, device);
    // The limit is packed like a mode size, width above height. Only an analogue output without
    // EDID gets one: 2560 x 1440 with the packed-pixel feature, 1600 x 1200 without. Other outputs
    // pass 0.
    const uint32_t maxSize = analogue && noEdid ? (packedPixel ? (2560u << 16 | 1440u) : (1600u << 16 | 1200u)) : 0;
    count = ZtgmFilterInvalidModeList(adapter, list, count, maxSize);
    // Appended after the filter, so the filter cannot drop it, and before the sort, so it takes
    // its place in the order.
    if (withSpecific) ZtgmMakeSpecificTimingMode(adapter, &list[count++], &specific.timing, device);
    // Here the fixed list replaces everything gathered so far, including the test timing.
    // Resetting count to 0 makes the 11 rows start at the first record.
    if (packedPixel && analogue && noEdid) {
      std::memset(list, 0, capacity * sizeof(ZtMode));
      count = 0;
      for (const FixedMode& f : kPackedPixelCrtModes)
        makeMode(&list[count++], f.width << 16 | f.height, f.refresh, device, f.aspect, 5, f.flags, kScanProgressive);
    }
    // The order matters beyond this function: the last record is taken as the largest mode, and
    // the preferred-mode search runs from the end to meet large modes first.
    ZtgmSortModeList(adapter, list, count);
    count = ZtgmMergeDuplicateModes(adapter, list, count);
    // If nothing is left or this allocation fails, the context ends with a null list and a count
    // of 0, never with a pointer to the freed working block.
    ZtMode* exact = count ? static_cast<ZtMode*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, count * sizeof(ZtMode), ZTGM_POOL_TAG))
                          : nullptr;
    if (exact) std::memcpy(exact, list, count * sizeof(ZtMode));
    ZtgmFreePoolBlock(list);
    c->modes = exact;
    c->modeCount = exact ? count : 0;
  }
  if (packedPixel) {
    loadChannelLuts(adapter, device, c, 0);
    if (c->splitChannels & 2) loadChannelLuts(adapter, device, c, 1);
  }
  if (c->modeCount) c->largestMode = c->modes[c->modeCount - 1];
  else std::memset(&c->largestMode, 0, sizeof(c->largestMode));
  if (locked) KeReleaseMutex(adapter->adapterMutex, FALSE);
}

// Picks the preferred mode in falling priority: for HDTV the exact mode of the configured format,
// then a mode flagged preferred, then one from the detailed EDID section, then an established or
// standard one. Each loop is skipped once found is set. Run it after ZtgmInitMonitorModesAndLuts,
// whose list it searches.
void ZtgmInitDevicePreferredMode(AdapterContext* adapter, uint32_t device) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c) return;
  const ZtMode* found = nullptr;
  const ZtMode* modes = c->modes;
  const uint32_t count = modes ? c->modeCount : 0;
  if (device == kDevHdtv) {
    ULONG technology = 32;
    // The query may have written to technology before failing, so the default of 32 is set again.
    if (ZtgmRegQueryDword(adapter, reinterpret_cast<PCWSTR>(u"HDTVTechnology"), &technology) != 0) technology = 32;
    c->tvFormat = technology;
    const uint32_t size = ZtgmHdtvFormatSize(technology);
    c->nativeSize = c->defaultSize = size;
    const uint32_t refresh = technology <= 64 ? 6000 : 5000;
    for (uint32_t i = count; i-- > 0 && !found;)
      if (modes[i].width == size >> 16 && modes[i].height == (size & 0xFFFF) && modes[i].refresh == refresh)
        found = &modes[i];
  }
  for (uint32_t i = count; i-- > 0 && !found;)
    if (modes[i].preferred == 1) found = &modes[i];
  for (uint32_t i = count; i-- > 0 && !found;)
    if (bModeInSpecifiedEDIDSection(adapter, device, &modes[i], kEdidSectionDetailed, FALSE)) found = &modes[i];
  for (uint32_t i = count; i-- > 0 && !found;)
    if (bModeInSpecifiedEDIDSection(adapter, device, &modes[i], kEdidSectionEstablishedOrStandard, FALSE))
      found = &modes[i];
  ZtMode preferred{};
  if (found) {
    preferred = *found;
  } else {
    preferred.width = 800, preferred.height = 600, preferred.refresh = preferred.libraryRefresh = 6000;
    preferred.scan = kScanProgressive;
    // With no match, 800 x 600 at 60 Hz stands unless this packed-pixel output has a known monitor
    // configuration and at least one mode. Then the size and refresh of the last mode in the list
    // are used.
    if ((adapter->featureByte & kFeaturePackedPixel) && count && c->monitorConfigName[0] &&
        ZtgmFindMonitorConfigByName(adapter, reinterpret_cast<const char*>(c->monitorConfigName))) {
      preferred.width = modes[count - 1].width;
      preferred.height = modes[count - 1].height;
      preferred.refresh = modes[count - 1].refresh;
    }
  }
  preferred.bytesPerPixel = 4;
  c->preferredMode = preferred;
  // A fallback does not overwrite a native size that is already known, such as the HDTV format
  // size set above; a mode really found does. For 1920 x 1080 the packed value is 0x07800438.
  if (found || c->nativeSize == 0) c->nativeSize = c->defaultSize = preferred.width << 16 | preferred.height;
  c->refreshRate = preferred.refresh;
}

// Hands out the context's own array, not a copy. Callers must not free it and must not keep it
// across a rebuild of the list.
NTSTATUS ZtgmGetDeviceModeList(AdapterContext* adapter, uint32_t device, ZtMode** modes, uint32_t* count) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c || !c->modes || c->modeCount == 0) return STATUS_UNSUCCESSFUL;
  if (modes) *modes = c->modes;
  if (count) *count = c->modeCount;
  return STATUS_SUCCESS;
}

BOOLEAN ZtgmGetDeviceModeSummaries(AdapterContext* adapter, uint32_t device, ZtgmModeSummary* out, uint32_t capacity,
                                   uint32_t* count) {
  ZtMode* modes = nullptr;
  uint32_t n = 0;
  if (!out || !count || ZtgmGetDeviceModeList(adapter, device, &modes, &n) != STATUS_SUCCESS) return FALSE;
  // The last records (the largest) matter to the preferred-mode choice.
  const uint32_t first = n > capacity ? n - capacity : 0;
  *count = n - first;
  // With 50 modes and room for 32, first is 18 and records 18 to 49 go to positions 0 to 31.
  for (uint32_t i = first; i < n; ++i)
    out[i - first] = {modes[i].width, modes[i].height, modes[i].refresh, modes[i].preferred};
  return TRUE;
}

// The record is copied to out even when the result is a failure, which happens when its width or
// height is 0.
NTSTATUS ZtgmCopyDevicePreferredMode(AdapterContext* adapter, uint32_t device, ZtMode* out) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c || !out) return STATUS_UNSUCCESSFUL;
  *out = c->preferredMode;
  return out->width && out->height ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS ZtgmGetDeviceLargestMode(AdapterContext* adapter, uint32_t device, ZtMode* out) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c || !out) return STATUS_UNSUCCESSFUL;
  *out = c->largestMode;
  return out->width && out->height ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// Walks the sorted list and stops at the first mode beyond either limit. With 640 x 480, 800 x 600
// and 1024 x 768 and a limit of 900 x 700, it returns index 1. Index 0 is also the result when the
// first mode already exceeds the limit, so callers needing a strict fit must compare the size.
NTSTATUS ZtgmFindLargestModeWithin(AdapterContext* adapter, uint32_t device, uint32_t maxWidth, uint32_t maxHeight,
                                   ZtMode* out, uint32_t* index) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c || !out || !c->modes || c->modeCount == 0) return STATUS_UNSUCCESSFUL;
  uint32_t at = 0;
  for (uint32_t i = 0; i < c->modeCount && c->modes[i].width <= maxWidth && c->modes[i].height <= maxHeight; ++i)
    at = i;
  *out = c->modes[at];
  if (index) *index = at;
  return out->width && out->height ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// Returns the first mode of equal size. Option 0x1 ignores the refresh and option 0x2 ignores the
// scan type. In the latter case scanBits is not written, so the caller must set it beforehand.
ULONG ZtgmFindDeviceMode(AdapterContext* adapter, uint32_t device, const ZtMode* mode, uint32_t* scanBits,
                         uint32_t options, uint32_t* index) {
  DeviceContext* c = contextOf(adapter, device);
  if (!c || !mode || !c->modes) return 0;
  for (uint32_t i = 0; i < c->modeCount; ++i) {
    const ZtMode& m = c->modes[i];
    if (m.width != mode->width || m.height != mode->height) continue;
    if (!(options & 0x1) && m.refresh != mode->refresh) continue;
    const uint32_t shared = m.scan & mode->scan;
    if (!(options & 0x2) && shared == 0) continue;
    if (scanBits && !(options & 0x2)) *scanBits = shared;
    if (index) *index = i;
    return 1;
  }
  return 0;
}

uint32_t ZtgmFindModeRefreshRate(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height,
                                 uint32_t hertz, uint32_t scanFlags) {
  DeviceContext* c = contextOf(adapter, device);
  if (c && c->modes) {
    const uint32_t scan = (scanFlags & 0x2) ? kScanInterlaced : kScanProgressive;
    for (uint32_t i = 0; i < c->modeCount; ++i) {
      const ZtMode& m = c->modes[i];
      if (m.width == width && m.height == height && (m.scan & scan) && m.refresh / 100 == hertz) return m.refresh;
    }
    for (uint32_t i = c->modeCount; i-- > 0;) {
      const ZtMode& m = c->modes[i];
      if (m.width == width && m.height == height && (m.refresh + 50) / 100 == hertz) return m.refresh;
    }
  }
  return hertz * 100;
}

ULONG ZtgmIsSizeInSupplementaryList(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height) {
  DeviceContext* c = contextOf(adapter, device);
  return c ? ZtgmIsSizeInModeList(c->supplementaryModes, c->supplementaryModeCount, width, height) : 0;
}

// An output without a valid EDID yields zeros and still STATUS_SUCCESS, so callers must look at
// the contents to tell whether an EDID was present.
NTSTATUS ZtgmCopyDeviceEdid(AdapterContext* adapter, uint32_t device, void* buffer, uint32_t length) {
  if (!buffer || device == 0 || length > kDeviceEdidBytes) return STATUS_UNSUCCESSFUL;
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (c->edidValid == 1) std::memcpy(buffer, c->edid, length);
  else std::memset(buffer, 0, length);
  return STATUS_SUCCESS;
}

ULONG ZtgmSetSmallMemoryFlag(AdapterContext* adapter) {
  // The bound is 32 MB inclusive: an adapter with exactly 0x2000000 bytes gets the bit.
  if (adapter->videoMemorySize <= 0x2000000u) adapter->modeStateWord |= kSmallMemoryBit;
  else adapter->modeStateWord &= ~kSmallMemoryBit;
  return 1;
}

ULONG ZtgmReadVirtualModeTables(AdapterContext* adapter) {
  for (uint32_t index = 0; index < kDeviceContextCount; ++index) {
    const uint32_t bit = ZtgmDeviceIndexToDeviceBit(index);
    if (!(adapter->supportedDeviceMask & bit)) continue;
    DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, bit);
    std::memset(c->virtualModeTable, 0, sizeof(c->virtualModeTable));
    WCHAR name[64] = {};
    ZtgmStringCatW(name, sizeof(name), reinterpret_cast<PCWSTR>(u"VirtualModeTBL"));
    ZtgmBuildDeviceValueName(adapter, c, name, 64);
    ULONG length = 0;
    // Clears whatever a failed query may have left. A zero first entry is what
    // ZtgmBuildVirtualModes takes as no table.
    if (ZtgmRegQueryBuffer(adapter, name, REG_BINARY, c->virtualModeTable, sizeof(c->virtualModeTable), &length) != 0)
      std::memset(c->virtualModeTable, 0, sizeof(c->virtualModeTable));
  }
  return 1;
}

// Turns the registry table of the output into mode records. The new array belongs to the context,
// and out merely borrows it. Success with a null out means that the output has no virtual modes or
// is not of a kind that supports them.
NTSTATUS ZtgmBuildVirtualModes(AdapterContext* adapter, uint32_t device, const ZtMode* existing, uint32_t existingCount,
                               ZtMode** out, uint32_t* outCount) {
  if (out) *out = nullptr;
  if (outCount) *outCount = 0;
  constexpr uint32_t kWithVirtual = kDevCrt | kDevLcd | kDevHdmi1 | kDevHdmi2 | kDevHdmi3 | kDevHdmi4;
  if (!oneDevice(device) || !(device & kWithVirtual)) return STATUS_SUCCESS;
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  uint32_t entries[8][2];
  std::memcpy(entries, c->virtualModeTable, sizeof(entries));
  if (entries[0][0] == 0) return STATUS_SUCCESS;
  auto* modes = static_cast<ZtMode*>(ZtgmAllocPool(ZTGM_POOL_PAGED, 8 * sizeof(ZtMode), ZTGM_POOL_TAG));
  if (!modes) return STATUS_UNSUCCESSFUL;
  std::memset(modes, 0, 8 * sizeof(ZtMode));
  const ZtMode& preferred = c->preferredMode;
  uint32_t n = 0;
  for (const auto& e : entries) {
    const uint32_t w = e[0] >> 16, h = e[0] & 0xFFFF, hz = e[1] & 0xFFFF;
    // The first unusable entry ends the table, so valid entries after a gap are not read. The
    // entry's refresh is only checked here; the mode itself takes the refresh of the preferred
    // mode.
    if (w == 0 || h == 0 || hz == 0 || w > 2048 || h > 2048 || hz > 123) break;
    // Skips sizes the real list already offers and sizes repeated within the table, so each size
    // is added once.
    if (ZtgmIsSizeInModeList(existing, existingCount, w, h) || ZtgmIsSizeInModeList(modes, n, w, h)) continue;
    ZtMode& m = modes[n++];
    m.width = w, m.height = h;
    m.refresh = preferred.refresh;
    m.scan = preferred.scan;
    m.colorFormats = preferred.colorFormats;
  }
  // The old list is released only now, after the new one is complete, so a failed allocation above
  // leaves it in place.
  freeList(&c->virtualModeCount, &c->virtualModes);
  c->virtualModes = modes;
  c->virtualModeCount = n;
  if (out) *out = modes;
  if (outCount) *outCount = n;
  return STATUS_SUCCESS;
}

// Frees the four lists of every context. The preferred and largest modes are copies by value and
// remain readable afterwards.
void ZtgmFreeDeviceModeLists(AdapterContext* adapter) {
  for (DeviceContext& c : adapter->deviceContexts) {
    freeList(&c.modeCount, &c.modes);
    freeList(&c.supplementaryModeCount, &c.supplementaryModes);
    freeList(&c.biosModeCount, &c.biosModes);
    freeList(&c.virtualModeCount, &c.virtualModes);
  }
}

namespace {
const struct {
  uint32_t bit;
  const char16_t* name;
} kFakedEdidNames[] = {{kDevCrt, u"CRTEDID"},     {kDevCrt2, u"CRT2EDID"},   {kDevDvi, u"DVIEDID"},
                       {kDevDvi2, u"DVI2EDID"},   {kDevDvi3, u"DVI3EDID"},   {kDevDvi4, u"DVI4EDID"},
                       {kDevHdmi1, u"HDMI1EDID"}, {kDevHdmi2, u"HDMI2EDID"}, {kDevHdmi3, u"HDMI3EDID"},
                       {kDevHdmi4, u"HDMI4EDID"}, {kDevDp5, u"DP5EDID"},     {kDevDp6, u"DP6EDID"}};
constexpr uint32_t kFakedEdidValueBytes = 512;
constexpr uint32_t kFakedEdidMinimum = 128;
}  // namespace

// The result is an NTSTATUS in a ULONG, so 0 means success, unlike the functions above that return
// 1. Outputs missing from the name table fail before the registry is opened. The key handle and
// the value block are released on every path that obtained them.
ULONG ZtgmReadFakedEdid(AdapterContext*, uint32_t device, UCHAR* buffer, ULONG length) {
  const char16_t* valueName = nullptr;
  for (const auto& n : kFakedEdidNames)
    if (n.bit == device) valueName = n.name;
  // The value buffer holds 512 bytes of data: a longer request cannot be met.
  if (!valueName || !buffer || length == 0 || length > kFakedEdidValueBytes) return STATUS_UNSUCCESSFUL;
  static const char16_t kKey[] = u"\\Registry\\Machine\\Software\\Zt\\FakedEDID";
  UNICODE_STRING keyName;
  keyName.Buffer = reinterpret_cast<PWSTR>(const_cast<char16_t*>(kKey));
  // UNICODE_STRING lengths are in bytes and leave out the terminator, hence the minus one before
  // doubling.
  keyName.Length = keyName.MaximumLength = static_cast<USHORT>((sizeof(kKey) / 2 - 1) * 2);
  OBJECT_ATTRIBUTES attributes;
  ZtgmInitObjectAttributes(&attributes, &keyName);
  HANDLE key = nullptr;
  if (ZwOpenKey(&key, KEY_READ, &attributes) != STATUS_SUCCESS) return STATUS_UNSUCCESSFUL;
  const ULONG infoBytes = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data) + kFakedEdidValueBytes;
  auto* info = static_cast<KEY_VALUE_PARTIAL_INFORMATION*>(ZtgmAllocPool(ZTGM_POOL_PAGED, infoBytes, ZTGM_POOL_TAG));
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  if (info) {
    UNICODE_STRING name;
    size_t chars = 0;
    while (valueName[chars]) ++chars;
    name.Buffer = reinterpret_cast<PWSTR>(const_cast<char16_t*>(valueName));
    name.Length = name.MaximumLength = static_cast<USHORT>(chars * 2);
    ULONG got = 0;
    if (ZtgmQueryValueKey(key, &name, KeyValuePartialInformation, info, infoBytes, &got) == STATUS_SUCCESS &&
        info->DataLength >= kFakedEdidMinimum && info->DataLength <= kFakedEdidValueBytes) {
      // What the value holds; the rest of a longer request is zero.
      const uint32_t copy = info->DataLength < length ? info->DataLength : length;
      // A stored value of 128 bytes and a request of 256 give 128 copied bytes followed by 128
      // zeros; a request shorter than the value gets only its beginning.
      std::memcpy(buffer, info->Data, copy);
      if (copy < length) std::memset(buffer + copy, 0, length - copy);
      status = STATUS_SUCCESS;
    }
    ZtgmFreePoolBlock(info);
  }
  ZwClose(key);
  return static_cast<ULONG>(status);
}
