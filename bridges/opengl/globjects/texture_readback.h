// Reading texture images back to the application: the format/type check of
// glGetTexImage and the two sides of the context's pixel transfer for a
// level read back.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct PixelTransfer;
struct TextureLevel;
struct TextureObject;

// True when glGetTexImage can deliver the format/type pair; otherwise the
// error is recorded and the result is false.
bool gcCheckReadbackFormatType(GlContext* gc, uint32_t format, uint32_t type);

// The output side: sizes, format, type and address with the pack
// pixel-store state.
void gcInitReadbackDest(PixelTransfer* t, GlContext* gc, int32_t width, int32_t height, int32_t depth,
                        uint32_t format, uint32_t type, void* pixels);
// The source side: the level's storage as its format record lays it out.
void gcInitTexLevelSource(PixelTransfer* t, const TextureLevel* level, const TextureObject* texture);

}  // namespace zticd
