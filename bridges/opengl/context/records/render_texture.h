// The render-texture record of a pbuffer drawable, which the WGL layer keeps
// and the texture objects and the back end read.
#pragma once

#include <cstdint>

namespace zticd {

// What the back end reads to prepare a pbuffer drawable's storage as a
// texture image. One per pbuffer drawable, held in the device part's
// backEndBlock (freed with the drawable).
struct RenderTextureRecord {
  uint8_t enabled;  // the pbuffer has a texture format
  uint8_t bound;    // kept by the back end
  uint32_t target;  // GL_TEXTURE_CUBE_MAP, GL_TEXTURE_1D, GL_TEXTURE_2D or 0
  uint8_t mipmap;
  uint32_t internalFormat;  // GL_RGB, GL_RGBA or 0
  uint32_t face;            // GL_TEXTURE_CUBE_MAP_POSITIVE_X + face offset
  int32_t level;
  uint8_t mipmapRequest;    // generate the mip chain at the next bind (cleared then)
  // The TextureFormatInfo id the images of a bound buffer take: the format
  // the back end gave the colour surfaces when it prepared the storage.
  uint32_t formatId;
};

}  // namespace zticd
