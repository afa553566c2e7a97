// Generated geometry programs: the register maps taken from the vertex
// program's outputs, the program that makes marked texture-coordinate
// components continuous across each primitive, and the pass-through
// program that drops the adjacency vertices of adjacency primitives.
#pragma once

#include <cstdint>

#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

int32_t scEmitTexCoordGeometryProgram(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
int32_t scEmitPassThroughGeometryProgram(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);
// Two clip-distance outputs computed from the position's w by a subroutine
// after the program's end word that every vertex emission calls.
int32_t scEmitClipDistanceOutputs(ScFinalizeContext*, ScCompileState*, ScPatchContext*, uint32_t slot);

// Gives the geometry program an input and an output entry for every output
// entry the vertex program writes, numbered 0, 1, ... in index order; *count
// receives the number of registers: 0 or 0x8007000E.
int32_t scBuildGeometryMaps(const ScFinalizeContext* context, ScCompileState* state, uint32_t* count);

// Geometry program words.
constexpr uint64_t kScEmitVertexWord = 0x0020000000000000;
constexpr uint64_t kScEndPrimitiveWord = 0x0020000000000001;
constexpr uint32_t kScLinesWithAdjacency = 6;
// The call of a subroutine; its distance goes into bits 31-48.
constexpr uint64_t kScCallWord = 0x0236000270090140;

}  // namespace zticd
