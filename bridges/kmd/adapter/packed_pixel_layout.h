// How a packed-pixel monitor wants the desktop laid out, turned to the
// OS rotation of its source: the scan direction, the RGB channel-first
// information, the part order of four-part panels, and the display buffer
// size and pitch that follow from the monitor's composition.
#pragma once

#include <cstdint>

// Scan directions: 0 right-down, 1 down-left, 2 left-up, 3 up-right.
// Rotations: 1 (none), 2, 3, 4; landscapeFound: the monitor answered for
// the mode's own size (1) or only for the exchanged size (0).
uint32_t ZtgmRotateScanDirection(uint32_t rotation, uint32_t direction, uint32_t landscapeFound);
uint32_t ZtgmRotateChannelFirst(uint32_t rotation, uint32_t direction, uint32_t composition, uint32_t landscapeFound,
                                uint32_t value);
uint32_t ZtgmRotatePartOrder(uint32_t rotation, uint32_t value, uint32_t landscapeFound);
uint32_t ZtgmRotateChannelFirstTiled(uint32_t rotation, uint32_t value, uint32_t landscapeFound);

// The display buffer of a packed-grey monitor (input signal kinds 1 and 2)
// of composition `composition` scanning in `direction`, for a W x H
// source: FALSE for a composition without a size rule (the buffer keeps
// its previous size). Four-part tiled panels (composition 6, 7) set *tiled.
struct PackedPixelBuffer {
  uint32_t width;
  uint32_t height;
  uint32_t tiled;
};
bool ZtgmPackedGreyBufferSize(uint32_t composition, uint32_t direction, uint32_t width, uint32_t height,
                              PackedPixelBuffer* buffer);
// The pitch of a buffer row in bytes: a multiple of 128.
uint32_t ZtgmPackedPixelPitchBytes(uint32_t bitsPerPixel, uint32_t width);
