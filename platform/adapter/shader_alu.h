// Per-component arithmetic of the shader core (shader_alu.cpp), shared by
// the executor and the texture unit. Not part of the control interface.
#pragma once

#include <cstdint>

#include "shader_core.h"

namespace ztplat {

// Whether the word reads its sources as integers (modifiers in two's
// complement, no denormal flush).
bool shaderIsIntegerWord(uint32_t opcodeWord);
// Whether the word copies its source without flushing denormals.
bool shaderIsCopyWord(uint32_t opcodeWord);
// A source word after its modifier and the denormal flush of float words.
uint32_t shaderApplySource(const ShaderInstr& d, uint32_t value, uint32_t mod);
// One result component of an ALU word from its three source components.
uint32_t shaderAluComponent(const ShaderInstr& d, uint32_t s0, uint32_t s1, uint32_t s2);
// The result shift and saturation of a float result.
uint32_t shaderApplyResult(const ShaderInstr& d, uint32_t value);
// Float comparison by condition code (1 greater, 2 equal, 4 less; sets of
// them; 0 never, 7 always): 1 or 0.
uint32_t shaderCompareFloat(uint32_t condition, uint32_t a, uint32_t b);
uint32_t shaderCompareInt(uint32_t condition, bool isSigned, uint32_t a, uint32_t b);

float shaderBitsToFloat(uint32_t v);
uint32_t shaderFloatToBits(float f);

}  // namespace ztplat

namespace ztplat {
// Texture unit (shader_texture.cpp): samples for one sample word with its
// four coordinate words; false with *fault when the view or the word asks
// for what the model does not read.
bool shaderSample(const ShaderInstr& d, const uint32_t coord[4], const ShaderInvocation& inv, uint32_t out[4],
                  ShaderFault* fault);
}  // namespace ztplat
