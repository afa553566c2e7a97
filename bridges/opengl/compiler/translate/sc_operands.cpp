// Operand translation around the lowering handlers: sources brought into a
// form a machine instruction reads directly (one input register and one
// constant per scalar instruction, source modifiers the hardware lacks),
// results written through a temporary where the instruction cannot write
// them directly, predicate set-up, and the final write-back.
#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_indexed_arrays.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/translate/sc_translate.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

// Each step rewrites the ScInstr in place and emits helper machine instructions at the cursor, so
// whatever handles the instruction next sees operands already in their final registers.
// scTranslateOperands takes the sources left to right: load, constant sharing, relative
// addressing, then modifiers, with a ScConstantCopies record tying later sources to earlier ones.
// On the result side, scRedirectResults swaps a target for a temporary and scWriteBackResults
// moves the value to the saved target. Those two share the saved results and redirect flags, and
// the instruction itself has to be emitted between them. The emitting functions return 0 on
// failure and 1 on success.
constexpr uint32_t kMaxSources = 5;
constexpr uint32_t kWordMulShift = 0xD0070801;
constexpr uint32_t kPredicateType = 19;
// Number, in the predicate register type, that scCombinePredicates gives to its copy of a guard
// predicate.
constexpr uint32_t kPredicateCopy = 0x4100;
constexpr uint32_t kLiteralOne = 256;    // 1.0, ..., 0.5
constexpr uint32_t kLiteralTwo = 257;    // 2.0, 4.0, 8.0, 0.25
constexpr uint32_t kLiteralEighth = 258; // 0.125, 3.0, 0.0, 1/(2 pi)

bool vectorForm(const ScInstr* instr) { return instr->instrFlags & kScInstrVectorForm; }
bool constantType(uint32_t type) {
  return type == 2 || type == 7 || type == 14 || type == 43 || type == 44 || type == 49;
}
// Bits 0 and 1 of operandFlags mark the results and bit 3 + k marks source k. So 0x19 is result 0
// with sources 0 and 1, and 0x39 adds source 2.
bool present(const ScInstr* instr, uint32_t k) { return instr->operandFlags >> (3 + k) & 1; }
bool relative(const ScOperand& o) { return o.flags & kScOperandRelative; }

// The components of source k's register read over the written components
// (the selectors already applied).
uint32_t readComponents(const ScInstr* instr, uint32_t k) { return scSourceReadMask(k, *instr); }

// A one- or two-source instruction writing `mask` of temporary `temp`.
ScInstr tempStep(const ScInstr* instr, uint32_t temp, uint32_t mask, uint32_t flags) {
  // The opcode defaults to 2 here, against 1 in scStepInstr; callers building another kind of step
  // overwrite it.
  ScInstr s = scStepInstr(instr, 0, temp, mask, flags);
  s.opcodeId = 2;
  return s;
}

// Source k read with identity selectors and no modifier.
ScOperand plainCopy(const ScOperand& source) {
  // Only the selectors and the modifier are reset; the register and its flags stay. A step built
  // from this computes each register component in its own place, so the source's original
  // selectors still fit when they are later applied to the temporary.
  ScOperand o = source;
  o.modifier = 0;
  for (uint32_t c = 0; c < 4; ++c) o.selector[c] = c;
  return o;
}

// The zero-initialised register type 0 is the temporary file, and one component is broadcast to
// all four selectors.
ScOperand tempOperand(uint32_t temp, uint32_t selector, uint32_t modifier) {
  ScOperand o{};
  o.registerNumber = temp;
  for (uint32_t c = 0; c < 4; ++c) o.selector[c] = selector;
  o.modifier = modifier;
  return o;
}

// The selectors are deliberately left alone: the temporary holds the same components as the
// register it replaces, so they go on picking the right ones. Index and relative flag described
// the old register and must not survive.
void readTemp(ScOperand& source, uint32_t temp, uint32_t modifier) {
  source.registerType = 0;
  source.registerNumber = temp;
  source.firstIndex = 0;
  source.modifier = modifier;
  source.flags &= ~kScOperandRelative;
}

// The modifiers computed before the instruction: bias, sign-scale,
// complement, times two and their negated forms.
uint32_t lowerArithmeticModifier(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  ScOperand& source = instr->operands[k];
  const uint32_t mod = source.modifier;
  const uint32_t read = readComponents(instr, k);
  // t1 holds the literals and t2 the modified value. The source is switched to t2 only after the
  // last step is emitted, so the steps still read the original register.
  const uint32_t t1 = scNewTempRegister(state);
  const uint32_t t2 = scNewTempRegister(state);
  const uint32_t* one = kScLiteralTable[kLiteralOne - kScFirstLiteral];
  const uint32_t* two = kScLiteralTable[kLiteralTwo - kScFirstLiteral];
  uint32_t values[4] = {};
  uint32_t resultModifier = 0;
  if (mod == 2 || mod == 3 || mod == 4 || mod == 5) {
    // bias: t1.x = 1.0, t1.w = 0.5; sign-scale: t1.x = 2.0, t1.w = 1.0.
    const bool bias = mod <= 3;
    values[0] = bias ? one[0] : two[0];
    values[3] = bias ? one[3] : one[0];
    if (!scEmitLiteralLoad(state, t1, 0x9, values, cursor)) return 0;
    ScInstr mad = tempStep(instr, t2, read, 0x39);
    mad.opcodeId = 4;
    mad.operands[0] = tempOperand(t1, 0, 0);
    mad.operands[1] = plainCopy(source);
    // The step computes t1.x * source - t1.w, modifier 1 being the negation. For a source of 0.75,
    // bias gives 1.0 * 0.75 - 0.5 = 0.25 and sign-scale gives 2.0 * 0.75 - 1.0 = 0.5.
    mad.operands[2] = tempOperand(t1, 3, 1);
    if (!scEmitTernary(&mad, kScWordMad, cursor)) return 0;
    // The negated forms 3 and 5 compute the same value as 2 and 4 and leave a plain negation on
    // the read of t2. That is modifier 1, which an instruction may take directly.
    resultModifier = (mod == 3 || mod == 5) ? 1 : 0;
  } else if (mod == 6 || mod == 14) {
    values[3] = one[0];
    if (!scEmitLiteralLoad(state, t1, 0x8, values, cursor)) return 0;
    ScInstr add = tempStep(instr, t2, read, 0x19);
    ScOperand x = plainCopy(source);
    // Modifier 6 is 1.0 - source and modifier 14 is source - 1.0, so only the operand order and
    // the negated side differ. For 0.25 they give 0.75 and -0.75.
    if (mod == 6) {
      add.operands[0] = tempOperand(t1, 3, 0);
      x.modifier = 1;
      add.operands[1] = x;
    } else {
      add.operands[0] = x;
      add.operands[1] = tempOperand(t1, 3, 1);
    }
    if (!scEmitBinary(&add, kScWordAdd, cursor)) return 0;
  } else {
    values[3] = two[0];
    if (!scEmitLiteralLoad(state, t1, 0x8, values, cursor)) return 0;
    ScInstr mul = tempStep(instr, t2, read, 0x19);
    mul.opcodeId = 5;
    mul.operands[0] = tempOperand(t1, 3, 0);
    mul.operands[1] = plainCopy(source);
    if (!scEmitBinary(&mul, kWordMulShift, cursor)) return 0;
    // Modifiers 7 and 8 both store the source times 2.0; 8 then negates it when t2 is read.
    resultModifier = mod == 8 ? 1 : 0;
  }
  readTemp(source, t2, resultModifier);
  return 1;
}

// Divide by z (9) or w (10): t1.w = RCP(source.z or .w), t2.xy = t1.w * source,
// t2.zw = source.zw.
uint32_t lowerProjectModifier(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  // With modifier 9 and a source of (6, 4, 2, 1), t1.w is 1/2 and t2 becomes (3, 2, 2, 1). The
  // divisor is taken from the register's own z or w, before the source's selectors apply; these
  // stay on the operand and select from t2.
  ScOperand& source = instr->operands[k];
  const uint32_t t1 = scNewTempRegister(state);
  const uint32_t t2 = scNewTempRegister(state);
  ScInstr rcp = tempStep(instr, t1, 0x8, kScHasResult | kScHasSource0);
  rcp.opcodeId = 6;
  rcp.operands[0] = plainCopy(source);
  for (uint32_t c = 0; c < 4; ++c) rcp.operands[0].selector[c] = source.modifier == 9 ? 2 : 3;
  if (!scEmitUnary(&rcp, 0xC0031300, cursor)) return 0;
  ScInstr mul = tempStep(instr, t2, 0x3, 0x19);
  mul.opcodeId = 5;
  mul.operands[0] = tempOperand(t1, 3, 0);
  mul.operands[1] = plainCopy(source);
  if (!scEmitBinary(&mul, kWordMulShift, cursor)) return 0;
  ScInstr mov = tempStep(instr, t2, 0xC, kScHasResult | kScHasSource0);
  mov.opcodeId = 1;
  mov.operands[0] = plainCopy(source);
  if (!scEmitUnary(&mov, kScWordMov, cursor)) return 0;
  readTemp(source, t2, 0);
  return 1;
}

// Modifiers 1, 11 and 12 normally stay on the operand. They are computed beforehand for source 2,
// or when the hint bit belonging to that modifier asks for it.
uint32_t translateSourceModifier(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  const ScOperand& source = instr->operands[k];
  switch (source.modifier) {
    case 0:
      return 1;
    case 1:
    case 11:
    case 12: {
      const uint32_t force = source.modifier == 1 ? 0x100000 : source.modifier == 11 ? 0x80000 : 0x200000;
      if ((source.loweringHints & force) || k == 2) return scLowerSourceModifier(state, instr, k, cursor);
      return 1;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 14:
      return lowerArithmeticModifier(state, instr, k, cursor);
    case 9:
    case 10:
      return lowerProjectModifier(state, instr, k, cursor);
    case 13:
      // The NOT of a predicate is computed; that of a boolean constant is
      // the test of the flow instruction that reads it.
      return source.registerType == kPredicateType ? scInvertPredicateSource(state, instr, k, cursor) : 1;
    default:
      return 1;
  }
}

// The usage of register-map entry n of the inputs or the outputs.
uint32_t mapUsage(const ScMapEntry* const* entries, uint32_t count, uint32_t n) {
  // An index past the map or an empty entry yields kScUsageNone, so callers need no bounds check.
  // Only the usage of the entry's first component is consulted.
  return n < count && entries[n] ? entries[n]->component[0].usage : kScUsageNone;
}

// The point-size output: register type 6 of map usage 4 in model 3, type 4
// number 2 before.
bool pointSizeOutput(const ScInstr* instr, const ScResultOperand& r) {
  // Without an owner the model counts as 0, so the test for type 4 number 2 applies. The owner is
  // dereferenced for its output map only when the model is 3, which implies that it exists.
  const uint32_t model = instr->owner ? (instr->owner->version >> 8 & 0xFF) : 0;
  if (model == 3)
    return r.registerType == 6 && mapUsage(instr->owner->outputMap.entries, kScOutputMapEntries, r.registerNumber) == 4;
  return model < 3 && r.registerType == 4 && r.registerNumber == 2;
}

// For these opcodes a shift of 1 to 3 does not by itself force a redirect in scalar form before
// model 4. scWriteBackResults consults the same list to decide whether the move can carry the
// shift, so a change here affects both places.
bool shiftHandledByInstr(uint32_t id) {
  return id <= 6 || id == 10 || id == 11 || id == 14 || id == 15 || id == 19 || id == 35;
}

}  // namespace

// Apart from the owner, the program kind and the vector-form bit, nothing is taken from the
// instruction. In particular its predicate is not carried over to the helper step.
ScInstr scStepInstr(const ScInstr* instr, uint32_t type, uint32_t number, uint32_t mask, uint32_t operandFlags) {
  ScInstr s{};
  s.owner = instr->owner;
  s.programKind = instr->programKind;
  s.instrFlags = instr->instrFlags & kScInstrVectorForm;
  s.opcodeId = 1;
  s.operandFlags = operandFlags;
  s.result[0].registerType = type;
  s.result[0].registerNumber = number;
  s.result[0].writeMask = mask;
  return s;
}

uint32_t scLowerSourceModifier(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  ScOperand& source = instr->operands[k];
  const uint32_t mod = source.modifier;
  if (mod == 0) return 1;
  // A keep bit leaves the modifier on the operand and reports success. It is tested after the
  // caller's decision, so it wins over a force hint and over the rule for source 2. Modifiers
  // other than 1, 11 and 12 have no keep bit.
  const uint32_t keep = mod == 11 ? 0x8 : mod == 1 ? 0x10 : mod == 12 ? 0x20 : 0;
  if (source.loweringHints & keep) return 1;
  const uint32_t read = readComponents(instr, k);
  const uint32_t t = scNewTempRegister(state);
  ScInstr add = tempStep(instr, t, read, 0x19);
  // The copy keeps its modifier: adding 0.0 to the modified operand is what gets the modified
  // value into the temporary. Selectors become identity because the original ones are applied when
  // the temporary is read.
  ScOperand modified = source;
  for (uint32_t c = 0; c < 4; ++c) modified.selector[c] = c;
  modified.flags &= ~kScOperandRelative;
  if (source.registerType == 2 || source.registerType == 43) {
    // A constant cannot meet the literal 0.0 in one word: add it to a zero
    // loaded into a temporary.
    const uint32_t zero = scNewTempRegister(state);
    const uint32_t values[4] = {};
    if (!scEmitLiteralLoad(state, zero, 0x1, values, cursor)) return 0;
    add.operands[0] = tempOperand(zero, 0, 0);
    add.operands[1] = modified;
    if (!scEmitBinary(&add, kScWordAdd, cursor)) return 0;
  } else {
    add.operands[0] = modified;
    if (!scEmitWithImmediate(1, &add, kLiteralEighth, 0, 2, 2, 2, 2, cursor, 0) || !scLowerAdd(nullptr, &add, cursor))
      return 0;
  }
  // The modifier is now part of the stored value, so it has to be cleared or it would be applied a
  // second time.
  readTemp(source, t, 0);
  return 1;
}

namespace {

// One constant per instruction: a constant source after another is copied
// into a temporary, unless an earlier source names the same register.
uint32_t shareConstantSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor,
                             ScConstantCopies* copies, uint32_t exclude, uint32_t force) {
  // For sources c1, c2, c1 only c2 is copied, since the third names the register already read by
  // the first. For c1, c2, c2 the third source reuses the temporary made for the second. Sources
  // with an exclude hint are neither copied nor counted as an earlier constant; a force hint has
  // even the first constant copied.
  ScOperand& source = instr->operands[k];
  if (!constantType(source.registerType) || relative(source) || (source.loweringHints & exclude)) return 1;
  bool constantBefore = false;
  for (uint32_t j = 0; j < k; ++j) {
    const ScOperand& earlier = instr->operands[j];
    // A copied source now names its temporary, so the constant it came from is known only from the
    // copies record. The later reader takes over the temporary's number but keeps its own
    // selectors and modifier.
    if (copies->copied >> j & 1) {
      if (copies->type[j] == source.registerType && copies->number[j] == source.registerNumber) {
        readTemp(source, earlier.registerNumber, source.modifier);
        return 1;
      }
      constantBefore = true;
      continue;
    }
    if (earlier.registerType == source.registerType && earlier.registerNumber == source.registerNumber &&
        !relative(earlier))
      return 1;
    if (constantType(earlier.registerType) && !relative(earlier) && !(earlier.loweringHints & exclude))
      constantBefore = true;
  }
  if (!constantBefore && !(source.loweringHints & force)) return 1;
  // Type and number must be recorded before the copy, which replaces them in the operand.
  copies->type[k] = source.registerType;
  copies->number[k] = source.registerNumber;
  if (!scCopySourceToTemp(state->options, instr, k, cursor)) return 0;
  copies->copied |= 1u << k;
  return 1;
}

}  // namespace

// The scalar form reads hint bits 0x2 and 0x20000, the vector form 0x4 and 0x40000, so a hint
// meant for one form has no effect on the other.
uint32_t scShareConstantSource(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor,
                               ScConstantCopies* copies) {
  return shareConstantSource(state, instr, k, cursor, copies, 0x2, 0x20000);
}

uint32_t scShareConstantSourceVector(ScCompileState* state, ScInstr* instr, uint32_t k, ScMachineInstr** cursor,
                                     ScConstantCopies* copies) {
  // The conditions of the model-4 flow instructions are always copied.
  switch (instr->opcodeId) {
    case 131: case 133: case 136: case 159: case 191: case 204:
      instr->operands[k].loweringHints |= 0x40000;
      break;
    default:
      break;
  }
  return shareConstantSource(state, instr, k, cursor, copies, 0x4, 0x40000);
}

// The loop stops at the first absent source, so sources have to be numbered without gaps. The
// copies record lives for one call, which means constants are shared within an instruction and not
// across instructions.
uint32_t scTranslateOperands(ScCompileState* state, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t model = state->version >> 8 & 0xFF;
  if (instr->opcodeId == 134 && model >= 4) return 1;
  const bool vertex = state->version >> 16 == kScKindVertex;
  int32_t inputType = -1;
  uint32_t inputNumber = 0;
  ScConstantCopies copies{};
  for (uint32_t k = 0; k < kMaxSources && present(instr, k); ++k) {
    ScOperand& source = instr->operands[k];
    if (vertex && (source.registerType == 1 || source.registerType == 17)) {
      // The first input register met is the one the instruction may read directly. Type and number
      // are both compared, so types 1 and 17 with the same number count as different registers.
      if (inputType < 0) {
        inputType = static_cast<int32_t>(source.registerType);
        inputNumber = source.registerNumber;
      } else if (static_cast<uint32_t>(inputType) != source.registerType || inputNumber != source.registerNumber) {
        const uint32_t temp = scNewTempRegister(state);
        ScInstr mov = tempStep(instr, temp, 0xF, kScHasResult | kScHasSource0);
        mov.opcodeId = 1;
        mov.operands[0] = plainCopy(source);
        if (!scLowerMov(state->options, &mov, cursor)) return 0;
        readTemp(source, temp, 0);
        for (uint32_t c = 0; c < 4; ++c) source.selector[c] = c;
      }
    }
    // For this input usage all selectors are forced to x, whatever the program selected.
    if (model == 3 && source.registerType == 17 && mapUsage(state->inputMap.entries, kScInputMapEntries, source.registerNumber) == 29)
      for (uint32_t c = 0; c < 4; ++c) source.selector[c] = 0;
    uint32_t loaded = 1;
    switch (source.registerType) {
      case 1:
        // A relative pixel input is loaded through an array only if scMakeInputArray succeeds;
        // otherwise it is left for the later steps, including the relative-address lowering.
        if (relative(source) && state->version >> 16 == kScKindPixel && scMakeInputArray(state, instr, k, cursor))
          loaded = scLoadIndexedArray(state, instr, k, cursor);
        break;
      case 42:
        loaded = scLoadIndexedArray(state, instr, k, cursor);
        break;
      case 7:
      case 14:
      case 49:
        loaded = scLoadIntConstantSource(state, instr, k, cursor);
        break;
      case 37:
        loaded = scLoadImmediateSource(state, instr, k, cursor);
        break;
      case 43:
        loaded = scLoadConstantBufferSource(state, instr, k, cursor);
        break;
      case 44:
        source.firstIndex = 15;
        loaded = scLoadImmediateBufferSource(state, instr, k, cursor);
        break;
      case 79:
        loaded = scLoadThreadIdSource(state, instr, k, cursor);
        break;
      case 83:
        loaded = scLoadFlatThreadIdSource(state, instr, k, cursor);
        break;
      case 80:
        source.registerType = 0;
        source.registerNumber = 0x3F4A40;
        break;
      default:
        break;
    }
    if (!loaded) return 0;
    // Sharing runs after the loads so that it judges the register a load left in the operand, not
    // the one the program named.
    if (vectorForm(instr)) {
      if (!scShareConstantSourceVector(state, instr, k, cursor, &copies)) return 0;
    } else if (!scShareConstantSource(state, instr, k, cursor, &copies)) {
      return 0;
    }
    if (relative(source) && !scLowerRelativeAddress(state, instr, k, cursor)) return 0;
    if (state->version >> 16 == kScKindGeometry && source.registerType == 1 &&
        !scLimitGeometryInputIndex(state, instr, k, cursor))
      return 0;
    // The modifier comes last because the steps above may still change the register, and a
    // modifier step has to read the final one.
    if (!translateSourceModifier(state, instr, k, cursor)) return 0;
  }
  return 1;
}

uint32_t scHasResultSourceOverlap(const ScInstr* instr, uint32_t result) {
  const ScResultOperand& r = instr->result[result];
  for (uint32_t k = 0; k < kMaxSources && present(instr, k); ++k) {
    const ScOperand& s = instr->operands[k];
    if (s.registerType != r.registerType || s.registerNumber != r.registerNumber) continue;
    // The result components to look at: each written one (it reads the
    // component its selector names). A dot product reads its sources into
    // an accumulator first, and its lowering copies a shared source itself:
    // there the components its read mask names are looked at.
    const uint32_t id = instr->opcodeId;
    const bool dot = id == 8 || id == 9 || id == 90 || id == 143 || id == 144 || id == 145;
    const uint32_t mask = dot ? scSourceReadMask(k, *instr) : r.writeMask;
    for (uint32_t c = 0; c < 4; ++c) {
      if (!(mask >> c & 1)) continue;
      // Components written before c in the scalar order.
      const uint32_t writtenBefore = r.writeMask & ((1u << c) - 1);
      // Writing t.xy from t.yx overlaps: y is computed second and reads x, which has already been
      // overwritten. Writing t.xy from t.xy does not, as each component is read before or while it
      // is written.
      if (writtenBefore >> (s.selector[c] & 3) & 1) return 1;
    }
  }
  return 0;
}

// Flags are cleared for absent results too, so the write-back can test both entries. A redirected
// result keeps its write mask and loses everything else, shift included, so the instruction
// computes the plain value and the saved target supplies the rest later.
uint32_t scRedirectResults(ScInstr* instr, ScSavedResults* saved, uint32_t redirectFlags[2]) {
  const uint32_t model = instr->owner ? (instr->owner->version >> 8 & 0xFF) : 0;
  for (uint32_t i = 0; i < 2; ++i) {
    redirectFlags[i] = 0;
    if (!(instr->operandFlags >> i & 1)) continue;
    ScResultOperand& r = instr->result[i];
    // The mask is cut to x before the result is saved, so the write-back obeys it as well.
    if (pointSizeOutput(instr, r)) r.writeMask &= 1;
    const uint32_t shift = r.shiftScale & 0xF;
    // An array register is mapped onto its temporary first, so that the
    // overlap test sees the temporary the sources read.
    const bool arrayRedirect = r.registerType == 42 && !scMapArrayResult(instr->owner, &r);
    // Shifts above 3 are redirected for every opcode, since the list of shift-taking opcodes
    // covers only 1 to 3. The overlap test matters only in scalar form, where components are
    // written one after another.
    const bool redirect =
        shift > 3 || (shift != 0 && (vectorForm(instr) || (model < 4 && !shiftHandledByInstr(instr->opcodeId)))) ||
        (r.registerType == 0 && !vectorForm(instr) && scHasResultSourceOverlap(instr, i)) || arrayRedirect ||
        r.relative ||
        ((instr->opcodeId == 66 || instr->opcodeId == 93 || instr->opcodeId == 95) && (instr->predicateFlags & 1) &&
         model == 3);
    if (!redirect) continue;
    saved->result[i] = r;
    redirectFlags[i] = 1;
    const uint32_t mask = r.writeMask;
    r = {};
    r.registerNumber = scNewTempRegister(instr->owner);
    r.writeMask = mask;
  }
  return 1;
}

// This must run before the instruction is emitted. If result 0 is the very predicate register that
// guards the instruction, writing one component could change the guard for the next; all four
// components are therefore copied first and the guard is pointed at the copy.
uint32_t scCombinePredicates(ScCompileState* state, ScInstr* instr, ScMachineInstr** cursor) {
  if (!(instr->predicateFlags & 1)) return 1;
  if (instr->parserWork[0] & 1) return scCombineSecondPredicate(state, instr, 0, cursor);
  const ScResultOperand& r = instr->result[0];
  if ((instr->operandFlags & 1) && r.registerType == kPredicateType && r.registerNumber == instr->predicateRegister) {
    ScInstr mov = tempStep(instr, kPredicateCopy, 0xF, kScHasResult | kScHasSource0);
    mov.opcodeId = 1;
    mov.result[0].registerType = kPredicateType;
    mov.operands[0].registerType = kPredicateType;
    mov.operands[0].registerNumber = instr->predicateRegister;
    for (uint32_t c = 0; c < 4; ++c) mov.operands[0].selector[c] = c;
    if (!scLowerMov(state->options, &mov, cursor)) return 0;
    instr->predicateRegister = kPredicateCopy;
  }
  return 1;
}

uint32_t scWriteBackResults(ScCompileState* state, ScInstr* instr, const uint32_t redirectFlags[2],
                            const ScSavedResults* saved, ScMachineInstr** cursor) {
  for (uint32_t i = 0; i < 2; ++i) {
    if (!redirectFlags[i]) continue;
    const ScResultOperand& target = saved->result[i];
    if (target.registerType == 42) {
      // The array target as result 0, the value's temporary as source 0.
      ScInstr store = *instr;
      store.operandFlags = kScHasResult | kScHasSource0;
      store.result[0] = target;
      store.operands[0] = tempOperand(instr->result[i].registerNumber, 0, 0);
      for (uint32_t c = 0; c < 4; ++c) store.operands[0].selector[c] = c;
      if (!scStoreIndexedArray(state, &store, 0, cursor)) return 0;
      continue;
    }
    if (target.relative) {
      if (!scStoreRelativeResult(state, instr, i, cursor)) return 0;
      continue;
    }
    ScInstr move = *instr;
    move.operandFlags = kScHasResult | kScHasSource0;
    move.opcodeId = 1;
    move.result[0] = target;
    move.result[0].shiftScale = 0;
    move.operands[0] = tempOperand(instr->result[i].registerNumber, 0, 0);
    for (uint32_t c = 0; c < 4; ++c) move.operands[0].selector[c] = c;
    // Dividing shifts are negative four-bit numbers. A nibble of 15 (-1) becomes 7, which selects
    // 0.5, and 13 (-3) becomes 5, which selects 0.125.
    const uint32_t shift = target.shiftScale & 7;
    const uint32_t model = state->version >> 8 & 0xFF;
    // A plain move is enough when there is no shift, or when the move can apply it: scalar form,
    // model below 4, nibble at most 3 and an opcode from the shift list.
    const bool handled = shift == 0 || (!vectorForm(instr) && model < 4 && (target.shiftScale & 0xF) <= 3 &&
                                        shiftHandledByInstr(instr->opcodeId));
    if (handled) {
      move.result[0].shiftScale = target.shiftScale;
      if (!scLowerMov(state->options, &move, cursor)) return 0;
      continue;
    }
    // 1: 2.0, 2: 4.0, 3: 8.0, 5: 0.125, 6: 0.25, 7: 0.5.
    static const uint32_t kShiftLiteral[8][2] = {{0, 0}, {257, 0}, {257, 1}, {257, 2},
                                                 {0, 0}, {258, 0}, {257, 3}, {256, 3}};
    // The move turns into a multiplication with the temporary as source 0 and the literal as
    // source 1. Shift 2 picks literal 257, component 1, so the target receives the temporary times
    // 4.0.
    move.operandFlags = 0x19;
    move.opcodeId = 5;
    const uint32_t s = kShiftLiteral[shift][1];
    if (!scEmitWithImmediate(1, &move, kShiftLiteral[shift][0], 0, s, s, s, s, cursor, 0) ||
        !scEmitBinary(&move, kWordMulShift, cursor))
      return 0;
  }
  return 1;
}

}  // namespace zticd
