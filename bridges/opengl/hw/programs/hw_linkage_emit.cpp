// The stage linkage's register packets at draw time.
#include "hw/programs/hw_linkage_emit.h"

#include <cstring>

#include "chip/cil_state_blocks.h"
#include "hw/device/hw_context.h"

namespace zticd {

// Copies the register block, past its head bytes, to the command cursor once per rebuild; without
// a cursor nothing is marked emitted, so a later call still appends it.
void hwEmitStageLinkage(HwContext* hw) {
  if (!hw->cmdCursor || hw->linkageEmitted == hw->linkageBuilds) return;
  std::memcpy(hw->cmdCursor, hw->contextRegisterBlock + kCilContextRegisterHeadBytes,
              kCilContextRegisterDwords * sizeof(uint32_t));
  hw->cmdCursor += kCilContextRegisterDwords;
  hw->linkageEmitted = hw->linkageBuilds;
}

}  // namespace zticd
