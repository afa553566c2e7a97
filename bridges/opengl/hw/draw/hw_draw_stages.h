// The shader stages of a draw: binding the vertex, geometry and pixel
// shaders the validated state chose into the context's draw-time stage
// slots, their finalisation for the state variant, the built-in geometry
// shaders that let the chip take primitives with adjacency, the alpha test
// evaluated once on the CPU when only a constant alpha feeds it, and the
// hand-over of the colour targets to the chip layer.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"
#include "compiler/patch/sc_stage_linkage.h"

namespace zticd {

struct GlContext;
struct HwContext;
struct HwShader;
struct OsHashTable;

// One draw-time stage slot.
struct HwStageSlot {
  HwShader* chosen;       // the shader the validated state chose; null: none
  HwShader* bound;        // the shader last bound
  uint32_t boundId;       // its id (0: nothing bound)
  uint32_t stateBlockId;
  uint8_t present;
  uint8_t presentEmitted;  // the presence the emission last saw
  uint8_t pad[2];
};

// Kinds of the built-in geometry shaders (also their output-primitive kind).
constexpr uint32_t kHwAdjacencyTriangles = 2;
constexpr uint32_t kHwAdjacencyLines = 3;

// A built-in geometry shader: its first word points at the compile state
// inside the record.
struct HwBuiltInGeometryShader {
  void* compileStatePointer;
  uint32_t kind;
  uint32_t compileFlags;  // 8: built in
  OsHashTable* compiled;  // by vertex output signature
  ScCompiledShader* entry;
  HwShader* shader;       // the shader record, in the same block behind this one
  ScCompileState compileState;
};

// Compile-state flag of the built-in shaders.
constexpr uint32_t kHwCompileBuiltIn = 8;

// The stage slots and the per-draw shader bookkeeping of a context.
struct HwDrawStages {
  HwStageSlot vertex;
  HwStageSlot geometry;
  HwStageSlot pixel;
  uint32_t vertexProgramWord;    // 0: the fixed-function vertex stage
  uint8_t ffVertexKeyChanged;
  uint8_t ffFragmentKeyChanged;
  uint8_t alphaKnown;            // the alpha test's result is known on the CPU
  uint8_t alphaResult;           // the known result: 1 passes
  HwBuiltInGeometryShader* builtIn[2];  // lines, triangles with adjacency
  GlContext* gc;                 // the context the slots belong to
};

void hwBindShaderStages(HwContext* hw, GlContext* gc);
void hwFinalizeShaderStages(HwContext* hw);
void hwFoldAlphaTest(HwContext* hw, GlContext* gc);
// The linkage context of the stages the draw uses: the compile options and
// each present stage's bound shader.
LinkageContext hwStageLinkageContext(HwContext* hw);
void hwBindRenderTargets(HwContext* hw);
// True when the geometry stage changed as asked; false leaves it as it was.
bool hwSelectAdjacencyGeometryShader(HwContext* hw);
bool hwBuildAdjacencyGeometryShader(void* compileOptions, uint32_t kind, HwContext* hw,
                                    HwBuiltInGeometryShader** out);
void hwBindFixedFunctionVertexShader(HwContext* hw, GlContext* gc);
// Frees the built-in geometry shaders (context destruction).
void hwReleaseAdjacencyGeometryShaders(HwContext* hw, GlContext* gc);

// The token streams of the two built-in geometry shaders.
extern const uint32_t kHwLinesAdjacencyTokens[7];
extern const uint32_t kHwTrianglesAdjacencyTokens[7];

}  // namespace zticd
