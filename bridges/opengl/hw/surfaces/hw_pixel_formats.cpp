// The pixel formats an adapter offers on each display output: two lists,
// each the product of six factor tables, and the layer planes of the
// overlay formats.
#include <cstring>

#include "cil/os/os_memory.h"
#include "hw/device/hw_driver.h"

namespace zticd {

namespace {

// Enumerates pixel formats as every combination of small factor tables, keeps the result per
// display output and answers describe requests from it. generate turns each index of a product
// into one record through makeFormat; hwGeneratePixelFormats runs it for the on-screen and
// off-screen lists and then marks the overlay formats. buildLocked calls that twice, once to count
// and once to fill, and publishes the array in both the display record and the adapter's list.
// hwDescribePixelFormat builds a list on first use under the display lock. The layer-plane table
// is shared by the whole module and gets its format numbers as a side effect of the filling pass.
constexpr uint8_t kPixelTypeFloat = 0x77;
// The rows are single-buffered, exchange-swapped and copy-swapped, in that order. The off-screen
// rows below differ only by lacking bit 0x4, PFD_DRAW_TO_WINDOW.
constexpr DWORD kOnScreenFlags[3] = {0x8024, 0x8225, 0x8425};
constexpr DWORD kOffScreenFlags[3] = {0x8020, 0x8221, 0x8421};
constexpr DWORD kSwapLayerBuffers = 0x800;
// PFD_DOUBLEBUFFER and PFD_SWAP_COPY together. The layer flags use the same two bit positions, so
// offerOverlay can compare both kinds of descriptor under this one mask.
constexpr DWORD kDoubleAndCopy = 0x401;
// Layer-plane flags and pixel type.
constexpr DWORD kLayerDoubleBuffer = 0x1;
constexpr DWORD kLayerSupportOpenGl = 0x20;
constexpr DWORD kLayerSwapCopy = 0x400;
constexpr DWORD kLayerTransparent = 0x1000;
constexpr BYTE kLayerColourIndex = 1;
// The order matters: a product with four sample rows uses the first four entries and so stops at 8
// samples.
constexpr uint32_t kSampleCounts[5] = {0, 2, 4, 8, 16};
constexpr uint8_t kDepthStencil[2][2] = {{24, 0}, {24, 8}};
constexpr uint8_t kAccumPerChannel[3] = {0, 16, 32};

// Widths and bit positions of one colour layout; in kRgb565 red starts at bit 11, green at 5 and
// blue at 0. The variant ends up in srgbCapable, and a row without alpha keeps an alpha shift of
// 0.
struct ColourRow {
  uint8_t colourBits;
  uint8_t red, green, blue, alpha;
  uint8_t redShift, greenShift, blueShift, alphaShift;
  uint8_t variant;
};

constexpr ColourRow kRgba8 = {32, 8, 8, 8, 8, 16, 8, 0, 24, 0};
constexpr ColourRow kRgba8Variant = {32, 8, 8, 8, 8, 16, 8, 0, 24, 1};
constexpr ColourRow kRgb8 = {24, 8, 8, 8, 0, 16, 8, 0, 0, 0};
constexpr ColourRow kRgb8Variant = {24, 8, 8, 8, 0, 16, 8, 0, 0, 1};
constexpr ColourRow kRgb565 = {16, 5, 6, 5, 0, 11, 5, 0, 0, 0};

constexpr ColourRow kColour32[] = {kRgba8, kRgba8Variant, kRgb8, kRgb8Variant};
constexpr ColourRow kColour16[] = {kRgb565};
// For depths other than 16 and 32. Row order decides format numbers, so moving a row renumbers the
// formats.
constexpr ColourRow kColourOther[] = {kRgb565, kRgb8, kRgb8Variant, kRgba8, kRgba8Variant};
constexpr ColourRow kColourFloat[] = {
    {128, 32, 32, 32, 32, 0, 32, 64, 96, 0},
    {96, 32, 32, 32, 0, 0, 32, 64, 0, 0},
    {64, 16, 16, 16, 16, 0, 16, 32, 48, 0},
    {64, 16, 16, 16, 0, 0, 16, 32, 0, 0},
};

struct ColourTable {
  const ColourRow* rows;
  int32_t count;
};

template <size_t N>
constexpr ColourTable table(const ColourRow (&rows)[N]) {
  return {rows, static_cast<int32_t>(N)};
}

// One product of the six factors: header pixel type, sample counts, depth
// and stencil, accumulation, colour, flags.
struct Product {
  uint8_t pixelType;
  int32_t sampleRows;
  ColourTable colour;
  const DWORD* flags;
  // The literals are the row counts of the depth, accumulation and flags tables, and must change
  // with them. Five sample rows and four colours give 5 * 2 * 3 * 4 * 3 = 360.
  int32_t count() const { return sampleRows * 2 * 3 * colour.count * 3; }
};

// Format k of a product: k in mixed radix over the factors, the first factor
// most significant.
HwPixelFormat makeFormat(const Product& p, int32_t k, int32_t number) {
  // Digits come off from the least significant end, so this order must mirror the factor order.
  // With five sample rows and kColour32, k = 100 gives flags row 1, colour row 1, accumulation row
  // 2, depth row 0 and sample row 1: two samples, depth 24 without stencil.
  const int32_t flagsRow = k % 3;
  k /= 3;
  const int32_t colourRow = k % p.colour.count;
  k /= p.colour.count;
  const int32_t accumRow = k % 3;
  k /= 3;
  const int32_t depthRow = k % 2;
  k /= 2;
  const int32_t sampleRow = k % p.sampleRows;

  HwPixelFormat f = {};
  PIXELFORMATDESCRIPTOR& d = f.descriptor;
  d.nSize = sizeof(PIXELFORMATDESCRIPTOR);
  d.nVersion = 1;
  d.iPixelType = p.pixelType;
  d.cAuxBuffers = 0;
  d.iLayerType = PFD_MAIN_PLANE;
  f.samples = kSampleCounts[sampleRow];
  f.sampleBuffers = f.samples ? 1 : 0;
  d.cDepthBits = kDepthStencil[depthRow][0];
  d.cStencilBits = kDepthStencil[depthRow][1];
  const uint8_t accum = kAccumPerChannel[accumRow];
  d.cAccumRedBits = d.cAccumGreenBits = d.cAccumBlueBits = d.cAccumAlphaBits = accum;
  // The sum has to fit in a byte; the largest row gives 32 * 4 = 128.
  d.cAccumBits = static_cast<uint8_t>(accum * 4);
  const ColourRow& c = p.colour.rows[colourRow];
  d.cColorBits = c.colourBits;
  d.cRedBits = c.red;
  d.cGreenBits = c.green;
  d.cBlueBits = c.blue;
  d.cAlphaBits = c.alpha;
  d.cRedShift = c.redShift;
  d.cGreenShift = c.greenShift;
  d.cBlueShift = c.blueShift;
  d.cAlphaShift = c.alphaShift;
  f.srgbCapable = c.variant;
  d.dwFlags = p.flags[flagsRow];
  f.formatNumber = number;
  return f;
}

// The driver's four overlay layer planes and the format number each serves.
struct LayerPlane {
  LAYERPLANEDESCRIPTOR descriptor;
  int32_t formatNumber;
};

// The planes differ only in accumulation bits and buffering; these are the two properties
// offerOverlay matches on.
LAYERPLANEDESCRIPTOR overlayPlane(uint8_t accumBits, DWORD bufferFlags) {
  LAYERPLANEDESCRIPTOR l = {};
  l.nSize = sizeof(LAYERPLANEDESCRIPTOR);
  l.nVersion = 1;
  l.dwFlags = kLayerSupportOpenGl | kLayerTransparent | bufferFlags;
  l.iPixelType = kLayerColourIndex;
  l.cColorBits = 8;
  l.cAccumBits = accumBits;
  l.cDepthBits = 24;
  l.cStencilBits = 8;
  l.iLayerPlane = 1;
  return l;
}

// A format number of 0 means that no format has claimed the plane yet; real numbers start at 1.
LayerPlane layerPlanes[4] = {
    {overlayPlane(64, 0), 0},
    {overlayPlane(64, kLayerDoubleBuffer | kLayerSwapCopy), 0},
    {overlayPlane(128, 0), 0},
    {overlayPlane(128, kLayerDoubleBuffer | kLayerSwapCopy), 0},
};

// The overlay rule: 32 colour and 8 alpha bits, 64 or 128 accumulation bits,
// depth 24, stencil 8, no samples, no variant, single-buffered or copy-swapped.
void offerOverlay(HwPixelFormat* f) {
  PIXELFORMATDESCRIPTOR& d = f->descriptor;
  const bool copySwapped = (d.dwFlags & PFD_SWAP_COPY) != 0;
  const bool single = (d.dwFlags & PFD_DOUBLEBUFFER) == 0;
  // Exchange-swapped formats drop out here, because they are double-buffered without the copy
  // flag.
  if (d.cColorBits != 32 || d.cAlphaBits != 8 || (d.cAccumBits != 64 && d.cAccumBits != 128) ||
      d.cDepthBits != 24 || d.cStencilBits != 8 || f->samples || f->sampleBuffers || f->srgbCapable ||
      !(copySwapped || single)) {
    return;
  }
  d.bReserved = 1;
  d.dwFlags |= kSwapLayerBuffers;
  // A later match overwrites an earlier number. At 32 bits per pixel with five sample rows, the
  // four planes end up with formats 49, 51, 61 and 63.
  for (LayerPlane& plane : layerPlanes) {
    if (plane.descriptor.cAccumBits == d.cAccumBits &&
        (plane.descriptor.dwFlags & kDoubleAndCopy) == (d.dwFlags & kDoubleAndCopy)) {
      plane.formatNumber = f->formatNumber;
    }
  }
}

// Numbers run on without a gap from one product to the next. With a null out nothing is written
// and only the count is returned.
int32_t generate(const Product* products, int32_t productCount, int32_t firstNumber, HwPixelFormat* out) {
  int32_t n = 0;
  for (int32_t p = 0; p < productCount; ++p) {
    for (int32_t k = 0; k < products[p].count(); ++k, ++n) {
      if (out) out[n] = makeFormat(products[p], k, firstNumber + n);
    }
  }
  return n;
}

// The lookup the describe operation uses: 1 to A by position, larger numbers
// among the off-screen ones; null for a number that names no format.
const HwPixelFormat* findFormat(const PixelFormatList& list, int32_t format) {
  // An empty list has both counts at 0, so neither path touches the null array. Numbers of the
  // generic formats pass this test and match no record below, which gives null.
  if (format >= 1 && format <= list.gdiCount) return &list.formats[format - 1];
  for (int32_t i = 0; i < list.extraCount; ++i) {
    const HwPixelFormat& f = list.formats[list.gdiCount + i];
    if (f.formatNumber == format) return &f;
  }
  return nullptr;
}

// Builds the output's lists anew; the caller holds the display lock.
void buildLocked(AdapterRecord* adapter, int32_t source, DisplayRecord* display) {
  // The display record owns the array and the adapter's list only borrows it, so both are reset
  // before anything can fail. An early return then leaves an empty list, not a dangling pointer.
  osFreeMem(display->pixelFormats);
  display->pixelFormats = nullptr;
  display->onScreenCount = display->offScreenCount = display->totalCount = 0;
  adapter->pixelFormatLists[source] = {};
  // The operating system lists its generic formats behind the driver's A;
  // asking it for its count here would come back into this describe.
  const int32_t extra = ZT_GENERIC_PIXEL_FORMAT_COUNT;
  const uint32_t chipClass = adapter->info ? adapter->info->chipClass : 13;
  const uint32_t overlay = adapter->info ? adapter->info->overlayPlanes : 0;
  int32_t a = 0;
  int32_t b = 0;
  // The counting pass: with null formats it also leaves the layer planes alone. The filling pass
  // must get the same arguments, or the block would not fit.
  const int32_t count = hwGeneratePixelFormats(chipClass, display->bitsPerPixel, extra, overlay, nullptr, &a, &b);
  void* block = nullptr;
  if (count <= 0 || osAllocMem(static_cast<uint32_t>(count * sizeof(HwPixelFormat)), 0, &block) != kOsMemOk) return;
  display->pixelFormats = static_cast<HwPixelFormat*>(block);
  hwGeneratePixelFormats(chipClass, display->bitsPerPixel, extra, overlay, display->pixelFormats, &a, &b);
  display->onScreenCount = a;
  display->offScreenCount = b;
  display->extraCount = extra;
  display->totalCount = a + extra + b;
  // The off-screen count b goes into extraCount, while the local extra is the generic count.
  adapter->pixelFormatLists[source] = {display->pixelFormats, a, b, extra, a + extra + b};
}

}  // namespace

int32_t hwGeneratePixelFormats(uint32_t chipClass, uint32_t bitsPerPixel, int32_t extra, uint32_t overlayPlanes,
                               HwPixelFormat* formats, int32_t* onScreen, int32_t* offScreen) {
  // Chip class 12 gets no 16-sample formats, so its 32-bit on-screen list has 288 entries where
  // the others have 360.
  const int32_t sampleRows = chipClass == 12 ? 4 : 5;
  const ColourTable onScreenColour = bitsPerPixel == 32   ? table(kColour32)
                                     : bitsPerPixel == 16 ? table(kColour16)
                                                          : table(kColourOther);
  const Product listA[] = {{PFD_TYPE_RGBA, sampleRows, onScreenColour, kOnScreenFlags}};
  const Product floatPart = {kPixelTypeFloat, sampleRows, table(kColourFloat), kOffScreenFlags};
  const Product listB32[] = {floatPart};
  // The float part comes second, so outside 32 bits its numbers start after all the RGBA ones.
  const Product listBOther[] = {{PFD_TYPE_RGBA, sampleRows, table(kColour32), kOffScreenFlags}, floatPart};
  const bool depth32 = bitsPerPixel == 32;

  *onScreen = generate(listA, 1, 1, formats);
  *offScreen = depth32 ? generate(listB32, 1, *onScreen + extra + 1, formats ? formats + *onScreen : nullptr)
                       : generate(listBOther, 2, *onScreen + extra + 1, formats ? formats + *onScreen : nullptr);
  // Counts only records in the array. The generic formats shift the off-screen numbers by extra
  // but take no space.
  const int32_t total = *onScreen + *offScreen;
  if (formats && overlayPlanes) {
    for (int32_t i = 0; i < total; ++i) offerOverlay(&formats[i]);
  }
  return total;
}

// Rebuilds even when a list exists, unlike the describe path, which builds only a missing one.
void hwBuildPixelFormats(AdapterRecord* adapter, int32_t source) {
  if (!adapter || source < 0 || source >= kMaxDisplaySources || !adapter->displays[source]) return;
  DisplayRecord* display = adapter->displays[source];
  EnterCriticalSection(&display->lock);
  buildLocked(adapter, source, display);
  LeaveCriticalSection(&display->lock);
}

// Returns the number of formats, or 0 on failure; a null out asks for the count alone. Without a
// display record, an existing list is still read, but without a lock.
int32_t hwDescribePixelFormat(AdapterRecord* adapter, int32_t source, int32_t format, uint32_t bytes,
                              HwPixelFormat* out, int32_t gdiView) {
  if (!adapter || source < 0 || source >= kMaxDisplaySources) return 0;
  DisplayRecord* display = adapter->displays[source];
  const PixelFormatList& list = adapter->pixelFormatLists[source];
  if (!display && !list.formats) return 0;
  if (display) {
    EnterCriticalSection(&display->lock);
    // The reference list names the adapter's slot, so the reads below see what this build stores.
    if (!list.formats) buildLocked(adapter, source, display);
  }
  int32_t count = gdiView ? list.gdiCount : list.gdiCount + list.extraCount;
  if (out) {
    // A number that names no format fails; it never describes another one.
    const HwPixelFormat* record = findFormat(list, format);
    if (!record) {
      count = 0;
    } else {
      // The flag is cleared in a copy, because the stored record must keep PFD_SUPPORT_OPENGL for
      // callers that do not ask for the GDI view.
      HwPixelFormat copy = *record;
      if (gdiView && (copy.sampleBuffers || copy.samples || copy.srgbCapable))
        copy.descriptor.dwFlags &= ~static_cast<DWORD>(PFD_SUPPORT_OPENGL);
      std::memcpy(out, &copy, bytes < sizeof(copy) ? bytes : sizeof(copy));
    }
  }
  if (display) LeaveCriticalSection(&display->lock);
  return count;
}

// Succeeds only for a format that claimed a plane during a build. A null out just tests whether
// the plane exists, and a short buffer gets a truncated descriptor.
BOOL hwDescribeLayerPlane(int32_t format, int32_t layerPlane, uint32_t bytes, LAYERPLANEDESCRIPTOR* out) {
  for (const LayerPlane& plane : layerPlanes) {
    if (plane.formatNumber == 0 || plane.formatNumber != format || plane.descriptor.iLayerPlane != layerPlane)
      continue;
    if (out) std::memcpy(out, &plane.descriptor, bytes < sizeof(plane.descriptor) ? bytes : sizeof(plane.descriptor));
    return TRUE;
  }
  return FALSE;
}

}  // namespace zticd
