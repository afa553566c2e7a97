// The encoder: after layout every machine instruction of the program gets
// its address (its index in the program) and its 64-bit instruction word,
// packed field by field from its opcode word, operands and flags; branch
// offsets are resolved afterwards and recorded in the relocation table of
// the compile state.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Opcode words with a field rule of their own.
constexpr uint32_t kScWordWait = 0x80201FF0;
constexpr uint32_t kScWordEndJump = 0x80201F90;
constexpr uint32_t kScWordLiteral = 0x80211F80;
constexpr uint32_t kScWordMove = 0xD003132A;
constexpr uint32_t kScWordWideMove = 0xC003132B;
constexpr uint32_t kScWordTextureLoad = 0x82531034;
constexpr uint32_t kScWordIndexLoad = 0x8242103C;
constexpr uint32_t kScWordReturn = 0x8100102D;
constexpr uint32_t kScWordSampleGradient = 0x80131F30;  // three words
constexpr uint32_t kScWordFetch = 0x80131F40;
constexpr uint32_t kScWordUnitSetup = 0x80021FC0;

// Opcode-word bits the encoder reads.
constexpr uint32_t kScOpExactResult = 0x8000;
constexpr uint32_t kScOpResult = 0x10000;
constexpr uint32_t kScOpSource0 = 0x20000;
constexpr uint32_t kScOpSource1 = 0x40000;
constexpr uint32_t kScOpSample = 0x100000;
constexpr uint32_t kScOpWholeLow = 0x200000;
constexpr uint32_t kScOpImmediate16 = 0x400000;

// Option switches the encoder reads.
constexpr uint32_t kScOptionBAlignDots = 0x200000;
constexpr uint32_t kScOptionCNoBank = 0x300;

// The word of one instruction as far as it depends on the instruction
// alone (steps up to the samples' descriptor; the multi-word samples, the
// chain bit of the previous word and the branch offsets are the walk's).
// In vector form a MOV from a general register above 63 becomes the wide
// copy: the instruction's opcode word is changed.
void scEncodeMachineInstr(const ScCompileOptions* options, ScCompileState* state, ScMachineInstr* instr);

// Encodes the machine list from the first instruction of function 0: the
// dot-product alignment waits, addresses, words, multi-word samples, then
// the branch offsets with their relocation table and the one-instruction
// vertex pass-through bit. 0 or out of memory.
int32_t scEncodeInstructions(ScCompileOptions* options, ScCompileState* state);

}  // namespace zticd
