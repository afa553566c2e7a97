// Code output and the register-map services (see sc_code_output.h).
#include "compiler/encode/sc_code_output.h"

#include <cstring>

#include "compiler/translate/sc_sample_inputs.h"

namespace zticd {

namespace {

// Both ends belong to the range: in(f, 0x1F00, 0x1F7F) holds for 0x1F7F and fails for 0x1F80.
bool in(uint32_t field, uint32_t low, uint32_t high) { return field >= low && field <= high; }
// Keeps bit 13, which lies above the 13-bit field of the encoded words; an opcode word with that
// bit set falls in none of the classes at the end of this namespace.
uint32_t fieldOf(uint32_t opcodeWord) { return opcodeWord & 0x3FFF; }

// The component is stored as 2c + 1 (1, 3, 5 or 7), so a recorded slot is nonzero there even for
// entry 0, component 0, and a zero component can mean "no slot". findSpecialInputs and
// scShiftOutputRegisters both test for that.
ScRegisterSlot slotOf(uint32_t entry, uint32_t component) {
  return {static_cast<uint8_t>(entry), static_cast<uint8_t>(2 * component + 1)};
}

// Gives null for a clear presence bit as well as for a null record, so one pointer test covers
// both cases.
const ScMapEntry* inputEntry(const ScCompileState* s, uint32_t e) {
  return (s->inputMap.header.presence >> e & 1) ? s->inputMap.entries[e] : nullptr;
}
const ScMapEntry* outputEntry(const ScCompileState* s, uint32_t e) {
  return (s->outputMap.header.presence >> e & 1) ? s->outputMap.entries[e] : nullptr;
}

// The first match in entry and component order keeps each of the five input slots. They are not
// cleared here, so a slot filled before the call also stays.
void findSpecialInputs(ScCompileState* s) {
  static constexpr uint32_t kUsages[5] = {24, 25, 29, 26, 35};
  ScSpecialRegisters& r = s->special;
  for (uint32_t e = 0; e < kScInputMapEntries; ++e) {
    const ScMapEntry* entry = inputEntry(s, e);
    if (!entry) continue;
    for (uint32_t c = 0; c < 4; ++c) {
      const ScMapComponent& m = entry->component[c];
      if (!(m.flags & kScComponentUsed)) continue;
      for (uint32_t u = 0; u < 5; ++u)
        if (m.usage == kUsages[u] && r.inputs[u].component == 0) r.inputs[u] = slotOf(e, c);
      // Usage 0 counts as the position input only for versions from 0xFFFF0000 up, the range of
      // pixel program version tokens.
      if (m.usage == 0 && s->version >= 0xFFFF0000u) {
        r.flags |= kScSpecialPositionInput;
        r.positionInputEntry = static_cast<uint8_t>(e);
      }
      // The usage index sits in the flags from bit 10 up and selects the element. A later
      // component with the same index replaces an earlier one, unlike the five slots above.
      if (m.usage == 32) r.systemValues[m.flags >> 10] = slotOf(e, c);
    }
  }
}

void findSpecialOutputs(ScCompileState* s) {
  // The order decides the index in the outputs array: usage 12 goes to outputs[1] and usage 34 to
  // outputs[2], and scShiftOutputRegisters reads them from there.
  static constexpr uint32_t kUsages[5] = {33, 12, 34, 22, 23};
  ScSpecialRegisters& r = s->special;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = outputEntry(s, e);
    if (!entry) continue;
    for (uint32_t c = 0; c < 4; ++c) {
      const ScMapComponent& m = entry->component[c];
      if (!(m.flags & kScComponentUsed)) continue;
      const uint8_t at = static_cast<uint8_t>(e);
      if (m.usage == 0) {
        r.flags |= kScSpecialPositionOutput;
        r.positionOutputEntry = at;
      } else if (m.usage == 4) {
        r.flags |= kScSpecialPointSize;
        r.pointSizeEntry = at;
      } else if (m.usage == 11) {
        r.flags |= kScSpecialFog;
        r.fogEntry = at;
      }
      if (m.usage == 33) r.flags |= kScSpecialOutput33;
      // No test for a filled slot here: when a usage occurs more than once, its last used
      // component is the one recorded.
      for (uint32_t u = 0; u < 5; ++u)
        if (m.usage == kUsages[u]) r.outputs[u] = slotOf(e, c);
    }
  }
}

// Either the usage or the index may be the wildcard: (5, 255) takes a component of usage 5 with
// any index, (255, 3) one of index 3 with any usage. The last line lets (30, 255) also match on
// the special bit, whatever the component's own usage. Unused components never match.
bool matches(const ScMapComponent& m, uint32_t usage, uint32_t index) {
  if (!(m.flags & kScComponentUsed)) return false;
  const uint32_t usageIndex = m.flags >> 10;
  if (m.usage == usage && (index == kScAnyUsage || usageIndex == index)) return true;
  if (usageIndex == index && (usage == kScAnyUsage || m.usage == usage)) return true;
  return usage == kScSpecialUsage && index == kScAnyUsage && (m.flags & kScComponentSpecial);
}

}  // namespace

int32_t scEmitCode(ScCompileState* s) {
  ScCompiledShader* out = s->result;
  // Without a result there is nowhere to put the code, and that counts as success.
  if (!out) return kScOk;
  const ScMachineInstr* first = s->functions && s->functionCount ? s->functions[0].firstMachine : nullptr;
  uint32_t count = 0;
  for (const ScMachineInstr* m = first; m; m = m->next) ++count;
  // 1.
  void* block = nullptr;
  // One word more than the program has, left zero by the memset. An empty program therefore still
  // gets a block of 8 bytes. On failure no field of the result has been written yet.
  if (scAllocMemory(count * 8 + 8, &block, s->options) != kScOk) return kScOutOfMemory;
  auto* code = static_cast<uint64_t*>(block);
  std::memset(code, 0, count * 8 + 8);
  // 2.
  uint32_t position = 0;
  for (const ScMachineInstr* m = first; m; m = m->next, ++position) {
    code[position] = m->encoded[0] | uint64_t{m->encoded[1]} << 32;
    // A negative endJump means there is none. The jump names an instruction address, while
    // endCodeIndex needs the word's position in the buffer, so the two are matched here during the
    // copy.
    if (s->encode.endJump >= 0 && m->address == static_cast<uint32_t>(s->encode.endJump))
      s->endCodeIndex = static_cast<int32_t>(position);
  }
  // 3.
  out->code = code;
  // The zero word at the end of the block is not counted.
  out->codeBytes = count * 8;
  // The result holds a pointer to the state, not a copy, so the state must stay in place for as
  // long as the result uses it.
  out->compileState = s;
  // Components become four-component registers after the multiplier is applied: 12 components with
  // a multiplier of 2 give 24 / 4 = 6.
  out->inputRegisterCount = s->inputMap.header.componentCount * uint32_t{s->inputMultiplier} / 4;
  out->outputRegisterCount = s->outputMap.header.roundedComponentCount / 4u;
  // Whole registers, rounded up to an even number: 20 components are 5 registers and give 6, 16
  // components are 4 and stay 4.
  out->tempRegisterCount = (s->tempComponents / 4u + 1) & ~1u;
  // What final assembly starts from: the word count, and the sampled units
  // as the units the program uses.
  s->compiledWords = count;
  // Merged by OR, so units already marked in the state stay marked.
  for (uint32_t i = 0; i < 4; ++i) s->unitsInUse[i] |= s->encode.usedUnits[i];
  return kScOk;
}

void scFindOutputRegisters(ScCompileState* s) {
  findSpecialInputs(s);
  findSpecialOutputs(s);
}

void scMarkFirstOutputEntry(ScCompileState* s) {
  if (s->kind == kScKindPixel || !(s->programFlags & kScProgramFirstOutputEntry)) return;
  ScMapEntry* entry = s->inputMap.entries[0];
  if (!entry) return;
  for (uint32_t c = 0; c < 4; ++c) {
    // Only the used bit is added; the usage index and the other flags of the component survive.
    entry->component[c].flags |= kScComponentUsed;
    entry->component[c].index0 = static_cast<int16_t>(c);
    entry->component[c].index1 = 0;
  }
  // The counts steer later readers: scSummarizeMapUsages stops after entry 0, and with a
  // multiplier of 1 scEmitCode reports 4 / 4 = 1 input register.
  s->inputMap.header.entryCount = 1;
  s->inputMap.header.componentCount = 4;
}

uint32_t scCheckPixelOutputs(const ScCompileState* s) {
  if (!s->options || !(s->options->flags & 0x1) || s->kind != kScKindPixel) return 0;
  if ((s->outputColourWords[0] | s->outputColourWords[1] | s->outputColourWords[2] | s->outputColourWords[3]) == 0)
    return 0;
  // Exactly one of the first nine output entries may carry a colour-like
  // output: a valid component other than depth (12) and usage 34, with a
  // usage index 0-7.
  uint32_t colourEntries = 0;
  for (uint32_t e = 0; e < 9; ++e) {
    const ScMapEntry* entry = outputEntry(s, e);
    if (!entry) continue;
    for (const ScMapComponent& m : entry->component) {
      // The break below counts an entry once, however many of its components qualify.
      if ((m.flags & kScComponentUsed) && m.usage != 12 && m.usage != 34 && (m.flags >> 10) <= 7) {
        ++colourEntries;
        break;
      }
    }
  }
  if (colourEntries != 1) return 0;
  if (s->programFlags & 0x406) return 0;
  // A program without temporaries is turned down too; 8 components are two full registers.
  if (s->tempComponents < 1 || s->tempComponents > 8) return 0;
  if (s->encode.sampleCount > 3) return 0;
  // Without a workspace there are no access counts to look at, and the test passes.
  if (s->workspace && (s->workspace->mapIndexAccesses || s->workspace->arrayIndexAccesses)) return 0;
  if (s->modeFlags & 0x300) return 0;
  return s->arrayOffset == 0 ? 1u : 0u;
}

// Walks at most 64 entries, since the presence mask has 64 bits and a longer shift would be
// undefined. The used flag is not consulted. A component of usage 5 and index 3 sets bit 3, so
// summary[1] gains 8.
void scSummarizeMapUsages(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint16_t* summary) {
  summary[0] = summary[1] = 0;
  for (uint32_t e = 0; e < header->entryCount && e < 64; ++e) {
    if (!(header->presence >> e & 1) || !entries[e]) continue;
    for (const ScMapComponent& c : entries[e]->component) {
      const uint32_t index = c.flags >> 10;
      if (c.usage == 10 && index < 2) summary[0] |= static_cast<uint16_t>(1u << index);
      if (c.usage == 5 && index < 16) summary[1] |= static_cast<uint16_t>(1u << index);
    }
  }
}

uint32_t scFindMapEntry(const ScRegisterMapHeader* header, ScMapEntry* const* entries, uint32_t* position,
                        uint32_t* component, uint32_t usage, uint32_t index) {
  uint32_t c = *component;
  // The starting component applies to the first entry only; each later entry begins at component
  // 0. After a hit the caller must raise the component before calling again, or the same place is
  // found. A component of 4 is fine: the inner loop is skipped and the search moves to the next
  // entry. Without a hit both in-out words keep their values.
  for (uint32_t e = *position; e < kScInputMapEntries; ++e, c = 0) {
    if (!(header->presence >> e & 1) || !entries[e]) continue;
    for (; c < 4; ++c) {
      if (!matches(entries[e]->component[c], usage, index)) continue;
      *position = e;
      *component = c;
      return 1;
    }
  }
  return 0;
}

uint32_t scFindInputRecord(const ScCompileState* s, uint32_t usage, uint32_t* position, uint32_t usageIndex) {
  if (!s->inputRecords) return 0;
  const auto* r = reinterpret_cast<const ScSampleInputRecord*>(s->inputRecords);
  // The stored count is capped at the table's maximum, so a larger count cannot lead the loop past
  // it.
  const uint32_t n = s->inputRecordCount < kScMaxSampleInputRecords ? s->inputRecordCount : kScMaxSampleInputRecords;
  const bool anyUsage = s->version >= 0xFFFF0400;
  for (uint32_t i = 0; i < n; ++i) {
    if (r[i].slot != usageIndex) continue;
    // The slot has to agree in every case; only the usage test can be waived. The first acceptable
    // record wins, so a marked record is taken ahead of an exact match that lies further on.
    if (r[i].usage != usage && !(r[i].flags & kScRecordVariantMark) && !anyUsage) continue;
    *position = i;
    return 1;
  }
  return 0;
}

int32_t scAddMapEntry(ScRegisterMapHeader* header, ScMapEntry** entries, const ScCompileOptions* options,
                      uint32_t entry) {
  // An entry of 64 or more is tested first, as the presence shift would be undefined for it, and
  // is reported as success with nothing added.
  if (entry >= 64 || (header->presence >> entry & 1) || entries[entry]) return kScOk;
  void* item = scTakeMapItem(options->registerMapPool);
  if (!item) return kScOutOfMemory;
  entries[entry] = static_cast<ScMapEntry*>(item);
  // Set only once the record is in place, so running out of memory leaves the map unchanged. The
  // header's entry and component counts are not updated here.
  header->presence |= uint64_t{1} << entry;
  return kScOk;
}

void scFreeCompileStateTables(ScCompileState* s, const ScCompileOptions* o) {
  if (s->workspace) return;  // a compile in progress: its tables lie in the workspace
  // The array holds copies of the pointers, so freeing through it leaves the state's own fields as
  // they were until the memset clears them.
  void* blocks[] = {s->encode.relocations, s->resourceTable,  s->constantGroups, s->constantBuffers,
                    s->swizzleSlots,       s->texCoordOutputs, s->inputRecords,   s->outputRecords,
                    s->outputComponentTable};
  for (void* b : blocks) scFreeMemory(&b, o);
  // Goes by the pointers and not by the presence bits, so a record whose bit is clear is returned
  // to the pool as well.
  for (ScMapEntry* e : s->inputMap.entries)
    if (e) scReturnMapItem(o->registerMapPool, e);
  for (ScMapEntry* e : s->outputMap.entries)
    if (e) scReturnMapItem(o->registerMapPool, e);
  std::memset(static_cast<void*>(s), 0, sizeof *s);
}

// Only searches and reserves nothing: until scMarkConstantUsed or scDefineConstant is called for
// the register, the next call gives the same answer.
int32_t scFindFreeConstant(const ScCompileState* s) {
  if (!s->constantGroups) return -1;
  for (uint32_t g = 0; g < kScConstantFileGroups; ++g) {
    const ScConstantGroup& group = s->constantGroups[g];
    for (uint32_t r = 0; r < 16; ++r) {
      // One component used or defined is enough to rule out the whole register. Group 1, r = 2
      // tests bits 8-11 and stands for register 18.
      const uint64_t bits = ((group.allocatedMask | group.definedMask) >> (r * 4)) & 0xF;
      if (bits) continue;
      const uint32_t reg = 16 * g + r;
      // Registers are tried in rising order, so once one above 63 is refused all that follow would
      // be too, and the search can end.
      if (reg > 63 && (s->modeFlags & kScModeVector) && (s->options->optionsC & 0x300)) return -1;
      return static_cast<int32_t>(reg);
    }
  }
  return -1;
}

void scMarkConstantUsed(uint32_t reg, ScCompileState* s) {
  if (!s->constantGroups || reg >= 16 * kScConstantFileGroups) return;
  // The constant must be 64 bits wide, as the shift reaches 60 for the last register of a group.
  // Register 18 sets bits 8-11 of group 1.
  s->constantGroups[reg / 16].allocatedMask |= 0xFull << (reg % 16 * 4);
}

int32_t scDefineConstant(ScCompileState* s, uint32_t reg, const uint32_t values[4]) {
  if (!s->constantGroups || reg >= 16 * kScWorkspaceConstantGroups) return kScInvalidArgument;
  ScConstantGroup& group = s->constantGroups[reg / 16];
  // The same number serves as bit position and as index of the first value: register 18 defines
  // bits 8-11 and fills values[8] to values[11]. Defining a register again overwrites its values.
  const uint32_t slot = reg % 16 * 4;
  group.definedMask |= 0xFull << slot;
  for (uint32_t c = 0; c < 4; ++c) group.values[slot + c] = values[c];
  return 0;
}

int32_t scIncrementUseCount(ScMachineInstr* instr) {
  if (!instr) return -1;
  return static_cast<int32_t>(++instr->useCount);
}

// Fields not assigned here, and the flags other than the relative one, keep what they held, so a
// fresh operand has to be cleared by the caller first.
void scInitOperand(ScOperand* operand, uint32_t modifier, uint32_t registerType, uint32_t firstIndex,
                   uint32_t registerNumber, const uint32_t selectors[4]) {
  operand->modifier = modifier;
  operand->registerType = registerType;
  operand->firstIndex = firstIndex;
  operand->registerNumber = registerNumber;
  std::memcpy(operand->selector, selectors, sizeof operand->selector);
  operand->flags &= ~kScOperandRelative;
  operand->relativeKind = 0;
}

// The word 0x8243503D has field 0x103D and is in the class; 0x82429042 has field 0x1042 and is
// just outside.
uint32_t scIsTextureOrInterpOp(uint32_t word) {
  const uint32_t f = fieldOf(word);
  return in(f, 0x1F00, 0x1F7F) || f == 0x1034 || f == 0x1039 || f == 0x103A || in(f, 0x103D, 0x1041);
}
uint32_t scIsTextureUnitOp(uint32_t word) { return scIsTextureOrInterpOp(word) || in(fieldOf(word), 0x1FA0, 0x1FC0); }
// Differs from scIsTextureOrInterpOp at both ends of the 0x103x group: it takes in 0x103B and
// leaves out 0x103D-0x1041.
uint32_t scIsTextureClassOp(uint32_t word) {
  const uint32_t f = fieldOf(word);
  return in(f, 0x1F00, 0x1F7F) || f == 0x1034 || in(f, 0x1039, 0x103B);
}
uint32_t scIsOpField1039or103A(uint32_t word) {
  const uint32_t f = fieldOf(word);
  return f == 0x1039 || f == 0x103A;
}

}  // namespace zticd
