// The convolution step of the pixel pipeline: the kernel family (filter
// kind x border mode x filter base format), the 1D stage, the two 2D stages
// over a ring of accumulator rows, their selection, and the row loop of a
// convolving memory-to-memory transfer.
//
// A 2D filter of height H adds filter row k of source row r into the
// accumulator of output row o = r - k + d (d = floor(H / 2) in the border
// modes, 0 under GL_REDUCE); that accumulator is ring row (d - o) mod H, so
// the slot of source row r is (-r) mod H and its filter row k writes ring
// row (slot + k) mod H.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "context/gl_context.h"
#include "pixel/imaging.h"
#include "pixel/transfer_summary.h"

namespace zticd {

namespace {

constexpr uint32_t kRingRowBytes = 0x80000;  // 32768 RGBA float pixels

enum Mode { kReduce, kIgnore, kConstant, kReplicate };

int modeIndex(uint32_t mode) {
  switch (mode) {
    case GL_REDUCE: return kReduce;
    case GL_IGNORE_BORDER_HP: return kIgnore;
    case GL_CONSTANT_BORDER: return kConstant;
    case GL_REPLICATE_BORDER: return kReplicate;
    default: return -1;
  }
}

// Filter base formats in kernel-table order: L, LA, A, I, RGB, RGBA.
int formatIndex(uint32_t base) {
  switch (base) {
    case GL_LUMINANCE: return 0;
    case GL_LUMINANCE_ALPHA: return 1;
    case GL_ALPHA: return 2;
    case GL_INTENSITY: return 3;
    case GL_RGB: return 4;
    case GL_RGBA: return 5;
    default: return -1;
  }
}

// The four weights of one filter entry, and which components it convolves
// (the others pass).
template <int F>
struct Taps;
template <> struct Taps<0> {  // luminance
  static constexpr int n = 1;
  static constexpr bool conv[4] = {true, true, true, false};
  static void get(const float* e, float* w) { w[0] = w[1] = w[2] = e[0], w[3] = 0.0f; }
};
template <> struct Taps<1> {  // luminance-alpha
  static constexpr int n = 2;
  static constexpr bool conv[4] = {true, true, true, true};
  static void get(const float* e, float* w) { w[0] = w[1] = w[2] = e[0], w[3] = e[1]; }
};
template <> struct Taps<2> {  // alpha
  static constexpr int n = 1;
  static constexpr bool conv[4] = {false, false, false, true};
  static void get(const float* e, float* w) { w[0] = w[1] = w[2] = 0.0f, w[3] = e[0]; }
};
template <> struct Taps<3> {  // intensity
  static constexpr int n = 1;
  static constexpr bool conv[4] = {true, true, true, true};
  static void get(const float* e, float* w) { w[0] = w[1] = w[2] = w[3] = e[0]; }
};
template <> struct Taps<4> {  // RGB
  static constexpr int n = 3;
  static constexpr bool conv[4] = {true, true, true, false};
  static void get(const float* e, float* w) { w[0] = e[0], w[1] = e[1], w[2] = e[2], w[3] = 0.0f; }
};
template <> struct Taps<5> {  // RGBA
  static constexpr int n = 4;
  static constexpr bool conv[4] = {true, true, true, true};
  static void get(const float* e, float* w) { w[0] = e[0], w[1] = e[1], w[2] = e[2], w[3] = e[3]; }
};

// Adds one output pixel's convolved sum (or centre value) into its
// accumulator; passed components take the source value.
template <int F>
inline void accumulate(float* acc, const float* sum, const float* centre) {
  for (int c = 0; c < 4; ++c) {
    if (Taps<F>::conv[c])
      acc[c] += sum[c];
    else
      acc[c] = centre[c];
  }
}

// The weighted row sum of filter entries e (entry j at e + j x step) over
// the samples around output pixel x.
template <int M, int F>
inline void rowSum(const float* e, int32_t step, int32_t w, int32_t x, int32_t dx, int32_t n, const float* s,
                   bool rowOutside, const float* border, float* sum) {
  sum[0] = sum[1] = sum[2] = sum[3] = 0.0f;
  for (int32_t j = 0; j < w; ++j) {
    int32_t p = x + j - dx;
    const float* sample;
    if (M == kConstant && (rowOutside || p < 0 || p >= n)) {
      sample = border;
    } else {
      if (M == kReplicate) p = p < 0 ? 0 : (p >= n ? n - 1 : p);
      sample = s + 4 * p;
    }
    float tap[4];
    Taps<F>::get(e + static_cast<ptrdiff_t>(j) * step, tap);
    for (int c = 0; c < 4; ++c) sum[c] += tap[c] * sample[c];
  }
}

template <int M, bool Sep, int F>
void kernel(GlContext*, int32_t r, const ConvolutionFilterRecord* filter, int32_t first, int32_t last, int32_t n,
            int32_t srcHeight, const float* s, int32_t slot, void** ring) {
  const int32_t w = filter->width;
  const int32_t h = filter->height;
  const float* e = static_cast<const float*>(filter->image);
  constexpr int comps = Taps<F>::n;
  const int32_t dx = M == kReduce ? 0 : w / 2;
  const int32_t d = M == kReduce ? 0 : h / 2;
  const bool rowOutside = r < 0 || r >= srcHeight;
  for (int32_t k = first; k <= last; ++k) {
    float* acc = static_cast<float*>(ring[((slot + k) % h + h) % h]);
    // Under GL_IGNORE_BORDER_HP an output row whose window leaves the image
    // takes its centre row unchanged.
    bool wholeRow = true;
    if (M == kIgnore) {
      const int32_t top = r - k;  // first window row of the output row
      wholeRow = top >= 0 && top + h - 1 <= srcHeight - 1;
    }
    float vk[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (Sep) Taps<F>::get(e + static_cast<ptrdiff_t>(w + k) * comps, vk);
    for (int32_t x = 0; x < n; ++x) {
      const float* centre = s + 4 * x;
      float sum[4];
      if (M == kIgnore && (!wholeRow || x - dx < 0 || x - dx + w - 1 >= n)) {
        if (k != d) continue;
        for (int c = 0; c < 4; ++c) sum[c] = centre[c];
      } else if (Sep) {
        rowSum<M, F>(e, comps, w, x, dx, n, s, rowOutside, filter->borderColor, sum);
        for (int c = 0; c < 4; ++c) sum[c] *= vk[c];
      } else {
        rowSum<M, F>(e + static_cast<ptrdiff_t>(k) * w * comps, comps, w, x, dx, n, s, rowOutside,
                     filter->borderColor, sum);
      }
      accumulate<F>(acc + 4 * x, sum, centre);
    }
  }
}

PxConvKernelFn pickKernel(bool separable, int mode, int format) {
  static const PxConvKernelFn table[2][4][6] = {
      {{pxConvKernelReduceLuminance, pxConvKernelReduceLuminanceAlpha, pxConvKernelReduceAlpha,
        pxConvKernelReduceIntensity, pxConvKernelReduceRgb, pxConvKernelReduceRgba},
       {pxConvKernelIgnoreLuminance, pxConvKernelIgnoreLuminanceAlpha, pxConvKernelIgnoreAlpha,
        pxConvKernelIgnoreIntensity, pxConvKernelIgnoreRgb, pxConvKernelIgnoreRgba},
       {pxConvKernelConstantLuminance, pxConvKernelConstantLuminanceAlpha, pxConvKernelConstantAlpha,
        pxConvKernelConstantIntensity, pxConvKernelConstantRgb, pxConvKernelConstantRgba},
       {pxConvKernelReplicateLuminance, pxConvKernelReplicateLuminanceAlpha, pxConvKernelReplicateAlpha,
        pxConvKernelReplicateIntensity, pxConvKernelReplicateRgb, pxConvKernelReplicateRgba}},
      {{pxSepKernelReduceLuminance, pxSepKernelReduceLuminanceAlpha, pxSepKernelReduceAlpha,
        pxSepKernelReduceIntensity, pxSepKernelReduceRgb, pxSepKernelReduceRgba},
       {pxSepKernelIgnoreLuminance, pxSepKernelIgnoreLuminanceAlpha, pxSepKernelIgnoreAlpha,
        pxSepKernelIgnoreIntensity, pxSepKernelIgnoreRgb, pxSepKernelIgnoreRgba},
       {pxSepKernelConstantLuminance, pxSepKernelConstantLuminanceAlpha, pxSepKernelConstantAlpha,
        pxSepKernelConstantIntensity, pxSepKernelConstantRgb, pxSepKernelConstantRgba},
       {pxSepKernelReplicateLuminance, pxSepKernelReplicateLuminanceAlpha, pxSepKernelReplicateAlpha,
        pxSepKernelReplicateIntensity, pxSepKernelReplicateRgb, pxSepKernelReplicateRgba}}};
  return table[separable ? 1 : 0][mode][format];
}

inline const ConvolutionFilterRecord* filterOf(const PixelTransfer* t) {
  return static_cast<const ConvolutionFilterRecord*>(t->hasDelayStage);
}
inline PxConvKernelFn kernelOf(const PixelTransfer* t) {
  return reinterpret_cast<PxConvKernelFn>(t->convolutionKernel);
}
inline int32_t blockFactor(const PixelTransfer* t) {
  return t->targetBlockRows == 4 || t->srcBlockRows == 4 ? 4 : 1;
}

// Rows of the ring the loop gave the stage: 16 unless it said more.
inline int32_t ringRowsOf(const PixelTransfer* t) { return t->ringRows > kPxRingRows ? t->ringRows : kPxRingRows; }

inline void clearRow(void* row, int32_t pixels) {
  if (pixels > 0) std::memset(row, 0, static_cast<size_t>(pixels) * 16);
}

// Emits accumulator row index of the ring to out and clears it.
void emit(PixelTransfer* t, int32_t index, int32_t pixels, void* out) {
  if (pixels > 0) std::memcpy(out, t->rowRing[index], static_cast<size_t>(pixels) * 16);
  clearRow(t->rowRing[index], pixels);
}

// A filter the ring cannot hold passes its rows through unconvolved.
bool passThrough(const PixelTransfer* t, const void* in, void* out) {
  if (filterOf(t)->height <= ringRowsOf(t)) return false;
  if (t->delayRow < t->height && t->spanPixels > 0 && in != out)
    std::memmove(out, in, static_cast<size_t>(t->spanPixels) * 16);
  return true;
}

inline int32_t mod(int32_t a, int32_t m) { return ((a % m) + m) % m; }

}  // namespace

#define PX_CONV_FAMILY(Kind, Sep, ModeName, M)                                          \
  PX_CONV_KERNEL(px##Kind##Kernel##ModeName##Luminance) {                               \
    kernel<M, Sep, 0>(gc, rowIndex, filter, firstRow, lastRow, pixels, srcHeight, span, slot, ring); \
  }                                                                                     \
  PX_CONV_KERNEL(px##Kind##Kernel##ModeName##LuminanceAlpha) {                          \
    kernel<M, Sep, 1>(gc, rowIndex, filter, firstRow, lastRow, pixels, srcHeight, span, slot, ring); \
  }                                                                                     \
  PX_CONV_KERNEL(px##Kind##Kernel##ModeName##Alpha) {                                   \
    kernel<M, Sep, 2>(gc, rowIndex, filter, firstRow, lastRow, pixels, srcHeight, span, slot, ring); \
  }                                                                                     \
  PX_CONV_KERNEL(px##Kind##Kernel##ModeName##Intensity) {                               \
    kernel<M, Sep, 3>(gc, rowIndex, filter, firstRow, lastRow, pixels, srcHeight, span, slot, ring); \
  }                                                                                     \
  PX_CONV_KERNEL(px##Kind##Kernel##ModeName##Rgb) {                                     \
    kernel<M, Sep, 4>(gc, rowIndex, filter, firstRow, lastRow, pixels, srcHeight, span, slot, ring); \
  }                                                                                     \
  PX_CONV_KERNEL(px##Kind##Kernel##ModeName##Rgba) {                                    \
    kernel<M, Sep, 5>(gc, rowIndex, filter, firstRow, lastRow, pixels, srcHeight, span, slot, ring); \
  }
PX_CONV_FAMILY(Conv, false, Reduce, kReduce)
PX_CONV_FAMILY(Conv, false, Ignore, kIgnore)
PX_CONV_FAMILY(Conv, false, Constant, kConstant)
PX_CONV_FAMILY(Conv, false, Replicate, kReplicate)
PX_CONV_FAMILY(Sep, true, Reduce, kReduce)
PX_CONV_FAMILY(Sep, true, Ignore, kIgnore)
PX_CONV_FAMILY(Sep, true, Constant, kConstant)
PX_CONV_FAMILY(Sep, true, Replicate, kReplicate)
#undef PX_CONV_FAMILY

void pxAddConvolutionStages(GlContext* gc, PixelTransfer* t) {
  const TransferSummary& sum = gc->pixel.summary;
  const int32_t dims = t->imageDimensions;
  const ConvolutionFilterRecord* f =
      dims == 1 ? sum.filter1D : (dims == 2 || dims == 3 ? sum.filter2D : nullptr);
  const int mode = f ? modeIndex(f->borderMode) : -1;
  const int format = f ? formatIndex(f->readFormat) : -1;
  // A filter without storage or entries takes no part.
  if (f && f->image && f->width > 0 && f->height > 0 && mode >= 0 && format >= 0) {
    const int32_t h = f->height;
    PxStageFn stage = dims == 1 ? pxConvolve1DStage
                                : (mode == kReduce ? pxConvolve2DReduceStage : pxConvolve2DBorderStage);
    const int32_t delayStage = t->stageCount;
    if (pxAppendStage(t, stage)) {
      t->hasDelayStage = const_cast<ConvolutionFilterRecord*>(f);
      t->convolutionKernel =
          reinterpret_cast<void (*)()>(pickKernel(f->target == GL_SEPARABLE_2D, mode, format));
      t->delayStage = delayStage;
      if (dims == 1)
        t->primeRows = t->flushRows = 0;
      else if (mode == kReduce)
        t->primeRows = h - 1, t->flushRows = 0;
      else
        t->primeRows = t->flushRows = h - h / 2 - 1;
      if (sum.imagingFlags & kPxImagingPostConvScaleBias) pxAppendStage(t, pxPostConvScaleBiasStage);
    }
  }
  if (sum.imagingFlags & kPxImagingPostConvColorTable) pxAppendStage(t, pxPostConvColorTableStage);
}

void pxConvolve1DStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const ConvolutionFilterRecord* f = filterOf(t);
  const int32_t rows = blockFactor(t);
  const int32_t inWidth = t->spanPixels / rows;
  int32_t outWidth = f->borderMode == GL_REDUCE ? inWidth - f->width + 1 : inWidth;
  if (outWidth < 0) outWidth = 0;
  const float* src = static_cast<const float*>(in);
  float* dst = static_cast<float*>(out);
  for (int32_t row = 0; row < rows; ++row) {
    clearRow(dst, outWidth);
    void* ring[1] = {dst};
    kernelOf(t)(gc, 0, f, 0, 0, outWidth, 1, src, 0, ring);
    src += static_cast<ptrdiff_t>(inWidth) * 4;
    dst += static_cast<ptrdiff_t>(outWidth) * 4;
  }
  // The written image is exactly as wide as the reduced rows.
  t->spanPixels = outWidth * rows;
  t->width = outWidth;
}

void pxConvolve2DReduceStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  if (passThrough(t, in, out)) return;
  const ConvolutionFilterRecord* f = filterOf(t);
  const int32_t h = f->height;
  const int32_t r = t->delayRow;
  const int32_t slot = mod(-r, h);  // the ring walks backward one slot a row
  int32_t outWidth = t->spanPixels + 1 - f->width;
  if (outWidth < 0) outWidth = 0;
  if (r < t->height) {
    if (r < h) clearRow(t->rowRing[slot], outWidth);
    kernelOf(t)(gc, r, f, 0, r < h - 1 ? r : h - 1, outWidth, t->height, static_cast<const float*>(in), slot,
                t->rowRing);
  }
  if (r >= h - 1) emit(t, (slot + h - 1) % h, outWidth, out);
  t->spanPixels = outWidth;
  t->width = outWidth;
}

void pxConvolve2DBorderStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  if (passThrough(t, in, out)) return;
  const ConvolutionFilterRecord* f = filterOf(t);
  const int32_t h = f->height;
  const int32_t d = h / 2;
  const int32_t delay = h - d - 1;
  const int32_t r = t->delayRow;
  const int32_t n = t->spanPixels;
  const int32_t last = t->height - 1;
  const float* s = static_cast<const float*>(in);
  const PxConvKernelFn kernelFn = kernelOf(t);
  if (r == 0) {
    // Row 0 and the d rows above the image, which repeat row 0.
    for (int32_t k = 0; k < h; ++k) clearRow(t->rowRing[k], n);
    for (int32_t e = 0; e <= d; ++e) kernelFn(gc, -d + e, f, 0, e, n, t->height, s, mod(d - e, h), t->rowRing);
  } else if (r <= last) {
    const int32_t top = r + d < h - 1 ? r + d : h - 1;
    kernelFn(gc, r, f, 0, top, n, t->height, s, mod(-r, h), t->rowRing);
  }
  if (r == last) {
    // The d rows below the image repeat the last row; they reach the output
    // rows whose window they fall in (filter rows e + d and later).
    for (int32_t e = 1; e <= d; ++e)
      if (e + d <= h - 1) kernelFn(gc, r + e, f, e + d, h - 1, n, t->height, s, mod(-(r + e), h), t->rowRing);
  }
  if (r >= delay) emit(t, mod(-r + h - 1, h), n, out);
}

int32_t pxConvolutionRingRows(const PixelTransfer* t) {
  const ConvolutionFilterRecord* f = filterOf(t);
  return f && f->height > kPxRingRows ? f->height : kPxRingRows;
}

void pxRunConvolutionRows(GlContext* gc, PixelTransfer* t) {
  // The ring: 16 accumulator rows, or one per filter row of a taller
  // separable filter.
  const int32_t ringRows = pxConvolutionRingRows(t);
  void* fixed[kPxRingRows] = {};
  void** ring = fixed;
  if (ringRows > kPxRingRows) {
    ring = static_cast<void**>(gc->services.alloc(gc, static_cast<uint32_t>(ringRows * sizeof(void*))));
    if (!ring) return gcSetContextError(gc, GL_OUT_OF_MEMORY);
    std::memset(ring, 0, static_cast<size_t>(ringRows) * sizeof(void*));
  }
  bool ok = true;
  for (int32_t k = 0; k < ringRows && ok; ++k) ok = (ring[k] = gc->services.alloc(gc, kRingRowBytes)) != nullptr;
  if (ok) {
    t->rowRing = ring;
    t->ringRows = ringRows;
    const int32_t width = t->width;
    const int32_t spanPixels = t->spanPixels;
    const int32_t n = t->stageCount;
    const int32_t cs = t->delayStage;
    int32_t rows = t->height + t->flushRows;
    if (t->targetBlockRows == 4) rows = (rows + 3) / 4;
    uint8_t* const bufferA = t->spanBufferA;
    uint8_t* const bufferB = t->spanBufferB;
    for (int32_t r = 0; r < rows; ++r) {
      t->delayRow = r;
      t->width = width;
      t->spanPixels = spanPixels;
      const bool priming = r < t->primeRows;
      const bool trailing = r >= t->height;
      const int32_t first = trailing ? cs : 0;
      const int32_t end = priming ? cs + 1 : n;
      const void* cur = trailing ? bufferA : static_cast<const void*>(t->srcAddress);
      for (int32_t j = first; j < end; ++j) {
        void* next = (j == n - 1 && !priming) ? static_cast<void*>(t->targetAddress)
                                              : (cur == bufferA ? bufferB : bufferA);
        t->stages[j](gc, t, cur, next);
        cur = next;
      }
      if (!trailing) t->srcAddress += static_cast<ptrdiff_t>(t->srcRowStride) * t->targetBlockRows;
      if (!priming) t->targetAddress += static_cast<ptrdiff_t>(t->targetRowStride) * t->srcBlockRows;
    }
    t->width = width;
    t->spanPixels = spanPixels;
  } else {
    gcSetContextError(gc, GL_OUT_OF_MEMORY);
  }
  for (int32_t k = 0; k < ringRows; ++k)
    if (ring[k]) gc->services.free(gc, ring[k]);
  if (ring != fixed) gc->services.free(gc, ring);
  t->rowRing = nullptr;
  t->ringRows = 0;
}

}  // namespace zticd
