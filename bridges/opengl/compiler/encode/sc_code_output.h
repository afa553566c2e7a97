// Code output: the encoded words go into the result's code buffer with the
// register counts, and the special inputs and outputs of the register maps
// are recorded in the compile state. Beside it the small services on the
// register maps and machine records that the compiler and the back end use,
// and the operation-field classes of the texture unit.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// Copies the words of the machine list from the first instruction of
// function 0 into a host block of (instructions + 1) words, records the end
// instruction's position and fills the result's code size, compile state
// and three register counts. 0 or out of memory (the result keeps no code).
int32_t scEmitCode(ScCompileState* state);

// Records the map slots of the special inputs and outputs (ScSpecialRegisters).
void scFindOutputRegisters(ScCompileState* state);

// Other than pixel programs, under program flag 0x4000: input entry 0 holds
// the four components with values 0-3 and is the map's only entry.
void scMarkFirstOutputEntry(ScCompileState* state);
constexpr uint32_t kScProgramFirstOutputEntry = 0x4000;

// 1 when a pixel program may take the single-output path: the options ask
// for the check, a colour-output word is set, exactly one of the first nine
// output entries carries a colour-like output, program flags 0x406 and mode
// bits 0x300 are clear, 1-8 temporary components, at most 3 samples, no
// indexed accesses and no array space in use; else 0.
uint32_t scCheckPixelOutputs(const ScCompileState* state);

// Word 0 bit 0/1: the map holds a colour component of usage index 0/1; word
// 1 bit i: a texture-coordinate component of usage index i.
void scSummarizeMapUsages(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint16_t* summary);

// From (*position, *component) on: the next component of a present entry
// that matches usage `usage` and usage index `index` (255 matches any; usage
// 30 with index 255 matches the components with the special bit). 1 with
// the place in the in-out words, 0 when none is left; a position above 48
// ends the search at once.
uint32_t scFindMapEntry(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position,
                        uint32_t* component, uint32_t usage, uint32_t index);
constexpr uint32_t kScAnyUsage = 255;
constexpr uint32_t kScSpecialUsage = 30;
constexpr uint16_t kScComponentSpecial = 0x20;

// 1 with the position of the first input record of usage index
// `usageIndex` whose usage is `usage`, or that carries the state-variant
// mark (flag 0x80), or of any usage in a pixel program of version
// 0xFFFF0400 and later; 0 when none matches or there are no records.
uint32_t scFindInputRecord(const ScCompileState* state, uint32_t usage, uint32_t* position, uint32_t usageIndex);
constexpr uint32_t kScRecordVariantMark = 0x80;

// An absent entry without a record gets a 64-byte record from the options'
// map pool and its presence bit; an entry already present is left alone.
// 0, or out of memory when the pool has no record.
int32_t scAddMapEntry(ScRegisterMapHeader* header, ScMapEntry** entries, const ScCompileOptions* options,
                      uint32_t entry);

// Frees the tables a compile leaves in the state (the relocation table,
// resource table, constant groups, constant buffers, swizzle slots,
// texture-coordinate outputs, input and output records, the map records)
// through the options' callbacks and pool, and clears the whole state; a
// state whose compile is still running is left alone.
void scFreeCompileStateTables(ScCompileState* state, const ScCompileOptions* options);

// The constant-register file: 16 groups of 16 registers; a group's words
// 0-1 are its used mask and words 2-3 its defined mask, four bits per
// register (one per component, registers 0-7 in the low word).
constexpr uint32_t kScConstantFileGroups = 16;
// The lowest register with no component used or defined, -1 when none (and
// for a register above 63 in vector form under option word C bits 8-9).
int32_t scFindFreeConstant(const ScCompileState* state);
// Marks the four components of the register used.
void scMarkConstantUsed(uint32_t reg, ScCompileState* state);
// Marks the four components of the register defined and stores their
// values (any group of the compile state's constant groups, the special
// registers of integer and boolean constants included); the used bits stay
// as they are. 0, or 0x80070057 for a register beyond the groups.
int32_t scDefineConstant(ScCompileState* state, uint32_t reg, const uint32_t values[4]);

// The use count raised by one, -1 for no instruction.
int32_t scIncrementUseCount(ScMachineInstr* instr);

// Fills an operand; its relative flag and relative-addressing kind are cleared.
void scInitOperand(ScOperand* operand, uint32_t modifier, uint32_t registerType, uint32_t firstIndex,
                   uint32_t registerNumber, const uint32_t selectors[4]);

// Operation-field classes of an opcode word (its low 14 bits).
uint32_t scIsTextureUnitOp(uint32_t opcodeWord);
uint32_t scIsTextureOrInterpOp(uint32_t opcodeWord);
uint32_t scIsTextureClassOp(uint32_t opcodeWord);
uint32_t scIsOpField1039or103A(uint32_t opcodeWord);

}  // namespace zticd
