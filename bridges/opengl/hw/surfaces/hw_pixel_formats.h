// The list that numbers an adapter's pixel formats on one display source, as
// the back end builds it and the WGL layer reads it.
#pragma once

#include <cstdint>

namespace zticd {

struct AdapterRecord;
struct ExtendedPixelFormat;

// Number 1 to gdiCount: the first gdiCount records of the array, in order;
// gdiCount + 1 to gdiCount + genericCount: the operating system's generic
// formats (not in the array); then the extra formats, which follow in the
// array and are found by their format number.
struct PixelFormatList {
  const ExtendedPixelFormat* formats;  // null until the list is built
  int32_t gdiCount;                    // A: the formats GDI sees
  int32_t extraCount;                  // X: reached only through the attribute functions
  int32_t genericCount;                // G: the operating system's generic formats
  int32_t total;                       // A + G + X
};

// Pixel type of the driver's floating-point RGBA formats (0 is RGBA, 1 is
// colour index).
constexpr uint8_t kPixelTypeFloatRgbaFormat = 119;

}  // namespace zticd
