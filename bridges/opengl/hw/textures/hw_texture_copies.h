// Copies from the read surface into texture levels on the chip, and mipmap
// generation on the chip.
#pragma once

#include <cstdint>

namespace zticd {

struct CilBltBox;
struct CilViewDesc;
struct GlContext;
struct TextureObject;

// Back-end slots. True when the chip did the copy; false leaves it to the
// software path (the level's valid bit cleared where the chip copy was
// refused).
uint8_t hwCopyTexImage1D(GlContext* gc, TextureObject* texture, int32_t level, int32_t x, int32_t y);
uint8_t hwCopyTexImage2D(GlContext* gc, TextureObject* texture, int32_t face, int32_t level, int32_t x, int32_t y);
uint8_t hwCopyTexSubImage1D(GlContext* gc, TextureObject* texture, int32_t level, int32_t x, int32_t y,
                            int32_t width, int32_t xoffset);
uint8_t hwCopyTexSubImage2D(GlContext* gc, TextureObject* texture, int32_t face, int32_t level, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t xoffset, int32_t yoffset);
uint8_t hwCopyTexSubImage3D(GlContext* gc, TextureObject* texture, int32_t level, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t xoffset, int32_t yoffset, int32_t zoffset);

// Slot texImageHook: levels base + 1 to lastLevel of a texture generated on
// the chip from its base level (false: the GL side generates them).
uint8_t hwTexImagePrepare(GlContext* gc, TextureObject* texture, int32_t face, int32_t lastLevel);

// The pixel transfer leaves a copy into a level of this base and internal
// format unchanged (integer formats copy unchanged whatever the transfer).
bool hwCopyTransferIsIdentity(const GlContext* gc, uint32_t baseFormat, uint32_t internalFormat);
// The rectangle of the read surface left after clipping x, y, width,
// height to it, and where it lands from targetX, targetY; false when
// nothing is left. flip: the surface's rows run upside down.
bool hwClipCopyRect(const CilViewDesc* read, bool flip, int32_t targetX, int32_t targetY, int32_t x, int32_t y,
                    int32_t width, int32_t height, CilBltBox* source, CilBltBox* target);

}  // namespace zticd
