// A linked GLSL program on the hardware: its three hardware shaders built
// from the GLSL compiler library's executables, the constant blocks each
// stage's emission binds, and the binding of shaders, constant buffers and
// sampler units before a draw.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct GlslProgramObject;
struct HwContext;
struct HwGlslStageProgram;
struct HwShader;

// A program's hwProgram record (zero-allocated through the context's
// allocator). The stage records are what the stage emission reads of the
// program's constant-buffer slots (null for a stage the program lacks).
struct GlslHwProgram {
  HwShader* vertexShader;
  HwShader* geometryShader;
  HwShader* pixelShader;
  uint8_t built;
  // 1 once the clamped twin's build failed: the draws under the clamp skip
  // without building it again until the program is built anew.
  uint8_t clampedFailed;
  uint8_t pad[2];
  uint32_t builtSerial;
  HwGlslStageProgram* stagePrograms[3];  // vertex, geometry, pixel
  // The vertex program's colour outputs (a bit per output register) and
  // its twin that writes them clamped to [0, 1], built at the first draw
  // under the vertex colour clamp; it shares the stage record.
  uint32_t colourOutputs;
  HwShader* clampedVertexShader;
};

// Function-table operations.
void glslHwValidateProgram(GlContext* gc);
void glslHwBuildProgram(GlContext* gc, GlslProgramObject* program, uint8_t* built);
uint8_t glslHwHasProgram(GlContext* gc, GlslProgramObject* program);
void glslHwDeleteProgram(GlContext* gc, GlslProgramObject* program);
void glslHwReleaseProgram(GlContext* gc, GlslProgramObject* program);

// Per-draw program binding of the program in use (gc->glslInUse.program).
// The vertex and pixel binders answer false when the program has no
// hardware shader for the stage (the stage then draws nothing).
bool glslHwBindVertexShader(GlContext* gc, HwContext* hw);
bool glslHwBindPixelShader(GlContext* gc, HwContext* hw);
// The geometry shader (null: none) and its sampler-to-unit table.
HwShader* glslHwGeometryShader(GlContext* gc, const void** samplerTable);
// Every slot 0-14 of every stage: a buffer with a resource is brought up to
// date (function-table slot 144) and bound in the stage's binding table;
// any other slot is unbound.
void glslHwBindConstantBuffers(GlContext* gc);
// The same for the buffers whose dirty byte is set only.
void glslHwRebindDirtyConstantBuffers(GlContext* gc);
// The texture units the program's samplers read, into the used-unit masks.
void glslHwUpdateSamplerMasks(GlContext* gc);

}  // namespace zticd
