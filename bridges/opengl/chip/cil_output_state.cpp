// The output-merger image of a key (see cil_output_state.h).
#include "chip/cil_output_state.h"

namespace zticd {

namespace {

// Bits of the key's depth/stencil word the image reads.
constexpr uint32_t kKeyDepthTest = 1u << 0;
constexpr uint32_t kKeyStencilTest = 1u << 1;
constexpr uint32_t kKeyDepthWritten = 1u << 4;
constexpr uint8_t kKeyColourWrites = 0x1;  // second flags byte
constexpr uint32_t kEntryColourWrites = 0x2;

}  // namespace

void cilBuildOutputStateEntry(OutputStateEntry* entry, CilDevice*) {
  const uint32_t ds = entry->key.depthStencil;
  uint32_t unit = 0;
  if (ds & kKeyDepthTest) unit |= 1u << 0;
  if (ds & kKeyDepthWritten) unit |= 1u << 4;
  if (ds & kKeyStencilTest) unit |= 1u << 5;
  uint32_t* w = entry->words;
  w[0] = kCilOutputUnitHeader;
  w[1] = unit;
  w[2] = kCilOutputUnitMask;
  // The skip header counts the words after it: the rest of the image.
  w[3] = kCilOutputSkipHeader | (kHwOutputImageWords - 4);
  for (uint32_t i = 4; i < kHwOutputImageWords; ++i) w[i] = 0;
  entry->flags = (entry->key.flags1 & kKeyColourWrites) ? kEntryColourWrites : 0;
}

}  // namespace zticd
