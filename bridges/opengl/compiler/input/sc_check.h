// The check handlers (slot 2 of the opcode table) of the shared operand
// rules, the constant definitions and the flow control. A check looks at
// the instruction's operand types and numbers, the options' register
// limits and the nesting depths of the flow-control lowering; it changes
// nothing. Non-zero accepts, 0 refuses (the compile then fails with
// 0x80070057).
#pragma once

#include <cstdint>

#include "compiler/input/sc_opcode_table.h"

namespace zticd {

// Register types as the checks name them.
constexpr uint32_t kScRegTemp = 0;
constexpr uint32_t kScRegInput = 1;
constexpr uint32_t kScRegConst = 2;
constexpr uint32_t kScRegAddress = 3;  // vertex: address, pixel: texture
constexpr uint32_t kScRegIntConst = 7;
constexpr uint32_t kScRegColorOut = 8;
constexpr uint32_t kScRegDepthOut = 9;
constexpr uint32_t kScRegSampler = 10;
constexpr uint32_t kScRegBoolConst = 14;
constexpr uint32_t kScRegLabel = 18;
constexpr uint32_t kScRegPredicate = 19;
constexpr uint32_t kScRegIntOperand = 49;  // the compiler's own integer operand
// The chip type without the label limit of calls.
constexpr uint32_t kScChipAnyLabel = 0x40000;
constexpr uint32_t kScMaxCallLabel = 63;

// A result the instruction may write and a source 0 it may read.
uint32_t scCheckUnary(ScCompileOptions* options, const ScInstr* instr);
// As unary, and a readable source 1.
uint32_t scCheckBinary(ScCompileOptions* options, const ScInstr* instr);
// As scCheckBinary, and source 2 readable.
uint32_t scCheckTernary(ScCompileOptions* options, const ScInstr* instr);
// DEFB, DEFI, DEF: the register below the program kind's constant count.
uint32_t scCheckDefb(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckDefi(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckDef(ScCompileOptions* options, const ScInstr* instr);
// IF on a boolean constant, IFC and model-4 IF, ELSE: by the IF depth.
uint32_t scCheckIf(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckIfc(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckElse(ScCompileOptions* options, const ScInstr* instr);
// LOOP, REP (integer-constant counter), model-4 LOOP, the loop ends.
uint32_t scCheckLoop(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckRep(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckD3D10Loop(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckEndloop(ScCompileOptions* options, const ScInstr* instr);
// CALL, CALLNZ, LABEL (label in source 0) and CALLC (in source 1).
uint32_t scCheckCall(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckCallc(ScCompileOptions* options, const ScInstr* instr);
uint32_t scCheckSwitch(ScCompileOptions* options, const ScInstr* instr);

}  // namespace zticd
