// Texture image specification: glTexImage1D, glTexImage2D and glTexImage3D
// with their argument check, the level set-up that sizes and (re)allocates a
// level's system-memory storage, the upload through the pixel path, the
// hand-over to the back end, mipmap generation and the notices to texture
// units and framebuffer objects.
#include "globjects/texture_images.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "glcore/name_table.h"
#include "glcore/pixel_ops.h"
#include "glcore/state_neighbours.h"
#include "globjects/buffer_objects.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/pixel_buffer_ranges.h"
#include "globjects/stub_globject_neighbours.h"
#include "globjects/texture_drawable_images.h"
#include "globjects/texture_objects.h"
#include "hw/device/hw_driver.h"
#include "pixel/memory_transfer.h"
#include "pixel/pixel_transfer.h"
#include "pixel/framebuffer_access.h"
#include "pixel/texture_formats.h"
#include "pixel/transfer_summary.h"

namespace zticd {

namespace {

// Cleared together whenever an image changes: the first says that the answer in the second is
// current, so dropping both discards the cached completeness of the texture.
constexpr uint32_t kCompletenessBits = kTextureCompletenessKnown | kTextureComplete;
constexpr int kUnitBitImages = 1;
constexpr int kUnitBitBaseFormat = 2;
constexpr int kUnitBitMaxLevel = 42;
// The largest level block the storage sizes (32-bit) can describe.
constexpr int64_t kMaxLevelBytes = 0x7FFFFFFF;

// Extension state is read at the time of the call, so the set of accepted formats follows the
// table's enabled words.
inline bool on(int id) { return gcExtensionTable[id].enabled != 0; }
// Both ends are included. Formats are unsigned here, so a negative internalformat from the client
// has become a large number and falls outside the ranges.
inline bool in(uint32_t f, uint32_t first, uint32_t last) { return f >= first && f <= last; }
// Returns false so that a check can record its error and refuse in one return statement.
inline bool fail(GlContext* gc, uint32_t error) {
  gcSetContextError(gc, error);
  return false;
}

inline bool cubeMapsOn() { return on(kExt_GL_ARB_texture_cube_map) || on(kExt_GL_EXT_texture_cube_map); }

bool isIntegerFormat(uint32_t format) {
  // GL_RG_INTEGER lies apart from the other integer formats, which form one run of enumerants.
  return format == GL_RG_INTEGER || in(format, GL_RED_INTEGER, GL_LUMINANCE_ALPHA_INTEGER_EXT);
}
inline bool isDepthFormat(uint32_t format) { return format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL; }

bool isCubeFace(uint32_t target) {
  // The six face targets are consecutive, which also lets chooseTarget compute the face by
  // subtraction.
  return in(target, GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}

// Targets that may hold depth images.
bool depthTarget(uint32_t target) {
  // The three-dimensional targets are left out, so a depth format for them ends as
  // GL_INVALID_OPERATION in depthRow.
  switch (target) {
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_TEXTURE_RECTANGLE: case GL_TEXTURE_1D_ARRAY:
    case GL_TEXTURE_2D_ARRAY: case GL_PROXY_TEXTURE_1D: case GL_PROXY_TEXTURE_2D: case GL_PROXY_TEXTURE_RECTANGLE:
    case GL_PROXY_TEXTURE_CUBE_MAP: case GL_PROXY_TEXTURE_1D_ARRAY: case GL_PROXY_TEXTURE_2D_ARRAY:
      return true;
    default:
      return isCubeFace(target);
  }
}

// The depth rows of the internal-format rule (format, visual, target).
bool depthRow(GlContext* gc, uint32_t target, uint32_t format, bool stencil) {
  // All four refusals record the same error, so their order does not show. The callers have tested
  // the extensions before this, because a missing extension can give a different error.
  if (!isDepthFormat(format)) return fail(gc, GL_INVALID_OPERATION);
  if (gc->visual.depthBits == 0) return fail(gc, GL_INVALID_OPERATION);
  if (stencil && gc->visual.stencilBits == 0) return fail(gc, GL_INVALID_OPERATION);
  if (!depthTarget(target)) return fail(gc, GL_INVALID_OPERATION);
  return true;
}

inline bool notDepth(GlContext* gc, uint32_t format) {
  return isDepthFormat(format) ? fail(gc, GL_INVALID_OPERATION) : true;
}

// Step 7 of the check: whether the internal format is known and enabled,
// and the format it may be given in.
bool checkInternalFormat(GlContext* gc, uint32_t target, uint32_t f, uint32_t format) {
  switch (f) {
    case 1: case 2: case 3: case 4: case GL_ALPHA: case GL_RGB: case GL_RGBA: case GL_LUMINANCE:
    case GL_LUMINANCE_ALPHA: case GL_R3_G3_B2:
      return format == GL_DEPTH_COMPONENT ? fail(gc, GL_INVALID_OPERATION) : true;
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
      if (!on(kExt_GL_ARB_depth_texture)) return fail(gc, GL_INVALID_ENUM);
      return depthRow(gc, target, format, false);
    case GL_DEPTH_COMPONENT32F:
      if (!on(kExt_GL_ARB_depth_texture) || !on(kExt_GL_ARB_depth_buffer_float)) return fail(gc, GL_INVALID_ENUM);
      return depthRow(gc, target, format, false);
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8:
      if (!on(kExt_GL_ARB_depth_texture)) return fail(gc, GL_INVALID_OPERATION);
      return depthRow(gc, target, format, true);
    case GL_DEPTH32F_STENCIL8:
      if (!on(kExt_GL_ARB_depth_texture) || !on(kExt_GL_ARB_depth_buffer_float))
        return fail(gc, GL_INVALID_OPERATION);
      return depthRow(gc, target, format, true);
    case GL_R8: case GL_R16: case GL_RG8: case GL_RG16: case GL_R16F: case GL_R32F: case GL_RG16F: case GL_RG32F:
      if (!on(kExt_GL_ARB_texture_rg)) return fail(gc, GL_INVALID_ENUM);
      return notDepth(gc, format);
    case GL_R11F_G11F_B10F:
      if (!on(kExt_GL_EXT_packed_float)) return fail(gc, GL_INVALID_ENUM);
      return notDepth(gc, format);
    case GL_RGB9_E5:
      if (!on(kExt_GL_EXT_texture_shared_exponent)) return fail(gc, GL_INVALID_ENUM);
      return notDepth(gc, format);
    default: break;
  }
  if (in(f, GL_ALPHA4, GL_INTENSITY16) || in(f, GL_RGB4, GL_RGBA16))
    return format == GL_DEPTH_COMPONENT ? fail(gc, GL_INVALID_OPERATION) : true;
  if (in(f, GL_R8I, GL_RG32UI)) {
    if (!on(kExt_GL_EXT_texture_integer)) return fail(gc, GL_INVALID_ENUM);
    if (!isIntegerFormat(format)) return fail(gc, GL_INVALID_OPERATION);
    if (!on(kExt_GL_ARB_texture_rg)) return fail(gc, GL_INVALID_ENUM);
    return true;
  }
  if (in(f, 0x83A0, 0x83A8)) {
    if (!on(kExt_GL_Zt_s3tc)) return fail(gc, GL_INVALID_ENUM);
    if (!notDepth(gc, format)) return false;
    if (format != GL_RGB && format != GL_RGBA && format != GL_BGR && format != GL_BGRA)
      return fail(gc, GL_INVALID_VALUE);
    return true;
  }
  // A run of consecutive internal formats that share one extension and accept any format that is
  // not a depth format.
  struct Family {
    uint32_t first, last;
    int extension;  // -1: none
  };
  static constexpr Family kFamilies[] = {
      {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kExt_GL_EXT_texture_compression_s3tc},
      {GL_COMPRESSED_ALPHA, GL_COMPRESSED_RGBA, -1},
      {GL_RGBA32F_ARB, GL_LUMINANCE_ALPHA16F_ARB, kExt_GL_ARB_texture_float},
      {GL_SRGB, GL_COMPRESSED_SLUMINANCE_ALPHA, -1},
      {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, kExt_GL_EXT_texture_sRGB},
      {GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT,
       kExt_GL_EXT_texture_compression_latc},
      {GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RG_RGTC2, kExt_GL_EXT_texture_compression_rgtc},
  };
  // The ranges do not overlap, so the first match is the only one and the order of the table does
  // not matter.
  for (const Family& fam : kFamilies) {
    if (!in(f, fam.first, fam.last)) continue;
    if (fam.extension >= 0 && !on(fam.extension)) return fail(gc, GL_INVALID_ENUM);
    return notDepth(gc, format);
  }
  // The range alone is not enough: a value inside it that gcIsAcceptedIntegerInternalFormat
  // rejects falls through to GL_INVALID_VALUE below.
  if (in(f, GL_RGBA32UI, GL_LUMINANCE_ALPHA8I_EXT) && gcIsAcceptedIntegerInternalFormat(f)) {
    if (!on(kExt_GL_EXT_texture_integer)) return fail(gc, GL_INVALID_ENUM);
    return isIntegerFormat(format) ? true : fail(gc, GL_INVALID_OPERATION);
  }
  // A value that names no internal format at all (0, 5, a negative or any
  // other number) is GL_INVALID_VALUE.
  return fail(gc, GL_INVALID_VALUE);
}

// Step 8: the legacy internal formats a forward-compatible context refuses.
bool legacyInternalFormat(uint32_t f) {
  switch (f) {
    case 1: case 2: case 3: case 4: case GL_ALPHA: case GL_LUMINANCE: case GL_LUMINANCE_ALPHA: case 0x83A3:
    case 0x83A4: case 0x83A7: case 0x83A8: case GL_INTENSITY32F_ARB: case GL_LUMINANCE32F_ARB:
    case GL_LUMINANCE_ALPHA32F_ARB: case GL_COMPRESSED_SLUMINANCE: case GL_COMPRESSED_SLUMINANCE_ALPHA:
      return true;
    default: break;
  }
  if (in(f, GL_ALPHA4, GL_INTENSITY16) || in(f, GL_COMPRESSED_ALPHA, GL_COMPRESSED_INTENSITY) ||
      in(f, GL_ALPHA16F_ARB, GL_LUMINANCE_ALPHA16F_ARB) || in(f, GL_SLUMINANCE_ALPHA, GL_SLUMINANCE8) ||
      in(f, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT) ||
      in(f, GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT))
    return true;
  // The intensity, luminance and luminance-alpha members of the integer
  // families (members 3 to 5 of each run of six from GL_RGBA32UI).
  if (in(f, GL_RGBA32UI, GL_LUMINANCE_ALPHA8I_EXT)) return (f - GL_RGBA32UI) % 6 >= 3;
  return false;
}

// Counts the shifts until the value is gone: 5 goes 2, 1, 0, which is 3 shifts, so the result is
// 2. Sizes that are not powers of two round down, and 0 or a negative value gives 0.
inline int32_t floorLog2(int32_t v) {
  int32_t shifts = 0;
  while (v > 0) v >>= 1, ++shifts;
  return shifts > 0 ? shifts - 1 : 0;
}

// In these kinds every layer has a record of its own, kept where a cube map keeps its faces:
// levels[layer][level].
bool arrayKind(int32_t kind) { return kind == kTexture1DArray || kind == kTexture2DArray; }

// The object, face and image-face count of a glTexImage target; null for a
// target the call does not take.
struct TargetChoice {
  TextureObject* object;
  // 0 to 5 for a cube map face and 0 for every other target, proxies included.
  int32_t face;
  // A proxy call sizes a record so that the client can query it; it stores no texels and stays
  // away from the back end.
  bool proxy;
};

// A null object means that this entry point does not take the target, for example GL_TEXTURE_3D
// with two dimensions; texImage turns that into GL_INVALID_ENUM.
TargetChoice chooseTarget(GlContext* gc, int dims, uint32_t target) {
  auto bound = [&](int32_t kind) { return TargetChoice{gcBoundTexture(gc, kind), 0, false}; };
  auto proxy = [&](int32_t kind) { return TargetChoice{&gc->proxyTextures[kind], 0, true}; };
  if (dims == 1) {
    if (target == GL_TEXTURE_1D) return bound(kTexture1D);
    if (target == GL_PROXY_TEXTURE_1D) return proxy(kTexture1D);
  } else if (dims == 2) {
    switch (target) {
      case GL_TEXTURE_2D: return bound(kTexture2D);
      case GL_PROXY_TEXTURE_2D: return proxy(kTexture2D);
      case GL_TEXTURE_RECTANGLE: return bound(kTextureRectangle);
      case GL_PROXY_TEXTURE_RECTANGLE: return proxy(kTextureRectangle);
      case GL_PROXY_TEXTURE_CUBE_MAP: return proxy(kTextureCubeMap);
      case GL_TEXTURE_1D_ARRAY: return bound(kTexture1DArray);
      case GL_PROXY_TEXTURE_1D_ARRAY: return proxy(kTexture1DArray);
      default:
        // The distance from the first face is the face index: GL_TEXTURE_CUBE_MAP_NEGATIVE_Y gives
        // 3.
        if (isCubeFace(target) && cubeMapsOn())
          return {gcBoundTexture(gc, kTextureCubeMap), static_cast<int32_t>(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X),
                  false};
        break;
    }
  } else {
    switch (target) {
      case GL_TEXTURE_3D: return bound(kTexture3D);
      case GL_PROXY_TEXTURE_3D: return proxy(kTexture3D);
      case GL_TEXTURE_2D_ARRAY: return bound(kTexture2DArray);
      case GL_PROXY_TEXTURE_2D_ARRAY: return proxy(kTexture2DArray);
      default: break;
    }
  }
  return {nullptr, 0, false};
}

int32_t imageFacesOf(const TextureObject* t, int32_t height, int32_t depth) {
  switch (t->targetKind) {
    case kTextureCubeMap: return kCubeMapFaces;
    case kTexture1DArray: return height;
    case kTexture2DArray: return depth;
    default: return 1;
  }
}

// A proxy's answer "cannot": its face-0 record of the level emptied.
void clearProxyLevel(TextureObject* t, int32_t level) {
  // The level is tested because it may be the very argument that was refused, negative or past the
  // last record.
  if (t->levels && level >= 0 && level < t->levelCount) gcClearTextureLevel(&t->levels[0][level]);
}

// The bytes an unpack reads from the start of the source (the offset of
// the image in a buffer not counted), counted in 64 bits under the unpack
// pixel-store state.
int64_t unpackExtent(const GlContext* gc, int32_t width, int32_t height, int32_t depth, uint32_t format,
                     uint32_t type) {
  // Counted without overflow; a count past 64 bits fits no buffer.
  const uint64_t extent = gcPixelImageExtent(gc, false, width, height, depth, format, type);
  return extent > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(extent);
}

// The bound unpack buffer's object; false when the name has none.
bool unpackBuffer(GlContext* gc, BufferObject** buffer) {
  *buffer = static_cast<BufferObject*>(
      gcNameTableLookup(gc->names[kNamesBuffers], gc->pixel.store.unpackBufferBinding));
  return *buffer != nullptr;
}

// The checked source of an unpack of extent bytes at pixels.
bool unpackFrom(GlContext* gc, int64_t extent, const void* pixels, bool readData, const void** source) {
  *source = pixels;
  // Without a bound buffer pixels is a client address, and the extent of client memory cannot be
  // checked.
  if (gc->pixel.store.unpackBufferBinding == 0) return true;
  BufferObject* b = nullptr;
  if (!unpackBuffer(gc, &b)) return false;
  // With a buffer bound, the pointer argument is a byte offset into that buffer.
  const auto offset = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pixels));
  const auto size = static_cast<uint64_t>(b->size > 0 ? b->size : 0);
  // Subtracting from size avoids the overflow that offset + extent could have, and testing offset
  // > size first keeps the difference from wrapping. With size 100, offset 90 and extent 20, 20 >
  // 10 refuses the call.
  if (b->mapped || extent < 0 || offset > size || static_cast<uint64_t>(extent) > size - offset)
    return fail(gc, GL_INVALID_OPERATION);
  // The caller wanted the range check alone. The source is then still the raw offset and must not
  // be dereferenced.
  if (!readData) return true;
  const uint8_t* shadow = gcBufferShadow(gc, b);
  // A non-empty buffer without a shadow cannot be read here. An empty one passes with a null
  // source, which the upload treats as no data.
  if (!shadow && b->size > 0) return false;
  *source = shadow ? shadow + offset : nullptr;
  return true;
}

// Copies the object's GL_GENERATE_MIPMAP off into the working slots of the
// units that bind it, so that a later unbinding does not bring it back.
void switchMipmapGenerationOff(GlContext* gc, TextureObject* t) {
  t->params.generateMipmap = 0;
  for (TextureUnitState& u : gc->textureUnits)
    if (u.slots[t->targetKind].boundName == t->name) u.slots[t->targetKind].params.generateMipmap = 0;
}

// The size of the stored image: a GL_REDUCE convolution of the image's
// dimensions (the 1D filter for one-dimensional images, the 2D or separable
// filter for two-dimensional ones) takes W - 1 texels from the width and
// H - 1 from the height.
void convolvedSize(GlContext* gc, int dims, GLsizei* width, GLsizei* height) {
  // Convolution does not apply to three-dimensional images, and the early return also saves
  // computing the transfer state when no filter is enabled.
  if (dims == 3 || !(gc->enables.convolution1D || gc->enables.convolution2D || gc->enables.separable2D)) return;
  // The summary has to be brought up to date before it is read, since the filter settings may have
  // changed since the last transfer.
  pxComputeTransferState(gc);
  const TransferSummary& s = gc->pixel.summary;
  if (dims == 1) {
    // The shrink is added, so it is zero or negative: a 64-texel row under a 5-wide reducing
    // filter is stored as 60.
    if (s.filter1D) *width += s.shrink1DWidth;
    return;
  }
  if (!s.filter2D) return;
  *width += s.shrink2DWidth;
  *height += s.shrink2DHeight;
}

// What the three entry points share after the target was resolved.
void specifyImage(GlContext* gc, int dims, uint32_t target, const TargetChoice& choice, GLint level,
                  GLint requestedFormat, GLsizei width, GLsizei height, GLsizei depth, GLint border, GLenum format,
                  GLenum type, const void* pixels) {
  TextureObject* t = choice.object;
  // A refused proxy call answers through its emptied level and not through an error, so the latch
  // is put back to this value after the checks have written to it.
  const uint32_t savedError = gc->errorLatch;
  // From here on the resolved format alone is used, so the check, the format choice and the level
  // record agree on it.
  const uint32_t internalFormat = gcResolveGenericInternalFormat(static_cast<uint32_t>(requestedFormat));
  // The sizes of the missing dimensions for the checks: 1 inside the
  // border, counted without overflow for any border (the check refuses a
  // border above 1).
  const int32_t borderSpan = static_cast<int32_t>(std::clamp<int64_t>(2 * int64_t{border} + 1, INT32_MIN, INT32_MAX));
  GLsizei levelWidth = width, levelHeight = height;
  convolvedSize(gc, dims, &levelWidth, &levelHeight);
  // A missing dimension is passed as 1 + 2 * border: with border 1 that is 3, and the check
  // subtracts 2 and finds an inner size of 1, which passes.
  const int32_t checkHeight = dims == 1 ? borderSpan : levelHeight;
  const int32_t checkDepth = dims == 3 ? depth : borderSpan;
  if (!gcCheckTexImageArgs(levelWidth, checkHeight, gc, target, level, internalFormat, checkDepth, border, format,
                           type)) {
    if (choice.proxy) {
      clearProxyLevel(t, level);
      gc->errorLatch = savedError;
    }
    return;
  }
  // Work still deferred may use the old image, so it goes out before the level changes. The check
  // comes first, so a refused call costs no flush.
  gcFlushDeferred(gc);
  // Must come before the level is set up, because detaching empties the drawable's levels and
  // frees their storage. Drawables bind to 1D, 2D and cube map textures, so the three-dimensional
  // path has nothing to release.
  if (dims != 3 && !choice.proxy) gcReleaseBoundDrawable(gc, t);
  // When face 0 already holds a compressed base level, a further face turns mipmap generation off
  // for the object. The format choice and the generation step further down then see the flag as 0.
  if (dims == 2 && choice.face > 0 && t->params.generateMipmap == 1) {
    const int32_t base = t->params.baseLevel;
    if (base >= 0 && base < t->levelCount && t->levels[0][base].compressed) {
      t->baseLevelOnly = 1;
      gcUpdateEffectiveMaxLevel(t);
      gcMarkTextureUnit(gc, gc->activeTextureUnit, kUnitBitMaxLevel);
      switchMipmapGenerationOff(gc, t);
    }
  }
  // The unpack buffer is looked at before the level is touched: a name
  // without an object or an image past the buffer's end leaves the level as
  // it was.
  const bool buffer = !choice.proxy && gc->pixel.store.unpackBufferBinding != 0;
  // Receives the back end's format pair. Only the success of that call matters here: it decides
  // whether the texels stay in the buffer for the back end or are unpacked below.
  uint32_t pairWords[2] = {0, 0};
  // The back end fills one layer a level: the layers of a one-dimensional
  // array are unpacked here.
  const bool backEndUnpacks = buffer && dims != 3 && t->targetKind != kTexture1DArray &&
                              gc->hw.chooseTexFormatPair &&
                              gc->hw.chooseTexFormatPair(gc, format, type, &pairWords[0], &pairWords[1]);
  const void* source = pixels;
  if (buffer) {
    // Uses the client's width and height and not the convolved ones, because the source holds the
    // image before the filter shrinks it.
    const int64_t extent = unpackExtent(gc, width, dims == 1 ? 1 : height, dims == 3 ? depth : 1, format, type);
    // When the back end unpacks, the range is still checked but no shadow copy is asked for.
    if (!unpackFrom(gc, extent, pixels, !backEndUnpacks, &source)) return;
  }
  const int32_t id = gcChooseTextureFormatId(gc, internalFormat, t->params.generateMipmap);
  if (!gcSetTextureLevel(gc, t, choice.face, level, id, internalFormat, levelWidth, dims == 1 ? 1 : levelHeight,
                         dims == 3 ? depth : 1, border, choice.proxy)) {
    // A proxy that fails at this stage reports no error either; the latch goes back to its value
    // on entry.
    if (choice.proxy) gc->errorLatch = savedError;
    return;
  }
  // A proxy is finished once its record has sizes: it has no texels, no units that bind it and no
  // attachments to notify.
  if (choice.proxy) return;

  TextureLevel* rec = &t->levels[choice.face][level];
  const uint32_t levelBit = 1u << level;
  // The back end gets the buffer's name, the offset and the client's format and type, and must
  // find all of them in place when the texImage call below runs.
  if (backEndUnpacks) {
    t->pendingUnpackBuffer = gc->pixel.store.unpackBufferBinding;
    t->pendingUnpackOffset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixels));
    rec->pendingFormat = format;
    rec->pendingType = type;
    if (dims == 1) t->storedLevels |= levelBit;
  } else {
    // With null pixels the level keeps its storage but nothing is written into it, so the client
    // can fill it later.
    if (source && rec->storage) {
      PixelTransfer* x = &gc->pixel.transferDescriptor;
      // This call clears the shared descriptor, so it has to be first. The destination is added
      // next, and the addressing is computed once both ends are described; only then can the image
      // be moved.
      gcInitUploadSource(x, gc, width, dims == 1 ? 1 : height, dims == 3 ? depth : 1, static_cast<int32_t>(format),
                         static_cast<int32_t>(type), source);
      gcInitTexLevelDest(rec, t, choice.face, x);
      pxComputeSourceAddressing(x);
      pxComputeTargetAddressing(x);
      pxTransferImage(x, gc, pxIsIntegerFormat(static_cast<int32_t>(format)) ? 0 : 1);
    }
    t->storedLevels |= levelBit;
  }
  // The new image may change whether the texture is complete, so the cached answer is dropped
  // before the back end is called.
  t->flags &= ~kCompletenessBits;
  if (dims == 1)
    gc->hw.texImage1D(gc, t, level);
  else if (dims == 2)
    gc->hw.texImage2D(gc, t, choice.face, level);
  else
    gc->hw.texImage3D(gc, t, level);
  // Runs after the back end has taken the base level, from which the other levels are to be built.
  // An image for any other level does not rebuild the chain.
  if (t->params.generateMipmap && level == t->params.baseLevel) gcGenerateMipmapLevels(gc, t, choice.face, level);
  gcNotifyTextureAttachments(gc, t);
  gcMarkUnitsOfTexture(gc, t, kUnitBitImages);
  ++t->changeStamp;
}

// Resolves the target (writing the object's image-face count), then
// specifies the image.
void texImage(int dims, GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height,
              GLsizei depth, GLint border, GLenum format, GLenum type, const void* pixels) {
  GlContext* gc = gcCurrent();
  // Held until the function returns, so it covers the target look-up, the unpack buffer look-up
  // and all changes to the texture.
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  const TargetChoice choice = chooseTarget(gc, dims, target);
  if (!choice.object) return gcSetContextError(gc, GL_INVALID_ENUM);
  choice.object->imageFaces = imageFacesOf(choice.object, height, depth);
  specifyImage(gc, dims, target, choice, level, internalformat, width, height, depth, border, format, type, pixels);
}

}  // namespace

// ---- the argument check ----

bool gcCheckTexImageArgs(int32_t width, int32_t height, GlContext* gc, uint32_t target, int32_t level,
                         uint32_t internalFormat, int32_t depth, int32_t border, uint32_t format, uint32_t type) {
  const int32_t levels = gcTextureLevelLimit(gc);
  const int32_t layers = gcArrayLayerLimit(gc);
  // Counted in 64 bits because the sizes and the border are still unchecked client values; 2 *
  // border alone could overflow an int32_t.
  int64_t innerWidth = int64_t{width} - 2 * int64_t{border};
  int64_t innerHeight = int64_t{height} - 2 * int64_t{border};
  int64_t innerDepth = int64_t{depth} - 2 * int64_t{border};
  // The second size is a layer count here. It has its own limit and is not halved from level to
  // level, so the inner size is set to 1 to pass the texel limit below.
  if (target == GL_TEXTURE_1D_ARRAY) {
    if (height < 1 || height > layers) return fail(gc, GL_INVALID_VALUE);
    innerHeight = 1;
  } else if (target == GL_TEXTURE_2D_ARRAY) {
    if (depth < 1 || depth > layers) return fail(gc, GL_INVALID_VALUE);
    innerDepth = 1;
  }
  if (!gc->visual.rgbaMode || format == GL_STENCIL_INDEX) return fail(gc, GL_INVALID_OPERATION);
  if (!gcCheckPixelFormatType(gc, format, type)) return false;
  // This test has to come before the shift below: it keeps levels - 1 - level from being negative.
  if (border < 0 || border > 1 || level < 0 || level >= levels) return fail(gc, GL_INVALID_VALUE);
  // A rectangle texture has one level and no border.
  if ((target == GL_TEXTURE_RECTANGLE || target == GL_PROXY_TEXTURE_RECTANGLE) && (level != 0 || border != 0))
    return fail(gc, GL_INVALID_VALUE);
  // The largest size halves with each level: with 13 levels, level 0 allows 1 << 12 = 4096 texels
  // and level 2 allows 1 << 10 = 1024. The border is not counted, as it has been subtracted above.
  const int64_t largest = int64_t{1} << (levels - 1 - level);
  for (int64_t inner : {innerWidth, innerHeight, innerDepth})
    if (inner < 0 || inner > largest) return fail(gc, GL_INVALID_VALUE);
  if (innerWidth == 0 || innerHeight == 0 || innerDepth == 0) return false;
  if (gc->forwardCompatible && border == 1) return fail(gc, GL_INVALID_VALUE);
  if (!checkInternalFormat(gc, target, internalFormat, format)) return false;
  if (gc->forwardCompatible && legacyInternalFormat(internalFormat)) return fail(gc, GL_INVALID_OPERATION);
  // The opposite mismatch, an integer internal format with a format that is not integer, has
  // already been refused in checkInternalFormat.
  if (isIntegerFormat(format) && !gcIsIntegerInternalFormat(internalFormat)) return fail(gc, GL_INVALID_OPERATION);
  if (gc->forwardCompatible && (format == GL_ALPHA_INTEGER || format == GL_LUMINANCE_INTEGER_EXT ||
                                format == GL_LUMINANCE_ALPHA_INTEGER_EXT))
    return fail(gc, GL_INVALID_OPERATION);
  return true;
}

// ---- the level set-up ----

void gcClearTextureLevel(TextureLevel* level) {
  // Drops the storage pointer without freeing it, so an owner must free the block first. The
  // format pointer is set to the empty entry instead of staying null, so readers can follow it.
  std::memset(level, 0, sizeof *level);
  level->formatInfo = &emptyTextureFormat;
}

int32_t gcChooseTextureFormatId(GlContext* gc, uint32_t internalFormat, uint8_t generateMipmap) {
  // The adapter may choose the format; without one, or without that operation, the table decides.
  const AdapterRecord* adapter = gc->services.adapter;
  int64_t id = adapter && adapter->ops.chooseTextureFormat
                   ? adapter->ops.chooseTextureFormat(gc, internalFormat, generateMipmap, 0)
                   : pxTextureFormatId(internalFormat, false);
  // The answer is still 64 bits wide here, so an id out of range is caught before it is narrowed.
  // The result is used as an index into textureFormatTable.
  if (id < 0 || id >= kTextureFormatCount) id = pxTextureFormatId(internalFormat, false);
  return static_cast<int32_t>(id);
}

bool gcSetTextureLevel(GlContext* gc, TextureObject* t, int32_t face, int32_t level, int32_t formatId,
                       uint32_t internalFormat, int32_t width, int32_t height, int32_t depth, int32_t border,
                       bool proxy) {
  // An object made before the context's limits were raised has fewer
  // records than the limits allow.
  if (!t->levels || face < 0 || face >= t->faceCount || level < 0 || level >= t->levelCount)
    return fail(gc, GL_INVALID_VALUE);
  TextureLevel* rec = &t->levels[face][level];
  const int32_t kind = t->targetKind;
  const uint32_t base = gcBaseInternalFormat(internalFormat);
  // The units are marked only when the base format really changes, so a new image of the same kind
  // does not make them redo that state. No unit binds a proxy, so it marks none.
  if (base != rec->baseFormat) {
    rec->baseFormat = base;
    if (!proxy) gcMarkUnitsOfTexture(gc, t, kUnitBitBaseFormat);
  }
  const TextureFormatInfo* info = &textureFormatTable[formatId];
  rec->formatInfo = info;
  bool compressed = gcIsCompressedInternalFormat(internalFormat);
  uint32_t stored = internalFormat;
  // A compressed request whose table entry has needsDecode 0 is kept as plain texels: the record
  // then names the base format, and the size below is counted per texel instead of per block.
  if (compressed && info->needsDecode == 0) {
    compressed = false;
    stored = base;
  }
  rec->compressed = compressed ? 1 : 0;
  rec->border = border;
  rec->depth = depth;
  rec->internalFormat = stored;
  rec->width = width;
  rec->height = height;
  rec->storageFromBackEnd = 0;

  // Sizes in 64 bits: a level larger than the storage words can describe
  // is refused as out of memory.
  int64_t imageSize;
  if (compressed) {
    imageSize = gcCompressedImageSize(internalFormat, width, height) * depth;
  } else {
    // Bits are rounded up to whole bytes per texel: 12 bits give (12 + 7) / 8 = 2, so a 64 x 64
    // image takes 8192 bytes.
    imageSize = int64_t{(info->bitsPerTexel + 7) / 8} * width * height * depth;
  }
  const int32_t newLayers = kind == kTexture1DArray ? height : kind == kTexture2DArray ? depth : 1;
  // Read now because the record's layer count is overwritten further down; it is needed to compare
  // with the old block and to clear layers that disappear.
  const int32_t previousLayers = rec->layerCount;
  // The empty record after a refusal; the layers of an array level pointed
  // into the block of layer 0.
  auto empty = [&] {
    // Layer 0 owns the block. The records of the other layers point into it and are cleared
    // without being freed.
    if (!proxy && rec->storage) gc->services.free(gc, rec->storage);
    gcClearTextureLevel(rec);
    if (arrayKind(kind))
      for (int32_t i = 1; i < previousLayers && i < t->faceCount; ++i) gcClearTextureLevel(&t->levels[i][level]);
  };
  if (imageSize > kMaxLevelBytes) {
    empty();
    if (!proxy) gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  rec->compressedSize = compressed ? static_cast<int32_t>(imageSize) : 0;
  // Proxies skip the allocation: a proxy record gets its sizes and no memory.
  if (!proxy) {
    // An array level is one block cut into equal layers: 65536 bytes for 4 layers make 16384 per
    // layer, and storageSize records that share.
    const int64_t layerSize = newLayers > 0 ? imageSize / newLayers : imageSize;
    // A buffer texture records its size but gets no block here.
    if (kind == kTextureBuffer) {
      rec->storageSize = static_cast<int32_t>(layerSize);
    } else {
      // A block that already fits is reused, so respecifying a level at the same size neither
      // allocates nor disturbs the old texels. The layer count is compared as well, because
      // storageSize covers one layer only.
      const bool keep = rec->storage && rec->storageSize == layerSize && previousLayers == newLayers;
      if (!keep) {
        gc->services.free(gc, rec->storage);
        rec->storage = imageSize > 0 ? static_cast<uint8_t*>(gc->services.alloc(gc, static_cast<uint32_t>(imageSize)))
                                     : nullptr;
        // The old block is gone by now and the pointer is null, so empty() does not free it a
        // second time.
        if (!rec->storage && imageSize > 0) {
          empty();
          return fail(gc, GL_OUT_OF_MEMORY);
        }
      }
      rec->storageSize = static_cast<int32_t>(layerSize);
      // Counted for the whole image above; from here on it covers one layer, like storageSize.
      if (rec->compressedSize != 0) rec->compressedSize = static_cast<int32_t>(layerSize);
    }
  }

  // Array kinds turn their last size into a layer count: a 1D array of 64 x 8 becomes 8 layers of
  // 64 x 1, and a 2D array becomes layers of depth 1. The inner sizes leave out the border, and a
  // dimension that the kind lacks stays 1.
  int32_t innerHeight = 1, innerDepth = 1, finalHeight = height, finalDepth = depth, layers = 1;
  switch (kind) {
    case kTexture2D: case kTextureCubeMap: case kTextureRectangle: innerHeight = height - 2 * border; break;
    case kTexture3D: innerHeight = height - 2 * border, innerDepth = depth - 2 * border; break;
    case kTexture1DArray: layers = height, finalHeight = 1; break;
    case kTexture2DArray: layers = depth, finalDepth = 1, innerHeight = height - 2 * border; break;
    default: break;
  }
  rec->innerWidth = width - 2 * border;
  rec->innerHeight = innerHeight;
  rec->innerDepth = innerDepth;
  rec->innerWidthF = static_cast<float>(rec->innerWidth);
  rec->innerHeightF = static_cast<float>(innerHeight);
  rec->innerDepthF = static_cast<float>(innerDepth);
  // The logarithms are taken of the sizes inside the border, rounded down.
  rec->log2Width = floorLog2(rec->innerWidth);
  rec->log2Height = floorLog2(innerHeight);
  rec->log2Depth = floorLog2(innerDepth);
  rec->fetch = pxChooseTexelFetch(info, kind, border);
  ++rec->generation;
  // The base level of face 0 triggers a new effective maximum level. Its inner sizes and
  // logarithms are already in the record at this point.
  if (face == 0 && level == t->params.baseLevel) gcUpdateEffectiveMaxLevel(t);
  // These replace the raw sizes stored earlier, which for an array still included the layer count.
  rec->height = finalHeight;
  rec->depth = finalDepth;
  rec->layerCount = layers;
  rec->sliceTexels = width * finalHeight;
  // The box holds a start and an end for x, y and z, and is set to cover the whole level because
  // all of it is new.
  rec->updateBox[0] = 0, rec->updateBox[1] = width;
  rec->updateBox[2] = 0, rec->updateBox[3] = finalHeight;
  rec->updateBox[4] = 0, rec->updateBox[5] = finalDepth;
  if (arrayKind(kind)) {
    const int32_t count = layers < t->faceCount ? layers : t->faceCount;
    for (int32_t i = 1; i < count; ++i) {
      TextureLevel& layer = t->levels[i][level];
      // The copy is made after every field of layer 0 is final, so a field set later than this
      // would be missing in the other layers.
      layer = *rec;
      // Layer i starts i * storageSize bytes into the shared block: with 16384 bytes per layer,
      // layer 3 starts at 49152. Such a pointer must not be freed.
      layer.storage = rec->storage ? rec->storage + static_cast<ptrdiff_t>(i) * rec->storageSize : nullptr;
    }
    // Layers of an earlier, larger image pointed into the block of layer 0.
    const int32_t previous = previousLayers < t->faceCount ? previousLayers : t->faceCount;
    // Going from 8 layers to 4 clears the records of layers 4 to 7, whose pointers refer to the
    // block that has been replaced.
    for (int32_t i = count; i < previous; ++i) gcClearTextureLevel(&t->levels[i][level]);
  }
  return true;
}

void gcGenerateMipmapLevels(GlContext* gc, void* texture, int32_t face, int32_t baseLevel) {
  auto* t = static_cast<TextureObject*>(texture);
  // The levels of an array texture hold every layer: layer 0 builds them.
  if (arrayKind(t->targetKind) && face != 0) return;
  if (!t->levels || baseLevel < 0 || baseLevel >= t->levelCount) return;
  // Taken by value, so the sizes and format that steer the loop stay fixed while other records are
  // rewritten.
  const TextureLevel base = t->levels[face][baseLevel];
  if (!base.formatInfo) return;
  const int32_t id = static_cast<int32_t>(base.formatInfo->id);
  int32_t w = base.innerWidth, h = base.innerHeight, d = base.innerDepth;
  int32_t last = baseLevel;
  for (int32_t level = baseLevel + 1; level < t->levelCount; ++level) {
    // The end is tested before the sizes are held at 1. A base of 8 x 2 x 1 gives 4 x 1 x 1, 2 x 1
    // x 1 and 1 x 1 x 1, and the next halving makes all three 0 and stops.
    w >>= 1, h >>= 1, d >>= 1;
    if (w < 1 && h < 1 && d < 1) break;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (d < 1) d = 1;
    // The halving works on sizes without the border, so the border is added again for the level
    // set-up.
    const int32_t b2 = 2 * base.border;
    int32_t height = 1, depth = 1;
    switch (t->targetKind) {
      case kTexture2D: case kTextureCubeMap: case kTextureRectangle: height = h + b2; break;
      case kTexture3D: height = h + b2, depth = d + b2; break;
      // The number of layers stays the same on every level, so it is taken from the base and not
      // halved.
      case kTexture1DArray: height = base.layerCount; break;
      case kTexture2DArray: height = h + b2, depth = base.layerCount; break;
      default: break;
    }
    // A failure ends the chain, but the levels set up so far stay, and last names the final one.
    if (!gcSetTextureLevel(gc, t, face, level, id, base.internalFormat, w + b2, height, depth, base.border, false))
      break;
    // The level has storage now but no texels from this routine, so it must not count as stored.
    t->storedLevels &= ~(1u << level);
    last = level;
  }
  // Nothing was set up: the base is already 1 x 1 x 1 or the last level, or the first new level
  // failed.
  if (last == baseLevel) return;
  // The back end fills the new levels. If it has no hook or declines, the texture is limited to
  // its base level, so that the unfilled levels are not used.
  if (!gc->hw.texImageHook || !gc->hw.texImageHook(gc, t, face, last)) {
    t->baseLevelOnly = 1;
    gcUpdateEffectiveMaxLevel(t);
    gcMarkTextureUnit(gc, gc->activeTextureUnit, kUnitBitMaxLevel);
  }
}

void gcReleaseBoundDrawable(GlContext* gc, TextureObject* t) {
  if (!t->pbufferDrawable) return;
  // The buffer's record is released first, because detaching resets the handle and index that are
  // needed to find it.
  if (DrawableBuffer* b = gc->services.getDrawableBuffer(t->pbufferDrawable, t->pbufferBuffer)) {
    b->boundContext = 0;
    b->boundTexture = 0;
  }
  gcDetachBoundDrawable(gc, t);
}

void gcMarkUnitsOfTexture(GlContext* gc, const TextureObject* t, int bit) {
  // Comparing names works for the default texture too: its name is 0, but only the slot of the
  // same target kind is compared.
  for (uint32_t u = 0; u < kTextureUnits; ++u)
    if (gc->textureUnits[u].slots[t->targetKind].boundName == t->name) gcMarkTextureUnit(gc, u, bit);
}

void gcNotifyTextureAttachments(GlContext*, const TextureObject* t) {
  // The list links the framebuffer objects that use the texture as an attachment. Dropping the
  // status bits discards their cached status, and the raised count shows that an attachment
  // changed.
  for (const TextureUserNode* n = t->attachments; n; n = n->next) {
    auto* f = reinterpret_cast<FramebufferObject*>(n->item);
    f->flags &= ~(kFramebufferStatusKnown | kFramebufferComplete);
    ++f->changeCount;
  }
}

// ---- pixel transfers between client images and levels ----

void gcInitUploadSource(PixelTransfer* t, GlContext* gc, int32_t width, int32_t height, int32_t depth,
                        int32_t format, int32_t type, const void* data) {
  // Clears the whole descriptor, including the destination half, so it has to run before
  // gcInitTexLevelDest.
  pxClearTransfer(t);
  t->srcFormat = format;
  t->srcType = type;
  t->width = width;
  t->height = height;
  t->depth = depth;
  t->srcData = data;
  t->targetX = 0.0f;
  t->zoomX = 1.0f;
  pxInitUnpackState(t, gc);
}

void gcInitTexLevelDest(const TextureLevel* level, const TextureObject* texture, int32_t, PixelTransfer* t) {
  // A record without a format falls back to the empty entry, so the fields below can be read in
  // any case.
  const TextureFormatInfo* info = level->formatInfo ? level->formatInfo : &emptyTextureFormat;
  t->targetData = level->storage;
  t->targetFormat = static_cast<int32_t>(info->baseFormat);
  t->targetType = static_cast<int32_t>(info->pixelType);
  t->targetAlignment = static_cast<int32_t>(info->elementBytes);
  t->targetInternalFormat = static_cast<int32_t>(level->internalFormat);
  t->targetBaseFormat = static_cast<int32_t>(level->baseFormat);
  t->targetSwapBytes = 0;
  t->targetLsbFirst = 1;
  t->targetSkipPixels = t->targetSkipRows = t->targetSkipImages = 0;
  // The row length includes the border, because the border texels are stored in the level's rows.
  t->targetRowLength = level->width;
  // The record of a 1D array layer has height 1, but the upload writes all layers as the rows of
  // one image into the block of layer 0, so the row count comes from the object.
  t->targetImageHeight = texture->targetKind == kTexture1DArray ? texture->imageFaces : level->height;
  const int32_t kind = texture->targetKind;
  t->imageDimensions = kind == kTextureCubeMap || arrayKind(kind) ? 2 : kind + 1;
}

void gcInitTexSubLevelDest(const TextureLevel* level, const TextureObject* texture, int32_t face, PixelTransfer* t,
                           int32_t xoffset, int32_t yoffset, int32_t zoffset) {
  gcInitTexLevelDest(level, texture, face, t);
  // Offsets count from the first texel inside the border: with border 1, an xoffset of -1 skips 0
  // texels and reaches the border column.
  t->targetSkipPixels = xoffset + level->border;
  t->targetSkipRows = yoffset + level->border;
  t->targetSkipImages = zoffset + level->border;
  t->targetKeepsStencil = 1;
}

bool gcUnpackSource(GlContext* gc, int32_t width, int32_t height, int32_t depth, uint32_t format, uint32_t type,
                    const void* pixels, bool readData, const void** source) {
  // The extent is computed even without a bound buffer, but unpackFrom then passes the client
  // pointer through without looking at it.
  return unpackFrom(gc, unpackExtent(gc, width, height, depth, format, type), pixels, readData, source);
}

bool gcUnpackCompressedSource(GlContext* gc, int32_t imageSize, const void* data, const void** source) {
  // Compressed data has no rows or pixel-store skips to add up, so the client's imageSize is the
  // extent. A negative size is refused when an unpack buffer is bound.
  return unpackFrom(gc, imageSize, data, true, source);
}

// ---- entry points ----

void imTexImage1D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border, GLenum format,
                  GLenum type, const void* pixels) {
  // The three entry points differ in the dims value, which selects the accepted targets, and in
  // the missing sizes, which are passed as 1.
  texImage(1, target, level, internalformat, width, 1, 1, border, format, type, pixels);
}

void imTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
  texImage(2, target, level, internalformat, width, height, 1, border, format, type, pixels);
}

void imTexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
  texImage(3, target, level, internalformat, width, height, depth, border, format, type, pixels);
}

}  // namespace zticd
