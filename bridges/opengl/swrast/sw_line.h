// Line rasterisation: aliased segments by the diamond-exit rule, repeated
// side by side for wide lines and masked by the line stipple, and
// antialiased segments with a coverage per pixel; the stage lists that
// their runs go through, and the fog wrappers.
#pragma once

#include "swrast/sw_context.h"

namespace zticd {

void swChooseLineRoutine(GlContext* gc);
// The stage lists, hooks and runner of the current state; run by the
// routine choice and by every validation.
void swChooseLineStages(GlContext* gc);

void swLine(GlContext* gc, SwVertex* v0, SwVertex* v1);
void swSmoothLine(GlContext* gc, SwVertex* v0, SwVertex* v1);
void swFogLineFlat(GlContext* gc, SwVertex* v0, SwVertex* v1);
void swFogLineSmooth(GlContext* gc, SwVertex* v0, SwVertex* v1);

// Runners and hooks.
void swRunLineStages(GlContext* gc);
void swRunWideLine(GlContext* gc);
void swRunWideLineMasked(GlContext* gc);
void swWriteLineFrontAndBack(GlContext* gc);
void swWriteLineFrontAndBackMasked(GlContext* gc);

// The line's own stages.
uint8_t swLineStippleStage(GlContext* gc);
uint8_t swLineClipStage(GlContext* gc);
uint8_t swLineClipStageMasked(GlContext* gc);
uint8_t swLineStencilStage(GlContext* gc);
uint8_t swLineStencilStageMasked(GlContext* gc);
uint8_t swLineStencilDepthStage(GlContext* gc);
uint8_t swLineStencilDepthStageMasked(GlContext* gc);
uint8_t swLineStencilPassStage(GlContext* gc);
uint8_t swLineStencilPassStageMasked(GlContext* gc);
uint8_t swLineDepthStage(GlContext* gc);
uint8_t swLineDepthStageMasked(GlContext* gc);
uint8_t swLineCoverageStage(GlContext* gc);
uint8_t swLineCoverageStageMasked(GlContext* gc);
uint8_t swLineWriteStage(GlContext* gc);
uint8_t swLineWriteStageMasked(GlContext* gc);

}  // namespace zticd
