// Level records of buffer textures and drawable-bound images.
#include "globjects/texture_level_records.h"

#include "hw/device/hw_driver.h"
#include "globjects/texture_images.h"
#include "globjects/texture_objects.h"
#include "pixel/texture_formats.h"
#include "context/gl_context.h"

namespace zticd {

namespace {

// Rounds down: 5 goes to 2 and then 1, giving 2. Zero and negative values skip the loop and give
// 0.
int32_t floorLog2(int32_t v) {
  int32_t r = 0;
  while (v > 1) v >>= 1, ++r;
  return r;
}

}  // namespace

uint32_t gcChooseTextureFormatId(GlContext* gc, uint32_t internalFormat) {
  AdapterRecord* adapter = gc->services.adapter;
  uint32_t id = adapter && adapter->ops.chooseTextureFormat
                    ? adapter->ops.chooseTextureFormat(gc, internalFormat, 0, 0)
                    : static_cast<uint32_t>(pxTextureFormatId(internalFormat, false));
  // The unsigned comparison also catches a negative id: -1 becomes 0xFFFFFFFF and falls back to
  // record 0, so the result can index textureFormatTable directly.
  return id < static_cast<uint32_t>(kTextureFormatCount) ? id : 0;
}

bool gcFillTextureLevel(GlContext* gc, TextureObject* texture, int32_t face, int32_t level, uint32_t formatId,
                        uint32_t internalFormat, uint32_t baseFormat, int32_t width, int32_t height, bool allocate) {
  TextureLevel& l = texture->levels[face][level];
  const TextureFormatInfo* info = &textureFormatTable[formatId];
  // A changed base format affects the units that use the texture, so they are marked here, before
  // the size and allocation checks that may still fail.
  if (l.baseFormat != baseFormat) {
    l.baseFormat = baseFormat;
    gcMarkUnitsOfTexture(gc, texture, 2);
  }
  // Bits per texel are rounded up to whole bytes, and the 64-bit first factor keeps the product
  // from overflowing before it is compared with INT32_MAX, the most that storageSize can hold.
  const int64_t bytes = int64_t{(info->bitsPerTexel + 7) / 8} * width * height;
  if (bytes > INT32_MAX) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  if (allocate && !(l.storage && l.storageSize == bytes && l.layerCount == 1)) {
    gc->services.free(gc, l.storage);
    // An empty image still asks for one byte, so that a null result can mean nothing but a failed
    // allocation.
    l.storage = static_cast<uint8_t*>(gc->services.alloc(gc, static_cast<uint32_t>(bytes > 0 ? bytes : 1)));
    if (!l.storage) {
      // The generation survives the clearing; restarted at zero, its count could repeat a value
      // used before.
      const uint32_t generation = l.generation;
      l = TextureLevel{};
      l.formatInfo = &emptyTextureFormat;
      l.generation = generation;
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return false;
    }
  }
  l.formatInfo = info;
  l.compressed = 0;
  l.compressedSize = 0;
  l.internalFormat = internalFormat;
  l.border = 0;
  l.width = l.innerWidth = width;
  l.height = l.innerHeight = height;
  l.depth = l.innerDepth = 1;
  l.sliceTexels = width * height;
  l.storageSize = static_cast<int32_t>(bytes);
  l.storageFromBackEnd = 0;
  l.layerCount = 1;
  l.innerWidthF = static_cast<float>(width);
  l.innerHeightF = static_cast<float>(height);
  l.innerDepthF = 1.0f;
  l.log2Width = floorLog2(width);
  l.log2Height = floorLog2(height);
  l.log2Depth = 0;
  l.fetch = pxChooseTexelFetch(info, texture->targetKind, 0);
  ++l.generation;
  // Must follow the log2 fields above, because gcUpdateEffectiveMaxLevel reads them from the base
  // level of face 0.
  if (face == 0 && level == texture->params.baseLevel) gcUpdateEffectiveMaxLevel(texture);
  // The box holds start and end pairs for x, y and z and covers the whole new image.
  l.updateBox[0] = 0, l.updateBox[1] = width;
  l.updateBox[2] = 0, l.updateBox[3] = height;
  l.updateBox[4] = 0, l.updateBox[5] = 1;
  return true;
}

}  // namespace zticd
