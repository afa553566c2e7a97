/*
 * Records bitmap, stipple, pixel-rectangle, colour-table, filter, histogram and minmax commands as
 * display-list nodes and replays them. A save function first runs the immediate command in
 * compile-and-execute mode, then checks the arguments where a bad one gets an error node, reserves
 * a payload, writes the argument words, and lets dlCaptureImage fill in any client image behind
 * them. The matching execute function reads the words back by index, hands the immediate command a
 * pointer into the payload, and returns the address just past it. Save and execute functions
 * therefore share an unwritten layout: word order, header size and image padding must change on
 * both sides together.
 */
#include "dlist/dl_save_images.h"

#include <GL/glext.h>

#include <cstring>

#include "dlist/dl_save.h"
#include "globjects/pixel_buffer_ranges.h"
#include "pixel/client_images.h"
#include "pixel/imaging.h"
#include "pixel/memory_transfer.h"

namespace zticd {

namespace {

// Reads payload word i, so byte offset 4 * i: word 5 starts at byte 20. The memcpy avoids reading
// the byte buffer through a pointer of another type.
inline uint32_t w(const uint8_t* p, int i) {
  uint32_t v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}
inline int32_t s(const uint8_t* p, int i) { return static_cast<int32_t>(w(p, i)); }
inline float f(const uint8_t* p, int i) {
  float v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}

// The unsigned element a packed type is copied as, and whether the format
// is one the packed type takes; 0 for a type that is not packed.
GLenum packedElement(GLenum type, GLenum format, bool* formatTaken) {
  // Three-component packed types take the rgb group and four-component ones the rgba group; a
  // mismatch still returns the element, so callers must look at formatTaken as well.
  const bool rgb = format == GL_RGB || format == GL_BGR;
  const bool rgba = format == GL_RGBA || format == GL_ABGR_EXT || format == GL_BGRA;
  switch (type) {
    case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV:
      *formatTaken = rgb;
      return GL_UNSIGNED_BYTE;
    case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV:
      *formatTaken = rgb;
      return GL_UNSIGNED_SHORT;
    case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV: case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV:
      *formatTaken = rgba;
      return GL_UNSIGNED_SHORT;
    case GL_UNSIGNED_INT_8_8_8_8: case GL_UNSIGNED_INT_8_8_8_8_REV: case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV:
      *formatTaken = rgba;
      return GL_UNSIGNED_INT;
    // Depth and stencil share one 32-bit element here, so the combined format is the only one that
    // fits.
    case GL_UNSIGNED_INT_24_8:
      *formatTaken = format == GL_DEPTH_STENCIL;
      return GL_UNSIGNED_INT;
    // An unpacked type puts no limit on the format at this point, which is why the flag is true
    // although the result is 0.
    default:
      *formatTaken = true;
      return 0;
  }
}

// Formats and types the pixel-rectangle and filter commands take at compile
// time. The filters (and 3D textures) take no depth or stencil formats and
// no GL_UNSIGNED_INT_24_8.
bool filterFormat(GLenum format) {
  switch (format) {
    case GL_COLOR_INDEX: case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_RGB: case GL_RGBA:
    case GL_LUMINANCE: case GL_LUMINANCE_ALPHA: case GL_ABGR_EXT: case GL_BGR: case GL_BGRA:
      return true;
    default:
      return false;
  }
}
// Pixel rectangles take the filter formats plus stencil, depth and the combined depth-stencil
// format.
bool drawPixelsFormat(GLenum format) {
  return filterFormat(format) || format == GL_STENCIL_INDEX || format == GL_DEPTH_COMPONENT ||
         format == GL_DEPTH_STENCIL;
}
bool acceptedType(GLenum type, bool depthStencilType) {
  // The GL type constants from GL_BYTE to GL_FLOAT are consecutive, so this range covers the
  // signed and unsigned byte, short and int types and float.
  if (type >= GL_BYTE && type <= GL_FLOAT) return true;
  if (type == GL_BITMAP) return true;
  // This must be decided before the packed test below, which would accept the type for filters too
  // because packedElement returns a nonzero element for it.
  if (type == GL_UNSIGNED_INT_24_8) return depthStencilType;
  bool unused;
  // Only the returned element matters: GL_RGBA is a placeholder argument, and whether the real
  // format suits the type is settled later by dlPackedCopyFormat.
  return packedElement(type, GL_RGBA, &unused) != 0;
}

// The checks of a pixel rectangle or filter image after its sizes: false
// when the call ends (the error node recorded, or GL_INVALID_OPERATION
// raised at once for a packed type with the wrong format).
bool imageArgs(GlContext* gc, GLenum format, GLenum type, bool drawPixels, GLenum* copyFormat, GLenum* copyType) {
  if (!(drawPixels ? drawPixelsFormat(format) : filterFormat(format))) return dlRecordInvalidEnum(gc), false;
  // One-bit data can only carry indices: colour indices for every caller, stencil indices for
  // pixel rectangles alone.
  const bool bitmapFormat = format == GL_COLOR_INDEX || (drawPixels && format == GL_STENCIL_INDEX);
  if (!acceptedType(type, drawPixels) || (type == GL_BITMAP && !bitmapFormat)) return dlRecordInvalidEnum(gc), false;
  // Last of the checks, because the format and type are known to be acceptable by now and only
  // their pairing can fail. In that case no node is recorded, so the caller must simply return.
  if (!dlPackedCopyFormat(format, type, copyFormat, copyType)) {
    gcSetContextError(gc, GL_INVALID_OPERATION);
    return false;
  }
  return true;
}

// Size of the image area in a node. A size of zero or less gives 0, and others are padded to whole
// words so that the next item starts on a multiple of 4: a 6-byte image takes 8 bytes, and
// dlCaptureImage zeroes the last 2.
uint32_t imageBytes(GLenum format, GLenum type, int32_t width, int32_t rows) {
  const int32_t n = pxImageSize2D(static_cast<int32_t>(format), static_cast<int32_t>(type), width, rows);
  return n > 0 ? dlAlign4(static_cast<uint32_t>(n)) : 0;
}

// A proxy colour table target: defined at once, never recorded.
bool proxyColorTable(GLenum target) {
  return target == GL_PROXY_COLOR_TABLE || target == GL_PROXY_POST_CONVOLUTION_COLOR_TABLE ||
         target == GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE;
}

}  // namespace

// GL_RGB with GL_UNSIGNED_SHORT_5_6_5 becomes GL_LUMINANCE with GL_UNSIGNED_SHORT: one 2-byte
// element per pixel, moved whole instead of being split into components. The pair is for the copy
// only; nodes keep the command's own format and type, which replay needs to interpret the
// elements.
bool dlPackedCopyFormat(GLenum format, GLenum type, GLenum* copyFormat, GLenum* copyType) {
  bool taken = true;
  const GLenum element = packedElement(type, format, &taken);
  if (!taken) return false;
  *copyFormat = element ? GL_LUMINANCE : format;
  *copyType = element ? element : type;
  return true;
}

// Differs from imageArgs in how a packed type with the wrong format ends: here the error becomes a
// node in the list, there it is raised during compilation.
bool dlCheckImageFormat(GlContext* gc, GLenum format, GLenum type, GLenum* copyFormat, GLenum* copyType) {
  if (!filterFormat(format) || !acceptedType(type, false) || (type == GL_BITMAP && format != GL_COLOR_INDEX))
    return dlRecordInvalidEnum(gc), false;
  if (!dlPackedCopyFormat(format, type, copyFormat, copyType)) return dlRecordInvalidOperation(gc), false;
  return true;
}

// The caller must size bytes from the same dimensions and an equivalent format and type, since the
// copier is not told the size of out. All of out is written in every outcome, so a node does not
// keep stale arena contents.
void dlCaptureImage(GlContext* gc, int32_t width, int32_t height, int32_t depth, GLenum format, GLenum type,
                    const void* pixels, uint8_t* out, uint32_t bytes) {
  // What the copy writes: the packed image; the rest of the area is zeroed.
  uint32_t copied = 0;
  // With an empty dimension nothing is read, not even the pixel-unpack buffer, and the whole area
  // is zeroed.
  if (width > 0 && height > 0 && depth > 0) {
    const int32_t n = pxImageSize3D(static_cast<int32_t>(format), static_cast<int32_t>(type), width, height, depth);
    copied = n > 0 ? static_cast<uint32_t>(n) : 0;
  }
  // Keeps the subtraction in the final memset from wrapping around; it does not shorten the copy
  // itself.
  if (copied > bytes) copied = bytes;
  bool done = false;
  if (copied && gc->pixel.store.unpackBufferBinding == 0) {
    if (pixels) pxCopyClientImage(gc, width, height, depth, format, type, pixels, out), done = true;
  } else if (copied) {
    // The pointer is an offset into the bound buffer: its bytes are read now.
    const uint64_t extent = gcPixelImageExtent(gc, false, width, height, depth, format, type);
    PixelBufferRange range;
    // The range is closed only if it was opened, and also when it holds no data. A failed open
    // leaves done false, so the list still gets a complete node with a zeroed image.
    if (gcOpenPixelBufferRange(gc, false, pixels, extent, &range)) {
      if (range.data) pxCopyClientImage(gc, width, height, depth, format, type, range.data, out), done = true;
      gcClosePixelBufferRange(gc, &range);
    }
  }
  // Without a copy the zero fill has to start at the first byte rather than behind the image.
  if (!done) copied = 0;
  std::memset(out + copied, 0, bytes - copied);
}

// With the binding at 0 the immediate command takes its image argument as an address; otherwise it
// would treat the payload pointer as an offset into the bound buffer. The object must exist before
// that call and live until it returns.
DlClientImageScope::DlClientImageScope(GlContext* gc) : gc_(gc), unpackBuffer_(gc->pixel.store.unpackBufferBinding) {
  gc->pixel.store.unpackBufferBinding = 0;
}
// Puts back the saved binding, so replaying a list leaves the application's buffer binding as it
// was.
DlClientImageScope::~DlClientImageScope() { gc_->pixel.store.unpackBufferBinding = unpackBuffer_; }

// ---- save functions ----

void svBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
              const GLubyte* bitmap) {
  GlContext* gc = gcCurrent();
  // Runs while the application's own unpack binding is still in force, so no DlClientImageScope is
  // used: bitmap may be a buffer offset here, just as it may be for the capture below.
  if (dlCompileAndExecute(gc)) imBitmap(width, height, xorig, yorig, xmove, ymove, bitmap);
  if (width < 0 || height < 0) return dlRecordInvalidValue(gc);
  const uint32_t bytes = imageBytes(GL_COLOR_INDEX, GL_BITMAP, width, height);
  DlPayload o;
  // Seven header words make 28 bytes, with the padded image behind them. A failed reservation ends
  // the recording, but the immediate command above has already run.
  if (!dlSaveBegin(gc, 10, 28 + bytes, o)) return;
  o.u(width);
  o.u(height);
  o.f(xorig);
  o.f(yorig);
  o.f(xmove);
  o.f(ymove);
  // Word 6 holds the padded size, so exBitmap can step over the image without computing it again.
  o.u(bytes);
  dlCaptureImage(gc, width, height, 1, GL_COLOR_INDEX, GL_BITMAP, bitmap, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svPolygonStipple(const GLubyte* mask) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imPolygonStipple(mask);
  DlPayload o;
  // 32 x 32 bits are 128 bytes, a fixed size already a multiple of 4, so the node needs neither
  // dimensions nor a byte count.
  if (!dlSaveBegin(gc, 45, 128, o)) return;
  dlCaptureImage(gc, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP, mask, o.p, 128);
  dlSaveEnd(gc, o);
}

void svDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const void* pixels) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imDrawPixels(width, height, format, type, pixels);
  if (width < 0 || height < 0) return dlRecordInvalidValue(gc);
  GLenum copyFormat, copyType;
  // imageArgs has already dealt with the error, so nothing more may be recorded for this call.
  if (!imageArgs(gc, format, type, true, &copyFormat, &copyType)) return;
  const uint32_t bytes = imageBytes(format, type, width, height);
  DlPayload o;
  // Five words precede the image. A zero width or height is not an error: the node is then just
  // these 20 bytes and still replays.
  if (!dlSaveBegin(gc, 108, 20 + bytes, o)) return;
  o.u(width);
  o.u(height);
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, width, height, 1, copyFormat, copyType, pixels, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svColorTable(GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type,
                  const void* table) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imColorTable(target, internalformat, width, format, type, table);
  // A proxy target only asks whether a table would fit, so the call takes effect during
  // compilation and leaves no node.
  if (proxyColorTable(target)) return imColorTable(target, internalformat, width, format, type, table);
  const uint32_t verdict = pxValidateColorTableArgs(target, internalformat, width, format, type);
  // Only these two verdicts become an error node. With any other verdict the command is recorded
  // and its arguments meet the immediate command at replay.
  if (verdict == GL_INVALID_ENUM || verdict == GL_INVALID_VALUE) return dlRecordInvalidEnum(gc);
  const uint32_t bytes = imageBytes(format, type, width, 1);
  DlPayload o;
  if (!dlSaveBegin(gc, 138, 24 + bytes, o)) return;
  o.u(target);
  o.u(internalformat);
  o.u(width);
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, width, 1, 1, format, type, table, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svColorSubTable(GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type, const void* data) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imColorSubTable(target, start, count, format, type, data);
  if (target < GL_TEXTURE_1D || pxValidateColorSubTableArgs(target, start, count, format, type) != 0)
    return dlRecordInvalidEnum(gc);
  const uint32_t bytes = imageBytes(format, type, count, 1);
  DlPayload o;
  if (!dlSaveBegin(gc, 142, 24 + bytes, o)) return;
  o.u(target);
  o.u(start);
  o.u(count);
  o.u(format);
  o.u(type);
  o.u(bytes);
  dlCaptureImage(gc, count, 1, 1, format, type, data, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svCopyColorTable(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imCopyColorTable(target, internalformat, x, y, width);
  DlPayload o;
  // No client memory is involved, so the five arguments are stored unchecked; the pixels are read
  // from the framebuffer when the list runs.
  if (!dlSaveBegin(gc, 141, 20, o)) return;
  o.u(target);
  o.u(internalformat);
  o.u(x);
  o.u(y);
  o.u(width);
  dlSaveEnd(gc, o);
}

void svCopyColorSubTable(GLenum target, GLsizei start, GLint x, GLint y, GLsizei width) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imCopyColorSubTable(target, start, x, y, width);
  DlPayload o;
  if (!dlSaveBegin(gc, 143, 20, o)) return;
  o.u(target);
  o.u(start);
  o.u(x);
  o.u(y);
  o.u(width);
  dlSaveEnd(gc, o);
}

void svConvolutionFilter1D(GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type,
                           const void* image) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imConvolutionFilter1D(target, internalformat, width, format, type, image);
  if (width < 0) return dlRecordInvalidValue(gc);
  GLenum copyFormat, copyType;
  if (!imageArgs(gc, format, type, false, &copyFormat, &copyType)) return;
  const uint32_t bytes = imageBytes(format, type, width, 1);
  DlPayload o;
  if (!dlSaveBegin(gc, 144, 28 + bytes, o)) return;
  o.u(target);
  o.u(internalformat);
  o.u(width);
  o.u(format);
  o.u(type);
  o.u(bytes);
  // Fills word 6 so that the image starts at byte 28, where exConvolutionFilter1D expects it.
  o.u(0);  // reserved
  dlCaptureImage(gc, width, 1, 1, copyFormat, copyType, image, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svConvolutionFilter2D(GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format,
                           GLenum type, const void* image) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imConvolutionFilter2D(target, internalformat, width, height, format, type, image);
  if (width < 0 || height < 0) return dlRecordInvalidValue(gc);
  GLenum copyFormat, copyType;
  if (!imageArgs(gc, format, type, false, &copyFormat, &copyType)) return;
  const uint32_t bytes = imageBytes(format, type, width, height);
  DlPayload o;
  if (!dlSaveBegin(gc, 145, 32 + bytes, o)) return;
  o.u(target);
  o.u(internalformat);
  o.u(width);
  o.u(height);
  o.u(format);
  o.u(type);
  // The reserved word comes before the byte count here, the reverse of the 1D filter, so
  // exConvolutionFilter2D finds the count in word 7.
  o.u(0);  // reserved
  o.u(bytes);
  dlCaptureImage(gc, width, height, 1, copyFormat, copyType, image, o.p, bytes);
  dlSaveEnd(gc, o);
}

void svSeparableFilter2D(GLenum target, GLenum internalformat, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, const void* row, const void* column) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imSeparableFilter2D(target, internalformat, width, height, format, type, row, column);
  if (width < 0 || height < 0) return dlRecordInvalidValue(gc);
  GLenum copyFormat, copyType;
  if (!imageArgs(gc, format, type, false, &copyFormat, &copyType)) return;
  // Row and column are padded separately, which keeps the column on a multiple of 4 as well: a
  // 6-byte row takes 8 bytes and the column starts at byte 48 of the payload.
  const uint32_t rowBytes = imageBytes(format, type, width, 1);
  const uint32_t columnBytes = imageBytes(format, type, height, 1);
  DlPayload o;
  if (!dlSaveBegin(gc, 150, 40 + rowBytes + columnBytes, o)) return;
  o.u(target);
  o.u(internalformat);
  o.u(width);
  o.u(height);
  o.u(format);
  o.u(type);
  // Ten words in all, none of them a byte count: exSeparableFilter2D works both sizes out again
  // from the stored format, type, width and height.
  for (int i = 0; i < 4; ++i) o.u(0);  // reserved
  dlCaptureImage(gc, width, 1, 1, copyFormat, copyType, row, o.p, rowBytes);
  // o.p still points at the row because dlCaptureImage does not advance it, hence the added
  // rowBytes.
  dlCaptureImage(gc, height, 1, 1, copyFormat, copyType, column, o.p + rowBytes, columnBytes);
  dlSaveEnd(gc, o);
}

void svCopyConvolutionFilter1D(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imCopyConvolutionFilter1D(target, internalformat, x, y, width);
  DlPayload o;
  if (!dlSaveBegin(gc, 148, 20, o)) return;
  o.u(target);
  o.u(internalformat);
  o.u(x);
  o.u(y);
  o.u(width);
  dlSaveEnd(gc, o);
}

void svCopyConvolutionFilter2D(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width,
                               GLsizei height) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imCopyConvolutionFilter2D(target, internalformat, x, y, width, height);
  DlPayload o;
  if (!dlSaveBegin(gc, 149, 24, o)) return;
  o.u(target);
  o.u(internalformat);
  o.u(x);
  o.u(y);
  o.u(width);
  o.u(height);
  dlSaveEnd(gc, o);
}

void svHistogram(GLenum target, GLsizei width, GLenum internalformat, GLboolean sink) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imHistogram(target, width, internalformat, sink);
  // As with proxy colour tables, the query is answered during compilation and not stored.
  if (target == GL_PROXY_HISTOGRAM) return imHistogram(target, width, internalformat, sink);
  DlPayload o;
  if (!dlSaveBegin(gc, 151, 16, o)) return;
  o.u(target);
  o.u(width);
  o.u(internalformat);
  // The flag is the first byte of word 3, padded to a full word; exHistogram reads it as byte 12.
  o.bytes(sink, 0, 0, 0);
  dlSaveEnd(gc, o);
}

void svResetHistogram(GLenum target) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imResetHistogram(target);
  if (target != GL_HISTOGRAM) return dlRecordInvalidEnum(gc);
  DlPayload o;
  if (!dlSaveBegin(gc, 153, 4, o)) return;
  o.u(target);
  dlSaveEnd(gc, o);
}

void svMinmax(GLenum target, GLenum internalformat, GLboolean sink) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imMinmax(target, internalformat, sink);
  if (target != GL_MINMAX) return dlRecordInvalidEnum(gc);
  DlPayload o;
  if (!dlSaveBegin(gc, 152, 12, o)) return;
  o.u(target);
  o.u(internalformat);
  // Same packing as the histogram flag, one word earlier, so exMinmax reads byte 8.
  o.bytes(sink, 0, 0, 0);
  dlSaveEnd(gc, o);
}

void svResetMinmax(GLenum target) {
  GlContext* gc = gcCurrent();
  if (dlCompileAndExecute(gc)) imResetMinmax(target);
  if (target != GL_MINMAX) return dlRecordInvalidEnum(gc);
  DlPayload o;
  if (!dlSaveBegin(gc, 154, 4, o)) return;
  o.u(target);
  dlSaveEnd(gc, o);
}

// ---- execute functions ----

const uint8_t* exBitmap(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imBitmap(s(p, 0), s(p, 1), f(p, 2), f(p, 3), f(p, 4), f(p, 5), p + 28);
  // The result is the end of this payload: with an 8-byte image it is p + 36. It is computed
  // before the scope's destructor restores the binding.
  return p + 28 + w(p, 6);
}
const uint8_t* exPolygonStipple(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imPolygonStipple(p);
  return p + 128;
}
const uint8_t* exDrawPixels(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  // The stored words hold the command's original format and type, not the copy pair, so packed
  // pixels are interpreted as the application described them.
  imDrawPixels(s(p, 0), s(p, 1), w(p, 2), w(p, 3), p + 20);
  return p + 20 + w(p, 4);
}
const uint8_t* exColorTable(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imColorTable(w(p, 0), w(p, 1), s(p, 2), w(p, 3), w(p, 4), p + 24);
  return p + 24 + w(p, 5);
}
const uint8_t* exCopyColorTable(const uint8_t* p) {
  // No scope is needed, because the command takes no client image that an unpack binding could
  // redirect.
  imCopyColorTable(w(p, 0), w(p, 1), s(p, 2), s(p, 3), s(p, 4));
  return p + 20;
}
const uint8_t* exColorSubTable(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imColorSubTable(w(p, 0), s(p, 1), s(p, 2), w(p, 3), w(p, 4), p + 24);
  return p + 24 + w(p, 5);
}
const uint8_t* exCopyColorSubTable(const uint8_t* p) {
  imCopyColorSubTable(w(p, 0), s(p, 1), s(p, 2), s(p, 3), s(p, 4));
  return p + 20;
}
const uint8_t* exConvolutionFilter1D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imConvolutionFilter1D(w(p, 0), w(p, 1), s(p, 2), w(p, 3), w(p, 4), p + 28);
  return p + 28 + w(p, 5);
}
const uint8_t* exConvolutionFilter2D(const uint8_t* p) {
  DlClientImageScope client(gcCurrent());
  imConvolutionFilter2D(w(p, 0), w(p, 1), s(p, 2), s(p, 3), w(p, 4), w(p, 5), p + 32);
  return p + 32 + w(p, 7);
}
const uint8_t* exCopyConvolutionFilter1D(const uint8_t* p) {
  imCopyConvolutionFilter1D(w(p, 0), w(p, 1), s(p, 2), s(p, 3), s(p, 4));
  return p + 20;
}
const uint8_t* exCopyConvolutionFilter2D(const uint8_t* p) {
  imCopyConvolutionFilter2D(w(p, 0), w(p, 1), s(p, 2), s(p, 3), s(p, 4), s(p, 5));
  return p + 24;
}
const uint8_t* exSeparableFilter2D(const uint8_t* p) {
  const uint32_t format = w(p, 4), type = w(p, 5);
  // Must give the same sizes as svSeparableFilter2D did. If imageBytes or its arguments differed
  // between the two, the column pointer and the returned end of payload would both be wrong.
  const uint32_t rowBytes = imageBytes(format, type, s(p, 2), 1);
  const uint32_t columnBytes = imageBytes(format, type, s(p, 3), 1);
  DlClientImageScope client(gcCurrent());
  imSeparableFilter2D(w(p, 0), w(p, 1), s(p, 2), s(p, 3), format, type, p + 40, p + 40 + rowBytes);
  return p + 40 + rowBytes + columnBytes;
}
const uint8_t* exHistogram(const uint8_t* p) {
  imHistogram(w(p, 0), s(p, 1), w(p, 2), p[12]);
  return p + 16;
}
const uint8_t* exMinmax(const uint8_t* p) {
  imMinmax(w(p, 0), w(p, 1), p[8]);
  return p + 12;
}
const uint8_t* exResetHistogram(const uint8_t* p) { return imResetHistogram(w(p, 0)), p + 4; }
const uint8_t* exResetMinmax(const uint8_t* p) { return imResetMinmax(w(p, 0)), p + 4; }

}  // namespace zticd
