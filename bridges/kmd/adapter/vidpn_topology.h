// The topology the driver recommends when the operating system has none
// stored, and the path builder it shares with the functional VidPN.
#pragma once

#include <dxgk/dxgk_vidpn.h>

#include "view_info.h"

struct AdapterContext;

// Adds a path from source 0 or 1 to the target with the recommended scaling
// and every rotation offered; a path the target had is removed first.
NTSTATUS ZtgmAddPathWithScaling(AdapterContext* adapter, ViewInfo* views, D3DKMDT_HVIDPNTOPOLOGY topology,
                                const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t source, uint32_t target,
                                const D3DKMDT_2DREGION* sourceSize, const D3DKMDT_VIDEO_SIGNAL_INFO* targetSignal,
                                BOOLEAN identity, uint32_t rotation);
NTSTATUS ZtgRecommendVidPnTopology(const HANDLE hAdapter, const DXGKARG_RECOMMENDVIDPNTOPOLOGY* args);
