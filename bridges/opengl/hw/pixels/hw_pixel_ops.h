// Pixel operations on the chip: the bracket around every glDrawPixels,
// glReadPixels, glCopyPixels and glBitmap that chooses the hardware or the
// software procedures, the read-back of a framebuffer rectangle into
// temporary images for the pixel path, glBitmap, the raster-position pass
// and glAccum.
#pragma once

#include <cstdint>

namespace zticd {

struct CilResource;
struct CilViewDesc;
struct GlContext;

// How a surface of a CIL format is read back: bytes per pixel, the GL type
// and format the pixel path reads, and the CIL format of the temporary copy.
struct HwReadBackFormat {
  uint32_t surfaceFormat;
  uint32_t bytesPerPixel;
  uint32_t glType;
  uint32_t copyFormat;
  uint32_t glFormat;
};
// False for a surface format with no read-back.
bool hwReadBackFormatOf(uint32_t surfaceFormat, HwReadBackFormat* out);

// The part of a read request that lies on the read surface, in GL window
// coordinates: the first column and row, the size, and where that part
// starts inside the requested rectangle. False when nothing of it lies on
// the surface.
struct HwReadClip {
  int32_t x, y;
  int32_t width, height;
  int32_t skipX, skipY;
};
bool hwClipReadRect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t surfaceWidth,
                    uint32_t surfaceHeight, HwReadClip* out);

// A temporary image handed to the pixel path: memory, row pitch in bytes,
// image count (1), GL format and type.
struct HwPixelImage {
  void* memory;
  uint32_t pitch;
  uint32_t count;
  uint32_t glFormat;
  uint32_t glType;
};
// The read-back of the operation in progress: the colour or depth image,
// the stencil image of a GL_DEPTH_STENCIL read from separate surfaces, and
// the part of the request they hold. Cleared when the operation ends.
struct HwPixelRead {
  HwPixelImage images[2];
  HwReadClip clip;
};

// The drawPixels and copyPixels slots between operations: the GL side then
// takes the software path.
uint8_t hwNoPixelPath(GlContext* gc, int32_t width, int32_t height, uint32_t format, uint32_t type,
                      const void* pixels);
uint8_t hwNoPixelPath(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format);

// Reads the rectangle into temporary images that the pixel path then
// converts into the application's memory; true when they are ready. A read
// the pixel path would only copy goes straight into the application's
// memory instead, and then no image is handed over.
uint8_t hwReadPixels(GlContext* gc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format,
                     uint32_t type, void* pixels);

// The op code of a GL accumulation op (GL_ACCUM 1, GL_LOAD 2, GL_MULT 3,
// GL_ADD 4, GL_RETURN 5); 0 for any other enum.
uint32_t hwAccumOpCode(uint32_t op);

// A texture made from a bitmap: its size, its one-byte-a-pixel expansion
// (0xFF a set bit), the R8 resource and its texture view. Cached ones form
// a list from the HwContext, newest first.
struct HwBitmapTexture {
  HwBitmapTexture* next;
  int32_t width;
  int32_t height;
  CilViewDesc* view;
  CilResource* resource;
  uint8_t* bytes;
};
constexpr int32_t kHwBitmapCacheSide = 128;
constexpr uint32_t kHwBitmapCacheEntries = 512;
// Frees the context's cached bitmap textures.
void hwReleaseBitmapCache(GlContext* gc);
// Frees the kept read-back images of glReadPixels.
void hwReleaseReadImages(GlContext* gc);

// The bracket: operation 1 draw, 2 read, 3 copy, 4 bitmap.
void hwBeginPixelOp(GlContext* gc, uint32_t operation, uint32_t format, int32_t width, int32_t height);
void hwEndPixelOp(GlContext* gc, uint32_t operation);

// glBitmap on the chip: the bitmap as an R8 texture that the pixel stage
// keeps the set bits of, drawn as one quad at the raster position.
void hwBitmap(GlContext* gc, int32_t width, int32_t height, float xorig, float yorig, float xmove, float ymove,
              const uint8_t* bitmap, void* unpackBuffer);

// glAccum on the chip: one full-viewport quad with the pixel stage in
// accumulation mode.
void hwAccum(GlContext* gc, uint32_t op, float value);

// Around the GL side's raster-position computation: the position's vertex
// is transformed on the chip and captured; the software procedures finish
// the raster position from the captured data until the end.
void hwRasterPosBegin(GlContext* gc);
void hwRasterPosEnd(GlContext* gc);

}  // namespace zticd
