// Stand-ins for foundation calls that the packet uploads, buffer copies,
// mipmaps and view resolves use, until their code lands; calls are recorded
// where tests look at them.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

#include "cil/cil_blt.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

// The paired (copy-compatible) format of a format code.
uint32_t cilPairedFormat(uint32_t format);

// Width - 1 and height - 1 of the pixel block a tiled run covers whose last
// byte has index byteIndex.
void cilTiledBlockExtent(uint32_t byteIndex, uint32_t bitsPerPixel, uint32_t layoutFlags, uint32_t* widthMinus1,
                         uint32_t* heightMinus1);

}  // namespace zticd
