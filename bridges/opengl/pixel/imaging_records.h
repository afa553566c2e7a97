// The imaging records of a context: colour tables, histograms, the minmax
// record and convolution filters. The context creates them with its pixel
// state; the pixel path owns their contents from then on, and the context's
// destruction releases their storage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/records/imaging_records.h"

namespace zticd {

struct GlContext;

// Bytes of a filter's storage: width x height x 16, 0 when either size is
// not positive or the product does not fit 32 bits.
uint32_t pxFilterStorageBytes(int32_t width, int32_t height);

}  // namespace zticd
