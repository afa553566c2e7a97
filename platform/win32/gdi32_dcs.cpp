// Device contexts and bitmaps: window DCs (common and own), memory DCs,
// display DCs and in-memory metafile DCs; DDBs and DIB sections; BitBlt
// between bitmaps and the screen; device capabilities; and the per-DC pixel
// format and display device that other stand-ins read.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "user32_internal.h"

namespace ztwin::u32 {

namespace {

// The limit is 268435456 bytes of pixel data; a bitmap of exactly that size is still accepted.
constexpr size_t kMaxBitmapBytes = size_t{256} << 20;

void setMasks(Bitmap& b, uint32_t r, uint32_t g, uint32_t bl) {
  b.masks[0] = r;
  b.masks[1] = g;
  b.masks[2] = bl;
}

// Scales a masked channel to 0..255. With mask 0xF800 the shift is 11 and the maximum 31, so a
// stored 16 becomes 16 * 255 / 31 = 131. A zero mask means that the channel is absent, and
// returning early also avoids __builtin_ctz(0), which is undefined.
uint32_t expand(uint32_t value, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t max = mask >> shift;
  return ((value & mask) >> shift) * 255u / max;
}

// The inverse of expand; adding 127 rounds to the nearest step. For mask 0xF800, 131 gives (131 *
// 31 + 127) / 255 = 16, the value expand started from, so copying between bitmaps of one format
// does not drift.
uint32_t compress(uint32_t channel, uint32_t mask) {
  if (!mask) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t max = mask >> shift;
  return ((channel * max + 127u) / 255u) << shift;
}

// Callers count y from the top, whatever the storage order. In a bottom-up bitmap 10 rows high, y
// = 0 is stored row 9. Neither x nor y is checked here, so they must lie inside the bitmap.
uint8_t* rowOf(Bitmap& b, int32_t y) {
  int32_t row = b.topDown ? y : b.height - 1 - y;
  return b.bits.data() + static_cast<size_t>(row) * b.stride;
}

// The weights add up to 100, so white stays 255. Pure red gives 76, green 150 and blue 28.
uint32_t luminance(uint32_t c) { return (((c >> 16) & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + (c & 0xFF) * 11) / 100; }

// Pixels as 0x00RRGGBB.
uint32_t getPixel(Bitmap& b, int32_t x, int32_t y) {
  uint8_t* row = rowOf(b, y);
  switch (b.bitsPerPixel) {
    case 32: {
      uint32_t v;
      // memcpy avoids an unaligned or aliased read of the byte buffer.
      std::memcpy(&v, row + 4 * x, 4);
      return (expand(v, b.masks[0]) << 16) | (expand(v, b.masks[1]) << 8) | expand(v, b.masks[2]);
    }
    case 24:
      // The bytes are stored blue, green, red.
      return (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
    case 16: {
      uint16_t v;
      std::memcpy(&v, row + 2 * x, 2);
      return (expand(v, b.masks[0]) << 16) | (expand(v, b.masks[1]) << 8) | expand(v, b.masks[2]);
    }
    case 8:
      return uint32_t{row[x]} * 0x010101u;  // grey levels: no palettes here
    case 4: {
      // The left pixel of each pair is in the high four bits: x = 3 reads the low half of byte 1.
      // Multiplying by 0x111111 repeats the level in all six hex digits, so 9 reads as 0x999999.
      uint32_t v = (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF;
      return v * 0x111111u;
    }
    default:
      // The leftmost pixel is the top bit: x = 10 is bit 5 of byte 1.
      return ((row[x / 8] >> (7 - (x & 7))) & 1) ? 0xFFFFFFu : 0;
  }
}

void putPixel(Bitmap& b, int32_t x, int32_t y, uint32_t c) {
  uint8_t* row = rowOf(b, y);
  uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, bl = c & 0xFF;
  switch (b.bitsPerPixel) {
    case 32: {
      // Bits outside the three masks are written as 0, so the spare byte of an ordinary 32-bit
      // pixel does not survive a write.
      uint32_t v = compress(r, b.masks[0]) | compress(g, b.masks[1]) | compress(bl, b.masks[2]);
      std::memcpy(row + 4 * x, &v, 4);
      break;
    }
    case 24:
      row[3 * x] = static_cast<uint8_t>(bl);
      row[3 * x + 1] = static_cast<uint8_t>(g);
      row[3 * x + 2] = static_cast<uint8_t>(r);
      break;
    case 16: {
      uint16_t v = static_cast<uint16_t>(compress(r, b.masks[0]) | compress(g, b.masks[1]) | compress(bl, b.masks[2]));
      std::memcpy(row + 2 * x, &v, 2);
      break;
    }
    case 8:
      row[x] = static_cast<uint8_t>(luminance(c));
      break;
    case 4: {
      uint8_t v = static_cast<uint8_t>(luminance(c) >> 4);
      uint8_t& byte = row[x / 2];
      // Two pixels share the byte, so the neighbour's half is kept.
      byte = (x & 1) ? static_cast<uint8_t>((byte & 0xF0) | v) : static_cast<uint8_t>((byte & 0x0F) | (v << 4));
      break;
    }
    default: {
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      // One bit keeps only light or dark: pure green with luminance 150 is set, pure red with 76
      // is cleared.
      if (luminance(c) >= 128) {
        row[x / 8] |= bit;
      } else {
        row[x / 8] &= static_cast<uint8_t>(~bit);
      }
    }
  }
}

// Where a DC's pixels live: a bitmap, or the screen at an origin. The clip
// rectangle is in DC coordinates.
struct Surface {
  // The pointer refers into the bitmap table and holds only while the state lock is kept and the
  // bitmap is not erased.
  Bitmap* bitmap = nullptr;
  bool screen = false;
  POINT origin{0, 0};
  RECT clip{0, 0, 0, 0};
};

// Works out where a DC's pixels are at this moment; a window may have moved or gone since the DC
// was made, so the result must not be kept beyond the lock. False means that the DC has no pixels
// to reach.
bool surfaceOfLocked(Dc& dc, Surface* out) {
  State& s = state();
  switch (dc.kind) {
    case DcKind::Memory: {
      Bitmap* b = findBitmapLocked(dc.bitmap);
      if (!b) return false;
      out->bitmap = b;
      out->clip = RECT{0, 0, b->width, b->height};
      return true;
    }
    case DcKind::Window: {
      Window* w = findWindowLocked(dc.window);
      if (!w) return false;
      out->screen = true;
      // The desktop keeps origin 0,0, so its DC coordinates are screen coordinates, and its clip
      // spans the whole virtual screen.
      if (dc.window == s.desktop) {
        out->clip = virtualScreenRectLocked();
      } else {
        RECT c = clientScreenRectLocked(*w);
        out->origin = POINT{c.left, c.top};
        out->clip = RECT{0, 0, c.right - c.left, c.bottom - c.top};
      }
      return true;
    }
    case DcKind::Display: {
      int i = displayByNameLocked(dc.device.c_str());
      if (i < 0) return false;
      RECT r = displayRectLocked(static_cast<size_t>(i));
      out->screen = true;
      out->origin = POINT{r.left, r.top};
      out->clip = RECT{0, 0, r.right - r.left, r.bottom - r.top};
      return true;
    }
    default:
      return false;
  }
}

uint32_t readSurface(Surface& sf, int32_t x, int32_t y) {
  // Source pixels outside the surface read as black, so a copy that runs past its source still
  // fills the destination.
  if (x < sf.clip.left || x >= sf.clip.right || y < sf.clip.top || y >= sf.clip.bottom) return 0;
  if (sf.bitmap) return getPixel(*sf.bitmap, x, y);
  return readScreenLocked(sf.origin.x + x, sf.origin.y + y);
}

// Nothing is checked against the clip here; bitBltLocked passes only points it has already
// clipped.
void writeSurface(Surface& sf, int32_t x, int32_t y, uint32_t c) {
  if (sf.bitmap) {
    putPixel(*sf.bitmap, x, y, c);
  } else {
    writeScreenLocked(sf.origin.x + x, sf.origin.y + y, c);
  }
}

// A window DC has no fixed device: the name is worked out anew from the window's current place.
// The desktop, and a window that no longer exists, count as being on the primary display. Other
// DCs keep the name they were made with.
std::string dcDeviceLocked(const Dc& dc) {
  State& s = state();
  if (dc.kind != DcKind::Window) return dc.device;
  Window* w = findWindowLocked(dc.window);
  int i;
  if (w && dc.window != s.desktop) {
    RECT r = windowScreenRectLocked(*w);
    // An empty rectangle would overlap no display, so a window without width or height is treated
    // as one pixel wide or high.
    if (r.right == r.left) ++r.right;
    if (r.bottom == r.top) ++r.bottom;
    i = displayForRectLocked(r);
  } else {
    i = primaryDisplayLocked();
  }
  return i >= 0 ? s.displays[static_cast<size_t>(i)].name : std::string();
}

// The result points into the display table, so it is used only under the state lock.
const ztplat::DisplayDevice* dcDisplayLocked(const Dc& dc) {
  State& s = state();
  int i = displayByNameLocked(dcDeviceLocked(dc).c_str());
  return i >= 0 ? &s.displays[static_cast<size_t>(i)] : nullptr;
}

HDC insertDcLocked(Dc dc) {
  HDC h = reinterpret_cast<HDC>(newHandleLocked());
  state().dcs.emplace(key(h), std::move(dc));
  return h;
}

// A zero-filled bitmap; null when the size is refused or memory runs out.
HBITMAP newBitmapLocked(int32_t width, int32_t height, uint32_t bpp, bool dib, uint32_t stride) {
  size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  if (bytes > kMaxBitmapBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The record enters the table only after its storage was obtained, so a failure leaves no handle
  // behind.
  Bitmap b;
  b.width = width;
  b.height = height;
  b.bitsPerPixel = bpp;
  b.stride = stride;
  b.dib = dib;
  try {
    b.bits.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // These are the defaults, 8-8-8 and 5-6-5; CreateDIBSection replaces them where a DIB has
  // another layout. Smaller depths are read as grey, and 24 bits has a fixed byte order, so
  // neither needs masks.
  if (bpp == 32) setMasks(b, 0xFF0000, 0xFF00, 0xFF);
  if (bpp == 16) setMasks(b, 0xF800, 0x07E0, 0x001F);
  HBITMAP h = reinterpret_cast<HBITMAP>(newHandleLocked());
  state().bitmaps.emplace(key(h), std::move(b));
  return h;
}

// Takes a bitmap out of a memory DC; an orphaned clipboard bitmap is freed.
void deselectLocked(Dc& dc) {
  Bitmap* b = findBitmapLocked(dc.bitmap);
  // The stock bitmap can sit in many DCs at once, so it carries no selectedIn mark and is never
  // freed here.
  if (b && !b->stock) {
    b->selectedIn = nullptr;
    if (b->orphan) state().bitmaps.erase(key(dc.bitmap));
  }
  dc.bitmap = nullptr;
}

Dc* findDcOrFailLocked(HDC hdc) {
  Dc* dc = findDcLocked(hdc);
  if (!dc) SetLastError(ERROR_INVALID_HANDLE);
  return dc;
}

Bitmap* findBitmapOrFailLocked(HGDIOBJ object) {
  Bitmap* b = findBitmapLocked(object);
  if (!b) SetLastError(ERROR_INVALID_HANDLE);
  return b;
}

// The display device a new DC takes: that of a reference DC, or the primary
// display's when there is none. False, with the error set, when the reference
// is not a DC.
bool referenceDeviceLocked(HDC reference, std::string* device) {
  if (reference) {
    Dc* r = findDcOrFailLocked(reference);
    if (!r) return false;
    *device = dcDeviceLocked(*r);
  } else {
    int p = primaryDisplayLocked();
    // Without a primary display the name stays empty and the call still succeeds.
    if (p >= 0) *device = state().displays[static_cast<size_t>(p)].name;
  }
  return true;
}

// Where a DC's pixel format is kept: its window's for a window DC, its own
// otherwise. Null when the DC's window is gone.
int* pixelFormatSlotLocked(Dc& dc) {
  // The format belongs to the window, so all DCs of one window share it and it outlives each
  // ReleaseDC.
  if (dc.kind == DcKind::Window) {
    Window* w = findWindowLocked(dc.window);
    return w ? &w->pixelFormat : nullptr;
  }
  return &dc.pixelFormat;
}

}  // namespace

uint32_t bitmapPixel(Bitmap& bitmap, int32_t x, int32_t y) { return getPixel(bitmap, x, y); }

}  // namespace ztwin::u32

using namespace ztwin;
using namespace ztwin::u32;

extern "C" {

HDC WINAPI GetDC(HWND window) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // A null window means the desktop, as in Windows.
  if (!window) window = s.desktop;
  Window* w = findWindowLocked(window);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (w->cls && (w->cls->style & CS_OWNDC)) {
    // One DC for the window's whole life; ReleaseDC keeps it.
    if (!findDcLocked(w->ownDc)) {
      Dc dc;
      dc.window = window;
      dc.own = true;
      w->ownDc = insertDcLocked(std::move(dc));
    }
    return w->ownDc;
  }
  // kind keeps its default, which has to be DcKind::Window for ReleaseDC to take the DC back.
  Dc dc;
  dc.window = window;
  return insertDcLocked(std::move(dc));
}

int WINAPI ReleaseDC(HWND window, HDC hdc) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcLocked(hdc);
  if (!dc || dc->kind != DcKind::Window) return 0;
  // A null window is accepted for any window DC; otherwise the window has to be the one the DC was
  // made for.
  if (window && dc->window != window && !(window == s.desktop && !dc->window)) return 0;
  // An own DC stays in the table, yet the caller still gets 1 for success.
  if (!dc->own) s.dcs.erase(key(hdc));
  return 1;
}

HWND WINAPI WindowFromDC(HDC hdc) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcLocked(hdc);
  return dc && dc->kind == DcKind::Window ? dc->window : nullptr;
}

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR, const void*) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  int i = -1;
  // A device name decides alone; the driver name matters only when no device is given, and then
  // DISPLAY selects the primary display.
  if (device) {
    i = displayByNameLocked(device);
  } else if (driver && sameName("DISPLAY", driver)) {
    i = primaryDisplayLocked();
  }
  // A display that is known but not attached is refused as well.
  if (i < 0 || !s.displays[static_cast<size_t>(i)].attached) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Dc dc;
  dc.kind = DcKind::Display;
  dc.device = s.displays[static_cast<size_t>(i)].name;
  return insertDcLocked(std::move(dc));
}

HDC WINAPI CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR, const void* initData) {
  std::string d = driver ? wideToUtf8(driver) : std::string();
  std::string n = device ? wideToUtf8(device) : std::string();
  // Null arguments must stay null: an empty device string would be looked up as a name instead of
  // falling back to the driver.
  return CreateDCA(driver ? d.c_str() : nullptr, device ? n.c_str() : nullptr, nullptr, initData);
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  std::string device;
  if (!referenceDeviceLocked(hdc, &device)) return nullptr;
  Dc dc;
  dc.kind = DcKind::Memory;
  dc.device = device;
  // A new memory DC starts with the shared stock bitmap, so the first SelectObject has a previous
  // object to return and callers can put it back later.
  dc.bitmap = s.stockBitmap;
  return insertDcLocked(std::move(dc));
}

BOOL WINAPI DeleteDC(HDC hdc) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcOrFailLocked(hdc);
  if (!dc) return FALSE;
  // Window DCs go back through ReleaseDC.
  if (dc->kind == DcKind::Window) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The bitmap is released before the DC goes. Otherwise its selectedIn would name a dead DC, and
  // DeleteObject would refuse it for good.
  if (dc->kind == DcKind::Memory) deselectLocked(*dc);
  s.dcs.erase(key(hdc));
  return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ object) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (Dc* dc = findDcLocked(static_cast<HDC>(object))) {
    switch (dc->kind) {
      case DcKind::Memory:
        return OBJ_MEMDC;
      case DcKind::EnhMeta:
        return OBJ_ENHMETADC;
      default:
        return OBJ_DC;
    }
  }
  if (findBitmapLocked(object)) return OBJ_BITMAP;
  if (s.metafiles.count(key(object))) return OBJ_ENHMETAFILE;
  // Zero means that the handle is no font, region or stock object either.
  if (DWORD type = fontRegionStockTypeLocked(object)) return type;
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcLocked(hdc);
  const ztplat::DisplayDevice* d = dc ? dcDisplayLocked(*dc) : nullptr;
  // An unknown DC, or one whose display cannot be found, gives 0 for every index and sets no
  // error.
  if (!d) return 0;
  const ztplat::DisplayMode& m = d->current;
  switch (index) {
    case HORZRES:
    case DESKTOPHORZRES:
      return static_cast<int>(m.width);
    case VERTRES:
    case DESKTOPVERTRES:
      return static_cast<int>(m.height);
    case BITSPIXEL:
      return static_cast<int>(m.bitsPerPixel);
    case PLANES:
      return 1;
    case VREFRESH:
      return static_cast<int>(m.frequency);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return 96;
    case HORZSIZE:
      // The size in millimetres at 96 pixels per inch, with 25.4 / 96 written as 254 / 960 to stay
      // in integers: 1920 pixels give 508.
      return static_cast<int>(m.width * 254 / 960);
    case VERTSIZE:
      return static_cast<int>(m.height * 254 / 960);
    case NUMCOLORS:
      // Depths above 8 bits report -1, which also keeps the shift small; 8 bits give 256.
      return m.bitsPerPixel > 8 ? -1 : (1 << m.bitsPerPixel);
    default:
      return 0;
  }
}

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcOrFailLocked(hdc);
  if (!dc) return nullptr;
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A memory DC gives its bitmap's format (monochrome for a new one), any
  // other DC its display's depth; an empty size gives a 1x1 monochrome bitmap.
  uint32_t bpp = 1;
  if (width == 0 || height == 0) {
    width = height = 1;
  } else if (dc->kind == DcKind::Memory) {
    Bitmap* b = findBitmapLocked(dc->bitmap);
    bpp = b ? b->bitsPerPixel : 1;
  } else {
    const ztplat::DisplayDevice* d = dcDisplayLocked(*dc);
    bpp = d ? d->current.bitsPerPixel : 32;
  }
  // Rows of a device-dependent bitmap are padded to 2 bytes: 3 pixels at 24 bits are 72 bits,
  // which take 10 bytes.
  uint32_t stride = static_cast<uint32_t>(((static_cast<uint64_t>(width) * bpp + 15) / 16) * 2);
  return newBitmapLocked(width, height, bpp, false, stride);
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // The output is cleared before any check, so a failed call never leaves the caller with an old
  // pointer.
  if (bits) *bits = nullptr;
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (hdc && !findDcLocked(hdc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Only memory-backed DIBs with their own storage are offered.
  if (!info || usage != DIB_RGB_COLORS || section || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  uint32_t bpp = h.biBitCount;
  bool bitfields = h.biCompression == BI_BITFIELDS;
  // INT32_MIN is refused because negating it below would overflow. Bit fields are allowed only at
  // 16 and 32 bits, the two depths whose pixels are decoded through masks.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
      (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) ||
      !(h.biCompression == BI_RGB || (bitfields && (bpp == 16 || bpp == 32)))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // DIB rows are padded to 4 bytes: the same 3 pixels at 24 bits take 12 bytes here, not 10.
  uint32_t stride = static_cast<uint32_t>(((static_cast<uint64_t>(h.biWidth) * bpp + 31) / 32) * 4);
  HBITMAP handle = newBitmapLocked(h.biWidth, height, bpp, true, stride);
  if (!handle) return nullptr;
  Bitmap* b = findBitmapLocked(handle);
  // A negative height marks an image whose first stored row is the top one; rowOf reads this flag.
  b->topDown = h.biHeight < 0;
  if (bitfields) {
    uint32_t masks[3];
    std::memcpy(masks, reinterpret_cast<const uint8_t*>(info) + h.biSize, sizeof(masks));
    setMasks(*b, masks[0], masks[1], masks[2]);
  } else if (bpp == 16) {
    // A 16-bit DIB without bit fields is 5-5-5, so the 5-6-5 default from newBitmapLocked is
    // replaced.
    setMasks(*b, 0x7C00, 0x03E0, 0x001F);
  }
  // The caller draws straight into this buffer, so bits must not be resized while the bitmap
  // exists.
  if (bits) *bits = b->bits.data();
  return handle;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcLocked(hdc);
  // Fonts, brushes, pens and regions are handled first; what remains has to be a bitmap.
  const DWORD other = fontRegionStockTypeLocked(object);
  if (dc && (other == OBJ_FONT || other == OBJ_BRUSH || other == OBJ_PEN)) {
    return selectFontBrushPenLocked(*dc, object, other);
  }
  if (dc && other == OBJ_REGION) {
    // Selecting a region sets the clipping region to a copy of it; the
    // result is the region's complexity. Nothing is clipped here.
    const RECT* r = findRegionLocked(static_cast<HRGN>(object));
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(r->right > r->left ? SIMPLEREGION : NULLREGION));
  }
  Bitmap* b = findBitmapLocked(object);
  if (!dc || !b) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Bitmaps go only into memory DCs, and into one at a time.
  if (dc->kind != DcKind::Memory || (!b->stock && b->selectedIn && b->selectedIn != hdc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HGDIOBJ previous = dc->bitmap;
  // Selecting the current bitmap again must stop here: deselectLocked would clear its mark and
  // could free an orphan that is about to be stored again.
  if (previous == object) return previous;
  deselectLocked(*dc);
  dc->bitmap = static_cast<HBITMAP>(object);
  if (!b->stock) b->selectedIn = hdc;
  return previous;
}

HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcOrFailLocked(hdc);
  if (!dc) return nullptr;
  // Only the bitmap of a memory DC is reported; other types and DCs give null without setting an
  // error.
  return type == OBJ_BITMAP && dc->kind == DcKind::Memory ? dc->bitmap : nullptr;
}

namespace {

int getObjectLocked(HGDIOBJ object, int size, LPVOID buffer, bool wide) {
  // A negative result means that the object is not one the font code answers for, so it is tried
  // as a bitmap. Zero is a final answer and is returned.
  int font = getFontObjectLocked(object, size, buffer, wide);
  if (font >= 0) return font;
  Bitmap* b = findBitmapOrFailLocked(object);
  if (!b) return 0;
  // A null buffer asks for the size needed.
  if (!buffer) return sizeof(BITMAP);
  if (size < static_cast<int>(sizeof(BITMAP))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Only a DIB section exposes its pixel address; for a device-dependent bitmap the pointer is
  // null.
  BITMAP bm{0, b->width, b->height, static_cast<LONG>(b->stride), 1, static_cast<WORD>(b->bitsPerPixel),
            b->dib ? b->bits.data() : nullptr};
  std::memcpy(buffer, &bm, sizeof(bm));
  return sizeof(BITMAP);
}

}  // namespace

int WINAPI GetObjectA(HGDIOBJ object, int size, LPVOID buffer) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return getObjectLocked(object, size, buffer, false);
}

int WINAPI GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return getObjectLocked(object, size, buffer, true);
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (DWORD type = fontRegionStockTypeLocked(object)) return deleteFontRegionStockLocked(object, type);
  Bitmap* b = findBitmapOrFailLocked(object);
  if (!b) return FALSE;
  // Deleting the stock bitmap reports success but keeps it, since other memory DCs may hold it.
  if (b->stock) return TRUE;
  // A selected bitmap stays until it is deselected; the clipboard's bitmap
  // belongs to the clipboard.
  if (b->selectedIn || b->clipboard) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  s.bitmaps.erase(key(object));
  return TRUE;
}

namespace {

// Both are atomic because BitBlt uses them after it has released the state lock.
std::atomic<const ztplat::GdiAcceleration*> g_acceleration{nullptr};
std::atomic<uint32_t> g_accelerated{0};

// What BitBlt hands the graphics kernel after drawing: a copy or a fill on
// one display, in its coordinates.
struct AcceleratedBlt {
  // At most one of copy and fill is set. For a copy, rect is the source and to the destination's
  // top left corner; for a fill, rect is the area and colour its value.
  bool copy = false;
  bool fill = false;
  std::string display;
  RECT rect{};
  POINT to{};
  uint32_t colour = 0;
};

// The display that shows a screen surface wholly, with its origin.
bool displayOfSurfaceLocked(const Dc& dc, const Surface& sf, const RECT& area, std::string* name, POINT* origin) {
  const ztplat::DisplayDevice* d = dcDisplayLocked(dc);
  if (!d || !sf.screen) return false;
  const int i = displayByNameLocked(d->name.c_str());
  if (i < 0) return false;
  const RECT r = displayRectLocked(static_cast<size_t>(i));
  const LONG left = sf.origin.x + area.left, top = sf.origin.y + area.top;
  const LONG right = sf.origin.x + area.right, bottom = sf.origin.y + area.bottom;
  // A rectangle that reaches beyond the DC's display is refused whole, not split between displays.
  if (left < r.left || top < r.top || right > r.right || bottom > r.bottom) return false;
  *name = d->name;
  *origin = POINT{r.left, r.top};
  return true;
}

BOOL bitBltLocked(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop,
                  AcceleratedBlt* accel) {
  Dc* d = findDcLocked(dest);
  // The source is looked up only for SRCCOPY; the two fills ignore it, so a null or stale source
  // does no harm there.
  Dc* src = rop == SRCCOPY ? findDcLocked(source) : nullptr;
  if (!d || (rop == SRCCOPY && !src)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (rop != SRCCOPY && rop != BLACKNESS && rop != WHITENESS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Surface to, from;
  if (d->kind == DcKind::EnhMeta) return TRUE;  // recorded nowhere: metafiles keep no drawing
  if (!surfaceOfLocked(*d, &to) || (src && !surfaceOfLocked(*src, &from))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // An empty or negative size succeeds and draws nothing; mirrored copies are not made.
  if (width <= 0 || height <= 0) return TRUE;
  // The sums are made in 64 bits so that x + width cannot overflow before it is clipped. With x =
  // -5, width 20 and a surface 10 wide, the area is 0 to 10.
  RECT area{std::max<LONG>(x, to.clip.left), std::max<LONG>(y, to.clip.top),
            static_cast<LONG>(std::min<long long>(static_cast<long long>(x) + width, to.clip.right)),
            static_cast<LONG>(std::min<long long>(static_cast<long long>(y) + height, to.clip.bottom))};
  if (area.left >= area.right || area.top >= area.bottom) return TRUE;
  // Read everything first: source and destination may overlap.
  size_t w = static_cast<size_t>(area.right - area.left);
  // The fill colour is set here, so the two fills need no reading pass; a copy overwrites every
  // element.
  std::vector<uint32_t> pixels(w * static_cast<size_t>(area.bottom - area.top), rop == WHITENESS ? 0xFFFFFFu : 0u);
  if (src) {
    for (LONG py = area.top; py < area.bottom; ++py) {
      for (LONG px = area.left; px < area.right; ++px) {
        // Offsets count from the unclipped x and y. In the example with x = -5, the first visible
        // pixel comes from sourceX + 5, so clipping cuts the image instead of shifting it.
        pixels[static_cast<size_t>(py - area.top) * w + static_cast<size_t>(px - area.left)] =
            readSurface(from, sourceX + (px - x), sourceY + (py - y));
      }
    }
  }
  for (LONG py = area.top; py < area.bottom; ++py) {
    for (LONG px = area.left; px < area.right; ++px) {
      writeSurface(to, px, py, pixels[static_cast<size_t>(py - area.top) * w + static_cast<size_t>(px - area.left)]);
    }
  }
  // On a display surface the graphics kernel draws it too.
  std::string display;
  POINT origin{};
  // The pixels are already drawn at this point, so each return from here on is a success that only
  // leaves out the accelerated call.
  if (!displayOfSurfaceLocked(*d, to, area, &display, &origin)) return TRUE;
  // DC coordinates become screen coordinates through to.origin, then display coordinates through
  // origin. On a display starting at 1920, a client area at 2000 and a left edge of 10 give 2000 +
  // 10 - 1920 = 90.
  const RECT target{to.origin.x + area.left - origin.x, to.origin.y + area.top - origin.y,
                    to.origin.x + area.right - origin.x, to.origin.y + area.bottom - origin.y};
  if (!src) {
    accel->fill = true;
    accel->display = display;
    accel->rect = target;
    accel->colour = rop == WHITENESS ? 0xFFFFFFu : 0u;
    return TRUE;
  }
  // The part of the source that matches the clipped destination, in the source DC's coordinates.
  const RECT read{sourceX + (area.left - x), sourceY + (area.top - y), sourceX + (area.right - x),
                  sourceY + (area.bottom - y)};
  std::string sourceDisplay;
  POINT sourceOrigin{};
  // The kernel copies only within one display and only from pixels that exist. A source that
  // leaves its clip, lies in a bitmap or is on another display is served by the drawing above
  // alone.
  if (read.left < from.clip.left || read.top < from.clip.top || read.right > from.clip.right ||
      read.bottom > from.clip.bottom || !displayOfSurfaceLocked(*src, from, read, &sourceDisplay, &sourceOrigin) ||
      sourceDisplay != display)
    return TRUE;
  accel->copy = true;
  accel->display = display;
  // The destination's origin fits the source as well, because both are known to be on the same
  // display.
  accel->rect = RECT{from.origin.x + read.left - origin.x, from.origin.y + read.top - origin.y,
                     from.origin.x + read.right - origin.x, from.origin.y + read.bottom - origin.y};
  accel->to = POINT{target.left, target.top};
  return TRUE;
}

}  // namespace

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  AcceleratedBlt accel;
  BOOL ok;
  {
    // The lock covers only the drawing. The acceleration callbacks run after it is released, so
    // they may call functions here that take the same lock.
    std::lock_guard<std::mutex> guard(state().lock);
    ok = bitBltLocked(dest, x, y, width, height, source, sourceX, sourceY, rop, &accel);
  }
  const ztplat::GdiAcceleration* a = g_acceleration.load();
  if (ok && a && (accel.copy || accel.fill)) {
    const bool done = accel.copy ? a->copy(accel.display, accel.rect, accel.to)
                                 : a->fill(accel.display, accel.rect, accel.colour);
    // Only calls the callback reports as done are counted; a refusal does not change BitBlt's
    // result.
    if (done) ++g_accelerated;
  }
  return ok;
}


HDC WINAPI CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT*, LPCSTR) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  // Metafiles exist only in memory, so a file name is refused.
  if (fileName) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  std::string device;
  if (!referenceDeviceLocked(reference, &device)) return nullptr;
  Dc dc;
  dc.kind = DcKind::EnhMeta;
  dc.device = device;
  return insertDcLocked(std::move(dc));
}

HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcLocked(hdc);
  if (!dc || dc->kind != DcKind::EnhMeta) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Closing ends the DC and gives a new handle for the metafile; the old HDC is no longer valid.
  // The stored 1 is only a placeholder, as no drawing was recorded.
  s.dcs.erase(key(hdc));
  HENHMETAFILE h = reinterpret_cast<HENHMETAFILE>(newHandleLocked());
  s.metafiles.emplace(key(h), 1);
  return h;
}

BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE metafile) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.metafiles.erase(key(metafile))) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"

namespace ztplat {

// 0 stands for no format set, and equally for an unknown DC or a window that is gone.
int gdiDcPixelFormat(HDC hdc) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcLocked(hdc);
  int* slot = dc ? pixelFormatSlotLocked(*dc) : nullptr;
  return slot ? *slot : 0;
}

bool gdiSetDcPixelFormat(HDC hdc, int format) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcLocked(hdc);
  int* slot = dc ? pixelFormatSlotLocked(*dc) : nullptr;
  // Fails for an unknown DC or one whose window is gone. The format itself is not checked, and an
  // earlier one is simply replaced.
  if (!slot) return false;
  *slot = format;
  return true;
}

// The pointer is stored, not copied, so the object must outlive its use, including a BitBlt
// already running in another thread. Null turns acceleration off.
void gdiSetAcceleration(const GdiAcceleration* acceleration) { g_acceleration.store(acceleration); }
uint32_t gdiAcceleratedCount() { return g_accelerated.load(); }

// For a window DC the answer follows the window, so two calls can differ after it moves to another
// display. An unknown DC gives an empty name.
std::string gdiDcDisplayDevice(HDC hdc) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  Dc* dc = findDcLocked(hdc);
  return dc ? dcDeviceLocked(*dc) : std::string();
}

}  // namespace ztplat
