// The draw stages' record of a hardware shader.
#include "ffshader/hwp_shader_state.h"

#include <algorithm>
#include <cstring>

#include "cil/alloc_thunks.h"
#include "compiler/ir/sc_ir.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/sc_shader_stage.h"
#include "compiler/patch/sc_state_words.h"
#include "ffshader/hwp_shader_code.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_state_records.h"

namespace zticd {

namespace {

constexpr uint32_t kLiteralGroups = 16;
constexpr uint32_t kGroupWords = 64;
// The pixel stage's packets: the export table starts in word 1 (the eight
// registers of group 0xd from index 6), the export count is the value of
// the masked write in word 9 (bits 20-25).
constexpr uint32_t kExportTableWord = 1;
constexpr uint32_t kExportCountWord = 10;
// The descriptor block of a vertex or geometry program: 16 descriptors of
// 16 bytes, in memory the CPU may write, of the kinds of the stages'
// constant buffers.
constexpr uint32_t kDescriptorBlockBytes = 256;
constexpr uint32_t kDescriptorBlockFlags = 0x46;
constexpr uint32_t kVertexBlockKind = 18;
constexpr uint32_t kGeometryBlockKind = 24;

uint32_t baseWordsOf(uint32_t kind) {
  if (kind == kScKindPixel) return kScPixelBaseWords;
  if (kind == kScKindGeometry) return kScGeometryBaseWords;
  return kScVertexBaseWords;
}

uint32_t variantWordsOf(uint32_t kind) {
  if (kind == kScKindPixel) return kScPixelVariantWords;
  return kScVertexVariantWords;
}

uint32_t groupMask(const uint32_t* map, uint32_t g) { return map[g / 2] >> (16 * (g % 2)) & 0xFFFF; }

}  // namespace

void hwpRefreshStateConstants(HwShader* shader) {
  HwShaderState* s = shader->state;
  if (!s) return;
  // One block holds the program's constant registers: its literals written
  // with the program, the registers it reads of the stage's constant file
  // written per draw (hwUploadStageConstants); each group is one buffer.
  const bool held = shader->literals.block.allocation != nullptr;
  s->constantAllocation = held ? &shader->literals.block : nullptr;
  const HwShaderUsage& u = shader->usage;
  const uint16_t buffers = held ? static_cast<uint16_t>((u.uniformGroups | u.literalGroups) & 0xFFFF) : 0;
  s->constantBufferMask = s->bindMask = buffers;
  for (uint32_t b = 0; b < kHwConstantBuffers; ++b)
    s->usedRegisters[b] = held ? static_cast<uint16_t>(groupMask(u.uniformMap, b)) : 0;
}

void hwpSelectStateVariant(HwShader* shader, const ScCompiledShader* entry) {
  HwShaderState* s = shader->state;
  if (!s || !entry) return;
  const uint32_t kind = shader->compileState ? shader->compileState->kind : kScKindVertex;
  std::memcpy(s->programWords, entry->stateWords, variantWordsOf(kind) * sizeof(uint32_t));
  s->codeAllocation = entry->codeBlock.allocation ? const_cast<CilAllocRecord*>(&entry->codeBlock) : nullptr;
}

bool hwpFillShaderState(HwContext* hw, HwShader* shader, const ScCompiledShader* entry) {
  GlContext* gc = hw->drawStages.gc;
  if (!shader->state) {
    void* block = hw->services.calloc ? hw->services.calloc(gc, 1, sizeof(HwShaderState)) : nullptr;
    if (!block) return false;
    shader->state = static_cast<HwShaderState*>(block);
  }
  HwShaderState* s = shader->state;
  std::memset(s, 0, sizeof *s);
  const ScCompileState* c = shader->compileState;
  const uint32_t kind = c->kind;
  s->hwShader = shader;
  std::memcpy(s->image, shader->baseWords, baseWordsOf(kind) * sizeof(uint32_t));
  s->shaderModel = c->version >> 8 & 0xFF;
  hwpRefreshStateConstants(shader);
  for (int32_t& u : s->samplerUnitMap) u = -1;
  for (int32_t& q : s->inputSampler) q = -1;
  if (kind == kScKindPixel) {
    const ScPixelStageTail& tail = hw->shaderStages[2].tail.pixel;
    std::memcpy(s->outputPacket.words, tail.packets, sizeof s->outputPacket.words);
    s->outputPacket.exportTableWord = kExportTableWord;
    s->outputPacket.exportCountWord = kExportCountWord;
    s->colorTargetMask = static_cast<uint8_t>(shader->writtenTargets & 0xFF);
    // The units the program samples: the encoder names each sample's unit
    // as its texture slot, so slot e of the chip reads unit e's view.
    const uint32_t* used = c->encode.usedUnits;
    s->samplerUsage = s->textureViewUsage = uint64_t{used[1]} << 32 | used[0];
    s->textureSlotMask = static_cast<uint16_t>(used[0] & 0xFFFF);
    for (uint32_t e = 0; e < kHwStageSlots; ++e) s->textureSlotHw[e] = static_cast<uint8_t>(e);
  } else {
    // The vertex and geometry stages read the views of the slots they
    // sample from the stage's descriptor block, slot s at byte 16 s.
    const uint32_t* used = c->encode.usedUnits;
    s->samplerUsage = s->textureViewUsage = uint64_t{used[1]} << 32 | used[0];
    if ((s->samplerUsage & 0xFFFF) && !shader->descriptorMemory.allocation) {
      CilAllocDesc desc = {kDescriptorBlockBytes, kDescriptorBlockFlags, 0, kind == kScKindGeometry ? kGeometryBlockKind : kVertexBlockKind,
                           nullptr, &shader->descriptorMemory, 1, 0};
      // Without its block the program would sample no view: the shader is
      // refused, as when its state record cannot be had.
      if (cilAllocGpuMemory(&desc, &hw->device) < 0) {
        shader->descriptorMemory.allocation = nullptr;
        return false;
      }
    }
    if (shader->descriptorMemory.allocation) s->descriptorBlock = &shader->descriptorMemory;
  }
  hwpSelectStateVariant(shader, entry);
  return true;
}

bool hwpUseVariant(HwContext* hw, HwShader* shader, ScCompiledShader* entry, bool codeChanged) {
  ScCompileState* c = shader->compileState;
  if (!entry || !c) return false;
  if (entry->code && (codeChanged || !entry->codeBlock.allocation)) {
    // The upload copies the code of the state's result entry.
    ScCompiledShader* result = c->result;
    c->result = entry;
    const HRESULT rc = cilUploadShaderCode(&hw->device, c, nullptr);
    c->result = result;
    if (rc < 0) return false;
    scBuildStateWords(entry, &hw->device);
  }
  hwpSelectStateVariant(shader, entry);
  return true;
}

bool hwpCopyLiteralValues(HwContext* hw, HwShader* shader) {
  const ScCompileState* c = shader->compileState;
  const uint32_t groups = std::min<uint32_t>((c->usedConstants + 15) / 16, kLiteralGroups);
  if (!groups || !c->constantGroups) return true;
  GlContext* gc = hw->drawStages.gc;
  const uint32_t bytes = groups * kGroupWords * sizeof(uint32_t);
  auto* values = static_cast<uint32_t(*)[kGroupWords]>(hw->services.calloc ? hw->services.calloc(gc, 1, bytes) : nullptr);
  if (!values) return false;
  for (uint32_t g = 0; g < groups; ++g) std::memcpy(values[g], c->constantGroups[g].values, sizeof values[g]);
  shader->literals.groupValues = values;
  return true;
}

void hwpReleaseShaderState(HwContext* hw, HwShader* shader) {
  GlContext* gc = hw->drawStages.gc;
  if (shader->state && hw->services.free) hw->services.free(gc, shader->state);
  shader->state = nullptr;
  if (shader->literals.groupValues && hw->services.free)
    hw->services.free(gc, const_cast<uint32_t(*)[kGroupWords]>(shader->literals.groupValues));
  shader->literals.groupValues = nullptr;
}

}  // namespace zticd
