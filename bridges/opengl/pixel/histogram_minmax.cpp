// The histogram and minmax: their GL functions and records, the reads
// through the memory-to-memory transfer, and the accumulating stages that
// end the imaging part of a pipeline (as sinks, the pixels go no further).
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "dispatch/gl_entry_decls.h"
#include "globjects/pixel_buffer_ranges.h"
#include "pixel/imaging.h"
#include "pixel/memory_transfer.h"
#include "pixel/transfer_summary.h"

namespace zticd {

namespace {

// Largest counter block a histogram may occupy, in bytes. A block of exactly this size still
// passes, so at four bytes per counter an RGBA histogram can be 8192 bins wide (8192 x 16 =
// 131072), and an alpha or luminance one 32768.
constexpr uint32_t kCounterBytesLimit = 0x20000;  // 131072
constexpr uint32_t kDirtyHistogram = 0x800;
constexpr uint32_t kDirtyMinmax = 0x1000;
// Kept as a bit pattern and copied into a float in pxResetMinmaxValues; it is the largest finite
// single-precision value.
constexpr uint32_t kLargestFloatBits = 0x7F7FFFFF;

// Histogram and minmax take the colour-table formats without the intensity
// and floating-point ones.
bool histogramFormat(uint32_t internalFormat, PxImagingFormat* out) {
  // The lookup fills out before the intensity test, so out can hold an intensity base even when
  // the answer is false. Callers must go by the return value.
  return pxImagingBaseFormat(internalFormat, false, out) && out->base != GL_INTENSITY;
}

// The descriptor belongs to the context and is not allocated per call: a second call wipes what
// the first one set up, so one transfer has to be finished before the next begins.
PixelTransfer* scratchTransfer(GlContext* gc) {
  PixelTransfer* t = &gc->pixel.transferDescriptor;
  pxClearTransfer(t);
  t->zoomX = t->zoomY = 1.0f;
  return t;
}

// Clearing the lowest set bit leaves zero only for a power of two: 256 & 255 is 0, while 96 & 95
// is 64. Zero passes as well, and negative widths are stopped before the bit test.
inline bool isPowerOfTwoOrZero(int32_t w) { return w >= 0 && (w & (w - 1)) == 0; }

// The RGBA channels a base format's stages use, in counter order.
template <uint32_t Base>
struct Used;
// n is how many counters or values one bin or pixel has, and c gives the source channel of each
// within an RGBA float pixel. Entries of c past n are zero filler, which the loops never reach.
template <> struct Used<GL_ALPHA> { static constexpr int n = 1; static constexpr int c[4] = {3}; };
template <> struct Used<GL_LUMINANCE> { static constexpr int n = 1; static constexpr int c[4] = {0}; };
template <> struct Used<GL_LUMINANCE_ALPHA> { static constexpr int n = 2; static constexpr int c[4] = {0, 3}; };
template <> struct Used<GL_RGB> { static constexpr int n = 3; static constexpr int c[4] = {0, 1, 2}; };
template <> struct Used<GL_RGBA> { static constexpr int n = 4; static constexpr int c[4] = {0, 1, 2, 3}; };

// Counts a span of RGBA floats into the context's histogram. Base fixes the channels at compile
// time and must match the format the counter block was allocated for, because the counters are
// interleaved with Used<Base>::n per bin. pickStage keeps the two in step by choosing from the
// record's readFormat.
template <uint32_t Base, bool Sink>
void histogramStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const HistogramRecord& h = gc->pixel.histogram;
  const int32_t count = t->spanPixels;
  const float* p = static_cast<const float*>(in);
  // The block can be null after a failed allocation, and the width zero after a refused or empty
  // definition. Counting is then skipped, but a pass-on stage still hands its pixels to the next
  // stage.
  if (h.counts && h.width > 0) {
    const int32_t last = h.width - 1;
    const float scale = static_cast<float>(last);
    for (int32_t i = 0; i < count; ++i) {
      for (int k = 0; k < Used<Base>::n; ++k) {
        // Maps [0, 1] onto bins 0 to width - 1, rounding to the nearest. With 256 bins, 0.5 gives
        // 0.5 x 255 + 0.5 = 128, so bin 128.
        const double v = static_cast<double>(p[4 * i + Used<Base>::c[k]]) * scale + 0.5;
        // The test is written as a negation so that a NaN lands in bin 0, and the upper bound is
        // compared before the cast, because converting an out-of-range double to an integer is
        // undefined. Components below 0 or above 1 count in the first or last bin.
        const int32_t bin = !(v > 0.0) ? 0 : (v >= last ? last : static_cast<int32_t>(v));
        ++h.counts[bin * Used<Base>::n + k];  // wraps at 2^32
      }
    }
  }
  // Only a pass-on stage must fill out. A pixel is four floats, hence 16 bytes, and memmove allows
  // the two spans to overlap; when they are the same span there is nothing to copy.
  if (!Sink && count > 0 && in != out) std::memmove(out, in, static_cast<size_t>(count) * 16);
}

// Widens the running range by one span. The values array holds n minima followed by n maxima, so
// for GL_RGB the minima are values[0..2] and the maxima values[3..5].
template <uint32_t Base, bool Sink>
void minmaxStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  MinmaxRecord& m = gc->pixel.minmax;
  const int32_t count = t->spanPixels;
  const float* p = static_cast<const float*>(in);
  constexpr int n = Used<Base>::n;
  for (int32_t i = 0; i < count; ++i) {
    for (int k = 0; k < n; ++k) {
      const float c = p[4 * i + Used<Base>::c[k]];
      // Both comparisons are false for a NaN, so a NaN component leaves the range as it was. The
      // two tests are independent because the first value after a reset usually has to become both
      // minimum and maximum.
      if (m.values[k] > c) m.values[k] = c;
      if (c > m.values[n + k]) m.values[n + k] = c;
    }
  }
  if (!Sink && count > 0 && in != out) std::memmove(out, in, static_cast<size_t>(count) * 16);
}

// Stages by base format: pass-on, sink.
bool pickStage(uint32_t base, bool histogram, bool sink, PxStageFn* stage) {
  static const struct {
    uint32_t base;
    PxStageFn stages[4];  // histogram, histogram sink, minmax, minmax sink
  } table[] = {
      {GL_ALPHA, {pxHistogramAlphaStage, pxHistogramSinkAlphaStage, pxMinmaxAlphaStage, pxMinmaxSinkAlphaStage}},
      {GL_LUMINANCE,
       {pxHistogramLuminanceStage, pxHistogramSinkLuminanceStage, pxMinmaxLuminanceStage, pxMinmaxSinkLuminanceStage}},
      {GL_LUMINANCE_ALPHA,
       {pxHistogramLuminanceAlphaStage, pxHistogramSinkLuminanceAlphaStage, pxMinmaxLuminanceAlphaStage,
        pxMinmaxSinkLuminanceAlphaStage}},
      {GL_RGB, {pxHistogramRgbStage, pxHistogramSinkRgbStage, pxMinmaxRgbStage, pxMinmaxSinkRgbStage}},
      {GL_RGBA, {pxHistogramRgbaStage, pxHistogramSinkRgbaStage, pxMinmaxRgbaStage, pxMinmaxSinkRgbaStage}},
  };
  // The column is 0 or 2 for the kind plus 1 for a sink, so a minmax sink takes stages[3].
  for (const auto& e : table) {
    if (e.base != base) continue;
    *stage = e.stages[(histogram ? 0 : 2) + (sink ? 1 : 0)];
    return true;
  }
  return false;
}

// Reads floats or counters (width x 1 of the read format) into client
// memory, or into the bound pack buffer at the offset values gives; false
// when the range is refused (nothing written).
bool readBack(GlContext* gc, int32_t width, uint32_t readFormat, uint32_t storageType, const void* source,
              uint32_t format, uint32_t type, void* values, bool raw) {
  PixelBufferRange range;
  // The range is opened first because its size check decides whether anything may be written. The
  // extent is that of a width x 1 x 1 image in the client's format and type under the pack state.
  if (!gcOpenPixelBufferRange(gc, true, values, gcPixelImageExtent(gc, true, width, 1, 1, format, type), &range))
    return false;
  PixelTransfer* t = scratchTransfer(gc);
  pxSetSourceMemory(t, width, 1, static_cast<int32_t>(readFormat), static_cast<int32_t>(storageType), source);
  pxSetTargetClientImage(t, gc, static_cast<int32_t>(format), static_cast<int32_t>(type), range.data);
  // Counts and extremes may lie well outside [0, 1], so the transfer must not clamp them on the
  // way out.
  t->clampAllowed = 0;
  // Counters are copied as integers, while the minmax floats go through the normal conversion to
  // the client type.
  t->rawValues = raw ? 1 : 0;
  pxTransferImage(t, gc, 0);
  // Each successful open is paired with this close, which has to follow the transfer because
  // range.data is its target.
  gcClosePixelBufferRange(gc, &range);
  return true;
}

// Only GL_FLOAT selects the float form; any other type value writes an integer, so params must
// point at storage of the matching type.
void writeParameter(void* params, uint32_t type, int32_t v) {
  if (type == GL_FLOAT)
    *static_cast<GLfloat*>(params) = static_cast<float>(v);
  else
    *static_cast<GLint*>(params) = v;
}

}  // namespace

// Gives each template instance a plain function name, so that the stages can be declared in the
// header and listed in pickStage's table. One use defines four stages: histogram and minmax, each
// as pass-on and as sink.
#define PX_HISTOGRAM_STAGES(Name, Base)                                                              \
  void pxHistogram##Name##Stage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {        \
    histogramStage<Base, false>(gc, t, in, out);                                                     \
  }                                                                                                  \
  void pxHistogramSink##Name##Stage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {    \
    histogramStage<Base, true>(gc, t, in, out);                                                      \
  }                                                                                                  \
  void pxMinmax##Name##Stage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {           \
    minmaxStage<Base, false>(gc, t, in, out);                                                        \
  }                                                                                                  \
  void pxMinmaxSink##Name##Stage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {       \
    minmaxStage<Base, true>(gc, t, in, out);                                                         \
  }
PX_HISTOGRAM_STAGES(Alpha, GL_ALPHA)
PX_HISTOGRAM_STAGES(Luminance, GL_LUMINANCE)
PX_HISTOGRAM_STAGES(LuminanceAlpha, GL_LUMINANCE_ALPHA)
PX_HISTOGRAM_STAGES(Rgb, GL_RGB)
PX_HISTOGRAM_STAGES(Rgba, GL_RGBA)
#undef PX_HISTOGRAM_STAGES

uint32_t pxValidateHistogramArgs(uint32_t internalFormat, int32_t width, uint32_t target) {
  // Only the upper end of the target range is tested here; imHistogram rejects targets below
  // GL_HISTOGRAM itself. As the two enums are adjacent, the tests together leave exactly those
  // two.
  if (target > GL_PROXY_HISTOGRAM) return GL_INVALID_ENUM;
  PxImagingFormat base;
  if (!histogramFormat(internalFormat, &base)) return GL_INVALID_ENUM;
  if (!isPowerOfTwoOrZero(width)) return GL_INVALID_VALUE;
  return 0;
}

// Records GL_INVALID_ENUM itself when it answers null, so callers just return. proxy is written in
// every case.
HistogramRecord* pxLookupHistogram(GlContext* gc, uint32_t target, bool* proxy) {
  *proxy = target == GL_PROXY_HISTOGRAM;
  if (target == GL_HISTOGRAM) return &gc->pixel.histogram;
  if (target == GL_PROXY_HISTOGRAM) return &gc->pixel.proxyHistogram;
  gcSetContextError(gc, GL_INVALID_ENUM);
  return nullptr;
}

// Defines a histogram record and, unless it is a proxy, its counter block. On success the new
// counters are not yet zeroed; the caller runs pxClearHistogram next. False means the definition
// did not take effect, with the error already recorded except for a proxy that is too large.
bool pxAllocHistogram(HistogramRecord* h, GlContext* gc, bool proxy, int32_t width, uint32_t internalFormat,
                      uint8_t sink) {
  PxImagingFormat base;
  if (!histogramFormat(internalFormat, &base)) {
    gcSetContextError(gc, GL_INVALID_ENUM);
    return false;
  }
  // Computed in 64 bits so that a huge width cannot wrap below the limit: 2^30 RGBA bins need 2^34
  // bytes, which would be 0 in 32 bits.
  const uint64_t bytes = static_cast<uint64_t>(pxBaseComponents(base.base)) * 4u * static_cast<uint32_t>(width);
  if (bytes > kCounterBytesLimit) {
    // An oversized request zeroes the description, which is how a proxy query reports that the
    // size is not supported. For the real target it also turns counting off, since the stage tests
    // the width; the old counter block stays owned by the record.
    h->width = 0;
    h->baseFormat = h->internalFormat = h->readFormat = 0;
    h->storageType = 0;
    h->redSize = h->greenSize = h->blueSize = h->alphaSize = h->luminanceSize = 0;
    if (!proxy) gcSetContextError(gc, GL_TABLE_TOO_LARGE);
    return false;
  }
  if (!proxy) {
    // The record owns its block, so the old one is released before the new one is requested, and
    // the old counts are lost even if the allocation fails. A proxy never reaches this and so
    // never owns counters.
    if (h->counts) gc->services.free(gc, h->counts);
    h->counts = static_cast<uint32_t*>(gc->services.alloc(gc, static_cast<uint32_t>(bytes)));
    // A null block is an error only when bytes were requested; a width of zero legitimately ends
    // up without one.
    if (!h->counts && bytes != 0) {
      gcSetContextError(gc, GL_OUT_OF_MEMORY);
      return false;
    }
  }
  h->width = width;
  h->baseFormat = h->readFormat = base.base;
  h->internalFormat = internalFormat;
  h->storageType = GL_UNSIGNED_INT;
  // Counters are 32 bits wide whatever component sizes the internal format names, so each
  // component that is present reports 32.
  h->redSize = base.has[0] ? 32 : 0;
  h->greenSize = base.has[1] ? 32 : 0;
  h->blueSize = base.has[2] ? 32 : 0;
  h->alphaSize = base.has[3] ? 32 : 0;
  h->luminanceSize = base.has[4] ? 32 : 0;
  h->sink = sink ? 1 : 0;
  h->byteSize = static_cast<uint32_t>(bytes);
  return true;
}

void pxClearHistogram(HistogramRecord* h) {
  // The size follows from the record's own width and base format, so both must already describe
  // the block. An undefined or empty histogram is left alone.
  if (h->counts && h->width > 0)
    std::memset(h->counts, 0, static_cast<size_t>(h->width) * pxBaseComponents(h->baseFormat) * 4);
}

void pxGetHistogramParameter(GlContext* gc, uint32_t target, uint32_t pname, void* params, uint32_t type) {
  bool proxy = false;
  const HistogramRecord* h = pxLookupHistogram(gc, target, &proxy);
  if (!h) return;
  int32_t v;
  switch (pname) {
    case GL_HISTOGRAM_WIDTH: v = h->width; break;
    case GL_HISTOGRAM_FORMAT: v = static_cast<int32_t>(h->internalFormat); break;
    case GL_HISTOGRAM_RED_SIZE: v = h->redSize; break;
    case GL_HISTOGRAM_GREEN_SIZE: v = h->greenSize; break;
    case GL_HISTOGRAM_BLUE_SIZE: v = h->blueSize; break;
    case GL_HISTOGRAM_ALPHA_SIZE: v = h->alphaSize; break;
    case GL_HISTOGRAM_LUMINANCE_SIZE: v = h->luminanceSize; break;
    case GL_HISTOGRAM_SINK: v = h->sink; break;
    default:
      gcSetContextError(gc, GL_INVALID_ENUM);
      v = 0;
      break;
  }
  writeParameter(params, type, v);
}

uint32_t pxValidateMinmaxFormat(uint32_t internalFormat) {
  PxImagingFormat base;
  return histogramFormat(internalFormat, &base) ? 0 : GL_INVALID_ENUM;
}

void pxSetMinmaxFormat(MinmaxRecord* m, uint32_t internalFormat, uint8_t sink) {
  PxImagingFormat base = {};
  // The format is expected to have passed pxValidateMinmaxFormat. base starts zeroed so that an
  // unknown format stores a base of 0, for which no stage is found.
  histogramFormat(internalFormat, &base);
  m->internalFormat = internalFormat;
  m->baseFormat = m->readFormat = base.base;
  m->storageType = GL_FLOAT;
  m->sink = sink ? 1 : 0;
}

// Starts the range inverted, with the minima at the largest float and the maxima at its negative,
// so the first finite component replaces both. The base format must be set first, since it decides
// where the maxima begin: index 1 for luminance, index 4 for RGBA.
void pxResetMinmaxValues(MinmaxRecord* m) {
  const int32_t n = pxBaseComponents(m->baseFormat);
  float largest;
  std::memcpy(&largest, &kLargestFloatBits, sizeof largest);
  for (int32_t k = 0; k < n && k < 4; ++k) {
    m->values[k] = largest;
    m->values[n + k] = -largest;
  }
}

void pxGetMinmaxParameter(GlContext* gc, uint32_t target, uint32_t pname, void* params, uint32_t type) {
  if (target != GL_MINMAX) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (pname == GL_MINMAX_FORMAT)
    writeParameter(params, type, static_cast<int32_t>(gc->pixel.minmax.internalFormat));
  else if (pname == GL_MINMAX_SINK)
    writeParameter(params, type, gc->pixel.minmax.sink);
  else
    gcSetContextError(gc, GL_INVALID_ENUM);
}

// Appends the enabled accumulating stages, histogram before minmax, and answers true when the last
// one added is a sink, telling the caller that no pixels continue past it. A histogram sink
// therefore keeps minmax from being added at all.
bool pxAddHistogramMinmaxStages(GlContext* gc, PixelTransfer* t) {
  const uint32_t flags = gc->pixel.summary.imagingFlags;
  PxStageFn stage;
  if (flags & kPxImagingHistogram) {
    const HistogramRecord& h = gc->pixel.histogram;
    // The order of the conditions matters: stage is valid only once pickStage succeeds, and a sink
    // ends the pipeline only if its stage was really appended.
    if (pickStage(h.readFormat, true, h.sink != 0, &stage) && pxAppendStage(t, stage) && h.sink) return true;
  }
  if (flags & kPxImagingMinmax) {
    const MinmaxRecord& m = gc->pixel.minmax;
    if (pickStage(m.readFormat, false, m.sink != 0, &stage) && pxAppendStage(t, stage) && m.sink) return true;
  }
  return false;
}

// ---- the GL functions ----

void imHistogram(GLenum target, GLsizei width, GLenum internalformat, GLboolean sink) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target < GL_HISTOGRAM) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = pxValidateHistogramArgs(internalformat, width, target)) return gcSetContextError(gc, e);
  // Deferred work is flushed before the record changes, so that it is not carried out against the
  // new definition.
  gcFlushDeferred(gc);
  bool proxy = false;
  HistogramRecord* h = pxLookupHistogram(gc, target, &proxy);
  if (!h || !pxAllocHistogram(h, gc, proxy, width, internalformat, sink) || proxy || width == 0) return;
  pxClearHistogram(h);
  gc->hw.histogram(gc, target, static_cast<uint32_t>(width), internalformat, sink);
  pxMarkImagingDirty(gc, kDirtyHistogram);
}

void imResetHistogram(GLenum target) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target != GL_HISTOGRAM) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  pxClearHistogram(&gc->pixel.histogram);
  gc->hw.resetHistogram(gc, GL_HISTOGRAM);
  pxMarkImagingDirty(gc, kDirtyHistogram);
}

void imGetHistogram(GLenum target, GLboolean reset, GLenum format, GLenum type, void* values) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target != GL_HISTOGRAM) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = pxCheckImagingFormat(format)) return gcSetContextError(gc, e);
  if (const uint32_t e = pxCheckImagingType(format, type)) return gcSetContextError(gc, e);
  // The counts leave as raw integers, which only the plain types can hold:
  // a packed type is refused before anything is written.
  if (pxIsPackedType(static_cast<int32_t>(type))) return gcSetContextError(gc, GL_INVALID_OPERATION);
  HistogramRecord& h = gc->pixel.histogram;
  if (!h.counts || h.width <= 0) return;
  // A refused range returns before the reset below, so the application does not lose counts it
  // never received.
  if (!readBack(gc, h.width, h.readFormat, h.storageType, h.counts, format, type, values, true)) return;
  if (reset) pxClearHistogram(&h);
}

void imGetHistogramParameteriv(GLenum target, GLenum pname, GLint* params) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  gcFlushDeferred(gc);
  pxGetHistogramParameter(gc, target, pname, params, GL_INT);
}

void imGetHistogramParameterfv(GLenum target, GLenum pname, GLfloat* params) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  gcFlushDeferred(gc);
  pxGetHistogramParameter(gc, target, pname, params, GL_FLOAT);
}

void imMinmax(GLenum target, GLenum internalformat, GLboolean sink) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target != GL_MINMAX) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = pxValidateMinmaxFormat(internalformat)) return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  pxSetMinmaxFormat(&gc->pixel.minmax, internalformat, sink);
  // Has to follow the format change, because the number of components sets the layout of the
  // values.
  pxResetMinmaxValues(&gc->pixel.minmax);
  gc->hw.minmax(gc, GL_MINMAX, internalformat, sink);
  pxMarkImagingDirty(gc, kDirtyMinmax);
}

void imResetMinmax(GLenum target) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target != GL_MINMAX) return gcSetContextError(gc, GL_INVALID_ENUM);
  gcFlushDeferred(gc);
  pxResetMinmaxValues(&gc->pixel.minmax);
  gc->hw.resetMinmax(gc, GL_MINMAX);
  pxMarkImagingDirty(gc, kDirtyMinmax);
}

void imGetMinmax(GLenum target, GLboolean reset, GLenum format, GLenum type, void* values) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (target != GL_MINMAX) return gcSetContextError(gc, GL_INVALID_ENUM);
  if (const uint32_t e = pxCheckImagingFormat(format)) return gcSetContextError(gc, e);
  if (const uint32_t e = pxCheckImagingType(format, type)) return gcSetContextError(gc, e);
  gcFlushDeferred(gc);
  MinmaxRecord& m = gc->pixel.minmax;
  // The values are read as an image two pixels wide: the first pixel holds the minima, the second
  // the maxima. For GL_LUMINANCE_ALPHA that is (minL, minA), (maxL, maxA).
  if (!readBack(gc, 2, m.readFormat, m.storageType, m.values, format, type, values, false)) return;
  if (reset) pxResetMinmaxValues(&m);
}

void imGetMinmaxParameteriv(GLenum target, GLenum pname, GLint* params) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  pxGetMinmaxParameter(gc, target, pname, params, GL_INT);
}

void imGetMinmaxParameterfv(GLenum target, GLenum pname, GLfloat* params) {
  GlContext* gc = pxImagingEnter();
  if (!gc) return;
  if (!params) return gcSetContextError(gc, GL_INVALID_VALUE);
  pxGetMinmaxParameter(gc, target, pname, params, GL_FLOAT);
}

}  // namespace zticd
