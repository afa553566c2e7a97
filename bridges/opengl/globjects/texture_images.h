// Texture images: the internal-format functions, the argument checks of the
// image and sub-image calls, the level set-up with its system-memory
// storage, mipmap generation, and the pixel-transfer set-up between client
// images and level storage. The glTexImage, glTexSubImage, glCopyTex and
// glCompressedTex entry points, the display-list save functions and the back
// end share them.
#pragma once

#include <cstdint>

#include "context/records/texture_records.h"

namespace zticd {

struct GlContext;
struct PixelTransfer;

// ---- internal formats (pure) ----

// The generic compressed formats replaced by a block format (extension on)
// or a plain one; every other value unchanged.
uint32_t gcResolveGenericInternalFormat(uint32_t internalFormat);
// GL_ALPHA, GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_INTENSITY, GL_RED, GL_RG,
// GL_RGB, GL_RGBA, GL_DEPTH_COMPONENT or GL_DEPTH_STENCIL; 0 for a value
// that is no internal format.
uint32_t gcBaseInternalFormat(uint32_t internalFormat);
// The 4x4-block formats.
bool gcIsCompressedInternalFormat(uint32_t internalFormat);
// Bytes of one 4x4 block (8 or 16), 0 for a format that has none.
int32_t gcCompressedBlockBytes(uint32_t internalFormat);
// Bytes of a width x height image of 4x4 blocks, 0 for a format that has
// none; counted in 64 bits.
int64_t gcCompressedImageSize(uint32_t internalFormat, int32_t width, int32_t height);
// The format and block code with which the pixel path decodes a block
// format; other values leave both outputs untouched.
void gcCompressedSourceFormat(uint32_t internalFormat, int32_t* format, int32_t* blockCode);
// The integer internal formats an image may have (the six alpha members of
// the integer families are refused).
bool gcIsAcceptedIntegerInternalFormat(uint32_t internalFormat);

// ---- image specification ----

// True when the image may be specified; false with the error recorded, or
// without one for an empty image. 1D callers pass 2 * border + 1 as height
// and depth, 2D callers as depth.
bool gcCheckTexImageArgs(int32_t width, int32_t height, GlContext* gc, uint32_t target, int32_t level,
                         uint32_t internalFormat, int32_t depth, int32_t border, uint32_t format, uint32_t type);
// Fills the level record of (face, level) and, unless proxy, its storage;
// false after GL_OUT_OF_MEMORY (the record is then empty).
bool gcSetTextureLevel(GlContext* gc, TextureObject* texture, int32_t face, int32_t level, int32_t formatId,
                       uint32_t internalFormat, int32_t width, int32_t height, int32_t depth, int32_t border,
                       bool proxy);
// The empty level record: zeros and the no-format record.
void gcClearTextureLevel(TextureLevel* level);
// Builds the level records above base of one face or layer.
void gcGenerateMipmapLevels(GlContext* gc, void* texture, int32_t face, int32_t baseLevel);
// The id of the format record that stores images of an internal format.
int32_t gcChooseTextureFormatId(GlContext* gc, uint32_t internalFormat, uint8_t generateMipmap);
// Releases a drawable buffer bound to the texture.
void gcReleaseBoundDrawable(GlContext* gc, TextureObject* texture);
// Dirties with bit every unit of this context whose binding of the
// texture's kind has the texture's name.
void gcMarkUnitsOfTexture(GlContext* gc, const TextureObject* texture, int bit);
// The framebuffer objects that have the texture attached forget their
// completeness and count a change.
void gcNotifyTextureAttachments(GlContext* gc, const TextureObject* texture);

// The source side of the context's transfer for a client image (with the
// unpack state) and the output side from a level record.
void gcInitUploadSource(PixelTransfer* t, GlContext* gc, int32_t width, int32_t height, int32_t depth,
                        int32_t format, int32_t type, const void* data);
void gcInitTexLevelDest(const TextureLevel* level, const TextureObject* texture, int32_t face, PixelTransfer* t);
void gcInitTexSubLevelDest(const TextureLevel* level, const TextureObject* texture, int32_t face,
                           PixelTransfer* t, int32_t xoffset, int32_t yoffset, int32_t zoffset);

// The source of an upload: client memory, or the bound pixel-unpack
// buffer's system-memory copy at the offset (brought up to date only when
// readData is set). False ends the call: the bound name has no object (no
// error), or the image would read past the end of the buffer
// (GL_INVALID_OPERATION recorded).
bool gcUnpackSource(GlContext* gc, int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,
                    const void* pixels, bool readData, const void** source);
// The same for compressed data of imageSize bytes.
bool gcUnpackCompressedSource(GlContext* gc, int32_t imageSize, const void* data, const void** source);

// ---- sub-images ----

// True when the region may be written and is not empty; false with the
// error recorded, or without one for an empty region.
bool gcCheckTexSubImageArgs(int32_t level, TextureObject* texture, GlContext* gc, int32_t face, int32_t xoffset,
                            int32_t yoffset, int32_t zoffset, int32_t width, int32_t height, int32_t depth,
                            uint32_t format, uint32_t type);
// True for the sixteen block formats with border 0; otherwise false with
// GL_INVALID_OPERATION (a block format with a border) or GL_INVALID_ENUM
// recorded unless quiet.
bool gcCheckCompressedInternalFormat(GlContext* gc, uint32_t internalFormat, bool quiet, int32_t border);

}  // namespace zticd
