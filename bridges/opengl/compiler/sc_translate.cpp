// The translation driver's work per source instruction: the matrix macros
// expanded into dot products, then for every copy the handler slots of its
// opcode around the operand translation.
#include "compiler/sc_translate.h"

#include "compiler/sc_memory.h"
#include "compiler/sc_opcode_table.h"
#include "compiler/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);
constexpr uint32_t kModeTranslationFailed = 0x20;
constexpr uint32_t kIdDp3 = 8;
constexpr uint32_t kIdDp4 = 9;
constexpr uint32_t kIdLoop = 27;
constexpr uint32_t kIdRep = 38;
}  // namespace

// The modifiers pair up as 0/1, 2/3, 4/5, 7/8 and 11/12, so negating twice restores the first
// value. Others, such as 6, have no partner here and come back unchanged.
uint32_t scNegateSourceModifier(uint32_t modifier) {
  switch (modifier) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    case 4: return 5;
    case 5: return 4;
    case 7: return 8;
    case 8: return 7;
    case 11: return 12;
    case 12: return 11;
    default: return modifier;
  }
}

// scratch needs room for four instructions. M4x3 becomes three DP4 copies that read operand 1 from
// registers n, n+1 and n+2 and write components x, y and z (masks 1, 2, 4).
uint32_t scExpandMatrixMacro(uint32_t* count, ScInstr* scratch, const ScInstr* instr) {
  uint32_t copies = 1, id = instr->opcodeId;
  switch (instr->opcodeId) {
    case 20: copies = 4, id = kIdDp4; break;  // M4x4
    case 21: copies = 3, id = kIdDp4; break;  // M4x3
    case 22: copies = 4, id = kIdDp3; break;  // M3x4
    case 23: copies = 3, id = kIdDp3; break;  // M3x3
    case 24: copies = 2, id = kIdDp3; break;  // M3x2
    default: break;
  }
  for (uint32_t i = 0; i < copies; ++i) {
    scratch[i] = *instr;
    // Anything that is no matrix macro stays an exact copy and keeps its own write mask.
    if (copies == 1 && id == instr->opcodeId) break;
    scratch[i].opcodeId = id;
    scratch[i].operands[1].registerNumber += i;
    scratch[i].result[0].writeMask = 1u << i;
  }
  *count = copies;
  return 1;
}

int32_t scTranslateInstr(ScCompileOptions* options, ScCompileState* state, ScInstr* instr, ScInstr* scratch,
                         ScMachineInstr** cursor) {
  const uint32_t model = state->version >> 8 & 0xFF;
  // Read before any handler runs, because the handlers receive the cursor by address and can move
  // it.
  instr->firstMachineIndex = (*cursor)->poolIndex;
  const uint32_t usedBefore = scPoolUsedCount(&state->machinePool);
  // Kept for the flag walk at the end, which starts at the old cursor position.
  ScMachineInstr* const first = *cursor;
  uint32_t copies = 1;
  if (model < 4)
    scExpandMatrixMacro(&copies, scratch, instr);
  else
    scratch[0] = *instr;
  // Handlers work on the scratch copies; the source instruction itself only receives its machine
  // index and count.
  for (uint32_t i = 0; i < copies; ++i) {
    ScInstr* copy = &scratch[i];
    const ScOpcodeDesc* desc = scLookupOpcodeDesc(copy->opcodeId);
    // A failure up to this point returns without the mode flag; the later steps set
    // kModeTranslationFailed as well.
    if (!desc || !desc->check(options, copy) || !desc->prepare(options, copy, cursor)) return kInvalid;
    ScSavedResults saved{};
    uint32_t redirect[2] = {};
    if (!scTranslateOperands(state, copy, cursor) || !scRedirectResults(copy, &saved, redirect)) {
      state->modeFlags |= kModeTranslationFailed;
      return kInvalid;
    }
    // saved and redirect are filled before the lowering and used up by the write-back after it, so
    // they must belong to this one copy and the order of the steps must hold.
    scCombinePredicates(state, copy, cursor);
    if (!desc->lower(options, copy, cursor) || !scWriteBackResults(state, copy, redirect, &saved, cursor)) {
      state->modeFlags |= kModeTranslationFailed;
      return kInvalid;
    }
  }
  instr->machineCount = (scPoolUsedCount(&state->machinePool) - usedBefore) & 0xFF;
  // Relatively addressed operands fail in their stand-ins above, so the
  // clean-up of their special moves has nothing to do yet.
  if (model < 4 && (instr->opcodeId == kIdRep || instr->opcodeId == kIdLoop))
    for (ScMachineInstr* m = first; m && m->opcodeWord != 0; m = m->next) m->flags |= 1;
  return 0;
}

}  // namespace zticd
