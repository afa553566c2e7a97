// The prepared output-merger image of an output-state key: the register
// words that switch the depth and stencil units on or off, and the entry's
// flags.
#pragma once

#include <cstdint>

#include "hw/state/hw_state_records.h"

namespace zticd {

struct CilDevice;

// The image's layout: one masked write of the depth and stencil unit word
// (group 6 index 0: bit 0 depth test, bit 4 depth write, bit 5 stencil
// test), then a skip packet over the image's remaining words.
constexpr uint32_t kCilOutputUnitHeader = 0x25001801u;
constexpr uint32_t kCilOutputUnitMask = 0x31u;
constexpr uint32_t kCilOutputSkipHeader = 0x00400000u;

// Fills the entry's 34 register words and its flag word from its key.
void cilBuildOutputStateEntry(OutputStateEntry* entry, CilDevice* device);

}  // namespace zticd
