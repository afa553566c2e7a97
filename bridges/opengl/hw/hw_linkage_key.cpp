// The draw's part of the stage-linkage key.
#include "hw/hw_linkage_key.h"

#include <cstring>

#include "compiler/sc_stage_linkage.h"
#include "hw/hw_context.h"

namespace zticd {

uint32_t hwUpdateLinkageKeyFlags(HwContext* hw) {
  uint8_t* at = hw->contextRegisterBlock + kCilLinkageKeyFlagsOffset;
  uint16_t flags = 0;
  // Copied bytewise, since a cast uint16_t pointer into the byte block could break aliasing or
  // alignment rules.
  std::memcpy(&flags, at, sizeof flags);
  uint16_t next = flags;
  // Shift binds before the mask: word 0x40 gives 1, 0x80 gives 0.
  if (hw->vertexStageControl.word >> 6 & 1)
    next = static_cast<uint16_t>(next | kLinkagePoints);
  else
    next = static_cast<uint16_t>(next & ~kLinkagePoints);
  // Other flag bits pass through unchanged, so only a points flip gets past here.
  if (next == flags) return 0;
  std::memcpy(at, &next, sizeof next);
  return 1;
}

}  // namespace zticd
