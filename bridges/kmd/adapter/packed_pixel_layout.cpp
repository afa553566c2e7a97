// The packed-pixel surface layout's rotation tables and buffer sizes (see
// the header).
#include "adapter/packed_pixel_layout.h"

namespace {

// Pure integer arithmetic that turns a monitor's layout codes to a rotation and derives a buffer
// size and row pitch from them. Nothing is kept between calls, so the caller carries the order:
// rotateAnswer passes the unturned direction to ZtgmRotateChannelFirst before
// ZtgmRotateScanDirection replaces it. The size and then the pitch follow from the same answer.
bool vertical(uint32_t direction) { return direction == 1 || direction == 3; }
uint32_t column(uint32_t rotation) { return rotation >= 2 && rotation <= 4 ? rotation - 1 : 0; }
// A logical flip, not a bitwise one: 0 becomes 1 and any other value becomes 0.
uint32_t negate(uint32_t v) { return v == 0 ? 1 : 0; }
uint32_t halves(uint32_t high, uint32_t low) { return (high & 0xFFFF) << 16 | (low & 0xFFFF); }
uint32_t exchanged(uint32_t v) { return halves(v & 0xFFFF, v >> 16); }
bool crossCode(uint32_t high) { return high == 11 || high == 12 || (high >= 15 && high <= 20); }

}  // namespace

uint32_t ZtgmRotateScanDirection(uint32_t rotation, uint32_t direction, uint32_t landscapeFound) {
  // Landscape answers: horizontal directions start at 0, vertical at 1;
  // portrait answers the other way round. Each rotation step adds one.
  const uint32_t start = (landscapeFound != 0) == vertical(direction) ? 1 : 0;
  // Directions 0 and 2 share a start, as do 1 and 3. Landscape, direction 3, rotation 4: (1 + 3) %
  // 4 = 0.
  return (start + column(rotation)) % 4;
}

uint32_t ZtgmRotateChannelFirst(uint32_t rotation, uint32_t direction, uint32_t composition, uint32_t landscapeFound,
                                uint32_t value) {
  // Landscape, direction 0, composition 3 gives a = 3 and b = 4, so rotation 3 turns a value of 0
  // into 1.
  const bool halfLengthways = composition == 2 || composition == 4;
  uint32_t a, b;  // the two rotations that negate
  if (landscapeFound) {
    if (direction <= 1) {
      a = halfLengthways ? 2 : 3;
      b = halfLengthways ? 3 : 4;
    } else {
      a = 1;
      b = halfLengthways ? 4 : 2;
    }
  } else if (direction == 0 || direction == 3) {
    a = halfLengthways ? 1 : 2;
    b = halfLengthways ? 2 : 3;
  } else {
    a = halfLengthways ? 3 : 1;
    b = 4;
  }
  return rotation == a || rotation == b ? negate(value) : value;
}

uint32_t ZtgmRotateChannelFirstTiled(uint32_t rotation, uint32_t value, uint32_t landscapeFound) {
  const bool cross = crossCode(value >> 16);
  bool flip;
  if (landscapeFound)
    flip = cross ? (rotation == 3 || rotation == 4) : (rotation == 2 || rotation == 3);
  else
    flip = cross ? (rotation == 2 || rotation == 3) : (rotation == 1 || rotation == 2);
  return flip ? halves(negate(value >> 16), negate(value & 0xFFFF)) : value;
}

uint32_t ZtgmRotatePartOrder(uint32_t rotation, uint32_t value, uint32_t landscapeFound) {
  static const uint16_t kPairs[][2] = {
      {12, 11}, {10, 9},  {9, 10},  {15, 16}, {16, 11}, {14, 13}, {13, 14}, {21, 22},
      {22, 21}, {23, 24}, {24, 23}, {18, 17}, {17, 18}, {20, 19}, {19, 20},
  };  // by high code 10 to 24
  const uint32_t high = value >> 16;
  // High code 12 reads row 2 and gives 0x0009000A; the low half of the value plays no part.
  const uint32_t pair = high >= 10 && high <= 24 ? halves(kPairs[high - 10][0], kPairs[high - 10][1]) : halves(11, 12);
  if (landscapeFound) {
    switch (rotation) {
      case 2: return pair;
      case 4: return exchanged(pair);
      case 3: return exchanged(value);
      default: return value;
    }
  }
  // The landscape cases moved on by one: rotation 1 here answers as landscape rotation 2, and
  // rotation 4 as landscape rotation 1.
  switch (rotation) {
    case 1: return pair;
    case 3: return exchanged(pair);
    case 4: return value;
    default: return exchanged(value);
  }
}

bool ZtgmPackedGreyBufferSize(uint32_t composition, uint32_t direction, uint32_t width, uint32_t height,
                              PackedPixelBuffer* buffer) {
  const bool v = vertical(direction);
  // Cleared even when the composition has no rule, while width and height then stay untouched.
  buffer->tiled = 0;
  switch (composition) {
    case 1:
      // For a vertical scan this undoes the exchange made in the request: 1080x1920 gives a
      // 1920x1080 buffer.
      buffer->width = v ? height : width;
      buffer->height = v ? width : height;
      return true;
    case 3:
      buffer->width = v ? width : width / 2;
      buffer->height = v ? height / 2 : height;
      return true;
    case 2:
    case 4:
      buffer->width = v ? width / 2 : width;
      buffer->height = v ? height : height / 2;
      return true;
    case 6:
      buffer->width = width / 2;
      buffer->height = height / 2;
      buffer->tiled = 1;
      return true;
    case 7:
      buffer->width = v ? width : width / 4;
      buffer->height = v ? height / 4 : height;
      buffer->tiled = 1;
      return true;
    case 8:
      buffer->width = v ? width / 4 : width;
      buffer->height = v ? height : height / 4;
      return true;
    default:
      return false;
  }
}

uint32_t ZtgmPackedPixelPitchBytes(uint32_t bitsPerPixel, uint32_t width) {
  // 1366 pixels at 32 bits are 5464 bytes, rounded up to 5504. Depths below 8 bits count as 0
  // bytes.
  return (bitsPerPixel / 8 * width + 127) & ~127u;
}
