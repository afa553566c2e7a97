// The program side of `ztsim frame` (Windows headers only).
#pragma once

#include <cstdint>
#include <string>

namespace ztsim {

struct FrameScene {
  int x = 64, y = 48, width = 320, height = 240;
  uint32_t clear = 0x2060A0;
  uint32_t litColour = 0xFF8040;     // the textured cube's material
  uint32_t secondColour = 0x40C040;  // the cube behind it
};

// The registry key of the adapter that drives the primary display.
std::string frameDisplayAdapterKey();
// Draws the scene on the primary display. False (with a line saying which
// step) on failure.
bool frameDrawScene(const FrameScene& scene);

}  // namespace ztsim
