// How the driver maps the graphics kernel's video present network onto its
// own records: surface formats of the colour-depth bits, source and target
// modes made from mode records, the paths the VidPN DDIs add, the pinned
// modes they read, and DxgkDdiIsSupportedVidPn.
#pragma once

#include <dxgk/dxgk_vidpn.h>

#include "mode_records.h"

struct AdapterContext;
struct DeviceContext;

// A colour-depth bit of a mode record as a surface format: bits per pixel,
// D3DDDIFORMAT and pixel access mode; false (all three 0) for a bit the
// table does not have. The inverse gives 32 bits and bit 0x01 for an
// unknown format.
bool ZtgmColorDepthBitToFormat(uint32_t bit, uint32_t* bitsPerPixel, D3DDDIFORMAT* format, uint32_t* accessMode);
void ZtgmFormatToColorDepthBit(D3DDDIFORMAT format, uint32_t* bitsPerPixel, uint32_t* bit);

NTSTATUS IsSupportedVidPn(const HANDLE hAdapter, DXGKARG_ISSUPPORTEDVIDPN* args);

NTSTATUS ZtgmAddPresentPath(D3DKMDT_HVIDPNTOPOLOGY topology, const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t source,
                            uint32_t target, D3DKMDT_VIDPN_PRESENT_PATH_IMPORTANCE importance,
                            const D3DKMDT_VIDPN_PRESENT_PATH_TRANSFORMATION* transformation,
                            const DeviceContext* targetContext);
void ZtgmRemoveTargetPath(AdapterContext* adapter, D3DKMDT_HVIDPNTOPOLOGY topology,
                          const DXGK_VIDPNTOPOLOGY_INTERFACE* ti, uint32_t source, uint32_t target);
NTSTATUS ZtgmAddSourceMode(D3DKMDT_HVIDPNSOURCEMODESET set, const DXGK_VIDPNSOURCEMODESET_INTERFACE* si,
                           const D3DKMDT_GRAPHICS_RENDERING_FORMAT* format, uint32_t* outModeId, uint32_t modeId);
NTSTATUS ZtgmAddTargetMode(D3DKMDT_HVIDPNTARGETMODESET set, const DXGK_VIDPNTARGETMODESET_INTERFACE* ti,
                           const D3DKMDT_VIDEO_SIGNAL_INFO* signal, uint32_t* outModeId, uint32_t modeId,
                           D3DKMDT_MODE_PREFERENCE preference);
void ZtgmModeToSourceFormat(AdapterContext* adapter, D3DKMDT_GRAPHICS_RENDERING_FORMAT* format, const ZtMode* mode);
void ZtgmModeToTargetSignal(AdapterContext* adapter, D3DKMDT_VIDEO_SIGNAL_INFO* signal, const ZtMode* mode,
                            uint32_t device);
NTSTATUS ZtgmGetPinnedSourceMode(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                 uint32_t source, D3DKMDT_GRAPHICS_RENDERING_FORMAT* format);
NTSTATUS ZtgmGetPinnedTargetMode(AdapterContext* adapter, D3DKMDT_HVIDPN vidPn, const DXGK_VIDPN_INTERFACE* vi,
                                 uint32_t target, D3DKMDT_VIDEO_SIGNAL_INFO* signal);
uint32_t ZtgmGetTvVideoStandard(AdapterContext* adapter, uint32_t device);
uint64_t ZtgmRoundDown(AdapterContext* adapter, uint64_t value, uint64_t divisor);
uint32_t ZtgmNormalizeRefreshRate(AdapterContext* adapter, const ZtModeList* list, uint32_t rate, uint32_t interlaced);
// After a mode set on a linked set of adapters: every adapter of the set but
// the lead turns off the outputs lit on its two display controllers.
ULONG ZtgmTurnOffChainedAdapterDevices(AdapterContext* adapter);
