// Folding of constant shifts into their consumers' shift fields (see
// sc_shift_folding.h).
#include "compiler/optimise/sc_shift_folding.h"

#include "compiler/optimise/sc_guard_passes.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/optimise/sc_late_passes.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/optimise/sc_rewrite_options.h"
#include "compiler/registers/sc_value_walk.h"

namespace zticd {

namespace {

// Each direction has two opcode words, and both are folded alike. The amount is taken from source
// 1 in either case.
constexpr uint32_t kShiftLeft = 0x8287090A, kShiftRight = 0x8287090B;
constexpr uint32_t kShiftLeftImmediate = 0x82431029, kShiftRightImmediate = 0x8243102A;
constexpr uint32_t kOpShiftField = 0x80000;
constexpr uint32_t kMove = 0xD003132A;
constexpr uint32_t kConstantKind = 3, kLiteralKind = 4;
constexpr uint32_t kGroupMember = 0x4;  // flag A
constexpr int32_t kMaxShift = 31;
constexpr int32_t kMaxSpecialShift = 7;
// Shift-field words whose field counts right shifts of at most 7.
constexpr uint32_t kSpecialShiftWords[] = {0xB28F0910, 0xB28F0918, 0x824B1010, 0x824B1018};
// Words whose sources 0 and 1 may not be exchanged.
constexpr uint32_t kNoExchange[] = {0x868F0A80, 0x8E8F0AC0, 0x828F0B00, 0x864B1180, 0x8E4B11C0, 0x824B1200};

template <size_t N>
bool oneOf(uint32_t word, const uint32_t (&list)[N]) {
  for (uint32_t w : list)
    if (w == word) return true;
  return false;
}

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

// Compares the register only; selectors and modifiers have to be checked by the caller where they
// matter.
bool sameRegister(const ScMachineOperand& src, const ScMachineResult& r) {
  return src.registerCode == r.registerCode && src.kind == r.kind;
}
bool writes(const ScMachineInstr* m, uint32_t code, uint32_t kind) {
  return (m->opcodeWord & kScOpHasResult) && m->result.registerCode == code && m->result.kind == kind;
}
// Looks at every source operand, including those the opcode may not use. A false match costs the
// caller only an extra copy.
bool readsRegister(const ScMachineInstr* m, const ScMachineOperand& reg) {
  for (const ScMachineOperand& src : m->sources)
    if (src.registerCode == reg.registerCode && src.kind == reg.kind) return true;
  return false;
}

// The components source i selects for the components the instruction writes.
uint32_t selected(const ScMachineInstr* m, uint32_t i) {
  uint32_t mask = 0;
  for (uint32_t c = 0; c < 4; ++c)
    if (m->result.writeMask >> c & 1) mask |= 1u << (m->sources[i].selector[c] & 3);
  return mask;
}

// The shift amount: a literal, or (scalar form) a known constant slot.
bool shiftAmount(const ScCompileState* s, const ScMachineInstr* q, uint32_t* amount) {
  const ScMachineOperand& src = q->sources[1];
  if (src.kind == kLiteralKind) {
    *amount = src.registerCode;
    return true;
  }
  if (src.kind != kConstantKind || vectorForm(s)) return false;
  const uint32_t reg = src.registerCode >> 2;
  if (reg >= 16 * kScConstantGroups) return false;
  if (!((s->constantGroups[reg >> 4].definedMask >> (4 * (reg & 15))) & 0xF)) return false;
  *amount = scGetConstantValue(src.registerCode, s);
  return true;
}

int32_t reencode(ScCompileState* s, ScMachineInstr* m, uint32_t position) {
  return scReencodeMovedSource(s, m, position);
}

// Hands out codes in a circle from kScScratchPredicateFirst up to, but not including,
// kScScratchPredicateEnd. The last code given is kept in the workspace, so consecutive calls
// differ.
uint32_t freshKindOne(ScCompileState* s) {
  uint32_t r = s->workspace->scratchPredicate + 1;
  if (r < kScScratchPredicateFirst || r >= kScScratchPredicateEnd) r = kScScratchPredicateFirst;
  s->workspace->scratchPredicate = r;
  return r;
}

// Which source of P reads the shift's result (0 after an exchange is
// needed, 1), or -1.
int32_t consumerSource(const ScCompileState* s, const ScMachineInstr* q, const ScMachineInstr* p) {
  const bool vector = vectorForm(s);
  // In vector form the consumer may select only components that the shift wrote; the others do not
  // hold shifted values.
  auto fits = [&](uint32_t i) { return !vector || !(selected(p, i) & ~q->result.writeMask); };
  const ScMachineOperand* src = p->sources;
  if (sameRegister(src[1], q->result) && src[1].modifier == 0 && fits(1)) return 1;
  // The shift field acts on source 1, so a result read through source 0 needs an exchange. That
  // works only with an empty field, which would otherwise shift the other operand, and without a
  // literal in source 1, which would have to move to source 0.
  if (sameRegister(src[0], q->result) && src[0].modifier == 0 && p->immediateB == 0 && src[1].kind != kLiteralKind &&
      !oneOf(p->opcodeWord, kNoExchange) && fits(0))
    return 0;
  return -1;
}

bool roomFor(const ScMachineInstr* p, bool left, int32_t e) {
  const int32_t field = static_cast<int32_t>(p->immediateB);
  // These words count right shifts upwards from 0 to 7: a field of 5 has room for 2 more but not
  // for 3.
  if (oneOf(p->opcodeWord, kSpecialShiftWords)) return !left && e <= kMaxSpecialShift && field + e <= kMaxSpecialShift;
  if (left && field + e > kMaxShift) return false;
  // Elsewhere the field is signed, with right shifts negative. A right shift by 4 fits a field of
  // 0 (giving -4) but not one of -30 (giving -34). A field of 6 is refused as well, because (x >>
  // 4) << 6 has lost low bits that x << 2 would keep.
  return field - e >= -kMaxShift && field - e <= -1;
}

// Whether the shift overwrites its own source.
bool overwritesSource(const ScCompileState* s, const ScMachineInstr* q) {
  if (!sameRegister(q->sources[0], q->result)) return false;
  // In vector form, writing other components of the same register does no harm; only an overlap
  // with the components read destroys the source.
  return !vectorForm(s) || (q->result.writeMask & selected(q, 0));
}

}  // namespace

// Walks back from the shift to the nearest write of its source, redirects that write to a fresh
// register and lets the shift read it there. Consumers further on can then read the unshifted
// value even though the old register gets overwritten. If the block holds no such write, nothing
// changes and the result is -1.
int32_t scRenameShiftSource(uint32_t b, uint32_t f, ScCompileState* s, ScMachineInstr* q, uint32_t keep) {
  const ScBlock& block = s->functions[f].blocks[b];
  const ScMachineOperand old = q->sources[0];
  const bool vector = vectorForm(s);
  bool readOnWay = false;
  ScMachineInstr* d = nullptr;
  for (ScMachineInstr* m = q == block.firstMachineInstr ? nullptr : q->prev; m;
       m = m == block.firstMachineInstr ? nullptr : m->prev) {
    if (writes(m, old.registerCode, old.kind)) {
      d = m;
      break;
    }
    // Instructions between the definition and the shift still name the old register, so they need
    // the copy back.
    if (readsRegister(m, old)) readOnWay = true;
  }
  if (!d) return -1;
  if (vector) {
    const uint32_t read = selected(q, 0);
    // The definition must write exactly the components the shift reads, or the fresh register
    // would be incomplete or take away unrelated ones. Without keep, the shift must also overwrite
    // all of them, since a component it leaves alone would still be expected in the old register.
    if (d->result.writeMask != read || (!keep && read != q->result.writeMask)) return -1;
  }
  const uint32_t kind = old.kind != 0 ? 1u : 0u;
  uint32_t fresh = kind ? freshKindOne(s) : scNewCopyRegister(s);
  // Scalar codes hold the component in their low two bits, so old code 22 adds 2 and the fresh
  // register is used at the same component.
  if (!vector && !kind) fresh += old.registerCode & 3;
  d->result.registerCode = fresh;
  d->result.kind = kind;
  if (readOnWay || keep) {
    // The copy back goes after the whole group of a group head.
    ScMachineInstr* at = d;
    // Inserting right after a group head would separate it from its members, so the position moves
    // on by groupLeadCount instructions, stopping at the end of the block.
    if ((d->flags & kGroupMember) && d->groupLeadCount)
      for (uint32_t n = 0; n < d->groupLeadCount && at != block.lastMachineInstr && at->next; ++n) at = at->next;
    ScMachineInstr* cursor = at;
    if (scInsertMachineInstrInBlock(s, &cursor, 0) != kScOk) return -1;
    ScMachineInstr* mv = cursor;
    mv->opcodeWord = kMove;
    // The copy takes the definition's write mask along. Modifier and scale are then cleared
    // because the definition has already applied them, and a second application would change the
    // value.
    mv->result = d->result;
    mv->result.registerCode = old.registerCode;
    mv->result.kind = old.kind;
    mv->result.modifier = 0;
    mv->result.shiftScale = 0;
    mv->sources[0].registerCode = fresh;
    mv->sources[0].kind = kind;
    for (uint8_t c = 0; c < 4; ++c) mv->sources[0].selector[c] = c;
    mv->scalarComponent = d->scalarComponent;
    if (reencode(s, mv, 0) != kScOk) return -1;
  }
  q->sources[0].registerCode = fresh;
  q->sources[0].kind = kind;
  return static_cast<int32_t>(fresh);
}

// Follows the shift's result forward through the block. Each consumer with room in its shift field
// is switched to the unshifted source and does the shift itself, while the shift instruction stays
// for the remaining readers. Amounts above 31 are left alone.
void scFoldConstantShifts(ScCompileState* s, uint32_t f, uint32_t b, ScMachineInstr* q) {
  const uint32_t word = q->opcodeWord;
  const bool left = word == kShiftLeft || word == kShiftLeftImmediate;
  if (!left && word != kShiftRight && word != kShiftRightImmediate) return;
  uint32_t amount = 0;
  if (!shiftAmount(s, q, &amount) || amount > static_cast<uint32_t>(kMaxShift)) return;
  const int32_t e = static_cast<int32_t>(amount);
  const ScBlock& block = s->functions[f].blocks[b];
  const bool vector = vectorForm(s);
  uint32_t live = q->result.writeMask;
  bool sourceWritten = false, renamed = false;
  for (ScMachineInstr* p = q == block.lastMachineInstr ? nullptr : q->next; p;
       p = p == block.lastMachineInstr ? nullptr : p->next) {
    const int32_t via = (p->opcodeWord & kOpShiftField) && roomFor(p, left, e) ? consumerSource(s, q, p) : -1;
    if (via >= 0) {
      // The consumer is about to read the shift's source, so that value must still exist. If the
      // shift or a later instruction has overwritten it, it is moved to a fresh register first.
      // This is needed once, as all later folds then use the fresh register.
      if (!renamed && (overwritesSource(s, q) || sourceWritten)) {
        // When a later instruction did the overwriting, code between the shift and that write may
        // still read the old register, so the copy back is requested.
        if (scRenameShiftSource(b, f, s, q, sourceWritten ? 1 : 0) < 0) return;
        renamed = true;
      }
      if (via == 0) {
        const ScMachineOperand t = p->sources[0];
        p->sources[0] = p->sources[1];
        p->sources[1] = t;
        // Only source 0 gets a new selector code here; source 1 is about to be replaced and gets
        // its own at the end of the fold.
        if (reencode(s, p, 0) != kScOk) return;
      }
      const bool gains = left || oneOf(p->opcodeWord, kSpecialShiftWords);
      // A right shift by 4 takes an ordinary field from 0 to -4, a left shift by 3 takes it from 0
      // to 3, and a right shift by 3 takes a special word's field from 2 to 5.
      p->immediateB = static_cast<uint32_t>(static_cast<int32_t>(p->immediateB) + (gains ? e : -e));
      ScMachineOperand& src = p->sources[1];
      const ScMachineOperand& from = q->sources[0];
      uint8_t picked[4];
      // Reading through the shift chains two selections: if the consumer selects component 1 and
      // the shift filled that from component 2, the consumer must now select 2.
      for (uint32_t c = 0; c < 4; ++c) picked[c] = from.selector[src.selector[c] & 3];
      src.registerCode = from.registerCode;
      src.kind = from.kind;
      for (uint32_t c = 0; c < 4; ++c) src.selector[c] = vector ? picked[c] : from.selector[c];
      if (reencode(s, p, 1) != kScOk) return;
    }
    if (writes(p, q->result.registerCode, q->result.kind)) {
      if (!vector) return;
      // Partial rewrites remove components one by one, and the walk ends when none of the shift's
      // result is left.
      live &= ~p->result.writeMask;
      if (!live) return;
    }
    // Recorded after the fold, because p reads its operands before it writes; only consumers
    // behind p find the source overwritten. After a rename the comparison is with the fresh
    // register.
    if (writes(p, q->sources[0].registerCode, q->sources[0].kind)) sourceWritten = true;
  }
}

}  // namespace zticd
