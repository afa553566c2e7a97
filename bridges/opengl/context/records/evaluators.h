// Evaluators: the one- and two-dimensional polynomial maps, their grids and
// the commands that evaluate them. Evaluated values reach the vertex path
// through the active dispatch copy, like application calls.
// The records the GL context holds; the functions are declared in
// "glcore/evaluators.h".
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;

constexpr int kGcMapKinds = 9;          // per dimension, in target enum order
constexpr int kGcMaxEvalOrder = 30;     // GL_MAX_EVAL_ORDER
constexpr int kGcEvalBasisFloats = 40;  // room of each basis scratch array
constexpr int kGcEvalRowRecords = 1024; // columns a two-dimensional mesh replays

struct Map1Record {
  int32_t k;  // components per control point
  int32_t order;
  float u1;
  float u2;
};

struct Map2Record {
  int32_t k;
  int32_t uorder;
  int32_t vorder;
  float u1;
  float u2;
  float v1;
  float v2;
};

// One grid direction: domain [a, b] in n segments.
struct MapGridAxis {
  float a;
  float b;
  int32_t n;
};

// The basis of the last evaluation in each direction; valid within one
// evaluation call only.
struct EvalBasisScratch {
  float uT;
  float vT;
  float u[kGcEvalBasisFloats];
  float v[kGcEvalBasisFloats];
  float du[kGcEvalBasisFloats];
  float dv[kGcEvalBasisFloats];
  int32_t uOrder;  // 0: none computed
  int32_t vOrder;
  uint8_t uDerivative;
  uint8_t vDerivative;
};

struct EvaluatorState {
  Map1Record map1[kGcMapKinds];
  Map2Record map2[kGcMapKinds];
  float* points1[kGcMapKinds];  // order x k floats
  float* points2[kGcMapKinds];  // uorder x vorder x k floats, point (i, j) at (i x vorder + j) x k
  EvalBasisScratch basis;
  MapGridAxis grid1;
  MapGridAxis grid2u;
  MapGridAxis grid2v;
};

// What a two-dimensional evaluation sent, so that a mesh can send it again.
// Flag bits: 1 colour, 2 normal, 4 texture coordinates, 8 three-component
// vertex, 0x10 four-component vertex; bits 8-15 hold the texture-coordinate
// count.
struct EvalRowRecord {
  uint32_t flags;
  float color[4];
  float texCoord[4];
  float normal[4];
  float vertex[4];
};

}  // namespace zticd
