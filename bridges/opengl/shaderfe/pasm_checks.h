// The assembler's checks and register assignment: the records the constant
// loader of the hardware translation reads, and the count queries.
#pragma once

#include <cstdint>

#include "shaderfe/pasm_context.h"

namespace zticd {

// One constant binding: registers [reg, reg + count) hold the state or
// program values named by the packed code and its argument words.
struct ArbParamBinding {
  uint16_t reg;
  uint16_t count;
  uint32_t code;  // bits 0-3 item 1, 4-11 item 2, 12-19 item 3, 20-27 item 4, 28-31 item 5
  uint32_t value2;
  uint32_t value3;
  uint32_t value4;
  uint32_t value5;
};
static_assert(sizeof(ArbParamBinding) == 24);

// Register types the assigned symbols carry.
enum : uint32_t {
  kPasmRegTemp = 0,
  kPasmRegInput = 1,
  kPasmRegConst = 2,
  kPasmRegAddress = 3,
  kPasmRegTexcoord = 3,
  kPasmRegRastOut = 4,
  kPasmRegAttrOut = 5,
  kPasmRegTexcoordOut = 6,
  kPasmRegColorOut = 8,
  kPasmRegDepthOut = 9,
  kPasmRegSampler = 10,
  kPasmRegMisc = 17,
  kPasmRegFogOut = 20,
  kPasmRegFogIn = 21,
};

// The packed code and argument words of an element's binding path.
void pasmPackBinding(const PasmParamElement* element, uint32_t* code, uint32_t arguments[4]);

// Rewrites' helpers: the internal temporary of a register (one name for
// copies of sources, one for copies of written registers), a move of a
// source into a temporary before an instruction that then reads it, and the
// lowest temporary register free at an instruction (32: none).
PasmSymbol* pasmInternalTemporary(PasmContext* context, bool written, uint32_t reg);
bool pasmCopySource(PasmContext* context, PasmInstruction* at, PasmSource* source, PasmSymbol* temp);
uint32_t pasmFreeTemporary(const PasmInstruction* at);

// 0 when the program may be emitted; 1 with the error index set.
uint32_t pasmCheckProgram(PasmContext* context);
// Query 0 binding array, 1 binding count, 2 input array, 3 input count,
// 4 texture-unit array, 5 its count, 6 texcoordMask, 7 output masks, 8 the
// number of output masks; any other query the binding array. Returns 1.
uint32_t pasmGetCount(PasmContext* context, uint32_t query, void* out);

}  // namespace zticd
