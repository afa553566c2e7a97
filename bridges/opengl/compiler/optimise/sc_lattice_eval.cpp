// The evaluation of one written component of an instruction over the value
// lattice: known source values go into the instruction (constants as
// literals, uniform values as constant-register reads), the algebraic
// identities are tried after each literal, and otherwise the instruction is
// folded; then it is put back exactly as it was. Dot products are summed a
// component at a time as a chain of MUL and MAD.
#include <cstring>

#include "compiler/optimise/sc_constant_propagation.h"
#include "compiler/optimise/sc_fold_instr.h"
#include "compiler/optimise/sc_identities.h"

namespace zticd {

namespace {

constexpr uint32_t kLiteralLoad = 0x80211F80;
constexpr uint32_t kMul = 0xD0070801;
constexpr uint32_t kMad = 0x80070000;

struct Saved {
  ScMachineOperand sources[3];
  uint32_t opcodeWord;
  uint32_t flags;
};

void save(const ScMachineInstr* m, Saved* out) {
  std::memcpy(out->sources, m->sources, sizeof out->sources);
  out->opcodeWord = m->opcodeWord;
  out->flags = m->flags;
}

void restore(ScMachineInstr* m, const Saved& in) {
  std::memcpy(m->sources, in.sources, sizeof in.sources);
  m->opcodeWord = in.opcodeWord;
  m->flags = in.flags;
}

ScLatticeResult varying() { return ScLatticeResult{kScLatticeVarying, 0, 0, 0, -1}; }

bool isDot(uint32_t word) { return word == 0xC0070803 || word == 0xC0070804 || word == 0xC0070805; }

}  // namespace

uint32_t scCombineModifiers(uint32_t o, uint32_t n) {
  if (o == 0) return n;
  if (n == 0) return o;
  if (o == 1) {
    if (n == 1) return 0;
    if (n == 2) return 3;
    if (n == 3) return 2;
    return 1;
  }
  if (o == 2) return 2;
  if (o == 3) return 3;
  return o;
}

void scEvaluateComponent(ScLatticeResult* out, ScSsaForm* form, ScMachineInstr* m, uint32_t c) {
  *out = varying();
  const uint32_t count = scSsaFullSourceCount(m);
  for (uint32_t j = 0; j < count; ++j)
    if (m->sources[j].specialRead) return;
  const uint32_t word = m->opcodeWord;
  // Under a guard a result may keep its old value and a jump may not be
  // taken.
  for (const ScPredicateRef& p : m->predicates)
    if (p.flags & 1) return;
  if (scSsaIsFlow(m) && m->conditionCode == 7) {
    *out = ScLatticeResult{kScLatticeConstant, 1, 0, 0, -1};
    return;
  }
  if ((word == 0x81061800 || word == kScJumpWord) && m->conditionCode == 0) return;
  if (word == kLiteralLoad) {
    if (m->sources[0].kind == 4) *out = ScLatticeResult{kScLatticeConstant, m->sources[0].registerCode, 0, 0, -1};
    return;
  }
  if ((word & 0x10C000) || word == 0x82431035) return;
  // The second half of a pair reads the first half's result: left varying.
  if (word == 0xF0070802 || word == 0xB28F0910 || word == 0xB28F0918 || word == 0x8E8F0A40) return;
  Saved saved;
  save(m, &saved);
  bool allKnown = true, sawVarying = false, uniformSubstitution = false;
  const bool indexed = scSsaIndexedAccess(m);
  for (uint32_t j = 0; j < count; ++j) {
    const bool index = j == 0 && indexed;
    const ScSsaValue* x = scReachingValue(form, m, j, index ? 0 : c);
    if (!x || x->state == kScLatticeVarying) {
      sawVarying = true;
      continue;
    }
    if (x->state == kScLatticeUndetermined) {
      allKnown = false;
      continue;
    }
    ScMachineOperand& op = m->sources[j];
    if (index) {
      // A known index of a relative read: left to the rewrite.
      restore(m, saved);
      return;
    }
    if (x->state == kScLatticeUniform) {
      // A read no definition reaches is its own value: it already reads
      // the register, modifier and all.
      const ScSsaInstr* own = scSsaInstr(form, m);
      if (own && own->sources[j][c].hasDef) {
        op.kind = 3;
        op.registerCode = x->value;
        if (op.modifier || x->modifier) op.modifier = scCombineModifiers(op.modifier & 3, x->modifier);
      }
      uniformSubstitution = true;
      continue;
    }
    uint32_t literal = x->value;
    if (x->predicate) literal = (literal >> c) & 1;
    op.kind = 4;
    op.registerCode = literal;
    const int32_t k = scFindIdentitySource(j, m, literal);
    if (k == -1) continue;
    if (k == static_cast<int32_t>(j)) {
      *out = ScLatticeResult{kScLatticeConstant, x->value, 0, 0, -1};
      if ((m->opcodeWord & 0x80000) && m->result.shiftScale != 0) *out = varying();
      restore(m, saved);
      return;
    }
    // The result is source k's value. A constant that still needs its
    // operand's modifier or a result shift applied is left varying.
    ScLatticeResult r = varying();
    if (k >= 0 && k < 3) {
      const ScMachineOperand& ok = m->sources[k];
      if (ok.kind == 4) {
        r = ScLatticeResult{kScLatticeConstant, ok.registerCode, 0, ok.modifier & 3, -1};
      } else {
        // Source k's value is found from the operand the instruction had
        // (a source substituted above names the uniform register now), and
        // its modifier is applied once: a read no definition reaches is its
        // own value and carries it already, and a defined value's modifier
        // combines with the one the instruction writes.
        const ScMachineOperand now = m->sources[k];
        m->sources[k] = saved.sources[k];
        const ScSsaValue* y = scReachingValue(form, m, static_cast<uint32_t>(k), c);
        m->sources[k] = now;
        const ScSsaInstr* own = scSsaInstr(form, m);
        const bool reached = own && own->sources[k][c].hasDef;
        const uint32_t written = saved.sources[k].modifier & 3;
        if (y)
          r = ScLatticeResult{y->state, y->value, 0, reached ? scCombineModifiers(written, y->modifier) : y->modifier,
                              y->deferred};
      }
      if (r.state == kScLatticeConstant && (r.modifier != 0 || ((m->opcodeWord & 0x80000) && m->result.shiftScale)))
        r = varying();
      if (r.state == kScLatticeConstant) r.modifier = 0;
    }
    *out = r;
    restore(m, saved);
    return;
  }
  if (sawVarying) {
    restore(m, saved);
    return;
  }
  m->flags &= ~0x100000u;
  const ScSsaInstr* info = scSsaInstr(form, m);
  const ScSsaValue* own = info && c < 4 ? info->values[c] : nullptr;
  const bool ownUniform = own && own->state == kScLatticeUniform;
  // A folded copy of a constant register is that register with the copy's
  // source modifier; a value the fold placed has none.
  ScMachineOperand folded{};
  const int32_t r = scFoldMachineInstr(m, c, form->state, &folded, uniformSubstitution && !ownUniform ? 1 : 0);
  if (r == 0 && uniformSubstitution) {
    *out = ownUniform ? ScLatticeResult{own->state, own->value, own->predicate, own->modifier, own->deferred}
                      : ScLatticeResult{kScLatticeUniform, folded.registerCode, 0, folded.modifier & 3, -1};
  } else if (r == 0) {
    *out = ScLatticeResult{kScLatticeConstant, folded.words[c & 3], 0, 0, -1};
  } else {
    *out = allKnown ? varying() : ScLatticeResult{kScLatticeUndetermined, 0, 0, 0, -1};
  }
  restore(m, saved);
}

int32_t scEvaluateInstrComponent(ScSsaForm* form, ScMachineInstr* m, ScLatticeResult* out, uint32_t slot) {
  if (m->result.kind == 1 && m->result.registerCode == 0x4800) {
    *out = varying();
    return kScOk;
  }
  if (!isDot(m->opcodeWord)) {
    scEvaluateComponent(out, form, m, slot);
    return kScOk;
  }
  const uint32_t mask = m->opcodeWord == 0xC0070803 ? 3 : m->opcodeWord == 0xC0070804 ? 7 : 15;
  bool uniform = false;
  ScLatticeResult r = varying();
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(mask >> c & 1)) continue;
    scEvaluateComponent(&r, form, m, c);
    if (r.state == kScLatticeUndetermined || r.state == kScLatticeVarying) {
      *out = r;
      return kScOk;
    }
    uniform = uniform || r.state == kScLatticeUniform;
  }
  if (uniform) {
    *out = r;
    return kScOk;
  }
  // All constant: the sum a component at a time. The partial sum rides in
  // the third source as a literal with a value of its own.
  ScSsaInstr* info = scSsaInstr(form, m);
  const uint32_t word = m->opcodeWord;
  const ScMachineOperand third = m->sources[2];
  ScSsaRef savedRefs[4];
  std::memcpy(savedRefs, info->sources[2], sizeof savedRefs);
  ScSsaValue* temps[4] = {};
  int32_t result = kScOk;
  for (uint32_t c = 0; c < 4; ++c) {
    if (!(mask >> c & 1)) continue;
    m->opcodeWord = c == 0 ? kMul : kMad;
    scEvaluateComponent(&r, form, m, c);
    if (r.state != kScLatticeConstant) break;
    if (c + 1 < 4 && (mask >> (c + 1) & 1)) {
      ScSsaValue* t = scNewSsaValue(form, 0, c + 1, nullptr);
      if (!t) {
        result = kScOutOfMemory;
        break;
      }
      temps[c + 1] = t;
      t->state = r.state;
      t->value = r.value;
      t->modifier = r.modifier;
      m->sources[2].kind = 4;
      m->sources[2].registerCode = r.value;
      m->sources[2].modifier = 0;
      info->sources[2][c + 1] = ScSsaRef{0, 0, 0, 0, t};
    }
  }
  m->opcodeWord = word;
  m->sources[2] = third;
  std::memcpy(info->sources[2], savedRefs, sizeof savedRefs);
  for (ScSsaValue* t : temps) {
    if (!t) continue;
    std::memcpy(t, &form->values.freeList, sizeof(void*));
    form->values.freeList = t;
  }
  *out = r;
  return result;
}

}  // namespace zticd
