// Evaluators: the one- and two-dimensional polynomial maps, their grids and
// the commands that evaluate them. Evaluated values reach the vertex path
// through the active dispatch copy, like application calls.
#pragma once

#include <cstdint>

#include "context/records/evaluators.h"

namespace zticd {

struct GlContext;

// Component count of a map target of either dimension; -1 for other enums.
int32_t gcMapTargetComponents(uint32_t target);

int32_t gcInitEvaluatorState(GlContext* gc);
void gcFreeEvaluatorState(GlContext* gc);

void gcEvalBernstein(float* basis, int32_t order, float t);
void gcEvalBernsteinWithDerivative(float* basis, float* derivative, int32_t order, float t);

void gcEvalCoord1(GlContext* gc, float u);
void gcEvalCoord2(GlContext* gc, float u, float v, EvalRowRecord* row);
void gcReplayEvalRecord(GlContext* gc, const EvalRowRecord* row);

// Copy application points with strides (in values) into a map's array.
void gcCopyMap1fPoints(float* out, int32_t k, int32_t stride, int32_t order, const float* points);
void gcCopyMap1dPoints(float* out, int32_t k, int32_t stride, int32_t order, const double* points);
void gcCopyMap2fPoints(float* out, int32_t k, int32_t ustride, int32_t uorder, int32_t vstride, int32_t vorder,
                       const float* points);
void gcCopyMap2dPoints(float* out, int32_t k, int32_t ustride, int32_t uorder, int32_t vstride, int32_t vorder,
                       const double* points);

}  // namespace zticd
