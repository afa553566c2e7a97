// Constant propagation and folding of model-4 programs (see
// sc_model4_folding.h).
#include "compiler/input/sc_model4_folding.h"

#include <cmath>
#include <cstring>

#include "compiler/optimise/sc_fold.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/input/sc_opcode_table.h"

namespace zticd {

namespace {

// Walks the instruction list once from its start, keeping per temporary register the components
// whose bits are known. For each instruction it turns known sources into immediates, resolves
// known relative indices, then evaluates the operation if all its sources are immediate. A folded
// result is stored in the table and the instruction becomes a MOV, so later instructions can fold
// in turn; an unfoldable one clears what it writes to temporaries. Propagation has to come before
// the folding step, because evaluation reads only immediate values and ignores modifiers. The
// table lives for one walk and is freed at its end, also after a failure.
constexpr uint32_t kTypeTemp = 0, kTypeImmediate = 37, kTypeNull = 46;
constexpr uint32_t kModNegate = 1, kModAbs = 11, kModNegAbs = 12;
constexpr uint32_t kIdMov = 182, kIdCustomData = 181, kIdInternalSkipped = 672;
// Operand slots 0 to 4 hold the sources, slot 5 + k the relative index of source k, and slot 10
// the relative index of the first result.
constexpr uint32_t kSources = 5, kRelativeSlotBase = 5, kResultRelativeSlot = 10;
constexpr uint32_t kSignBit = 0x80000000u, kTrue = 0xFFFFFFFFu;

using Wide = long double;  // wider than single, as the folded instructions' intermediate results

float asFloat(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
uint32_t asBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
// Rounds to single once, at the end, so an intermediate keeps the extra precision of Wide.
uint32_t narrow(Wide w) { return asBits(static_cast<float>(w)); }
Wide wide(uint32_t b) { return static_cast<Wide>(asFloat(b)); }

bool declaration(uint32_t id) { return (id >= 216 && id <= 235) || (id >= 275 && id <= 290); }
// CALL, CALLC, IF, LABEL, LOOP, SWITCH.
bool endsStraightLine(uint32_t id) {
  return id == 132 || id == 133 || id == 159 || id == 172 || id == 176 || id == 204;
}
// Texture, sample, load and gradient instructions: their results are never
// evaluated here.
bool readsResources(uint32_t id) {
  return id == 139 || id == 140 || id == 173 || id == 174 || id == 189 || (id >= 197 && id <= 202) ||
         (id >= 236 && id <= 239) || id == 657 || id == 658 || id == 670 || id == 671;
}
// Instructions with a second result (IMUL, UDIV, UMUL, SINCOS, the
// internal 640, and the carry, swap and returning atomic forms): by the
// opcode table, so that no second result stays known when it is written.
bool secondResult(uint32_t id) {
  const ScOpcodeDesc* info = scLookupOpcodeDesc(id);
  return info && info->resultCount == 2;
}
// Decides whether a source modifier works in two's complement or on the sign bit. The
// integer-to-float conversions 171 and 214 belong here because their sources are integers; moves
// (182, 183) do not and get the sign-bit form.
bool integerInstruction(uint32_t id) {
  return id == 129 || id == 158 || (id >= 160 && id <= 171) || id == 187 || id == 188 || (id >= 206 && id <= 215);
}
// Bit 0 of operandFlags marks the first result and bits 3 to 7 mark sources 0 to 4.
bool present(const ScInstr* i, uint32_t k) { return (i->operandFlags >> (3 + k) & 1) != 0; }

// ---- the known-value table ----

ScKnownTemp* entryOf(ScKnownTemps* t, uint32_t reg) { return reg < t->capacity ? &t->entries[reg] : nullptr; }

// Makes room for `reg`, in steps of 64 entries.
int32_t reserve(ScCompileState* s, ScKnownTemps* t, uint32_t reg) {
  if (reg < t->capacity) return kScOk;
  // Computed in 64 bits so that the highest register number plus one cannot wrap. With 64 entries,
  // register 130 lacks 67, which rounds up to 128 more.
  const uint64_t missing = uint64_t{reg} + 1 - t->capacity;
  const uint64_t grow = (missing + kScKnownTempStep - 1) / kScKnownTempStep * kScKnownTempStep;
  if (grow > 0xFFFFFFFFu) return kScOutOfMemory;
  void* block = t->entries;
  if (scResizeMemory(sizeof(ScKnownTemp), static_cast<uint32_t>(grow), s->options, &block, &t->capacity) != kScOk)
    return kScOutOfMemory;
  t->entries = static_cast<ScKnownTemp*>(block);
  return kScOk;
}

// Clears only the written components: known 1111 with write mask 0011 leaves 1100. A register
// beyond the table has nothing known, so there is nothing to clear.
void forget(ScKnownTemps* t, const ScResultOperand& r) {
  if (r.registerType != kTypeTemp) return;
  if (ScKnownTemp* e = entryOf(t, r.registerNumber)) e->known &= static_cast<uint8_t>(~r.writeMask & 0xF);
}

// Merges the written components into the entry; the others keep their earlier value and known bit.
int32_t learn(ScCompileState* s, ScKnownTemps* t, const ScResultOperand& r, const uint32_t values[4]) {
  if (reserve(s, t, r.registerNumber) != kScOk) return kScOutOfMemory;
  ScKnownTemp& e = t->entries[r.registerNumber];
  for (uint32_t c = 0; c < 4; ++c)
    if (r.writeMask >> c & 1) e.value[c] = values[c];
  e.known |= static_cast<uint8_t>(r.writeMask & 0xF);
  return kScOk;
}

// The value of the index component a relative slot names, when known.
bool knownIndex(ScKnownTemps* t, const ScOperand& index, uint32_t* value) {
  // An index that is itself relatively addressed names no fixed register, so it counts as unknown.
  if (index.registerType != kTypeTemp || (index.flags & kScOperandRelative)) return false;
  const ScKnownTemp* e = entryOf(t, index.registerNumber);
  const uint32_t c = index.selector[0] & 3;
  if (!e || !(e->known >> c & 1)) return false;
  *value = e->value[c];
  return true;
}

// ---- sources ----

void becomeImmediate(ScOperand* o, const uint32_t values[4], uint32_t id) {
  for (uint32_t c = 0; c < 4; ++c) o->immediate[c] = values[c];
  for (uint32_t c = 0; c < 4; ++c) o->selector[c] = c;
  o->registerType = kTypeImmediate;
  o->registerNumber = 0;
  o->firstIndex = 0;
  o->relativeKind = 0;
  o->flags &= ~(kScOperandRelative | kScOperandRelativeSecond);
  scApplyImmediateModifier(o, id);
}

// Replaces what is known of the source k of `i`.
void propagateSource(ScInstr* i, uint32_t k, ScKnownTemps* t) {
  ScOperand& o = i->operands[k];
  const bool relative = (o.flags & kScOperandRelative) != 0;
  uint32_t values[4];
  if (o.registerType == kTypeImmediate) {
    // Immediates read in selector order with their modifier applied, so
    // that every immediate source the folder reads is in one form.
    for (uint32_t c = 0; c < 4; ++c) values[c] = o.immediate[o.selector[c] & 3];
    becomeImmediate(&o, values, i->opcodeId);
    return;
  }
  if (o.registerType == kTypeTemp && !relative) {
    const ScKnownTemp* e = entryOf(t, o.registerNumber);
    if (!e) return;
    for (uint32_t c = 0; c < 4; ++c) {
      const uint32_t from = o.selector[c] & 3;
      // All four selected components must be known, including ones the instruction may not use. A
      // source reading .xxxx therefore needs only x, while .xyzw needs the whole register.
      if (!(e->known >> from & 1)) return;
      values[c] = e->value[from];
    }
    becomeImmediate(&o, values, i->opcodeId);
    return;
  }
  // The workspace keeps no table of constant-buffer values, so constant
  // buffer sources (types 43 and 44) keep their register.
  // A relative index of known value (a register-number offset only).
  uint32_t index = 0;
  // Register 2 with a known index of 3 becomes register 5, addressed directly. It stays a register
  // operand on this visit even if that register's value is known, because the temporary case above
  // has already been passed.
  if (relative && o.relativeKind == 0 && knownIndex(t, i->operands[kRelativeSlotBase + k], &index)) {
    o.registerNumber += index;
    o.flags &= ~(kScOperandRelative | kScOperandRelativeSecond);
  }
}

// Has to run before the folding step, which learns or forgets under the register number found in
// the result.
void propagateResultIndex(ScInstr* i, ScKnownTemps* t) {
  ScResultOperand& r = i->result[0];
  uint32_t index = 0;
  if ((i->operandFlags & 1) && r.relative && knownIndex(t, i->operands[kResultRelativeSlot], &index)) {
    r.registerNumber += index;
    r.relative = 0;
  }
}

// ---- evaluation ----

uint32_t flushed(uint32_t b) { return (b & 0x7F800000u) == 0 && (b & 0x007FFFFFu) ? b & kSignBit : b; }

// Operations whose sources are flushed of denormals before evaluation. Moves, integer and bitwise
// operations are left out because flushing would alter their bits.
bool floatOperation(uint32_t id) {
  switch (id) {
    case 128: case 184: case 142: case 178: case 143: case 144: case 145: case 152: case 157: case 177:
    case 185: case 179: case 180: case 153: case 175: case 203: case 196: case 154: case 192: case 193:
    case 194: case 195: case 155: case 156: case 205:
      return true;
    default:
      return false;
  }
}

uint32_t truth(bool b) { return b ? kTrue : 0; }

// Component c of a one-result operation; false when `id` is not folded.
bool evaluate(uint32_t id, const uint32_t (*v)[4], uint32_t c, uint32_t* out) {
  const uint32_t a = v[0][c], b = v[1][c], e = v[2][c];
  const float fa = asFloat(a), fb = asFloat(b);
  const int32_t ia = static_cast<int32_t>(a), ib = static_cast<int32_t>(b);
  switch (id) {
    case 128: *out = narrow(wide(a) + wide(b)); return true;
    case 184: *out = narrow(wide(a) * wide(b)); return true;
    case 142: *out = narrow(wide(a) / wide(b)); return true;
    // The product is added before any rounding to single, so only the final sum is narrowed.
    case 178: *out = narrow(wide(a) * wide(b) + wide(e)); return true;
    case 152: *out = truth(fa == fb); return true;
    case 157: *out = truth(fa >= fb); return true;
    case 177: *out = truth(fa < fb); return true;
    // With a NaN operand this yields true, while the other three comparisons yield 0.
    case 185: *out = truth(!(fa == fb)); return true;
    case 179: *out = fa < fb ? a : b; return true;
    case 180: *out = fb < fa ? a : b; return true;
    case 182: *out = a; return true;
    case 183: *out = a ? b : e; return true;
    case 153: *out = asBits(scFoldExp2(a)); return true;
    case 175: *out = asBits(scFoldLog2(a)); return true;
    case 203: *out = asBits(scFoldSqrt(a)); return true;
    case 196: *out = narrow(1.0L / wide(asBits(scFoldSqrt(a)))); return true;
    case 154: *out = narrow(wide(a) - wide(asBits(scFoldRoundDown(a)))); return true;
    case 192: *out = asBits(scFoldRoundNearest(a)); return true;
    case 193: *out = asBits(scFoldRoundDown(a)); return true;
    case 194: *out = asBits(scFoldRoundUp(a)); return true;
    case 195: *out = asBits(scFoldRoundZero(a)); return true;
    case 155: *out = static_cast<uint32_t>(scFoldFloatToInt(a)); return true;
    case 156: *out = scFoldFloatToUint(a); return true;
    // The signed and unsigned conversions differ from 0x80000000 up: 0xFFFFFFFF gives -1.0 here
    // and 4294967296.0 in the next case.
    case 171: *out = asBits(static_cast<float>(ia)); return true;
    case 214: *out = asBits(static_cast<float>(a)); return true;
    case 129: *out = a & b; return true;
    case 188: *out = a | b; return true;
    case 215: *out = a ^ b; return true;
    case 187: *out = ~a; return true;
    // Integer arithmetic is done unsigned so that overflow wraps instead of being undefined.
    case 158: *out = a + b; return true;
    case 168: *out = 0u - a; return true;
    case 163:
    // The low 32 bits of a product are the same for signed and unsigned sources, so both forms
    // share this line: 0xFFFFFFFF * 3 + 1 gives 0xFFFFFFFE.
    case 210: *out = a * b + e; return true;
    // For 0xFFFFFFFF and 1 the signed maximum is 1, whereas the unsigned one (211) is 0xFFFFFFFF.
    case 164: *out = static_cast<uint32_t>(ia > ib ? ia : ib); return true;
    case 165: *out = static_cast<uint32_t>(ia < ib ? ia : ib); return true;
    case 211: *out = a > b ? a : b; return true;
    case 212: *out = a < b ? a : b; return true;
    case 160: *out = truth(a == b); return true;
    case 167: *out = truth(a != b); return true;
    case 161: *out = truth(ia >= ib); return true;
    case 162: *out = truth(ia < ib); return true;
    case 207: *out = truth(a < b); return true;
    case 208: *out = truth(a >= b); return true;
    // Each component shifts by its own count (the sources are immediates in
    // selector order, so component c of source 1 is the count of c).
    case 169: *out = a << (b & 31); return true;
    // Shifts in copies of the sign: 0x80000000 by 4 gives 0xF8000000 here and 0x08000000 in the
    // unsigned case below. The mask keeps the count under 32, so a count of 33 shifts by 1.
    case 170: *out = static_cast<uint32_t>(ia >> (b & 31)); return true;
    case 213: *out = a >> (b & 31); return true;
    default: return false;
  }
}

// Rewrites `i` into a move of `values` (an immediate) into its first result.
void becomeMove(ScInstr* i, const uint32_t values[4]) {
  i->opcodeId = kIdMov;
  // Drops all five source bits, then marks the first result and source 0 as present.
  i->operandFlags = (i->operandFlags & ~0xF8u) | 1u | 1u << 3;
  i->opcodeControls &= 0x4;  // the saturate control
  ScOperand& o = i->operands[0];
  o = ScOperand{};
  o.registerType = kTypeImmediate;
  for (uint32_t c = 0; c < 4; ++c) {
    o.immediate[c] = values[c];
    o.selector[c] = c;
  }
  // Also clears the relative index slots, so no index of the old instruction survives in the move.
  for (uint32_t k = 1; k < kScInstrOperandSlots; ++k) i->operands[k] = ScOperand{};
  i->result[1] = ScResultOperand{};
}

}  // namespace

void scFlushDenormals(uint32_t sourceCount, uint32_t (*sources)[4]) {
  for (uint32_t k = 0; k < sourceCount; ++k)
    for (uint32_t c = 0; c < 4; ++c) sources[k][c] = flushed(sources[k][c]);
}

// Modifiers other than negate, absolute and negated absolute are left on the operand untouched.
void scApplyImmediateModifier(ScOperand* o, uint32_t id) {
  const uint32_t m = o->modifier;
  if (m != kModNegate && m != kModAbs && m != kModNegAbs) return;
  const bool integer = integerInstruction(id);
  for (uint32_t& v : o->immediate) {
    if (integer) {
      // Negating as unsigned keeps 0x80000000 defined: its magnitude is 0x80000000 again. Negated
      // absolute turns both 5 and -5 into 0xFFFFFFFB.
      const uint32_t magnitude = static_cast<int32_t>(v) < 0 ? 0u - v : v;
      v = m == kModNegate ? 0u - v : m == kModAbs ? magnitude : 0u - magnitude;
    } else {
      v = m == kModNegate ? v ^ kSignBit : m == kModAbs ? v & ~kSignBit : v | kSignBit;
    }
  }
  // Cleared because the values now include it; a later pass over the same operand would otherwise
  // apply it twice.
  o->modifier = 0;
}

void scSaturateValues(uint32_t values[4], const ScResultOperand* r) {
  if (!(r->modifiers & 1)) return;
  for (uint32_t c = 0; c < 4; ++c) {
    const float f = asFloat(values[c]);
    // The test is written as a negated comparison so that NaN fails it and lands on 0. Values
    // strictly between 0 and 1 keep their exact bits.
    values[c] = !(f > 0.0f) ? 0u : f < 1.0f ? values[c] : 0x3F800000u;
  }
}

// The caller must have made every present source an immediate with its modifier applied; neither
// is checked here. For one-result operations results1 is left as it was.
uint32_t scFoldInstruction(const ScInstr* i, uint32_t results0[4], uint32_t results1[4]) {
  const uint32_t id = i->opcodeId;
  if (id < 128 || id > 215) return 0;
  uint32_t v[kSources][4] = {};
  for (uint32_t k = 0; k < kSources; ++k) {
    if (!present(i, k)) continue;
    const ScOperand& o = i->operands[k];
    for (uint32_t c = 0; c < 4; ++c) v[k][c] = o.immediate[o.selector[c] & 3];
  }
  if (floatOperation(id)) scFlushDenormals(kSources, v);
  switch (id) {
    case 143:
    case 144:
    case 145: {
      // The ids give the number of components summed: 143 takes 2, 144 takes 3 and 145 takes 4.
      // The one sum is then copied to all four result components.
      const uint32_t n = id - 141;
      Wide sum = 0;
      for (uint32_t c = 0; c < n; ++c) sum += wide(v[0][c]) * wide(v[1][c]);
      for (uint32_t c = 0; c < 4; ++c) results0[c] = narrow(sum);
      return 1;
    }
    case 205:
      for (uint32_t c = 0; c < 4; ++c) {
        results0[c] = asBits(static_cast<float>(std::sin(static_cast<double>(asFloat(v[0][c])))));
        results1[c] = asBits(static_cast<float>(std::cos(static_cast<double>(asFloat(v[0][c])))));
      }
      return 1;
    case 166:
      for (uint32_t c = 0; c < 4; ++c) {
        // The first result is the high half and the second the low half: -1 * 2 gives 0xFFFFFFFF
        // and 0xFFFFFFFE. The unsigned form below gives 1 and 0xFFFFFFFE for the same bits.
        const int64_t p = int64_t{static_cast<int32_t>(v[0][c])} * static_cast<int32_t>(v[1][c]);
        results0[c] = static_cast<uint32_t>(static_cast<uint64_t>(p) >> 32);
        results1[c] = static_cast<uint32_t>(p);
      }
      return 1;
    case 209:
      for (uint32_t c = 0; c < 4; ++c) {
        const uint64_t p = uint64_t{v[0][c]} * v[1][c];
        results0[c] = static_cast<uint32_t>(p >> 32);
        results1[c] = static_cast<uint32_t>(p);
      }
      return 1;
    case 206: {
      // A known zero divisor is left to the chip: the instruction stays.
      const uint32_t written = ((i->operandFlags & 1) ? i->result[0].writeMask : 0) | i->result[1].writeMask;
      for (uint32_t c = 0; c < 4; ++c)
        if ((written >> c & 1) && v[1][c] == 0) return 0;
      for (uint32_t c = 0; c < 4; ++c) {
        results0[c] = v[1][c] ? v[0][c] / v[1][c] : 0;
        results1[c] = v[1][c] ? v[0][c] % v[1][c] : 0;
      }
      return 1;
    }
    default:
      for (uint32_t c = 0; c < 4; ++c)
        if (!evaluate(id, v, c, &results0[c])) return 0;
      return 1;
  }
}

int32_t scFoldStep(ScCompileState* s, ScInstr* i, ScKnownTemps* t) {
  const bool two = secondResult(i->opcodeId);
  const bool hasFirst = (i->operandFlags & 1) != 0;
  const bool firstTemp = hasFirst && i->result[0].registerType == kTypeTemp;
  const bool secondTemp = two && i->result[1].registerType == kTypeTemp;
  // A second result in another register (an output) would be lost by the
  // rewrite into a move: the instruction then stays, and only what it
  // writes to temporaries is learnt.
  const bool secondElsewhere = two && !secondTemp && i->result[1].registerType != kTypeNull;
  // With no result in a temporary there is nothing to learn or forget, so the instruction stays as
  // it is.
  if (two && !firstTemp && !secondTemp) return kScOk;
  if (!two && !firstTemp) return kScOk;
  bool immediates = true;
  for (uint32_t k = 0; k < kSources; ++k)
    if (present(i, k) && i->operands[k].registerType != kTypeImmediate) immediates = false;
  uint32_t r0[4] = {}, r1[4] = {};
  // Whatever was known of the written components is now stale and must go, or later sources would
  // be replaced by old values.
  if (!immediates || !scFoldInstruction(i, r0, r1)) {
    if (firstTemp) forget(t, i->result[0]);
    if (secondTemp) forget(t, i->result[1]);
    return kScOk;
  }
  // The second result comes first because rewriting `i` into a move wipes its second result and
  // sources. If the first result is not a temporary, `i` itself stays and this extra move repeats
  // the value it writes.
  if (secondTemp) {
    const ScResultOperand second = i->result[1];
    scSaturateValues(r1, &second);
    if (learn(s, t, second, r1) != kScOk) return kScOutOfMemory;
    ScInstr* move = scNewInstr(s);
    if (!move) return kScOutOfMemory;
    // Copies the whole instruction to inherit its remaining fields, then replaces the result and
    // the sources.
    scCopyInstrContent(move, i);
    move->result[0] = second;
    becomeMove(move, r1);
    move->result[0].modifiers &= ~1u;  // already saturated
    move->opcodeControls = 0;
    ScInstr* cursor = i;
    scInsertInstr(move, s, &cursor, 0);
  }
  if (firstTemp) {
    // The table has to hold what the register will really contain, so saturation comes before
    // learning.
    scSaturateValues(r0, &i->result[0]);
    if (learn(s, t, i->result[0], r0) != kScOk) return kScOutOfMemory;
    if (!secondElsewhere) becomeMove(i, r0);
  }
  return kScOk;
}

int32_t scPropagateConstants(ScCompileState* s) {
  ScKnownTemps table{nullptr, 0};
  void* block = nullptr;
  if (scResizeMemory(sizeof(ScKnownTemp), kScKnownTempStep, s->options, &block, &table.capacity) != kScOk)
    return kScOutOfMemory;
  table.entries = static_cast<ScKnownTemp*>(block);
  // Zeroed known bits mean that no register has a known value at the start.
  std::memset(table.entries, 0, sizeof(ScKnownTemp) * table.capacity);
  int32_t rc = kScOk;
  for (ScInstr* i = s->firstInstr; i && rc == kScOk; i = i->next) {
    const uint32_t id = i->opcodeId;
    if (declaration(id) || id == kIdCustomData || id == kIdInternalSkipped) continue;
    // From here on an instruction may be skipped, repeated or reached from elsewhere, so a single
    // table of values would no longer hold.
    if (endsStraightLine(id)) break;
    // Sources are read before the result is learnt, so an instruction that writes its own source
    // uses the old value. With r0.x known as 2, an integer add of r0.xxxx and 3 into r0.x becomes
    // a move of 5, and r0.x is then known as 5.
    for (uint32_t k = 0; k < kSources; ++k)
      if (present(i, k)) propagateSource(i, k, &table);
    propagateResultIndex(i, &table);
    // Their sources and indices have still been replaced above; only the written result becomes
    // unknown.
    if (readsResources(id)) {
      if (i->operandFlags & 1) forget(&table, i->result[0]);
      continue;
    }
    // A second result's move is inserted after the instruction: the walk
    // steps over it.
    ScInstr* const following = i->next;
    rc = scFoldStep(s, i, &table);
    while (i->next && i->next != following) i = i->next;
  }
  // Reloaded from the table because growing it may have moved the entries since the first
  // allocation.
  block = table.entries;
  scFreeMemory(&block, s->options);
  return rc;
}

}  // namespace zticd
