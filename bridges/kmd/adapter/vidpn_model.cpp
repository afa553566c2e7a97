// The VidPN model of the driver: video present targets are output bits,
// sources are views. DxgkDdiIsSupportedVidPn and the builders with which the
// other VidPN DDIs put paths, source modes and target modes into a VidPN.
#include "vidpn_model.h"

#include <cstring>

#include <ztbios/ztbios.h>

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "bios_interface.h"
#include "bios_services.h"
#include "device_context.h"
#include "trace_log.h"

namespace {

constexpr uint32_t kOsWindows7 = 0x601;
constexpr uint32_t kOsVersion6 = 0x600;
constexpr uint32_t kCenterExpandBorder = 0x04;
constexpr uint32_t kBorderPixels = 10;
constexpr uint32_t kTvDevice = 0x4;

struct FormatRow {
  uint32_t bit, bitsPerPixel;
  D3DDDIFORMAT format;
  uint32_t accessMode;
};
constexpr FormatRow kFormats[] = {
    {0x01, 32, 21, 1}, {0x02, 16, 23, 1}, {0x04, 8, 41, 2},  {0x08, 32, 32, 1},
    {0x10, 32, 35, 1}, {0x20, 32, 31, 1}, {0x40, 64, 113, 1}, {0x80, 32, 22, 1},
};

}  // namespace

bool ZtgmColorDepthBitToFormat(uint32_t bit, uint32_t* bitsPerPixel, D3DDDIFORMAT* format, uint32_t* accessMode) {
  uint32_t bpp = 0, access = 0;
  D3DDDIFORMAT f = 0;
  for (const FormatRow& r : kFormats)
    if (r.bit == bit) bpp = r.bitsPerPixel, f = r.format, access = r.accessMode;
  if (bitsPerPixel) *bitsPerPixel = bpp;
  if (format) *format = f;
  if (accessMode) *accessMode = access;
  return bpp != 0;
}

void ZtgmFormatToColorDepthBit(D3DDDIFORMAT format, uint32_t* bitsPerPixel, uint32_t* bit) {
  uint32_t bpp = 32, b = 0x01;
  for (const FormatRow& r : kFormats)
    if (r.format == format) bpp = r.bitsPerPixel, b = r.bit;
  if (bitsPerPixel) *bitsPerPixel = bpp;
  if (bit) *bit = b;
}

NTSTATUS IsSupportedVidPn(const HANDLE hAdapter, DXGKARG_ISSUPPORTEDVIDPN* args) {
  ZTG_PRINT(2, "IsSupportedVidPn() entered.\n");
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_SUCCESS;
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  SIZE_T paths = 0;
  if (adapter->dxgkInterface && adapter->dxgkInterface->DxgkCbQueryVidPnInterface)
    adapter->dxgkInterface->DxgkCbQueryVidPnInterface(args->hDesiredVidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi);
  if (vi) vi->pfnGetTopology(args->hDesiredVidPn, &topology, &ti);
  if (ti) ti->pfnGetNumPaths(topology, &paths);
  args->IsVidPnSupported = paths <= adapter->sourceCount ? TRUE : FALSE;
  // A VidPN without paths is answered by its path count alone.
  const D3DKMDT_VIDPN_PRESENT_PATH* first = nullptr;
  if (ti && paths) ti->pfnAcquireFirstPathInfo(topology, &first);
  if (!first) return STATUS_SUCCESS;
  // Before the first mode set, the primary adapter of a linked set on Vista
  // takes no path to a target that is not lit.
  if (!adapter->firstModeSetDone && adapter->primaryAdapter && adapter->osVersion < kOsWindows7 &&
      (first->VidPnTargetId & adapter->currentDevices) == 0) {
    ZTG_PRINT(0, "Rejected NOT PREFERRED path 0x%08x,SourceID = 0x%08x,TargetId = 0x%08x\n",
              static_cast<uint32_t>(reinterpret_cast<uintptr_t>(topology)), first->VidPnSourceId,
              first->VidPnTargetId);
    args->IsVidPnSupported = FALSE;
  }
  ti->pfnReleasePathInfo(topology, first);
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmAddPresentPath(D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t source,
                            uint32_t target, D3DKMDT_VIDPN_PRESENT_PATH_IMPORTANCE importance,
                            const D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION* transformation,
                            const DeviceContext* targetContext) {
  if (!ti || !transformation) return STATUS_INVALID_PARAMETER;
  D3DKMDT_VIDPN_PRESENT_PATH* path = nullptr;
  NTSTATUS st = ti->pfnCreateNewPathInfo(topology, &path);
  if (st != STATUS_SUCCESS || !path) return st != STATUS_SUCCESS ? st : STATUS_UNSUCCESSFUL;
  path->VidPnSourceId = source;
  path->VidPnTargetId = target;
  path->ImportanceOrdinal = importance;
  path->ContentTransformation = *transformation;
  const uint32_t border =
      targetContext && (targetContext->centerExpandMode & kCenterExpandBorder) ? kBorderPixels : 0;
  path->VisibleFromActiveTLOffset = {border, border};
  path->VisibleFromActiveBROffset = {border, border};
  path->VidPnTargetColorBasis = D3DKMDT_CB_SRGB;
  path->VidPnTargetColorCoeffDynamicRanges = {8, 8, 8, 0};
  st = ti->pfnAddPath(topology, path);
  if (st == STATUS_SUCCESS) {
    ZTG_PRINT(2, "Added SourceID = 0x%08x,TargetId = 0x%08x\n", source, target);
    return st;
  }
  if (st == STATUS_GRAPHICS_INVALID_VIDPN_TOPOLOGY)
    ZTG_PRINT(0, "Added SourceID = 0x%08x,TargetId = 0x%08x is invalid\n", source, target);
  else if (st == STATUS_ACCESS_DENIED)
    ZTG_PRINT(0, "Added SourceID = 0x%08x,TargetId = 0x%08x is denied\n", source, target);
  // A path the topology did not take is still ours to give back.
  ti->pfnReleasePathInfo(topology, path);
  return st;
}

void ZtgmRemoveTargetPath(AdapterContext*, D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti,
                          uint32_t, uint32_t target) {
  if (!ti) return;
  const D3DKMDT_VIDPN_PRESENT_PATH* first = nullptr;
  SIZE_T count = 0;
  ti->pfnAcquireFirstPathInfo(topology, &first);
  ti->pfnGetNumPaths(topology, &count);
  if (!first) return;
  if (count == 2) {
    const D3DKMDT_VIDPN_PRESENT_PATH* second = nullptr;
    ti->pfnAcquireNextPathInfo(topology, first, &second);
    if (second) {
      const uint32_t s2 = second->VidPnSourceId, t2 = second->VidPnTargetId;
      ti->pfnReleasePathInfo(topology, second);
      if (first->VidPnSourceId == s2 && first->VidPnTargetId == t2)
        ti->pfnRemovePath(topology, s2, t2);
      else if (first->VidPnTargetId == target)
        ti->pfnRemovePath(topology, first->VidPnSourceId, first->VidPnTargetId);
      else if (t2 == target)
        ti->pfnRemovePath(topology, s2, t2);
    }
  }
  ti->pfnReleasePathInfo(topology, first);
}

NTSTATUS ZtgmAddSourceMode(D3DKMDT_HVIDPNSOURCEMODESET set, const DXGK_VIDPNSOURCEMODESET_INTERFACE* si,
                           const D3DKMDT_GRAPHICS_RENDERING_FORMAT* format, uint32_t* outModeId, uint32_t modeId) {
  if (!si || !format) return STATUS_INVALID_PARAMETER;
  D3DKMDT_VIDPN_SOURCE_MODE* mode = nullptr;
  NTSTATUS st = si->pfnCreateNewModeInfo(set, &mode);
  if (st != STATUS_SUCCESS || !mode) return st != STATUS_SUCCESS ? st : STATUS_UNSUCCESSFUL;
  if (modeId != 0xFFFFFFFFu) mode->Id = modeId;
  mode->Type = D3DKMDT_RMT_GRAPHICS;
  mode->Format.Graphics = *format;
  const uint32_t id = mode->Id;
  st = si->pfnAddMode(set, mode);
  if (st != STATUS_SUCCESS) {
    si->pfnReleaseModeInfo(set, mode);
    return st;
  }
  if (outModeId) *outModeId = id;
  return STATUS_SUCCESS;
}

NTSTATUS ZtgmAddTargetMode(D3DKMDT_HVIDPNTARGETMODESET set, const DXGK_VIDPNTARGETMODESET_INTERFACE* ti,
                           const D3DKMDT_VIDEO_SIGNAL_INFO* signal, uint32_t* outModeId, uint32_t modeId,
                           D3DKMDT_MODE_PREFERENCE preference) {
  if (!ti || !signal) return STATUS_INVALID_PARAMETER;
  D3DKMDT_VIDPN_TARGET_MODE* mode = nullptr;
  NTSTATUS st = ti->pfnCreateNewModeInfo(set, &mode);
  if (st != STATUS_SUCCESS || !mode) return st != STATUS_SUCCESS ? st : STATUS_UNSUCCESSFUL;
  if (modeId != 0xFFFFFFFFu) mode->Id = modeId;
  mode->VideoSignalInfo = *signal;
  mode->Preference = preference;
  const uint32_t id = mode->Id;
  st = ti->pfnAddMode(set, mode);
  if (st != STATUS_SUCCESS) {
    ti->pfnReleaseModeInfo(set, mode);
    return st;
  }
  if (outModeId) *outModeId = id;
  return STATUS_SUCCESS;
}

void ZtgmModeToSourceFormat(AdapterContext*, D3DKMDT_GRAPHICS_RENDERING_FORMAT* format, const ZtMode* mode) {
  if (!format || !mode) return;
  format->PrimSurfSize = {mode->width, mode->height};
  format->VisibleRegionSize = {mode->width, mode->height};
  format->Stride = mode->width * mode->bytesPerPixel;
  format->PixelFormat = mode->bytesPerPixel == 1 ? 41 : mode->bytesPerPixel == 2 ? 23 : 21;
  format->ColorBasis = D3DKMDT_CB_SRGB;
  format->PixelValueAccessMode = mode->bytesPerPixel == 1 ? D3DKMDT_PVAM_PRESETPALETTE : D3DKMDT_PVAM_DIRECT;
}

void ZtgmModeToTargetSignal(AdapterContext* adapter, D3DKMDT_VIDEO_SIGNAL_INFO* signal, const ZtMode* mode,
                            uint32_t device) {
  if (!adapter || !signal || !mode) return;
  *signal = D3DKMDT_VIDEO_SIGNAL_INFO{};
  signal->VideoStandard = static_cast<D3DKMDT_VIDEO_SIGNAL_STANDARD>(ZtgmGetTvVideoStandard(adapter, device));
  auto* getTiming = reinterpret_cast<PFN_CBiosGetModeTiming>(ZtgmCBiosGetProc("CBiosGetModeTiming"));
  CBiosTiming answer{};
  bool timed = false;
  if (getTiming && adapter->cbiosExtension) {
    CBiosModeTimingMode request{};
    request.Size = sizeof(request);
    request.Width = mode->width;
    request.Height = mode->height;
    request.Refresh = mode->refresh;
    CBiosModeTimingRequest block{};
    block.Size = sizeof(block);
    block.Device = device;
    block.Mode = &request;
    block.Timing = &answer;
    timed = getTiming(adapter->cbiosExtension, &block) == CBIOS_STATUS_SUCCESS;
  }
  signal->VSyncFreq = {mode->refresh * 10, 1000};
  if (timed) {
    signal->TotalSize = {answer.HTotal, answer.VTotal};
    signal->PixelRate = answer.PixelClock;
    signal->HSyncFreq = {answer.VTotal * mode->refresh * 10, 1000};
  } else {
    signal->TotalSize = {mode->width, mode->height};
    signal->HSyncFreq = {mode->height * mode->refresh * 10, 1000};
    signal->PixelRate = static_cast<SIZE_T>(signal->HSyncFreq.Numerator / 1000) * mode->width;
  }
  signal->ActiveSize = {mode->width, mode->height};
  if (ZtgmIsSurroundingModesEnabled(adapter) && adapter->linkedCount > 1) {
    signal->TotalSize.cx *= adapter->linkedCount;
    signal->ActiveSize.cx *= adapter->linkedCount;
  }
  if (mode->scan & kScanInterlaced) {
    signal->ScanLineOrdering = D3DDDI_VSSLO_INTERLACED_UPPERFIELDFIRST;
    signal->VideoStandard = D3DKMDT_VSS_VESA_GTF;
  } else {
    signal->ScanLineOrdering = D3DDDI_VSSLO_PROGRESSIVE;
  }
}

NTSTATUS ZtgmGetPinnedSourceMode(AdapterContext*, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                 uint32_t source, D3DKMDT_GRAPHICS_RENDERING_FORMAT* format) {
  if (!vi) return STATUS_INVALID_PARAMETER;
  D3DKMDT_HVIDPNSOURCEMODESET set = nullptr;
  const DXGK_VIDPNSOURCEMODESET_INTERFACE* si = nullptr;
  NTSTATUS st = vi->pfnAcquireSourceModeSet(vidPn, source, &set, &si);
  if (st != STATUS_SUCCESS) return st;
  const D3DKMDT_VIDPN_SOURCE_MODE* pinned = nullptr;
  st = si->pfnAcquirePinnedModeInfo(set, &pinned);
  if (st == STATUS_SUCCESS && !pinned) st = STATUS_GRAPHICS_MODE_NOT_PINNED;
  if (pinned) {
    if (format) *format = pinned->Format.Graphics;
    si->pfnReleaseModeInfo(set, pinned);
  }
  vi->pfnReleaseSourceModeSet(vidPn, set);
  return st;
}

NTSTATUS ZtgmGetPinnedTargetMode(AdapterContext*, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                 uint32_t target, D3DKMDT_VIDEO_SIGNAL_INFO* signal) {
  if (!vi) return STATUS_INVALID_PARAMETER;
  D3DKMDT_HVIDPNTARGETMODESET set = nullptr;
  const DXGK_VIDPNTARGETMODESET_INTERFACE* ti = nullptr;
  NTSTATUS st = vi->pfnAcquireTargetModeSet(vidPn, target, &set, &ti);
  if (st != STATUS_SUCCESS) return st;
  const D3DKMDT_VIDPN_TARGET_MODE* pinned = nullptr;
  st = ti->pfnAcquirePinnedModeInfo(set, &pinned);
  if (st == STATUS_SUCCESS && !pinned) st = STATUS_GRAPHICS_MODE_NOT_PINNED;
  if (pinned) {
    if (signal) *signal = pinned->VideoSignalInfo;
    ti->pfnReleaseModeInfo(set, pinned);
  }
  vi->pfnReleaseTargetModeSet(vidPn, set);
  return st;
}

uint32_t ZtgmGetTvVideoStandard(AdapterContext* adapter, uint32_t device) {
  if (!adapter || device != kTvDevice) return D3DKMDT_VSS_OTHER;
  const DeviceContext* tv = ZtgmGetDeviceContextFromDeviceType(adapter, kTvDevice);
  if (!tv) return D3DKMDT_VSS_OTHER;
  switch (tv->tvFormat) {
    case 0: return D3DKMDT_VSS_NTSC_J;
    case 4: return D3DKMDT_VSS_NTSC_M;
    case 8: return D3DKMDT_VSS_PAL_M;
    default: return D3DKMDT_VSS_OTHER;
  }
}

uint64_t ZtgmRoundDown(AdapterContext*, uint64_t value, uint64_t divisor) {
  if (divisor == 0) {
    ZTG_PRINT(0, "ZtgmRoundDown: fata error -- divisor is ZERO!!!\n");
    return 0;
  }
  const uint64_t q = value / divisor;
  return value % divisor >= divisor - divisor / 2 ? q + 1 : q;
}

uint32_t ZtgmNormalizeRefreshRate(AdapterContext* adapter, const ZtModeList*, uint32_t rate, uint32_t interlaced) {
  if (adapter && adapter->osVersion < kOsVersion6 && interlaced) return (rate / 100 + 1) / 2 * 200;
  return rate;
}

// ---------------------------------------------------------------- chained adapters

ULONG ZtgmTurnOffChainedAdapterDevices(AdapterContext* adapter) {
  if (!adapter) return 1;
  for (AdapterContext* a = adapter->chainHead ? adapter->chainHead : adapter; a; a = a->chainNext) {
    // Only the adapters of this adapter's linked set; the lead keeps its
    // outputs lit.
    if (a->chainGroupId != adapter->chainGroupId || a->gpu.chainLead) continue;
    ULONG active[2] = {};
    if (ZtgmBiosGetActiveDevices(a, &active[0], &active[1]) != 0) continue;
    for (ULONG iga = 0; iga < 2; ++iga)
      if (active[iga]) ZtgmSetDevicePowerState(a, 0, iga, active[iga], 0);
  }
  return 1;
}
