// The client images of the pixel calls that take a pointer (pixel maps,
// the polygon stipple, colour tables, filters, histogram and minmax): with
// a pixel buffer bound the pointer is a byte offset into that buffer, and
// the call works on a copy of the range that the store state gives.
#pragma once

#include <cstdint>

namespace zticd {

struct GlContext;
struct BufferObject;

// Where one call's image is: `data` is the client address, or the staging
// copy of the buffer range.
struct PixelBufferRange {
  void* data;
  BufferObject* buffer;  // null for client memory
  uint8_t* staging;
  int32_t offset;
  int32_t bytes;
  uint8_t pack;  // 1: the call writes the image (GL_PIXEL_PACK_BUFFER)
};

// The bytes a width x height x depth image of format and type spans under
// the pack or unpack record, from its first byte (what the skips reach) to
// its last; UINT64_MAX when the count does not fit in 64 bits.
uint64_t gcPixelImageExtent(const GlContext* gc, bool pack, int32_t width, int32_t height, int32_t depth,
                            uint32_t format, uint32_t type);

// Opens the image of one call. Without a pixel buffer the pointer is the
// image; a null pointer with bytes to move ends the call (false, no error).
// With a buffer bound the range must lie inside its store and the buffer
// must not be mapped (else GL_INVALID_OPERATION, false); the range is
// copied to a staging block (GL_OUT_OF_MEMORY, false, when none can be
// had). Nothing is changed when it returns false.
bool gcOpenPixelBufferRange(GlContext* gc, bool pack, const void* pointer, uint64_t bytes, PixelBufferRange* range);
// Closes it: a pack range is written back into the buffer; the staging
// block goes.
void gcClosePixelBufferRange(GlContext* gc, PixelBufferRange* range);

}  // namespace zticd
