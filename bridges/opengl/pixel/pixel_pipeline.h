// The pipeline builder: the setup flags of a transfer, the unpack and pack
// chains of its memory sides, the framebuffer fetch and store choices, the
// fast paths with the context's byte lookup tables, and the byte-wise
// texture-image stages the texture fast path chains.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixel/pixel_transfer.h"

namespace zticd {

struct PxLookupTables;

// Fills the setup's flags and the transfer's routine list for one transfer.
void pxBuildPipeline(PixelPathSetup* setup, PixelTransfer* t, GlContext* gc);
void pxSelectFramebufferFetch(PixelTransfer* t, PixelPathSetup* setup, GlContext* gc);
void pxSelectFramebufferStore(PixelTransfer* t, PixelPathSetup* setup);
void pxBuildUnpackChain(PixelTransfer* t, PixelPathSetup* setup);
void pxBuildPackChain(PixelTransfer* t, PixelPathSetup* setup);

// Fast paths: true when a complete short list was installed.
bool pxSelectDrawFastPath(GlContext* gc, PixelTransfer* t, PixelPathSetup* setup);
bool pxSelectReadFastPath(PixelTransfer* t, PixelPathSetup* setup, GlContext* gc);
bool pxSelectTextureFastPath(GlContext* gc, PixelTransfer* t, PixelPathSetup* setup);

// The byte lookup tables. The two on-demand fills return false when a
// table cannot be allocated (the tables then stay invalid).
void pxFillBufferLookupTables(GlContext* gc);
bool pxFillTransferLookupTables(PxLookupTables* tables, GlContext* gc);
bool pxFillIndexLookupTables(GlContext* gc, PxLookupTables* tables);
// Releases the on-demand tables (context destruction).
void pxFreeLookupTables(GlContext* gc);

#define PX_STAGE(name) void name(GlContext* gc, PixelTransfer* t, const void* in, void* out)

// Picking stages of the draw fast path: one source pixel per zoom run.
PX_STAGE(pxPickBytes);
PX_STAGE(pxPickRgb8);
PX_STAGE(pxPickRgba8);

// Base-format forcing on 8-bit pixels (input and output may be one span).
PX_STAGE(pxBytesLuminanceFromRgba8);
PX_STAGE(pxBytesLuminanceAlphaFromRgba8);
PX_STAGE(pxBytesIntensityFromRgba8);
PX_STAGE(pxBytesRgbFromRgba8);
PX_STAGE(pxBytesAlphaFromRgba8);
PX_STAGE(pxBytesLuminanceFromBgra8);
PX_STAGE(pxBytesLuminanceAlphaFromBgra8);
PX_STAGE(pxBytesIntensityFromBgra8);
PX_STAGE(pxBytesLuminanceFromRgb8);
PX_STAGE(pxBytesLuminanceFromBgr8);
PX_STAGE(pxBytesRgbFromArgb8);
PX_STAGE(pxBytesAlphaFromArgb8);
PX_STAGE(pxBytesLuminanceFromArgb8);
PX_STAGE(pxBytesLuminanceAlphaFromArgb8);
PX_STAGE(pxBytesIntensityFromArgb8);
PX_STAGE(pxBytesLuminanceFromArgb8Rev);
PX_STAGE(pxBytesLuminanceAlphaFromArgb8Rev);
PX_STAGE(pxBytesIntensityFromArgb8Rev);
// Layout conversions.
PX_STAGE(pxBytesRedFromRgba8);
PX_STAGE(pxBytesRgbFromRgba8Drop);
PX_STAGE(pxBytesBgrFromRgb8);
PX_STAGE(pxBytesRgbxFromRgb8);
PX_STAGE(pxBytesBgrxFromRgb8);
PX_STAGE(pxBytesBgraFromRgba8);
PX_STAGE(pxBytesRgbaFromArgb8);
PX_STAGE(pxBytesBgraFromArgb8);
PX_STAGE(pxBytesRgbaFromRgba16);
PX_STAGE(pxBytesBgraFromRgba16);
PX_STAGE(pxBytesRgbxFromRgb16);
PX_STAGE(pxBytesBgrxFromRgb16);
PX_STAGE(pxBytes565FromRgb8);
PX_STAGE(pxBytes565FromBgr8);
PX_STAGE(pxBytes1555FromRgba8);
PX_STAGE(pxBytes1555FromBgra8);
PX_STAGE(pxBytes4444FromRgba8);
PX_STAGE(pxBytes4444FromBgra8);
// Plain copy of spanPixels source groups.
PX_STAGE(pxCopySpan);
// A GL_LUMINANCE image under a red scale alone.
PX_STAGE(pxScaleLuminance16);
PX_STAGE(pxScaleLuminance8);
PX_STAGE(pxScaleLuminance16To8);
PX_STAGE(pxScaleLuminance8To16);

#undef PX_STAGE

// The bytes pxCopySpan moves for one span.
size_t pxCopySpanBytes(const PixelTransfer* t);

}  // namespace zticd
