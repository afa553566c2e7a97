// The packed-pixel monitor query of the private IOCTL path.
#pragma once

#include <cstdint>

struct AdapterContext;

// Input {source, width << 16 | height, 0, EDID copy}; fills the ten-word
// answer (cleared first: signal kind, scan direction, composition, layout
// codes, channel-first information, refresh x 100, device, channel, second-
// channel flag, found flag) for the output channel the source was last
// committed on. A miniport status; an unknown monitor answers 0 with
// nothing found.
uint32_t ZtgmQueryPackedPixelMonitorInfo(AdapterContext* adapter, const uint32_t input[4], uint32_t output[10]);
