// The draw's part of the stage-linkage key.
#include "hw/programs/hw_linkage_key.h"

#include <cstring>

#include "compiler/driver/sc_shader_object.h"
#include "compiler/driver/sc_shader_stage.h"
#include "compiler/patch/sc_stage_linkage.h"
#include "hw/device/hw_context.h"

namespace zticd {

uint32_t hwUpdateLinkageKeyFlags(HwContext* hw) {
  uint8_t* at = hw->contextRegisterBlock + kCilLinkageKeyFlagsOffset;
  uint16_t flags = 0;
  std::memcpy(&flags, at, sizeof flags);
  uint16_t next = flags;
  if (hw->vertexStageControl.word >> 6 & 1)
    next = static_cast<uint16_t>(next | kLinkagePoints);
  else
    next = static_cast<uint16_t>(next & ~kLinkagePoints);
  // Two-sided colour (GL_LIGHT_MODEL_TWO_SIDE with the fixed-function
  // pipeline, GL_VERTEX_PROGRAM_TWO_SIDE with a program): the back colours
  // are linked beside the front ones.
  if (hw->variantKey.shading & kHwVariantTwoSided)
    next = static_cast<uint16_t>(next | kLinkageTwoSided);
  else
    next = static_cast<uint16_t>(next & ~kLinkageTwoSided);
  if (next == flags) return 0;
  std::memcpy(at, &next, sizeof next);
  return 1;
}

namespace {

// The control bits each stage's key takes over. Vertex: the user clip
// planes enabled (0-5) and the point size (6); key bit 12, the GL point size
// in place of the one a program writes, is set while a program (not the
// fixed-function one) draws without GL_VERTEX_PROGRAM_POINT_SIZE (control
// bit 12 clear). Pixel: points drawn (0), line
// stipple (5), polygon stipple (17), smooth points (18) and fog from the
// fragment depth (21).
constexpr uint32_t kVertexControlBits = 0x3Fu | 1u << 6;
constexpr uint32_t kPixelControlBits = 1u << 0 | 1u << 5 | 1u << 17 | 1u << 18 | 1u << 21;
constexpr uint8_t kClipPlaneValues = 0x7E;  // constantReemit bits 1-6
constexpr uint32_t kProgramPointSize = 1u << 12;  // vertex control: GL_VERTEX_PROGRAM_POINT_SIZE on
constexpr uint32_t kGlPointSize = 1u << 12;       // vertex key: the GL point size replaces a written one

// Returns 1 when the flag word changed.
uint32_t applyBits(uint32_t* flagWord, uint32_t control, uint32_t bits) {
  const uint32_t next = (*flagWord & ~bits) | (control & bits);
  if (next == *flagWord) return 0;
  *flagWord = next;
  return 1;
}

}  // namespace

uint32_t hwApplyStageControls(HwContext* hw) {
  HwDrawStages& st = hw->drawStages;
  uint32_t changed = 0;
  const bool glPointSize =
      hw->vertexPipelineMode != kHwPipelineFixed && !(hw->vertexStageControl.word & kProgramPointSize);
  const uint32_t vertex = (hw->vertexStageControl.word & ~kProgramPointSize) | (glPointSize ? kGlPointSize : 0);
  if (applyBits(&hw->shaderStages[0].tail.vertex.appliedKey[0], vertex, kVertexControlBits | kGlPointSize))
    changed |= 1;
  if (hw->dirty.constantReemit & kClipPlaneValues) {
    hw->dirty.constantReemit = static_cast<uint8_t>(hw->dirty.constantReemit & ~kClipPlaneValues);
    changed |= 1;
  }
  if (applyBits(&hw->shaderStages[2].tail.pixel.appliedKey[0], hw->pixelStageControl.word, kPixelControlBits))
    changed |= 4;
  HwShader* bound[3] = {st.vertex.bound, st.geometry.bound, st.pixel.bound};
  for (uint32_t i = 0; i < 3; ++i)
    if ((changed >> i & 1) && bound[i]) bound[i]->linkageChanged = 1;
  return changed;
}

}  // namespace zticd
