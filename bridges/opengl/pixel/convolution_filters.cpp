// The convolution filters: their argument checks, loads of 1D, 2D and
// separable filters through the memory-to-memory transfer (with the filter
// scale and bias), the copies the back end fills, the reads and the
// parameter calls.
#include <GL/gl.h>
#include <GL/glext.h>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/pixel_buffer_ranges.h"
#include "pixel/imaging.h"
#include "pixel/memory_transfer.h"

namespace zticd {

namespace {

// One imaging dirty bit per filter, indexed by filterIndex. A store or copy raises its bit only
// after the filter has been described and the back end called, so a load that fails for lack of
// memory raises none.
constexpr uint32_t kDirtyFilter[3] = {0x100, 0x200, 0x400};

// The implementation limits: maximum width and height of each filter (the
// height of a 1D filter is answered as 0).
struct FilterLimits {
  int32_t width, height;
};
// Indexed by filterIndex. The 0 height of the 1D entry serves only the query:
// pxValidateConvolutionArgs skips the height test for index 0, since the 1D calls pass a height of
// 1, which would exceed it.
constexpr FilterLimits kLimits[3] = {{3, 0}, {3, 3}, {65535, 65535}};

// The result indexes kLimits, kDirtyFilter and gc->pixel.filters alike, so the three must keep the
// same order. Callers have to test for -1 before indexing.
int filterIndex(uint32_t target) {
  switch (target) {
    case GL_CONVOLUTION_1D: return 0;
    case GL_CONVOLUTION_2D: return 1;
    case GL_SEPARABLE_2D: return 2;
    default: return -1;
  }
}

// These are the same four modes that modeIndex accepts in convolution_stage.cpp. A mode added here
// alone would be stored, but pxAddConvolutionStages would then leave the filter out of the
// pipeline.
inline bool isBorderMode(uint32_t mode) {
  return mode == GL_REDUCE || mode == GL_IGNORE_BORDER_HP || mode == GL_CONSTANT_BORDER ||
         mode == GL_REPLICATE_BORDER;
}


// Hands out the context's one transfer descriptor, wiped and with unit zoom. Each call resets the
// same object, so a pointer from an earlier call must not be in use any more; load and readEntries
// each finish their transfer before returning.
PixelTransfer* scratchTransfer(GlContext* gc) {
  PixelTransfer* t = &gc->pixel.transferDescriptor;
  pxClearTransfer(t);
  t->zoomX = t->zoomY = 1.0f;
  return t;
}

// Describes the filter and gives it storage of width x height x 16 bytes;
// false (GL_OUT_OF_MEMORY, the description kept) when none can be had.
bool describe(GlContext* gc, ConvolutionFilterRecord* f, uint32_t internalFormat, int32_t width, int32_t height) {
  // The description is written before storage is sought, so after a failure the record holds the
  // new size and formats with a null image. load, readEntries and pxAddConvolutionStages all test
  // the image for that reason.
  f->width = width;
  f->height = height;
  // A format without a base gives 0 here, so the GL entry points reject such formats before they
  // get this far.
  f->format = f->readFormat = pxConvolutionBaseFormat(internalFormat);
  f->internalFormat = internalFormat;
  f->storageType = GL_FLOAT;
  // The old entries go before the new block is requested, so a failed load does not bring the
  // previous filter back. The pointer is stale only until the assignment below, which happens on
  // every path.
  if (f->image) gc->services.free(gc, f->image);
  uint32_t bytes = pxFilterStorageBytes(width, height);
  // A separable filter keeps width + height entries: more than width x
  // height when either is 1.
  if (f->target == GL_SEPARABLE_2D && bytes != 0 && static_cast<int64_t>(width) + height > int64_t{width} * height)
    bytes = pxFilterStorageBytes(width + height, 1);
  f->image = bytes ? gc->services.alloc(gc, bytes) : nullptr;
  // A filter with a zero width or height is legal and may have no storage, so a null image is an
  // error only when the area is positive.
  const bool needed = static_cast<int64_t>(width) * height > 0;
  if (needed && !f->image) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

// Loads a client image of width x height entries at entry first of the
// storage, then applies the filter scale and bias to them.
void load(GlContext* gc, ConvolutionFilterRecord* f, int32_t first, int32_t width, int32_t height, uint32_t format,
          uint32_t type, const void* data) {
  if (!f->image || width <= 0 || height <= 0) return;
  // The offset counts entries, not floats. With an RGB filter of width 5, the column filter starts
  // at entry 5, which is float 15. The separable kernel finds its column weights by the same rule,
  // (w + k) x components.
  float* entries = static_cast<float*>(f->image) + static_cast<ptrdiff_t>(first) * pxBaseComponents(f->format);
  PixelTransfer* t = scratchTransfer(gc);
  pxSetSourceClientImage(t, gc, width, height, static_cast<int32_t>(format), static_cast<int32_t>(type), data);
  pxSetTargetMemory(t, static_cast<int32_t>(f->format), static_cast<int32_t>(f->storageType), entries);
  // Weights may lie outside 0 to 1, such as the negative ones of an edge filter, so the transfer
  // is told not to clamp them.
  t->clampAllowed = 0;
  pxTransferImage(t, gc, 0);
  // Scale and bias are baked into the stored entries here, after conversion to the base format.
  // The product fits an int because a load is at most 3 x 3 or 65535 x 1.
  pxApplyScaleBiasOnLoad(entries, width * height, f->format, f->scale, f->bias, false);
}

// Reads width x height entries from entry first into memory.
void readEntries(GlContext* gc, const ConvolutionFilterRecord* f, int32_t first, int32_t width, int32_t height,
                 uint32_t format, uint32_t type, void* pixels) {
  // An empty filter, one whose storage could not be had, or a null destination writes nothing and
  // raises no error here.
  if (!f->image || width <= 0 || height <= 0 || !pixels) return;
  const float* entries =
      static_cast<const float*>(f->image) + static_cast<ptrdiff_t>(first) * pxBaseComponents(f->readFormat);
  // The reverse of load: the stored floats are the source and the client image the target. Scale
  // and bias are not undone, so a read returns the weights as they are used.
  PixelTransfer* t = scratchTransfer(gc);
  pxSetSourceMemory(t, width, height, static_cast<int32_t>(f->readFormat), static_cast<int32_t>(f->storageType),
                    entries);
  pxSetTargetClientImage(t, gc, static_cast<int32_t>(format), static_cast<int32_t>(type), pixels);
  t->clampAllowed = 0;
  pxTransferImage(t, gc, 0);
}

// The client image of a width x height filter: client memory, or the range
// of the bound pixel buffer (pack for a read) at the offset `image` gives;
// false when refused.
bool openFilterImage(GlContext* gc, bool pack, int32_t width, int32_t height, uint32_t format, uint32_t type,
                     const void* image, PixelBufferRange* range) {
  return gcOpenPixelBufferRange(gc, pack, image, gcPixelImageExtent(gc, pack, width, height, 1, format, type), range);
}

// The filters' type check: the histogram's, except that a packed-float
// image in a format other than GL_RGB is the wrong operation (with the
// extension off the type is unknown).
uint32_t readFormatAndType(uint32_t format, uint32_t type) {
  // Returns 0 when the pair is acceptable, otherwise the GL error to raise. The format is judged
  // first, so when both are bad the format's error wins.
  if (const uint32_t e = pxCheckImagingFormat(format)) return e;
  if (type == GL_UNSIGNED_INT_10F_11F_11F_REV) return pxCheckColorTableType(format, type);
  return pxCheckImagingType(format, type);
}

// Shared by the four parameter entry points; asFloat says whether params points to GLfloat or
// GLint. Scale, bias and border colour read four values, so only the vector calls may reach those
// cases with them.
void setParameter(GLenum target, GLenum pname, const void* params, bool asFloat) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  const int i = filterIndex(target);
  if (i < 0) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Deferred work is flushed before the record changes. This comes ahead of the pname switch, so a
  // call with an unknown pname flushes too.
  gcFlushDeferred(gc);
  ConvolutionFilterRecord& f = gc->pixel.filters[i];
  const GLfloat* fv = static_cast<const GLfloat*>(params);
  const GLint* iv = static_cast<const GLint*>(params);
  switch (pname) {
    case GL_CONVOLUTION_BORDER_MODE: {
      // Going through int64_t keeps a negative float defined, where a direct cast to uint32_t
      // would not be: -1.0 becomes 0xFFFFFFFF, matches no mode and ends as GL_INVALID_ENUM.
      const uint32_t mode = asFloat ? static_cast<uint32_t>(static_cast<int64_t>(fv[0])) : static_cast<uint32_t>(iv[0]);
      if (!isBorderMode(mode)) return gcSetContextError(gc, GL_INVALID_ENUM);
      f.borderMode = mode;
      return;
    }
    case GL_CONVOLUTION_FILTER_SCALE:
    case GL_CONVOLUTION_FILTER_BIAS: {
      // The new values affect later loads only. Entries already stored had the earlier scale and
      // bias applied when they were loaded.
      float* dest = pname == GL_CONVOLUTION_FILTER_SCALE ? f.scale : f.bias;
      // Integers are converted by value, so 2 becomes 2.0, unlike the border colour below, which
      // is normalised.
      for (int c = 0; c < 4; ++c) dest[c] = asFloat ? fv[c] : static_cast<float>(iv[c]);
      return;
    }
    case GL_CONVOLUTION_BORDER_COLOR:
      // Integer colours map the full GLint range onto -1 to 1: 2147483647 gives 4294967295 /
      // 4294967295 = 1.0, and -2147483648 gives -1.0. The sum is done in double because 2 x iv[c]
      // would overflow an int.
      for (int c = 0; c < 4; ++c)
        f.borderColor[c] = asFloat ? fv[c]
                                   : static_cast<float>((2.0 * iv[c] + 1.0) / 4294967295.0);
      return;
    default:
      return gcSetContextError(gc, GL_INVALID_ENUM);
  }
}

void getParameter(GLenum target, GLenum pname, void* params, bool asFloat) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  const int i = filterIndex(target);
  if (i < 0) return gcSetContextError(gc, GL_INVALID_ENUM);
  const ConvolutionFilterRecord& f = gc->pixel.filters[i];
  // Set only by the cases that answer with four values. While it stays null the answer is the
  // single number in value, so each case must set exactly one of the two.
  const float* four = nullptr;
  int64_t value;  // enums and limits unsigned, sizes signed
  switch (pname) {
    case GL_CONVOLUTION_BORDER_MODE: value = f.borderMode; break;
    case GL_CONVOLUTION_FILTER_SCALE: four = f.scale; break;
    case GL_CONVOLUTION_FILTER_BIAS: four = f.bias; break;
    case GL_CONVOLUTION_BORDER_COLOR: four = f.borderColor; break;
    case GL_CONVOLUTION_FORMAT: value = f.format; break;
    case GL_CONVOLUTION_WIDTH: value = f.width; break;
    case GL_CONVOLUTION_HEIGHT: value = f.height; break;
    case GL_MAX_CONVOLUTION_WIDTH: value = static_cast<uint32_t>(kLimits[i].width); break;
    case GL_MAX_CONVOLUTION_HEIGHT: value = static_cast<uint32_t>(kLimits[i].height); break;
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  if (four) {
    // Four elements are written for scale, bias and border colour, so the caller's array must have
    // room for them; the other queries write one.
    for (int c = 0; c < 4; ++c) {
      if (asFloat)
        static_cast<GLfloat*>(params)[c] = four[c];
      else
        static_cast<GLint*>(params)[c] = static_cast<GLint>(four[c]);
    }
    return;
  }
  if (asFloat)
    *static_cast<GLfloat*>(params) = static_cast<float>(value);
  else
    *static_cast<GLint*>(params) = static_cast<GLint>(value);
}

}  // namespace

// Returns 0 for a format that has no base, which callers treat as GL_INVALID_ENUM. The local is
// read only when the lookup succeeds.
uint32_t pxConvolutionBaseFormat(uint32_t internalFormat) {
  PxImagingFormat base;
  return pxImagingBaseFormat(internalFormat, false, &base) ? base.base : 0;
}

// Returns the error instead of raising it, 0 meaning valid. The order decides which error is
// reported: target, width, height, internal format, then client format and type.
uint32_t pxValidateConvolutionArgs(GlContext*, uint32_t target, int32_t width, int32_t height,
                                   uint32_t internalFormat, uint32_t format, uint32_t type) {
  const int i = filterIndex(target);
  if (i < 0) return GL_INVALID_ENUM;
  // Zero is accepted and makes an empty filter; for the 1D and 2D filters a width of 4 is already
  // GL_INVALID_VALUE.
  if (width < 0 || width > kLimits[i].width) return GL_INVALID_VALUE;
  if (i > 0 && (height < 0 || height > kLimits[i].height)) return GL_INVALID_VALUE;
  if (pxConvolutionBaseFormat(internalFormat) == 0) return GL_INVALID_ENUM;
  return readFormatAndType(format, type);
}

// Expects checked arguments and a data pointer that is already resolved, not a buffer offset.
// False means storage ran out; describe has then raised the error, and neither the back end nor
// the dirty bit is touched.
bool pxStoreConvolutionFilter1D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width,
                                uint32_t format, uint32_t type, const void* data) {
  ConvolutionFilterRecord* f = &gc->pixel.filters[0];
  // Height is recorded as 1, not 0, so that storage size, reads and the stage's height > 0 test
  // treat the filter as a single row.
  if (!describe(gc, f, internalFormat, width, 1)) return false;
  load(gc, f, 0, width, 1, format, type, data);
  gc->hw.convolutionFilter1D(gc, target, internalFormat, static_cast<uint32_t>(width), format, type, data);
  pxMarkImagingDirty(gc, kDirtyFilter[0]);
  return true;
}

bool pxStoreConvolutionFilter2D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width,
                                int32_t height, uint32_t format, uint32_t type, const void* data) {
  ConvolutionFilterRecord* f = &gc->pixel.filters[1];
  if (!describe(gc, f, internalFormat, width, height)) return false;
  // The converted copy is made first, for reads and the software convolution stages; the back end
  // then receives the client's own image with its format and type.
  load(gc, f, 0, width, height, format, type, data);
  gc->hw.convolutionFilter2D(gc, target, internalFormat, static_cast<uint32_t>(width), format, type, data);
  pxMarkImagingDirty(gc, kDirtyFilter[1]);
  return true;
}

bool pxStoreSeparableFilter2D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width,
                              int32_t height, uint32_t format, uint32_t type, const void* row, const void* column) {
  ConvolutionFilterRecord* f = &gc->pixel.filters[2];
  if (!describe(gc, f, internalFormat, width, height)) return false;
  // Row and column are loaded as two one-row images into one block, each getting the same scale
  // and bias. Since width marks where the column begins, describe must have run first with the
  // same sizes.
  load(gc, f, 0, width, 1, format, type, row);
  load(gc, f, width, height, 1, format, type, column);  // just past the row filter
  gc->hw.separableFilter2D(gc, target, internalFormat, static_cast<uint32_t>(width), format, type, row, column);
  pxMarkImagingDirty(gc, kDirtyFilter[2]);
  return true;
}

bool pxCopyConvolutionFilter1D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t x, int32_t y,
                               int32_t width) {
  // Gives the record its size, formats and storage without loading anything; filling the entries
  // is left to the back end call that follows.
  if (!describe(gc, &gc->pixel.filters[0], internalFormat, width, 1)) return false;
  // The casts keep the bits of a negative coordinate: x = -1 travels as 0xFFFFFFFF.
  gc->hw.copyConvolutionFilter(gc, target, internalFormat, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                               static_cast<uint32_t>(width));
  pxMarkImagingDirty(gc, kDirtyFilter[0]);
  return true;
}

bool pxCopyConvolutionFilter2D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t x, int32_t y,
                               int32_t width, int32_t height) {
  if (!describe(gc, &gc->pixel.filters[1], internalFormat, width, height)) return false;
  // Slot 106: the 2D copy.
  gc->hw.convolutionParameter(gc, target, internalFormat, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                              static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  pxMarkImagingDirty(gc, kDirtyFilter[1]);
  return true;
}

// Does not check format and type, which the caller must have done, and ignores an unknown target
// silently. The whole filter is read as one width x height image; imGetSeparableFilter does its
// own two-part read instead.
void pxReadConvolutionFilter(GlContext* gc, uint32_t target, uint32_t format, uint32_t type, void* pixels) {
  const int i = filterIndex(target);
  if (i < 0) return;
  const ConvolutionFilterRecord& f = gc->pixel.filters[i];
  PixelBufferRange range;
  // The range is sized from the stored filter, not from anything the caller passes, so the client
  // must know the current width and height.
  if (!openFilterImage(gc, true, f.width, f.height, format, type, pixels, &range)) return;
  readEntries(gc, &f, 0, f.width, f.height, format, type, range.data);
  gcClosePixelBufferRange(gc, &range);
}

// ---- the GL functions ----

void imConvolutionFilter1D(GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type,
                           const void* image) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  // The shared validator accepts all three filter targets, so each entry point first narrows the
  // target to its own.
  if (target != GL_CONVOLUTION_1D) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = pxValidateConvolutionArgs(gc, target, width, 1, internalformat, format, type))
    return gcSetContextError(gc, e);
  // Flushed only once the arguments are known to be good, and before the filter is replaced.
  gcFlushDeferred(gc);
  PixelBufferRange range;
  if (!openFilterImage(gc, false, width, 1, format, type, image, &range)) return;
  // The result is not needed: a failure has already raised its error, and the range has to be
  // closed either way.
  pxStoreConvolutionFilter1D(gc, target, internalformat, width, format, type, range.data);
  gcClosePixelBufferRange(gc, &range);
}

void imConvolutionFilter2D(GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, const void* image) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target != GL_CONVOLUTION_2D) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = pxValidateConvolutionArgs(gc, target, width, height, internalformat, format, type))
    return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  PixelBufferRange range;
  if (!openFilterImage(gc, false, width, height, format, type, image, &range)) return;
  pxStoreConvolutionFilter2D(gc, target, internalformat, width, height, format, type, range.data);
  gcClosePixelBufferRange(gc, &range);
}

void imSeparableFilter2D(GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, const void* row, const void* column) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target != GL_SEPARABLE_2D) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = pxValidateConvolutionArgs(gc, target, width, height, internalformat, format, type))
    return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  PixelBufferRange rowRange, columnRange;
  if (!openFilterImage(gc, false, width, 1, format, type, row, &rowRange)) return;
  // The column is described as height x 1, one row of entries like the row filter. If it is
  // refused, the row range is already open and must be closed here.
  if (!openFilterImage(gc, false, height, 1, format, type, column, &columnRange)) return gcClosePixelBufferRange(gc, &rowRange);
  pxStoreSeparableFilter2D(gc, target, internalformat, width, height, format, type, rowRange.data, columnRange.data);
  gcClosePixelBufferRange(gc, &columnRange);
  gcClosePixelBufferRange(gc, &rowRange);
}

void imCopyConvolutionFilter1D(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width) {
  GlContext* gc = pxImagingEnter();
  // An unsuitable read framebuffer ends the call before the arguments are looked at, and no error
  // is raised at this point.
  if (!gc || !pxReadFramebufferCopyable(gc)) return;
  if (target != GL_CONVOLUTION_1D) return gcSetContextError(gc, GL_INVALID_ENUM);
  // The same size and format checks, in the same order, as pxValidateConvolutionArgs, without the
  // client format and type that a copy does not have.
  if (width < 0 || width > kLimits[0].width) return gcSetContextError(gc, GL_INVALID_VALUE);
  if (pxConvolutionBaseFormat(internalformat) == 0) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  pxCopyConvolutionFilter1D(gc, target, internalformat, x, y, width);
}

void imCopyConvolutionFilter2D(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width,
                               GLsizei height) {
  GlContext* gc = pxImagingEnter();
  if (!gc || !pxReadFramebufferCopyable(gc)) return;
  if (target != GL_CONVOLUTION_2D) return gcSetContextError(gc, GL_INVALID_ENUM);
  // A copy has no client image, so a fixed format and type fill those arguments and the call is
  // judged on its size and internal format.
  if (const uint32_t e = pxValidateConvolutionArgs(gc, target, width, height, internalformat, GL_RGBA, GL_FLOAT))
    return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  pxCopyConvolutionFilter2D(gc, target, internalformat, x, y, width, height);
}

void imGetConvolutionFilter(GLenum target, GLenum format, GLenum type, void* image) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  // Separable filters are refused here because their two parts go to two destinations through
  // imGetSeparableFilter.
  if (target != GL_CONVOLUTION_1D && target != GL_CONVOLUTION_2D) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = readFormatAndType(format, type)) return gcSetContextError(gc, e);
  pxReadConvolutionFilter(gc, target, format, type, image);
}

// The unnamed last pointer is ignored; nothing is written through it.
void imGetSeparableFilter(GLenum target, GLenum format, GLenum type, void* row, void* column, void*) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target != GL_SEPARABLE_2D) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = readFormatAndType(format, type)) return gcSetContextError(gc, e);
  // Both ranges are checked before either is written.
  const ConvolutionFilterRecord& f = gc->pixel.filters[2];
  PixelBufferRange rowRange, columnRange;
  if (!openFilterImage(gc, true, f.width, 1, format, type, row, &rowRange)) return;
  if (!openFilterImage(gc, true, f.height, 1, format, type, column, &columnRange))
    return gcClosePixelBufferRange(gc, &rowRange);
  readEntries(gc, &f, 0, f.width, 1, format, type, rowRange.data);
  // The column entries start at entry f.width, where pxStoreSeparableFilter2D put them.
  readEntries(gc, &f, f.width, f.height, 1, format, type, columnRange.data);
  // In the order client memory sees the writes: the row, then the column.
  gcClosePixelBufferRange(gc, &rowRange);
  gcClosePixelBufferRange(gc, &columnRange);
}

void imConvolutionParameteriv(GLenum target, GLenum pname, const GLint* params) {
  setParameter(target, pname, params, false);
}
void imConvolutionParameterfv(GLenum target, GLenum pname, const GLfloat* params) {
  setParameter(target, pname, params, true);
}
void imConvolutionParameteri(GLenum target, GLenum pname, GLint param) {
  // The border mode is the one parameter with a single value. For the others setParameter would
  // read four values from the address of this one argument, so they are refused first.
  if (pname != GL_CONVOLUTION_BORDER_MODE) {
    // The context is entered only to record the error; without one the call does nothing.
    if (GlContext* gc = pxImagingEnter()) gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  setParameter(target, pname, &param, false);
}
void imConvolutionParameterf(GLenum target, GLenum pname, GLfloat param) {
  // The same guard as in the integer form: scale, bias and border colour need the vector call.
  if (pname != GL_CONVOLUTION_BORDER_MODE) {
    if (GlContext* gc = pxImagingEnter()) gcSetContextError(gc, GL_INVALID_ENUM);
    return;
  }
  setParameter(target, pname, &param, true);
}
void imGetConvolutionParameteriv(GLenum target, GLenum pname, GLint* params) {
  getParameter(target, pname, params, false);
}
void imGetConvolutionParameterfv(GLenum target, GLenum pname, GLfloat* params) {
  getParameter(target, pname, params, true);
}

}  // namespace zticd
