// Regrouping of like two-source operations (see the header).
#include "compiler/input/sc_source_reassociation.h"

#include <bit>

#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/input/sc_source_rewrites.h"

namespace zticd {

namespace {

constexpr uint32_t kTempType = 0;
constexpr uint32_t kNotHandled = 8;
constexpr uint32_t kTwoSources = 0x19;       // result, sources 0 and 1
constexpr uint32_t kSource2 = 0x20;
constexpr uint32_t kPartialPrecision = 0x2;  // the only result modifier a root may have

// Float add 0, float multiply 1, integer add 3, or 6, and 7; 8 the rest
// (multiply-add and dot forms only ever top a tree, the integer multiplies
// have a second result).
uint32_t classOf(uint32_t id) {
  switch (id) {
    case 2: case 128: return 0;
    case 5: case 184: return 1;
    case 158: return 3;
    case 188: return 6;
    case 129: return 7;
    default: return kNotHandled;
  }
}

uint32_t readComponents(const ScOperand& op, uint32_t mask) { return scMaskedSwizzleMask(op.selector, mask); }

// A source that reads one component (of the given write mask), the
// component in `c`.
bool readsOne(const ScOperand& op, uint32_t mask, uint32_t* c) {
  if (op.flags & kScOperandRelative) return false;
  const uint32_t read = readComponents(op, mask);
  if (std::popcount(read) != 1) return false;
  *c = static_cast<uint32_t>(std::countr_zero(read));
  return true;
}

// The components of the register (number, type) the instruction may write;
// a relative write of the type counts as all of them.
uint32_t writes(const ScInstr* i, uint32_t number, uint32_t type) {
  if (!(i->operandFlags & 1)) return 0;
  const ScResultOperand& r = i->result[0];
  if (r.registerType != type) return 0;
  if (r.relative) return 15;
  return r.registerNumber == number ? r.writeMask & 15 : 0;
}

// Two sources and a result, unpredicated, written directly.
bool plainTwoSource(const ScInstr* i) {
  return (i->operandFlags & (kTwoSources | kSource2)) == kTwoSources && !(i->predicateFlags & 1) &&
         !i->result[0].relative;
}

bool sameRegister(const ScOperand& a, const ScOperand& b) {
  return a.registerNumber == b.registerNumber && a.registerType == b.registerType;
}

// Does an instruction strictly between `from` and `to` write the operand's
// register in one of `components`, or (for `readsToo`) read it there?
bool touchedBetween(const ScInstr* from, const ScInstr* to, const ScOperand& op, uint32_t components, bool readsToo) {
  for (const ScInstr* i = from->next; i && i != to; i = i->next) {
    if (writes(i, op.registerNumber, op.registerType) & components) return true;
    if (readsToo && scReadsRegister(i, components, op.registerNumber, op.registerType)) return true;
  }
  return false;
}

// The nearest instruction before `root` in the block that may write the
// register in one of the components.
ScInstr* nearestWriter(ScInstr* root, const ScBlock* block, uint32_t components, uint32_t number) {
  if (root == block->firstInstr) return nullptr;
  for (ScInstr* i = root->prev; i; i = i->prev) {
    if (writes(i, number, kTempType) & components) return i;
    if (i == block->firstInstr) break;
  }
  return nullptr;
}

}  // namespace

bool scFindNarrowOperands(const ScCompileState* s, ScInstr* root, const ScBlock* block, ScReassociation* out) {
  const uint32_t cls = classOf(root->opcodeId);
  if (cls == kNotHandled || !plainTwoSource(root) || (root->result[0].modifiers & ~kPartialPrecision)) return false;
  const uint32_t mask = root->result[0].writeMask & 15;
  if (sameRegister(root->operands[0], root->operands[1])) return false;
  for (const uint32_t narrow : {1u, 0u}) {
    const ScOperand& n1 = root->operands[narrow];
    const ScOperand& a = root->operands[1 - narrow];
    uint32_t c1 = 0;
    if (!readsOne(n1, mask, &c1)) continue;
    const uint32_t wide = readComponents(a, mask);
    const bool candidate = a.registerType == kTempType && !(a.flags & kScOperandRelative) && a.modifier == 0 &&
                           std::popcount(wide) >= 2 &&
                           scIsReadLater(root, wide, s, block->lastInstr, a.registerNumber, kTempType) == 0;
    ScInstr* inner = candidate ? nearestWriter(root, block, wide, a.registerNumber) : nullptr;
    if (inner && classOf(inner->opcodeId) == cls && plainTwoSource(inner) && inner->result[0].modifiers == 0 &&
        inner->result[0].shiftScale == 0 && inner->result[0].registerType == kTempType &&
        inner->result[0].registerNumber == a.registerNumber && (inner->result[0].writeMask & 15) == wide &&
        !touchedBetween(inner, root, a, wide, true) && !touchedBetween(inner, root, n1, 1u << c1, false)) {
      for (const uint32_t m : {1u, 0u}) {
        const ScOperand& n2 = inner->operands[m];
        const ScOperand& w = inner->operands[1 - m];
        uint32_t c2 = 0;
        if (readsOne(n2, wide, &c2) && !(w.flags & kScOperandRelative) &&
            !touchedBetween(inner, root, w, readComponents(w, wide), false)) {
          *out = ScReassociation{root, inner, narrow, 1 - m};
          return true;
        }
      }
    }
  }
  return false;
}

void scExchangeOperands(ScCompileState* s, const ScReassociation& r) {
  ScInstr* root = r.root;
  ScInstr* inner = r.inner;
  const uint32_t mask = root->result[0].writeMask & 15;
  const uint32_t wide = inner->result[0].writeMask & 15;
  const uint32_t narrowOfInner = 1 - r.innerWide;
  ScOperand n1 = root->operands[r.rootNarrow];
  ScOperand w = inner->operands[r.innerWide];
  const ScOperand a = root->operands[1 - r.rootNarrow];
  uint32_t c = 0;
  // The narrow operands read their one component for x.
  readsOne(n1, mask, &c);
  for (uint32_t& sel : n1.selector) sel = c;
  ScOperand& n2 = inner->operands[narrowOfInner];
  readsOne(n2, wide, &c);
  for (uint32_t& sel : n2.selector) sel = c;
  // The wide operand reads, for each component of the root, what the inner
  // instruction read for the component the root read of it.
  ScOperand composed = w;
  for (uint32_t k = 0; k < 4; ++k) composed.selector[k] = w.selector[a.selector[k] & 3];
  const uint32_t t = scNewTempRegister(s);
  // Neither moved operand is relatively addressed: their relative records
  // stay unread where they are.
  inner->operands[r.innerWide] = n1;
  inner->result[0].registerNumber = t;
  inner->result[0].registerType = kTempType;
  inner->result[0].writeMask = 0x1;
  root->operands[1 - r.rootNarrow] = composed;
  ScOperand temp{};
  temp.registerNumber = t;
  temp.registerType = kTempType;
  root->operands[r.rootNarrow] = temp;
}

int32_t scReassociateInBlock(ScCompileState* s, ScBlock* block) {
  for (ScInstr* i = block->firstInstr; i; i = i->next) {
    ScReassociation r{};
    if (scFindNarrowOperands(s, i, block, &r)) scExchangeOperands(s, r);
    if (i == block->lastInstr) break;
  }
  return kScOk;
}

}  // namespace zticd
