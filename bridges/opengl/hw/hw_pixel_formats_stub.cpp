// STAND-IN for the back end's pixel formats until its adapters land: every
// display source of every adapter gets the same fixed table, with the least
// variety that the WGL layer's numbering, description and choice need:
// single- and double-buffered RGBA formats with and without depth, stencil
// and alpha, a multisample and an sRGB-capable format that GDI sees, and
// extra formats (floating-point RGBA and a wider multisample one) that only
// the attribute functions reach.
#include <cstring>
#include <mutex>

#include "hw/hw_driver.h"

namespace zticd {

namespace {

constexpr DWORD kWindowGl = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
constexpr DWORD kDoubleExchange = kWindowGl | PFD_DOUBLEBUFFER | PFD_SWAP_EXCHANGE;
constexpr DWORD kDoubleCopy = kWindowGl | PFD_DOUBLEBUFFER | PFD_SWAP_COPY;

struct StubFormat {
  DWORD flags;
  uint8_t pixelType;
  uint8_t channelBits;  // per colour channel
  uint8_t alphaBits;
  uint8_t accumBits;    // per accumulation channel
  uint8_t depthBits;
  uint8_t stencilBits;
  uint32_t samples;     // 0: no multisample buffer
  uint8_t srgb;
};

// The formats GDI sees, numbered 1 to kStubGdiCount.
constexpr StubFormat kStubGdiFormats[] = {
    {kDoubleExchange, PFD_TYPE_RGBA, 8, 8, 16, 24, 8, 0, 0},
    {kDoubleCopy, PFD_TYPE_RGBA, 8, 8, 16, 24, 8, 0, 0},
    {kDoubleExchange, PFD_TYPE_RGBA, 8, 0, 0, 24, 8, 0, 0},
    {kDoubleExchange, PFD_TYPE_RGBA, 8, 8, 0, 16, 0, 0, 0},
    {kWindowGl | PFD_SUPPORT_GDI, PFD_TYPE_RGBA, 8, 8, 16, 24, 8, 0, 0},
    {kDoubleExchange, PFD_TYPE_RGBA, 8, 8, 0, 24, 8, 4, 0},
    {kDoubleExchange, PFD_TYPE_RGBA, 8, 8, 0, 24, 8, 0, 1},
};
// The extra formats, numbered after the generic ones.
constexpr StubFormat kStubExtraFormats[] = {
    {kDoubleExchange, kPixelTypeFloatRgbaFormat, 16, 16, 0, 24, 8, 0, 0},
    {kDoubleExchange, kPixelTypeFloatRgbaFormat, 32, 32, 0, 24, 8, 0, 0},
    {kDoubleExchange, PFD_TYPE_RGBA, 8, 8, 0, 24, 8, 8, 0},
};
constexpr int32_t kStubGdiCount = sizeof(kStubGdiFormats) / sizeof(kStubGdiFormats[0]);
constexpr int32_t kStubExtraCount = sizeof(kStubExtraFormats) / sizeof(kStubExtraFormats[0]);

ExtendedPixelFormat stubRecords[kStubGdiCount + kStubExtraCount];
std::once_flag stubRecordsBuilt;
// Guards the building of the sources' lists (the adapter lock of the back end).
std::mutex stubListLock;

ExtendedPixelFormat makeRecord(const StubFormat& f, int32_t number) {
  ExtendedPixelFormat r = {};
  PIXELFORMATDESCRIPTOR& d = r.descriptor;
  d.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  d.nVersion = 1;
  d.dwFlags = f.flags;
  d.iPixelType = f.pixelType;
  d.cRedBits = d.cGreenBits = d.cBlueBits = f.channelBits;
  d.cAlphaBits = f.alphaBits;
  // Channels packed from the top: alpha above blue above green above red.
  d.cRedShift = 0;
  d.cGreenShift = f.channelBits;
  d.cBlueShift = static_cast<uint8_t>(2 * f.channelBits);
  d.cAlphaShift = f.alphaBits ? static_cast<uint8_t>(3 * f.channelBits) : 0;
  // Every pixel holds four channels, alpha or not: RGBA8 and RGBX8 are 32 bits.
  d.cColorBits = static_cast<uint8_t>(4 * f.channelBits);
  d.cAccumRedBits = d.cAccumGreenBits = d.cAccumBlueBits = d.cAccumAlphaBits = f.accumBits;
  d.cAccumBits = static_cast<uint8_t>(4 * f.accumBits);
  d.cDepthBits = f.depthBits;
  d.cStencilBits = f.stencilBits;
  d.iLayerType = PFD_MAIN_PLANE;
  r.sampleBuffers = f.samples ? 1 : 0;
  r.samples = f.samples;
  r.srgbCapable = f.srgb;
  r.formatNumber = number;
  return r;
}

void buildStubRecords() {
  for (int32_t i = 0; i < kStubGdiCount; ++i) stubRecords[i] = makeRecord(kStubGdiFormats[i], i + 1);
  for (int32_t i = 0; i < kStubExtraCount; ++i)
    stubRecords[kStubGdiCount + i] =
        makeRecord(kStubExtraFormats[i], kStubGdiCount + ZT_GENERIC_PIXEL_FORMAT_COUNT + 1 + i);
}

const ExtendedPixelFormat* findRecord(const PixelFormatList& list, int32_t format) {
  if (format >= 1 && format <= list.gdiCount) return &list.formats[format - 1];
  for (int32_t i = 0; i < list.extraCount; ++i) {
    const ExtendedPixelFormat& r = list.formats[list.gdiCount + i];
    if (r.formatNumber == format) return &r;
  }
  return nullptr;
}

}  // namespace

int32_t hwStubDescribePixelFormat(AdapterRecord* adapter, int32_t source, int32_t format, uint32_t bytes,
                                  ExtendedPixelFormat* out, int32_t fromGdi) {
  if (!adapter || source < 0 || source >= kMaxDisplaySources) return 0;
  PixelFormatList* list = &adapter->pixelFormatLists[source];
  {
    std::lock_guard<std::mutex> guard(stubListLock);
    if (!list->formats) {
      std::call_once(stubRecordsBuilt, buildStubRecords);
      list->gdiCount = kStubGdiCount;
      list->extraCount = kStubExtraCount;
      list->genericCount = ZT_GENERIC_PIXEL_FORMAT_COUNT;
      list->total = kStubGdiCount + ZT_GENERIC_PIXEL_FORMAT_COUNT + kStubExtraCount;
      list->formats = stubRecords;
    }
  }
  const int32_t count = fromGdi ? list->gdiCount : list->gdiCount + list->extraCount;
  if (!out) return count;
  const ExtendedPixelFormat* record = findRecord(*list, format);
  if (!record) return 0;
  ExtendedPixelFormat copy = *record;
  if (fromGdi && (copy.sampleBuffers || copy.samples || copy.srgbCapable))
    copy.descriptor.dwFlags &= ~static_cast<DWORD>(PFD_SUPPORT_OPENGL);
  memcpy(out, &copy, bytes < sizeof(copy) ? bytes : sizeof(copy));
  return count;
}

void hwStubFillPixelFormatOps(AdapterRecord* adapter) { adapter->wglOps.describePixelFormat = hwStubDescribePixelFormat; }

}  // namespace zticd
