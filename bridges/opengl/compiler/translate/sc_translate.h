// Translation of the parsed program into machine instructions: the
// per-instruction driver, the operand translation around the lowering
// handlers, the lowering helpers with the built-in literal table, and the
// lowering of the Direct3D-9 arithmetic operations.
#pragma once

#include <cstdint>

#include "compiler/driver/sc_compile.h"

namespace zticd {

// ---- lowering helpers ----
constexpr uint32_t kScFirstLiteral = 256;
constexpr uint32_t kScLiteralCount = 13;
// Entries 256-268, four 32-bit values each.
extern const uint32_t kScLiteralTable[kScLiteralCount][4];
constexpr uint32_t kScWordLiteralLoad = 0x80211F80;
constexpr uint32_t kScWordMov = 0xD003132A;
constexpr uint32_t kScWordAdd = 0xC0070800;

// Makes operand slot k of `instr` read literal entry `entry` with the given
// selectors and modifier. The entry's values are loaded into the components
// of a new temporary that the selectors name, and slot k reads it; 1, or 0
// when an emission fails.
uint32_t scEmitWithImmediate(uint32_t k, ScInstr* instr, uint32_t entry, uint32_t modifier, uint32_t x, uint32_t y,
                             uint32_t z, uint32_t w, ScMachineInstr** cursor, uint32_t noConstant);
// Literal load 0x80211F80 of `values` (indexed by component) into the
// components `mask` of temporary `temp`.
uint32_t scEmitLiteralLoad(ScCompileState* state, uint32_t temp, uint32_t mask, const uint32_t values[4],
                           ScMachineInstr** cursor);
// MOV 0xD003132A on a copy of the instruction.
uint32_t scEmitMov(ScMachineInstr** cursor, const ScInstr* instr);
// The bitwise operation 0x828F0B00 on the predicate sources.
uint32_t scEmitFlagOp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// MOV oC0, r0 (the final colour move of pixel models 1.0-1.4); 1.
uint32_t scEmitMovFromTemplate(const ScInstr* instr, ScCompileOptions* options, ScMachineInstr** cursor);
// Words with bit 22 cannot read a float constant, constant buffer or
// immediate buffer in source 0 or 1: source 0, else source 1, is copied
// into a temporary first.
uint32_t scFixConstantSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                              uint32_t opcodeWord);
uint32_t scEmitBinaryFixSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor,
                                uint32_t opcodeWord);
// The same with 0x864B1100, 0x864B1180, 0x82431005 and 0x82431035.
uint32_t scEmitIntAddImmediate(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scEmitIntSubImmediate(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scEmitBinaryTempSources(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scEmitBinaryTempSourcesB(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The select 0x82070300 (source 2 the condition); a saturating result is
// saturated by a MOV of the result onto itself.
uint32_t scEmitSelect(ScInstr* instr, ScCompileOptions* options, ScMachineInstr** cursor);
// One copy instruction for the whole write mask from source 0: 0x8242903B,
// or 0x82435039 (selector non-zero) and 0x8243503A (selector 0). 0 without
// result or source, or when an operand cannot be encoded.
uint32_t scLowerOperandCopies(ScInstr* instr, ScMachineInstr** cursor, uint32_t flag);
uint32_t scLowerSourceToTemp(ScInstr* instr, ScMachineInstr** cursor, uint32_t selector);

// ---- arithmetic lowering ----
// MOV t.xyzw = source k into a new temporary, then source k reads t with
// its selectors and modifier; the temporary's number, 0 when an emission
// failed.
uint32_t scCopySourceToTemp(ScCompileOptions* options, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
uint32_t scLowerMov(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerAdd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSub(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerMul(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerMad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerMin(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerMax(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerFrc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerAbs(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerRcp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerMova(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// 1/sqrt|a|, 2^a and log2|a| of a replicated source (one instruction per
// component from model 4 on).
uint32_t scLowerRsq(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerExp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerLog(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDp2add(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Source 2 of DP2ADD keeps its negate and absolute modifiers.
uint32_t scPrepareDp2add(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDp3(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDp4(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The dot-product family: id 8 DP3, 9 DP4, 90 DP2ADD, 143 DP2.
uint32_t scLowerDotProduct(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t id);
// SLT and SGE: comparison 4 (less) or 3 (greater or equal) per component,
// selecting 1.0 or 0.0.
uint32_t scLowerSetOnCompare(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t comparison);
uint32_t scLowerSge(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSlt(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scPrepareMad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Source 0 of EXP, LIT, IFC, EXPP and the model-4 IF: a constant is copied
// into a temporary first.
uint32_t scPrepareExp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Source 0 of REP and IF: a constant stays where it is.
uint32_t scPrepareRep(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);

// ---- flow control ----
// One flow instruction: the flow mark, the word with the instruction's
// predicate, its comparison as condition code, the control kind, the link
// (when known, the target gains a use), write mask x and the condition
// operands as sources 0 and 1.
uint32_t scEmitFlowInstr(const ScInstr* instr, uint32_t opcodeWord, uint32_t controlKind, ScMachineInstr* target,
                         ScMachineInstr** cursor);
// Links `jump` to `target` (often the record at the cursor, filled by
// whatever is translated next), which gains one use.
void scLinkJump(ScMachineInstr* jump, ScMachineInstr* target);
uint32_t scLowerIfc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerElse(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerEndif(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// IF on a boolean constant, loops (the counting constant's number and type
// are kept in work words 0 and 1 by the prepare handlers), breaks, continues, calls, labels and
// returns; DEF, DEFI and DEFB record their values.
uint32_t scPrepareLoop(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerIf(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerLoop(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerEndloop(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerRep(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerEndrep(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerBreak(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerBreakc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerBreakp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerContinue(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerCall(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerCallnz(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerLabel(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerRet(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDef(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDefi(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDefb(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The model-4 forms: IF on a test of source 0, LOOP and ENDLOOP without a
// counter, the conditional call, return and continue, and SWITCH with its
// CASE, DEFAULT and ENDSWITCH.
uint32_t scLowerD3D10If(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerD3D10Loop(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// Opens a model-4 loop: the loop begin `opcodeWord` with `begin`'s
// condition (opcode controls) and present sources 0 and 1, control kind 6,
// pushed on the open-loop stack. 0 when 64 loops are open already.
uint32_t scOpenD3D10Loop(const ScInstr* begin, uint32_t opcodeWord, ScMachineInstr** cursor);
uint32_t scLowerD3D10Endloop(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerCallc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerRetc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerContinuec(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerSwitch(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerCase(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerDefault(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scLowerEndswitch(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor);
// The return-depth operand of a function: file 38 numbered by its call
// depth up to 5, a temporary beyond.
ScOperand scFunctionReturnRegister(ScCompileState* state, uint32_t function);

// ---- operand translation (1 on success, 0 fails the compile) ----
struct ScSavedResults {
  ScResultOperand result[2];
};
uint32_t scTranslateOperands(ScCompileState* state, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scRedirectResults(ScInstr* instr, ScSavedResults* saved, uint32_t redirectFlags[2]);
uint32_t scCombinePredicates(ScCompileState* state, ScInstr* instr, ScMachineInstr** cursor);
uint32_t scWriteBackResults(ScCompileState* state, ScInstr* instr, const uint32_t redirectFlags[2],
                            const ScSavedResults* saved, ScMachineInstr** cursor);
uint32_t scLowerSourceModifier(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// The constant sources of one instruction copied into temporaries so far.
struct ScConstantCopies {
  uint32_t copied;  // bit k: source k reads a copy
  uint32_t type[5];
  uint32_t number[5];
};
uint32_t scShareConstantSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor,
                               ScConstantCopies* copies);
// The same in vector form (its own exclusion and force hints; the
// conditions of the model-4 flow instructions are always copied).
uint32_t scShareConstantSourceVector(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor,
                                     ScConstantCopies* copies);
uint32_t scHasResultSourceOverlap(const ScInstr* instr, uint32_t result);
// A one- or two-source step of the instruction's program writing `mask` of
// (type, number), not predicated (opcode id 1).
ScInstr scStepInstr(const ScInstr* instr, uint32_t type, uint32_t number, uint32_t mask, uint32_t operandFlags);
// Integer and boolean constant sources: read through the float constant
// that holds them, or loaded as literals from their definition.
uint32_t scLoadIntConstantSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// A constant-buffer source: left for the encoder when the buffer is placed
// whole or (not relatively indexed) a placed part covers the register;
// otherwise read into a new temporary by the indexed load 0x82435039 of
// (buffer << 12) + register, indexed by its relative address or by zero.
uint32_t scLoadConstantBufferSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// The immediate constant buffer (type 44): read where it was placed, or a
// row loaded into a new temporary the source then reads.
uint32_t scLoadImmediateBufferSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// Records that float constant `reg` holds integer or boolean constant map
// entry `entry` (boolean n: n, integer n: 16 + n, entry 33 + n: type-49
// constant n): in the workspace's map and in the compile state's remapping
// table the operand encoder reads.
void scHoldIntConstant(ScCompileState* state, uint32_t entry, uint32_t reg);
// A relatively addressed source: its index plus the register number into
// the next of the 16 address temporaries 5248-5263 (0x8242103C), then the
// addressed register into a new temporary by special moves, which the
// source reads.
uint32_t scLowerRelativeAddress(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// A geometry input v[vertex][n]: the vertex stride (the input-map entries
// in use, rounded up to a multiple of 4) times the vertex plus n must stay
// within the 64 registers a machine word names; past them the input is
// copied into a new temporary by the wide copy 0xC003132B, which the
// source reads. 0 when the copy cannot be emitted.
uint32_t scLimitGeometryInputIndex(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// The index load 0x8242103C with its result-class flags: 0x200000 when
// `flag` is 0, 0x400000 from bit 0 of `bit`; a constant source is copied
// into a temporary first.
uint32_t scEmitBinaryWithFlags(uint32_t bit, ScCompileOptions* options, ScMachineInstr** cursor, ScInstr* instr,
                               uint32_t flag);
// An immediate source read from a temporary the literal load fills.
uint32_t scLoadImmediateSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// The NOT of a predicate source into predicate register 0x4004 + k.
uint32_t scInvertPredicateSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);
// Both predicates of an instruction combined into 0x4005.w, which then
// predicates it.
uint32_t scCombineSecondPredicate(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor);

// ---- translation driver ----
// The negated form of a Direct3D-9 source modifier.
uint32_t scNegateSourceModifier(uint32_t modifier);
// The copies one source instruction expands into (at most four); 1.
uint32_t scExpandMatrixMacro(uint32_t* count, ScInstr* scratch, const ScInstr* instr);
// Translates one source instruction at the cursor: expansion, then per copy
// check, prepare, operand translation, result redirection, predicates,
// lowering and write-back; records the instruction's first machine
// instruction and count. 0, or 0x80070057 (modeFlags bit 5 set when a step
// after the prepare handler failed).
// Translates every function, closes the program with its end instruction
// and runs the kind's set-up passes: 0, 0x8007000E or 0x80070057 (no
// function), or the negative answer of a set-up pass.
int32_t scTranslateProgram(ScCompileOptions* options, ScCompileInput* input, ScCompileState* state);
// Pixel programs: marks in the 256-entry output-component table (made on
// first use) the entries and components that the in-use state-variant
// records name. 0 or 0x8007000E.
int32_t scFillOutputComponentTable(ScCompileState* state);
int32_t scTranslateInstr(ScCompileOptions* options, ScCompileState* state, ScInstr* instr, ScInstr* scratch,
                         ScMachineInstr** cursor);

}  // namespace zticd
