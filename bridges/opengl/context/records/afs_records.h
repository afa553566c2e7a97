// Records of ATI_fragment_shader: the shader objects, the per-context
// definition state that the hardware side keeps while a shader is defined,
// and the context's shader state (current and default shader, the global
// constants and the definition flag).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zticd {

// AfsShaderObject::status bits.
constexpr uint32_t kAfsStatusInvalid = 0x1;         // the definition broke a rule (sticky)
constexpr uint32_t kAfsStatusBuilt = 0x4;           // the definition ended and was built
constexpr uint32_t kAfsStatusTwoPass = 0x8;         // the definition entered its second pass
constexpr uint32_t kAfsStatusReadsPrimary = 0x10;   // the first pass read GL_PRIMARY_COLOR_ARB
constexpr uint32_t kAfsStatusReadsSecondary = 0x20; // the first pass read GL_SECONDARY_INTERPOLATOR_ATI

struct AfsShaderObject {
  int32_t refCount;  // contexts whose current shader this is (named objects only)
  uint32_t flags;    // bit 0: marked for deletion
  void* hwRecord;    // created by the back end's build slot, freed by its free slot
  uint32_t name;
  uint32_t status;
  uint8_t reserved[144];
  uint32_t constantsRead;       // constants the definition reads (kept by the hardware side)
  uint32_t localConstantMask;   // bit i: constant i was set inside the definition
  uint8_t hwError;              // bit 0: the hardware side refused a recorded call
};
static_assert(offsetof(AfsShaderObject, hwRecord) == 8 && offsetof(AfsShaderObject, status) == 12 + sizeof(void*));
static_assert(sizeof(AfsShaderObject) == 24 + sizeof(void*) + 144 + 8);

// Phases of a definition, kept by the hardware side.
enum AfsPhase : uint32_t {
  kAfsPhaseFailed = 0,
  kAfsPhaseBegun = 1,
  kAfsPhaseFirstArithmetic = 2,
  kAfsPhaseFirstRouting = 3,
  kAfsPhaseSecondArithmetic = 4,
  kAfsPhaseSecondRouting = 5,
};

// The definition state of a context: cleared by the back end's reset slot at
// every glBeginFragmentShaderATI; the front end reads the two instruction
// counts at glEndFragmentShaderATI.
struct AfsDefinitionState {
  uint32_t phase;
  uint32_t pass1Instructions;
  uint32_t pass2Instructions;
  uint32_t* currentPassInstructions;  // one of the two counts
  uint32_t lastColorClass;            // 0 none, 1 plain, 2 DOT2_ADD, 3 DOT3, 4 DOT4
};

constexpr uint32_t kAfsGlobalConstants = 9;  // GL_CON_0_ATI to GL_CON_8_ATI
constexpr uint32_t kAfsMaxPassInstructions = 8;
constexpr uint32_t kAfsDefining = 0x1;  // AfsContextState::definitionFlags

struct AfsContextState {
  AfsShaderObject* current;  // never null once the context is set up
  AfsShaderObject defaultShader;  // name 0
  float globalConstants[kAfsGlobalConstants][4];
  uint32_t globalChangeMask;  // bit i: global constant i changed since the back end uploaded it
  uint32_t definitionFlags;
  AfsDefinitionState definition;
};

}  // namespace zticd
