// DxgkDdiCommitVidPn and DxgkDdiSetVidPnSourceVisibility: a functional
// VidPN becomes the displayed configuration, one source at a time.
#pragma once

#include <dxgk/dxgk_vidpn.h>

#include "mode_records.h"
#include "view_info.h"

struct AdapterContext;

// A 96-byte VidPnModeRequest, by word.
constexpr uint32_t kRequestBpp = 0, kRequestDepthBit = 1, kRequestWidth = 2, kRequestHeight = 3, kRequestScan = 4,
                   kRequestRefresh = 5, kRequestRotation = 6, kRequestView = 7, kRequestSource = 9,
                   kRequestPath0 = 10, kRequestPath1 = 17;
// Within a path entry: device, size key, refresh, scan flags, centre/expand word (at +5).
constexpr uint32_t kPathDevice = 0, kPathSize = 1, kPathRefresh = 2, kPathScan = 3, kPathCenterExpand = 5;

NTSTATUS CommitVidPn(const HANDLE hAdapter, const DXGKARG_COMMITVIDPN* args);
// formerChannelDevice: in channel mode, the output the source drove before
// this commit (switched off when the source has no path left).
NTSTATUS CommitVidPnPresentPath(AdapterContext* adapter, uint32_t source, DXGKARG_COMMITVIDPN args,
                                uint32_t formerChannelDevice);
NTSTATUS GetVideoModeInfoFromPresentPathInfo(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, uint32_t source,
                                             uint32_t view, uint32_t pathIndex, uint32_t* target, uint32_t* request,
                                             uint32_t samm, uint32_t multiPath);
int32_t ZtgmVidPnSetMode(AdapterContext* adapter, uint32_t source, uint32_t view, uint32_t* request);
NTSTATUS ZtgSetVidPnSourceVisibility(const HANDLE hAdapter, const DXGKARG_SETVIDPNSOURCEVISIBILITY* args);
BOOLEAN ZtgmRemoveDeviceFromIga(AdapterContext* adapter, uint32_t device);
NTSTATUS ZtgmPathModeToTargetInfo(const uint32_t* request, ZtMode* out);
