// The small VidPN DDIs: the gamma ramp of an active path and the VidPN
// hardware capabilities; the float conversions of the DXGI gamma ramp.
#pragma once

#include <cstdint>

#include <dxgk/dxgk_vidpn.h>

// The half-precision bits of a 32-bit float, the mantissa truncated (the
// low 16 bits of the result).
uint32_t ZtgmFloatToHalf(const float* value);
// 0 at or below 0, 255 at or above 1, else value x 255 truncated.
uint8_t ZtgmUnitFloatToByte(float value);
NTSTATUS ZtgUpdateActiveVidPnPresentPath(const HANDLE hAdapter, const DXGKARG_UPDATEACTIVEVIDPNPRESENTPATH* args);
NTSTATUS ZtgQueryVidPnHWCapability(const HANDLE hAdapter, DXGKARG_QUERYVIDPNHWCAPABILITY* args);
