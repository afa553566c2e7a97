// Multi-function requests of the control utility's panel and refresh
// pages and its hot-plug notices: the refresh rates a device offers and the
// one it prefers, the refresh-rate override, a panel's centring and
// expansion, the power-save choice and clock saving, and the named events the driver signals on a hot plug with
// the handshake that passes a plug-in or plug-out notice to the utility.
#include <cstring>

#include "adapter/adapter_context.h"
#include "adapter/adapter_init.h"
#include "adapter/adapter_lifecycle.h"
#include "adapter/device_context.h"
#include "adapter/dynamic_clocking.h"
#include "adapter/mode_list.h"
#include "adapter/mode_set.h"
#include "adapter/vidpn_commit.h"
#include "adapter/vidpn_model.h"
#include "adapter/vidpn_scaling.h"
#include "adapter/ztgm_os.h"
#include "control/control_state.h"
#include "control/multi_request_io.h"

namespace {

enum : uint32_t {
  kGetDeviceRefreshRate = 0x232544,
  kSetDeviceRefreshRate = 0x232548,
  kGetRefreshOverride = 0x232644,
  kSetRefreshOverride = 0x232648,
  kGetExpansionStatus = 0x23264C,
  kSetExpansionStatus = 0x232650,
  kSetPowerSaveMode = 0x232628,
  kSetClockSaving = 0x232CD4,
  kSetEventHandle = 0x232CA8,
  kHandshakeQuery = 0x232CEC,
  kHandshakeNotice = 0x232CF0,
  kHandshakeDone = 0x232CF4,
  kHandshakePlugIn = 0x232CF8,
  kHandshakePlugOut = 0x232CFC,
};

constexpr uint32_t kOverrideCapable = 0x18C71;  // CRT, DVI2, DVI, CRT2, DVI3, DVI4, DP5, DP6
constexpr uint32_t kNoOverrideDevice = 0x10000;
constexpr uint32_t kOverrideKeep = 0x8000;
constexpr uint32_t kEventsAllowed = 0x2000000;
constexpr uint32_t kClockSavingOn = 1;            // power-saving state while clock saving holds
constexpr uint32_t kClockSavingReason = 9;         // the netbook video playback
constexpr uint32_t kChip14DeviceId = 0x6122;
constexpr uint32_t kGenericChip14 = 14;
constexpr uint32_t kRefreshListBytes = 56;  // 13 rates and the closing 0
constexpr uint32_t kRefreshListMax = kRefreshListBytes / 4 - 1;
constexpr uint32_t kExpansionNative = 0x100, kExpansionExpand = 2, kExpansionCentre = 1;
constexpr uint32_t kExpansionDone = 0x201, kExpansionLeftToOs = 0x101;

using Io = MultiRequestIo;

bool oneDevice(uint32_t set) { return set && !(set & (set - 1)); }

const ZtSetModeParam& igaMode(const AdapterContext* a, const DeviceContext* context) {
  return a->modeSet.igas[context->igaIndex ? 1 : 0].lastSet;
}

bool viewInterlaced(const AdapterContext* a, const DeviceContext* context) {
  const uint32_t view = context->viewIndex < kViewCount ? context->viewIndex : 0;
  return (a->views[view].lastRequest[kRequestScan] & 0x2) != 0;
}

// ---------------------------------------------------------------- refresh rates
uint32_t getDeviceRefreshRate(Io& r) {
  if (r.inBytes() < 8 || r.outBytes() < kRefreshListBytes) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t kind = r.word(0);
  const uint32_t device = ZtgmFromUtilityDeviceBits(r.word(1));
  uint32_t list[kRefreshListMax + 1] = {};
  uint32_t n = 0;
  if (r.word(1) != 0) {
    if (!(device & a->currentDevices)) return kIoInsufficientBuffer;
    if (!oneDevice(device)) return kIoInvalidParameter;
    DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(a, device);
    const uint32_t view = context->viewIndex < kViewCount ? context->viewIndex : 0;
    if (a->views[view].litDevices[0] == device) return kIoInvalidParameter;
    ZtMode* modes = nullptr;
    uint32_t count = 0;
    if (ZtgmGetDeviceModeList(a, device, &modes, &count) != STATUS_SUCCESS || !modes) return kIoInvalidParameter;
    const ZtSetModeParam& mode = igaMode(a, context);
    const bool interlaced = viewInterlaced(a, context);
    uint32_t current = ZtgmNormalizeRefreshRate(a, nullptr, mode.refresh, interlaced ? 1 : 0);
    if (a->osVersion < 0x600 && interlaced) current /= 2;
    list[n++] = current / 100;
    const bool edid = context->edidValid == 1;
    if (kind == 0 && edid) {
      auto* found = static_cast<uint32_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, 4 * (count + 1), ZTGM_POOL_TAG));
      if (!found) return kIoInvalidFunction;
      uint32_t got = 0;
      const NTSTATUS st = ZtgmGetModesOfResolution(a, device, context->edid, modes, count,
                                                   (mode.sourceWidth << 16) | mode.sourceHeight, found, &got);
      for (uint32_t i = 0; st == STATUS_SUCCESS && i < got && n < kRefreshListMax; ++i) list[n++] = found[i];
      ZtgmFreePoolBlock(found);
      if (st != STATUS_SUCCESS) return kIoInvalidFunction;
    } else {
      const bool capAt85 = a->osVersion >= 0x600 && !edid && kind == 0;
      for (uint32_t i = 0; i < count && n < kRefreshListMax; ++i) {
        const ZtMode& m = modes[i];
        if (m.width != mode.sourceWidth || m.height != mode.sourceHeight) continue;
        const uint32_t hertz = m.refresh / 100;
        if (capAt85 && hertz > 85) continue;
        list[n++] = hertz;
      }
    }
  }
  list[n] = 0;
  for (uint32_t i = 0; i <= n; ++i) r.put(i, list[i]);
  *r.information = 4 * (n + 1);
  return kIoNoError;
}

// The preferred refresh of a device on the first view; the display code
// takes it at its next mode change.
uint32_t setDeviceRefreshRate(Io& r) {
  if (r.inBytes() < 8) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t utility = r.word(0);
  const uint32_t device = ZtgmFromUtilityDeviceBits(utility);
  if (!oneDevice(device) || !(device & a->currentDevices)) return kIoInvalidFunction;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(a, device);
  if (context->viewIndex == 1) return kIoInvalidFunction;
  static constexpr uint32_t kNamed[] = {0x1, 0x2, 0x10, 0x20, 0x200, 0x400, 0x1000, 0x2000, 0x100000, 0x200000};
  bool named = false;
  for (uint32_t bit : kNamed) named = named || bit == utility;
  if (named) {
    const uint32_t view = context->viewIndex < kViewCount ? context->viewIndex : 0;
    const uint32_t* request = a->views[view].lastRequest;
    const uint32_t scan = request[kRequestScan];
    context->storedRefresh = ZtgmFindModeRefreshRate(a, device, request[kRequestWidth],
                                                     request[kRequestHeight], r.word(1), scan);
    a->pendingRefreshFlag = 1;
  }
  a->control.pendingChange = 4;
  return kIoNoError;
}

// ---------------------------------------------------------------- refresh-rate override
bool overrideDeviceLit(const AdapterContext* a) { return (a->currentDevices & kOverrideCapable) != 0; }

uint32_t getRefreshOverride(Io& r) {
  if (r.outBytes() < 8) {
    if (r.outBytes() >= 4) r.put(0, 0);
    return kIoInsufficientBuffer;
  }
  r.put(0, overrideDeviceLit(r.a) ? r.a->modeSet.refreshOverride : kNoOverrideDevice);
  *r.information = 4;
  return kIoNoError;
}

void writeAdapterDword(AdapterContext* a, PCWSTR name, ULONG value) { ZtgmRegSetValue(a, name, &value, sizeof(value)); }

uint32_t setRefreshOverride(Io& r) {
  if (r.inBytes() < 8) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  if (!overrideDeviceLit(a)) return kIoInvalidFunction;
  const uint32_t status = r.word(0);
  const uint32_t view = r.view < kViewCount ? r.view : 0;
  const uint32_t current = a->views[view].lastRequest[kRequestRefresh] / 100;
  uint32_t value = 0;
  bool forceValue = false;
  switch (status & ~kOverrideKeep) {
    case 0: forceValue = true; break;
    case 1:
    case 2:
      value = current;
      forceValue = true;
      break;
    case 4: value = r.word(1); break;
    default: break;
  }
  a->modeSet.refreshOverride = status;
  a->modeSet.forcedRefresh = value * 100;
  a->control.refreshOverride = value;
  if (forceValue) {
    ULONG data = value;
    ZtgmWriteRegistryValue(RTL_REGISTRY_ABSOLUTE, ZT_WSTR("\\Registry\\Machine\\Software\\Microsoft\\DirectDraw"),
                           ZT_WSTR("ForceRefreshRate"), REG_DWORD, &data, sizeof(data));
  }
  writeAdapterDword(a, ZT_WSTR("RRateOverRideStatus"), status);
  writeAdapterDword(a, ZT_WSTR("RRateOverRideValue"), value);
  return kIoNoError;
}

// ---------------------------------------------------------------- power and clock saving
// The power-save choice of the utility is the requested power policy; the
// dynamic-clock code takes it on its next application.
uint32_t setPowerSaveMode(Io& r) {
  if (r.inBytes() < 4) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  if (!a->dynamicClockSupported || a->control.powerSaveState == kClockSavingOn ||
      !a->powerState.powerSaveFeatureAvail)
    return kIoInvalidFunction;
  const uint32_t selection = r.word(0);
  if (selection != a->requestedPowerPolicy) {
    a->requestedPowerPolicy = selection;
    writeAdapterDword(a, ZT_WSTR("PowerSaveSelection"), selection);
  }
  ZtgmSetPowerSavingModeIoctl(a);
  return kIoNoError;
}

// On: the clocks of the current level are programmed and held; an adapter
// that raises its clocks for video programs its video level instead. Off: the policy is marked for re-evaluation and the requested
// one applied again.
uint32_t setClockSaving(Io& r) {
  AdapterContext* a = r.a;
  if (!a->dynamicClockSupported) return kIoInvalidFunction;
  if (r.inBytes() < 4) return kIoInsufficientBuffer;
  ControlAdapterState& c = a->control;
  c.clockChangeRequest = 0;
  if (r.word(0) == 0) {
    c.powerSaveState = 0;
    a->currentPowerPolicy = kPowerPolicyReevaluate;
    ZtgmSetPowerSavingModeIoctl(a);
    return kIoNoError;
  }
  c.powerSaveState = kClockSavingOn;
  const ClockLevel* level = nullptr;
  if (a->featureFlags & kFeatureVideoClock)
    level = &a->videoClockLevel;
  else if (a->currentLevelIndex < a->clockLevelCount && a->clockLevelCount <= kMaxClockLevels)
    level = &a->clockLevels[a->currentLevelIndex];
  if (level) {
    const ClockLevel* top = &a->clockLevels[a->clockLevelCount ? a->clockLevelCount - 1 : 0];
    ZtgmProgramClockLevel(a, level, &a->currentClockLevel, top, kClockSavingReason, a->dynamicClockMask);
  }
  return kIoNoError;
}

// ---------------------------------------------------------------- centring and expansion
uint32_t getExpansionStatus(Io& r) {
  if (r.inBytes() < 4 || r.outBytes() < 8) return kIoInsufficientBuffer;
  const uint32_t device = ZtgmFromUtilityDeviceBits(r.word(0));
  if (!oneDevice(device)) return kIoInsufficientBuffer;
  const uint32_t word = ZtgmGetDeviceContextFromDeviceType(r.a, device)->centerExpandMode;
  uint32_t answer[2] = {word == 1 ? kExpansionNative : kExpansionCentre, 0};
  if (word & 0x2) {
    answer[0] = kExpansionExpand;
    answer[1] = (word >> 2) & 1;
  }
  r.put(0, answer[0]);
  r.put(1, answer[1]);
  *r.information = 8;
  return kIoNoError;
}

// The device's scaling word changes only when the current mode can be shown
// that way; the word is kept under the device's CenterExpandMode value.
uint32_t setExpansionStatus(Io& r) {
  if (r.inBytes() < 16 || r.outBytes() < 4) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  const uint32_t device = ZtgmFromUtilityDeviceBits(r.word(1));
  const uint32_t mode = r.word(2), aspect = r.word(3);
  if (!oneDevice(device)) return kIoInvalidParameter;
  if (mode != kExpansionNative && mode != kExpansionExpand && mode != kExpansionCentre) return kIoInvalidParameter;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(a, device);
  if ((a->currentDevices & device) && context->viewIndex != r.view) {
    ZTG_PRINT(0, "ZtgmIoMulti: SET_EXPANSION_STATUS - Wrong SourceID passed by Utility\n");
    return kIoInvalidParameter;
  }
  *r.information = 4;
  if (a->osVersion > 0x600) {
    r.put(0, kExpansionLeftToOs);
    return kIoNoError;
  }
  const ZtSetModeParam& current = igaMode(a, context);
  const uint32_t w = current.sourceWidth, h = current.sourceHeight;
  const uint32_t refresh = ZtgmNormalizeRefreshRate(a, nullptr, current.refresh, current.interlace);
  const uint32_t samm = a->gpu.sammFlag, multiPath = a->gpu.multiPathFlag;
  uint8_t& nativeSize = a->identityOnce[context->deviceIndex & 15];
  uint32_t& word = context->centerExpandMode;
  bool shown = false;
  if (mode == kExpansionNative) {
    shown = ZtgmIsResolutionInDeviceModeList(a, device, w, h) != 0;
    if (shown) {
      nativeSize = 1;
      word = (word | 0x01) & ~0x86u;
    }
  } else if (mode == kExpansionExpand) {
    shown = ZtgmSupportsFullScaling(a, nullptr, w, h, refresh, device, samm, multiPath) &&
            (aspect != 1 || ZtgmSupportsAspectScaling(a, nullptr, w, h, refresh, device, samm, multiPath));
    if (shown) {
      nativeSize = 0;
      word = ((word | 0x82) & ~0x05u) | (aspect == 1 ? 0x04 : 0);
    }
  } else {
    shown = ZtgmSupportsCentering(a, nullptr, w, h, refresh, device, samm, multiPath) != FALSE;
    if (shown) {
      nativeSize = 0;
      word = (word | 0x81) & ~0x06u;
    }
  }
  if (!shown) {
    r.put(0, 0);
    return kIoNoError;
  }
  ZtgmWriteCenterExpandMode(a, device);
  r.put(0, kExpansionDone);
  return kIoNoError;
}

// ---------------------------------------------------------------- named events
constexpr uint32_t kEventInputBytes = 268;
constexpr uint32_t kEventNameOffset = 12;
constexpr uint32_t kEventNameChars = (kEventInputBytes - kEventNameOffset) / 2;
constexpr uint32_t kEventNameBufferBytes = 256;
constexpr USHORT kEventCountedBytes = 128;
constexpr uint32_t kRegister = 1, kUnregister = 2;
constexpr char16_t kTypeUtility = u'S', kTypeDriver = u'D';
constexpr NTSTATUS kOsAnswersItself = static_cast<NTSTATUS>(0xC0000002);

const char kEventRefused[] = "Invalid IOCTL was IOCTL_MULTI2_SET_EVENT_HANDLE not implemented.\n";

void fillSlot(PKEVENT* slot, PKEVENT event) {
  if (*slot) ObDereferenceObject(*slot);
  *slot = event;
}

void emptySlot(PKEVENT* slot) {
  if (*slot) ObDereferenceObject(*slot);
  *slot = nullptr;
}

// The named event, referenced; null when the name does not end inside the
// request or does not fit the counted name.
PKEVENT openNamedEvent(AdapterContext*, const char16_t* name) {
  uint32_t length = 0;
  while (length < kEventNameChars && name[length]) ++length;
  if (length == kEventNameChars) return nullptr;
  auto* buffer = static_cast<WCHAR*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, kEventNameBufferBytes, ZTGM_POOL_TAG));
  if (!buffer) return nullptr;
  std::memset(buffer, 0, kEventNameBufferBytes);
  UNICODE_STRING full = {0, kEventCountedBytes, buffer};
  WCHAR copy[kEventNameChars] = {};
  std::memcpy(copy, name, 2 * length);
  PKEVENT event = nullptr;
  if (RtlAppendUnicodeToString(&full, ZT_WSTR("\\BaseNamedObjects\\")) == STATUS_SUCCESS &&
      RtlAppendUnicodeToString(&full, copy) == STATUS_SUCCESS) {
    HANDLE handle = nullptr;
    event = IoCreateNotificationEvent(&full, &handle);
    if (event) ObfReferenceObject(event);
    if (handle) ZwClose(handle);
  }
  ZtgmFreePoolBlock(buffer);
  return event;
}

uint32_t setEventHandle(Io& r) {
  if (r.inBytes() < kEventInputBytes) return kIoInsufficientBuffer;
  AdapterContext* a = r.a;
  ControlAdapterState& c = a->control;
  const uint32_t operation = r.word(1), flags = r.word(2);
  char16_t name[kEventNameChars];
  std::memcpy(name, static_cast<const uint8_t*>(r.packet->InputBuffer) + kEventNameOffset, sizeof(name));
  const char16_t type = name[2];
  const bool allowed = (a->featureFlags & kEventsAllowed) != 0;
  const bool chip14 = a->deviceId == kChip14DeviceId;
  if (operation == kUnregister) {
    if (type == kTypeUtility) {
      emptySlot(&a->utilityEvents[1][0]);
      emptySlot(&a->utilityEvents[1][1]);
      emptySlot(&c.utilitySlot4Event);
      emptySlot(&c.handshakeEvent);
      if (a->PowerChangePlan == 2) emptySlot(&a->clockServiceEvent);
      if (chip14) emptySlot(&c.chip14Event);
    } else if (type == kTypeDriver) {
      emptySlot(&a->utilityEvents[0][0]);
      emptySlot(&a->utilityEvents[0][1]);
    }
    return kIoNoError;
  }
  if (operation != kRegister) {
    ZTG_PRINT(0, kEventRefused);
    return kIoInvalidParameter;
  }
  PKEVENT event = openNamedEvent(a, name);
  if (!event) {
    ZTG_PRINT(0, kEventRefused);
    return kIoInvalidParameter;
  }
  // An event no slot takes gives its reference back.
  uint32_t status = kIoNoError;
  bool kept = false;
  if (type == kTypeUtility) {
    if (flags & 0x3) {
      if (!allowed) {
        status = kIoInvalidParameter;
      } else {
        if (flags & 0x1) {
          ObfReferenceObject(event);
          fillSlot(&a->utilityEvents[1][0], event);
        }
        if (flags & 0x2) {
          ObfReferenceObject(event);
          fillSlot(&a->utilityEvents[1][1], event);
        }
        if (a->osVersion >= 0x601) status = static_cast<uint32_t>(kOsAnswersItself);
      }
    } else if ((flags & 0x4) && a->PowerChangePlan == 2) {
      fillSlot(&a->clockServiceEvent, event), kept = true;
    } else if (flags & 0x8) {
      fillSlot(&c.utilitySlot4Event, event), kept = true;
    } else if (flags & 0x10) {
      fillSlot(&c.handshakeEvent, event), kept = true;
    } else if ((flags & 0x20) && chip14) {
      fillSlot(&c.chip14Event, event), kept = true;
    } else {
      status = kIoInvalidParameter;
    }
  } else if (type == kTypeDriver) {
    if (!allowed || !(flags & 0x3)) {
      status = kIoInvalidParameter;
    } else {
      if (flags & 0x1) {
        ObfReferenceObject(event);
        fillSlot(&a->utilityEvents[0][0], event);
      }
      if (flags & 0x2) {
        ObfReferenceObject(event);
        fillSlot(&a->utilityEvents[0][1], event);
      }
    }
  }
  if (!kept) ObDereferenceObject(event);
  return status;
}

// ---------------------------------------------------------------- the hot-plug handshake
uint32_t handshakeQuery(Io& r) {
  ControlAdapterState& c = r.a->control;
  if (r.outBytes() < 8) return kIoInsufficientBuffer;
  if (c.handshakeEvent && (c.plugInPending || c.plugOutPending)) {
    r.put(0, 1);
    r.put(1, 0x14);
    KeClearEvent(c.handshakeEvent);
  }
  *r.information = r.outBytes();
  return kIoNoError;
}

uint32_t handshakeNotice(Io& r) {
  ControlAdapterState& c = r.a->control;
  if (r.inBytes() < 8 || r.outBytes() < 20) return kIoInsufficientBuffer;
  if (r.word(0) == 1) {
    r.put(0, 1);
    r.put(1, 0);
    if (c.plugInPending) {
      r.put(2, 0x10000);
      c.plugInPending = 0;
    } else if (c.plugOutPending) {
      r.put(2, 0x10001);
      c.plugOutPending = 0;
    }
    r.put(3, 1);
    r.put(4, 0);
  }
  *r.information = r.outBytes();
  return kIoNoError;
}

void handshakePlug(Io& r, bool plugIn) {
  AdapterContext* a = r.a;
  ControlAdapterState& c = a->control;
  if (a->genericChipId == kGenericChip14) return;
  if (plugIn) {
    c.notifyingAdapter = a;
    c.plugInPending = 1;
  } else {
    if (!c.notifyingAdapter) return;
    c.plugOutPending = 1;
    c.notifyingAdapter = nullptr;
  }
  if (c.handshakeEvent) KeSetEvent(c.handshakeEvent, 0, FALSE);
}

}  // namespace

BOOLEAN ZtgmIoMultiPanelPower(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view,
                              ULONG_PTR* information, uint32_t* status) {
  Io r = {adapter, packet, view, information};
  switch (packet->IoControlCode) {
    case kGetDeviceRefreshRate: *status = getDeviceRefreshRate(r); return TRUE;
    case kSetDeviceRefreshRate: *status = setDeviceRefreshRate(r); return TRUE;
    case kGetRefreshOverride: *status = getRefreshOverride(r); return TRUE;
    case kSetRefreshOverride: *status = setRefreshOverride(r); return TRUE;
    case kGetExpansionStatus: *status = getExpansionStatus(r); return TRUE;
    case kSetExpansionStatus: *status = setExpansionStatus(r); return TRUE;
    case kSetPowerSaveMode: *status = setPowerSaveMode(r); return TRUE;
    case kSetClockSaving: *status = setClockSaving(r); return TRUE;
    case kSetEventHandle: *status = setEventHandle(r); return TRUE;
    case kHandshakeQuery: *status = handshakeQuery(r); return TRUE;
    case kHandshakeNotice: *status = handshakeNotice(r); return TRUE;
    case kHandshakeDone: *information = r.outBytes(); *status = kIoNoError; return TRUE;
    case kHandshakePlugIn: handshakePlug(r, true); *status = kIoNoError; return TRUE;
    case kHandshakePlugOut: handshakePlug(r, false); *status = kIoNoError; return TRUE;
    default: return FALSE;
  }
}

