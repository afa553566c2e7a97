// Lowering of structured flow control into jump machine instructions whose
// links the block build reads: IFC, ELSE and ENDIF.
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

constexpr uint32_t kWordCompareJump = 0x81061800;
constexpr uint32_t kConditionAlways = 7;
constexpr uint32_t kKindIfc = 3;
constexpr uint32_t kKindElse = 5;
constexpr uint32_t kModeFlow = 0x200;
constexpr uint32_t kDummyTemp = 4096;

void link(ScMachineInstr* jump, ScMachineInstr* target) { scLinkJump(jump, target); }

}  // namespace

void scLinkJump(ScMachineInstr* jump, ScMachineInstr* target) {
  jump->linkTarget = target;
  ++target->useCount;
}

uint32_t scEmitFlowInstr(const ScInstr* instr, uint32_t opcodeWord, uint32_t controlKind, ScMachineInstr* target,
                         ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  state->modeFlags |= kModeFlow;
  ScInstr copy = *instr;
  copy.result[0] = {};
  copy.result[0].writeMask = 1;
  scSetMachineOpcode(opcodeWord, cursor, &copy);
  ScMachineInstr* m = *cursor;
  m->conditionCode = instr->opcodeControls;
  m->controlKind = controlKind;
  m->result.writeMask = 1;
  if (target) link(m, target);
  for (uint32_t k = 0; k < 2; ++k)
    if ((instr->operandFlags >> (3 + k) & 1) && !scLowerSourceOperand(&copy, k, 0, cursor, state)) return 0;
  return scInsertMachineInstr(state, nullptr, cursor, 0) == kScOk;
}

uint32_t scLowerIfc(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->ifDepth >= kScMaxNesting) return 0;
  ws->properties |= kScPropFlowControl;
  // The chip takes a compare-jump when its condition holds, and this one
  // jumps over the block: it carries the opposite of the IFC's comparison
  // (7 - c; 1 greater, 2 equal, 4 less and their sets).
  ScInstr skip = *instr;
  skip.opcodeControls = kConditionAlways - (instr->opcodeControls & kConditionAlways);
  ScMachineInstr* jump = *cursor;
  if (!scEmitFlowInstr(&skip, kWordCompareJump, kKindIfc, nullptr, cursor)) return 0;
  ws->ifStack[ws->ifDepth++] = {jump, nullptr};
  return 1;
}

uint32_t scLowerElse(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  if (ws->ifDepth == 0) return 0;
  ScIfRecord& open = ws->ifStack[ws->ifDepth - 1];
  ScInstr jump = *instr;
  jump.opcodeControls = kConditionAlways;
  jump.operandFlags = 0x18;
  for (uint32_t k = 0; k < 2; ++k) {
    jump.operands[k] = {};
    jump.operands[k].registerNumber = kDummyTemp;
  }
  ScMachineInstr* elseJump = *cursor;
  if (!scEmitFlowInstr(&jump, kScJumpWord, kKindElse, nullptr, cursor)) return 0;
  open.elseJump = elseJump;
  link(open.jump, *cursor);
  return 1;
}

uint32_t scLowerEndif(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  // ENDIF has no check of its own: one without an open IF is refused here.
  if (ws->ifDepth == 0) return 0;
  const ScIfRecord open = ws->ifStack[--ws->ifDepth];
  link(open.elseJump ? open.elseJump : open.jump, *cursor);
  return 1;
}

}  // namespace zticd
