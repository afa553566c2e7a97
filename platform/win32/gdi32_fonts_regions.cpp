// GDI's fonts, rectangular regions and stock objects. Stock objects are fixed
// handles, one per index, that every process shares and nothing frees; a
// font is the request it was made from (the machine has no font files, so
// nothing is drawn with one); a region is one rectangle.
#include <cstring>

#include "user32_internal.h"

namespace ztwin::u32 {

namespace {

constexpr int kStockCount = DC_PEN + 1;
// One byte each: the handles are the addresses, distinct and never freed.
unsigned char stockObjects[kStockCount];

int stockIndex(HGDIOBJ object) {
  auto* p = static_cast<unsigned char*>(object);
  if (p < stockObjects || p >= stockObjects + kStockCount) return -1;
  return static_cast<int>(p - stockObjects);
}

DWORD stockType(int index) {
  if (index <= NULL_BRUSH || index == DC_BRUSH) return OBJ_BRUSH;
  if (index <= NULL_PEN || index == DC_PEN) return OBJ_PEN;
  if (index == DEFAULT_PALETTE) return OBJ_PAL;
  return OBJ_FONT;
}

RECT ordered(int left, int top, int right, int bottom) {
  RECT r{left < right ? left : right, top < bottom ? top : bottom, left < right ? right : left,
         top < bottom ? bottom : top};
  // An empty rectangle makes the empty region.
  if (r.left == r.right || r.top == r.bottom) r = RECT{0, 0, 0, 0};
  return r;
}

void wideFaceName(const char* from, WCHAR* to) {
  size_t i = 0;
  for (; i + 1 < LF_FACESIZE && from[i]; ++i) to[i] = static_cast<unsigned char>(from[i]);
  to[i] = 0;
}

void ansiFaceName(const WCHAR* from, char* to) {
  size_t i = 0;
  for (; i + 1 < LF_FACESIZE && from[i]; ++i) to[i] = from[i] < 0x80 ? static_cast<char>(from[i]) : '?';
  to[i] = 0;
}

HFONT createFontLocked(const LOGFONTW& font) {
  State& s = state();
  uintptr_t h = newHandleLocked();
  s.fonts[h] = font;
  return reinterpret_cast<HFONT>(h);
}

HRGN createRegion(const RECT& r) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  uintptr_t h = newHandleLocked();
  s.regions[h] = r;
  return reinterpret_cast<HRGN>(h);
}

}  // namespace

DWORD fontRegionStockTypeLocked(HGDIOBJ object) {
  int i = stockIndex(object);
  if (i >= 0) return i == 9 ? 0 : stockType(i);
  State& s = state();
  if (s.fonts.count(key(object))) return OBJ_FONT;
  if (s.regions.count(key(object))) return OBJ_REGION;
  return 0;
}

HGDIOBJ selectFontBrushPenLocked(Dc& dc, HGDIOBJ object, DWORD type) {
  HGDIOBJ* slot = type == OBJ_FONT ? &dc.font : type == OBJ_BRUSH ? &dc.brush : &dc.pen;
  HGDIOBJ previous = *slot;
  if (!previous) {
    previous = &stockObjects[type == OBJ_FONT ? SYSTEM_FONT : type == OBJ_BRUSH ? WHITE_BRUSH : BLACK_PEN];
  }
  *slot = object;
  return previous;
}

BOOL deleteFontRegionStockLocked(HGDIOBJ object, DWORD type) {
  if (stockIndex(object) >= 0) return TRUE;  // stock objects stay
  State& s = state();
  if (type == OBJ_FONT) {
    // A font selected into a DC is deleted all the same; the DC goes back to
    // the system font, as a later SelectObject would find.
    for (auto& entry : s.dcs) {
      if (entry.second.font == object) entry.second.font = nullptr;
    }
    s.fonts.erase(key(object));
  } else {
    s.regions.erase(key(object));
  }
  return TRUE;
}

int getFontObjectLocked(HGDIOBJ object, int size, LPVOID buffer, bool wide) {
  State& s = state();
  auto it = s.fonts.find(key(object));
  if (it == s.fonts.end()) return -1;
  const int need = wide ? static_cast<int>(sizeof(LOGFONTW)) : static_cast<int>(sizeof(LOGFONTA));
  if (!buffer) return need;
  // GetObject copies as much of the record as the buffer holds.
  const int n = size < need ? size : need;
  if (n <= 0) return 0;
  if (wide) {
    std::memcpy(buffer, &it->second, static_cast<size_t>(n));
  } else {
    LOGFONTA a;
    std::memcpy(&a, &it->second, offsetof(LOGFONTA, lfFaceName));
    ansiFaceName(it->second.lfFaceName, a.lfFaceName);
    std::memcpy(buffer, &a, static_cast<size_t>(n));
  }
  return n;
}

RECT* findRegionLocked(HRGN region) {
  State& s = state();
  auto it = s.regions.find(key(region));
  return it == s.regions.end() ? nullptr : &it->second;
}

}  // namespace ztwin::u32

using namespace ztwin::u32;

extern "C" {

HGDIOBJ WINAPI GetStockObject(int index) {
  // Index 9 is unused.
  if (index < 0 || index >= kStockCount || index == 9) return nullptr;
  return &stockObjects[index];
}

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  LOGFONTW f = *font;
  f.lfFaceName[LF_FACESIZE - 1] = 0;
  return createFontLocked(f);
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW w;
  std::memcpy(&w, font, offsetof(LOGFONTA, lfFaceName));
  char face[LF_FACESIZE];
  std::memcpy(face, font->lfFaceName, LF_FACESIZE);
  face[LF_FACESIZE - 1] = 0;
  wideFaceName(face, w.lfFaceName);
  return CreateFontIndirectW(&w);
}

HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR faceName) {
  LOGFONTW f{};
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfEscapement = escapement;
  f.lfOrientation = orientation;
  f.lfWeight = weight;
  f.lfItalic = static_cast<BYTE>(italic);
  f.lfUnderline = static_cast<BYTE>(underline);
  f.lfStrikeOut = static_cast<BYTE>(strikeOut);
  f.lfCharSet = static_cast<BYTE>(charSet);
  f.lfOutPrecision = static_cast<BYTE>(outPrecision);
  f.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  f.lfQuality = static_cast<BYTE>(quality);
  f.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  for (size_t i = 0; faceName && i + 1 < LF_FACESIZE && faceName[i]; ++i) f.lfFaceName[i] = faceName[i];
  return CreateFontIndirectW(&f);
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  WCHAR face[LF_FACESIZE] = {};
  if (faceName) wideFaceName(faceName, face);
  return CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                     outPrecision, clipPrecision, quality, pitchAndFamily, face);
}

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
  return createRegion(ordered(left, top, right, bottom));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL WINAPI SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  RECT* r = findRegionLocked(region);
  if (!r) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *r = ordered(left, top, right, bottom);
  return TRUE;
}

int WINAPI GetRgnBox(HRGN region, LPRECT rect) {
  State& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  RECT* r = findRegionLocked(region);
  if (!r || !rect) {
    SetLastError(r ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return RGN_ERROR;
  }
  *rect = *r;
  return r->right > r->left ? SIMPLEREGION : NULLREGION;
}

}  // extern "C"
