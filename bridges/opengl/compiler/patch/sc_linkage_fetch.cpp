// Fetch-related words of the stage linkage that depend on what the three
// programs declare and sample: whether a coordinate fetch may wrap and be
// projected, and the sampled-resource field of the fetch-count word.
#include <cstring>

#include "compiler/driver/sc_compile.h"
#include "compiler/translate/sc_sample_emit.h"
#include "compiler/translate/sc_sample_inputs.h"
#include "compiler/driver/sc_shader_object.h"
#include "compiler/patch/sc_stage_linkage.h"

namespace zticd {

namespace {

constexpr uint32_t kCubeTextureType = 3;     // the declared texture type of a cube sampler (models 2-3)
constexpr uint32_t kUnwrappedDimension = 6;  // the resource dimension code that stops the wrap (model 4)
constexpr uint32_t kPixelKeyResourceBits = 0x20000 | 0x80000;

bool sampledAny(const ScCompileState* s) {
  if (!s) return false;
  for (uint32_t word : s->samplerSets[kScSetUsedResources])
    if (word) return true;
  return false;
}

}  // namespace

bool scLinkageFetchUnwrapped(const ScCompileState* pixel, const ScSampleInputRecord* record,
                             uint16_t registerTypeMask) {
  const uint32_t model = pixel->version >> 8 & 0xFF;
  if (model >= 4) {
    const uint32_t r = record->texture;
    return pixel->resourceTable && r < kScResourceEntries &&
           (pixel->resourceTable[r].words[0] & 0xF) == kUnwrappedDimension;
  }
  if (model >= 2) return record->sampler < 16 && pixel->samplerTypes[record->sampler] == kCubeTextureType;
  return record->texture < 16 && (registerTypeMask >> record->texture & 1);
}

uint32_t scLinkageSampledResourceField(const LinkageContext* context, uint32_t chipClass) {
  const HwShader* stages[3] = {context->vertex, context->geometry, context->pixel};
  bool any = false;
  for (const HwShader* shader : stages)
    if (shader && sampledAny(shader->compileState)) any = true;
  const HwShader* pixel = context->pixel;
  if (!any && pixel && pixel->variants && pixel->selectedIndex >= 0) {
    const ScCompiledShader* variant = scVariantEntry(pixel, static_cast<uint32_t>(pixel->selectedIndex));
    any = variant && (variant->key[0] & kPixelKeyResourceBits);
  }
  if (!any) return 0;
  return chipClass == 16 ? 0x30 : 0x18;
}

}  // namespace zticd
