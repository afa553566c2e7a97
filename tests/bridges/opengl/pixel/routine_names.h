// The names of the pixel path's routines, so tests can state a built
// routine list as the literal names in order.
#pragma once

#include <string>
#include <vector>

#include "pixel/framebuffer_stages.h"
#include "pixel/imaging.h"
#include "pixel/pixel_pipeline.h"
#include "pixel/span_stages.h"
#include "pixel/framebuffer_access.h"
#include "pixel/transfer_summary.h"

namespace zticd {

// Turns the function pointers of a built transfer into readable names, so a test can compare a
// whole routine list with literal strings and a mismatch prints names instead of addresses. A
// table pairs each listed routine's address with its spelling, pxRoutineName searches that table
// for one address, and pxRoutineList applies the search to a transfer's fetch, stages and store in
// running order. Nothing here calls a routine or changes the transfer.
struct PxRoutineName {
  // Fetches, stages and stores have different signatures, so the address is held without its type
  // to let one table cover them all. It serves only for comparison; calling through it would first
  // need a cast back to the exact function type.
  const void* fn;
  const char* name;
};

// The argument is used twice, as an address and as text, so the two cannot drift apart:
// N(pxPack565) gives the address of pxPack565 and the string "pxPack565". Renaming a routine
// without changing its entry stops the build. The macro is undefined right after the table because
// so short a name would otherwise rewrite later code in any file that includes this header.
#define N(f) {reinterpret_cast<const void*>(f), #f}
// Being inline, the table is one object shared by all test files that include the header. Taking
// an address needs a definition, so a test program that uses the table has to link all the
// routines listed, not just those it runs. The order of entries has no meaning for the pipeline. A
// new routine has to be added by hand: leaving it out still compiles and shows up only as
// "unknown" in a list.
inline const PxRoutineName kPxRoutineNames[] = {
    N(pxSwapBytes2), N(pxSwapBytes4), N(pxSwapBytes2Picked), N(pxSwapBytes4Picked), N(pxPickGroups2),
    N(pxPickGroups4), N(pxUnpackUbyte), N(pxUnpackByte), N(pxUnpackUshort), N(pxUnpackShort), N(pxUnpackUint),
    N(pxUnpackInt), N(pxUnpackUbyteRaw), N(pxUnpackByteRaw), N(pxUnpackUshortRaw), N(pxUnpackShortRaw),
    N(pxUnpackUintRaw), N(pxUnpackIntRaw), N(pxUnpackUintRawNoTransfer), N(pxUnpack332), N(pxUnpack233Rev),
    N(pxUnpack565), N(pxUnpack565Rev), N(pxUnpack4444), N(pxUnpack4444Rev), N(pxUnpack5551), N(pxUnpack1555Rev),
    N(pxUnpack8888), N(pxUnpack8888Rev), N(pxUnpack1010102), N(pxUnpack2101010Rev), N(pxUnpackLuminance4Alpha4),
    N(pxUnpackUint248), N(pxUnpackFloat32Uint248Rev), N(pxUnpackUint32Unorm), N(pxUnpackUintDepth24High),
    N(pxUnpackHalf), N(pxUnpack10F11F11FRev), N(pxUnpack5999Rev), N(pxExpandRed), N(pxExpandGreen),
    N(pxExpandBlue), N(pxExpandAlpha), N(pxExpandRg), N(pxExpandRgb), N(pxExpandBgr), N(pxExpandLuminance),
    N(pxExpandLuminanceAlpha), N(pxExpandIntensity), N(pxZeroAlpha), N(pxKeepRedOnly), N(pxKeepRedAlpha),
    N(pxReverseRgba), N(pxSwapRedBlue), N(pxForceBaseRgb), N(pxForceBaseAlpha), N(pxForceBaseLuminance),
    N(pxForceBaseLuminanceAlpha), N(pxForceBaseIntensity), N(pxSelectRed), N(pxSelectGreen), N(pxSelectBlue),
    N(pxSelectAlpha), N(pxSelectRg), N(pxSelectRgb), N(pxSelectBgr), N(pxSelectRedAlpha),
    N(pxLuminanceFromRgbAverage), N(pxLuminanceAlphaFromRgbAverage), N(pxSelectDepthOfPair), N(pxSelectStencilOfPair), N(pxClampUnitSource), N(pxClampUnit),
    N(pxClampSignedUnit), N(pxPackUbyte), N(pxPackByte), N(pxPackUshort), N(pxPackShort), N(pxPackUint),
    N(pxPackInt), N(pxPackUbyteRaw), N(pxPackByteIndex), N(pxPackUshortRaw), N(pxPackShortIndex),
    N(pxPackUintRaw), N(pxPackIntIndex), N(pxPackBytesRawNoTransfer), N(pxPackShortsRawNoTransfer),
    N(pxPackUintRawNoTransfer), N(pxPackIntRawNoTransfer), N(pxPack332), N(pxPack233Rev), N(pxPack565),
    N(pxPack565Rev), N(pxPack4444), N(pxPack4444Rev), N(pxPack5551), N(pxPack1555Rev), N(pxPack8888),
    N(pxPack8888Rev), N(pxPack1010102), N(pxPack2101010Rev), N(pxPackLuminance4Alpha4), N(pxPackUint248),
    N(pxPackDepth24High), N(pxPackDepth24HighOverStencil), N(pxPackUint32Unorm), N(pxPackUint32UnormFromDepthStencil),
    N(pxPackFloat32Uint248Rev), N(pxPackHalf), N(pxPack10F11F11FRev), N(pxPack5999Rev), N(pxSwapBytes2Pack),
    N(pxSwapBytes4Pack), N(pxPackBitmap), N(pxColorMatrixStage), N(pxColorMatrixScaleBiasStage),
    N(pxPostMatrixScaleBiasStage), N(pxPostConvScaleBiasStage), N(pxLookupRgba), N(pxLookupAbgr),
    N(pxLookupBgra), N(pxLookupRed), N(pxLookupGreen), N(pxLookupRg), N(pxLookupBlue), N(pxLookupAlpha),
    N(pxLookupRgb), N(pxLookupBgr), N(pxLookupLuminance), N(pxLookupLuminanceAlpha), N(pxLookupDepth),
    N(pxLookupStencil), N(pxLookupDepthOfPair), N(pxLookupStencilOfPair), N(pxLookupDepthStencil),
    N(pxLookupColorIndex), N(pxUnpackBitmap), N(pxUnpackBitmapPicked), N(pxPickBytes), N(pxPickRgb8),
    N(pxPickRgba8), N(pxBytesLuminanceFromRgba8), N(pxBytesLuminanceAlphaFromRgba8),
    N(pxBytesIntensityFromRgba8), N(pxBytesRgbFromRgba8), N(pxBytesAlphaFromRgba8),
    N(pxBytesLuminanceFromBgra8), N(pxBytesLuminanceAlphaFromBgra8), N(pxBytesIntensityFromBgra8),
    N(pxBytesLuminanceFromRgb8), N(pxBytesLuminanceFromBgr8), N(pxBytesRgbFromArgb8), N(pxBytesAlphaFromArgb8),
    N(pxBytesLuminanceFromArgb8), N(pxBytesLuminanceAlphaFromArgb8), N(pxBytesIntensityFromArgb8),
    N(pxBytesLuminanceFromArgb8Rev), N(pxBytesLuminanceAlphaFromArgb8Rev), N(pxBytesIntensityFromArgb8Rev),
    N(pxBytesRedFromRgba8), N(pxBytesRgbFromRgba8Drop), N(pxBytesBgrFromRgb8), N(pxBytesRgbxFromRgb8),
    N(pxBytesBgrxFromRgb8), N(pxBytesBgraFromRgba8), N(pxBytesRgbaFromArgb8), N(pxBytesBgraFromArgb8),
    N(pxBytesRgbaFromRgba16), N(pxBytesBgraFromRgba16), N(pxBytesRgbxFromRgb16), N(pxBytesBgrxFromRgb16),
    N(pxBytes565FromRgb8), N(pxBytes565FromBgr8), N(pxBytes1555FromRgba8), N(pxBytes1555FromBgra8),
    N(pxBytes4444FromRgba8), N(pxBytes4444FromBgra8), N(pxCopySpan), N(pxScaleLuminance16),
    N(pxScaleLuminance8), N(pxScaleLuminance16To8), N(pxScaleLuminance8To16), N(pxDrawSpanRgb8),
    N(pxDrawSpanRgb8Zoom), N(pxDrawSpanRgba8), N(pxDrawSpanRgba8Zoom), N(pxDrawSpanIndex8),
    N(pxDrawSpanIndex8Zoom), N(pxDrawSpanDepth), N(pxDrawSpanDepthZoom), N(pxWriteSpanRgba),
    N(pxWriteSpanRgbaZoom), N(pxWriteSpanDepth), N(pxWriteSpanDepthZoom), N(pxWriteSpanStencil),
    N(pxWriteSpanStencilZoom), N(pxWriteSpanDepthStencil), N(pxWriteSpanDepthStencilZoom), N(pxStoreSpanBgra8),
    N(pxStoreSpan565), N(pxStoreSpanDepth16), N(pxStoreSpanDepth32), N(pxStoreSpanFloat), N(pxStoreSpanStencil),
    N(pxStoreSpanDepthStencil), N(pxStoreSpanFloatDepthStencil), N(pxStoreNothing), N(pxReadSpanRgba),
    N(pxReadSpanRgbaPicked), N(pxReadSpanValue), N(pxReadSpanValuePicked), N(pxReadSpanDepth),
    N(pxReadSpanDepthPicked), N(pxReadSpanDepthRaw), N(pxReadSpanStencil), N(pxReadSpanStencilPicked),
    N(pxReadSpanDepthStencil), N(pxReadSpanDepthStencilPicked), N(pxFetchSpanBgra8), N(pxFetchSpanRgba8),
    N(pxFetchSpan4444), N(pxFetchSpan565), N(pxFetchSpan1555), N(pxFetchSpan2101010), N(pxFetchSpanUbyte),
    N(pxFetchSpanUbyte2), N(pxFetchUshortComponents), N(pxFetchSpanUshort2), N(pxFetchSpanUshort4),
    N(pxFetchSpanUbyteRaw), N(pxFetchFloatComponents), N(pxFetchFloatScaledToBufferMax), N(pxFetchSpanDepth),
    N(pxFetchSpanStencil), N(pxFetchSpanDepthStencil), N(pxFetchSpanFloatDepthStencil),
    N(pxFetchSpanDepthSeparateStencil), N(pxFetchSpanBgrx8ToRgb8), N(pxFetchSpanBgra8ToRgba8),
    N(pxFetchSpanRgba8ToRgba8), N(pxGatherFourRows), N(pxScatterFourRows), N(pxDecodeDxt1RgbRows),
    N(pxDecodeDxt1RgbaRows), N(pxDecodeDxt3Rows), N(pxDecodeDxt5Rows), N(pxDecodeOneChannelRows),
    N(pxDecodeSignedOneChannelRows), N(pxDecodeTwoChannelRows), N(pxDecodeSignedTwoChannelRows),
    N(pxEncodeDxt1RgbRows), N(pxEncodeDxt1RgbaRows), N(pxEncodeDxt3Rows), N(pxEncodeDxt5Rows),
    N(pxEncodeOneChannelRows), N(pxEncodeSignedOneChannelRows), N(pxEncodeTwoChannelRows),
    N(pxEncodeSignedTwoChannelRows), N(pxUnpackDxtBytes), N(pxUnpackLatcBytes), N(pxUnpackSignedLatcBytes),
    N(pxUnpackRgtcBytes), N(pxUnpackSignedRgtcBytes), N(pxPackDxtBytes), N(pxPackOneChannelBytes),
    N(pxPackSignedOneChannelBytes), N(pxPackTwoChannelBytes), N(pxPackSignedTwoChannelBytes),
    N(pxColorTableStage), N(pxPostConvColorTableStage), N(pxPostMatrixColorTableStage),
    N(pxScaleSpanRgbaByReadScale), N(pxHistogramAlphaStage), N(pxHistogramLuminanceStage),
    N(pxHistogramLuminanceAlphaStage), N(pxHistogramRgbStage), N(pxHistogramRgbaStage),
    N(pxHistogramSinkAlphaStage), N(pxHistogramSinkLuminanceStage), N(pxHistogramSinkLuminanceAlphaStage),
    N(pxHistogramSinkRgbStage), N(pxHistogramSinkRgbaStage), N(pxMinmaxAlphaStage), N(pxMinmaxLuminanceStage),
    N(pxMinmaxLuminanceAlphaStage), N(pxMinmaxRgbStage), N(pxMinmaxRgbaStage), N(pxMinmaxSinkAlphaStage),
    N(pxMinmaxSinkLuminanceStage), N(pxMinmaxSinkLuminanceAlphaStage), N(pxMinmaxSinkRgbStage),
    N(pxMinmaxSinkRgbaStage), N(pxConvolve1DStage), N(pxConvolve2DReduceStage), N(pxConvolve2DBorderStage),
};
#undef N

// The result is a std::string, so comparisons go by content and not by the address of a literal.
inline std::string pxRoutineName(const void* fn) {
  // Tested before the search, so that an unset pointer reads differently from a routine that is
  // set but not listed.
  if (!fn) return "none";
  // A linear search that returns the first match. It relies on distinct routines having distinct
  // addresses, as the language promises; a linker set to fold functions with identical code would
  // make the later of two folded entries report the earlier one's name.
  for (const PxRoutineName& r : kPxRoutineNames)
    if (r.fn == fn) return r.name;
  // Two different unlisted routines give the same text here, so a list holding "unknown" does not
  // tell which routine was chosen.
  return "unknown";
}

// The fetch (when set), the stages in order, then the store (when set).
inline std::vector<std::string> pxRoutineList(const PixelTransfer& t) {
  std::vector<std::string> out;
  // An unset fetch adds no element, not even "none", so the first name may be a stage or the
  // store. The list does not mark roles: with a fetch, two stages and a store it has four names,
  // and with the fetch unset it has three.
  if (t.fetch) out.push_back(pxRoutineName(reinterpret_cast<const void*>(t.fetch)));
  // stageCount alone bounds the walk, so pointers left in later slots are not reported. A null
  // slot below the count is kept as "none", which leaves the positions of the other stages intact.
  for (int32_t i = 0; i < t.stageCount; ++i) out.push_back(pxRoutineName(reinterpret_cast<const void*>(t.stages[i])));
  // The store goes last because it consumes what the stages produce, whatever order the fields
  // were set in.
  if (t.store) out.push_back(pxRoutineName(reinterpret_cast<const void*>(t.store)));
  return out;
}

}  // namespace zticd
