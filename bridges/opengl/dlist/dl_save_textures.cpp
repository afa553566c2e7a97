// Texture images in display lists. In GL_COMPILE mode a command's target
// is classified first (proxies run at once, targets lists cannot hold
// become error nodes) and its argument check runs at compile time, its
// error raised then and again at every replay; in GL_COMPILE_AND_EXECUTE
// mode the command runs and is recorded as given. Images are copied as
// the other client images are (dl_save_images.h); compressed images are
// copied unchanged after their block-size check.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "dispatch/gl_extension_table.h"
#include "dlist/dl_save.h"
#include "dlist/dl_save_images.h"
#include "dlist/dl_save_textures.h"
#include "globjects/pixel_buffer_ranges.h"
#include "globjects/texture_images.h"
#include "globjects/texture_objects.h"
#include "pixel/memory_transfer.h"

namespace zticd {

namespace {

// Reads the 32-bit word at index i, counting in words and not bytes, so w(p, 7) reads bytes 28 to
// 31. The memcpy keeps the read valid whatever the alignment or declared type of the list memory.
inline uint32_t w(const uint8_t* p, int i) {
  uint32_t v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}
// Signed view of the same word. The execute functions use it for levels, offsets and sizes, so a
// negative argument that was recorded comes back negative and the immediate function sees the
// value the caller passed.
inline int32_t s(const uint8_t* p, int i) { return static_cast<int32_t>(w(p, i)); }

inline bool on(int id) { return gcExtensionTable[id].enabled != 0; }
inline bool cubeMapsOn() { return on(kExt_GL_ARB_texture_cube_map) || on(kExt_GL_EXT_texture_cube_map); }
// Relies on the six cube face enums being consecutive, from positive X to negative Z. classify
// uses the same ordering to turn a face target into an index from 0 to 5.
inline bool cubeFace(GLenum target) {
  return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}
// The two words by which the texture checks admit depth and depth-stencil
// internal formats.
inline bool depthFormatsOn() { return on(kExt_GL_ARB_depth_texture); }
// Either packed depth-stencil extension is enough. copyCheckFormat asks for depthFormatsOn as well
// before it admits a depth-stencil format.
inline bool stencilFormatsOn() { return on(kExt_GL_EXT_packed_depth_stencil) || on(kExt_GL_NV_packed_depth_stencil); }

// How GL_COMPILE mode treats a target: recorded (with the texture and face
// the argument check uses), run at once (a proxy), or an error node.
enum class TargetUse { kRecord, kProxy, kRefuse };
// texture and face carry meaning only when use is kRecord; the proxy and refuse results hold
// nullptr and 0. Callers therefore test use before they hand the other two to an argument check.
struct TargetChoice {
  TargetUse use;
  TextureObject* texture;
  int32_t face;
};

// dims 1, 2, 3; proxies whether the command has proxy targets.
TargetChoice classify(GlContext* gc, int dims, bool proxies, GLenum target) {
  // Looks up the texture bound to this kind at compile time, for the argument check only. The
  // records store the target and not this pointer, so a replay works on the texture bound when the
  // list runs.
  const auto record = [&](int32_t kind, int32_t face) {
    return TargetChoice{TargetUse::kRecord, gcBoundTexture(gc, kind), face};
  };
  switch (dims) {
    case 1:
      if (target == GL_TEXTURE_1D) return record(kTexture1D, 0);
      if (proxies && target == GL_PROXY_TEXTURE_1D) return {TargetUse::kProxy, nullptr, 0};
      break;
    case 2:
      if (target == GL_TEXTURE_2D) return record(kTexture2D, 0);
      // A face target without a cube map extension drops through to kRefuse, just like an unknown
      // enum. With one, the face index is the distance from positive X: negative X gives 1 and
      // negative Z gives 5.
      if (cubeFace(target) && cubeMapsOn())
        return record(kTextureCubeMap, static_cast<int32_t>(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X));
      // The sub-image and framebuffer copy commands pass proxies as false, so for them a proxy
      // target reaches the kRefuse result at the end and becomes an error node instead of running.
      if (proxies && (target == GL_PROXY_TEXTURE_2D || target == GL_PROXY_TEXTURE_CUBE_MAP))
        return {TargetUse::kProxy, nullptr, 0};
      break;
    default:
      if (target == GL_TEXTURE_3D) return record(kTexture3D, 0);
      if (proxies && target == GL_PROXY_TEXTURE_3D) return {TargetUse::kProxy, nullptr, 0};
      break;
  }
  return {TargetUse::kRefuse, nullptr, 0};
}

// The image area of a command's image: 0 for an empty or negative size
// (such a command is recorded without image data and raises its error when
// the list runs).
uint32_t imageArea(GLenum format, GLenum type, int32_t width, int32_t height, int32_t depth) {
  // Tested before the size computation so that pxImageSize3D sees positive dimensions only. A 1D
  // command passes 1 for height and depth, and a 2D command passes 1 for depth, so the missing
  // dimensions never force the result to 0.
  if (width <= 0 || height <= 0 || depth <= 0) return 0;
  const int32_t n = pxImageSize3D(static_cast<int32_t>(format), static_cast<int32_t>(type), width, height, depth);
  // A result of zero or less from pxImageSize3D also means no image data, and testing it first
  // keeps a negative number from turning into a huge unsigned size. The value returned here is
  // both added to the payload size and stored in the record, where the execute function uses it to
  // step over the image.
  return n > 0 ? dlAlign4(static_cast<uint32_t>(n)) : 0;
}

// The check format of a copy command from the internal format; false when
// the call ends (the error node recorded, or for a depth-stencil image
// copy GL_INVALID_OPERATION raised at once).
bool copyCheckFormat(GlContext* gc, uint32_t internalFormat, bool imageCopy, GLenum* format) {
  // On success *format receives the format that goes with the internal format; on false it is left
  // unset, so callers must return without reading it.
  switch (internalFormat) {
    case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32:
      if (!depthFormatsOn()) return dlRecordInvalidOperation(gc), false;
      *format = GL_DEPTH_COMPONENT;
      return true;
    case GL_DEPTH_STENCIL: case GL_DEPTH24_STENCIL8:
      // Depth-stencil needs both the depth and the packed depth-stencil extensions. With imageCopy
      // true the error is raised now and no node is recorded, so a replay does not repeat it; with
      // imageCopy false the error goes into the list instead.
      if (!depthFormatsOn() || !stencilFormatsOn()) {
        if (imageCopy) {
          gcSetContextError(gc, GL_INVALID_OPERATION);
        } else {
          dlRecordInvalidOperation(gc);
        }
        return false;
      }
      *format = GL_DEPTH_STENCIL;
      return true;
    // Everything that is not a depth or depth-stencil format is checked as color. This includes
    // the 0 that checkCopySub passes when the destination level does not exist.
    default:
      *format = GL_RGBA;
      return true;
  }
}

// Bytes of one 4x4 block of the block formats lists take; 0 for another.
int32_t blockBytes(GLenum format) {
  // These formats code a 4x4 block in either 8 or 16 bytes. Callers treat 0 as an unsupported
  // format and record GL_INVALID_ENUM, so a format added here also becomes recordable in both
  // compressed save functions.
  switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_LUMINANCE_LATC1_EXT: case GL_COMPRESSED_SIGNED_LUMINANCE_LATC1_EXT:
    case GL_COMPRESSED_RED_RGTC1: case GL_COMPRESSED_SIGNED_RED_RGTC1:
      return 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_LUMINANCE_ALPHA_LATC2_EXT: case GL_COMPRESSED_SIGNED_LUMINANCE_ALPHA_LATC2_EXT:
    case GL_COMPRESSED_RG_RGTC2: case GL_COMPRESSED_SIGNED_RG_RGTC2:
      return 16;
    default:
      return 0;
  }
}
// Partial blocks count as whole ones: a 5x5 image with 8-byte blocks gives 2 * 2 * 8 = 32 bytes,
// and a 1x1 image still takes 8. The first factor is widened to 64 bits before multiplying, so the
// product of large sizes does not wrap before it is compared with imageSize.
inline int64_t expectedBlockBytes(int32_t block, int32_t width, int32_t height) {
  return int64_t{(width + 3) / 4} * ((height + 3) / 4) * block;
}

// Copies imageSize bytes of compressed data, from client memory or from
// the bound unpack buffer at the offset data.
void captureCompressed(GlContext* gc, const void* data, uint32_t imageSize, uint8_t* out) {
  // Clearing first gives the record defined contents on the paths below that copy nothing: a null
  // client pointer, a buffer range that does not open, or a range without data.
  std::memset(out, 0, imageSize);
  if (imageSize == 0) return;
  // With no unpack buffer bound, data is a plain client pointer. Otherwise it is an offset into
  // the buffer and must not be dereferenced, so it goes through gcOpenPixelBufferRange.
  if (gc->pixel.store.unpackBufferBinding == 0) {
    if (data) std::memcpy(out, data, imageSize);
    return;
  }
  PixelBufferRange range;
  // A failed open returns without a close; after a successful open the range is closed even when
  // it has no data pointer. Keep the two calls paired when adding an exit between them.
  if (!gcOpenPixelBufferRange(gc, false, data, imageSize, &range)) return;
  if (range.data) std::memcpy(out, range.data, imageSize);
  gcClosePixelBufferRange(gc, &range);
}

}  // namespace

// ---- images ----

void svTexImage1D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLint border, GLenum format,
                  GLenum type, const void* pixels) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    imTexImage1D(target, level, internalformat, width, border, format, type, pixels);
  } else {
    const TargetChoice t = classify(gc, 1, true, target);
    // A proxy command only asks whether an image would fit, so it runs now and leaves nothing in
    // the list.
    if (t.use == TargetUse::kProxy)
      return imTexImage1D(target, level, internalformat, width, border, format, type, pixels);
    if (t.use == TargetUse::kRefuse) return dlRecordInvalidEnum(gc);
    // The shared check takes a height and a depth, which a 1D image lacks. Both are passed as 1 +
    // 2 * border, the extent of a single texel plus its border: 1 for border 0 and 3 for border 1.
    // No result is tested, so recording goes on after the check.
    gcCheckTexImageArgs(width, 1 + 2 * border, gc, target, level, static_cast<uint32_t>(internalformat),
                        1 + 2 * border, border, format, type);
  }
  const uint32_t bytes = imageArea(format, type, width, 1, 1);
  DlPayload o;
  // The 32 is the eight words written below, and the image follows them. exTexImage1D hard-codes
  // the same layout, so a word added or moved here needs the matching change there.
  if (!dlSaveBegin(gc, 50, 32 + bytes, o)) return;
  o.u(target);
  o.u(level);
  o.u(internalformat);
  o.u(width);
  o.u(border);
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, width, 1, 1, format, type, pixels, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const void* pixels) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    imTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
  } else {
    const TargetChoice t = classify(gc, 2, true, target);
    if (t.use == TargetUse::kProxy)
      return imTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
    if (t.use == TargetUse::kRefuse) return dlRecordInvalidEnum(gc);
    // Only the depth is made up from the border here, since the command supplies a real width and
    // height.
    gcCheckTexImageArgs(width, height, gc, target, level, static_cast<uint32_t>(internalformat), 1 + 2 * border,
                        border, format, type);
  }
  const uint32_t bytes = imageArea(format, type, width, height, 1);
  DlPayload o;
  // Nine header words make 36 bytes. The last holds the image byte count, which exTexImage2D reads
  // as word 8 to find the end of the record.
  if (!dlSaveBegin(gc, 51, 36 + bytes, o)) return;
  o.u(target);
  o.u(level);
  o.u(internalformat);
  o.u(width);
  o.u(height);
  o.u(border);
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, width, height, 1, format, type, pixels, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svTexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    imTexImage3D(target, level, internalformat, width, height, depth, border, format, type, pixels);
  } else {
    const TargetChoice t = classify(gc, 3, true, target);
    if (t.use == TargetUse::kProxy)
      return imTexImage3D(target, level, internalformat, width, height, depth, border, format, type, pixels);
    if (t.use == TargetUse::kRefuse) return dlRecordInvalidEnum(gc);
    gcCheckTexImageArgs(width, height, gc, target, level, static_cast<uint32_t>(internalformat), depth, border,
                        format, type);
  }
  GLenum copyFormat, copyType;
  // Runs in both modes, so in GL_COMPILE_AND_EXECUTE mode the command has already executed when a
  // failure here ends the save. It also yields the format and type used to copy the pixels.
  if (!dlCheckImageFormat(gc, format, type, &copyFormat, &copyType)) return;
  const uint32_t bytes = imageArea(format, type, width, height, depth);
  DlPayload o;
  if (!dlSaveBegin(gc, 155, 40 + bytes, o)) return;
  o.u(target);
  o.u(level);
  o.u(internalformat);
  o.u(width);
  o.u(height);
  o.u(depth);
  o.u(border);
  // The caller's format and type are recorded, while the capture below uses copyFormat and
  // copyType. The replayed command thus gets the original enums.
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, width, height, depth, copyFormat, copyType, pixels, o.p, bytes);
  dlSaveEnd(gc, o);
}

// ---- sub-images ----

void svTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                     const void* pixels) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    imTexSubImage1D(target, level, xoffset, width, format, type, pixels);
  } else {
    const TargetChoice t = classify(gc, 1, false, target);
    // With proxies excluded, classify returns kRecord or kRefuse here, and this one test covers
    // both outcomes.
    if (t.use != TargetUse::kRecord) return dlRecordInvalidEnum(gc);
    // Unlike the full image check, this one needs the bound texture and the face, because a
    // sub-image is judged against a level that already exists. The unused offsets are 0 and the
    // unused sizes 1.
    gcCheckTexSubImageArgs(level, t.texture, gc, t.face, xoffset, 0, 0, width, 1, 1, format, type);
  }
  const uint32_t bytes = imageArea(format, type, width, 1, 1);
  DlPayload o;
  if (!dlSaveBegin(gc, 134, 28 + bytes, o)) return;
  o.u(target);
  o.u(level);
  o.u(xoffset);
  o.u(width);
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, width, 1, 1, format, type, pixels, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const void* pixels) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    imTexSubImage2D(target, level, xoffset, yoffset, width, height, format, type, pixels);
  } else {
    const TargetChoice t = classify(gc, 2, false, target);
    if (t.use != TargetUse::kRecord) return dlRecordInvalidEnum(gc);
    gcCheckTexSubImageArgs(level, t.texture, gc, t.face, xoffset, yoffset, 0, width, height, 1, format, type);
  }
  const uint32_t bytes = imageArea(format, type, width, height, 1);
  DlPayload o;
  // Nine words again, but in another order than svTexImage2D: two offsets come before the size and
  // there is no internal format or border.
  if (!dlSaveBegin(gc, 135, 36 + bytes, o)) return;
  o.u(target);
  o.u(level);
  o.u(xoffset);
  o.u(yoffset);
  o.u(width);
  o.u(height);
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, width, height, 1, format, type, pixels, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                     GLsizei height, GLsizei depth, GLenum format, GLenum type, const void* pixels) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    imTexSubImage3D(target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels);
  } else {
    const TargetChoice t = classify(gc, 3, false, target);
    if (t.use != TargetUse::kRecord) return dlRecordInvalidEnum(gc);
    gcCheckTexSubImageArgs(level, t.texture, gc, t.face, xoffset, yoffset, zoffset, width, height, depth, format,
                           type);
  }
  GLenum copyFormat, copyType;
  if (!dlCheckImageFormat(gc, format, type, &copyFormat, &copyType)) return;
  const uint32_t bytes = imageArea(format, type, width, height, depth);
  DlPayload o;
  // Eleven words make 44 bytes, with the image byte count last as word 10. As in svTexImage3D, the
  // pixels are copied with the checked format and type, and the caller's own are recorded.
  if (!dlSaveBegin(gc, 156, 44 + bytes, o)) return;
  o.u(target);
  o.u(level);
  o.u(xoffset);
  o.u(yoffset);
  o.u(zoffset);
  o.u(width);
  o.u(height);
  o.u(depth);
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, width, height, depth, copyFormat, copyType, pixels, o.p, bytes);
  dlSaveEnd(gc, o);
}

// ---- copies from the framebuffer ----

void svCopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                      GLint border) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    imCopyTexImage1D(target, level, internalformat, x, y, width, border);
  } else {
    if (classify(gc, 1, false, target).use != TargetUse::kRecord) return dlRecordInvalidEnum(gc);
    GLenum format;
    // A copy command has no format argument, so one is derived from the internal format for the
    // argument check, with GL_FLOAT as the type. Neither goes into the record.
    if (!copyCheckFormat(gc, internalformat, true, &format)) return;
    gcCheckTexImageArgs(width, 1 + 2 * border, gc, target, level, internalformat, 1 + 2 * border, border, format,
                        GL_FLOAT);
  }
  DlPayload o;
  // Seven words and no image data: the pixels come from the framebuffer, so each replay reads what
  // is there at that time and not what was there at compile time.
  if (!dlSaveBegin(gc, 129, 28, o)) return;
  o.u(target);
  o.u(level);
  o.u(internalformat);
  o.u(x);
  o.u(y);
  o.u(width);
  o.u(border);
  dlSaveEnd(gc, o);
}

void svCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                      GLsizei height, GLint border) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) {
    imCopyTexImage2D(target, level, internalformat, x, y, width, height, border);
  } else {
    if (classify(gc, 2, false, target).use != TargetUse::kRecord) return dlRecordInvalidEnum(gc);
    GLenum format;
    if (!copyCheckFormat(gc, internalformat, true, &format)) return;
    gcCheckTexImageArgs(width, height, gc, target, level, internalformat, 1 + 2 * border, border, format, GL_FLOAT);
  }
  DlPayload o;
  if (!dlSaveBegin(gc, 130, 32, o)) return;
  o.u(target);
  o.u(level);
  o.u(internalformat);
  o.u(x);
  o.u(y);
  o.u(width);
  o.u(height);
  o.u(border);
  dlSaveEnd(gc, o);
}

namespace {

// The level check every copied sub-image makes first, in both modes.
bool copySubLevelInRange(GlContext* gc, GLint level) {
  // Valid levels run from 0 to the limit minus 1, so a limit of 12 admits 0 to 11. The error is
  // raised at once with no node recorded, and since callers test this first, the command neither
  // runs nor enters the list. checkCopySub also depends on it, as it indexes levels without
  // testing for a negative one.
  if (level < 0 || level > gcTextureLevelLimit(gc) - 1) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return false;
  }
  return true;
}

// GL_COMPILE mode's target and argument checks of a copied sub-image; false
// when the call ends with an error node.
bool checkCopySub(GlContext* gc, int dims, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                  GLsizei width, GLsizei height) {
  const TargetChoice t = classify(gc, dims, false, target);
  if (t.use != TargetUse::kRecord) return dlRecordInvalidEnum(gc), false;
  TextureObject* tex = t.texture;
  // The order of these tests matters: the pointers are checked before the counts, and the counts
  // guard the indexing two lines below. When the level is missing, internal format 0 is used,
  // which copyCheckFormat maps to GL_RGBA, and the argument check then deals with the texture as
  // it is.
  const bool present = tex && tex->levels && t.face < tex->faceCount && level < tex->levelCount;
  GLenum format;
  if (!copyCheckFormat(gc, present ? tex->levels[t.face][level].internalFormat : 0, false, &format)) return false;
  gcCheckTexSubImageArgs(level, tex, gc, t.face, xoffset, yoffset, 0, width, height, 1, format, GL_FLOAT);
  // True means only that the target and format were accepted. The outcome of the argument check is
  // not looked at, so the caller records the command either way.
  return true;
}

}  // namespace

void svCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) {
  GlContext* gc = gcCurrent();
  if (!copySubLevelInRange(gc, level)) return;
  // In GL_COMPILE_AND_EXECUTE mode the command runs and the compile-time check is skipped;
  // otherwise a false result from checkCopySub ends the call, since its error node takes the place
  // of the record.
  if (dlCompileAndExecute(gc)) {
    imCopyTexSubImage1D(target, level, xoffset, x, y, width);
  } else if (!checkCopySub(gc, 1, target, level, xoffset, 0, width, 1)) {
    return;
  }
  DlPayload o;
  if (!dlSaveBegin(gc, 131, 24, o)) return;
  o.u(target);
  o.u(level);
  o.u(xoffset);
  o.u(x);
  o.u(y);
  o.u(width);
  dlSaveEnd(gc, o);
}

void svCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                         GLsizei height) {
  GlContext* gc = gcCurrent();
  if (!copySubLevelInRange(gc, level)) return;
  if (dlCompileAndExecute(gc)) {
    // The checks for the 2D form also accept cube faces, because classify treats them as 2D
    // targets when a cube map extension is on.
    imCopyTexSubImage2D(target, level, xoffset, yoffset, x, y, width, height);
  } else if (!checkCopySub(gc, 2, target, level, xoffset, yoffset, width, height)) {
    return;
  }
  DlPayload o;
  if (!dlSaveBegin(gc, 132, 32, o)) return;
  o.u(target);
  o.u(level);
  o.u(xoffset);
  o.u(yoffset);
  o.u(x);
  o.u(y);
  o.u(width);
  o.u(height);
  dlSaveEnd(gc, o);
}

void svCopyTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLint x, GLint y,
                         GLsizei width, GLsizei height) {
  GlContext* gc = gcCurrent();
  if (!copySubLevelInRange(gc, level)) return;
  if (dlCompileAndExecute(gc)) {
    imCopyTexSubImage3D(target, level, xoffset, yoffset, zoffset, x, y, width, height);
  } else if (!checkCopySub(gc, 3, target, level, xoffset, yoffset, width, height)) {
    return;
  }
  DlPayload o;
  // Nine words make 36 bytes. There is no depth word, as a framebuffer copy fills a single slice
  // chosen by zoffset.
  if (!dlSaveBegin(gc, 157, 36, o)) return;
  o.u(target);
  o.u(level);
  o.u(xoffset);
  o.u(yoffset);
  o.u(zoffset);
  o.u(x);
  o.u(y);
  o.u(width);
  o.u(height);
  dlSaveEnd(gc, o);
}

// ---- compressed images ----

void svCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                            GLint border, GLsizei imageSize, const void* data) {
  GlContext* gc = gcCurrent();
  // Kept in a variable because the mode matters twice: for the target here, and for the argument
  // check that has to wait until the block size has been verified.
  const bool compileOnly = !dlCompileAndExecute(gc);
  if (!compileOnly) {
    imCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
  } else {
    const TargetChoice t = classify(gc, 2, true, target);
    if (t.use == TargetUse::kProxy)
      return imCompressedTexImage2D(target, level, internalformat, width, height, border, imageSize, data);
    if (t.use == TargetUse::kRefuse) return dlRecordInvalidEnum(gc);
  }
  const int32_t block = blockBytes(internalformat);
  // The format and size tests apply in both modes. In GL_COMPILE_AND_EXECUTE mode the command has
  // already run by now, and a failure puts an error node in the list instead of the image.
  if (block == 0) return dlRecordInvalidEnum(gc);
  // The sign test is not redundant. A width of -8 and a height of 4 with 8-byte blocks give -1 * 1
  // * 8 = -8, which an imageSize of -8 would match; it would then become a huge unsigned size
  // below.
  if (imageSize < 0 || imageSize != expectedBlockBytes(block, width, height) || border != 0)
    return dlRecordInvalidValue(gc);
  // Border is known to be 0 by now, hence the fixed depth of 1 and border of 0. The check wants a
  // format and type that a compressed command does not have, so GL_RGBA and GL_FLOAT are passed.
  if (compileOnly) gcCheckTexImageArgs(width, height, gc, target, level, internalformat, 1, 0, GL_RGBA, GL_FLOAT);
  const auto size = static_cast<uint32_t>(imageSize);
  DlPayload o;
  // Seven words make 28 bytes. The size needs no rounding, unlike in imageArea: it is a multiple
  // of 8 or 16, so the record still ends on a word boundary. An image with a zero dimension and
  // imageSize 0 passes the tests and is recorded without data.
  if (!dlSaveBegin(gc, 168, 28 + size, o)) return;
  o.u(target);
  o.u(level);
  o.u(internalformat);
  o.u(width);
  o.u(height);
  o.u(border);
  o.u(imageSize);
  captureCompressed(gc, data, size, o.p);
  dlSaveEnd(gc, o);
}

void svCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                               GLsizei height, GLenum format, GLsizei imageSize, const void* data) {
  GlContext* gc = gcCurrent();
  const bool compileOnly = !dlCompileAndExecute(gc);
  // The initial value only fills the variable for GL_COMPILE_AND_EXECUTE mode, where the argument
  // check that reads texture and face is skipped.
  TargetChoice t = {TargetUse::kRecord, nullptr, 0};
  if (!compileOnly) {
    imCompressedTexSubImage2D(target, level, xoffset, yoffset, width, height, format, imageSize, data);
  } else {
    t = classify(gc, 2, false, target);
    if (t.use != TargetUse::kRecord) return dlRecordInvalidEnum(gc);
  }
  const int32_t block = blockBytes(format);
  if (block == 0) return dlRecordInvalidEnum(gc);
  if (imageSize < 0 || imageSize != expectedBlockBytes(block, width, height)) return dlRecordInvalidValue(gc);
  if (compileOnly)
    gcCheckTexSubImageArgs(level, t.texture, gc, t.face, xoffset, yoffset, 0, width, height, 1, GL_RGBA, GL_FLOAT);
  const auto size = static_cast<uint32_t>(imageSize);
  DlPayload o;
  // Eight words make 32 bytes. There is no border word, and the format comes after the size,
  // directly before imageSize.
  if (!dlSaveBegin(gc, 171, 32 + size, o)) return;
  o.u(target);
  o.u(level);
  o.u(xoffset);
  o.u(yoffset);
  o.u(width);
  o.u(height);
  o.u(format);
  o.u(imageSize);
  captureCompressed(gc, data, size, o.p);
  dlSaveEnd(gc, o);
}

// The compressed 1D and 3D forms cannot be recorded: the list raises
// GL_INVALID_OPERATION each time it runs and the command does not run now.
// glCompressedTexSubImage1D's save slot holds svCompressedTexImage1D too.
void svCompressedTexImage1D(GLenum, GLint, GLenum, GLsizei, GLint, GLsizei, const void*) {
  // The mode is not consulted, so GL_COMPILE_AND_EXECUTE gives the same error node as GL_COMPILE.
  dlRecordInvalidOperation(gcCurrent());
}
void svCompressedTexImage3D(GLenum, GLint, GLenum, GLsizei, GLsizei, GLsizei, GLint, GLsizei, const void*) {
  dlRecordInvalidOperation(gcCurrent());
}
void svCompressedTexSubImage3D(GLenum, GLint, GLint, GLint, GLint, GLsizei, GLsizei, GLsizei, GLenum, GLsizei,
                               const void*) {
  dlRecordInvalidOperation(gcCurrent());
}

// ---- execute functions ----

const uint8_t* exTexImage1D(const uint8_t* p) {
  // The scope object lives until the function returns, so it covers the im call, which takes its
  // pixels from list memory at p + 32 and not from the application.
  DlClientImageScope client(gcCurrent());
  imTexImage1D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), w(p, 5), w(p, 6), p + 32);
  // Returns the address just past this record: the header plus the byte count stored by the save
  // function. With a count of 0 that is directly after the header.
  return p + 32 + w(p, 7);
}
const uint8_t* exTexImage2D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imTexImage2D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5), w(p, 6), w(p, 7), p + 36);
  return p + 36 + w(p, 8);
}
const uint8_t* exTexImage3D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imTexImage3D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5), s(p, 6), w(p, 7), w(p, 8), p + 40);
  return p + 40 + w(p, 9);
}
const uint8_t* exTexSubImage1D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imTexSubImage1D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), w(p, 4), w(p, 5), p + 28);
  return p + 28 + w(p, 6);
}
const uint8_t* exTexSubImage2D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imTexSubImage2D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5), w(p, 6), w(p, 7), p + 36);
  return p + 36 + w(p, 8);
}
const uint8_t* exTexSubImage3D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imTexSubImage3D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5), s(p, 6), s(p, 7), w(p, 8), w(p, 9),
                  p + 44);
  // Word 10 is the image byte count, and 44 is the header size used by svTexSubImage3D. If the two
  // disagree, the list would be read from the wrong place from here on.
  return p + 44 + w(p, 10);
}
const uint8_t* exCopyTexImage1D(const uint8_t* p) {
  // The copy commands take no client image, so no DlClientImageScope is needed and the record
  // length is a constant equal to the size given to dlSaveBegin.
  imCopyTexImage1D(w(p, 0), s(p, 1), w(p, 2), s(p, 3), s(p, 4), s(p, 5), s(p, 6));
  return p + 28;
}
const uint8_t* exCopyTexImage2D(const uint8_t* p) {
  imCopyTexImage2D(w(p, 0), s(p, 1), w(p, 2), s(p, 3), s(p, 4), s(p, 5), s(p, 6), s(p, 7));
  return p + 32;
}
const uint8_t* exCopyTexSubImage1D(const uint8_t* p) {
  imCopyTexSubImage1D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5));
  return p + 24;
}
const uint8_t* exCopyTexSubImage2D(const uint8_t* p) {
  imCopyTexSubImage2D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5), s(p, 6), s(p, 7));
  return p + 32;
}
const uint8_t* exCopyTexSubImage3D(const uint8_t* p) {
  imCopyTexSubImage3D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5), s(p, 6), s(p, 7), s(p, 8));
  return p + 36;
}
const uint8_t* exCompressedTexImage2D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imCompressedTexImage2D(w(p, 0), s(p, 1), w(p, 2), s(p, 3), s(p, 4), s(p, 5), s(p, 6), p + 28);
  // Word 6 serves twice, as the signed imageSize argument and as the unsigned distance to skip.
  // The two agree because the save function refuses a negative imageSize before it records.
  return p + 28 + w(p, 6);
}
const uint8_t* exCompressedTexSubImage2D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imCompressedTexSubImage2D(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5), w(p, 6), s(p, 7), p + 32);
  // Here imageSize is word 7, since the sub-image record has one header word more than the full
  // image record.
  return p + 32 + w(p, 7);
}

}  // namespace zticd
