// The shared scratch buffer at draw time.
#include "hw/device/hw_scratch.h"

#include "compiler/driver/sc_shader_stage.h"
#include "hw/device/hw_context.h"

namespace zticd {

// Keeps only the largest size asked for: 4096 then 2048 leaves 4096 and no new mark, and without a
// command cursor the mark survives for a later emission.
void hwRaiseScratchRequest(HwContext* hw, uint32_t programBytes) {
  if (programBytes <= hw->scratchBlock.requestedBytes) return;
  hw->scratchBlock.requestedBytes = programBytes;
  hw->scratchDirty = 1;
}

void hwEmitScratchBuffer(HwContext* hw) {
  if (!hw->scratchDirty || !hw->cmdCursor) return;
  scEnsureScratchBuffer(&hw->device, &hw->scratchBlock, &hw->cmdCursor);
  hw->scratchDirty = 0;
}

}  // namespace zticd
