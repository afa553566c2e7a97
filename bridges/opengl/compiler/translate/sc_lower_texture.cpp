// Checks and lowering of the Direct3D-9 texture operations (see
// sc_lower_texture.h).
#include "compiler/translate/sc_lower_texture.h"

#include "compiler/input/sc_check.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/encode/sc_operand_encoding.h"
#include "compiler/translate/sc_sample_emit.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/translate/stub_opcode_handlers.h"

namespace zticd {

namespace {

// Validates and lowers pixel-shader texture operations, branching on the program version held by
// the instruction's owner. The check functions accept or refuse register types and versions; the
// lowering functions build stack copies of the instruction, adjust them and pass them to shared
// emitters that append at the cursor. Matrix operations span several instructions: each pad stores
// its source in the workspace without emitting code, and a later row-consuming operation reads the
// stored sources and then clears the count. Arithmetic needed for coordinates is emitted before
// the sample that reads it. Results are 1 for success and 0 for refusal or failure.
constexpr uint32_t kPs10 = 0xFFFF0100;
constexpr uint32_t kPs14 = 0xFFFF0104;
constexpr uint32_t kPs20 = 0xFFFF0200;
constexpr uint32_t kPs30 = 0xFFFF0300;
constexpr uint32_t kChipPacked = 0x40000;
constexpr uint32_t kLiteralOneGroup = 256;   // (1.0, -127.9961, 127.9961, 0.5)
constexpr uint32_t kLiteralZeroGroup = 258;  // (0.125, 3.0, 0.0, 0.159155)
constexpr uint32_t kDot3 = 8;
constexpr uint32_t kCompareGe = 3;
constexpr uint32_t kCompareEq = 2;
constexpr uint32_t kXYZW = 0xF;

// Versions compare as plain integers because the major number sits above the minor one in the low
// 16 bits: 0xFFFF0104 is below 0xFFFF0200, so a test against kPs20 takes in the whole 1.x range.
uint32_t versionOf(const ScInstr* i) { return i->owner->version; }

ScOperand reg(uint32_t type, uint32_t number, uint32_t x, uint32_t y, uint32_t z, uint32_t w, uint32_t modifier = 0) {
  ScOperand o{};
  o.registerType = type;
  o.registerNumber = number;
  o.selector[0] = x;
  o.selector[1] = y;
  o.selector[2] = z;
  o.selector[3] = w;
  o.modifier = modifier;
  return o;
}
ScOperand xyzw(uint32_t type, uint32_t number, uint32_t modifier = 0) { return reg(type, number, 0, 1, 2, 3, modifier); }
// Takes the operand by value, so the caller's copy keeps its selectors while type, number and
// modifier carry over. A negated source therefore stays negated after its components are
// rearranged.
ScOperand withSelectors(ScOperand o, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  o.selector[0] = x;
  o.selector[1] = y;
  o.selector[2] = z;
  o.selector[3] = w;
  return o;
}
ScOperand coordinate(uint32_t stage) { return xyzw(kScRegTexCoordInput, stage); }

// A step of the instruction writing (type, number).mask.
ScInstr step(const ScInstr* instr, uint32_t type, uint32_t number, uint32_t mask, uint32_t modifier, uint32_t sources) {
  // The flag word has bit 0 for the result and bits 3 to 5 for sources 0 to 2, so one source gives
  // 0x9, two give 0x19 and three give 0x39. A count other than 1 or 2 is taken as three.
  ScInstr s = scStepInstr(instr, type, number, mask, sources == 1 ? 0x9 : sources == 2 ? 0x19 : 0x39);
  s.result[0].modifiers = modifier;
  return s;
}
// Emits one two-source machine operation chosen by its word. The operands are copied into a fresh
// step, so a register may be both source and destination, as the accumulating callers do.
uint32_t binary(const ScInstr* instr, uint32_t word, uint32_t type, uint32_t number, uint32_t mask, uint32_t modifier,
                const ScOperand& a, const ScOperand& b, ScMachineInstr** cursor) {
  ScInstr s = step(instr, type, number, mask, modifier, 2);
  s.operands[0] = a;
  s.operands[1] = b;
  return scEmitBinary(&s, word, cursor);
}
uint32_t dot3(ScCompileOptions* options, const ScInstr* instr, uint32_t type, uint32_t number, uint32_t mask,
              uint32_t modifier, const ScOperand& a, const ScOperand& b, ScMachineInstr** cursor) {
  ScInstr s = step(instr, type, number, mask, modifier, 2);
  // The step carries the identity of a three-component dot product, since it is derived from a
  // texture instruction whose own id would otherwise not match the operation being lowered.
  s.opcodeId = kDot3;
  s.operands[0] = a;
  s.operands[1] = b;
  return scLowerDotProduct(options, &s, cursor, kDot3);
}
uint32_t move(ScCompileOptions* options, const ScInstr* instr, uint32_t type, uint32_t number, uint32_t mask,
              uint32_t modifier, const ScOperand& from, ScMachineInstr** cursor) {
  ScInstr s = step(instr, type, number, mask, modifier, 1);
  s.operands[0] = from;
  return scLowerMov(options, &s, cursor);
}

// The sample form of a model-1 stage operation: texture m (type 3) through
// sampler m, into tm (write mask xyzw, the instruction's result modifier).
ScInstr stageSample(const ScInstr* instr, const ScOperand& coordinates) {
  const uint32_t m = instr->result[0].registerNumber;
  ScInstr s = *instr;
  s.opcodeId = kScWordSample;
  // Model-1 instructions name fewer operands than a sample needs, so the flags are widened to
  // cover the result and the three sources filled in below.
  s.operandFlags |= 0x39;
  s.result[0].writeMask = kXYZW;
  s.operands[0] = coordinates;
  s.operands[1] = xyzw(kScRegAddress, m);
  s.operands[2] = xyzw(kScRegSampler, m);
  return s;
}
uint32_t sample(ScCompileOptions* options, ScInstr* s, uint32_t n, ScMachineInstr** cursor) {
  // scEmitSample reports success as 0, the reverse of the lowering handlers, so the comparison
  // turns its status into their 1 for success. The stage forms pass 2 or 3 for n, matching the
  // number of coordinates they prepare.
  return scEmitSample(options, s, cursor, n) == 0;
}
// Clearing the count is enough: the next pad overwrites entry 0. Without this, pads of a finished
// matrix would fill the list and those of the next one would be dropped.
void resetPads(ScCompileState* state) { state->workspace->padCount = 0; }

// Model-1 texture sample of stage m: the interpolated coordinates of the
// stage (below ps_1_4) or source 0 (ps_1_4), texture and sampler m.
ScInstr stageForm(const ScInstr* instr, uint32_t word) {
  const uint32_t m = instr->result[0].registerNumber;
  ScInstr s = *instr;
  s.opcodeId = word;
  s.operandFlags |= 0x39;
  // Below ps_1_4 the instruction has no coordinate source of its own, so the stage number of the
  // result selects the interpolated input. In ps_1_4 source 0 is kept as written.
  if (versionOf(instr) < kPs14) s.operands[0] = coordinate(m);
  s.operands[1] = xyzw(kScRegSampler, m);
  s.operands[2] = xyzw(kScRegSampler, m);
  s.result[0].writeMask = kXYZW;
  return s;
}

// Literal load 0x80211F80 of zero into components `mask` of a register.
uint32_t loadZero(ScCompileState* state, uint32_t type, uint32_t number, uint32_t mask, ScMachineInstr** cursor) {
  // Built from zero rather than from an instruction, so no source, modifier or control bits leak
  // into the load. The owner is still needed for register allocation state.
  ScInstr load{};
  load.owner = state;
  load.opcodeId = 1;
  load.operandFlags = kScHasResult | kScHasSource0;
  load.result[0].registerType = type;
  load.result[0].registerNumber = number;
  load.result[0].writeMask = mask;
  for (uint32_t c = 0; c < 4; ++c) {
    // One load is emitted per selected component: mask 0x6 skips x, loads y, loads z and skips w.
    if (!(mask >> c & 1)) continue;
    scSetMachineOpcode(kScWordLiteralLoad, cursor, &load);
    // The instruction pointer is taken before the calls below, which receive the cursor by address
    // and may move it. The literal must go into the instruction whose opcode was just set.
    ScMachineInstr* m = *cursor;
    if (!scLowerDest(c, cursor, &load, state)) return 0;
    m->sources[0].kind = kScKindLiteral;
    m->sources[0].registerCode = 0;
    if (scInsertMachineInstr(state, nullptr, cursor, 0) != kScOk) return 0;
  }
  return 1;
}

bool inRange(uint32_t type, uint32_t last) { return type <= last; }

}  // namespace

// ---- checks ----

uint32_t scCheckTexcoord(ScCompileOptions*, const ScInstr* instr) {
  const uint32_t v = versionOf(instr);
  if (v < kPs14 && instr->result[0].registerType != kScRegAddress) return 0;
  if (v == kPs14 && (instr->result[0].registerType != kScRegTemp || instr->operands[0].registerType != kScRegAddress))
    return 0;
  return 1;
}

uint32_t scCheckTexkill(ScCompileOptions*, const ScInstr* instr) {
  if (versionOf(instr) < kPs14 && instr->result[0].registerType != kScRegAddress) return 0;
  // The check also has a side effect: it marks the program as using texkill, through the owner,
  // even though the instruction itself is const. Skipping the check would leave that flag unset.
  instr->owner->programFlags |= kScProgramUsesTexkill;
  return 1;
}

// The accepted operands follow the version: an implied coordinate below ps_1_4, an explicit
// coordinate in ps_1_4, and an explicit coordinate plus sampler from ps_2_0 on. The ps_3_0 branch
// takes inputs and constants where the earlier ones take texture registers.
uint32_t scCheckTex(ScCompileOptions*, const ScInstr* instr) {
  const uint32_t v = versionOf(instr);
  const uint32_t s0 = instr->operands[0].registerType;
  const uint32_t s1 = instr->operands[1].registerType;
  if (v < kPs14) return instr->result[0].registerType == kScRegAddress;
  if (v == kPs14) return (s0 == kScRegTemp || s0 == kScRegAddress) && instr->result[0].registerType == kScRegTemp;
  if (v < kPs30) return (s0 == kScRegTemp || s0 == kScRegAddress) && s1 == kScRegSampler;
  return (s0 == kScRegTemp || s0 == kScRegInput || s0 == kScRegConst) && s1 == kScRegSampler;
}

uint32_t scCheckTexm3x3Operands(const ScInstr* instr, uint32_t lowestMinor) {
  const uint32_t v = versionOf(instr);
  // The minor number is merged into the ps_1_0 word: 3 gives 0xFFFF0103, which together with the
  // upper bound admits ps_1_3 alone, while 0 admits ps_1_0 to ps_1_3. The source must have a lower
  // number than the result because it holds the value of an earlier stage.
  return v >= (kPs10 | lowestMinor) && v <= 0xFFFF0103 && instr->operands[0].registerType == kScRegAddress &&
         instr->result[0].registerType == kScRegAddress &&
         instr->operands[0].registerNumber < instr->result[0].registerNumber;
}

uint32_t scCheckTexbem(ScCompileOptions*, const ScInstr* instr) { return scCheckTexm3x3Operands(instr, 0); }
uint32_t scCheckTexreg2rgb(ScCompileOptions*, const ScInstr* instr) { return scCheckTexm3x3Operands(instr, 2); }
uint32_t scCheckTexm3x2depth(ScCompileOptions*, const ScInstr* instr) { return scCheckTexm3x3Operands(instr, 3); }
uint32_t scCheckTexm3x3spec(ScCompileOptions*, const ScInstr* instr) {
  // The eye vector must come from a constant register; the remaining rules are those shared by the
  // matrix operations.
  return instr->operands[1].registerType == kScRegConst && scCheckTexm3x3Operands(instr, 0);
}
uint32_t scCheckTexdepth(ScCompileOptions*, const ScInstr* instr) {
  return versionOf(instr) == kPs14 && instr->result[0].registerType == kScRegTemp;
}
uint32_t scCheckTexldd(ScCompileOptions*, const ScInstr* instr) {
  const ScOperand* o = instr->operands;
  return inRange(o[0].registerType, 3) && o[1].registerType == kScRegSampler && inRange(o[2].registerType, 3) &&
         inRange(o[3].registerType, 3);
}
uint32_t scPrepareTexldd(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  instr->operands[2].loweringHints |= 0x20008;
  instr->operands[3].loweringHints = 0x20000;
  return 1;
}
uint32_t scCheckTexldl(ScCompileOptions*, const ScInstr* instr) {
  return inRange(instr->operands[0].registerType, 3) && instr->operands[1].registerType == kScRegSampler;
}
uint32_t scCheckInternal113(ScCompileOptions*, const ScInstr* instr) {
  return inRange(instr->operands[0].registerType, 3);
}

// ---- lowering ----

uint32_t scLowerTexcoord(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Below ps_1_4 this becomes an add rather than a move, with the saturate modifier clamping the
  // coordinates to 0..1: an input of 1.5 arrives as 1.0 and -0.25 as 0. In ps_1_4 it is a plain
  // move that keeps the instruction's own modifiers.
  const uint32_t v = versionOf(instr);
  ScInstr c = *instr;
  if (v < kPs14) {
    // tm = saturate(coordinate + 0)
    c.operandFlags |= 0x19;
    c.operands[0] = coordinate(instr->result[0].registerNumber);
    // Selector 2 picks the 0.0 of the zero group for each component of source 1. The literal has
    // to be placed before the add that reads it is emitted.
    if (!scEmitWithImmediate(1, &c, kLiteralZeroGroup, 0, 2, 2, 2, 2, cursor, 0)) return 0;
    c.result[0].modifiers |= 1;
    return scEmitBinary(&c, kScWordAdd, cursor);
  }
  if (v == kPs14) return scLowerMov(options, &c, cursor);
  return 1;
}

uint32_t scLowerTexkill(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t v = versionOf(instr);
  const ScResultOperand& r = instr->result[0];
  // Below ps_1_4 the tested value is the interpolated coordinate of the stage, not the contents of
  // the texture register the instruction names. Later versions test the named register itself.
  const ScOperand tested =
      v < kPs14 ? coordinate(r.registerNumber) : xyzw(r.registerType, r.registerNumber);
  // Before ps_2_0 the test covers x, y and z whatever the write mask says; from ps_2_0 the mask
  // chooses, so a mask of 0x9 tests x and w.
  const uint32_t components = v >= kPs20 ? r.writeMask & 0xF : 0x7;
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(components >> i & 1)) continue;
    // Each tested component is compared with 0.0 by greater-or-equal into w of the scratch
    // predicate, which is overwritten on the next pass. Its outcome must therefore be merged
    // before the loop continues.
    ScInstr compare = step(instr, kScRegPredicate, kScKillComparePredicate, 0x8, 0, 2);
    compare.opcodeControls = kCompareGe;
    compare.operands[0] = withSelectors(tested, i, i, i, i);
    if (!scEmitWithImmediate(1, &compare, kLiteralZeroGroup, 0, 2, 2, 2, 2, cursor, 0)) return 0;
    if (!scLowerSetp(options, &compare, cursor)) return 0;
    // The AND accumulates: once a component is negative the mask stays cleared, whatever later
    // components or later texkills give. For (0.5, -1, 2) the passes yield 1, 0, 1 and the mask
    // ends at 0. The mask is read here as well as written, so it must hold a value beforehand.
    if (!binary(instr, kScWordIntAnd, kScRegPredicate, kScKillMaskPredicate, 0x1, 0,
                reg(kScRegPredicate, kScKillMaskPredicate, 0, 0, 0, 0),
                reg(kScRegPredicate, kScKillComparePredicate, 3, 3, 3, 3), cursor))
      return 0;
  }
  return 1;
}

uint32_t scLowerTex(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t v = versionOf(instr);
  if (v < kPs20) {
    ScInstr s = stageForm(instr, kScWordSample);
    return sample(options, &s, 0, cursor);
  }
  ScInstr s = *instr;
  s.operandFlags |= 0x39;
  s.opcodeId = kScWordSample;
  // Control value 2 selects the biased sample, whose bias is the w of the coordinate. The w
  // selector is replicated after the source's own swizzle, so a coordinate read as .xyzz takes its
  // bias from z.
  if (instr->opcodeControls == 2) {
    s.opcodeId = kScWordSampleBias;
    const ScOperand& c = instr->operands[0];
    s.operands[3] = withSelectors(c, c.selector[3], c.selector[3], c.selector[3], c.selector[3]);
  }
  s.operands[2].registerNumber = instr->operands[1].registerNumber;
  s.operands[2].registerType = kScRegSampler;
  // The sampler's swizzle reorders the sampled result. It is honoured from ps_3_0 or on the packed
  // chip; otherwise the selectors are reset to identity and the result is widened to four
  // components.
  if (v >= kPs30 || options->chipType == kChipPacked) {
    for (uint32_t k = 0; k < 4; ++k) s.operands[2].selector[k] = instr->operands[1].selector[k];
  } else {
    for (uint32_t k = 0; k < 4; ++k) s.operands[2].selector[k] = k;
    s.result[0].writeMask = kXYZW;
  }
  return sample(options, &s, 0, cursor);
}

// Perturbs the coordinates of stage m by a 2x2 matrix applied to the earlier texture result,
// samples, and optionally scales the texel by a luminance. With tn.rg = (0.5, 0.25) and a matrix
// of (2, 0, 0, 4) the offset is (1, 0) + (0, 1) = (1, 1), added to the interpolated coordinates.
uint32_t scLowerBumpEnvMap(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t luminance) {
  ScCompileState* state = instr->owner;
  const uint32_t m = instr->result[0].registerNumber;
  const uint32_t modifier = instr->result[0].modifiers;
  const ScOperand& tn = instr->operands[0];
  const uint32_t a = scNewTempRegister(state);
  const ScOperand matrix = xyzw(kScRegConst, kScBumpMatrixConstant + m);
  // a.xy = tn.r * (M00, M01) + tn.g * (M10, M11) + coordinate m
  if (!binary(instr, kScWordMul, kScRegTemp, a, 0x3, 0, withSelectors(tn, 0, 0, 0, 0), matrix, cursor)) return 0;
  ScInstr mad = step(instr, kScRegTemp, a, 0x3, 0, 3);
  mad.operands[0] = withSelectors(tn, 1, 1, 1, 1);
  // Selectors 2 and 3 reach the second matrix row, since one constant packs both rows. The
  // multiply above reads the first row through x and y.
  mad.operands[1] = withSelectors(matrix, 2, 3, 2, 3);
  mad.operands[2] = xyzw(kScRegTemp, a);
  if (!scLowerMad(options, &mad, cursor)) return 0;
  const uint32_t addMask = options->programOrigin == 14 ? kXYZW : 0x3;
  if (!binary(instr, kScWordAdd, kScRegTemp, a, addMask, modifier, xyzw(kScRegTemp, a), coordinate(m), cursor))
    return 0;
  // The sample must come after the three arithmetic steps, because it reads the perturbed pair
  // from the temporary.
  ScInstr s = stageSample(instr, reg(kScRegTemp, a, 0, 1, 0, 1));
  if (!sample(options, &s, 2, cursor)) return 0;
  if (!luminance) return 1;
  // tm *= tn.b * scale + offset
  const ScOperand lum = xyzw(kScRegConst, kScBumpLuminanceConstant + m);
  const ScResultOperand& r = instr->result[0];
  // The sample has already consumed the coordinates, so z of the same temporary can hold the
  // factor. With tn.b = 0.5, scale 2 and offset 0.25 the factor is 1.25, and all four components
  // of the sampled texel are multiplied by it.
  return binary(instr, kScWordMul, kScRegTemp, a, 0x4, 0, withSelectors(tn, 2, 2, 2, 2),
                withSelectors(lum, 0, 0, 0, 0), cursor) &&
         binary(instr, kScWordAdd, kScRegTemp, a, 0x4, 0, reg(kScRegTemp, a, 2, 2, 2, 2),
                withSelectors(lum, 1, 1, 1, 1), cursor) &&
         binary(instr, kScWordMul, r.registerType, m, kXYZW, modifier, xyzw(r.registerType, m),
                reg(kScRegTemp, a, 2, 2, 2, 2), cursor);
}

uint32_t scLowerTexbem(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerBumpEnvMap(options, instr, cursor, 0);
}
uint32_t scLowerTexbeml(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerBumpEnvMap(options, instr, cursor, 1);
}

uint32_t scLowerTexreg2ar(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Alpha of the earlier result becomes the first coordinate and red the second. The repeated
  // selectors fill the unused places, as the sample is asked for two coordinates.
  ScInstr s = stageSample(instr, withSelectors(instr->operands[0], 3, 0, 0, 0));
  return sample(options, &s, 2, cursor);
}
uint32_t scLowerTexreg2gb(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScInstr s = stageSample(instr, withSelectors(instr->operands[0], 1, 2, 2, 2));
  return sample(options, &s, 2, cursor);
}
uint32_t scLowerTexreg2rgb(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScInstr s = stageSample(instr, withSelectors(instr->operands[0], 0, 1, 2, 2));
  return sample(options, &s, 3, cursor);
}

uint32_t scLowerTexm3x2pad(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  // A third pad in a row has no entry: it is ignored.
  ScWorkspace* ws = instr->owner->workspace;
  // Entries are stored in program order, which fixes their rows: the first pad supplies x and the
  // second supplies y of a three-row product. No machine code is emitted until the operation that
  // completes the matrix.
  const uint32_t at = ws->padCount & 0xFF;
  if (at < 2) {
    ws->padList[at] = instr->operands[0];
    ++ws->padCount;
  }
  return 1;
}

// Multiplies the coordinates of consecutive stages by the stored pad sources and the final source,
// one dot product per result component. The pads must already be recorded, and the stage must be
// at least 1 for two rows or 2 for three, as the stage arithmetic is unsigned.
uint32_t scEmitMatrixRows(uint32_t stage, ScCompileState* state, ScCompileOptions* options, ScMachineInstr** cursor,
                          uint32_t resultType, uint32_t resultNumber, uint32_t resultModifier, uint32_t sourceType,
                          uint32_t sourceNumber, uint32_t sourceModifier, uint32_t threeRows) {
  ScInstr base{};
  base.owner = state;
  base.programKind = kScKindPixel;
  const ScOperand* pads = state->workspace->padList;
  const ScOperand own = xyzw(sourceType, sourceNumber, sourceModifier);
  const uint32_t rows = threeRows ? 3 : 2;
  for (uint32_t row = 0; row < rows; ++row) {
    // The rows end at the given stage: with stage 3 and three rows they use the coordinates of
    // stages 1, 2 and 3, and with stage 3 and two rows those of 2 and 3.
    const uint32_t rowStage = stage - (rows - 1) + row;
    // The last row uses the instruction's own source, which is not in the pad list. A pad
    // contributes its register and modifier, while its selectors are reset to xyzw.
    const ScOperand pad = row + 1 < rows ? xyzw(pads[row].registerType, pads[row].registerNumber, pads[row].modifier)
                                         : own;
    if (!dot3(options, &base, resultType, resultNumber, 1u << row, resultModifier, coordinate(rowStage), pad, cursor))
      return 0;
  }
  return 1;
}

namespace {

uint32_t rows(ScCompileOptions* options, ScInstr* instr, uint32_t type, uint32_t number, uint32_t three,
              ScMachineInstr** cursor) {
  const ScOperand& s = instr->operands[0];
  return scEmitMatrixRows(instr->result[0].registerNumber, instr->owner, options, cursor, type, number,
                          instr->result[0].modifiers, s.registerType, s.registerNumber, s.modifier, three);
}

// Emits the rows into a temporary and samples with them, so the result register is not written
// before the sample. Two rows repeat y in the unused places, three repeat z.
uint32_t matrixSample(ScCompileOptions* options, ScInstr* instr, uint32_t three, ScMachineInstr** cursor) {
  const uint32_t a = scNewTempRegister(instr->owner);
  if (!rows(options, instr, kScRegTemp, a, three, cursor)) return 0;
  ScInstr s = stageSample(instr, three ? reg(kScRegTemp, a, 0, 1, 2, 2) : reg(kScRegTemp, a, 0, 1, 1, 1));
  if (!sample(options, &s, three ? 3 : 2, cursor)) return 0;
  // The pads are released after the rows have been emitted, since those read the list directly.
  resetPads(instr->owner);
  return 1;
}

}  // namespace

uint32_t scLowerTexm3x2tex(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return matrixSample(options, instr, 0, cursor);
}
uint32_t scLowerTexm3x3tex(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return matrixSample(options, instr, 1, cursor);
}

uint32_t scLowerTexm3x3(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const ScResultOperand& r = instr->result[0];
  // No sampling takes place here: the three products go straight into x, y and z of the result
  // register.
  if (!rows(options, instr, r.registerType, r.registerNumber, 1, cursor)) return 0;
  // tm.w = 1.0 (the literal always arrives in a temporary)
  ScInstr one = step(instr, r.registerType, r.registerNumber, 0x8, 0, 1);
  if (!scEmitWithImmediate(0, &one, kLiteralOneGroup, 0, 0, 0, 0, 0, cursor, 0)) return 0;
  if (!scLowerMov(options, &one, cursor)) return 0;
  resetPads(instr->owner);
  return 1;
}

uint32_t scLowerTexDotProduct(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t withSample) {
  const ScResultOperand& r = instr->result[0];
  const uint32_t m = r.registerNumber;
  // With a sample the product is needed as the first coordinate alone, so it goes to x; without
  // one it is written to all four components.
  if (!dot3(options, instr, r.registerType, m, withSample ? 0x1 : kXYZW, r.modifiers, coordinate(m),
            instr->operands[0], cursor))
    return 0;
  if (!withSample) return 1;
  // The sample takes three coordinates, so y and z are cleared first and the lookup uses (dot, 0,
  // 0). Without the load the sample would read whatever those components held before.
  if (!loadZero(instr->owner, r.registerType, m, 0x6, cursor)) return 0;
  ScInstr s = stageSample(instr, reg(r.registerType, m, 0, 1, 2, 2));
  return sample(options, &s, 3, cursor);
}

uint32_t scLowerTexdp3(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerTexDotProduct(options, instr, cursor, 0);
}
uint32_t scLowerTexdp3tex(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerTexDotProduct(options, instr, cursor, 1);
}

// Builds the normal from the matrix rows, reflects the eye vector about it and samples along the
// reflection. Dividing by N.N makes the formula hold for a normal of any nonzero length. For N =
// (0, 0, 2) and E = (1, 0, 1): N.E = 2, N.N = 4, twice the ratio is 1, and R = (0, 0, 2) - (1, 0,
// 1) = (-1, 0, 1).
uint32_t scLowerTexReflect(ScCompileOptions* options, ScInstr* instr, const ScOperand* eye, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  const uint32_t n = scNewTempRegister(state);
  const uint32_t d = scNewTempRegister(state);
  const uint32_t r = scNewTempRegister(state);
  const uint32_t q = scNewTempRegister(state);
  const ScOperand normal = xyzw(kScRegTemp, n);
  const ScOperand e = withSelectors(*eye, 0, 1, 2, 3);
  // R = 2 (N.E / N.N) N - E
  if (!rows(options, instr, kScRegTemp, n, 1, cursor) ||
      !dot3(options, instr, kScRegTemp, d, 0x8, 0, normal, e, cursor) ||
      !dot3(options, instr, kScRegTemp, q, 0x8, 0, normal, normal, cursor))
    return 0;
  ScInstr rcp = step(instr, kScRegTemp, q, 0x8, 0, 1);
  rcp.operands[0] = reg(kScRegTemp, q, 3, 3, 3, 3);
  if (!scLowerRcp(options, &rcp, cursor)) return 0;
  const ScOperand dw = reg(kScRegTemp, d, 3, 3, 3, 3);
  // The scalar lives in w of its temporary and is updated in place: first multiplied by the
  // reciprocal, then added to itself for the factor 2. The order matters only in that both must
  // precede the mad that reads it.
  if (!binary(instr, kScWordMul, kScRegTemp, d, 0x8, 0, dw, reg(kScRegTemp, q, 3, 3, 3, 3), cursor) ||
      !binary(instr, kScWordAdd, kScRegTemp, d, 0x8, 0, dw, dw, cursor))
    return 0;
  ScInstr mad = step(instr, kScRegTemp, r, 0x7, 0, 3);
  mad.operands[0] = dw;
  mad.operands[1] = normal;
  mad.operands[2] = withSelectors(*eye, 0, 1, 2, 2);
  // Modifier 1 negates the source, turning the multiply-add into the subtraction of the eye
  // vector.
  mad.operands[2].modifier = 1;
  if (!scLowerMad(options, &mad, cursor)) return 0;
  ScInstr s = stageSample(instr, reg(kScRegTemp, r, 0, 1, 2, 2));
  if (!sample(options, &s, 3, cursor)) return 0;
  resetPads(state);
  return 1;
}

uint32_t scLowerTexm3x3spec(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerTexReflect(options, instr, &instr->operands[1], cursor);
}

uint32_t scLowerTexm3x3vspec(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The eye vector is the w of the three stages' coordinates.
  const uint32_t m = instr->result[0].registerNumber;
  const uint32_t e = scNewTempRegister(instr->owner);
  // For a result in stage 3 the loop copies w of stages 1, 2 and 3 into x, y and z of the
  // temporary. The stage must be at least 2, or the unsigned subtraction wraps.
  for (uint32_t k = 0; k < 3; ++k)
    if (!move(options, instr, kScRegTemp, e, 1u << k, 0, reg(kScRegTexCoordInput, m - 2 + k, 3, 3, 3, 3), cursor))
      return 0;
  const ScOperand eye = xyzw(kScRegTemp, e);
  return scLowerTexReflect(options, instr, &eye, cursor);
}

uint32_t scEmitDepthFromRatio(ScCompileOptions* options, const ScOperand* r, uint32_t resultModifier,
                              ScCompileState* state, ScMachineInstr** cursor) {
  // The depth flag is set on the owner before any code is emitted, so it applies to both callers.
  state->programFlags |= kScProgramWritesDepth;
  ScInstr base{};
  base.owner = state;
  base.programKind = kScKindPixel;
  // Division is guarded by a real branch on r.y == 0. The comparison has two sources and no
  // result, hence the flag word 0x18, and its zero literal is materialised ahead of the branch.
  ScInstr ifc = step(&base, 0, 0, 0, 0, 2);
  ifc.operandFlags = 0x18;
  ifc.opcodeControls = kCompareEq;
  ifc.operands[0] = withSelectors(*r, 1, 1, 1, 1);
  if (!scEmitWithImmediate(1, &ifc, kLiteralZeroGroup, 0, 2, 2, 2, 2, cursor, 0) ||
      !scLowerIfc(options, &ifc, cursor))
    return 0;
  ScInstr one = step(&base, kScRegDepthOut, 0, 0x1, 0, 1);
  if (!scEmitWithImmediate(0, &one, kLiteralOneGroup, 0, 0, 0, 0, 0, cursor, 0) ||
      !scLowerMov(options, &one, cursor))
    return 0;
  // An operand-free step serves for both the else and the endif, which have to close the branch
  // opened above in this order.
  ScInstr other = step(&base, 0, 0, 0, 0, 1);
  other.operandFlags = 0;
  if (!scLowerElse(options, &other, cursor)) return 0;
  const uint32_t t = scNewTempRegister(state);
  // The quotient is formed as r.x times the reciprocal of r.y, inside the else branch so the
  // reciprocal does not run on zero. For r = (0.5, 2) it is 0.5 * 0.5 = 0.25. The result modifier
  // is applied to this branch; the other writes a plain 1.0.
  ScInstr rcp = step(&base, kScRegTemp, t, 0x4, 0, 1);
  rcp.operands[0] = withSelectors(*r, 1, 1, 1, 1);
  if (!scLowerRcp(options, &rcp, cursor) ||
      !binary(&base, kScWordMul, kScRegDepthOut, 0, 0x1, resultModifier, withSelectors(*r, 0, 0, 0, 0),
              reg(kScRegTemp, t, 2, 2, 2, 2), cursor))
    return 0;
  return scLowerEndif(options, &other, cursor);
}

uint32_t scLowerTexdepth(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The ps_1_4 texdepth instruction is defined on r5, so the register is fixed here rather than
  // read from the instruction.
  const ScOperand r5 = xyzw(kScRegTemp, 5);
  return scEmitDepthFromRatio(options, &r5, instr->result[0].modifiers, instr->owner, cursor);
}

uint32_t scLowerTexm3x2depth(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t a = scNewTempRegister(instr->owner);
  // Two rows leave the numerator in x and the denominator in y of the temporary, the layout the
  // depth worker expects.
  if (!rows(options, instr, kScRegTemp, a, 0, cursor)) return 0;
  const ScOperand ratio = xyzw(kScRegTemp, a);
  if (!scEmitDepthFromRatio(options, &ratio, instr->result[0].modifiers, instr->owner, cursor)) return 0;
  resetPads(instr->owner);
  return 1;
}

uint32_t scLowerTexldl(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScInstr s = *instr;
  s.opcodeId = kScWordSampleLevel;
  s.operandFlags |= 0x39;
  // Direct3D 9 names texture and sampler with one operand, while the sample form has separate
  // places for them. Source 1 stays as it is and is repeated as source 2.
  s.operands[2] = instr->operands[1];
  return sample(options, &s, 0, cursor);
}

uint32_t scLowerTexldd(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScInstr s = *instr;
  s.opcodeId = kScWordSampleGradient;
  s.operandFlags |= 0x39;
  // Inserting the sampler as source 2 moves the two gradients up by one place. The values are read
  // from the untouched instruction, so the order of these assignments cannot overwrite a gradient
  // before it is copied.
  s.operands[2] = instr->operands[1];
  s.operands[3] = instr->operands[2];
  s.operands[4] = instr->operands[3];
  return sample(options, &s, 0, cursor);
}

uint32_t scLowerInternal113(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t v = versionOf(instr);
  if (v < kPs20) {
    ScInstr s = stageForm(instr, kScWordSampleCompare);
    return sample(options, &s, 0, cursor);
  }
  ScInstr s = *instr;
  s.opcodeId = kScWordSampleCompare;
  s.operandFlags |= 0x39;
  s.operands[2].registerNumber = instr->operands[1].registerNumber;
  s.operands[2].registerType = kScRegSampler;
  // Before ps_3_0 the sampler's swizzle is replaced by identity and the result widened to xyzw;
  // from ps_3_0 the swizzle and the write mask are kept. Unlike the plain sample, the chip type
  // plays no part.
  if (v < kPs30) {
    for (uint32_t k = 0; k < 4; ++k) s.operands[2].selector[k] = k;
    s.result[0].writeMask = kXYZW;
  } else {
    for (uint32_t k = 0; k < 4; ++k) s.operands[2].selector[k] = instr->operands[1].selector[k];
  }
  // The reference is the coordinate's z.
  s.operands[3] = instr->operands[0];
  // Only the first selector is redirected, so the reference is read through x of source 3. Going
  // through the source's own selector keeps a swizzled coordinate correct: for .xywz the reference
  // comes from w.
  s.operands[3].selector[0] = instr->operands[0].selector[2];
  sample(options, &s, 0, cursor);
  return 1;
}

}  // namespace zticd
