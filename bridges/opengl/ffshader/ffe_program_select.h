// Per-draw program selection: which program drives the vertex, geometry and
// fragment stages (fixed function, an EXT_vertex_shader or ATI_fragment_shader
// object, an ARB program or a GLSL program), the switches of the
// fixed-function constant writers between the constant files and the
// discard areas, and the per-stage tables the selected program brings.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct HwContext;

// Program dirty word bits (GL word 8) the selection tests.
constexpr uint32_t kFfeProgArbVertexEnable = 0x1;
constexpr uint32_t kFfeProgTwoSide = 0x4;
constexpr uint32_t kFfeProgArbFragmentEnable = 0x8;
constexpr uint32_t kFfeProgVertexString = 0x10;
constexpr uint32_t kFfeProgFragmentString = 0x20;
constexpr uint32_t kFfeProgVertexEnv = 0x40;
constexpr uint32_t kFfeProgFragmentEnv = 0x80;
constexpr uint32_t kFfeProgVertexLocal = 0x100;
constexpr uint32_t kFfeProgFragmentLocal = 0x200;
constexpr uint32_t kFfeProgEvsEnable = 0x800;
constexpr uint32_t kFfeProgEvsBinding = 0x1000;
constexpr uint32_t kFfeProgAfsEnable = 0x2000;
constexpr uint32_t kFfeProgAfsBinding = 0x4000;
constexpr uint32_t kFfeProgGlslProgram = 0x8000;
constexpr uint32_t kFfeProgGlslVertex = 0x50000;
constexpr uint32_t kFfeProgGlslFragment = 0xA0000;
constexpr uint32_t kFfeProgGlslSamplers = 0x100000;
constexpr uint32_t kFfeProgGlslPixelAgain = 0x800000;
constexpr uint32_t kFfeProgGlslGeometry = 0x3000000;
constexpr uint32_t kFfeProgVertexSwitch = 0x10801;
constexpr uint32_t kFfeProgFragmentSwitch = 0x22008;

// Stages whose program kind gave no hardware shader (the draw is skipped).
constexpr uint8_t kFfeMissingVertex = 0x1;
constexpr uint8_t kFfeMissingPixel = 0x4;

// What the selection records in the HwContext beside the pipeline modes and
// the stage slots' chosen shaders.
struct FfeProgramSelection {
  const int32_t* vertexInputMap;   // attribute -> input register of the vertex program
  const void* pixelInputMap;       // the GLSL pixel stage's input map, else null
  const void* samplerTables[3];    // vertex, geometry, pixel: sampler -> unit, else null
  uint32_t texCoordSizeWord;       // low 24 bits: the vertex outputs' coordinate sizes
  uint8_t vertexOutputsChanged;
  uint8_t missingStages;           // kFfeMissing* bits
  uint8_t missingLogged;           // the missing stages last reported in the log
  uint8_t pad;
  // Absorb the fixed-function constant writes while a program drives a stage.
  uint32_t vertexDiscard[256][4];
  uint16_t vertexDiscardDirty[16];
  uint32_t pixelDiscard[256][4];
  uint64_t pixelDiscardDirty[5];
};

// The generated vertex program of the current key (built and compiled on a
// cache miss) as the vertex stage's shader, with its attribute map.
void ffeSelectShaderForKey(HwContext* hw, GlContext* gc);
// The pixel program of the current fragment key (generated and compiled on
// a cache miss) as the pixel stage's shader; none when its compile failed.
void ffeSelectFragmentShaderForKey(HwContext* hw, GlContext* gc);

// Zeroes the derived-value block of the context's back end (scene colours,
// half vectors, light products, matrix scratch); its pending word and
// pending-light mask are kept.
void ffeClearStateBlock(GlContext* gc);

// Re-evaluates every stage's program from the program dirty word.
void hwpSelectPrograms(GlContext* gc, uint32_t dirty);
// The vertex or fragment stage changed between fixed function and a program.
void ffeSwitchVertexPipeline(GlContext* gc, HwContext* hw);
void ffeSwitchFragmentPipeline(GlContext* gc, HwContext* hw);

}  // namespace zticd
