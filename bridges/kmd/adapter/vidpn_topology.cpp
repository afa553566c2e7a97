// DxgkDdiRecommendVidPnTopology. At the first boot every source gets the
// boot devices (the second on its own source when "SAMMEnabled" says so);
// before the first mode set a single source gets the primary once; after
// it a source gets the device its view does not already show.
#include "vidpn_topology.h"

#include "adapter_context.h"
#include "adapter_lifecycle.h"
#include "device_context.h"
#include "device_detection.h"
#include "power_management.h"
#include "trace_log.h"
#include "vidpn_model.h"
#include "vidpn_scaling.h"
#include "ztgm_os.h"

namespace {

// Fills the VidPN topology the operating system passes in with up to two recommended paths.
// ZtgRecommendVidPnTopology refreshes adapter->currentDevices, splits the boot devices into a
// primary and a secondary, and turns the request into a short plan of source and target pairs.
// ZtgmAddPathWithScaling then carries out each pair: it clears the old path, works out scaling,
// rotation and importance, and adds the new one. The plan depends on flags in adapter->modeSet
// that this call also updates, so one call shapes the next.
constexpr uint32_t kAllSources = 0xFFFFFFFDu;

struct PlannedPath {
  uint32_t source, target;
};

}  // namespace

NTSTATUS ZtgmAddPathWithScaling(AdapterContext* adapter, ViewInfo*, D3DKMDT_HVIDPNTOPOLOGY topology,
                                const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t source, uint32_t target,
                                const D3DKMDT_2DREGION* sourceSize, const D3DKMDT_VIDEO_SIGNAL_INFO* targetSignal,
                                BOOLEAN identity, uint32_t rotation) {
  if (!adapter || !ti) return STATUS_INVALID_PARAMETER;
  // The old path goes first, because the add below can fail on a duplicate.
  ZtgmRemoveTargetPath(adapter, topology, ti, source, target);
  const uint32_t device = ZtgmTranslateDviDeviceBit(adapter, target);
  const DeviceContext* c = ZtgmGetDeviceContextFromDeviceType(adapter, device);
  D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION t{};
  ZtgmRecommendPathScaling(adapter, device, sourceSize, targetSignal, identity, &t);
  // Set after the scaling call, so its output cannot replace the rotation fields; a rotation of 0
  // means identity.
  t.RotationSupport.Bits = D3DKMDT_ROTATION_SUPPORT_IDENTITY | D3DKMDT_ROTATION_SUPPORT_ROTATE90 |
                           D3DKMDT_ROTATION_SUPPORT_ROTATE180 | D3DKMDT_ROTATION_SUPPORT_ROTATE270;
  t.Rotation = rotation ? static_cast<D3DKMDT_VIDPN_PRESENT_PATH_ROTATION>(rotation) : D3DKMDT_VPPR_IDENTITY;
  D3DKMDT_VIDPN_PRESENT_PATH_IMPORTANCE importance;
  // Two paths on source 0 form a clone, and the one whose target is the default of currentDevices
  // is primary. If that default is 0x1, target 0x1 becomes primary and 0x2 secondary.
  if (source == 0)
    importance = target == ZtgmGetDefaultDeviceIfNone(adapter, adapter->currentDevices) ? D3DKMDT_VPPI_PRIMARY
                                                                                        : D3DKMDT_VPPI_SECONDARY;
  else if (source == 1)
    importance = D3DKMDT_VPPI_SECONDARY;
  else
    return STATUS_UNSUCCESSFUL;
  const NTSTATUS st = ZtgmAddPresentPath(topology, ti, source, target, importance, &t, c);
  if (st != STATUS_SUCCESS) ZTG_PRINT(0, "Added path failed, invalid path or duplicated path\n");
  return st;
}

NTSTATUS ZtgRecommendVidPnTopology(const HANDLE hAdapter, const DXGKARG_RECOMMENDVIDPNTOPOLOGY* args) {
  auto* adapter = static_cast<AdapterContext*>(hAdapter);
  if (!adapter || !args) return STATUS_INVALID_PARAMETER;
  ZtgmWritePort80Code(adapter, 46);
  const DXGK_VIDPN_INTERFACE* vi = nullptr;
  D3DKMDT_HVIDPNTOPOLOGY topology = nullptr;
  const DXGK_VIDPNTOPOLOGY_INTERFACE* ti = nullptr;
  if (adapter->dxgkInterface->DxgkCbQueryVidPnInterface(args->hVidPn, DXGK_VIDPN_INTERFACE_VERSION_V1, &vi) !=
          STATUS_SUCCESS ||
      vi->pfnGetTopology(args->hVidPn, &topology, &ti) != STATUS_SUCCESS)
    return STATUS_GRAPHICS_NO_RECOMMENDED_VIDPN_TOPOLOGY;

  adapter->currentDevices = ZtgmBiosGetAlwaysOnDevice(adapter, adapter->currentDevices);
  const uint32_t boot = ZtgmChooseBootTopology(adapter, adapter->connectedDevices, TRUE);
  uint32_t primary = 0, secondary = 0;
  // With boot 0x3 and default device 0x1, secondary is 0x3 & ~0x1 = 0x2. Without a boot set
  // secondary stays 0.
  if (boot) {
    primary = ZtgmGetDefaultDeviceIfNone(adapter, boot);
    secondary = boot & ~primary;
  } else {
    primary = ZtgmGetDefaultDeviceIfNone(adapter, adapter->currentDevices);
  }
  // Must come before the count below: with one device left in the set, multi is false and the boot
  // plans drop their second path.
  if (adapter->primaryAdapter && adapter->surroundingViewOn) adapter->currentDevices = primary;
  ZTG_PRINT(0, "ZtgRecommendVidPnTopology: Primary = 0x%08x, secondary = 0x%08x\n", primary, secondary);
  const bool multi = ZtgmCountDeviceBits(adapter->currentDevices) > 1;
  ULONG samm = 0;
  if (ZtgmRegQueryDword(adapter, ZT_WSTR("SAMMEnabled"), &samm) != 0) samm = 0;

  ModeSetState& ms = adapter->modeSet;
  PlannedPath plan[2];
  uint32_t planned = 0;
  const uint32_t s = args->VidPnSourceId;
  if (s == kAllSources) {
    ZTG_PRINT(0, "Adding all path with ID D3DDDI_ID_ALL\n");
    if (args->RequestReason == 1 || args->RequestReason == 4) {
      ZTG_PRINT(0, "First bootup,Primary devices= 0x%08x, secondary device= 0x%08x\n", primary, secondary);
      plan[planned++] = {0, primary};
      // Both targets on source 0 make a clone; a SAMMEnabled of 1 moves the second to source 1.
      if (secondary && multi) plan[planned++] = {samm == 1 ? 1u : 0u, secondary};
    }
  } else if (!adapter->firstModeSetDone) {
    if (multi && samm) {
      plan[planned++] = {0, primary};
      plan[planned++] = {1, secondary};
    } else if (!ms.topologyRecommended) {
      // Once a call has reached the end and set topologyRecommended, later requests that get here
      // find the plan empty.
      plan[planned++] = {s, primary};
    }
  } else if (!ms.cloneFromSamm) {
    if (!secondary) {
      plan[planned++] = {s, primary};
    } else if (s == 0) {
      // With nothing lit on view 1, source 0 takes the primary here and, when the flags below
      // allow two paths, the secondary next.
      plan[planned++] = {0, adapter->views[1].litDevices[0] == primary ? secondary : primary};
      if (!adapter->gpu.sammFlag && adapter->gpu.multiPathFlag)
        plan[planned++] = {0, adapter->views[1].litDevices[0] == secondary ? primary : secondary};
    } else if (s == 1) {
      plan[planned++] = {1, adapter->views[0].litDevices[0] == secondary ? primary : secondary};
    }
  }

  // An empty plan is reported as no recommendation, and the loop stops at the first path that
  // fails.
  NTSTATUS st = planned ? STATUS_SUCCESS : STATUS_GRAPHICS_NO_RECOMMENDED_VIDPN_TOPOLOGY;
  for (uint32_t i = 0; i < planned && st == STATUS_SUCCESS; ++i)
    st = ZtgmAddPathWithScaling(adapter, adapter->views, topology, ti, plan[i].source, plan[i].target, nullptr,
                                nullptr, FALSE, 0);
  ms.topologyRecommended = 1;
  if (args->RequestReason == 1) ms.settingsWritePending = 1;
  ZtgmWritePort80Code(adapter, 47);
  return st == STATUS_SUCCESS ? STATUS_SUCCESS : STATUS_GRAPHICS_NO_RECOMMENDED_VIDPN_TOPOLOGY;
}
