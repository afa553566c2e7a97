// DxgkDdiRecommendFunctionalVidPn. The driver decides the device set, the
// primary device, the display type (single, one source on two targets, one
// source per target) and the view of each device, then fills the empty
// VidPN the graphics kernel hands it with one path per device, each with a
// pinned target and source mode.
#include "vidpn_recommend.h"

#include <cstring>
#include <utility>

#include "acpi_methods.h"
#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "combination_modes.h"
#include "device_context.h"
#include "device_detection.h"
#include "display_bandwidth.h"
#include "mode_history.h"
#include "mode_list.h"
#include "stub_modes.h"
#include "trace_log.h"
#include "vidpn_cofunc.h"
#include "vidpn_model.h"
#include "vidpn_scaling.h"
#include "vidpn_topology.h"
#include "view_mode_lists.h"
#include "ztgm_os.h"

namespace {

// Handlers return this to refuse a request they cannot serve: too few input words, a device that
// is not connected, a pending request that does not match. A refused request thus ends in a
// defined answer to the graphics kernel, while errors of its VidPN calls are passed on as they
// are.
constexpr NTSTATUS kNoRecommended = STATUS_GRAPHICS_NO_RECOMMENDED_FUNCTIONAL_VIDPN;
// Nine dwords. The last one read is dword 8, which covers bytes 32 to 35, so a private data block
// of 35 bytes is too short and leaves the note all zero.
constexpr uint32_t kNoteBytes = 36;
constexpr uint32_t kLastSubCode = 320;
constexpr uint32_t kLcdDevices = kDevLcd | kDevLcd2;
constexpr uint32_t kCrtAndLcd = kDevCrt | kDevLcd;
constexpr uint32_t kSwitchableDevices = 0x1FF7F;
// Picks bits 0, 1, 2 and 7 of a device's centre/expand mode. setExpandState writes just these
// bits, so the masked value is 0x01 after state 256, 0x81 after state 1, and 0x82 or 0x86 after
// state 2.
constexpr uint32_t kCenterExpandMask = 0x87;
constexpr uint32_t kScaledCenterExpand = 0x82;

// The words of the utility escape the recommendation reads.
struct UtilityNote {
  uint32_t input;        // dword 2: the input block's address
  uint32_t inputLength;  // dword 3
  uint32_t view;         // dword 7: the view a mode request applies to
  uint32_t syncIndex;    // low byte of dword 8
};

// Reads dword i by copying its bytes, so the block needs no alignment. There is no bounds check
// here: the block must hold at least 4 * (i + 1) bytes, which is why the handlers compare their
// word count before they read.
uint32_t word(const uint8_t* block, uint32_t i) {
  uint32_t v = 0;
  std::memcpy(&v, block + 4 * i, sizeof(v));
  return v;
}

// A registry query that fails counts as "no", so the panel is forced to be primary only when the
// value exists and is not zero.
bool lcdAlwaysPrimary(AdapterContext* adapter) {
  ULONG value = 0;
  return ZtgmRegQueryDword(adapter, ZT_WSTR("ZTGLCD_alwaysprimary"), &value) == 0 && value != 0;
}

// Display type and primary of a device set: a stored combination gives both;
// without one the driver's primary, one source on two targets when a panel
// is in the set, else one source per target.
void combinationOf(AdapterContext* adapter, uint32_t devices, uint32_t* type, uint32_t* primary) {
  // An empty set also ends here, with type single and primary 0. Callers therefore have to test
  // the set themselves, as hotkey and the two switch sub-codes do.
  if (ZtgmCountDeviceBits(devices) <= 1) {
    *type = kDisplayTypeSingle;
    *primary = devices;
    return;
  }
  // A stored type of 0 is treated as no entry even when the lookup succeeds, and the decision then
  // falls through to the defaults below.
  uint32_t storedType = 0, storedPrimary = 0;
  if (ZtgmGetDeviceCombinationDisplayType(adapter, devices, 0, &storedType, &storedPrimary) == STATUS_SUCCESS &&
      storedType) {
    *type = storedType;
    *primary = storedPrimary;
    return;
  }
  *primary = ZtgmDecidePrimaryDevice(adapter, devices);
  *type = (devices & kLcdDevices) ? kDisplayTypeBivista : kDisplayTypeSamm;
}

// While the keep flag is set the existing split stays in force. Otherwise the split is worked out
// for this pair and written to the adapter's bandwidth record. Callers store the display type in
// that record first, because the same record is handed to the split.
void splitUnlessKept(AdapterContext* adapter, uint32_t primary, uint32_t secondary) {
  if (!adapter->bandwidth.keep) ZtgmSplitDisplayBandwidth(adapter, primary, secondary, &adapter->bandwidth);
}

// Bundles what the handlers pass along unchanged. The handles and interface pointers come from the
// graphics kernel in ZtgRecommendFunctionalVidPn and last for that one call, so nothing here is
// owned or freed by a handler.
struct Call {
  AdapterContext* adapter;
  D3DKMDT_HVIDPN vidPn;
  const DXGK_VIDPN_INTERFACE* vi;
  D3DKMDT_HVIDPNTOPOLOGY topology;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti;
};

// Switch to a device set with a display type and a primary (the hot key and
// sub-codes 2 and 200 end here).
NTSTATUS switchDevices(const Call& c, uint32_t devices, uint32_t type, uint32_t primary) {
  // The registry override applies only when the set is exactly CRT plus panel. With a third device
  // in the set the primary passed in is kept. The secondary is derived after the override, so that
  // it is again the rest of the set.
  AdapterContext* adapter = c.adapter;
  if (devices == kCrtAndLcd && lcdAlwaysPrimary(adapter)) primary = kDevLcd;
  const uint32_t secondary = devices & ~primary;
  ZtgmSetPrimaryDevices(adapter, primary);
  adapter->bandwidth.displayType = type;
  splitUnlessKept(adapter, primary, secondary);
  // The primary goes on view 0. The secondary gets view 1 for one source per target, and shares
  // view 0 for the other types.
  return ZtgmRecommendVidPnForDevices(adapter, primary, secondary, 0, type == kDisplayTypeSamm ? 1 : 0, type, c.vidPn,
                                      c.vi, c.topology, c.ti);
}

// Takes the device set from ZtGetPreferDevice. An empty set or one with a bit outside
// connectedDevices is refused before any adapter state changes.
NTSTATUS hotkey(const Call& c) {
  AdapterContext* adapter = c.adapter;
  ULONG devices = 0;
  if (ZtGetPreferDevice(adapter, &devices) != STATUS_SUCCESS || !devices) return kNoRecommended;
  if (devices & ~adapter->connectedDevices) return kNoRecommended;
  uint32_t type = 0, primary = 0;
  combinationOf(adapter, devices, &type, &primary);
  return switchDevices(c, devices, type, primary);
}

// Re-apply the current configuration: each lit device keeps its view.
NTSTATUS reapply(const Call& c) {
  // Type and devices are read back from the adapter's present state rather than from a request.
  // sammFlag is tested first, so it decides when both flags are set.
  AdapterContext* adapter = c.adapter;
  const uint32_t active = adapter->activeDevices;
  const uint32_t primary = ZtgmGetPrimaryDeviceOfSet(adapter, active);
  const uint32_t secondary = active & ~primary;
  const uint32_t type = adapter->gpu.sammFlag        ? kDisplayTypeSamm
                        : adapter->gpu.multiPathFlag ? kDisplayTypeBivista
                                                     : kDisplayTypeSingle;
  adapter->bandwidth.displayType = type;
  splitUnlessKept(adapter, primary, secondary);
  const ViewInfo& v0 = adapter->views[0];
  auto viewOf = [&](uint32_t device) {
    // A device lit in view 0 stays there and anything else is put on view 1. With devices 1 and 2
    // both lit in view 0, both results are 0 and they share a source. A secondary of 0 yields 1,
    // which is still a valid view number.
    return device && (device == v0.litDevices[0] || device == v0.litDevices[1]) ? 0u : 1u;
  };
  const NTSTATUS st = ZtgmRecommendVidPnForDevices(adapter, primary, secondary, viewOf(primary), viewOf(secondary),
                                                   type, c.vidPn, c.vi, c.topology, c.ti);
  // Cleared whatever the outcome, so one pending request allows one re-apply. A second one is
  // refused in usermode until a new request has been recorded.
  adapter->modeSet.pendingRequest = 0;
  return st;
}

// The words of the utility's 39-word mode description the driver reads.
constexpr uint32_t kDescriptionWords = 39;
constexpr uint32_t kDescRotation = 13, kDescBits = 26, kDescWidth = 27, kDescHeight = 28, kDescFlags = 29,
                   kDescRefresh = 30;
// Request kinds of a mode request: the description's refresh is exact
// (built from a timing), or in hertz with the utility's rotation code.
constexpr uint32_t kModeFromTiming = 11, kModeFromUtility = 2;
// In a topology request each path takes 71 words, and its mode fields start at word 58 of the
// path. ZtgmParseTopologyRequest adds 1 for the leading path count, so the first path's fields
// start at word 59 and the second's at word 130.
constexpr uint32_t kTopologyPathWords = 71;
constexpr uint32_t kTopologyBits = 58;

// Sub-code 141: the centre/expand choice of one device, then the current
// configuration again.
NTSTATUS setExpandState(const Call& c, const uint8_t* input, uint32_t words) {
  AdapterContext* adapter = c.adapter;
  // Words 1 to 3 are read below: device, state and aspect. The device word must translate to
  // exactly one device bit, since one context and one index are looked up from it.
  if (words < 4) return kNoRecommended;
  const uint32_t device = ZtgmFromUtilityDeviceBits(word(input, 1));
  const uint32_t state = word(input, 2), aspect = word(input, 3);
  if (ZtgmCountDeviceBits(device) != 1) return kNoRecommended;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  // The support checks use the mode last set on the IGA that drives this device, not a mode from
  // the request.
  const ZtSetModeParam& current = adapter->modeSet.igas[context->igaIndex ? 1 : 0].lastSet;
  const uint32_t w = current.sourceWidth, h = current.sourceHeight, refresh = current.refresh;
  uint8_t& once = adapter->identityOnce[ZtgmDeviceBitToDeviceIndex(device) & 15];
  const uint32_t samm = adapter->gpu.sammFlag, multiPath = adapter->gpu.multiPathFlag;
  uint32_t& cem = context->centerExpandMode;
  bool supported = false;
  // State 256 asks for no scaling, so the current size must be in the device's own mode list. The
  // test runs before the once flag or the mode bits are touched, so a refusal here leaves both as
  // they were.
  if (state == 256) {
    if (!ZtgmIsResolutionInDeviceModeList(adapter, device, w, h)) return kNoRecommended;
    once = 1;
    cem = (cem | 0x01) & ~0x86u;
    supported = true;
  } else if (state == 2) {
    once = 0;
    // Sets bits 7 and 1, clears bits 0 and 2, then puts bit 2 back if the aspect ratio is to be
    // kept. From 0x81 this gives 0x82 for aspect 0 and 0x86 for aspect 1. The higher bits are not
    // changed.
    cem = ((cem | 0x82) & ~0x05u) | (aspect == 1 ? 0x04 : 0);
    // Keeping the aspect ratio needs both kinds of support: full scaling in every case, and aspect
    // scaling on top when aspect is 1.
    supported = ZtgmSupportsFullScaling(adapter, nullptr, w, h, refresh, device, samm, multiPath) &&
                (aspect != 1 || ZtgmSupportsAspectScaling(adapter, nullptr, w, h, refresh, device, samm, multiPath));
  } else if (state == 1) {
    once = 0;
    cem = (cem | 0x81) & ~0x06u;
    supported = ZtgmSupportsCentering(adapter, nullptr, w, h, refresh, device, samm, multiPath) != FALSE;
  }
  if (!supported) {
    ZtgmWriteCenterExpandMode(adapter, device);
    return kNoRecommended;
  }
  // The new mode bits must be in the context before this call, because the path code reads them
  // from there when it picks the target mode.
  const NTSTATUS st = reapply(c);
  ZtgmWriteCenterExpandMode(adapter, device);
  return st;
}

// Sub-code 177: devices named by output technology or platform-firmware id.
NTSTATUS switchByIds(const Call& c, const uint8_t* input, uint32_t words) {
  AdapterContext* adapter = c.adapter;
  if (words < 4) return kNoRecommended;
  const uint32_t state = word(input, 2), count = word(input, 3);
  // The subtraction cannot wrap, as words is at least 4 by now. An input of 7 words has room for 3
  // ids, so a count of 4 is refused before the loop reads past the end.
  if (count > words - 4) return kNoRecommended;
  uint32_t devices = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = word(input, 4 + i);
    // An id that names an output technology is used directly as device bits. Any other id is
    // looked up as a platform-firmware child id. The results are merged, so the same device named
    // twice counts once.
    devices |= ZtgmHasOutputTechnology(adapter, id) ? id : ZtgmLookupAcpiChildId(adapter, id);
  }
  if (!devices) return kNoRecommended;
  const uint32_t type = state == 1 ? kDisplayTypeBivista : state == 2 ? kDisplayTypeSingle : 0;
  // A state other than 1 or 2 is refused, and so is one source on two targets when the ids come
  // down to fewer than two devices. Both tests come before currentDevices is overwritten.
  if (!type || (type == kDisplayTypeBivista && ZtgmCountDeviceBits(devices) < 2)) return kNoRecommended;
  adapter->currentDevices = devices;
  const uint32_t primary = ZtgmGetDefaultDeviceIfNone(adapter, devices);
  // The secondary is picked from what is left after the primary. It can be set even for type
  // single, where recommendChosenModes ignores it and builds one path.
  const uint32_t secondary = ZtgmPickDeviceByPriority(adapter, devices & ~primary, 0);
  adapter->bandwidth.displayType = type;
  splitUnlessKept(adapter, primary, secondary);
  return ZtgmRecommendVidPnForDevices(adapter, primary, secondary, 0, 0, type, c.vidPn, c.vi, c.topology, c.ti);
}

// Sub-code 320: a mode for a device, from a timing (kind 1) or from the
// utility's own description (kind 2).
NTSTATUS setDeviceMode(const Call& c, const uint8_t* input, uint32_t words, uint32_t view) {
  AdapterContext* adapter = c.adapter;
  if (words < 3) return kNoRecommended;
  const uint32_t device = ZtgmFromUtilityDeviceBits(word(input, 1));
  const uint32_t kind = word(input, 2);
  uint32_t description[kDescriptionWords] = {};
  uint32_t requestKind = 0;
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (kind == 1) {
    // The input has to hold three header words plus the whole timing record, because the record is
    // copied in one piece from byte 12, right behind the header.
    if (words < 3 + kTimingRecordWords) return kNoRecommended;
    uint32_t timing[kTimingRecordWords];
    std::memcpy(timing, input + 12, sizeof(timing));
    ZtgmTimingToModeQuery(adapter, context, timing, description);
    requestKind = kModeFromTiming;
  } else if (kind == 2) {
    if (words < 45 + kDescriptionWords) return kNoRecommended;
    std::memcpy(description, input + 45 * 4, sizeof(description));
    requestKind = kModeFromUtility;
  } else {
    return kNoRecommended;
  }
  // The record of the device's IGA is emptied before the recommendation, so the last mode kept
  // there is gone even if the recommendation then fails.
  adapter->modeSet.igas[context->igaIndex ? 1 : 0] = IgaModeRecord{};
  return ZtgmRecommendVidPnForMode(adapter, adapter->activeDevices, view, description, requestKind, c.vidPn, c.vi,
                                   c.topology, c.ti);
}

// Sub-code 185: the mode of an invalid VidPN recommended again.
NTSTATUS recommendAfterInvalid(const Call& c, const uint8_t* input, uint32_t words, uint32_t view) {
  if (words < 3 + kDescriptionWords) return kNoRecommended;
  uint32_t description[kDescriptionWords];
  std::memcpy(description, input + 12, sizeof(description));
  // The frame rate of an interlaced mode is doubled: a refresh of 30 goes on as 60. The doubled
  // value is then matched to a known mode by ZtgmFindModeRefreshRate, because the request is
  // passed on as the utility kind.
  if (description[kDescFlags] & kScanInterlaced) description[kDescRefresh] *= 2;
  if (description[kDescRotation] == 1 || description[kDescRotation] == 3)
    std::swap(description[kDescWidth], description[kDescHeight]);
  return ZtgmRecommendVidPnForMode(c.adapter, c.adapter->activeDevices, view, description, kModeFromUtility,
                                   c.vidPn, c.vi, c.topology, c.ti);
}

// Sends one captured request to its handler. The input is already a kernel copy of at least 4
// bytes. Each handler checks its own minimum length, counted in whole dwords, so trailing bytes
// that do not fill a dword are not counted.
NTSTATUS usermode(const Call& c, const uint8_t* input, uint32_t inputLength, const UtilityNote& note,
                  bool* closing) {
  AdapterContext* adapter = c.adapter;
  ModeSetState& ms = adapter->modeSet;
  if (inputLength < 4) return kNoRecommended;
  const uint32_t subCode = word(input, 0);
  const uint32_t words = inputLength / 4;
  if (subCode > kLastSubCode) return kNoRecommended;
  switch (subCode) {
    case kRecommendSwitchDevices: {
      if (words < 2) return kNoRecommended;
      const uint32_t devices = ZtgmFromUtilityDeviceBits(word(input, 1));
      uint32_t type = 0, primary = 0;
      combinationOf(adapter, devices, &type, &primary);
      // The set needs at least one switchable device, and none of its bits may lie outside the
      // connected devices. currentDevices is written only after this, so a refused switch does not
      // change it.
      if (!(devices & kSwitchableDevices) || (devices & ~adapter->connectedDevices)) return kNoRecommended;
      adapter->currentDevices = devices;
      return switchDevices(c, devices, type, primary);
    }
    case kRecommendSwitchDevicesEx: {
      if (words < 4) return kNoRecommended;
      const uint32_t devices = ZtgmFromUtilityDeviceBits(word(input, 1));
      const uint32_t type = word(input, 2);
      const uint32_t primary = ZtgmFromUtilityDeviceBits(word(input, 3));
      if (!(devices & kSwitchableDevices) || (devices & ~adapter->connectedDevices)) return kNoRecommended;
      // Type and primary come from the utility here and no stored combination is consulted, so a
      // two-device type with fewer than two devices has to be refused explicitly.
      if ((type == kDisplayTypeBivista || type == kDisplayTypeSamm) && ZtgmCountDeviceBits(devices) < 2)
        return kNoRecommended;
      adapter->currentDevices = devices;
      return switchDevices(c, devices, type, primary);
    }
    case kRecommendClone: {
      if (words < 2) return kNoRecommended;
      const uint32_t mode = word(input, 1);
      const uint32_t active = adapter->activeDevices;
      // The clone modes are 0, 1 and 2, and they rearrange devices that are already lit. With
      // fewer than two active there is nothing to pair.
      if (mode >= 3 || ZtgmCountDeviceBits(active) < 2) return kNoRecommended;
      const uint32_t primary = ZtgmGetPrimaryDeviceOfSet(adapter, active);
      const uint32_t secondary = active & ~primary;
      // With the keep flag set, the display type in the record stays as it was as well as the
      // split. The type actually recommended is chosen again inside ZtgmRecommendCloneVidPn.
      if (!adapter->bandwidth.keep) {
        adapter->bandwidth.displayType = mode == 2 ? kDisplayTypeSamm : kDisplayTypeBivista;
        ZtgmSplitDisplayBandwidth(adapter, primary, secondary, &adapter->bandwidth);
      }
      return ZtgmRecommendCloneVidPn(adapter, mode, c.vidPn, c.vi, c.topology, c.ti, primary, secondary);
    }
    case kRecommendReapply:
      // A re-apply must answer a request recorded earlier: 1 or 2 for this sub-code, 8 for the hot
      // key one below. reapply resets the value, so the check also stops repeats.
      if (ms.pendingRequest != 1 && ms.pendingRequest != 2) return kNoRecommended;
      return reapply(c);
    case kRecommendReapplyHotkey:
      if (ms.pendingRequest != 8) return kNoRecommended;
      return reapply(c);
    case kRecommendCancel:
    case kRecommendCancelToo:
      ms.pendingRequest = 0;
      return kNoRecommended;
    case kRecommendInvalidVidPn:
      ZTG_PRINT(0, "Parameter =  ZTESC_MULTI_UTILITY_INVALID_VIDPN\n");
      if (words < 2 || word(input, 1) == 0) {
        *closing = false;
        return kNoRecommended;
      }
      return recommendAfterInvalid(c, input, words, note.view);
    case kRecommendSetExpand:
      ZTG_PRINT(1, "ZtStartIO - Mobile Set Expand State\n");
      return setExpandState(c, input, words);
    case kRecommendSetMode:
      return setDeviceMode(c, input, words, note.view);
    case kRecommendSwitchByIds:
      return switchByIds(c, input, words);
    case kRecommendTopology:
      // Skips the sub-code dword, so the parser sees the path count as its word 0. The length
      // cannot wrap, because inputLength was found to be at least 4 above.
      return ZtgmRecommendVidPnFromTopology(adapter, input + 4, inputLength - 4, c.vidPn, c.vi, c.topology, c.ti);
    default:
      return kNoRecommended;
  }
}

// The utility's input block, read from its address space.
bool captureInput(const UtilityNote& note, uint8_t** copy) {
  *copy = nullptr;
  // The pointer has been set to null already, so it is null on every false return and the caller
  // can free by testing it alone. On true the caller owns the block and must release it with
  // ZtgmFreePoolBlock.
  if (!note.input || note.inputLength < 4) return false;
  const void* user = reinterpret_cast<const void*>(static_cast<uintptr_t>(note.input));
  try {
    // ProbeForRead reports a bad range by raising an exception instead of returning a status, so
    // the refusal has to be made in the handler below.
    ProbeForRead(user, note.inputLength, 1);
  } catch (const NtosRaisedStatus&) {
    return false;
  }
  *copy = static_cast<uint8_t*>(ZtgmAllocPool(ZTGM_POOL_PAGED, note.inputLength, ZTGM_POOL_TAG));
  if (!*copy) return false;
  std::memcpy(*copy, user, note.inputLength);
  return true;
}

void handOutSyncToken(AdapterContext* adapter, const UtilityNote& note) {
  // The token state moves from 1 to 2 here and the event is created on that move only. Later
  // requests with the same index find 2 and leave, until something sets the entry back to 1.
  uint8_t& state = adapter->modeSet.syncTokenState[note.syncIndex];
  if (state != 1) return;
  state = 2;
  static char16_t name[] = u"\\BaseNamedObjects\\SyncToken";
  UNICODE_STRING eventName;
  RtlInitUnicodeString(&eventName, reinterpret_cast<PCWSTR>(name));
  HANDLE handle = nullptr;
  // The name keeps the event for the utility; the driver's handle is not kept.
  if (IoCreateNotificationEvent(&eventName, &handle) && handle) ZwClose(handle);
}

// The first lit device of a view.
uint32_t firstLit(const AdapterContext* adapter, uint32_t view) { return adapter->views[view].litDevices[0]; }

}  // namespace

// Entry point for the graphics kernel. It gathers the VidPN's interfaces, passes the request to
// the hot key or utility handler by its reason, and finishes with the sync token and a port code.
// A reason other than these two gets no recommendation.
NTSTATUS ZtgRecommendFunctionalVidPn(const HANDLE hAdapter, const DXGKARG_RECOMMENDFUNCTIONALVIDPN* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  ZtgmWritePort80Code(adapter, 38);
  UtilityNote note{};
  // The note is filled only from a block that is long enough. A shorter one does not stop a hot
  // key request, but a utility request is then refused, since the address of its input is unknown.
  const bool noted = args->pPrivateDriverData && args->PrivateDriverDataSize >= kNoteBytes;
  if (noted) {
    const auto* escape = static_cast<const uint8_t*>(args->pPrivateDriverData);
    note = {word(escape, 2), word(escape, 3), word(escape, 7), word(escape, 8) & 0xFF};
  }
  Call c{adapter, args->hRecommendedFunctionalVidPn, nullptr, nullptr, nullptr};
  // Both interfaces are needed before any handler runs: the first reaches the mode sets, the
  // second adds and removes paths. If either call fails, its status is returned as it is.
  NTSTATUS st = adapter->dxgkInterface->DxgkCbQueryVidPnInterface(c.vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &c.vi);
  if (st == STATUS_SUCCESS) st = c.vi->pfnGetTopology(c.vidPn, &c.topology, &c.ti);
  if (st != STATUS_SUCCESS) {
    ZtgmWritePort80Code(adapter, 39);
    return st;
  }
  // Drops the path list left in the shared bandwidth record, so this recommendation does not start
  // from the paths of an earlier one.
  adapter->bandwidth.paths = nullptr;
  adapter->bandwidth.pathCount = 0;
  bool closing = true;
  if (args->RequestReason == DXGK_RFVR_HOTKEY) {
    st = hotkey(c);
  } else if (args->RequestReason == DXGK_RFVR_USERMODE && args->pPrivateDriverData) {
    uint8_t* input = nullptr;
    // The order of the conditions matters: the input is captured only with a valid note, and
    // usermode runs only on a completed capture. The copy is freed right after, so no handler may
    // keep a pointer into it.
    st = noted && captureInput(note, &input) ? usermode(c, input, note.inputLength, note, &closing) : kNoRecommended;
    if (input) ZtgmFreePoolBlock(input);
  } else {
    st = kNoRecommended;
  }
  if (!closing) return st;
  // Handed out after the request has been dealt with, whether it succeeded or was refused, and
  // also for a hot key request that carries a note.
  if (noted) handOutSyncToken(adapter, note);
  ZtgmWritePort80Code(adapter, 39);
  return st;
}

namespace {

// The paths of a recommendation once its modes are chosen: the primary's
// path from its view's mode, and for one source on two targets or one
// source per target the secondary's (its own mode for the latter).
NTSTATUS recommendChosenModes(AdapterContext* adapter, ViewInfo* pair, uint32_t primary, uint32_t secondary,
                              uint32_t primaryView, uint32_t secondaryView, uint32_t displayType, ZtMode* modeA,
                              ZtMode* modeB, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                              D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti) {
  DisplayBandwidthRecord& bw = adapter->bandwidth;
  // A second path needs both a secondary and a two-target type. With type single a secondary is
  // ignored.
  const bool two = secondary && (displayType == kDisplayTypeBivista || displayType == kDisplayTypeSamm);
  // Width and height are put in order for the rotation before the source format is built, since
  // the format takes its surface size from the mode.
  ZtgmSwapModeSizeForRotation(modeA);
  D3DKMDT_GRAPHICS_RENDERING_FORMAT format{};
  ZtgmModeToSourceFormat(adapter, &format, modeA);
  // The graphics kernel keeps mode sets only for targets of the topology:
  // the path comes first, and gets its scaling with the pinned mode.
  NTSTATUS st = ZtgmAddPathWithScaling(adapter, pair, topology, ti, primaryView, primary, nullptr, nullptr, FALSE, 0);
  // The target needs modes before the next step, which fails when the target's mode set is empty.
  // The sequence is therefore add path, fill target modes, pin.
  if (st == STATUS_SUCCESS) st = PopulateTargetModeSet(adapter, vidPn, vi, primary, primary);
  if (st == STATUS_SUCCESS)
    st = RecommendFunctionalVidPnbyPathWithViewInfo(adapter, pair, vidPn, vi, topology, ti, primaryView, &format,
                                                    primary, modeA);
  if (st != STATUS_SUCCESS || !two) return st;
  // With one source on two targets the format stays that of modeA, because both targets show the
  // same surface. Only a source of its own gets its format from modeB.
  if (displayType == kDisplayTypeSamm) {
    ZtgmSwapModeSizeForRotation(modeB);
    ZtgmModeToSourceFormat(adapter, &format, modeB);
  }
  if (!bw.keep) {
    // The primary's share becomes what its chosen mode really uses and the secondary gets the
    // remainder. With a total of 1000 and a mode that takes 400, the shares are 400 and 600.
    bw.shares[0] = ZtgmGetModeBandwidth(adapter, primary, modeA);
    bw.shares[1] = bw.total - bw.shares[0];
  }
  st = ZtgmAddPathWithScaling(adapter, pair, topology, ti, secondaryView, secondary, nullptr, nullptr, FALSE, 0);
  if (st == STATUS_SUCCESS) st = PopulateTargetModeSet(adapter, vidPn, vi, secondary, secondary);
  if (st == STATUS_SUCCESS)
    st = RecommendFunctionalVidPnbyPathWithViewInfo(adapter, pair, vidPn, vi, topology, ti, secondaryView, &format,
                                                    secondary, modeB);
  return st;
}

}  // namespace

// Builds temporary mode lists for the wanted views, finds the modes, and leaves the paths to
// recommendChosenModes. Stored modes are preferred if they still fit. Otherwise
// ZtgmChooseCombinationModes decides. The lists live in a private pair of views, so adapter->views
// is not used as scratch space.
NTSTATUS ZtgmRecommendVidPnForDevices(AdapterContext* adapter, uint32_t primary, uint32_t secondary,
                                      uint32_t primaryView, uint32_t secondaryView, uint32_t displayType,
                                      D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                      D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti) {
  if (!adapter || !vi || !ti || primaryView >= kViewCount || secondaryView >= kViewCount) return STATUS_UNSUCCESSFUL;
  auto* pair = static_cast<ViewInfo*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(ViewInfo) * kViewCount, ZTGM_POOL_TAG));
  if (!pair) return STATUS_UNSUCCESSFUL;
  // Some types fill just one of the two views, yet both are given to ZtgmFreeModeLists at the end,
  // so the unused one must not hold stray pointers.
  std::memset(pair, 0, sizeof(ViewInfo) * kViewCount);
  if (displayType == kDisplayTypeBivista && secondary) {
    ZtgmGenerateViewModeList(adapter, pair, 0, 1, primaryView, primary | secondary, primary);
  } else if (displayType == kDisplayTypeSamm && secondary) {
    ZtgmGenerateViewModeList(adapter, pair, 1, 0, primaryView, primary, primary);
    ZtgmGenerateViewModeList(adapter, pair, 1, 0, secondaryView, secondary, secondary);
  } else {
    ZtgmGenerateViewModeList(adapter, pair, 0, 0, primaryView, primary, primary);
  }

  DisplayBandwidthRecord& bw = adapter->bandwidth;
  ZtMode modeA{}, modeB{};
  bool stored = false;
  if (bw.useStoredModes) {
    // A last combination of the same type with the roles exchanged is read
    // under its own roles.
    const uint32_t* last = adapter->lastCombination;
    // lastCombination holds the device set, its primary and the type. With {3, 1, type} the old
    // secondary is 3 & ~1 = 2. A request for primary 2 and secondary 1 of that type is thus the
    // same pair with roles exchanged, and is looked up as primary 1, secondary 2.
    const bool exchanged = secondary && last[2] == displayType && last[1] == secondary &&
                           (last[0] & ~last[1]) == primary;
    const uint32_t p = exchanged ? secondary : primary, s = exchanged ? primary : secondary;
    ZtMode first{}, second{};
    stored = ZtgmGetDeviceCombinationMode(adapter, p, s, 1, displayType, &first) == STATUS_SUCCESS;
    if (stored && displayType == kDisplayTypeSamm && secondary)
      stored = ZtgmGetDeviceCombinationMode(adapter, p, s, 0, displayType, &second) == STATUS_SUCCESS;
    else
      second = first;
    // The lookup returned the modes in the stored roles. For one source per target they are
    // crossed over again, so that modeA belongs to the primary of this request. With a shared
    // source both are equal and need no exchange.
    modeA = exchanged && displayType == kDisplayTypeSamm ? second : first;
    modeB = exchanged && displayType == kDisplayTypeSamm ? first : second;
    const uint32_t samm = displayType == kDisplayTypeSamm, bivista = displayType == kDisplayTypeBivista;
    // Stored modes may no longer suit the current lists or bandwidth. The primary is tested alone
    // first, and the pair is tested below only if that passes.
    if (stored && (!ZtgmIsModeInDeviceViewList(adapter, pair, primary, &modeA, TRUE, FALSE) ||
                   !ZtgmCheckCombinationModes(adapter, pair, primary, &modeA, 0, nullptr, &bw, samm, bivista)))
      stored = false;
    // A secondary whose list lacks the mode is still accepted if it counts as a scaled device, but
    // the bandwidth and combination check has to pass in either case.
    if (stored && secondary &&
        ((!ZtgmIsModeInDeviceViewList(adapter, pair, secondary, &modeB, TRUE, FALSE) &&
          !ZtgmIsSecondaryScaledDevice(adapter, secondary)) ||
         !ZtgmCheckCombinationModes(adapter, pair, primary, &modeA, secondary, &modeB, &bw, samm, bivista)))
      stored = false;
  }
  NTSTATUS st = STATUS_SUCCESS;
  // Also reached when stored modes are turned off or one of the tests above failed. If no choice
  // can be made, no path is added.
  if (!stored) st = ZtgmChooseCombinationModes(adapter, pair, primary, secondary, displayType, 1, &bw, &modeA, &modeB);
  if (st == STATUS_SUCCESS)
    st = recommendChosenModes(adapter, pair, primary, secondary, primaryView, secondaryView, displayType, &modeA,
                              &modeB, vidPn, vi, topology, ti);
  // Freed on success and failure alike, with the lists first because the pointers to them are
  // inside the block.
  ZtgmFreeModeLists(pair, kViewCount);
  ZtgmFreePoolBlock(pair);
  return st;
}

// Moves two lit devices between a shared source and a source each. Mode 0 shares the view in use.
// Mode 1 shares view 0 and remembers which device was on which view. Mode 2 gives each device its
// own source again from that memory, so it relies on an earlier mode 1.
NTSTATUS ZtgmRecommendCloneVidPn(AdapterContext* adapter, uint32_t cloneMode, D3DKMDT_HVIDPN vidPn,
                                 const DXGK_VIDPN_INTERFACE* vi, D3DKMDT_HVIDPNTOPOLOGY topology,
                                 const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t primary, uint32_t secondary) {
  if (!adapter || ZtgmCountDeviceBits(primary | secondary) < 2) return STATUS_UNSUCCESSFUL;
  ModeSetState& ms = adapter->modeSet;
  uint32_t* remembered = ms.cloneAssignment;
  uint32_t primaryView = 0, secondaryView = 0, type = kDisplayTypeBivista;
  if (cloneMode == 0) {
    // View 0 is shared if it has a lit device, otherwise view 1. Both devices get the same view
    // number, which is what makes them share a source.
    primaryView = secondaryView = firstLit(adapter, 0) ? 0 : 1;
  } else if (cloneMode == 1) {
    const uint32_t lit0 = firstLit(adapter, 0), lit1 = firstLit(adapter, 1);
    // The memory is two pairs of device and view. With device 1 lit in view 0 and device 2 in view
    // 1, it becomes {1, 0, 2, 1}.
    remembered[0] = lit0;
    remembered[1] = 0;
    if (primary == lit0 || primary == lit1) {
      remembered[2] = lit1;
      remembered[3] = 1;
    } else {
      remembered[2] = lit0;
      remembered[3] = 0;
    }
    ms.cloneFromSamm = 1;
  } else {
    type = kDisplayTypeSamm;
    // Finds the primary in the remembered pairs and gives the other device the other view. With
    // {1, 0, 2, 1} and primary 2, the primary goes to view 1 and the secondary to view 0,
    // whichever of them is primary now.
    primaryView = primary == remembered[0] ? remembered[1] : remembered[3];
    secondaryView = primary == remembered[0] ? remembered[3] : remembered[1];
  }
  return ZtgmRecommendVidPnForDevices(adapter, primary, secondary, primaryView, secondaryView, type, vidPn, vi,
                                      topology, ti);
}

// Pins one target mode and one source mode for a path. The path must already be in the topology
// and the target's mode set filled. It copies the target modes, chooses one by size and then
// refresh, replaces the plain path with one that carries scaling and rotation, and last assigns a
// new source mode set.
NTSTATUS RecommendFunctionalVidPnbyPathWithViewInfo(AdapterContext* adapter, ViewInfo* views, D3DKMDT_HVIDPN vidPn,
                                                    const DXGK_VIDPN_INTERFACE* vi, D3DKMDT_HVIDPNTOPOLOGY topology,
                                                    const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t source,
                                                    const D3DKMDT_GRAPHICS_RENDERING_FORMAT* sourceFormat,
                                                    uint32_t target, const ZtMode* viewMode) {
  if (!adapter || !vi || !sourceFormat || !viewMode) return STATUS_INVALID_PARAMETER;
  D3DKMDT_HVIDPNTARGETMODESET set = nullptr;
  const DXGK_VIDPNTARGETMODESET_INTERFACE* tsi = nullptr;
  NTSTATUS st = vi->pfnAcquireTargetModeSet(vidPn, target, &set, &tsi);
  if (st != STATUS_SUCCESS) {
    ZTG_PRINT(0, "RecommendFunctionalVidPnbyPathWithViewInfo: pfnAcquireTargetModeSet failed 0x%x.\n",
              static_cast<uint32_t>(st));
    return st;
  }
  DeviceContext* context = ZtgmGetDeviceContextFromDeviceType(adapter, ZtgmTranslateDviDeviceBit(adapter, target));
  const uint32_t centerExpand = context ? context->centerExpandMode & kCenterExpandMask : 0;
  // True when no scaling is asked for, where a target mode of the source's size is wanted. Values
  // such as 0x81 or 0x82 ask for centring or scaling and make a different size the first choice.
  const bool preferSame = centerExpand == 0 || centerExpand == 1;
  const uint32_t sw = sourceFormat->PrimSurfSize.cx, sh = sourceFormat->PrimSurfSize.cy;

  SIZE_T count = 0;
  tsi->pfnGetNumModes(set, &count);
  // From here on the acquired mode set has to be released on every way out, early returns
  // included.
  if (count == 0) {
    vi->pfnReleaseTargetModeSet(vidPn, set);
    return STATUS_UNSUCCESSFUL;
  }
  // The modes are copied so that they can be searched several times, with the kernel's own mode
  // records released as the walk goes on.
  auto* modes = static_cast<D3DKMDT_VIDPN_TARGET_MODE*>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, sizeof(D3DKMDT_VIDPN_TARGET_MODE) * count, ZTGM_POOL_TAG));
  if (!modes) {
    vi->pfnReleaseTargetModeSet(vidPn, set);
    return STATUS_UNSUCCESSFUL;
  }
  SIZE_T n = 0;
  const D3DKMDT_VIDPN_TARGET_MODE* info = nullptr;
  st = tsi->pfnAcquireFirstModeInfo(set, &info);
  while (st == STATUS_SUCCESS && info && n < count) {
    modes[n++] = *info;
    const D3DKMDT_VIDPN_TARGET_MODE* next = nullptr;
    // The next record is acquired before the current one is released, because the current one is
    // the position the walk continues from.
    st = tsi->pfnAcquireNextModeInfo(set, info, &next);
    tsi->pfnReleaseModeInfo(set, info);
    info = next;
  }
  // Needed when the walk stops because the array is full while one more record is still held.
  if (info) tsi->pfnReleaseModeInfo(set, info);

  auto same = [&](const D3DKMDT_VIDPN_TARGET_MODE& m) {
    return m.VideoSignalInfo.ActiveSize.cx == sw && m.VideoSignalInfo.ActiveSize.cy == sh;
  };
  auto bothDiffer = [&](const D3DKMDT_VIDPN_TARGET_MODE& m) {
    // Both dimensions must differ. For a 1280x1024 source, a 1280x800 target mode does not
    // qualify, while 1920x1080 does.
    return m.VideoSignalInfo.ActiveSize.cx != sw && m.VideoSignalInfo.ActiveSize.cy != sh;
  };
  SIZE_T chosen = 0;
  if (n > 1) {
    SIZE_T pick = n;
    for (SIZE_T i = 0; i < n && pick == n; ++i)
      if (preferSame ? same(modes[i]) : bothDiffer(modes[i])) pick = i;
    // Second choice when the first pass found nothing: another size if equal was wanted, the equal
    // size if another was wanted. If this fails too, for instance when all modes differ in one
    // dimension only, the first mode decides the size.
    for (SIZE_T i = 0; i < n && pick == n; ++i)
      if (preferSame ? !same(modes[i]) : same(modes[i])) pick = i;
    if (pick == n) pick = 0;
    // Of the modes of that size: the view's refresh, else the lowest.
    const D3DKMDT_2DREGION size = modes[pick].VideoSignalInfo.ActiveSize;
    auto refreshOf = [](const D3DKMDT_VIDPN_TARGET_MODE& m) -> uint32_t {
      const D3DDDI_RATIONAL& f = m.VideoSignalInfo.VSyncFreq;
      // Refresh in hundredths of a hertz, rounded down: 60000/1001 becomes 5994. The product is
      // formed in 64 bits so that a large numerator does not overflow. A zero denominator counts
      // as 0.
      return f.Denominator ? static_cast<uint32_t>(uint64_t{f.Numerator} * 100 / f.Denominator) : 0;
    };
    SIZE_T match = n, lowest = n;
    for (SIZE_T i = 0; i < n; ++i) {
      const D3DKMDT_2DREGION& s = modes[i].VideoSignalInfo.ActiveSize;
      if (s.cx != size.cx || s.cy != size.cy) continue;
      const uint32_t r = refreshOf(modes[i]);
      if (match == n && r == viewMode->refresh) match = i;
      // Compared in whole hertz, so 5994 is below 6000 (59 against 60), while 6000 and 6005 are
      // equal and the earlier entry stays. The picked mode has the wanted size itself, so an entry
      // is always found when the view's refresh is not.
      if (lowest == n || r / 100 < refreshOf(modes[lowest]) / 100) lowest = i;
    }
    chosen = match != n ? match : lowest;
  }
  const D3DKMDT_VIDPN_TARGET_MODE target0 = modes[chosen];
  ZtgmFreePoolBlock(modes);

  const BOOLEAN identity = target0.VideoSignalInfo.ActiveSize.cx == sw && target0.VideoSignalInfo.ActiveSize.cy == sh;
  // No target mode of the source's size was available, so the device is switched to scaling by
  // replacing the low byte: 0x101 becomes 0x182. The change stays in the context, so the next
  // recommendation for this device looks for a different size from the start.
  if (!identity && context && preferSame) context->centerExpandMode = (context->centerExpandMode & ~0xFFu) | kScaledCenterExpand;
  const D3DKMDT_2DREGION sourceSize{sw, sh};
  // The unpinned path to the target gives way to the one with its scaling.
  ti->pfnRemovePath(topology, source, target);
  st = ZtgmAddPathWithScaling(adapter, views, topology, ti, source, target, &sourceSize, &target0.VideoSignalInfo,
                              identity, viewMode->rotation);
  // target0 is a copy, so its id is still valid although the array has been freed. The target is
  // pinned only once the new path is in the topology.
  if (st == STATUS_SUCCESS) st = tsi->pfnPinMode(set, target0.Id);
  vi->pfnReleaseTargetModeSet(vidPn, set);
  if (st != STATUS_SUCCESS) return st;

  D3DKMDT_HVIDPNSOURCEMODESET sourceSet = nullptr;
  const DXGK_VIDPNSOURCEMODESET_INTERFACE* ssi = nullptr;
  // The source gets a fresh set with a single mode, so whatever was pinned for this source before
  // is replaced when the set is assigned.
  st = vi->pfnCreateNewSourceModeSet(vidPn, source, &sourceSet, &ssi);
  if (st != STATUS_SUCCESS) return st;
  uint32_t modeId = 0;
  st = ZtgmAddSourceMode(sourceSet, ssi, sourceFormat, &modeId, 0xFFFFFFFFu);
  if (st == STATUS_SUCCESS) st = ssi->pfnPinMode(sourceSet, modeId);
  // Until it is assigned, the new set belongs to this method. If adding or pinning the mode fails,
  // it is released below instead.
  if (st == STATUS_SUCCESS) return vi->pfnAssignSourceModeSet(vidPn, source, sourceSet);
  vi->pfnReleaseSourceModeSet(vidPn, sourceSet);
  return st;
}

// Applies a requested mode to one view and leaves the device arrangement alone. The description
// becomes a mode, and each affected path is then added, filled and pinned. With one source per
// target the other view is recommended as well, so that the VidPN is complete.
NTSTATUS ZtgmRecommendVidPnForMode(AdapterContext* adapter, uint32_t activeDevices, uint32_t view,
                                   const uint32_t* description, uint32_t requestKind, D3DKMDT_HVIDPN vidPn,
                                   const DXGK_VIDPN_INTERFACE* vi, D3DKMDT_HVIDPNTOPOLOGY topology,
                                   const DXGK_VIDPNTOPOLOGY_INTERFACE* ti) {
  if (!adapter || !description || !vi || !ti || view >= kViewCount) return kNoRecommended;
  const uint32_t primary = ZtgmGetPrimaryDeviceOfSet(adapter, activeDevices);
  const bool samm = adapter->gpu.sammFlag != 0, clone = !samm && adapter->gpu.multiPathFlag != 0;
  const uint32_t primaryView = firstLit(adapter, 0) != primary ? 1 : 0;
  // Unless each target has its own source, only the primary's view is in use, so a mode for the
  // other view is refused before anything is allocated.
  if (!samm && view != primaryView) return kNoRecommended;
  auto* pair = static_cast<ViewInfo*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(ViewInfo) * kViewCount, ZTGM_POOL_TAG));
  if (!pair) return STATUS_UNSUCCESSFUL;
  std::memset(pair, 0, sizeof(ViewInfo) * kViewCount);
  pair[0].primaryDevices = primary;
  pair[1].secondaryDevices = activeDevices & ~primary;
  ZtgmRebuildViewModeLists(adapter, pair, 0);
  ZtgmRebuildViewModeLists(adapter, pair, 1);

  const uint32_t device = firstLit(adapter, view);
  ZtMode mode{};
  mode.width = description[kDescWidth];
  mode.height = description[kDescHeight];
  // Bits become bytes: 32 bits per pixel gives 4.
  mode.bytesPerPixel = description[kDescBits] / 8;
  mode.refresh = description[kDescRefresh];
  mode.scan = (description[kDescFlags] & kScanInterlaced) ? kScanInterlaced : kScanProgressive;
  mode.rotation = 1;
  ModeSetState& ms = adapter->modeSet;
  // Raised only while the paths are built and cleared at the end. There is no return in between,
  // and a new one must not be added without clearing the flag.
  if (requestKind == kModeFromTiming) ms.customTimingRequest = 1;
  if (requestKind == kModeFromUtility) {
    // The utility gives whole hertz, so the refresh is looked up among the device's modes for this
    // size and scan type. A request built from a timing keeps its exact value.
    mode.refresh = ZtgmFindModeRefreshRate(adapter, device, mode.width, mode.height, mode.refresh, mode.scan);
    mode.rotation = ZtgmUtilityRotationToPath(adapter, description[kDescRotation]);
  }
  // Adds one complete path in the order the graphics kernel needs: path, target modes, then the
  // pinned modes. The first failure ends it and is returned.
  auto recommend = [&](uint32_t source, uint32_t target, ZtMode* m) {
    D3DKMDT_GRAPHICS_RENDERING_FORMAT format{};
    ZtgmModeToSourceFormat(adapter, &format, m);
    NTSTATUS st = ZtgmAddPathWithScaling(adapter, pair, topology, ti, source, target, nullptr, nullptr, FALSE, 0);
    if (st == STATUS_SUCCESS) st = PopulateTargetModeSet(adapter, vidPn, vi, target, target);
    if (st == STATUS_SUCCESS)
      st = RecommendFunctionalVidPnbyPathWithViewInfo(adapter, pair, vidPn, vi, topology, ti, source, &format, target,
                                                      m);
    return st;
  };
  NTSTATUS st = device ? recommend(view, device, &mode) : kNoRecommended;
  if (st == STATUS_SUCCESS && samm) {
    // The other view keeps its current mode.
    const uint32_t other = view ^ 1;
    // A copy is taken because the next step may exchange width and height, which must not alter
    // the committed mode in the adapter.
    ZtMode current = adapter->views[other].committedModes[0];
    ZtgmSwapModeSizeForRotation(&current);
    if (firstLit(adapter, other)) st = recommend(other, firstLit(adapter, other), &current);
  } else if (st == STATUS_SUCCESS && clone && adapter->views[view].litDevices[1]) {
    // The second target of a shared source is given the same view and the same mode as the first.
    st = recommend(view, adapter->views[view].litDevices[1], &mode);
  }
  ms.customTimingRequest = 0;
  ZtgmFreeModeLists(pair, kViewCount);
  ZtgmFreePoolBlock(pair);
  return st;
}

// Layout: a path count, that many records of 71 words, a group count, then groups of view, device
// count and devices. Lengths are checked before each read. After a failure *out may be partly
// filled and must not be used.
NTSTATUS ZtgmParseTopologyRequest(const uint8_t* request, uint32_t length, TopologyRequest* out) {
  if (!request || !out) return STATUS_INVALID_PARAMETER;
  *out = TopologyRequest{};
  const uint32_t words = length / 4;
  if (words < 1) return STATUS_INVALID_PARAMETER;
  const uint32_t paths = word(request, 0);
  // Dividing the available words avoids the overflow that multiplying a huge path count could
  // cause. With 143 words, (143 - 1) / 71 allows 2 paths.
  if (paths > (words - 1) / kTopologyPathWords) return STATUS_INVALID_PARAMETER;
  // At most two modes are kept. Further paths are not read, but their words are still skipped when
  // the position of the groups is worked out.
  for (uint32_t p = 0; p < paths && p < 2; ++p) {
    const uint32_t base = 1 + p * kTopologyPathWords + kTopologyBits;
    ZtMode& m = out->modes[p];
    m.bytesPerPixel = word(request, base) / 8;
    m.width = word(request, base + 1);
    m.height = word(request, base + 2);
    m.scan = (word(request, base + 3) & kScanInterlaced) ? kScanInterlaced : kScanProgressive;
    // Whole hertz become hundredths, the unit used when target modes are compared: 60 becomes
    // 6000.
    m.refresh = word(request, base + 4) * 100;
    m.rotation = 1;
  }
  // With two paths the group count is at word 1 + 2 * 71 = 143, so the request needs at least 144
  // words.
  uint32_t at = 1 + paths * kTopologyPathWords;
  if (at >= words) return STATUS_INVALID_PARAMETER;
  const uint32_t groups = word(request, at++);
  for (uint32_t g = 0; g < groups; ++g) {
    if (at + 2 > words) return STATUS_INVALID_PARAMETER;
    const uint32_t view = word(request, at), count = word(request, at + 1);
    at += 2;
    // at is not beyond words here, so the subtraction cannot wrap, and a count that passes keeps
    // the next position within the request.
    if (view >= kViewCount || count > words - at) return STATUS_INVALID_PARAMETER;
    // The first two devices of a group are kept, each cut to its low 16 bits. Extra ones are
    // skipped. A later group for the same view overwrites the entries it supplies.
    for (uint32_t i = 0; i < count; ++i)
      if (i < 2) out->devices[view][i] = word(request, at + i) & 0xFFFF;
    at += count;
  }
  return STATUS_SUCCESS;
}

// Recommends exactly the modes the request names, without the stored modes or the choice made in
// ZtgmRecommendVidPnForDevices. Which views have devices decides the display type.
NTSTATUS ZtgmRecommendVidPnFromTopology(AdapterContext* adapter, const uint8_t* request, uint32_t length,
                                        D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                        D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti) {
  if (!adapter || !vi || !ti) return STATUS_INVALID_PARAMETER;
  TopologyRequest t{};
  if (ZtgmParseTopologyRequest(request, length, &t) != STATUS_SUCCESS) return kNoRecommended;
  uint32_t primary = 0, secondary = 0, primaryView = 0, secondaryView = 0, type = kDisplayTypeSingle;
  // Both start from the first path's mode, which is right for a shared source. Only the case with
  // a source per target replaces modeB with the second path's mode.
  ZtMode modeA = t.modes[0], modeB = t.modes[0];
  // Also taken when neither view has a device. The primary is then 0 and the request is refused
  // below. Two devices on view 0 make a shared source, and view 1 is then not looked at.
  if (t.devices[0][0] || !t.devices[1][0]) {
    primary = t.devices[0][0];
    if (t.devices[0][1]) {
      secondary = t.devices[0][1];
      type = kDisplayTypeBivista;
    } else if (t.devices[1][0]) {
      secondary = t.devices[1][0];
      secondaryView = 1;
      modeB = t.modes[1];
      type = kDisplayTypeSamm;
    }
  } else {
    primary = t.devices[1][0];
    primaryView = secondaryView = 1;
    if (t.devices[1][1]) {
      secondary = t.devices[1][1];
      type = kDisplayTypeBivista;
    }
  }
  if (!primary) return kNoRecommended;
  auto* pair = static_cast<ViewInfo*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(ViewInfo) * kViewCount, ZTGM_POOL_TAG));
  if (!pair) return STATUS_UNSUCCESSFUL;
  std::memset(pair, 0, sizeof(ViewInfo) * kViewCount);
  if (type == kDisplayTypeBivista) {
    // A stored combination of the pair names its primary.
    uint32_t storedType = 0, storedPrimary = 0;
    if (ZtgmGetDeviceCombinationDisplayType(adapter, primary | secondary, 0, &storedType, &storedPrimary) ==
            STATUS_SUCCESS &&
        storedPrimary == secondary)
      std::swap(primary, secondary);
    ZtgmSetPrimaryDevices(adapter, primary);
    ZtgmGenerateViewModeList(adapter, pair, 0, 1, primaryView, primary | secondary, primary);
  } else if (type == kDisplayTypeSamm) {
    ZtgmGenerateViewModeList(adapter, pair, 1, 0, primaryView, primary, primary);
    ZtgmGenerateViewModeList(adapter, pair, 1, 0, secondaryView, secondary, secondary);
  } else {
    ZtgmGenerateViewModeList(adapter, pair, 0, 0, primaryView, primary, primary);
  }
  // The adapter's device set and display type are updated before the paths are built, since the
  // bandwidth split works on the same record. They are not put back if building the paths fails.
  adapter->currentDevices = primary | secondary;
  adapter->bandwidth.displayType = type;
  splitUnlessKept(adapter, primary, secondary);
  const NTSTATUS st = recommendChosenModes(adapter, pair, primary, secondary, primaryView, secondaryView, type, &modeA,
                                           &modeB, vidPn, vi, topology, ti);
  ZtgmFreeModeLists(pair, kViewCount);
  ZtgmFreePoolBlock(pair);
  return st;
}
