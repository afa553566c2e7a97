// Boards behind the graphics-kernel stand-in for the start-up tests, kept
// apart from the Windows headers the tests see.
#pragma once

#include <cstdint>
#include <vector>

// Adds and starts a second board (bus 2, its own BARs) of the given id.
bool hwProbeAddSecondBoard(uint16_t deviceId);
// The ids of the HW context buffers the kernel driver keeps for a kernel
// context (those of its node ordinal and engine affinity).
std::vector<uint32_t> hwProbeHwContextBuffers(uint32_t hContext);
