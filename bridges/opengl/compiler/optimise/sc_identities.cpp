// Algebraic identities with one constant operand (see sc_identities.h).
#include "compiler/optimise/sc_identities.h"

#include "compiler/translate/sc_emit.h"
#include "compiler/optimise/sc_reassociate.h"
#include "compiler/optimise/sc_rewrite_options.h"

namespace zticd {

namespace {

constexpr uint32_t kMad = 0x80070000;
constexpr uint32_t kAdd = 0xC0070800;
constexpr uint32_t kMul = 0xD0070801;
constexpr uint32_t kShiftedAdd = 0x868F0A00;
constexpr uint32_t kAnd = 0x828F0B40;
constexpr uint32_t kOr = 0x828F0B80;
constexpr uint32_t kMove = 0xD003132A;
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kAllOnes = 0xFFFFFFFF;
constexpr uint32_t kShiftedSource1 = 0x80000;  // opcode word
constexpr uint32_t kGroupMember = 0x4;         // flag word
constexpr uint32_t kNoClass = 12;
constexpr uint32_t kConstantKind = 3;
constexpr uint32_t kLiteralKind = 4;

// Modifiers under which a zero may no longer be a zero of the operation.
bool zeroKeeps(uint32_t modifier) {
  return modifier != 2 && modifier != 3 && modifier != 6 && modifier != 13 && modifier != 14;
}

bool vectorForm(const ScCompileState* s) { return (s->modeFlags & kScModeVector) != 0; }

// Read as signed; the callers here only ask whether it is zero.
int32_t shiftAmount(const ScMachineInstr* m) { return static_cast<int32_t>(m->immediateB); }

// A constant register with a defined component and none deferred.
bool constantUsable(const ScCompileState* s, uint32_t reg) {
  // Each group holds 16 registers with four mask bits apiece: register 18 falls in group 1, bits 8
  // to 11. One defined component is enough to pass, while one deferred component rejects the whole
  // register.
  if (reg >= 16 * kScConstantGroups) return false;
  const ScConstantGroup& g = s->constantGroups[reg >> 4];
  const uint64_t bits = uint64_t{0xF} << (4 * (reg & 15));
  return (g.definedMask & bits) != 0 && (g.deferredMask & bits) == 0;
}

}  // namespace

int32_t scFindIdentitySource(uint32_t position, const ScMachineInstr* m, uint32_t value) {
  const uint32_t word = m->opcodeWord;
  const uint32_t modifier = m->sources[position].modifier;
  const int32_t other = position == 0 ? 1 : 0;
  const int32_t self = static_cast<int32_t>(position);
  // Shifting all-ones changes the pattern, so the all-ones cases need an unshifted source. Zero
  // survives a shift, which is why the zero cases don't test this.
  const bool unshifted = position == 0 || shiftAmount(m) == 0;
  // Modifier 2 takes the absolute value, which leaves 1.0 as it is; a negated 1.0 would flip the
  // sign of the other source.
  if (word == kMul && value == kOne && (modifier == 0 || modifier == 2)) return other;
  if ((word == kAdd || word == kShiftedAdd || word == kOr) && value == 0 && zeroKeeps(modifier)) return other;
  if (word == kAnd && value == kAllOnes && modifier == 0 && unshifted) return other;
  if ((word == kMul || word == kAnd || word == 0x92870904 || word == 0x92070905 || word == 0x92870906 ||
       word == 0x92070907) &&
      value == 0 && zeroKeeps(modifier))
    return self;
  if (word == kOr && value == kAllOnes && modifier == 0 && unshifted) return self;
  // Only a zero factor (position 0 or 1) leaves the addend in source 2; a zero addend gives -1,
  // since the product still has to be computed.
  if (word == kMad && value == 0 && position <= 1 && zeroKeeps(modifier)) return 2;
  return -1;
}

// Tries the sources in order, and the first one with a known value decides: either it yields a
// move or the instruction stays as it is.
void scSimplifyByIdentity(ScCompileState* s, ScMachineInstr* m) {
  if (m->scalarComponent != 0 || (m->flags & kGroupMember) || scTreeOpClass(m->opcodeWord) == kNoClass) return;
  const bool vector = vectorForm(s);
  for (uint32_t i = 0; i < 3; ++i) {
    if (!scUsesSource(m, i)) continue;
    const ScMachineOperand& src = m->sources[i];
    uint32_t values[4];
    uint32_t count = 0;
    if (src.kind == kLiteralKind) {
      // A literal carries its value in the register code, so one value stands for every component.
      values[count++] = src.registerCode;
    } else if (src.kind == kConstantKind) {
      const uint32_t reg = vector ? src.registerCode : src.registerCode >> 2;
      if (!constantUsable(s, reg)) continue;
      if (!vector) {
        values[count++] = scGetConstantValue(src.registerCode, s);
      } else {
        // Only components the instruction writes matter, each looked up through the selector: mask
        // 0x5 checks selector entries 0 and 2.
        for (uint32_t c = 0; c < 4; ++c)
          if (m->result.writeMask >> c & 1) values[count++] = scGetConstantValue(4 * reg + (src.selector[c] & 3), s);
      }
    } else {
      continue;
    }
    if (count == 0) continue;
    int32_t answer = -1;
    // All gathered values must give the same answer. Multiplying by (1, 1, 2, 1) with a full mask
    // stops at the third value, because 2 has no identity.
    for (uint32_t k = 0; k < count; ++k) {
      const int32_t a = scFindIdentitySource(i, m, values[k]);
      if (a == -1 || a == static_cast<int32_t>(i)) return;
      if (k > 0 && a != answer) return;
      answer = a;
    }
    // A move of source 1 would drop the shift the opcode applies to it.
    if (answer == 1 && (m->opcodeWord & kShiftedSource1) && shiftAmount(m) != 0) return;
    m->opcodeWord = kMove;
    if (answer != 0) {
      // The whole operand is copied, so its modifier still applies in the move.
      m->sources[0] = m->sources[answer];
      if (vector) {
        const int32_t slot = scAllocSwizzleSlot(s, m, 0, 1);
        if (slot < 0) return;
        m->sources[0].packedSelector = static_cast<uint32_t>(slot);
      }
    }
  }
}

}  // namespace zticd
