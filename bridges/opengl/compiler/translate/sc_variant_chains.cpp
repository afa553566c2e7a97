// The state-variant worker: MAD operands and texture-coordinate chains.
#include "compiler/translate/sc_variant_chains.h"

#include "compiler/ir/sc_ir_lists.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/translate/sc_sample_inputs.h"

namespace zticd {

namespace {

// Works on one instruction at a time, entered through scApplyStateVariantToInstr. Below model 4 a
// MAD may get a MOV in front of it; a texture read instead starts a backward walk along `prev`
// that gathers the writes feeding its coordinate. The walk fills the next unclaimed entry of the
// compile state's chain table and a local set of four constant descriptors. A finished walk ends
// in one of two ways: the read is pointed straight at a texture register, or the entry is claimed
// by advancing `outputRecordCount`. Until then the read is unchanged, so giving up needs no undo.
constexpr uint32_t kIdMov = 1, kIdAdd = 2, kIdMad = 4, kIdMul = 5, kIdTex = 66, kIdTexLdl = 95;
constexpr uint32_t kIdMov4 = 182, kIdAdd4 = 128, kIdMad4 = 178, kIdMul4 = 184;
constexpr uint32_t kModAbs = 11, kModAbsNeg = 12, kModNeg = 1;
constexpr uint32_t kTypeTemp = 0, kTypeInput = 1, kTypeConst = 2, kTypeTexture = 3;
constexpr uint32_t kRelativeSlots = 5;
constexpr uint32_t kMaxChains = 16;
constexpr uint16_t kDescriptorUsed = 0x1;
constexpr uint16_t kNoRegister = 0xFF << 5;  // bits 1-4 clear, register 255
constexpr uint8_t kInputsFromState = 0x10;  // options flag: inputs of programs below 3.0 come from the state

// Bits 8 to 15 of the version word: 0xFFFF0300 gives 3.
uint32_t majorModel(const ScCompileState* s) { return s->version >> 8 & 0xFF; }

bool present(const ScInstr* i, uint32_t k) { return (i->operandFlags >> (3 + k) & 1) != 0; }

// The walk follows the linear `prev` order, which says nothing about which path ran, so it gives
// up at any of these opcodes.
bool isFlow(uint32_t id) {
  return (id >= 25 && id <= 30) || (id >= 38 && id <= 45) || id == 96 || id == 112;
}

bool chainOperation(uint32_t id) {
  return id == kIdMov || id == kIdAdd || id == kIdMad || id == kIdMul || id == kIdMov4 || id == kIdAdd4 ||
         id == kIdMad4 || id == kIdMul4;
}

// Step A.
int32_t moveAbsoluteAddend(ScCompileState* s, ScInstr* mad) {
  ScOperand& addend = mad->operands[2];
  if (!present(mad, 2) || (addend.flags & kScOperandRelative)) return kScOk;
  if (addend.modifier != kModAbs && addend.modifier != kModAbsNeg) return kScOk;
  // Passed in as the MAD and handed back as the new instruction. Inserting before the MAD is
  // touched leaves it intact when memory runs out.
  ScInstr* mov = mad;
  if (scInsertInstr(nullptr, s, &mov, 1) != kScOk) return kScOutOfMemory;
  mov->opcodeId = kIdMov;
  // 9 is bit 0 for the result and bit 3 for source 0.
  mov->operandFlags = 9;
  mov->programKind = mad->programKind;
  mov->functionIndex = mad->functionIndex;
  mov->blockIndex = mad->blockIndex;
  // The modifier travels with the operand, so the MOV takes the absolute value and the MAD reads a
  // plain temporary. `addend` refers into the MAD, so this copy must come before the reset below.
  mov->operands[0] = addend;
  mov->result[0] = ScResultOperand{};
  mov->result[0].registerNumber = kScVariantMadTemp;
  mov->result[0].registerType = kTypeTemp;
  mov->result[0].writeMask = 15;
  // A function that began with the MAD must now begin with the MOV, or a reader starting at
  // `firstInstr` would miss the write of the temporary.
  if (s->functions && mad->functionIndex < s->functionCount && s->functions[mad->functionIndex].firstInstr == mad)
    s->functions[mad->functionIndex].firstInstr = mov;
  addend = ScOperand{};
  addend.registerNumber = kScVariantMadTemp;
  addend.registerType = kTypeTemp;
  for (uint32_t c = 0; c < 4; ++c) addend.selector[c] = c;
  // Slot 5 + 2 = 7 goes with source 2. Relative addends have already returned, so no address is
  // lost here.
  mad->operands[kRelativeSlots + 2] = ScOperand{};
  return kScOk;
}

// The components the coordinate of a read must carry.
uint32_t neededComponents(const ScCompileState* s, const ScInstr* read) {
  // Projected, biased and explicit-level reads use the fourth component as well, whatever the
  // sampler type. A sampler number of 16 or more is not looked up and falls back to all four
  // components.
  const uint32_t control = read->opcodeControls;
  if (read->opcodeId == kIdTexLdl || control == 1 || control == 2) return 0xF;
  const uint32_t sampler = read->operands[1].registerNumber;
  const uint32_t type = sampler < 16 ? s->samplerTypes[sampler] : 0;
  return type == 1 ? 0x1 : type == 2 ? 0x3 : type == 3 || type == 4 ? 0x7 : 0xF;
}

// The constants an instruction of a chain reads that the finalisation must
// provide: sources 0 and 1, and 2 of MAD; of a move only a modified source.
bool noteConstants(const ScInstr& i, uint32_t v, uint16_t descriptors[4]) {
  const bool mov = i.opcodeId == kIdMov || i.opcodeId == kIdMov4;
  const bool mad = i.opcodeId == kIdMad || i.opcodeId == kIdMad4;
  if (mov) return i.operands[0].modifier == 0 || scChainNoteConstant(i, 0, descriptors, v);
  for (uint32_t k = 0; k < (mad ? 3u : 2u); ++k)
    if (present(&i, k) && !scChainNoteConstant(i, k, descriptors, v)) return false;
  return true;
}

// kUnfinished means the start of the list was reached with a register still unresolved; the caller
// then leaves the read alone without counting it as abandoned.
enum class Walk { kAbandoned, kComplete, kUnfinished };

// Step B: walks back from the read over the instructions computing its
// coordinate, copying each into the chain; `count` the instructions copied.
Walk walkChain(const ScCompileState* s, const ScInstr* read, ScVariantChain& chain, uint16_t descriptors[4],
               uint32_t* count) {
  ScChainTracked list[kScChainWorklist] = {};
  const ScOperand& coordinate = read->operands[0];
  list[0] = {1, coordinate.registerNumber, coordinate.registerType,
             scMaskedSwizzleMask(coordinate.selector, neededComponents(s, read))};
  uint32_t live = 1, n = 0;
  for (const ScInstr* i = read->prev; i; i = i->prev) {
    if (isFlow(i->opcodeId)) return Walk::kAbandoned;
    const ScResultOperand& r = i->result[0];
    if (!(i->operandFlags & 1)) continue;
    // Entries name distinct registers, so at most one is written here; an
    // entry the instruction's own sources add is read before this write
    // and is matched against earlier instructions only.
    ScChainTracked* t = nullptr;
    for (ScChainTracked& e : list)
      if (e.inUse && r.registerNumber == e.number && r.registerType == e.type && (e.mask & r.writeMask)) {
        t = &e;
        break;
      }
    if (!t) continue;
    // The components this write supplies out of those still wanted; only these matter when its
    // sources are followed.
    const uint32_t v = t->mask & r.writeMask;
    // A guarded or relatively addressed write may leave the old value.
    if (!chainOperation(i->opcodeId) || r.modifiers != 0 || r.shiftScale != 0 || r.relative ||
        (i->predicateFlags & 1))
      return Walk::kAbandoned;
    // A partial write settles only its own components. With mask 0x7 and write mask 0x3, v is 0x3
    // and the entry stays in use with 0x4, to be found in earlier instructions. A full match frees
    // the entry before the sources are tracked, so an ADD of r0 and a constant into r0 can enter
    // r0 again.
    if (v == t->mask) {
      t->inUse = 0;
      --live;
    } else {
      t->mask &= ~r.writeMask;
    }
    for (uint32_t k = 0; k < 5 && present(i, k); ++k) {
      const ScOperand& op = i->operands[k];
      if (op.flags & kScOperandRelative) return Walk::kAbandoned;
      if ((i->opcodeId == kIdMad || i->opcodeId == kIdMad4) && k == 2 &&
          (op.modifier == kModAbs || op.modifier == kModAbsNeg))
        return Walk::kAbandoned;
      if (op.modifier != 0 && op.modifier != kModNeg && op.modifier != kModAbs && op.modifier != kModAbsNeg)
        return Walk::kAbandoned;
      const uint32_t type = op.registerType;
      if (type == kTypeInput) {
        if ((s->options->flags & kInputsFromState) && s->version < 0xFFFF0300) return Walk::kAbandoned;
        continue;
      }
      // These registers end a branch of the chain: nothing earlier has to be found for them, so
      // they take no worklist entry.
      if (type == kTypeTexture || type == kTypeConst || type == 37 || type == 43 || type == 44) continue;
      if (type == 17 && op.registerNumber == 0 && (s->options->optionsB & 0x20000000)) continue;
      scChainTrackRegister(op, list, &live, scMaskedSwizzleMask(op.selector, v));
      // Checked after every addition, so at most seven entries are live when scChainTrackRegister
      // is called and it finds a free one.
      if (live == kScChainWorklist) return Walk::kAbandoned;
    }
    scChainCopyInstr(&chain.instrs[n], *i);
    chain.componentMasks[n] = v;
    // A fifth constant register has no descriptor to go to.
    if (!noteConstants(*i, v, descriptors)) return Walk::kAbandoned;
    *count = ++n;
    // Tested before the length limit, so a chain whose fourth instruction settles the last
    // register is accepted, while one that still needs a fifth is abandoned.
    if (live == 0) return Walk::kComplete;
    if (n == kScChainInstrs) return Walk::kAbandoned;
  }
  return Walk::kUnfinished;
}

// Giving up is not an error: the count goes up and the compile carries on.
int32_t abandon(ScCompileState* s) {
  ++s->workspace->abandonedChains;
  return kScOk;
}

void copySource(ScChainSource* to, const ScOperand& from) {
  for (uint32_t c = 0; c < 4; ++c) to->selector[c] = from.selector[c];
  to->modifier = from.modifier;
  to->words[0] = from.relativeKind;
  to->words[1] = from.firstIndex;
  to->words[2] = from.word;
  to->words[3] = from.flags;
  to->registerNumber = from.registerNumber;
  to->registerType = from.registerType;
  to->tail[0] = from.loweringHints;
  to->tail[1] = from.immediate[0];
}

}  // namespace

void scChainTrackRegister(const ScOperand& source, ScChainTracked list[kScChainWorklist], uint32_t* live,
                          uint32_t mask) {
  // The whole list is searched for the register before a free entry is taken. A freed entry can
  // lie ahead of the matching one, and filling it would list the register twice, while the walk
  // relies on distinct registers.
  for (uint32_t j = 0; j < kScChainWorklist; ++j)
    if (list[j].inUse && list[j].number == source.registerNumber && list[j].type == source.registerType) {
      list[j].mask |= mask;
      return;
    }
  for (uint32_t j = 0; j < kScChainWorklist; ++j)
    if (!list[j].inUse) {
      list[j] = {1, source.registerNumber, source.registerType, mask};
      ++*live;
      return;
    }
}

bool scChainNoteConstant(const ScInstr& instr, uint32_t k, uint16_t descriptors[4], uint32_t mask) {
  const ScOperand& op = instr.operands[k];
  if (op.registerType != kTypeConst) return true;
  const uint32_t number = op.registerNumber & 0xFF;
  // Descriptors fill in order and are not released during a walk, so a register already held is
  // met before the first free descriptor.
  for (uint32_t d = 0; d < 4; ++d) {
    uint16_t& w = descriptors[d];
    if ((w & kDescriptorUsed) && (w >> 5 & 0xFF) != number) continue;
    const uint32_t components = scMaskedSwizzleMask(op.selector, mask) << 1;
    // Components accumulate over reads. Reading x and y of c7 gives 7 << 5 | 0x6 | 0x1 = 0xE7; a
    // later read of z adds 0x8 and gives 0xEF.
    w = static_cast<uint16_t>((w & ~0x1FE0u) | number << 5 | kDescriptorUsed | components);
    return true;
  }
  return false;
}

bool scChainIsRotatedCopy(const ScVariantChain& chain, uint32_t count, uint32_t selectors[4], uint32_t* number) {
  int32_t rotation[4] = {-1, -1, -1, -1};
  for (uint32_t c = 0; c < 4; ++c) selectors[c] = 0;
  // Needs at least one recorded instruction, which a complete walk guarantees.
  const uint32_t first = chain.instrs[0].sources[0].registerNumber;
  for (uint32_t m = 0; m < count; ++m) {
    const ScChainInstr& i = chain.instrs[m];
    const ScChainSource& src = i.sources[0];
    // A modifier would be lost by reading the register directly.
    if ((i.opcodeId != kIdMov && i.opcodeId != kIdMov4) || src.registerType != kTypeTexture || src.modifier != 0 ||
        src.registerNumber != first)
      return false;
    for (uint32_t k = 0; k < 4; ++k) {
      if (!(i.writeMask >> k & 1)) continue;
      selectors[k] = src.selector[k] & 3;
      // The distance from the written component to the one read, modulo 4. A yzwx swizzle gives 1
      // throughout: x reads y, 1 - 0 = 1, and w reads x, (0 - 3) & 3 = 1.
      rotation[k] = static_cast<int32_t>((selectors[k] - k) & 3);
    }
  }
  // A written component needs its lower neighbour written with the same rotation. Moves that write
  // x, xy, xyz or xyzw can pass; y alone or xz fails, and the chain is recorded instead.
  for (uint32_t k = 1; k < 4; ++k)
    if (rotation[k] != -1 && rotation[k] != rotation[k - 1]) return false;
  *number = first;
  return true;
}

void scChainStoreConstants(ScCompileState* s, uint32_t chain, const uint16_t descriptors[4]) {
  for (uint32_t d = 0; d < 4; ++d) {
    if (!(descriptors[d] & kDescriptorUsed)) return;
    // Each chain owns four consecutive words, so chain 2 uses words 8 to 11. Bits 13 and up of a
    // word are kept.
    uint32_t& w = s->workspace->variantComponents[4 * chain + d];
    w = (w & ~0x1FFFu) | kDescriptorUsed | (descriptors[d] & 0x1FFEu);
  }
}

void scChainCopyInstr(ScChainInstr* record, const ScInstr& instr) {
  record->operandFlags = instr.operandFlags;
  record->opcodeId = instr.opcodeId;
  record->controls = instr.opcodeControls;
  record->words[0] = instr.predicateFlags;
  record->words[1] = instr.predicateRegister;
  record->words[2] = instr.predicateComponent;
  const ScResultOperand& r = instr.result[0];
  record->resultNumber = r.registerNumber;
  record->resultType = r.registerType;
  record->writeMask = r.writeMask;
  record->resultModifier = r.modifiers;
  record->resultLast = r.texelOffsets;
  // An absent source leaves its slot in the record untouched, so readers must test bit 3 + k of
  // `operandFlags` before using source k.
  for (uint32_t k = 0; k < 3; ++k)
    if (instr.operandFlags >> (3 + k) & 1) copySource(&record->sources[k], instr.operands[k]);
  record->flags = (record->flags & ~3u) | (instr.instrFlags & 3u);
}

int32_t scApplyStateVariantToInstr(ScCompileState* s, ScInstr* instr, ScCompileOptions* options) {
  const uint32_t major = majorModel(s);
  if (major < 4 && instr->opcodeId == kIdMad) return moveAbsoluteAddend(s, instr);
  // Model 4 and above keep every read as it is.
  if (major >= 4) return abandon(s);
  if (instr->opcodeId != kIdTex && instr->opcodeId != kIdTexLdl) return kScOk;
  // Reads of pixel programs up to version 1.3 are left alone, as are those without a coordinate
  // operand.
  if (s->version <= 0xFFFF0103 || !present(instr, 0)) return kScOk;
  const ScOperand& coordinate = instr->operands[0];
  if (coordinate.registerType == kTypeInput || coordinate.registerType == kTypeTexture ||
      (coordinate.flags & kScOperandRelative))
    return kScOk;
  // The next free entry of the table. It is claimed only at the end, so an abandoned or folded
  // chain leaves it to be overwritten by the next read.
  const uint32_t index = s->outputRecordCount;
  if (!(options->optionsA & 0x2) || !s->outputRecords || index == s->registerLimit || index >= kMaxChains)
    return abandon(s);
  ScVariantChain& chain = reinterpret_cast<ScVariantChain*>(s->outputRecords)[index];
  uint16_t descriptors[4];
  for (uint16_t& d : descriptors) d = kNoRegister;
  uint32_t n = 0;
  const Walk walk = walkChain(s, instr, chain, descriptors, &n);
  if (walk == Walk::kAbandoned) return abandon(s);
  if (walk == Walk::kUnfinished) return kScOk;
  uint32_t number = 0, rotated[4];
  if (scChainIsRotatedCopy(chain, n, rotated, &number)) {
    // The read's own selectors pick from the rotated register.
    ScOperand& c = instr->operands[0];
    // With `rotated` 1, 2, 3, 0, a read selecting y of the temporary now selects rotated[1] = 2,
    // the z of the texture register.
    uint32_t composed[4];
    for (uint32_t k = 0; k < 4; ++k) composed[k] = rotated[c.selector[k] & 3];
    c.registerType = kTypeTexture;
    c.registerNumber = number;
    for (uint32_t k = 0; k < 4; ++k) c.selector[k] = composed[k];
    return kScOk;
  }
  // The mark and the index in `work2` tie the read to its chain entry.
  instr->instrFlags |= kScInstrVariantMark;
  instr->work2[0] = index;
  scChainStoreConstants(s, index, descriptors);
  chain.instrCount = n;
  s->outputRecordCount = static_cast<uint16_t>(index + 1);
  return kScOk;
}

}  // namespace zticd
