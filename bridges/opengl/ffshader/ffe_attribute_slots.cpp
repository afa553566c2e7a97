// The vertex attributes of the GLSL program in use bound to the draw's
// vertex elements: the linked program names, per attribute slot, the input
// register its vertex shader reads, and input register r is fed by vertex
// element r.
#include "ffshader/ffe_attribute_slots.h"

#include "context/gl_context.h"
#include "hw/device/hw_context.h"

namespace zticd {

namespace {

constexpr int32_t kElements = 16;
constexpr uint32_t kSlots = sizeof(HwContext::attributeElements) / sizeof(int32_t);
static_assert(kSlots == kGlslAttributeSlots, "one element per attribute slot");

}  // namespace

void ffeMapAttributeSlots(HwContext* hw, const int32_t* slots) {
  int32_t* map = hw->attributeElements;
  for (uint32_t s = 0; s < kSlots; ++s) {
    const int32_t r = slots ? slots[s] : -1;
    const int32_t e = r >= 0 && r < kElements ? r : -1;
    if (map[s] != e) hw->dirty.vertexInputDirty |= 1;
    map[s] = e;
  }
}

void ffeBindAttributeSlots(GlContext* gc, HwContext* hw, void* program) {
  auto* p = static_cast<const GlslProgramObject*>(program);
  if (!hw || !p || !gc->glslInUse.hasVertexShader || hw->vertexPipelineMode != kHwPipelineGlsl) return;
  ffeMapAttributeSlots(hw, p->attributeSlots);
}

}  // namespace zticd
