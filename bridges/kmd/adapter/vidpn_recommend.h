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
