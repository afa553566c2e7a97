// The fragment stages of the software rasteriser: the list of span stages
// chosen at validation, the two span runners, the stages themselves and the
// two fog routines of the rasterisers.
#pragma once

#include "swrast/sw_context.h"

namespace zticd {

void swChooseFragmentStages(GlContext* gc);

void swRunSpanStages(GlContext* gc);
void swRunSpanStagesTwoBuffers(GlContext* gc);

uint8_t swSpanClipX(GlContext* gc);
uint8_t swSpanStipple(GlContext* gc);
uint8_t swSpanStippleMasked(GlContext* gc);
uint8_t swSpanStencilTest(GlContext* gc);
uint8_t swSpanStencilTestMasked(GlContext* gc);
uint8_t swSpanDepthTest(GlContext* gc);
uint8_t swSpanDepthTestMasked(GlContext* gc);
uint8_t swSpanStencilDepthTest(GlContext* gc);
uint8_t swSpanStencilDepthTestMasked(GlContext* gc);
uint8_t swSpanStencilDepthPass(GlContext* gc);
uint8_t swSpanStencilDepthPassMasked(GlContext* gc);
uint8_t swSpanShadeSmooth(GlContext* gc);
uint8_t swSpanShadeFlat(GlContext* gc);
uint8_t swSpanTexture(GlContext* gc);
uint8_t swSpanTextureMasked(GlContext* gc);
uint8_t swSpanColorSum(GlContext* gc);
uint8_t swSpanAlphaTest(GlContext* gc);
uint8_t swSpanAlphaTestMasked(GlContext* gc);
// The store stage: the span colour buffer's span store.
uint8_t swSpanStore(GlContext* gc);
uint8_t swSpanStoreMasked(GlContext* gc);

// The fog factor of eye distance z under the context's fog state.
float swFogFactor(GlContext* gc, float z);
// Fogs R, G, B of one fragment colour (0..1 units) with the fog colour as stored.
void swFogFragment(GlContext* gc, float* color, float z);
// Writes the fogged copy of a colour in colour-buffer units.
void swFogColor(GlContext* gc, float z, const float* in, float* out);

}  // namespace zticd
