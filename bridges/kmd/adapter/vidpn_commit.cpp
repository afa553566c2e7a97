// DxgkDdiCommitVidPn. For the affected source (or every source) the pinned
// modes, scaling and rotation of its paths become one mode request, the
// display devices of the topology are lit (or the source is darkened), and
// the request is set on the display controller under the mode mutex.
#include "vidpn_commit.h"

#include <cstring>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "custom_modes.h"
#include "device_context.h"
#include "device_detection.h"
#include "display_settings.h"
#include "gpu/software_cursor.h"
#include "packed_pixel_history.h"
#include "packed_pixel_surface.h"
#include "power_management.h"
#include "target_modes.h"
#include "topology_store.h"
#include "trace_log.h"
#include "vidpn_cofunc.h"
#include "vidpn_model.h"
#include "vidpn_scaling.h"
#include "view_mode_lists.h"
#include "ztgm_os.h"

namespace {

constexpr uint32_t kOsVista = 0x600, kOsWindows7 = 0x601;
constexpr uint32_t kLargeSurface = 4096;
constexpr uint32_t kCrtMask = 0x41;
constexpr uint32_t kResumedBit = 0x1;

bool channelMode(const AdapterContext* a) { return (a->featureByte & kFeaturePackedPixel) != 0; }

// The view (display controller) of a source in channel mode: sources whose
// targets are channels of one output share its view.
uint32_t channelView(uint32_t source, const TopologySummary& sum) {
  const bool has0 = sum.targetCounts[0] != 0, has1 = sum.targetCounts[1] != 0;
  const uint32_t d0 = has0 ? sum.firstTargets[0] : 0, d1 = has1 ? sum.firstTargets[1] : 0;
  const uint32_t d2 = sum.targetCounts[2] ? sum.firstTargets[2] : 0;
  if (source == 1) return has0 && d0 == d1 ? 0 : 1;
  if (source == 2) {
    if (!has0 || d0 == d2) return 0;
    return !has1 || d1 == d2 || d0 == d1 ? 1 : 0;
  }
  return 0;
}

// The sources the packed-pixel conversion and the software cursor serve:
// each source with targets in channel mode whose monitor the surface layout
// found to be a packed-pixel monitor, and whose output has its scan-out
// buffers. None outside channel mode.
void updatePackedPixelSources(AdapterContext* a) {
  uint32_t mask = 0;
  if (channelMode(a)) {
    for (uint32_t s = 0; s < 3; ++s) {
      if ((a->channelSourceMask & (1u << s)) && a->gpu.packedRecords[s].valid && a->gpu.reservedScanOut[s][0] &&
          a->gpu.reservedScanOut[s][1])
        mask |= 1u << s;
    }
  }
  a->gpu.present.packedPixelSourceMask = mask;
}

// What present, scan-out and the cursors read of a committed source's view:
// the controllers of its two lit devices (2, neither, counts as IGA1 for the
// first and as none for the second), its first lit device, the mode's depth
// and size, the large-surface flag and the path's rotation.
void updatePresentView(AdapterContext* a, uint32_t source, const ViewInfo& view, const uint32_t* request) {
  if (source >= kMaxSources) return;
  PresentViewWords& w = a->gpu.present.views[source];
  w.igaWord = view.litIgas[0] == 1 ? 1 : 0;
  w.secondIgaWord = view.litIgas[1];
  w.firstLitDevice = view.litDevices[0];
  w.bitsPerPixel = request[kRequestBpp];
  w.modeWidth = request[kRequestWidth];
  w.modeHeight = request[kRequestHeight];
  w.largeSource = view.largeSurface;
  w.rotation = request[kRequestRotation];
}

bool resuming(const AdapterContext* a) { return (a->stateFlagWord & kResumedBit) || a->resumePendingWord; }

// A surround desktop: chained adapters that show one desktop side by side.
bool surroundSet(AdapterContext* a) { return ZtgmIsSurroundingModesEnabled(a) && a->linkedCount > 1; }

// The best mode of a device for a source of the request's size, colour
// depth and refresh, among the modes of the view lists given (null: the
// adapter's own).
bool chooseSpannedMode(AdapterContext* a, ViewInfo* views, uint32_t device, const uint32_t* request, ZtMode* out) {
  constexpr uint32_t kCandidates = 20;
  ZtMode source{};
  source.width = request[kRequestWidth];
  source.height = request[kRequestHeight];
  source.refresh = request[kRequestRefresh];
  source.bytesPerPixel = request[kRequestBpp] / 8;
  source.scan = (request[kRequestScan] & 0x2) ? kScanInterlaced : kScanProgressive;
  ZtMode candidates[kCandidates] = {};
  uint32_t count = 0;
  const NTSTATUS st =
      views ? ZtgmGetTargetModesForSource(a, views, device, 1, &source, candidates, &count, kCandidates, &a->bandwidth,
                                          0, 0)
            : ZtgmGetTargetModesForSourceOnAdapter(a, device, 1, &source, candidates, &count, kCandidates,
                                                   &a->bandwidth, 0, 0);
  if (st != STATUS_SUCCESS || count == 0) return false;
  *out = ZtMode{};
  return ZtgmChooseBestTargetMode(a, candidates, count, device, &source, out) == STATUS_SUCCESS;
}

// Writes a device's chosen mode into path entry `path` (0 or 1) of a request.
void writePathMode(AdapterContext* a, uint32_t* request, uint32_t path, uint32_t device, const ZtMode& m) {
  uint32_t* entry = request + (path == 0 ? kRequestPath0 : kRequestPath1);
  entry[kPathDevice] = device;
  entry[kPathSize] = m.width << 16 | (m.height & 0xFFFF);
  entry[kPathRefresh] = m.refresh;
  entry[kPathScan] = (m.scan & kScanInterlaced) ? 0x2 : 0;
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(a, device);
  entry[kPathCenterExpand] = c ? c->centerExpandMode : 0;
}

// The chained adapter with index 1 of a span over more than two adapters
// takes its part of the desktop before this adapter: its devices, each at
// its mode for the spanned size, and the mode set.
NTSTATUS setSecondSpannedAdapter(AdapterContext* adapter, uint32_t source, uint32_t view, const uint32_t* request,
                                 uint32_t span) {
  AdapterContext* second = ZtgmFindAdapterByIndex(adapter, 1);
  if (!second || second == adapter) return STATUS_SUCCESS;
  second->gpu.sammFlag = 0;
  uint32_t devices = 0;
  if (span < 4) {
    second->gpu.multiPathFlag = 0;
    second->currentDevices = ZtgmPickDeviceByPriority(second, second->connectedDevices, 0);
    devices = second->currentDevices;
  } else {
    devices = second->modeSet.igas[0].device | second->modeSet.igas[1].device;
  }
  uint32_t copy[kModeRequestWords];
  std::memcpy(copy, request, sizeof(copy));
  uint32_t path = 0;
  for (uint32_t bit = 1; bit && path < 2; bit <<= 1) {
    if (!(devices & bit)) continue;
    // Its view list at its own widths, not widened to the whole desktop.
    second->regeneratingChainedList = 1;
    ZtgmGenerateViewModeList(second, second->views, 0, 0, 0, bit, bit);
    second->regeneratingChainedList = 0;
    ZtMode m{};
    if (chooseSpannedMode(second, nullptr, bit, copy, &m)) writePathMode(second, copy, path, bit, m);
    ++path;
  }
  ZTG_PRINT(0, "VidPnSetModeWrapper: Surroudingmode, 2nd adapter! \n");
  if (ZtgmVidPnSetMode(second, source, view, copy) != 0) {
    ZTG_PRINT(0, "VidPnSetMode on the 2nd adapter return FAIL! \n");
    return STATUS_UNSUCCESSFUL;
  }
  ZTG_PRINT(0, "VidPnSetModeWrapper: Surroudingmode, 1st adapter!\n");
  return STATUS_SUCCESS;
}

// A controller whose outputs a commit switched off no longer shows what its
// last set programmed, so that set is forgotten: the next mode set on it
// programs everything and switches its output on again, even in the mode
// it had before.
void forgetLastSet(AdapterContext* a, uint32_t controller) {
  if (controller < 2) a->modeSet.igas[controller].lastSet = ZtSetModeParam{};
}

// Switches a darkened source's devices off on a controller.
void switchOff(AdapterContext* a, uint32_t controller, uint32_t devices) {
  ZtgmSetDevicePowerState(a, 0, controller, devices, 0);
  forgetLastSet(a, controller);
}

uint32_t refreshOf(const D3DKMDT_VIDEO_SIGNAL_INFO& s) {
  return s.VSyncFreq.Denominator ? s.VSyncFreq.Numerator * 100 / s.VSyncFreq.Denominator : 0;
}

}  // namespace

NTSTATUS ZtgmPathModeToTargetInfo(const uint32_t* r, ZtMode* out) {
  if (!r || !out) return STATUS_UNSUCCESSFUL;
  out->width = r[kRequestWidth];
  out->height = r[kRequestHeight];
  out->refresh = out->libraryRefresh = r[kRequestRefresh];
  out->scan = (r[kRequestScan] & 0x2) ? kScanInterlaced : kScanProgressive;
  out->bytesPerPixel = r[kRequestBpp] / 8;
  out->rotation = r[kRequestRotation];
  return STATUS_SUCCESS;
}

BOOLEAN ZtgmRemoveDeviceFromIga(AdapterContext* adapter, uint32_t device) {
  if (!adapter || !device || (device & (device - 1))) return FALSE;
  for (uint32_t& set : adapter->igaCurrentDevices)
    if (set & device) {
      set &= ~device;
      return TRUE;
    }
  return FALSE;
}

int32_t ZtgmVidPnSetMode(AdapterContext* adapter, uint32_t source, uint32_t view, uint32_t* request) {
  if (!adapter || !request || !adapter->callbacks.setMode) return -1;
  if (adapter->adapterMutex) KeWaitForSingleObject(adapter->adapterMutex, Executive, KernelMode, FALSE, nullptr);
  adapter->modeSetInProgress = 1;
  request[kRequestSource] = source;
  const int32_t result = adapter->callbacks.setMode(adapter, request, view, view);
  adapter->modeSetInProgress = 0;
  // The software cursor's shapes were made for the old mode: every source
  // waits for its next shape before its cursor shows again.
  if (adapter->softwareCursorEnabled)
    for (uint32_t s = 0; s < kSoftwareCursorSources; ++s) adapter->gpu.pointer.shapeValid[s] = 0;
  if (adapter->adapterMutex) KeReleaseMutex(adapter->adapterMutex, FALSE);
  return result;
}

NTSTATUS GetVideoModeInfoFromPresentPathInfo(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, uint32_t source,
                                             uint32_t view, uint32_t i, uint32_t* targetOut, uint32_t* r,
                                             uint32_t samm, uint32_t multiPath) {
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  NTSTATUS st = adapter->dxgkInterface->DxgkCbQueryVidPnInterface(vidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi);
  if (st != STATUS_SUCCESS) return st;
  if ((st = vi->pfnGetTopology(vidPn, &topology, &ti)) != STATUS_SUCCESS) return st;
  uint32_t target = 0;
  if ((st = ti->pfnEnumPathTargetsFromSource(topology, source, i, &target)) != STATUS_SUCCESS) return st;
  if (target == 0xFFFFFFFFu) return STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY;
  uint32_t device = ZtgmTranslateDviDeviceBit(adapter, target);
  if (channelMode(adapter)) device = ZtgmTargetBitToDeviceChannel(adapter, device, nullptr);
  if (targetOut) *targetOut = device;
  ViewInfo& v = adapter->views[view];
  const D3DKMDT_VIDPN_PRESENT_PATH* path = nullptr;
  if ((st = ti->pfnAcquirePathInfo(topology, source, target, &path)) != STATUS_SUCCESS) return st;
  r[kRequestRotation] = path->ContentTransformation.Rotation;
  const uint32_t scaling = path->ContentTransformation.Scaling;
  ti->pfnReleasePathInfo(topology, path);
  if (i < 2) v.pathDevices[i] = device;

  uint32_t* entry = r + (i == 0 ? kRequestPath0 : kRequestPath1);
  D3DKMDT_GRAPHICS_RENDERING_FORMAT f{};
  const NTSTATUS sourcePinned = ZtgmGetPinnedSourceMode(adapter, vidPn, vi, source, &f);
  if (sourcePinned == STATUS_SUCCESS) {
    v.committedSource.Type = D3DKMDT_RMT_GRAPHICS;
    v.committedSource.Format.Graphics = f;
    r[kRequestWidth] = f.PrimSurfSize.cx;
    r[kRequestHeight] = f.PrimSurfSize.cy;
    ZtgmFormatToColorDepthBit(f.PixelFormat, &r[kRequestBpp], &r[kRequestDepthBit]);
  }
  D3DKMDT_VIDEO_SIGNAL_INFO sig{};
  const NTSTATUS targetPinned = ZtgmGetPinnedTargetMode(adapter, vidPn, vi, target, &sig);
  if (targetPinned == STATUS_SUCCESS && i < 2) {
    v.committedTarget.VideoSignalInfo = sig;
    v.committedValid = 1;
    const uint32_t refresh = refreshOf(sig);
    const uint32_t scan = sig.ScanLineOrdering == 2 || sig.ScanLineOrdering == 3 ? 0x2 : 0;
    r[kRequestRefresh] = refresh;
    r[kRequestScan] = scan;
    entry[kPathDevice] = device;
    entry[kPathSize] = sig.ActiveSize.cx * 65536 + sig.ActiveSize.cy;
    entry[kPathRefresh] = refresh;
    entry[kPathScan] = scan;
  }
  if (i > 1) ZTG_PRINT(0, "GetVideoModeInfoFromPresentPathInfo: Vidpn path index value is invalid\n");
  else adapter->viewPathIndex[ZtgmDeviceBitToDeviceIndex(device) & 15] = i;

  DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  if (c) {
    uint32_t& cem = c->centerExpandMode;
    switch (scaling) {
      case D3DKMDT_VPPS_IDENTITY:
        ZTG_PRINT(0, "==================================> GetVideoModeInfoFromPresentPathInfo: Scaling for Device 0x%x is IDENTITY\n", target);
        cem = (cem | 0x01) & ~0x86u;
        break;
      case D3DKMDT_VPPS_CENTERED:
        ZTG_PRINT(0, "=================================> GetVideoModeInfoFromPresentPathInfo: Scaling for Device 0x%x is CENTERED\n", target);
        cem = (cem | 0x81) & ~0x06u;
        break;
      case D3DKMDT_VPPS_STRETCHED: {
        ZTG_PRINT(0, "=================================> GetVideoModeInfoFromPresentPathInfo: Scaling for Device 0x%x is STRETCHED\n", target);
        const bool keep = adapter->osVersion == kOsVista && (cem & 0x04) &&
                          ZtgmSupportsAspectScaling(adapter, &v.modes, r[kRequestWidth], r[kRequestHeight],
                                                    r[kRequestRefresh], device, samm, multiPath);
        cem = (cem | 0x82) & ~0x01u;
        if (!keep) cem &= ~0x04u;
        break;
      }
      case D3DKMDT_VPPS_ASPECTRATIOCENTEREDMAX:
        ZTG_PRINT(0, "===============================> GetVideoModeInfoFromPresentPathInfo: Scaling for Device 0x%x is ASPECT RATIO CENTERED MAX\n", target);
        cem = (cem | 0x86) & ~0x01u;
        break;
      case D3DKMDT_VPPS_CUSTOM: break;
      default:
        ZtgmChooseCenterExpandMode(adapter, &v.modes, r[kRequestWidth], r[kRequestHeight], r[kRequestRefresh], device,
                                   samm, multiPath);
        break;
    }
    if (i < 2) entry[kPathCenterExpand] = cem;
  }
  ZTG_PRINT(0, "pathIndex = %d Source = %d Target = %X\n", i, source, target);
  if (sourcePinned == STATUS_SUCCESS && targetPinned == STATUS_SUCCESS) {
    ZTG_PRINT(0, "********\nSource Mode: PrimSurfSize.cx = %d PrimSurfSize.cy = %d VisibleRegionSize.cx = %d, VisibleRegionSize.cy = %d bpp = %d\n",
              f.PrimSurfSize.cx, f.PrimSurfSize.cy, f.VisibleRegionSize.cx, f.VisibleRegionSize.cy, r[kRequestBpp]);
    ZTG_PRINT(0, "Target Mode: VideoSignalInfo.ActiveSize.cx = %d VideoSignalInfo.ActiveSize.cy = %d RefreshRate = %d InterlaceProgressiveCaps = %d\n",
              sig.ActiveSize.cx, sig.ActiveSize.cy, r[kRequestRefresh], r[kRequestScan]);
  } else {
    ZTG_PRINT(0, "(pPinnedVidPnSourceModeInfo) = 0X%X, pPinnedVidPnTargetModeInfo = 0X%X\n",
              sourcePinned == STATUS_SUCCESS ? 1u : 0u, targetPinned == STATUS_SUCCESS ? 1u : 0u);
  }
  ZTG_PRINT(0, "Scaling = %d \n********\n", scaling);
  return STATUS_SUCCESS;
}

NTSTATUS CommitVidPnPresentPath(AdapterContext* adapter, uint32_t source, DXGKARG_COMMITVIDPN args,
                                uint32_t formerChannelDevice) {
  uint32_t samm = 0, multiPath = 0, only1 = 0, devices = 0, first = 0, second = 0;
  TopologySummary summary{};
  ZtgmAnalyseVidPnTopology(adapter, args.hFunctionalVidPn, &samm, &multiPath, &only1, &devices, &first, &second,
                           &summary);
  if (!devices) {
    ZTG_PRINT(0, "CommitVidPnPresentPath: The Input VidPn is empty!\n");
    adapter->gpu.present.packedPixelSourceMask = 0;  // nothing is shown
    if (!resuming(adapter)) {
      ZtgmSetIgaDevicesPower(adapter, 0);
      forgetLastSet(adapter, 0);
      forgetLastSet(adapter, 1);
    }
    return STATUS_SUCCESS;
  }
  if (args.MonitorConnectivityChecks == D3DKMDT_MCC_IGNORE) {
    ZTG_PRINT(0, "CommitVidPnPresentPath: MonitorConnectivityChecks == D3DKMDT_MCC_IGNORE\n");
  } else if (args.MonitorConnectivityChecks == D3DKMDT_MCC_ENFORCE) {
    ZTG_PRINT(0, "CommitVidPnPresentPath: MonitorConnectivityChecks == D3DKMDT_MCC_ENFORCE \n");
    if (devices & ~adapter->connectedDevices) {
      ZTG_PRINT(0, "                                   Devices 0x%x are not connected!\n",
                devices & ~adapter->connectedDevices);
      return STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY;
    }
  }
  const bool channel = channelMode(adapter);
  uint32_t v = source < kViewCount ? source : 0;
  if (channel) {
    v = channelView(source, summary);
    adapter->channelSourceMask = 0;
    for (uint32_t s = 0; s < 3; ++s) {
      AdapterContext::ChannelRecord& rec = adapter->channelRecords[s];
      rec = {};
      if (!summary.targetCounts[s]) continue;
      rec.inUse = 1;
      rec.device = summary.firstTargets[s];
      rec.channel = summary.channels[s];
      adapter->channelSourceMask |= 1u << s;
    }
  }
  ViewInfo& view = adapter->views[v];
  uint32_t request[kModeRequestWords] = {};
  view.pathDevices[0] = view.pathDevices[1] = 0;
  view.committedModes[0] = view.committedModes[1] = ZtMode{};
  view.committedTargets[0] = view.committedTargets[1] = ZtMode{};
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  NTSTATUS st = adapter->dxgkInterface->DxgkCbQueryVidPnInterface(args.hFunctionalVidPn,
                                                                   DXGK_VIDPN_INTERFACE_VERSION_V1, &vi);
  if (st != STATUS_SUCCESS) return st;
  if ((st = vi->pfnGetTopology(args.hFunctionalVidPn, &topology, &ti)) != STATUS_SUCCESS) return st;
  SIZE_T paths = 0;
  ti->pfnGetNumPathsFromSource(topology, source, &paths);
  for (uint32_t i = 0; i < paths; ++i) {
    uint32_t target = 0;
    st = GetVideoModeInfoFromPresentPathInfo(adapter, args.hFunctionalVidPn, source, v, i, &target, request, samm,
                                             multiPath);
    if (st == STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY || st == STATUS_GRAPHICS_SOURCE_NOT_IN_TOPOLOGY) break;
    if (st != STATUS_SUCCESS) {
      ZTG_PRINT(0, "CommitVidPnPresentPath: STATUS_GRAPHICS_PATH_NOT_IN_TOPOLOGY or STATUS_GRAPHICS_SOURCE_NOT_IN_TOPOLOGY\n");
      return st;
    }
    if (i < 2) {
      ZtgmPathModeToTargetInfo(request, &view.committedModes[i]);
      const uint32_t* entry = request + (i == 0 ? kRequestPath0 : kRequestPath1);
      view.committedTargets[i] = view.committedModes[i];
      view.committedTargets[i].width = entry[kPathSize] >> 16;
      view.committedTargets[i].height = entry[kPathSize] & 0xFFFF;
    }
    view.largeSurface = request[kRequestWidth] > kLargeSurface || request[kRequestHeight] > kLargeSurface;
  }
  if (multiPath && !samm) {
    const ZtMode& m = view.committedModes[0];
    request[kRequestScan] = (m.scan & kScanInterlaced) ? 0x2 : 0;
    request[kRequestRefresh] = m.refresh;
    request[kRequestRotation] = m.rotation;
  }
  if ((args.Flags & DXGK_COMMITVIDPN_PATHPOWERTRANSITION) && paths != 2 && !multiPath) {
    ZTG_PRINT(0, "CommitVidPnPresentPath, PathPowerTransition = TRUE ! \n");
  } else if (paths > 0) {
    const uint32_t missing = devices & ~adapter->connectedDevices;
    if (adapter->firstModeSetDone && missing) {
      if (!adapter->connectedDevices) {
        if (resuming(adapter) && devices != adapter->currentDevices) {
          ZTG_PRINT(0, "When resume back if no device connected we want to lignten default devcie CRT, now return because 0x0%08x is not default device.\n",
                    devices);
          return STATUS_SUCCESS;
        }
        ZTG_PRINT(0, "We set mode on not connected device 0x0%08x \n", devices);
      } else if (adapter->osVersion == kOsWindows7 && args.MonitorConnectivityChecks == D3DKMDT_MCC_ENFORCE &&
                 !(missing & kCrtMask)) {
        ZTG_PRINT(0, "We want to set mode on not connected device 0x0%08x, return INVALID_VIDPN! \n", devices);
        return STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY;
      }
    }
    const uint32_t wasMultiPath = adapter->gpu.multiPathFlag;
    adapter->gpu.sammFlag = samm;
    adapter->gpu.multiPathFlag = multiPath;
    if (samm) adapter->previousDevices = adapter->currentDevices;
    adapter->currentDevices = devices;
    // A desktop at least twice as wide as high on a surround set is shown
    // in equal parts, one per chained adapter.
    const uint32_t span = surroundSet(adapter) && request[kRequestHeight] &&
                                  request[kRequestWidth] / request[kRequestHeight] >= 2
                              ? adapter->linkedCount
                              : 0;
    adapter->spanInUse = span;
    if (span) {
      request[kRequestWidth] /= span;
      uint32_t& size0 = request[kRequestPath0 + kPathSize];
      size0 = ((size0 >> 16) / span) << 16 | (size0 & 0xFFFF);
      if (span > 2) {
        st = setSecondSpannedAdapter(adapter, source, v, request, span);
        if (st != STATUS_SUCCESS) return st;
      }
      // This adapter's two devices each show one part: the second device
      // takes its own mode for the part's size.
      adapter->gpu.sammFlag = 0;
      // The first controller's record names its device; before any mode
      // set it names none, and path 0's device is the first.
      const uint32_t firstDevice =
          adapter->modeSet.igas[0].device ? adapter->modeSet.igas[0].device : request[kRequestPath0 + kPathDevice];
      const uint32_t secondDevice = adapter->currentDevices & ~firstDevice;
      view.pathDevices[0] = firstDevice;
      view.pathDevices[1] = secondDevice;
      if (secondDevice) {
        ViewInfo pair[kViewCount] = {};
        ZtgmGenerateViewModeList(adapter, pair, 0, 0, 0, secondDevice, secondDevice);
        ZtMode m{};
        if (chooseSpannedMode(adapter, pair, secondDevice, request, &m))
          writePathMode(adapter, request, 1, secondDevice, m);
        ZtgmFreeModeLists(pair, kViewCount);
      }
    } else if (channel) {
      // The surface layout reads the view the mode set will name.
      request[kRequestView] = v;
      ZtgmComputePackedPixelSurfaceInfo(adapter, source, &view, request);
    }
    const int32_t result = ZtgmVidPnSetMode(adapter, source, v, request);
    if (ZtgmCountDeviceBits(devices) <= 1 && devices != adapter->primaryDevices) ZtgmSetPrimaryDevices(adapter, devices);
    if (result != 0) {
      ZTG_PRINT(0, "VidPnSetModeWrapper return FAIL! \n");
      return STATUS_UNSUCCESSFUL;
    }
    updatePresentView(adapter, source, view, request);
    // Back to one source per target after a clone the utility made from it.
    if (adapter->modeSet.cloneFromSamm && !adapter->previousSamm && samm) adapter->modeSet.cloneFromSamm = 0;
    adapter->previousSamm = samm;
    if (wasMultiPath && !multiPath && !samm) {
      view.pathDevices[0] = first;
      view.pathDevices[1] = 0;
    }
  } else {
    adapter->gpu.sammFlag = samm;
    adapter->gpu.multiPathFlag = multiPath;
    if (samm) adapter->previousDevices = adapter->currentDevices;
    adapter->currentDevices = adapter->activeDevices = devices;
    view.litDevices[0] = view.litDevices[1] = 0;
    view.strideWord = 0;
    view.pathDevices[0] = view.pathDevices[1] = 0;
    ZtgmResetDeviceStateRecords(adapter);
    ZtgmRemoveDeviceFromIga(adapter, view.lastRequest[kRequestPath0]);
    ZtgmRemoveDeviceFromIga(adapter, view.lastRequest[kRequestPath1]);
    ULONG iga1 = 0, iga2 = 0;
    ZtgmBiosGetActiveDevices(adapter, &iga1, &iga2);
    if (channel) {
      if (formerChannelDevice) switchOff(adapter, adapter->igaCurrentDevices[0] == 1 ? 1 : 0, formerChannelDevice);
    } else {
      if (!adapter->igaCurrentDevices[0] && iga1) switchOff(adapter, 0, iga1);
      if (!adapter->igaCurrentDevices[1] && iga2) switchOff(adapter, 1, iga2);
    }
  }
  if (adapter->modeSet.settingsWritePending) {
    MonitorSettingsRecord record{};
    ZtgmFillRegmodeRecord(request, &record);
    ZtgmWriteRegmodeValues(adapter, &record, adapter->activeDevices);
    adapter->modeSet.settingsWritePending = 0;
  }
  ZtgmSaveSourceTopology(adapter, source, adapter->currentDevices);
  updatePackedPixelSources(adapter);
  return STATUS_SUCCESS;
}

NTSTATUS CommitVidPn(const HANDLE hAdapter, const DXGKARG_COMMITVIDPN* args) {
  ZTG_PRINT(2, "CommitVidPn() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  ZtgmWritePort80Code(adapter, 42);
  // The output each source drove until now, for darkening a source that
  // loses its paths. Taken before any source's commit, as each commit in
  // channel mode rebuilds the records of all sources.
  constexpr uint32_t kSources = 3;  // a packed-pixel adapter's sources
  uint32_t former[kSources] = {};
  for (uint32_t s = 0; s < kSources; ++s) former[s] = adapter->channelRecords[s].device;
  const uint32_t sources = adapter->sourceCount < kSources ? adapter->sourceCount : kSources;
  if (args->AffectedVidPnSourceId == D3DDDI_ID_ALL) {
    for (uint32_t s = 0; s < sources; ++s) {
      adapter->primaryAllocations[s] = args->hPrimaryAllocation;
      if (s < kViewCount) adapter->views[s].primaryAllocation = args->hPrimaryAllocation;
      const NTSTATUS st = CommitVidPnPresentPath(adapter, s, *args, former[s]);
      if (st != STATUS_SUCCESS) return st;
    }
  } else {
    const uint32_t s = args->AffectedVidPnSourceId;
    if (s >= sources) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE;
    adapter->primaryAllocations[s] = args->hPrimaryAllocation;
    if (s < kViewCount) adapter->views[s].primaryAllocation = args->hPrimaryAllocation;
    const NTSTATUS st = CommitVidPnPresentPath(adapter, s, *args, former[s]);
    if (st != STATUS_SUCCESS) return st;
    if (adapter->adapterPowerState == 5) {
      ZtgmCBiosWriteReg(adapter, 0, 0x45, 0, 0xFE);
      ZtgmCBiosWriteReg(adapter, 10, 0x45, 0, 0xFE);
    }
  }
  adapter->adapterPowerState = 1;
  adapter->committedVidPn = args->hFunctionalVidPn;
  ZtgmWritePort80Code(adapter, 43);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgSetVidPnSourceVisibility(const HANDLE hAdapter, const DXGKARG_SETVIDPNSOURCEVISIBILITY* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  ZtgmWritePort80Code(adapter, 36);
  ULONG done = ZtgmSetSourceVisibility(adapter, args->VidPnSourceId, args->Visible ? 1 : 0);
  // A desktop over more than two chained adapters: the adapter with index
  // 1 shows its part only while the desktop spans it.
  if (surroundSet(adapter) && adapter->linkedCount > 2) {
    AdapterContext* second = ZtgmFindAdapterByIndex(adapter, 1);
    if (second && second != adapter) {
      const ULONG shown = args->Visible && adapter->spanInUse > 2 ? 1 : 0;
      done = ZtgmSetSourceVisibility(second, args->VidPnSourceId, shown) && done;
    }
  }
  ZtgmWritePort80Code(adapter, 37);
  return done ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}
