// glDrawPixels, glReadPixels, glCopyPixels, glBitmap and glAccum: argument
// and framebuffer checks in their order, then the common preparation, the
// back end's bracket and the device procedures with the fall-back from the
// hardware to the software set.
#include "glcore/pixel_ops.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/drawable_device.h"
#include "context/gc_neighbours.h"
#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "glcore/name_table.h"
#include "glcore/state_neighbours.h"
#include "globjects/buffer_objects.h"
#include "globjects/framebuffer_objects.h"
#include "globjects/pixel_buffer_ranges.h"
#include "pixel/span_drivers.h"
#include "swrast/pixel_rect_setup.h"

namespace zticd {

namespace {

// Bits of GlContext::flags: a front-buffer read happened; no drawable to
// render to.
constexpr uint32_t kFlagFrontBufferRead = 0x4;
constexpr uint32_t kFlagNoDrawable = 0x100000;

inline bool extensionOn(int id) { return gcExtensionTable[id].enabled != 0; }

// GL_RG_INTEGER needs its own test because its value lies outside the run from GL_RED_INTEGER to
// GL_LUMINANCE_ALPHA_INTEGER_EXT.
inline bool isIntegerFormat(GLenum format) {
  return format == GL_RG_INTEGER || (format >= GL_RED_INTEGER && format <= GL_LUMINANCE_ALPHA_INTEGER_EXT);
}
// Decides by exclusion, so an unknown enum also counts as a colour format. A true result does not
// show that the format is valid.
inline bool isColorFormat(GLenum format) {
  return format != GL_COLOR_INDEX && format != GL_STENCIL_INDEX && format != GL_DEPTH_COMPONENT &&
         format != GL_DEPTH_STENCIL;
}
inline bool depthStencilExtension() {
  return extensionOn(kExt_GL_EXT_packed_depth_stencil) || extensionOn(kExt_GL_ARB_depth_buffer_float);
}

// Records the error and returns false, so a check can leave with a single return statement.
inline bool fail(GlContext* gc, uint32_t error) {
  gcSetContextError(gc, error);
  return false;
}

inline bool drawableReady(const DrawableDevice* d) { return d && d->initialised; }
// Widening the first factor makes the product 64-bit, so large surfaces cannot overflow it. A
// missing drawable counts as area 0, which callers treat as nothing to do.
inline int64_t drawableArea(const DrawableDevice* d) {
  return d ? int64_t{d->lastWidth} * d->lastHeight : 0;
}

// The type rule; forRead: the read-side differences (a bad format with
// GL_BITMAP is GL_INVALID_OPERATION, with the packed-float type
// GL_INVALID_ENUM).
bool checkType(GlContext* gc, GLenum format, GLenum type, bool forRead) {
  // Assumes the caller has already vetted the format by itself; this only judges whether the type
  // goes with it. An unknown type is GL_INVALID_ENUM, while a known packed type with the wrong
  // format is mostly GL_INVALID_OPERATION.
  switch (type) {
    case GL_BITMAP:
      if (format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX) return true;
      return fail(gc, forRead ? GL_INVALID_OPERATION : GL_INVALID_ENUM);
    case GL_BYTE: case GL_UNSIGNED_BYTE: case GL_SHORT: case GL_UNSIGNED_SHORT: case GL_INT: case GL_UNSIGNED_INT:
      return true;
    case GL_FLOAT:
      return isIntegerFormat(format) ? fail(gc, GL_INVALID_ENUM) : true;
    case GL_HALF_FLOAT:
      return extensionOn(kExt_GL_ARB_half_float_pixel) ? true : fail(gc, GL_INVALID_ENUM);
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV: case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV:
      return format == GL_RGB || format == GL_BGR ? true : fail(gc, GL_INVALID_OPERATION);
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2: case GL_UNSIGNED_INT_2_10_10_10_REV:
      return format == GL_RGBA || format == GL_ABGR_EXT || format == GL_BGRA ? true
                                                                              : fail(gc, GL_INVALID_OPERATION);
    case GL_UNSIGNED_INT_10F_11F_11F_REV:
      if (!extensionOn(kExt_GL_EXT_packed_float)) return fail(gc, GL_INVALID_ENUM);
      return format == GL_RGB ? true : fail(gc, forRead ? GL_INVALID_ENUM : GL_INVALID_OPERATION);
    case GL_UNSIGNED_INT_5_9_9_9_REV:
      // A missing extension and a wrong format share one error here, unlike the packed-float case
      // above.
      return extensionOn(kExt_GL_EXT_texture_shared_exponent) && format == GL_RGB ? true
                                                                                   : fail(gc, GL_INVALID_ENUM);
    case GL_UNSIGNED_INT_24_8: case GL_FLOAT_32_UNSIGNED_INT_24_8_REV:
      // Only the mismatch in one direction is caught here. GL_DEPTH_STENCIL with some other type
      // is refused by the callers before they get this far.
      return format == GL_DEPTH_STENCIL ? true : fail(gc, GL_INVALID_OPERATION);
    default:
      return fail(gc, GL_INVALID_ENUM);
  }
}

// A bound read framebuffer that can be read: GL_INVALID_FRAMEBUFFER_OPERATION
// otherwise. *integer: its read buffer has an integer format.
bool readFramebufferUsable(GlContext* gc, bool* integer) {
  // The framebuffer's error word is fetched before the back end is asked, and either one can
  // refuse. copyDispatch is optional; without it the error word alone decides.
  void* framebuffer = gcNameTableLookup(gc->names[kNamesFramebuffers], gc->readFramebufferName);
  uint32_t errorWord = 0;
  gcReadFramebufferBufferInfo(gc, &errorWord, integer);
  if ((gc->hw.copyDispatch && !gc->hw.copyDispatch(gc, framebuffer)) || errorWord != 0)
    return fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
  return true;
}

// Nothing to write: depth with the depth mask off, stencil (and
// depth-stencil with the depth mask off) with a zero front stencil mask.
bool nothingToWrite(const GlContext* gc, GLenum format) {
  const bool stencilOff = gc->fragment.stencilFront.writeMask == 0;
  if (format == GL_DEPTH_COMPONENT) return !gc->depthWriteMask;
  if (format == GL_STENCIL_INDEX) return stencilOff;
  if (format == GL_DEPTH_STENCIL) return !gc->depthWriteMask && stencilOff;
  return false;
}

// Deferred work goes first, then any current values still waiting in the batch. Most operations
// run this before their early exits, and commonPreparation runs it again for those that get that
// far.
void flushAndCommit(GlContext* gc) {
  gcFlushDeferred(gc);
  if (gc->batch.pendingStateFlags != 0) vcApplyPendingCurrentValues(gc);
}

// The preparation every operation shares after its checks; false when there
// is no drawable to render to.
bool commonPreparation(GlContext* gc) {
  flushAndCommit(gc);
  gcValidateFramebuffer(gc);
  gcApplyPendingChanges(gc);
  // Called without a null test, unlike copyDispatch, so each back end has to supply it.
  gc->hw.copyTexNotify(gc);
  if (gc->dirty.gl.words[0] != 0) gcValidateState(gc);
  // The flag is read last, after the validation steps have run. A false result records no error
  // here, and callers simply return before opening the back end's bracket.
  return (gc->flags & kFlagNoDrawable) == 0;
}

void clearTransfer(GlContext* gc) {
  PixelTransfer& t = gc->pixel.transferDescriptor;
  // The clear has to come first, since it would wipe the defaults set below. Zoom starts at 1,
  // meaning no scaling.
  pxClearTransfer(&t);
  t.zoomX = t.zoomY = 1.0f;
  t.clampAllowed = 1;
  t.applyTransfer = 1;
  t.targetBlockRows = 1;
}

// The active set is told by address: deviceProcs points either at the back end's own table or at
// the software hooks.
inline bool hardwareActive(const GlContext* gc) { return gc->deviceProcs == &gc->hw.device; }

// This changes the context and not just the current call: deviceProcs stays on the software set
// until something assigns it again. Callers therefore note hardwareActive beforehand when they
// need the earlier answer.
void useSoftware(GlContext* gc) { gc->deviceProcs = &gc->swHooks; }

void markFrontBufferRead(GlContext* gc) {
  if (gc->fragment.effectiveReadBuffer == GL_FRONT_LEFT) gc->flags |= kFlagFrontBufferRead;
}

// A bitmap in a bound pixel-unpack buffer: false when the buffer is mapped,
// or the bytes the unpack state gives from the offset on run past its end.
bool unpackBitmapFits(GlContext* gc, GLsizei width, GLsizei height, const GLubyte* bitmap) {
  // With an unpack buffer bound, the bitmap pointer is a byte offset into that buffer, not an
  // address. Without one there is nothing to measure.
  if (gc->pixel.store.unpackBufferBinding == 0) return true;
  const auto* b = static_cast<const BufferObject*>(
      gcNameTableLookup(gc->names[kNamesBuffers], gc->pixel.store.unpackBufferBinding));
  // A bound name without an object passes here; imBitmap looks the name up again and stops there.
  if (!b) return true;
  // The mapped test precedes the empty-size test, so even a 0 by 0 bitmap from a mapped buffer is
  // refused.
  if (b->mapped) return false;
  // An empty bitmap reads no bytes, and with height 0 the extent formula below would subtract a
  // row.
  if (width == 0 || height == 0) return true;
  const PixelStoreRecord& s = gc->pixel.store.unpack;
  // Row length 0 means rows are as wide as the bitmap. Values outside the useful range fall back
  // to neutral ones, so the sums below never go negative.
  const int64_t rowLength = s.rowLength > 0 ? s.rowLength : width;
  const int64_t alignment = s.alignment > 0 ? s.alignment : 1;
  const int64_t skipPixels = s.skipPixels > 0 ? s.skipPixels : 0, skipRows = s.skipRows > 0 ? s.skipRows : 0;
  // Rows are one bit per pixel, rounded up to whole bytes and then to the alignment: a width of 10
  // needs 2 bytes, which alignment 4 turns into a stride of 4.
  int64_t stride = (rowLength + 7) / 8;
  if (stride % alignment) stride += alignment - stride % alignment;
  // The last row counts only the bytes it uses, not a full stride. For 10 by 3 pixels, stride 4
  // and skipPixels 12 the extent is 0 + 1 + 8 + (4 + 10 + 7) / 8 = 11 bytes.
  const int64_t extent = skipRows * stride + skipPixels / 8 + int64_t{height - 1} * stride +
                         (skipPixels % 8 + int64_t{width} + 7) / 8;
  const auto offset = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(bitmap));
  const auto size = static_cast<uint64_t>(b->size > 0 ? b->size : 0);
  // The offset is compared first so that size - offset cannot wrap: with size 10 and offset 12 the
  // subtraction would give a huge unsigned value and let the bitmap pass.
  return offset <= size && static_cast<uint64_t>(extent) <= size - offset;
}

}  // namespace

bool gcCheckPixelFormatType(GlContext* gc, GLenum format, GLenum type) {
  // This precedes the test for known formats, so in a colour-index context an unknown format gives
  // GL_INVALID_OPERATION, not GL_INVALID_ENUM.
  if (!gc->visual.rgbaMode && isColorFormat(format) && format != GL_COLOR_INDEX)
    return fail(gc, GL_INVALID_OPERATION);
  // The run from GL_COLOR_INDEX to GL_LUMINANCE_ALPHA also holds stencil index and depth
  // component. These formats need no extension, hence the empty branch.
  if ((format >= GL_COLOR_INDEX && format <= GL_LUMINANCE_ALPHA) || format == GL_BGR || format == GL_BGRA ||
      format == GL_RG) {
  } else if (format == GL_ABGR_EXT) {
    if (!extensionOn(kExt_GL_EXT_abgr)) return fail(gc, GL_INVALID_ENUM);
  } else if (isIntegerFormat(format)) {
    if (!extensionOn(kExt_GL_EXT_texture_integer)) return fail(gc, GL_INVALID_ENUM);
  } else if (format == GL_DEPTH_STENCIL) {
    if (!depthStencilExtension()) return fail(gc, GL_INVALID_OPERATION);
    // Depth-stencil data exists only in the two packed types, so any other type stops here and
    // checkType never sees the pair.
    if (type != GL_UNSIGNED_INT_24_8 && type != GL_FLOAT_32_UNSIGNED_INT_24_8_REV) return fail(gc, GL_INVALID_ENUM);
  } else {
    return fail(gc, GL_INVALID_ENUM);
  }
  // The false picks the write-side errors; gcCheckReadPixelsArgs calls checkType itself with true.
  return checkType(gc, format, type, false);
}

// The order of the tests decides which error the application sees when several apply: drawable,
// then size, then missing stencil or depth bits, then format and type. On false the caller must
// stop; the error is already recorded.
bool gcCheckDrawPixelsArgs(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type) {
  if (gc->drawFramebufferName == 0 && !drawableReady(gc->drawDevice))
    return fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
  if (width < 0 || height < 0) return fail(gc, GL_INVALID_VALUE);
  const Visual& v = gc->visual;
  if ((format == GL_STENCIL_INDEX && v.stencilBits == 0) || (format == GL_DEPTH_COMPONENT && v.depthBits == 0) ||
      (format == GL_DEPTH_STENCIL && (v.depthBits == 0 || v.stencilBits == 0)))
    return fail(gc, GL_INVALID_OPERATION);
  if (!gcCheckPixelFormatType(gc, format, type)) return false;
  // The window's colour buffers never hold integers.
  if (gc->drawFramebufferName == 0 && isIntegerFormat(format)) return fail(gc, GL_INVALID_OPERATION);
  return true;
}

bool gcCheckReadPixelsArgs(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                           GLenum type) {
  // False does not always mean an error was recorded: a rectangle with nothing to read also ends
  // here, silently, and imReadPixels returns in both cases.
  const bool framebuffer = gc->readFramebufferName != 0;
  bool integerReadBuffer = false;
  if (framebuffer) {
    if (!readFramebufferUsable(gc, &integerReadBuffer)) return false;
    if (integerReadBuffer && !isIntegerFormat(format)) return fail(gc, GL_INVALID_OPERATION);
  } else if (!drawableReady(gc->readDevice)) {
    return fail(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
  }
  if (width < 0 || height < 0) return fail(gc, GL_INVALID_VALUE);
  // Nothing to read at or past the read buffer's width or height: the
  // framebuffer object's size when one is bound for reading, else the
  // window's.
  const DrawableDevice* read = gc->readDevice;
  const FramebufferObject* object = framebuffer ? gc->framebuffers.read : nullptr;
  // Guards the size lookup below, which needs either the framebuffer object or the window's
  // device.
  if (!object && !read) return false;
  const int32_t readWidth = object ? object->width : read->lastWidth;
  const int32_t readHeight = object ? object->height : read->lastHeight;
  // Only the start is tested against the size. A rectangle that begins inside and runs past the
  // edge goes on: x = 90, width 20 on a buffer 100 wide is accepted, x = 100 is not. The format
  // and type are judged only for rectangles that pass.
  if (width == 0 || height == 0 || x >= readWidth || y >= readHeight) return false;
  const Visual& v = gc->visual;
  if (format == GL_COLOR_INDEX) return fail(gc, GL_INVALID_OPERATION);
  if (format == GL_STENCIL_INDEX) {
    if (v.stencilBits == 0) return fail(gc, GL_INVALID_OPERATION);
  } else if (format == GL_DEPTH_COMPONENT) {
    if (v.depthBits == 0) return fail(gc, GL_INVALID_OPERATION);
  } else if ((format >= GL_RED && format <= GL_LUMINANCE_ALPHA) || format == GL_ABGR_EXT || format == GL_BGR ||
             format == GL_BGRA || format == GL_RG) {
  } else if (isIntegerFormat(format)) {
    // An integer format with GL_FLOAT fails here, before the buffer test, with the same error
    // checkType would give.
    if (!extensionOn(kExt_GL_EXT_texture_integer) || type == GL_FLOAT) return fail(gc, GL_INVALID_ENUM);
    // The window's colour buffers never hold integers.
    if (!framebuffer || !integerReadBuffer) return fail(gc, GL_INVALID_OPERATION);
  } else if (format == GL_DEPTH_STENCIL) {
    if (v.depthBits == 0 || v.stencilBits == 0) return fail(gc, GL_INVALID_OPERATION);
    if (!depthStencilExtension()) return fail(gc, GL_INVALID_ENUM);
    if (type != GL_UNSIGNED_INT_24_8 && type != GL_FLOAT_32_UNSIGNED_INT_24_8_REV) return fail(gc, GL_INVALID_ENUM);
  } else {
    return fail(gc, GL_INVALID_ENUM);
  }
  return checkType(gc, format, type, true);
}

// Inverse of the viewport transform for x, scaled by w to give a clip coordinate. With viewport x
// 0, width 800 and w 1, window x 600 gives (600 - 400) * 1 / 400 = 0.5. The viewport width must
// not be 0.
float gcWindowToClipX(const GlContext* gc, float w, float xw) {
  const float half = static_cast<float>(gc->viewport.width) / 2.0f;
  return (xw - (static_cast<float>(gc->viewport.x) + half)) * w / half;
}

// Same mapping as gcWindowToClipX along the viewport's height; y is not flipped here.
float gcWindowToClipY(const GlContext* gc, float w, float yw) {
  const float half = static_cast<float>(gc->viewport.height) / 2.0f;
  return (yw - (static_cast<float>(gc->viewport.y) + half)) * w / half;
}

namespace {

// A pixel-buffer image the hardware cannot move straight between the
// buffer and the surface goes through a staging copy of the buffer's range:
// the client-memory road reads or writes the copy, and a pack range is
// written back. A range past the buffer's end is GL_INVALID_OPERATION
// before anything is read or written.
void drawPixelsThroughStaging(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                              const void* pixels) {
  // Callers must have ended their pixel-operation bracket first, since the nested imDrawPixels
  // goes through all its checks and opens a bracket of its own.
  PixelBufferRange range;
  if (!gcOpenPixelBufferRange(gc, false, pixels, gcPixelImageExtent(gc, false, width, height, 1, format, type),
                              &range))
    return;
  const uint32_t binding = gc->pixel.store.unpackBufferBinding;
  // With the binding at 0 the nested call takes range.data as a client address. Left bound, it
  // would be read as a buffer offset and the call could come back here again. The binding is
  // restored afterwards for the application.
  gc->pixel.store.unpackBufferBinding = 0;
  // The range is closed even when it holds no data and nothing is drawn.
  if (range.data) imDrawPixels(width, height, format, type, range.data);
  gc->pixel.store.unpackBufferBinding = binding;
  gcClosePixelBufferRange(gc, &range);
}

void readPixelsThroughStaging(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format,
                              GLenum type, void* pixels) {
  PixelBufferRange range;
  if (!gcOpenPixelBufferRange(gc, true, pixels, gcPixelImageExtent(gc, true, width, height, 1, format, type), &range))
    return;
  const uint32_t binding = gc->pixel.store.packBufferBinding;
  // Clearing the pack binding makes the nested read write into the staging copy as client memory
  // and keeps it from entering this function again. As for drawing, the caller's bracket must
  // already be closed.
  gc->pixel.store.packBufferBinding = 0;
  if (range.data) imReadPixels(x, y, width, height, format, type, range.data);
  gc->pixel.store.packBufferBinding = binding;
  gcClosePixelBufferRange(gc, &range);
}

}  // namespace

// After the checks the image takes one of four roads: a textured rectangle, the hardware
// procedure, a staging copy of the unpack buffer, or the software procedure. Each exit after
// beginPixelOp has to pass through endPixelOp first.
void imDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (!gcCheckDrawPixelsArgs(gc, width, height, format, type)) return;
  // No image to read: a null pointer without an unpack buffer draws nothing.
  if (!pixels && gc->pixel.store.unpackBufferBinding == 0) return;
  // An invalid raster position or an empty window is no error; the call just draws nothing.
  if (!gc->rasterPos.valid || drawableArea(gc->drawDevice) == 0) return;
  flushAndCommit(gc);
  if (nothingToWrite(gc, format)) return;
  const bool unpackBuffer = gc->pixel.store.unpackBufferBinding != 0;
  // The texture road takes only true colour images from client memory in render mode. When it
  // returns false the image has not been handled and the normal road below goes on.
  if (gc->limits.drawPixelsViaTexture && isColorFormat(format) && format != GL_COLOR_INDEX &&
      gc->renderMode == GL_RENDER && !unpackBuffer &&
      gcDrawPixelsViaTexture(gc, 0, 0, width, height, format, type, pixels, true))
    return;
  if (!commonPreparation(gc)) return;
  clearTransfer(gc);
  gc->hw.beginPixelOp(gc, kPixelOpDraw, format, width, height);
  // Noted before any fall-back, because useSoftware changes what hardwareActive would answer.
  const bool hardware = hardwareActive(gc);
  if (hardware && !unpackBuffer) {
    PixelTransfer* t = &gc->pixel.transferDescriptor;
    // For drawing, the pixel path converts the client image before the device procedure runs;
    // imReadPixels does its conversion afterwards. An unpack-buffer image skips this, as pixels is
    // then an offset.
    swSetupDrawPixelsTransfer(gc, t, width, height, format, type, pixels);
    pxComputeSourceAddressing(t);
    pxComputeTargetAddressing(t);
    pxDrawPixels(2, t, gc);
  }
  // The software road reads client memory only: an unpack-buffer image it
  // would be given goes through a staging copy instead.
  if (unpackBuffer && !hardware) {
    gc->hw.endPixelOp(gc, kPixelOpDraw);
    return drawPixelsThroughStaging(gc, width, height, format, type, pixels);
  }
  // A hardware refusal is retried once. A buffer image goes to staging, where the nested call may
  // still use the hardware, now from client memory; a client image goes to the software set inside
  // the same bracket. A software failure is not retried.
  if (!gc->deviceProcs->drawPixels(gc, width, height, format, type, pixels) && hardware) {
    if (unpackBuffer) {
      gc->hw.endPixelOp(gc, kPixelOpDraw);
      return drawPixelsThroughStaging(gc, width, height, format, type, pixels);
    }
    useSoftware(gc);
    gc->deviceProcs->drawPixels(gc, width, height, format, type, pixels);
  }
  gc->hw.endPixelOp(gc, kPixelOpDraw);
}

void imReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, void* pixels) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (!gcCheckReadPixelsArgs(gc, x, y, width, height, format, type)) return;
  // Nowhere to write: a null pointer without a pack buffer reads nothing.
  if (!pixels && gc->pixel.store.packBufferBinding == 0) return;
  if (drawableArea(gc->readDevice) == 0) return;
  flushAndCommit(gc);
  // With vertices cached, the cache is reset and a new batch started before reading. The status
  // flags are saved across the reset and put back before vcStartBatch, so the bits gathered so far
  // are not lost.
  if (gc->batch.firstCacheBlock) {
    const uint32_t accumulated = gc->batch.statusFlags;
    gcResetVertexCache(gc);
    gc->batch.statusFlags = accumulated;
    vcStartBatch(gc, gc->batch.vertexCacheOn);
  }
  // Set before the preparation, so the flag stays on even when that finds no drawable and the read
  // ends early.
  markFrontBufferRead(gc);
  if (!commonPreparation(gc)) return;
  clearTransfer(gc);
  gc->hw.beginPixelOp(gc, kPixelOpRead, format, width, height);
  const bool hardware = hardwareActive(gc);
  const bool packBuffer = gc->pixel.store.packBufferBinding != 0;
  // The software read writes client memory only, so a pack-buffer target is staged without trying
  // the procedure first.
  if (packBuffer && !hardware) {
    gc->hw.endPixelOp(gc, kPixelOpRead);
    return readPixelsThroughStaging(gc, x, y, width, height, format, type, pixels);
  }
  const bool done = gc->deviceProcs->readPixels(gc, x, y, width, height, format, type, pixels);
  // The hardware may also decline a pack-buffer read; the same staging road then serves it, after
  // the bracket is closed.
  if (hardware && !done && packBuffer) {
    gc->hw.endPixelOp(gc, kPixelOpRead);
    return readPixelsThroughStaging(gc, x, y, width, height, format, type, pixels);
  }
  // The software read puts the final pixels in the application's memory itself, so the conversion
  // in the other branch must not run after it. A hardware read into a pack buffer that succeeded
  // needs neither.
  if (hardware && !done) {
    useSoftware(gc);
    gc->deviceProcs->readPixels(gc, x, y, width, height, format, type, pixels);
  } else if (hardware && gc->pixel.store.packBufferBinding == 0) {
    // The hardware read hands over an image of the part of the rectangle
    // on the surface (none when nothing of it is); the pixel path converts
    // it into the application's memory.
    PixelTransfer* t = &gc->pixel.transferDescriptor;
    if (t->srcSurface && swSetupReadPixelsTransfer(gc, t, x, y, width, height, format, type, pixels)) {
      pxComputeSourceAddressing(t);
      pxComputeTargetAddressing(t);
      pxReadPixels(2, t, gc);
    }
  }
  gc->hw.endPixelOp(gc, kPixelOpRead);
}

void imCopyPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum type) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (gc->readFramebufferName != 0) {
    bool integerReadBuffer = false;
    if (!readFramebufferUsable(gc, &integerReadBuffer)) return;
    if (integerReadBuffer) return;
  } else if (!drawableReady(gc->drawDevice)) {
    return gcSetContextError(gc, GL_INVALID_FRAMEBUFFER_OPERATION);
  }
  if (width < 0 || height < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  const Visual& v = gc->visual;
  // The application names a buffer, not a format; the switch turns it into the pixel format used
  // by the mask test, the texture road and the device procedure. GL_COLOR depends on whether the
  // visual is RGBA or colour-index.
  GLenum format;
  switch (type) {
    case GL_COLOR: format = v.rgbaMode ? GL_RGBA : GL_COLOR_INDEX; break;
    case GL_DEPTH:
      if (v.depthBits == 0) return gcSetContextError(gc, GL_INVALID_OPERATION);
      format = GL_DEPTH_COMPONENT;
      break;
    case GL_STENCIL:
      if (v.stencilBits == 0) return gcSetContextError(gc, GL_INVALID_OPERATION);
      format = GL_STENCIL_INDEX;
      break;
    case GL_DEPTH_STENCIL:
      if (v.depthBits == 0 || v.stencilBits == 0) return gcSetContextError(gc, GL_INVALID_OPERATION);
      format = GL_DEPTH_STENCIL;
      break;
    default:
      return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  // The copy lands at the raster position, so that must be valid, and both the source and the
  // target need an area.
  if (!gc->rasterPos.valid || drawableArea(gc->drawDevice) == 0 || drawableArea(gc->readDevice) == 0) return;
  flushAndCommit(gc);
  if (nothingToWrite(gc, format)) return;
  markFrontBufferRead(gc);
  // The same road as in imDrawPixels, but with a source position in place of an image: pixels is
  // null and the last argument false.
  if (gc->limits.copyPixelsViaTexture && isColorFormat(format) && format != GL_COLOR_INDEX &&
      gc->renderMode == GL_RENDER &&
      gcDrawPixelsViaTexture(gc, x, y, width, height, format, GL_UNSIGNED_BYTE, nullptr, false))
    return;
  if (!commonPreparation(gc)) return;
  gc->hw.beginPixelOp(gc, kPixelOpCopy, format, width, height);
  // hardwareActive is asked only after a failed copy, so a copy the software set has already
  // declined is not repeated.
  if (!gc->deviceProcs->copyPixels(gc, x, y, width, height, format) && hardwareActive(gc)) {
    useSoftware(gc);
    gc->deviceProcs->copyPixels(gc, x, y, width, height, format);
  }
  gc->hw.endPixelOp(gc, kPixelOpCopy);
}

void imBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
              const GLubyte* bitmap) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (width < 0 || height < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
  // The buffer range is checked before the raster position, so a bad range is reported even when
  // nothing would be drawn.
  if (!unpackBitmapFits(gc, width, height, bitmap)) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // A null bitmap without an unpack buffer draws nothing; the raster
  // position still moves.
  if (!bitmap && gc->pixel.store.unpackBufferBinding == 0) width = height = 0;
  const DrawableDevice* draw = gc->drawDevice;
  // Leaving here, or when the preparation fails, also leaves the raster position where it was.
  if (!gc->rasterPos.valid || !draw || draw->lastWidth == 0 || draw->lastHeight == 0) return;
  if (!commonPreparation(gc)) return;
  gc->hw.beginPixelOp(gc, kPixelOpBitmap, GL_RGBA, 0, 0);
  void* buffer = nullptr;
  if (gc->pixel.store.unpackBufferBinding != 0) {
    buffer = gcNameTableLookup(gc->names[kNamesBuffers], gc->pixel.store.unpackBufferBinding);
    // A bound name without an object draws nothing, but the bracket just opened still has to be
    // closed.
    if (!buffer) return gc->hw.endPixelOp(gc, kPixelOpBitmap);
  }
  // The result is not used and there is no software retry here, unlike the pixel rectangles.
  gc->deviceProcs->bitmap(gc, width, height, xorig, yorig, xmove, ymove, bitmap, buffer);
  gc->hw.endPixelOp(gc, kPixelOpBitmap);
  // The position moves only after drawing, so the bitmap itself is placed at the old one and the
  // next starts from the new one.
  gc->rasterPos.windowPosition[0] += xmove;
  // In an inverted window y grows downwards, so an upward move is subtracted: from y = 100, ymove
  // 12 leads to 88 there, and to 112 in a framebuffer object or an upright window.
  if (gc->drawFramebufferName != 0 || !draw->yInverted)
    gc->rasterPos.windowPosition[1] += ymove;
  else
    gc->rasterPos.windowPosition[1] -= ymove;
}

void imAccum(GLenum op, GLfloat value) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  if (gc->visual.accumBits == 0) return gcSetContextError(gc, GL_INVALID_OPERATION);
  // The five operations have consecutive values from GL_ACCUM (0x0100) to GL_ADD (0x0104), so a
  // range test covers them.
  if (op < GL_ACCUM || op > GL_ADD) return gcSetContextError(gc, GL_INVALID_ENUM);
  // The steps of commonPreparation in the same order, but without its test of kFlagNoDrawable. A
  // step added there may be needed here too.
  flushAndCommit(gc);
  gcValidateFramebuffer(gc);
  gcApplyPendingChanges(gc);
  gc->hw.copyTexNotify(gc);
  if (gc->dirty.gl.words[0] != 0) gcValidateState(gc);
  // In selection and feedback mode the state is still brought up to date, but the accumulation
  // buffer is left alone.
  if (gc->renderMode == GL_RENDER) gc->hw.accum(gc, op, value);
}

}  // namespace zticd
