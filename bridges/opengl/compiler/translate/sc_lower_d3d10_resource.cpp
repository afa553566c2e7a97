// Lowering of the model-4 sample and fetch forms and of DISCARD.
#include "compiler/translate/sc_lower_d3d10_resource.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_texture.h"
#include "compiler/translate/sc_sample_emit.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

// Lowers model-4 sampling and fetching to sample words, and DISCARD to a compare that feeds the
// pixel keep mask. The sample handlers all go through sampleForm, which adjusts a copy of the
// instruction and hands it to scEmitSample; they differ in the word and in how source 2 is
// treated. State passes outside the instruction in two places: LD_MS raises a workspace flag
// around its emission, and DISCARD marks the program and writes predicates that successive
// discards share.
constexpr uint32_t kResourceType = 3;
constexpr uint32_t kSamplerType = 10;
constexpr uint32_t kRasterizerType = 48;
constexpr uint32_t kPredicateType = 19;
constexpr uint32_t kWordSample = 0x80131F00;
constexpr uint32_t kWordSampleC = 0x80131F50;
constexpr uint32_t kWordSampleCLz = 0x80131F60;
constexpr uint32_t kWordSampleL = 0x80131F20;
constexpr uint32_t kWordSampleB = 0x80131F10;
constexpr uint32_t kWordSampleD = 0x80131F30;
constexpr uint32_t kWordLod = 0x80131F68;
constexpr uint32_t kWordGather4 = 0x80131F70;
constexpr uint32_t kWordFetch = 0x80131F40;
constexpr uint32_t kWordIntCompareImmediate = 0x82431020;
constexpr uint32_t kProgramDiscards = 0x4;
constexpr uint32_t kModeKillDirect = 0x80;
constexpr uint32_t kControlTestNonZero = 0x380;
constexpr uint32_t kCompareEqual = 2;
constexpr uint32_t kCompareNotEqual = 5;

enum class Form { plain, samplerZero, multisample };

// The sample form of the instruction: word, source 2 reading through the
// resource's selectors; 1 when the sample emitter succeeds.
uint32_t sampleForm(ScCompileOptions* options, const ScInstr* instr, ScMachineInstr** cursor, uint32_t word,
                    Form form) {
  // The changes go into a copy because the original selectors are still read below, and the
  // caller's instruction must stay as it was. The copy's opcode id carries the machine word to the
  // emitter.
  ScInstr s = *instr;
  s.opcodeId = word;
  if (form == Form::multisample)
    for (uint32_t k = 0; k < 4; ++k) s.operands[4].selector[k] = instr->operands[2].selector[k];
  // Source 2 loses its own selectors here. The multisample form has therefore put them into source
  // 4 above, where the emitter can still find which component was selected.
  for (uint32_t k = 0; k < 4; ++k) s.operands[2].selector[k] = instr->operands[1].selector[k];
  // Gather and LD use register number 0 whatever source 2 names.
  if (form == Form::samplerZero) s.operands[2].registerNumber = 0;
  // The emitter returns 0 for success, whereas the lowering handlers return 1, so the result is
  // turned round.
  return scEmitSample(options, &s, cursor, 0) == 0;
}

}  // namespace

uint32_t scCheckLd(ScCompileOptions*, const ScInstr* instr) {
  return instr->operands[1].registerType == kResourceType;
}

uint32_t scCheckSample(ScCompileOptions*, const ScInstr* instr) {
  return instr->operands[1].registerType == kResourceType && instr->operands[2].registerType == kSamplerType;
}

uint32_t scCheckSamplePos(ScCompileOptions*, const ScInstr* instr) {
  const uint32_t type = instr->operands[0].registerType;
  // Either a bound resource or the rasterizer itself may be asked for its sample positions.
  return type == kResourceType || type == kRasterizerType;
}

uint32_t scLowerSample(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordSample, Form::plain);
}
uint32_t scLowerSampleC(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordSampleC, Form::plain);
}
uint32_t scLowerSampleCLz(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordSampleCLz, Form::plain);
}
uint32_t scLowerSampleL(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordSampleL, Form::plain);
}
uint32_t scLowerSampleD(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordSampleD, Form::plain);
}
uint32_t scLowerSampleB(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordSampleB, Form::plain);
}
uint32_t scLowerLod(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordLod, Form::plain);
}
uint32_t scLowerGather4(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordGather4, Form::samplerZero);
}
uint32_t scLowerLd(ScCompileOptions* o, ScInstr* i, ScMachineInstr** c) {
  return sampleForm(o, i, c, kWordFetch, Form::samplerZero);
}

uint32_t scLowerLdMs(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScWorkspace* ws = instr->owner->workspace;
  // LD_MS uses the same fetch word as LD, so this flag has to be up while the word is emitted. It
  // is lowered afterwards, or a later plain LD would be emitted with it still set.
  ws->flags |= kScWsMultisample;
  if (!sampleForm(options, instr, cursor, kWordFetch, Form::multisample)) return 0;
  ws->flags &= ~kScWsMultisample;
  return 1;
}

uint32_t scLowerDiscard(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  state->programFlags |= kProgramDiscards;
  // In direct mode the compare writes the keep mask itself. Otherwise it writes a separate
  // predicate that is then ANDed into the mask.
  const bool direct = state->modeFlags & kModeKillDirect;
  ScInstr test = *instr;
  test.operandFlags = 0x19;
  // The compare must run unconditionally, so the copy drops the predicate.
  test.predicateFlags = 0;
  const uint32_t type = test.operands[0].registerType;
  // Sources in these files are first copied to a temporary, and the compare reads that instead.
  // Only the copy of the instruction changes.
  if ((type == 2 || type == 43 || type == 44) && !scCopySourceToTemp(options, &test, 0, cursor)) return 0;
  // A cleared operand marked as immediate is the constant 0 that the value is compared with.
  test.operands[1] = {};
  test.operands[1].registerType = kScRegImmediate;
  test.result[0] = {};
  test.result[0].registerType = kPredicateType;
  test.result[0].registerNumber = direct ? kScKillMaskPredicate : kScKillComparePredicate;
  // Direct mode sets x, the component of the keep mask; the other mode sets w of the compare
  // predicate. If the non-zero test is asked for and the value is 5, then 5 == 0 is false and the
  // pixel is dropped.
  test.result[0].writeMask = direct ? 0x1 : 0x8;
  // The pixel stays where the test fails: a non-zero test keeps it where
  // the value equals 0.
  test.opcodeControls = instr->opcodeControls & kControlTestNonZero ? kCompareEqual : kCompareNotEqual;
  if (!direct) {
    // The value is compared in w, where the keep mask's AND reads it.
    const uint32_t x = test.operands[0].selector[0];
    // The component the program chose is repeated in all places, so that w compares that one and
    // not whatever the fourth selector named.
    for (uint32_t& s : test.operands[0].selector) s = x;
  }
  if (!scEmitBinary(&test, kWordIntCompareImmediate, cursor)) return 0;
  if (direct) return 1;
  ScInstr keep = test;
  // The copied comparison code belongs to the compare and must not reach the AND.
  keep.opcodeControls = 0;
  keep.result[0].registerNumber = kScKillMaskPredicate;
  keep.result[0].writeMask = 0x1;
  // The mask is both source and result, so discards accumulate: a pixel stays only if every test
  // so far kept it. The mask must therefore hold a valid value before the first AND.
  keep.operands[0] = {};
  keep.operands[0].registerType = kPredicateType;
  keep.operands[0].registerNumber = kScKillMaskPredicate;
  keep.operands[1] = {};
  keep.operands[1].registerType = kPredicateType;
  keep.operands[1].registerNumber = kScKillComparePredicate;
  // Selector 3 reads w, the only component the compare wrote.
  for (uint32_t& s : keep.operands[1].selector) s = 3;
  return scEmitBinary(&keep, kScWordIntAnd, cursor);
}

}  // namespace zticd
