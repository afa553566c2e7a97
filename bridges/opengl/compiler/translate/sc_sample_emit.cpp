// The texture-sample emitter (see sc_sample_emit.h).
#include "compiler/translate/sc_sample_emit.h"

#include "compiler/input/sc_check.h"
#include "compiler/translate/sc_emit.h"
#include "compiler/ir/sc_ir_lists.h"
#include "compiler/ir/sc_memory.h"
#include "compiler/translate/sc_operand_helpers.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/translate/sc_translate.h"

namespace zticd {

namespace {

// Matched against options->chipType. On a match a plain 2D or rectangle sample below model 4 takes
// three coordinates, and the extra operand moves into the copy's w even below model 4.
constexpr uint32_t kChipPacked = 0x40000;
constexpr uint32_t kResourceType = 3;
constexpr uint32_t kImmediateType = 37;
// The options->programOrigin value on which scEmitSample hands the whole job to
// scEmitSamplePacked.
constexpr uint32_t kProgramOriginPacked = 14;
constexpr uint32_t kXYZW = 0xF;

bool vectorForm(const ScInstr* i) { return i->instrFlags & kScInstrVectorForm; }
// The version word keeps the shader kind in its upper half and the major model in bits 8-15, so
// 0xFFFF0300 gives 3 and fails while 0xFFFF0400 gives 4 and passes.
bool model4(const ScCompileState* s) { return (s->version >> 8 & 0xFF) >= 4; }
// Yields 0 when there is no resource table or r lies beyond it, and the count tables then answer
// with four coordinates. Only the low four bits count, so the 0x4000 mark set in the same word
// does not disturb it.
uint32_t dimensionOf(const ScCompileState* s, uint32_t r) {
  return s->resourceTable && r < kScResourceEntries ? s->resourceTable[r].words[0] & 0xF : 0;
}
// The sets hold resources 0-127; a resource beyond them (128, the last
// table entry) has no bit and is not marked.
void setBit(uint32_t set[4], uint32_t bit) {
  if (bit < 128) set[bit >> 5] |= 1u << (bit & 31);
}
void clearBit(uint32_t set[4], uint32_t bit) {
  if (bit < 128) set[bit >> 5] &= ~(1u << (bit & 31));
}

ScOperand tempOperand(uint32_t t, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  ScOperand o{};
  o.registerType = kScRegTemp;
  o.registerNumber = t;
  o.selector[0] = x;
  o.selector[1] = y;
  o.selector[2] = z;
  o.selector[3] = w;
  return o;
}
// The selector is taken as it stands, not looked up through the source's own swizzle. To replicate
// the w the source reads, callers pass source.selector[3] and not 3.
ScOperand replicate(const ScOperand& source, uint32_t selector) {
  ScOperand o = source;
  for (uint32_t& s : o.selector) s = selector;
  return o;
}
// Looks at the selectors only. The sample emitters test for a constant register separately, since
// that needs a copy even in plain xyzw order.
bool identity(const ScOperand& o) {
  for (uint32_t k = 0; k < 4; ++k)
    if (o.selector[k] != k) return false;
  return true;
}

// MOV (type, number).mask = source, through the arithmetic lowering.
uint32_t move(ScCompileOptions* options, const ScInstr* instr, uint32_t type, uint32_t number, uint32_t mask,
              const ScOperand& source, ScMachineInstr** cursor) {
  ScInstr m = scStepInstr(instr, type, number, mask, kScHasResult | kScHasSource0);
  m.operands[0] = source;
  return scLowerMov(options, &m, cursor);
}
// The destination is always a temporary. The masking of the multisample index builds its own step
// instead, because its destination takes the register type of the coordinates.
uint32_t binary(const ScInstr* instr, uint32_t word, uint32_t t, uint32_t mask, const ScOperand& a, const ScOperand& b,
                ScMachineInstr** cursor) {
  ScInstr m = scStepInstr(instr, kScRegTemp, t, mask, 0x19);
  m.operands[0] = a;
  m.operands[1] = b;
  return scEmitBinary(&m, word, cursor);
}
// Moves the cursor on from the finished instruction, so code that still needs that instruction
// takes *cursor into a local before calling this.
bool advance(ScCompileState* s, ScMachineInstr** cursor) { return scInsertMachineInstr(s, nullptr, cursor, 0) == kScOk; }

// Step 3: the sampler slot of a resource sampled through a model-4 sampler.
void pairSampler(ScCompileState* s, uint32_t word, uint32_t r, uint32_t sampler) {
  // The sampler's slot byte is a small state machine: 255 means not yet paired, 254 means no
  // single level-only resource, and another value is the one resource sampled through it at
  // explicit levels. No branch leaves 254. Example: a level sample of resource 5 stores 5 and sets
  // its level-only bit; a later level sample of resource 7 through the same sampler clears both
  // bits and stores 254.
  if (sampler >= 16) return;
  uint8_t& b = s->samplers[sampler].slot;
  uint32_t* levelOnly = s->samplerSets[kScSetLevelOnlyResources];
  if (word == kScWordSampleLevel) {
    if (b == 255) {
      setBit(levelOnly, r);
      b = static_cast<uint8_t>(r);
    } else if (b == 254) {
      clearBit(levelOnly, r);
    } else if (b != r) {
      // The slot still names the earlier resource here, so its bit has to be cleared before 254
      // overwrites the number.
      clearBit(levelOnly, b);
      clearBit(levelOnly, r);
      b = 254;
    }
    return;
  }
  if (b == 255) {
    b = 254;
  } else if (b == 254) {
    clearBit(levelOnly, r);
  } else {
    // A sample without an explicit level ends the level-only state of the resource remembered in
    // the slot as well as of r, and again the old number is used before it is replaced.
    if (b != r) clearBit(levelOnly, b);
    clearBit(levelOnly, r);
    b = 254;
  }
}

// 3D and cube-array resources are noted in the program flags and sets.
void markDimension(ScCompileState* s, uint32_t word, uint32_t r, uint32_t d) {
  if (d == 5) {
    s->programFlags |= kScProgramUses3D;
    setBit(s->samplerSets[kScSet3DResources], r);
    if (word == kScWordFetch) s->programFlags |= kScProgramFetches3D;
  }
  if (d == 10) {
    s->programFlags |= kScProgramUsesCubeArray;
    setBit(s->samplerSets[kScSetCubeArrayResources], r);
  }
}

// n and mask may disagree on purpose: n is the span up to the highest component, mask names the
// components read. A 2D sample with a bias has n = 4 and mask 0xB, z being skipped.
struct Count {
  uint32_t n, mask;
  bool cubeArray;
};

// Step 5: coordinate count and component mask.
// Coordinate components by the sampler kind (models 1-3; 0 marks the 2D and
// rectangle kinds, which take 3 for a comparison, or for a plain sample on
// chip type 0x40000, else 2) and by the resource dimension (model 4).
constexpr uint8_t kCountByKind[6] = {4, 1, 0, 3, 3, 0};
constexpr uint8_t kCountByDimension[12] = {4, 1, 1, 2, 4, 3, 3, 2, 3, 4, 4, 2};
constexpr uint8_t kPackedCountByKind[6] = {4, 4, 0, 3, 3, 0};
constexpr uint8_t kPackedCountByDimension[12] = {4, 1, 1, 2, 2, 3, 3, 2, 3, 3, 4, 4};

// The texture's own coordinate count, and the marks of 3D and cube-array resources.
Count textureCount(ScCompileState* s, uint32_t word, uint32_t r, uint32_t sampler, const uint8_t byKind[6],
                   const uint8_t byDimension[12]) {
  // Four components is the fallback for a sampler kind or dimension outside its table.
  Count c{4, kXYZW, false};
  if (scIsD3D9SampleModel(s)) {
    // A sampler number of 16 or more has no declared kind and is treated as kind 0.
    const uint32_t kind = sampler < 16 ? s->samplerTypes[sampler] : 0;
    c.n = kind < 6 ? byKind[kind] : 4;
    if (c.n == 0)
      c.n = word == kScWordSampleCompare || (word == kScWordSample && s->options->chipType == kChipPacked) ? 3 : 2;
  } else {
    const uint32_t d = dimensionOf(s, r);
    c.n = d < 12 ? byDimension[d] : 4;
    c.cubeArray = d == 10;
    // The program flags and resource sets for 3D and cube arrays are a side effect of deriving the
    // count, on the resource-dimension branch only.
    markDimension(s, word, r, d);
  }
  // Gives the n lowest bits, for instance n = 3 makes 0x7. Callers add w afterwards where an extra
  // operand or a divisor sits there.
  c.mask = (1u << c.n) - 1;
  return c;
}

Count deriveCount(ScCompileState* s, const ScInstr* instr, uint32_t r, uint32_t sampler) {
  const uint32_t word = instr->opcodeId;
  const bool d3d9 = scIsD3D9SampleModel(s);
  Count c = textureCount(s, word, r, sampler, kCountByKind, kCountByDimension);
  // Up to model 3 an explicit level arrives in the coordinates' own w, so the whole register is
  // read whatever the texture's dimension.
  if (d3d9 && word == kScWordSampleLevel) {
    c.mask = kXYZW;
    c.n = 4;
  } else if (word == kScWordSampleBias || word == kScWordSampleLevel || word == kScWordFetch ||
             word == kScWordSampleCompare || word == kScWordSampleCompareZero || word == kScWordGather ||
             instr->opcodeControls == 1) {
    // w is added without filling the gap below it: a 2D texture goes from mask 0x3 to 0xB, while n
    // becomes 4 because the span now reaches w. A projected sample comes this way too, with its
    // divisor in w.
    c.mask |= 0x8;
    c.n = 4;
  }
  return c;
}

// A model-4 resource operand has another register type and so never matches. The bound of 16 keeps
// the lookup inside samplerTypes.
bool rectangleSampler(const ScCompileState* s, const ScOperand& o) {
  return o.registerType == kScRegSampler && o.registerNumber < 16 && s->samplerTypes[o.registerNumber] == 5;
}

// Rectangle coordinates: t.xy = coordinates * c[248 + r], z and w copied
// along; the sample then reads t (a comparison its reference in t.z).
void scaleRectangle(ScCompileOptions* options, ScInstr* instr, uint32_t r, uint32_t t, ScMachineInstr** cursor) {
  ScOperand scale{};
  scale.registerType = kScRegConst;
  scale.registerNumber = kScRectangleScaleConstant + r;
  for (uint32_t k = 0; k < 4; ++k) scale.selector[k] = k;
  ScOperand* op = instr->operands;
  // Taken by value, because both steps below read the unscaled source and op[0] is redirected to t
  // at the end. For resource 3 the scale constant is c[251].
  const ScOperand coords = op[0];
  binary(instr, kScWordMul, t, 0x3, coords, scale, cursor);
  move(options, instr, kScRegTemp, t, 0xC, coords, cursor);
  op[0] = tempOperand(t, 0, 1, 2, 3);
  // The reference was copied along into t.z, so the extra operand must follow the coordinates to
  // the temporary.
  if (instr->opcodeId == kScWordSampleCompare) op[3] = tempOperand(t, 2, 2, 2, 2);
}

// The four words whose extra operand travels in the copy's w.
bool extraInW(uint32_t word) {
  // A gradient sample also uses source 3, but its gradients travel in instructions of their own
  // and therefore stay out of this list.
  return word == kScWordSampleCompare || word == kScWordSampleCompareZero || word == kScWordSampleBias ||
         word == kScWordSampleLevel;
}

// Step 21: the new record stays, merges into an equal one, or goes.
void keepRecord(ScCompileState* s, uint32_t index, ScMachineInstr* sample) {
  ScWorkspace* ws = s->workspace;
  ScInputSampleList* list = &ws->sampleLists[index];
  ScSampleInputRecord* rec = &scSampleInputRecords(s)[index];
  // The merge copies this pointer into the list of the equal record, so it has to be filled in
  // first. When the merge succeeds the count is not raised, and the next sample builds its record
  // over this one.
  list->sample[0] = sample;
  if (scMergeInputRecord(s, rec, list)) return;
  if (s->options->optionsB & 0x4000) {
    // With this option bit set each unmerged record is kept, and those inside an if, or in a
    // program that uses texkill, carry 0x400. Without it only records made outside every if are
    // counted; the others are overwritten by the next one.
    if (ws->ifDepth != 0 || (s->programFlags & kScProgramUsesTexkill)) rec->flags |= 0x400;
    ++s->inputRecordCount;
  } else if (ws->ifDepth == 0) {
    ++s->inputRecordCount;
  }
}

// What the plain and the packed form hand to emitSampleTail once the coordinates are prepared. The
// pointers are borrowed for the length of that call.
struct Job {
  ScCompileOptions* options;
  ScInstr* instr;
  uint32_t r, sampler;
  Count count;
  // copy: the sample reads temporary t instead of source 0. swizzle: the sampled value goes
  // through a temporary and is rearranged by a move.
  bool copy, swizzle;
  // t is the coordinate temporary and u the cube-array layer temporary; 0 stands for not
  // allocated.
  uint32_t t, u;
  bool m4, d3d9, packedChip, vector;
  bool hardwareProjects;  // the packed form leaves the projection to the hardware
  bool ownFetchIndex;     // the packed form placed the fetch's level or sample index itself
};

// Steps 12-20, shared by both forms: gradients, the multisample index, the
// buffer level, the layer instruction, the sample with its descriptor and
// the result swizzle. The sample instruction.
ScMachineInstr* emitSampleTail(Job* j, ScMachineInstr** cursor) {
  ScCompileOptions* options = j->options;
  ScInstr* instr = j->instr;
  ScCompileState* s = instr->owner;
  ScOperand* op = instr->operands;
  const uint32_t word = instr->opcodeId;
  const uint32_t r = j->r, sampler = j->sampler;
  const bool m4 = j->m4, d3d9 = j->d3d9, packedChip = j->packedChip, vector = j->vector;
  const bool copy = j->copy, swizzle = j->swizzle;
  const uint32_t t = j->t, u = j->u;
  Count& count = j->count;
  // 12.
  if (word == kScWordSampleGradient) {
    // Works on a copy so that the gradients can be placed in operands 0 and 1, where
    // scEmitSampleGradients expects them, while instr keeps its coordinates.
    ScInstr g = *instr;
    for (uint32_t k = 0; k < 2; ++k) {
      ScOperand grad = op[3 + k];
      // The gradient words take their components in plain xyzw order, so a swizzled gradient is
      // first straightened into a temporary of its own.
      if (!identity(grad)) {
        const uint32_t gt = scNewTempRegister(s);
        move(options, instr, kScRegTemp, gt, kXYZW, grad, cursor);
        grad = tempOperand(gt, 0, 1, 2, 3);
      }
      g.operands[k] = grad;
    }
    // The two gradient instructions must directly precede the sample. Nothing comes between: the
    // next two steps apply to fetches only, and the layer instruction only to words whose extra
    // operand is in w.
    scEmitSampleGradients(&g, cursor, count.n);
  }
  // The register the sample will read. The next two steps write its w, and since both forms force
  // a copy for a fetch, that is always temporary t and never a shader input.
  const uint32_t w = copy ? t : op[0].registerNumber;
  const uint32_t wType = copy ? kScRegTemp : op[0].registerType;
  // 13. The multisample index in w, masked to the sample count's range.
  if (word == kScWordFetch && (s->workspace->flags & kScWsMultisample) && !j->ownFetchIndex) {
    // The register comes from source 2 but the selectors from source 4, because source 2's own
    // selectors describe the swizzle of the result.
    ScOperand index = op[2];
    for (uint32_t k = 0; k < 4; ++k) index.selector[k] = op[4].selector[k];
    move(options, instr, wType, w, 0x8, index, cursor);
    ScOperand three{};
    three.registerType = kImmediateType;
    // Anding with 3 keeps the index within 0-3, so an index of 5 reads sample 1.
    three.immediate[0] = 3;
    ScInstr a = scStepInstr(instr, wType, w, 0x8, 0x19);
    a.operands[0] = tempOperand(w, 3, 3, 3, 3);
    // tempOperand always builds a temporary, so the register type is put right to match the
    // destination just written.
    a.operands[0].registerType = wType;
    a.operands[1] = three;
    scEmitBinary(&a, kScWordIntAnd, cursor);
  }
  // 14. A buffer fetch reads level 0.
  if (word == kScWordFetch && !(options->optionsC & 0x300) && dimensionOf(s, r) == 1) {
    const uint32_t zero[4] = {};
    scEmitLiteralLoad(s, w, 0x8, zero, cursor);
  }
  // 15.
  ScInstr sample = *instr;
  uint32_t v = 0;
  if (swizzle) {
    // A swizzled result may need components the destination does not write, so all four go to a
    // new temporary. The emptied result also drops the texel offsets and modifiers; the descriptor
    // below takes those from instr instead.
    v = scNewTempRegister(s);
    sample.result[0] = ScResultOperand{};
    sample.result[0].registerNumber = v;
    sample.result[0].writeMask = kXYZW;
  }
  // 16. The layer of a cube-map-array sample with an extra operand.
  const bool layer = m4 && count.cubeArray && extraInW(word) && u;
  // u is zero unless a layer was set aside, so this also depends on the copy step having run. The
  // layer is read from u.x.
  if (layer) {
    ScInstr l = sample;
    l.operands[0] = tempOperand(u, 0, 0, 0, 0);
    scSetMachineOpcode(kScWordSampleLayer, cursor, &l);
    ScMachineInstr* m = *cursor;
    m->flags |= kScMachineChained;
    // One instruction leads the sample here, against two for gradients; the sample itself is
    // marked as chained further down.
    m->chainLength = m->groupLeadCount = 1;
    if (!vector) m->scalarComponent = 0;
    scLowerSourceOperand(&l, 0, 0, cursor, s);
    advance(s, cursor);
  }
  // 17. The sample.
  const uint32_t hwWord = d3d9 && word == kScWordSample ? kScWordSampleCompare : word;
  // hwWord only changes the opcode: a plain sample up to model 3 goes out under the comparison
  // word. The tests that follow still use word, so it is not handled as a comparison.
  if (copy) sample.operands[0] = tempOperand(t, 0, 1, 2, 3);
  scSetMachineOpcode(hwWord, cursor, &sample);
  ScMachineInstr* m = *cursor;
  const uint32_t written = sample.result[0].writeMask & 0xF;
  if (!vector) {
    uint32_t last = 0;
    // In scalar form each written component gets its own destination lowering. Pixel versions
    // below 0xFFFF0200 lower the source per component as well.
    for (uint32_t c = 0; c < 4; ++c) {
      if (!(written >> c & 1)) continue;
      scLowerDest(c, cursor, &sample, s);
      if ((s->version >> 16) == kScKindPixel && s->version < 0xFFFF0200) scLowerSourceOperand(&sample, 0, c, cursor, s);
      last = c;
    }
    // The scalar span covers both the coordinates read and the components written. Two coordinates
    // with a result up to w give 4 and scalarComponent 3; three coordinates with only x written
    // give 3 and scalarComponent 2.
    const uint32_t span = count.n > last + 1 ? count.n : last + 1;
    m->scalarComponent = span - 1;
  }
  scLowerDest(0, cursor, &sample, s);
  scLowerSourceOperand(&sample, 0, 0, cursor, s);
  // 18.
  uint32_t components = instr->result[0].writeMask & 0xF;
  // The descriptor lists the components fetched from the texture, not those of the destination.
  // Writing x and y with selectors w and z needs texture components 3 and 2, so the mask becomes
  // 0xC.
  if (swizzle && !(word == kScWordSampleCompare && packedChip)) {
    components = 0;
    for (uint32_t c = 0; c < 4; ++c)
      if (instr->result[0].writeMask >> c & 1) components |= 1u << (op[2].selector[c] & 3);
  }
  // In a multisample fetch source 2 is the register of the sample index, so its number must not
  // reach the sampler field.
  const uint32_t descriptorSampler = word == kScWordFetch && (s->workspace->flags & kScWsMultisample) ? 0 : sampler;
  m->textureDescriptor =
      scTextureDescriptor(instr->result[0].texelOffsets, r, descriptorSampler, instr->result[0].modifiers, components);
  // The passes after translation read the written components from the
  // sample-control word.
  m->flags3 = m->textureDescriptor;
  // The sample reads the coordinates' components from source 0's code on;
  // an input read so is read in each of them.
  if (!(s->modeFlags & kScModeVector) && m->sources[0].kind == 0 && scIsInputMapCode(m->sources[0].registerCode)) {
    // Input codes run four to an entry: offset 6 is entry 1, component z. Bit 0 of the coordinate
    // mask belongs to the component the code starts at, hence the shift by code & 3.
    const uint32_t code = m->sources[0].registerCode - kScInputMapBase;
    ScMapEntry* e = code / 4 < kScInputMapEntries ? s->inputMap.entries[code / 4] : nullptr;
    for (uint32_t c = code & 3; e && c < 4; ++c)
      if (count.mask >> (c - (code & 3)) & 1) e->component[c].flags |= kScComponentUsed;
  }
  // Bits 16-19 are replaced by the coordinate mask, so a 2D sample with bias stores 0xB0000 there.
  m->flags = (m->flags & ~0xF0000u) | (count.mask & 0xF) << 16;
  // The sample writes all four components of the temporary, whatever span was computed from the
  // coordinates.
  if (swizzle && !(s->modeFlags & kScModeVector)) m->scalarComponent = 3;
  // Ties the sample to the gradient or layer instructions emitted just before it.
  if (word == kScWordSampleGradient || layer) m->flags |= kScMachineChained;
  if (layer) m->flags2 |= kScMachineLayerPair;
  if (j->hardwareProjects) m->flags2 |= kScMachineProjected;
  advance(s, cursor);
  // 19. The result swizzle.
  if (swizzle) {
    ScOperand from = tempOperand(v, 0, 1, 2, 3);
    if (word == kScWordSampleCompare && packedChip) {
      // The swizzle is packed two bits to a component. This case follows the write mask rather
      // than source 2's selectors, as the descriptor's component mask did above.
      const uint32_t packed = scMaskToSwizzle(instr->result[0].writeMask);
      for (uint32_t k = 0; k < 4; ++k) from.selector[k] = packed >> (2 * k) & 3;
    } else {
      for (uint32_t k = 0; k < 4; ++k) from.selector[k] = op[2].selector[k];
    }
    ScInstr mov = scStepInstr(instr, 0, 0, 0, kScHasResult | kScHasSource0);
    // The move is what writes the real destination, so it takes over the full result operand and
    // the predicate of the instruction.
    mov.result[0] = instr->result[0];
    mov.predicateFlags = instr->predicateFlags;
    mov.predicateRegister = instr->predicateRegister;
    mov.predicateComponent = instr->predicateComponent;
    mov.operands[0] = from;
    scLowerMov(options, &mov, cursor);
  }
  // 20.
  if (r > s->resourceCount && r < 256) s->resourceCount = static_cast<uint8_t>(r);
  // resourceCount, updated just above, holds the highest resource number met and not a tally:
  // sampling resource 5 alone raises it to 5.
  setBit(s->samplerSets[kScSetUsedResources], r);
  return m;
}

}  // namespace

// Packs offsets in bits 0-11, texture in 12-18, sampler in 19-22, bit 4 of the modifier in 23 and
// components in 25-28. Texture 5 through sampler 2 with all components and no offsets or modifier
// gives 0x1E105000.
uint32_t scTextureDescriptor(uint32_t offsets, uint32_t texture, uint32_t sampler, uint32_t modifier,
                             uint32_t components) {
  return (offsets & 0xFFF) | (texture & 0x7F) << 12 | (sampler & 0xF) << 19 | (modifier >> 4 & 1) << 23 |
         (components & 0xF) << 25;
}

// The caller must emit the sample right after this, as the chain set up here counts on it. n is
// the coordinate count, from which the scalar span n - 1 is taken.
uint32_t scEmitSampleGradients(ScInstr* instr, ScMachineInstr** cursor, uint32_t n) {
  ScCompileState* s = instr->owner;
  const bool vector = vectorForm(instr);
  if (!vector) {
    (*cursor)->scalarComponent = n - 1;
    for (uint32_t k = 0; k < 2; ++k) {
      const ScOperand& g = instr->operands[k];
      if (g.registerType != kScRegInput && g.registerType != kScRegAddress) continue;
      // Below ps_3_0 the texture registers follow the two colour entries.
      const bool textureRegister = g.registerType == kScRegAddress && s->version < 0xFFFF0300;
      const uint32_t entry = textureRegister ? g.registerNumber + 2 : g.registerNumber;
      ScMapEntry* e = entry < kScInputMapEntries ? s->inputMap.entries[entry] : nullptr;
      // Only component 0 of each gradient is lowered below, so the remaining ones are marked as
      // used by hand; otherwise their use would go unrecorded. With n = 3 these are y and z.
      for (uint32_t c = 1; e && c < n && c < 4; ++c) e->component[c].flags |= kScComponentUsed;
    }
  }
  for (uint32_t k = 0; k < 2; ++k) {
    ScInstr g = *instr;
    // The lowering reads operand 0, so each gradient in turn is moved there in a private copy.
    g.operands[0] = instr->operands[k];
    scSetMachineOpcode(k == 0 ? kScWordGradientH : kScWordGradientV, cursor, &g);
    ScMachineInstr* m = *cursor;
    m->flags |= kScMachineChained;
    if (k == 0) m->chainLength = m->groupLeadCount = 2;  // the scheduler keeps the three together
    // The span set before the loop went to the first gradient's instruction; the cursor has moved
    // since, so the second needs its own.
    if (k == 1 && !vector) m->scalarComponent = n - 1;
    scLowerSourceOperand(&g, 0, 0, cursor, s);
    advance(s, cursor);
  }
  return 1;
}

uint32_t scEmitSample(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t n) {
  // 1.
  if (options->programOrigin == kProgramOriginPacked) return scEmitSamplePacked(options, instr, cursor, n);
  ScCompileState* s = instr->owner;
  // 2. The scratch copy: the instruction as it came in.
  void* block = nullptr;
  if (scAllocMemory(sizeof(ScInstr), &block, options) != kScOk) return kScOutOfMemory;
  // Keeps the unmodified source 0, because rectangle scaling redirects op[0] and the projection
  // still needs the w that came in.
  ScInstr* entry = static_cast<ScInstr*>(block);
  *entry = *instr;
  // Points into the caller's instruction. The scaling and projection steps rewrite sources 0 and 3
  // in place, and the caller sees those changes afterwards.
  ScOperand* op = instr->operands;
  const uint32_t word = instr->opcodeId;
  const bool m4 = model4(s);
  const bool d3d9 = scIsD3D9SampleModel(s);
  const bool packedChip = options->chipType == kChipPacked;
  const bool vector = vectorForm(instr);
  // 3, 4.
  const uint32_t r = op[1].registerNumber;
  const uint32_t sampler = op[2].registerNumber;
  if (op[1].registerType == kResourceType && op[2].registerType == kScRegSampler) pairSampler(s, word, r, sampler);
  if (s->resourceTable && r < kScResourceEntries) {
    ScResourceEntry& e = s->resourceTable[r];
    // Word 3 collects one bit for each sampler used with the resource; sampler 2 adds 0x4.
    if (sampler < 16) e.words[3] |= static_cast<uint16_t>(1u << sampler);
    e.words[0] |= 0x4000;
    e.words[4] &= 0xFF00;
  }
  // 5.
  Count count{n, n >= 4 ? kXYZW : (1u << n) - 1, false};
  if (n == 0) {
    count = deriveCount(s, instr, r, sampler);
  } else if (m4 && dimensionOf(s, r) == 10) {
    // A count given by the caller says nothing about the texture, so the cube-array case is still
    // looked up.
    count.cubeArray = true;
  }
  // 6.
  const uint32_t specialised = scCanSpecialiseSample(instr);
  // The qualification and the record both come before any coordinate rewriting: a source already
  // moved to a temporary would no longer qualify, and *cursor must still be the first instruction
  // of this sample's sequence.
  uint32_t record = 0;
  if (specialised) record = scBuildSampleInputRecord(instr, count.n, *cursor);
  uint32_t t = 0;
  // Allocates on first use, so scaling, projection and copy share one temporary and a sample that
  // needs none of them takes none.
  auto temp = [&]() {
    if (!t) t = scNewTempRegister(s);
    return t;
  };
  // 7. Rectangle coordinates are scaled by c[248 + r]; z and w come along.
  if (rectangleSampler(s, op[1]) || (word == kScWordSampleCompare && rectangleSampler(s, op[2])))
    scaleRectangle(options, instr, r, temp(), cursor);
  // 8. Projection in the shader: (x, y, z) / w.
  if (d3d9 && (s->version >> 16) == kScKindPixel && instr->opcodeControls == 1) {
    ScInstr rcp = scStepInstr(instr, kScRegTemp, temp(), 0x8, kScHasResult | kScHasSource0);
    // Reads the w from the saved instruction. The reciprocal goes to t.w first and then multiplies
    // x, y and z: (2, 4, 6, 2) gives 0.5 and then (1, 2, 3).
    rcp.operands[0] = replicate(entry->operands[0], entry->operands[0].selector[3]);
    scLowerRcp(options, &rcp, cursor);
    binary(instr, kScWordMul, t, 0x7, op[0], tempOperand(t, 3, 3, 3, 3), cursor);
    op[0] = tempOperand(t, 0, 1, 2, 3);
    // The reference was divided with the coordinates and is now in t.z.
    if (word == kScWordSampleCompare) op[3] = tempOperand(t, 2, 2, 2, 2);
  }
  // 9.
  if (!specialised) s->modeFlags |= kScModeUnspecialisedSample;
  // 10.
  bool copy = !identity(op[0]) || op[0].registerType == kScRegConst;
  if (!copy) {
    if ((word == kScWordSampleCompare || word == kScWordSampleCompareZero || word == kScWordSampleBias) &&
        (m4 || packedChip))
      copy = true;
    // Below model 4 the level already sits in the coordinates' w, so that case needs no copy on
    // its account.
    if (word == kScWordSampleLevel && m4) copy = true;
    if (word == kScWordFetch) copy = true;
  }
  // Only selectors of written components matter; a result writing just x and y with selectors x,
  // y, x, x needs no extra move.
  bool swizzle = false;
  for (uint32_t c = 0; c < 4; ++c)
    if ((instr->result[0].writeMask >> c & 1) && op[2].selector[c] != c) swizzle = true;
  // 11. The copy; the extra operand joins it in w.
  uint32_t u = 0;
  if (copy) {
    // When the extra operand is not moved to w, it is already part of the coordinates and all four
    // components are copied.
    const bool inW = extraInW(word) && (m4 || packedChip);
    const ScOperand coords = op[0];
    move(options, instr, kScRegTemp, temp(), inW ? 0x7 : kXYZW, coords, cursor);
    if (m4 && count.cubeArray && extraInW(word)) {
      // The layer: the coordinates' own w (the copy left w to the extra operand).
      u = scNewTempRegister(s);
      // The layer goes to u.x because t.w, its usual place, is about to receive the extra operand.
      move(options, instr, kScRegTemp, u, 0x1, replicate(coords, coords.selector[3]), cursor);
    }
    if (inW) move(options, instr, kScRegTemp, t, 0x8, op[3], cursor);
  }
  // The two closing values say that the shader has done any projection itself and that the shared
  // tail still has to place the multisample index.
  Job job{options, instr, r, sampler, count, copy, swizzle, t, u, m4, d3d9, packedChip, vector, false, false};
  ScMachineInstr* m = emitSampleTail(&job, cursor);
  // 21.
  if (specialised) keepRecord(s, record, m);
  // 22.
  scFreeMemory(&block, options);
  return 0;
}

namespace {

// Gives the row of the slot tables. Unlike scSampleOperandClass, a fetch from a dimension other
// than 1, 5 or 8 falls into class 3, with the bias, level and comparison words.
uint32_t packedClass(const ScCompileState* s, uint32_t word, uint32_t r) {
  if (word == kScWordFetch) {
    const uint32_t d = dimensionOf(s, r);
    if (d == 1 || d == 5 || d == 8) return s->workspace->flags & kScWsMultisample ? 2 : 1;
    return 3;
  }
  return scSampleOperandClass(word, s);
}

Count packedCount(ScCompileState* s, const ScInstr* instr, uint32_t r, uint32_t sampler, uint32_t cls) {
  const uint32_t word = instr->opcodeId;
  Count c = textureCount(s, word, r, sampler, kPackedCountByKind, kPackedCountByDimension);
  if (s->version <= 0xFFFF0300 && word == kScWordSampleLevel) {
    c.mask = kXYZW;
    c.n = 4;
  } else if (cls == 3) {
    // Class 3 carries an extra operand, so w is counted in first; the emitter corrects mask and
    // count once the real slot is known.
    c.mask |= 0x8;
    c.n = 4;
  }
  return c;
}

uint32_t bitCount(uint32_t v) { return static_cast<uint32_t>(__builtin_popcount(v)); }

}  // namespace

// Differs from scEmitSample in that it builds no sample input record, leaves projection to the
// hardware and takes the extra operand's component from kScExtraOperandSlots instead of always
// using w.
uint32_t scEmitSamplePacked(ScCompileOptions* options, ScInstr* instr, ScMachineInstr** cursor, uint32_t n) {
  ScCompileState* s = instr->owner;
  ScOperand* op = instr->operands;
  const uint32_t word = instr->opcodeId;
  const bool m4 = model4(s);
  const bool d3d9 = scIsD3D9SampleModel(s);
  const bool packedChip = options->chipType == kChipPacked;
  const uint32_t r = op[1].registerNumber;
  const uint32_t sampler = op[2].registerNumber;
  if (s->resourceTable && r < kScResourceEntries) {
    s->resourceTable[r].words[0] |= 0x4000;
    s->resourceTable[r].words[4] &= 0xFF00;
  }
  const uint32_t cls = packedClass(s, word, r);
  Count count{n, n >= 4 ? kXYZW : (1u << n) - 1, m4 && dimensionOf(s, r) == 10};
  if (n == 0) count = packedCount(s, instr, r, sampler, cls);
  s->modeFlags |= kScModeUnspecialisedSample;
  uint32_t t = 0;
  auto temp = [&]() {
    if (!t) t = scNewTempRegister(s);
    return t;
  };
  if (rectangleSampler(s, op[1]) || (word == kScWordSampleCompare && rectangleSampler(s, op[2])))
    scaleRectangle(options, instr, r, temp(), cursor);
  // The hardware divides: the coordinates are only copied, each copy marked.
  bool hardwareProjects = false;
  if (d3d9 && instr->opcodeControls == 1) {
    ScMachineInstr* from = *cursor;
    move(options, instr, kScRegTemp, temp(), kXYZW, op[0], cursor);
    // Marks the instructions the move has just emitted, stopping before *cursor, which is the
    // place for the next one. The sample gets the same mark in the shared tail.
    for (ScMachineInstr* m = from; m && m != *cursor; m = m->next) m->flags2 |= kScMachineProjected;
    op[0] = tempOperand(t, 0, 1, 2, 3);
    count.n = 4;
    count.mask = kXYZW;
    hardwareProjects = true;
  }
  const bool copy = !identity(op[0]) || op[0].registerType == kScRegConst || cls == 3 || word == kScWordFetch;
  bool swizzle = false;
  for (uint32_t c = 0; c < 4; ++c)
    if ((instr->result[0].writeMask >> c & 1) && op[2].selector[c] != c) swizzle = true;
  uint32_t u = 0;
  if (copy) {
    uint32_t mask = kXYZW;
    uint32_t p = kScSlotNone;
    if (cls == 3 && !count.cubeArray) {
      const uint8_t e = kScExtraOperandSlots[3][scSampleTextureKind(s, r, sampler, 0)];
      if (e <= 3)
        p = e;
      else if (e != kScSlotNone && (e & 0x20))
        p = e & 0xF;
      // The coordinate move leaves component p alone for the extra operand. With slot 1 the mask
      // is 0xD and the operand then goes to y.
      if (p != kScSlotNone) mask &= ~(1u << p);
    }
    const ScOperand coords = op[0];
    move(options, instr, kScRegTemp, temp(), mask, coords, cursor);
    if (cls == 3 && !count.cubeArray && p != kScSlotNone) {
      ScOperand extra = op[3];
      if (!m4 && !packedChip) {
        const bool compare = word == kScWordSampleCompare || word == kScWordSampleCompareZero;
        // Without a separate operand the value is part of the coordinates: the reference is their
        // third component, a bias or level their fourth.
        extra = replicate(coords, compare ? coords.selector[2] : coords.selector[3]);
        // Once moved out of w the value no longer needs w, unless that holds the divisor. A ps_3_0
        // 2D bias with a derived count shrinks from mask 0xB to 0x3 and n = 2, then slot 2 makes
        // it 0x7 and n = 3.
        if (instr->opcodeControls != 1) count.mask &= ~0x8u;
        count.n = bitCount(count.mask);
      }
      move(options, instr, kScRegTemp, t, 1u << p, extra, cursor);
      count.mask |= 1u << p;
      if (count.n < p + 1) count.n = p + 1;
    }
    if (cls == 3 && count.cubeArray && m4) {
      // For a cube array the coordinates fill t entirely, so the layer and the extra operand share
      // the second temporary as u.x and u.y.
      u = scNewTempRegister(s);
      move(options, instr, kScRegTemp, u, 0x1, replicate(coords, coords.selector[3]), cursor);
      move(options, instr, kScRegTemp, u, 0x2, op[3], cursor);
    }
  }
  if (word == kScWordFetch) {
    const uint8_t e = kScExtraOperandSlots[cls][scSampleTextureKind(s, r, sampler, 0)];
    if (e != kScSlotNone && e <= 3) {
      count.mask |= 1u << e;
      if (count.n < e + 1u) count.n = e + 1;
      // The level of a fetch comes in the coordinates' w; a multisample fetch replaces it by the
      // sample index, register from source 2 and selectors from source 4.
      ScOperand from = replicate(op[0], op[0].selector[3]);
      if (s->workspace->flags & kScWsMultisample) {
        from = op[2];
        for (uint32_t k = 0; k < 4; ++k) from.selector[k] = op[4].selector[k];
      }
      move(options, instr, copy ? kScRegTemp : op[0].registerType, copy ? t : op[0].registerNumber, 1u << e, from,
           cursor);
    }
  }
  // The final true tells the shared tail not to write the sample index into w again.
  Job job{options, instr, r, sampler, count, copy, swizzle, t, u, m4, d3d9, packedChip, vectorForm(instr),
          hardwareProjects, true};
  emitSampleTail(&job, cursor);
  return 0;
}

}  // namespace zticd
