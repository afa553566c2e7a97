// Translation of EXT_vertex_shader definitions into vertex-shader tokens of
// version 2.0 and their hardware shaders: the object's hardware record (its
// token builder, the registers the definition's symbols were given, and the
// built shader).
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/records/evs_records.h"
#include "ffshader/afs_translate.h"
#include "hw/programs/hw_arb_programs.h"

namespace zticd {

// Words of the token buffer: the definition area (the version token, the
// input declarations and up to 256 constant definitions with the hidden
// constant's, written downwards from its end) and the instruction area (the
// expansion of up to 300 recorded operations and the end token).
constexpr uint32_t kEvsDefinitionWords = 1 + 3 * 32 + 6 * 257;
constexpr uint32_t kEvsInstructionWords = 300 * 16 + 1;
constexpr uint32_t kEvsBufferWords = kEvsDefinitionWords + kEvsInstructionWords;
constexpr uint32_t kEvsInputPositions = 32;
constexpr uint32_t kEvsNoRegister = 256;
constexpr uint32_t kEvsTemporaries = 16;

struct EvsHwShaderRecord {
  HwShaderTokenBuilder builder;
  HwShader* shader;
  uint32_t* definitionBase;     // end of the definition area, start of the instruction area
  uint32_t* definitionCursor;   // lowest definition token; the program's first token once ended
  uint32_t* instructionCursor;  // next free instruction token
  uint32_t definitionCount;     // tokens of the definitions, version token included
  uint32_t instructionCount;    // tokens of the instructions, end token included
  uint32_t ownerValue;          // the object's GL name
  uint32_t recordedGeneration;  // definitions ended
  uint32_t builtGeneration;     // the recorded generation the shader was built from
  uint32_t localConstantGeneration;      // advanced by each local-constant change
  uint32_t seenLocalConstantGeneration;  // the generation the last bind reported
  uint32_t usedInputMask;                // bit p: input position p has a register
  uint32_t inputMap[kEvsInputPositions]; // position -> input register, all ones for none
  // Registers given to the symbols, kEvsNoRegister for an unused one.
  uint16_t inputRegister[16];
  uint16_t variantRegister[16];
  uint16_t invariantRegister[256];
  uint16_t localConstantRegister[256];
  uint16_t localRegister[16];
  // Constants: register -> slot (invariants their value slot, local
  // constants 256 + slot, bound state 512 + its parameter index), and the
  // bit sets of used value slots.
  uint16_t registerToSlot[256];
  uint32_t usedInvariants[8];
  uint32_t usedLocalConstants[8];
  uint32_t nextConstant;    // next free constant register
  uint32_t hiddenConstant;  // register of (0, 0.5, 1, -1), kEvsNoRegister until needed
  uint32_t scratchBase;     // first temporary after the locals
  uint32_t failed;
  // Value slot -> constant register (invariants 0-255, local constants
  // 256 + slot), -1 for a slot the program does not read.
  int16_t constantOfSlot[512];
  uint8_t constantsWritten;  // an upload of the last selection or draw wrote a register
  // Bound GL state: the register of each bound-state symbol, whether the
  // context has bound-state symbols at all, which fog values the program
  // reads (0x1 colour, 0x2 parameters), and what the state evaluators of
  // ARB programs read: the slot map by parameter index (one register per
  // state value, however many swizzles read it) and the usage words.
  uint16_t boundRegister[kEvsBoundParameterRecords];
  uint8_t hasStateBindings;
  uint8_t fogBindings;
  ArbHwProgram stateProgram;
};
static_assert(offsetof(EvsHwShaderRecord, shader) == offsetof(HwShaderRecordHead, shader));

}  // namespace zticd
