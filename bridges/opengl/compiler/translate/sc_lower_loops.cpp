// Lowering of loops, breaks, SWITCH, calls and returns into jump machine
// instructions, of IF on a boolean constant and the model-4 IF, and of the
// constant definitions DEF, DEFI and DEFB, which record values instead of
// emitting code.
#include <cstring>

#include "compiler/encode/sc_code_output.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_loop_unroll.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "compiler/driver/sc_resource_usage.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr uint32_t kConditionNotEqual = 5;
constexpr uint32_t kConditionGreaterEqual = 3;
constexpr uint32_t kConditionAlways = 7;
constexpr uint32_t kConditionNever = 0;
constexpr uint32_t kKindIfBool = 1;
constexpr uint32_t kKindIfCompare = 3;
constexpr uint32_t kKindConditionTest = 4;
constexpr uint32_t kKindLoop = 6;
constexpr uint32_t kKindEndLoop = 7;
constexpr uint32_t kKindRep = 8;
constexpr uint32_t kKindEndRep = 9;
constexpr uint32_t kKindBreak = 10;
constexpr uint32_t kKindContinue = 11;
constexpr uint32_t kKindCaseTest = 12;
constexpr uint32_t kKindDefault = 13;
constexpr uint32_t kKindSwitchBreak = 14;
constexpr uint32_t kConditionEqual = 2;
constexpr uint32_t kIdCase = 134;
constexpr uint32_t kIdEndswitch = 151;
constexpr uint32_t kIdSwitch = 204;
constexpr uint32_t kKindCallLoad = 15;
constexpr uint32_t kKindCall = 16;
constexpr uint32_t kKindReturn = 17;
constexpr uint32_t kWordCall = 0x83061B00;
constexpr uint32_t kWordReturn = 0x8100102D;
constexpr uint32_t kWordIntAdd = 0x868F0A00;
constexpr uint32_t kWordIntAddImmediate = 0x864B1100;
constexpr uint32_t kWordIntSubImmediate = 0x864B1180;
constexpr uint32_t kWordPredicateAnd = 0x828F0B40;
constexpr uint32_t kIntegerFlag = 0x8;
constexpr uint32_t kTypeLoopRegister = 15;
constexpr uint32_t kTypePredicate = 19;
constexpr uint32_t kTypeReturnDepth = 38;
constexpr uint32_t kTypeImmediate = 37;
constexpr uint32_t kDummyTemp = 4096;
constexpr uint32_t kTestPredicate = 0x4006;
constexpr uint32_t kLiteralIntegers = 263;  // integer 1, ...
constexpr uint32_t kSubroutineFlag = 0x10;
constexpr uint32_t kRecursiveFlag = 0x2;
constexpr uint32_t kSpecialBool = 0x120;
constexpr uint32_t kSpecialInt = 0x130;
constexpr uint32_t kConstantsPresent = 0x10000;

void link(ScMachineInstr* jump, ScMachineInstr* target) { scLinkJump(jump, target); }

ScOperand registerOperand(uint32_t type, uint32_t number, uint32_t selector) {
  ScOperand o{};
  o.registerType = type;
  o.registerNumber = number;
  for (uint32_t& s : o.selector) s = selector;
  return o;
}

// A one-source step of the instruction writing `mask` of (type, number).
ScInstr step(const ScInstr* instr, uint32_t type, uint32_t number, uint32_t mask, uint32_t operandFlags) {
  ScInstr s = *instr;
  s.opcodeId = 1;
  s.operandFlags = operandFlags;
  s.opcodeControls = 0;
  s.predicateFlags = 0;
  s.result[0] = {};
  s.result[0].registerType = type;
  s.result[0].registerNumber = number;
  s.result[0].writeMask = mask;
  return s;
}

// Literal load 0x80211F80 of `value` into component c of (type, number).
uint32_t loadLiteral(const ScInstr* instr, uint32_t type, uint32_t number, uint32_t c, uint32_t value,
                     ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  ScInstr load = step(instr, type, number, 1u << c, kScHasResult | kScHasSource0);
  scSetMachineOpcode(kScWordLiteralLoad, cursor, &load);
  ScMachineInstr* m = *cursor;
  if (!scLowerDest(c, cursor, &load, state)) return 0;
  m->sources[0].kind = kScKindLiteral;
  m->sources[0].registerCode = value;
  return scInsertMachineInstr(state, nullptr, cursor, 0) == kScOk;
}

// An unconditional jump of `kind` whose sources are dummy reads.
uint32_t emitJump(const ScInstr* instr, uint32_t kind, ScMachineInstr* target, ScMachineInstr** cursor) {
  ScInstr jump = *instr;
  jump.opcodeControls = kConditionAlways;
  jump.operandFlags = 0x18;
  jump.operands[0] = registerOperand(0, kDummyTemp, 0);
  jump.operands[1] = registerOperand(0, kDummyTemp, 0);
  return scEmitFlowInstr(&jump, kScJumpWord, kind, target, cursor);
}

// A jump whose target is known only when its construct closes: it joins
// the chain at `head` through its link target (continues) or its break
// target (breaks).
uint32_t chainJump(const ScInstr* instr, uint32_t kind, ScMachineInstr** head, bool viaLink, ScMachineInstr** cursor) {
  ScMachineInstr* const jump = *cursor;
  if (!emitJump(instr, kind, nullptr, cursor)) return 0;
  (viaLink ? jump->linkTarget : jump->breakTarget) = *head;
  *head = jump;
  return 1;
}

// The integer add 0x868F0A00: (type, number).c += source.
uint32_t emitIntAdd(const ScInstr* instr, uint32_t type, uint32_t number, uint32_t c, const ScOperand& source,
                    ScMachineInstr** cursor) {
  ScInstr add = step(instr, type, number, 1u << c, 0x19);
  add.opcodeId = 2;
  add.operands[0] = registerOperand(type, number, c);
  add.operands[1] = source;
  (*cursor)->flags |= kIntegerFlag;
  return scEmitBinary(&add, kWordIntAdd, cursor);
}

// Links a new loop begin into the loop tree: `last` is the loop begin
// opened last at the same depth (its next loop when both have the same
// enclosing loop in the same function), `outer` the enclosing one.
void chainLoopBegin(ScMachineInstr* begin, ScMachineInstr* last, ScMachineInstr* outer) {
  const uint32_t parent = scLoopLinkOf(outer);
  std::memset(begin->loopChain, 0, sizeof begin->loopChain);
  begin->loopChain[kScLoopEnclosing] = parent;
  if (last && last != begin && last->functionIndex == begin->functionIndex &&
      last->loopChain[kScLoopEnclosing] == parent) {
    last->loopChain[kScLoopNext] = scLoopLinkOf(begin);
    begin->loopChain[kScLoopPrevious] = scLoopLinkOf(last);
  } else if (outer) {
    outer->loopChain[kScLoopFirstInner] = scLoopLinkOf(begin);
  }
}

// LOOP and REP: the counter's y starts at 0 and the loop-begin jump
// compares it with the iteration count (the count source's x).
uint32_t openLoop(const ScInstr* instr, uint32_t kind, const ScOperand& count, uint32_t counterType,
                  uint32_t counterNumber, uint32_t constant, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->loopDepth >= kScMaxNesting) return 0;
  ScLoopRecord& rec = ws->loopStack[ws->loopDepth];
  ScMachineInstr* const outer = ws->loopDepth ? ws->loopStack[ws->loopDepth - 1].begin : nullptr;
  ScMachineInstr* const last = rec.begin;
  rec = {};
  rec.constant = constant;
  rec.constantType = instr->work[1];
  rec.counterType = counterType;
  rec.counterNumber = counterNumber;
  ++ws->loopDepth;
  if (kind == kKindLoop) {
    // aL.x = the start value (the constant's y).
    ScInstr mov = step(instr, counterType, counterNumber, 0x1, kScHasResult | kScHasSource0);
    mov.operands[0] = count;
    for (uint32_t& s : mov.operands[0].selector) s = count.selector[1];
    if (!scLowerMov(instr->owner->options, &mov, cursor)) return 0;
  }
  if (!loadLiteral(instr, counterType, counterNumber, 1, 0, cursor)) return 0;
  ScInstr jump = *instr;
  jump.opcodeControls = kConditionGreaterEqual;
  jump.operandFlags = 0x18;
  jump.operands[0] = registerOperand(counterType, counterNumber, 1);
  jump.operands[1] = count;
  for (uint32_t& s : jump.operands[1].selector) s = count.selector[0];
  rec.begin = *cursor;
  chainLoopBegin(rec.begin, last, outer);
  return scEmitFlowInstr(&jump, kScJumpWord, kind, nullptr, cursor);
}

// The loop begin and the breaks leave to `after`; continues go to `end`,
// the first instruction of the loop's end.
void finishLoop(ScLoopRecord& rec, ScMachineInstr* end, ScMachineInstr* after) {
  link(rec.begin, after);
  for (ScMachineInstr* b = rec.breaks; b;) {
    ScMachineInstr* const older = b->breakTarget;
    b->breakTarget = after;
    b = older;
  }
  for (ScMachineInstr* c = rec.continues; c;) {
    ScMachineInstr* const older = c->linkTarget;
    link(c, end);
    c = older;
  }
}

// ENDLOOP and ENDREP: the loop register advances by the constant's step
// (LOOP only), the counter by 1; the backward jump goes to the loop begin,
// which, with the loop's breaks, leaves to the instruction after it.
uint32_t closeLoop(ScCompileOptions* options, ScInstr* instr, uint32_t kind, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  ScWorkspace* ws = state->workspace;
  if (ws->loopDepth == 0) return 0;
  ScLoopRecord& rec = ws->loopStack[ws->loopDepth - 1];
  ScMachineInstr* const advance = *cursor;
  if (kind == kKindEndLoop) {
    ScInstr stepRead = step(instr, 0, 0, 0x1, 0x19);
    stepRead.operands[1] = registerOperand(rec.constantType, rec.constant, 2);
    if (!scLoadIntConstantSource(state, &stepRead, 1, cursor) ||
        !emitIntAdd(instr, rec.counterType, rec.counterNumber, 0, stepRead.operands[1], cursor))
      return 0;
  }
  ScInstr one = step(instr, 0, 0, 0x2, 0x19);
  if (!scEmitWithImmediate(1, &one, kLiteralIntegers, 0, 0, 0, 0, 0, cursor, 0) ||
      !emitIntAdd(instr, rec.counterType, rec.counterNumber, 1, one.operands[1], cursor))
    return 0;
  if (!emitJump(instr, kind, rec.begin, cursor)) return 0;
  finishLoop(rec, advance, *cursor);
  (void)options;
  --ws->loopDepth;
  return 1;
}

// The function whose LABEL carries `label`, or -1.
int32_t functionOfLabel(const ScCompileState* state, uint32_t label) {
  for (uint32_t f = 1; state->functions && f < state->functionCount; ++f)
    if (state->functions[f].label == label) return static_cast<int32_t>(f);
  return -1;
}

bool subroutine(const ScFunction& fn) { return (fn.flags & kSubroutineFlag) && !(fn.flags & kRecursiveFlag); }

// The return-depth register step of a subroutine: +1 at its LABEL, -1 at RET.
uint32_t stepReturnDepth(const ScInstr* instr, uint32_t function, uint32_t word, ScMachineInstr** cursor) {
  const ScOperand reg = scFunctionReturnRegister(instr->owner, function);
  ScInstr s = step(instr, reg.registerType, reg.registerNumber, 0x1, 0x19);
  s.opcodeId = 2;
  s.operands[0] = reg;
  s.operands[1] = registerOperand(kTypeImmediate, 0, 0);
  s.operands[1].immediate[0] = 1;
  s.operands[1].word = 1;
  (*cursor)->flags |= kIntegerFlag;
  return scEmitBinary(&s, word, cursor);
}

// CALL and CALLNZ: the callee's return depth is loaded, then the call word
// (with the condition of CALLNZ as source 0).
uint32_t lowerCallSite(const ScInstr* instr, const ScOperand& label, const ScOperand* condition,
                       ScMachineInstr** cursor, int32_t conditionCode = -1) {
  ScCompileState* state = instr->owner;
  const int32_t callee = functionOfLabel(state, label.registerNumber);
  if (callee < 0) return 0;
  state->workspace->callMarker = 1;
  state->workspace->properties |= kScPropFlowControl;
  const ScOperand reg = scFunctionReturnRegister(state, static_cast<uint32_t>(callee));
  ScMachineInstr* const load = *cursor;
  if (!loadLiteral(instr, reg.registerType, reg.registerNumber, 0, state->functions[callee].minCallDepth, cursor))
    return 0;
  load->controlKind = kKindCallLoad;
  load->targetBlock = callee;
  ScInstr call = *instr;
  call.operandFlags = 0;
  call.opcodeControls = 0;
  if (condition) {
    call.operandFlags = kScHasSource0;
    call.operands[0] = *condition;
    call.opcodeControls = conditionCode >= 0                ? static_cast<uint32_t>(conditionCode)
                          : condition->modifier == 13 ? 2
                                                      : kConditionNotEqual;
    call.operands[0].modifier = 0;
  }
  ScMachineInstr* const site = *cursor;
  if (!scEmitFlowInstr(&call, kWordCall, kKindCall, nullptr, cursor)) return 0;
  site->targetBlock = callee;
  return 1;
}

}  // namespace

ScOperand scFunctionReturnRegister(ScCompileState* state, uint32_t function) {
  const uint32_t depth = state->functions ? state->functions[function].minCallDepth : 0;
  if (depth <= 5) return registerOperand(kTypeReturnDepth, depth, 0);
  if (5626 + depth < 5696) return registerOperand(0, 5626 + depth, 0);
  return registerOperand(0, scNewTempRegister(state), 0);
}

uint32_t scPrepareLoop(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  // The counting constant, before the operand translation rewrites it.
  instr->work[0] = instr->operands[1].registerNumber;
  instr->work[1] = instr->operands[1].registerType;
  instr->operands[1].loweringHints |= 0x20000;
  return 1;
}

uint32_t scLowerIf(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->ifDepth >= kScMaxNesting) return 0;
  ws->properties |= kScPropFlowControl;
  const uint32_t t = scNewTempRegister(instr->owner);
  if (!loadLiteral(instr, 0, t, 0, 0, cursor)) return 0;
  ScInstr jump = *instr;
  jump.operandFlags = 0x18;
  // The jump skips the block: taken when the value is 0 (not 0 for the NOT
  // of the constant or predicate).
  jump.opcodeControls = instr->operands[0].modifier == 13 ? kConditionNotEqual : kConditionEqual;
  jump.operands[1] = instr->operands[0];
  jump.operands[1].modifier = 0;
  jump.operands[0] = registerOperand(0, t, 0);
  ScMachineInstr* const at = *cursor;
  if (!scEmitFlowInstr(&jump, kScJumpWord, kKindIfBool, nullptr, cursor)) return 0;
  ws->ifStack[ws->ifDepth++] = {at, nullptr};
  return 1;
}

uint32_t scLowerLoop(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  const ScOperand& aL = instr->operands[0];
  return openLoop(instr, kKindLoop, instr->operands[1], kTypeLoopRegister, aL.registerNumber,
                  instr->work[0], cursor);
}

uint32_t scLowerRep(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return openLoop(instr, kKindRep, instr->operands[0], 0, scNewTempRegister(instr->owner), instr->work[0], cursor);
}

uint32_t scLowerD3D10If(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->ifDepth >= kScMaxNesting) return 0;
  ws->properties |= kScPropFlowControl;
  // The jump skips the block when the test fails: a non-zero test (any of
  // control bits 7-9) jumps when the value equals 0, a zero test when it
  // does not.
  ScInstr test = *instr;
  test.operandFlags = 0x18;  // sources 0 and 1
  test.opcodeControls = (instr->opcodeControls & 0x380) ? kConditionEqual : kConditionNotEqual;
  test.operands[1] = registerOperand(kTypeImmediate, 0, 0);
  ScMachineInstr* const jump = *cursor;
  if (!scEmitFlowInstr(&test, kScJumpWord, kKindIfCompare, nullptr, cursor)) return 0;
  ws->ifStack[ws->ifDepth++] = {jump, nullptr};
  return 1;
}

uint32_t scOpenD3D10Loop(const ScInstr* begin, uint32_t opcodeWord, ScMachineInstr** cursor) {
  ScWorkspace* ws = begin->owner->workspace;
  if (ws->loopDepth >= kScMaxNesting) return 0;
  ScLoopRecord& rec = ws->loopStack[ws->loopDepth];
  ScMachineInstr* const outer = ws->loopDepth ? ws->loopStack[ws->loopDepth - 1].begin : nullptr;
  ScMachineInstr* const last = rec.begin;
  rec = {};
  ++ws->loopDepth;
  rec.begin = *cursor;
  chainLoopBegin(rec.begin, last, outer);
  return scEmitFlowInstr(begin, opcodeWord, kKindLoop, nullptr, cursor);
}

uint32_t scLowerD3D10Loop(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // No counter: the loop begin is a jump that is never taken, which only
  // leads to the loop's end.
  ScInstr begin = *instr;
  begin.opcodeControls = kConditionNever;
  begin.operandFlags = 0;
  return scOpenD3D10Loop(&begin, kScJumpWord, cursor);
}

uint32_t scLowerD3D10Endloop(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->loopDepth == 0) return 0;
  ScLoopRecord& rec = ws->loopStack[ws->loopDepth - 1];
  ScMachineInstr* const back = *cursor;
  if (!emitJump(instr, kKindEndLoop, rec.begin, cursor)) return 0;
  finishLoop(rec, back, *cursor);
  --ws->loopDepth;
  return 1;
}

uint32_t scLowerEndloop(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return closeLoop(options, instr, kKindEndLoop, cursor);
}

uint32_t scLowerEndrep(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return closeLoop(options, instr, kKindEndRep, cursor);
}

uint32_t scLowerBreak(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  // Inside a predicate IF, which runs as predicated code, the break is
  // taken only where the IF's predicate holds: a break on that predicate.
  if (instr->predicateFlags & 1) {
    ScInstr guarded = *instr;
    guarded.predicateFlags = 0;
    guarded.operandFlags = kScHasSource0;
    guarded.operands[0] = registerOperand(kTypePredicate, instr->predicateRegister, instr->predicateComponent & 3);
    guarded.operands[0].modifier = instr->predicateFlags & 2 ? 13 : 0;
    return scLowerBreakp(options, &guarded, cursor);
  }
  // Inside a SWITCH opened within the innermost loop the break leaves the SWITCH.
  if (ws->switchDepth && ws->switchStack[ws->switchDepth - 1].loopDepth == ws->loopDepth) {
    return chainJump(instr, kKindSwitchBreak, &ws->switchStack[ws->switchDepth - 1].breaks, false, cursor);
  }
  if (ws->loopDepth == 0) return 0;
  // A break is a branch like BREAKC and BREAKP: without the flow-control
  // property a loop whose only exit is a bare break would keep its jump
  // unlinked (the block build links breaks only in flow-control programs).
  ws->properties |= kScPropFlowControl;
  return chainJump(instr, kKindBreak, &ws->loopStack[ws->loopDepth - 1].breaks, false, cursor);
}

uint32_t scLowerContinue(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->loopDepth == 0) return 0;
  return chainJump(instr, kKindContinue, &ws->loopStack[ws->loopDepth - 1].continues, true, cursor);
}

namespace {

using LowerFn = uint32_t (*)(ScCompileOptions*, ScInstr*, ScMachineInstr**);

// The conditional forms: IFC (models 1-3) or the model-4 IF on the
// instruction's condition, then `body` without operands, then ENDIF.
uint32_t lowerConditional(ScCompileOptions* options, ScInstr* instr, LowerFn body, ScMachineInstr** cursor) {
  instr->owner->workspace->properties |= kScPropFlowControl;
  ScInstr plain = *instr;
  plain.operandFlags = 0;
  const bool model4 = (instr->owner->version >> 8 & 0xFF) >= 4;
  return (model4 ? scLowerD3D10If(options, instr, cursor) : scLowerIfc(options, instr, cursor)) &&
         body(options, &plain, cursor) && scLowerEndif(options, &plain, cursor);
}

}  // namespace

uint32_t scLowerBreakc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerConditional(options, instr, scLowerBreak, cursor);
}

uint32_t scLowerBreakp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  ScWorkspace* ws = state->workspace;
  if (ws->ifDepth >= kScMaxNesting || ws->loopDepth == 0) return 0;
  ws->properties |= kScPropFlowControl;
  ScOperand test = instr->operands[0];
  ScInstr plain = *instr;
  plain.operandFlags = 0;
  plain.predicateFlags = 0;
  if (instr->predicateFlags & 1) {
    // Both predicates into the test register first: 0x4006, or, under the
    // IF copies of three or four nested predicate IFs (0x4006 and 0x4007),
    // the register after the innermost copy, so that no open copy is lost.
    const uint32_t innermost = instr->predicateRegister;
    const uint32_t testRegister =
        innermost >= kTestPredicate && innermost < kTestPredicate + 2 ? innermost + 1 : kTestPredicate;
    ScInstr both = step(instr, kTypePredicate, testRegister, 0x1, 0x19);
    both.opcodeId = 111;
    both.operands[0] = registerOperand(kTypePredicate, instr->predicateRegister, instr->predicateComponent & 3);
    both.operands[0].modifier = instr->predicateFlags & 2 ? 13 : 0;
    both.operands[1] = test;
    if (!scTranslateOperands(state, &both, cursor) || !scEmitBinary(&both, kWordPredicateAnd, cursor)) return 0;
    test = registerOperand(kTypePredicate, testRegister, 0);
  }
  // The jump skips the break: taken when the test equals a literal 0 (does
  // not, for its NOT), as the IF on a predicate compares.
  const uint32_t zero = scNewTempRegister(state);
  if (!loadLiteral(instr, 0, zero, 0, 0, cursor)) return 0;
  ScInstr jump = plain;
  jump.operandFlags = 0x18;
  jump.opcodeControls = test.modifier == 13 ? kConditionNotEqual : kConditionEqual;
  jump.operands[1] = test;
  jump.operands[1].modifier = 0;
  jump.operands[0] = registerOperand(0, zero, 0);
  ScMachineInstr* const at = *cursor;
  if (!scEmitFlowInstr(&jump, kScJumpWord, kKindConditionTest, nullptr, cursor)) return 0;
  ws->ifStack[ws->ifDepth++] = {at, nullptr};
  return scLowerBreak(options, &plain, cursor) && scLowerEndif(options, &plain, cursor);
}

uint32_t scLowerRetc(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerConditional(options, instr, scLowerRet, cursor);
}

uint32_t scLowerContinuec(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerConditional(options, instr, scLowerContinue, cursor);
}

uint32_t scLowerCall(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerCallSite(instr, instr->operands[0], nullptr, cursor);
}

uint32_t scLowerCallnz(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerCallSite(instr, instr->operands[0], &instr->operands[1], cursor);
}

uint32_t scLowerCallc(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // The model-4 test (zero or non-zero) of source 0 is the call's condition.
  ScOperand condition = instr->operands[0];
  condition.modifier = 0;
  ScInstr call = *instr;
  call.operandFlags = kScHasSource0;
  return lowerCallSite(&call, instr->operands[1], &condition, cursor, instr->opcodeControls);
}

uint32_t scLowerLabel(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  const int32_t f = functionOfLabel(state, instr->operands[0].registerNumber);
  if (f < 0) return 0;
  ScFunction& fn = state->functions[f];
  state->workspace->currentFunction = static_cast<uint32_t>(f);
  fn.firstMachine = *cursor;
  if (!subroutine(fn)) return 1;
  return stepReturnDepth(instr, static_cast<uint32_t>(f), kWordIntAddImmediate, cursor);
}

uint32_t scLowerRet(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  const uint32_t f = state->workspace->currentFunction;
  ScFunction* fn = state->functions && f < state->functionCount ? &state->functions[f] : nullptr;
  if (fn && f && subroutine(*fn) && !stepReturnDepth(instr, f, kWordIntSubImmediate, cursor)) return 0;
  ScInstr ret = *instr;
  ret.operandFlags = 0;
  ScMachineInstr* const at = *cursor;
  if (!scEmitFlowInstr(&ret, kWordReturn, kKindReturn, nullptr, cursor)) return 0;
  if (fn && state->workspace->ifDepth == 0) fn->lastMachine = at;
  return 1;
}

uint32_t scLowerSwitch(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  ScWorkspace* ws = state->workspace;
  if (ws->switchDepth >= kScMaxNesting) return 0;
  ws->properties |= kScPropFlowControl;
  ScSwitchRecord& sw = ws->switchStack[ws->switchDepth++];
  sw = {};
  sw.loopDepth = ws->loopDepth;
  // Per CASE of this SWITCH (not of one nested in it), in order: its value
  // into t4096.x, then the jump that compares the selector with it.
  uint32_t depth = 0;
  ScMachineInstr* previous = nullptr;
  for (const ScInstr* i = instr->next; i; i = i->next) {
    if (i->opcodeId == kIdSwitch) ++depth;
    if (i->opcodeId == kIdEndswitch && depth-- == 0) break;
    if (i->opcodeId != kIdCase || depth) continue;
    if (!loadLiteral(instr, 0, kDummyTemp, 0, i->operands[0].immediate[0], cursor)) return 0;
    ScInstr test = *instr;
    test.operandFlags = 0x18;
    test.opcodeControls = kConditionEqual;
    test.operands[1] = registerOperand(0, kDummyTemp, 0);
    ScMachineInstr* const jump = *cursor;
    if (!scEmitFlowInstr(&test, kScJumpWord, kKindCaseTest, nullptr, cursor)) return 0;
    if (previous)
      previous->breakTarget = jump;
    else
      sw.nextCase = jump;
    previous = sw.lastCase = jump;
  }
  sw.defaultJump = *cursor;
  return emitJump(instr, kKindDefault, nullptr, cursor);
}

uint32_t scLowerCase(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->switchDepth == 0) return 0;
  ScSwitchRecord& sw = ws->switchStack[ws->switchDepth - 1];
  if (!sw.nextCase) return 0;
  ScMachineInstr* const jump = sw.nextCase;
  sw.nextCase = jump->breakTarget;
  jump->breakTarget = nullptr;
  link(jump, *cursor);
  return 1;
}

uint32_t scLowerDefault(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->switchDepth == 0) return 0;
  ScSwitchRecord& sw = ws->switchStack[ws->switchDepth - 1];
  link(sw.defaultJump, *cursor);
  sw.hasDefault = 1;
  return 1;
}

uint32_t scLowerEndswitch(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->switchDepth == 0) return 0;
  const ScSwitchRecord sw = ws->switchStack[--ws->switchDepth];
  if (!sw.hasDefault) link(sw.defaultJump, *cursor);
  for (ScMachineInstr* b = sw.breaks; b;) {
    ScMachineInstr* const older = b->breakTarget;
    b->breakTarget = nullptr;
    link(b, *cursor);
    b = older;
  }
  return 1;
}

uint32_t scLowerDef(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  ScCompileState* state = instr->owner;
  uint32_t values[4];
  std::memcpy(values, instr->operands[0].immediate, sizeof values);
  if (state->version >> 16 == kScKindPixel && (state->version >> 8 & 0xFF) == 1) {
    float in[4], out[4];
    std::memcpy(in, values, sizeof in);
    scConvertConstantFloats(out, in);
    std::memcpy(values, out, sizeof values);
  }
  return scDefineConstant(state, instr->result[0].registerNumber, values) >= 0;
}

namespace {

// DEFI and DEFB: the value goes into the first free float constant (when
// there is one) and into the special register of the constant.
uint32_t defineIntConstant(ScInstr* instr, bool boolean) {
  ScCompileState* state = instr->owner;
  ScWorkspace* ws = state->workspace;
  const uint32_t n = instr->result[0].registerNumber;
  if (n >= 16) return 0;
  const uint32_t entry = boolean ? n : 16 + n;
  uint32_t values[4];
  for (uint32_t c = 0; c < 4; ++c) values[c] = instr->operands[0].immediate[boolean ? 0 : c];
  const int32_t free = scFindFreeConstant(state);
  if (free >= 0) {
    const uint32_t reg = static_cast<uint32_t>(free);
    scMarkConstantUsed(reg, state);
    ++state->usedConstantCount;
    if (scDefineConstant(state, reg, values) < 0) return 0;
    scHoldIntConstant(state, entry, reg);
  }
  std::memcpy(ws->intConstantValues[entry], values, sizeof values);
  ws->intConstantDefined[entry] = 1;
  const uint32_t special = (boolean ? kSpecialBool : kSpecialInt) + n;
  if (scDefineConstant(state, special, values) < 0) return 0;
  ws->constantGroups[special >> 4].flags |= kConstantsPresent;
  ws->constantKinds |= boolean ? 2 : 1;
  return 1;
}

}  // namespace

uint32_t scLowerDefi(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) { return defineIntConstant(instr, false); }

uint32_t scLowerDefb(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) { return defineIntConstant(instr, true); }

}  // namespace zticd
