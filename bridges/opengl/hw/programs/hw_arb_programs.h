// The back end's side of ARB vertex and fragment programs: every program
// object gets a record holding the assembler's results and the hardware
// shader compiled from its tokens.
#pragma once

#include <cstdint>

#include "shaderfe/pasm_checks.h"

namespace zticd {

struct ArbProgramObject;
struct GlContext;
struct HwShader;

constexpr uint32_t kArbHwBindingRecords = 256;
constexpr uint32_t kArbHwInputRecords = 32;
constexpr uint32_t kArbHwParameterSlots = 1512;  // 0-255 env, 256-511 local, the rest GL state
constexpr uint32_t kArbHwLights = 32;
constexpr uint32_t kArbHwUnits = 48;

struct ArbHwProgram {
  int32_t slotMap[kArbHwParameterSlots];  // parameter slot -> constant register, -1: not read
  uint8_t hasStateBindings;
  uint8_t hasSpecialState;
  uint8_t constantsWritten;  // the last upload wrote a register
  uint8_t pad0;
  uint32_t envMask[8];    // environment parameters read
  uint32_t localMask[8];  // local parameters read
  ArbParamBinding bindings[kArbHwBindingRecords];
  uint32_t bindingCount;
  int32_t assemblerStatus;  // the assembler's message index, -1 when it assembled
  uint32_t inputs[kArbHwInputRecords];
  uint32_t inputCount;
  uint32_t samplerTargets[16];  // fragment
  uint32_t texcoordMask;        // fragment
  uint32_t outputUsage[8];      // vertex
  uint32_t outputUsageCount;    // vertex
  uint32_t* tokens;             // the assembler's block
  uint32_t tokenBytes;
  uint32_t target;
  HwShader* shader;
  // A vertex program's twin whose colour outputs are not clamped, built at
  // the first draw with the vertex colour clamp off; unclampedFailed keeps a
  // failed build until the program is assembled again.
  HwShader* unclampedShader;
  uint32_t unclampedFailed;
  uint32_t assembled;  // tokens and lists hold an assembly
  uint32_t programName;
  uint32_t inputMap[32];  // input slot -> declaration, all ones for a slot none fills
  // The groups of GL state the program reads, from its bindings: what the
  // per-draw evaluation walks.
  uint32_t lightCount;             // highest light read + 1
  uint32_t unitCount;              // highest texture unit read + 1
  uint32_t materialWord;           // front 0x80-0x800, back 0x2000-0x20000, light-model ambient 0x4
  uint32_t sceneWord;              // 0x1 front, 0x2 back scene colour, 0x4 fog parameters
  uint32_t specialWord;            // 0x1 fog colour, 0xE800000 point size, 0x10000000 point attenuation
  uint32_t depthWord;              // 0x2 depth range
  uint32_t lightWords[kArbHwLights];         // per light: 0x2-0x10, 0x2E0, 0x500
  uint32_t lightProductWords[kArbHwLights];  // per light: 0x1-0x20 products, 0x40 half vector
  uint32_t lightMask;
  uint32_t clipMask;
  uint32_t matrixWord;              // modelview, projection, modelview-projection, palette nibbles
  uint32_t textureMatrixWord;       // nibble u: texture matrix u
  uint32_t programMatrixWords[2];   // nibble n mod 8 of word n / 8: program matrix n
  uint64_t unitMask;                // units with a non-zero unit word
  uint64_t unitWords[kArbHwUnits];  // texture generation 0x200-0x1000, environment colour 0x4000
};

// The three ARB program slots of the function table.
int32_t hwProgramString(GlContext* gc, ArbProgramObject* program);
int32_t hwBindProgram(GlContext* gc, ArbProgramObject* program, int32_t flags);
void hwDeleteProgram(GlContext* gc, void** record);

// Steps of an assembly: the input-usage word and the input map from the
// declared inputs; the fragment program's sampler targets; the vertex
// program's component counts per texture coordinate output.
void hwpArbBuildInputMap(ArbHwProgram* r, ArbProgramObject* p);
void hwpArbSamplerTargets(const ArbHwProgram* r, ArbProgramObject* p);
void hwpArbTexCoordFields(const ArbHwProgram* r, ArbProgramObject* p);
// The slot map and the parameter masks from the assembler's bindings, in
// order; stops at the first binding it cannot resolve.
void hwpArbResolveBindings(ArbHwProgram* r);
// Zeroes the usage block: the masks, flags and group words.
void hwpArbClearUsage(ArbHwProgram* r);
bool hwpArbResolveBinding(ArbHwProgram* r, const ArbParamBinding& b);
// Two application profiles get a fragment program text of their own for
// one program name each: the program's text is replaced before assembly.
void hwpArbSubstituteProgram(GlContext* gc, ArbProgramObject* p);
// The built-in texts (zero-terminated).
extern const char kArbBuiltinTextA[];
extern const char kArbBuiltinTextB[];

}  // namespace zticd
