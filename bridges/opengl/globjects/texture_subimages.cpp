// Texture images built on the image specification: glTexSubImage (replace
// a region from client memory or an unpack buffer), glCopyTexImage and
// glCopyTexSubImage (from the read framebuffer, offered to the back end
// first, else copied through the pixel path) and glCompressedTexImage and
// glCompressedTexSubImage (4x4-block data copied as it is into block
// storage, or decoded through the pixel path). Sub-image paths let the back
// end bring the level's system-memory image up to date first and grow the
// level's update box, so that the back end may upload only what changed.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/drawable_device.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "glcore/name_table.h"
#include "glcore/pixel_ops.h"
#include "glcore/state_neighbours.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/texture_images.h"
#include "globjects/texture_objects.h"
#include "hw/device/hw_driver.h"
#include "pixel/framebuffer_stages.h"
#include "pixel/memory_transfer.h"
#include "pixel/pixel_transfer.h"
#include "pixel/span_drivers.h"
#include "pixel/texture_formats.h"

namespace zticd {

namespace {

// Cleared whenever a level is redefined, as copyTexImage and compressedTexImage do, so that a
// verdict reached for the old sizes and formats is not kept. The sub-image paths leave both bits
// alone because they change only texel contents.
constexpr uint32_t kCompletenessBits = kTextureCompletenessKnown | kTextureComplete;
constexpr int kUnitBitImages = 1;
constexpr int kUnitBitMaxLevel = 42;
constexpr uint32_t kFlagFrontBufferCopy = 0x4;

inline bool on(int id) { return gcExtensionTable[id].enabled != 0; }
inline bool in(uint32_t f, uint32_t first, uint32_t last) { return f >= first && f <= last; }
// Records the error and yields false, so a check can report and leave in one return statement.
inline bool fail(GlContext* gc, uint32_t error) {
  gcSetContextError(gc, error);
  return false;
}
// Relies on the six face enumerants being consecutive; regionTarget subtracts the +X value from
// the target to get the face index.
inline bool isCubeFace(uint32_t target) {
  return in(target, GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z);
}
inline bool cubeMapsOn() { return on(kExt_GL_ARB_texture_cube_map) || on(kExt_GL_EXT_texture_cube_map); }
// GL_RG_INTEGER lies outside the run of the other integer formats and therefore has its own test.
inline bool isIntegerFormat(uint32_t format) {
  return format == GL_RG_INTEGER || in(format, GL_RED_INTEGER, GL_LUMINANCE_ALPHA_INTEGER_EXT);
}
inline bool isDepthInternalFormat(uint32_t f) {
  switch (f) {
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F: case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8: case GL_DEPTH32F_STENCIL8:
      return true;
    default: return false;
  }
}
// The sixteen block formats the compressed entry points take.
inline bool isBlockFormat(uint32_t f) {
  // Four runs of four consecutive enumerants each: S3TC, its sRGB variants, LATC and RGTC. A
  // format added here is accepted by both the compressed image and the compressed sub-image
  // checks.
  return in(f, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT) ||
         in(f, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT) ||
         in(f, GL_COMPRESSED_LUMINANCE_LATC1_EXT, GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT) ||
         in(f, GL_COMPRESSED_RED_RGTC1, GL_COMPRESSED_SIGNED_RG_RGTC2);
}
inline bool arrayKind(int32_t kind) { return kind == kTexture1DArray || kind == kTexture2DArray; }
// Whether a dimension of a kind's levels carries the border.
inline bool borderedY(int32_t kind) { return kind != kTexture1D && kind != kTexture1DArray && kind != kTextureBuffer; }
inline bool borderedZ(int32_t kind) { return kind == kTexture3D; }

// What a target enumerant resolves to. A null object means the target is not accepted, and the
// caller raises GL_INVALID_ENUM. The face is the first index into the object's levels and is
// nonzero only for cube faces other than +X; array layers are addressed by offsets instead.
struct Target {
  TextureObject* object;
  int32_t face;
  bool proxy;
};

// The region targets: 1 GL_TEXTURE_1D; 2 GL_TEXTURE_2D, rectangle, the six
// cube faces and GL_TEXTURE_1D_ARRAY; 3 GL_TEXTURE_3D and GL_TEXTURE_2D_ARRAY.
Target regionTarget(GlContext* gc, int dims, uint32_t target) {
  auto bound = [&](int32_t kind) { return Target{gcBoundTexture(gc, kind), 0, false}; };
  switch (dims) {
    case 1:
      if (target == GL_TEXTURE_1D) return bound(kTexture1D);
      break;
    case 2:
      if (target == GL_TEXTURE_2D) return bound(kTexture2D);
      if (target == GL_TEXTURE_RECTANGLE) return bound(kTextureRectangle);
      if (target == GL_TEXTURE_1D_ARRAY) return bound(kTexture1DArray);
      // With neither cube map extension enabled a face target falls through to the null result,
      // just like an unknown enumerant. Otherwise the difference is the face index:
      // GL_TEXTURE_CUBE_MAP_NEGATIVE_X is one above POSITIVE_X and gives face 1.
      if (isCubeFace(target) && cubeMapsOn())
        return {gcBoundTexture(gc, kTextureCubeMap), static_cast<int32_t>(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X),
                false};
      break;
    default:
      if (target == GL_TEXTURE_3D) return bound(kTexture3D);
      if (target == GL_TEXTURE_2D_ARRAY) return bound(kTexture2DArray);
      break;
  }
  return {nullptr, 0, false};
}

// The targets of glTexImage2D, proxies included.
Target imageTarget2D(GlContext* gc, uint32_t target) {
  // Proxies resolve to objects held in the context itself, so a proxy query leaves the bound
  // textures untouched. The cube map proxy is a single target and uses face 0.
  switch (target) {
    case GL_PROXY_TEXTURE_2D: return {&gc->proxyTextures[kTexture2D], 0, true};
    case GL_PROXY_TEXTURE_RECTANGLE: return {&gc->proxyTextures[kTextureRectangle], 0, true};
    case GL_PROXY_TEXTURE_CUBE_MAP: return {&gc->proxyTextures[kTextureCubeMap], 0, true};
    case GL_PROXY_TEXTURE_1D_ARRAY: return {&gc->proxyTextures[kTexture1DArray], 0, true};
    default: return regionTarget(gc, 2, target);
  }
}

// How many images one level has. For array kinds that is the layer count, which arrives in the
// last dimension of the call: a 1D array given height 8 has 8 images. growUpdateBoxes later uses
// the stored count to choose between one record and one record per layer.
int32_t imageFacesOf(const TextureObject* t, int32_t height, int32_t depth) {
  switch (t->targetKind) {
    case kTextureCubeMap: return kCubeMapFaces;
    case kTexture1DArray: return height;
    case kTexture2DArray: return depth;
    default: return 1;
  }
}

// Empties the record a refused proxy request would have filled. A level outside the allocated
// range has no record and is ignored, so the raw level argument may be passed in.
void clearProxyLevel(TextureObject* t, int32_t level) {
  if (t->levels && level >= 0 && level < t->levelCount) gcClearTextureLevel(&t->levels[0][level]);
}

// The cube-face rule of glTexImage2D: a face other than +X given while the
// +X face is compressed at the base level turns mipmap generation off.
void cubeFaceRule(GlContext* gc, TextureObject* t, int32_t face) {
  // Face 0 leaves here, and that includes every target that is not a cube face, so callers can run
  // the rule for all two-dimensional targets.
  if (face == 0 || t->params.generateMipmap != 1) return;
  const int32_t base = t->params.baseLevel;
  if (base < 0 || base >= t->levelCount || !t->levels[0][base].compressed) return;
  t->baseLevelOnly = 1;
  gcUpdateEffectiveMaxLevel(t);
  gcMarkTextureUnit(gc, gc->activeTextureUnit, kUnitBitMaxLevel);
  t->params.generateMipmap = 0;
  // Each texture unit slot keeps its own copy of the parameters. The slots bound to this texture
  // are found by name and changed too, or they would go on holding mipmap generation as enabled.
  for (TextureUnitState& u : gc->textureUnits)
    if (u.slots[t->targetKind].boundName == t->name) u.slots[t->targetKind].params.generateMipmap = 0;
}

// The box is stored as x start, x end, y start, y end, z start, z end, with ends exclusive because
// callers pass offset plus size. It only ever grows: an x range of 4 to 8 joined with 2 to 6
// becomes 2 to 8.
inline void unionBox(int32_t* box, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1) {
  if (x0 < box[0]) box[0] = x0;
  if (x1 > box[1]) box[1] = x1;
  if (y0 < box[2]) box[2] = y0;
  if (y1 > box[3]) box[3] = y1;
  if (z0 < box[4]) box[4] = z0;
  if (z1 > box[5]) box[5] = z1;
}

// Grows the update boxes of the records a region touched.
void growUpdateBoxes(TextureObject* t, int32_t face, int32_t level, int32_t x, int32_t y, int32_t z, int32_t w,
                     int32_t h, int32_t d) {
  if (hwSettings.ZTGDW_OGL_ENABLEPARTIALUPDATETEXTURE == 0) return;
  // One record describes the whole region here. An array texture with a single layer also comes
  // this way; its only layer is index 0, so the box is the same as the per-layer loops would give.
  if (t->imageFaces < 2 || t->targetKind == kTextureCubeMap) {
    unionBox(t->levels[face][level].updateBox, x, x + w, y, y + h, z, z + d);
    return;
  }
  if (t->targetKind == kTexture1DArray) {
    // For a 1D array y counts layers, and each layer has its own record one row high. A region
    // with y 3 and height 2 grows the boxes of layers 3 and 4, each over rows 0 to 1. The
    // faceCount bound keeps the index within the allocated records.
    for (int32_t layer = y; layer < y + h && layer < t->faceCount; ++layer)
      unionBox(t->levels[layer][level].updateBox, x, x + w, 0, 1, 0, 1);
  } else if (t->targetKind == kTexture2DArray) {
    for (int32_t layer = z; layer < z + d && layer < t->faceCount; ++layer)
      unionBox(t->levels[layer][level].updateBox, x, x + w, y, y + h, 0, 1);
  }
}

// The skips of a region in a level: the border counts only in the
// dimensions that have one.
void regionDest(const TextureLevel* rec, const TextureObject* t, int32_t face, PixelTransfer* x, int32_t xoffset,
                int32_t yoffset, int32_t zoffset) {
  // This call fills in the skips first, and the lines after it replace those of dimensions without
  // a border. The order matters, and all of it has to precede pxComputeTargetAddressing, which the
  // callers run next.
  gcInitTexSubLevelDest(rec, t, face, x, xoffset, yoffset, zoffset);
  if (!borderedY(t->targetKind)) x->targetSkipRows = yoffset;
  if (!borderedZ(t->targetKind)) x->targetSkipImages = zoffset;
}

// Last step of every sub-image path, after the back end has been told of the change. Lower levels
// are regenerated only when the base level was written, since a write to another level is not the
// source of the chain.
void finishRegion(GlContext* gc, TextureObject* t, int32_t face, int32_t level) {
  if (t->params.generateMipmap && level == t->params.baseLevel) gcGenerateMipmapLevels(gc, t, face, level);
  gcMarkUnitsOfTexture(gc, t, kUnitBitImages);
}

// ---- sub-images from memory ----

void texSubImage(int dims, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                 GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels) {
  // Memory uploads of one to three dimensions share this path: resolve the target, check the
  // region, then either leave the unpack buffer to the back end or convert the texels into system
  // memory. Both branches then report the region to the back end.
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  const Target tg = regionTarget(gc, dims, target);
  if (!tg.object) return gcSetContextError(gc, GL_INVALID_ENUM);
  TextureObject* t = tg.object;
  // False also covers an empty region, for which no error is recorded; the call then simply has no
  // effect.
  if (!gcCheckTexSubImageArgs(level, t, gc, tg.face, xoffset, yoffset, zoffset, width, height, depth, format, type))
    return;
  // Deferred work is flushed before the level changes, so that it does not run against the new
  // texels.
  gcFlushDeferred(gc);
  // A region replaces only part of the level. The system-memory image has to be current before the
  // write, or the texels around the region would remain outdated while the level counts as stored.
  gc->hw.texImageUpdate(gc, t, level);
  uint32_t pairWords[2] = {0, 0};
  const bool buffer = gc->pixel.store.unpackBufferBinding != 0;
  // The back end may read the unpack buffer itself, but only for two-dimensional regions outside
  // 1D arrays, and only when it offers the optional hook and accepts the format and type. Every
  // other case goes through the pixel path below.
  const bool backEndUnpacks = buffer && dims == 2 && t->targetKind != kTexture1DArray &&
                              gc->hw.chooseTexFormatPair &&
                              gc->hw.chooseTexFormatPair(gc, format, type, &pairWords[0], &pairWords[1]);
  TextureLevel* rec = &t->levels[tg.face][level];
  if (backEndUnpacks) {
    // The request is still checked and can still be refused, but the resulting address is not
    // needed because no texels are moved here.
    const void* unused = nullptr;
    if (!gcUnpackSource(gc, width, height, depth, format, type, pixels, false, &unused)) return;
    // With an unpack buffer bound, the pixels argument is a byte offset into that buffer, not an
    // address. Buffer, offset, format and type are left on the texture and level for the back end,
    // so they must be set before the texSubImage2D hook runs. This branch does not set the
    // storedLevels bit, since system memory was not written.
    t->pendingUnpackBuffer = gc->pixel.store.unpackBufferBinding;
    t->pendingUnpackOffset = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pixels));
    rec->pendingFormat = format;
    rec->pendingType = type;
  } else {
    const void* source = nullptr;
    // Success can still leave the source null. Nothing is converted in that case, yet the region
    // is reported to the back end as usual.
    if (!gcUnpackSource(gc, width, height, depth, format, type, pixels, true, &source)) return;
    if (source && rec->storage) {
      PixelTransfer* x = &gc->pixel.transferDescriptor;
      gcInitUploadSource(x, gc, width, height, depth, static_cast<int32_t>(format), static_cast<int32_t>(type),
                         source);
      regionDest(rec, t, tg.face, x, xoffset, yoffset, zoffset);
      // Both sides of the descriptor must be filled in before the addressing is computed. The
      // descriptor belongs to the context and is reused by each transfer, so nothing in it may be
      // relied on after another transfer has begun.
      pxComputeSourceAddressing(x);
      pxComputeTargetAddressing(x);
      pxTransferImage(x, gc, pxIsIntegerFormat(static_cast<int32_t>(format)) ? 0 : 1);
      // Bit n says that level n's texels are in system memory; level 3 sets 0x8. The copy paths
      // clear the same bit when the back end made the copy itself.
      t->storedLevels |= 1u << level;
    }
  }
  // The box grows before the hook below is called, so the back end already sees this region in it.
  growUpdateBoxes(t, tg.face, level, xoffset, yoffset, zoffset, width, height, depth);
  if (dims == 1)
    gc->hw.texSubImage1D(gc, t, level, xoffset, width);
  else if (dims == 2)
    gc->hw.texSubImage2D(gc, t, tg.face, level, xoffset, yoffset, width, height);
  else
    gc->hw.texSubImage3D(gc, t, level, xoffset, yoffset, zoffset, width, height, depth);
  finishRegion(gc, t, tg.face, level);
}

// ---- copies from the read framebuffer ----

struct CopyFormat {
  // The pair stands in for the format and type an application would pass to an upload, so the
  // ordinary image checks can judge a framebuffer copy. The format also selects what is read from
  // the framebuffer.
  uint32_t format;
  uint32_t type;
};

// Tests 1 and 2: the read framebuffer can be read; with an integer read
// colour buffer the internal format must be an integer one.
bool readFramebufferUsable(GlContext* gc, uint32_t internalFormat, bool* integerRead) {
  *integerRead = false;
  // Name 0 is the window's framebuffer, which is usable once a read device exists and is
  // initialised. It leaves integerRead false, so copyFormat will refuse integer internal formats
  // for it.
  if (gc->readFramebufferName == 0) {
    if (!gc->readDevice || !gc->readDevice->initialised) return fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
    return true;
  }
  auto* f = static_cast<FramebufferObject*>(gcNameTableLookup(gc->names[kNamesFramebuffers], gc->readFramebufferName));
  if (!f) return fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
  // The back end's completeness hook is optional and a missing one counts as agreement.
  // Multisampled framebuffers are refused, because a copy needs one value per pixel.
  if ((gc->hw.copyDispatch && !gc->hw.copyDispatch(gc, f)) || f->samples != 0)
    return fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
  *integerRead = f->integerFormat != 0;
  // The enumerant range is a quick filter, and the second test then decides whether the value
  // within it is accepted.
  if (*integerRead && !(in(internalFormat, GL_RGBA32UI, GL_LUMINANCE_ALPHA8I_EXT) &&
                        gcIsAcceptedIntegerInternalFormat(internalFormat)))
    return fail(gc, GL_INVALID_OPERATION);
  return true;
}

// Test 3: the transfer format and type of an internal format.
bool copyFormat(GlContext* gc, uint32_t f, bool integerRead, CopyFormat* out) {
  const Visual& v = gc->visual;
  // Together with readFramebufferUsable this forbids a mismatch in either direction. GL_RGBA8UI
  // copied from the window framebuffer ends in GL_INVALID_OPERATION here, while GL_RGBA8 copied
  // from an integer framebuffer was already refused there.
  if (in(f, GL_RGBA32UI, GL_LUMINANCE_ALPHA8I_EXT)) {
    if (!on(kExt_GL_EXT_texture_integer)) return fail(gc, GL_INVALID_ENUM);
    if (!integerRead) return fail(gc, GL_INVALID_OPERATION);
    *out = {GL_RGBA_INTEGER, GL_BYTE};
    return true;
  }
  switch (f) {
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
      if (v.depthBits == 0) return fail(gc, GL_INVALID_OPERATION);
      *out = {GL_DEPTH_COMPONENT, GL_FLOAT};
      return true;
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8:
      if (v.depthBits == 0 || v.stencilBits == 0) return fail(gc, GL_INVALID_OPERATION);
      *out = {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
      return true;
    case GL_DEPTH32F_STENCIL8:
      if (!on(kExt_GL_ARB_depth_buffer_float)) return fail(gc, GL_INVALID_ENUM);
      if (v.depthBits == 0 || v.stencilBits == 0) return fail(gc, GL_INVALID_OPERATION);
      *out = {GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
      return true;
    // Everything else, block formats included, is treated as a float RGBA read; the conversion to
    // the level's own layout is left to the copy.
    default:
      *out = {GL_RGBA, GL_FLOAT};
      return true;
  }
}

// A read of GL_FRONT tells the back end first.
void frontBufferNotice(GlContext* gc, bool depth) {
  if (gc->readBuffer != GL_FRONT || depth) return;
  gc->flags |= kFlagFrontBufferCopy;
  gc->hw.copyTexNotify(gc);
}

// The software copy of a framebuffer rectangle into a level region; false
// when the clipped rectangle is empty.
bool softwareCopy(GlContext* gc, TextureObject* t, int32_t face, TextureLevel* rec, int32_t x, int32_t y,
                  int32_t width, int32_t height, uint32_t format, int32_t xoffset, int32_t yoffset, int32_t zoffset) {
  // Fallback used when the back end declines a copy. The framebuffer rectangle becomes the source
  // and the level region the target of the context's transfer descriptor. It also returns false
  // when the level has no storage.
  PixelTransfer* px = &gc->pixel.transferDescriptor;
  pxClearTransfer(px);
  pxInitFramebufferSource(px, gc, x, y, width, height, static_cast<int32_t>(format));
  // A framebuffer rectangle is a single image. For 3D and array textures the zoffset chooses the
  // slice or layer that receives it.
  px->depth = 1;
  regionDest(rec, t, face, px, xoffset, yoffset, zoffset);
  pxComputeSourceAddressing(px);
  pxComputeTargetAddressing(px);
  if (!rec->storage || !pxClipReadRect(px, gc)) return false;
  pxCopyPixelsToTexture(px, gc);
  return true;
}

// Defines a level from the framebuffer. The order of the tests decides which error is reported
// when several apply: framebuffer, target, internal format, then sizes. Only after all of them
// pass is the level redefined, and the back end gets the first chance to fill it.
void copyTexImage(int dims, GLenum target, GLint level, GLenum requestedFormat, GLint x, GLint y, GLsizei width,
                  GLsizei height, GLint border) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  // Resolved once at the start, so that the framebuffer test, the format choice and the stored
  // level all work with the same format.
  const uint32_t internalFormat = gcResolveGenericInternalFormat(requestedFormat);
  bool integerRead = false;
  if (!readFramebufferUsable(gc, internalFormat, &integerRead)) return;
  const Target tg = regionTarget(gc, dims, target);
  if (!tg.object) return gcSetContextError(gc, GL_INVALID_ENUM);
  TextureObject* t = tg.object;
  t->imageFaces = imageFacesOf(t, height, 1);
  // The old component counts 1 to 4 are valid for glTexImage but not for glCopyTexImage.
  if (internalFormat >= 1 && internalFormat <= 4) return gcSetContextError(gc, GL_INVALID_ENUM);
  CopyFormat cf;
  if (!copyFormat(gc, internalFormat, integerRead, &cf)) return;
  // A one-dimensional copy has no height of its own, so the check receives the size of one row
  // plus its border: 1 without a border, 3 with a border of 1. The level itself is still created
  // one row high.
  const int32_t rows = dims == 1 ? 2 * border + 1 : height;
  if (!gcCheckTexImageArgs(width, rows, gc, target, level, internalFormat, 2 * border + 1, border, cf.format, cf.type))
    return;
  gcFlushDeferred(gc);
  gcReleaseBoundDrawable(gc, t);
  if (dims == 2) cubeFaceRule(gc, t, tg.face);
  const int32_t id = gcChooseTextureFormatId(gc, internalFormat, t->params.generateMipmap);
  if (!gcSetTextureLevel(gc, t, tg.face, level, id, internalFormat, width, dims == 1 ? 1 : height, 1, border, false))
    return;
  t->flags &= ~kCompletenessBits;
  frontBufferNotice(gc, cf.format == GL_DEPTH_COMPONENT);
  // The hooks run after the level has been set up, because they receive only its number and read
  // the rest from the texture. A nonzero result means the back end made the copy.
  const uint8_t done = dims == 1 ? gc->hw.copyTexImage1D(gc, t, level, x, y)
                                 : gc->hw.copyTexImage2D(gc, t, tg.face, level, x, y);
  const uint32_t bit = 1u << level;
  if (done) {
    // The new texels exist only on the back end's side, so the system-memory image no longer
    // counts as current.
    t->storedLevels &= ~bit;
  } else {
    TextureLevel* rec = &t->levels[tg.face][level];
    // Offsets are relative to the interior, so an image that includes its border starts at minus
    // the border: with a border of 1 the first texel goes to -1. A one-dimensional level has no
    // border in y and starts at row 0.
    if (!softwareCopy(gc, t, tg.face, rec, x, y, width, dims == 1 ? 1 : height, cf.format, -border,
                      dims == 1 ? 0 : -border, 0))
      return;
    t->storedLevels |= bit;
  }
  if (t->params.generateMipmap && level == t->params.baseLevel) gcGenerateMipmapLevels(gc, t, tg.face, level);
  gcMarkUnitsOfTexture(gc, t, kUnitBitImages);
  ++t->changeStamp;
}

// Replaces a region of an existing level from the framebuffer. Unlike copyTexImage it takes the
// internal format from the level, so the level has to be found before the framebuffer and format
// tests can run.
void copyTexSubImage(int dims, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x,
                     GLint y, GLsizei width, GLsizei height) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  // These tests come ahead of gcCheckTexSubImageArgs because the record is indexed and its
  // internal format read before that function is reached.
  if (level < 0 || level >= gcTextureLevelLimit(gc)) return gcSetContextError(gc, GL_INVALID_VALUE);
  const Target tg = regionTarget(gc, dims, target);
  if (!tg.object) return gcSetContextError(gc, GL_INVALID_ENUM);
  TextureObject* t = tg.object;
  if (!t->levels || level >= t->levelCount) return gcSetContextError(gc, GL_INVALID_VALUE);
  TextureLevel* rec = &t->levels[tg.face][level];
  bool integerRead = false;
  if (!readFramebufferUsable(gc, rec->internalFormat, &integerRead)) return;
  CopyFormat cf;
  if (!copyFormat(gc, rec->internalFormat, integerRead, &cf)) return;
  const int32_t rows = dims == 1 ? 1 : height;
  if (!gcCheckTexSubImageArgs(level, t, gc, tg.face, xoffset, yoffset, zoffset, width, rows, 1, cf.format, cf.type))
    return;
  gcFlushDeferred(gc);
  const bool depth = cf.format == GL_DEPTH_COMPONENT || cf.format == GL_DEPTH_STENCIL;
  frontBufferNotice(gc, depth);
  uint8_t done = 0;
  // The 3D hook is optional. Without it done stays 0 and the software copy takes over.
  if (dims == 1)
    done = gc->hw.copyTexSubImage1D(gc, t, level, x, y, width, xoffset);
  else if (dims == 2)
    done = gc->hw.copyTexSubImage2D(gc, t, tg.face, level, x, y, width, height, xoffset, yoffset);
  else if (gc->hw.copyTexSubImage3D)
    done = gc->hw.copyTexSubImage3D(gc, t, level, x, y, width, height, xoffset, yoffset, zoffset);
  const uint32_t bit = 1u << level;
  if (done) {
    t->storedLevels &= ~bit;
  } else {
    // Needed only on the software path, which writes part of the system-memory image; a copy made
    // by the back end does not touch that memory.
    gc->hw.texImageUpdate(gc, t, level);
    // Every colour copy reads GL_RGBA, the integer ones included.
    const uint32_t format = depth ? cf.format : GL_RGBA;
    if (!softwareCopy(gc, t, tg.face, rec, x, y, width, rows, format, xoffset, dims == 1 ? 0 : yoffset, zoffset))
      return;
    t->storedLevels |= bit;
  }
  growUpdateBoxes(t, tg.face, level, xoffset, dims == 1 ? 0 : yoffset, dims == 3 ? zoffset : 0, width, rows, 1);
  finishRegion(gc, t, tg.face, level);
}

// ---- compressed images ----

// The pixel path decoding compressed data into a level that is no block
// format, at the given offsets.
void decodeInto(GlContext* gc, TextureObject* t, int32_t face, TextureLevel* rec, uint32_t internalFormat,
                int32_t width, int32_t height, int32_t depth, const void* source, int32_t xoffset, int32_t yoffset,
                int32_t zoffset) {
  // Code 0 means no decoder source exists for the format, and nothing is written. Otherwise the
  // code takes the place of the GL type in the upload source, so compressed data runs through the
  // same transfer as ordinary texels.
  int32_t format = GL_RGBA, code = 0;
  gcCompressedSourceFormat(internalFormat, &format, &code);
  if (code == 0 || !rec->storage) return;
  PixelTransfer* x = &gc->pixel.transferDescriptor;
  gcInitUploadSource(x, gc, width, height, depth, format, code, source);
  regionDest(rec, t, face, x, xoffset, yoffset, zoffset);
  pxComputeSourceAddressing(x);
  pxComputeTargetAddressing(x);
  pxTransferImage(x, gc, 1);
}

// Shared by the 2D and 3D entry points, which have already resolved the target, set the image
// count and checked for glBegin. A real target receives storage and data; a proxy only has its
// level description filled in or cleared.
void compressedTexImage(int dims, GLenum target, const Target& tg, GLint level, GLenum internalformat, GLsizei width,
                        GLsizei height, GLsizei depth, GLint border, GLsizei imageSize, const void* data) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  TextureObject* t = tg.object;
  // A refused proxy request must not leave an error behind. Restoring the saved latch, instead of
  // clearing it, keeps an error that was pending before the call. For a real target refuse does
  // nothing, so the recorded error stands.
  const uint32_t savedError = gc->errorLatch;
  auto refuse = [&] {
    if (!tg.proxy) return;
    clearProxyLevel(t, level);
    gc->errorLatch = savedError;
  };
  if (!gcCheckCompressedInternalFormat(gc, internalformat, tg.proxy, border)) return refuse();
  // The check before this one lets through only a border of 0, so the depth passed for
  // two-dimensional images is 1. Compressed data has no format and type of its own, and GL_RGBA
  // with GL_FLOAT fills those parameters.
  if (!gcCheckTexImageArgs(width, height, gc, target, level, internalformat, dims == 3 ? depth : 2 * border + 1,
                           border, GL_RGBA, GL_FLOAT))
    return refuse();
  gcFlushDeferred(gc);
  if (dims == 2) cubeFaceRule(gc, t, tg.face);
  // The source is checked before the level is touched.
  const void* source = nullptr;
  if (!tg.proxy && !gcUnpackCompressedSource(gc, imageSize < 0 ? 0 : imageSize, data, &source)) return;
  const int32_t id = gcChooseTextureFormatId(gc, internalformat, t->params.generateMipmap);
  const int32_t levelDepth = dims == 3 ? depth : 1;
  if (!gcSetTextureLevel(gc, t, tg.face, level, id, internalformat, width, height, levelDepth, border, tg.proxy)) {
    if (tg.proxy) gc->errorLatch = savedError;
    return;
  }
  TextureLevel* rec = &t->levels[tg.face][level];
  // Whether the level holds blocks is known only after its format has been chosen, so the size is
  // compared this late. A 10 by 6 DXT1 image covers 3 by 2 blocks of 8 bytes, which is 48, and
  // with 4 layers 192. The 64-bit arithmetic keeps the product from wrapping.
  if (rec->compressed && int64_t{imageSize} != gcCompressedImageSize(internalformat, width, height) * levelDepth) {
    if (tg.proxy) return refuse();
    gc->services.free(gc, rec->storage);
    rec->storage = nullptr;
    rec->compressedSize = 0;
    // Only the first record's storage is freed. The other layers' pointers are merely cleared,
    // since they have no allocation of their own to release and would otherwise dangle.
    if (arrayKind(t->targetKind))
      for (int32_t i = 1; i < rec->layerCount && i < t->faceCount; ++i) t->levels[i][level].storage = nullptr;
    return gcSetContextError(gc, GL_INVALID_VALUE);
  }
  if (tg.proxy) return;
  // Without source data the level keeps its new size and format but is not marked as stored. For
  // block storage one copy covers all layers, as the size compared above already includes the
  // layer count.
  if (source) {
    if (rec->compressed) {
      if (rec->storage) std::memcpy(rec->storage, source, static_cast<size_t>(imageSize));
    } else {
      decodeInto(gc, t, tg.face, rec, internalformat, width, height, levelDepth, source, -border, -border, 0);
    }
    t->storedLevels |= 1u << level;
  }
  t->flags &= ~kCompletenessBits;
  gc->hw.compressedTexImage2D(gc, t, tg.face, level);
  if (t->params.generateMipmap && level == t->params.baseLevel) gcGenerateMipmapLevels(gc, t, tg.face, level);
  gcNotifyTextureAttachments(gc, t);
  gcMarkUnitsOfTexture(gc, t, kUnitBitImages);
  ++t->changeStamp;
}

void compressedTexSubImage(int dims, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                           GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize,
                           const void* data) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  // Refused before the lookup, because regionTarget accepts GL_TEXTURE_3D. After this,
  // GL_TEXTURE_2D_ARRAY is the only target left for the three-dimensional call.
  if (dims == 3 && target == GL_TEXTURE_3D) return gcSetContextError(gc, GL_INVALID_VALUE);
  const Target tg = regionTarget(gc, dims, target);
  if (!tg.object) return gcSetContextError(gc, GL_INVALID_ENUM);
  TextureObject* t = tg.object;
  if (!isBlockFormat(format)) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (!gcCheckTexSubImageArgs(level, t, gc, tg.face, xoffset, yoffset, zoffset, width, height, depth, GL_RGBA,
                              GL_FLOAT))
    return;
  TextureLevel* rec = &t->levels[tg.face][level];
  // Blocks of another format would not fit the level's rows.
  if (rec->compressed && rec->internalFormat != format) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // The size must match exactly. A DXT5 region of 8 by 8 texels has 4 blocks of 16 bytes, so two
  // layers need 128 bytes.
  if (int64_t{imageSize} != gcCompressedImageSize(format, width, height) * depth)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  gcFlushDeferred(gc);
  gc->hw.texImageUpdate(gc, t, level);
  const void* source = nullptr;
  if (!gcUnpackCompressedSource(gc, imageSize, data, &source)) return;
  if (source) {
    const int32_t kind = t->targetKind;
    // A region covering the whole level can be copied in one piece. Array levels keep their number
    // of layers in layerCount, so the dimension that counts layers is compared with that field.
    const bool whole = xoffset == 0 && yoffset == 0 && zoffset == 0 && width == rec->width &&
                       (kind == kTexture1DArray ? height == rec->layerCount : height == rec->height) &&
                       (kind == kTexture2DArray ? depth == rec->layerCount : depth == rec->depth);
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (!rec->compressed) {
      decodeInto(gc, t, tg.face, rec, format, width, height, depth, source, xoffset, yoffset, zoffset);
    } else if (!rec->storage) {
    } else if (whole) {
      std::memcpy(rec->storage, bytes, static_cast<size_t>(imageSize));
    } else {
      const int32_t blockBytes = gcCompressedBlockBytes(rec->internalFormat);
      // All sizes are in blocks, rounded up. For an 8 by 8 DXT1 region at (4, 4) in a level 16
      // wide, a region row is 16 bytes, a level row 32 and the column offset 8; the two block rows
      // land at bytes 40 and 72. The divisions of the offsets are exact because the argument check
      // demands multiples of 4.
      const size_t rowBytes = static_cast<size_t>((width + 3) / 4) * blockBytes;
      const size_t levelRow = static_cast<size_t>((rec->width + 3) / 4) * blockBytes;
      const size_t column = static_cast<size_t>(xoffset / 4) * blockBytes;
      if (kind == kTexture1DArray) {
        for (int32_t layer = yoffset; layer < yoffset + height; ++layer, bytes += rowBytes)
          std::memcpy(rec->storage + static_cast<size_t>(layer) * rec->storageSize + column, bytes, rowBytes);
      } else {
        // Other kinds have one image here. For a cube map the record already belongs to the chosen
        // face, so no further offset is needed.
        const int32_t firstLayer = kind == kTexture2DArray ? zoffset : 0;
        const int32_t layers = kind == kTexture2DArray ? depth : 1;
        const int32_t blockRows = (height + 3) / 4;
        for (int32_t layer = firstLayer; layer < firstLayer + layers; ++layer) {
          // Layers lie storageSize bytes apart in the first record's storage, while the source
          // rows follow each other without gaps across layers.
          uint8_t* image = rec->storage + static_cast<size_t>(layer) * rec->storageSize;
          for (int32_t r = 0; r < blockRows; ++r, bytes += rowBytes)
            std::memcpy(image + static_cast<size_t>(yoffset / 4 + r) * levelRow + column, bytes, rowBytes);
        }
      }
    }
    t->storedLevels |= 1u << level;
  }
  growUpdateBoxes(t, tg.face, level, xoffset, yoffset, zoffset, width, height, depth);
  gc->hw.compressedTexSubImage2D3D(gc, t, tg.face, level, xoffset, yoffset, width, height, imageSize);
  finishRegion(gc, t, tg.face, level);
}

}  // namespace

// ---- the checks ----

bool gcCheckTexSubImageArgs(int32_t level, TextureObject* t, GlContext* gc, int32_t face, int32_t xoffset,
                            int32_t yoffset, int32_t zoffset, int32_t width, int32_t height, int32_t depth,
                            uint32_t format, uint32_t type) {
  // The record is looked up only once level and face are known to be in range; a null record is
  // turned into GL_INVALID_VALUE further down, before anything reads it.
  const bool levelKnown = t->levels && level >= 0 && level < t->levelCount && face >= 0 && face < t->faceCount;
  const TextureLevel* rec = levelKnown ? &t->levels[face][level] : nullptr;
  // Array layers are checked against layerCount and then reduced to offset 0 and size 1. The
  // general tests below can then treat the region as lying within a single layer, whose record has
  // no layer dimension. The parameters are copies, so the caller's region is unchanged.
  if (rec && t->targetKind == kTexture1DArray) {
    if (yoffset < 0 || int64_t{yoffset} + height > rec->layerCount) return fail(gc, GL_INVALID_VALUE);
    yoffset = 0, height = 1;
  } else if (rec && t->targetKind == kTexture2DArray) {
    if (zoffset < 0 || int64_t{zoffset} + depth > rec->layerCount) return fail(gc, GL_INVALID_VALUE);
    zoffset = 0, depth = 1;
  }
  if (!rec || level >= gcTextureLevelLimit(gc)) return fail(gc, GL_INVALID_VALUE);
  if (!gc->visual.rgbaMode || format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX)
    return fail(gc, GL_INVALID_OPERATION);
  if (width < 0 || height < 0 || depth < 0) return fail(gc, GL_INVALID_VALUE);
  if (!gcCheckPixelFormatType(gc, format, type)) return false;
  const uint32_t f = rec->internalFormat;
  const bool depthFormat = format == GL_DEPTH_COMPONENT || format == GL_DEPTH_STENCIL;
  // The level's internal format decides which data it may receive: depth levels take only depth
  // formats, and integer levels only integer formats. The packed float and shared exponent formats
  // merely need their extension.
  if (isDepthInternalFormat(f)) {
    if (!depthFormat) return fail(gc, GL_INVALID_OPERATION);
  } else if (f == GL_R11F_G11F_B10F) {
    if (!on(kExt_GL_EXT_packed_float)) return fail(gc, GL_INVALID_ENUM);
  } else if (f == GL_RGB9_E5) {
    if (!on(kExt_GL_EXT_texture_shared_exponent)) return fail(gc, GL_INVALID_ENUM);
  } else if (gcIsIntegerInternalFormat(f)) {
    if (!on(kExt_GL_EXT_texture_integer)) return fail(gc, GL_INVALID_ENUM);
    if (!isIntegerFormat(format)) return fail(gc, GL_INVALID_OPERATION);
  } else if (format == GL_DEPTH_COMPONENT) {
    return fail(gc, GL_INVALID_OPERATION);
  }
  // The reverse of the integer test above: integer data may not go into a level that is not
  // integer.
  if (isIntegerFormat(format) && !gcIsIntegerInternalFormat(f)) return fail(gc, GL_INVALID_OPERATION);
  // Blocks cannot be split, so a region starts on a multiple of 4 and its size is a multiple of 4
  // or the full size of the level. In a level 10 wide, widths 4, 8 and 10 pass and 6 fails.
  if (rec->compressed) {
    if (xoffset % 4 != 0 || yoffset % 4 != 0 || (width % 4 != 0 && width != rec->width) ||
        (height % 4 != 0 && height != rec->height))
      return fail(gc, GL_INVALID_VALUE);
  }
  // The record's sizes include the border on both sides, and offsets count from the interior. A
  // width of 18 with a border of 1 allows x offsets from -1 and an end of at most 17. The sums are
  // formed in 64 bits so that a huge offset cannot wrap around and pass.
  const int64_t b = rec->border;
  const int64_t by = borderedY(t->targetKind) ? b : 0, bz = borderedZ(t->targetKind) ? b : 0;
  if (xoffset < -b || int64_t{xoffset} + width > rec->width - b) return fail(gc, GL_INVALID_VALUE);
  if (yoffset < -by || int64_t{yoffset} + height > rec->height - by) return fail(gc, GL_INVALID_VALUE);
  if (zoffset < -bz || int64_t{zoffset} + depth > rec->depth - bz) return fail(gc, GL_INVALID_VALUE);
  // An empty region passes every test but returns false without an error, which makes the callers
  // return quietly. False therefore does not imply that an error was recorded.
  return int64_t{width} * height * depth != 0;
}

// An unknown format is GL_INVALID_ENUM, while a known block format with a border is
// GL_INVALID_OPERATION. Quiet suppresses the error for proxy requests. Success guarantees a border
// of 0 to the code that follows.
bool gcCheckCompressedInternalFormat(GlContext* gc, uint32_t internalFormat, bool quiet, int32_t border) {
  if (isBlockFormat(internalFormat) && border == 0) return true;
  if (!quiet) gcSetContextError(gc, isBlockFormat(internalFormat) ? GL_INVALID_OPERATION : GL_INVALID_ENUM);
  return false;
}

// ---- entry points ----

void imTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                     const void* pixels) {
  // Unused dimensions are passed as offset 0 and size 1, so the region's volume is simply the
  // width and the shared checks need no special case.
  texSubImage(1, target, level, xoffset, 0, 0, width, 1, 1, format, type, pixels);
}

void imTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
  texSubImage(2, target, level, xoffset, yoffset, 0, width, height, 1, format, type, pixels);
}

void imTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                     GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels) {
  texSubImage(3, target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels);
}

void imCopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                      GLint border) {
  copyTexImage(1, target, level, internalformat, x, y, width, 1, border);
}

void imCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                      GLsizei height, GLint border) {
  copyTexImage(2, target, level, internalformat, x, y, width, height, border);
}

void imCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) {
  copyTexSubImage(1, target, level, xoffset, 0, 0, x, y, width, 1);
}

void imCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                         GLsizei height) {
  copyTexSubImage(2, target, level, xoffset, yoffset, 0, x, y, width, height);
}

void imCopyTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y,
                         GLsizei width, GLsizei height) {
  // A framebuffer copy fills one slice or layer per call, so there is no depth argument; zoffset
  // names the slice.
  copyTexSubImage(3, target, level, xoffset, yoffset, zoffset, x, y, width, height);
}

// No one-dimensional target takes compressed data. A proxy request is answered by an emptied level
// and no error, while every other target gets GL_INVALID_ENUM.
void imCompressedTexImage1D(GLenum target, GLint level, GLenum, GLsizei, GLint, GLsizei, const void*) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  if (target == GL_PROXY_TEXTURE_1D) return clearProxyLevel(&gc->proxyTextures[kTexture1D], level);
  if (target == GL_TEXTURE_1D) gcBoundTexture(gc, kTexture1D)->imageFaces = 1;
  gcSetContextError(gc, GL_INVALID_ENUM);
}

void imCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                            GLint border, GLsizei imageSize, const void* data) {
  GlContext* gc = gcCurrent();
  // compressedTexImage takes this guard again while it is still held here, so the guard has to
  // allow nesting within one call.
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  const Target tg = imageTarget2D(gc, target);
  if (!tg.object) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Must be set before the level is built, since for a 1D array the height given here is the
  // number of layers.
  tg.object->imageFaces = imageFacesOf(tg.object, height, 1);
  compressedTexImage(2, target, tg, level, internalformat, width, height, 1, border, imageSize, data);
}

void imCompressedTexImage3D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                            GLsizei depth, GLint border, GLsizei imageSize, const void* data) {
  GlContext* gc = gcCurrent();
  SharedObjectsGuard shared(gc);
  if (!gcOutsideBegin(gc)) return;
  Target tg{nullptr, 0, false};
  switch (target) {
    // Block formats are not accepted for true 3D textures, and here the proxy reports the error as
    // well instead of returning an emptied level.
    case GL_TEXTURE_3D: case GL_PROXY_TEXTURE_3D: return gcSetContextError(gc, GL_INVALID_VALUE);
    case GL_TEXTURE_2D_ARRAY: tg = {gcBoundTexture(gc, kTexture2DArray), 0, false}; break;
    case GL_PROXY_TEXTURE_2D_ARRAY: tg = {&gc->proxyTextures[kTexture2DArray], 0, true}; break;
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  tg.object->imageFaces = depth;
  compressedTexImage(3, target, tg, level, internalformat, width, height, depth, border, imageSize, data);
}

void imCompressedTexSubImage1D(GLenum, GLint, GLint, GLsizei, GLenum, GLsizei, const void*) {
  gcOutsideBegin(gcCurrent());
}

void imCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                               GLsizei height, GLenum format, GLsizei imageSize, const void* data) {
  compressedTexSubImage(2, target, level, xoffset, yoffset, 0, width, height, 1, format, imageSize, data);
}

void imCompressedTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset,
                               GLsizei width, GLsizei height, GLsizei depth, GLenum format, GLsizei imageSize,
                               const void* data) {
  compressedTexSubImage(3, target, level, xoffset, yoffset, zoffset, width, height, depth, format, imageSize, data);
}

}  // namespace zticd
