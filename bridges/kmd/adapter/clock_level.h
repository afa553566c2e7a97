// One clock level of the chip: engine, internal and memory clock in MHz,
// PCI Express lanes and the voltage step (20 bytes).
#pragma once

#include <cstdint>

struct ClockLevel {
  uint32_t eclk;
  uint32_t iclk;
  uint32_t mclk;
  uint32_t lanes;
  uint32_t voltage;
};
static_assert(sizeof(ClockLevel) == 20, "a clock level is 20 bytes");
