// Blending of incoming colours with the stored ones: the choice of blend
// routines at validation, the factor routines, the five equations and the
// kernels that the colour writers reach through blendFragment.
#pragma once

#include "swrast/sw_context.h"

namespace zticd {

void swChooseBlend(GlContext* gc);

void swBlendFragmentWithStored(GlContext* gc, SwColorBuffer* b, const SwFragment* f, float* out);
void swBlendFragmentNoStored(GlContext* gc, SwColorBuffer* b, const SwFragment* f, float* out);

void swBlendGeneral(GlContext* gc, const float* s, const float* d, float* r);
void swBlendGeneralNoClamp(GlContext* gc, const float* s, const float* d, float* r);
void swBlendSrcAlphaZero(GlContext* gc, const float* s, const float* d, float* r);
void swBlendSrcAlphaOne(GlContext* gc, const float* s, const float* d, float* r);
void swBlendSrcAlphaOneMinusSrcAlpha(GlContext* gc, const float* s, const float* d, float* r);
void swBlendOneMinusSrcAlphaSrcAlpha(GlContext* gc, const float* s, const float* d, float* r);
void swBlendSeparate(GlContext* gc, const float* s, const float* d, float* r);
void swBlendSeparateSourceTerm(GlContext* gc, const float* s, const float* d, float* r);
void swBlendSeparateStoredTerm(GlContext* gc, const float* s, const float* d, float* r);

void swBlendEqAdd(GlContext* gc, const float* s, const float* t, float* r);
void swBlendEqSubtract(GlContext* gc, const float* s, const float* t, float* r);
void swBlendEqReverseSubtract(GlContext* gc, const float* s, const float* t, float* r);
void swBlendEqMin(GlContext* gc, const float* s, const float* t, float* r);
void swBlendEqMax(GlContext* gc, const float* s, const float* t, float* r);

// The blend kernel of blending switched off: leaves the result alone.
void nopArgBytes16(GlContext* gc, const float* s, const float* d, float* r);

}  // namespace zticd
