// Boards behind the graphics-kernel stand-in for the start-up tests, kept
// apart from the Windows headers the tests see.
#pragma once

#include <cstdint>

// Adds and starts a second board (bus 2, its own BARs) of the given id.
bool hwProbeAddSecondBoard(uint16_t deviceId);
