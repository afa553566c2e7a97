// The Direct3D-9 SINCOS: with s ~ sin(a/2) and c ~ cos(a/2) from two
// polynomials in a*a, D.y = 2 s c = sin a and D.x = 1 - 2 s s = cos a.
#include "compiler/translate/sc_lower_sincos.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/translate/sc_lower_composite.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

// These bits of operandFlags tell which sources are present: 0x19 includes source 1 but not source
// 2, 0x39 includes both.
constexpr uint32_t kSource1 = 0x10;
constexpr uint32_t kSource2 = 0x20;
constexpr uint32_t kTwoSources = 0x19;
constexpr uint32_t kThreeSources = 0x39;
constexpr uint32_t kMadId = 4;
constexpr uint32_t kLiteralSincos1 = 259;  // the first published constant group
constexpr uint32_t kLiteralSincos2 = 260;  // the second: (-1/48, -1/8, 1.0, 0.5)
constexpr uint32_t kLiteralTerm = 262;     // component w: the model-4 polynomial's extra term

bool vectorForm(const ScInstr* instr) { return instr->instrFlags & kScInstrVectorForm; }
uint32_t modelOf(const ScInstr* instr) { return instr->owner->version >> 8 & 0xFF; }

// Composes selectors instead of replacing them, so a swizzle already on the operand is kept: with
// o reading (2, 1, 0, 3), through(o, 3, 2, 2, 3) reads (3, 0, 0, 3). Register and modifier carry
// over unchanged.
ScOperand through(const ScOperand& o, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  ScOperand r = o;
  r.selector[0] = o.selector[x] & 3;
  r.selector[1] = o.selector[y] & 3;
  r.selector[2] = o.selector[z] & 3;
  r.selector[3] = o.selector[w] & 3;
  return r;
}

uint32_t mul(const ScInstr* instr, uint32_t t, uint32_t mask, const ScOperand& a, const ScOperand& b,
             ScMachineInstr** cursor) {
  ScInstr s = scTempStep(instr, t, mask, kTwoSources);
  // D's modifier and scale must not touch an intermediate: they would change the polynomial's
  // value before it is complete.
  s.result[0].modifiers = 0;
  s.result[0].shiftScale = 0;
  s.operands[0] = a;
  s.operands[1] = b;
  return scEmitBinary(&s, kScWordMul, cursor);
}

uint32_t mad(ScCompileOptions* options, const ScInstr* instr, uint32_t t, uint32_t mask, const ScOperand& a,
             const ScOperand& b, const ScOperand& c, ScMachineInstr** cursor) {
  ScInstr s = scTempStep(instr, t, mask, kThreeSources);
  s.opcodeId = kMadId;
  s.result[0].modifiers = 0;
  s.result[0].shiftScale = 0;
  s.operands[0] = a;
  s.operands[1] = b;
  s.operands[2] = c;
  return scLowerMad(options, &s, cursor);
}

}  // namespace

uint32_t scLowerSincos(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor) {
  ScCompileState* state = instr->owner;
  const bool modern = modelOf(instr) >= 4;
  // Absent constant groups become the published literals, in the
  // instruction itself; the scalar form reads them from temporaries.
  if (!(instr->operandFlags & kSource1)) {
    // Marking the source present and filling it in place lets the rest of the sequence treat
    // supplied and default groups alike.
    instr->operandFlags |= kSource1;
    if (!scEmitWithImmediate(1, instr, kLiteralSincos1, 0, 0, 1, 2, 3, cursor, 0)) return 0;
    // Model 4 copies this group in the vector form too: its extra term below reads another literal
    // in the same MAD that reads C1.
    if ((!vectorForm(instr) || modern) && !scCopySourceToTemp(options, instr, 1, cursor)) return 0;
  }
  if (!(instr->operandFlags & kSource2)) {
    instr->operandFlags |= kSource2;
    if (!scEmitWithImmediate(2, instr, kLiteralSincos2, 0, 0, 1, 2, 3, cursor, 0)) return 0;
    if (!vectorForm(instr) && !scCopySourceToTemp(options, instr, 2, cursor)) return 0;
  }
  // Taken only after the defaults are in place, since the steps above may have replaced both
  // operands.
  const ScOperand c1 = instr->operands[1], c2 = instr->operands[2];
  const ScOperand a = through(instr->operands[0], 0, 0, 0, 0);
  const uint32_t t1 = scNewTempRegister(state), t2 = scNewTempRegister(state);
  const ScOperand t1xx = scTempSource(t1, 0, 0, 0, 0);
  const ScOperand t2xy = scTempSource(t2, 0, 1, 2, 3);
  // 1. t1.x = a * a
  if (!mul(instr, t1, 0x1, a, a, cursor)) return 0;
  // 2. t2.xy = t1.xx * C1.xy + C1.wz (model 4: one more term in y)
  if (!modern) {
    // t2.x = a*a * C1.x + C1.w and t2.y = a*a * C1.y + C1.z; the selectors 3, 2 cross the addends
    // over.
    if (!mad(options, instr, t2, 0x3, t1xx, c1, through(c1, 3, 2, 2, 3), cursor)) return 0;
  } else {
    // t2.y starts one degree higher, as a*a * literal.w + C1.y, so the cosine polynomial ends at
    // the eighth power of a instead of the sixth.
    ScInstr term = scTempStep(instr, t2, 0x2, kThreeSources);
    term.opcodeId = kMadId;
    term.result[0].modifiers = 0;
    term.result[0].shiftScale = 0;
    term.operands[0] = t1xx;
    term.operands[2] = through(c1, 1, 1, 1, 1);
    if (!scEmitWithImmediate(1, &term, kLiteralTerm, 0, 3, 3, 3, 3, cursor, 0) ||
        !scLowerMad(options, &term, cursor))
      return 0;
    if (!mad(options, instr, t2, 0x1, t1xx, c1, through(c1, 3, 3, 3, 3), cursor)) return 0;
    // Reads the t2.y of the extra term, which the step before left intact by writing x alone.
    if (!mad(options, instr, t2, 0x2, t2xy, t1xx, through(c1, 2, 2, 2, 2), cursor)) return 0;
  }
  // 3.-4. t2.xy = t2.xy * t1.xx + C2.xy; t2.xy = t2.xy * t1.xx + C2.wz
  if (!mad(options, instr, t2, 0x3, t2xy, t1xx, c2, cursor)) return 0;
  // The addends are 0.5 for x and 1.0 for y. For a = 1 the terms of C2 alone give 0.5 - 1/48 =
  // 0.479 and 1 - 1/8 = 0.875, near sin 0.5 and cos 0.5.
  if (!mad(options, instr, t2, 0x3, t2xy, t1xx, through(c2, 3, 2, 2, 3), cursor)) return 0;
  // 5. t2.x = t2.x * a: t2.x ~ sin(a/2), t2.y ~ cos(a/2)
  if (!mul(instr, t2, 0x1, t2xy, a, cursor)) return 0;
  // 6. t1.xy = t2.xy * t2.xx
  if (!mul(instr, t1, 0x3, t2xy, scTempSource(t2, 0, 0, 0, 0), cursor)) return 0;
  // 7. D.(M & xy) = t1.xy + t1.xy, predicated, with D's modifier
  const uint32_t mask = instr->result[0].writeMask & 0x3;
  // Only x and y are ever written; a mask of z or w alone succeeds and leaves D untouched.
  if (!mask) return 1;
  ScInstr twice = *instr;
  twice.operandFlags = kTwoSources;
  twice.result[0].writeMask = mask;
  // t1 holds (s*s, s*c), so adding it to itself gives D.x = 2 s s, not yet the cosine, and D.y =
  // sin a.
  twice.operands[0] = twice.operands[1] = scTempSource(t1, 0, 1, 2, 3);
  if (!scEmitBinary(&twice, kScWordAdd, cursor)) return 0;
  if (!(mask & 1)) return 1;
  // 8. D.x = -D.x + C2.z: cos a = 1 - 2 sin^2(a/2)
  ScInstr cosine = *instr;
  // Starts from the same instruction as step 7 and so has the same predicate: where that step left
  // D.x alone, this one does too, and an old value is never negated.
  cosine.operandFlags = kTwoSources;
  cosine.result[0].writeMask = 0x1;
  // The cleared selectors read x in every position. With s = 0.5, D.x goes from 0.5 to 1 - 0.5 =
  // 0.5, the cosine of 60 degrees.
  cosine.operands[0] = {};
  cosine.operands[0].registerType = instr->result[0].registerType;
  cosine.operands[0].registerNumber = instr->result[0].registerNumber;
  cosine.operands[0].firstIndex = instr->result[0].firstIndex;
  cosine.operands[0].modifier = 1;
  cosine.operands[1] = through(c2, 2, 2, 2, 2);
  return scEmitBinary(&cosine, kScWordAdd, cursor);
}

uint32_t scPrepareSincos(ScCompileOptions*, ScInstr* instr, ScMachineInstr**) {
  instr->operands[0].loweringHints |= 0x20000;
  // Absent groups get no hint; their flags stay clear until the lowering fills them in.
  if (instr->operandFlags & kSource1) instr->operands[1].loweringHints |= 0x20000;
  if (instr->operandFlags & kSource2) instr->operands[2].loweringHints |= 0x8;
  return 1;
}

// Returns 1 when the operands are acceptable. An absent constant group passes, because the
// lowering supplies it.
uint32_t scCheckSincos(ScCompileOptions*, const ScInstr* instr) {
  const ScResultOperand& d = instr->result[0];
  if (d.registerType != 0) return 0;
  if ((instr->operandFlags & kSource1) && instr->operands[1].registerType != 2) return 0;
  if ((instr->operandFlags & kSource2) && instr->operands[2].registerType != 2) return 0;
  const ScOperand& a = instr->operands[0];
  // Compares whole registers, not components: an angle in r0.w with a result in r0.xy is refused
  // as well.
  if (a.registerType == 0 && a.registerNumber == d.registerNumber) return 0;
  return 1;
}

}  // namespace zticd
