// DxgkDdiRecommendMonitorModes. When a monitor arrives the driver takes an
// EDID override of the registry into the video-BIOS library, sets the
// output up again, adds the TV formats and the EDID-backed modes of its own
// lists (and one very large mode) to the monitor source mode set, and on
// the newer system takes the system's additional timings into the output's
// mode list.
#include "monitor_modes.h"

#include <cstring>
#include <initializer_list>

#include "acpi_methods.h"
#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "device_detection.h"
#include "edid_synthesis.h"
#include "mode_list.h"
#include "display_bandwidth.h"
#include "trace_log.h"
#include "vidpn_model.h"
#include "view_mode_lists.h"
#include "ztgm_os.h"

namespace {

// The additional-timings code returns for this version and anything below it.
constexpr uint32_t kOsVista = 0x600;
// Tested for equality, not as a minimum, so the 3000x3000 mode and the additional timings belong
// to exactly this version.
constexpr uint32_t kOsWindows7 = 0x601;
constexpr uint32_t kEdidSections = 28;
// A system timing of exactly this active size is left out of the additional list; both numbers
// must match.
constexpr uint32_t kSkippedWidth = 656, kSkippedHeight = 496;
// A system timing this wide is stored with half the width, 1440 becoming 720, while height and
// refresh stay as computed.
constexpr uint32_t kDoubledWidth = 1440;

bool channelMode(const AdapterContext* adapter) { return (adapter->featureByte & kFeaturePackedPixel) != 0; }

// Turns a failed query into a null pointer, so callers need one test. The version asked for
// decides which functions the table holds: descriptors are read through V1, additional modes
// through V2.
const DXGK_MONITOR_INTERFACE* monitorInterface(AdapterContext* adapter, ULONG version) {
  const DXGK_MONITOR_INTERFACE* mi = nullptr;
  if (adapter->dxgkInterface->DxgkCbQueryMonitorInterface(adapter->dxgkInterface->DeviceHandle, version, &mi) !=
      STATUS_SUCCESS)
    return nullptr;
  return mi;
}

// Maps a VidPN target id to the device bit that device contexts and mode lists are looked up by.
// In channel mode a second step folds both channels of a split output into that output and drops
// the channel number, so two targets can give the same device.
uint32_t deviceOf(AdapterContext* adapter, uint32_t target) {
  uint32_t device = ZtgmTranslateDviDeviceBit(adapter, target);
  if (channelMode(adapter)) device = ZtgmTargetBitToDeviceChannel(adapter, device, nullptr);
  return device;
}

}  // namespace

// Creates an empty mode in the set, fills it from the driver's mode record and adds it. A status
// other than success may only mean that the set already holds the mode; callers decide whether
// that matters.
NTSTATUS ZtgmAddMonitorSourceMode(AdapterContext* adapter, D3DKMDT_HMONITORSOURCEMODESET set,
                                  const DXGK_MONITORSOURCEMODESET_INTERFACE* si, uint32_t device, const ZtMode* mode,
                                  D3DKMDT_MODE_PREFERENCE preference) {
  if (!adapter || !si || !mode) return STATUS_INVALID_PARAMETER;
  D3DKMDT_MONITOR_SOURCE_MODE* m = nullptr;
  NTSTATUS st = si->pfnCreateNewModeInfo(set, &m);
  // A success status with no mode behind it is turned into a failure, so that the caller never
  // takes it for an added mode.
  if (st != STATUS_SUCCESS || !m) return st != STATUS_SUCCESS ? st : STATUS_UNSUCCESSFUL;
  ZtgmModeToTargetSignal(adapter, &m->VideoSignalInfo, mode, device);
  m->ColorBasis = D3DKMDT_CB_SRGB;
  // Eight bits for each of the first three colour channels and none for the fourth.
  m->ColorCoeffDynamicRanges = {8, 8, 8, 0};
  m->Origin = D3DKMDT_MCO_DRIVER;
  m->Preference = preference;
  st = si->pfnAddMode(set, m);
  // The set takes over the mode only when the add succeeds. After a refusal, duplicates included,
  // it still belongs to the driver and would leak without this release.
  if (st != STATUS_SUCCESS) si->pfnReleaseModeInfo(set, m);
  return st;
}

// Acquires the target's descriptors, joins the data of those that came from a registry override
// into one block and hands that block over as the EDID. Without an override nothing is set. It has
// no return value, so a failure on the way just leaves the EDID step undone.
void ZtgmSetEdidFromMonitorDescriptors(AdapterContext* adapter, const DXGKARG_RECOMMENDMONITORMODES* args) {
  const DXGK_MONITOR_INTERFACE* mi = monitorInterface(adapter, DXGK_MONITOR_INTERFACE_VERSION_V1);
  if (!mi) return;
  D3DKMDT_HMONITORDESCRIPTORSET set = nullptr;
  const DXGK_MONITORDESCRIPTORSET_INTERFACE* di = nullptr;
  const HANDLE handle = adapter->dxgkInterface->DeviceHandle;
  if (mi->pfnGetMonitorDescriptorSet(handle, args->VideoPresentTargetId, &set, &di) != STATUS_SUCCESS || !di) return;
  SIZE_T count = 0;
  if (di->pfnGetNumDescriptors(set, &count) != STATUS_SUCCESS || count == 0) return;
  auto* all = static_cast<const D3DKMDT_MONITOR_DESCRIPTOR**>(
      ZtgmAllocPool(ZTGM_POOL_PAGED, sizeof(D3DKMDT_MONITOR_DESCRIPTOR*) * count, ZTGM_POOL_TAG));
  // Nothing has been acquired yet, so leaving here owes the set no release.
  if (!all) return;
  SIZE_T n = 0;
  const D3DKMDT_MONITOR_DESCRIPTOR* d = nullptr;
  NTSTATUS st = di->pfnAcquireFirstDescriptorInfo(set, &d);
  // The array has room for count pointers, hence the bound on n. Each descriptor stays acquired
  // because its data is read further down. A failed step leaves next null, which ends the loop.
  while (st == STATUS_SUCCESS && d && n < count) {
    all[n++] = d;
    const D3DKMDT_MONITOR_DESCRIPTOR* next = nullptr;
    st = di->pfnAcquireNextDescriptorInfo(set, d, &next);
    d = next;
  }
  if (d) di->pfnReleaseDescriptorInfo(set, d);  // acquired past the count the set gave
  // First pass: only the size is summed. Two overrides of 128 bytes give 256, and the second is
  // then copied to offset 128.
  SIZE_T bytes = 0;
  for (SIZE_T i = 0; i < n; ++i)
    if (all[i]->Type != D3DKMDT_MDT_UNINITIALIZED && all[i]->Origin == D3DKMDT_MCO_MONITORDESCRIPTOR_REGISTRYOVERRIDE)
      bytes += all[i]->DataSize;
  if (bytes) {
    auto* edid = static_cast<UCHAR*>(ZtgmAllocPool(ZTGM_POOL_PAGED, bytes, ZTGM_POOL_TAG));
    if (edid) {
      SIZE_T at = 0;
      for (SIZE_T i = 0; i < n; ++i) {
        const D3DKMDT_MONITOR_DESCRIPTOR* one = all[i];
        // This must select the same descriptors as the sizing pass; one more would write past the
        // end of the block.
        if (one->Type == D3DKMDT_MDT_UNINITIALIZED || one->Origin != D3DKMDT_MCO_MONITORDESCRIPTOR_REGISTRYOVERRIDE)
          continue;
        std::memcpy(edid + at, one->pData, one->DataSize);
        at += one->DataSize;
      }
      // The block exists only for the length of this call and is freed right after it.
      ZtgmSetEdid_OLM(adapter, edid, static_cast<ULONG>(bytes), deviceOf(adapter, args->VideoPresentTargetId), 1, 1,
                      1);
      ZtgmFreePoolBlock(edid);
    }
  }
  // Every acquired descriptor is given back, also those that were no override, and only after the
  // last read of their data.
  for (SIZE_T i = 0; i < n; ++i) di->pfnReleaseDescriptorInfo(set, all[i]);
  ZtgmFreePoolBlock(all);
}

// Does nothing unless the target is a TV or HDTV output. With a filled mode list it adds that
// list; with an empty one, on Windows 7, it falls back to the preferred mode and the 3000x3000
// mode.
NTSTATUS ZtgmAddTvMonitorModes(AdapterContext* adapter, const DXGKARG_RECOMMENDMONITORMODES* args) {
  const uint32_t device = deviceOf(adapter, args->VideoPresentTargetId);
  if (device != kDevTv && device != kDevHdtv) return STATUS_SUCCESS;
  const DXGK_MONITORSOURCEMODESET_INTERFACE* si = args->pMonitorSourceModeSetInterface;
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  NTSTATUS st = STATUS_SUCCESS;
  if (ZtgmGetDeviceModeList(adapter, device, &modes, &count) == STATUS_SUCCESS && count) {
    for (uint32_t i = 0; i < count; ++i)
      for (uint32_t scan : {kScanProgressive, kScanInterlaced}) {
        // One list entry can carry both scan bits and then yields two monitor modes, one
        // progressive and one interlaced.
        if (!(modes[i].scan & scan)) continue;
        ZtMode m = modes[i];
        ZtgmMakeTargetModeRecord(&modes[i], 4, scan, &m);
        // A refused mode does not stop the loop; the status handed back is that of the last
        // addition.
        st = ZtgmAddMonitorSourceMode(adapter, args->hMonitorSourceModeSet, si, device, &m, D3DKMDT_MP_NOTPREFERRED);
      }
    return st;
  }
  ZtMode preferred{};
  // Reached only with an empty or unreadable list. Elsewhere than on Windows 7, or without a
  // preferred mode, the set is left alone and success is returned.
  if (adapter->osVersion != kOsWindows7 || ZtgmCopyDevicePreferredMode(adapter, device, &preferred) != STATUS_SUCCESS)
    return st;
  preferred.bytesPerPixel = 4;
  st = ZtgmAddMonitorSourceMode(adapter, args->hMonitorSourceModeSet, si, device, &preferred, D3DKMDT_MP_PREFERRED);
  // A preferred mode that is already in the set counts as success here, so the large mode still
  // follows.
  if (st == STATUS_SUCCESS || st == STATUS_GRAPHICS_MODE_ALREADY_IN_MODESET) {
    // Copied from the preferred mode, so refresh and scan are inherited and only the size changes
    // to 3000x3000.
    ZtMode huge = preferred;
    huge.width = huge.height = kHugeMonitorMode;
    st = ZtgmAddMonitorSourceMode(adapter, args->hMonitorSourceModeSet, si, device, &huge, D3DKMDT_MP_NOTPREFERRED);
  }
  return st;
}

// Adds the output's listed modes that its EDID backs, then the 3000x3000 mode on Windows 7. An
// output without a context, or without a valid EDID outside channel mode, adds nothing and still
// reports success.
NTSTATUS ZtgmAddEdidMonitorModes(AdapterContext* adapter, const DXGKARG_RECOMMENDMONITORMODES* args) {
  const uint32_t device = deviceOf(adapter, args->VideoPresentTargetId);
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (!c) return STATUS_SUCCESS;
  // Channel mode has no excluded channels on these boards: every channel
  // device takes part.
  if (c->edidValid != 1 && !channelMode(adapter)) return STATUS_SUCCESS;
  const DXGK_MONITORSOURCEMODESET_INTERFACE* si = args->pMonitorSourceModeSetInterface;
  ZtMode* modes = nullptr;
  uint32_t count = 0;
  NTSTATUS st = STATUS_SUCCESS;
  // An unreadable list is treated as empty, so the large mode below is still offered.
  if (ZtgmGetDeviceModeList(adapter, device, &modes, &count) != STATUS_SUCCESS) count = 0;
  // Runs from the last entry to the first; testing before the decrement keeps the unsigned index
  // from wrapping when count is 0.
  for (uint32_t i = count; i-- > 0;) {
    const ZtMode& m = modes[i];
    // The kDevDvi output offers its whole list; any other output offers only modes found in the
    // EDID sections.
    if (device != kDevDvi && !bModeInSpecifiedEDIDSection(adapter, device, &m, kEdidSections, FALSE)) continue;
    ZtMode one = m;
    one.bytesPerPixel = 4;
    st = ZtgmAddMonitorSourceMode(adapter, args->hMonitorSourceModeSet, si, device, &one,
                                  m.preferred == 1 ? D3DKMDT_MP_PREFERRED : D3DKMDT_MP_NOTPREFERRED);
  }
  // Needs the output to be connected, whereas the list above is added without that test.
  if (adapter->osVersion == kOsWindows7 && (adapter->connectedDevices & device)) {
    ZtMode huge{};
    huge.width = huge.height = kHugeMonitorMode;
    // An analogue output keeps no refresh of its own: its preferred mode's.
    huge.refresh = huge.libraryRefresh = c->refreshRate ? c->refreshRate : c->preferredMode.refresh;
    huge.scan = kScanProgressive;
    huge.bytesPerPixel = 4;
    st = ZtgmAddMonitorSourceMode(adapter, args->hMonitorSourceModeSet, si, device, &huge, D3DKMDT_MP_NOTPREFERRED);
  }
  return st;
}

// Fetches the system's extra timings once per device context, converts them to mode records and
// merges them into the device's list. A filled supplementaryModes pointer marks the work as done.
void ZtgmGetAdditionalTargetModeList(AdapterContext* adapter, uint32_t device) {
  if (!adapter) return;
  if (adapter->osVersion <= kOsVista) {
    ZTG_PRINT(0, "ZtgmGetAdditionalTargetModeList: just return since it is for Win7 only\n");
    return;
  }
  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (!c) return;
  if (c->supplementaryModes) {
    ZTG_PRINT(1, "ZtgmGetAdditionalTargetModeList: return since VidPnTargetId(%X) has already been init\n", device);
    return;
  }
  const DXGK_MONITOR_INTERFACE* mi = monitorInterface(adapter, DXGK_MONITOR_INTERFACE_VERSION_V2);
  // The function called below belongs to the V2 table, so the version the system really gave is
  // checked as well.
  if (!mi || mi->Version != DXGK_MONITOR_INTERFACE_VERSION_V2) return;
  const HANDLE handle = adapter->dxgkInterface->DeviceHandle;
  UINT count = 0;
  DXGK_TARGETMODE_DETAIL_TIMING* timings = nullptr;
  const NTSTATUS st = mi->pfnGetAdditionalMonitorModeSet(handle, device, &count, &timings);
  if (st != STATUS_SUCCESS) {
    ZTG_PRINT(1, "ZtgmGetAdditionalTargetModeList failed,VidPnTargetId = %X, ntStatus = %X\n", device,
              static_cast<uint32_t>(st));
    return;
  }
  // Room for at least one record is asked for even when count is 0, so that the pointer can still
  // serve as the done mark.
  auto* list = static_cast<ZtMode*>(ZtgmAllocPool(ZTGM_POOL_NONPAGED, sizeof(ZtMode) * (count ? count : 1), ZTGM_POOL_TAG));
  if (!list) {
    ZTG_PRINT(3, "ZtgmGetAdditionalTargetModeList failed to allocate memory\n");
    // The timings belong to the system and must be given back on this path too.
    mi->pfnReleaseAdditionalMonitorModeSet(handle, device, timings);
    return;
  }
  ZTG_PRINT(0, "ZtgmGetAdditionalTargetModeList: TargetID = %X, Number of Additional Modes = %d\n", device, count);
  ZTG_PRINT(0, "ZtgmGetAdditionalTargetModeList: TargetID = %X, PhysicalX = %d, PhysicalY = %d\n", device,
            c->nativeSize >> 16, c->nativeSize & 0xFFFF);
  uint32_t taken = 0;
  for (UINT i = 0; i < count; ++i) {
    const DISPLAYID_DETAILED_TIMING_TYPE_I& t = timings[i].DetailTiming;
    // Skipped before a slot is taken, so the accepted records stay without gaps and taken counts
    // just those.
    if (t.HorizontalActivePixels == kSkippedWidth && t.VerticalActiveLines == kSkippedHeight) continue;
    const bool interlaced = t.ScanningType != 0;
    // Widened to 64 bits before multiplying. The clock times 10000 gives hertz and times 100
    // hundredths of a hertz: 14850 over 2200 x 1125 pixels gives 6000, that is 60.00 Hz.
    uint64_t total = uint64_t{t.HorizontalActivePixels} + t.HorizontalBlankPixels;
    total *= uint64_t{t.VerticalActiveLines} + t.VerticalBlankLines;
    // An interlaced field has half the frame's lines, so the field rate results: 7425 over 2200 x
    // 1125 / 2 also gives 6000.
    if (interlaced) total /= 2;
    ZtMode& m = list[taken++];
    m = ZtMode{};
    m.width = t.HorizontalActivePixels == kDoubledWidth ? kDoubledWidth / 2 : t.HorizontalActivePixels;
    m.height = t.VerticalActiveLines;
    m.refresh = m.libraryRefresh =
        static_cast<uint32_t>(ZtgmRoundDown(adapter, uint64_t{t.PixelClock} * 10000 * 100, total));
    m.scan = interlaced ? kScanInterlaced : kScanProgressive;
    m.timingKind = 1;
    m.devices = device;
    m.colorFormats = kColorAll;
    m.modeFlags = kModeFlagCea;
    ZTG_PRINT(0, "XRes = %d YRes = %d RefreshRate = %d InterlaceProgressiveCaps = %d\n", m.width, m.height, m.refresh,
              m.scan);
  }
  // All timings have been copied into list by now; the system's array must not be read after this.
  mi->pfnReleaseAdditionalMonitorModeSet(handle, device, timings);
  ZTG_PRINT(0, "ZtgmGetAdditionalTargetModeList: TargetID = %X, Number of Additional Modes Accepted = %d\n", device,
            taken);
  // From here the context owns the list, also when taken is 0, so a later call returns early
  // instead of asking again.
  c->supplementaryModes = list;
  c->supplementaryModeCount = taken;
  if (taken) ZtgmMergeModesIntoDeviceList(adapter, c, list, taken);
}

// The order matters: the EDID override goes in first, the output is then set up again, and only
// after that are its mode lists read. The caller gets the status of the EDID step alone; the TV
// step's status is dropped.
NTSTATUS ZtgRecommendMonitorModes(const HANDLE hAdapter, const DXGKARG_RECOMMENDMONITORMODES* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  const uint32_t device = deviceOf(adapter, args->VideoPresentTargetId);
  ZTG_PRINT(0, "ZtgRecommendMonitorModes(): Device-0x%x \n", device);
  // Port 80 code 44 marks the entry and 45 the exit.
  ZtgmWritePort80Code(adapter, 44);
  ZtgmSetEdidFromMonitorDescriptors(adapter, args);
  ZtgmInitDisplayDevices(adapter, device);
  ZtgmAddTvMonitorModes(adapter, args);
  const NTSTATUS st = ZtgmAddEdidMonitorModes(adapter, args);
  // Runs after the set has been filled, so timings merged here do not reach the set through the
  // steps above in this call.
  if (adapter->osVersion == kOsWindows7 && !channelMode(adapter)) ZtgmGetAdditionalTargetModeList(adapter, device);
  // Only an output in use has its view mode lists dropped, both 0 and 1, since the modes they were
  // built from may have changed.
  if (adapter->activeDevices & device) {
    ZtgmInvalidateViewModeList(adapter, 0);
    ZtgmInvalidateViewModeList(adapter, 1);
  }
  ZtgmWritePort80Code(adapter, 45);
  return st;
}
