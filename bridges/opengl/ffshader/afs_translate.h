// Translation of ATI_fragment_shader definitions into pixel-shader tokens of
// version 1.4 and their hardware shaders: the object's hardware record (its
// token builder, the translation state of an open definition and the built
// shader) and the operations the back end's function table installs for
// the fragment shader's calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hw/programs/hw_token_builder.h"

namespace zticd {

struct HwShader;

// Words of the token buffer: the definition area (the version token and up
// to nine constant definitions plus constant 8, written downwards from its
// end) and the instruction area (the register initialisations of the first
// pass, the whole staged program and the end token).
constexpr uint32_t kAfsDefinitionWords = 64;
constexpr uint32_t kAfsStagingWords = 800;
constexpr uint32_t kAfsInstructionWords = 832;
constexpr uint32_t kAfsBufferWords = kAfsDefinitionWords + kAfsInstructionWords;
// The second pass's own areas while it is recorded.
constexpr uint32_t kAfsRoutingOps = 6;           // one per temporary register
constexpr uint32_t kAfsSecondArithmeticWords = 400;
constexpr uint32_t kAfsRewrittenRoutingWords = 2 * 3 * kAfsRoutingOps;
constexpr uint32_t kAfsConstantEight = 8;       // (0, 0, 0, 1) unless the definition sets it
constexpr uint32_t kAfsTemporaries = 6;

// The translation state of one definition, cleared at its begin.
struct AfsTranslation {
  uint32_t* savedCursor;          // the staging cursor at the start of the second pass
  uint32_t routedRegisters;       // bit r: a second-pass routing reads or writes register r
  uint32_t groupWrites;           // nibble per register
  uint32_t passWrites;
  uint32_t firstPassWrites;
  uint32_t readBeforeWrite[2];    // per pass, nibble per register
  uint32_t* currentReadBeforeWrite;
  uint32_t routingCount;          // second-pass routing operations
  uint32_t secondArithmeticCount; // tokens in the second-pass arithmetic area
  uint32_t operationFlags;        // bit 1 rotate the sources (CND, CND0)
  uint32_t constantsDefined;      // bit n: constant n has a definition in the buffer
  uint32_t definitionOffset[9];   // words below the definition base of constant n's definition
  uint32_t routing[kAfsRoutingOps][3];
  uint32_t secondArithmetic[kAfsSecondArithmeticWords];
  uint32_t staging[kAfsStagingWords];
};

// What the hardware records of ATI_fragment_shader and EXT_vertex_shader
// objects start with: the token builder and the compiled shader, released
// the same way for both kinds.
struct HwShaderRecordHead {
  HwShaderTokenBuilder builder;  // buffer null when the record has none
  HwShader* shader;              // the compiled shader, or null
};

struct GlContext;

// A zeroed hardware record of recordBytes (starting as HwShaderRecordHead)
// whose builder is set up for the kind and version with a token buffer of
// bufferWords words; null when either allocation failed.
void* hwCreateShaderRecord(GlContext* gc, uint32_t recordBytes, uint32_t bufferWords, uint32_t kind,
                           uint32_t major, uint32_t minor, uint32_t name);

// The hardware record of an ATI_fragment_shader object (its hwRecord).
struct AfsHwShaderRecord {
  HwShaderTokenBuilder builder;
  HwShader* shader;
  uint32_t* definitionBase;
  uint32_t* instructionBase;
  uint32_t* definitionCursor;   // lowest definition token; the program's first token once ended
  uint32_t* instructionCursor;  // next free token of the area being recorded
  uint32_t* instructionLimit;   // end of that area
  uint32_t instructionCount;    // tokens of the program behind the definitions, end token included
  uint32_t definitionCount;     // tokens of the definitions, version token included
  uint32_t ownerValue;          // the object's GL name
  uint32_t recordedGeneration;  // definitions ended
  uint32_t builtGeneration;     // the recorded generation the shader was built from
  AfsTranslation translation;
  uint8_t constantsWritten;     // the last constant upload wrote a register
};
static_assert(offsetof(AfsHwShaderRecord, shader) == offsetof(HwShaderRecordHead, shader));

}  // namespace zticd
