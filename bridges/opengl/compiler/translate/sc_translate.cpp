// The translation driver's work per source instruction: the matrix macros
// expanded into dot products, then for every copy the handler slots of its
// opcode around the operand translation.
#include "compiler/translate/sc_translate.h"

#include "compiler/encode/sc_code_output.h"
#include "compiler/translate/sc_fused_loops.h"
#include "compiler/translate/sc_input_setup.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/input/sc_opcode_table.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

constexpr int32_t kInvalid = static_cast<int32_t>(0x80070057);
constexpr uint32_t kModeTranslationFailed = 0x20;
constexpr uint32_t kIdDp3 = 8;
constexpr uint32_t kIdDp4 = 9;
constexpr uint32_t kIdLoop = 27;
constexpr uint32_t kIdRep = 38;
}  // namespace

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
  instr->firstMachineIndex = (*cursor)->poolIndex;
  const uint32_t usedBefore = scPoolUsedCount(&state->machinePool);
  ScMachineInstr* const first = *cursor;
  uint32_t copies = 1;
  if (model < 4)
    scExpandMatrixMacro(&copies, scratch, instr);
  else
    scratch[0] = *instr;
  for (uint32_t i = 0; i < copies; ++i) {
    ScInstr* copy = &scratch[i];
    const ScOpcodeDesc* desc = scLookupOpcodeDesc(copy->opcodeId);
    if (!desc || !desc->check(options, copy) || !desc->prepare(options, copy, cursor)) return kInvalid;
    ScSavedResults saved{};
    uint32_t redirect[2] = {};
    if (!scTranslateOperands(state, copy, cursor) || !scRedirectResults(copy, &saved, redirect)) {
      state->modeFlags |= kModeTranslationFailed;
      return kInvalid;
    }
    scCombinePredicates(state, copy, cursor);
    if (!desc->lower(options, copy, cursor) || !scWriteBackResults(state, copy, redirect, &saved, cursor)) {
      state->modeFlags |= kModeTranslationFailed;
      return kInvalid;
    }
  }
  // Calls and conditional branches (CALL, CALLNZ, IFC; model 4: CALL,
  // CALLC, IF, RETC, SWITCH) outside geometry programs: the value
  // optimiser recounts the texture-dependency depths after its sweep.
  switch (instr->opcodeId) {
    case 25: case 26: case 41: case 132: case 133: case 159: case 191: case 204:
      if (state->kind != kScKindGeometry) state->workspace->properties |= kScPropBranches;
      break;
    default:
      break;
  }
  instr->machineCount = (scPoolUsedCount(&state->machinePool) - usedBefore) & 0xFF;
  // A swizzle move put before the first record belongs to this instruction.
  for (const ScMachineInstr* m = first->prev; m && m->poolIndex >= usedBefore; m = m->prev)
    instr->firstMachineIndex = m->poolIndex;
  // The special moves of relatively addressed sources stay as they are:
  // forwarding them into their readers saves instructions but is not built.
  if (model < 4 && (instr->opcodeId == kIdRep || instr->opcodeId == kIdLoop))
    for (ScMachineInstr* m = first; m && m->opcodeWord != 0; m = m->next) m->flags |= 1;
  return 0;
}

namespace {

constexpr int32_t kOutOfMemory = static_cast<int32_t>(0x8007000E);
constexpr uint32_t kIdD3D10Loop = 176;
constexpr uint32_t kWordEnd = 0x80201F90;
constexpr uint32_t kEndControlKind = 21;
constexpr uint32_t kModeLeadingLiteral = 0x4;
constexpr uint32_t kWorkspaceLeadingLiteral = 0x1;

// The vertex set-up list of a host of kind 8: a count, then per entry a
// register number and four values.
int32_t defineVertexSetup(ScCompileState* state, const uint32_t* list) {
  const uint32_t count = list[0];
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t* entry = list + 1 + 5 * i;
    if (const int32_t r = scDefineConstant(state, entry[0], entry + 1); r < 0) return r;
  }
  return 0;
}

// The literal load of 0 into temporary 0's x before the program's first
// machine instruction.
int32_t insertLeadingLiteral(ScCompileState* state) {
  ScFunction& main = state->functions[0];
  ScMachineInstr* at = main.firstMachine;
  if (const int32_t r = scInsertMachineInstr(state, nullptr, &at, 1); r != kScOk) return r;
  at->opcodeWord = kScWordLiteralLoad;
  at->result.kind = 2;
  at->result.registerCode = 0;
  at->result.writeMask = 1;
  at->sources[0].kind = 4;
  at->sources[0].registerCode = 0;
  main.firstMachine = at;
  return 0;
}

int32_t translateFunctions(ScCompileOptions* options, ScCompileState* state, ScInstr* scratch,
                           ScMachineInstr** cursor) {
  const uint32_t kind = state->version >> 16;
  const uint32_t model = state->version >> 8 & 0xFF;
  ScMachineInstr* end = nullptr;
  for (uint32_t f = 0; f < state->functionCount; ++f) {
    ScFunction& fn = state->functions[f];
    fn.firstMachine = *cursor;
    for (ScInstr* instr = fn.firstInstr; instr; instr = instr->next) {
      ScInstr* current = instr;
      int32_t fused = 0;
      if (model >= 4 && instr->opcodeId == kIdD3D10Loop) {
        fused = scExpandInstrForOptions(options, state, &current, cursor);
        if (fused < 0) return fused;
      }
      if (!fused)
        if (const int32_t r = scTranslateInstr(options, state, current, scratch, cursor); r) return r;
      if (instr == fn.lastInstr || current == fn.lastInstr) break;
      instr = current;
    }
    if (f == 0) {
      // Pixel programs of models 1.0-1.4 end with the move of r0 to the
      // colour output.
      if (kind == kScKindPixel && model == 1 && fn.lastInstr) scEmitMovFromTemplate(fn.lastInstr, options, cursor);
      end = *cursor;
      end->opcodeWord = kWordEnd;
      end->controlKind = kEndControlKind;
      end->sources[0].kind = 4;
      end->sources[0].registerCode = 0;
      end->flags |= 1;
      fn.lastMachine = end;
      if (const int32_t r = scInsertMachineInstr(state, nullptr, cursor, 0); r != kScOk) return r;
    } else {
      fn.lastMachine = (*cursor)->prev;
    }
  }
  // The trailing empty record is not part of the program.
  if (ScMachineInstr* tail = *cursor; tail && tail->opcodeWord == 0 && tail->prev) tail->prev->next = nullptr;
  return 0;
}

}  // namespace

int32_t scTranslateProgram(ScCompileOptions* options, ScCompileInput* input, ScCompileState* state) {
  if (!state->functionCount || !state->functions) return kInvalid;
  ScMachineInstr* cursor = nullptr;
  if (scInsertMachineInstr(state, nullptr, &cursor, 0) != kScOk) return kOutOfMemory;
  void* block = nullptr;
  if (scAllocMemory(4 * sizeof(ScInstr), &block, options) != kScOk || !block) return kOutOfMemory;
  ScInstr* scratch = static_cast<ScInstr*>(block);
  const uint32_t kind = state->version >> 16;
  int32_t r = 0;
  if (options->hostKind == 8 && kind == kScKindVertex && input && input->vertexSetupList)
    r = defineVertexSetup(state, static_cast<const uint32_t*>(input->vertexSetupList));
  if (r >= 0) r = translateFunctions(options, state, scratch, &cursor);
  if (r >= 0) {
    for (uint32_t& type : state->samplerTypes)
      if (type == 5) type = 2;
    if (kind == kScKindPixel) {
      r = scRemapPixelInputs(state);
      if (r >= 0 && (options->optionsA & 0x2)) r = scFillOutputComponentTable(state);
      if (r >= 0) r = scAddPixelInputSetup(state);
    } else if (kind == kScKindCompute) {
      r = scAddComputePrologue(state);
    }
  }
  if (r >= 0 && ((state->modeFlags & kModeLeadingLiteral) || (state->workspace->flags & kWorkspaceLeadingLiteral)))
    r = insertLeadingLiteral(state);
  scFreeMemory(&block, options);
  return r < 0 ? r : 0;
}

}  // namespace zticd
