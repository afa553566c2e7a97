// Uploads from a system-memory resource into a video-memory resource that
// carry the pixels inside the command buffer: the 2D engine's host-data blit
// for untiled targets, and memory-write packets laid out in the target's
// 16 KB tiles for tiled targets.
#pragma once

#include <cstdint>

#include <windows.h>

#include "chip/cil_blt.h"
#include "cil/cil_device.h"
#include "cil/cil_resource.h"

namespace zticd {

// The host-data blit: predicate, whole blit (bands, then the surface sync)
// and one band.
bool cilCanInlineBlit(const CilBltDesc* desc, const CilDevice* device);
HRESULT cilInlineBlit(CilDevice* device, const CilBltDesc* desc);
HRESULT cilInlineBlitBand(const CilBltDesc* desc, CilDevice* device);

// The tiled inline write: predicate, whole write, the general block path
// and the whole-tile path.
bool cilCanTiledWrite(const CilBltDesc* desc, const CilDevice* device);
HRESULT cilTiledWrite(CilDevice* device, const CilBltDesc* desc);
HRESULT cilTiledWriteBlocks(const CilBltDesc* desc, CilDevice* device);
HRESULT cilTiledWriteTiles(CilDevice* device, const CilBltDesc* desc);

// Rows of one host-data band: at least one, at most `rowsLeft`.
uint32_t cilInlineBandRows(uint32_t uploadLimit, uint64_t rowBytes, uint32_t rowsLeft);

// Byte index inside a 16 KB tile -> offset of that byte in a linear source
// (x + y * sourcePitch), by pixel size.
uint32_t cilSwizzle8(uint32_t byteIndex, uint32_t sourcePitch);
uint32_t cilSwizzle16(uint32_t byteIndex, uint32_t sourcePitch);
uint32_t cilSwizzle32(uint32_t byteIndex, uint32_t sourcePitch);
uint32_t cilSwizzle64(uint32_t byteIndex, uint32_t sourcePitch);
uint32_t cilSwizzle64Block(uint32_t byteIndex, uint32_t sourcePitch);
uint32_t cilSwizzle128(uint32_t byteIndex, uint32_t sourcePitch);

}  // namespace zticd
