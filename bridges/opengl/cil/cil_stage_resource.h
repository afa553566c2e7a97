// The constant texture of a shader stage on chip class 14: 16 x 16 texels
// of format code 3, one level and one slice, a row per constant buffer of 16
// registers.
#pragma once

#include <windows.h>

namespace zticd {

struct CilDevice;
struct CilResource;

constexpr uint32_t kCilStageResourceSize = 16;  // texels on each side
constexpr uint32_t kCilStageResourceFormat = 3;
constexpr uint32_t kCilStageResourceBits = 128;  // one register a texel

// Creates the resource and its record; *resource stays untouched on
// failure (0x8007000E when the record cannot be had, else creation's code).
HRESULT cilCreateStageResource(CilDevice* device, CilResource** resource);
// Destroys what cilCreateStageResource made, record included; accepts null.
void cilDestroyStageResource(CilDevice* device, CilResource* resource);

}  // namespace zticd
