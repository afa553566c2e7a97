// Level records that the buffer textures and the drawable-bound images set
// up themselves: the storage format chosen for an internal format and a level
// record filled for an image of a given size.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct TextureObject;

// The id (0 to 111) of the texture-format record that stores images of the
// internal format: the adapter's choice, or the pixel path's mapping on an
// adapter that does not choose.
uint32_t gcChooseTextureFormatId(GlContext* gc, uint32_t internalFormat);

// Fills level `level` of face `face` for a width x height image (no border,
// depth 1) in format record `formatId`. With allocate set the storage is
// kept when it has the size already and otherwise replaced; without, only
// the size is recorded. False, with GL_OUT_OF_MEMORY recorded and the record
// cleared, when the storage cannot be allocated.
bool gcFillTextureLevel(GlContext* gc, TextureObject* texture, int32_t face, int32_t level, uint32_t formatId,
                        uint32_t internalFormat, uint32_t baseFormat, int32_t width, int32_t height, bool allocate);

}  // namespace zticd
