// Feature selection and final assembly of a variant, and the jump fixups
// that follow code the emitters move.
#include "compiler/patch/sc_final_assembly.h"

#include <algorithm>
#include <cstring>

#include "cil/os/range_heap.h"
#include "compiler/encode/sc_code_words.h"
#include "compiler/patch/sc_patch_fog.h"
#include "compiler/patch/sc_patch_geometry.h"
#include "compiler/patch/sc_patch_linkage.h"
#include "compiler/patch/sc_patch_linked.h"
#include "compiler/patch/sc_patch_output_block.h"
#include "compiler/patch/sc_patch_pixel.h"
#include "compiler/patch/sc_patch_replicate.h"
#include "compiler/patch/sc_patch_vertex.h"
#include "compiler/patch/sc_patch_sample.h"
#include "compiler/patch/sc_patch_shared.h"

namespace zticd {

namespace {

// Pixel slots 0-24 and, sharing slot 25, the geometry slots.
const ScPatchEmitter kPixelAndGeometryEmitters[kScPixelPatchSlots + kScGeometryPatchSlots - 1] = {
    scEmitPixelOutputBlock,      scEmitPixelInputLinkage,       scEmitYuvToRgb,
    scEmitNewInputDiscard,       scEmitUnitStateSequence,       scEmitPositionDiscardPrologue,
    scEmitMarkedInputDiscard,    scEmitCoordinateMove,          scEmitStateValueDiscardPrologue,
    scEmitSignedInputExpansion,  scEmitResourceFetchRewrite,    scEmitSampleWaitCopy,
    scEmitSampleAlphaOne,        scEmitGammaEncode,             scEmitConstantRemap,
    scEmitInputModifierPrologue, scEmitFogColourInput,          scEmitGammaDecode,
    scEmitComponentExchange,     scEmitRgbToYuvOutput,          scEmitPixelFog,
    scEmitClearSampleBit55,      scEmitColourSumCompare,        scEmitCoordinateSequence,
    scEmitReplication,
    // geometry slots 0-5
    scEmitTexCoordGeometryProgram, scEmitPassThroughGeometryProgram, scEmitClipDistanceOutputs,
    scEmitSampleWaitCopy,        scEmitResourceFetchRewrite,    scEmitConstantRemap,
};
// Slots 0-5 share one emitter; the assembly loop passes slot << 16, which is how a call can tell
// which of the six it serves.
const ScPatchEmitter kVertexEmitters[kScVertexPatchSlots] = {
    scEmitUserClipPlane,        scEmitUserClipPlane,  scEmitUserClipPlane,     scEmitUserClipPlane,
    scEmitUserClipPlane,        scEmitUserClipPlane,  scEmitPointSize,         scEmitLinkedStateOutputs,
    scEmitResourceFetchRewrite, scEmitSampleWaitCopy, scEmitDepthAdjustment,   scEmitConstantRemap,
    scEmitGammaDecode,          scEmitPositionMove,   scEmitAttributeConversion,
};

// Length of each kind's state key in 32-bit words. scComputeFinalSize copies this many from the
// applied key, so a key word read by a selection function must lie below its kind's length.
constexpr uint32_t kPixelKeyWords = 37;
constexpr uint32_t kVertexKeyWords = 27;
constexpr uint32_t kGeometryKeyWords = 17;
constexpr uint32_t kSpecialValue14 = 14;

// n must stay below 32; slot numbers and key bit positions both do.
constexpr uint32_t bit(uint32_t n) { return 1u << n; }

// What the selection reads of the program and the host.
struct Selection {
  ScCompileState* state;
  const ScCompileOptions* options;
  // Reduced in place during selection: bits that cannot change the code are cleared, so that
  // states differing only in them end up with equal keys.
  uint32_t* key;             // the lookup copy
  // Bit i selects slot i of the kind's emitter table.
  uint32_t mask = 0;
  // Upper bound on the length of the patched program in 64-bit words. It starts at the compiled
  // length, and scAssembleFinalCode sizes its scratch areas from it.
  uint32_t budget = 0;
  // Number of state fixup records to allocate. Emitters append to that array and must not pass
  // this count.
  uint32_t fixups = 0;
  uint32_t samples = 0;      // S
  uint32_t inputs = 0;       // I
  uint32_t resources = 0;    // R
  uint32_t model = 0;        // the shader model's major number
  // Selects a slot and reserves its worst-case words together, so a slot chosen by setting the
  // mask directly must find its room elsewhere in the budget.
  void add(uint32_t slot, uint32_t words) {
    mask |= bit(slot);
    budget += words;
  }
  // Words [first, first + 4) reduced to the units the program uses; true
  // when any bit is left.
  bool againstProgram(uint32_t first, uint32_t count = 4) {
    // Key word first + i is paired with unit word i, whatever `first` is. The loop does not stop
    // at the first hit, because the later words still have to be masked.
    bool any = false;
    for (uint32_t i = 0; i < count; ++i) {
      key[first + i] &= state->unitsInUse[i];
      any = any || key[first + i];
    }
    return any;
  }
  // Unlike againstProgram this leaves the key words as they are, so the whole applied value stays
  // in the lookup key.
  bool anyOf(uint32_t first, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i)
      if (key[first + i]) return true;
    return false;
  }
  // The code-copy words keep the applied values when the program samples
  // one of their units under the code-copy switch; else they are cleared.
  bool codeCopy(uint32_t first) {
    // All four words are kept or cleared together: one used unit keeps the bits of unused units as
    // well. With the switch off, the words are cleared without looking at the units.
    bool any = false;
    if (state->compileFlags & 0x80000)
      for (uint32_t i = 0; i < 4; ++i) any = any || (key[first + i] & state->encode.usedUnits[i]);
    if (!any) std::memset(&key[first], 0, 4 * sizeof(uint32_t));
    return any;
  }
  // Marks the per-resource records whose bit the key words starting at
  // `first` set.
  void markResources(uint32_t first) {
    // Resource 37 is tested at bit 5 of word first + 1. Four key words hold 128 bits, hence the
    // cap. Markers are cleared as well as set, because the table belongs to the compile state and
    // may still carry those of an earlier selection.
    if (!state->resourceTable) return;
    for (uint32_t i = 0; i < resources && i < 128; ++i) {
      uint16_t& w = state->resourceTable[i].words[0];
      if (key[first + i / 32] >> (i % 32) & 1)
        w = static_cast<uint16_t>(w | kScResourceMarker);
      else
        w = static_cast<uint16_t>(w & ~kScResourceMarker);
    }
  }
};

// Options in the finalize context take precedence over those the program was compiled with.
const ScCompileOptions* optionsOf(const ScFinalizeContext* fc, const ScCompileState* s) {
  return fc->options ? fc->options : s->options;
}

// A plane record is five words with the four coefficients in words 1-4, so plane 2 starts at word
// 10 and its coefficients are words 11-14. The values are compared as floats, so a negative zero
// counts as zero too. A missing table means no coefficients.
bool planeHasCoefficients(const ScFinalizeContext* fc, uint32_t plane) {
  if (!fc->clipPlanes || !*fc->clipPlanes) return false;
  const uint32_t* record = *fc->clipPlanes + plane * 5;
  for (uint32_t i = 1; i <= 4; ++i) {
    float f;
    std::memcpy(&f, &record[i], sizeof f);
    if (f != 0.0f) return true;
  }
  return false;
}

// Returns false when the program serves unchanged.
bool selectPixel(ScFinalizeContext* fc, Selection& x) {
  uint32_t* k = x.key;
  const uint32_t chip = x.options->chipType;
  const uint32_t c = x.options->optionsC;
  const uint32_t optionFlags = x.options->flags;
  uint32_t& f = k[0];
  // Several patches may have to touch each sample and each input, so their cost scales with the
  // sum. With 3 samples and 2 inputs this is 5, and slot 2 below reserves 5 * 38 + 12 = 202 words.
  const uint32_t si = x.samples + x.inputs;
  // 1.
  if ((f & bit(1)) && ((f & bit(2)) || chip == 0x40000 || x.model >= 4))
    x.add(0, x.model < 4 ? 161 : 233);
  else
    f &= ~0x1Eu;
  // 2.
  if (f & bit(5)) x.add(3, 14);
  if (f & bit(17)) x.add(5, 15);
  if (f & bit(18)) x.add(6, 10);
  // 3.
  if (x.againstProgram(5, 1)) x.add(2, si * 38 + 12);
  if (x.againstProgram(6, 1)) x.add(18, si * 10);
  // 4.
  if ((c & 0x3030300) && x.againstProgram(8))
    x.add(7, si * 3);
  else
    std::memset(&k[8], 0, 4 * sizeof(uint32_t));
  // 5.
  if ((f & 0x1FE00) && (f & bit(8))) {
    // Needs bit 8 and at least one of bits 9-16. Each sample and input may need its own state
    // fixup, hence the count of S + I.
    x.add(4, si * 17 + 4);
    x.fixups += si;
  } else {
    // Clears bits 8-16 together, so a lone enable bit or lone unit bits do not make a separate
    // variant.
    f &= ~0x1FF00u;
  }
  // 6.
  if (f & bit(19)) {
    x.add(8, 21);
    x.fixups += 1;
  }
  // 7.
  if ((c & 0x30300) && x.againstProgram(7, 1)) x.add(9, x.inputs * 10 + 4);
  // 8.
  if ((f & bit(20)) && !(f & bit(24))) {
    x.add(16, 23);
    x.fixups += 1;
  }
  // 9.
  if ((c & 0x300) && chip >= 0xA0000 && x.anyOf(16, 4)) {
    // The markers have to be in the resource table before the slot 10 emitter runs; the key words
    // themselves stay unreduced.
    x.markResources(16);
    x.add(10, x.resources * 10);
  }
  // 10.
  if (x.againstProgram(20)) x.add(17, si * 25);
  // 11.
  if (chip == 0xA0000 && x.anyOf(24, 4) && (c & 0x3000300)) x.add(12, x.resources);
  // 12.
  if (x.codeCopy(12)) x.add(11, x.samples);
  // 13.
  if ((f & bit(21)) && (x.state->secondCompileFlags & bit(6)))
    x.add(15, 2);
  else
    f &= ~bit(21);
  // 14.
  if (f & bit(22)) x.add(13, 25);
  // Just the low byte of word 32 selects this slot; the rest of the word stays in the key without
  // effect here.
  if (k[32] & 0xFF) x.add(19, 30);
  // 15.
  if (x.state->coordinateSwitch && chip == 0xA0000 && x.againstProgram(28)) x.add(23, x.samples * 11);
  // 16.
  if ((optionFlags & bit(2)) && (f & bit(24))) {
    // No words are reserved here. The fog block takes at most 33 words, 31 of the longest block
    // plus 2 for the reciprocal and its wait, and its emitter checks the budget before writing.
    x.mask |= bit(20);
    x.fixups += 1;
  } else {
    // Clears the whole fog field, bits 24-29, so fog mode and source bits do not split variants
    // when fog is not patched in.
    f &= ~0x3F000000u;
  }
  // 17.
  if (f & bit(23)) x.add(22, 9);
  // 18.
  if ((optionFlags & bit(1)) && (f & bit(0)) && !(x.state->secondCompileFlags & bit(0))) x.mask |= bit(21);
  // 19. Replication replaces every other patch.
  if ((optionFlags & bit(0)) && (f & bit(30))) {
    // Drops the slots chosen so far but keeps their words in the budget, which is then multiplied
    // by four. Returning here also leaves out slot 1.
    x.mask = bit(24);
    x.budget *= 4;
    return true;
  }
  // 20.
  if ((optionFlags & bit(0)) && x.mask == 0 && !scNeedsInputLinkage(fc, x.state)) return false;
  // Chosen last but run second, since emitters run in slot order. A pixel variant that is patched
  // without replication therefore has the input linkage.
  x.add(1, 99);
  return true;
}

void selectVertex(ScFinalizeContext* fc, Selection& x) {
  uint32_t* k = x.key;
  const uint32_t chip = x.options->chipType;
  uint32_t& f = k[0];
  const ScCompileState* s = x.state;
  const bool clipVertexOutput = (s->special.flags & kScSpecialOutput33) != 0;
  const bool pointSizeOutput = (s->special.flags & kScSpecialPointSize) != 0;
  // 1. User clip planes with coefficients.
  if ((f & bit(8)) && (f & 0x3F) && !(s->stageFlags & bit(1)) &&
      (x.model < 4 || (chip == 0x40000 && clipVertexOutput && !(f & bit(9))))) {
    // A plane that is enabled but has all-zero coefficients loses its key bit, so it costs no code
    // and makes no extra variant. Each plane that stays takes 14 words and one state fixup.
    for (uint32_t i = 0; i < 6; ++i) {
      if ((f & bit(i)) && planeHasCoefficients(fc, i)) {
        x.add(i, 14);
        x.fixups += 1;
      } else {
        f &= ~bit(i);
      }
    }
  } else {
    // Without clip plane patches neither the plane bits 0-5 nor the enable bit 8 may distinguish
    // variants.
    f &= ~(0x3Fu | bit(8));
  }
  // 2. The GL point size, also in place of a written one under flag bit 12.
  const bool glPointSize = !pointSizeOutput || (f & bit(12));
  // Above model 3 the point size is added on one chip type alone, and there bit 9 suppresses it.
  if ((f & bit(6)) && glPointSize && (x.model < 4 || (chip == 0x40000 && !(f & bit(9))))) {
    x.add(6, 6);
    x.fixups += 1;
  } else {
    f &= ~bit(6);
  }
  // Bit 12 matters when the patch replaces a point size that the program writes itself; in the
  // other cases it is dropped from the key.
  if (!(f & bit(6)) || !pointSizeOutput) f &= ~bit(12);
  // 3.
  if (f & bit(11))
    x.add(13, 1);
  else
    f &= ~bit(11);
  // 4.
  const uint32_t g = fc->linkedState ? fc->linkedState->linkedUnitCount : 0;
  // Each linked unit reserves 32 words and 16 state fixups, so 3 units give 96 words and 48
  // fixups. Without linked units the key bit and both unit words are cleared.
  if (g) {
    x.add(7, g * 32);
    x.fixups += g * 16;
  } else {
    f &= ~bit(7);
    k[1] = k[2] = 0;
  }
  // 5.
  if ((x.options->optionsC & 0x300) && chip >= 0xA0000 && x.anyOf(3, 4)) {
    x.markResources(3);
    x.add(8, x.resources * 10);
  }
  // 6.
  if (x.againstProgram(7)) x.add(12, x.samples * 10);
  // 7.
  if (x.codeCopy(11)) x.add(9, x.samples);
  // 8.
  if (f & bit(10)) x.add(10, 9);
  // Words 19-26, the last eight of the vertex key.
  if (x.anyOf(19, 8)) x.add(14, 20);
}

// Key word 2 counts for the generated and the pass-through program alone. It is cleared first and
// taken back from the applied key in those two cases.
void selectGeometry(const uint32_t* applied, Selection& x) {
  uint32_t* k = x.key;
  const uint32_t chip = x.options->chipType;
  k[2] = 0;
  // 1. A generated program replaces the compiled code.
  if (k[3]) {
    k[2] = applied[2];
    x.mask |= bit(0);
    // Set rather than added, because the generated program does not build on the compiled words.
    // The slots below still add theirs to this figure.
    x.budget = 836;
  } else if (x.state->stageFlags & bit(3)) {
    k[2] = applied[2];
    x.mask |= bit(1);
    // Also replaces the compiled length: with 10 inputs the budget is 10 * 8 + 141 = 221 words.
    x.budget = x.inputs * 8 + 141;
  }
  // 2.
  if (k[0] & bit(8)) x.add(2, 14);
  // 3.
  if (x.codeCopy(5)) x.add(3, x.samples);
  // 4.
  if ((x.options->optionsC & 0x300) && chip >= 0xA0000 && x.anyOf(9, 4)) {
    x.markResources(9);
    x.add(4, x.resources * 10);
  }
}

// The version word holds the kind in its upper half and the model in its second byte: 0xFFFE0300
// is a vertex program of model 3.
uint32_t kindOf(const ScCompileState* s) { return s->version >> 16; }

// Index into the context's stages: 0 vertex, 1 geometry, 2 pixel. An unknown kind is treated as
// geometry.
uint32_t stageIndexOf(uint32_t kind) {
  if (kind == kScKindVertex) return 0;
  if (kind == kScKindPixel) return 2;
  return 1;
}

// The register maps of the program, as the kind keeps them in its shader
// record.
ScInputMap* inputMapCopy(ScCompiledShader* c) { return reinterpret_cast<ScInputMap*>(c->mapCopies); }
// A pixel record holds the input map first and the output map behind it. A vertex record starts
// with the output map, and a geometry record has it 8 bytes in.
ScOutputMap* outputMapCopy(ScCompiledShader* c, uint32_t kind) {
  const uint32_t offset = kind == kScKindPixel ? sizeof(ScInputMap) : kind == kScKindVertex ? 0 : 8;
  return reinterpret_cast<ScOutputMap*>(c->mapCopies + offset);
}

// Replaces every present record by a private copy from the map pool; a
// failed copy leaves the entry absent and answers out of memory.
int32_t privatiseRecords(ScRegisterMapHeader* header, ScMapEntry** entries, uint32_t count, BlockPool* pool) {
  // The loop goes on after a failed copy. Stopping would leave later entries pointing at the
  // compiled program's records, which returnRecords would then hand to the pool as if they were
  // private.
  int32_t rc = kScOk;
  for (uint32_t i = 0; i < count; ++i) {
    if (!entries[i]) continue;
    void* item = scTakeMapItem(pool);
    if (!item) {
      entries[i] = nullptr;
      header->presence &= ~(uint64_t{1} << i);
      rc = kScOutOfMemory;
      continue;
    }
    std::memcpy(item, entries[i], sizeof(ScMapEntry));
    entries[i] = static_cast<ScMapEntry*>(item);
  }
  return rc;
}

// Call this only on maps that privatiseRecords has processed, as each remaining entry is then a
// private copy.
void returnRecords(ScMapEntry** entries, uint32_t count, BlockPool* pool) {
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i] && pool) scReturnMapItem(pool, entries[i]);
    entries[i] = nullptr;
  }
}

// The struct copy brings over pointers to the compiled program's records; privatiseRecords then
// gives the state its own, so emitters can renumber registers without changing the compiled
// program. Both maps are processed even if the first one runs out of memory. Only pixel programs
// have their input map copied.
int32_t copyMaps(ScCompileState* s, ScCompiledShader* compiled, uint32_t kind) {
  BlockPool* pool = s->options->registerMapPool;
  int32_t rc = kScOk;
  if (kind == kScKindPixel) {
    std::memcpy(&s->inputMap, inputMapCopy(compiled), sizeof(ScInputMap));
    rc = privatiseRecords(&s->inputMap.header, s->inputMap.entries, kScInputMapEntries, pool);
  }
  std::memcpy(&s->outputMap, outputMapCopy(compiled, kind), sizeof(ScOutputMap));
  if (privatiseRecords(&s->outputMap.header, s->outputMap.entries, kScOutputMapEntries, pool) != kScOk)
    rc = kScOutOfMemory;
  return rc;
}

// After a failed build: the private records go back and the compile state
// names the compiled maps again.
void restoreMaps(ScCompileState* s, ScCompiledShader* compiled, uint32_t kind) {
  // The private records must go back before the memcpy, which overwrites the only pointers to
  // them.
  BlockPool* pool = s->options->registerMapPool;
  if (kind == kScKindPixel) {
    returnRecords(s->inputMap.entries, kScInputMapEntries, pool);
    std::memcpy(&s->inputMap, inputMapCopy(compiled), sizeof(ScInputMap));
  }
  returnRecords(s->outputMap.entries, kScOutputMapEntries, pool);
  std::memcpy(&s->outputMap, outputMapCopy(compiled, kind), sizeof(ScOutputMap));
}

// The result counts components, not vectors: 7 is the fourth component of vector 1. It is 0 when
// no component is in use.
uint32_t highestOutputRegister(const ScOutputMap& map) {
  uint32_t highest = 0;
  for (uint32_t e = 0; e < kScOutputMapEntries; ++e) {
    const ScMapEntry* entry = map.entries[e];
    if (!entry || !(map.header.presence >> e & 1)) continue;
    for (const ScMapComponent& c : entry->component)
      if ((c.flags & kScComponentUsed) && c.link >= 0) highest = std::max(highest, static_cast<uint32_t>(c.link));
  }
  return highest;
}

// May be called repeatedly, since the pointer and both counts are reset.
void freeJumpFixups(ScCompileState* s) {
  if (s->patch.jumpFixups) s->options->free(s->patch.jumpFixups);
  s->patch.jumpFixups = nullptr;
  s->patch.jumpFixupCount = s->patch.jumpFixupCapacity = 0;
}

// Everything a failed build holds goes back; the result is rc.
int32_t failBuild(ScCompileState* s, ScCompiledShader* compiled, ScCompiledShader* variant, uint32_t kind,
                  bool mapsCopied, int32_t rc) {
  // The scratch pointer lies inside the ring's memory, so it is dropped together with the ring.
  // The caller passes mapsCopied once copyMaps has run, even if some records could not be copied.
  if (s->scratchRing) osRangeRingDestroy(s->scratchRing);
  s->scratchRing = nullptr;
  s->patch.scratch = nullptr;
  freeJumpFixups(s);
  if (variant->stateFixups) s->options->free(variant->stateFixups);
  variant->stateFixups = nullptr;
  variant->stateFixupCount = 0;
  if (mapsCopied) restoreMaps(s, compiled, kind);
  return rc;
}

}  // namespace

ScPatchEmitterTable scPatchEmitterTableFor(uint32_t kind) {
  if (kind == kScKindPixel) return {kPixelAndGeometryEmitters, kScPixelPatchSlots};
  if (kind == kScKindVertex) return {kVertexEmitters, kScVertexPatchSlots};
  // The geometry table starts at element 25 of the shared array. That is also pixel slot 25, which
  // selectPixel never selects, so the overlap has no effect on pixel programs.
  return {kPixelAndGeometryEmitters + kScPixelPatchSlots - 1, kScGeometryPatchSlots};
}

uint32_t scComputeFinalSize(ScFinalizeContext* fc, ScCompileState* s) {
  const uint32_t kind = kindOf(s);
  const uint32_t stage = stageIndexOf(kind);
  uint32_t* lookup = fc->stages[stage].lookupKey;
  const uint32_t* applied = fc->stages[stage].appliedKey;
  const ScCompileOptions* options = optionsOf(fc, s);
  // A missing key or missing options gives the same answer as a program that needs no patches.
  if (!lookup || !applied || !options) return 0;
  const uint32_t words = kind == kScKindPixel ? kPixelKeyWords : kind == kScKindVertex ? kVertexKeyWords
                                                                                        : kGeometryKeyWords;
  // Selection reduces the lookup key while the applied key keeps the full state. The lookup key
  // has been rewritten even when the result is 0.
  std::memmove(lookup, applied, words * sizeof(uint32_t));
  Selection x{s, options, lookup};
  x.budget = s->compiledWords;
  x.samples = s->encode.sampleCount;
  x.inputs = s->inputRecordCount;
  x.resources = s->resourceCount;
  x.model = (s->version >> 8) & 0xFF;
  if (kind == kScKindPixel) {
    if (!selectPixel(fc, x)) return 0;
  } else if (kind == kScKindVertex) {
    selectVertex(fc, x);
  } else {
    selectGeometry(applied, x);
  }
  // The patch context is written below this point only, so after a 0 its mask, budget and fixup
  // count are still the previous ones.
  if (x.mask == 0) return 0;
  s->patch.featureMask = x.mask;
  s->patch.budget = x.budget;
  s->patch.fixupCount = x.fixups;
  return 1;
}

int32_t scLoadJumpFixups(ScCompileState* s) {
  // The old pointer is dropped without being freed. The previous build must have ended in
  // scApplyJumpFixups or failBuild, which both release the list.
  s->patch.jumpFixups = nullptr;
  s->patch.jumpFixupCount = s->patch.jumpFixupCapacity = 0;
  const uint32_t count = s->encode.relocationCount;
  if (!s->encode.relocations || count == 0) return kScOk;
  void* block = nullptr;
  if (s->options->allocate(count * sizeof(ScJumpFixup), kScHostTag, &block) != 0 || !block) return kScOutOfMemory;
  auto* list = static_cast<ScJumpFixup*>(block);
  for (uint32_t i = 0; i < count; ++i) {
    // The indices start as positions in the compiled code with no moved marks. The target keeps
    // its long flag, which later decides how the distance is written.
    list[i].source = s->encode.relocations[i].branch & kScFixupSourceIndex;
    list[i].target = s->encode.relocations[i].target & ~kScFixupTargetMoved;
  }
  s->patch.jumpFixups = list;
  s->patch.jumpFixupCount = s->patch.jumpFixupCapacity = count;
  return kScOk;
}

// The moved mark keeps one pass from moving a fixup twice. If word 5 goes to 8 and then word 8
// goes to 11, the fixup from 5 is marked at 8 and the second call skips it; without the mark it
// would end at 11. Source and target have separate marks because a jump can move while its target
// stays. End the pass with scClearFixupMarks.
void scMoveFixups(ScCompileState* s, uint32_t oldIndex, uint32_t newIndex) {
  if (oldIndex == newIndex) return;
  for (uint32_t i = 0; i < s->patch.jumpFixupCount; ++i) {
    ScJumpFixup& j = s->patch.jumpFixups[i];
    if (!(j.source & kScFixupSourceMoved) && (j.source & kScFixupSourceIndex) == oldIndex)
      j.source = kScFixupSourceMoved | (newIndex & kScFixupSourceIndex);
    if (!(j.target & kScFixupTargetMoved) && (j.target & kScFixupTargetIndex) == oldIndex)
      j.target = (j.target & kScFixupTargetLong) | kScFixupTargetMoved | (newIndex & kScFixupTargetIndex);
  }
  ScCompiledShader* v = s->result;
  for (uint32_t i = 0; v && v->stateFixups && i < v->stateFixupCount; ++i) {
    ScStateFixup& f = v->stateFixups[i];
    if (!f.moved && f.codeIndex == oldIndex) {
      f.codeIndex = newIndex;
      f.moved = 1;
    }
  }
}

// For a move of the whole program, so marks are neither tested nor set. The sum is masked to the
// index field to keep it out of the flag bits. State fixups recorded later must already use the
// shifted positions.
void scShiftFixups(ScCompileState* s, uint32_t n) {
  for (uint32_t i = 0; i < s->patch.jumpFixupCount; ++i) {
    ScJumpFixup& j = s->patch.jumpFixups[i];
    j.source = (j.source & ~kScFixupSourceIndex) | ((j.source + n) & kScFixupSourceIndex);
    j.target = (j.target & ~kScFixupTargetIndex) | ((j.target + n) & kScFixupTargetIndex);
  }
  ScCompiledShader* v = s->result;
  for (uint32_t i = 0; v && v->stateFixups && i < v->stateFixupCount; ++i) v->stateFixups[i].codeIndex += n;
}

// Call after each pass of scMoveFixups; a mark left behind would make the next pass ignore that
// fixup.
void scClearFixupMarks(ScCompileState* s) {
  for (uint32_t i = 0; i < s->patch.jumpFixupCount; ++i) {
    s->patch.jumpFixups[i].source &= ~kScFixupSourceMoved;
    s->patch.jumpFixups[i].target &= ~kScFixupTargetMoved;
  }
  ScCompiledShader* v = s->result;
  for (uint32_t i = 0; v && v->stateFixups && i < v->stateFixupCount; ++i) v->stateFixups[i].moved = 0;
}

void scApplyJumpFixups(ScCompileState* s, uint64_t* code, uint32_t words) {
  for (uint32_t i = 0; i < s->patch.jumpFixupCount; ++i) {
    const ScJumpFixup& j = s->patch.jumpFixups[i];
    const uint32_t source = j.source & kScFixupSourceIndex;
    if (source >= words) continue;
    // Counted in instruction words from the jump itself. A backward jump wraps: from word 10 to
    // word 4 gives 0xFFFFFFFA, stored as 0x3FFFA in the 18-bit field.
    const uint32_t distance = (j.target & kScFixupTargetIndex) - source;
    if (j.target & kScFixupTargetLong)
      code[source] = (code[source] & 0xFFFFFFFF00000000u) | distance;
    else
      code[source] = scSetWordBits(code[source], kScWordJumpDistance, 18, distance & 0x3FFFF);
  }
  // The list is gone after this, so no code may be moved once the distances are written.
  freeJumpFixups(s);
}

void scJumpMainEndsToPatches(uint64_t* code, uint32_t mainEnd, uint32_t words) {
  // With the patches starting at word 20, an end word at 6 becomes a jump of 14. Expects mainEnd
  // not to exceed `words`.
  for (uint32_t i = 0; i < mainEnd; ++i)
    if (code[i] == scEndWord()) code[i] = scJumpWord((words - i) & 0x3FFFF);
}

void scStoreFinalCounts(ScCompileState* s, const ScCompiledShader* compiled) {
  ScCompiledShader* v = s->result;
  const ScPatchContext& p = s->patch;
  const uint32_t kind = kindOf(s);
  v->inputRegisterCount = p.inputCount * s->inputMultiplier;
  v->outputRegisterCount = p.outputCount;
  // Rounded up to an even number: 5 becomes 6, and 6 stays 6.
  v->tempRegisterCount = (p.tempCount + 1) & ~1u;
  // The variant writes the distances its program declares and those its
  // patches added; the state words and the linkage give them to the chip.
  v->writesDistances = compiled->writesDistances || v->clipPlanesPresent ? 1 : 0;
  if (kind != kScKindPixel) {
    // Copies the entry pointers, not the records, so the variant now holds the private records
    // that copyMaps made.
    std::memcpy(outputMapCopy(v, kind), &s->outputMap, sizeof(ScOutputMap));
    return;
  }
  const uint32_t compiledInputs =
      reinterpret_cast<const ScInputMap*>(compiled->mapCopies)->header.componentCount / 4u;
  // Component counts are divided by four to get vectors. A replicated program reports no added
  // inputs, whatever its patches counted.
  v->addedInputCount = (p.featureMask & bit(24)) ? 0 : p.inputCount - compiledInputs;
  // With fog patched in, the two register values below are stored as 0 instead of those the
  // emitters left in the patch context.
  const bool fogInputs = (s->options->flags & bit(2)) && (v->key[0] & bit(24));
  v->inputRegisterOffset = fogInputs ? 0 : p.inputRegisterOffset;
  v->addedInputRegister = fogInputs ? 0 : p.addedInputRegister;
  v->prologueAdded = p.prologueAdded;
  v->outputShifted = p.outputShifted;
  std::memcpy(inputMapCopy(v), &s->inputMap, sizeof(ScInputMap));
  std::memcpy(outputMapCopy(v, kind), &s->outputMap, sizeof(ScOutputMap));
}

int32_t scAssembleFinalCode(ScFinalizeContext* fc, ScCompileState* s) {
  ScCompiledShader* compiled = s->result;
  ScCompiledShader* variant = fc->entry;
  // On entry state->result must name the compiled program. Since it names the variant on return,
  // it has to be set back before the next build from the same state; passing the variant as its
  // own source is refused here.
  if (!compiled || !variant || variant == compiled || !compiled->code || !s->options) return kScInvalidArgument;
  const uint32_t kind = kindOf(s);
  const ScCompileOptions* options = optionsOf(fc, s);
  const ScPatchEmitterTable table = scPatchEmitterTableFor(kind);
  ScPatchContext& p = s->patch;
  // 1.
  if (kind != kScKindPixel) variant->outputRegisterCount = compiled->outputRegisterCount;
  // Cleared before anything can fail, because failBuild frees a non-null pointer.
  variant->stateFixups = nullptr;
  variant->stateFixupCount = 0;
  // 2.
  if (scLoadJumpFixups(s) != kScOk) return kScOutOfMemory;
  // 3.
  s->result = variant;
  // A failed record copy does not end the build. The entry stays absent, the code is still
  // assembled, and the out-of-memory status is returned at the very end.
  const int32_t result = copyMaps(s, compiled, kind);
  // 4. The code area follows a save area of the same size; the ring keeps
  // a margin behind it.
  const uint32_t words = s->compiledWords ? s->compiledWords : compiled->codeBytes / 8;
  // A generated geometry program sets its budget without the compiled words, yet those are still
  // copied below. The budget is raised so that they and one end word fit.
  p.budget = std::max(p.budget, words + 1);
  // 16 bytes per word cover two areas of 8-byte words. A budget of 200 words gives 3200 bytes plus
  // the 4096 of margin.
  s->scratchRing = osRangeRingCreate(p.budget * 16 + 4096);
  void* scratch = nullptr;
  if (!s->scratchRing || osRangeRingAlloc(s->scratchRing, p.budget * 16, &scratch) != 0)
    return failBuild(s, compiled, variant, kind, true, kScOutOfMemory);
  p.scratch = static_cast<uint64_t*>(scratch);
  uint64_t* code = p.scratch + p.budget;
  // The smaller of the two lengths keeps the copy from reading past the end of the compiled code.
  std::memcpy(code, compiled->code, std::min(words, compiled->codeBytes / 8) * sizeof(uint64_t));
  // 5.
  if (p.fixupCount > 0) {
    void* block = nullptr;
    if (s->options->allocate(p.fixupCount * sizeof(ScStateFixup), kScHostTag, &block) != 0 || !block)
      return failBuild(s, compiled, variant, kind, true, kScOutOfMemory);
    variant->stateFixups = static_cast<ScStateFixup*>(block);
  }
  // 6.
  p.words = words;
  // The patch context lives in the compile state and is reused, so the counts start again from
  // this program's maps. Emitters raise them as they add inputs, outputs and temporaries.
  p.inputCount = s->inputMap.header.componentCount / 4u;
  p.outputCount = s->outputMap.header.componentCount / 4u;
  p.tempCount = s->tempComponents / 4u;
  p.maxOutputRegister = highestOutputRegister(s->outputMap);
  p.clipDistanceRegister = 0;
  p.inputRegisterOffset = p.addedInputRegister = 0;
  p.pointSizeOutput = (s->special.flags & kScSpecialPointSize) ? 1 : 0;
  p.clipVertexOutput = (s->special.flags & kScSpecialOutput33) ? 1 : 0;
  p.prologueAdded = p.outputShifted = 0;
  p.trackedIndex = s->trackedIndex;
  p.trackedRegister = s->trackedRegister;
  if (options->programOrigin == kSpecialValue14 || options->chipType == 0x40000) p.registerShift = p.shiftBase = 0;
  // 7. Patches go behind the main body: with subroutines its closing
  // instruction jumps there, else the end word makes room.
  if (s->functionCount > 1 && s->endCodeIndex >= 0 && static_cast<uint32_t>(s->endCodeIndex) < words) {
    // The closing word at index 40 of a 100-word program becomes a jump of 60. The length is not
    // reduced, since the words behind it belong to subroutines.
    const uint32_t index = static_cast<uint32_t>(s->endCodeIndex);
    code[index] = scJumpWord((p.words - index) & 0x3FFFF);
  } else if (p.words > 0) {
    // The first patch overwrites the old end word, so the main body runs straight into it.
    --p.words;
  }
  // A model-4 main body's returns are end words of their own; they jump to
  // the patches too (a geometry program's main keeps its end, before the
  // subroutines its patches append).
  if (kind != kScKindGeometry) {
    // Limits the search to the main body; end words inside subroutines are left alone.
    const uint32_t mainEnd = s->functionCount > 1 && s->endCodeIndex >= 0 ? static_cast<uint32_t>(s->endCodeIndex)
                                                                           : p.words;
    scJumpMainEndsToPatches(code, std::min(mainEnd, p.words), p.words);
  }
  // 8.
  for (uint32_t slot = 0; slot < table.count; ++slot) {
    // Ascending slot order is part of the result: emitters such as the fog block append at
    // p.words, so what a lower slot wrote or renumbered is already in place for the higher ones.
    if (!(p.featureMask & bit(slot))) continue;
    // Any negative status, out of memory included, is reported as kScFail.
    if (table.slots[slot](fc, s, &p, slot << 16) < 0) return failBuild(s, compiled, variant, kind, true, kScFail);
  }
  // 9.
  code[p.words++] = scEndWord();
  // Includes the end word but not the 8 zero bytes that follow the code in the final block.
  const uint32_t bytes = p.words * 8;
  // 10.
  void* block = nullptr;
  if (s->options->allocate(bytes + 8, kScHostTag, &block) != 0 || !block)
    return failBuild(s, compiled, variant, kind, true, kScOutOfMemory);
  // Has to run after the last emitter, when positions are final, and before the copy, since the
  // scratch code is thrown away.
  scApplyJumpFixups(s, code, p.words);
  std::memcpy(block, code, bytes);
  std::memset(static_cast<uint8_t*>(block) + bytes, 0, 8);
  variant->code = static_cast<uint64_t*>(block);
  variant->codeBytes = bytes;
  variant->compileState = s;
  scStoreFinalCounts(s, compiled);
  // The code has been copied out by now; nothing in the variant points into the ring.
  osRangeRingDestroy(s->scratchRing);
  s->scratchRing = nullptr;
  p.scratch = nullptr;
  return result;
}

}  // namespace zticd
