// The program side of `ztsim frame` (Windows headers only).
#pragma once

#include <cstdint>
#include <string>

namespace ztsim {

struct FrameScene {
  int x = 64, y = 48, width = 320, height = 240;
  uint32_t clear = 0x2060A0;
  uint32_t band = 0xE0C020;
};

// The registry key of the adapter that drives the primary display.
std::string frameDisplayAdapterKey();
// Draws the scene on the primary display. False (with a line saying which
// step) on failure.
bool frameDrawScene(const FrameScene& scene);

}  // namespace ztsim
