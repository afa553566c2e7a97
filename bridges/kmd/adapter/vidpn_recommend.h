// DxgkDdiRecommendFunctionalVidPn: a complete functional VidPN for a
// display-switch hot key or a request of the control utility, and the
// strategies that fill it.
#pragma once

#include <dxgk/dxgk_vidpn.h>

#include "mode_records.h"
#include "view_info.h"

struct AdapterContext;

// The multi-function sub-codes the recommendation answers.
constexpr uint32_t kRecommendSwitchDevices = 2, kRecommendClone = 16, kRecommendReapply = 35,
                   kRecommendCancel = 66, kRecommendSetExpand = 141, kRecommendCancelToo = 166,
                   kRecommendReapplyHotkey = 173, kRecommendSwitchByIds = 177, kRecommendInvalidVidPn = 185,
                   kRecommendSwitchDevicesEx = 200, kRecommendTopology = 206, kRecommendSetMode = 320;

NTSTATUS ZtgRecommendFunctionalVidPn(const HANDLE hAdapter, const DXGKARG_RECOMMENDFUNCTIONALVIDPN* args);
NTSTATUS ZtgmRecommendVidPnForDevices(AdapterContext* adapter, uint32_t primary, uint32_t secondary,
                                      uint32_t primaryView, uint32_t secondaryView, uint32_t displayType,
                                      D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                      D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti);
NTSTATUS ZtgmRecommendCloneVidPn(AdapterContext* adapter, uint32_t cloneMode, D3DKMDT_HVIDPN vidPn,
                                 const DXGK_VIDPN_INTERFACE* vi, D3DKMDT_HVIDPNTOPOLOGY topology,
                                 const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t primary, uint32_t secondary);
NTSTATUS RecommendFunctionalVidPnbyPathWithViewInfo(AdapterContext* adapter, ViewInfo* views, D3DKMDT_HVIDPN vidPn,
                                                    const DXGK_VIDPN_INTERFACE* vi, D3DKMDT_HVIDPNTOPOLOGY topology,
                                                    const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t source,
                                                    const D3DKMDT_GRAPHICS_RENDERING_FORMAT* sourceFormat,
                                                    uint32_t target, const ZtMode* viewMode);
// A mode for the view's lit devices: the utility's 39-word description
// (request kind 11: refresh x 100 from a timing; 2: refresh in hertz and the
// utility's rotation code). The other view keeps its mode.
NTSTATUS ZtgmRecommendVidPnForMode(AdapterContext* adapter, uint32_t activeDevices, uint32_t view,
                                   const uint32_t* description, uint32_t requestKind, D3DKMDT_HVIDPN vidPn,
                                   const DXGK_VIDPN_INTERFACE* vi, D3DKMDT_HVIDPNTOPOLOGY topology,
                                   const DXGK_VIDPNTOPOLOGY_INTERFACE* ti);
// An explicit topology: the modes of its first two paths and the devices of
// each view (at most two).
struct TopologyRequest {
  ZtMode modes[2];
  uint32_t devices[kViewCount][2];
};
NTSTATUS ZtgmParseTopologyRequest(const uint8_t* request, uint32_t length, TopologyRequest* out);
NTSTATUS ZtgmRecommendVidPnFromTopology(AdapterContext* adapter, const uint8_t* request, uint32_t length,
                                        D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                        D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti);
