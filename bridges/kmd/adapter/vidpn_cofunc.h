// DxgkDdiEnumVidPnCofuncModality: the source and target modes each path of
// a constraining VidPN can still take, given what the graphics kernel has
// pinned.
#pragma once

#include <dxgk/dxgk_vidpn.h>

#include "display_bandwidth.h"
#include "mode_records.h"
#include "view_info.h"

struct AdapterContext;

constexpr uint32_t kMaxVidPnPaths = 3;

// What one path of the enumeration works on.
struct CofuncPathContext {
  D3DKMDT_HVIDPN vidPn;
  const DXGK_VIDPN_INTERFACE* vidPnInterface;
  uint32_t source;
  uint32_t target;
  uint32_t view;
  uint32_t device;
  uint32_t pivotKind;  // 1 source pivot, 2 target pivot, 5 none
  D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION transformation;
};

// The per-call record of the enumeration.
struct CofuncRecord {
  uint8_t rebuilt[3];  // per source: its mode set was rebuilt in this call
  PathModeInfo paths[kMaxVidPnPaths];
  uint32_t pathCount;
  uint8_t samm;
  uint8_t multiPath;
  uint32_t devices;
  uint32_t view;
  uint32_t device;
  // Channel mode: per source, the view (display controller) and the output
  // its target is a channel of.
  uint32_t sourceViews[3];
  uint32_t sourceDevices[3];
};

struct TopologySummary {
  uint32_t firstTargets[3];  // per source: first target, set of targets, count
  uint32_t targetSets[3];
  uint32_t targetCounts[3];
  uint32_t channels[3];  // packed-pixel adapters: the channel of the first target
};

NTSTATUS ZtgEnumVidPnCofuncModality(const HANDLE hAdapter, const DXGKARG_ENUMVIDPNCOFUNCMODALITY* args);
NTSTATUS EnumVidPnCofuncModality(AdapterContext* adapter, const DXGKARG_ENUMVIDPNCOFUNCMODALITY* args,
                                 NTSTATUS (*callback)(AdapterContext*, CofuncPathContext*, CofuncRecord*),
                                 uint32_t flags);
void ZtgmAnalyseVidPnTopology(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, uint32_t* samm, uint32_t* multiPath,
                              uint32_t* onlySource1, uint32_t* devices, uint32_t* firstDevice, uint32_t* secondDevice,
                              TopologySummary* summary);
NTSTATUS ZtgmCollectPathModes(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, PathModeInfo* paths, uint32_t* count);
NTSTATUS ZtgmCofuncPathCallback(AdapterContext* adapter, CofuncPathContext* context, CofuncRecord* record);
NTSTATUS ZtgmGetViewModeList(AdapterContext* adapter, uint32_t view, ZtMode** modes, uint32_t* count);
NTSTATUS ZtgmAddSourceModesForDepths(AdapterContext* adapter, D3DKMDT_HVIDPNSOURCEMODESET set,
                                     const DXGK_VIDPNSOURCEMODESET_INTERFACE* si, const ZtMode* mode,
                                     uint32_t pathCount, CofuncRecord* record, uint32_t checkBandwidth);
// A new target mode set for the target of every mode of the device's mode
// list, assigned to the VidPN.
NTSTATUS PopulateTargetModeSet(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                               uint32_t target, uint32_t device);
