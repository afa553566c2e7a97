// The boot-time choice of outputs: the first-boot marker, the three-slot
// device history of packed-pixel adapters and its check at boot, the boot
// preference and selection rules, the device the firmware keeps lit, and
// the primary device of a set.
#include <initializer_list>

#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "device_detection.h"
#include "display_neighbours.h"
#include "mode_history.h"

namespace {

constexpr uint32_t kDockingNameLimit = 50;
constexpr uint32_t kValueNameChars = 64;

bool packedPixel(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }
bool single(uint32_t set) { return set && !(set & (set - 1)); }
bool splitCapable(const AdapterContext* adapter, uint32_t bit) { return bit && (adapter->packedPixelDeviceMask & bit); }

uint32_t channelsOf(AdapterContext* adapter, uint32_t bit) {
  return splitCapable(adapter, bit) ? ZtgmGetDeviceContextFromDeviceType(adapter, bit)->splitChannels & 3 : 0;
}
bool usesBoth(AdapterContext* adapter, uint32_t bit) { return splitCapable(adapter, bit) && channelsOf(adapter, bit) == 3; }
bool isConnected(const AdapterContext* adapter, uint32_t bit) { return bit && (adapter->connectedDevices & bit); }

uint32_t pick(AdapterContext* adapter, uint32_t set, uint32_t excluded) {
  return ZtgmPickDeviceByPriority(adapter, set, excluded);
}

// A DWORD under the adapter's key; `fallback` when absent.
uint32_t readValue(AdapterContext* adapter, PCWSTR name, uint32_t fallback, bool docking) {
  WCHAR buffer[kValueNameChars];
  ZtgmStringCopyW(buffer, sizeof(buffer), name);
  if (docking) ZtgmApplyDockingPrefix(adapter, buffer, kValueNameChars);
  ULONG value = fallback;
  return ZtgmRegQueryDword(adapter, buffer, &value) == 0 ? value : fallback;
}

NTSTATUS writeValue(AdapterContext* adapter, PCWSTR name, uint32_t value, bool docking) {
  WCHAR buffer[kValueNameChars];
  ZtgmStringCopyW(buffer, sizeof(buffer), name);
  if (docking) ZtgmApplyDockingPrefix(adapter, buffer, kValueNameChars);
  ULONG data = value;
  return ZtgmRegSetValue(adapter, buffer, &data, sizeof(data));
}

bool embedded(AdapterContext* adapter) { return readValue(adapter, ZT_WSTR("ForEmbeddedCustomer"), 0, false) != 0; }

void historyName(PWSTR buffer, uint32_t slot) {
  ZtgmStringPrintfW(buffer, kValueNameChars * sizeof(WCHAR), ZT_WSTR("DeviceOld%xInfo"), slot);
}

void setRecord(DeviceHistoryRecord* r, AdapterContext* adapter, uint32_t device, uint32_t location, uint32_t connected,
               bool withId) {
  RtlZeroMemory(r, sizeof(*r));
  r->device = device ? device : kDevCrt;
  r->location = location;
  r->connected = connected;
  if (withId && device) {
    const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
    for (uint32_t i = 0; i < sizeof(c->monitorId) && c->monitorId[i]; ++i) r->monitorId[i] = c->monitorId[i];
  }
}

void storeSlot(AdapterContext* adapter, uint32_t slot, const DeviceHistoryRecord& record) {
  adapter->deviceHistory[slot] = record;
  adapter->deviceHistoryCopy[slot] = record;
}

void zeroHistory(AdapterContext* adapter) {
  RtlZeroMemory(adapter->deviceHistory, sizeof(adapter->deviceHistory));
  RtlZeroMemory(adapter->deviceHistoryCopy, sizeof(adapter->deviceHistoryCopy));
}

void buildFromCurrent(DeviceHistoryRecord* r, AdapterContext* adapter, uint32_t slot) {
  const uint32_t s = packedPixel(adapter) ? adapter->connectedDevices : adapter->currentDevices;
  uint32_t device = 0, location = 0, connected = 0;
  if (slot == 0) {
    device = pick(adapter, s, 0);
    connected = isConnected(adapter, device) ? 1 : 0;
    location = usesBoth(adapter, device) ? 1 : channelsOf(adapter, device);
  } else if (slot == 1) {
    const uint32_t d0 = pick(adapter, s, 0);
    uint32_t u = d0;
    if (usesBoth(adapter, d0)) {
      u = 0;
      location = 2;
    }
    const uint32_t d1 = pick(adapter, s, u);
    if (isConnected(adapter, d1)) {
      connected = 1;
      device = d1;
      if (!splitCapable(adapter, d0) && splitCapable(adapter, d1)) {
        const uint32_t ch = channelsOf(adapter, d1);
        location = ch == 3 ? 1 : ch;
      }
      if (d0 == d1 && usesBoth(adapter, d1)) location = 2;
    } else {
      device = u;
    }
  } else {
    uint32_t d0 = pick(adapter, s, 0);
    if (usesBoth(adapter, d0)) d0 = 0;
    uint32_t d1 = pick(adapter, s, d0);
    if (d1 != d0 && usesBoth(adapter, d1)) {
      d1 = 0;
      location = 2;
    }
    if (single(d0 | d1)) {
      const uint32_t d2 = pick(adapter, s, d0 | d1);
      device = d2;
      connected = isConnected(adapter, d2) ? 1 : 0;
    } else {
      device = (d0 | d1) & ~d1;
    }
  }
  setRecord(r, adapter, device, location, connected, false);
}

bool locationInUse(AdapterContext* adapter, uint32_t device, uint32_t location) {
  return (location == 1 || location == 2) && (channelsOf(adapter, device) & location);
}

void buildFromHistory(DeviceHistoryRecord* r, AdapterContext* adapter, uint32_t slot) {
  const DeviceHistoryRecord* h = adapter->deviceHistoryCopy;
  const DeviceHistoryRecord& own = h[slot];
  // 1. The slot's own device is still there.
  if (isConnected(adapter, own.device) && own.connected) {
    if (!splitCapable(adapter, own.device)) return setRecord(r, adapter, own.device, 0, 1, true);
    if (locationInUse(adapter, own.device, own.location))
      return setRecord(r, adapter, own.device, own.location, 1, true);
  }
  // 2. What the two other slots hold.
  uint32_t others[2];
  for (uint32_t i = 0, k = 0; i < kHistorySlots; ++i)
    if (i != slot) others[k++] = i;
  uint32_t excluded = 0;
  for (uint32_t k = 0; k < 2; ++k) {
    const DeviceHistoryRecord& o = h[others[k]];
    if (!o.connected) continue;
    if (!splitCapable(adapter, o.device)) {
      excluded |= o.device;
    } else if (usesBoth(adapter, o.device)) {
      const DeviceHistoryRecord& first = h[others[0]];
      if (k == 1 && first.device == o.device && first.location + o.location == 3) excluded |= o.device;
    } else if (locationInUse(adapter, o.device, o.location)) {
      excluded |= o.device;
    }
  }
  // 3. Another device for the slot.
  uint32_t d = 0;
  if (ZtgmCountDeviceBits(excluded) <= 1) {
    uint32_t s = adapter->connectedDevices;
    if (!packedPixel(adapter) && ZtgmCountDeviceBits(excluded) <= ZtgmCountDeviceBits(adapter->currentDevices))
      s = adapter->currentDevices;
    d = pick(adapter, s, excluded);
    if (d) {
      if (!splitCapable(adapter, d)) return setRecord(r, adapter, d, 0, 1, true);
      const uint32_t ch = channelsOf(adapter, d);
      uint32_t location = 0;
      bool fromSlot = false;
      for (uint32_t k = 0; k < 2 && !fromSlot; ++k) {
        const DeviceHistoryRecord& o = h[others[k]];
        if (o.device != d || !o.connected) continue;
        fromSlot = true;
        location = (o.location == 2 && (ch & 1)) ? 1 : (ch & 2) ? 2 : 0;
      }
      if (!fromSlot) location = (ch & 1) ? 1 : (ch & 2) ? 2 : 0;
      return location ? setRecord(r, adapter, d, location, 1, true) : setRecord(r, adapter, d, 0, 0, false);
    }
  }
  // 4. A device another slot still has, else what step 3 found.
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t device = h[others[k]].device;
    if (isConnected(adapter, device)) return setRecord(r, adapter, device, 0, 0, false);
  }
  setRecord(r, adapter, d, 0, 0, false);
}

bool sameSlot(const DeviceHistoryRecord& a, const DeviceHistoryRecord& b) {
  return a.device == b.device && a.location == b.location && a.connected == b.connected;
}

bool sameId(const DeviceHistoryRecord& a, const DeviceHistoryRecord& b) {
  for (uint32_t i = 0; i < sizeof(a.monitorId); ++i) {
    if (a.monitorId[i] != b.monitorId[i]) return false;
    if (!a.monitorId[i]) break;
  }
  return true;
}

bool sameWords(const DeviceHistoryRecord& a, const DeviceHistoryRecord& b) {
  return sameSlot(a, b) && RtlCompareMemory(a.monitorId, b.monitorId, sizeof(a.monitorId)) == sizeof(a.monitorId);
}

void printRecord(const DeviceHistoryRecord& r) {
  char id[sizeof(r.monitorId) + 1] = {};
  RtlCopyMemory(id, r.monitorId, sizeof(r.monitorId));
  ZTG_PRINT(0, "        Device combo type 0x%04x \n", r.device);
  ZTG_PRINT(0, "        Device location %d \n", static_cast<int>(r.location));
  ZTG_PRINT(0, "        Device connect status %d \n", static_cast<int>(r.connected));
  ZTG_PRINT(0, "        Device monitorID %s \n", id);
}

// Step 2 of the boot-time check: TRUE when the enabled devices must be reset.
bool historyCheck(AdapterContext* adapter, uint32_t devices) {
  ZTG_PRINT(0, "  Initialize devices when boot up\n");
  ZtgmInitDisplayDevices(adapter, devices);
  if (devices & kDevDp5) {
    const uint32_t old = readValue(adapter, ZT_WSTR("LastDP5MonitorType"), 0, false);
    const uint32_t now = ZtgmGetDeviceContextFromDeviceType(adapter, kDevDp5)->monitorType;
    if (NT_SUCCESS(writeValue(adapter, ZT_WSTR("LastDP5MonitorType"), now, false)) && !(old & now)) {
      ZTG_PRINT(0, "    DP monitor type changed, so need to reset enabled devices!\n");
      return true;
    }
  }
  if (adapter->lastConnectedDevices == adapter->connectedDevices) {
    const bool history = ZtgmHasPackedPixelHistory(adapter) != FALSE;
    if (history) ZtgmInitDisplayDevices(adapter, devices);
    for (uint32_t slot = 0; slot < kHistorySlots; ++slot) {
      DeviceHistoryRecord stored;
      if (!NT_SUCCESS(ZtgmReadDeviceHistory(adapter, slot, &stored))) continue;
      DeviceHistoryRecord rebuilt;
      ZtgmBuildDeviceHistoryRecord(&rebuilt, adapter, slot, FALSE);
      if (history) {
        if (!sameSlot(stored, rebuilt)) {
          ZTG_PRINT(0, "    CASE(4): Device history exists, and device changed, so need to reset enabled devices!\n");
          ZtgmPrintDeviceHistoryChange(adapter, &stored, &rebuilt);
          return true;
        }
        continue;
      }
      if (sameSlot(stored, rebuilt) && stored.connected && !sameId(stored, rebuilt)) {
        ZTG_PRINT(0, "    CASE(2):Device connection status and device changed, so need to reset enabled devices!\n");
        ZtgmPrintDeviceHistoryChange(adapter, &stored, &rebuilt);
        storeSlot(adapter, slot, rebuilt);
        ZtgmWriteViewMonitorDefaults(adapter, rebuilt.device, slot);
        continue;
      }
      if ((!sameWords(stored, rebuilt) && rebuilt.connected) || stored.connected != rebuilt.connected) {
        ZTG_PRINT(0, "    CASE(3)No device history exists, and device changed, so need to reset enabled devices!\n");
        ZtgmPrintDeviceHistoryChange(adapter, &stored, &rebuilt);
        return true;
      }
    }
    return false;
  }
  for (uint32_t slot = 0; slot < kHistorySlots; ++slot) {
    DeviceHistoryRecord stored;
    if (!NT_SUCCESS(ZtgmReadDeviceHistory(adapter, slot, &stored))) continue;
    DeviceHistoryRecord now;
    ZtgmBuildDeviceHistoryRecord(&now, adapter, slot, TRUE);
    if (!sameWords(stored, now)) {
      ZTG_PRINT(0, "    CASE1: Device connection status and device changed, so need to reset enabled devices!\n");
      ZtgmPrintDeviceHistoryChange(adapter, &stored, &now);
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------- first boot and history
BOOLEAN ZtgmIsFirstBootAfterInstall(AdapterContext* adapter) {
  if (!packedPixel(adapter) && adapter->osVersion <= 0x501) return FALSE;
  ULONG marker = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("bFirstBootAfterInstall"), &marker) != 0) {
    writeValue(adapter, ZT_WSTR("bFirstBootAfterInstall"), 1, false);
    return TRUE;
  }
  if (marker == 1) {
    writeValue(adapter, ZT_WSTR("bFirstBootAfterInstall"), 0, false);
    return TRUE;
  }
  return FALSE;
}

BOOLEAN ZtgmHasPackedPixelHistory(AdapterContext* adapter) {
  for (uint32_t target : {kDevDvi, kDevDvi2, kDevDvi3, kDevDvi4, kDevCrt, kDevDp5}) {
    ULONG channel = 0;
    uint32_t type = 0;
    char name[kMonitorConfigNameBytes];
    const uint32_t device = ZtgmTargetBitToDeviceChannel(adapter, target, &channel);
    if (device && ZtgmGetChannelHistory(adapter, device, channel, &type, name)) {
      ZTG_PRINT(0, "    Packed pixel monitor history exits in the registry!\n");
      return TRUE;
    }
  }
  return FALSE;
}

NTSTATUS ZtgmReadDeviceHistory(AdapterContext* adapter, uint32_t slot, DeviceHistoryRecord* record) {
  if (slot >= kHistorySlots || !record) return STATUS_INVALID_PARAMETER;
  WCHAR name[kValueNameChars];
  historyName(name, slot);
  DeviceHistoryRecord read = {};
  ULONG length = 0;
  // A value of another length is no history record.
  if (ZtgmRegQueryBuffer(adapter, name, REG_BINARY, &read, sizeof(read), &length) != 0 || length != sizeof(read)) {
    RtlZeroMemory(&adapter->deviceHistory[slot], sizeof(DeviceHistoryRecord));
    RtlZeroMemory(&adapter->deviceHistoryCopy[slot], sizeof(DeviceHistoryRecord));
    return STATUS_UNSUCCESSFUL;
  }
  *record = read;
  return STATUS_SUCCESS;
}

void ZtgmBuildDeviceHistoryRecord(DeviceHistoryRecord* record, AdapterContext* adapter, uint32_t slot,
                                  BOOLEAN fromCurrentState) {
  if (!record || slot >= kHistorySlots) return;
  if (fromCurrentState) {
    buildFromCurrent(record, adapter, slot);
  } else {
    buildFromHistory(record, adapter, slot);
  }
}

void ZtgmPrintDeviceHistoryChange(AdapterContext* adapter, const DeviceHistoryRecord* oldRecord,
                                  const DeviceHistoryRecord* newRecord) {
  ZTG_PRINT(0, "    Last connect status: 0x%04x!\n", adapter->lastConnectedDevices);
  ZTG_PRINT(0, "    Currentconnect status: 0x%04x!\n", adapter->connectedDevices);
  ZTG_PRINT(0, "    Changed device information:\n");
  ZTG_PRINT(0, "      Old device information:\n");
  printRecord(*oldRecord);
  ZTG_PRINT(0, "      Current device information:\n");
  printRecord(*newRecord);
}

uint32_t ZtgmGetDeviceHistory(AdapterContext* adapter, uint32_t kind) {
  DeviceHistoryRecord r[kHistorySlots];
  for (uint32_t slot = 0; slot < kHistorySlots; ++slot) {
    if (adapter->featureByte & kFeatureForcedRebootDisabled) {
      ZtgmBuildDeviceHistoryRecord(&r[slot], adapter, slot, TRUE);
    } else {
      r[slot] = adapter->deviceHistoryCopy[slot];
    }
  }
  if (kind == 1) return r[1].device != r[0].device ? 1 : 0;
  if (kind == 2) {
    if (r[2].device == r[0].device) return 0;
    if (r[2].device == r[1].device ||
        (r[0].device == r[1].device && r[0].connected && r[1].connected && r[2].connected))
      return 1;
  }
  return kind;
}

// ---------------------------------------------------------------- boot-time check
void ZtgmInitDevicesAtBoot(AdapterContext* adapter, uint32_t devices) {
  const bool first = ZtgmIsFirstBootAfterInstall(adapter) != FALSE;
  bool reset = false;
  if (!first && packedPixel(adapter)) {
    reset = historyCheck(adapter, devices);
    if (reset) zeroHistory(adapter);
  }
  adapter->lastConnectedDevices = adapter->connectedDevices;
  if (!first && !reset) return;
  if (packedPixel(adapter)) {
    if (!reset) ZtgmInitDisplayDevices(adapter, devices);
    uint32_t current = 0;
    for (uint32_t slot = 0; slot < kHistorySlots; ++slot) {
      DeviceHistoryRecord record;
      ZtgmBuildDeviceHistoryRecord(&record, adapter, slot, FALSE);
      storeSlot(adapter, slot, record);
      if (record.connected) current |= record.device;
    }
    adapter->currentDevices = current;
    if (devices & kDevDp5)
      writeValue(adapter, ZT_WSTR("LastDP5MonitorType"),
                 ZtgmGetDeviceContextFromDeviceType(adapter, kDevDp5)->monitorType, false);
  }
  ZtgmWriteBootMonitorDefaults(adapter, devices);
}

// ---------------------------------------------------------------- boot choice
void ZtgmReadBootPreference(AdapterContext* adapter) {
  const uint32_t boot = readValue(adapter, ZT_WSTR("BootPreference"), 0, true);
  if (boot & adapter->usableDevices) {
    ZTG_PRINT(0, "Boot Preference found in registry!  Overriding default behavior.\n");
    adapter->currentDevices = boot;
    return;
  }
  adapter->sammPreference = readValue(adapter, ZT_WSTR("SAMM_DisplaysActivePreference"), 0, true);
  uint32_t pref = readValue(adapter, ZT_WSTR("DisplaysActivePreference"), adapter->activeDevices, true);
  adapter->displaysActivePreference = pref;
  const uint32_t lastSamm = embedded(adapter) ? readValue(adapter, ZT_WSTR("LastTimeSAMMStatus"), 0, false) : 0;
  if (packedPixel(adapter) && adapter->connectedDevices) {
    const uint32_t primary = pick(adapter, adapter->connectedDevices, 0);
    if (!(pref & primary)) pref = primary;
  }
  uint32_t chosen = 0;
  ZtgmChooseBootDevices(adapter, lastSamm == 1 ? 1 : 0, adapter->usableDevices, pref, &chosen);
  chosen = ZtgmBiosGetAlwaysOnDevice(adapter, chosen);
  adapter->activeDevices = chosen;
  adapter->currentDevices = chosen;
  writeValue(adapter, ZT_WSTR("DisplaysActivePreference"), chosen, false);
}

void ZtgmChooseBootDevices(AdapterContext* adapter, uint32_t lastSamm, uint32_t candidates, uint32_t pref,
                           uint32_t* out) {
  const bool isEmbedded = embedded(adapter);
  if (isEmbedded) {
    if (!pref) pref = pick(adapter, candidates, 0);
    if ((adapter->twoIndependentViews || lastSamm) && single(pref)) pref |= pick(adapter, candidates, pref);
    pref &= ~0x80u;
  }
  if ((candidates & kDevTv) && (candidates & kDevHdtv)) candidates &= (pref & kDevHdtv) ? ~kDevTv : ~kDevHdtv;
  const uint32_t c = ZtgmCountDeviceBits(candidates);
  const uint32_t p = ZtgmCountDeviceBits(pref);
  uint32_t primary = adapter->primaryDevices;
  uint32_t result = 0;
  if (isEmbedded) {
    result = pref;
    if (!(pref & primary)) primary = pick(adapter, candidates, 0);
  } else if (c < p) {
    if (c == 0) {
      result = primary = ZtgmGetDefaultPrimaryDevice(adapter, candidates);
    } else if (c == 1) {
      result = primary = candidates;
    } else {
      result = primary = 0;
    }
  } else if (p == 1) {
    if (!(pref & candidates)) {
      result = primary = pick(adapter, candidates, 0);
    } else {
      result = pref;
      if ((adapter->displayOptionByte & 1) && pref == kDevCrt2 && c >= 2)
        result |= pick(adapter, candidates & ~kDevCrt2, 0);
      primary = pref;
    }
  } else if (p == 2) {
    const uint32_t k = ZtgmCountDeviceBits(pref & candidates);
    if (k == 0) {
      primary = pick(adapter, candidates, 0);
      result = primary | pick(adapter, candidates & ~primary, 0);
    } else if (k == 1) {
      primary = pref & candidates;
      result = primary | pick(adapter, candidates & ~primary, 0);
    } else {
      result = pref;
      if (!primary) primary = pick(adapter, pref, 0);
    }
  } else if (p >= 3) {
    result = primary = 0;
  } else {
    result = primary = candidates ? pick(adapter, candidates, 0) : ZtgmGetDefaultPrimaryDevice(adapter, 0);
  }
  ZtgmSetPrimaryDevices(adapter, primary);
  if (out) *out = result;
}

uint32_t ZtgmChooseBootTopology(AdapterContext* adapter, uint32_t set, BOOLEAN firstBoot) {
  if (!firstBoot) {
    const uint32_t own = adapter->currentSourceIndex ? 1 : 0;
    if (adapter->igaCurrentDevices[own] & set) return adapter->igaCurrentDevices[own];
    if (single(set)) return set;
    if (adapter->igaCurrentDevices[own ^ 1] & set) return adapter->igaCurrentDevices[own ^ 1];
    return pick(adapter, set, 0);
  }
  const uint32_t a = adapter->currentDevices, q = adapter->activeDevices, s = adapter->sammPreference;
  const bool done = adapter->firstModeSetDone != 0;
  const bool sIn = s && (s & ~set) == 0;
  const uint32_t n = ZtgmCountDeviceBits(set);
  uint32_t result;
  if (!done && sIn) {
    result = s;
  } else if (ZtgmCountDeviceBits(q) == 2) {
    result = q;
  } else if (sIn) {
    result = s;
  } else if (n < 2) {
    result = (packedPixel(adapter) && set && ZtgmGetDeviceContextFromDeviceType(adapter, set)->splitPresent) ? set : 0;
  } else if (n == 2) {
    result = set;
  } else if (done || ZtgmCountDeviceBits(a) == 1 || (a & ~set)) {
    result = ZtgmCountDeviceBits(q) == 1 ? q | pick(adapter, set, q) : a;
  } else {
    result = a;
  }
  return ZtgmSplitDevicesToIgas(adapter, result) ? result : 0;
}

// ---------------------------------------------------------------- the device the firmware keeps lit
uint32_t ZtgmBiosCheckDeviceCombination(AdapterContext* adapter, uint32_t set) {
  auto check = reinterpret_cast<PFN_CBiosCheckDeviceCombination>(ZtgmCBiosGetProc("CBiosCheckDeviceCombination"));
  CBiosDeviceCombination request = {sizeof(CBiosDeviceCombination), 1, set, 0, 0};
  if (!check || !adapter->cbiosExtension || check(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS) return 1;
  return request.Answer & 0xFF;
}

uint32_t ZtgmPickEmbeddedDefaultDevice(AdapterContext* adapter, uint32_t set) {
  if (embedded(adapter)) {
    const uint32_t preference = adapter->embeddedDevicePreference;
    return single(preference) ? preference : ZtgmFirstDeviceByPriority(preference);
  }
  return ZtgmFirstDeviceByPriority(set);
}

uint32_t ZtgmGetAlwaysOnDeviceOfSet(AdapterContext* adapter, uint32_t set) {
  auto query = reinterpret_cast<PFN_CBiosGetAlwaysOnDevice>(ZtgmCBiosGetProc("CBiosGetAlwaysOnDevice"));
  CBiosSimpleRequest8 request = {sizeof(CBiosSimpleRequest8), set};
  if (!query || !adapter->cbiosExtension || query(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS)
    return ZtgmFirstDeviceByPriority(set);
  const uint32_t device = request.Value & ~0x80u;
  if (!device) return ZtgmFirstDeviceByPriority(set);
  return single(device) ? device : ZtgmFirstDeviceByPriority(device);
}

uint32_t ZtgmBiosGetAlwaysOnDevice(AdapterContext* adapter, uint32_t set) {
  auto query = reinterpret_cast<PFN_CBiosGetAlwaysOnDevice>(ZtgmCBiosGetProc("CBiosGetAlwaysOnDevice"));
  CBiosSimpleRequest8 request = {sizeof(CBiosSimpleRequest8), 0};
  if (!query || !adapter->cbiosExtension || query(adapter->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS ||
      !request.Value)
    return set;
  adapter->alwaysOnFlag = (request.Value & 0x80) ? 1 : 0;
  const uint32_t library = request.Value & ~0x80u;
  uint32_t result = library;
  if (single(library))
    result |= ZtgmPickEmbeddedDefaultDevice(adapter, set & ~library & ~(adapter->alwaysOnFlag ? kDevCrt : 0u));
  if (ZtgmCountDeviceBits(result) > 1 && !ZtgmBiosCheckDeviceCombination(adapter, result))
    result = ZtgmGetAlwaysOnDeviceOfSet(adapter, result);
  return ZtgmSplitDevicesToIgas(adapter, result) ? result : library;
}

// ---------------------------------------------------------------- primary device
uint32_t ZtgmGetDefaultPrimaryDevice(AdapterContext* adapter, uint32_t requested) {
  const uint32_t supported = adapter->supportedDeviceMask;
  const bool anyRequest = requested == 0 && adapter->osVersion > 0x600;
  if ((supported & kDevLcd) && ((requested & kDevLcd) || anyRequest)) return kDevLcd;
  if ((supported & kDevLcd2) && ((requested & kDevLcd2) || anyRequest)) return kDevLcd2;
  return kDevCrt;
}

uint32_t ZtgmReadPrimaryDevicesValue(AdapterContext* adapter) {
  return readValue(adapter, ZT_WSTR("ZTGDW_PrimaryDevices"), 0, true);
}

uint32_t ZtgmGetDisplaysActivePreference(AdapterContext* adapter) {
  return readValue(adapter, ZT_WSTR("DisplaysActivePreference"), 0, true);
}

void ZtgmSetPrimaryDevices(AdapterContext* adapter, uint32_t device) {
  adapter->primaryDevices = device;
  writeValue(adapter, ZT_WSTR("ZTGDW_PrimaryDevices"), device, true);
}

uint32_t ZtgmGetPrimaryDeviceOfSet(AdapterContext* adapter, uint32_t set) {
  if (!set) return adapter->primaryDevices;
  uint32_t result = 0;
  const uint32_t stored = (adapter->primaryOptionByte & 0x2) ? ZtgmReadPrimaryDevicesValue(adapter) : 0;
  if (stored & set) {
    result = stored;
  } else if (set != adapter->activeDevices) {
    result = ZtgmGetCombinationPrimaryDevice(adapter, set);
  }
  if (result & set) return result;
  return ZtgmDecidePrimaryDevice(adapter, set);
}

uint32_t ZtgmGetDefaultDeviceIfNone(AdapterContext* adapter, uint32_t set) {
  if (!set) return adapter->defaultPrimaryDevice;
  if (single(set)) return set;
  const uint32_t primary = ZtgmGetPrimaryDeviceOfSet(adapter, set);
  return primary ? primary : adapter->defaultPrimaryDevice;
}

void ZtgmApplyDockingPrefix(AdapterContext* adapter, PWSTR valueName, ULONG chars) {
  if (!valueName || adapter->osVersion > 0x502 || !(adapter->acpi.dockingStatus & kAcpiStatusDock)) return;
  static const char16_t kPrefix[] = u"Docking";
  constexpr ULONG kPrefixChars = sizeof(kPrefix) / sizeof(kPrefix[0]) - 1;
  ULONG length = 0;
  while (length < chars && valueName[length]) ++length;
  if (length + kPrefixChars >= kDockingNameLimit || length + kPrefixChars >= chars) return;
  for (ULONG i = length + 1; i-- > 0;) valueName[i + kPrefixChars] = valueName[i];
  for (ULONG i = 0; i < kPrefixChars; ++i) valueName[i] = kPrefix[i];
}
