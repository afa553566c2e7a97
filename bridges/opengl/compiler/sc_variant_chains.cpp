// The state-variant worker: MAD operands and texture-coordinate chains.
#include "compiler/sc_variant_chains.h"

#include "compiler/sc_ir_lists.h"
#include "compiler/sc_operand_helpers.h"

namespace zticd {

namespace {

constexpr uint32_t kIdMov = 1, kIdAdd = 2, kIdMad = 4, kIdMul = 5, kIdTex = 66, kIdTexLdl = 95;
constexpr uint32_t kIdMov4 = 182, kIdAdd4 = 128, kIdMad4 = 178, kIdMul4 = 184;
constexpr uint32_t kModAbs = 11, kModAbsNeg = 12, kModNeg = 1;
constexpr uint32_t kTypeTemp = 0, kTypeInput = 1, kTypeConst = 2, kTypeTexture = 3;
constexpr uint32_t kRelativeSlots = 5;
constexpr uint32_t kWorklist = 8, kChainLength = 4;

uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }

// Bit 3 + k marks operand k as present, while bit 0 marks the result.
bool present(const ScInstr* i, uint32_t k) { return (i->operandFlags >> (3 + k) & 1) != 0; }

// walkChain follows straight-line code only, so it gives up at any of these operations.
bool isFlow(uint32_t id) {
  return (id >= 25 && id <= 30) || (id >= 38 && id <= 45) || id == 96 || id == 112;
}

bool chainOperation(uint32_t id) {
  return id == kIdMov || id == kIdAdd || id == kIdMad || id == kIdMul || id == kIdMov4 || id == kIdAdd4 ||
         id == kIdMad4 || id == kIdMul4;
}

// Step A.
int32_t moveAbsoluteAddend(ScCompileState* s, ScInstr* mad) {
  // A reference into the MAD: the operand must be copied to the move before it is cleared below.
  ScOperand& addend = mad->operands[2];
  // A relatively addressed addend stays where it is, since the move built here carries over no
  // address operand.
  if (!present(mad, 2) || (addend.flags & kScOperandRelative)) return kScOk;
  if (addend.modifier != kModAbs && addend.modifier != kModAbsNeg) return kScOk;
  ScInstr* mov = mad;
  // mov goes in as the insertion point and comes back as the new instruction.
  if (scInsertInstr(nullptr, s, &mov, 1) != kScOk) return kScOutOfMemory;
  mov->opcodeId = kIdMov;
  // 9 is bit 0 plus bit 3: a result and operand 0.
  mov->operandFlags = 9;
  mov->programKind = mad->programKind;
  mov->functionIndex = mad->functionIndex;
  mov->blockIndex = mad->blockIndex;
  // The whole operand moves, selectors and modifier included, so the absolute value is taken here
  // and the MAD reads the temporary plainly.
  mov->operands[0] = addend;
  mov->result[0] = ScResultOperand{};
  mov->result[0].registerNumber = kScVariantMadTemp;
  mov->result[0].registerType = kTypeTemp;
  mov->result[0].writeMask = 15;
  // A function that began with the MAD must now begin with the move, or the temporary would be
  // read without being written.
  if (s->functions && mad->functionIndex < s->functionCount && s->functions[mad->functionIndex].firstInstr == mad)
    s->functions[mad->functionIndex].firstInstr = mov;
  addend = ScOperand{};
  addend.registerNumber = kScVariantMadTemp;
  addend.registerType = kTypeTemp;
  for (uint32_t c = 0; c < 4; ++c) addend.selector[c] = c;
  mad->operands[kRelativeSlots + 2] = ScOperand{};
  return kScOk;
}

// A register whose writers are still sought; mask holds the components not yet accounted for.
struct Tracked {
  uint32_t inUse, number, type, mask;
};

// The components the coordinate of a read must carry.
uint32_t neededComponents(const ScCompileState* s, const ScInstr* read) {
  // TexLdl and reads with control 1 or 2 take all four components. Otherwise the sampler's type
  // decides, and an unlisted type or a sampler number of 16 or more also gives all four.
  const uint32_t control = read->opcodeControls;
  if (read->opcodeId == kIdTexLdl || control == 1 || control == 2) return 0xF;
  const uint32_t sampler = read->operands[1].registerNumber;
  const uint32_t type = sampler < 16 ? s->samplerTypes[sampler] : 0;
  return type == 1 ? 0x1 : type == 2 ? 0x3 : type == 3 || type == 4 ? 0x7 : 0xF;
}

// Step B: the moves that compute the coordinate, nearest first; 0 when the
// chain is abandoned or incomplete.
uint32_t walkChain(const ScCompileState* s, const ScInstr* read, const ScInstr* (&chain)[kChainLength]) {
  Tracked list[kWorklist] = {};
  const ScOperand& coordinate = read->operands[0];
  list[0] = {1, coordinate.registerNumber, coordinate.registerType,
             scMaskedSwizzleMask(coordinate.selector, neededComponents(s, read))};
  uint32_t live = 1, n = 0;
  // Walks back from the read. Running out of instructions while a component still lacks its writer
  // ends in the 0 at the bottom.
  for (const ScInstr* i = read->prev; i; i = i->prev) {
    if (isFlow(i->opcodeId)) return 0;
    bool resolved = false;
    for (uint32_t e = 0; e < kWorklist && !resolved; ++e) {
      Tracked& t = list[e];
      const ScResultOperand& r = i->result[0];
      if (!t.inUse || !(i->operandFlags & 1) || r.registerNumber != t.number || r.registerType != t.type ||
          !(t.mask & r.writeMask))
        continue;
      // v is the part this instruction supplies. With 0xF wanted and 0x3 written, 0xC stays in the
      // list for an earlier writer.
      const uint32_t v = t.mask & r.writeMask;
      // A guarded or relatively addressed write may leave the old value.
      if (!chainOperation(i->opcodeId) || r.modifiers != 0 || r.shiftScale != 0 || r.relative ||
          (i->predicateFlags & 1))
        return 0;
      if (v == t.mask) {
        t.inUse = 0;
        --live;
      } else {
        t.mask &= ~r.writeMask;
      }
      // Noted before the sources are queued. If the last entry was just met, those queued below
      // belong to earlier instructions, and the instruction must not be matched against its own
      // sources, as in a move from r0 to r0.
      const bool fellToZero = live == 0;
      for (uint32_t k = 0; k < 5 && present(i, k); ++k) {
        const ScOperand& op = i->operands[k];
        if (op.flags & kScOperandRelative) return 0;
        if ((i->opcodeId == kIdMad || i->opcodeId == kIdMad4) && k == 2 &&
            (op.modifier == kModAbs || op.modifier == kModAbsNeg))
          return 0;
        // Only negation, absolute value and their combination may appear on a source; any other
        // modifier abandons the chain.
        if (op.modifier != 0 && op.modifier != kModNeg && op.modifier != kModAbs && op.modifier != kModAbsNeg) return 0;
        const uint32_t type = op.registerType;
        // These register types end a branch of the search: no writer is looked for.
        if (type == kTypeInput || type == kTypeTexture || type == kTypeConst || type == 37 || type == 43 ||
            type == 44)
          continue;
        if (type == 17 && op.registerNumber == 0 && (s->options->optionsB & 0x20000000)) continue;
        // Stopping at seven live entries guarantees a free slot for the search below.
        if (live >= kWorklist - 1) return 0;
        // Only the source components that feed v are followed, not the whole register.
        const uint32_t mask = scMaskedSwizzleMask(op.selector, v);
        uint32_t slot = kWorklist;
        for (uint32_t j = 0; j < kWorklist; ++j)
          if (list[j].inUse && list[j].number == op.registerNumber && list[j].type == type) slot = j;
        if (slot < kWorklist) {
          list[slot].mask |= mask;
        } else {
          for (uint32_t j = 0; j < kWorklist; ++j)
            if (!list[j].inUse) {
              list[j] = {1, op.registerNumber, type, mask};
              ++live;
              break;
            }
        }
      }
      chain[n++] = i;
      if (live == 0) return n;
      // Tested after the completion check, so a chain of exactly four instructions still succeeds.
      if (n == kChainLength) return 0;
      resolved = fellToZero;
    }
  }
  return 0;
}

// Do the moves give a texture register rotated as a whole? Its number and
// per-component selectors (unwritten components read x).
bool rotatedCopy(const ScInstr* const* chain, uint32_t n, uint32_t* number, uint32_t selectors[4]) {
  // -1 marks a component that none of the moves writes.
  int32_t rotation[4] = {-1, -1, -1, -1};
  for (uint32_t c = 0; c < 4; ++c) selectors[c] = 0;
  for (uint32_t m = 0; m < n; ++m) {
    // Several moves are accepted only as partial writes from one texture register, such as xy and
    // then zw. A copy through a second temporary fails the register type test.
    const ScInstr* i = chain[m];
    const ScOperand& src = i->operands[0];
    // A modifier would be lost by reading the register directly.
    if ((i->opcodeId != kIdMov && i->opcodeId != kIdMov4) || src.registerType != kTypeTexture || src.modifier != 0 ||
        src.registerNumber != chain[0]->operands[0].registerNumber)
      return false;
    for (uint32_t k = 0; k < 4; ++k) {
      if (!(i->result[0].writeMask >> k & 1)) continue;
      selectors[k] = src.selector[k] & 3;
      // Distance from a component to the one it reads, modulo 4. Selectors y, z, w, x give 1 for
      // all four and pass; y, x, z, w give 1 and then 3 and are refused.
      rotation[k] = static_cast<int32_t>((selectors[k] - k) & 3);
    }
  }
  // Each written component is compared with its left neighbour, so the written ones must start at
  // x and have no gap.
  for (uint32_t k = 1; k < 4; ++k)
    if (rotation[k] != -1 && rotation[k] != rotation[k - 1]) return false;
  *number = chain[0]->operands[0].registerNumber;
  return true;
}

}  // namespace

int32_t scApplyStateVariantToInstr(ScCompileState* s, ScInstr* instr, ScCompileOptions* options) {
  const uint32_t major = majorModel(s);
  if (major < 4 && instr->opcodeId == kIdMad) return moveAbsoluteAddend(s, instr);
  // Model 4 and above keep every read as it is.
  if (major >= 4) return kScOk;
  if (instr->opcodeId != kIdTex && instr->opcodeId != kIdTexLdl) return kScOk;
  // Version words of pixel programs start with 0xFFFF and those of vertex programs with 0xFFFE, so
  // only pixel programs above 1.3 go on.
  if (s->version <= 0xFFFF0103 || !present(instr, 0)) return kScOk;
  const ScOperand& coordinate = instr->operands[0];
  // A coordinate already read from an input or texture register has no move to bypass.
  if (coordinate.registerType == kTypeInput || coordinate.registerType == kTypeTexture ||
      (coordinate.flags & kScOperandRelative))
    return kScOk;
  if (!(options->optionsA & 0x2)) return kScOk;
  const ScInstr* chain[kChainLength] = {};
  const uint32_t n = walkChain(s, instr, chain);
  uint32_t number = 0, rotated[4];
  // Every doubtful case leaves the read as it was and still reports success.
  if (n == 0 || !rotatedCopy(chain, n, &number, rotated)) return kScOk;
  // The read's own selectors pick from the rotated register.
  ScOperand& c = instr->operands[0];
  uint32_t composed[4];
  // With moves giving y, z, w, x and a read selecting x, x, y, y, rotated is {1, 2, 3, 0} and
  // composed is {1, 1, 2, 2}. The moves themselves stay in the program, as other instructions may
  // read their results.
  for (uint32_t k = 0; k < 4; ++k) composed[k] = rotated[c.selector[k] & 3];
  c.registerType = kTypeTexture;
  c.registerNumber = number;
  for (uint32_t k = 0; k < 4; ++k) c.selector[k] = composed[k];
  return kScOk;
}

}  // namespace zticd
