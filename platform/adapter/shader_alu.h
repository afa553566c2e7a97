// Per-component arithmetic of the shader core (shader_alu.cpp), shared by
// the executor and the texture unit. Not part of the control interface.
#pragma once

#include <cstdint>

#include "shader_core.h"

namespace ztplat {

uint32_t shaderApplySourceSlow(const ShaderInstr& d, uint32_t value, uint32_t mod);
uint32_t shaderApplyResultSlow(const ShaderInstr& d, uint32_t value);
// One result component of an ALU word from its three source components.
uint32_t shaderAluComponent(const ShaderInstr& d, uint32_t s0, uint32_t s1, uint32_t s2);

// A source word after its modifier and the denormal flush of float words.
inline uint32_t shaderApplySource(const ShaderInstr& d, uint32_t v, uint32_t mod) {
  if (mod == 0 && (d.integer || d.copy || (v & 0x7F800000u) != 0 || (v & 0x7FFFFFu) == 0)) return v;
  return shaderApplySourceSlow(d, v, mod);
}
// Whether a word's result is shifted or saturated (a float result of a
// word with either set).
inline bool shaderResultShaped(const ShaderInstr& d) {
  return !(d.integer || d.op == 0x818 || d.op == 0x1329 || d.op == 0x102F || (d.shift | d.saturate) == 0);
}
// The result shift and saturation of a float result.
inline uint32_t shaderApplyResult(const ShaderInstr& d, uint32_t v) {
  if (!shaderResultShaped(d)) return v;
  return shaderApplyResultSlow(d, v);
}

// One result component of a one-component ALU word: the common float
// words inline, the others through shaderAluComponent.
inline uint32_t shaderAluScalar(const ShaderInstr& d, uint32_t s0, uint32_t s1, uint32_t s2);

// Fills *fault for word `pc` of program p: the status, the word's address
// and words, and the log line "shader core: <why>: word ... at ...".
void shaderWordFault(ShaderFault* fault, uint32_t status, const ShaderProgram& p, uint32_t pc, const char* why);

// Float comparison by condition code (1 greater, 2 equal, 4 less; sets of
// them; 0 never, 7 always): 1 or 0.
uint32_t shaderCompareFloat(uint32_t condition, uint32_t a, uint32_t b);
uint32_t shaderCompareInt(uint32_t condition, bool isSigned, uint32_t a, uint32_t b);

inline float shaderBitsToFloat(uint32_t v) {
  float f;
  __builtin_memcpy(&f, &v, 4);
  return f;
}
inline uint32_t shaderFloatToBits(float f) {
  uint32_t v;
  __builtin_memcpy(&v, &f, 4);
  return v;
}

inline uint32_t shaderAluScalar(const ShaderInstr& d, uint32_t s0, uint32_t s1, uint32_t s2) {
  switch (d.op) {
    case 0x800: return shaderFloatToBits(static_cast<float>(static_cast<double>(shaderBitsToFloat(s1)) + shaderBitsToFloat(s0)));
    case 0x801: return shaderFloatToBits(static_cast<float>(static_cast<double>(shaderBitsToFloat(s1)) * shaderBitsToFloat(s0)));
    case 0x000:
      return shaderFloatToBits(static_cast<float>(static_cast<double>(shaderBitsToFloat(s1)) * shaderBitsToFloat(s0) +
                                                  shaderBitsToFloat(s2)));
    case 0x132A: return s0;
    default: return shaderAluComponent(d, s0, s1, s2);
  }
}

}  // namespace ztplat

namespace ztplat {
// Texture unit (shader_texture.cpp): samples for one sample word with its
// four coordinate words (and, for the gradient form, the horizontal and
// vertical gradient); false with *fault when the view or the word asks for
// what the model does not read.
bool shaderSample(const ShaderInstr& d, const uint32_t coord[4], const ShaderInvocation& inv, uint32_t out[4],
                  ShaderFault* fault, const uint32_t (*gradients)[4] = nullptr);
}  // namespace ztplat
