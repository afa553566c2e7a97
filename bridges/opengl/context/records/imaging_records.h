// The imaging records of a context: colour tables, histograms, the minmax
// record and convolution filters. The context creates them with its pixel
// state; the pixel path owns their contents from then on, and the context's
// destruction releases their storage.
// The records the GL context holds; the functions are declared in
// "pixel/imaging_records.h".
#pragma once

#include <cstddef>
#include <cstdint>

namespace zticd {

struct GlContext;

// One per target: colour table, post-convolution, post-colour-matrix, and
// their three proxies. Entries are floats packed by base format (A 1, RGB 3,
// RGBA 4, L 1, LA 2, I 1), entry after entry.
struct ColorTableRecord {
  uint32_t target;          // the record's own target, never changed
  uint32_t internalFormat;  // as the application gave it (GL_COLOR_TABLE_FORMAT)
  float* storage;           // owned; null for proxies and before the first definition
  int32_t width;            // entries (GL_COLOR_TABLE_WIDTH)
  uint32_t storageType;     // GL_FLOAT
  uint32_t storageFormat;   // base format the entries are written in
  uint32_t readFormat;      // base format they are read and looked up in
  int32_t redSize, greenSize, blueSize, alphaSize, luminanceSize, intensitySize;  // 8 or 0
  float scale[4];           // GL_COLOR_TABLE_SCALE
  float bias[4];            // GL_COLOR_TABLE_BIAS
};

// GL_HISTOGRAM and GL_PROXY_HISTOGRAM.
struct HistogramRecord {
  uint32_t* counts;         // width x components counters, bin after bin; owned; none for the proxy
  uint32_t byteSize;        // size of the counter block as last computed
  int32_t width;            // bins (GL_HISTOGRAM_WIDTH)
  uint32_t baseFormat;
  uint32_t internalFormat;  // GL_HISTOGRAM_FORMAT
  uint32_t readFormat;      // the base format again; the stages and glGetHistogram use it
  uint32_t storageType;     // GL_UNSIGNED_INT
  int32_t redSize, greenSize, blueSize, alphaSize, luminanceSize;  // 32 or 0
  uint8_t sink;             // GL_HISTOGRAM_SINK
};

// The n minima then the n maxima, n = components of the base format (A and L
// 1, LA 2, RGB 3, RGBA 4): a luminance-alpha record is (min L, min A, max L,
// max A).
struct MinmaxRecord {
  float values[8];
  uint32_t baseFormat;
  uint32_t internalFormat;  // GL_MINMAX_FORMAT
  uint32_t readFormat;      // the base format again, used by the stages and glGetMinmax
  uint32_t storageType;     // GL_FLOAT
  uint8_t sink;             // GL_MINMAX_SINK
};

// GL_CONVOLUTION_1D, GL_CONVOLUTION_2D and GL_SEPARABLE_2D. The storage holds
// width x height entries of four floats' room; a separable filter keeps its
// row filter (width entries) followed at once by its column filter (height
// entries).
struct ConvolutionFilterRecord {
  uint32_t target;
  int32_t width;            // GL_CONVOLUTION_WIDTH
  int32_t height;           // GL_CONVOLUTION_HEIGHT; 1 for a defined 1D filter
  uint32_t format;          // base format of the internal format (GL_CONVOLUTION_FORMAT)
  uint32_t internalFormat;
  uint32_t readFormat;      // the base format again; the stage selector and the reads use it
  uint32_t storageType;     // GL_FLOAT
  void* image;              // the filter entries as floats packed by base format; owned
  float scale[4];           // GL_CONVOLUTION_FILTER_SCALE
  float bias[4];            // GL_CONVOLUTION_FILTER_BIAS
  uint32_t borderMode;      // GL_CONVOLUTION_BORDER_MODE
  float borderColor[4];     // GL_CONVOLUTION_BORDER_COLOR
};

}  // namespace zticd
