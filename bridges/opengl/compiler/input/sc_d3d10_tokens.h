// Model-4 token programs (the version token, the length token and the
// instruction tokens of every program kind): the counter that sizes a
// compile's memory, the parser that turns the stream into ScInstr records
// (IR id = model-4 opcode + 128), the operand-token decoders and the parse
// handlers (slot 4) of the model-4 rows of the opcode table.
//
// Nothing at or past tokens[tokenCount] is read, nor past the length the
// stream's own length token gives; a parse handler reads nothing past the
// end of its instruction (opcode token + length).
#pragma once

#include <cstdint>

#include "compiler/input/sc_opcode_table.h"

namespace zticd {

constexpr uint32_t kScD3D10CustomData = 181;  // CUSTOMDATA (opcode 53)
constexpr uint32_t kScD3D10ImmediateBufferClass = 3;
constexpr uint32_t kScD3D10LongProgram = 3000;  // more instruction tokens: a long program
constexpr uint32_t kScD3D10SwitchDepth = 64;
constexpr uint32_t kScD3D10OperandTypes = 40;   // operand types with a register type
// Register types of model-4 operands (those the parse itself tests).
constexpr uint32_t kScRegOutput = 41;
constexpr uint32_t kScRegIndexableTemp = 42;
constexpr uint32_t kScRegConstantBuffer = 43;
constexpr uint32_t kScRegImmediateBuffer = 44;
constexpr uint32_t kScRegNull = 46;
// The optionsA switch of the power-of-two rewrites of UDIV and UMUL.
constexpr uint32_t kScOptPowerOfTwoRewrite = 0x10000000;
// The instruction word that holds the return type of RESINFO and
// SAMPLE_INFO (controls bits 0-1): parserWork[kScReturnTypeWord].
constexpr uint32_t kScReturnTypeWord = 0;

// 0, 0x8007000E when an instruction record cannot be had, 0x80070057 for a
// malformed stream (the records made so far stay in the list).
int32_t scParseD3D10Tokens(ScCompileOptions* options, ScCompileState* state, const uint32_t* tokens,
                           uint32_t tokenCount);
// Adds the stream's figures to the counter record; ends at the first
// instruction it cannot count (the parser then refuses the stream).
void scCountD3D10Tokens(ScStreamCounts* counts, const uint32_t* tokens, uint32_t tokenCount);

// ---- operand tokens ----
// The register type of a model-4 operand type; -1 for types 40 and above.
int32_t scD3D10RegisterType(uint32_t operandType);
// A result or declaration operand from the cursor into `result`;
// `controls` (the opcode token's bits 11-23) give its modifiers. 0 when the
// tokens run out or the operand uses a form that is not read (operand
// types 40 and above, index representations 1 and 4-7, three indices, an
// extended operand token, a relative index inside a relative index).
uint32_t scDecodeD3D10Operand(ScTokenCursor* cursor, ScResultOperand* result, ScInstr* instr, uint32_t controls);
// Source k (0-4) from the cursor into operand slot k, its relative index
// into slot k + 5. 0 as above.
uint32_t scDecodeD3D10Source(ScTokenCursor* cursor, ScInstr* instr, uint32_t k);

// ---- parse handlers (slot 4) ----
// Each gets pointers to its descriptor's result and source counts, reads
// its tokens from the cursor and answers non-zero, or 0 to refuse.
#define ZT_SC_D3D10_PARSERS(X)                                                                        \
  X(scParseD3D10Operands) X(scParseD3D10Extended) X(scParseResinfo) X(scParseUdiv) X(scParseUmul)     \
  X(scParseDclResource) X(scParseDclConstantBuffer) X(scParseDclOperand) X(scParseDclSystemValue)     \
  X(scParseDclIndexRange) X(scParseDclGsPrimitive) X(scParseDclCount) X(scParseDclIndexableTemp)      \
  X(scParseDclThreadGroup) X(scParseDclUavStructured) X(scParseDclTgsmStructured)                     \
  X(scParseDclResourceStructured)
#define ZT_SC_DECLARE_D3D10_PARSER(name) \
  uint32_t name(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* results, uint32_t* sources);
ZT_SC_D3D10_PARSERS(ZT_SC_DECLARE_D3D10_PARSER)
#undef ZT_SC_DECLARE_D3D10_PARSER

}  // namespace zticd
