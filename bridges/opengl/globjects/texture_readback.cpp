// Texture readback: glGetTexImage through the pixel path and
// glGetCompressedTexImage byte for byte. The back end first brings the
// GL-side copy of the level up to date. With a pixel-pack buffer bound the
// application's pointer is an offset into that buffer: the image is written
// into the buffer's store at the offset, and only when it fits there.
#include "globjects/texture_readback.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "glcore/name_table.h"
#include "globjects/buffer_objects.h"
#include "globjects/texture_objects.h"
#include "pixel/memory_transfer.h"
#include "pixel/pixel_transfer.h"
#include "pixel/texture_formats.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"

namespace zticd {

namespace {

constexpr int32_t kReadbackTransfer = 1;  // the transfer's texture-readback flag

inline bool extensionOn(int id) { return gcExtensionTable[id].enabled != 0; }

// The texture kind and face of a readback target; false for a target that
// has no images to read.
bool readbackTarget(GLenum target, int32_t* kind, int32_t* face) {
  *face = 0;
  if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z) {
    *kind = kTextureCubeMap;
    *face = static_cast<int32_t>(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    return true;
  }
  switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_3D: case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY: case GL_TEXTURE_RECTANGLE:
      *kind = gcTextureKindOfTarget(target);
      return true;
    default:
      return false;
  }
}

// Steps shared by both readbacks: the entry check, the target and the level.
// The level record of the active unit's object, or null with the error
// recorded.
TextureLevel* readbackLevel(GlContext* gc, GLenum target, GLint level, TextureObject** object) {
  if (!gcOutsideBegin(gc)) return nullptr;
  int32_t kind = 0, face = 0;
  if (!readbackTarget(target, &kind, &face)) return gcSetContextError(gc, GL_INVALID_ENUM), nullptr;
  if (kind == kTextureRectangle && level != 0) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  if (level < 0 || level >= gcTextureLevelLimit(gc)) return gcSetContextError(gc, GL_INVALID_VALUE), nullptr;
  TextureObject* t = gcBoundTexture(gc, kind);
  if (!t || !t->levels || face >= t->faceCount || level >= t->levelCount) return nullptr;
  *object = t;
  return &t->levels[face][level];
}

bool packedForRgb(uint32_t type) {
  return type == GL_UNSIGNED_BYTE_3_3_2 || type == GL_UNSIGNED_BYTE_2_3_3_REV || type == GL_UNSIGNED_SHORT_5_6_5 ||
         type == GL_UNSIGNED_SHORT_5_6_5_REV;
}

bool packedForRgba(uint32_t type) {
  switch (type) {
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2: case GL_UNSIGNED_INT_2_10_10_10_REV:
      return true;
    default:
      return false;
  }
}

// The pixel-pack buffer a readback writes into, or null when none is bound.
// *refused is set, with the error recorded, when the bound buffer cannot
// take `bytes` bytes at `offset`: no object behind the name, the buffer
// mapped, or the range outside its store.
BufferObject* packBufferFor(GlContext* gc, uintptr_t offset, uint64_t bytes, bool* refused) {
  *refused = false;
  if (gc->pixel.store.packBufferBinding == 0) return nullptr;
  BufferObject* b = gc->bufferObjects.bindings[kBufferBindingPixelPack].object;
  const uint64_t size = b && b->size > 0 ? static_cast<uint64_t>(b->size) : 0;
  if (!b || b->mapped || offset > size || bytes > size - offset) {
    *refused = true;
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  return b;
}

// Holds the shared-object lock of the buffer names while a buffer's store
// changes.
class BufferLock {
 public:
  explicit BufferLock(GlContext* gc) {
    NameTable* table = gc->names[kNamesBuffers];
    lock_ = table ? table->lock : nullptr;
    if (lock_) EnterCriticalSection(lock_);
  }
  ~BufferLock() {
    if (lock_) LeaveCriticalSection(lock_);
  }
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

// Bytes from the start of the output to one past its last written byte,
// under the output side's addressing computed for a null address.
uint64_t outputExtent(const PixelTransfer* t) {
  if (t->width <= 0 || t->height <= 0 || t->depth <= 0) return 0;
  const uint64_t first = reinterpret_cast<uintptr_t>(t->targetAddress);
  return first + static_cast<uint64_t>(t->depth - 1) * static_cast<uint32_t>(t->targetImageStride) +
         static_cast<uint64_t>(t->height - 1) * static_cast<uint32_t>(t->targetRowStride) +
         static_cast<uint64_t>(t->width) * static_cast<uint32_t>(t->targetGroupBytes);
}

void runReadback(PixelTransfer* t, GlContext* gc) {
  pxComputeTargetAddressing(t);
  pxComputeSourceAddressing(t);
  pxTransferImage(t, gc, 0);  // readback skips scale, bias and maps
}

}  // namespace

bool gcCheckReadbackFormatType(GlContext* gc, uint32_t format, uint32_t type) {
  switch (format) {
    case GL_DEPTH_COMPONENT: case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_RGB: case GL_RGBA:
    case GL_LUMINANCE: case GL_LUMINANCE_ALPHA: case GL_ABGR_EXT: case GL_BGR: case GL_BGRA: case GL_RG:
      break;
    case GL_DEPTH_STENCIL:
      if ((extensionOn(kExt_GL_EXT_packed_depth_stencil) || extensionOn(kExt_GL_ARB_depth_buffer_float)) &&
          (type == GL_UNSIGNED_INT_24_8 || type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV))
        break;
      return gcSetContextError(gc, GL_INVALID_OPERATION), false;
    default:
      return gcSetContextError(gc, GL_INVALID_ENUM), false;
  }
  // The luminance formats are gone from forward-compatible contexts.
  if (gc->forwardCompatible && (format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA))
    return gcSetContextError(gc, GL_INVALID_OPERATION), false;
  if (type >= GL_BYTE && type <= GL_FLOAT) return true;
  if (type == GL_HALF_FLOAT) {
    if (extensionOn(kExt_GL_ARB_half_float_pixel)) return true;
    return gcSetContextError(gc, GL_INVALID_ENUM), false;
  }
  if (packedForRgb(type)) {
    if (format == GL_RGB || format == GL_BGR) return true;
    return gcSetContextError(gc, GL_INVALID_OPERATION), false;
  }
  if (packedForRgba(type)) {
    if (format == GL_RGBA || format == GL_ABGR_EXT || format == GL_BGRA) return true;
    return gcSetContextError(gc, GL_INVALID_OPERATION), false;
  }
  if (type == GL_UNSIGNED_INT_24_8 || type == GL_FLOAT_32_UNSIGNED_INT_24_8_REV) {
    if (format == GL_DEPTH_STENCIL) return true;
    return gcSetContextError(gc, GL_INVALID_OPERATION), false;
  }
  if (type == GL_UNSIGNED_INT_10F_11F_11F_REV) {
    if (extensionOn(kExt_GL_EXT_packed_float) && format == GL_RGB) return true;
    return gcSetContextError(gc, GL_INVALID_ENUM), false;
  }
  if (type == GL_UNSIGNED_INT_5_9_9_9_REV) {
    if (extensionOn(kExt_GL_EXT_texture_shared_exponent) && format == GL_RGB) return true;
    return gcSetContextError(gc, GL_INVALID_ENUM), false;
  }
  return gcSetContextError(gc, GL_INVALID_ENUM), false;
}

void gcInitReadbackDest(PixelTransfer* t, GlContext* gc, int32_t width, int32_t height, int32_t depth,
                        uint32_t format, uint32_t type, void* pixels) {
  t->width = width;
  t->height = height;
  t->depth = depth;
  t->targetFormat = static_cast<int32_t>(format);
  t->targetType = static_cast<int32_t>(type);
  t->targetData = pixels;
  t->targetBaseFormat = static_cast<int32_t>(format);
  t->targetX = 0.0f;
  t->zoomX = 1.0f;
  pxInitPackState(t, gc);
}

void gcInitTexLevelSource(PixelTransfer* t, const TextureLevel* level, const TextureObject* texture) {
  const TextureFormatInfo* info = level->formatInfo ? level->formatInfo : &emptyTextureFormat;
  t->srcData = level->storage;
  t->srcFormat = static_cast<int32_t>(info->baseFormat);
  t->srcType = static_cast<int32_t>(info->pixelType);
  t->srcAlignment = info->elementBytes > 0 ? static_cast<int32_t>(info->elementBytes) : 1;
  t->srcBaseFormat = static_cast<int32_t>(level->baseFormat);
  t->srcSwapBytes = 0;
  t->srcLsbFirst = 1;
  t->srcSkipPixels = t->srcSkipRows = t->srcSkipImages = 0;
  t->srcRowLength = level->width;
  t->srcImageHeight = texture->targetKind == kTexture1DArray ? texture->imageFaces : level->height;
  const int32_t kind = texture->targetKind;
  t->imageDimensions = kind == kTextureCubeMap || kind == kTexture1DArray || kind == kTexture2DArray ? 2 : kind + 1;
}

void imGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  TextureObject* object = nullptr;
  TextureLevel* l = readbackLevel(gc, target, level, &object);
  if (!l || !gcCheckReadbackFormatType(gc, format, type)) return;
  if (l->width == 0) return;
  // Depth is read only from a depth image, depth and stencil only from a
  // depth-stencil one.
  const bool depthLevel = l->baseFormat == GL_DEPTH_COMPONENT || l->baseFormat == GL_DEPTH_STENCIL;
  if ((format == GL_DEPTH_COMPONENT && !depthLevel) || (format == GL_DEPTH_STENCIL && l->baseFormat != GL_DEPTH_STENCIL))
    return gcSetContextError(gc, GL_INVALID_OPERATION);

  const int32_t kind = object->targetKind;
  const int32_t height = kind == kTexture1DArray ? l->layerCount : l->height;
  const int32_t depth = kind == kTexture2DArray ? l->layerCount : l->depth;
  PixelTransfer* t = &gc->pixel.transferDescriptor;
  pxClearTransfer(t);
  gcInitReadbackDest(t, gc, l->width, height, depth, format, type, nullptr);
  gcInitTexLevelSource(t, l, object);

  // With a pack buffer the pointer is an offset: the whole output, skips
  // and row padding included, must lie inside the buffer's store.
  const bool toBuffer = gc->pixel.store.packBufferBinding != 0;
  BufferObject* buffer = nullptr;
  uint64_t extent = 0;
  if (toBuffer) {
    pxComputeTargetAddressing(t);
    extent = outputExtent(t);
    bool refused = false;
    buffer = packBufferFor(gc, reinterpret_cast<uintptr_t>(pixels), extent, &refused);
    if (refused) return;
  }
  gc->hw.texImageUpdate(gc, object, level);
  if (!toBuffer && !pixels) return;
  // A level whose image only the back end holds, and that it could not read
  // back, has nothing to copy.
  if (!l->storage) return;
  // The back end may have made the client copy just now.
  t->srcData = l->storage;

  t->srcIsTextureImage = kReadbackTransfer;
  if (!toBuffer) {
    t->targetData = pixels;
    runReadback(t, gc);
  } else if (extent > 0) {
    // The image goes through a staging copy of the buffer range, so that the
    // bytes between rows that the pack state skips keep their contents.
    const auto offset = static_cast<int32_t>(reinterpret_cast<uintptr_t>(pixels));
    const auto bytes = static_cast<int32_t>(extent);
    auto* staging = static_cast<uint8_t*>(gc->services.alloc(gc, static_cast<uint32_t>(bytes)));
    if (!staging) {
      t->srcIsTextureImage = 0;
      return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    }
    BufferLock hold(gc);
    std::memset(staging, 0, static_cast<size_t>(bytes));
    gc->hw.getBufferSubData(gc, buffer, offset, bytes, staging);
    t->targetData = staging;
    runReadback(t, gc);
    buffer->shadowCurrent = 0;
    buffer->storageValid = gc->hw.bufferSubData(gc, buffer, kBufferBindingPixelPack, offset, bytes, staging);
    gc->services.free(gc, staging);
  }
  t->srcIsTextureImage = 0;
}

void imGetCompressedTexImage(GLenum target, GLint level, void* img) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  TextureObject* object = nullptr;
  TextureLevel* l = readbackLevel(gc, target, level, &object);
  if (!l) return;
  if (!l->compressed) return gcSetContextError(gc, GL_INVALID_OPERATION);
  if (l->width == 0) return;
  const uint64_t bytes = static_cast<uint64_t>(l->compressedSize > 0 ? l->compressedSize : 0) *
                         static_cast<uint64_t>(l->layerCount > 0 ? l->layerCount : 0);
  const bool toBuffer = gc->pixel.store.packBufferBinding != 0;
  bool refused = false;
  BufferObject* buffer = packBufferFor(gc, reinterpret_cast<uintptr_t>(img), bytes, &refused);
  if (refused) return;
  gc->hw.texImageUpdate(gc, object, level);
  if (bytes == 0 || !l->storage) return;
  if (!toBuffer) {
    if (img) std::memcpy(img, l->storage, static_cast<size_t>(bytes));
    return;
  }
  BufferLock hold(gc);
  buffer->shadowCurrent = 0;
  buffer->storageValid = gc->hw.bufferSubData(gc, buffer, kBufferBindingPixelPack,
                                              static_cast<int32_t>(reinterpret_cast<uintptr_t>(img)),
                                              static_cast<int32_t>(bytes), l->storage);
}

}  // namespace zticd
