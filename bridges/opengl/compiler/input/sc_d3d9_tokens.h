// Direct3D-9 shader token programs (models 1.0 to 3.0, vertex and pixel):
// the counter that sizes a compile's memory, the parser that turns the
// stream into ScInstr records, the operand-token decoders and the parse
// handlers (slot 4) of the Direct3D-9 rows of the opcode table.
//
// A stream is `tokenCount` 32-bit tokens: the version token, the
// instructions, and an end token (low 16 bits 0xFFFF). Nothing at or past
// tokens[tokenCount] is read: a stream that runs out before its end token
// is refused.
#pragma once

#include <cstdint>

#include "compiler/input/sc_opcode_table.h"

namespace zticd {

// Special tokens by their low 16 bits.
constexpr uint32_t kScD3D9EndToken = 0xFFFF;
constexpr uint32_t kScD3D9CommentToken = 0xFFFE;
constexpr uint32_t kScD3D9PhaseToken = 0xFFFD;
constexpr uint32_t kScD3D9LastId = 113;
// Operand slots of the relative-address operands: the result's, and
// source k's at kScRelativeSlotBase + k.
constexpr uint32_t kScResultRelativeSlot = 10;
constexpr uint32_t kScRelativeSlotBase = 5;
constexpr uint32_t kScMaxSources = 5;
constexpr uint32_t kScSamplerTypes = 16;

// 0, 0x8007000E when a record cannot be had, 0x80070057 for a malformed
// stream (the records made so far stay in the list).
int32_t scParseD3D9Tokens(ScCompileOptions* options, ScCompileState* state, const uint32_t* tokens,
                          uint32_t tokenCount);
// Adds the stream's figures to the counter record; stops at the first
// token it cannot count (the parser then refuses the stream).
void scCountD3D9Tokens(ScStreamCounts* counts, const uint32_t* tokens, uint32_t tokenCount, uint32_t version);

// ---- operand tokens ----
// Result 0 from a result token; `relativeFollows` is set when a
// relative-address token follows. 0 for a token with bit 31 clear.
uint32_t scDecodeD3D9Dest(uint32_t token, ScInstr* instr, uint32_t* relativeFollows);
// Operand slot k from a source token; sets (never clears) `address` when a
// relative-address token follows. 0 for a token with bit 31 clear.
uint32_t scDecodeD3D9Source(uint32_t token, ScInstr* instr, uint32_t k, uint32_t* address);
uint32_t scDecodeD3D9Predicate(ScInstr* instr, uint32_t token);
// Source and relative-address tokens after the result part (may be
// negative for a length field shorter than the result part).
int32_t scD3D9SourceTokenCount(uint32_t instrToken, uint32_t sourceCount, uint32_t version, uint32_t resultTokens);

// ---- counting helpers ----
// The write mask of a result token (0 when bit 31 is clear); `relative`
// = 1 when it is relatively addressed in a vertex program of 3.0 or later.
uint32_t scD3D9DestWriteMask(uint32_t version, uint32_t* relative, uint32_t token);
// `relative` = 1 when the source is relatively addressed in vertex 2.0 or
// later or pixel 3.0 or later; a source reading the address register adds
// 4 to the machine and value counts and 8 to the small items.
void scCountD3D9SourceCounts(uint32_t token, ScStreamCounts* counts, uint32_t version, uint32_t* relative);
void scAccumulateOpcodeCounts(uint32_t writeMask, const ScOpcodeInfo* info, ScStreamCounts* counts);

// ---- parse handlers (slot 4) ----
uint32_t scParseD3D9Operands(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* sourceAddress,
                             uint32_t* extraResultTokens);
uint32_t scParseD3D9FlowControl(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr,
                                uint32_t* sourceAddress, uint32_t* extraResultTokens);
uint32_t scParseD3D9Dcl(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* sourceAddress,
                        uint32_t* extraResultTokens);
uint32_t scParseD3D9Def(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* sourceAddress,
                        uint32_t* extraResultTokens);
uint32_t scParseD3D9Defb(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* sourceAddress,
                         uint32_t* extraResultTokens);
uint32_t scParseInternal104(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* sourceAddress,
                            uint32_t* extraResultTokens);

}  // namespace zticd
