// Span stages of the general path: unpack to the working form (one float per
// component), component layout and clamps, and pack back to a target type.
// Every stage converts transfer->spanPixels pixels from in to out, reads the
// transfer and the context's tables, changes neither, keeps no state and
// never allocates. A span pixel count of 0 or less writes nothing.
#pragma once

#include <cstdint>

#include "pixel/pixel_transfer.h"

namespace zticd {

#define PX_STAGE(name) void name(GlContext* gc, PixelTransfer* t, const void* in, void* out)

// Byte order and picking (raw source bytes).
PX_STAGE(pxSwapBytes2);
PX_STAGE(pxSwapBytes4);
PX_STAGE(pxSwapBytes2Picked);
PX_STAGE(pxSwapBytes4Picked);
PX_STAGE(pxPickGroups2);
PX_STAGE(pxPickGroups4);

// Normalised plain types.
PX_STAGE(pxUnpackUbyte);
PX_STAGE(pxUnpackByte);
PX_STAGE(pxUnpackUshort);
PX_STAGE(pxUnpackShort);
PX_STAGE(pxUnpackUint);
PX_STAGE(pxUnpackInt);
// Plain types kept as numbers.
PX_STAGE(pxUnpackUbyteRaw);
PX_STAGE(pxUnpackByteRaw);
PX_STAGE(pxUnpackUshortRaw);
PX_STAGE(pxUnpackShortRaw);
PX_STAGE(pxUnpackUintRaw);
PX_STAGE(pxUnpackIntRaw);
PX_STAGE(pxUnpackUintRawNoTransfer);
// Packed types.
PX_STAGE(pxUnpack332);
PX_STAGE(pxUnpack233Rev);
PX_STAGE(pxUnpack565);
PX_STAGE(pxUnpack565Rev);
PX_STAGE(pxUnpack4444);
PX_STAGE(pxUnpack4444Rev);
PX_STAGE(pxUnpack5551);
PX_STAGE(pxUnpack1555Rev);
PX_STAGE(pxUnpack8888);
PX_STAGE(pxUnpack8888Rev);
PX_STAGE(pxUnpack1010102);
PX_STAGE(pxUnpack2101010Rev);
PX_STAGE(pxUnpackLuminance4Alpha4);
// Depth and stencil types.
PX_STAGE(pxUnpackUint248);
PX_STAGE(pxUnpackFloat32Uint248Rev);
PX_STAGE(pxUnpackUint32Unorm);
PX_STAGE(pxUnpackUintDepth24High);
// Float-encoded types.
PX_STAGE(pxUnpackHalf);
PX_STAGE(pxUnpack10F11F11FRev);
PX_STAGE(pxUnpack5999Rev);

// Expansion to RGBA.
PX_STAGE(pxExpandRed);
PX_STAGE(pxExpandGreen);
PX_STAGE(pxExpandBlue);
PX_STAGE(pxExpandAlpha);
PX_STAGE(pxExpandRg);
PX_STAGE(pxExpandRgb);
PX_STAGE(pxExpandBgr);
PX_STAGE(pxExpandLuminance);
PX_STAGE(pxExpandLuminanceAlpha);
PX_STAGE(pxExpandIntensity);
PX_STAGE(pxZeroAlpha);
PX_STAGE(pxKeepRedOnly);
PX_STAGE(pxKeepRedAlpha);
// Swizzles, both directions.
PX_STAGE(pxReverseRgba);
PX_STAGE(pxSwapRedBlue);
// Base-format forcing of texture uploads.
PX_STAGE(pxForceBaseRgb);
PX_STAGE(pxForceBaseAlpha);
PX_STAGE(pxForceBaseLuminance);
PX_STAGE(pxForceBaseLuminanceAlpha);
PX_STAGE(pxForceBaseIntensity);
// Selection of the target's components.
PX_STAGE(pxSelectRed);
PX_STAGE(pxSelectGreen);
PX_STAGE(pxSelectBlue);
PX_STAGE(pxSelectAlpha);
PX_STAGE(pxSelectRg);
PX_STAGE(pxSelectRgb);
PX_STAGE(pxSelectBgr);
PX_STAGE(pxSelectRedAlpha);
PX_STAGE(pxLuminanceFromRgbAverage);
PX_STAGE(pxLuminanceAlphaFromRgbAverage);
PX_STAGE(pxSelectDepthOfPair);
PX_STAGE(pxSelectStencilOfPair);
// Clamps.
PX_STAGE(pxClampUnitSource);
PX_STAGE(pxClampUnit);
PX_STAGE(pxClampSignedUnit);
// True when a scale is not 1 or a bias not 0 (a NaN counts as different).
bool pxScaleBiasNotIdentity(const float* scale4, const float* bias4);

// Normalised plain types.
PX_STAGE(pxPackUbyte);
PX_STAGE(pxPackByte);
PX_STAGE(pxPackUshort);
PX_STAGE(pxPackShort);
PX_STAGE(pxPackUint);
PX_STAGE(pxPackInt);
// Plain types from numbers.
PX_STAGE(pxPackUbyteRaw);
PX_STAGE(pxPackByteIndex);
PX_STAGE(pxPackUshortRaw);
PX_STAGE(pxPackShortIndex);
PX_STAGE(pxPackUintRaw);
PX_STAGE(pxPackIntIndex);
PX_STAGE(pxPackBytesRawNoTransfer);
PX_STAGE(pxPackShortsRawNoTransfer);
PX_STAGE(pxPackUintRawNoTransfer);
PX_STAGE(pxPackIntRawNoTransfer);
// Packed types.
PX_STAGE(pxPack332);
PX_STAGE(pxPack233Rev);
PX_STAGE(pxPack565);
PX_STAGE(pxPack565Rev);
PX_STAGE(pxPack4444);
PX_STAGE(pxPack4444Rev);
PX_STAGE(pxPack5551);
PX_STAGE(pxPack1555Rev);
PX_STAGE(pxPack8888);
PX_STAGE(pxPack8888Rev);
PX_STAGE(pxPack1010102);
PX_STAGE(pxPack2101010Rev);
PX_STAGE(pxPackLuminance4Alpha4);
// Depth and stencil types.
PX_STAGE(pxPackUint248);
PX_STAGE(pxPackDepth24High);
PX_STAGE(pxPackDepth24HighOverStencil);
PX_STAGE(pxPackUint32Unorm);
PX_STAGE(pxPackUint32UnormFromDepthStencil);
PX_STAGE(pxPackFloat32Uint248Rev);
// Float-encoded types.
PX_STAGE(pxPackHalf);
PX_STAGE(pxPack10F11F11FRev);
PX_STAGE(pxPack5999Rev);
// Pack-side byte swapping and GL_BITMAP targets.
PX_STAGE(pxSwapBytes2Pack);
PX_STAGE(pxSwapBytes4Pack);
PX_STAGE(pxPackBitmap);

#undef PX_STAGE

}  // namespace zticd
