// Neighbour steps that adapter opening and closing call before their own
// owners land: the adapter operations and the format table of later work.
#pragma once

#include <cstdint>

#include "hw/hw_driver.h"

namespace zticd {

// Adapter operations of later work.
uint32_t hwChooseTextureFormat(GlContext* gc, uint32_t internalFormat, uint32_t format, uint32_t type);
// The adapter's format table: the chip format code of a TextureFormatInfo
// id (0: none).
uint32_t hwFormatTableEntry(uint32_t formatId);

}  // namespace zticd
