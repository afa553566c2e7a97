// GLSL programs on the hardware: building, testing, releasing and freeing a
// program's hardware shaders, and binding them, their constant buffers and
// their sampler units for a draw.
#include "hw/programs/hw_glsl_program.h"

#include <algorithm>
#include <cstring>

#include "cil/cil_resource.h"
#include "cil/cm_context.h"
#include "cil/os/os_memory.h"
#include "compiler/driver/sc_shader_object.h"
#include "context/gl_context.h"
#include "context/records/hw_surface_records.h"
#include "ffshader/ffe_attribute_slots.h"
#include "ffshader/hwp_shaders.h"
#include "hw/buffers/hw_buffers.h"
#include "hw/device/hw_context.h"
#include "hw/programs/hw_colour_clamp_tokens.h"
#include "hw/state/hw_stage_state.h"
#include "hw/buffers/hw_uniform_storage.h"

namespace zticd {

namespace {

constexpr uint32_t kNothingBound = 0xFFFFFFFFu;
constexpr uint32_t kColourOutput = 10;
constexpr uint32_t kRebindStages =
    kGcDirty8GlslVertexPipeline | kGcDirty8GlslFragmentPipeline | kGcDirty8GlslGeometryPipeline;
// Hardware sampler index of a stage's slot 0: vertex, geometry, fragment.
constexpr int kSamplerBase[kGlslStages] = {16, 32, 0};

HwContext* hwOf(GlContext* gc) { return gc->hw.device.hwContext; }

GlslHwProgram* recordOf(const GlslProgramObject* p) { return p ? p->hwProgram : nullptr; }

HwShader** shaderSlot(GlslHwProgram* r, int stage) {
  return stage == 0 ? &r->vertexShader : stage == 1 ? &r->geometryShader : &r->pixelShader;
}

// The draw stages let go of a shader that is about to be destroyed: the next
// draw binds whatever the selection chooses then.
void detachFromStages(HwContext* hw, int stage, const HwShader* shader) {
  HwStageSlot* slots[kGlslStages] = {&hw->drawStages.vertex, &hw->drawStages.geometry, &hw->drawStages.pixel};
  void** states[kGlslStages] = {&hw->vertexShaderState, &hw->geometryShaderState, &hw->pixelShaderState};
  HwStageSlot& slot = *slots[stage];
  if (slot.chosen == shader) slot.chosen = nullptr;
  if (slot.bound == shader) {
    slot.bound = nullptr;
    slot.boundId = kNothingBound;
  }
  if (*states[stage] == shader->state) *states[stage] = nullptr;
  if (stage == 1 && hw->geometryShaderBinding == shader) hw->geometryShaderBinding = nullptr;
}

void destroyShaders(GlContext* gc, GlslHwProgram* r) {
  HwContext* hw = hwOf(gc);
  if (r->clampedVertexShader && hw) {
    detachFromStages(hw, 0, r->clampedVertexShader);
    hwpDestroyShader(r->clampedVertexShader, hw);
  }
  r->clampedVertexShader = nullptr;
  r->clampedFailed = 0;
  r->colourOutputs = 0;
  for (int s = 0; s < kGlslStages; ++s) {
    HwShader** slot = shaderSlot(r, s);
    if (*slot && hw) {
      detachFromStages(hw, s, *slot);
      hwpDestroyShader(*slot, hw);
    }
    *slot = nullptr;
    // The texture-size table's CPU copy is kept with the stage's record.
    if (r->stagePrograms[s] && r->stagePrograms[s]->sizeTable) osFreeMem(r->stagePrograms[s]->sizeTable);
    gc->services.free(gc, r->stagePrograms[s]);
    r->stagePrograms[s] = nullptr;
  }
  r->built = 0;
  r->builtSerial = 0;
}

const GlslExecutable* executableOf(const GlslProgramObject* p, int stage) {
  if (stage == 0) return OGL_Compiler_GetBinVertexExecutable(p->compilerHandle);
  if (stage == 1) return OGL_Compiler_GetBinGeometryExecutable(p->compilerHandle);
  return OGL_Compiler_GetBinFragmentExecutable(p->compilerHandle);
}

bool hasStage(const GlslProgramObject* p, int stage) {
  return stage == 0 ? p->hasVertexShader : stage == 1 ? p->hasGeometryShader : p->hasFragmentShader;
}

// Where the compile placed buffer k of the stage in the constant file: each
// part of 16 registers in a window of its own (slot byte = its first
// constant register, start register = the buffer register it begins at), or
// the buffer whole in consecutive windows from its base. A buffer the
// compile placed nowhere gets no block: the slots it would take belong to
// the buffers that were placed.
constexpr uint32_t kPlacedWhole = 0x2;
void placeBlock(const ScCompileState* cs, int k, uint32_t registers, HwGlslConstantBlock* b) {
  *b = HwGlslConstantBlock{};
  const ScConstantBufferRecord* rec = cs && cs->constantBuffers ? &cs->constantBuffers[k] : nullptr;
  if (!rec || registers == 0) return;
  if (rec->partCount > 0) {
    static_assert(kHwGlslBlockWindows >= static_cast<int>(kScConstantBufferParts), "a window for every range the compiler places");
    const uint32_t parts = std::min<uint32_t>(rec->partCount, kHwGlslBlockWindows);
    for (uint32_t q = 0; q < parts; ++q) {
      b->windows[q].slotByte = static_cast<uint8_t>(rec->partBase[q]);
      b->windows[q].startRegister = rec->partFirst[q];
    }
    b->windowCount = parts;
  } else if (rec->flags & kPlacedWhole) {
    b->flags = kHwGlslBlockWholeWindows;
    b->startRegister = rec->baseRegister;
  } else {
    return;
  }
  b->flags |= kHwGlslBlockUsed;
  b->size = registers;
}

// The compiler's own constant block (its 17th buffer record), when the
// compile laid it out in constant registers: block 16, the texture-size
// table, covers it in whole windows from its first register. Each resource
// whose size the program reads takes the row of its information slot, past
// the block's leading registers, shaped by its resource dimension. A block
// read through a constant buffer gets no table: its sizes read 0.
constexpr uint32_t kCompilerBlockRecord = 16;
constexpr uint32_t kCompilerBlockLaidOut = 0x1;
constexpr uint32_t kCompilerBlockDirect = 0x2;
constexpr uint16_t kNoInformationSlot = 0xFFFF;
// Whether the stage's token program queries a resource's size (RESINFO):
// only such programs take the table, so that others bind and upload no
// more than before. The walk follows each instruction's length (custom
// data: the word after its opcode) and stops at a malformed one.
constexpr uint32_t kTokenResinfo = 0x3D;
constexpr uint32_t kTokenCustomData = 0x35;
bool queriesSizes(const GlslExecutable* e) {
  if (!e || !e->code || e->codeLength < 2) return false;
  const uint32_t end = std::min<uint32_t>(e->codeLength, e->code[1]);
  for (uint32_t at = 2; at < end;) {
    const uint32_t token = e->code[at];
    const uint32_t opcode = token & 0x7FF;
    if (opcode == kTokenResinfo) return true;
    const uint32_t length = opcode == kTokenCustomData ? (at + 1 < end ? e->code[at + 1] : 0) : token >> 24 & 0x7F;
    if (length == 0) return false;
    at += length;
  }
  return false;
}

void placeSizeTable(const ScCompileState* cs, const GlslExecutable* e, HwGlslStageProgram* sp) {
  for (HwGlslSamplerSize& sampler : sp->samplers) sampler.row = kHwGlslNoSizeRow;
  if (!queriesSizes(e) || !cs || !cs->constantBuffers || !cs->resourceTable || !cs->resourceSlots) return;
  const ScConstantBufferRecord& rec = cs->constantBuffers[kCompilerBlockRecord];
  if ((rec.flags & (kCompilerBlockLaidOut | kCompilerBlockDirect)) != (kCompilerBlockLaidOut | kCompilerBlockDirect))
    return;
  const uint32_t start = rec.words[0];
  const uint32_t first = cs->constantBlock[0] >= start ? cs->constantBlock[0] - start : 0;
  // Whole windows, so that the chip's window reads stay inside the table.
  const uint32_t rows = (std::max<uint32_t>(rec.bindingCount, first + cs->resourceSlots) + 15) / 16 * 16;
  const uint32_t last = std::min<uint32_t>(cs->resourceCount, kHwGlslSamplers - 1);
  bool any = false;
  for (uint32_t r = 0; r <= last; ++r) {
    const ScResourceEntry& e = cs->resourceTable[r];
    if (e.words[2] == kNoInformationSlot || e.words[2] >= cs->resourceSlots) continue;
    sp->samplers[r].dimensionClass = static_cast<uint16_t>(e.words[0] & 0xF);
    sp->samplers[r].row = static_cast<uint16_t>(first + e.words[2]);
    sp->sizeQueryMask[r / 32] |= 1u << (r % 32);
    sp->highestSampler = r;
    any = true;
  }
  if (!any) return;
  sp->sizeRows = rows;
  HwGlslConstantBlock& b = sp->blocks[kCompilerBlockRecord];
  b.flags = kHwGlslBlockUsed | kHwGlslBlockWholeWindows;
  b.startRegister = start;
  b.size = rows;
}

// The register of a pixel program's output o, counted in components (4
// a register): where the compile's output map puts its first component,
// register o when the map has no entry for it.
uint32_t colourRegister(const ScCompileState* cs, uint32_t o) {
  const ScMapEntry* e = cs && o < kScOutputMapEntries ? cs->outputMap.entries[o] : nullptr;
  if (!e || e->component[0].link < 0) return 4 * o;
  return static_cast<uint32_t>(e->component[0].link) & ~3u;
}

// The output declarations of the pixel shader's state: for each colour
// output, the components the compile's output map has in use, at the
// output's register.
void declareColourOutputs(const ScCompileState* cs, const HwGlslStageProgram* sp, HwShaderState* state) {
  std::memset(state->outputDecl, 0, sizeof state->outputDecl);
  for (uint32_t o = 0; cs && o < kGlslFragDataSlots && o < kScOutputMapEntries; ++o) {
    const ScMapEntry* e = cs->outputMap.entries[o];
    const uint32_t r = sp->outputs[o].reg;
    if (!e || r >= 32) continue;
    for (uint32_t k = 0; k < 4; ++k)
      if (e->component[k].flags & kScComponentUsed) state->outputDecl[r][k] |= 1;
  }
}

// The constant blocks the stage emission binds for the program's slots,
// from the placement the stage's compile decided; the size of each is the
// slot's range in registers.
HwGlslStageProgram* stageProgramOf(GlContext* gc, const GlslProgramObject* p, const HwShader* shader, int stage) {
  auto* sp = static_cast<HwGlslStageProgram*>(gc->services.calloc(gc, 1, sizeof(HwGlslStageProgram)));
  if (!sp) return nullptr;
  uint32_t registers[kGlslConstantSlots] = {};
  for (int k = 0; k < kGlslConstantSlots; ++k) {
    if (!p->constantBuffers[stage][k]) continue;
    const int32_t bytes = p->constantBufferSizes[stage][k];
    registers[k] = bytes > 0 ? (static_cast<uint32_t>(bytes) + 15) / 16 : 0;
  }
  // A bindable uniform's slot holds a buffer bound later: its block covers
  // the registers the program reads there.
  const GlslLinkInfo& info = p->linkInfo;
  // So does a uniform block's slot, over its members.
  for (uint32_t i = 0; i < info.settableCount && info.uniforms; ++i) {
    const GlslUniformRecord& u = info.uniforms[i];
    if ((!u.bindable && u.block < 0) || !u.used[stage] || u.slot[stage] >= static_cast<uint32_t>(kGlslConstantSlots))
      continue;
    registers[u.slot[stage]] = std::max(registers[u.slot[stage]], (u.extent[stage] + 3) / 4);
  }
  const ScCompileState* cs = shader ? shader->compileState : nullptr;
  for (int k = 0; k < kGlslConstantSlots; ++k) placeBlock(cs, k, registers[k], &sp->blocks[k]);
  placeSizeTable(cs, executableOf(p, stage), sp);
  if (stage == 2) {
    // Output o is the colour of draw buffer o, in the register the compile
    // put it (the stage emission takes only the registers the shader
    // declares).
    for (uint32_t o = 0; o < kGlslFragDataSlots; ++o) {
      sp->outputs[o].kind = kColourOutput;
      sp->outputs[o].reg = colourRegister(cs, o);
      sp->outputMask |= uint64_t{1} << o;
    }
    sp->outputCount = kGlslFragDataSlots;
  }
  return sp;
}

bool createShader(HwContext* hw, int stage, const GlslExecutable* e, HwShader** out) {
  if (stage == 0) return hwpCreateVertexShader(hw, e->code, e->codeLength, out);
  if (stage == 1) return hwpCreateGeometryShader(hw, e->code, e->codeLength, out);
  return hwpCreatePixelShader(hw, e->code, e->codeLength, out);
}

// The stage's sampler-to-unit map and constant blocks on the shader's state.
void attachShader(const GlslProgramObject* p, GlslHwProgram* r, int stage, HwShader* shader) {
  HwShaderState* state = shader ? shader->state : nullptr;
  if (!state) return;
  for (int i = 0; i < kHwStageSlots; ++i) {
    const int32_t unit = p->samplerUnits[kSamplerBase[stage] + i];
    state->samplerUnitMap[i] = unit >= 0 && unit < kHwTextureUnits ? unit : -1;
  }
  state->hasSamplerUnitMap = 1;
  state->glsl = r->stagePrograms[stage];
  if (stage == 2 && state->glsl) declareColourOutputs(shader->compileState, state->glsl, state);
}

void attachStage(const GlslProgramObject* p, GlslHwProgram* r, int stage) {
  attachShader(p, r, stage, *shaderSlot(r, stage));
  if (stage == 0) attachShader(p, r, stage, r->clampedVertexShader);
}

// The vertex program's twin whose colour writes saturate: the same tokens
// but for the saturate control, so the compile places its constants as the
// plain program's and the twin reads the same stage record.
bool buildClampedVertexShader(GlContext* gc, HwContext* hw, const GlslProgramObject* p, GlslHwProgram* r) {
  const GlslExecutable* e = executableOf(p, 0);
  if (!e || !e->code || e->codeLength == 0) return false;
  auto* tokens = static_cast<uint32_t*>(gc->services.calloc(gc, e->codeLength, sizeof(uint32_t)));
  if (!tokens) return false;
  bool built = hwSaturateColourWrites(e->code, e->codeLength, r->colourOutputs, tokens) &&
               hwpCreateVertexShader(hw, tokens, e->codeLength, &r->clampedVertexShader);
  gc->services.free(gc, tokens);
  if (!built) {
    if (r->clampedVertexShader) hwpDestroyShader(r->clampedVertexShader, hw);
    r->clampedVertexShader = nullptr;
    return false;
  }
  attachShader(p, r, 0, r->clampedVertexShader);
  return true;
}

void forget(HwContext* hw, const CilAllocRecord* a) {
  if (a && a->allocation && hw->cmContext) cmForgetAllocation(hw->cmContext, a->allocation);
}

uint32_t stageOfHw(int stage) { return static_cast<uint32_t>(stage); }

// The uniform block whose members the stage reads in slot k, or -1.
int32_t blockOfSlot(const GlslProgramObject* p, int stage, int k) {
  const GlslLinkInfo& info = p->linkInfo;
  for (uint32_t i = 0; i < info.settableCount && info.uniforms; ++i) {
    const GlslUniformRecord& u = info.uniforms[i];
    if (u.block >= 0 && u.used[stage] && u.slot[stage] == static_cast<uint32_t>(k)) return u.block;
  }
  return -1;
}

// A uniform block's slot: the range of the buffer bound to the block's
// binding point (glBindBufferBase or glBindBufferRange), bound again at
// every call, since another buffer or range may stand there now; nothing
// bound unbinds it.
void bindBlockSlot(GlContext* gc, HwContext* hw, const GlslProgramObject* p, int stage, int k, uint32_t block) {
  HwStageBufferBinding& slot = hw->stageBufferBindings[stageOfHw(stage)][k];
  slot.buffer = nullptr;
  const uint32_t point = block < p->linkInfo.blockCount ? p->linkInfo.blocks[block].binding : ~0u;
  const BufferObjectState& state = gc->bufferObjects;
  const IndexedBufferBinding* binding = state.indexed[kBufferBindingUniform] &&
                                                point < state.indexedCounts[kBufferBindingUniform]
                                            ? &state.indexed[kBufferBindingUniform][point]
                                            : nullptr;
  const BufferObject* b = binding ? binding->object : nullptr;
  const auto* named = b ? static_cast<const HwBuffer*>(b->backEnd) : nullptr;
  const CilResource* r = named ? hwBufferResource(named) : nullptr;
  if (r && r->allocations) {
    const uint32_t size = static_cast<uint32_t>(b->size > 0 ? b->size : 0);
    const uint32_t offset = binding->offset > 0 ? static_cast<uint32_t>(binding->offset) : 0;
    slot.buffer = r->allocations;
    slot.resourceSize = size;
    slot.offset = offset;
    slot.size = binding->size < 0 ? (size > offset ? size - offset : 0) : static_cast<uint32_t>(binding->size);
  }
  uint16_t& again = stage == 0 ? hw->vertexBlocksToBind : stage == 1 ? hw->geometryBlocksToBind : hw->pixelBlocksToBind;
  again = static_cast<uint16_t>(again | (1u << k));
  uint32_t& emit = stage == 0 ? hw->dirty.vertexStageDirty
                   : stage == 1 ? hw->dirty.geometryStageDirty
                                : hw->dirty.pixelStageDirty;
  emit |= kHwStageConstantValues;
}

// One stage slot's binding: a buffer with a resource is brought up to date
// and bound (size -1: to the end of the resource); anything else unbinds.
void bindSlot(GlContext* gc, HwContext* hw, GlslProgramObject* p, int stage, int k, bool dirtyOnly) {
  if (const int32_t block = blockOfSlot(p, stage, k); block >= 0) {
    bindBlockSlot(gc, hw, p, stage, k, static_cast<uint32_t>(block));
    return;
  }
  UniformStorageHandle* handle = p->constantBuffers[stage][k];
  BufferObject* b = handle ? handle->storage : nullptr;
  const auto* record = b && !handle->bound ? static_cast<const HwUniformStorage*>(b->backEnd) : nullptr;
  // A named buffer bound to a bindable uniform: its own storage, whose
  // data its writes put there directly.
  const auto* named = b && handle->bound ? static_cast<const HwBuffer*>(b->backEnd) : nullptr;
  const CilResource* r = record && record->resource ? record->resource->resource
                         : named                   ? hwBufferResource(named)
                                                   : nullptr;
  HwStageBufferBinding& slot = hw->stageBufferBindings[stageOfHw(stage)][k];
  if (!r || !r->allocations) {
    if (!dirtyOnly) slot.buffer = nullptr;
    return;
  }
  const bool dirty = handle->dirty != 0;
  if (dirtyOnly && !dirty) return;
  if (dirty && record) gc->hw.updateUniformStorage(gc, handle);
  handle->dirty = 0;
  const uint32_t size = named ? static_cast<uint32_t>(b->size > 0 ? b->size : 0)
                        : r->allocations->size ? r->allocations->size
                                               : record->size;
  const uint32_t offset = p->constantBufferOffsets[stage][k];
  const int32_t wanted = p->constantBufferSizes[stage][k];
  slot.buffer = r->allocations;
  slot.resourceSize = size;
  slot.offset = offset;
  slot.size = wanted < 0 ? (size > offset ? size - offset : 0) : static_cast<uint32_t>(wanted);
  uint16_t& again = stage == 0 ? hw->vertexBlocksToBind : stage == 1 ? hw->geometryBlocksToBind : hw->pixelBlocksToBind;
  again = static_cast<uint16_t>(again | (1u << k));
  // The stage's emission runs at the next draw and binds the block again
  // (another buffer may stand in the slot).
  uint32_t& emit = stage == 0 ? hw->dirty.vertexStageDirty
                   : stage == 1 ? hw->dirty.geometryStageDirty
                                : hw->dirty.pixelStageDirty;
  emit |= kHwStageConstantValues;
}

void bindBuffers(GlContext* gc, bool dirtyOnly) {
  HwContext* hw = hwOf(gc);
  GlslProgramObject* p = gc->glslInUse.program;
  if (!hw || !p) return;
  for (int s = 0; s < kGlslStages; ++s)
    for (int k = 0; k < kGlslConstantSlots; ++k) bindSlot(gc, hw, p, s, k, dirtyOnly);
}

}  // namespace

void glslHwValidateProgram(GlContext*) {}

void glslHwBuildProgram(GlContext* gc, GlslProgramObject* p, uint8_t* result) {
  bool built = false;
  HwContext* hw = hwOf(gc);
  if (p && hw) {
    GlslHwProgram* r = p->hwProgram;
    if (!r) r = p->hwProgram = static_cast<GlslHwProgram*>(gc->services.calloc(gc, 1, sizeof(GlslHwProgram)));
    if (r && r->builtSerial != p->linkSerial) {
      if (r->built) destroyShaders(gc, r);
      built = true;
      for (int s = 0; s < kGlslStages && built; ++s) {
        if (!hasStage(p, s)) continue;
        const GlslExecutable* e = executableOf(p, s);
        if (!e || !e->code) {
          destroyShaders(gc, r);
          built = false;
          break;
        }
        built = createShader(hw, s, e, shaderSlot(r, s));
        if (s == 0) r->colourOutputs = hwColourOutputRegisters(e->code, e->codeLength);
        if (built) {
          r->stagePrograms[s] = stageProgramOf(gc, p, *shaderSlot(r, s), s);
          built = r->stagePrograms[s] != nullptr;
        }
      }
      if (built) {
        for (int s = 0; s < kGlslStages; ++s) attachStage(p, r, s);
        r->builtSerial = p->linkSerial;
        r->built = 1;
        // The stages choose the new shaders at the next draw.
        gcDirtyMark(gc->dirty.gl, 8, kRebindStages);
      } else {
        // A half-made build keeps nothing: has-program answers false.
        destroyShaders(gc, r);
      }
    }
  }
  if (result) *result = built ? 1 : 0;
}

uint8_t glslHwHasProgram(GlContext*, GlslProgramObject* p) {
  const GlslHwProgram* r = recordOf(p);
  return r && r->built ? 1 : 0;
}

void glslHwDeleteProgram(GlContext* gc, GlslProgramObject* p) {
  GlslHwProgram* r = recordOf(p);
  if (!r) return;
  destroyShaders(gc, r);
  gc->services.free(gc, r);
  p->hwProgram = nullptr;
}

void glslHwReleaseProgram(GlContext* gc, GlslProgramObject* p) {
  HwContext* hw = hwOf(gc);
  GlslHwProgram* r = recordOf(p);
  if (!hw || !r) return;
  HwStageSlot* slots[3] = {&hw->drawStages.vertex, &hw->drawStages.geometry, &hw->drawStages.pixel};
  for (int s = 0; s < kGlslStages; ++s) {
    HwShader* shader = *shaderSlot(r, s);
    if (!shader) continue;
    if (shader->state) forget(hw, shader->state->codeAllocation);
    slots[s]->boundId = kNothingBound;
  }
  if (r->clampedVertexShader && r->clampedVertexShader->state)
    forget(hw, r->clampedVertexShader->state->codeAllocation);
  for (int s = 0; s < kGlslStages; ++s) {
    for (int k = 0; k < kGlslConstantSlots; ++k) {
      const UniformStorageHandle* handle = p->constantBuffers[s][k];
      const BufferObject* b = handle && !handle->bound ? handle->storage : nullptr;
      const auto* record = b ? static_cast<const HwUniformStorage*>(b->backEnd) : nullptr;
      const CilResource* res = record && record->resource ? record->resource->resource : nullptr;
      for (uint32_t a = 0; res && res->allocations && a < res->allocationCount; ++a) forget(hw, &res->allocations[a]);
    }
  }
}

bool glslHwBindVertexShader(GlContext* gc, HwContext* hw) {
  GlslHwProgram* r = recordOf(gc->glslInUse.program);
  FfeProgramSelection& sel = hw->programSelection;
  if (!r || !r->built || !r->vertexShader) {
    sel.vertexInputMap = nullptr;
    return false;
  }
  // While the vertex colour clamp is in force, a program that writes
  // colours draws with its twin that clamps them.
  HwShader* shader = r->vertexShader;
  if (gc->validation.vertexClampInForce && r->colourOutputs) {
    // A failed build is kept: the stage has no program (the selection says
    // so, as for any program that did not build) until the program is
    // built anew.
    if (!r->clampedVertexShader && !r->clampedFailed && !buildClampedVertexShader(gc, hw, gc->glslInUse.program, r))
      r->clampedFailed = 1;
    if (!r->clampedVertexShader) {
      sel.vertexInputMap = nullptr;
      return false;
    }
    shader = r->clampedVertexShader;
  }
  hw->drawStages.vertex.chosen = shader;
  sel.vertexInputMap = gc->glslInUse.program->attributeSlots;
  // The streams of this draw follow the program's attributes.
  ffeMapAttributeSlots(hw, sel.vertexInputMap);
  sel.samplerTables[0] = &gc->glslInUse.program->samplerUnits[kSamplerBase[0]];
  return true;
}

bool glslHwBindPixelShader(GlContext* gc, HwContext* hw) {
  GlslHwProgram* r = recordOf(gc->glslInUse.program);
  FfeProgramSelection& sel = hw->programSelection;
  if (!r || !r->built || !r->pixelShader) {
    sel.pixelInputMap = nullptr;
    return false;
  }
  hw->drawStages.pixel.chosen = r->pixelShader;
  sel.samplerTables[2] = &gc->glslInUse.program->samplerUnits[kSamplerBase[2]];
  sel.pixelInputMap = nullptr;
  return true;
}

HwShader* glslHwGeometryShader(GlContext* gc, const void** samplerTable) {
  GlslHwProgram* r = recordOf(gc->glslInUse.program);
  if (!r || !r->built || !r->geometryShader) {
    if (samplerTable) *samplerTable = nullptr;
    return nullptr;
  }
  if (samplerTable) *samplerTable = &gc->glslInUse.program->samplerUnits[kSamplerBase[1]];
  return r->geometryShader;
}

void glslHwBindConstantBuffers(GlContext* gc) { bindBuffers(gc, false); }

void glslHwRebindDirtyConstantBuffers(GlContext* gc) { bindBuffers(gc, true); }

// The units a stage's sampler slots read after a change of the program's
// sampler uniforms. A slot that now reads another unit is bound again: the
// new unit's view, sampler and border colour are marked, as a unit whose
// texture changed would be (the bindings of a draw follow those marks only).
void glslHwUpdateSamplerMasks(GlContext* gc) {
  GlslProgramObject* p = gc->glslInUse.program;
  GlslHwProgram* r = recordOf(p);
  if (!r || !r->built) return;
  uint64_t moved = 0;
  for (int s = 0; s < kGlslStages; ++s) {
    HwShader* const shaders[2] = {*shaderSlot(r, s), s == 0 ? r->clampedVertexShader : nullptr};
    int32_t before[2][kHwStageSlots];
    for (int k = 0; k < 2; ++k) {
      const HwShaderState* state = shaders[k] ? shaders[k]->state : nullptr;
      for (int i = 0; i < kHwStageSlots; ++i)
        before[k][i] = state && state->hasSamplerUnitMap ? state->samplerUnitMap[i] : -1;
    }
    attachStage(p, r, s);
    for (int k = 0; k < 2; ++k) {
      const HwShaderState* state = shaders[k] ? shaders[k]->state : nullptr;
      if (!state) continue;
      for (int i = 0; i < kHwStageSlots; ++i) {
        const int32_t u = state->samplerUnitMap[i];
        if (u != before[k][i] && u >= 0 && u < kHwTextureUnits) moved |= uint64_t{1} << u;
      }
    }
  }
  if (HwContext* hw = hwOf(gc); hw && moved) {
    hw->dirty.textureViewDirty |= moved;
    hw->dirty.samplerDirty |= moved;
    hw->dirty.borderColorDirty |= moved;
  }
  gc->glsl.samplerDirtyMask = 0;
}

}  // namespace zticd
