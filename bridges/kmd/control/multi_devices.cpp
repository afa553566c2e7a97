// Multi-function requests on the display devices the adapter offers: the
// supported devices with the TV standards and HDTV formats, the connected
// devices found again by detection (at most once a second), the display
// type and primary device last used for a combination, the devices to
// light after a hot plug, the connected target and source ids, a source's active targets and the device
// combinations the utility may offer (the adapter's own or the video-BIOS
// library's hot-key list). Device sets go out in the utility's bits.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/bios_interface.h"
#include "adapter/bios_services.h"
#include "adapter/device_combinations.h"
#include "adapter/device_context.h"
#include "adapter/device_detection.h"
#include "adapter/mode_history.h"
#include "adapter/view_mode_lists.h"
#include "adapter/packed_pixel_history.h"
#include "adapter/acpi_methods.h"
#include "adapter/power_management.h"
#include "adapter/child_devices.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "control/tv_settings.h"

#include <ztbios/ztbios.h>

namespace {

constexpr uint32_t kQueryDeviceSupport = 0x232414;
constexpr uint32_t kGetConnectStatus = 0x23240C;
constexpr uint32_t kGetDeviceHistoricState = 0x232CC4;
constexpr uint32_t kHistoricStateBytes = 260;
constexpr uint32_t kHotplugCombinationHistoric = 0x232CDC;
constexpr uint32_t kGetConnectedId = 0x232C6C;
constexpr uint32_t kGetActiveTopology = 0x232C70;
constexpr uint32_t kGetDevicesCombination = 0x232C88;
constexpr uint32_t kCombinationAnswerBytes = 516;  // the count and 128 entries
constexpr uint32_t kCombinationEntries = 128;
constexpr uint32_t kDviClass = 0xC30;

struct Io {
  AdapterContext* a;
  PVIDEO_REQUEST_PACKET packet;
  ULONG_PTR* information;
  uint32_t inBytes() const { return packet->InputBuffer ? packet->InputBufferLength : 0; }
  uint32_t outBytes() const { return packet->OutputBuffer ? packet->OutputBufferLength : 0; }
  uint32_t word(uint32_t i) const {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(packet->InputBuffer) + 4 * i, sizeof(v));
    return v;
  }
  uint32_t* out() const { return static_cast<uint32_t*>(packet->OutputBuffer); }
};

bool splitChannels(const AdapterContext* a) { return (a->featureByte & kFeaturePackedPixel) != 0; }

// The TV standards word of the TV device in the utility's layout.
uint32_t tvStandardsForUtility(uint32_t standards) {
  static constexpr uint32_t kMoves[][2] = {{0x1, 0x4}, {0x2, 0x1},    {0x4, 0x2},
                                           {0x8, 0x8}, {0x10, 0x1000}, {0x20, 0x1000000}};
  uint32_t out = 0;
  for (const auto& m : kMoves)
    if (standards & m[0]) out |= m[1];
  return out;
}

uint32_t queryDeviceSupport(Io& r) {
  ZTG_PRINT(1, "ZtStartIO - Query Device Support\n");
  if (r.outBytes() < 8) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t supported = a->supportedDeviceMask;
  uint32_t devices = ZtgmToUtilityDeviceBits(supported);
  if (splitChannels(a)) {
    devices = ZtgmToUtilityDeviceBits(supported & ~kDviClass);
    for (uint32_t bit = 0x10; bit <= 0x800; bit <<= 1) {
      if (!(supported & kDviClass & bit)) continue;
      if (a->packedPixelDeviceMask & bit)
        devices |= ZtgmDeviceChannelToTargetBit(a, bit, 1) | ZtgmDeviceChannelToTargetBit(a, bit, 2);
      else
        devices |= ZtgmDeviceChannelToTargetBit(a, bit, 0);
    }
  }
  uint32_t standards = 0;
  if (supported & kDevTv)
    standards |= tvStandardsForUtility(ZtgmTvSettingsOf(a, ZtgmGetDeviceContextFromDeviceType(a, kDevTv))->supportedStandards);
  if (supported & kDevHdtv)
    standards |= ZtgmHdtvFormatsToUtilityBits(
        a, ZtgmTvSettingsOf(a, ZtgmGetDeviceContextFromDeviceType(a, kDevHdtv))->supportedStandards);
  r.out()[0] = devices;
  r.out()[1] = standards;
  *r.information = 8;
  return kIoNoError;
}

// The count at w0 and the words behind it; a capacity the service finds too
// small answers a count of 0, and the request still succeeds. The capacity
// the caller names may not reach past its output.
uint32_t countedList(Io& r, bool connectedIds) {
  if (r.inBytes() < 12 || r.outBytes() < 4) return kIoInsufficientBuffer;
  const uint32_t capacity = r.word(2);
  if (capacity > r.outBytes()) return kIoInsufficientBuffer;
  uint32_t* out = r.out();
  uint32_t count = 0;
  const uint32_t first = r.word(1);
  const uint32_t done = connectedIds ? ZtMGetConnectedID(r.a, r.a->connectedDevices, first, capacity, out + 1, &count)
                                     : GetActiveTopology(r.a, first, capacity, out + 1, &count);
  if (!done) count = 0;
  out[0] = count;
  *r.information = capacity == 4 || !done ? 4 : 4 + 4 * static_cast<ULONG_PTR>(count);
  return kIoNoError;
}

// The library's hot-key combinations that the adapter accepts, in utility
// bits behind w0; false when the library does not answer.
bool hotKeyCombinations(AdapterContext* a, uint32_t* out, uint32_t* count) {
  auto fetch = reinterpret_cast<PFN_CBiosGetHotKeySwitchDeviceCombinations>(
      ZtgmCBiosGetProc("CBiosGetHotKeySwitchDeviceCombinations"));
  if (!fetch || !a->cbiosExtension) return false;
  CBiosHotKeyCombinations request{};
  request.Size = 16;
  if (fetch(a->cbiosExtension, &request) != CBIOS_STATUS_SUCCESS) return false;
  const uint32_t bytes = request.BufferSize;
  *count = 0;
  if (bytes == 0) return true;
  auto* block = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, bytes, ZTGM_POOL_TAG));
  if (!block) return false;
  request.Buffer = block;
  bool ok = fetch(a->cbiosExtension, &request) == CBIOS_STATUS_SUCCESS;
  const uint32_t entries = (ok ? (request.BufferSize < bytes ? request.BufferSize : bytes) : 0) / 4;
  for (uint32_t i = 0; i < entries && *count < kCombinationEntries; ++i)
    if (ZtgmBiosCheckDeviceCombination(a, block[i])) out[(*count)++] = ZtgmToUtilityDeviceBits(block[i]);
  ZtgmFreePoolBlock(block);
  return ok;
}

uint32_t devicesCombination(Io& r) {
  const uint32_t in = r.inBytes();
  if ((in != 8 && in != 12) || r.outBytes() < kCombinationAnswerBytes) {
    ZTG_PRINT(0, "IoMulti: IOCTL_VIDEO_Zt_MULTI_GET_DEVICESCOMBINATION Invalid input parameter!!!!\n");
    return kIoInsufficientBuffer;
  }
  uint32_t* out = r.out();
  const uint32_t capacity = r.word(1);
  const uint32_t kind = in == 12 ? r.word(2) : 1;
  if (kind == 1 || kind == 4) {
    // At most the 128 entries the answer holds.
    const uint32_t room = capacity < kCombinationEntries ? capacity : kCombinationEntries;
    const uint32_t count = ZtgmGetDeviceCombination(r.a, room, out + 1);
    if (count < capacity && count <= room) {
      out[0] = count;
      *r.information = kCombinationAnswerBytes;
      return kIoNoError;
    }
    ZTG_PRINT(0, "IoMulti: escape 195 no enough output buffer   !!!!\n");
    out[0] = 0;
    return kIoInvalidParameter;
  }
  uint32_t count = 0;
  if (kind == 2 && hotKeyCombinations(r.a, out + 1, &count)) {
    out[0] = count;
    *r.information = kCombinationAnswerBytes;
    return kIoNoError;
  }
  out[0] = 0;
  return kIoInvalidParameter;
}

// ---------------------------------------------------------------- connect status
constexpr LONG kHotPlugNotices = static_cast<LONG>(0xC0000000u);  // plug-in and plug-out noticed
constexpr int64_t kTicksPerSecond = 10000000;
constexpr uint32_t kHpdAlwaysConnected = 1;
constexpr uint32_t kChipPolled = 14;


// Detects the outputs whose connection no interrupt reports and tells the
// graphics kernel of each change; a new monitor in place of the old one is
// first reported gone.
void detectUnreportedOutputs(AdapterContext* a) {
  uint32_t devices = 0;
  for (uint32_t bit = 1; bit && bit <= kDevDp6; bit <<= 1) {
    if (!(a->supportedDeviceMask & bit)) continue;
    const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, bit);
    if (c && c->hpdAwareness == kHpdAlwaysConnected) devices |= bit;
  }
  const bool polled = a->genericChipId == kChipPolled;
  if (polled) {
    devices |= a->supportedDeviceMask & (kDevCrt | kDevCrt2);
    ZtgmPauseDevicePollingThread(a);
  }
  const uint32_t before = a->connectedDevices;
  ULONG found = 0;
  if (devices && ZtgmBiosGetDevicesStatusDefault(a, devices, &found, 0) == 0) {
    for (uint32_t bit = 1; bit && bit <= kDevDp6; bit <<= 1) {
      if (!(devices & bit)) continue;
      uint32_t changed = 0;
      if (ZtgmIsDeviceChanged(a, bit, before, found, &changed) != 0 || !changed) continue;
      const BOOLEAN now = (found & bit) ? TRUE : FALSE;
      if ((before & bit) && now) ZtgmIndicateConnection(a, bit, FALSE);
      ZtgmIndicateConnection(a, bit, now);
    }
  }
  if (polled) ZtgmResumeDevicePollingThread(a);
}

uint32_t connectedAnswer(AdapterContext* a) {
  const uint32_t set = splitChannels(a) ? ZtgmAddSplitChannelTargets(a, a->connectedDevices) : a->connectedDevices;
  return ZtgmToUtilityDeviceBits(set);
}

uint32_t getConnectStatus(Io& r) {
  if (r.outBytes() < 4) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  r.out()[0] = 0;
  LARGE_INTEGER now;
  ZtgmQuerySystemTime(&now);
  int64_t& last = a->control.lastConnectQuery;
  const int64_t seconds = (now.QuadPart - last) / kTicksPerSecond;
  const bool pending = (a->hotPlugStatus & kHotPlugNotices) != 0;
  if (!pending) ZtgmSetHotPlugIgnoreWindow(a, 0, 0);
  if (!splitChannels(a) && seconds <= 1 && !pending) {
    ZTG_PRINT(0, "ZtStartIO - GetConnectStatus > 1 times in 1 seconds!\n");
  } else if (!splitChannels(a)) {
    if (!pending) detectUnreportedOutputs(a);
    InterlockedAnd(&a->hotPlugStatus, ~kHotPlugNotices);
  }
  last = now.QuadPart;
  r.out()[0] = connectedAnswer(a);
  if (splitChannels(a) || seconds > 1 || pending)
    ZTG_PRINT(0, "ZtgmIoMulti: ConnectStatus == 0x%x\n", r.out()[0]);
  *r.information = 4;
  return kIoNoError;
}

// ---------------------------------------------------------------- historic state
constexpr uint32_t kDisplaySingle = 1, kDisplayBivista = 2, kDisplaySamm = 3;
constexpr uint32_t kPanels = kDevLcd | kDevLcd2;
constexpr uint32_t kStoredType = 0x1, kPrimaryAnswered = 0x2, kChosenHere = 0x4;

// The display type and primary device the combination had when last used
// (w0 bit 0 and bit 1 say they were stored; bit 2 that the driver chose
// them now). A hot-key switch never brings back SAMM.
uint32_t getDeviceHistoricState(Io& r) {
  if (r.inBytes() < 16 || r.outBytes() < kHistoricStateBytes) {
    ZTG_PRINT(0, "IoMulti: IOCTL_MULTI2_IOCTL_GET_DEVICE_HISTORIC_STATE Invalid input parameter!!!!\n");
    return kIoInsufficientBuffer;
  }
  AdapterContext* a = r.a;
  if (splitChannels(a)) return kIoInvalidParameter;
  const uint32_t checked = r.word(1), combination = r.word(2), hotKey = r.word(3);
  std::memset(r.out(), 0, kHistoricStateBytes);
  ZTG_PRINT(0, "ZtgmIoMulti:IOCTL_MULTI2_IOCTL_GET_DEVICE_HISTORIC_STATE\n");
  ZTG_PRINT(0, "            DevicesCombination == 0x%x,  DeviceChecked == 0x%x  bHotkeySwitch == 0x%x\n", combination,
            checked, hotKey);
  const uint32_t devices = ZtgmFromUtilityDeviceBits(combination);
  uint32_t type = 0, primary = 0;
  ZtgmGetDeviceCombinationDisplayType(a, devices, hotKey != 0, &type, &primary);
  uint32_t* w = r.out();
  if (type != 0) {
    w[0] |= kStoredType;
  } else {
    if (ZtgmCountDeviceBits(devices) <= 1) type = kDisplaySingle;
    else if (hotKey) type = kDisplayBivista;
    else type = (a->connectedDevices & kPanels) ? kDisplayBivista : kDisplaySamm;
    w[0] |= kStoredType | kChosenHere;
  }
  w[1] = type;
  if (primary != 0) {
    w[0] |= kPrimaryAnswered;
    w[2] = ZtgmToUtilityDeviceBits(primary);
  } else if (const uint32_t chosen = ZtgmDecidePrimaryDevice(a, devices)) {
    w[0] |= kPrimaryAnswered | kChosenHere;
    w[2] = ZtgmToUtilityDeviceBits(chosen);
  }
  *r.information = kHistoricStateBytes;
  return kIoNoError;
}

// ---------------------------------------------------------------- devices after a hot plug
uint32_t deviceCount(uint32_t set) { return static_cast<uint32_t>(__builtin_popcount(set)); }

// True when the light-on history already holds its first record.
bool lightOnHistoryStarted(AdapterContext* a) {
  WCHAR path[kHistoryKeyPathChars + 8];
  ZtgmStringCopyW(path, sizeof(path), a->historyKeyPaths[1]);
  ZtgmStringCatW(path, sizeof(path), ZT_WSTR("\\Mode0"));
  return NT_SUCCESS(ZtgmCheckRegistryKey(RTL_REGISTRY_ABSOLUTE, path));
}

// The devices to light for the connected set after a hot plug (w1
// connected, w3 plugged in, w4 plugged out): {the choice stored for that
// set, 0}, or {a choice made now and stored, 1}.
uint32_t hotplugCombinationHistoric(Io& r) {
  if (r.inBytes() < 20 || r.outBytes() < 8) {
    ZTG_PRINT(0, "IoMulti: IOCTL_VIDEO_Zt_MULTI_GET_HOTPLUG_DEVICE_COMBINATION_HISTORIC Invalid input parameter!!!!\n");
    return kIoInsufficientBuffer;
  }
  AdapterContext* a = r.a;
  const uint32_t pluggedIn = ZtgmFromUtilityDeviceBits(r.word(3));
  const uint32_t pluggedOut = ZtgmFromUtilityDeviceBits(r.word(4));
  const uint32_t connected = (ZtgmFromUtilityDeviceBits(r.word(1)) & ~pluggedOut) | pluggedIn;
  auto answer = [&](uint32_t set, uint32_t chosenNow) {
    r.out()[0] = ZtgmToUtilityDeviceBits(set);
    r.out()[1] = chosenNow;
    *r.information = 8;
    return kIoNoError;
  };
  uint32_t choice = 0;
  if (NT_SUCCESS(ZtgmGetLightOnDevicesForConnection(a, connected, &choice))) return answer(choice, 0);

  uint32_t shown = 0;
  for (const ViewInfo& v : a->views) shown |= v.litDevices[0] | v.litDevices[1];
  const uint32_t kept = shown & connected;
  const bool started = lightOnHistoryStarted(a);
  ULONG usePriority = 0;
  if (ZtgmRegQueryDword(a, ZT_WSTR("DrvInstalledUseDevPriority"), &usePriority) != 0) usePriority = 0;
  if (!started && usePriority == 1) {
    const uint32_t first = ZtgmPickDeviceByPriority(a, connected, 0);
    ZtgmSaveLightOnDevicesForConnection(a, a->connectedDevices, shown);
    return answer(first, 1);
  }
  if (deviceCount(kept) >= 2) {
    choice = kept;
  } else if (!started) {
    choice = kept | ZtgmPickDeviceByPriority(a, connected, kept);
  } else {
    choice = kept | (deviceCount(pluggedIn) > 1 ? ZtgmPickDeviceByPriority(a, pluggedIn, kept) : pluggedIn);
  }
  if (pluggedOut) {
    const uint32_t left = kept & ~pluggedOut;
    if (deviceCount(left) >= 2) choice = left;
    else if (deviceCount(connected) > 1) choice = left | ZtgmPickDeviceByPriority(a, connected, left);
    else choice = connected;
  }
  ULONG docked = 0;
  if (ZtgmQueryDockingStatus(a, &docked) && docked) {
    if (const uint32_t preferred = ZtgmGetDisplaysActivePreference(a)) choice = preferred;
  }
  if (!ZtgmBiosCheckDeviceCombination(a, choice)) choice = kept;
  if (!choice) choice = ZtgmPickDeviceByPriority(a, connected, 0);
  ZtgmSaveLightOnDevicesForConnection(a, connected, choice);
  return answer(choice, 1);
}

}  // namespace

BOOLEAN ZtgmIoMultiDeviceRequest(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, ULONG_PTR* information,
                                 uint32_t* status) {
  Io r{adapter, packet, information};
  switch (packet->IoControlCode) {
    case kQueryDeviceSupport: *status = queryDeviceSupport(r); return TRUE;
    case kGetConnectStatus: *status = getConnectStatus(r); return TRUE;
    case kGetDeviceHistoricState: *status = getDeviceHistoricState(r); return TRUE;
    case kHotplugCombinationHistoric: *status = hotplugCombinationHistoric(r); return TRUE;
    case kGetConnectedId: *status = countedList(r, true); return TRUE;
    case kGetActiveTopology: *status = countedList(r, false); return TRUE;
    case kGetDevicesCombination: *status = devicesCombination(r); return TRUE;
    default: return FALSE;
  }
}
