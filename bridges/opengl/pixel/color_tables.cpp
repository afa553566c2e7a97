// The colour tables: their argument checks, the six records of a context,
// loading through the memory-to-memory transfer (with the table's scale and
// bias), the copies the back end fills, the reads and parameter calls, and
// the table stage of the pixel pipeline.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "dispatch/gl_extension_table.h"
#include "globjects/pixel_buffer_ranges.h"
#include "mtqueue/mtq_shadows.h"
#include "pixel/imaging.h"
#include "pixel/memory_transfer.h"
#include "pixel/span_stages.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// In pxAllocColorTable an entry is stored as 4-byte floats, so a four-component table may have
// 131072 / 16 = 8192 entries.
constexpr uint32_t kTableBytesLimit = 0x20000;  // 131072
// Indexed by tableIndex, so the order must stay colour table, post-convolution,
// post-colour-matrix.
constexpr uint32_t kDirtyTable[3] = {0x20, 0x40, 0x80};

inline bool floatTablesOn() { return gcExtensionTable[kExt_GL_ARB_texture_float].enabled != 0; }

// Zero passes and describes an empty table. 8 & 7 is 0 and passes; 6 & 5 is 4 and fails. The sign
// test comes first so that no negative width gets through.
inline bool isPowerOfTwoOrZero(int32_t w) { return w >= 0 && (w & (w - 1)) == 0; }

// 0, 1, 2 for the colour table, the post-convolution and the
// post-colour-matrix table (proxies alike); -1 for other targets.
int tableIndex(uint32_t target) {
  // This number ties together the record arrays, the dirty bits and the arrays of back end
  // functions below; a change of order has to be made in all of them.
  switch (target) {
    case GL_COLOR_TABLE: case GL_PROXY_COLOR_TABLE: return 0;
    case GL_POST_CONVOLUTION_COLOR_TABLE: case GL_PROXY_POST_CONVOLUTION_COLOR_TABLE: return 1;
    case GL_POST_COLOR_MATRIX_COLOR_TABLE: case GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE: return 2;
    default: return -1;
  }
}

inline bool isTableTarget(uint32_t target) { return tableIndex(target) >= 0; }

// Clears the description only. Storage, scale and bias stay as they are, and the zero width makes
// pxColorTableLookup pass pixels through.
void emptyTable(ColorTableRecord* r) {
  r->internalFormat = 0;
  r->width = 0;
  r->storageType = 0;
  r->storageFormat = r->readFormat = 0;
  r->redSize = r->greenSize = r->blueSize = r->alphaSize = r->luminanceSize = r->intensitySize = 0;
}

// The scratch descriptor of a load or read: cleared, unit zoom.
PixelTransfer* scratchTransfer(GlContext* gc) {
  // The descriptor belongs to the context and is reused, so a second call discards the setup of
  // the first; finish one transfer before preparing another.
  PixelTransfer* t = &gc->pixel.transferDescriptor;
  pxClearTransfer(t);
  t->zoomX = t->zoomY = 1.0f;
  return t;
}

// Loads count entries of a client image into the table from entry first,
// then applies the table's scale and bias and the clamp to [0, 1].
void loadEntries(GlContext* gc, ColorTableRecord* r, int32_t first, int32_t count, uint32_t format, uint32_t type,
                 const void* data) {
  // The sequence matters: the transfer writes raw values into the table, and only then are the
  // scale and bias applied in place. Storage must already be allocated and first + count must not
  // exceed the width, which the callers see to.
  PixelTransfer* t = scratchTransfer(gc);
  pxSetSourceClientImage(t, gc, count, 1, static_cast<int32_t>(format), static_cast<int32_t>(type), data);
  pxSetTargetMemoryAt(t, static_cast<int32_t>(r->storageFormat), static_cast<int32_t>(r->storageType), first,
                      r->storage);
  t->clampAllowed = 0;  // the clamp follows the scale and bias below
  pxTransferImage(t, gc, 0);
  // The pointer moves by whole entries, components times first: entry 10 of an RGB table starts at
  // float 30. Only the newly loaded entries are scaled, since the others had it applied when they
  // were loaded.
  pxApplyScaleBiasOnLoad(r->storage + static_cast<ptrdiff_t>(first) * pxBaseComponents(r->storageFormat), count,
                         r->storageFormat, r->scale, r->bias, true);
}

// Four parameter values as floats or integers.
void writeValues(void* params, bool asFloat, const float* v, int n) {
  // Integer queries truncate toward zero, so a scale of 0.75 reads back as 0.
  for (int i = 0; i < n; ++i) {
    if (asFloat)
      static_cast<GLfloat*>(params)[i] = v[i];
    else
      static_cast<GLint*>(params)[i] = static_cast<GLint>(v[i]);
  }
}

// Stores four scale or bias values in a table's record. They act in loadEntries, so entries
// already in the table keep their values until they are loaded again.
void setParameter(GLenum target, GLenum pname, const void* params, bool asFloat) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  bool proxy = false;
  ColorTableRecord* r = pxLookupColorTable(gc, target, &proxy);
  // The lookup has already recorded the error.
  if (!r) return;
  if (proxy) return gcSetContextError(gc, GL_INVALID_ENUM);
  // Comes before the record is written, as in the loads below.
  gcFlushDeferred(gc);
  float* dest;
  if (pname == GL_COLOR_TABLE_SCALE)
    dest = r->scale;
  else if (pname == GL_COLOR_TABLE_BIAS)
    dest = r->bias;
  else
    return gcSetContextError(gc, GL_INVALID_ENUM);
  // Integers are converted by value with no normalising: 2 becomes 2.0.
  for (int i = 0; i < 4; ++i)
    dest[i] = asFloat ? static_cast<const GLfloat*>(params)[i] : static_cast<float>(static_cast<const GLint*>(params)[i]);
}

// Answers from the record alone. A proxy gives its format, width and sizes, but holds no scale or
// bias to ask for; an unknown name leaves params unwritten.
void getParameter(GLenum target, GLenum pname, void* params, bool asFloat) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  bool proxy = false;
  const ColorTableRecord* r = pxLookupColorTable(gc, target, &proxy);
  if (!r) return;
  int32_t value;
  switch (pname) {
    case GL_COLOR_TABLE_SCALE:
    case GL_COLOR_TABLE_BIAS:
      if (proxy) return gcSetContextError(gc, GL_INVALID_ENUM);
      // The only queries that write four values; the rest write one, so the caller's array has to
      // match the name asked for.
      return writeValues(params, asFloat, pname == GL_COLOR_TABLE_SCALE ? r->scale : r->bias, 4);
    case GL_COLOR_TABLE_FORMAT:
      if (asFloat) return static_cast<void>(*static_cast<GLfloat*>(params) = static_cast<float>(r->internalFormat));
      value = static_cast<int32_t>(r->internalFormat);
      break;
    case GL_COLOR_TABLE_WIDTH: value = r->width; break;
    // The six sizes are 8 or 0 as set by pxAllocColorTable, telling which components the format
    // has and not how wide the stored floats are.
    case GL_COLOR_TABLE_RED_SIZE: value = r->redSize; break;
    case GL_COLOR_TABLE_GREEN_SIZE: value = r->greenSize; break;
    case GL_COLOR_TABLE_BLUE_SIZE: value = r->blueSize; break;
    case GL_COLOR_TABLE_ALPHA_SIZE: value = r->alphaSize; break;
    case GL_COLOR_TABLE_LUMINANCE_SIZE: value = r->luminanceSize; break;
    case GL_COLOR_TABLE_INTENSITY_SIZE: value = r->intensitySize; break;
    default: return gcSetContextError(gc, GL_INVALID_ENUM);
  }
  if (asFloat)
    *static_cast<GLfloat*>(params) = static_cast<float>(value);
  else
    *static_cast<GLint*>(params) = value;
}

}  // namespace

// Returns the first error found and records nothing, so the caller decides how to report it. The
// order of the checks decides which error wins when several arguments are bad.
uint32_t pxValidateColorTableArgs(uint32_t target, uint32_t internalFormat, int32_t width, uint32_t format,
                                  uint32_t type) {
  switch (target) {
    // These targets pass here although tableIndex knows none of them; a caller that goes on to
    // pxLookupColorTable gets GL_INVALID_ENUM there.
    case GL_TEXTURE_1D: case GL_TEXTURE_2D: case GL_PROXY_TEXTURE_1D: case GL_PROXY_TEXTURE_2D:
    case GL_SHARED_TEXTURE_PALETTE_EXT:
      break;
    default:
      if (!isTableTarget(target)) return GL_INVALID_ENUM;
  }
  PxImagingFormat base;
  if (!pxImagingBaseFormat(internalFormat, floatTablesOn(), &base)) return GL_INVALID_ENUM;
  if (!isPowerOfTwoOrZero(width)) return GL_INVALID_VALUE;
  const int32_t typeBytes = mtqPixelTypeBytes(static_cast<int32_t>(type));
  // A type without a size skips the limit, which avoids a division by zero and leaves the type to
  // pxCheckColorTableType.
  if (typeBytes != 0) {
    const int32_t components = pxComponentCount(static_cast<int32_t>(type), static_cast<int32_t>(base.base));
    // Dividing the limit avoids overflow in the product. Four components of 4 bytes allow 8192
    // entries, so 16384 is refused. The size is that of the client's type, while pxAllocColorTable
    // applies the limit again to the floats it stores.
    if (components > 0 && width > static_cast<int32_t>(kTableBytesLimit) / (components * typeBytes))
      return GL_TABLE_TOO_LARGE;
  }
  if (const uint32_t e = pxCheckImagingFormat(format)) return e;
  return pxCheckColorTableType(format, type);
}

// Only the tables' own targets are accepted. The upper end of the range is not known here, as no
// record is at hand; pxStoreColorSubTable compares it with the width.
uint32_t pxValidateColorSubTableArgs(uint32_t target, int32_t start, int32_t count, uint32_t format, uint32_t type) {
  if (!isTableTarget(target)) return GL_INVALID_ENUM;
  if (start < 0 || count < 0) return GL_INVALID_VALUE;
  if (const uint32_t e = pxCheckImagingFormat(format)) return e;
  return pxCheckColorTableType(format, type);
}

// Turns a target into its record. Null means an error is already recorded, so callers return
// without adding another; proxy is then set to true.
ColorTableRecord* pxLookupColorTable(GlContext* gc, uint32_t target, bool* proxy) {
  const int i = tableIndex(target);
  *proxy = true;
  if (i < 0) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  *proxy = target == GL_PROXY_COLOR_TABLE || target == GL_PROXY_POST_CONVOLUTION_COLOR_TABLE ||
           target == GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE;
  // Proxies have records of their own, so a trial request never disturbs the real table.
  return *proxy ? &gc->pixel.proxyColorTables[i] : &gc->pixel.colorTables[i];
}

// Prepares a record for a new format and width without filling entries. On false an error is
// recorded, except for a proxy that is too large.
bool pxAllocColorTable(ColorTableRecord* r, GlContext* gc, bool proxy, uint32_t internalFormat, int32_t width) {
  PxImagingFormat base;
  if (!pxImagingBaseFormat(internalFormat, floatTablesOn(), &base)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return false;
  }
  // Sized by the stored floats, whatever the client's type: 256 RGB entries take 256 * 3 * 4 =
  // 3072 bytes.
  const uint64_t bytes = static_cast<uint64_t>(pxBaseComponents(base.base)) * 4u * static_cast<uint32_t>(width);
  // A proxy reports the refusal through its zeroed record and not through an error; a real table
  // gets both.
  if (bytes > kTableBytesLimit) {
    emptyTable(r);
    if (!proxy) gcSetContextError(gc, GL_TABLE_TOO_LARGE);
    return false;
  }
  // Proxies describe a table and own no storage. For a real table the old block is released first,
  // so the former entries are gone even if the allocation fails.
  if (!proxy) {
    if (r->storage) gc->services.free(gc, r->storage);
    r->storage = static_cast<float*>(gc->services.alloc(gc, static_cast<uint32_t>(bytes)));
    // A null result for zero bytes is no failure. After a real failure the storage stays null,
    // which the lookup and the read both test for.
    if (!r->storage && bytes != 0) {
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return false;
    }
  }
  r->width = width;
  r->internalFormat = internalFormat;
  r->storageType = GL_FLOAT;
  // Entries are kept in the base format of the requested one, and the component count derived from
  // it is the stride between entries.
  r->storageFormat = r->readFormat = base.base;
  int32_t* sizes[6] = {&r->redSize, &r->greenSize, &r->blueSize, &r->alphaSize, &r->luminanceSize, &r->intensitySize};
  // The pointers follow the order of the has flags: red, green, blue, alpha, luminance, intensity.
  for (int c = 0; c < 6; ++c) *sizes[c] = base.has[c] ? 8 : 0;
  return true;
}

// Replaces a whole table: the record is set up, its entries loaded, the back end told and the
// state marked dirty. Targets and arguments are expected to have passed pxValidateColorTableArgs.
bool pxStoreColorTable(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width, uint32_t format,
                       uint32_t type, const void* data) {
  bool proxy = false;
  ColorTableRecord* r = pxLookupColorTable(gc, target, &proxy);
  if (!r || !pxAllocColorTable(r, gc, proxy, internalFormat, width)) return false;
  // Neither case has entries, so the back end is not called and nothing is marked dirty.
  if (proxy || width == 0) return true;
  if (r->storage) loadEntries(gc, r, 0, width, format, type, data);
  HwColorTableProc notify[3] = {gc->hw.colorTable, gc->hw.postConvColorTable, gc->hw.postMatrixColorTable};
  const int i = tableIndex(target);
  // The back end receives the client's own arguments and data, not the scaled entries, so data has
  // to stay readable until this returns.
  notify[i](gc, target, internalFormat, width, format, type, data);
  pxMarkImagingDirty(gc, kDirtyTable[i]);
  return true;
}

// The record of a target that names a real table; a proxy target records
// GL_INVALID_ENUM. Null (with the lookup's or that error recorded) otherwise.
static ColorTableRecord* lookupRealTable(GlContext* gc, uint32_t target) {
  bool proxy = false;
  ColorTableRecord* r = pxLookupColorTable(gc, target, &proxy);
  if (r && proxy) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  return r;
}

bool pxStoreColorSubTable(GlContext* gc, uint32_t target, int32_t start, int32_t count, uint32_t format,
                          uint32_t type, const void* data) {
  ColorTableRecord* r = lookupRealTable(gc, target);
  if (!r) return false;
  // The sum is taken in 64 bits so that a start near the 32-bit limit cannot wrap. A range that
  // ends exactly at the width is allowed.
  if (static_cast<int64_t>(start) + count > r->width) {
    gcSetContextError(gc, GL_INVALID_VALUE);
    return false;
  }
  // An empty range loads nothing, but the back end call and the dirty mark below still follow.
  if (r->storage && count > 0) loadEntries(gc, r, start, count, format, type, data);
  HwColorSubTableProc notify[3] = {gc->hw.colorSubTable, gc->hw.postConvColorSubTable, gc->hw.postMatrixColorSubTable};
  const int i = tableIndex(target);
  notify[i](gc, target, start, count, format, type, data);
  pxMarkImagingDirty(gc, kDirtyTable[i]);
  return true;
}

// The record is allocated first and the back end then fills the entries from the framebuffer; no
// scale or bias is applied here.
bool pxCopyColorTable(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t x, int32_t y, int32_t width) {
  ColorTableRecord* r = lookupRealTable(gc, target);
  if (!r) return false;
  if (!pxAllocColorTable(r, gc, false, internalFormat, width)) return false;
  if (width == 0) return true;
  HwCopyColorTableProc copy[3] = {gc->hw.copyColorTable, gc->hw.postConvCopyColorTable,
                                  gc->hw.postMatrixCopyColorTable};
  const int i = tableIndex(target);
  copy[i](gc, target, internalFormat, x, y, width);
  pxMarkImagingDirty(gc, kDirtyTable[i]);
  return true;
}

bool pxCopyColorSubTable(GlContext* gc, uint32_t target, int32_t start, int32_t x, int32_t y, int32_t width) {
  ColorTableRecord* r = lookupRealTable(gc, target);
  if (!r) return false;
  HwCopyColorSubTableProc copy[3] = {gc->hw.copyColorSubTable, gc->hw.postConvCopyColorSubTable,
                                     gc->hw.postMatrixCopyColorSubTable};
  const int i = tableIndex(target);
  copy[i](gc, target, start, x, y, width);
  pxMarkImagingDirty(gc, kDirtyTable[i]);
  return true;
}

bool pxReadColorTable(GlContext* gc, uint32_t target, uint32_t format, uint32_t type, void* table) {
  const ColorTableRecord* r = lookupRealTable(gc, target);
  if (!r) return false;
  // An undefined or empty table counts as a successful read and leaves the client's memory as it
  // was.
  if (!r->storage || r->width <= 0) return true;  // no entries to read
  PixelBufferRange range;
  // The range has to be open while the transfer writes through range.data and is closed once it is
  // done. A failed open returns with nothing to close.
  if (!gcOpenPixelBufferRange(gc, true, table, gcPixelImageExtent(gc, true, r->width, 1, 1, format, type), &range))
    return false;
  PixelTransfer* t = scratchTransfer(gc);
  pxSetSourceMemory(t, r->width, 1, static_cast<int32_t>(r->readFormat), static_cast<int32_t>(r->storageType),
                    r->storage);
  pxSetTargetClientImage(t, gc, static_cast<int32_t>(format), static_cast<int32_t>(type), range.data);
  // Stored entries go out unclamped; loadEntries applied the clamp when it stored them.
  t->clampAllowed = 0;
  pxTransferImage(t, gc, 0);
  gcClosePixelBufferRange(gc, &range);
  return true;
}

// Maps spanPixels pixels of four floats through a table. Each component picks an entry by its own
// value, and components the table's format lacks pass through unchanged.
void pxColorTableLookup(PixelTransfer* t, const ColorTableRecord* record, const void* in, void* out) {
  const int32_t n = t->spanPixels;
  const float* src = static_cast<const float*>(in);
  float* dst = static_cast<float*>(out);
  const int32_t w = record->width;
  const float* e = record->storage;
  // A table without storage or entries is treated as absent, and the pixels are copied as they
  // are.
  const bool defined = e && w > 0;
  const float scale = static_cast<float>(w - 1);
  // Turns 0 to 1 into the nearest entry. With 256 entries 0.5 gives 127.5 + 0.5, so entry 128, and
  // 1.0 gives entry 255. Both ends are tested before the cast, so infinities and NaN never reach
  // it.
  auto index = [&](float c) -> int32_t {
    const double v = static_cast<double>(c) * scale + 0.5;
    if (!(v > 0.0)) return 0;  // below the table, or NaN
    if (v >= static_cast<double>(w - 1)) return w - 1;
    return static_cast<int32_t>(v);
  };
  for (int32_t i = 0; i < n; ++i) {
    // The pixel is read in full before any is written, so in and out may be the same buffer.
    float p[4] = {src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3]};
    if (defined) {
      switch (record->readFormat) {
        case GL_ALPHA: p[3] = e[index(p[3])]; break;
        case GL_LUMINANCE:
          for (int c = 0; c < 3; ++c) p[c] = e[index(p[c])];
          break;
        case GL_LUMINANCE_ALPHA:
          // Entries are interleaved pairs: luminance at twice the index, alpha right after it.
          // Red, green and blue each look up luminance separately, so they may end up different.
          for (int c = 0; c < 3; ++c) p[c] = e[2 * index(p[c])];
          p[3] = e[2 * index(p[3]) + 1];
          break;
        case GL_INTENSITY:
          // Intensity replaces alpha too, unlike luminance.
          for (float& c : p) c = e[index(c)];
          break;
        case GL_RGB:
          // Component c is taken from its own index's entry, so one pixel can draw on three
          // different entries.
          for (int c = 0; c < 3; ++c) p[c] = e[3 * index(p[c]) + c];
          break;
        case GL_RGBA:
          for (int c = 0; c < 4; ++c) p[c] = e[4 * index(p[c]) + c];
          break;
        default: break;
      }
    }
    std::memcpy(dst + 4 * i, p, sizeof p);
  }
}

// The three stages differ only in the record they pass, numbered as in tableIndex.
void pxColorTableStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  pxColorTableLookup(t, &gc->pixel.colorTables[0], in, out);
}
void pxPostConvColorTableStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  pxColorTableLookup(t, &gc->pixel.colorTables[1], in, out);
}
void pxPostMatrixColorTableStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  pxColorTableLookup(t, &gc->pixel.colorTables[2], in, out);
}

// ---- the GL functions ----

void imColorTable(GLenum target, GLenum internalformat, GLsizei width, GLenum format, GLenum type, const void* table) {
  // The pattern of these functions: enter, check the arguments, flush deferred work, open the
  // client data, store, close. A failed check leaves the table unchanged.
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (const uint32_t e = pxValidateColorTableArgs(target, internalformat, width, format, type))
    return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  // A proxy reads no entries; a real table's come from client memory or
  // the bound unpack buffer at the offset `table` gives.
  PixelBufferRange range;
  const bool proxy = target == GL_PROXY_COLOR_TABLE || target == GL_PROXY_POST_CONVOLUTION_COLOR_TABLE ||
                     target == GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE;
  // With zero bytes and a null pointer the open and close below can serve a proxy as well, without
  // requiring any data from the client.
  const uint64_t bytes = proxy ? 0 : gcPixelImageExtent(gc, false, width, 1, 1, format, type);
  if (!gcOpenPixelBufferRange(gc, false, proxy ? nullptr : table, bytes, &range)) return;
  pxStoreColorTable(gc, target, internalformat, width, format, type, proxy ? table : range.data);
  // Closed whatever the store returned, because the lookup or the allocation can still fail after
  // the open.
  gcClosePixelBufferRange(gc, &range);
}

void imColorSubTable(GLenum target, GLsizei start, GLsizei count, GLenum format, GLenum type, const void* data) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (const uint32_t e = pxValidateColorSubTableArgs(target, start, count, format, type))
    return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  PixelBufferRange range;
  // Opened before the range is compared with the table's width, so the extent covers count entries
  // even when the store then refuses them.
  if (!gcOpenPixelBufferRange(gc, false, data, gcPixelImageExtent(gc, false, count, 1, 1, format, type), &range)) return;
  pxStoreColorSubTable(gc, target, start, count, format, type, range.data);
  gcClosePixelBufferRange(gc, &range);
}

void imCopyColorTable(GLenum target, GLenum internalformat, GLint x, GLint y, GLsizei width) {
  GlContext* gc = pxImagingEnter();
  if (!gc || !pxReadFramebufferCopyable(gc)) return;
  // A copy has no client format or type; GL_RGBA and GL_FLOAT fill those arguments, and the size
  // limit is therefore counted in floats.
  if (const uint32_t e = pxValidateColorTableArgs(target, internalformat, width, GL_RGBA, GL_FLOAT))
    return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  pxCopyColorTable(gc, target, internalformat, x, y, width);
}

void imCopyColorSubTable(GLenum target, GLsizei start, GLint x, GLint y, GLsizei width) {
  GlContext* gc = pxImagingEnter();
  if (!gc || !pxReadFramebufferCopyable(gc)) return;
  if (const uint32_t e = pxValidateColorSubTableArgs(target, start, width, GL_RGBA, GL_FLOAT))
    return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  pxCopyColorSubTable(gc, target, start, x, y, width);
}

void imGetColorTable(GLenum target, GLenum format, GLenum type, void* table) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  // GL_RGB and width 0 fill the arguments a read does not have, leaving the target, format and
  // type to be checked. Proxies pass here and are refused in pxReadColorTable.
  if (const uint32_t e = pxValidateColorTableArgs(target, GL_RGB, 0, format, type)) return gcSetContextError(gc, e);
  pxReadColorTable(gc, target, format, type, table);
}

// The last argument tells setParameter how to read the untyped pointer, so it has to match the
// type of params.
void imColorTableParameteriv(GLenum target, GLenum pname, const GLint* params) {
  setParameter(target, pname, params, false);
}
void imColorTableParameterfv(GLenum target, GLenum pname, const GLfloat* params) {
  setParameter(target, pname, params, true);
}
void imGetColorTableParameteriv(GLenum target, GLenum pname, GLint* params) {
  getParameter(target, pname, params, false);
}
void imGetColorTableParameterfv(GLenum target, GLenum pname, GLfloat* params) {
  getParameter(target, pname, params, true);
}

}  // namespace zticd
