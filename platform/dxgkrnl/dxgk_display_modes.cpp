// The graphics kernel's display modes: what a display source can take,
// learnt from the driver's cofunctional enumeration of a one-path VidPN,
// and a mode change through pinning, IsSupportedVidPn, CommitVidPn and
// SetVidPnSourceAddress.
#include <algorithm>
#include <mutex>

#include "dxgk/dxgk_present.h"
#include "dxgk_state.h"

namespace ztplat {

namespace {

// Source ids 0 to 3 pass the bounds checks made before sourceModes and primary are indexed.
constexpr uint32_t kMaxSources = 4;

// Several formats share one depth, so a listed mode does not say which format it came from. A
// result of 0 makes dxgkListDisplayModes skip the source mode.
uint32_t bitsOf(D3DDDIFORMAT f) {
  switch (f) {
    case 21: case 22: case 32: case 35: case 31: return 32;
    case 23: return 16;
    case 41: return 8;
    default: return 0;  // formats the desktop does not use
  }
}

// Adding half the denominator rounds to the nearest hertz: 60000/1001 becomes (60000 + 500) / 1001
// = 60, where plain division would give 59. A zero denominator gives 0 instead of a division
// fault.
uint32_t hertzOf(const D3DKMDT_VIDEO_SIGNAL_INFO& s) {
  return s.VSyncFreq.Denominator ? (s.VSyncFreq.Numerator + s.VSyncFreq.Denominator / 2) / s.VSyncFreq.Denominator : 0;
}

// The driver answers by changing the mode sets inside vidPn, so callers read their results from
// the VidPN afterwards. The pivot names what was just pinned, or nothing on the first pass.
NTSTATUS enumerate(DxgkAdapter* a, D3DKMDT_HVIDPN vidPn, D3DKMDT_ENUMCOFUNCMODALITY_PIVOT_TYPE pivot,
                   uint32_t source, uint32_t target) {
  DxgkState& s = dxgkState();
  if (!s.table.DxgkDdiEnumVidPnCofuncModality) return STATUS_NOT_SUPPORTED;
  DXGKARG_ENUMVIDPNCOFUNCMODALITY args{};
  args.hConstrainingVidPn = vidPn;
  args.EnumPivotType = pivot;
  args.EnumPivot = {source, target};
  a->modeChangeLog.emplace_back("EnumVidPnCofuncModality");
  return s.table.DxgkDdiEnumVidPnCofuncModality(a->miniportContext, &args);
}

// Ties the VidPN to the scope, so each early return of the mode functions destroys it.
struct VidPnHolder {
  D3DKMDT_HVIDPN vidPn = dxgkVidPnCreate();
  ~VidPnHolder() { dxgkVidPnDestroy(vidPn); }
};

}  // namespace

// Returns 0 for no target, and otherwise a child's ChildUid, which doubles as the video present
// target id.
uint32_t dxgkSourceTarget(DxgkAdapter* a, uint32_t source) {
  if (!a || source >= kMaxSources) return 0;
  // A target recorded by an earlier mode set wins over the search below, which only source 0 may
  // use and which takes the first connected video output.
  if (a->sourceModes[source].target) return a->sourceModes[source].target;
  if (source != 0) return 0;
  for (const DxgkChildDevice& c : a->childDevices)
    if (c.connected && c.descriptor.ChildDeviceType == TypeVideoOutput) return c.descriptor.ChildUid;
  return 0;
}

NTSTATUS dxgkListDisplayModes(DxgkAdapter* a, uint32_t source, std::vector<DxgkDisplayMode>* out) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  // An adapter that is not started is refused before out is touched; the later failures leave the
  // list empty.
  if (!a || !out || a->state != DxgkPnpState::Started) return STATUS_INVALID_DEVICE_STATE;
  out->clear();
  const uint32_t target = dxgkSourceTarget(a, source);
  if (!target) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET;
  VidPnHolder h;
  dxgkVidPnAddPath(h.vidPn, source, target);
  a->modeChangeLog.clear();
  const NTSTATUS st = enumerate(a, h.vidPn, D3DKMDT_EPT_NOPIVOT, source, target);
  if (st != STATUS_SUCCESS) return st;
  const auto targets = dxgkVidPnTargetModes(h.vidPn, target);
  for (const D3DKMDT_VIDPN_SOURCE_MODE& m : dxgkVidPnSourceModes(h.vidPn, source)) {
    const D3DKMDT_GRAPHICS_RENDERING_FORMAT& f = m.Format.Graphics;
    const uint32_t bits = bitsOf(f.PixelFormat);
    if (!bits) continue;
    // Source and target modes are paired by equal size. A 1024x768 source mode with target modes
    // of 60 and 75 Hz gives two entries; a second 32-bit format of that size gives the same two
    // again, which the search before push_back drops.
    for (const D3DKMDT_VIDPN_TARGET_MODE& t : targets) {
      if (t.VideoSignalInfo.ActiveSize.cx != f.PrimSurfSize.cx || t.VideoSignalInfo.ActiveSize.cy != f.PrimSurfSize.cy)
        continue;
      DxgkDisplayMode d{f.PrimSurfSize.cx, f.PrimSurfSize.cy, bits, hertzOf(t.VideoSignalInfo)};
      if (std::find(out->begin(), out->end(), d) == out->end()) out->push_back(d);
    }
  }
  std::sort(out->begin(), out->end(), [](const DxgkDisplayMode& x, const DxgkDisplayMode& y) {
    if (x.width != y.width) return x.width < y.width;
    if (x.height != y.height) return x.height < y.height;
    if (x.bitsPerPixel != y.bitsPerPixel) return x.bitsPerPixel < y.bitsPerPixel;
    return x.frequency < y.frequency;
  });
  return STATUS_SUCCESS;
}

// Narrows the VidPN step by step: pin a source mode, enumerate, pin a target mode, enumerate, then
// ask the driver whether the result is supported. A test stops there, before any surface is
// created or the display is touched.
NTSTATUS dxgkSetDisplayMode(DxgkAdapter* a, uint32_t source, const DxgkDisplayMode& mode, bool test) {
  DxgkState& s = dxgkState();
  std::lock_guard g(s.pnpLock);
  if (!a || a->state != DxgkPnpState::Started || source >= kMaxSources) return STATUS_INVALID_DEVICE_STATE;
  const uint32_t target = dxgkSourceTarget(a, source);
  if (!target) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET;
  a->modeChangeLog.clear();
  VidPnHolder h;
  dxgkVidPnAddPath(h.vidPn, source, target);
  NTSTATUS st = enumerate(a, h.vidPn, D3DKMDT_EPT_NOPIVOT, source, target);
  if (st != STATUS_SUCCESS) return st;
  uint32_t sourceId = D3DDDI_ID_UNINITIALIZED;
  D3DDDIFORMAT format = 0;
  // The first mode of the right size and depth is taken, and a later match replaces it only if its
  // format is one of the two named in the condition.
  for (const D3DKMDT_VIDPN_SOURCE_MODE& m : dxgkVidPnSourceModes(h.vidPn, source)) {
    const D3DKMDT_GRAPHICS_RENDERING_FORMAT& f = m.Format.Graphics;
    if (f.PrimSurfSize.cx == mode.width && f.PrimSurfSize.cy == mode.height && bitsOf(f.PixelFormat) == mode.bitsPerPixel &&
        (sourceId == D3DDDI_ID_UNINITIALIZED || f.PixelFormat == D3DDDIFMT_X8R8G8B8 || f.PixelFormat == 21)) {
      sourceId = m.Id;
      format = f.PixelFormat;
    }
  }
  if (sourceId == D3DDDI_ID_UNINITIALIZED) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_SOURCE_MODE;
  dxgkVidPnPinSourceMode(h.vidPn, source, sourceId);
  // The target modes must be read after this pass, since the driver may have changed them to suit
  // the pinned source mode.
  if ((st = enumerate(a, h.vidPn, D3DKMDT_EPT_VIDPNSOURCE, source, target)) != STATUS_SUCCESS) return st;
  uint32_t targetId = D3DDDI_ID_UNINITIALIZED, hertz = 0;
  for (const D3DKMDT_VIDPN_TARGET_MODE& t : dxgkVidPnTargetModes(h.vidPn, target)) {
    const D3DKMDT_VIDEO_SIGNAL_INFO& sig = t.VideoSignalInfo;
    if (sig.ActiveSize.cx != mode.width || sig.ActiveSize.cy != mode.height) continue;
    if (sig.ScanLineOrdering != D3DDDI_VSSLO_PROGRESSIVE) continue;
    // A frequency of 0 or 1 asks for no particular rate and settles on a progressive mode of the
    // right size. Any other value must equal the rounded rate, so 60 also matches a signal of
    // 60000/1001.
    const bool any = mode.frequency <= 1;
    if ((any && targetId == D3DDDI_ID_UNINITIALIZED) || hertzOf(sig) == mode.frequency) {
      targetId = t.Id;
      hertz = hertzOf(sig);
      if (!any) break;
    }
  }
  if (targetId == D3DDDI_ID_UNINITIALIZED) return STATUS_GRAPHICS_INVALID_VIDEO_PRESENT_TARGET_MODE;
  dxgkVidPnPinTargetMode(h.vidPn, target, targetId);
  if ((st = enumerate(a, h.vidPn, D3DKMDT_EPT_VIDPNTARGET, source, target)) != STATUS_SUCCESS) return st;
  dxgkVidPnSetPathTransformation(h.vidPn, source, target, D3DKMDT_VPPS_IDENTITY, D3DKMDT_VPPR_IDENTITY);
  if (!s.table.DxgkDdiIsSupportedVidPn || !s.table.DxgkDdiCommitVidPn) return STATUS_NOT_SUPPORTED;
  DXGKARG_ISSUPPORTEDVIDPN supported{};
  supported.hDesiredVidPn = h.vidPn;
  a->modeChangeLog.emplace_back("IsSupportedVidPn");
  st = s.table.DxgkDdiIsSupportedVidPn(a->miniportContext, &supported);
  if (st != STATUS_SUCCESS) return st;
  if (!supported.IsVidPnSupported) return STATUS_GRAPHICS_INVALID_VIDPN;
  // Placed ahead of the test exit, so that testing a 16-bit mode fails just as setting it would.
  if (mode.bitsPerPixel != 32) return STATUS_NOT_SUPPORTED;  // the primary surfaces are X8R8G8B8
  if (test) return STATUS_SUCCESS;
  (void)format;

  // The new primary surface, then the commit that shows it.
  D3DKMT_HANDLE device = 0, context = 0;
  if (!dxgkKernelContext(a, &device, &context)) return STATUS_INVALID_DEVICE_STATE;
  // The allocation calls below run under another calling process. There is no return between here
  // and the restoring call at the end, so the caller's identity comes back on failure too.
  const uint32_t saved = dxgkSwapCallingProcess(4);
  D3DKMDT_SHAREDPRIMARYSURFACEDATA data{};
  data.Width = mode.width;
  data.Height = mode.height;
  data.Format = D3DDDIFMT_X8R8G8B8;
  data.RefreshRate = D3DDDI_RATIONAL{hertz, 1};
  data.VidPnSourceId = source;
  D3DKMT_HANDLE primary = 0;
  st = dxgkCreateStandardAllocation(device, D3DKMDT_STANDARDALLOCATION_SHAREDPRIMARYSURFACE, &data, &primary);
  if (st == STATUS_SUCCESS) {
    DXGKARG_COMMITVIDPN commit{};
    commit.hFunctionalVidPn = h.vidPn;
    commit.AffectedVidPnSourceId = source;
    commit.MonitorConnectivityChecks = D3DKMDT_MCC_ENFORCE;
    // The driver knows the surface by its own handle, not by the D3DKMT handle kept in primary.
    commit.hPrimaryAllocation = s.objects[primary].driverHandle;
    a->modeChangeLog.emplace_back("CommitVidPn");
    st = s.table.DxgkDdiCommitVidPn(a->miniportContext, &commit);
    // A refused commit gives up only the new surface; the recorded primary and source mode still
    // describe what was shown before.
    if (st != STATUS_SUCCESS) {
      dxgkDestroyAllocations(device, 0, &primary, 1);
    } else {
      const D3DKMT_HANDLE old = a->primary[source];
      a->primary[source] = primary;
      // Recording the target also makes dxgkSourceTarget return it for this source from now on.
      a->sourceModes[source] = {mode.width, mode.height, 32, hertz, target};
      a->modeChangeLog.emplace_back("SetVidPnSourceAddress");
      dxgkShowSource(a, source, primary, DXGK_SETVIDPNSOURCEADDRESS_MODECHANGE | DXGK_SETVIDPNSOURCEADDRESS_FLIPIMMEDIATE);
      // The old surface goes last, after the source has been pointed at the new one, so that the
      // display is not left reading freed memory.
      if (old) dxgkDestroyAllocations(device, 0, &old, 1);
    }
  }
  dxgkSwapCallingProcess(saved);
  return st;
}

uint32_t dxgkSourceModeFrequency(const DxgkAdapter* a, uint32_t source) {
  return a && source < kMaxSources ? a->sourceModes[source].frequency : 0;
}

std::vector<std::string> dxgkModeChangeLog(const DxgkAdapter* a) {
  // The log covers only the latest listing or mode set that got as far as clearing it.
  return a ? a->modeChangeLog : std::vector<std::string>{};
}

}  // namespace ztplat
