// The vertex program's inputs mapped to the draw's vertex elements.
#include "hw/draw/hw_vertex_input_map.h"

#include "compiler/driver/sc_compile.h"
#include "compiler/driver/sc_shader_object.h"
#include "ffshader/ffe_attribute_slots.h"
#include "ffshader/ffe_token_writer.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

constexpr int32_t kAttributes = 17;
constexpr int32_t kAttributeSlots = 32;
constexpr uint32_t kInputRegisters = 16;
// The input table in the vertex base block: the header of registers
// (0x17, 120-127), then one element byte per input register.
constexpr uint32_t kInputTableHeaderWord = 2;
constexpr uint32_t kInputTableHeader = 0x25075DE0;

// The two usage codes the token writers do not name.
constexpr uint32_t kUsageBlendWeight = 1, kUsageBlendIndices = 2;

uint32_t usageIndexOf(uint16_t flags) { return flags >> 10 & 0x3F; }

}  // namespace

int32_t hwAttributeOfInputUsage(uint32_t usage, uint32_t index) {
  switch (usage) {
    case kD3d9UsagePosition: return index == 0 ? 0 : -1;
    case kUsageBlendWeight: return index == 0 ? 1 : -1;
    case kD3d9UsageNormal: return index == 0 ? 2 : -1;
    case kD3d9UsageColor: return index < 2 ? static_cast<int32_t>(3 + index) : -1;
    case kD3d9UsageFog: return index == 0 ? 5 : -1;
    case kD3d9UsagePointSize: return index == 0 ? 6 : -1;
    // An ARB vertex program's generic attribute n (n from 1) is declared
    // with the blend-indices usage and index n.
    case kUsageBlendIndices: return index == 0 ? 7 : index < 16 ? static_cast<int32_t>(16 + index) : -1;
    case kD3d9UsageTexCoord: return index < 8 ? static_cast<int32_t>(8 + index) : -1;
    default: return -1;
  }
}

// The inputs beyond the attribute slots: the point size (32) and colours 2
// and 3 (33, 34), which the pass-through stage of a captured draw reads.
int32_t extraInputOfUsage(uint32_t usage, uint32_t index) {
  if (usage == kD3d9UsagePointSize && index == 0) return 0;
  if (usage == kD3d9UsageColor && (index == 2 || index == 3)) return static_cast<int32_t>(index - 1);
  return -1;
}

void scMapVertexInputs(HwContext* hw, ScCompiledShader* program) {
  int32_t* map = hw->attributeElements;
  for (uint8_t& e : hw->extraInputElements) e = 0;
  // A GLSL program's inputs carry no usage: its attribute slots name them.
  if (hw->vertexPipelineMode == kHwPipelineGlsl && hw->programSelection.vertexInputMap) {
    ffeMapAttributeSlots(hw, hw->programSelection.vertexInputMap);
    return;
  }
  for (int32_t a = kAttributes; a < kAttributeSlots; ++a) map[a] = -1;
  const HwShader* shader = hw->drawStages.vertex.bound;
  const ScCompileState* state = program ? program->compileState : nullptr;
  if (!state || !shader || shader->baseWords[kInputTableHeaderWord] != kInputTableHeader) {
    for (int32_t a = 0; a < kAttributes - 1; ++a) map[a] = a;
    map[kAttributes - 1] = -1;
    return;
  }
  for (int32_t a = 0; a < kAttributes; ++a) map[a] = -1;
  const uint8_t* table = reinterpret_cast<const uint8_t*>(&shader->baseWords[kInputTableHeaderWord + 1]);
  for (uint32_t r = 0; r < kInputRegisters; ++r) {
    const ScMapEntry* e = state->inputMap.entries[r];
    if (!e || !scMapEntryHasComponent(e)) continue;
    const ScMapComponent* c = nullptr;
    for (const ScMapComponent& k : e->component)
      if (k.flags & kScComponentUsed) {
        c = &k;
        break;
      }
    const int32_t a = hwAttributeOfInputUsage(c->usage, usageIndexOf(c->flags));
    if (a >= 0 && a < kAttributeSlots) map[a] = table[r];
    const int32_t extra = extraInputOfUsage(c->usage, usageIndexOf(c->flags));
    if (extra >= 0 && table[r] < 16) hw->extraInputElements[extra] = static_cast<uint8_t>(table[r] + 1);
  }
  hw->dirty.vertexInputDirty |= 1;
}

}  // namespace zticd
