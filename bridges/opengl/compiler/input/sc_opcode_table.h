// The opcode tables of the compiler: one descriptor per IR opcode id with
// its operand counts and its four handlers (prepare, check, lower, parse),
// and the cost figures per id that size a compile's memory. Both tables
// have 376 rows built from the one list in sc_opcode_rows.inc.
//
// IR opcode ids: 0-96 the Direct3D-9 opcodes, 97-113 the private opcodes of
// Direct3D-9 streams, 114 a private opcode made inside the compiler,
// 128-335 the model-4/5 opcodes (published number + 128), 640-679 the
// private opcodes of model-4 streams (opcode values 512-551).
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// The tokens a parse handler reads: `at` is the next token, `end` one past
// the last token of the stream. No handler reads at or past `end`.
struct ScTokenCursor {
  const uint32_t* at;
  const uint32_t* end;
};

// Slot 1 and slot 3: non-zero to continue / on success.
using ScPrepareFn = uint32_t (*)(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
using ScLowerFn = ScPrepareFn;
// Slot 2: non-zero accepts the instruction.
using ScCheckFn = uint32_t (*)(ScCompileOptions* options, const ScInstr* instr);
// Slot 4: reads the operand tokens that follow the instruction token into
// the instruction and advances the cursor past them. `sourceAddress` is the
// pending relative-address flag of the sources; `extraResultTokens`
// receives 1 when the result used a relative-address token. Non-zero on
// success, 0 refuses the instruction.
using ScParseFn = uint32_t (*)(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr,
                               uint32_t* sourceAddress, uint32_t* extraResultTokens);

struct ScOpcodeDesc {
  uint32_t id;
  uint32_t resultCount;   // 0, 1 or 2
  uint32_t flow;          // 1 for flow-control opcodes
  uint32_t sourceCount;   // 0-5
  ScPrepareFn prepare;    // slot 1
  ScCheckFn check;        // slot 2
  ScLowerFn lower;        // slot 3
  ScParseFn parse;        // slot 4
};
static_assert(sizeof(ScOpcodeDesc) == 48);

struct ScOpcodeInfo {
  uint32_t id;
  uint32_t resultCount;
  uint32_t flow;
  uint32_t sourceCount;
  uint32_t weight;
  uint32_t machinePerComponent;  // machine instructions
  uint32_t perComponent;         // 1: the figure counts per written component
};
static_assert(sizeof(ScOpcodeInfo) == 28);

constexpr uint32_t kScOpcodeRows = 376;
extern const ScOpcodeDesc kScOpcodeDescs[kScOpcodeRows];
extern const ScOpcodeInfo kScOpcodeInfos[kScOpcodeRows];
extern const char* const kScOpcodeMnemonics[kScOpcodeRows];

// The row position of an id: 0-334 themselves, 640-675 from row 338,
// 676-679 the row of the private range's default (336); -1 for any other
// id, 335 included.
int32_t scOpcodeRow(uint32_t id);
// The descriptor / cost row of an id by that rule, or null.
const ScOpcodeDesc* scLookupOpcodeDesc(uint32_t id);
const ScOpcodeInfo* scLookupOpcodeInfo(uint32_t id);
// Ids 0-113: the row and 0; else 0x8000FFFF (out untouched).
int32_t scGetOpcodeDescForD3D9(uint32_t id, const ScOpcodeDesc** out);
// Ids 128-679 with a descriptor: the row and 0; else 0x8000FFFF.
int32_t scGetOpcodeDescForD3D10(uint32_t id, const ScOpcodeDesc** out);

// ---- default handlers ----
// Prepare and lower: 1, changes and emits nothing.
uint32_t scReturnTrue3(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Check: accepts every instruction.
uint32_t scCheckDefault(ScCompileOptions* options, const ScInstr* instr);
// Check: refuses every instruction.
uint32_t scCheckReject(ScCompileOptions* options, const ScInstr* instr);
// Lower: fails.
uint32_t scLowerFail(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Parse: refuses (the Direct3D-9 values no instruction has).
uint32_t scParseRefuse(ScCompileOptions* options, ScTokenCursor* cursor, ScInstr* instr, uint32_t* sourceAddress,
                       uint32_t* extraResultTokens);

}  // namespace zticd
