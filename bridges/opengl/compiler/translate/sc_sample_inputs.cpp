// Pixel sample input records: the qualification of a sample, the building
// and merging of its record, the keeping of the used records at the end of
// a compile; and the coordinate-layout tables with their lookups.
#include "compiler/translate/sc_sample_inputs.h"

#include <cstring>

#include "compiler/input/sc_check.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/driver/stub_compiler_passes.h"

namespace zticd {

// The three tables share one indexing: the row is the operand class from scSampleOperandClass, the
// column the texture kind from scSampleTextureKind. An entry below 16 is a component number; a
// larger one has the component in its low four bits and a register mask in bits 4-7.
const uint8_t kScLayerSlots[5][12] = {
    {255, 255, 1, 255, 2, 2, 255, 255, 255, 255, 3, 32},
    {255, 255, 1, 255, 2, 2, 255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 2, 2, 255, 255, 255, 255, 255, 255},
    {255, 255, 1, 255, 2, 32, 255, 255, 255, 255, 32, 32},
    {255, 255, 1, 255, 2, 2, 255, 255, 255, 255, 34, 34},
};
// Also read directly by the packed sample emitter, which chooses its own row for fetches.
const uint8_t kScExtraOperandSlots[5][12] = {
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {255, 1, 2, 2, 3, 3, 3, 3, 255, 255, 255, 255},
    {255, 255, 255, 2, 3, 3, 255, 255, 255, 255, 255, 255},
    {255, 1, 2, 2, 3, 33, 3, 32, 3, 32, 33, 33},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
};
// scRemapSampleComponents consults these entries only when f is 1.
const uint8_t kScDivisorSlots[5][12] = {
    {255, 3, 3, 3, 3, 3, 3, 3, 255, 255, 255, 35},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {255, 3, 3, 3, 255, 51, 255, 51, 255, 35, 255, 35},
    {255, 3, 3, 3, 3, 3, 3, 3, 255, 255, 255, 35},
};

namespace {

constexpr uint32_t kTexCoordUsage = 5;
constexpr uint32_t kColorUsage = 10;
constexpr uint32_t kRectangleKind = 5;
constexpr uint32_t kCubeArrayDimension = 10;
constexpr uint32_t kResourceType = 3;
// Usage values are looked at only for components with this flag.
constexpr uint32_t kDeclared = 0x10;

uint32_t kindOf(uint32_t version) { return version >> 16; }
uint32_t majorOf(uint32_t version) { return version >> 8 & 0xFF; }
bool model4(const ScCompileState* s) { return majorOf(s->version) >= 4; }
uint32_t dimensionOf(const ScCompileState* s, uint32_t r) {
  return s->resourceTable && r < kScResourceEntries ? s->resourceTable[r].words[0] & 0xF : 0;
}
// A sampler number of 16 or more reads as kind 0.
uint32_t samplerKind(const ScCompileState* s, uint32_t sampler) { return sampler < 16 ? s->samplerTypes[sampler] : 0; }
// Leaves the selectors out; callers that need a certain component test it themselves.
bool sameRegister(const ScOperand& a, const ScOperand& b) {
  return a.registerNumber == b.registerNumber && a.registerType == b.registerType;
}
// The input-map entry source 0 reads: below ps_3_0 entries 0 and 1 are the colours.
uint32_t coordinateEntry(const ScCompileState* s, const ScOperand& source) {
  // For example texture register 1 is entry 3 below ps_3_0 and entry 1 from there on.
  return s->version < 0xFFFF0300 ? source.registerNumber + 2 : source.registerNumber;
}
const ScMapEntry* mapEntry(const ScCompileState* s, uint32_t entry) {
  return entry < kScInputMapEntries ? s->inputMap.entries[entry] : nullptr;
}
// The highest set bit of 5-7 decides: 0x21 and 0x33 both give 2 registers, and an entry with none
// of these bits gives 1.
uint32_t regsOf(uint8_t b) {
  if (b & 0x80) return 4;
  if (b & 0x40) return 3;
  if (b & 0x20) return 2;
  return 1;
}

// Model 4, source 0 below register 32: every declared component of its entry
// carries one usage, not 0 or 54.
bool model4UsagesAgree(const ScCompileState* s, const ScOperand& source) {
  const ScMapEntry* e = mapEntry(s, source.registerNumber);
  // An input without a map entry raises no objection.
  if (!e) return true;
  // All ones means no declared component has been met yet.
  uint32_t seen = 0xFFFFFFFF;
  for (const ScMapComponent& c : e->component) {
    if (!(c.flags & kDeclared)) continue;
    if (c.usage == 0 || c.usage == 54) return false;
    if (seen != 0xFFFFFFFF && seen != c.usage) return false;
    seen = c.usage;
  }
  return true;
}

}  // namespace

// The kind sits above the model number in the version word, so each kind needs its own upper
// limit. Kinds other than pixel and vertex never qualify.
bool scIsD3D9SampleModel(const ScCompileState* s) {
  const uint32_t kind = kindOf(s->version);
  if (kind == kScKindPixel) return s->version <= 0xFFFF0300;
  if (kind == kScKindVertex) return s->version <= 0xFFFE0300;
  return false;
}

// A pure test that changes nothing. The sample emitter asks it before rewriting the coordinates
// and calls scBuildSampleInputRecord only on a 1.
uint32_t scCanSpecialiseSample(const ScInstr* instr) {
  const ScCompileState* s = instr->owner;
  const ScOperand* op = instr->operands;
  const uint32_t word = instr->opcodeId;
  const bool marked = instr->instrFlags & kScInstrVariantMark;
  // Comes before everything else, so it also overrules the variant mark.
  if (instr->instrFlags & kScInstrNoSpecialise) return 0;
  if (op[1].registerType == kResourceType && dimensionOf(s, op[1].registerNumber) == kCubeArrayDimension) return 0;
  if (word == kScWordGather || word == kScWordLodQuery || word == kScWordSampleGradient ||
      word == kScWordSampleCompareZero || word == kScWordFetch)
    return 0;
  if (s->workspace->flags & kScWsMultisample) return 0;
  // Without a state variant scCompactInputRecords drops the records anyway.
  if (!s->options || s->options->stateVariant == 0) return 0;
  for (uint32_t k = 1; k <= 2; ++k)
    if (op[k].registerType == kScRegSampler && samplerKind(s, op[k].registerNumber) == kRectangleKind) return 0;
  if (kindOf(s->version) != kScKindPixel) return 0;
  const bool m4 = model4(s);
  // A record describes a single input register, so the reference has to come from the w of the
  // coordinates' own register. The model-4 bias has the same rule, while a model-4 level may use
  // any component of that register.
  if (word == kScWordSampleCompare && !(sameRegister(op[3], op[0]) && op[3].selector[0] == 3)) return 0;
  if (m4 && word == kScWordSampleBias && !(sameRegister(op[3], op[0]) && op[3].selector[0] == 3)) return 0;
  if (m4 && word == kScWordSampleLevel && !sameRegister(op[3], op[0])) return 0;
  // The limit guarantees that the index the next record is written at lies within the record
  // array.
  if ((s->programFlags & kScProgramNoSampleRecords) || s->inputRecordCount >= kScMaxSampleInputRecords) return 0;
  const uint32_t type = op[0].registerType;
  // The coordinates must come straight from an input. A marked instruction is exempt, as its
  // record takes slot and map entry from the variant index instead.
  if (!marked && (type == kScRegTemp || type == kScRegConst || (type == kScRegAddress && s->version < 0xFFFF0104)))
    return 0;
  if (s->version == 0xFFFF0300 && type == kScRegInput) {
    const ScMapEntry* e = mapEntry(s, op[0].registerNumber);
    if (!e) return 0;
    const ScMapComponent& c = e->component[0];
    // For ps_3_0 the first component of the input stands for the whole entry; it must be declared
    // as a texture coordinate or a colour.
    if (!(c.flags & kDeclared) || (c.usage != kTexCoordUsage && c.usage != kColorUsage)) return 0;
  }
  if (m4 && op[0].registerNumber < 32 && !model4UsagesAgree(s, op[0])) return 0;
  return 1;
}

// Writes at index inputRecordCount without raising the count. Until the emitter has written the
// sample and either merged or counted the record, it is provisional, and the next build may reuse
// the place.
uint32_t scBuildSampleInputRecord(ScInstr* instr, uint32_t count, ScMachineInstr* firstInstr) {
  ScCompileState* s = instr->owner;
  ScWorkspace* ws = s->workspace;
  const uint32_t i = s->inputRecordCount;
  ScSampleInputRecord* rec = &scSampleInputRecords(s)[i];
  ScInputSampleList* list = &ws->sampleLists[i];
  ScOperand* op = instr->operands;
  const uint32_t word = instr->opcodeId;
  const bool m4 = model4(s);
  const bool marked = instr->instrFlags & kScInstrVariantMark;
  // 1. The comparison forms read the reference through source 0's w.
  if (word == kScWordSampleCompare || word == kScWordSampleCompareZero || (m4 && word == kScWordSampleBias))
    op[0].selector[3] = op[3].selector[0] == 2 ? 2 : 3;
  // The selector adjusted just above belongs to instr itself, so it is seen by the copies taken
  // below and by the emitter when it decides whether the coordinates are in plain order.
  std::memset(rec, 0, sizeof *rec);
  // 2. The input the coordinates come from.
  uint32_t componentFlags = 0;
  if (s->version >= 0xFFFF0300) {
    uint32_t lowest = 3;
    // The lowest component read represents the input, so coordinates taken from z and y use
    // component y. Only the first count selectors are considered.
    for (uint32_t k = 0; k < count && k < 4; ++k)
      if ((op[0].selector[k] & 3) < lowest) lowest = op[0].selector[k] & 3;
    const ScMapEntry* e = mapEntry(s, coordinateEntry(s, op[0]));
    if (e) {
      componentFlags = e->component[lowest].flags;
      rec->usage = e->component[lowest].usage;
    }
    // The slot is held in bits 10-15 of the component flags. Without a map entry both slot and
    // usage stay 0.
    rec->slot = componentFlags >> 10 & 0x3F;
  } else {
    rec->slot = op[0].registerNumber;
    rec->usage = kTexCoordUsage;
  }
  // Unlike slot, which below ps_3_0 is the bare register number, this includes the offset for the
  // two colour entries.
  rec->mapEntry = coordinateEntry(s, op[0]);
  // 3.
  rec->sampleWord = !m4 && word == kScWordSample ? kScWordSampleCompare : word;
  // sampleWord, set just above, records a plain sample below model 4 under the comparison word, in
  // step with the opcode the emitter writes for it.
  list->instr = *instr;
  rec->texture = op[1].registerNumber;
  rec->sampler = op[2].registerNumber;
  rec->coordinateCount = count;
  // Record numbers start at 32, so the record at index 3 is number 35. Compaction copies the
  // number unchanged.
  rec->recordNumber = i + 32;
  for (uint32_t k = 0; k < 4; ++k) rec->selectors[k] = op[0].selector[k];
  // The level may come from any component of the coordinate register, so its selector takes the
  // fourth place.
  if (m4 && word == kScWordSampleLevel) rec->selectors[3] = op[3].selector[0];
  list->count = 1;
  list->first[0] = firstInstr;
  // The sample instruction does not exist yet; the emitter fills this in before it tries to merge.
  list->sample[0] = nullptr;
  // 4.
  uint32_t flags = 0;
  if (s->version < 0xFFFF0300 || (componentFlags & 0x100)) flags |= 0x2;
  if (instr->opcodeControls == 1) flags |= 0x4;
  if (componentFlags & 0x40) flags |= 0x8;
  if (instr->result[0].modifiers & 0x10) flags |= 0x40;
  if (marked) flags |= 0x80;
  if (componentFlags & 0x200) flags |= 0x200;
  // Meaningful only together with flag 0x80, which the compaction checks before using it.
  rec->variantIndex = instr->work2[0];
  const uint32_t offsets = instr->result[0].texelOffsets;
  // Splits the packed offsets into raw four-bit values: 0x0F1 becomes 1, 15, 0.
  for (uint32_t k = 0; k < 3; ++k) rec->texelOffsets[k] = offsets >> (4 * k) & 0xF;
  // 5. Coordinates the state variant replaced: the variant's output record
  // names the input record.
  if (marked) {
    // Variant index 2, for example, gives slot 14 and map entry 17, replacing what was read from
    // source 0.
    const uint32_t k = instr->work2[0];
    rec->slot = k + 12;
    rec->mapEntry = k + 15;
    flags |= 0x2;
    if (k < kScWorkspaceOutputRecords && s->outputRecords) {
      uint32_t* out = reinterpret_cast<uint32_t*>(s->outputRecords + k * kScOutputRecordBytes);
      // Word 0 marks the output record as in use and word 2 holds the index of its input record.
      // scCompactInputRecords reads the first and renumbers the second.
      out[0] = 1;
      out[2] = i;
    }
    if (k + 15 < kScInputMapEntries && s->inputMap.entries[k + 15])
      s->inputMap.entries[k + 15]->component[0].flags |= 0x120;
  }
  rec->flags = flags;
  return i;
}

// Looks for an earlier record that describes the same input and sample and adds this sample to its
// list. Returns 1 when that worked, and the caller then leaves the new record uncounted.
uint32_t scMergeInputRecord(ScCompileState* s, const ScSampleInputRecord* rec, const ScInputSampleList* list) {
  // A marked record is bound to its own output record, so it neither merges nor, by the test in
  // the loop, takes in others.
  if (rec->flags & 0x80) return 0;
  ScSampleInputRecord* records = scSampleInputRecords(s);
  // rec must point into the state's record array, since its index comes from the pointer
  // difference. Only records before it are compared.
  const uint32_t n = static_cast<uint32_t>(rec - records);
  for (uint32_t j = 0; j < n && j < s->inputRecordCount; ++j) {
    const ScSampleInputRecord& e = records[j];
    if (e.flags & 0x80) continue;
    // Compares bits 0x2, 0x4, 0x8 and 0x40. Records that differ only in other bits, such as 0x200,
    // can still merge.
    if ((e.flags & 0x4E) != (rec->flags & 0x4E)) continue;
    // Covers seven consecutive 32-bit words from sampleWord on, so the order of the fields in
    // ScSampleInputRecord decides what has to match.
    if (std::memcmp(&e.sampleWord, &rec->sampleWord, 7 * 4) != 0) continue;
    if (std::memcmp(e.selectors, rec->selectors, sizeof e.selectors) != 0) continue;
    if (std::memcmp(e.texelOffsets, rec->texelOffsets, sizeof e.texelOffsets) != 0) continue;
    ScInputSampleList& into = s->workspace->sampleLists[j];
    // A full list does not end the search; a later equal record may still have room, and failing
    // that the new record stands alone.
    if (into.count >= kScSamplesPerInputRecord) continue;
    into.first[into.count] = list->first[0];
    into.sample[into.count] = list->sample[0];
    ++into.count;
    return 1;
  }
  return 0;
}

// Replaces the records by tightly packed copies of the used ones. The state's pointers and counts
// change only after both allocations have succeeded, so a failure leaves them as they were.
int32_t scCompactInputRecords(ScCompileState* s) {
  const ScCompileOptions* o = s->options;
  if (o->stateVariant == 0) {
    s->inputRecords = s->outputRecords = nullptr;
    s->inputRecordCount = 0;
    s->outputRecordCount = 0;
    return kScOk;
  }
  ScSampleInputRecord* records = scSampleInputRecords(s);
  uint32_t used = 0;
  for (uint32_t i = 0; i < s->inputRecordCount; ++i) {
    // Flag 0x1 marks a record as used. It is not set when the record is built, so it has to be in
    // place before this runs.
    if (!(records[i].flags & 0x1)) continue;
    // Writes the input record's new index into its companion while that still has its old place;
    // the copy made further down carries it along.
    if ((records[i].flags & 0x80) && records[i].variantIndex < kScWorkspaceOutputRecords && s->outputRecords)
      reinterpret_cast<uint32_t*>(s->outputRecords + records[i].variantIndex * kScOutputRecordBytes)[2] = used;
    ++used;
  }
  // The used companions, each owner renumbered to its companion's new place.
  uint32_t companions = 0;
  uint32_t newIndex[kScWorkspaceOutputRecords];
  for (uint32_t k = 0; s->outputRecords && k < kScWorkspaceOutputRecords; ++k) {
    const uint32_t first = *reinterpret_cast<const uint32_t*>(s->outputRecords + k * kScOutputRecordBytes);
    // Used companions are numbered in order and the rest get all ones. In-use words of 1, 0, 1
    // produce indices 0, none, 1.
    newIndex[k] = first ? companions++ : 0xFFFFFFFF;
  }
  void* outBlock = nullptr;
  if (companions) {
    if (scAllocMemory(companions * kScOutputRecordBytes, &outBlock, o) != kScOk) return kScOutOfMemory;
    uint8_t* to = static_cast<uint8_t*>(outBlock);
    for (uint32_t k = 0; k < kScWorkspaceOutputRecords; ++k)
      if (newIndex[k] != 0xFFFFFFFF)
        std::memcpy(to + newIndex[k] * kScOutputRecordBytes, s->outputRecords + k * kScOutputRecordBytes,
                    kScOutputRecordBytes);
  }
  void* inBlock = nullptr;
  if (used) {
    if (scAllocMemory(used * sizeof(ScSampleInputRecord), &inBlock, o) != kScOk) {
      // The companion block is not yet owned by the state, so it has to be released here.
      scFreeMemory(&outBlock, o);
      return kScOutOfMemory;
    }
    ScSampleInputRecord* to = static_cast<ScSampleInputRecord*>(inBlock);
    uint32_t n = 0;
    for (uint32_t i = 0; i < s->inputRecordCount; ++i) {
      if (!(records[i].flags & 0x1)) continue;
      to[n] = records[i];
      if ((to[n].flags & 0x80) && to[n].variantIndex < kScWorkspaceOutputRecords &&
          newIndex[to[n].variantIndex] != 0xFFFFFFFF)
        to[n].variantIndex = newIndex[to[n].variantIndex];
      ++n;
    }
  }
  s->inputRecords = static_cast<uint8_t*>(inBlock);
  s->inputRecordCount = static_cast<uint8_t>(used);
  s->outputRecords = static_cast<uint8_t*>(outBlock);
  s->outputRecordCount = static_cast<uint16_t>(companions);
  return kScOk;
}

// ---- coordinate layout ----

uint32_t scSampleOperandClass(uint32_t word, const ScCompileState* s) {
  // The classes are the rows of the slot tables. Only a fetch looks at the state, to tell a
  // multisample fetch (2) from a plain one (1).
  switch (word) {
    case kScWordFetch:
      return s->workspace && (s->workspace->flags & kScWsMultisample) ? 2 : 1;
    case kScWordSampleBias:
    case kScWordSampleLevel:
    case kScWordSampleCompare:
    case kScWordSampleCompareZero:
      return 3;
    case kScWordSampleGradient:
      return 4;
    default:
      return 0;
  }
}

uint32_t scSampleTextureKind(const ScCompileState* s, uint32_t r, uint32_t sampler, uint32_t f) {
  // Only the low bit of f counts. It selects the second column of the kinds that come in pairs:
  // dimension 5 gives 6 or 7, while dimension 2 gives 1 either way.
  f &= 1;
  if (scIsD3D9SampleModel(s)) {
    switch (samplerKind(s, sampler)) {
      case 3:
        return 8 + f;
      case 4:
        return 6 + f;
      default:
        return 3;
    }
  }
  switch (dimensionOf(s, r)) {
    case 2:
      return 1;
    case 3:
    case 4:
      return 3;
    case 5:
      return 6 + f;
    case 6:
      return 8 + f;
    case 7:
      return 2;
    case 8:
    case 9:
      return 4 + f;
    case 10:
      return 10 + f;
    default:
      return 0;
  }
}

// The arguments come in a different order here than in scSampleTextureKind, with f first and r
// last; the two lookups below share this order.
uint8_t scSampleComponentClass(uint32_t f, uint32_t sampler, const ScCompileState* s, uint32_t word, uint32_t r) {
  return kScLayerSlots[scSampleOperandClass(word, s)][scSampleTextureKind(s, r, sampler, f)];
}
uint8_t scSampleExtraOperandSlot(uint32_t f, uint32_t sampler, const ScCompileState* s, uint32_t word, uint32_t r) {
  return kScExtraOperandSlots[scSampleOperandClass(word, s)][scSampleTextureKind(s, r, sampler, f)];
}
uint8_t scSampleDivisorSlot(uint32_t f, uint32_t sampler, const ScCompileState* s, uint32_t word, uint32_t r) {
  return kScDivisorSlots[scSampleOperandClass(word, s)][scSampleTextureKind(s, r, sampler, f)];
}

uint32_t scRemapSampleComponents(const ScCompileState* s, uint32_t word, uint32_t r, uint32_t sampler, uint32_t f) {
  const uint8_t layer = scSampleComponentClass(f, sampler, s, word, r);
  const uint8_t extra = scSampleExtraOperandSlot(f, sampler, s, word, r);
  // Starts from one register, and a layer entry counts only if one of bits 5-7 is set. The largest
  // need wins: a bias on dimension 8 with f = 1 finds 32, 33 and 51, each needing 2, so the result
  // is 2.
  uint32_t n = layer != kScSlotNone && (layer & 0xE0) ? regsOf(layer) : 1;
  if (extra != kScSlotNone && regsOf(extra) > n) n = regsOf(extra);
  if (f == 1) {
    const uint8_t divisor = scSampleDivisorSlot(f, sampler, s, word, r);
    if (divisor != kScSlotNone && regsOf(divisor) > n) n = regsOf(divisor);
  }
  return n;
}

// Tells which component of coordinate register k holds the value, if any. A plain entry belongs to
// register 0 only. Entry 0x33 gives component 3 for registers 0 and 1, entry 0x21 gives component
// 1 for register 1 alone.
uint8_t scComponentSelectFromMask(uint32_t k, uint8_t b) {
  if (b == kScSlotNone) return kScSlotNone;
  if (b < 16) return k == 0 ? b : kScSlotNone;
  return k < 4 && (b >> (4 + k) & 1) ? b & 0xF : kScSlotNone;
}

// Entry 0x21 gives 1. A result of 0 can mean bit 4 or no mask bit at all, so the caller has to
// know that the entry carries a mask.
uint32_t scFirstMaskBit(uint8_t b) {
  for (uint32_t k = 0; k < 4; ++k)
    if (b >> (4 + k) & 1) return k;
  return 0;
}

// Steps through the mask upwards from *k. For 0x33 and *k = 0 it sets *k to 1 and returns 1; the
// next call returns 0 and leaves *k alone.
uint32_t scNextMaskBit(uint8_t b, uint32_t* k) {
  for (uint32_t j = *k + 1; j < 4; ++j)
    if (b >> (4 + j) & 1) {
      *k = j;
      return 1;
    }
  return 0;
}

uint32_t scSampleKindFixup(uint32_t sampler, uint32_t word, uint32_t r, const ScCompileState* s,
                           uint32_t componentSet) {
  if (word != kScWordSampleCompare && word != kScWordSampleCompareZero) return word;
  const uint32_t kind = scSampleTextureKind(s, r, sampler, 0);
  // For these kinds a comparison whose component set lacks w turns into a plain sample; for the
  // others the word stays. With f fixed at 0, of each pair only the even kind can occur.
  if ((kind == 4 || kind == 6 || kind == 8) && !(componentSet & 0x8)) return kScWordSample;
  return word;
}

}  // namespace zticd
