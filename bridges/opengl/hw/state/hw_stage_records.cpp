// The context's stage records and context register block: made with the
// context, given back with it.
#include "cil/alloc_thunks.h"
#include "chip/cil_state_blocks.h"
#include "compiler/driver/sc_shader_stage.h"
#include "hw/programs/hw_compile_options.h"
#include "hw/device/hw_context.h"
#include "hw/state/hw_stage_state.h"

namespace zticd {

namespace {
constexpr uint32_t kStageKinds[3] = {kScStageVertex, kScStageGeometry, kScStagePixel};
}  // namespace

bool hwInitShaderStates(HwContext* hw, GlContext*) {
  hwInitCompileOptions(hw);
  // Final assembly of every stage's variants compiles with the context's options.
  hw->finalizeContext.options = &hw->compileOptionsBlock;
  for (uint32_t i = 0; i < 3; ++i) {
    HwShaderStage* stage = &hw->shaderStages[i];
    stage->kind = kStageKinds[i];
    stage->finalizeContext = &hw->finalizeContext;
    if (scInitShaderStage(&hw->device, stage) < 0) return false;
  }
  cilInitContextRegisterBlock(&hw->device, hw->contextRegisterBlock);
  return true;
}

void hwFreeShaderStates(HwContext* hw) {
  for (HwShaderStage& stage : hw->shaderStages) scReleaseShaderStage(&hw->device, &stage);
  if (hw->scratchBlock.block.allocation) cilFreeGpuMemory(&hw->scratchBlock.block, &hw->device);
}

}  // namespace zticd
