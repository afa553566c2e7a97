// Peephole rewrites selected by option bits, over every machine
// instruction of every code block.
#include "compiler/optimise/sc_rewrite_options.h"

#include "compiler/registers/sc_constant_slots.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/optimise/sc_identities.h"
#include "compiler/optimise/sc_input_rewrite.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_late_passes.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/optimise/sc_shift_folding.h"
#include "compiler/registers/sc_value_walk.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

namespace {

// Opcodes are compared as whole 32-bit words, while the kOp constants test single bits inside such
// a word. A rewrite that changes an operation therefore replaces the whole word and must put the
// operands where the new operation reads them.
constexpr uint32_t kMad = 0x80070000;
constexpr uint32_t kMul = 0xD0070801;
constexpr uint32_t kAdd = 0xC0070800;
constexpr uint32_t kMove = 0xD003132A;
constexpr uint32_t kAccumulate = 0xF0070802;
constexpr uint32_t kLiteralLoad = 0x80211F80;
constexpr uint32_t kCompare = 0x82870920;
constexpr uint32_t kOpImmediateForm = 0x800000;
constexpr uint32_t kConstantKind = 3;
constexpr uint32_t kLiteralKind = 4;
constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000;
constexpr uint32_t kGroupMember = 0x4;     // flag A
constexpr uint32_t kMemberSpecial = 0x10;  // flag A
constexpr uint32_t kComponentEnable = 0x100000;
constexpr uint32_t kVisited = 0x4;         // flag B
constexpr uint32_t kInputRegisters = 0x3F2A00;

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }
bool validBlock(const ScFunction& fn, uint32_t b) { return b < fn.blockCapacity && (fn.blocks[b].flags & kScBlockValid); }

// ---- known constant operands ----

bool slotKnown(const ScCompileState* s, uint32_t reg) {
  // Each group covers 16 registers with four mask bits apiece. Register 21 is group 1, position 5,
  // so its bits are 20 to 23. The range test has to come before the group lookup.
  if (reg >= 16 * kScConstantGroups) return false;
  const ScConstantGroup& g = s->constantGroups[reg >> 4];
  const uint64_t bits = uint64_t{0xF} << (4 * (reg & 15));
  // All four components must be defined and none deferred, even when the caller needs only one of
  // them.
  return (g.definedMask & bits) && !(g.deferredMask & bits);
}

// The value of a kind-3 source, when known (vector form: all selected
// components of the written ones hold the same value).
bool knownValue(const ScCompileState* s, const ScMachineInstr* m, uint32_t i, uint32_t* value) {
  const ScMachineOperand& src = m->sources[i];
  if (src.kind != kConstantKind) return false;
  // Scalar codes count components and vector codes count registers: scalar code 22 is component 2
  // of register 5, while vector code 5 is register 5 itself.
  const uint32_t reg = vectorForm(s) ? src.registerCode : src.registerCode >> 2;
  if (!slotKnown(s, reg)) return false;
  if (!vectorForm(s)) {
    *value = scGetConstantValue(src.registerCode, s);
    return true;
  }
  // With write mask 0x5 only selector[0] and selector[2] are looked at, and both must lead to the
  // same bits. An empty write mask leaves nothing to compare and counts as unknown.
  bool any = false;
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(m->result.writeMask >> c & 1)) continue;
    const uint32_t v = scGetConstantValue(4 * reg + (src.selector[c] & 3), s);
    if (any && v != *value) return false;
    *value = v;
    any = true;
  }
  return any;
}

// Both float zeros qualify, 0x80000000 being -0.0. The source's modifier is ignored because
// changing the sign of a zero still gives a zero.
bool knownZero(const ScCompileState* s, const ScMachineInstr* m, uint32_t i) {
  uint32_t v = 1;
  return knownValue(s, m, i, &v) && (v == 0 || v == 0x80000000u);
}

// 0 not a known one, else the effective factor's sign (+1 or -1).
int32_t knownOne(const ScCompileState* s, const ScMachineInstr* m, uint32_t i) {
  uint32_t v = 0;
  if (!knownValue(s, m, i, &v) || (v != kOne && v != kMinusOne)) return 0;
  const uint32_t mod = m->sources[i].modifier;
  // Modifier bit 0 negates and bit 1 drops the sign first, so -1.0 with modifier 1 counts as +1,
  // and 1.0 with modifier 3 as -1. Modifier 2 gives +1 for either constant.
  const bool negative = (v == kMinusOne && (mod == 0 || mod == 3)) || (v == kOne && (mod == 1 || mod == 3));
  return negative ? -1 : 1;
}

int32_t reencode(ScCompileState* s, ScMachineInstr* m, uint32_t position) {
  return scReencodeMovedSource(s, m, position);
}

// Treats the MAD as s0 * s1 + s2 and picks the cheapest equal form: a zero factor leaves a move of
// s2, a zero addend leaves a move or a MUL, and a factor of one leaves an ADD. The tests run from
// the strongest reduction down, so 1 * b + 0 becomes a move and not an ADD. Values count as known
// only through knownValue.
void scSimplifyConstantMad(ScCompileState* s, ScMachineInstr* m) {
  if (m->opcodeWord != kMad) return;
  int32_t sign = 1;
  uint32_t moved = 0;  // bit k: source k now holds another operand
  // A zero factor removes the product whatever the other factor holds, NaN and infinity included.
  // The addend takes its own modifier along, so the sign stays +1.
  if (knownZero(s, m, 0) || knownZero(s, m, 1)) {
    m->opcodeWord = kMove;
    m->sources[0] = m->sources[2];
    moved = 1;
  } else if (knownZero(s, m, 2)) {
    if (const int32_t a = knownOne(s, m, 0)) {
      m->opcodeWord = kMove;
      m->sources[0] = m->sources[1];
      sign = a;
      moved = 1;
    } else if (const int32_t b = knownOne(s, m, 1)) {
      m->opcodeWord = kMove;
      sign = b;
    } else {
      m->opcodeWord = kMul;
    }
  } else if (const int32_t a = knownOne(s, m, 0)) {
    // 1 * b + c becomes ADD b, c. Both operands move down one place, and source 0 must be
    // overwritten before source 1 is, or b would be lost.
    m->opcodeWord = kAdd;
    m->sources[0] = m->sources[1];
    m->sources[1] = m->sources[2];
    sign = a;
    moved = 3;
  } else if (const int32_t b = knownOne(s, m, 1)) {
    m->opcodeWord = kAdd;
    m->sources[1] = m->sources[2];
    sign = b;
    moved = 2;
  } else {
    return;
  }
  // In every case that can set a negative sign, source 0 now holds the remaining factor, so
  // flipping its negate bit is enough: -1 * b + c becomes ADD -b, c.
  if (sign < 0) m->sources[0].modifier ^= 1;
  // Vector form ties a selector code to the operand position, so each source that changed place
  // needs a new one. Sources that stayed put keep theirs.
  for (uint32_t k = 0; k < 2; ++k)
    if ((moved >> k & 1) && reencode(s, m, k) != kScOk) return;
}

// ---- literals into immediate forms ----

constexpr uint32_t kNoImmediate[] = {0x92070905, 0x92870906, 0x92070907};

template <size_t N>
bool oneOf(uint32_t word, const uint32_t (&list)[N]) {
  for (uint32_t w : list)
    if (w == word) return true;
  return false;
}

// Requires a modifier of 0, since the raw literal replaces the operand and would not carry a
// negation.
bool readsResult(const ScMachineOperand& src, const ScMachineInstr* q) {
  return src.registerCode == q->result.registerCode && src.kind == q->result.kind && src.modifier == 0;
}

// Collects the register components that source i really needs. Write mask 0x3 with selectors 2 and
// 0 gives 0x5; selectors of unwritten components do not count.
uint32_t selected(const ScMachineInstr* p, uint32_t i) {
  uint32_t mask = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (p->result.writeMask >> c & 1) mask |= 1u << (p->sources[i].selector[c] & 3);
  return mask;
}

int32_t shiftField(const ScMachineInstr* m) { return static_cast<int32_t>(m->immediateB); }

// Starts at a literal load and walks forward, putting the literal straight into each later
// instruction that can hold it, until the loaded register has been rewritten. The load itself
// stays in place, since some readers may not qualify. Literals above 0xFFFF are not folded.
void scFoldLiteralImmediates(ScCompileState* s, ScBlock& block, ScMachineInstr* q) {
  if (q->opcodeWord != kLiteralLoad || q->sources[0].registerCode > 0xFFFF) return;
  const bool vector = vectorForm(s);
  uint32_t live = q->result.writeMask, read = 0;
  for (ScMachineInstr* p = q == block.lastMachineInstr ? nullptr : q->next; p;
       p = p == block.lastMachineInstr ? nullptr : p->next) {
    if ((p->opcodeWord & kOpImmediateForm) && !oneOf(p->opcodeWord, kNoImmediate)) {
      bool fold = false, exchange = false;
      // Immediate forms take the literal in source 1. In vector form all components the consumer
      // selects must have been written by this load, because others hold values from elsewhere.
      if (readsResult(p->sources[1], q) && (!vector || !((read | selected(p, 1)) & ~q->result.writeMask))) {
        fold = true;
        if (vector) read |= selected(p, 1);
      } else if (readsResult(p->sources[0], q) && shiftField(p) == 0 && scMayExchangeForImmediate(p->opcodeWord) &&
                 (!vector || !((read | selected(p, 0)) & ~q->result.writeMask))) {
        fold = exchange = true;
        if (vector) read |= selected(p, 0);
      }
      if (exchange) {
        const ScMachineOperand t = p->sources[0];
        p->sources[0] = p->sources[1];
        p->sources[1] = t;
        if (reencode(s, p, 0) != kScOk || reencode(s, p, 1) != kScOk) return;
        if (p->opcodeWord == kCompare) {
          // Exchanging the operands of a comparison mirrors its condition: 1 and 4 trade places,
          // as do 3 and 6, and the remaining codes read the same both ways.
          const uint32_t cc = p->conditionCode;
          p->conditionCode = cc == 1 ? 4 : cc == 4 ? 1 : cc == 3 ? 6 : cc == 6 ? 3 : cc;
        }
      }
      if (fold) {
        p->sources[1].registerCode = q->sources[0].registerCode;
        p->sources[1].kind = kLiteralKind;
        p->opcodeWord = scImmediateFormOf(p->opcodeWord);
      }
    }
    // This test follows the fold, so an instruction that both reads and rewrites the register
    // still gets the literal. Scalar form ends at the first rewrite; vector form goes on until all
    // loaded components are rewritten, for example mask 0x3 after writes of 0x1 and 0x2.
    if ((p->opcodeWord & kScOpHasResult) && p->result.registerCode == q->result.registerCode &&
        p->result.kind == q->result.kind) {
      if (!vector) return;
      live &= ~p->result.writeMask;
      if (live == 0) return;
    }
  }
}

// ---- splitting multiply-adds ----

void clearOperand(ScMachineOperand* o) {
  *o = ScMachineOperand{};
  // Index -1 marks the absence of a link, so the zeros of a default operand are not enough here.
  for (int32_t& v : o->valueIndex) v = -1;
  for (int32_t& v : o->indices) v = -1;
}

// The MAD becomes MUL (group head, count 1) followed by an accumulate of
// its addend times 1.0 into its result.
void splitIntoGroup(ScCompileState* s, ScMachineInstr* m, uint32_t oneSlot) {
  // A failed insertion returns before m is touched, and callers detect that by its opcode still
  // being kMad. On success the accumulate directly follows m.
  ScMachineInstr* cursor = m;
  if (scInsertMachineInstrInBlock(s, &cursor, 0) != kScOk) return;
  ScMachineInstr* acc = cursor;
  acc->opcodeWord = kAccumulate;
  acc->sources[0].registerCode = m->sources[2].registerCode;
  acc->sources[0].kind = m->sources[2].kind;
  acc->sources[0].modifier = m->sources[2].modifier;
  acc->sources[1].registerCode = oneSlot;
  acc->sources[1].kind = kConstantKind;
  // The accumulate takes over the full result, modifier and scale included, because those must act
  // on the finished sum. They are cleared on the MUL further down.
  acc->result = m->result;
  acc->flags |= kMemberSpecial | kGroupMember;
  acc->flags2 |= kVisited;
  acc->scalarComponent = m->scalarComponent;
  // If the addend sits in the result register, as in r = a * b + r, the MUL would overwrite it
  // before the accumulate reads it. The product then goes to a fresh register, while the
  // accumulate still writes r.
  if (m->sources[2].registerCode == m->result.registerCode && m->sources[2].kind == m->result.kind) {
    m->result.registerCode = scNewCopyRegister(s);
    m->result.kind = 0;
  }
  m->opcodeWord = kMul;
  m->result.modifier = 0;
  m->result.shiftScale = 0;
  m->flags |= kGroupMember;
  m->groupLeadCount = 1;
}

// Returns a component slot holding 1.0, reusing one that already has the value and otherwise
// claiming a free one. The slot is marked and given its value at once, so the next call finds it.
// -1 means there is no free slot, and callers then leave the MAD whole.
int32_t oneSlot(ScCompileState* s) {
  const int32_t found = scFindConstantSlotByValue(s, kOne);
  if (found >= 0) return found;
  const int32_t slot = scFindFreeConstantSlot(s);
  if (slot < 0) return -1;
  scMarkConstantSlot(static_cast<uint32_t>(slot), s);
  scSetConstantSlotValue(static_cast<uint32_t>(slot), s, kOne);
  return slot;
}

// Splits a scalar MAD whose three sources are distinct kind-0 registers, at least two of them from
// kInputRegisters upwards. The constant slot is requested only after all the tests pass, so a
// rejected MAD does not use one up.
void scSplitInputMad(ScCompileState* s, ScMachineInstr* m) {
  if (vectorForm(s) || m->opcodeWord != kMad) return;
  if ((s->options->optionsC & 0x300) && (m->flags & kComponentEnable)) return;
  const ScMachineOperand* src = m->sources;
  if (src[0].registerCode == src[1].registerCode || src[0].registerCode == src[2].registerCode ||
      src[1].registerCode == src[2].registerCode)
    return;
  uint32_t inputs = 0;
  for (uint32_t k = 0; k < 3; ++k) {
    if (src[k].kind != 0) return;
    if (src[k].registerCode >= kInputRegisters) ++inputs;
  }
  if (inputs < 2) return;
  const int32_t one = oneSlot(s);
  if (one >= 0) splitIntoGroup(s, m, static_cast<uint32_t>(one));
}

// Unlike splitIntoGroup, this puts a separate MUL before the instruction and turns the original
// into the ADD. The original thus keeps its result with any modifier, and instructions after it
// are unaffected. The product goes to a fresh register, so an addend equal to the result register
// is still intact when the ADD reads it.
void scSplitVertexMad(ScCompileState* s, ScMachineInstr* m) {
  if (vectorForm(s) || m->opcodeWord != kMad) return;
  ScMachineInstr* cursor = m;
  if (scInsertMachineInstrInBlock(s, &cursor, 1) != kScOk) return;
  ScMachineInstr* mul = cursor;
  mul->opcodeWord = kMul;
  mul->result.registerCode = scNewCopyRegister(s);
  mul->result.kind = 0;
  mul->result.writeMask = m->result.writeMask;
  mul->sources[0] = m->sources[0];
  mul->sources[1] = m->sources[1];
  mul->flags |= m->flags & 0x8;
  mul->scalarComponent = m->scalarComponent;
  m->opcodeWord = kAdd;
  // The addend must leave source 2 before that operand is cleared, and source 0 takes the product.
  m->sources[1] = m->sources[2];
  clearOperand(&m->sources[0]);
  m->sources[0].registerCode = mul->result.registerCode;
  clearOperand(&m->sources[2]);
}

bool noInputLink(const ScMachineInstr* m) { return m->minus1[0] == -1 && m->minus1[1] == -1; }

// ---- multiply-accumulate groups ----

constexpr uint32_t kMaxGroupCount = 3;
constexpr uint32_t kStopWord = 0x8242103C;
constexpr uint32_t kOpIndexable = 0x40000000;
constexpr uint32_t kIndexedWrite = 0x400000;  // flag A
constexpr int32_t kGroupValuesLive = static_cast<int32_t>(0x80004004);

bool readsReg(const ScMachineOperand& src, const ScMachineResult& r) {
  return src.registerCode == r.registerCode && src.kind == r.kind;
}
bool writesReg(const ScMachineInstr* m, uint32_t code, uint32_t kind) {
  // The result bit is tested first because the result fields of an instruction without a result
  // mean nothing.
  return (m->opcodeWord & kScOpHasResult) && m->result.registerCode == code && m->result.kind == kind;
}
bool nextInBlock(const ScBlock& block, ScMachineInstr** m) {
  if (*m == block.lastMachineInstr || !(*m)->next) return false;
  *m = (*m)->next;
  return true;
}
// Whether P reads a register that member m reads.
bool overwritesMemberSource(const ScMachineInstr* p, const ScMachineInstr* m) {
  const uint32_t sources = m->opcodeWord == kMad ? 3 : 2;
  for (uint32_t k = 0; k < sources; ++k)
    if (writesReg(p, m->sources[k].registerCode, m->sources[k].kind)) return true;
  return false;
}

// 0 when every member's result is written again later in the block, 1
// when some are not, 0x80004004 when one is read first.
int32_t groupValuesDead(const ScBlock& block, ScMachineInstr* const* members, uint32_t count, ScMachineInstr* p) {
  // The scan for each member begins after p, so p itself is not examined. A write that keeps
  // unwritten parts counts as a read. The live answer is negative and returned at once, so it wins
  // over a 1 found for another member.
  int32_t answer = 0;
  for (uint32_t i = count; i-- > 0;) {
    const ScMachineResult& r = members[i]->result;
    bool rewritten = false;
    for (ScMachineInstr* x = p; !rewritten && nextInBlock(block, &x);) {
      for (uint32_t k = 0; k < 3; ++k)
        if (scHasSource(x, k) && readsReg(x->sources[k], r)) return kGroupValuesLive;
      if (writesReg(x, r.registerCode, r.kind)) {
        if (x->opcodeWord & kScOpKeepsUnwritten) return kGroupValuesLive;
        rewritten = true;
      }
    }
    if (!rewritten) answer = 1;
  }
  return answer;
}

// The group's sum changes sign; false (nothing changed) when a member
// cannot take the negation.
bool negateGroup(ScMachineInstr* const* members, uint32_t count) {
  ScMachineInstr* tail = members[count - 1];
  if (tail->opcodeWord == kMad) {
    // -(a * b + c) equals a * (-b) + (-c), so one factor and the addend both flip.
    tail->sources[1].modifier ^= 1;
    tail->sources[2].modifier ^= 1;
    return true;
  }
  // Each product needs one factor flipped. The choices are made for all members before any is
  // changed, which is what lets a refusal leave the group as it was.
  int32_t pick[4];
  for (uint32_t i = 0; i < count; ++i) {
    pick[i] = -1;
    for (uint32_t k = 0; k < 2 && pick[i] < 0; ++k)
      if (members[i]->sources[k].modifier <= 1) pick[i] = static_cast<int32_t>(k);
    if (pick[i] < 0) return false;
  }
  for (uint32_t i = 0; i < count; ++i) members[i]->sources[pick[i]].modifier ^= 1;
  return true;
}

// Moves first ... last (between the group's tail and the candidate) to
// just before the head.
void moveBefore(ScCompileState* s, uint32_t f, ScBlock& block, ScMachineInstr* first, ScMachineInstr* last,
                ScMachineInstr* head) {
  // Relies on first having a predecessor (the tail) and last a successor (the candidate), so
  // neither link is null. The moved run keeps its own order.
  first->prev->next = last->next;
  last->next->prev = first->prev;
  first->prev = head->prev;
  if (head->prev) head->prev->next = first;
  last->next = head;
  head->prev = last;
  ScFunction& fn = s->functions[f];
  if (block.firstMachineInstr == head) {
    block.firstMachineInstr = first;
    // The use count and the references to the block's first instruction belong to that position,
    // so they pass from the old head to the new first instruction.
    first->useCount = head->useCount;
    head->useCount = 0;
    if (first->useCount) scRedirectBlockRefs(s, f, head->blockIndex, head, first);
  }
  if (fn.firstMachine == head) fn.firstMachine = first;
}


}  // namespace

// ---- operations that equal one of their sources ----

// The identities of one constant operand (x * 1, x + 0, x | 0, x & all-ones,
// a multiply-add with a zero factor); the head of a multiply chain stays.
void scSimplifyConstantOperand(ScCompileState* s, ScMachineInstr* m) {
  if (m->chainLength) return;
  scSimplifyByIdentity(s, m);
}

int32_t scReencodeMovedSource(ScCompileState* s, ScMachineInstr* m, uint32_t position) {
  if (!vectorForm(s)) return kScOk;
  const int32_t slot = scAllocSwizzleSlot(s, m, position, 1);
  if (slot < 0) return kScOutOfMemory;
  m->sources[position].packedSelector = static_cast<uint32_t>(slot);
  return kScOk;
}

uint32_t scBuildAccumulateGroup(ScCompileState* s, uint32_t f, uint32_t b, ScMachineInstr* head, ScMachineInstr** last) {
  // The visited bit is set on the first attempt, whether or not it succeeds, so a head is tried
  // once. Accumulates made by splitIntoGroup carry the bit from the start.
  if (vectorForm(s) || (head->flags2 & kVisited)) return 0;
  head->flags2 |= kVisited;
  if (head->opcodeWord != kMul && head->opcodeWord != kMad) return 0;
  if ((head->opcodeWord & kOpIndexable) && (head->flags & kComponentEnable) && (head->flags & kIndexedWrite)) return 0;
  uint32_t constants = 0;
  for (uint32_t k = 0; k < (head->opcodeWord == kMad ? 3u : 2u); ++k) constants += head->sources[k].kind == kConstantKind;
  if (constants > 1) return 0;
  ScBlock& block = s->functions[f].blocks[b];
  const ScCompileOptions* o = s->options;
  // The members, head first.
  ScMachineInstr* members[kMaxGroupCount + 1] = {head};
  uint32_t count = 1;
  // A head that already leads a group is extended: its groupLeadCount following instructions are
  // collected first, and the search starts after the last of them.
  if ((head->flags & kGroupMember) && head->groupLeadCount) {
    for (ScMachineInstr* m = head; count <= head->groupLeadCount && count <= kMaxGroupCount && nextInBlock(block, &m);)
      members[count++] = m;
  }
  const bool stopAtWord = (head->opcodeWord & kOpIndexable) && (head->flags & kComponentEnable);
  uint32_t changed = 0;
  for (ScMachineInstr* p = members[count - 1]; nextInBlock(block, &p);) {
    ScMachineInstr* const tail = members[count - 1];
    if ((stopAtWord && p->opcodeWord == kStopWord) || ((o->optionsB & 0x10000) && !noInputLink(p))) break;
    if (head->groupLeadCount >= kMaxGroupCount) break;
    bool stop = false;
    // P may touch a member's result only as the addend of a MAD that reads the tail. Other reads
    // want a value that would be missing if p moved above the head, and a partial write depends on
    // the old contents.
    for (uint32_t i = 0; i < count && !stop; ++i) {
      const ScMachineInstr* m = members[i];
      if ((p->opcodeWord & kScOpKeepsUnwritten) && writesReg(p, m->result.registerCode, m->result.kind)) stop = true;
      for (uint32_t k = 0; k < 3 && !stop; ++k)
        if (scHasSource(p, k) && readsReg(p->sources[k], m->result) && !(m == tail && p->opcodeWord == kMad && k == 2))
          stop = true;
    }
    if (stop) break;
    const bool candidate = p->opcodeWord == kMad && p->chainLength == 0 && readsReg(p->sources[2], tail->result);
    // Instructions that do not join are stepped over, provided they can later move above the head:
    // they must not write any member's source or result.
    if (!candidate) {
      bool blocked = false;
      for (uint32_t i = 0; i < count && !blocked; ++i)
        blocked = overwritesMemberSource(p, members[i]) ||
                  writesReg(p, members[i]->result.registerCode, members[i]->result.kind);
      if (blocked) break;
      continue;
    }
    // The candidate joins unless the tail's result is modified or the
    // negation of its addend cannot move into the group.
    if ((tail->result.modifier & 1) || tail->result.shiftScale) break;
    if ((o->optionsC & 0x300) && (tail->flags & kComponentEnable)) break;
    if ((p->flags & kMemberSpecial) && !(head->flags & kMemberSpecial)) break;
    const uint32_t addendModifier = p->sources[2].modifier;
    if (addendModifier > 1) break;
    if (addendModifier == 1) {
      // With the addend negated, x * y - r where r = a * b becomes (-a) * b followed by + x * y.
      // Register r then holds the opposite sign, so nobody else may read it. A value not rewritten
      // in this block is acceptable only if the program is a single block, where no later code can
      // read it.
      const int32_t dead = groupValuesDead(block, members, count, p);
      if (dead < 0) break;
      if (dead == 1 && !(s->functionCount == 1 && s->functions[f].blockCount == 1)) break;
      if (!negateGroup(members, count)) break;
    }
    p->sources[2].modifier = 0;
    // The members must be adjacent. Clearing the gap before the split matters too, because the
    // split inserts right after the head and the order becomes MUL, accumulate, p.
    if (tail->next != p) moveBefore(s, f, block, tail->next, p->prev, head);
    if (count == 1) {
      if (head->opcodeWord == kMad) {
        // Giving up here is harmless to the result: a negation has already moved from p's addend
        // into the head, so p still computes the same value.
        const int32_t one = oneSlot(s);
        if (one < 0) return changed;
        splitIntoGroup(s, head, static_cast<uint32_t>(one));
        if (head->opcodeWord != kMul) return changed;
        members[count++] = head->next;
      } else {
        head->flags |= kGroupMember;
      }
    }
    // Counts the members after the head. A MUL head goes from 0 to 1 here, whereas a split MAD
    // already has 1 for its own addend and goes to 2, so it can take two MADs where a MUL takes
    // three.
    ++head->groupLeadCount;
    p->opcodeWord = kAccumulate;
    p->flags |= kGroupMember;
    p->groupLeadCount = 0;
    members[count++] = p;
    *last = p;
    changed = 1;
  }
  return changed;
}

// Slot 70 is group 1, value 6. Whether the slot is defined is not checked, so callers look at the
// masks first; the group number wraps instead of running past the array.
uint32_t scGetConstantValue(uint32_t slot, const ScCompileState* s) {
  return s->constantGroups[(slot >> 6) % kScConstantGroups].values[slot & 63];
}

void scGetConstantVector(uint32_t out[4], uint32_t slot, const ScCompileState* s) {
  for (uint32_t c = 0; c < 4; ++c) out[c] = scGetConstantValue((slot & ~3u) + c, s);
}

uint32_t scConstantExcludedMask(uint32_t reg, const ScCompileState* s) {
  const uint64_t mask = s->constantGroups[(reg >> 4) % kScConstantGroups].deferredMask;
  // Register 13 lies in the upper half of its group's mask, so that half is taken and bits 20 to
  // 23 are kept where they are.
  const uint32_t half = static_cast<uint32_t>(mask >> (32 * (reg >> 3 & 1)));
  return half & (0xFu << (4 * (reg & 7)));
}

// Walks all instructions and applies the rewrites of the given pass. Pass 0 simplifies constants
// and folds literals and shifts; any other pass builds or splits multiply-adds, where bit 0x10000
// takes precedence over the vertex split. Each rewrite tests the opcode itself, so an earlier one
// may change what a later one sees.
int32_t scRewriteInstructions(ScCompileState* s, uint32_t pass) {
  const ScCompileOptions* o = s->options;
  if (!(o->optionsA & 0x80000)) return kScOk;
  const bool vertex = (s->version >> 16) == kScKindVertex;
  for (uint32_t f = 0; f < s->functionCount; ++f) {
    ScFunction& fn = s->functions[f];
    for (uint32_t b = kScFirstCodeBlock; validBlock(fn, b); ++b) {
      ScBlock& block = fn.blocks[b];
      if (block.flags & kScBlockRemoved) continue;
      for (ScMachineInstr* q = block.firstMachineInstr; q;) {
        ScMachineInstr* last = q;
        if (pass == 0) {
          if (o->optionsB & 0x400000) {
            scSimplifyConstantOperand(s, q);
            scSimplifyConstantMad(s, q);
          }
          if (o->optionsB & 0x800000) {
            scFoldLiteralImmediates(s, block, q);
            scFoldConstantShifts(s, f, b, q);
          }
        } else if (o->optionsB & 0x10000) {
          // Grouping is tried before splitting, since a MAD that can head a group is split there
          // anyway. The walk resumes after the last member taken.
          if (noInputLink(q) && scBuildAccumulateGroup(s, f, b, q, &last)) {
            q = last == block.lastMachineInstr ? nullptr : last->next;
            continue;
          }
          // The opcode is remembered because a successful split turns it into kMul; a refused one
          // leaves kMad, and the walk then advances normally.
          const bool mad = q->opcodeWord == kMad;
          scSplitInputMad(s, q);
          if (mad && q->opcodeWord == kMul) last = q->next;  // past the new accumulate member
        } else if ((o->optionsB & 0x40) && vertex) {
          scSplitVertexMad(s, q);
        }
        // The block's last instruction is read again here because a rewrite may have inserted
        // behind q.
        q = last == block.lastMachineInstr ? nullptr : last->next;
      }
    }
  }
  return kScOk;
}

}  // namespace zticd
