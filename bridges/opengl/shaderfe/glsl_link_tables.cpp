// Link-time tables of a GLSL program, built from its GlslLinkInfo.
#include "shaderfe/glsl_link_tables.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "context/gl_context.h"
#include "shaderfe/glsl_neighbours.h"

namespace zticd {

namespace {

// Slot base of each usage code; -1 where the code takes no slot.
constexpr int32_t kUsageSlotBase[] = {0, 16, 2, -1, 8, -1, 3, 5, -1, -1, -1};

// Returns -1 for a code beyond the table as well as for one without a slot, so callers need only
// test the sign. Usage 4 with index 3 gives 8 + 3 = 11. The sum has no upper bound here; callers
// check it against their own table or mask width.
int32_t slotOf(uint32_t usage, uint32_t index) {
  if (usage >= sizeof kUsageSlotBase / sizeof kUsageSlotBase[0] || kUsageSlotBase[usage] < 0) return -1;
  return kUsageSlotBase[usage] + static_cast<int32_t>(index);
}

// A matrix attribute takes one slot and one register per column, in consecutive order. Type codes
// not listed count as a single column, so the caller's column loop runs once for them.
uint32_t matrixColumns(uint32_t type) {
  switch (type) {
    case 12: case 17: case 19: return 2;
    case 13: case 15: case 20: return 3;
    case 14: case 16: case 18: return 4;
    default: return 1;
  }
}

// Type codes that glslResetSamplerSlots takes out of textureSamplerMask.
bool isBufferSampler(uint32_t type) { return type == 38 || type == 46 || type == 54; }

// Stage base of the hardware sampler indices: vertex 16, geometry 32, fragment 0.
constexpr uint32_t kSamplerStageBase[kGlslStages] = {16, 32, 0};

}  // namespace

// Rebuilds the tables from scratch, so nothing of an earlier link survives. attributeSlots maps a
// slot to its input register, with -1 for an unused slot, and attributeSlotMask has a bit set for
// exactly the slots that are filled.
void glslBuildAttributeSlots(GlslProgramObject* p) {
  for (int32_t& slot : p->attributeSlots) slot = -1;
  p->attributeSlotMask = 0;
  p->vertexNumberRegister = -1;
  p->instanceNumberRegister = -1;
  const GlslLinkInfo& info = p->linkInfo;
  for (uint32_t i = 0; i < info.attributeCount; ++i) {
    const GlslAttributeRecord& r = info.attributes[i];
    // Both number registers are noted before the slot test below, so they are kept even when their
    // usage code takes no slot.
    if (r.usage == kGlslUsageVertexId) p->vertexNumberRegister = static_cast<int32_t>(r.inputRegister);
    if (r.usage == kGlslUsageInstanceId) p->instanceNumberRegister = static_cast<int32_t>(r.inputRegister);
    int32_t slot = slotOf(r.usage, r.usageIndex);
    if (slot < 0) continue;
    // Usage 1 with index 0 yields 16, which is folded onto slot 0, the same slot that usage 0 with
    // index 0 takes. If a program has both, the later record sets the register.
    if (slot == 16) slot = 0;
    const uint32_t columns = matrixColumns(r.type);
    for (uint32_t c = 0; c < columns; ++c) {
      const int32_t s = slot + static_cast<int32_t>(c);
      // A matrix that starts near the end keeps the columns that fit. With slot 10, register 4 and
      // three columns, slots 10, 11 and 12 get registers 4, 5 and 6, as far as the table reaches.
      if (s >= kGlslAttributeSlots) break;
      p->attributeSlots[s] = static_cast<int32_t>(r.inputRegister + c);
      p->attributeSlotMask |= 1u << s;
    }
  }
  p->inputMask = 0;
  for (uint32_t i = 0; i < info.fragmentInputCount; ++i) {
    const GlslVaryingRecord& r = info.fragmentInputs[i];
    // Slot 16 is not folded onto 0 here, so in inputMask usage 1 with index 0 has bit 16 of its
    // own.
    const int32_t slot = slotOf(r.usage, r.usageIndex);
    // The upper bound keeps the shift within the 32 bits of the mask; a shift by 32 or more would
    // be undefined.
    if (slot >= 0 && slot < 32) p->inputMask |= 1u << slot;
  }
}

// Indexed by colour number, not by record order: a record with color 2 and outputRegister 5 sets
// fragDataSlots[2] to 5. Colours without a record stay -1, and those beyond the table are ignored.
void glslBuildFragDataSlots(GlslProgramObject* p) {
  for (int32_t& slot : p->fragDataSlots) slot = -1;
  const GlslLinkInfo& info = p->linkInfo;
  for (uint32_t i = 0; i < info.fragmentOutputCount; ++i) {
    const GlslFragDataRecord& r = info.fragmentOutputs[i];
    if (r.color < kGlslFragDataSlots) p->fragDataSlots[r.color] = static_cast<int32_t>(r.outputRegister);
  }
}

void glslResetSamplerSlots(GlslProgramObject* p) {
  // kGlslSamplerIndices is one past the last valid index and here marks a sampler index that the
  // program does not use.
  for (int32_t& unit : p->samplerUnits) unit = kGlslSamplerIndices;
  // The mask starts with a bit for each hardware index, used or not; only buffer samplers lose
  // theirs below. The 64-bit one is needed because the indices go past 31.
  p->textureSamplerMask = (uint64_t{1} << kGlslSamplerIndices) - 1;
  const GlslLinkInfo& info = p->linkInfo;
  for (uint32_t i = 0; i < info.samplerCount; ++i) {
    const GlslSamplerRecord& r = info.samplers[i];
    for (uint32_t e = 0; e < r.elements; ++e) {
      for (int s = 0; s < kGlslStages; ++s) {
        // Array elements carry their own slot for each stage, so one element used in two stages
        // fills two hardware indices.
        if (!r.stages[e].used[s]) continue;
        // Slot 3 becomes index 19 in the vertex stage, 35 in the geometry stage and 3 in the
        // fragment stage.
        const uint32_t index = kSamplerStageBase[s] + r.stages[e].slot[s];
        if (index >= kGlslSamplerIndices) continue;
        // Used samplers start on texture unit 0, which sets them apart from the unused marker.
        p->samplerUnits[index] = 0;
        if (isBufferSampler(r.type)) p->textureSamplerMask &= ~(uint64_t{1} << index);
      }
    }
  }
}

bool glslCreateConstantBuffers(GlContext* gc, GlslProgramObject* p) {
  for (int s = 0; s < kGlslStages; ++s) {
    for (int k = 0; k < kGlslConstantSlots; ++k) {
      gcFreeUniformStorage(gc, p->constantBuffers[s][k]);
      // Clearing the pointer at once means that a failed allocation further down leaves null
      // entries, not pointers to freed handles, for glslDeleteProgramObject to walk over.
      p->constantBuffers[s][k] = nullptr;
      p->constantBufferOffsets[s][k] = 0;
      p->constantBufferSizes[s][k] = 0;
    }
  }
  const GlslLinkInfo& info = p->linkInfo;
  uint32_t largest[kGlslStages][kGlslConstantSlots] = {};
  for (uint32_t i = 0; i < info.totalCount; ++i) {
    const GlslUniformRecord& r = info.uniforms[i];
    // Only uniforms outside named blocks (block is -1) and not bindable live in these private
    // buffers.
    if (r.bindable || r.block != -1) continue;
    for (int s = 0; s < kGlslStages; ++s) {
      if (!r.used[s] || r.slot[s] >= static_cast<uint32_t>(kGlslConstantSlots)) continue;
      // The buffer must reach the furthest extent of the uniforms in it, counted in 32-bit words.
      // Extents of 4, 12 and 8 in one slot give 12 words, stored below as a size of 48 bytes.
      if (r.extent[s] > largest[s][r.slot[s]]) largest[s][r.slot[s]] = r.extent[s];
    }
  }
  for (int s = 0; s < kGlslStages; ++s) {
    for (int k = 0; k < kGlslConstantSlots; ++k) {
      // A slot that no uniform reaches keeps a null handle and size 0.
      if (largest[s][k] == 0) continue;
      UniformStorageHandle* handle = gcCreateUniformStorage(gc, largest[s][k]);
      if (!handle) {
        gcSetContextError(gc, GL_OUT_OF_MEMORY);
        // Handles made so far stay in the program, which still owns them; the next call here or
        // the program's deletion frees them.
        return false;
      }
      p->constantBuffers[s][k] = handle;
      p->constantBufferOffsets[s][k] = 0;
      p->constantBufferSizes[s][k] = static_cast<int32_t>(largest[s][k] * 4);
    }
  }
  // Uniforms declared with an initializer start with its value.
  for (uint32_t i = 0; i < info.totalCount; ++i) {
    const GlslUniformRecord& r = info.uniforms[i];
    if (r.bindable || r.block != -1 || r.builtinState) continue;
    uint32_t words = 0;
    const uint32_t* initial = OGL_Compiler_GetUniformInitializer(p->compilerHandle, r.name, &words);
    if (!initial) continue;
    // The initial value is written to each stage that uses the uniform, since the stages have
    // separate storage and may place it at different offsets.
    for (int s = 0; s < kGlslStages; ++s) {
      if (!r.used[s] || r.slot[s] >= static_cast<uint32_t>(kGlslConstantSlots)) continue;
      UniformStorageHandle* handle = p->constantBuffers[s][r.slot[s]];
      if (!handle || !handle->storage || !handle->storage->shadow) continue;
      const uint64_t at = uint64_t{r.offset[s]} * 4;
      const uint64_t size = static_cast<uint64_t>(handle->storage->size);
      // Without this test the unsigned size - at below would wrap round and the copy would run
      // past the shadow.
      if (at >= size) continue;
      // The copy is cut at the end of the storage: offset 6 gives byte 24, so in 32 bytes of
      // storage a 4-word value has only its first 8 bytes copied.
      std::memcpy(handle->storage->shadow + at, initial, static_cast<size_t>(std::min<uint64_t>(uint64_t{words} * 4, size - at)));
      handle->dirty = 1;
    }
  }
  glslBindBuiltinState(p);
  return true;
}

// Gives one location to each array element, listed uniforms first and samplers after them.
// Uniforms of 3 and 1 elements and one sampler of 2 give entries 0, 0, 0, 1, 0, 0, with
// uniformCount 4 and totalCount 6. An entry from uniformCount on is an index into samplers, not
// uniforms.
bool glslBuildLocationTable(GlContext* gc, GlslProgramObject* p) {
  GlslLinkInfo& info = p->linkInfo;
  uint64_t uniformCount = 0;
  for (uint32_t i = 0; i < info.listedCount; ++i) uniformCount += info.uniforms[i].elements;
  uint64_t total = uniformCount;
  for (uint32_t i = 0; i < info.samplerCount; ++i) total += info.samplers[i].elements;
  // The sums are 64-bit so that they cannot wrap before this test. The limit keeps total * 4
  // within 32 bits: 0x3FFFFFFF * 4 is 0xFFFFFFFC.
  if (total > 0x3FFFFFFFu) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  if (total > 0) {
    auto* entries = static_cast<uint32_t*>(gc->services.alloc(gc, static_cast<uint32_t>(total * 4)));
    if (!entries) {
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return false;
    }
    // The old table goes only once the new one exists, so a failed allocation leaves the old
    // entries and counts in place.
    gc->services.free(gc, p->locations.entries);
    p->locations.entries = entries;
  }
  p->locations.totalCount = static_cast<uint32_t>(total);
  p->locations.uniformCount = static_cast<uint32_t>(uniformCount);
  uint32_t location = 0;
  for (uint32_t i = 0; i < info.listedCount; ++i) {
    // The first location of the record; element e is found at firstLocation + e.
    info.uniforms[i].firstLocation = location;
    for (uint32_t e = 0; e < info.uniforms[i].elements; ++e) p->locations.entries[location++] = i;
  }
  for (uint32_t i = 0; i < info.samplerCount; ++i) {
    info.samplers[i].firstLocation = location;
    for (uint32_t e = 0; e < info.samplers[i].elements; ++e) p->locations.entries[location++] = i;
  }
  return true;
}

// Works in two phases: first it allocates the new tables, then it swaps them in. A failure in the
// first phase frees the new blocks and leaves the program's old tables untouched.
bool glslResolveXfbVaryings(GlContext* gc, GlslProgramObject* p) {
  const GlslLinkInfo& info = p->linkInfo;
  // The outputs of the vertex-processing stages, as transform feedback reports them.
  struct Stage {
    uint32_t count;
    const GlslVaryingRecord* records;
    GlslStageOutputs* outputs;
  };
  const Stage stages[2] = {{p->hasVertexShader ? info.vertexOutputCount : 0, info.vertexOutputs, &p->vertexOutputs},
                           {p->hasGeometryShader ? info.geometryOutputCount : 0, info.geometryOutputs,
                            &p->geometryOutputs}};
  GlslOutputRecord* made[2] = {};
  for (int k = 0; k < 2; ++k) {
    // A stage that is absent or has no outputs keeps a null table, which the swap below stores
    // with count 0.
    if (stages[k].count == 0) continue;
    made[k] = static_cast<GlslOutputRecord*>(gc->services.alloc(gc, stages[k].count * sizeof(GlslOutputRecord)));
    if (!made[k]) {
      gc->services.free(gc, made[0]);
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return false;
    }
    for (uint32_t i = 0; i < stages[k].count; ++i)
      made[k][i] = {stages[k].records[i].name, stages[k].records[i].type,
                    static_cast<int32_t>(stages[k].records[i].elements)};
  }
  uint32_t* map = nullptr;
  if (p->varyingCount > 0) {
    map = static_cast<uint32_t*>(gc->services.alloc(gc, p->varyingCount * sizeof(uint32_t)));
    if (!map) {
      gc->services.free(gc, made[0]);
      gc->services.free(gc, made[1]);
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return false;
    }
  }
  for (int k = 0; k < 2; ++k) {
    gc->services.free(gc, const_cast<GlslOutputRecord*>(stages[k].outputs->records));
    *stages[k].outputs = {made[k], made[k] ? stages[k].count : 0};
  }
  gc->services.free(gc, const_cast<uint32_t*>(p->varyingMap));
  p->varyingMap = map;
  p->varyingMapCount = p->varyingCount;
  // With a geometry shader, feedback captures that stage's outputs, so vertex outputs are not
  // searched even when a name occurs only there.
  const GlslStageOutputs& searched = p->hasGeometryShader ? p->geometryOutputs : p->vertexOutputs;
  for (uint32_t v = 0; v < p->varyingCount; ++v) {
    map[v] = searched.count;  // no output of that name
    for (uint32_t i = 0; i < searched.count; ++i) {
      // The first match wins. With outputs a, b, c and varyings c, x the map becomes 2, 3, where 3
      // equals the count and so means not found.
      if (std::strcmp(searched.records[i].name, p->varyingNames[v]) == 0) {
        map[v] = i;
        break;
      }
    }
  }
  return true;
}

}  // namespace zticd
