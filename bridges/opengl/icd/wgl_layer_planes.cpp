// Layer planes: their description by the adapter, and the per-window palettes
// of colour-index planes. Nothing is realised in hardware: colour-index
// drawing on a layer plane looks its colours up in these palettes
// (icdGetWindowData).
#include <cstring>

#include "hw/device/hw_driver.h"
#include "icd/icd_drawable.h"
#include "icd/icd_log.h"
#include "icd/icd_process.h"
#include "icd/wgl_registry.h"
#include "icd/wgl_swap.h"

namespace zticd {

namespace {

constexpr uint32_t kErrorInvalidPixelFormat = 2000;
constexpr uint8_t kLayerTypeColorIndex = 1;
// A palette of 2^bits 32-bit entries; planes with more colour bits than this
// cannot hold a palette in memory and are refused.
constexpr uint32_t kMaxPaletteBits = 24;

// The adapter that draws to the DC and the DC's display source; null when
// the DC is on no known adapter or the adapter cannot describe planes.
AdapterRecord* planeAdapter(HDC hdc, int32_t* displaySource) {
  int32_t adapterIndex = -1;
  *displaySource = -1;
  osQueryHdcAdapter(hdc, &adapterIndex, displaySource);
  AdapterRecord* adapter =
      adapterIndex >= 0 && adapterIndex < kMaxOpenAdapters ? hwOpenAdapters[adapterIndex] : nullptr;
  return adapter && adapter->wglOps.describeLayerPlane ? adapter : nullptr;
}

// The plane described with the DC's own pixel format; false when it cannot
// be (no format, no adapter, or the adapter refuses the plane), reported as
// System Error 2000 "wglDescribeLayerPlane" when `report` is set.
bool describeDcPlane(HDC hdc, int plane, LAYERPLANEDESCRIPTOR* descriptor, bool report) {
  *descriptor = LAYERPLANEDESCRIPTOR{};
  const int format = icdDcPixelFormat(hdc);
  int32_t displaySource = -1;
  AdapterRecord* adapter = planeAdapter(hdc, &displaySource);
  if (format != 0 && adapter &&
      adapter->wglOps.describeLayerPlane(adapter, displaySource, format, plane, sizeof *descriptor, descriptor))
    return true;
  if (report) icdSystemError(kErrorInvalidPixelFormat, "wglDescribeLayerPlane");
  return false;
}

// Palette entries of a described plane; 0 when it is no colour-index plane
// that a palette can serve.
uint32_t paletteEntries(const LAYERPLANEDESCRIPTOR& descriptor) {
  if (descriptor.iPixelType != kLayerTypeColorIndex || descriptor.cColorBits > kMaxPaletteBits) return 0;
  return 1u << descriptor.cColorBits;
}

bool rangeFits(int start, int count, uint32_t entries) {
  return start >= 0 && count >= 0 && static_cast<uint64_t>(start) + static_cast<uint64_t>(count) <= entries;
}

}  // namespace

BOOL icdDescribeLayerPlane(HDC hdc, int format, int plane, UINT bytes, LAYERPLANEDESCRIPTOR* descriptor) {
  if (format == 0 || plane == 0) {
    icdSystemError(kErrorInvalidPixelFormat, "wglDescribeLayerPlane");
    return FALSE;
  }
  int32_t displaySource = -1;
  AdapterRecord* adapter = planeAdapter(hdc, &displaySource);
  if (!adapter) {
    icdSystemError(kErrorInvalidPixelFormat, "wglDescribeLayerPlane");
    return FALSE;
  }
  return adapter->wglOps.describeLayerPlane(adapter, displaySource, format, plane, bytes, descriptor);
}

int icdSetLayerPaletteEntries(HDC hdc, int plane, int start, int count, const COLORREF* colours) {
  if (plane == 0) {
    icdSystemError(kErrorInvalidPixelFormat, "wglDescribeLayerPlane");
    return 0;
  }
  LAYERPLANEDESCRIPTOR descriptor;
  if (!describeDcPlane(hdc, plane, &descriptor, true)) return 0;
  uint32_t entries = paletteEntries(descriptor);
  if (entries == 0 || !rangeFits(start, count, entries)) return 0;
  if (count > 0 && !colours) return 0;
  HWND window = WindowFromDC(hdc);
  if (!window) return 0;

  // Find and create under the list's lock, so that two threads setting the
  // first entries of one window do not make two records.
  icdLock(&windowDataLock.cs);
  WindowData* record = icdFindWindowData(window, plane);
  if (!record) {
    record = static_cast<WindowData*>(icdCalloc(nullptr, 1, sizeof(WindowData)));
    uint32_t* palette = record ? static_cast<uint32_t*>(icdCalloc(nullptr, entries, sizeof(uint32_t))) : nullptr;
    if (!palette) {
      icdFree(nullptr, record);
      icdUnlock(&windowDataLock.cs);
      return 0;
    }
    record->layerPlane = plane;
    record->window = window;
    record->palette = palette;
    record->paletteEntries = entries;
    icdLinkWindowData(record);
  }
  // A record made for another format of the window keeps its own size.
  if (!rangeFits(start, count, record->paletteEntries)) {
    icdUnlock(&windowDataLock.cs);
    return 0;
  }
  if (count > 0) memcpy(record->palette + start, colours, static_cast<size_t>(count) * sizeof(uint32_t));
  icdUnlock(&windowDataLock.cs);
  return count;
}

int icdGetLayerPaletteEntries(HDC hdc, int plane, int start, int count, COLORREF* colours) {
  if (plane == 0) {
    icdSystemError(kErrorInvalidPixelFormat, "wglDescribeLayerPlane");
    return 0;
  }
  HWND window = WindowFromDC(hdc);
  if (!window) return 0;
  WindowData* record = icdFindWindowData(window, plane);
  if (!record) return 0;
  LAYERPLANEDESCRIPTOR descriptor;
  if (!describeDcPlane(hdc, plane, &descriptor, false)) return 0;
  if (!rangeFits(start, count, paletteEntries(descriptor))) return 0;
  if (!rangeFits(start, count, record->paletteEntries)) return 0;
  if (count > 0 && !colours) return 0;
  icdLock(&windowDataLock.cs);
  if (count > 0) memcpy(colours, record->palette + start, static_cast<size_t>(count) * sizeof(uint32_t));
  icdUnlock(&windowDataLock.cs);
  return count;
}

BOOL icdRealizeLayerPalette(HDC hdc, int plane, BOOL) {
  if (plane == 0) {
    icdSystemError(kErrorInvalidPixelFormat, "wglRealizeLayerPalette");
    return FALSE;
  }
  return WindowFromDC(hdc) ? TRUE : FALSE;
}

}  // namespace zticd
