// Span stages of block-compressed rows: a row of blocks decoded into a band
// of four texel rows and encoded back, the gathering of four source rows
// into one band and the scattering of a band over four target rows, and the
// byte conversions between a band of texels and the working form.
#pragma once

#include "pixel/pixel_transfer.h"

namespace zticd {

#define PX_STAGE(name) void name(GlContext* gc, PixelTransfer* t, const void* in, void* out)
PX_STAGE(pxDecodeDxt1RgbRows);
PX_STAGE(pxDecodeDxt1RgbaRows);
PX_STAGE(pxDecodeDxt3Rows);
PX_STAGE(pxDecodeDxt5Rows);
PX_STAGE(pxDecodeOneChannelRows);
PX_STAGE(pxDecodeSignedOneChannelRows);
PX_STAGE(pxDecodeTwoChannelRows);
PX_STAGE(pxDecodeSignedTwoChannelRows);
PX_STAGE(pxEncodeDxt1RgbRows);
PX_STAGE(pxEncodeDxt1RgbaRows);
PX_STAGE(pxEncodeDxt3Rows);
PX_STAGE(pxEncodeDxt5Rows);
PX_STAGE(pxEncodeOneChannelRows);
PX_STAGE(pxEncodeSignedOneChannelRows);
PX_STAGE(pxEncodeTwoChannelRows);
PX_STAGE(pxEncodeSignedTwoChannelRows);
PX_STAGE(pxGatherFourRows);
PX_STAGE(pxScatterFourRows);
PX_STAGE(pxUnpackDxtBytes);
PX_STAGE(pxUnpackLatcBytes);
PX_STAGE(pxUnpackSignedLatcBytes);
PX_STAGE(pxUnpackRgtcBytes);
PX_STAGE(pxUnpackSignedRgtcBytes);
PX_STAGE(pxPackDxtBytes);
PX_STAGE(pxPackOneChannelBytes);
PX_STAGE(pxPackSignedOneChannelBytes);
PX_STAGE(pxPackTwoChannelBytes);
PX_STAGE(pxPackSignedTwoChannelBytes);
#undef PX_STAGE

}  // namespace zticd
