// The TV and HDTV settings: the encoder's video-BIOS calls, the picture
// settings and their registry values, the standard and HDTV-format codes
// of the utility, the configuration sent to the encoder, and the TV
// requests of the private IOCTL dispatcher.
#pragma once

#include <cstdint>

#include <dxgk/dxgkrnl.h>

struct AdapterContext;
struct DeviceContext;
struct TvDeviceSettings;

TvDeviceSettings* ZtgmTvSettingsOf(AdapterContext* adapter, const DeviceContext* context);
// The output's packed current resolution (width << 16 | height); 0 when no view shows it.
uint32_t ZtgmTvDeviceResolution(AdapterContext* adapter, const DeviceContext* context);

// ---------------------------------------------------------------- encoder calls (status 0 success)
ULONG ZtgmBIOSSetTvConfiguration_OLM(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmBIOSGetTvConfiguration_OLM(AdapterContext* adapter);
ULONG ZtgmBiosQueryTvStandardSupport(AdapterContext* adapter, uint32_t deviceBit);
uint32_t ZtgmBiosGetOrDefaultTvControlValue(AdapterContext* adapter, uint32_t code, uint32_t op, uint32_t* out);
uint32_t ZtgmBiosSetTvControlValue(AdapterContext* adapter, uint32_t code, uint32_t value);
uint32_t ZtgmBiosGetOrDefaultTvFFilter(AdapterContext* adapter, uint32_t op);
uint32_t ZtgmBiosSetTvFFilter(AdapterContext* adapter);
uint32_t ZtgmBiosGetOrDefaultTvSharpness(AdapterContext* adapter, uint32_t op);
uint32_t ZtgmBiosSetTvSharpness(AdapterContext* adapter);
uint32_t ZtgmBIOSGetOrDefaultTvContraction_OLM(AdapterContext* adapter, uint32_t op, uint32_t deviceIndex);
uint32_t ZtgmBIOSGetOrDefaultTvContractionStatus_OLM(AdapterContext* adapter, uint32_t op);
uint32_t ZtgmBiosGetTvContractionMaxRange(AdapterContext* adapter, DeviceContext* context, uint32_t* x, uint32_t* y);
uint32_t ZtgmBIOSSetTvContraction_OLM(AdapterContext* adapter);
uint32_t ZtgmBiosSetTvChroma(AdapterContext* adapter, uint32_t chromaOn);
uint32_t ZtgmBiosSetTvLuma(AdapterContext* adapter, uint32_t lumaOn);
// Positions through the library: (current X << 8) | current Y.
uint32_t ZtgmGetTvPositionCurrent(AdapterContext* adapter);
uint32_t ZtgmGetHdtvPositionCurrent(AdapterContext* adapter);
void ZtgmSetTvPosition(AdapterContext* adapter);
void ZtgmSetHDTVPosition(AdapterContext* adapter);
uint32_t ZtgmUpdateTvPositionRange(AdapterContext* adapter, uint32_t deviceIndex);

// ---------------------------------------------------------------- picture settings
// Value names of 50 wide characters: appended to what the buffer holds.
BOOLEAN ZtgmBuildTvSettingValueName(AdapterContext* adapter, DeviceContext* context, PWSTR name);
BOOLEAN ZtgmBuildTvViewValueName(AdapterContext* adapter, DeviceContext* context, PWSTR name);
uint32_t ZtgmGetOrDefaultTvControlValue(AdapterContext* adapter, DeviceContext* context, uint32_t code, uint32_t op,
                                        uint32_t* value);
uint32_t ZtgmSetTvControlValue(AdapterContext* adapter, DeviceContext* context, uint32_t code, uint32_t value);
uint32_t ZtgmRestoreTvControlValue(AdapterContext* adapter, DeviceContext* context, uint32_t code);
uint32_t ZtgmGetOrDefaultTvSharpness(AdapterContext* adapter, uint32_t op);
uint32_t ZtgmSetTvSharpness(AdapterContext* adapter);
uint32_t ZtgmGetOrDefaultTvFFilter(AdapterContext* adapter, uint32_t op);
uint32_t ZtgmSetTvFFilter(AdapterContext* adapter);
uint32_t ZtgmGetOrDefaultTvAperture(AdapterContext* adapter);
uint32_t ZtgmSetTvAperture(AdapterContext* adapter);
uint32_t ZtgmGetTvContractionMaxRange(AdapterContext* adapter, uint32_t* x, uint32_t* y, DeviceContext* context);
uint32_t ZtgmGetOrDefaultTvAFFilter(AdapterContext* adapter, uint32_t* out);

// ---------------------------------------------------------------- contraction and position
// Status 0 success; the registry's or the encoder's status otherwise.
uint32_t ZtGetTvContractionStatus(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmSetContractionStatus(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmDefaultContractionStatus(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmRestoreContractionStatus(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmGetContraction(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmSetContraction(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmDefaultContraction(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmRestoreContraction(AdapterContext* adapter, DeviceContext* context);
// 1 when a stored position lay outside the range and the defaults replaced it.
uint32_t ZtgmGetPosition(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmSetPosition(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmDefaultPosition(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmRestorePosition(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmSetPositionFromRequest(AdapterContext* adapter, const uint32_t* request, DeviceContext* context);
// The two scale factors (x 1000) of a device for the utility's TV-format
// page; false when the device has no shrink steps or its view no size.
BOOLEAN ZtgmGetShrinkScaleFactors(AdapterContext* adapter, uint32_t device, uint32_t format, uint32_t factors[2]);
// After a mode set: contraction, position and picture controls again.
void ZtgmRestoreTvSettings(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmRestoreTvGeometry(AdapterContext* adapter);

// ---------------------------------------------------------------- technology and configuration
uint32_t ZtgmSetTvStandardCode(AdapterContext* adapter, uint32_t utilityWord);
uint32_t ZtgmGetTvStandardCode(AdapterContext* adapter);
uint32_t ZtgmHdtvFormatsToUtilityBits(AdapterContext* adapter, uint32_t formatBits);
uint32_t ZtgmGetTvOutputResolution(AdapterContext* adapter, uint32_t deviceBit, uint32_t width, uint32_t height);
uint32_t ZtgmGetHdtvResolution(AdapterContext* adapter, uint32_t format);
BOOLEAN ZtgmIsHdtvInterlaced(AdapterContext* adapter, uint32_t format);
uint32_t ZtgmGetHdtvRefreshRate(AdapterContext* adapter, uint32_t format);
uint32_t ZtgmSetTechnologyToRegistry(AdapterContext* adapter, DeviceContext* context);
uint32_t ZtgmSetConfiguration(AdapterContext* adapter, DeviceContext* context);
// Reads the TV or HDTV technology and signal from the registry, else from
// the encoder; an HDMI sink's auto mode, format, interlace word, signal and
// HDMI settings: 0 without a device, else 1.
uint32_t ZtgmInitTvTechnology(AdapterContext* adapter, DeviceContext* context);

// ---------------------------------------------------------------- TV requests
// The TV and HDTV private IOCTLs; the miniport status, *information the
// bytes returned.
uint32_t ZtStartIO(AdapterContext* adapter, PVIDEO_REQUEST_PACKET packet, uint32_t view, uint32_t* information);
uint32_t ZtgmGetTvFeatureSupport(AdapterContext* adapter, uint32_t deviceBit);
// The VIDEOPARAMETERS request's get (command 1) and set (command 2) on the
// 356-byte structure whose GUID the dispatcher has checked.
uint32_t ZtgmTvGetVideoParameters(AdapterContext* adapter, uint32_t view, void* input, void* output);
uint32_t ZtgmTV_SetVideoParameters_OLM(AdapterContext* adapter, uint32_t view, void* input, void* output);
