// Mode records and the adapter mode list: the conversion of the video-BIOS
// library's 44-byte entries, the list built once at start, the filter, the
// order and the duplicate merge that every list builder applies, and the
// searches the other mode code shares.
#include "mode_list.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "ztgm_os.h"

namespace {

constexpr uint16_t kSubsystemVendorPanelPatch = 0x1B35;

uint32_t refreshDistance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Closes up the array over record i and zeroes the freed last slot.
void removeAt(ZtMode* modes, uint32_t* count, uint32_t i) {
  if (i + 1 < *count) std::memmove(&modes[i], &modes[i + 1], (*count - i - 1) * sizeof(ZtMode));
  std::memset(&modes[*count - 1], 0, sizeof(ZtMode));
  --*count;
}

// The survivor of a merge takes both format and scan sets and the custom
// size the removed record carried.
void absorb(ZtMode* survivor, const ZtMode* removed) {
  survivor->colorFormats |= removed->colorFormats;
  survivor->scan |= removed->scan;
  if (removed->customWidth != 0) {
    survivor->customWidth = removed->customWidth;
    survivor->customHeight = removed->customHeight;
  }
}

}  // namespace

uint32_t ZtgmConvertCBiosModeListToZtModeList(AdapterContext* adapter, ZtMode* out, const CBiosModeEntry* entries,
                                              uint32_t count) {
  if (!out || !entries) return 0;
  const bool landscape = (adapter->featureByte & kFeaturePackedPixel) && adapter->boardClass == 2;
  for (uint32_t i = 0; i < count; ++i) {
    const CBiosModeEntry& e = entries[i];
    ZtMode& m = out[i];
    std::memset(&m, 0, sizeof(m));
    m.width = e.Width;
    m.height = e.Height;
    if (landscape && m.width < m.height) {
      m.width = e.Height;
      m.height = e.Width;
    }
    m.scan = e.Scan != 0 ? e.Scan : kScanProgressive;
    m.timingKind = e.TimingKind;
    m.devices = e.Devices;
    m.colorFormats = e.ColorFormats;
    m.aspect = e.Aspect;
    m.preferred = e.Preferred;
    m.modeFlags = e.ModeFlags;
    m.refresh = e.Refresh;
    m.libraryRefresh = e.Refresh;
    if (adapter->subsystemVendorId == kSubsystemVendorPanelPatch && (e.Devices & 0x2) && e.Refresh != 6000 &&
        e.Refresh > 5900 && e.Refresh < 6200) {
      ZTG_PRINT(0, "ZtgmConvertCBiosModeListToZtModeList: XQJ panel, patch refresh %d => %d\n", e.Refresh, 60);
      m.refresh = 6000;
    }
  }
  return count;
}

ULONG ZtgmInitAdapterSupportedModeList(AdapterContext* adapter) {
  adapter->largeDesktop = 0;
  ULONG large = 0;
  if (ZtgmRegQueryDword(adapter, reinterpret_cast<PCWSTR>(u"ZTGDW_LargeDesktop"), &large) == 0) {
    adapter->largeDesktop = static_cast<uint8_t>(large);
    ZTG_PRINT(0, "ZtgmInitAdapterSupportedModeList: support LargeDesktop 4K mode from registry !!!!\n");
  }
  ZtgmFreeAdapterModeList(adapter);
  if (!adapter->cbiosExtension) return 1;

  uint32_t size = 0;
  if (CBiosGetAdapterModeListBufferSize(adapter->cbiosExtension, &size) != 0) size = 0;
  const uint32_t count = size / sizeof(CBiosModeEntry);
  if (count == 0) return 1;
  auto* buffer = static_cast<CBiosModeEntry*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, size, ZTGM_POOL_TAG));
  auto* modes = static_cast<ZtMode*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, count * sizeof(ZtMode), ZTGM_POOL_TAG));
  if (!buffer || !modes) {
    if (buffer) ZtgmFreePoolBlock(buffer);
    if (modes) ZtgmFreePoolBlock(modes);
    return 1;
  }
  std::memset(buffer, 0, size);
  std::memset(modes, 0, count * sizeof(ZtMode));
  buffer[0].Size = sizeof(CBiosModeEntry);
  uint32_t got = size;
  uint32_t converted = 0;
  // Only what the library wrote is converted; a failed call leaves the list
  // empty rather than listing the zeroed buffer.
  if (CBiosGetAdapterModeList(adapter->cbiosExtension, buffer, &got) == 0) {
    const uint32_t filled = (got < size ? got : size) / sizeof(CBiosModeEntry);
    converted = ZtgmConvertCBiosModeListToZtModeList(adapter, modes, buffer, filled);
  }
  ZtgmFreePoolBlock(buffer);
  adapter->adapterModes.modes = modes;
  adapter->adapterModes.count = ZtgmFilterInvalidModeList(adapter, modes, converted, 0);
  return 1;
}

void ZtgmFreeAdapterModeList(AdapterContext* adapter) {
  if (adapter->adapterModes.modes) ZtgmFreePoolBlock(adapter->adapterModes.modes);
  adapter->adapterModes.modes = nullptr;
  adapter->adapterModes.count = 0;
}

uint32_t ZtgmFilterInvalidModeList(AdapterContext* adapter, ZtMode* modes, uint32_t count, uint32_t maxSize) {
  if (!modes) return 0;
  const uint32_t maxWidth = maxSize >> 16, maxHeight = maxSize & 0xFFFF;
  uint32_t i = 0;
  while (i < count) {
    ZtMode& m = modes[i];
    bool remove = m.refresh > 15000 || m.refresh == 0 || m.width == 0 || m.height == 0;
    if (m.width == 640 && m.height == 400) remove = true;
    if (adapter->surroundingViewOn) {
      const uint32_t views = adapter->surroundingViewCount ? adapter->surroundingViewCount : 1;
      if (m.width > 8191 / views) remove = true;
    } else if (maxSize != 0 && (m.width > maxWidth || m.height > maxHeight)) {
      remove = true;
    }
    if (m.width == 1920 && m.height == 1080 && m.devices == 0x8 && !(adapter->tvControlStateWord & 0x20000000u)) {
      m.scan &= ~kScanProgressive;
      ZTG_PRINT(0, "ZtgmFilterInvalidModeList filtered 1080p in HDTV!\n");
    }
    if (remove) removeAt(modes, &count, i);
    else ++i;
  }
  return count;
}

int ZtgmCompareModes(AdapterContext*, const ZtMode* modes, uint32_t i, uint32_t j) {
  const ZtMode& a = modes[i];
  const ZtMode& b = modes[j];
  if (a.width != b.width) return a.width < b.width ? -1 : 1;
  if (a.height != b.height) return a.height < b.height ? -1 : 1;
  if (refreshDistance(a.refresh, b.refresh) <= 5) return 0;
  return a.refresh < b.refresh ? -1 : 1;
}

ULONG ZtgmSwapModes(AdapterContext*, ZtMode* modes, uint32_t i, uint32_t j) {
  if (i == j) return 0;
  const ZtMode t = modes[i];
  modes[i] = modes[j];
  modes[j] = t;
  return 1;
}

ULONG ZtgmSortModeList(AdapterContext* adapter, ZtMode* modes, uint32_t count) {
  if (!modes) return 1;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t smallest = i;
    for (uint32_t j = i + 1; j < count; ++j)
      if (ZtgmCompareModes(adapter, modes, j, smallest) < 0) smallest = j;
    ZtgmSwapModes(adapter, modes, i, smallest);
  }
  return 1;
}

uint32_t ZtgmMergeDuplicateModes(AdapterContext* adapter, ZtMode* modes, uint32_t count) {
  if (!modes) return 0;
  uint32_t i = 0;
  while (i < count) {
    bool removed = false;
    bool marked = false;
    uint32_t mark = 0;
    for (uint32_t j = i + 1; j < count; ++j) {
      ZtMode& a = modes[i];
      ZtMode& b = modes[j];
      if (ZtgmCompareModes(adapter, modes, i, j) == 0) {
        uint32_t loser;
        bool merge = true;
        if (a.timingKind == b.timingKind) {
          if (a.modeFlags & kModeFlagSpecificTiming) loser = j, merge = false;
          else if (b.modeFlags & kModeFlagSpecificTiming) loser = i, merge = false;
          else loser = a.libraryRefresh > b.libraryRefresh ? i : j;
        } else {
          loser = (b.timingKind & 1) ? i : j;
        }
        if (merge) absorb(loser == i ? &b : &a, loser == i ? &a : &b);
        removeAt(modes, &count, loser);
        removed = true;
        break;
      }
      if (a.width == b.width && a.height == b.height && (a.refresh + 50) / 100 == 85 &&
          (b.refresh + 50) / 100 == 85) {
        mark = a.refresh > b.refresh ? i : j;
        marked = true;
      }
    }
    if (removed) continue;
    if (marked) {
      removeAt(modes, &count, mark);
      continue;
    }
    ++i;
  }
  return count;
}

void ZtgmSwapModeSizeForRotation(ZtMode* mode) {
  if (mode->rotation != 2 && mode->rotation != 4) return;
  const uint32_t w = mode->width;
  mode->width = mode->height;
  mode->height = w;
}

ULONG ZtgmIsSizeInModeList(const ZtMode* modes, uint32_t count, uint32_t width, uint32_t height) {
  if (!modes) return 0;
  for (uint32_t i = 0; i < count; ++i)
    if (modes[i].width == width && modes[i].height == height) return 1;
  return 0;
}

ZtMode* ZtgmFindModesOfSize(ZtMode* modes, uint32_t count, uint32_t width, uint32_t height, uint32_t* runLength) {
  if (runLength) *runLength = 0;
  if (!modes) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (modes[i].width != width || modes[i].height != height) continue;
    uint32_t n = 1;
    while (i + n < count && modes[i + n].width == width && modes[i + n].height == height) ++n;
    if (runLength) *runLength = n;
    return &modes[i];
  }
  return nullptr;
}

ZtMode* ZtgmFindMatchingMode(ZtMode* modes, uint32_t count, const ZtMode* mode) {
  if (!modes || !mode) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const ZtMode& m = modes[i];
    if (m.width == mode->width && m.height == mode->height && refreshDistance(m.refresh, mode->refresh) <= 5 &&
        (m.scan & mode->scan) != 0)
      return &modes[i];
  }
  return nullptr;
}

ULONG ZtgmIsModeInList(AdapterContext*, const ZtMode* modes, uint32_t count, const ZtMode* mode, BOOLEAN ignoreRefresh,
                       BOOLEAN ignoreScan) {
  if (!modes || !mode) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ZtMode& m = modes[i];
    if (m.width != mode->width || m.height != mode->height) continue;
    if (ignoreRefresh) return 1;
    if (refreshDistance(m.refresh, mode->refresh) < 6 && (ignoreScan || (m.scan & mode->scan) != 0)) return 1;
  }
  return 0;
}

ULONG ZtgmCopyModes(AdapterContext*, ZtMode* target, const ZtMode* source, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) target[i] = source[i];
  return 1;
}

void ZtgmSpanModeWidths(AdapterContext* adapter, ZtMode* modes, uint32_t count) {
  if (!modes || !adapter->surroundingViewOn || !adapter->primaryAdapter || adapter->regeneratingChainedList) return;
  for (uint32_t i = 0; i < count; ++i) modes[i].width *= adapter->surroundingViewCount;
}
