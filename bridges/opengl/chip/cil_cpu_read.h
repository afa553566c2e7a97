// The processor's read of a box of 4-byte colour elements straight into
// linear memory: the stored bytes, the bytes with red and blue exchanged,
// or red, green and blue as floats, with alpha forced to its largest value
// when asked; from a linear or a tiled subresource, one row of the box to
// each row of the memory at a pitch that may run upward.
#pragma once

#include <cstdint>

#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

// What each element becomes in the memory.
constexpr uint32_t kCilReadBytes = 0;      // four bytes
constexpr uint32_t kCilReadRgbFloats = 1;  // bytes 0, 1, 2 as three floats through byteToFloat

struct CilCpuReadRequest {
  CilResource* source;
  uint32_t subresource;
  int32_t left, top, width, height;  // the box, in stored rows and columns
  uint8_t* target;                   // where the box's top stored row goes
  int64_t targetPitch;               // bytes from one stored row's place to the next; negative runs upward
  uint32_t form;                     // kCilReadBytes or kCilReadRgbFloats
  uint8_t exchangeRedBlue;           // bytes 0 and 2 of each element exchanged first
  uint8_t opaque;                    // byte 3 set to 255 (four bytes only)
  const float* byteToFloat;          // 256 entries (floats only)
};

// Reads the box; kCilBltNoPath (declined, nothing written) unless the
// source is a plain 32-bit colour subresource (linear or tiled, not
// compressed or multisampled, not inside a packed mip tail) and the box
// lies inside it.
int cilCpuReadRows(CilDevice* device, const CilCpuReadRequest* request);

}  // namespace zticd
