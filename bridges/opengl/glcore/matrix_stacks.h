// The matrix stacks of a GL context and the current-matrix operations:
// per-mode push, pop and load identity, loads and products with the kind
// rule, the projection serials that keep the modelview composite in step,
// and the value routines of the current-matrix queries.
#pragma once

#include <cstdint>

#include "context/records/gc_state_records.h"

namespace zticd {

// Allocates the stacks (limits-block depths) and sets the defaults; 0 when
// out of memory (what was allocated stays for gcFreeTransformState).
int32_t gcInitTransformState(GlContext* gc);
void gcFreeTransformState(GlContext* gc);
// Selects the matrix mode of a context (imMatrixMode without its entry
// steps); an unknown mode records GL_INVALID_ENUM.
void gcSelectMatrixMode(GlContext* gc, uint32_t mode);

// Kind of current x operand.
uint32_t gcMatrixProductKind(uint32_t operand, uint32_t current);
// target := target x operand, with the kind rule.
void gcMatrixPostMultiply(GlContext* gc, GcMatrix* target, const GcMatrix* operand);
void gcMatrixScaleInPlace(GcMatrix* target, float x, float y, float z);
void gcMatrixTranslateInPlace(GcMatrix* target, float x, float y, float z);
// Replaces the current matrix of the current mode.
void gcLoadCurrentMatrix(GlContext* gc, const GcMatrix* m);
void gcRenumberProjectionSerials(GlContext* gc);

// Per-mode operations, installed by glMatrixMode.
void gcPushModelview(GlContext* gc);
void gcPopModelview(GlContext* gc);
void gcLoadIdentityModelview(GlContext* gc);
void gcPushProjection(GlContext* gc);
void gcPopProjection(GlContext* gc);
void gcLoadIdentityProjection(GlContext* gc);
void gcPushTextureMatrix(GlContext* gc);
void gcPopTextureMatrix(GlContext* gc);
void gcLoadIdentityTextureMatrix(GlContext* gc);
void gcPushColorMatrix(GlContext* gc);
void gcPopColorMatrix(GlContext* gc);
void gcLoadIdentityColorMatrix(GlContext* gc);
void gcPushProgramMatrix(GlContext* gc);
void gcPopProgramMatrix(GlContext* gc);
void gcLoadIdentityProgramMatrix(GlContext* gc);

// Current-matrix queries: the top matrix of the current mode, plain or
// transposed, and the entries in use on its stack. An unusable stack leaves
// out unwritten and gives depth 0.
void gcGetCurrentMatrix(float* out16, GlContext* gc);
void gcGetCurrentMatrixTransposed(float* out16, GlContext* gc);
int32_t gcGetCurrentMatrixDepth(GlContext* gc);

}  // namespace zticd
