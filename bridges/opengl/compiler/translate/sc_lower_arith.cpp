// Lowering of the Direct3D-9 arithmetic operations: moves, the one-word
// operations, RSQ, EXP and LOG, MAD with its split form, the dot products
// with DP2ADD, and the prepare handlers of MAD and DP2ADD.
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_lower_integer.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

// Turns one Direct3D-9 arithmetic instruction into one or more machine instructions, appended
// through the cursor the handlers pass along. The lowering handlers return nonzero on success and
// 0 as soon as an emission fails, which leaves earlier emissions in place. Multi-step forms edit
// local copies of the instruction and hand them to the shared unary, binary and ternary emitters,
// or to another handler here such as MOV or MAD. Intermediate values travel in new temporaries
// taken from the owning compile state or in the internal condition register. The prepare handlers
// at the end emit nothing and only mark operands.
constexpr uint32_t kWordMovPredicate = 0x8003102F;
constexpr uint32_t kWordRoundNearest = 0xC0031324;
constexpr uint32_t kWordRoundDown = 0xC0031327;
constexpr uint32_t kWordFloatToInt = 0xC0031329;
constexpr uint32_t kWordMin = 0xC0070808;
constexpr uint32_t kWordMax = 0xC0070807;
constexpr uint32_t kWordFrc = 0xC0031320;
constexpr uint32_t kWordRcp = 0xC0031300;
constexpr uint32_t kWordRsq = 0xC0031301;
constexpr uint32_t kWordLog = 0xC0031302;
constexpr uint32_t kWordExp = 0xC0031303;
// Takes two sources only: the dot product code emits it after a MUL into the same register and
// passes no accumulator operand, unlike the MAD form.
constexpr uint32_t kWordDotChain = 0xF0070802;
constexpr uint32_t kWordDp2 = 0xC0070803;
constexpr uint32_t kWordDp3 = 0xC0070804;
constexpr uint32_t kWordDp4 = 0xC0070805;
constexpr uint32_t kIntegerFlag = 0x8;
constexpr uint32_t kPredicateType = 19;
constexpr uint32_t kAddressType = 3;
constexpr uint32_t kConditionRegister = 3073;  // the internal condition register (predicate type)
constexpr uint32_t kWordCompare = 0xC0070818;
constexpr uint32_t kWordSelect = 0x82070300;

bool vectorForm(const ScInstr* instr) { return instr->instrFlags & kScInstrVectorForm; }
bool constantClass(uint32_t type) {
  return type == 2 || type == 7 || type == 14 || type == 43 || type == 44 || type == 49;
}
// Without an owner the version is 0, which matches no vertex version and counts as older than
// model 4.
uint32_t versionOf(const ScInstr* instr) { return instr->owner ? instr->owner->version : 0; }
bool vertexProgram(const ScInstr* instr) { return versionOf(instr) >> 16 == kScKindVertex; }

void identity(ScOperand& o) {
  for (uint32_t c = 0; c < 4; ++c) o.selector[c] = c;
}

// The address load of vertex 1.x and of MOVA: round, then convert the
// address register in place with the integer flag.
uint32_t lowerAddressLoad(const ScInstr* instr, uint32_t roundWord, ScMachineInstr** cursor) {
  // Worked on as a copy, because the second step replaces the source and the caller's instruction
  // must keep its own.
  ScInstr copy = *instr;
  if (!scEmitUnary(&copy, roundWord, cursor)) return 0;
  // The first step has already applied the source's selectors and modifier. The second reads the
  // address register just written, component by component, so a leftover swizzle or negation would
  // be applied twice.
  copy.operands[0] = {};
  copy.operands[0].registerType = copy.result[0].registerType;
  copy.operands[0].registerNumber = copy.result[0].registerNumber;
  identity(copy.operands[0]);
  (*cursor)->flags |= kIntegerFlag;
  return scEmitUnary(&copy, kWordFloatToInt, cursor);
}

}  // namespace

// Copies the whole register behind source k into a new temporary and redirects operand k of the
// passed instruction to it. That operand keeps its selectors and modifier, which then act on the
// temporary. Returns the temporary's number, or 0 when the move could not be emitted, so callers
// need only test for zero.
uint32_t scCopySourceToTemp(ScCompileOptions* options, ScInstr* instr, uint32_t k, ScMachineInstr** cursor) {
  ScOperand& source = instr->operands[k];
  const uint32_t temp = scNewTempRegister(instr->owner);
  ScInstr mov = *instr;
  mov.opcodeId = 1;
  mov.operandFlags = kScHasResult | kScHasSource0;
  // The copy runs unconditionally, so the temporary holds all four components whatever the
  // predicate says.
  mov.predicateFlags = 0;
  mov.result[0] = {};
  mov.result[0].registerNumber = temp;
  mov.result[0].writeMask = 0xF;
  // Starts empty so that the source's modifier stays out of the move: a negation applied here and
  // again at the later read would cancel itself.
  mov.operands[0] = {};
  mov.operands[0].registerType = source.registerType;
  mov.operands[0].registerNumber = source.registerNumber;
  mov.operands[0].firstIndex = source.firstIndex;
  identity(mov.operands[0]);
  const uint32_t ok = vectorForm(instr) || source.registerType == 0 ? scLowerMov(options, &mov, cursor)
                                                                     : scEmitUnary(&mov, kScWordMov, cursor);
  if (!ok) return 0;
  source.registerType = 0;
  source.registerNumber = temp;
  source.firstIndex = 0;
  source.flags &= ~kScOperandRelative;
  return temp;
}

uint32_t scLowerMov(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  const uint32_t version = versionOf(instr);
  // The version has to be tested along with the type, since pixel programs use register type 3 for
  // texture registers. Rounding is down unless option bit 0x4 asks for nearest: 1.7 loads 1 by
  // default and 2 with the bit.
  if ((version == 0xFFFE0100 || version == 0xFFFE0101) && instr->result[0].registerType == kAddressType)
    return lowerAddressLoad(instr, options && (options->addressRounding & 0x4) ? kWordRoundNearest : kWordRoundDown,
                            cursor);
  // A predicate register on either side needs a move word of its own.
  const bool predicate =
      instr->result[0].registerType == kPredicateType || instr->operands[0].registerType == kPredicateType;
  return scEmitUnary(instr, predicate ? kWordMovPredicate : kScWordMov, cursor);
}

// MOVA rounds to nearest whatever the rounding option says, unlike the 1.x address MOV.
uint32_t scLowerMova(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerAddressLoad(instr, kWordRoundNearest, cursor);
}

uint32_t scLowerAdd(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinary(instr, kScWordAdd, cursor);
}

uint32_t scLowerSub(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  // a - b is emitted as a + (-b). The negation goes into the copy's source modifier, so it costs
  // no instruction and the caller's operand is unchanged.
  ScInstr copy = *instr;
  copy.operands[1].modifier = scNegateSourceModifier(copy.operands[1].modifier);
  return scEmitBinary(&copy, kScWordAdd, cursor);
}

uint32_t scLowerMul(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinary(instr, kScWordMul, cursor);
}

uint32_t scLowerMin(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinary(instr, kWordMin, cursor);
}

uint32_t scLowerMax(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitBinary(instr, kWordMax, cursor);
}

uint32_t scLowerFrc(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  return scEmitUnary(instr, kWordFrc, cursor);
}

uint32_t scLowerAbs(ScCompileOptions*, ScInstr* instr, ScMachineInstr** cursor) {
  ScInstr copy = *instr;
  // Replaces the modifier the source had. A negation lost this way does not matter, as -3 and 3
  // both give 3.
  copy.operands[0].modifier = 11;
  return scEmitUnary(&copy, kScWordMov, cursor);
}

uint32_t scLowerRcp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScInstr copy = *instr;
  // Outside the vector form a constant source is first moved to a temporary. The redirected
  // operand lives in the copy, so the caller's instruction still names the constant.
  if (!vectorForm(&copy) && constantClass(copy.operands[0].registerType) &&
      !scCopySourceToTemp(options, &copy, 0, cursor))
    return 0;
  return scEmitUnary(&copy, kWordRcp, cursor);
}

namespace {

// RSQ, EXP and LOG: one emission from model 4 on; before, the replicated
// source is computed once into t.x and copied into every written component.
uint32_t lowerTranscendental(ScCompileOptions* options, ScInstr* instr, uint32_t word, bool absolute,
                             ScMachineInstr** cursor) {
  // The major version sits in bits 8 to 15: 0xFFFE0300 gives 3 and takes the two-step form. The
  // absolute flag has no effect on the direct emission.
  if ((versionOf(instr) >> 8 & 0xFF) >= 4) return scEmitUnary(instr, word, cursor);
  const uint32_t t = scNewTempRegister(instr->owner);
  ScInstr once = *instr;
  // Only the final move stays predicated; the temporary is private to this sequence, so filling it
  // unconditionally changes nothing the program can see.
  once.predicateFlags = 0;
  once.result[0] = {};
  once.result[0].registerNumber = t;
  once.result[0].writeMask = 1;
  // The result modifiers act on the computed value here and are cleared on the move, so that they
  // apply once.
  once.result[0].modifiers = instr->result[0].modifiers;
  if (absolute) once.operands[0].modifier = 11;
  if (!scEmitUnary(&once, word, cursor)) return 0;
  ScInstr mov = *instr;
  mov.opcodeId = 1;
  mov.operandFlags = kScHasResult | kScHasSource0;
  mov.result[0].modifiers = 0;
  // A cleared operand has all selectors at 0, so each written component reads t.x. The destination
  // is first touched here, after the source was read, so RSQ r0, r0.x works.
  mov.operands[0] = {};
  mov.operands[0].registerNumber = t;
  return scLowerMov(options, &mov, cursor);
}

}  // namespace

uint32_t scLowerRsq(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerTranscendental(options, instr, kWordRsq, true, cursor);
}

uint32_t scLowerExp(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The source keeps its sign, which matters for an exponent: 2 to the power -1 is 0.5, while its
  // absolute value would give 2.
  return lowerTranscendental(options, instr, kWordExp, false, cursor);
}

uint32_t scLowerLog(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return lowerTranscendental(options, instr, kWordLog, true, cursor);
}

uint32_t scLowerMad(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // The split applies only to vertex programs with option bit 0x40. Everything else, null options
  // included, gets a single MAD.
  if (!(options && (options->optionsB & 0x40) && vertexProgram(instr))) return scEmitTernary(instr, kScWordMad, cursor);
  // Split form: per written component a MUL into a new temporary, then the
  // ADD of the addend into the result.
  for (uint32_t i = 0; i < 4; ++i) {
    if (!(instr->result[0].writeMask >> i & 1)) continue;
    const uint32_t temp = scNewTempRegister(instr->owner);
    ScInstr mul = *instr;
    // 0x19 goes with the two-source emissions in this code and 0x39 with the three-source ones;
    // the copy still carries MAD's third source.
    mul.operandFlags = 0x19;
    // Clearing the result also drops its modifiers, which belong to the sum alone. With saturate,
    // 3 + (-2.5) must give 0.5; a product clamped to 1 first would end at 0.
    mul.result[0] = {};
    mul.result[0].registerNumber = temp;
    mul.result[0].writeMask = 1u << i;
    if (!scEmitBinary(&mul, kScWordMul, cursor)) return 0;
    ScInstr add = *instr;
    add.operandFlags = 0x19;
    add.result[0].writeMask = 1u << i;
    add.operands[0] = {};
    add.operands[0].registerNumber = temp;
    // The MUL wrote only component i of the temporary, so every selector points there.
    for (uint32_t c = 0; c < 4; ++c) add.operands[0].selector[c] = i;
    add.operands[1] = instr->operands[2];
    if (!scEmitBinary(&add, kScWordAdd, cursor)) return 0;
  }
  return 1;
}

namespace {

// One emission for the whole mask; DP2ADD adds source 2 after it (from a
// copy when the result overwrites it).
uint32_t lowerDotProductVector(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t id) {
  if (id == 8) return scEmitBinary(instr, kWordDp3, cursor);
  if (id == 9) return scEmitBinary(instr, kWordDp4, cursor);
  if (id != 90) return scEmitBinary(instr, kWordDp2, cursor);
  const ScResultOperand& r = instr->result[0];
  ScOperand addend = instr->operands[2];
  // The dot product is written to the result register before the ADD runs, so an addend in that
  // same register, as in DP2ADD r0, r1, r2, r0.x, would be lost unless saved first.
  if (r.registerType == addend.registerType && r.registerNumber == addend.registerNumber) {
    ScInstr copy = *instr;
    if (!scCopySourceToTemp(options, &copy, 2, cursor)) return 0;
    addend = copy.operands[2];
  }
  ScInstr dot = *instr;
  dot.operandFlags = 0x19;
  // Modifier and shift are left to the ADD, which produces the final value.
  dot.result[0].modifiers = 0;
  dot.result[0].shiftScale = 0;
  if (!scEmitBinary(&dot, kWordDp2, cursor)) return 0;
  ScInstr add = *instr;
  add.opcodeId = 2;
  add.operandFlags = 0x19;
  add.operands[0] = {};
  add.operands[0].registerType = r.registerType;
  add.operands[0].registerNumber = r.registerNumber;
  add.operands[0].firstIndex = r.firstIndex;
  // Every component the dot product wrote holds the same value, so each one can read itself back.
  identity(add.operands[0]);
  add.operands[1] = addend;
  return scEmitBinary(&add, kScWordAdd, cursor);
}

}  // namespace

// Outside the vector form, builds the product in a single x component: a MUL, then one
// accumulating step per further component, then moves into the other written components. For DP3
// of (1,2,3) and (4,5,6) the accumulator goes 4, 14, 32. Id 8 is DP3, 9 is DP4 and 90 is DP2ADD,
// which sums two products and adds source 2 at the end; any other id is a plain two-component
// product.
uint32_t scLowerDotProduct(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t id) {
  if (vectorForm(instr)) return lowerDotProductVector(options, instr, cursor, id);
  const uint32_t n = id == 8 ? 3 : id == 9 ? 4 : 2;
  const uint32_t rangeMask = (1u << n) - 1;
  const ScResultOperand& r = instr->result[0];
  const bool chained = options && (options->optionsB & (0x4 | 0x10000));
  bool sharesSource = false;
  for (uint32_t k = 0; k < (id == 90 ? 3u : 2u); ++k)
    if (instr->operands[k].registerType == r.registerType && instr->operands[k].registerNumber == r.registerNumber)
      sharesSource = true;
  // The accumulator can live in the result's own x only if that is written, unpredicated and not
  // also a source a later step may read. Without chaining, each MAD reads the accumulator back as
  // a source, so a result that is not a temporary goes through one as well.
  const bool toTemp = (sharesSource && (r.writeMask & rangeMask)) || (instr->predicateFlags & 1) ||
                      !(r.writeMask & 1) || (!chained && r.registerType != 0);
  ScInstr step = *instr;
  step.operandFlags = 0x19;
  step.result[0].writeMask = 1;
  step.result[0].modifiers = 0;
  step.result[0].shiftScale = 0;
  if (toTemp) {
    step.result[0] = {};
    step.result[0].registerNumber = scNewTempRegister(instr->owner);
    step.result[0].writeMask = 1;
    step.predicateFlags = 0;
  }
  // Taken before the loop edits the step's modifiers; only its register fields are used below.
  const ScResultOperand acc = step.result[0];
  // Source selectors for component k are read in the x position of the
  // one-component steps.
  auto readComponent = [&](uint32_t k) {
    // The steps write x only and therefore read selector 0. With source selectors w, z, y, x,
    // component 1 puts z there.
    for (uint32_t s = 0; s < 2; ++s) step.operands[s].selector[0] = instr->operands[s].selector[k];
  };
  readComponent(0);
  if (!scEmitBinary(&step, kScWordMul, cursor)) return 0;
  for (uint32_t k = 1; k < n; ++k) {
    readComponent(k);
    // Modifiers wait for the step that completes the value, so partial sums are never clamped. For
    // DP2ADD that is the ADD after the loop, not the last product.
    const bool last = k == n - 1 && id != 90;
    step.result[0].modifiers = last ? r.modifiers : 0;
    step.result[0].shiftScale = last ? r.shiftScale : 0;
    if (chained) {
      if (!scEmitBinary(&step, kWordDotChain, cursor)) return 0;
      continue;
    }
    step.operandFlags = 0x39;
    // The cleared selectors read the accumulator's x, the component the previous step wrote.
    step.operands[2] = {};
    step.operands[2].registerType = acc.registerType;
    step.operands[2].registerNumber = acc.registerNumber;
    step.operands[2].firstIndex = acc.firstIndex;
    // Going through the MAD handler keeps the split option in force. A DP4 is then one MUL and
    // three MUL and ADD pairs instead of one MUL and three MADs.
    if (!scLowerMad(options, &step, cursor)) return 0;
    step.operandFlags = 0x19;
  }
  if (id == 90) {
    ScInstr add = step;
    add.result[0].modifiers = r.modifiers;
    add.result[0].shiftScale = r.shiftScale;
    add.operands[0] = {};
    add.operands[0].registerType = acc.registerType;
    add.operands[0].registerNumber = acc.registerNumber;
    add.operands[1] = instr->operands[2];
    if (!scEmitBinary(&add, kScWordAdd, cursor)) return 0;
  }
  // Copies of the accumulator into the written components.
  for (uint32_t c = 0; c < 4; ++c) {
    // When the accumulator is the result itself, x is already in place: a mask of xyz takes two
    // moves, or three from a temporary.
    if (!(r.writeMask >> c & 1) || (!toTemp && c == 0)) continue;
    ScInstr mov = *instr;
    mov.opcodeId = 1;
    mov.operandFlags = kScHasResult | kScHasSource0;
    mov.result[0].writeMask = 1u << c;
    // The accumulator already went through modifier and shift, and applying a shift again would
    // scale it twice. The predicate is kept, so this move is what makes a predicated dot product
    // conditional.
    mov.result[0].modifiers = 0;
    mov.result[0].shiftScale = 0;
    mov.operands[0] = {};
    mov.operands[0].registerType = acc.registerType;
    mov.operands[0].registerNumber = acc.registerNumber;
    mov.operands[0].firstIndex = acc.firstIndex;
    if (!scLowerMov(options, &mov, cursor)) return 0;
  }
  return 1;
}

uint32_t scLowerDp3(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerDotProduct(options, instr, cursor, 8);
}

uint32_t scLowerDp4(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerDotProduct(options, instr, cursor, 9);
}

namespace {

// Vector form: t.x = 1.0; condition.m = src0 cmp src1 through SETP; then
// result = condition ? t.xxxx : 0.0.
uint32_t setOnCompareVector(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t comparison) {
  const uint32_t one = scNewTempRegister(instr->owner);
  ScInstr mov = *instr;
  mov.opcodeId = 1;
  mov.operandFlags = kScHasResult | kScHasSource0;
  mov.predicateFlags = 0;
  mov.result[0] = {};
  mov.result[0].registerNumber = one;
  mov.result[0].writeMask = 1;
  if (!scEmitWithImmediate(0, &mov, 256, 0, 0, 0, 0, 0, cursor, 0) || !scLowerMov(options, &mov, cursor)) return 0;
  ScInstr compare = *instr;
  compare.operandFlags = 0x19;
  compare.opcodeControls = comparison;
  compare.result[0] = {};
  compare.result[0].registerType = kPredicateType;
  // The internal register is used so that the program's own predicate registers keep their values.
  compare.result[0].registerNumber = kConditionRegister;
  // Each written component gets its own condition, which the select reads back through identity
  // selectors.
  compare.result[0].writeMask = instr->result[0].writeMask;
  if (!scLowerSetp(options, &compare, cursor)) return 0;
  ScInstr select = *instr;
  select.operandFlags = 0x39;
  select.operands[0] = {};
  select.operands[0].registerNumber = one;
  select.operands[2] = {};
  select.operands[2].registerType = kPredicateType;
  select.operands[2].registerNumber = kConditionRegister;
  identity(select.operands[2]);
  if (!scEmitWithImmediate(1, &select, 258, 0, 2, 2, 2, 2, cursor, 0)) return 0;
  return scEmitSelect(&select, options, cursor);
}

}  // namespace

// The comparison code travels to the compare in opcodeControls. Outside the vector form, the
// constant 1.0 is loaded once and shared, and each written component then gets a compare and
// select pair through the x of the condition register, which the next pair overwrites. A mask of
// xy takes five instructions if every emission yields one.
uint32_t scLowerSetOnCompare(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t comparison) {
  ScCompileState* state = instr->owner;
  if (vectorForm(instr)) return setOnCompareVector(options, instr, cursor, comparison);
  // t.x = 1.0, not predicated.
  const uint32_t one = scNewTempRegister(state);
  ScInstr mov = *instr;
  mov.opcodeId = 1;
  mov.operandFlags = kScHasResult | kScHasSource0;
  mov.predicateFlags = 0;
  mov.result[0] = {};
  mov.result[0].registerNumber = one;
  mov.result[0].writeMask = 1;
  if (!scEmitWithImmediate(0, &mov, 256, 0, 0, 0, 0, 0, cursor, 0) || !scLowerMov(options, &mov, cursor)) return 0;
  const ScResultOperand& r = instr->result[0];
  for (uint32_t k = 0; k < 4; ++k) {
    if (!(r.writeMask >> k & 1)) continue;
    // condition.x = src0.k' cmp src1.k'
    ScInstr compare = *instr;
    compare.operandFlags = 0x19;
    compare.opcodeControls = comparison;
    // Two bits per component select the predicate component. The compare writes x, so component
    // k's pair moves to the bottom: 0xE4 with k = 2 gives 2.
    compare.predicateComponent = instr->predicateComponent >> (2 * k) & 3;
    compare.result[0] = {};
    compare.result[0].registerType = kPredicateType;
    compare.result[0].registerNumber = kConditionRegister;
    compare.result[0].writeMask = 1;
    for (uint32_t s = 0; s < 2; ++s) compare.operands[s].selector[0] = instr->operands[s].selector[k];
    if (!scEmitBinary(&compare, kWordCompare, cursor)) return 0;
    // result.k = condition.x ? t.x : 0.0
    ScInstr select = *instr;
    select.operandFlags = 0x39;
    select.result[0].writeMask = 1u << k;
    select.result[0].modifiers = 0;
    select.result[0].shiftScale = 0;
    select.operands[0] = {};
    select.operands[0].registerNumber = one;
    select.operands[2] = {};
    select.operands[2].registerType = kPredicateType;
    select.operands[2].registerNumber = kConditionRegister;
    // The zero must be attached as source 1 before the select is emitted, since the emitter works
    // from this instruction.
    if (!scEmitWithImmediate(1, &select, 258, 0, 2, 2, 2, 2, cursor, 0) ||
        !scEmitTernary(&select, kWordSelect, cursor))
      return 0;
  }
  return 1;
}

uint32_t scLowerDp2add(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  return scLowerDotProduct(options, instr, cursor, 90);
}

uint32_t scLowerSge(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Code 3 is greater or equal, so equal inputs give 1.0.
  return scLowerSetOnCompare(options, instr, cursor, 3);
}

uint32_t scLowerSlt(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  // Code 4 is less than, so equal inputs give 0.0.
  return scLowerSetOnCompare(options, instr, cursor, 4);
}

uint32_t scPrepareMad(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  // Assigned rather than merged: hints already on source 2 are replaced, where the other prepare
  // handlers here add theirs.
  instr->operands[2].loweringHints = 0x10;
  return 1;
}

uint32_t scPrepareDp2add(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  instr->operands[2].loweringHints |= 0x3E;
  return 1;
}

uint32_t scPrepareExp(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  // The hint follows the instruction's form, so the vector flag has to be settled before this
  // handler runs.
  instr->operands[0].loweringHints |= vectorForm(instr) ? 0x40000 : 0x20000;
  return 1;
}

uint32_t scPrepareRep(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  // REP's counting constant, before the operand translation rewrites it.
  instr->work[0] = instr->operands[0].registerNumber;
  // The type is saved with the number because register numbers are unique only within one type.
  instr->work[1] = instr->operands[0].registerType;
  instr->operands[0].loweringHints |= 0x2;
  return 1;
}

}  // namespace zticd
