// Scaling and rotation choices of a path: which scalings a device can show
// a source size with, the one recommended, the centre/expand word that
// records the choice, and the rotation routines of the present path.
#pragma once

#include <dxgk/dxgk_vidpn.h>

#include "display_bandwidth.h"
#include "mode_records.h"

struct AdapterContext;

BOOLEAN ZtgmSupportsAspectScaling(AdapterContext* adapter, const ZtModeList* viewList, uint32_t width,
                                  uint32_t height, uint32_t refresh, uint32_t device, uint32_t samm, uint32_t multiPath);
BOOLEAN ZtgmSupportsFullScaling(AdapterContext* adapter, const ZtModeList* viewList, uint32_t width, uint32_t height,
                                uint32_t refresh, uint32_t device, uint32_t samm, uint32_t multiPath);
BOOLEAN ZtgmSupportsCentering(AdapterContext* adapter, const ZtModeList* viewList, uint32_t width, uint32_t height,
                              uint32_t refresh, uint32_t device, uint32_t samm, uint32_t multiPath);
BOOLEAN ZtgmChooseCenterExpandMode(AdapterContext* adapter, const ZtModeList* viewList, uint32_t width,
                                   uint32_t height, uint32_t refresh, uint32_t device, uint32_t samm,
                                   uint32_t multiPath);
// The scalings offered for a path whose scaling is not pinned (support bits).
uint32_t ZtgmComputePathScalingSupport(AdapterContext* adapter, const D3DKMDT_VIDPN_PRESENT_PATH* path,
                                       const PathModeInfo* modes);
// The scaling recommended for a new path and the support offered with it.
void ZtgmRecommendPathScaling(AdapterContext* adapter, uint32_t device, const D3DKMDT_2DREGION* source,
                              const D3DKMDT_VIDEO_SIGNAL_INFO* target, BOOLEAN identity,
                              D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION* out);
ULONG ZtgmIsResolutionInDeviceModeList(AdapterContext* adapter, uint32_t device, uint32_t width, uint32_t height);
// After a mode set: each display controller's scaler state (0 none, 1, 2,
// 4 or 0x80000001) from its device's committed source and target sizes,
// and the source and target sizes (width << 16 | height) of the view's
// devices that the controllers' states call for.
void ZtgmComputeIgaScalerStates(AdapterContext* adapter);
void ZtgmSetDeviceScalingSizes(AdapterContext* adapter, uint32_t view, uint32_t devices);
uint32_t ZtgmUtilityRotationToPath(AdapterContext* adapter, uint32_t code);
