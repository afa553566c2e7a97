// The imaging functions of the pixel path: colour tables, histogram and
// minmax, convolution filters, with their span stages and the convolution
// row loop. The GL entry points (im<Name>) are declared with the dispatch
// families; this header holds what they share and what the pipeline
// builder and the tests reach.
#pragma once

#include <cstdint>

#include "pixel/imaging_records.h"
#include "pixel/pixel_transfer.h"

namespace zticd {

// ---- shared by the imaging functions ----

// Base format of an imaging internal format with the component sizes the
// queries report; false when the format is not one of the table.
struct PxImagingFormat {
  uint32_t base;
  // red, green, blue, alpha, luminance, intensity: has the component
  uint8_t has[6];
};
bool pxImagingBaseFormat(uint32_t internalFormat, bool floatFormats, PxImagingFormat* out);
// Components of a base format (A, L, I 1; LA 2; RGB 3; RGBA 4), 0 for others.
int32_t pxBaseComponents(uint32_t base);
// The RGBA channel each stored component of a base format is taken from
// (L and I from red, A from alpha); the count is pxBaseComponents.
const uint8_t* pxBaseChannels(uint32_t base);
// Client formats of the imaging loads and reads: 0 or GL_INVALID_ENUM.
uint32_t pxCheckImagingFormat(uint32_t format);
// Client types of the colour tables (no packed types): 0 or an error.
uint32_t pxCheckColorTableType(uint32_t format, uint32_t type);
// Client types of the histogram, minmax and filter reads and filter loads
// (packed types with their formats): 0 or an error.
uint32_t pxCheckImagingType(uint32_t format, uint32_t type);
// Inside glBegin/glEnd: records GL_INVALID_OPERATION and answers null.
GlContext* pxImagingEnter();
// The bound read framebuffer can be copied from: else
// GL_INVALID_FRAMEBUFFER_OPERATION is recorded and false answered.
bool pxReadFramebufferCopyable(GlContext* gc);
// Software dirty words of an imaging change: word 0 bit 0x80 and word7Bit.
void pxMarkImagingDirty(GlContext* gc, uint32_t word7Bit);
// entries x components floats of a base format get c x scale + bias of their
// channel, then, with clampUnit, the clamp to [0, 1].
void pxApplyScaleBiasOnLoad(float* entries, int32_t count, uint32_t base, const float* scale, const float* bias,
                            bool clampUnit);

// ---- colour tables ----
uint32_t pxValidateColorTableArgs(uint32_t target, uint32_t internalFormat, int32_t width, uint32_t format,
                                  uint32_t type);
uint32_t pxValidateColorSubTableArgs(uint32_t target, int32_t start, int32_t count, uint32_t format, uint32_t type);
ColorTableRecord* pxLookupColorTable(GlContext* gc, uint32_t target, bool* proxy);
bool pxAllocColorTable(ColorTableRecord* record, GlContext* gc, bool proxy, uint32_t internalFormat, int32_t width);
bool pxStoreColorTable(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width, uint32_t format,
                       uint32_t type, const void* data);
bool pxStoreColorSubTable(GlContext* gc, uint32_t target, int32_t start, int32_t count, uint32_t format,
                          uint32_t type, const void* data);
bool pxCopyColorTable(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t x, int32_t y, int32_t width);
bool pxCopyColorSubTable(GlContext* gc, uint32_t target, int32_t start, int32_t x, int32_t y, int32_t width);
bool pxReadColorTable(GlContext* gc, uint32_t target, uint32_t format, uint32_t type, void* table);
// The table stage: span of RGBA floats through a table (in and out may be
// one span).
void pxColorTableLookup(PixelTransfer* t, const ColorTableRecord* record, const void* in, void* out);

#define PX_STAGE(name) void name(GlContext* gc, PixelTransfer* t, const void* in, void* out)
PX_STAGE(pxColorTableStage);
PX_STAGE(pxPostConvColorTableStage);
PX_STAGE(pxPostMatrixColorTableStage);

// ---- histogram and minmax ----
uint32_t pxValidateHistogramArgs(uint32_t internalFormat, int32_t width, uint32_t target);
HistogramRecord* pxLookupHistogram(GlContext* gc, uint32_t target, bool* proxy);
bool pxAllocHistogram(HistogramRecord* record, GlContext* gc, bool proxy, int32_t width, uint32_t internalFormat,
                      uint8_t sink);
void pxClearHistogram(HistogramRecord* record);
void pxGetHistogramParameter(GlContext* gc, uint32_t target, uint32_t pname, void* params, uint32_t type);
uint32_t pxValidateMinmaxFormat(uint32_t internalFormat);
void pxSetMinmaxFormat(MinmaxRecord* record, uint32_t internalFormat, uint8_t sink);
void pxResetMinmaxValues(MinmaxRecord* record);
void pxGetMinmaxParameter(GlContext* gc, uint32_t target, uint32_t pname, void* params, uint32_t type);
bool pxAddHistogramMinmaxStages(GlContext* gc, PixelTransfer* t);

PX_STAGE(pxHistogramAlphaStage);
PX_STAGE(pxHistogramLuminanceStage);
PX_STAGE(pxHistogramLuminanceAlphaStage);
PX_STAGE(pxHistogramRgbStage);
PX_STAGE(pxHistogramRgbaStage);
PX_STAGE(pxHistogramSinkAlphaStage);
PX_STAGE(pxHistogramSinkLuminanceStage);
PX_STAGE(pxHistogramSinkLuminanceAlphaStage);
PX_STAGE(pxHistogramSinkRgbStage);
PX_STAGE(pxHistogramSinkRgbaStage);
PX_STAGE(pxMinmaxAlphaStage);
PX_STAGE(pxMinmaxLuminanceStage);
PX_STAGE(pxMinmaxLuminanceAlphaStage);
PX_STAGE(pxMinmaxRgbStage);
PX_STAGE(pxMinmaxRgbaStage);
PX_STAGE(pxMinmaxSinkAlphaStage);
PX_STAGE(pxMinmaxSinkLuminanceStage);
PX_STAGE(pxMinmaxSinkLuminanceAlphaStage);
PX_STAGE(pxMinmaxSinkRgbStage);
PX_STAGE(pxMinmaxSinkRgbaStage);

// ---- convolution filters ----
uint32_t pxConvolutionBaseFormat(uint32_t internalFormat);
uint32_t pxValidateConvolutionArgs(GlContext* gc, uint32_t target, int32_t width, int32_t height,
                                   uint32_t internalFormat, uint32_t format, uint32_t type);
bool pxStoreConvolutionFilter1D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width,
                                uint32_t format, uint32_t type, const void* data);
bool pxStoreConvolutionFilter2D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width,
                                int32_t height, uint32_t format, uint32_t type, const void* data);
bool pxStoreSeparableFilter2D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t width,
                              int32_t height, uint32_t format, uint32_t type, const void* row, const void* column);
bool pxCopyConvolutionFilter1D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t x, int32_t y,
                               int32_t width);
bool pxCopyConvolutionFilter2D(GlContext* gc, uint32_t target, uint32_t internalFormat, int32_t x, int32_t y,
                               int32_t width, int32_t height);
void pxReadConvolutionFilter(GlContext* gc, uint32_t target, uint32_t format, uint32_t type, void* pixels);

// ---- the convolution stage and its row loop ----

// One kernel of the family: adds filter rows first..last of the source span
// of row rowIndex into the ring's accumulator rows (slot + k) mod height.
using PxConvKernelFn = void (*)(GlContext* gc, int32_t rowIndex, const ConvolutionFilterRecord* filter,
                                int32_t firstRow, int32_t lastRow, int32_t pixels, int32_t srcHeight,
                                const float* span, int32_t slot, void** ring);
void pxAddConvolutionStages(GlContext* gc, PixelTransfer* t);
PX_STAGE(pxConvolve1DStage);
PX_STAGE(pxConvolve2DReduceStage);
PX_STAGE(pxConvolve2DBorderStage);
void pxRunConvolutionRows(GlContext* gc, PixelTransfer* t);
// Rows the accumulator ring of a transfer needs: 16, or the filter's height
// when it is taller.
int32_t pxConvolutionRingRows(const PixelTransfer* t);

#define PX_CONV_KERNEL(name)                                                                                  \
  void name(GlContext* gc, int32_t rowIndex, const ConvolutionFilterRecord* filter, int32_t firstRow,       \
            int32_t lastRow, int32_t pixels, int32_t srcHeight, const float* span, int32_t slot, void** ring)
#define PX_CONV_KERNEL_FORMATS(prefix)                                                           \
  PX_CONV_KERNEL(prefix##Luminance); PX_CONV_KERNEL(prefix##LuminanceAlpha);                     \
  PX_CONV_KERNEL(prefix##Alpha); PX_CONV_KERNEL(prefix##Intensity); PX_CONV_KERNEL(prefix##Rgb); \
  PX_CONV_KERNEL(prefix##Rgba)
PX_CONV_KERNEL_FORMATS(pxConvKernelReduce);
PX_CONV_KERNEL_FORMATS(pxConvKernelIgnore);
PX_CONV_KERNEL_FORMATS(pxConvKernelConstant);
PX_CONV_KERNEL_FORMATS(pxConvKernelReplicate);
PX_CONV_KERNEL_FORMATS(pxSepKernelReduce);
PX_CONV_KERNEL_FORMATS(pxSepKernelIgnore);
PX_CONV_KERNEL_FORMATS(pxSepKernelConstant);
PX_CONV_KERNEL_FORMATS(pxSepKernelReplicate);
#undef PX_CONV_KERNEL_FORMATS

#undef PX_STAGE

}  // namespace zticd
