// The hardware shader's own constants at draw time.
#include "hw/programs/hw_shader_constants.h"

#include "compiler/translate/sc_literal_constants.h"
#include "compiler/driver/sc_shader_object.h"
#include "hw/device/hw_context.h"
#include "ffshader/hwp_shader_state.h"

namespace zticd {

void hwUploadShaderConstants(HwContext* hw, void* hwShader) {
  auto* shader = static_cast<HwShader*>(hwShader);
  if (!shader || !shader->compileState) return;
  ScLiteralConstants& literals = shader->literals;
  // The block is made with the program; a draw only repeats the write for
  // GPUs that were not selected then (the upload reserves command space of
  // its own, so a block that is missing is not made in the middle of a
  // draw's state).
  if (literals.block.allocation && literals.groupValues) scUploadShaderConstants(&literals, &hw->device);
  hwpRefreshStateConstants(shader);
}

}  // namespace zticd
