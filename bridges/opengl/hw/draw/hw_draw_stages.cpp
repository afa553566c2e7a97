// Binding of the draw's shader stages, the built-in adjacency geometry
// shaders, the alpha-test shortcut and the colour-target hand-over.
#include "hw/draw/hw_draw_stages.h"

#include <algorithm>
#include <cstring>

#include "cil/os/os_hash_table.h"
#include "context/gl_context.h"
#include "ffshader/ffe_vertex_key.h"
#include "hw/device/hw_context.h"
#include "hw/device/hw_scratch.h"
#include "hw/state/hw_stage_state.h"
#include "hw/draw/hw_vertex_input_map.h"
#include "ffshader/hwp_shader_state.h"
#include "hw/state/hw_finalize_state.h"
#include "hw/programs/hw_linkage_key.h"
#include "compiler/patch/sc_state_fixups.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/sc_shader_stage.h"
#include "compiler/patch/sc_stage_linkage.h"
#include "compiler/patch/sc_state_words.h"
#include "chip/cil_msaa_planes.h"

namespace zticd {

extern const uint32_t kHwLinesAdjacencyTokens[7] = {0x00020040, 0x00000007, 0x0100305d, 0x0100185c,
                                                    0x0200005e, 0x00000002, 0x0100003e};
extern const uint32_t kHwTrianglesAdjacencyTokens[7] = {0x00020040, 0x00000007, 0x0100385d, 0x0100285c,
                                                        0x0200005e, 0x00000003, 0x0100003e};

namespace {

constexpr uint32_t kGlNever = 0x200, kGlLess = 0x201, kGlEqual = 0x202, kGlLequal = 0x203, kGlGreater = 0x204,
                   kGlNotEqual = 0x205, kGlGequal = 0x206, kGlAlways = 0x207;

// Stage dirty bits a new binding raises: the shader (everything of the
// stage), its program address and its constants.
constexpr uint32_t kStageBindBits = kHwStageShader | kHwStageProgram | kHwStageConstants;
// Bits of the stage set dirty word, per stage.
constexpr uint16_t kStageSetVertex = 0x1, kStageSetGeometry = 0x2, kStageSetPixel = 0x4;
// Input-layout and stage-state bit of chips whose feature word has 0x80.
constexpr uint32_t kInputLayoutRefresh = 0x400;
// The fixed-function vertex key: the top ten bits of word 5 take the
// attributes whose current values apply (the generated program reads them
// from constants); word 0 bit 31 is lighting.
constexpr uint32_t kCurrentAttribMask = 0xf1c;
constexpr uint32_t kKeyConstantWord = 5;
constexpr uint32_t kKeyTopBits = 0xFFC00000u;
constexpr uint32_t kKeyColorFromCurrent = 1u << 23;  // word 5
constexpr uint32_t kKeyLighting = 1u << 31;          // word 0
// Pixel shader flag: the shader changes alpha.
constexpr uint32_t kShaderChangesAlpha = 0x2000;
// Output-merger dirty bit of the hardware alpha test's need.
constexpr uint32_t kOutputAlphaNeed = 0x4000;
constexpr uint32_t kFragmentAlphaResult = 0x40;

bool isLineAdjacency(uint32_t code) { return code == 9 || code == 10; }
bool isTriangleAdjacency(uint32_t code) { return code == 11 || code == 12; }

bool isBuiltIn(const HwContext* hw, const HwShader* s) {
  for (const HwBuiltInGeometryShader* b : hw->drawStages.builtIn)
    if (b && b->shader == s) return true;
  return false;
}

void bindVertex(HwContext* hw, HwShader* s) {
  HwStageSlot& slot = hw->drawStages.vertex;
  slot.bound = s;
  slot.boundId = s->serial;
  hw->vertexShaderState = s->state;
  // The attribute-to-element map is the bound program's: the streams of
  // this draw, built before the stage's finalisation, already follow it
  // (every variant shares the program's input map); the finalisation makes
  // it again.
  if (s->compileState && s->variants) scMapVertexInputs(hw, scVariantEntry(s, 0));
  s->linkageChanged = 1;
  hw->dirty.vertexStageDirty |= kStageBindBits;
  hw->dirty.vertexInputDirty |= 1;
  hw->stageChange |= 0x1;
}

void bindGeometry(HwContext* hw, HwShader* s) {
  HwStageSlot& slot = hw->drawStages.geometry;
  slot.bound = s;
  slot.boundId = s ? s->serial : 0;
  hw->geometryShaderState = s ? s->state : nullptr;
  hw->dirty.geometryStageDirty |= kStageBindBits;
}

// Makes the built-in geometry shader take the vertex shader's outputs: each
// written output register is declared as input and output, numbered in
// register order.
void relink(HwShader* g, const HwShader* v) {
  uint32_t used = 0;
  for (int r = 0; r < kHwShaderRegisters; ++r) {
    if (!(v->outputMask >> r & 1)) continue;
    for (HwRegisterDecl* d : {&g->inputs[r], &g->outputs[r]}) {
      d->declared = 1;
      d->number = static_cast<uint8_t>(used);
      std::memcpy(d->components, v->outputs[r].components, sizeof d->components);
    }
    ++used;
  }
  g->outputMask = v->outputMask;
  g->inputCount = used;
  g->roundedInputCount = (used + 3) & ~3u;
  std::memcpy(g->outputTable, v->outputTable, sizeof g->outputTable);
  g->stateRegisterInputCount = g->roundedInputCount;
}

bool alphaPasses(uint32_t func, float alpha, float ref) {
  switch (func) {
    case kGlNever: return false;
    case kGlLess: return alpha < ref;
    case kGlEqual: return alpha == ref;
    case kGlLequal: return alpha <= ref;
    case kGlGreater: return alpha > ref;
    case kGlNotEqual: return alpha != ref;
    case kGlGequal: return alpha >= ref;
    default: return true;
  }
}

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace

void hwBindFixedFunctionVertexShader(HwContext* hw, GlContext* gc) {
  HwDrawStages& st = hw->drawStages;
  if (!st.vertexProgramWord) ffeUpdateAttributeMapKey(gc, &hw->ffeVertex);
  const uint32_t mask = gc->drawDescription.constantMask;
  uint32_t& word = hw->ffeVertex.key.words[kKeyConstantWord];
  const uint32_t old = word;
  uint32_t top = 0;
  if (mask & ~kCurrentAttribMask)
    hw->ffeVertex.keyChanged = 1;
  else
    top = (mask & kCurrentAttribMask) << 20;
  word = (old & ~kKeyTopBits) | top;
  if (word != old) hw->ffeVertex.keyChanged = 1;
  if (st.ffVertexKeyChanged || hw->ffeVertex.keyChanged) {
    ffeSelectShaderForKey(hw, gc);
    st.ffVertexKeyChanged = 0;
  }
}

void hwBindShaderStages(HwContext* hw, GlContext* gc) {
  HwDrawStages& st = hw->drawStages;
  st.gc = gc;
  // 1.
  st.vertex.present = st.pixel.present = 1;
  if (hw->vertexPipelineMode == kHwPipelineFixed) hwBindFixedFunctionVertexShader(hw, gc);
  // 2.
  if (st.vertex.chosen && st.vertex.chosen->serial != st.vertex.boundId) bindVertex(hw, st.vertex.chosen);
  // 3.
  if (st.vertex.present != st.vertex.presentEmitted) {
    hw->dirty.stageSetDirty |= kStageSetVertex;
    st.vertex.presentEmitted = st.vertex.present;
  }
  if (hw->device.caps && (hw->device.caps->flags & 0x80)) {
    hw->dirty.vertexInputDirty |= kInputLayoutRefresh;
    hw->dirty.vertexStageDirty |= kInputLayoutRefresh;
  }
  // 4.
  // A failed selection leaves the chosen shader as it was (a program's own
  // geometry shader, or none): the stage is present when one is chosen.
  if (hw->stageChange) {
    hwSelectAdjacencyGeometryShader(hw);
    hw->stageChange = 0;
  }
  st.geometry.present = st.geometry.chosen ? 1 : 0;
  // 5. The built-in shaders carry no program id: their record tells them apart.
  if (st.geometry.present &&
      (st.geometry.chosen->serial != st.geometry.boundId || st.geometry.chosen != st.geometry.bound))
    bindGeometry(hw, st.geometry.chosen);
  else if (!st.geometry.present && st.geometry.bound)
    bindGeometry(hw, nullptr);
  if (st.geometry.present != st.geometry.presentEmitted) {
    hw->dirty.stageSetDirty |= kStageSetGeometry;
    st.geometry.presentEmitted = st.geometry.present;
  }
  // 6.
  if (!st.vertexProgramWord && hw->fragmentPipelineMode == kHwPipelineFixed && st.ffFragmentKeyChanged) {
    ffeSelectFragmentShaderForKey(hw, gc);
    st.ffFragmentKeyChanged = 0;
  }
  // 7.
  HwShader* p = st.pixel.chosen;
  if (p && p->serial != st.pixel.boundId) {
    st.pixel.bound = p;
    st.pixel.boundId = p->serial;
    // The linkage between the stages is the pair's: a pixel program bound
    // again after another is linked again.
    p->linkageChanged = 1;
    hw->pixelShaderState = p->state;
    hw->dirty.pixelStageDirty |= kStageBindBits | kHwStageOutputMapping;
    uint8_t& first = hw->outputKey.flags1;
    uint8_t& second = hw->outputKey.spare[0];
    first = static_cast<uint8_t>((first & ~0x08) | ((p->outputFlags & 1) ? 0x08 : 0));
    second = static_cast<uint8_t>((second & ~0x03) | ((p->outputFlags & 2) ? 0x01 : 0) | ((p->outputFlags & 4) ? 0x02 : 0));
    bool bit7;
    if (!(second & 0x03))
      bit7 = true;
    else if (cilChipClassOf(&hw->device) == kCilChipClass14)
      bit7 = false;
    else
      bit7 = (p->codeSize & ~7u) < 104;
    first = static_cast<uint8_t>((first & ~0x80) | (bit7 ? 0x80 : 0));
  }
  // 8.
  if (st.pixel.present != st.pixel.presentEmitted) {
    hw->dirty.stageSetDirty |= kStageSetPixel;
    st.pixel.presentEmitted = st.pixel.present;
  }
}

bool hwSelectAdjacencyGeometryShader(HwContext* hw) {
  HwDrawStages& st = hw->drawStages;
  HwStageSlot& g = st.geometry;
  // 1. A program's own geometry shader stays.
  if (g.chosen && !isBuiltIn(hw, g.chosen)) return false;
  const uint32_t c = hw->primitiveCode;
  // 2.
  if (!isLineAdjacency(c) && !isTriangleAdjacency(c)) {
    g.chosen = nullptr;
    return true;
  }
  // 3.
  const uint32_t kind = isTriangleAdjacency(c) ? kHwAdjacencyTriangles : kHwAdjacencyLines;
  HwBuiltInGeometryShader*& b = st.builtIn[kind == kHwAdjacencyTriangles ? 1 : 0];
  const HwShader* v = st.vertex.bound ? st.vertex.bound : st.vertex.chosen;
  if (!b) {
    if (!hwBuildAdjacencyGeometryShader(hw->compileOptions, kind, hw, &b)) return false;
    if (v) relink(b->shader, v);
  } else if (((hw->stageChange & 0x1) || g.bound != b->shader) && v) {
    relink(b->shader, v);
  }
  // 4.
  b->shader->stateBlockId = g.chosen ? g.chosen->stateBlockId : g.stateBlockId;
  g.chosen = b->shader;
  return true;
}

bool hwBuildAdjacencyGeometryShader(void* compileOptions, uint32_t kind, HwContext* hw,
                                    HwBuiltInGeometryShader** out) {
  GlContext* gc = hw->drawStages.gc;
  // 1.
  const uint32_t bytes = sizeof(HwBuiltInGeometryShader) + sizeof(HwShader);
  auto* b = static_cast<HwBuiltInGeometryShader*>(hw->services.calloc ? hw->services.calloc(gc, 1, bytes) : nullptr);
  if (!b) return false;
  std::memset(b, 0, bytes);
  b->compileStatePointer = &b->compileState;
  b->shader = reinterpret_cast<HwShader*>(b + 1);
  b->shader->compileState = &b->compileState;
  b->kind = kind;
  *out = b;
  // 2.
  b->compiled = osHashCreate(kHwShaderSignatureBytes, sizeof(ScCompiledShader), 512, 16, 0);
  const HwShader* v = hw->drawStages.vertex.bound ? hw->drawStages.vertex.bound : hw->drawStages.vertex.chosen;
  static const uint8_t kNoSignature[kHwShaderSignatureBytes] = {};
  const uint8_t* signature = v ? v->signature : kNoSignature;
  uint32_t index = kOsHashNoEntry;
  if (!b->compiled) return false;
  b->shader->variants = b->compiled;
  osHashLookupInsert(signature, b->compiled, &index);
  if (index == kOsHashNoEntry) return false;
  b->entry = static_cast<ScCompiledShader*>(osHashPayload(b->compiled, index));
  std::memcpy(b->entry->key, signature, kHwShaderSignatureBytes);
  std::memcpy(b->shader->signature, signature, kHwShaderSignatureBytes);
  // 3.
  ScCompileInput input = {};
  input.options = static_cast<ScCompileOptions*>(compileOptions);
  input.tokens = kind == kHwAdjacencyTriangles ? kHwTrianglesAdjacencyTokens : kHwLinesAdjacencyTokens;
  input.tokenCount = 7;
  input.callerWords[0] = 7;
  input.result = b->entry;
  if (!input.options || scCompileShader(&input, &b->compileState) < 0) return false;
  // 4.
  b->compileFlags |= kHwCompileBuiltIn;
  scBuildShaderStateBlock(b->shader, &hw->device);
  b->entry->outputPrimitiveKind = kind;
  b->kind = kind;
  return true;
}

void hwReleaseAdjacencyGeometryShaders(HwContext* hw, GlContext* gc) {
  for (HwBuiltInGeometryShader*& b : hw->drawStages.builtIn) {
    if (!b) continue;
    // The compiled program, its compile buffers and its table go with the
    // shader record.
    scReleaseShader(b->shader, &hw->device);
    b->compiled = nullptr;
    if (hw->services.free) hw->services.free(gc, b);
    b = nullptr;
  }
}

void hwFinalizeShaderStages(HwContext* hw) {
  HwDrawStages& st = hw->drawStages;
  struct {
    HwStageSlot* slot;
    uint32_t* dirty;
  } const stages[] = {{&st.vertex, &hw->dirty.vertexStageDirty},
                      {&st.geometry, &hw->dirty.geometryStageDirty},
                      {&st.pixel, &hw->dirty.pixelStageDirty}};
  bool relinked = false;
  hwApplyStageControls(hw);
  for (uint32_t i = 0; i < 3; ++i) {
    const auto& s = stages[i];
    HwShader* shader = s.slot->bound;
    if (!s.slot->present || !shader || !shader->linkageChanged) continue;
    // A compiled shader gets the variant of the stage's current key; a new
    // one is finalised first.
    ScCompiledShader* program = nullptr;
    HwShaderStage* stage = &hw->shaderStages[i];
    if (shader->compileState && shader->variants) {
      stage->boundShader = shader;
      // The context's scratch buffer grows to what the program's slots take.
      hwRaiseScratchRequest(hw, shader->compileState->stateSource.scratchBytes);
      hwKeepFinalizeState(hw, st.gc, i);
      const uint32_t fresh = scGetFinalProgram(stage, &hw->device, &program);
      bool codeChanged = false;
      if (fresh == 1 && program && scFinalizeProgram(stage, &hw->device, program) < 0)
        program = nullptr;
      else if (fresh == 0 && program)
        // A reused variant takes the current state values into its literal
        // words; changed words send its code again.
        codeChanged = scApplyStateFixups(&hw->finalizeContext, program) == 1;
      // The stage draws with the selected variant, its code in GPU memory.
      if (program) hwpUseVariant(hw, shader, program, codeChanged);
      // An assembly or fixed-function pixel program exports its colours from
      // the registers of the variant's output map.
      if (i == 2 && program && shader->state && !shader->state->glsl) *s.dirty |= kHwStageOutputMapping;
    }
    if (shader->refreshStateBlock) s.slot->stateBlockId = shader->stateBlockId;
    *s.dirty |= kStageBindBits;
    shader->linkageChanged = 0;
    if (s.slot == &st.vertex) scMapVertexInputs(hw, program);
    relinked = true;
  }
  // The interpolator slots between the stages follow every relinked stage
  // and the draw's flags in the linkage key.
  if (hwUpdateLinkageKeyFlags(hw)) relinked = true;
  if (relinked) {
    LinkageContext linkage = hwStageLinkageContext(hw);
    if (scLinkStagesThroughCache(&hw->linkageCache, &linkage, &hw->device, hw->contextRegisterBlock, nullptr))
      ++hw->linkageBuilds;
  }
}

LinkageContext hwStageLinkageContext(HwContext* hw) {
  const HwDrawStages& st = hw->drawStages;
  LinkageContext linkage = {};
  linkage.options = static_cast<ScCompileOptions*>(hw->compileOptions);
  linkage.vertex = st.vertex.present ? st.vertex.bound : nullptr;
  linkage.geometry = st.geometry.present ? st.geometry.bound : nullptr;
  linkage.pixel = st.pixel.present ? st.pixel.bound : nullptr;
  return linkage;
}

void hwFoldAlphaTest(HwContext* hw, GlContext* gc) {
  HwDrawStages& st = hw->drawStages;
  const uint8_t wasKnown = st.alphaKnown;
  const HwShader* p = st.pixel.bound;
  const bool applies = hw->vertexPipelineMode == kHwPipelineFixed &&
                       (hw->ffeVertex.key.words[kKeyConstantWord] & kKeyColorFromCurrent) &&
                       !(hw->ffeVertex.key.words[0] & kKeyLighting) && !st.vertexProgramWord &&
                       !(p && (p->outputFlags & kShaderChangesAlpha)) && gc->enables.alphaTest;
  if (applies) {
    float ref = gc->fragment.alphaRef, alpha = gc->currentColor[3];
    if (hw->ffeKeys.fragmentColorClamp) {
      ref = clamp01(ref);
      alpha = clamp01(alpha);
    }
    const uint8_t result = alphaPasses(gc->fragment.alphaFunc, alpha, ref) ? 1 : 0;
    if (!st.alphaKnown || result != st.alphaResult) hw->dirty.pixelStageDirty |= kFragmentAlphaResult;
    st.alphaResult = result;
    st.alphaKnown = 1;
  } else {
    st.alphaKnown = 0;
  }
  const bool needed = gc->enables.alphaTest && gc->fragment.alphaFunc != kGlAlways && !st.alphaKnown;
  hw->outputKey.flags0 = static_cast<uint8_t>((hw->outputKey.flags0 & ~kHwKey0AlphaTest) | (needed ? kHwKey0AlphaTest : 0));
  if (st.alphaKnown != wasKnown) hw->dirty.outputDirty |= kOutputAlphaNeed;
}

void hwBindRenderTargets(HwContext* hw) {
  if (hw->outputMode == 7) return;
  CilViewDesc* list[kHwColorTargets];
  uint32_t count = 0;
  for (CilViewDesc* v : hw->colorTargetViews)
    if (v) list[count++] = v;
  cilSetTargetCompression(&hw->device, list, count);
}

}  // namespace zticd
