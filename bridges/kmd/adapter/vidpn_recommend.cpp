// DxgkDdiRecommendFunctionalVidPn. The driver decides the device set, the
// primary device, the display type (single, one source on two targets, one
// source per target) and the view of each device, then fills the empty
// VidPN the graphics kernel hands it with one path per device, each with a
// pinned target and source mode.
#include "vidpn_recommend.h"

#include <cstring>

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
#include "vidpn_topology.h"
#include "view_mode_lists.h"
#include "ztgm_os.h"

namespace {

constexpr NTSTATUS kNoRecommended = STATUS_GRAPHICS_NO_RECOMMENDED_FUNCTIONAL_VIDPN;
constexpr uint32_t kNoteBytes = 36;
constexpr uint32_t kLastSubCode = 320;
constexpr uint32_t kLcdDevices = kDevLcd | kDevLcd2;
constexpr uint32_t kCrtAndLcd = kDevCrt | kDevLcd;
constexpr uint32_t kSwitchableDevices = 0x1FF7F;
constexpr uint32_t kCenterExpandMask = 0x87;
constexpr uint32_t kScaledCenterExpand = 0x82;

// The words of the utility escape the recommendation reads.
struct UtilityNote {
  uint32_t input;        // dword 2: the input block's address
  uint32_t inputLength;  // dword 3
  uint32_t view;         // dword 7: the view a mode request applies to
  uint32_t syncIndex;    // low byte of dword 8
};

uint32_t word(const uint8_t* block, uint32_t i) {
  uint32_t v = 0;
  std::memcpy(&v, block + 4 * i, sizeof(v));
  return v;
}

bool lcdAlwaysPrimary(AdapterContext* adapter) {
  ULONG value = 0;
  return ZtgmRegQueryDword(adapter, ZT_WSTR("ZTGLCD_alwaysprimary"), &value) == 0 && value != 0;
}

// Display type and primary of a device set: a stored combination gives both;
// without one the driver's primary, one source on two targets when a panel
// is in the set, else one source per target.
void combinationOf(AdapterContext* adapter, uint32_t devices, uint32_t* type, uint32_t* primary) {
  if (ZtgmCountDeviceBits(devices) <= 1) {
    *type = kDisplayTypeSingle;
    *primary = devices;
    return;
  }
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

void splitUnlessKept(AdapterContext* adapter, uint32_t primary, uint32_t secondary) {
  if (!adapter->bandwidth.keep) ZtgmSplitDisplayBandwidth(adapter, primary, secondary, &adapter->bandwidth);
}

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
  AdapterContext* adapter = c.adapter;
  if (devices == kCrtAndLcd && lcdAlwaysPrimary(adapter)) primary = kDevLcd;
  const uint32_t secondary = devices & ~primary;
  ZtgmSetPrimaryDevices(adapter, primary);
  adapter->bandwidth.displayType = type;
  splitUnlessKept(adapter, primary, secondary);
  return ZtgmRecommendVidPnForDevices(adapter, primary, secondary, 0, type == kDisplayTypeSamm ? 1 : 0, type, c.vidPn,
                                      c.vi, c.topology, c.ti);
}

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
    return device && (device == v0.litDevices[0] || device == v0.litDevices[1]) ? 0u : 1u;
  };
  const NTSTATUS st = ZtgmRecommendVidPnForDevices(adapter, primary, secondary, viewOf(primary), viewOf(secondary),
                                                   type, c.vidPn, c.vi, c.topology, c.ti);
  adapter->modeSet.pendingRequest = 0;
  return st;
}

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
      if ((type == kDisplayTypeBivista || type == kDisplayTypeSamm) && ZtgmCountDeviceBits(devices) < 2)
        return kNoRecommended;
      adapter->currentDevices = devices;
      return switchDevices(c, devices, type, primary);
    }
    case kRecommendClone: {
      if (words < 2) return kNoRecommended;
      const uint32_t mode = word(input, 1);
      const uint32_t active = adapter->activeDevices;
      if (mode >= 3 || ZtgmCountDeviceBits(active) < 2) return kNoRecommended;
      const uint32_t primary = ZtgmGetPrimaryDeviceOfSet(adapter, active);
      const uint32_t secondary = active & ~primary;
      if (!adapter->bandwidth.keep) {
        adapter->bandwidth.displayType = mode == 2 ? kDisplayTypeSamm : kDisplayTypeBivista;
        ZtgmSplitDisplayBandwidth(adapter, primary, secondary, &adapter->bandwidth);
      }
      return ZtgmRecommendCloneVidPn(adapter, mode, c.vidPn, c.vi, c.topology, c.ti, primary, secondary);
    }
    case kRecommendReapply:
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
      return ZtgmRecommendForUtilityRequest(adapter, subCode, input, inputLength, note.view);
    case kRecommendSetExpand:
      ZTG_PRINT(1, "ZtStartIO - Mobile Set Expand State\n");
      return ZtgmRecommendForUtilityRequest(adapter, subCode, input, inputLength, note.view);
    case kRecommendSetMode:
    case kRecommendSwitchByIds:
    case kRecommendTopology:
      return ZtgmRecommendForUtilityRequest(adapter, subCode, input, inputLength, note.view);
    default:
      return kNoRecommended;
  }
}

// The utility's input block, read from its address space.
bool captureInput(const UtilityNote& note, uint8_t** copy) {
  *copy = nullptr;
  if (!note.input || note.inputLength < 4) return false;
  const void* user = reinterpret_cast<const void*>(static_cast<uintptr_t>(note.input));
  try {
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

NTSTATUS ZtgRecommendFunctionalVidPn(const HANDLE hAdapter, const DXGKARG_RECOMMENDFUNCTIONALVIDPN* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  ZtgmWritePort80Code(adapter, 38);
  UtilityNote note{};
  const bool noted = args->pPrivateDriverData && args->PrivateDriverDataSize >= kNoteBytes;
  if (noted) {
    const auto* escape = static_cast<const uint8_t*>(args->pPrivateDriverData);
    note = {word(escape, 2), word(escape, 3), word(escape, 7), word(escape, 8) & 0xFF};
  }
  Call c{adapter, args->hRecommendedFunctionalVidPn, nullptr, nullptr, nullptr};
  NTSTATUS st = adapter->dxgkInterface->DxgkCbQueryVidPnInterface(c.vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &c.vi);
  if (st == STATUS_SUCCESS) st = c.vi->pfnGetTopology(c.vidPn, &c.topology, &c.ti);
  if (st != STATUS_SUCCESS) {
    ZtgmWritePort80Code(adapter, 39);
    return st;
  }
  adapter->bandwidth.paths = nullptr;
  adapter->bandwidth.pathCount = 0;
  bool closing = true;
  if (args->RequestReason == DXGK_RFVR_HOTKEY) {
    st = hotkey(c);
  } else if (args->RequestReason == DXGK_RFVR_USERMODE && args->pPrivateDriverData) {
    uint8_t* input = nullptr;
    st = noted && captureInput(note, &input) ? usermode(c, input, note.inputLength, note, &closing) : kNoRecommended;
    if (input) ZtgmFreePoolBlock(input);
  } else {
    st = kNoRecommended;
  }
  if (!closing) return st;
  if (noted) handOutSyncToken(adapter, note);
  ZtgmWritePort80Code(adapter, 39);
  return st;
}

NTSTATUS ZtgmRecommendVidPnForDevices(AdapterContext* adapter, uint32_t primary, uint32_t secondary,
                                      uint32_t primaryView, uint32_t secondaryView, uint32_t displayType,
                                      D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                      D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti) {
  if (!adapter || !vi || !ti || primaryView >= kViewCount || secondaryView >= kViewCount) return STATUS_UNSUCCESSFUL;
  auto* pair = static_cast<ViewInfo*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(ViewInfo) * kViewCount, ZTGM_POOL_TAG));
  if (!pair) return STATUS_UNSUCCESSFUL;
  std::memset(pair, 0, sizeof(ViewInfo) * kViewCount);
  const bool two = secondary && (displayType == kDisplayTypeBivista || displayType == kDisplayTypeSamm);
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
    const bool exchanged = secondary && last[2] == displayType && last[1] == secondary &&
                           (last[0] & ~last[1]) == primary;
    const uint32_t p = exchanged ? secondary : primary, s = exchanged ? primary : secondary;
    ZtMode first{}, second{};
    stored = ZtgmGetDeviceCombinationMode(adapter, p, s, 1, displayType, &first) == STATUS_SUCCESS;
    if (stored && displayType == kDisplayTypeSamm && secondary)
      stored = ZtgmGetDeviceCombinationMode(adapter, p, s, 0, displayType, &second) == STATUS_SUCCESS;
    else
      second = first;
    modeA = exchanged && displayType == kDisplayTypeSamm ? second : first;
    modeB = exchanged && displayType == kDisplayTypeSamm ? first : second;
    const uint32_t samm = displayType == kDisplayTypeSamm, bivista = displayType == kDisplayTypeBivista;
    if (stored && (!ZtgmIsModeInDeviceViewList(adapter, pair, primary, &modeA, TRUE, FALSE) ||
                   !ZtgmCheckCombinationModes(adapter, pair, primary, &modeA, 0, nullptr, &bw, samm, bivista)))
      stored = false;
    if (stored && secondary &&
        ((!ZtgmIsModeInDeviceViewList(adapter, pair, secondary, &modeB, TRUE, FALSE) &&
          !ZtgmIsSecondaryScaledDevice(adapter, secondary)) ||
         !ZtgmCheckCombinationModes(adapter, pair, primary, &modeA, secondary, &modeB, &bw, samm, bivista)))
      stored = false;
  }
  NTSTATUS st = STATUS_SUCCESS;
  if (!stored) st = ZtgmChooseCombinationModes(adapter, pair, primary, secondary, displayType, 1, &bw, &modeA, &modeB);
  if (st == STATUS_SUCCESS) {
    ZtgmSwapModeSizeForRotation(&modeA);
    D3DKMDT_GRAPHICS_RENDERING_FORMAT format{};
    ZtgmModeToSourceFormat(adapter, &format, &modeA);
    // The graphics kernel keeps mode sets only for targets of the topology:
    // the path comes first, and gets its scaling with the pinned mode.
    st = ZtgmAddPathWithScaling(adapter, pair, topology, ti, primaryView, primary, nullptr, nullptr, FALSE, 0);
    if (st == STATUS_SUCCESS) st = PopulateTargetModeSet(adapter, vidPn, vi, primary, primary);
    if (st == STATUS_SUCCESS)
      st = RecommendFunctionalVidPnbyPathWithViewInfo(adapter, pair, vidPn, vi, topology, ti, primaryView, &format,
                                                      primary, &modeA);
    if (st == STATUS_SUCCESS && two) {
      if (displayType == kDisplayTypeSamm) {
        ZtgmSwapModeSizeForRotation(&modeB);
        ZtgmModeToSourceFormat(adapter, &format, &modeB);
      }
      if (!bw.keep) {
        bw.shares[0] = ZtgmGetModeBandwidth(adapter, primary, &modeA);
        bw.shares[1] = bw.total - bw.shares[0];
      }
      st = ZtgmAddPathWithScaling(adapter, pair, topology, ti, secondaryView, secondary, nullptr, nullptr, FALSE, 0);
      if (st == STATUS_SUCCESS) st = PopulateTargetModeSet(adapter, vidPn, vi, secondary, secondary);
      if (st == STATUS_SUCCESS)
        st = RecommendFunctionalVidPnbyPathWithViewInfo(adapter, pair, vidPn, vi, topology, ti, secondaryView, &format,
                                                        secondary, &modeB);
    }
  }
  ZtgmFreeModeLists(pair, kViewCount);
  ZtgmFreePoolBlock(pair);
  return st;
}

NTSTATUS ZtgmRecommendCloneVidPn(AdapterContext* adapter, uint32_t cloneMode, D3DKMDT_HVIDPN vidPn,
                                 const DXGK_VIDPN_INTERFACE* vi, D3DKMDT_HVIDPNTOPOLOGY topology,
                                 const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t primary, uint32_t secondary) {
  if (!adapter || ZtgmCountDeviceBits(primary | secondary) < 2) return STATUS_UNSUCCESSFUL;
  ModeSetState& ms = adapter->modeSet;
  uint32_t* remembered = ms.cloneAssignment;
  uint32_t primaryView = 0, secondaryView = 0, type = kDisplayTypeBivista;
  if (cloneMode == 0) {
    primaryView = secondaryView = firstLit(adapter, 0) ? 0 : 1;
  } else if (cloneMode == 1) {
    const uint32_t lit0 = firstLit(adapter, 0), lit1 = firstLit(adapter, 1);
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
    primaryView = primary == remembered[0] ? remembered[1] : remembered[3];
    secondaryView = primary == remembered[0] ? remembered[3] : remembered[1];
  }
  return ZtgmRecommendVidPnForDevices(adapter, primary, secondary, primaryView, secondaryView, type, vidPn, vi,
                                      topology, ti);
}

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
  const bool preferSame = centerExpand == 0 || centerExpand == 1;
  const uint32_t sw = sourceFormat->PrimSurfSize.cx, sh = sourceFormat->PrimSurfSize.cy;

  SIZE_T count = 0;
  tsi->pfnGetNumModes(set, &count);
  if (count == 0) {
    vi->pfnReleaseTargetModeSet(vidPn, set);
    return STATUS_UNSUCCESSFUL;
  }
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
    st = tsi->pfnAcquireNextModeInfo(set, info, &next);
    tsi->pfnReleaseModeInfo(set, info);
    info = next;
  }
  if (info) tsi->pfnReleaseModeInfo(set, info);

  auto same = [&](const D3DKMDT_VIDPN_TARGET_MODE& m) {
    return m.VideoSignalInfo.ActiveSize.cx == sw && m.VideoSignalInfo.ActiveSize.cy == sh;
  };
  auto bothDiffer = [&](const D3DKMDT_VIDPN_TARGET_MODE& m) {
    return m.VideoSignalInfo.ActiveSize.cx != sw && m.VideoSignalInfo.ActiveSize.cy != sh;
  };
  SIZE_T chosen = 0;
  if (n > 1) {
    SIZE_T pick = n;
    for (SIZE_T i = 0; i < n && pick == n; ++i)
      if (preferSame ? same(modes[i]) : bothDiffer(modes[i])) pick = i;
    for (SIZE_T i = 0; i < n && pick == n; ++i)
      if (preferSame ? !same(modes[i]) : same(modes[i])) pick = i;
    if (pick == n) pick = 0;
    // Of the modes of that size: the view's refresh, else the lowest.
    const D3DKMDT_2DREGION size = modes[pick].VideoSignalInfo.ActiveSize;
    auto refreshOf = [](const D3DKMDT_VIDPN_TARGET_MODE& m) -> uint32_t {
      const D3DDDI_RATIONAL& f = m.VideoSignalInfo.VSyncFreq;
      return f.Denominator ? static_cast<uint32_t>(uint64_t{f.Numerator} * 100 / f.Denominator) : 0;
    };
    SIZE_T match = n, lowest = n;
    for (SIZE_T i = 0; i < n; ++i) {
      const D3DKMDT_2DREGION& s = modes[i].VideoSignalInfo.ActiveSize;
      if (s.cx != size.cx || s.cy != size.cy) continue;
      const uint32_t r = refreshOf(modes[i]);
      if (match == n && r == viewMode->refresh) match = i;
      if (lowest == n || r / 100 < refreshOf(modes[lowest]) / 100) lowest = i;
    }
    chosen = match != n ? match : lowest;
  }
  const D3DKMDT_VIDPN_TARGET_MODE target0 = modes[chosen];
  ZtgmFreePoolBlock(modes);

  const BOOLEAN identity = target0.VideoSignalInfo.ActiveSize.cx == sw && target0.VideoSignalInfo.ActiveSize.cy == sh;
  if (!identity && context && preferSame) context->centerExpandMode = (context->centerExpandMode & ~0xFFu) | kScaledCenterExpand;
  const D3DKMDT_2DREGION sourceSize{sw, sh};
  // The unpinned path to the target gives way to the one with its scaling.
  ti->pfnRemovePath(topology, source, target);
  st = ZtgmAddPathWithScaling(adapter, views, topology, ti, source, target, &sourceSize, &target0.VideoSignalInfo,
                              identity, viewMode->rotation);
  if (st == STATUS_SUCCESS) st = tsi->pfnPinMode(set, target0.Id);
  vi->pfnReleaseTargetModeSet(vidPn, set);
  if (st != STATUS_SUCCESS) return st;

  D3DKMDT_HVIDPNSOURCEMODESET sourceSet = nullptr;
  const DXGK_VIDPNSOURCEMODESET_INTERFACE* ssi = nullptr;
  st = vi->pfnCreateNewSourceModeSet(vidPn, source, &sourceSet, &ssi);
  if (st != STATUS_SUCCESS) return st;
  uint32_t modeId = 0;
  st = ZtgmAddSourceMode(sourceSet, ssi, sourceFormat, &modeId, 0xFFFFFFFFu);
  if (st == STATUS_SUCCESS) st = ssi->pfnPinMode(sourceSet, modeId);
  if (st == STATUS_SUCCESS) return vi->pfnAssignSourceModeSet(vidPn, source, sourceSet);
  vi->pfnReleaseSourceModeSet(vidPn, sourceSet);
  return st;
}
