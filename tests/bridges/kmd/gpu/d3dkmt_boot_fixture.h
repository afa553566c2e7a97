// Boots the built driver behind the graphics-kernel stand-in for the
// Windows-style tests (which see only Windows headers), and reports what is
// left when it is shut down again.
#pragma once

#include <cstdint>

struct D3dkmtLeftovers {
  uint32_t liveHandles;  // the graphics kernel's handles still open
  uint32_t poolBlocks;   // the driver's pool blocks still allocated
};

// Loads libZtKmd.so and starts the default adapter; false on any failure.
bool d3dkmtBootDriver();
// The graphics kernel's live handles now.
uint32_t d3dkmtLiveHandles();
// Stops and removes the adapter and unloads the driver.
D3dkmtLeftovers d3dkmtShutDownDriver();
