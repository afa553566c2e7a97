// The condensed pixel-transfer and imaging state of a context, computed
// before each pipeline that applies the transfer operations; the colour-
// matrix and post-convolution scale-and-bias stages; and the lookup stages of
// glPixelTransfer and glPixelMap with the GL_BITMAP unpackers.
#pragma once

#include <cstdint>

#include "context/records/transfer_summary.h"
#include "pixel/pixel_transfer.h"

namespace zticd {

struct ConvolutionFilterRecord;

void pxComputeTransferState(GlContext* gc);
// Appends the colour-matrix stage and the post-colour-matrix table stage as
// the summary asks; false when the stage list is full.
bool pxAddColorMatrixStages(PixelTransfer* t, GlContext* gc);

#define PX_STAGE(name) void name(GlContext* gc, PixelTransfer* t, const void* in, void* out)

// RGBA spans; input and output may be the same span.
PX_STAGE(pxColorMatrixStage);
PX_STAGE(pxColorMatrixScaleBiasStage);
PX_STAGE(pxPostMatrixScaleBiasStage);
PX_STAGE(pxPostConvScaleBiasStage);

// Colour lookups: 1-4 floats in the source's order to RGBA.
PX_STAGE(pxLookupRgba);
PX_STAGE(pxLookupAbgr);
PX_STAGE(pxLookupBgra);
PX_STAGE(pxLookupRed);
PX_STAGE(pxLookupGreen);
PX_STAGE(pxLookupRg);
PX_STAGE(pxLookupBlue);
PX_STAGE(pxLookupAlpha);
PX_STAGE(pxLookupRgb);
PX_STAGE(pxLookupBgr);
PX_STAGE(pxLookupLuminance);
PX_STAGE(pxLookupLuminanceAlpha);
// Depth, stencil, (depth, stencil) pairs and colour indices.
PX_STAGE(pxLookupDepth);
PX_STAGE(pxLookupStencil);
PX_STAGE(pxLookupDepthOfPair);
PX_STAGE(pxLookupStencilOfPair);
PX_STAGE(pxLookupDepthStencil);
PX_STAGE(pxLookupColorIndex);
// GL_BITMAP rows to one float per pixel (all, or the picked ones).
PX_STAGE(pxUnpackBitmap);
PX_STAGE(pxUnpackBitmapPicked);

#undef PX_STAGE

}  // namespace zticd
