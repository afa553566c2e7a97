// Counted loops of model-4 programs (see sc_model4_unroll.h).
#include "compiler/input/sc_model4_unroll.h"

#include <cmath>
#include <cstring>

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/input/sc_opcode_table.h"

namespace zticd {

namespace {

constexpr uint32_t kIdAdd = 128, kIdBreak = 130, kIdBreakC = 131, kIdCall = 132, kIdCallC = 133, kIdCase = 134,
                   kIdContinue = 135, kIdContinueC = 136, kIdDefault = 138, kIdElse = 146, kIdEndIf = 149,
                   kIdEndLoop = 150, kIdEndSwitch = 151, kIdFtoi = 155, kIdGe = 157, kIdIadd = 158, kIdIf = 159, kIdIge = 161,
                   kIdIlt = 162, kIdItof = 171, kIdLabel = 172, kIdLoop = 176, kIdLt = 177, kIdMov = 182, kIdRet = 190,
                   kIdRetC = 191, kIdSwitch = 204, kIdUlt = 207, kIdUge = 208;
constexpr uint32_t kTypeTemp = 0, kTypeImmediate = 37;
constexpr uint32_t kSources = 5, kRelativeSlotBase = 5, kResultRelativeSlot = 10;
constexpr uint32_t kTrue = 0xFFFFFFFFu;
constexpr uint32_t kOriginWithoutRatio = 13;

bool present(const ScInstr* i, uint32_t k) { return (i->operandFlags >> (3 + k) & 1) != 0; }
bool twoResults(uint32_t id) {
  const ScOpcodeDesc* info = scLookupOpcodeDesc(id);
  return info && info->resultCount == 2;
}
bool integerCompare(uint32_t id) { return id == kIdIge || id == kIdIlt || id == kIdUlt || id == kIdUge; }
bool floatCompare(uint32_t id) { return id == kIdGe || id == kIdLt; }
bool flow(uint32_t id) {
  switch (id) {
    case kIdBreak: case kIdBreakC: case kIdCall: case kIdCallC: case kIdCase: case kIdContinue: case kIdContinueC:
    case kIdDefault: case kIdElse: case kIdEndIf: case kIdEndLoop: case kIdEndSwitch: case kIdIf: case kIdLabel:
    case kIdLoop: case kIdRet: case kIdRetC: case kIdSwitch:
      return true;
    default:
      return false;
  }
}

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

uint32_t selectedSet(const ScOperand& o) {
  uint32_t set = 0;
  for (uint32_t c = 0; c < 4; ++c) set |= 1u << (o.selector[c] & 3);
  return set;
}
uint32_t singleComponent(uint32_t mask) { return static_cast<uint32_t>(__builtin_ctz(mask)); }
bool oneBit(uint32_t mask) { return mask != 0 && (mask & (mask - 1)) == 0; }

bool plainTemp(const ScOperand& o, uint32_t reg) {
  return o.registerType == kTypeTemp && o.registerNumber == reg && !(o.flags & kScOperandRelative) && o.modifier == 0;
}
bool plainImmediate(const ScOperand& o) { return o.registerType == kTypeImmediate && o.modifier == 0; }
uint32_t immediateAt(const ScOperand& o, uint32_t c) { return o.immediate[o.selector[c] & 3]; }

bool writes(const ScInstr* i, uint32_t reg, uint32_t mask) {
  const uint32_t n = twoResults(i->opcodeId) ? 2 : 1;
  for (uint32_t r = 0; r < n; ++r) {
    const ScResultOperand& x = i->result[r];
    if ((r == 0 && !(i->operandFlags & 1))) continue;
    if (x.registerType == kTypeTemp && x.registerNumber == reg && (x.writeMask & mask)) return true;
  }
  return false;
}
bool reads(const ScInstr* i, uint32_t reg, uint32_t mask) {
  for (uint32_t k = 0; k < kSources; ++k) {
    if (!present(i, k)) continue;
    const ScOperand& o = i->operands[k];
    if (o.registerType == kTypeTemp && o.registerNumber == reg && (selectedSet(o) & mask)) return true;
    const ScOperand& x = i->operands[kRelativeSlotBase + k];
    if ((o.flags & kScOperandRelative) && x.registerType == kTypeTemp && x.registerNumber == reg &&
        (1u << (x.selector[0] & 3) & mask))
      return true;
  }
  const ScOperand& x = i->operands[kResultRelativeSlot];
  return (i->operandFlags & 1) && i->result[0].relative && x.registerType == kTypeTemp && x.registerNumber == reg &&
         (1u << (x.selector[0] & 3) & mask);
}
bool relativelyAddressed(const ScInstr* i) {
  if ((i->operandFlags & 1) && i->result[0].relative) return true;
  for (uint32_t k = 0; k < kSources; ++k)
    if (present(i, k) && (i->operands[k].flags & kScOperandRelative)) return true;
  return false;
}

bool compareHolds(uint32_t id, uint32_t c, uint32_t limit) {
  switch (id) {
    case kIdIge: return static_cast<int32_t>(c) >= static_cast<int32_t>(limit);
    case kIdIlt: return static_cast<int32_t>(c) < static_cast<int32_t>(limit);
    case kIdUlt: return c < limit;
    case kIdUge: return c >= limit;
    case kIdGe: return asFloat(c) >= asFloat(limit);
    case kIdLt: return asFloat(c) < asFloat(limit);
    default: return false;
  }
}

// The counted loop's parts, found by matching.
struct Parts {
  ScInstr* convert;               // ITOF or FTOI of the counter that the compare tests, or null
  ScInstr* compare;
  ScInstr* breakc;
  ScInstr* step;
  uint32_t counter, component;    // the counter's register and component
  uint32_t test, testComponent;   // the compare's result
  uint32_t limit;
  uint32_t breakWhenTrue;         // BREAKC's non-zero test
  ScInstr* firstMove;             // the first of two MOVs that close the loop after the step, or null
};

// The counter is integer unless a float compare tests it directly or
// through FTOI.
bool integerCounter(const Parts& p) {
  return p.convert ? p.convert->opcodeId == kIdItof : integerCompare(p.compare->opcodeId);
}

// A head that converts the counter: one component of a temporary from one
// of another, then LT or GE of it.
bool matchConversion(const ScInstr* convert, const ScInstr* q, Parts* p) {
  const ScResultOperand& r = convert->result[0];
  if (!floatCompare(q->opcodeId) || !(convert->operandFlags & 1) || !present(convert, 0) ||
      r.registerType != kTypeTemp || r.relative || r.modifiers != 0 || !oneBit(r.writeMask & 0xF))
    return false;
  const uint32_t written = singleComponent(r.writeMask & 0xF);
  const ScOperand& source = convert->operands[0];
  const ScOperand& tested = q->operands[0];
  if (!plainTemp(source, source.registerNumber) || !present(q, 0) || !plainTemp(tested, r.registerNumber) ||
      (tested.selector[p->testComponent] & 3) != written)
    return false;
  p->convert = const_cast<ScInstr*>(convert);
  p->counter = source.registerNumber;
  p->component = source.selector[written] & 3;
  // A conversion onto the counter itself changes what the step adds to.
  return !(r.registerNumber == p->counter && written == p->component);
}

// A limit in a temporary: its component's last write before the loop, with
// no flow instruction between, is an ITOF of an immediate, and nothing in
// the loop writes it. The limit is that integer as a float.
bool convertedLimit(const ScInstr* loop, const ScInstr* endLoop, uint32_t reg, uint32_t component, uint32_t* limit) {
  for (const ScInstr* i = loop->next; i && i != endLoop; i = i->next)
    if (writes(i, reg, 1u << component)) return false;
  for (const ScInstr* i = loop->prev; i; i = i->prev) {
    if (flow(i->opcodeId)) return false;
    if (!writes(i, reg, 1u << component)) continue;
    if (i->opcodeId != kIdItof || i->result[0].relative || i->result[0].modifiers != 0 || !present(i, 0) ||
        !plainImmediate(i->operands[0]))
      return false;
    *limit = asBits(static_cast<float>(static_cast<int32_t>(immediateAt(i->operands[0], component))));
    return true;
  }
  return false;
}

// The counter's step: ADD (float) or IADD (integer) writing exactly the
// counter's component.
bool isStep(const ScInstr* s, bool integer, const Parts& p) {
  if (s->opcodeId != (integer ? kIdIadd : kIdAdd) || !(s->operandFlags & 1)) return false;
  const ScResultOperand& r = s->result[0];
  return r.registerType == kTypeTemp && r.registerNumber == p.counter && !r.relative && r.modifiers == 0 &&
         (r.writeMask & 0xF) == 1u << p.component;
}

bool matchParts(ScInstr* loop, ScInstr* endLoop, Parts* p) {
  ScInstr* q = loop->next;
  ScInstr* convert = nullptr;
  if (q && q != endLoop && (q->opcodeId == kIdItof || q->opcodeId == kIdFtoi)) {
    convert = q;
    q = q->next;
  }
  if (!q || q == endLoop || !(integerCompare(q->opcodeId) || floatCompare(q->opcodeId))) return false;
  const ScResultOperand& t = q->result[0];
  if (!(q->operandFlags & 1) || t.registerType != kTypeTemp || t.relative || t.modifiers != 0 || !oneBit(t.writeMask & 0xF))
    return false;
  p->compare = q;
  p->test = t.registerNumber;
  p->testComponent = singleComponent(t.writeMask & 0xF);
  const ScOperand& counter = q->operands[0];
  const ScOperand& limit = q->operands[1];
  if (!present(q, 0) || !present(q, 1) || !plainTemp(counter, counter.registerNumber)) return false;
  const bool immediateLimit = plainImmediate(limit);
  if (!immediateLimit && !(floatCompare(q->opcodeId) && plainTemp(limit, limit.registerNumber))) return false;
  if (convert) {
    if (!matchConversion(convert, q, p)) return false;
  } else {
    p->counter = counter.registerNumber;
    p->component = counter.selector[p->testComponent] & 3;
  }
  if (immediateLimit) {
    p->limit = immediateAt(limit, p->testComponent);
  } else if (!convertedLimit(loop, endLoop, limit.registerNumber, limit.selector[p->testComponent] & 3, &p->limit)) {
    return false;
  }
  ScInstr* b = q->next;
  if (!b || b == endLoop || b->opcodeId != kIdBreakC || !present(b, 0) || !plainTemp(b->operands[0], p->test) ||
      selectedSet(b->operands[0]) != 1u << p->testComponent)
    return false;
  p->breakc = b;
  p->breakWhenTrue = b->opcodeControls >> 7 & 1;
  ScInstr* s = endLoop->prev;
  if (!s || s == b) return false;
  const bool integer = integerCounter(*p);
  p->firstMove = nullptr;
  if (isStep(s, integer, *p)) {
    p->step = s;
    return true;
  }
  // Two MOVs close the loop and the integer step comes earlier, with no
  // ENDIF, ENDLOOP or ENDSWITCH after it. It is taken only where it can
  // move down to the first MOV's place without changing what runs:
  // nothing after it reads or writes the counter's component, and no flow
  // instruction (a call could read the counter) follows it.
  ScInstr* const first = s->prev;
  if (!integer || s->opcodeId != kIdMov || !first || first == b || first->opcodeId != kIdMov) return false;
  ScInstr* step = nullptr;
  for (ScInstr* i = first->prev; i && i != b && !step; i = i->prev) {
    if (i->opcodeId == kIdEndIf || i->opcodeId == kIdEndLoop || i->opcodeId == kIdEndSwitch) return false;
    if (isStep(i, true, *p)) step = i;
  }
  if (!step) return false;
  const uint32_t mask = 1u << p->component;
  for (const ScInstr* i = step->next; i != endLoop; i = i->next)
    if (flow(i->opcodeId) || reads(i, p->counter, mask) || writes(i, p->counter, mask)) return false;
  p->step = step;
  p->firstMove = first;
  return true;
}

// The step's literal: the counter plus an immediate, either way round.
bool stepValue(const Parts& p, uint32_t* step) {
  const ScInstr* s = p.step;
  for (uint32_t k = 0; k < 2; ++k) {
    const ScOperand& a = s->operands[k];
    const ScOperand& b = s->operands[1 - k];
    if (plainTemp(a, p.counter) && (a.selector[p.component] & 3) == p.component && plainImmediate(b)) {
      *step = immediateAt(b, p.component);
      return true;
    }
  }
  return false;
}

// The literal the counter holds when the loop starts: the nearest write of
// its component before the loop, with no flow instruction in between, is a
// MOV of an immediate.
bool initialValue(const ScInstr* loop, const Parts& p, uint32_t* value) {
  for (const ScInstr* i = loop->prev; i; i = i->prev) {
    if (flow(i->opcodeId)) return false;
    if (!writes(i, p.counter, 1u << p.component)) continue;
    if (i->opcodeId != kIdMov || i->result[0].relative || i->result[0].modifiers != 0 || !present(i, 0) ||
        !plainImmediate(i->operands[0]))
      return false;
    *value = immediateAt(i->operands[0], p.component);
    return true;
  }
  return false;
}

bool plainFloat(uint32_t bits) {
  const int kind = std::fpclassify(asFloat(bits));
  return kind == FP_ZERO || kind == FP_NORMAL || kind == FP_INFINITE;
}

// The value the compare tests for counter value c: c, or c converted as
// the head converts it. False for an FTOI whose result the conversion
// would have to clamp.
bool testedValue(const Parts& p, uint32_t c, uint32_t* value) {
  if (!p.convert) {
    *value = c;
    return true;
  }
  if (p.convert->opcodeId == kIdItof) {
    *value = asBits(static_cast<float>(static_cast<int32_t>(c)));
    return true;
  }
  const float f = asFloat(c);
  if (!(f > -2147483648.0f && f < 2147483648.0f)) return false;
  *value = static_cast<uint32_t>(static_cast<int32_t>(f));
  // The float compare then reads integer bits: only where they are no
  // denormal or NaN does the compare not depend on how the chip treats
  // those.
  return plainFloat(*value) && plainFloat(p.limit);
}

uint32_t advance(bool integer, uint32_t c, uint32_t step) {
  return integer ? c + step : asBits(asFloat(c) + asFloat(step));
}

ScInstr* newMove(ScCompileState* s, const ScInstr* like, uint32_t reg, uint32_t component, uint32_t value) {
  ScInstr* m = scNewInstr(s);
  if (!m) return nullptr;
  m->programKind = like->programKind;
  m->owner = s;
  m->opcodeId = kIdMov;
  m->operandFlags = 1 | 1u << 3;
  m->result[0].registerType = kTypeTemp;
  m->result[0].registerNumber = reg;
  m->result[0].writeMask = 1u << component;
  ScOperand& o = m->operands[0];
  o.registerType = kTypeImmediate;
  for (uint32_t c = 0; c < 4; ++c) o.immediate[c] = value, o.selector[c] = c;
  return m;
}

// A copy of `from` after the cursor, which moves onto it.
int32_t insertCopy(ScCompileState* s, const ScInstr* from, ScInstr** cursor) {
  ScInstr* copy = scNewInstr(s);
  if (!copy) return kScOutOfMemory;
  scCopyInstrContent(copy, from);
  return scInsertInstr(copy, s, cursor, 0);
}

bool indexedByCounter(const ScOperand& index, uint32_t counter, uint32_t component) {
  return index.registerType == kTypeTemp && index.registerNumber == counter && (index.selector[0] & 3) == component &&
         !(index.flags & kScOperandRelative);
}

// An operand indexed by the integer counter is addressed directly.
void addressDirectly(ScInstr* i, uint32_t counter, uint32_t component, uint32_t value) {
  for (uint32_t k = 0; k < kSources; ++k) {
    ScOperand& o = i->operands[k];
    if (!present(i, k) || !(o.flags & kScOperandRelative) || o.relativeKind != 0) continue;
    if (!indexedByCounter(i->operands[kRelativeSlotBase + k], counter, component)) continue;
    o.registerNumber += value;
    o.flags &= ~(kScOperandRelative | kScOperandRelativeSecond);
  }
  ScResultOperand& r = i->result[0];
  if ((i->operandFlags & 1) && r.relative && indexedByCounter(i->operands[kResultRelativeSlot], counter, component)) {
    r.registerNumber += value;
    r.relative = 0;
  }
}

void unlinkRange(ScCompileState* s, ScInstr* first, ScInstr* last) {
  for (ScInstr* i = first;;) {
    ScInstr* const next = i->next;
    if (s->firstInstr == i) s->firstInstr = i->next;
    if (s->lastInstr == i) s->lastInstr = i->prev;
    scUnlinkInstr(i);
    if (i == last) return;
    i = next;
  }
}

struct Level {
  ScInstr* loop;  // null for a SWITCH
  uint32_t breaks;
  uint32_t sawContinue;
};

}  // namespace

int32_t scMatchCountedLoop(ScCompileState* s, ScInstr* loop, ScInstr* endLoop, ScLoopMatch* match) {
  Parts p{};
  if (!matchParts(loop, endLoop, &p)) return 0;
  const bool integer = integerCounter(p);
  uint32_t step = 0, initial = 0;
  if (!stepValue(p, &step) || !initialValue(loop, p, &initial)) return 0;
  // The body after the BREAKC but for the step: it must leave the counter
  // alone, never read the compare's result, and hold no SWITCH (its CASE
  // links are not copied).
  uint32_t length = 1, relative = relativelyAddressed(p.step) ? 1 : 0;
  for (const ScInstr* i = p.breakc->next; i != endLoop; i = i->next) {
    if (i == p.step) continue;
    if (i->opcodeId == kIdSwitch || writes(i, p.counter, 1u << p.component) ||
        reads(i, p.test, 1u << p.testComponent))
      return 0;
    ++length;
    relative += relativelyAddressed(i) ? 1 : 0;
  }
  // The iterations the loop runs, counted as the loop runs them: at most
  // 1024.
  uint32_t trips = 0;
  for (uint32_t c = initial;; c = advance(integer, c, step)) {
    uint32_t tested = 0;
    if (!testedValue(p, c, &tested)) return 0;
    const uint32_t t = compareHolds(p.compare->opcodeId, tested, p.limit) ? kTrue : 0;
    if (p.breakWhenTrue ? t != 0 : t == 0) break;
    if (++trips > kScMaxTripCount) return 0;
  }
  const bool ratioCounts = s->options == nullptr || s->options->programOrigin != kOriginWithoutRatio;
  const bool mostlyRelative = ratioCounts && 2 * relative >= length;
  uint32_t factor = 0;
  if (uint64_t{length} * trips > kScUnrollBodyLimit && !mostlyRelative) {
    // Partly: i copies of the body per iteration, for the largest i from 2
    // to half the trip count that divides it and keeps i copies within the
    // limit. The loop's test then runs before every i-th copy, which is
    // where the loop leaves.
    for (uint32_t i = trips / 2; i >= 2 && factor == 0; --i)
      if (trips % i == 0 && uint64_t{i} * length <= kScUnrollBodyLimit) factor = i - 1;
    // A converted counter would need its conversion in every copy.
    if (trips < 4 || factor == 0 || p.convert) return 0;
  }
  *match = ScLoopMatch{initial, step, trips, integer ? 1u : 0u, 0, factor};
  return 1;
}

int32_t scUnrollLoop(ScCompileState* s, ScInstr* loop, ScInstr* endLoop, const ScLoopMatch* match) {
  Parts p{};
  if (!matchParts(loop, endLoop, &p)) return kScOk;
  // The step of the two-MOV form takes the first MOV's place.
  if (p.firstMove && p.step->next != p.firstMove) {
    scUnlinkInstr(p.step);
    ScInstr* at = p.firstMove;
    if (scInsertInstr(p.step, s, &at, 1) != kScOk) return kScOutOfMemory;
  }
  if (match->partialFactor) {
    // Copies of the body with its step, each inserted before ENDLOOP.
    ScInstr* const last = endLoop->prev;
    for (uint32_t n = 0; n < match->partialFactor; ++n) {
      ScInstr* cursor = endLoop;
      for (const ScInstr* b = p.breakc->next;; b = b->next) {
        ScInstr* copy = scNewInstr(s);
        if (!copy) return kScOutOfMemory;
        scCopyInstrContent(copy, b);
        if (scInsertInstr(copy, s, &cursor, 1) != kScOk) return kScOutOfMemory;
        cursor = endLoop;
        if (b == last) break;
      }
    }
    return kScOk;
  }
  ScInstr* cursor = endLoop;
  uint32_t c = match->initial;
  for (uint32_t n = 0; n < match->tripCount; ++n, c = advance(match->integer != 0, c, match->step)) {
    ScInstr* m = newMove(s, loop, p.counter, p.component, c);
    if (!m || scInsertInstr(m, s, &cursor, 0) != kScOk) return kScOutOfMemory;
    if (p.convert && insertCopy(s, p.convert, &cursor) != kScOk) return kScOutOfMemory;
    for (const ScInstr* b = p.breakc->next; b != endLoop; b = b->next) {
      if (b == p.step) continue;
      ScInstr* copy = scNewInstr(s);
      if (!copy) return kScOutOfMemory;
      scCopyInstrContent(copy, b);
      if (match->integer) addressDirectly(copy, p.counter, p.component, c);
      if (scInsertInstr(copy, s, &cursor, 0) != kScOk) return kScOutOfMemory;
    }
  }
  // The counter and the compare's result as the loop leaves them.
  ScInstr* last = newMove(s, loop, p.counter, p.component, c);
  if (!last || scInsertInstr(last, s, &cursor, 0) != kScOk) return kScOutOfMemory;
  if (p.convert && insertCopy(s, p.convert, &cursor) != kScOk) return kScOutOfMemory;
  ScInstr* test = newMove(s, loop, p.test, p.testComponent, p.breakWhenTrue ? kTrue : 0);
  if (!test || scInsertInstr(test, s, &cursor, 0) != kScOk) return kScOutOfMemory;
  unlinkRange(s, loop, endLoop);
  return kScOk;
}

int32_t scUnrollLoops(ScCompileState* s) {
  Level levels[kScMaxLoopLevels];
  uint32_t depth = 0;
  for (ScInstr* i = s->firstInstr; i;) {
    ScInstr* const next = i->next;
    switch (i->opcodeId) {
      case kIdLoop:
      case kIdSwitch:
        if (depth == kScMaxLoopLevels) return kScOk;  // deeper than the level table: left as it is
        levels[depth++] = Level{i->opcodeId == kIdLoop ? i : nullptr, 0, 0};
        break;
      case kIdBreak:
      case kIdBreakC:
        if (depth) ++levels[depth - 1].breaks;
        break;
      case kIdContinue:
      case kIdContinueC:
        if (depth) levels[depth - 1].sawContinue = 1;
        break;
      case kIdEndSwitch:
        if (depth) {
          const Level l = levels[--depth];
          if (depth && l.sawContinue) levels[depth - 1].sawContinue = 1;
        }
        break;
      case kIdEndLoop:
        if (depth) {
          const Level l = levels[--depth];
          ScLoopMatch match{};
          if (l.loop && !l.sawContinue && l.breaks == 1 && scMatchCountedLoop(s, l.loop, i, &match) == 1 &&
              scUnrollLoop(s, l.loop, i, &match) != kScOk)
            return kScOutOfMemory;
        }
        break;
      default:
        break;
    }
    i = next;
  }
  return kScOk;
}

}  // namespace zticd
