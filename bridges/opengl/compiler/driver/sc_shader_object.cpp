// Shader objects: the recompile rule of pixel programs, the per-draw
// selection of a variant, its finalisation, eviction and release.
#include "compiler/driver/sc_shader_object.h"

#include <bit>
#include <cstring>

#include "cil/alloc_thunks.h"
#include "cil/cil_device.h"
#include "cil/os/block_pool.h"
#include "cil/os/os_hash_table.h"
#include "compiler/driver/sc_shader_stage.h"
#include "compiler/patch/sc_state_words.h"
#include "compiler/patch/sc_final_assembly.h"

namespace zticd {

namespace {

// Carries a shader object from compile to release. scCompileWithRetry compiles a pixel program, at
// times twice. For a draw, scGetFinalProgram picks a cache index for the stage's key and returns 1
// when the entry is new; scFinalizeProgram then has to fill it, starting from entry 0, the
// compiled program. Eviction, recompile and release all give back an entry's contents through
// releaseEntry, which needs the kind and options held by the compile state, so that state is
// cleared last.
constexpr uint32_t kChipFamilyA0 = 0xA0000;
constexpr uint32_t kOutputPatchBit = 0x40000000;
constexpr uint32_t kUsageNoInput = 31;

// The register-map record pointers an entry keeps, by kind.
struct EntryMaps {
  ScMapEntry** first;
  uint32_t firstCount;
  ScMapEntry** second;
  uint32_t secondCount;
};
// Pixel entries hold an input map directly followed by an output map. Other kinds hold just an
// output map, at byte 8 for geometry programs and byte 0 otherwise. The result points into the
// entry, so nulling a slot through it changes the entry itself.
EntryMaps mapsOf(ScCompiledShader* e, uint32_t kind) {
  if (kind == kScKindPixel) {
    auto* in = reinterpret_cast<ScInputMap*>(e->mapCopies);
    auto* out = reinterpret_cast<ScOutputMap*>(e->mapCopies + sizeof(ScInputMap));
    return {in->entries, kScInputMapEntries, out->entries, kScOutputMapEntries};
  }
  const uint32_t at = kind == kScKindGeometry ? 8 : 0;
  auto* out = reinterpret_cast<ScOutputMap*>(e->mapCopies + at);
  return {out->entries, kScOutputMapEntries, nullptr, 0};
}

// Slots are nulled even when there is no pool to take the record, so a second pass over the same
// array returns nothing twice.
void returnRecords(ScCompileOptions* o, ScMapEntry** records, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!records[i]) continue;
    if (o && o->registerMapPool && o->registerMapPool->firstPage) scReturnMapItem(o->registerMapPool, records[i]);
    records[i] = nullptr;
  }
}

// Gives back what one cache entry holds: its register-map records, its code,
// its code block and its extra buffer.
void releaseEntry(CilDevice* device, ScCompileOptions* o, uint32_t kind, ScCompiledShader* e) {
  const EntryMaps m = mapsOf(e, kind);
  returnRecords(o, m.first, m.firstCount);
  if (m.second) returnRecords(o, m.second, m.secondCount);
  if (e->code) {
    void* code = e->code;
    if (o && o->free) o->free(code);
    e->code = nullptr;
    e->codeBytes = 0;
  }
  // The GPU block is freed through the device, so this step works without compile options, unlike
  // the host buffers around it.
  if (e->codeBlock.allocation) cilFreeGpuMemory(&e->codeBlock, device);
  e->codeBlock.allocation = nullptr;
  if (e->extraFlag) {
    if (e->extra && o && o->free) o->free(e->extra);
    e->extra = nullptr;
    e->extraFlag = 0;
  }
}

void freeBlock(void* block, ScCompileOptions* o) {
  if (block && o && o->free) o->free(block);
}

uint32_t* appliedKeyOf(HwShaderStage* stage) {
  switch (stage->kind) {
    case kScStageVertex: return stage->tail.vertex.appliedKey;
    case kScStageGeometry: return stage->tail.geometry.appliedKey;
    default: return stage->tail.pixel.appliedKey;
  }
}

// The shortcut of chip family 0xA0000: the stage is dirty when a key input
// other than the ignored ones changed.
bool stageDirty(const HwShaderStage* stage, uint32_t kind) {
  if (kind == kScKindVertex) return (stage->tail.vertex.dirty & ~0x40u) != 0;
  // Bits 11 and 24 of the first word are ignored, while every bit of the second counts: dirty[0] =
  // 0x800 with dirty[1] = 0 is unchanged. Any kind but vertex reads the pixel tail, so callers
  // must pass vertex or pixel.
  return (stage->tail.pixel.dirty[0] & ~(0x800u | 0x1000000u)) != 0 || stage->tail.pixel.dirty[1] != 0;
}

uint32_t slotCrc(const OsHashTable* t, uint32_t index) {
  return index == kOsHashNoEntry || !t->entries ? 0xFFFFFFFFu : t->entries[index].crc;
}

}  // namespace

bool scMapEntryHasComponent(const ScMapEntry* e) {
  if (!e) return false;
  for (const ScMapComponent& c : e->component)
    if (c.flags & kScComponentUsed) return true;
  return false;
}

ScCompiledShader* scVariantEntry(const HwShader* shader, uint32_t index) {
  return static_cast<ScCompiledShader*>(osHashPayload(shader->variants, index));
}

bool scWantsPlainRecompile(const ScCompileState* s, const CilDevice* device) {
  // The upper half of a Direct3D version token is 0xFFFF for pixel shaders; other programs are
  // turned away here.
  if ((s->version >> 16) != 0xFFFF) return false;
  const uint32_t* u = s->encode.usedUnits;
  const uint64_t low = uint64_t{u[1]} << 32 | u[0], high = uint64_t{u[3]} << 32 | u[2];
  // The four words form a 128-bit mask. No bit or one bit set passes, so a program that samples
  // nothing qualifies too.
  if (std::popcount(low) + std::popcount(high) > 1) return false;
  if (s->inputRecordCount != 1 && s->inputRecordCount != 2) return false;
  uint32_t inputs = 0;
  for (uint32_t i = 0; i < kScInputMapEntries; ++i) {
    const ScMapEntry* e = s->inputMap.entries[i];
    if (!(s->inputMap.header.presence >> i & 1) || !scMapEntryHasComponent(e)) continue;
    // An input counts when its presence bit is set and some component is used, but the usage is
    // read from component 0 alone.
    if (e->component[0].usage != kUsageNoInput) ++inputs;
  }
  if (inputs < 1 || inputs > 5) return false;
  // Code is measured in units of 8 bytes, so 400 bytes count as 50. Without a result the count is
  // 0, which passes only if the minimum setting is 0.
  const uint32_t words = s->result ? s->result->codeBytes / 8 : 0;
  if (words < device->settings.ZTGDW_Patch_Min_Shader_Inst_Count_For_QXM7V ||
      words > device->settings.ZTGDW_Patch_Max_Shader_Inst_Count_For_QXM7V)
    return false;
  return s->registerShare >= 16;
}

HRESULT scCompileWithRetry(HwShader* shader, CilDevice* device, ScCompileInput* request) {
  ScCompileState* s = shader->compileState;
  // 1.
  const HRESULT first = scCompileShader(request, s);
  if (first < 0 || !device->settings.ZTGDW_ForceQXM7V) return first;
  // 2.
  if (!scWantsPlainRecompile(s, device) || !request->options->stateVariant) return first;
  // 3. The first compile's code and register-map records go back before the
  // output record is cleared; the key it was made for stays.
  ScCompiledShader* out = request->result;
  // This must come before scReleaseShader, which zeroes the state that s->kind is read from, and
  // before the memset below, which would lose the pointers to the code and records.
  releaseEntry(device, request->options, s->kind, out);
  // With the flag set, scReleaseShader still frees the literals, the descriptor memory and the
  // compile state's buffers, but leaves the variant cache alone.
  shader->flags |= kHwShaderKeepVariants;
  scReleaseShader(shader, device);
  shader->flags &= ~kHwShaderKeepVariants;
  uint32_t key[kScVariantKeyWords];
  std::memcpy(key, out->key, sizeof key);
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->key, key, sizeof key);
  const uint32_t saved = request->options->stateVariant;
  request->options->stateVariant = 0;
  const HRESULT second = scCompileShader(request, s);
  // The options belong to the request, so the borrowed field is put back whether or not the second
  // compile succeeded.
  request->options->stateVariant = saved;
  return second;
}

void scReleaseVariants(CilDevice* device, HwShader* shader, uint32_t keepBase) {
  OsHashTable* t = shader->variants;
  if (!t || !t->entries) return;
  ScCompileState* s = shader->compileState;
  const uint32_t kind = s ? s->kind : 0;
  ScCompileOptions* o = s ? s->options : nullptr;
  const uint32_t last = keepBase ? 1 : 0;
  // The index is tested before it is lowered: with 4 entries in use the loop visits 3, 2, 1 when
  // the base is kept, and 3, 2, 1, 0 otherwise.
  for (uint32_t index = t->entriesInUse; index-- > last;) {
    // The contents go first, because the entry lies in the table's payload and must still be there
    // to be read.
    releaseEntry(device, o, kind, scVariantEntry(shader, index));
    osHashRemove(t, index, keepBase ? 1 : 0);
    if (!t->entries) break;
  }
}

// A full table is emptied down to entry 0 and the lookup is tried once more. Pointers to entries
// above 0 must not be used after this call. The second answer is returned even if it is another
// failure, so callers test the index.
uint32_t scInsertVariantEvicting(HwShader* shader, CilDevice* device, const void* key, uint32_t* index) {
  uint32_t r = osHashLookupInsert(key, shader->variants, index);
  if (r != kOsHashFull) return r;
  scReleaseVariants(device, shader, 1);
  return osHashLookupInsert(key, shader->variants, index);
}

uint32_t scGetFinalProgram(HwShaderStage* stage, CilDevice* device, ScCompiledShader** out) {
  HwShader* S = stage->boundShader;
  ScCompileState* s = S->compileState;
  ScFinalizeContext* fc = stage->finalizeContext;
  uint32_t index = kOsHashNoEntry;
  bool found = false, chosen = false;
  // 1.
  if (device->clientKind == kChipFamilyA0 && (s->kind == kScKindVertex || s->kind == kScKindPixel)) {
    const bool dirty = stageDirty(stage, s->kind);
    if (dirty) ++stage->generation;
    // The generation catches changes counted while another shader was bound: if the stage is at 5
    // and this shader was last selected at 4, the key is looked up again even though nothing is
    // dirty now.
    const bool needed = dirty || S->stageGeneration != stage->generation;
    S->stageGeneration = stage->generation;
    if (!needed && S->selectedIndex != -1) {
      index = static_cast<uint32_t>(S->selectedIndex);
      found = chosen = true;
    }
  }
  if (!chosen) {
    // 2.
    if (scComputeFinalSize(fc, s) == 0) {
      // A final size of 0 means the compiled program is used directly, without a cache lookup or
      // finalisation.
      index = 0;
      found = true;
    } else {
      // 3.
      found = scInsertVariantEvicting(S, device, stage->keyPointer, &index) == kOsHashFound;
    }
  }
  if (index == kOsHashNoEntry) {
    // The cache could not grow: nothing to draw with.
    *out = nullptr;
    // The return value 0 does not promise a program; the caller has to test *out as well.
    return 0;
  }
  // 4.
  ScCompiledShader* entry = scVariantEntry(S, index);
  // 5.
  if (s->kind == kScKindPixel && entry->pixelOutputCheck && index == 0 && !(s->options->flags & 0x2)) {
    uint32_t* applied = appliedKeyOf(stage);
    // Bit 30 is set in both key copies only for the size computation and the lookup, which gives
    // the patched variant a cache slot apart from the unpatched key. The finalisation record
    // points at these same copies, so it sees the bit too.
    stage->keyPointer[0] |= kOutputPatchBit;
    applied[0] |= kOutputPatchBit;
    scComputeFinalSize(fc, s);
    found = scInsertVariantEvicting(S, device, stage->keyPointer, &index) == kOsHashFound;
    // Both copies are restored before the index is tested, so the failure path does not leave the
    // bit behind either.
    stage->keyPointer[0] &= ~kOutputPatchBit;
    applied[0] &= ~kOutputPatchBit;
    if (index == kOsHashNoEntry) {
      *out = nullptr;
      return 0;
    }
    // The index may now name another entry, so the pointer is fetched again.
    entry = scVariantEntry(S, index);
  }
  // 6.
  if (found) {
    s->result = entry;
  } else {
    entry->ownerSerial = S->serial;
    entry->keyCrc = slotCrc(S->variants, index);
  }
  // 7.
  if (static_cast<int32_t>(index) != S->selectedIndex || !found) {
    // A new entry counts as a change even at the same index: after an eviction, slot 1 may be
    // filled again while 1 is still the selected index, yet its code is different.
    S->selectedIndex = static_cast<int32_t>(index);
    S->selectionChanged = 1;
  }
  // 8.
  *out = entry;
  return found ? 0 : 1;
}

// A cache hit leaves s->result on the selected variant, so it is pointed back at entry 0 before
// assembly. State words are built only after assembly has succeeded.
HRESULT scFinalizeProgram(HwShaderStage* stage, CilDevice* device, ScCompiledShader* entry) {
  HwShader* S = stage->boundShader;
  ScCompileState* s = S->compileState;
  // 1.
  s->result = scVariantEntry(S, 0);
  entry->compileState = s;
  // 2.
  const uint32_t bytes = stage->keyLength < sizeof entry->key ? stage->keyLength : sizeof entry->key;
  // The copy is bounded by both the stage's key length and the entry's key array; a geometry key,
  // for instance, is 68 bytes.
  std::memcpy(entry->key, stage->keyPointer, bytes);
  if (s->kind == kScKindPixel && (s->options->optionsC & 0x1000000)) entry->key[0] |= kOutputPatchBit;
  // 3.
  stage->finalizeContext->entry = entry;
  const HRESULT rc = scAssembleFinalCode(stage->finalizeContext, s);
  // 4.
  if (rc >= 0) scBuildStateWords(entry, device);
  return rc;
}

void scClearCompileState(ScCompileState* s) {
  ScCompileOptions* o = s->options;
  // While a compile holds its workspace the pixel input and output records
  // lie inside it; after a compile they are host blocks of their own.
  const bool recordsInWorkspace = s->workspace != nullptr;
  if (s->workspace && o) scFreeCompileState(o, s);
  void* blocks[] = {s->constantBuffers, s->swizzleSlots,    s->resourceTable,       s->constantGroups,
                    s->texCoordOutputs, s->encode.relocations, s->outputComponentTable};
  for (void* b : blocks) freeBlock(b, o);
  if (!recordsInWorkspace) {
    freeBlock(s->inputRecords, o);
    freeBlock(s->outputRecords, o);
  }
  // This also wipes the kind and the options, so a caller that needs them must read them
  // beforehand.
  std::memset(s, 0, sizeof *s);
}

// Without a compile state nothing is released and 0 is returned. Otherwise the variants, the input
// records and the GPU blocks go first, since the final clearing removes the options and the kind
// those steps use.
HRESULT scReleaseShader(HwShader* shader, CilDevice* device) {
  ScCompileState* s = shader->compileState;
  if (!s) return 0;
  if (!(shader->flags & kHwShaderKeepVariants)) {
    scReleaseVariants(device, shader, 0);
    if (shader->variants) osHashDestroy(shader->variants);
    shader->variants = nullptr;
  }
  if (s->kind == kScKindVertex || s->kind == kScKindGeometry) returnRecords(s->options, s->inputMap.entries, kScInputMapEntries);
  // Pixel programs keep their maps in the output entry (given back with it);
  // the output map's records of every kind are the entry's too: the
  // clearing of the state below drops the pointers.
  if (shader->literals.block.allocation) cilFreeGpuMemory(&shader->literals.block, device);
  shader->literals.block.allocation = nullptr;
  if (shader->descriptorMemory.allocation) cilFreeGpuMemory(&shader->descriptorMemory, device);
  shader->descriptorMemory.allocation = nullptr;
  scClearCompileState(s);
  return 0;
}

}  // namespace zticd
