// glPixelStore, glPixelZoom, glPixelTransfer and the pixel maps, with the
// pixel state's creation and release.
#include "glcore/pixel_state.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/pixel_buffer_ranges.h"
#include "pixel/pixel_pipeline.h"

namespace zticd {

namespace {

// The ten map names are consecutive enums, so a valid name minus kFirstMap is its index in
// gc->pixel.maps: I_TO_I is 0 and A_TO_A is 9. Check a name with isMap before using it this way.
constexpr GLenum kFirstMap = GL_PIXEL_MAP_I_TO_I;  // 0x0C70
constexpr GLenum kLastMap = GL_PIXEL_MAP_A_TO_A;   // 0x0C79
// These three bits belong to word 7 of gc->dirty.sw. The pixel maps have no bit of their own and
// share the transfer bit.
constexpr uint32_t kSwDirty7PixelStore = 0x4;
constexpr uint32_t kSwDirty7PixelTransfer = 0x8;
constexpr uint32_t kSwDirty7PixelZoom = 0x10;

// Common entry of the setters: refused inside glBegin/glEnd, otherwise the
// pending batch is flushed before the arguments are looked at.
GlContext* enterSetter() {
  // A null result means the call was refused, and the setter must return without touching state.
  // The flush comes before any change so that the batched work is not issued under the new pixel
  // state.
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  gcFlushDeferred(gc);
  return gc;
}

inline bool isMap(GLenum map) { return map >= kFirstMap && map <= kLastMap; }
// I_TO_I and S_TO_S hold integers.
inline bool isIntegerMap(GLenum map) { return map == GL_PIXEL_MAP_I_TO_I || map == GL_PIXEL_MAP_S_TO_S; }
// The index-sourced maps (I_TO_I, S_TO_S, I_TO_R/G/B/A) need a power-of-two size.
inline bool isIndexSourced(GLenum map) { return map <= GL_PIXEL_MAP_I_TO_A; }

// Half away from zero, then toward zero; values beyond the 32-bit range
// saturate instead of overflowing.
int32_t roundToInt(double x) {
  // Adding the half with the sign of x lets the truncating cast round both ways: 2.5 becomes 3.0
  // and gives 3, while -2.5 becomes -3.0 and gives -3.
  const double r = x >= 0.0 ? x + 0.5 : x - 0.5;
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  // A NaN fails both range comparisons and arrives here. It must not reach the cast, because
  // converting a NaN or an out-of-range double to int is undefined in C++.
  if (r != r) return 0;
  return static_cast<int32_t>(r);
}

// Drops the fraction, so 2.7 gives 2 and -2.7 gives -2, with the same saturation and NaN result as
// roundToInt.
int32_t truncToInt(double x) {
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  if (x != x) return 0;
  return static_cast<int32_t>(x);
}

// Runs after a store field has been written: it notifies the device hook and marks the software
// state dirty. Every path that writes a pack or unpack field has to end here.
void storeChanged(GlContext* gc) {
  gc->hw.pixelStoreChanged(gc);
  gcDirtyMark(gc->dirty.sw, 7, kSwDirty7PixelStore);
}

// The pack or unpack record a pname names, 0 when it names neither.
PixelStoreRecord* storeRecordOf(GlContext* gc, GLenum pname) {
  switch (pname) {
    case GL_PACK_ALIGNMENT: case GL_PACK_SWAP_BYTES: case GL_PACK_LSB_FIRST: case GL_PACK_ROW_LENGTH:
    case GL_PACK_SKIP_ROWS: case GL_PACK_SKIP_PIXELS: case GL_PACK_SKIP_IMAGES: case GL_PACK_IMAGE_HEIGHT:
      return &gc->pixel.store.pack;
    case GL_UNPACK_ALIGNMENT: case GL_UNPACK_SWAP_BYTES: case GL_UNPACK_LSB_FIRST: case GL_UNPACK_ROW_LENGTH:
    case GL_UNPACK_SKIP_ROWS: case GL_UNPACK_SKIP_PIXELS: case GL_UNPACK_SKIP_IMAGES: case GL_UNPACK_IMAGE_HEIGHT:
      return &gc->pixel.store.unpack;
    default:
      return nullptr;
  }
}

// The field of a pixel-store record a pname names.
int32_t* storeFieldOf(PixelStoreRecord* r, GLenum pname) {
  switch (pname) {
    case GL_PACK_ALIGNMENT: case GL_UNPACK_ALIGNMENT: return &r->alignment;
    case GL_PACK_SWAP_BYTES: case GL_UNPACK_SWAP_BYTES: return &r->swapBytes;
    case GL_PACK_LSB_FIRST: case GL_UNPACK_LSB_FIRST: return &r->lsbFirst;
    case GL_PACK_ROW_LENGTH: case GL_UNPACK_ROW_LENGTH: return &r->rowLength;
    case GL_PACK_SKIP_ROWS: case GL_UNPACK_SKIP_ROWS: return &r->skipRows;
    case GL_PACK_SKIP_PIXELS: case GL_UNPACK_SKIP_PIXELS: return &r->skipPixels;
    case GL_PACK_SKIP_IMAGES: case GL_UNPACK_SKIP_IMAGES: return &r->skipImages;
    default: return &r->imageHeight;
  }
}

// Validates and stores one parameter. Each refusal returns before the write and before
// storeChanged, so a bad call changes only the error state.
void pixelStore(GlContext* gc, GLenum pname, GLint param) {
  PixelStoreRecord* record = storeRecordOf(gc, pname);
  if (!record) return gcSetContextError(gc, GL_INVALID_ENUM);
  int32_t* field = storeFieldOf(record, pname);
  // Comparing field addresses instead of names lets the pack and unpack variants share one set of
  // rules: alignment is 1, 2, 4 or 8, the two flags become 0 or 1, and the rest must not be
  // negative.
  if (field == &record->alignment) {
    if (param != 1 && param != 2 && param != 4 && param != 8) return gcSetContextError(gc, GL_INVALID_VALUE);
    *field = param;
  } else if (field == &record->swapBytes || field == &record->lsbFirst) {
    *field = param != 0;
  } else {
    if (param < 0) return gcSetContextError(gc, GL_INVALID_VALUE);
    *field = param;
  }
  storeChanged(gc);
}

// The float field of the transfer record a pname names, 0 when none.
float* transferFloatOf(PixelTransferState* t, GLenum pname) {
  switch (pname) {
    case GL_RED_SCALE: return &t->scale[kPixelRed];
    case GL_GREEN_SCALE: return &t->scale[kPixelGreen];
    case GL_BLUE_SCALE: return &t->scale[kPixelBlue];
    case GL_ALPHA_SCALE: return &t->scale[kPixelAlpha];
    case GL_DEPTH_SCALE: return &t->scale[kPixelDepth];
    case GL_RED_BIAS: return &t->bias[kPixelRed];
    case GL_GREEN_BIAS: return &t->bias[kPixelGreen];
    case GL_BLUE_BIAS: return &t->bias[kPixelBlue];
    case GL_ALPHA_BIAS: return &t->bias[kPixelAlpha];
    case GL_DEPTH_BIAS: return &t->bias[kPixelDepth];
    default: break;
  }
  // Each of the four post-stage groups is a run of consecutive enums in red, green, blue, alpha
  // order, so the distance from the red name is the array index: the blue scale gives 2.
  if (pname >= GL_POST_CONVOLUTION_RED_SCALE && pname <= GL_POST_CONVOLUTION_ALPHA_SCALE)
    return &t->postConvolutionScale[pname - GL_POST_CONVOLUTION_RED_SCALE];
  if (pname >= GL_POST_CONVOLUTION_RED_BIAS && pname <= GL_POST_CONVOLUTION_ALPHA_BIAS)
    return &t->postConvolutionBias[pname - GL_POST_CONVOLUTION_RED_BIAS];
  if (pname >= GL_POST_COLOR_MATRIX_RED_SCALE && pname <= GL_POST_COLOR_MATRIX_ALPHA_SCALE)
    return &t->postColorMatrixScale[pname - GL_POST_COLOR_MATRIX_RED_SCALE];
  if (pname >= GL_POST_COLOR_MATRIX_RED_BIAS && pname <= GL_POST_COLOR_MATRIX_ALPHA_BIAS)
    return &t->postColorMatrixBias[pname - GL_POST_COLOR_MATRIX_RED_BIAS];
  return nullptr;
}

// Entries of a map after an accepted glPixelMap*: converted by source type.
enum MapSource { kMapFloat, kMapUint, kMapUshort };

// Writes count four-byte entries to out, as int32_t or float according to the map, whatever the
// source type. The source type only decides how values is read, so out needs count * 4 bytes even
// for ushort input.
void convertMapEntries(GLenum map, int32_t count, const void* values, MapSource source, void* out) {
  if (isIntegerMap(map)) {
    int32_t* o = static_cast<int32_t*>(out);
    for (int32_t i = 0; i < count; ++i) {
      switch (source) {
        case kMapFloat: o[i] = roundToInt(static_cast<const GLfloat*>(values)[i]); break;
        // A value above 0x7FFFFFFF is held as a negative int with the same bits. imGetPixelMapuiv
        // casts it back, so 0xFFFFFFFF is stored as -1 and read as 0xFFFFFFFF.
        case kMapUint: o[i] = static_cast<int32_t>(static_cast<const GLuint*>(values)[i]); break;
        default: o[i] = static_cast<const GLushort*>(values)[i]; break;
      }
    }
    return;
  }
  float* o = static_cast<float*>(out);
  for (int32_t i = 0; i < count; ++i) {
    switch (source) {
      case kMapFloat: {
        const float v = static_cast<const GLfloat*>(values)[i];
        o[i] = v > 1.0f ? 1.0f : (v >= 0.0f ? v : 0.0f);  // a NaN ends as 0
        break;
      }
      case kMapUint:
        // The division is done in double because a float cannot hold every 32-bit integer. 0 maps
        // to 0.0 and 0xFFFFFFFF to exactly 1.0.
        o[i] = static_cast<float>(static_cast<double>(static_cast<const GLuint*>(values)[i]) / 4294967295.0);
        break;
      default:
        o[i] = static_cast<float>(static_cast<const GLushort*>(values)[i]) / 65535.0f;
        break;
    }
  }
}

// Shared body of the three glPixelMap entries. source selects the conversion, while slotType is
// only passed on to the device hook.
void pixelMap(GLenum map, GLsizei mapsize, const void* values, MapSource source, GLenum slotType) {
  GlContext* gc = enterSetter();
  if (!gc) return;
  if (!isMap(map)) return gcSetContextError(gc, GL_INVALID_ENUM);
  // A power of two has a single bit set, so 8 & 7 is 0 and passes while 6 & 5 is 4 and is refused.
  // The test for less than 1 is needed because 0 would pass the bit test.
  if (isIndexSourced(map) ? (mapsize < 1 || (mapsize & (mapsize - 1)) != 0) : mapsize < 0)
    return gcSetContextError(gc, GL_INVALID_VALUE);
  if (mapsize > kGcMaxPixelMapTable) return gcSetContextError(gc, GL_INVALID_VALUE);
  // Only the component maps R_TO_R to A_TO_A can get here with size 0, as the index-sourced ones
  // were refused above. The map then holds the single default entry instead of none.
  if (mapsize == 0) {
    if (!gcResetPixelMap(gc, map)) return;
  } else {
    // The new entries are made before the old ones go, so that a size whose
    // entries cannot be allocated leaves the map as it was.
    // With an unpack buffer bound, values is an offset into it.
    PixelBufferRange range;
    // This is the size of the source, not of the stored map: 16 ushorts are 32 bytes to read but
    // take 64 bytes as entries.
    const uint64_t bytes = static_cast<uint64_t>(mapsize) * (source == kMapUshort ? 2u : 4u);
    if (!gcOpenPixelBufferRange(gc, false, values, bytes, &range)) return;
    void* entries = gc->services.alloc(gc, static_cast<uint32_t>(mapsize) * 4u);
    if (!entries) {
      // The range is already open here, so this exit has to close it too, as the normal path does
      // after converting.
      gcClosePixelBufferRange(gc, &range);
      return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    }
    convertMapEntries(map, mapsize, range.data, source, entries);
    gcClosePixelBufferRange(gc, &range);
    // Conversion has finished, so nothing can fail between releasing the old entries and
    // installing the new ones. The map owns entries from here until gcFreePixelMap or a later
    // replacement.
    gcFreePixelMap(gc, map);
    PixelMap& m = gc->pixel.maps[map - kFirstMap];
    m.entries = entries;
    m.count = mapsize;
  }
  gc->hw.pixelMapChanged(gc, slotType);
  gcDirtyMark(gc->dirty.sw, 7, kSwDirty7PixelTransfer);
}

// Common entry of the getters: refused inside glBegin/glEnd, no flush; the
// map, 0 when refused. `range` is where the entries of `entryBytes` bytes
// each go: the client's values, or the staging copy of the bound pack
// buffer's range at that offset.
const PixelMap* enterMapGetter(GLenum map, void* values, uint32_t entryBytes, PixelBufferRange* range) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return nullptr;
  if (!isMap(map)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  const PixelMap* m = &gc->pixel.maps[map - kFirstMap];
  // The count is clamped at 0 before the cast, since a negative value would turn into a huge
  // unsigned byte length.
  const uint64_t bytes = static_cast<uint64_t>(m->count > 0 ? m->count : 0) * entryBytes;
  if (!gcOpenPixelBufferRange(gc, true, values, bytes, range)) return nullptr;
  return m;
}

// Overwrites the whole record, including its storage pointer, without freeing it. A caller whose
// record may own storage must release that first, as gcInitPixelState does.
void initColorTable(ColorTableRecord& t, uint32_t target) {
  t = {};
  t.target = target;
  t.internalFormat = GL_RGBA;
  t.storageType = GL_FLOAT;
  t.storageFormat = t.readFormat = GL_RGBA;
  for (float& s : t.scale) s = 1.0f;
}

// Each channel's largest value: its mask shifted down to bit 0.
float channelMaximum(uint32_t mask) {
  if (mask == 0) return 0.0f;
  while ((mask & 1u) == 0) mask >>= 1;
  return static_cast<float>(mask);
}

}  // namespace

bool gcResetPixelMap(GlContext* gc, GLenum map) {
  if (!isMap(map)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return false;
  }
  // The new entry is allocated before the old ones are freed, which is what lets a failed
  // allocation leave the map intact. Four bytes fit one entry of either kind.
  void* entry = gc->services.alloc(gc, 4);
  if (!entry) {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
    return false;
  }
  std::memset(entry, 0, 4);  // integer 0 and float 0.0 alike
  gcFreePixelMap(gc, map);
  PixelMap& m = gc->pixel.maps[map - kFirstMap];
  m.entries = entry;
  m.count = 1;
  return true;
}

// Clears the pointer and the count after freeing, so a repeated call does nothing. A name outside
// the range is ignored without recording an error.
void gcFreePixelMap(GlContext* gc, GLenum map) {
  if (!isMap(map)) return;
  PixelMap& m = gc->pixel.maps[map - kFirstMap];
  if (m.entries) gc->services.free(gc, m.entries);
  m.entries = nullptr;
  m.count = 0;
}

// Returns 1 on success and 0 when a map entry cannot be allocated. Non-null map, table, filter and
// histogram pointers are freed on the way, so the pixel state must hold nulls or owned blocks on
// entry, not uninitialised memory.
int32_t gcInitPixelState(GlContext* gc) {
  PixelState& p = gc->pixel;
  p.store = {};
  p.store.pack.alignment = 4;
  p.store.unpack.alignment = 4;
  PixelTransferState& t = p.transfer;
  t = {};
  for (float& s : t.scale) s = 1.0f;
  t.zoomX = t.zoomY = 1.0f;
  for (int i = 0; i < 4; ++i) t.postConvolutionScale[i] = t.postColorMatrixScale[i] = 1.0f;
  for (GLenum map = kFirstMap; map <= kLastMap; ++map)
    if (!gcResetPixelMap(gc, map)) return 0;

  // The three target arrays are indexed together with p.colorTables, p.proxyColorTables and
  // p.filters, so their order fixes which record serves which target.
  static const uint32_t tableTargets[3] = {GL_COLOR_TABLE, GL_POST_CONVOLUTION_COLOR_TABLE,
                                           GL_POST_COLOR_MATRIX_COLOR_TABLE};
  static const uint32_t proxyTargets[3] = {GL_PROXY_COLOR_TABLE, GL_PROXY_POST_CONVOLUTION_COLOR_TABLE,
                                           GL_PROXY_POST_COLOR_MATRIX_COLOR_TABLE};
  static const uint32_t filterTargets[3] = {GL_CONVOLUTION_1D, GL_CONVOLUTION_2D, GL_SEPARABLE_2D};
  for (int i = 0; i < 3; ++i) {
    // Storage must go before initColorTable resets the record, or the only pointer to it would be
    // lost. The filter image below follows the same order.
    if (p.colorTables[i].storage) gc->services.free(gc, p.colorTables[i].storage);
    initColorTable(p.colorTables[i], tableTargets[i]);
    initColorTable(p.proxyColorTables[i], proxyTargets[i]);
    ConvolutionFilterRecord& f = p.filters[i];
    if (f.image) gc->services.free(gc, f.image);
    f = {};
    f.target = filterTargets[i];
    f.internalFormat = f.format = f.readFormat = GL_RGBA;
    f.storageType = GL_FLOAT;
    for (float& s : f.scale) s = 1.0f;
    f.borderMode = GL_REDUCE;
  }
  if (p.histogram.counts) gc->services.free(gc, p.histogram.counts);
  p.histogram = {};
  p.histogram.internalFormat = p.histogram.baseFormat = p.histogram.readFormat = GL_RGBA;
  p.histogram.storageType = GL_UNSIGNED_INT;
  p.proxyHistogram = p.histogram;
  // The proxy is copied from the finished histogram defaults. Its counts pointer is kept null so
  // that the two records never own the same block.
  p.proxyHistogram.counts = nullptr;
  p.minmax = {};
  p.minmax.internalFormat = p.minmax.baseFormat = p.minmax.readFormat = GL_RGBA;
  p.minmax.storageType = GL_FLOAT;
  for (uint32_t& format : p.imagingFormats) format = GL_RGBA;
  p.imagingType = GL_FLOAT;
  return 1;
}

// Allocates the five lookup tables and fills them from the visual's channel masks. Tables that
// already exist are kept and only refilled. On a failed allocation it returns 0, and the tables
// made so far stay in p.lookup for gcFreePixelState.
int32_t gcInitPixelMaps(GlContext* gc) {
  PixelState& p = gc->pixel;
  for (float*& table : p.lookup) {
    if (table) continue;
    table = static_cast<float*>(gc->services.alloc(gc, kGcLookupEntries * sizeof(float)));
    if (!table) return 0;
  }
  const Visual& v = gc->visual;
  const float red = channelMaximum(v.redMask);
  const float green = channelMaximum(v.greenMask);
  const float blue = channelMaximum(v.blueMask);
  const float alpha = channelMaximum(v.alphaMask);
  const uint32_t redMax = static_cast<uint32_t>(red);
  for (int i = 0; i < kGcLookupEntries; ++i) {
    const float f = static_cast<float>(i);
    // Scales an index of 0 to 255 to the channel's own range. With a 5-bit red mask the maximum is
    // 31, so entry 255 holds 31.0 and entry 128 about 15.56, unrounded.
    p.lookup[0][i] = f * red / 255.0f;
    p.lookup[1][i] = f * green / 255.0f;
    p.lookup[2][i] = f * blue / 255.0f;
    // Without alpha bits the index is kept as it is, so entry 255 holds 255.0. The scaling would
    // have made the whole table zero.
    p.lookup[3][i] = v.alphaMask ? f * alpha / 255.0f : f * 1.0f;
    // This table masks instead of scaling: with a red maximum of 31, index 40 gives 8.
    p.lookup[4][i] = static_cast<float>(static_cast<uint32_t>(i) & redMax);
  }
  p.lookupStale = 0;
  return 1;
}

// Releases what the two init functions and later calls attached to the pixel state. The pointers
// are cleared as they are freed, so the records do not refer to released memory.
void gcFreePixelState(GlContext* gc) {
  pxFreeLookupTables(gc);
  PixelState& p = gc->pixel;
  for (GLenum map = kFirstMap; map <= kLastMap; ++map) gcFreePixelMap(gc, map);
  for (float*& table : p.lookup) {
    if (table) gc->services.free(gc, table);
    table = nullptr;
  }
  for (ConvolutionFilterRecord& f : p.filters) {
    if (f.image) gc->services.free(gc, f.image);
    f.image = nullptr;
  }
  for (ColorTableRecord& t : p.colorTables) {
    if (t.storage) gc->services.free(gc, t.storage);
    t.storage = nullptr;
  }
  if (p.histogram.counts) gc->services.free(gc, p.histogram.counts);
  p.histogram.counts = nullptr;
}

void imPixelStorei(GLenum pname, GLint param) {
  GlContext* gc = enterSetter();
  if (gc) pixelStore(gc, pname, param);
}

// The conversion depends on the parameter: flags are tested against zero, alignment, row length
// and the row and pixel skips are rounded, and the rest is truncated. Unknown names also go
// through imPixelStorei, which records the error.
void imPixelStoref(GLenum pname, GLfloat param) {
  GlContext* gc = gcCurrent();
  if (!gcOutsideBegin(gc)) return;
  switch (pname) {
    case GL_PACK_SWAP_BYTES: case GL_UNPACK_SWAP_BYTES: case GL_PACK_LSB_FIRST: case GL_UNPACK_LSB_FIRST: {
      // The flags are written here directly, because going through an integer would turn 0.25 into
      // 0 and so false. This branch bypasses enterSetter and must therefore flush and call
      // storeChanged itself.
      gcFlushDeferred(gc);
      *storeFieldOf(storeRecordOf(gc, pname), pname) = param != 0.0f;
      storeChanged(gc);
      return;
    }
    case GL_PACK_ALIGNMENT: case GL_UNPACK_ALIGNMENT: case GL_PACK_ROW_LENGTH: case GL_UNPACK_ROW_LENGTH:
    case GL_PACK_SKIP_ROWS: case GL_UNPACK_SKIP_ROWS: case GL_PACK_SKIP_PIXELS: case GL_UNPACK_SKIP_PIXELS:
      return imPixelStorei(pname, roundToInt(param));
    default:
      return imPixelStorei(pname, truncToInt(param));
  }
}

// Both factors are stored as given, with no range check, so zero and negative zooms are accepted.
void imPixelZoom(GLfloat xfactor, GLfloat yfactor) {
  GlContext* gc = enterSetter();
  if (!gc) return;
  gc->pixel.transfer.zoomX = xfactor;
  gc->pixel.transfer.zoomY = yfactor;
  gc->hw.pixelZoomChanged(gc);
  gcDirtyMark(gc->dirty.sw, 7, kSwDirty7PixelZoom);
}

void imPixelTransferf(GLenum pname, GLfloat param) {
  GlContext* gc = enterSetter();
  if (!gc) return;
  PixelTransferState& t = gc->pixel.transfer;
  switch (pname) {
    case GL_MAP_COLOR: t.mapColor = param != 0.0f; break;
    case GL_MAP_STENCIL: t.mapStencil = param != 0.0f; break;
    // Shift and offset are integers and are rounded to nearest, so 2.6 is stored as 3. The scales
    // and biases below keep the float unchanged.
    case GL_INDEX_SHIFT: t.indexShift = roundToInt(param); break;
    case GL_INDEX_OFFSET: t.indexOffset = roundToInt(param); break;
    default: {
      float* field = transferFloatOf(&t, pname);
      // Returning here skips the hook and the dirty mark, which is right because no field was
      // written.
      if (!field) return gcSetContextError(gc, GL_INVALID_ENUM);
      *field = param;
      break;
    }
  }
  gc->hw.pixelTransferChanged(gc);
  gcDirtyMark(gc->dirty.sw, 7, kSwDirty7PixelTransfer);
}

void imPixelTransferi(GLenum pname, GLint param) { imPixelTransferf(pname, static_cast<GLfloat>(param)); }

void imPixelMapfv(GLenum map, GLsizei mapsize, const GLfloat* values) {
  pixelMap(map, mapsize, values, kMapFloat, GL_FLOAT);
}
void imPixelMapuiv(GLenum map, GLsizei mapsize, const GLuint* values) {
  pixelMap(map, mapsize, values, kMapUint, GL_UNSIGNED_INT);
}
void imPixelMapusv(GLenum map, GLsizei mapsize, const GLushort* values) {
  pixelMap(map, mapsize, values, kMapUshort, GL_UNSIGNED_SHORT);
}

void imGetPixelMapfv(GLenum map, GLfloat* values) {
  PixelBufferRange range;
  const PixelMap* m = enterMapGetter(map, values, sizeof(GLfloat), &range);
  if (!m) return;
  auto* out = static_cast<GLfloat*>(range.data);
  if (isIntegerMap(map)) {
    const int32_t* e = static_cast<const int32_t*>(m->entries);
    for (int32_t i = 0; i < m->count; ++i) out[i] = static_cast<GLfloat>(e[i]);
  } else if (m->count > 0) {
    // These entries are already floats in the caller's format and can be copied as a block.
    // Integer maps need the loop above, as their bits are not float values.
    std::memcpy(out, m->entries, static_cast<size_t>(m->count) * sizeof(float));
  }
  gcClosePixelBufferRange(gcCurrent(), &range);
}

void imGetPixelMapuiv(GLenum map, GLuint* values) {
  PixelBufferRange range;
  const PixelMap* m = enterMapGetter(map, values, sizeof(GLuint), &range);
  if (!m) return;
  auto* out = static_cast<GLuint*>(range.data);
  if (isIntegerMap(map)) {
    const int32_t* e = static_cast<const int32_t*>(m->entries);
    for (int32_t i = 0; i < m->count; ++i) out[i] = static_cast<GLuint>(e[i]);
  } else {
    const float* e = static_cast<const float*>(m->entries);
    // The product is formed in double and the fraction dropped, so 0.5 reads back as 2147483647.
    // Stored entries lie between 0 and 1, which keeps the result inside 32 bits.
    for (int32_t i = 0; i < m->count; ++i) out[i] = static_cast<GLuint>(static_cast<double>(e[i]) * 4294967295.0);
  }
  gcClosePixelBufferRange(gcCurrent(), &range);
}

void imGetPixelMapusv(GLenum map, GLushort* values) {
  PixelBufferRange range;
  const PixelMap* m = enterMapGetter(map, values, sizeof(GLushort), &range);
  if (!m) return;
  auto* out = static_cast<GLushort*>(range.data);
  if (isIntegerMap(map)) {
    const int32_t* e = static_cast<const int32_t*>(m->entries);
    // Integer entries are 32 bits wide and only the low 16 are returned: 65537 reads as 1 and -1
    // as 65535.
    for (int32_t i = 0; i < m->count; ++i) out[i] = static_cast<GLushort>(e[i] & 0xFFFF);
  } else {
    const float* e = static_cast<const float*>(m->entries);
    for (int32_t i = 0; i < m->count; ++i) out[i] = static_cast<GLushort>(e[i] * 65535.0f);
  }
  // The close has to follow the last write, since with a pack buffer bound the loop filled a
  // staging copy and not the buffer itself.
  gcClosePixelBufferRange(gcCurrent(), &range);
}

}  // namespace zticd
