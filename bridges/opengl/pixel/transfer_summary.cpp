// The transfer summary of a context, and the colour-matrix and
// post-convolution scale-and-bias stages.
#include "pixel/transfer_summary.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "context/gl_context.h"
#include "pixel/imaging.h"
#include "pixel/span_stages.h"
#include "pixel/framebuffer_access.h"

namespace zticd {

namespace {

// A NaN counts as different.
inline bool notOne(float v) { return !(v == 1.0f); }
inline bool notZero(float v) { return !(v == 0.0f); }

// GL_REDUCE drops size - 1 pixels along an axis; the loss is returned as a negative change, so
// width 5 gives -4. The size test keeps an empty filter at 0 instead of +1.
int32_t reduceShrink(const ConvolutionFilterRecord& f, int32_t size) {
  return f.borderMode == GL_REDUCE && size > 0 ? 1 - size : 0;
}

// bias + scale x value over RGBA pixels.
void scaleBias(const PixelTransfer* t, const float* scale, const float* bias, const void* in, void* out) {
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  const int32_t n = t->spanPixels * 4;
  // i & 3 is the channel, since each pixel is four floats starting at red. Results are not
  // clamped, and in may equal out.
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<float>(bias[i & 3] + static_cast<double>(scale[i & 3]) * s[i]);
}

void colorMatrix(const GlContext* gc, const PixelTransfer* t, const void* in, void* out, const float* scale,
                 const float* bias) {
  // Without a colour-matrix stack the matrix is the identity.
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float* m = gc->transform.color.top ? gc->transform.color.top->matrix.m : kIdentity;
  const float* s = static_cast<const float*>(in);
  float* d = static_cast<float*>(out);
  for (int32_t i = 0; i < t->spanPixels; ++i, s += 4, d += 4) {
    // All four inputs are read before any output is written, so in may equal out. The matrix is
    // column-major: its last column, m[12] to m[15], is weighted by alpha.
    const long double r = s[0], g = s[1], b = s[2], a = s[3];
    float c[4];
    for (int k = 0; k < 4; ++k)
      c[k] = static_cast<float>(m[k] * r + m[4 + k] * g + m[8 + k] * b + m[12 + k] * a);
    // A null scale means matrix only; a non-null one needs bias as well.
    for (int k = 0; k < 4; ++k)
      d[k] = scale ? static_cast<float>(bias[k] + static_cast<double>(scale[k]) * c[k]) : c[k];
  }
}

// (0, 0, 0, 1) after scale, bias and the colour maps.
void computeDefaultColor(const GlContext* gc, float* color) {
  const PixelTransferState& x = gc->pixel.transfer;
  // An input of 0 leaves just the bias, and alpha's input of 1 leaves scale + bias: scale 0.5 and
  // bias 0.25 give 0.75.
  color[0] = x.bias[kPixelRed];
  color[1] = x.bias[kPixelGreen];
  color[2] = x.bias[kPixelBlue];
  color[3] = static_cast<float>(static_cast<double>(x.scale[kPixelAlpha]) + x.bias[kPixelAlpha]);
  for (int c = 0; c < 4; ++c) {
    if (!x.mapColor) {
      color[c] = color[c] > 1.0f ? 1.0f : (color[c] < 0.0f ? 0.0f : color[c]);
      continue;
    }
    const PixelMap& map = gc->pixel.maps[GL_PIXEL_MAP_R_TO_R - GL_PIXEL_MAP_I_TO_I + c];
    if (map.count < 1 || !map.entries) continue;
    const float position = static_cast<float>((map.count - 1) * static_cast<double>(color[c]) + 0.5);
    const float rounded = std::nearbyint(position);
    // The limits come before the cast, and the negated test sends NaN to entry 0. With 4 entries a
    // colour of 2 gives position 6.5, rounds to 6 and reads entry 3.
    const int32_t index = !(rounded > 0.0f) ? 0 : (rounded >= static_cast<float>(map.count - 1) ? map.count - 1
                                                                                                  : static_cast<int32_t>(rounded));
    color[c] = static_cast<const float*>(map.entries)[index];
  }
}

}  // namespace

// Rebuilds the whole summary from current state, so it has to run after changes to transfer
// parameters, pixel maps, enables, filters, tables or the colour matrix, and before stages read
// the summary.
void pxComputeTransferState(GlContext* gc) {
  PixelState& p = gc->pixel;
  TransferSummary& s = p.summary;
  const PixelTransferState& x = p.transfer;
  const EnableGroup& on = gc->enables;
  // Lookup tables built from earlier settings are marked stale here; colorTransferValid is cleared
  // further down, only when a colour transfer is active.
  p.lookupTables.transferValid = 0;
  p.lookupTables.indexToColorValid = 0;

  s.indexTransfer = x.mapStencil || x.indexShift != 0 || x.indexOffset != 0;
  s.depthTransfer = notOne(x.scale[kPixelDepth]) || notZero(x.bias[kPixelDepth]);
  s.colorTransfer = x.mapColor != 0;
  for (int c = 0; c < 4; ++c) s.colorTransfer |= notOne(x.scale[c]) || notZero(x.bias[c]);
  if (s.colorTransfer) {
    p.lookupTables.colorTransferValid = 0;
    computeDefaultColor(gc, s.defaultColor);
  } else {
    s.defaultColor[0] = s.defaultColor[1] = s.defaultColor[2] = 0.0f;
    s.defaultColor[3] = 1.0f;
  }

  uint32_t flags = 0;
  // An enabled table without entries sets no flag and so counts as switched off.
  if (on.colorTable && p.colorTables[0].width > 0) flags |= kPxImagingColorTable;
  if (on.postConvolutionColorTable && p.colorTables[1].width >= 1) flags |= kPxImagingPostConvColorTable;
  if (on.postColorMatrixColorTable && p.colorTables[2].width > 0) flags |= kPxImagingPostMatrixColorTable;

  s.filter1D = nullptr;
  s.shrink1DWidth = 0;
  if (on.convolution1D) {
    // The summary points at the context's own filter record. 1D and 2D convolution share one flag,
    // so filter1D and filter2D tell which is active.
    s.filter1D = &p.filters[0];
    s.shrink1DWidth = reduceShrink(p.filters[0], p.filters[0].width);
    flags |= kPxImagingConvolution;
  }
  s.filter2D = nullptr;
  s.shrink2DWidth = s.shrink2DHeight = 0;
  // The 2D filter wins when the separable one is enabled too. A filter 3 wide and 5 high under
  // GL_REDUCE gives shrinks of -2 and -4.
  const ConvolutionFilterRecord* f2 = on.convolution2D ? &p.filters[1] : (on.separable2D ? &p.filters[2] : nullptr);
  if (f2) {
    s.filter2D = f2;
    s.shrink2DWidth = reduceShrink(*f2, f2->width);
    s.shrink2DHeight = reduceShrink(*f2, f2->height);
    flags |= kPxImagingConvolution;
  }

  if (pxScaleBiasNotIdentity(x.postConvolutionScale, x.postConvolutionBias)) flags |= kPxImagingPostConvScaleBias;
  const MatrixRecord* top = gc->transform.color.top;
  // Relies on kind being up to date: a matrix marked MK_IDENTITY gets no stage, whatever its
  // elements hold.
  if (top && top->matrix.kind != MK_IDENTITY) flags |= kPxImagingColorMatrix;
  if (pxScaleBiasNotIdentity(x.postColorMatrixScale, x.postColorMatrixBias)) flags |= kPxImagingPostMatrixScaleBias;
  if (on.histogram && p.histogram.width > 0) flags |= kPxImagingHistogram;
  if (on.minmax) flags |= kPxImagingMinmax;
  s.imagingFlags = flags;
}

// Works from the summary flags, so pxComputeTransferState must have run first. Matrix plus scale
// and bias become one combined stage, a single pass over the span; the colour table comes after
// them. Returns false once a stage cannot be appended, true when none is needed.
bool pxAddColorMatrixStages(PixelTransfer* t, GlContext* gc) {
  const uint32_t flags = gc->pixel.summary.imagingFlags;
  const bool matrix = (flags & kPxImagingColorMatrix) != 0;
  const bool scaleBias = (flags & kPxImagingPostMatrixScaleBias) != 0;
  bool ok = true;
  if (matrix && scaleBias) {
    ok = pxAppendStage(t, pxColorMatrixScaleBiasStage);
  } else if (matrix) {
    ok = pxAppendStage(t, pxColorMatrixStage);
  } else if (scaleBias) {
    ok = pxAppendStage(t, pxPostMatrixScaleBiasStage);
  }
  if (ok && (flags & kPxImagingPostMatrixColorTable)) ok = pxAppendStage(t, pxPostMatrixColorTableStage);
  return ok;
}

void pxColorMatrixStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  colorMatrix(gc, t, in, out, nullptr, nullptr);
}

// Scale and bias are read from the context when the stage runs, not when it was added.
void pxColorMatrixScaleBiasStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const PixelTransferState& x = gc->pixel.transfer;
  colorMatrix(gc, t, in, out, x.postColorMatrixScale, x.postColorMatrixBias);
}

void pxPostMatrixScaleBiasStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const PixelTransferState& x = gc->pixel.transfer;
  scaleBias(t, x.postColorMatrixScale, x.postColorMatrixBias, in, out);
}

void pxPostConvScaleBiasStage(GlContext* gc, PixelTransfer* t, const void* in, void* out) {
  const PixelTransferState& x = gc->pixel.transfer;
  scaleBias(t, x.postConvolutionScale, x.postConvolutionBias, in, out);
}

}  // namespace zticd
