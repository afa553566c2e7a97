// The register writes that switch a compiled program on in the hardware,
// prepared as blocks of command words the back end copies whole: the base
// block of a shader (depends only on the compiled program) and the variant
// block of each finalised variant (also on its code and address).
#pragma once

#include <cstdint>

namespace zticd {

struct CilDevice;
struct HwShader;
struct ScCompileState;
struct ScCompiledShader;
struct ScStateWordSource;

// Words of the blocks by kind.
constexpr uint32_t kScVertexBaseWords = 24;
constexpr uint32_t kScGeometryBaseWords = 29;
constexpr uint32_t kScPixelBaseWords = 19;
constexpr uint32_t kScVertexVariantWords = 11;
constexpr uint32_t kScGeometryVariantWords = 11;
constexpr uint32_t kScPixelVariantWords = 19;
// The variant word that holds the code's GPU address, and the slot kinds
// under which the back end references it for patching.
constexpr uint32_t kScVariantAddressWord = 4;
constexpr uint32_t kScVertexAddressSlot = 18;
constexpr uint32_t kScGeometryAddressSlot = 24;
constexpr uint32_t kScPixelAddressSlot = 33;


// The base block of the shader's kind, scratchBytes, then the variant block
// of entry 0.
void scBuildShaderStateBlock(HwShader* shader, CilDevice* device);
// The variant block of a cache entry.
void scBuildStateWords(ScCompiledShader* entry, CilDevice* device);
// (spill slots + indexed slots + 32 with layout bit 2) x (16 with layout bit
// 0, else 64), rounded up to a multiple of 64.
uint32_t scComputeScratchSize(const ScStateWordSource* source);

}  // namespace zticd
